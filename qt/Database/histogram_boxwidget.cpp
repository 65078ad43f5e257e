#include "qt/Database/histogram_boxwidget.h"

#include "data/Shared/array_velmora.h"
#include "qt/Shared/colorlabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Tarnwick {

Histogram_Plot::Histogram_Plot() { setMinimumSize(200, 150); }

void Histogram_Plot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!m_counts || m_counts->length == 0) return;
    const uint64_t n = m_counts->length;
    const auto scaled = [this](int64_t c) { return m_log ? std::log10(1.0 + std::max<int64_t>(c, 0)) : double(c); };
    double top = 1e-9;
    for (uint64_t i = 0; i < n; ++i) top = std::max(top, scaled(m_counts->m_data[i]));
    const double w = double(width()) / double(n);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(70, 110, 200));
    for (uint64_t i = 0; i < n; ++i) {
        const double h = (height() - 4) * scaled(m_counts->m_data[i]) / top;
        painter.drawRect(QRectF(i * w + 1, height() - h, std::max(1.0, w - 2), h));
    }
}

Histogram_BoxWidget::Histogram_BoxWidget(QWidget* parent, bool withKillPicks)
    : BoxLayoutWidget(new QVBoxLayout, 3, 3)
{
    setParent(parent);
    setObjectName(QStringLiteral("Histogram_BoxWidget"));
    BoxLayoutWidget* row = addHBoxLayoutWidget(0, 0, 3);
    m_radioLog = row->addRadioButton(QStringLiteral("Log"), 0, this, SLOT(handleScale()));
    m_radioLinear = row->addRadioButton(QStringLiteral("Linear"), 0, this, SLOT(handleScale()));
    m_radioLog->setChecked(true);
    m_buttonReload = row->addPushButton(QStringLiteral("Reload"), 0);
    connect(m_buttonReload, &QPushButton::clicked, this, &Histogram_BoxWidget::request_reload);
    if (withKillPicks) {
        m_buttonKill = row->addPushButton(QStringLiteral("Kill picks"), 0);
        connect(m_buttonKill, &QPushButton::clicked, this, &Histogram_BoxWidget::request_kill_picks);
    }
    m_label = row->addColorLabel(QString(), 10);
    m_plot = new Histogram_Plot;
    addWidget(m_plot, 10);
}

void Histogram_BoxWidget::setHistogram(const std::shared_ptr<Array_I64_1D>& counts)
{
    m_plot->m_counts = counts;
    int64_t total = 0;
    if (counts)
        for (uint64_t i = 0; i < counts->length; ++i) total += counts->m_data[i];
    label_setText_black(m_label, QStringLiteral("%1 picks").arg(total));
    m_plot->update();
}

void Histogram_BoxWidget::handleScale()
{
    m_plot->m_log = m_radioLog->isChecked();
    m_plot->update();
}

}  // namespace Tarnwick
