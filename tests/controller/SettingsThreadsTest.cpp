// The tournament settings under the three threads that share them: the
// GUI's writes (what the General Properties dialog stores, and the reload
// after another file is opened), the HTTP server answering pages that read
// the web root, and the minute's work reading the timers and the event
// service's address.  Run under ThreadSanitizer (`make test-tsan`), a
// reader copying a setting while the writer replaces it is reported; in
// every build each page must come from one of the two web roots whole.
#include "ControllerFixture.h"
#include "HttpTestClient.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "HttpServer.h"
#include "LoginServlet.h"
#include "MutexLock.h"
#include "PropItems.h"
#include "RoomInfo.h"
#include "TickerTapeServlet.h"

using namespace controller_test;

namespace {

// A loopback port with nobody listening: the event service's requests fail
// at once.
int ClosedPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof sa;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length) != 0) {
        if (fd >= 0)
            close(fd);
        return 0;
    }
    close(fd);
    return ntohs(sa.sin_port);
}

// Each thread counts its rounds; the progress counters are relaxed, so
// that they order nothing between the threads and hide no race.
struct Rounds {
    std::atomic<int> writer{0}, http{0}, minute{0};
    std::atomic<bool> failed{false};
    bool AllAtLeast(int n) const
    {
        return writer.load(std::memory_order_relaxed) >= n && http.load(std::memory_order_relaxed) >= n &&
               minute.load(std::memory_order_relaxed) >= n;
    }
};

class SettingsThreads : public ControllerFixture
{
protected:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        RoomInfo::CreateMutex();
        RoomInfo::Clear();
        controller = std::make_unique<TournamentController>();
        // Two web roots, each with the templates, told apart by a marker in
        // their login page.
        for (int i = 0; i < 2; ++i) {
            roots[i] = model_test::TestFolder() + "/settings-threads-root" + std::to_string(i);
            const std::string templates = roots[i] + "/templates";
            std::system(("rm -rf '" + roots[i] + "' && mkdir -p '" + templates + "'").c_str());
            for (const char* name : {"login.html", "tickertape.html"}) {
                std::string text = ReadFile(model_test::SourceDir() + "/web/templates/" + name);
                if (std::string(name) == "login.html")
                    text += "<!-- root " + std::to_string(i) + " -->\n";
                std::FILE* out = std::fopen((templates + "/" + name).c_str(), "wb");
                ASSERT_NE(out, nullptr);
                std::fwrite(text.data(), 1, text.size(), out);
                std::fclose(out);
            }
        }
        for (int i = 0; i < 2; ++i)
            services[i] = "127.0.0.1:" + std::to_string(ClosedPort());
        StoreLikeTheDialog(0);
    }

    void TearDown() override
    {
        controller.reset();
        RoomInfo::Clear();
        ControllerFixture::TearDown();
    }

    // What the General Properties dialog's OK stores, with the i-th of the
    // alternating values.
    void StoreLikeTheDialog(int i)
    {
        TournamentModel& model = *theTournamentModel;
        const int k = i % 2;
        model.GetPropItems().SetProperty("/SMTPHOST", wxString::Format("smtp%d.example", k), true);
        model.SetAutoExport(true);
        model.SetExportDirectory("exports-" + std::to_string(k) + std::string(40, 'x'));
        model.SetExportScoreSheets(k == 0);
        model.SetExportQuizData(k == 1);
        model.SetExportTimer(1 + k);
        wxArrayString stats;
        stats.Add(wxString::Format("Seniors %d with a name long enough to live on the heap", k));
        stats.Add("Juniors");
        model.SetExportStats(stats);
        model.SaveExportSettings();

        model.SetAutoUpdateWeb(true);
        model.SetWebRoot(roots[k]);
        model.SetWebTimer(2 - k);
        model.SetWebStats(stats);
        model.SaveWebSettings();

        model.SetTarvoImport(true);
        model.SetTarvoDns(services[k]);
        model.SaveTarvoSettings();
    }

    // The reload after another file is opened, as the main window makes it.
    void ReloadLikeTheMainWindow()
    {
        MutexLock stats(TournamentController::StatisticsMutex(), 0);
        ASSERT_EQ(stats.lock(lockTimeout(kLockStatistics), __FILE__, __LINE__), 0);
        theTournamentModel->ReloadDatabase();
        stats.unlock();
    }

    std::unique_ptr<TournamentController> controller;
    std::string roots[2];
    std::string services[2];
};

TEST_F(SettingsThreads, WritesRacingTheHttpAndMinuteReadersLeaveEveryReadWhole)
{
    HttpServer server;
    HttpServerTimings timings;
    timings.startDelayMs = 0;
    server.setTimings(timings);
    server.setBindAddress("127.0.0.1");
    TickerTapeServlet ticker;
    LoginServlet login;
    server.registerServlet("/tickertape", &ticker);
    server.registerServlet("/login", &login);
    ASSERT_TRUE(server.start(0));
    ASSERT_TRUE(server.waitUntilListening(5000));
    const int port = server.listeningPort();
    const size_t logBefore = Log().size();

    // Every thread runs until each has done this many rounds, so that their
    // work overlaps whatever the machine's speed.
    constexpr int kRounds = 25;
    Rounds rounds;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    auto keepGoing = [&] {
        return !rounds.AllAtLeast(kRounds) && !rounds.failed.load(std::memory_order_relaxed) &&
               std::chrono::steady_clock::now() < deadline;
    };

    std::thread writer([&] {
        for (int i = 1; keepGoing(); ++i) {
            StoreLikeTheDialog(i);
            if (i % 3 == 0)
                ReloadLikeTheMainWindow();
            rounds.writer.fetch_add(1, std::memory_order_relaxed);
        }
    });
    std::thread http([&] {
        while (keepGoing()) {
            const std::string tape = httptest::Get(port, "/tickertape");
            const std::string page = httptest::Get(port, "/login");
            const bool whole = page.find("<!-- root 0 -->") != std::string::npos ||
                               page.find("<!-- root 1 -->") != std::string::npos;
            if (tape.compare(0, 15, "HTTP/1.1 200 OK") != 0 || page.compare(0, 15, "HTTP/1.1 200 OK") != 0 ||
                !whole) {
                ADD_FAILURE() << "ticker:\n" << tape.substr(0, 200) << "\nlogin:\n" << page.substr(0, 400);
                rounds.failed.store(true, std::memory_order_relaxed);
                break;
            }
            rounds.http.fetch_add(1, std::memory_order_relaxed);
        }
    });
    std::thread minute([&] {
        while (keepGoing()) {
            controller->BackgroundTick();
            controller->DownloadTarvoEvents();
            rounds.minute.fetch_add(1, std::memory_order_relaxed);
        }
    });
    writer.join();
    http.join();
    minute.join();
    server.stop();

    ASSERT_FALSE(rounds.failed.load());
    EXPECT_TRUE(rounds.AllAtLeast(kRounds)) << rounds.writer.load() << " " << rounds.http.load() << " "
                                            << rounds.minute.load();
    // The minute's work asked only the addresses the writer stored.
    const std::string whole = Log();
    const std::string log = whole.size() >= logBefore ? whole.substr(logBefore) : whole;   // rotated meanwhile
    const std::string head = "Unable to open url http://";
    int asked = 0;
    for (size_t at = log.find(head); at != std::string::npos; at = log.find(head, at + 1), ++asked) {
        const std::string address = log.substr(at + head.size(), log.find('/', at + head.size()) - at - head.size());
        EXPECT_TRUE(address == services[0] || address == services[1]) << address;
    }
    EXPECT_GE(asked, kRounds);
}

} // namespace
