// Heartbeats from room stations: the room's record, the commands queued
// for it, and the answer whatever the network switch says.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "BldgInfo.h"
#include "ServletTestEnv.h"

using namespace servlet_test;

namespace {

class PingMsgServletTest : public ServletEnv
{
protected:
    Answer Ping(const std::string& key, const std::string& bldgroom, const std::string& extra = "")
    {
        return Get("/pingmsg?bldgroom=" + bldgroom + "&key=" + key +
                   "&tk=TK1&tn=Spring+Meet&dn=Senior&rm=3&rd=4&qn=6&zvv=5.4+J90&ts=4102448400&jp=2" + extra);
    }
};

TEST_F(PingMsgServletTest, AnUnknownKeyGetsARecordAndAnEmptyAnswer)
{
    const Answer a = Ping("HB-NEW", "Hall+A", "&myip=10.9.8.7");
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, "\n");
    RoomInfo* room = RoomInfo::Find("hb-new");
    ASSERT_NE(room, nullptr);
    const RoomInfo::Fields f = room->Snapshot();
    EXPECT_EQ(f.ipAddress, "10.9.8.7");
    EXPECT_EQ(f.bldgRoom, "Hall A");
    EXPECT_EQ(f.tournament, "Spring Meet");
    EXPECT_EQ(f.question, 6);
    EXPECT_EQ(f.clientTime, 4102448400LL);   // beyond 32 bits
    EXPECT_EQ(f.pendingJobs, 2);
    EXPECT_EQ(f.version, "5.4 J90");
    EXPECT_EQ(f.status, "");
    EXPECT_TRUE(TheHeadlessTournamentStatus().TakeScreenUpdate(2));

    // The address is the first message's; without myip the peer's is used.
    Ping("HB-NEW", "Hall+A", "&myip=10.0.0.99");
    EXPECT_EQ(room->GetIpAddress(), "10.9.8.7");
    Ping("HB-PEER", "Hall+B");
    ASSERT_NE(RoomInfo::Find("HB-PEER"), nullptr);
    EXPECT_EQ(RoomInfo::Find("HB-PEER")->GetIpAddress(), "127.0.0.1");
}

TEST_F(PingMsgServletTest, QueuedCommandsAreHandedOutOnceEvenWithTheNetworkOff)
{
    ASSERT_EQ(Ping("HB-CMD", "Hall+C").body, "\n");
    RoomInfo* room = RoomInfo::Find("HB-CMD");
    ASSERT_NE(room, nullptr);
    room->QueueResend("Spring Meet", "Senior", "3", "4");
    room->QueueResend("Spring Meet", "Junior & Co", "3", "5");
    const std::string queued = toNarrow(room->PeekCommands());
    const std::size_t split = queued.find('\n');
    ASSERT_NE(split, std::string::npos);
    const std::string c1 = queued.substr(0, split);
    const std::string c2 = queued.substr(split + 1, queued.size() - split - 2);
    ASSERT_FALSE(c1.empty());
    ASSERT_FALSE(c2.empty());

    networkOff.store(1);
    const Answer first = Ping("HB-CMD", "Hall+C");
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.body, c1 + "\n" + c2 + "\n\n");
    EXPECT_EQ(first.contentLength, static_cast<long>(first.body.size()));
    const Answer second = Ping("HB-CMD", "Hall+C");
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(second.body, "\n");
}

TEST_F(PingMsgServletTest, ASecondLabelOnOneKeyIsShownAndTakesOver)
{
    Ping("HB-TWO", "Hall+D");
    // The same label in other letter case is the same station.
    Ping("HB-TWO", "HALL+d");
    EXPECT_EQ(RoomInfo::Find("HB-TWO")->GetStatus(), "");
    Ping("hb-two", "Annex+1");
    RoomInfo* room = RoomInfo::Find("HB-TWO");
    EXPECT_EQ(room->GetStatus(), "Two rooms using same unique key ");
    EXPECT_EQ(room->GetBldgRoom(), "Annex 1");
    // The warning stays while the new label keeps coming.
    Ping("HB-TWO", "Annex+1");
    EXPECT_EQ(room->GetStatus(), "Two rooms using same unique key ");
    int count = 0;
    for (int i = 0; RoomInfo::At(i); ++i)
        count += RoomInfo::At(i)->GetKey().IsSameAs("HB-TWO", false) ? 1 : 0;
    EXPECT_EQ(count, 1);
}

