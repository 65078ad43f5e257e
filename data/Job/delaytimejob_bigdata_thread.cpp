/*
 * Carries out one worker's part of a solver pass: it walks the worker's picks, compares each with
 * the time the current delay times and velocities predict, and adds weighted estimates to the
 * worker's shot and station sides. A run clears both sides, takes fresh views of the merge's
 * arrays, zeroes the totals and sends every usable pick from the scan to the handler of the pass.
 * Picks come from shared memory arrays or from the worker's own table on disk, which must be
 * created, filled and finished before a disk scan finds rows. The residual sum and divisor left
 * behind give the mean misfit of the pass.
 */
#include "data/Job/delaytimejob_bigdata_thread.h"

#include "data/DelayTime/dt_tablewrapper_merge.h"
#include "data/DelayTime/velocitygrid_dt.h"
#include "data/Job/delaytimejob_grid_thread.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/disktable.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <cmath>

namespace Tarnwick {

namespace {
const char* kSource = "data/Job/delaytimejob_bigdata_thread";
}  // namespace

// Old picks are not kept: assign overwrites every element with zero, even when the count is
// unchanged. A negative count gives empty arrays.
void DelayTimeJob_BigData_Picks::resize(int64_t count)
{
    const auto n = static_cast<size_t>(std::max<int64_t>(count, 0));
    m_count = static_cast<int64_t>(n);
    m_shotRows.assign(n, 0);
    m_stationRows.assign(n, 0);
    m_refractors.assign(n, 0);
    m_azimuths.assign(n, 0);
    m_offsets.assign(n, 0);
    m_picks.assign(n, 0.0f);
}

// Resizing to zero leaves the vectors' capacity in place, so each is also asked to shrink to give
// its memory back.
void DelayTimeJob_BigData_Picks::clear()
{
    resize(0);
    m_shotRows.shrink_to_fit();
    m_stationRows.shrink_to_fit();
    m_refractors.shrink_to_fit();
    m_azimuths.shrink_to_fit();
    m_offsets.shrink_to_fit();
    m_picks.shrink_to_fit();
}

DelayTimeJob_BigData_Thread::DelayTimeJob_BigData_Thread()
    : m_histogram(std::make_shared<Array_I64_1D>(kHistogramBins))
{
}

DelayTimeJob_BigData_Thread::~DelayTimeJob_BigData_Thread()
{
    // The table first: it writes and closes its files in the folder.
    m_pickTable.reset();
    scratch_remove(m_scratchFolder, m_scratchOwned);
}

// Removes the folder only when the caller made it, so a path that was merely named, or never
// created, is left alone. The table inside must be closed first.
void DelayTimeJob_BigData_Thread::scratch_remove(const RootPath& folder, bool owned)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    if (!owned || !folder.valid()) return;
    if (fs.dir_exists(folder)) fs.dir_remove(folder);
}

// Makes the scratch folder and an empty pick table in it. When the table fails, `folder` and
// `owned` stay set although false is returned, so the caller can still remove the folder through
// scratch_remove.
bool DelayTimeJob_BigData_Thread::pickTable_make(const std::string& job, int32_t worker, RootPath& folder,
                                                 bool& owned, std::shared_ptr<DiskTable>& table)
{
    table.reset();
    folder = VelmoraAppData::instance().scratch_path_create();
    // The call made the folder when it exists now; otherwise nothing could be
    // made there, and nothing of it is ever removed.
    owned = folder.valid() && VelmoraFileSystem::instance().dir_exists(folder);
    if (!owned) {
        VELMORA_REPORT(job + ": no scratch folder for the picks of worker " + std::to_string(worker));
        return false;
    }
    table = std::make_shared<DiskTable>(folder, true);
    if (!table->m_valid) {
        VELMORA_REPORT(job + ": no pick table for worker " + std::to_string(worker));
        table.reset();
        return false;
    }
    // The types must match the getters in scan: row numbers and refractor are read as int32, the
    // other three as float.
    for (const char* name : {Hdr::ShotRow, Hdr::StationRow, Hdr::Branch}) table->column_add(name, DiskType::Int32);
    for (const char* name : {Hdr::Offset, Hdr::Azimuth, Hdr::Pick}) table->column_add(name, DiskType::Float);
    table->construction_check();
    return true;
}

bool DelayTimeJob_BigData_Thread::pickTable_create()
{
    return pickTable_make("DelayTimeJob_BigData", m_index, m_scratchFolder, m_scratchOwned, m_pickTable);
}

