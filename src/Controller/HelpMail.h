// Help requests from the chat, mailed to the building's and the
// tournament-wide contacts by a worker thread of their own, so that no
// HTTP answer ever waits for an SMTP server.
//
// Addresses are built so that nothing outside the address alphabet reaches
// the SMTP dialogue: the sender's local part keeps only letters, digits,
// ".", "_" and "-" (blanks become "."); recipient lists are split at "," and
// ";", trimmed, inner blanks become ".".  The tournament property
// "/SMTPHOST" names the server, optionally with ":port".
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include <wx/string.h>

#include "ZvThread.h"

// One composed help mail (narrow texts).  The sender's domain is added by
// the worker: finding this host's domain may wait for a name server.
struct HelpMail {
    std::string localPart;         // of the sender's address
    std::vector<std::string> to;   // each address once
    std::string body;
    std::string server;
    int port = 0;                  // 0: the mail service's port
};

// The local part of a sender's address ("Judge One" -> "Judge.One").
std::string HelpMailLocalPart(const wxString& sender);
// The addresses of a contact list, in order.
std::vector<std::string> HelpMailAddresses(const wxString& list);
// The station setting "/Web/MailDomain", else this host's domain name,
// else its name.
std::string HelpMailDomain();
// The first building (registry order) with a room slot of that name,
// ignoring case; "" when none.
wxString HelpMailBuilding(const wxString& room);
// "host" or "host:port"; false (logged) for a port that is not 1..65535.
bool ParseSmtpHost(const std::string& text, std::string& host, int& port);
// The mail for a help request; false when nobody is to be mailed (every
// notification off or without an address, no tournament loaded) or the
// server text is unusable.
bool ComposeHelpMail(const wxString& sender, const wxString& room, const wxString& message, HelpMail& mail);

class HelpMailWorker
{
public:
    // At most this many mails wait for the worker; more are dropped.
    static constexpr std::size_t kMaxQueued = 100;
    HelpMailWorker() = default;
    ~HelpMailWorker();   // Stop()
    HelpMailWorker(const HelpMailWorker&) = delete;
    HelpMailWorker& operator=(const HelpMailWorker&) = delete;

    // Queues a mail and starts the thread at the first one.  False (logged
    // at level ERROR) when the queue is full or the worker has stopped.
    bool Enqueue(HelpMail mail);
    // Drops the mails still waiting (logged), lets a send under way end
    // (bounded by the connect and reply time-outs) and joins the thread.
    // Later mails are refused.  Safe when the thread never ran.
    void Stop();

    // Longest wait for one SMTP reply (30 s).
    void SetReplyTimeoutSeconds(int seconds);
    std::size_t Queued() const;
    int Sent() const;   // sends finished, successful or not

private:
    void Loop();
    int SendOverSmtp(const HelpMail& mail) const;

    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::deque<HelpMail> queue_;
    bool stop_ = false;
    int sent_ = 0;
    int replyTimeoutSeconds_ = 30;
    zv::WorkerThread thread_;
};
