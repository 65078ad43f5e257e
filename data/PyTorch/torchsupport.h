#pragma once

#include <string>

namespace Tarnwick {

// The version of the libtorch the program was built against ("1.13.1").
std::string torch_version_text();

}  // namespace Tarnwick
