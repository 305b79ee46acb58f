// "/Jobs" changes from another computer: taken from an official's
// logged-in session, refused (row unchanged) without one; and never from a
// page of another host, whoever's browser shows it.
#include "../jobs/JobTestEnv.h"
#include "HttpSession.h"
#include "JobServlet.h"

using namespace jobs_test;

namespace {

std::string Post(JobServlet& servlet, const std::string& form, const std::string& peer, const std::string& cookie,
                 const std::string& headers = std::string())
{
    // The Cookie header is written only when a cookie is given, so an empty string posts with no
    // session at all. Extra headers go in before Content-Length, which is the form's byte count so
    // the servlet reads exactly the form.
    const std::string text = "POST /Jobs HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\n" +
                             (cookie.empty() ? std::string() : "Cookie: sendrasessionid=" + cookie + "\r\n") +
                             headers +
                             "Content-Length: " + std::to_string(form.size()) + "\r\n\r\n" + form;
    HttpServletRequest request(text.c_str(), peer);
    std::string body;
    HttpServletResponse response(body);
    servlet.doPost(request, response);
    // The tests read an empty Location as a refused change and "/Jobs?key=0" as a taken one.
    return response.getHeaderValue("Location");
}

} // namespace

class JobsLoginTest : public JobEnv
{
};

TEST_F(JobsLoginTest, ChangeFromAnotherComputerNeedsALoggedInSession)
{
    (new Job(30, "http://10.1.1.5/scoreevent?bldgroom=B&tn=T"))->Submit(true);
    JobServlet servlet(*queue);
    HttpSession* official = createSession();
    ASSERT_NE(official, nullptr);
    // The test expects this upper-case flag together with a user name to count as logged in.
    official->setAttribute("/Login/isGood", "TRUE");
    official->setAttribute("/Login/User", "Judge1");
    HttpSession* anonymous = createSession();
    ASSERT_NE(anonymous, nullptr);
    // The flag without a user name must still be refused, so both are needed.
    anonymous->setAttribute("/Login/isGood", "true");   // but no user name
    // The stored rows are compared too, so a refusal must leave the table untouched and not only
    // the job in memory.
    const std::vector<std::string> rowsBefore = JobRows();

    struct Case {
        const char* what;
        std::string cookie;
    };
    // The three refusals are no cookie, a key no session has, and a session flagged good with no
    // user.
    const Case refused[] = {{"no session", ""}, {"unknown session", "nosuchkey"}, {"no user", anonymous->getKey()}};
    for (const Case& c : refused) {
        EXPECT_EQ(Post(servlet, "key=0&SUBMIT=Update&wait=7&done=Y&ordered=N", "192.168.4.20", c.cookie), "")
            << c.what;
        const Job::Snapshot s = Snapshots().at(0);
        EXPECT_EQ(s.maxWait, 30) << c.what;
        EXPECT_FALSE(s.done) << c.what;
        EXPECT_EQ(JobRows(), rowsBefore) << c.what;
    }

    // The same form under the official's key is taken: wait 7, done, not ordered, and a redirect
    // back to the job.
    EXPECT_NE(Post(servlet, "key=0&SUBMIT=Update&wait=7&done=Y&ordered=N", "192.168.4.20", official->getKey())
                  .find("/Jobs?key=0"),
              std::string::npos);
    const Job::Snapshot s = Snapshots().at(0);
    EXPECT_EQ(s.maxWait, 7);
    EXPECT_TRUE(s.done);
    EXPECT_FALSE(s.ordered);
    // done=Y leaves job 0 as the only row, in state C.
    EXPECT_EQ(JobRows("jobkey,state"), std::vector<std::string>{"0|C"});
}

