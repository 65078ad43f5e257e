/*
 * Draws survey locations, dispersion picks, layered velocity models and inversion results onto 2D
 * plots with QPainter. In the drawing classes, pri_WorldBounds and pri_ColorBounds widen the
 * Bounds they are handed, pri_RenderBase paints filled data, and pri_RenderOverlay paints lines,
 * symbols and labels. World positions become pixels through a ScreenMap built from the viewport.
 * Data is read through shared pointers held by the drawing objects, and a missing pointer or a
 * not-ready flag makes a method return without drawing. Two map classes do their gridding in the
 * constructor, so later calls just read the finished grids.
 */
#include "qt/SWI/swi_renderables.h"

#include "data/Gather/gather.h"
#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_dispersioncurvecomputer.h"
#include "data/SWI/swi_inversion.h"
#include "data/SWI/swi_model.h"
#include "data/SWI/swi_settings.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/interpolators.h"
#include "qt/Graphics/pr_array2d.h"
#include "qt/Graphics/pr_shapes.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <vector>

namespace Tarnwick {

namespace {

const char* kSource = "qt/SWI/swi_renderables";

// A whole pixel that may be drawn at (not-a-number positions may not).
bool drawable(const QPoint& p) { return p.x() != kNoPixel && p.y() != kNoPixel; }

// The ordinate of (f, v) in the frequency/wavenumber plane under the linear
// moveout a f + b.
double wavenumberOrdinate(double f, double v, double a, double b) { return 1.0 / (v / f) - (f * a + b); }

// The pick dot's sprite: its pixels run from the centre - 3 to + 4.
constexpr int kDotSprite = 10;
// The outer circle starts 3 pixels before the centre, at 1, and its outline ends 4 after it, at 8.
// That leaves one clear pixel on either side inside the 0 to 9 sprite.
constexpr int kDotCentre = 4;

}  // namespace

// ============================================================================
// Mode colours and predicted curves
// ============================================================================

QColor SWI_GlobalSettings::mode_color(int mode)
{
    // Modes beyond the table reuse its colours: mode 7 gives remainder 2 and is drawn green like
    // mode 2.
    static const QColor colours[5] = {QColor(0, 0, 255), QColor(255, 0, 0), QColor(0, 255, 0), QColor(255, 0, 255),
                                      QColor(0, 255, 255)};
    const int r = mode % 5;
    // In C++ the remainder takes the sign of the dividend, so mode -1 gives -1 and is black. A
    // table lookup with that value would read before the array.
    return r < 0 ? QColor(0, 0, 0) : colours[r];
}

// Finds or creates the curves that belong to a model, keyed by its address. The map owns the
// entry, and since std::map does not move its nodes, the returned pointer stays valid while other
// models are added. It ends with the model, so callers must not keep it longer than that.
SWI_PredictedCurves* SWI_PredictedCurves::of(SWI_Model* model)
{
    if (!model) return nullptr;
    // Never freed: a model may outlive the static objects at exit.
    static auto* all = new std::map<const SWI_Model*, SWI_PredictedCurves>();
    const auto it = all->find(model);
    if (it != all->end()) return &it->second;
    // Connected once, when the entry is first made. The erase matters because a later model could
    // be allocated at the same address and would otherwise inherit these curves. The captured
    // pointer serves as a key and is not dereferenced, which is needed because the signal comes
    // during destruction.
    QObject::connect(model, &QObject::destroyed, [model] { all->erase(model); });
    return &(*all)[model];
}

// ============================================================================
// Location squares
// ============================================================================

SWI_Shot_Gather_Coordinates_PR::SWI_Shot_Gather_Coordinates_PR() = default;
SWI_Shot_Gather_Coordinates_PR::~SWI_Shot_Gather_Coordinates_PR() = default;

void SWI_Shot_Gather_Coordinates_PR::pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int)
{
    std::cout << "pri_WorldBounds 1 " << std::endl;
    if (!m_model) return;
    std::cout << "pri_WorldBounds 2 " << std::endl;
    std::cout << "pri_WorldBounds MapShotGatherInfo " << m_model->MapShotGatherInfo.size() << std::endl;
    for (const auto& [id, info] : m_model->MapShotGatherInfo) {
        if (!info) continue;
        if (x) x->update(info->x);
        if (y) y->update(info->y);
    }
    std::cout << "pri_WorldBounds " << (x ? x->max - x->min : 0.0) <<  << (y ? y->max - y->min : 0.0)
              << std::endl;
}

void SWI_Shot_Gather_Coordinates_PR::pri_ColorBounds(std::shared_ptr<Bounds> colour, int)
{
    if (!m_model || !colour) return;
    for (const auto& [id, info] : m_model->MapShotGatherInfo)
        if (info) colour->update(static_cast<double>(info->fold));
}

// Picks the side of a location square in pixels from how crowded the view is. The visible
// locations are treated as a square arrangement, and the shorter plot side is divided by roughly
// its number of rows. The result is held between 3 and 11.
int32_t SWI_Shot_Gather_Coordinates_PR::symbol_size(int32_t width, int32_t height, int64_t visible)
{
    // One to three visible locations give a divisor of 0: taken as 1.
    const int64_t divisor = std::max<int64_t>(1, 2 * static_cast<int64_t>(std::trunc(std::sqrt(double(visible)) * 0.5)));
    // With a plot of 800 by 600 and 10000 visible locations the divisor is 2 * 50 = 100, giving 6
    // pixels. With 100 locations the divisor is 10, and the 60 pixels are cut to 11.
    const int64_t size = std::min(width, height) / divisor;
    return static_cast<int32_t>(std::min<int64_t>(11, std::max<int64_t>(3, size)));
}

