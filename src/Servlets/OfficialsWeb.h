// Pieces shared by the pages for officials (login, registration, building
// coordinator, chat): how stored narrow names go onto a UTF-8 page, where
// the page templates live, and the page a browser gets when no session slot
// is free.  Posted fields become text through DecodeText (TextReading.h).
#pragma once

#include <string>

#include <wx/string.h>

class HttpServletResponse;

namespace officials_web {

// Text for a UTF-8 page or answer.
inline std::string Utf8(const wxString& text) { return std::string(text.utf8_string()); }

// The same, HTML-escaped.
std::string HtmlText(const wxString& text);

// The template file name under the web-site root's "templates" folder.
std::string TemplatePath(const std::string& fileName);

// Marks the answer as an HTML page in UTF-8.
void SetHtmlUtf8(HttpServletResponse& response);

// Logs "Unable to get session" and writes the session-failure page (200).
void WriteSessionFailure(HttpServletResponse& response);

// The answer of a page or JSON interface built from the tournament file when
// the file could not be read (the failure is logged where it happened):
// status 503 and a note in the answer's own form, so that neither a browser
// nor a client takes it for a tournament without games or events.
enum class AnswerForm { Html, Json };
void AnswerUnreadable(HttpServletResponse& response, AnswerForm form);

} // namespace officials_web
