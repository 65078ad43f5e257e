/*
 * Keeps a moveout trend as a list of map locations, each holding (offset, time) picks sorted by
 * offset, and estimates a trend time or velocity at any map point from them. Picks enter through
 * pick_add, which first clears a window around the new offset and then inserts in order;
 * trend_time relies on that order to interpolate within one location. The trend then blends the
 * locations' times with weights that fall off with distance, or grids them into maps. The list is
 * filled from a binary record, a CSV file or another program's trend file, and the edits that
 * search or change it also move m_selected, the current location.
 */
#include "data/Refraction/moveouttrenddata.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {

const char* kSource = "data/Refraction/moveouttrenddata";

// Fixed line numbers under which log readers know these reports.
constexpr uint32_t kLineLocationVersion = 69;
constexpr uint32_t kLineBadSort = 431;
constexpr uint32_t kLineTrendVersion = 554;

// Bytes of the smallest location record (version 1000, no pick).
constexpr uint64_t kMinLocationBytes = 4 + 4 + 8 + 8 + 4;

}  // namespace

// ============================================================================
// MoveoutTrendData_Location
// ============================================================================

MoveoutTrendData_Location::MoveoutTrendData_Location(const std::shared_ptr<Buffer>& buffer, bool* ok, bool quiet)
{
    // The flag starts as false, so each early return below counts as a failure without further
    // code; it turns true after the last pick is read.
    if (ok) *ok = false;
    if (!buffer) return;
    Buffer& b = *buffer;
    // The size test comes first, so a short buffer is refused without moving the cursor. Once the
    // magic has been read, a mismatch leaves the cursor 4 bytes further on.
    if (b.remaining() < kMinLocationBytes || b.getInt32() != kMagic) return;
    const int32_t version = b.getInt32();
    if (version != 1000 && version != 1001) {
        if (!quiet) ErrorReporter::instance().report("Bad version", kLineLocationVersion, kSource);
        return;
    }
    // X, Y, (azimuth, magnitude, flag,) pick count.
    const uint64_t fixedBytes = version == 1001 ? 8 + 8 + 8 + 8 + 2 + 4 : 8 + 8 + 4;
    // Version 1001 needs 38 bytes here and version 1000 needs 20. The first size test guaranteed
    // 28, of which 8 are used, so it is the longer layout that can still fail at this point.
    if (b.remaining() < fixedBytes) {
        if (!quiet) VELMORA_REPORT("Bad location record");
        return;
    }
    const double x = b.getDouble();
    const double y = b.getDouble();
    double azimuth = 0.0;
    double magnitude = 0.0;
    bool apply = false;
    if (version == 1001) {
        azimuth = b.getDouble();
        magnitude = b.getDouble();
        apply = b.getInt16() != 0;
    }
    const int32_t n = b.getInt32();
    // A pick takes 16 bytes (two doubles), so the count is bounded by what the buffer still holds:
    // with 40 bytes left, 2 picks pass and 3 are refused. This keeps a damaged count from driving
    // the loop past the data.
    if (n < 0 || static_cast<uint64_t>(n) > b.remaining() / 16) {
        if (!quiet) VELMORA_REPORT("Bad pick count " + std::to_string(n));
        return;
    }
    // Members are set after the count has been accepted, so a refused record leaves the location
    // at its defaults with no picks.
    m_x = x;
    m_y = y;
    m_azimuth = azimuth;
    m_magnitude = magnitude;
    m_applyAzimuth = apply;
    for (int32_t i = 0; i < n; ++i) {
        const double offset = b.getDouble();
        const double time = b.getDouble();
        // Reading uses the same rules as editing: a pick of offset or time 1 or less is dropped,
        // and one within 100 of an earlier pick replaces it. Offsets 500 and then 580 leave 580
        // alone, so fewer than n picks may result.
        pick_add(offset, time, 100.0);
    }
    if (ok) *ok = true;
}

// Writes the long layout with azimuth, magnitude and flag, in the order the constructor reads for
// version 1001. The order and widths here and there must change together.
void MoveoutTrendData_Location::serialize(const std::shared_ptr<Buffer>& buffer) const
{
    if (!buffer) return;
    Buffer& b = *buffer;
    b.putInt32(kMagic);
    b.putInt32(kVersion);
    b.putDouble(m_x);
    b.putDouble(m_y);
    b.putDouble(m_azimuth);
    b.putDouble(m_magnitude);
    b.putInt16(m_applyAzimuth ? 1 : 0);
    b.putInt32(static_cast<int32_t>(m_picks.size()));
    for (const auto& [offset, time] : m_picks) {
        b.putDouble(offset);
        b.putDouble(time);
    }
}

