// The score sheet as drawn: sizes, header, block texts and lines, marks.
#include "StationFixture.h"

#include "NazareneModel.h"

using namespace station_test;

namespace {

// Checks the score sheet by drawing it into a recording Drawing and asserting on the texts,
// rectangles and lines it captured, in sheet coordinates. Live() returns a default
// ScoreSheetSource, which draws the fixture's current quiz; the last test passes its own model and
// controller instead. Blocks start at x 45, team blocks start at y 65 and are 250 apart, and
// question columns are 31 wide.
class DrawingTest : public StationFixture
{
protected:
    ScoreSheetSource Live() { return ScoreSheetSource{}; }
};

// The sheet is 1200 wide. A 2400-wide device still places the title centred on 1200, so positions
// stay in sheet units. With four teams the height is 65 + 1000 + 100 = 1165.
TEST_F(DrawingTest, SheetHeightFollowsTeamsAndRows)
{
    PlayQuiz();
    EXPECT_EQ(ScoreSheetPrintOut::SheetSize(M()), wxSize(1200, 950));
    // A device of another size gets the same picture, stretched per axis.
    const Drawing wide = DrawSheet(Live(), wxSize(2400, 950));
    const Drawing::Text* title = wide.Find("Score Sheet");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(static_cast<int>(title->x), (1200 - title->width) / 2);

    M().SetNumberOfTeams(4);
    EXPECT_EQ(ScoreSheetPrintOut::SheetSize(M()), wxSize(1200, 65 + 4 * 250 + 100));
}

TEST_F(DrawingTest, HeaderAndBlockTexts)
{
    Run(Join(Lineup("Tournament"), {{Op::Correct, 0, 2}, {Op::Error, 1, 3}, {Op::CoachFoul, 2, -1}}));
    const Drawing d = DrawSheet(Live());

    const Drawing::Text* title = d.Find("Score Sheet");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->size, 24);
    EXPECT_EQ(static_cast<int>(title->x), (1200 - title->width) / 2);
    const Drawing::Text* tournament = d.Find("Spring");
    ASSERT_NE(tournament, nullptr);
    EXPECT_EQ(tournament->x, 50);
    ASSERT_NE(d.Find("Senior"), nullptr);
    const Drawing::Text* area = d.Find("Area: Room 1");
    const Drawing::Text* round = d.Find("Round: 1");
    ASSERT_TRUE(area && round);
    EXPECT_EQ(area->x, round->x);
    EXPECT_EQ(static_cast<int>(area->x), 1200 - (std::max(area->width, round->width) + 16) - 100);

    // Block 0 at (45, 65): team name, counts, headings; block 2 at
    // 65 + 2 * 250.
    struct Expected { const char* text; double x; int size; };
    // An x of -1 skips the position check, as for OT, and checks only the size.
    const Expected table[] = {
        {"Eagles", 49, 14},
        {"Quizzers with Correct Toss-ups: 1", 289, 10},
        {"Quizzer Names", 75, 12},
        {"OT", -1, 12},
        {"Totals", 940, 10},
        {"Cal", 68, 12},
        {"Coach Initials", 909, 10},
        {"Place", 1071, 8},
    };
    for (const Expected& e : table) {
        const Drawing::Text* t = d.Find(e.text);
        ASSERT_NE(t, nullptr) << e.text;
        EXPECT_EQ(t->size, e.size) << e.text;
        if (e.x >= 0) {
            EXPECT_EQ(t->x, e.x) << e.text;
        }
    }
    // The question headings are centred in their cells, halved toward zero.
    for (const Drawing::Text& t : d.texts)
        if (t.text == "7") {
            // Question 7's heading follows the 212-wide name part and seven 31-wide columns. A
            // 9-wide digit gives 45 + 212 + 217 + 11 + 1 = 486, since (31 - 9) / 2 truncates to
            // 11.
            EXPECT_EQ(static_cast<int>(t.x), 45 + 212 + 31 * 7 + (31 - t.width) / 2 + 1);
        }
    // The coach's foul is the team's, not a quizzer's.
    EXPECT_NE(d.Find("Bonus/Penalty Points (Fouls: 1)"), nullptr);
    EXPECT_EQ(d.Find("Kim      (Fouls: 1)"), nullptr);
    // Totals as "%3d"; no place decided prints 0.
    EXPECT_NE(d.Find(" 20"), nullptr);
    EXPECT_NE(d.Find("0"), nullptr);
    // Frame of block 1 and its row lines.
    EXPECT_NE(std::find(d.rects.begin(), d.rects.end(), "45,315,1056,225"), d.rects.end());
    EXPECT_TRUE(d.HasLine(45, 315 + 83, 45 + 1056, 315 + 83));
    EXPECT_TRUE(d.HasLine(45 + 243 + 31 * 21, 315 + 32, 45 + 243 + 31 * 21, 315 + 225));
}

