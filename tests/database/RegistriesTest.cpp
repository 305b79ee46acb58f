// The game, room, schedule and building registries: look-ups, the two case
// rules, ordering, command queues and the schedule reload.
#include <algorithm>
#include <atomic>
#include <ctime>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "BldgInfo.h"
#include "DbTestSupport.h"
#include "RoomInfo.h"
#include "ScheduleInfo.h"
#include "TDRRInfo.h"

using namespace dbtest;

namespace {

// ---- Games -------------------------------------------------------------------

class GameRegistryTest : public ::testing::Test
{
protected:
    // The game registry is static, so it is emptied both before and after each test to keep tests
    // apart.
    void SetUp() override { TDRRInfo::Clear(); }
    void TearDown() override { TDRRInfo::Clear(); }
};

TEST_F(GameRegistryTest, FindByNamesIgnoresTheCaseOfAToZOnly)
{
    // An empty registry reports -1 as its highest game number.
    EXPECT_EQ(TDRRInfo::GetHighestTdrri(), -1);
    TDRRInfo* spring = new TDRRInfo("Spring", "Junior", "Room 1", "R1", "key", 2);
    TDRRInfo* cafe = new TDRRInfo(wxString::FromUTF8("Café"), "Open", "Room 1", "R1", "key", 3);
    TDRRInfo::Add(spring);
    TDRRInfo::Add(cafe);
    struct Case {
        const char *t, *d, *r, *n;
        TDRRInfo* found;
    };
    // Names are compared field by field, so letters moved across a field boundary or a trailing
    // blank never match. Only A-Z fold: "café" finds "Café" because only the C differs in case,
    // while É against é does not fold.
    const Case cases[] = {
        {"SPRING", "junior", "room 1", "r1", spring},
        {"Spring", "Junior", "Room 1 ", "R1", nullptr},   // a trailing blank is another room
        {"Sprin", "gJunior", "Room 1", "R1", nullptr},    // the same letters split elsewhere
        {"SpringJunior", "", "Room 1", "R1", nullptr},
        {"café", "OPEN", "ROOM 1", "r1", cafe},
        {"CAFÉ", "Open", "Room 1", "R1", nullptr},         // only A-Z fold in the narrow rule
    };
    for (const Case& c : cases)
        EXPECT_EQ(TDRRInfo::FindByTDRR(wxString::FromUTF8(c.t), c.d, c.r, c.n), c.found) << c.t << "/" << c.r;
    // The highest number among the two games added, 2 and 3.
    EXPECT_EQ(TDRRInfo::GetHighestTdrri(), 3);
}

TEST_F(GameRegistryTest, DuplicateNumbersFindAndRemoveTheFirstAdded)
{
    TDRRInfo* first = new TDRRInfo("T", "D", "R", "1", "", 5);
    TDRRInfo* second = new TDRRInfo("T", "D", "R", "2", "", 5);
    TDRRInfo::Add(first);
    TDRRInfo::Add(second);
    // With two records under number 5, Find returns the one added first, and Remove(5) takes out
    // only that one.
    EXPECT_EQ(TDRRInfo::Find(5), first);
    TDRRInfo::Remove(5);
    EXPECT_EQ(TDRRInfo::Find(5), second);
    // At indexes records in adding order; an index past either end gives null.
    EXPECT_EQ(TDRRInfo::At(0), second);
    EXPECT_EQ(TDRRInfo::At(1), nullptr);
    EXPECT_EQ(TDRRInfo::At(-1), nullptr);
    EXPECT_EQ(TDRRInfo::FindByTDRR("T", "D", "R", "1"), nullptr);
    // A record taken out of the list stays usable by whoever holds it.
    first->SetQuestion(12);
    // The question, stored as a number, reads back as its decimal text.
    EXPECT_EQ(first->GetQuestionText(), "12");
}

// Team slots run 0 to 4. An index outside them is logged with the index, and for the score setter
// with the score too, then ignored; getters answer "" or 0 for such an index.
TEST_F(GameRegistryTest, TeamIndexesOutsideTheFiveAreLoggedAndIgnored)
{
    TDRRInfo game("T", "D", "R", "1", "", 9);
    LogWatch log;
    EXPECT_EQ(game.GetTeam(5), "");
    EXPECT_TRUE(log.Contains("Illegal team # 5"));
    game.SetTeamScore(-1, 40);
    EXPECT_TRUE(log.Contains("Illegal team # -1 40"));
    game.SetTeam(4, "Blue");
    game.SetTeamScore(4, 60);
    EXPECT_EQ(game.GetTeam(4), "Blue");
    EXPECT_EQ(game.GetTeamScore(4), 60);
    EXPECT_EQ(game.GetTeamScore(7), 0);
}

// Columns 0 to 7: tournament, division, room, round, the question as text, then three columns that
// are empty for a fresh game. Column 7 becomes "Y" once the game is selected.
TEST_F(GameRegistryTest, GridColumns)
{
    TDRRInfo game("Spring", "Jr", "Room 2", "R3", "", 9);
    game.SetQuestion(14);
    const char* expected[] = {"Spring", "Jr", "Room 2", "R3", "14", "", "", ""};
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(game.GetColumnText(c), expected[c]) << c;
    game.SetSelected(true);
    EXPECT_EQ(game.GetColumnText(7), "Y");
}

// Update takes play state from a Fields copy (question, done, dataOk, team count, teams, scores,
// information) but drops changes to tournament, room, number and key4server, so the game stays
// findable as before.
TEST_F(GameRegistryTest, UpdateWritesTheAuditButKeepsTheGamesIdentity)
{
    TDRRInfo* game = new TDRRInfo("Spring", "Jr", "Room 1", "R1", "key-1", 8);
    TDRRInfo::Add(game);
    TDRRInfo::Fields f = game->Snapshot();
    f.tournament = "Other";
    f.room = "Room 9";
    f.tdrri = 99;
    f.key4server = "key-9";
    f.question = 20;
    f.done = true;
    f.dataOk = true;
    f.teamCount = 2;
    f.teams[1] = "Hawks";
    f.scores[1] = 140;
    f.information = "ok";
    game->Update(f);

    TDRRInfo::Fields seen = game->Snapshot();
    EXPECT_EQ(TDRRInfo::FindByTDRR("Spring", "Jr", "Room 1", "R1"), game);
    EXPECT_EQ(TDRRInfo::FindByTDRR("Other", "Jr", "Room 9", "R1"), nullptr);
    EXPECT_EQ(TDRRInfo::Find(8), game);
    EXPECT_EQ(TDRRInfo::Find(99), nullptr);
    EXPECT_EQ(seen.tournament, "Spring");
    EXPECT_EQ(seen.key4server, "key-1");
    EXPECT_EQ(seen.tdrri, 8);
    EXPECT_EQ(seen.question, 20);
    EXPECT_TRUE(seen.done && seen.dataOk);
    EXPECT_EQ(seen.teamCount, 2);
    EXPECT_EQ(game->GetTeam(1), "Hawks");
    EXPECT_EQ(game->GetTeamScore(1), 140);
    EXPECT_EQ(game->GetInformation(), "ok");
}

// Thread t adds games 1000*(t+1)+i for i from 0 to 199, with room R<t> and round i, so numbers and
// names never clash across threads; each thread then finds its own record and updates it.
TEST_F(GameRegistryTest, ThreadsAddAndUpdateGamesTogether)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                int n = 1000 * (t + 1) + i;
                TDRRInfo::Add(new TDRRInfo("T", "D", wxString::Format("R%d", t), wxString::Format("%d", i), "", n));
                TDRRInfo* g = TDRRInfo::Find(n);
                if (g) {
                    g->SetInformation(wxString::Format("info %d", n));
                    g->SetQuestion(i);
                }
            }
        });
    }
    for (auto& th : threads)
        th.join();
    // The largest number added is 1000*4+199 = 4199, from thread 3.
    EXPECT_EQ(TDRRInfo::GetHighestTdrri(), 4199);
    // 3150 is thread 2's game with i = 150, whose information that thread set.
    EXPECT_EQ(TDRRInfo::Find(3150)->GetInformation(), "info 3150");
    // Thread 2 used room "R2", and round "7" is i = 7, so the game is 3000+7 = 3007; the
    // lower-case names fold.
    EXPECT_EQ(TDRRInfo::FindByTDRR("t", "d", "r2", "7")->GetTdrri(), 3007);
}