void MoveoutTrendData_Location::pick_add(double offset, double time, double window)
{
    // Written as negated comparisons so that NaN is refused too. It also returns before the window
    // is cleared, so a refused pick changes neither the picks nor their backup.
    if (!(offset > 1.0) || !(time > 1.0)) return;
    // Clearing comes before inserting, otherwise the new pick would fall inside its own window and
    // be removed with its neighbours.
    pick_remove_window(offset, window);
    // The picks are sorted: the new one goes in at its place, which is
    // where a sort by (offset, time) puts it.
    const std::pair<double, double> pick(offset, time);
    m_picks.insert(std::lower_bound(m_picks.begin(), m_picks.end(), pick), pick);
    // Inserting by lower_bound keeps order only if the list was in order before; this pass tells
    // when it was not, once per call.
    for (size_t i = 1; i < m_picks.size(); ++i)
        if (m_picks[i].first < m_picks[i - 1].first) {
            ErrorReporter::instance().report("bad sort", kLineBadSort, kSource);
            break;
        }
}

void MoveoutTrendData_Location::pick_remove_window(double offset, double halfWidth)
{
    // The copy must be taken before anything is removed: the fallback at the end rebuilds the
    // picks from it. Each call overwrites the copy, so it holds the state before the latest window
    // removal.
    picks_backup();
    // Both bounds belong to the window: offset 1000 with a half width of 100 removes picks at 900
    // and at 1100 as well as those between.
    const double low = offset - halfWidth;
    const double high = offset + halfWidth;
    const auto byOffset = [](const std::pair<double, double>& a, const std::pair<double, double>& b) {
        return a.first < b.first;
    };
    // The binary searches below are valid on sorted picks alone. Picks out of order take the
    // linear path further down, which gives the same result without needing the order.
    if (std::is_sorted(m_picks.begin(), m_picks.end(), byOffset)) {
        // One run of sorted picks goes; bounds that are not numbers match
        // every pick, crossed bounds none.
        if (low != low || high != high) {
            m_picks.clear();
            return;
        }
        if (low > high) return;
        // byOffset compares offsets alone, so the second values of these search keys have no
        // effect. The range runs from the first offset not below low to just past the last one not
        // above high.
        const auto first = std::lower_bound(m_picks.begin(), m_picks.end(), std::make_pair(low, -1e300), byOffset);
        const auto last = std::upper_bound(first, m_picks.end(), std::make_pair(high, 1e300), byOffset);
        m_picks.erase(first, last);
        return;
    }
    m_picks.clear();
    // With NaN bounds both comparisons are false and every pick goes; with crossed bounds one of
    // them holds for every pick and all stay, as in the sorted path.
    for (const auto& pick : m_picksPrevious)
        if (pick.first < low || pick.first > high) m_picks.push_back(pick);
}

void MoveoutTrendData_Location::picks_backup()
{
    m_picksPrevious = m_picks;
}

// Removes the pick closest in offset, however far away it is, and returns that distance; 1e20 says
// there was nothing to remove. The backup in m_picksPrevious is left as it is.
double MoveoutTrendData_Location::pick_remove_nearest(double offset)
{
    if (m_picks.empty()) return 1e20;
    size_t best = 0;
    double distance = std::fabs(offset - m_picks[0].first);
    for (size_t i = 1; i < m_picks.size(); ++i) {
        const double d = std::fabs(offset - m_picks[i].first);
        // The strict comparison lets the earlier pick win a tie: with picks at 100 and 300, a
        // request at 200 removes the one at 100 and returns 100.
        if (d < distance) {
            distance = d;
            best = i;
        }
    }
    m_picks.erase(m_picks.begin() + static_cast<std::ptrdiff_t>(best));
    return distance;
}

double MoveoutTrendData_Location::offset_distance(double offset) const
{
    // The large start value is what comes back when there are no picks, so a test for "closer
    // than" some limit fails naturally.
    double distance = 1e20;
    for (const auto& pick : m_picks) distance = std::min(distance, std::fabs(offset - pick.first));
    return distance;
}

double MoveoutTrendData_Location::offset_max() const
{
    double largest = 0.0;
    for (const auto& pick : m_picks) largest = std::max(largest, pick.first);
    return largest;
}

