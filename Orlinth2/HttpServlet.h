// The objects through which the embedded HTTP server and the servlets meet:
// HttpServlet (what a servlet overrides), HttpServletRequest (the parsed
// request), HttpServletResponse (status, header block, body) and PrintWriter
// (appends to the body).
//
// The server builds one request and one response per request on its own
// thread, calls the servlet registered for the path, and then sends the
// header block followed by the body, so a servlet may set headers and the
// status at any moment before it returns.  Servlets learn the client's
// address from getRemoteAddr (never from getLastAcceptedAddr, which is the
// address of whichever connection the server accepted last).
#pragma once

#include <map>
#include <string>
#include <vector>

class HttpSession;
class HttpServletRequest;
class HttpServletResponse;

class HttpServlet
{
public:
    virtual ~HttpServlet() = default;
    virtual void doPost(HttpServletRequest& request, HttpServletResponse& response) {}
    virtual void doGet(HttpServletRequest& request, HttpServletResponse& response) {}
};

class HttpServletRequest
{
public:
    static constexpr int kMaxHeaders = 64;
    static constexpr int kMaxPath = 16380;
    static constexpr int kMaxToken = 4096;

    // Parses the raw request text (up to its first zero byte) and logs its
    // request line and size, secrets masked and control characters escaped.
    HttpServletRequest(const char* text, const std::string& peerAddress);

    std::string getMethod() const { return method_; }
    // As sent, not URL-decoded.
    std::string getPath() const { return path_; }
    // "" when absent.
    std::string getParameter(const std::string& name) const;
    std::vector<std::string> getParameterNames() const;
    // Value of the first header at or after *start whose name equals name
    // ignoring case; *start becomes its index, or -1 when there is none.
    std::string getHeader(const std::string& name, int& start) const;
    // The request's session, found by its cookie or, with create, new.
    HttpSession* getSession(bool create);
    HttpSession* getSession() { return getSession(true); }

    void setRemoteAddr(const std::string& address) { remoteAddr_ = address; }
    std::string getRemoteAddr() const { return remoteAddr_; }
    void setLastAcceptedAddr(const std::string& address) { lastAcceptedAddr_ = address; }
    std::string getLastAcceptedAddr() const { return lastAcceptedAddr_; }

    void parseHeaders(const char* text);
    void parseParameters(const char* text, int length);

    // Header pair i (0..63); an empty name marks a free pair.
    const std::pair<std::string, std::string>& headerAt(int i) const { return headers_[i]; }

private:
    HttpSession* session_ = nullptr;
    std::string method_;
    bool isPost_ = false;
    std::string path_;
    std::map<std::string, std::string> parameters_;
    std::string remoteAddr_;
    std::string lastAcceptedAddr_;
    std::pair<std::string, std::string> headers_[kMaxHeaders];
};

class PrintWriter
{
public:
    explicit PrintWriter(std::string& body) : body_(&body) {}
    void print(const std::string& text) { *body_ += text; }
    void println(const std::string& text) { *body_ += text; *body_ += '\n'; }
    void printInt(int value);
    void printlnInt(int value);
    // Length of the body up to its first zero byte.
    int length() const;

private:
    std::string* body_;
};

class HttpServletResponse
{
public:
    explicit HttpServletResponse(std::string& body) : writer_(body), body_(&body) {}

    PrintWriter& getWriter() { return writer_; }
    void setStatus(int status) { status_ = status; }
    int getStatus() const { return status_; }
    // Replaces a header of the same name (names compared byte-wise; the
    // header block lists them in byte order of their names).
    void setHeader(const std::string& name, const std::string& value) { headers_[name] = value; }
    std::string getHeaderValue(const std::string& name) const;
    void sendRedirect(const std::string& url);
    // The status line, Server, the servlet's headers, the fixed lines,
    // Content-Length and Content-Type unless set, and the empty line.
    std::string buildHeaders() const;
    const std::map<std::string, std::string>& headers() const { return headers_; }
    const std::string& body() const { return *body_; }

private:
    PrintWriter writer_;
    int status_ = 200;
    std::map<std::string, std::string> headers_;
    std::string* body_;
};

// A header line's name as every reader of requests takes it: the text
// before the first colon without the blanks or tabs some clients put before
// the colon ("Connection : close" names Connection).  *valueStart is the
// position after the colon, npos when the line has none (then the whole
// line, so trimmed, is the name).
std::string httpHeaderName(const std::string& line, std::size_t* valueStart);

// Test and log support.

// A request's first line as the log shows it: at most kMaxPath
// characters, secrets masked, control characters escaped.
std::string requestLineForLog(const std::string& text);

// The server's debug switch ("/Http/Debug"): when set, the request is
// logged whole and every servlet answer with its header block (masked and
// escaped like every logged text).
void setHttpDebug(bool on);
bool httpDebug();