// Closes the filling stage for either kind of worker. The row count is fixed here and bounds the
// disk scan, so rows appended later stay unread until this runs again. Without a table it does
// nothing.
template <class Worker>
void pickTable_finishFor(Worker& w)
{
    if (!w.m_pickTable) return;
    DiskTable& t = *w.m_pickTable;
    t.header_save();
    w.m_colShotRow = t.column_index(Hdr::ShotRow);
    w.m_colStationRow = t.column_index(Hdr::StationRow);
    w.m_colBranch = t.column_index(Hdr::Branch);
    w.m_colOffset = t.column_index(Hdr::Offset);
    w.m_colAzimuth = t.column_index(Hdr::Azimuth);
    w.m_colPick = t.column_index(Hdr::Pick);
    w.m_pickRows = t.m_totalRows;
}

// The template body is visible only here, so other sources link to these two instantiations; a
// further worker type needs its own line.
template void pickTable_finishFor<DelayTimeJob_BigData_Thread>(DelayTimeJob_BigData_Thread&);
template void pickTable_finishFor<DelayTimeJob_Grid_Thread>(DelayTimeJob_Grid_Thread&);

void DelayTimeJob_BigData_Thread::pickTable_finish() { pickTable_finishFor(*this); }

// Points the worker at the current arrays of both sides. It runs at the start of every pass, so no
// pointer is carried over from the pass before.
void DelayTimeJob_BigData_Thread::views_take()
{
    for (auto& v : {&m_shotDelay, &m_shotVelocity, &m_stationDelay, &m_stationVelocity})
        std::fill(std::begin(*v), std::end(*v), nullptr);
    // Zero row counts make scan reject every pick if the return below is taken.
    m_shotRows = m_stationRows = 0;
    if (!m_shotSide || !m_stationSide || !m_shotSide->m_merge || !m_stationSide->m_merge) return;
    const DT_TableWrapper_Merge& shot = *m_shotSide->m_merge;
    const DT_TableWrapper_Merge& station = *m_stationSide->m_merge;
    // Refractors count from 1 and index 0 stays unused. Those above the smallest of these limits
    // keep null views, which scan skips.
    const int32_t top = std::min({m_refractorCount, shot.m_refractorCount, station.m_refractorCount, 7});
    for (int32_t n = 1; n <= top; ++n) {
        m_shotDelay[n] = shot.values(DT_TableWrapper_Merge::kPlaneDelayTime, n);
        m_shotVelocity[n] = shot.values(DT_TableWrapper_Merge::kPlaneVelocity, n);
        m_stationDelay[n] = station.values(DT_TableWrapper_Merge::kPlaneDelayTime, n);
        m_stationVelocity[n] = station.values(DT_TableWrapper_Merge::kPlaneVelocity, n);
    }
    m_shotKilled = m_shotSide->m_killed;
    m_stationKilled = m_stationSide->m_killed;
    m_shotCorrection[0] = m_shotSide->m_depthCorrection;
    m_shotCorrection[1] = m_shotSide->m_waterCorrection;
    m_stationCorrection[0] = m_stationSide->m_depthCorrection;
    m_stationCorrection[1] = m_stationSide->m_waterCorrection;
    m_shotEasting = m_shotSide->m_easting;
    m_shotNorthing = m_shotSide->m_northing;
    m_stationEasting = m_stationSide->m_easting;
    m_stationNorthing = m_stationSide->m_northing;
    m_shotRows = m_shotSide->m_rowCount;
    m_stationRows = m_stationSide->m_rowCount;
}

