/*
 * Builds and runs the four-page General Properties sheet over the tournament model's settings.
 * Each page builder reads the current values from theTournamentModel into controls held as
 * members. The check-box handlers enable or disable the controls that depend on their box, and
 * each page calls its handler once after building so the starting state matches. Store, reached
 * through OK or Generate Now, writes every control back to the model and its property items and
 * saves each settings group. The free helpers hold the rules that need no window: name matching,
 * folder mapping and webhook masking.
 */
#include "GeneralProperties.h"

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "AppValues.h"
#include "Database.h"
#include "GenericController.h"
#include "GenericModel.h"
#include "Narrow.h"
#include "PropItems.h"
#include "Secrets.h"
#include "StatInfo.h"
#include "TournamentController.h"
#include "TournamentModel.h"

namespace {

// Control and event ids. Several check boxes share ID_AUTO_EXPORT, so toggling any of them reaches
// OnAutoExportCheck.
enum {
    ID_AUTO_EXPORT = 8046,    // also Export QuizData, Export ScoreSheets and the export Browse
    ID_BROWSE_EXPORT = 8047,  // in the table, carried by no control
    ID_WEB_SITE = 8049,
    ID_BROWSE_WEB = 8050,
    ID_EXPORT_LIST = 8051,
    ID_GENERATE_NOW = 8069,
    ID_WEB_LIST = 8072,
    ID_CREATE_BLANK_WEB = 8073,
    ID_TARVO_IMPORT = 8074,
    ID_TEST_TARVO = 8075,
};

constexpr int kBorder = 5;

// A spin control from 0 to 100 with arrow-key stepping, started at value and showing the same
// number as its text.
wxSpinCtrl* MinutesSpin(wxWindow* parent, int value)
{
    return new wxSpinCtrl(parent, wxID_ANY, wxString::Format("%d", value), wxDefaultPosition, wxDefaultSize,
                          wxSP_ARROW_KEYS, 0, 100, value, "wxSpinCtrl");
}

// A multiple-selection list of the statistics with the wanted ones selected.
wxListBox* StatList(wxWindow* parent, int id, const wxArrayString& names, const wxArrayString& wanted)
{
    // Fixed height of 120 with the default width. wxLB_MULTIPLE makes each SetSelection add to the
    // selection instead of replacing it.
    auto* list = new wxListBox(parent, id, wxDefaultPosition, wxSize(-1, 120), names, wxLB_MULTIPLE,
                               wxDefaultValidator, "listBox");
    // Wanted names that are not among the statistics are skipped without notice.
    for (int index : MatchNoCase(names, wanted))
        list->SetSelection(index);
    return list;
}

// The selected entries' texts in list order.
wxArrayString SelectedNames(const wxListBox* list)
{
    wxArrayString names;
    // The order follows the list, not the order in which the names were stored.
    for (unsigned i = 0; i < list->GetCount(); ++i)
        if (list->IsSelected(static_cast<int>(i)))
            names.Add(list->GetString(i));
    return names;
}

} // namespace

// Every page is a borderless panel with Tab navigation between its controls.
wxPanel* NewPropertyPage(wxWindow* book)
{
    return new wxPanel(book, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
}

wxArrayString StatNamesSnapshot()
{
    wxArrayString names;
    // Walks StatInfo::At from 0 until it returns null, so the snapshot lists the statistics in
    // index order as they stand at the time of the call.
    for (unsigned i = 0;; ++i) {
        const StatInfo* stat = StatInfo::At(i);
        if (stat == nullptr)
            break;
        names.Add(stat->GetName());
    }
    return names;
}

std::vector<int> MatchNoCase(const wxArrayString& entries, const wxArrayString& wanted)
{
    std::vector<int> found;
    // The result follows the order of wanted, and each wanted name takes the first entry that
    // matches it ignoring case. Example: entries Points, Errors and wanted errors, X, POINTS give
    // 1, 0. A name given twice yields its index twice.
    for (const wxString& name : wanted)
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].IsSameAs(name, false)) {
                found.push_back(static_cast<int>(i));
                break;
            }
    return found;
}

