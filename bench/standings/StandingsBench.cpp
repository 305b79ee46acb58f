// A whole tournament's standings work, in one temporary data folder:
//
//  - the test tournament's schedule (100 teams, every pair once: 4,950
//    games) with a synthetic quiz of about 50 events for each game, written
//    as one quiz-export file;
//  - Import: ImportQuizzes of the whole file, beside plain SQLite inserting
//    the same game and event rows (read and split from the same file) in
//    one transaction on a copy of the same blank file with the same
//    (default) pragmas.  The two alternate after a warm-up of each; the
//    median of the runs counts.  Goal: the import within 2x of plain SQLite.
//  - Audit: full passes through the idle dispatcher (OnIdle until the pass
//    is done): the first pass joins every game to the statistic its
//    schedule line names, the second finds them joined.  The mean and
//    median audit step beside one bare replay of the same quiz in a private
//    replay model.  Goal: an audit step within 2x of one bare replay.
//  - Calculation: CalculateStatistic over all games, split into the load of
//    each quiz, its replay and the rest (accumulation and ranking), the
//    load and replay measured with the same calls the calculation makes.
//    Goal: the calculation after an audit pass (one idle call) within 50 ms.
//  - The longest idle call seen during the passes.
//  - Audit pass + statistic + the three standings CSVs, in turns with the
//    `sqlite3` program reading the same rows (the games, then every event
//    in replay order), each from three states of the kept replays: empty
//    (Force Recalculation), after one game changed (one event's time
//    rewritten by another connection), and with nothing changed.  Median
//    and range of the turns.  Goal: within 3x of sqlite3.  After each
//    turn, untimed, the same work with every replay made afresh must write
//    the same three files byte for byte, else the run ends with 1.
//
// ZV_STANDINGS_GAMES cuts the tournament to its first games (500: the
// smaller test tournament).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include <wx/init.h>

#include "../common/BenchSupport.h"
#include "../common/TournamentBenchSupport.h"
#include "Database.h"
#include "GenericController.h"
#include "GenericModel.h"
#include "LogFile.h"
#include "ScheduleInfo.h"
#include "Narrow.h"
#include "StatInfo.h"
#include "TDRRInfo.h"
#include "ScoreEventUploader.h"
#include "StationUtils.h"
#include "TournamentController.h"
#include "TournamentModel.h"

