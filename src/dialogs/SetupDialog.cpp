/*
 * Builds the station setup dialog as a notebook of five pages: General, Rules/Scoring,
 * Server/Sneakernet, Hardware and an empty Database page. Each page is made by its own member
 * function, which keeps its controls in members. Change handlers only enable Apply. OnApply later
 * reads every control in a fixed order and writes the values to the controller, the model, the
 * configuration and the room-window flags, then saves the configuration once. The dialog shares
 * the globals theModel, theController, theSeatInterface and theConfig. SetupServices can supply
 * the room flags, the seat-interface factory and the drop/add-seats action.
 */
#include "SetupDialog.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include "AppValues.h"
#include "Config.h"
#include "ExportDialog.h"
#include "GenericController.h"
#include "GenericModel.h"
#include "LogFile.h"
#include "LptInterface.h"
#include "Narrow.h"
#include "RoomView.h"
#include "RuleOptionsDialog.h"
#include "SeatInterface.h"
#include "SettingKeys.h"
#include "StationSettings.h"
#include "TrellanInterface.h"
#include "USBInterface.h"

namespace {

// Ids that tie controls to the event table below. Demo Mode and Test Seats share ID_FLAG, so one
// handler serves both checkboxes and cannot tell which one was clicked.
enum
{
    ID_NOTEBOOK = 6740,
    ID_PAGE_GENERAL = 6741,
    ID_PAGE_RULES = 6742,
    ID_PAGE_HARDWARE = 6743,
    ID_PAGE_SERVER = 6746,
    ID_RULE_OPTIONS = 6755,
    ID_CHECK_IN = 6756,
    ID_CHANGE_RESOLUTION = 6759,
    ID_FLAG = 6761,   // Demo Mode and Test Seats share it
    ID_ORGANIZATION = 6762,
    ID_RULES_METHOD = 6763,
    ID_SERVER_ADDRESS = 6765,
    ID_TOURNAMENT_KEY = 6766,
    ID_DROP_ADD_SEATS = 6767,
    ID_USE_SERVER = 6768,
    ID_BLDG_ROOM = 6769,
    ID_SPEAKER = 6770,
    ID_PAGE_DATABASE = 6771,
    ID_DIAGNOSE = 6782,
    ID_INTERFACE_OPTIONS = 6783,
    ID_INTERFACE_TYPE = 6784,
    ID_SEAT_TYPE = 6785,
    ID_EXPORT_WIZARD = 7023,
    ID_USE_IMPORTED_NAMES = 7406,
};

// The order matters: kNazarene indexes this list, and the organization combo shows the entries in
// this order.
const char* const kOrganizations[] = {"Assembly of God", "Bible Quiz Fellowship", "Missionary Church",
                                      "Christian & Missionary Alliance", "Churches of God", "Free Methodist",
                                      "Nazarene", "Scholastic Bowl", "Wesleyan", "WBQA"};
// Index of "Nazarene" in kOrganizations (the seventh entry, counting from 0). It must move with
// that list, because the fallback name and the combo selection both use it.
constexpr int kNazarene = 6;
// Interface kind names are compared case-insensitively with the stored setting. kHalvern is
// recognised by ShownInterfaceKind and OnApply, but the Hardware combo never lists it.
const char* const kLpt = "Lpt Interface";
const char* const kTrellan = "Kestavar USB Trellan";
const char* const kHalvern = "USB Halvern";   // recognised, not offered
const char* const kSeatTypes[] = {"Type 1 Seats", "Type 2 Seats"};

// Only sets the value in memory; OnApply saves the configuration once, after all its steps.
// Without a configuration the value is dropped.
void Store(const char* key, const wxString& value)
{
    if (theConfig != nullptr)
        theConfig->setConfig(key, value);
}

// A page's frame: its boxes stacked in one sizer placed at (5, 5).
void FinishPage(wxPanel* page, wxSizer* sizer)
{
    page->SetAutoLayout(true);
    page->SetSizer(sizer);
    // The page takes its sizer's minimum size, so the constructor can then size the notebook from
    // its pages.
    sizer->Fit(page);
}

// Returns the texts translated, in their order, so a combo's index i stands for texts[i].
wxArrayString Strings(const char* const* texts, size_t count)
{
    wxArrayString out;
    for (size_t i = 0; i < count; ++i)
        out.Add(wxGetTranslation(texts[i]));
    return out;
}

} // namespace

