/*
 * Adds the traces of a gather into one array, as a plain sum that is not divided by the trace
 * count. One method first sets polarity, then resamples each trace onto the caller's time axis;
 * the other adds the leading traces sample by sample and ignores their start times.
 */
#include "data/Gather/gather.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/arrayinterpolator1d.h"
#include "data/Shared/errorreporter.h"

#include <algorithm>

namespace Tarnwick {

namespace {
const char* kSource = "data/Gather/gather_stack";
}  // namespace

std::shared_ptr<Array_Float_1D> Gather::stack(double t0, float dt, int32_t n)
{
    const auto count = static_cast<uint64_t>(std::clamp(n, 1, kMaxSamplesPerTrace));
    auto sum = std::make_shared<Array_Float_1D>(count);
    sum->resize(count);
    const int32_t traces = traceCount();
    if (traces == 0) return sum;
    applyPolarity();

    CubicArrayInterpolator1D interpolator;
    auto scratch = std::make_shared<Array_Float_1D>(count);
    scratch->resize(count);
    int64_t tooShort = 0;
    for (int32_t i = 0; i < traces; ++i) {
        Trace& t = *getTrace(i, false);
        const std::shared_ptr<Array_Float_1D> x = t.getSamples();
        // The interpolator would report every such trace.
        if (x->length < 4) {
            ++tooShort;
            continue;
        }
        // The time shift moves the trace on the axis: a start of 0.5 with a shift of -0.1 puts its
        // first sample at 0.4.
        interpolator.set_array(x, t.m_startTime + t.m_timeShift, t.m_sampleInterval);
        interpolator.fill_array(scratch, static_cast<float>(t0), dt);
        for (uint64_t k = 0; k < count; ++k) sum->m_data[k] += scratch->m_data[k];
    }
    // The sums were written straight through m_data, so any cached minimum and maximum are out of
    // date.
    sum->minmax_stale = true;
    if (tooShort > 0)
        VELMORA_REPORT("Gather::stack: " + std::to_string(tooShort) + " traces shorter than 4 samples left out");
    return sum;
}

// The count is held to 1..traceCount: 0 or less gives trace 0 alone, and 50 asked of 12 traces
// sums 12.
std::shared_ptr<Array_Float_1D> Gather::stackFirstTraces(int32_t m)
{
    const int32_t traces = traceCount();
    if (traces == 0) return std::make_shared<Array_Float_1D>(5);
    const int32_t k = std::max(1, std::min(m, traces));
    const uint64_t length = getTrace(0, false)->getSamples()->length;
    auto sum = std::make_shared<Array_Float_1D>(length);
    sum->resize(length);
    for (int32_t i = 0; i < k; ++i) {
        const std::shared_ptr<Array_Float_1D> x = getTrace(i, false)->getSamples();
        // A shorter trace adds the samples it has; a longer one is cut to
        // trace 0's length.
        const uint64_t n = std::min(length, x->length);
        for (uint64_t j = 0; j < n; ++j) sum->m_data[j] += x->m_data[j];
    }
    sum->minmax_stale = true;
    return sum;
}

}  // namespace Tarnwick
