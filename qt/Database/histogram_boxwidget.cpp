/*
 * Lays out and paints a histogram of counts as a table with bars, and wraps it in a panel with
 * scale buttons. compose turns the counts, the scale and the widget size into a Drawing without
 * touching a painter; paintEvent then draws it, keeps its edges in the widget and passes the
 * summary to the label. The panel only sets the counts or the scale flag and calls update, so each
 * change shows at the next paint. Reload and kill requests leave the panel as signals.
 */
#include "qt/Database/histogram_boxwidget.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/utilities.h"
#include "qt/Shared/tools_qt.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Tarnwick {

namespace {

const QColor kBarColour(99, 177, 122);
const QColor kRowLineColour(111, 111, 11);
// The log scale starts this far right of the bars' left edge, so that a
// count of 1 still shows.
constexpr int kLogOrigin = 12;
// Gap kept between two tick texts.
constexpr int kTickGap = 30;

QString grouped(int64_t value) { return QString::fromStdString(int_to_text_grouped(value)); }

// The tick values below the largest count: 1, 2, 5, 10, 20, 50, ... (log) or
// multiples of a step of 10, 20, 100, 200, ... that keeps at most about 20
// of them (linear).
std::vector<int64_t> tickValues(int64_t largest, bool logScale)
{
    std::vector<int64_t> values;
    if (logScale) {
        int64_t v = 1;
        // The factors run 2, 5/2, 2, so v goes 1, 2, 5, 10, 20, 50. Multiplying by 5 before
        // halving keeps it whole: 2 * 5 / 2 is 5, where 2 * (5 / 2) would be 4. The largest count
        // itself gets no tick.
        for (int i = 0; v < largest; ++i) {
            values.push_back(v);
            v = i % 3 == 1 ? v * 5 / 2 : v * 2;
        }
        return values;
    }
    int64_t step = 10;
    // The step grows by 2 and 5 in turn until the whole-number quotient is 20 or less. For 1000 it
    // goes 10, 20, 100 and the ticks are 0 to 900. For 209 it stays 10, as 209 / 10 is 20.
    if (largest >= 210)
        for (int i = 0; largest / step > 20; ++i) step *= i % 2 == 0 ? 2 : 5;
    for (int64_t v = 0; v < largest; v += step) values.push_back(v);
    return values;
}

}  // namespace

Histogram_Widget::Histogram_Widget()
    : m_pen(QBrush(Qt::black), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin),
      m_font(QStringLiteral("Courier"), 12)
{
    setObjectName(QStringLiteral("Histogram_Widget"));
}