// Steps through a fixed cycle of room-window sizes, picked from the current width. For example,
// 1024 wide gives 1280x1024 in a window, 1280 gives 1600x1200 full screen, and anything over 1920
// wraps back to 640x480.
RoomSize NextRoomSize(int width)
{
    if (width <= 640)
        return {wxSize(800, 600), false};
    if (width <= 800)
        return {wxSize(1024, 768), false};
    if (width <= 1024)
        return {wxSize(1280, 1024), false};
    if (width <= 1280)
        return {wxSize(1600, 1200), true};
    if (width <= 1920)
        return {wxSize(1920, 1080), true};
    return {wxSize(640, 480), false};
}

// Returns the canonical spelling of a known kind: "lpt interface" becomes "Lpt Interface". An
// empty or unknown setting shows as the Trellan kind.
wxString ShownInterfaceKind(const wxString& stored)
{
    for (const char* kind : {kLpt, kHalvern, kTrellan})
        if (stored.IsSameAs(kind, false))
            return kind;
    return kTrellan;
}

// Same matching as ShownInterfaceKind. Any view name that is not an organization, the empty one
// included, shows as Nazarene.
wxString ShownOrganization(const wxString& mainView)
{
    for (const char* name : kOrganizations)
        if (mainView.IsSameAs(name, false))
            return name;
    return kOrganizations[kNazarene];
}

wxString BuildStamp()
{
    // __DATE__ is "Jan 13 2025" (day padded with a blank), __TIME__ "22:29:49".
    wxDateTime built;
    // __DATE__ pads a one-digit day with a second blank, which the "%d" parse below would reject,
    // so the double blank is collapsed first.
    wxString date = wxString(__DATE__);
    date.Replace("  ", " ");
    // If parsing fails, the raw compiler stamp is shown unformatted rather than an invalid date.
    if (!built.ParseFormat(date + " " + __TIME__, "%b %d %Y %H:%M:%S"))
        return wxString(__DATE__ " " __TIME__);
    return built.Format("%a %b %d %H:%M:%S %Y");
}

// Every control that edits a setting routes to a handler that enables Apply. The close event goes
// to OnClose, which ignores it.
wxBEGIN_EVENT_TABLE(SetupDialog, wxDialog)
    EVT_BUTTON(ID_DROP_ADD_SEATS, SetupDialog::OnDropAddSeats)
    EVT_BUTTON(ID_DIAGNOSE, SetupDialog::OnDiagnoseInterface)
    EVT_BUTTON(ID_INTERFACE_OPTIONS, SetupDialog::OnInterfaceOptions)
    EVT_BUTTON(ID_CHECK_IN, SetupDialog::OnServerCheckIn)
    EVT_BUTTON(ID_CHANGE_RESOLUTION, SetupDialog::OnChangeResolution)
    EVT_BUTTON(wxID_APPLY, SetupDialog::OnApply)
    EVT_BUTTON(wxID_OK, SetupDialog::OnOK)
    EVT_BUTTON(ID_RULE_OPTIONS, SetupDialog::OnRuleOptions)
    EVT_BUTTON(ID_EXPORT_WIZARD, SetupDialog::OnExportImportWizard)
    EVT_CHECKBOX(ID_FLAG, SetupDialog::OnFlagCheck)
    EVT_CHECKBOX(ID_USE_SERVER, SetupDialog::OnSettingChanged)
    EVT_CHECKBOX(ID_USE_IMPORTED_NAMES, SetupDialog::OnSettingChanged)
    EVT_CHECKBOX(ID_SPEAKER, SetupDialog::OnSystemSpeakerCheck)
    EVT_COMBOBOX(ID_ORGANIZATION, SetupDialog::OnOrganizationSelected)
    EVT_COMBOBOX(ID_RULES_METHOD, SetupDialog::OnRuleMethodSelected)
    EVT_COMBOBOX(ID_INTERFACE_TYPE, SetupDialog::OnInterfaceTypeSelected)
    EVT_COMBOBOX(ID_SEAT_TYPE, SetupDialog::OnSettingChanged)
    EVT_TEXT(ID_SERVER_ADDRESS, SetupDialog::OnSettingChanged)
    EVT_TEXT(ID_BLDG_ROOM, SetupDialog::OnSettingChanged)
    EVT_TEXT(ID_TOURNAMENT_KEY, SetupDialog::OnSettingChanged)
    EVT_CLOSE(SetupDialog::OnClose)
