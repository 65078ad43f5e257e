/*
 * Takes a gridded delay-time solve from its recorded options to the saved model. Control passes
 * through prepare, schedule_run and finish, with a fold check before the save. Set-up steps answer
 * with a text: an empty one means success, any other is the cause that fail records. The job's
 * shot and station tables, solutions and grids are the central state, and the workers are given
 * copies built over their own tables. The order is strict, since options lead to the model, the
 * model to the workers, and the workers to the grids.
 */
#include "data/Job/delaytimejob_grid.h"

#include "data/DelayTime/branch.h"
#include "data/DelayTime/delaytime_grid.h"
#include "data/DelayTime/delaytime_strings.h"
#include "data/DelayTime/delaytime_velocitylimits.h"
#include "data/DelayTime/dtj_wrapper.h"
#include "data/DelayTime/model_dt.h"
#include "data/DelayTime/velocitygrid_dt.h"
#include "data/Job/delaytimejob_bigdata.h"
#include "data/Job/joboptions.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/disktable.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {

const char* kSource = "data/Job/delaytimejob_grid";

// The same names serve for grids of the model and for table columns, so one key and refractor
// number address both.
std::string columnName(int32_t key, int32_t n) { return DT_Strings::instance().name(key, n); }

}  // namespace

// The limits object exists from the start, so m_limits is not null before readOptions replaces it.
DelayTimeJob_Grid::DelayTimeJob_Grid()
    : m_hardwareThreads(hardware_thread_count), m_limits(std::make_shared<DelayTime_VelocityLimits>())
{
}

DelayTimeJob_Grid::~DelayTimeJob_Grid() = default;

// Shares the title of the ungridded job, so the title does not tell the two apart.
std::string DelayTimeJob_Grid::title() { return DelayTimeJob_BigData::jobTitle(); }

// Records the failure but does not stop the run: a caller has to return right after it, or later
// steps would go on and could reach the save.
void DelayTimeJob_Grid::fail(const std::string& cause)
{
    VELMORA_REPORT("DelayTimeJob_Grid: " + cause);
    std::cout << "DelayTimeJob_Grid::run() " << cause << "; nothing is saved" << std::endl;
    comment_add("DelayTimeJob_Grid: " + cause + "; nothing is saved");
    info_set(JobInfo::Result, JobInfo::Failed);
}

// A null grid gives a default-constructed one, so callers get an object in either case. The copy
// holds what the serialized header carries and is independent of the source.
std::shared_ptr<ModelGrid> DelayTimeJob_Grid::modelGrid_copy(const std::shared_ptr<ModelGrid>& grid)
{
    if (!grid) return std::make_shared<ModelGrid>();
    auto header = std::make_shared<Buffer>(100);
    grid->serialize_header(header);
    // Writing moved the position past the header; without the rewind the constructor would start
    // reading behind it.
    header->m_position = 0;
    return std::make_shared<ModelGrid>(header);
}

const JobOptions& DelayTimeJob_Grid::declaredOptions()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The numbers after a name are the default, the lowest and the highest value: a
    // recorded leMaxAnis of 40 is read as 15.
    static const JobOptions options{
        DelayTimeJob_BigData::sharedOptions(1.0),
        {
            // The record's binary parts, read whole.
            JobOption::part("DTVL"),
            JobOption::number("leRaypathFold", 20.0, 1.0, 90.0),
            JobOption::number("leMaxAnis", 4.0, 0.1, 15.0),
            JobOption::flag("chkUseAnis", false),
            JobOption::flag("chkIgnoreFarBranch", false),
            JobOption::flag("chkTaperZoneMitigation", false),
            JobOption::flag("chkCompressAfterGrad", true),
            // The analysis window's choice of this solve over the other, and
            // the choices of the other that its record keeps.
            JobOption::ignored("chkUseGrids"),
            JobOption::ignored(Hdr::DTA_Analysis),
            JobOption::ignored("chk_memory"),
            JobOption::ignored("chk_new_lse"),
            JobOption::ignored("chk_smooth_dt"),
            JobOption::ignored("leSmoothDtRadius"),
        }};
    return options;
}

// ============================================================================
// Options
// ============================================================================

