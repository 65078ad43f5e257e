/*
 * Keeps offset, time and azimuth entries grouped by location and estimates from them the time at
 * any position, offset and azimuth. add selects or creates a location, whose entry_add and remove
 * then edit its entries. For estimates, cache_build flattens the entries into parallel arrays,
 * time_estimate takes a weighted mean over them, and gather_populate applies that to the traces of
 * a gather. The cache is rebuilt only when it is empty, so edited entries count only after
 * cache_clear. serialize and the buffer constructor must agree field by field.
 */
#include "data/Refraction/moveouttrend_azimuth.h"

#include "data/Gather/gather.h"
#include "data/Gather/tools_gather.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {

const char* kSource = "data/Refraction/moveouttrend_azimuth";

// Fixed line numbers under which log readers know these reports.
constexpr uint32_t kLineEntryMagic = 33;
constexpr uint32_t kLineEntryVersion = 46;
constexpr uint32_t kLineLocationVersion = 108;
constexpr uint32_t kLineTrendVersion = 422;

constexpr double kPi = 3.14159265358979323846;
// These sizes, 32 bytes for an entry and 28 for a location without entries, follow what serialize
// writes. The count checks divide by them, so they must change together with the record layout.
constexpr uint64_t kEntryBytes = 4 + 4 + 3 * 8;
constexpr uint64_t kMinLocationBytes = 4 + 4 + 2 * 8 + 4;

void report(const char* message, uint32_t line)
{
    ErrorReporter::instance().report(message, line, kSource);
}

// One entry record into the location (through `entry_add`, which drops
// entries of no offset or time); false (after one report) when it is not one.
bool readEntry(Buffer& b, MoveoutTrend_Azimuth_Location& location)
{
    // The size test comes first, so a record cut short is never read in part; it is reported like
    // a wrong magic.
    if (b.remaining() < kEntryBytes || b.getInt32() != MoveoutTrend_Azimuth_Entry::kMagic) {
        report("Magic", kLineEntryMagic);
        return false;
    }
    if (b.getInt32() != MoveoutTrend_Azimuth_Entry::kVersion) {
        report("Bad version", kLineEntryVersion);
        return false;
    }
    const double offset = b.getDouble();
    const double time = b.getDouble();
    const double azimuth = b.getDouble();
    // The record holds offset, time, azimuth, but entry_add takes the azimuth second. An entry
    // dropped there does not stop the reading, so a location may end with fewer entries than its
    // count says.
    location.entry_add(offset, azimuth, time);
    return true;
}

// One location record with its entries; false when reading must stop.
bool readLocation(Buffer& b, std::vector<std::shared_ptr<MoveoutTrend_Azimuth_Location>>& locations)
{
    if (b.remaining() < kMinLocationBytes) {
        VELMORA_REPORT("bad record");
        return false;
    }
    auto location = std::make_shared<MoveoutTrend_Azimuth_Location>();
    // The header was read: the location is kept, empty when it went wrong.
    locations.push_back(location);
    if (b.getInt32() != MoveoutTrend_Azimuth_Location::kMagic) {
        VELMORA_REPORT("bad record");
        return false;
    }
    if (b.getInt32() != MoveoutTrend_Azimuth_Location::kVersion) {
        report("Bad version", kLineLocationVersion);
        return false;
    }
    location->m_x = b.getDouble();
    location->m_y = b.getDouble();
    const int32_t n = b.getInt32();
    // Dividing the bytes left avoids an overflow that multiplying the count could cause. With 100
    // bytes left 100 / 32 is 3, so a count of 4 is refused before any entry is read.
    if (n < 0 || static_cast<uint64_t>(n) > b.remaining() / kEntryBytes) {
        VELMORA_REPORT("bad count");
        return false;
    }
    for (int32_t i = 0; i < n; ++i)
        if (!readEntry(b, *location)) return false;
    return true;
}

}  // namespace

// ============================================================================
// MoveoutTrend_Azimuth_Location
// ============================================================================

void MoveoutTrend_Azimuth_Location::entry_add(double offset, double azimuth, double time)
{
    // The negated comparisons turn away NaN too. Keeping offsets above 1 matters later:
    // time_estimate divides by the stored offset.
    if (!(offset > 1.0) || !(time > 1.0) || !std::isfinite(azimuth)) return;
    // Brings the angle into -pi to pi, so 1.5 pi is stored as -0.5 pi.
    azimuth = std::remainder(azimuth, 2.0 * kPi);
    m_entries.push_back(std::make_shared<MoveoutTrend_Azimuth_Entry>(offset, time, azimuth));
}