wxEND_EVENT_TABLE()

SetupDialog::SetupDialog(const wxString& initialPage, wxWindow* parent, wxWindowID id, const wxString& title,
                         const wxPoint& pos, const wxSize& size, long style, SetupServices setupServices)
    : wxDialog(parent, id, title, pos, size, style, "dialog"), services(std::move(setupServices))
{
    // The room flags come from the services first, else from the parent window when it implements
    // SetupRoomFlags. They may stay null, and then the Room* helpers fall back on the stored
    // settings.
    roomFlags = services.roomFlags != nullptr ? services.roomFlags : dynamic_cast<SetupRoomFlags*>(parent);

    const wxSize client = GetSize();
    // The first notebook size is the dialog's starting size minus room for the button row; the
    // minimum size set below replaces it.
    notebook = new wxNotebook(this, ID_NOTEBOOK, wxPoint(6, 2), wxSize(client.x - 20, client.y - 70), 0,
                              "System NoteBook");
    // Pages are built through member-function pointers in tab order. Each builder runs on a panel
    // already parented to the notebook.
    struct PageSpec { int id; const char* title; void (SetupDialog::*build)(wxPanel*); };
    const PageSpec pages[] = {
        {ID_PAGE_GENERAL, "General", &SetupDialog::CreateGeneralPage},
        {ID_PAGE_RULES, "Rules/Scoring", &SetupDialog::CreateRulesPage},
        {ID_PAGE_SERVER, "Server/Sneakernet", &SetupDialog::CreateServerPage},
        {ID_PAGE_HARDWARE, "Hardware", &SetupDialog::CreateHardwarePage},
        {ID_PAGE_DATABASE, "Database", &SetupDialog::CreateDatabasePage},
    };
    for (const PageSpec& spec : pages) {
        // Builders store their controls in members that OnApply reads without null checks, so
        // every page must be built before any Apply.
        auto* page = new wxPanel(notebook, spec.id);
        (this->*spec.build)(page);
        notebook->AddPage(page, wxGetTranslation(spec.title));
    }
    // The starting size must not cap the pages: the dialog is fitted to
    // the largest page, wide enough to show every tab.
    wxSize pagesSize = notebook->GetBestSize();
    // Width is at least 560 so all five tab labels fit. The height is the tallest page's.
    notebook->SetMinSize(wxSize(std::max(pagesSize.x, 560), pagesSize.y));

    auto* ok = new wxButton(this, wxID_OK, _("OK"));
    auto* cancel = new wxButton(this, wxID_CANCEL, _("Cancel"));
    applyButton = new wxButton(this, wxID_APPLY, _("Apply"));
    // Stays disabled until a handler calls EnableApply; OnApply disables it again after saving.
    applyButton->Disable();

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(notebook, 1, wxEXPAND | wxALL, 5);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    for (wxButton* b : {ok, cancel, applyButton})
        buttons->Add(b, 0, wxALIGN_CENTRE | wxALL, 5);
    top->Add(buttons, 0, wxEXPAND | wxALL, 5);

    // initialPage is compared exactly with the translated tab text. With no match, for instance
    // the empty string ShowSetupDialog passes, the first tab stays selected.
    for (size_t i = 0; i < notebook->GetPageCount(); ++i)
        if (notebook->GetPageText(i) == initialPage)
            notebook->SetSelection(i);
    ok->SetFocus();
    SetAutoLayout(true);
    SetSizer(top);
    top->Fit(this);
    // After Fit, the size hints stop the user from shrinking the dialog below its contents.
    top->SetSizeHints(this);
    Centre(wxBOTH);
}

