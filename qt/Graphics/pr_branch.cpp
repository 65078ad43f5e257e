/*
 * Draws a branch's locations as circles and, for a single location, the refractors it holds.
 * PR_Branch marks the locations and then the selected one over them. PR_BranchLocation fills
 * offset bands in the base pass and draws time lines with labels in the overlay pass; both ask
 * refractorValid first, so they agree on which refractors to show. Refractors are numbered from 1,
 * and that number indexes the arrays directly.
 */
#include "qt/Graphics/pr_branch.h"

#include "data/DelayTime/branch.h"
#include "data/Shared/array_velmora.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QRect>
#include <QString>

#include <algorithm>
#include <cmath>

namespace Tarnwick {

namespace {

// Colours of refractor i, by i modulo 4.
QColor bandColour(int i)
{
    // Pale versions of lineColour's hues in the same order, so a band matches its line; refractor
    // 5 repeats the colour of 1.
    switch (i % 4) {
    case 1:
        return QColor(255, 170, 170);
    case 2:
        return QColor(170, 255, 170);
    case 3:
        return QColor(170, 170, 255);
    default:
        return QColor(255, 170, 255);
    }
}

QColor lineColour(int i)
{
    switch (i % 4) {
    case 1:
        return QColor(255, 0, 0);
    case 2:
        return QColor(0, 255, 0);
    case 3:
        return QColor(0, 0, 255);
    default:
        return QColor(255, 0, 255);
    }
}

// The whole part of a value, held within +-1e18; not a number gives 0.
qint64 wholePart(double v)
{
    if (v != v) return 0;
    // Limited before the cast, as converting a double outside the integer's range is undefined.
    // trunc drops the fraction: 2499.7 gives 2499 and -0.7 gives 0.
    return static_cast<qint64>(std::trunc(std::min(std::max(v, -1e18), 1e18)));
}

bool holds(const std::shared_ptr<Array_Float_1D>& a, int i)
{
    // A negative index turns into a huge unsigned one and fails; refractor 3 needs at least 4
    // entries, as entry 0 counts.
    return a && static_cast<uint64_t>(i) < a->length;
}

}  // namespace

// ---- PR_Branch ---------------------------------------------------------------

PR_Branch::PR_Branch() : m_locationPen(solidPen(QColor(0, 0, 255), 4)), m_selectedPen(solidPen(QColor(0, 255, 0), 4))
{
}

PR_Branch::~PR_Branch() = default;

void PR_Branch::setSelected(std::shared_ptr<BranchLocation> location)
{
    m_selectedLocation = std::move(location);
    // Tests the member, since the parameter is empty after the move; a null location switches the
    // mark off.
    m_showSelected = m_selectedLocation != nullptr;
}

void PR_Branch::pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                  std::shared_ptr<Painter_ColorArray>, int)
{
    if (!m_branch || !painter || !viewport || !viewport->transformValid()) return;
    const double sx = viewport->m_sx, ox = viewport->m_ox, sy = viewport->m_sy, oy = viewport->m_oy;
    const auto circle = [&](const BranchLocation& l) {
        // A box of 15 pixels starting 7 before the centre leaves 7 on either side of it.
        painter->drawEllipse(screenPixel(sx * l.m_x + ox) - 7, screenPixel(sy * l.m_y + oy) - 7, 15, 15);
    };
    painter->setPen(m_locationPen);
    painter->setBrush(Qt::NoBrush);
    for (const auto& l : m_branch->m_list)
        if (l) circle(*l);
    // Drawn last, so its ring lies over the ordinary one at the same place.
    if (m_showSelected && m_selectedLocation) {
        painter->setPen(m_selectedPen);
        circle(*m_selectedLocation);
    }
}

// ---- PR_BranchLocation -------------------------------------------------------

PR_BranchLocation::PR_BranchLocation() = default;
PR_BranchLocation::~PR_BranchLocation() = default;

void PR_BranchLocation::setLocation(std::shared_ptr<BranchLocation> location)
{
    m_location = std::move(location);
    m_hasLocation = m_location != nullptr;
}

bool PR_BranchLocation::refractorValid(int i) const
{
    const auto& l = m_location;
    // The tests run left to right, so a pointer is checked before it is used; a refractor needs
    // its flag set and an entry in all four arrays.
    return l && l->m_flags && l->m_flags->get(i) && holds(l->m_minOffset, i) && holds(l->m_maxOffset, i) &&
           holds(l->m_velocity, i) && holds(l->m_delayTime, i);
}