void DelayTimeJob_Grid::readOptions()
{
    const JobRecord o = record(declaredOptions());
    m_mergeName = o.merge();
    m_dataRoot = DelayTimeJob_BigData::record_root(o);
    m_modelName = o.text(Hdr::ModelName_DelayTime);
    m_useAnisotropy = o.flag("chkUseAnis");
    // Takes the job itself, because the pick options go straight into its fields; the minimum fold
    // tested in run comes from here.
    delaytime_pick_options_read(o, *this);
    m_raypathFold = o.number("leRaypathFold");
    m_smoothPercent = o.number("leSmoothPercent");
    m_smoothRadius = o.number("leSmoothRadius");
    m_smoothMethod = o.count("combo_smooth_method");
    m_maxAnisotropy = o.number("leMaxAnis");

    // The velocity limits, a blob of their own beside the options.
    m_limits = DelayTimeJob_BigData::limits_read(record(declaredOptions()).part("DTVL"));
}

// ============================================================================
// The run
// ============================================================================

void DelayTimeJob_Grid::run()
{
    if (!prepare()) return;
    schedule_run();
    // An empty solution is no solution: the model stays as it was.
    // Read with the other options (readOptions).
    const int32_t minFold = m_minFold;
    // Tests the tables the passes have filled, so it has to follow schedule_run, and it stands
    // before finish because that is where the saving happens.
    if (const std::string why =
            DelayTimeJob_BigData::fold_unreached(*m_shotTable, *m_stationTable, m_refractorCount, minFold);
        !why.empty())
        return fail(why);
    finish();
}

bool DelayTimeJob_Grid::prepare()
{
    // Set before the first step that can fail, so a failed job carries its name too.
    info_set(JobInfo::JobName, DelayTimeJob_BigData::jobTitle());
    readOptions();
    // Needs the names and the root from readOptions, and fills m_merge and m_model, which the
    // lines below use without a null test.
    const std::string cause = DelayTimeJob_BigData::model_open(m_mergeName, m_dataRoot, m_modelName, m_merge, m_model);
    if (!cause.empty()) {
        fail(cause);
        return false;
    }
    m_branch = m_model->branch();
    m_shotTable = m_model->table_shot();
    m_stationTable = m_model->table_station();
    m_refractorCount = m_branch->refractor_count();

    Model_DT& model = *m_model;
    model.history_add("Begin analysis ", true, true, false);
    model.history_add("Using gridded velocities", false, false, false);
    model.history_add("---Experimental big data code---", false, false, false);
    model.history_add("Pick verson: " + m_pickName, false, false, false);

    // The branch set is adjusted here because prepDatasetTables later selects picks with it and
    // workers_create clones it; a later change would not reach picks already selected.
    m_branch->setUseLocation(true);
    if (m_ignoreFarBranch) m_branch->prepUseLocation(m_merge->shot_table(), m_merge->station_table(), m_branchDistance);

    // The option gives way when the merge has no valid polygon, and the history then says OFF even
    // if the record asked for it.
    if (m_polygonExtrapolation && !m_merge->polygon_valid()) m_polygonExtrapolation = false;
    std::cout << "DelayTimeJob_BigData::run() m_extrapolate_v_poly = " << m_polygonExtrapolation << std::endl;
    model.history_add(m_polygonExtrapolation ? "Polygon extrapolation ON" : "Polygon extrapolation OFF", false, false,
                      false);

    m_waterVelocity = model.dataStore()->value_get_double("WaterVelocity", 5000.0);
    std::cout << "DelayTimeJob_Grid::run() m_waterVelocity = " << m_waterVelocity << std::endl;

    if (m_useAnisotropy) {
        model.history_add("Computing anisotropic velocity", false, false, false);
        model.history_add(format_c("     Maximum anisotropy (percent): %f", m_maxAnisotropy), false, false, false);
        // Anisotropic runs smooth with at least 60 percent: 40 becomes 60, while 100 stays. Raised
        // before history_options and binSize, so the history and the bin sizes both see the value
        // in force.
        m_smoothPercent = std::max(60.0, m_smoothPercent);
    }
    DelayTimeJob_BigData::history_options(model, m_compressionMethod, m_linearCompression, m_nonlinearCompression,
                                          m_compressAfterGrad, m_smoothMethod, m_smoothPercent, m_smoothRadius,
                                          m_minFold);

    // Works on a copy of the model grid, so the model's own grids change only where results are
    // set into them by name.
    m_grid = std::make_shared<DelayTime_Grid>(modelGrid_copy(model.grid()), m_shotTable, m_stationTable,
                                              m_refractorCount);
    m_geometryInterpolator = std::make_shared<Interpolator_Geometry>(1000.0, m_shotTable, m_stationTable);
    m_shotSolution = std::make_shared<DTJ_Wrapper>(m_shotTable, m_refractorCount);
    m_stationSolution = std::make_shared<DTJ_Wrapper>(m_stationTable, m_refractorCount);
    std::cout << "DelayTimeJob_Grid::run m_shotTable " << m_shotTable->row_count() << std::endl;
    std::cout << "DelayTimeJob_Grid::run m_stationTable " << m_stationTable->row_count() << std::endl;

    setCurrent("Prepare picks");
    prepDatasetTables();
    // prepDatasetTables returns nothing; an empty worker list is its sign of failure, and
    // m_prepFailure holds the cause if there is one.
    if (m_workers.empty()) {
        fail(m_prepFailure.empty() ? std::string("no worker to run the passes") : m_prepFailure);
        return false;
    }
    // Runs after the workers exist, because it also fills the grid maps of each worker.
    if (const std::string why = grids_init(); !why.empty()) {
        fail(why);
        return false;
    }
    return true;
}

