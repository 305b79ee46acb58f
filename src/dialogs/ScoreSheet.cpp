/*
 * Draws a quiz's score sheet on a logical page 1200 units wide and stretches that page to whatever
 * area it is given, so the same drawing serves the on-screen canvas, the print preview and the
 * printer. ScoreSheetSource supplies the model and controller and falls back to the global ones.
 * ScoreSheetPrintOut turns them into a header plus one block per team, ScoreSheetCanvas repaints
 * through a temporary printout, and printing goes through a replaceable ScoreSheetPrinter.
 * ScoreSheetDialog hosts the canvas and repaints after the fix, print and sign dialogs, since
 * those may change the model; ScoreBackupFixDialog rewinds the quiz to a chosen question.
 */
#include "ScoreSheet.h"

#include <algorithm>
#include <ctime>

#include <dlfcn.h>

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/gtk/print.h>
#include <wx/stdpaths.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "GenericController.h"
#include "GenericModel.h"
#include "QuizChoosers.h"
#include "SignDialog.h"

// Print settings shared by every print of the score sheet. Each ScoreSheetDialog constructor
// replaces them, so the choices OnPrint keeps last only until the next dialog is built.
std::unique_ptr<wxPrintData> thePrintData;

// The model given explicitly when there is one, else the global theModel; either may be null, and
// DrawSheetIn checks for that.
GenericModel* ScoreSheetSource::Model() const
{
    return model != nullptr ? model : theModel;
}

GenericController* ScoreSheetSource::Controller() const
{
    return controller != nullptr ? controller : theController;
}

// ---- drawing -----------------------------------------------------------------

namespace {

// Sheet units: the page is laid out in these logical coordinates and DrawSheetIn scales them to
// the target area, so only their ratios reach the device.
constexpr int kSheetWidth = 1200;
constexpr int kLeft = 45;
// kRowPitch is the height of one quizzer row and kCellPitch the width of one question cell.
constexpr int kRowPitch = 19;
constexpr int kCellPitch = 31;
constexpr int kFirstTop = 65;
constexpr int kBlockBase = 155;      // a block's height without its quizzer rows, plus the gap
constexpr int kFrameBase = 130;      // the frame's height without its quizzer rows
constexpr int kLastCell = 21;        // the overtime column
constexpr int kLastScoredCell = 20;  // question points and running score stop here

// At least five quizzer rows are drawn per team even when there are fewer quizzers: 3 quizzers
// give 5 rows, 7 give 7.
int Rows(GenericModel& model, int team)
{
    return std::max(5, model.CountTeamQuizzers(team));
}

class SheetPen
{
public:
    explicit SheetPen(wxDC& dc) : dc(dc) {}

