/*
 * Builds a help-request mail from a station's sender name, room and text, and sends it on a
 * background thread. ComposeHelpMail takes the recipients from the tournament-wide notify list and
 * from the list of the room's building. It also splits the SMTP host property into server and port
 * and cleans the sender name into an address local part. SendHelpRequest hands the result to
 * HelpMailWorker, whose queue, stop flag, reply timeout and sent count share one mutex. Enqueue
 * starts the thread on first use, Loop sends one mail at a time outside the lock, and Stop drops
 * waiting mail and joins the thread.
 */
#include "HelpMail.h"

#include <cstdlib>
#include <netdb.h>
#include <strings.h>

#include "BldgInfo.h"
#include "Config.h"
#include "LogFile.h"
#include "Narrow.h"
#include "PropItems.h"
#include "SMail.h"
#include "Secrets.h"
#include "SettingKeys.h"
#include "StationUtils.h"
#include "TournamentController.h"
#include "TournamentModel.h"
#include "Utilities.h"

namespace {

// Only letters, digits, dot, underscore and hyphen survive into a local part; HelpMailLocalPart
// drops every other character.
bool AddressCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

// Empty when there is no dot or the dot is last: "host.example.org" gives "example.org", "host."
// gives "".
std::string AfterFirstDot(const std::string& name)
{
    const std::size_t dot = name.find('.');
    return dot == std::string::npos || dot + 1 >= name.size() ? std::string() : name.substr(dot + 1);
}

std::string Joined(const std::vector<std::string>& addresses)
{
    std::string list;
    for (const std::string& a : addresses)
        list += (list.empty() ? "" : ",") + a;
    return list;
}

// Case is ignored when comparing, so a contact listed both tournament-wide and for the building
// gets one copy.
void AddOnce(std::vector<std::string>& to, const std::vector<std::string>& more)
{
    for (const std::string& address : more) {
        bool known = false;
        for (const std::string& have : to)
            known = known || strcasecmp(have.c_str(), address.c_str()) == 0;
        if (!known)
            to.push_back(address);
    }
}

} // namespace

std::string HelpMailLocalPart(const wxString& sender)
{
    std::string local;
    // Spaces become dots before the filter, so "Ann Lee" gives "Ann.Lee"; other characters outside
    // the set simply vanish, so "Ann's" gives "Anns".
    for (char c : toNarrow(sender)) {
        if (c == ' ')
            c = '.';
        if (AddressCharacter(c))
            local += c;
    }
    // A name of nothing but other characters still gives a usable sender.
    return local.empty() ? std::string("ZVServer") : local;
}

std::vector<std::string> HelpMailAddresses(const wxString& list)
{
    std::vector<std::string> addresses;
    std::string rest = toNarrow(list);
    std::size_t at = 0;
    // The loop runs while at is at most the size, so a trailing separator yields one more empty
    // piece, which is skipped: "a@x, ;b@y" gives two addresses.
    while (at <= rest.size()) {
        const std::size_t end = rest.find_first_of(",;", at);
        std::string address = trimSpaces(rest.substr(at, end == std::string::npos ? std::string::npos : end - at));
        std::string clean;
        // Inner blanks become dots and CR/LF are removed, so no address holds a line break.
        for (char c : address) {
            if (c == ' ' || c == '\t')
                clean += '.';
            else if (c != '\r' && c != '\n')
                clean += c;
        }
        if (!clean.empty())
            addresses.push_back(clean);
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return addresses;
}

std::string HelpMailDomain()
{
    // The configured mail domain wins, then the host name after its first dot, then the canonical
    // name's domain, and finally the bare host name; "localhost" is used only when there is no
    // host name.
    if (theConfig) {
        const std::string domain = trimSpaces(theConfig->getConfigBytes(StationKey::MailDomain));
        if (!domain.empty())
            return domain;
    }
    const std::string host = GetHostName();
    if (host.empty())
        return "localhost";
    std::string domain = AfterFirstDot(host);
    if (!domain.empty())
        return domain;
    addrinfo hints{};
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0 && found) {
        if (found->ai_canonname)
            domain = AfterFirstDot(found->ai_canonname);
        freeaddrinfo(found);
    }
    return domain.empty() ? host : domain;
}

wxString HelpMailBuilding(const wxString& room)
{
    // BldgInfo::At ends the walk at the first null; the first building with a room of that name,
    // case ignored, is returned.
    for (int i = 0; BldgInfo* building = BldgInfo::At(i); ++i)
        for (int slot = 0; slot < BldgInfo::Slots; ++slot) {
            const wxString name = building->GetRoomName(slot);
            if (!name.empty() && name.CmpNoCase(room) == 0)
                return building->GetName();
        }
    return wxString();
}

bool ParseSmtpHost(const std::string& text, std::string& host, int& port)
{
    host = trimSpaces(text);
    port = 0;
    // The last colon splits the text: "mail.x:587" gives host "mail.x" and port 587, and no colon
    // leaves port 0. Five digits at most keep value from overflowing before the range check.
    const std::size_t colon = host.rfind(':');
    if (colon == std::string::npos)
        return true;
    const std::string digits = host.substr(colon + 1);
    bool whole = !digits.empty() && digits.size() <= 5;
    long value = 0;
    for (char c : digits) {
        whole = whole && c >= '0' && c <= '9';
        value = value * 10 + (c - '0');
    }
    if (!whole || value < 1 || value > 65535) {
        logError(ZV_HERE, "SMTP server %s: the port is not a number from 1 to 65535", EscapeLogText(text).c_str());
        return false;
    }
    host.erase(colon);
    port = static_cast<int>(value);
    return true;
}

