/*
 * Performs a blocking GET through an HttpExchange. Open splits the URL, sends the request,
 * receives the first block of the reply into the large buffer, and reads Content-Length and the
 * header block from it. Any body bytes that came after the headers stay in the buffer, between
 * cursor and cursor + remaining. Read hands those out first and only then receives from the
 * socket. The read wait is one process-wide value, shared by every HttpFile.
 */
#include "HttpFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "JobSupport.h"

namespace {

// The request of every download; its Host line names the loopback address
// and port 6258 whatever host it goes to, as stations always sent it.
const char kRequestHead[] = "GET /";
// The request sent is kRequestHead + path + kRequestTail; the tail ends with the empty line that
// closes the header block.
const char kRequestTail[] =
    " HTTP/1.0\r\nHost: 127.0.0.1 : 6258\r\nConnection : keep - alive\r\nCache-Control : max-age = 0\r\n"
    "Upgrade-Insecure-Requests : 1\r\nDNT : 1\r\nUser-Agent : Mozilla/5.0 (Windows NT 10.0; Win64; x64) "
    "AppleWebKit/537.36 (KHTML, like Gecko) Chrome/67.0.3396.87 Safari/537.36\r\nAccept : text / html, "
    "application / xhtml + xml, application/xml; q = 0.9, image/webp, image/apng, */*;q=0.8\r\n"
    "Accept-Encoding: gzip, deflate, br\r\nAccept-Language: en-US,en;q=0.9\r\n\r\n";

constexpr int kDefaultWaitMs = 120000;
// Atomic because SetReadWaitMs and the Read calls that load the value may run on different
// threads.
std::atomic<int> readWaitMs{kDefaultWaitMs};

} // namespace

void HttpFile::SetReadWaitMs(int ms)
{
    // Any value of zero or below restores the default; e.g. 0 or -5 both give 120000.
    readWaitMs.store(ms > 0 ? ms : kDefaultWaitMs);
}

// The buffer is allocated once per object and reused by every Open.
HttpFile::HttpFile() : buffer(new char[kBufferSize]) {}

HttpFile::~HttpFile()
{
    Close();
}

void HttpFile::Close()
{
    sock.Close();
}

int HttpFile::Open(const std::string& url)
{
    Close();
    // Clearing the per-reply state keeps bytes from an earlier Open from being handed out as this
    // reply's body.
    bodyPending = false;
    hasContentLength = false;
    headerText.clear();
    JobUrlParts parts;
    // On a bad URL nothing is sent; the socket was already closed above.
    if (!SplitJobUrl(url, &parts)) {
        JobLogError("Illegal HttpFile url %s", JobShownText(url).c_str());
        return -1;
    }
    host = parts.host;
    port = parts.port;
    path = parts.path;

    // Built without a fixed limit, so a long path is sent whole.
    if (!sock.Start(host, port, kRequestHead + path + kRequestTail))
        return -1;

    bytesReceived = 0;
    contentLength = 0;
    // The path may carry keys and the header block is the server's text:
    // both reach the log only masked and on one line.
    const std::string shownPath = JobShownText(path);
    const std::string shownHost = EscapeLogText(host);
    // bodyPending is false here, so this Read goes to the socket. It receives at most kBufferSize
    // - 1 bytes and adds a zero byte, so strstr stays inside the received text.
    int got = Read(buffer.get(), kBufferSize);
    if (got < 1) {
        JobLogError("HttpFile Read failure %d http://%s:%d/%s didn't complete successfully\n%s", errno,
                    shownHost.c_str(), port, shownPath.c_str(), "");
        return -1;
    }
    char* text = buffer.get();
    const char* cl = std::strstr(text, "Content-Length: ");
    if (cl) {
        // Only the exact spelling "Content-Length: ", with one space, is found; the number starts
        // 16 characters after it.
        contentLength = std::atoi(cl + 16);
        hasContentLength = true;
    }
    // Header lines end at LF; the first empty line ends them.
    char* line = text;
    char* end = text + got;
    bool found = false;
    while (line < end) {
        char* lf = static_cast<char*>(std::memchr(line, '\n', static_cast<size_t>(end - line)));
        if (!lf)
            break;
        // An empty line is either "\n" or "\r\n". For "HTTP/1.0 200 OK\r\n\r\nabc" the empty line
        // starts at offset 17 with its LF at 18, so cursor is offset 19 and remaining is 3.
        if (lf == line || (lf == line + 1 && line[0] == '\r')) {
            *line = '\0';
            cursor = lf + 1;
            remaining = static_cast<int>(end - cursor);
            bodyPending = remaining > 0;
            found = true;
            break;
        }
        line = lf + 1;
    }
    // When no empty line arrived in the first block, the whole block is taken as header text.
    headerText = found ? std::string(text) : std::string(text, static_cast<size_t>(got));
    const std::string shownHeaders = JobShownText(headerText);
    JobLogInfo("HttpFile Page Read %s:%d/%s\n%s", shownHost.c_str(), port, shownPath.c_str(), shownHeaders.c_str());

    // Only the status line decides the result; a reply without Content-Length still returns 0.
    if (HttpStatusIsOk(headerText)) {
        JobLogInfo("HttpFile http://%s:%d/%s completed\n%s", shownHost.c_str(), port, shownPath.c_str(),
                   shownHeaders.c_str());
        return 0;
    }
    JobLogError("HttpFile http://%s:%d/%s didn't complete successfully\n%s", shownHost.c_str(), port,
                shownPath.c_str(), shownHeaders.c_str());
    return -1;
}

int HttpFile::Read(char* destination, int size)
{
    if (bodyPending) {
        // Leftover body bytes are copied without a terminating zero and are not added to
        // bytesReceived.
        if (size < remaining) {
            std::memcpy(destination, cursor, static_cast<size_t>(size));
            cursor += size;
            remaining -= size;
            return size;
        }
        // The last leftover bytes are handed out; after this, Read goes to the socket.
        int n = remaining;
        std::memmove(destination, cursor, static_cast<size_t>(n));
        bodyPending = false;
        remaining = 0;
        return n;
    }
    // Sizes below 2 are refused because one byte is kept for the terminating zero.
    if (!sock.IsOpen() || size < 2)
        return -1;
    int waitError = 0;
    const int n = sock.Receive(destination, static_cast<size_t>(size - 1), readWaitMs.load(), &waitError);
    // errno is captured at once, before any logging call can change it.
    const int receiveError = errno;
    if (n == HttpExchange::kTimedOut) {
        JobLogError("HttpFile Recv timeout occurred (>120 seconds)");
        return -1;
    }
    // A failed wait is only logged; the receive's own result still decides what is returned.
    if (waitError != 0)
        JobLogWarning("HttpFile Error %d\n", waitError);
    if (n < 0) {
        JobLogWarning("HttpFile Recv Error %d\n", receiveError);
        return -1;
    }
    if (n == 0)
        return 0;
    // There is room for the zero byte because at most size - 1 bytes were requested.
    destination[n] = '\0';
    bytesReceived += static_cast<int>(n);
    return static_cast<int>(n);
}
