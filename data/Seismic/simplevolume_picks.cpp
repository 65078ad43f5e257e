// Horizon picking on a simple volume: seeding and tracking, polylines on
// sections, erasing, the validity check and the text export.
#include "data/Seismic/simplevolume.h"

#include "data/Gather/picker.h"
#include "data/Seismic/partial3d_base.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/crosscorrelation.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/hdr.h"
#include "data/Shared/polygon.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>

namespace Tarnwick {

namespace {

const char* kSource = "data/Seismic/simplevolume";

// Floor on the correlation window, in samples. It is odd, so the smallest window has a centre
// sample with 6 samples on either side.
constexpr int32_t kMinTrackWindow = 13;
// Largest lag tried, in samples. It stays below kMinTrackWindow, so even the smallest window has
// more zero padding on each side than the largest lag.
constexpr int32_t kTrackMaxLag = 12;
// A radius of 2 lets a cell take votes from the 24 cells around it in a 5 by 5 square, so tracking
// can step over a gap one cell wide.
constexpr int32_t kTrackRadius = 2;
constexpr int32_t kTrackPasses = 3;
// The validity check covers picks 1 to 11; a pick with another number can be tracked and erased
// but is not cleaned by it.
constexpr int32_t kLastCheckedPick = 11;

// (int)(x + 0.5) with the conversion kept inside int32 (a value that is not
// a number gives the lowest int32, which every range test refuses).
int32_t roundedIndex(double x)
{
    // The cast cuts towards zero: 7.4 becomes 7.9 and gives 7, 7.5 gives 8, and -1.4 becomes -0.9
    // and gives 0.
    const double v = x + 0.5;
    // Written as a negated comparison because every comparison with NaN is false, so NaN leaves
    // here and does not reach the cast, which is undefined for it.
    if (!(v > -2.0e9)) return std::numeric_limits<int32_t>::min();
    if (v > 2.0e9) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

// The cell index of a line number, kept inside int32 (a number far outside
// the grid stays outside it).
int32_t cellIndex(int32_t number, int32_t first)
{
    // The difference is taken in 64 bits because two int32 line numbers of opposite sign can lie
    // further apart than int32 holds.
    const int64_t d = int64_t(number) - first;
    return static_cast<int32_t>(std::clamp<int64_t>(d, -1000000000, 1000000000));
}

}  // namespace

// Makes one pick current by pointing the three members at its grid arrays. The helpers, track_cell
// among them, work through these members and take no pick number, so this must run before them.
void SimpleVolume::pick_select(int32_t pick)
{
    m_pickValue = m_grid->array_float(pick_name_value(pick), kNeverPicked);
    m_pickAmplitude = m_grid->array_float(pick_name_amplitude(pick), kNeverPicked);
    m_pickValid = m_grid->array_bool(pick_name_valid(pick), false);
}

// Moves a sample index to the nearest peak (mode 0) or trough (mode 1). The result is an index,
// not a time, so callers multiply it by m_sampleInterval. The picker keeps the amplitude of the
// event in m_lastEventAmplitude, which has to be read before the next snap.
float SimpleVolume::snap(const std::vector<float>& samples, int32_t s)
{
    const auto n = static_cast<int64_t>(samples.size());
    const float x = static_cast<float>(s);
    return m_pickMode == 0 ? m_picker->nearestPeak(samples.data(), n, x, false)
                           : m_picker->nearestTrough(samples.data(), n, x, false);
}

// ---- the validity check and erasing -------------------------------------------------

void SimpleVolume::pick_check_valid_flags()
{
    // Each pick that exists is selected in turn, so afterwards the members point at the last one
    // found and no longer at the caller's pick. Callers therefore run this check as their last
    // step.
    for (int32_t n = 1; n <= kLastCheckedPick; ++n) {
        if (!m_grid->m_mapArrayFloat2D.count(pick_name_value(n))) continue;
        pick_select(n);
        Array_Float_2D& value = *m_pickValue;
        int64_t errorsPick = 0;
        int64_t errorsVol = 0;
        for (int32_t j = 0; j < value.length2; ++j)
            for (int32_t i = 0; i < value.length1; ++i) {
                const float v = value.get(i, j);
                const bool flagged = m_pickValid->get(i, j);
                const bool trace = has_trace(m_currentVolume, i, j);
                // Both counts are taken before the cell is changed below, since afterwards the
                // flag is gone.
                if (flagged && v < 0.0f) ++errorsPick;
                if (flagged && !trace) ++errorsVol;
                // Times below 1 count as no pick. A flagged 0.5 on a live trace is erased here
                // without entering either count, as the pick count takes negative times alone.
                if (!trace || v < 1.0f) {
                    m_pickValid->set(i, j, false);
                    value.set(i, j, kErased);
                    m_pickAmplitude->set(i, j, 0.0f);
                }
            }
        if (errorsPick > 0 || errorsVol > 0)
            std::cout << "SimpleVolume::pick_check_valid_flags() " << " p " << n << " num_logic_error_pick "
                      << errorsPick << " num_logic_error_vol " << errorsVol << std::endl;
    }
}

void SimpleVolume::pick_erase_rect(int32_t inlineNumber, int32_t crosslineNumber, int32_t inlineHalfWidth,
                                   int32_t crosslineHalfWidth, int32_t pick)
{
    pick_select(pick);
    // With 64-bit centres, adding or subtracting a half width cannot overflow, however far the
    // line number lies from the grid.
    const int64_t ci = static_cast<int64_t>(inlineNumber) - m_grid->minInline();
    const int64_t cj = static_cast<int64_t>(crosslineNumber) - m_grid->minCrossline();
    // Only the part of the rectangle that lies in the layers is visited.
    const int64_t i0 = std::max<int64_t>(0, ci - inlineHalfWidth);
    // Both ends are included: centre cell 3 with half width 5 covers cells 0 to 8, and half width
    // 0 covers the centre alone. A negative half width gives an empty range.
    const int64_t i1 = std::min<int64_t>(m_pickValue->length1 - 1, ci + inlineHalfWidth);
    const int64_t j0 = std::max<int64_t>(0, cj - crosslineHalfWidth);
    const int64_t j1 = std::min<int64_t>(m_pickValue->length2 - 1, cj + crosslineHalfWidth);
    for (int64_t i = i0; i <= i1; ++i)
        for (int64_t j = j0; j <= j1; ++j) {
            const auto a = static_cast<int32_t>(i);
            const auto b = static_cast<int32_t>(j);
            m_pickValue->set(a, b, kErased);
            m_pickAmplitude->set(a, b, kErasedAmplitude);
            m_pickValid->set(a, b, false);
        }
    pick_check_valid_flags();
}

void SimpleVolume::pick_erase_polygon(int32_t pick, const std::shared_ptr<Polygon>& polygon)
{
    // The polygon is also kept as the current one, which track_cell consults when it limits
    // tracking.
    m_polygon = polygon;
    m_hasPolygon = polygon != nullptr;
    pick_select(pick);
    // No polygon means the whole pick: its cells go back to the never-picked state instead of the
    // erased one, and the validity check is not run.
    if (!polygon) {
        m_pickValue->fill(kNeverPicked);
        m_pickAmplitude->fill(kNeverPicked);
        m_pickValid->fill(false);
        return;
    }
    for (int32_t i = 0; i < m_pickValue->length1; ++i)
        for (int32_t j = 0; j < m_pickValue->length2; ++j) {
            const double inl = m_grid->minInline() + i;
            const double xl = m_grid->minCrossline() + j;
            // The test is made in map coordinates, so the cell's line numbers are first turned
            // into its CDP position.
            if (!polygon->isInside(m_grid->cdpX(inl, xl), m_grid->cdpY(inl, xl))) continue;
            m_pickValue->set(i, j, kErased);
            m_pickAmplitude->set(i, j, kErasedAmplitude);
            m_pickValid->set(i, j, false);
        }
    pick_check_valid_flags();
}

// ---- polylines on sections -------------------------------------------------------------

double SimpleVolume::polyline_time(double position, const std::vector<std::pair<double, double>>& polyline,
                                   bool& found)
{
    found = false;
    double time = -9999.0;
    if (polyline.size() < 2) return time;
    // The loop does not stop at a hit, so where a polyline doubles back the last matching segment
    // wins. At position 5, the segment (0,100)-(10,200) gives u = 0.5 and 150; a following segment
    // (10,200)-(4,260) gives u = 0.833 and replaces it with 250.
    for (size_t k = 1; k < polyline.size(); ++k) {
        const auto& a = polyline[k - 1];
        const auto& b = polyline[k];
        // A segment with almost no extent along the section would divide by nearly zero, so it
        // gives no time.
        if (std::fabs(b.first - a.first) <= 1e-5) continue;
        const double u = (position - a.first) / (b.first - a.first);
        if (u >= 0.0 && u <= 1.0) {
            time = a.second + u * (b.second - a.second);
            found = true;
        }
    }
    return time;
}

// Shared body of the inline and crossline versions: for each trace of the section under the
// polyline, the drawn time is snapped to the nearest event and stored. An existing pick there is
// overwritten, while traces the polyline does not reach keep theirs.
void SimpleVolume::pick_poly(bool alongInline, int32_t lineNumber, int32_t mode, int32_t pick,
                             const std::vector<std::pair<double, double>>& polyline)
{
    const int32_t first = alongInline ? m_grid->minInline() : m_grid->minCrossline();
    const int32_t last = alongInline ? m_grid->maxInline() : m_grid->maxCrossline();
    // Tested before anything is changed, so a line outside the grid leaves the current pick and
    // mode as they were.
    if (lineNumber < first || lineNumber > last) return;
    m_pickMode = mode != 0 ? 1 : 0;
    pick_select(pick);
    const int32_t line = lineNumber - first;
    const int32_t along = alongInline ? m_pickValue->length2 : m_pickValue->length1;
    const int32_t firstAlong = alongInline ? m_grid->minCrossline() : m_grid->minInline();
    int64_t count = 0;
    std::vector<float> samples;
    for (int32_t k = 0; k < along; ++k) {
        // Cells are addressed as (inline, crossline); on an inline section the first index is
        // fixed and k runs over the second, on a crossline section the other way round.
        const int32_t i = alongInline ? line : k;
        const int32_t j = alongInline ? k : line;
        if (!trace_samples(m_currentVolume, i, j, samples, m_sampleCount)) continue;
        bool found = false;
        // Polyline positions are line numbers, not cell indices, hence the offset by firstAlong.
        const double t = polyline_time(static_cast<double>(firstAlong) + k, polyline, found);
        if (!found) continue;
        const int32_t s = roundedIndex(t / m_sampleInterval);
        const float index = snap(samples, s);
        m_pickValue->set(i, j, static_cast<float>(index * m_sampleInterval));
        m_pickAmplitude->set(i, j, m_picker->m_lastEventAmplitude);
        m_pickValid->set(i, j, true);
        ++count;
    }
    std::cout << (alongInline ? "SimpleVolume::pick_poly_inline " : "SimpleVolume::pick_poly_crossline ") << count
              << std::endl;
}

void SimpleVolume::pick_poly_inline(int32_t inlineNumber, int32_t mode, int32_t pick,
                                    const std::vector<std::pair<double, double>>& polyline)
{
    pick_poly(true, inlineNumber, mode, pick, polyline);
}

void SimpleVolume::pick_poly_crossline(int32_t crosslineNumber, int32_t mode, int32_t pick,
                                       const std::vector<std::pair<double, double>>& polyline)
{
    pick_poly(false, crosslineNumber, mode, pick, polyline);
}

// ---- seeding and tracking ----------------------------------------------------------------

void SimpleVolume::pick_setup(int32_t mode, double minCorrelation, double maxShift, double windowLength,
                              int32_t pick)
{
    // Every mode other than 0 means troughs; snap reads this for the seed as well as for the
    // tracked cells.
    m_pickMode = mode != 0 ? 1 : 0;
    m_trackStarted = 0;
    m_minCorrelation = minCorrelation;
    m_maxShift = maxShift;
    m_windowLength = windowLength;
    // Window length in samples: 96 at an interval of 4 gives 24, made odd below to 25, while 20
    // gives 5 and is raised to 13.
    int32_t d = std::max(kMinTrackWindow, roundedIndex(windowLength / m_sampleInterval));
    // A window longer than the trace is of no use and would size the work
    // arrays after a stray number.
    d = std::min(d, std::max(kMinTrackWindow, m_sampleCount));
    if (d % 2 == 0) ++d;
    m_trackWindow = d;
    m_trackHalfWindow = d / 2;
    // First and last centres whose window lies wholly in the trace. For 1000 samples and a window
    // of 25 they are 12 and 987, the latter covering samples 975 to 999.
    m_trackFirstCentre = d / 2;
    m_trackLastCentre = m_sampleCount - d / 2 - 1;
    // Three windows long: the samples go in the middle third and the outer thirds stay zero as
    // room for the lags.
    const auto length = static_cast<uint64_t>(3 * d);
    if (!m_trackTarget || m_trackTarget->length != length) m_trackTarget = std::make_shared<Array_Float_1D>(length);
    if (!m_trackNeighbour || m_trackNeighbour->length != length)
        m_trackNeighbour = std::make_shared<Array_Float_1D>(length);
    pick_select(pick);
}

void SimpleVolume::pick_point(int32_t inlineNumber, int32_t crosslineNumber, float time, int32_t seedRadius,
                              int32_t mode, double minCorrelation, double maxShift, double windowLength, int32_t pick,
                              const std::shared_ptr<Polygon>& polygon)
{
    // Setup has to come first, because it selects the pick and mode that the seed is written with
    // and sizes the arrays that tracking fills.
    pick_setup(mode, minCorrelation, maxShift, windowLength, pick);
    m_polygon = polygon;
    m_hasPolygon = polygon != nullptr;
    m_seedInline = cellIndex(inlineNumber, m_grid->minInline());
    m_seedCrossline = cellIndex(crosslineNumber, m_grid->minCrossline());
    m_seedRadius = seedRadius;
    std::vector<float> samples;
    if (!trace_samples(m_currentVolume, m_seedInline, m_seedCrossline, samples, m_sampleCount)) return;
    const int32_t s = roundedIndex(time / m_sampleInterval);
    // The seed must lie at least two samples inside the trace: with 1000 samples, 2 to 997 pass.
    // This also refuses the extreme values roundedIndex gives for NaN and huge times.
    if (s < 2 || s >= m_sampleCount - 2) return;
    const float index = snap(samples, s);
    // The seed is what starts the tracking: track_cell needs a picked neighbour with a time above
    // 0 before it can predict anything.
    m_pickValue->set(m_seedInline, m_seedCrossline, static_cast<float>(index * m_sampleInterval));
    m_pickValid->set(m_seedInline, m_seedCrossline, true);
    // Later passes retry cells that were refused, which may succeed once more of their neighbours
    // are picked. The counter restarts each time, so it ends as the count of the last pass.
    for (int32_t pass = 0; pass < kTrackPasses; ++pass) {
        m_trackCount = 0;
        track_pass();
    }
    pick_check_valid_flags();
}

void SimpleVolume::track_pass()
{
    const int32_t n1 = m_pickValue->length1;
    const int32_t n2 = m_pickValue->length2;
    // Cells outside the seed square are left at the first tests of
    // track_cell, so the sweeps visit the square only; the order of the cells
    // that can change stays that of the whole sweeps.
    const int64_t r = std::max(-1, m_seedRadius);
    const auto i0 = static_cast<int32_t>(std::max<int64_t>(0, int64_t(m_seedInline) - r));
    const auto i1 = static_cast<int32_t>(std::min<int64_t>(n1 - 1, int64_t(m_seedInline) + r));
    const auto j0 = static_cast<int32_t>(std::max<int64_t>(0, int64_t(m_seedCrossline) - r));
    const auto j1 = static_cast<int32_t>(std::min<int64_t>(n2 - 1, int64_t(m_seedCrossline) + r));
    // Running up and then down lets picks spread both ways from the seed within one call, as each
    // new pick at once serves as a neighbour for the next cell. The two loops over c do the same
    // across the crosslines, so a cell is tried four times per pass.
    const auto inlines = [&](int32_t c) {
        for (int32_t i = i0; i <= i1; ++i) track_cell(i, c, kTrackRadius, true, true);
        for (int32_t i = i1; i >= i0; --i) track_cell(i, c, kTrackRadius, true, true);
    };
    for (int32_t c = j0; c <= j1; ++c) inlines(c);
    for (int32_t c = j1; c >= j0; --c) inlines(c);
}

void SimpleVolume::track_window(const std::shared_ptr<Partial3D_Base>& volume, int32_t i, int32_t j, int32_t first,
                                Array_Float_1D& out) const
{
    out.fill(0.0f);
    const int32_t d = m_trackWindow;
    // The copy fills positions d to 2d - 1, so the array must hold at least two windows; a shorter
    // one is left all zero.
    if (out.length >= 2 * static_cast<uint64_t>(d)) window_samples(volume, i, j, first, d, out.m_data + d);
}

// Tries to pick one cell from its picked neighbours. Each neighbour whose trace correlates well
// enough votes with its own time, the weighted mean is the prediction, and the nearest event to it
// becomes the pick if it lies close enough.
void SimpleVolume::track_cell(int32_t i, int32_t j, int32_t radius, bool limitToSeedWindow, bool limitToPolygon)
{
    const auto& volume = m_currentVolume;
    // A cell that already has a time is never tracked again, which protects the seed and earlier
    // picks. To track it anew it must be erased first.
    if (!has_trace(volume, i, j) || m_pickValue->get(i, j) > 0.0f) return;
    if (limitToSeedWindow && (std::abs(int64_t(i) - m_seedInline) > m_seedRadius ||
                              std::abs(int64_t(j) - m_seedCrossline) > m_seedRadius))
        return;
    if (limitToPolygon && m_hasPolygon && m_polygon) {
        const double inl = m_grid->minInline() + i;
        const double xl = m_grid->minCrossline() + j;
        if (!m_polygon->isInside(m_grid->cdpX(inl, xl), m_grid->cdpY(inl, xl))) return;
    }
    bool anyNeighbour = false;
    double sum = 0.0;
    // The tiny start value keeps the divisor above zero and is lost in any real correlation
    // weight.
    double weight = 1e-20;
    for (int32_t k = i - radius; k <= i + radius; ++k)
        for (int32_t l = j - radius; l <= j + radius; ++l) {
            if ((k == i && l == j) || !has_trace(volume, k, l)) continue;
            const float v = m_pickValue->get(k, l);
            if (!(v > 0.0f)) continue;
            if (!anyNeighbour) {
                anyNeighbour = true;
                m_trackStarted = 1;
            }
            // The window is centred on the neighbour's pick but pushed inwards at the trace ends:
            // with a first centre of 12, a pick at sample 5 uses 12. If the trace is shorter than
            // the window, the outer max makes the first centre win.
            const int32_t centre =
                std::max(m_trackFirstCentre, std::min(roundedIndex(v / m_sampleInterval), m_trackLastCentre));
            const int32_t first = centre - m_trackHalfWindow;
            // Both traces are cut at the same first sample, so the lag found is the time shift
            // between them.
            track_window(volume, i, j, first, *m_trackTarget);
            track_window(volume, k, l, first, *m_trackNeighbour);
            m_xcorr->correlate(m_trackTarget, m_trackNeighbour, kTrackMaxLag, true);
            const double e = m_xcorr->m_nearestPeakValue;
            const double lag = m_xcorr->m_nearestPeakLagRefined;
            // The lag decides whether the neighbour may vote but does not move its time. Times
            // 1000 and 1008 with correlations 0.9 and 0.6 give 1504.8 / 1.5 = 1003.2.
            if (e > m_minCorrelation && std::fabs(lag * m_sampleInterval) < m_maxShift) {
                sum += v * e;
                weight += e;
            }
        }
    // The weight stays near 1e-20 when every neighbour was refused, so this also catches the case
    // of neighbours without one usable vote.
    if (!anyNeighbour || weight < 0.1) return;
    const double predicted = sum / weight;
    std::vector<float> samples;
    if (!trace_samples(volume, i, j, samples, m_sampleCount)) return;
    const float index = snap(samples, roundedIndex(predicted / m_sampleInterval));
    const double t = index * m_sampleInterval;
    // Snapping can jump to another event, so the result is held to the same limit as the lags. The
    // comparison is strict: a maximum shift of 0 accepts nothing.
    if (std::fabs(t - predicted) < m_maxShift) {
        ++m_trackCount;
        m_pickValue->set(i, j, static_cast<float>(t));
        m_pickAmplitude->set(i, j, m_picker->m_lastEventAmplitude);
        m_pickValid->set(i, j, true);
    }
}

// ---- export ---------------------------------------------------------------------------------

void SimpleVolume::pick_export(const RootPath& file, int32_t pick)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // The old file goes first, so an export that finds nothing to write does not leave earlier
    // picks behind under this name.
    fs.file_remove(file);
    // The arrays are looked up with find, so an export does not add missing ones to the grid.
    const auto valid = m_grid->m_mapArrayBool2D.find(Hdr::Valid);
    const auto value = m_grid->m_mapArrayFloat2D.find(pick_name_value(pick));
    const auto amplitude = m_grid->m_mapArrayFloat2D.find(pick_name_amplitude(pick));
    if (valid == m_grid->m_mapArrayBool2D.end() || value == m_grid->m_mapArrayFloat2D.end() ||
        amplitude == m_grid->m_mapArrayFloat2D.end() || !valid->second || !value->second || !amplitude->second)
        return;
    const auto flags = m_grid->m_mapArrayBool2D.find(pick_name_valid(pick));
    const Array_Bool_2D* flag = flags == m_grid->m_mapArrayBool2D.end() ? nullptr : flags->second.get();
    Array_Float_2D& v = *value->second;
    Array_Float_2D& a = *amplitude->second;
    std::vector<std::string> lines;
    for (int32_t i = 0; i < v.length1; ++i)
        for (int32_t j = 0; j < v.length2; ++j) {
            const float t = v.m_data[i][j];
            // A cell needs a positive time, the grid's own valid flag and the pick's flag. Without
            // a flag array for the pick no line is written.
            if (!(t > 0.0f) || !valid->second->get(i, j) || !flag || !flag->get(i, j)) continue;
            const int32_t inl = m_grid->minInline() + i;
            const int32_t xl = m_grid->minCrossline() + j;
            const int32_t x = roundedIndex(m_grid->cdpX(inl, xl));
            const int32_t y = roundedIndex(m_grid->cdpY(inl, xl));
            const float amp = i < a.length1 && j < a.length2 ? a.m_data[i][j] : 0.0f;
            // One line per pick: inline, crossline, x and y rounded to whole numbers, time,
            // amplitude.
            lines.push_back(format_c("%d,%d,%d,%d,%f,%f", inl, xl, x, y, static_cast<double>(t),
                                     static_cast<double>(amp)));
        }
    if (lines.empty()) return;
    if (!fs.text_save(file, lines)) VELMORA_REPORT("cannot write " + file.text());
}

}  // namespace Tarnwick
