/*
 * Cuts a long list down to its first items and a grouped count of the rest, so the text stays
 * short.
 */
#include "data/Shared/shownlist.h"

#include "data/Shared/utilities.h"

#include <algorithm>
#include <cstdint>

namespace Tarnwick {

std::string shownlist_rest(size_t size, size_t shown)
{
    if (size <= shown) return std::string();
    return "... and " + int_to_text_grouped(static_cast<int64_t>(size - shown)) + " more";
}

std::string shownlist_joined(const std::vector<std::string>& items, const std::string& separator, size_t shown)
{
    std::string text;
    for (size_t i = 0; i < std::min(items.size(), shown); ++i) text += (i ? separator : std::string()) + items[i];
    // Items a, b, c with `shown` 1 give "a, ... and 2 more"; `shown` 0 leaves the separator out.
    if (items.size() > shown) text += (shown ? separator : std::string()) + shownlist_rest(items.size(), shown);
    return text;
}

}  // namespace Tarnwick
