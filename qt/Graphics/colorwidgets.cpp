/*
 * Draws a colour scale as a bar with ticks, lets the mouse change its range, and draws a histogram
 * of the values behind that scale with their mean and spread. The widgets work on a shared
 * Painter_ColorArray: the bar changes its range, lock and colours, and the histogram reads them
 * again when it paints. Painting comes first in the bar's cycle, because it stores the orientation
 * and the value-to-pixel scale that the mouse handlers use to turn a drag back into values.
 * Changes of range or colours are announced through colorsModified, and the histogram emits
 * just_painted once it has drawn. The box puts the histogram under a statistics label and a choice
 * of logarithmic or linear counts.
 */
#include "qt/Graphics/colorwidgets.h"

#include "qt/Graphics/graphics.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/velmora.h"

#include <QAction>
#include <QBoxLayout>
#include <QCursor>
#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tarnwick {

namespace {

constexpr const char* kSource = "qt/Graphics/colorwidgets";
// Ticks drawn at most on a vertical bar: a step too small to move a large
// value would otherwise never end the loop.
constexpr int kMaxVerticalTicks = 10000;
// Where the labels of a vertical bar start, right of the bar and its ticks.
constexpr int kVerticalLabelLeft = 28;

// A tick label with the decimals its step needs: 0.4 one, 0.25 two, 5 none
// (at most six); a value within rounding of zero reads "0", not "-0.0".
QString tickText(double value, double step)
{
    const double s = std::fabs(step);
    int decimals = 0;
    // Multiplies the step by ten until it is a whole number within a small tolerance: 0.25 goes
    // 0.25, 2.5, 25 and stops with two decimals. The tolerance is needed because products of
    // decimal fractions are rarely exact in binary.
    for (double scaled = s; decimals < 6; ++decimals, scaled *= 10.0)
        if (std::fabs(scaled - std::round(scaled)) <= 1e-6 * std::max(1.0, scaled)) break;
    // Ticks found by repeated addition can land at something like 1e-17 instead of zero, so the
    // test is relative to the step and not an exact comparison.
    if (std::fabs(value) < s * 1e-6) value = 0.0;
    return QString::number(value, 'f', decimals);
}

}  // namespace

// ============================================================================
// Colour bar
// ============================================================================

Painter_ColorArray_Widget::Painter_ColorArray_Widget(QWidget* parent)
    : QWidget(parent), m_colorArray(std::make_shared<Painter_ColorArray>(100)), m_tickPen(Qt::black, 1),
      m_labelFont(QStringLiteral("Courier"), 10), m_titleFont(QStringLiteral("Courier"), 12),
      m_titlePen(QColor(0, 0, 255))
{
    setFocusPolicy(Qt::ClickFocus);
}

Painter_ColorArray_Widget::~Painter_ColorArray_Widget() = default;

// Decides whether the bar gets a scale at all. A range of 0 to 0.00005, a reversed one or one with
// a NaN limit fails the test, and the bar then shows its colours without ticks, labels or dead
// zones.
bool Painter_ColorArray_Widget::rangeShown() const
{
    return m_colorArray && m_colorArray->m_max >= m_colorArray->m_min + 1e-4;
}

void Painter_ColorArray_Widget::paintEvent(QPaintEvent*)
{
    // Both flags go down before painting and one comes up at the end of the matching paint method.
    // The mouse handlers read them as the orientation last drawn, and with no colour array both
    // stay false, so a press starts no drag and the wheel does nothing.
    m_paintedHorizontal = false;
    m_paintedVertical = false;
    if (m_colorArray) {
        QPainter painter(this);
        // A square widget counts as vertical, since only a width greater than the height gives a
        // horizontal bar.
        if (height() < width())
            paintHorizontal(painter);
        else
            paintVertical(painter);
    }
    Q_EMIT justPainted();
}

