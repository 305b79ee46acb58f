// The score-sheet CSV export: a quiz with overtime against a hand-checked
// file, the choice and order of quizzes, replacing an older file, the
// operator's box for a file that cannot be made, and LibreOffice reading
// the cells back.
#include "../standings/StandingsFixture.h"
#include "../common/RunProgram.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace standings_test;

namespace {

// The cells of a CSV text: fields in double quotes with doubled quotes
// inside, separated by commas, lines ending CRLF (LF also read).
std::vector<std::vector<std::string>> Cells(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string cell;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                cell += text[++i];
            else if (c == '"')
                quoted = false;
            else
                cell += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.push_back(cell);
            cell.clear();
        } else if (c == '\n') {
            row.push_back(cell);
            rows.push_back(row);
            row.clear();
            cell.clear();
        } else if (c != '\r') {
            cell += c;
        }
    }
    return rows;
}

bool Exists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

wxArrayString Names(const std::vector<std::string>& names)
{
    wxArrayString list;
    for (const std::string& name : names)
        list.Add(wxString::FromUTF8(name.c_str()));
    return list;
}

class ScoreSheets : public StandingsFixture
{
protected:
    void SetUp() override
    {
        StandingsFixture::SetUp();
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        folder = model_test::TestFolder() + "/sheets-" + name;
        std::system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "'").c_str());
    }

    // Three teams of two named quizzers; Hawks lead after regulation, Lions
    // and Eagles are tied, and Lions' second quizzer wins the overtime
    // question.
    void AddOvertimeQuiz(int tdrri, const std::string& round = "Round 1")
    {
        const std::vector<Side> sides = {{"Hawks", {"Pat \"Ace\" O'Brien", "Hank Hill"}},
                                         {"Lions", {"Leo Lamb", "Lou Lamb"}},
                                         {"Eagles", {"Quizzer One", "Quizzer Two"}}};
        AddGame(tdrri, round);
        for (size_t t = 0; t < sides.size(); ++t) {
            AddEvent(tdrri, 1, sides[t].team, int(t), int(t), "TN");
            for (size_t s = 0; s < sides[t].quizzers.size(); ++s)
                AddEvent(tdrri, 1, sides[t].quizzers[s], int(t), int(s), "QN");
        }
        AddEvent(tdrri, 1, "", 0, 0, "TC");
        AddEvent(tdrri, 2, "", 1, 0, "TC");
        AddEvent(tdrri, 3, "", 2, 1, "TC");
        AddEvent(tdrri, 4, "", 0, 1, "TC");
        AddEvent(tdrri, 20, "", 0, 0, "NJ");
        AddEvent(tdrri, 21, "", 1, 1, "TC");
    }

    // Round names of the quizzes in an export, in the order of their lines.
    static std::vector<std::string> Rounds(const std::string& text)
    {
        std::vector<std::string> rounds;
        for (const auto& row : Cells(text))
            if (rounds.empty() || rounds.back() != row.at(4))
                rounds.push_back(row.at(4));
        return rounds;
    }

    std::string folder;
};

TEST_F(ScoreSheets, OvertimeQuizMatchesTheHandCheckedFile)
{
    AddOvertimeQuiz(2);
    Statistic("Prelims", {2});
    controller->ExportScoreSheets(Names({"Prelims"}), folder + "/sheets.csv");

    const std::string text = ReadFile(folder + "/sheets.csv");
    EXPECT_EQ(text, ReadFile(model_test::SourceDir() + "/tests/exports/golden/scoresheet.csv"));
    EXPECT_FALSE(Exists(folder + "/sheets.tmp"));
    EXPECT_TRUE(prompt.messages.empty());

    // The shape, independently of the file: per team two quizzer lines of
    // 33 fields, a running-score line of 31 and a points line of 26.
    const auto rows = Cells(text);
    ASSERT_EQ(rows.size(), 12u);
    const std::vector<std::pair<std::string, size_t>> shape = {{"Q", 33}, {"Q", 33}, {"TS", 31}, {"TB", 26}};
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i][0], shape[i % 4].first);
        EXPECT_EQ(rows[i].size(), shape[i % 4].second);
    }
    EXPECT_EQ(rows[5][6], "Lou Lamb");
    EXPECT_EQ(rows[5][29], "C");      // field 30: the overtime column
    EXPECT_EQ(rows[4][10], "20");     // a "20" on a regular question stays
    EXPECT_EQ(rows[0][6], "Pat \"Ace\" O'Brien");
    EXPECT_EQ(text.find("\n\""), text.find("\r\n\"") + 1) << "lines end CRLF";
}

