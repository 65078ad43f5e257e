/*
 * Follows a ray through layers whose velocity depends on direction. ray_angle reads the angle
 * already stored in the layer below, so angles have to be worked out from the bottom upward.
 * update_path comes after it and needs the layer's thickness as well.
 */
#include "data/DelayTime/delaytime_vti.h"

#include <algorithm>
#include <cmath>

namespace Tarnwick {

double DelayTime_VTI_Layer::velocity(double theta) const
{
    const double s = std::sin(theta);
    const double c = std::cos(theta);
    const double s2 = s * s;
    return m_v0 * (1.0 + m_delta * s2 * c * c + m_epsilon * s2);
}

double DelayTime_VTI_Layer::ray_angle(const DelayTime_VTI_Layer& below)
{
    const double sb = std::sin(below.m_angle);
    const double vb = below.velocity(below.m_angle);
    // Zero where sin(theta) / v(theta) = sb / vb.
    const auto misfit = [&](double theta) { return std::fabs(velocity(theta) * sb - std::sin(theta) * vb); };

    double d = std::asin(std::min(0.99999, sb * m_v0 / vb));
    double g = misfit(d);
    double h = 0.2;
    for (int pass = 0; pass < 6; ++pass) {
        // Both bounds are fixed before the scan, so a better angle found midway does not shift the
        // samples. The first pass steps by at most 0.02 rad and the next reaches 0.06 to each
        // side, which still covers the neighbours of the best sample. The upper bound lies just
        // under pi/2, where the tangent is still finite.
        const double lo = std::max(1e-9, d - h);
        const double hi = std::min(1.570796326, d + h);
        for (int i = 0; i <= 20; ++i) {
            const double theta = lo + i * (hi - lo) / 20.0;
            const double m = misfit(theta);
            if (m < g) {
                g = m;
                d = theta;
            }
        }
        h *= 0.3;
    }
    m_angle = d;
    return d;
}

void DelayTime_VTI_Layer::update_path()
{
    const double c = std::cos(m_angle);
    m_rayLength = m_thickness / c;
    m_horizontalDistance = m_thickness * std::tan(m_angle);
    m_time = m_rayLength / velocity(m_angle);
}

DelayTime_VTI::DelayTime_VTI()
{
    m_layers.reserve(kLayers);
    for (int32_t i = 0; i < kLayers; ++i) m_layers.push_back(std::make_shared<DelayTime_VTI_Layer>());
}

}  // namespace Tarnwick
