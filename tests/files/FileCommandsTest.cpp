// The main window's file commands on a real tournament file, with the file
// dialogs scripted through wxTEST_DIALOG: score-event CSV files into the
// tournament (a missing one reported, the rest imported, the audit
// restarted), the schedule file in (rounds on screen within a tick, its
// folder kept in the tournament file) and out (nothing written).
#include "GuiTestSupport.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <wx/filedlg.h>
#include <wx/testing.h>

#include "../imports/ImportsFixture.h"
#include "../mainwindow/MainWindowOpen.h"
#include "LogFile.h"
#include "PropItems.h"
#include "RoomInfo.h"
#include "TournamentGrid.h"
#include "TournamentTreeCtrl.h"
#include "TournamentView.h"

namespace {

using namespace imports_test;

// What a file dialog was opened with.
struct DialogSeen {
    wxString title, folder, file, wildcard, name;
    long style = 0;
};

// Answers the next file dialog: records how it was opened, then picks
// folder/file (or cancels when file is empty).  The toolkit's chooser keeps
// the selection itself and takes it in only while shown, so the file is
// selected in the shown chooser.
class PickFile : public wxExpectModalBase<wxFileDialog>
{
public:
    PickFile(DialogSeen* seen, const std::string& folder, const std::string& file)
        : seen_(seen), folder_(folder), file_(file)
    {
    }

protected:
    // Called when the command shows the dialog modally, and its return value becomes the dialog's
    // result. The dialog is recorded before anything here changes it, so seen.folder is the folder
    // the command itself chose.
    int OnInvoked(wxFileDialog* dialog) const override
    {
        const bool multiple = dialog->GetWindowStyle() & wxFD_MULTIPLE;
        // A multiple-selection dialog has no single file name to ask for.
        *seen_ = {dialog->GetMessage(), dialog->GetDirectory(), multiple ? wxString() : dialog->GetFilename(),
                  dialog->GetWildcard(), dialog->GetName(), dialog->GetWindowStyle()};
        // A cancel leaves the dialog exactly as the command opened it, with no folder set and
        // nothing selected.
        if (file_.empty())
            return wxID_CANCEL;
        const std::string path = folder_ + "/" + file_;
        using Select = int (*)(void*, const char*);
        // The chooser function is looked up by name among what is already loaded into the process.
        // A null result fails the check, but the dialog still answers OK, with no file selected.
        auto select = reinterpret_cast<Select>(dlsym(RTLD_DEFAULT, "gtk_file_chooser_select_filename"));
        EXPECT_NE(select, nullptr);
        dialog->SetDirectory(folder_);
        // The dialog is shown without being modal and the events are pumped, so the chooser exists
        // before the selection is made. The second pause lets the chooser take the selection in
        // before the dialog is hidden.
        dialog->Show();
        guitest::Pump(300);
        if (select)
            select(dialog->GetHandle(), path.c_str());
        guitest::Pump(300);
        dialog->Hide();
        // OK makes the command read the selected file or files back from the dialog.
        return wxID_OK;
    }

private:
    DialogSeen* seen_;
    std::string folder_;
    std::string file_;
};

// Builds count lines for one game, with events numbered 1 to count, each a TC by Red 1 at zero
// score. Events(g, 3) gives three lines, so a file's stored-line total is the sum of its counts.
std::string Events(const std::string& game, int count)
{
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += EventLine(game, i, 0, "Red 1", 0, 0, "TC");
    return text;
}

// Puts each field in double quotes, joins the fields with commas and ends the line with CRLF. For
// example, {"a", "b"} gives "a","b" followed by \r\n.
std::string Quoted(const std::vector<std::string>& fields)
{
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i)
        line += (i ? "," : "") + ("\"" + fields[i] + "\"");
    return line + "\r\n";
}

