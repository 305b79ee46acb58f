// Masking of secrets and escaping of outside text, for everything the
// program logs or shows: the request log, the jobs page, the job runner's
// lines and the servlets' pages.
//
// MaskSecrets takes a value, a URL, a header block, a form body or a whole
// request text and gives the same text with every secret masked: the shared
// score-event key, the login secret, passwords (form and JSON fields),
// session cookies and keys, the headers Authorization, Proxy-Authorization,
// Cookie, Set-Cookie and any whose name holds "key", "token" or "secret",
// URL user-info passwords, and the query values tk, key and Key4Server.
// Field names are judged after percent-decoding ("p%61ssword" too).
// The configured score-event key and login secret are masked wherever
// they stand; so is any text shaped like the built-in score-event key.
// A masked value of 24 characters or more keeps its first 6 characters
// followed by kMaskMark; a shorter one becomes kMaskMark alone.  Nonce and
// s1s are public and stay.
#pragma once

#include <string>
#include <string_view>

// The mark that stands for a masked value.
inline constexpr const char* kMaskMark = "****";

// What the text handed to MaskSecrets is.
enum class SecretText {
    Any,        // request text, URL, header block or form body: found by shape
    Value,      // one secret value: masked whole by the length rule
    WebhookUrl, // a URL whose path after the host is itself the secret: the
                // path is masked whole, whatever its length
    JobsPage,   // a request to the jobs page, whose "key" field is a job
                // number (a whole number stays) and whose "parm0" field may
                // be a webhook's address (masked as WebhookUrl, after
                // percent-decoding); all else as Any
};

std::string MaskSecrets(std::string_view text, SecretText kind = SecretText::Any);

// Outside text made safe for one log entry: CR, LF, ESC and the other
// control characters become visible escapes ("\r", "\n", "\x1b"), so a
// header cannot start a line that looks like a log entry of its own.  So do
// the bytes of the line breaks that log viewers reading UTF-8 honour:
// U+0085, U+2028 and U+2029 ("\xc2\x85", "\xe2\x80\xa8", "\xe2\x80\xa9").
// Other bytes pass as they are: a lone 0x85 is Windows-1252's ellipsis.
std::string EscapeLogText(std::string_view text);
