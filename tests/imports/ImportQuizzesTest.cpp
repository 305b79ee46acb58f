// Importing files of quiz-export lines: the games counter and its memory of
// the last game, new games, digests, skipped lines, names with apostrophes,
// cancelling, and a file that cannot be read.
#include <sys/stat.h>

#include "ImportsFixture.h"
#include "RunProgram.h"

using namespace imports_test;

namespace {

class ImportQuizzes : public ImportsFixture {};

// Builds `count` event lines of one game with consecutive question numbers starting at
// `firstQuestion`, each event 0 with code TC. For example, Events(g, 3) gives questions 1, 2 and
// 3. Since every line names the same game, a file made from two such blocks changes game only
// where the blocks meet.
std::string Events(const std::string& game, int count, int firstQuestion = 1)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += EventLine(game, firstQuestion + i, 0, "Red 1", 0, 0, "TC");
    return text;
}

// ImportQuizzes returns how many times the game changed from one line to the next. The count
// starts from the game remembered from earlier imports, not from an empty memory.
TEST_F(ImportQuizzes, CountsChangesOfGameAcrossFilesAndStoresEachEventOnce)
{
    const std::string a = Game("Count Cup", "Room A");
    const std::string b = Game("Count Cup", "Room B");
    const std::string twoGames = WriteTestFile("two.csv", Events(a, 3) + Events(b, 2));

    // Three lines of Room A then two of Room B. The first line differs from the remembered game,
    // and the fourth line changes game again, so the result is 2.
    EXPECT_EQ(controller->ImportQuizzes(twoGames), 2);
    // The memory holds game B, so the file's first line is a change again;
    // the repeated events rewrite their rows.
    EXPECT_EQ(controller->ImportQuizzes(twoGames), 2);
    // Both imports wrote the same five events, yet the counts stay 3 and 2. A repeated event
    // replaces its row instead of adding a second one.
    EXPECT_EQ(Rows("select room, count(*) from quiz q join games g on g.tdrri = q.tdrri "
                   "where tournament = 'Count Cup' group by room order by room"),
              (std::vector<std::string>{"Room A|3", "Room B|2"}));
    // The two games take the numbers right after the highest one already present. Their key4server
    // is the 'key' in each line's first field, and ignore is N.
    EXPECT_EQ(Rows("select tdrri, ignore, key4server from games where tournament = 'Count Cup' order by tdrri"),
              (std::vector<std::string>{"2|N|key", "3|N|key"}));
    EXPECT_EQ(prompt.titles.back(), "Importing Quizzes");
    EXPECT_TRUE(prompt.applicationModal) << "the window stands while the database bracket is open";
    // The maximum is the file's line count. Every progress value stays within it, and the final
    // message shows 5/5.
    EXPECT_EQ(prompt.maximum, 5);
    for (int value : prompt.values)
        EXPECT_LE(value, 5);
    EXPECT_EQ(prompt.last, "Importing Quizzes from " + twoGames + " (5/5)");
    // A depth of 0 after the import means every database open it made was closed again.
    EXPECT_EQ(GetDatabaseDepth(), 0);

    // One game, and a letter-case change is no new game.
    const std::string oneGame =
        WriteTestFile("one.csv", Events(Game("Solo Cup", "Room C"), 2) + Events(Game("SOLO CUP", "room c"), 1, 3));
    // The letter-case change in the third line is no new game, so the file holds one game. The
    // first import counts 1 because memory still held Room B of Count Cup; the second counts 0
    // because memory now holds this game.
    EXPECT_EQ(controller->ImportQuizzes(oneGame), 1);
    EXPECT_EQ(controller->ImportQuizzes(oneGame), 0);
    EXPECT_EQ(Rows("select count(*) from games where tournament like 'solo cup'"), (std::vector<std::string>{"1"}));
    // Number 4 follows the 2 and 3 given above, and all three lines of the file land in that one
    // game.
    EXPECT_EQ(Rows("select count(*) from quiz where tdrri = 4"), (std::vector<std::string>{"3"}));
    ASSERT_NE(TDRRInfo::FindByTDRR("Solo Cup", "Senior", "Room C", "1"), nullptr);
    // The game's question comes from its latest line, the one imported with firstQuestion 3.
    EXPECT_EQ(TDRRInfo::FindByTDRR("Solo Cup", "Senior", "Room C", "1")->GetQuestion(), 3);
}

