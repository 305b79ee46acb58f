#include "LoginState.h"

#include "HttpServlet.h"
#include "HttpSession.h"

#include <strings.h>

bool SessionLoggedIn(HttpSession* session)
{
    if (session == nullptr)
        return false;
    return strcasecmp(session->getAttribute("/Login/isGood").c_str(), "true") == 0 &&
           !session->getAttribute("/Login/User").empty();
}

bool RequestLoggedIn(HttpServletRequest& request)
{
    return SessionLoggedIn(request.getSession(false));
}

bool IsLoopbackAddress(const std::string& address)
{
    return address.rfind("127.", 0) == 0 || address == "::1" || address.rfind("::ffff:127.", 0) == 0 ||
           address == "localhost";
}

bool RequestMayChange(HttpServletRequest& request)
{
    return IsLoopbackAddress(request.getRemoteAddr()) || RequestLoggedIn(request);
}
