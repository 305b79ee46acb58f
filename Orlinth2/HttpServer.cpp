#include "HttpServer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/openat2.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <arpa/inet.h>

#include "AppValues.h"
#include "Config.h"
#include "FaultTranslator.h"
#include "HttpSession.h"
#include "LogFile.h"
#include "SException.h"
#include "Secrets.h"
#include "SettingKeys.h"
#include "UrlCodec.h"
#include "ZvMutex.h"
#include "ZvSocket.h"

namespace {

long long NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// asctime layout of a local time, without its line end.
std::string AscLocalTime(std::time_t t)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64] = {};
    asctime_r(&tm, buf);
    std::string s = buf;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

struct MimeEntry {
    const char* type;
    const char* extension;
};

// Content types by extension; the first match (ignoring case) wins.
const MimeEntry mimeTable[] = {
    {"application/java", ".class"}, {"application/java", ".jar"},
    {"text/html", ".asp"}, {"text/html", ".htm"}, {"text/html", ".html"},
    {"image/gif", ".gif"},
    {"image/jpeg", ".jpg"}, {"image/jpeg", ".jpeg"}, {"image/jpeg", ".jpe"},
    {"text/css", ".css"},
    {"text/plain", ".txt"},
    {"application/binary", ".exe"},
    {"application/compress", ".z"},
    {"application/gzip", ".gz"},
    {"application/octet-stream", ".bin"},
    {"application/oda", ".oda"},
    {"application/pdf", ".pdf"},
    {"application/postscript", ".ai"}, {"application/postscript", ".eps"}, {"application/postscript", ".ps"},
    {"application/rtf", ".rtf"},
    {"application/x-bcpio", ".bcpio"},
    {"application/x-cpio", ".cpio"},
    {"application/x-csh", ".csh"},
    {"application/x-dvi", ".dvi"},
    {"application/x-gtar", ".gtar"},
    {"application/x-hdf", ".hdf"},
    {"application/x-latex", ".latex"},
    {"application/x-mif", ".mif"},
    {"application/x-netcdf", ".nc"}, {"application/x-netcdf", ".cdf"},
    {"application/x-ns-proxy-autoconfig", ".pac"},
    {"application/x-patch", ".patch"},
    {"application/x-sh", ".sh"},
    {"application/x-shar", ".shar"},
    {"application/x-sv4cpio", ".sv4cpio"},
    {"application/x-sv4crc", ".sv4crc"},
    {"application/x-tar", ".tar"},
    {"application/x-tcl", ".tcl"},
    {"application/x-tex", ".tex"},
    {"application/x-texinfo", ".texinfo"}, {"application/x-texinfo", ".texi"},
    {"application/x-troff", ".t"}, {"application/x-troff", ".tr"}, {"application/x-troff", ".roff"},
    {"application/x-troff-man", ".man"},
    {"application/x-troff-me", ".me"},
    {"application/x-troff-ms", ".ms"},
    {"application/x-ustar", ".ustar"},
    {"application/x-wais-source", ".src"},
    {"application/zip", ".zip"},
    {"audio/basic", ".au"}, {"audio/basic", ".snd"},
    {"audio/x-aiff", ".aif"}, {"audio/x-aiff", ".aiff"}, {"audio/x-aiff", ".aifc"},
    {"audio/x-wav", ".wav"}, {"audio/x-wav", ".ram"},
    {"image/ief", ".ief"},
    {"image/jpeg", ".jpeg"}, {"image/jpeg", ".jpe"},
    {"image/tiff", ".tiff"}, {"image/tiff", ".tif"},
    {"image/x-cmu-raster", ".ras"},
    {"image/x-portable-anymap", ".pnm"},
    {"image/x-portable-bitmap", ".pbm"},
    {"image/x-portable-graymap", ".pgm"},
    {"image/x-portable-pixmap", ".ppm"},
    {"image/x-rgb", ".rgb"},
    {"image/x-xbitmap", ".xbm"},
    {"image/x-xpixmap", ".xpm"},
    {"image/x-xwindowdump", ".xwd"},
    {"text/html", ".cfm"}, {"text/html", ".shtm"}, {"text/html", ".shtml"},
    {"text/richtext", ".rtx"},
    {"text/tab-separated-values", ".tsv"},
    {"text/x-setext", ".etx"},
    {"video/mpeg", ".mpeg"}, {"video/mpeg", ".mpg"}, {"video/mpeg", ".mpe"},
    {"video/quicktime", ".qt"}, {"video/quicktime", ".mov"},
    {"video/x-msvideo", ".avi"},
    {"video/x-sgi-movie", ".movie"},
    {"", ""},
};
static_assert(sizeof mimeTable / sizeof mimeTable[0] == 86, "85 pairs and the terminator");

std::string RealPath(const std::string& path)
{
    char* r = realpath(path.c_str(), nullptr);
    if (!r)
        return std::string();
    std::string out = r;
    std::free(r);
    return out;
}

std::string CurrentFolder()
{
    char buf[PATH_MAX];
    if (!getcwd(buf, sizeof buf))
        return std::string(".");
    return buf;
}

// A request path that may be joined to the document root: it starts with
// "/", holds no NUL and no backslash, and none of its segments is "..".
bool IsSafeRequestPath(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return false;
    if (path.find('\0') != std::string::npos || path.find('\\') != std::string::npos)
        return false;
    std::size_t i = 0;
    while (i < path.size()) {
        std::size_t end = path.find('/', i);
        if (end == std::string::npos)
            end = path.size();
        if (path.compare(i, end - i, "..") == 0)
            return false;
        i = end + 1;
    }
    return true;
}

// Every slot needs a descriptor of its own: the soft limit is raised (as
// far as the hard limit allows) so that the whole slot table can be used,
// since a common default of 1024 would run out just before it.
void RaiseDescriptorLimit(rlim_t wanted)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= wanted)
        return;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
}

constexpr int kAcceptPauseMs = 100;   // after accept ran out of descriptors
// Longest wait for the rest of a refused request before its connection closes.
constexpr int kDrainMs = 2000;
// Static files are read and sent in blocks of this size.
constexpr std::size_t kFileBlock = 65536;

} // namespace

// ---- Pieces ---------------------------------------------------------------

