// The score table: adding order, numbering, the digest chain checked against
// md5sum of the table's text, refusals, deletions and the dump.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Config.h"
#include "Narrow.h"
#include "OddRows.h"
#include "DbTestSupport.h"
#include "ScoreTable.h"
#include "ZvClock.h"

using namespace dbtest;

namespace {

// The table's text, written here from the layout itself.
std::string Line(int slot, const ScoreEvent& e)
{
    char buffer[4200];
    snprintf(buffer, sizeof buffer,
             "Id: %3d Qn: %2d En: %3d Nm: %s Team: %d Quizzer: %d Evt: %s P1: %s P2: %s Ts: %d\n", slot,
             e.GetQuestion(), e.GetEventNumber(), toNarrow(e.GetName()).c_str(), e.GetTeam(), e.GetQuizzer(),
             toNarrow(e.GetEventCode()).c_str(), toNarrow(e.GetParm1()).c_str(), toNarrow(e.GetParm2()).c_str(),
             static_cast<int>(static_cast<uint32_t>(e.GetTimestamp())));
    return buffer;
}

std::string TableText(ScoreTable& table)
{
    std::string text;
    for (int i = 0; i < table.GetCount(); ++i)
        text += Line(i, *table.GetEvent(i));
    return text;
}

ScoreEvent* Event(int q, int e, const char* name = "Ann", const char* digest = "")
{
    return new ScoreEvent(q, e, name, 1, 2, "TC", "p1", "p2", 1300000000 + q * 60 + e, digest);
}

class ScoreTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clock.Set(1700000000);
        zv::SetClock(&clock);
    }
    void TearDown() override { zv::SetClock(nullptr); }
    zv::ManualClock clock;
};

TEST_F(ScoreTableTest, InOrderAddsChainTheDigestOfTheWholeText)
{
    ScoreTable table;
    struct Step {
        int q, e;
        const char* name;
    };
    const Step steps[] = {{1, 0, "Red"}, {1, 1, "O'Brien"}, {1, 1, "Same pair"}, {2, 0, "Zoë"}, {3, 4, "x"}};
    std::string expectedFirst = "given-digest";
    for (size_t i = 0; i < std::size(steps); ++i) {
        int slot = table.AddEvent(Event(steps[i].q, steps[i].e, steps[i].name, expectedFirst.c_str()));
        ASSERT_EQ(slot, static_cast<int>(i));
        std::string digest = toNarrow(table.GetEvent(slot)->GetDigest());
        if (i == 0)
            EXPECT_EQ(digest, expectedFirst) << "the first event keeps the digest it came with";
        else
            EXPECT_EQ(digest, Md5sum(TableText(table))) << "step " << i;
    }
    EXPECT_EQ(toNarrow(table.ComputeDigest()), Md5sum(TableText(table)));
}

