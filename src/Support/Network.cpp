/*
 * Reports the station's own network identity: the IPv4 addresses its host name resolves to, and
 * the hardware addresses of its non-loopback adapters. Both lists come from system calls and hold
 * no state between calls. The file also holds the help-information mutex, which is created once.
 */
#include "Network.h"

#include <arpa/inet.h>
#include <cstdio>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <set>
#include <unistd.h>

#include "LogFile.h"
#include "StationUtils.h"

MutexHandle helpInfoMutex = nullptr;

std::string GetLocalHostName()
{
    return GetHostName();
}

std::vector<std::string> GetLocalIpAddresses()
{
    std::vector<std::string> out;
    const std::string host = GetLocalHostName();
    if (host.empty())
        return out;
    std::printf("Host name: %s\n", host.c_str());
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0)
        return out;
    // Keeps only the first appearance of each address, so the list has no repeats and stays in
    // resolver order.
    std::set<std::string> seen;
    for (addrinfo* a = res; a; a = a->ai_next) {
        char buf[INET_ADDRSTRLEN] = {};
        // The cast holds because the hints ask for AF_INET only.
        auto* sa = reinterpret_cast<sockaddr_in*>(a->ai_addr);
        if (!inet_ntop(AF_INET, &sa->sin_addr, buf, sizeof buf) || !seen.insert(buf).second)
            continue;
        out.push_back(buf);
        std::printf("IP #%d: %s\n", static_cast<int>(out.size()), buf);
    }
    freeaddrinfo(res);
    return out;
}

std::vector<std::string> GetMacAddresses()
{
    std::vector<std::string> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        logCritical(ZV_HERE, "Invalid return code from GetAdaptersInfo() - %d", -1);
        return out;
    }
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        // Only AF_PACKET entries carry a link-layer address. Entries with no address and loopback
        // devices are skipped.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_PACKET || (i->ifa_flags & IFF_LOOPBACK))
            continue;
        auto* ll = reinterpret_cast<sockaddr_ll*>(i->ifa_addr);
        // The format below reads six bytes, so shorter hardware addresses are skipped.
        if (ll->sll_halen < 6)
            continue;
        char buf[32];
        std::snprintf(buf, sizeof buf, "%02x:%02x:%02x:%02x:%02x:%02x", ll->sll_addr[0], ll->sll_addr[1],
                      ll->sll_addr[2], ll->sll_addr[3], ll->sll_addr[4], ll->sll_addr[5]);
        out.push_back(buf);
    }
    freeifaddrs(list);
    return out;
}

void CreateHelpInfoMutex()
{
    // A second call keeps the existing mutex. If creation fails, the handle stays null and a later
    // call tries again.
    if (helpInfoMutex)
        return;
    helpInfoMutex = createMutex();
    if (!helpInfoMutex)
        logError(ZV_HERE, "Mutex Creation failed");
}
