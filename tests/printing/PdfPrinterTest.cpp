// Printing to a PDF file without a printer: the printer itself with a small
// printout (paper, pages, what a printout is told, failures and cancels),
// then the score-sheet dialog's Print button through it, read back with
// poppler's tools.
#include "../scoresheet/StationFixture.h"
#include "PdfCheck.h"

#include <algorithm>
#include <fstream>
#include <set>

#include <dlfcn.h>

#include <wx/filename.h>
#include <wx/timer.h>

#include "PdfPrinter.h"
#include "WaitUntil.h"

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

    // The printed sheet at path (one page) is text in real fonts with no
    // picture in the file: the team names (one of them "Zoë O'Brien & Co")
    // and scores read back out of it.  Rendered (kept as shot), it spreads
    // over the page inside a blank quarter inch and more on every side.
    void ExpectTextSheetInsideMargins(const std::string& path, const std::string& shot)
    {
        const std::string text = PageText(path, 1);
        for (int t = 0; t < M().GetNumberOfTeams(); ++t) {
            EXPECT_NE(text.find(std::string(M().GetTeamName(t).utf8_str())), std::string::npos) << text;
            EXPECT_NE(text.find(" " + std::to_string(M().GetTeamScore(t))), std::string::npos) << M().GetTeamScore(t);
        }
        EXPECT_NE(text.find("Zo\xc3\xab O'Brien & Co"), std::string::npos) << text;
        EXPECT_NE(text.find("Running Score"), std::string::npos) << text;
        const std::string fonts = zvtest::RunProgram({"pdffonts", path});
        EXPECT_GE(std::count(fonts.begin(), fonts.end(), '\n'), 3) << "no font in the file:\n" << fonts;
        const std::string images = zvtest::RunProgram({"pdfimages", "-list", path});
        EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 2) << "a picture in the file:\n" << images;

        // At 100 dots an inch a quarter inch is 25 dots.
        const wxImage page = RenderPage(path, 1, shot);
        ASSERT_TRUE(page.IsOk());
        const wxRect ink = InkBox(page);
        ASSERT_FALSE(ink.IsEmpty());
        EXPECT_GE(ink.GetLeft(), 25);
        EXPECT_GE(ink.GetTop(), 25);
        EXPECT_LE(ink.GetRight(), page.GetWidth() - 1 - 25);
        EXPECT_LE(ink.GetBottom(), page.GetHeight() - 1 - 25);
        EXPECT_GT(ink.width, page.GetWidth() * 3 / 4) << "the sheet spreads over the page";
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
    ExpectTextSheetInsideMargins(path, "printing_scoresheet_named");
}

namespace {

// The user's documents folder (XDG) made a folder of the test's own for as
// long as this lives.
class DocumentsFolder
{
public:
    explicit DocumentsFolder(const wxString& name)
        : path(wxFileName::GetCwd() + "/" + name), config(std::string(wxFileName::GetCwd().utf8_str()) + "/xdg")
    {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        hadConfig = old != nullptr;
        oldConfig = hadConfig ? old : "";
        wxFileName::Mkdir(wxString::FromUTF8(config), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        wxFileName::Mkdir(path, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        std::ofstream(config + "/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"" << path.utf8_str() << "\"\n";
    }
    ~DocumentsFolder()
    {
        if (hadConfig)
            setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }

    const wxString path;

private:
    const std::string config;
    bool hadConfig = false;
    std::string oldConfig;
};

// Stands in for the operator at the toolkit's (GTK's) own print dialog:
// once the dialog has a printer chosen it notes the printer's name and
// presses Print.  Any message box is noted and closed, so a failed print
// fails the test instead of waiting for a person.  The toolkit's headers are
// not at hand: its few functions are looked up by name.
class PrintDialogOperator
{
public:
    PrintDialogOperator()
    {
        timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Look(); });
        timer.Start(200);
    }

    std::string printer;            // the printer the dialog had chosen when Print was pressed
    std::vector<std::string> boxes; // message boxes that came up
    bool gaveUp = false;            // the dialog never had a printer chosen

private:
    struct List
    {
        void* data;
        List* next;
        List* prev;
    };
    template <typename F> static F Lookup(const char* name) { return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name)); }

