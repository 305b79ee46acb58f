// One try of a job: a raw HTTP/1.0 request over a plain TCP socket, the
// whole reply read until the peer closes, success judged by the status line
// and, for jobs that carry one, by the receiver's "sha1sum=" proof.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "Database.h"
#include "HttpExchange.h"
#include "Job.h"
#include "JobSupport.h"
#include "Secrets.h"
#include "UrlCodec.h"

namespace {

// Sent in place of a job's own header lines; the Host line names the
// loopback address and port 6258 whatever the receiver.
const char kFixedHeaders[] =
    "Host: 127.0.0.1:6258\r\n"
    "Connection: keep-alive\r\n"
    "Cache-Control: max-age = 0\r\n"
    "Upgrade-Insecure-Requests: 1\r\n"
    "DNT: 1\r\n"
    "User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/67.0.3396.87 Safari/537.36\r\n"
    "Accept: text/html, application/xhtml+xml, application/xml; q = 0.9, image/webp, image/apng, "
    "*/*;q=0.8\r\n"
    "Accept-Encoding: gzip, deflate, br\r\n"
    "Accept-Language: en-US,en;q=0.9\r\n";

constexpr int kReplyWaitMs = 120000;         // per wait for more reply bytes
constexpr size_t kReplyCap = 16 * 1024 * 1024;  // more than any servlet answers
constexpr size_t kReadPiece = 4095;

int replyWaitMs = kReplyWaitMs;

long long NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool IsUrlValueChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '*' || c == '+' || c == '%';
}

bool IsHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A URL-encoded value: only the encoder's characters, every "%" followed by
// two hexadecimal digits.
bool IsEncodedValue(const std::string& v)
{
    for (size_t i = 0; i < v.size(); ++i) {
        if (!IsUrlValueChar(v[i]))
            return false;
        if (v[i] == '%' && (i + 2 >= v.size() || !IsHex(v[i + 1]) || !IsHex(v[i + 2])))
            return false;
    }
    return true;
}

// The proof a reply carries: the text after its first "sha1sum=", at most
// the 28 characters of a base64 SHA-1 digest and cut at a zero byte;
// "badbadbad", which never matches a proof, when there is none.
std::string ProofInReply(const std::string& reply)
{
    size_t at = reply.find("sha1sum=");
    if (at == std::string::npos)
        return "badbadbad";
    std::string proof = reply.substr(at + 8, 28);
    size_t zero = proof.find('\0');
    if (zero != std::string::npos)
        proof.resize(zero);
    return proof;
}

} // namespace

// scheme "://" host [":" port] ["/" path]: skip the ":" and two characters,
// the host part ends at the next "/".  The host of a station's own request
// arrives URL-encoded ("host%3a8080" for "host:8080"), so it is decoded
// before it is split and used.
bool SplitJobUrl(const std::string& url, JobUrlParts* parts)
{
    size_t colon = url.find(':');
    if (colon == std::string::npos)
        return false;
    size_t start = std::min(url.size(), colon + 3);
    size_t slash = url.find('/', start);
    std::string hostPart = UrlDecode(url.substr(start, slash == std::string::npos ? std::string::npos
                                                                                 : slash - start));
    parts->path = slash == std::string::npos ? std::string() : url.substr(slash + 1);
    size_t portColon = hostPart.find(':');
    if (portColon != std::string::npos) {
        parts->port = std::atoi(hostPart.c_str() + portColon + 1);
        parts->host = hostPart.substr(0, portColon);
    } else {
        parts->port = 80;
        parts->host = hostPart;
    }
    return true;
}

int JobPortOverride()
{
    if (!theConfig)
        return 0;
    std::string v = theConfig->getConfigBytes(StationKey::JobsPortOverride);
    if (v.empty())
        return 0;
    return std::atoi(v.c_str());
}

// Test seam: shortens the wait for reply bytes.
void SetJobReplyWaitMs(int ms)
{
    replyWaitMs = ms > 0 ? ms : kReplyWaitMs;
}

bool IsResendCommand(const std::string& line)
{
    static const char* const fields[] = {"quizzes?cmd=Resend&tournament=", "&division=", "&room=",
                                         "&round="};
    size_t pos = 0;
    for (int f = 0; f < 4; ++f) {
        size_t len = std::strlen(fields[f]);
        if (line.compare(pos, len, fields[f]) != 0)
            return false;
        pos += len;
        size_t end = f < 3 ? line.find(fields[f + 1], pos) : line.size();
        if (end == std::string::npos)
            return false;
        if (!IsEncodedValue(line.substr(pos, end - pos)))
            return false;
        pos = end;
    }
    return pos == line.size();
}

