/*
 * Shared dialog key helpers. SetPlainKeys replaces the window's accelerator table with
 * modifier-free key and command pairs, sent as menu events. ClickToggle flips a toggle and returns
 * the matching toggle event without sending it.
 */
#include "DialogKeys.h"

#include <vector>

#include <wx/accel.h>
#include <wx/tglbtn.h>
#include <wx/window.h>

void SetPlainKeys(wxWindow* window, const std::vector<std::pair<int, int>>& keys)
{
    std::vector<wxAcceleratorEntry> entries;
    for (const auto& [key, command] : keys)
        entries.emplace_back(wxACCEL_NORMAL, key, command);
    window->SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(entries.size()), entries.data()));
}

wxCommandEvent ClickToggle(wxToggleButton* toggle, int id)
{
    toggle->SetValue(!toggle->GetValue());
    wxCommandEvent click(wxEVT_TOGGLEBUTTON, id);
    click.SetEventObject(toggle);
    click.SetInt(toggle->GetValue() ? 1 : 0);
    return click;
}