TEST_F(ScoreTableTest, EmptyTableDigestIsTheDigestOfNothing)
{
    ScoreTable table;
    EXPECT_EQ(toNarrow(table.ComputeDigest()), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST_F(ScoreTableTest, NewEventsAreNumberedWithinTheirQuestion)
{
    ScoreTable table;
    EXPECT_EQ(table.AddNewEvent(1, "Ann", 0, 0, "TC"), 0);
    EXPECT_EQ(table.AddNewEvent(1, "Bob", 0, 1, "TE"), 1);
    EXPECT_EQ(table.GetEvent(0)->GetEventNumber(), 0);
    EXPECT_EQ(table.GetEvent(1)->GetEventNumber(), 1);
    EXPECT_EQ(table.GetEvent(1)->GetTimestamp(), 1700000000);
    EXPECT_EQ(toNarrow(table.GetEvent(0)->GetDigest()), "");
    EXPECT_EQ(toNarrow(table.GetEvent(1)->GetDigest()), Md5sum(TableText(table)));
    std::string text = TableText(table);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
    EXPECT_EQ(text.substr(0, 9), "Id:   0 Q");

    ASSERT_EQ(table.AddEvent(Event(3, 7)), 2);
    ASSERT_EQ(table.AddNewEvent(3, "Cy", 1, 1, "TC"), 3);
    EXPECT_EQ(table.GetEvent(3)->GetEventNumber(), 8);
}

TEST_F(ScoreTableTest, OutOfOrderEventsGoToTheEndAndKeepTheirDigest)
{
    ScoreTable table;
    table.AddEvent(Event(3, 0));
    table.AddEvent(Event(3, 2));
    EXPECT_EQ(table.AddEvent(Event(2, 5, "Early", "kept")), 2);
    // Compared with the last stored event, (2, 5): a lower number of its question.
    EXPECT_EQ(table.AddEvent(Event(2, 4, "Lower", "kept too")), 3);
    EXPECT_EQ(table.GetCount(), 4);
    EXPECT_EQ(toNarrow(table.GetEvent(2)->GetDigest()), "kept");
    EXPECT_EQ(toNarrow(table.GetEvent(3)->GetDigest()), "kept too");
    EXPECT_EQ(table.GetEvent(2)->GetQuestion(), 2) << "events are never sorted";

    // The next in-order event digests the whole text, out-of-order lines included.
    EXPECT_EQ(table.AddEvent(Event(2, 4, "Equal pair")), 4);
    EXPECT_EQ(toNarrow(table.GetEvent(4)->GetDigest()), Md5sum(TableText(table)));
}

TEST_F(ScoreTableTest, RefusedEventsAreToldApartFromSlotZero)
{
    struct Case {
        int q, e;
        bool accepted;
    };
    const Case cases[] = {{100, 0, false}, {-1, 0, false}, {5, 1001, false}, {5, -1, false},
                          {5, 1000, true}, {99, 0, true},  {0, 0, true}};
    for (const Case& c : cases) {
        ScoreTable table;
        ScoreEvent* e = Event(c.q, c.e);
        int slot = table.AddEvent(e);
        if (c.accepted) {
            EXPECT_EQ(slot, 0) << c.q << "/" << c.e;
        } else {
            EXPECT_EQ(slot, ScoreTable::Refused) << c.q << "/" << c.e;
            EXPECT_EQ(table.GetCount(), 0);
            delete e;
        }
    }
    ScoreTable table;
    EXPECT_EQ(table.AddNewEvent(100, "Nobody", 0, 0, "TC"), ScoreTable::Refused);
    EXPECT_EQ(table.GetCount(), 0);
}

TEST_F(ScoreTableTest, TheTableHoldsNineHundredNinetyOneEvents)
{
    ScoreTable table;
    for (int i = 0; i < ScoreTable::AddLimit; ++i)
        ASSERT_EQ(table.AddNewEvent(1 + i / 11, "Q", 0, 0, "TC"), i);
    std::string before = TableText(table);
    LogWatch log;
    EXPECT_EQ(table.AddNewEvent(99, "One too many", 0, 0, "TC"), ScoreTable::Refused);
    EXPECT_EQ(table.GetCount(), 991);
    EXPECT_EQ(TableText(table), before);
    EXPECT_TRUE(log.Contains("Ignoring event to add Illegal\nScoreEvent:Qn: 99 En:   0 Nm: One too many"));
    EXPECT_EQ(log.Count("Scoring Event Table Dump:"), 34) << "991 lines in chunks of 30, then the rest";
    EXPECT_EQ(toNarrow(table.GetEvent(990)->GetDigest()), Md5sum(before)) << "the carried digest state is exact";
}

// Stored rows outside the table's limits, replayed for the first time: one
// line each and one dump for the whole load, not an ERROR and a full dump
// per row.
TEST_F(ScoreTableTest, AStoredLoadLogsOneLinePerRefusedRowAndDumpsOnce)
{
    ScoreTable table;
    for (int i = 0; i < ScoreTable::AddLimit; ++i)
        ASSERT_EQ(table.AddEvent(Event(1 + i / 11, i % 11)), i);
    LogWatch log;
    const struct {
        int question, eventNumber;
    } refused[] = {{100, 0}, {1, 1001}, {-3, 0}, {1, -1}, {99, 0} /* past 991 events */};
    OddRowMemo memo(OddRowMemo::kProcessCapacity);
    {
        ScoreTable::StoredLoad load(table, 1, memo);
        {
            ScoreTable::StoredLoad nested(table, 1, memo);
            for (const auto& r : refused) {
                ScoreEvent* e = Event(r.question, r.eventNumber, "Odd\nline");
                EXPECT_EQ(table.AddEvent(e), ScoreTable::Refused);
                delete e;
            }
        }
        EXPECT_EQ(log.Count("Scoring Event Table Dump:"), 0) << "nothing before the load ends";
        EXPECT_EQ(load.Refused(), 5);
    }
    EXPECT_EQ(log.Count("Ignoring stored event outside the table's limits"), 5);
    EXPECT_EQ(log.Count("Odd\nline"), 0) << "each refusal stays on its line";
    EXPECT_EQ(log.Count("Ignoring event to add Illegal"), 0);
    EXPECT_EQ(log.Count("Ignored 5 stored events"), 1);
    EXPECT_EQ(log.Count("Scoring Event Table Dump:"), 34) << "one dump of 991 events";
    EXPECT_EQ(table.GetCount(), ScoreTable::AddLimit);

    // A load without refusals dumps nothing; outside a load a refusal is
    // reported as before.
    LogWatch later;
    {
        ScoreTable small;
        ScoreTable::StoredLoad load(small, 2, memo);
        EXPECT_EQ(small.AddEvent(Event(1, 0)), 0);
    }
    EXPECT_EQ(later.Count("Scoring Event Table Dump:"), 0);
    ScoreEvent* e = Event(100, 0);
    EXPECT_EQ(table.AddEvent(e), ScoreTable::Refused);
    delete e;
    EXPECT_EQ(later.Count("Ignoring event to add Illegal"), 1);
}

// Every replay of a game meets its odd rows again (the idle audit replays
// every game after each new event): each is reported the first time only,
// per game and row, and a load that meets only reported rows writes nothing.
TEST_F(ScoreTableTest, OddStoredRowsAreReportedOncePerGameAndRow)
{
    OddRowMemo memo(3);
    struct Pass {
        int game;
        std::vector<std::pair<int, int>> odd;   // question, event number
        int reported;                            // "Ignoring stored event" lines
        bool dumped;
        const char* countLine;                   // the full memo's line, if any
    };
    const Pass passes[] = {
        {5, {{100, 0}, {1, 1001}}, 2, true, nullptr},
        {5, {{100, 0}, {1, 1001}}, 0, false, nullptr},
        {5, {{1, 1001}}, 0, false, nullptr},
        {6, {{100, 0}}, 1, true, nullptr},            // the same row in another game
        {6, {{100, 0}, {-1, 0}, {100, 5}}, 0, false, "Ignored 2 more stored events of game 6"},
        {5, {{100, 0}, {-1, 0}}, 0, false, "Ignored 1 more stored events of game 5"},
    };
    for (size_t i = 0; i < std::size(passes); ++i) {
        const Pass& p = passes[i];
        ScoreTable table;
        LogWatch log;
        {
            ScoreTable::StoredLoad load(table, p.game, memo);
            ASSERT_EQ(table.AddEvent(Event(1, 0)), 0);
            for (auto [q, e] : p.odd) {
                ScoreEvent* odd = Event(q, e, "Odd");
                EXPECT_EQ(table.AddEvent(odd), ScoreTable::Refused) << "pass " << i;
                delete odd;
            }
            ASSERT_EQ(table.AddEvent(Event(1, 1)), 1);
            EXPECT_EQ(load.Refused(), static_cast<int>(p.odd.size())) << "pass " << i;
        }
        EXPECT_EQ(log.Count("Ignoring stored event"), p.reported) << "pass " << i;
        EXPECT_EQ(log.Count("Scoring Event Table Dump:") > 0, p.dumped) << "pass " << i;
        EXPECT_EQ(log.Count("Ignored "), (p.dumped ? 1 : 0) + (p.countLine ? 1 : 0)) << "pass " << i;
        if (p.countLine) {
            EXPECT_EQ(log.Count(p.countLine), 1) << "pass " << i;
        }
        EXPECT_EQ(table.GetCount(), 2) << "the usable rows are all loaded";
    }
}

TEST_F(ScoreTableTest, TheMemoTakesEachRowOnceAcrossThreads)
{
    OddRowMemo memo(OddRowMemo::kProcessCapacity);
    std::atomic<int> first{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int game = 0; game < 200; ++game)
                if (memo.Note(game, "Qn: 100 En:   0 Nm: Odd") == OddRowMemo::Seen::First)
                    ++first;
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(first.load(), 200);
}

// Names, codes and parameters come from stations: whatever they hold, no
// log line the table writes may begin like an entry of the log.
TEST_F(ScoreTableTest, StoredTextsCannotStartALogLine)
{
    const std::string head = "[2026-01-01:00:00:00.000 -0000]  CRITICAL ScoreTable.cpp 240";
    const std::string forged[] = {"x\r\n" + head, "x\n" + head + "\nforged", "x\r" + head,
                                  std::string("x\0\n", 3) + head};
    enum Field { Name, Code, Parm1, Parm2 };
    for (const std::string& text : forged)
        for (Field field : {Name, Code, Parm1, Parm2}) {
            const wxString w = fromNarrow(text);
            auto make = [&](int q, int e) {
                return new ScoreEvent(q, e, field == Name ? w : wxString("Ann"), 1, 2,
                                      field == Code ? w : wxString("TC"), field == Parm1 ? w : wxString("p1"),
                                      field == Parm2 ? w : wxString("p2"), 1300000000, "");
            };
            LogWatch log;
            ScoreTable table;
            table.AddEvent(make(1, 0));
            table.AddEvent(make(1, 1));
            ScoreEvent* live = make(100, 0);   // refused outside a load
            EXPECT_EQ(table.AddEvent(live), ScoreTable::Refused);
            delete live;
            {
                OddRowMemo memo(4);
                ScoreTable::StoredLoad load(table, 9, memo);
                ScoreEvent* stored = make(1, 1001);
                EXPECT_EQ(table.AddEvent(stored), ScoreTable::Refused);
                delete stored;
            }
            table.DeleteEvent(1, 0);
            table.GetEvent(1)->SetParm(3, w);
            table.Dump();

            const std::string logged = log.Text();
            EXPECT_GE(log.Count("Scoring Event Table Dump:"), 3);
            EXPECT_EQ(log.Count("Deleting score event 1 0"), 1);
            size_t at = 0;
            while (at < logged.size()) {
                const size_t end = logged.find_first_of("\r\n", at);
                const std::string line = logged.substr(at, end == std::string::npos ? std::string::npos : end - at);
                EXPECT_NE(line.rfind(head, 0), 0u) << "field " << field << ": " << line;
                if (end == std::string::npos)
                    break;
                at = end + 1;
            }
        }
}

TEST_F(ScoreTableTest, DeleteRecodesTheFirstMatchAndDigestsTheChangedText)
{
    ScoreTable table;
    table.AddEvent(Event(1, 0));
    table.AddEvent(Event(1, 1, "Twice"));
    table.AddEvent(Event(1, 1, "Twice again"));
    table.AddEvent(Event(2, 0));
    table.DeleteEvent(1, 1);
    EXPECT_EQ(toNarrow(table.GetEvent(1)->GetEventCode()), "DE");
    EXPECT_EQ(toNarrow(table.GetEvent(2)->GetEventCode()), "TC");
    EXPECT_EQ(toNarrow(table.GetEvent(1)->GetDigest()), Md5sum(TableText(table)));

    // The change in place reaches the next add's digest too.
    table.AddEvent(Event(2, 1));
    EXPECT_EQ(toNarrow(table.GetEvent(4)->GetDigest()), Md5sum(TableText(table)));

    std::string text = TableText(table);
    table.DeleteEvent(7, 7);
    EXPECT_EQ(TableText(table), text);
}

TEST_F(ScoreTableTest, ChangingAFetchedEventReachesTheNextDigest)
{
    ScoreTable table;
    table.AddEvent(Event(1, 0));
    table.AddEvent(Event(1, 1));
    table.GetEvent(0)->SetName("Renamed");
    table.GetEvent(1)->SetParm(2, "changed");
    table.AddEvent(Event(1, 2));
    EXPECT_EQ(toNarrow(table.GetEvent(2)->GetDigest()), Md5sum(TableText(table)));
    EXPECT_EQ(toNarrow(table.ComputeDigest()), Md5sum(TableText(table)));
}

TEST_F(ScoreTableTest, ClearStartsAgain)
{
    ScoreTable table;
    table.AddNewEvent(4, "A", 0, 0, "TC");
    table.AddNewEvent(4, "B", 0, 0, "TC");
    table.Clear();
    EXPECT_EQ(table.GetCount(), 0);
    EXPECT_EQ(table.GetEvent(0), nullptr);
    EXPECT_EQ(table.AddNewEvent(4, "C", 0, 0, "TC"), 0);
    EXPECT_EQ(table.GetEvent(0)->GetEventNumber(), 0);
    table.AddNewEvent(4, "D", 0, 0, "TC");
    EXPECT_EQ(toNarrow(table.GetEvent(1)->GetDigest()), Md5sum(TableText(table)));
}

TEST_F(ScoreTableTest, ThreadsAddingTogetherKeepTheChainExact)
{
    // The room's rulings and a servlet's replay can meet on one table.
    ScoreTable table;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&table, t] {
            for (int i = 0; i < 50; ++i)
                table.AddNewEvent(1 + t, wxString::Format("T%d", t), t, 0, "TC");
        });
    for (auto& th : threads)
        th.join();
    ASSERT_EQ(table.GetCount(), 200);
    EXPECT_EQ(toNarrow(table.ComputeDigest()), Md5sum(TableText(table)));
    for (int q = 1; q <= 4; ++q) {
        std::vector<bool> seen(50, false);
        for (int i = 0; i < 200; ++i)
            if (table.GetEvent(i)->GetQuestion() == q)
                seen[table.GetEvent(i)->GetEventNumber()] = true;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 50) << "question " << q;
    }
}