// ============================================================================
// Picks and workers
// ============================================================================

void DelayTimeJob_Grid::prepDatasetTables()
{
    Stopwatch clock;
    m_model->history_add(format_c("Pick decimation: %d", m_decimation), false, false, false);
    // Emptied first, so that each early return below leaves the list empty, which prepare takes as
    // failure.
    m_workers.clear();
    m_prepFailure = DelayTimeJob_BigData::pickColumn_missing(*m_merge, m_pickName);
    if (!m_prepFailure.empty()) return;
    std::vector<std::shared_ptr<DiskTable_Base>> tables;
    // A returned text is a failure. Success does not yet mean that there are picks, as the branch
    // windows may have let none through; picks_missing tests that next.
    m_prepFailure = m_merge->disk_table_dt(tables, m_pickName, m_decimation, m_branch);
    if (!m_prepFailure.empty()) return;
    elapsed_print_sec(clock, "DelayTimeJob_BigData::prepDatasetTables() merge disk ");
    m_prepFailure = DelayTimeJob_BigData::picks_missing(tables, m_pickName, "the offset windows of the branch set");
    if (!m_prepFailure.empty()) return;

    // The look-up form: repeated IDs of a table read from disk are reported
    // instead of ending the job.
    m_shotTable->prepMapIDForLookup();
    m_stationTable->prepMapIDForLookup();
    workers_create(tables);
}

// Gives each worker its picks first and then its copies of the geometry. A worker joins m_workers
// once it is complete.
void DelayTimeJob_Grid::workers_create(const std::vector<std::shared_ptr<DiskTable_Base>>& tables)
{
    Stopwatch clock;
    // An empty m_hardwareThreads falls back to the real count, since calling an empty
    // std::function throws.
    const auto workers = static_cast<int32_t>(
        worker_thread_count(16, m_hardwareThreads ? m_hardwareThreads() : hardware_thread_count()));
    m_workers.clear();
    for (int32_t t = 0; t < workers; ++t) {
        auto w = std::make_shared<DelayTimeJob_Grid_Thread>();
        w->m_index = t;
        if (!w->pickTable_create()) {
            // The worker's picks would be missing from every pass.
            m_prepFailure = "no pick table for worker " + std::to_string(t);
            // Drops the workers already finished as well: each holds just one share of the picks,
            // so a partial list would solve from part of the data.
            m_workers.clear();
            return;
        }
        // The shares fit together only if the same tables and the same worker count are used for
        // each t.
        DelayTimeJob_BigData::pickShare_append(tables, workers, t, *w->m_pickTable);
        // Has to follow the append, because it takes the row count and the column indexes from the
        // filled table.
        w->pickTable_finish();
        elapsed_print_sec(clock, "DelayTimeJob_BigData::prepDatasetTables() thread disk ", true);
        w->m_branch = m_branch->clone();
        w->m_pickName = m_pickName;
        w->m_refractorCount = m_refractorCount;
        // The worker's grid and solutions below are built over these two tables, not the job's.
        // Later changes to the job's solution therefore have to be sent over, which
        // solutions_toWorkers does for delay times and velocities.
        w->m_shotTable = m_shotTable->buffer();
        w->m_stationTable = m_stationTable->buffer();
        w->m_grid = std::make_shared<DelayTime_Grid>(modelGrid_copy(m_model->grid()), w->m_shotTable,
                                                     w->m_stationTable, m_refractorCount);
        // The job says once what its workers' paths lacked.
        w->m_grid->m_badVelocityReported = true;
        // Without a branch set the two solutions are made for zero refractors instead of reading
        // through a null pointer.
        const int32_t n = w->m_branch ? w->m_branch->refractor_count() : 0;
        w->m_shotSolution = std::make_shared<DTJ_Wrapper>(w->m_shotTable, n);
        w->m_stationSolution = std::make_shared<DTJ_Wrapper>(w->m_stationTable, n);
        m_workers.push_back(w);
    }
}

