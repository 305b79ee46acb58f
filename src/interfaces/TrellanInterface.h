// The serial seat-controller box ("USB Trellan", also its "USB Morrant"
// model): a microcontroller on a USB serial port that watches the 15 seats
// itself and sends text lines.
//
// Thread states: waiting for the application -> searching -> connected ->
// lost -> searching again; a stop request ends the thread from any state
// (and a stop while connected reports the box lost).
//
// Line protocol, 115200 8N1.  Host to box: "b", 250 ms later "o" and "s" on
// connecting; the keep-alive "v" at once and whenever more than 13 s have
// passed since the last one; "a=%4.4x" / "d" to arm or disarm through the
// box; "e <n> <seconds>" echo requests of the diagnosis.  Box to host: its
// version line, arming answers "a=...", seat lines "o=<hex mask> <n>" (a
// clear bit means the seat is down), echo answers "e ...".  More than 60 s
// without a line means the box is gone.
//
// The scan thread owns the line: it reads, and it closes the port when the
// line fails or falls silent.  ArmBox and Diagnose write from the GUI thread;
// SerialPort serialises writes and the close, and the port object is shared
// (shared_ptr), so a write after a close fails cleanly instead of reaching
// a reused descriptor.
#pragma once

#include "SeatInterface.h"

#include <memory>
#include <string>
#include <vector>

namespace zv { class SerialPort; class SerialPortSystem; }

struct TrellanServices
{
    const zv::SerialPortSystem* ports = nullptr;   // null: the machine's (/sys, /dev)
};

class TrellanInterface : public SeatInterface
{
public:
    explicit TrellanInterface(SeatServices services = SeatServices(), TrellanServices trellan = TrellanServices());
    ~TrellanInterface() override;

    int Stop(int code) override;
    // True when every input is either ignored or up in the last seat line.
    // Sends nothing and stores nothing; the argument is not used.
    bool Arm(bool arm) override;
    // Arming through the box: sends the watched inputs and waits up to 3 s
    // for the box's answer, repeating the command every second.
    bool ArmBox(bool arm);
    int Calibrate() override;
    int GetBogoLoops() override;
    bool Diagnose() override;

    int GetVersionMajor() const { return versionMajor; }
    int GetVersionMinor() const { return versionMinor; }
    int GetArmReply() const { return armReply; }

    // One search over the candidate ports; true with the box's port kept.
    bool FindPort();
    // The system's ports with their descriptions, then every port that
    // exists again, as "USB Serial Port" (appended to both lists).
    void EnumeratePorts(std::vector<unsigned>& numbers, std::vector<std::string>& names);
    void ProbePorts(std::vector<unsigned>& numbers, std::vector<std::string>& names);
    // Sends text to the box's port.  False (and the port is closed) when the
    // write fails, or when no port is open.
    bool WriteLine(const std::string& text);
    // Handles one line from the box.
    void HandleLine(const std::string& line);
    // One line with its end character, or "" when none is complete yet (the
    // characters read so far are kept for the next call).  A line of 2047
    // characters without an end counts as a line.  *lost: the line failed;
    // the caller decides what to close.
    std::string ReadLine(zv::SerialPort& port, bool* lost);

protected:
    int Entry() override;

private:
    void HandleSeatLine(const std::string& line);
    void OnEcho(const std::string& line);
    std::shared_ptr<zv::SerialPort> Port() const;
    void ClosePort();
    void ClosePortIf(const std::shared_ptr<zv::SerialPort>& port);
    int WatchedMask() const;

    std::atomic<int> boxBogoLoops{-1};   // the box's own scan figure; -1 until read
    std::atomic<int> armReply{2};        // 2 waiting, 1 "a=1", 0 any other "a="

    const zv::SerialPortSystem* ports_;
    std::unique_ptr<zv::SerialPortSystem> ownPorts_;
    mutable std::mutex portMutex_;
    std::shared_ptr<zv::SerialPort> portHandle_;   // null: no port open

    // The line being read, kept across calls (scan thread only).
    int lineLength = 0;
    char lineBuffer[2048] = {};
    bool firstLine = true;
    bool openedAny_ = false;   // the last search opened at least one port

    // Diagnosis: the exchange in hand and whether its echo came back.
    std::atomic<int> exchangeInHand_{-1};
    std::atomic<bool> replyFlag_{false};
};
