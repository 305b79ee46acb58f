/*
 * Checks the host lookups against the system: the name must equal gethostname, every reported
 * address must parse as IPv4, and every MAC must be six lower-case hex pairs. It also checks that
 * a second CreateHelpInfoMutex call keeps the first handle.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <regex>
#include <unistd.h>

#include "LogFile.h"
#include "Network.h"

namespace {

TEST(NetworkLookup, HostNameAddressesAndAdapters)
{
    setLogEcho(false);
    char name[256] = {};
    ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
    EXPECT_EQ(GetLocalHostName(), name);

    for (const std::string& address : GetLocalIpAddresses()) {
        in_addr parsed{};
        EXPECT_EQ(inet_pton(AF_INET, address.c_str(), &parsed), 1) << address;
    }
    const std::regex mac("^[0-9a-f]{2}(:[0-9a-f]{2}){5}$");
    for (const std::string& m : GetMacAddresses()) {
        EXPECT_TRUE(std::regex_match(m, mac)) << m;
        EXPECT_NE(m, "00:00:00:00:00:00");   // the loopback device is not an adapter
    }
}

TEST(NetworkLookup, HelpInfoMutexIsMadeOnce)
{
    CreateHelpInfoMutex();
    MutexHandle first = helpInfoMutex;
    ASSERT_NE(first, nullptr);
    CreateHelpInfoMutex();
    EXPECT_EQ(helpInfoMutex, first);
}

} // namespace
