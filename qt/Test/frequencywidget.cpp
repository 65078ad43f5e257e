#include "qt/Test/frequencywidget.h"

#include <QCheckBox>
#include <QVBoxLayout>

namespace Tarnwick {

FrequencyWidget::FrequencyWidget(bool flag) : BoxLayoutWidget(new QVBoxLayout, 3, 3), m_flag(flag)
{
    setObjectName("FrequencyWidget");
    GroupBoxLayoutWidget* source = addGroupBoxLayoutWidget(0, "Trace selection", new QVBoxLayout, 3, 3);
    m_chkTrackMouse = source->addCheckBox("Track mouse movement", 0);
    m_chkUseHotKey = source->addCheckBox("Use hot key", 0);
    m_chkUseHotKey->setChecked(true);
    GroupBoxLayoutWidget* window = addGroupBoxLayoutWidget(0, "Samples", new QVBoxLayout, 3, 3);
    m_chkUseTimeWindow = window->addCheckBox("Use time window", 0);
    m_chkUseTimeWindow->setChecked(true);
    addStretch(10);
}

FrequencyWidget::~FrequencyWidget() = default;

void FrequencyWidget::setGather(const std::shared_ptr<Gather>& gather) { m_gather = gather; }

void FrequencyWidget::setPointer(double tracePosition, double time)
{
    m_tracePosition = tracePosition;
    m_time = time;
    m_traceIndex = -9999;
    m_spectrum.clear();
}

void FrequencyWidget::recompute() { ++m_recomputeCount; }

}  // namespace Tarnwick