// Fills the upper third with colours and uses the rest for the drag strip, dead zones, ticks and
// title. It leaves m_pixelScale and m_pixelOffset behind for mouseReleaseEvent.
void Painter_ColorArray_Widget::paintHorizontal(QPainter& painter)
{
    m_labelRects.clear();
    m_labelTexts.clear();
    Painter_ColorArray& colors = *m_colorArray;
    // An empty colour array counts as one cell here, which keeps the division below from dividing
    // by zero.
    const int n = std::max(colors.colorCount(), 1);
    m_cellSize = static_cast<double>(width()) / n;
    m_barThickness = height() / 3;
    // Cells start at truncated positions and are one pixel wider than their truncated size, so
    // fractional sizes leave no gaps. At 250 pixels and 100 colours a cell is 2.5 wide: the starts
    // are 0, 2, 5, 7 and the width drawn is 3.
    for (int i = 0; i < colors.colorCount(); ++i)
        painter.fillRect(static_cast<int>(i * m_cellSize), 0, static_cast<int>(m_cellSize) + 1, m_barThickness,
                         colors.color(i, false));
    if (m_dragging) {
        const int a = std::min(m_dragStart, m_dragEnd), b = std::max(m_dragStart, m_dragEnd);
        painter.fillRect(a, m_barThickness, b - a, height() - m_barThickness, m_dragColor);
    }
    if (rangeShown()) {
        const double min = colors.m_min, max = colors.m_max, range = max - min;
        // A value v lies at pixel v * scale + offset. With a width of 500 and a range of 10 to 20
        // the scale is 50 and the offset -500, so 10 falls on pixel 0 and 20 on pixel 500.
        m_pixelScale = width() / range;
        m_pixelOffset = -m_pixelScale * min;
        // Starts and ends are two parallel lists, and the loop stops at the shorter one, so a
        // start without its end is not drawn.
        for (size_t z = 0; z < colors.m_deadZoneStarts.size() && z < colors.m_deadZoneEnds.size(); ++z) {
            const int a = screenPixel(colors.m_deadZoneStarts[z] * m_pixelScale + m_pixelOffset);
            const int b = screenPixel(colors.m_deadZoneEnds[z] * m_pixelScale + m_pixelOffset);
            painter.fillRect(a, m_barThickness, b - a, height() - m_barThickness, m_deadZoneColor);
        }
        painter.setPen(m_tickPen);
        painter.setFont(m_labelFont);
        const QFontMetrics metrics(m_labelFont);
        const double step = Tools_Qt::axisMajorTick(20, range);
        // Truncation goes toward zero, which for a negative minimum lands above it; the two extra
        // steps put the first tick below the minimum in either case. With a step of 0.5, a minimum
        // of -3.7 gives -4.5 and one of 3.7 gives 2.5.
        const double first = (std::trunc(min / step) - 2) * step;
        int lastEnd = -1000000;
        int count = 0;
        for (double v = first; v <= max; v += step) {
            // A step too small to change v would keep the loop running for good, so it gives up
            // after 100 ticks.
            if (++count > 100) {
                qDebug() << "ERROR!!!! " << step << max;
                break;
            }
            const int x = screenPixel(v * m_pixelScale + m_pixelOffset);
            painter.drawLine(x, m_barThickness, x, m_barThickness + 6);
            if (x < 0 || x > width()) continue;
            const QString text = tickText(v, step);
            // The inner maximum keeps the upper bound from falling below the lower one, which
            // std::clamp requires. A label of 60 pixels in a widget of 40 gets the bounds 0 and 0
            // and starts at the left edge.
            const int w = metrics.horizontalAdvance(text);
            // The labels of ticks at the ends stay whole inside the bar.
            const int left = std::clamp(x - w / 2, 0, std::max(0, width() - w));
            // Labels keep 10 pixels between them; one that comes too close is dropped while its
            // tick stays. The very low start value of lastEnd lets the first label through.
            if (left < lastEnd + 10) continue;
            painter.drawText(left, m_barThickness + metrics.height() + 6, text);
            // drawText takes a baseline, while the rectangle needs a top edge, hence the ascent
            // taken off. Rectangles and texts are added together, so the same index in both lists
            // means the same label.
            m_labelRects.emplace_back(left, m_barThickness + 6 + metrics.height() - metrics.ascent(), w,
                                      metrics.height());
            m_labelTexts << text;
            lastEnd = left + w;
        }
        if (colors.m_locked) painter.drawText(0, height() - 1, QStringLiteral("Range locked"));
    }
    if (!m_title.isEmpty()) {
        painter.setFont(m_titleFont);
        painter.setPen(m_titlePen);
        const int w = QFontMetrics(m_titleFont).horizontalAdvance(m_title);
        painter.drawText((width() - w) / 2, height() - 3, m_title);
    }
    m_paintedHorizontal = true;
}

