// The officials' web login ("/login") and the room registration page
// ("/registration"), which is the first page behind it.
//
// The login page carries a fresh challenge; its script answers with
// base64(SHA-1(secret + challenge)), so the secret never crosses the LAN.
// A password typed without the script (or by a client that sends it as
// typed) is accepted too.  The secret is the station setting
// "/Web/LoginSecret".  Logged in means the session's "/Login/isGood" is
// "true" and "/Login/User" is the name given (LoginState.h reads them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include "HttpServlet.h"

// The login secret in force, narrow bytes: the setting, else its default
// from the settings catalogue.
std::string LoginSecret();

// Failed logins by peer address.  After kMaxFailures failures within
// kWindowSeconds, further attempts from that address are refused at once
// (never made to wait: every servlet runs on the one server thread) until
// the oldest of them lies kWindowSeconds back.  A success clears the
// address.  Times in seconds from zv::NowSeconds().
class LoginBrake
{
public:
    static constexpr int kMaxFailures = 5;
    static constexpr std::int64_t kWindowSeconds = 60;
    static constexpr std::size_t kMaxAddresses = 4096;

    // Seconds until the address may try again; 0 when it may now.
    std::int64_t WaitFor(const std::string& address, std::int64_t now);
    // True when this failure is the one that engages the brake.
    bool Failed(const std::string& address, std::int64_t now);
    void Succeeded(const std::string& address) { failures_.erase(address); }
    // Addresses with failures on record (at most kMaxAddresses).
    std::size_t Addresses() const { return failures_.size(); }

private:
    void Forget(std::deque<std::int64_t>& times, std::int64_t now);

    std::map<std::string, std::deque<std::int64_t>> failures_;
};

class LoginServlet : public HttpServlet
{
public:
    void doPost(HttpServletRequest& request, HttpServletResponse& response) override;
    void doGet(HttpServletRequest& request, HttpServletResponse& response) override;

    // 32 characters from the login alphabet, drawn from the system's random
    // source.
    static std::string MakeChallenge();
    // True when password is the secret as typed, or base64(SHA-1(secret +
    // challenge)) in any letter case.  An empty challenge never matches
    // the hashed form.
    static bool CheckPassword(const std::string& password, const std::string& challenge,
                              const std::string& secret);

private:
    LoginBrake brake_;
};

class RegistrationServlet : public HttpServlet
{
public:
    void doPost(HttpServletRequest& request, HttpServletResponse& response) override;
    void doGet(HttpServletRequest& request, HttpServletResponse& response) override;
};