wxString LinuxFolder(const wxString& folder)
{
    if (folder.empty() || folder.IsSameAs("c:\\exports", false))
        return GetDataFolder() + "exports";
    if (folder.IsSameAs("c:\\", false))
        return wxGetHomeDir();
    return folder;
}

wxString MaskedWebhook(const wxString& stored)
{
    // The masked text is both shown and kept in shownWebhook, so Store can tell whether the
    // operator edited the field.
    return fromNarrow(MaskSecrets(toNarrow(stored), SecretText::WebhookUrl));
}

wxString WebhookToStore(const wxString& stored, const wxString& shown, const wxString& field)
{
    // An untouched field, still equal to the masked text, keeps the stored secret; any edit,
    // including clearing the field, replaces it. Example: a stored secret S shown as M stores S
    // when the field reads M, and stores empty when the field is empty.
    return field == shown ? stored : field;
}

wxBEGIN_EVENT_TABLE(GeneralProperties, wxPropertySheetDialog)
    EVT_BUTTON(wxID_OK, GeneralProperties::OnOK)
    EVT_CHECKBOX(ID_AUTO_EXPORT, GeneralProperties::OnAutoExportCheck)
    EVT_CHECKBOX(ID_TARVO_IMPORT, GeneralProperties::OnTarvoImportCheck)
    EVT_BUTTON(ID_BROWSE_EXPORT, GeneralProperties::OnBrowseExportDir)
    EVT_CHECKBOX(ID_WEB_SITE, GeneralProperties::OnWebSiteCheck)
    EVT_BUTTON(ID_BROWSE_WEB, GeneralProperties::OnBrowseWebRoot)
    EVT_BUTTON(ID_GENERATE_NOW, GeneralProperties::OnGenerateNow)
    EVT_BUTTON(ID_CREATE_BLANK_WEB, GeneralProperties::OnCreateBlankWeb)
    EVT_BUTTON(ID_TEST_TARVO, GeneralProperties::OnTestTarvoServer)
wxEND_EVENT_TABLE()

GeneralProperties::GeneralProperties(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                     const wxSize& size, long style)
{
    // Two-step creation: Create makes the window before CreateButtons and GetBookCtrl are used on
    // it.
    Create(parent, id, title, pos, size, style, "dialog");
    CreateButtons(wxOK | wxCANCEL);
    wxBookCtrlBase* book = GetBookCtrl();
    book->AddPage(CreateGeneralPage(book), _("General"));
    book->AddPage(CreateTarvoPage(book), _("Tarvo"));
    book->AddPage(CreateAutoExportPage(book), _("Auto Exporting"));
    book->AddPage(CreateWebSitePage(book), _("Web Site"));
    // LayoutDialog runs after all pages are added, so the sheet is sized to hold the largest page.
    LayoutDialog(wxBOTH);
}

GeneralProperties::~GeneralProperties() = default;