    // Caches the point size last set, so a run of texts in one size does not rebuild the font. It
    // starts at 0, so the first call always sets a font, and it assumes nothing else changes the
    // device's font between calls.
    void Size(int points)
    {
        if (points == current)
            return;
        dc.SetFont(wxFont(points, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, ""));
        current = points;
    }
    void Text(int points, const wxString& text, int x, int y)
    {
        Size(points);
        dc.DrawText(text, x, y);
    }
    // A text that must stay left of the line at right: a long name would
    // run over that line into the next cell, so it is drawn smaller until
    // it fits (measured on this device: at a small window's scale the
    // toolkit's fonts do not shrink in step with the cells).
    void FittedText(int points, const wxString& text, int x, int y, int right)
    {
        // Steps down one point at a time and stops at kSmallestFit even if the text is still too
        // wide. Example: a name at x = L+23 with right = L+243 may be at most 218 units wide.
        while (points > kSmallestFit && Extent(points, text).x > right - x - 2)
            --points;
        Text(points, text, x, y);
    }
    wxSize Extent(int points, const wxString& text, int* descent = nullptr)
    {
        // The size is set first because text is measured in the current font; descent is reported
        // only when asked for.
        Size(points);
        wxCoord w = 0, h = 0, d = 0;
        dc.GetTextExtent(text, &w, &h, &d);
        if (descent != nullptr)
            *descent = d;
        return wxSize(w, h);
    }
    void Line(int x1, int y1, int x2, int y2) { dc.DrawLine(x1, y1, x2, y2); }

private:
    static constexpr int kSmallestFit = 6;
    wxDC& dc;
    int current = 0;
};

// Converts seconds since the epoch to local time and formats it as a two-digit month, a two-digit
// day and a four-digit year joined by slashes.
wxString LocalDate(int64_t t)
{
    const time_t seconds = static_cast<time_t>(t);
    struct tm local {};
    localtime_r(&seconds, &local);
    return wxString::Format("%2.2d/%2.2d/%4.4d", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
}

// Puts the title centred at the top with the date centred just below it, tournament and division
// at the left, and area above round at the right. Area and round share one x so they line up.
// Example: round 120 and area 90 units wide give width 136 and x = 1200 - 136 - 100 = 964.
void DrawHeader(SheetPen& pen, GenericModel& model)
{
    const wxString title = _("Score Sheet");
    const wxSize titleSize = pen.Extent(24, title);
    pen.Text(24, title, (kSheetWidth - titleSize.x) / 2, 0);

    const wxString date = LocalDate(model.GetLastEventTime());
    pen.Text(12, date, (kSheetWidth - pen.Extent(12, date).x) / 2, titleSize.y + 1);

    const wxString tournament = model.GetTournament();
    int descent = 0;
    const wxSize tournamentSize = pen.Extent(16, tournament, &descent);
    pen.Text(16, tournament, 50, 0);
    const wxString division = model.GetDivision();
    // The division goes one line below the tournament, offset by the tournament's height plus
    // descent, and is skipped when empty.
    if (!division.empty())
        pen.Text(16, division, 50, tournamentSize.y + descent + 1);

    const wxString round = wxString::Format(_("Round: %s"), model.GetRound());
    const wxString area = wxString::Format(_("Area: %s"), model.GetRoom());
    int roundDescent = 0, areaDescent = 0;
    const wxSize roundSize = pen.Extent(16, round, &roundDescent);
    const wxSize areaSize = pen.Extent(16, area, &areaDescent);
    const int width = std::max(roundSize.x, areaSize.x) + 16;
    const int x = kSheetWidth - width - 100;
    pen.Text(16, area, x, 0);
    pen.Text(16, round, x, std::max(roundSize.y + roundDescent, areaSize.y + areaDescent) + 1);
}

// Draws a team block's grid; the frame is kFrameBase plus 19 per row tall. With R = 5 the frame is
// 225 high, the quizzer row lines sit at T+83 through T+159 in steps of 19, and the line at T+191
// separates the bonus row from the running score.
void DrawBlockLines(wxDC& dc, SheetPen& pen, int L, int T, int R)
{
    const int bottom = T + kFrameBase + kRowPitch * R;
    dc.DrawRectangle(L, T, 1056, kFrameBase + kRowPitch * R);
    pen.Line(L, T + 32, L + 1056, T + 32);
    pen.Line(L, T + 64, L + 1056, T + 64);
    for (int j = 0; j < R; ++j)
        pen.Line(L, T + 83 + kRowPitch * j, L + 1056, T + 83 + kRowPitch * j);
    pen.Line(L, T + 96 + kRowPitch * R, L + 1056, T + 96 + kRowPitch * R);
    pen.Line(L + 243, T + 16, L + 863, T + 16);
    pen.Line(L + 894, T + 48, L + 1056, T + 48);
    pen.Line(L + 19, T + 32, L + 19, T + 64 + kRowPitch * R);
    for (int x : {L + 243, L + 553, L + 708, L + 863})
        pen.Line(x, T, x, bottom);
    // Cell lines for k = 0 to 21 stand at L+243 plus 31 per k, so the last one falls at L+894,
    // where the totals area begins.
    for (int k = 0; k <= kLastCell; ++k)
        pen.Line(L + 243 + kCellPitch * k, T + 32, L + 243 + kCellPitch * k, bottom);
    pen.Line(L + 1025, T, L + 1025, T + 32);
    pen.Line(L + 1025, T + 48, L + 1025, bottom);
    pen.Line(L + 994, T + 48, L + 994, bottom);
}

void DrawBlock(wxDC& dc, SheetPen& pen, GenericModel& model, GenericController& controller, int t, int T)
{
    const int L = kLeft;
    const int R = Rows(model, t);
    DrawBlockLines(dc, pen, L, T, R);

    // The team name must stay left of the first cell line at L+243.
    pen.FittedText(14, model.GetTeamName(t), L + 4, T + 4, L + 243);
    pen.Text(10, wxString::Format(_("Quizzers with Correct Toss-ups: %d"), model.CountScoringQuizzers(t)), L + 244,
             T + 1);
    pen.Text(10, wxString::Format(_("Errors: %d"), model.GetTeamErrors(t)), L + 554, T + 1);
    pen.Text(10, wxString::Format(_("Fouls: %d"), model.GetTeamFouls(t)), L + 709, T + 1);
    pen.Text(10, wxString::Format(_("Over Ruled Challenges: %d"), model.GetTeamOverruledChallenges(t)), L + 244,
             T + 17);
    pen.Text(10, wxString::Format(_("Time Outs: %d"), model.GetTeamTimeouts(t)), L + 554, T + 17);
    pen.Text(10, _("Coach Initials"), L + 864, T + 1);
    pen.Text(12, model.GetCoachInitials(t), L + 944, T + 11);
    pen.Text(8, _("Place"), L + 1026, T + 1);
    pen.Text(12, wxString::Format("%d", controller.GetOvertimePlace(t)), L + 1035, T + 12);
    pen.Text(12, _("Quizzer Names"), L + 30, T + 39);
    // Heading k is centred in the cell from L+212+31k to L+243+31k, the cell that ends at line k;
    // column 21 is labelled OT.
    for (int k = 1; k <= kLastCell; ++k) {
        const wxString heading = k == kLastCell ? wxString("OT") : wxString::Format("%d", k);
        // The halving truncates toward zero, as the sheet always placed it.
        const int offset = (kCellPitch - pen.Extent(12, heading).x) / 2;
        pen.Text(12, heading, L + 212 + kCellPitch * k + offset + 1, T + 43);
    }
    pen.Text(10, _("Totals"), L + 895, T + 33);
    pen.Text(10, _("Points"), L + 895, T + 49);
    pen.Text(10, "C", L + 1005, T + 49);
    pen.Text(10, "E", L + 1036, T + 49);

    // The model holds five seats per team; rows beyond them (a quizzer
    // renamed during the quiz keeps a tally of its own) show their number
    // and empty cells, never the model's answers for a seat that does not
    // exist.
    const int seats = model.GetSeatsPerTeam();
    // Adds up fouls over the seated rows only, so the bonus line can show the team fouls not tied
    // to any of them.
    int rowFouls = 0;
    for (int j = 0; j < R; ++j) {
        const int y = T + 64 + kRowPitch * j;
        pen.Text(12, wxString::Format("%d", j + 1), L + 4, y);
        // Rows past the model's seats show only their number.
        if (j >= seats)
            continue;
        const int fouls = model.GetQuizzerFouls(t, j);
        rowFouls += fouls;
        const wxString name = model.GetQuizzerName(t, j);
        // A quizzer with fouls gets the count after the name, and the fitting shrinks the whole
        // text to keep it left of the first cell line.
        pen.FittedText(12, fouls > 0 ? wxString::Format("%s      (Fouls: %d)", name, fouls) : name, L + 23, y,
                       L + 243);
        // Mark k is drawn in the cell under heading k; index 0 falls in the cell just left of the
        // first cell line.
        for (int k = 0; k <= kLastCell; ++k) {
            const wxString mark = model.GetQuizzerMark(t, j, k);
            // A "/" mark is drawn as a diagonal from the cell's lower-left corner to its
            // upper-right corner instead of as text.
            if (mark == "/") {
                pen.Line(L + 212 + kCellPitch * k, T + 83 + kRowPitch * j, L + 243 + kCellPitch * k, y);
                continue;
            }
            // Only in the overtime column is a mark equal to "20", ignoring case, drawn as C;
            // every other mark is drawn as given.
            const bool overtimeCorrect = k == kLastCell && mark.IsSameAs("20", false);
            pen.Text(12, overtimeCorrect ? wxString("C") : mark, L + 217 + kCellPitch * k, y);
        }
        pen.Text(12, wxString::Format("%3d", model.GetQuizzerPoints(t, j)), L + 930, y);
        pen.Text(12, wxString::Format("%d", model.GetQuizzerCorrect(t, j)), L + 1005, y);
        pen.Text(12, wxString::Format("%d", model.GetQuizzerErrors(t, j)), L + 1036, y);
    }

    // Example: 4 team fouls with 3 on the seated rows leaves 1, shown on the bonus line; 0 or less
    // shows the plain label.
    const int otherFouls = model.GetTeamFouls(t) - rowFouls;
    const int bonusY = T + 70 + kRowPitch * R;
    pen.Text(12,
             otherFouls > 0 ? wxString::Format(_("Bonus/Penalty Points (Fouls: %d)"), otherFouls)
                            : wxString(_("Bonus/Penalty Points")),
             L + 4, bonusY);
    // Bonus points and the running score stop at cell 20, so the overtime column stays empty on
    // these two lines.
    for (int k = 0; k <= kLastScoredCell; ++k)
        pen.Text(12, model.GetTeamQuestionPoints(t, k), L + 217 + kCellPitch * k, bonusY);
    // With R = 5 the running score sits at T+197, below the dividing line at T+191, and the totals
    // sit at T+194 in the totals columns.
    const int runningY = T + 102 + kRowPitch * R;
    pen.Text(12, _("Running Score"), L + 4, runningY);
    for (int k = 0; k <= kLastScoredCell; ++k)
        pen.Text(12, model.GetTeamRunningScore(t, k), L + 215 + kCellPitch * k, runningY);
    const int totalsY = T + 99 + kRowPitch * R;
    pen.Text(12, wxString::Format("%3d", model.GetTeamScore(t)), L + 930, totalsY);
    pen.Text(12, wxString::Format("%3d", model.GetTeamCorrect(t)), L + 1000, totalsY);
    pen.Text(12, wxString::Format("%3d", model.GetTeamErrors(t)), L + 1031, totalsY);
}

} // namespace

ScoreSheetPrintOut::ScoreSheetPrintOut(const wxString& title, ScoreSheetSource source_)
    : wxPrintout(title), source(source_)
{
}

// The height grows with the teams' rows: two teams of 5 rows give 65 + 2 × (155 + 95) = 565,
// raised to 850, plus 100 = 950. The width is always 1200.
wxSize ScoreSheetPrintOut::SheetSize(GenericModel& model)
{
    int content = kFirstTop;
    for (int t = 0; t < model.GetNumberOfTeams(); ++t)
        content += kBlockBase + kRowPitch * Rows(model, t);
    return wxSize(kSheetWidth, std::max(850, content) + 100);
}

// Clears to white and then fills the whole device with the sheet; the page number is not used.
void ScoreSheetPrintOut::DrawScoreSheet(wxDC& dc, int)
{
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    DrawSheetIn(dc, wxRect(wxPoint(0, 0), dc.GetSize()));
}

void ScoreSheetPrintOut::DrawSheetIn(wxDC& dc, const wxRect& area)
{
    GenericModel* model = source.Model();
    GenericController* controller = source.Controller();
    // Nothing is drawn without both a model and a controller.
    if (model == nullptr || controller == nullptr)
        return;
    const wxSize sheet = SheetSize(*model);
    // Each axis is stretched on its own: the sheet fills the whole area.
    dc.SetUserScale(static_cast<double>(area.width) / sheet.x, static_cast<double>(area.height) / sheet.y);
    // The origin moves to the area's corner, so a paper rect that has been deflated shifts the
    // drawing in by its margins.
    dc.SetDeviceOrigin(area.x, area.y);

    // No background here: paper is white already, and the toolkit's printer
    // paints a background under everything drawn so far, which a PDF cannot
    // hold as drawing: the whole page would become one picture.
    dc.SetBackgroundMode(wxTRANSPARENT);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(*wxBLACK_PEN);

    SheetPen pen(dc);
    DrawHeader(pen, *model);
    // Blocks stack from kFirstTop, each advanced by its own height, the same sum SheetSize uses,
    // so the scaled height holds the last block.
    int top = kFirstTop;
    for (int t = 0; t < model->GetNumberOfTeams(); ++t) {
        DrawBlock(dc, pen, *model, *controller, t, top);
        top += kBlockBase + kRowPitch * Rows(*model, t);
    }
}

bool ScoreSheetPrintOut::OnPrintPage(int)
{
    wxDC* dc = GetDC();
    if (dc == nullptr)
        return false;
    // The sheet's title stands at its very top: on paper it keeps a margin
    // on every side that printers do not clip.
    wxRect paper = GetPaperRectPixels();
    // An empty paper rect falls back to the device's whole size.
    if (paper.IsEmpty())
        paper = wxRect(wxPoint(0, 0), dc->GetSize());
    int ppiX = 0, ppiY = 0;
    GetPPIPrinter(&ppiX, &ppiY);
    // Without a usable printer resolution 72 ppi is assumed, so a margin is still taken.
    if (ppiX <= 0 || ppiY <= 0)
        ppiX = ppiY = 72;
    // Deflate takes the margin off each side, so the width shrinks by twice kPaperMarginInches ×
    // ppiX.
    paper.Deflate(static_cast<int>(kPaperMarginInches * ppiX), static_cast<int>(kPaperMarginInches * ppiY));
    DrawSheetIn(*dc, paper);
    return true;
}

void ScoreSheetPrintOut::GetPageInfo(int* minPage, int* maxPage, int* selFrom, int* selTo)
{
    *minPage = 1;
    *maxPage = 1;
    *selFrom = 1;
    *selTo = 1;
}

bool ScoreSheetPrintOut::HasPage(int page)
{
    return page >= 1 && page <= 3;
}

bool ScoreSheetPrintOut::OnBeginDocument(int startPage, int endPage)
{
    return wxPrintout::OnBeginDocument(startPage, endPage);
}

// ---- canvas ------------------------------------------------------------------

ScoreSheetCanvas::ScoreSheetCanvas(wxWindow* parent, ScoreSheetSource source_)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(1600, 1200), wxHSCROLL | wxVSCROLL, "panel"),
      source(source_)
{
    // The sheet is stretched to the visible area, so the canvas may shrink
    // with its dialog: its creation size is no minimum.
    SetMinSize(wxSize(100, 100));
    Bind(wxEVT_PAINT, &ScoreSheetCanvas::OnPaint, this);
    // A paint DC's size is the canvas's client size, so the sheet stretches to whatever part of
    // the dialog the canvas fills.
    Refresh();
}

