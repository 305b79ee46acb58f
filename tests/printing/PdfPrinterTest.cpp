// Printing to a PDF file without a printer: the printer itself with a small
// printout (paper, pages, what a printout is told, failures and cancels),
// then the score-sheet dialog's Print button through it, read back with
// poppler's tools.
#include "../scoresheet/StationFixture.h"
#include "PdfCheck.h"

#include <algorithm>
#include <fstream>

#include <wx/filename.h>

#include "PdfPrinter.h"

using namespace station_test;
using namespace printing_test;

namespace {

// A printout of `pages` pages, each reading "Page n" in large letters,
// that remembers what it was told and can be made to refuse.
class CountingPrintOut : public wxPrintout
{
public:
    explicit CountingPrintOut(int pages) : wxPrintout("Counting"), pages(pages) {}

    void GetPageInfo(int* minPage, int* maxPage, int* from, int* to) override
    {
        *minPage = 1;
        *maxPage = pages;
        *from = 1;
        *to = pages;
    }
    bool HasPage(int page) override { return page >= firstPage && page <= pages; }
    bool OnBeginDocument(int startPage, int endPage) override
    {
        begun = wxString::Format("%d-%d", startPage, endPage);
        return refuseToBegin ? false : wxPrintout::OnBeginDocument(startPage, endPage);
    }
    bool OnPrintPage(int page) override
    {
        wxDC* dc = GetDC();
        deviceSizes.push_back(dc->GetSize());
        dc->SetFont(wxFont(36, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
        dc->DrawText(wxString::Format("Page %d", page), 72, 72);
        printed.push_back(page);
        return page != stopAtPage;
    }

    int pages;
    int firstPage = 1;   // HasPage is false before it
    bool refuseToBegin = false;
    int stopAtPage = 0;
    wxString begun;
    std::vector<int> printed;
    std::vector<wxSize> deviceSizes;
};

wxPrintDialogData Settings(wxPaperSize paper, wxPrintOrientation orientation)
{
    wxPrintData print;
    print.SetPaperId(paper);
    print.SetOrientation(orientation);
    return wxPrintDialogData(print);
}

bool Exists(const std::string& path) { return wxFileName::FileExists(wxString::FromUTF8(path)); }

TEST(PdfPageSize, PaperAndOrientationInPoints)
{
    struct Case { wxPaperSize paper; wxPrintOrientation orientation; wxSize points; };
    for (const Case& c : {Case{wxPAPER_LETTER, wxLANDSCAPE, {792, 612}}, Case{wxPAPER_LETTER, wxPORTRAIT, {612, 792}},
                          Case{wxPAPER_A4, wxPORTRAIT, {595, 842}}, Case{wxPAPER_LEGAL, wxLANDSCAPE, {1008, 612}}})
        EXPECT_EQ(PdfPageSizePoints(Settings(c.paper, c.orientation).GetPrintData()), c.points) << c.paper;

    // A paper without an id keeps its size in millimetres.
    wxPrintData custom;
    custom.SetPaperId(wxPAPER_NONE);
    custom.SetPaperSize(wxSize(100, 150));
    EXPECT_EQ(PdfPageSizePoints(custom), wxSize(283, 425));
}

TEST(PdfPrinterTest, PrintsThePagesAskedOnThePaperAsked)
{
    const std::string path = "counting.pdf";
    PdfPrinter printer(wxString::FromUTF8(path));
    CountingPrintOut printout(3);
    wxPrintDialogData data = Settings(wxPAPER_LETTER, wxPORTRAIT);
    ASSERT_EQ(printer.Print(nullptr, printout, data), ScoreSheetPrinter::Printed);
    EXPECT_EQ(printer.GetPagesPrinted(), 3);
    const PdfInfo info = ReadPdfInfo(path);
    EXPECT_EQ(info.pages, 3);
    EXPECT_EQ(info.width, 612);
    EXPECT_EQ(info.height, 792);
    EXPECT_NE(PageText(path, 2).find("Page 2"), std::string::npos);
    // The printout is told the page as a printer tells it: its device is the
    // page, one unit a point.
    for (wxSize s : printout.deviceSizes)
        EXPECT_EQ(s, wxSize(612, 792));
    int w = 0, h = 0;
    printout.GetPageSizePixels(&w, &h);
    EXPECT_EQ(wxSize(w, h), wxSize(612, 792));
    printout.GetPPIPrinter(&w, &h);
    EXPECT_EQ(wxSize(w, h), wxSize(72, 72));
    EXPECT_EQ(printout.GetDC(), nullptr);   // the device is gone after the print

    // A range chosen in the dialog prints only that range.
    CountingPrintOut ranged(3);
    data.SetAllPages(false);
    data.SetFromPage(2);
    data.SetToPage(3);
    ASSERT_EQ(printer.Print(nullptr, ranged, data), ScoreSheetPrinter::Printed);
    EXPECT_EQ(ranged.begun, "2-3");
    EXPECT_EQ(ranged.printed, (std::vector<int>{2, 3}));
    EXPECT_EQ(ReadPdfInfo(path).pages, 2);
    EXPECT_NE(PageText(path, 1).find("Page 2"), std::string::npos);
}

TEST(PdfPrinterTest, FailuresAndCancelsLeaveNoFile)
{
    struct Case
    {
        const char* what;
        std::string path;
        int pages;
        int firstPage;
        bool refuseToBegin;
        int stopAtPage;
        bool dialogSaysNo;
        ScoreSheetPrinter::Result result;
    };
    const Case cases[] = {
        {"folder missing", "no/such/folder/x.pdf", 1, 1, false, 0, false, ScoreSheetPrinter::Failed},
        {"no pages", "none.pdf", 0, 1, false, 0, false, ScoreSheetPrinter::Failed},
        {"first page missing", "missing.pdf", 2, 2, false, 0, false, ScoreSheetPrinter::Failed},
        {"document refused", "refused.pdf", 2, 1, true, 0, false, ScoreSheetPrinter::Failed},
        {"stopped at page 2", "stopped.pdf", 3, 1, false, 2, false, ScoreSheetPrinter::Cancelled},
        {"dialog cancelled", "cancelled.pdf", 1, 1, false, 0, true, ScoreSheetPrinter::Cancelled},
    };
    for (const Case& c : cases) {
        PdfPrinter printer(wxString::FromUTF8(c.path));
        if (c.dialogSaysNo)
            printer.SetDialog([](wxPrintDialogData&) { return false; });
        CountingPrintOut printout(c.pages);
        printout.firstPage = c.firstPage;
        printout.refuseToBegin = c.refuseToBegin;
        printout.stopAtPage = c.stopAtPage;
        wxPrintDialogData data = Settings(wxPAPER_LETTER, wxLANDSCAPE);
        EXPECT_EQ(printer.Print(nullptr, printout, data), c.result) << c.what;
        EXPECT_FALSE(Exists(c.path)) << c.what;
        EXPECT_EQ(printer.GetPagesPrinted(), 0) << c.what;
        if (c.stopAtPage > 0) {
            EXPECT_EQ(printout.printed, (std::vector<int>{1, 2})) << c.what;
        }
        if (c.dialogSaysNo) {
            EXPECT_TRUE(printout.printed.empty()) << c.what;
        }
    }
}

class ScoreSheetPdfTest : public StationFixture
{
protected:
    void TearDown() override
    {
        SetScoreSheetPrinter(nullptr);
        StationFixture::TearDown();
    }

    std::unique_ptr<ScoreSheetDialog> Open()
    {
        return std::make_unique<ScoreSheetDialog>(nullptr, wxID_ANY, "Zorvane Score Sheets", wxDefaultPosition,
                                                  wxSize(1000, 900), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    }

    static void ClickPrint(wxWindow* dialog)
    {
        wxCommandEvent click(wxEVT_BUTTON, 7021);
        click.SetEventObject(dialog->FindWindow(7021));
        dialog->GetEventHandler()->ProcessEvent(click);
    }
};

TEST_F(ScoreSheetPdfTest, PrintsOneLegibleLandscapeLetterPage)
{
    PlayQuiz(Join(Repeat({Op::Correct, 0, 2}, 3), Repeat({Op::Error, 1, 1}, 2)));
    const std::string path = "scoresheet.pdf";
    PdfPrinter printer(wxString::FromUTF8(path));
    SetScoreSheetPrinter(&printer);
    auto d = Open();
    ClickPrint(d.get());   // a box here would mean the print failed or was cancelled

    const PdfInfo info = ReadPdfInfo(path);
    EXPECT_EQ(info.pages, 1);
    EXPECT_EQ(info.width, 792);
    EXPECT_EQ(info.height, 612);
    // The sheet's own texts come back out of the file: team names, the
    // fouls line, the running totals.
    const std::string text = PageText(path, 1);
    for (int t = 0; t < M().GetNumberOfTeams(); ++t)
        EXPECT_NE(text.find(std::string(M().GetTeamName(t).utf8_str())), std::string::npos) << text;
    EXPECT_NE(text.find("Bonus/Penalty Points"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string(wxString::Format("%3d", M().GetTeamScore(0)).Trim(false).utf8_str())),
              std::string::npos);

    // Rendered, the sheet spreads over the page.
    const wxImage page = RenderPage(path, 1, "printing_scoresheet");
    ASSERT_TRUE(page.IsOk());
    EXPECT_EQ(page.GetSize(), wxSize(1100, 850));
    const wxRect ink = InkBox(page);
    EXPECT_GT(ink.width, page.GetWidth() * 3 / 4);
    EXPECT_GT(ink.height, page.GetHeight() * 3 / 4);
}

TEST_F(ScoreSheetPdfTest, CancelledPrintSaysSoAndTheNextStartsLandscapeLetter)
{
    PlayQuiz();
    const std::string path = "sheet.pdf";
    PdfPrinter printer(wxString::FromUTF8(path));
    SetScoreSheetPrinter(&printer);
    auto d = Open();

    // The operator turns the first print to portrait A4: it prints so, and
    // the dialog keeps the choice.
    printer.SetDialog([](wxPrintDialogData& data) {
        data.GetPrintData().SetOrientation(wxPORTRAIT);
        data.GetPrintData().SetPaperId(wxPAPER_A4);
        return true;
    });
    ClickPrint(d.get());
    PdfInfo info = ReadPdfInfo(path);
    EXPECT_EQ(info.pages, 1);
    EXPECT_EQ(info.width, 595);
    EXPECT_EQ(info.height, 842);
    EXPECT_EQ(thePrintData->GetPaperId(), wxPAPER_A4);
    ASSERT_TRUE(wxRemoveFile(wxString::FromUTF8(path)));

    // Then cancels the second.
    wxPrintDialogData handed;
    printer.SetDialog([&handed](wxPrintDialogData& data) {
        handed = data;
        return false;
    });
    SeenBox seen;
    {
        wxTEST_DIALOG(ClickPrint(d.get()), ExpectBox(seen));
    }
    EXPECT_EQ(seen.message, "You canceled printing");
    EXPECT_EQ(seen.caption, "Printing");
    EXPECT_EQ(handed.GetPrintData().GetOrientation(), wxLANDSCAPE);
    EXPECT_EQ(handed.GetPrintData().GetPaperId(), wxPAPER_LETTER);
    EXPECT_FALSE(Exists(path));

    // The third, left as offered, is landscape Letter again.
    printer.SetDialog({});
    ClickPrint(d.get());
    info = ReadPdfInfo(path);
    EXPECT_EQ(info.pages, 1);
    EXPECT_EQ(info.width, 792);
    EXPECT_EQ(info.height, 612);
}

} // namespace

// A quiz whose team name needs care (an accented letter, an apostrophe, an
// ampersand) printed through cairo: the page is text in real fonts, inside
// a blank margin of a quarter inch and more on every side.
TEST_F(ScoreSheetPdfTest, PrintedSheetIsTextInsideMargins)
{
    PlayQuiz(Join(Repeat({Op::Correct, 0, 2}, 3), Repeat({Op::Error, 1, 1}, 2)));
    C().SetTeamName(1, 1, wxString::FromUTF8("Zo\xc3\xab O'Brien & Co"));
    const std::string path = "named.pdf";
    PdfPrinter printer(wxString::FromUTF8(path));
    SetScoreSheetPrinter(&printer);
    auto d = Open();
    ClickPrint(d.get());   // a box here would mean the print failed or was cancelled
    ASSERT_EQ(ReadPdfInfo(path).pages, 1);

    const std::string text = PageText(path, 1);
    for (int t = 0; t < M().GetNumberOfTeams(); ++t)
        EXPECT_NE(text.find(std::string(M().GetTeamName(t).utf8_str())), std::string::npos) << text;
    EXPECT_NE(text.find("Zo\xc3\xab O'Brien & Co"), std::string::npos) << text;
    EXPECT_NE(text.find("Running Score"), std::string::npos) << text;
    for (int t = 0; t < 2; ++t)
        EXPECT_NE(text.find(std::to_string(M().GetTeamScore(t))), std::string::npos) << M().GetTeamScore(t);
    const std::string fonts = zvtest::RunProgram({"pdffonts", path});
    EXPECT_GE(std::count(fonts.begin(), fonts.end(), '\n'), 3) << "no font in the file:\n" << fonts;

    // At 100 dots an inch every side keeps a blank quarter inch and more.
    const wxImage page = RenderPage(path, 1, "printing_scoresheet_named");
    ASSERT_TRUE(page.IsOk());
    const wxRect ink = InkBox(page);
    ASSERT_FALSE(ink.IsEmpty());
    EXPECT_GE(ink.GetLeft(), 25);
    EXPECT_GE(ink.GetTop(), 25);
    EXPECT_LE(ink.GetRight(), page.GetWidth() - 1 - 25);
    EXPECT_LE(ink.GetBottom(), page.GetHeight() - 1 - 25);
    EXPECT_GT(ink.width, page.GetWidth() * 3 / 4) << "the sheet spreads over the page";
}

// The print dialog's "Print to File" proposes the user's documents folder
// (XDG), not the program's folder; without one, the home folder.
TEST_F(ScoreSheetPdfTest, PrintToFileProposesTheDocumentsFolder)
{
    const wxString cwd = wxFileName::GetCwd();
    const std::string dirs = std::string(cwd.utf8_str()) + "/xdg";
    wxFileName::Mkdir(wxString::FromUTF8(dirs), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string restore = oldConfig != nullptr ? oldConfig : "";
    setenv("XDG_CONFIG_HOME", dirs.c_str(), 1);

    const wxString documents = cwd + "/My Papers";
    wxFileName::Mkdir(documents, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    std::ofstream(dirs + "/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"" << documents.utf8_str() << "\"\n";
    EXPECT_EQ(PrintFileProposal("ScoreSheet"), documents + "/ScoreSheet.pdf");

    wxFileName::Rmdir(documents);
    EXPECT_EQ(PrintFileProposal("ScoreSheet"), wxFileName(wxGetHomeDir(), "ScoreSheet.pdf").GetFullPath())
        << "a documents folder that does not exist";

    if (oldConfig != nullptr)
        setenv("XDG_CONFIG_HOME", restore.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

int main(int argc, char** argv) { return RunStationTests(argc, argv); }
