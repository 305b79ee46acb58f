/*
 * Tests GenericModel's team and roster bookkeeping on top of ModelFixture. They cover the known
 * team names list, per-team quizzer rosters and their case rules, the roster sharing between
 * final-round team names, rosters filled in from names set on the board, and sample name picks
 * that avoid names already seated.
 */
#include "ModelFixture.h"

using namespace model_test;

namespace {

class Rosters : public ModelFixture
{
};

TEST_F(Rosters, KnownTeamNamesStartWithAnEmptyChoice)
{
    GenericModel model;
    // A fresh model's list holds a single empty entry, which stays first.
    ASSERT_EQ(model.GetKnownTeamNames().size(), 1u);
    EXPECT_EQ(model.GetKnownTeamNames()[0], "");
    model.AddKnownTeamName("Blue");
    // "BLUE" and "" are not added, as duplicates of "Blue" ignoring case and of the empty entry,
    // so the list has two names.
    model.AddKnownTeamName("BLUE");
    model.AddKnownTeamName("");
    wxArrayString names = model.GetKnownTeamNames();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "");
    EXPECT_EQ(names[1], "Blue");
    model.SetTeamName(0, "Red");  // setting a team name feeds the list
    EXPECT_EQ(model.GetKnownTeamNames().size(), 3u);
    // Clearing brings back the lone empty entry instead of an empty list.
    model.ClearKnownTeamNames();
    EXPECT_EQ(model.GetKnownTeamNames().size(), 1u);
}

TEST_F(Rosters, RostersMatchTeamsExactlyAndQuizzersIgnoringCase)
{
    GenericModel model;
    model.AddToTeamRoster("Blue", "Ann");
    // "ANN" is dropped as a case-insensitive duplicate, and the two empty adds leave a single
    // empty entry at the end.
    model.AddToTeamRoster("Blue", "ANN");
    model.AddToTeamRoster("Blue", "");
    model.AddToTeamRoster("Blue", "");
    wxArrayString roster = model.GetTeamRoster("Blue");
    ASSERT_EQ(roster.size(), 2u);
    EXPECT_EQ(roster[0], "Ann");
    EXPECT_EQ(roster[1], "");
    // Team keys match exactly, so "blue" is a separate roster holding only the empty entry, like
    // the unknown team below.
    ASSERT_EQ(model.GetTeamRoster("blue").size(), 1u);
    EXPECT_EQ(model.GetTeamRoster("blue")[0], "");
    EXPECT_EQ(model.GetTeamRoster("Never").size(), 1u);
}

TEST_F(Rosters, FinalRoundTeamsShareOneRoster)
{
    // Each case names the team written to, the team read from, and whether the read sees the
    // writer's roster: the 12, 16 and 20 cases share, while the 1 and 14 cases do not.
    struct Case {
        const char* added;
        const char* asked;
        bool shared;
    } cases[] = {
        {"Top 12 Green", "Top 12 Red", true},
        {"top 16 A", "TOP 16", true},
        {"Top 20", "Top 20 Blue", true},
        {"Top 1", "Top 1 Red", false},
        {"Top 14 Red", "Top 14 Blue", false},
    };
    for (const Case& c : cases) {
        GenericModel model;
        model.AddToTeamRoster(c.added, "Ann");
        // An unshared roster starts with the empty entry, so index 0 compares unequal to "Ann".
        EXPECT_EQ(model.GetTeamRoster(c.asked)[0] == "Ann", c.shared) << c.added << " / " << c.asked;
        EXPECT_EQ(model.GetTeamRoster(c.added)[0], "Ann");
    }
}

TEST_F(Rosters, SettingAQuizzerNameFeedsTheTrimmedTeamsRoster)
{
    GenericModel model;
    // The padded name " Blue " feeds the roster stored under "Blue".
    model.SetTeamName(1, " Blue ");
    model.SetQuizzerName(1, 0, "Cy");
    EXPECT_EQ(model.GetTeamRoster("Blue")[0], "Cy");
    // ClearQuiz keeps the rosters, and only ClearTeamRosters empties them.
    model.ClearQuiz();
    EXPECT_EQ(model.GetTeamRoster("Blue")[0], "Cy");
    model.ClearTeamRosters();
    EXPECT_EQ(model.GetTeamRoster("Blue")[0], "");
}

TEST_F(Rosters, SampleNamesAvoidNamesOnTheBoard)
{
    GenericModel model;
    // Fill the board with sample names drawn one after another: each new
    // pick must differ from every name already seated.
    for (int team = 0; team < 5; ++team)
        for (int seat = 0; seat < 5; ++seat) {
            const wxString pick = model.PickSampleQuizzerName();
            for (int t = 0; t < 5; ++t)
                for (int s = 0; s < 5; ++s)
                    ASSERT_FALSE(pick.IsSameAs(model.GetQuizzerName(t, s), false) && !pick.empty());
            // Storing the name upper-cased checks that the next picks compare seated names
            // ignoring case.
            model.SetQuizzerName(team, seat, pick.Upper());
            EXPECT_GE(pick.length(), 6u);
            EXPECT_LE(pick.length(), 21u);
        }
    for (int team = 0; team < 5; ++team) {
        const wxString pick = model.PickSampleTeamName();
        for (int t = 0; t < 5; ++t)
            ASSERT_FALSE(pick.IsSameAs(model.GetTeamName(t), false));
        model.SetTeamName(team, pick.Lower());
        EXPECT_GE(pick.length(), 8u);
        EXPECT_LE(pick.length(), 30u);
    }
}

}  // namespace
