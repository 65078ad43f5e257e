#include "qt/Database/histogram_boxwidget.h"

#include "data/Shared/array_velmora.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace Tarnwick {

Histogram_BoxWidget::Histogram_BoxWidget(int, int) : BoxLayoutWidget(new QVBoxLayout, 3, 3)
{
    setObjectName(QStringLiteral("Histogram_BoxWidget"));
    BoxLayoutWidget* row = addHBoxLayoutWidget(0, 0, 3);
    m_radLog = row->addRadioButton(QStringLiteral("Log"), 0);
    m_radLinear = row->addRadioButton(QStringLiteral("Linear"), 0);
    m_radLinear->setChecked(true);
    row->addPushButton(QStringLiteral("Reload"), 0, this, SLOT(handleReload()));
    row->addPushButton(QStringLiteral("Kill picks"), 0, this, SLOT(handleKillPicks()));
    row->addStretch(10);
    m_label = addLabel(QString(), 0, Qt::AlignLeft | Qt::AlignVCenter);
    addStretch(10);
}

Histogram_BoxWidget::~Histogram_BoxWidget() = default;

void Histogram_BoxWidget::setHistogram(const std::shared_ptr<Array_I64_1D>& histogram)
{
    m_histogram = histogram;
    int64_t total = 0;
    if (histogram)
        for (uint64_t i = 0; i < histogram->length; ++i) total += histogram->m_data[i];
    m_label->setText(QStringLiteral("Picks: ") + QString::number(total));
}

void Histogram_BoxWidget::handleReload() { Q_EMIT request_reload(); }

void Histogram_BoxWidget::handleKillPicks() { Q_EMIT request_kill_picks(); }

}  // namespace Tarnwick