// ---- Rooms -------------------------------------------------------------------

class RoomRegistryTest : public ::testing::Test
{
protected:
    // The room registry is static too: it is cleared before each test, and its mutex is created
    // before anything is added.
    void SetUp() override
    {
        RoomInfo::Clear();
        RoomInfo::CreateMutex();
    }
    void TearDown() override { RoomInfo::Clear(); }
    // Walks At from 0 until it returns null, collecting labels in registry order.
    static std::vector<std::string> Labels()
    {
        std::vector<std::string> out;
        for (int i = 0; RoomInfo::At(i); ++i)
            out.push_back(RoomInfo::At(i)->GetBldgRoom().utf8_string());
        return out;
    }
};

TEST_F(RoomRegistryTest, RoomsAreSortedIgnoringCaseKeepingTheOrderOfEqualLabels)
{
    RoomInfo* b2 = new RoomInfo("k1", "b 2", "T", "D", "R", "1", "10.0.0.1");
    RoomInfo* A1 = new RoomInfo("k2", "A 1", "T", "D", "R", "1", "10.0.0.2");
    RoomInfo* a1 = new RoomInfo("k3", "a 1", "T", "D", "R", "1", "10.0.0.3");
    RoomInfo::Add(b2);
    RoomInfo::Add(A1);
    RoomInfo::Add(a1);
    // "A 1" and "a 1" are equal ignoring case, and they keep the order in which they were added.
    EXPECT_EQ(Labels(), (std::vector<std::string>{"A 1", "a 1", "b 2"}));
    RoomInfo::Add(new RoomInfo("k4", "A", "T", "D", "R", "1", ""));
    RoomInfo::Add(new RoomInfo("k5", wxString::FromUTF8("Émile"), "T", "D", "R", "1", ""));
    // "A" sorts before "A 1" as its prefix, and "Émile" comes last, after every A-Z label.
    EXPECT_EQ(Labels(), (std::vector<std::string>{"A", "A 1", "a 1", "b 2", "Émile"}));

    // A label changed in place is sorted into its place at the next add.
    b2->SetBldgRoom("0 first");
    // Add re-sorts the whole list, so the renamed record moves to the front and "B 1" lands
    // between "a 1" and "Émile".
    RoomInfo::Add(new RoomInfo("k6", "B 1", "T", "D", "R", "1", ""));
    EXPECT_EQ(Labels(), (std::vector<std::string>{"0 first", "A", "A 1", "a 1", "B 1", "Émile"}));
    EXPECT_EQ(RoomInfo::At(6), nullptr);
}

// A key is found ignoring the case of A-Z only, but a trailing blank makes a different key; names
// for FindByTDRR follow the same rule.
TEST_F(RoomRegistryTest, LookUpsIgnoreTheCaseOfAToZ)
{
    RoomInfo* r = new RoomInfo("AbC-key", "Hall 1", "Spring", "Jr", "Room 1", "R1", "");
    RoomInfo::Add(r);
    EXPECT_EQ(RoomInfo::Find("abc-KEY"), r);
    EXPECT_EQ(RoomInfo::Find("abc-key "), nullptr);
    EXPECT_EQ(RoomInfo::FindByTDRR("SPRING", "jr", "ROOM 1", "r1"), r);
    EXPECT_EQ(RoomInfo::FindByTDRR("Spring", "Jr", "Room 2", "R1"), nullptr);
}

// Each command is "quizzes?cmd=Resend" with the four names form-encoded: a blank as '+', '&' as
// %26, '=' as %3d, ë as %eb. The second call names the same quiz in another case and queues
// nothing. Peek leaves the queue; Take empties it and adds the number of commands taken to a
// registry-wide count, here 2, while an empty Take adds none.
TEST_F(RoomRegistryTest, ResendCommandsAreEncodedQueuedOnceAndHandedOver)
{
    RoomInfo* r = new RoomInfo("k", "Hall", "T", "D", "R", "1", "");
    RoomInfo::Add(r);
    r->QueueResend("Spring Meet", "Jr & Sr", "Room 1", "R1");
    r->QueueResend("SPRING MEET", "jr & sr", "room 1", "r1");
    r->QueueResend("Fall", "Open", "Room=2", wxString::FromUTF8("Zoë"));
    const wxString expected =
        "quizzes?cmd=Resend&tournament=Spring+Meet&division=Jr+%26+Sr&room=Room+1&round=R1\n"
        "quizzes?cmd=Resend&tournament=Fall&division=Open&room=Room%3d2&round=Zo%eb\n";
    EXPECT_EQ(r->PeekCommands(), expected);
    EXPECT_EQ(r->PeekCommands(), expected) << "peeking leaves the queue";
    EXPECT_EQ(RoomInfo::GetHandedOutCount(), 0);
    EXPECT_EQ(r->TakeCommands(), expected);
    EXPECT_EQ(RoomInfo::GetHandedOutCount(), 2);
    EXPECT_EQ(r->TakeCommands(), "");
    EXPECT_EQ(RoomInfo::GetHandedOutCount(), 2);
}

