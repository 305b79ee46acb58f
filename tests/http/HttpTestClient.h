// Helpers for the HTTP and mail tests: raw requests sent in pieces over
// loopback, programs (curl) run with an argument list, whole files read.
#pragma once

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "RunProgram.h"

namespace httptest {

// A connection to the loopback server from a given loopback source address
// (the whole of 127/8 is loopback on Linux, so one process can play many
// hosts); -1 when it fails.  A receiveBuffer above 0 sets the socket's
// receive buffer first, so that a client that stops reading soon fills the
// server's side.
inline int ConnectFrom(int port, const char* source, int receiveBuffer = 0)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    if (receiveBuffer > 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source, &from.sin_addr);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

inline int Connect(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

inline void SendAll(int fd, const std::string& bytes)
{
    std::size_t off = 0;
    while (off < bytes.size()) {
        ssize_t n = send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        off += static_cast<std::size_t>(n);
    }
}

// Reads until the server closes (or timeoutMs passes).  *reset is set when
// the connection ended with a reset instead of an orderly close.
inline std::string ReadAll(int fd, int timeoutMs, bool* reset = nullptr)
{
    std::string out;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buf[65536];
    for (;;) {
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
        if (left <= 0)
            break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, left) <= 0)
            break;
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n < 0 && reset)
            *reset = errno == ECONNRESET;
        if (n <= 0)
            break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

// Sends the pieces with a pause between them and returns the whole answer.
inline std::string Exchange(int port, const std::vector<std::string>& pieces, int pauseMs = 0, bool* reset = nullptr)
{
    int fd = Connect(port);
    if (fd < 0)
        return "(connect failed)";
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0 && pauseMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        SendAll(fd, pieces[i]);
    }
    std::string answer = ReadAll(fd, 5000, reset);
    close(fd);
    return answer;
}

inline std::string Get(int port, const std::string& path)
{
    return Exchange(port, {"GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"});
}

using zvtest::RunProgram;   // curl and python3 as independent clients

// Header names of an answer's header block, in order.
inline std::vector<std::string> HeaderNames(const std::string& answer)
{
    std::vector<std::string> names;
    std::size_t end = answer.find("\r\n\r\n");
    std::size_t pos = answer.find("\r\n");
    while (pos != std::string::npos && pos < end) {
        std::size_t next = answer.find("\r\n", pos + 2);
        std::string line = answer.substr(pos + 2, next - pos - 2);
        names.push_back(line.substr(0, line.find(':')));
        pos = next;
    }
    return names;
}

inline std::string ReadFile(const std::string& path)
{
    std::string out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            out.append(buf, n);
        std::fclose(f);
    }
    return out;
}

inline std::string Body(const std::string& answer)
{
    std::size_t end = answer.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

} // namespace httptest