TEST_F(ScoreTableTest, TimeStampsPrintTheirLowThirtyTwoBits)
{
    struct Case {
        int64_t ts;
        const char* printed;
    };
    const Case cases[] = {{1300000000, "Ts: 1300000000"},
                          {2147483648LL, "Ts: -2147483648"},
                          {(1LL << 32) + 5, "Ts: 5"}};
    for (const Case& c : cases) {
        ScoreEvent e(1, 0, "N", 0, 0, "TC", "", "", c.ts, "");
        std::string text = e.ToNarrowString();
        EXPECT_EQ(text.substr(text.rfind("Ts: ")), c.printed);
    }
}

TEST_F(ScoreTableTest, IllegalParameterIndexChangesNothing)
{
    ScoreEvent e(1, 0, "N", 0, 0, "TC", "a", "b", 0, "");
    LogWatch log;
    e.SetParm(3, "c");
    EXPECT_TRUE(log.Contains("Illegal parm in setParm 3 c"));
    EXPECT_EQ(e.GetParm1(), "a");
    EXPECT_EQ(e.GetParm2(), "b");
}

TEST_F(ScoreTableTest, DumpWritesChunksOfThirtyAndTheLegendOncePerQuarterHour)
{
    struct Case {
        int events;
        int entries;
        bool lastEmpty;
    };
    const Case cases[] = {{31, 2, false}, {30, 2, true}, {0, 1, true}};
    for (const Case& c : cases) {
        ScoreTable table;
        for (int i = 0; i < c.events; ++i)
            table.AddNewEvent(1, "Q", 0, 0, "TC");
        LogWatch log;
        table.Dump();
        EXPECT_EQ(log.Count("Scoring Event Table Dump:"), c.entries) << c.events;
        std::string text = log.Text();
        EXPECT_EQ(text.substr(text.size() - std::string("Dump:\n").size()) == "Dump:\n", c.lastEmpty) << c.events;
    }

    ScoreTable table;
    clock.Set(1800000000);
    LogWatch first;
    table.Dump();
    clock.Set(1800000000 + 900);
    table.Dump();
    EXPECT_EQ(first.Count("Event Key: (Qn - Question #"), 1);
    clock.Set(1800000000 + 901);
    LogWatch later;
    table.Dump();
    EXPECT_EQ(later.Count("Set Co-Captian      = SS"), 1);
}

} // namespace