// Two whole writes that differ in every field a write carries: a snapshot
// that is neither (nor the record as created) pairs fields of different writes.
TEST_F(RoomRegistryTest, SnapshotsNeverMixTwoUpdates)
{
    RoomInfo* r = new RoomInfo("k", "Hall 1", "T", "D", "R", "1", "10.0.0.9");
    RoomInfo::Add(r);
    // The record as created stays an acceptable reading, since a snapshot can come before the
    // writer's first update.
    const RoomInfo::Fields created = r->Snapshot();
    RoomInfo::Fields a = created, b = created;
    a.bldgRoom = "Hall A";
    a.lastContact = 1000;
    a.clientTime = 1001;
    a.tournament = "Spring";
    a.division = "Junior";
    a.room = "Room 1";
    a.round = "R1";
    a.question = 7;
    a.status = "playing";
    a.pendingJobs = 2;
    a.version = "2.0";
    b.bldgRoom = "Hall B with a much longer label";
    b.lastContact = 2000;
    b.clientTime = 2002;
    b.tournament = "Fall Invitational";
    b.division = "Senior";
    b.room = "Room 22";
    b.round = "Final";
    b.question = 19;
    b.status = "waiting for the quizmaster";
    b.pendingJobs = 0;
    b.version = "2.1";
    // Compares every field a snapshot carries, so any blend of a, b and the created record shows
    // up.
    auto same = [](const RoomInfo::Fields& x, const RoomInfo::Fields& y) {
        return x.key == y.key && x.bldgRoom == y.bldgRoom && x.lastContact == y.lastContact &&
               x.clientTime == y.clientTime && x.tournament == y.tournament && x.division == y.division &&
               x.room == y.room && x.round == y.round && x.question == y.question && x.status == y.status &&
               x.ipAddress == y.ipAddress && x.pendingJobs == y.pendingJobs && x.version == y.version;
    };

    // The writer alternates a and b; its last write, i = 19999, is odd and therefore b.
    constexpr int kWrites = 20000;
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        for (int i = 0; i < kWrites; ++i)
            r->Update(i % 2 ? b : a);
        writing = false;
    });
    int mixed = 0, reads = 0;
    // Reads stop when the writer finishes or after ten reads per write, whichever comes first, so
    // the loop is bounded.
    while (writing && reads < 10 * kWrites) {
        RoomInfo::Fields seen = r->Snapshot();
        if (!same(seen, a) && !same(seen, b) && !same(seen, created))
            ++mixed;
        ++reads;
    }
    writer.join();
    EXPECT_EQ(mixed, 0) << "of " << reads << " snapshots";
    EXPECT_TRUE(same(r->Snapshot(), b));
    // a and b were copied from the created record, so they carry the created address anyway.
    EXPECT_EQ(r->GetIpAddress(), "10.0.0.9");
}

// Update ignores the address it is given but takes the key and the question.
TEST_F(RoomRegistryTest, UpdateLeavesTheAddressAsCreated)
{
    // The record is never added to the registry, so the test owns it through unique_ptr.
    auto room = std::make_unique<RoomInfo>("k", "Hall", "T", "D", "R", "1", "10.0.0.1");
    RoomInfo* r = room.get();
    RoomInfo::Fields f = r->Snapshot();
    f.ipAddress = "10.9.9.9";
    f.key = "other";
    f.question = 4;
    r->Update(f);
    EXPECT_EQ(r->GetIpAddress(), "10.0.0.1");
    EXPECT_EQ(r->GetKey(), "other");
    EXPECT_EQ(r->GetQuestion(), 4);
}

// Records first heard unsigned, from one address: the registry keeps its
// cap of them, the longest-silent giving way, and leaves every other record
// alone.
TEST_F(RoomRegistryTest, UnsignedRecordsFromOneAddressAreCapped)
{
    // Added through plain Add, the station is never counted against any address.
    RoomInfo* station = new RoomInfo("station", "Hall 1", "T", "D", "Main", "1", "10.0.0.5");
    RoomInfo::Add(station);
    station->SetLastContact(1);
    RoomInfo* other = RoomInfo::AddUnsigned(new RoomInfo("other", "Annex", "T", "D", "Annex", "1", "10.0.0.2"),
                                            "10.0.0.2");
    other->SetLastContact(2);
    // Signed later: it stops counting against its address for good.
    RoomInfo* signedLater = RoomInfo::AddUnsigned(new RoomInfo("late", "Hall 9", "T", "D", "Side", "1", "10.0.0.1"),
                                                  "10.0.0.1");
    signedLater->SetLastContact(3);
    // Once MarkSigned, a record no longer counts against the address it was first heard from.
    RoomInfo::MarkSigned(signedLater);

    const size_t cap = RoomInfo::UnsignedPerAddress;
    // Forty more unsigned records than the cap, all from one address.
    const int fakes = static_cast<int>(cap) + 40;
    RoomInfo* first = nullptr;
    for (int i = 0; i < fakes; ++i) {
        const wxString key = wxString::Format("fake%d", i);
        RoomInfo* r = RoomInfo::AddUnsigned(new RoomInfo(key, "Fake", "T", "D", key, "1", "10.0.0.1"), "10.0.0.1");
        // The first one keeps talking, so it is never the longest silent.
        if (i == 0)
            first = r;
        r->SetLastContact(100 + i);
        // Each new record and the first one share the newest contact, so the longest silent is
        // always the oldest fake after the first, starting with fake1.
        first->SetLastContact(100 + i);
        EXPECT_LE(RoomInfo::UnsignedCount("10.0.0.1"), cap);
    }
    // With cap C, fakes is C+40; the survivors are fake0 and fake41 through fake(C+39), which is C
    // records in all, and fake40 has given way.
    EXPECT_EQ(RoomInfo::UnsignedCount("10.0.0.1"), cap);
    EXPECT_EQ(RoomInfo::UnsignedCount("10.0.0.2"), 1u);
    EXPECT_EQ(RoomInfo::Find("station"), station);
    EXPECT_EQ(RoomInfo::Find("other"), other);
    EXPECT_EQ(RoomInfo::Find("late"), signedLater);
    EXPECT_EQ(RoomInfo::Find("fake0"), first);
    EXPECT_EQ(RoomInfo::Find("fake1"), nullptr);
    for (int i = fakes - static_cast<int>(cap) + 1; i < fakes; ++i)
        EXPECT_NE(RoomInfo::Find(wxString::Format("fake%d", i)), nullptr) << i;
    EXPECT_EQ(RoomInfo::Find(wxString::Format("fake%d", fakes - static_cast<int>(cap))), nullptr);

    // 3 records besides the cap, all still in label order.
    std::vector<std::string> labels = Labels();
    // The cap plus the station, the record from the other address and the signed one.
    EXPECT_EQ(labels.size(), cap + 3);
    EXPECT_TRUE(std::is_sorted(labels.begin(), labels.end()));
    EXPECT_EQ(RoomInfo::At(static_cast<int>(cap + 3)), nullptr);
}

