// Plays back the recorded question (or the one before it) to the room.
#pragma once

#include <wx/dialog.h>

#include <functional>
#include <memory>

class wxToggleButton;

// What the playback dialog needs of a media player.  The default is the
// toolkit's media control; tests install a recording fake, so no sound
// device is needed to check what the dialog plays.
class QuestionPlayer
{
public:
    virtual ~QuestionPlayer() = default;
    // The control to show in the dialog, or null for none.
    virtual wxWindow* GetWindow() = 0;
    // False when the file cannot be played (missing or unreadable).
    virtual bool Load(const wxString& path) = 0;
    virtual void Play() = 0;
    virtual void Stop() = 0;
    // 0.0 to 1.0.
    virtual void SetVolume(double volume) = 0;
};

// Makes the player of one playback dialog, a child of parent.
using QuestionPlayerFactory = std::function<std::unique_ptr<QuestionPlayer>(wxWindow* parent)>;

// Installs the player factory; an empty one restores the media control.
void SetQuestionPlayerFactory(QuestionPlayerFactory factory);

class PlayDialog : public wxDialog
{
public:
    PlayDialog(wxWindow* parent, wxWindowID id, const wxString& title,
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
               long style = wxDEFAULT_DIALOG_STYLE);
    ~PlayDialog() override;

private:
    void OnOK(wxCommandEvent& event);
    void OnQuestionToggle(wxCommandEvent& event);
    // Loads question n's recording (at least question 1), else the fallback.
    void LoadQuestion(int n, const wxString& fallback);

    wxToggleButton* previous_ = nullptr;
    wxToggleButton* current_ = nullptr;
    std::unique_ptr<QuestionPlayer> player_;

    wxDECLARE_EVENT_TABLE();
};
