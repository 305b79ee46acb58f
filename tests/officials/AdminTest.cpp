// The main window's administrative operations on a real tournament file:
// buildings, rooms and statistics (database row, then registry), deleting a
// quiz everywhere, renames in stored events with cancellable progress,
// resend requests to room stations, the games grid and score sheets.
#include <string>
#include <vector>

#include "BldgInfo.h"
#include "OfficialsFixture.h"
#include "Prompt.h"
#include "StatInfo.h"

using namespace servlets_test;

namespace {

// Records every question; answers the progress with "go on" until
// cancelAt updates were seen, and a score sheet with sheetAnswer.
class RecordingPrompt : public Prompt
{
public:
    // Answers every question with wxOK after recording it as "caption: message" together with its
    // style, so a test can check both the wording and the buttons asked for.
    int Message(const wxString& message, const wxString& caption, long style) override
    {
        messages.push_back(caption.utf8_string() + ": " + message.utf8_string());
        styles.push_back(style);
        return wxOK;
    }
    // Logs the start as one string, such as "start Rename searching Quizzes / Searching Quizzes /
    // 100 / modal"; " / modal" appears only when the look asks for an application-modal dialog.
    void ProgressStart(const wxString& title, const wxString& message, int maximum, const ProgressLook& look) override
    {
        progress.push_back("start " + title.utf8_string() + " / " + message.utf8_string() + " / " +
                           std::to_string(maximum) + (look.applicationModal ? " / modal" : ""));
    }
    // Each update is logged by value and counted, and the count is never reset. With cancelAt 2
    // the first update returns true (1 < 2) and the second returns false (2 < 2), which tells the
    // caller to stop.
    bool ProgressUpdate(int value, const wxString&) override
    {
        progress.push_back(std::to_string(value));
        return ++updates < cancelAt;
    }
    void ProgressEnd() override { progress.push_back("end"); }
    // Logs the two team names of the model it is handed as "red,blue" and returns sheetAnswer as
    // the dialog's result.
    int ShowScoreSheet(GenericModel& model, GenericController&) override
    {
        sheets.push_back(model.GetTeamName(0).utf8_string() + "," + model.GetTeamName(1).utf8_string());
        return sheetAnswer;
    }

    std::vector<std::string> messages;
    std::vector<long> styles;
    std::vector<std::string> progress;
    std::vector<std::string> sheets;
    int updates = 0;
    // This default is higher than any update count these tests reach, so progress stops only when
    // a test lowers it.
    int cancelAt = 1000;
    int sheetAnswer = 5101;
};

class RecordingGrid : public TournamentController::GamesGrid
{
public:
    // Only grows the row list, so a smaller later request never drops rows that are already
    // filled.
    void EnsureRows(int n) override { rows.resize(std::max<size_t>(rows.size(), static_cast<size_t>(n))); }
    void SetCell(int row, int column, const wxString& text) override
    {
        // Cells are appended in the order they arrive, so column 0 must come first in each row. A
        // row beyond those ensured makes at() throw.
        rows.at(static_cast<size_t>(row)) += (column ? "|" : "") + text.utf8_string();
    }
    std::vector<std::string> rows;
};

} // namespace