// Of the records at the cap, mine[0] has the oldest contact, 10. The newcomer reuses that very
// object under the new key, and the command queued for the old key is gone.
TEST_F(RoomRegistryTest, ARecordThatGivesWayLeavesNoCommandsForItsSuccessor)
{
    std::vector<RoomInfo*> mine;
    for (size_t i = 0; i < RoomInfo::UnsignedPerAddress; ++i) {
        mine.push_back(RoomInfo::AddUnsigned(new RoomInfo(wxString::Format("k%zu", i), "Fake", "T", "D", "R", "1", ""),
                                             "10.0.0.7"));
        mine.back()->SetLastContact(static_cast<int64_t>(10 + i));
    }
    mine[0]->QueueResend("Spring", "Jr", "Room 1", "R1");
    RoomInfo* next = RoomInfo::AddUnsigned(new RoomInfo("newcomer", "Fake", "T", "D", "R", "1", ""), "10.0.0.7");
    EXPECT_EQ(next, mine[0]);
    EXPECT_EQ(next->GetKey(), "newcomer");
    EXPECT_EQ(next->PeekCommands(), "");
    EXPECT_EQ(RoomInfo::Find("k0"), nullptr);
    EXPECT_EQ(RoomInfo::Find("newcomer"), next);
}

// A listed room's first record from an address stays besides the cap (per
// address and room name, ignoring case); signing frees its place.
TEST_F(RoomRegistryTest, AListedRoomExemptsOneRecordPerAddress)
{
    // The third argument marks the room as listed; every record gets the same contact time, 1.
    auto add = [](const char* key, const char* room, const char* peer) {
        RoomInfo* r = RoomInfo::AddUnsigned(new RoomInfo(key, "Hall", "T", "D", room, "1", peer), peer, true);
        r->SetLastContact(1);
        return r;
    };
    RoomInfo* chapel = add("chapel", "Chapel", "10.0.0.1");
    // Each address's first record for a listed room is exempt; room names match ignoring case, so
    // "CHAPEL" from another address is that address's own first and leaves its count at 0.
    RoomInfo* elsewhere = add("elsewhere", "CHAPEL", "10.0.0.2");
    // Later "chapel" records from the same address are not exempt, so they count and the cap
    // holds.
    for (size_t i = 0; i < RoomInfo::UnsignedPerAddress + 5; ++i)
        add(wxString::Format("again%zu", i).c_str(), "chapel", "10.0.0.1");
    EXPECT_EQ(RoomInfo::UnsignedCount("10.0.0.1"), RoomInfo::UnsignedPerAddress);
    EXPECT_EQ(RoomInfo::UnsignedCount("10.0.0.2"), 0u);
    EXPECT_EQ(RoomInfo::Find("chapel"), chapel);
    EXPECT_EQ(RoomInfo::Find("elsewhere"), elsewhere);

    // Signing chapel frees the exempt place, and the next "Chapel" record from that address takes
    // it without counting.
    RoomInfo::MarkSigned(chapel);
    RoomInfo* next = add("next", "Chapel", "10.0.0.1");
    EXPECT_EQ(RoomInfo::UnsignedCount("10.0.0.1"), RoomInfo::UnsignedPerAddress);
    EXPECT_EQ(RoomInfo::Find("next"), next);
    EXPECT_NE(RoomInfo::Find("again5"), nullptr) << "the freed place went to the newcomer, no one gave way";
}

// One address naming many listed rooms keeps at most its cap plus the first
// few listed rooms' records; another address's listed record stays.
TEST_F(RoomRegistryTest, ListedRoomsExemptOnlyAnAddresssFirstFew)
{
    RoomInfo* station = RoomInfo::AddUnsigned(new RoomInfo("station", "Hall", "T", "D", "Room 0", "1", ""),
                                              "10.0.0.9", true);
    station->SetLastContact(1);
    constexpr int kRooms = 100;
    // A hundred different listed rooms from one address, with contact times rising with i.
    for (int i = 0; i < kRooms; ++i) {
        const wxString key = wxString::Format("flood%d", i);
        RoomInfo::AddUnsigned(new RoomInfo(key, "Hall", "T", "D", wxString::Format("Room %d", i), "1", ""),
                              "10.0.0.1", true)
            ->SetLastContact(2 + i);
    }
    size_t kept = 0;
    for (int i = 0; i < kRooms; ++i)
        kept += RoomInfo::Find(wxString::Format("flood%d", i)) != nullptr;
    // Only the first ExemptListedPerAddress records are exempt and survive despite being the
    // longest silent; the counted cap is filled from the newest of the rest.
    EXPECT_EQ(kept, RoomInfo::UnsignedPerAddress + RoomInfo::ExemptListedPerAddress);
    EXPECT_EQ(RoomInfo::UnsignedCount("10.0.0.1"), RoomInfo::UnsignedPerAddress);
    for (size_t i = 0; i < RoomInfo::ExemptListedPerAddress; ++i)
        EXPECT_NE(RoomInfo::Find(wxString::Format("flood%zu", i)), nullptr) << "exempt record " << i << " gave way";
    EXPECT_EQ(RoomInfo::Find("station"), station);
}

