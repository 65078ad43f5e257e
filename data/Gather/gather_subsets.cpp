/*
 * Picks traces of a gather by index, header range, offset bin, azimuth or signal, and sets
 * polarity and shot-to-station geometry. Methods that return a subset build a new gather on copies
 * of the source's dictionary and options, then add traces that are either copied or shared with
 * the source. Methods that thin the gather in place replace the trace list and its count together
 * under the lock. Selection reads a header through a slot number looked up once before the loop.
 * Some selections also change the source: they may sort it, add headers to it or take traces out
 * of it.
 */
#include "data/Gather/gather.h"

#include "data/Gather/tools_gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <type_traits>
#include <vector>

namespace Tarnwick {

namespace {

// The empty result of a subset: copies of the dictionary and options, the
// source's time axis.
std::shared_ptr<Gather> emptySubset(Gather& source)
{
    // The dictionary is copied as it stands now, so headers that the traces rely on must be in the
    // source before this call.
    return Gather::create(source.m_options->clone(), source.m_dictionary->copy(), source.m_startTime,
                          source.m_sampleInterval, source.m_samplesPerTrace);
}

void copySignFlags(const Gather& source, Gather& target)
{
    target.m_singleSignSamples = source.m_singleSignSamples;
    target.m_signedSamples = source.m_signedSamples;
}

}  // namespace

// Indices outside the gather are left out: first -2 with count 5 gives traces 0, 1 and 2. Without
// deep the result holds the same trace objects as this gather, so a change made through one shows
// in the other.
std::shared_ptr<Gather> Gather::subset_Index(int32_t first, int32_t count, bool deep)
{
    auto result = emptySubset(*this);
    const int32_t n = traceCount();
    for (int64_t k = 0; k < count; ++k) {
        // The index is 64 bits wide so that a large first plus a large count cannot overflow.
        const int64_t i = static_cast<int64_t>(first) + k;
        if (i < 0) continue;
        if (i >= n) break;
        const auto trace = getTrace(static_cast<int32_t>(i), false);
        result->addTrace(deep ? trace->copy() : trace);
    }
    copyMoveoutMarks(result);
    copySignFlags(*this, *result);
    return result;
}

// Copies traces 0, step, 2 * step and so on: a step of 3 over 10 traces gives 0, 3, 6 and 9. A
// step below 2 copies them all.
std::shared_ptr<Gather> Gather::subset_Every(int32_t step)
{
    auto result = emptySubset(*this);
    const int32_t stride = step >= 2 ? step : 1;
    for (int64_t i = 0; i < traceCount(); i += stride)
        result->addTrace(getTrace(static_cast<int32_t>(i), false)->copy());
    copySignFlags(*this, *result);
    return result;
}

// Shared body of the header range subsets; both ends of the range are kept, and a missing column
// gives an empty result. Chosen traces are moved out of this gather, copied through recycled
// spares, copied one by one, or shared, depending on moveOut, deep and spares. Value sets the type
// in which the header is compared with the range.
template <typename Value>
std::shared_ptr<Gather> Gather::subsetByHeader(const std::string& table, const std::string& column, Value minimum,
                                               Value maximum, bool deep, bool moveOut, Gather* spares,
                                               bool workingSamples)
{
    auto result = emptySubset(*this);
    // Spares serve deep copies only, and this gather cannot be its own source of spares because
    // its traces are still being read.
    const bool recycled = deep && spares && spares != this;
    const SparesScope sparesScope(*result, recycled ? spares : nullptr);
    if (headerExists(table, column)) {
        const bool integer = std::is_integral<Value>::value;
        const int32_t slot = headerIndexAdd(table, column, integer ? 3 : 6);
        // A cell past a row's end reads as a grown cell would, without
        // growing the row.
        const auto valueOf = [slot](const Trace& t) -> Value {
            const double v = t.headerOr(slot);
            if constexpr (std::is_same<Value, int32_t>::value) return Trace::nearestInt32(v);
            else if constexpr (std::is_same<Value, int64_t>::value) return Trace::nearestInt64(v);
            else return v;
        };
        const auto chosen = [&](const Trace& t) {
            const Value v = valueOf(t);
            return v >= minimum && v <= maximum;
        };
        if (moveOut) {
            // From the last trace in use to the first: the result holds the
            // chosen traces in reverse order, and the spares behind the
            // traces in use stay where they are.
            std::lock_guard<std::recursive_mutex> lock(m_mutex);
            int32_t n = traceCount();
            // Erasing at i shifts only entries already visited, so walking downwards skips none.
            // With traces 0 to 3 in use and 1 and 3 chosen, the result holds 3 then 1, and 0 and 2
            // stay here with a count of 2.
            for (int32_t i = n - 1; i >= 0; --i) {
                const std::shared_ptr<Trace> trace = m_traceList[static_cast<size_t>(i)];
                if (!trace || !chosen(*trace)) continue;
                result->addTrace(trace);
                m_traceList.erase(m_traceList.begin() + i);
                --n;
            }
            m_traceCount = n;
        } else {
            // One lock for the whole scan, and no reference count touched
            // for the traces passed over.
            std::lock_guard<std::recursive_mutex> lock(m_mutex);
            const int32_t n = traceCount();
            // Plain pointers are enough here: m_traceList owns the traces, and the lock is held
            // until the copies have been made.
            std::vector<Trace*> copies;
            if (recycled) copies.reserve(static_cast<size_t>(std::max(n, 0)));
            for (int32_t i = 0; i < n; ++i) {
                const std::shared_ptr<Trace>& trace = m_traceList[static_cast<size_t>(i)];
                if (!trace || !chosen(*trace)) continue;
                if (recycled) copies.push_back(trace.get());
                else result->addTrace(deep ? trace->copy(workingSamples) : trace);
            }
            // The list is empty unless spares are recycled; in the other cases the loop has
            // already added the traces.
            result->newTraceCopies(copies, workingSamples);
        }
    }
    copyMoveoutMarks(result);
    copySignFlags(*this, *result);
    return result;
}

std::shared_ptr<Gather> Gather::subset(const std::string& table, const std::string& column, double minimum,
                                       double maximum, bool deep)
{
    return subsetByHeader<double>(table, column, minimum, maximum, deep, false);
}

std::shared_ptr<Gather> Gather::subset_Int(const std::string& table, const std::string& column, int32_t minimum,
                                           int32_t maximum, bool deep, Gather* spares, bool workingSamples)
{
    return subsetByHeader<int32_t>(table, column, minimum, maximum, deep, false, spares, workingSamples);
}

// Without deep this takes the chosen traces out of this gather, and they arrive in reverse order.
// The double and int32 forms share them instead and leave this gather's list as it was.
std::shared_ptr<Gather> Gather::subset_Int64(const std::string& table, const std::string& column, int64_t minimum,
                                             int64_t maximum, bool deep)
{
    return subsetByHeader<int64_t>(table, column, minimum, maximum, deep, !deep);
}

// Drops the traces whose value lies outside the range, ends kept; without the column the gather
// stays as it is. The list is rebuilt from kept traces alone, so spare trace objects behind the
// ones in use leave it too.
void Gather::keepHeaderRange(const std::string& table, const std::string& column, double minimum, double maximum)
{
    if (traceCount() == 0 || !headerExists(table, column)) return;
    const int32_t slot = headerIndexAdd(table, column, 6);
    std::vector<std::shared_ptr<Trace>> kept;
    const int32_t n = traceCount();
    kept.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        std::shared_ptr<Trace> trace = getTrace(i, false);
        const double value = trace->getHeader(slot);
        if (value >= minimum && value <= maximum) kept.push_back(std::move(trace));
    }
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_traceList = std::move(kept);
    m_traceCount = static_cast<int32_t>(m_traceList.size());
}

