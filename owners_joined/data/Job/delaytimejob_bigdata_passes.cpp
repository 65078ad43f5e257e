// The passes of the ungridded delay-time job over all picks, and the
// conditioning of the refractor velocities between them.

#include "data/Job/delaytimejob_bigdata.h"

#include "data/DelayTime/branch.h"
#include "data/DelayTime/delaytime_strings.h"
#include "data/DelayTime/delaytime_velocitylimits.h"
#include "data/DelayTime/dt_tablewrapper_merge.h"
#include "data/DelayTime/model_dt.h"
#include "data/DelayTime/velocitygrid_dt.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <system_error>
#include <thread>

namespace Tarnwick {

namespace {

// Runs the update rounds of the delay-time inversion for the shots and stations of a merge, and
// prepares the results for the next round. A pass resets the sums of both wrappers, lets the
// workers go through their picks on threads, collects the sums after the join and then updates
// delay times or velocities. The same values live in two places, the wrappers' own data and the
// shot and station tables: interpolation, compression, smoothing and gridding work on the tables.
// So the wrappers are saved before such a step and loaded again after it, otherwise the next save
// would overwrite its result. The velocity passes end in one shared step that compresses, smooths
// and clips the velocities and brings both places into agreement.
const char* kSource = "data/Job/delaytimejob_bigdata_passes";
// Upper limit handed over for the count column in the low-fold interpolation; it is so high that
// in practice only m_minFold decides.
constexpr double kLowFoldCeiling = 1000000000.0;

// The same names serve as table columns and as model grids, so both must be built here. Refractor
// numbers start at 1.
std::string columnName(int32_t key, int32_t n) { return DT_Strings::instance().name(key, n); }

}  // namespace

// ============================================================================
// Fan-out and join
// ============================================================================

void DelayTimeJob_BigData::workers_run(size_t workers, const std::function<void(size_t)>& run,
                                       const std::function<void()>& cannotStart, int32_t staggerMs)
{
    // Returns only when every worker is done, so `run` and whatever it captures by reference
    // outlive the threads. `run` must let no exception out: on a std::thread that ends the
    // program.
    std::vector<std::thread> threads;
    // With the room reserved, emplace_back moves no running threads, and a failed thread start
    // leaves the vector as it was.
    threads.reserve(workers);
    for (size_t i = 0; i < workers; ++i) {
        try {
            // `i` is captured by value because the loop changes it while the thread may not have
            // read it yet.
            threads.emplace_back([&run, i] { run(i); });
        } catch (const std::system_error&) {
            // The worker's picks are then done here, after the others started.
            cannotStart();
            // Blocks the loop until this share is finished, so workers with a higher index start
            // only afterwards.
            run(i);
        }
        // The wait follows each worker, the last one too: 8 workers at 10 ms add at least 80 ms to
        // the pass.
        if (staggerMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(staggerMs));
    }
    for (auto& t : threads) t.join();
}

// One round over all picks. The caller resets the wrappers' sums beforehand where it needs fresh
// ones, and reads residual / divisor as the mean residual of the round.
void DelayTimeJob_BigData::fanOut(DelayTimePass pass, double weightScale, bool lastIteration, int32_t iteration,
                                  double& residual, double& divisor)
{
    // Everything a worker needs is set before its thread starts and its results are read after the
    // join, so these fields need no lock.
    for (auto& w : m_workers) {
        w->m_weightScale = weightScale;
        w->m_lastIteration = lastIteration;
        w->m_waterVelocity = m_waterVelocity;
        // The other passes leave the worker's iteration number as it was, whatever the caller
        // hands in.
        if (pass == DelayTimePass::DelayTime) w->m_iteration = iteration;
    }
    workers_run(
        m_workers.size(), [this, pass](size_t i) { m_workers[i]->run(pass); },
        [this] {
            // insert().second is true only when the key was not there yet, which keeps this to one
            // report over many rounds. It runs on the calling thread, so the set needs no lock.
            if (m_saidOnce.insert("thread").second)
                VELMORA_REPORT("DelayTimeJob_BigData: a worker thread cannot start; its picks run on the job thread");
        },
        pass == DelayTimePass::GridVelocity ? 10 : 0);

    residual = 0.0;
    // Starting a little above zero keeps the caller's division defined when no pick counted: 0.0 /
    // 0.0001 gives a mean of 0 instead of NaN.
    divisor = 0.0001;
    int64_t skipped = 0;
    // Cleared once per delay-time pass before the workers' histograms are appended, so the model
    // shows the latest iteration and not a total over all of them.
    if (pass == DelayTimePass::DelayTime) m_model->histogram()->fill(0);
    for (auto& w : m_workers) {
        if (pass == DelayTimePass::DelayTime) m_model->histogram_append(w->m_histogram);
        residual += w->m_residualSum;
        divisor += w->m_divisor;
        skipped += w->m_skippedVelocity;
        // Each worker's own shot and station sums are handed on here, one worker after another on
        // the calling thread. The update of delay times or velocities must therefore come after
        // fanOut.
        w->m_shotSide->flush();
        w->m_stationSide->flush();
    }
    if (skipped > 0)
        std::cout << "DelayTimeJob_BigData::fanOut " << skipped
                  << " picks skipped: the mean velocity of their shot and station is not a positive number"
                  << std::endl;
}

// ============================================================================
// Helpers of the passes
// ============================================================================

void DelayTimeJob_BigData::corrections_compute()
{
    // The water correction uses the same m_waterVelocity that fanOut gives the workers, so a
    // changed velocity needs this call again before the next pass.
    for (auto& side : {m_shotWrapper, m_stationWrapper}) {
        side->computeDepthCorrection();
        side->computeWaterCorrection(m_waterVelocity);
    }
}

void DelayTimeJob_BigData::updateStamp(double error)
{
    // Keeps the latest mean residual and the time with the model; each iteration overwrites the
    // values of the one before.
    DataStore& description = *m_model->dataStore();
    description.value_set_double("UpdateError", error);
    description.value_set("UpdateTime", date_time_now_text());
}

void DelayTimeJob_BigData::lowFold_interpolate(Interpolator_Geometry& interpolator, int32_t key, double high)
{
    // Works on the table columns alone. Callers save the wrappers first, so that the counts and
    // values are current, and copy the result back afterwards.
    for (int32_t n = 1; n <= m_refractorCount; ++n)
        interpolator.interpolate(columnName(key, n), 1.0, high, columnName(DT_Strings::kCount, n), m_minFold,
                                 kLowFoldCeiling);
}

void DelayTimeJob_BigData::polygon_extrapolate()
{
    if (!m_polygonExtrapolation) return;
    const auto polygon = m_merge->polygon();
    // A polygon needs three points to enclose an area; with fewer, the velocities stay as the
    // interpolation left them.
    if (!polygon || polygon->pointCount() < 3) return;
    for (int32_t n = 1; n <= m_refractorCount; ++n) {
        const std::string name = columnName(DT_Strings::kVelocity, n);
        m_model->grid_CreateFromPoints(name, polygon);
        const auto grid = m_model->grid_get(name);
        // Brings the grid's limits up to date before the next line prints them.
        grid->update_min_max();
        std::cout << name << " min " << grid->min() << "   max " << grid->max() << std::endl;
        m_model->grid_CreateFromPointsInPolygon(name, 0.0f, false, polygon, 2, , 0, 0.0, 0.0);
    }
}

void DelayTimeJob_BigData::print_avg_dt(const std::string& label)
{
    print_avg(DT_Strings::kDelayTime, "print_avg_dt ", label);
}

void DelayTimeJob_BigData::print_avg_vel(const std::string& label)
{
    print_avg(DT_Strings::kVelocity, "print_avg_vel ", label);
}

void DelayTimeJob_BigData::print_avg(int32_t key, const char* prefix, const std::string& label)
{
    // Diagnostic output only: mean, minimum and maximum per refractor, read from the tables.
    // Wrapper changes that have not been saved do not show here.
    for (int32_t n = 1; n <= m_refractorCount; ++n) {
        const std::string name = columnName(key, n);
        const auto shot = m_shotTable->column_range(name, false);
        const auto station = m_stationTable->column_range(name, false);
        std::cout << prefix << label <<  << "   b " << n << "   SHOT (" << m_shotTable->column_mean(name, false)
                  << ", " << shot->min << ", " << shot->max << ") =========  STATION ("
                  << m_stationTable->column_mean(name, false) << ", " << station->min << ", " << station->max << ")"
                  << std::endl;
    }
}

// ============================================================================
// The passes
// ============================================================================

void DelayTimeJob_BigData::computeGridVelocities(int32_t compressionMethod)
{
    // Takes velocities and delay times from grids the workers fill, instead of updating the values
    // at each shot and station. The residual and divisor of the pass are not used.
    setCurrent("Compute grid velocities");
    double residual = 0.0;
    double divisor = 0.0;
    fanOut(DelayTimePass::GridVelocity, 100.0, false, 0, residual, divisor);
    for (int32_t n = 1; n <= m_refractorCount; ++n) {
        const auto it = m_velocityGrids.find(n);
        // A refractor without a grid keeps the values its tables already hold.
        if (it == m_velocityGrids.end() || !it->second) continue;
        VelocityGrid_DT& grid = *it->second;
        // Every worker fills a grid of its own, so the pass needs no shared one. The common grid
        // is emptied, takes in all of them and is finished only after the last merge.
        grid.crude_reset();
        for (auto& w : m_workers) {
            const auto own = w->m_velocityGrids.find(n);
            if (own != w->m_velocityGrids.end() && own->second) grid.crude_merge(*own->second);
        }
        grid.crude_finish();
        grid.velocity_to_table(m_shotTable);
        grid.velocity_to_table(m_stationTable);
        grid.delay_to_table(m_shotTable);
        grid.delay_to_table(m_stationTable);
    }
    // Has to come before the compression step, which begins by saving the wrappers to the tables
    // and would otherwise put the old values over the ones just gridded.
    m_stationWrapper->loadAllFromTable();
    m_shotWrapper->loadAllFromTable();
    compressAndSyncVelocities(compressionMethod);
}

void DelayTimeJob_BigData::computeDT(int32_t iterations)
{
    // Each iteration measures the residuals, updates both sides, balances their means, and then
    // fills low-fold points and optionally smooths. The state it leaves is the start of the next
    // iteration.
    setCurrent("Compute DT ");
    corrections_compute();
    m_shotWrapper->initDelayTimes();
    m_stationWrapper->initDelayTimes();
    Interpolator_Geometry interpolator(1000.0, m_shotTable, m_stationTable);
    double a = 0.0;
    for (int32_t i = 1; i <= iterations; ++i) {
        m_shotWrapper->resetSums();
        m_stationWrapper->resetSums();
        double residual = 0.0;
        double divisor = 0.0;
        // The weight scale narrows as the solution settles, down to a floor of 30: 100 in
        // iteration 1, 66.7 in iteration 2, 50 in iteration 3, and 30 from iteration 6 on, where
        // 200 / 7 would give 28.6.
        fanOut(DelayTimePass::DelayTime, std::max(200.0 / (i + 1), 30.0), i == iterations, i, residual, divisor);
        a = residual / divisor;
        std::cout << "DelayTimeJob_BigData::computeDT " << " iter " << i << " avg " << a << std::endl;
        stamp_set(*m_model, "Ungridded, iteration " + std::to_string(i + 1), m_pickName, a);
        updateStamp(a);

        // The first update starts from the initial delay times and gets the smaller factor, 0.5;
        // later ones get 0.9.
        const double damping = i == 1 ? 0.5 : 0.9;
        m_stationWrapper->updateDT(m_minFold, damping);
        m_shotWrapper->updateDT(m_minFold, damping);
        // The same condition gave the workers their last-iteration flag in this round, so the
        // geometry error is computed from the sums of that round.
        if (i == iterations) {
            m_shotWrapper->computeGeometryError();
            m_stationWrapper->computeGeometryError();
        }
        // Only the sums of shot and station delay times are seen by the picks:
        // the two sides share their mean.
        for (int32_t n = 1; n <= m_refractorCount; ++n) {
            const double shots = m_shotWrapper->meanDelayTime(n);
            const double stations = m_stationWrapper->meanDelayTime(n);
            // With a shot mean of 12 and a station mean of 20, k is 16: shots move by +4 and
            // stations by -4. Each sum of a shot and a station delay time, and with it the fit to
            // the picks, stays the same.
            const double k = (shots + stations) / 2.0;
            m_shotWrapper->shiftDelayTimes(n, k - shots);
            m_stationWrapper->shiftDelayTimes(n, k - stations);
        }
        // The interpolation below reads the tables, so the shifted delay times must be there
        // first.
        m_stationWrapper->saveAllToTable();
        m_shotWrapper->saveAllToTable();
        lowFold_interpolate(interpolator, DT_Strings::kDelayTime, 10000.0);
        for (int32_t n = 1; n <= m_refractorCount; ++n) {
            // Brings the interpolated delay times back into the wrappers; without it the next save
            // would undo them.
            m_shotWrapper->copyFromTableToData_Value(DT_TableWrapper_Merge::kPlaneDelayTime, n);
            m_stationWrapper->copyFromTableToData_Value(DT_TableWrapper_Merge::kPlaneDelayTime, n);
        }
        // Comes last because it reads the interpolated columns; it reloads the wrappers itself.
        if (m_smoothDT) smoothDelayTimes();
    }
    m_shotWrapper->saveAllToTable();
    m_stationWrapper->saveAllToTable();
    m_model->history_add(format_c("Delay time update: %f", a), false, false, false);
}

void DelayTimeJob_BigData::smoothDelayTimes()
{
    // Averages shots and stations together on one grid per refractor, then gives every point the
    // value of its cell. Delay times are thus smoothed across both tables, not within each alone.
    const double radius = m_smoothDTRadius;
    auto bx = std::make_shared<Bounds>();
    auto by = std::make_shared<Bounds>();
    Table::geometry_bounds(m_shotTable, bx, by);
    Table::geometry_bounds(m_stationTable, bx, by);
    if (!bx->valid || !by->valid) return;
    // A margin of two radii on every side and cells of a fifth of the radius put the outermost
    // points ten cells inside the grid.
    const double west = bx->min - 2.0 * radius;
    const double south = by->min - 2.0 * radius;
    const double cell = 0.2 * radius;
    // For a radius of 500 and eastings from 0 to 10000, west is -1000 and cell is 100, so nx =
    // 12000 / 100 + 2 = 122.
    const int32_t nx = truncate_index((bx->max + 2.0 * radius - west) / cell) + 2;
    const int32_t ny = truncate_index((by->max + 2.0 * radius - south) / cell) + 2;
    // Coordinates so far apart that the cells would not fit in memory say
    // nothing a smoothing of this radius could use.
    if (static_cast<int64_t>(nx) * ny > VelocityGrid_DT::kMaxCells) {
        if (m_saidOnce.insert("smooth").second)
            VELMORA_REPORT("DelayTimeJob_BigData: the survey is too wide for delay-time smoothing of radius " +
                           std::to_string(radius));
        // Only the smoothing is dropped; the delay times stay as interpolated and the iterations
        // go on.
        return;
    }
    const auto nodeOf = [&](const Table& t, int32_t ce, int32_t cn, uint64_t row, int32_t& i, int32_t& j) {
        Table& table = const_cast<Table&>(t);
        i = truncate_index((table.getDouble(row, ce) - west) / cell);
        j = truncate_index((table.getDouble(row, cn) - south) / cell);
        // Cells with index 0 are refused as well as those outside. Such a row neither adds to the
        // grid nor gets a smoothed value.
        return i > 0 && i < nx && j > 0 && j < ny;
    };
    for (int32_t n = 1; n <= m_refractorCount; ++n) {
        const std::string delayName = columnName(DT_Strings::kDelayTime, n);
        const std::string countName = columnName(DT_Strings::kCount, n);
        const std::string errorName = columnName(DT_Strings::kError, n);
        Interpolator_EmptyGrid grid(nx, ny, true);
        for (const auto& t : {m_shotTable, m_stationTable}) {
            const int32_t ce = t->column_index(Hdr::Easting, -1);
            const int32_t cn = t->column_index(Hdr::Northing, -1);
            const int32_t cd = t->column_index(delayName, -1);
            const int32_t cc = t->column_index(countName, -1);
            const int32_t cr = t->column_index(errorName, -1);
            // The error column is optional, unlike the others: without it the error counts as 0
            // and the weight is the count alone.
            if (ce < 0 || cn < 0 || cd < 0 || cc < 0) continue;
            for (int64_t r = 0; r < t->row_count(); ++r) {
                const auto row = static_cast<uint64_t>(r);
                const double count = t->getDouble(row, cc);
                int32_t i = 0;
                int32_t j = 0;
                // Written as a negation so that a NaN count is skipped too. Points with 5 picks or
                // fewer do not shape the grid, but the second loop still gives them a smoothed
                // delay time.
                if (!(count > 5.0) || !nodeOf(*t, ce, cn, row, i, j)) continue;
                const double error = cr >= 0 ? t->getDouble(row, cr) : 0.0;
                // Many picks and a small error weigh most: 20 picks with an error of 3 weigh 20 /
                // 4 = 5, with an error of 0 they weigh 20. The added 1 avoids a division by zero.
                grid.add(i, j, t->getFloat(row, cd), static_cast<float>(count / (error + 1.0)));
            }
        }
        auto smoothed = grid.compute(10, true);
        smoothed->smooth(5);
        for (const auto& t : {m_shotTable, m_stationTable}) {
            const int32_t ce = t->column_index(Hdr::Easting, -1);
            const int32_t cn = t->column_index(Hdr::Northing, -1);
            if (ce < 0 || cn < 0) continue;
            const int32_t cd = t->column_add(delayName, ColumnType::Float);
            for (int64_t r = 0; r < t->row_count(); ++r) {
                const auto row = static_cast<uint64_t>(r);
                int32_t i = 0;
                int32_t j = 0;
                if (!nodeOf(*t, ce, cn, row, i, j)) continue;
                // Keeps the lookup inside the smoothed array, whose own lengths are the limit here
                // rather than nx and ny.
                const int32_t u = std::min(i, smoothed->length1 - 1);
                const int32_t v = std::min(j, smoothed->length2 - 1);
                t->putDouble(row, cd, smoothed->get(u, v));
            }
        }
    }
    // The smoothed values are only in the tables so far; computeDT saves the wrappers again and
    // would write the unsmoothed ones back.
    m_shotWrapper->loadAllFromTable();
    m_stationWrapper->loadAllFromTable();
}

void DelayTimeJob_BigData::velocities_fill_gaps(Interpolator_Geometry& interpolator)
{
    // Low-fold points are filled before the polygon step, so that the extrapolation starts from
    // the repaired velocities. Both change the tables, hence the copy back into the wrappers.
    lowFold_interpolate(interpolator, DT_Strings::kVelocity, 30000.0);
    polygon_extrapolate();
    for (int32_t n = 1; n <= m_refractorCount; ++n) {
        m_shotWrapper->copyFromTableToData_Value(DT_TableWrapper_Merge::kPlaneVelocity, n);
        m_stationWrapper->copyFromTableToData_Value(DT_TableWrapper_Merge::kPlaneVelocity, n);
    }
}

void DelayTimeJob_BigData::computeV_UseShtStation(int32_t iterations, int32_t compressionMethod)
{
    setCurrent("Compute V ");
    print_avg_dt("DelayTimeJob_BigData::computeV_UseShtStation enter ");
    print_avg_vel("DelayTimeJob_BigData::computeV_UseShtStation enter ");
    corrections_compute();
    // Starts from what the tables hold, so changes other steps made there are taken up and unsaved
    // wrapper values are dropped.
    m_stationWrapper->loadAllFromTable();
    m_shotWrapper->loadAllFromTable();
    Interpolator_Geometry interpolator(1000.0, m_shotTable, m_stationTable);
    double a = 0.0;
    for (int32_t i = 1; i <= iterations; ++i) {
        m_shotWrapper->resetSums();
        m_stationWrapper->resetSums();
        double residual = 0.0;
        double divisor = 0.0;
        // Unlike the delay-time pass, the weight scale stays at 50 in every iteration and no round
        // is marked as the last.
        fanOut(DelayTimePass::Velocity, 50.0, false, i, residual, divisor);
        a = residual / divisor;
        std::cout << "DelayTimeJob_BigData::computeV_UseShtStation " << " iter " << i << " avg " << a << std::endl;
        updateStamp(a);
        m_shotWrapper->updateV(m_minFold);
        m_stationWrapper->updateV(m_minFold);
        // Needed before the printout and the gap filling, which both read the tables.
        m_stationWrapper->saveAllToTable();
        m_shotWrapper->saveAllToTable();
        print_avg_vel("DelayTimeJob_BigData::computeV_UseShtStation before low fold ");
        velocities_fill_gaps(interpolator);
        print_avg_vel("DelayTimeJob_BigData::computeV_UseShtStation after low fold ");
    }
    m_model->history_add(format_c("Velocity update - standard: %f", a), false, false, false);
    compressAndSyncVelocities(compressionMethod);
}

void DelayTimeJob_BigData::computeV_Gradient(int32_t iterations, double damping, int32_t compressionMethod)
{
    // Same course as computeV_UseShtStation, but the velocities move by a damped gradient step,
    // and m_minFold comes in only with the gap filling.
    setCurrent("Compute V ");
    print_avg_vel("DelayTimeJob_BigData::computeV_Gradient enter ");
    corrections_compute();
    m_stationWrapper->loadAllFromTable();
    m_shotWrapper->loadAllFromTable();
    Interpolator_Geometry interpolator(1000.0, m_shotTable, m_stationTable);
    double a = 0.0;
    for (int32_t i = 1; i <= iterations; ++i) {
        m_shotWrapper->resetSums();
        m_stationWrapper->resetSums();
        double residual = 0.0;
        double divisor = 0.0;
        fanOut(DelayTimePass::Gradient, 50.0, false, i, residual, divisor);
        a = residual / divisor;
        updateStamp(a);
        m_shotWrapper->updateGrad(damping);
        m_stationWrapper->updateGrad(damping);
        m_stationWrapper->saveAllToTable();
        m_shotWrapper->saveAllToTable();
        print_avg_vel("DelayTimeJob_BigData::computeV Gradient " + std::to_string(i));
        velocities_fill_gaps(interpolator);
    }
    m_model->history_add(format_c("Velocity update - gradient: %f", a), false, false, false);
    // Method 0 leaves out the compression alone; smoothing, clipping and the copy back into the
    // wrappers still take place.
    compressAndSyncVelocities(m_compressAfterGrad ? compressionMethod : 0);
}

void DelayTimeJob_BigData::compressAndSyncVelocities(int32_t compressionMethod)
{
    // Callers must have their newest values in the wrappers, because this save replaces what the
    // tables hold.
    m_stationWrapper->saveAllToTable();
    m_shotWrapper->saveAllToTable();
    std::cout << "DelayTimeJob_BigData::compressAndSyncVelocities compressMethod = " << compressionMethod << std::endl;
    for (int32_t n = 1; n <= m_refractorCount; ++n) {
        const std::string name = columnName(DT_Strings::kVelocity, n);
        // 1 is linear and 2 nonlinear; any other value leaves the velocities uncompressed.
        if (compressionMethod == 1) m_model->geom_compressLinear(name, m_linearCompression);
        else if (compressionMethod == 2) m_model->geom_compressNonlinear(name, m_nonlinearCompression);
    }
    const auto grid = m_model->grid();
    const double spacing = grid ? grid->nodeSpacingH() : 100.0;
    for (int32_t n = 1; n <= m_refractorCount; ++n) {
        // The smoothing length is either a fixed radius or a share of the refractor's largest
        // offset: 10 percent of 5000 gives 500.
        const double b = m_smoothMethod == 1 ? m_smoothRadius : m_smoothPercent * 0.01 * m_branch->maxOffset(n);
        // Cells are at least two model nodes wide, and wider for long smoothing lengths, which
        // limits the cell count. With a spacing of 100, b = 3000 gives f = 200 and k = 16; b =
        // 10000 gives f = 300 and k = 34.
        const double f = std::max(2.0 * spacing, 0.03 * b);
        const int32_t k = truncate_index(b / f) + 1;
        VelocityGrid_DT velocity(m_shotTable, m_stationTable, f, n, k);
        const auto limits = m_limits->entry_get(n);
        if (limits->Apply) {
            // Clipping comes after the smoothing grid is built and before it is written to the
            // tables, so the stored velocities come from the clipped grid.
            velocity.grid("Velocity")->clip(static_cast<float>(limits->Minimum), static_cast<float>(limits->Maximum));
            std::cout << "DelayTimeJob_BigData::compressAndSyncVelocities " << " b " << n << " vle->Minimum "
                      << limits->Minimum << " vle->Maximum " << limits->Maximum << std::endl;
        }
        velocity.velocity_to_table(m_shotTable);
        velocity.velocity_to_table(m_stationTable);
    }
    // The tables now hold the final state. Copying delay time, velocity, error and count for both
    // sides keeps a later save from bringing back older values.
    for (int32_t n = 1; n <= m_refractorCount; ++n)
        for (auto& side : {m_stationWrapper, m_shotWrapper}) {
            side->copyFromTableToData_Value(DT_TableWrapper_Merge::kPlaneDelayTime, n);
            side->copyFromTableToData_Value(DT_TableWrapper_Merge::kPlaneVelocity, n);
            side->copyFromTableToData_Value(DT_TableWrapper_Merge::kPlaneError, n);
            side->copyCountFromTable(n);
        }
}

void DelayTimeJob_BigData::gridResults()
{
    // The grids below are made from the tables, so the wrappers' latest values have to be saved
    // first.
    m_stationWrapper->saveAllToTable();
    m_shotWrapper->saveAllToTable();
    // Null when the model has no grid; the delay-time grids are then left unsmoothed.
    const auto coverage = m_model->grid() ? m_model->grid()->array_bool("RayPath_Coverage", false) : nullptr;
    for (int32_t n = 1; n <= m_refractorCount; ++n) {
        m_model->grid_CreateFromTables(columnName(DT_Strings::kVelocity, n), 1.0f, 35000.0f, 0);
        const std::string delay = columnName(DT_Strings::kDelayTime, n);
        // Only the delay times are smoothed afterwards, under the ray coverage mask; the velocity
        // grids stay as created, having been smoothed on the way into the tables.
        m_model->grid_CreateFromTables(delay, 1.0f, 25000.0f, 0);
        const auto grid = m_model->grid_get(delay);
        if (grid && coverage) grid->smooth_masked(5, coverage);
        m_model->grid_set(delay, grid);
    }
}

}  // namespace Tarnwick
