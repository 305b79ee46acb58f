// A whole quiz resent by the server program to another tournament server:
// the program runs without windows in a data folder of its own with a
// stored 40-event game and "/Tournament/IpName" naming a receiver in this
// process.
//
// - To the score-event servlets (on their own loopback server and data
//   folder), "/quizzes" asked from loopback queues the events; the receiver
//   must get them all, in event order, signed, and store them.
// - To a stand-in receiver that answers 200 with a wrong proof, the first
//   event is sent again and again and holds back the others; "/Jobs"
//   counts none of them completed, and the log has a warning for each try
//   and no "completed" line.  With the right proof each goes once.
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "Job.h"
#include "LogEntries.h"
#include "LoopbackPeer.h"
#include "ScoreEventSigning.h"
#include "ServletTestEnv.h"
#include "ServerProcess.h"

using namespace servlet_test;

namespace {

std::string EventName(int question, int eventNumber)
{
    if (question == 1 && eventNumber == 1)
        return "O'Brien & Co";
    return "Q" + std::to_string(question) + "E" + std::to_string(eventNumber);
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Reads the program's output for ms: it logs to standard output too, and
// would stall on a full pipe.
void Drain(zvtest::ServerProcess& program, int ms)
{
    program.WaitFor(std::string(1, '\x01'), std::chrono::milliseconds(ms));
}

// The value of field in the query of a raw request ("" when absent).
std::string QueryField(const std::string& request, const std::string& field)
{
    const size_t at = request.find("&" + field + "=");
    if (at == std::string::npos)
        return std::string();
    const size_t start = at + field.size() + 2;
    return request.substr(start, request.find_first_of("& ", start) - start);
}

// "total/completed/failed/pending" from the "/Jobs" status lines.
std::string JobCounters(const std::string& answer)
{
    std::string out;
    for (const char* name : {"totaljobs=", "jobscompleted=", "jobsfailed=", "jobspending="}) {
        const size_t at = answer.find(name);
        if (at == std::string::npos)
            return "(no " + std::string(name) + ")";
        const size_t start = at + std::strlen(name);
        out += (out.empty() ? "" : "/") + answer.substr(start, answer.find_first_of("\r\n", start) - start);
    }
    return out;
}

} // namespace

class ResendTest : public ServletEnv
{
protected:
    // The sending server's data folder under APPDATA/name: settings naming
    // 127.0.0.1:receiverPort as its tournament server and a tournament file
    // holding game 2 with 40 events (8 questions of 5).  senderPort is the
    // port its own web server is told to take.
    void MakeSender(const std::string& name, int receiverPort, int* senderPort)
    {
        const char* source = std::getenv("ZV_SOURCE_DIR");
        ASSERT_NE(source, nullptr);
        senderAppData = std::string(std::getenv("APPDATA")) + "/" + name;
        std::filesystem::remove_all(senderAppData);
        const std::string senderFolder = senderAppData + "/Kestavar/Zorvane";
        std::filesystem::create_directories(senderFolder);
        *senderPort = zvtest::FreePort();
        ASSERT_GT(*senderPort, 0);
        {
            std::ofstream ini(senderFolder + "/Zorvane.ini", std::ios::trunc);
            ini << "/Http/Port=" << *senderPort << "\n/Tournament/IpName=127.0.0.1:" << receiverPort
                << "\n/Tournament/ScoreEventKey=" << Secret() << "\n";
        }
        const std::string senderDb = senderFolder + "/ZVServer2.sdb";
        std::string sql = dbtest::ReadFile(std::string(source) + "/data/ZorvaneBlank3.sql");
        sql += "INSERT INTO games (tournament,division,room,round,tdrri,ignore,key4server) "
               "VALUES ('Spring','Div A','Main Hall','3',2,'N','00000000abcdef0123456789');\n";
        for (int q = 1; q <= 8; ++q)
            for (int e = 0; e < 5; ++e) {
                std::string name = EventName(q, e);
                std::string quoted;
                for (char c : name)
                    quoted += c == '\'' ? std::string("''") : std::string(1, c);
                sql += "INSERT INTO quiz VALUES (2," + std::to_string(q) + "," + std::to_string(e) + ",'" + quoted +
                       "',0," + std::to_string(e) + ",'" + (e == 1 ? "TN" : "QN") + "','','','2026-03-10-14.0" +
                       std::to_string(q) + ".0" + std::to_string(e) + ".000000','');\n";
            }
        PrivateDatabase db(wxString::FromUTF8(senderDb.c_str()));
        ASSERT_TRUE(db.ok());
        std::string error;
        ASSERT_EQ(ExecSql(db.get(), sql, {}, nullptr, nullptr, &error), 0) << error;
    }