// Equal labels keep the order of adding, also among records added after
// others gave way; a key changed in place is found by its new value.
TEST_F(RoomRegistryTest, OrderAndKeyLookUpsSurviveRecordsGivingWay)
{
    // Twenty unsigned records from one address, with labels alternating "same" and "Same", equal
    // ignoring case, and contact times 0 to 19.
    for (int i = 0; i < 20; ++i) {
        RoomInfo* r = RoomInfo::AddUnsigned(
            new RoomInfo(wxString::Format("u%d", i), i % 2 ? "Same" : "same", "T", "D", "R", "1", ""), "10.0.0.3");
        r->SetLastContact(i);
    }
    std::vector<std::string> keys;
    for (int i = 0; RoomInfo* r = RoomInfo::At(i); ++i)
        keys.push_back(r->GetKey().utf8_string());
    // u0..u3 gave way to u16..u19, which reused their records.
    const std::vector<std::string> expected{"u4",  "u5",  "u6",  "u7",  "u8",  "u9",  "u10", "u11",
                                            "u12", "u13", "u14", "u15", "u16", "u17", "u18", "u19"};
    // A reused record moves to the end of its run of equal labels rather than keeping the place of
    // the record it replaced.
    EXPECT_EQ(keys, expected);

    RoomInfo* r = RoomInfo::Find("u7");
    ASSERT_NE(r, nullptr);
    // SetKey changes the key in place: the old key is no longer found, and the new one is found
    // ignoring A-Z case.
    r->SetKey("Renamed");
    EXPECT_EQ(RoomInfo::Find("u7"), nullptr);
    EXPECT_EQ(RoomInfo::Find("RENAMED"), r);
}

// The ticker's rooms: those heard since a time, in the registry's order,
// following last contacts changed by a setter or by a whole update.
TEST_F(RoomRegistryTest, HeardSinceFollowsLastContacts)
{
    // HeardSince(t) lists records whose last contact is at least t, in registry order, which here
    // is label order A, B, C.
    RoomInfo* c = new RoomInfo("c", "C", "T", "D", "R", "1", "");
    RoomInfo* a = new RoomInfo("a", "A", "T", "D", "R", "1", "");
    RoomInfo* b = new RoomInfo("b", "B", "T", "D", "R", "1", "");
    for (RoomInfo* r : {c, a, b})
        RoomInfo::Add(r);
    c->SetLastContact(5000);
    a->SetLastContact(1000);
    RoomInfo::Fields f = b->Snapshot();
    f.lastContact = 4000;
    b->Update(f);
    // b's contact of 4000, set through Update, is included at the bound 4000 and left out at 4001.
    EXPECT_EQ(RoomInfo::HeardSince(4000), (std::vector<RoomInfo*>{b, c}));
    EXPECT_EQ(RoomInfo::HeardSince(4001), (std::vector<RoomInfo*>{c}));
    // Moving a to 6000 brings it in, first by label.
    a->SetLastContact(6000);
    EXPECT_EQ(RoomInfo::HeardSince(4000), (std::vector<RoomInfo*>{a, b, c}));
    RoomInfo::Clear();
    EXPECT_TRUE(RoomInfo::HeardSince(0).empty());
    // A record no longer listed changes no index.
    a->SetLastContact(7000);
    EXPECT_TRUE(RoomInfo::HeardSince(0).empty());
}

// ---- Schedule ----------------------------------------------------------------

class ScheduleRegistryTest : public ::testing::Test
{
protected:
    // Marking every quiz and purging the marked ones empties the schedule.
    void SetUp() override { Empty(); }
    void TearDown() override { Empty(); }
    static void Empty()
    {
        ScheduleInfo::MarkAll();
        ScheduleInfo::PurgeMarked();
    }
    // Builds a quiz for tournament Spring, division Jr, with officials QM, CJ and SK and no stats,
    // and adds it to the registry.
    static ScheduleInfo* Quiz(int64_t time, const char* room, std::vector<const char*> teams = {"A", "B", "C"},
                              const char* round = "1")
    {
        wxArrayString t, officials, stats;
        for (const char* n : teams)
            t.Add(wxString::FromUTF8(n));
        officials.Add("QM");
        officials.Add("CJ");
        officials.Add("SK");
        ScheduleInfo* s = new ScheduleInfo(time, "Spring", "Jr", wxString::FromUTF8(room), round, t, officials, stats);
        ScheduleInfo::Add(s);
        return s;
    }
};

// Hash starts at 0 and, for each letter of the lower-cased text, sets h = h*33 + c, read as a
// signed 32-bit value. For "abcd": 97*33+98 = 3299, 3299*33+99 = 108966, 108966*33+100 = 3595978.
TEST_F(ScheduleRegistryTest, HashesOfTheKnownTexts)
{
    EXPECT_EQ(ScheduleInfo::Hash("abcd"), 3595978);
    EXPECT_EQ(ScheduleInfo::Hash("ABCD"), 3595978);
    EXPECT_EQ(ScheduleInfo::Hash("Room 1"), 302213550);
    EXPECT_EQ(ScheduleInfo::Hash("room 1"), 302213550);
    wxArrayString teams, officials, stats;
    for (const char* n : {"x", "y", "z"}) {
        teams.Add(n);
        officials.Add(n);
    }
    // The key hash covers tournament, division, room and round run together, "AbCd", which hashes
    // as "abcd".
    ScheduleInfo s(0, "A", "b", "C", "d", teams, officials, stats);
    EXPECT_EQ(s.GetKeyHash(), 3595978);
    // A long text wraps around at 32 bits.
    wxString longText(wxUniChar('z'), 40);
    uint32_t h = 0;
    for (int i = 0; i < 40; ++i)
        h = h * 33u + 'z';
    EXPECT_EQ(ScheduleInfo::Hash(longText), static_cast<int32_t>(h));
}

// Find needs the exact time, while the room matches with every letter lower-cased, so É matches é;
// "Cafe" without the accent is a different room.
TEST_F(ScheduleRegistryTest, FindNeedsTheExactTimeAndTheRoomInAnyCase)
{
    ScheduleInfo* q = Quiz(1000, "Café 1");
    EXPECT_EQ(ScheduleInfo::Find(1000, wxString::FromUTF8("CAFÉ 1")), q) << "the wide rule lower-cases every letter";
    EXPECT_EQ(ScheduleInfo::Find(1001, wxString::FromUTF8("Café 1")), nullptr);
    EXPECT_EQ(ScheduleInfo::FindByTDRR("SPRING", "jr", wxString::FromUTF8("café 1"), "1"), q);
    EXPECT_EQ(ScheduleInfo::FindByTDRR("Spring", "Jr", "Cafe 1", "1"), nullptr);
}

