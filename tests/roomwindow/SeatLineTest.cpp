// A seat line from the seat-controller box, played by a pseudo-terminal,
// reaches the armed room window through the seat thread and opens the jump
// dialog in its place below the board.
#include "RoomFixture.h"

#include "../roomdialogs/RoomDialogFixture.h"
#include "../seats/PtyLine.h"
#include "TrellanInterface.h"
#include "ZvSerialEnum.h"

#include <filesystem>
#include <fstream>

#include <wx/uiaction.h>

namespace room_test {
namespace {

namespace fs = std::filesystem;
using roomdialogs_test::Operator;

const std::string kVersion = "USB Trellan Version 2.1 Millis 5000 BogoLoops 12000\r\n";

// A device tree in the test's folder whose one USB serial port is the
// pseudo-terminal's far end.
struct BoxPort
{
    BoxPort()
    {
        const fs::path base = fs::current_path() / "boxtree";
        fs::remove_all(base);
        const fs::path sys = base / "sys";
        const fs::path device = sys / "devices/usb1/1-1/1-1:1.0/ttyUSB0";
        fs::create_directories(device);
        std::ofstream(sys / "devices/usb1/1-1/idVendor") << "0403\n";
        fs::create_directories(sys / "class/tty/ttyUSB0");
        fs::create_symlink(device, sys / "class/tty/ttyUSB0/device");
        fs::create_directories(base / "dev");
        fs::create_symlink(line.SlavePath(), base / "dev/ttyUSB0");
        ports = std::make_unique<zv::SerialPortSystem>(sys.string(), (base / "dev").string());
    }

    // Waits (pumping the window's events) until the host has sent text.
    bool WaitSent(const std::string& text)
    {
        return guitest::PumpUntil([&] {
            sent += line.Receive(5);
            return sent.find(text) != std::string::npos;
        }, 10000);
    }

    PtyLine line;
    std::unique_ptr<zv::SerialPortSystem> ports;
    std::string sent;
};

class SeatLine : public RoomFixture
{
protected:
    void SetUp() override
    {
        RoomFixture::SetUp();
        ASSERT_TRUE(box.line.Ok());
        SeatServices services;
        services.config = theConfig;
        services.appReady = [] { return true; };
        TrellanServices trellan;
        trellan.ports = box.ports.get();
        trellan_ = std::make_unique<TrellanInterface>(services, trellan);
        theSeatInterface = trellan_.get();
        // At the default 600 x 400 the dialog's six buttons need more than
        // the width it is given, and its minimum size wins.
        MakeRoom(false, wxSize(1024, 768));
        LineUp();
        theController->RefreshEnabledSeats();
        Tick(0);

        // Connected once the start-up commands and the first keep-alive
        // went out; only then does the window take seat events, so the
        // connection's report opens no box.
        box.line.Send(kVersion);
        ASSERT_TRUE(box.WaitSent("b\no\ns\nv\n")) << box.sent;
        view->AttachSources();
        guitest::PointAt(view->FindWindow(6706));
    }

    void TearDown() override
    {
        if (view != nullptr)
            view->DetachSources();
        theSeatInterface = nullptr;
        if (trellan_)
            trellan_->Stop(0);
        RoomFixture::TearDown();
        trellan_.reset();
    }

    // Enter on the room window: armed once every seat is up.
    void Arm()
    {
        wxUIActionSimulator sim;
        sim.Char(WXK_RETURN);
        EXPECT_TRUE(guitest::PumpUntil([&] { return theModel->IsWaitingForJump(); }, 3000));
    }

    // A seat line; a clear bit is a seat down (bit 0: seat group 0, seat 0).
    void SeatMask(int mask, int number)
    {
        box.line.Send(wxString::Format("o=%04x %d\r\n", mask, number).ToStdString());
    }

    BoxPort box;
    std::unique_ptr<TrellanInterface> trellan_;
};

TEST_F(SeatLine, SecondJumpFromTheBoxOpensTheJumpDialogBelowTheBoard)
{
    SeatMask(0x7FFF, 1);
    Arm();
    SeatMask(0x7FFE, 2);
    ASSERT_TRUE(guitest::PumpUntil([&] { return !theModel->IsWaitingForJump(); }, 5000))
        << "the seat line did not reach the window";
    EXPECT_TRUE(theModel->IsSeatJumped(0, 0));
    EXPECT_EQ(view->FindWindow(6706)->GetLabel(), "Next& Jump") << "the first jump only resets Next Jump";

    SeatMask(0x7FFF, 3);
    guitest::Pump(100);
    Arm();
    wxPoint at;
    wxSize size;
    Operator op;
    op.Then("Zorvane What a Jump!", [&](wxDialog& d) {
        at = d.GetScreenPosition();
        size = d.GetSize();
        d.EndModal(wxID_CANCEL);
    });
    op.Begin();
    SeatMask(0x7FFE, 4);
    ASSERT_TRUE(guitest::PumpUntil([&] { return op.Done(); }, 10000)) << "no jump dialog";
    guitest::Pump(50);

    const wxSize client = view->GetClientSize();
    const wxPoint origin = view->GetScreenPosition() + view->GetClientAreaOrigin();
    EXPECT_EQ(at - origin, wxPoint(client.x / 16, (client.y / 12) * 7));
    EXPECT_EQ(size.x, (client.x / 8) * 7);
    EXPECT_TRUE(theModel->IsSeatJumped(0, 0));
    EXPECT_TRUE(AllCodes().back() != "TC" && AllCodes().back() != "TE") << "Cancel rules nothing";
}

}  // namespace
}  // namespace room_test

int main(int argc, char** argv)
{
    return RunGuiTests(argc, argv);
}