wxPanel* GeneralProperties::CreateGeneralPage(wxWindow* parent)
{
    wxPanel* page = NewPropertyPage(parent);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(page, wxID_ANY, _("Welcome to ZVServer - Quizzing Statistics")), 0, wxALL, kBorder);
    top->Add(new wxStaticText(page, wxID_ANY, wxString::Format(_("Version: %s"), programVersion)), 0, wxALL,
             kBorder);

    PropItems& properties = theTournamentModel->GetPropItems();
    // Read once when the page is built. Store compares against these two values, not against the
    // current properties.
    storedWebhook = properties.GetProperty("/SLACKKEY");
    shownWebhook = MaskedWebhook(storedWebhook);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(page, wxID_ANY, _("SMTP Host:")), 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    smtpHost = new wxTextCtrl(page, wxID_ANY, properties.GetProperty("/SMTPHOST"), wxDefaultPosition,
                              wxSize(200, -1));
    row->Add(smtpHost, 1, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    row->Add(new wxStaticText(page, wxID_ANY, _("Slack Key:")), 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    // The webhook URL is a secret: the field holds only its masked form,
    // hidden as a password.
    slackKey = new wxTextCtrl(page, wxID_ANY, shownWebhook, wxDefaultPosition, wxSize(200, -1), wxTE_PASSWORD);
    row->Add(slackKey, 1, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    top->Add(row, 0, wxEXPAND);

    page->SetSizer(top);
    return page;
}

wxPanel* GeneralProperties::CreateTarvoPage(wxWindow* parent)
{
    wxPanel* page = NewPropertyPage(parent);
    auto* top = new wxBoxSizer(wxVERTICAL);
    tarvoImport = new wxCheckBox(page, ID_TARVO_IMPORT, _("Import from Tarvo"));
    tarvoImport->SetValue(theTournamentModel->GetTarvoImport());
    top->Add(tarvoImport, 0, wxALL, kBorder);

    // An empty stored address falls back to kDefaultTarvoHost. That default then shows in the
    // field and is stored on OK even if left unedited.
    wxString host = fromNarrow(theTournamentModel->GetTarvoDns());
    if (host.empty())
        host = kDefaultTarvoHost;
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(page, wxID_ANY, _("Tarvo's IP/DNS")), 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    tarvoDns = new wxTextCtrl(page, wxID_ANY, host, wxDefaultPosition, wxSize(250, -1));
    row->Add(tarvoDns, 1, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    top->Add(row, 0, wxEXPAND);

    testTarvo = new wxButton(page, ID_TEST_TARVO, _("Test Tarvo Server"));
    top->Add(testTarvo, 0, wxALL, kBorder);
    page->SetSizer(top);

    // A dummy event runs the enable rule once. It must come after tarvoDns and testTarvo exist,
    // because the handler dereferences both.
    wxCommandEvent none;
    OnTarvoImportCheck(none);
    return page;
}

wxPanel* GeneralProperties::CreateAutoExportPage(wxWindow* parent)
{
    wxPanel* page = NewPropertyPage(parent);
    auto* top = new wxBoxSizer(wxVERTICAL);
    autoExport = new wxCheckBox(page, ID_AUTO_EXPORT, _("Export scoresheets automatically every 'x' minutes."));
    autoExport->SetValue(theTournamentModel->GetAutoExport());
    top->Add(autoExport, 0, wxALL, kBorder);

    exportStatNames = StatNamesSnapshot();
    auto* listRow = new wxBoxSizer(wxHORIZONTAL);
    listRow->Add(new wxStaticText(page, wxID_ANY, _("Select the List of Scoresheets to export")), 0, wxALL,
                 kBorder);
    exportList = StatList(page, ID_EXPORT_LIST, exportStatNames, theTournamentModel->GetExportStats());
    listRow->Add(exportList, 1, wxEXPAND | wxALL, kBorder);
    top->Add(listRow, 1, wxEXPAND);

    // Both boxes share the auto-export id: toggling them re-applies that
    // box's enable rule, which looks at the auto-export box only.
    auto* boxRow = new wxBoxSizer(wxHORIZONTAL);
    exportQuizData = new wxCheckBox(page, ID_AUTO_EXPORT, _("Export QuizData"));
    exportQuizData->SetValue(theTournamentModel->GetExportQuizData());
    boxRow->Add(exportQuizData, 0, wxALL, kBorder);
    exportScoreSheets = new wxCheckBox(page, ID_AUTO_EXPORT, _("Export ScoreSheets"));
    exportScoreSheets->SetValue(theTournamentModel->GetExportScoreSheets());
    boxRow->Add(exportScoreSheets, 0, wxALL, kBorder);
    top->Add(boxRow);

    auto* folderRow = new wxBoxSizer(wxHORIZONTAL);
    // The stored folder is shown already mapped by LinuxFolder, so an old Windows default appears
    // as a local folder.
    exportDirectory = new wxTextCtrl(page, wxID_ANY, LinuxFolder(fromNarrow(theTournamentModel->GetExportDirectory())),
                                     wxDefaultPosition, wxSize(300, -1));
    folderRow->Add(exportDirectory, 1, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    exportBrowse = new wxButton(page, ID_AUTO_EXPORT, _("Browse"));
    folderRow->Add(exportBrowse, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    top->Add(folderRow, 0, wxEXPAND);

    auto* timerRow = new wxBoxSizer(wxHORIZONTAL);
    exportTimer = MinutesSpin(page, theTournamentModel->GetExportTimer());
    timerRow->Add(exportTimer, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    timerRow->Add(new wxStaticText(page, wxID_ANY, _("Number of minutes between exports")), 0,
                  wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    top->Add(timerRow);
    page->SetSizer(top);

    // Sets the starting enabled state of the folder, Browse, timer and list from the auto-export
    // box; it must follow the creation of all four.
    wxCommandEvent none;
    OnAutoExportCheck(none);
    return page;
}

wxPanel* GeneralProperties::CreateWebSitePage(wxWindow* parent)
{
    wxPanel* page = NewPropertyPage(parent);
    auto* top = new wxBoxSizer(wxVERTICAL);
    webSite = new wxCheckBox(page, ID_WEB_SITE, _("Web Site uses files from this directory."));
    webSite->SetValue(theTournamentModel->GetAutoUpdateWeb());
    top->Add(webSite, 0, wxALL, kBorder);

    auto* folderRow = new wxBoxSizer(wxHORIZONTAL);
    webRoot = new wxTextCtrl(page, wxID_ANY, fromNarrow(theTournamentModel->GetWebRoot()), wxDefaultPosition,
                             wxSize(300, -1));
    folderRow->Add(webRoot, 1, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    webBrowse = new wxButton(page, ID_BROWSE_WEB, _("Browse"));
    folderRow->Add(webBrowse, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    top->Add(folderRow, 0, wxEXPAND);

    // The web page takes its own snapshot, so both lists hold the statistics as they were when the
    // sheet was opened.
    webStatNames = StatNamesSnapshot();
    auto* listRow = new wxBoxSizer(wxHORIZONTAL);
    listRow->Add(new wxStaticText(page, wxID_ANY, _("Select the List of Stats for web site")), 0, wxALL, kBorder);
    webList = StatList(page, ID_WEB_LIST, webStatNames, theTournamentModel->GetWebStats());
    listRow->Add(webList, 1, wxEXPAND | wxALL, kBorder);
    top->Add(listRow, 1, wxEXPAND);

    auto* timerRow = new wxBoxSizer(wxHORIZONTAL);
    timerRow->Add(new wxStaticText(page, wxID_ANY, _("Minutes between web updates: ")), 0,
                  wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    webTimer = MinutesSpin(page, theTournamentModel->GetWebTimer());
    timerRow->Add(webTimer, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    top->Add(timerRow);

    top->Add(new wxButton(page, ID_GENERATE_NOW, _("Generate Now")), 0, wxALL, kBorder);
    top->Add(new wxButton(page, ID_CREATE_BLANK_WEB, _("Create Blank Web directory")), 0, wxALL, kBorder);
    page->SetSizer(top);

    wxCommandEvent none;
    // Sets the starting enable state of the web controls; the stat list and the two action buttons
    // stay enabled either way.
    OnWebSiteCheck(none);
    return page;
}

void GeneralProperties::OnTarvoImportCheck(wxCommandEvent&)
{
    const bool on = tarvoImport->GetValue();
    tarvoDns->Enable(on);
    testTarvo->Enable(on);
}

void GeneralProperties::OnAutoExportCheck(wxCommandEvent&)
{
    // The QuizData and ScoreSheets boxes are not touched here and stay enabled whatever the box's
    // state.
    const bool on = autoExport->GetValue();
    exportDirectory->Enable(on);
    exportBrowse->Enable(on);
    exportTimer->Enable(on);
    exportList->Enable(on);
}

void GeneralProperties::OnWebSiteCheck(wxCommandEvent&)
{
    const bool on = webSite->GetValue();
    webRoot->Enable(on);
    webBrowse->Enable(on);
    webTimer->Enable(on);
}

void GeneralProperties::OnBrowseExportDir(wxCommandEvent&) {}

void GeneralProperties::OnBrowseWebRoot(wxCommandEvent&) {}

void GeneralProperties::Store()
{
    PropItems& properties = theTournamentModel->GetPropItems();
    // The properties are set first. Each model group is then set and saved with its own Save call,
    // so a group's values are saved together.
    properties.SetProperty("/SMTPHOST", smtpHost->GetValue(), true);
    properties.SetProperty("/SLACKKEY", WebhookToStore(storedWebhook, shownWebhook, slackKey->GetValue()), true);

    TournamentModel& model = *theTournamentModel;
    model.SetAutoExport(autoExport->GetValue());
    // The folder this system uses is what gets stored, so that every reader
    // of the setting finds a real folder.
    model.SetExportDirectory(toNarrow(LinuxFolder(exportDirectory->GetValue())));
    model.SetExportScoreSheets(exportScoreSheets->GetValue());
    model.SetExportQuizData(exportQuizData->GetValue());
    model.SetExportTimer(exportTimer->GetValue());
    model.SetExportStats(SelectedNames(exportList));
    model.SaveExportSettings();

    model.SetAutoUpdateWeb(webSite->GetValue());
    model.SetWebRoot(toNarrow(webRoot->GetValue()));
    model.SetWebTimer(webTimer->GetValue());
    model.SetWebStats(SelectedNames(webList));
    model.SaveWebSettings();

    model.SetTarvoImport(tarvoImport->GetValue());
    // The address is stored as typed, even when import is off.
    model.SetTarvoDns(toNarrow(tarvoDns->GetValue()));
    model.SaveTarvoSettings();
}

void GeneralProperties::OnOK(wxCommandEvent&)
{
    Store();
    // This handler does not skip the event, so the base class's default OK handling is not
    // reached. EndDialog returns wxID_OK from the modal loop.
    EndDialog(wxID_OK);
}

void GeneralProperties::OnGenerateNow(wxCommandEvent& event)
{
    // Stores and closes the sheet first, so the controller sees the new settings; the sheet ends
    // with wxID_OK, as it does for OK.
    OnOK(event);
    if (theTournamentController != nullptr) {
        theTournamentController->SetSettingsChanged();
        theTournamentController->RequestWebUpdate();
    }
}

void GeneralProperties::OnCreateBlankWeb(wxCommandEvent&)
{
    // Uses the folder as typed, without storing it; the folder is stored only when Store runs.
    if (theTournamentController != nullptr)
        theTournamentController->SetupWebRoot(webRoot->GetValue());
}

void GeneralProperties::OnTestTarvoServer(wxCommandEvent&)
{
    // The model keeps the address after the test, as the controller's own
    // check-in with the service leaves it too.
    if (theModel != nullptr)
        theModel->SetServerHost(tarvoDns->GetValue());
    // The check-in result alone picks the message, and a missing controller counts as a failure.
    const bool ok = theController != nullptr && theController->CheckInWithServer(true);
    wxMessageBox(ok ? _("Tarvo Check In Successful") : _("Something failed? Check Tarvo's name/address"),
                 _("Check in with Tarvo"), wxOK | wxCENTRE, this);
}

int ShowGeneralProperties(wxWindow* parent)
{
    GeneralProperties sheet(parent, wxID_ANY, _("General Properties"));
    // Returns wxID_OK after OK or Generate Now, and wxID_CANCEL when the sheet is cancelled
    // through wxDialog's default handling.
    return sheet.ShowModal();
}
