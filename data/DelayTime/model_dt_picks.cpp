// Model_DT: first-break times predicted from the solution for the traces of a
// gather, the buried-source and water corrections they include, the check of
// one shot and station pair, the synthetic picks of layered models and the
// delay-time alignment of a gather.
#include "data/DelayTime/model_dt.h"

#include "data/DelayTime/branch.h"
#include "data/DelayTime/delaytime_grid.h"
#include "data/DelayTime/delaytime_strings.h"
#include "data/DelayTime/delaytimemath.h"
#include "data/Gather/gather.h"
#include "data/Gather/gather_iterator.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/table.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace Tarnwick {

namespace {
// Predicts first-break times for the traces of a gather as shot delay plus station delay plus
// refractor travel time, with source-depth and water corrections. gather_PredictedPicks_DT assigns
// branches, writes the corrections, then fills traces it could not predict from those it could.
// pick_kill_prepare and pick_kill_check do the same sum for a single pair straight from the
// tables, sharing the column list m_columnIndices. The synthetic picks take the earliest arrival
// through flat layers and need no model. Times written to headers are in milliseconds.
const char* kSource = "data/DelayTime/model_dt_picks";
constexpr int32_t kDouble = 6;
constexpr double kNoPrediction = -9999.0;

std::string name(int32_t key, int32_t n) { return DT_Strings::instance().name(key, n); }

// The header of the trace, or the default when the gather lacks it.
double header(Trace& t, int32_t slot, double missing) { return slot < 0 ? missing : t.getHeader(slot); }

// Slowness term sqrt(V^2 - U^2) / (U V) of a ray critical at V through a
// layer of velocity U; not a number when V does not exceed U.
double delayTerm(double u, double v)
{
    // The result spreads through any sum it enters, so a finite test on the arrival time is enough
    // to drop a refractor that cannot carry a critical ray.
    if (!(v > u) || !(u > 0.0)) return std::numeric_limits<double>::quiet_NaN();
    return std::sqrt(v * v - u * u) / (u * v);
}
}  // namespace

// ============================================================================
// Corrections
// ============================================================================

void Model_DT::gather_upholeCorrection(const std::shared_ptr<Gather>& gather, int32_t mode, const std::string& table)
{
    // Mode 0 leaves zeros, mode 2 derives the time from the source depth, and otherwise the
    // "Uphole" header is used. Mode 2 also falls back to that header when the gather lacks Depth,
    // DelayTime_1 or Velocity_1.
    if (!gather) return;
    const int32_t out = gather->headerIndexAdd(table, "Correction_Uphole", kDouble);
    const int32_t count = gather->traceCount();
    // Every trace is zeroed first, so each trace skipped further down carries no correction rather
    // than one from an earlier run.
    for (int32_t i = 0; i < count; ++i) gather->getTrace(i, false)->setHeader(out, 0.0);
    if (mode == 0) return;
    const int32_t water = gather->headerIndex(table, "WaterDepth");
    // Water shallower than 2 counts as land, and so does a gather without the "WaterDepth" header.
    const auto onLand = [&](Trace& t) { return header(t, water, 0.0) < 2.0; };
    const int32_t depth = gather->headerIndex(table, "Depth");
    const int32_t delay = gather->headerIndex(table, name(DT_Strings::kDelayTime, 1));
    const int32_t velocity = gather->headerIndex(table, name(DT_Strings::kVelocity, 1));
    if (mode == 2 && depth >= 0 && delay >= 0 && velocity >= 0) {
        const double cos30 = std::cos(30.0 * M_PI / 180.0);
        const double tan30 = std::tan(30.0 * M_PI / 180.0);
        for (int32_t i = 0; i < count; ++i) {
            Trace& t = *gather->getTrace(i, false);
            if (!onLand(t)) continue;
            const double z = t.getHeader(depth);
            const double t1 = std::max(t.getHeader(delay), 2.0);
            const double v1 = t.getHeader(velocity);
            // Without a refractor velocity there is no weathering layer to
            // place the source in.
            if (z < 1.0 || !(v1 > 0.0)) continue;
            // The weathering velocity is taken as half of Velocity_1. The critical angle then has
            // a sine of 1/2, which is why 30 degrees appears above.
            const double vw = v1 / 2.0;
            const double h = v1 * vw * (t1 / 1000.0) / std::sqrt(v1 * v1 - vw * vw);
            // Below the weathering the whole delay is removed; inside it, the part for the source
            // depth. With v1 2000 and 20 ms, h is 23.1: a source at 10 gets 11.55 - 2.89 = 8.66
            // ms, one at 25 gets 20 ms. The two cases meet at z = h.
            const double c = z >= h ? t1 : std::max(0.0, 1000.0 * (z / (cos30 * vw) - tan30 * z / v1));
            t.setHeader(out, c);
        }
        return;
    }
    const int32_t uphole = gather->headerIndex(table, "Uphole");
    if (uphole < 0) return;
    for (int32_t i = 0; i < count; ++i) {
        Trace& t = *gather->getTrace(i, false);
        // Negative uphole times count as 0, and traces over water keep the zero written at the
        // start.
        if (onLand(t)) t.setHeader(out, std::max(t.getHeader(uphole), 0.0));
    }
}