class AdminTest : public officials_test::ControllerFixture
{
protected:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        // The prompt is a member of this fixture, so it is installed after the base setup and
        // unhooked in TearDown before the fixture is destroyed.
        SetPrompt(&prompt);
        // Each test's own names: the building and statistic registries live
        // for the whole process.
        tag = safeName.substr(0, 12);
    }
    void TearDown() override
    {
        SetPrompt(nullptr);
        ControllerFixture::TearDown();
    }

    // Game tdrri as a copy of the practice game, its first two teams named
    // red and blue, registered in the game registry.
    void AddGame(int tdrri, const std::string& red, const std::string& blue, const std::string& ignore = "N")
    {
        // The games row puts the game in tournament T, division D, round 1 and room "Room
        // <tdrri>", with ignore as given. A flag of "Y" or "y" makes the score sheets refuse the
        // game.
        RunSql(dbPath,
               "insert into games (tournament,division,room,round,tdrri,ignore,key4server) "
               "values ('T', 'D', ?, '1', ?, ?, '')",
               {SqlValue("Room " + std::to_string(tdrri)), SqlInt(tdrri), SqlValue(ignore)});
        // Copies every stored event of game 1, the practice game, under the new tdrri. The
        // practice game holds 26 events, so each added game also has 26.
        RunSql(dbPath,
               "insert into quiz select ?, question, eventnum, name, team, quizzer, event, parm1, parm2, ts, "
               "md5digest from quiz where tdrri = 1",
               {SqlInt(tdrri)});
        // Renames only inside the copy, so passing "Red" and "Blue" leaves the copy's team names
        // unchanged.
        RunSql(dbPath, "update quiz set name = ? where tdrri = ? and name = 'Red'", {SqlValue(red), SqlInt(tdrri)});
        RunSql(dbPath, "update quiz set name = ? where tdrri = ? and name = 'Blue'", {SqlValue(blue), SqlInt(tdrri)});
        // Renames, resends and deletes look games up through this registry entry; the database
        // rows alone do not make a game findable.
        TDRRInfo::Add(new TDRRInfo("T", "D", wxString::Format("Room %d", tdrri), "1", "", tdrri));
    }

    // Each row ends in ";" and its columns are joined by "|", for example "2|0;3|1;". A query with
    // no rows gives "".
    std::string Rows(const std::string& sql) const
    {
        std::string out;
        for (const std::string& row : QueryRows(dbPath, sql))
            out += row + ";";
        return out;
    }

    RecordingPrompt prompt;
    std::string tag;
};

TEST_F(AdminTest, BuildingsAndRoomsGoToTheTableAndTheRegistry)
{
    const wxString bldg = wxString::FromUTF8(("B " + tag).c_str());
    // Adding the same building a second time asks no question.
    controller->AddBuilding(bldg);
    controller->AddBuilding(bldg);
    EXPECT_TRUE(prompt.messages.empty());
    // The quote in the room name must survive the SQL insert. Of the three room adds below, only
    // one error message is shown.
    controller->AddRoom(bldg, "O'Neil Hall");
    controller->AddRoom(bldg, "O'Neil Hall");
    controller->AddRoom("Nowhere " + bldg, "Room 9");
    ASSERT_EQ(prompt.messages, std::vector<std::string>{"Error: Unable to add building/room.  Duplicate?"});
    EXPECT_EQ(prompt.styles.at(0), wxOK | wxCENTRE);
    // A building is stored as a row whose room column holds the building's own name, and it sorts
    // here before "O'Neil Hall". Neither the duplicate room nor the unknown building added a row.
    EXPECT_EQ(Rows("select bldg, room from bldgroom order by room"),
              "B " + tag + "|B " + tag + ";B " + tag + "|O'Neil Hall;");
    ASSERT_NE(BldgInfo::Find(bldg), nullptr);
    EXPECT_EQ(BldgInfo::Find(bldg)->GetRoomName(1), "O'Neil Hall");
    EXPECT_EQ(BldgInfo::Find("Nowhere " + bldg), nullptr);

    controller->DeleteRoom(bldg, "O'Neil Hall");
    EXPECT_EQ(BldgInfo::Find(bldg)->GetRoomName(1), "");
    controller->AddRoom(bldg, "Annex");
    // Deleting the building also removes its remaining room, "Annex", and its own row, so the
    // table ends up empty.
    controller->DeleteBuilding(bldg);
    EXPECT_EQ(Rows("select bldg, room from bldgroom"), "");
    EXPECT_EQ(BldgInfo::Find(bldg), nullptr);
}

