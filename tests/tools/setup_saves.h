#pragma once

// A helper of the tests, never of the program.
#ifdef VELMORA_PROGRAM_SOURCE
#error "a test helper is included by a source of the program"
#endif

// The saves of a test's or a benchmark's own set-up: the folders and files it
// makes before the thing it checks runs. One that fails ends the program at
// once, naming the call and where it stands, since nothing after it would mean
// anything. Saves a test checks are checked with its own assertions instead.

#include <cstdio>
#include <cstdlib>

namespace Tarnwick::Test {

inline void setupSaved(bool saved, const char* call, const char* file, int line)
{
    if (saved) return;
    std::fprintf(stderr, "%s:%d: a save of the set-up failed: %s\n", file, line, call);
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace Tarnwick::Test

#define VELMORA_SETUP(call) ::Tarnwick::Test::setupSaved((call), #call, __FILE__, __LINE__)