    // The sender program, started on the folder MakeSender made, once its
    // job handler runs (nullptr, the failure said, when it does not).
    std::unique_ptr<zvtest::ServerProcess> StartSender()
    {
        const char* runtimeDir = std::getenv("ZV_RUNTIME_DIR");
        if (!runtimeDir) {
            ADD_FAILURE() << "ZV_RUNTIME_DIR is not set";
            return nullptr;
        }
        const std::string runtime = runtimeDir;
        auto sender = std::make_unique<zvtest::ServerProcess>(runtime + "/ZVServer", runtime, senderAppData,
                                                              zvtest::kNoDisplay);
        if (sender->pid() <= 0 || !sender->WaitFor("Job handler", std::chrono::seconds(60))) {
            ADD_FAILURE() << "the sender did not start\n" << sender->output();
            return nullptr;
        }
        return sender;
    }

    // The answer to path from the sender's web server, asked again until it
    // answers at all: the server takes its first request a little after
    // start-up (a loaded machine, or a sanitizer build, stretches it).
    static std::string AskSender(zvtest::ServerProcess& sender, int senderPort, const std::string& path)
    {
        std::string answer;
        const auto listening = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (answer.find("HTTP/") != 0 && std::chrono::steady_clock::now() < listening) {
            answer = httptest::Get(senderPort, path);
            if (answer.find("HTTP/") != 0)
                Drain(sender, 200);
        }
        return answer;
    }

    static void StopSender(zvtest::ServerProcess& sender)
    {
        ASSERT_EQ(::kill(sender.pid(), SIGTERM), 0);
        EXPECT_EQ(sender.WaitExit(std::chrono::seconds(30)), 0) << sender.output();
    }