// Works in two passes: the first counts the locations in view to choose one size for all squares,
// the second fills them. The count includes locations whose offset_ok is false, although those are
// not painted.
void SWI_Shot_Gather_Coordinates_PR::pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                                    std::shared_ptr<Painter_ColorArray> colours, int)
{
    if (!m_model || !painter || !viewport || !colours) return;
    // The viewport ends may come in either order, so they are sorted first. These truncated limits
    // serve the count alone; the second pass does not filter by them.
    const double left = std::trunc(std::min(viewport->viewXMin(), viewport->viewXMax()));
    const double right = std::trunc(std::max(viewport->viewXMin(), viewport->viewXMax()));
    const double lower = std::trunc(std::min(viewport->viewYMin(), viewport->viewYMax()));
    const double upper = std::trunc(std::max(viewport->viewYMin(), viewport->viewYMax()));
    int64_t inside = 0;
    for (const auto& [id, info] : m_model->MapShotGatherInfo)
        if (info && info->x > left && info->x < right && info->y > lower && info->y < upper) ++inside;
    std::cout << "pri_RenderBase " << " numinside " << inside << std::endl;
    if (inside < 1) return;
    const int32_t size = symbol_size(viewport->m_width, viewport->m_height, inside);
    const int32_t half = size / 2;
    const ScreenMap s(*viewport);
    painter->setPen(Qt::NoPen);
    int64_t filled = 0;
    for (const auto& [id, info] : m_model->MapShotGatherInfo) {
        if (!info || !info->offset_ok) continue;
        const QPoint p = s.pixel(info->x, info->y);
        if (!drawable(p)) continue;
        // The position is the centre of the square, so half the size is taken off both
        // coordinates. The colour comes from fold, the same value that pri_ColorBounds feeds into
        // the colour range.
        painter->fillRect(p.x() - half, p.y() - half, size, size, colours->brush(static_cast<double>(info->fold)));
        ++filled;
    }
    std::cout << "pri_RenderBase " << " numoffok " << filled << std::endl;
}

// Draws one red line per trace of the active gather, from the shot position to the station
// position, both read from the trace headers.
void SWI_Shot_Gather_Coordinates_PR::pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                                       std::shared_ptr<Painter_ColorArray>, int)
{
    if (!m_traceLines || !m_model || !painter || !viewport) return;
    // A local shared pointer keeps this gather copy alive for the whole loop, even if the model's
    // member is replaced meanwhile.
    const auto copy = m_model->m_active_gather_copy;
    if (!copy || !copy->gather) return;
    const auto& g = copy->gather;
    const int32_t headers[] = {copy->h_shot_easting, copy->h_shot_northing, copy->h_station_easting,
                               copy->h_station_northing};
    // A negative index means the header is not available. All four are needed to place both ends
    // of a line, so one missing index cancels the drawing.
    for (const int32_t h : headers)
        if (h < 0) return;
    painter->setPen(solidPen(QColor(255, 0, 0), 1));
    const ScreenMap s(*viewport);
    const int32_t n = g->traceCount();
    for (int32_t t = 0; t < n; ++t) {
        const auto trace = g->getTrace(t, false);
        if (!trace) continue;
        const QPoint a = s.pixel(trace->getHeader(copy->h_shot_easting), trace->getHeader(copy->h_shot_northing));
        const QPoint b =
            s.pixel(trace->getHeader(copy->h_station_easting), trace->getHeader(copy->h_station_northing));
        if (drawable(a) && drawable(b)) painter->drawLine(a, b);
    }
}

// ============================================================================
// Picked locations
// ============================================================================

SWI_ShotPickLocations_PR::SWI_ShotPickLocations_PR() = default;
SWI_ShotPickLocations_PR::~SWI_ShotPickLocations_PR() = default;

// Marks the locations that have picks with filled circles, then puts a cross on the active gather.
// The cross is drawn last so that it lies over the circles.
void SWI_ShotPickLocations_PR::pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                                 std::shared_ptr<Painter_ColorArray>, int)
{
    if (!m_model || !painter || !viewport) return;
    const ScreenMap s(*viewport);
    const int32_t half = m_symbolSize / 2;
    painter->setBrush(QBrush(m_color, Qt::SolidPattern));
    // A defined outline: the pen the painter held before is not ours.
    QPen ring(QColor(0, 0, 0));
    ring.setWidth(1);
    ring.setCosmetic(true);
    painter->setPen(ring);
    for (const auto& [id, list] : m_model->MapShotPicks) {
        const auto ok = m_model->MapOffsetOK.find(id);
        // A location needs an entry in MapOffsetOK that is true and a list with at least one pick.
        // The maps are searched with find because operator[] would insert empty entries into the
        // model while drawing.
        if (ok == m_model->MapOffsetOK.end() || !ok->second || !list || list->pick_count() < 1) continue;
        const auto info = m_model->MapShotGatherInfo.find(id);
        if (info == m_model->MapShotGatherInfo.end() || !info->second) continue;
        const QPoint p = s.pixel(info->second->x, info->second->y);
        if (!drawable(p)) continue;
        painter->drawEllipse(p.x() - half, p.y() - half, m_symbolSize, m_symbolSize);
    }
    // The active gather does not pass through the filters of the loop above, so its cross appears
    // even when it has no picks. The arms reach 8 pixels from the centre.
    if (!m_showActiveGather || !m_model->m_active_gather) return;
    const QPoint p = s.pixel(m_model->m_active_gather->x, m_model->m_active_gather->y);
    if (!drawable(p)) return;
    painter->setPen(solidPen(QColor(0, 0, 0), 3));
    painter->drawLine(p.x() - 8, p.y(), p.x() + 8, p.y());
    painter->drawLine(p.x(), p.y() - 8, p.x(), p.y() + 8);
}

// ============================================================================
// Dispersion picks
// ============================================================================

SWI_Picks_PR::SWI_Picks_PR() = default;
SWI_Picks_PR::~SWI_Picks_PR() = default;