TEST_F(ScoreSheets, ChoosesQuizzesOnceInTheirFirstOrder)
{
    AddOvertimeQuiz(2, "Round 1");
    AddOvertimeQuiz(3, "Round 2");
    AddQuiz(4, "Round 3", {{"Hawks", {"Hank Hill"}}, {"Lions", {"Leo Lamb"}}}, {"0 0 TC"}, false);
    AddOvertimeQuiz(5, "Round 4");
    theTournamentModel->LoadAllQuizzes();
    // A statistic keeps its quizzes in ascending order.
    Statistic("Late", {3, 5});
    Statistic("Early", {2, 3});

    struct Case {
        std::vector<std::string> stats;
        std::vector<std::string> rounds;
        int counted;
    } cases[] = {
        // No statistic: every registered game from 2 up; the unfinished
        // game 4 writes nothing but is counted.
        {{}, {"Round 1", "Round 2", "Round 4"}, 4},
        {{"Late", "Early"}, {"Round 2", "Round 4", "Round 1"}, 3},
        {{"No Such Stat", "Early"}, {"Round 1", "Round 2"}, 2},
        {{"No Such Stat"}, {}, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(++n);
        const std::string path = folder + "/case" + std::to_string(n) + ".csv";
        controller->ExportScoreSheets(Names(c.stats), path);
        EXPECT_EQ(Rounds(ReadFile(path)), c.rounds);
        EXPECT_EQ(TheHeadlessTournamentStatus().StatusText(1),
                  wxString::Format("Exporting %d scoresheets", c.counted));
        EXPECT_NE(Log().find(wxString::Format("In Idle: Exporting %d scoresheets", c.counted).ToStdString()),
                  std::string::npos);
    }
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(ScoreSheets, ReplacesAnOlderFileOfTheSameName)
{
    AddOvertimeQuiz(2);
    Statistic("Prelims", {2});
    {
        std::FILE* old = std::fopen((folder + "/sheets.csv").c_str(), "wb");
        ASSERT_NE(old, nullptr);
        std::fputs("old sheets\r\n", old);
        std::fclose(old);
    }
    // The chosen name's extension gives way to "tmp" and then "csv".
    controller->ExportScoreSheets(Names({"Prelims"}), folder + "/sheets.txt");
    EXPECT_EQ(Cells(ReadFile(folder + "/sheets.csv")).size(), 12u);
    EXPECT_FALSE(Exists(folder + "/sheets.tmp"));
    EXPECT_FALSE(Exists(folder + "/sheets.txt"));
    EXPECT_TRUE(prompt.messages.empty());
}

// Records each box together with what was held while it was shown.
class HoldCheckingPrompt : public RecordingPrompt
{
public:
    int Message(const wxString& message, const wxString& caption, long style) override
    {
        statisticsOwner = TournamentController::StatisticsMutex()->Owner();
        databaseHeld = DatabaseHeldByThisThread();
        return RecordingPrompt::Message(message, caption, style);
    }
    long statisticsOwner = -1;
    bool databaseHeld = true;
};

TEST_F(ScoreSheets, FileThatCannotBeMadeIsReportedWithTheMutexFree)
{
    AddOvertimeQuiz(2);
    Statistic("Prelims", {2});
    HoldCheckingPrompt boxes;
    SetPrompt(&boxes);
    controller->ExportScoreSheets(Names({"Prelims"}), folder + "/missing/sheets.csv");
    SetPrompt(&prompt);

    ASSERT_EQ(boxes.messages.size(), 1u);
    EXPECT_EQ(boxes.messages[0], "Export Scoresheet CSV: Unable to open csv file " + std::to_string(ENOENT) + " "
                                     + std::strerror(ENOENT) + "\n" + folder + "/missing/sheets.tmp");
    EXPECT_TRUE(boxes.styles[0] & wxICON_ERROR);
    EXPECT_EQ(boxes.statisticsOwner, 0) << "the box came up under the statistics mutex";
    EXPECT_FALSE(boxes.databaseHeld);
    EXPECT_FALSE(Exists(folder + "/missing"));
}

TEST_F(ScoreSheets, FailedRenameIsReportedAndKeepsTheSheetsInTheTmpFile)
{
    AddOvertimeQuiz(2);
    Statistic("Prelims", {2});
    // A folder in the way of the final name.
    std::system(("mkdir -p '" + folder + "/sheets.csv/inside'").c_str());
    HoldCheckingPrompt boxes;
    SetPrompt(&boxes);
    controller->ExportScoreSheets(Names({"Prelims"}), folder + "/sheets.csv");
    SetPrompt(&prompt);

    ASSERT_EQ(boxes.messages.size(), 1u);
    EXPECT_EQ(boxes.messages[0].rfind("Export Scoresheet CSV: Unable to rename csv file ", 0), 0u) << boxes.messages[0];
    EXPECT_NE(boxes.messages[0].find("\n" + folder + "/sheets.csv"), std::string::npos) << boxes.messages[0];
    EXPECT_EQ(boxes.statisticsOwner, 0);
    EXPECT_EQ(ReadFile(folder + "/sheets.tmp"), ReadFile(model_test::SourceDir() + "/tests/exports/golden/scoresheet.csv"));
}

TEST_F(ScoreSheets, LibreOfficeReadsTheSameCells)
{
    AddOvertimeQuiz(2);
    Statistic("Prelims", {2});
    controller->ExportScoreSheets(Names({"Prelims"}), folder + "/sheets.csv");

    // Every column read as text, so "  2" stays "  2"; the export quotes
    // every text cell.
    std::string columns;
    for (int c = 1; c <= 33; ++c)
        columns += (c > 1 ? "/" : "") + std::to_string(c) + "/2";
    const std::string profile = "-env:UserInstallation=file://" + folder + "/lo-profile";
    int status = -1;
    const std::string out1 = zvtest::RunProgram({"soffice", profile, "--headless", "--infilter=CSV:44,34,1,1," + columns,
                                                 "--convert-to", "xlsx", "--outdir", folder + "/xlsx",
                                                 folder + "/sheets.csv"},
                                                &status, true);
    ASSERT_EQ(status, 0) << out1;
    ASSERT_TRUE(Exists(folder + "/xlsx/sheets.xlsx")) << out1;
    const std::string out2 = zvtest::RunProgram({"soffice", profile, "--headless", "--convert-to",
                                                 "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true,true",
                                                 "--outdir", folder + "/back", folder + "/xlsx/sheets.xlsx"},
                                                &status, true);
    ASSERT_EQ(status, 0) << out2;

    auto ours = Cells(ReadFile(folder + "/sheets.csv"));
    const auto back = Cells(ReadFile(folder + "/back/sheets.csv"));
    // The spreadsheet pads every row to the widest one.
    for (auto& row : ours)
        row.resize(33);
    EXPECT_EQ(back, ours);
}

} // namespace
