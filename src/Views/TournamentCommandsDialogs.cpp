// The dialogs of the main window's commands: the toolkit's text-entry and
// message dialogs, and the default set of property, schedule and rename
// dialogs.
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>

#include "BldgProperties.h"
#include "Config.h"
#include "GeneralProperties.h"
#include "ScheduleDialog.h"
#include "StatProperties.h"
#include "LogFile.h"
#include "Narrow.h"
#include "RenameQuizzerTeamDialog.h"
#include "SettingKeys.h"
#include "TournamentCommandsAsk.h"
#include "TournamentView.h"

namespace commands {

bool AskText(wxWindow* parent, const wxString& message, const wxString& caption, wxString& text)
{
    wxTextEntryDialog dialog(parent, message, caption, wxString(), wxOK | wxCANCEL | wxCENTRE);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    text = dialog.GetValue();
    return true;
}

int ShowMessage(wxWindow* parent, const wxString& message, const wxString& caption, long style)
{
    wxMessageDialog dialog(parent, message, caption, style);
    return dialog.ShowModal();
}

bool AskYesNo(wxWindow* parent, const wxString& message, const wxString& caption, long icon)
{
    return ShowMessage(parent, message, caption, wxYES_NO | wxNO_DEFAULT | wxCENTRE | icon) == wxID_YES;
}

wxString ChosenPath(const wxFileDialog& dialog)
{
    // Whole: a folder typed into the name field is part of it, and only
    // GetPath has it.  A dialog answered without being shown has no path
    // of the toolkit's; then the folder and name it was given are the path.
    const wxString path = dialog.GetPath();
    return path.empty() ? wxFileName(dialog.GetDirectory(), dialog.GetFilename()).GetFullPath() : path;
}

void SaveDefaultFolder(const wxString& folder)
{
    logInfo(ZV_HERE, "Setting default directory: %s", toNarrow(folder).c_str());
    if (theConfig) {
        theConfig->setConfig(StationKey::DefaultDir, folder);
        theConfig->saveConfig();
    }
}

} // namespace commands

// The property sheets, the schedule dialog and the rename dialog.

void CommandDialogs::GeneralProperties(wxWindow* parent) { ShowGeneralProperties(parent); }
void CommandDialogs::BuildingProperties(wxWindow* parent, const wxString& building)
{
    ShowBldgProperties(parent, building);
}
void CommandDialogs::StatisticProperties(wxWindow* parent, const wxString& statistic)
{
    ShowStatProperties(parent, statistic);
}
void CommandDialogs::Schedule(wxWindow* parent) { ShowScheduleDialog(parent); }

bool CommandDialogs::Rename(wxWindow* parent, int kind, const wxString& title, const wxString& oldTeam,
                            const wxString& oldQuizzer, wxString& newQuizzer, wxString& newTeam)
{
    RenameQuizzerTeamDialog dialog(parent, wxID_ANY, kind, title, oldTeam, oldQuizzer);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    newQuizzer = dialog.GetNewQuizzerName();
    newTeam = dialog.GetNewTeamName();
    return true;
}

CommandDialogs& TournamentView::Dialogs()
{
    static CommandDialogs defaults;
    return dialogs_ ? *dialogs_ : defaults;
}

void TournamentView::SetCommandDialogs(CommandDialogs* dialogs) { dialogs_ = dialogs; }
