/*
 * Edits the lineup of a quiz: the team names, the quizzers, and each team's captain and co-captain
 * marks in five columns, one per seat set. It also picks which quiz they belong to. The
 * constructor copies the quiz identity from the model and fills the columns. For each box it notes
 * the name as stored, so that HandedOn can pass a stored name back unchanged rather than cleaned.
 * Load, Create and Next only change targetTdrri, the labels and the boxes. For a stored quiz,
 * ReloadLineup refills the boxes from the database, leaving the live model alone. OK runs
 * LineupAllowed and then CommitLineup, the only step that writes through the controller.
 */
#include "LineupDialog.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include <sqlite3.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/tooltip.h>
#include <wx/utils.h>

#include "Config.h"
#include "Database.h"
#include "GenericController.h"
#include "GenericModel.h"
#include "LogFile.h"
#include "NameFit.h"
#include "Narrow.h"
#include "Prompt.h"
#include "QuizChoosers.h"
#include "RegistryText.h"
#include "ScheduleInfo.h"
#include "ScoreSheet.h"
#include "ZvClock.h"

// Appended to every team and roster list. A quizzer box left on it refuses the whole lineup.
const wxString LineupDialog::Separator = "-------------------------";
// Shown by OnOK whenever the commit refuses, translated only at that moment.
const wxString LineupDialog::RefusalText =
    "There must be at least one team and at least one quizzer\nper team with a designated captain and "
    "co-captain.\nAlso, check to make sure the quizzer names are unique.\nMake sure the Question # < 21.";

namespace {

// All team boxes share this id, so one binding serves them all, and TeamChanged finds the column
// by its text.
constexpr int kIdTeamCombo = 6886;
// Check box ids are kIdCaptain or kIdCoCaptain plus the box index column*kSeats+seat.
// OnCaptainCheck reverses this arithmetic.
constexpr int kIdCaptain = 6850;
constexpr int kIdCoCaptain = 6870;
constexpr int kIdCreate = 6890;
constexpr int kIdLoad = 6891;
constexpr int kIdNext = 6892;
constexpr int kIdOptions = 6802;
constexpr int kIdScoresheet = 6709;
// CommitLineup refuses to reline the open quiz once its question number is past this.
constexpr int kLastQuestion = 20;

// While the commit holds the database bracket, plain notices (OK-only
// boxes, such as a failed write) are kept and shown after the bracket is
// closed: a box held open under the bracket stalls the HTTP server and the
// job thread.  Questions that need an answer still go straight through.
class DeferredNotices : public Prompt
{
public:
    // Installs itself as the prompt at once and keeps the one it replaced, so every prompt raised
    // during the commit comes here.
    DeferredNotices() : previous(ThePrompt()) { SetPrompt(this); }
    // Releases on every path. An early return from CommitLineup still restores the previous prompt
    // and shows what was kept.
    ~DeferredNotices() override { Release(); }

    bool ShowsWindows() const override { return previous.ShowsWindows(); }

    int Message(const wxString& message, const wxString& caption, long style) override
    {
        // Anything that asks Yes/No or offers Cancel goes straight through. An OK-only notice is
        // stored under the lock and answered with wxOK, as if it had been acknowledged.
        if ((style & (wxYES_NO | wxCANCEL)) != 0)
            return previous.Message(message, caption, style);
        std::lock_guard<std::mutex> hold(lock);
        kept.push_back({message, caption, style});
        return wxOK;
    }
    int Choose(const wxString& m, const wxString& c, const wxArrayString& choices, int initial) override
    {
        return previous.Choose(m, c, choices, initial);
    }
    void ProgressStart(const wxString& t, const wxString& m, int maximum, const ProgressLook& look) override
    {
        previous.ProgressStart(t, m, maximum, look);
    }
    bool ProgressUpdate(int value, const wxString& m) override { return previous.ProgressUpdate(value, m); }
    void ProgressEnd() override { previous.ProgressEnd(); }
    void RoomPopup(const wxString& t, const wxString& text, unsigned long colour) override
    {
        previous.RoomPopup(t, text, colour);
    }
    bool NewCaptain(int team, const wxString& title, int& captain, int& coCaptain) override
    {
        return previous.NewCaptain(team, title, captain, coCaptain);
    }

