// Servlet for room stations' help messages ("/helpmsg").
//
// The message becomes the room's status text (the room-status view shows
// it), three alert sounds play, the station gets "Help Msg Rcvd", and when
// the tournament names a chat webhook ("/SLACKKEY") the message is posted
// there by a persistent job, within the webhook's limits (WebhookBrake):
// anyone may send help messages, and a flood of them must not become a
// flood of chat posts.  The webhook URL is a secret: it is never logged in
// the clear.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include "HttpServlet.h"

class AlertSounds;

// The help webhook's limits: at most one post per room key (ignoring case)
// in kKeySeconds and at most kPerMinute posts in any minute in all.  A
// message over either limit is held back; the held ones are counted in one
// log line at most once a minute.  Times in seconds from zv::NowSeconds().
class WebhookBrake
{
public:
    static constexpr std::int64_t kKeySeconds = 30;
    static constexpr int kPerMinute = 20;

    // True when a post for the key may go now; it then counts as posted.
    bool Allow(const std::string& key, std::int64_t now);
    // Counts a held-back message; true when a report is due, with *held the
    // messages held back since the last report.
    bool Held(std::int64_t now, int* held);

private:
    std::map<std::string, std::int64_t> lastPostByKey_;
    std::deque<std::int64_t> recentPosts_;
    int heldSinceReport_ = 0;
    std::int64_t lastReport_ = INT64_MIN / 2;
};

class HelpMsgServlet : public HttpServlet
{
public:
    // sounds: the player of the three alerts; null means the system's.
    explicit HelpMsgServlet(AlertSounds* sounds = nullptr);

    void doPost(HttpServletRequest& request, HttpServletResponse& response) override;
    void doGet(HttpServletRequest& request, HttpServletResponse& response) override;

    // The webhook's body for a message as the station sent it (UTF-8 when
    // its bytes are valid UTF-8, else Windows-1252): {text: "..."} with the
    // message as an escaped JSON string (non-ASCII characters as \u
    // escapes, so the body survives the job table's narrow texts).  "&",
    // "<" and ">" become "&amp;", "&lt;" and "&gt;", as the chat service's
    // message format asks, so no mention or link markup passes.
    static std::string WebhookText(const std::string& sentMessage);

private:
    AlertSounds& sounds_;
    WebhookBrake webhookBrake_;
};
