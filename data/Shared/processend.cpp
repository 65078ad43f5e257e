/*
 * Ends the process; the C++ streams are flushed before stdio, which may hold their text.
 */
#include "data/Shared/processend.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace Tarnwick {

void process_end(int code)
{
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::exit(code);
}

void process_end_at_once(int code) { std::_Exit(code); }

}  // namespace Tarnwick
