/*
 * Keeps one chat log in memory for the whole server. doGet and doPost both choose a sender and
 * append a time-stamped line through Post, which holds lock_ while it writes and trims the log.
 * Any non-empty message also goes to the tournament controller, and every answer is the whole log.
 */
#include "ChatServlet.h"

#include <cstdio>
#include <ctime>

#include "HttpServer.h"
#include "HttpSession.h"
#include "Narrow.h"
#include "OfficialsWeb.h"
#include "TextReading.h"
#include "TournamentController.h"
#include "ZvClock.h"

using namespace officials_web;

std::string ChatServlet::Line(const wxString& sender, const wxString& message, std::int64_t now)
{
    const std::time_t t = static_cast<std::time_t>(now);
    struct tm local {};
    localtime_r(&t, &local);
    // Hours after noon drop by twelve, while 0 and 12 stay as they are: 14:05 shows as 2:05 and
    // 00:30 as 0:30.
    const int hour = local.tm_hour > 12 ? local.tm_hour - 12 : local.tm_hour;
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, " (%d:%2.2d): ", hour, local.tm_min);
    // Sender and message are escaped: a "<br/>" typed into either would
    // otherwise start a line of its own under any name it liked.
    return "<br/>" + htmlEscape(Utf8(sender)) + stamp + htmlEscape(Utf8(message));
}

std::string ChatServlet::Post(const wxString& sender, const wxString& message, std::int64_t now)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (!message.empty())
        log_ += Line(sender, message, now);
    if (log_.size() > kLogLimit) {
        // Keep the newest lines that fit; cutting at a line start also keeps
        // every UTF-8 sequence whole.
        const std::size_t cut = log_.find("<br/>", log_.size() - kLogLimit);
        log_.erase(0, cut == std::string::npos ? log_.size() : cut);
    }
    return log_;
}

void ChatServlet::doGet(HttpServletRequest& request, HttpServletResponse& response)
{
    doPost(request, response);
}

void ChatServlet::doPost(HttpServletRequest& request, HttpServletResponse& response)
{
    wxString sender;
    if (HttpSession* session = request.getSession(false))
        sender = fromNarrow(session->getAttribute("/Login/User"));
    const wxString room = DecodeText(request.getParameter("room"));
    const wxString message = DecodeText(request.getParameter("msg"));
    // Room stations post without a session, so the room name signs their message.
    if (sender.empty())
        sender = room;

    const std::string log = Post(sender, message, zv::NowSeconds());
    // This runs after Post has returned, so the help request goes out with lock_ no longer held.
    if (!message.empty() && theTournamentController)
        theTournamentController->SendHelpRequest(sender, room, message);

    response.setHeader("Content-Type", "text/plain; charset=utf-8");
    response.getWriter().println(log);
    response.setStatus(200);
}