// Works like the horizontal version, turned on end: the colours fill a strip 20 pixels wide at the
// left, with the first colour at the bottom, and labels stand to its right.
void Painter_ColorArray_Widget::paintVertical(QPainter& painter)
{
    m_labelRects.clear();
    m_labelTexts.clear();
    Painter_ColorArray& colors = *m_colorArray;
    const int n = std::max(colors.colorCount(), 1);
    m_cellSize = static_cast<double>(height()) / n;
    m_barThickness = 20;
    for (int i = 0; i < colors.colorCount(); ++i)
        painter.fillRect(0, height() - static_cast<int>((i + 1) * m_cellSize), m_barThickness,
                         static_cast<int>(m_cellSize) + 1, colors.color(i, false));
    if (rangeShown()) {
        const double min = colors.m_min, max = colors.m_max, range = max - min;
        // The scale is negative because screen rows grow downward while values grow upward. With a
        // height of 201 and a range of 0 to 100 it is -2 and the offset 200, so the maximum is on
        // row 0 and the minimum on row 200.
        m_pixelScale = (height() - 1) / (min - max);
        m_pixelOffset = -m_pixelScale * max;
        const int right = width() - m_barThickness;
        for (size_t z = 0; z < colors.m_deadZoneStarts.size() && z < colors.m_deadZoneEnds.size(); ++z) {
            const int a = screenPixel(colors.m_deadZoneStarts[z] * m_pixelScale + m_pixelOffset);
            const int b = screenPixel(colors.m_deadZoneEnds[z] * m_pixelScale + m_pixelOffset);
            painter.fillRect(m_barThickness, std::min(a, b), right, std::abs(b - a), m_deadZoneColor);
        }
        // Here the drag strip is painted over the dead zones and only when a range is shown; the
        // horizontal bar paints it before them and regardless of the range.
        if (m_dragging) {
            const int a = std::min(m_dragStart, m_dragEnd), b = std::max(m_dragStart, m_dragEnd);
            painter.fillRect(m_barThickness, a, right, b - a, m_dragColor);
        }
        painter.setPen(m_tickPen);
        painter.setFont(m_labelFont);
        const double step = Tools_Qt::axisMajorTick(20, range);
        const double first = (std::trunc(min / step) - 2) * step;
        const QFontMetrics metrics(m_labelFont);
        int widest = 0;
        // Labels go up the bar from the minimum; one that would overlap the
        // last one drawn is left out (its tick stays).
        int lastTop = std::numeric_limits<int>::max();
        // Each tick is computed from its index, so rounding errors do not add up along the bar.
        // The negated comparison below also ends the loop when v is NaN.
        for (int k = 0; k < kMaxVerticalTicks; ++k) {
            const double v = first + k * step;
            if (!(v <= max)) break;
            const int y = screenPixel(v * m_pixelScale + m_pixelOffset);
            painter.drawLine(m_barThickness, y, m_barThickness + 4, y);
            // With logarithmic labels the scale holds base-ten exponents, so a tick at 3 is
            // labelled with the number 1000.
            const QString text =
                m_logLabels ? Tools_Qt::numberText(std::pow(10.0, v), 20000) : tickText(v, step);
            if (y < 0 || y > height()) continue;
            // The labels of the ends stay whole inside the bar.
            const int baseline = std::clamp(y + 5, metrics.ascent(), std::max(metrics.ascent(), height() - metrics.descent()));
            // Rows shrink as values rise, so a new label must end above the top of the last one.
            // The initial maximum integer lets the first label pass.
            if (baseline + metrics.descent() > lastTop) continue;
            painter.drawText(kVerticalLabelLeft, baseline, text);
            m_labelRects.emplace_back(kVerticalLabelLeft, baseline - metrics.ascent(), metrics.horizontalAdvance(text),
                                      metrics.ascent() + metrics.descent());
            m_labelTexts << text;
            lastTop = baseline - metrics.ascent();
            widest = std::max(widest, metrics.horizontalAdvance(text));
        }
        // A bar too narrow for its labels asks for the width they need.
        const int needed = kVerticalLabelLeft + widest + 2;
        // The minimum width is only ever raised here. Setting it on every paint to the current
        // need could make the layout, and with it the painting, go back and forth as labels
        // change.
        if (needed > minimumWidth()) setMinimumWidth(needed);
    }
    m_paintedVertical = true;
}

