// The automatic export: one idle step writes the last five days' quiz
// events into a time-stamped file of the export folder, which the
// score-event import reads back into the same rows.
#include "../standings/StandingsFixture.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <ctime>
#include <dirent.h>

#include "Database.h"
#include "../common/LocalTime.h"

using namespace standings_test;

namespace {

// Names of the files in folder, sorted.
std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class AutoExport : public StandingsFixture
{
protected:
    void SetUp() override
    {
        StandingsFixture::SetUp();
        exports = toNarrow(GetDataFolder()) + "exports";
        std::system(("rm -rf '" + exports + "'").c_str());
        // 3 March 2024, 09:05:07 local time.
        std::tm local {};
        local.tm_year = 2024 - 1900;
        local.tm_mon = 2;
        local.tm_mday = 3;
        local.tm_hour = 9;
        local.tm_min = 5;
        local.tm_sec = 7;
        local.tm_isdst = -1;
        clock.Set(std::mktime(&local));
    }

    // A two-team game whose events carry the time stamp ts.
    void AddStampedGame(int tdrri, const std::string& round, const std::string& ts)
    {
        RunSql(dbPath, "insert into games (tournament,division,room,round,tdrri,ignore,key4server) values "
                       "('Spring Meet','Open','Room 1'," + Sql(round) + "," + std::to_string(tdrri) + ",'N','k" +
                           std::to_string(tdrri) + "')");
        const std::vector<std::vector<std::string>> events = {
            {"1", "O'Neil's Own", "0", "0", "TN", "", ""}, {"1", "Pat O'Brien", "0", "0", "QN", "", ""},
            {"1", "Lions", "1", "1", "TN", "", ""},        {"1", "Leo Lamb", "1", "0", "QN", "", ""},
            {"1", "", "0", "0", "TC", "x'y", ""},         {"2", "", "1", "0", "TE", "", "z"},
        };
        int number = 0;
        for (const auto& e : events)
            RunSql(dbPath, "insert into quiz values (" + std::to_string(tdrri) + "," + e[0] + "," +
                               std::to_string(number++) + "," + Sql(e[1]) + "," + e[2] + "," + e[3] + "," + Sql(e[4]) +
                               "," + Sql(e[5]) + "," + Sql(e[6]) + "," + Sql(ts) + ",'digest')");
    }

    std::string exports;
};

TEST_F(AutoExport, OneStepWritesTheRecentQuizzesIntoANewExportsFolder)
{
    AddStampedGame(2, "Round 1", "2024-03-02-10.00.00.000000");
    AddStampedGame(3, "Round 2", "2024-03-03-08.59.00.000000");
    // Older than five days: left out.
    AddStampedGame(4, "Round 3", "2024-02-20-10.00.00.000000");

    EXPECT_FALSE(controller->ExportStep()) << "no request, no export";
    EXPECT_EQ(FilesIn(exports), std::vector<std::string>{});
    controller->RequestExport();
    controller->RequestExport();
    EXPECT_FALSE(controller->ExportStep());
    EXPECT_EQ(controller->ExportStage(), 0);
    EXPECT_FALSE(controller->ExportStep());
    ASSERT_EQ(FilesIn(exports), std::vector<std::string>{"QuizData20240303090507.csv"});
    const std::string file = exports + "/QuizData20240303090507.csv";

    // Read back into a blank tournament: the same games and rows.
    const std::string columns = "tdrri,question,eventnum,name,team,quizzer,event,parm1,parm2,ts";
    const std::string games = "select tdrri,tournament,division,room,round from games where tdrri > 1 order by tdrri";
    const std::string quiz = "select " + columns + " from quiz where tdrri > 1 order by tdrri,question,eventnum";
    const std::vector<std::string> gamesBefore = model_test::QueryRows(dbPath, games);
    const std::vector<std::string> rowsBefore = model_test::QueryRows(dbPath, quiz + "");
    const std::string blank = model_test::TestFolder() + "/auto-export-blank.sdb";
    std::remove(blank.c_str());
    RunSql(blank, ReadFile(model_test::SourceDir() + "/data/ZorvaneBlank3.sql"));
    SetDatabasePath(blank);
    controller->ImportQuizzes(file);
    SetDatabasePath(dbPath);

    const std::vector<std::string> gamesAfter = model_test::QueryRows(blank, games);
    ASSERT_EQ(gamesAfter.size(), 2u);
    EXPECT_EQ(gamesAfter[0], gamesBefore[0]);
    EXPECT_EQ(gamesAfter[1], gamesBefore[1]);
    const std::vector<std::string> rowsAfter = model_test::QueryRows(blank, quiz);
    EXPECT_EQ(rowsAfter, std::vector<std::string>(rowsBefore.begin(), rowsBefore.begin() + 12));
    EXPECT_EQ(rowsAfter.at(0), "2|1|0|O'Neil's Own|0|0|TN|||2024-03-02-10.00.00.000000");
}

// Stamps whose year lies beyond int's reach, as an import or the event
// service may store them: the audit replays those games and the quiz-data
// export reads their rows without an overflow (the sanitizer tree stops on
// one).  The audit finds each such game as it finds the same game stamped
// last week.  Such a stamp tells nothing of the row's day: the export
// writes those games whole, each line with its stamp as stored, beside the
// recent game as always, and the stored rows stay exactly as they were.
TEST_F(AutoExport, StampsBeyondTheYearsAreAuditedAndExportedWithoutOverflow)
{
    const std::vector<std::string> stamps = {"2024-03-02-10.00.00.000000", "-2147483648-01-01-09.00.00.000000",
                                             "2147483647-12-31-23.59.59.000000", "99999999999-01-01-09.00.00.000000"};
    for (size_t i = 0; i < stamps.size(); ++i) {
        const int tdrri = static_cast<int>(i) + 2;
        const std::string round = "Round " + std::to_string(tdrri);
        AddStampedGame(tdrri, round, stamps[i]);
        TDRRInfo::Add(new TDRRInfo("Spring Meet", "Open", "Room 1", round, "k" + std::to_string(tdrri), tdrri));
    }
    const std::string rows = "select * from quiz order by tdrri,question,eventnum";
    const std::vector<std::string> stored = model_test::QueryRows(dbPath, rows);

    auto audited = [](int tdrri) {
        const TDRRInfo* game = TDRRInfo::Find(tdrri);
        return game ? std::to_string(game->GetQuestion()) + " " + std::to_string(game->IsDone()) + " " +
                          std::to_string(game->IsDataOk()) + " " + std::to_string(game->GetQuizTime()) + " " +
                          toNarrow(game->GetInformation())
                    : std::string("no record");
    };
    controller->AuditGame(2);
    const std::string recent = audited(2);
    EXPECT_NE(recent, audited(99));
    for (int tdrri = 3; tdrri <= 5; ++tdrri) {
        controller->AuditGame(tdrri);
        EXPECT_EQ(audited(tdrri), recent) << stamps[tdrri - 2];
    }

    controller->RequestExport();
    controller->ExportStep();
    controller->ExportStep();
    ASSERT_EQ(FilesIn(exports), std::vector<std::string>{"QuizData20240303090507.csv"});
    const std::string text = ReadFile(exports + "/QuizData20240303090507.csv");
    size_t lines = 0;
    for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2)
        ++lines;
    EXPECT_EQ(lines, 6u * stamps.size()) << text;
    EXPECT_NE(text.find("'Round 2','1','0','O''Neil''s Own'"), std::string::npos) << text;
    for (size_t i = 1; i < stamps.size(); ++i) {
        const std::string line = "'k" + std::to_string(i + 2) + "','Spring Meet','Open','Room 1','Round " +
                                 std::to_string(i + 2) + "','2','5','',1,0,'TE','','z','" + stamps[i] + "'\r\n";
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
        size_t stamped = 0;
        for (size_t at = 0; (at = text.find("'" + stamps[i] + "'\r\n", at)) != std::string::npos; ++at)
            ++stamped;
        EXPECT_EQ(stamped, 6u) << stamps[i];
    }