// Both searches return the earliest quiz strictly after the given time, in the room or with the
// team in any slot; at equal times the quiz added first wins.
TEST_F(ScheduleRegistryTest, NextQuizIsStrictlyLaterAndTiesGoToTheFirstAdded)
{
    ScheduleInfo* at100 = Quiz(100, "Room 1", {"Red", "Blue", "Green"});
    ScheduleInfo* at200 = Quiz(200, "Room 1", {"Red", "Gold", "Jade"});
    Quiz(150, "Room 2", {"Teal", "Blue", "Gray"});
    ScheduleInfo* tieFirst = Quiz(300, "Room 3", {"Navy", "Pink", "Plum"});
    Quiz(300, "Room 4", {"Navy", "Rose", "Sand"});
    EXPECT_EQ(ScheduleInfo::FindNextInRoom(100, "room 1"), at200);
    EXPECT_EQ(ScheduleInfo::FindNextInRoom(99, "ROOM 1"), at100);
    EXPECT_EQ(ScheduleInfo::FindNextInRoom(200, "Room 1"), nullptr);
    EXPECT_EQ(ScheduleInfo::FindNextForTeam(100, "RED"), at200);
    EXPECT_EQ(ScheduleInfo::FindNextForTeam(250, "navy"), tieFirst);
}

// The rooms of a team's rounds as one search per round from time 0 finds them.
std::vector<wxString> RoomsOfTheWalk(const wxString& team)
{
    std::vector<wxString> rooms;
    for (ScheduleInfo* next = ScheduleInfo::FindNextForTeam(0, team); next;
         next = ScheduleInfo::FindNextForTeam(next->GetRoundTime(), team))
        rooms.push_back(next->GetRoom());
    return rooms;
}

// The room of each round, in the given order.
std::vector<wxString> RoomsOf(const std::vector<const ScheduleInfo::Fields*>& rounds)
{
    std::vector<wxString> rooms;
    for (const ScheduleInfo::Fields* f : rounds)
        rooms.push_back(f->room);
    return rooms;
}

// Navy's rounds are at 300 (Room 3), 100, 300 (Room 4), 0 and 200. The walk from 0 gives Room 1 at
// 100, Room 2 at 200, then Room 3, which was added before Room 4. Gold is in Room 6 twice but is
// listed once.
TEST_F(ScheduleRegistryTest, RoundsForTeamsAreTheRoundsTheNextQuizWalkFinds)
{
    Quiz(300, "Room 3", {"Navy", "Pink", "Plum"});
    Quiz(100, "Room 1", {"navy", "Gold", "Jade"});
    Quiz(300, "Room 4", {"NAVY", "Rose", "Sand"});          // ties with Room 3, added later
    Quiz(0, "Room 5", {"Navy", "Gold", "Café"});            // time 0 beside later rounds
    Quiz(200, "Room 2", {"Gold", "CAFÉ", "Navy"});          // the wide case rule
    Quiz(150, "Room 6", {"Gold", "Teal", "gold"});          // one team in two slots
    Quiz(250, "Room 7", {"Cafe", "Teal", "Pink"});          // not café
    struct Case {
        const char* team;
        std::vector<wxString> rooms;
    };
    const std::vector<Case> cases = {
        {"NAVY", {"Room 1", "Room 2", "Room 3"}},
        {"gold", {"Room 1", "Room 6", "Room 2"}},
        {"café", {"Room 2"}},
        {"Teal", {"Room 6", "Room 7"}},
        {"Pink", {"Room 7", "Room 3"}},
        {"Nobody", {}},
    };
    std::vector<wxString> teams;
    for (const Case& c : cases)
        teams.push_back(wxString::FromUTF8(c.team));
    const auto rounds = ScheduleInfo::RoundsForTeams(teams);
    ASSERT_EQ(rounds.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].team);
        EXPECT_EQ(RoomsOf(rounds[i]), cases[i].rooms);
        EXPECT_EQ(RoomsOf(rounds[i]), RoomsOfTheWalk(teams[i]));
    }
    // Each round comes whole: its texts, time and hashes.
    EXPECT_EQ(rounds[0][2]->roundTime, 300);
    EXPECT_EQ(rounds[0][2]->teams[1], "Pink");
    EXPECT_EQ(rounds[0][2]->teamHashes[0], ScheduleInfo::Hash("navy"));
}

// A team whose rounds are all at time 0 or earlier gets just Room 1, the first one added, and not
// the rounds at 0 or -60. "pair" also has a round at 60, so it gets only Room 5.
TEST_F(ScheduleRegistryTest, ATeamWithRoundsOnlyAtTimeZeroGetsTheFirstOnce)
{
    Quiz(0, "Room 1", {"Lone", "B", "C"});
    Quiz(0, "Room 2", {"LONE", "D", "E"});
    Quiz(-60, "Room 3", {"lone", "F", "G"});
    Quiz(0, "Room 4", {"Pair", "B", "C"});
    Quiz(60, "Room 5", {"Pair", "D", "E"});
    const auto rounds = ScheduleInfo::RoundsForTeams({"lone", "pair", "B"});
    EXPECT_EQ(RoomsOf(rounds[0]), std::vector<wxString>{"Room 1"});
    EXPECT_EQ(RoomsOf(rounds[1]), std::vector<wxString>{"Room 5"});
    EXPECT_EQ(RoomsOf(rounds[2]), std::vector<wxString>{"Room 1"});
}

// Two names replace slots 0 and 1 only; slot 2 keeps "C". The hashes and team look-ups follow, so
// "B" is no longer found.
TEST_F(ScheduleRegistryTest, SetTeamsChangesOnlyTheSlotsItIsGiven)
{
    ScheduleInfo* q = Quiz(100, "Room 1");
    wxArrayString two;
    two.Add("Xray");
    two.Add("Yank");
    q->SetTeams(two);
    EXPECT_EQ(q->GetTeam(0), "Xray");
    EXPECT_EQ(q->GetTeam(1), "Yank");
    EXPECT_EQ(q->GetTeam(2), "C");
    EXPECT_EQ(q->GetTeamHash(1), ScheduleInfo::Hash("yank"));
    EXPECT_EQ(ScheduleInfo::FindNextForTeam(0, "yank"), q);
    EXPECT_EQ(ScheduleInfo::FindNextForTeam(0, "B"), nullptr);
}

