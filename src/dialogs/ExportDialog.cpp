#include "ExportDialog.h"

#include <ctime>
#include <optional>

#include <wx/button.h>
#include <wx/calctrl.h>
#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/utils.h>

#include "Config.h"
#include "Database.h"
#include "GenericController.h"
#include "LogFile.h"
#include "Narrow.h"
#include "SettingKeys.h"
#include "StationSettings.h"
#include "TournamentCommandsAsk.h"
#include "ZvClock.h"

namespace {

constexpr int ID_EXPORT_QUIZZES = 7402;
constexpr int ID_EXPORT_NAMES = 7403;
constexpr int ID_IMPORT_QUIZZES = 7404;
constexpr int ID_IMPORT_NAMES = 7405;

// Every box of this dialog is parentless, centred on the screen, with the
// error icon, success reports too.
int Box(const wxString& message, const wxString& caption, long buttons = wxOK)
{
    return wxMessageBox(message, caption, buttons | wxICON_ERROR | wxCENTRE, nullptr);
}

// The first instant whose local date is the calendar day dayOffset days
// after the day of fields: its midnight; the first of the two where the
// clocks go back over midnight so that it comes twice; the first time shown
// on the day where they go forward over it.  The date is carried past a
// month's or year's end on the calendar alone (timegm, where no clock change
// moves it).  The day's 00:00:00 is then converted both as standard time and
// as summer time, never left to mktime to guess: its guess for a time that
// comes twice follows the conversions made before, on any thread.  Only a
// result that the local clock shows on that date counts, as summer time on
// a day without it (UTC too) gives 23:00 the day before.
std::int64_t MidnightOf(const std::tm& fields, int dayOffset)
{
    std::tm day{};
    day.tm_year = fields.tm_year;
    day.tm_mon = fields.tm_mon;
    day.tm_mday = fields.tm_mday + dayOffset;
    std::tm date = day;
    timegm(&date);
    std::optional<std::time_t> atMidnight, onDate;
    for (int summer : {0, 1}) {
        std::tm local{};
        local.tm_year = date.tm_year;
        local.tm_mon = date.tm_mon;
        local.tm_mday = date.tm_mday;
        local.tm_isdst = summer;
        const std::time_t t = std::mktime(&local);
        std::tm shown{};
        if (t == static_cast<std::time_t>(-1) || localtime_r(&t, &shown) == nullptr)
            continue;
        if (shown.tm_year != date.tm_year || shown.tm_mon != date.tm_mon || shown.tm_mday != date.tm_mday)
            continue;
        std::optional<std::time_t>& kind =
            shown.tm_hour == 0 && shown.tm_min == 0 && shown.tm_sec == 0 ? atMidnight : onDate;
        if (!kind || t < *kind)
            kind = t;
    }
    if (atMidnight)
        return static_cast<std::int64_t>(*atMidnight);
    if (onDate)
        return static_cast<std::int64_t>(*onDate);
    // Neither lies on the date (one the C library cannot hold): mktime
    // decides daylight saving for the day's midnight.
    day.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&day));
}

// The first instant of the local day dayOffset days from now's.
std::int64_t LocalMidnight(std::int64_t now, int dayOffset)
{
    const std::time_t t = static_cast<std::time_t>(now);
    std::tm fields{};
    localtime_r(&t, &fields);
    return MidnightOf(fields, dayOffset);
}

// The first instant of the local day dayOffset days after a calendar's.
std::int64_t Midnight(const wxDateTime& day, int dayOffset)
{
    std::tm fields{};
    fields.tm_year = day.GetYear() - 1900;
    fields.tm_mon = static_cast<int>(day.GetMonth());
    fields.tm_mday = day.GetDay();
    return MidnightOf(fields, dayOffset);
}

// The end to hand the export for days that end at nextMidnight, the first
// instant of the day after them: the export takes a fixed day past the end
// it is given, so the end is set back by that day, and the range then
// reaches that instant exactly, also after a day of 23 or 25 hours.
std::int64_t EndBefore(std::int64_t nextMidnight)
{
    return nextMidnight - 86400;
}

// The box that ends Export Quizzes: how many games were copied whole, and
// how many the date range cut after some of their events (the log names
// them).
wxString ExportQuizzesResult(int copied, int cut, const wxString& path)
{
    wxString text = wxString::Format(_("%d quizzes were copied to %s"), copied, path);
    if (cut > 0)
        text += wxString::Format(wxPLURAL("; %d more was cut by the date range and copied only in part",
                                          "; %d more were cut by the date range and copied only in part", cut),
                                 cut);
    return text;
}

// Clears the busy flag on every way out of a handler.
struct BusyScope
{
    explicit BusyScope(unsigned char& flag) : flag(flag) { flag = 1; }
    ~BusyScope() { flag = 0; }
    unsigned char& flag;
};

} // namespace

