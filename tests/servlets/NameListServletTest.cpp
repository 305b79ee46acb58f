// "/namelist": which file is served, how its lines are trimmed, and the
// refusals.
#include "NameListServlet.h"
#include "ServletFixture.h"

using namespace servlets_test;

namespace {

// Each test starts from a data folder that holds neither list file, with the servlet served at
// "/namelist" by the fixture's server.
class NameListTest : public ServletFixture
{
protected:
    void SetUp() override
    {
        ServletFixture::SetUp();
        dataFolder = toNarrow(GetDataFolder());
        // A file left by an earlier test would change which file gets served, so both are removed
        // before the server starts.
        std::remove((dataFolder + "namesched.src").c_str());
        std::remove((dataFolder + "namelist.src").c_str());
        Start({{"/namelist", &servlet}});
    }

    // File names are appended to this narrow form of the data folder with no separator, so the
    // folder path must already end in one.
    std::string dataFolder;
    NameListServlet servlet;
};

TEST_F(NameListTest, ScheduleFileFirstThenNameListElseRefused)
{
    // Each row gives which files exist and the expected answer. The schedule file wins whenever it
    // is present, and with neither file the answer is 400 with an empty body.
    const struct {
        bool schedule;
        bool nameList;
        int status;
        std::string body;
    } cases[] = {
        {true, true, 200, "from schedule\n"},
        {true, false, 200, "from schedule\n"},
        {false, true, 200, "from name list\n"},
        {false, false, 400, ""},
    };
    for (const auto& c : cases) {
        // Both files are removed again for each case, because the case before may have written
        // either one.
        std::remove((dataFolder + "namesched.src").c_str());
        std::remove((dataFolder + "namelist.src").c_str());
        if (c.schedule)
            WriteFile(dataFolder + "namesched.src", "from schedule\r\n");
        if (c.nameList)
            WriteFile(dataFolder + "namelist.src", "from name list\r\n");
        const Answer a = Get("/namelist");
        // The two flags stream as 1 or 0, so a failure shows its case, for example "10" for the
        // schedule file only.
        EXPECT_EQ(a.status, c.status) << c.schedule << c.nameList;
        EXPECT_EQ(a.body, c.body) << c.schedule << c.nameList;
    }
}

TEST_F(NameListTest, LinesAreTrimmedEmptyOnesDroppedOrderKept)
{
    // The CR LF endings written here come back as bare LF.
    WriteFile(dataFolder + "namesched.src",
              "  Team,Eagles  \r\n"
              "\t\tQuizzer,O'Brien,Ann\r\n"
              "    \r\n"
              "\v\f\t\r\n"
              "\n"
              "Team,Caf\xE9 Crew\n"     // narrow bytes go out as they are
              "inner  blanks stay\t"); // last line without a line end
    const Answer a = Get("/namelist");
    EXPECT_EQ(a.status, 200);
    // Of the seven lines, the three that are blank or empty are dropped. The unterminated last
    // line keeps its inner blanks and gains a LF.
    EXPECT_EQ(a.body, "Team,Eagles\nQuizzer,O'Brien,Ann\nTeam,Caf\xE9 Crew\ninner  blanks stay\n");
}

TEST_F(NameListTest, ListsInEveryTextFormGoOutNarrow)
{
    // "Équipe","Zoë Brûlé" and a character Windows-1252 lacks (a check mark).
    const std::string utf8 = "\"\xC3\x89quipe\",\"Zo\xC3\xAB Br\xC3\xBBl\xC3\xA9 \xE2\x9C\x93\"\r\nnext\r\n";
    const std::string narrow = "\"\xC9quipe\",\"Zo\xEB Br\xFBl\xE9 \x80\"\r\nnext\r\n";
    // Only the Windows-1252 bytes pass through unchanged. Both UTF-8 forms, with or without the
    // leading mark, come out narrowed, with the unmappable character sent as "?".
    const struct {
        const char* what;
        std::string file;
        std::string body;
    } cases[] = {
        {"Windows-1252", narrow, "\"\xC9quipe\",\"Zo\xEB Br\xFBl\xE9 \x80\"\nnext\n"},
        {"UTF-8", utf8, "\"\xC9quipe\",\"Zo\xEB Br\xFBl\xE9 ?\"\nnext\n"},
        {"UTF-8 with mark", "\xEF\xBB\xBF" + utf8, "\"\xC9quipe\",\"Zo\xEB Br\xFBl\xE9 ?\"\nnext\n"},
        {"ASCII", "\"Equipe\",\"Zoe\"\r\n", "\"Equipe\",\"Zoe\"\n"},
    };
    // Every encoding case runs under each file name, so both files go through the same conversion.
    for (const char* name : {"namesched.src", "namelist.src"}) {
        for (const auto& c : cases) {
            std::remove((dataFolder + "namesched.src").c_str());
            std::remove((dataFolder + "namelist.src").c_str());
            WriteFile(dataFolder + name, c.file);
            const Answer a = Get("/namelist");
            EXPECT_EQ(a.status, 200) << name << " " << c.what;
            EXPECT_EQ(a.body, c.body) << name << " " << c.what;
        }
    }
}

TEST_F(NameListTest, OverlongLineIsServedInPiecesOfTheLineLimit)
{
    const int limit = NameListServlet::kMaxLine;
    const std::string piece1(limit, 'a');
    const std::string piece2 = std::string(10, 'b');
    // The first line is ten bytes longer than kMaxLine. It is served as kMaxLine 'a's on one line
    // and the ten 'b's on the next, before "next".
    WriteFile(dataFolder + "namelist.src", piece1 + piece2 + "\nnext\n");
    const Answer a = Get("/namelist");
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, piece1 + "\n" + piece2 + "\nnext\n");
}

TEST_F(NameListTest, NetworkOffRefusesWithoutRedraw)
{
    WriteFile(dataFolder + "namesched.src", "Team,Eagles\n");
    // With the fixture's networkOff flag set, the request is refused even though a schedule file
    // exists.
    networkOff.store(1);
    const Answer a = Get("/namelist");
    EXPECT_EQ(a.status, 400);
    EXPECT_EQ(a.body, "");
    // The refusal must not leave a screen update pending either.
    EXPECT_FALSE(TheHeadlessTournamentStatus().ScreenUpdatePending(2));
}

} // namespace
