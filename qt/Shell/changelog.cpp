#include "qt/Shell/changelog.h"

namespace Tarnwick {

std::string build_date() { return "Mon Mar 16 2026"; }

}  // namespace Tarnwick
