// The tournament settings model over a real property table, and the
// registration of stored games.
#include "HttpServer.h"
#include "ModelFixture.h"
#include "PropItems.h"
#include "TDRRInfo.h"
#include "TournamentModel.h"

using namespace model_test;

namespace {

// Stands in for the status bar and keeps every text it is given, in order, so a test can compare
// the exact sequence of progress messages a load produces.
class RecordingStatus : public TournamentStatus
{
public:
    void SetStatusText(int field, const wxString& text) override
    {
        // Field and text are joined as "<field>:<text>", so field 3 with "Loading Quiz (2/5)" is
        // kept as "3:Loading Quiz (2/5)".
        texts.push_back(wxString::Format("%d:", field) + text);
    }
    void RefreshNow() override { ++refreshes; }
    std::vector<wxString> texts;
    int refreshes = 0;
};

// Each test starts from the model fixture's database and an emptied TDRRInfo registry, so Find and
// At only see games registered by that test.
class Tournament : public ModelFixture
{
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        // The registry's mutex is created before Clear is called on the registry.
        TDRRInfo::CreateMutex();
        TDRRInfo::Clear();
    }
    // Every call builds a new model over a new PropItems on the same database, so a second model
    // reads what the first one saved.
    std::unique_ptr<TournamentModel> Make()
    {
        return std::make_unique<TournamentModel>(std::make_unique<PropItems>(wxString(dbPath)));
    }
    // The name and value are spliced into the SQL text as written, so callers pass them without
    // single quotes.
    void Property(const std::string& name, const std::string& value)
    {
        RunSql(dbPath, "insert into propitems values('" + name + "','" + value + "')");
    }
    // "<absent>" marks a name with no row, which none of the stored values checked in these tests
    // can equal.
    std::string Stored(const std::string& name)
    {
        auto rows = QueryRows(dbPath, "select propsval from propitems where propsname='" + name + "'");
        return rows.empty() ? "<absent>" : rows[0];
    }
};

// With no rows, every flag reads false, every number 0, every list empty and every text empty,
// except the web root, which falls back to the "web" folder under the test folder.
TEST_F(Tournament, EmptyPropertyTableGivesDefaults)
{
    RunSql(dbPath, "delete from propitems");
    auto settings = Make();
    EXPECT_FALSE(settings->GetAutoExport());
    EXPECT_FALSE(settings->GetExportQuizData());
    EXPECT_FALSE(settings->GetExportScoreSheets());
    EXPECT_FALSE(settings->GetTarvoImport());
    EXPECT_FALSE(settings->GetAutoUpdateWeb());
    EXPECT_EQ(settings->GetExportTimer(), 0);
    EXPECT_EQ(settings->GetExportCountdown(), 0);
    EXPECT_EQ(settings->GetWebTimer(), 0);
    EXPECT_EQ(settings->GetWebCountdown(), 0);
    EXPECT_TRUE(settings->GetExportStats().empty());
    EXPECT_TRUE(settings->GetWebStats().empty());
    EXPECT_EQ(settings->GetExportDirectory(), "");
    EXPECT_EQ(settings->GetTarvoDns(), "");
    EXPECT_EQ(settings->GetWebRoot(), TestFolder() + "/web");
    EXPECT_FALSE(settings->GetBldgNotify("Main"));
    EXPECT_EQ(settings->GetBldgNotifyEmail("Main"), "");
}

// Only the word "true" counts as true, whatever its letter case; "yes", "1" and an empty value all
// read false, for tournament flags and per-building notify flags alike.
TEST_F(Tournament, BooleansAreTrueOnlyForTrueInAnyCase)
{
    struct Case {
        const char* value;
        bool expected;
    } cases[] = {{"TrUe", true}, {"true", true}, {"TRUE", true}, {"yes", false}, {"1", false}, {"", false}};
    for (const Case& c : cases) {
        // The table is emptied for each case so the rows of the previous case do not leave a
        // second row under the same name.
        RunSql(dbPath, "delete from propitems");
        Property("/Tournament/AutoExport", c.value);
        Property("/Tournament/AutoUpdateWeb", c.value);
        Property("/Bldg/North Hall/notify", c.value);
        auto settings = Make();
        EXPECT_EQ(settings->GetAutoExport(), c.expected) << c.value;
        EXPECT_EQ(settings->GetAutoUpdateWeb(), c.expected) << c.value;
        EXPECT_EQ(settings->GetBldgNotify("North Hall"), c.expected) << c.value;
    }
}

