// The drop-seat dialog over a plain seat interface that reads the test's
// settings file: what Apply and OK store and hand to the interface, and
// that Cancel undoes nothing.
#include "../common/GuiTestSupport.h"
#include "../model/ModelFixture.h"

#include "DropSeatDialog.h"
#include "NazareneModel.h"
#include "RoomView.h"
#include "SeatInterface.h"

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/stattext.h>

#include <map>

namespace {

// Counts ReloadNames calls, so a test can check that the dialog asked the room view to reload
// exactly once.
class CountingView : public NullRoomView
{
public:
    void ReloadNames() override { ++reloads; }
    int reloads = 0;
};

class DropSeat : public model_test::ModelFixture
{
protected:
    // Installs a fresh model and this counting view as the room view that the dialog and seat
    // interface reach.
    void SetUp() override
    {
        ModelFixture::SetUp();
        theModel = new NazareneModel;
        theRoomView = &view;
    }
    void TearDown() override
    {
        // TearDown reverses SetUp: the global interface pointer is cleared before reset destroys
        // the interface, so it never points at a destroyed object.
        theSeatInterface = nullptr;
        seats.reset();
        theRoomView = nullptr;
        delete theModel;
        theModel = nullptr;
        ModelFixture::TearDown();
    }

    // A fresh interface over the settings as they stand, as the setup makes
    // one after a change of kind.
    void MakeSeats()
    {
        // Clearing the global first means it never points at the old interface while the
        // assignment below destroys it.
        theSeatInterface = nullptr;
        seats = std::make_unique<SeatInterface>(SeatServices{});
        theSeatInterface = seats.get();
    }

    // The "/DropSeat" lines of the saved settings file, key to value.
    std::map<std::string, std::string> SavedDrops() const
    {
        std::map<std::string, std::string> drops;
        std::istringstream in(Settings());
        for (std::string line; std::getline(in, line);) {
            // Saved lines may end in CRLF, as the settings written in the OK test do; without this
            // step every value would keep a trailing '\r'.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // For example, "/DropSeat/1/2=1" gives the key "/DropSeat/1/2" and the value "1".
            if (line.rfind("/DropSeat/", 0) == 0)
                drops[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
        }
        return drops;
    }

    static void Click(wxDialog& dialog, int id)
    {
        // Sends the button event through the button's own handler, as a real click would. A failed
        // ASSERT here leaves only this helper, not the test.
        auto* button = wxDynamicCast(dialog.FindWindow(id), wxButton);
        ASSERT_NE(button, nullptr) << id;
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
    }

    // One row per seat list and one flag per entry, in list order.
    static std::vector<std::vector<bool>> Checks(const DropSeatDialog& dialog)
    {
        std::vector<std::vector<bool>> checks;
        for (wxCheckListBox* list : dialog.SeatLists()) {
            checks.emplace_back();
            for (unsigned j = 0; j < list->GetCount(); ++j)
                checks.back().push_back(list->IsChecked(j));
        }
        return checks;
    }

    CountingView view;
    std::unique_ptr<SeatInterface> seats;
};

TEST_F(DropSeat, ShowsAListOfFiveSeatsPerGroupUnderTheirText)
{
    MakeSeats();
    DropSeatDialog dialog(1, nullptr, wxID_ANY, "Drop/Add a Quiz Seat", wxDefaultPosition, wxSize(400, 400));
    // Three groups, each with the five seats "1" to "5".
    ASSERT_EQ(dialog.SeatLists().size(), 3u);
    for (wxCheckListBox* list : dialog.SeatLists()) {
        EXPECT_EQ(list->GetName(), "listBox");
        EXPECT_EQ(list->GetStrings(), (wxArrayString{5, std::array<const char*, 5>{"1", "2", "3", "4", "5"}.data()}));
    }
    bool textFound = false;
    for (wxWindow* child : dialog.GetChildren())
        if (auto* text = dynamic_cast<wxStaticText*>(child))
            textFound = textFound || text->GetLabel() == "Select Seat(s) or\nButton(s) to drop: ";
    EXPECT_TRUE(textFound);
    for (int id : {wxID_OK, wxID_CANCEL, wxID_APPLY})
        EXPECT_NE(wxDynamicCast(dialog.FindWindow(id), wxButton), nullptr) << id;
    // Showing the dialog and pumping events lets it draw before the screenshot is taken.
    dialog.Show();
    guitest::Pump(100);
    guitest::SaveScreenshot(&dialog, "dropseat_dialog");
}

TEST_F(DropSeat, ApplyStoresEverySeatClosesUpTheInputsAndCancelKeepsIt)
{
    MakeSeats();
    {
        DropSeatDialog dialog(1, nullptr, wxID_ANY, "Drop/Add a Quiz Seat", wxDefaultPosition, wxSize(400, 400));
        // CallAfter runs once ShowModal's loop is running, so Apply and Cancel are clicked inside
        // the modal dialog and Cancel ends it.
        dialog.CallAfter([&] {
            dialog.SeatLists()[1]->Check(2);
            // Checking alone hands nothing to the interface.
            EXPECT_FALSE(theSeatInterface->IsSeatDropped(1, 2));
            Click(dialog, wxID_APPLY);
            Click(dialog, wxID_CANCEL);
        });
        EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    }

    // Apply writes all 15 keys, not only the changed one: "/DropSeat/1/2" is "1" and the other 14
    // are "0".
    std::map<std::string, std::string> expected;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 5; ++j)
            expected[wxString::Format("/DropSeat/%d/%d", i, j).ToStdString()] = (i == 1 && j == 2) ? "1" : "0";
    EXPECT_EQ(SavedDrops(), expected);
    // Apply reloaded the names once; Cancel added no reload.
    EXPECT_EQ(view.reloads, 1);

