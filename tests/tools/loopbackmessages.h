#pragma once

// A helper of the tests, never of the program.
#ifdef VELMORA_PROGRAM_SOURCE
#error "a test helper is included by a source of the program"
#endif

// Test, benchmark and fuzz processes keep the program's messages on this
// machine: the sender broadcasts to the LAN unless VELMORA_IPC_ADDRESS names
// another destination, and every child these processes start inherits it.
// The shared mains call this before main runs (a static initializer), so not
// even a message sent while setting up reaches the network.

#include <cstdlib>

namespace Tarnwick::Test {

inline constexpr const char* kLoopbackBroadcast = "127.255.255.255";

inline bool keepMessagesOnLoopback()
{
    return setenv("VELMORA_IPC_ADDRESS", kLoopbackBroadcast, 1) == 0;
}

}  // namespace Tarnwick::Test
