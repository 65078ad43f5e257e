/*
 * Turns a gather into a velocity by intercept-time panel and back, reading between samples through
 * cubic interpolators. set_gather builds one interpolator and one offset per trace; forward reads
 * those to fill the panel and builds one interpolator and one velocity per panel row; inverse
 * reads only the row interpolators, not the panel's cells. The paired lists are matched by index,
 * so they must grow together. Each stage first drops what the later code would otherwise read from
 * an earlier run.
 */
#include "data/Shared/radon_linear.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/arrayinterpolator1d.h"
#include "data/Shared/errorreporter.h"

#include <cmath>

namespace Tarnwick {

namespace {

const char* kSource = "data/Shared/radon_linear";

const char* kOffsetTable = "Trace";
const char* kOffsetColumn = "Offset";
constexpr int32_t kDoubleType = 6;
constexpr int32_t kMinTraces = 3;
// Fewest samples a cubic interpolator takes.
constexpr int64_t kMinInterpolatedSamples = 4;

// Sample i of an axis of `count` samples from `first` to `last`; an axis of
// one sample holds its first value.
double axisValue(double first, double last, int32_t i, int32_t count)
{
    // Without this, a count of 1 would divide 0 by 0 and give a NaN.
    if (count < 2) return first;
    // Ends 0 and 100 with 5 samples give 100 * 3 / 4 + 0 = 75 for i = 3.
    return (last - first) * i / (count - 1) + first;
}

}  // namespace

Radon_Linear::Radon_Linear() = default;
Radon_Linear::~Radon_Linear() = default;

void Radon_Linear::set_gather(const std::shared_ptr<Gather>& gather)
{
    // Cleared ahead of the checks, so that a refused gather leaves nothing of the previous one for
    // forward or inverse to use.
    m_gather.reset();
    m_panel.reset();
    m_traceInterpolators.clear();
    m_tauInterpolators.clear();
    m_offsets.clear();
    m_velocities.clear();

    if (!gather || gather->traceCount() < kMinTraces || !gather->headerExists(kOffsetTable, kOffsetColumn)) return;

    m_gather = gather->copy();
    const int32_t offsetIndex = GatherDictionary::findIndex(m_gather, kOffsetTable, kOffsetColumn, kDoubleType);

    // Short traces stay unprepared (their interpolators answer 0), reported
    // once for the gather rather than once per trace.
    bool shortTrace = false;
    const int32_t n = m_gather->traceCount();
    m_traceInterpolators.reserve(static_cast<size_t>(n));
    m_offsets.reserve(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k) {
        const std::shared_ptr<Trace> trace = m_gather->getTrace(k, false);
        const double offset = trace->getHeader(offsetIndex);
        const std::shared_ptr<Array_Float_1D> samples = trace->getSamples();
        auto interpolator = std::make_shared<CubicArrayInterpolator1D>();
        if (samples && samples->length >= static_cast<uint64_t>(kMinInterpolatedSamples))
            interpolator->set_array(samples, 0.0f, trace->m_sampleInterval);
        else
            shortTrace = true;
        // A short trace is pushed too: index k must name the same trace here and in m_offsets, and
        // forward divides by the size of this list.
        m_traceInterpolators.push_back(interpolator);
        m_offsets.push_back(offset);
    }
    if (shortTrace) VELMORA_REPORT("Radon_Linear::set_gather trace of fewer than 4 samples");
}

void Radon_Linear::forward(double tauFirst, double tauLast, int32_t tauCount, double velocityFirst,
                           double velocityLast, int32_t velocityCount)
{
    m_tauInterpolators.clear();
    m_velocities.clear();
    if (m_traceInterpolators.empty()) return;

    // Stored before the checks, so after a refused call these hold the refused values while the
    // panel is null.
    m_tauFirst = tauFirst;
    m_tauLast = tauLast;
    m_tauCount = tauCount;
    m_velocityFirst = velocityFirst;
    m_velocityLast = velocityLast;
    m_velocityCount = velocityCount;

    // The product is taken in 64 bits: 65536 by 65536 is 2^32, which does not fit in 32 bits and
    // could slip under the limit.
    if (tauCount < 1 || velocityCount < 1 ||
        static_cast<int64_t>(tauCount) * static_cast<int64_t>(velocityCount) > kMaxPanelCells) {
        m_panel.reset();
        VELMORA_REPORT("Radon_Linear::forward bad panel size");
        return;
    }
    if (!std::isfinite(tauFirst) || !std::isfinite(tauLast) || !std::isfinite(velocityFirst) ||
        !std::isfinite(velocityLast)) {
        m_panel.reset();
        VELMORA_REPORT("Radon_Linear::forward axis not finite");
        return;
    }

    m_panel = std::make_shared<Array_Float_2D>(velocityCount, tauCount);
    const size_t traces = m_traceInterpolators.size();
    std::vector<double> moveouts(traces);
    // The spacing axisValue gives the columns, so that a row's interpolator and its cells agree on
    // time: 0 to 1000 ms in 251 columns is 4 ms.
    const float tauStep = tauCount > 1 ? static_cast<float>((tauLast - tauFirst) / (tauCount - 1)) : 0.0f;
    // With fewer columns the panel is still filled, but its row interpolators stay unprepared and
    // add 0 in inverse.
    const bool rowsInterpolated = tauCount >= kMinInterpolatedSamples;
    if (!rowsInterpolated) VELMORA_REPORT("Radon_Linear::forward tau count < 4");

    m_tauInterpolators.reserve(static_cast<size_t>(velocityCount));
    m_velocities.reserve(static_cast<size_t>(velocityCount));
    for (int32_t i = 0; i < velocityCount; ++i) {
        const double v = axisValue(velocityFirst, velocityLast, i, velocityCount);
        // The delay depends on the row's velocity and not on tau, so it is worked out once per
        // row. An offset of 300 m at 1500 m/s gives 300 * 1000 / 1500 = 200 ms.
        for (size_t k = 0; k < traces; ++k) moveouts[k] = m_offsets[k] * 1000.0 / v;
        float* row = m_panel->m_data[i];
        for (int32_t j = 0; j < tauCount; ++j) {
            const double tau = axisValue(tauFirst, tauLast, j, tauCount);
            // Every trace counts in the average; a time outside a trace reads 0.
            double sum = 0.0;
            for (size_t k = 0; k < traces; ++k)
                sum += m_traceInterpolators[k]->value(static_cast<float>(tau + moveouts[k]));
            row[j] = static_cast<float>(sum / static_cast<double>(traces));
        }
        auto interpolator = std::make_shared<CubicArrayInterpolator1D>();
        if (rowsInterpolated) interpolator->set_values(row, tauCount, static_cast<float>(tauFirst), tauStep);
        // Pushed together with the row's velocity, since inverse picks rows by the velocity at the
        // same index.
        m_tauInterpolators.push_back(interpolator);
        m_velocities.push_back(v);
    }
    m_panel->minmax_stale = true;
}

void Radon_Linear::inverse(double lowestVelocity, double highestVelocity)
{
    // An empty gather goes in first, so that the early return below does not leave the result of
    // an earlier call.
    m_outputGather = std::make_shared<Gather>();
    if (m_tauInterpolators.size() < 2 || !m_gather) return;

    // Starts from the stored input and not from the last output, so calls with different bands do
    // not build on each other.
    m_outputGather = m_gather->copy();
    const int32_t offsetIndex =
        GatherDictionary::findIndex(m_outputGather, kOffsetTable, kOffsetColumn, kDoubleType);

    // The rows of the band, with their slowness in ms per m.
    std::vector<CubicArrayInterpolator1D*> rows;
    std::vector<double> velocities;
    for (size_t k = 0; k < m_tauInterpolators.size(); ++k) {
        const double v = m_velocities[k];
        // Both ends belong to the band. When no row falls inside it, the sums below are empty and
        // the samples are written as 0.
        if (lowestVelocity <= v && v <= highestVelocity) {
            // Plain pointers are enough here: m_tauInterpolators owns the interpolators and is not
            // changed during this call.
            rows.push_back(m_tauInterpolators[k].get());
            velocities.push_back(v);
        }
    }

    std::vector<double> moveouts(rows.size());
    const int32_t n = m_outputGather->traceCount();
    for (int32_t t = 0; t < n; ++t) {
        const std::shared_ptr<Trace> trace = m_outputGather->getTrace(t, false);
        const std::shared_ptr<Array_Float_1D> samples = trace->getSamples();
        if (!samples) continue;
        const double x = trace->getHeader(offsetIndex);
        const double dt = trace->m_sampleInterval;
        // The same delay as in forward, but subtracted when read: there tau 500 ms took the trace
        // at 700 ms, here the sample at 700 ms takes the row at 700 - 200 = 500 ms.
        for (size_t k = 0; k < rows.size(); ++k) moveouts[k] = x * 1000.0 / velocities[k];
        float* out = samples->m_data;
        for (uint64_t j = 0; j < samples->length; ++j) {
            const double time = static_cast<double>(j) * dt;
            double sum = 0.0;
            for (size_t k = 0; k < rows.size(); ++k) sum += rows[k]->value(static_cast<float>(time - moveouts[k]));
            // The sum is not divided by the number of rows, so a wider band or a finer velocity
            // axis changes the amplitudes.
            out[j] = static_cast<float>(sum);
        }
        samples->minmax_stale = true;
    }
}

}  // namespace Tarnwick