// The bin is 5 percent of the smoothing radius with method 1, otherwise the smoothing percentage
// of a tenth of the largest offset. With 100 percent and a largest offset of 10,000 that is 1000.
// A missing merge or model is allowed and leads to a spacing of 100.
double DelayTimeJob_Grid::binSize(int32_t n) const
{
    const auto grid = m_merge ? m_merge->model_grid() : nullptr;
    const double spacing = grid ? grid->nodeSpacingH() : (m_model && m_model->grid() ? m_model->grid()->nodeSpacingH()
                                                                                     : 100.0);
    const double a = m_smoothMethod == 1 ? 0.05 * m_smoothRadius
                                         : m_smoothPercent * 0.01 * 0.1 * (m_branch ? m_branch->maxOffset(n) : 0.0);
    // The cap is applied last and wins over the floor of three node spacings. At a spacing of 100,
    // a radius of 2000 gives 100, raised to 300; at a spacing of 500 the floor of 1500 is cut to
    // 1200.
    return std::min(1200.0, std::max(3.0 * spacing, a));
}

std::string DelayTimeJob_Grid::grids_init()
{
    // Anisotropy nodes lie five model grid nodes apart, 500 at a spacing of 100.
    const double nodeSpacing = 5.0 * (m_model->grid() ? m_model->grid()->nodeSpacingH() : 100.0);
    // Old entries go first, so a repeated call cannot leave grids of refractors that no longer
    // exist.
    m_crudeGrids.clear();
    m_nodeBranches.clear();
    for (auto& w : m_workers) {
        w->m_crudeGrids.clear();
        w->m_nodeBranches.clear();
    }
    for (int32_t n = 1; n <= m_refractorCount; ++n) {
        DelayTimeJob_BigData::history_limits(*m_model, *m_limits, n);
        m_nodeBranches[n] =
            std::make_shared<DelayTime_Grid_AnisotropyNode_Branch>(modelGrid_copy(m_model->grid()), n, nodeSpacing);
        const double bin = binSize(n);
        std::cout << "DelayTimeJob_Grid::run binSize " << n << "  " << bin << std::endl;
        // Every copy (the job's and each worker's, for each refractor) has the
        // same extent and spacing, so that the copies can be merged; together
        // they stay within one grid's cell cap: positions spread far beyond
        // the survey coarsen them all (with a report) instead of exhausting
        // the memory.
        const int64_t copies = static_cast<int64_t>(m_workers.size() + 1) * std::max<int32_t>(1, m_refractorCount);
        // With 8 workers and 3 refractors there are 9 x 3 = 27 copies, so each may have a 27th of
        // kMaxCells, rounded down.
        const int64_t cells = VelocityGrid_DT::kMaxCells / copies;
        m_crudeGrids[n] = std::make_shared<VelocityGrid_DT>(m_shotTable, m_stationTable, bin, n, 0.0, cells);
        // The text goes back to prepare, which fails the job before a pass could use the refused
        // grid.
        if (!m_crudeGrids[n]->refusal().empty()) return m_crudeGrids[n]->refusal();
        for (auto& w : m_workers) {
            w->m_crudeGrids[n] =
                std::make_shared<VelocityGrid_DT>(w->m_shotTable, w->m_stationTable, bin, n, 0.0, cells);
            w->m_nodeBranches[n] = std::make_shared<DelayTime_Grid_AnisotropyNode_Branch>(
                modelGrid_copy(m_model->grid()), n, nodeSpacing);
        }
    }
    for (int32_t n = 1; n <= m_refractorCount; ++n) {
        // Zeroed in isotropic runs too, so anisotropy that the opened model may hold from an
        // earlier solve is gone before the first pass.
        m_model->grid_get(columnName(DT_Strings::kAnisotropyPercent, n))->fill(0.0f);
        m_model->grid_get(columnName(DT_Strings::kAnisotropyAzimuth, n))->fill(0.0f);
    }
    return std::string();
}

