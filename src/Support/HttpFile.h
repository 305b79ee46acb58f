// HttpFile: a blocking HTTP/1.0 GET of one URL whose body is handed out in
// pieces, like reading a file.
//
//     HttpFile f;
//     if (f.Open(url) == 0) {
//         int length = f.GetContentLength();     // check HasContentLength()
//         while ((n = f.Read(buf, sizeof buf)) > 0) ...
//     }
//     f.Close();
//
// The headers must arrive in the reply's first read; whatever body came
// with them is handed out first.  A reply without "Content-Length: " gives
// length 0: a caller that needs the whole file checks HasContentLength()
// rather than taking such a reply as complete.
#pragma once

#include <memory>
#include <string>

#include "HttpExchange.h"

class HttpFile
{
public:
    static constexpr int kBufferSize = 6553600;

    HttpFile();
    ~HttpFile();
    HttpFile(const HttpFile&) = delete;
    HttpFile& operator=(const HttpFile&) = delete;

    // 0 when the server answered status 200 "OK", -1 otherwise.
    int Open(const std::string& url);
    int GetContentLength() const { return contentLength; }
    bool HasContentLength() const { return hasContentLength; }
    // Bytes written to destination (> 0), 0 at the end of the body, -1 on an
    // error or time-out.  At most size - 1 bytes come from the socket in one
    // call, followed by a zero byte.
    int Read(char* destination, int size);
    void Close();

    // The header text of the last Open (for callers' log lines and tests).
    std::string GetHeaderText() const { return headerText; }
    int GetPort() const { return port; }
    std::string GetHost() const { return host; }
    std::string GetPath() const { return path; }

    // Every later wait gives up once stop is set (see HttpExchange::SetStop).
    void SetStop(const std::atomic<bool>* stop) { sock.SetStop(stop); }

    // Tests: the wait for more bytes (ms); 0 restores 120 s.
    static void SetReadWaitMs(int ms);

private:
    std::string host;
    int port = 80;
    std::string path;
    HttpExchange sock;   // the connection; closed until Open connects
    int contentLength = 0;
    int bytesReceived = 0;
    std::unique_ptr<char[]> buffer;
    bool bodyPending = false;
    char* cursor = nullptr;
    int remaining = 0;
    bool hasContentLength = false;
    std::string headerText;
};
