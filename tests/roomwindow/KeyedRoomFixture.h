// The room window played by keys: a stand-in operator that rules the jump
// and bonus dialogs with keys as they come up, and a fixture that types on
// the room window.  The dialogs run their own modal loops, so the operator
// acts from timers (and ends whatever is still open at its deadline) instead
// of the test pumping events while a dialog may open.
#pragma once

#include "../roomdialogs/RoomDialogFixture.h"
#include "RoomFixture.h"
#include "JumpDialog.h"

#include <vector>

#include <wx/uiaction.h>

namespace room_test {

using roomdialogs_test::Operator;

// Keys typed into the window under the pointer; the pointer goes to the
// window's top-left corner first, over no button.
inline void TypeInto(wxWindow* w, const std::vector<int>& keys)
{
    wxUIActionSimulator sim;
    const wxRect r = w->GetScreenRect();
    sim.MouseMove(r.x + 3, r.y + 3);
    for (int key : keys)
        sim.Char(key);
}

// What a jump or bonus dialog showed when the operator took it.
struct SeenDialog
{
    wxString name;            // the first shown team's name label
    int teams = 0;            // shown teams (ruling toggles)
    bool cancelShown = false;
};

// Rules the dialog with the keys, then Enter.
inline Operator::Act RuleWith(std::vector<int> keys, SeenDialog* seen = nullptr)
{
    return [keys, seen](wxDialog& d) {
        auto* jump = dynamic_cast<JumpDialog*>(&d);
        ASSERT_NE(jump, nullptr);
        if (seen != nullptr) {
            for (int t = 0; t < 5; ++t) {
                if (seen->name.empty() && jump->GetNameLabel(t) != nullptr)
                    seen->name = jump->GetNameLabel(t)->GetLabel();
                seen->teams += jump->GetCorrectToggle(t) != nullptr;
            }
            wxWindow* cancel = d.FindWindow(wxID_CANCEL);
            seen->cancelShown = cancel != nullptr && cancel->IsShown();
        }
        std::vector<int> typed = keys;
        typed.push_back(WXK_RETURN);
        TypeInto(&d, typed);
    };
}

// A lined-up room window (three teams of five) at the given client size,
// the pointer on Next Jump.
class KeyedRoomFixture : public RoomFixture
{
protected:
    void MakeLinedUpRoom(wxSize client, bool wesleyan = false)
    {
        MakeRoom(wesleyan, client);
        LineUp();
        Tick(0);
        guitest::PointAt(view->FindWindow(6706));
        lineUpRows = AllCodes().size();
    }

    // The rows stored since the line-up, as "column|column|...".
    std::vector<std::string> Rulings(const std::string& columns = "event")
    {
        const std::vector<std::string> all =
            QueryRows(dbPath, "select " + columns + " from quiz where tdrri=" + std::to_string(theModel->GetTdrri()) +
                                  " order by question, eventnum");
        return std::vector<std::string>(all.begin() + std::min(lineUpRows, all.size()), all.end());
    }

    // A key on the room window; the dialogs it opens are the operator's.
    void Type(int key, Operator* op = nullptr)
    {
        if (op != nullptr)
            op->Begin();
        wxUIActionSimulator sim;
        sim.Char(key);
        guitest::Pump(150);
        if (op != nullptr) {
            EXPECT_TRUE(guitest::PumpUntil([&] { return op->Done(); }, 10000)) << "a dialog did not come up";
        }
    }

    std::size_t lineUpRows = 0;
};

}  // namespace room_test