// A station's texts reach the log as one line: the line breaks of Unicode
// in UTF-8 are written as the escapes of their bytes, whether the station
// percent-encoded them or sent them raw in its request line, so a viewer
// reading the log as UTF-8 shows no line the station made up.  A lone 0x85,
// Windows-1252's ellipsis in the program's narrow text, stays as it is.
TEST_F(PingMsgServletTest, UnicodeLineBreaksInStationTextReachTheLogEscaped)
{
    const struct {
        const char* name;
        std::string bytes;
        std::string logged;
    } cases[] = {
        {"U+0085", "\xC2\x85", "\\xc2\\x85"},
        {"U+2028", "\xE2\x80\xA8", "\\xe2\\x80\\xa8"},
        {"U+2029", "\xE2\x80\xA9", "\\xe2\\x80\\xa9"},
        {"Windows-1252 ellipsis", "\x85", "\x85"},
    };
    auto percentEncoded = [](const std::string& bytes) {
        std::string out;
        for (unsigned char c : bytes) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
        return out;
    };
    const std::string forged = "[2026-03-10:12:00:00.000 -0000]  CRITICAL forged";
    const std::string forgedInUrl = "[2026-03-10:12:00:00.000%20-0000]%20%20CRITICAL%20forged";
    int n = 0;
    for (const auto& c : cases) {
        for (const bool raw : {false, true}) {
            const std::string tn = "LB" + std::to_string(++n);
            const Answer a = Get("/pingmsg?bldgroom=Hall&key=LB-KEY&tn=" + tn +
                                 (raw ? c.bytes : percentEncoded(c.bytes)) + forgedInUrl +
                                 "&dn=D&rm=1&rd=1&qn=1&ts=1&jp=0");
            EXPECT_EQ(a.status, 200) << c.name << (raw ? " raw" : " encoded");
            const std::string log = dbtest::ReadFile(theLog->currentPath());
            EXPECT_NE(log.find("TN: " + tn + c.logged + forged + ", DN: D"), std::string::npos)
                << c.name << (raw ? " raw" : " encoded");
        }
    }
    const std::string log = dbtest::ReadFile(theLog->currentPath());
    for (const auto& c : cases) {
        if (c.bytes.size() > 1) {
            EXPECT_EQ(log.find(c.bytes), std::string::npos) << c.name << " reached the log unescaped";
        }
    }
}

} // namespace

// Heartbeats under new keys from one address (a station's myip does not
// count): beyond the address's cap the longest-silent unsigned record gives
// way.  The first record of a room a building lists stays besides the cap;
// naming that room again is no way around it.
TEST_F(PingMsgServletTest, NewKeysFromOneAddressAreCappedBesideOneRecordPerListedRoom)
{
    BldgInfo::CreateMutex();
    BldgInfo::Clear();
    auto* chapel = new BldgInfo("Chapel");
    chapel->AddRoom("Listed");
    BldgInfo::Add(chapel);
    const size_t cap = RoomInfo::UnsignedPerAddress;
    const struct {
        const char* room;
        size_t kept;
    } cases[] = {{"Unlisted", cap}, {"LISTED", cap + 1}};
    for (const auto& c : cases) {
        RoomInfo::Clear();
        for (size_t i = 0; i < cap + 40; ++i)
            Get("/pingmsg?bldgroom=Hall&key=K" + std::to_string(i) + "&tn=T&dn=D&rm=" + c.room +
                "&rd=1&qn=1&ts=1&jp=0&myip=10.0.0." + std::to_string(i % 200));
        size_t kept = 0;
        while (RoomInfo::At(static_cast<int>(kept)))
            ++kept;
        EXPECT_EQ(kept, c.kept) << c.room;
        EXPECT_NE(RoomInfo::Find("K" + std::to_string(cap + 39)), nullptr) << c.room;
    }
    EXPECT_NE(RoomInfo::Find("K0"), nullptr) << "the listed room's first record never gives way";
    BldgInfo::Clear();
}