TEST_F(AdminTest, StatisticDuplicatesAreTheDatabasesCall)
{
    const wxString stat = wxString::FromUTF8(("S " + tag).c_str());
    // The database refuses the second add of the same name, and the refusal is reported once. The
    // upper-case spelling is accepted without a message, so the table tells the two names apart by
    // case.
    controller->AddStatistic(stat);
    controller->AddStatistic(stat);
    EXPECT_EQ(prompt.messages, std::vector<std::string>{"Error: Unable to add statistic.  Duplicate?"});
    controller->AddStatistic(stat.Upper());
    EXPECT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(QueryRows(dbPath, "select statname from statitems where tdrri = -1").size(), 2u);
    ASSERT_NE(StatInfo::Find(stat), nullptr);

    // Ties the statistic to quiz 5, so the delete below must remove the statistic's rows for every
    // tdrri, not only its -1 row.
    RunSql(dbPath, "insert into statitems values (?, 5)", {SqlValue(stat)});
    controller->DeleteStatistic(stat, -1);
    EXPECT_EQ(QueryRows(dbPath, "select tdrri from statitems where statname = ?" ).size(), 0u);
    EXPECT_EQ(Rows("select statname, tdrri from statitems"), "S " + wxString(tag).Upper().utf8_string() + "|-1;");
    controller->DeleteStatistic(stat.Upper(), -1);
    EXPECT_EQ(StatInfo::Find(stat), nullptr);
}

TEST_F(AdminTest, DeleteQuizRemovesItEverywhere)
{
    AddGame(2, "Red", "Blue");
    AddGame(3, "Red", "Blue");
    const wxString stat = wxString::FromUTF8(("S " + tag).c_str());
    controller->AddStatistic(stat);
    StatInfo::Find(stat)->AddQuiz(2);
    StatInfo::Find(stat)->AddQuiz(3);
    RunSql(dbPath, "insert into statitems values (?, 2)", {SqlValue(stat)});
    RunSql(dbPath, "insert into statitems values (?, 3)", {SqlValue(stat)});

    // A lower-case tournament and division and an upper-case room still find game 2, so this
    // lookup ignores case.
    controller->DeleteQuiz("t", "d", "ROOM 2", "1");
    EXPECT_EQ(TDRRInfo::Find(2), nullptr);
    EXPECT_NE(TDRRInfo::Find(3), nullptr);
    EXPECT_EQ(Rows("select count(*) from quiz where tdrri = 2"), "0;");
    EXPECT_EQ(Rows("select count(*) from quiz where tdrri = 3"), "26;");
    EXPECT_EQ(Rows("select tdrri from games where tdrri > 1"), "3;");
    // The -1 row belongs to the statistic itself; only the row for quiz 2 was removed.
    EXPECT_EQ(Rows("select tdrri from statitems order by tdrri"), "-1;3;");
    EXPECT_EQ(StatInfo::Find(stat)->GetQuizzes(), std::vector<int>{3});
    controller->DeleteQuiz("T", "D", "Room 99", "1");   // unknown: nothing
    // 52 is the practice game's 26 events plus game 3's 26, so deleting the unknown room removed
    // nothing.
    EXPECT_EQ(Rows("select count(*) from quiz"), "52;");
}

