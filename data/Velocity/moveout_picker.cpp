/*
 * Searches for the velocity and eta whose corrected traces stack with the most energy in a window.
 * Loading gives each trace an entry with its interpolator and offset; the search then sizes the
 * window arrays and evaluates one trial pair after another. Evaluation and coherence share scratch
 * arrays, the stack and the per-trace windows, which hold just the latest trial. Loading therefore
 * comes before picking, and coherence follows an evaluation of the wanted pair.
 */
#include "data/Velocity/moveout_picker.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/arrayinterpolator1d.h"
#include "data/Velocity/moveout.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace Tarnwick {

Moveout_Picker::Moveout_Picker_Entry::Moveout_Picker_Entry() : m_interp(std::make_shared<CubicArrayInterpolator1D>())
{
}

void Moveout_Picker::Moveout_Picker_Entry::window_resize(int32_t length)
{
    const auto n = static_cast<uint64_t>(std::max<int32_t>(length, 0));
    if (!m_samples || m_samples->length != n) m_samples = std::make_shared<Array_Float_1D>(n);
}

Moveout_Picker::Moveout_Picker(float time0, float digi, int32_t count)
    : m_time0(time0),
      m_digi(digi),
      m_count(count),
      m_moveout(std::make_shared<Moveout>(time0, digi, count)),
      m_stack(std::make_shared<Array_Float_1D>(10))
{
}

void Moveout_Picker::gather_set(const std::shared_ptr<Gather>& gather)
{
    std::vector<std::shared_ptr<Gather>> list;
    if (gather) list.push_back(gather);
    gathers_set(list);
}

void Moveout_Picker::gathers_set(const std::vector<std::shared_ptr<Gather>>& gathers)
{
    // Cleared before the minimum check, so a null or too small load cannot leave the previous
    // traces pickable.
    m_ready = false;
    m_traceCount = 0;
    int64_t total = 0;
    for (const auto& g : gathers)
        if (g) total += g->traceCount();
    if (total < kMinTraces) return;
    m_maxOffset = 10.0;
    // Entries are reused by later loads and the list never shrinks, so it can be longer than
    // m_traceCount; loops over loaded traces must stop at m_traceCount.
    while (static_cast<int64_t>(m_entries.size()) < total + kSpareEntries)
        m_entries.push_back(std::make_shared<Moveout_Picker_Entry>());
    for (const auto& g : gathers) {
        if (!g) continue;
        int32_t offsetSlot = 0, azimuthSlot = 0;
        {
            std::lock_guard<std::recursive_mutex> lock(g->m_mutex);
            offsetSlot = g->headerIndexAdd("Trace", "Offset", 6);
            azimuthSlot = g->headerIndexAdd("Trace", "Azimuth", 6);
        }
        const int32_t traces = g->traceCount();
        for (int32_t t = 0; t < traces; ++t) {
            const auto trace = g->getTrace(t, false);
            Moveout_Picker_Entry& e = *m_entries[static_cast<size_t>(m_traceCount)];
            e.m_start = trace->m_startTime + trace->m_timeShift;
            e.m_interval = trace->m_sampleInterval;
            e.m_interp->set_array(trace->getSamples(), e.m_start, e.m_interval);
            e.m_offset = static_cast<float>(trace->getHeader(offsetSlot));
            e.m_azimuth = static_cast<float>(trace->getHeader(azimuthSlot));
            ++m_traceCount;
            m_maxOffset = std::max(m_maxOffset, static_cast<double>(e.m_offset));
        }
    }
    m_ready = true;
}

float Moveout_Picker::weight(const Moveout_Picker_Entry& entry) const
{
    // With a largest offset of 3000, offset 0 weighs 0.2, 1500 weighs 0.7 and 3000 weighs 1.2.
    return m_offsetWeighting ? static_cast<float>(entry.m_offset / m_maxOffset + 0.2) : 1.0f;
}

