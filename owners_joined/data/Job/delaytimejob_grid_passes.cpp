// The passes of the gridded delay-time job: the crude start, the delay-time
// updates, the grid velocity updates with their compression, and the
// anisotropy estimation.

#include "data/Job/delaytimejob_grid.h"

#include "data/DelayTime/delaytime_grid.h"
#include "data/DelayTime/delaytime_strings.h"
#include "data/DelayTime/delaytime_velocitylimits.h"
#include "data/DelayTime/dtj_wrapper.h"
#include "data/DelayTime/model_dt.h"
#include "data/Job/joboptions.h"
#include "data/DelayTime/velocitygrid_dt.h"
#include "data/Job/delaytimejob_bigdata.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {

// Runs the passes of the gridded delay-time inversion by handing picks to a set of workers and
// joining their partial sums into the job's own grids and solutions. A pass follows one pattern:
// bring the solutions up to date, copy velocities and delay times into the workers, run them
// through fanOut, add up what they gathered, then update grids, tables and model. Results travel
// between passes through the shot and station tables, the solutions loaded from them, and m_grid.
// The anisotropy pass leaves azimuth and magnitude in m_grid, where the next delay-time update
// picks them up.
const char* kSource = "data/Job/delaytimejob_grid_passes";
constexpr double kLowFoldCeiling = 1000000000.0;

// Table columns and model grids share these names, so a delay time or velocity written under a
// name as a grid is found under the same name as a column.
std::string columnName(int32_t key, int32_t n) { return DT_Strings::instance().name(key, n); }

}  // namespace

// ============================================================================
// Fan-out and join
// ============================================================================

void DelayTimeJob_Grid::fanOut(GridPass pass)
{
    // Each worker runs the pass on its own picks and writes to its own sums. The callers read
    // those sums without a lock straight after this method, so all workers must be done when it
    // returns.
    DelayTimeJob_BigData::workers_run(
        m_workers.size(), [this, pass](size_t i) { m_workers[i]->run(pass); },
        [this] {
            // insert().second is true only for a text not yet in the set, so the message appears
            // once per job object, however many passes or workers meet the problem.
            if (m_saidOnce.insert("thread").second)
                VELMORA_REPORT("DelayTimeJob_Grid: a worker thread cannot start; its picks run on the job thread");
        },
        0);

    int64_t noTime = 0;
    int64_t refractor = 0;
    for (const auto& w : m_workers) {
        noTime += w->m_skippedNoTime;
        refractor += w->m_skippedRefractor;
    }
    // The refractor number of a pick does not change between passes, so one message is enough;
    // repeating it in each iteration would tell nothing new.
    if (refractor > 0 && m_saidOnce.insert("refractor").second)
        std::cout << "DelayTimeJob_Grid::fanOut " << refractor << " picks of refractors above the model's "
                  << m_refractorCount << " are skipped in every pass" << std::endl;
    // The path velocities change from pass to pass, so this count is printed each time it is above
    // 0, while the error report below is raised for the first occurrence only.
    if (noTime > 0) {
        std::cout << "DelayTimeJob_Grid::fanOut " << noTime
                  << " picks skipped: no path time (a velocity on the path not above 0, or a shot on its station)"
                  << std::endl;
        if (m_saidOnce.insert("noTime").second)
            VELMORA_REPORT("DelayTimeJob_Grid: picks skipped for no path time (a velocity on the path not above 0, or a shot on its station)");
    }
}

void DelayTimeJob_Grid::corrections_compute()
{
    // The water correction takes the current m_waterVelocity, so a changed value takes effect
    // here; computeDT and computeAzimuth call this before they load the solutions.
    for (auto& side : {m_shotSolution, m_stationSolution}) {
        side->compute_depth_correction();
        side->compute_water_correction(m_waterVelocity);
    }
}

void DelayTimeJob_Grid::solutions_toWorkers()
{
    // Workers hold solutions of their own, so they can read them while the others run. Only these
    // two keys are refreshed: call this after the last change to either and before fanOut, or the
    // workers calculate with values of the pass before.
    for (auto& w : m_workers)
        for (int32_t key : {DTJ_Wrapper::kDelayTime, DTJ_Wrapper::kVelocity}) {
            w->m_shotSolution->copy_key_from(key, *m_shotSolution);
            w->m_stationSolution->copy_key_from(key, *m_stationSolution);
        }
}

// ============================================================================
// Crude start
// ============================================================================