void ScoreSheetCanvas::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    DoPrepareDC(dc);
    dc.SetBackgroundMode(wxSOLID);
    // A new printout on each paint reads the source's current model and controller.
    ScoreSheetPrintOut printout("ScoreSheet", source);
    printout.DrawScoreSheet(dc, 1);
}

// ---- printing ------------------------------------------------------------------

namespace {

ScoreSheetPrinter* installedPrinter = nullptr;

} // namespace

ScoreSheetPrinter& TheScoreSheetPrinter()
{
    // Created on first use; an installed printer takes precedence, and
    // SetScoreSheetPrinter(nullptr) brings this one back.
    static DialogScoreSheetPrinter toolkit;
    return installedPrinter != nullptr ? *installedPrinter : toolkit;
}

void SetScoreSheetPrinter(ScoreSheetPrinter* printer)
{
    // Only the pointer is kept and nothing here deletes it.
    installedPrinter = printer;
}

// Uses the documents folder, or the home folder when that is empty or missing. Example: title
// "ScoreSheet" gives ScoreSheet.pdf in that folder, and an empty title gives Printout.pdf.
wxString PrintFileProposal(const wxString& title)
{
    wxString folder = wxStandardPaths::Get().GetUserDir(wxStandardPaths::Dir_Documents);
    if (folder.empty() || !wxDirExists(folder))
        folder = wxGetHomeDir();
    return wxFileName(folder, (title.empty() ? wxString("Printout") : title) + ".pdf").GetFullPath();
}

