#pragma once

#include <map>

namespace Tarnwick {

// The pixel height of "Courier" text for each point size 6..40, measured once
// per process; plot strips size their text rows from it.
class CourierHeightTable {
public:
    static constexpr int kSmallest = 6;
    static constexpr int kLargest = 40;

    // Built on first use (thread-safe).
    static CourierHeightTable& instance();
    // The height of 12-point text.
    int height() const;
    // The height for a point size clamped into 6..40.
    int height(int points) const;

    std::map<int, int> m_heights;

private:
    CourierHeightTable();
};

}  // namespace Tarnwick
