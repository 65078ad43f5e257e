#include "data/Gather/synthetictraininggenerator.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/hdr.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <mutex>

namespace Tarnwick {

namespace {

// U(lo, hi) from r uniform in [-1, 1).
class Draw {
public:
    Draw() : m_engine(std::random_device{}()), m_unit(-1.0, 1.0) {}
    double operator()(double lo, double hi) { return m_unit(m_engine) * (hi - lo) * 0.5 + (hi + lo) * 0.5; }

private:
    std::mt19937 m_engine;
    std::uniform_real_distribution<double> m_unit;
};

struct Term {
    double phase;
    double frequency;
    double amplitude;
};

float curveTime(double base, const Term (&terms)[3], int traces, int i)
{
    float t = static_cast<float>(base);
    for (const Term& term : terms)
        t += static_cast<float>(term.amplitude * std::cos(term.frequency * 6.28 / traces * i + term.phase));
    return t;
}

}  // namespace

SyntheticTrainingGenerator::SyntheticTrainingGenerator(int samples, float sample_interval)
    : m_samples(std::max(samples, 1)),
      m_sampleInterval(sample_interval),
      m_work(std::make_shared<Array_Float_1D>(static_cast<uint64_t>(m_samples))),
      m_trace(std::make_shared<Array_Float_1D>(static_cast<uint64_t>(m_samples)))
{
}

SyntheticTrainingGenerator::~SyntheticTrainingGenerator() = default;

std::shared_ptr<Gather> SyntheticTrainingGenerator::process(const std::shared_ptr<Gather>& gather)
{
    if (!gather) return nullptr;
    const int traces = gather->traceCount();
    if (traces < 1) return nullptr;
    if (traceLength() - kEdge < kEdge) {
        std::cout << "SyntheticTrainingGenerator::process trace length " << traceLength()
                  << " ms leaves no room for first breaks" << std::endl;
        return nullptr;
    }
    if (static_cast<int>(m_trace->length) != m_samples) {
        m_trace = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(m_samples));
        m_work = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(m_samples));
    }
    generate(traces);

    std::shared_ptr<Gather> out = gather->copy();
    out->m_sampleInterval = m_sampleInterval;
    out->m_samplesPerTrace = m_samples;
    int32_t hPick;
    {
        std::lock_guard<std::recursive_mutex> lock(out->m_mutex);
        hPick = out->m_dictionary->addEntry(Hdr::Trace, Hdr::Pick_User, 6);
    }
    const int n = std::min(traces, out->traceCount());
    for (int i = 0; i < n; ++i) {
        std::memcpy(m_trace->m_data, m_data->m_data[i], sizeof(float) * static_cast<size_t>(m_samples));
        Trace& trace = *out->getTrace(i, false);
        trace.m_startTime = 0.0f;
        trace.m_timeShift = 0.0f;
        trace.m_sampleInterval = m_sampleInterval;
        trace.setSampleArray(m_trace);
        trace.resetInterpolator();
        trace.setHeader(hPick, m_picks->get(static_cast<uint64_t>(i)));
    }
    return out;
}

void SyntheticTrainingGenerator::generate(int traces)
{
    m_traces = std::max(traces, 1);
    if (!m_data || m_data->length1 != m_traces || m_data->length2 != m_samples) {
        m_data = std::make_shared<Array_Float_2D>(m_traces, m_samples);
        m_picks = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(m_traces));
    }
    m_data->fill(0.0f);
    add_noise();
    add_events();
}

void SyntheticTrainingGenerator::add_noise()
{
    Draw u;
    const double ceiling = u(2.0, 20.0);
    const size_t bytes = sizeof(float) * static_cast<size_t>(m_samples);
    for (int j = 0; j < m_traces; ++j) {
        std::memcpy(m_trace->m_data, m_data->m_data[j], bytes);
        const double level = u(0.2, ceiling);
        for (int k = 0; k < m_samples; ++k) m_work->m_data[k] = static_cast<float>(u(-1.0, 1.0) * level);
        const int smoothings = 1 + static_cast<int>(std::floor(2.0 * (u(-1.0, 1.0) + 1.0)));
        for (int s = 0; s < smoothings; ++s) m_work->smooth3();
        for (int k = 0; k < m_samples; ++k) m_trace->m_data[k] += m_work->m_data[k];
        std::memcpy(m_data->m_data[j], m_trace->m_data, bytes);
    }
}

void SyntheticTrainingGenerator::add_events()
{
    Draw u;
    const double L = traceLength();
    const double latest = L - kEdge;
    const double q = u(-1.0, 1.0);
    const double s = u(-1.0, 1.0);
    const double e = u(-1.0, 1.0);
    // Below 580 ms the drawn base time may leave the window: clamp it back.
    const double base = std::clamp(u(L / 2.0 - 220.0, L / 2.0 + 220.0), static_cast<double>(kEdge), latest);

    Term terms[3] = {{u(-3.14, 3.14), u(0.2, 0.7), u(0.10 * latest, 0.12 * latest)},
                     {u(-3.14, 3.14), u(1.5, 2.5), u(0.05 * latest, 0.07 * latest)},
                     {u(-3.14, 3.14), u(2.5, 3.0), u(0.04 * latest, 0.06 * latest)}};
    for (int round = 0; round < kMaxShrinkRounds; ++round) {
        bool inside = true;
        for (int i = 0; i < m_traces && inside; ++i) {
            const float t = curveTime(base, terms, m_traces, i);
            inside = t >= kEdge && t <= latest;
        }
        if (inside) break;
        for (Term& term : terms) term.amplitude *= 0.7;
    }

    const int wavelets = static_cast<int>(std::trunc(10.0 * q + 10.0)) + 1;
    const double spacing = 65.0 + 25.0 * s;
    const double decay = 0.6 + 0.2 * e;
    const size_t bytes = sizeof(float) * static_cast<size_t>(m_samples);
    for (int i = 0; i < m_traces; ++i) {
        std::memcpy(m_trace->m_data, m_data->m_data[i], bytes);
        const float t = curveTime(base, terms, m_traces, i);
        const float first = static_cast<float>(u(15.0, 20.0));
        const float f = static_cast<float>(u(24.0, 36.0));
        const float F = f * f * 9.86902225f;
        m_work->fill(0.0f);
        float amplitude = first;
        for (int w = 0; w < wavelets; ++w) {
            const float centre = static_cast<float>(t + w * spacing);
            for (int k = 0; k < m_samples; ++k) {
                const float x = (centre - static_cast<float>(k) * m_sampleInterval) * 0.001f;
                const float x2 = F * x * x;
                m_work->m_data[k] += (1.0f - 2.0f * x2) * amplitude * std::exp(-x2);
            }
            amplitude = static_cast<float>(amplitude * decay);
        }
        for (int k = 0; k < m_samples; ++k) m_trace->m_data[k] += m_work->m_data[k];
        std::memcpy(m_data->m_data[i], m_trace->m_data, bytes);
        m_picks->set(static_cast<uint64_t>(i), t);
    }
}

}  // namespace Tarnwick