// Feeds single lines to ImportScoreEventLine and checks the result, the stored counter, and that a
// rejected line leaves `games` and `highest` as they were.
TEST_F(ImportQuizzes, LineTable)
{
    const std::string game = Game("Line Cup", "Room L");
    const std::string digest = "0123456789abcdef0123456789abcdef";
    struct Case {
        const char* label;
        std::string line;
        bool accepted;
        const char* stored;  // the quiz row (question|eventnum|name|event|ts|digest), "" none
    } cases[] = {
        {"quiz export line", EventLine(game, 1, 0, "Red 1", 0, 0, "TC"), true,
         "1|0|Red 1|TC|2024-03-02-09.30.00.000000|"},
        {"digest in a 15th field", EventLine(game, 1, 1, "Red 2", 0, 1, "TE", "2024-03-02-09.31.00.000000", digest),
         true, "1|1|Red 2|TE|2024-03-02-09.31.00.000000|0123456789abcdef0123456789abcdef"},
        {"unquoted digest before CRLF", "'k'," + game + ",2,0,'Blue 1',1,0,'TC','','','2024-03-02-09.32.00.0'," +
                                            digest + "\r\n",
         true, "2|0|Blue 1|TC|2024-03-02-09.32.00.0|0123456789abcdef0123456789abcdef"},
        {"numbers that are not numbers", EventLine(game, 0, 0, "x", 0, 0, "XX").replace(0, 0, ""), true, nullptr},
        {"doubled apostrophe", EventLine(game, 3, 0, "O''Brien", 0, 0, "TC"), true,
         "3|0|O'Brien|TC|2024-03-02-09.30.00.000000|"},
        {"empty time stamp", EventLine(game, 4, 0, "Red 1", 0, 0, "TC", ""), false, ""},
        {"empty tournament", EventLine("'','Senior','Room L','1'", 5, 0, "Red 1", 0, 0, "TC"), false, ""},
        {"empty round", EventLine("'Line Cup','Senior','Room L',''", 5, 0, "Red 1", 0, 0, "TC"), false, ""},
        {"blank line", "\r\n", false, ""},
    };
    // Non-numeric question and event numbers are stored as 0.
    cases[3].line = "'k'," + game + ",'seven','x','Quiz',0,0,'QN','','','2024-03-02-09.33.00.0'\r\n";
    // Question and event number become 'seven' and 'x', so the expected row starts 0|0.
    cases[3].stored = "0|0|Quiz|QN|2024-03-02-09.33.00.0|";

    // `highest` starts at the database's highest game number, so the one new game of the table
    // must get highest + 1.
    int games = 0, highest = SelectHighestTdrri(dbPath), stored = 0;
    const int firstNumber = highest + 1;
    for (const Case& c : cases) {
        const int storedBefore = stored, highestBefore = highest, gamesBefore = games;
        // Each line is imported with the database opened around it and closed after, matching the
        // bracket a full import holds.
        ASSERT_TRUE(OpenDatabase(__FILE__, __LINE__));
        const bool accepted = controller->ImportScoreEventLine(fromNarrow(c.line), games, highest, dbPath, stored);
        CloseDatabase(__FILE__, __LINE__);
        EXPECT_EQ(accepted, c.accepted) << c.label;
        // `stored` rises by exactly one for each accepted line and not at all for a rejected one.
        EXPECT_EQ(stored, storedBefore + (c.accepted ? 1 : 0)) << c.label;
        if (!c.accepted) {
            EXPECT_EQ(highest, highestBefore) << c.label;
            EXPECT_EQ(games, gamesBefore) << c.label;
        }
    }
    // Every accepted line names Line Cup, Room L, round 1. So only the first counts as a game
    // change, and `highest` rises just once.
    EXPECT_EQ(games, 1);
    EXPECT_EQ(highest, firstNumber);
    std::vector<std::string> expected;
    // Rejected cases carry "" and add no expected row. Sorting the strings matches the query's
    // order by question and eventnum, because every number here is one digit: "0|0…" < "1|0…" <
    // "1|1…" < "2|0…" < "3|0…".
    for (const Case& c : cases)
        if (c.stored && *c.stored)
            expected.push_back(c.stored);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Rows("select question, eventnum, name, event, ts, md5digest from quiz where tdrri = " +
                   std::to_string(firstNumber) + " order by question, eventnum"),
              expected);
    // The digest as the database file holds it, read by SQLite's own shell.
    int exitStatus = -1;
    // Only the digest case has question 1 and event 1 in a game past number 1. The shell prints
    // its value followed by a newline.
    EXPECT_EQ(zvtest::RunProgram({"sqlite3", dbPath, "select md5digest from quiz where tdrri > 1 and question = 1 and eventnum = 1;"},
                         &exitStatus),
              digest + "\n");
    EXPECT_EQ(exitStatus, 0);
    // The log shows the digest exactly as it was read from the line.
    EXPECT_NE(Log().find("MD5Str was full of -> " + digest), std::string::npos);
}