bool DelayTimeJob_Grid::computeGridVelocities(int32_t compressionMethod)
{
    setCurrent("Compute grid velocities");
    fanOut(GridPass::Crude);
    for (int32_t n = 1; n <= m_refractorCount; ++n) {
        VelocityGrid_DT& grid = *m_crudeGrids.at(n);
        // The reset must come before the first merge; otherwise the pairs of an earlier run would
        // be counted again.
        grid.crude_reset();
        for (auto& w : m_workers) grid.crude_merge(*w->m_crudeGrids.at(n));
    }
    for (int32_t n = 1; n <= m_refractorCount; ++n) {
        VelocityGrid_DT& grid = *m_crudeGrids.at(n);
        // Finishing needs the contributions of all workers, which is why it waits until the
        // merging loop has ended.
        grid.crude_finish();
        const auto limits = m_limits->entry_get(n);
        // Clipping before the copy to the tables keeps velocities outside the refractor's limits
        // from reaching the shots, the stations and the grid built from them below.
        if (limits->Apply) grid.grid("Velocity")->clip(limits->Minimum, limits->Maximum);
        grid.velocity_to_table(m_shotTable);
        grid.velocity_to_table(m_stationTable);
        grid.delay_to_table(m_shotTable);
        grid.delay_to_table(m_stationTable);
    }
    // The tables were just filled from the crude grids, so the solutions are read again here to
    // take those values over.
    m_stationSolution->load_solution();
    m_shotSolution->load_solution();
    m_stationSolution->order_velocities(DTJ_Wrapper::kVelocity, 1.0);
    m_shotSolution->order_velocities(DTJ_Wrapper::kVelocity, 1.0);
    m_grid->velocity_from_tables();
    // Compression changes the grid once more, so this call writes the tables, reloads the
    // solutions and orders the velocities again.
    compressAndSyncVelocities(compressionMethod);
    return true;
}

// ============================================================================
// Delay-time update
// ============================================================================

bool DelayTimeJob_Grid::computeDT(int32_t iterations, bool anisotropic)
{
    setCurrent("Compute DT ");
    corrections_compute();
    // Read with the other options (readOptions).
    const int32_t minFold = m_minFold;
    m_stationSolution->load_solution();
    m_shotSolution->load_solution();
    m_shotSolution->set_initial_delay_times();
    m_stationSolution->set_initial_delay_times();
    // Storing at once puts the starting delay times into the tables as well, so tables and
    // solutions agree before the first iteration.
    m_stationSolution->store_solution();
    m_shotSolution->store_solution();

    // Holds the mean of the last iteration only. With iterations below 1 the loop does not run and
    // the history line reads 0.000000.
    double mean = 0.0;
    for (int32_t h = 1; h <= iterations; ++h) mean = computeDT_iteration(h, iterations, anisotropic, minFold);
    m_model->history_add(format_c("Delay time update: %f", mean), false, false, false);

    m_stationSolution->store_solution();
    m_shotSolution->store_solution();
    // Null when the model has no grid; the delay-time grids are then stored without smoothing.
    const auto coverage = m_model->grid() ? m_model->grid()->array_bool("RayPath_Coverage", false) : nullptr;
    for (int32_t n = 1; n <= m_refractorCount; ++n) {
        const std::string delay = columnName(DT_Strings::kDelayTime, n);
        m_model->grid_CreateFromTables(delay, 1.0f, 25000.0f, 0);
        const auto grid = m_model->grid_get(delay);
        if (coverage) grid->smooth_masked(5, coverage);
        // The smoothed grid goes to the model only. Nothing is copied back to the tables here, so
        // shots and stations keep their unsmoothed delay times.
        m_model->grid_set(delay, grid);
    }
    return true;
}

