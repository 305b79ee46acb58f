// Standings exports: the hand-scored tournament against files written by
// hand, byte for byte, and the exports' answers to bad input.
#include "GoldenExports.h"
#include "StandingsFixture.h"

#include <sys/stat.h>

#include <fstream>

#include "APIServlet.h"
#include "AppValues.h"
#include "HttpServer.h"
#include "HttpTestClient.h"

using namespace standings_test;

namespace {

class Export : public StandingsFixture
{
protected:
    void SetUp() override
    {
        StandingsFixture::SetUp();
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        folder = model_test::TestFolder() + "/out-" + name;
        std::system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "'").c_str());
    }

    bool Exists(const std::string& path) const
    {
        struct stat info;
        return ::stat(path.c_str(), &info) == 0;
    }

    std::string folder;
};

using ExportCall = bool (TournamentController::*)(const wxString&, const wxString&, int);

TEST_F(Export, HandScoredTournamentMatchesTheHandWrittenFiles)
{
    AddTournament();
    Statistic("Prelims", {2, 3, 4, 5});
    controller->CalculateStatistic("Prelims");
    ExpectGoldenExports(*controller, "PRELIMS", folder);
}

TEST_F(Export, BadInputWritesNothingAndSaysSo)
{
    Statistic("Empty Stat", {});
    controller->CalculateStatistic("Empty Stat");
    const std::vector<ExportCall> writers = {&TournamentController::ExportTeamStats,
                                             &TournamentController::ExportIndividualStats,
                                             &TournamentController::ExportIndividualStatsByRound};
    int n = 0;
    for (ExportCall call : writers) {
        SCOPED_TRACE(++n);
        const std::string path = folder + "/out" + std::to_string(n) + ".csv";

        EXPECT_FALSE((Controller().*call)("No Such Stat", path, 0));
        EXPECT_FALSE(Exists(path));

        const std::string before = Log();
        const std::string missing = folder + "/missing/out.csv";
        EXPECT_FALSE((Controller().*call)("Empty Stat", missing, 0));
        EXPECT_NE(Log().substr(before.size()).find("Unable to write file " + std::to_string(ENOENT) + "\n" + missing),
                  std::string::npos);
        EXPECT_NE(Controller().StandingsExportFailure().utf8_string().find(missing), std::string::npos);

        // An unknown mode still makes the file, empty.
        EXPECT_TRUE((Controller().*call)("Empty Stat", path, 3));
        ASSERT_TRUE(Exists(path));
        EXPECT_EQ(ReadFile(path), "");
    }

    // The words of a failed export do not outlive it: the next export that
    // writes nothing for its own reason has none to show.
    ASSERT_FALSE(controller->ExportTeamStats("Empty Stat", folder + "/missing/out.csv", 0));
    ASSERT_FALSE(controller->StandingsExportFailure().empty());
    const std::string teamByRound = folder + "/teams-by-round.csv";
    EXPECT_FALSE(controller->ExportTeamStatsByRound("Empty Stat", teamByRound, 0));
    EXPECT_TRUE(controller->StandingsExportFailure().empty()) << controller->StandingsExportFailure();
    EXPECT_FALSE(Exists(teamByRound));
    ASSERT_EQ(prompt.messages, (std::vector<std::string>{"Not Implemented: Not Implemented"}));
    EXPECT_TRUE(prompt.styles[0] & wxICON_ERROR);

    const std::string schedules = folder + "/schedules.csv";
    EXPECT_FALSE(controller->ExportSchedules(schedules));
    EXPECT_FALSE(Exists(schedules));
}

TEST_F(Export, EmptyStatisticAndSkippedNamesAndMissingRecords)
{
    StatInfo& stat = Statistic("Odd Records", {});
    // A quizzer without a name (left out, keeps place 2), one whose team
    // has no record (average over 1), one whose team has no quizzes
    // (average 0) and a quiz key of a game that is not registered.
    stat.SetTeamQuizzes("Zero", 0);
    stat.SetQuizzerScore("Solo", "Lone", 30);
    stat.SetQuizzerRounds("Solo", "Lone", 2);
    stat.SetQuizzerRoundScore("Solo", "Lone", 77, 30);
    stat.SetQuizzerScore("Solo", "", 10);
    stat.SetQuizzerScore("Zero", "Nil", 40);
    stat.SetDirty(false);

    const std::string csv = folder + "/odd.csv";
    ASSERT_TRUE(controller->ExportIndividualStats("Odd Records", csv, 0));
    EXPECT_EQ(ReadFile(csv), "  1,\"Lone\",\"Solo\",2,30,30.00,0,0,0,0,0,0,0,0,0,0\r\n"
                             "  3,\"Nil\",\"Zero\",0,40,0.00,0,0,0,0,0,0,0,0,0,0\r\n");
    ASSERT_TRUE(controller->ExportIndividualStatsByRound("Odd Records", csv, 2));
    EXPECT_EQ(ReadFile(csv), "  1,\"Lone\",\"Solo\",\"\",30,0,\"\",0,0,\r\n"
                             "  3,\"Nil\",\"Zero\",\r\n");

    Statistic("No Results", {});
    controller->CalculateStatistic("No Results");
    const std::string html = folder + "/none.html";
    ASSERT_TRUE(controller->ExportTeamStats("No Results", html, 1));
    EXPECT_EQ(ReadFile(html), "<table><th>Place</th><th>Team</th><th># Quizzes</th><th>Wins</th><th>Loses</th>"
                              "<th>Olympic Pts</th><th>Mod. Olympic Pts</th><th>Total Pts</th>\n</table>");
    const std::string text = folder + "/none.txt";
    ASSERT_TRUE(controller->ExportIndividualStats("No Results", text, 2));
    EXPECT_EQ(ReadFile(text), "");
}

