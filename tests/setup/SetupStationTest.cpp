// The station setup, rule options and parallel-port options dialogs against
// a real tournament file with the live model and controller; seat kinds on
// the simulated port and a serial search that finds nothing.
#include "../jobs/LoopbackPeer.h"
#include "../scoresheet/StationFixture.h"

#include <filesystem>
#include <memory>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/spinbutt.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "LptInterface.h"
#include "LptOptionDialog.h"
#include "RuleOptionsDialog.h"
#include "SetupDialog.h"
#include "TrellanInterface.h"
#include "ZvPortIO.h"
#include "ZvSerialEnum.h"

using namespace station_test;

namespace {

// The room window as the setup dialog sees it: a plain frame with the two
// station flags.
class RoomStandIn : public wxFrame, public SetupRoomFlags
{
public:
    // Starts at 1024x768 at the origin, so the resolution test can assert a width of 1024 before
    // stepping it.
    RoomStandIn() : wxFrame(nullptr, wxID_ANY, "Room", wxPoint(0, 0), wxSize(1024, 768)) {}
    bool IsDemoMode() override { return demo; }
    void SetDemoMode(bool on) override { demo = on; }
    bool GetSystemSpeakerBeep() override { return beep; }
    // Writes the flag to the settings and saves at once in lower-case "true"/"false"; this is why
    // the apply test looks for "/UseSystemSpeakerBeep=false" while the other flags read
    // TRUE/FALSE.
    void SetSystemSpeakerBeep(bool on) override
    {
        beep = on;
        theConfig->setConfig("/UseSystemSpeakerBeep", on ? "true" : "false");
        theConfig->saveConfig();
    }
    bool demo = false;
    bool beep = false;
};

// A seat interface whose scanning thread never ends when asked.
class StuckSeats : public SeatInterface
{
public:
    // The thread is marked running, so the setup dialog has to try to stop this interface before
    // it can replace it.
    StuckSeats() { running = true; }
    // Counts each call and returns -1 without clearing running. The dialog then keeps this
    // interface, shows the "did not stop" box and builds nothing, as AnInterfaceThatWillNotStop
    // checks.
    int Stop(int) override
    {
        ++stops;
        return -1;
    }
    int stops = 0;
};

// Runs the setup dialog over the station fixture. A plain seat interface is installed, and a
// serial system is rooted in empty folders. Each interface kind the dialog asks for is recorded,
// so tests can check which kinds were built and how many.
class SetupTest : public StationFixture
{
protected:
    void SetUp() override
    {
        StationFixture::SetUp();
        // Both roots of the serial system are empty folders, so the Trellan interface's search
        // finds no box.
        std::filesystem::create_directories("nosys");
        std::filesystem::create_directories("nodev");
        ports = std::make_unique<zv::SerialPortSystem>("nosys", "nodev");
        plain = std::make_unique<SeatInterface>();
        // Gives Apply a current interface to stop and replace. TearDown clears this global before
        // made and plain free what it may point to.
        theSeatInterface = plain.get();
        // Every interface the dialog builds goes through Make, so no real port is opened.
        services.makeInterface = [this](const wxString& kind) { return Make(kind); };
        PlayQuiz();
    }

    void TearDown() override
    {
        // Cleared first so the global never dangles once made and plain release their interfaces.
        theSeatInterface = nullptr;
        made.clear();
        plain.reset();
        StationFixture::TearDown();
    }

    // "Lpt Interface" gets an Lpt interface on the simulated mux. Any other kind, including
    // unoffered ones such as "USB Halvern", gets a Trellan interface on the empty serial system.
    // made keeps ownership; the caller gets a raw pointer.
    SeatInterface* Make(const wxString& kind)
    {
        SeatServices seatServices;
        seatServices.appReady = [] { return true; };
        kinds.push_back(kind);
        if (kind == "Lpt Interface") {
            LptServices lpt;
            lpt.port = &mux;
            // Sounds are swallowed, so nothing plays during the tests.
            lpt.playSound = [](const std::string&) {};
            made.push_back(std::make_unique<LptInterface>(seatServices, lpt));
        } else {
            made.push_back(std::make_unique<TrellanInterface>(seatServices, TrellanServices{ports.get()}));
        }
        return made.back().get();
    }