ExportRange ComputeExportRange(ExportDates which, std::int64_t now, const wxDateTime& startDay,
                               const wxDateTime& endDay)
{
    // The days run from the first instant of the first one up to and
    // including the first instant of the day after the last: their
    // midnights, the first of the two where the clocks go back over one.
    // A stamp in a repeated hour then lies in its own day whichever of the
    // two times it is read as.  On a day of 24 hours the end handed on is
    // the last day's own midnight, as the export's fixed day takes it to
    // the next.
    switch (which) {
    case ExportDates::Today:
        return {LocalMidnight(now, 0), EndBefore(LocalMidnight(now, 1))};
    case ExportDates::Yesterday:
        return {LocalMidnight(now, -1), EndBefore(LocalMidnight(now, 0))};
    case ExportDates::All:
        return {0, now};
    case ExportDates::Range:
        break;
    }
    return {Midnight(startDay, 0), EndBefore(Midnight(endDay, 1))};
}

wxString ExportStartFolder(const wxString& stored)
{
    if (stored.empty() || stored.IsSameAs("c:\\", false))
        return wxGetHomeDir();
    return stored;
}

wxBEGIN_EVENT_TABLE(ExportDialog, wxDialog)
    EVT_BUTTON(wxID_OK, ExportDialog::OnOK)
    EVT_BUTTON(wxID_APPLY, ExportDialog::OnApply)
    EVT_BUTTON(wxID_CANCEL, ExportDialog::OnCancel)
    EVT_BUTTON(ID_EXPORT_QUIZZES, ExportDialog::OnExportQuizzes)
    EVT_BUTTON(ID_EXPORT_NAMES, ExportDialog::OnExportNames)
    EVT_BUTTON(ID_IMPORT_QUIZZES, ExportDialog::OnImportQuizzes)
    EVT_BUTTON(ID_IMPORT_NAMES, ExportDialog::OnImportNames)
wxEND_EVENT_TABLE()

ExportDialog::ExportDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                           const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style, "dialog")
{
    auto* dateBox = new wxStaticBoxSizer(wxVERTICAL, this, _("Select what date(s) to export/import"));
    wxWindow* dateParent = dateBox->GetStaticBox();
    auto* dateGrid = new wxFlexGridSizer(4, 3, 5, 5);
    const char* labels[4] = {"Today's", "Yesterday's", "All", "Date Range"};
    auto placeholder = [](wxWindow* parent) {
        auto* w = new wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(0, 0));
        w->Hide();
        return w;
    };
    for (int i = 0; i < 3; ++i) {
        dates[i] = new wxRadioButton(dateParent, wxID_ANY, wxGetTranslation(labels[i]), wxDefaultPosition,
                                     wxDefaultSize, i == 0 ? wxRB_GROUP : 0);
        dateGrid->Add(dates[i]);
        dateGrid->Add(placeholder(dateParent));
        dateGrid->Add(placeholder(dateParent));
    }
    dates[3] = new wxRadioButton(dateParent, wxID_ANY, wxGetTranslation(labels[3]));
    const wxDateTime today = wxDateTime(static_cast<time_t>(zv::NowSeconds())).GetDateOnly();
    startDate = new wxCalendarCtrl(dateParent, wxID_ANY, today, wxDefaultPosition, wxDefaultSize,
                                   wxCAL_SHOW_HOLIDAYS, "Start Date");
    endDate = new wxCalendarCtrl(dateParent, wxID_ANY, today, wxDefaultPosition, wxDefaultSize,
                                 wxCAL_SHOW_HOLIDAYS, "End Date");
    dateGrid->Add(dates[3]);
    dateGrid->Add(startDate);
    dateGrid->Add(endDate);
    dateBox->Add(dateGrid);
    dates[0]->SetValue(true);

    auto* doBox = new wxStaticBoxSizer(wxHORIZONTAL, this, _("Select what to do"));
    wxWindow* doParent = doBox->GetStaticBox();
    auto* doGrid = new wxFlexGridSizer(2, 3, 5, 5);
    doGrid->Add(new wxButton(doParent, ID_EXPORT_QUIZZES, _("Export Quizzes")));
    doGrid->Add(new wxButton(doParent, ID_EXPORT_NAMES, _("Export Names/Schedules")));
    doGrid->Add(placeholder(doParent));
    doGrid->Add(new wxButton(doParent, ID_IMPORT_QUIZZES, _("Import Quizzes")));
    doGrid->Add(new wxButton(doParent, ID_IMPORT_NAMES, _("Import Names/Schedules")));
    useImportedNames = new wxCheckBox(doParent, wxID_ANY, _("Use Imported Names"));
    useImportedNames->SetValue(SettingBool(StationKey::UseImportedNames));
    doGrid->Add(useImportedNames, 0, wxALIGN_CENTRE_VERTICAL);
    doBox->Add(doGrid);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    okButton = new wxButton(this, wxID_OK, _("OK"));
    buttons->Add(okButton, 0, wxALL, 5);
    buttons->Add(new wxButton(this, wxID_CANCEL, _("Ca&ncel")), 0, wxALL, 5);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(dateBox, 0, wxALIGN_CENTRE | wxALL, 5);
    top->Add(doBox, 0, wxALIGN_CENTRE | wxALL, 5);
    top->Add(buttons, 0, wxALIGN_CENTRE | wxALL, 5);
    SetSizer(top);
    top->Fit(this);
    CentreOnParent();
}

