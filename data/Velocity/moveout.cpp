#include "data/Velocity/moveout.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/arrayinterpolator1d.h"
#include "data/Shared/errorreporter.h"

#include <algorithm>
#include <cmath>

namespace Tarnwick {

namespace {

const char* kSource = "data/Velocity/moveout";

}  // namespace

Moveout::Moveout(float time0, float digi, int32_t count)
    : m_time0(time0), m_digi(digi), m_count(std::max<int32_t>(count, 0))
{
    const auto n = static_cast<uint64_t>(m_count);
    m_stretch = std::make_shared<Array_Float_1D>(n);
    m_keep = std::make_shared<Array_Float_1D>(n);
    m_times = std::make_shared<Array_Float_1D>(n);
    m_corrected = std::make_shared<Array_Float_1D>(n);
    m_interp = std::make_shared<LinearArrayInterpolator1D>();
    m_last = m_count;
}

void Moveout::compute_v(bool withStretch, float offset, const std::shared_ptr<Array_Float_1D>& velocity)
{
    if (!velocity) {
        VELMORA_REPORT("Bad v");
        return;
    }
    if (velocity->length != m_times->length) {
        VELMORA_REPORT("Incorrect lengths");
        return;
    }
    const double x2 = static_cast<double>(offset) * offset;
    for (int32_t i = m_first; i < m_last; ++i) {
        const double t0 = static_cast<double>(m_time0) + static_cast<double>(i) * m_digi;
        const double v = velocity->m_data[i];
        const double t = v < 1.0 ? t0 : 1000.0 * std::sqrt(x2 / (v * v) + t0 * t0 * 1e-6);
        m_times->m_data[i] = static_cast<float>(t);
    }
    m_times->minmax_stale = true;
    if (withStretch) stretch_compute();
}

void Moveout::stretch_compute()
{
    float* stretch = m_stretch->m_data;
    const float* times = m_times->m_data;
    for (int32_t i = m_first + 1; i < m_last; ++i) {
        const double t0 = static_cast<double>(m_time0) + static_cast<double>(i) * m_digi;
        stretch[i] = t0 <= 0.1 ? 5.0f : static_cast<float>(std::min(5.0, times[i] / t0));
    }
    if (m_last >= 1)
        for (int32_t i = m_last; i < m_count; ++i) stretch[i] = stretch[m_last - 1];
    for (int32_t i = std::min(m_first, m_count - 2); i >= 0; --i) stretch[i] = stretch[i + 1];
    m_stretch->minmax_stale = true;
}

int32_t Moveout::mute_index(float mutePercent)
{
    const float limit = 1.0f + 0.01f * mutePercent;
    m_keep->fill(0.0f);
    int32_t i = m_count - 1;
    for (; i > 0; --i) {
        const float s = m_stretch->m_data[i];
        if (!(s < limit)) break;
        m_keep->m_data[i] = 1.0f;
    }
    return std::max(i, 0);
}

void Moveout::apply(const std::shared_ptr<Array_Float_1D>& samples, float startTime, float sampleInterval,
                    float mutePercent)
{
    m_interp->set_array(samples, startTime, sampleInterval);
    const int32_t m = mute_index(mutePercent);
    m_muteIndex = m;
    float* out = m_corrected->m_data;
    for (int32_t i = 0; i < std::min(m, m_count); ++i) out[i] = 0.0f;
    for (int32_t i = m; i < m_count; ++i) out[i] = m_interp->value(m_times->m_data[i]);
    m_corrected->minmax_stale = true;
}

}  // namespace Tarnwick
