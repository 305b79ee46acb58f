#include "JobServlet.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <exception>
#include <strings.h>

#include "Database.h"
#include "HttpServer.h"
#include "Job.h"
#include "LoginState.h"
#include "JobSupport.h"
#include "Secrets.h"

namespace {

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

std::string Format(const char* fmt, ...)
{
    char buf[512];
    va_list args;
    va_start(args, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    if (n < 0)
        return std::string();
    return std::string(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
}

const char kDeadlockLine[] = "Job Deadlock<BR>FAULT<BR>";

// A job with its own header block (a webhook) carries its secret in the
// path after the host; every other URL has its secret fields masked.
std::string MaskedUrl(const Job::Snapshot& s)
{
    return MaskSecrets(s.parms[0], s.headers.empty() ? SecretText::Any : SecretText::WebhookUrl);
}

// parm0 as the list shows it (first 4096 characters, secrets masked).
std::string ShownUrl(const Job::Snapshot& s)
{
    return MaskedUrl(s).substr(0, 4096);
}

std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// "scheme://host:port" of a URL, lower-cased, with the scheme's default
// port filled in; empty when the text is no absolute URL.
std::string Origin(const std::string& url)
{
    const size_t sep = url.find("://");
    if (sep == std::string::npos || sep == 0)
        return std::string();
    const std::string scheme = Lower(url.substr(0, sep));
    const size_t start = sep + 3;
    size_t end = url.find_first_of("/?#", start);
    if (end == std::string::npos)
        end = url.size();
    std::string authority = url.substr(start, end - start);
    const size_t at = authority.rfind('@');
    if (at != std::string::npos)
        authority = authority.substr(at + 1);
    std::string host = authority;
    std::string port = scheme == "https" ? "443" : "80";
    const size_t colon = authority.rfind(':');
    if (colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host.empty())
        return std::string();
    return scheme + "://" + Lower(host) + ":" + port;
}

// The host the job runner will really connect to: it reads a URL its own
// way (no user-info, the host ends at the first ":"), so a URL whose origin
// looks unchanged may still send a job elsewhere.
std::string SendingHost(const std::string& url)
{
    JobUrlParts parts;
    if (!SplitJobUrl(url, &parts))
        return std::string();
    return Lower(parts.host);
}

void LogRefusal(const char* why, int key, HttpServletRequest& request)
{
    JobLogError("Jobs page change refused (%s): %s %s key %d parm0 %s", why,
                EscapeLogText(request.getMethod()).c_str(), EscapeLogText(request.getRemoteAddr()).c_str(), key,
                EscapeLogText(MaskSecrets(request.getParameter("parm0"))).c_str());
}

Job* FindJob(std::list<Job*>& jobs, int key)
{
    for (Job* j : jobs)
        if (j->GetKey() == key)
            return j;
    return nullptr;
}

} // namespace

void RegisterJobServlet(JobQueue& queue)
{
    // One servlet per queue for the life of the process (the server keeps
    // the pointer; a second registration of the path is refused by it).
    registerServlet("/Jobs", new JobServlet(queue));
}

void JobServlet::doGet(HttpServletRequest& request, HttpServletResponse& response)
{
    // A GET only reads: a link or an image on another page must not be able
    // to change a job.  UpdateJob refuses it and shows the job.
    doPost(request, response);
}

void JobServlet::doPost(HttpServletRequest& request, HttpServletResponse& response)
{
    if (strcasecmp(request.getParameter("cmd").c_str(), "getstatus") == 0) {
        ShowStatus(request, response);
        return;
    }
    std::string key = request.getParameter("key");
    std::string submit = request.getParameter("SUBMIT");
    if (!key.empty()) {
        if (submit.empty())
            ShowJob(key, request, response);
        else
            UpdateJob(key, request, response);
        return;
    }
    PrintWriter& out = response.getWriter();
    out.print(htmlHeader(90, "", "Job Information", true, "/"));
    out.println("<TABLE ALIGN=\"CENTER\" BORDER=2>");
    out.println("<TH>Key</TH><TH>Age (secs)</TH><TH>LastExec</TH><TH>Wait</TH><TH>Done</TH><TH>Ordered</TH>"
                "<TH>Parm0</TH><TH>Headers</TH><TH>Contents</TH>\n");
    const int64_t now = queue_.Now();
    bool held = queue_.WithJobs([&](std::list<Job*>& jobs) {
        try {
            for (Job* j : jobs) {
                Job::Snapshot s = j->GetSnapshot();
                out.println(Format("<TR><TD><A href=/Jobs?key=%d>%d</A></TD><TD>%d</TD><TD>%d</TD><TD>%d</TD>"
                                   "<TD>%c</TD><TD>%c</TD><TD>",
                                   s.key, s.key, static_cast<int>(now - s.created),
                                   static_cast<int>(now - s.lastRun), s.maxWait, s.done ? 'Y' : 'N',
                                   s.ordered ? 'Y' : 'N') +
                            htmlEscape(ShownUrl(s)) + "</TD><TD>" +
                            htmlEscape(MaskSecrets(s.headers)) + "</TD><TD>" +
                            htmlEscape(MaskSecrets(s.contents)) + "</TD></TR>");
            }
        } catch (const std::exception& e) {
            JobLogError("Job Handler Exception:\n%s", e.what());
        }
    });
    if (!held) {
        out.println(kDeadlockLine);
        return;
    }
    out.println("</TABLE>");
    out.print(htmlFooter());
}

void JobServlet::ShowJob(const std::string& keyText, HttpServletRequest& request, HttpServletResponse& response)
{
    const int key = std::atoi(keyText.c_str());
    PrintWriter& out = response.getWriter();
    out.print(htmlHeader(90, "", "Job Information", true, "/Jobs"));
    const int64_t now = queue_.Now();
    bool held = queue_.WithJobs([&](std::list<Job*>& jobs) {
        try {
            Job* j = FindJob(jobs, key);
            if (!j) {
                out.println(Format("<H3>Key %d not found</H3>", key));
                return;
            }
            Job::Snapshot s = j->GetSnapshot();
            out.println("<FORM ACTION=\"/Jobs\" METHOD=\"POST\">");
            out.println("<TABLE ALIGN=\"CENTER\" BORDER=0 COLS=2>");
            out.print(Format("<INPUT TYPE=HIDDEN NAME=\"key\" VALUE=\"%d\">", key));
            out.print("<TR><TD ALIGN=\"RIGHT\">Age</TD><TD>");
            out.println(Format("%d</TD></TR>", static_cast<int>(now - s.created)));
            out.print("<TR><TD ALIGN=\"RIGHT\">LastExec</TD><TD>");
            out.println(Format("%d</TD></TR>", static_cast<int>(now - s.lastRun)));
            out.print("<TR><TD ALIGN=\"RIGHT\">WaitTime (secs)</TD><TD>");
            out.println(Format("<INPUT TYPE=TEXT NAME=\"wait\" VALUE=\"%d\" SIZE=5></TD></TR>", s.maxWait));
            out.print("<TR><TD ALIGN=\"RIGHT\">Done</TD><TD>");
            out.println(Format("<INPUT TYPE=TEXT NAME=\"done\" VALUE=\"%c\" SIZE=1></TD></TR>", s.done ? 'Y' : 'N'));
            out.print("<TR><TD ALIGN=\"RIGHT\">Ordered</TD><TD>");
            out.println(Format("<INPUT TYPE=TEXT NAME=\"ordered\" VALUE=\"%c\" SIZE=1</TD></TR>",
                               s.ordered ? 'Y' : 'N'));
            out.print("<TR><TD ALIGN=\"RIGHT\">Parm0</TD><TD>");
            out.print("<TEXTAREA NAME=\"parm0\" ROWS=20 COLS=60>");
            out.print(htmlEscape(MaskedUrl(s)));
            out.println("</TEXTAREA></TD></TR>");
            out.print("<TR><TD ALIGN=\"RIGHT\"><INPUT TYPE=SUBMIT NAME=\"SUBMIT\" VALUE=\"Update\"></TD>");
            out.println("<TD><INPUT TYPE=RESET NAME=\"Cancel\" VALUE=\"Cancel\"></TD></TR>");
            out.println("</TABLE</FORM>");
        } catch (const std::exception& e) {
            JobLogError("Job Handler Exception:\n%s", e.what());
        }
    });
    if (!held) {
        out.println(kDeadlockLine);
        return;
    }
    out.print(htmlFooter());
}

void JobServlet::UpdateJob(const std::string& keyText, HttpServletRequest& request, HttpServletResponse& response)
{
    const int key = std::atoi(keyText.c_str());
    // Changes come by POST from the station itself or from an official's
    // logged-in session, and not from a page of another site that a browser
    // on this computer happens to show; anyone else only sees the job.
    std::string why;
    std::string foreignHost;
    if (request.getMethod() != "POST")
        why = "not a POST";
    else if (RequestFromForeignPage(request, &foreignHost))
        why = "posted from a page of " + EscapeLogText(MaskSecrets(foreignHost));
    else if (!RequestMayChange(request))
        why = "not from this station nor logged in";
    if (!why.empty()) {
        LogRefusal(why.c_str(), key, request);
        ShowJob(keyText, request, response);
        return;
    }
    PrintWriter& out = response.getWriter();
    bool redirect = false;
    bool refused = false;
    queue_.WithJobs([&](std::list<Job*>& jobs) {
        Job* j = FindJob(jobs, key);
        if (!j) {
            out.print(htmlHeader(90, "", "Job Information", true, "/"));
            out.println(Format("<H3>Key %d not found</H3>", key));
            out.print(htmlFooter());
            return;
        }
        try {
            // The URL is judged first: a refused URL refuses the whole form,
            // so the row stays exactly as it was.
            const Job::Snapshot s = j->GetSnapshot();
            const std::string parm0 = request.getParameter("parm0");
            bool lineBreak = false;
            for (char c : parm0) {
                if (c == '\r' || c == '\n') {
                    JobLogError("Parm0 has newline in it");
                    lineBreak = true;
                }
            }
            // The masked form the page showed means "unchanged"; an edited
            // text that still holds the mark would store the mark itself.
            // A job with its own headers (credentials) keeps its host, so
            // the headers can never be sent elsewhere.
            const bool unchanged = parm0.empty() || parm0 == MaskedUrl(s);
            const char* why = nullptr;
            if (lineBreak)
                why = "line break in parm0";
            else if (!unchanged && parm0.find(kMaskMark) != std::string::npos)
                why = "masked text in parm0";
            else if (!unchanged && !s.headers.empty() &&
                     (Origin(parm0).empty() || Origin(parm0) != Origin(s.parms[0]) ||
                      SendingHost(parm0) != SendingHost(s.parms[0])))
                why = "parm0 leaves the host of a job with headers";
            if (why) {
                LogRefusal(why, key, request);
                refused = true;
                return;
            }

            int wait = std::atoi(request.getParameter("wait").c_str());
            if (wait < 0)
                wait = 300;
            j->SetMaxWait(wait);

            std::string doneText = request.getParameter("done");
            if (doneText.size() == 1) {
                bool done = strcasecmp(doneText.c_str(), "Y") == 0;
                if (done) {
                    if (!OpenDatabase(__FILE__, __LINE__)) {
                        JobLogError("Unable to open db");
                        return;
                    }
                    const std::string sql = "update jobs set state='C' where jobkey=?";
                    std::string err;
                    if (ExecSql(nullptr, sql, {SqlInt(key)}, UnexpectedRowCallback, nullptr, &err) != 0) {
                        std::string shown = ExpandSqlForLog(sql, {SqlInt(key)});
                        if (!err.empty())
                            JobLogError("Unable to update job %d to completed db %s\n%s", key, shown.c_str(),
                                        err.c_str());
                        else
                            JobLogError("Unable to update job %d to completed db %s", key, shown.c_str());
                    }
                    CloseDatabase(__FILE__, __LINE__);
                }
                j->SetDone(done);
            }

            std::string orderedText = request.getParameter("ordered");
            if (orderedText.size() == 1)
                j->SetOrdered(strcasecmp(orderedText.c_str(), "Y") == 0);

            if (!unchanged)
                j->SetParm(0, parm0);
        } catch (const std::exception& e) {
            JobLogError("Job Handler Exception:\n%s", e.what());
        }
        redirect = true;
    });
    if (refused)
        ShowJob(keyText, request, response);
    else if (redirect)
        response.sendRedirect(Format("/Jobs?key=%d", key));
}

void JobServlet::ShowStatus(HttpServletRequest& request, HttpServletResponse& response)
{
    PrintWriter& out = response.getWriter();
    out.println(Format("totaljobs=%d", queue_.TotalJobs()));
    out.println(Format("jobscompleted=%d", queue_.CompletedJobs()));
    out.println(Format("jobsfailed=%d", queue_.FailedJobs()));
    out.println(Format("jobspending=%d", queue_.PendingJobs()));
}
