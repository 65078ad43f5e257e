/*
 * Subtracts from the summed vertical gather what a sliding straight-line fit predicts from the
 * summed horizontal one. compute walks the traces: select_trace publishes the sample arrays as
 * members, fit_lines fills slope and intercept from them, and compute takes the residual. Those
 * members are shared working state, so calls on one object must not overlap. rescale changes the
 * summed gathers in place and has to precede compute, which reads them.
 */
#include "data/SWI/swi_particlemotionanalysis.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/math.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <random>

namespace Tarnwick {

namespace {

std::shared_ptr<Array_Float_1D> traceSamples(const std::shared_ptr<Gather>& gather, int32_t index)
{
    return gather->getTrace(index, false)->getSamples();
}

// Weighs samples equally, however long their trace: traces {1, -3} and {2} give 6 / 3 = 2. A
// gather without samples gives 0.
double meanAbs(const std::shared_ptr<Gather>& gather)
{
    double sum = 0.0;
    double count = 0.0;
    const int32_t n = gather->traceCount();
    for (int32_t t = 0; t < n; ++t) {
        const auto s = traceSamples(gather, t);
        for (uint64_t j = 0; j < s->length; ++j) sum += std::fabs(static_cast<double>(s->m_data[j]));
        count += static_cast<double>(s->length);
    }
    return count > 0.0 ? sum / count : 0.0;
}

// The fill also runs on a reused array, so samples the fit does not reach read 0, not values of an
// earlier trace.
void ensureLength(std::shared_ptr<Array_Float_1D>& a, uint64_t n)
{
    if (!a || a->length != n) a = std::make_shared<Array_Float_1D>(n);
    a->fill(0.0f);
}

}  // namespace

bool SWI_ParticleMotionAnalysis::is_ready() const
{
    if (!horizontal || !vertical || !summed_horizontal || !summed_vertical) return false;
    const int32_t n = horizontal->traceCount();
    return n > 2 && vertical->traceCount() == n && summed_horizontal->traceCount() == n &&
           summed_vertical->traceCount() == n;
}

void SWI_ParticleMotionAnalysis::select_trace(int32_t index)
{
    if (!is_ready()) return;
    selected_trace = std::min(std::max(index, 0), horizontal->traceCount() - 1);
    samples_horizontal = traceSamples(horizontal, selected_trace);
    samples_vertical = traceSamples(vertical, selected_trace);
    samples_summed_horizontal = traceSamples(summed_horizontal, selected_trace);
    samples_summed_vertical = traceSamples(summed_vertical, selected_trace);
}

void SWI_ParticleMotionAnalysis::fit_lines(int32_t windowLength)
{
    if (!is_ready()) return;
    select_trace(selected_trace);
    // An even length widens to the next odd window: 10 gives h = 5, hence 11 samples. The
    // arithmetic is signed, so on a trace shorter than the window the loop does not run.
    const int64_t h = std::min(std::max(windowLength, 3), 99) / 2;
    const uint64_t length = samples_summed_horizontal->length;
    ensureLength(slope, length);
    ensureLength(intercept, length);
    ensureLength(slope_copy, length);
    // A shorter vertical trace limits the fit to the samples both hold.
    const int64_t n = static_cast<int64_t>(std::min(length, samples_summed_vertical->length));
    const float* x = samples_summed_horizontal->m_data;
    const float* y = samples_summed_vertical->m_data;
    // Every centre whose whole window lies on the trace, the last one
    // included, so that the residual band never meets an unfitted sample.
    LineFit fit;
    for (int64_t i = h; i < n - h; ++i) {
        fit.reset();
        for (int64_t j = i - h; j <= i + h; ++j) fit.add(x[j], y[j]);
        const float a = static_cast<float>(fit.a());
        slope->m_data[i] = a;
        intercept->m_data[i] = static_cast<float>(fit.b());
        slope_copy->m_data[i] = a;
    }
}

void SWI_ParticleMotionAnalysis::compute(int32_t windowLength)
{
    // Dropped first, so a call that is not ready leaves no older result behind.
    result.reset();
    if (!is_ready()) return;
    result = summed_vertical->copy();
    // The limit is 159 here but 99 in fit_lines, so c is never below h and each residual has a
    // fitted line. With length 21 and 100 samples, the fit covers 10 to 89 and the residual 11 to
    // 89.
    const int32_t w = std::min(std::max(windowLength, 3), 159);
    const int64_t c = w / 2;
    const int32_t traces = result->traceCount();
    for (int32_t t = 0; t < traces; ++t) {
        select_trace(t);
        fit_lines(w);
        const auto out = traceSamples(result, t);
        out->fill(0.0f);
        const int64_t n = static_cast<int64_t>(
            std::min({out->length, samples_summed_horizontal->length, samples_summed_vertical->length}));
        const float* x = samples_summed_horizontal->m_data;
        const float* y = samples_summed_vertical->m_data;
        for (int64_t j = c + 1; j < n - c; ++j) out->m_data[j] = y[j] - (slope->m_data[j] * x[j] + intercept->m_data[j]);
        out->minmax_stale = true;
    }
}

void SWI_ParticleMotionAnalysis::rescale()
{
    if (!is_ready()) return;
    const double avgDx = meanAbs(summed_horizontal);
    const double avgDz = meanAbs(summed_vertical);
    // One factor serves both gathers and keeps their amplitude ratio: means of 2 and 6 average 4,
    // the factor is 2500, and the means become 5000 and 15000. The floor avoids dividing by zero
    // for silent gathers.
    const double avg = std::max(1e-12, (avgDz + avgDx) / 2.0);
    const double scalar = 10000.0 / avg;
    std::cout << "SWI_ParticleMotionAnalysis::rescale() avg_dz " << avgDz << "\n"
              << "SWI_ParticleMotionAnalysis::rescale() avg_dx " << avgDx << "\n"
              << "SWI_ParticleMotionAnalysis::rescale() avg " << avg << "\n"
              << "SWI_ParticleMotionAnalysis::rescale() scalar " << scalar << std::endl;
    std::random_device device;
    std::mt19937 generator(device());
    std::uniform_real_distribution<double> noise(-0.1, 0.1);
    const float factor = static_cast<float>(scalar);
    // The two must be separate objects, as a shared one would be scaled twice. The noise is seeded
    // afresh, so results differ slightly between runs.
    for (const auto& gather : {summed_vertical, summed_horizontal}) {
        const int32_t n = gather->traceCount();
        for (int32_t t = 0; t < n; ++t) {
            const auto s = traceSamples(gather, t);
            for (uint64_t j = 0; j < s->length; ++j) s->m_data[j] *= factor;
            for (uint64_t j = 0; j < s->length; ++j) s->m_data[j] += static_cast<float>(noise(generator));
            s->minmax_stale = true;
        }
    }
}

}  // namespace Tarnwick