namespace {

// The toolkit has no setting for the file its print dialog proposes; GTK's
// print settings carry it.  Without one GTK proposes "output.pdf" in the
// working folder whenever the user's documents folder is not configured.
void ProposePrintFile(wxPrintData& data, const wxString& path)
{
    using SetSetting = void (*)(GtkPrintSettings*, const char*, const char*);
    // Looked up once at run time; null when the GTK function is not present in the loaded
    // libraries.
    static const auto set = reinterpret_cast<SetSetting>(dlsym(RTLD_DEFAULT, "gtk_print_settings_set"));
    // Converts first so that the native data reflects data before its GTK settings are read.
    data.ConvertToNative();
    auto* native = wxDynamicCast(data.GetNativeData(), wxGtkPrintNativeData);
    // If anything is missing, the proposal is left out and GTK's own default stays.
    if (set == nullptr || native == nullptr || native->GetPrintConfig() == nullptr)
        return;
    set(native->GetPrintConfig(), "output-uri", wxFileSystem::FileNameToURL(wxFileName(path)).utf8_str());
    set(native->GetPrintConfig(), "output-file-format", "pdf");
}

} // namespace

ScoreSheetPrinter::Result DialogScoreSheetPrinter::Print(wxWindow* parent, wxPrintout& printout,
                                                         wxPrintDialogData& data)
{
    // The proposal is placed in the print data before the dialog opens, so the dialog shows it.
    ProposePrintFile(data.GetPrintData(), PrintFileProposal(printout.GetTitle()));
    wxPrinter toolkit(&data);
    if (toolkit.Print(parent, &printout, true)) {
        // Only a finished print copies the operator's dialog choices back, so the caller can keep
        // them.
        data = toolkit.GetPrintDialogData();
        return Printed;
    }
    // A failed print is told apart from a cancelled one by the toolkit's last error.
    return wxPrinter::GetLastError() == wxPRINTER_ERROR ? Failed : Cancelled;
}

