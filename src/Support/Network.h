// The station's host name, its IPv4 addresses and its network adapters'
// hardware addresses, and the help-information mutex made at start-up.
// The URL codec these go with lives in the support library (UrlCodec.h).
#pragma once

#include <string>
#include <vector>

#include "MutexLock.h"
#include "UrlCodec.h"

// The host's name, "" on failure.
std::string GetLocalHostName();
// The IPv4 addresses the host's own name resolves to, dotted, in the
// resolver's order; each is also printed ("Host name: ...", "IP #n: ...").
std::vector<std::string> GetLocalIpAddresses();
// "%02x:%02x:%02x:%02x:%02x:%02x" for every network adapter with a hardware
// address (the loopback device has none).
std::vector<std::string> GetMacAddresses();

// Made once at start-up with the registry mutexes; nothing waits on it.
extern MutexHandle helpInfoMutex;
void CreateHelpInfoMutex();