    EXPECT_EQ(model_test::QueryRows(dbPath, rows), stored);
}

// The export runs up to a day past its time, as it always has: in New York
// on the days the clocks go forward (8 March 2026) and back (1 November),
// an export at 15:00 takes the game stamped the next day at noon.
TEST_F(AutoExport, OnADayWhenTheClockChangesTakesTomorrowsNoonGame)
{
    const zv_test::LocalZone zone("America/New_York");
    struct Case { int month, day; const char* morning; const char* tomorrowNoon; const char* file; };
    const Case cases[] = {
        {3, 8, "2026-03-08-09.00.00.000000", "2026-03-09-12.00.00.000000", "QuizData20260308150000.csv"},
        {11, 1, "2026-11-01-09.00.00.000000", "2026-11-02-12.00.00.000000", "QuizData20261101150000.csv"},
    };
    int tdrri = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string morning = "Round " + std::to_string(tdrri);
        AddStampedGame(tdrri++, morning, c.morning);
        const std::string noon = "Round " + std::to_string(tdrri);
        AddStampedGame(tdrri++, noon, c.tomorrowNoon);
        clock.Set(zv_test::LocalTime(2026, c.month, c.day, 15));

        controller->RequestExport();
        controller->ExportStep();
        controller->ExportStep();
        const std::string text = ReadFile(exports + "/" + c.file);
        for (const std::string& round : {morning, noon}) {
            size_t lines = 0;
            for (size_t at = 0; (at = text.find("'Room 1','" + round + "'", at)) != std::string::npos; ++at)
                ++lines;
            EXPECT_EQ(lines, 6u) << round << "\n" << text;
        }
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 12) << text;
    }
}

