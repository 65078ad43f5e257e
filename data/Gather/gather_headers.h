#pragma once

// Header cells read straight from a trace's row, for the loops that visit
// every trace of a gather.

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"

#include <cstdint>

namespace Tarnwick {

// The header as getHeader gives it, read from the row directly where the
// slot lies inside it.
inline double headerValue(Trace& t, int32_t slot)
{
    const Array_Double_1D* row = t.m_headers.get();
    if (row && slot >= 0 && static_cast<uint64_t>(slot) < row->length) return row->m_data[slot];
    return t.getHeader(slot);
}

// The header's nearest int64 as getHeaderInt64 gives it, read from the row
// directly where the slot lies inside it.
inline int64_t headerInt64(Trace& t, int32_t slot)
{
    return Trace::nearestInt64(headerValue(t, slot));
}

// setHeader, written into the row directly where the slot lies inside it.
inline void setHeaderValue(Trace& t, int32_t slot, double value)
{
    Array_Double_1D* row = t.m_headers.get();
    if (row && slot >= 0 && static_cast<uint64_t>(slot) < row->length) {
        row->m_data[slot] = value;
        row->minmax_stale = true;
        return;
    }
    t.setHeader(slot, value);
}

}  // namespace Tarnwick
