// Sizes text to a control: the point size (even sizes 6 to 198, bold serif)
// whose text best fills the control's client area; 4 when none fits.  The
// caller sets the control's font to the answer.
#pragma once

#include <wx/font.h>
#include <wx/string.h>

class wxWindow;

int FitFontToControl(const wxFont& font, const wxString& text, wxWindow* control,
                     bool exactHeight, int lines);