// A list is read as a size property plus one property per index; ExportSize is 2 but only index 0
// exists, so the list still has two entries and the second is empty.
TEST_F(Tournament, ValuesAndListsAreRead)
{
    Property("/Tournament/ExportTimer", "15");
    Property("/Tournament/WebTimer", "20");
    Property("/Tournament/ExportSize", "2");
    Property("/Tournament/ExportStat/0", "Seniors");
    Property("/Tournament/WebSize", "1");
    Property("/Tournament/WebStat/0", "Juniors");
    Property("/Tournament/WebRoot", "/srv/site");
    Property("/Tournament/TarvoDNS", "events.example");
    Property("/Tournament/ExportDirectory", "exports");
    auto settings = Make();
    EXPECT_EQ(settings->GetExportTimer(), 15);
    // A countdown starts at its timer value when read from storage: 15 for export, 20 for web.
    EXPECT_EQ(settings->GetExportCountdown(), 15);
    EXPECT_EQ(settings->GetWebTimer(), 20);
    EXPECT_EQ(settings->GetWebCountdown(), 20);
    ASSERT_EQ(settings->GetExportStats().size(), 2u);
    EXPECT_EQ(settings->GetExportStats()[0], "Seniors");
    EXPECT_EQ(settings->GetExportStats()[1], "");
    ASSERT_EQ(settings->GetWebStats().size(), 1u);
    EXPECT_EQ(settings->GetWebRoot(), "/srv/site");
    EXPECT_EQ(settings->GetTarvoDns(), "events.example");
    EXPECT_EQ(settings->GetExportDirectory(), "exports");
}

// SetExportTimer resets the export countdown to the new timer value (30), while SetWebTimer leaves
// the web countdown at the 7 set before it.
TEST_F(Tournament, TimersAndCountdowns)
{
    auto settings = Make();
    settings->SetWebCountdown(7);
    settings->SetExportTimer(30);
    EXPECT_EQ(settings->GetExportTimer(), 30);
    EXPECT_EQ(settings->GetExportCountdown(), 30);
    settings->SetWebTimer(30);
    EXPECT_EQ(settings->GetWebTimer(), 30);
    EXPECT_EQ(settings->GetWebCountdown(), 7);
}

// Saving a shorter list rewrites the size and the indices it has, but leaves higher indices
// already in the table in place.
TEST_F(Tournament, SavingWritesPropertiesAndLeavesOldListEntries)
{
    Property("/Tournament/ExportSize", "3");
    Property("/Tournament/ExportStat/0", "A");
    Property("/Tournament/ExportStat/1", "B");
    Property("/Tournament/ExportStat/2", "C");
    auto settings = Make();
    wxArrayString one;
    one.Add("Z");
    settings->SetExportStats(one);
    settings->SetAutoExport(true);
    settings->SetExportTimer(45);
    settings->SetExportDirectory("out");
    settings->SaveExportSettings();
    EXPECT_EQ(Stored("/Tournament/ExportSize"), "1");
    EXPECT_EQ(Stored("/Tournament/ExportStat/0"), "Z");
    // Indices 1 and 2 keep their old values B and C; readers still get one entry because they stop
    // at the stored size of 1.
    EXPECT_EQ(Stored("/Tournament/ExportStat/1"), "B");
    EXPECT_EQ(Stored("/Tournament/ExportStat/2"), "C");
    EXPECT_EQ(Stored("/Tournament/AutoExport"), "true");
    EXPECT_EQ(Stored("/Tournament/ExportTimer"), "45");
    // A flag never set is saved as "false", not left absent.
    EXPECT_EQ(Stored("/Tournament/ExportQuizData"), "false");
    EXPECT_EQ(Stored("/Tournament/ExportDirectory"), "out");

    settings->SetTarvoImport(true);
    settings->SetTarvoDns("tarvo.local");
    settings->SaveTarvoSettings();
    EXPECT_EQ(Stored("/Tournament/TarvoImport"), "true");
    EXPECT_EQ(Stored("/Tournament/TarvoDNS"), "tarvo.local");

    settings->SetWebRoot("/srv/www");
    settings->SetWebTimer(5);
    settings->SaveWebSettings();
    EXPECT_EQ(Stored("/Tournament/WebRoot"), "/srv/www");
    EXPECT_EQ(Stored("/Tournament/WebTimer"), "5");
    // No web list was set, so the save writes a size of 0.
    EXPECT_EQ(Stored("/Tournament/WebSize"), "0");
    EXPECT_EQ(Stored("/Tournament/AutoUpdateWeb"), "false");

    // Building settings are written by the setter itself, with no separate save call; the
    // apostrophe is stored as part of the name.
    settings->SetBldgNotify("O'Neil Hall", true);
    settings->SetBldgNotifyEmail("O'Neil Hall", "desk@example.org");
    // In the lookup's SQL literal the apostrophe is written twice, so it matches the name stored
    // with a single apostrophe.
    EXPECT_EQ(Stored("/Bldg/O''Neil Hall/notify"), "true");
    EXPECT_EQ(Stored("/Bldg/O''Neil Hall/notifyemail"), "desk@example.org");

    // A fresh model over the same database shows that the saved values and the one-entry list
    // persist.
    auto reread = Make();
    EXPECT_TRUE(reread->GetAutoExport());
    EXPECT_EQ(reread->GetExportStats().size(), 1u);
    EXPECT_TRUE(reread->GetBldgNotify("O'Neil Hall"));
}

