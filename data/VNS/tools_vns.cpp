/*
 * Fills an array with node depths whose intervals grow linearly and add up to the total depth.
 */
#include "data/VNS/tools_vns.h"

#include "data/Shared/array_velmora.h"

#include <algorithm>

namespace Tarnwick {

void Tools_VNS::depth_ratio(const std::shared_ptr<Array_Float_1D>& depths, double ratio, double totalDepth)
{
    if (!depths) return;
    const int64_t n = static_cast<int64_t>(depths->length);
    if (n < 3) return;
    const double r = std::max(1.0, ratio);
    // Not a number counts as the least depth.
    const double d = totalDepth > 10.0 ? totalDepth : 10.0;
    // With n = 5, ratio 4 and depth 100, c is 1, the units 1 + 2 + 3 + 4 make 10, u is 10, and the
    // depths are 0, 10, 30, 60, 100.
    const double c = (r - 1.0) / static_cast<double>(n - 2);
    double units = 0.0;
    for (int64_t e = 0; e <= n - 2; ++e) units += 1.0 + e * c;
    const double u = d / units;
    double depth = 0.0;
    depths->m_data[0] = 0.0f;
    for (int64_t j = 1; j < n; ++j) {
        depth += u * (1.0 + (j - 1) * c);
        depths->m_data[j] = static_cast<float>(depth);
    }
    depths->minmax_stale = true;
}

}  // namespace Tarnwick