Histogram_Widget::Drawing Histogram_Widget::compose(const std::shared_ptr<Array_I64_1D>& counts, bool logScale,
                                                    QSize size, const QFontMetrics& metrics, double binOrigin,
                                                    double binWidth)
{
    Drawing d;
    if (!counts) return d;
    d.errorWidth = metrics.horizontalAdvance(QStringLiteral("Error (ms)"));
    d.countWidth = metrics.horizontalAdvance(QStringLiteral("999,999,999"));
    const int percentWidth = metrics.horizontalAdvance(QStringLiteral("Percent  "));
    d.textHeight = metrics.height();
    // The bars start right of the three text columns, whose widths come from the metrics passed
    // in. These must belong to the font used for drawing, or the text and the dividing lines would
    // not fit.
    d.left = d.errorWidth + d.countWidth + percentWidth;
    d.right = size.width() - 10;
    d.top = d.textHeight + 10;
    d.bottom = size.height() - d.textHeight - 10;

    const auto n = static_cast<int64_t>(counts->length);
    int64_t largest = 0;
    int64_t sum = 0;
    for (int64_t k = 0; k < n; ++k) {
        largest = std::max(largest, counts->m_data[k]);
        sum += counts->m_data[k];
    }
    // This also protects the arithmetic below: sum divides the percentages, and a largest count
    // above 2 keeps log10(largest) well above 0 as the divisor of the log scale. The edges are
    // already filled in, so a Drawing that is not drawn still carries them.
    if (n <= 0 || largest <= 2 || sum <= 0 || d.left >= d.right || d.top >= d.bottom) return d;
    const double h = double(d.bottom - d.top) / double(n);
    if (h < 2.0) return d;
    d.rowHeight = h;
    d.drawn = true;

    const double T = d.top;
    int64_t cumulative = 0;
    for (int64_t k = 0; k < n; ++k) {
        const int64_t c = counts->m_data[k];
        cumulative += c;
        Row row;
        row.bin = QStringLiteral("%1-%2").arg(k).arg(k + 1);
        row.count = grouped(c);
        // The percentage runs up to and including this bin. Counts of 5, 3 and 2 give 50.00, 80.00
        // and 100.00.
        row.percent = QString::asprintf("%0.2f", 100.0 * double(cumulative) / double(sum));
        // The base line is the middle of the row plus 5 pixels, which sets the text about centred.
        // With a top of 30 and rows of 20, row 0 gets (30 + 50) / 2 + 5 = 45.
        row.y = int(((k * h + T) + (k * h + T + h)) * 0.5) + 5;
        d.rows.push_back(row);
    }

    // F is where the scale starts and G the pixels per unit, chosen so that the largest count ends
    // at the right edge. On the log scale with left 200, right 500 and largest 1000, F is 212 and
    // G is 288 / 3 = 96, so a count of 10 ends at 308.
    double F = d.left;
    double G = double(d.right - d.left) / double(largest);
    if (logScale) {
        F = d.left + kLogOrigin;
        G = (d.right - F) / std::log10(double(largest));
    }
    const auto position = [&](double value) { return int((logScale ? std::log10(value) : value) * G + F); };
    for (int64_t k = 0; k < n; ++k) {
        const int64_t c = counts->m_data[k];
        // An empty bin gets no bar; its log10 would be minus infinity, which cannot be turned into
        // a pixel position.
        if (c <= 0) continue;
        const int end = position(double(c));
        // The extra pixel covers gaps from rounding down. With rows of 10.5 pixels, the bars start
        // at 0, 10 and 21 and are 11 high.
        d.bars.emplace_back(d.left, int(k * h + T), end - d.left, int(std::fabs(h) + 1));
    }

    // The start value lies far left, so the first tick text has room. A later one must start more
    // than 30 pixels after the last text shown: if that ended at 300, it needs 331 or more. A tick
    // without room keeps its line.
    int previousRight = -999;
    for (int64_t value : tickValues(largest, logScale)) {
        Tick tick;
        tick.value = value;
        tick.x = position(double(value));
        const QString text = grouped(value);
        const int width = metrics.horizontalAdvance(text);
        const int textLeft = tick.x - width / 2;
        if (textLeft > previousRight + kTickGap) {
            tick.text = text;
            previousRight = textLeft + width;
        }
        d.ticks.push_back(tick);
    }
    // There is one line more than there are rows, to close the last one at the bottom.
    for (int64_t j = 0; j <= n; ++j) d.rowLines.push_back(int(j * h + T));

    double weighted = 0.0;
    double total = 0.0;
    for (int64_t k = 0; k < n; ++k) {
        weighted += double(counts->m_data[k]) * (k * binWidth + binOrigin);
        total += double(counts->m_data[k]);
    }
    // Mean and deviation weight each bin's middle by its count. With origin 0.5 and width 1,
    // counts of 5, 3 and 2 give 12 / 10 = 1.20 and sqrt(6.1 / 10) = 0.781. The tiny term guards
    // the division and does not show in the printed digits.
    const double mean = weighted / (1e-10 + total);
    double spread = 0.0;
    for (int64_t k = 0; k < n; ++k) {
        const double dv = mean - (k * binWidth + binOrigin);
        spread += double(counts->m_data[k]) * dv * dv;
    }
    const double deviation = std::sqrt(spread / (1e-10 + total));
    d.summary = QStringLiteral("Total picks = ") + grouped(sum) +
                QString::asprintf("     Error = %0.2f+/-%0.3f", mean, deviation);
    return d;
}

void Histogram_Widget::setSummary(const QString& text)
{
    // The label changes only when its text does: a change asks for a new
    // layout, and with it another paint.
    if (m_summaryLabel && m_summaryLabel->text() != text) m_summaryLabel->setText(text);
}