bool httpRequestComplete(const std::string& buffer, std::size_t cap)
{
    return buffer.size() >= cap || httpRequestFit(buffer, cap) == HttpRequestFit::Complete;
}

namespace {

// A header value without the blanks and tabs around it.
std::string TrimmedField(const std::string& text)
{
    const std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos)
        return std::string();
    return text.substr(start, text.find_last_not_of(" \t") + 1 - start);
}

bool AllDigits(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

bool httpRequestLineHasControl(const std::string& buffer)
{
    if (buffer.empty() || buffer[0] == '\0')
        return false;
    std::size_t end = buffer.find('\n');
    if (end == std::string::npos)
        end = buffer.size();
    else if (end > 0 && buffer[end - 1] == '\r')
        --end;   // the closing CR LF
    for (std::size_t i = 0; i < end; ++i) {
        const unsigned char c = static_cast<unsigned char>(buffer[i]);
        if (c < 0x20 || c == 0x7f)
            return true;
    }
    return false;
}

HttpRequestFit httpRequestFit(const std::string& buffer, std::size_t cap)
{
    if (buffer.find('\n') != std::string::npos && httpRequestLineHasControl(buffer))
        return HttpRequestFit::BadRequestLine;
    std::size_t crlf = buffer.find("\r\n\r\n");
    std::size_t lf = buffer.find("\n\n");
    std::size_t headerEnd;
    if (crlf != std::string::npos && (lf == std::string::npos || crlf < lf))
        headerEnd = crlf + 4;
    else if (lf != std::string::npos)
        headerEnd = lf + 2;
    else
        headerEnd = std::string::npos;
    if (headerEnd == std::string::npos || headerEnd > cap) {
        if (buffer.size() <= cap && headerEnd == std::string::npos)
            return HttpRequestFit::Incomplete;
        const std::size_t lineEnd = buffer.find('\n');
        return lineEnd == std::string::npos || lineEnd >= cap ? HttpRequestFit::RequestLineTooLong
                                                              : HttpRequestFit::HeadersTooLarge;
    }

    // The header lines after the request line, their names read as the
    // request object reads them (blanks before the colon dropped).
    // Content-Length: one or more digits with blanks or tabs around them and
    // nothing else, and every copy the same number; a value past the cap
    // stops growing there.  Transfer-Encoding: only identity is understood.
    std::size_t bodyLength = 0;
    bool haveLength = false;
    std::size_t pos = buffer.find('\n');
    pos = pos == std::string::npos ? headerEnd : pos + 1;
    while (pos < headerEnd) {
        std::size_t eol = buffer.find('\n', pos);
        if (eol == std::string::npos || eol > headerEnd)
            eol = headerEnd;
        std::string line = buffer.substr(pos, eol - pos);
        pos = eol + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::size_t valueStart = 0;
        const std::string name = httpHeaderName(line, &valueStart);
        if (valueStart == std::string::npos)
            continue;
        const std::string text = TrimmedField(line.substr(valueStart));
        if (strcasecmp(name.c_str(), "Content-Length") == 0) {
            if (!AllDigits(text))
                return HttpRequestFit::BadLength;
            std::size_t value = 0;
            for (char c : text) {
                value = value * 10 + static_cast<std::size_t>(c - '0');
                if (value > cap) {
                    value = cap + 1;
                    break;
                }
            }
            if (haveLength && value != bodyLength)
                return HttpRequestFit::BadLength;
            haveLength = true;
            bodyLength = value;
        } else if (strcasecmp(name.c_str(), "Transfer-Encoding") == 0) {
            if (strcasecmp(text.c_str(), "identity") != 0)
                return HttpRequestFit::UnknownEncoding;
        }
    }
    if (headerEnd + bodyLength > cap)
        return HttpRequestFit::TooLarge;
    return buffer.size() - headerEnd >= bodyLength ? HttpRequestFit::Complete : HttpRequestFit::Incomplete;
}

std::string resolveStaticPath(const std::string& root, const std::string& decodedPath)
{
    return resolveStaticPathIn(root, RealPath(root), decodedPath);
}

std::string resolveStaticPathIn(const std::string& root, const std::string& realRoot, const std::string& decodedPath)
{
    if (!IsSafeRequestPath(decodedPath) || realRoot.empty())
        return std::string();
    std::string file = root + decodedPath;
    std::string realFile = RealPath(file);
    if (realFile.empty())
        return std::string();
    if (realFile != realRoot && realFile.compare(0, realRoot.size() + 1, realRoot + "/") != 0)
        return std::string();
    return file;
}

std::string contentTypeForPath(const std::string& path)
{
    // Collect characters from the end back to a "." or to the first
    // character (which is not collected), then put "." in front.
    std::string extension;
    if (!path.empty()) {
        std::size_t i = path.size() - 1;
        std::string collected;
        while (i > 0 && path[i] != '.') {
            collected.insert(collected.begin(), path[i]);
            --i;
        }
        extension = "." + collected;
    } else {
        extension = ".";
    }
    for (const MimeEntry* m = mimeTable; m->type[0]; ++m)
        if (strcasecmp(m->extension, extension.c_str()) == 0 && std::strlen(m->extension) == extension.size())
            return m->type;
    return "text/html";
}

// ---- Page frame -------------------------------------------------------------

std::string htmlHeader(int refreshSeconds, const std::string& refreshUrl, const std::string& subtitle,
                       bool navigation, const std::string& previousUrl)
{
    std::string out;
    const std::string title = ProgramTitle();
    if (refreshSeconds <= 0) {
        out = "<HTML><BODY bgcolor=ffcc33><KBD><CENTER><BLOCKQUOTE><H3>" + title;
    } else if (refreshUrl.empty()) {
        out = "<HTML><META HTTP-EQUIV=\"REFRESH\" CONTENT=\"" + std::to_string(refreshSeconds) +
              "\"><BODY bgcolor=ffcc33><KBD><CENTER><BLOCKQUOTE><H3>" + title + " ";
    } else {
        out = "<HTML><META HTTP-EQUIV=\"REFRESH\" CONTENT=\"" + std::to_string(refreshSeconds) + "; " + refreshUrl +
              "\"><BODY bgcolor=ffcc33><KBD><CENTER><BLOCKQUOTE><H3>" + title + " ";
    }
    out += "Version ";
    out += programVersion;
    std::time_t now = std::time(nullptr);
    char buf[64] = {};
    ctime_r(&now, buf);
    std::string stamp = buf;
    if (!stamp.empty() && stamp.back() == '\n')
        stamp.pop_back();
    out += " " + stamp;
    out += "</H3></BLOCKQUOTE></CENTER></KBD>";
    if (!subtitle.empty())
        out += "<CENTER><H3>" + subtitle + "</H3></CENTER>\n";
    if (navigation)
        out += "<HR><A HREF=/>Main</A>&nbsp;<A HREF=" + previousUrl +
               ">Previous</A>&nbsp;<a href=\"#\" onClick=\"history.go(-1)\">Back</a><HR>";
    return out;
}

std::string htmlHeaderShort(int refreshSeconds)
{
    return htmlHeader(refreshSeconds, "", "", false, "");
}

std::string htmlFooter()
{
    return "</BODY></HTML>";
}

std::string htmlEscape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// ---- Status page ------------------------------------------------------------

void HttpStatusServlet::doPost(HttpServletRequest& request, HttpServletResponse& response)
{
    PrintWriter& out = response.getWriter();
    out.println(htmlHeader(90, "", "Http Status", true, "/Tavik"));
    out.println("<TABLE ALIGN=\"CENTER\" BORDER=2>");
    out.println("<TH>User</TH><TH>Host</TH><TH>Created</TH><TH>Last Used</TH><TH>Key</TH>");
    try {
        for (int i = 0;; ++i) {
            HttpSession* s = getSessionAt(i);
            if (!s)
                break;
            std::string user = s->peekAttribute("/Login/User");
            if (user.empty())
                user = "None";
            std::string host = s->getHost();
            if (host.empty())
                host = "None";
            std::time_t created = static_cast<std::time_t>(s->getCreationTime());
            std::time_t used = static_cast<std::time_t>(s->getLastAccessedTime());
            std::tm c{}, u{};
            localtime_r(&created, &c);
            localtime_r(&used, &u);
            // User names come from the login form: escaped like all data.
            char times[64];
            std::snprintf(times, sizeof times, "<TD>%2.2d:%2.2d</TD><TD>%2.2d:%2.2d</TD>", c.tm_hour, c.tm_min,
                          u.tm_hour, u.tm_min);
            out.print("<TR><TD>" + htmlEscape(user) + "</TD><TD>" + htmlEscape(host) + "</TD>" + times);
            // The key is a password in all but name: only its start is shown.
            out.print("<TD>" + maskSessionKey(s->getKey()) + "</TD></TR>");
        }
    } catch (const SException& e) {
        logError(ZV_HERE, "HttpStatus Servlet Handler Exception:\n%s", e.getMessage().c_str());
    }
    out.println("</TABLE>");
    out.println(htmlFooter());
}

// ---- Server -------------------------------------------------------------------

HttpServer::HttpServer() : slots_(kSlots)
{
}

HttpServer::~HttpServer()
{
    if (stopState_ != HttpServerState::Finished || thread_.Joinable())
        stop();
}

void HttpServer::setMaxConnectionsPerAddress(int count)
{
    maxPerAddress_ = std::clamp(count, 1, kSlots);
    maxPerAddressSet_ = true;
}

namespace {

// "/Http/MaxConnectionsPerAddress": a whole number in 1..1023, else the
// default (with a warning when something else was written there).
int ConfiguredMaxPerAddress()
{
    if (!theConfig)
        return HttpServer::kDefaultMaxConnectionsPerAddress;
    const std::string text = theConfig->getConfigBytes(StationKey::HttpMaxConnectionsPerAddress);
    if (text.empty())
        return HttpServer::kDefaultMaxConnectionsPerAddress;
    long value = 0;
    bool whole = text.size() <= 4;
    // Digits are added up only while the text can still be a count: a
    // long run of them would overflow.
    for (std::size_t i = 0; whole && i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            whole = false;
            break;
        }
        value = value * 10 + (c - '0');
    }
    if (!whole || value < 1 || value > HttpServer::kSlots) {
        logWarning(ZV_HERE, "%s=%s is not a whole number from 1 to %d; using %d",
                   StationKey::HttpMaxConnectionsPerAddress, EscapeLogText(text).c_str(), HttpServer::kSlots,
                   HttpServer::kDefaultMaxConnectionsPerAddress);
        return HttpServer::kDefaultMaxConnectionsPerAddress;
    }
    return static_cast<int>(value);
}

} // namespace

