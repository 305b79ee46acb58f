#include <wx/font.h>

#include "GenericView.h"
#include "MainWindowLogic.h"

// The font configured for the screen size nearest to the room window's
// (800 x 600 while there is none), else defaultFont.
wxFont ChooseScreenFont(const wxString& name, const wxFont& defaultFont)
{
    int w = 800, h = 600;
    if (theGenericView)
        theGenericView->GetSize(&w, &h);
    const mainwindow::ScreenFontSpec spec = mainwindow::ChooseScreenFontSpec(name, w, h);
    if (!spec.found)
        return defaultFont;
    return wxFont(spec.pointSize, static_cast<wxFontFamily>(spec.family), static_cast<wxFontStyle>(spec.style),
                  static_cast<wxFontWeight>(spec.weight), spec.underline, spec.face,
                  static_cast<wxFontEncoding>(spec.encoding));
}