void SetupDialog::CreateGeneralPage(wxPanel* page)
{
    auto* box = new wxStaticBoxSizer(wxVERTICAL, page, _("Zorvane General Information"));
    wxWindow* in = box->GetStaticBox();
    auto addText = [&](const wxString& text) {
        box->Add(new wxStaticText(in, wxID_ANY, text), 1, wxEXPAND | wxALL, 5);
    };
    addText(wxString::Format(_("Version: %s\nBuilt: %s"), programVersion, BuildStamp()));
    // Without a seat interface, BogoLoops shows 0 and the interface version is empty.
    addText(wxString::Format(_("BogoLoops: %d"), theSeatInterface != nullptr ? theSeatInterface->GetBogoLoops() : 0));
    addText(wxString::Format(_("Interface: %s"),
                             theSeatInterface != nullptr ? theSeatInterface->GetVersion() : wxString()));
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    demoMode = new wxCheckBox(in, ID_FLAG, _("Demo Mode: "));
    // Shows the room window's live flag when room flags exist, else the stored setting.
    demoMode->SetValue(RoomDemoMode());
    row->Add(demoMode, 1, wxEXPAND | wxALL, 5);
    row->Add(new wxButton(in, ID_CHANGE_RESOLUTION, _("Change Resolution")), 1, wxEXPAND | wxALL, 5);
    box->Add(row, 1, wxEXPAND | wxALL, 5);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(box, 1, wxEXPAND | wxALL, 5);
    FinishPage(page, sizer);
}

void SetupDialog::CreateRulesPage(wxPanel* page)
{
    // The method list comes from the rule controller. The stored method picks the index that is
    // selected below.
    const wxArrayString methods = RulesMethodNames(*theController);
    const int selected = FindMethodIndex(methods, SettingText(StationKey::RuleMethod));
    const wxString shownOrganization = ShownOrganization(SettingText(StationKey::MainView));

    auto* rules = new wxStaticBoxSizer(wxVERTICAL, page, wxControl::EscapeMnemonics(_("Scoring & Rules")));
    wxWindow* in = rules->GetStaticBox();
    rules->Add(new wxStaticText(in, wxID_ANY, _("Organization")), 1, wxEXPAND | wxALL, 5);
    organization = new wxComboBox(in, ID_ORGANIZATION, shownOrganization, wxDefaultPosition, wxDefaultSize,
                                  Strings(kOrganizations, std::size(kOrganizations)), wxCB_READONLY);
    organization->SetStringSelection(shownOrganization);
    rules->Add(organization, 1, wxEXPAND | wxALL, 5);
    rules->Add(new wxStaticText(in, wxID_ANY, _("Rules/Method")), 1, wxEXPAND | wxALL, 5);
    rulesMethod = new wxComboBox(in, ID_RULES_METHOD, wxString(), wxDefaultPosition, wxDefaultSize, methods,
                                 wxCB_READONLY);
    // Selecting in an empty list is skipped; the combo then stays blank and OnApply passes an
    // empty method.
    if (!methods.empty())
        rulesMethod->SetSelection(selected);
    rules->Add(rulesMethod, 1, wxEXPAND | wxALL, 5);

    auto* options = new wxStaticBoxSizer(wxVERTICAL, page, _("Change Rules/Scoring Options"));
    wxWindow* in2 = options->GetStaticBox();
    options->Add(new wxStaticText(in2, wxID_ANY,
                                  _("Change Scoring Options/Rule Options for the above organization and method.")),
                 1, wxEXPAND | wxALL, 5);
    ruleOptionsButton = new wxButton(in2, ID_RULE_OPTIONS, _("Options"));
    options->Add(ruleOptionsButton, 1, wxEXPAND | wxALL, 5);
    // Red exactly while the loaded quiz's rule values differ from the
    // defaults.
    ruleOptionsButton->SetBackgroundColour(theModel->AreRuleOptionsDefault() ? organization->GetBackgroundColour()
                                                                             : wxColour(255, 0, 0));

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(rules, 1, wxEXPAND | wxALL, 5);
    sizer->Add(options, 1, wxEXPAND | wxALL, 5);
    FinishPage(page, sizer);
}