bool HttpServer::start(int port)
{
    if (thread_.Joinable() && !thread_.Finished())
        return false;
    if (thread_.Joinable())
        thread_.Join();
    stopState_ = HttpServerState::Running;
    setHttpDebug(false);
    if (theConfig && strcasecmp(theConfig->getConfigBytes(StationKey::HttpDebug).c_str(), "TRUE") == 0)
        setHttpDebug(true);
    if (!maxPerAddressSet_)
        maxPerAddress_ = ConfiguredMaxPerAddress();
    port_ = port;
    listeningPort_ = 0;
    listenFailures_ = 0;
    RaiseDescriptorLimit(static_cast<rlim_t>(kSlots) + 1024);
    acceptPausedUntilMs_ = 0;
    if (wakeFd_ < 0)
        wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    try {
        thread_.Start("http-server", [this] { threadBody(); });
    } catch (const std::exception&) {
        stopState_ = HttpServerState::Finished;
        logCritical(ZV_HERE, "Unable to start http thread %d", errno);
        return false;
    }
    logInfo(ZV_HERE, "Http server thread started");
    registerServlet("/HttpStatus", &statusServlet_);
    return true;
}

void HttpServer::wake()
{
    if (wakeFd_ >= 0) {
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
    }
}

void HttpServer::stop()
{
    logWarning(ZV_HERE, "Shutting Down Http server");
    HttpServerState running = HttpServerState::Running;
    stopState_.compare_exchange_strong(running, HttpServerState::StopRequested);
    wake();
    for (int i = 0; i < 99 * 100 && thread_.Joinable() && !thread_.Finished(); ++i)
        zv::SleepMs(10);
    if (thread_.Joinable() && thread_.Finished())
        thread_.Join();
    if (!thread_.Joinable()) {
        stopState_ = HttpServerState::Finished;
        if (wakeFd_ >= 0) {
            close(wakeFd_);
            wakeFd_ = -1;
        }
    }
}