// ---- the dialog ------------------------------------------------------------------

namespace {

// Ids of the dialog's buttons, bound in the constructors below.
constexpr int kIdFix = 7020;
constexpr int kIdPrint = 7021;
constexpr int kIdPreview = 7022;
constexpr int kIdExport = 7023;
constexpr int kIdSign = 7024;
constexpr int kIdBackupDone = 7025;
constexpr int kIdRemoveQuestions = 7026;

} // namespace

ScoreSheetDialog::ScoreSheetDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                   const wxSize& size, long style, ScoreSheetSource source_)
    : wxDialog(parent, id, title, pos, size, style), source(source_)
{
    // Each score sheet dialog starts from fresh print settings.
    thePrintData = std::make_unique<wxPrintData>();

    auto* next = new wxButton(this, wxID_OK, _("Next"));
    auto* done = new wxButton(this, wxID_CANCEL, _("Done"));
    auto* fix = new wxButton(this, kIdFix, _("Fix"));
    auto* print = new wxButton(this, kIdPrint, _("Print"));
    auto* exportButton = new wxButton(this, kIdExport, _("Export/Import"));
    auto* sign = new wxButton(this, kIdSign, _("Sign/Initial"));

    canvas = new ScoreSheetCanvas(this, source);
    canvas->SetScrollbars(10, 10, 1100, 850, 0, 0);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    // Next carries wxID_OK and Done wxID_CANCEL, which the dialog's default handling closes with.
    for (wxButton* b : {fix, print, next, exportButton, sign, done})
        buttons->Add(b, 1, wxALL, 5);
    auto* top = new wxBoxSizer(wxVERTICAL);
    // The sheet stretches to the canvas, so the canvas fills the dialog.
    top->Add(canvas, 1, wxEXPAND | wxALL, 5);
    top->Add(buttons, 0, wxALIGN_CENTER);
    SetAutoLayout(true);
    SetSizer(top);
    // Example: a requested 1000 × 700 gives 870 × 650. Each axis uses the requested size less 50
    // when below its threshold, else the fixed cap.
    sheetMinSize = wxSize(size.x < 871 ? size.x - 50 : 870, size.y < 769 ? size.y - 50 : 768);
    top->SetMinSize(sheetMinSize);
    Centre(wxBOTH);

    Bind(wxEVT_SIZE, &ScoreSheetDialog::OnSize, this);
    Bind(wxEVT_BUTTON, &ScoreSheetDialog::OnNext, this, wxID_OK);
    Bind(wxEVT_BUTTON, &ScoreSheetDialog::OnFix, this, kIdFix);
    Bind(wxEVT_BUTTON, &ScoreSheetDialog::OnPrint, this, kIdPrint);
    Bind(wxEVT_BUTTON, &ScoreSheetDialog::OnPreview, this, kIdPreview);
    Bind(wxEVT_BUTTON, &ScoreSheetDialog::OnExport, this, kIdExport);
    Bind(wxEVT_BUTTON, &ScoreSheetDialog::OnSign, this, kIdSign);
}

