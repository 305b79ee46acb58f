// Servlet for room stations' help messages ("/helpmsg").
//
// The message becomes the room's status text (the room-status view shows
// it), three alert sounds play, the station gets "Help Msg Rcvd", and when
// the tournament names a chat webhook ("/SLACKKEY") the message is posted
// there by a persistent job.  The webhook URL is a secret: it is never
// logged in the clear.
#pragma once

#include <string>

#include "HttpServlet.h"

class AlertSounds;

class HelpMsgServlet : public HttpServlet
{
public:
    // sounds: the player of the three alerts; null means the system's.
    explicit HelpMsgServlet(AlertSounds* sounds = nullptr);

    void doPost(HttpServletRequest& request, HttpServletResponse& response) override;
    void doGet(HttpServletRequest& request, HttpServletResponse& response) override;

    // The webhook's body for a message given in its narrow form:
    // {text: "..."} with the message as an escaped JSON string (non-ASCII
    // characters as \u escapes, so the body survives the job table's
    // narrow texts).
    static std::string WebhookText(const std::string& narrowMessage);

private:
    AlertSounds& sounds_;
};