// Draws picks in one of three ways: faint lines joining the picks of a mode, markers in a single
// colour, or mode-coloured dots with a warning. The first two can be combined; the dots and the
// warning appear when both are off.
void SWI_Picks_PR::pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                     std::shared_ptr<Painter_ColorArray>, int layer)
{
    if (!m_pickList || !painter || !viewport) return;
    const ScreenMap s(*viewport);
    // The same picks serve two plots. The layer number decides whether the vertical position is
    // the velocity itself or the wavenumber after the linear moveout is removed.
    const bool wavenumber = layer == kWavenumberLayer;
    const auto pixelOf = [&](const SWI_Pick& p) {
        return s.pixel(p.frequency,
                       wavenumber ? wavenumberOrdinate(p.frequency, p.velocity, m_lmoSlope, m_lmoIntercept) : p.velocity);
    };
    const auto& picks = m_pickList->picks;

    if (m_drawModeLines) {
        std::vector<std::shared_ptr<SWI_Pick>> mode;
        // Lines are drawn for modes 0 to 3; picks of other modes get none here.
        for (int32_t m = 0; m <= 3; ++m) {
            mode.clear();
            for (const auto& p : picks)
                if (p && p->mode == m) mode.push_back(p);
            // A line needs two ends, so a mode with a single pick is passed over.
            if (mode.size() < 2) continue;
            // Picks may be stored in any order, and joining them unsorted would make the line
            // double back. The sort works on a copy of the pointers, so the list in the model
            // keeps its order.
            std::sort(mode.begin(), mode.end(), SWI_Pick::less);
            QColor c = SWI_GlobalSettings::mode_color(m);
            c.setAlpha(60);
            painter->setPen(solidPen(c, 3));
            for (size_t i = 1; i < mode.size(); ++i) {
                const QPoint a = pixelOf(*mode[i - 1]);
                const QPoint b = pixelOf(*mode[i]);
                // A segment with an end that has no pixel is left out, and the next segment starts
                // from its own two picks.
                if (drawable(a) && drawable(b)) painter->drawLine(a, b);
            }
        }
    }

    if (m_singleColor) {
        painter->setPen(solidPen(QColor(0, 255, 0), 1));
        painter->setBrush(QBrush(QColor(0, 255, 0), Qt::SolidPattern));
        for (const auto& p : picks) {
            if (!p) continue;
            const QPoint q = pixelOf(*p);
            if (!drawable(q)) continue;
            if (m_plusMarkers) {
                painter->drawLine(q.x() - 3, q.y(), q.x() + 3, q.y());
                painter->drawLine(q.x(), q.y() - 3, q.x(), q.y() + 3);
            } else {
                painter->drawEllipse(q.x() - 3, q.y() - 3, 7, 7);
            }
        }
    }
    // Also skips the missing-mode warning, which belongs to the dot display.
    if (m_drawModeLines || m_singleColor) return;

    int64_t fundamental = 0;
    int64_t higher = 0;
    // Each dot is a mode-coloured circle of 7 pixels filled black with a
    // mode-coloured disc of 5 pixels over it. On a plain painter (no
    // antialiasing, no transform, opaque source-over) the two ellipses are
    // drawn once per mode into a sprite that is then copied: the same pixels.
    const bool sprites = !painter->testRenderHint(QPainter::Antialiasing) && painter->transform().isIdentity() &&
                         painter->compositionMode() == QPainter::CompositionMode_SourceOver &&
                         painter->opacity() == 1.0;
    // One slot for each of the five mode colours and one for black. Slots are filled on first use
    // and live for this call, so a mode without picks costs nothing.
    QImage sprite[6];
    const auto drawDot = [](QPainter& p, int x, int y, const QColor& c) {
        p.setPen(solidPen(c, 1));
        p.setBrush(QBrush(QColor(0, 0, 0), Qt::SolidPattern));
        p.drawEllipse(x - 3, y - 3, 7, 7);
        p.setBrush(QBrush(c, Qt::SolidPattern));
        p.drawEllipse(x - 2, y - 2, 5, 5);
    };
    for (const auto& p : picks) {
        if (!p) continue;
        // Counted before the position test, so picks that cannot be placed or lie off the plot
        // still count. The warning below therefore depends on the whole list and not on the
        // current zoom.
        if (p->mode == 0) ++fundamental;
        if (p->mode >= 1) ++higher;
        const QPoint q = pixelOf(*p);
        if (!drawable(q)) continue;
        const QColor c = SWI_GlobalSettings::mode_color(p->mode);
        if (!sprites) {
            drawDot(*painter, q.x(), q.y(), c);
            continue;
        }
        // Slot 5 holds black (negative modes).
        const int slot = p->mode % 5 < 0 ? 5 : p->mode % 5;
        QImage& s = sprite[slot];
        if (s.isNull()) {
            s = QImage(kDotSprite, kDotSprite, QImage::Format_ARGB32_Premultiplied);
            s.fill(Qt::transparent);
            // This painter is destroyed at the end of the block, which finishes painting on the
            // image before it is copied to the plot.
            QPainter sp(&s);
            drawDot(sp, kDotCentre, kDotCentre, c);
        }
        // A pixel far off the plot is not copied (the offsets stay in range).
        if (q.x() < -kDotSprite || q.y() < -kDotSprite || q.x() > viewport->m_width + kDotSprite ||
            q.y() > viewport->m_height + kDotSprite)
            continue;
        // The sprite's top left corner goes 4 pixels before the pick, which puts the centre of the
        // dot exactly on it.
        painter->drawImage(q.x() - kDotCentre, q.y() - kDotCentre, s);
    }
    // Warns when there are picks of mode 1 or above but none of mode 0. An empty list gives no
    // warning.
    if (higher < 1 || fundamental > 0) return;
    const QString text("Possible error - no mode 0 picks!");
    const QFontMetrics metrics = painter->fontMetrics();
    const int width = metrics.horizontalAdvance(text);
    const int height = metrics.height();
    // Centres a box 40 pixels wider than the text. With a plot 800 wide and text 200 wide, left is
    // 400 - 100 - 20 = 280 and the box ends at 520.
    const int left = viewport->m_width / 2 - width / 2 - 20;
    painter->fillRect(left, 0, width + 40, 3 * height, QColor(255, 255, 0));
    painter->setPen(QColor(0, 0, 0));
    // drawText takes the baseline, so two font heights down leaves the text near the middle of a
    // box three heights tall.
    painter->drawText(left + 10, 2 * height, text);
}

SWI_PickMode_PR::SWI_PickMode_PR(int32_t mode) : m_mode(mode) {}
SWI_PickMode_PR::~SWI_PickMode_PR() = default;

// Values below 1 all read as mode 0.
QString SWI_PickMode_PR::text() const
{
    return m_mode < 1 ? QString("Picking mode 0") : QString("Picking mode ") + QString::number(m_mode);
}

// Paints a label in the top left corner, sized from the current font and filled with a lighter
// shade of the mode colour. It is placed in pixels and needs no viewport.
void SWI_PickMode_PR::pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D>,
                                        std::shared_ptr<Painter_ColorArray>, int)
{
    if (!painter) return;
    const QString label = text();
    const QFontMetrics metrics = painter->fontMetrics();
    const int width = metrics.horizontalAdvance(label);
    const int height = metrics.height();
    painter->fillRect(0, 0, width + 20, 3 * height, SWI_GlobalSettings::mode_color(m_mode).lighter(150));
    painter->setPen(QColor(0, 0, 0));
    painter->drawText(10, 2 * height, label);
}

SWI_PickList_Interpolation_PR::SWI_PickList_Interpolation_PR() = default;
SWI_PickList_Interpolation_PR::~SWI_PickList_Interpolation_PR() = default;

