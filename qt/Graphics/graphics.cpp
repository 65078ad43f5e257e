/*
 * Draws a 2D plot and turns mouse, wheel and key events into picks on it. Viewport2D maps world
 * coordinates to pixels, and Painter_ColorArray maps values to colours, with tables that
 * ColorScaleManager reads from scale files. Painter_ImageWrapper keeps a cached image: image()
 * repaints it when the view, size or a base layer has changed, after refitting the colour range to
 * the data, while overlays go straight to the caller's painter. Each input event is first put into
 * a UID, from which the UIH handlers update their own state and call report(). After a change of
 * size, base range or lock, computeTransform() must run before coordinates can be converted again.
 */
#include "qt/Graphics/graphics.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/line.h"
#include "data/Shared/polygon.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <iostream>

namespace Tarnwick {

QPen solidPen(const QColor& colour, double width)
{
    return QPen(QBrush(colour), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

// Cells that share a colour entry, left edge and width and that touch or overlap vertically are
// joined into one rectangle, so a column of equal cells costs a single fillRect. A cell that can't
// join paints the run so far and starts a new one, so the last run stays unpainted until flush()
// is called.
void CellRunFiller::add(double value, const QRectF& cell)
{
    // Normalized so that top is not below bottom whichever way the caller's y axis runs; the touch
    // test below relies on that order.
    const QRectF c = cell.normalized();
    const int index = m_colours.index(value);
    // Left and width are compared exactly, so only cells computed from the same column edges join.
    // A run in whole-pixel form is never extended here, because its extent is held in other
    // fields.
    if (m_open && !m_whole && index == m_index && c.left() == m_run.left() && c.width() == m_run.width() &&
        c.top() <= m_run.bottom() && c.bottom() >= m_run.top()) {
        m_run = m_run.united(c);
        return;
    }
    flush();
    m_open = true;
    m_whole = false;
    m_index = index;
    // The value of the run's first cell stands for the whole run: later cells join only if they
    // have the same colour index.
    m_value = value;
    m_run = c;
}

void CellRunFiller::flush()
{
    // A second flush, or one before any cell, paints nothing, as m_open is cleared once a run has
    // been drawn.
    if (!m_open) return;
    if (m_whole)
        m_painter->fillRect(m_left, m_top, m_width, m_bottom - m_top, m_colours.brush(m_value));
    else
        m_painter->fillRect(m_run, m_colours.brush(m_value));
    m_open = false;
}


namespace {

const char* kSource = "qt/Graphics/graphics";


constexpr const char* kFolder = "ColorScales";
constexpr const char* kSuffix = "csv";
constexpr const char* kExtension = ".csv";
// Passed as the upper limit when row indexes are read. The built-in scales stay below it: the
// highest index they write is 558, at the end of Default_Contour_30_3.
constexpr int kMaxIndex = 1000;

struct Rgb {
    int r, g, b;
};

struct Row {
    int index;
    Rgb colour;
};

// One row of a scale file: the 1-based entry index, then red, green and blue.
// ColorScaleManager_Scale::read accepts only rows with these four fields.
std::string rowText(int index, const Rgb& c) { return format_c("%d,%d,%d,%d", index, c.r, c.g, c.b); }

std::vector<std::string> scaleLines(const char* name, const std::vector<Row>& rows)
{
    std::vector<std::string> lines{name};
    for (const Row& row : rows) lines.push_back(rowText(row.index, row.colour));
    return lines;
}

// Repeats of six pure colours, each fading over `width` entries to dark grey.
std::vector<std::string> contourScale(const char* name, int width, int repeats)
{
    static const std::array<Rgb, 6> colours = {
        Rgb{255, 255, 0}, Rgb{255, 0, 0}, Rgb{0, 255, 0}, Rgb{0, 255, 255}, Rgb{0, 0, 255}, Rgb{255, 0, 255}};
    const Rgb grey{111, 111, 111};
    std::vector<Row> rows;
    for (int r = 0; r < repeats; ++r) {
        // A repeat takes 6 * (width + 1) entries, because each colour owns both its pure entry and
        // its grey end. With width 10 the first repeat has colours at 1, 12, 23, 34, 45 and 56 and
        // the second starts at 67. Grey at 11 and the next colour at 12 are neighbours, so the
        // jump stays sharp: interpolate() has nothing to fill between them.
        const int origin = 1 + r * (6 * width + 6);
        for (int b = 0; b < 6; ++b) {
            const int start = origin + b * (width + 1);
            rows.push_back({start, colours[static_cast<size_t>(b)]});
            rows.push_back({start + width, grey});
        }
    }
    return scaleLines(name, rows);
}

// 32 flat steps of 10 entries each.
std::vector<std::string> halvetKing()
{
    static const std::array<Rgb, 32> steps = {
        Rgb{140, 0, 255},   Rgb{112, 25, 255},  Rgb{84, 50, 255},   Rgb{56, 75, 255},   Rgb{28, 100, 255},
        Rgb{0, 125, 255},   Rgb{37, 148, 251},  Rgb{75, 170, 247},  Rgb{115, 192, 243}, Rgb{153, 213, 239},
        Rgb{193, 235, 235}, Rgb{230, 255, 230}, Rgb{193, 243, 193}, Rgb{153, 230, 153}, Rgb{115, 218, 115},
        Rgb{75, 205, 75},   Rgb{37, 193, 37},   Rgb{0, 180, 0},     Rgb{38, 191, 0},    Rgb{73, 202, 0},
        Rgb{109, 212, 0},   Rgb{149, 223, 0},   Rgb{184, 234, 0},   Rgb{221, 245, 0},   Rgb{255, 255, 0},
        Rgb{255, 231, 0},   Rgb{255, 207, 0},   Rgb{255, 182, 0},   Rgb{255, 158, 0},   Rgb{255, 134, 0},
        Rgb{255, 109, 0},   Rgb{255, 85, 0}};
    std::vector<Row> rows;
    // The same colour is written at both ends of a step, so blending between the two rows leaves
    // it flat. Step 0 covers 1 to 10, step 1 covers 11 to 20 and step 31 ends at 320.
    for (int s = 0; s < 32; ++s) {
        rows.push_back({10 * s + 1, steps[static_cast<size_t>(s)]});
        rows.push_back({10 * s + 10, steps[static_cast<size_t>(s)]});
    }
    return scaleLines("Default_HalvetKing", rows);
}

}  // namespace


// ============================================================================
// Viewport2D
// ============================================================================

Viewport2D::Viewport2D() : m_boundsX(std::make_shared<Bounds>()), m_boundsY(std::make_shared<Bounds>()) {}

// Values above Viewport2D_Down are cut to it; lower ones are taken as they are. The transform
// becomes invalid, since the direction of y and the aspect rule both depend on the method.
void Viewport2D::setScaleMethod(int method)
{
    const int requested = method;
    m_scaleMethod = method > Viewport2D_Down ? Viewport2D_Down : method;
    m_valid = false;
    if (m_debug) std::cout << "Viewport2D::setScaleMethod " << m_scaleMethod << " " << requested << std::endl;
}

// Works out scale and offset so that pixel = scale * world + offset, then inverts them to get the
// world range that is really visible. It returns false and leaves the identity transform, marked
// invalid, until both base ranges have been set.
bool Viewport2D::computeTransform()
{
    m_sx = 1.0;
    m_ox = 0.0;
    m_sy = 1.0;
    m_oy = 0.0;
    m_valid = false;
    if (!m_baseXSet || !m_baseYSet) return false;

    double xmin = m_baseXMin, xmax = m_baseXMax, ymin = m_baseYMin, ymax = m_baseYMax;
    // A zoom rectangle overrides both axes, locks included. Without a zoom, each locked axis
    // replaces its base range on its own.
    if (m_zoomed) {
        xmin = m_zoomX0;
        xmax = m_zoomX1;
        ymin = m_zoomY0;
        ymax = m_zoomY1;
    } else {
        if (m_xLocked) {
            xmin = m_xLockMin;
            xmax = m_xLockMax;
        }
        if (m_yLocked) {
            ymin = m_yLockMin;
            ymax = m_yLockMax;
        }
    }

    const bool down = m_scaleMethod == Viewport2D_Down;
    if (m_debug)
        std::cout << (down ? "Viewport2D::computeTransform() Viewport2D_Down"
                           : "Viewport2D::computeTransform() NOT Viewport2D_Down")
                  << std::endl;
    // In the Down method ymin lies on pixel row 0 and y grows downwards; otherwise ymax lies on
    // row 0 and the scale is negative. For height 101 and y from 0 to 10, Down gives scale 10 and
    // offset 0, while the others give scale -10 and offset 100, so y = 10 lands on row 0 and y = 0
    // on row 100.
    if (down) {
        m_sy = (m_height - 1) / (ymax - ymin);
        m_oy = -m_sy * ymin;
    } else {
        m_sy = -(m_height - 1) / (ymax - ymin);
        m_oy = -m_sy * ymax;
    }
    if (m_debug)
        std::cout << "Viewport2D::computeTransform() before map " << ymin << " " << ymax << " " << m_sy << " " << m_oy
                  << std::endl;
    m_sx = (m_width - 1) / (xmax - xmin);
    m_ox = -m_sx * xmin;
    if (m_scaleMethod == Viewport2D_EqualAspect) {
        // The smaller of the two scales is used for both axes, so the whole range fits, and the
        // offsets put its centre in the middle of the window. At 201 by 101 pixels with both
        // ranges 0 to 10 the scales are 20 and 10: 10 is used, and x then shows about -5.05 to
        // 14.95.
        const double t = std::min(m_sx, std::fabs(m_sy));
        m_sx = t;
        m_sy = -t;
        m_ox = m_width * 0.5 - (xmin + xmax) * 0.5 * t;
        m_oy = m_height * 0.5 + (ymin + ymax) * 0.5 * t;
    }
    if (m_debug)
        std::cout << "Viewport2D::computeTransform() after map " << ymin << " " << ymax << " " << m_sy << " " << m_oy
                  << std::endl;

    m_valid = true;
    // The view comes from the transform rather than from the requested range, because equal aspect
    // shows more than was asked for on one axis. In both y directions m_viewY0 is the lower world
    // value and m_viewY1 the higher.
    m_viewX0 = (0 - m_ox) / m_sx;
    m_viewX1 = (m_width - 1 - m_ox) / m_sx;
    if (down) {
        m_viewY0 = (0 - m_oy) / m_sy;
        m_viewY1 = (m_height - 1 - m_oy) / m_sy;
    } else {
        m_viewY0 = (m_height - 1 - m_oy) / m_sy;
        m_viewY1 = (0 - m_oy) / m_sy;
    }
    if (m_debug) std::cout << "Viewport2D::computeTransform() view " << m_viewY0 << " " << m_viewY1 << std::endl;
    return true;
}

// Gives -9999 while the transform is invalid, so callers that may run before computeTransform()
// have to check transformValid() or expect that value.
double Viewport2D::screenToWorldX(int px) const { return m_valid ? (px - m_ox) / m_sx : -9999.0; }

double Viewport2D::screenToWorldY(int py) const { return m_valid ? (py - m_oy) / m_sy : -9999.0; }

void Viewport2D::setBaseX(double min, double max)
{
    m_baseXMin = min;
    // The upper limit is kept at least 1e-4 above the lower one, so that computeTransform() has a
    // range to divide by: setBaseX(5, 5) gives 5 to 5.0001.
    m_baseXMax = std::max(min + 1e-4, max);
    m_baseXSet = true;
    m_valid = false;
}

void Viewport2D::setBaseY(double min, double max)
{
    m_baseYMin = min;
    m_baseYMax = std::max(min + 1e-4, max);
    m_baseYSet = true;
    m_valid = false;
}

// The limits are stored as passed, without the widening that setBaseX does. The caller must pass
// max above min, since computeTransform() divides by their difference.
void Viewport2D::lockX(double min, double max)
{
    m_xLocked = true;
    m_xLockMin = min;
    m_xLockMax = max;
    m_valid = false;
}

void Viewport2D::lockY(double min, double max)
{
    m_yLocked = true;
    m_yLockMin = min;
    m_yLockMax = max;
    m_valid = false;
}

void Viewport2D::unlockX()
{
    m_xLocked = false;
    m_valid = false;
}

void Viewport2D::unlockY()
{
    m_yLocked = false;
    m_valid = false;
}

// Freezes what is visible now as the zoom rectangle, so later changes to the base range no longer
// move the view. If a zoom is already on, its rectangle is kept. With no valid transform there is
// no view to freeze, and any zoom is dropped instead.
void Viewport2D::lockView()
{
    if (!m_valid) {
        m_zoomed = false;
        return;
    }
    if (!m_zoomed) {
        m_zoomX0 = m_viewX0;
        m_zoomX1 = m_viewX1;
        m_zoomY0 = m_viewY0;
        m_zoomY1 = m_viewY1;
    }
    // The locks are released because the zoom now decides both axes; left on, they would come back
    // into force once the zoom ended.
    m_xLocked = false;
    m_yLocked = false;
    m_zoomed = true;
}

// Moves the view sideways by a percentage of its own width and keeps it within the world bounds
// without changing that width. A view of 0 to 10 scrolled right by 50 percent becomes 5 to 15. The
// result goes into the base range, which computeTransform() uses only while neither a zoom nor an
// x lock is on.
void Viewport2D::scroll(double percent, double sign)
{
    if (!m_valid) return;
    const double w = m_viewX1 - m_viewX0;
    double left = m_viewX0 + sign * percent * 0.01 * w;
    if (left < m_boundsX->min) left = m_boundsX->min;
    double right = left + w;
    // The right limit is applied last, so it wins when the view is wider than the bounds: the view
    // then ends at the maximum and starts before the minimum.
    if (right > m_boundsX->max) {
        left = m_boundsX->max - w;
        right = m_boundsX->max;
    }
    setBaseX(left, right);
}

void Viewport2D::scrollLeft(double percent) { scroll(percent, -1.0); }

void Viewport2D::scrollRight(double percent) { scroll(percent, 1.0); }

void Viewport2D::setSize(int width, int height)
{
    m_width = width;
    m_height = height;
    m_valid = false;
}

// The view limits are ordered by world value, so which of them is at the bottom of the window
// depends on the y direction.
double Viewport2D::yAtBottom() const { return m_scaleMethod == Viewport2D_Down ? m_viewY1 : m_viewY0; }

double Viewport2D::yAtTop() const { return m_scaleMethod == Viewport2D_Down ? m_viewY0 : m_viewY1; }

// ============================================================================
// Painter_ColorArray
// ============================================================================

namespace {

const QColor kBlue(0, 0, 255), kGreen(0, 255, 0), kRed(255, 0, 0), kYellow(255, 255, 0), kWhite(255, 255, 255);

// At least 21 entries, an even count made odd.
int oddAtLeast21(int n)
{
    n = std::max(n, 21);
    return n % 2 == 0 ? n + 1 : n;
}

}  // namespace

Painter_ColorArray::Painter_ColorArray(int n) : m_colorBounds(std::make_shared<Bounds>())
{
    setFourColors(n, kBlue, kGreen, kRed, kYellow);
}

Painter_ColorArray::~Painter_ColorArray() = default;

// Makes one brush and one pen per colour, in the same order, so that an index into m_colors fits
// all three lists. setColor() and interpolate() only mark the table dirty, which spares a rebuild
// for each single entry.
void Painter_ColorArray::rebuild()
{
    m_brushes.clear();
    m_pens.clear();
    m_brushes.reserve(m_colors.size());
    m_pens.reserve(m_colors.size());
    for (const QColor& c : m_colors) {
        m_brushes.emplace_back(c, Qt::SolidPattern);
        m_pens.emplace_back(QBrush(c), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    }
    m_dirty = false;
}

// An index outside the table is moved to the nearest end, so values beyond the range get the first
// or last colour. An empty table gives black. The histogram counts the index after this clamping.
QColor Painter_ColorArray::color(int index, bool count)
{
    if (m_colors.empty()) return QColor(0, 0, 0);
    const int i = std::clamp(index, 0, m_maxIndex);
    if (count) histogram_count(i);
    return m_colors[static_cast<size_t>(i)];
}

void Painter_ColorArray::histogram_countSlow(int index)
{
    const uint64_t n = std::max<uint64_t>(m_colors.size(), Array_I32_1D::kMinLength);
    // The histogram may be longer than the table, as it has at least kMinLength entries. That is
    // why the range test below uses the number of colours and not the histogram's length.
    if (!m_histogram || m_histogram->length != n) m_histogram = std::make_shared<Array_I32_1D>(n);
    // The cached pointer, data and length are refreshed together; after a reallocation they would
    // otherwise still describe the replaced array.
    m_countedHistogram = m_histogram;
    m_countedData = m_histogram->m_data;
    m_countedLength = m_histogram->length;
    m_histogram->minmax_stale = true;
    if (index < 0 || static_cast<size_t>(index) >= m_colors.size()) {
        ++m_outOfRangeCount;
        return;
    }
    m_histogram->m_data[index] += 1;
    ++m_inRangeCount;
}

void Painter_ColorArray::histogram_clear(const QString& text, bool trace)
{
    // The histogram's length is taken from m_brushes, so pending colour changes must be applied
    // first.
    rebuildIfNeeded();
    const uint64_t n = std::max<uint64_t>(m_brushes.size(), Array_I32_1D::kMinLength);
    if (!m_histogram || m_histogram->length != n) m_histogram = std::make_shared<Array_I32_1D>(n);
    m_countedHistogram = m_histogram;
    m_countedData = m_histogram->m_data;
    m_countedLength = m_histogram->length;
    m_histogram->fill(0);
    m_histogram->minmax_stale = true;
    m_inRangeCount = 0;
    m_outOfRangeCount = 0;
    if (trace) std::cout << text.toStdString() << "Painter_ColorArray::histogram_clear" << std::endl;
}

// Sets scale and offset so that scale * value + offset runs from 0 at m_min to the number of
// colours at m_max. With 100 colours and a range of 10 to 60 the scale is 2 and the offset -20, so
// 35 gives entry 50. It must be called again whenever the range or the number of colours changes.
// A range without width gives scale 0.
void Painter_ColorArray::computeScale()
{
    const double n = static_cast<double>(m_colors.size());
    const double width = m_max - m_min;
    m_scale = width > 0.0 ? n / width : 0.0;
    m_offset = -m_scale * m_min;
    // An infinite range maps every value onto entry 0 instead of poisoning
    // the offset.
    if (!std::isfinite(m_scale) || !std::isfinite(m_offset)) {
        m_scale = 0.0;
        m_offset = 0.0;
    }
}

void Painter_ColorArray::setRange(double min, double max)
{
    // Takes effect only on a locked table. An unlocked one gets its range from the data, in
    // Painter_ImageWrapper::computeColorBounds().
    if (!m_locked) return;
    m_min = min;
    m_max = std::max(max, min + 1e-5);
    computeScale();
}

// Takes over the colours only; the range, its lock and the dead zones stay as they were. The scale
// is computed again because the number of colours may differ.
void Painter_ColorArray::setColors(const std::shared_ptr<Painter_ColorArray>& other)
{
    if (!other || other.get() == this) return;
    m_colors = other->m_colors;
    m_maxIndex = static_cast<int>(m_colors.size()) - 1;
    computeScale();
    rebuild();
}

void Painter_ColorArray::setColor(int index, const QColor& colour)
{
    if (index < 0 || index >= kMaxColors) return;
    const size_t i = static_cast<size_t>(index);
    if (i >= m_colors.size()) {
        // Writing past the end grows the table, and the gap is filled with the same colour. On an
        // empty table, setting entry 4 makes five equal entries. Indexes that are negative or
        // reach kMaxColors are ignored.
        m_colors.resize(i + 1, colour);
        m_maxIndex = index;
        computeScale();
    }
    m_colors[i] = colour;
    m_dirty = true;
}

// Blends the entries strictly between start and end and overwrites what was there; the two end
// entries supply the colours and keep them. After clamping to the table, pairs that are adjacent,
// equal or reversed have nothing between them and are left alone.
void Painter_ColorArray::interpolate(int start, int end)
{
    start = std::max(start, 0);
    end = std::min(end, m_maxIndex);
    if (end - start < 2) return;
    const QColor a = m_colors[static_cast<size_t>(start)];
    const QColor b = m_colors[static_cast<size_t>(end)];
    const float span = static_cast<float>(end - start);
    auto channel = [&](int ca, int cb, int i) {
        // Adding 0.5 before the cast rounds to the nearest integer. From 0 to 255 over entries 0
        // to 4 the three inner values become 64, 128 and 191.
        return static_cast<int>(static_cast<float>(ca) + 0.5f +
                                static_cast<float>(i - start) * static_cast<float>(cb - ca) / span);
    };
    for (int i = start + 1; i < end; ++i)
        m_colors[static_cast<size_t>(i)] =
            QColor(std::clamp(channel(a.red(), b.red(), i), 0, 255), std::clamp(channel(a.green(), b.green(), i), 0, 255),
                   std::clamp(channel(a.blue(), b.blue(), i), 0, 255), 255);
    m_dirty = true;
}

// Replaces the whole table: first all placed colours, then a blend between each neighbouring pair.
// The positions must rise, and the last one should be n - 1, because the table grows only as far
// as the highest position placed.
void Painter_ColorArray::buildTable(int n, const std::vector<std::pair<int, QColor>>& placed)
{
    n = std::clamp(n, kMinColors, kMaxPresetColors);
    m_colors.clear();
    m_maxIndex = -1;
    for (const auto& [at, colour] : placed) setColor(std::min(at, n - 1), colour);
    for (size_t k = 1; k < placed.size(); ++k)
        interpolate(std::min(placed[k - 1].first, n - 1), std::min(placed[k].first, n - 1));
    computeScale();
    m_dirty = true;
}

void Painter_ColorArray::setTwoColors(int n, const QColor& first, const QColor& last)
{
    // n is clamped here although buildTable() does it again, because the positions are computed
    // from it: an n above the limit would put the last colour at the wrong place.
    n = std::clamp(n, kMinColors, kMaxPresetColors);
    buildTable(n, {{0, first}, {n - 1, last}});
}

void Painter_ColorArray::setThreeColors(int n, const QColor& first, const QColor& middle, const QColor& last)
{
    n = std::clamp(n, kMinColors, kMaxPresetColors);
    buildTable(n, {{0, first}, {n / 2, middle}, {n - 1, last}});
}

void Painter_ColorArray::setFourColors(int n, const QColor& c0, const QColor& c1, const QColor& c2, const QColor& c3)
{
    n = std::clamp(n, kMinColors, kMaxPresetColors);
    // For n = 100 the colours sit at 0, 33, 66 and 99. When n - 1 is not a multiple of three, the
    // last stretch takes up the difference: n = 101 gives 0, 33, 66 and 100.
    const int k = n / 3;
    buildTable(n, {{0, c0}, {k, c1}, {2 * k, c2}, {n - 1, c3}});
}

void Painter_ColorArray::setStandardColors() { setFourColors(colorCount(), kBlue, kGreen, kRed, kYellow); }

void Painter_ColorArray::setGreyScale()
{
    setThreeColors(colorCount(), QColor(128, 128, 128), QColor(178, 178, 178), QColor(222, 222, 222));
}

// The odd count puts the middle colour at the exact centre, with as many entries on each side: 100
// colours become 101 with white at 50, and fewer than 21 become 21 with white at 10.
void Painter_ColorArray::setRedWhiteBlue() { setThreeColors(oddAtLeast21(colorCount()), kRed, kWhite, kBlue); }

void Painter_ColorArray::setPaleRedGreyBlue()
{
    setThreeColors(oddAtLeast21(colorCount()), QColor(255, 128, 128), QColor(128, 128, 128), QColor(128, 128, 255));
}

void Painter_ColorArray::setWhiteGreyGreen()
{
    setFourColors(colorCount(), kWhite, QColor(192, 192, 192), QColor(128, 128, 128), kGreen);
}

void Painter_ColorArray::setWhiteGreyRedYellow()
{
    setFourColors(colorCount(), kWhite, QColor(192, 192, 192), kRed, kYellow);
}

void Painter_ColorArray::setWhiteSilverRedYellow() { setWhiteGreyRedYellow(); }

// Starts and ends are two lists that share an index, so they are always extended and cleared
// together. Limits given in reverse are swapped, so start is never above end.
void Painter_ColorArray::addDeadZone(double start, double end)
{
    if (start > end) std::swap(start, end);
    m_deadZoneStarts.push_back(start);
    m_deadZoneEnds.push_back(end);
}

double Painter_ColorArray::deadZoneStart(int i) const
{
    // An index outside the list gives -99999.
    return i >= 0 && static_cast<size_t>(i) < m_deadZoneStarts.size() ? m_deadZoneStarts[static_cast<size_t>(i)]
                                                                        : -99999.0;
}

double Painter_ColorArray::deadZoneEnd(int i) const
{
    return i >= 0 && static_cast<size_t>(i) < m_deadZoneEnds.size() ? m_deadZoneEnds[static_cast<size_t>(i)] : -99999.0;
}

void Painter_ColorArray::clearDeadZones()
{
    m_deadZoneStarts.clear();
    m_deadZoneEnds.clear();
}

// ============================================================================
// ColorScaleManager
// ============================================================================

ColorScaleManager_Scale ColorScaleManager_Scale::read(const RootPath& path)
{
    // The scale starts with its path and, if the file can't be read or is empty, is returned
    // without a name or entries. The first line is the name, and each later line is one colour
    // row.
    ColorScaleManager_Scale scale;
    scale.filePath = QString::fromStdString(path.text());
    std::vector<std::string> lines;
    if (!VelmoraFileSystem::instance().text_read(path, lines, true) || lines.empty())
        return scale;
    std::string name = lines[0];
    // A file with Windows line ends leaves a carriage return on the name, which would keep it from
    // matching in colorArray().
    scale.name = QString::fromStdString(rtrim(name, "\r"));
    for (size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string> fields;
        string_split_keep_empty(lines[i], fields);
        // Rows that don't split into exactly four fields are skipped, and the rest of the file
        // still counts.
        if (fields.size() != 4) continue;
        auto entry = std::make_shared<ColorScaleManager_Entry>();
        entry->index = string_to_int(fields[0], 1, 1, kMaxIndex);
        entry->red = string_to_int(fields[1], 1, 0, 255);
        entry->green = string_to_int(fields[2], 1, 0, 255);
        entry->blue = string_to_int(fields[3], 1, 0, 255);
        scale.entries.push_back(entry);
    }
    // Two entries are the least a blend can be made from.
    scale.valid = !scale.name.isEmpty() && scale.entries.size() >= 2;
    return scale;
}

// The highest index decides the length, not the number of rows or the last row: rows at 1, 25, 50
// and 75 give 75.
int ColorScaleManager_Scale::tableLength() const
{
    int n = 0;
    for (const auto& e : entries)
        if (e) n = std::max(n, e->index);
    return n;
}

ColorScaleManager& ColorScaleManager::instance()
{
    // Created on first use, with the scales loaded before anyone gets the reference. The static's
    // initialization runs once even if several threads arrive together. The object is never
    // deleted, so it can still be used while other statics are destroyed at exit.
    static ColorScaleManager* const manager = [] {
        auto* m = new ColorScaleManager();
        m->reload();
        return m;
    }();
    return *manager;
}

RootPath ColorScaleManager::folder() { return VelmoraAppData::instance().subdir_path_get(kFolder); }

void ColorScaleManager::reload()
{
    const RootPath dir = folder();
    std::vector<std::string> names;
    VelmoraFileSystem::instance().file_list(dir, kSuffix, names);
    std::vector<std::shared_ptr<ColorScaleManager_Scale>> scales;
    for (const auto& name : names) {
        auto scale = std::make_shared<ColorScaleManager_Scale>(ColorScaleManager_Scale::read(dir.child(name)));
        if (scale->usable()) scales.push_back(scale);
    }
    // The files are read before the lock is taken, and only the finished list is swapped in under
    // it. Threads asking for a scale don't wait for the disk and never see a half-filled list.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scales = std::move(scales);
}

std::vector<QString> ColorScaleManager::scaleNames()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<QString> names;
    for (const auto& scale : m_scales) names.push_back(scale->name);
    return names;
}

// Each inner list holds the lines of one scale file. The first line is both the scale's name and,
// in defaultScales(), the stem of its file name. Row indexes start at 1 and rise.
std::vector<std::vector<std::string>> ColorScaleManager::builtInScales()
{
    const Rgb black{0, 0, 0}, blue{0, 0, 255}, green{0, 255, 0}, red{255, 0, 0}, yellow{255, 255, 0},
        white{255, 255, 255}, grey{122, 122, 122};
    std::vector<std::vector<std::string>> scales;
    scales.push_back(contourScale("Default_Contour_10_5", 10, 5));
    scales.push_back(contourScale("Default_Contour_30_3", 30, 3));
    scales.push_back(contourScale("Default_Contour_30_1", 30, 1));
    scales.push_back(halvetKing());
    scales.push_back(scaleLines("Default_HalvetHeat", {{1, black}, {25, blue}, {50, red}, {75, yellow}}));
    scales.push_back(scaleLines("Default_Halvet", {{1, black},
                                                   {16, {0, 0, 190}},
                                                   {48, {64, 107, 167}},
                                                   {80, {127, 210, 145}},
                                                   {112, {195, 230, 175}},
                                                   {128, {255, 245, 192}},
                                                   {160, {255, 186, 103}},
                                                   {208, {219, 48, 18}},
                                                   {256, {97, 0, 0}}}));
    scales.push_back(scaleLines("Default_Grey", {{1, {66, 66, 66}}, {100, {222, 222, 222}}}));
    scales.push_back(scaleLines("Default_GreyWhite", {{1, {88, 88, 88}}, {100, white}}));
    scales.push_back(scaleLines("Default_WhiteGrey", {{1, white}, {100, {88, 88, 88}}}));
    scales.push_back(scaleLines("Default_LightGrey", {{1, {155, 155, 155}}, {100, {222, 222, 222}}}));
    scales.push_back(scaleLines("Default_RedWhiteBlue", {{1, red}, {50, {222, 255, 255}}, {99, blue}}));
    scales.push_back(scaleLines("Default_Standard", {{1, blue}, {25, green}, {50, red}, {75, yellow}}));
    scales.push_back(
        scaleLines("Default_Standard_PaleBlue", {{1, {122, 122, 255}}, {25, green}, {50, red}, {75, yellow}}));
    scales.push_back(scaleLines("Default_WhiteGreyRedYellow", {{1, white}, {25, grey}, {50, red}, {75, yellow}}));
    scales.push_back(scaleLines("Default_YellowRedGreyWhite", {{1, yellow}, {25, red}, {50, grey}, {75, white}}));
    scales.push_back(scaleLines("Default_WhiteGreenYellowRed", {{1, white}, {25, green}, {50, yellow}, {75, red}}));
    scales.push_back(scaleLines("Cardovane", {{1, blue}, {25, green}, {50, yellow}, {75, red}}));
    return scales;
}

namespace {

// The lines as one file of line-feed-terminated lines.
std::shared_ptr<Buffer> linesBuffer(const std::vector<std::string>& lines)
{
    auto buffer = std::make_shared<Buffer>(0);
    for (const std::string& line : lines) {
        buffer->putBytes(line.data(), line.size());
        buffer->putBytes("\n", 1);
    }
    return buffer;
}

}  // namespace

// Writes files only. The list already in memory stays as it is until reload() runs.
void ColorScaleManager::defaultScales()
{
    const RootPath dir = folder();
    if (!dir.valid()) return;
    // Other window processes read these files while this one starts: each is
    // written beside its target and renamed over it. They are written again
    // at every start: one that cannot be written (reported by the file layer)
    // keeps its older file, and the rest would fail alike.
    for (const auto& lines : builtInScales())
        if (!VelmoraFileSystem::instance().buffer_save_file(dir.child(lines[0] + kExtension), linesBuffer(lines),
                                                            true))
            return;
}

std::shared_ptr<Painter_ColorArray> ColorScaleManager::colorArray(const QString& name)
{
    // The shared pointer keeps the scale alive after the lock is released, even if reload()
    // replaces the list meanwhile, so the table can be built without holding the mutex. When two
    // files carry the same name, the first in the list is used.
    std::shared_ptr<ColorScaleManager_Scale> found;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& scale : m_scales)
            if (scale->name == name) {
                found = scale;
                break;
            }
        if (!found) {
            // A window asks for its scale on every repaint of its colour bar:
            // one report per name is enough.
            if (m_reportedNames.insert(name).second) VELMORA_REPORT("");
            // An unknown name still gives a usable table, the 100-entry standard one, so callers
            // need no null check.
            return std::make_shared<Painter_ColorArray>(100);
        }
    }
    return colorArray(*found);
}

std::shared_ptr<Painter_ColorArray> ColorScaleManager::colorArray(const ColorScaleManager_Scale& scale)
{
    if (!scale.valid) {
        VELMORA_REPORT("");
        return std::make_shared<Painter_ColorArray>(100);
    }
    const int n = scale.tableLength();
    if (n <= 1) {
        VELMORA_REPORT("");
        return std::make_shared<Painter_ColorArray>(100);
    }
    // The table starts with the standard colours and the rows are written over them. Entries below
    // the lowest row index therefore keep standard colours.
    auto colours = std::make_shared<Painter_ColorArray>(n);
    for (const auto& e : scale.entries)
        if (e) colours->setColor(e->index - 1, QColor(e->red, e->green, e->blue, 255));
    // Blending waits until all rows are placed, because interpolate() reads its end colours from
    // the table. Rows at 1, 25, 50 and 75 fill the stretches 0 to 24, 24 to 49 and 49 to 74. Rows
    // have to be in rising order, since a pair running backwards is not blended.
    for (size_t k = 1; k < scale.entries.size(); ++k)
        if (scale.entries[k - 1] && scale.entries[k])
            colours->interpolate(scale.entries[k - 1]->index - 1, scale.entries[k]->index - 1);
    colours->computeScale();
    return colours;
}

// ============================================================================
// PRInterface and Painter_ImageWrapper
// ============================================================================

PRInterface::PRInterface() : QObject(nullptr) {}

PRInterface::~PRInterface() = default;

// The 10 by 10 image only stands in until imageNeedsPainting() replaces it with one of the
// viewport's size.
Painter_ImageWrapper::Painter_ImageWrapper(std::shared_ptr<Viewport2D> viewport,
                                           std::shared_ptr<Painter_ColorArray> colours)
    : m_image(10, 10, QImage::Format_ARGB32_Premultiplied), m_viewport(std::move(viewport)), m_colors(std::move(colours))
{
    m_image.fill(m_background);
}

void Painter_ImageWrapper::addBase(std::shared_ptr<PRInterface> renderable, int layer)
{
    m_baseList.push_back(std::make_shared<PRWrapper>(std::move(renderable), layer));
}

void Painter_ImageWrapper::addOverlay(std::shared_ptr<PRInterface> renderable, int layer)
{
    m_overlayList.push_back(std::make_shared<PRWrapper>(std::move(renderable), layer));
}

// Decides whether the cached image is out of date. It also changes state: it clears m_painted and
// allocates a new image when the size differs. Without a viewport it answers false, and image()
// relies on that before it dereferences the viewport.
bool Painter_ImageWrapper::imageNeedsPainting()
{
    m_painted = false;
    if (!m_viewport) return false;
    const Viewport2D& v = *m_viewport;
    if (m_image.width() != v.m_width || m_image.height() != v.m_height) {
        // At least one pixel each way, because QImage is null at zero size and a painter can't
        // draw on it.
        m_image = QImage(std::max(v.m_width, 1), std::max(v.m_height, 1), QImage::Format_ARGB32_Premultiplied);
        return true;
    }
    if (m_baseList.empty()) return true;
    // The loops here run over a copy of the list, so a renderable that adds or removes layers
    // during a callback doesn't invalidate the iteration. The copied shared pointers also keep the
    // wrappers alive.
    const auto base = m_baseList;
    for (const auto& w : base) {
        if (!w || !w->m_renderable) continue;
        if (w->m_renderable->pri_Modified()) {
            if (m_debug) std::cout << "Painter_PixmapWrapper::imageNeedsPainting() " << std::endl;
            return true;
        }
    }
    // The shifts of both ends are added and compared with a millionth of the world bounds, so
    // rounding differences from recomputing the transform don't cause a repaint. With bounds of 0
    // to 1000 the view must shift by more than 0.001.
    const double moveX = std::fabs(m_lastX0 - v.m_viewX0) + std::fabs(m_lastX1 - v.m_viewX1);
    const double moveY = std::fabs(m_lastY0 - v.m_viewY0) + std::fabs(m_lastY1 - v.m_viewY1);
    if (moveX > (v.m_boundsX->max - v.m_boundsX->min) * 1e-6) return true;
    if (moveY > (v.m_boundsY->max - v.m_boundsY->min) * 1e-6) return true;
    return m_needsRepaint;
}

QImage Painter_ImageWrapper::image()
{
    if (!imageNeedsPainting()) return m_image;
    // Runs before any layer draws, because the layers look up their colours through the scale set
    // here.
    computeColorBounds();
    QPainter painter(&m_image);
    ++m_paintCount;
    // The counts describe one painting of the base layers, so they start again from zero with each
    // repaint.
    if (m_colors) m_colors->histogram_clear(QString(), false);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(m_image.rect(), m_background);
    // With no valid transform only the background is drawn. The modified flags, the last view and
    // m_needsRepaint then keep their values, so a pending repaint is not lost.
    if (m_viewport->transformValid()) {
        const auto base = m_baseList;
        for (const auto& w : base) {
            if (!w || !w->m_renderable) continue;
            w->m_renderable->pri_RenderBase(&painter, m_viewport, m_colors, w->m_layer);
            // Cleared only after the layer has been drawn; pri_Modified() would otherwise ask for
            // a repaint on each later call.
            w->m_renderable->pri_SetModified(false);
        }
        m_painted = true;
        m_lastX0 = m_viewport->m_viewX0;
        m_lastX1 = m_viewport->m_viewX1;
        m_lastY0 = m_viewport->m_viewY0;
        m_lastY1 = m_viewport->m_viewY1;
        m_needsRepaint = false;
    }
    // The painter has to finish before the image is returned: a QImage copied while it is being
    // painted on is copied in full instead of sharing its pixels.
    painter.end();
    return m_image;
}

// Marks both bounds as invalid and lets each base layer add its own extent. The Bounds objects
// belong to the viewport, so scroll() and the movement test in imageNeedsPainting() work with the
// result at once.
void Painter_ImageWrapper::computeWorldBounds()
{
    if (!m_viewport) return;
    m_viewport->m_boundsX->valid = false;
    m_viewport->m_boundsY->valid = false;
    const auto base = m_baseList;
    for (const auto& w : base)
        if (w && w->m_renderable)
            w->m_renderable->pri_WorldBounds(m_viewport->m_boundsX, m_viewport->m_boundsY, w->m_layer);
}

// Collects the value range of the base layers and fits the colour scale to it, falling back to 0
// to 100 when no layer supplies a range. The Bounds object is shared with the colour table, so the
// changes made here are visible there.
void Painter_ImageWrapper::computeColorBounds()
{
    if (!m_colors) return;
    std::shared_ptr<Bounds> bounds = m_colors->m_colorBounds;
    if (!bounds) bounds = m_colors->m_colorBounds = std::make_shared<Bounds>();
    bounds->valid = false;
    const auto base = m_baseList;
    for (const auto& w : base)
        if (w && w->m_renderable) w->m_renderable->pri_ColorBounds(bounds, w->m_layer);
    if (!bounds->valid) {
        bounds->valid = true;
        bounds->min = 0.0;
        bounds->max = 100.0;
    }
    const double magnitude = std::max(std::fabs(bounds->min), std::fabs(bounds->max));
    if (bounds->max - bounds->min <= magnitude * kFlatPrecision) {
        // Flat to the six digits the scale shows: the rounding noise of the
        // stored values would otherwise spread the whole table over the
        // field. The value gets the middle entry, in the middle of that
        // entry, which is at least twice as wide as the values' spread; the
        // scale spans at least a thousandth of the value either side.
        const double centre = 0.5 * (bounds->min + bounds->max);
        const int n = std::max(m_colors->colorCount(), 1);
        const double half = std::max({(bounds->max - bounds->min) * n, magnitude * 1e-3, 1e-3});
        const double entry = 2.0 * half / n;
        // For a constant 50 and 100 colours, half is 0.05 and an entry is 0.001 wide, so the range
        // becomes 49.9495 to 50.0495. The value 50 then lies 50.5 entries from the start, the
        // middle of entry 50. For an all-zero field the 1e-3 keeps the range from collapsing.
        bounds->min = centre - (n / 2 + 0.5) * entry;
        bounds->max = bounds->min + n * entry;
    } else {
        bounds->expand(0.001);
    }
    // A locked table keeps its range, but its colour bounds have still been updated to the data.
    if (m_colors->m_locked) return;
    m_colors->m_min = bounds->min;
    m_colors->m_max = std::max(bounds->max, bounds->min + 1e-5);
    m_colors->computeScale();
}

// Overlays are drawn on the painter passed in and not into the cached image, so they can change
// without the base layers being painted again.
void Painter_ImageWrapper::paintOverlays(QPainter* painter)
{
    const auto overlays = m_overlayList;
    for (const auto& w : overlays)
        if (w && w->m_renderable) w->m_renderable->pri_RenderOverlay(painter, m_viewport, m_colors, w->m_layer);
}

// ============================================================================
// UID
// ============================================================================

void UID::setEvent(int which, QEvent* event, const Viewport2D* viewport)
{
    Which = which;
    // All four pointers are cleared first, so a handler that finds one set knows it belongs to the
    // current event. They point at the caller's event and hold only as long as that event exists.
    pEnterEvent = nullptr;
    pKeyEvent = nullptr;
    pMouseEvent = nullptr;
    pWheelEvent = nullptr;
    QPointF position;
    bool positioned = false;
    // The casts are unchecked, so `which` must match the real type of the event. A null event is
    // accepted and leaves the position alone.
    switch (which) {
    case KeyPressed:
    case KeyReleased:
        pKeyEvent = static_cast<QKeyEvent*>(event);
        break;
    case MousePressed:
    case MouseMoved:
    case MouseReleased:
    case DoubleClicked:
        pMouseEvent = static_cast<QMouseEvent*>(event);
        if (pMouseEvent) {
            position = pMouseEvent->position();
            positioned = true;
        }
        break;
    case Wheel:
        pWheelEvent = static_cast<QWheelEvent*>(event);
        if (pWheelEvent) {
            position = pWheelEvent->position();
            positioned = true;
        }
        break;
    default:
        pEnterEvent = event;
        break;
    }
    const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
    ControlPressed = modifiers.testFlag(Qt::ControlModifier);
    ShiftPressed = modifiers.testFlag(Qt::ShiftModifier);
    // Key, enter and leave events keep the position of the last mouse or wheel event. Handlers
    // depend on this: a key press in PolyLineUIH adds a point where the mouse last was.
    if (!positioned) return;
    ScreenX = screenPixel(position.x());
    ScreenY = screenPixel(position.y());
    if (viewport) {
        // Computed from the rounded pixel, so the world position always matches ScreenX and
        // ScreenY. Without a viewport the earlier world position stays.
        WorldX = viewport->screenToWorldX(ScreenX);
        WorldY = viewport->screenToWorldY(ScreenY);
    }
}

// ============================================================================
// Handlers
// ============================================================================

namespace {

QPoint toPixels(const Viewport2D& v, double x, double y) { return QPoint(v.worldToScreenX(x), v.worldToScreenY(y)); }

}  // namespace

UIH::UIH()
    : m_pen(solidPen(QColor(0, 0, 0, 255), 1.0)),
      m_brush(QColor(255, 255, 255, 190)),
      m_font(QStringLiteral("Courier"), 9)
{
}

UIH::~UIH() = default;

// Mouse moves only store the position and don't report. A key press then reports together with the
// place the mouse was last seen.
bool KeyClickUIH::update()
{
    if (!m_data) return false;
    const UID& d = *m_data;
    if (d.Which == UID::MouseMoved) {
        ScreenX = d.ScreenX;
        ScreenY = d.ScreenY;
        WorldX = d.WorldX;
        WorldY = d.WorldY;
    } else if (d.Which == UID::KeyPressed && d.pKeyEvent) {
        const Qt::KeyboardModifiers m = d.pKeyEvent->modifiers();
        // Compares the full set of modifiers, so Ctrl+Shift together sets neither flag.
        ControlPressed = m == Qt::ControlModifier;
        ShiftPressed = m == Qt::ShiftModifier;
        Key = d.pKeyEvent->key();
        report();
    }
    return false;
}

// Reports presses of any button except the right one. The modifier flags are refreshed on each
// event, but the position only on such a press.
bool MouseClickUIH::update()
{
    if (!m_data) return false;
    const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
    ShiftPressed = modifiers.testFlag(Qt::ShiftModifier);
    ControlPressed = modifiers.testFlag(Qt::ControlModifier);
    LeftButton = false;
    RightButton = false;
    const UID& d = *m_data;
    if (d.Which == UID::MousePressed && d.pMouseEvent && d.pMouseEvent->button() != Qt::RightButton) {
        ScreenX = d.ScreenX;
        ScreenY = d.ScreenY;
        WorldX = d.WorldX;
        WorldY = d.WorldY;
        LeftButton = d.pMouseEvent->button() == Qt::LeftButton;
        MiddleButton = d.pMouseEvent->button() == Qt::MiddleButton;
        report();
    }
    return false;
}

MouseMoveUIH::MouseMoveUIH() : m_linePen(solidPen(QColor(0, 255, 0), 3.0)) {}

// Tracks the mouse and whether the left button is down. Moves and leaving always report, while
// presses and releases report only if ReportButtons is set; LeftDown is kept current either way.
bool MouseMoveUIH::update()
{
    if (!m_data) return false;
    const UID& d = *m_data;
    if (d.Which == UID::Leave) {
        // Outside makes paint() draw nothing until the next move brings the mouse back. LeftDown
        // is dropped too, so a drag doesn't seem to go on after the mouse has left.
        Outside = true;
        LeftDown = false;
        report();
    } else if (d.Which == UID::MouseReleased && d.pMouseEvent) {
        if (d.pMouseEvent->button() == Qt::LeftButton) LeftDown = false;
        if (ReportButtons) report();
    } else if (d.Which == UID::MousePressed && d.pMouseEvent) {
        if (d.pMouseEvent->button() == Qt::LeftButton) LeftDown = true;
        if (ReportButtons) report();
    } else if (d.Which == UID::MouseMoved) {
        Outside = false;
        ScreenX = d.ScreenX;
        ScreenY = d.ScreenY;
        WorldX = d.WorldX;
        WorldY = d.WorldY;
        report();
    }
    return ShowText || ShowLine;
}

void MouseMoveUIH::paint(QPainter* painter, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>)
{
    if (!m_data || !painter || Outside) return;
    if (ShowLine) {
        painter->setPen(m_linePen);
        painter->drawLine(0, ScreenY, 3000, ScreenY);
    }
    if (!ShowText) return;
    std::vector<std::string> lines;
    string_split_nonempty(Name.toStdString(), lines, '\n');
    if (lines.empty()) return;
    const QFontMetrics metrics(m_font);
    // The box is as wide as the widest line and all lines use the tallest height, with minimums
    // for very short text. The 4 added below leaves 2 pixels on each side of the text.
    int h = 4, width = 10;
    for (const auto& line : lines) {
        const QRect r = metrics.boundingRect(QString::fromStdString(line));
        h = std::max(h, r.height());
        width = std::max(width, r.width());
    }
    width += 4;
    const int count = static_cast<int>(lines.size());
    // The box stands on the mouse position and grows upwards. With two lines of height 15 and the
    // mouse at y = 100 it starts at 70, and the text baselines are at 83 and 98.
    painter->fillRect(QRect(ScreenX, ScreenY - h * count, width, h * count), m_brush);
    painter->setFont(m_font);
    painter->setPen(m_pen);
    for (int k = 1; k <= count; ++k)
        painter->drawText(ScreenX + 2, ScreenY - h * count + h * k - 2,
                          QString::fromStdString(lines[static_cast<size_t>(k - 1)]));
}

bool WheelViewportUIH::update()
{
    if (!m_data) return false;
    const UID& d = *m_data;
    if (d.Which == UID::KeyPressed && d.pKeyEvent && d.pKeyEvent->key() == Qt::Key_Shift) ShiftPressed = true;
    // Leaving counts as releasing Shift, because the key may be let go while another window has
    // the focus.
    if ((d.Which == UID::KeyReleased && d.pKeyEvent && d.pKeyEvent->key() == Qt::Key_Shift) || d.Which == UID::Leave)
        ShiftPressed = false;
    if (d.Which == UID::Wheel && d.pWheelEvent) {
        WorldX = d.WorldX;
        WorldY = d.WorldY;
        const QPoint angle = d.pWheelEvent->angleDelta();
        // Vertical movement has priority; x is used when y is zero, as with sideways scrolling.
        // Events with no angle at all store the position but don't report.
        Delta = angle.y() != 0 ? angle.y() : angle.x();
        if (angle.x() != 0 || angle.y() != 0) report();
    }
    return false;
}

LineDragUIH::LineDragUIH() : m_linePen(solidPen(QColor(0, 0, 0), 1.0)) {}

// Reads m_data without a check, so update() must have tested it first.
void LineDragUIH::setEnd()
{
    m_endScreenX = m_data->ScreenX;
    m_endScreenY = m_data->ScreenY;
    m_endWorldX = m_data->WorldX;
    m_endWorldY = m_data->WorldY;
}

// A left press starts the drag with start and end at the same point, each move reports the new
// end, and a release finishes it. While a drag is on, further presses are ignored and the release
// of any button ends it.
bool LineDragUIH::update()
{
    // Click is cleared on each event, so it has to be read in the report for the release.
    Click = false;
    if (!m_data) return false;
    const UID& d = *m_data;
    if (Dragging) {
        if (d.Which == UID::MouseMoved) {
            setEnd();
            report();
            return true;
        }
        if (d.Which == UID::MouseReleased) {
            setEnd();
            Dragging = false;
            // Horizontal and vertical distance are added: 5 and 6 pixels make 11 and count as a
            // click, 6 and 6 make 12 and count as a drag. The 64-bit values keep the subtraction
            // from overflowing.
            const int64_t moved = std::llabs(int64_t(m_endScreenX) - m_startScreenX) +
                                  std::llabs(int64_t(m_endScreenY) - m_startScreenY);
            Click = moved < 12;
            report();
        }
    } else if (d.Which == UID::MousePressed && d.pMouseEvent && d.pMouseEvent->button() == Qt::LeftButton) {
        setEnd();
        m_startScreenX = m_endScreenX;
        m_startScreenY = m_endScreenY;
        m_startWorldX = m_endWorldX;
        m_startWorldY = m_endWorldY;
        Dragging = true;
    }
    return false;
}

void LineDragUIH::paint(QPainter* painter, std::shared_ptr<Viewport2D> viewport, std::shared_ptr<Painter_ColorArray>)
{
    if (!m_data || !painter || !viewport || !Dragging) return;
    // The ends are projected again from world coordinates at each paint, so the line stays on the
    // data if the view changes during the drag.
    const QPoint a = toPixels(*viewport, m_startWorldX, m_startWorldY);
    const QPoint b = toPixels(*viewport, m_endWorldX, m_endWorldY);
    painter->setPen(m_linePen);
    painter->drawLine(a, b);
    if (Label.isEmpty()) return;
    const QFontMetrics metrics(painter->font());
    const QRect r = metrics.boundingRect(Label);
    painter->fillRect(QRect(b.x(), b.y() - r.height() + 2, r.width(), r.height()), Qt::white);
    painter->drawText(b, Label);
}

std::shared_ptr<Line> LineDragUIH::segment() const
{
    return std::make_shared<Line>(m_startWorldX, m_startWorldY, m_endWorldX, m_endWorldY);
}

ZoomRectUIH::ZoomRectUIH() : Button(Qt::RightButton), m_rectPen(solidPen(QColor(0, 0, 0), 2.0)) {}

void ZoomRectUIH::setEnd()
{
    m_endScreenX = m_data->ScreenX;
    m_endScreenY = m_data->ScreenY;
    m_endWorldX = m_data->WorldX;
    m_endWorldY = m_data->WorldY;
}

// Works like the line drag, but for the configured button, and reports once, on release. Dragging
// is already false by then, so the rectangle is no longer drawn.
bool ZoomRectUIH::update()
{
    if (!m_data) return false;
    const UID& d = *m_data;
    if (Dragging) {
        if (d.Which == UID::MouseMoved) {
            setEnd();
            return true;
        }
        if (d.Which == UID::MouseReleased) {
            setEnd();
            Dragging = false;
            report();
        }
    } else if (d.Which == UID::MousePressed && d.pMouseEvent && static_cast<int>(d.pMouseEvent->button()) == Button) {
        setEnd();
        m_startScreenX = m_endScreenX;
        m_startScreenY = m_endScreenY;
        m_startWorldX = m_endWorldX;
        m_startWorldY = m_endWorldY;
        Dragging = true;
    }
    return false;
}

void ZoomRectUIH::paint(QPainter* painter, std::shared_ptr<Viewport2D> viewport, std::shared_ptr<Painter_ColorArray>)
{
    if (!m_data || !painter || !viewport || !Dragging) return;
    const QPoint a = toPixels(*viewport, m_startWorldX, m_startWorldY);
    const QPoint b = toPixels(*viewport, m_endWorldX, m_endWorldY);
    painter->setPen(m_rectPen);
    painter->drawLine(a.x(), a.y(), b.x(), a.y());
    painter->drawLine(b.x(), a.y(), b.x(), b.y());
    painter->drawLine(b.x(), b.y(), a.x(), b.y());
    painter->drawLine(a.x(), b.y(), a.x(), a.y());
}

// True if either side is at most 2 pixels, because a zoom to such a strip would have almost no
// extent on that axis. A drag of 200 by 2 pixels therefore counts as small.
bool ZoomRectUIH::smallMotion() const
{
    return std::llabs(int64_t(m_endScreenX) - m_startScreenX) <= 2 ||
           std::llabs(int64_t(m_endScreenY) - m_startScreenY) <= 2;
}

PolyLineUIH::PolyLineUIH() : Button(Qt::LeftButton), m_linePen(solidPen(QColor(0, 0, 0), 3.0)) {}

PolyLineUIH::PolyLineUIH(int button, bool keyPicking, bool mousePicking)
    : MousePicking(mousePicking), KeyPicking(keyPicking), Button(button), m_linePen(solidPen(QColor(0, 0, 0), 3.0))
{
}

void PolyLineUIH::printKey(const char* what) const
{
    std::cout << "PolyLineUIH::update() " << what << " " << " Data->Which == UID::KeyPressed "
              << " Data->pKeyEvent->key() " << m_data->pKeyEvent->key() << std::endl;
}

// Ends the pick with a last point at the current position. The point and the code are stored
// before report(), so the listener sees the finished line. It returns false so that update() can
// pass the result straight on.
bool PolyLineUIH::endPick(int code)
{
    Picking = false;
    Points.emplace_back(m_data->WorldX, m_data->WorldY);
    EventCode = code;
    report();
    return false;
}

// A matching mouse press or Key_Add adds a point and starts picking if it wasn't on. An end key or
// a double click finishes it, and only while picking. EventCode is reset on each event, so 1000 or
// 1001 is seen only in the report that ends a pick.
bool PolyLineUIH::update()
{
    EventCode = 0;
    if (!m_data) return false;
    const UID& d = *m_data;
    if (d.Which == UID::MouseMoved) {
        CurrentX = d.WorldX;
        CurrentY = d.WorldY;
        if (!Picking) return false;
        report();
        return true;
    }
    // Shift must match ShiftRequired exactly: if it isn't required, a press with Shift held adds
    // no point.
    if (MousePicking && d.Which == UID::MousePressed && d.pMouseEvent && d.ShiftPressed == ShiftRequired &&
        static_cast<int>(d.pMouseEvent->button()) == Button) {
        Points.emplace_back(d.WorldX, d.WorldY);
        Picking = true;
        return true;
    }
    const bool keyPress = KeyPicking && d.Which == UID::KeyPressed && d.pKeyEvent;
    const int key = keyPress ? d.pKeyEvent->key() : -9999;
    if (keyPress && key == Key_Add) {
        printKey("Key_Add");
        Points.emplace_back(d.WorldX, d.WorldY);
        Picking = true;
        return true;
    }
    if (keyPress && Picking) {
        if (key == Key_EndPick_Snap) {
            printKey("Key_EndPick_Snap");
            Snap = true;
            return endPick(1000);
        }
        if (key == Key_EndPick_NoSnap) {
            printKey("Key_EndPick_NoSnap");
            Snap = false;
            return endPick(1000);
        }
        // These keys end the pick with code 1001 and leave Snap as it was.
        if (key == Key_EndPick_Alt1 || key == Key_EndPick_Alt2) return endPick(1001);
    }
    if (MousePicking && Picking && d.Which == UID::DoubleClicked) return endPick(1000);
    return false;
}

void PolyLineUIH::paint(QPainter* painter, std::shared_ptr<Viewport2D> viewport, std::shared_ptr<Painter_ColorArray>)
{
    if (!m_data || !painter || !viewport || !Picking || Points.empty()) return;
    painter->setPen(m_linePen);
    const Viewport2D& v = *viewport;
    for (size_t k = 1; k < Points.size(); ++k)
        painter->drawLine(toPixels(v, Points[k - 1].first, Points[k - 1].second),
                          toPixels(v, Points[k].first, Points[k].second));
    // A line from the last point follows the mouse. For a closed shape a second one joins the
    // first point to the mouse, showing the outline as it would be if the pick ended there.
    const QPoint current = toPixels(v, CurrentX, CurrentY);
    painter->drawLine(toPixels(v, Points.back().first, Points.back().second), current);
    if (Closed) painter->drawLine(toPixels(v, Points.front().first, Points.front().second), current);
}

std::shared_ptr<Polygon> PolyLineUIH::polygon() const
{
    auto p = std::make_shared<Polygon>();
    for (const auto& [x, y] : Points) p->addPoint(x, y);
    return p;
}

// Reads the picked line as y over x, by linear interpolation within a segment. If no segment
// covers x, found is false and the result is -9999; test found, since a point could have that
// value too.
double PolyLineUIH::valueAt(double x, bool& found) const
{
    found = false;
    double value = -9999.0;
    if (Points.size() < 2) return value;
    for (size_t k = 1; k < Points.size(); ++k) {
        const auto [x1, y1] = Points[k - 1];
        const auto [x2, y2] = Points[k];
        // Segments that are almost vertical or have no length are skipped, because the division
        // below would blow up.
        if (std::fabs(x2 - x1) <= 1e-5) continue;
        const double t = (x - x1) / (x2 - x1);
        if (t < 0.0 || t > 1.0) continue;
        // The loop doesn't stop at a hit, so where the line doubles back the last segment wins.
        // For (0,0), (10,20), (5,0) and x = 7 the first segment gives 14 and the second 8; the
        // result is 8.
        value = y1 + t * (y2 - y1);
        found = true;
    }
    return value;
}

}  // namespace Tarnwick
