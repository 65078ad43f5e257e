/*
 * Makes training traces for first-break picking from the layout of a given gather. On a copy, each
 * trace gets a wavelet with random onset and frequency plus Gaussian noise, and the onset is
 * stored as its pick. Sample count and interval are fixed at construction. The random engine is a
 * member and runs on from call to call, so equal gathers give different traces, and one generator
 * must not serve two threads at once.
 */
#include "data/Gather/synthetictraininggenerator.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/hdr.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Tarnwick {

// Replaces unusable arguments: a count below 1 becomes 1, and an interval that is not above zero
// becomes 4 ms. The trace length is therefore positive, as the onset range needs.
SyntheticTrainingGenerator::SyntheticTrainingGenerator(int32_t sampleCount, float sampleInterval)
    : m_sampleCount(std::max(1, sampleCount)),
      m_sampleInterval(sampleInterval > 0.0f ? sampleInterval : 4.0f),
      m_random(std::random_device{}())
{
}

std::shared_ptr<Gather> SyntheticTrainingGenerator::process(const std::shared_ptr<Gather>& gather)
{
    if (!gather) return std::make_shared<Gather>();
    std::shared_ptr<Gather> copy = gather->copy();
    copy->m_sampleInterval = m_sampleInterval;
    copy->m_samplesPerTrace = m_sampleCount;
    const int32_t pick = copy->headerIndexAdd(Hdr::Trace, Hdr::Pick_User, 6);
    const double length = m_sampleCount * static_cast<double>(m_sampleInterval);
    // Keeps the onset away from both ends: 300 samples of 4 ms make 1200 ms, so onsets fall
    // between 120 and 960 ms.
    std::uniform_real_distribution<double> onset(0.1 * length, 0.8 * length);
    std::uniform_real_distribution<double> frequency(15.0, 45.0);
    std::uniform_real_distribution<double> noiseLevel(0.0, 0.3);
    std::normal_distribution<double> noise(0.0, 1.0);
    const int32_t n = copy->traceCount();
    for (int32_t i = 0; i < n; ++i) {
        const std::shared_ptr<Trace> trace = copy->getTrace(i, false);
        const double t0 = onset(m_random);
        const double f = frequency(m_random);
        const double level = noiseLevel(m_random);
        // The wavelet peaks a quarter period after the first break.
        const double peak = t0 + 250.0 / f;
        auto samples = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(m_sampleCount));
        for (int32_t k = 0; k < m_sampleCount; ++k) {
            const double t = k * static_cast<double>(m_sampleInterval);
            const double tau = (t - peak) * 0.001;
            const double a = M_PI * M_PI * f * f * tau * tau;
            double v = (1.0 - 2.0 * a) * std::exp(-a);
            // Silences the wavelet before the onset, so that the stored pick marks the first
            // signal. A quarter period before the peak, a is about 0.617 at any frequency, so the
            // signal sets in with a step to about -0.13.
            if (t < t0) v = 0.0;
            // The wavelet peaks at 1, so the level is the noise's standard deviation as a fraction
            // of that peak, up to 0.3.
            samples->m_data[k] = static_cast<float>(v + level * noise(m_random));
        }
        trace->m_startTime = 0.0f;
        trace->m_timeShift = 0.0f;
        trace->m_sampleInterval = m_sampleInterval;
        trace->setSampleArray(samples);
        trace->setHeader(pick, t0);
    }
    return copy;
}

}  // namespace Tarnwick
