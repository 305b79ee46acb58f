/*
 * Lets the operator pick a quiz by tournament, division, room and round from the games table, or
 * name a new one together with a rules method. LoadGames reads every stored game once into games,
 * kept ascending by tdrri, and seeds the four boxes from the model's current quiz through
 * FillForQuiz. Choosing a tournament, division or room from a list then refills the boxes below it
 * from that in-memory list through the Cascade helpers and ShowLevels, without reading the
 * database again. An empty division is shown as "(none)" and mapped back by DivisionChosen, and
 * FindStoredGame turns the four texts into a tdrri, or -1 when none is stored.
 */
#include "LoadQuizDialog.h"

#include <algorithm>

#include <sqlite3.h>

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include "Config.h"
#include "Database.h"
#include "GenericController.h"
#include "GenericModel.h"
#include "LogFile.h"
#include "Narrow.h"
#include "RuleOptionsDialog.h"

namespace {

constexpr int ID_METHOD = 6763;
// These four IDs must stay consecutive, because the constructor gives the box of each level the ID
// ID_TOURNAMENT + level and the event table routes by these names.
constexpr int ID_TOURNAMENT = 6900;
constexpr int ID_DIVISION = 6901;
constexpr int ID_ROOM = 6902;
constexpr int ID_ROUND = 6903;
// Any spelling of this text, in any case, reads back as an empty division.
const char* const kNone = "(none)";

// Adds name unless an entry equal to it ignoring case is there; answers
// whether the list now holds exactly one entry.
bool AddOnce(wxArrayString& list, const wxString& name)
{
    bool present = false;
    for (const wxString& entry : list)
        if (entry.IsSameAs(name, false))
            present = true;
    if (!present)
        list.Add(name);
    // Also answers true when name only repeated the single entry, so Cascade keeps seeing true for
    // as long as a level's list still has one name.
    return list.size() == 1;
}

// Row callback for ExecSql: appends one StoredGame per row to the StoredGames that context points
// to; a missing column reads as empty text and a missing tdrri as 0, and returning 0 lets the
// select go on.
int ReadGameRow(void* context, int columns, char** values, char** names)
{
    auto text = [&](const char* name) {
        const char* v = RowValue(columns, values, names, name);
        return v != nullptr ? fromNarrow(v) : wxString();
    };
    StoredGame game;
    game.tournament = text("tournament");
    game.division = text("division");
    game.room = text("room");
    game.round = text("round");
    const char* tdrri = RowValue(columns, values, names, "tdrri");
    game.tdrri = tdrri != nullptr ? std::atoi(tdrri) : 0;
    static_cast<StoredGames*>(context)->push_back(std::move(game));
    return 0;
}

} // namespace

// An empty division shows as "(none)"; any other text is shown unchanged.
wxString DivisionShown(const wxString& division)
{
    return division.empty() ? wxString(kNone) : division;
}

// Reverses DivisionShown, so a division typed as "(NONE)" also means no division.
wxString DivisionChosen(const wxString& shown)
{
    return shown.IsSameAs(kNone, false) ? wxString() : shown;
}

// Lists tournaments from every game, then divisions, rooms and rounds only from games matching
// each level above exactly (case counts here, unlike AddOnce's dedupe). For games (T1,"",R1,1),
// (T1,D,R2,2), (T2,"",R1,1) and quiz T1/""/R1 the lists are T1,T2 / (none),D / R1 / 1; the texts
// are the quiz's own even when nothing stored matches.
ComboLevels FillForQuiz(const StoredGames& games, const wxString& tournament, const wxString& division,
                        const wxString& room, const wxString& round)
{
    ComboLevels out;
    const wxString shownDivision = DivisionShown(division);
    for (const StoredGame& g : games) {
        AddOnce(out.lists[0], g.tournament);
        if (g.tournament != tournament)
            continue;
        AddOnce(out.lists[1], DivisionShown(g.division));
        if (DivisionShown(g.division) != shownDivision)
            continue;
        AddOnce(out.lists[2], g.room);
        if (g.room == room)
            AddOnce(out.lists[3], g.round);
    }
    out.texts[0] = tournament;
    out.texts[1] = shownDivision;
    out.texts[2] = room;
    out.texts[3] = round;
    return out;
}