// Draws an interpolated curve as an optional joined line and then as optional symbols at its
// sample points. Squares, plus signs and crosses are independent flags and may be drawn over each
// other.
void SWI_PickList_Interpolation_PR::pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                                      std::shared_ptr<Painter_ColorArray>, int)
{
    if (!m_interpolation || !m_interpolation->valid || !painter || !viewport) return;
    const SWI_PickList_Interpolation& c = *m_interpolation;
    painter->setPen(solidPen(m_color, 2));
    const SWI_Settings& settings = SWI_Settings::instance();
    const double df = settings.frequency_step;
    // Only indexes that the curve holds a velocity for.
    const int32_t n = std::min<int64_t>(settings.frequency_count, static_cast<int64_t>(c.velocity.size()));
    // Limits the curve's own valid range to indexes that exist. With 100 frequencies, 80 stored
    // velocities and a range of 5 to 90, the loops run from 5 to 79.
    const int32_t lo = std::max(0, c.first_inside);
    const int32_t hi = std::min(n - 1, c.last_inside);
    if (hi < lo) return;
    const ScreenMap s(*viewport);
    const auto pixelAt = [&](int32_t i) {
        // Velocities are stored without their frequencies; index i stands for i * df. At index 0
        // with a positive velocity, v / f is infinite and its reciprocal 0, so the wavenumber
        // ordinate is just minus the intercept.
        const double f = i * df;
        const double v = c.velocity[static_cast<size_t>(i)];
        return s.pixel(f, m_wavenumber ? wavenumberOrdinate(f, v, m_lmoSlope, m_lmoIntercept) : v);
    };
    if (m_drawLine) {
        QPoint previous = pixelAt(lo);
        for (int32_t i = lo + 1; i <= hi; ++i) {
            const QPoint next = pixelAt(i);
            if (drawable(previous) && drawable(next)) painter->drawLine(previous, next);
            // Moves on even when next has no pixel, so the line shows a gap there instead of
            // bridging it.
            previous = next;
        }
    }
    const int32_t size = m_symbolSize;
    // Integer half: a size of 5 gives 2, so plus and cross arms run from 2 pixels before the point
    // to 2 after it.
    const int32_t h = size / 2;
    for (int32_t i = lo; i <= hi; ++i) {
        const QPoint p = pixelAt(i);
        if (!drawable(p)) continue;
        const int x = p.x(), y = p.y();
        if (m_drawSquare) painter->fillRect(x - h, y - h, size, size, m_color);
        if (m_drawPlus) {
            painter->drawLine(x - h, y, x + h, y);
            painter->drawLine(x, y + h, x, y - h);
        }
        if (m_drawCross) {
            painter->drawLine(x - h, y - h, x + h, y + h);
            painter->drawLine(x - h, y + h, x + h, y - h);
        }
    }
}

// ============================================================================
// Staircases
// ============================================================================

SWI_Staircase_PR::SWI_Staircase_PR() = default;
SWI_Staircase_PR::~SWI_Staircase_PR() = default;

// Gives the plot range of a layered model. Depth runs downwards as negative y, starting at 0 for
// the surface. Models with no layers or more than 10 leave the bounds untouched.
void SWI_Staircase_PR::pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int)
{
    Layers l;
    if (!layers(l) || l.n < 1 || l.n > 10 || !x || !y) return;
    const double f = m_unitFactor;
    y->update(0.0);
    double sum = 0.0;
    for (int32_t i = 0; i < l.n; ++i) {
        sum -= l.th->get(i) * f;
        y->update(sum);
    }
    // Adds the first layer's thickness once more below the last interface, to leave room for the
    // half-space. Thicknesses 2 and 3 with factor 1 give y values 0, -2, -5 and finally -7.
    y->update(sum - l.th->get(0) * f);
    // The loop includes index n because n layers have n + 1 velocities, the last one for the
    // half-space. The margin of 50 is added after scaling, so it is in displayed units.
    for (int32_t j = 0; j <= l.n; ++j) {
        if (m_showVp) x->update(l.vp->get(j) * f + 50.0);
        x->update(l.vs->get(j) * f + 50.0);
        x->update(l.vs->get(j) * f - 50.0);
    }
}

// Draws velocity against depth as steps. The subclass supplies the arrays through layers(), so the
// drawing code is the same for both sources. A model with n = 0 is accepted and shows as one
// vertical line.
void SWI_Staircase_PR::pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                      std::shared_ptr<Painter_ColorArray>, int)
{
    Layers l;
    if (!painter || !viewport || !layers(l) || l.n < 0) return;
    const ScreenMap s(*viewport);
    const double f = m_unitFactor;
    const auto stairs = [&](const std::shared_ptr<Array_Double_1D>& v, const QColor& colour) {
        painter->setPen(solidPen(colour, m_penWidth));
        const auto line = [&](double x1, double y1, double x2, double y2) {
            const QPoint a = s.pixel(x1, y1), b = s.pixel(x2, y2);
            if (drawable(a) && drawable(b)) painter->drawLine(a, b);
        };
        double top = 0.0;
        for (int32_t i = 0; i <= l.n; ++i) {
            // The half-space has no thickness, so its line is drawn 1000 displayed units down.
            // Testing i first also keeps th from being read when there are no layers.
            const double bottom = i < l.n ? top - l.th->get(i) * f : top - 1000.0;
            // The horizontal step at the base of layer i runs from its velocity to that of the
            // layer below. The half-space has nothing below it and gets no step.
            if (i < l.n) line(v->get(i) * f, bottom, v->get(i + 1) * f, bottom);
            line(v->get(i) * f, top, v->get(i) * f, bottom);
            top = bottom;
        }
    };
    if (m_showVp) stairs(l.vp, m_vpColor);
    // Drawn second, so the vs line lies on top where the two meet.
    stairs(l.vs, m_vsColor);
}

// Hands the inversion's current model to the base class. False means that there is nothing to
// draw, and the caller must then ignore the output.
bool SWI_Inversion_PR::layers(Layers& out) const
{
    if (!m_inversion || !m_inversion->vp || !m_inversion->vs) return false;
    out.n = m_inversion->N;
    out.th = m_inversion->thickness;
    out.vp = m_inversion->vp;
    out.vs = m_inversion->vs;
    // Thickness may be missing when there are no layers, since the callers read it just for
    // indexes below n.
    return out.th || out.n < 1;
}

// Takes the arrays from a stored result instead, under the same conditions as the version for
// SWI_Inversion_PR.
bool SWI_IRS_PR::layers(Layers& out) const
{
    if (!m_result || !m_result->vp || !m_result->vs) return false;
    out.n = m_result->N;
    out.th = m_result->thickness;
    out.vp = m_result->vp;
    out.vs = m_result->vs;
    return out.th || out.n < 1;
}

// ============================================================================
// Inversion result maps and sections
// ============================================================================