    std::unique_ptr<SetupDialog> Open()
    {
        auto d = std::make_unique<SetupDialog>(wxString(), room, wxID_ANY, "Zorvane Properties", wxDefaultPosition,
                                               wxSize(450, 450), wxDEFAULT_DIALOG_STYLE, services);
        d->Show();
        guitest::Pump(50);
        return d;
    }

    // Sends the button event straight to the window's handler, with the child of that id as
    // sender. Unlike ClickWithMouse, this works while the button is disabled;
    // AStoredKindThatIsNotOffered relies on that to apply with Apply still greyed.
    static void Click(wxWindow* target, int id)
    {
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(target->FindWindow(id));
        target->GetEventHandler()->ProcessEvent(click);
    }

    // Counts quiz rows of the model's current tdrri that also satisfy the SQL condition where;
    // "1=1" counts all of them.
    int Count(const std::string& where)
    {
        return std::stoi(QueryRows(dbPath, "select count(*) from quiz where tdrri=" + std::to_string(M().GetTdrri())
                                               + " and " + where)
                             .at(0));
    }

    // A key that was never written reads as an empty string, which the refused-address test
    // expects.
    std::string Setting(const char* key) { return theConfig->getConfig(key).utf8_string(); }

    RoomStandIn* room = new RoomStandIn;   // destroyed with the toolkit's windows
    // The simulated port answers at 0x378, where the Lpt interface starts; SetBase moves it.
    zv::SimulatedSeatMux mux{0x378};
    std::unique_ptr<zv::SerialPortSystem> ports;
    std::unique_ptr<SeatInterface> plain;
    std::vector<std::unique_ptr<SeatInterface>> made;
    std::vector<wxString> kinds;
    SetupServices services;
};

// ---- station setup --------------------------------------------------------------

TEST_F(SetupTest, ApplyWithNothingChangedRebuildsTheInterfaceAndRewritesEveryKey)
{
    // Taken beforehand because every Apply adds one 'RM' row, even when the method is unchanged.
    const int methodsBefore = Count("event='RM'");
    auto d = Open();
    EXPECT_FALSE(d->GetApplyButton()->IsEnabled());
    d->GetDemoMode()->SetValue(true);   // no event: Apply stays disabled
    // Enabled by hand so the real mouse click below is delivered.
    d->GetApplyButton()->Enable();
    guitest::ClickWithMouse(d->GetApplyButton());

    // No "/InterfaceType" stored: the Trellan kind, whose search finds no box.
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(theSeatInterface, made[0].get());
    EXPECT_NE(dynamic_cast<TrellanInterface*>(theSeatInterface), nullptr);
    // One 'RM' row is added although the rule method did not change.
    EXPECT_EQ(Count("event='RM'"), methodsBefore + 1);
    EXPECT_FALSE(d->GetApplyButton()->IsEnabled());
    EXPECT_TRUE(room->demo);

    // Apply writes each key, using defaults for keys that were never set. With no stored kind, the
    // Trellan kind and seat type 1 are written.
    const std::string file = Settings();
    for (const char* line : {"/DemoMode=TRUE", "/RuleMethod=Tournament", "/UseImportedNames=FALSE",
                             "/Tournament/IpName=", "/Tournament/Key=", "/Tournament/BldgRoom=",
                             "/Tournament/UseServer=FALSE", "/UseSystemSpeakerBeep=false",
                             "/InterfaceType=Kestavar USB Trellan", "/SeatType=1"})
        EXPECT_NE(file.find(line), std::string::npos) << line << "\n" << file;
    // The organization key is left alone by Apply, as the Wesleyan test also shows.
    EXPECT_EQ(file.find("MainView"), std::string::npos);

    // Applying again builds yet another interface of the stored kind; the
    // replaced one is stopped and kept.
    d->GetInterfaceType()->SetStringSelection("Lpt Interface");
    // Selection index 1 is stored and applied as seat type 2, as the checks below on the interface
    // and "/SeatType" show.
    d->GetSeatType()->SetSelection(1);
    d->GetTestSeats()->SetValue(true);
    Click(d.get(), wxID_APPLY);
    ASSERT_EQ(made.size(), 2u);
    // The replaced Trellan interface has its thread ended but still lives in made.
    EXPECT_TRUE(made[0]->ThreadEnded());
    auto* lpt = dynamic_cast<LptInterface*>(theSeatInterface);
    ASSERT_NE(lpt, nullptr);
    EXPECT_TRUE(lpt->GetTestSeats());
    EXPECT_EQ(lpt->GetSeatType(), 2);
    EXPECT_EQ(Setting("/InterfaceType"), "Lpt Interface");
    EXPECT_EQ(Setting("/SeatType"), "2");
}

TEST_F(SetupTest, AStoredKindThatIsNotOfferedIsStillShownAndApplied)
{
    WriteSettings("/InterfaceType=usb halvern\n");
    auto d = Open();
    EXPECT_EQ(d->GetInterfaceType()->GetCount(), 2u);   // not offered, so nothing is selected
    EXPECT_EQ(d->GetInterfaceType()->GetSelection(), wxNOT_FOUND);
    Click(d.get(), wxID_APPLY);
    EXPECT_EQ(kinds, std::vector<wxString>{"USB Halvern"});
    EXPECT_EQ(Setting("/InterfaceType"), "USB Halvern");
}

TEST_F(SetupTest, TheEditedServerFieldsGoToTheControllerAndTheSettings)
{
    auto d = Open();
    d->GetServerAddress()->SetValue("quiz.example.org");   // the change event enables Apply
    EXPECT_TRUE(d->GetApplyButton()->IsEnabled());
    d->GetTournamentKey()->SetValue("251kqwe");
    d->GetBldgRoom()->SetValue("Chapel 2");
    d->GetUseServer()->SetValue(true);
    d->GetUseImportedNames()->SetValue(true);
    Click(d.get(), wxID_APPLY);
    // Applied server fields land in the model and controller as well as in the settings.
    EXPECT_EQ(M().GetServerHost(), "quiz.example.org");
    EXPECT_EQ(M().GetTournamentKey(), "251kqwe");
    EXPECT_EQ(M().GetBldgRoom(), "Chapel 2");
    EXPECT_TRUE(C().GetUseServer());
    EXPECT_TRUE(C().GetUseImportedNames());
    EXPECT_EQ(Setting("/Tournament/IpName"), "quiz.example.org");
    EXPECT_EQ(Setting("/Tournament/Key"), "251kqwe");
    EXPECT_EQ(Setting("/Tournament/BldgRoom"), "Chapel 2");
    EXPECT_EQ(Setting("/Tournament/UseServer"), "TRUE");
    EXPECT_EQ(Setting("/UseImportedNames"), "TRUE");
}

TEST_F(SetupTest, AWesleyanStationIsShownWesleyanButOnlyNazareneIsApplied)
{
    WriteSettings("MainView=Wesleyan\n");
    auto d = Open();
    EXPECT_EQ(d->GetOrganization()->GetValue(), "Wesleyan");
    SeenBox seen;
    // wxTEST_DIALOG answers the message box that Apply shows modally and records its text in seen.
    wxTEST_DIALOG(Click(d.get(), wxID_APPLY), ExpectBox(seen));
    EXPECT_EQ(seen.message, "Only the Nazarene Organization is implemented. Sorry!");
    EXPECT_EQ(seen.caption, "Organization");
    // The combo falls back to Nazarene on screen, while the stored MainView stays Wesleyan.
    EXPECT_EQ(d->GetOrganization()->GetValue(), "Nazarene");
    EXPECT_NE(Settings().find("MainView=Wesleyan"), std::string::npos);
}

TEST_F(SetupTest, TheCloseBoxLeavesTheDialogOpenAndCancelClosesIt)
{
    auto d = Open();
    // The close box is ignored; only Cancel hides the dialog, and neither path builds an
    // interface.
    d->Close();
    guitest::Pump(50);
    EXPECT_TRUE(d->IsShown());
    Click(d.get(), wxID_CANCEL);
    guitest::Pump(50);
    EXPECT_FALSE(d->IsShown());
    EXPECT_TRUE(made.empty());
}

TEST_F(SetupTest, ChangeResolutionStepsTheRoomWindowByItsActualWidth)
{
    room->Show();
    guitest::Pump(100);
    ASSERT_EQ(room->GetSize().x, 1024);
    auto d = Open();
    Click(d.get(), 6759);
    guitest::Pump(100);
    // Width 1024 steps to 1280x1024, windowed, the same step NextRoomSize gives.
    EXPECT_EQ(room->GetSize(), wxSize(1280, 1024));
    EXPECT_FALSE(room->IsFullScreen());
    // A size change counts as an unapplied change, so Apply becomes enabled.
    EXPECT_TRUE(d->GetApplyButton()->IsEnabled());
}

TEST_F(SetupTest, CheckInContactsTheAppliedAddressNotTheEditedOne)
{
    // The two peers answer differently, so the counts below show which address the check-in used.
    LoopbackPeer applied([](const std::string&) { return HttpOk("names\r\n"); });
    LoopbackPeer edited([](const std::string&) { return HttpOk("other\r\n"); });
    C().SetServerAddress("127.0.0.1:" + std::to_string(applied.Port()));
    auto d = Open();
    d->GetServerAddress()->SetValue("127.0.0.1:" + std::to_string(edited.Port()));
    SeenBox seen;
    // The check-in goes to the controller's stored address, not to the text just typed into the
    // server field.
    wxTEST_DIALOG(Click(d.get(), 6756), ExpectBox(seen));
    EXPECT_EQ(applied.Count(), 1u);
    EXPECT_EQ(edited.Count(), 0u);
    EXPECT_EQ(seen.message, "Server Check In Successful\nNamelist & Schedules Downloaded.");
    EXPECT_EQ(seen.caption, "Check in with the Server");

    // With the applied peer stopped, the same check-in fails and shows the server-address message
    // instead.
    applied.Stop();
    wxTEST_DIALOG(Click(d.get(), 6756), ExpectBox(seen));
    EXPECT_EQ(seen.message, "Something failed? Check the server name/address");
}

TEST_F(SetupTest, AnInterfaceThatWillNotStopIsKeptAndTheLaterStepsStillRun)
{
    StuckSeats stuck;
    // This replaces plain with a stack object; the test restores plain at its end so no pointer to
    // this object outlives it.
    theSeatInterface = &stuck;
    WriteSettings("/InterfaceType=Lpt Interface\n");
    auto d = Open();
    d->GetTestSeats()->SetValue(true);
    d->GetSeatType()->SetSelection(1);
    SeenBox seen;
    wxTEST_DIALOG(Click(d.get(), wxID_APPLY), ExpectBox(seen));
    EXPECT_EQ(seen.message, "The old seat interface did not stop, so the new one was not started.\nTry Apply again.");
    EXPECT_EQ(seen.caption, "Interface");
    EXPECT_EQ(stuck.stops, 1);
    EXPECT_TRUE(made.empty());
    EXPECT_EQ(theSeatInterface, &stuck);
    EXPECT_EQ(Setting("/InterfaceType"), "Lpt Interface");   // as it was, not rewritten
    // The seat options still reach the old interface and the settings, although that interface was
    // not replaced.
    EXPECT_TRUE(stuck.GetTestSeats());
    EXPECT_EQ(stuck.GetSeatType(), 2);
    EXPECT_EQ(Setting("/SeatType"), "2");
    // Apply ends disabled on this failing path as well.
    EXPECT_FALSE(d->GetApplyButton()->IsEnabled());
    d->Destroy();
    theSeatInterface = plain.get();
}

TEST_F(SetupTest, TheOptionsButtonIsRedWhileRuleValuesDifferFromTheDefaults)
{
    {
        // This dialog is destroyed at the block's end, before quiz-out is changed.
        auto d = Open();
        EXPECT_NE(d->GetRuleOptionsButton()->GetBackgroundColour(), wxColour(255, 0, 0));
    }
    // Any value other than 4, the quiz-out the refusal test finds unchanged, makes the rules
    // differ from the defaults.
    M().SetQuizOut(5);
    auto d = Open();
    // Only a non-default rule value turns the options button pure red.
    EXPECT_EQ(d->GetRuleOptionsButton()->GetBackgroundColour(), wxColour(255, 0, 0));
}

TEST_F(SetupTest, ScreenshotsOfEveryPage)
{
    auto d = Open();
    const char* names[] = {"general", "rules", "server", "hardware", "database"};
    // Each page is shot at both room sizes, with the dialog recentred on the resized room each
    // time.
    for (wxSize size : {wxSize(1024, 768), wxSize(1920, 1080)}) {
        room->SetSize(size);
        room->Show();
        d->CentreOnParent();
        // names is indexed by page, so it needs one entry per notebook page.
        for (size_t page = 0; page < d->GetNotebook()->GetPageCount(); ++page) {
            d->GetNotebook()->SetSelection(page);
            d->Raise();
            EXPECT_FALSE(guitest::SaveScreenshot(d.get(), wxString::Format("setup-%s-%dx%d", names[page], size.x,
                                                                           size.y))
                             .empty());
        }
    }
}

// ---- rule options ----------------------------------------------------------------

class RuleOptionsTest : public SetupTest
{
protected:
    // Runs the dialog modally; act sets the controls, then OK is pressed
    // (by press, when given: it can expect the boxes the click shows).
    int RunDialog(const std::function<void(RuleOptionsDialog&)>& act,
                  std::function<void(RuleOptionsDialog&)> press = {})
    {
        // CallAfter queues act and the press until ShowModal's loop is running. The return value
        // is the id that ended that loop.
        RuleOptionsDialog d(nullptr, wxID_ANY, "Zorvane -- Change Quiz Options");
        d.CallAfter([&d, act, press] {
            act(d);
            if (press)
                press(d);
            else
                Click(&d, wxID_OK);
        });
        return d.ShowModal();
    }
};

TEST_F(RuleOptionsTest, OnlyTheClockDelayChangedWritesTheSettingAndNoOptionEvent)
{
    const int methods = Count("event='RM'");
    // Spin 5 is the clock delay. Changing only it writes "/ClockDelay" but records no 'OP' row,
    // though an 'RM' row is still added.
    EXPECT_EQ(RunDialog([](RuleOptionsDialog& d) { d.GetSpin(5)->SetValue(40); }), wxID_OK);
    EXPECT_EQ(Setting("/ClockDelay"), "40");
    EXPECT_EQ(M().GetClockDelay(), 40);
    EXPECT_EQ(Count("event='OP'"), 0);
    EXPECT_EQ(Count("event='RM'"), methods + 1);
    EXPECT_EQ(Setting("/RuleMethod"), "Tournament");
}

TEST_F(RuleOptionsTest, AChangedCountIsRecordedAsAnOptionEvent)
{
    // Spin 0 is the quiz-out count; the change is recorded as one 'OP' row named QuizOut with the
    // value 5.
    RunDialog([](RuleOptionsDialog& d) { d.GetSpin(0)->SetValue(5); });
    EXPECT_EQ(QueryRows(dbPath, "select name,quizzer from quiz where event='OP' and tdrri="
                                    + std::to_string(M().GetTdrri())),
              std::vector<std::string>{"QuizOut|5"});
    EXPECT_EQ(M().GetQuizOut(), 5);
    EXPECT_FALSE(M().AreRuleOptionsDefault());
}

TEST_F(RuleOptionsTest, AfterQuestionTwentyOkRefusesClosesAndAddsNothing)
{
    // Twenty questions without a jump leave the quiz at question 21, past the point where options
    // may change.
    Run(Repeat({Op::NoJump}, 20));
    ASSERT_EQ(M().GetQuestionNumber(), 21);
    const int rows = Count("1=1");
    SeenBox seen;
    int answer = 0;
    // The refusal box appears when OK is pressed, so the press callback wraps that click to record
    // it.
    answer = RunDialog([](RuleOptionsDialog& d) { d.GetSpin(0)->SetValue(6); },
                       [&seen](RuleOptionsDialog& d) { wxTEST_DIALOG(Click(&d, wxID_OK), ExpectBox(seen)); });
    // The dialog still ends with OK, but no row is added and quiz-out stays at 4.
    EXPECT_EQ(answer, wxID_OK);
    EXPECT_EQ(seen.message, "???Not allowed after question # 20");
    EXPECT_EQ(seen.caption, "Lineup");
    EXPECT_TRUE(seen.style & wxICON_ERROR);
    EXPECT_EQ(Count("1=1"), rows);
    EXPECT_EQ(M().GetQuizOut(), 4);
}

TEST_F(RuleOptionsTest, ChoosingAnotherMethodAfterQuestionOneWarns)
{
    Run(Repeat({Op::NoJump}, 1));
    ASSERT_EQ(M().GetQuestionNumber(), 2);
    RuleOptionsDialog d(nullptr, wxID_ANY, "Zorvane -- Change Quiz Options");
    EXPECT_EQ(d.GetPracticeBonusCombo(), nullptr);   // eight rows under "Tournament"
    auto choose = [&d](const wxString& method) {
        d.GetMethodCombo()->SetStringSelection(method);
        // Setting the selection in code raises no event, so the combo event is built and processed
        // by hand.
        wxCommandEvent selected(wxEVT_COMBOBOX, 6763);
        d.GetEventHandler()->ProcessEvent(selected);
    };
    choose("Tournament");   // the quiz's own method: no message
    SeenBox seen;
    wxTEST_DIALOG(choose("Practice"), ExpectBox(seen));
    EXPECT_EQ(seen.message, "???Not allowed after question # 1");
    EXPECT_EQ(seen.caption, "Lineup");
}

TEST_F(RuleOptionsTest, UnderPracticeTheBonusQuizzerChoiceIsStored)
{
    // A fresh station is built and made global, so the quiz can start under Practice instead of
    // the fixture's method.
    MakeStation();
    theModel = model.get();
    theController = controller.get();
    Run(Lineup("Practice"));
    RunDialog([](RuleOptionsDialog& d) {
        // The bonus combo exists only under Practice; under Tournament the getter returns null.
        ASSERT_NE(d.GetPracticeBonusCombo(), nullptr);
        d.GetPracticeBonusCombo()->SetStringSelection("Randomly");
    });
    EXPECT_EQ(M().GetPracticeBonusType(), "Randomly");
    EXPECT_EQ(Setting("/PracticeBonusType"), "Randomly");
}

TEST_F(RuleOptionsTest, Screenshot)
{
    RuleOptionsDialog d(nullptr, wxID_ANY, "Zorvane -- Change Quiz Options");
    d.Show();
    for (const char* size : {"1024x768", "1920x1080"})
        EXPECT_FALSE(guitest::SaveScreenshot(&d, wxString("rule-options-") + size).empty());
}

// ---- parallel-port options -------------------------------------------------------

class LptOptionsTest : public SetupTest
{
protected:
    std::unique_ptr<LptOptionDialog> OpenLpt()
    {
        // Modeless, so the arrow test can keep editing and stepping the same dialog.
        auto d = std::make_unique<LptOptionDialog>(nullptr, wxID_ANY, "LPT Options");
        d->Show();
        guitest::Pump(50);
        return d;
    }
    // Arrow keys on the spin button, through the pointer.
    static void Arrow(LptOptionDialog& d, bool up)
    {
        // The pointer is moved over the spin button so the simulated key reaches it, then events
        // are pumped so the step shows in the text.
        guitest::PointAt(d.GetSpinButton());
        wxUIActionSimulator sim;
        sim.Char(up ? WXK_UP : WXK_DOWN);
        guitest::Pump(80);
    }
    // Types text and presses OK; a refusal's box is recorded in seen, and
    // the dialog, left open, is then cancelled.
    int RunOk(const wxString& text, SeenBox* seen = nullptr)
    {
        LptOptionDialog d(nullptr, wxID_ANY, "LPT Options");
        d.CallAfter([&d, text, seen] {
            d.GetAddressText()->ChangeValue(text);
            if (seen != nullptr) {
                wxTEST_DIALOG(Click(&d, wxID_OK), ExpectBox(*seen));
                EXPECT_TRUE(d.IsModal()) << "a refused address leaves the dialog open";
                Click(&d, wxID_CANCEL);
            } else {
                Click(&d, wxID_OK);
            }
        });
        return d.ShowModal();
    }
};

TEST_F(LptOptionsTest, ArrowKeysStepByEightAndWrap)
{
    auto d = OpenLpt();
    EXPECT_EQ(d->GetAddressText()->GetValue(), "0x378");
    struct Case { const char* from; bool up; const char* to; };
    // Down from 0x0 wraps to 0xfff8 and up from 0xfff8 wraps to 0x0. Text without the lower-case
    // prefix resets to 0x378, as StepLptAddress gives.
    const Case cases[] = {{"0x0", false, "0xfff8"}, {"0xfff8", true, "0x0"}, {"378", true, "0x378"},
                          {"0x378", false, "0x370"}, {"0x378", true, "0x380"}};
    for (const Case& c : cases) {
        d->GetAddressText()->ChangeValue(c.from);
        Arrow(*d, c.up);
        EXPECT_EQ(d->GetAddressText()->GetValue(), c.to) << c.from;
    }
}

TEST_F(LptOptionsTest, OkRefusesUnreadableAndOutOfRangeAddresses)
{
    // "378" lacks the prefix, and 0xffff and 0x0 fall outside the accepted range of 1 to 0xfffe.
    for (const char* text : {"378", "0xffff", "0x0"}) {
        SeenBox seen;
        EXPECT_EQ(RunOk(text, &seen), wxID_CANCEL) << text;
        EXPECT_EQ(seen.message, "Illegal IO Address. ( 0x0 < ioAddress < 0xffff)") << text;
        EXPECT_EQ(seen.caption, "Interface");
        EXPECT_EQ(Setting("/LptIOAddress"), "") << text;
    }
}

TEST_F(LptOptionsTest, OkStoresTheAddressAndTheInterfaceScansThere)
{
    WriteSettings("/InterfaceType=Lpt Interface\n");
    // Built directly, so the test holds the interface the dialog reconfigures through the global.
    theSeatInterface = Make("Lpt Interface");
    auto* lpt = static_cast<LptInterface*>(theSeatInterface);
    ASSERT_EQ(lpt->GetDataPort(), 0x378);
    // The simulated port is moved first, so the scan at the new address finds it.
    mux.SetBase(0x3bc);
    EXPECT_EQ(RunOk("0x3bc"), wxID_OK);
    // Stored in decimal: 0x3bc is 956, the form that InitialLptAddress reads back.
    EXPECT_EQ(Setting("/LptIOAddress"), "956");
    EXPECT_EQ(lpt->GetDataPort(), 0x3bc);
    // The status and control ports follow the data port at +1 and +2.
    EXPECT_EQ(lpt->GetStatusPort(), 0x3bd);
    EXPECT_EQ(lpt->GetControlPort(), 0x3be);
    // The simulated port answers only at its own base: the scan now reads it.
    const std::uint64_t before = mux.Accesses();
    // Waits for more than 100 further accesses, which shows the scan reading the port at its new
    // base.
    EXPECT_TRUE(guitest::PumpUntil([&] { return mux.Accesses() > before + 100; }));
    // The scan is stopped before TearDown frees the interface.
    lpt->Stop(0);
}

TEST_F(LptOptionsTest, Screenshot)
{
    auto d = OpenLpt();
    for (const char* size : {"1024x768", "1920x1080"})
        EXPECT_FALSE(guitest::SaveScreenshot(d.get(), wxString("lpt-options-") + size).empty());
}

} // namespace

// Hands argc and argv to RunStationTests; its result is the exit code.
int main(int argc, char** argv)
{
    return RunStationTests(argc, argv);
}