namespace {

// Refills the levels from `from` down for the games of the tournament
// (compared ignoring case) whose names above `from` equal the given texts
// exactly.  A level's name is chosen as soon as its list holds a single
// entry and stays chosen when more entries follow; the level below lists
// only the names under the chosen one.
ComboLevels Cascade(const StoredGames& games, const wxString (&texts)[4], int from)
{
    ComboLevels out;
    out.from = from;
    // Levels above from are fixed filters and so start chosen; from and below start unchosen until
    // their list gets a first name.
    bool chosen[4] = {true, from > 1, from > 2, false};
    for (int level = 0; level < from; ++level)
        out.texts[level] = texts[level];
    // Trace for from 1, tournament T1 and games (T1,"",R1,1), (T1,"",R1,2), (T1,D,R2,1): the first
    // game picks (none), R1 and 1; the second adds round 2 but keeps 1; the third adds D and
    // breaks because D is not (none), so R2 is never listed and the texts end T1, (none), R1, 1.
    for (const StoredGame& g : games) {
        if (!g.tournament.IsSameAs(texts[0], false))
            continue;
        const wxString names[4] = {g.tournament, DivisionShown(g.division), g.room, g.round};
        for (int level = 1; level < 4; ++level) {
            if (level >= from && AddOnce(out.lists[level], names[level])) {
                out.texts[level] = out.lists[level][0];
                chosen[level] = true;
            }
            // A game fills deeper levels only while it matches the chosen names; when no game has
            // the tournament, every list and text from `from` down stays empty.
            if (!chosen[level] || names[level] != out.texts[level])
                break;
        }
    }
    return out;
}

} // namespace

ComboLevels CascadeFromTournament(const StoredGames& games, const wxString& tournament)
{
    // Only the tournament is fixed; division, room and round are all refilled.
    const wxString texts[4] = {tournament};
    return Cascade(games, texts, 1);
}

ComboLevels CascadeFromDivision(const StoredGames& games, const wxString& tournament, const wxString& division)
{
    // Passing through DivisionChosen first turns "(NONE)" or empty text into exactly "(none)", the
    // form Cascade compares shown divisions against.
    const wxString texts[4] = {tournament, DivisionShown(DivisionChosen(division))};
    return Cascade(games, texts, 2);
}

ComboLevels CascadeFromRoom(const StoredGames& games, const wxString& tournament, const wxString& division,
                            const wxString& room)
{
    const wxString texts[4] = {tournament, DivisionShown(DivisionChosen(division)), room};
    return Cascade(games, texts, 3);
}

// Compares all four names ignoring case, with "(none)" matching an empty stored division; the
// first match in list order wins, which after LoadGames is the lowest tdrri.
int FindStoredGame(const StoredGames& games, const wxString& tournament, const wxString& division,
                   const wxString& room, const wxString& round)
{
    const wxString d = DivisionChosen(division);
    for (const StoredGame& g : games)
        if (g.tournament.IsSameAs(tournament, false) && g.division.IsSameAs(d, false)
            && g.room.IsSameAs(room, false) && g.round.IsSameAs(round, false))
            return g.tdrri;
    return -1;
}

// Only picking from a list cascades to the boxes below; typing, Enter and picking a round do
// nothing, so typed names count only when the getters are read.
wxBEGIN_EVENT_TABLE(LoadQuizDialog, wxDialog)
    EVT_BUTTON(wxID_OK, LoadQuizDialog::OnOK)
    EVT_BUTTON(wxID_APPLY, LoadQuizDialog::OnApply)
    EVT_BUTTON(wxID_CANCEL, LoadQuizDialog::OnCancel)
    EVT_COMBOBOX(ID_TOURNAMENT, LoadQuizDialog::OnTournamentSelected)
    EVT_COMBOBOX(ID_DIVISION, LoadQuizDialog::OnDivisionSelected)
    EVT_COMBOBOX(ID_ROOM, LoadQuizDialog::OnRoomSelected)
    EVT_COMBOBOX(ID_ROUND, LoadQuizDialog::OnRoundSelected)
    EVT_TEXT(ID_TOURNAMENT, LoadQuizDialog::OnTournamentText)
    EVT_TEXT(ID_DIVISION, LoadQuizDialog::OnDivisionText)
    EVT_TEXT(ID_ROOM, LoadQuizDialog::OnRoomText)
    EVT_TEXT(ID_ROUND, LoadQuizDialog::OnRoundText)
    EVT_TEXT_ENTER(ID_TOURNAMENT, LoadQuizDialog::OnTournamentText)
    EVT_TEXT_ENTER(ID_DIVISION, LoadQuizDialog::OnDivisionText)
    EVT_TEXT_ENTER(ID_ROOM, LoadQuizDialog::OnRoomText)
    EVT_TEXT_ENTER(ID_ROUND, LoadQuizDialog::OnRoundText)