// Opens the main window over the imports fixture's tournament and gives each test its own folder
// of input files.
class FileCommands : public ImportsFixture
{
protected:
    void SetUp() override
    {
        ImportsFixture::SetUp();
        // The global points at the fixture's controller before the window opens. TearDown clears
        // it before the fixture's own teardown, so it never outlives the controller.
        theTournamentController = controller.get();
        view = mainwindow_test::OpenMainWindow();
        // The folder is named after the test, so tests do not share files. If the folder already
        // exists, mkdir's failure does no harm, because InFolder truncates what it writes.
        folder = model_test::TestFolder() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ::mkdir(folder.c_str(), 0755);
    }

    void TearDown() override
    {
        mainwindow_test::CloseMainWindow(view);
        theTournamentController = nullptr;
        ImportsFixture::TearDown();
    }

    // Writes in binary mode, so CRLF endings reach the importer unchanged. Returns the full path.
    std::string InFolder(const std::string& name, const std::string& text)
    {
        std::ofstream(folder + "/" + name, std::ios::binary | std::ios::trunc) << text;
        return folder + "/" + name;
    }

    // Runs the idle work until the audit has nothing left to do.
    void SettleAudit()
    {
        // The loop stops after 1000 idle rounds, so an audit that never returns to stage 0 fails
        // at the assertion below instead of hanging.
        for (int i = 0; i < 1000 && controller->AuditStage() != 0; ++i)
            controller->OnIdle();
        ASSERT_EQ(controller->AuditStage(), 0);
    }

    // Calls the view's handler directly with a menu event, as a menu click would.
    void Command(void (TournamentView::*handler)(wxCommandEvent&))
    {
        wxCommandEvent event(wxEVT_MENU);
        (view->*handler)(event);
    }

    // The timer is never started; it only serves as the source of the tick event.
    void Tick()
    {
        wxTimer timer;
        wxTimerEvent tick(timer);
        view->OnTimer(tick);
    }

    // Reads the log file at its current path on each call, so text written since the last call is
    // included.
    std::string Log() const { return ReadFile(theLog->currentPath()); }

    TournamentView* view = nullptr;
    std::string folder;
    DialogSeen seen;
};

TEST_F(FileCommands, SeveralQuizFilesImportInOneCommandAndAMissingOneIsReported)
{
    // a.csv holds 2 quizzes in 3 lines, b.csv 1 quiz in 3 lines and c.csv 2 quizzes in 2 lines.
    // That gives the 5 quizzes and 8 lines expected below.
    InFolder("a.csv", Events(Game("Cup", "Room A"), 2) + Events(Game("Cup", "Room B"), 1));
    InFolder("b.csv", Events(Game("Cup", "Room C"), 3));
    InFolder("c.csv", Events(Game("Cup", "Room D"), 1) + Events(Game("Cup", "Room E"), 1));
    // The audit is settled first, so stage 1 after the import shows that the import restarted it.
    SettleAudit();
    wxArrayString names;
    for (const char* name : {"a.csv", "gone.csv", "b.csv", "c.csv"})
        names.Add(name);

    // The missing name in second place is reported, and the files after it are still imported.
    EXPECT_EQ(view->ImportQuizFiles(folder, names), 5);
    EXPECT_EQ(prompt.messages,
              (std::vector<std::string>{"Import Quizzes from CSV: " + folder + "/gone.csv doesn't exist!",
                                        "Import Quizzes from CSV: 5 quizzes were imported or updated\n"
                                        "8 lines were stored, 0 were skipped."}));
    EXPECT_EQ(Rows("select count(*) from quiz q join games g on g.tdrri = q.tdrri where tournament = 'Cup'"),
              (std::vector<std::string>{"8"}));
    EXPECT_EQ(controller->AuditStage(), 1);
    EXPECT_NE(Log().find("5 quizzes were imported or updated in 0 seconds."), std::string::npos);
}