void Gather::keepEvery(int32_t n)
{
    const int32_t step = std::max(n, 1);
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const int32_t count = traceCount();
    std::vector<std::shared_ptr<Trace>> kept;
    // Large enough for any count: 10 traces with step 4 keep 0, 4 and 8, which is 10 / 4 + 1 = 3.
    kept.reserve(static_cast<size_t>(count / step + 1));
    for (int32_t i = 0; i < count; i += step) kept.push_back(std::move(m_traceList[static_cast<size_t>(i)]));
    m_traceList = std::move(kept);
    m_traceCount = static_cast<int32_t>(m_traceList.size());
}

void Gather::keepTraces(const std::vector<char>& keep)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const int32_t count = traceCount();
    std::vector<std::shared_ptr<Trace>> kept;
    kept.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const auto at = static_cast<size_t>(i);
        // Traces past the end of keep stay: five traces with keep {1, 0} leave 0, 2, 3 and 4.
        // Moving the pointers empties entries of the old list, which is replaced before the lock
        // is released.
        if (at >= keep.size() || keep[at]) kept.push_back(std::move(m_traceList[at]));
    }
    m_traceList = std::move(kept);
    m_traceCount = static_cast<int32_t>(m_traceList.size());
}

// Returns copies of every trace from the first picked one to the last, unpicked ones between them
// included, or null when the column is missing or nothing is picked. Picks at 2, 3 and 7 give
// count 3, largestGap 4 and a subset of six traces.
std::shared_ptr<Gather> Gather::subsetPickedSpan(const std::string& column, int32_t& count, int32_t& largestGap)
{
    count = 0;
    largestGap = 0;
    if (!headerExists(Hdr::Trace, column)) return nullptr;
    const int32_t slot = headerIndexAdd(Hdr::Trace, column, 6);
    int32_t first = -1;
    int32_t last = -1;
    bool previousPicked = false;
    const int32_t n = traceCount();
    for (int32_t i = 0; i < n; ++i) {
        const bool picked = static_cast<float>(getTrace(i, false)->getHeader(slot)) > 3.0f;
        if (picked) {
            // The gap is the index difference between the picks on either side of an unpicked run,
            // so neighbouring picks leave it at 0 and a single unpicked trace makes it 2.
            if (!previousPicked && last >= 0) largestGap = std::max(largestGap, i - last);
            if (first < 0) first = i;
            last = i;
            ++count;
        }
        previousPicked = picked;
    }
    if (first < 0) return nullptr;
    return subset_Index(first, last - first + 1, true);
}

