/*
 * Turns one worker's share of the picks into sums, histogram counts and grid entries for the job
 * to collect. The four passes share one reader, scan, which walks the disk table block by block,
 * drops unusable picks and hands the rest to a function the pass supplies. scan reloads the shot
 * and station coordinates that this function looks up by row. Outside the crude pass, a pick time
 * is corrected for depth and water at both ends and set against the delay times of the two
 * solutions. The pick table must be created, filled and finished before run.
 */
#include "data/Job/delaytimejob_grid_thread.h"

#include "data/DelayTime/delaytime_grid.h"
#include "data/DelayTime/dtj_wrapper.h"
#include "data/DelayTime/velocitygrid_dt.h"
#include "data/Job/delaytimejob_bigdata_thread.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/disktable.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>

namespace Tarnwick {

DelayTimeJob_Grid_Thread::DelayTimeJob_Grid_Thread() : m_histogram(std::make_shared<Array_I64_1D>(kHistogramBins)) {}

DelayTimeJob_Grid_Thread::~DelayTimeJob_Grid_Thread()
{
    // The table first: it writes and closes its files in the folder.
    m_pickTable.reset();
    DelayTimeJob_BigData_Thread::scratch_remove(m_scratchFolder, m_scratchOwned);
}

bool DelayTimeJob_Grid_Thread::pickTable_create()
{
    return DelayTimeJob_BigData_Thread::pickTable_make("DelayTimeJob_Grid", m_index, m_scratchFolder, m_scratchOwned,
                                                       m_pickTable);
}

// scan reads rows up to m_pickRows, which starts at 0, so until that count is set a pass finds no
// picks.
void DelayTimeJob_Grid_Thread::pickTable_finish() { pickTable_finishFor(*this); }

// Copies the coordinates once per scan, so the loop over the picks reads plain vectors. Entry r
// belongs to table row r, and the pick table's row numbers index these vectors directly.
void DelayTimeJob_Grid_Thread::coordinates_take()
{
    const auto take = [](const std::shared_ptr<Table>& t, std::vector<double>& x, std::vector<double>& y) {
        x.clear();
        y.clear();
        if (!t) return;
        const int32_t ce = t->column_add(Hdr::Easting, ColumnType::Double);
        const int32_t cn = t->column_add(Hdr::Northing, ColumnType::Double);
        const auto rows = static_cast<size_t>(std::max<int64_t>(0, t->row_count()));
        x.resize(rows);
        y.resize(rows);
        for (size_t r = 0; r < rows; ++r) {
            x[r] = t->getDouble(r, ce);
            y[r] = t->getDouble(r, cn);
        }
    };
    take(m_shotTable, m_shotX, m_shotY);
    take(m_stationTable, m_stationX, m_stationY);
}

// Calls apply for each pick that passes the filters. By then the refractor and both rows are
// within the solutions and the coordinate vectors, so apply can index them without checks of its
// own.
template <class Apply>
void DelayTimeJob_Grid_Thread::scan(bool skipKilled, Apply apply)
{
    m_skippedNoTime = 0;
    m_skippedRefractor = 0;
    if (!m_pickTable || !m_shotSolution || !m_stationSolution) return;
    coordinates_take();
    // The smallest of the three counts wins, since a pick needs a plane in both solutions: with
    // counts of 3, 3 and 2, picks of refractor 3 are skipped and counted.
    const int32_t top = std::min({m_refractorCount, m_shotSolution->m_refractorCount,
                                  m_stationSolution->m_refractorCount});
    const int32_t shots = std::min<int32_t>(m_shotSolution->m_rowCount, static_cast<int32_t>(m_shotX.size()));
    const int32_t stations =
        std::min<int32_t>(m_stationSolution->m_rowCount, static_cast<int32_t>(m_stationX.size()));
    const bool* shotKilled = m_shotSolution->m_killed->m_data;
    const bool* stationKilled = m_stationSolution->m_killed->m_data;
    // The table is read in blocks to bound the memory in use; 600000 picks come as two blocks of
    // 262144 rows and one of 75712.
    for (int64_t start = 0; start < m_pickRows; start += kDiskBlockRows) {
        const int64_t rows = std::min(kDiskBlockRows, m_pickRows - start);
        const auto block = m_pickTable->table_sequential(start, rows, true, false);
        Table& b = *block;
        const int32_t cs = b.column_index(Hdr::ShotRow, -1);
        const int32_t ct = b.column_index(Hdr::StationRow, -1);
        const int32_t cb = b.column_index(Hdr::Branch, -1);
        const int32_t co = b.column_index(Hdr::Offset, -1);
        const int32_t ca = b.column_index(Hdr::Azimuth, -1);
        const int32_t cp = b.column_index(Hdr::Pick, -1);
        if (cs < 0 || ct < 0 || cb < 0 || co < 0 || ca < 0 || cp < 0) return;
        for (int64_t i = 0; i < b.row_count(); ++i) {
            const auto u = static_cast<uint64_t>(i);
            const int32_t r = b.getInt32(u, cb);
            const int32_t s = b.getInt32(u, cs);
            const int32_t t = b.getInt32(u, ct);
            if (r < 1) continue;
            if (r > top) {
                ++m_skippedRefractor;
                continue;
            }
            // The range test has to come before the killed test, which uses both rows as array
            // indexes.
            if (s < 0 || s >= shots || t < 0 || t >= stations) continue;
            if (skipKilled && (shotKilled[s] || stationKilled[t])) continue;
            const float pick = b.getFloat(u, cp);
            const float offset = b.getFloat(u, co);
            if (!std::isfinite(pick) || !std::isfinite(offset)) continue;
            const float azimuth = b.getFloat(u, ca);
            apply(r, s, t, pick, offset, std::isfinite(azimuth) ? azimuth : 0.0f);
        }
    }
}

void DelayTimeJob_Grid_Thread::run(GridPass pass)
{
    switch (pass) {
    case GridPass::Crude: computeGridVelocities(); break;
    case GridPass::Velocity: computeV_Grid(); break;
    case GridPass::DelayTime: computeDT(); break;
    case GridPass::Azimuth: computeAzimuth(); break;
    }
}

// Each accepted pick is added twice, at the shot and at the station, with the same offset and
// time. The solutions are needed too, because scan takes its row limits from them.
void DelayTimeJob_Grid_Thread::computeGridVelocities()
{
    VelocityGrid_DT* grids[DTJ_Wrapper::kMaxRefractors + 1] = {};
    for (auto& [n, grid] : m_crudeGrids) {
        if (!grid) continue;
        grid->crude_reset();
        if (n >= 1 && n <= DTJ_Wrapper::kMaxRefractors) grids[n] = grid.get();
    }
    scan(false, [&](int32_t r, int32_t s, int32_t t, float pick, float offset, float) {
        VelocityGrid_DT* grid = grids[r];
        if (!grid) return;
        grid->crude_add(m_shotX[s], m_shotY[s], offset, pick);
        grid->crude_add(m_stationX[t], m_stationY[t], offset, pick);
    });
}

// Removes both delay times from the corrected time of a pick and hands the remainder, the observed
// time along the refractor, to the grid's analysis. A corrected time of 480 with delay times 120
// and 100 leaves 260.
void DelayTimeJob_Grid_Thread::computeV_Grid()
{
    // Zeroed before the guard, so that a pass that cannot run reports empty sums and not those of
    // the pass before.
    m_residualSum = m_weightSum = m_pickTotal = 0.0;
    if (!m_grid || !m_shotSolution || !m_stationSolution) return;
    DelayTime_Grid& grid = *m_grid;
    grid.analysis_reset();
    if (m_refractorCount >= 1) {
        const auto v = grid.grid(1, "Velocity");
        // In one write: the workers print at the same time.
        std::ostringstream line;
        line << "DelayTimeJob_Grid_Thread::computeV_Grid()" << " min " << v->min() << "   max " << v->max() << "\n";
        std::cout << line.str() << std::flush;
    }
    DTJ_Wrapper& shot = *m_shotSolution;
    DTJ_Wrapper& station = *m_stationSolution;
    for (auto* w : {&shot, &station}) {
        w->compute_depth_correction();
        w->compute_water_correction(m_waterVelocity);
    }
    const double* shotDepth = shot.m_depthCorrection->m_data;
    const double* shotWater = shot.m_waterCorrection->m_data;
    const double* stationDepth = station.m_depthCorrection->m_data;
    const double* stationWater = station.m_waterCorrection->m_data;
    const auto errorScale = static_cast<float>(m_weightScale);
    int64_t noTime = 0;
    scan(true, [&](int32_t r, int32_t s, int32_t t, float pick, float, float) {
        const auto corrected =
            static_cast<float>(shotDepth[s] + stationDepth[t] + pick + (shotWater[s] + stationWater[t]));
        const float observed = corrected - shot.plane(DTJ_Wrapper::kDelayTime, r)[s] -
                               station.plane(DTJ_Wrapper::kDelayTime, r)[t];
        // Written as a negated comparison so that a NaN, for which every ordered comparison is
        // false, is dropped along with times of 5 or less.
        if (!(observed > 5.0f)) return;
        const float e = grid.analysis_accumulate(r, m_shotX[s], m_shotY[s], m_stationX[t], m_stationY[t], observed,
                                                 errorScale);
        if (e == DelayTime_Grid::kNoTime) {
            ++noTime;
            return;
        }
        m_residualSum += e;
        m_weightSum += 1.0;
        m_pickTotal += 1.0;
    });
    m_skippedNoTime = noTime;
}

// Collects what new delay times need without changing the current ones, so all picks of an
// iteration are judged against the same values. kSumDelayTime over kSumWeight is the weighted mean
// estimate; that division is not done here.
void DelayTimeJob_Grid_Thread::computeDT()
{
    m_residualSum = m_weightSum = m_pickTotal = 0.0;
    m_histogram->fill(0);
    if (!m_grid || !m_shotSolution || !m_stationSolution) return;
    DTJ_Wrapper& shot = *m_shotSolution;
    DTJ_Wrapper& station = *m_stationSolution;
    for (auto* w : {&shot, &station}) {
        w->clear_sums();
        w->compute_depth_correction();
        w->compute_water_correction(m_waterVelocity);
    }
    DelayTime_Grid& grid = *m_grid;
    const double* shotDepth = shot.m_depthCorrection->m_data;
    const double* shotWater = shot.m_waterCorrection->m_data;
    const double* stationDepth = station.m_depthCorrection->m_data;
    const double* stationWater = station.m_waterCorrection->m_data;
    int64_t* histogram = m_histogram->m_data;
    const auto c = static_cast<float>(m_weightScale);
    // The geometry sums of all refractors go into plane 1, one set per shot or station. With no
    // refractors the index falls to 0, and scan then delivers no picks.
    float* shotCos = shot.plane(DTJ_Wrapper::kGeometryCos, std::min(1, shot.m_refractorCount));
    float* shotSin = shot.plane(DTJ_Wrapper::kGeometrySin, std::min(1, shot.m_refractorCount));
    float* shotMisfits = shot.plane(DTJ_Wrapper::kGeometryCount, std::min(1, shot.m_refractorCount));
    float* stationCos = station.plane(DTJ_Wrapper::kGeometryCos, std::min(1, station.m_refractorCount));
    float* stationSin = station.plane(DTJ_Wrapper::kGeometrySin, std::min(1, station.m_refractorCount));
    float* stationMisfits = station.plane(DTJ_Wrapper::kGeometryCount, std::min(1, station.m_refractorCount));
    int64_t noTime = 0;
    scan(true, [&](int32_t r, int32_t s, int32_t t, float pick, float offset, float azimuth) {
        const float ds = shot.plane(DTJ_Wrapper::kDelayTime, r)[s];
        const float dt = station.plane(DTJ_Wrapper::kDelayTime, r)[t];
        const float f = m_anisotropic
                            ? grid.path_time_anisotropic(r, m_shotX[s], m_shotY[s], m_stationX[t], m_stationY[t])
                            : grid.path_time(r, m_shotX[s], m_shotY[s], m_stationX[t], m_stationY[t]);
        if (f == DelayTime_Grid::kNoTime) {
            ++noTime;
            return;
        }
        const auto corrected =
            static_cast<float>(shotDepth[s] + stationDepth[t] + pick + (shotWater[s] + stationWater[t]));
        const float e = std::fabs(ds + dt + f - corrected);
        // A single NaN would spoil the sums of a whole shot and station, and it cannot be turned
        // into a bin number.
        if (!std::isfinite(e)) return;
        // Bins are one time unit wide and the last one takes the rest: a misfit of 7.8 goes to bin
        // 7, one of 75 to bin 59.
        ++histogram[std::min<int64_t>(kHistogramBins - 1, static_cast<int64_t>(e))];
        // The weight is 1 for a perfect fit and falls with the misfit: with c = 100, e = 100 gives
        // q = 0.5 and w = 0.25. A smaller c in later iterations makes outliers count less.
        const float q = c / (c + e);
        const float w = q * q;
        shot.plane(DTJ_Wrapper::kCount, r)[s] += 1.0f;
        shot.plane(DTJ_Wrapper::kSumWeight, r)[s] += w;
        // The shot's estimate is what remains after the station's delay time and the path time,
        // held between 1 and 2000 so one bad pick cannot pull it far: 480 - 100 - 250 gives 130.
        shot.plane(DTJ_Wrapper::kSumDelayTime, r)[s] += w * std::min(2000.0f, std::max(1.0f, corrected - dt - f));
        shot.plane(DTJ_Wrapper::kSumAbsResidual, r)[s] += e;
        station.plane(DTJ_Wrapper::kCount, r)[t] += 1.0f;
        station.plane(DTJ_Wrapper::kSumWeight, r)[t] += w;
        station.plane(DTJ_Wrapper::kSumDelayTime, r)[t] += w * std::min(2000.0f, std::max(1.0f, corrected - ds - f));
        station.plane(DTJ_Wrapper::kSumAbsResidual, r)[t] += e;
        m_residualSum += e;
        m_weightSum += w;
        m_pickTotal += 1.0;
        // The offset the observed refractor time implies at the path's mean
        // velocity, less the true one; a path time of about 0 (a shot on its
        // station) implies none.
        if (m_lastIteration && f > 1e-6f) {
            // With an offset of 1000, a path time of 200 and an observed refractor time of 210, d
            // is 1000 * 210 / 200 - 1000 = 50.
            const float d = offset * (corrected - ds - dt) / f - offset;
            const float east = std::cos(azimuth) * d;
            const float north = std::sin(azimuth) * d;
            stationCos[t] += east;
            stationSin[t] += north;
            stationMisfits[t] += 1.0f;
            // The shot gets the opposite sign, since moving it backwards along the line changes
            // the offset as much as moving the station forwards.
            shotCos[s] -= east;
            shotSin[s] -= north;
            shotMisfits[s] += 1.0f;
        }
    });
    m_skippedNoTime = noTime;
}

void DelayTimeJob_Grid_Thread::computeAzimuth()
{
    // The branches are reset before the guard, including those whose number is out of range below,
    // so no ratios of an earlier pass survive.
    for (auto& [n, branch] : m_nodeBranches)
        if (branch) branch->reset();
    if (!m_shotSolution || !m_stationSolution) return;
    DTJ_Wrapper& shot = *m_shotSolution;
    DTJ_Wrapper& station = *m_stationSolution;
    DelayTime_Grid_AnisotropyNode_Branch* branches[DTJ_Wrapper::kMaxRefractors + 1] = {};
    for (auto& [n, branch] : m_nodeBranches)
        if (branch && n >= 1 && n <= DTJ_Wrapper::kMaxRefractors) branches[n] = branch.get();
    const double* shotDepth = shot.m_depthCorrection->m_data;
    const double* shotWater = shot.m_waterCorrection->m_data;
    const double* stationDepth = station.m_depthCorrection->m_data;
    const double* stationWater = station.m_waterCorrection->m_data;
    scan(true, [&](int32_t r, int32_t s, int32_t t, float pick, float, float) {
        DelayTime_Grid_AnisotropyNode_Branch* branch = branches[r];
        if (!branch) return;
        const auto corrected =
            static_cast<float>(shotDepth[s] + stationDepth[t] + pick + (shotWater[s] + stationWater[t]));
        const float observed = corrected - shot.plane(DTJ_Wrapper::kDelayTime, r)[s] -
                               station.plane(DTJ_Wrapper::kDelayTime, r)[t];
        if (m_isotropicRatios)
            branch->add_pick_isotropic(m_shotX[s], m_shotY[s], m_stationX[t], m_stationY[t], observed);
        else
            branch->add_pick(m_shotX[s], m_shotY[s], m_stationX[t], m_stationY[t], observed);
    });
}

}  // namespace Tarnwick
