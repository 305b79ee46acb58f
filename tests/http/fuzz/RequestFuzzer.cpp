// libFuzzer target for the HTTP request path, from raw bytes to the answer
// on the wire.  First the pieces on their own (framing, parsing, cookies
// and sessions, URL decoding, the static-file path check, content types,
// log redaction, the header block), then the whole request through the
// server's own dispatch: servlet lookup, "/Jobs", "/HttpStatus", static
// files under a temporary document root and the error pages.  The answer
// is read back from the other end of a socket pair; no listening socket.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "HttpServer.h"
#include "HttpServlet.h"
#include "HttpSession.h"
#include "Job.h"
#include "JobServlet.h"
#include "LogFile.h"
#include "Secrets.h"
#include "UrlCodec.h"

namespace {

// Texts that must never reach a browser: a file beside the document root
// (also reached through a symbolic link inside it), a webhook's secret path
// and its credential header, a session key and a user name that is only
// harmless once escaped.
const char kOutsideText[] = "zv-outside-the-root";
const char kHookPath[] = "zvhooksecretpath";
const char kHookToken[] = "zvbearertoken";
const char kUserName[] = "<b>zvuser</b>";

// Files served from the root, and their contents.
const char kIndexText[] = "<html>index</html>\n";
const char kStyleText[] = "body { color: black; }\n";

std::string root;
std::string sessionKey;
JobQueue* queue = nullptr;
Job* hookJob = nullptr;
Job* plainJob = nullptr;

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

void WriteFile(const std::string& path, const char* text)
{
    if (FILE* f = std::fopen(path.c_str(), "w")) {
        std::fputs(text, f);
        std::fclose(f);
    }
}

bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// The jobs as the page first shows them: a servlet update from an earlier
// input must not decide what this input sees.
void ResetJobs()
{
    hookJob->SetParm(0, std::string("https://hooks.example.test/services/") + kHookPath);
    hookJob->SetHeaders(std::string("Authorization: Bearer ") + kHookToken + "\r\nContent-Type: application/json\r\n");
    hookJob->SetContents("{\"text\":\"<score & \\\"team\\\">\"}");
    hookJob->SetMaxWait(300);
    hookJob->SetDone(false);
    plainJob->SetParm(0, "http://localhost/quizzes?cmd=Score&tournament=T%201");
    plainJob->SetMaxWait(60);
    plainJob->SetOrdered(true);
    plainJob->SetDone(false);
}

// The answer the server wrote to its end of the pair, up to its close.
std::string ReadAnswer(int fd)
{
    std::string answer;
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        answer.append(buf, static_cast<std::size_t>(n));
    }
    return answer;
}

void CheckPieces(const std::string& raw)
{
    httpRequestComplete(raw, HttpServer::kMaxRequestBytes);

    HttpServletRequest request(raw.c_str(), "127.0.0.1");
    const std::string method = request.getMethod();
    Check(method.empty() || method == "GET" || method == "POST", "method");
    Check(request.getPath().size() <= static_cast<std::size_t>(HttpServletRequest::kMaxPath), "path length");
    for (const std::string& name : request.getParameterNames()) {
        Check(name.size() <= static_cast<std::size_t>(HttpServletRequest::kMaxToken), "name length");
        Check(request.getParameter(name).size() <= static_cast<std::size_t>(HttpServletRequest::kMaxToken),
              "value length");
    }
    for (int start = 0;; ++start) {
        request.getHeader("Cookie", start);
        if (start < 0)
            break;
    }
    request.getSession(false);

    const std::string path = UrlDecode(request.getPath());
    const std::string file = resolveStaticPath(root, path);
    Check(file.empty() || file.compare(0, root.size() + 1, root + "/") == 0, "file outside the root");
    Check(file.find("/../") == std::string::npos, "dot-dot in a served file");
    contentTypeForPath(path);
    MaskSecrets(raw);

    std::string body = request.getParameter("b");
    HttpServletResponse response(body);
    response.setHeader(request.getParameter("n"), request.getParameter("v"));
    response.sendRedirect(path);
    const std::string head = response.buildHeaders();
    Check(head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0, "header block end");
    Check(head.find("\r\n\r\n") == head.size() - 4, "header block holds an empty line");
}