    // Puts the previous prompt back and shows what was kept.  Call after
    // the bracket is closed.
    void Release()
    {
        // released makes the explicit call and the destructor show the kept notices only once.
        if (released)
            return;
        released = true;
        // The previous prompt is restored before the notices are shown, so they and any new prompt
        // go through it directly.
        SetPrompt(&previous);
        std::vector<Notice> notices;
        {
            std::lock_guard<std::mutex> hold(lock);
            // The list is swapped out under the lock and shown outside it, so no message box is
            // open while the lock is held.
            notices.swap(kept);
        }
        for (const Notice& n : notices)
            previous.Message(n.message, n.caption, n.style);
    }

private:
    struct Notice { wxString message, caption; long style; };
    Prompt& previous;
    std::mutex lock;
    std::vector<Notice> kept;
    bool released = false;
};

// Takes the list by value and returns it with the separator line added.
wxArrayString WithSeparator(wxArrayString items)
{
    items.Add(LineupDialog::Separator);
    return items;
}

// Two names the quiz takes for one: equal ignoring case, or equal in the
// narrow form with letters folded, which keys the tallies.
bool SameName(const wxString& a, const wxString& b)
{
    return a.IsSameAs(b, false) || EqualsNarrowNoCase(a, b);
}

// The leading decimal number of text, 0 when it starts with none.
long LeadingNumber(const wxString& text)
{
    // Stops at the first non-digit, and stops reading once the value passes 100000000, so the long
    // cannot overflow. Examples: "12b" gives 12 and "b" gives 0.
    long n = 0;
    for (wxUniChar ch : text) {
        if (ch < '0' || ch > '9')
            break;
        n = n * 10 + (ch - '0');
        if (n > 100000000)
            break;
    }
    return n;
}

} // namespace

// Drops every single and double quote, then trims both ends. Example: " O'Neil " becomes "ONeil".
wxString LineupDialog::CleanName(const wxString& name)
{
    wxString clean;
    for (wxUniChar ch : name)
        if (ch != '\'' && ch != '"')
            clean += ch;
    return clean.Trim(true).Trim(false);
}

void LineupDialog::NoteStored(StoredName& note, const wxComboBox* box, const wxString& stored)
{
    // The box's own text is kept beside the stored one: a text box may
    // show a stored text a little otherwise than it was given.
    note = {stored, box->GetValue(), true};
}

// Clears all notes, so HandedOn cleans every name until new notes are taken.
void LineupDialog::ForgetStoredNames()
{
    storedTeams.fill(StoredName{});
    storedQuizzers.fill(StoredName{});
}

// A new quiz cleans every name. An unchanged box hands on its stored text exactly. Otherwise an
// exact match against a stored or shown name of the same kind wins, then the first
// case-insensitive match, and only then the cleaned text. Example: with "O'Brien" stored, typing
// "o'brien" hands on "O'Brien", not "obrien".
wxString LineupDialog::HandedOn(const wxComboBox* box, const StoredName& note,
                                std::span<const StoredName> sameKind) const
{
    const wxString text = box->GetValue();
    // A new quiz takes every name cleaned.
    if (targetTdrri == -1)
        return CleanName(text);
    if (note.set && text == note.shown)
        return note.stored;
    // A stored name typed or chosen again; one equal in case comes first.
    const StoredName* again = nullptr;
    for (const StoredName& named : sameKind) {
        if (!named.set)
            continue;
        if (text == named.stored || text == named.shown)
            return named.stored;
        if (again == nullptr && (text.IsSameAs(named.stored, false) || text.IsSameAs(named.shown, false)))
            again = &named;
    }
    return again != nullptr ? again->stored : CleanName(text);
}

// Finds the column whose stored team name, trimmed, equals team. An exact match wins over an
// earlier case-insensitive one. The result is that column's kSeats notes, or an empty span when
// the name is empty or unmatched.
std::span<const LineupDialog::StoredName> LineupDialog::StoredQuizzersOf(const wxString& team) const
{
    int found = -1;
    for (int c = 0; c < kColumns && !team.empty(); ++c) {
        if (!storedTeams[c].set)
            continue;
        wxString stored = storedTeams[c].stored;
        stored.Trim(true).Trim(false);
        if (stored == team) {
            found = c;
            break;
        }
        if (found < 0 && stored.IsSameAs(team, false))
            found = c;
    }
    if (found < 0)
        return {};
    return std::span<const StoredName>(storedQuizzers).subspan(found * kSeats, kSeats);
}

wxString LineupDialog::TeamNameHandedOn(int column) const
{
    // The quiz keeps a team name trimmed at both ends: a stored team name
    // with a blank at an edge is handed on as the quiz holds it, or the
    // controller would take the blank for a new name.
    wxString name = HandedOn(teamCombos[column], storedTeams[column], storedTeams);
    return name.Trim(true).Trim(false);
}

wxString LineupDialog::QuizzerNameHandedOn(int column, int seat) const
{
    // A stored quizzer keeps his name in any seat of his own team's column,
    // wherever that team was read.
    const int i = column * kSeats + seat;
    return HandedOn(quizzerCombos[i], storedQuizzers[i], StoredQuizzersOf(TeamNameHandedOn(column)));
}