// Treats each pick as the end of a straight segment that starts at the pick before it, the first
// one at offset 0 and time 0. Picks (1000, 500) and (3000, 1000) give velocities 2000 and 4000.
// The second delay is (1000 - 3000 * 1000 / 4000) * 0.5 = 125, half the time at which that
// segment's line meets offset 0.
void MoveoutTrendData_Location::segments_compute()
{
    m_segmentVelocities.clear();
    m_segmentDelayTimes.clear();
    float previousOffset = 0.0f;
    float previousTime = 0.0f;
    for (const auto& [x, t] : m_picks) {
        double velocity = 0.0;
        double delay = 0.0;
        // Segments with almost no time difference would divide by nearly zero; they get velocity 0
        // and delay 0 instead. Values are still pushed for them, so both result lists keep the
        // same indices as m_picks.
        if (std::fabs(t - previousTime) > 0.1) {
            velocity = (x - previousOffset) * 1000.0 / (t - previousTime);
            delay = (t - x * 1000.0 / velocity) * 0.5;
        }
        m_segmentVelocities.push_back(velocity);
        m_segmentDelayTimes.push_back(delay);
        previousOffset = static_cast<float>(x);
        previousTime = static_cast<float>(t);
    }
}

// Piecewise linear time through the sorted picks, 0 when there are none. The azimuth is not used,
// so the result is the same in every direction.
double MoveoutTrendData_Location::trend_time(double offset, double /*azimuth*/) const
{
    const size_t n = m_picks.size();
    if (n == 0) return 0.0;
    const auto line = [offset](const std::pair<double, double>& a, const std::pair<double, double>& b) {
        const double dx = b.first - a.first;
        // Picks of one offset (added with no window) give the first's time.
        if (!(dx > 0.0)) return a.second;
        return a.second + (b.second - a.second) * (offset - a.first) / dx;
    };
    const auto& first = m_picks.front();
    // Up to the first pick the time follows a line through the origin: a first pick of (1000, 500)
    // gives 200 at offset 400. A single pick has no second point to set a slope, so this line also
    // serves beyond it.
    if (n == 1 || offset <= first.first) return first.first > 0.0 ? offset * first.second / first.first : first.second;
    // Past the last pick the last segment is extended: (1000, 500) and (3000, 1000) give 500 + 500
    // * 4000 / 2000 = 1500 at offset 5000.
    if (offset >= m_picks[n - 1].first) return line(m_picks[n - 2], m_picks[n - 1]);
    for (size_t i = 1; i < n; ++i)
        if (m_picks[i - 1].first <= offset && offset <= m_picks[i].first) return line(m_picks[i - 1], m_picks[i]);
    // Sorted picks and an ordinary offset have returned by now. A NaN offset fails each comparison
    // above and ends up here.
    return line(m_picks[n - 2], m_picks[n - 1]);
}

// ============================================================================
// MoveoutTrendData
// ============================================================================

MoveoutTrendData::MoveoutTrendData(const std::shared_ptr<Buffer>& buffer, bool* ok)
{
    // A caller that passes ok learns of a failure through it, so the reports are held back, also
    // those of the locations read below.
    const bool quiet = ok != nullptr;
    if (ok) *ok = false;
    if (!buffer) return;
    Buffer& b = *buffer;
    if (b.remaining() < 12 || b.getInt32() != kMagic) return;
    if (b.getInt32() != kVersion) {
        if (!quiet) ErrorReporter::instance().report("Bad version", kLineTrendVersion, kSource);
        return;
    }
    const int32_t n = b.getInt32();
    // Each location takes at least kMinLocationBytes, so a count larger than the remaining bytes
    // can hold is refused before any location is created.
    if (n < 0 || static_cast<uint64_t>(n) > b.remaining() / kMinLocationBytes) {
        if (!quiet) VELMORA_REPORT("Bad location count " + std::to_string(n));
        return;
    }
    bool whole = true;
    for (int32_t i = 0; i < n; ++i) {
        bool read = false;
        // The location joins the list before its outcome is examined, so a damaged record ends the
        // list with a location at its defaults. Those read before it are kept.
        m_list.push_back(std::make_shared<MoveoutTrendData_Location>(buffer, &read, quiet));
        // The position in the record is lost after a location that could not
        // be read: what follows is not a location.
        if (!read) {
            whole = false;
            break;
        }
    }
    if (!m_list.empty()) m_selected = m_list.front();
    if (ok) *ok = whole;
}

void MoveoutTrendData::serialize(const std::shared_ptr<Buffer>& buffer) const
{
    if (!buffer) return;
    Buffer& b = *buffer;
    b.putInt32(kMagic);
    b.putInt32(kVersion);
    b.putInt32(static_cast<int32_t>(m_list.size()));
    for (const auto& location : m_list) {
        // The count written above includes null entries, so each needs a record of its own; an
        // empty location stands in, otherwise a reader would run out of step with the count.
        if (location) location->serialize(buffer);
        else MoveoutTrendData_Location().serialize(buffer);
    }
}

