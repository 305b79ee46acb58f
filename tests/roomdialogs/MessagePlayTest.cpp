// The room message's geometry and the playback dialog read through the
// player seam.
#include "RoomDialogFixture.h"

#include "Database.h"
#include "GenericMsgDialog.h"
#include "PlayDialog.h"
#include "ZvWavFile.h"

#include <wx/stattext.h>

namespace roomdialogs_test {
namespace {

using rules_test::Op;

// Both sizes are whole-number divisions, so remainders are dropped: for 601x407 the width is
// (601/8)*7 = 75*7 = 525 and the height is 407/12 = 33. The font must stay at or under 200 points,
// and the text keeps its given colour on black.
TEST_F(RoomDialogFixture, MessageLabelIsSevenEighthsWideAndOneTwelfthHigh)
{
    struct Case { int w, h; const char* text; };
    for (const Case& c : {Case{1024, 768, "Foul out"}, Case{1920, 1080, "USB Trellan Disconnected"},
                          Case{601, 407, "Round 0 can not be used!"}}) {
        GenericMsgDialog d(room, wxID_ANY, "Zorvane!", c.text, *wxCYAN, wxDefaultPosition,
                           wxSize(c.w, c.h), wxBORDER_THEME);
        wxStaticText* label = d.GetMessageLabel();
        EXPECT_EQ(label->GetSize(), wxSize((c.w / 8) * 7, c.h / 12)) << c.w << "x" << c.h;
        EXPECT_LE(label->GetFont().GetPointSize(), 200);
        EXPECT_EQ(label->GetForegroundColour(), *wxCYAN);
        EXPECT_EQ(label->GetBackgroundColour(), *wxBLACK);
    }
}

// The room is resized first and the message is built at the room's size, so each shot shows it
// filling the room. It is shown without a modal loop and destroyed once its shot is saved.
TEST_F(RoomDialogFixture, MessageScreenshots)
{
    for (const wxSize& size : {wxSize(1024, 768), wxSize(1920, 1080)}) {
        room->SetSize(size);
        auto* d = new GenericMsgDialog(room, wxID_ANY, "Foul Out!", "Foul out", RoomColourToWx(kSeatSetColours[2]),
                                       wxDefaultPosition, room->GetSize(), wxBORDER_THEME);
        d->Show();
        SaveWindowShot(d, wxString::Format("roomdialogs_message_%dx%d", size.x, size.y));
        d->Destroy();
    }
}

// Records what the dialog asks of its player; a file loads when it exists.
struct PlayerLog
{
    // One entry per request, in call order, such as "load <data>/rcds/Q7.wav", "volume 0.5",
    // "play" or "stop".
    std::vector<std::string> calls;
};

class FakePlayer : public QuestionPlayer
{
public:
    explicit FakePlayer(PlayerLog& log) : log_(log) {}
    wxWindow* GetWindow() override { return nullptr; }
    // Succeeds only for a file on disk and marks a failed one " (missing)", so a test can see
    // which fallback the dialog tried next.
    bool Load(const wxString& path) override
    {
        const bool ok = wxFileExists(path);
        log_.calls.push_back("load " + Short(path) + (ok ? "" : " (missing)"));
        return ok;
    }
    void Play() override { log_.calls.push_back("play"); }
    void Stop() override { log_.calls.push_back("stop"); }
    // std::to_string writes six decimals (0.500000); the first three characters leave "volume
    // 0.5".
    void SetVolume(double v) override { log_.calls.push_back("volume " + std::to_string(v).substr(0, 3)); }

private:
    // A path under the data folder is logged as "<data>/" plus the rest, so expectations do not
    // depend on where that folder is; any other path is kept whole.
    static std::string Short(const wxString& path)
    {
        const wxString data = GetDataFolder();
        return std::string((path.StartsWith(data) ? "<data>/" + path.Mid(data.length()) : path).utf8_str());
    }
    PlayerLog& log_;
};

class Playback : public RoomDialogFixture
{
protected:
    void SetUp() override
    {
        RoomDialogFixture::SetUp();
        // The factory captures this fixture, so TearDown resets it before the fixture and its log
        // are gone.
        SetQuestionPlayerFactory([this](wxWindow*) { return std::make_unique<FakePlayer>(log); });
        Run(rules_test::Lineup("Practice"));
    }
    void TearDown() override
    {
        SetQuestionPlayerFactory({});
        RoomDialogFixture::TearDown();
    }