// ============================================================================
// Schedule and finish
// ============================================================================

void DelayTimeJob_Grid::schedule_run()
{
    const int32_t c = m_compressionMethod;
    // Changes the members in place, so a second schedule would start from the weakened values
    // unless the options are read again. From a linear strength of 2.0, the first compression
    // below has 2.0 and the second 1.0. The history, written in prepare, keeps the starting
    // values.
    const auto halve = [this] {
        m_linearCompression *= 0.5;
        m_nonlinearCompression *= 0.5;
    };
    // Comes first because it supplies the velocities and delay times that the later passes refine.
    // The method is fixed at nonlinear here, whatever the option says.
    computeGridVelocities(2);
    computeDT(9, false);
    // The limits tighten from call to call: the change factor goes from 1.07 to 1.06 and the error
    // scale from 50 to 20. The three updates by themselves can move a velocity by a factor of at
    // most about 1.07 x 1.06 x 1.06 = 1.20.
    computeV_Grid(1.07, m_raypathFold, 50.0f);
    compressAndSyncVelocities(c);
    halve();
    computeDT(10, false);
    computeV_Grid(1.06, m_raypathFold, 25.0f);
    compressAndSyncVelocities(c);
    halve();
    computeDT(10, false);
    computeV_Grid(1.06, m_raypathFold, 20.0f);
    halve();
    // Ends the isotropic solve after 9 + 10 + 10 + 12 = 41 iterations; the anisotropy rounds add 2
    // x 12 more.
    computeDT(12, false);
    if (!m_useAnisotropy) return;
    // The second round estimates the directions again, from the delay times that the first round's
    // anisotropic iterations updated.
    for (int pass = 0; pass < 2; ++pass) {
        computeAzimuth(1);
        for (int32_t n = 1; n <= m_refractorCount; ++n) {
            const std::string azimuth = columnName(DT_Strings::kAnisotropyAzimuth, n);
            const std::string percent = columnName(DT_Strings::kAnisotropyPercent, n);
            // The grids are set into the model before the copy below, which looks them up there by
            // name to fill the shot and station tables. This is done for each refractor before
            // computeDT, which would otherwise run with the anisotropy of the round before.
            m_model->grid_set(azimuth, m_grid->grid(n, "Azimuth"));
            m_model->grid_set(percent, m_grid->grid(n, "Magnitude"));
            m_model->grid_set(columnName(20, n), m_grid->grid(n, "Fold"));
            for (const auto& table : {m_shotTable, m_stationTable}) {
                m_model->grid_CopyToTable(azimuth, 0.0f, table, false);
                m_model->grid_CopyToTable(percent, 0.0f, table, false);
            }
        }
        computeDT(12, true);
    }
}

void DelayTimeJob_Grid::finish()
{
    // Names the columns to save: two for geometry errors and four per refractor, or six with
    // anisotropy. Two refractors give 10 or 14.
    std::vector<std::string> columns{"GeometryError_Azimuth", "GeometryError_Distance"};
    for (int32_t n = 1; n <= m_refractorCount; ++n) {
        for (int32_t key : {DT_Strings::kDelayTime, DT_Strings::kVelocity, DT_Strings::kError, DT_Strings::kCount})
            columns.push_back(columnName(key, n));
        if (m_useAnisotropy)
            for (int32_t key : {DT_Strings::kAnisotropyPercent, DT_Strings::kAnisotropyAzimuth})
                columns.push_back(columnName(key, n));
    }
    // Once saved the solution stands whole in the merge.
    if (DelayTimeJob_BigData::results_save(*this, *m_model, true, m_useAnisotropy, columns)) result_work_whole();
}

}  // namespace Tarnwick
