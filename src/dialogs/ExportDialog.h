// The export/import dialog ("Zorvane Export"): copies the stored quizzes of
// a date range to a CSV file, imports a name or schedule file as the
// station's current name list, and switches the use of imported names.
#pragma once

#include <cstdint>

#include <wx/calctrl.h>
#include <wx/datetime.h>
#include <wx/dialog.h>


class wxCheckBox;
class wxRadioButton;

// ---- rules without a window ------------------------------------------------

enum class ExportDates { Today, Yesterday, All, Range };

struct ExportRange
{
    std::int64_t start = 0;   // seconds since 1970
    std::int64_t end = 0;
};

// The range of a date choice at the time now, in the computer's local time,
// as ExportQuizzes takes it (it widens the end by a fixed day): 0 to now for
// All; for Today's, Yesterday's and a range, the first instant of the first
// day and an end that the widening takes exactly to the first instant of
// the day after the last.  A day's first instant is its midnight; the first
// of the two where the clocks go back over midnight so that it comes twice;
// the first time its clock shows where they go forward over it.  It does
// not depend on conversions the C library made before.  The end is the last
// day's own midnight, except on a day of 23 or 25 hours when the clock
// changes, where it lies an hour before or after it.
ExportRange ComputeExportRange(ExportDates which, std::int64_t now, const wxDateTime& startDay,
                               const wxDateTime& endDay);

// The folder a file dialog starts in: the stored folder, or the home folder
// when none is stored or the stored one is the old default drive "c:\".
wxString ExportStartFolder(const wxString& stored);

class ExportDialog : public wxDialog
{
public:
    ExportDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                 const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                 long style = wxDEFAULT_DIALOG_STYLE);
    ~ExportDialog() override;

    std::int64_t GetRangeStart() const;
    std::int64_t GetRangeEnd() const;

    void OnOK(wxCommandEvent& event);
    void OnApply(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnExportQuizzes(wxCommandEvent& event);
    void OnExportNames(wxCommandEvent& event);
    void OnImportQuizzes(wxCommandEvent& event);
    void OnImportNames(wxCommandEvent& event);

    wxRadioButton* GetDateButton(ExportDates which) const { return dates[static_cast<int>(which)]; }
    wxCheckBox* GetUseImportedNames() const { return useImportedNames; }
    wxCalendarCtrl* GetStartDate() const { return startDate; }
    wxCalendarCtrl* GetEndDate() const { return endDate; }
    bool IsBusy() const { return busy != 0; }

protected:
    // Shows the "Select a file" dialog (style wxFD_SAVE or wxFD_OPEN) and
    // answers the chosen full path, empty when cancelled.  Tests answer in
    // its place.
    virtual wxString ChooseFile(long style, const wxString& filter, const wxString& name, const wxString& folder);

private:
    ExportDates Selected() const;
    ExportRange Range() const;
    void ChooseAndLog(long style, const wxString& filter, const wxString& name, const char* logPrefix);

    wxButton* okButton = nullptr;
    wxRadioButton* dates[4] = {};
    wxCheckBox* useImportedNames = nullptr;
    wxCalendarCtrl* startDate = nullptr;
    wxCalendarCtrl* endDate = nullptr;
    // Set while a handler runs: message boxes and file dialogs run nested
    // event loops in which another button of this dialog could be pressed.
    unsigned char busy = 0;

    wxDECLARE_EVENT_TABLE();
};
