/*
 * Displays a gather's traces as wiggle lines with filled lobes or as coloured sample columns, with
 * picks and a highlight on top. pri_ColorBounds decides whether attribute colours are ready for
 * the next base render. pri_RenderBase sorts, copies the view and runs layout(), which writes
 * screen columns and display flags into the traces; the drawing methods narrow those flags and
 * pri_RenderOverlay reads them, so the overlay depends on an earlier base render. That state lives
 * in the gather's traces, not in this class, so two displays of one gather overwrite each other's.
 */
#include "qt/Graphics/pr_wiggles.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/hdr.h"

#include <QImage>
#include <QLineF>
#include <QPaintDevice>
#include <QPainter>
#include <QRect>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace Tarnwick {

namespace {

// The largest absolute finite working sample of the trace.
float finiteMaxAbs(Trace& trace)
{
    const std::shared_ptr<Array_Float_1D> samples = trace.getSamples();
    if (!samples) return 0.0f;
    float m = 0.0f;
    for (uint64_t j = 0; j < samples->length; ++j) {
        const float v = std::fabs(samples->m_data[j]);
        // NaN fails the first comparison and infinity the second test, so one bad sample cannot
        // flatten the scaling of the trace. The result can be 0, which is why drawWiggles puts a
        // floor under its divisors.
        if (v > m && std::isfinite(v)) m = v;
    }
    return m;
}

// The image a painter draws on when opaque rectangles may be written into its
// scan lines directly: an ARGB or RGB image, no transform, no clip, plain
// source-over painting. Null otherwise.
QImage* directImage(QPainter* painter)
{
    QPaintDevice* device = painter->device();
    if (!device || device->devType() != QInternal::Image) return nullptr;
    auto* image = static_cast<QImage*>(device);
    const QImage::Format f = image->format();
    // These formats hold a pixel in 32 bits, and for an opaque colour premultiplied and plain
    // values are the same, so fillOpaque can write one QRgb value into each of them.
    if (f != QImage::Format_ARGB32_Premultiplied && f != QImage::Format_ARGB32 && f != QImage::Format_RGB32)
        return nullptr;
    if (!painter->worldTransform().isIdentity() || painter->hasClipping() || painter->opacity() != 1.0 ||
        painter->compositionMode() != QPainter::CompositionMode_SourceOver)
        return nullptr;
    return image;
}

// The rectangle from (left, top) to (right, bottom), both exclusive ends held
// within the pixel limits, so that no corner overflows.
QRect spanRect(int left, int top, int right, int bottom)
{
    // QRect takes its bottom right corner as inclusive, hence the - 1: left 10 and right 13 cover
    // columns 10, 11 and 12.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// Fills columns left..right - 1 of rows top..bottom - 1 with an opaque colour,
// as fillRect does.
void fillOpaque(QImage& image, int left, int top, int right, int bottom, QRgb colour)
{
    const int x0 = std::max(left, 0);
    const int x1 = std::min(right, image.width());
    const int y0 = std::max(top, 0);
    const int y1 = std::min(bottom, image.height());
    // A span wholly outside the image ends here; scanLine and the row pointers below need
    // coordinates inside it.
    if (x0 >= x1 || y0 >= y1) return;
    for (int y = y0; y < y1; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::fill(row + x0, row + x1, colour);
    }
}

}  // namespace

PR_Wiggles::PR_Wiggles() : m_wigglePen(solidPen(m_colorPositive, 0.0)), m_work(std::make_shared<Array_Float_1D>(10))
{
    // fillLobes clears and refills this buffer for each lobe. Clearing keeps the capacity, so
    // lobes of up to kPolygonPoints points need no new allocation.
    m_polygon.reserve(kPolygonPoints);
}

PR_Wiggles::~PR_Wiggles() = default;

// The reset clears placements that an earlier display may have left in the new gather's traces, so
// nothing counts as displayed until layout() has run. A null gather is accepted and makes the
// bounds and render calls return early.
void PR_Wiggles::setGather(std::shared_ptr<Gather> gather)
{
    m_gather = std::move(gather);
    resetDisplayState();
}

void PR_Wiggles::resetDisplayState()
{
    if (!m_gather) return;
    // A few fields per trace: written here faster than the workers could be
    // woken for them.
    const Gather::TraceList list(*m_gather);
    for (Trace* t : list.traces()) {
        if (!t) continue;
        t->m_screenColumn = kNotPlacedColumn;
        t->m_displayPosition = kNotPlaced;
        t->m_displayed = false;
        t->m_visible = 0;
    }
}

// Table and column together are the key. A known series is changed in place and keeps its
// position, and a new one goes to the end, which matters because the overlay paints in list order
// and later series cover earlier ones.
void PR_Wiggles::setPickEntry(const std::string& table, const std::string& column, const QColor& colour,
                              bool alwaysShow, int size)
{
    for (const auto& e : m_pickEntries) {
        if (e && e->table == table && e->column == column) {
            e->colour = colour;
            e->alwaysShow = alwaysShow;
            e->size = size;
            return;
        }
    }
    auto e = std::make_shared<PR_Wiggles_PickEntry>();
    e->table = table;
    e->column = column;
    e->colour = colour;
    e->alwaysShow = alwaysShow;
    e->size = size;
    m_pickEntries.push_back(e);
}

// ---- bounds -------------------------------------------------------------------

void PR_Wiggles::pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int layer)
{
    if (!x || !y || !m_gather) return;
    // Without spans to find (picks only, another layer, a header axis the
    // gather lacks) the pass sets the flags alone.
    const bool axisMissing = headerAxis() && !m_gather->m_dictionary->exists(m_axisTable, m_axisColumn);
    // The flags are refreshed even when no trace spans are wanted, because the picks-only bounds
    // below test m_displayable.
    if (m_picksOnly || layer != 0 || axisMissing) {
        m_gather->updateKilledFlags(m_showShotKilled, m_showStationKilled, m_showTraceKilled);
        if (m_picksOnly) picksOnlyBounds(*x, *y);
        return;
    }
    const int32_t slot = headerAxis() ? m_gather->m_dictionary->index(m_axisTable, m_axisColumn) : -1;
    // Each shown trace's place and time span, in the pass that sets its
    // flags, then the bounds over them in trace order.
    constexpr double kNotShown = std::numeric_limits<double>::quiet_NaN();
    const std::string showKey = Hdr::Show_KilledFlags;
    // One element per trace lets the callback write only to its own index, so the result does not
    // depend on the order in which traces are visited. Elements of hidden traces stay NaN and are
    // still passed to update() below, which therefore has to disregard NaN.
    std::vector<std::array<double, 3>> spans(static_cast<size_t>(std::max(0, m_gather->traceCount())),
                                             {kNotShown, kNotShown, kNotShown});
    m_gather->updateKilledFlags(m_showShotKilled, m_showStationKilled, m_showTraceKilled, [&](int32_t i, Trace& t) {
        if (static_cast<size_t>(i) >= spans.size() || !t.m_displayable || !t.getFlag(showKey, true)) return;
        spans[static_cast<size_t>(i)] = {slot >= 0 ? t.getHeader(slot) : static_cast<double>(i),
                                         static_cast<double>(t.m_startTime + t.m_timeShift),
                                         static_cast<double>(t.endTime())};
    });
    for (const auto& s : spans) {
        x->update(s[0]);
        y->update(s[1]);
        y->update(s[2]);
    }
}