void SetupDialog::CreateServerPage(wxPanel* page)
{
    // Nothing on this page grows.
    auto* exchange = new wxStaticBoxSizer(wxVERTICAL, page, _("Export/Import (Sneaker Net)"));
    wxWindow* in = exchange->GetStaticBox();
    exchange->Add(new wxButton(in, ID_EXPORT_WIZARD, _("Export/Import Wizard")), 0, wxALL, 5);
    useImportedNames = new wxCheckBox(in, ID_USE_IMPORTED_NAMES, _("Use Imported Names"));
    // These fields start from the live controller and model, not from the stored settings. OnApply
    // writes both.
    useImportedNames->SetValue(theController->GetUseImportedNames());
    exchange->Add(useImportedNames, 0, wxALL, 5);

    auto* server = new wxStaticBoxSizer(wxVERTICAL, page, _("Tournament Server"));
    wxWindow* in2 = server->GetStaticBox();
    server->Add(new wxStaticText(in2, wxID_ANY,
                                 _("IP Address/Hostname:\nExample(s): 192.168.2.1 or\n        quizserver.example.org")),
                0, wxALL, 5);
    // Editing raises EVT_TEXT, which only enables Apply; the address takes effect on Apply.
    serverAddress = new wxTextCtrl(in2, ID_SERVER_ADDRESS, theModel->GetServerHost());
    server->Add(serverAddress, 0, wxEXPAND | wxALL, 5);
    server->Add(new wxStaticText(in2, wxID_ANY, _("Tournament key:\nExample: 251kqwe")), 0, wxALL, 5);
    tournamentKey = new wxTextCtrl(in2, ID_TOURNAMENT_KEY, theModel->GetTournamentKey());
    server->Add(tournamentKey, 0, wxEXPAND | wxALL, 5);
    server->Add(new wxStaticText(in2, wxID_ANY, _("Physical Bldg/Room")), 0, wxALL, 5);
    bldgRoom = new wxTextCtrl(in2, ID_BLDG_ROOM, theModel->GetBldgRoom());
    server->Add(bldgRoom, 0, wxEXPAND | wxALL, 5);
    useServer = new wxCheckBox(in2, ID_USE_SERVER, _("Use the Server: "));
    useServer->SetValue(theController->GetUseServer());
    server->Add(useServer, 0, wxALL, 5);
    server->Add(new wxButton(in2, ID_CHECK_IN, _("Check in with the Server")), 0, wxALL, 5);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(exchange, 0, wxEXPAND | wxALL, 5);
    sizer->Add(server, 0, wxEXPAND | wxALL, 5);
    FinishPage(page, sizer);
}

void SetupDialog::CreateHardwarePage(wxPanel* page)
{
    const wxString kind = ShownInterfaceKind(SettingText(StationKey::InterfaceType));
    // Remembered because the read-only combo cannot show a stored kind it does not list;
    // InterfaceText falls back on it.
    openingKind = kind;

    auto* outer = new wxStaticBoxSizer(wxVERTICAL, page, _("Hardware Information"));
    wxWindow* in = outer->GetStaticBox();

    auto* kindBox = new wxStaticBoxSizer(wxVERTICAL, in, _("Interface Type"));
    wxWindow* k = kindBox->GetStaticBox();
    const char* const offered[] = {kLpt, kTrellan};
    // Only Lpt and Trellan are offered, although ShownInterfaceKind can return the Halvern kind.
    interfaceType = new wxComboBox(k, ID_INTERFACE_TYPE, kind, wxDefaultPosition, wxDefaultSize,
                                   Strings(offered, std::size(offered)), wxCB_READONLY);
    interfaceType->SetStringSelection(kind);
    kindBox->Add(interfaceType, 1, wxEXPAND | wxALL, 5);
    kindBox->Add(new wxButton(k, ID_INTERFACE_OPTIONS, _("Options")), 1, wxEXPAND | wxALL, 5);
    kindBox->Add(new wxButton(k, ID_DIAGNOSE, _("Diagnose Interface Box")), 1, wxEXPAND | wxALL, 5);

    auto* seatBox = new wxStaticBoxSizer(wxVERTICAL, in, _("Seat Type"));
    wxWindow* s = seatBox->GetStaticBox();
    // Type 1 is assumed without an interface. Any type other than 2 selects the first entry.
    const int type = theSeatInterface != nullptr ? theSeatInterface->GetSeatType() : 1;
    seatType = new wxComboBox(s, ID_SEAT_TYPE, wxString(), wxDefaultPosition, wxDefaultSize,
                              Strings(kSeatTypes, std::size(kSeatTypes)), wxCB_READONLY);
    seatType->SetSelection(type == 2 ? 1 : 0);
    seatBox->Add(seatType, 1, wxEXPAND | wxALL, 5);
    seatBox->Add(new wxButton(s, ID_DROP_ADD_SEATS, _("Drop/Add Seats")), 1, wxEXPAND | wxALL, 5);
    seatBox->Add(new wxStaticText(s, wxID_ANY, _("Says seat name when button pushed")), 1, wxEXPAND | wxALL, 5);
    testSeats = new wxCheckBox(s, ID_FLAG, _("Test Seats: "));
    testSeats->SetValue(theSeatInterface != nullptr && theSeatInterface->GetTestSeats());
    seatBox->Add(testSeats, 1, wxEXPAND | wxALL, 5);
    speaker = new wxCheckBox(s, ID_SPEAKER, _("Use System Speaker on Jumps: "));
    speaker->SetValue(RoomSpeakerBeep());
    seatBox->Add(speaker, 1, wxEXPAND | wxALL, 5);

    outer->Add(kindBox, 1, wxEXPAND | wxALL, 5);
    outer->Add(seatBox, 1, wxEXPAND | wxALL, 5);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(outer, 1, wxEXPAND | wxALL, 5);
    FinishPage(page, sizer);
}

