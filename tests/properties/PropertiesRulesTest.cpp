// The sheets' rules that need no window: folder mapping, the webhook field,
// list matching, olympic defaults and choice matching.
#include <gtest/gtest.h>

#include <wx/utils.h>

#include "Database.h"
#include "GeneralProperties.h"
#include "StatProperties.h"

namespace {

// Builds a wxArrayString from string literals in the given order so each case can write its list
// inline; an empty brace list gives an empty array.
wxArrayString Names(std::initializer_list<const char*> names)
{
    wxArrayString list;
    for (const char* n : names)
        list.Add(n);
    return list;
}

// Empty text and either case of c:\exports show the data folder's "exports", a bare drive root
// shows the home folder, and anything else, deeper Windows paths included, passes through
// unchanged.
TEST(PropertiesRules, WindowsFoldersBecomeLinuxFolders)
{
    const wxString exports = GetDataFolder() + "exports";
    struct Case { const char* stored; wxString shown; } cases[] = {
        {"", exports},
        {"c:\\exports", exports},
        {"C:\\Exports", exports},
        {"c:\\", wxGetHomeDir()},
        {"C:\\", wxGetHomeDir()},
        {"/srv/quiz/exports", "/srv/quiz/exports"},
        {"c:\\exports\\old", "c:\\exports\\old"},
    };
    // The stored text is streamed into each failure so the failing case can be told apart.
    for (const Case& c : cases)
        EXPECT_EQ(LinuxFolder(c.stored), c.shown) << c.stored;
}

TEST(PropertiesRules, WebhookFieldNeverHoldsTheUrl)
{
    const wxString url = "https://hooks.example.com/services/T0001/B0002/abcdefghijkl";
    const wxString shown = MaskedWebhook(url);
    EXPECT_FALSE(shown.Contains("T0001"));
    EXPECT_FALSE(shown.Contains("abcdefghijkl"));
    EXPECT_TRUE(shown.Contains("****"));
    EXPECT_EQ(MaskedWebhook(""), "");

    // untouched keeps, emptied clears, anything else is the new value
    EXPECT_EQ(WebhookToStore(url, shown, shown), url);
    EXPECT_EQ(WebhookToStore(url, shown, ""), "");
    EXPECT_EQ(WebhookToStore(url, shown, "https://hooks.example.com/new"), "https://hooks.example.com/new");
    // With nothing stored the masked text is empty too, so any typed text is stored as it is.
    EXPECT_EQ(WebhookToStore("", "", "https://hooks.example.com/x"), "https://hooks.example.com/x");
}

TEST(PropertiesRules, StoredStatisticsMatchTheFirstListedNameIgnoringCase)
{
    // "DIV B" matches index 1, the first of the two listed spellings, not 2; "Gone" has no entry
    // and adds no index, so four stored names give {0, 1, 3}.
    const wxArrayString listed = Names({"Div A", "Div B", "div b", "Finals"});
    EXPECT_EQ(MatchNoCase(listed, Names({"div a", "DIV B", "Gone", "Finals"})), (std::vector<int>{0, 1, 3}));
    EXPECT_TRUE(MatchNoCase(listed, Names({"Gone"})).empty());
    EXPECT_TRUE(MatchNoCase(Names({}), Names({"Div A"})).empty());
}

TEST(PropertiesRules, OlympicDefaultsOnlyWhenAllFiveAreBelowOne)
{
    using P = std::array<int, 5>;
    // Only when every value is below one do the defaults appear; a single 2 in the last place or a
    // 1 in the first keeps all stored values, zeros included.
    EXPECT_EQ(ShownOlympicPoints(P{0, 0, 0, 0, 0}), (P{10, 5, 1, 8, 3}));
    EXPECT_EQ(ShownOlympicPoints(P{-4, 0, 0, 0, 0}), (P{10, 5, 1, 8, 3}));
    EXPECT_EQ(ShownOlympicPoints(P{0, 0, 0, 0, 2}), (P{0, 0, 0, 0, 2}));
    EXPECT_EQ(ShownOlympicPoints(P{1, 0, 0, 0, 0}), (P{1, 0, 0, 0, 0}));
    EXPECT_EQ(ShownOlympicPercentage(0), 75);
    EXPECT_EQ(ShownOlympicPercentage(-3), 75);
    EXPECT_EQ(ShownOlympicPercentage(1), 1);
    EXPECT_EQ(ShownOlympicPercentage(60), 60);
}

TEST(PropertiesRules, ChoicesTakeTheLastExactMatch)
{
    // "Olympic Pts" sits at indices 1 and 3, so the search returns 3; the lowercase text matches
    // nothing and gives the fallback 0.
    const wxArrayString entries = Names({"Win/Loss", "Olympic Pts", "Modified Olympic Pts", "Olympic Pts"});
    EXPECT_EQ(LastExactMatch(entries, "Olympic Pts", 0), 3);
    EXPECT_EQ(LastExactMatch(entries, "olympic pts", 0), 0);
    EXPECT_EQ(LastExactMatch(entries, "", 1), 1);
    EXPECT_EQ(LastExactMatch(Names({}), "x", 0), 0);
}

TEST(PropertiesRules, FromStatLeavesOutTheStatisticItself)
{
    // The statistic's own name is left out in every spelling; an unlisted name leaves the list
    // whole.
    EXPECT_EQ(OtherStatNames(Names({"Div A", "div a", "Div B"}), "DIV A"), Names({"Div B"}));
    EXPECT_EQ(OtherStatNames(Names({"Div A"}), "Div A"), Names({}));
    EXPECT_EQ(OtherStatNames(Names({"Div A", "Div B"}), "Other"), Names({"Div A", "Div B"}));
}

} // namespace
