#include "LoginState.h"

#include "HttpServlet.h"
#include "HttpSession.h"
#include "Utilities.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <strings.h>
#include <unistd.h>

#include <cctype>

namespace {

std::string Trimmed(const std::string& text)
{
    const std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos)
        return std::string();
    return text.substr(start, text.find_last_not_of(" \t") + 1 - start);
}

// The host of "host[:port]" or "[v6]:port", lower-cased, without brackets.
std::string HostOfAuthority(std::string authority)
{
    const std::size_t at = authority.rfind('@');
    if (at != std::string::npos)
        authority = authority.substr(at + 1);
    if (!authority.empty() && authority[0] == '[') {
        const std::size_t close = authority.find(']');
        return close == std::string::npos ? std::string() : toLower(authority.substr(1, close - 1));
    }
    return toLower(authority.substr(0, authority.find(':')));
}

// The host an absolute URL (or an Origin) names; "" when it names none.
std::string HostOfUrl(const std::string& url)
{
    const std::size_t sep = url.find("://");
    if (sep == std::string::npos || sep == 0)
        return std::string();
    const std::size_t start = sep + 3;
    return HostOfAuthority(url.substr(start, url.find_first_of("/?#", start) - start));
}

bool IsOwnInterfaceAddress(const std::string& host)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool found = false;
    for (ifaddrs* a = list; a && !found; a = a->ifa_next) {
        if (!a->ifa_addr)
            continue;
        char text[INET6_ADDRSTRLEN] = {};
        if (a->ifa_addr->sa_family == AF_INET)
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
        else if (a->ifa_addr->sa_family == AF_INET6)
            inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(a->ifa_addr)->sin6_addr, text, sizeof text);
        found = text[0] && toLower(text) == host;
    }
    freeifaddrs(list);
    return found;
}

// A numeric IPv4 or IPv6 address, not a name that merely starts like one
// ("127.0.0.1.example.net" is a name anyone can point anywhere).
bool IsAddressLiteral(const std::string& host)
{
    in6_addr buffer{};
    return inet_pton(AF_INET, host.c_str(), &buffer) == 1 || inet_pton(AF_INET6, host.c_str(), &buffer) == 1;
}

bool NamesThisServer(const std::string& host, HttpServletRequest& request)
{
    if (host.empty())
        return false;
    if (host == "localhost" || (IsAddressLiteral(host) && IsLoopbackAddress(host)) || IsOwnInterfaceAddress(host))
        return true;
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) == 0 && toLower(name) == host)
        return true;
    // A browser on another computer reaches this server by whatever name
    // its network gives it.  A page on the server computer itself must
    // name it by one of its own names above: a foreign name that merely
    // resolves to this computer does not count.
    if (IsLoopbackAddress(request.getRemoteAddr()))
        return false;
    int index = 0;
    return HostOfAuthority(Trimmed(request.getHeader("Host", index))) == host;
}

} // namespace

bool SessionLoggedIn(HttpSession* session)
{
    return session != nullptr && session->hasLogin();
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

bool RequestFromForeignPage(HttpServletRequest& request, std::string* host)
{
    int index = 0;
    std::string page = Trimmed(request.getHeader("Origin", index));
    if (index < 0) {
        index = 0;
        page = Trimmed(request.getHeader("Referer", index));
        if (index < 0)
            return false;
    }
    const std::string named = HostOfUrl(page);
    if (host)
        *host = named.empty() ? page.substr(0, 64) : named;
    return !NamesThisServer(named, request);
}