// The closing box says what became of the lines, and after a cancel which
// quiz it cut; the files after a cancelled one are not read.
TEST_F(FileCommands, ImportBoxTellsLinesSkippedAndTheQuizACancelCut)
{
    // Two whole lines are followed by a line cut off inside a field, which is counted as skipped
    // because it was cut short.
    InFolder("short.csv", Events(Game("Box Cup", "Room A"), 2) + "'key'," + Game("Box Cup", "Room A") + ",'3','0','Re");
    InFolder("first.csv", Events(Game("Box Cup", "Room B"), 2) + Events(Game("Box Cup", "Room C"), 3));
    InFolder("second.csv", Events(Game("Box Cup", "Room D"), 1));
    SettleAudit();

    EXPECT_EQ(view->ImportQuizFiles(folder, wxArrayString(1, "short.csv")), 1);
    EXPECT_EQ(prompt.messages.back(), "Import Quizzes from CSV: 1 quizzes were imported or updated\n"
                                      "2 lines were stored, 1 were skipped (1 cut short or unreadable, 0 whose quiz "
                                      "or event could not be stored).");

    // Cancelled on the first line of Room C.
    prompt.updates = 0;
    // The update count starts again at 0. first.csv's two Room B lines are updates 1 and 2, so the
    // cancel falls on Room C's first line. That leaves Room B whole and Room C with one stored
    // line.
    prompt.cancelAt = 3;
    wxArrayString names;
    names.Add("first.csv");
    names.Add("second.csv");
    EXPECT_EQ(view->ImportQuizFiles(folder, names), 1);
    EXPECT_EQ(prompt.messages.back(), "Import Quizzes from CSV: The import was cancelled.\n"
                                      "1 quizzes were imported whole.\n"
                                      "The quiz Box Cup / Senior / Room C / 1 was cut: its 1 lines read so far stay "
                                      "stored, and it is not counted.\n"
                                      "The files after it were not imported.\n"
                                      "3 lines were stored, 0 were skipped.");
    EXPECT_EQ(Rows("select room, count(*) from quiz q join games g on g.tdrri = q.tdrri where tournament = 'Box Cup' "
                   "group by room order by room"),
              (std::vector<std::string>{"Room A|2", "Room B|2", "Room C|1"}));
    EXPECT_EQ(controller->AuditStage(), 1);
}

TEST_F(FileCommands, NoQuizzesStillRestartTheAudit)
{
    InFolder("empty.csv", "");
    SettleAudit();
    EXPECT_EQ(view->ImportQuizFiles(folder, wxArrayString(1, "empty.csv")), 0);
    EXPECT_EQ(prompt.messages.back(),
              "Import Quizzes from CSV: 0 quizzes were imported or updated\n0 lines were stored, 0 were skipped.");
    EXPECT_EQ(controller->AuditStage(), 1);
}

TEST_F(FileCommands, ImportQuizzesAsksForFilesAndKeepsTheirFolder)
{
    InFolder("quizzes.csv", Events(Game("Dialog Cup", "Room A"), 2));
    // The stored default folder is a Windows path. The dialog opens in the home folder instead,
    // and the picked folder replaces the setting.
    WriteSettings("/DefaultDir=c:\\\n");
    SettleAudit();
    wxTEST_DIALOG(Command(&TournamentView::OnImportQuizzesCsv), PickFile(&seen, folder, "quizzes.csv"));

    EXPECT_EQ(seen.title, "Select a file");
    EXPECT_EQ(seen.folder, wxGetHomeDir());
    EXPECT_EQ(seen.wildcard, "Quiz db Files (*.csv)|*.csv");
    EXPECT_TRUE(seen.style & wxFD_MULTIPLE);
    EXPECT_NE(Settings().find("/DefaultDir=" + folder), std::string::npos) << Settings();
    EXPECT_EQ(prompt.messages, (std::vector<std::string>{"Import Quizzes from CSV: 1 quizzes were imported or updated\n"
                                                         "2 lines were stored, 0 were skipped."}));
    EXPECT_EQ(Rows("select count(*) from games where tournament = 'Dialog Cup'"), (std::vector<std::string>{"1"}));
    EXPECT_EQ(controller->AuditStage(), 1);
}

