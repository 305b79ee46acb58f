// The embedded HTTP server: one thread listens on one TCP port, waits on
// every connection with poll(), reads each request whole, answers it with a
// servlet, a static file from the document root or an error page, and
// closes the connection.  One request per connection; no keep-alive.
//
// A request is read until the end of its header block plus its
// Content-Length (also for a GET), within a deadline, so a POST split over
// several TCP segments keeps its parameters and a client that stalls
// half-way loses only its own connection.  A request larger than 65535
// bytes is refused whole (413, 431 when its header block alone is too
// large, 414 when even its request line is) and never reaches a servlet;
// so is one with a negative or twice differing Content-Length (400) or a
// Transfer-Encoding other than identity (501).
//
// Answers are queued on their slot and sent from the poll loop whenever the
// socket can take more, so a slow reader never holds the server thread; an
// answer that moves less than kMinSendProgress bytes within the send
// time-out is dropped.  Static files must be regular files.
//
// No client can take the whole slot table: one peer address holds at most
// maxConnectionsPerAddress slots (a newcomer beyond it closes that
// address's longest-silent connection), and when the table is full the
// longest-silent connection makes room for the newcomer.
//
// Servlets are registered under a path (registration compares ignoring
// case, lookup exactly) and run one at a time on the server thread.
// Registration is safe from any thread, also while the server runs.  A
// servlet that throws costs only its own connection.
//
// Static files come from the document root, by default the working
// folder's "web" folder; a path that would leave it ("..", a NUL or a
// backslash, a symbolic link pointing outside) gets the not-found page.
//
// Most code uses the process-wide server through the free functions at the
// end; tests make their own HttpServer on a loopback port.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "HttpServlet.h"
#include "ZvThread.h"

struct HttpServerTimings {
    int startDelayMs = 5000;        // wait before the first listening attempt
    int listenRetryPauseMs = 60000; // pause between listening attempts
    int listenAttempts = 10;
    int passTimeoutMs = 5000;       // longest readiness wait of one pass
    int requestDeadlineMs = 10000;  // a request must arrive whole within this
    int sendTimeoutMs = 10000;      // an answer must move kMinSendProgress bytes within this
};

enum class HttpServerState {
    Running,
    StopRequested,
    Finished,
};

class HttpStatusServlet : public HttpServlet
{
public:
    void doPost(HttpServletRequest& request, HttpServletResponse& response) override;
    void doGet(HttpServletRequest& request, HttpServletResponse& response) override
    {
        doPost(request, response);
    }
};

class HttpServer
{
public:
    static constexpr int kSlots = 1023;
    static constexpr int kDefaultPort = 6258;
    static constexpr std::size_t kMaxRequestBytes = 65535;
    static constexpr int kDefaultMaxConnectionsPerAddress = 64;
    static constexpr std::size_t kMinSendProgress = 1024;

    HttpServer();
    ~HttpServer();   // stops the thread when it runs
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    void setTimings(const HttpServerTimings& timings) { timings_ = timings; }
    const HttpServerTimings& timings() const { return timings_; }
    // Address to listen on; empty (the default) means every interface.
    void setBindAddress(const std::string& address) { bindAddress_ = address; }

    // Slots one peer address may hold at once.  start() reads it from
    // "/Http/MaxConnectionsPerAddress" unless it was set here first.
    void setMaxConnectionsPerAddress(int count);
    int maxConnectionsPerAddress() const { return maxPerAddress_; }

    // Reads "/Http/Debug" and "/Http/MaxConnectionsPerAddress", starts the
    // thread and registers "/HttpStatus".  False when the thread is already
    // running or cannot be started.
    bool start(int port);
    // Asks the thread to stop and waits for it (at most 99 s).
    void stop();
    HttpServerState stopState() const { return stopState_; }
    int port() const { return port_; }
    // The port actually listened on (port 0 picks one); 0 until listening.
    int listeningPort() const { return listeningPort_; }
    bool waitUntilListening(int timeoutMs) const;

    // 0 when a socket now listens on the port, -1 (logged) otherwise.
    int openListenSocket(int port);