// On the index axis the shown traces give the x range and y is left alone. On a header axis a
// trace counts only through its picks, so one without a pick in a shown series widens neither
// range. pri_WorldBounds has refreshed the flags read here.
void PR_Wiggles::picksOnlyBounds(Bounds& x, Bounds& y)
{
    const int32_t n = m_gather->traceCount();
    if (!headerAxis()) {
        for (int32_t i = 0; i < n; ++i) {
            Trace& t = *m_gather->getTrace(i, false);
            if (t.m_displayable && t.getFlag(Hdr::Show_KilledFlags, true)) x.update(i);
        }
        return;
    }
    const GatherDictionary& dictionary = *m_gather->m_dictionary;
    if (!dictionary.exists(m_axisTable, m_axisColumn)) return;
    const int32_t axis = dictionary.index(m_axisTable, m_axisColumn);
    for (const auto& entry : m_pickEntries) {
        if (!entry || !seriesShown(*entry) || !dictionary.exists(entry->table, entry->column)) continue;
        const int32_t pick = dictionary.index(entry->table, entry->column);
        for (int32_t i = 0; i < n; ++i) {
            Trace& t = *m_gather->getTrace(i, false);
            if (!t.m_displayable || !t.getFlag(Hdr::Show_KilledFlags, true)) continue;
            const double value = t.getHeader(pick);
            // The negated test leaves out NaN along with picks at zero or below, so unset times do
            // not stretch the time axis.
            if (!(value > 0.0)) continue;
            x.update(t.getHeader(axis));
            y.update(t.m_timeShift + value);
        }
    }
}