// Games are stored with tdrri 2, 3 and 5, and games 3 and 5 share tournament, division, room and
// round. Loading registers 2 and 3, logs 5 as found twice, and reports progress for each number
// from 2 up to the highest, 5, including 4, which has no game.
TEST_F(Tournament, LoadAllQuizzesRegistersGamesFromTwoUp)
{
    RunSql(dbPath, "insert into games (tournament,division,room,round,tdrri,key4server) values('T','D','R','2',2,'k2');"
                   "insert into games (tournament,division,room,round,tdrri) values('T','D','R','3',3);"
                   "insert into games (tournament,division,room,round,tdrri) values('T','D','R','3',5)");
    auto settings = Make();
    RecordingStatus status;
    settings->LoadAllQuizzes(&status);
    EXPECT_EQ(TDRRInfo::Find(1), nullptr);
    ASSERT_NE(TDRRInfo::Find(2), nullptr);
    ASSERT_NE(TDRRInfo::Find(3), nullptr);
    EXPECT_EQ(TDRRInfo::Find(5), nullptr);  // same tournament, division, room and round as game 3
    EXPECT_EQ(TDRRInfo::Find(2)->GetRound(), "2");
    EXPECT_EQ(status.texts, (std::vector<wxString>{"3:Loading Quiz (2/5)", "3:Loading Quiz (3/5)",
                                                   "3:Loading Quiz (4/5)", "3:Loading Quiz (5/5)"}));
    // The log line names the tournament, division, room and round of the repeated game, followed
    // by the tdrri of the one refused.
    EXPECT_NE(ReadFile(theLog->currentPath()).find("ILLEGAL: TDRRInfo FOUND TWICE??? T,D,R,3,5"),
              std::string::npos);
}

// Game names come from stations: a line break in one must not start a
// forged entry in the log when the game is found twice.
TEST_F(Tournament, LoadAllQuizzesKeepsATwiceFoundGameOnOneLogLine)
{
    // The tournament name is built in SQL with a carriage return and line feed, followed by text
    // shaped like a log entry of its own.
    const std::string forged = "'T' || char(13, 10) || '[2026-03-10 12:00:00] CRITICAL forged'";
    RunSql(dbPath, "insert into games (tournament,division,room,round,tdrri) values(" + forged + ",'D','R','3',2);"
                   "insert into games (tournament,division,room,round,tdrri) values(" + forged + ",'D','R','3',3)");
    auto settings = Make();
    // Only log text written after this point is examined, so lines from earlier tests cannot
    // satisfy the checks.
    const std::size_t before = ReadFile(theLog->currentPath()).size();
    settings->LoadAllQuizzes();
    const std::string text = ReadFile(theLog->currentPath()).substr(before);
    // The line break must appear in the log as the escaped characters \r\n, inside the same entry
    // as the rest of the game's fields.
    EXPECT_NE(text.find("ILLEGAL: TDRRInfo FOUND TWICE??? T\\r\\n[2026-03-10 12:00:00] CRITICAL forged,D,R,3,3"),
              std::string::npos)
        << text;
    // No line of the log may begin with the forged text.
    EXPECT_EQ(text.find("\n[2026-03-10 12:00:00] CRITICAL forged"), std::string::npos);
}

// With no games there is nothing to register, so the first registry slot stays empty.
TEST_F(Tournament, LoadAllQuizzesWithNoGamesRegistersNothing)
{
    RunSql(dbPath, "delete from games");
    auto settings = Make();
    settings->LoadAllQuizzes();
    EXPECT_EQ(TDRRInfo::At(0), nullptr);
}

// With MainView and IpName in the settings, the constructor creates the global live model in
// server mode and hands the IP name to the uploader.
TEST_F(Tournament, StartUpMakesTheLiveModelInServerMode)
{
    WriteSettings("MainView=Wesleyan\n/Tournament/IpName=10.1.1.5\n");
    RecordingUploader uploader;
    TournamentModel settings(uploader);
    ASSERT_NE(theModel, nullptr);
    // The live model sends through the uploader start-up hands in.
    EXPECT_EQ(&theModel->Uploader(), &uploader);
    EXPECT_EQ(uploader.hosts.back(), "10.1.1.5");
    EXPECT_TRUE(theModel->IsServerMode());
    EXPECT_FALSE(theModel->IsPrivate());
    // No quiz yet: the tournament's load chooses the room's, once the room
    // key is known.
    EXPECT_EQ(theModel->GetTdrri(), 0);
    EXPECT_EQ(theModel->GetEventCount(), 0);
    EXPECT_EQ(theHttpServer().documentRoot(), TestFolder() + "/web");
    // The global model made by the constructor is deleted here and the pointer reset, so later
    // tests do not find a live model left over.
    delete theModel;
    theModel = nullptr;
}

}  // namespace