double DelayTimeJob_Grid::computeDT_iteration(int32_t h, int32_t iterations, bool anisotropic, int32_t minFold)
{
    // The workers' sums are added onto these solutions further down, so sums left from the
    // previous iteration would be counted twice.
    m_shotSolution->clear_sums();
    m_stationSolution->clear_sums();
    for (auto& w : m_workers) {
        w->m_iteration = h;
        w->m_anisotropic = anisotropic;
        // The scale shrinks as the iterations go on: 100 for h = 1, 66.7 for h = 2, 40 for h = 4.
        w->m_weightScale = 200.0 / (h + 1);
        w->m_lastIteration = h == iterations;
        w->m_waterVelocity = m_waterVelocity;
        // Each worker gets its own copy of the three grids. Azimuth and Magnitude come from
        // computeAzimuth and have to be copied along with the velocity for a change there to reach
        // this pass.
        for (int32_t n = 1; n <= m_refractorCount; ++n)
            for (const char* name : {"Velocity", "Azimuth", "Magnitude"})
                w->m_grid->grid(n, name)->copy_from(m_grid->grid(n, name));
    }
    solutions_toWorkers();
    fanOut(GridPass::DelayTime);

    // Emptied for each iteration, so the histogram shows the residuals of the latest one and not a
    // total over all.
    m_model->histogram()->fill(0);
    double residual = 0.0;
    double picks = 0.0;
    for (auto& w : m_workers) {
        m_model->histogram_append(w->m_histogram);
        // Only sums under these keys reach the job's solutions. A further sum gathered by the
        // workers needs its key in this list, or it is lost at the join.
        for (int32_t key : {6, 7, 8, 10, 15, 16, 17}) {
            w->m_shotSolution->add_key_to(key, *m_shotSolution);
            w->m_stationSolution->add_key_to(key, *m_stationSolution);
        }
        residual += w->m_residualSum;
        picks += w->m_pickTotal;
    }
    // The small term avoids a division by zero: without picks the mean is 0 / 0.0001 = 0, and with
    // 1000 picks it changes the result by one part in ten million.
    const double mean = residual / (0.0001 + picks);
    std::cout << "DelayTimeJob_Grid::computeDT " << " iter " << h << " avg " << mean << std::endl;

    const std::string& pickName = m_pickName;
    DelayTimeJob_BigData::stamp_set(*m_model, "Gridded, iteration " + std::to_string(h + 1), pickName, mean);
    DataStore& description = *m_model->dataStore();
    description.value_set_double("UpdateError", mean);
    description.value_set("UpdateTime", date_time_now_text());

    // The first iteration passes 0.5 and the later ones 0.95. The update must follow the join
    // above, because it works on the solutions that have just received the workers' sums.
    const double damping = h == 1 ? 0.5 : 0.95;
    m_stationSolution->apply_delay_time_update(minFold, damping);
    m_shotSolution->apply_delay_time_update(minFold, damping);
    if (h == iterations) {
        m_shotSolution->finish_geometry_error();
        m_stationSolution->finish_geometry_error();
    }
    // Only the sums of shot and station delay times are seen by the picks:
    // the two sides share their mean.
    for (int32_t n = 1; n <= m_refractorCount; ++n) {
        const double s = m_shotSolution->mean_delay_time(DTJ_Wrapper::kDelayTime, n, 1000.0);
        const double t = m_stationSolution->mean_delay_time(DTJ_Wrapper::kDelayTime, n, 1000.0);
        // With a shot mean of 10 and a station mean of 30 the shared mean is 20: shots move by +10
        // and stations by -10. The two shifts cancel, so the sum for any shot and station pair
        // stays as it was.
        const double a = (s + t) / 2.0;
        m_shotSolution->shift_key(DTJ_Wrapper::kDelayTime, n, a - s);
        m_stationSolution->shift_key(DTJ_Wrapper::kDelayTime, n, a - t);
    }
    // The interpolation below works on table columns by name, so the updated and shifted values
    // must be stored first.
    m_stationSolution->store_solution();
    m_shotSolution->store_solution();
    for (int32_t n = 1; n <= m_refractorCount; ++n) {
        m_geometryInterpolator->interpolate(columnName(DT_Strings::kDelayTime, n), 1.0, 10000.0,
                                            columnName(DT_Strings::kCount, n), minFold, kLowFoldCeiling);
        // Brings the interpolated column back into the solution; without it the next iteration
        // would start from the values before interpolation.
        m_shotSolution->load_key(DTJ_Wrapper::kDelayTime, n);
        m_stationSolution->load_key(DTJ_Wrapper::kDelayTime, n);
    }
    return mean;
}

// ============================================================================
// Velocity update
// ============================================================================