LineupDialog::LineupDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                           const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style, "dialog")
{
    GenericModel& model = *theModel;
    // A snapshot of the model's quiz. The commit compares targetTdrri with the model's tdrri to
    // tell whether OK keeps the same quiz.
    teamCount = model.GetNumberOfTeams();
    // Capped so a model with more seats never indexes past the kSeats boxes of a column.
    seatsPerTeam = std::min(model.GetSeatsPerTeam(), static_cast<int>(kSeats));
    targetTdrri = model.GetTdrri();
    rulesMethod = theController->GetRulesMethod();
    tournament = model.GetTournament();
    division = model.GetDivision();
    room = model.GetRoom();
    round = model.GetRound();
    // No team has a column until a reloaded "TN" row places it.
    teamColumn.fill(-1);

    // Quiz information.
    auto* quizBox = new wxStaticBoxSizer(wxVERTICAL, this, _("Tournament/Division/Room/Round Information"));
    wxWindow* quizParent = quizBox->GetStaticBox();
    auto* quizGrid = new wxFlexGridSizer(3, 3, 0, 0);
    wxFont labelFont = GetFont();
    labelFont.SetPointSize(14);
    for (auto& label : headerLabels) {
        label = new wxStaticText(quizParent, wxID_ANY, "");
        label->SetFont(labelFont);
    }
    const int cell = wxALL | wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL;
    auto* create = new wxButton(quizParent, kIdCreate, _("Create new Quiz"));
    optionsButton = new wxButton(quizParent, kIdOptions, _("Options"));
    quizGrid->Add(headerLabels[0], 1, cell, 5);
    quizGrid->Add(create, 1, cell, 5);
    quizGrid->Add(optionsButton, 1, cell, 5);
    quizGrid->Add(headerLabels[1], 1, cell, 5);
    quizGrid->Add(new wxButton(quizParent, kIdLoad, _("Load Quiz")), 1, cell, 5);
    quizGrid->Add(new wxButton(quizParent, kIdScoresheet, _("Scoresheet")), 1, cell, 5);
    auto* roomRound = new wxBoxSizer(wxHORIZONTAL);
    roomRound->Add(headerLabels[2], 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    roomRound->Add(headerLabels[3], 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    quizGrid->Add(roomRound, 1, cell, 5);
    quizGrid->Add(new wxButton(quizParent, kIdNext, _("Next Quiz")), 1, cell, 5);
    quizBox->Add(quizGrid, 1, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);

    // Teams and quizzers.
    auto* teamBox = new wxStaticBoxSizer(wxVERTICAL, this, _("Team and Quizzer Information"));
    wxWindow* teamParent = teamBox->GetStaticBox();
    auto* teamGrid = new wxFlexGridSizer(6, 10, 0, 0);
    // Every box starts with one empty item. A team box still holding only that item afterwards
    // received no team from the model.
    const wxArrayString oneEmpty(1, &wxEmptyString);
    const long comboStyle = wxCB_DROPDOWN | wxCB_SORT;
    teamGrid->Add(new wxStaticText(teamParent, wxID_ANY, _("Team Name: ")), 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    for (int c = 0; c < kColumns; ++c) {
        teamCombos[c] = new wxComboBox(teamParent, kIdTeamCombo, "", wxDefaultPosition, wxSize(220, -1), oneEmpty,
                                       comboStyle);
        teamGrid->Add(teamCombos[c], 1, wxALL, 5);
        // The headings stand over the middle of their check boxes.
        const int heading = wxALL | wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL;
        teamGrid->Add(new wxStaticText(teamParent, wxID_ANY, "C"), 1, heading, 5);
        teamGrid->Add(new wxStaticText(teamParent, wxID_ANY, "CC"), 1, heading, 5);
    }
    for (int s = 0; s < kSeats; ++s) {
        teamGrid->Add(new wxStaticText(teamParent, wxID_ANY, wxString::Format(_("Quizzer # %d"), s + 1)), 1,
                      wxALL | wxALIGN_CENTER_VERTICAL, 5);
        for (int c = 0; c < kColumns; ++c) {
            const int i = c * kSeats + s;
            quizzerCombos[i] = new wxComboBox(teamParent, wxID_ANY, "", wxDefaultPosition, wxSize(220, -1), oneEmpty,
                                              comboStyle);
            captainBoxes[i] = new wxCheckBox(teamParent, kIdCaptain + i, "");
            coCaptainBoxes[i] = new wxCheckBox(teamParent, kIdCoCaptain + i, "");
            teamGrid->Add(quizzerCombos[i], 1, wxALL, 5);
            teamGrid->Add(captainBoxes[i], 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
            teamGrid->Add(coCaptainBoxes[i], 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
        }
    }
    teamBox->Add(teamGrid, 0, wxALL, 5);

    auto* okRow = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, wxID_OK, _("OK"));
    okRow->Add(ok, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    okRow->Add(new wxButton(this, wxID_CANCEL, _("Cancel")), 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(quizBox, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    top->Add(teamBox, 0, wxALL, 5);
    top->Add(okRow, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);

    // Fill the columns: a team is shown in the column of its seat set.
    for (int t = 0; t < teamCount; ++t) {
        const int c = model.GetTeamSeatSet(t);
        if (c < 0 || c >= kColumns)
            continue;
        teamCombos[c]->Set(WithSeparator(model.GetKnownTeamNames()));
        SetTeamText(c, model.GetTeamName(t));
        NoteStored(storedTeams[c], teamCombos[c], model.GetTeamName(t));
        if (model.GetCaptainSeat(t) >= 0 && model.GetCaptainSeat(t) < kSeats)
            captainBoxes[c * kSeats + model.GetCaptainSeat(t)]->SetValue(true);
        if (model.GetCoCaptainSeat(t) >= 0 && model.GetCoCaptainSeat(t) < kSeats)
            coCaptainBoxes[c * kSeats + model.GetCoCaptainSeat(t)]->SetValue(true);
        const wxArrayString roster = WithSeparator(model.GetTeamRoster(model.GetTeamName(t)));
        for (int s = 0; s < seatsPerTeam; ++s) {
            wxComboBox* box = quizzerCombos[c * kSeats + s];
            box->Set(roster);
            box->ChangeValue(model.GetQuizzerName(t, s));
            NoteStored(storedQuizzers[c * kSeats + s], box, model.GetQuizzerName(t, s));
        }
    }
    for (int c = 0; c < kColumns; ++c) {
        // Columns with no model team get the known names and an empty text. The empty text runs
        // TeamChanged for "".
        if (teamCombos[c]->GetCount() <= 1) {
            teamCombos[c]->Set(WithSeparator(model.GetKnownTeamNames()));
            SetTeamText(c, "");
        }
    }

    normalOptionsColour = create->GetBackgroundColour();
    // The Options button turns red while the rule options differ from their defaults.
    optionsButton->SetBackgroundColour(model.AreRuleOptionsDefault() ? normalOptionsColour : wxColour(255, 0, 0));
    RewriteLabels();

    // The name boxes are as wide as the longest name they show, as far as
    // the screen allows; the whole name is always in the box's tooltip.
    std::vector<wxControl*> boxes(teamCombos.begin(), teamCombos.end());
    boxes.insert(boxes.end(), quizzerCombos.begin(), quizzerCombos.end());
    int boxWidth = 0;
    for (wxControl* control : boxes) {
        auto* box = static_cast<wxComboBox*>(control);
        const int textWidth = box->GetTextExtent(box->GetValue()).x;
        const int width = box->GetSizeFromTextSize(textWidth).x;
        boxWidth = std::max(boxWidth, width > textWidth ? width : textWidth + 60);
        box->Bind(wxEVT_UPDATE_UI, [box](wxUpdateUIEvent&) {
            // The tooltip is replaced only when it differs from the text, and removed when the box
            // is empty.
            const wxToolTip* tip = box->GetToolTip();
            if ((tip != nullptr ? tip->GetTip() : wxString()) != box->GetValue()) {
                if (box->GetValue().empty())
                    box->UnsetToolTip();
                else
                    box->SetToolTip(box->GetValue());
            }
        });
    }
    for (wxControl* box : boxes)
        box->SetMinSize(wxSize(std::max(box->GetMinSize().x, boxWidth), -1));

    SetSizer(top);
    top->Fit(this);
    top->SetSizeHints(this);
    FitNamesToScreen(this, boxes, kColumns);
    Centre(wxBOTH);
    ok->SetFocus();

    Bind(wxEVT_BUTTON, &LineupDialog::OnCreateNewQuiz, this, kIdCreate);
    Bind(wxEVT_BUTTON, &LineupDialog::OnNextQuiz, this, kIdNext);
    Bind(wxEVT_BUTTON, &LineupDialog::OnLoadQuiz, this, kIdLoad);
    Bind(wxEVT_BUTTON, &LineupDialog::OnOptions, this, kIdOptions);
    Bind(wxEVT_BUTTON, &LineupDialog::OnScoresheet, this, kIdScoresheet);
    Bind(wxEVT_BUTTON, &LineupDialog::OnOK, this, wxID_OK);
    Bind(wxEVT_TEXT, &LineupDialog::OnTeamNameChanged, this, kIdTeamCombo);
    Bind(wxEVT_COMBOBOX, &LineupDialog::OnTeamNameChanged, this, kIdTeamCombo);
    Bind(wxEVT_CHECKBOX, &LineupDialog::OnCaptainCheck, this, kIdCaptain, kIdCaptain + kColumns * kSeats - 1);
    Bind(wxEVT_CHECKBOX, &LineupDialog::OnCaptainCheck, this, kIdCoCaptain, kIdCoCaptain + kColumns * kSeats - 1);

    std::vector<wxAcceleratorEntry> keys;
    // Alt with the letter in either case. N and R both run Next Quiz.
    for (auto [key, command] : {std::pair{'N', kIdNext}, {'R', kIdNext}, {'L', kIdLoad}, {'O', kIdOptions},
                                {'C', kIdCreate}}) {
        keys.emplace_back(wxACCEL_ALT, key, command);
        keys.emplace_back(wxACCEL_ALT, key - 'A' + 'a', command);
    }
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(keys.size()), keys.data()));
}

// ---- team names, captains --------------------------------------------------------

void LineupDialog::SetTeamText(int column, const wxString& name)
{
    // A text set by the dialog runs the team-changed step exactly as typing.
    teamCombos[column]->ChangeValue(name);
    TeamChanged(name);
}

void LineupDialog::OnTeamNameChanged(wxCommandEvent& event)
{
    TeamChanged(event.GetString());
}

// Every column whose team text equals the name, ignoring case, gets that team's roster. Each
// quizzer box keeps its text only if the roster holds it (ignoring case) and is emptied otherwise.
// Seats past seatsPerTeam are left alone.
void LineupDialog::TeamChanged(const wxString& name)
{
    wxBusyCursor busy;
    for (int c = 0; c < kColumns; ++c) {
        if (!teamCombos[c]->GetValue().IsSameAs(name, false))
            continue;
        const wxArrayString roster = WithSeparator(theModel->GetTeamRoster(name));
        for (int s = 0; s < seatsPerTeam; ++s) {
            wxComboBox* combo = quizzerCombos[c * kSeats + s];
            const wxString kept = combo->GetValue();
            combo->Set(roster);
            combo->ChangeValue(roster.Index(kept, false) != wxNOT_FOUND ? kept : wxString());
        }
    }
}

// Ids below kIdCoCaptain are captain boxes. A box on an empty quizzer is unchecked again.
void LineupDialog::OnCaptainCheck(wxCommandEvent& event)
{
    const bool captain = event.GetId() < kIdCoCaptain;
    const int i = event.GetId() - (captain ? kIdCaptain : kIdCoCaptain);
    if (i < 0 || i >= kColumns * kSeats)
        return;
    auto& mine = captain ? captainBoxes : coCaptainBoxes;
    auto& other = captain ? coCaptainBoxes : captainBoxes;
    if (quizzerCombos[i]->GetValue().empty()) {
        mine[i]->SetValue(false);
        return;
    }
    // Keeps one mark of each kind per column and never both on one seat. Clicking a checked box
    // leaves it checked, so a mark can only move to another seat. first rounds down to the
    // column's first box: index 2*kSeats+3 gives 2*kSeats.
    other[i]->SetValue(false);
    const int first = i / kSeats * kSeats;
    for (int j = first; j < first + kSeats; ++j)
        mine[j]->SetValue(false);
    mine[i]->SetValue(true);
}

void LineupDialog::UncheckAllBoxes()
{
    for (int i = 0; i < kColumns * kSeats; ++i) {
        captainBoxes[i]->SetValue(false);
        coCaptainBoxes[i]->SetValue(false);
    }
}

void LineupDialog::RewriteLabels()
{
    headerLabels[0]->SetLabel(wxString::Format(_("Tournament: %s"), tournament));
    headerLabels[1]->SetLabel(wxString::Format(_("Division: %s"), division));
    headerLabels[2]->SetLabel(wxString::Format(_("Room: %s"), room));
    headerLabels[3]->SetLabel(wxString::Format(_("Round: %s"), round));
    Layout();
}

// ---- OK ---------------------------------------------------------------------------

void LineupDialog::OnOK(wxCommandEvent&)
{
    if (CommitLineup()) {
        EndModal(wxID_OK);
        return;
    }
    // The dialog stays open after a refusal.
    wxMessageBox(wxGetTranslation(RefusalText), _("Lineup"), wxOK | wxCENTRE, this);
}

// Refuses in these cases: two team columns with the same name by SameName; a quizzer box left on
// the separator; two same-named quizzers in one team; a named team with no quizzer or no captain;
// more than one quizzer and no co-captain; or no team at all. Marks on empty seats are never
// counted.
bool LineupDialog::LineupAllowed()
{
    wxBusyCursor busy;
    for (int a = 0; a < kColumns; ++a)
        for (int b = a + 1; b < kColumns; ++b) {
            const wxString first = TeamNameHandedOn(a), second = TeamNameHandedOn(b);
            if (!first.empty() && !second.empty() && SameName(first, second))
                return false;
        }
    bool anyTeam = false;
    for (int c = 0; c < kColumns; ++c) {
        if (TeamNameHandedOn(c).empty())
            continue;
        anyTeam = true;
        int named = 0;
        bool captain = false, coCaptain = false;
        for (int s = 0; s < seatsPerTeam; ++s) {
            const int i = c * kSeats + s;
            const wxString name = QuizzerNameHandedOn(c, s);
            if (name == Separator)
                return false;
            if (name.empty())
                continue;
            for (int other = 0; other < seatsPerTeam; ++other)
                if (other != s && SameName(name, QuizzerNameHandedOn(c, other)))
                    return false;
            ++named;
            captain = captain || captainBoxes[i]->GetValue();
            coCaptain = coCaptain || coCaptainBoxes[i]->GetValue();
        }
        if (named == 0 || !captain || (named > 1 && !coCaptain))
            return false;
    }
    return anyTeam;
}

bool LineupDialog::CommitLineup()
{
    wxBusyCursor busy;
    if (!LineupAllowed())
        return false;
    GenericModel& model = *theModel;
    GenericController& controller = *theController;

    // Set up before the database opens, so OK-only notices wait for the bracket to close.
    DeferredNotices notices;
    if (!OpenDatabase(__FILE__, __LINE__)) {
        logError(ZV_HERE, "Open db failed");
        return false;
    }
    // -1 starts a new quiz from the dialog's choices. The model's own tdrri keeps the live quiz.
    // Any other value opens that stored quiz.
    if (targetTdrri == -1) {
        controller.StartNewQuiz(rulesMethod, tournament, division, room, round);
    } else if (targetTdrri == model.GetTdrri()) {
        // The database is closed here because this return comes before the normal close.
        if (model.GetQuestionNumber() > kLastQuestion) {
            CloseDatabase(__FILE__, __LINE__);
            return false;
        }
    } else {
        controller.OpenQuiz(targetTdrri);
    }
    const int64_t start = zv::NowSeconds();

    // Teams are numbered in column order; a column without a team name
    // hands nothing on, so no team receives names or captain marks that
    // belong to nobody.
    int k = 0;
    // Example: names in columns 0 and 2 with column 1 empty give team 0 on seat set 0 and team 1
    // on seat set 2.
    for (int c = 0; c < kColumns; ++c) {
        const wxString name = TeamNameHandedOn(c);
        if (name.empty())
            continue;
        // The controller records a name only when it changed; a team that
        // kept its name but moved to another column is recorded here, or
        // the stored quiz would keep it on its old seat set.
        const bool moved = model.GetTeamSeatSet(k) != c && name.IsSameAs(model.GetTeamName(k), false);
        controller.SetTeamSeatSet(k, c);
        if (moved)
            controller.Rescore(model.AddEvent(name, k, c, "TN"));
        else
            controller.SetTeamName(k, c, name);
        for (int s = 0; s < kSeats; ++s) {
            const int i = c * kSeats + s;
            // Seats past seatsPerTeam are written empty.
            const wxString quizzer = s < seatsPerTeam ? QuizzerNameHandedOn(c, s) : wxString();
            controller.SetQuizzerName(k, s, quizzer);
            // A mark left on a seat without a quizzer does not count.
            if (quizzer.empty())
                continue;
            if (captainBoxes[i]->GetValue())
                controller.SetCaptain(k, s);
            if (coCaptainBoxes[i]->GetValue())
                controller.SetCoCaptain(k, s);
        }
        ++k;
    }
    controller.SetTeamCount(k);
    // The teams beyond k are emptied on seat set 0, which PlaceStoredTeam reads back as no team.
    for (int t = k; t < kColumns; ++t) {
        controller.SetTeamName(t, 0, wxString());
        for (int s = 0; s < kSeats; ++s)
            controller.SetQuizzerName(t, s, wxString());
    }
    controller.RefreshRoom();
    controller.RefreshEnabledSeats();
    CloseDatabase(__FILE__, __LINE__);
    // Only after CloseDatabase are the kept notices shown.
    notices.Release();

    logInfo(ZV_HERE, "Lineup Dialog Took %d seconds", static_cast<int>(zv::NowSeconds() - start));
    return true;
}

// ---- read-back --------------------------------------------------------------------

int LineupDialog::ColumnOf(int team) const
{
    // -1 for an out-of-range team or one that no "TN" row has placed.
    return team >= 0 && team < kTeams ? teamColumn[team] : -1;
}

void LineupDialog::SetTeamNameAt(int team, int column, const wxString& name)
{
    if (team < 0 || team >= kTeams || column < 0 || column >= kColumns)
        return;
    teamColumn[team] = column;
    SetTeamText(column, name);
}

// An empty name unplaces the team, keeping what its column shows. A team placed elsewhere before
// is moved with its quizzer texts, notes and marks. Otherwise it is simply placed and noted.
void LineupDialog::PlaceStoredTeam(int team, int column, const wxString& name)
{
    if (team < 0 || team >= kTeams || column < 0 || column >= kColumns)
        return;
    // The commit stores an emptied team as an empty name on seat set 0 and
    // a team that only moved as its name on the new seat set, with no
    // quizzer rows: its names and marks stay with the team, not the column.
    const int previous = teamColumn[team];
    if (name.empty()) {
        teamColumn[team] = -1;
    } else if (previous >= 0 && previous != column) {
        std::array<wxString, kSeats> names;
        std::array<StoredName, kSeats> notes;
        std::array<bool, kSeats> captain{}, coCaptain{};
        // The old column is read first. SetTeamNameAt runs TeamChanged for every column with this
        // name, which includes the old one, and would empty quizzers missing from the roster.
        for (int s = 0; s < kSeats; ++s) {
            const int from = previous * kSeats + s;
            names[s] = quizzerCombos[from]->GetValue();
            notes[s] = storedQuizzers[from];
            captain[s] = captainBoxes[from]->GetValue();
            coCaptain[s] = coCaptainBoxes[from]->GetValue();
        }
        SetTeamNameAt(team, column, name);
        NoteStored(storedTeams[column], teamCombos[column], name);
        // Written after SetTeamNameAt, which may have emptied the new column's quizzer boxes.
        for (int s = 0; s < kSeats; ++s) {
            const int to = column * kSeats + s;
            quizzerCombos[to]->ChangeValue(names[s]);
            storedQuizzers[to] = notes[s];
            captainBoxes[to]->SetValue(captain[s]);
            coCaptainBoxes[to]->SetValue(coCaptain[s]);
        }
    } else {
        SetTeamNameAt(team, column, name);
        NoteStored(storedTeams[column], teamCombos[column], name);
        return;
    }
    // The left column is cleared only when no team maps to it any more. Its marks stay.
    if (previous < 0 || std::find(teamColumn.begin(), teamColumn.end(), previous) != teamColumn.end())
        return;
    // No team sits in the column it left: the column shows no team.
    teamCombos[previous]->ChangeValue(wxString());
    storedTeams[previous] = StoredName{};
    for (int s = 0; s < kSeats; ++s) {
        quizzerCombos[previous * kSeats + s]->ChangeValue(wxString());
        storedQuizzers[previous * kSeats + s] = StoredName{};
    }
}

void LineupDialog::SetQuizzerNameAt(int team, int seat, const wxString& name)
{
    // Rows for an unplaced team or a seat past seatsPerTeam are ignored.
    const int c = ColumnOf(team);
    if (c < 0 || seat < 0 || seat >= seatsPerTeam)
        return;
    quizzerCombos[c * kSeats + seat]->ChangeValue(name);
    NoteStored(storedQuizzers[c * kSeats + seat], quizzerCombos[c * kSeats + seat], name);
}

void LineupDialog::MarkSeatAt(int team, int seat, Boxes& mine, Boxes& other)
{
    const int c = ColumnOf(team);
    if (c < 0 || seat < 0 || seat >= seatsPerTeam)
        return;
    for (int s = 0; s < seatsPerTeam; ++s)
        mine[c * kSeats + s]->SetValue(false);
    mine[c * kSeats + seat]->SetValue(true);
    other[c * kSeats + seat]->SetValue(false);
}

void LineupDialog::SetCaptainAt(int team, int seat)
{
    MarkSeatAt(team, seat, captainBoxes, coCaptainBoxes);
}

void LineupDialog::SetCoCaptainAt(int team, int seat)
{
    MarkSeatAt(team, seat, coCaptainBoxes, captainBoxes);
}

// Row callback of ExecSql, returning 0 to keep reading. A row with no team, quizzer or event is
// skipped, and a null name counts as empty. Rows come by question and event number, so later
// events override earlier ones. Codes other than the four are ignored.
int LineupDialog::OnReloadRow(void* context, int columns, char** values, char** names)
{
    auto* dialog = static_cast<LineupDialog*>(context);
    const char* name = RowValue(columns, values, names, "name");
    const char* team = RowValue(columns, values, names, "team");
    const char* quizzer = RowValue(columns, values, names, "quizzer");
    const char* event = RowValue(columns, values, names, "event");
    if (team == nullptr || quizzer == nullptr || event == nullptr)
        return 0;
    const wxString text = fromNarrow(name != nullptr ? name : "");
    const int t = atoi(team);
    const int q = atoi(quizzer);
    const wxString code = fromNarrow(event);
    if (code.IsSameAs("SC", false)) {
        dialog->SetQuizzerNameAt(t, q, text);
        dialog->SetCaptainAt(t, q);
    } else if (code.IsSameAs("SS", false)) {
        dialog->SetQuizzerNameAt(t, q, text);
        dialog->SetCoCaptainAt(t, q);
    } else if (code.IsSameAs("QN", false)) {
        dialog->SetQuizzerNameAt(t, q, text);
    } else if (code.IsSameAs("TN", false)) {
        // For "TN" the quizzer field is the column.
        dialog->PlaceStoredTeam(t, q, text);
    }
    return 0;
}

void LineupDialog::ReloadLineup(int tdrri)
{
    // Every box and note is cleared first, so a stored quiz with fewer teams leaves the rest
    // empty.
    for (wxComboBox* combo : teamCombos)
        combo->ChangeValue(wxString());
    for (wxComboBox* combo : quizzerCombos)
        combo->ChangeValue(wxString());
    ForgetStoredNames();
    // The live quiz in the model stays as it is: the stored lineup only
    // fills the dialog, and Cancel must leave the room's quiz intact.
    if (!OpenDatabase(__FILE__, __LINE__)) {
        logError(ZV_HERE, "Unable to open db %s", GetDatabasePath().utf8_string().c_str());
        return;
    }
    const std::string sql = "select * from quiz where tdrri = ? order by question asc,eventnum asc";
    const std::vector<SqlValue> values{SqlInt(tdrri)};
    std::string error;
    const int rc = ExecSql(nullptr, sql, values, &LineupDialog::OnReloadRow, this, &error);
    CloseDatabase(__FILE__, __LINE__);
    // On failure the log gets the statement with its values, and the message box shows the SQL
    // error when one was given.
    if (rc == SQLITE_OK)
        return;
    const std::string statement = ExpandSqlForLog(sql, values);
    wxString message;
    if (!error.empty()) {
        logError(ZV_HERE, "Unable to read db %s\n%s", statement.c_str(), error.c_str());
        message = wxString::Format(_("Error while reading database.\n%s"), fromNarrow(error));
    } else {
        logError(ZV_HERE, "Unable to read db %s", statement.c_str());
        message = _("Error while reading database.");
    }
    wxMessageBox(message, _("Lineup"), wxOK | wxICON_ERROR | wxCENTRE, this);
}

// ---- the five commands ------------------------------------------------------------

void LineupDialog::ChooseQuiz(int mode, const wxString& title)
{
    // Mode 0 creates a quiz and mode 1 loads one.
    const bool create = mode == 0;
    QuizChoice choice;
    if (TheQuizChoosers().ChooseQuiz(mode, this, title, choice) != wxID_OK)
        return;
    // Choosing the quiz already shown, ignoring case (and with the same rules for a new one),
    // changes nothing.
    if (choice.tournament.IsSameAs(tournament, false) && choice.division.IsSameAs(division, false)
        && choice.room.IsSameAs(room, false) && choice.round.IsSameAs(round, false)
        && (!create || choice.ruleMethod.IsSameAs(rulesMethod, false)))
        return;
    targetTdrri = choice.selectedTdrri;
    // A stored quiz refills the boxes. Otherwise the boxes keep what was typed.
    if (targetTdrri != -1)
        ReloadLineup(targetTdrri);
    tournament = choice.tournament;
    division = choice.division;
    room = choice.room;
    round = choice.round;
    if (create)
        rulesMethod = choice.ruleMethod;
    RewriteLabels();
}

void LineupDialog::OnLoadQuiz(wxCommandEvent&)
{
    ChooseQuiz(1, _("Zorvane -- Load another Quiz "));
}

void LineupDialog::OnCreateNewQuiz(wxCommandEvent&)
{
    ChooseQuiz(0, _("Zorvane -- Create a New Quiz"));
}

void LineupDialog::OnNextQuiz(wxCommandEvent&)
{
    const long askStyle = wxYES_NO | wxNO_DEFAULT | wxICON_ERROR | wxCENTRE;
    if (!theController->IsQuizDone()
        && wxMessageBox(_("The current quiz isn't done.  Are you sure you want to go to the next quiz?"),
                        _("Next Quiz"), askStyle, this) != wxYES)
        return;

    const bool importedNames = theConfig != nullptr && theConfig->getConfig("/UseImportedNames").IsSameAs("TRUE", false);
    bool fromSchedule = false;
    ScheduleInfo::Fields next;
    // The schedule is asked only with the server in use, or when /UseImportedNames is "TRUE" in
    // any case. The next quiz in the same room replaces tournament, division and round, and the
    // room stays. A round missing from the schedule falls through to counting without asking.
    if (theController->GetUseServer() || importedNames) {
        if (ScheduleInfo* current = ScheduleInfo::FindByTDRR(tournament, division, room, round)) {
            if (ScheduleInfo* later = ScheduleInfo::FindNextInRoom(current->GetRoundTime(), room)) {
                next = later->Snapshot();
                tournament = next.tournament;
                division = next.division;
                round = next.round;
                fromSchedule = true;
            } else if (wxMessageBox(_("The server hasn't given us a next Quiz? Continue anyways?"), _("Next Quiz"),
                                    askStyle, this) != wxYES) {
                return;
            }
        }
    }
    if (!fromSchedule) {
        // Skips to the first digit and counts one up. "Round 3" gives "Round 4", "R12" gives "R
        // 13", and "3" gives " 4", trimmed to "4". A round with no number, such as "Final", is
        // refused.
        size_t digit = 0;
        while (digit < round.length() && !(round[digit] >= '0' && round[digit] <= '9'))
            ++digit;
        const long n = LeadingNumber(round.Mid(digit));
        if (n == 0) {
            wxMessageBox(_("Unable to determine what the next round # should be.\nPlease use the New Quiz Button."),
                         _("Next Quiz"), wxOK | wxICON_ERROR | wxCENTRE, this);
            return;
        }
        wxString prefix = round.Left(digit);
        round = wxString::Format("%s %ld", prefix.Trim(true), n + 1).Trim(true).Trim(false);
    }

    targetTdrri = TheQuizChoosers().FindTdrri(this, tournament, division, room, round);
    // For a quiz not yet stored, the names stay in the boxes but every mark is cleared.
    if (targetTdrri == -1)
        UncheckAllBoxes();
    else
        ReloadLineup(targetTdrri);
    RewriteLabels();
    // A new quiz found through the schedule takes the scheduled teams, team i in column i.
    if (targetTdrri == -1 && fromSchedule)
        for (int i = 0; i < kColumns; ++i)
            SetTeamNameAt(i, i, next.teams[i]);
}

void LineupDialog::OnOptions(wxCommandEvent&)
{
    TheQuizChoosers().ShowRuleOptions(this, _("Zorvane -- Change Quiz Options"));
    // After the options dialog, the button is red if the options now differ from the defaults, or
    // the dialog's background colour if not.
    optionsButton->SetBackgroundColour(theModel->AreRuleOptionsDefault() ? GetBackgroundColour()
                                                                          : wxColour(255, 0, 0));
    optionsButton->Refresh();
}

void LineupDialog::OnScoresheet(wxCommandEvent&)
{
    ScoreSheetDialog sheet(this, wxID_ANY, _("Zorvane Score Sheets"), wxDefaultPosition, GetSize(),
                           wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    // Opens at this dialog's size. On OK a size event lays the lineup out again.
    if (sheet.ShowModal() == wxID_OK)
        SendSizeEvent();
}
