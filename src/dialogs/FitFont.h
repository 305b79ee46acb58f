// Sizes text to a control: the point size (even sizes 6 to 198, bold serif)
// whose text best fills the control's client area; 4 when none fits.  The
// given font, at that size, is applied to the control; callers fitting a
// group keep the smallest answer and give it to the whole group.
#pragma once

#include <wx/font.h>
#include <wx/string.h>

class wxWindow;

// exactHeight: the text's height without its descent counts.
int FitFontToControl(wxFont font, const wxString& text, wxWindow* control, bool exactHeight,
                     int lines);