void CheckDispatch(const std::string& raw)
{
    ResetJobs();
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
        return;
    // Every answer here is far below the pair's buffer, so the server's
    // send never waits for this reader.
    int size = 1 << 20;
    setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    setsockopt(pair[1], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    theHttpServer().serveRequest(pair[0], "127.0.0.1", raw);
    const std::string answer = ReadAnswer(pair[1]);
    close(pair[1]);

    // The server answers what it parsed; a request with a zero byte in it
    // ends there, as on the wire.
    HttpServletRequest request(raw.c_str(), "127.0.0.1");
    Check(answer.compare(0, 9, "HTTP/1.0 ") == 0 || answer.compare(0, 9, "HTTP/1.1 ") == 0, "status line");
    const std::size_t headEnd = answer.find("\r\n\r\n");
    Check(headEnd != std::string::npos, "answer without a header block");
    const std::string head = answer.substr(0, headEnd + 4);
    const std::string body = answer.substr(headEnd + 4);

    Check(!Contains(answer, kOutsideText), "a file outside the root was served");
    Check(!Contains(answer, kHookToken), "a credential header was shown");
    Check(sessionKey.empty() || !Contains(body, sessionKey.c_str()), "a session key was shown in full");
    Check(!Contains(body, kUserName), "a user name went out unescaped");
    // The page echoes a job's URL only after an update set it from this
    // very request; before that, the webhook's path stays masked.
    if (request.getParameter("SUBMIT").empty())
        Check(!Contains(answer, kHookPath), "a webhook's path was shown");

    const std::string method = request.getMethod();
    const std::string path = UrlDecode(request.getPath());
    if (method != "GET" && method != "POST") {
        Check(answer.compare(9, 3, "404") == 0, "a request type other than GET or POST answered");
        return;
    }
    if (path == "/" || path == "/index.html")
        Check(body == kIndexText, "the index page");
    else if (path == "/sub/style.css")
        Check(body == kStyleText && Contains(head, "Content-Type: text/css"), "a style sheet");
}

} // namespace

// A fresh folder for the run's files.  ZV_FUZZ_WORK names a fixed one (the
// smoke test's), so that no random name reaches the comparisons the fuzzer
// learns from and two runs with the same seed try the same inputs.
std::string WorkFolder()
{
    if (const char* fixed = std::getenv("ZV_FUZZ_WORK")) {
        std::filesystem::remove_all(fixed);
        std::filesystem::create_directories(fixed);
        return fixed;
    }
    char dir[] = "/tmp/zv-fuzz-XXXXXX";
    return mkdtemp(dir) ? dir : "";
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::string work = WorkFolder();
    // The server logs every request; the log goes to /dev/null so that a
    // run of millions of inputs does not fill the disk.
    const std::string logDir = work + "/log";
    if (mkdir(logDir.c_str(), 0755) == 0) {
        [[maybe_unused]] int rc = symlink("/dev/null", (logDir + "/ZVServer.1").c_str());
        setenv("LOGDIR", logDir.c_str(), 1);
    }
    setLogEcho(false);
    const std::string rootDir = work + "/data";
    if (!work.empty() && mkdir(rootDir.c_str(), 0755) == 0) {
        // The data folder (a database the "/Jobs" update may open) lies
        // beside the document root, never inside it.
        setenv("APPDATA", rootDir.c_str(), 1);
        root = rootDir + "/web";
        mkdir(root.c_str(), 0755);
        mkdir((root + "/sub").c_str(), 0755);
        mkdir((root + "/folder").c_str(), 0755);
        WriteFile(root + "/index.html", kIndexText);
        WriteFile(root + "/sub/style.css", kStyleText);
        WriteFile(rootDir + "/secret.ini", kOutsideText);
        [[maybe_unused]] int rc = symlink((rootDir + "/secret.ini").c_str(), (root + "/link.txt").c_str());
    }
    theHttpServer().setDocumentRoot(root);
    theHttpServer().registerServlet("/HttpStatus", new HttpStatusServlet);

    // A queue that is never started: the page reads and edits its jobs,
    // no thread tries them.
    queue = new JobQueue;
    queue->SetClock([] { return static_cast<int64_t>(1773136800); });
    queue->SetLockTimeout(1000);
    hookJob = new Job(300);
    plainJob = new Job(60);
    ResetJobs();
    queue->Enqueue(hookJob, false, true);
    queue->Enqueue(plainJob, false, true);
    RegisterJobServlet(*queue);

    // One logged-in session for the status page to list.  Its key is random
    // by design and, compared with every request's cookie, would steer the
    // fuzzer differently on each run: the repeatable run goes without it.
    HttpSession* session = std::getenv("ZV_FUZZ_WORK") ? nullptr : createSession();
    if (session) {
        session->setAttribute("/Login/User", kUserName);
        session->setHost("127.0.0.1");
        session->setMaxInactiveInterval(1 << 30);
        session->touch();
        sessionKey = session->getKey();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string raw(reinterpret_cast<const char*>(data), size);
    CheckPieces(raw);
    CheckDispatch(raw);
    return 0;
}
