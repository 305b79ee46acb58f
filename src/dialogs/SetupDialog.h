// The station setup dialog ("Zorvane Properties"): a notebook of pages for
// the room window's demo mode and size, the organization and rules method,
// the tournament-server connection, the seat-interface kind and seat type,
// and the way to the rule options, parallel-port options, drop/add-seat,
// export/import and server check-in.  Apply (and OK) writes the station
// settings and installs a freshly built seat interface of the chosen kind.
#pragma once

#include <functional>

#include <wx/arrstr.h>
#include <wx/dialog.h>
#include <wx/gdicmn.h>

class SeatInterface;
class wxButton;
class wxCheckBox;
class wxComboBox;
class wxNotebook;
class wxPanel;
class wxTextCtrl;

// The two station flags the room window keeps.  The room window implements
// it; without one the dialog reads "/DemoMode" and stores the speaker flag
// itself.
class SetupRoomFlags
{
public:
    virtual ~SetupRoomFlags() = default;
    virtual bool IsDemoMode() = 0;
    virtual void SetDemoMode(bool on) = 0;
    virtual bool GetSystemSpeakerBeep() = 0;
    // Also writes "/UseSystemSpeakerBeep" ("true"/"false") and saves.
    virtual void SetSystemSpeakerBeep(bool on) = 0;
};

// What the dialog needs from around it; empty members mean the process's.
struct SetupServices
{
    // null: the parent when it implements SetupRoomFlags, else the settings.
    SetupRoomFlags* roomFlags = nullptr;
    // Builds a seat interface of the kind named ("Lpt Interface",
    // "Kestavar USB Trellan", "USB Halvern"); null: the real kinds.
    std::function<SeatInterface*(const wxString& kind)> makeInterface;
    // The drop/add-seat dialog, run modally; null: not available (logged).
    std::function<void(wxWindow* parent)> dropAddSeats;
};

// ---- rules without a window ------------------------------------------------

// The room window's next size for Change Resolution, by its actual width.
struct RoomSize
{
    wxSize size;
    bool fullScreen = false;
};
RoomSize NextRoomSize(int width);

// The interface kind the Hardware page shows for the stored "/InterfaceType":
// a known kind in its own spelling, else "Kestavar USB Trellan".
wxString ShownInterfaceKind(const wxString& stored);

// The organization shown for the stored "MainView": the list entry equal to
// it ignoring case, else "Nazarene".
wxString ShownOrganization(const wxString& mainView);

// The build's time stamp, "Mon Jan 13 22:29:49 2025".
wxString BuildStamp();

class SetupDialog : public wxDialog
{
public:
    SetupDialog(const wxString& initialPage, wxWindow* parent, wxWindowID id, const wxString& title,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = wxDEFAULT_DIALOG_STYLE, SetupServices services = SetupServices());

    void CreateGeneralPage(wxPanel* page);
    void CreateRulesPage(wxPanel* page);
    void CreateServerPage(wxPanel* page);
    void CreateHardwarePage(wxPanel* page);
    void CreateDatabasePage(wxPanel* page);

    void OnApply(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnDropAddSeats(wxCommandEvent& event);
    void OnDiagnoseInterface(wxCommandEvent& event);
    void OnInterfaceOptions(wxCommandEvent& event);
    void OnServerCheckIn(wxCommandEvent& event);
    void OnChangeResolution(wxCommandEvent& event);
    void OnRuleOptions(wxCommandEvent& event);
    void OnExportImportWizard(wxCommandEvent& event);
    void OnFlagCheck(wxCommandEvent& event);
    void OnSettingChanged(wxCommandEvent& event);
    void OnSystemSpeakerCheck(wxCommandEvent& event);
    void OnOrganizationSelected(wxCommandEvent& event);
    void OnRuleMethodSelected(wxCommandEvent& event);
    void OnInterfaceTypeSelected(wxCommandEvent& event);

    wxNotebook* GetNotebook() const { return notebook; }
    wxButton* GetApplyButton() const { return applyButton; }
    wxButton* GetRuleOptionsButton() const { return ruleOptionsButton; }
    wxCheckBox* GetDemoMode() const { return demoMode; }
    wxCheckBox* GetTestSeats() const { return testSeats; }
    wxCheckBox* GetSpeaker() const { return speaker; }
    wxCheckBox* GetUseServer() const { return useServer; }
    wxCheckBox* GetUseImportedNames() const { return useImportedNames; }
    wxComboBox* GetOrganization() const { return organization; }
    wxComboBox* GetRulesMethod() const { return rulesMethod; }
    wxComboBox* GetInterfaceType() const { return interfaceType; }
    wxComboBox* GetSeatType() const { return seatType; }
    wxTextCtrl* GetServerAddress() const { return serverAddress; }
    wxTextCtrl* GetTournamentKey() const { return tournamentKey; }
    wxTextCtrl* GetBldgRoom() const { return bldgRoom; }

private:
    void EnableApply();
    bool RoomDemoMode();
    void SetRoomDemoMode(bool on);
    bool RoomSpeakerBeep();
    void SetRoomSpeakerBeep(bool on);
    void ReplaceSeatInterface(const wxString& kind);
    wxString InterfaceText() const;

    wxButton* applyButton = nullptr;
    wxCheckBox* demoMode = nullptr;
    wxComboBox* organization = nullptr;
    wxComboBox* rulesMethod = nullptr;
    wxTextCtrl* serverAddress = nullptr;
    wxTextCtrl* tournamentKey = nullptr;
    wxTextCtrl* bldgRoom = nullptr;
    wxCheckBox* testSeats = nullptr;
    wxCheckBox* speaker = nullptr;
    wxComboBox* seatType = nullptr;
    wxComboBox* interfaceType = nullptr;
    wxCheckBox* useServer = nullptr;
    wxCheckBox* useImportedNames = nullptr;
    wxButton* ruleOptionsButton = nullptr;

    wxNotebook* notebook = nullptr;
    wxString openingKind;   // the interface kind shown at opening
    SetupServices services;
    SetupRoomFlags* roomFlags = nullptr;

    wxDECLARE_EVENT_TABLE();
};

// Opens the dialog as the room window's Setup button does: title "Zorvane
// Properties", 450 x 450, the General page, parent the room window.
void ShowSetupDialog(wxWindow* parent, const SetupServices& services = SetupServices());
