// Team rosters and known team names: the names the lineup dialogs offer.
// They outlive every quiz (ClearQuiz and loads leave them alone) and are
// never stored.
#include <cstdlib>

#include "GenericModel.h"
#include "RegistryText.h"
#include "ZvRandom.h"

namespace {

// Teams of a final round ("Top 12 Red", "Top 12 Blue") share one roster.
wxString RosterKey(const wxString& team)
{
    // The prefix test ignores letter case and returns the literal spelling, so "top 12 red" and
    // "Top 12 Blue" both map to the key "Top 12".
    if (team.length() >= 6) {
        const wxString head = team.Left(6);
        for (const char* top : {"Top 12", "Top 16", "Top 20"})
            if (head.IsSameAs(top, false))
                return top;
    }
    // Any other name, including one shorter than six characters, is its own key, with its letter
    // case kept as written.
    return team;
}

// The count 81 must match the RandomBelow(81) calls in PickSampleQuizzerName; a longer list would
// never have its extra names drawn.
const char* const kSampleQuizzers[81] = {
    "Abigail Marsh", "Benjamin Ortiz", "Caleb Finch", "Deborah Lin", "Elijah Brooks",
    "Faith Morgan", "Gideon Price", "Hannah Wells", "Isaac Romero", "Joanna Keller",
    "Jonah Pike", "Keziah Stone", "Levi Harper", "Lydia Cho", "Micah Dunn",
    "Naomi Fraser", "Obadiah Wren", "Phoebe Grant", "Rachel Vance", "Reuben Holt",
    "Ruth Ellison", "Samuel Boyd", "Sarah Quinn", "Silas Mercer", "Tabitha Ross",
    "Timothy Lane", "Zachary Cole", "Anna Mae Turner", "Bethany Hale", "Caroline Moss",
    "Daniel Reyes", "Esther Bloom", "Gabriel Shaw", "Grace Whitfield", "Isaiah Blake",
    "Jedidiah Crane", "Josiah Park", "Judith Cane", "Lois Eberhardt", "Mara Jennings",
    "Matthias Frost", "Miriam Ashby", "Nathan Cruz", "Noah Pendleton", "Olivia Sands",
    "Peter Vaughn", "Priscilla Dean", "Rebekah Lowe", "Rhoda Patel", "Simeon Drake",
    "Stephen Yates", "Susanna Hart", "Thaddeus Kim", "Tirzah Rowe", "Zipporah Ng",
    "Adam Li", "Eve Dalton", "Aaron Whitaker", "Leah Ramsey", "Joel Ferris",
    "Amos Kingsley", "Deborah Anne Walsh", "Hosea Grant Miller", "Mary Beth Collins",
    "John Paul Harmon", "Eli Sato", "Ezra Lindqvist", "Delilah Norton", "Jethro Banks",
    "Marta Oyelaran", "Lucas Bennett", "Clara Westbrook", "Felix Abernathy", "Ivy Caldwell",
    "Owen Mitchell", "Ada Fontaine", "Rufus Calloway", "Selah Brightwater", "Nora Lindgren",
    "Arthur Pembroke", "Junia Okafor",
};

// The count 21 must match the RandomBelow(21) calls in PickSampleTeamName.
const char* const kSampleTeams[21] = {
    "Trinity Lights", "Grace Chapel", "First Church Eagles", "Valley View",
    "Cornerstone Youth", "Harvest Hill", "Living Waters", "New Hope Lions",
    "Riverside Quizzers", "Mount Zion Flames", "Bethel Blue", "Calvary Crew",
    "Lakeside Lanterns", "North Point Navigators", "Shiloh Stars", "Emmanuel Echo",
    "Good Shepherd Sheep", "Redeemer Rockets", "Salem Seekers", "Hillcrest Heralds",
    "Church on the Rock",
};

// Converts the int bound to the unsigned type zv::RandomBelow takes and its result back to int.
int RandomBelow(int n) { return static_cast<int>(zv::RandomBelow(static_cast<std::uint32_t>(n))); }

}  // namespace

void GenericModel::AddToTeamRoster(const wxString& team, const wxString& quizzer)
{
    // Indexing creates an empty roster the first time a key is seen.
    std::vector<wxString>& list = teamRosters[RosterKey(team)];
    // Duplicates are found ignoring case, so the first spelling added is the one kept.
    for (const wxString& name : list)
        if (EqualsNarrowNoCase(name, quizzer))
            return;
    list.push_back(quizzer);
}

wxArrayString GenericModel::GetTeamRoster(const wxString& team) const
{
    wxArrayString result;
    auto found = teamRosters.find(RosterKey(team));
    if (found != teamRosters.end())
        for (const wxString& name : found->second)
            result.Add(name);
    // A team with no roster, or an empty one, still yields one entry (an empty name), so callers
    // always get at least one row.
    if (result.empty())
        result.Add(wxString());
    return result;
}

void GenericModel::AddKnownTeamName(const wxString& team)
{
    // The first addition seeds an empty name at index 0, so the list always opens with a blank
    // choice; adding an empty team name then matches that entry and adds nothing.
    if (knownTeamNames.empty())
        knownTeamNames.Add(wxString());
    for (const wxString& name : knownTeamNames)
        if (EqualsNarrowNoCase(name, team))
            return;
    knownTeamNames.Add(team);
}

wxArrayString GenericModel::GetKnownTeamNames() const
{
    wxArrayString result = knownTeamNames;
    // Before any team is added, the result is the same single blank entry the first addition would
    // seed.
    if (result.empty())
        result.Add(wxString());
    return result;
}

// Draw again while the drawn name is already on the board; the lists are
// far longer than the board, so this ends.
wxString GenericModel::PickSampleTeamName()
{
    wxString pick = kSampleTeams[RandomBelow(21)];
    // One pass checks every team; a clash draws a new name and the pass goes on with it against
    // the remaining teams, so another full pass runs until one finds no clash.
    bool redrawn = true;
    while (redrawn) {
        redrawn = false;
        for (int team = 0; team < kTeams; ++team)
            if (pick.IsSameAs(teamName[team], false)) {
                pick = kSampleTeams[RandomBelow(21)];
                redrawn = true;
            }
    }
    return pick;
}

wxString GenericModel::PickSampleQuizzerName()
{
    // Each drawn name is checked against every seat of every team, ignoring case, with the same
    // repeat-until-clean passes as PickSampleTeamName.
    wxString pick = kSampleQuizzers[RandomBelow(81)];
    bool redrawn = true;
    while (redrawn) {
        redrawn = false;
        for (int team = 0; team < kTeams; ++team)
            for (int seat = 0; seat < kSeats; ++seat)
                if (pick.IsSameAs(quizzerName[team][seat], false)) {
                    pick = kSampleQuizzers[RandomBelow(81)];
                    redrawn = true;
                }
    }
    return pick;
}