bool HttpServer::waitUntilListening(int timeoutMs) const
{
    long long end = NowMs() + timeoutMs;
    while (listeningPort_ == 0) {
        if (NowMs() >= end || stopState_ == HttpServerState::Finished)
            return false;
        zv::SleepMs(5);
    }
    return true;
}

int HttpServer::openListenSocket(int port)
{
    const char* stage = nullptr;
    int fd = zv::OpenTcpListener(bindAddress_, port, SOMAXCONN, &stage);
    if (fd < 0) {
        if (stage && std::strcmp(stage, "socket") == 0)
            logError(ZV_HERE, "Unable to open http base socket %d", errno);
        else if (stage && std::strcmp(stage, "bind") == 0)
            logError(ZV_HERE, "Unable to bind http base socket");
        else
            logError(ZV_HERE, "Unable to listen base socket");
        return -1;
    }
    zv::SetNonBlocking(fd, true);
    if (listenFd_ >= 0)
        close(listenFd_);
    listenFd_ = fd;
    listeningPort_ = zv::LocalPort(fd);
    return 0;
}

void HttpServer::registerServlet(const std::string& path, HttpServlet* servlet)
{
    std::lock_guard<std::mutex> lock(mapMutex_);
    for (const auto& entry : servletMap_) {
        if (entry.first.size() == path.size() && strcasecmp(entry.first.c_str(), path.c_str()) == 0) {
            logInfo(ZV_HERE, "Url %s already registered", path.c_str());
            return;
        }
    }
    servletMap_[path] = servlet;
}

HttpServlet* HttpServer::findServlet(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(mapMutex_);
    auto it = servletMap_.find(path);
    return it == servletMap_.end() ? nullptr : it->second;
}

void HttpServer::setDocumentRoot(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(mapMutex_);
    documentRoot_ = folder;
    resolvedRoot_.clear();
    rootFolder_.reset();
}

std::string HttpServer::documentRoot() const
{
    std::lock_guard<std::mutex> lock(mapMutex_);
    return documentRoot_;
}

void HttpServer::threadBody()
{
    logInfo(ZV_HERE, "Http server Thread ID = 0x%x", static_cast<unsigned>(zv::CurrentThreadId()));
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    installFaultTranslator();

    // Start delay; a stop cuts it short.
    zv::WaitReadable(wakeFd_, timings_.startDelayMs);

    bool listening = false;
    for (int attempt = 1; stopState_ == HttpServerState::Running; ++attempt) {
        if (openListenSocket(port_) == 0) {
            // Said only now: until the port is bound nothing is served.
            logInfo(ZV_HERE, "HTTP server started on port %d", static_cast<int>(listeningPort_));
            listening = true;
            break;
        }
        ++listenFailures_;
        if (attempt >= timings_.listenAttempts) {
            logError(ZV_HERE, "Http server gave up listening on port %d", static_cast<int>(port_));
            break;
        }
        logError(ZV_HERE, "Unable to start http server");
        zv::WaitReadable(wakeFd_, timings_.listenRetryPauseMs);
    }

    if (listening) {
        while (stopState_ == HttpServerState::Running)
            servePass();
    }

    // Stop: every connection is shut down and closed, and the port is given
    // back, so that a new server (or a restarted program) can listen on it.
    for (int i = 0; i < kSlots; ++i)
        if (slots_[i].fd >= 0)
            closeSlot(i, true);
    const long long now = NowMs() + 1000000;
    for (ThrottledReport* r : {&tooManyReport_, &timeoutReport_, &disconnectReport_, &sendFailureReport_})
        r->flush(now);
    if (listenFd_ >= 0) {
        close(listenFd_);
        listenFd_ = -1;
    }
    listeningPort_ = 0;
    stopState_ = HttpServerState::Finished;
}

void HttpServer::runGuarded(int slot, const std::function<void()>& work)
{
    int marker = 0;
    std::string message;
    try {
        runTranslated(work);
        return;
    } catch (const SException& e) {
        message = e.getMessage();
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = "unknown exception";
    }
    logInfo(ZV_HERE, "Stack 0x%8.8x", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(&marker)));
    logInfo(ZV_HERE, "%s", EscapeLogText(message).c_str());
    // The connection whose request failed is closed and its slot freed.
    if (slot >= 0 && slot < kSlots && slots_[slot].fd >= 0)
        closeSlot(slot, false);
}

void HttpServer::ThrottledReport::note(long long nowMs, const std::string& detail)
{
    ++pending_;
    detail_ = detail;
    flush(nowMs);
}

void HttpServer::ThrottledReport::flush(long long nowMs)
{
    if (pending_ == 0 || nowMs - lastMs_ < 1000)
        return;
    if (error_)
        logError(ZV_HERE, "%s: %d connections closed, the last %s", text_, pending_, detail_.c_str());
    else
        logInfo(ZV_HERE, "%s: %d connections closed, the last %s", text_, pending_, detail_.c_str());
    pending_ = 0;
    lastMs_ = nowMs;
}

