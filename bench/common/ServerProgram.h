// The real server program for the benchmarks: ZVServer started without
// windows (so with the network on) in a data folder of its own, on a free
// loopback port, from a working folder of the benchmark's choosing.  Once it
// is ready, what it writes on standard output (the log's echo, as a service
// manager would collect it) is still read all the time, so the program never
// waits for a full pipe, but the bytes are counted, not kept.
// The destructor sends SIGTERM and waits for the program's end.
#pragma once

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <poll.h>
#include <unistd.h>

#include "ServerProcess.h"
#include "ZvSocket.h"

namespace bench_support {

class ServerProgram
{
public:
    // program: the ZVServer binary; workFolder: where its "web", "data" and
    // "templates" are; dataFolder: its APPDATA, made if missing, which also
    // takes its log; settings: lines for its settings file besides the port.
    // The benchmark itself needs no display: it forgets its own, so that the
    // program starts without windows.
    ServerProgram(const std::string& program, const std::string& workFolder, const std::string& dataFolder,
                  const std::string& settings = std::string())
        : port_(zvtest::FreePort()),
          process_((Prepare(dataFolder, port_, settings), program), workFolder, dataFolder)
    {
    }

    ~ServerProgram()
    {
        if (process_.pid() > 0) {
            ::kill(process_.pid(), SIGTERM);
            process_.WaitExit(std::chrono::seconds(60));
        }
    }

    ServerProgram(const ServerProgram&) = delete;
    ServerProgram& operator=(const ServerProgram&) = delete;

    int Port() const { return port_; }

    // True once the program has said text and its port takes connections
    // (the server waits a few seconds before it listens).  From then on its
    // output is drained.
    bool WaitReady(const std::string& text)
    {
        if (process_.pid() <= 0 || !process_.WaitFor(text, std::chrono::seconds(120)))
            return false;
        for (int attempt = 0; attempt < 600; ++attempt) {
            const int fd = zv::ConnectTcp("127.0.0.1", port_, 200);
            if (fd >= 0) {
                ::close(fd);
                process_.StopKeepingOutput();
                return true;
            }
            process_.WaitFor("\x01", std::chrono::milliseconds(100));   // reads on meanwhile
        }
        return false;
    }

    // What the program said up to WaitReady, for a message when it fails.
    std::string StartOfOutput() const { return process_.output(); }

    // Bytes the program has written on standard output and error since it
    // was ready.
    long long OutputBytes() const { return process_.UnkeptBytes(); }

private:
    static void Prepare(const std::string& dataFolder, int port, const std::string& settings)
    {
        const std::string folder = dataFolder + "/Kestavar/Zorvane";
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/Zorvane.ini", std::ios::trunc) << "/Http/Port=" << port << "\n" << settings;
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
    }

    int port_ = 0;
    zvtest::ServerProcess process_;
};

} // namespace bench_support