bool DelayTimeJob_Grid::computeV_Grid(double largestChange, double coverage, float errorScale)
{
    for (auto& w : m_workers) {
        w->m_waterVelocity = m_waterVelocity;
        // The same worker field that the delay-time pass fills with its falling scale; it must be
        // set here, or the value of the last iteration would remain.
        w->m_weightScale = errorScale;
        for (int32_t n = 1; n <= m_refractorCount; ++n)
            w->m_grid->grid(n, "Velocity")->copy_from(m_grid->grid(n, "Velocity"));
    }
    solutions_toWorkers();
    fanOut(GridPass::Velocity);

    // Clears the job's analysis grids before the workers' sums are added, so the update rests on
    // this pass alone.
    m_grid->analysis_reset();
    double residual = 0.0;
    double picks = 0.0;
    for (const auto& w : m_workers) {
        residual += w->m_residualSum;
        picks += w->m_pickTotal;
    }
    const double mean = residual / (0.0001 + picks);
    for (int32_t n = 1; n <= m_refractorCount; ++n)
        for (const auto& w : m_workers)
            for (const char* name : {"SumW", "SumWF", "SumError", "Count"})
                m_grid->grid(n, name)->add(w->m_grid->grid(n, name), 1.0f);
    std::cout << "DelayTimeJob_Grid::computeV_Grid " << " error " << mean << std::endl;

    // Turns a ratio into a percentage of change: 1.1 becomes 1.1 * 100 - 100 = 10, and 1.0 becomes
    // 0.
    m_grid->velocity_update(largestChange * 100.0 - 100.0, coverage);
    for (int32_t n = 1; n <= m_refractorCount; ++n) {
        const auto velocity = m_grid->grid(n, "Velocity");
        // Smoothing takes SumW as its weights, so it has to come after the join. The limits are
        // applied last, so the values passed to the model and tables lie within them.
        velocity->smooth_weighted(m_grid->grid(n, "SumW"), 2, 0.5f);
        const auto limits = m_limits->entry_get(n);
        if (limits->Apply) velocity->clip(static_cast<float>(limits->Minimum), static_cast<float>(limits->Maximum));
        const std::string number = std::to_string(n);
        m_model->grid_set("GridAnalysis_Error_" + number, m_grid->grid(n, "Error"));
        m_model->grid_set("GridAnalysis_SumW_" + number, m_grid->grid(n, "SumW"));
        m_model->grid_set("GridAnalysis_VelUpdateRatio_" + number, m_grid->grid(n, "VelUpdateRatio"));
        const std::string name = columnName(DT_Strings::kVelocity, n);
        m_model->grid_set(name, velocity);
        // Updates the tables but not the solutions, which are loaded again in
        // compressAndSyncVelocities, computeDT and computeAzimuth.
        m_model->grid_CopyToTable(name, 0.0f, m_shotTable, false);
        m_model->grid_CopyToTable(name, 0.0f, m_stationTable, false);
    }
    polygon_extrapolate();
    return true;
}

void DelayTimeJob_Grid::polygon_extrapolate()
{
    if (!m_polygonExtrapolation) return;
    const auto polygon = m_merge->polygon();
    // Fewer than three points enclose no area; the velocities copied to the tables by
    // computeV_Grid then stand.
    if (!polygon || polygon->pointCount() < 3) return;
    for (int32_t n = 1; n <= m_refractorCount; ++n) {
        const std::string name = columnName(DT_Strings::kVelocity, n);
        // Builds the grid anew under the same name, and the copies below overwrite the velocities
        // that computeV_Grid has just put into both tables.
        m_model->grid_CreateFromPoints(name, polygon);
        const auto grid = m_model->grid_get(name);
        grid->update_min_max();
        std::cout << name << " min " << grid->min() << "   max " << grid->max() << std::endl;
        m_model->grid_CopyToTable(name, 0.0f, m_shotTable, false);
        m_model->grid_CopyToTable(name, 0.0f, m_stationTable, false);
    }
}