// Column 21 draws a stored 20 as C, while question columns draw the mark as stored. Each mark is
// cleared after its case, so only one cell in the first quizzer row, 64 to 83 below block 0's top,
// ever has text.
TEST_F(DrawingTest, MarksAreDrawnAsTheSheetShowsThem)
{
    PlayQuiz();
    struct Case { int column; const char* mark; const char* drawn; };
    const Case cases[] = {
        {21, "20", "C"},     // overtime correct
        {5, "20", "20"},     // a question column keeps its points
        {4, "E", "E"},
        {6, "-10", "-10"},
    };
    for (const Case& c : cases) {
        M().SetQuizzerMark(0, 0, c.column, c.mark);
        const Drawing d = DrawSheet(Live());
        const auto row = d.TextsAt(45 + 217 + 31 * c.column, 65 + 64, 65 + 83);
        ASSERT_EQ(row.size(), 1u) << c.mark;
        EXPECT_EQ(row[0].text, c.drawn);
        M().SetQuizzerMark(0, 0, c.column, "");
    }
    // "/" is the cell's diagonal, never a character.
    M().SetQuizzerMark(1, 2, 3, "/");
    const Drawing d = DrawSheet(Live());
    const int top = 65 + 250;
    EXPECT_TRUE(d.HasLine(45 + 212 + 93, top + 83 + 38, 45 + 243 + 93, top + 64 + 38));
    EXPECT_EQ(d.Find("/"), nullptr);
}

// The renamed seat keeps its old tally, so team 0 reaches six quizzers. The sixth row starts 95
// below the first row's top and shows only the number 6 within the block's 1056 width.
TEST_F(DrawingTest, RowsPastTheFifthShowOnlyTheirNumber)
{
    PlayQuiz({{Op::Correct, 0, 0}});
    // A renamed quizzer keeps a tally of its own: team 0 holds six.
    C().SetQuizzerName(0, 0, "Zed");
    Run({{Op::Correct, 0, 0}});
    ASSERT_EQ(M().CountTeamQuizzers(0), 6);
    const Drawing d = DrawSheet(Live());
    const int rowTop = 65 + 64 + 19 * 5;
    std::vector<std::string> inRow;
    for (const Drawing::Text& t : d.texts)
        if (t.y > rowTop && t.y <= rowTop + 19 && t.x < 45 + 1056)
            inRow.push_back(t.text);
    EXPECT_EQ(inRow, std::vector<std::string>{"6"});
    // 65 + 3 * 155 + 19 * 16 = 834: still raised to 850.
    EXPECT_EQ(ScoreSheetPrintOut::SheetSize(M()).y, 950);
}

// Names wider than the column that ends at x 288 (45 + 243) shrink below their normal size, 14 for
// teams and 12 for quizzers, while short names keep that size; every name stays left of 288.
TEST_F(DrawingTest, LongNamesAreDrawnSmallerToStayInTheirColumn)
{
    PlayQuiz();
    const wxString longTeam = "Pelicans of the Northern Shore and the Outer Banks";
    const wxString longQuizzer = "Bartholomew Montgomery-Richardson";
    C().SetTeamName(0, 0, longTeam);
    C().SetQuizzerName(1, 2, longQuizzer);
    Run({{Op::Foul, 1, 2}});
    const Drawing d = DrawSheet(Live());
    // The names' column ends with the line at 45 + 243.
    struct Case { std::string text; int normalSize; bool smaller; };
    const Case cases[] = {
        {longTeam.ToStdString(), 14, true},
        {longQuizzer.ToStdString() + "      (Fouls: 1)", 12, true},
        {"Hawks", 14, false},
        {"Ann", 12, false},
    };
    for (const Case& c : cases) {
        const Drawing::Text* t = d.Find(c.text);
        ASSERT_NE(t, nullptr) << c.text;
        EXPECT_EQ(t->size < c.normalSize, c.smaller) << c.text << ": " << t->size;
        EXPECT_LE(t->x + t->width, 45 + 243) << c.text;
    }
}

// A separate model and controller load the earlier game while the live station holds a newer quiz.
// Drawing from them shows the old team and round, and the live model's snapshot stays the same.
TEST_F(DrawingTest, APrivateModelIsDrawnAndTheLiveQuizStaysAsItWas)
{
    PlayQuiz({{Op::Correct, 0, 1}});
    const int game = M().GetTdrri();
    C().StartNewQuiz("Tournament", "Other", "", "Room 2", "5");
    const std::string live = Snapshot(M());

    auto replay = std::make_unique<NazareneModel>();
    auto replayController = std::make_unique<NazareneController>(ControllerLinks::Replay(*replay));
    replayController->LoadQuiz(game, false);
    const Drawing d = DrawSheet(ScoreSheetSource{replay.get(), replayController.get()});
    EXPECT_NE(d.Find("Eagles"), nullptr);
    EXPECT_NE(d.Find("Round: 1"), nullptr);
    EXPECT_EQ(Snapshot(M()), live);
}

} // namespace

int main(int argc, char** argv)
{
    return RunStationTests(argc, argv);
}
