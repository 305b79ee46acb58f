// The score sheet of one quiz: its drawing on any device context, the
// canvas that shows it, the printout, the score-sheet dialog with its
// back-up fix, and the printing seam.
//
// Everything here reads the quiz model and rule controller it is given
// (theModel/theController when none is given) at the moment it draws, so a
// redraw after a correction or a sign-off shows the corrected sheet.  An
// official's score sheet hands in a private replay model: the live quiz of
// the room window is then never touched.
#pragma once

#include <wx/dialog.h>
#include <wx/print.h>
#include <wx/scrolwin.h>

#include <memory>

class GenericModel;
class GenericController;
class wxSpinCtrl;

// The quiz a score-sheet window works on.  Null members mean the live
// objects (theModel, theController) as they stand at each use.
struct ScoreSheetSource
{
    GenericModel* model = nullptr;
    GenericController* controller = nullptr;

    GenericModel* Model() const;
    GenericController* Controller() const;
};

class ScoreSheetPrintOut : public wxPrintout
{
public:
    explicit ScoreSheetPrintOut(const wxString& title = "ScoreSheet", ScoreSheetSource source = {});

    // Draws the whole sheet onto dc, cleared white, stretched to the device's
    // size (a printed page keeps paper margins instead, see OnPrintPage).  The
    // page number is ignored: the sheet is one page.
    void DrawScoreSheet(wxDC& dc, int page);

    bool OnPrintPage(int page) override;
    void GetPageInfo(int* minPage, int* maxPage, int* selFrom, int* selTo) override;
    bool HasPage(int page) override;
    bool OnBeginDocument(int startPage, int endPage) override;

    // The sheet's size in logical units for the quiz in hand.
    static wxSize SheetSize(GenericModel& model);

    // The blank margin a printed sheet keeps on every side of the paper.
    static constexpr double kPaperMarginInches = 0.375;

private:
    // Draws the sheet stretched to area (device units).
    void DrawSheetIn(wxDC& dc, const wxRect& area);

    ScoreSheetSource source;
};

class ScoreSheetCanvas : public wxScrolledWindow
{
public:
    explicit ScoreSheetCanvas(wxWindow* parent, ScoreSheetSource source = {});

    // The quiz this canvas paints (what a drawing of the same sheet reads).
    const ScoreSheetSource& GetSource() const { return source; }

private:
    void OnPaint(wxPaintEvent& event);
    ScoreSheetSource source;
};

// The print settings of the score-sheet dialog in use; each new dialog
// makes a fresh one.
extern std::unique_ptr<wxPrintData> thePrintData;

// How a score sheet, and the main window's printout too, reaches paper.
// The operator's printer shows the toolkit's print dialog; tests install
// PdfPrinter (src/Views), which prints to a PDF file.
class ScoreSheetPrinter
{
public:
    enum Result { Printed, Cancelled, Failed };
    virtual ~ScoreSheetPrinter() = default;
    // Prints printout with the settings in data; on Printed, data holds the
    // settings actually used.
    virtual Result Print(wxWindow* parent, wxPrintout& printout, wxPrintDialogData& data) = 0;
};

// The toolkit's printer, with its dialog.  Its "Print to File" proposes
// PrintFileProposal (the printout's title) in the user's documents folder.
class DialogScoreSheetPrinter : public ScoreSheetPrinter
{
public:
    // Always with the dialog: without it the toolkit never finds its "Print
    // to File" printer, and waits for ever on a print service that does not
    // answer.
    Result Print(wxWindow* parent, wxPrintout& printout, wxPrintDialogData& data) override;
};

// The file the print dialog proposes for a printout of this title: the
// title with ".pdf" in the user's documents folder (XDG), or in the home
// folder when that does not exist.
wxString PrintFileProposal(const wxString& title);

// The printer in use; SetScoreSheetPrinter(nullptr) restores the toolkit's.
ScoreSheetPrinter& TheScoreSheetPrinter();
void SetScoreSheetPrinter(ScoreSheetPrinter* printer);

class ScoreSheetDialog : public wxDialog
{
public:
    ScoreSheetDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                     const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                     long style = wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER,
                     ScoreSheetSource source = {});

    ScoreSheetCanvas* GetCanvas() const { return canvas; }
    // The minimum size given to the sheet's sizer.
    wxSize GetSheetMinSize() const { return sheetMinSize; }

    void OnNext(wxCommandEvent& event);
    void OnFix(wxCommandEvent& event);
    void OnPrint(wxCommandEvent& event);
    void OnPreview(wxCommandEvent& event);
    void OnExport(wxCommandEvent& event);
    void OnSign(wxCommandEvent& event);

private:
    void OnSize(wxSizeEvent& event);
    void RepaintSheet();

    ScoreSheetSource source;
    ScoreSheetCanvas* canvas = nullptr;
    wxSize sheetMinSize;
};

class ScoreBackupFixDialog : public wxDialog
{
public:
    ScoreBackupFixDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                         const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                         long style = wxDEFAULT_DIALOG_STYLE, ScoreSheetSource source = {});

    wxSpinCtrl* GetSpin() const { return spin; }

    void OnRemoveQuestions(wxCommandEvent& event);
    void OnDone(wxCommandEvent& event);

private:
    ScoreSheetSource source;
    wxSpinCtrl* spin = nullptr;
};