void DelayTimeJob_Grid::compressAndSyncVelocities(int32_t compressionMethod)
{
    for (int32_t n = 1; n <= m_refractorCount; ++n) {
        const auto grid = m_grid->grid(n, "Velocity");
        grid->update_min_max();
        std::cout << "compressAndSyncVelocities  - before " << " min " << grid->min() << "   max " << grid->max()
                  << std::endl;
        // Method 1 scales linearly about the mean and method 2 clips softly. With any other value
        // the grid is not compressed, but limits, tables and solutions are still handled.
        if (compressionMethod == 1) {
            grid->scale_about_mean(static_cast<float>(m_linearCompression));
        } else if (compressionMethod == 2) {
            // A grid whose cells (nearly) all equal their mean has no spread to
            // compress: the crude grid is constant when no cell had more than
            // ten pairs.
            const double mean = grid->mean();
            double deviation = 0.0;
            // Widened before the multiplication: 50000 by 50000 cells give 2.5 billion, more than
            // 32 bits can hold.
            const int64_t cells = static_cast<int64_t>(grid->length1) * grid->length2;
            for (int32_t i = 0; i < grid->length1; ++i)
                for (int32_t j = 0; j < grid->length2; ++j) deviation += std::fabs(grid->m_data[i][j] - mean);
            // An empty grid divides 0 by 1 instead of by 0 and so counts as constant.
            deviation /= static_cast<double>(std::max<int64_t>(1, cells));
            // The threshold follows the size of the mean but does not fall below 1e-6: a mean of
            // 5000 asks for an average deviation above 0.005. A NaN fails the comparison and an
            // infinite deviation fails isfinite, so neither leads to soft_clip.
            if (deviation > 1e-6 * std::max(1.0, std::fabs(mean)) && std::isfinite(deviation))
                grid->soft_clip(static_cast<float>(m_nonlinearCompression));
            else if (m_saidOnce.insert("constant " + std::to_string(n)).second)
                std::cout << "compressAndSyncVelocities  - " << columnName(DT_Strings::kVelocity, n)
                          << " is constant: no nonlinear compression" << std::endl;
        }
        const auto limits = m_limits->entry_get(n);
        if (limits->Apply) grid->clip(static_cast<float>(limits->Minimum), static_cast<float>(limits->Maximum));
        // Clipping and compression have changed cells since the first update_min_max, so the
        // stored extremes are marked as outdated before they are printed and passed on.
        grid->minmax_stale = true;
        grid->update_min_max();
        std::cout << "compressAndSyncVelocities  - after " << " min " << grid->min() << "   max " << grid->max()
                  << std::endl;
        m_model->grid_set(columnName(DT_Strings::kVelocity, n), grid);
    }
    // Runs after all refractors are compressed. The order matters: the solutions are loaded from
    // the tables, so loading first would bring back the uncompressed velocities.
    m_grid->velocity_to_tables();
    m_stationSolution->load_solution();
    m_shotSolution->load_solution();
    m_stationSolution->order_velocities(DTJ_Wrapper::kVelocity, 1.0);
    m_shotSolution->order_velocities(DTJ_Wrapper::kVelocity, 1.0);
}

// ============================================================================
// Anisotropy
// ============================================================================

bool DelayTimeJob_Grid::computeAzimuth(int32_t mode)
{
    setCurrent("Compute azimuth ");
    corrections_compute();
    m_stationSolution->load_solution();
    m_shotSolution->load_solution();
    for (int32_t n = 1; n <= m_refractorCount; ++n) {
        DelayTime_Grid_AnisotropyNode_Branch& branch = *m_nodeBranches.at(n);
        // The branch takes its velocities from the current grid and then passes its results to the
        // workers' branches. Both steps must be done before fanOut, as the workers calculate on
        // their own copies.
        branch.velocity_from_grid(m_grid->grid(n, "Velocity"));
        for (auto& w : m_workers) w->m_nodeBranches.at(n)->copy_results(branch);
    }
    solutions_toWorkers();
    for (auto& w : m_workers) {
        w->m_isotropicRatios = mode == 1;
        w->m_waterVelocity = m_waterVelocity;
    }
    fanOut(GridPass::Azimuth);
    for (int32_t n = 1; n <= m_refractorCount; ++n) {
        DelayTime_Grid_AnisotropyNode_Branch& branch = *m_nodeBranches.at(n);
        // The reset comes only now, after the earlier results have been copied to the workers, and
        // clears the way for the new sums; finishing waits until all workers are merged.
        branch.reset();
        for (auto& w : m_workers) branch.merge(*w->m_nodeBranches.at(n));
        branch.update_finish_azimuth();
    }
    for (int32_t n = 1; n <= m_refractorCount; ++n) {
        DelayTime_Grid_AnisotropyNode_Branch& branch = *m_nodeBranches.at(n);
        const auto magnitude = m_grid->grid(n, "Magnitude");
        // Fills the Azimuth and Magnitude grids in place; computeDT_iteration copies both to the
        // workers, which is how the estimate enters the next delay-time update.
        branch.interpolate(m_grid->grid(n, "Azimuth"), magnitude);
        branch.fold_grid(m_grid->grid(n, "Fold"));
        magnitude->smooth(2);
        // Clipping follows smoothing, so the final magnitude lies between 0 and m_maxAnisotropy;
        // the flag below marks its stored extremes as outdated.
        magnitude->clip(0.0f, static_cast<float>(m_maxAnisotropy));
        magnitude->minmax_stale = true;
    }
    return true;
}

}  // namespace Tarnwick