QString PR_BranchLocation::labelText(double velocity, double delayTime)
{
    return QString("V = %1  DT = %2").arg(wholePart(velocity)).arg(wholePart(delayTime));
}

void PR_BranchLocation::pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                       std::shared_ptr<Painter_ColorArray>, int)
{
    if (!m_location || !painter || !viewport || !viewport->transformValid()) return;
    const double sx = viewport->m_sx, ox = viewport->m_ox;
    for (int i = 1; i <= kRefractors; ++i) {
        if (!refractorValid(i)) continue;
        const int x0 = screenPixel(m_location->m_minOffset->m_data[i] * sx + ox);
        const int x1 = screenPixel(m_location->m_maxOffset->m_data[i] * sx + ox);
        // Adding 1 includes the last pixel, so equal offsets still give a band one pixel wide.
        painter->fillRect(x0, 0, x1 - x0 + 1, viewport->m_height, bandColour(i));
    }
}

void PR_BranchLocation::pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                          std::shared_ptr<Painter_ColorArray>, int)
{
    if (!m_location || !painter || !viewport || !viewport->transformValid()) return;
    const double sx = viewport->m_sx, ox = viewport->m_ox, sy = viewport->m_sy, oy = viewport->m_oy;
    for (int i = 1; i <= kRefractors; ++i) {
        if (!refractorValid(i)) continue;
        // The lower limit keeps a zero velocity out of the division below; the label shows the
        // limited value too.
        const double v = std::max(static_cast<double>(m_location->m_velocity->m_data[i]), 100.0);
        const double dt = m_location->m_delayTime->m_data[i];
        const auto time = [&](double o) {
            // Linear in the offset, so the two ends define the line. Offset 500, velocity 2500 and
            // delay 20 give 200 + 40 = 240; reducing with a velocity of 5000 takes off 100 and
            // leaves 140.
            double t = o * 1000.0 / v + 2.0 * dt;
            if (m_reduce) t -= o * 1000.0 / m_reductionVelocity;
            return t;
        };
        const double o0 = m_location->m_minOffset->m_data[i], o1 = m_location->m_maxOffset->m_data[i];
        const int x0 = screenPixel(o0 * sx + ox), y0 = screenPixel(time(o0) * sy + oy);
        const int x1 = screenPixel(o1 * sx + ox), y1 = screenPixel(time(o1) * sy + oy);
        painter->setPen(solidPen(lineColour(i), 5));
        painter->drawLine(x0, y0, x1, y1);
        // The midpoint is summed in 64 bits, where two int pixels cannot overflow.
        drawLabel(painter, labelText(v, dt), static_cast<int>((static_cast<int64_t>(x0) + x1) / 2),
                  static_cast<int>((static_cast<int64_t>(y0) + y1) / 2));
    }
}

void PR_BranchLocation::drawLabel(QPainter* painter, const QString& label, int x, int y)
{
    // Black on a white box with a black edge, just above the line: readable
    // over traces and bands of any colour.
    painter->save();
    QFont font = painter->font();
    // A font set in pixels reports a point size of -1, so whichever unit it uses is raised to its
    // minimum; larger fonts keep their size.
    if (font.pointSizeF() > 0.0) font.setPointSizeF(std::max(font.pointSizeF(), kLabelPointSize));
    else font.setPixelSize(std::max(font.pixelSize(), kLabelPixelSize));
    font.setBold(true);
    painter->setFont(font);
    const QFontMetrics metrics(font);
    // Measured with the final size and weight, leaving 4 pixels spare at each side and 2 above and
    // below.
    QRect box(0, 0, metrics.horizontalAdvance(label) + 8, metrics.height() + 4);
    box.moveLeft(x - box.width() / 2);
    box.moveBottom(y - 4);
    painter->setPen(solidPen(QColor(0, 0, 0), 1));
    painter->setBrush(QColor(255, 255, 255));
    painter->drawRect(box);
    painter->drawText(box, Qt::AlignCenter, label);
    // Brings back the caller's font, pen and brush, so one label's settings do not leak into later
    // drawing.
    painter->restore();
}

}  // namespace Tarnwick
