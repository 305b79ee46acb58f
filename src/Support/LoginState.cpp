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
