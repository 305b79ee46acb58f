// Whether a request comes from an official who logged in on "/login".
// The login page sets the session's "/Login/isGood" to "true" and its
// "/Login/User" to the name typed; pages that change things ("/Jobs",
// a quiz resend) ask here.
#pragma once

#include <string>

class HttpServletRequest;
class HttpSession;

// Logged in: "/Login/isGood" is "true" (any case) and "/Login/User" is not
// empty.  Never creates a session.
bool SessionLoggedIn(HttpSession* session);
bool RequestLoggedIn(HttpServletRequest& request);

// A peer on this very computer (127.x.x.x, "::1", an IPv4-mapped loopback
// or "localhost"): the station's own operator.
bool IsLoopbackAddress(const std::string& address);
// May change things on pages an outsider must not drive ("/Jobs" updates,
// a quiz resend): the station itself, or an official who logged in.
bool RequestMayChange(HttpServletRequest& request);