    void Look()
    {
        static const auto toplevels = Lookup<List* (*)()>("gtk_window_list_toplevels");
        static const auto freeList = Lookup<void (*)(List*)>("g_list_free");
        static const auto typeName = Lookup<const char* (*)(void*)>("g_type_name_from_instance");
        static const auto respond = Lookup<void (*)(void*, int)>("gtk_dialog_response");
        static const auto chosen = Lookup<void* (*)(void*)>("gtk_print_unix_dialog_get_selected_printer");
        static const auto printerName = Lookup<const char* (*)(void*)>("gtk_printer_get_name");
        static const auto title = Lookup<const char* (*)(void*)>("gtk_window_get_title");
        static const auto visible = Lookup<int (*)(void*)>("gtk_widget_get_visible");
        ASSERT_TRUE(toplevels && freeList && typeName && respond && chosen && printerName && title && visible);
        constexpr int kOk = -5, kCancel = -6;   // GTK_RESPONSE_OK, GTK_RESPONSE_CANCEL
        ++ticks;
        List* all = toplevels();
        for (List* w = all; w != nullptr; w = w->next) {
            if (!visible(w->data))
                continue;
            const std::string type = typeName(w->data);
            if (!answered.insert(w->data).second)
                continue;
            // Answered from outside this timer's call: an answer may open a
            // box of its own, which the timer must then be free to see.
            void* window = w->data;
            if (type == "GtkMessageDialog") {
                boxes.push_back(title(window) != nullptr ? title(window) : "");
                wxTheApp->CallAfter([window] { respond(window, kOk); });
            } else if (type == "GtkPrintUnixDialog") {
                if (void* p = chosen(window)) {
                    printer = printerName(p);
                    wxTheApp->CallAfter([window] { respond(window, kOk); });
                } else if (ticks > 600) {   // two minutes without a printer
                    gaveUp = true;
                    wxTheApp->CallAfter([window] { respond(window, kCancel); });
                } else {
                    answered.erase(window);
                }
            } else {
                answered.erase(window);
            }
        }
        freeList(all);
    }

    wxTimer timer;
    int ticks = 0;
    std::set<void*> answered;
};

} // namespace

// The print dialog's "Print to File" proposes the user's documents folder
// (XDG), not the program's folder; without one, the home folder.
TEST_F(ScoreSheetPdfTest, PrintToFileProposesTheDocumentsFolder)
{
    DocumentsFolder documents("My Papers");
    EXPECT_EQ(PrintFileProposal("ScoreSheet"), documents.path + "/ScoreSheet.pdf");

    wxFileName::Rmdir(documents.path);
    EXPECT_EQ(PrintFileProposal("ScoreSheet"), wxFileName(wxGetHomeDir(), "ScoreSheet.pdf").GetFullPath())
        << "a documents folder that does not exist";
}

// The real Print: the toolkit's print dialog, its "Print to File" printer
// (the choice the operator made last time), the file it proposes.  The page
// it writes is drawing and text in real fonts, no picture of the sheet,
// inside paper margins.
TEST_F(ScoreSheetPdfTest, ToolkitPrintToFileWritesTextInsideMargins)
{
    DocumentsFolder documents("Documents");
    const std::string path = std::string(documents.path.utf8_str()) + "/ScoreSheet.pdf";
    wxRemoveFile(wxString::FromUTF8(path));   // the dialog would ask before replacing it
    PlayQuiz(Join(Repeat({Op::Correct, 0, 2}, 3), Repeat({Op::Correct, 2, 0}, 2)));
    C().SetTeamName(1, 1, wxString::FromUTF8("Zo\xc3\xab O'Brien & Co"));
    SetScoreSheetPrinter(nullptr);   // the toolkit's printer
    auto d = Open();
    thePrintData->SetPrinterName("Print to File");
    {
        PrintDialogOperator operatorAtDialog;
        ClickPrint(d.get());
        EXPECT_FALSE(operatorAtDialog.gaveUp);
        EXPECT_EQ(operatorAtDialog.printer, "Print to File");
        EXPECT_TRUE(operatorAtDialog.boxes.empty()) << operatorAtDialog.boxes.front();
    }
    ASSERT_TRUE(zv_test::WaitUntil([&] { return ReadPdfInfo(path).pages == 1; }, 60000)) << path;
    const PdfInfo info = ReadPdfInfo(path);
    EXPECT_EQ(info.width, 792);
    EXPECT_EQ(info.height, 612);
    ExpectTextSheetInsideMargins(path, "printing_scoresheet_toolkit");
}

int main(int argc, char** argv) { return RunStationTests(argc, argv); }
