/*
 * Solves refraction delay times and refractor velocities for one model of a merge and stores the
 * result in that model. A run opens the model, extracts picks into scratch disk tables, builds
 * workers and velocity grids, makes the solver passes, checks the fold and saves, and each stage
 * uses members that the stage before it filled. The picks then go either into one set of memory
 * arrays that the workers share or into a disk table per worker, depending on memory and on the
 * offsets found. Most helpers hand back a cause as text, where an empty string means success, and
 * run() or prepare() passes that text to fail().
 */
#include "data/Job/delaytimejob_bigdata.h"

#include "data/DelayTime/branch.h"
#include "data/DelayTime/delaytime_strings.h"
#include "data/DelayTime/delaytime_velocitylimits.h"
#include "data/DelayTime/dt_tablewrapper_merge.h"
#include "data/DelayTime/model_dt.h"
#include "data/DelayTime/velocitygrid_dt.h"
#include "data/Job/executeflow.h"
#include "data/Job/joboptions.h"
#include "data/ProgramLogic/program_connection.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/disktable.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <new>

namespace Tarnwick {

namespace {

const char* kSource = "data/Job/delaytimejob_bigdata";
constexpr int64_t kBytesPerMiB = 1048576;
// Picks are copied in blocks of this many rows, so that a large table is not held in memory whole.
// A table of 2,500,000 rows is read as two full blocks and one of 500,000.
constexpr int64_t kCopyBlockRows = 1000000;

}  // namespace

std::string DelayTimeJob_BigData::jobTitle() { return "Delay time analysis"; }

// The numbers after an option's name are its default, minimum and maximum. The caller sets the
// lower bound of the nonlinear compression, which must not exceed its default of 1.0.
JobOptions DelayTimeJob_BigData::sharedOptions(double nonlinearMinimum)
{
    return JobOptions{
        JobOption::count("leDecimation", 1, 1, 100),
        JobOption::count("leMinFold", 5, 1, 10000000),
        // The pick column solved for, and the model solved.
        JobOption::name(Hdr::Pick_Name, Hdr::Pick_User),
        JobOption::name(Hdr::ModelName_DelayTime, true),
        JobOption::number("leBranchDist", 2000.0, 500.0, 10000000.0).when("chkIgnoreFarBranch"),
        JobOption::choice("comboCompression", "0", {"0", "1", "2"}),
        JobOption::number("leLinearCompression", 2.0, 1.0, 20.0),
        JobOption::number("leNonlinearCompression", 1.0, nonlinearMinimum, 20.0),
        JobOption::choice("combo_smooth_method", "0", {"0", "1"}),
        JobOption::number("leSmoothPercent", 100.0, 10.0, 1000.0),
        JobOption::number("leSmoothRadius", 2000.0, 500.0, 30000.0),
    };
}

// The list is a function-local static: it is built at the first call, and later calls return the
// same object, so the reference stays valid while the program runs.
const JobOptions& DelayTimeJob_BigData::declaredOptions()
{
    static const JobOptions options{
        sharedOptions(0.3),
        {
            // The record's binary parts, read whole.
            JobOption::part("DTVL"),
            JobOption::number("leSmoothDtRadius", 300.0, 10.0, 5000.0).when("chk_smooth_dt"),
            JobOption::flag("chkIgnoreFarBranch", false),
            JobOption::flag("chkTaperZoneMitigation", false),
            JobOption::flag("chkCompressAfterGrad", true),
            JobOption::flag("chk_memory", true),
            JobOption::flag("chk_smooth_dt", false),
            // Delay times and velocities in turn, or only one of them.
            JobOption::choice(Hdr::DTA_Analysis, Hdr::DTA_Analysis_Sequence,
                              {Hdr::DTA_Analysis_Sequence, Hdr::DTA_Analysis_JustDT, Hdr::DTA_Analysis_JustV}),
            // The analysis window's choices of the gridded solve, which this
            // one is not (its record keeps those of a gridded run before),
            // and of a solver this one does not have.
            JobOption::ignored("chkUseGrids"),
            JobOption::ignored("chkUseAnis"),
            JobOption::ignored("leMaxAnis"),
            JobOption::ignored("leRaypathFold"),
            JobOption::ignored("chk_new_lse"),
        }};
    return options;
}

// The two machine queries are held as callables, so other ones can be put in place before a run.
// The pick arrays and the limits exist from construction on, so neither pointer starts out null.
DelayTimeJob_BigData::DelayTimeJob_BigData()
    : m_hardwareThreads(hardware_thread_count), m_physicalMemoryMb(physical_memory_mb),
      m_picks(std::make_shared<DelayTimeJob_BigData_Picks>()), m_limits(std::make_shared<DelayTime_VelocityLimits>())
{
}

DelayTimeJob_BigData::~DelayTimeJob_BigData() = default;

std::string DelayTimeJob_BigData::title() { return jobTitle(); }

// Sends the cause to the error report, the console and the job's comments, then marks the result
// as failed. It does not stop the run by itself: the caller has to return after it.
void DelayTimeJob_BigData::fail(const std::string& cause)
{
    VELMORA_REPORT("DelayTimeJob_BigData: " + cause);
    std::cout << "DelayTimeJob_BigData::run() " << cause << "; nothing is saved" << std::endl;
    comment_add("DelayTimeJob_BigData: " + cause + "; nothing is saved");
    info_set(JobInfo::Result, JobInfo::Failed);
}

// ============================================================================
// Options
// ============================================================================

void DelayTimeJob_BigData::readOptions()
{
    const JobRecord o = record(declaredOptions());
    m_mergeName = o.merge();
    m_dataRoot = record_root(o);
    m_modelName = o.text(Hdr::ModelName_DelayTime);
    m_analysis = o.text(Hdr::DTA_Analysis);
    delaytime_pick_options_read(o, *this);
    m_smoothMethod = o.count("combo_smooth_method");
    m_smoothPercent = o.number("leSmoothPercent");
    m_smoothRadius = o.number("leSmoothRadius");
    m_memoryMode = o.flag("chk_memory");
    m_smoothDT = o.flag("chk_smooth_dt");
    m_smoothDTRadius = o.number("leSmoothDtRadius");

    // The velocity limits, a blob of their own beside the options.
    m_limits = limits_read(record(declaredOptions()).part("DTVL"));
}

// A record without this part gives a default limits object, so m_limits can be used without a null
// check once the options are read.
std::shared_ptr<DelayTime_VelocityLimits> DelayTimeJob_BigData::limits_read(const std::shared_ptr<Buffer>& buffer)
{
    if (!buffer) return std::make_shared<DelayTime_VelocityLimits>();
    // The buffer keeps a read position of its own. It is set back to the start so that the limits
    // are parsed from the first byte, wherever an earlier reader left it.
    buffer->m_position = 0;
    return std::make_shared<DelayTime_VelocityLimits>(buffer);
}

// ============================================================================
// The run
// ============================================================================

void DelayTimeJob_BigData::run()
{
    // prepare() has already reported its own failure, so this is a bare return. The later stages
    // hand their cause back as text, and it is reported here.
    if (!prepare()) return;
    if (const std::string why = velocityGrids_init(); !why.empty()) return fail(why);
    std::cout << "DelayTimeJob_BigData::run after grid init " << std::endl;
    passes_run();
    // An empty solution is no solution: the model stays as it was.
    if (const std::string why = fold_unreached(*m_shotTable, *m_stationTable, m_refractorCount, m_minFold);
        !why.empty())
        return fail(why);
    // Reached only when the fold check passed, so a solve without enough picks writes nothing over
    // the stored solution.
    finish();
}

// The order is fixed. The options name the model to open, its branch set gives the refractor
// count, the wrappers are built with that count, and prepDatasetTables() hands the wrappers to the
// workers. False means that fail() has already been called.
bool DelayTimeJob_BigData::prepare()
{
    readOptions();
    record_whole().printContents("DelayTimeJob_BigData::run()", true);
    // Three entries are printed whatever the model holds, because the refractor count is not known
    // until the model is open.
    for (int32_t b = 1; b <= 3; ++b) {
        const auto e = m_limits->entry_get(b);
        std::cout << " DelayTimeJob_BigData::run()  " << " b " << b << " e->Apply " << e->Apply << " e->Minimum "
                  << e->Minimum << " e->Maximum " << e->Maximum << std::endl;
    }
    info_set(JobInfo::JobName, jobTitle());

    if (!openModel()) return false;

    m_refractorCount = m_branch->refractor_count();
    // Settled before the history lines are written, so that the history states the setting that
    // really applies and not the one asked for.
    if (m_polygonExtrapolation && !m_merge->polygon_valid()) m_polygonExtrapolation = false;

    Model_DT& model = *m_model;
    model.history_add("Begin analysis ", true, true, false);
    model.history_add("Not using gridded velocities", false, false, false);
    model.history_add(m_smoothDT ? format_c("Delay time smoothing ON, radius = %0.2f", m_smoothDTRadius)
                                 : std::string("Delay time smoothing OFF"),
                      false, false, false);
    model.history_add(m_polygonExtrapolation ? "Polygon extrapolation ON" : "Polygon extrapolation OFF", false, false,
                      false);
    model.history_add("Pick verson: " + m_pickName, false, false, false);

    m_branch->setUseLocation(true);
    if (m_ignoreFarBranch) m_branch->prepUseLocation(m_merge->shot_table(), m_merge->station_table(), m_branchDistance);

    m_waterVelocity = model.dataStore()->value_get_double("WaterVelocity", 5000.0);
    std::cout << "DelayTimeJob_BigData::run() m_waterVelocity = " << m_waterVelocity << std::endl;

    history_options(model, m_compressionMethod, m_linearCompression, m_nonlinearCompression, m_compressAfterGrad,
                    m_smoothMethod, m_smoothPercent, m_smoothRadius, m_minFold);

    // One wrapper per geometry table, shared by the run. The workers get thread wrappers built on
    // these two, so both must exist before the picks are prepared.
    m_shotWrapper = std::make_shared<DT_TableWrapper_Merge>(m_shotTable, m_refractorCount);
    m_stationWrapper = std::make_shared<DT_TableWrapper_Merge>(m_stationTable, m_refractorCount);
    std::cout << "DelayTimeJob_BigData::run m_shotTable " << m_shotTable->row_count() << std::endl;
    std::cout << "DelayTimeJob_BigData::run m_stationTable " << m_stationTable->row_count() << std::endl;

    setCurrent("Prepare picks");
    prepDatasetTables();
    // prepDatasetTables() returns nothing: an empty worker list is its sign of failure, and
    // m_prepFailure holds the cause. The other text covers an empty list without a cause.
    if (m_workers.empty()) {
        fail(m_prepFailure.empty() ? std::string("no worker to run the passes") : m_prepFailure);
        return false;
    }
    return true;
}

// A record that names no root falls back to the application's own data path.
DataRoot DelayTimeJob_BigData::record_root(const JobRecord& record)
{
    const std::string root = record.root();
    return root.empty() ? VelmoraAppData::instance().velmoraPath() : VelmoraAppData::data_root(root);
}

// Checks run from cheap to costly: names, merge folder, model folder, then the opening itself.
// Both output pointers are cleared first and set together at the end, so a caller that gets a
// cause back holds neither a merge nor a model.
std::string DelayTimeJob_BigData::model_open(const std::string& mergeName, const DataRoot& root,
                                             const std::string& modelName, std::shared_ptr<Program_Merge>& merge,
                                             std::shared_ptr<Model_DT>& model)
{
    merge.reset();
    model.reset();
    // Both names become parts of a folder path, so they are checked before any path is built from
    // them.
    if (!path_name_valid(modelName)) return "refused delay-time model name \"" + modelName + "\"";
    if (!VelmoraAppData::merge_name_accepted(root, mergeName)) return "refused merge name \"" + mergeName + "\"";
    // Opening a merge that is not there would create its folder, and a merge
    // object rewrites the merge's files when it goes: neither happens for a
    // job that has nothing to solve.
    const RootPath mergePath = VelmoraAppData::merge_path_existing(root, mergeName);
    if (!mergePath.valid()) return VelmoraAppData::merge_absence(root, mergeName);
    // A model folder without its records is the opening's to name.
    if (!VelmoraFileSystem::instance().entry_at(mergePath.child("DelayTime", modelName)))
        return "no delay-time model \"" + modelName + "\" in merge \"" + mergeName + "\"";
    auto opened = std::make_shared<Program_Merge>(mergeName, root, false, -9999);
    if (!opened->valid()) return "cannot open merge \"" + mergeName + "\"";
    std::string reason;
    if (!flow_merge_parts_usable(*opened, Program_Merge::Parts_TablesAndDatasets, reason)) return reason;
    // The opening hands out no model with a damaged part: a solve over one
    // would save its own grid and tables over it.
    std::string refusal;
    auto found = opened->delayTime_open(modelName, false, refusal);
    if (!found) return refusal;
    // The callers use the branch set, both tables and the data store without null checks, so a
    // model that lacks one of them has to be turned away here.
    if (!found->branch() || !found->table_shot() || !found->table_station() || !found->dataStore())
        return "delay-time model \"" + modelName + "\" has no shot and station tables";
    // Refractors are numbered from 1 to this count. With a count of 0 the loops over them would
    // not run at all, and there would be no window to take picks from.
    if (found->branch()->refractor_count() < 1)
        return "delay-time model \"" + modelName + "\" has no branch set: define the refractors' offset windows first";
    merge = opened;
    model = found;
    return std::string();
}

// One dataset with the column is enough, and the others may lack it. Null connections are skipped,
// and a merge without datasets gives the same cause as one where the column is absent.
std::string DelayTimeJob_BigData::pickColumn_missing(Program_Merge& merge, const std::string& pickName)
{
    for (int i = 0; i < merge.connection_count(); ++i) {
        const auto dataset = merge.connection(i);
        if (dataset && dataset->trace_column_exists(pickName)) return std::string();
    }
    return "no dataset of merge \"" + merge.mergeName() + "\" has the pick column \"" + pickName + "\"";
}

// Unusable tables are looked for first, then failed writes, and the row counts come last, so that
// a disk fault is not reported as an absence of picks. A single row in one table is enough to
// pass, while an empty list ends as "no pick".
std::string DelayTimeJob_BigData::picks_missing(const std::vector<std::shared_ptr<DiskTable_Base>>& tables,
                                                const std::string& pickName, const std::string& windows)
{
    // A table that could not be made, or not written whole, would pass for a
    // dataset without picks.
    for (const auto& t : tables)
        if (!t || !t->m_valid)
            return "no scratch table for the picks of \"" + pickName + "\" (the scratch folder cannot be written)";
    // The loop above has ruled out null tables, so from here on they are used without a check.
    for (const auto& t : tables)
        if (t->write_failed())
            return "the scratch table for the picks of \"" + pickName + "\" could not be written: " +
                   VelmoraFileSystem::instance().failure_reason(t->m_folder);
    for (const auto& t : tables)
        if (t->m_totalRows > 0) return std::string();
    return picks_none(pickName, windows);
}

std::string DelayTimeJob_BigData::picks_none(const std::string& pickName, const std::string& windows,
                                             const std::string& work)
{
    return "no pick of \"" + pickName + "\" lies inside " + windows + ": nothing to " + work;
}

// Takes the picks between two fixed offsets instead of the windows of a branch set, with the same
// checks before and after as prepDatasetTables(). The column is checked first, so that an unknown
// pick name is reported as such and not as a window without picks.
std::string DelayTimeJob_BigData::tomoPicks_extract(Program_Merge& merge, const std::string& pickName,
                                                    int64_t decimation, double minOffset, double maxOffset,
                                                    float shift, std::vector<std::shared_ptr<DiskTable_Base>>& tables)
{
    tables.clear();
    std::string cause = pickColumn_missing(merge, pickName);
    if (!cause.empty()) return cause;
    cause = merge.disk_table_dt(tables, pickName, decimation, minOffset, maxOffset, shift);
    if (!cause.empty()) return cause;
    cause = picks_missing(tables, pickName,
                          format_c("the offset window %.0f to %.0f", minOffset, maxOffset));
    // Tables that did not pass the check are dropped, so the caller cannot go on with them by
    // mistake.
    if (!cause.empty()) tables.clear();
    return cause;
}

// The branch set and tables taken here belong to the opened model, and model_open() has checked
// that none of them is null.
bool DelayTimeJob_BigData::openModel()
{
    const std::string cause = model_open(m_mergeName, m_dataRoot, m_modelName, m_merge, m_model);
    if (!cause.empty()) {
        fail(cause);
        return false;
    }
    m_branch = m_model->branch();
    m_shotTable = m_model->table_shot();
    m_stationTable = m_model->table_station();
    return true;
}

// Method 1 is linear and 2 is nonlinear. With any other method no compression line is written, and
// the setting for compression after the gradient is left out as well, since it would have no
// effect to describe.
void DelayTimeJob_BigData::history_options(Model_DT& model, int32_t compressionMethod, double linearScalar,
                                           double nonlinearScalar, bool compressAfterGrad, int32_t smoothMethod,
                                           double smoothPercent, double smoothRadius, int32_t minFold)
{
    if (compressionMethod == 1 || compressionMethod == 2) {
        const bool linear = compressionMethod == 1;
        model.history_add(linear ? "Linear velocity compression applied:" : "Nonlinear velocity compression applied:",
                          false, false, false);
        const double scalar = linear ? linearScalar : nonlinearScalar;
        model.history_add(format_c("     Compression scalar: %f", scalar), false, false, false);
        if (compressAfterGrad) model.history_add("     Compression applied after gradient", false, false, false);
    }
    model.history_add(smoothMethod == 0 ? format_c("Refractor smooth percent: %f", smoothPercent)
                                        : format_c("Refractor smooth radius (ft/m): %f", smoothRadius),
                      false, false, false);
    model.history_add(format_c("Minimum fold %d", minFold), false, false, false);
}

// The limits are narrowed to float before printing, so the history shows them at float precision:
// 5000.1 appears as 5000.100098.
void DelayTimeJob_BigData::history_limits(Model_DT& model, DelayTime_VelocityLimits& limits, int32_t n)
{
    const auto entry = limits.entry_get(n);
    model.history_add(entry->Apply ? format_c("Branch %d velocity limits: %f to %f", n,
                                              static_cast<double>(static_cast<float>(entry->Minimum)),
                                              static_cast<double>(static_cast<float>(entry->Maximum)))
                                   : format_c("Branch %d, no velocity limits ", n),
                      false, false, false);
}

// ============================================================================
// Picks
// ============================================================================

void DelayTimeJob_BigData::diskBlock(int64_t rows, int32_t workers, int32_t worker, int64_t& start, int64_t& count)
{
    // The added 1 makes the blocks cover the rows that the division leaves over. With 10 rows and
    // 4 workers a block is 3, the starts are 0, 3, 6 and 9, and the counts are 3, 3, 3 and 1.
    const int64_t block = rows / std::max(1, workers) + 1;
    start = static_cast<int64_t>(worker) * block;
    // A late worker can start beyond the end. With 2 rows and 4 workers a block is 1, and the
    // fourth worker starts at 3 with -1 rows left, which the clamp turns into 0. The block is at
    // least 1, so the clamp's bounds stay in order.
    count = std::clamp<int64_t>(rows - start, 0, block);
}

// A worker takes its slice of each table in turn, not whole tables, so one large dataset is spread
// over all workers. The slices do not overlap and together cover the rows. A block size of 0 or
// less selects the default.
void DelayTimeJob_BigData::pickShare_append(const std::vector<std::shared_ptr<DiskTable_Base>>& tables,
                                            int32_t workers, int32_t worker, DiskTable& pickTable, int64_t blockRows)
{
    blockRows = blockRows > 0 ? blockRows : kCopyBlockRows;
    for (const auto& table : tables) {
        if (!table) continue;
        int64_t start = 0;
        int64_t count = 0;
        diskBlock(table->m_totalRows, workers, worker, start, count);
        for (int64_t done = 0; done < count; done += blockRows)
            pickTable.table_append(
                table->table_sequential(start + done, std::min(blockRows, count - done), true, false));
    }
}

// Makes an empty trace table in a new scratch folder: five integer columns that tie a trace to its
// dataset, shot and station, then the float columns the caller asks for. A failure is reported and
// gives null. The folder's path goes back through the last parameter.
std::shared_ptr<DiskTable> DelayTimeJob_BigData::workerTraces_create(int32_t worker,
                                                                      const std::vector<const char*>& floats,
                                                                      const std::string& job, RootPath& folder)
{
    folder = VelmoraAppData::instance().scratch_path_create();
    if (!folder.valid() || !VelmoraFileSystem::instance().dir_exists(folder)) {
        VELMORA_REPORT(job + "::prepModels no scratch folder for worker " + std::to_string(worker));
        return nullptr;
    }
    auto traces = std::make_shared<DiskTable>(folder, false);
    if (!traces->m_valid) {
        VELMORA_REPORT(job + "::prepModels no trace table for worker " + std::to_string(worker));
        return nullptr;
    }
    for (const char* name : {Hdr::ConnectionID, Hdr::TraceRowA, Hdr::TraceRowB, Hdr::ShotRow, Hdr::StationRow})
        traces->column_add(name, DiskType::Int32);
    for (const char* name : floats) traces->column_add(name, DiskType::Float);
    traces->construction_check();
    return traces;
}

// Creates a worker's table, fills it with that worker's share of the picks and saves the header
// last, when the number of rows is settled. Null means that the table could not be made, and the
// cause has been reported by then.
std::shared_ptr<DiskTable> DelayTimeJob_BigData::workerTraces_stage(
    const std::vector<std::shared_ptr<DiskTable_Base>>& tables, int32_t workers, int32_t worker,
    const std::vector<const char*>& floats, const std::string& job, RootPath& folder)
{
    auto traces = workerTraces_create(worker, floats, job, folder);
    if (!traces) return nullptr;
    pickShare_append(tables, workers, worker, *traces);
    traces->header_save();
    return traces;
}

// Extracts the picks, estimates the memory they need, chooses between memory and disk, and builds
// the workers. An early return leaves m_workers empty and the cause in m_prepFailure, which is
// what prepare() tests.
void DelayTimeJob_BigData::prepDatasetTables()
{
    Stopwatch clock;
    m_model->history_add(format_c("Pick decimation: %d", m_decimation), false, false, false);

    m_workers.clear();
    m_prepFailure = pickColumn_missing(*m_merge, m_pickName);
    if (!m_prepFailure.empty()) return;
    std::vector<std::shared_ptr<DiskTable_Base>> tables;
    m_prepFailure = m_merge->disk_table_dt(tables, m_pickName, m_decimation, m_branch);
    if (!m_prepFailure.empty()) return;
    elapsed_print_sec(clock, "DelayTimeJob_BigData::prepDatasetTables() disk_table_dt");
    m_prepFailure = picks_missing(tables, m_pickName, "the offset windows of the branch set");
    if (!m_prepFailure.empty()) return;

    // The tables are serialized only to measure them. The position after the first write is the
    // size of the shots, and the position after the second is the size of both. The buffer is
    // released right after, since it is as large as the two tables together.
    auto buffer = std::make_shared<Buffer>(1000);
    m_shotTable->serialize(buffer);
    const auto shotBytes = static_cast<int64_t>(buffer->position());
    m_stationTable->serialize(buffer);
    const int64_t geometry = static_cast<int64_t>(buffer->position());
    std::cout << "DelayTimeJob_BigData::prepDatasetTables() geom_memory " << geometry << " (shots " << shotBytes
              << ", stations " << geometry - shotBytes << ")" << std::endl;
    buffer.reset();

    // The look-up form: repeated IDs of a table read from disk are reported
    // instead of ending the job.
    m_shotTable->prepMapIDForLookup();
    m_stationTable->prepMapIDForLookup();

    // An empty callable falls back to the plain query, here and for the memory below.
    int32_t workers = static_cast<int32_t>(
        worker_thread_count(16, m_hardwareThreads ? m_hardwareThreads() : hardware_thread_count()));

    int64_t picks = 0;
    for (const auto& t : tables)
        if (t) picks += std::max<int64_t>(0, t->m_totalRows);
    std::cout << "DelayTimeJob_BigData::prepDatasetTables() Pick_Count " << picks << std::endl;

    const int64_t memoryMb = m_physicalMemoryMb ? m_physicalMemoryMb() : physical_memory_mb();
    // A negative reading counts as no memory, so that any positive need then sends the picks to
    // disk.
    const int64_t memory = std::max<int64_t>(0, memoryMb) * kBytesPerMiB;
    const int64_t arrays = DelayTimeJob_BigData_Picks::kBytesPerPick * picks;
    // The pick arrays count once because the workers share them, while the geometry counts once
    // per worker. With 400 MB of arrays, 50 MB of geometry and 16 workers the need is 1,200 MB.
    int64_t need = arrays + geometry * workers;
    std::cout << "DelayTimeJob_BigData::prepDatasetTables() total system memory " << int_to_text_grouped(memory)
              << std::endl;
    std::cout << "DelayTimeJob_BigData::prepDatasetTables() trace table memory required "
              << int_to_text_grouped(arrays) << std::endl;
    std::cout << "DelayTimeJob_BigData::prepDatasetTables() total memory required " << int_to_text_grouped(need)
              << std::endl;
    // The solve may take up to half of the physical memory. Fewer workers are tried first: in a
    // machine with 2,000 MB, the 1,200 MB above exceed 1,000, and 8 workers bring the need down to
    // 800, which fits.
    if (memory / 2 < need) {
        workers = std::min(workers, 8);
        need = arrays + geometry * workers;
    }
    std::cout << "DelayTimeJob_BigData::prepDatasetTables() total memory required " << int_to_text_grouped(need)
              << std::endl;
    // The option can be turned off here but not on: a user who chose disk keeps it however much
    // memory there is.
    if (memory / 2 < need) m_memoryMode = false;

    clock.elapsed_sec(true);
    if (m_memoryMode) {
        DelayTimeJob_BigData_Picks& p = *m_picks;
        bool exact = true;
        // A failed allocation does not end the job. The flag keeps the copy loop from running, and
        // the picks are then read from disk.
        try {
            p.resize(picks);
        } catch (const std::bad_alloc&) {
            std::cout << "DelayTimeJob_BigData::prepDatasetTables() no memory for the pick arrays; the picks stay on "
                         "disk"
                      << std::endl;
            exact = false;
        }
        // This index runs on across blocks and tables, so the arrays hold the tables one after
        // another, in the order of the list.
        int64_t k = 0;
        for (const auto& t : tables) {
            if (!exact || !t) continue;
            for (int64_t start = 0; exact && start < t->m_totalRows; start += kCopyBlockRows) {
                const int64_t rows = std::min(kCopyBlockRows, t->m_totalRows - start);
                const auto block = t->table_sequential(start, rows, true, false);
                Table& b = *block;
                // A column that is absent has index -1. Its values then become -1 for the shot and
                // station rows and 0 for the rest.
                const int32_t cs = b.column_index(Hdr::ShotRow, -1);
                const int32_t cr = b.column_index(Hdr::StationRow, -1);
                const int32_t cb = b.column_index(Hdr::Branch, -1);
                const int32_t co = b.column_index(Hdr::Offset, -1);
                const int32_t ca = b.column_index(Hdr::Azimuth, -1);
                const int32_t cp = b.column_index(Hdr::Pick, -1);
                // The arrays were sized from the row totals, and the second condition keeps the
                // copy inside them if a block returns more rows than expected.
                for (int64_t i = 0; i < b.row_count() && k < p.m_count; ++i, ++k) {
                    const auto u = static_cast<uint64_t>(i);
                    // The test below is written as a negation so that NaN, which fails both
                    // comparisons, also counts as an offset that does not fit.
                    const double offset = co >= 0 ? b.getFloat(u, co) : 0.0;
                    // The 16-bit array holds whole units 0 .. 65,535 only: any
                    // other offset keeps the picks on disk, exact.
                    if (!(offset >= 0.0 && offset < DelayTimeJob_BigData_Picks::kOffsetLimit)) {
                        exact = false;
                        break;
                    }
                    const int32_t refractor = cb >= 0 ? b.getInt32(u, cb) : 0;
                    // Azimuths are kept in thousandths in 16 bits, so 1.5708 is stored as 1570.
                    // The range ends near 32.767 either way; larger values are clamped to it, and
                    // NaN or infinity becomes 0.
                    const double azimuth = ca >= 0 ? std::trunc(b.getFloat(u, ca) * 1000.0) : 0.0;
                    p.m_shotRows[k] = cs >= 0 ? b.getInt32(u, cs) : -1;
                    p.m_stationRows[k] = cr >= 0 ? b.getInt32(u, cr) : -1;
                    // The array has 8 signed bits, so a branch number outside 1 to 127 is stored
                    // as 0, which is no refractor's number.
                    p.m_refractors[k] = static_cast<int8_t>(refractor >= 1 && refractor <= 127 ? refractor : 0);
                    p.m_azimuths[k] =
                        static_cast<int16_t>(std::isfinite(azimuth) ? std::clamp(azimuth, -32768.0, 32767.0) : 0.0);
                    // The fraction is cut off, so 1234.7 becomes 1234. The test above has ensured
                    // that the value fits the type.
                    p.m_offsets[k] = static_cast<uint16_t>(offset);
                    p.m_picks[k] = cp >= 0 ? b.getFloat(u, cp) : 0.0f;
                }
            }
        }
        if (!exact) {
            std::cout << "DelayTimeJob_BigData::prepDatasetTables() offsets of 65,536 or more do not fit the memory "
                         "arrays: the picks stay on disk"
                      << std::endl;
            m_model->history_add("Offsets of 65,536 or more: picks read from disk", false, false, false);
            // One unfit offset drops the arrays as a whole, so a run never mixes picks from memory
            // with picks from disk. Clearing the mode makes the loop below build a disk table per
            // worker.
            p.clear();
            m_memoryMode = false;
        }
        if (m_memoryMode) elapsed_print_sec(clock, "DelayTimeJob_BigData::prepDatasetTables() prep memory arrays");
    }

    clock.elapsed_sec(true);
    m_workers.clear();
    for (int32_t t = 0; t < workers; ++t) {
        auto w = std::make_shared<DelayTimeJob_BigData_Thread>();
        w->m_index = t;
        // The worker's number and the number of workers are the same pair that diskBlock() takes.
        // All workers must get the final count, or their shares would overlap or leave rows out.
        w->m_count = workers;
        w->m_memoryMode = m_memoryMode;
        w->m_picks = m_picks;
        if (!m_memoryMode) {
            if (!w->pickTable_create()) {
                // The worker's picks would be missing from every pass.
                m_prepFailure = "no pick table for worker " + std::to_string(t);
                // The workers built so far are dropped, because an empty list is how prepare()
                // learns of the failure.
                m_workers.clear();
                return;
            }
            pickShare_append(tables, workers, t, *w->m_pickTable);
            w->pickTable_finish();
        }
        w->m_refractorCount = m_branch->refractor_count();
        // Each worker has a pair of thread wrappers of its own over the two shared ones.
        w->m_shotSide = std::make_shared<DT_TableWrapper_Thread>(m_shotWrapper);
        w->m_stationSide = std::make_shared<DT_TableWrapper_Thread>(m_stationWrapper);
        m_workers.push_back(w);
    }
    elapsed_print_sec(clock, "DelayTimeJob_BigData::prepDatasetTables() thread prep");
}

// Makes one velocity grid per refractor for the job and a matching one for each worker, so
// prepDatasetTables() must have built the workers before. The grids are keyed by refractor number,
// starting at 1.
std::string DelayTimeJob_BigData::velocityGrids_init()
{
    const auto grid = m_merge->model_grid();
    // Without a model grid a spacing of 100 is assumed, which makes the smallest cell 300.
    const double spacing = grid ? grid->nodeSpacingH() : 100.0;
    m_velocityGrids.clear();
    for (auto& w : m_workers) w->m_velocityGrids.clear();
    for (int32_t n = 1; n <= m_refractorCount; ++n) {
        history_limits(*m_model, *m_limits, n);
        // By percent, the cell starts from a tenth of the branch's largest offset: 10,000 at 100
        // percent gives 1,000. By radius, the tiny constant leaves the choice to the spacing.
        const double p = m_smoothMethod == 0 ? m_branch->maxOffset(n) * m_smoothPercent * 0.01 * 0.1 : 0.02;
        // The cell is at least three nodes wide but at most 1,200, and the upper limit wins: a
        // spacing of 500 asks for 1,500 and gets 1,200.
        const double cell = std::min(1200.0, std::max(3.0 * spacing, p));
        m_velocityGrids[n] = std::make_shared<VelocityGrid_DT>(m_shotTable, m_stationTable, cell, n, 0.0);
        // Only the job's grid is asked for a refusal; the workers' grids below are built from the
        // same arguments.
        if (!m_velocityGrids[n]->refusal().empty()) return m_velocityGrids[n]->refusal();
        for (auto& w : m_workers)
            w->m_velocityGrids[n] = std::make_shared<VelocityGrid_DT>(m_shotTable, m_stationTable, cell, n, 0.0);
    }
    return std::string();
}

// Solving for one quantity alone starts from the values stored in the model's tables, so both
// wrappers are loaded first. The sequence loads nothing and starts from velocities computed on the
// grid.
void DelayTimeJob_BigData::passes_run()
{
    const int32_t c = m_compressionMethod;
    if (m_analysis == Hdr::DTA_Analysis_JustV) {
        m_stationWrapper->loadAllFromTable();
        m_shotWrapper->loadAllFromTable();
        computeV_UseShtStation(4, c);
    } else if (m_analysis == Hdr::DTA_Analysis_JustDT) {
        m_stationWrapper->loadAllFromTable();
        m_shotWrapper->loadAllFromTable();
        computeDT(14);
    } else if (m_analysis == Hdr::DTA_Analysis_Sequence) {
        const DT_Strings& names = DT_Strings::instance();
        for (int32_t n = 1; n <= m_refractorCount; ++n) {
            // This solve has no anisotropy, so the grids are zeroed; otherwise those of an earlier
            // run would stand beside the new solution. They are used without a null check, so the
            // model must have both for each refractor.
            m_model->grid_get(names.name(DT_Strings::kAnisotropyPercent, n))->fill(0.0f);
            m_model->grid_get(names.name(DT_Strings::kAnisotropyAzimuth, n))->fill(0.0f);
        }
        computeGridVelocities(c);
        // Each round solves delay times before each velocity step, so that the velocities are
        // fitted to fresh delay times. The last delay-time solve after the loop matches the final
        // velocities before the results are gridded.
        for (int k = 0; k < 2; ++k) {
            computeDT(10);
            computeV_UseShtStation(1, c);
            computeDT(10);
            computeV_Gradient(1, 0.9, c);
        }
        computeDT(12);
        gridResults();
    }
}

// Saves two geometry error columns and four columns per refractor, which makes 14 for three
// refractors. The work is marked whole only after the save has succeeded.
void DelayTimeJob_BigData::finish()
{
    std::vector<std::string> columns{"GeometryError_Azimuth", "GeometryError_Distance"};
    const DT_Strings& names = DT_Strings::instance();
    for (int32_t n = 1; n <= m_refractorCount; ++n)
        for (int32_t key : {DT_Strings::kDelayTime, DT_Strings::kVelocity, DT_Strings::kError, DT_Strings::kCount})
            columns.push_back(names.name(key, n));
    // Once saved the solution stands whole in the merge.
    if (results_save(*this, *m_model, false, false, columns)) result_work_whole();
}

bool DelayTimeJob_BigData::results_save(Job_Base& job, Model_DT& model, bool useGrid, bool anisotropy,
                                        const std::vector<std::string>& columns)
{
    // A failed save ends the saves: the later ones would fail alike, and the
    // model stays marked as not solved.
    // The description, grids and solution columns land together or not at
    // all: a stopped or failed save leaves the model as it was, never a
    // description of one run over the solution of another.
    if (job.saveFailed()) return false;
    DataStore& description = *model.dataStore();
    // The first step that fails ends the function with false, and the whole save is then given up.
    // The solution is marked clean only after its last column is stored, and since model.save()
    // ran before that, the description has to be saved once more at the end.
    const bool saved = model.save_whole([&] {
        description.value_set_bool("Analysis_UseGrid", useGrid);
        description.value_set_bool("Analysis_Anisotropy", anisotropy);
        if (!model.save()) return false;
        std::cout << "DelayTimeJob::run update sqlite" << std::endl;
        for (const std::string& column : columns)
            if (!model.geom_saveColumn(column)) return false;
        description.value_set_bool("SolutionDirty", false);
        description.value_set_bool("ModelDirty", true);
        return model.description_save();
    });
    // Two solves of one model that save at once: the one whose save cannot
    // land leaves the other's whole solution in the merge, which stands.
    if (!saved && model.saveSuperseded()) {
        job.result_failed("Not saved: another run saved the delay-time model \"" + name_printable(model.modelName()) +
                          "\" while this run was saving it; the other run's result stands whole in the merge, and "
                          "this run's solution is not stored");
        return false;
    }
    if (!job.save_check(saved, model.saveFailure())) return false;
    std::cout << "DelayTimeJob::run update sqlite done" << std::endl;
    return true;
}

void DelayTimeJob_BigData::stamp_set(Model_DT& model, const std::string& information, const std::string& pickName,
                                     double error)
{
    model.data_store_stamp(information, pickName, error);
}

// Returns an empty string when at least one station and at least one shot have enough picks,
// otherwise a text with both totals. It reads the count columns, so it is meaningful only after
// the passes.
std::string DelayTimeJob_BigData::fold_unreached(Table& shots, Table& stations, int32_t refractorCount,
                                                 int32_t minFold)
{
    const DT_Strings& names = DT_Strings::instance();
    // A row counts once if any single refractor reaches the minimum; folds are not added up. With
    // a minimum of 5, counts of 3 and 6 pass, while 4 and 4 do not.
    const auto reached = [&](Table& t) {
        std::vector<int32_t> counts;
        for (int32_t n = 1; n <= refractorCount; ++n) {
            const int32_t c = t.column_index(names.name(DT_Strings::kCount, n), -1);
            // A refractor without a count column is passed over. If none has one, no row is
            // reached and the solve is refused.
            if (c >= 0) counts.push_back(c);
        }
        int64_t rows = 0;
        for (int64_t r = 0; r < t.row_count(); ++r)
            for (const int32_t c : counts)
                if (t.getDouble(static_cast<uint64_t>(r), c) >= minFold) {
                    ++rows;
                    break;
                }
        return rows;
    };
    const int64_t stationsReached = reached(stations), shotsReached = reached(shots);
    if (stationsReached > 0 && shotsReached > 0) return std::string();
    const auto count = int_to_text_grouped;
    return count(stationsReached) + " of " + count(stations.row_count()) + " stations and " + count(shotsReached) +
           " of " + count(shots.row_count()) + " shots reach the minimum fold of " + count(minFold) + " picks";
}

}  // namespace Tarnwick