// Adds nothing, so the Database tab shows an empty panel.
void SetupDialog::CreateDatabasePage(wxPanel*)
{
}

// ---- room-window flags ------------------------------------------------------

bool SetupDialog::RoomDemoMode()
{
    if (roomFlags != nullptr)
        return roomFlags->IsDemoMode();
    return SettingBool(StationKey::DemoMode);
}

// Without room flags nothing changes here; OnApply still stores the demo setting itself.
void SetupDialog::SetRoomDemoMode(bool on)
{
    if (roomFlags != nullptr)
        roomFlags->SetDemoMode(on);
}

bool SetupDialog::RoomSpeakerBeep()
{
    if (roomFlags != nullptr)
        return roomFlags->GetSystemSpeakerBeep();
    return SettingBool(StationKey::UseSystemSpeakerBeep);
}

// With room flags, the configuration is not touched here. Without them, the setting is written and
// saved at once.
void SetupDialog::SetRoomSpeakerBeep(bool on)
{
    if (roomFlags != nullptr) {
        roomFlags->SetSystemSpeakerBeep(on);
    } else if (theConfig != nullptr) {
        theConfig->setConfig(StationKey::UseSystemSpeakerBeep, on ? "true" : "false");
        theConfig->saveConfig();
    }
}

// ---- Apply ------------------------------------------------------------------

void SetupDialog::ReplaceSeatInterface(const wxString& kind)
{
    // Stops the current interface first. If its thread is still running, the function returns
    // before anything is stored or made, so theSeatInterface and the stored kind are unchanged.
    SeatInterface* old = theSeatInterface;
    if (old != nullptr) {
        old->Stop(0);
        // A second interface scanning the same seats beside a thread that is
        // still running would report every jump twice: keep the old one.
        if (old->IsRunning()) {
            wxMessageBox(_("The old seat interface did not stop, so the new one was not started.\nTry Apply again."),
                         _("Interface"), wxOK | wxCENTRE, this);
            return;
        }
    }
    // Stored only once the old interface has stopped, so the setting never names an interface that
    // was refused.
    Store(StationKey::InterfaceType, kind);
    SeatInterface* made = nullptr;
    // A factory from the services takes precedence over the built-in classes, and it may return
    // null; OnApply checks for that. Any kind other than Halvern or Trellan gets the Lpt
    // interface.
    if (services.makeInterface) {
        made = services.makeInterface(kind);
    } else if (kind == kHalvern) {
        made = new USBInterface();
    } else if (kind == kTrellan) {
        made = new TrellanInterface();
    } else {
        made = new LptInterface();
    }
    // The replaced interface stays allocated: its seat events may still be
    // queued for the room window.
    theSeatInterface = made;
}