wxEND_EVENT_TABLE()

LoadQuizDialog::LoadQuizDialog(bool loadExisting, wxWindow* parent, wxWindowID id, const wxString& title,
                               const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style, "dialog")
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    const wxArrayString methods = RulesMethodNames(*theController);
    // A new quiz also chooses its rules method, preselected to the model's; when loading an
    // existing quiz no method box is made.
    if (!loadExisting) {
        auto* box = new wxStaticBoxSizer(wxVERTICAL, this, _("Rules Method"));
        methodCombo = new wxComboBox(box->GetStaticBox(), ID_METHOD, wxString(), wxDefaultPosition, wxDefaultSize,
                                     methods, wxCB_READONLY);
        if (!methods.empty())
            methodCombo->SetSelection(FindMethodIndex(methods, theModel->GetRulesMethod()));
        box->Add(methodCombo, 1, wxALIGN_CENTRE | wxALL, 5);
        top->Add(box, 0, wxEXPAND | wxALL, 5);
    }
    const char* titles[4] = {"Tournament", "Division", "Room", "Round"};
    for (int level = 0; level < 4; ++level) {
        auto* box = new wxStaticBoxSizer(wxVERTICAL, this, wxGetTranslation(titles[level]));
        // wxCB_SORT shows each list sorted, so the name Cascade chooses first, by game order, need
        // not be the top entry.
        combos[level] = new wxComboBox(box->GetStaticBox(), ID_TOURNAMENT + level, wxString(), wxDefaultPosition,
                                       wxSize(300, -1), wxArrayString(), wxCB_DROPDOWN | wxCB_SORT);
        box->Add(combos[level], 1, wxALIGN_CENTRE | wxALL, 5);
        top->Add(box, 0, wxEXPAND | wxALL, 5);
    }
    // Fills the boxes before the buttons are laid out; after a database failure they stay empty
    // and the dialog still opens.
    LoadGames();

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, _("OK")), 1, wxALIGN_CENTRE | wxALL, 5);
    buttons->Add(new wxButton(this, wxID_CANCEL, _("Cancel")), 1, wxALIGN_CENTRE | wxALL, 5);
    buttons->Add(new wxButton(this, wxID_APPLY, _("Apply")), 1, wxALIGN_CENTRE | wxALL, 5);
    top->Add(buttons, 0, wxEXPAND | wxALL, 5);
    SetSizer(top);
    top->Fit(this);
    top->SetSizeHints(this);
    Centre(wxBOTH);
}

void LoadQuizDialog::LoadGames()
{
    // A failed open is only logged, with no message box, and games stays empty.
    if (!OpenDatabase(__FILE__, __LINE__)) {
        logError(ZV_HERE, "Unable to open db %s", toNarrow(GetDatabasePath()).c_str());
        return;
    }
    StoredGames loaded;
    std::string error;
    const int rc = ExecSql(nullptr, "select * from games order by tdrri desc", {}, ReadGameRow, &loaded, &error);
    CloseDatabase(__FILE__, __LINE__);
    if (rc != SQLITE_OK) {
        // Asked only after the bracket is closed, so the box never holds it.
        wxString message;
        if (!error.empty()) {
            logError(ZV_HERE, "Unable to read db %s\n%s", toNarrow(GetDatabasePath()).c_str(), error.c_str());
            message = wxString::Format(_("Error while reading database.\n%s"), fromNarrow(error));
        } else {
            logError(ZV_HERE, "Unable to read db %s", toNarrow(GetDatabasePath()).c_str());
            message = _("Error while reading database.");
        }
        wxMessageBox(message, _("Lineup"), wxOK | wxICON_ERROR, this);
        return;
    }
    // Rows come in descending tdrri; the list is kept ascending.
    std::reverse(loaded.begin(), loaded.end());
    games = std::move(loaded);
    // Starts on the room's live quiz, so its names show with the lists around them.
    ShowLevels(FillForQuiz(games, theModel->GetTournament(), theModel->GetDivision(), theModel->GetRoom(),
                     theModel->GetRound()));
}