void QueueJobsFromReply(const std::string& reply)
{
    QueueJobsFromReply(CurrentJobQueue(), reply);
}

void QueueJobsFromReply(JobQueue& queue, const std::string& reply)
{
    // The body starts after the first empty line ("\r\n" or "\n").
    size_t pos = 0;
    bool found = false;
    while (pos < reply.size()) {
        size_t end = reply.find('\n', pos);
        if (end == std::string::npos)
            break;
        std::string line = reply.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty() || line == "\r") {
            found = true;
            break;
        }
    }
    if (!found)
        return;
    while (pos < reply.size() && (reply[pos] == '\r' || reply[pos] == '\n' || reply[pos] == ' '))
        ++pos;
    // Lines end at CR, LF or CR LF; text after the last line end is not taken.
    while (pos < reply.size()) {
        size_t end = reply.find_first_of("\r\n", pos);
        if (end == std::string::npos)
            break;
        std::string line = reply.substr(pos, end - pos);
        pos = end + 1;
        if (reply[end] == '\r' && pos < reply.size() && reply[pos] == '\n')
            ++pos;
        if (line.empty())
            continue;
        // Only the resend command is ever replayed on this station: anything
        // else in a reply would make the station call its own server with a
        // path chosen by whoever answered the heartbeat.
        if (!IsResendCommand(line)) {
            JobLogWarning("Heartbeat reply command dropped: %s", JobShownText(line.substr(0, 200)).c_str());
            continue;
        }
        std::string url = "http://localhost:6258/" + line;
        if (url.size() > 16383) {
            JobLogWarning("Heartbeat reply command dropped: too long");
            continue;
        }
        Job* job = new Job();
        job->SetParm(0, url);
        JobLogInfo("Job Parm: %d->%s", 0, JobShownText(url).c_str());
        job->SetMaxWait(1);
        job->SetOrdered(false);
        queue.Enqueue(job, false, false);
    }
}

int Job::Run()
{
    return Run(CurrentJobQueue());
}

int Job::Run(JobQueue& queue)
{
    std::string url, jobType;
    bool ownHeaders, memoryOnly;
    int key;
    {
        std::lock_guard<std::mutex> g(fieldLock_);
        lastRun_ = queue.Now();
        url = parms_.count(0) ? parms_[0] : std::string();
        jobType = jobType_;
        ownHeaders = !headers_.empty();
        memoryOnly = memoryOnly_;
        key = key_;
    }
    if (strcasecmp(jobType.c_str(), "http") != 0)
        return -1;
    JobUrlParts parts;
    if (!SplitJobUrl(url, &parts)) {
        JobLogError("Illegal job %s",
                    EscapeLogText(MaskSecrets(url, ownHeaders ? SecretText::WebhookUrl : SecretText::Any)).c_str());
        return -1;
    }
    // Jobs for another tournament server are given up without traffic.  A
    // job with its own header block (a webhook post) is never for the
    // tournament server and goes out whatever host that is.
    std::string serverHost = GetJobServerHost();
    if (!ownHeaders && !serverHost.empty() && strcasecmp(parts.host.c_str(), "localhost") != 0 &&
        strcasecmp(parts.host.c_str(), serverHost.c_str()) != 0) {
        // The server host may carry its port ("10.1.1.5:8080").
        JobUrlParts serverParts;
        bool same = SplitJobUrl("http://" + serverHost, &serverParts) &&
                    strcasecmp(parts.host.c_str(), serverParts.host.c_str()) == 0;
        if (!same) {
            SetDone(true);
            return 0;
        }
    }
    int result = RunHttp(parts.host, parts.port, parts.path);
    if (result == 0 && strncasecmp(parts.path.c_str(), "pingmsg", 7) == 0)
        QueueJobsFromReply(queue, GetReply());
    if (result == 0 && !memoryOnly) {
        const std::string sql = "update jobs set state='C' where jobkey=?";
        if (!OpenDatabase(__FILE__, __LINE__)) {
            JobLogError("Unable to open db");
            return -1;
        }
        std::string err;
        int rc = ExecSql(nullptr, sql, {SqlInt(key)}, UnexpectedRowCallback, nullptr, &err);
        if (rc != 0) {
            std::string shown = ExpandSqlForLog(sql, {SqlInt(key)});
            if (!err.empty())
                JobLogError("Unable to update job %d to completed db %s\n%s", key, shown.c_str(), err.c_str());
            else
                JobLogError("Unable to update job %d to completed db %s", key, shown.c_str());
        }
        CloseDatabase(__FILE__, __LINE__);
    }
    return result;
}

