// Keys of the room dialogs: plain keys (no modifier) that issue commands,
// and a key that acts as a click on a toggle button.
#pragma once

#include <utility>
#include <vector>

#include <wx/event.h>

class wxToggleButton;
class wxWindow;

// Installs a keyboard table of (key, command id) pairs without modifiers;
// the commands arrive as menu events.
void SetPlainKeys(wxWindow* window, const std::vector<std::pair<int, int>>& keys);

// Flips the toggle as a mouse click would and answers the toggle event the
// click sends, with the given id, for the caller to handle.
wxCommandEvent ClickToggle(wxToggleButton* toggle, int id);
