#include "data/Gather/picker.h"

#include "data/Shared/array_velmora.h"

#include <cmath>
#include <iostream>

namespace Tarnwick {

std::vector<float> Picker::getListOfPeaks(const std::shared_ptr<Array_Float_1D>& samples)
{
    m_peakPositions.clear();
    m_peakAmplitudes.clear();
    if (!samples) return {};
    const Array_Float_1D& x = *samples;
    const uint64_t n = x.length;
    for (uint64_t i = 1; i + 1 < n; ++i) {
        const float a = x.get(i - 1);
        const float c = x.get(i);
        const float b = x.get(i + 1);
        if (!(c > 0.0f)) continue;
        if (!((c >= a && c > b) || (c > a && c >= b))) continue;
        const float f = (b - a) * 0.5f;
        const float e = (b + a) * 0.5f - c;
        const float g = -f / (2.0f * e);
        const float position = static_cast<float>(i) + g;
        const float amplitude = e * g * g + f * g + c;
        if (!std::isfinite(position) || !std::isfinite(amplitude)) {
            if (m_badPeakCount < 10)
                std::cout << "Picker::getListOfPeaks "
                          << " BadCounter " << m_badPeakCount << " p " << f << " q " << e << " c " << c
                          << " shift " << g << " max " << amplitude << " data[n+1]  " << b << "  data[n] " << c
                          << " data[n-1] " << a << std::endl;
            ++m_badPeakCount;
            continue;
        }
        m_peakPositions.push_back(position);
        m_peakAmplitudes.push_back(amplitude);
    }
    return m_peakPositions;
}

}  // namespace Tarnwick
