// The room window: a seat report reaching the armed window until its jump
// dialog is up, against the plain room message coming up the same way;
// refreshing the board at 1024x768 and 1920x1080 against setting and
// repainting the same labels without the window's logic; and one relayout
// (the size handler, which fits every board font), reported on its own.
// Needs a display: without one it runs again on a display of its own.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <unistd.h>
#include <vector>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/modalhook.h>
#include <wx/stattext.h>

#include "../common/BenchSupport.h"
#include "../common/WindowBenchMain.h"
#include "Database.h"
#include "GenericMsgDialog.h"
#include "NazareneController.h"
#include "NazareneModel.h"
#include "NazareneView.h"
#include "SeatEvents.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string folder;
std::string dbPath;

const char* const kTeams[3] = {"Eagles", "Hawks", "Owls"};
const char* const kQuizzers[3][5] = {{"Ann", "Ben", "Cal", "Dee", "Eve"},
                                     {"Fay", "Gus", "Hal", "Ida", "Jay"},
                                     {"Kim", "Lou", "Max", "Ned", "Ora"}};

// Handles what is queued until done() holds, as the application's loop would.
void RunUntil(const std::function<bool()>& done)
{
    wxEventLoop loop;
    wxEventLoopActivator active(&loop);
    while (!done()) {
        wxTheApp->ProcessPendingEvents();
        while (loop.Pending())
            loop.Dispatch();
        loop.ProcessIdle();
    }
}

// A live station (model, controller, room window of the given client size)
// over a fresh tournament file with three teams of five lined up.
struct Room
{
    explicit Room(wxSize client)
    {
        bench_support::FreshTournamentFile(dbPath);

        model = std::make_unique<NazareneModel>();
        theModel = model.get();
        ControllerLinks links;
        links.model = model.get();
        links.registerServlets = false;
        controller = std::make_unique<NazareneController>(links);
        theController = controller.get();
        controller->StartNewQuiz("Tournament", "Spring", "Senior", "Room 1", "1");
        for (int t = 0; t < 3; ++t) {
            controller->SetTeamName(t, t, kTeams[t]);
            for (int s = 0; s < 5; ++s)
                controller->SetQuizzerName(t, s, kQuizzers[t][s]);
            controller->SetCaptain(t, 0);
        }
        GenericView::SetSoundHooks([](const wxString&) {}, [](bool) {});
        view = new NazareneView("Zorvane", 0, 0, client.x, client.y);
        InstallRoomWindow(view);
        view->Show();
        view->SetClientSize(client);
        RunUntil([&] { return view->GetClientSize() == client; });
        Relayout();
        view->ReloadNames();
        view->RefreshBoard();
        SetSeatEventTarget(view);
    }
    ~Room()
    {
        SetSeatEventTarget(nullptr);
        InstallRoomWindow(nullptr);
        view->Destroy();
        wxYield();
        GenericView::SetSoundHooks(nullptr, nullptr);
        theController = nullptr;
        theModel = nullptr;
    }

    void Relayout()
    {
        wxSizeEvent size(view->GetSize());
        view->OnSize(size);
    }

    // Arms, posts a seat report as the seat thread does and runs the loop
    // until a modal dialog's loop is running; answers the time that took.
    // The dialog is then cancelled.
    double TimeJumpDialog()
    {
        controller->ArmSeats(true);
        JumpReport report(0, 1, 1, SeatTime{}, false);
        report.SetDown(true);
        return TimeModal([&] { PostSeatEvent(report); });
    }

    // Runs open (which leads to a modal dialog) and the loop until the
    // dialog's own loop handles its first queued call; that call ends it.
    static double TimeModal(const std::function<void()>& open)
    {
        struct Hook : wxModalDialogHook
        {
            int Enter(wxDialog* dialog) override
            {
                dialog->CallAfter([this, dialog] {
                    shownAt = Clock::now();
                    dialog->EndModal(wxID_CANCEL);
                });
                return wxID_NONE;
            }
            void Exit(wxDialog*) override { done = true; }
            Clock::time_point shownAt;
            bool done = false;
        } hook;
        hook.Register();
        const Clock::time_point start = Clock::now();
        open();
        RunUntil([&] { return hook.done; });
        hook.Unregister();
        return std::chrono::duration<double>(hook.shownAt - start).count();
    }

    std::unique_ptr<GenericModel> model;
    std::unique_ptr<GenericController> controller;
    NazareneView* view = nullptr;
};

wxSize SizeOf(const benchmark::State& state)
{
    return state.range(0) == 1024 ? wxSize(1024, 768) : wxSize(1920, 1080);
}

void BM_SeatReportToJumpDialog(benchmark::State& state)
{
    Room room(wxSize(1024, 768));
    room.view->ShowJump(0, 1);   // the window's first jump only resets Next Jump
    for (auto _ : state)
        state.SetIterationTime(room.TimeJumpDialog());
}

// The room message as the window shows a hardware report.
void BM_PlainMessageDialog(benchmark::State& state)
{
    Room room(wxSize(1024, 768));
    for (auto _ : state) {
        state.SetIterationTime(Room::TimeModal([&] {
            GenericMsgDialog box(room.view, wxID_ANY, "Hardware Event!", "USB Trellan Connected",
                                 wxColour(255, 165, 0), wxDefaultPosition, room.view->GetSize(), wxBORDER_THEME);
            box.ShowModal();
        }));
    }
}

void BM_RefreshBoard(benchmark::State& state)
{
    Room room(SizeOf(state));
    for (auto _ : state) {
        room.view->RefreshBoard();
        room.view->Refresh();
        room.view->Update();
    }
}

// The labels RefreshBoard sets, with the texts it sets, set straight.
void BM_SetLabelsOnly(benchmark::State& state)
{
    Room room(SizeOf(state));
    NazareneView& v = *room.view;
    std::vector<std::pair<wxStaticText*, wxString>> labels;
    for (int k = 0; k < 4; ++k)
        labels.emplace_back(v.HeaderLine(k), v.HeaderLine(k)->GetLabel());
    labels.emplace_back(v.QuestionLabel(), v.QuestionLabel()->GetLabel());
    for (int t = 0; t < 3; ++t) {
        labels.emplace_back(v.TeamScoreLabel(t), v.TeamScoreLabel(t)->GetLabel());
        for (int s = 0; s < 5; ++s) {
            labels.emplace_back(v.NameLabel(t, s), v.NameLabel(t, s)->GetLabel());
            labels.emplace_back(v.TallyLabel(t, s), v.TallyLabel(t, s)->GetLabel());
        }
    }
    for (auto _ : state) {
        for (auto& [label, text] : labels)
            label->SetLabel(text);
        v.Refresh();
        v.Update();
    }
}

void BM_Relayout(benchmark::State& state)
{
    Room room(SizeOf(state));
    for (auto _ : state) {
        room.Relayout();
        room.view->Update();
    }
}

} // namespace

BENCHMARK(BM_SeatReportToJumpDialog)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_PlainMessageDialog)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_RefreshBoard)->Arg(1024)->Arg(1920)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_SetLabelsOnly)->Arg(1024)->Arg(1920)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_Relayout)->Arg(1024)->Arg(1920)->Unit(benchmark::kMillisecond)->Iterations(30);

int main(int argc, char** argv)
{
    return bench_support::RunWindowBenchmarks(argc, argv, "/tmp/zv-room-bench-XXXXXX", folder, dbPath);
}