SWI_InversionCollection_PR::SWI_InversionCollection_PR(
    const std::shared_ptr<SWI_Model>& model, const std::shared_ptr<SWI_Inversion_Results_Collection>& collection,
    int plotType, int velocityLayer, int thicknessLayer, int smoothRadius, double clipStdDev)
    : m_model(model), m_collection(collection), m_plotType(plotType), m_velocityLayer(velocityLayer),
      m_thicknessLayer(thicknessLayer), m_smoothRadius(smoothRadius), m_clipStdDev(clipStdDev)
{
    if (!m_model || !m_collection || m_collection->results.empty() || !m_collection->grids_ready) return;
    const SWI_Inversion_Results_Collection& c = *m_collection;
    const auto layerGrid = [](const std::map<int32_t, std::shared_ptr<Array_Double_2D>>& grids, int32_t layer,
                              int32_t last) -> std::shared_ptr<Array_Double_2D> {
        // The upper limit differs by quantity: velocity layers run to N, including the half-space,
        // while thickness layers stop at N - 1. An index out of range or absent from the map gives
        // no grid, and so an empty plot.
        if (layer < 0 || layer > last) return nullptr;
        const auto it = grids.find(layer);
        return it == grids.end() ? nullptr : it->second;
    };
    std::shared_ptr<Array_Double_2D> source;
    switch (m_plotType) {
        case 0: source = layerGrid(c.vs_grids, m_velocityLayer, c.N); break;
        case 1: source = layerGrid(c.vp_grids, m_velocityLayer, c.N); break;
        case 2: source = layerGrid(c.thickness_grids, m_thicknessLayer, c.N - 1); break;
        case 3: source = c.rms_grid; break;
        case 4: source = c.max_grid; break;
        case 5: source = c.depth_grid; break;
        default: break;
    }
    if (!source || !source->m_data || source->length1 < 1 || source->length2 < 1 || !c.x_range || !c.y_range) return;
    // Clipping and smoothing are applied to a clone, so the collection's own grid is not the
    // object being changed. Clipping goes first, so that extreme values are limited before
    // smoothing mixes them into their neighbours.
    m_grid = source->clone();
    m_grid->clip_to_std(m_clipStdDev);
    m_grid->smooth(static_cast<int>(std::trunc(m_smoothRadius)));
    const double cell = c.cell_size;
    // The origin lies half a cell below the range minimum, so that cells are centred on the grid
    // positions. With minimum 100 and cell size 20 the first cell runs from 90 to 110.
    m_arrayPR = std::make_shared<PR_Array2D>(m_grid->to_float(), c.x_range->min - cell / 2.0,
                                             c.y_range->min - cell / 2.0, cell, cell);
    // The mask has the dimensions of the grid and starts with every cell switched on.
    auto mask = std::make_shared<Array_Bool_2D>(m_grid->length1, m_grid->length2);
    mask->fill(true);
    m_arrayPR->m_cellMask = mask;
}

SWI_InversionCollection_PR::~SWI_InversionCollection_PR() = default;

void SWI_InversionCollection_PR::pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int layer)
{
    if (m_grid && m_arrayPR) m_arrayPR->pri_WorldBounds(x, y, layer);
}

void SWI_InversionCollection_PR::pri_ColorBounds(std::shared_ptr<Bounds> colour, int layer)
{
    if (m_grid && m_arrayPR) m_arrayPR->pri_ColorBounds(colour, layer);
}

// Paints the grid first and then, if asked, a 3 pixel dot for each result, so the dots stay
// visible over the cells.
void SWI_InversionCollection_PR::pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                                std::shared_ptr<Painter_ColorArray> colours, int)
{
    if (!m_grid || !m_arrayPR || !painter || !viewport) return;
    m_arrayPR->pri_RenderBase(painter, viewport, colours, 0);
    if (!m_showLocations || !m_collection) return;
    painter->setBrush(QBrush(QColor(0, 0, 0), Qt::SolidPattern));
    const ScreenMap s(*viewport);
    for (const auto& r : m_collection->results) {
        if (!r) continue;
        const QPoint p = s.pixel(r->x, r->y);
        if (drawable(p)) painter->drawEllipse(p.x() - 1, p.y() - 1, 3, 3);
    }
}

SWI_InversionCollectionProfile_PR::SWI_InversionCollectionProfile_PR(
    const std::shared_ptr<SWI_Model>& model, const std::shared_ptr<SWI_Inversion_Results_Collection>& collection)
    : m_model(model), m_collection(collection)
{
}

SWI_InversionCollectionProfile_PR::~SWI_InversionCollectionProfile_PR() = default;

namespace {

// Turns metres into feet for display. Bounds, colours and drawing in the profile must all use this
// one factor, or the columns would not fit the axes or the colour scale.
double displayFactor(const SWI_Model& model) { return model.isFeet() ? 3.2808 : 1.0; }

}  // namespace

void SWI_InversionCollectionProfile_PR::pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int)
{
    if (!m_model || !m_collection || !m_collection->profile_ready || !x || !y) return;
    const double f = displayFactor(*m_model);
    const double e = m_collection->profile_spacing;
    const auto& columns = m_collection->profile;
    for (const auto& c : columns) {
        if (!c) continue;
        // Called before bottom and top are read, because it is what brings them up to date for
        // this column.
        c->elevation_range();
        y->update(f * c->bottom - 50.0);
        y->update(f * c->top + 40.0);
    }
    x->update(-e);
    // Leaves free space at both ends. Four columns with spacing 10 are centred at 0, 10, 20 and
    // 30, and the axis runs from -10 to 50.
    x->update((static_cast<double>(columns.size()) + 1.0) * e);
}

// Widens the colour range with the same velocity, vs or vp, that pri_RenderBase paints, scaled
// alike. Index N is the half-space and is included.
void SWI_InversionCollectionProfile_PR::pri_ColorBounds(std::shared_ptr<Bounds> colour, int)
{
    if (!m_model || !m_collection || !m_collection->profile_ready || !colour) return;
    const double f = displayFactor(*m_model);
    const int32_t n = m_collection->N;
    for (const auto& c : m_collection->profile) {
        if (!c) continue;
        const auto& v = m_showShear ? c->vs : c->vp;
        if (!v) continue;
        for (int32_t i = 0; i <= n; ++i) colour->update(v->get(i) * f);
    }
}