void HttpServer::servePass()
{
    std::vector<pollfd> fds;
    std::vector<int> slotOf;
    fds.reserve(occupied_ + 2);
    slotOf.reserve(occupied_ + 2);
    long long now = NowMs();
    long long nextDeadline = now + timings_.passTimeoutMs;
    for (const ThrottledReport* r : {&tooManyReport_, &timeoutReport_, &disconnectReport_, &sendFailureReport_})
        if (r->dueMs() > 0)
            nextDeadline = std::min(nextDeadline, r->dueMs());
    // A negative descriptor is skipped by poll: the listening socket rests
    // while accepting is paused.
    const bool acceptPaused = acceptPausedUntilMs_ > now;
    if (acceptPaused)
        nextDeadline = std::min(nextDeadline, acceptPausedUntilMs_);
    fds.push_back({acceptPaused ? -1 : listenFd_, POLLIN, 0});
    slotOf.push_back(-1);
    fds.push_back({wakeFd_, POLLIN, 0});
    slotOf.push_back(-1);
    for (int i = 0; i < kSlots && static_cast<int>(fds.size()) - 2 < occupied_; ++i) {
        const Slot& s = slots_[i];
        if (s.fd < 0)
            continue;
        const bool sending = s.state == SlotState::Sending;
        fds.push_back({s.fd, static_cast<short>(sending ? POLLOUT : POLLIN), 0});
        slotOf.push_back(i);
        const long long due = sending ? s.windowStartMs + timings_.sendTimeoutMs : s.deadlineMs;
        nextDeadline = std::min(nextDeadline, due);
    }
    int timeout = static_cast<int>(std::max<long long>(0, nextDeadline - now));
    int rc = poll(fds.data(), fds.size(), timeout);
    if (rc < 0) {
        if (errno != EINTR) {
            logError(ZV_HERE, "Http server wait failed %d", errno);
            zv::SleepMs(100);
        }
        return;
    }
    if (fds[1].revents) {
        std::uint64_t value;
        [[maybe_unused]] ssize_t n = read(wakeFd_, &value, sizeof value);
    }
    if (stopState_ != HttpServerState::Running)
        return;
    if (closeAllRequested_.exchange(false)) {
        for (int i = 0; i < kSlots; ++i)
            if (slots_[i].fd >= 0)
                closeSlot(i, false);
        return;
    }
    if (rc > 0) {
        // Connections are served before new ones are accepted: an accept
        // may evict a slot, and its descriptor number may come back at once.
        // Once a stop is asked for, answers already made still go out but
        // no further request is read: each may wait for a locked
        // tournament file as long as the database lets it, and the stop
        // waits only for the one in hand.  The others are closed
        // unanswered; their stations send them again.
        for (std::size_t k = 2; k < fds.size(); ++k) {
            const int slot = slotOf[k];
            const Slot& s = slots_[slot];
            if (!fds[k].revents || s.fd != fds[k].fd)
                continue;
            if (s.state != SlotState::Sending && stopState_ != HttpServerState::Running)
                continue;
            if (s.state == SlotState::Sending)
                runGuarded(slot, [this, slot] { pumpOutput(slot); });
            else if (s.state == SlotState::Draining)
                drainRequest(slot);
            else
                runGuarded(slot, [this, slot] { readRequest(slot); });
        }
        if ((fds[0].revents & POLLIN) && stopState_ == HttpServerState::Running)
            runGuarded(-1, [this] { acceptConnections(); });
    }
    // A request must arrive whole within its deadline, and an answer must
    // keep moving: neither may hold a slot for ever.
    now = NowMs();
    for (std::size_t k = 2; k < fds.size(); ++k) {
        const int slot = slotOf[k];
        Slot& s = slots_[slot];
        if (s.fd != fds[k].fd)
            continue;
        if (s.state == SlotState::Sending) {
            if (now - s.windowStartMs < timings_.sendTimeoutMs)
                continue;
            if (s.windowBytes < kMinSendProgress) {
                sendFailureReport_.note(now, "from " + s.address + " (too slow)");
                abortSlot(slot);
            } else {
                s.windowStartMs = now;
                s.windowBytes = 0;
            }
        } else if (s.deadlineMs <= now) {
            if (s.state == SlotState::Reading)
                timeoutReport_.note(now, "from " + s.address);
            closeSlot(slot, false);
        }
    }
    for (ThrottledReport* r : {&tooManyReport_, &timeoutReport_, &disconnectReport_, &sendFailureReport_})
        r->flush(now);
}

int HttpServer::longestSilentSlot(const std::string* address) const
{
    int best = -1;
    for (int i = 0; i < kSlots; ++i) {
        const Slot& s = slots_[i];
        if (s.fd < 0 || (address && s.address != *address))
            continue;
        if (best < 0 || s.lastActivityMs < slots_[best].lastActivityMs)
            best = i;
    }
    return best;
}

int HttpServer::takeSlotFor(const std::string& address, long long now)
{
    // A peer at its cap gives up its own longest-silent connection, so one
    // host can never crowd out the others; a full table gives up the
    // longest-silent connection of all, so a newcomer is never turned away
    // by connections that merely sit there.
    int victim = -1;
    auto count = perAddress_.find(address);
    if (count != perAddress_.end() && count->second >= maxPerAddress_)
        victim = longestSilentSlot(&address);
    else if (occupied_ >= kSlots)
        victim = longestSilentSlot(nullptr);
    if (victim >= 0) {
        tooManyReport_.note(now, "from " + slots_[victim].address);
        closeSlot(victim, false);
        return victim;
    }
    for (int i = 0; i < kSlots; ++i)
        if (slots_[i].fd < 0)
            return i;
    return -1;
}

void HttpServer::acceptConnections()
{
    // Takes every connection that is waiting, so a burst needs one pass
    // (until a stop is asked for: see servePass).
    for (int n = 0; n < 256 && stopState_ == HttpServerState::Running; ++n) {
        sockaddr_in sa{};
        socklen_t len = sizeof sa;
        int fd = accept4(listenFd_, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            const int err = errno;
            if (err != EAGAIN && err != EWOULDBLOCK && err != EINTR)
                logError(ZV_HERE, "Unable to accept new socket %d", err);
            // Out of descriptors: the connection stays queued and the
            // listening socket stays ready, so rest it for a moment.
            if (err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM)
                acceptPausedUntilMs_ = NowMs() + kAcceptPauseMs;
            return;
        }
        std::string address;
        if (sa.sin_family == AF_INET) {
            char buf[INET_ADDRSTRLEN] = {};
            if (inet_ntop(AF_INET, &sa.sin_addr, buf, sizeof buf)) {
                address = buf;
                lastAccepted_ = address;
            }
        }
        if (!zv::SetLingerOff(fd, 10))
            logCritical(ZV_HERE, "Unable to set socket to linger mode %d", errno);
        const long long now = NowMs();
        const int slot = takeSlotFor(address, now);
        if (slot < 0) {
            tooManyReport_.note(now, "from " + address);
            close(fd);
            continue;
        }
        Slot& s = slots_[slot];
        s = Slot();
        s.fd = fd;
        s.state = SlotState::Reading;
        s.address = address;
        s.deadlineMs = now + timings_.requestDeadlineMs;
        s.lastActivityMs = now;
        ++perAddress_[address];
        ++occupied_;
        // A client usually sends its request right after connecting: read
        // it now rather than a whole pass over every slot later.
        runGuarded(slot, [this, slot] { readRequest(slot); });
    }
}

