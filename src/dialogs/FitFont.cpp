/*
 * Picks the point size at which a text best fills a control. It measures the text in each font of
 * a fixed set of bold serif fonts and keeps the closest fit that is not too big.
 */
#include "FitFont.h"

#include <wx/window.h>

#include <array>
#include <memory>

namespace {

// The measuring fonts, built once on the GUI thread and kept: a call then
// only measures (97 sizes).
const std::array<std::unique_ptr<wxFont>, 200>& MeasuringFonts()
{
    // Indexed directly by point size; only the even slots from 6 to 198 are filled, and only those
    // are read.
    static std::array<std::unique_ptr<wxFont>, 200> fonts;
    static bool built = false;
    if (!built) {
        for (int size = 6; size <= 198; size += 2)
            fonts[size] = std::make_unique<wxFont>(
                wxFontInfo(size).Family(wxFONTFAMILY_ROMAN).Bold().Encoding(wxFONTENCODING_DEFAULT));
        built = true;
    }
    return fonts;
}

} // namespace

int FitFontToControl(wxFont font, const wxString& text, wxWindow* control, bool exactHeight,
                     int lines)
{
    const auto& fonts = MeasuringFonts();
    const wxSize box = control->GetClientSize();
    const long W = box.GetWidth();
    const long H = box.GetHeight();
    int best = 4;
    long bestDistance = -1;
    for (int size = 6; size <= 198; size += 2) {
        int w = 0, h = 0, d = 0, e = 0;
        control->GetTextExtent(text, &w, &h, &d, &e, fonts[size].get());
        const long block = exactHeight ? long(h) * lines : long(h + d) * lines;
        if (w + e > W || block > H)
            continue;
        const long dw = w + e - W;
        const long dh = block + d - H;
        // Squared distance from the text's extent to the client box. Example: a 90 by 30 text with
        // descent 0, one line, exact height, in a 100 by 40 box gives 100 + 100 = 200.
        const long distance = dw * dw + dh * dh;
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = size;
        }
    }
    font.SetPointSize(best);
    control->SetFont(font);
    return best;
}