// Applies every page in a fixed order, reading each control's value at this moment. Even unchanged
// values are written again, and the seat interface is rebuilt every time. The configuration is
// saved once, at the end.
void SetupDialog::OnApply(wxCommandEvent& event)
{
    // 1. demo mode
    const bool demo = demoMode->GetValue();
    SetRoomDemoMode(demo);
    Store(StationKey::DemoMode, SettingBoolText(demo));

    // 2-3. organization: only one is implemented; StationKey::MainView is never written
    const wxString organizationText = organization->GetValue();
    // The method is read before the organization check, so it is applied as chosen even when that
    // check resets the organization combo.
    const wxString method = rulesMethod->GetValue();
    // A non-Nazarene choice brings up OnOrganizationSelected's message and resets the combo. No
    // organization setting is stored.
    if (!organizationText.IsSameAs(kOrganizations[kNazarene], false)) {
        OnOrganizationSelected(event);
        organization->SetSelection(kNazarene);
    }

    // 4. the rules method, recorded in the quiz on every Apply
    theController->SetRulesMethod(method);
    Store(StationKey::RuleMethod, method);

    // 5. imported names
    const bool imported = useImportedNames->GetValue();
    Store(StationKey::UseImportedNames, SettingBoolText(imported));
    theController->SetUseImportedNames(imported);

    // 6. the tournament server
    const wxString address = serverAddress->GetValue();
    const wxString key = tournamentKey->GetValue();
    const wxString room = bldgRoom->GetValue();
    theController->SetServerAddress(address);
    theController->SetTournamentKey(key);
    theModel->SetBldgRoom(room);
    Store(StationKey::IpName, address);
    Store(StationKey::TournamentKey, key);
    Store(StationKey::BldgRoom, room);

    // 7. server use
    const bool serverUse = useServer->GetValue();
    Store(StationKey::UseServer, SettingBoolText(serverUse));
    theController->SetUseServer(serverUse);

    // 8. speaker
    SetRoomSpeakerBeep(speaker->GetValue());

    // 9-10. the seat interface, rebuilt even when the kind is unchanged
    const wxString kind = InterfaceText();
    const wxString seats = seatType->GetValue();
    // Each known kind is passed as its canonical constant, whatever its case in the combo. An
    // unknown kind only warns and resets the combo to the first entry, so no interface is rebuilt
    // on this Apply.
    if (kind.IsSameAs(kHalvern, false))
        ReplaceSeatInterface(kHalvern);
    else if (kind.IsSameAs(kTrellan, false))
        ReplaceSeatInterface(kTrellan);
    else if (kind.IsSameAs(kLpt, false))
        ReplaceSeatInterface(kLpt);
    else {
        OnInterfaceTypeSelected(event);
        interfaceType->SetSelection(0);
    }

    // 11-12. on whichever interface is current now
    if (theSeatInterface != nullptr) {
        theSeatInterface->SetTestSeats(testSeats->GetValue());
        // Seat types are compared with the untranslated names. Any other text is logged and leaves
        // the seat type unchanged.
        if (seats == kSeatTypes[0])
            theSeatInterface->SetSeatType(1);
        else if (seats == kSeatTypes[1])
            theSeatInterface->SetSeatType(2);
        else
            logError(ZV_HERE, "Illegal seat type %s", toNarrow(seats).c_str());
    }

    // 13-14.
    if (theConfig != nullptr)
        theConfig->saveConfig();
    if (applyButton != nullptr)
        applyButton->Disable();
}

void SetupDialog::OnOK(wxCommandEvent& event)
{
    // Apply runs in full before the dialog closes with wxID_OK. Cancel is left to wxDialog's own
    // wxID_CANCEL handling and applies nothing.
    OnApply(event);
    EndModal(wxID_OK);
}

// The event is neither skipped nor vetoed, so wxDialog's default close handling never runs.
void SetupDialog::OnClose(wxCloseEvent&)
{
    // The close box does nothing: only OK and Cancel end the dialog.
}

// ---- handlers ---------------------------------------------------------------

void SetupDialog::EnableApply()
{
    // Events can arrive while the pages are built, before the button exists.
    if (applyButton != nullptr)
        applyButton->Enable();
}

void SetupDialog::OnDropAddSeats(wxCommandEvent&)
{
    // Enables Apply whether or not the services provide the action.
    if (services.dropAddSeats)
        services.dropAddSeats(this);
    else
        logInfo(ZV_HERE, "Drop/Add a Quiz Seat is not available");
    EnableApply();
}

void SetupDialog::OnDiagnoseInterface(wxCommandEvent&)
{
    // The message appears both when there is no interface and when Diagnose reports failure.
    if (theSeatInterface == nullptr || !theSeatInterface->Diagnose())
        wxMessageBox(_("This interface box can not be diagnosed or tested. Sorry!"), _("Interface"),
                     wxOK | wxCENTRE, this);
    EnableApply();
}

// Does not enable Apply, because it changes no value on these pages.
void SetupDialog::OnInterfaceOptions(wxCommandEvent&)
{
    // The interface installed now, not the kind chosen in the combo.
    if (theSeatInterface != nullptr)
        theSeatInterface->ShowOptionsDialog();
}

