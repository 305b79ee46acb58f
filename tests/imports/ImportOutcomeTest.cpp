// What a score-event file import did with its lines: a game whose games
// row the database refuses leaves no rows under a number without a row,
// a cancel tells which quiz it cut, lines cut short (also inside their
// last field) are counted and store nothing, and the file's text is logged
// escaped.
#include "ImportsFixture.h"
#include "NazareneModel.h"

using namespace imports_test;

namespace {

class ImportOutcome : public ImportsFixture
{
protected:
    std::string Events(const std::string& game, int count)
    {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += EventLine(game, i / 3 + 1, i % 3, "Red " + std::to_string(i), 0, i % 5, "TC");
        return text;
    }

    std::string One(const std::string& sql) { return Rows(sql).at(0); }
};

// The games row of Room B is refused (as a full disk or a broken table
// would): none of its lines is stored and it is not registered; the games
// after it take the numbers they would have had, and once the database
// takes games again the same file brings Room B in with its own rows only.
TEST_F(ImportOutcome, GameWhoseRowIsRefusedLeavesNoRowsBehind)
{
    RunSql(dbPath, "create trigger refuse_b before insert on games when new.room = 'Room B' "
                   "begin select raise(abort, 'refused'); end;");
    const int before = SelectHighestTdrri(dbPath);
    const size_t logBefore = Log().size();
    const std::string roomB = Events(Game("Refuse Cup", "Room B"), 4);
    const std::string file =
        WriteTestFile("refused.csv", Events(Game("Refuse Cup", "Room A"), 3) + Events(Game("Refuse Cup", "Room C"), 2) +
                                         roomB);

    EXPECT_EQ(controller->ImportQuizzes(file), 3);
    const TournamentController::QuizImportCounts& counts = controller->LastQuizImport();
    EXPECT_EQ(counts.linesStored, 5);
    EXPECT_EQ(counts.linesNotStored, 4);
    EXPECT_EQ(counts.linesIncomplete, 0);
    EXPECT_EQ(counts.quizzesRefused, 1);
    EXPECT_FALSE(counts.cancelled);

    EXPECT_EQ(One("select count(*) from quiz where tdrri not in (select tdrri from games)"), "0");
    EXPECT_EQ(One("select count(*) from quiz where tdrri > 1"), std::to_string(counts.linesStored));
    EXPECT_EQ(Rows("select tdrri, room from games where tdrri > 1 order by tdrri"),
              (std::vector<std::string>{std::to_string(before + 1) + "|Room A", std::to_string(before + 2) + "|Room C"}));
    EXPECT_EQ(TDRRInfo::FindByTDRR("Refuse Cup", "Senior", "Room B", "1"), nullptr);
    // Said once for the game, not once per line.
    const std::string log = Log().substr(logBefore);
    const std::string said = "Quiz Refuse Cup/Senior/Room B/1 not imported";
    ASSERT_NE(log.find(said), std::string::npos) << log;
    EXPECT_EQ(log.find(said, log.find(said) + 1), std::string::npos);

    // A quiz the room window starts now takes the number nobody used and
    // holds its own rows only.
    {
        NazareneModel room;
        room.StartNewQuiz("Tournament", "Refuse Cup", "Senior", "Room R", "1");
        room.SetTeamName(0, "Eagles");
        room.AddEvent("Eagles", 0, 0, "TN");
        EXPECT_EQ(room.GetTdrri(), before + 3);
    }
    EXPECT_EQ(Rows("select name, event from quiz where tdrri = " + std::to_string(before + 3)),
              (std::vector<std::string>{"Tournament|RM", "N|QT", "Eagles|TN"}));

    // Room B is the game the last import ended with: a new import tries it
    // again once the database takes its games row.
    RunSql(dbPath, "drop trigger refuse_b;");
    EXPECT_EQ(controller->ImportQuizzes(WriteTestFile("b.csv", roomB)), 0);
    EXPECT_EQ(controller->LastQuizImport().linesStored, 4);
    EXPECT_EQ(Rows("select g.tdrri, g.room, count(*) from games g join quiz q on q.tdrri = g.tdrri "
                   "where g.tdrri > 1 group by g.tdrri order by g.tdrri"),
              (std::vector<std::string>{std::to_string(before + 1) + "|Room A|3",
                                        std::to_string(before + 2) + "|Room C|2",
                                        std::to_string(before + 3) + "|Room R|3",
                                        std::to_string(before + 4) + "|Room B|4"}));
    EXPECT_EQ(GetDatabaseDepth(), 0);
}

// A cancel at each place of a file of two quizzes of three lines: the quiz
// it cut is named and not counted; what came before it stays stored.
TEST_F(ImportOutcome, CancelNamesTheQuizItCut)
{
    struct Case {
        int cancelAt;      // the progress update that is cancelled
        int whole;
        const char* cut;   // the room cut, "" when none
        int cutLines;
    } cases[] = {
        {1, 0, "Room A", 1},   // on the first progress step
        {2, 0, "Room A", 2},
        {3, 1, "", 0},         // between the two quizzes
        {4, 1, "Room B", 1},
        {6, 2, "", 0},         // on the last line
    };
    int round = 0;
    for (const Case& c : cases) {
        // A round of its own per case: the game memory lives on between imports.
        const std::string number = std::to_string(++round);
        SCOPED_TRACE("cancel at " + std::to_string(c.cancelAt));
        const std::string file = WriteTestFile("cancel" + number + ".csv",
                                               Events(Game("Cut Cup", "Room A", number), 3) +
                                                   Events(Game("Cut Cup", "Room B", number), 3));
        prompt.updates = 0;
        prompt.cancelAt = c.cancelAt;
        controller->ImportQuizzes(file);
        const TournamentController::QuizImportCounts& counts = controller->LastQuizImport();
        EXPECT_TRUE(counts.cancelled);
        EXPECT_EQ(counts.quizzesWhole, c.whole);
        EXPECT_EQ(counts.cutQuiz, *c.cut ? wxString("Cut Cup / Senior / ") + c.cut + " / " + number : wxString());
        EXPECT_EQ(counts.cutQuizLines, c.cutLines);
        EXPECT_EQ(counts.linesStored, c.cancelAt);
        EXPECT_EQ(One("select count(*) from quiz q join games g on g.tdrri = q.tdrri where g.tournament = 'Cut Cup' and g.round = '" + number + "'"),
                  std::to_string(c.cancelAt));
    }

    // The cut quiz continues the one the previous import ended with, so the
    // games counter never counted it: nothing to take off.
    const std::string file = WriteTestFile("again.csv", Events(Game("Again Cup", "Room A"), 3));
    prompt.cancelAt = -1;
    ASSERT_EQ(controller->ImportQuizzes(WriteTestFile("first.csv", Events(Game("Again Cup", "Room A"), 1))), 1);
    prompt.updates = 0;
    prompt.cancelAt = 1;
    EXPECT_EQ(controller->ImportQuizzes(file), 0);
    EXPECT_EQ(controller->LastQuizImport().quizzesWhole, 0);
    EXPECT_EQ(controller->LastQuizImport().cutQuiz, "Again Cup / Senior / Room A / 1");
}

TEST_F(ImportOutcome, LinesCutShortOrUnreadableAreCounted)
{
    const std::string game = Game("Short Cup", "Room S");
    const std::string whole = Events(game, 2);
    struct Case {
        const char* label;
        std::string text;
        int stored, incomplete;
    } cases[] = {
        {"cut in the middle of its last line", whole + "'key'," + game + ",'3','0','Red", 2, 1},
        {"cut before its time stamp", whole + "'key'," + game + ",'3','0','Red',0,0,'TC','',''\r\n", 2, 1},
        {"junk", "not a quiz file\r\n\x01\x02\x03\r\n", 0, 2},
        {"blank lines are no lines", "\r\n" + whole + "  \r\n\r\n", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        controller->ImportQuizzes(WriteTestFile("short.csv", c.text));
        const TournamentController::QuizImportCounts& counts = controller->LastQuizImport();
        EXPECT_EQ(counts.linesStored, c.stored);
        EXPECT_EQ(counts.linesIncomplete, c.incomplete);
        EXPECT_EQ(counts.linesNotStored, 0);
        EXPECT_EQ(counts.LinesSkipped(), c.incomplete);
    }
}

// A line cut inside its last field (the file ends, or was cut, in the
// middle of a time stamp or a digest) is skipped like any line cut short:
// no row and no game come from it, and the whole lines around it are
// stored as ever.
TEST_F(ImportOutcome, LineCutInsideItsLastFieldIsSkipped)
{
    struct Case {
        const char* label;
        const char* room;   // of the cut line, last in the file after three whole lines of Room T
        std::string tail;   // the cut line after its game
    } cases[] = {
        {"in its time stamp", "Room T", ",'3','1','Red 1',0,0,'TC','','','2026-12-13-1"},
        {"in its time stamp, ending CRLF", "Room T", ",'3','1','Red 1',0,0,'TC','','','2026-12-13-1\r\n"},
        {"right after the time stamp's quote", "Room T", ",'3','1','Red 1',0,0,'TC','','','"},
        {"in its digest", "Room T", ",'3','1','Red 1',0,0,'TC','','','2026-12-13-10.00.00.000000','0123"},
        {"starting a quiz of its own", "Room U", ",'1','0','Red 1',0,0,'TC','','','2026-12-13-1"},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string number = std::to_string(++round);
        const std::string file = WriteTestFile("torn.csv", Events(Game("Torn Cup", "Room T", number), 3) + "'key'," +
                                                               Game("Torn Cup", c.room, number) + c.tail);

        EXPECT_EQ(controller->ImportQuizzes(file), 1);
        const TournamentController::QuizImportCounts& counts = controller->LastQuizImport();
        EXPECT_EQ(counts.linesStored, 3);
        EXPECT_EQ(counts.linesIncomplete, 1);
        EXPECT_EQ(counts.LinesSkipped(), 1);
        EXPECT_EQ(Rows("select g.room, q.question, q.eventnum, q.ts, q.md5digest from quiz q join games g on "
                       "g.tdrri = q.tdrri where g.tournament = 'Torn Cup' and g.round = '" +
                       number + "' order by q.question, q.eventnum"),
                  (std::vector<std::string>{"Room T|1|0|2024-03-02-09.30.00.000000|",
                                            "Room T|1|1|2024-03-02-09.30.00.000000|",
                                            "Room T|1|2|2024-03-02-09.30.00.000000|"}));
        EXPECT_EQ(One("select count(*) from quiz where ts like '2026-12-13%'"), "0");
        EXPECT_EQ(Rows("select room from games where tournament = 'Torn Cup' and round = '" + number + "'"),
                  (std::vector<std::string>{"Room T"}));
    }
}

// Text from the file goes into the log escaped: a field holding a carriage
// return and a terminal's erase-line code cannot pass for an entry of its
// own.
TEST_F(ImportOutcome, FileTextIsLoggedEscaped)
{
    const std::string forged = "\r\x1b[2K[2000-01-01:00:00:00.000 -0000]  CRITICAL Forged.cpp 1";
    const std::string shown = "\\r\\x1b[2K[2000-01-01:00:00:00.000 -0000]  CRITICAL Forged.cpp 1";
    RunSql(dbPath, "create trigger refuse_forged before insert on games when new.room like 'Refused%' "
                   "begin select raise(abort, 'refused'); end;");
    struct Case {
        const char* label;
        std::string text;
        int cancelAt;
        std::string logged;
    } cases[] = {
        {"digest", EventLine(Game("Forge Cup", "Room D"), 1, 0, "Red 1", 0, 0, "TC", "2024-03-02-09.30.00.000000",
                             "d" + forged),
         -1, "MD5Str was full of -> d" + shown},
        {"quiz whose games row is refused", Events(Game("Forge Cup", "Refused" + forged), 1), -1,
         "Quiz Forge Cup/Senior/Refused" + shown + "/1 not imported"},
        {"quiz cut by a cancel", Events(Game("Forge Cup", "Cut" + forged), 2), 1,
         "cut: Forge Cup / Senior / Cut" + shown + " / 1 (1 lines stored)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const size_t logBefore = Log().size();
        prompt.updates = 0;
        prompt.cancelAt = c.cancelAt;
        controller->ImportQuizzes(WriteTestFile("forged.csv", c.text));
        const std::string log = Log().substr(logBefore);
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_EQ(log.find(forged), std::string::npos) << log;
    }
}

} // namespace
