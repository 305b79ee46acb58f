// Storing a full lineup through the lineup dialog against inserting the same
// rows directly in one transaction; painting the score-sheet canvas at
// 1920x1080 against drawing the same texts and lines from a ready list.
// Needs a display (run under xvfb-run).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <unistd.h>
#include <regex>
#include <vector>

#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/defs.h>
#include <wx/dcsvg.h>
#include <wx/frame.h>
#include <wx/init.h>

#include "../common/BenchSupport.h"
#include "../common/WindowBenchMain.h"
#include "Database.h"
#include "GenericController.h"
#include "LineupDialog.h"
#include "NazareneController.h"
#include "NazareneModel.h"
#include "ScoreSheet.h"

namespace {

std::string folder;
std::string dbPath;

// Called at the start of BM_CommitLineup and BM_DirectInserts and by every SheetWindow, so each
// benchmark starts on a new tournament file at dbPath.
void FreshDatabase()
{
    bench_support::FreshTournamentFile(dbPath);
}

// Builds a model and controller for a station and publishes them through the theModel and
// theController globals, which the dialog and canvas code below relies on.
struct Station
{
    Station()
    {
        model = std::make_unique<NazareneModel>();
        // The links are built from *model, so the model has to exist before the controller is
        // made.
        ControllerLinks links = ControllerLinks::Replay(*model);
        links.registerServlets = false;
        controller = std::make_unique<NazareneController>(links);
        theModel = model.get();
        theController = controller.get();
    }
    ~Station()
    {
        // The destructor body runs before the members are destroyed, so the globals are cleared
        // while both objects still exist; controller is declared after model and is therefore
        // destroyed first.
        theModel = nullptr;
        theController = nullptr;
    }
    std::unique_ptr<GenericModel> model;
    std::unique_ptr<GenericController> controller;
};

const char* const kTeams[3] = {"Eagles", "Hawks", "Owls"};
// Indexed [team][seat]: three teams of five, shared by the dialog fill, the direct inserts and the
// sheet window so all three store the same names.
const char* const kQuizzers[3][5] = {{"Ann", "Ben", "Cal", "Dee", "Eve"},
                                     {"Fay", "Gus", "Hal", "Ida", "Jay"},
                                     {"Kim", "Lou", "Max", "Ned", "Ora"}};

// Seat 0 of each team is made captain and seat 1 co-captain, matching the SC and SS rows that
// BM_DirectInserts writes.
void FillLineup(LineupDialog& d)
{
    for (int c = 0; c < 3; ++c) {
        d.GetTeamCombo(c)->ChangeValue(kTeams[c]);
        for (int s = 0; s < 5; ++s) {
            d.GetQuizzerCombo(c, s)->ChangeValue(kQuizzers[c][s]);
            d.GetCaptainBox(c, s)->SetValue(s == 0);
            d.GetCoCaptainBox(c, s)->SetValue(s == 1);
        }
    }
}

// Each iteration stores a new quiz with three teams of five and captains.
void BM_CommitLineup(benchmark::State& state)
{
    FreshDatabase();
    Station station;
    std::unique_ptr<LineupDialog> dialog;
    for (auto _ : state) {
        // Set-up outside the timing: a dialog whose target is a quiz not
        // stored yet, so each commit starts one and stores every name.  The
        // previous dialog goes here too: tearing down its sixty controls
        // costs several times the commit and is no part of storing.
        state.PauseTiming();
        dialog.reset();
        station.model->SetTdrri(-1);
        dialog = std::make_unique<LineupDialog>(nullptr, wxID_ANY, "Zorvane Line Ups");
        FillLineup(*dialog);
        state.ResumeTiming();
        // A refused commit marks the run as failed, but the loop still runs the remaining
        // iterations.
        if (!dialog->CommitLineup())
            state.SkipWithError("refused");
    }
}

// The same rows (RM, three TN, fifteen QN, three SC and three SS, plus the
// games row) inserted in one transaction on a fresh connection, as the
// database bracket opens the file.
void BM_DirectInserts(benchmark::State& state)
{
    FreshDatabase();
    // Pre-incremented before use, so the first iteration writes games row 101, the next 102, and
    // so on, giving each iteration its own key in the same file.
    int tdrri = 100;
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open(dbPath.c_str(), &db);
        sqlite3_stmt* insert = nullptr;
        // The six placeholders are tdrri, the row sequence, name, team, quizzer and code; the
        // other columns are fixed text.
        sqlite3_prepare_v2(db, "insert into quiz values(?,1,?,?,?,?,?,'','','2026-01-01-00.00.00.000000','d')", -1,
                           &insert, nullptr);
        sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
        sqlite3_exec(db, ("insert into games values(" + std::to_string(++tdrri) + ",'T','D','R','1','N','k')").c_str(),
                     nullptr, nullptr, nullptr);
        // Restarts at 0 each iteration; 1 RM row plus 8 rows per team (TN, five QN, SC, SS)
        // numbers the rows 0 to 24.
        int n = 0;
        auto row = [&](const char* name, int team, int quizzer, const char* code) {
            sqlite3_bind_int(insert, 1, tdrri);
            sqlite3_bind_int(insert, 2, n++);
            // SQLITE_STATIC is enough here because every bound name is a string literal or an
            // entry of the constant tables above.
            sqlite3_bind_text(insert, 3, name, -1, SQLITE_STATIC);
            sqlite3_bind_int(insert, 4, team);
            sqlite3_bind_int(insert, 5, quizzer);
            sqlite3_bind_text(insert, 6, code, -1, SQLITE_STATIC);
            sqlite3_step(insert);
            // Reset lets the same prepared statement be stepped again; each row rebinds all six
            // values, so nothing carries over.
            sqlite3_reset(insert);
        };
        row("Tournament", 0, 0, "RM");
        for (int t = 0; t < 3; ++t) {
            row(kTeams[t], t, t, "TN");
            for (int s = 0; s < 5; ++s)
                row(kQuizzers[t][s], t, s, "QN");
            row(kQuizzers[t][0], t, 0, "SC");
            row(kQuizzers[t][1], t, 1, "SS");
        }
        sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
        sqlite3_finalize(insert);
        // Opening, preparing and closing happen inside the timed loop, so the connection cost is
        // measured along with the inserts.
        sqlite3_close(db);
    }
}