// Time between a source or receiver hanging in the water and the water bottom, stored as a
// negative number. Mode 1 takes the vertical path, mode 2 the delay of a ray critical at
// Velocity_1.
void Model_DT::gather_waterCorrection(const std::shared_ptr<Gather>& gather, int32_t mode, const std::string& table,
                                      double waterVelocity)
{
    if (!gather) return;
    const int32_t out = gather->headerIndexAdd(table, "Correction_WaterBottom", kDouble);
    const int32_t count = gather->traceCount();
    for (int32_t i = 0; i < count; ++i) gather->getTrace(i, false)->setHeader(out, 0.0);
    const int32_t depth = gather->headerIndex(table, "Depth");
    const int32_t water = gather->headerIndex(table, "WaterDepth");
    if (depth < 0 || water < 0 || mode == 0 || !(waterVelocity > 0.0)) return;
    const int32_t velocity = gather->headerIndex(table, name(DT_Strings::kVelocity, 1));
    // Any mode other than 0 and 1 means 2, but without the Velocity_1 header there is no critical
    // ray and the vertical path is used.
    if (mode != 1) mode = velocity >= 0 ? 2 : 1;
    for (int32_t i = 0; i < count; ++i) {
        Trace& t = *gather->getTrace(i, false);
        const double w = t.getHeader(water);
        const double z = std::max(t.getHeader(depth), 0.0);
        // Nothing is corrected in water shallower than 1 or for a position on or below the bottom.
        if (!(w >= 1.0 && z < w)) continue;
        const double dz = (w - z) * 1000.0;
        if (mode == 1) {
            // Water 30, depth 10 and water velocity 1500 give -20000 / 1500 = -13.3 ms.
            t.setHeader(out, -dz / waterVelocity);
        } else {
            // The floor of 1.1 times the water velocity keeps the root real, also where Velocity_1
            // is 0. With 2000 against 1500 the 20 units of water of the mode 1 case give -8.8 ms.
            const double b = std::max(1.1 * waterVelocity, t.getHeader(velocity));
            t.setHeader(out, -dz * std::sqrt(b * b - waterVelocity * waterVelocity) / (waterVelocity * b));
        }
    }
}

void Model_DT::gather_corrections(const std::shared_ptr<Gather>& gather, int32_t upholeMode, int32_t waterMode)
{
    // gather_PredictedPicks_DT calls this while it holds the same mutex, so the lock has to be
    // recursive.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    gather_upholeCorrection(gather, upholeMode, "Shot");
    gather_upholeCorrection(gather, upholeMode, "Station");
    const double vw = waterVelocity();
    gather_waterCorrection(gather, waterMode, "Shot", vw);
    gather_waterCorrection(gather, waterMode, "Station", vw);
}

// ============================================================================
// Predicted picks
// ============================================================================