TEST_F(Export, QuizFileWrittenAsUtf8ReadsRightInStandingsAndQuizData)
{
    // A quiz of "Éclair" (Zoë Brûlé) against Hawks (Hal) as a spreadsheet
    // saves it: UTF-8 with a byte-order mark.
    const std::string game = "'key','\xC3\x89" "clair Cup','Open','Room 1','Round 1'";
    auto line = [&](int question, int number, const std::string& name, int team, int seat, const char* code) {
        return game + ",'" + std::to_string(question) + "','" + std::to_string(number) + "','" + name + "'," +
               std::to_string(team) + "," + std::to_string(seat) + ",'" + code +
               "','','','2026-03-09-14.05.07.000000'\r\n";
    };
    const std::string zoe = "Zo\xC3\xAB Br\xC3\xBBl\xC3\xA9";
    const std::string file = folder + "/accents.csv";
    {
        std::ofstream out(file, std::ios::binary);
        out << "\xEF\xBB\xBF" << line(1, 0, "\xC3\x89" "clair", 0, 0, "TN") << line(1, 1, zoe, 0, 0, "QN")
            << line(1, 2, "Hawks", 1, 1, "TN") << line(1, 3, "Hal", 1, 0, "QN") << line(1, 4, "", 0, 0, "TC")
            << line(20, 5, "", 0, 0, "NJ");
    }
    ASSERT_EQ(controller->ImportQuizzes(file), 1);
    TDRRInfo* imported = TDRRInfo::FindByTDRR(wxString::FromUTF8("\xC3\x89" "clair Cup"), "Open", "Room 1", "Round 1");
    ASSERT_NE(imported, nullptr);

    // The standings export is narrow text, the name in one byte a letter.
    Statistic("Imported", {imported->GetTdrri()});
    controller->CalculateStatistic("Imported");
    const std::string csv = folder + "/imported.csv";
    ASSERT_TRUE(controller->ExportIndividualStats("Imported", csv, 0));
    EXPECT_NE(ReadFile(csv).find("\"Zo\xEB Br\xFBl\xE9\",\"\xC9" "clair\",1,20,"), std::string::npos) << ReadFile(csv);

    // "/api/v1/quizdata" answers UTF-8 from the stored bytes.
    APIServlet api;
    HttpServer server;
    HttpServerTimings timings;
    timings.startDelayMs = 0;
    server.setTimings(timings);
    server.setBindAddress("127.0.0.1");
    server.registerServlet("/api/v1/quizdata", &api);
    ASSERT_TRUE(server.start(0));
    ASSERT_TRUE(server.waitUntilListening(5000));
    networkOff.store(0);
    const std::string answer = httptest::Get(
        server.listeningPort(), "/api/v1/quizdata?tournament=%C3%89clair%20Cup&division=Open&room=Room%201&round=Round%201");
    networkOff.store(1);
    server.stop();
    const std::string body = httptest::Body(answer);
    EXPECT_NE(body.find("\"name\":\"" + zoe + "\""), std::string::npos) << body;
    EXPECT_NE(body.find("\"name\":\"\xC3\x89" "clair\""), std::string::npos) << body;
    EXPECT_EQ(body.find("\xC3\x83"), std::string::npos) << body;
}

TEST_F(Export, NarrowBytesAndFailedWrites)
{
    // Spreadsheets on the league's machines read Windows-1252: an accented
    // name is one byte, an embedded double quote is doubled.
    StatInfo& stat = Statistic("Accents", {});
    stat.SetTeamQuizzes(wxString::FromUTF8("Cr\xC3\xA8me"), 2);
    stat.SetQuizzerScore(wxString::FromUTF8("Cr\xC3\xA8me"), wxString::FromUTF8("Jos\xC3\xA9 \"Joe\""), 25);
    stat.SetQuizzerRounds(wxString::FromUTF8("Cr\xC3\xA8me"), wxString::FromUTF8("Jos\xC3\xA9 \"Joe\""), 2);
    stat.SetDirty(false);
    const std::string csv = folder + "/accents.csv";
    ASSERT_TRUE(controller->ExportIndividualStats("Accents", csv, 0));
    EXPECT_EQ(ReadFile(csv), "  1,\"Jos\xE9 \"\"Joe\"\"\",\"Cr\xE8me\",2,25,12.50,0,0,0,0,0,0,0,0,0,0\r\n");
    ASSERT_TRUE(controller->ExportTeamStats("Accents", csv, 2));
    EXPECT_EQ(ReadFile(csv), "  1,Cr\xE8me,   2,   0,   0,   0,   0,   0\r\n");

    // A device that refuses the bytes: the file opens, the write fails,
    // and no export may claim success.
    const std::vector<ExportCall> writers = {&TournamentController::ExportTeamStats,
                                             &TournamentController::ExportIndividualStats,
                                             &TournamentController::ExportIndividualStatsByRound};
    for (int mode = 0; mode < 3; ++mode)
        for (ExportCall call : writers) {
            SCOPED_TRACE(mode);
            EXPECT_FALSE((Controller().*call)("Accents", "/dev/full", mode));
        }
}

} // namespace