    // The second group's inputs 6..10 serve seat numbers 6, 7, -, 8, 9;
    // the other groups are untouched.
    const std::vector<int> map{1, 2, 3, 4, 5, 6, 7, -1, 8, 9, 11, 12, 13, 14, 15};
    // Input 8, the third seat of the second group, is dropped and maps to -1. Inputs 9 and 10 then
    // serve 8 and 9, and input 11 starts the third group at 11.
    for (int input = 1; input <= 15; ++input)
        EXPECT_EQ(theSeatInterface->GetInputMap(input), map[input - 1]) << input;

    const std::vector<std::vector<bool>> shown{{false, false, false, false, false},
                                               {false, false, true, false, false},
                                               {false, false, false, false, false}};
    // A dialog opened afterwards reads the stored drops, so Cancel took back nothing of what Apply
    // stored.
    DropSeatDialog reopened(1, nullptr, wxID_ANY, "Drop/Add a Quiz Seat");
    EXPECT_EQ(Checks(reopened), shown);

    // A new interface reads the same drops from the settings.
    MakeSeats();
    EXPECT_TRUE(theSeatInterface->IsSeatDropped(1, 2));
    DropSeatDialog afterRestart(1, nullptr, wxID_ANY, "Drop/Add a Quiz Seat");
    EXPECT_EQ(Checks(afterRestart), shown);
}

TEST_F(DropSeat, OkAppliesAndEndsWithOkAndAnUncheckedSeatComesBack)
{
    // Two drops are written ahead of time, with CRLF line ends.
    WriteSettings("/DropSeat/0/0=1\r\n/DropSeat/2/4=1\r\n");
    MakeSeats();
    ASSERT_TRUE(theSeatInterface->IsSeatDropped(0, 0));
    DropSeatDialog dialog(1, nullptr, wxID_ANY, "Drop/Add a Quiz Seat");
    EXPECT_EQ(Checks(dialog)[0][0], true);
    EXPECT_EQ(Checks(dialog)[2][4], true);
    dialog.CallAfter([&] {
        // Only group 0 seat 0 is unchecked; group 2 seat 4 stays checked.
        dialog.SeatLists()[0]->Check(0, false);
        Click(dialog, wxID_OK);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);

    EXPECT_FALSE(theSeatInterface->IsSeatDropped(0, 0));
    EXPECT_TRUE(theSeatInterface->IsSeatDropped(2, 4));
    EXPECT_EQ(theSeatInterface->GetInputMap(1), 1);
    // Input 15 is the dropped fifth seat of the third group, so it maps to -1.
    EXPECT_EQ(theSeatInterface->GetInputMap(15), -1);
    const auto drops = SavedDrops();
    // OK stores every seat, 3 × 5 = 15 keys, including the ones it did not change.
    EXPECT_EQ(drops.size(), 15u);
    EXPECT_EQ(drops.at("/DropSeat/0/0"), "0");
    EXPECT_EQ(drops.at("/DropSeat/2/4"), "1");
    EXPECT_EQ(view.reloads, 1);
}

} // namespace

// RunGuiTests starts the toolkit and runs these tests.
int main(int argc, char** argv)
{
    return RunGuiTests(argc, argv);
}