void SetupDialog::OnServerCheckIn(wxCommandEvent&)
{
    // Uses the address already applied, not the text being edited.
    if (theController->CheckInWithServer(true))
        wxMessageBox(_("Server Check In Successful\nNamelist & Schedules Downloaded."), _("Check in with the Server"),
                     wxOK | wxCENTRE, this);
    else
        wxMessageBox(_("Something failed? Check the server name/address"), _("Check in with the Server"),
                     wxOK | wxCENTRE, this);
}

void SetupDialog::OnChangeResolution(wxCommandEvent&)
{
    // Acts only when the parent is a top-level window. The size changes at once, not on Apply,
    // which is merely enabled.
    auto* room = dynamic_cast<wxTopLevelWindow*>(GetParent());
    if (room != nullptr) {
        const RoomSize next = NextRoomSize(room->GetSize().x);
        room->SetSize(next.size);
        room->ShowFullScreen(next.fullScreen, wxFULLSCREEN_ALL);
        room->Refresh(true);
    }
    EnableApply();
}

void SetupDialog::OnRuleOptions(wxCommandEvent&)
{
    {
        // Scoped so the options dialog is destroyed before the colour below is worked out from the
        // model it may have changed.
        RuleOptionsDialog options(this, wxID_ANY, _("Zorvane -- Change Quiz Options"));
        options.ShowModal();
    }
    EnableApply();
    // Turns red when the options now differ from the defaults. Otherwise it takes this dialog's
    // background colour, where CreateRulesPage used the combo's.
    ruleOptionsButton->SetBackgroundColour(theModel->AreRuleOptionsDefault() ? GetBackgroundColour()
                                                                             : wxColour(255, 0, 0));
    ruleOptionsButton->Refresh();
}

void SetupDialog::OnExportImportWizard(wxCommandEvent&)
{
    // Runs modally and does not enable Apply.
    ExportDialog exportDialog(this, wxID_ANY, _("Zorvane Export"));
    exportDialog.ShowModal();
}

// Like the handlers below, it only enables Apply; the checked value is read at Apply.
void SetupDialog::OnFlagCheck(wxCommandEvent&)
{
    EnableApply();
}

void SetupDialog::OnSettingChanged(wxCommandEvent&)
{
    EnableApply();
}

void SetupDialog::OnSystemSpeakerCheck(wxCommandEvent&)
{
    EnableApply();
}

void SetupDialog::OnRuleMethodSelected(wxCommandEvent&)
{
    EnableApply();
}

// Any choice is reset to Nazarene, so the combo can never hold another organization. It is also
// called from OnApply and does not enable Apply.
void SetupDialog::OnOrganizationSelected(wxCommandEvent&)
{
    wxMessageBox(_("Only the Nazarene Organization is implemented. Sorry!"), _("Organization"), wxOK | wxCENTRE,
                 this);
    organization->SetValue(kOrganizations[kNazarene]);
    organization->SetSelection(kNazarene);
}

wxString SetupDialog::InterfaceText() const
{
    // A read-only list cannot show a kind it does not offer ("USB Halvern"):
    // until the operator chooses, the stored kind stands.
    return interfaceType->GetSelection() == wxNOT_FOUND ? openingKind : interfaceType->GetValue();
}

// Warns for any kind other than Lpt and Trellan, such as a stored Halvern kind left unchosen, but
// still enables Apply.
void SetupDialog::OnInterfaceTypeSelected(wxCommandEvent&)
{
    const wxString kind = InterfaceText();
    if (!kind.IsSameAs(kLpt, false) && !kind.IsSameAs(kTrellan, false))
        wxMessageBox(_("That interface is not implemented. Sorry!"), _("Interface"), wxOK | wxCENTRE, this);
    EnableApply();
}

void ShowSetupDialog(wxWindow* parent, const SetupServices& services)
{
    // The empty page name opens the first tab. The 450x450 size only seeds the notebook's first
    // size before the constructor fits the dialog to its pages.
    SetupDialog dialog(wxString(), parent, wxID_ANY, _("Zorvane Properties"), wxDefaultPosition, wxSize(450, 450),
                       wxDEFAULT_DIALOG_STYLE, services);
    dialog.ShowModal();
}
