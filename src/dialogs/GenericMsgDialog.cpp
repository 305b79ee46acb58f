/*
 * Builds a dialog that shows one message in large coloured letters on black with a single OK
 * button. ShowRoomMessage takes its size from the room window, or from half the screen, then shows
 * it modally and destroys it once OK has ended it. RoomColourToWx splits a packed colour into its
 * red, green and blue bytes.
 */
#include "GenericMsgDialog.h"

#include "FitFont.h"
#include "GenericView.h"

#include <wx/button.h>
#include <wx/display.h>
#include <wx/gdicmn.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

wxBEGIN_EVENT_TABLE(GenericMsgDialog, wxDialog)
    EVT_BUTTON(wxID_OK, GenericMsgDialog::OnOK)
wxEND_EVENT_TABLE()

namespace {

// One line of one twelfth of the room window's height over seven eighths of
// its width; the divisions stay in this order so sizes match everywhere.
wxSize MessageLabelSize(const wxSize& size)
{
    // A 1000 by 600 window gives a label (1000 / 8) * 7 = 875 wide and 600 / 12 = 50 high.
    return wxSize((size.GetWidth() / 8) * 7, size.GetHeight() / 12);
}

} // namespace

GenericMsgDialog::GenericMsgDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                                   const wxString& message, const wxColour& colour,
                                   const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style, "dialog")
{
    const wxColour black = wxTheColourDatabase->Find("BLACK");
    const wxSize labelSize = MessageLabelSize(size);

    // The label keeps the size it is given: the fitted font must not make
    // it grow past one line of the room window.
    label_ = new wxStaticText(this, wxID_ANY, message, wxDefaultPosition, labelSize,
                              wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    // The minimum size keeps the sizer from shrinking the label to its text's best size.
    label_->SetMinSize(labelSize);
    label_->SetBackgroundColour(black);
    label_->SetForegroundColour(colour);
    auto* labelRow = new wxBoxSizer(wxHORIZONTAL);
    labelRow->Add(label_, 1, wxALIGN_CENTER | wxALL, 5);

    label_->SetSize(labelSize);
    FitFontToControl(label_->GetFont(), message, label_, false, 1);

    SetBackgroundColour(black);

    auto* ok = new wxButton(this, wxID_OK, _("OK"));
    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    buttonRow->Add(ok, 1, wxALIGN_CENTER | wxALL, 5);

    auto* main = new wxBoxSizer(wxVERTICAL);
    main->Add(labelRow, 0, wxALIGN_CENTER | wxALL, 5);
    main->Add(buttonRow, 1, wxALIGN_CENTER | wxALL, 5);

    SetAutoLayout(true);
    SetSizer(main);
    // Fit sizes the dialog to the sizers; SetSizeHints then makes that size the smallest the
    // dialog can take.
    main->Fit(this);
    main->SetSizeHints(this);
    ok->SetFocus();
    Centre(wxBOTH);
}

void GenericMsgDialog::OnOK(wxCommandEvent&)
{
    EndModal(wxID_OK);
}

wxColour RoomColourToWx(unsigned long rgb)
{
    // For example, 0x336699 gives red 0x33, green 0x66 and blue 0x99; bits above the low 24 are
    // dropped.
    return wxColour(static_cast<unsigned char>((rgb >> 16) & 0xFF),
                    static_cast<unsigned char>((rgb >> 8) & 0xFF),
                    static_cast<unsigned char>(rgb & 0xFF));
}

void ShowRoomMessage(const wxString& title, const wxString& message, const wxColour& colour)
{
    wxWindow* parent = theGenericView;
    wxSize size = parent != nullptr ? parent->GetSize() : wxSize();
    // This covers both a missing room window and one whose size is still zero in either direction.
    if (size.GetWidth() <= 0 || size.GetHeight() <= 0) {
        const wxRect screen = wxDisplay(0u).GetClientArea();
        size = wxSize(screen.GetWidth() / 2, screen.GetHeight() / 2);
    }
    auto* dialog = new GenericMsgDialog(parent, wxID_ANY, title, message, colour,
                                        wxDefaultPosition, size, wxBORDER_THEME);
    dialog->ShowModal();
    // Destroy is called after ShowModal returns, which happens once OnOK has called EndModal.
    dialog->Destroy();
}
