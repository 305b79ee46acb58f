// Quizzes view of the main window at 5,000 and 20,000 games: the fill (one
// pass over the registry, no cells stored) and the repaint of one screen
// (only visible cells are formatted).  Both should grow far less than the
// game count: the fill within 5x for 4x the games, the repaint within 1.5x.
// The goals are judged on the mean time of a fill and of a repaint.
// Then the click to drawn of the Quizzes and Teams views at the test
// tournament's 4,950 games: the fill, the column sizing and one screen's
// paint (goal: 0.2 s each).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <vector>
#include <string>
#include <unistd.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include "TDRRInfo.h"
#include "TournamentGrid.h"
#include "TournamentView.h"
#include "../common/Goals.h"
#include "../common/OwnDisplay.h"

namespace {

using Clock = std::chrono::steady_clock;

TournamentView* view = nullptr;
int loaded = 0;

// Mean milliseconds of one fill and of one repaint, by game count.
std::map<int, double> fillMs, repaintMs;

double MeanMs(Clock::time_point start, benchmark::IterationCount iterations)
{
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return iterations > 0 ? ms / static_cast<double>(iterations) : 0;
}

// The growth from 5,000 to 20,000 games against its goal.
void RecordGrowth(const char* what, const std::map<int, double>& ms, double limit)
{
    const auto small = ms.find(5000), large = ms.find(20000);
    const bool measured = small != ms.end() && large != ms.end() && small->second > 0;
    bench_support::GoalBoard::Record(what, measured ? large->second / small->second : 0, "x",
                                     bench_support::AtMost(limit), measured);
}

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
    const auto start = Clock::now();
    for (auto _ : state)
        view->FillQuizzes(wxString());
    fillMs[static_cast<int>(state.range(0))] = MeanMs(start, state.iterations());
    state.counters["rows"] = view->GetGrid()->GetNumberRows();
}

void BM_QuizzesRepaint(benchmark::State& state)
{
    LoadGames(static_cast<int>(state.range(0)));
    view->FillQuizzes(wxString());
    Pump();
    const auto start = Clock::now();
    for (auto _ : state) {
        view->GetGrid()->ForceRefresh();
        view->GetGrid()->Update();
    }
    repaintMs[static_cast<int>(state.range(0))] = MeanMs(start, state.iterations());
}

// Fills the view as a click on its tree node does and paints one screen; the
// label says whether the median click meets the goal.
void ClickToDrawn(benchmark::State& state, void (*fill)())
{
    LoadGames(4950);
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        fill();
        view->GetGrid()->Update();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    const double median = ms.empty() ? 0 : ms[ms.size() / 2];
    state.counters["median_ms"] = median;
    state.SetLabel(median <= 200 ? "goal <= 200 ms: met" : "goal <= 200 ms: NOT MET");
}

void BM_QuizzesClickToDrawn(benchmark::State& state)
{
    ClickToDrawn(state, [] { view->FillQuizzes(wxString()); });
}

void BM_TeamsClickToDrawn(benchmark::State& state)
{
    ClickToDrawn(state, [] { view->FillTeams(); });
}

BENCHMARK(BM_QuizzesFill)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuizzesRepaint)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuizzesClickToDrawn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TeamsClickToDrawn)->Unit(benchmark::kMillisecond);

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
    RecordGrowth("Quizzes fill, 20,000 games over 5,000", fillMs, 5);
    RecordGrowth("Quizzes repaint, 20,000 games over 5,000", repaintMs, 1.5);
    bench_support::GoalBoard::Print();
    view->Destroy();
    wxEntryCleanup();
    return 0;
}