void Model_DT::gather_PredictedPicks_DT(const std::shared_ptr<Gather>& gather, const std::string& pickColumn,
                                        bool applyShot, bool applyStation, bool applyRefractor,
                                        bool applyAnisotropy, int32_t upholeMode, int32_t waterMode)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!gather) return;
    const int32_t refractors = m_branch->refractor_count();
    // Branches and corrections go into the gather before the iterator over it is built, since the
    // loop below takes m_branch and m_correctionSum from that iterator.
    m_branch->gather_assign(gather);
    gather_corrections(gather, std::min(std::max(upholeMode, 0), 2), std::min(std::max(waterMode, 0), 2));
    Gather_Iterator it(gather);
    if (it.m_layerCount < 1) return;
    const int32_t pick = gather->headerIndexAdd("Trace", pickColumn, kDouble);
    const int32_t offsetSlot = gather->headerIndex("Trace", "Offset");
    const bool grid = applyRefractor && useGrid();
    // Anisotropy exists only along the grid path. Without the grid, or without the refractor term,
    // applyAnisotropy has no effect.
    const bool anisotropic = grid && applyAnisotropy && useAnisotropy();
    std::shared_ptr<DelayTime_Grid> dtGrid = grid ? delayTimeGrid() : nullptr;

    // The refractor term of refractor n for the loaded trace; false when the
    // model has no velocity to travel with there.
    const auto refractorTerm = [&](int32_t n, double& time) {
        if (dtGrid) {
            time = anisotropic ? dtGrid->path_time_anisotropic(n, it.m_shotEasting, it.m_shotNorthing,
                                                               it.m_stationEasting, it.m_stationNorthing)
                               : dtGrid->path_time(n, it.m_shotEasting, it.m_shotNorthing, it.m_stationEasting,
                                                   it.m_stationNorthing);
            return time != DelayTime_Grid::kNoTime;
        }
        // In the layer arrays the delays sit at n and the velocities at kLayerSlots + n. The mean
        // of shot and station velocity is used: 1900 and 2100 at offset 1000 give 500 ms.
        const double v = (it.m_shotLayers[Gather_Iterator::kLayerSlots + n] +
                          it.m_stationLayers[Gather_Iterator::kLayerSlots + n]) / 2.0;
        if (!(v > 0.0)) return false;
        time = it.m_offset * 1000.0 / v;
        return true;
    };

    struct Place {
        double xs, ys, xr, yr, offset, value;
    };
    std::vector<Place> predicted;
    std::vector<std::pair<std::shared_ptr<Trace>, Place>> missing;
    const int32_t count = gather->traceCount();
    predicted.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        it.m_position = i;
        it.load();
        Trace& t = *it.m_trace;
        // Marked as failed before anything is computed, so a trace that never gets a value keeps
        // -9999 and a false flag.
        t.setFlag("ShiftsOK", false);
        t.setHeader(pick, kNoPrediction);
        // With a single refractor the branch is not consulted, so traces outside its offset window
        // are predicted as well.
        const int32_t n = refractors == 1 ? 1 : it.m_branch;
        Place place{it.m_shotEasting, it.m_shotNorthing, it.m_stationEasting, it.m_stationNorthing,
                    header(t, offsetSlot, it.m_offset), 0.0};
        // The range test must come before the layer arrays are indexed with n.
        bool ok = n >= 1 && n <= it.m_layerCount;
        double p = 0.0;
        if (ok) {
            if (applyShot) p += it.m_shotLayers[n];
            if (applyStation) p += it.m_stationLayers[n];
            p += it.m_correctionSum;
            double term = 0.0;
            if (applyRefractor) {
                ok = refractorTerm(n, term);
                p += term;
            }
        }
        // A partial sum is dropped, and the trace waits with its position until all predictions
        // are known.
        if (!ok) {
            missing.emplace_back(it.m_trace, place);
            continue;
        }
        t.setHeader(pick, p);
        t.setFlag("ShiftsOK", true);
        place.value = p;
        predicted.push_back(place);
    }
    // With nothing to interpolate from, all traces stay at -9999.
    if (predicted.empty()) return;
    // Weighted mean over all predicted traces for each missing one. Filled values are not added to
    // the predicted list, so the result does not depend on the order of the traces.
    for (auto& [trace, m] : missing) {
        double sum = 0.0;
        double weights = 0.00001;
        for (const Place& g : predicted) {
            const double des = g.xs - m.xs, dns = g.ys - m.ys, der = g.xr - m.xr, dnr = g.yr - m.yr;
            // Closeness counts at both the shot and the station end. The weight is 1 for the same
            // pair and 0.5 when the squared distances add up to 1000.
            const double w = 1000.0 / (des * des + dns * dns + der * der + dnr * dnr + 1000.0);
            // With the refractor term the time grows with offset, so it is scaled: 510 ms at
            // offset 1010 becomes 510 * 510 / 1020 = 255 ms for a trace at 510. The added 10
            // avoids division by a zero offset.
            const double value = applyRefractor ? g.value * m.offset / (g.offset + 10.0) : g.value;
            sum += w * value;
            weights += w;
        }
        trace->setHeader(pick, sum / weights);
        trace->setFlag("ShiftsOK", true);
    }
}