void ScoreSheetDialog::OnSize(wxSizeEvent& event)
{
    // The layout runs first, so the canvas already has its new size when it repaints the stretched
    // sheet; Skip lets the default size handling run too.
    Layout();
    canvas->Refresh();
    event.Skip();
}

void ScoreSheetDialog::RepaintSheet()
{
    canvas->Refresh(true);
}

void ScoreSheetDialog::OnNext(wxCommandEvent&)
{
    EndModal(wxID_OK);
}

void ScoreSheetDialog::OnFix(wxCommandEvent&)
{
    ScoreBackupFixDialog fix(this, wxID_ANY, _("Backup Fix"), wxDefaultPosition, wxDefaultSize,
                             wxDEFAULT_DIALOG_STYLE, source);
    fix.ShowModal();
    // The rewind may have removed questions, so the sheet is redrawn from the model.
    RepaintSheet();
}

void ScoreSheetDialog::OnPrint(wxCommandEvent&)
{
    // Every print starts landscape Letter; the operator's other choices of
    // the previous print carry over.
    thePrintData->SetOrientation(wxLANDSCAPE);
    thePrintData->SetPaperId(wxPAPER_LETTER);
    // The dialog data starts from the shared settings, already forced to landscape Letter.
    wxPrintDialogData data(*thePrintData);
    ScoreSheetPrintOut printout("ScoreSheet", source);
    const ScoreSheetPrinter::Result result = TheScoreSheetPrinter().Print(this, printout, data);
    // Only a finished print replaces the shared settings; failure and cancel each get a message
    // instead.
    if (result == ScoreSheetPrinter::Printed)
        *thePrintData = data.GetPrintData();
    else if (result == ScoreSheetPrinter::Failed)
        wxMessageBox(_("There was a problem printing.\nPerhaps your current printer is not set correctly?"),
                     _("Printing"), wxOK, this);
    else
        wxMessageBox(_("You canceled printing"), _("Printing"), wxOK, this);
    RepaintSheet();
}