// A left press beside the colours starts a range selection, and a right press opens the menu. A
// left press on the colours themselves starts nothing.
void Painter_ColorArray_Widget::mousePressEvent(QMouseEvent* event)
{
    if (!event) return;
    const QPoint p = event->position().toPoint();
    if (event->buttons() & Qt::LeftButton) {
        const bool onScale =
            (m_paintedVertical && p.x() > 20) || (m_paintedHorizontal && p.y() > m_barThickness);
        if (onScale) {
            m_dragging = true;
            // The drag is kept as one coordinate, the row on a vertical bar and the column on a
            // horizontal one, so the later steps need not care about the orientation except when
            // reading the mouse.
            m_dragStart = m_dragEnd = m_paintedVertical ? p.y() : p.x();
            update();
            return;
        }
    }
    if (event->buttons() & Qt::RightButton) {
        Tools_Qt::popupMenu(this, QCursor::pos(), [this](QMenu* menu) { buildContextMenu(menu); });
    }
}

// Fills the menu afresh for each popup, so the entry for the global range, with its current limits
// in the text, appears only once a range has been copied there.
void Painter_ColorArray_Widget::buildContextMenu(QMenu* menu)
{
    if (!menu) return;
    Tools_Qt::addAction(menu, QStringLiteral("Clear dead zones"), this, SLOT(clearDeadZones()));
    menu->addSeparator();
    Tools_Qt::addAction(menu, QStringLiteral("Lock range..."), this, SLOT(rangeLock()));
    Tools_Qt::addAction(menu, QStringLiteral("Unlock range"), this, SLOT(rangeUnlock()));
    menu->addSeparator();
    VelmoraAppData& app = VelmoraAppData::instance();
    if (app.m_globalColorRangeSet)
        Tools_Qt::addAction(menu,
                            QString::asprintf("Lock range using global color range (%f - %f)", app.m_globalColorMin,
                                              app.m_globalColorMax),
                            this, SLOT(buffer_copy_from_buffer()));
    Tools_Qt::addAction(menu, QStringLiteral("Copy current range to global color range"), this,
                        SLOT(buffer_copy_to_buffer()));
    menu->addSeparator();
    Tools_Qt::addAction(menu, QStringLiteral("Reload color scales..."), this, SLOT(reloadColorScales()));
    menu->addSeparator();
    // The scale's name is the action's text, and handleColorScale looks the scale up by that text;
    // changing the wording of these entries would break the lookup.
    for (const QString& name : ColorScaleManager::instance().scaleNames())
        Tools_Qt::addAction(menu, name, this, SLOT(handleColorScale()));
}

void Painter_ColorArray_Widget::mouseMoveEvent(QMouseEvent* event)
{
    if (!event || !m_dragging) return;
    const QPoint p = event->position().toPoint();
    m_dragEnd = m_paintedVertical ? p.y() : p.x();
    update();
}

