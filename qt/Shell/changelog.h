#pragma once

#include <string>

namespace Tarnwick {

// The build-date text of the program ("Mon Mar 16 2026"); it ends every
// window title. The change log shown by the launcher joins it here.
std::string build_date();

}  // namespace Tarnwick
