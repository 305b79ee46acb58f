// The chat of officials and quiz rooms ("/chat_handler"): one log for the
// whole server, kept in memory.  Each message is appended as
// "<br/>sender (h:mm): message", sender and message HTML-escaped so that
// only the server starts a line, and handed to the tournament controller
// as a help request with the text as typed (mailed by its worker, never on
// this thread); every answer is the whole log as text/plain.  Browsers
// split it at "<br/>" and insert each line, unescaped, as text.  Room
// stations post without a login, so none is asked for.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include <wx/string.h>

#include "HttpServlet.h"

class ChatServlet : public HttpServlet
{
public:
    // The log is cut back to at most this many bytes, at a line start.
    static constexpr std::size_t kLogLimit = 9000;

    void doPost(HttpServletRequest& request, HttpServletResponse& response) override;
    void doGet(HttpServletRequest& request, HttpServletResponse& response) override;

    // Appends one message line stamped with the local time of now and
    // returns the log (UTF-8).  An empty message only reads the log.
    std::string Post(const wxString& sender, const wxString& message, std::int64_t now);
    // "<br/>sender (h:mm): message" on a 12-hour clock (0 to 12 stay),
    // sender and message HTML-escaped.
    static std::string Line(const wxString& sender, const wxString& message, std::int64_t now);

private:
    std::mutex lock_;
    std::string log_;
};