// Drops entries near the given offset and azimuth, angles in radians. The absolute cosine makes
// the opposite direction count as near too: with minAzSpacing 0.1 the limit is about 0.995, and an
// entry pi away has 1. Both tests are strict, so a spacing of 0 in either removes nothing; a
// minAzSpacing between pi / 2 and pi makes every azimuth count as near.
void MoveoutTrend_Azimuth_Location::remove(double offset, double azimuth, double minOffSpacing, double minAzSpacing)
{
    const double maxcos = std::cos(minAzSpacing);
    // The swap empties m_entries, and the entries that stay are put back in their old order.
    // m_work goes on holding the removed ones until the next call.
    m_work.clear();
    m_work.swap(m_entries);
    for (const auto& entry : m_work) {
        const double dx = std::fabs(offset - entry->m_offset);
        const double c = std::fabs(std::cos(azimuth - entry->m_azimuth));
        if (dx < minOffSpacing && c > maxcos) {
            std::cout << "MoveoutTrend_Azimuth_Location::remove " << " minOffSpacing " << minOffSpacing
                      << " minAzSpacing " << minAzSpacing << " maxcos " << maxcos << " dx " << dx << " cos " << c
                      << " dead " << 1 << std::endl;
            continue;
        }
        m_entries.push_back(entry);
    }
}

// ============================================================================
// MoveoutTrend_Azimuth
// ============================================================================

MoveoutTrend_Azimuth::MoveoutTrend_Azimuth() : m_options(std::make_shared<DataStore>()) {}

// Reports no result to the caller: when reading stops early, the locations read so far stay and
// the options are an empty store. A null buffer leaves m_options unset here, which options_load
// and serialize allow for.
MoveoutTrend_Azimuth::MoveoutTrend_Azimuth(const std::shared_ptr<Buffer>& buffer)
{
    if (!buffer) return;
    m_options = std::make_shared<DataStore>();
    Buffer& b = *buffer;
    // Twelve bytes are the magic, the version and the count.
    if (b.remaining() < 12 || b.getInt32() != kMagic) return;
    if (b.getInt32() != kVersion) {
        report("Bad version", kLineTrendVersion);
        return;
    }
    const int32_t count = b.getInt32();
    if (count < 0 || static_cast<uint64_t>(count) > b.remaining() / kMinLocationBytes) {
        VELMORA_REPORT("bad count");
        return;
    }
    for (int32_t i = 0; i < count; ++i)
        if (!readLocation(b, m_locations)) return;
    if (!m_locations.empty()) m_selected = m_locations.front();
    bool ok = false;
    // The options stand after the last location, so they can be found only when every location was
    // read whole. The new store is taken only if it was read well.
    auto options = std::make_shared<DataStore>(buffer, true, &ok);
    if (ok) m_options = options;
}

// The selection and the cache are not written; a trend read back selects its first location and
// builds its cache on first use.
void MoveoutTrend_Azimuth::serialize(const std::shared_ptr<Buffer>& buffer) const
{
    if (!buffer) return;
    Buffer& b = *buffer;
    b.putInt32(kMagic);
    b.putInt32(kVersion);
    b.putInt32(static_cast<int32_t>(m_locations.size()));
    for (const auto& location : m_locations) {
        b.putInt32(MoveoutTrend_Azimuth_Location::kMagic);
        b.putInt32(MoveoutTrend_Azimuth_Location::kVersion);
        b.putDouble(location->m_x);
        b.putDouble(location->m_y);
        b.putInt32(static_cast<int32_t>(location->m_entries.size()));
        for (const auto& entry : location->m_entries) {
            b.putInt32(MoveoutTrend_Azimuth_Entry::kMagic);
            b.putInt32(MoveoutTrend_Azimuth_Entry::kVersion);
            b.putDouble(entry->m_offset);
            b.putDouble(entry->m_time);
            b.putDouble(entry->m_azimuth);
        }
    }
    (m_options ? m_options : std::make_shared<DataStore>())->serialize(buffer);
}

// Returns the nearest location closer than minSeparation, or a new one at x, y, and leaves it
// selected. Locations without entries are dropped before the search, including one that an earlier
// add made and nobody filled.
std::shared_ptr<MoveoutTrend_Azimuth_Location> MoveoutTrend_Azimuth::add(double x, double y, double minSeparation)
{
    m_selected.reset();
    cache_clear();
    clear_empty();
    // best starts at the limit and shrinks with each hit: with a limit of 100 and locations at 80
    // and then 30, both pass in turn and the second is selected.
    double best = minSeparation;
    for (const auto& location : m_locations) {
        // The small term keeps the distance at about 0.001 or more, so a minSeparation of 0 gives
        // a new location even at the very same point.
        const double d =
            std::sqrt((location->m_y - y) * (location->m_y - y) + (location->m_x - x) * (location->m_x - x) + 1e-6);
        std::cout << "MoveoutTrend_Azimuth::add " << " dist " << d << " minSeparation " << best << std::endl;
        if (d < best) {
            m_selected = location;
            best = d;
        }
    }
    if (!m_selected) {
        std::cout << "MoveoutTrend_Azimuth::add new..." << std::endl;
        m_selected = std::make_shared<MoveoutTrend_Azimuth_Location>(x, y);
        options_load();
        m_locations.push_back(m_selected);
    }
    return m_selected;
}

