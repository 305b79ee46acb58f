#include "GenericView.h"

GenericView* theGenericView = nullptr;

GenericView::GenericView(wxWindow* parent, wxWindowID id, const wxString& title,
                         const wxPoint& pos, const wxSize& size)
    : wxFrame(nullptr, id, title, pos, size, wxDEFAULT_FRAME_STYLE, "frame")
{
}