void ScoreSheetDialog::OnPreview(wxCommandEvent&)
{
    // The preview owns the printout, so deleting the preview on failure frees both.
    auto* preview = new wxPrintPreview(new ScoreSheetPrintOut("ScoreSheet Printout", source));
    if (!preview->IsOk()) {
        delete preview;
        wxMessageBox(_("There was a problem previewing.\nPerhaps your current printer is not set correctly?"),
                     _("Previewing"), wxOK, this);
        return;
    }
    // The frame takes the preview and is shown without a modal loop.
    auto* frame = new wxPreviewFrame(preview, this, _("ScoreSheet Preview"), wxPoint(100, 100), wxSize(600, 650));
    frame->Centre(wxBOTH);
    frame->Initialize();
    frame->Show(true);
}

void ScoreSheetDialog::OnExport(wxCommandEvent&)
{
    // The answer is ignored and the sheet is not repainted.
    TheQuizChoosers().ShowExport(this, _("Zorvane Export"));
}

void ScoreSheetDialog::OnSign(wxCommandEvent&)
{
    SignDialog sign(nullptr, wxID_ANY, _("Zorvane What a Game!"), wxDefaultPosition, wxDefaultSize,
                    wxDEFAULT_DIALOG_STYLE, source);
    // Signing may change the model, so the sheet is repainted afterwards.
    sign.ShowModal();
    RepaintSheet();
}