TEST_F(AdminTest, RenameTeamInEveryGameOfTheStatistic)
{
    AddGame(2, "Eagles", "Blue");
    AddGame(3, "Red", "Eagles");
    AddGame(4, "Eagles", "Blue");   // not in the statistic
    const wxString stat = wxString::FromUTF8(("S " + tag).c_str());
    controller->AddStatistic(stat);
    StatInfo::Find(stat)->AddQuiz(2);
    StatInfo::Find(stat)->AddQuiz(3);
    // AddQuiz accepts a number that has no registry entry. The rename counts it in its progress
    // but finds no game to change.
    StatInfo::Find(stat)->AddQuiz(77);   // no longer in the game registry
    // Cleared so the check below can show that the rename leaves the statistic clean.
    StatInfo::Find(stat)->SetDirty(false);

    // "EAGLES" matches "Eagles" regardless of case. The name sits in one event of each game: team
    // 0 in game 2 and team 1 in game 3. Game 4 is outside the statistic and keeps "Eagles".
    controller->RenameTeamOrQuizzer(stat, "EAGLES", "", "O'Neil", "");
    EXPECT_EQ(Rows("select tdrri, team from quiz where name = 'O''Neil' order by tdrri"), "2|0;3|1;");
    EXPECT_EQ(Rows("select count(*) from quiz where name = 'Eagles'"), "1;");
    EXPECT_FALSE(StatInfo::Find(stat)->IsDirty());
    // Three quizzes (2, 3 and 77) step the bar in thirds of 100, rounded down: 0, 33 and 66.
    EXPECT_EQ(prompt.progress,
              (std::vector<std::string>{"start Rename searching Quizzes / Searching Quizzes / 100 / modal", "0",
                                        "33", "66", "end"}));

    // Team names match regardless of case. When a quizzer is given, it must belong to that team in
    // the game, so "Red 4" fails because O'Neil is team 1 there.
    EXPECT_TRUE(controller->QuizHasTeamOrQuizzer(3, "o'neil", ""));
    EXPECT_TRUE(controller->QuizHasTeamOrQuizzer(3, "O'Neil", "blue 4"));
    EXPECT_FALSE(controller->QuizHasTeamOrQuizzer(3, "O'Neil", "Red 4"));
    EXPECT_FALSE(controller->QuizHasTeamOrQuizzer(3, "Eagles", ""));

    // Quizzer mode: only that team's quizzer, in its non-team-name events.
    controller->RenameTeamOrQuizzer(stat, "O'Neil", "Blue 4", "O'Neil", "Bea");
    // Only game 3 has O'Neil with a "Blue 4" quizzer; in game 2 O'Neil is team 0, so that game's
    // quizzers are untouched.
    EXPECT_EQ(Rows("select tdrri, team, quizzer, event from quiz where name = 'Bea'"), "3|1|3|QN;");
    EXPECT_EQ(Rows("select count(*) from quiz where name = 'Blue 4'"), "3;");
}

TEST_F(AdminTest, RenameStopsWhenCancelledOrWithoutTeams)
{
    AddGame(2, "Eagles", "Blue");
    AddGame(3, "Eagles", "Blue");
    const wxString stat = wxString::FromUTF8(("S " + tag).c_str());
    controller->AddStatistic(stat);
    StatInfo::Find(stat)->AddQuiz(2);
    StatInfo::Find(stat)->AddQuiz(3);

    // An empty new team name is refused and logged. The progress dialog is still closed, and both
    // Eagles events remain.
    controller->RenameTeamOrQuizzer(stat, "Eagles", "", "", "");
    EXPECT_NE(LogText().find("Rename failed. OldTeam='Eagles' NewTeam=''"), std::string::npos);
    EXPECT_EQ(prompt.progress.back(), "end");
    EXPECT_EQ(Rows("select count(*) from quiz where name = 'Eagles'"), "2;");

    prompt.cancelAt = 2;   // the second update answers "stop"
    // Update 1 goes on and game 2 is renamed; update 2 answers stop before game 3 is touched.
    controller->RenameTeamOrQuizzer(stat, "Eagles", "", "Hawks", "");
    EXPECT_EQ(Rows("select tdrri from quiz where name = 'Hawks'"), "2;");
    EXPECT_EQ(Rows("select tdrri from quiz where name = 'Eagles'"), "3;");

    controller->RenameTeamOrQuizzer("No such " + stat, "Eagles", "", "Hawks", "");
    EXPECT_NE(LogText().find("Statistic No such " + ("S " + tag) + " not found"), std::string::npos);
}