// Draws each result as a vertical column of coloured layers hanging from its surface elevation.
// Columns are evenly spaced by their index k, not by their distance on the ground.
void SWI_InversionCollectionProfile_PR::pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                                       std::shared_ptr<Painter_ColorArray> colours, int)
{
    if (!m_model || !m_collection || !m_collection->profile_ready || !painter || !viewport || !colours) return;
    const double f = displayFactor(*m_model);
    const double e = m_collection->profile_spacing;
    const ScreenMap s(*viewport);
    const auto& columns = m_collection->profile;
    for (size_t k = 0; k < columns.size(); ++k) {
        const auto& c = columns[k];
        if (!c) continue;
        const auto& v = m_showShear ? c->vs : c->vp;
        if (!v || (c->N > 0 && !c->thickness)) continue;
        // Column k is centred at k * e: with e = 10, column 0 covers -5 to 5 and column 1 covers 5
        // to 15.
        const double left = static_cast<double>(k) * e - e / 2.0;
        const int p = s.px(left);
        const int right = s.px(left + e);
        if (p == kNoPixel || right == kNoPixel) continue;
        // One extra pixel makes neighbouring columns overlap, so rounding cannot leave a gap
        // between them. The layer height below gets an extra pixel for the same reason.
        const int w = right - p + 1;
        double t = f * c->elevation;
        for (int32_t j = 0; j <= c->N; ++j) {
            // The half-space has no thickness of its own and is shown 100 units deep before
            // scaling.
            const double u = j < c->N ? c->thickness->get(j) * f : f * 100.0;
            const double bottom = t - u;
            const int q = s.py(t);
            const int qb = s.py(bottom);
            if (q != kNoPixel && qb != kNoPixel)
                painter->fillRect(p, q, w, std::abs(q - qb) + 1, colours->brush(v->get(j) * f));
            // Moves down even if this layer was not painted, so the layers below keep their true
            // depth.
            t = bottom;
        }
    }
}

// ============================================================================
// Gather overlays
// ============================================================================

SWI_TaperZone_PR::SWI_TaperZone_PR() = default;
SWI_TaperZone_PR::~SWI_TaperZone_PR() = default;

// Shades the two taper zones of a gather in translucent red. Each is bounded on one side by a
// straight moveout line and on the other by a fixed pixel row.
void SWI_TaperZone_PR::pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                         std::shared_ptr<Painter_ColorArray>, int)
{
    if (!m_taperZone || !painter || !viewport) return;
    const SWI_SimpleTaperZone& z = *m_taperZone;
    const ScreenMap s(*viewport);
    const double left = viewport->viewXMin(), right = viewport->viewXMax();
    QColor c(255, 0, 0);
    c.setAlpha(120);
    QPen pen = solidPen(c, 0);
    painter->setPen(pen);
    painter->setBrush(QBrush(c, Qt::SolidPattern));
    const auto zone = [&](double velocity, double intercept, double edgeRow) {
        // Time in milliseconds at distance x. For x = 200, velocity 400 and intercept 50 it is 500
        // + 50 = 550.
        const auto t = [&](double x) { return 1000.0 * x / velocity + intercept; };
        // The first two corners follow the moveout line across the view. The other two lie on
        // edgeRow, which is already a pixel row, so it is not passed through the ScreenMap.
        const QPointF points[4] = {s.point(left, t(left)), s.point(right, t(right)),
                                   QPointF(s.point(right, 0.0).x(), edgeRow), QPointF(0.0, edgeRow)};
        // One corner without a valid pixel drops the whole zone, since a polygon with a false
        // corner would shade the wrong area.
        for (const QPointF& p : points)
            if (p.x() == kNoPixel || p.y() == kNoPixel) return;
        painter->drawPolygon(points, 4, Qt::OddEvenFill);
    };
    // Velocities of 10 or less switch a zone off, which also keeps the division above away from
    // zero. This zone extends to row 2000, the other one to row 0 at the top of the plot.
    if (z.velocity2 > 10.0) zone(z.velocity2, z.time2, 2000.0);
    if (z.velocity1 > 10.0) zone(z.velocity1, z.time1, 0.0);
}

SWI_VelocityGuide_PR::SWI_VelocityGuide_PR(double frequency, double velocity)
    : m_frequency(frequency), m_velocity(velocity)
{
}

SWI_VelocityGuide_PR::~SWI_VelocityGuide_PR() = default;

// Paints slanted translucent stripes that show how a wave of the given frequency and velocity
// would cross the gather. Stripe and gap are each one period high.
void SWI_VelocityGuide_PR::pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                             std::shared_ptr<Painter_ColorArray>, int)
{
    if (!m_visible || !painter || !viewport) return;
    // Otherwise the band loop would never end.
    if (!(m_frequency > 0.0) || !std::isfinite(m_frequency) || !std::isfinite(m_velocity) || m_velocity == 0.0)
        return;
    const ScreenMap s(*viewport);
    QColor c(0, 0, 255);
    c.setAlpha(60);
    painter->setPen(solidPen(c, 0));
    painter->setBrush(QBrush(c, Qt::SolidPattern));
    const double left = viewport->viewXMin(), right = viewport->viewXMax();
    const double lo = std::min(viewport->viewYMin(), viewport->viewYMax());
    const double hi = std::max(viewport->viewYMin(), viewport->viewYMax());
    // The period in milliseconds: 25 Hz gives 40, so stripes start at lo, lo + 80, lo + 160 and so
    // on along the left edge.
    const double p = 1000.0 / m_frequency;
    // The delay across the full view width. A width of 100 at velocity 500 moves the right end by
    // 200 ms; a negative velocity tilts the stripes the other way.
    const double shift = (right - left) * 1000.0 / m_velocity;
    // Far more bands than pixels cannot be told apart: at most 100000.
    int64_t count = 0;
    for (double a = lo, b = lo + p; a < hi && count < 100000; a += 2 * p, b += 2 * p, ++count) {
        const QPointF points[4] = {s.point(left, a), s.point(left, b), s.point(right, b + shift),
                                   s.point(right, a + shift)};
        painter->drawPolygon(points, 4, Qt::OddEvenFill);
    }
}

// ============================================================================
// Picked-frequency maps
// ============================================================================