// ---- back-up fix -------------------------------------------------------------------

ScoreBackupFixDialog::ScoreBackupFixDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                                           const wxPoint& pos, const wxSize& size, long style,
                                           ScoreSheetSource source_)
    : wxDialog(parent, id, title, pos, size, style), source(source_)
{
    // Requires a model: the source's model is used without a null check.
    const int question = source.Model()->GetQuestionNumber();
    // At question 1 there is nothing to remove: the range stays 1..1 and
    // Remove Questions is disabled.
    const int proposed = std::max(question - 1, 1);
    // Example: at question 7 the spin ranges from 1 to 6 and starts at 6.
    spin = new wxSpinCtrl(this, wxID_ANY, wxString::Format("%d", proposed), wxDefaultPosition, wxDefaultSize, 0, 1,
                          proposed, proposed, "Backup");
    auto* remove = new wxButton(this, kIdRemoveQuestions, _("Remove Questions"));
    auto* done = new wxButton(this, kIdBackupDone, _("Done"));
    remove->Enable(question > 1);

    auto* first = new wxBoxSizer(wxHORIZONTAL);
    first->Add(spin, 1, wxALL, 5);
    first->Add(new wxStaticText(this, wxID_ANY, _("Next Question Number")), 1, wxALL, 5);
    auto* second = new wxBoxSizer(wxHORIZONTAL);
    second->Add(remove, 1, wxALL, 5);
    second->Add(done, 1, wxALL, 5);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(first, 0, wxALL, 5);
    top->Add(second, 0, wxALL, 5);
    SetSizer(top);
    top->Fit(this);
    top->SetSizeHints(this);
    Centre(wxBOTH);

    Bind(wxEVT_BUTTON, &ScoreBackupFixDialog::OnRemoveQuestions, this, kIdRemoveQuestions);
    Bind(wxEVT_BUTTON, &ScoreBackupFixDialog::OnDone, this, kIdBackupDone);
}

void ScoreBackupFixDialog::OnRemoveQuestions(wxCommandEvent&)
{
    const int question = spin->GetValue();
    {
        // The busy cursor lasts only for the rewind and is gone before the message box opens.
        wxBusyCursor busy;
        source.Controller()->RewindToQuestion(question);
    }
    wxMessageBox(wxString::Format(_("All questions >= %d were deleted."), question), _("Fixing ScoreSheet"),
                 wxOK | wxCENTRE, this);
    // Example: removing from 4 leaves the spin at 3; its upper bound keeps the value set at
    // construction.
    spin->SetValue(std::max(question - 1, 1));
}

void ScoreBackupFixDialog::OnDone(wxCommandEvent&)
{
    // Closing ends with wxID_OK whether or not any questions were removed.
    EndModal(wxID_OK);
}