// ---- canvas -----------------------------------------------------------------------

struct ReadyText { int x, y, size; wxString text; };
struct ReadyLine { int x1, y1, x2, y2; };

// Fills a new file with a quiz of three named teams, then shows a frame whose client area is
// 1920x1080 with the score sheet canvas in it.
struct SheetWindow
{
    SheetWindow()
    {
        FreshDatabase();
        station = std::make_unique<Station>();
        station->controller->StartNewQuiz("Tournament", "Spring", "Senior", "Room 1", "1");
        for (int t = 0; t < 3; ++t) {
            station->controller->SetTeamName(t, t, kTeams[t]);
            for (int s = 0; s < 5; ++s)
                station->controller->SetQuizzerName(t, s, kQuizzers[t][s]);
        }
        frame = new wxFrame(nullptr, wxID_ANY, "sheet", wxPoint(0, 0), wxSize(1920, 1080));
        canvas = new ScoreSheetCanvas(frame);
        frame->Show();
        // Set after Show so the drawing area itself, not the outer frame with its decorations, is
        // 1920x1080.
        frame->SetClientSize(1920, 1080);
        // Lets pending show and paint events run, so the first paint happens before any timing
        // starts.
        wxYield();
    }
    // Destroy on a top-level frame is deferred, and the wxYield lets the deletion run before the
    // next benchmark makes its own window.
    ~SheetWindow() { frame->Destroy(); wxYield(); }
    std::unique_ptr<Station> station;
    wxFrame* frame = nullptr;
    ScoreSheetCanvas* canvas = nullptr;
};