TEST_F(FileCommands, CancelChangesNothing)
{
    WriteSettings("/DefaultDir=" + folder + "\n");
    const std::string settings = Settings();
    SettleAudit();
    // Each of the three commands is cancelled, so seen holds only the last dialog, the schedule
    // export's.
    for (auto handler : {&TournamentView::OnImportQuizzesCsv, &TournamentView::OnImportScheduleCsv,
                         &TournamentView::OnExportScheduleCsv})
        wxTEST_DIALOG(Command(handler), PickFile(&seen, folder, ""));
    EXPECT_EQ(seen.folder, "");   // the schedule's folder was never set
    EXPECT_EQ(Settings(), settings);
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_EQ(controller->AuditStage(), 0);
    EXPECT_EQ(Rows("select count(*) from propitems where propsname = '/ScheduleCSVDir'"),
              (std::vector<std::string>{"0"}));
}

TEST_F(FileCommands, ScheduleImportShowsItsRoundsWithinATickAndKeepsItsFolder)
{
    // The roster line comes first, then two schedule rows in different rooms and rounds, which
    // should become the grid's two rows.
    InFolder("rounds.csv",
             Quoted({"Eagles", "Quizzer One"}) +
                 Quoted({"2024-03-02-09:30:00.000000", "Sched Cup", "Senior", "Room 1", "Round 1", "Eagles", "Hawks",
                         "", "QM", "CJ", "SK", "Prelims"}) +
                 Quoted({"2024-03-02-10:00:00.000000", "Sched Cup", "Senior", "Room 2", "Round 2", "Crows", "Owls",
                         "", "QM", "CJ", "SK", "Prelims"}));
    // This tree node's grid starts empty, so the two rows seen after the tick come from the
    // import.
    view->GetTree()->SelectItem(view->GetTree()->GetFixedNode(4));
    ASSERT_EQ(view->GetGrid()->GetNumberRows(), 0);
    wxTEST_DIALOG(Command(&TournamentView::OnImportScheduleCsv), PickFile(&seen, folder, "rounds.csv"));

    EXPECT_EQ(seen.title, "Select a file");
    EXPECT_EQ(seen.file, "Schedule");
    EXPECT_EQ(seen.wildcard, "Schedule csv Files (*.csv)|*.csv");
    EXPECT_FALSE(seen.style & wxFD_MULTIPLE);
    // The rounds reach the grid on the timer tick, not during the import command itself.
    Tick();
    EXPECT_EQ(view->GetGrid()->GetNumberRows(), 2);
    EXPECT_EQ(Rows("select propsval from propitems where propsname = '/ScheduleCSVDir'"),
              (std::vector<std::string>{folder}));

    // The next dialog starts there, also with the tournament file read anew.
    theTournamentModel->ReloadDatabase();
    wxTEST_DIALOG(Command(&TournamentView::OnImportScheduleCsv), PickFile(&seen, folder, ""));
    EXPECT_EQ(seen.folder, folder);
}

TEST_F(FileCommands, ScheduleExportWritesNothing)
{
    // The export picks a file, yet no file is written; only the folder is stored under
    // /ScheduleCSVDir.
    wxTEST_DIALOG(Command(&TournamentView::OnExportScheduleCsv), PickFile(&seen, folder, "out.csv"));
    EXPECT_FALSE(wxFileExists(folder + "/out.csv"));
    EXPECT_EQ(Rows("select propsval from propitems where propsname = '/ScheduleCSVDir'"),
              (std::vector<std::string>{folder}));
}

} // namespace

// Hands the arguments to RunGuiTests, whose result becomes the process's exit status.
int main(int argc, char** argv)
{
    return RunGuiTests(argc, argv);
}
