// The quiz audit: the pass's steps and status texts, requests during a
// pass, what a replay stores in a game record, and how statistics follow
// the audited games.
#include "ImportsFixture.h"

using namespace imports_test;

namespace {

class Audit : public ImportsFixture
{
protected:
    // Three games of twenty questions; the second has two correct answers
    // to question 7.  Returns their game numbers in registry order.
    std::vector<int> ImportGames()
    {
        std::string text;
        for (int room = 1; room <= 3; ++room) {
            const std::string game = Game("Audit Cup", "Room " + std::to_string(room));
            text += EventLine(game, 1, 0, "Nazarene", 0, 0, "RM");
            for (int q = 1; q <= 20; ++q)
                text += EventLine(game, q, q == 1 ? 1 : 0, "Red 1", 0, 0, "TC");
            if (room == 2)
                text += EventLine(game, 7, 1, "Red 2", 0, 1, "TC");
        }
        EXPECT_EQ(controller->ImportQuizzes(WriteTestFile("audit.csv", text)), 3);
        std::vector<int> games;
        for (int i = 0; TDRRInfo* game = TDRRInfo::At(i); ++i)
            games.push_back(game->GetTdrri());
        return games;
    }

    // Audit calls until one returns false (at most limit), their results.
    std::vector<bool> RunPass(int limit = 50)
    {
        std::vector<bool> results;
        while (static_cast<int>(results.size()) < limit) {
            results.push_back(controller->AuditStep());
            if (!results.back())
                break;
        }
        return results;
    }
};

std::vector<int> Sorted(std::vector<int> values)
{
    std::sort(values.begin(), values.end());
    return values;
}

std::vector<bool> Calls(int busy)
{
    std::vector<bool> results(busy, true);
    results.push_back(false);
    return results;
}

TEST_F(Audit, PassOverNRecordsTakesNPlusFourCallsAndStoresTheReplay)
{
    // An empty registry: start, an empty visit, the turn to the finish.
    controller->RequestAudit(false);
    EXPECT_EQ(RunPass(), Calls(3));
    EXPECT_EQ(status.field3, (std::vector<std::string>{"Auditing Quizzes", "Auditing Quizzes Done"}));

    const std::vector<int> games = ImportGames();
    ASSERT_EQ(games.size(), 3u);
    const int liveTdrri = theModel->GetTdrri();
    const int liveEvents = theModel->GetEventCount();
    status.field3.clear();
    controller->RequestAudit(false);
    EXPECT_EQ(RunPass(), Calls(6));
    EXPECT_EQ(status.field3, (std::vector<std::string>{"Auditing Quizzes", "Auditing Quizzes (1/3)",
                                                       "Auditing Quizzes (2/3)", "Auditing Quizzes (3/3)",
                                                       "Auditing Quizzes Done"}));
    EXPECT_EQ(controller->AuditStage(), 0);
    EXPECT_FALSE(controller->AuditStep());
    EXPECT_NE(Log().find("In Idle: Auditing Quizzes (2/3)"), std::string::npos);

    struct Expected {
        bool dataOk;
        const char* information;
    } expected[] = {{true, ""}, {false, "Question 7: 2 toss ups correct"}, {true, ""}};
    for (size_t i = 0; i < games.size(); ++i) {
        const TDRRInfo::Fields f = TDRRInfo::Find(games[i])->Snapshot();
        EXPECT_EQ(f.dataOk, expected[i].dataOk) << i;
        EXPECT_EQ(f.information, expected[i].information) << i;
        EXPECT_EQ(f.question, 21) << i;
    }
    // The replays ran in a private model: the room's quiz is untouched.
    EXPECT_EQ(theModel->GetTdrri(), liveTdrri);
    EXPECT_EQ(theModel->GetEventCount(), liveEvents);
}

TEST_F(Audit, RequestsDuringAPass)
{
    ImportGames();
    const std::vector<std::string> pass = {"Auditing Quizzes", "Auditing Quizzes (1/3)", "Auditing Quizzes (2/3)",
                                           "Auditing Quizzes (3/3)", "Auditing Quizzes Done"};

    // New data mid-pass: the pass ends, then a second one starts by itself.
    controller->RequestAudit(false);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(controller->AuditStep());
    controller->RequestAudit(true);
    EXPECT_EQ(controller->AuditStage(), 2);
    EXPECT_EQ(RunPass(), Calls(3));
    EXPECT_EQ(status.field3, pass);
    EXPECT_EQ(controller->AuditStage(), 1);
    EXPECT_FALSE(controller->NewData());
    status.field3.clear();
    EXPECT_EQ(RunPass(), Calls(6));
    EXPECT_EQ(status.field3, pass);

    // An import's request restarts a running pass from its count.
    status.field3.clear();
    controller->RequestAudit(false);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(controller->AuditStep());
    controller->RequestAudit(false);
    EXPECT_EQ(RunPass(), Calls(6));
    std::vector<std::string> restarted = {"Auditing Quizzes", "Auditing Quizzes (1/3)", "Auditing Quizzes (2/3)"};
    restarted.insert(restarted.end(), pass.begin(), pass.end());
    EXPECT_EQ(status.field3, restarted);
}

TEST_F(Audit, StatisticsFollowTheAuditedGames)
{
    const std::vector<int> games = ImportGames();
    ASSERT_EQ(games.size(), 3u);
    auto* joined = new StatInfo("Audit Prelims");
    auto* holder = new StatInfo("Audit Holder");
    auto* other = new StatInfo("Audit Other");
    for (StatInfo* stat : {joined, holder, other})
        StatInfo::Add(stat);
    holder->AddQuiz(games[1]);
    holder->AddQuiz(games[2]);
    for (StatInfo* stat : {joined, holder, other})
        stat->SetDirty(false);
    wxArrayString teams, officials, stats;
    for (int i = 0; i < 3; ++i) {
        teams.Add("");
        officials.Add("");
    }
    stats.Add("audit prelims");
    stats.Add("Audit Missing");
    stats.Add("AUDIT HOLDER");
    ScheduleInfo::Add(new ScheduleInfo(1800000000, "Audit Cup", "Senior", "Room 1", "1", teams, officials, stats));
    ScheduleInfo::Add(new ScheduleInfo(1800000000, "Audit Cup", "Senior", "Room 2", "1", teams, officials, stats));

    // Two passes: each game joins once.
    for (int pass = 0; pass < 2; ++pass) {
        controller->RequestAudit(false);
        RunPass();
    }
    EXPECT_EQ(Sorted(joined->GetQuizzes()), (std::vector<int>{games[0], games[1]}));
    EXPECT_EQ(Sorted(holder->GetQuizzes()), (std::vector<int>{games[0], games[1], games[2]}));
    EXPECT_EQ(Rows("select statname, tdrri from statitems order by statname, tdrri"),
              (std::vector<std::string>{"Audit Holder|" + std::to_string(games[0]),
                                        "Audit Prelims|" + std::to_string(games[0]),
                                        "Audit Prelims|" + std::to_string(games[1])}));
    EXPECT_TRUE(holder->IsDirty());
    EXPECT_FALSE(other->IsDirty());
    EXPECT_EQ(StatInfo::Find("Audit Missing"), nullptr);

    // One game at once, found by its names in any letter case.
    holder->SetDirty(false);
    TDRRInfo::Find(games[1])->SetDataOk(true);
    TDRRInfo::Find(games[1])->SetInformation("");
    controller->AuditQuiz("AUDIT CUP", "senior", "room 2", "1");
    EXPECT_FALSE(TDRRInfo::Find(games[1])->IsDataOk());
    EXPECT_EQ(TDRRInfo::Find(games[1])->GetInformation(), "Question 7: 2 toss ups correct");
    EXPECT_TRUE(holder->IsDirty());
    controller->AuditQuiz("Audit Cup", "Senior", "Room 9", "1");
}

} // namespace
