/*
 * Plays back the recording of the current or previous question. The constructor stops any
 * recording, builds two toggle buttons and a QuestionPlayer from MakePlayer, loads the current
 * question and starts playback. Each toggle click stops, reloads and plays. QuestionPlayer hides
 * the back end: a factory set with SetQuestionPlayerFactory supplies it, otherwise MediaCtrlPlayer
 * wraps a wxMediaCtrl. The destructor stops playback.
 */
#include "PlayDialog.h"

#include "Database.h"
#include "GenericController.h"
#include "GenericModel.h"
#include "LogFile.h"

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/mediactrl.h>
#include <wx/panel.h>
#include <wx/slider.h>
#include <wx/sizer.h>
#include <wx/tglbtn.h>

#include <algorithm>

namespace {

enum { kPreviousQuestion = 7414, kCurrentQuestion = 7415 };

// These are used when a question's recording cannot be loaded, the first at opening and the second
// after a toggle click. Both paths are relative, so they resolve against the working directory.
const wxString kOpeningFallback = "sounds/what a sound.wav";
const wxString kToggleFallback = "sounds/what a jump.wav";

// The toolkit's media control.  Its back end loads asynchronously and may
// accept a missing file, so the file is checked first and a play request
// made before the media is loaded waits for it.  A back end that shows no
// player controls of its own (GStreamer) gets step buttons and a volume
// slider here.
class MediaCtrlPlayer : public QuestionPlayer
{
public:
    explicit MediaCtrlPlayer(wxWindow* parent) : panel_(new wxPanel(parent, wxID_ANY))
    {
        ctrl_ = new wxMediaCtrl(panel_, wxID_ANY, wxString(), wxDefaultPosition, wxSize(285, 70), 0,
                                wxString(), wxDefaultValidator, "mediaCtrl");
        auto* column = new wxBoxSizer(wxVERTICAL);
        column->Add(ctrl_, 1, wxEXPAND);
        if (!ctrl_->ShowPlayerControls(wxMEDIACTRLPLAYERCONTROLS_DEFAULT))
            column->Add(OwnControls(), 0, wxALIGN_CENTER | wxTOP, 5);
        panel_->SetSizer(column);
        // Load only starts loading; playback asked for in the meantime is deferred to this event.
        ctrl_->Bind(wxEVT_MEDIA_LOADED, [this](wxMediaEvent&) {
            loaded_ = true;
            if (playWhenLoaded_) {
                playWhenLoaded_ = false;
                ctrl_->Play();
            }
        });
    }

    wxWindow* GetWindow() override { return panel_; }

    bool Load(const wxString& path) override
    {
        // Resetting both flags first means a request made for the previous file is not carried
        // over. A missing file leaves loaded_ false, so Play only marks the request.
        loaded_ = false;
        playWhenLoaded_ = false;
        if (!wxFileName::FileExists(path))
            return false;
        return ctrl_->Load(path);
    }

    void Play() override
    {
        if (loaded_)
            ctrl_->Play();
        else
            playWhenLoaded_ = true;
    }

    // Clearing the pending request keeps a file that is still loading from starting after Stop.
    void Stop() override
    {
        playWhenLoaded_ = false;
        ctrl_->Stop();
    }

    // The slider exists only with the dialog's own controls and follows the value, so 0.5 becomes
    // 50.
    void SetVolume(double volume) override
    {
        ctrl_->SetVolume(volume);
        if (volume_ != nullptr)
            volume_->SetValue(static_cast<int>(volume * 100 + 0.5));
    }

private:
    static constexpr wxFileOffset kStepMs = 5000;

