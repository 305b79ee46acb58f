// Quizzes view of the main window at 5,000 and 20,000 games: the fill (one
// pass over the registry, no cells stored) and the repaint of one screen
// (only visible cells are formatted).  Both should grow far less than the
// game count: the fill within 5x for 4x the games, the repaint within 1.5x.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include "TDRRInfo.h"
#include "TournamentGrid.h"
#include "TournamentView.h"
#include "../common/OwnDisplay.h"

namespace {

TournamentView* view = nullptr;
int loaded = 0;

void LoadGames(int count)
{
    if (loaded == count)
        return;
    TDRRInfo::Clear();
    for (int t = 2; t < count + 2; ++t)
        TDRRInfo::Add(new TDRRInfo("Spring", wxString::Format("Div %d", t % 7), wxString::Format("Room %d", t % 40),
                                   wxString::Format("%d", t / 40), "", t));
    loaded = count;
}

void Pump()
{
    wxTheApp->ProcessPendingEvents();
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
        while (loop->Pending())
            loop->Dispatch();
    else
        wxYield();
}

void BM_QuizzesFill(benchmark::State& state)
{
    LoadGames(static_cast<int>(state.range(0)));
    for (auto _ : state)
        view->FillQuizzes(wxString());
    state.counters["rows"] = view->GetGrid()->GetNumberRows();
}

void BM_QuizzesRepaint(benchmark::State& state)
{
    LoadGames(static_cast<int>(state.range(0)));
    view->FillQuizzes(wxString());
    Pump();
    for (auto _ : state) {
        view->GetGrid()->ForceRefresh();
        view->GetGrid()->Update();
    }
}

BENCHMARK(BM_QuizzesFill)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuizzesRepaint)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (!bench_display::EnsureDisplay(argc, argv))
        return 1;
    benchmark::Initialize(&argc, argv);
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv))
        return 1;
    wxTheApp->CallOnInit();
    view = new TournamentView(nullptr, -1, "Zorvane Server : (default)", 0, 0, 1024, 768, 250);
    view->Show();
    Pump();
    benchmark::RunSpecifiedBenchmarks();
    view->Destroy();
    wxEntryCleanup();
    return 0;
}