// ============================================================================
// Pick check
// ============================================================================

void Model_DT::pick_kill_prepare()
{
    // Must run before pick_kill_check, which reads the refractor count, the column list and the ID
    // maps set up here, and again when the number of refractors changes.
    m_refractorCount = std::min(m_branch->refractor_count(), DT_Strings::kMaxNumber);
    m_columnIndices.assign(100, -1);
    // Slots per table: base + n for delays, base + 20 + n for velocities, base + 40 to base + 44
    // for the five position columns. The shot base is 0 and the station base 45, so the last
    // position slot is 89 of 100.
    const std::pair<std::shared_ptr<Table>, int32_t> tables[] = {{m_shotTable, 0}, {m_stationTable, 45}};
    for (const auto& [table, base] : tables) {
        if (!table) continue;
        for (int32_t n = 1; n <= m_refractorCount; ++n) {
            m_columnIndices[static_cast<size_t>(base + n)] =
                table->column_add(name(DT_Strings::kDelayTime, n), ColumnType::Double);
            m_columnIndices[static_cast<size_t>(base + 20 + n)] =
                table->column_add(name(DT_Strings::kVelocity, n), ColumnType::Double);
        }
        int32_t k = base + 40;
        for (const char* column : {"Easting", "Northing", "Elevation", "Depth", "WaterDepth"})
            m_columnIndices[static_cast<size_t>(k++)] = table->column_add(column, ColumnType::Double);
        table->prepMapIDForLookup();
    }
}

// Looks up both rows by ID, picks the branch, and adds the two delays to the travel time. The
// intermediate values stay in the m_check members for the caller.
bool Model_DT::pick_kill_check(int64_t shotID, int64_t stationID)
{
    // Cleared first, so that a pair that fails does not show the time or refractor of the pair
    // before it.
    m_checkTime = -9999.0f;
    m_checkRefractor = -9999;
    if (!m_shotTable || !m_stationTable) return false;
    const auto s = m_shotTable->m_mapID.find(shotID);
    const auto r = m_stationTable->m_mapID.find(stationID);
    if (s == m_shotTable->m_mapID.end() || r == m_stationTable->m_mapID.end()) return false;
    const auto shotRow = static_cast<uint64_t>(s->second);
    const auto stationRow = static_cast<uint64_t>(r->second);
    const auto col = [&](int32_t k) { return m_columnIndices[static_cast<size_t>(k)]; };
    const double xs = m_shotTable->getDouble(shotRow, col(40));
    const double ys = m_shotTable->getDouble(shotRow, col(41));
    const double xr = m_stationTable->getDouble(stationRow, col(85));
    const double yr = m_stationTable->getDouble(stationRow, col(86));
    m_checkDistance = std::sqrt((xr - xs) * (xr - xs) + (yr - ys) * (yr - ys));
    // The branch is looked up at the midpoint of the pair, with the distance computed from the
    // coordinates and not from a header.
    const int32_t n = m_branch->branch_find((xs + xr) / 2.0, (ys + yr) / 2.0, m_checkDistance);
    if (n < 1 || n > m_refractorCount) return false;
    // Set before the velocity test, so a pair without a velocity returns false with its refractor
    // known and m_checkTime still -9999.
    m_checkRefractor = n;
    m_checkShotDelay = m_shotTable->getDouble(shotRow, col(n));
    m_checkStationDelay = m_stationTable->getDouble(stationRow, col(45 + n));
    m_checkVelocity =
        (m_shotTable->getDouble(shotRow, col(20 + n)) + m_stationTable->getDouble(stationRow, col(65 + n))) / 2.0;
    // A pair without a refractor velocity has no travel time to predict.
    if (!(m_checkVelocity > 0.0)) return false;
    // Distance 1000 at velocity 2000 gives 500 ms; delays of 20 and 18 ms make it 538.
    m_checkTime = static_cast<float>(m_checkDistance * 1000.0 / m_checkVelocity + m_checkStationDelay +
                                     m_checkShotDelay);
    return true;
}

