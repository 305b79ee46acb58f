// The main window's Print command printed to a PDF file: standings of 31
// teams on two landscape Letter pages with title and labels on each, the
// individual standings' labels in full with eight cells a row, an empty
// report on one page, and a cancelled print.
#include "PdfCheck.h"

#include <algorithm>
#include <sstream>

#include "mainwindow/MainWindowFixture.h"
#include "PdfPrinter.h"

using namespace printing_test;

namespace {

class MainWindowPdfTest : public mainwindow_test::MainWindowFixture
{
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        SetScoreSheetPrinter(&printer);
    }

    void TearDown() override
    {
        SetScoreSheetPrinter(nullptr);
        MainWindowFixture::TearDown();
    }

    // The statistic "Div A" shown at its tree node: 3 is its team
    // standings, 5 its individual standings.
    void ShowStat(StatInfo* stat, int node)
    {
        stat->SetDirty(false);
        view->GetTree()->AddStatisticNodes();
        SelectStat("Div A", node);
    }

    void Print()
    {
        wxCommandEvent print(wxEVT_MENU, TV_PRINT);
        view->OnPrint(print);
    }

    std::vector<std::string> Labels()
    {
        std::vector<std::string> labels;
        for (int c = 0; c < Grid()->GetNumberCols(); ++c)
            labels.push_back(std::string(Grid()->GetColLabelValue(c).utf8_str()));
        return labels;
    }

    const std::string path = "grid.pdf";
    PdfPrinter printer{wxString::FromUTF8(path)};
};

TEST_F(MainWindowPdfTest, ThirtyOneTeamsPrintOnTwoPagesWithTitleAndLabelsOnBoth)
{
    StatInfo* stat = AddStat("Div A");
    for (int t = 0; t < 31; ++t)
        stat->SetTeamQuizzes(wxString::Format("Team %02d", t), t);
    ShowStat(stat, 3);
    ASSERT_EQ(Grid()->GetNumberRows(), 31);
    Print();
    EXPECT_TRUE(prompt.messages.empty());

    const PdfInfo info = ReadPdfInfo(path);
    EXPECT_EQ(info.pages, 2);
    EXPECT_EQ(info.width, 792);
    EXPECT_EQ(info.height, 612);
    const std::string title(view->GetViewName().utf8_str());
    int teams = 0;
    for (int page = 1; page <= 2; ++page) {
        const std::string text = PageText(path, page);
        EXPECT_NE(text.find(title), std::string::npos) << page << "\n" << text;
        for (const std::string& label : Labels())
            for (std::istringstream words(label); !words.eof();) {
                std::string word;
                words >> word;
                EXPECT_NE(text.find(word), std::string::npos) << page << ": " << label;
            }
        for (size_t at = text.find("Team "); at != std::string::npos; at = text.find("Team ", at + 1))
            ++teams;
        const wxImage image = RenderPage(path, page, "printing_standings_page" + std::to_string(page));
        ASSERT_TRUE(image.IsOk());
        // Everything stays on the paper.
        const wxRect ink = InkBox(image);
        EXPECT_GT(ink.y, 0);
        EXPECT_LT(ink.GetBottom(), image.GetHeight() - 1);
        EXPECT_LT(ink.GetRight(), image.GetWidth() - 1);
        // A rule above every fifth row: rows 1, 6, ... 26 on the first
        // page, row 31 on the second.
        EXPECT_EQ(HorizontalRules(image, image.GetWidth() / 2), page == 1 ? 6 : 1) << page;
    }
    EXPECT_GE(teams, 31);   // every team on one of the pages
}

TEST_F(MainWindowPdfTest, IndividualStandingsPrintEveryLabelOnThePaperAndEightCellsARow)
{
    StatInfo* stat = AddStat("Div A");
    stat->SetQuizzerScore("Eagles", "Ann", 90);
    ShowStat(stat, 5);
    const std::vector<std::string> labels = Labels();
    ASSERT_EQ(labels.size(), 16u);
    Print();
    ASSERT_EQ(ReadPdfInfo(path).pages, 1);
    const wxImage image = RenderPage(path, 1, "printing_individual_standings");
    ASSERT_TRUE(image.IsOk());
    EXPECT_LT(InkBox(image).GetRight(), image.GetWidth() - 20);   // nothing runs off the paper

    // The label line, left to right, and Ann's row below it.
    const std::vector<Word> words = PageWords(path, 1);
    const Word* ann = nullptr;
    for (const Word& w : words)
        if (w.text == "Ann")
            ann = &w;
    ASSERT_NE(ann, nullptr);
    std::vector<Word> labelLine;
    double rowEnd = 0;
    for (const Word& w : words) {
        if (std::abs(w.yMin - ann->yMin) < 2)
            rowEnd = std::max(rowEnd, w.xMax);
        else if (w.yMin < ann->yMin && w.text != "Div" && w.text != "A")
            labelLine.push_back(w);
    }
    std::sort(labelLine.begin(), labelLine.end(), [](const Word& a, const Word& b) { return a.xMin < b.xMin; });
    // Every label, in order: each label's words follow the previous label's.
    size_t at = 0;
    double ninthLabel = 0;
    for (size_t c = 0; c < labels.size(); ++c) {
        std::istringstream labelWords(labels[c]);
        for (std::string word; labelWords >> word; ++at) {
            ASSERT_LT(at, labelLine.size()) << labels[c];
            EXPECT_EQ(labelLine[at].text, word) << labels[c];
            if (c == 8 && ninthLabel == 0)
                ninthLabel = labelLine[at].xMin;
        }
    }
    EXPECT_EQ(at, labelLine.size());
    // The row stops after eight cells.
    EXPECT_LT(rowEnd, ninthLabel);
}

TEST_F(MainWindowPdfTest, AnEmptyReportPrintsOnePage)
{
    ShowStat(AddStat("Div A"), 3);
    ASSERT_EQ(Grid()->GetNumberRows(), 0);
    Print();
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_EQ(ReadPdfInfo(path).pages, 1);
    EXPECT_NE(PageText(path, 1).find("Place"), std::string::npos);
}

TEST_F(MainWindowPdfTest, CancelledPrintSaysSoAndTheNextStartsLandscapeLetter)
{
    StatInfo* stat = AddStat("Div A");
    stat->SetTeamQuizzes("Eagles", 3);
    ShowStat(stat, 3);

    printer.SetDialog([](wxPrintDialogData& data) {
        data.GetPrintData().SetOrientation(wxPORTRAIT);
        return true;
    });
    Print();
    EXPECT_EQ(ReadPdfInfo(path).width, 612);   // printed as the operator chose
    EXPECT_EQ(view->GetPrintData().GetOrientation(), wxPORTRAIT);
    ASSERT_TRUE(wxRemoveFile(wxString::FromUTF8(path)));

    printer.SetDialog([](wxPrintDialogData&) { return false; });
    Print();
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0], "Printing: You canceled printing");
    EXPECT_FALSE(wxFileName::FileExists(wxString::FromUTF8(path)));

    printer.SetDialog({});
    Print();
    const PdfInfo info = ReadPdfInfo(path);
    EXPECT_EQ(info.width, 792);
    EXPECT_EQ(info.height, 612);
    EXPECT_EQ(prompt.messages.size(), 1u);
}

} // namespace

int main(int argc, char** argv) { return RunGuiTests(argc, argv); }