double Moveout_Picker::evaluate(double velocity, double eta, float windowStart)
{
    float* stack = m_stack->m_data;
    const int32_t w = m_windowSamples;
    std::fill(stack, stack + w, 0.0f);
    for (int32_t n = 0; n < m_traceCount; ++n) {
        Moveout_Picker_Entry& e = *m_entries[static_cast<size_t>(n)];
        float* window = e.m_samples->m_data;
        std::fill(window, window + w, 0.0f);
        const float f = weight(e);
        const double x = e.m_offset;
        for (int32_t l = 0; l < w; ++l) {
            const float t0 = static_cast<float>(l) * m_digi + windowStart;
            const double t = Moveout::time_eta(t0, x, velocity, eta);
            // The floor also mutes window times before zero: t0 = -50 with a moveout time of 60
            // gives 60 / 0.001 = 60000, far over the limit. The negated test below rejects NaN
            // too.
            const double r = t / std::max(static_cast<double>(t0), 0.001);
            if (!(r < m_stretchLimit)) continue;
            const float a = 0.1f * e.m_interp->value(static_cast<float>(t));
            window[l] = a;
            stack[l] += f * a;
        }
    }
    double energy = 0.0;
    for (int32_t l = 0; l < w; ++l) energy += static_cast<double>(stack[l]) * stack[l];
    return energy;
}

double Moveout_Picker::coherence() const
{
    const float* stack = m_stack->m_data;
    double total = 0.0;
    int64_t count = 0;
    for (int32_t n = 0; n < m_traceCount; ++n) {
        const float* trace = m_entries[static_cast<size_t>(n)]->m_samples->m_data;
        double tt = 0.0, ss = 0.0, ts = 0.0;
        for (int32_t l = 0; l < m_windowSamples; ++l) {
            tt += static_cast<double>(trace[l]) * trace[l];
            ss += static_cast<double>(stack[l]) * stack[l];
            ts += static_cast<double>(trace[l]) * stack[l];
            // The sums keep running through the window and a correlation is added at each sample,
            // so the mean is taken over growing prefixes and early samples affect more terms than
            // late ones. Prefixes where the trace or the stack is still zero are skipped, as they
            // would divide by zero.
            if (tt > 0.0 && ss > 0.0) {
                total += ts / std::sqrt(tt * ss);
                ++count;
            }
        }
    }
    return count > 1 ? total / static_cast<double>(count) : 0.0;
}

void Moveout_Picker::pick(float time, float etaMin, float etaMax, float velocityMin, float velocityMax)
{
    m_velocityPicked = (velocityMin + velocityMax) / 2.0f;
    m_etaPicked = (etaMin + etaMax) / 2.0f;
    m_coherence = 0.0f;
    if (!m_ready) return;

    int32_t w = static_cast<int32_t>(std::floor(m_windowLength / m_digi + 0.5f));
    if (w <= 10) w = 10;
    m_windowSamples = w;
    for (auto& e : m_entries) e->window_resize(w);
    if (m_stack->length != static_cast<uint64_t>(w)) m_stack = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(w));
    const float windowStart = time - m_windowLength / 2.0f;

    // Velocities 1500 to 3000 give the centre 2250 and a step of 250, so -3 and 3 land on the
    // ends; the next repetition steps by 100.
    double dv = (static_cast<double>(velocityMax) - velocityMin) / 6.0;
    double de = (static_cast<double>(etaMax) - etaMin) / 6.0;
    double best = 0.0;
    for (int repetition = 0; repetition < 6; ++repetition) {
        // The centre is copied because the picked values change whenever a candidate wins, while
        // the grid must stay around one point.
        const double cv = m_velocityPicked;
        const double ce = m_etaPicked;
        for (int a = -3; a <= 3; ++a)
            for (int b = -3; b <= 3; ++b) {
                const double v = cv + a * dv;
                const double eta = ce + b * de;
                const double energy = evaluate(v, eta, windowStart);
                if (energy > best) {
                    best = energy;
                    m_velocityPicked = static_cast<float>(v);
                    m_etaPicked = static_cast<float>(eta);
                    m_coherence = 0.0f;
                }
            }
        dv *= 0.4;
        de *= 0.4;
    }
    // The scratch arrays still hold the last trial, not the winner, so the winner is evaluated
    // again before its coherence is measured.
    evaluate(m_velocityPicked, m_etaPicked, windowStart);
    m_coherence = static_cast<float>(coherence());
}

}  // namespace Tarnwick
