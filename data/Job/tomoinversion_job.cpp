/*
 * Holds the steps from which a tomography run is put together: checking the record, preparing the
 * model and its output folder, sharing the work among threads and writing the results of a pass.
 * prep_merge() comes first, as it opens the merge and sets m_justComputeError, which later steps
 * ask to tell a residual-only run from one that makes a new model. A prep step that can fail
 * returns through prep_fail(), which keeps the reason for prep_failed() to hand to the job.
 * stats_create() then makes the tables that worker_setup() gives to the workers, and
 * workers_pass() runs one pass over them and returns when the last share is done.
 */
#include "data/Job/tomoinversion_job.h"

#include "data/Job/Import/tomoinversion_tables.h"
#include "data/Job/delaytimejob_bigdata.h"
#include "data/Job/executeflow.h"
#include "data/Job/job_base.h"
#include "data/Job/joboptions.h"
#include "data/Job/tomoinversion_table.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/model_base.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/rootpath.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <mutex>
#include <system_error>

namespace Tarnwick {

namespace {

// Rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3, where a plain cast would cut
// both to 2 and -2.
int32_t nearest(double v) { return static_cast<int32_t>(std::lround(v)); }

void history_line(Model_Base& model, const std::string& line) { model.history_add(line, false, false, false); }

}  // namespace

// ============================================================================
// The offset window and a worker's geometry
// ============================================================================

TomoInversion_Offsets TomoInversion_Offsets::read(const JobRecord& o)
{
    TomoInversion_Offsets w;
    w.minOff = o.number("leMinOff");
    w.maxOff = o.number("leMaxOff");
    w.decimation = o.count("leDecimation");
    w.excludeMin = o.number("leExcludeMinOff");
    w.excludeMax = o.number("leExcludeMaxOff");
    w.exclude = o.flag("chkExcludeOffset");
    return w;
}

void TomoInversion_Offsets::history(Model_Base& model) const
{
    history_line(model, format_c("Offset range: %d to %d", nearest(minOff), nearest(maxOff)));
    history_line(model, format_c("Pick decimation: %d", decimation));
    // The excluded range is noted only when it is in use; the limits themselves are read either
    // way.
    if (exclude)
        history_line(model, format_c("Exclude picks in range range: %d to %d", static_cast<int32_t>(excludeMin),
                                     static_cast<int32_t>(excludeMax)));
}

TomoInversion_Worker::~TomoInversion_Worker()
{
    // The traces are let go before their folder is removed, so that this worker no longer holds
    // them when the directory goes. A worker without a scratch folder has nothing more to do.
    m_traces.reset();
    if (!m_traceFolder.valid()) return;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const RootPath& folder = m_traceFolder;
    const char* kSource = "data/Job/tomoinversion_job";
    // A folder that stays behind is only reported: a destructor has no result to return, and the
    // run's outcome does not depend on it.
    if (fs.dir_exists(folder) && !fs.dir_remove(folder))
        VELMORA_REPORT("the scratch folder " + folder.text() + " of a worker could not be removed");
}

bool TomoInversion_Worker::ends(int32_t shot, int32_t station, TomoInversion_Ends& at) const
{
    TomoInversion_Tables& g = *m_tables;
    // Indices run from 0 to the count less one. On false, "at" keeps what it held, so the caller
    // must not use it.
    if (shot < 0 || shot >= g.m_shotCount || station < 0 || station >= g.m_stationCount) return false;
    // The lock is held over all eight reads, so that code taking the same mutex cannot change the
    // tables halfway through a pair of ends.
    std::lock_guard<std::recursive_mutex> lock(g.m_mutex);
    at.re = g.m_stationEasting[station];
    at.rn = g.m_stationNorthing[station];
    at.rz = g.m_stationElevation[station];
    at.rd = g.m_stationDepth[station];
    at.se = g.m_shotEasting[shot];
    at.sn = g.m_shotNorthing[shot];
    at.sz = g.m_shotElevation[shot];
    at.sd = g.m_shotDepth[shot];
    return true;
}

double TomoInversion_Worker::term(const std::shared_ptr<Array_Double_1D>& terms, int32_t row)
{
    // A missing array or a row outside it counts as a term of 0.0, so callers can add the result
    // without a test of their own. The sign is tested before the cast, since -1 as an unsigned
    // number would be huge.
    return terms && row >= 0 && static_cast<uint64_t>(row) < terms->length ? terms->get(row) : 0.0;
}

void TomoInversion_Worker::picks_hand(const std::shared_ptr<StreamBatchPickData>& picks)
{
    // The order of the tests matters: the picks are handed to the merge before m_picksFailed is
    // asked, so later batches are still applied after one has failed. Only the first failure is
    // kept and printed; the flag stops later ones from replacing its path.
    if (!m_merge || m_merge->trace_modifications_apply(picks) || m_picksFailed) return;
    m_picksFailed = true;
    m_picksFailure = m_merge->picks_failure_path();
    std::cout << "TomoInversion_Worker::picks_hand " << m_merge->picks_failure_text() << std::endl;
}

// ============================================================================
// Options, merge and model
// ============================================================================

JobOptions TomoInversion_Job::sharedOptions(double pickShiftLimit)
{
    // The prep steps below read their keys through JobRecord, which throws for an undeclared one,
    // so a key may leave this list only when no step reads it any more. The caller sets the window
    // of the pick shift alone, evenly around 0: a pickShiftLimit of 50 allows -50 to 50.
    return JobOptions{
        JobOption::number("leMinOff", 0.0, 0.0, 20000.0),
        JobOption::number("leMaxOff", 20000.0, 0.0, 200000.0),
        JobOption::count("leDecimation", 1, 1, 100),
        // The pick column inverted, and the name of the model made.
        JobOption::name(Hdr::Pick_Name, Hdr::Pick_User),
        JobOption::name("leName", "new_name"),
        JobOption::number("leExcludeMinOff", 0.0, 0.0, 200000.0).when("chkExcludeOffset"),
        JobOption::number("leExcludeMaxOff", 20000.0, 0.0, 200000.0).when("chkExcludeOffset"),
        JobOption::number("lePickShift", 0.0, -pickShiftLimit, pickShiftLimit),
        JobOption::count("leIterations", 12, 6, 240),
        JobOption::count("leSmoothVRad", 1, 0, 20).when("chkSmoothV", true),
        JobOption::number("leSmoothVStrength", 1.0, 0.05, 10.0).when("chkSmoothV", true),
        JobOption::count("leSmoothRadTop", 1, 0, 20),
        JobOption::count("leSmoothRadBottom", 1, 0, 20),
        JobOption::number("leMinVel", 2000.0, 100.0, 10000.0),
        JobOption::number("leMaxVel", 20000.0, 100.0, 25000.0),
        JobOption::number("leIncreaseFactor", 1.0, 0.95, 1.5),
        JobOption::count("comboIncreaseLayer", 1, 1, 100),
        JobOption::flag("chkExcludeOffset", false),
        JobOption::flag("JustComputeError", false),
        JobOption::flag("chkSmoothV", true),
        JobOption::flag("chkSmooth", true),
        JobOption::flag("ForceIncrease", true),
        // The velocity interpolation limits, each used with its box ticked
        // (gridInterp_fromOptions).
        JobOption::flag("chkInterpRayMin", false),
        JobOption::flag("chkInterpRayMax", false),
        JobOption::flag("chkInterpLowFold", false),
        JobOption::number("leInterpRayMin", 0.0, 0.0, 100000.0).when("chkInterpRayMin"),
        JobOption::number("leInterpRayMax", 0.0, 0.0, 100000.0).when("chkInterpRayMax"),
        JobOption::count("leInterpLowFold", 10, 1, 20000).when("chkInterpLowFold"),
    };
}

TomoInversion_Job::TomoInversion_Job(const Words& words) : m_staggerMs(words.staggerMs), m_words(words) {}

// Returns false in every case, so that a step can record its reason and leave in one statement.
// The job's hold on the merge is dropped here, so no step that uses m_merge may run after a
// failure.
bool TomoInversion_Job::prep_fail(const std::string& line)
{
    if (m_words.printFailure) std::cout << line << std::endl;
    m_prepFailure = line;
    m_merge.reset();
    return false;
}

bool TomoInversion_Job::prep_merge(const JobRecord& o, const std::string& modelName, std::string& newName)
{
    const std::string prep = m_words.prep;
    const std::string mergeName = o.merge();
    const std::string recorded = o.root();
    m_justComputeError = o.flag("JustComputeError");
    newName = o.text("leName");

    // Every name below becomes a path component; the data root must be one
    // the program knows. Nothing is opened or written before these hold.
    const DataRoot current = recorded.empty() ? VelmoraAppData::instance().velmoraPath() : DataRoot();
    // An empty root in the record means the program's current data root; one that is given is
    // taken as written and must pass the checks below.
    const std::string root = recorded.empty() ? current.text() : recorded;
    // A root that is none of the known ones, nor the work area of the run's
    // own sibling project, is refused below, once.
    const bool listed = VelmoraAppData::instance().pathList_contains(root);
    // The sibling's work area is looked up only for a root that is not on the list, so a listed
    // root keeps its ordinary meaning.
    const DataRoot sibling = listed ? DataRoot() : o.sibling_work_area();
    const bool known = listed || sibling.valid();
    // Three cases: an unlisted root gives the sibling's area, which may be empty; a listed root
    // from the record is looked up by its text; and with no recorded root the current one is used
    // as it is.
    const DataRoot dataRoot = !listed ? sibling : recorded.empty() ? current : VelmoraAppData::data_root(root);
    if (!VelmoraAppData::merge_name_accepted(dataRoot, mergeName))
        return prep_fail(prep + " refused merge name \"" + mergeName + "\"");
    if (!path_name_valid(modelName)) return prep_fail(prep + " refused model name \"" + modelName + "\"");
    // A residual-only run writes no new model and keeps the source's name (prep_output), so its
    // output name is not checked.
    if (!m_justComputeError && !path_name_valid(newName))
        return prep_fail(prep + " refused output name \"" + newName + "\"");
    if (!known) return prep_fail(prep + " unknown data root \"" + root + "\"");
    if (!VelmoraAppData::merge_path_existing(dataRoot, mergeName).valid())
        return prep_fail(prep + " " + VelmoraAppData::merge_absence(dataRoot, mergeName));

    auto merge = std::make_shared<Program_Merge>(mergeName, dataRoot, false, -9999);
    if (!merge->valid()) return prep_fail(prep + " cannot open merge \"" + mergeName + "\"");
    std::string reason;
    if (!flow_merge_parts_usable(*merge, Program_Merge::Parts_TablesAndDatasets, reason))
        return prep_fail(prep + " " + reason);
    // Set only once the merge has opened and its tables and datasets are usable. Until then the
    // local pointer owns it, and a refusal above closes off this job's use of it.
    m_merge = merge;
    return true;
}

bool TomoInversion_Job::prep_geometry(Model_Base& tomo)
{
    const std::string prep = m_words.prep;
    // A missing table and an empty one are refused alike. stats_create() builds the run's tables
    // from these two, so they are checked here first.
    if (!tomo.table_shot() || tomo.table_shot()->row_count() == 0) return prep_fail(prep + " No shots ");
    if (!tomo.table_station() || tomo.table_station()->row_count() == 0) return prep_fail(prep + " No stations ");
    return true;
}

bool TomoInversion_Job::prep_picks(const JobRecord& o)
{
    const char* kSource = m_words.source;
    // The picks before anything else: a job without them writes nothing.
    const std::string cause = DelayTimeJob_BigData::tomoPicks_extract(
        *m_merge, o.text(Hdr::Pick_Name), o.count("leDecimation"),
        o.number("leMinOff"), o.number("leMaxOff"),
        static_cast<float>(o.number("lePickShift")), m_pickTables);
    // An empty cause means that the picks were extracted into m_pickTables; any other text is the
    // reason for the refusal and goes both to the report and to the job's failure.
    if (cause.empty()) return true;
    VELMORA_REPORT(std::string(m_words.job) + ": " + cause + "; nothing is saved");
    return prep_fail(std::string(m_words.prep) + " " + cause);
}

void TomoInversion_Job::prep_iterations(const JobRecord& o, Job_Base& job)
{
    // Must run before prep_begin(), which sets the count to 1 for a residual-only run; in the
    // opposite order the record's count would replace that 1.
    m_iterations = o.count("leIterations");
    job.record_note_count("leIterations", m_iterations);
}

void TomoInversion_Job::prep_begin(Model_Base& tomo)
{
    if (m_justComputeError) {
        // One pass is enough to compute residuals, whatever number of iterations the record asks
        // for.
        m_iterations = 1;
        tomo.history_add("Compute residual error terms", true, true, false);
    } else {
        tomo.history_add("Begin tomo update", true, true, false);
        history_line(tomo, "Source model: " + tomo.modelName());
        history_line(tomo, format_c("Number of iterations: %d", m_iterations));
    }
}

void TomoInversion_Job::prep_smoothV(const JobRecord& o, Model_Base& tomo)
{
    m_smoothV = o.flag("chkSmoothV");
    m_smoothVRad = o.count("leSmoothVRad");
    m_smoothVStrength = static_cast<float>(o.number("leSmoothVStrength"));
    // Radius and strength are stored even with smoothing off, so m_smoothV must be asked before
    // they are used.
    history_line(tomo, m_smoothV ? format_c("Vertical smoothing turned on, radius %d", m_smoothVRad)
                            : std::string("Verical smoothing NOT turned on!"));
}

void TomoInversion_Job::prep_smoothH(const JobRecord& o, Model_Base& tomo)
{
    m_smoothH = o.flag("chkSmooth");
    m_smoothRadTop = o.count("leSmoothRadTop");
    m_smoothRadBottom = o.count("leSmoothRadBottom");
    // The history gives the two radii separately, as the top and the bottom of the model may be
    // smoothed differently.
    if (m_smoothH) {
        history_line(tomo, format_c("Horizontal smoothing turned on, top radius %d", m_smoothRadTop));
        history_line(tomo, format_c("Horizontal smoothing turned on, bottom radius %d", m_smoothRadBottom));
    } else {
        history_line(tomo, "Horizontal smoothing NOT turned on!");
    }
}

void TomoInversion_Job::prep_velocities(const JobRecord& o, Model_Base& tomo)
{
    m_minVel = o.number("leMinVel");
    // The upper limit is held 3% below the option: the default of 20000 becomes 19400. The history
    // line shows this lowered value, not the one in the record.
    m_maxVel = o.number("leMaxVel") * 0.97;
    if (!m_justComputeError)
        history_line(tomo, format_c("Velocity range: %d to %d", static_cast<int32_t>(m_minVel),
                               static_cast<int32_t>(m_maxVel)));
}

void TomoInversion_Job::prep_increase(const JobRecord& o, Model_Base& tomo)
{
    m_forceIncrease = o.flag("ForceIncrease");
    m_increaseFactor = static_cast<float>(o.number("leIncreaseFactor"));
    m_increaseLayer = o.count("comboIncreaseLayer");
    // A residual-only run takes this branch too, although m_forceIncrease keeps the value of the
    // option; only the history line differs.
    if (!m_forceIncrease || m_justComputeError) {
        history_line(tomo, "Velocity inversions allowed");
    } else {
        history_line(tomo, format_c("Forcing velocity increase with depth: %f", m_increaseFactor));
        history_line(tomo, format_c("   First layer to force increase: %d", m_increaseLayer));
    }
}

void TomoInversion_Job::prep_interpolation(const JobRecord& o, Model_Base& tomo)
{
    // Emptied first, so that a second call does not add the same criteria again.
    m_interpCriteria.clear();
    // The braces fill the limits by position: each switch is followed by its own value, for low
    // fold, smallest and largest ray in turn. A changed order of members must be followed here.
    const Model_Base_InterpLimits limits{o.flag("chkInterpLowFold"), static_cast<int32_t>(o.count("leInterpLowFold")),
                                         o.flag("chkInterpRayMin"),  o.number("leInterpRayMin"),
                                         o.flag("chkInterpRayMax"),  o.number("leInterpRayMax")};
    for (auto& [c, line] : gridInterp_fromLimits(limits)) {
        m_interpCriteria.push_back(c);
        if (!m_justComputeError) history_line(tomo, line);
    }
    // Made after the loop, since the grid takes the full list of criteria.
    m_interpolate = tomo.grid_CreateFromPolygons(Hdr::InterpolationLevel, m_interpCriteria);
}

bool TomoInversion_Job::prep_output(Model_Base& tomo, const std::string& newName, const std::string& folderName,
                                    const std::function<bool()>& save)
{
    const std::string prep = m_words.prep;
    std::cout << prep << " output files" << std::endl;
    // A residual-only run points at the source model's own name and folder; no folder is made and
    // save() is not called.
    if (m_justComputeError) {
        m_newName = tomo.modelName();
        m_newPath = tomo.folder();
    } else {
        m_newName = newName;
        const RootPath folder = m_merge->path(m_words.kind).child(folderName);
        m_newPath = folder;
        std::cout << prep << " m_newPath = " << m_newPath.text() << std::endl;
        // The name goes into the model's data before save() runs, so that the saved model carries
        // the name of its folder.
        tomo.dataStore()->value_set("Name", folderName);
        if (!VelmoraFileSystem::instance().dir_create(folder)) {
            // The path is kept as well as the text: prep_failed() uses it to report a failed save
            // rather than a plain refusal.
            m_prepSaveFailure = m_newPath;
            return prep_fail(prep + " cannot create \"" + m_newPath.text() + "\"");
        }
        if (!save()) {
            m_prepSaveFailure = tomo.saveFailure();
            return prep_fail(prep + " cannot save the model into \"" + m_newPath.text() + "\"");
        }
    }
    std::cout << prep << " finished " << std::endl;
    return true;
}

// ============================================================================
// The job
// ============================================================================

void TomoInversion_Job::prep_failed(Job_Base& job) const
{
    // A valid path means that creating the folder or saving the model failed. In other cases,
    // including a failed save that names no path, the text kept by prep_fail() is the result.
    if (!m_prepSaveFailure.valid())
        job.result_failed(m_prepFailure);
    else
        job.save_failed(m_prepSaveFailure);
}

void TomoInversion_Job::copies_size(int32_t threads, int64_t systemMemoryMb, int64_t modelSizeMb, int32_t perCopyCap,
                                    int32_t& modelCount, int32_t& threadsPerModel)
{
    // Copies of the model may take a third of the memory. With 24000 MB and a model of 3000 MB,
    // 8000 / 3000 leaves room for 2. The lower bounds keep a negative memory figure from counting
    // and a model size of 0 from dividing.
    const int64_t room = (std::max<int64_t>(0, systemMemoryMb) / 3) / std::max<int64_t>(1, modelSizeMb);
    // At least one copy is made even when the memory has no room for it, and never more than there
    // are threads. std::clamp needs threads to be 1 or more, and perCopyCap likewise below.
    modelCount = static_cast<int32_t>(std::clamp<int64_t>(room, 1, threads));
    if (modelCount >= threads)
        threadsPerModel = 1;
    else
        threadsPerModel = std::clamp((threads + modelCount - 1) / modelCount, 1, perCopyCap);
}

void TomoInversion_Job::stats_create(Model_Base& tomo, bool aans)
{
    // Must come before worker_setup() and terms_update(), which use these three tables.
    m_tables = TomoInversion_Tables::create(tomo.table_shot(), tomo.table_station());
    m_shotStats = TomoInversion_Table::create(tomo.table_shot(), aans);
    m_stationStats = TomoInversion_Table::create(tomo.table_station(), aans);
}

std::string TomoInversion_Job::picks_history(const JobRecord& o, Model_Base& tomo, bool singleShift)
{
    const std::string pickName = o.text(Hdr::Pick_Name);
    if (m_words.printFailure) std::cout << "Pick version = " << pickName << std::endl;
    history_line(tomo, "Pick version = " + pickName);
    double shift = o.number("lePickShift");
    // prep_picks() hands the shift on in single precision. With singleShift the history and the
    // model keep that same rounded value, so 0.1 is stored as about 0.1000000015.
    if (singleShift) shift = static_cast<float>(shift);
    history_line(tomo, format_c("Pick shift = %f", shift));
    tomo.dataStore()->value_set_double("AnalysisPickShift", shift);
    return pickName;
}

void TomoInversion_Job::worker_setup(TomoInversion_Worker& w, int32_t worker) const
{
    // Only the ID is the worker's own; the merge and the tables are shared with the other workers,
    // which is why reads such as ends() take the tables' lock.
    w.ModelID = worker;
    w.m_merge = m_merge;
    w.m_tables = m_tables;
    w.m_shotStats = m_shotStats;
    w.m_stationStats = m_stationStats;
}

int32_t TomoInversion_Job::copy_of(int32_t worker, size_t copies) const
{
    const char* kSource = m_words.source;
    // Neighbouring workers share a copy: with 3 threads per model, workers 0 to 2 get copy 0 and
    // workers 3 to 5 copy 1. m_threadsPerModel must not be 0. A worker beyond the last copy is
    // reported and gets -1, which the caller must test before using it as an index.
    const int32_t modelIndex = worker / m_threadsPerModel;
    if (modelIndex < 0 || modelIndex >= static_cast<int32_t>(copies)) {
        VELMORA_REPORT("modelIndex " + std::to_string(modelIndex));
        return -1;
    }
    return modelIndex;
}

void TomoInversion_Job::workers_pass(size_t workers, const std::function<std::thread(std::function<void()>)>& start,
                                     const std::function<void(size_t)>& body, bool staggerFirst,
                                     const std::function<void(size_t)>& leftOut)
{
    const char* kSource = m_words.source;
    std::vector<std::thread> threads;
    std::vector<size_t> leftOver;
    for (size_t k = 0; k < workers; ++k) {
        // The pause sets the starts apart; the first worker waits only when staggerFirst asks for
        // it.
        if (m_staggerMs > 0 && (k > 0 || staggerFirst))
            std::this_thread::sleep_for(std::chrono::milliseconds(m_staggerMs));
        try {
            // The body is captured by reference, which holds because the threads are joined before
            // this method returns; k is captured by value, as the loop changes it while they run.
            threads.push_back(start([&body, k] { body(k); }));
        } catch (const std::system_error&) {
            if (!m_threadReported)
                VELMORA_REPORT(std::string(m_words.job) +
                               ": a worker thread cannot start; its traces run on the job thread");
            // A member, so the report is made once for the job and not again in later passes. The
            // share itself is kept in leftOver, and leftOut is told at once, while other workers
            // may be running.
            m_threadReported = true;
            leftOver.push_back(k);
            if (leftOut) leftOut(k);
        }
    }
    for (auto& t : threads)
        if (t.joinable()) t.join();
    // Workers sharing a copy must not trace at once: the left-over shares run
    // here, one after the other, once the threads are done.
    for (size_t k : leftOver) body(k);
}

void TomoInversion_Job::pass_record(Model_Base& tomo, int32_t pass, double err, double resid, Stopwatch& clock)
{
    // Passes count from 0 and are shown from 1. The error and time below are overwritten at each
    // call, so the model ends up with those of its last pass, also in a residual-only run.
    if (!m_justComputeError)
        history_line(tomo, format_c("Iter %d, Err = %0.3f, Resid = %0.3f, %s", pass + 1, err, resid,
                               clock.elapsed_text().c_str()));
    tomo.dataStore()->value_set("UpdateError", format_c("%f", err));
    tomo.dataStore()->value_set("UpdateTime", date_time_now_text());
}

void TomoInversion_Job::terms_update(double damping)
{
    // Shots and stations are updated with the same damping, row by row over the full tables.
    for (int64_t r = 0; r < m_shotStats->m_rowCount; ++r) m_shotStats->update_terms(static_cast<int32_t>(r), damping);
    for (int64_t r = 0; r < m_stationStats->m_rowCount; ++r)
        m_stationStats->update_terms(static_cast<int32_t>(r), damping);
}

int32_t TomoInversion_Job::column_of(Table& table, const char* name)
{
    // -1 stands for a column that is not there. An existing one is used again, so a repeated run
    // does not add a second column of the same name.
    const int32_t c = table.column_index(name, -1);
    return c >= 0 ? c : table.column_add(name, ColumnType::Double);
}

// Turns the sums in a row into means, in place: a count of 4 with a residual sum of 10 and an
// error sum of 6 leaves 2.5 and 1.5. It must run once per accumulation, as a second call would
// divide the means again.
double TomoInversion_Job::means_set(Table& t, uint64_t u, int32_t cCount, int32_t cError, int32_t cResidual)
{
    const double count = t.getDouble(u, cCount);
    // The count is stored as a double, so 0.5 parates none from one. A single pick keeps its
    // residual, but its error is set to 0, as that needs more than one.
    double residual = count > 0.5 ? t.getDouble(u, cResidual) / count : 0.0;
    double error = count > 1.0 ? t.getDouble(u, cError) / count : 0.0;
    // Written as a negated range so that NaN, which fails both comparisons, is set to 0 along with
    // values beyond 999 either way.
    if (!(residual >= -999.0 && residual <= 999.0)) residual = 0.0;
    if (!(error >= -999.0 && error <= 999.0)) error = 0.0;
    t.putDouble(u, cError, error);
    t.putDouble(u, cResidual, residual);
    return residual;
}

}  // namespace Tarnwick