void PR_Wiggles::pri_ColorBounds(std::shared_ptr<Bounds> colour, int)
{
    // Cleared first, so that an early return or a switched-off attribute colour sends the next
    // pri_RenderBase to the plain density or wiggle display.
    m_attributeReady = false;
    if (!colour || !m_gather) return;
    if (m_attributeColor) {
        m_gather->arrayBounds(colour, m_attributeName);
        m_attributeReady = true;
    }
    if (m_densityDisplay) {
        m_gather->sampleBounds(colour);
        // Signed samples get a range symmetric about zero, which puts zero in the middle of the
        // colour scale: -3 to 8 becomes -8 to 8. The range must be valid first, since min and max
        // mean nothing before a value has arrived.
        if (colour->valid && m_gather->m_signedSamples) {
            const double m = std::max(std::fabs(colour->min), std::fabs(colour->max));
            colour->update(-m);
            colour->update(m);
        }
    }
}

// ---- layout ---------------------------------------------------------------------

void PR_Wiggles::copyView(const Viewport2D& v)
{
    // The transform is kept in members because the drawing helpers and the overlay work without
    // the viewport. With m_layoutEnabled off, the last copy stays in use together with the columns
    // computed from it.
    m_sx = v.m_sx;
    m_ox = v.m_ox;
    m_sy = v.m_sy;
    m_oy = v.m_oy;
    m_viewX0 = v.m_viewX0;
    m_viewX1 = v.m_viewX1;
    m_viewY0 = v.m_viewY0;
    m_viewY1 = v.m_viewY1;
    m_plotWidth = v.m_width;
    m_plotHeight = v.m_height;
}

// Places the traces for the copied view, so copyView() has to run before it. The reset comes
// first: if the header axis is missing, the method returns false with all traces hidden and
// m_drawnCount at 0, and the drawing methods then stop at their first test.
bool PR_Wiggles::layout()
{
    resetDisplayState();
    m_gather->updateKilledFlags(m_showShotKilled, m_showStationKilled, m_showTraceKilled);
    m_drawnCount = 0;
    if (!m_colorPositive.isValid()) m_colorPositive = QColor(0, 0, 0);
    if (!m_colorNegative.isValid()) m_colorNegative = QColor(255, 0, 0);
    m_wigglePen = solidPen(m_colorPositive, 0.0);

    int32_t slot = -1;
    if (headerAxis()) {
        if (!m_gather->m_dictionary->exists(m_axisTable, m_axisColumn)) return false;
        slot = m_gather->m_dictionary->index(m_axisTable, m_axisColumn);
    }
    const int32_t n = m_gather->traceCount();
    for (int32_t i = 0; i < n; ++i) {
        Trace& t = *m_gather->getTrace(i, false);
        t.m_displayPosition = slot >= 0 ? t.getHeader(slot) : static_cast<double>(i);
        t.m_screenColumn = screenPixel(t.m_displayPosition * m_sx + m_ox);
        // Both view edges are inclusive, and a NaN header fails the comparisons and hides its
        // trace. m_visible and m_displayed start out equal; thinning later clears only
        // m_displayed, so m_visible still tells which traces lie in the view.
        const bool inView = t.getFlag(Hdr::Show_KilledFlags, true) && t.m_displayable &&
                            m_viewX0 <= t.m_displayPosition && t.m_displayPosition <= m_viewX1;
        t.m_visible = inView ? 1 : 0;
        t.m_displayed = inView;
        if (inView) ++m_drawnCount;
    }
    return true;
}

// ---- base render -------------------------------------------------------------------

void PR_Wiggles::pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                std::shared_ptr<Painter_ColorArray> colours, int)
{
    if (!painter || !viewport || !m_gather) return;
    m_minSpacing = std::clamp(m_minSpacing, 1, 100);
    // Sorting must precede layout, because thinning walks the traces in gather order and keeps the
    // earlier one of two that collide. It reorders the gather itself, not a copy.
    if (headerAxis()) m_gather->sortHeader(m_axisTable, m_axisColumn, true);
    if (m_layoutEnabled) {
        copyView(*viewport);
        layout();
    }
    // This return comes after layout on purpose: the overlay still needs the screen columns to
    // place the picks.
    if (m_picksOnly) return;
    // Attribute colours lie under the wiggles. Sample density replaces the wiggles, but only on
    // the index axis; with a header axis the display falls back to wiggles.
    if (m_attributeReady) {
        if (colours) drawAttributeDensity(painter, *colours);
        drawWiggles(painter);
    } else if (!headerAxis() && m_densityDisplay) {
        if (colours) drawSampleDensity(painter, *colours);
    } else {
        drawWiggles(painter);
    }
}

