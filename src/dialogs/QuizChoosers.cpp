/*
 * Supplies the default behaviour behind the seam. Each method builds the matching station dialog
 * on the stack, runs it modally and hands back its result, and TheQuizChoosers picks between an
 * installed implementation and this file's default instance.
 */
#include "QuizChoosers.h"

#include "ExportDialog.h"
#include "LoadQuizDialog.h"
#include "RuleOptionsDialog.h"

namespace {

QuizChoosers defaultChoosers;
// Null means the default instance is in use.
QuizChoosers* installed = nullptr;

} // namespace

int QuizChoosers::ChooseQuiz(int mode, wxWindow* parent, const wxString& title, QuizChoice& choice)
{
    // Any nonzero mode is passed as true; only mode 0 is passed as false.
    LoadQuizDialog dialog(mode != 0, parent, wxID_ANY, title);
    const int answer = dialog.ShowModal();
    // On any other answer choice keeps whatever the caller put in it.
    if (answer == wxID_OK) {
        choice.tournament = dialog.GetTournament();
        choice.division = dialog.GetDivision();
        choice.room = dialog.GetRoom();
        choice.round = dialog.GetRound();
        choice.ruleMethod = dialog.GetRuleMethod();
        choice.selectedTdrri = dialog.GetSelectedTdrri();
    }
    return answer;
}

int QuizChoosers::FindTdrri(wxWindow* parent, const wxString& tournament, const wxString& division,
                            const wxString& room, const wxString& round)
{
    // The dialog serves as the table of stored games without being shown.
    LoadQuizDialog lookup(false, parent, wxID_ANY, _("Zorvane -- Create a New Quiz"));
    return lookup.FindTdrri(tournament, division, room, round);
}

int QuizChoosers::ShowRuleOptions(wxWindow* parent, const wxString& title)
{
    RuleOptionsDialog dialog(parent, wxID_ANY, title);
    return dialog.ShowModal();
}

int QuizChoosers::ShowExport(wxWindow* parent, const wxString& title)
{
    ExportDialog dialog(parent, wxID_ANY, title);
    return dialog.ShowModal();
}

QuizChoosers& TheQuizChoosers()
{
    return installed != nullptr ? *installed : defaultChoosers;
}

void SetQuizChoosers(QuizChoosers* choosers)
{
    // Only the pointer is kept and nothing here deletes it, so the caller keeps the object alive
    // until it installs another or nullptr.
    installed = choosers;
}