    std::string senderAppData;
};

TEST_F(ResendTest, FortyEventQuizReachesTheReceiverInOrder)
{
    UseSecret();
    int senderPort = 0;
    ASSERT_NO_FATAL_FAILURE(MakeSender("sender", port, &senderPort));
    std::unique_ptr<zvtest::ServerProcess> program = StartSender();
    ASSERT_NE(program, nullptr);
    zvtest::ServerProcess& sender = *program;
    const std::string answer = AskSender(sender, senderPort, "/quizzes?cmd=resend&tdrri=2");
    ASSERT_NE(answer.find("Quiz 2 resent"), std::string::npos) << answer << "\n" << sender.output();

    // Bounded wait for the 40 rows.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    // Counted inside the database bracket, so never against a write under way.
    auto stored = [] {
        size_t rows = 0;
        if (!OpenDatabase(__FILE__, __LINE__))
            return rows;
        ExecSql(nullptr, "select name from quiz where tdrri > 1", {},
                [](void* n, int, char**, char**) { return ++*static_cast<size_t*>(n), 0; }, &rows);
        CloseDatabase(__FILE__, __LINE__);
        return rows;
    };
    while (stored() < 40 && std::chrono::steady_clock::now() < deadline)
        Drain(sender, 100);
    ASSERT_EQ(stored(), 40u) << sender.output();

    // Arrival order is event order, each event once, each accepted.
    const std::vector<std::string> arrivals = EventLogLines();
    ASSERT_EQ(arrivals.size(), 40u);
    size_t i = 0;
    for (int q = 1; q <= 8; ++q)
        for (int e = 0; e < 5; ++e, ++i) {
            const std::string position = "'3','" + std::to_string(q) + "','" + std::to_string(e) + "',";
            EXPECT_NE(arrivals[i].find(position), std::string::npos) << i << ": " << arrivals[i];
        }
    const std::string log = dbtest::ReadFile(theLog->currentPath());
    EXPECT_EQ(Count(log, "Invalid shas"), 0u);
    EXPECT_NE(log.find("n=O%27Brien+%26+Co&"), std::string::npos);
    EXPECT_EQ(Sqlite("select count(*) from quiz where name = 'OBrien & Co' and event = 'TN';"), "1\n");
    EXPECT_EQ(Sqlite("select question || '/' || eventnum from quiz q join games g on q.tdrri = g.tdrri "
                     "where g.tournament = 'Spring' and g.room = 'Main Hall' order by question desc, eventnum desc "
                     "limit 1;"),
              "8/4\n");

    StopSender(sender);
}

// The station handles the resend command as a heartbeat reply hands it;
// the stand-in receiver answers every event 200 with a proof, right for the
// request's nonce or wrong.
TEST_F(ResendTest, ResentEventIsDeliveredOnlyOnTheReceiversProof)
{
    const std::string command = "quizzes?cmd=Resend&tournament=Spring&division=Div+A&room=Main+Hall&round=3";
    ASSERT_TRUE(IsResendCommand(command));
    std::vector<std::string> allEvents;
    for (int q = 1; q <= 8; ++q)
        for (int e = 0; e < 5; ++e)
            allEvents.push_back(std::to_string(q) + "/" + std::to_string(e));

    const struct {
        const char* name;
        bool rightProof;
        const char* counters;   // "/Jobs": total/completed/failed/pending
    } receivers[] = {
        // The first event failed, the other 39 wait behind it, never sent.
        {"wrong-proof", false, "40/0/1/39"},
        {"right-proof", true, "40/40/0/0"},
    };
    for (const auto& r : receivers) {
        SCOPED_TRACE(r.name);
        LoopbackPeer receiver([&](const std::string& request) {
            const std::string nonce = QueryField(request, "nonce");
            return HttpOk("sha1sum=" + ScoreEventProof(r.rightProof ? nonce : nonce + "0", Secret()) + "\n");
        });
        // The score events the receiver was sent, as question/event.
        auto eventsSeen = [&] {
            std::vector<std::string> seen;
            for (const std::string& request : receiver.Requests())
                if (request.rfind("GET /scoreevent?", 0) == 0)
                    seen.push_back(QueryField(request, "qn") + "/" + QueryField(request, "e"));
            return seen;
        };
        int senderPort = 0;
        ASSERT_NO_FATAL_FAILURE(MakeSender(r.name, receiver.Port(), &senderPort));
        std::unique_ptr<zvtest::ServerProcess> program = StartSender();
        ASSERT_NE(program, nullptr);
        zvtest::ServerProcess& sender = *program;
        const std::string answer = AskSender(sender, senderPort, "/" + command);
        ASSERT_NE(answer.find("Quiz 2 resent"), std::string::npos) << answer << "\n" << sender.output();

        // The counters are those of the job thread's last pass; a failed
        // event is tried again on a later pass.
        std::string counters;
        auto settled = [&] {
            counters = JobCounters(httptest::Get(senderPort, "/Jobs?cmd=getstatus"));
            return counters == r.counters && (r.rightProof || eventsSeen().size() >= 2);
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!settled() && std::chrono::steady_clock::now() < deadline)
            Drain(sender, 100);
        EXPECT_EQ(counters, r.counters) << sender.output();
        StopSender(sender);
        const std::vector<std::string> seen = eventsSeen();
        if (r.rightProof) {
            EXPECT_EQ(seen, allEvents);
        } else {
            EXPECT_GE(seen.size(), 2u);
            EXPECT_EQ(seen, std::vector<std::string>(seen.size(), "1/0"));
        }

        // The sender's log: "completed" once for each delivered event, and
        // for each try without the right proof a warning instead.  The
        // program has ended, so every try it made is in it.
        const std::string log = dbtest::ReadFile(senderAppData + "/ZVServer.1");
        std::vector<std::string> completed, warned;
        for (const zvtest::LogEntry& e : zvtest::LogEntries(log)) {
            const std::string line = e.message.substr(0, e.message.find('\n'));
            if (line.rfind("Job http://", 0) != 0 || line.find("/scoreevent?") == std::string::npos)
                continue;
            if (line.ends_with(" completed"))
                completed.push_back(e.level + " " + QueryField(line, "qn") + "/" + QueryField(line, "e"));
            else if (line.ends_with(" was answered without the expected proof and will be sent again"))
                warned.push_back(e.level + " " + QueryField(line, "qn") + "/" + QueryField(line, "e"));
        }
        std::vector<std::string> expectCompleted, expectWarned;
        if (r.rightProof) {
            for (const std::string& event : allEvents)
                expectCompleted.push_back("INFO " + event);
        } else {
            expectWarned.assign(seen.size(), "WARNING 1/0");
        }
        EXPECT_EQ(completed, expectCompleted);
        EXPECT_EQ(warned, expectWarned);
    }
}