// Calls `apply` for each usable pick of this worker. Refractor and row numbers are checked before
// they index anything, so the handlers can index without checks of their own.
template <class Apply>
void DelayTimeJob_BigData_Thread::scan(Apply apply)
{
    const int32_t top = std::min(m_refractorCount, 7);
    const auto use = [&](int32_t n, int32_t s, int32_t r, float pick, float offset, float azimuth) {
        if (n < 1 || n > top || !m_shotDelay[n]) return;
        if (s < 0 || s >= m_shotRows || r < 0 || r >= m_stationRows) return;
        if (m_shotKilled[s] != 0 || m_stationKilled[r] != 0) return;
        // A pick without a finite time or offset is dropped, while a bad azimuth only becomes 0,
        // since it matters solely to the geometry misfit.
        if (!std::isfinite(pick) || !std::isfinite(offset)) return;
        apply(n, s, r, pick, offset, std::isfinite(azimuth) ? azimuth : 0.0f);
    };
    if (m_memoryMode) {
        if (!m_picks) return;
        const DelayTimeJob_BigData_Picks& p = *m_picks;
        // Workers share the arrays by interleaving: worker 1 of 4 takes picks 1, 5, 9 and so on.
        // The minimum of 1 keeps the loop advancing when the worker count is 0.
        const int64_t step = std::max(1, m_count);
        for (int64_t i = m_index; i < p.m_count; i += step)
            use(p.m_refractors[i], p.m_shotRows[i], p.m_stationRows[i], p.m_picks[i],
                static_cast<float>(p.m_offsets[i]), static_cast<float>(p.m_azimuths[i]) * 0.001f);
        return;
    }
    if (!m_pickTable) return;
    // The disk table holds only this worker's share, so all its rows are read, one block at a time
    // to bound memory.
    for (int64_t start = 0; start < m_pickRows; start += kDiskBlockRows) {
        const int64_t rows = std::min(kDiskBlockRows, m_pickRows - start);
        const auto block = m_pickTable->table_sequential(start, rows, true, false);
        Table& b = *block;
        const int32_t cs = b.column_index(Hdr::ShotRow, -1);
        const int32_t cr = b.column_index(Hdr::StationRow, -1);
        const int32_t cb = b.column_index(Hdr::Branch, -1);
        const int32_t co = b.column_index(Hdr::Offset, -1);
        const int32_t ca = b.column_index(Hdr::Azimuth, -1);
        const int32_t cp = b.column_index(Hdr::Pick, -1);
        if (cs < 0 || cr < 0 || cb < 0 || co < 0 || ca < 0 || cp < 0) return;
        for (int64_t i = 0; i < b.row_count(); ++i) {
            const auto u = static_cast<uint64_t>(i);
            use(b.getInt32(u, cb), b.getInt32(u, cs), b.getInt32(u, cr), b.getFloat(u, cp), b.getFloat(u, co),
                b.getFloat(u, ca));
        }
    }
}

void DelayTimeJob_BigData_Thread::run(DelayTimePass pass)
{
    if (m_shotSide) m_shotSide->clear();
    if (m_stationSide) m_stationSide->clear();
    views_take();
    m_residualSum = m_weightSum = m_divisor = 0.0;
    m_skippedVelocity = 0;
    // This return comes after the totals are zeroed, so a worker lacking a side reports nothing
    // rather than the previous pass's sums.
    if (!m_shotSide || !m_stationSide) return;
    const auto corrected = [this](int32_t s, int32_t r, float pick) {
        return pick + m_shotCorrection[0][s] + m_stationCorrection[0][r] + m_shotCorrection[1][s] +
               m_stationCorrection[1][r];
    };
    switch (pass) {
    case DelayTimePass::DelayTime:
        // Only this pass resets the histogram; after other passes it still holds the counts of the
        // last delay-time pass.
        m_histogram->fill(0);
        scan([&](int32_t n, int32_t s, int32_t r, float pick, float offset, float azimuth) {
            pickDelayTime(n, s, r, corrected(s, r, pick), offset, azimuth);
        });
        break;
    case DelayTimePass::Velocity:
        scan([&](int32_t n, int32_t s, int32_t r, float pick, float offset, float) {
            pickVelocity(n, s, r, corrected(s, r, pick), offset);
        });
        break;
    case DelayTimePass::Gradient:
        scan([&](int32_t n, int32_t s, int32_t r, float pick, float offset, float) {
            pickGradient(n, s, r, corrected(s, r, pick), offset);
        });
        break;
    // This pass takes picks without the depth and water corrections and leaves the residual totals
    // at zero.
    case DelayTimePass::GridVelocity: {
        VelocityGrid_DT* grids[8] = {};
        for (auto& [n, grid] : m_velocityGrids) {
            if (!grid) continue;
            grid->crude_reset();
            if (n >= 1 && n <= 7) grids[n] = grid.get();
        }
        scan([&](int32_t n, int32_t s, int32_t r, float pick, float offset, float) {
            VelocityGrid_DT* grid = grids[n];
            if (!grid) return;
            grid->crude_add(m_shotEasting[s], m_shotNorthing[s], offset, pick);
            grid->crude_add(m_stationEasting[r], m_stationNorthing[r], offset, pick);
        });
        break;
    }
    }
}