void PR_Wiggles::drawWiggles(QPainter* painter)
{
    if (m_drawnCount < 1) return;
    // Backgrounds are painted before thinning and ahead of the wiggles, so they cover the width of
    // traces that are then left out. Their stripe width comes from the pixels per trace index,
    // which has no meaning on a header axis.
    if (!headerAxis() && (m_alternateBackground || m_branchBackground || m_velocityBand)) drawBackgrounds(painter);

    // Thinning: a trace is drawn only when no drawn trace lies within the
    // minimum spacing of its column.
    m_minSpacing = std::clamp(m_minSpacing, 1, 100);
    m_drawnCount = 0;
    std::unordered_set<int> occupied;
    const int32_t n = m_gather->traceCount();
    for (int32_t i = 0; i < n; ++i) {
        Trace& t = *m_gather->getTrace(i, false);
        if (!t.m_displayed) continue;
        bool free = true;
        // With a spacing of 3 and traces at columns 10, 12 and 14, the one at 12 is dropped
        // because 10 is taken, and 14 is drawn because its range starts at 11. The 64-bit counter
        // keeps the sums from overflowing at extreme columns.
        for (int64_t c = int64_t(t.m_screenColumn) - m_minSpacing; free && c <= int64_t(t.m_screenColumn) + m_minSpacing;
             ++c)
            free = occupied.count(static_cast<int>(c)) == 0;
        if (free) {
            ++m_drawnCount;
            occupied.insert(t.m_screenColumn);
        } else {
            t.m_displayed = false;
        }
    }
    if (m_drawnCount < 1) return;

    // w is the average width per drawn trace after thinning. At 800 pixels, 40 traces and an
    // overlap of 1.5, w is 20, h is 30.5 and the excursion becomes 31; with clipping on and m_clip
    // = 1 it becomes 21. The limit applies to the lines, not to the filled lobes.
    const double w = static_cast<double>(m_plotWidth) / m_drawnCount;
    double h = m_overlap * w + 0.5;
    if (m_applyClip && m_overlap > m_clip) h = m_clip * w + 0.5;
    m_maxExcursion = static_cast<int>(std::clamp(std::trunc(h + 0.5), 2.0, 200.0));
    if (std::isnan(h)) m_maxExcursion = 2;

    if (m_individualScaling) {
        for (int32_t i = 0; i < n; ++i) {
            Trace& t = *m_gather->getTrace(i, false);
            // The largest sample then swings m_overlap * w pixels: a peak of 500 with 30 pixels
            // gives 0.06 pixels per unit. The floor of 1e-8 avoids a division by zero on dead
            // traces.
            t.m_amplitudeScale = static_cast<float>(m_overlap * w / std::max<double>(finiteMaxAbs(t), 1e-8));
        }
    } else {
        double g = 0.0;
        for (int32_t i = 0; i < n; ++i) {
            Trace& t = *m_gather->getTrace(i, false);
            // m_visible is tested rather than m_displayed, so traces dropped by thinning still
            // take part and the common scale does not depend on which of them were kept.
            if (t.m_visible) g = std::max<double>(g, finiteMaxAbs(t));
        }
        g = std::max(g, 1e-20);
        for (int32_t i = 0; i < n; ++i) m_gather->getTrace(i, false)->m_amplitudeScale = static_cast<float>(m_overlap * w / g);
    }

    for (int32_t i = 0; i < n; ++i) {
        Trace& t = *m_gather->getTrace(i, false);
        if (!t.m_visible) continue;
        // Screen position of the first sample; the lobes and the line step on from here by
        // m_pixelsPerSample, so both values must be set before the drawing loop.
        t.m_displayY0 = (t.m_startTime + t.m_timeShift) * m_sy + m_oy;
        t.m_pixelsPerSample = t.m_sampleInterval * m_sy;
    }

    const QPen negativePen = solidPen(m_colorNegative, 0.0), positivePen = solidPen(m_colorPositive, 0.0);
    const QBrush negativeBrush(m_colorNegative), positiveBrush(m_colorPositive);
    for (int32_t i = 0; i < n; ++i) {
        Trace& t = *m_gather->getTrace(i, false);
        if (!t.m_visible || !t.m_displayed) continue;
        if (!loadWork(t)) continue;
        if (m_fillNegative) fillLobes(painter, t, -1.0f, negativePen, negativeBrush);
        if (m_fillPositive) fillLobes(painter, t, 1.0f, positivePen, positiveBrush);
        // With both signs filled, the outlines of the lobes already trace the wiggle, so a
        // separate line is needed only when at least one side is left open.
        if (!(m_fillNegative && m_fillPositive)) drawLine(painter, t);
    }
}