int Job::RunHttp(const std::string& host, int port, const std::string& path)
{
    int overridePort = JobPortOverride();
    if (overridePort != 0)
        port = overridePort;
    const long long startMs = NowMs();
    std::string headers, contents, proof;
    bool ownHeaders;
    {
        std::lock_guard<std::mutex> g(fieldLock_);
        headers = headers_;
        contents = contents_;
        ownHeaders = !headers_.empty();
        proof = parms_.count(1) ? parms_[1] : std::string();
    }
    // The path of a webhook is its secret: it never reaches the log, just
    // as a webhook URL is masked from the first "/" after its host.
    const std::string shownPath = ownHeaders ? std::string(kMaskMark) : JobShownText(path);
    const std::string shownHost = EscapeLogText(host);

    // Built without a fixed limit: a long webhook text goes out whole.
    std::string request;
    request.reserve(1024 + path.size() + contents.size());
    request += contents.empty() ? "GET /" : "POST /";
    request += path;
    request += " HTTP/1.0\r\n";
    request += headers.empty() ? std::string(kFixedHeaders) : headers;
    if (!contents.empty()) {
        request += "Content-Length: " + std::to_string(contents.size()) + "\r\n\r\n";
        request += contents;
    } else {
        request += "Content-Length: 13\r\n\r\nHello World\r\n";
    }
    HttpExchange exchange;
    if (!exchange.Start(host, port, request))
        return -1;

    std::string reply;
    switch (exchange.ReadToEnd(&reply, kReadPiece, kReplyCap, replyWaitMs)) {
    case HttpExchange::End::Closed:
        break;
    case HttpExchange::End::TimedOut:
        JobLogWarning("HttpJob Recv timeout occurred (>120 seconds)");
        break;
    case HttpExchange::End::Capped:
        // A receiver that never stops sending: judge what came.
        JobLogWarning("HttpJob reply larger than %d bytes, reading stopped", static_cast<int>(kReplyCap));
        break;
    case HttpExchange::End::Failed: {
        JobLogWarning("HttpJob Error %d\n", exchange.LastError());
        exchange.Close();
        std::lock_guard<std::mutex> g(fieldLock_);
        reply_ = reply;
        return -1;
    }
    }
    exchange.Close();
    // A job that carries a proof is delivered only when the reply holds it,
    // whether it is stored or kept in memory only (a resent score event):
    // a 200 alone may come from anything that answers on that port.
    const bool ok = HttpStatusIsOk(reply);
    const bool proven = proof.empty() || strcasecmp(proof.c_str(), ProofInReply(reply).c_str()) == 0;
    {
        // The reply and the verdict change together: the jobs page never
        // sees one without the other.
        std::lock_guard<std::mutex> g(fieldLock_);
        reply_ = reply;
        if (ok && proven)
            done_ = true;
    }
    const std::string shownReply = JobShownText(reply);
    JobLogInfo("HTTP Page Read %s:%d/%s\n%s", shownHost.c_str(), port, shownPath.c_str(), shownReply.c_str());

    long long elapsedMs = NowMs() - startMs;
    if (elapsedMs > 60000)
        JobLogWarning("Job too long (%d secs) http://%s:%d/%s\nWeb Server/Servlet Stuck???",
                      static_cast<int>(elapsedMs / 1000), shownHost.c_str(), port, shownPath.c_str());

    if (ok && proven) {
        JobLogInfo("Job http://%s:%d/%s completed\n%s", shownHost.c_str(), port, shownPath.c_str(),
                   shownReply.c_str());
        return 0;
    }
    if (ok) {
        JobLogWarning("Job http://%s:%d/%s was answered without the expected proof and will be sent again\n%s",
                      shownHost.c_str(), port, shownPath.c_str(), shownReply.c_str());
        return -1;
    }
    JobLogWarning("Job http://%s:%d/%s didn't complete successfully\n%s", shownHost.c_str(), port,
                  shownPath.c_str(), shownReply.c_str());
    return -1;
}

std::string Job::CheckReply() const
{
    std::lock_guard<std::mutex> g(fieldLock_);
    return ProofInReply(reply_);
}
