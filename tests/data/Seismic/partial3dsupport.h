#pragma once

#include "data/Seismic/partial3d_base.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Tarnwick::Test {

// The report of a sparse volume given a cell outside its grid.
inline const std::string kIndex = "index1 < 0 || index1 >= m_length1 || index2 < 0 || index2 >= m_length2";

// The trace of a cell as `get_trace` leaves it in a vector of -1s.
inline std::vector<float> traceOf(Partial3D_Base& v, int32_t i1, int32_t i2)
{
    std::vector<float> out(static_cast<size_t>(v.length3()), -1.0f);
    v.get_trace(i1, i2, out.data());
    return out;
}

}  // namespace Tarnwick::Test
