// The toolkit dialogs through which the main window's commands ask the
// operator.  All are modal over parent and centred.
#pragma once

#include <wx/string.h>
#include <wx/window.h>

namespace commands {

// A text-entry dialog starting empty; true on OK with the text as typed.
bool AskText(wxWindow* parent, const wxString& message, const wxString& caption, wxString& text);
// A message dialog; the answer is wxID_OK, wxID_YES, wxID_NO or wxID_CANCEL.
int ShowMessage(wxWindow* parent, const wxString& message, const wxString& caption, long style);
// Yes/No with No the default; true only for Yes.
bool AskYesNo(wxWindow* parent, const wxString& message, const wxString& caption, long icon = 0);
// The file a save-style dialog chose: its folder and the name typed.
wxString ChosenPath(const class wxFileDialog& dialog);
// Stores folder as "/DefaultDir" at once (logged).
void SaveDefaultFolder(const wxString& folder);

} // namespace commands