// Splits the spread at the trace of smallest offset, which belongs to both sides. With offsets
// 300, 100, 50 and 200 after sorting, left gives traces 0 to 2 and right gives 2 and 3; both
// together give each trace once, and neither gives none. If a needed header is missing, the whole
// gather is copied.
std::shared_ptr<Gather> Gather::subsetSpreadSide(bool left, bool right)
{
    if (!headerExists(Hdr::Trace, Hdr::Offset) || !headerExists(Hdr::Station, Hdr::PointNumber)) return copy();
    auto result = emptySubset(*this);
    const int32_t offset = headerIndexAdd(Hdr::Trace, Hdr::Offset, 6);
    // This reorders the source gather itself, and must come before the search because nearest is
    // an index into the sorted order.
    sortHeader_Int64(Hdr::Station, Hdr::PointNumber, true);
    const int32_t n = traceCount();
    int32_t nearest = 0;
    double smallest = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const double v = getTrace(i, false)->getHeader(offset);
        if (i == 0 || v < smallest) {
            smallest = v;
            nearest = i;
        }
    }
    for (int32_t i = 0; i < n; ++i)
        if ((left && i <= nearest) || (right && i >= nearest)) result->addTrace(getTrace(i, false)->copy());
    return result;
}

// Takes two passes, because the threshold depends on the largest sample range in the gather. A
// trace of constant value has range 0 and is dropped, even when that value is not zero.
std::shared_ptr<Gather> Gather::subsetLiveTraces()
{
    auto result = emptySubset(*this);
    copySignFlags(*this, *result);
    const int32_t n = traceCount();
    std::vector<float> ranges(static_cast<size_t>(n), 0.0f);
    float largest = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        const std::shared_ptr<Array_Float_1D> x = getTrace(i, false)->getSamples();
        // The cached extremes may be stale, so they are brought up to date before being read.
        x->update_min_max();
        ranges[static_cast<size_t>(i)] = x->max_value - x->min_value;
        largest = std::max(largest, ranges[static_cast<size_t>(i)]);
    }
    // The relative part rules for strong data: a largest range of 2000 gives 0.002. For a largest
    // range of 0.5 it would be 0.0000005, so the fixed floor of 0.000001 applies.
    const float threshold = std::max(0.000001f, largest * 0.000001f);
    for (int32_t i = 0; i < n; ++i)
        if (ranges[static_cast<size_t>(i)] > threshold) result->addTrace(getTrace(i, false)->copy());
    return result;
}

// Looks the four slots up without adding headers; a missing one is negative, which apply counts as
// +1.
Gather::PolarityRule Gather::polarityRule() const
{
    return {{headerIndex(Hdr::Shot, Hdr::Polarity), headerIndex(Hdr::Shot, Hdr::Polarity_Stack),
             headerIndex(Hdr::Station, Hdr::Polarity), headerIndex(Hdr::Station, Hdr::Polarity_Stack)}};
}

void Gather::PolarityRule::apply(Trace& trace) const
{
    // The product is -1 only when all four are +1 or -1 and an odd number
    // of them is -1; any other value (0, -9999) makes it something else.
    bool unit = true;
    int32_t negatives = 0;
    for (int32_t slot : slots) {
        const int32_t v = slot >= 0 ? trace.getHeaderInt(slot) : 1;
        if (v == -1) ++negatives;
        else if (v != 1) unit = false;
    }
    // One -1 among three +1 gives -1, and two of them cancel to +1. A -1 beside a 0 also gives +1,
    // since unit is then false.
    trace.m_polarity = unit && negatives % 2 == 1 ? -1 : 1;
    // Must follow the assignment above, because the samples are prepared with the polarity now
    // set.
    trace.prepareSamples();
}