void BM_CanvasPaint(benchmark::State& state)
{
    SheetWindow w;
    for (auto _ : state) {
        // Refresh(false) invalidates the canvas without erasing it, and Update forces the paint at
        // once, so each iteration times one full synchronous paint.
        w.canvas->Refresh(false);
        w.canvas->Update();
    }
}

// The same texts and lines, read once from the sheet drawn on an SVG
// device, drawn straight onto the canvas.
void BM_ReadyList(benchmark::State& state)
{
    SheetWindow w;
    {
        // 1200x950 is the logical page that the timed loop later scales onto the real canvas size.
        wxSVGFileDC svg(folder + "/sheet.svg", 1200, 950);
        ScoreSheetPrintOut("ScoreSheet").DrawScoreSheet(svg, 1);
    }
    const std::string text = bench_support::ReadText(folder + "/sheet.svg");
    std::vector<ReadyText> texts;
    std::vector<ReadyLine> lines;
    static const std::regex t(R"re(<text x="([-0-9.]+)" y="([-0-9.]+)"[^>]*font-size:([0-9.]+)pt[^>]*>([^<]*)</text>)re");
    for (std::sregex_iterator it(text.begin(), text.end(), t), end; it != end; ++it)
        texts.push_back({static_cast<int>(std::stod((*it)[1])), static_cast<int>(std::stod((*it)[2])) - 12,
                         static_cast<int>(std::stod((*it)[3])), wxString::FromUTF8(std::string((*it)[4]))});
    // Matches only single straight segments with integer coordinates; other path shapes in the SVG
    // are not drawn.
    static const std::regex l(R"re(<path d="M(-?\d+) (-?\d+) L(-?\d+) (-?\d+)")re");
    for (std::sregex_iterator it(text.begin(), text.end(), l), end; it != end; ++it)
        lines.push_back({std::stoi((*it)[1]), std::stoi((*it)[2]), std::stoi((*it)[3]), std::stoi((*it)[4])});
    // font() falls back to fonts[0], the 8 pt font, for any size not listed; a text at 11 pt, for
    // example, is drawn in 8 pt.
    std::vector<wxFont> fonts;
    for (int size : {8, 10, 12, 14, 16, 24})
        fonts.emplace_back(size, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, "");
    auto font = [&](int size) -> const wxFont& {
        for (const wxFont& f : fonts)
            if (f.GetPointSize() == size)
                return f;
        return fonts[0];
    };
    for (auto _ : state) {
        wxClientDC dc(w.canvas);
        const wxSize device = dc.GetSize();
        // For the 1920x1080 client area the scale is 1.6 across and about 1.137 down, mapping the
        // 1200x950 coordinates onto the whole canvas.
        dc.SetUserScale(device.x / 1200.0, device.y / 950.0);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.SetBackgroundMode(wxTRANSPARENT);
        dc.SetPen(*wxBLACK_PEN);
        for (const ReadyLine& line : lines)
            dc.DrawLine(line.x1, line.y1, line.x2, line.y2);
        // No text has size 0, so the first item always sets a font; after that, SetFont runs only
        // when the size differs from the previous item.
        int current = 0;
        for (const ReadyText& item : texts) {
            if (item.size != current) {
                dc.SetFont(font(item.size));
                current = item.size;
            }
            dc.DrawText(item.text, item.x, item.y);
        }
        w.canvas->Update();
    }
    state.counters["texts"] = static_cast<double>(texts.size());
    state.counters["lines"] = static_cast<double>(lines.size());
}

} // namespace

// Fixed iteration counts keep the dialog and window set-up from being repeated by the library's
// own iteration search.
BENCHMARK(BM_CommitLineup)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_DirectInserts)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_CanvasPaint)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_ReadyList)->Unit(benchmark::kMillisecond)->Iterations(100);

int main(int argc, char** argv)
{
    return bench_support::RunWindowBenchmarks(argc, argv, "/tmp/zv-lineup-bench-XXXXXX", folder, dbPath);
}
