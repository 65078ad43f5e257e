/*
 * Builds the sample labels on request and reuses them while the sample count stays the same.
 */
#include "qt/Volume/vew_shareddata.h"

#include "data/Seismic/sparsevolume.h"

namespace Tarnwick {

VEW_SharedData::VEW_SharedData() : QObject(nullptr) {}

VEW_SharedData::~VEW_SharedData() = default;

QStringList VEW_SharedData::sample_labels()
{
    if (!m_volume) {
        m_sampleLabels.clear();
        return m_sampleLabels;
    }
    const int32_t count = std::max(0, m_volume->m_samples);
    // Only the count is compared, so code that replaces the volume must clear the list. A first
    // sample of 3000 and an interval of 10 give "3000.000", "2990.000" and so on.
    if (m_sampleLabels.size() != count) {
        m_sampleLabels.clear();
        for (int32_t i = 0; i < count; ++i)
            m_sampleLabels << QString::asprintf("%0.3f", m_volume->m_first - i * m_volume->m_interval);
    }
    return m_sampleLabels;
}

}  // namespace Tarnwick
