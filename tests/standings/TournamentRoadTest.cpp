// A hand-scored tournament taken the operator's way: a blank tournament
// file with the statistic registered, the schedule and the quiz-export file
// imported, the audit run by idle calls, the statistic calculated and the
// standings exported.  The four quizzes score as the ones the export tests
// store directly as rows, so the same hand-written files must come out; the
// file's quizzes also carry their rule mode, number events within each
// question and rule the unscored questions with no-jumps, as a station
// writes them, so that the finished ones pass the audit.
#include "../imports/ImportsFixture.h"
#include "GoldenExports.h"

#include "StatInfo.h"
#include "TDRRInfo.h"

using namespace imports_test;

namespace {

class TournamentRoad : public ImportsFixture
{
protected:
    std::string Data(const std::string& file) const
    {
        return model_test::SourceDir() + "/tests/standings/data/" + file;
    }
};

TEST_F(TournamentRoad, ImportAuditCalculateAndExport)
{
    // The statistic as the statistics dialog stores it, read at start-up.
    RunSql(dbPath, "insert into statitems (statname, tdrri) values ('Prelims', -1)");
    ASSERT_TRUE(LoadStatItems());
    StatInfo* prelims = StatInfo::Find("Prelims");
    ASSERT_NE(prelims, nullptr);
    EXPECT_TRUE(prelims->GetQuizzes().empty());

    ASSERT_TRUE(controller->ImportSchedules(Data("schedule.src")));
    EXPECT_EQ(controller->ImportQuizzes(Data("tournament.csv")), 4);
    controller->RequestAudit(false);
    EXPECT_TRUE(prompt.messages.empty());

    // The real dispatcher: its other steps have nothing to do.
    int calls = 0;
    while (calls < 100 && (status.field3.empty() || status.field3.back() != "Auditing Quizzes Done")) {
        controller->OnIdle();
        ++calls;
    }
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(controller->OnIdle());
    EXPECT_EQ(status.field3,
              (std::vector<std::string>{"Schedule: rounds read 4, lines skipped 1", "Auditing Quizzes",
                                        "Auditing Quizzes (1/4)", "Auditing Quizzes (2/4)",
                                        "Auditing Quizzes (3/4)", "Auditing Quizzes (4/4)",
                                        "Auditing Quizzes Done"}));

    // Games 2 to 5 in file order.  The finished quizzes rule every
    // regulation question; the last one stopped after question 1, so the
    // audit finds question 2 open.
    struct Expected {
        bool done;
        bool dataOk;
        const char* information;
    } expected[] = {{true, true, ""}, {true, true, ""}, {true, true, ""},
                    {false, false, "Question 2: No correct toss up/errors or nojump"}};
    for (int tdrri = 2; tdrri <= 5; ++tdrri) {
        TDRRInfo* game = TDRRInfo::Find(tdrri);
        ASSERT_NE(game, nullptr) << tdrri;
        const TDRRInfo::Fields f = game->Snapshot();
        EXPECT_EQ(f.done, expected[tdrri - 2].done) << tdrri;
        EXPECT_EQ(f.dataOk, expected[tdrri - 2].dataOk) << tdrri;
        EXPECT_EQ(f.information, expected[tdrri - 2].information) << tdrri;
    }
    EXPECT_EQ(Rows("select statname, tdrri from statitems order by tdrri"),
              (std::vector<std::string>{"Prelims|-1", "Prelims|2", "Prelims|3", "Prelims|4", "Prelims|5"}));
    EXPECT_EQ(prelims->GetQuizzes(), (std::vector<int>{2, 3, 4, 5}));
    EXPECT_TRUE(prelims->IsDirty());

    controller->CalculateStatistic("Prelims");
    EXPECT_FALSE(prelims->IsDirty());

    const std::string folder = model_test::TestFolder() + "/road-out";
    std::system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "'").c_str());
    standings_test::ExpectGoldenExports(*controller, "Prelims", folder);
}

} // namespace