void Gather::applyPolarity()
{
    // Each trace by itself, on the worker pool.
    const PolarityRule rule = polarityRule();
    // The workers share one read-only rule by reference, so the call has to finish with every
    // trace before this function returns.
    eachTraceInParallel([&rule](Trace& trace) { rule.apply(trace); });
}

}  // namespace Tarnwick

namespace Tarnwick {

// Works in two directions, trace by trace. A marine trace gets its station position from the shot
// plus MarineDX and MarineDY: easting 1000 with -150 gives 850. Any other trace gets those two
// headers from station minus shot. If one of the seven headers is missing, nothing changes.
void Gather::applyMarineOffsets()
{
    if (traceCount() == 0) return;
    for (const char* t : {"Shot", "Station"})
        for (const char* c : {"Easting", "Northing"})
            if (!headerExists(t, c)) return;
    if (!headerExists("Trace", "MarineDX") || !headerExists("Trace", "MarineDY") ||
        !headerExists("Trace", "IsMarineTrace"))
        return;
    const int32_t se = headerIndexAdd("Shot", "Easting", 6);
    const int32_t sn = headerIndexAdd("Shot", "Northing", 6);
    const int32_t re = headerIndexAdd("Station", "Easting", 6);
    const int32_t rn = headerIndexAdd("Station", "Northing", 6);
    const int32_t dx = headerIndexAdd("Trace", "MarineDX", 6);
    const int32_t dy = headerIndexAdd("Trace", "MarineDY", 6);
    const int32_t marine = headerIndexAdd("Trace", "IsMarineTrace", 1);
    const int32_t n = traceCount();
    for (int32_t i = 0; i < n; ++i) {
        const auto t = m_traceList[static_cast<size_t>(i)];
        // Rounding accepts a stored value from 0.5 up to just below 1.5 as the marine mark.
        if (std::llround(t->getHeader(marine)) == 1) {
            t->setHeader(re, t->getHeader(se) + t->getHeader(dx));
            t->setHeader(rn, t->getHeader(sn) + t->getHeader(dy));
        } else {
            t->setHeader(dx, t->getHeader(re) - t->getHeader(se));
            t->setHeader(dy, t->getHeader(rn) - t->getHeader(sn));
        }
    }
}

}  // namespace Tarnwick