TEST_F(JobsLoginTest, ChangePostedFromAPageOfAnotherHostIsRefused)
{
    (new Job(30, "http://10.1.1.5/scoreevent?bldgroom=B&tn=T"))->Submit(true);
    JobServlet servlet(*queue);
    // The log size is taken now so that only lines written during this test are searched at the
    // end.
    const std::size_t logBefore = ReadFile(theLog->currentPath()).size();
    HttpSession* official = createSession("192.168.4.20");
    ASSERT_NE(official, nullptr);
    official->setAttribute("/Login/isGood", "true");
    official->setAttribute("/Login/User", "Judge1");
    const std::string hostName = [] {
        char name[256] = {};
        // The buffer is zero-filled and one byte less is passed, so the name stays NUL-terminated
        // even if gethostname truncates it.
        gethostname(name, sizeof name - 1);
        return std::string(name);
    }();

    struct Case {
        const char* what;
        std::string peer;
        std::string cookie;
        std::string headers;
        bool changes;
    };
    // The first eight cases are refused and the last six taken. A foreign Origin wins over an own
    // Referer, and "null" is refused. A name that merely matches Host is refused from loopback, as
    // are names that only begin like a loopback address. Any port, any case of localhost, [::1]
    // and the machine's own name are taken, and so is an official's Origin naming the host it
    // reached.
    const Case cases[] = {
        {"loopback, foreign Origin", "127.0.0.1", "", "Origin: http://evil.example\r\n", false},
        {"loopback, foreign Origin, own Referer", "127.0.0.1", "",
         "Origin: http://evil.example\r\nReferer: http://127.0.0.1/Jobs?key=0\r\n", false},
        {"loopback, foreign Referer", "127.0.0.1", "", "Referer: https://evil.example:8443/page.html\r\n", false},
        {"loopback, Origin null", "127.0.0.1", "", "Origin: null\r\n", false},
        {"loopback, a rebound name in Origin and Host", "127.0.0.1", "",
         "Host: rebound.example\r\nOrigin: http://rebound.example\r\n", false},
        {"loopback, a name that starts like a loopback address", "127.0.0.1", "",
         "Origin: http://127.0.0.1.evil.example\r\n", false},
        {"loopback, a Referer name that starts like one", "127.0.0.1", "",
         "Referer: http://127.evil.example/page.html\r\n", false},
        {"official, foreign Origin", "192.168.4.20", official->getKey(), "Origin: http://evil.example\r\n", false},
        {"loopback, neither header", "127.0.0.1", "", "", true},
        {"loopback, own Origin", "127.0.0.1", "", "Origin: http://127.0.0.1:8080\r\n", true},
        {"loopback, localhost Referer", "127.0.0.1", "", "Referer: http://LOCALHOST/Jobs?key=0\r\n", true},
        {"loopback, IPv6 loopback Origin", "127.0.0.1", "", "Origin: http://[::1]:80\r\n", true},
        {"loopback, host name Origin", "127.0.0.1", "", "Origin: http://" + hostName + "\r\n", true},
        {"official, Origin of the name it reached", "192.168.4.20", official->getKey(),
         "Host: quizserver.lan:8080\r\nOrigin: http://quizserver.lan:8080\r\n", true},
    };
    // wait rises by one per case (41 for the first), so a taken case must show exactly its own
    // value and a refused one the value before it.
    int wait = 40;
    for (const Case& c : cases) {
        const std::vector<std::string> rowsBefore = JobRows();
        const int before = Snapshots().at(0).maxWait;
        ++wait;
        const std::string location = Post(servlet, "key=0&SUBMIT=Update&wait=" + std::to_string(wait) + "&ordered=N",
                                          c.peer, c.cookie, c.headers);
        EXPECT_EQ(location, c.changes ? "/Jobs?key=0" : "") << c.what;
        EXPECT_EQ(Snapshots().at(0).maxWait, c.changes ? wait : before) << c.what;
        // Rows are compared only for refusals, since a taken change rewrites the job's row.
        if (!c.changes) {
            EXPECT_EQ(JobRows(), rowsBefore) << c.what;
        }
    }
    const std::string log = ReadFile(theLog->currentPath()).substr(logBefore);
    // The refusal names the host taken from the foreign header.
    EXPECT_NE(log.find("Jobs page change refused (posted from a page of evil.example)"), std::string::npos);
}