void HttpServer::readRequest(int slot)
{
    Slot& s = slots_[slot];
    char buf[65536];
    // One byte past the cap tells a request that is too large from one
    // that just fits.
    std::size_t room = kMaxRequestBytes + 1 - s.buffer.size();
    ssize_t n = recv(s.fd, buf, std::min(room, sizeof buf), 0);
    if (n == 0) {
        // The peer has finished sending: what came is the whole request.
        if (!s.buffer.empty() && s.buffer[0] != '\0') {
            std::string text = std::move(s.buffer);
            s.buffer.clear();
            if (httpRequestLineHasControl(text))
                refuseRequest(text, 400, slot);
            else
                dispatchRequest(text, slot);
            return;
        }
        disconnectReport_.note(NowMs(), "from " + s.address);
        closeSlot(slot, false);
        return;
    }
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            return;
        if (errno == ECONNABORTED || errno == ECONNRESET)
            disconnectReport_.note(NowMs(), "from " + s.address);
        else
            logCritical(ZV_HERE, "socket recv error %d", errno);
        closeSlot(slot, false);
        return;
    }
    s.lastActivityMs = NowMs();
    bytesRead_ += n;
    s.buffer.append(buf, static_cast<std::size_t>(n));
    const HttpRequestFit fit = httpRequestFit(s.buffer, kMaxRequestBytes);
    if (fit == HttpRequestFit::Incomplete)
        return;
    std::string text = std::move(s.buffer);
    s.buffer.clear();
    switch (fit) {
    case HttpRequestFit::TooLarge: refuseRequest(text, 413, slot); return;
    case HttpRequestFit::HeadersTooLarge: refuseRequest(text, 431, slot); return;
    case HttpRequestFit::RequestLineTooLong: refuseRequest(text, 414, slot); return;
    case HttpRequestFit::BadLength: refuseRequest(text, 400, slot); return;
    case HttpRequestFit::UnknownEncoding: refuseRequest(text, 501, slot); return;
    case HttpRequestFit::BadRequestLine: refuseRequest(text, 400, slot); return;
    case HttpRequestFit::Incomplete:
    case HttpRequestFit::Complete: break;
    }
    if (text[0] == '\0') {
        // Not a request: ignored, the connection stays until its deadline.
        return;
    }
    dispatchRequest(text, slot);
}

void HttpServer::refuseRequest(const std::string& text, int status, int slot)
{
    // Only the request line is logged: the rest of an oversized request is
    // exactly what must not reach the log.
    logInfo(ZV_HERE, "Http Request: %s %s (%zu bytes or more) refused with %d", slots_[slot].address.c_str(),
            requestLineForLog(text).c_str(), text.size(), status);
    std::string body;
    HttpServletResponse response(body);
    response.setStatus(status);
    const char* reason = "Bad Request";
    switch (status) {
    case 413: reason = "Request Too Large"; break;
    case 414: reason = "Request-URI Too Long"; break;
    case 431: reason = "Request Header Fields Too Large"; break;
    case 501: reason = "Not Implemented"; break;
    default: break;
    }
    body = htmlHeaderShort(0) + "<CENTER><H1>ERROR " + std::to_string(status) + " - " + reason +
           "</H1></CENTER>" + htmlFooter();
    const std::string head = response.buildHeaders();
    queueBytes(slot, head.data(), head.size());
    queueBytes(slot, body.data(), body.size());
    // The client may still be sending: its rest is read and dropped after
    // the answer, so that the close does not reset the connection under it.
    finishAnswer(slot, true);
}

void HttpServer::drainRequest(int slot)
{
    Slot& s = slots_[slot];
    char buf[65536];
    for (int i = 0; i < 16; ++i) {
        ssize_t n = recv(s.fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        break;
    }
    closeSlot(slot, false);
}

void HttpServer::serveRequest(int fd, const std::string& address, const std::string& text)
{
    int slot = 0;
    while (slot < kSlots && slots_[slot].fd >= 0)
        ++slot;
    if (slot == kSlots) {
        close(fd);
        return;
    }
    slots_[slot].fd = fd;
    slots_[slot].address = address;
    slots_[slot].state = SlotState::Reading;
    slots_[slot].lastActivityMs = NowMs();
    ++perAddress_[address];
    ++occupied_;
    runGuarded(slot, [this, &text, slot] { dispatchRequest(text, slot); });
    // The answer leaves as the poll loop would send it, here without the loop.
    while (slots_[slot].fd == fd && slots_[slot].state == SlotState::Sending) {
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, 1000) <= 0)
            break;
        pumpOutput(slot);
    }
    if (slots_[slot].fd == fd)
        closeSlot(slot, false);
}

void HttpServer::sendAnswer(HttpServletResponse& response, const std::string& body, int slot, bool wholeBody)
{
    const std::string head = response.buildHeaders();
    std::size_t bodyLength = std::strlen(body.c_str());
    if (wholeBody)
        bodyLength = body.size();
    queueBytes(slot, head.data(), head.size());
    queueBytes(slot, body.data(), bodyLength);
    finishAnswer(slot, false);
}

void HttpServer::dispatchRequest(const std::string& text, int slot)
{
    const std::string address = slots_[slot].address;
    HttpServletRequest request(text.c_str(), address);
    request.setRemoteAddr(address);
    request.setLastAcceptedAddr(lastAccepted_);

    std::string body;
    HttpServletResponse response(body);
    const std::string method = request.getMethod();
    const bool isGet = strcasecmp(method.c_str(), "GET") == 0;
    const bool isPost = strcasecmp(method.c_str(), "POST") == 0;
    if (!isGet && !isPost) {
        body = htmlHeaderShort(0) + "<CENTER><H1>ERROR 404 - Illegal request type</H1></CENTER>" + htmlFooter();
        response.setStatus(404);
        sendAnswer(response, body, slot, false);
        return;
    }

    const std::string path = UrlDecode(request.getPath());
    HttpServlet* servlet = findServlet(path);
    if (servlet) {
        if (isGet)
            servlet->doGet(request, response);
        else
            servlet->doPost(request, response);
        HttpSession* session = request.getSession(false);
        if (session) {
            session->touch();
            response.setHeader("Set-Cookie", sessionCookie(session->getId()));
        }
        bool whole = false;
        for (const auto& h : response.headers())
            if (strcasecmp(h.first.c_str(), "Content-Length") == 0)
                whole = true;
        if (httpDebug())
            logInfo(ZV_HERE, "Http Output:\n%s%s", EscapeLogText(MaskSecrets(response.buildHeaders())).c_str(),
                    EscapeLogText(MaskSecrets(body)).c_str());
        sendAnswer(response, body, slot, whole);
    } else {
        if (serveStaticFile(path, response, slot))
            return;
        body = htmlHeader(0, "", "", true, "/") + "<CENTER><H1>ERROR 404 - Page Not Found</H1></CENTER>" + htmlFooter();
        response.setStatus(404);
        sendAnswer(response, body, slot, false);
        logInfo(ZV_HERE, "Http Page not found\n%s", requestLineForLog(text).c_str());
    }
}

