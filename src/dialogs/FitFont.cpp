#include "FitFont.h"

int FitFontToControl(const wxFont& font, const wxString& text, wxWindow* control,
                     bool exactHeight, int lines)
{
    return 4;
}
