// Names on the room dialogs' buttons and toggles.  A room runs on screens
// as small as 1024x768 with quizzer and team names of 28 characters and
// more: a dialog narrows its name controls until it fits the screen, and a
// name that no longer fits its control is shortened with an ellipsis, the
// whole name in the control's tooltip.
#pragma once

#include <vector>

#include <wx/string.h>

class wxControl;
class wxTopLevelWindow;
class wxWindow;

// The width of the screen area the window shows on (its display's work
// area), in pixels.
int ScreenWidthOf(const wxWindow* window);

// Shows text on the control as written (an "&" stays an "&").  When the
// control has a minimum width and the text needs more, the text is cut
// with an ellipsis to fit and the whole text becomes the tooltip.
void SetNameLabel(wxControl* control, const wxString& text);

// Narrows the name controls of a top-level window until its best width
// fits the screen it shows on.  The controls stand side by side in `lanes`
// columns that share the width (a row of toggles, or the columns of a
// grid); each is given a minimum width no wider than its share, and its
// label is shortened to fit (SetNameLabel).  Hidden controls count as
// shown, so that a relabelling that shows them later still fits.  The
// window is fitted to its sizer afterwards.
void FitNamesToScreen(wxTopLevelWindow* window, const std::vector<wxControl*>& names, int lanes);