struct HttpServer::RootFolder {
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    RootFolder() = default;
    RootFolder(const RootFolder&) = delete;
    RootFolder& operator=(const RootFolder&) = delete;
    ~RootFolder()
    {
        if (fd >= 0)
            close(fd);
    }
};

namespace {

// Opens rel beneath the folder dirFd: no step of the resolution (".." or a
// symbolic link) may leave it.  -1 with errno set otherwise; ENOSYS where
// the kernel lacks the call, EXDEV where the resolution would leave.
int OpenBeneath(int dirFd, const std::string& rel)
{
    open_how how{};
    how.flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH;
    return static_cast<int>(syscall(SYS_openat2, dirFd, rel.c_str(), &how, sizeof how));
}

// Whether the file open on fd lies at or below realRoot, as the kernel
// names it now.  Where /proc is not there to ask, the check made before the
// open stands.
bool OpenedInside(int fd, const std::string& realRoot)
{
    char name[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(link.c_str(), name, sizeof name);
    if (n < 0)
        return true;
    const std::string opened(name, static_cast<std::size_t>(n));
    return opened == realRoot || opened.compare(0, realRoot.size() + 1, realRoot + "/") == 0;
}

} // namespace

std::shared_ptr<const HttpServer::RootFolder> HttpServer::openRootFolder(const std::string& root)
{
    std::shared_ptr<const RootFolder> held;
    {
        std::lock_guard<std::mutex> lock(mapMutex_);
        held = rootFolder_;
    }
    struct stat st{};
    if (stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return nullptr;
    if (held && held->device == st.st_dev && held->inode == st.st_ino)
        return held;
    auto opened = std::make_shared<RootFolder>();
    opened->fd = open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (opened->fd < 0 || fstat(opened->fd, &st) != 0)
        return nullptr;
    opened->device = st.st_dev;
    opened->inode = st.st_ino;
    std::lock_guard<std::mutex> lock(mapMutex_);
    if (documentRoot_ == root)
        rootFolder_ = opened;
    return opened;
}

bool HttpServer::serveStaticFile(const std::string& decodedPath, HttpServletResponse& response, int slot)
{
    std::string path = decodedPath;
    if (path == "/")
        path = "/index.html";
    std::string root;
    std::string realRoot;
    {
        std::lock_guard<std::mutex> lock(mapMutex_);
        // The working folder holds the settings copy and the database
        // template; only its "web" folder is served.
        if (documentRoot_.empty())
            documentRoot_ = CurrentFolder() + "/web";
        if (resolvedRoot_.empty())
            resolvedRoot_ = RealPath(documentRoot_);
        root = documentRoot_;
        realRoot = resolvedRoot_;
    }
    if (!IsSafeRequestPath(path))
        return false;
    // The file is opened beneath the root's descriptor, so that nothing
    // renamed or linked between a check and the open can lead out of it.
    // Where the kernel refuses that (no such call, or a symbolic link the
    // call will not follow, such as an absolute one that leads back inside),
    // the path is resolved and checked, opened, and the descriptor checked
    // again.
    int fd = -1;
    bool checked = false;
    if (const std::shared_ptr<const RootFolder> folder = openRootFolder(root)) {
        const std::size_t start = path.find_first_not_of('/');
        fd = OpenBeneath(folder->fd, start == std::string::npos ? std::string(".") : path.substr(start));
        if (fd >= 0)
            checked = true;
        else if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP || errno == ENAMETOOLONG)
            return false;
    }
    std::string file = root + path;
    if (!checked) {
        file = resolveStaticPathIn(root, realRoot, path);
        if (file.empty())
            return false;
        fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 && !OpenedInside(fd, realRoot)) {
            close(fd);
            return false;
        }
    }
    // Opened without blocking and checked on the open descriptor: a FIFO or
    // a device would otherwise hold the server thread in open or read.
    struct stat st{};
    if (fd >= 0 && fstat(fd, &st) != 0) {
        close(fd);
        return false;
    }
    if (fd >= 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        close(fd);
        return false;
    }
    if (fd < 0 && stat(file.c_str(), &st) != 0)
        return false;

    response.setHeader("Content-Length", std::to_string(static_cast<long long>(st.st_size)));
    response.setHeader("Last-Modified", AscLocalTime(st.st_mtime));
    response.setHeader("Date", AscLocalTime(std::time(nullptr)));
    response.setHeader("Accept-Ranges", "bytes");
    response.setHeader("Content-Type", contentTypeForPath(path));
    response.setStatus(200);

    if (fd < 0 || S_ISDIR(st.st_mode)) {
        // A folder, or a file that cannot be opened: the header block alone.
        if (fd >= 0)
            close(fd);
        response.setStatus(400);
        const std::string head = response.buildHeaders();
        queueBytes(slot, head.data(), head.size());
        finishAnswer(slot, false);
        return true;
    }
    const std::string head = response.buildHeaders();
    queueBytes(slot, head.data(), head.size());
    Slot& s = slots_[slot];
    if (s.fd < 0) {
        close(fd);
        return true;
    }
    s.fileFd = fd;
    s.fileLeft = st.st_size;
    finishAnswer(slot, false);
    return true;
}

void HttpServer::queueBytes(int slot, const char* data, std::size_t length)
{
    Slot& s = slots_[slot];
    if (s.fd < 0)
        return;
    if (s.state != SlotState::Sending) {
        s.state = SlotState::Sending;
        s.windowStartMs = NowMs();
        s.windowBytes = 0;
    }
    s.out.append(data, length);
}