// Fills the shared working buffer with a cleaned copy of the trace, so that the gather's own
// samples stay untouched. fillLobes and drawLine read m_work and m_workCount rather than the
// trace's samples, so this has to run, and return true, just before them for the same trace.
bool PR_Wiggles::loadWork(Trace& trace)
{
    const std::shared_ptr<Array_Float_1D> samples = trace.getSamples();
    if (!samples || samples->length == 0) return false;
    const uint64_t n = samples->length;
    // The buffer is replaced only when the sample count changes; traces of equal length reuse it.
    if (!m_work || m_workCount != n) m_work = std::make_shared<Array_Float_1D>(n);
    m_workCount = n;
    float* work = m_work->m_data;
    const float* source = samples->m_data;
    for (uint64_t j = 0; j < n; ++j) work[j] = std::isfinite(source[j]) ? source[j] : 0.0f;
    if (m_stretchMute) {
        // The stretch of each sample, read only as far as the array goes.
        const auto found = trace.m_arrays.find(Hdr::TraceStretch);
        if (found != trace.m_arrays.end() && found->second) {
            const Array_Float_1D& stretch = *found->second;
            const uint64_t m = std::min<uint64_t>(n, stretch.length);
            // Samples beyond the end of the stretch array keep their values, and a NaN stretch
            // fails the comparison and mutes nothing.
            for (uint64_t j = 0; j < m; ++j)
                if (stretch.m_data[j] > m_stretchLimit) work[j] = 0.0f;
        }
    }
    // Every lobe closes at the last sample.
    work[n - 1] = 0.0f;
    // The samples were written through the raw pointer, which does not update the array's cached
    // extremes.
    m_work->minmax_stale = true;
    return true;
}

// Walks the samples once and collects one polygon per run on the chosen side of zero, drawing it
// when the run ends. Multiplying by sign lets the same tests serve both sides, while the points
// use the unsigned sample, so negative lobes fall on the opposite side of the trace's column. A
// run is drawn only at a sample back at or past zero, which the zeroed last sample from loadWork
// guarantees.
void PR_Wiggles::fillLobes(QPainter* painter, const Trace& trace, float sign, const QPen& pen, const QBrush& brush)
{
    const uint64_t n = m_workCount;
    const float* s = m_work->m_data;
    const float a = trace.m_amplitudeScale;
    const float xc = static_cast<float>(trace.m_screenColumn);
    const float p = static_cast<float>(trace.m_pixelsPerSample);
    painter->setPen(pen);
    painter->setBrush(brush);
    auto point = [this](float x, float y) { m_polygon.emplace_back(screenClamp(x), screenClamp(y)); };

    // Lobes of v = sign * s above zero; the points lie at a s + xc.
    m_polygon.clear();
    float y = static_cast<float>(trace.m_displayY0);
    bool open = false;
    // A trace that begins inside a lobe has no crossing to start from, so the polygon is opened on
    // the zero line level with the first sample.
    if (sign * s[0] > 0.0f) {
        open = true;
        point(xc, y);
        point(a * s[0] + xc, y);
    }
    for (uint64_t i = 1; i < n; ++i) {
        y += p;
        const float v = sign * s[i];
        const float previous = sign * s[i - 1];
        if (v <= 0.0f) {
            if (!open) continue;
            // Linear interpolation of the zero crossing, counted back from the current sample.
            // With y = 20, p = 4, previous = 3 and v = -1 the crossing lies at 19, three quarters
            // of the way from 16. The divisor cannot be zero, because an open lobe has previous
            // above zero and v is not.
            point(xc, y - p / (v - previous) * v);
            if (m_polygon.size() >= 3)
                painter->drawPolygon(m_polygon.data(), static_cast<int>(m_polygon.size()), Qt::OddEvenFill);
            m_polygon.clear();
            open = false;
        } else if (open) {
            point(a * s[i] + xc, y);
        } else {
            open = true;
            point(xc, y - p / (v - previous) * v);
            point(a * s[i] + xc, y);
        }
    }
    m_polygon.clear();
}