SWI_PickedTime_PR::SWI_PickedTime_PR(const std::shared_ptr<SWI_Model>& model,
                                     const std::shared_ptr<SWI_DispersionCurveComputer>& computer, int mode,
                                     double frequency)
    : m_model(model), m_computer(computer), m_mode(mode), m_frequency(frequency),
      m_xBounds(std::make_shared<Bounds>()), m_yBounds(std::make_shared<Bounds>())
{
    if (!m_model || !m_computer || m_model->MapShotPicks.empty()) return;
    const SWI_Model& model_ = *m_model;
    m_cellSize = model_.m_units == "Feet" ? 75.0 : 25.0;
    for (const auto& [id, info] : model_.MapShotGatherInfo) {
        if (!info) continue;
        m_xBounds->update(info->x);
        m_yBounds->update(info->y);
    }
    if (!m_xBounds->valid || !m_yBounds->valid) return;
    m_xBounds->expand(1.0);
    m_yBounds->expand(1.0);
    const double width = m_xBounds->max - m_xBounds->min;
    const double height = m_yBounds->max - m_yBounds->min;
    // Lengths in double first: a tiny cell must not overflow an int.
    const auto lengths = [&](double cell, double& nx, double& ny) {
        // The added 2 leaves a node for a location at the far edge after rounding. With width /
        // cell = 4.9 there are 6 nodes, and the edge rounds to node 5, the last one.
        nx = std::trunc(width / cell) + 2.0;
        ny = std::trunc(height / cell) + 2.0;
    };
    double nx = 0.0, ny = 0.0;
    lengths(m_cellSize, nx, ny);
    // Halves the cell until both directions have at least kMinCells nodes. A width of 110 gives 6
    // nodes with cell 25 and 10 nodes with cell 12.5. A halving that would pass kMaxCells in
    // either direction is not taken, and the coarser grid stays.
    while ((nx < kMinCells || ny < kMinCells) && nx <= kMaxCells && ny <= kMaxCells) {
        double hx = 0.0, hy = 0.0;
        lengths(m_cellSize * 0.5, hx, hy);
        // A location strip almost without width would halve forever.
        if (hx > kMaxCells || hy > kMaxCells) break;
        m_cellSize *= 0.5;
        nx = hx;
        ny = hy;
    }
    // Written as a negated comparison so that a not-a-number length is rejected too, before the
    // conversion to int32_t.
    if (!(nx <= kMaxCells) || !(ny <= kMaxCells)) return;
    m_nx = static_cast<int32_t>(nx);
    m_ny = static_cast<int32_t>(ny);

    const auto velocity = Interpolator_EmptyGrid::create(m_nx, m_ny, true);
    const auto lowest = Interpolator_EmptyGrid::create(m_nx, m_ny, true);
    const auto highest = Interpolator_EmptyGrid::create(m_nx, m_ny, true);
    // Slightly more than half a frequency step, so a pick midway between two steps still matches.
    // With a step of 0.5 the limit is 0.275, and a pick at 10.25 is used for both 10.0 and 10.5.
    const double tolerance = 0.55 * SWI_Settings::instance().frequency_step;
    const double cell = m_cellSize;
    // Each problem once per map: a survey of many bad lists must not reach
    // the reporter's limit.
    bool reportedId = false, reportedX = false, reportedY = false;
    for (const auto& [id, list] : model_.MapShotPicks) {
        const auto found = model_.MapShotGatherInfo.find(id);
        if (found == model_.MapShotGatherInfo.end() || !found->second) {
            if (!reportedId) VELMORA_REPORT("BAD ID");
            reportedId = true;
            continue;
        }
        if (!list) continue;
        const SWI_Shot_Gather_Info& info = *found->second;
        // Rounds to the nearest node: 40 units from the minimum with cell 25 gives 1.6 + 0.5,
        // truncated to node 2.
        const double fx = std::trunc((info.x - m_xBounds->min) / cell + 0.5);
        const double fy = std::trunc((info.y - m_yBounds->min) / cell + 0.5);
        // Tested while still a double, because converting an out-of-range or not-a-number value to
        // an integer is undefined. The negated form catches not-a-number as well.
        if (!(fx >= 0.0 && fx < m_nx)) {
            if (!reportedX) VELMORA_REPORT("bad ix");
            reportedX = true;
            continue;
        }
        if (!(fy >= 0.0 && fy < m_ny)) {
            if (!reportedY) VELMORA_REPORT("bad iy");
            reportedY = true;
            continue;
        }
        const int32_t ix = static_cast<int32_t>(fx);
        const int32_t iy = static_cast<int32_t>(fy);
        // Start values chosen so that a location without a pick of this mode ends with high below
        // low and adds nothing to the two frequency maps.
        double low = 1000000.0, high = 0.0;
        for (const auto& p : list->picks) {
            if (!p || p->mode != m_mode) continue;
            low = std::min(low, p->frequency);
            high = std::max(high, p->frequency);
            if (std::fabs(p->frequency - m_frequency) < tolerance) {
                // Set by the first pick near the requested frequency. Without one, no grid is
                // computed, not even the lowest and highest maps.
                m_hasData = true;
                velocity->add(ix, iy, static_cast<float>(p->velocity), 1.0f);
            }
        }
        // Needs two different frequencies: a location with a single picked frequency has high
        // equal to low and is left out of both maps.
        if (high > low) {
            lowest->add(ix, iy, static_cast<float>(low), 1.0f);
            highest->add(ix, iy, static_cast<float>(high), 1.0f);
        }
    }
    if (!m_hasData) return;
    m_velocityGrid = velocity->compute(10, false);
    // Smoothing is applied to the velocity map alone; the two frequency maps stay as interpolated.
    m_velocityGrid->smooth(5);
    m_velocityGrid->minmax_stale = true;
    m_minimumGrid = lowest->compute(10, false);
    m_minimumGrid->minmax_stale = true;
    m_maximumGrid = highest->compute(10, false);
    m_maximumGrid->minmax_stale = true;
}

SWI_PickedTime_PR::~SWI_PickedTime_PR() = default;

// Selects which finished grid is shown. The minimum wins over the maximum when both flags are set,
// and velocity is the choice when neither is.
void SWI_PickedTime_PR::prepare()
{
    if (!m_hasData) return;
    if (m_showMinimum) {
        m_displayGrid = m_minimumGrid;
    } else if (m_showMaximum) {
        m_displayGrid = m_maximumGrid;
    } else {
        m_showVelocity = true;
        m_displayGrid = m_velocityGrid;
        m_prepared = true;
    }
}

// Called first by the bounds and drawing methods, so a display grid is selected whichever of them
// runs first.
void SWI_PickedTime_PR::ensurePrepared()
{
    if (m_hasData && !m_prepared) prepare();
}

void SWI_PickedTime_PR::pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int)
{
    ensurePrepared();
    if (!m_hasData) return;
    if (x) x->merge(m_xBounds);
    if (y) y->merge(m_yBounds);
}