TEST_F(AdminTest, ScoreSheetsShowOnlyRealStoredGames)
{
    AddGame(2, "Eagles", "Owls");
    AddGame(3, "Red", "Blue", "Y");
    AddGame(4, "Red", "Blue", "y");
    // Game 1 is the practice game, games 3 and 4 carry the ignore flag in either case, and game 5
    // has no games row. Each returns 5100 without showing a sheet.
    for (int tdrri : {1, 3, 4, 5})
        EXPECT_EQ(controller->PrintScoreSheets(tdrri), 5100) << tdrri;
    EXPECT_TRUE(prompt.sheets.empty());
    EXPECT_EQ(controller->PrintScoreSheets(2), 5101);
    prompt.sheetAnswer = 0;
    // A dialog answer of 0 comes back as 5100, and the sheet is still shown, which is why two
    // entries appear below.
    EXPECT_EQ(controller->PrintScoreSheets(2), 5100);
    EXPECT_EQ(prompt.sheets, (std::vector<std::string>{"Eagles,Owls", "Eagles,Owls"}));
    // The room's live quiz is not the one replayed.
    EXPECT_NE(theModel->GetTeamName(0), "Eagles");

    // Without a window the default prompt answers "go on".
    SetPrompt(nullptr);
    EXPECT_EQ(controller->PrintScoreSheets(2), 5100);

    RecordingGrid grid;
    // The grid hook is static, so it is unhooked before the local grid goes out of scope.
    TournamentController::SetGamesGrid(&grid);
    controller->ShowGames();
    TournamentController::SetGamesGrid(nullptr);
    // Each row reads tournament|division|room|round. Room 3, whose ignore flag is "Y", is missing,
    // while Room 4, flagged "y", is listed.
    EXPECT_EQ(grid.rows, (std::vector<std::string>{"Practice|Practice|Practice|1", "T|D|Room 2|1", "T|D|Room 4|1"}));
}

TEST_F(AdminTest, ResendRequestReachesEveryRecordOfTheRoom)
{
    // Two records of the same room with different keys and rounds, plus one record of another room
    // that must stay untouched.
    RoomInfo* a = new RoomInfo("k1", "B/R1", "T", "D", "Room 2", "1", "10.0.0.1");
    RoomInfo* b = new RoomInfo("k2", "B/R1", "T", "D", "Room 2", "2", "10.0.0.2");
    RoomInfo* c = new RoomInfo("k3", "B/R2", "T", "D", "Room 3", "1", "10.0.0.3");
    RoomInfo::Add(a);
    RoomInfo::Add(b);
    RoomInfo::Add(c);
    AddGame(2, "Red", "Blue");
    controller->RequestGameResend(2);
    controller->RequestQuizResend("T", "D", "Room 2", "1");
    // Spaces in the room name are sent as "+", and the command ends in a newline.
    const wxString command = "quizzes?cmd=Resend&tournament=T&division=D&room=Room+2&round=1\n";
    // Both requests name the same room and round, so each matching record holds the command once.
    // Record b gets it even though its own round is 2.
    EXPECT_EQ(a->PeekCommands(), command);
    EXPECT_EQ(b->PeekCommands(), command);
    EXPECT_EQ(c->PeekCommands(), "");
    // A tdrri with no registry entry sends nothing.
    controller->RequestGameResend(42);
    EXPECT_EQ(c->PeekCommands(), "");
}

TEST_F(AdminTest, ResendFindsTheRoomSpeltInAnotherCase)
{
    RoomInfo* seven = new RoomInfo("k7", "B/R7", "T", "D", "Room 7", "1", "10.0.0.7");
    // "Room 17" contains "room 7" only as part of its name, so it must not match.
    RoomInfo* other = new RoomInfo("k8", "B/R8", "T", "D", "Room 17", "1", "10.0.0.8");
    RoomInfo::Add(seven);
    RoomInfo::Add(other);
    controller->RequestQuizResend("T", "D", "room 7", "1");
    controller->RequestQuizResend("T", "D", "ROOM 7", "1");
    // One command: the second request differs only in case.
    EXPECT_EQ(seven->PeekCommands(), "quizzes?cmd=Resend&tournament=T&division=D&room=room+7&round=1\n");
    EXPECT_EQ(other->PeekCommands(), "");
}