// Copies by writing the record and reading it back, so the copy shares no locations with this
// trend. It carries what the record holds: m_radius is not part of it, the first location becomes
// the selected one, and the picks pass through pick_add again.
std::shared_ptr<MoveoutTrendData> MoveoutTrendData::clone() const
{
    auto buffer = std::make_shared<Buffer>(2000);
    serialize(buffer);
    // Writing and reading share one cursor; without going back to the start the constructor would
    // look for the magic behind the data.
    buffer->m_position = 0;
    return std::make_shared<MoveoutTrendData>(buffer);
}

std::shared_ptr<MoveoutTrendData_Location> MoveoutTrendData::add(double x, double y, double minSeparation, bool seed)
{
    // m_selected doubles as the search result below, so an old selection has to go first or it
    // would be taken for a match.
    m_selected.reset();
    m_meanSpacing = -999.0;
    // Starting from the allowed separation means a location qualifies only when closer than that,
    // and the nearest of those wins. The 1e-6 under the root makes the distance at least 0.001, so
    // a separation of 0 gives a new location even on top of an existing one.
    double best = minSeparation;
    double largestOffset = 0.0;
    for (const auto& location : m_list) {
        if (!location) continue;
        const double dy = y - location->m_y;
        const double dx = x - location->m_x;
        const double d = std::sqrt(dy * dy + dx * dx + 1e-6);
        if (d < best) {
            m_selected = location;
            best = d;
        }
    }
    // The largest pair offset of the trend, for pre-filling and the trace line.
    if (seed || m_selected)
        for (const auto& location : m_list)
            if (location) largestOffset = std::max(largestOffset, location->offset_max());
    if (m_selected) {
        std::cout << "MoveoutTrendData::add ---- selected existing location "
                  << " maxOff " << largestOffset << " minSeparation " << best << " X " << m_selected->m_x << " Y "
                  << m_selected->m_y << std::endl;
        return m_selected;
    }
    auto location = std::make_shared<MoveoutTrendData_Location>();
    location->m_x = x;
    location->m_y = y;
    // Seeding needs an existing trend with offsets beyond 10. A largest offset of 5000 gives
    // candidate picks at 500, 1000 and so on up to 5000, with times from the trend at this
    // position.
    if (seed && largestOffset > 10.0)
        for (int32_t i = 1; i <= 10; ++i) {
            const double offset = i * largestOffset / 10.0;
            location->pick_add(offset, trend_at(x, y, offset, 0.0), 100.0);
        }
    // The location joins the list after seeding. Were it in the list earlier, its own first picks
    // would have full weight in trend_at and distort the times of the following ones.
    m_list.push_back(location);
    m_selected = location;
    return location;
}

void MoveoutTrendData::clear()
{
    m_list.clear();
    m_selected.reset();
    m_meanSpacing = -9999.0;
}

void MoveoutTrendData::location_remove_nearest(double x, double y)
{
    m_selected.reset();
    m_meanSpacing = -9999.0;
    // With one location or none the list is simply emptied, however far the point is from it.
    if (m_list.size() < 2) {
        clear();
        return;
    }
    size_t nearest = 0;
    double best = 1e300;
    for (size_t i = 0; i < m_list.size(); ++i) {
        if (!m_list[i]) continue;
        // Distance is the sum of the x and y differences, unlike the straight line used in add.
        // From (0, 0), a location at (5, 0) counts as 5 and one at (3, 3) as 6, so the first is
        // removed.
        const double d = std::fabs(x - m_list[i]->m_x) + std::fabs(y - m_list[i]->m_y);
        if (d < best) {
            best = d;
            nearest = i;
        }
    }
    m_list.erase(m_list.begin() + static_cast<std::ptrdiff_t>(nearest));
    // At least two locations were present before the removal, so a front element remains.
    m_selected = m_list.front();
}

// An index outside the list, or a null entry, gives a fresh location that is not part of the
// trend: changes made to it do not reach the list.
std::shared_ptr<MoveoutTrendData_Location> MoveoutTrendData::location_get(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_list.size() || !m_list[static_cast<size_t>(index)])
        return std::make_shared<MoveoutTrendData_Location>();
    return m_list[static_cast<size_t>(index)];
}

// Counts locations that have picks, which can be fewer than the list holds. The index of
// location_get runs over the whole list, so this count is not its upper bound.
int32_t MoveoutTrendData::location_count() const
{
    int32_t n = 0;
    for (const auto& location : m_list)
        if (location && !location->m_picks.empty()) ++n;
    return n;
}