// Draws the prepared samples as n - 1 joined segments, so a single sample gives no line. Rows are
// computed from the sample index instead of by repeated addition, which keeps rounding errors from
// building up along a long trace.
void PR_Wiggles::drawLine(QPainter* painter, const Trace& trace)
{
    const uint64_t n = m_workCount;
    if (n < 2) return;
    const float* s = m_work->m_data;
    const float a = trace.m_amplitudeScale;
    const float xc = static_cast<float>(trace.m_screenColumn);
    const float y0 = static_cast<float>(trace.m_displayY0);
    const float p = static_cast<float>(trace.m_pixelsPerSample);
    const float low = xc - static_cast<float>(m_maxExcursion);
    const float high = xc + static_cast<float>(m_maxExcursion);
    // Strong samples are cut flat at m_maxExcursion pixels on either side of the column, so one
    // trace cannot sweep across the whole plot.
    auto x = [&](uint64_t i) { return std::clamp(a * s[i] + xc, low, high); };
    painter->setPen(m_wigglePen);
    std::vector<QLineF>& lines = m_lines;
    lines.clear();
    lines.reserve(n - 1);
    float previousX = x(0);
    for (uint64_t i = 1; i < n; ++i) {
        const float nextX = x(i);
        lines.emplace_back(previousX, screenClamp(y0 + static_cast<float>(i - 1) * p), nextX,
                           screenClamp(y0 + static_cast<float>(i) * p));
        previousX = nextX;
    }
    painter->drawLines(lines.data(), static_cast<int>(lines.size()));
}

// ---- density ------------------------------------------------------------------------

void PR_Wiggles::densityColumn(QPainter* painter, Painter_ColorArray& colours, const Trace& trace,
                               const float* values, uint64_t count)
{
    const int left = trace.m_columnLeft;
    const int right = trace.m_columnRight;
    if (right <= left) return;
    const double step = m_sy * trace.m_sampleInterval;
    // Whole pixels of the single-precision step, plus one.
    const double height = std::trunc(static_cast<double>(static_cast<float>(step))) + 1.0;
    // A sample is centred on its time, so its cell starts half an interval earlier. The columns
    // used here come from the trace and must have been set by the calling density method.
    double top = ((trace.m_startTime + trace.m_timeShift) - trace.m_sampleInterval * 0.5) * m_sy + m_oy;
    QImage* image = directImage(painter);
    bool draw = false;
    for (uint64_t j = 0; j < count; ++j, top += step) {
        const QBrush& brush = colours.brush(values[j], &draw);
        if (!(height > 0.0)) continue;
        // Both edges are held within the pixel limits, so a sample far
        // larger than the screen still covers it.
        const int y0 = screenPixel(top);
        const int y1 = screenPixel(std::trunc(top) + height);
        if (y1 <= y0) continue;
        // Only a solid, fully opaque brush may bypass the painter; a translucent or patterned one
        // needs its blending.
        if (image && brush.style() == Qt::SolidPattern && brush.color().alpha() == 255)
            fillOpaque(*image, left, y0, right, y1, brush.color().rgba());
        else
            painter->fillRect(spanRect(left, y0, right, y1), brush);
    }
}

void PR_Wiggles::drawSampleDensity(QPainter* painter, Painter_ColorArray& colours)
{
    if (m_drawnCount < 1) return;
    // Half the average width per trace in view, without thinning. For 800 pixels and 100 traces d
    // is 4, and a trace at column 100 fills columns 96 to 104, the right end being exclusive.
    const double d = (static_cast<double>(m_plotWidth) / m_drawnCount) * 0.5;
    const int32_t n = m_gather->traceCount();
    for (int32_t i = 0; i < n; ++i) {
        Trace& t = *m_gather->getTrace(i, false);
        if (!t.m_displayed) continue;
        t.m_columnLeft = screenPixel(t.m_screenColumn - d);
        t.m_columnRight = std::min(screenPixel(t.m_screenColumn + d + 1.0), m_plotWidth - 2);
        // A trace left without width is taken out of the display, so the overlay draws no picks
        // for it either.
        t.m_displayed = t.m_columnLeft < t.m_columnRight;
    }
    for (int32_t i = 0; i < n; ++i) {
        Trace& t = *m_gather->getTrace(i, false);
        if (!t.m_displayed) continue;
        const std::shared_ptr<Array_Float_1D> samples = t.getSamples();
        if (samples) densityColumn(painter, colours, t, samples->m_data, samples->length);
    }
}

void PR_Wiggles::drawAttributeDensity(QPainter* painter, Painter_ColorArray& colours)
{
    if (m_drawnCount < 1) return;
    const double d = (static_cast<double>(m_plotWidth) / m_drawnCount) * 0.5;
    const int32_t n = m_gather->traceCount();
    for (int32_t i = 0; i < n; ++i) {
        Trace& t = *m_gather->getTrace(i, false);
        if (!t.m_displayed) continue;
        // A trace without the attribute array is passed over but stays displayed, because
        // drawWiggles runs afterwards and can still draw its line.
        const auto found = t.m_arrays.find(m_attributeName);
        if (found == t.m_arrays.end() || !found->second) continue;
        t.m_columnLeft = screenPixel(t.m_screenColumn - d);
        t.m_columnRight = std::min(screenPixel(t.m_screenColumn + d + 1.0), m_plotWidth - 2);
        densityColumn(painter, colours, t, found->second->m_data, found->second->length);
    }
}