// ============================================================================
// Synthetic picks
// ============================================================================

void Model_DT::synGLI(const std::shared_ptr<DelayTimeMath>&, const std::shared_ptr<Gather>& gather,
                      const std::string& pickColumn, double v0, double z1, double v1, double fastDirection,
                      double percent)
{
    if (!gather) return;
    // Also stops a velocity that is not a number. The direct wave divides by v0 below.
    if (!(v0 > 0.0)) {
        VELMORA_REPORT("Model_DT::synGLI weathering velocity " + std::to_string(v0) + " is not above 0");
        return;
    }
    gather->sortHeader("Trace", "Offset", true);
    const int32_t pick = gather->headerIndexAdd("Trace", pickColumn, kDouble);
    const int32_t azimuth = gather->headerIndex("Trace", "Azimuth");
    const int32_t offset = gather->headerIndex("Trace", "Offset");
    const int32_t shotZ = gather->headerIndex("Shot", "Elevation");
    const int32_t stationZ = gather->headerIndex("Station", "Elevation");
    const int32_t count = gather->traceCount();
    for (int32_t i = 0; i < count; ++i) {
        Trace& t = *gather->getTrace(i, false);
        const double a = header(t, azimuth, 0.0);
        const double x = header(t, offset, 0.0);
        const double es = header(t, shotZ, 0.0);
        const double er = header(t, stationZ, 0.0);
        // Velocity varies with twice the angle from the fast direction, so opposite azimuths
        // agree. The "Azimuth" header is used as radians while fastDirection is in degrees. With
        // v1 2000 and 5 percent it is 2100 along the fast direction and 1900 across it.
        const double v = v1 * (1.0 + percent * 0.01 * std::cos(2.0 * (a - fastDirection * 3.14159 / 180.0)));
        double best = x / v0;
        const double term = delayTerm(v0, v);
        // A refractor no faster than v0 has no term, and the direct wave x / v0 remains.
        // Otherwise, with v0 1000, v 2000, offset 1000 and both ends 20 above z1, the refraction
        // takes 0.5 + 40 * 0.000866 = 0.535 s and beats the direct 1 s.
        if (std::isfinite(term)) {
            // k = V V0 / sqrt(V^2 - V0^2) is the inverse of the term.
            const double refracted = x / v + (std::max(er - z1, 1.0) + std::max(es - z1, 1.0)) * term;
            best = std::min(best, refracted);
        }
        t.setHeader(pick, 1000.0 * best);
    }
}