double MoveoutTrendData::trend_at(double x, double y, double offset, double azimuth)
{
    // The value -9999 marks "no trend". Testing it first also ensures that at least one location
    // contributes to the sums below.
    if (location_count() == 0) return -9999.0;
    // The minimum is stored back into the member, which is why estimating is not const.
    if (m_radius < 10.0) m_radius = 10.0;
    // Chosen so that the weight s / (d^2 + s) is 1 at the location itself and 0.03 at a distance
    // of m_radius. For a radius of 1000, s is about 30928, and 30928 / (1000000 + 30928) = 0.03.
    const double s = m_radius * m_radius * 0.03 / 0.97;
    double sum = 0.0;
    double weights = 1e-30;
    for (const auto& location : m_list) {
        if (!location || location->m_picks.empty()) continue;
        const double dy = y - location->m_y;
        const double dx = x - location->m_x;
        const double w = s / (dy * dy + dx * dx + s);
        sum += w * location->trend_time(offset, azimuth);
        weights += w;
    }
    // A weighted mean: with a single location its time is returned wherever the point lies. The
    // tiny starting weight keeps the division defined without affecting the result noticeably.
    return sum / weights;
}

// Gives for each point what trend_at would give. A location's time depends on offset and azimuth
// but not on the point, so it is computed once per location and the inner loop is left with the
// weights. A change to the weighting has to be made in trend_at and trend_velocity_at too.
std::vector<double> MoveoutTrendData::trend_at_points(const std::vector<double>& x, const std::vector<double>& y,
                                                      double offset, double azimuth)
{
    // Coordinates without a partner in the other list are ignored; the result has the length of
    // the shorter one.
    const size_t n = std::min(x.size(), y.size());
    if (location_count() == 0) return std::vector<double>(n, -9999.0);
    if (m_radius < 10.0) m_radius = 10.0;
    const double s = m_radius * m_radius * 0.03 / 0.97;
    // The locations with picks, in list order, as trend_at sums them.
    std::vector<double> lx, ly, lt;
    for (const auto& location : m_list) {
        if (!location || location->m_picks.empty()) continue;
        lx.push_back(location->m_x);
        ly.push_back(location->m_y);
        lt.push_back(location->trend_time(offset, azimuth));
    }
    const size_t m = lx.size();
    std::vector<double> times(n);
    for (size_t i = 0; i < n; ++i) {
        const double xi = x[i];
        const double yi = y[i];
        double sum = 0.0;
        double weights = 1e-30;
        for (size_t j = 0; j < m; ++j) {
            const double dy = yi - ly[j];
            const double dx = xi - lx[j];
            const double w = s / (dy * dy + dx * dx + s);
            sum += w * lt[j];
            weights += w;
        }
        times[i] = sum / weights;
    }
    return times;
}

double MoveoutTrendData::velocity_at(double x, double y, double offset, double azimuth)
{
    if (location_count() == 0) return 5000.0;
    // The slope is taken across 5 percent of the offset on either side. At offset 2000 the times
    // come from 1900 and 2100; if they are 950 and 1000 ms, the velocity is 200 / 0.05 = 4000.
    const double step = offset / 20.0;
    const double t1 = trend_at(x, y, offset - step, azimuth) / 1000.0;
    const double t2 = trend_at(x, y, offset + step, azimuth) / 1000.0;
    // Times that do not increase with offset give no usable slope, so the fixed 5000 is returned.
    // Offset 0 ends here as well, because its step is 0 and both times are equal.
    if (!(t1 < t2)) return 5000.0;
    return step * 2.0 / (t2 - t1);
}

// Gives the results of trend_at and velocity_at in one pass over the list. The three times of a
// location share one weight, so the distances are computed once instead of three times.
void MoveoutTrendData::trend_velocity_at(double x, double y, double offset, double azimuth, double& time,
                                         double& velocity)
{
    if (location_count() == 0) {
        time = -9999.0;
        velocity = 5000.0;
        return;
    }
    if (m_radius < 10.0) m_radius = 10.0;
    const double s = m_radius * m_radius * 0.03 / 0.97;
    const double step = offset / 20.0;
    double sum = 0.0;
    double before = 0.0;
    double after = 0.0;
    double weights = 1e-30;
    for (const auto& location : m_list) {
        if (!location || location->m_picks.empty()) continue;
        const double dy = y - location->m_y;
        const double dx = x - location->m_x;
        const double w = s / (dy * dy + dx * dx + s);
        sum += w * location->trend_time(offset, azimuth);
        before += w * location->trend_time(offset - step, azimuth);
        after += w * location->trend_time(offset + step, azimuth);
        weights += w;
    }
    time = sum / weights;
    // Both sums are divided by the weights to become mean times, then by 1000 to turn milliseconds
    // into seconds, so the velocity is in offset units per second.
    const double t1 = before / weights / 1000.0;
    const double t2 = after / weights / 1000.0;
    velocity = t1 < t2 ? step * 2.0 / (t2 - t1) : 5000.0;
}