namespace Tarnwick {

namespace {
const char* kSource = "data/Gather/gather_subsets";
}  // namespace

// Derives the geometry headers from the shot and station coordinates, whatever IsMarineTrace says.
// It overwrites MarineDX and MarineDY, so running it before applyMarineOffsets replaces the stored
// values that method would place marine stations with.
void Gather::computeMarineOffsets()
{
    if (traceCount() == 0) return;
    for (const char* t : {Hdr::Shot, Hdr::Station})
        for (const char* c : {Hdr::Easting, Hdr::Northing})
            if (!headerExists(t, c)) return;
    // Headers are added only after the coordinate check, so a gather without coordinates gains
    // none.
    const int32_t marineX = headerIndexAdd(Hdr::Trace, Hdr::MarineDX, 6);
    const int32_t marineY = headerIndexAdd(Hdr::Trace, Hdr::MarineDY, 6);
    const int32_t se = headerIndexAdd(Hdr::Shot, Hdr::Easting, 6);
    const int32_t sn = headerIndexAdd(Hdr::Shot, Hdr::Northing, 6);
    const int32_t re = headerIndexAdd(Hdr::Station, Hdr::Easting, 6);
    const int32_t rn = headerIndexAdd(Hdr::Station, Hdr::Northing, 6);
    const int32_t distance = headerIndexAdd(Hdr::Trace, Hdr::Distance, 6);
    const int32_t offset = headerIndexAdd(Hdr::Trace, Hdr::Offset, 6);
    const int32_t azimuth = headerIndexAdd(Hdr::Trace, Hdr::Azimuth, 6);
    const int32_t cdpX = headerIndexAdd(Hdr::Trace, Hdr::CdpX, 6);
    const int32_t cdpY = headerIndexAdd(Hdr::Trace, Hdr::CdpY, 6);
    const int32_t n = traceCount();
    for (int32_t i = 0; i < n; ++i) {
        Trace& t = *getTrace(i, false);
        const double sx = t.getHeader(se), sy = t.getHeader(sn);
        const double rx = t.getHeader(re), ry = t.getHeader(rn);
        const double dx = rx - sx, dy = ry - sy;
        t.setHeader(marineX, dx);
        t.setHeader(marineY, dy);
        t.setHeader(cdpX, (rx + sx) * 0.5);
        t.setHeader(cdpY, (ry + sy) * 0.5);
        // The small term keeps the distance above zero: a station on its shot gets 0.01, while a 3
        // by 4 separation gets about 5.00001.
        const double d = std::sqrt(dx * dx + dy * dy + 0.0001);
        t.setHeader(distance, d);
        t.setHeader(offset, d);
        // The angle is in radians, counter-clockwise from east, so a station due north of its shot
        // gets about 1.5708.
        t.setHeader(azimuth, std::atan2(dy, dx));
    }
}

// Thins dense offsets by keeping the first perBin traces of each bin in gather order. With width
// 50 and perBin 2, offsets 10, 20, 30 and 60 keep 10, 20 and 60.
std::shared_ptr<Gather> Gather::subsetOffsetBinned(double minimum, double maximum, double width, int32_t perBin)
{
    auto result = emptySubset(*this);
    if (!headerExists(Hdr::Trace, Hdr::Offset)) {
        VELMORA_REPORT("Offset?");
        return result;
    }
    // A width that is not positive gives no bins at all.
    if (!(width > 0.0)) {
        VELMORA_REPORT("Offset? bin width " + std::to_string(width));
        return result;
    }
    const int32_t slot = headerIndex(Hdr::Trace, Hdr::Offset);
    // Counters of the bins from 0 up, made as bins are met: a small width
    // over a wide range needs no large array. Bins below 0 are not limited.
    std::map<int64_t, int32_t> counts;
    const int32_t n = traceCount();
    for (int32_t i = 0; i < n; ++i) {
        const std::shared_ptr<Trace> t = getTrace(i, false);
        const double o = t->getHeader(slot);
        // Written as a negated test so that an offset that is not a number is left out as well.
        if (!(o >= minimum && o <= maximum)) continue;
        // The clamp keeps the quotient within the range of int64_t, outside which the cast below
        // would be undefined.
        const double q = std::clamp(o / width, -9.0e18, 9.0e18);
        // The cast truncates towards zero, so with width 50 an offset of -20 shares bin 0 with the
        // positive ones, while -60 falls in bin -1 and is not limited.
        const auto bin = static_cast<int64_t>(q);
        if (bin < 0) {
            result->addTrace(t->copy());
            continue;
        }
        // A bin met for the first time starts at 0.
        int32_t& count = counts[bin];
        if (count >= perBin) continue;
        result->addTrace(t->copy());
        ++count;
    }
    copyMoveoutMarks(result);
    return result;
}

// Keeps traces whose azimuth lies less than halfWidth radians from centre, on that side only and
// not in the opposite direction. The sign of halfWidth is ignored; a quarter turn or more, or a
// value that is not a number, copies the whole gather.
std::shared_ptr<Gather> Gather::subsetAzimuth(double centre, double halfWidth)
{
    const double h = std::fabs(halfWidth);
    if (traceCount() == 0 || !(h < 1.5707963)) return copy();
    if (!headerExists(Hdr::Trace, Hdr::Azimuth)) {
        // A pointer that does not own the gather: the computation keeps none.
        std::shared_ptr<Gather> self(std::shared_ptr<Gather>(), this);
        Tools_Gather::computeOffsetAndAzimuth(self, false);
    }
    if (!headerExists(Hdr::Trace, Hdr::Azimuth)) {
        VELMORA_REPORT("Azimuth?");
        return copy();
    }
    // Made after the azimuth computation, so that the copied dictionary includes a header it has
    // just added.
    auto result = emptySubset(*this);
    const int32_t slot = headerIndex(Hdr::Trace, Hdr::Azimuth);
    // This equals cos(h), and the test below compares it with the cosine of the angle between
    // trace and centre. Cosines need no care at the wrap from pi to -pi: centre 3.1 and azimuth
    // -3.1 give about 0.9965, above the 0.9950 of h = 0.1, so the trace is kept.
    const double limit = std::sin(centre + h) * std::sin(centre) + std::cos(centre + h) * std::cos(centre);
    const int32_t n = traceCount();
    for (int32_t i = 0; i < n; ++i) {
        const std::shared_ptr<Trace> t = getTrace(i, false);
        const double a = t->getHeader(slot);
        if (std::sin(a) * std::sin(centre) + std::cos(a) * std::cos(centre) > limit) result->addTrace(t->copy());
    }
    copyMoveoutMarks(result);
    copySignFlags(*this, *result);
    return result;
}

}  // namespace Tarnwick