// Ends a selection. A movement of less than 4 pixels counts as a click and unlocks the range,
// while a longer one locks the range to the values between the two ends.
void Painter_ColorArray_Widget::mouseReleaseEvent(QMouseEvent*)
{
    if (!m_dragging) return;
    m_dragging = false;
    if (m_colorArray) {
        if (std::abs(m_dragEnd - m_dragStart) < 4) {
            m_colorArray->m_locked = false;
        } else if (m_pixelScale != 0.0 && std::isfinite(m_pixelScale)) {
            // Without a scale from the last paint there is no value to lock.
            const double a = (m_dragStart - m_pixelOffset) / m_pixelScale;
            // Inverts the mapping of the last paint. With a scale of -2 and an offset of 200, a
            // drag from row 50 to row 150 gives 75 and 25; on a vertical bar the order is
            // reversed, which is why the smaller and larger value are sorted out before setRange.
            const double b = (m_dragEnd - m_pixelOffset) / m_pixelScale;
            m_colorArray->m_locked = true;
            m_colorArray->setRange(std::min(a, b), std::max(a, b));
        }
    }
    update();
    Q_EMIT colorsModified(this);
}

// Leaving the widget abandons the selection: range and lock stay as they were and no
// colorsModified is sent.
void Painter_ColorArray_Widget::leaveEvent(QEvent*)
{
    if (!m_dragging) return;
    m_dragging = false;
    update();
}

// Shifts a locked range by a twentieth of its width and keeps the width: 100 to 200 becomes 105 to
// 205 when the wheel turns up. An unlocked range is left alone.
void Painter_ColorArray_Widget::wheelEvent(QWheelEvent* event)
{
    if (!event || !m_colorArray) return;
    if (!(m_paintedHorizontal || m_paintedVertical) || !m_colorArray->m_locked) return;
    const double d = 0.05 * (m_colorArray->m_max - m_colorArray->m_min);
    const double shift = event->angleDelta().y() > 0 ? d : -d;
    m_colorArray->setRange(m_colorArray->m_min + shift, m_colorArray->m_max + shift);
    update();
    Q_EMIT colorsModified(this);
}

void Painter_ColorArray_Widget::clearDeadZones()
{
    if (m_colorArray) m_colorArray->clearDeadZones();
    Q_EMIT deadModified();
}

