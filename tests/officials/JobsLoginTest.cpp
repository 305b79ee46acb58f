// "/Jobs" changes from another computer: taken from an official's
// logged-in session, refused (row unchanged) without one.
#include "../jobs/JobTestEnv.h"
#include "HttpSession.h"
#include "JobServlet.h"

using namespace jobs_test;

namespace {

std::string Post(JobServlet& servlet, const std::string& form, const std::string& peer, const std::string& cookie)
{
    const std::string text = "POST /Jobs HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\n" +
                             (cookie.empty() ? std::string() : "Cookie: sendrasessionid=" + cookie + "\r\n") +
                             "Content-Length: " + std::to_string(form.size()) + "\r\n\r\n" + form;
    HttpServletRequest request(text.c_str(), peer);
    std::string body;
    HttpServletResponse response(body);
    servlet.doPost(request, response);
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
    official->setAttribute("/Login/isGood", "TRUE");
    official->setAttribute("/Login/User", "Judge1");
    HttpSession* anonymous = createSession();
    ASSERT_NE(anonymous, nullptr);
    anonymous->setAttribute("/Login/isGood", "true");   // but no user name
    const std::vector<std::string> rowsBefore = JobRows();

    struct Case {
        const char* what;
        std::string cookie;
    };
    const Case refused[] = {{"no session", ""}, {"unknown session", "nosuchkey"}, {"no user", anonymous->getKey()}};
    for (const Case& c : refused) {
        EXPECT_EQ(Post(servlet, "key=0&SUBMIT=Update&wait=7&done=Y&ordered=N", "192.168.4.20", c.cookie), "")
            << c.what;
        const Job::Snapshot s = Snapshots().at(0);
        EXPECT_EQ(s.maxWait, 30) << c.what;
        EXPECT_FALSE(s.done) << c.what;
        EXPECT_EQ(JobRows(), rowsBefore) << c.what;
    }

    EXPECT_NE(Post(servlet, "key=0&SUBMIT=Update&wait=7&done=Y&ordered=N", "192.168.4.20", official->getKey())
                  .find("/Jobs?key=0"),
              std::string::npos);
    const Job::Snapshot s = Snapshots().at(0);
    EXPECT_EQ(s.maxWait, 7);
    EXPECT_TRUE(s.done);
    EXPECT_FALSE(s.ordered);
    EXPECT_EQ(JobRows("jobkey,state"), std::vector<std::string>{"0|C"});
}