std::shared_ptr<MoveoutTrend_Azimuth_Location> MoveoutTrend_Azimuth::location_get(int32_t index) const
{
    // A bad index gives a fresh location that is not in the list, so changes made to it do not
    // reach the trend.
    if (index < 0 || index >= location_count()) return std::make_shared<MoveoutTrend_Azimuth_Location>();
    return m_locations[static_cast<size_t>(index)];
}

// The order of the kept locations does not change. m_selected is not touched here, which is why
// add resets it first.
void MoveoutTrend_Azimuth::clear_empty()
{
    std::vector<std::shared_ptr<MoveoutTrend_Azimuth_Location>> kept;
    for (const auto& location : m_locations)
        if (location && !location->m_entries.empty()) kept.push_back(location);
    m_locations.swap(kept);
}

// The five arrays are emptied together because one index stands for one entry in all of them; an
// empty m_cacheX is the sign to rebuild.
void MoveoutTrend_Azimuth::cache_clear()
{
    m_cacheX.clear();
    m_cacheY.clear();
    m_cacheAzimuth.clear();
    m_cacheOffset.clear();
    m_cacheTime.clear();
}

// Takes the settings from the store, each held to its range, and copies them to the listed
// locations, overwriting what was set on the members directly. The lower limits keep the divisors
// used in time_estimate above 0.
void MoveoutTrend_Azimuth::options_load()
{
    if (!m_options) m_options = std::make_shared<DataStore>();
    DataStore& o = *m_options;
    m_offsetScalar = o.value_get_double_clamped("OffsetScalar", 1000.0, 10.0, 100000.0);
    m_azimuthScalar = o.value_get_double_clamped("AzimuthScalar", 0.1, 0.0001, 2.0);
    m_offsetMinWeight = o.value_get_double_clamped("OffsetMinWeight", 1.0, 0.0001, 1e10);
    m_azimuthMinWeight = o.value_get_double_clamped("AzimuthMinWeight", 1.0, 0.0001, 1e10);
    m_azimuthOffsetCutoff = o.value_get_double_clamped("AzimuthOffsetCutoff", 2000.0, 10.0, 50000.0);
    for (const auto& location : m_locations) {
        location->m_offsetScalar = m_offsetScalar;
        location->m_offsetMinWeight = m_offsetMinWeight;
        location->m_azimuthScalar = m_azimuthScalar;
        location->m_azimuthMinWeight = m_azimuthMinWeight;
        location->m_azimuthOffsetCutoff = m_azimuthOffsetCutoff;
    }
}

void MoveoutTrend_Azimuth::cache_build()
{
    cache_clear();
    for (const auto& location : m_locations) {
        if (!location) continue;
        for (const auto& entry : location->m_entries) {
            // An entry is placed at its offset from the location along its azimuth, which is
            // measured from the x axis toward y: location (1000, 2000) with offset 500 and azimuth
            // pi / 2 gives (1000, 2500).
            m_cacheX.push_back(location->m_x + entry->m_offset * std::cos(entry->m_azimuth));
            m_cacheY.push_back(location->m_y + entry->m_offset * std::sin(entry->m_azimuth));
            m_cacheAzimuth.push_back(entry->m_azimuth);
            m_cacheOffset.push_back(entry->m_offset);
            m_cacheTime.push_back(entry->m_time);
        }
    }
}

