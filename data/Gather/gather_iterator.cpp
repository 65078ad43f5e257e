/*
 * Walks the traces of one gather and unpacks each into member fields: header values,
 * shot-to-station geometry and a correction sum. The constructor looks up the header slots once,
 * next() advances, load() fills the fields through those slots, and selected() decides whether the
 * trace is returned or skipped. Offset and polygon options have to be set before the first next()
 * if they are to count for all traces. The fields describe one trace at a time and are overwritten
 * by the following load().
 */
#include "data/Gather/gather_iterator.h"

#include "data/DelayTime/delaytime_strings.h"
#include "data/Gather/gather.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/polygon.h"

#include <cmath>

namespace Tarnwick {

// The slots belong to the gather given here and are not looked up again, so its header layout must
// stay the same while the iterator is in use.
Gather_Iterator::Gather_Iterator(const std::shared_ptr<Gather>& gather) : m_gather(gather)
{
    // Done before the null check and before findLayers(), which stops at the first incomplete
    // layer and relies on the remaining entries being unset already.
    for (int32_t i = 0; i < 2 * kLayerSlots; ++i) m_hShotLayers[i] = m_hStationLayers[i] = kNoSlot;
    if (!gather) return;
    const Gather& g = *gather;
    m_hTraceKilled = g.headerIndex(Hdr::Trace, Hdr::Killed);
    m_hCounter = g.headerIndex(Hdr::Trace, Hdr::Counter);
    m_hConnection = g.headerIndex(Hdr::Trace, Hdr::ConnectionID);
    m_hShotKilled = g.headerIndex(Hdr::Shot, Hdr::Killed);
    m_hShotID = g.headerIndex(Hdr::Shot, Hdr::ShotID);
    m_hShotEasting = g.headerIndex(Hdr::Shot, Hdr::Easting);
    m_hShotNorthing = g.headerIndex(Hdr::Shot, Hdr::Northing);
    m_hShotElevation = g.headerIndex(Hdr::Shot, Hdr::Elevation);
    m_hShotDepth = g.headerIndex(Hdr::Shot, Hdr::Depth);
    m_hShotUphole = g.headerIndex(Hdr::Shot, Hdr::Uphole);
    m_hShotLine = g.headerIndex(Hdr::Shot, Hdr::LineNumber);
    m_hShotPoint = g.headerIndex(Hdr::Shot, Hdr::PointNumber);
    m_hShotPointIndex = g.headerIndex(Hdr::Shot, Hdr::PointIndex);
    m_hShotCorrectionUphole = g.headerIndex(Hdr::Shot, Hdr::Correction_Uphole);
    m_hShotCorrectionWaterBottom = g.headerIndex(Hdr::Shot, Hdr::Correction_WaterBottom);
    m_hStationCorrectionUphole = g.headerIndex(Hdr::Station, Hdr::Correction_Uphole);
    m_hStationCorrectionWaterBottom = g.headerIndex(Hdr::Station, Hdr::Correction_WaterBottom);
    m_hStationLine = g.headerIndex(Hdr::Station, Hdr::LineNumber);
    m_hStationPoint = g.headerIndex(Hdr::Station, Hdr::PointNumber);
    m_hStationPointIndex = g.headerIndex(Hdr::Station, Hdr::PointIndex);
    m_hStationKilled = g.headerIndex(Hdr::Station, Hdr::Killed);
    m_hStationID = g.headerIndex(Hdr::Station, Hdr::StationID);
    m_hStationEasting = g.headerIndex(Hdr::Station, Hdr::Easting);
    m_hStationNorthing = g.headerIndex(Hdr::Station, Hdr::Northing);
    m_hStationElevation = g.headerIndex(Hdr::Station, Hdr::Elevation);
    m_hStationDepth = g.headerIndex(Hdr::Station, Hdr::Depth);
    m_hBranch = g.headerIndex(Hdr::Trace, Hdr::Branch);
    m_hPick = g.headerIndex(Hdr::Trace, Hdr::Pick_User);
    findLayers();
}

// Each array has two halves: delay times at [layer] and velocities at [kLayerSlots + layer]. Layer
// 2 thus uses entries 2 and kLayerSlots + 2. Entry 0 stays unset and reads as 0.0. Needs a
// non-null m_gather, which the constructor has checked.
void Gather_Iterator::findLayers()
{
    const Gather& g = *m_gather;
    const DT_Strings& names = DT_Strings::instance();
    // Layer 0 (the weathering layer) has velocities only.
    m_hShotLayers[kLayerSlots] = g.headerIndex(Hdr::Shot, names.name(DT_Strings::kVelocity, 0));
    m_hStationLayers[kLayerSlots] = g.headerIndex(Hdr::Station, names.name(DT_Strings::kVelocity, 0));
    m_layerCount = 0;
    // Layers are named up to the last refractor the delay-time model has;
    // the slots of layers beyond it stay unset.
    for (int32_t layer = 1; layer <= kLastLayer; ++layer) {
        const std::string delay = names.name(DT_Strings::kDelayTime, layer);
        const std::string velocity = names.name(DT_Strings::kVelocity, layer);
        const int32_t shotDelay = g.headerIndex(Hdr::Shot, delay);
        const int32_t stationDelay = g.headerIndex(Hdr::Station, delay);
        const int32_t shotVelocity = g.headerIndex(Hdr::Shot, velocity);
        const int32_t stationVelocity = g.headerIndex(Hdr::Station, velocity);
        // A layer counts only if shot and station both have its delay time and velocity, and the
        // first gap ends the search. If layers 1 and 3 are complete but 2 is not, m_layerCount is
        // 1 and layer 3 is never looked up.
        if (shotDelay == kNoSlot || stationDelay == kNoSlot || shotVelocity == kNoSlot || stationVelocity == kNoSlot)
            break;
        m_hShotLayers[layer] = shotDelay;
        m_hStationLayers[layer] = stationDelay;
        m_hShotLayers[kLayerSlots + layer] = shotVelocity;
        m_hStationLayers[kLayerSlots + layer] = stationVelocity;
        m_layerCount = layer;
    }
}

// Method 1 keeps offsets within the limits, method 2 those beyond them. Any other method leaves
// both flags as they were, and null options change nothing.
void Gather_Iterator::setOffsetOptions(const std::shared_ptr<DataStore>& options)
{
    if (!options) return;
    const int32_t method = options->value_get_int(Hdr::Offset_Method, 0);
    if (method == 1) {
        m_keepInsideOffsets = true;
        m_keepOutsideOffsets = false;
    } else if (method == 2) {
        m_keepOutsideOffsets = true;
        m_keepInsideOffsets = false;
    }
    // The limits are read whatever the method, but selected() uses them only when one of the flags
    // is set. If both come out as 0, method 1 passes only an offset of exactly 0 and method 2
    // drops nothing.
    m_minOffset = options->value_get_double_clamped(Hdr::MinOffset, 0.0, 0.0, 100000.0);
    m_maxOffset = options->value_get_double_clamped(Hdr::MaxOffset, 0.0, 0.0, 100000.0);
}

// The polygon is stored in any case, but the flags are touched only when it has at least three
// points and options are given.
void Gather_Iterator::setPolygon(const std::shared_ptr<Polygon>& polygon, const std::shared_ptr<DataStore>& options)
{
    m_polygon = polygon;
    if (!polygon || polygon->pointCount() < 3 || !options) return;
    // Only ever switches a flag on; a method other than 1 or 2 leaves the pair as it was.
    const auto methods = [](int32_t method, bool& inside, bool& outside) {
        if (method == 1) inside = true;
        if (method == 2) outside = true;
    };
    methods(options->value_get_int(Hdr::Polygon_ShotMethod, 0), m_shotInside, m_shotOutside);
    methods(options->value_get_int(Hdr::Polygon_StationMethod, 0), m_stationInside, m_stationOutside);
    methods(options->value_get_int(Hdr::Polygon_CdpMethod, 0), m_midpointInside, m_midpointOutside);
}

// Advances before it loads, so m_position has to be -1 for trace 0 to be visited. Killed traces
// are returned too, since selected() does not look at m_killed; callers that want live traces test
// it themselves.
bool Gather_Iterator::next()
{
    if (!m_gather) return false;
    ++m_position;
    while (m_position < m_gather->traceCount()) {
        load();
        if (m_selected) return true;
        ++m_position;
    }
    return false;
}

// With no gather or a position out of range only m_selected and m_correctionSum are reset; the
// other fields keep the values of the trace loaded before.
void Gather_Iterator::load()
{
    m_selected = false;
    m_correctionSum = 0.0;
    if (!m_gather || m_position < 0 || m_position >= m_gather->traceCount()) return;
    m_trace = m_gather->getTrace(m_position, false);
    Trace& t = *m_trace;
    const auto real = [&t](int32_t slot, double missing) { return slot == kNoSlot ? missing : t.getHeader(slot); };
    const auto int32 = [&t](int32_t slot, int32_t missing) { return slot == kNoSlot ? missing : t.getHeaderInt(slot); };
    const auto int64 = [&t](int32_t slot, int64_t missing) {
        return slot == kNoSlot ? missing : t.getHeaderInt64(slot);
    };
    // Any nonzero value counts as set, and an absent header as not set.
    const auto flag = [&t](int32_t slot) { return slot != kNoSlot && t.getHeader(slot) != 0.0; };

    m_traceKilled = flag(m_hTraceKilled);
    m_counter = int64(m_hCounter, -9999);
    m_connection = int64(m_hConnection, -9999);
    m_shotKilled = flag(m_hShotKilled);
    m_shotID = int32(m_hShotID, -9999);
    m_shotEasting = real(m_hShotEasting, -9999.0);
    m_shotNorthing = real(m_hShotNorthing, -9999.0);
    m_shotElevation = real(m_hShotElevation, -9999.0);
    m_shotDepth = real(m_hShotDepth, 0.0);
    m_shotUphole = real(m_hShotUphole, 0.0);
    m_shotLine = int32(m_hShotLine, -9999);
    m_shotPoint = int32(m_hShotPoint, -9999);
    m_shotPointIndex = int32(m_hShotPointIndex, 1);
    for (int32_t i = 0; i < 2 * kLayerSlots; ++i) {
        m_shotLayers[i] = real(m_hShotLayers[i], 0.0);
        m_stationLayers[i] = real(m_hStationLayers[i], 0.0);
    }
    m_shotCorrectionUphole = real(m_hShotCorrectionUphole, 0.0);
    m_shotCorrectionWaterBottom = real(m_hShotCorrectionWaterBottom, 0.0);
    m_stationCorrectionUphole = real(m_hStationCorrectionUphole, 0.0);
    m_stationCorrectionWaterBottom = real(m_hStationCorrectionWaterBottom, 0.0);
    m_stationLine = int32(m_hStationLine, -9999);
    m_stationPoint = int32(m_hStationPoint, -9999);
    m_stationPointIndex = int32(m_hStationPointIndex, 1);
    m_stationKilled = flag(m_hStationKilled);
    m_stationID = int32(m_hStationID, -9999);
    m_stationEasting = real(m_hStationEasting, -9999.0);
    m_stationNorthing = real(m_hStationNorthing, -9999.0);
    m_stationElevation = real(m_hStationElevation, -9999.0);
    m_stationDepth = real(m_hStationDepth, 0.0);
    m_branch = int32(m_hBranch, -9999);
    m_pick = real(m_hPick, -9999.0);

    // Uphole corrections are subtracted and water bottom corrections added, for both ends. Shot 10
    // and 4 with station 6 and 3 give -10 + 4 - 6 + 3 = -9.
    m_correctionSum = -m_shotCorrectionUphole + m_shotCorrectionWaterBottom - m_stationCorrectionUphole +
                      m_stationCorrectionWaterBottom;
    m_dx = m_stationEasting - m_shotEasting;
    m_dy = m_stationNorthing - m_shotNorthing;
    // Depth is taken off the elevation at each end. A station at 220 with depth 0 and a shot at
    // 110 with depth 10 give dz = 120; with dx = 30 and dy = 40 the offset is 50 and the distance
    // 130.
    m_dz = (m_stationElevation - m_stationDepth) - (m_shotElevation - m_shotDepth);
    m_offset = std::sqrt(m_dx * m_dx + m_dy * m_dy);
    m_distance = std::sqrt(m_dz * m_dz + m_dx * m_dx + m_dy * m_dy);
    // Radians from the easting axis towards north, pointing from shot to station: a station due
    // north of the shot gives pi/2.
    m_azimuth = std::atan2(m_dy, m_dx);
    m_midpointEasting = (m_stationEasting + m_shotEasting) * 0.5;
    m_midpointNorthing = (m_stationNorthing + m_shotNorthing) * 0.5;
    m_killed = m_traceKilled || m_shotKilled || m_stationKilled;

    // Runs after all fields are set and before the selection, so whatever it changes in offset or
    // coordinates still counts in selected(). It also runs for traces that are then skipped.
    traceLoaded();
    m_selected = selected();
}

bool Gather_Iterator::selected()
{
    // The limits themselves pass both tests: with 100 to 500, an offset of 100 is kept by either
    // method. A NaN offset fails this one but passes the next, because of the way the comparisons
    // are negated.
    if (m_keepInsideOffsets && !(m_offset >= m_minOffset && m_offset <= m_maxOffset)) return false;
    if (m_keepOutsideOffsets && m_minOffset < m_offset && m_offset < m_maxOffset) return false;
    // Without a polygon each point counts as outside, so an inside demand rejects it and an
    // outside demand accepts it. With both demands set nothing passes. Shot, station and midpoint
    // must each pass their own test.
    const auto test = [this](bool inside, bool outside, double x, double y) {
        if (!inside && !outside) return true;
        const bool in = m_polygon && m_polygon->isInside(x, y);
        return !(inside && !in) && !(outside && in);
    };
    if (!test(m_shotInside, m_shotOutside, m_shotEasting, m_shotNorthing)) return false;
    if (!test(m_stationInside, m_stationOutside, m_stationEasting, m_stationNorthing)) return false;
    if (!test(m_midpointInside, m_midpointOutside, m_midpointEasting, m_midpointNorthing)) return false;
    return true;
}

}  // namespace Tarnwick
