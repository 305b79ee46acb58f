#include "NameFit.h"

#include <algorithm>

#include <wx/anybutton.h>
#include <wx/control.h>
#include <wx/dcscreen.h>
#include <wx/display.h>
#include <wx/sizer.h>
#include <wx/tooltip.h>
#include <wx/toplevel.h>

namespace {

// Room left free at the screen's edges, so a window's border stays on it.
constexpr int kScreenMargin = 16;
// No name control is made narrower than this.
constexpr int kNarrowest = 48;

// The whole name a control stands for: a shortened label keeps it in the
// tooltip.
wxString FullText(const wxControl* control)
{
    const wxToolTip* tip = control->GetToolTip();
    return tip != nullptr ? tip->GetTip() : control->GetLabelText();
}

struct Saved
{
    wxSize minSize;
    wxString text;
};

} // namespace

int ScreenWidthOf(const wxWindow* window)
{
    const int index = wxDisplay::GetFromWindow(window);
    const wxDisplay display(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index));
    return display.GetClientArea().width;
}

void SetNameLabel(wxControl* control, const wxString& text)
{
    control->UnsetToolTip();
    control->SetLabelText(text);
    const int limit = control->GetMinSize().x;
    if (limit <= 0)
        return;
    wxScreenDC dc;
    dc.SetFont(control->GetFont());
    const int textWidth = dc.GetTextExtent(text).x;
    // What the control adds around its text (border and padding).
    control->InvalidateBestSize();
    const int padding = std::max(12, control->GetBestSize().x - textWidth);
    if (textWidth + padding <= limit)
        return;
    control->SetLabelText(wxControl::Ellipsize(text, dc, wxELLIPSIZE_END, std::max(1, limit - padding),
                                               wxELLIPSIZE_FLAGS_NONE));
    control->SetToolTip(text);
}

void FitNamesToScreen(wxTopLevelWindow* window, const std::vector<wxControl*>& names, int lanes)
{
    wxSizer* sizer = window->GetSizer();
    if (sizer == nullptr || names.empty() || lanes < 1)
        return;
    std::vector<bool> shown;
    for (wxControl* c : names) {
        shown.push_back(c->IsShown());
        c->Show();
    }
    const int screen = ScreenWidthOf(window) - kScreenMargin;
    const int frame = window->GetSize().x - window->GetClientSize().x;
    auto needed = [&] { return sizer->GetMinSize().x + frame; };

    int width = needed();
    while (width > screen) {
        int widest = 0;
        for (wxControl* c : names)
            widest = std::max(widest, c->GetEffectiveMinSize().x);
        const int cut = (width - screen + lanes - 1) / lanes;
        const int target = std::max(kNarrowest, widest - cut);
        if (target >= widest)
            break;
        std::vector<Saved> before;
        for (wxControl* c : names) {
            before.push_back({c->GetMinSize(), FullText(c)});
            if (c->GetEffectiveMinSize().x <= target)
                continue;
            c->SetMinSize(wxSize(target, c->GetMinSize().y));
            if (dynamic_cast<wxAnyButton*>(c) != nullptr)
                SetNameLabel(c, before.back().text);
        }
        const int now = needed();
        if (now >= width) {
            // These controls are not what makes the window wide: leave
            // them as they were.
            for (size_t i = 0; i < names.size(); ++i) {
                names[i]->SetMinSize(before[i].minSize);
                if (dynamic_cast<wxAnyButton*>(names[i]) != nullptr)
                    SetNameLabel(names[i], before[i].text);
            }
            break;
        }
        width = now;
    }

    for (size_t i = 0; i < names.size(); ++i)
        names[i]->Show(shown[i]);
    window->SetMinSize(wxDefaultSize);
    sizer->Fit(window);
    sizer->SetSizeHints(window);
    // A row often gives its controls more than their minimum: a shortened
    // name shows as much of itself as the control's real width allows.
    window->Layout();
    for (wxControl* c : names)
        if (c->GetToolTip() != nullptr && dynamic_cast<wxAnyButton*>(c) != nullptr
            && c->GetSize().x > c->GetMinSize().x) {
            c->SetMinSize(wxSize(c->GetSize().x, c->GetMinSize().y));
            SetNameLabel(c, FullText(c));
        }
}
