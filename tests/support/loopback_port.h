// Loopback ports and names for test servers.
#pragma once

#include <cstdint>

// A TCP port on 127.0.0.1 that was free a moment ago (bound to port 0, then
// released); 0 when none could be had. Another process may take it meanwhile,
// so a caller retries with a new port when its bind fails.
uint16_t PickFreeLoopbackPort();

// A host name the resolver rejects without asking any name server (its first
// label is longer than DNS allows), so a lookup fails without traffic.
constexpr const char kUnresolvableHost[] =
    "no-such-host-with-a-label-far-longer-than-sixty-three-bytes-allowed-by-dns.invalid";