void HttpServer::finishAnswer(int slot, bool drainAfter)
{
    Slot& s = slots_[slot];
    if (s.fd < 0)
        return;
    if (s.state != SlotState::Sending)
        queueBytes(slot, "", 0);
    s.answerComplete = true;
    s.drainAfter = drainAfter;
    // Most answers fit the socket at once: no pass is spent waiting.
    pumpOutput(slot);
}

bool HttpServer::pumpOutput(int slot)
{
    Slot& s = slots_[slot];
    // Bounded per call, so that one fast reader of a large file cannot
    // keep the others waiting.
    std::size_t budget = 1 << 20;
    while (s.fd >= 0 && budget > 0) {
        // The next block of the file joins what is still queued, so that
        // the header block and a small file leave in one segment.
        if (s.fileFd >= 0 && s.fileLeft > 0 && s.out.size() - s.outOffset < kFileBlock) {
            s.out.erase(0, s.outOffset);
            s.outOffset = 0;
            const std::size_t queued = s.out.size();
            const std::size_t want = static_cast<std::size_t>(std::min<long long>(s.fileLeft, kFileBlock));
            s.out.resize(queued + want);
            ssize_t n = read(s.fileFd, s.out.data() + queued, want);
            s.out.resize(queued + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
            if (n <= 0) {
                // The file shrank or failed under us: the answer cannot be
                // completed, so the connection ends without it.
                sendFailureReport_.note(NowMs(), "from " + s.address + " (file read)");
                closeSlot(slot, false);
                return false;
            }
            s.fileLeft -= n;
        }
        if (s.outOffset >= s.out.size())
            break;
        const std::size_t chunk = std::min(budget, s.out.size() - s.outOffset);
        ssize_t n = send(s.fd, s.out.data() + s.outOffset, chunk, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                return true;
            sendFailureReport_.note(NowMs(), "from " + s.address + " (error " + std::to_string(errno) + ")");
            closeSlot(slot, false);
            return false;
        }
        s.outOffset += static_cast<std::size_t>(n);
        s.windowBytes += static_cast<std::size_t>(n);
        s.lastActivityMs = NowMs();
        budget -= std::min(budget, static_cast<std::size_t>(n));
    }
    if (s.fd < 0)
        return false;
    if (s.outOffset >= s.out.size()) {
        s.out.clear();
        s.outOffset = 0;
    }
    const bool done = s.answerComplete && s.out.empty() && (s.fileFd < 0 || s.fileLeft <= 0);
    if (!done)
        return true;
    if (s.drainAfter) {
        shutdown(s.fd, SHUT_WR);
        if (s.fileFd >= 0) {
            close(s.fileFd);
            s.fileFd = -1;
        }
        s.state = SlotState::Draining;
        s.deadlineMs = NowMs() + std::min(timings_.requestDeadlineMs, kDrainMs);
        return true;
    }
    closeSlot(slot, true);
    return true;
}

int HttpServer::sendBytes(const char* data, int length, int slot)
{
    if (slot == -1)
        return 0;
    if (slot < 0 || slot >= kSlots || slots_[slot].fd < 0)
        return -1;
    queueBytes(slot, data, static_cast<std::size_t>(length < 0 ? 0 : length));
    return pumpOutput(slot) ? 0 : -1;
}

int HttpServer::sendText(const char* text, int slot)
{
    return sendBytes(text, static_cast<int>(std::strlen(text)), slot);
}

void HttpServer::closeSlot(int slot, bool graceful)
{
    Slot& s = slots_[slot];
    if (s.fd < 0)
        return;
    if (graceful) {
        shutdown(s.fd, SHUT_WR);
        // Input still unread when the socket closes would make the kernel
        // answer with a reset, which can destroy the answer in flight.
        zv::DrainInput(s.fd, 1 << 20);
    }
    int tries = 0;
    while (close(s.fd) != 0 && errno != EBADF && ++tries < 3)
        logInfo(ZV_HERE, "Error = %d session=%d ", errno, slot);
    if (s.fileFd >= 0)
        close(s.fileFd);
    auto count = perAddress_.find(s.address);
    if (count != perAddress_.end() && --count->second <= 0)
        perAddress_.erase(count);
    s = Slot();
    --occupied_;
    // A descriptor is free again: accepting may go on at once.
    acceptPausedUntilMs_ = 0;
}

void HttpServer::abortSlot(int slot)
{
    Slot& s = slots_[slot];
    if (s.fd < 0)
        return;
    linger reset{};
    reset.l_onoff = 1;
    reset.l_linger = 0;
    setsockopt(s.fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    closeSlot(slot, false);
}

int HttpServer::closeAllSockets()
{
    // The slot table belongs to the server thread: while it runs, it is
    // asked to close the connections itself, so that no descriptor is closed
    // under it (and then reused by some other file it would go on using).
    if (stopState_ == HttpServerState::Running && thread_.Joinable() && !thread_.Finished()) {
        closeAllRequested_ = true;
        wake();
        return 0;
    }
    for (int i = 0; i < kSlots; ++i)
        if (slots_[i].fd >= 0)
            closeSlot(i, false);
    return 0;
}

// ---- The process-wide server ----------------------------------------------

HttpServer& theHttpServer()
{
    // Never destroyed: its thread may still run while the process exits.
    static HttpServer* server = new HttpServer();
    return *server;
}

void startHttpServer(int port)
{
    theHttpServer().start(port);
}

void startDefaultHttpServer()
{
    startHttpServer(HttpServer::kDefaultPort);
}

void stopHttpServer()
{
    theHttpServer().stop();
}

int openListenSocket(int port)
{
    return theHttpServer().openListenSocket(port);
}

int openDefaultListenSocket()
{
    return openListenSocket(HttpServer::kDefaultPort);
}

void registerServlet(const std::string& path, HttpServlet* servlet)
{
    theHttpServer().registerServlet(path, servlet);
}

void setDocumentRoot(const std::string& folder)
{
    theHttpServer().setDocumentRoot(folder);
}

int sendBytes(const char* data, int length, int slot)
{
    return theHttpServer().sendBytes(data, length, slot);
}

int sendText(const char* text, int slot)
{
    return theHttpServer().sendText(text, slot);
}

int closeAllSockets()
{
    return theHttpServer().closeAllSockets();
}