// This is the reload pattern: mark every quiz, unmark each line found by time and room and update
// it, add the lines that are not found, then purge whatever is still marked.
TEST_F(ScheduleRegistryTest, ReloadKeepsConfirmedQuizzesAndDropsTheRest)
{
    ScheduleInfo* kept = Quiz(100, "Room 1");
    Quiz(200, "Room 1");   // no longer listed
    Quiz(300, "Room 2");   // its room changed
    ScheduleInfo::MarkAll();
    struct Line {
        int64_t time;
        const char* room;
        const char* round;
    };
    // 100 with "room 1" finds the kept quiz in any case. 300 with "Room 9" finds nothing, so a new
    // quiz is added and the old 300 in Room 2 stays marked; 200 is never visited.
    for (const Line& l : {Line{100, "room 1", "1b"}, Line{300, "Room 9", "3"}}) {
        ScheduleInfo* found = ScheduleInfo::Find(l.time, l.room);
        if (found) {
            found->SetRound(l.round);
            found->SetMarked(false);
        } else {
            Quiz(l.time, l.room, {"A", "B", "C"}, l.round);
        }
    }
    // Quizzes added after MarkAll are not marked, so the new Room 9 quiz survives the purge.
    ScheduleInfo::PurgeMarked();
    ASSERT_NE(ScheduleInfo::At(0), nullptr);
    EXPECT_EQ(ScheduleInfo::At(0), kept);
    EXPECT_EQ(kept->GetRound(), "1b");
    EXPECT_EQ(ScheduleInfo::At(1)->GetRoom(), "Room 9");
    EXPECT_EQ(ScheduleInfo::At(2), nullptr);
    EXPECT_EQ(ScheduleInfo::Find(200, "Room 1"), nullptr);
    EXPECT_EQ(ScheduleInfo::FindByTDRR("Spring", "Jr", "Room 1", "1b"), kept);
}

// SetRoom and SetRoundTime move the quiz in the time-and-room index; Remove matches the room in
// any case and also takes the quiz out of the list.
TEST_F(ScheduleRegistryTest, RemoveAndChangedRoomsFollowTheIndexes)
{
    ScheduleInfo* q = Quiz(100, "Room 1");
    q->SetRoom("Room 5");
    q->SetRoundTime(500);
    EXPECT_EQ(ScheduleInfo::Find(100, "Room 1"), nullptr);
    EXPECT_EQ(ScheduleInfo::Find(500, "room 5"), q);
    ScheduleInfo::Remove(500, "ROOM 5");
    EXPECT_EQ(ScheduleInfo::Find(500, "Room 5"), nullptr);
    EXPECT_EQ(ScheduleInfo::At(0), nullptr);
}

// Update recomputes every hash from the new texts and moves the quiz in each index, leaving other
// quizzes alone.
TEST_F(ScheduleRegistryTest, UpdateRehashesAndMovesTheQuizInTheIndexes)
{
    ScheduleInfo* other = Quiz(100, "Room 2");
    ScheduleInfo* q = Quiz(100, "Room 1");
    // Both indexes are built before the update, so a stale one would show.
    ASSERT_EQ(ScheduleInfo::Find(100, "Room 1"), q);
    ASSERT_EQ(ScheduleInfo::FindByTDRR("Spring", "Jr", "Room 1", "1"), q);

    ScheduleInfo::Fields f = q->Snapshot();
    f.roundTime = 500;
    f.room = "Room 5";
    f.round = "Final";
    f.teams[3] = "Delta";
    f.keyHash = f.roomHash = 12345;   // ignored: the hashes follow the texts
    q->Update(f);

    // The key hash is over "Spring"+"Jr"+"Room 5"+"Final", the round and room after the update.
    EXPECT_EQ(q->GetKeyHash(), ScheduleInfo::Hash("SpringJrRoom 5Final"));
    EXPECT_EQ(q->GetRoomHash(), ScheduleInfo::Hash("room 5"));
    EXPECT_EQ(q->GetTeamHash(3), ScheduleInfo::Hash("DELTA"));
    struct Case {
        const char* what;
        ScheduleInfo* found;
        ScheduleInfo* expected;
    };
    const Case cases[] = {
        {"old time and room", ScheduleInfo::Find(100, "Room 1"), nullptr},
        {"new time and room", ScheduleInfo::Find(500, "ROOM 5"), q},
        {"old names", ScheduleInfo::FindByTDRR("Spring", "Jr", "Room 1", "1"), nullptr},
        {"new names", ScheduleInfo::FindByTDRR("spring", "JR", "room 5", "final"), q},
        {"the new fourth team", ScheduleInfo::FindNextForTeam(0, "delta"), q},
        {"the untouched quiz", ScheduleInfo::Find(100, "Room 2"), other},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.found, c.expected) << c.what;

    // A change that keeps time and room still finds the quiz by both.
    f = q->Snapshot();
    f.round = "Semi";
    f.quizmaster = "New QM";
    q->Update(f);
    EXPECT_EQ(ScheduleInfo::Find(500, "Room 5"), q);
    EXPECT_EQ(ScheduleInfo::FindByTDRR("Spring", "Jr", "Room 5", "Semi"), q);
    EXPECT_EQ(q->GetQuizmaster(), "New QM");
}

// Reloading a line while the schedule pages are written: every snapshot is one
// line or the other, and its hashes belong to its own texts.
TEST_F(ScheduleRegistryTest, SnapshotsSeeOneWholeLineWithItsHashes)
{
    ScheduleInfo* q = Quiz(100, "Room 1");
    ScheduleInfo::Fields a = q->Snapshot(), b = a;
    a.tournament = "Spring";
    a.round = "1";
    a.teams[0] = "Eagles";
    a.quizmaster = "Ann";
    b.tournament = "Fall Invitational";
    b.round = "Championship";
    b.teams[0] = "Hawks of the North";
    b.quizmaster = "Bob";
    q->Update(a);

    // Every third write sets just the round, taken from either line; the rest are whole updates.
    // Round is therefore not part of the line check below, but the key hash must still match
    // whatever round the snapshot shows.
    constexpr int kWrites = 20000;
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        for (int i = 0; i < kWrites; ++i) {
            if (i % 3 == 2)
                q->SetRound(i % 2 ? b.round : a.round);   // a single setter keeps text and hash together too
            else
                q->Update(i % 2 ? b : a);
        }
        writing = false;
    });
    int mixed = 0, badHash = 0, reads = 0;
    while (writing && reads < 10 * kWrites) {
        ScheduleInfo::Fields f = q->Snapshot();
        bool isA = f.tournament == a.tournament && f.teams[0] == a.teams[0] && f.quizmaster == a.quizmaster;
        bool isB = f.tournament == b.tournament && f.teams[0] == b.teams[0] && f.quizmaster == b.quizmaster;
        if (!isA && !isB)
            ++mixed;
        int key = ScheduleInfo::Hash(f.tournament + f.division + f.room + f.round);
        if (f.keyHash != key || f.teamHashes[0] != ScheduleInfo::Hash(f.teams[0]))
            ++badHash;
        ++reads;
    }
    writer.join();
    EXPECT_EQ(mixed, 0) << "of " << reads << " snapshots";
    EXPECT_EQ(badHash, 0) << "of " << reads << " snapshots";
}