namespace {

using bench_support::Exec;
using bench_support::Ms;
using bench_support::Sqlite3Reads;
using bench_support::ReadText;
using Clock = std::chrono::steady_clock;

std::string folder;
std::string eventsPath;
std::string blankSql;
int eventLines = 0;
int gameCount = 0;
std::unique_ptr<TournamentController> tournament;

// The replays upload nothing; the tournament model only needs one.
bench_support::NoUploads uploads;

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Mean(const std::vector<double>& values)
{
    double sum = 0;
    for (double v : values)
        sum += v;
    return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

// A blank tournament file at path (any earlier one removed).
std::string BlankDatabase(const std::string& name)
{
    const std::string path = folder + "/" + name;
    std::remove(path.c_str());
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    Exec(db, blankSql);
    sqlite3_close(db);
    return path;
}

// The fields of a line: separated by commas outside quotes, each without
// its quotes, a doubled quote inside read as one.
std::vector<std::string> SplitLine(const std::string& line, char quote)
{
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == quote) {
            if (quoted && i + 1 < line.size() && line[i + 1] == quote) {
                fields.back() += c;
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else if (c != '\r' && c != '\n') {
            fields.back() += c;
        }
    }
    return fields;
}

// ---- the synthetic tournament ----------------------------------------------------------

// One game's quiz as quiz-export lines: the rules method, team and quizzer
// names, captains, then twenty questions (ten correct answers, ten errors
// each followed by the other team's bonus) and a time-out for each team.
// The winner alternates between the two teams and wins clearly, so every
// quiz ends after question 20 without overtime.
void WriteQuiz(FILE* out, const std::vector<std::string>& line, int game)
{
    const std::string head = "'key" + std::to_string(game) + "','" + line[1] + "','" + line[2] + "','" + line[3]
                             + "','" + line[4] + "'";
    const int teamNumber[2] = {std::atoi(line[5].c_str() + 5), std::atoi(line[6].c_str() + 5)};
    int eventNumber = 0;
    auto event = [&](int question, const std::string& name, int team, int seat, const char* code) {
        std::fprintf(out, "%s,'%d','%d','%s',%d,%d,'%s','','','2006-06-01-08.%02d.%02d.000000'\r\n", head.c_str(),
                     question, eventNumber, name.c_str(), team, seat, code, question, eventNumber % 60);
        ++eventNumber;
        ++eventLines;
    };
    event(1, "Nazarene", 0, 0, "RM");
    for (int t = 0; t < 2; ++t) {
        event(1, line[5 + t], t, 0, "TN");
        for (int s = 0; s < 5; ++s)
            event(1, "Quizzer " + std::to_string(teamNumber[t]) + "-" + std::to_string(s), t, s, "QN");
        event(1, "", t, 0, "SC");
        event(1, "", t, 1, "SS");
    }
    const int winner = game % 2;
    const int loser = 1 - winner;
    int winnerSeat = 0, loserSeat = 0, winnerErrors = 0, loserErrors = 0;
    for (int q = 1; q <= 20; ++q) {
        if (q == 10) {
            event(q, "", 0, 0, "TO");
            event(q, "", 1, 0, "TO");
        }
        const bool winnerCorrect = q <= 13 && q % 2 == 1;          // 7 correct answers
        const bool loserCorrect = q == 2 || q == 6 || q == 10;     // 3 correct answers
        if (winnerCorrect) {
            event(q, "", winner, winnerSeat++ % 5, "TC");
        } else if (loserCorrect) {
            event(q, "", loser, loserSeat++ % 5, "TC");
        } else if (q % 2 == 0) {
            const int seat = loserErrors++ % 5;
            event(q, "", loser, seat, "TE");
            event(q, "", winner, seat, "BC");
        } else {
            const int seat = winnerErrors++ % 5;
            event(q, "", winner, seat, "TE");
            event(q, "", loser, seat, "BE");
        }
    }
}

// The test tournament's schedule in the data folder, and the quiz-export
// file of its games.
void MakeTournament()
{
    tournament->GenerateTestTournament();
    const std::string schedule = toNarrow(GetDataFolder()) + "namesched.src";
    std::ifstream in(schedule, std::ios::binary);
    eventsPath = folder + "/events.csv";
    FILE* out = std::fopen(eventsPath.c_str(), "wb");
    std::string text;
    const char* cut = std::getenv("ZV_STANDINGS_GAMES");
    const int limit = cut && std::atoi(cut) > 0 ? std::atoi(cut) : -1;
    while (std::getline(in, text) && gameCount != limit) {
        const std::vector<std::string> line = SplitLine(text, '"');
        if (line.size() < 7 || line[0].size() <= 16)
            continue;
        WriteQuiz(out, line, gameCount++);
    }
    std::fclose(out);
}

// ---- import -------------------------------------------------------------------------------

// The same rows as the import, through the plain API: one connection, one
// transaction, prepared statements, the file read and split line by line.
// prepareEach: the event insert is prepared and finalized for every row,
// as a statement without a cache does (the rest unchanged).
void PlainImport(const std::string& path, bool prepareEach = false)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_busy_timeout(db, DatabaseBusyTimeoutMs);
    sqlite3_stmt* game = nullptr;
    sqlite3_stmt* event = nullptr;
    sqlite3_prepare_v2(db,
                       "insert into games (tournament,division,room,round,tdrri,ignore,key4server) "
                       "values(?,?,?,?,?,?,?)",
                       -1, &game, nullptr);
    sqlite3_prepare_v2(db, "insert into quiz values(?,?,?,?,?,?,?,?,?,?,?)", -1, &event, nullptr);
    Exec(db, "begin");
    std::unordered_map<std::string, int> games;
    int highest = 1;
    std::ifstream in(eventsPath, std::ios::binary);
    std::string text;
    auto bindText = [](sqlite3_stmt* s, int i, const std::string& v) {
        sqlite3_bind_text(s, i, v.c_str(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    };
    while (std::getline(in, text)) {
        const std::vector<std::string> f = SplitLine(text, '\'');
        const std::string key = f[1] + '\n' + f[2] + '\n' + f[3] + '\n' + f[4];
        auto found = games.find(key);
        if (found == games.end()) {
            found = games.emplace(key, ++highest).first;
            for (int i = 1; i <= 4; ++i)
                bindText(game, i, f[i]);
            sqlite3_bind_int(game, 5, highest);
            bindText(game, 6, "N");
            bindText(game, 7, f[0]);
            sqlite3_step(game);
            sqlite3_reset(game);
        }
        if (prepareEach) {
            sqlite3_finalize(event);
            sqlite3_prepare_v2(db, "insert into quiz values(?,?,?,?,?,?,?,?,?,?,?)", -1, &event, nullptr);
        }
        sqlite3_bind_int(event, 1, found->second);
        sqlite3_bind_int(event, 2, std::atoi(f[5].c_str()));
        sqlite3_bind_int(event, 3, std::atoi(f[6].c_str()));
        bindText(event, 4, f[7]);
        sqlite3_bind_int(event, 5, std::atoi(f[8].c_str()));
        sqlite3_bind_int(event, 6, std::atoi(f[9].c_str()));
        for (int i = 10; i <= 13; ++i)
            bindText(event, i - 3, f[i]);
        bindText(event, 11, "");
        sqlite3_step(event);
        sqlite3_reset(event);
    }
    Exec(db, "commit");
    sqlite3_finalize(game);
    sqlite3_finalize(event);
    sqlite3_close(db);
}

// ImportQuizzes of the whole file into a blank tournament file with an
// empty game registry; returns the games counted.
int ProductImport(const std::string& path)
{
    TDRRInfo::Clear();
    SetDatabasePath(path);
    return tournament->ImportQuizzes(eventsPath);
}

int CountRows(const std::string& path, const char* sql)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    const int n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
    sqlite3_finalize(s);
    sqlite3_close(db);
    return n;
}

// Where an import's time goes: the reading and splitting of every line as
// the import does it (15 fields in one pass), and the storing of the
// same events one by one inside one bracket into a file whose games exist.
struct ImportSplit {
    double splitMs = 0;
    double storeMs = 0;
};

ImportSplit MeasureImportSplit(const std::string& path)
{
    ImportSplit split;
    std::vector<std::vector<wxString>> rows;
    std::ifstream in(eventsPath, std::ios::binary);
    std::string text;
    auto start = Clock::now();
    while (std::getline(in, text)) {
        while (!text.empty() && text.back() == '\r')
            text.pop_back();
        const wxString line = fromNarrow(text);
        rows.push_back(GetCsvFields(line, 15, ',', '\''));
    }
    split.splitMs = Ms(start);

    SetDatabasePath(path);
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    Exec(db, "delete from quiz where tdrri > 1");
    sqlite3_close(db);
    std::unordered_map<std::string, int> games;
    for (int i = 0; TDRRInfo* game = TDRRInfo::At(i); ++i)
        games[toNarrow(game->GetTournament() + "\n" + game->GetRoom() + "\n" + game->GetRound())] = game->GetTdrri();
    start = Clock::now();
    OpenDatabase(__FILE__, __LINE__);
    for (const std::vector<wxString>& f : rows) {
        const int tdrri = games[toNarrow(f[1] + "\n" + f[3] + "\n" + f[4])];
        OpenDatabase(__FILE__, __LINE__);
        auto number = [&f](int i) { return std::atoi(toNarrow(f[i]).c_str()); };
        StoreQuizEvent(path, tdrri, number(5), number(6), f[7], number(8), number(9), f[10], f[11], f[12], f[13],
                       nullptr, f[14]);
        CloseDatabase(__FILE__, __LINE__);
    }
    CloseDatabase(__FILE__, __LINE__);
    split.storeMs = Ms(start);
    return split;
}

void BM_Import(benchmark::State& state)
{
    constexpr int kRuns = 3;
    std::vector<double> product, plain;
    int games = 0;
    std::string kept;
    for (auto _ : state) {
        for (int run = 0; run <= kRuns; ++run) {
            // Run 0 warms both up; the last product import's file is kept
            // for the audit and the calculation.
            const std::string p = BlankDatabase("plain.sdb");
            auto start = Clock::now();
            PlainImport(p);
            const double plainMs = Ms(start);

            const std::string q = BlankDatabase("import" + std::to_string(run) + ".sdb");
            start = Clock::now();
            games = ProductImport(q);
            const double productMs = Ms(start);
            if (run > 0) {
                plain.push_back(plainMs);
                product.push_back(productMs);
            }
            if (!kept.empty())
                std::remove(kept.c_str());
            kept = q;
            if (CountRows(p, "select count(*) from quiz") != CountRows(q, "select count(*) from quiz"))
                state.SkipWithError("the two imports stored different rows");
        }
    }
    const double productMedian = Median(product), plainMedian = Median(plain);
    {
        const std::string p = BlankDatabase("plain.sdb");
        const auto start = Clock::now();
        PlainImport(p, true);
        state.counters["plain_prepare_each_ms"] = Ms(start);
    }
    const std::string copy = folder + "/split.sdb";
    std::filesystem::copy_file(kept, copy, std::filesystem::copy_options::overwrite_existing);
    const ImportSplit split = MeasureImportSplit(copy);
    SetDatabasePath(kept);
    std::remove(copy.c_str());
    state.counters["split_fields_ms"] = split.splitMs;
    state.counters["store_events_ms"] = split.storeMs;
    state.counters["games"] = games;
    state.counters["events"] = eventLines;
    state.counters["stored_events"] = CountRows(kept, "select count(*) from quiz");
    state.counters["import_ms"] = productMedian;
    state.counters["plain_sqlite_ms"] = plainMedian;
    state.counters["import_over_plain"] = plainMedian > 0 ? productMedian / plainMedian : 0;
    bench_support::GoalBoard::Record("import over plain SQLite (medians)",
                                     state.counters["import_over_plain"].value, "x", bench_support::AtMost(2),
                                     plainMedian > 0 && productMedian > 0);
}

// ---- audit ------------------------------------------------------------------------------

struct Pass {
    double totalMs = 0;
    std::vector<double> steps;   // idle calls that ran a game's audit step
    double longestIdleMs = 0;
    int idleCalls = 0;
};

// RequestAudit, then idle calls until the pass is over.
Pass RunAuditPass()
{
    Pass pass;
    tournament->RequestAudit(false);
    const auto passStart = Clock::now();
    while (tournament->AuditStage() != 0 && pass.idleCalls < 100 * (gameCount + 10)) {
        const int stageBefore = tournament->AuditStage();
        const auto start = Clock::now();
        tournament->OnIdle();
        const double ms = Ms(start);
        ++pass.idleCalls;
        pass.longestIdleMs = std::max(pass.longestIdleMs, ms);
        const int counter = tournament->IdleCounter();
        const bool audited = counter == 2 || counter % 3 == 0;
        if (audited && stageBefore == 2 && tournament->AuditStage() == 2)
            pass.steps.push_back(ms);
    }
    pass.totalMs = Ms(passStart);
    return pass;
}

// One quiz replayed in a private replay model as the audit and the
// calculation do it, timed alone: the median of runs.
double BareReplayMs(int tdrri, int runs)
{
    auto model = GenericModel::CreateReplayModel();
    auto controller = GenericController::CreateFor(ControllerLinks::Replay(*model));
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        model->ClearScoreTable();
        model->ResetRuleOptions();
        controller->LoadQuiz(tdrri, false);
        times.push_back(Ms(start));
    }
    return Median(times);
}

void BM_AuditPass(benchmark::State& state)
{
    // The statistic every schedule line names, stored as the blank row a
    // new statistic gets.
    auto* prelims = new StatInfo("Prelims");
    StatInfo::Add(prelims);
    InsertStatItem("Prelims", -1);
    tournament->LoadSchedules(fromNarrow(toNarrow(GetDataFolder()) + "namesched.src"));

    Pass first, second;
    for (auto _ : state) {
        first = RunAuditPass();
        second = RunAuditPass();
    }
    TDRRInfo* middle = TDRRInfo::At(gameCount / 2);
    const double bare = middle ? BareReplayMs(middle->GetTdrri(), 501) : 0;
    const double steadyMean = Mean(second.steps);
    state.counters["games_in_statistic"] = static_cast<double>(prelims->GetQuizzes().size());
    state.counters["first_pass_s"] = first.totalMs / 1000;
    state.counters["first_step_mean_ms"] = Mean(first.steps);
    state.counters["second_pass_s"] = second.totalMs / 1000;
    state.counters["step_mean_ms"] = steadyMean;
    state.counters["step_median_ms"] = Median(second.steps);
    state.counters["steps"] = static_cast<double>(second.steps.size());
    state.counters["bare_replay_ms"] = bare;
    state.counters["step_over_replay"] = bare > 0 ? steadyMean / bare : 0;
    bench_support::GoalBoard::Record("audit step over one bare replay (mean)",
                                     state.counters["step_over_replay"].value, "x", bench_support::AtMost(2),
                                     bare > 0 && !second.steps.empty());
    state.counters["longest_idle_ms"] = std::max(first.longestIdleMs, second.longestIdleMs);
}

// ---- calculation ------------------------------------------------------------------------

void BM_CalculateStatistic(benchmark::State& state)
{
    StatInfo* stat = StatInfo::Find("Prelims");
    // Each timed calculation is followed by an untimed pass that loads and
    // replays the same quizzes with the calculation's own calls, timing the
    // two apart; what the calculation takes beyond both is accumulation and
    // ranking.  Pairing the passes keeps a drift of the machine out of the
    // difference.
    std::vector<double> totals, loads, replays, rests;
    auto model = GenericModel::CreateReplayModel();
    auto controller = GenericController::CreateFor(ControllerLinks::Replay(*model));
    for (auto _ : state) {
        stat->SetDirty(true);
        const auto begin = Clock::now();
        tournament->CalculateStatistic("Prelims");
        totals.push_back(Ms(begin));

        state.PauseTiming();
        double loadMs = 0, replayMs = 0;
        for (int tdrri : stat->GetQuizzes()) {
            auto start = Clock::now();
            model->ClearScoreTable();
            model->ResetRuleOptions();
            model->SetTdrri(tdrri);
            model->LoadGame();
            model->ClearScoreTable();
            model->ClearJumpedSeats();
            model->LoadQuizEvents(tdrri);
            loadMs += Ms(start);
            start = Clock::now();
            controller->ReplayEvents(0, false);
            controller->RefreshEnabledSeats();
            replayMs += Ms(start);
        }
        loads.push_back(loadMs);
        replays.push_back(replayMs);
        rests.push_back(totals.back() - loadMs - replayMs);
        state.ResumeTiming();
    }
    state.counters["quizzes"] = static_cast<double>(stat->GetQuizzes().size());
    state.counters["teams"] = stat->GetTeamCount();
    state.counters["calculate_ms"] = Median(totals);
    // One idle call: the store filled by the audit passes before.
    bench_support::GoalBoard::Record("statistic calculation after an audit pass (median)", Median(totals), "ms",
                                     bench_support::AtMost(50), !totals.empty());
    state.counters["load_ms"] = Median(loads);
    state.counters["replay_ms"] = Median(replays);
    // Small beside the other two, so the machine's noise can outweigh it:
    // read a negative figure as "within the noise".
    state.counters["accumulate_rank_ms"] = Median(rests);
    state.counters["longest_idle_s"] = static_cast<double>(tournament->LongestIdleTask());
}

// ---- standings work beside sqlite3 -------------------------------------------------------

// False once kept replays gave other standings than fresh ones: the run
// then ends with 1.
bool standingsAsFresh = true;

void BM_StandingsOverSqlite3(benchmark::State& state)
{
    const std::string dbPath = toNarrow(GetDatabasePath());
    TDRRInfo* middle = TDRRInfo::At(gameCount / 2);
    const int changed = middle ? middle->GetTdrri() : 2;
    int flips = 0;
    // Before each turn of the work: the state of the kept replays.
    const std::pair<const char*, std::function<void()>> states[] = {
        {"empty store", [] { tournament->ForceRecalculation("Prelims"); }},
        {"one game changed",
         [&] {
             sqlite3* db = nullptr;
             sqlite3_open(dbPath.c_str(), &db);
             Exec(db, "update quiz set ts='2006-06-01-08.00.0" + std::to_string(++flips % 2)
                          + ".000000' where tdrri=" + std::to_string(changed) + " and question=20 and eventnum=0");
             sqlite3_close(db);
         }},
        {"nothing changed", [] {}},
    };
    // The three standings files as the last work wrote them.
    const auto written = [] {
        std::string text;
        for (const char* file : {"/team.csv", "/individual.csv", "/byround.csv"})
            text += ReadText(folder + file) + "--\n";
        return text;
    };
    // After each timed turn, untimed: the same work with every replay made
    // afresh must write the same bytes (it also leaves every replay kept).
    bool& same = standingsAsFresh;
    const auto checkAgainstFresh = [&](const char* name) {
        const std::string kept = written();
        tournament->ForceRecalculation("Prelims");
        bench_support::StandingsWork(*tournament, folder);
        if (same && written() != kept) {
            same = false;
            std::fprintf(stderr, "standings from kept replays differ from fresh replays (%s)\n", name);
        }
    };
    constexpr int kTurns = 5;
    for (auto _ : state) {
        for (const auto& [name, prepare] : states) {
            std::vector<double> work, reads;
            for (int turn = 0; turn < kTurns; ++turn) {
                // In turns, the one that goes first changing from turn to turn.
                if (turn % 2 == 0) {
                    prepare();
                    work.push_back(bench_support::StandingsWork(*tournament, folder));
                    checkAgainstFresh(name);
                    reads.push_back(Sqlite3Reads(dbPath));
                } else {
                    reads.push_back(Sqlite3Reads(dbPath));
                    prepare();
                    work.push_back(bench_support::StandingsWork(*tournament, folder));
                    checkAgainstFresh(name);
                }
            }
            const double workMedian = Median(work), readsMedian = Median(reads);
            const std::string label(name);
            state.counters[label + ": work_s"] = workMedian;
            state.counters[label + ": work_min_s"] = *std::min_element(work.begin(), work.end());
            state.counters[label + ": work_max_s"] = *std::max_element(work.begin(), work.end());
            state.counters[label + ": sqlite3_s"] = readsMedian;
            state.counters[label + ": sqlite3_min_s"] = *std::min_element(reads.begin(), reads.end());
            state.counters[label + ": sqlite3_max_s"] = *std::max_element(reads.begin(), reads.end());
            const bool measured = readsMedian > 0 && std::find(reads.begin(), reads.end(), 0.0) == reads.end();
            bench_support::GoalBoard::Record("standings work over sqlite3, " + label + " (medians)",
                                             measured ? workMedian / readsMedian : 0, "x",
                                             bench_support::AtMost(3), measured);
        }
    }
    state.counters["games"] = gameCount;
    if (!same)
        state.SkipWithError("standings from kept replays differ from fresh replays");
}

BENCHMARK(BM_Import)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_AuditPass)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_CalculateStatistic)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StandingsOverSqlite3)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    wxInitializer toolkit;
    folder = bench_support::OpenBenchFolder("/tmp/zv-standings-bench-XXXXXX");
    const char* source = std::getenv("ZV_SOURCE_DIR");
    blankSql = ReadText(std::string(source ? source : ZV_SOURCE_DEFAULT) + "/data/ZorvaneBlank3.sql");
    TDRRInfo::CreateMutex();
    ScheduleInfo::CreateMutex();
    StatInfo::CreateMutex();
    std::filesystem::create_directories(toNarrow(GetDataFolder()));
    SetDatabasePath(BlankDatabase("start.sdb"));
    // Start-up's order: the tournament model (and with it the live quiz
    // model), then the controller.
    theTournamentModel = new TournamentModel(uploads);
    tournament = std::make_unique<TournamentController>();
    MakeTournament();

    bench_support::RunTournamentBenchmarks(argc, argv, tournament);
    return standingsAsFresh ? 0 : 1;
}