void Model_DT::gather_synthetic(const std::shared_ptr<DelayTimeMath>& math, const std::shared_ptr<Gather>& gather,
                                const std::string& pickColumn, double v0, double z1, double v1, double z2, double v2,
                                double z3, double v3)
{
    if (math) {
        if (!math->m_scratchA) math->m_scratchA = std::make_shared<Array_Double_1D>(20);
        if (!math->m_scratchB) math->m_scratchB = std::make_shared<Array_Double_1D>(20);
    }
    if (!gather) return;
    if (!(v0 > 0.0)) {
        VELMORA_REPORT("Model_DT::gather_synthetic weathering velocity " + std::to_string(v0) + " is not above 0");
        return;
    }
    gather->sortHeader("Trace", "Offset", true);
    const int32_t pick = gather->headerIndexAdd("Trace", pickColumn, kDouble);
    const int32_t offset = gather->headerIndex("Trace", "Offset");
    const int32_t shotZ = gather->headerIndex("Shot", "Elevation");
    const int32_t stationZ = gather->headerIndex("Station", "Elevation");
    // Layer terms; a refractor for which one of them is not defined never
    // arrives first.
    const double a01 = delayTerm(v0, v1), a02 = delayTerm(v0, v2), a03 = delayTerm(v0, v3);
    const double b12 = delayTerm(v1, v2), b13 = delayTerm(v1, v3), c23 = delayTerm(v2, v3);
    const int32_t count = gather->traceCount();
    for (int32_t i = 0; i < count; ++i) {
        Trace& t = *gather->getTrace(i, false);
        const double x = header(t, offset, 0.0);
        // z1, z2 and z3 are elevations, so the top layer is the height of the trace's ends above
        // z1, held at 1 or more.
        const double ds = std::max(header(t, shotZ, 0.0) - z1, 1.0);
        const double dr = std::max(header(t, stationZ, 0.0) - z1, 1.0);
        // The direct wave, then refractors 1 to 3, in seconds. The top layer counts once per end,
        // deeper layers twice for the way down and up. With v0 1000, v1 2000, v2 4000, ends 20
        // above z1, z1 - z2 = 50 and offset 1000, the first three are 1.0, 0.535 and 0.332.
        const double candidates[] = {
            x / v0,
            (ds + dr) * a01 + x / v1,
            (ds + dr) * a02 + 2.0 * (z1 - z2) * b12 + x / v2,
            (ds + dr) * a03 + 2.0 * (z1 - z2) * b13 + 2.0 * (z2 - z3) * c23 + x / v3,
        };
        // The direct wave is the starting value, so a pick is written even when no refractor
        // qualifies.
        double best = candidates[0];
        for (double c : candidates)
            if (std::isfinite(c)) best = std::min(best, c);
        t.setHeader(pick, 1000.0 * best);
    }
}

// ============================================================================
// Delay-time alignment
// ============================================================================

void Model_DT::gather_shiftByDelayTimes(int32_t n, const std::shared_ptr<Gather>& gather)
{
    if (!gather || !m_shotTable || !m_stationTable) return;
    const std::string delay = name(DT_Strings::kDelayTime, n);
    if (!geom_hasColumn(delay)) return;
    const int32_t shotSlot = gather->headerIndex("Shot", "ShotID");
    const int32_t stationSlot = gather->headerIndex("Station", "StationID");
    if (shotSlot < 0 || stationSlot < 0) return;
    // The ID maps are prepared before the loop searches them.
    m_shotTable->prepMapIDForLookup();
    m_stationTable->prepMapIDForLookup();
    const int32_t cs = m_shotTable->column_index(delay, -1);
    const int32_t cr = m_stationTable->column_index(delay, -1);
    struct Shift {
        std::shared_ptr<Trace> trace;
        double shot, station;
    };
    // Shifts are collected first and applied afterwards, because the means need every matched
    // trace.
    std::vector<Shift> shifts;
    double shotSum = 0.0, stationSum = 0.0;
    for (int32_t i = 0; i < gather->traceCount(); ++i) {
        auto t = gather->getTrace(i, false);
        const auto s = m_shotTable->m_mapID.find(t->getHeaderInt64(shotSlot));
        const auto r = m_stationTable->m_mapID.find(t->getHeaderInt64(stationSlot));
        // Traces with an unknown shot or station stay where they are and do not enter the means.
        if (s == m_shotTable->m_mapID.end() || r == m_stationTable->m_mapID.end()) continue;
        const double ds = m_shotTable->getDouble(static_cast<uint64_t>(s->second), cs);
        const double dr = m_stationTable->getDouble(static_cast<uint64_t>(r->second), cr);
        shifts.push_back({t, ds, dr});
        shotSum += ds;
        stationSum += dr;
    }
    // A lone trace equals its own mean and would not move.
    if (shifts.size() < 2) return;
    const double shotMean = shotSum / (static_cast<double>(shifts.size()) + 1e-10);
    const double stationMean = stationSum / (static_cast<double>(shifts.size()) + 1e-10);
    // Only the departure from the gather's mean is removed, so the gather as a whole keeps its
    // time. Shot delays of 20 and 30 ms with equal station delays give shifts of +5 and -5.
    for (const Shift& s : shifts)
        s.trace->addTimeShift(static_cast<float>(-(s.shot - shotMean) - (s.station - stationMean)));
}

}  // namespace Tarnwick
