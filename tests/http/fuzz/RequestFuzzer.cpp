// libFuzzer target for the HTTP request path: framing, parsing, cookies
// and sessions, URL decoding, the static-file path check, content types,
// log redaction and the answer's header block.  Raw bytes in, no socket.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "HttpServer.h"
#include "HttpServlet.h"
#include "HttpSession.h"
#include "LogFile.h"
#include "Secrets.h"
#include "UrlCodec.h"

namespace {

std::string root;

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The parser logs every request; the log goes to /dev/null so that a
    // run of millions of inputs does not fill the disk.
    char logDir[] = "/tmp/zv-fuzz-log-XXXXXX";
    if (mkdtemp(logDir)) {
        std::string link = std::string(logDir) + "/ZVServer.1";
        [[maybe_unused]] int rc = symlink("/dev/null", link.c_str());
        setenv("LOGDIR", logDir, 1);
    }
    setLogEcho(false);
    char rootDir[] = "/tmp/zv-fuzz-root-XXXXXX";
    if (mkdtemp(rootDir)) {
        root = std::string(rootDir) + "/web";
        mkdir(root.c_str(), 0755);
        mkdir((root + "/sub").c_str(), 0755);
        if (FILE* f = std::fopen((root + "/index.html").c_str(), "w"))
            std::fclose(f);
        if (FILE* f = std::fopen((std::string(rootDir) + "/secret.ini").c_str(), "w"))
            std::fclose(f);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string raw(reinterpret_cast<const char*>(data), size);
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
    return 0;
}
