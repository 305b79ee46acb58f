// The score-sheet dialog: its buttons, the back-up fix, printing (to a PDF
// file through GTK's file printer) and the sign-off.
#include "StationFixture.h"

#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include "SignDialog.h"

using namespace station_test;

namespace {

// Tests the score-sheet dialog, the back-up fix dialog and the sign dialog over a quiz played
// through StationFixture. Buttons are pressed by sending a wxEVT_BUTTON command for a window id to
// a handler. Modal dialogs are ended from CallAfter callbacks queued before ShowModal, and message
// boxes are caught with wxTEST_DIALOG. Printing goes through a replaceable ScoreSheetPrinter, and
// TearDown resets it to nullptr after each test so a FakePrinter on a test's stack is never left
// installed.
class SheetDialogTest : public StationFixture
{
protected:
    void TearDown() override
    {
        SetScoreSheetPrinter(nullptr);
        StationFixture::TearDown();
    }

    // Every dialog is resizable and defaults to 1000 by 900, which the minimum-size test varies.
    std::unique_ptr<ScoreSheetDialog> Open(wxSize size = wxSize(1000, 900))
    {
        auto d = std::make_unique<ScoreSheetDialog>(nullptr, wxID_ANY, "Zorvane Score Sheets", wxDefaultPosition,
                                                    size, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
        return d;
    }

    // The command goes to the parent's handler, so this works for ids the dialog itself handles;
    // the event object is set to the child so handlers that read the source find the button.
    static void Click(wxWindow* parent, int id)
    {
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(parent->FindWindow(id));
        parent->GetEventHandler()->ProcessEvent(click);
    }
};

// Pressing 5100 or 5101 ends the modal loop with that same id as its result. The press is queued
// with CallAfter because ShowModal blocks until the dialog ends.
TEST_F(SheetDialogTest, NextAndDoneEndTheDialog)
{
    PlayQuiz();
    for (auto [id, result] : {std::pair{5100, 5100}, {5101, 5101}}) {
        auto d = Open();
        // The init-capture copies id because a structured binding cannot be captured directly
        // before C++20.
        d->CallAfter([&d, id = id] {
            wxCommandEvent click(wxEVT_BUTTON, id);
            click.SetEventObject(d->FindWindow(id));
            d->FindWindow(id)->GetEventHandler()->ProcessEvent(click);
        });
        EXPECT_EQ(d->ShowModal(), result);
    }
}

// The sheet minimum is the given size less 50 on each axis, capped at 870 by 768: 600x500 gives
// 550x450, while 871x769 and 1000x900 both give 870x768. The sizer's minimum never falls below it.
TEST_F(SheetDialogTest, SheetMinimumFollowsTheCreatorsSize)
{
    PlayQuiz();
    struct Case { wxSize given, minimum; };
    for (const Case& c : {Case{{1000, 900}, {870, 768}}, Case{{600, 500}, {550, 450}}, Case{{871, 769}, {870, 768}}}) {
        auto d = Open(c.given);
        EXPECT_EQ(d->GetSheetMinSize(), c.minimum);
        const wxSize min = d->GetSizer()->GetMinSize();
        EXPECT_GE(min.x, c.minimum.x);
        EXPECT_GE(min.y, c.minimum.y);
    }
    auto d = Open();
    EXPECT_EQ(d->GetSizer()->GetMinSize(), wxSize(870, 768));
}

// Three correct answers and six no-jumps leave the quiz at question 10, so the dialog proposes 9.
// Removing from 3 re-codes every event of questions 3 and later as DE, which leaves 40 from two
// correct answers, and the spin then proposes 2.
TEST_F(SheetDialogTest, BackupFixRemovesQuestionsAndProposesTheOneBefore)
{
    PlayQuiz(Repeat({Op::Correct, 0, 2}, 3));
    Run(Repeat({Op::NoJump}, 6));
    ASSERT_EQ(M().GetQuestionNumber(), 10);
    const std::string before = Snapshot(M());

    ScoreBackupFixDialog fix(nullptr, wxID_ANY, "Backup Fix");
    EXPECT_EQ(fix.GetSpin()->GetValue(), 9);
    fix.GetSpin()->SetValue(3);
    SeenBox seen;
    {
        wxTEST_DIALOG(Click(&fix, 7026), ExpectBox(seen));
    }
    EXPECT_EQ(seen.message, "All questions >= 3 were deleted.");
    EXPECT_EQ(seen.caption, "Fixing ScoreSheet");
    EXPECT_EQ(fix.GetSpin()->GetValue(), 2);
    // Questions 3 and later are re-coded; the sheet drawn now shows two
    // correct answers.
    for (const std::string& row : Rows("tdrri=" + std::to_string(M().GetTdrri()) + " and question>=3"))
        EXPECT_EQ(row.substr(row.rfind('|') + 1), "DE") << row;
    EXPECT_NE(Snapshot(M()), before);
    EXPECT_EQ(M().GetTeamScore(0), 40);
    const Drawing d = DrawSheet(ScoreSheetSource{});
    EXPECT_NE(d.Find(" 40"), nullptr);

    // Removing from 1 still reports through a message box, and the proposal stays at 1 rather than
    // dropping to 0.
    fix.GetSpin()->SetValue(1);
    {
        wxTEST_DIALOG(Click(&fix, 7026), ExpectBox(seen));
    }
    EXPECT_EQ(fix.GetSpin()->GetValue(), 1);
}

// At question 1 the spin range collapses to 1..1 and button 7026 is disabled, so there is nothing
// to remove.
TEST_F(SheetDialogTest, BackupFixAtQuestionOneOffersNothingToRemove)
{
    PlayQuiz();
    ASSERT_EQ(M().GetQuestionNumber(), 1);
    ScoreBackupFixDialog fix(nullptr, wxID_ANY, "Backup Fix");
    EXPECT_EQ(fix.GetSpin()->GetMin(), 1);
    EXPECT_EQ(fix.GetSpin()->GetMax(), 1);
    EXPECT_FALSE(fix.FindWindow(7026)->IsEnabled());
}

// A printer that answers as told and records what it was handed.
class FakePrinter : public ScoreSheetPrinter
{
public:
    // Records the orientation and paper it was handed before changing them, so the test sees what
    // each print started with, then writes back portrait A4 and two copies.
    Result Print(wxWindow*, wxPrintout&, wxPrintDialogData& data) override
    {
        handed.push_back({data.GetPrintData().GetOrientation(), data.GetPrintData().GetPaperId()});
        // The operator chose portrait A4 and two copies.
        data.GetPrintData().SetOrientation(wxPORTRAIT);
        data.GetPrintData().SetPaperId(wxPAPER_A4);
        data.GetPrintData().SetNoCopies(2);
        return answer;
    }
    Result answer = Printed;
    std::vector<std::pair<wxPrintOrientation, wxPaperSize>> handed;
};

// All three prints are handed landscape Letter even though the first one wrote back portrait A4,
// so orientation and paper are reset before every print. The copy count survives within one
// dialog, and a new dialog resets it to 1.
TEST_F(SheetDialogTest, PrintingAlwaysStartsLandscapeLetterAndTellsFailures)
{
    PlayQuiz();
    FakePrinter printer;
    SetScoreSheetPrinter(&printer);
    auto d = Open();
    Click(d.get(), 7021);
    EXPECT_EQ(thePrintData->GetNoCopies(), 2);   // kept after a print

    SeenBox seen;
    printer.answer = ScoreSheetPrinter::Cancelled;
    {
        wxTEST_DIALOG(Click(d.get(), 7021), ExpectBox(seen));
    }
    EXPECT_EQ(seen.message, "You canceled printing");
    EXPECT_EQ(seen.caption, "Printing");
    printer.answer = ScoreSheetPrinter::Failed;
    {
        wxTEST_DIALOG(Click(d.get(), 7021), ExpectBox(seen));
    }
    EXPECT_EQ(seen.message, "There was a problem printing.\nPerhaps your current printer is not set correctly?");

    ASSERT_EQ(printer.handed.size(), 3u);
    for (auto [orientation, paper] : printer.handed) {
        EXPECT_EQ(orientation, wxLANDSCAPE);
        EXPECT_EQ(paper, wxPAPER_LETTER);
    }
    // A new dialog starts from fresh settings.
    auto second = Open();
    EXPECT_EQ(thePrintData->GetNoCopies(), 1);
}

// Closing with the close box stores no SO events. OK stores six, one per field, with teams 0, 1,
// 2, 97, 98 and 99 in the team column, including the empty third field. The initials then reach
// the model's coach initials and the drawn sheet, and they prefill the next dialog.
TEST_F(SheetDialogTest, SignOffRecordsEveryFieldAndOnlyOnOk)
{
    PlayQuiz();
    const std::string game = std::to_string(M().GetTdrri());
    {
        SignDialog sign(nullptr, wxID_ANY, "Zorvane What a Game!");
        ASSERT_EQ(sign.GetFields().size(), 6u);
        EXPECT_EQ(sign.GetFields()[0]->GetName(), "text");
        const char* initials[6] = {"AB", "CD", "", "QM", "CJ", "SK"};
        for (int i = 0; i < 6; ++i)
            sign.GetFields()[i]->SetValue(initials[i]);
        sign.CallAfter([&sign] { sign.Close(); });   // the close box
        sign.ShowModal();
    }
    EXPECT_TRUE(Rows("tdrri=" + game + " and event='SO'").empty());

    {
        SignDialog sign(nullptr, wxID_ANY, "Zorvane What a Game!");
        const char* initials[6] = {"AB", "CD", "", "QM", "CJ", "SK"};
        for (int i = 0; i < 6; ++i)
            sign.GetFields()[i]->SetValue(initials[i]);
        sign.CallAfter([&sign] { Click(&sign, wxID_OK); });
        EXPECT_EQ(sign.ShowModal(), wxID_OK);
    }
    EXPECT_EQ(QueryRows(dbPath, "select team,quizzer,name from quiz where tdrri=" + game
                                    + " and event='SO' order by eventnum"),
              (std::vector<std::string>{"0|0|AB", "1|0|CD", "2|0|", "97|0|QM", "98|0|CJ", "99|0|SK"}));
    EXPECT_EQ(M().GetCoachInitials(1), "CD");
    EXPECT_NE(DrawSheet(ScoreSheetSource{}).Find("CD"), nullptr);

    // A second sign-off starts with the initials just recorded.
    SignDialog again(nullptr, wxID_ANY, "Zorvane What a Game!");
    EXPECT_EQ(again.GetFields()[0]->GetValue(), "AB");
    EXPECT_EQ(again.GetFields()[3]->GetValue(), "QM");
}

// Each size is shown at the origin and the event loop pumped so the layout settles before the
// capture; the test checks only that a non-empty path came back.
TEST_F(SheetDialogTest, Screenshots)
{
    PlayQuiz({{Op::Correct, 0, 2}, {Op::Error, 1, 0}, {Op::Correct, 2, 4}, {Op::NoJump}});
    for (wxSize size : {wxSize(1024, 768), wxSize(1920, 1080)}) {
        auto d = Open(size);
        d->SetSize(size);
        d->Move(0, 0);
        d->Show();
        guitest::Pump(300);
        EXPECT_FALSE(guitest::SaveScreenshot(d.get(), wxString::Format("scoresheet-dialog-%dx%d", size.x, size.y))
                         .empty());
    }
}

} // namespace

int main(int argc, char** argv)
{
    return RunStationTests(argc, argv);
}