// Stats come out as quoted texts joined by commas, and an empty list gives "". tm_mon 3 is April,
// so the time prints month first: "04/03/2011 09:05".
TEST_F(ScheduleRegistryTest, TextsForPages)
{
    wxArrayString teams, officials, stats;
    for (const char* n : {"A", "B", "C"}) {
        teams.Add(n);
        officials.Add(n);
    }
    stats.Add("Seniors");
    stats.Add("Open");
    struct tm t {};
    t.tm_year = 2011 - 1900;
    t.tm_mon = 3;
    t.tm_mday = 3;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_isdst = -1;
    ScheduleInfo s(mktime(&t), "T", "D", "R", "1", teams, officials, stats);
    EXPECT_EQ(s.GetStatsText(), "\"Seniors\",\"Open\"");
    EXPECT_EQ(s.FormatRoundTime(), "04/03/2011 09:05");
    s.SetStats(wxArrayString());
    EXPECT_EQ(s.GetStatsText(), "");
}

// ---- Buildings -----------------------------------------------------------------

TEST(BuildingRegistryTest, RoomsFillTheLowestFreeSlotOnce)
{
    // Slot 0 holds the building itself, so rooms start at slot 1. A repeated name, compared
    // ignoring case as with "Chapel", is not added again, and each room fills the lowest free
    // slot.
    BldgInfo b("Rooms Hall");
    b.AddRoom("101");
    b.AddRoom("101");
    EXPECT_EQ(b.GetRoomName(1), "101");
    EXPECT_EQ(b.GetRoomName(2), "");
    for (const char* r : {"1", "2", "3", "4"})
        b.AddRoom(r);
    // The tree node is an opaque handle made from an integer and only compared, never followed.
    b.SetTreeItem(4, reinterpret_cast<TreeNodeId>(0x44));
    b.RemoveRoom("3");
    EXPECT_EQ(b.GetTreeItem(4), nullptr) << "the removed room's node goes with it";
    // Removing "3" freed slot 4, so "Lab" fills it, ahead of the end of the list.
    b.AddRoom("Lab");
    EXPECT_EQ(b.GetRoomName(4), "Lab");
    b.AddRoom("chapel");
    b.AddRoom("Chapel");
    EXPECT_EQ(b.GetRoomName(6), "chapel");
    EXPECT_EQ(b.GetRoomName(7), "");
    b.RemoveRoom("Nowhere");
    EXPECT_EQ(b.GetRoomName(6), "chapel");
    EXPECT_EQ(b.GetTreeItem(100), nullptr);
    EXPECT_EQ(b.GetTreeItem(-1), nullptr);
    for (int i = 0; i < 120; ++i)
        b.AddRoom(wxString::Format("R%d", i));
    // After "chapel" in slot 6, R0 lands in slot 7, so slot 99 holds R92.
    EXPECT_EQ(b.GetRoomName(99), "R92");
}

// Slot 0's node stands for the building and reports its name as the room. A node set on a free
// slot is never matched, and a failed search leaves the outputs unchanged.
TEST(BuildingRegistryTest, TreeNodesTellTheirBuildingAndRoom)
{
    BldgInfo* b = new BldgInfo("Tree Hall");
    BldgInfo::Add(b);
    b->AddRoom("Annex");
    b->SetTreeItem(0, reinterpret_cast<TreeNodeId>(0x10));
    b->SetTreeItem(1, reinterpret_cast<TreeNodeId>(0x11));
    b->SetTreeItem(2, reinterpret_cast<TreeNodeId>(0x12));   // a free slot is not compared
    wxString building, room;
    int slot = -1;
    ASSERT_TRUE(BldgInfo::FindByTreeItem(reinterpret_cast<TreeNodeId>(0x10), building, room, slot));
    EXPECT_EQ(building, "Tree Hall");
    EXPECT_EQ(room, "Tree Hall");
    EXPECT_EQ(slot, 0);
    ASSERT_TRUE(BldgInfo::FindByTreeItem(reinterpret_cast<TreeNodeId>(0x11), building, room, slot));
    EXPECT_EQ(room, "Annex");
    EXPECT_EQ(slot, 1);
    EXPECT_FALSE(BldgInfo::FindByTreeItem(reinterpret_cast<TreeNodeId>(0x12), building, room, slot));
    EXPECT_EQ(slot, 1) << "outputs stay as they were";
    BldgInfo::Remove("TREE HALL");
    EXPECT_EQ(BldgInfo::Find("tree hall"), nullptr);
}

// Find lower-cases every letter, so É matches é. Remove folds only A-Z, so "éGLISE" leaves
// "Église" in place and only "ÉGLISE" removes it.
TEST(BuildingRegistryTest, FindLowerCasesWhileRemoveFoldsOnlyAToZ)
{
    BldgInfo* b = new BldgInfo(wxString::FromUTF8("Église"));
    BldgInfo::Add(b);
    EXPECT_EQ(BldgInfo::Find(wxString::FromUTF8("ÉGLISE")), b);
    BldgInfo::Remove(wxString::FromUTF8("éGLISE"));
    EXPECT_EQ(BldgInfo::Find(wxString::FromUTF8("Église")), b) << "é and É differ in the narrow rule";
    BldgInfo::Remove(wxString::FromUTF8("ÉGLISE"));
    EXPECT_EQ(BldgInfo::Find(wxString::FromUTF8("Église")), nullptr);
}

} // namespace