void Histogram_Widget::paintEvent(QPaintEvent*)
{
    if (!m_counts) {
        setSummary(QString());
        return;
    }
    QPainter painter(this);
    painter.setPen(m_pen);
    painter.setFont(m_font);
    // The font is set before the metrics are taken, so compose measures the text as it will be
    // drawn.
    const Drawing d = compose(m_counts, m_log, size(), painter.fontMetrics(), m_binOrigin, m_binWidth);
    m_left = d.left;
    m_right = d.right;
    m_top = d.top;
    m_bottom = d.bottom;
    if (!d.drawn) {
        setSummary(QString());
        return;
    }

    const int B = d.errorWidth;
    const int W2 = d.countWidth;
    painter.drawText(3, d.top - 2, QStringLiteral("Error(ms)"));
    painter.drawText(B + 3, d.top - 2, QStringLiteral("Pick count"));
    painter.drawText(B + W2 + 3, d.top - 2, QStringLiteral("Percent"));
    painter.setPen(QPen(Qt::black, 1));
    for (const Row& row : d.rows) {
        painter.drawText(3, row.y, row.bin);
        painter.drawText(B + 3, row.y, row.count);
        painter.drawText(B + W2 + 3, row.y, row.percent);
    }
    painter.setPen(m_pen);
    painter.drawLine(B, d.top, B, d.bottom);
    painter.drawLine(B + W2, d.top, B + W2, d.bottom);
    // Bars are filled before the tick and row lines, which would otherwise be hidden under them.
    for (const QRect& bar : d.bars) painter.fillRect(bar, kBarColour);
    const QFontMetrics metrics = painter.fontMetrics();
    for (const Tick& tick : d.ticks) {
        painter.drawLine(tick.x, d.top, tick.x, d.bottom);
        if (!tick.text.isEmpty())
            painter.drawText(tick.x - metrics.horizontalAdvance(tick.text) / 2, d.top - 2, tick.text);
    }
    painter.setPen(QPen(kRowLineColour, 1));
    for (int y : d.rowLines) painter.drawLine(0, y, d.right, y);
    setSummary(d.summary);
    // Sent only after a complete drawing; both early returns above leave without it.
    Q_EMIT just_painted();
}

Histogram_BoxWidget::Histogram_BoxWidget(QWidget* parent, bool withKillPicks)
    : BoxLayoutWidget(new QVBoxLayout, 0, 0)
{
    setParent(parent);
    setObjectName(QStringLiteral("Histogram_BoxWidget"));
    BoxLayoutWidget* row = addHBoxLayoutWidget(0, 0, 0);
    m_radioLog = row->addRadioButton(QStringLiteral("Log"), 0, this, SLOT(handle_rad()));
    m_radioLinear = row->addRadioButton(QStringLiteral("Linear"), 0, this, SLOT(handle_rad()));
    m_buttonReload = row->addPushButton(QStringLiteral("Reload"), 0, this, SLOT(handle_reload()));
    // Without the kill option m_buttonKill stays null, so test it before use.
    if (withKillPicks) m_buttonKill = row->addPushButton(QStringLiteral("Kill picks"), 0, this, SLOT(kill_picks()));
    m_label = row->addLabel(QString(), 10, Qt::AlignCenter);
    m_plot = new Histogram_Widget;
    addWidget(m_plot, 10);
    m_plot->m_summaryLabel = m_label;
    // Checked only after m_plot exists, because handle_rad writes to it. It matches the plot's own
    // start value of m_log.
    m_radioLog->setChecked(true);
    Tools_Qt::adjustFontSize(m_label, 2, false);
}

void Histogram_BoxWidget::setHistogram(const std::shared_ptr<Array_I64_1D>& counts)
{
    // The array is shared and not copied, so later changes to its counts show at the next paint.
    m_plot->m_counts = counts;
    m_plot->update();
}

void Histogram_BoxWidget::kill_picks() { Q_EMIT request_kill_picks(); }

void Histogram_BoxWidget::handle_reload() { Q_EMIT request_reload(); }

void Histogram_BoxWidget::handle_rad()
{
    // Both radio buttons lead here, and reading the log button alone settles the scale.
    m_plot->m_log = m_radioLog->isChecked();
    m_plot->update();
}

}  // namespace Tarnwick
