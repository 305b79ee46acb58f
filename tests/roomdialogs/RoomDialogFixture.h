// The room dialogs against a real quiz: the rule tests' station (tournament
// file, model, controller with recording fakes) made the process-wide one,
// a small room window that records what the dialogs ask of it, and a
// stand-in operator that acts on modal dialogs as they come up.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../rules/RulesFixture.h"
#include "GenericView.h"
#include "GuiTestSupport.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/tglbtn.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

namespace roomdialogs_test {

// Colours by seat set, distinct from the controller fakes' colours.
constexpr RoomColour kSeatSetColours[5] = {0xE02010, 0x10B020, 0x3060F0, 0xF0E000, 0xC000C0};

class TestRoomWindow : public GenericView
{
public:
    TestRoomWindow() : GenericView(nullptr, 6700, "Room", wxDefaultPosition, wxSize(1024, 768)) {}

    void SetTimer(int countdown_, int hold_) override
    {
        countdown = countdown_;
        hold = hold_;
        timerSets.push_back(countdown_);
    }
    int GetCountdown() override { return countdown; }
    int GetHold() override { return hold; }
    void OnResetTimer(wxCommandEvent&) override { ++timerResets; }
    RoomColour GetTeamColour(int seatSet) override
    {
        return seatSet >= 0 && seatSet < 5 ? kSeatSetColours[seatSet] : 0x808080;
    }
    void RefreshRoom() override { ++repaints; }

    int countdown = -2;
    int hold = 0;
    std::vector<int> timerSets;
    int timerResets = 0;
    int repaints = 0;
};

inline void SaveWindowShot(wxWindow* w, const wxString& name)
{
    EXPECT_FALSE(guitest::SaveScreenshot(w, name).empty()) << name;
}

// Presses a push button or clicks a toggle of a dialog as the operator would.
inline void Click(wxDialog& dialog, int id)
{
    wxWindow* w = dialog.FindWindow(id);
    ASSERT_NE(w, nullptr) << "no control " << id << " in " << dialog.GetTitle();
    if (auto* toggle = dynamic_cast<wxToggleButton*>(w)) {
        toggle->SetValue(!toggle->GetValue());
        wxCommandEvent event(wxEVT_TOGGLEBUTTON, id);
        event.SetEventObject(toggle);
        event.SetInt(toggle->GetValue() ? 1 : 0);
        toggle->GetEventHandler()->ProcessEvent(event);
    } else {
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(w);
        w->GetEventHandler()->ProcessEvent(event);
    }
}

inline bool Pressed(wxDialog& dialog, int id)
{
    auto* toggle = dynamic_cast<wxToggleButton*>(dialog.FindWindow(id));
    return toggle != nullptr && toggle->GetValue();
}

// Acts on modal dialogs in the order they come up, each step on the first
// shown modal dialog with the step's title.  A step runs from a timer of
// its own, so that a dialog it opens can be driven by the next step while
// the step is still inside that dialog's modal loop.
class Operator : public wxTimer
{
public:
    using Act = std::function<void(wxDialog&)>;

    ~Operator() override { Stop(); }

    Operator& Then(const wxString& title, Act act)
    {
        steps_.push_back({title, std::move(act)});
        return *this;
    }

    void Begin(int timeoutMs = 15000)
    {
        deadline_ = wxGetLocalTimeMillis() + timeoutMs;
        Start(15);
    }

    bool Done() const { return steps_.empty(); }
    const std::vector<wxString>& Seen() const { return seen_; }

    void Notify() override
    {
        // The watch goes on after the last step: a screen the steps did
        // not close (a refused OK, a failed check inside a step) would
        // otherwise keep its modal loop running until the test's time-out.
        if (wxGetLocalTimeMillis() > deadline_) {
            Stop();
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal()) {
                    ADD_FAILURE() << "\"" << d->GetTitle() << "\" was still open at the operator's deadline";
                    d->EndModal(wxID_CANCEL);
                }
            return;
        }
        if (steps_.empty())
            return;
        wxDialog* dialog = FindModal(steps_.front().title);
        if (dialog == nullptr)
            return;
        dialog->SetName("acted");
        seen_.push_back(dialog->GetTitle());
        auto shot = std::make_unique<OneShot>(dialog, std::move(steps_.front().act));
        steps_.erase(steps_.begin());
        shot->StartOnce(1);
        shots_.push_back(std::move(shot));
    }

private:
    struct Step { wxString title; Act act; };

    class OneShot : public wxTimer
    {
    public:
        OneShot(wxDialog* dialog, Act act) : dialog_(dialog), act_(std::move(act)) {}
        void Notify() override { act_(*dialog_); }

    private:
        wxDialog* dialog_;
        Act act_;
    };

    static wxDialog* FindModal(const wxString& title)
    {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* d = dynamic_cast<wxDialog*>(w);
            if (d && d->IsModal() && d->IsShown() && d->GetTitle() == title && d->GetName() != "acted")
                return d;
        }
        return nullptr;
    }

    std::vector<Step> steps_;
    std::vector<wxString> seen_;
    std::vector<std::unique_ptr<OneShot>> shots_;
    wxLongLong deadline_;
};

class RoomDialogFixture : public rules_test::RulesFixture
{
protected:
    void SetUp() override
    {
        RulesFixture::SetUp();
        MakeStation();
        room = new TestRoomWindow;
        room->Show();
        theModel = model.get();
        theController = controller.get();
        theSeatInterface = &seats;
        theRoomView = room;
        theGenericView = room;
    }

    void TearDown() override
    {
        theGenericView = nullptr;
        theRoomView = nullptr;
        theSeatInterface = nullptr;
        theController = nullptr;
        theModel = nullptr;
        room->Destroy();
        guitest::Pump(20);
        RulesFixture::TearDown();
    }

    // Rows of table quiz for the quiz in hand from a question on:
    // "question|event|team|quizzer|name".
    std::vector<std::string> RowsFrom(int question)
    {
        return rules_test::QueryRows(dbPath, "select question, event, team, quizzer, name from quiz where tdrri="
                                                 + std::to_string(M().GetTdrri()) + " and question>="
                                                 + std::to_string(question) + " order by eventnum");
    }

    TestRoomWindow* room = nullptr;
};

} // namespace roomdialogs_test