    void Record(int question)
    {
        wxFileName::Mkdir(GetDataFolder() + "rcds", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        // 2205 zero samples of 16 bits each make 4410 bytes, the byte count passed on.
        const std::vector<std::int16_t> silence(2205, 0);
        ASSERT_TRUE(zv::WriteWavFile(std::string((GetDataFolder() + wxString::Format("rcds/Q%d.wav", question)).fn_str()),
                                     zv::WavFormat{}, silence.data(), silence.size() * 2));
    }

    PlayerLog log;
};

TEST_F(Playback, OpensOnTheCurrentQuestionsRecordingAtHalfVolume)
{
    M().SetQuestionNumber(7);
    Record(7);
    // A recording in progress is saved before it is played back (the
    // test's sound configuration makes the default device a silent one).
    ASSERT_EQ(C().StartRecording(300000), 0);
    {
        // Loading, volume and play all happen while the dialog is being built, so the log is
        // complete without showing it.
        PlayDialog d(room, wxID_ANY, "Zorvane Play Question Answer");
        EXPECT_EQ(log.calls, (std::vector<std::string>{"load <data>/rcds/Q7.wav", "volume 0.5", "play"}));
    }
    EXPECT_EQ(C().StopRecording(), -1) << "the dialog left the recording running";
}

TEST_F(Playback, MissingRecordingsFallBackAndTheButtonsChooseTheQuestion)
{
    M().SetQuestionNumber(3);
    Record(3);
    PlayDialog d(room, wxID_ANY, "Zorvane Play Question Answer");
    // Clearing here drops what construction logged, leaving only what the buttons cause.
    log.calls.clear();

    Click(d, 7414);   // previous: question 2 was never recorded
    // A choice first stops what is playing; a missing question falls back to the jump sound, and
    // play is still called.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"stop", "load <data>/rcds/Q2.wav (missing)",
                                                  "load sounds/what a jump.wav (missing)", "play"}));
    // 7414 and 7415 act as a pair: pressing one releases the other.
    EXPECT_TRUE(Pressed(d, 7414));
    EXPECT_FALSE(Pressed(d, 7415));

    log.calls.clear();
    Click(d, 7414);   // clicked again: released, yet the previous question plays
    // Index 1 skips the stop that opens every choice.
    EXPECT_EQ(log.calls[1], "load <data>/rcds/Q2.wav (missing)");
    EXPECT_FALSE(Pressed(d, 7414));
    EXPECT_TRUE(Pressed(d, 7415));

    log.calls.clear();
    // Question 3 was recorded, so it loads with no fallback.
    Click(d, 7415);
    EXPECT_EQ(log.calls[1], "load <data>/rcds/Q3.wav");
}

TEST_F(Playback, OpeningWithoutRecordingPlaysTheOpeningSoundAndQuestionOneHasNoPrevious)
{
    M().SetQuestionNumber(1);
    PlayDialog d(room, wxID_ANY, "Zorvane Play Question Answer");
    EXPECT_EQ(log.calls[0], "load <data>/rcds/Q1.wav (missing)");
    // rfind at position 0 checks only the prefix, so the opening sound passes whatever follows
    // that name.
    EXPECT_EQ(log.calls[1].rfind("load sounds/what a sound.wav", 0), 0u) << log.calls[1];
    log.calls.clear();
    // On question 1, previous stays on question 1.
    Click(d, 7414);
    EXPECT_EQ(log.calls[1], "load <data>/rcds/Q1.wav (missing)");
}

} // namespace
} // namespace roomdialogs_test
