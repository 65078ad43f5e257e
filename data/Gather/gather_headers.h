#pragma once

// Header cells read straight from a trace's row, for the loops that visit
// every trace of a gather.

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"

#include <cmath>
#include <cstdint>

namespace Tarnwick {

// Trace::nearestInt64 with its common case in line: a whole number below
// 2^52 in magnitude is its own nearest (above that, x + 0.5 rounds).
inline int64_t headerNearestInt64(double x)
{
    if (std::fabs(x) < 4503599627370496.0) {
        const auto i = static_cast<int64_t>(x);
        if (static_cast<double>(i) == x) return i;
    }
    return Trace::nearestInt64(x);
}

// The header's nearest int64 as getHeaderInt64 gives it, read from the row
// directly where the slot lies inside it.
inline int64_t headerInt64(Trace& t, int32_t slot)
{
    const Array_Double_1D* row = t.m_headers.get();
    if (row && slot >= 0 && static_cast<uint64_t>(slot) < row->length)
        return headerNearestInt64(row->m_data[slot]);
    return t.getHeaderInt64(slot);
}

}  // namespace Tarnwick