ExportDialog::~ExportDialog() = default;

ExportDates ExportDialog::Selected() const
{
    for (int i = 0; i < 4; ++i)
        if (dates[i]->GetValue())
            return static_cast<ExportDates>(i);
    return ExportDates::Today;
}

ExportRange ExportDialog::Range() const
{
    return ComputeExportRange(Selected(), zv::NowSeconds(), startDate->GetDate(), endDate->GetDate());
}

std::int64_t ExportDialog::GetRangeStart() const
{
    return Range().start;
}

std::int64_t ExportDialog::GetRangeEnd() const
{
    return Range().end;
}

void ExportDialog::OnApply(wxCommandEvent&)
{
    const bool on = useImportedNames->GetValue();
    if (theConfig != nullptr)
        theConfig->setConfig(StationKey::UseImportedNames, SettingBoolText(on));
    if (theController != nullptr)
        theController->SetUseImportedNames(on);
    if (theConfig != nullptr)
        theConfig->saveConfig();
}

void ExportDialog::OnOK(wxCommandEvent& event)
{
    if (busy)
        return;
    busy = 1;   // stays set: the dialog ends
    OnApply(event);
    EndModal(wxID_OK);
}

void ExportDialog::OnCancel(wxCommandEvent&)
{
    if (busy)
        return;
    busy = 1;
    EndModal(wxID_CANCEL);
}

wxString ExportDialog::ChooseFile(long style, const wxString& filter, const wxString& name, const wxString& folder)
{
    wxFileDialog files(this, _("Select a file"), folder, name, filter, style);
    if (files.ShowModal() != wxID_OK)
        return wxString();
    return files.GetPath();
}

static wxString StoredFolder()
{
    return ExportStartFolder(SettingText(StationKey::DefaultDir));
}

void ExportDialog::OnExportQuizzes(wxCommandEvent&)
{
    // Both ends from one reading of the clock.
    const ExportRange range = Range();
    if (busy)
        return;
    BusyScope scope(busy);
    const wxString path = ChooseFile(wxFD_SAVE, _("Quiz Files (*.csv)|*.csv"), "Quizzes", StoredFolder());
    if (path.empty())
        return;
    commands::SaveDefaultFolder(wxFileName(path).GetPath());
    logInfo(ZV_HERE, "Exporting Quizzes: %s", toNarrow(path).c_str());
    if (!wxFileName::FileExists(path)
        && Box(wxString::Format(_("%s doesn't exist. Create?"), path), _("Export Quizzes"), wxYES_NO) != wxYES)
        return;
    int count = 0;
    int cut = 0;
    const std::int64_t started = zv::NowSeconds();
    {
        wxBusyCursor hourglass;
        count = ExportQuizzes(GetDatabasePath(), path, range.start, range.end, &cut);
    }
    Box(ExportQuizzesResult(count, cut, path), _("Export Quizzes"));
    logInfo(ZV_HERE, "%d quizzes were copied to %s in %d seconds", count, toNarrow(path).c_str(),
            static_cast<int>(zv::NowSeconds() - started));
    SetFocus();
}

void ExportDialog::OnImportNames(wxCommandEvent&)
{
    if (busy)
        return;
    BusyScope scope(busy);
    const wxString path = ChooseFile(wxFD_OPEN, _("Name Files (*.csv)|*.csv|All Files (*.*)|*.*"), "names",
                                     StoredFolder());
    if (path.empty())
        return;
    wxBusyCursor hourglass;
    commands::SaveDefaultFolder(wxFileName(path).GetPath());
    logInfo(ZV_HERE, "Importing Names: %s", toNarrow(path).c_str());
    if (!wxFileName::FileExists(path)) {
        Box(wxString::Format(_("%s doesn't exist."), path), _("Import Names"));
        return;
    }
    const std::int64_t started = zv::NowSeconds();
    if (!ImportNameList(GetDataFolder(), path))
        Box(_("Failed to import name/sched file"), _("Import Names"));
    else
        Box(wxString::Format(_("Name/Schedule file was imported in %ld seconds"),
                             static_cast<long>(zv::NowSeconds() - started)),
            _("Import Names"));
    SetFocus();
}

// Export Names/Schedules and Import Quizzes only let the operator choose a
// file and log the choice; nothing is transferred.
void ExportDialog::ChooseAndLog(long style, const wxString& filter, const wxString& name, const char* logPrefix)
{
    if (busy)
        return;
    BusyScope scope(busy);
    const wxString path = ChooseFile(style, filter, name, ExportStartFolder("c:\\"));
    if (path.empty())
        return;
    logInfo(ZV_HERE, "%s%s", logPrefix, toNarrow(path).c_str());
    SetFocus();
}

void ExportDialog::OnExportNames(wxCommandEvent&)
{
    ChooseAndLog(wxFD_SAVE, _("Name Files (*.csv)|*.csv"), "names", "Exporting Names: ");
}

void ExportDialog::OnImportQuizzes(wxCommandEvent&)
{
    ChooseAndLog(wxFD_OPEN, _("Quiz Files (*.sdb)|*.sdb"), "quizzes", "Importing Quizzes: ");
}
