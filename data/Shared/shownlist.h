#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Tarnwick {

// How many items of a list a summary, a dump or a message names: the rest
// are counted ("... and 99,800 more"), so that a list of 100,000 files
// makes no summary of megabytes.
constexpr size_t kShownListItems = 200;

// The line, or the last item, that stands for the items of a list of
// `size` that are not shown when `shown` are: "... and N more" (N grouped
// by thousands); empty when every item is shown.
std::string shownlist_rest(size_t size, size_t shown = kShownListItems);

// The first `shown` items joined by `separator`, then, when there are more,
// `separator` and shownlist_rest.
std::string shownlist_joined(const std::vector<std::string>& items, const std::string& separator,
                             size_t shown = kShownListItems);

}  // namespace Tarnwick