// Each entry's time is scaled in proportion to offset, then averaged with weights for distance,
// azimuth and offset. A single entry of offset 1000 and time 500, asked for offset 2000, gives
// 1000 whatever its weight. Without any entries the answer is 0.
double MoveoutTrend_Azimuth::time_estimate(double x, double y, double offset, double azimuth, bool reload)
{
    if (m_locations.empty()) return 0.0;
    if (m_cacheX.empty()) cache_build();
    if (m_cacheX.empty()) return 0.0;
    if (reload) options_load();
    // These limits differ from those of options_load and apply after it: a cutoff option of 40000
    // works as 30000 here, and an azimuth scalar of 0.0005 as 0.001. The locations keep the values
    // that options_load gave them.
    m_azimuthScalar = std::clamp(m_azimuthScalar, 0.001, 5.0);
    m_azimuthOffsetCutoff = std::clamp(m_azimuthOffsetCutoff, 50.0, 30000.0);
    // Below the cutoff the azimuth counts less, down to nothing at offset 0. With cutoff 2000 and
    // offset 500 blend is 0.25, which turns an azimuth weight of 0.41 into 0.8525.
    const double blend = offset < m_azimuthOffsetCutoff ? offset / m_azimuthOffsetCutoff : 1.0;
    double sum = 0.0;
    double weights = 1e-20;
    const size_t n = m_cacheX.size();
    for (size_t i = 0; i < n; ++i) {
        // The weight falls to about 0.37 when the offsets differ by m_offsetScalar. The small
        // added terms here and in the azimuth weight keep far entries from vanishing, so there is
        // an answer even when nothing lies near.
        const double wo = std::exp(-std::fabs(offset - m_cacheOffset[i]) / m_offsetScalar) + 0.0001;
        // The cosine term is 1 for equal and 0 for opposite azimuths, so unlike in remove the
        // opposite direction counts as farthest. Angles need no wrapping first, since the cosine
        // repeats.
        double wa =
            std::exp(-(1.0 - (std::cos(azimuth - m_cacheAzimuth[i]) + 1.0) * 0.5) / m_azimuthScalar) + 0.01;
        if (blend < 1.0) wa = (wa - 1.0) * blend + 1.0;
        const double dx = x - m_cacheX[i];
        const double dy = y - m_cacheY[i];
        // The added 1 limits the weight to 1e6 when the points coincide; at a distance of 1000 it
        // is about 1.
        const double wd = 1e6 / (dx * dx + 1.0 + dy * dy);
        const double w = wd * wa * wo;
        sum += w * (offset / m_cacheOffset[i]) * m_cacheTime[i];
        weights += w;
    }
    return sum / weights;
}

void MoveoutTrend_Azimuth::gather_populate(const std::shared_ptr<Gather>& gather)
{
    // Held for the whole gather, because the estimates build the cache and change the settings as
    // they go.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_locations.empty() || !gather) return;
    // The midpoint, offset and azimuth come from the shot and station
    // positions: a gather without them is left as it is.
    for (const char* table : {Hdr::Shot, Hdr::Station})
        for (const char* column : {Hdr::Easting, Hdr::Northing})
            if (!gather->headerExists(table, column)) return;
    // Done before the offset check below, so a gather that turns back there still leaves with its
    // trend times set to 0.
    gather->headerSet(Hdr::Trace, Hdr::Trend_Time, 0.0);
    // The first estimate of each trace does not reload the options, so they must be loaded before
    // the loop.
    options_load();
    Tools_Gather::computeOffsetAndAzimuth(gather, false);
    if (!gather->headerExists(Hdr::Trace, Hdr::Offset)) return;

    const int32_t hVelocity = GatherDictionary::findIndex(gather, Hdr::Trace, Hdr::Trend_Velocity, 6);
    const int32_t hTime = GatherDictionary::findIndex(gather, Hdr::Trace, Hdr::Trend_Time, 6);
    const int32_t hOffset = GatherDictionary::findIndex(gather, Hdr::Trace, Hdr::Offset, 6);
    const int32_t hAzimuth = GatherDictionary::findIndex(gather, Hdr::Trace, Hdr::Azimuth, 6);
    const int32_t sx = gather->headerIndex(Hdr::Shot, Hdr::Easting);
    const int32_t sy = gather->headerIndex(Hdr::Shot, Hdr::Northing);
    const int32_t rx = gather->headerIndex(Hdr::Station, Hdr::Easting);
    const int32_t ry = gather->headerIndex(Hdr::Station, Hdr::Northing);
    const int32_t n = gather->traceCount();
    for (int32_t i = 0; i < n; ++i) {
        const std::shared_ptr<Trace> trace = gather->getTrace(i, false);
        const double x = (trace->getHeader(sx) + trace->getHeader(rx)) * 0.5;
        const double y = (trace->getHeader(sy) + trace->getHeader(ry)) * 0.5;
        const double offset = trace->getHeader(hOffset);
        const double azimuth = trace->getHeader(hAzimuth);
        const double t = time_estimate(x, y, offset, azimuth, false);
        const double d = time_estimate(x, y, offset, azimuth, true);
        // The same point 500 farther out along the same azimuth; the difference to d is the slope
        // behind the velocity.
        const double e = time_estimate(x, y, offset + 500.0, azimuth, true);
        // A time that does not grow over the next 500 gives the velocity
        // the flat trend answers elsewhere.
        const double velocity = e > d ? 500.0 * 1000.0 / (e - d) : 5000.0;
        // The shift adds to what the trace already has, so populating the same gather twice takes
        // the trend off twice, while the two headers are simply overwritten.
        trace->m_timeShift += static_cast<float>(-t);
        trace->setHeader(hVelocity, velocity);
        trace->setHeader(hTime, t);
    }
}

}  // namespace Tarnwick