TEST_F(AutoExport, GoesToTheChosenExportFolder)
{
    AddStampedGame(2, "Round 1", "2024-03-02-10.00.00.000000");
    const std::string chosen = model_test::TestFolder() + "/chosen-exports";
    std::system(("rm -rf '" + chosen + "' && mkdir -p '" + chosen + "'").c_str());
    struct Case {
        std::string setting;
        std::string folder;
    } cases[] = {
        {chosen + "/", chosen},
        {"c:\\exports", exports},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        theTournamentModel->SetExportDirectory(c.setting);
        controller->RequestExport();
        controller->ExportStep();
        EXPECT_EQ(FilesIn(c.folder), std::vector<std::string>{"QuizData20240303090507.csv"});
    }
}

// The folder as General Properties stores it (spelled out in full), or one
// chosen further down that does not exist yet: made, and the file is there.
TEST_F(AutoExport, MakesTheStoredFolderWhateverItsSpelling)
{
    AddStampedGame(2, "Round 1", "2024-03-02-10.00.00.000000");
    const std::string deeper = model_test::TestFolder() + "/made-exports/day one";
    std::system(("rm -rf '" + model_test::TestFolder() + "/made-exports'").c_str());
    for (const std::string& folder : {exports, exports + "/", deeper}) {
        SCOPED_TRACE(folder);
        std::system(("rm -rf '" + exports + "'").c_str());
        theTournamentModel->SetExportDirectory(folder);
        controller->RequestExport();
        controller->ExportStep();
        const std::string made = folder == deeper ? deeper : exports;
        EXPECT_EQ(FilesIn(made), std::vector<std::string>{"QuizData20240303090507.csv"});
    }
}

// Keeps every text of status-bar field 1, the exports' field.
class ExportStatus : public TournamentStatus
{
public:
    void SetStatusText(int field, const wxString& text) override
    {
        if (field == 1)
            texts.push_back(toNarrow(text));
    }
    std::vector<std::string> texts;
};

// A folder that cannot be made (a file stands in its way) or written (the
// kernel's /proc and /sys, closed even for root): one ERROR line per cause
// however many minutes pass, with the folder and the system's words; the
// status field says the cause shortly enough to be read at the main
// window's default width.  Once the way is free the export writes again
// and the field is cleared.
TEST_F(AutoExport, FailureIsLoggedOnceAndShownInTheStatusField)
{
    AddStampedGame(2, "Round 1", "2024-03-02-10.00.00.000000");
    ExportStatus status;
    SetTournamentStatus(&status);
    const std::string blocker = model_test::TestFolder() + "/export-blocker";
    std::system(("rm -rf '" + blocker + "'").c_str());
    std::ofstream(blocker) << "a file, not a folder";
    struct Case {
        std::string folder;
        std::string failure;                // the start of the cause logged
        std::vector<std::string> shown;     // the status text (root and other users may differ)
    } cases[] = {
        {"/proc", "Automatic export failed: no file can be written in /proc: ",
         {"Export: not writable", "Export: no access"}},
        {"/sys", "Automatic export failed: no file can be written in /sys: " + std::string(std::strerror(EACCES)),
         {"Export: no access"}},
        {blocker + "/exports",
         "Automatic export failed: the folder " + blocker + "/exports cannot be made: " + std::strerror(ENOTDIR),
         {"Export: no folder"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        status.texts.clear();
        theTournamentModel->SetExportDirectory(c.folder);
        const std::string logBefore = Log();
        for (int minute = 0; minute < 3; ++minute) {
            clock.Advance(std::chrono::seconds(60));
            controller->RequestExport();
            controller->ExportStep();
        }
        const std::string log = Log().substr(logBefore.size());
        EXPECT_EQ(log.find("Automatic export failed", log.find("Automatic export failed") + 1), std::string::npos)
            << "logged more than once\n" << log;
        const size_t at = log.find(c.failure);
        ASSERT_NE(at, std::string::npos) << log;
        // The log's head line, just before the text, carries the level.
        ASSERT_GT(at, 1u);
        const size_t head = log.rfind('\n', at - 2);
        const size_t headStart = head == std::string::npos ? 0 : head + 1;
        EXPECT_NE(log.substr(headStart, at - headStart).find(" ERROR "), std::string::npos) << log;
        ASSERT_EQ(status.texts.size(), 1u);
        EXPECT_NE(std::find(c.shown.begin(), c.shown.end(), status.texts[0]), c.shown.end()) << status.texts[0];
    }

    std::remove(blocker.c_str());
    controller->RequestExport();
    controller->ExportStep();
    EXPECT_EQ(FilesIn(blocker + "/exports").size(), 1u);
    EXPECT_EQ(status.texts, (std::vector<std::string>{"Export: no folder", ""}));
    SetTournamentStatus(nullptr);
}

} // namespace
