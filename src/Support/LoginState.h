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

// True when a change request was sent by a page of another host: its Origin
// header, or without one its Referer, names a host that is not this server
// (*host, when given, becomes the host named; "null" and texts that are no
// URL count as another host).  A request with neither header (a program on
// the server computer) is not foreign.  This server's names: localhost,
// loopback addresses, the addresses of this computer's interfaces, its host
// name, and for a peer on another computer the host its request was sent
// to (the Host header).
bool RequestFromForeignPage(HttpServletRequest& request, std::string* host = nullptr);