    void registerServlet(const std::string& path, HttpServlet* servlet);
    // Exact, case-sensitive lookup; null when none.
    HttpServlet* findServlet(const std::string& path) const;
    void setDocumentRoot(const std::string& folder);
    std::string documentRoot() const;

    // Answers one request that arrived whole on the connected descriptor fd
    // exactly as the server thread would (servlet, static file or error
    // page), sends the answer out and closes fd.  Only while the thread is
    // not running: the fuzz target drives dispatch this way without a
    // listening socket.
    void serveRequest(int fd, const std::string& address, const std::string& text);

    // Queues bytes on a slot's connection (server thread only); they go out
    // from the poll loop.  0, or -1 when the slot holds no connection or the
    // connection failed (logged, then closed and the slot freed).
    int sendBytes(const char* data, int length, int slot);
    int sendText(const char* text, int slot);
    // Closes every open connection (on the server thread while it runs).
    int closeAllSockets();
    int occupiedSlots() const { return occupied_; }
    // The bytes read from connections since the start.
    long long bytesRead() const { return bytesRead_; }
    // Listening attempts that failed since the start (a port taken or not
    // allowed); the main window shows this in its status bar.
    int listenFailures() const { return listenFailures_; }

private:
    // Counts closed connections and logs them at most once a second, so
    // that a flood of connections cannot become a flood of log entries.
    class ThrottledReport
    {
    public:
        ThrottledReport(bool error, const char* text) : error_(error), text_(text) {}
        void note(long long nowMs, const std::string& detail);
        void flush(long long nowMs);
        // When a pending count is due for the log; 0 when none waits.
        long long dueMs() const { return pending_ > 0 ? lastMs_ + 1000 : 0; }

    private:
        bool error_;
        const char* text_;
        int pending_ = 0;
        long long lastMs_ = -1000000;
        std::string detail_;
    };

    enum class SlotState {
        Free,
        Reading,    // waiting for the whole request
        Sending,    // the answer goes out as the socket takes it
        Draining,   // answer sent before the request ended: the rest is read and dropped
    };
    struct Slot {
        int fd = -1;
        SlotState state = SlotState::Free;
        std::string address;
        std::string buffer;
        long long deadlineMs = 0;
        long long lastActivityMs = 0;
        std::string out;            // queued answer bytes, sent from outOffset on
        std::size_t outOffset = 0;
        int fileFd = -1;            // a static file still being sent
        long long fileLeft = 0;
        bool answerComplete = false;
        bool drainAfter = false;
        long long windowStartMs = 0;
        std::size_t windowBytes = 0;
    };

    void threadBody();
    void servePass();
    void acceptConnections();
    int takeSlotFor(const std::string& address, long long now);
    int longestSilentSlot(const std::string* address) const;
    void readRequest(int slot);
    void drainRequest(int slot);
    void refuseRequest(const std::string& text, int status, int slot);
    void dispatchRequest(const std::string& text, int slot);
    bool serveStaticFile(const std::string& decodedPath, HttpServletResponse& response, int slot);
    struct RootFolder;
    // The document root held open for static files, reopened when the
    // setting names another folder or the folder at its path was replaced.
    std::shared_ptr<const RootFolder> openRootFolder(const std::string& root);
    void sendAnswer(HttpServletResponse& response, const std::string& body, int slot, bool wholeBody);
    void queueBytes(int slot, const char* data, std::size_t length);
    void finishAnswer(int slot, bool drainAfter);
    bool pumpOutput(int slot);
    void closeSlot(int slot, bool graceful);
    // Closes with a reset (linger 0): the kernel drops what the peer never
    // read instead of holding it for a reader that has stopped.
    void abortSlot(int slot);
    void runGuarded(int slot, const std::function<void()>& work);
    void wake();