// ---- backgrounds ----------------------------------------------------------------------

void PR_Wiggles::stripe(QPainter* painter, int x, int halfWidth, int top, int bottom, const QColor& colour)
{
    // The velocity band can hand over its edges in either order, so they are sorted here; equal
    // edges have no height and paint nothing.
    if (bottom < top) std::swap(top, bottom);
    if (bottom == top) return;
    painter->fillRect(spanRect(x - halfWidth, top, x + halfWidth + 1, bottom), colour);
}

void PR_Wiggles::drawBackgrounds(QPainter* painter)
{
    const GatherDictionary& dictionary = *m_gather->m_dictionary;
    // Half width of a stripe, a little more than half the trace spacing: at 9 pixels per trace a
    // is 5 and the stripe 11 wide, so neighbouring stripes leave no gap.
    const int a = (std::clamp(screenPixel(m_sx), -100000, 100000) + 2) / 2;
    const int32_t n = m_gather->traceCount();
    auto inRange = [this](const Trace& t) {
        // The margin of 10 pixels keeps traces just outside the plot, whose stripes can still
        // reach into it.
        return -10 <= t.m_screenColumn && t.m_screenColumn <= m_plotWidth + 10;
    };

    if (m_velocityBand && dictionary.exists(Hdr::Trace, Hdr::Offset)) {
        const int32_t slot = dictionary.index(Hdr::Trace, Hdr::Offset);
        const QColor cyan(0, 255, 255);
        for (int32_t i = 0; i < n; ++i) {
            Trace& t = *m_gather->getTrace(i, false);
            if (!inRange(t)) continue;
            const double offset = t.getHeader(slot);
            // Offset divided by velocity, times 1000, turns seconds into milliseconds: an offset
            // of 3000 at a velocity of 1500 arrives at 2000. The stripe covers the times between
            // the two velocities.
            const int fast = screenPixel((offset * 1000.0 / m_bandFastVelocity) * m_sy + m_oy);
            const int slow = screenPixel((offset * 1000.0 / m_bandSlowVelocity) * m_sy + m_oy);
            stripe(painter, t.m_screenColumn, a, fast, slow, cyan);
        }
    }

    if (m_alternateBackground && !m_branchBackground) {
        if (!dictionary.exists(m_alternateTable, m_alternateColumn)) return;
        const int32_t slot = dictionary.index(m_alternateTable, m_alternateColumn);
        QColor coloured = m_alternateColor;
        // A nearly black colour would hide the wiggles drawn over it, so a component sum below 50
        // is replaced by a light one.
        if (coloured.red() + coloured.green() + coloured.blue() < 50) coloured = QColor(100, 255, 255);
        int64_t previous = -999999;
        int64_t group = 0;
        QColor current = coloured;
        for (int32_t i = 0; i < n; ++i) {
            Trace& t = *m_gather->getTrace(i, false);
            const int64_t value = t.getHeaderInt64(slot);
            // The colour flips when the value changes from one trace to the next, so 5, 5, 7, 7, 5
            // gives coloured, white, coloured. Traces outside the plot are counted too; otherwise
            // the colours would swap as the view is scrolled.
            if (value != previous) {
                current = group % 2 == 0 ? coloured : QColor(255, 255, 255);
                ++group;
                previous = value;
            }
            if (inRange(t)) stripe(painter, t.m_screenColumn, a, 0, m_plotHeight, current);
        }
    } else if (m_branchBackground) {
        if (!dictionary.exists(Hdr::Trace, Hdr::Branch)) return;
        const int32_t slot = dictionary.index(Hdr::Trace, Hdr::Branch);
        static const QColor colours[4] = {QColor(255, 200, 255), QColor(255, 200, 200), QColor(200, 255, 200),
                                          QColor(200, 200, 255)};
        for (int32_t i = 0; i < n; ++i) {
            Trace& t = *m_gather->getTrace(i, false);
            const int32_t branch = t.getHeaderInt(slot);
            if (branch < 1 || !inRange(t)) continue;
            // Branches below 1 were skipped above, so the index cannot be negative; branch 4 takes
            // colour 0 and branch 5 the same colour as branch 1.
            stripe(painter, t.m_screenColumn, a, 0, m_plotHeight, colours[branch % 4]);
        }
    }
}

// ---- overlay ---------------------------------------------------------------------------