namespace {

double locationDistance(const MoveoutTrendData_Location& a, const MoveoutTrendData_Location& b)
{
    const double dx = a.m_x - b.m_x;
    const double dy = a.m_y - b.m_y;
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

// Averages each location's distance to its nearest neighbour and stores the result. Locations at
// 0, 100 and 400 along a line have nearest distances 100, 100 and 300, which gives about 166.7.
// With fewer than two locations the answer is 1000.
double MoveoutTrendData::location_spacing_mean()
{
    m_meanSpacing = 1000.0;
    if (m_list.size() < 2) return m_meanSpacing;
    double sum = 0.0;
    for (size_t i = 0; i < m_list.size(); ++i) {
        double nearest = 1e30;
        for (size_t j = 0; j < m_list.size(); ++j)
            if (i != j && m_list[i] && m_list[j]) nearest = std::min(nearest, locationDistance(*m_list[i], *m_list[j]));
        sum += nearest;
    }
    m_meanSpacing = sum / static_cast<double>(m_list.size());
    return m_meanSpacing;
}

// Compares each pair once, since j starts after i. With fewer than two locations there is no pair
// and the result is 0.
double MoveoutTrendData::location_spacing_min() const
{
    if (m_list.size() < 2) return 0.0;
    double smallest = 1e30;
    for (size_t i = 0; i < m_list.size(); ++i)
        for (size_t j = i + 1; j < m_list.size(); ++j)
            if (m_list[i] && m_list[j]) smallest = std::min(smallest, locationDistance(*m_list[i], *m_list[j]));
    return smallest;
}

// ============================================================================
// Maps of the trend window
// ============================================================================

namespace {

// The cell counts of a map, or false (after one report) for a cell size or
// bounds that give no sound grid.
bool mapCells(double xMin, double xMax, double yMin, double yMax, double cell, int32_t& nx, int32_t& ny)
{
    // The 2 added leaves room for both edges: 0 to 1000 with a cell of 100 gives 12 cells, while
    // trendMap puts a position of 1000 into cell 10.
    const double fx = (xMax - xMin) / cell + 2.0;
    const double fy = (yMax - yMin) / cell + 2.0;
    // All limits are tested in floating point before the casts below, since converting a value
    // beyond int32 is undefined. The negated test refuses a cell size of NaN as well as zero and
    // negative ones.
    if (!(cell > 0.0) || !std::isfinite(fx) || !std::isfinite(fy) || fx * std::max(fy, 1.0) > 1e18 ||
        std::max(fx, 2.0) * std::max(fy, 2.0) > static_cast<double>(MoveoutTrendData::kMaxMapCells)) {
        VELMORA_REPORT("MoveoutTrendData map refused: cell " + std::to_string(cell) + " over [" +
                       std::to_string(xMin) + ", " + std::to_string(xMax) + "] x [" + std::to_string(yMin) + ", " +
                       std::to_string(yMax) + "]");
        return false;
    }
    nx = static_cast<int32_t>(fx);
    ny = static_cast<int32_t>(fy);
    return true;
}

}  // namespace

template <typename Value>
static std::shared_ptr<Array_Float_2D> trendMap(const std::vector<std::shared_ptr<MoveoutTrendData_Location>>& list,
                                                double xMin, double xMax, double yMin, double yMax, double cell,
                                                Value value)
{
    int32_t nx = 0;
    int32_t ny = 0;
    // Refused bounds still give a grid, of 2 by 2, so callers get an object rather than null.
    if (!mapCells(xMin, xMax, yMin, yMax, cell, nx, ny)) return std::make_shared<Array_Float_2D>(2, 2);
    Interpolator_EmptyGrid interpolator(nx, ny, true);
    for (const auto& location : list) {
        if (!location) continue;
        // Adding 0.5 before the cut to an integer picks the nearest grid point: with xMin 0 and a
        // cell of 100, x = 140 goes to column 1 and x = 160 to column 2.
        const double fi = (location->m_x - xMin) / cell + 0.5;
        const double fj = (location->m_y - yMin) / cell + 0.5;
        // Positions far off the map lie outside it whatever their cell.
        if (!(std::fabs(fi) < 2e9) || !(std::fabs(fj) < 2e9)) continue;
        interpolator.add(static_cast<int32_t>(fi), static_cast<int32_t>(fj), static_cast<float>(value(*location)),
                         1.0f);
    }
    auto grid = interpolator.compute(20, false);
    grid->smooth(5);
    return grid;
}

std::shared_ptr<Array_Float_2D> MoveoutTrendData::map_trend_time(double offset, double xMin, double xMax,
                                                                 double yMin, double yMax, double cell)
{
    // Each location supplies its own time at this offset and the interpolator fills the grid
    // between them, so the map does not use the distance weights of trend_at.
    return trendMap(m_list, xMin, xMax, yMin, yMax, cell,
                    [offset](const MoveoutTrendData_Location& l) { return l.trend_time(offset); });
}

std::shared_ptr<Array_Float_2D> MoveoutTrendData::map_velocity(double offset, double xMin, double xMax, double yMin,
                                                               double yMax, double cell)
{
    return trendMap(m_list, xMin, xMax, yMin, yMax, cell, [offset](const MoveoutTrendData_Location& l) {
        if (l.m_picks.empty()) return 5000.0;
        // The slope is taken forward over 100 offset units, with the time in ms, hence 100 * 1000
        // / dt: a difference of 25 ms gives 4000. A flat or falling time gives 5000, as in
        // velocity_at.
        const double dt = l.trend_time(offset + 100.0) - l.trend_time(offset);
        return dt > 0.0 ? 1e5 / dt : 5000.0;
    });
}

// ============================================================================
// The trend CSV
// ============================================================================

namespace {

// A decimal number from the start of the field (C locale, leading blanks
// skipped, text after the number ignored); the failure text when there is
// none or it is out of range.
bool fieldNumber(const std::string& field, double& value, std::string& failure)
{
    const char* end = nullptr;
    bool rangeError = false;
    value = strtod_c(field.c_str(), &end, &rangeError);
    // An end pointer still at the start means no number was found. This is tested before the range
    // flag, so the two failures get their own texts.
    if (end == field.c_str()) {
        failure = "invalid stod argument";
        return false;
    }
    if (rangeError) {
        failure = "stod argument out of range";
        return false;
    }
    return true;
}

// v + 0.5 cut toward zero, in plain decimal.
std::string wholeText(double v)
{
    const double r = std::trunc(v + 0.5);
    // Casting a double outside the int64 range is undefined, so values near or beyond the limits
    // are replaced by the limits, and NaN becomes 0.
    if (!(r > -9.2e18)) return std::to_string(std::isnan(r) ? int64_t(0) : INT64_MIN);
    if (r > 9.2e18) return std::to_string(INT64_MAX);
    return std::to_string(static_cast<int64_t>(r));
}

}  // namespace

// Four fields open a location, with X and Y in the second and third; the fourth, a count, is not
// read. Two fields are an offset and time pair for the location opened last. An unreadable number
// refuses the whole file.
bool MoveoutTrendData::read_csv(const RootPath& path, std::string* failure)
{
    std::vector<std::string> lines;
    VelmoraFileSystem::instance().text_read(path, lines, false);
    // Read into a trend of its own, so that a file refused halfway leaves
    // this one (and what the merge saves from it) as it was.
    MoveoutTrendData read;
    std::shared_ptr<MoveoutTrendData_Location> current;
    std::vector<std::string> fields;
    for (size_t n = 0; n < lines.size(); ++n) {
        fields.clear();
        string_split_keep_empty(lines[n], fields);
        // Lines of any other length are skipped, and so are pairs that come before the first
        // location line, because there is no location to take them.
        if (fields.size() != 4 && !(fields.size() == 2 && current)) continue;
        double a = 0.0;
        double b = 0.0;
        std::string why;
        const size_t first = fields.size() == 4 ? 1 : 0;
        bool ok = fieldNumber(fields[first], a, why) && fieldNumber(fields[first + 1], b, why);
        // The position alone is tested for being finite; a NaN in a pair is dropped later by
        // pick_add.
        if (ok && fields.size() == 4 && (!std::isfinite(a) || !std::isfinite(b))) {
            why = "position not finite";
            ok = false;
        }
        if (!ok) {
            const std::string text = path.text() + " line " + std::to_string(n + 1) + ": " + why;
            if (failure)
                *failure = text;
            else
                VELMORA_REPORT("MoveoutTrendData::read_csv " + text);
            return false;
        }
        if (fields.size() == 4) {
            // The pairs are emptied at once, so nothing is pre-filled.
            current = read.add(a, b, 10.0, false);
            current->m_picks.clear();
            continue;
        }
        current->pick_add(a, b, 100.0);
        std::cout << "MoveoutTrendData::read_csv "
                  << " x " << current->m_x << " y " << current->m_y << " d " << a << " t " << b << '\n';
    }
    std::cout.flush();
    if (read.m_list.empty()) {
        // No location was found. The text is emptied so that a caller can tell this from a refused
        // number, which leaves a message.
        if (failure) failure->clear();
        return false;
    }
    // This trend is replaced here, once the whole file has been accepted. The last location opened
    // in the file becomes the selected one.
    clear();
    m_list = std::move(read.m_list);
    m_selected = read.m_selected;
    return true;
}

bool MoveoutTrendData::write_csv(const RootPath& path) const
{
    std::vector<std::string> lines;
    for (const auto& location : m_list) {
        if (!location || location->m_picks.empty()) continue;
        // The count makes this a line of four fields, which is how read_csv tells a location from
        // a pair. Numbers are written whole, so an offset of 1234.6 is stored as 1235 and reading
        // back does not restore the fraction.
        lines.push_back("Location," + wholeText(location->m_x) + "," + wholeText(location->m_y) + "," +
                        wholeText(static_cast<double>(location->m_picks.size())));
        for (const auto& [offset, time] : location->m_picks)
            lines.push_back(wholeText(offset) + "," + wholeText(time));
    }
    return VelmoraFileSystem::instance().text_save(path, lines);
}

}  // namespace Tarnwick

// ============================================================================
// The sibling product's trend file
// ============================================================================

namespace Tarnwick {

namespace {

constexpr int32_t kSiblingTrendMagic = 34534511;
constexpr int32_t kSiblingLocationMagic = 20987654;
constexpr int32_t kSiblingVersion = 1000;
// Location magic and version, X, Y and the pick count.
constexpr uint64_t kSiblingLocationBytes = 4 + 4 + 8 + 8 + 4;

}  // namespace

// Replaces the locations with those of a trend file in a different layout. The list is emptied
// first, so a missing file leaves the trend empty, and a file that breaks off leaves the locations
// completed up to there.
void MoveoutTrendData::read_cardovane(const RootPath& file)
{
    m_list.clear();
    m_selected.reset();
    VelmoraFileSystem& files = VelmoraFileSystem::instance();
    const std::string& path = file.text();
    if (!files.file_exists(file)) return;
    const auto buffer = files.buffer_read_file(file);
    if (!buffer) return;
    Buffer& b = *buffer;
    b.m_position = 0;
    // Set before the first number is read, since the comparison with the magic already depends on
    // it.
    b.m_swap = true;
    if (b.remaining() < 12 || b.getInt32() != kSiblingTrendMagic || b.getInt32() != kSiblingVersion) return;
    const int32_t count = b.getInt32();
    // A coarse bound of 8 bytes per location, enough to stop absurd counts; the exact sizes are
    // tested again for each location in the loop.
    if (count < 0 || static_cast<uint64_t>(count) > b.remaining() / 8) {
        VELMORA_REPORT("Bad location count " + std::to_string(count) + " in " + path);
        return;
    }
    for (int32_t n = 0; n < count; ++n) {
        if (b.remaining() < 8) {
            VELMORA_REPORT("Trend file cut short in " + path);
            return;
        }
        // A wrong magic or version ends the reading without a report, and the locations already
        // added stay.
        if (b.getInt32() != kSiblingLocationMagic || b.getInt32() != kSiblingVersion) return;
        if (b.remaining() < kSiblingLocationBytes - 8) {
            VELMORA_REPORT("Trend file cut short in " + path);
            return;
        }
        auto location = std::make_shared<MoveoutTrendData_Location>();
        location->m_x = b.getDouble();
        location->m_y = b.getDouble();
        const int32_t picks = b.getInt32();
        // Picks are two 4-byte floats here, 8 bytes in all, against 16 in the trend's own record.
        if (picks < 0 || static_cast<uint64_t>(picks) > b.remaining() / 8) {
            VELMORA_REPORT("Bad pick count " + std::to_string(picks) + " in " + path);
            return;
        }
        for (int32_t i = 0; i < picks; ++i) {
            // Time comes before offset in this layout, the reverse of the trend's own record. The
            // two reads are separate statements because the evaluation order of function arguments
            // is not fixed.
            const float time = b.getFloat();
            const float offset = b.getFloat();
            location->pick_add(offset, time, 100.0);
        }
        // Added once all its picks are read, so a location refused above does not enter the list.
        m_list.push_back(location);
        m_selected = location;
    }
}

void MoveoutTrendData::clear_empty()
{
    m_meanSpacing = -9999.0;
    // Runs from the back so that an erase shifts only entries already visited. Testing i before
    // the decrement lets the unsigned index stop at 0 without wrapping.
    for (size_t i = m_list.size(); i-- > 0;) {
        if (m_list[i] && !m_list[i]->m_picks.empty()) continue;
        std::cout << "MoveoutTrendData::clear_empty() "
                  << " n " << i << " m_list.size() " << m_list.size() << std::endl;
        m_list.erase(m_list.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

}  // namespace Tarnwick