void Painter_ColorArray_Widget::rangeLock()
{
    if (!m_colorArray) return;
    auto* grid = new GridLayoutWidget(3, 3);
    grid->addLabel(QStringLiteral("Minimum"), 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addLabel(QStringLiteral("Maximum"), 1, 0, Qt::AlignLeft | Qt::AlignVCenter);
    const double oldMin = m_colorArray->m_min, oldMax = m_colorArray->m_max;
    QLineEdit* leMin = grid->addLineEdit(QString::number(oldMin, 'g', 6), 0, 1);
    QLineEdit* leMax = grid->addLineEdit(QString::number(oldMax, 'g', 6), 1, 1);
    // The range shown may lie beyond the limits (data of large values): a
    // text that does not read is refused, a number is taken at the nearer
    // limit.
    checkNumberOnAccept(leMin, QStringLiteral("Minimum"));
    checkNumberOnAccept(leMax, QStringLiteral("Maximum"));
    WidgetDialog dialog(nullptr, QStringLiteral("Color scale range"), grid, true);
    dialog.exec();
    // A cancelled dialog leaves both the range and the lock untouched.
    if (!dialog.m_accepted) return;
    const double min = std::clamp(acceptedNumber(leMin), -999999999.0, 999999999.0);
    const double max = std::clamp(acceptedNumber(leMax), -999999999.0, 999999999.0);
    m_colorArray->m_locked = true;
    m_colorArray->setRange(min, max);
    update();
    Q_EMIT colorsModified(this);
}

// Clears only the lock; the limits keep their present values until something else sets them.
void Painter_ColorArray_Widget::rangeUnlock()
{
    if (m_colorArray) m_colorArray->m_locked = false;
    update();
    Q_EMIT colorsModified(this);
}

// Works only as the slot of a menu action, since it takes the scale's name from the sender. A
// direct call, or a sender that is not an action, is reported and changes nothing.
void Painter_ColorArray_Widget::handleColorScale()
{
    QObject* from = sender();
    if (!from) {
        ErrorReporter::instance().report("", __LINE__, kSource);
        return;
    }
    auto* action = qobject_cast<QAction*>(from);
    if (!action) {
        ErrorReporter::instance().report("action == 0", __LINE__, kSource);
        return;
    }
    if (m_colorArray) m_colorArray->setColors(ColorScaleManager::instance().colorArray(action->text()));
    update();
    Q_EMIT colorsModified(this);
}

void Painter_ColorArray_Widget::reloadColorScales()
{
    ColorScaleManager::instance().reload();
}

// Stores the range in the application-wide data, where other colour bars can pick it up; the flag
// is what makes their menus offer it.
void Painter_ColorArray_Widget::buffer_copy_to_buffer()
{
    if (!m_colorArray) return;
    VelmoraAppData& app = VelmoraAppData::instance();
    app.m_globalColorMin = m_colorArray->m_min;
    app.m_globalColorMax = m_colorArray->m_max;
    app.m_globalColorRangeSet = true;
}

// Does not check that a global range was stored; it relies on the menu, which offers this entry
// only when the flag is set. The range is locked as well as copied.
void Painter_ColorArray_Widget::buffer_copy_from_buffer()
{
    if (!m_colorArray) return;
    const VelmoraAppData& app = VelmoraAppData::instance();
    m_colorArray->m_locked = true;
    m_colorArray->setRange(app.m_globalColorMin, app.m_globalColorMax);
    update();
    Q_EMIT colorsModified(this);
}

// ============================================================================
// Histogram
// ============================================================================

Painter_ColorHistogram_Widget::Painter_ColorHistogram_Widget(QWidget* parent)
    : QWidget(parent), m_pen(Qt::black, 1), m_font(QStringLiteral("Courier"), 10)
{
}

Painter_ColorHistogram_Widget::~Painter_ColorHistogram_Widget() = default;

// Needs only a repaint, because the bar colours are read from the shared array while painting.
void Painter_ColorHistogram_Widget::handleColorScale()
{
    update();
}

void Painter_ColorHistogram_Widget::paintEvent(QPaintEvent*)
{
    // A colour array takes precedence and brings its own histogram, range and colours. Without one
    // the widget uses its own histogram with m_min and m_max and paints the bars red.
    std::shared_ptr<Array_I32_1D> histogram = m_colorArray ? m_colorArray->m_histogram : m_histogram;
    if (!m_colorArray && !m_histogram) return;
    // The label changes only when its text does: a change asks for a new
    // layout, and with it another paint of the plot and of this histogram.
    if (!histogram) {
        if (m_label && !m_label->text().isEmpty()) m_label->setText(QString());
        Q_EMIT just_painted();
        return;
    }
    // Must run before max_value is read, since that maximum sets the vertical scale and the width
    // of the count labels.
    histogram->update_min_max();
    m_labelTexts.clear();
    const int c = histogram->max_value;
    const int bins = static_cast<int>(histogram->length);
    const QFontMetrics metrics(m_font);
    const QString countText = QString::number(c);
    const int textWidth = metrics.horizontalAdvance(countText);
    const int m = textWidth + 2;
    // Both sides keep room for the widest count label. With a text width of 30 in a widget of 300,
    // the margin m is 32 and 236 pixels remain for the bars.
    const int usable = width() - 2 * textWidth - 4;
    // Below a highest count of 3 or with too little width there is no plot, only statistics. The
    // limit also keeps log10(c) in the logarithmic branch away from zero, by which it is divided.
    if (c >= 3 && usable > 19 && bins > 0) {
        QPainter painter(this);
        painter.setPen(m_pen);
        painter.setFont(m_font);
        m_binWidth = static_cast<double>(usable) / bins;
        const int h = metrics.boundingRect(QStringLiteral("222")).height();
        ++m_paintCount;
        const int barWidth = static_cast<int>(m_binWidth) + 1;
        auto binColor = [&](int i) { return m_colorArray ? m_colorArray->color(i, false) : QColor(Qt::red); };
        auto gridLine = [&](int y, int v) {
            painter.drawLine(m, y, width() - m, y);
            const QString t = QString::number(v);
            painter.drawText(1, y + 5, t);
            painter.drawText(width() - metrics.horizontalAdvance(t) - 1, y + 5, t);
        };
        if (!m_log) {
            // Count zero lies on row y0 and the highest count on row 12. With y0 at 187 and a
            // highest count of 350, e is -0.5, so a count of 100 reaches up to row 137.
            const int y0 = height() - h - 3;
            const double e = (12.0 - y0) / c;
            for (int i = 0; i < bins; ++i) {
                const int k = histogram->get(i);
                if (k <= 0) continue;
                const int top = static_cast<int>(k * e + y0);
                painter.fillRect(m + static_cast<int>(i * m_binWidth), top, barWidth, y0 - top, binColor(i));
            }
            int step = 1;
            if (c >= 17) {
                step = 5;
                bool timesTwo = true;
                // Multiplies by 2 and 5 in turn until at most 16 steps fit. For a highest count of
                // 1000 the step goes 5, 10, 50, 100 and stops there, as 1000 / 100 is 10.
                while (c / step > 16 && step < 1000000000) {
                    step *= timesTwo ? 2 : 5;
                    timesTwo = !timesTwo;
                }
            }
            for (int v = step; v < c; v += step) gridLine(static_cast<int>(v * e + y0), v);
        } else {
            // The logarithm of a count of one is zero, so its row y1 is put 12 pixels above the
            // bottom of the bars. Entries with a single value thus stay visible and differ from
            // empty ones.
            const int y1 = height() - h - 15;
            const int bottom = height() - h - 3;
            const double b = (12.0 - y1) / std::log10(static_cast<double>(c));
            for (int i = 0; i < bins; ++i) {
                const int k = histogram->get(i);
                if (k <= 0) continue;
                const int top = static_cast<int>(std::log10(static_cast<double>(k)) * b + y1);
                painter.fillRect(m + static_cast<int>(i * m_binWidth), top, barWidth, bottom - top, binColor(i));
            }
            const int factors[3] = {1, 2, 5};
            // Draws lines at 1, 2 and 5 times each power of ten below the highest count: for 30
            // these are 1, 2, 5, 10 and 20. The wide type is needed because the step after
            // 1000000000 no longer fits an int.
            for (long long decade = 1; decade < c; decade *= 10) {
                for (int f : factors) {
                    const long long v = decade * f;
                    if (v >= c) break;
                    gridLine(static_cast<int>(std::log10(static_cast<double>(v)) * b + y1), static_cast<int>(v));
                }
            }
        }
        const double min = m_colorArray ? m_colorArray->m_min : m_min;
        const double max = m_colorArray ? m_colorArray->m_max : m_max;
        if (max >= min + 1e-4) {
            const double range = max - min;
            const double step = Tools_Qt::axisMajorTick(13, range);
            int lastEnd = -1000000;
            int count = 0;
            // Starts at the first multiple of the step not below the minimum: 3.7 with a step of
            // 0.5 gives 4.0.
            for (double v = std::ceil(min / step) * step; v <= max; v += step) {
                if (++count > 100) {
                    qDebug() << "ERROR!!!! " << step << max;
                    break;
                }
                const QString t = tickText(v, step);
                const int w = metrics.horizontalAdvance(t);
                // The labels of the ends stay whole inside the plot.
                const int x = std::clamp(screenPixel(m + (v - min) * (width() - 2 * m) / range) - w / 2, 0,
                                         std::max(0, width() - w));
                if (x < lastEnd + 10) continue;
                painter.drawText(x, height() - 2, t);
                m_labelTexts << t;
                lastEnd = x + w;
            }
        }
    }
    // Runs even when the plot was left out for lack of space or counts, so the label matches the
    // histogram either way.
    writeStatistics(*histogram);
    Q_EMIT just_painted();
}

// Computes mean and spread from the bin counts, not from the original data, so both are only as
// fine as the bins.
void Painter_ColorHistogram_Widget::writeStatistics(const Array_I32_1D& histogram)
{
    if (!m_label) return;
    const int bins = static_cast<int>(histogram.length);
    // Gives the value at the middle of a bin. With colours it inverts entry = value * scale +
    // offset: at scale 10 and offset 0, entry 3 stands for 0.35. A scale close to zero cannot be
    // inverted and yields 0. Without colours, 10 bins over 0 to 100 put bin 3 at 35.
    auto valueOf = [&](int i) {
        if (m_colorArray) {
            const int entries = m_colorArray->colorCount();
            if (entries < 2 || std::fabs(m_colorArray->m_scale) < 1e-7) return 0.0;
            // An entry stands for the middle of the values it colours.
            const int j = std::clamp(i, 0, entries - 1);
            return (j + 0.5 - m_colorArray->m_offset) / m_colorArray->m_scale;
        }
        if (bins < 2) return m_min;
        const double w = (m_max - m_min) / bins;
        return i * w + w / 2;
    };
    double sum = 0.0, weighted = 0.0;
    int filled = 0, only = 0;
    for (int i = 0; i < bins; ++i) {
        const double k = histogram.get(i);
        sum += k;
        weighted += k * valueOf(i);
        if (k > 0) {
            ++filled;
            only = i;
        }
    }
    // An empty histogram has no mean; a guard added to the count would move
    // the mean of a constant field off its value and give it a spread. A
    // constant field (one entry filled) has that entry's value for its mean
    // and no spread, whatever the rounding of count x value / count.
    const double mean = filled == 1 ? valueOf(only) : sum > 0 ? weighted / sum : 0.0;
    double spread = 0.0;
    // The spread is the standard deviation weighted by count and divided by the full count. One
    // value at 10 and three at 20 have a mean of 17.5 and a spread of about 4.33.
    if (filled > 1) {
        for (int i = 0; i < bins; ++i) {
            const double d = mean - valueOf(i);
            spread += histogram.get(i) * d * d;
        }
        spread = std::sqrt(spread / sum);
    }
    const QString text = QString::number(mean, 'g', 6) + QStringLiteral(" +/- ") + QString::number(spread, 'g', 6);
    if (m_label->text() != text) m_label->setText(text);
}

Painter_ColorHistogram_BoxWidget::Painter_ColorHistogram_BoxWidget() : BoxLayoutWidget(new QVBoxLayout(), 0, 0)
{
    BoxLayoutWidget* row = addHBoxLayoutWidget(0, 0, 0);
    m_radLog = row->addRadioButton(QStringLiteral("Log"), 0, this, SLOT(handle_rad()));
    m_radLinear = row->addRadioButton(QStringLiteral("Linear"), 0, this, SLOT(handle_rad()));
    row->addStretch(10);
    m_label = addLabel(QString(), 0, Qt::AlignCenter);
    m_histogramWidget = new Painter_ColorHistogram_Widget();
    // As wide as a readable plot stood on end, whatever the width of the
    // statistics above it.
    m_histogramWidget->setMinimumWidth(kMinimumHistogramWidth);
    addWidget(m_histogramWidget, 10);
    m_histogramWidget->m_label = m_label;
    // Checked only after the histogram exists, because handle_rad uses m_histogramWidget directly.
    // The mode is also set explicitly below, so the start does not depend on the button sending a
    // signal.
    m_radLog->setChecked(true);
    m_histogramWidget->m_log = true;
    Tools_Qt::adjustFontSize(this, -1, true);
    Tools_Qt::adjustFontSize(m_label, 2, false);
}

Painter_ColorHistogram_BoxWidget::~Painter_ColorHistogram_BoxWidget() = default;

// Box and histogram hold the same array, so later changes to it show at the next paint without
// another call. A null pointer returns the histogram to its own data.
void Painter_ColorHistogram_BoxWidget::setColorArray(const std::shared_ptr<Painter_ColorArray>& colors)
{
    m_colorArray = colors;
    m_histogramWidget->m_colorArray = colors;
    m_histogramWidget->update();
}

// Serves both buttons and looks only at the state of the logarithmic one, so it does not matter
// which of them sent the signal.
void Painter_ColorHistogram_BoxWidget::handle_rad()
{
    m_histogramWidget->m_log = m_radLog->isChecked();
    m_histogramWidget->update();
}

}  // namespace Tarnwick