    wxSizer* OwnControls()
    {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        auto addButton = [&](const wxString& label, std::function<void()> action) {
            auto* button = new wxButton(panel_, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
            button->Bind(wxEVT_BUTTON, [action](wxCommandEvent&) { action(); });
            row->Add(button, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
        };
        // Steps are kStepMs, 5 s, and are clamped to the media: at 3 s, << seeks to 0, and near
        // the end >> stops at Length.
        addButton("<<", [this] { ctrl_->Seek(std::max<wxFileOffset>(0, ctrl_->Tell() - kStepMs)); });
        addButton(_("Play"), [this] {
            if (ctrl_->GetState() == wxMEDIASTATE_PLAYING)
                ctrl_->Pause();
            else
                ctrl_->Play();
        });
        addButton(">>", [this] { ctrl_->Seek(std::min<wxFileOffset>(ctrl_->Length(), ctrl_->Tell() + kStepMs)); });
        volume_ = new wxSlider(panel_, wxID_ANY, 50, 0, 100, wxDefaultPosition, wxSize(100, -1));
        volume_->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { ctrl_->SetVolume(volume_->GetValue() / 100.0); });
        row->Add(volume_, 0, wxALIGN_CENTER_VERTICAL);
        return row;
    }

    wxPanel* panel_;
    wxMediaCtrl* ctrl_ = nullptr;
    wxSlider* volume_ = nullptr;
    bool loaded_ = false;
    bool playWhenLoaded_ = false;
};

// A function-local static, empty until SetQuestionPlayerFactory fills it, so it exists before any
// dialog asks for it.
QuestionPlayerFactory& PlayerFactory()
{
    static QuestionPlayerFactory factory;
    return factory;
}

std::unique_ptr<QuestionPlayer> MakePlayer(wxWindow* parent)
{
    // An empty std::function tests false, so without a factory the media control is used.
    if (PlayerFactory())
        return PlayerFactory()(parent);
    return std::make_unique<MediaCtrlPlayer>(parent);
}

int CurrentQuestion()
{
    return theModel != nullptr ? theModel->GetQuestionNumber() : 1;
}

} // namespace

// This affects only dialogs constructed afterwards; a player already made keeps its back end.
// Passing an empty factory restores the media control.
void SetQuestionPlayerFactory(QuestionPlayerFactory factory)
{
    PlayerFactory() = std::move(factory);
}

wxBEGIN_EVENT_TABLE(PlayDialog, wxDialog)
    EVT_BUTTON(wxID_OK, PlayDialog::OnOK)
    EVT_TOGGLEBUTTON(kPreviousQuestion, PlayDialog::OnQuestionToggle)
    EVT_TOGGLEBUTTON(kCurrentQuestion, PlayDialog::OnQuestionToggle)
wxEND_EVENT_TABLE()

PlayDialog::PlayDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                       const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style, "dialog")
{
    // The question being recorded is saved before it is played back.
    if (theController != nullptr)
        theController->StopRecording();

    previous_ = new wxToggleButton(this, kPreviousQuestion, _("Previous Question"));
    current_ = new wxToggleButton(this, kCurrentQuestion, _("Current Question"));
    current_->SetValue(true);
    auto* toggleRow = new wxBoxSizer(wxHORIZONTAL);
    toggleRow->Add(previous_, 0, wxALIGN_CENTER | wxALL, 5);
    toggleRow->Add(current_, 0, wxALIGN_CENTER | wxALL, 5);

    player_ = MakePlayer(this);
    LoadQuestion(CurrentQuestion(), kOpeningFallback);

    auto* ok = new wxButton(this, wxID_OK, _("OK"));
    auto* okRow = new wxBoxSizer(wxHORIZONTAL);
    okRow->Add(ok, 1, wxALIGN_CENTER | wxALL, 5);

    auto* main = new wxBoxSizer(wxVERTICAL);
    main->Add(toggleRow, 0, wxALIGN_CENTER | wxALL, 5);
    // A player may have no window, and then nothing is added to the layout.
    if (wxWindow* control = player_->GetWindow())
        main->Add(control, 1, wxALIGN_CENTER | wxALL, 5);
    main->Add(okRow, 0, wxALIGN_CENTER | wxALL, 5);

    player_->SetVolume(0.5);
    // Called straight after Load; with the media control, playback may wait for the loaded event.
    player_->Play();

    SetAutoLayout(true);
    SetSizer(main);
    main->Fit(this);
    main->SetSizeHints(this);
    ok->SetFocus();
    Fit();
    CentreOnScreen(wxBOTH);
}

PlayDialog::~PlayDialog()
{
    // Stops the sound before the player and its panel go away with the dialog.
    if (player_)
        player_->Stop();
}

void PlayDialog::LoadQuestion(int n, const wxString& fallback)
{
    // n is raised to 1, so the previous question of question 1 plays Q1. Question 5 loads
    // rcds/Q5.wav under the data folder, and its previous question loads Q4.
    const wxString path = GetDataFolder() + wxString::Format("rcds/Q%d.wav", std::max(1, n));
    if (player_->Load(path))
        return;
    // When neither file loads, only a log entry remains and playback stays silent.
    if (!player_->Load(fallback))
        logInfo(ZV_HERE, "Cannot play %s or %s", static_cast<const char*>(path.utf8_str()),
                static_cast<const char*>(fallback.utf8_str()));
}

void PlayDialog::OnQuestionToggle(wxCommandEvent& event)
{
    // Stopping first ends the old sound before the other file loads.
    player_->Stop();
    int n = CurrentQuestion();
    // The question played follows the button clicked, even when the click
    // released it; the other button shows the opposite state.
    if (event.GetId() == kPreviousQuestion) {
        // Example: with Current pressed, a click on Previous presses it, releases Current and
        // plays question n-1.
        current_->SetValue(!previous_->GetValue());
        n -= 1;
    } else {
        previous_->SetValue(!current_->GetValue());
    }
    LoadQuestion(n, kToggleFallback);
    player_->Play();
}

void PlayDialog::OnOK(wxCommandEvent&)
{
    EndModal(wxID_OK);
}
