#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Tarnwick {

class Array_Float_1D;

// First-break picking primitives shared by the picking tools. Holds per-object
// state (the latest peak lists and a counter): one thread uses a picker.
class Picker {
public:
    Picker() = default;

    // Positive local maxima of the samples, each refined by the parabola
    // through the sample and its two neighbours. Refills m_peakPositions
    // (fractional sample indices, increasing) and m_peakAmplitudes, and
    // returns a copy of the positions. A peak whose refinement is not finite
    // is dropped and counted in m_badPeakCount.
    std::vector<float> getListOfPeaks(const std::shared_ptr<Array_Float_1D>& samples);

    std::vector<float> m_peakPositions;
    std::vector<float> m_peakAmplitudes;
    int64_t m_badPeakCount = 0;
};

}  // namespace Tarnwick
