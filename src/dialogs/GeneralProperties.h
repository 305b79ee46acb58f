// The tournament's own settings sheet: mail host and chat webhook for help
// requests, the event-service download, automatic exports and the static
// web site.  Every value is a tournament property; nothing is stored before
// OK (or Generate Now).
#pragma once

#include <vector>

#include <wx/arrstr.h>
#include <wx/propdlg.h>
#include <wx/string.h>

class wxButton;
class wxCheckBox;
class wxListBox;
class wxPanel;
class wxSpinCtrl;
class wxTextCtrl;

// ---- rules without a window ----

// The event service's host shown when none is stored.
inline constexpr const char* kDefaultTarvoHost = "tarvo.local";

// The names of every statistic in registry order, taken once.
wxArrayString StatNamesSnapshot();

// Indexes into entries of the first entry equal (ignoring case) to each
// wanted name; wanted names without such an entry give nothing.
std::vector<int> MatchNoCase(const wxArrayString& entries, const wxArrayString& wanted);

// A folder setting made for this system: empty or the old default
// "c:\exports" is the data folder's "exports", "c:\" the home folder;
// anything else stays as it is.
wxString LinuxFolder(const wxString& folder);

// What the webhook field shows for a stored webhook URL: the masked form,
// never the URL itself ("" when none is stored).
wxString MaskedWebhook(const wxString& stored);
// The webhook value OK stores: the field still holding the masked text it
// was given keeps the stored value; anything else (empty included) is the
// new value.
wxString WebhookToStore(const wxString& stored, const wxString& shown, const wxString& field);

// A page of a property sheet: a panel with tab traversal and no border.
wxPanel* NewPropertyPage(wxWindow* book);

// The sheet (modal, "General Properties").
class GeneralProperties : public wxPropertySheetDialog
{
public:
    GeneralProperties(wxWindow* parent, wxWindowID id, const wxString& title,
                      const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                      long style = wxDEFAULT_DIALOG_STYLE);
    ~GeneralProperties() override;

    void OnOK(wxCommandEvent& event);
    void OnAutoExportCheck(wxCommandEvent& event);
    void OnTarvoImportCheck(wxCommandEvent& event);
    void OnBrowseExportDir(wxCommandEvent& event);
    void OnWebSiteCheck(wxCommandEvent& event);
    void OnBrowseWebRoot(wxCommandEvent& event);
    void OnGenerateNow(wxCommandEvent& event);
    void OnCreateBlankWeb(wxCommandEvent& event);
    void OnTestTarvoServer(wxCommandEvent& event);

    // The controls, for the window tests.
    wxTextCtrl* SmtpHostField() const { return smtpHost; }
    wxTextCtrl* WebhookField() const { return slackKey; }
    wxCheckBox* TarvoImportBox() const { return tarvoImport; }
    wxTextCtrl* TarvoAddressField() const { return tarvoDns; }
    wxButton* TestTarvoButton() const { return testTarvo; }
    wxCheckBox* AutoExportBox() const { return autoExport; }
    wxListBox* ExportList() const { return exportList; }
    wxCheckBox* ExportQuizDataBox() const { return exportQuizData; }
    wxCheckBox* ExportScoreSheetsBox() const { return exportScoreSheets; }
    wxTextCtrl* ExportFolderField() const { return exportDirectory; }
    wxButton* ExportBrowseButton() const { return exportBrowse; }
    wxSpinCtrl* ExportMinutes() const { return exportTimer; }
    wxCheckBox* WebSiteBox() const { return webSite; }
    wxTextCtrl* WebFolderField() const { return webRoot; }
    wxButton* WebBrowseButton() const { return webBrowse; }
    wxSpinCtrl* WebMinutes() const { return webTimer; }
    wxListBox* WebList() const { return webList; }

private:
    wxPanel* CreateGeneralPage(wxWindow* parent);
    wxPanel* CreateTarvoPage(wxWindow* parent);
    wxPanel* CreateAutoExportPage(wxWindow* parent);
    wxPanel* CreateWebSitePage(wxWindow* parent);
    // Stores every value of every page (OK and Generate Now).
    void Store();

    // General page
    wxTextCtrl* smtpHost = nullptr;
    wxTextCtrl* slackKey = nullptr;
    // event-service page
    wxCheckBox* tarvoImport = nullptr;
    wxTextCtrl* tarvoDns = nullptr;
    wxButton* testTarvo = nullptr;
    // Auto Exporting page
    wxCheckBox* autoExport = nullptr;
    wxListBox* exportList = nullptr;
    wxCheckBox* exportQuizData = nullptr;
    wxCheckBox* exportScoreSheets = nullptr;
    wxTextCtrl* exportDirectory = nullptr;
    wxButton* exportBrowse = nullptr;
    wxSpinCtrl* exportTimer = nullptr;
    wxArrayString exportStatNames;
    // Web Site page
    wxCheckBox* webSite = nullptr;
    wxTextCtrl* webRoot = nullptr;
    wxButton* webBrowse = nullptr;
    wxSpinCtrl* webTimer = nullptr;
    wxListBox* webList = nullptr;
    wxArrayString webStatNames;

    // The stored webhook and what the field was given for it: the URL
    // itself never reaches a control.
    wxString storedWebhook;
    wxString shownWebhook;

    wxDECLARE_EVENT_TABLE();
};

// Opens the sheet modally over parent; answers the closing id (wxID_OK,
// wxID_CANCEL).
int ShowGeneralProperties(wxWindow* parent);