TEST_F(ImportQuizzes, ApostropheSurvivesExportImportAndReplay)
{
    const std::string game = Game("Quote Cup", "Room Q");
    // The file doubles the apostrophe, as the export writes it. The stored name must hold a single
    // one.
    const std::string file = WriteTestFile("quote.csv", EventLine(game, 1, 0, "Nazarene", 0, 0, "RM") +
                                                            EventLine(game, 1, 1, "Kestrels", 0, 0, "TN") +
                                                            EventLine(game, 1, 2, "O''Brien", 0, 0, "QN"));
    ASSERT_EQ(controller->ImportQuizzes(file), 1);
    const int tdrri = TDRRInfo::FindByTDRR("Quote Cup", "Senior", "Room Q", "1")->GetTdrri();

    const std::string exported = model_test::TestFolder() + "/quote-export.csv";
    std::remove(exported.c_str());
    // The export must double the apostrophe again, so that its own output can be read back in.
    ASSERT_EQ(ExportQuizzesWithoutProgress(dbPath, exported, 0, 4000000000LL), 1);
    EXPECT_NE(ReadFile(exported).find("'O''Brien'"), std::string::npos) << ReadFile(exported);

    // Removing the game's rows makes the re-import from the export the only source of the QN row
    // checked next.
    RunSql(dbPath, "delete from quiz where tdrri = " + std::to_string(tdrri));
    controller->ImportQuizzes(exported);
    EXPECT_EQ(Rows("select name from quiz where tdrri = " + std::to_string(tdrri) + " and event = 'QN'"),
              (std::vector<std::string>{"O'Brien"}));

    auto model = GenericModel::CreateReplayModel();
    auto replay = GenericController::CreateFor(ControllerLinks::Replay(*model));
    // Loading the game into a replay model reads the name back through the quiz rows. The QN line
    // carries team 0 and quizzer 0.
    replay->LoadQuiz(tdrri, false);
    EXPECT_EQ(model->GetQuizzerName(0, 0), "O'Brien");
}

TEST_F(ImportQuizzes, CancelCommitsTheLinesBeforeIt)
{
    const std::string file = WriteTestFile("cancel.csv", Events(Game("Cancel Cup", "Room X"), 4));
    // The second ProgressUpdate returns false, which asks the import to stop.
    prompt.cancelAt = 2;
    // The one game change was already counted on the first line, before the cancel.
    EXPECT_EQ(controller->ImportQuizzes(file), 1);
    // No update follows the cancelling one, and the progress window is ended once.
    EXPECT_EQ(prompt.updates, 2);
    EXPECT_EQ(prompt.ends, 1);
    EXPECT_EQ(GetDatabaseDepth(), 0);
    // Read through a connection of its own: only committed rows show.
    EXPECT_EQ(Rows("select question from quiz q join games g on g.tdrri = q.tdrri "
                   "where tournament = 'Cancel Cup' order by question"),
              (std::vector<std::string>{"1", "2"}));
}

TEST_F(ImportQuizzes, UnreadableFileIsReportedBeforeTheDatabaseOpens)
{
    const std::string folder = model_test::TestFolder() + "/folder.csv";
    // A directory named like a quiz file exists but cannot be read as one.
    mkdir(folder.c_str(), 0755);
    const DatabaseCounters before = GetDatabaseCounters();

    EXPECT_EQ(controller->ImportQuizzes(folder), 0);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0], "Error: Unable to read the file\n" + folder);
    // The error is shown while no database is open, and no progress window was started.
    EXPECT_EQ(prompt.depthAtMessage, 0);
    EXPECT_TRUE(prompt.titles.empty());
    // An unchanged open counter shows the file check comes before any database open.
    EXPECT_EQ(GetDatabaseCounters().opens, before.opens);
}

} // namespace
