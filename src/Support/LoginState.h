// Whether a request comes from an official who logged in on "/login".
// The login page sets the session's "/Login/isGood" to "true" and its
// "/Login/User" to the name typed; pages that change things ("/Jobs",
// a quiz resend) ask here.
#pragma once

class HttpServletRequest;
class HttpSession;

// Logged in: "/Login/isGood" is "true" (any case) and "/Login/User" is not
// empty.  Never creates a session.
bool SessionLoggedIn(HttpSession* session);
bool RequestLoggedIn(HttpServletRequest& request);