// Each end's delay is what remains of the pick after the other end's delay and the refractor leg.
// With offset 5000, mean velocity 10000, delays 30 and 40 and pick 580, the leg is 500 and the
// misfit 10; the shot is offered 40 and the station 50.
void DelayTimeJob_BigData_Thread::pickDelayTime(int32_t n, int32_t shot, int32_t station, float pick, float offset,
                                                float azimuth)
{
    const float ds = m_shotDelay[n][shot];
    const float dr = m_stationDelay[n][station];
    const float mean = 0.5f * (m_shotVelocity[n][shot] + m_stationVelocity[n][station]);
    if (!(mean > 0.0f) || !std::isfinite(mean)) {
        ++m_skippedVelocity;
        return;
    }
    const float leg = offset * 1000.0f / mean;
    const float e = std::fabs(ds + dr + leg - pick);
    if (!std::isfinite(e)) return;
    // Bins are one time unit wide, and the last one also collects every larger misfit.
    m_histogram->m_data[std::min<int64_t>(kHistogramBins - 1, static_cast<int64_t>(e))] += 1;
    const float w0 = static_cast<float>(m_weightScale);
    // The weight falls smoothly with misfit: 1 at zero, and a quarter where the misfit equals the
    // scale.
    const float q = w0 / (w0 + e);
    const float w = q * q;
    m_shotSide->addDelayTime(shot, n, std::clamp(pick - dr - leg, 1.0f, 2000.0f), e, w);
    m_stationSide->addDelayTime(station, n, std::clamp(pick - ds - leg, 1.0f, 2000.0f), e, w);
    m_residualSum += e;
    m_weightSum += w;
    m_divisor += 1.0;
    if (m_lastIteration) {
        // The distance by which the pick's leg time, at the mean velocity, exceeds the offset. In
        // the example above, 510 gives 5100, so 100 too far; the two ends receive it with opposite
        // signs.
        const float d = (pick - ds - dr) * mean * 0.001f - offset;
        const float east = d * std::cos(azimuth);
        const float north = d * std::sin(azimuth);
        m_stationSide->addGeometryMisfit(station, east, north, 1.0f);
        m_shotSide->addGeometryMisfit(shot, -east, -north, 1.0f);
    }
}

// Solves for one end's velocity while holding the other's, since the leg uses their mean. Offset
// 5000 and leg 500 give an apparent sum of 20000; with 9000 at the station, the shot is offered
// 11000. The totals here are weighted, unlike in the other passes.
void DelayTimeJob_BigData_Thread::pickVelocity(int32_t n, int32_t shot, int32_t station, float pick, float offset)
{
    const float ds = m_shotDelay[n][shot];
    const float dr = m_stationDelay[n][station];
    const float vs = m_shotVelocity[n][shot];
    const float vr = m_stationVelocity[n][station];
    const float mean = 0.5f * (vs + vr);
    if (!(mean > 0.0f) || !std::isfinite(mean)) {
        ++m_skippedVelocity;
        return;
    }
    const float leg = pick - ds - dr;
    // Written as a negated comparison so that a NaN leg is rejected too; short or negative legs
    // would give wild velocities.
    if (!(leg > 5.0f)) return;
    const float e = std::fabs(offset * 1000.0f / mean + ds + dr - pick);
    const float q = 50.0f / (e + 50.0f);
    const float w = q * q;
    const float apparent = offset * 2000.0f / leg;
    m_shotSide->addVelocity(shot, n, std::clamp(apparent - vr, 700.0f, 26000.0f), e, w);
    m_stationSide->addVelocity(station, n, std::clamp(apparent - vs, 700.0f, 26000.0f), e, w);
    m_residualSum += e * w;
    m_divisor += w;
}

// Offers both ends the same signed leg residual, modelled minus observed, scaled by 0.001. A
// modelled leg of 500 against an observed 490 gives r = 0.01 and e = 10; positive means the model
// velocity is too low for this pick.
void DelayTimeJob_BigData_Thread::pickGradient(int32_t n, int32_t shot, int32_t station, float pick, float offset)
{
    const float ds = m_shotDelay[n][shot];
    const float dr = m_stationDelay[n][station];
    const float mean = 0.5f * (m_shotVelocity[n][shot] + m_stationVelocity[n][station]);
    if (!(mean > 0.0f) || !std::isfinite(mean)) {
        ++m_skippedVelocity;
        return;
    }
    const float leg = pick - ds - dr;
    if (!(leg > 20.0f)) return;
    const float r = (offset * 1000.0f / mean - leg) * 0.001f;
    const float e = std::fabs(r) * 1000.0f;
    // Outliers are cut off here instead of being weighted down, which is why the picks that remain
    // all count with weight 1.
    if (!(e < 50.0f)) return;
    m_shotSide->addGradient(shot, n, r, e, 1.0f, offset);
    m_stationSide->addGradient(station, n, r, e, 1.0f, offset);
    m_residualSum += e;
    m_divisor += 1.0;
}

}  // namespace Tarnwick