bool PR_Wiggles::seriesShown(const PR_Wiggles_PickEntry& entry) const
{
    // alwaysShow bypasses the gather's test, which goes by the column name alone and ignores the
    // table.
    return entry.alwaysShow || m_gather->hasInfo(entry.column);
}

void PR_Wiggles::pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                   std::shared_ptr<Painter_ColorArray>, int)
{
    if (!painter || !viewport || !m_gather) return;
    // The list is copied so that a change to m_pickEntries during painting cannot disturb the
    // loop. The viewport is only tested for null; positions come from the transform stored by the
    // last layout.
    const auto entries = m_pickEntries;
    for (const auto& entry : entries)
        if (entry && seriesShown(*entry)) drawPickSeries(painter, *entry);
    drawHighlight(painter);
}

void PR_Wiggles::drawPickSeries(QPainter* painter, const PR_Wiggles_PickEntry& entry)
{
    const GatherDictionary& dictionary = *m_gather->m_dictionary;
    if (!dictionary.exists(entry.table, entry.column)) return;
    const int size = std::clamp(entry.size, 5, 25);
    const int half = size / 2;
    const int32_t pick = dictionary.index(entry.table, entry.column);
    const int32_t shift = dictionary.exists(Hdr::Trace, Hdr::TimeWindow_TimeShift)
                              ? dictionary.index(Hdr::Trace, Hdr::TimeWindow_TimeShift)
                              : -1;
    painter->setPen(solidPen(entry.colour, m_ringSymbols ? 2.0 : 3.0));
    painter->setBrush(Qt::NoBrush);
    const int32_t n = m_gather->traceCount();
    for (int32_t i = 0; i < n; ++i) {
        Trace& t = *m_gather->getTrace(i, false);
        // This flag reflects thinning and the density layout, so picks appear only on traces that
        // the base render kept.
        if (!t.m_displayed) continue;
        double time = t.getHeader(pick);
        if (shift >= 0) time += t.getHeader(shift);
        // Tested after the window shift has been added; NaN fails as well, so a missing time draws
        // no symbol.
        if (!(time > -999.0)) continue;
        const int y = screenPixel((t.m_timeShift + time) * m_sy + m_oy);
        const int x = t.m_screenColumn;
        if (m_ringSymbols) {
            // Nested circles build up the ring symbol: a size of 9 gives half = 4 and circles 3,
            // 5, 7 and 9 pixels wide.
            for (int j = 1; j <= half; ++j) painter->drawEllipse(QRect(x - j, y - j, 2 * j + 1, 2 * j + 1));
        } else {
            painter->drawEllipse(QRect(x - half, y - half, size, size));
        }
    }
}

void PR_Wiggles::drawHighlight(QPainter* painter)
{
    const int32_t n = m_gather->traceCount();
    if (m_highlightCurrent) {
        const int32_t current = m_gather->m_currentTrace;
        if (current < 0 || current >= n) return;
        Trace& t = *m_gather->getTrace(current, false);
        // In this mode a current trace that is hidden or thinned out gets no highlight, unlike the
        // selected trace further down.
        if (!t.m_displayed) return;
        painter->fillRect(QRect(t.m_screenColumn - 4, 0, 9, m_plotHeight), QColor(120, 255, 255, 128));
        return;
    }
    // Without m_highlightCurrent the selection by shot and station decides, and painting writes
    // the result back to the gather: the index of the first matching trace, or -9999 when none
    // matches or a header is absent.
    m_gather->m_currentTrace = -9999;
    const GatherDictionary& dictionary = *m_gather->m_dictionary;
    if (dictionary.exists(Hdr::Shot, Hdr::ShotID) && dictionary.exists(Hdr::Station, Hdr::StationID)) {
        const int32_t shot = dictionary.index(Hdr::Shot, Hdr::ShotID);
        const int32_t station = dictionary.index(Hdr::Station, Hdr::StationID);
        for (int32_t i = 0; i < n; ++i) {
            Trace& t = *m_gather->getTrace(i, false);
            if (t.getHeaderInt64(shot) == m_selectedShotID && t.getHeaderInt64(station) == m_selectedStationID) {
                m_gather->m_currentTrace = i;
                break;
            }
        }
    }
    const int32_t current = m_gather->m_currentTrace;
    if (current < 0 || current >= n) return;
    Trace& t = *m_gather->getTrace(current, false);
    // The selected trace is highlighted even if thinning dropped it. The flag stays set after this
    // pass, and since the picks were drawn before the highlight, it affects them only from a later
    // overlay on.
    t.m_displayed = true;
    painter->fillRect(QRect(t.m_screenColumn - 4, 0, 9, m_plotHeight), QColor(255, 255, 0, 100));
}

}  // namespace Tarnwick