bool ComposeHelpMail(const wxString& sender, const wxString& room, const wxString& message, HelpMail& mail)
{
    if (!theTournamentModel)
        return false;
    // The tournament-wide contacts are the properties of the empty
    // building name; a room in no building mails only them.
    const wxString building = HelpMailBuilding(room);
    // Clearing mail.to means a reused HelpMail keeps no earlier recipients; with none found the
    // mail is not composed.
    mail.to.clear();
    if (theTournamentModel->GetBldgNotify(""))
        AddOnce(mail.to, HelpMailAddresses(theTournamentModel->GetBldgNotifyEmail("")));
    if (!building.empty() && theTournamentModel->GetBldgNotify(building))
        AddOnce(mail.to, HelpMailAddresses(theTournamentModel->GetBldgNotifyEmail(building)));
    if (mail.to.empty())
        return false;
    if (!ParseSmtpHost(toNarrow(theTournamentModel->GetPropItems().GetProperty("/SMTPHOST")), mail.server, mail.port))
        return false;
    mail.localPart = HelpMailLocalPart(sender);
    mail.body = toNarrow(message);
    return true;
}

// ---- the worker ----------------------------------------------------------------

HelpMailWorker::~HelpMailWorker()
{
    Stop();
}

void HelpMailWorker::SetReplyTimeoutSeconds(int seconds)
{
    std::lock_guard<std::mutex> hold(lock_);
    replyTimeoutSeconds_ = seconds;
}

std::size_t HelpMailWorker::Queued() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return queue_.size();
}

int HelpMailWorker::Sent() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return sent_;
}

bool HelpMailWorker::Enqueue(HelpMail mail)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (stop_) {
        logError(ZV_HERE, "Help request from %s not mailed: the mail worker has stopped",
                 EscapeLogText(mail.localPart).c_str());
        return false;
    }
    // The queue is bounded at kMaxQueued, so a burst of requests against a dead mail server cannot
    // grow it without limit.
    if (queue_.size() >= kMaxQueued) {
        logError(ZV_HERE, "Help request from %s dropped: %d help requests already wait for the mail server",
                 EscapeLogText(mail.localPart).c_str(), static_cast<int>(queue_.size()));
        return false;
    }
    queue_.push_back(std::move(mail));
    // The thread starts on the first mail queued.
    if (!thread_.Joinable())
        thread_.Start("helpmail", [this] { Loop(); });
    wake_.notify_one();
    return true;
}

void HelpMailWorker::Stop()
{
    std::size_t dropped = 0;
    {
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
        dropped = queue_.size();
        queue_.clear();
    }
    wake_.notify_all();
    if (dropped > 0)
        logWarning(ZV_HERE, "%d help requests not mailed at shutdown", static_cast<int>(dropped));
    if (thread_.Joinable())
        thread_.Join();
}

void HelpMailWorker::Loop()
{
    for (;;) {
        HelpMail mail;
        {
            std::unique_lock<std::mutex> hold(lock_);
            // The predicate guards against spurious wakeups; stop is checked before the queue, so
            // mail still queued when Stop runs is never sent.
            wake_.wait(hold, [this] { return stop_ || !queue_.empty(); });
            if (stop_)
                return;
            mail = std::move(queue_.front());
            queue_.pop_front();
        }
        // The send runs without the lock, so Enqueue, Queued and Sent do not wait on a slow
        // server.
        const int result = SendOverSmtp(mail);
        const std::string to = EscapeLogText(Joined(mail.to));
        if (result == 0)
            logInfo(ZV_HERE, "Help request mailed to %s", to.c_str());
        else
            logError(ZV_HERE, "Help request mail to %s failed", to.c_str());
        // sent_ counts every attempt, failed ones too.
        std::lock_guard<std::mutex> hold(lock_);
        ++sent_;
    }
}

int HelpMailWorker::SendOverSmtp(const HelpMail& mail) const
{
    int replyTimeout = 30;
    {
        // The timeout is read under the lock because SetReplyTimeoutSeconds may change it from
        // another thread.
        std::lock_guard<std::mutex> hold(lock_);
        replyTimeout = replyTimeoutSeconds_;
    }
    SMail smtp;
    smtp.setFrom((mail.localPart + "@" + HelpMailDomain()).c_str());
    smtp.setTo(Joined(mail.to).c_str());
    smtp.setSubject("Help Request");
    smtp.setBody(mail.body.c_str());
    smtp.setServerPort(mail.port);
    smtp.setReplyTimeoutSeconds(replyTimeout);
    return smtp.send(mail.server.c_str());
}

// ---- the controller's operation --------------------------------------------

void TournamentController::SendHelpRequest(const wxString& sender, const wxString& room, const wxString& text)
{
    HelpMail mail;
    // When composition fails the request is not queued; only a bad SMTP port is logged there.
    if (ComposeHelpMail(sender, room, text, mail))
        helpMail_->Enqueue(std::move(mail));
}