void LoadQuizDialog::ShowLevels(const ComboLevels& levels)
{
    // Levels above from keep their lists, so choosing a room leaves the tournament and division
    // lists as they were.
    for (int level = levels.from; level < 4; ++level) {
        combos[level]->Clear();
        if (!levels.lists[level].empty())
            combos[level]->Append(levels.lists[level]);
    }
    // ChangeValue sends no text event, so showing the texts does not reach the text handlers.
    for (int level = 0; level < 4; ++level)
        combos[level]->ChangeValue(levels.texts[level]);
}

wxString LoadQuizDialog::GetTournament() const
{
    return combos[0]->GetValue();
}

wxString LoadQuizDialog::GetDivision() const
{
    // Maps "(none)" back to an empty division for the caller.
    return DivisionChosen(combos[1]->GetValue());
}

wxString LoadQuizDialog::GetRoom() const
{
    return combos[2]->GetValue();
}

wxString LoadQuizDialog::GetRound() const
{
    return combos[3]->GetValue();
}

wxString LoadQuizDialog::GetRuleMethod() const
{
    return methodCombo != nullptr ? methodCombo->GetValue() : wxString();
}

// -1 when the four texts name no stored game, as for a new quiz.
int LoadQuizDialog::GetSelectedTdrri() const
{
    return FindStoredGame(games, GetTournament(), GetDivision(), GetRoom(), GetRound());
}

int LoadQuizDialog::FindTdrri(const wxString& tournament, const wxString& division, const wxString& room,
                              const wxString& round) const
{
    return FindStoredGame(games, tournament, division, room, round);
}

// The division may stay blank; the other three must be filled.
bool LoadQuizDialog::Validate()
{
    if (!GetTournament().empty() && !GetRoom().empty() && !GetRound().empty())
        return true;
    wxMessageBox(_("The tournament, round, and room must not be blank."), _("New Quiz"), wxOK | wxICON_ERROR, this);
    return false;
}

void LoadQuizDialog::OnOK(wxCommandEvent&)
{
    if (Validate())
        EndModal(wxID_OK);
}

void LoadQuizDialog::OnApply(wxCommandEvent&)
{
    // Apply only checks the fields and reports a blank one; it neither closes the dialog nor
    // stores anything.
    Validate();
}

void LoadQuizDialog::OnCancel(wxCommandEvent&)
{
    EndModal(wxID_CANCEL);
}

void LoadQuizDialog::OnTournamentSelected(wxCommandEvent&)
{
    ShowLevels(CascadeFromTournament(games, combos[0]->GetValue()));
}

void LoadQuizDialog::OnDivisionSelected(wxCommandEvent&)
{
    ShowLevels(CascadeFromDivision(games, combos[0]->GetValue(), combos[1]->GetValue()));
}

void LoadQuizDialog::OnRoomSelected(wxCommandEvent&)
{
    ShowLevels(CascadeFromRoom(games, combos[0]->GetValue(), combos[1]->GetValue(), combos[2]->GetValue()));
}

void LoadQuizDialog::OnRoundSelected(wxCommandEvent&) {}
void LoadQuizDialog::OnTournamentText(wxCommandEvent&) {}
void LoadQuizDialog::OnDivisionText(wxCommandEvent&) {}
void LoadQuizDialog::OnRoomText(wxCommandEvent&) {}
void LoadQuizDialog::OnRoundText(wxCommandEvent&) {}