    HttpServerTimings timings_;
    std::string bindAddress_;
    std::atomic<int> port_{kDefaultPort};
    std::atomic<int> listeningPort_{0};
    std::atomic<HttpServerState> stopState_{HttpServerState::Finished};
    std::atomic<int> maxPerAddress_{kDefaultMaxConnectionsPerAddress};
    bool maxPerAddressSet_ = false;
    std::map<std::string, int> perAddress_;   // open slots by peer address
    int wakeFd_ = -1;
    int listenFd_ = -1;
    std::vector<Slot> slots_;
    std::atomic<int> occupied_{0};
    std::atomic<long long> bytesRead_{0};
    std::atomic<int> listenFailures_{0};
    std::atomic<bool> closeAllRequested_{false};
    std::string lastAccepted_;
    ThrottledReport tooManyReport_{true, "Too many http sessions"};
    ThrottledReport timeoutReport_{false, "Http request timed out"};
    ThrottledReport disconnectReport_{false, "Http disconnect"};
    ThrottledReport sendFailureReport_{false, "Unable to send http error info"};
    // Set when accept ran out of descriptors: the listening socket is left
    // out of the readiness wait until this time (or until a slot is freed),
    // so that the waiting connection does not turn every pass into a failed
    // accept and a log entry.
    long long acceptPausedUntilMs_ = 0;

    mutable std::mutex mapMutex_;
    std::map<std::string, HttpServlet*> servletMap_;
    std::string documentRoot_;
    std::string resolvedRoot_;      // realpath of documentRoot_, worked out on first use
    std::shared_ptr<const RootFolder> rootFolder_;   // documentRoot_ held open, made on first use

    HttpStatusServlet statusServlet_;
    zv::WorkerThread thread_;
};

// ---- Pieces the server is made of, usable on their own -----------------

// True when buffer holds a whole request: its header block (ended by an
// empty line) and as many body bytes as its Content-Length says, or when it
// has reached cap bytes.
bool httpRequestComplete(const std::string& buffer, std::size_t cap);

enum class HttpRequestFit {
    Incomplete,
    Complete,
    TooLarge,            // header block within cap, the whole request not (413)
    HeadersTooLarge,     // no end of the header block within cap bytes (431)
    RequestLineTooLong,  // not even the request line ends within cap bytes (414)
    BadLength,           // a Content-Length that is not plain digits, or two that differ (400)
    UnknownEncoding,     // a Transfer-Encoding other than identity (501)
    BadRequestLine,      // a control byte inside the request line (400)
};
// How the bytes read so far stand against the cap; a declared
// Content-Length that cannot fit is TooLarge at once.  A header block that
// cannot be read safely (BadLength, UnknownEncoding) is refused as soon as
// it has arrived, so no part of its body is ever taken for a request.
HttpRequestFit httpRequestFit(const std::string& buffer, std::size_t cap);

// True when the request line (up to the first LF, or the whole buffer when
// there is none) holds a byte 0x00-0x1F or 0x7F other than its closing
// CR LF.  Bytes from 0x80 up are text (UTF-8 paths).  A buffer whose first
// byte is 0 is no request at all and gives false: it is ignored, not refused.
bool httpRequestLineHasControl(const std::string& buffer);

// The file for a decoded request path under root, or "" when the path is
// unsafe (no leading "/", "..", a NUL, a backslash) or, once resolved,
// lies outside root.  The file must exist.
std::string resolveStaticPath(const std::string& root, const std::string& decodedPath);
// The same with the root's resolved form (realpath) already known.
std::string resolveStaticPathIn(const std::string& root, const std::string& realRoot, const std::string& decodedPath);

// Content type for a path by its extension, "text/html" when unknown.
std::string contentTypeForPath(const std::string& path);

// ---- The process-wide server -------------------------------------------

HttpServer& theHttpServer();

void startHttpServer(int port);
void startDefaultHttpServer();
void stopHttpServer();
int openListenSocket(int port);
int openDefaultListenSocket();
void registerServlet(const std::string& path, HttpServlet* servlet);
void setDocumentRoot(const std::string& folder);
int sendBytes(const char* data, int length, int slot);
int sendText(const char* text, int slot);
int closeAllSockets();

// The page frame of the HTML pages that servlets compose.
std::string htmlHeader(int refreshSeconds, const std::string& refreshUrl, const std::string& subtitle,
                       bool navigation, const std::string& previousUrl);
std::string htmlHeaderShort(int refreshSeconds);
std::string htmlFooter();

// Text made safe to place in HTML: & < > " and ' become entities.
std::string htmlEscape(const std::string& text);