void SWI_PickedTime_PR::pri_ColorBounds(std::shared_ptr<Bounds> colour, int)
{
    ensurePrepared();
    if (!m_hasData || !colour || !m_displayGrid || !m_displayGrid->m_data) return;
    const Array_Float_2D& g = *m_displayGrid;
    // Starting from opposite infinities lets the first real value set both ends. Not-a-number
    // cells fail both comparisons and are ignored, and if there is nothing else lo stays above hi
    // and the colour range is left alone.
    float lo = std::numeric_limits<float>::infinity(), hi = -lo;
    for (int32_t i = 0; i < g.length1; ++i)
        for (int32_t j = 0; j < g.length2; ++j) {
            lo = std::min(lo, g.m_data[i][j]);
            hi = std::max(hi, g.m_data[i][j]);
        }
    if (lo <= hi) {
        colour->update(lo);
        colour->update(hi);
    }
}

// Paints the selected grid as touching squares centred on the nodes. Node i lies at minimum + i *
// cell, the inverse of the rounding used when the picks were gridded.
void SWI_PickedTime_PR::pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                       std::shared_ptr<Painter_ColorArray> colours, int)
{
    ensurePrepared();
    if (!m_hasData || !painter || !viewport || !colours || !m_displayGrid || !m_displayGrid->m_data) return;
    const Array_Float_2D& g = *m_displayGrid;
    if (g.length1 < 1 || g.length2 < 1) return;
    const ScreenMap s(*viewport);
    const double cell = m_cellSize;
    // The extra pixel lets neighbouring squares overlap, so that rounding their positions leaves
    // no gaps.
    const int size = screenPixel(s.sx * cell) + 1;
    const int half = size / 2;
    painter->setPen(Qt::NoPen);
    CellRunFiller filler(painter, *colours);
    for (int32_t i = 0; i < g.length1; ++i) {
        const int x = screenPixel((i * cell + m_xBounds->min) * s.sx + s.ox) - half;
        for (int32_t j = 0; j < g.length2; ++j) {
            const int y = screenPixel((j * cell + m_yBounds->min) * s.sy + s.oy) - half;
            filler.add(g.m_data[i][j], x, y, size, size);
        }
        // Flushed at the end of each column, before x changes, so that no cells are carried over
        // into the next column.
        filler.flush();
    }
}

// ============================================================================
// Dispersion sections
// ============================================================================

SWI_PickList_Interpolation_Line_PR::SWI_PickList_Interpolation_Line_PR() = default;
SWI_PickList_Interpolation_Line_PR::~SWI_PickList_Interpolation_Line_PR() = default;

namespace {

// The indexes of a section column that hold velocities: its valid range
// within the grid and the curve's arrays; empty (hi < lo) otherwise.
std::pair<int32_t, int32_t> columnRange(const SWI_PickList_Interpolation& c)
{
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(SWI_Settings::instance().frequency_count,
                                                             static_cast<int64_t>(c.velocity.size())));
    // With an empty velocity array n is 0 and the upper end is -1, below any lower end, so loops
    // over the range do not run.
    return {std::max(0, c.first_inside), std::min(n - 1, c.last_inside)};
}

}  // namespace

// Curves sit side by side at multiples of the spacing, with frequency on the vertical axis. The
// range reaches one spacing beyond each valid curve: curves 0 to 2 with spacing 10 give -10 to 30.
void SWI_PickList_Interpolation_Line_PR::pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int)
{
    if (!m_line || !m_line->flag || !x || !y) return;
    const SWI_PickList_Interpolation_Line& l = *m_line;
    const double df = SWI_Settings::instance().frequency_step;
    // points_used may differ from the number of stored curves, so the smaller one limits the loop.
    // The colour and drawing methods do the same.
    const int32_t n = std::min<int32_t>(l.points_used, static_cast<int32_t>(l.interpolations.size()));
    for (int32_t i = 0; i < n; ++i) {
        const auto& c = l.interpolations[static_cast<size_t>(i)];
        if (!c || !c->valid) continue;
        x->update((i - 1) * l.spacing_used);
        x->update((i + 1) * l.spacing_used);
        y->update(c->first_inside * df - 0.5);
        y->update(c->last_inside * df + 0.5);
    }
}

void SWI_PickList_Interpolation_Line_PR::pri_ColorBounds(std::shared_ptr<Bounds> colour, int)
{
    if (!m_line || !m_line->flag || !colour) return;
    const SWI_PickList_Interpolation_Line& l = *m_line;
    const int32_t n = std::min<int32_t>(l.points_used, static_cast<int32_t>(l.interpolations.size()));
    for (int32_t i = 0; i < n; ++i) {
        const auto& c = l.interpolations[static_cast<size_t>(i)];
        if (!c || !c->valid) continue;
        // Takes the same index range as pri_RenderBase, so the colour scale covers exactly the
        // velocities that are painted.
        const auto [lo, hi] = columnRange(*c);
        for (int32_t j = lo; j <= hi; ++j) colour->update(c->velocity[static_cast<size_t>(j)]);
    }
}

// Paints each valid curve as a column of cells coloured by velocity, one cell per frequency index.
// Invalid curves leave their place empty, because x comes from the index i and not from a running
// count.
void SWI_PickList_Interpolation_Line_PR::pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                                        std::shared_ptr<Painter_ColorArray> colours, int)
{
    if (!m_line || !m_line->flag || !painter || !viewport || !colours) return;
    const SWI_PickList_Interpolation_Line& l = *m_line;
    const double df = SWI_Settings::instance().frequency_step;
    const ScreenMap s(*viewport);
    // The vertical scale may be negative, as screen rows grow downwards, so its absolute value is
    // used. The 2 extra pixels in both directions make neighbouring cells overlap.
    const int h = screenPixel(std::fabs(s.sy * df)) + 2;
    const int w = screenPixel(s.sx * l.spacing_used) + 2;
    painter->setPen(Qt::NoPen);
    CellRunFiller filler(painter, *colours);
    const int32_t n = std::min<int32_t>(l.points_used, static_cast<int32_t>(l.interpolations.size()));
    for (int32_t i = 0; i < n; ++i) {
        const auto& c = l.interpolations[static_cast<size_t>(i)];
        if (!c || !c->valid) continue;
        const auto [lo, hi] = columnRange(*c);
        if (hi < lo) continue;
        // Centres the column on its position. x is fixed for the whole curve, and the flush after
        // the inner loop comes before it changes.
        const int x = screenPixel(i * s.sx * l.spacing_used + s.ox) - w / 2;
        for (int32_t j = lo; j <= hi; ++j)
            filler.add(c->velocity[static_cast<size_t>(j)], x, screenPixel(j * df * s.sy + s.oy) - h / 2, w, h);
        filler.flush();
    }
}

}  // namespace Tarnwick
