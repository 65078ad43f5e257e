/*
 * Inverts first-arrival picks into a slowness model by repeated passes of profile tracing on
 * several threads. `prep` opens the merge, model and picks, `prepModels` clones the model and
 * shares the pick tables out among workers, and `run` then loops over the passes. In a pass the
 * workers trace through copies of the current slowness and gather sums; once they have all
 * finished, `run` adds those sums into the main model, updates and smooths its slowness, and
 * saves. Workers on one copy add to it in a fixed rotation, because floating-point sums depend on
 * the order of adding. The order copy slowness, trace, merge, update, save has to hold, as each
 * pass starts from the slowness the one before left.
 */
#include "data/Job/TomoAANS/aans_job_cpu.h"

#include "data/AANS/aans_model.h"
#include "data/AANS/aans_profile.h"
#include "data/AANS/tools_aans.h"
#include "data/Gather/stream.h"
#include "data/Job/Import/tomoinversion_tables.h"
#include "data/Job/delaytimejob_bigdata.h"
#include "data/Job/joboptions.h"
#include "data/Job/tomoinversion_table.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/disktable.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/iterator_disktable.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <iostream>
#include <map>
#include <mutex>
#include <system_error>

namespace Tarnwick {

// The adds of the workers that share a model copy, in one order whatever
// order they trace in: the workers add one at a time, taking turns in worker
// order (the first add of each worker, then the second of each, ...), and a
// worker whose pass has ended leaves the turns. A worker that left (its
// thread could not start, so it runs alone later) adds without waiting.
class AANS_AddTurns {
public:
    explicit AANS_AddTurns(size_t workers) : m_left(workers, false) {}

    // Every worker back in the turns, the first one's turn (before a pass).
    void reset()
    {
        // Called while no worker of the pass is running; a reset in the middle of a pass would put
        // workers that have left back into the rotation, and the others would then wait for them.
        std::lock_guard<std::mutex> lock(m_mutex);
        std::fill(m_left.begin(), m_left.end(), false);
        m_current = 0;
    }
    // Waits until it is worker k's turn to add.
    void wait(size_t k)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The second condition lets a worker that has left go through at once, whoever's turn it
        // is. A worker still in the rotation blocks here until the ones before it have added or
        // left, so a fast worker can be held back by a slow one.
        m_changed.wait(lock, [&] { return m_current == k || m_left[k]; });
    }
    // Worker k has added: the next worker still in the turns goes on.
    void pass(size_t k)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // An add by a worker that has left is out of turn, so it must not move the turn on:
            // the worker whose turn it is would lose it.
            if (m_current == k) advance(k);
        }
        // Every waiter sleeps on the same condition variable but for its own index, so all are
        // woken; waking just one could pick a worker whose turn it is not, and the rotation would
        // stall.
        m_changed.notify_all();
    }
    // Worker k adds no more in this pass.
    void leave(size_t k)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_left[k] = true;
            // When another worker holds the turn, setting the flag is enough: `advance` skips this
            // worker once the rotation gets to it.
            if (m_current == k) advance(k);
        }
        m_changed.notify_all();
    }

private:
    // Needs `m_mutex` held by the caller. The search starts behind k and ends with k itself, so
    // the last worker left gets turn after turn. With three workers, k = 1 and worker 2 gone, step
    // 1 finds 2 gone and step 2 gives the turn to 0.
    void advance(size_t k)
    {
        const size_t n = m_left.size();
        for (size_t step = 1; step <= n; ++step)
            if (!m_left[(k + step) % n]) {
                m_current = (k + step) % n;
                return;
            }
        // Everyone has left. The value n is no worker's index, so nobody holds a turn, and later
        // calls of `wait` pass on their `m_left` flag alone.
        m_current = n;
    }

    // Guards both `m_left` and `m_current`. The lock is needed even for different workers' flags,
    // since a vector of bool packs them as bits into shared words.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<bool> m_left;
    size_t m_current = 0;
};

namespace {

const char* kSource = "data/Job/TomoAANS/aans_job_cpu";
constexpr int64_t kBytesPerMiB = 1048576;
const std::vector<const char*> kTracesColumnsFloat = {Hdr::Offset, Hdr::Azimuth, Hdr::Pick};

// Rounds halves away from zero, so 199.5 gives 200. It is used for history lines only; the limits
// themselves keep their fractions.
int32_t nearest(double v) { return static_cast<int32_t>(std::lround(v)); }

}  // namespace

// ============================================================================
// Options, merge and model
// ============================================================================

const JobOptions& AANS_Job_Base::declaredOptions()
{
    // Built on the first call and shared from then on. `prepModels` and `run` both take their
    // record through this list, so an option read there by name has to be declared here or in the
    // shared options.
    static const JobOptions options{
        TomoInversion_Job::sharedOptions(200.0),
        {
            // The model inverted from.
            JobOption::name(Hdr::ModelName_AANS, true),
            JobOption::number("le_shallow_max_offset", 2000.0, 100.0, 200000.0),
            JobOption::number("le_shallow_max_depth", 200.0, 10.0, 10000.0),
            JobOption::count("leMaxThreads", 64, 4, 256),
            JobOption::number("le_inner_offset_tune_multiplier", 300.0, 20.0, 10000.0),
            JobOption::number("le_inner_offset_tune_offset", 300.0, 20.0, 10000.0),
            JobOption::number("leVTIEpsilon", 0.2, 0.0, 0.5),
            JobOption::number("leVTIMinEpsilon0", 0.0, 0.0, 0.5),
            JobOption::number("leVTIMinEpsilon1", 0.0, 0.0, 0.5),
            JobOption::number("leVTIMinEpsilonDepth1", 0.0, 0.0, 20000.0),
            JobOption::flag("chkExperiment", true),
            JobOption::flag("chk_shallow_constrain", false),
            JobOption::flag("rad_outside_polygon", false),
            JobOption::flag("rad_inside_polygon", false),
            JobOption::flag(Hdr::UseBlendFunction, false),
            JobOption::flag("chk_inner_offset_tune", false),
            JobOption::flag("chkInnerZoom", false),
            JobOption::flag("chk_save_pick_tomovns", false),
            JobOption::flag("chkEdgeStabilization", false),
            JobOption::flag("radWeightVelSq", false),
            JobOption::flag("radWeightDepth", false),
            JobOption::flag("radWeightDepthSq", true),
            JobOption::flag("chkShallowModel", false),
            JobOption::flag("chkComputeVTI", false),
        }};
    return options;
}

AANS_Job_Base::AANS_Job_Base()
    : TomoInversion_Job({kSource, "AANS_Job_Base::prep", "AANS_Job_CPU", "AANS", false, 200})
{
}

bool AANS_Job_Base::prep_fail(const std::string& line)
{
    // Lets go of the model before the base class takes the line, so a failed preparation leaves no
    // model open in the job.
    m_tomo.reset();
    return TomoInversion_Job::prep_fail(line);
}

bool AANS_Job_Base::prep_drop()
{
    // For steps that fail inside a helper: it adds no line of its own, just releases the model and
    // gives false.
    m_tomo.reset();
    return false;
}

// The order matters: the merge has to be there before the model can be opened from it, and
// geometry and picks are checked before the first history line is written to the model. Each
// failure goes through `prep_fail` or `prep_drop`, which release `m_tomo`.
bool AANS_Job_Base::prep(const JobRecord& o, Job_Base& job)
{
    const std::string modelName = o.text(Hdr::ModelName_AANS);
    std::string newName;
    if (!prep_merge(o, modelName, newName)) return prep_drop();
    // The opening hands out no model with a damaged part: the inversion
    // saves the model over it.
    std::string refusal;
    m_tomo = m_merge->aans_open(modelName, false, refusal);
    if (!m_tomo) return prep_fail("AANS_Job_Base::prep " + refusal);
    AANS_Model& tomo = *m_tomo;
    if (!prep_geometry(tomo) || !prep_picks(o)) return prep_drop();

    prep_iterations(o, job);
    prep_begin(tomo);

    m_use_gradient_code = o.flag("chkExperiment");
    if (m_use_gradient_code) tomo.history_add("Gradient velocity update turned on!", false, false, false);

    prep_smoothV(o, tomo);

    m_shallowMaxOffset = o.number("le_shallow_max_offset");
    m_shallowMaxDepth = o.number("le_shallow_max_depth");
    tomo.history_add(format_c("Shallow constraint max offset: %d", nearest(m_shallowMaxOffset)), false, false, false);
    tomo.history_add(format_c("Shallow constraint max depth: %d", nearest(m_shallowMaxDepth)), false, false, false);
    m_shallowConstrain = o.flag("chk_shallow_constrain");
    tomo.history_add(m_shallowConstrain ? "Shallow constraint applied" : "Shallow constraint not applied", false, false,
                     false);

    m_outsidePolygon = o.flag("rad_outside_polygon");
    m_insidePolygon = o.flag("rad_inside_polygon");
    const bool polygonValid = m_merge->polygon_valid();
    // Without a valid polygon both choices are switched off here, so `run` tests just the two
    // flags before it hands the merge's polygon to the edit.
    m_outsidePolygon = m_outsidePolygon && polygonValid;
    m_insidePolygon = m_insidePolygon && polygonValid;
    if (m_outsidePolygon) tomo.history_add("Extrapolate outside polygon", false, false, false);
    if (m_insidePolygon) tomo.history_add("Interpolate inside polygon", false, false, false);

    prep_smoothH(o, tomo);

    // Cleared first so that a second preparation does not blend with the arrays of an earlier one.
    // Blending needs both the option and a blend function in the model; if the function is missing
    // it stays off.
    m_blending = false;
    m_blendSlowness.reset();
    m_blendFunction.reset();
    if (o.flag(Hdr::UseBlendFunction) && tomo.threeD_exists(Hdr::BlendFunction)) {
        m_blending = true;
        // Cloned before the first pass, so every pass blends towards the slowness the job started
        // from and not towards the result of the pass before.
        m_blendSlowness = tomo.threeD_Get(Hdr::Slowness)->clone();
        m_blendFunction = tomo.threeD_Get(Hdr::BlendFunction)->clone();
        if (!m_justComputeError) tomo.history_add("Blending turned on", false, false, false);
    }

    prep_velocities(o, tomo);
    prep_increase(o, tomo);
    prep_interpolation(o, tomo);
    // The lambda holds the model by reference and so must not be called after `m_tomo` is
    // released.
    const bool ready = prep_output(tomo, newName, newName,
                                   [this, &tomo] { return tomo.residual_tables(m_newPath, true, false); });
    return ready || prep_drop();
}

// ============================================================================
// Threads, copies, workers and their traces
// ============================================================================

AANS_Job_CPU::AANS_Job_CPU()
    : m_hardwareThreads(hardware_thread_count), m_physicalMemoryMb(physical_memory_mb),
      m_threadStarter([](std::function<void()> body) { return std::thread(std::move(body)); })
{
}

AANS_Job_CPU::~AANS_Job_CPU() = default;

void AANS_Job_CPU::threads_size(unsigned hardwareThreads, int64_t systemMemoryMb, int64_t modelSizeMb,
                                int32_t& threads, int32_t& modelCount, int32_t& threadsPerModel)
{
    // Clamped while still unsigned, then cast. A machine that reports 0 threads counts as 2, and
    // one that reports 512 as 256.
    threads = static_cast<int32_t>(std::clamp<unsigned>(hardwareThreads, 2, 256));
    copies_size(threads, systemMemoryMb, modelSizeMb, 2, modelCount, threadsPerModel);
}

bool AANS_Job_CPU::prepModels()
{
    const JobRecord o = record(declaredOptions());
    AANS_Model& tomo = *m_tomo;
    tomo.sums_reset(false, false);

    stats_create(tomo, true);

    // Whole MiB plus one: 350.7 MiB gives 351, and a model under 1 MiB gives 1. The size is
    // therefore never zero when memory is divided among copies.
    const int64_t modelSizeMb = tomo.memory_total() / kBytesPerMiB + 1;
    // The two members are preset by the constructor but can be replaced; an emptied one would
    // throw when called, hence the fallback to the plain function.
    const int64_t systemMemory = m_physicalMemoryMb ? m_physicalMemoryMb() : physical_memory_mb();
    const unsigned hardware = m_hardwareThreads ? m_hardwareThreads() : hardware_thread_count();
    int32_t threads = 2;
    int32_t modelCount = 1;
    threads_size(hardware, systemMemory, modelSizeMb, threads, modelCount, m_threadsPerModel);
    tomo.history_add(format_c("Number of threads per machine: %d", threads), false, false, false);
    const int32_t requested = o.count("leMaxThreads");
    // For example, 3 copies with 4 threads each ask for 12 workers. Fewer may be made, since a
    // worker without a copy is dropped below.
    const int32_t totalThreads = modelCount * m_threadsPerModel;
    std::cout << "AANS_Job_CPU::prepModels() " << " geometrySizeMB " << 0 << " modelSizeMB " << modelSizeMb
              << " system_memory " << systemMemory << " system_threads " << threads << " requested_threads "
              << requested << std::endl;
    std::cout << "AANS_Job_CPU::prepModels() " << " modelCount " << modelCount << " numThreadsPerModel "
              << m_threadsPerModel << " totalThreads " << totalThreads << " shots " << tomo.table_shot()->row_count()
              << " stations " << tomo.table_station()->row_count() << std::endl;

    const TomoInversion_Offsets offsets = TomoInversion_Offsets::read(o);
    const bool tune = o.flag("chk_inner_offset_tune");
    const double tuneMultiplier = o.number("le_inner_offset_tune_multiplier");
    const double tuneOffset = o.number("le_inner_offset_tune_offset");
    if (tune) {
        tomo.history_add("Shallow layer tuning on", false, false, false);
        tomo.history_add("Shallow layer tuning depth " + format_c("%f", tuneMultiplier), false, false, false);
        tomo.history_add("Shallow layer tuning offset " + format_c("%f", tuneOffset), false, false, false);
    }
    const bool innerZoom = o.flag("chkInnerZoom");
    if (innerZoom) tomo.history_add("Inner offset enhancement", false, false, false);
    tomo.history_add("Fast propagation NOT used", false, false, false);
    offsets.history(tomo);

    m_models.clear();
    // The copies keep the sums of different worker groups apart. Before each pass `run` refreshes
    // their slowness from the main model, and afterwards adds their sums back into it.
    for (int32_t m = 0; m < modelCount; ++m) m_models.push_back(tomo.clone(true, false));

    if (o.flag("chk_save_pick_tomovns")) {
        // The job goes on and ends "Failed", naming the dataset.
        RootPath failed;
        if (!m_merge->trace_column_add(Hdr::Pick_TomoAANS, &failed)) save_failed(failed);
    }

    const std::string pickName = picks_history(o, tomo, false);

    m_jobModels.clear();
    for (int32_t j = 0; j < totalThreads; ++j) {
        auto w = std::make_shared<AANS_Job_Model>();
        worker_setup(*w, j);
        w->m_innerZoom = innerZoom;
        w->m_innerTune = tune;
        w->m_innerTuneMultiplier = tuneMultiplier;
        w->m_innerTuneOffset = tuneOffset;
        w->m_excludeOffset = offsets.exclude;
        w->m_excludeMinOff = offsets.excludeMin;
        w->m_excludeMaxOff = offsets.excludeMax;
        w->m_shallowMaxOffset = m_shallowMaxOffset;
        w->m_use_gradient_code = m_use_gradient_code;
        const int32_t modelIndex = copy_of(j, m_models.size());
        // A worker with no copy to trace in is left out, so `m_jobModels` can be shorter than
        // `totalThreads` and its positions need not match j.
        if (modelIndex < 0) continue;
        w->m_model = m_models[static_cast<size_t>(modelIndex)];
        std::cout << "AANS_Job_CPU::prepModels()  " << " m->ModelID " << j << " modelIndex " << modelIndex
                  << std::endl;
        m_jobModels.push_back(w);
    }

    // The turns of the workers on each shared copy.
    std::map<AANS_Model*, std::vector<AANS_Job_Model*>> onCopy;
    // Keyed by address, so the order of the groups can differ between runs, but that only decides
    // which group gets its turns first. Within a group the workers keep their order in
    // `m_jobModels`, which makes the turn numbers repeatable.
    for (auto& w : m_jobModels) onCopy[w->m_model.get()].push_back(w.get());
    for (auto& [copy, sharing] : onCopy) {
        // A copy with one worker needs no rotation; `m_turns` stays null and the pass skips
        // waiting. If workers 1 and 5 share a copy, they get turns 0 and 1.
        if (sharing.size() < 2) continue;
        auto turns = std::make_shared<AANS_AddTurns>(sharing.size());
        for (size_t k = 0; k < sharing.size(); ++k) {
            sharing[k]->m_turns = turns;
            sharing[k]->m_turn = k;
        }
    }

    const std::vector<std::shared_ptr<DiskTable_Base>>& tables = m_pickTables;
    // Counted from the workers really made and not from `totalThreads`: the traces are staged as
    // share k of this number, and the share of a dropped worker would be traced by nobody.
    const auto workers = static_cast<int32_t>(m_jobModels.size());
    for (int32_t k = 0; k < workers; ++k) {
        AANS_Job_Model& w = *m_jobModels[static_cast<size_t>(k)];
        w.m_traces = DelayTimeJob_BigData::workerTraces_stage(tables, workers, k, kTracesColumnsFloat, "AANS_Job_CPU",
                                                              w.m_traceFolder);
        if (!w.m_traces) return false;
        w.m_pickName = pickName;
    }
    std::cout << "AANS_Job_CPU::prepModels() exit" << std::endl;
    return !m_jobModels.empty();
}

// ============================================================================
// One worker's pass
// ============================================================================

void AANS_Job_Model::run_AANS()
{
    // However the pass ends, this worker leaves the turns of its copy.
    struct Leave {
        // A worker that returned early and stayed in the rotation would block the others on its
        // copy for good once its turn came. The destructor covers the early return below, the
        // normal end and an exception that unwinds. Being declared first, it runs after the other
        // locals are destroyed.
        AANS_Job_Model& w;
        ~Leave()
        {
            if (w.m_turns) w.m_turns->leave(w.m_turn);
        }
    } leave{*this};
    // Set back to true by the last statement alone. On any earlier exit the flag stays false and
    // the sums stay null, and `workers_run` reports the pass as not finished.
    m_done = false;
    m_shotSums.reset();
    m_stationSums.reset();
    if (!m_model || !m_traces || !m_tables || !m_shotStats || !m_stationStats) return;
    AANS_Model& model = *m_model;
    const double spacing = model.grid() ? model.grid()->nodeSpacingH() : 1.0;

    std::vector<std::shared_ptr<AANS_Profile>> zoomProfiles;
    // From coarse index to factor: 0 gives 4, 1 gives 3 and 2 gives 2, so the shortest distances
    // get the highest number. The main profile uses 1.
    if (m_innerZoom)
        for (int32_t r : {4, 3, 2}) zoomProfiles.push_back(model.profile_new(r));
    const auto mainProfile = model.profile_new(1);
    model.m_nearOffsetWeighting = m_innerTune;
    model.m_nearOffsetGain = m_innerTuneMultiplier;
    model.m_nearOffsetScale = m_innerTuneOffset;

    Iterator_DiskTable rows(m_traces, Hdr::Pick);
    const int32_t colOffset = m_traces->column_find(Hdr::Offset);
    // The largest residual still accepted tightens as the model improves: 2000 in pass 0, 1000 in
    // pass 1, 500 in pass 3, 200 in pass 9. `m_iteration` starts at 0, so the divisor is at least
    // 1.
    const auto limit = static_cast<float>(2000.0 / (m_iteration + 1));
    auto picks = StreamBatchPickData::create(Hdr::Pick_TomoAANS);
    Residual_Batch shotBatch, stationBatch, shotVelocities, stationVelocities;
    TomoInversion_Sums shotSums(*m_shotStats), stationSums(*m_stationStats);
    const auto shotTerms = m_shotStats->m_sumRow;
    const auto stationTerms = m_stationStats->m_sumRow;

    // `total` counts the rows read, `counter` those with a usable profile, `updates` those that
    // also added slope sums, and `gradientUpdate` those where that add returned more than 0.5.
    int64_t total = 0, counter = 0, updates = 0, gradientUpdate = 0;
    while (rows.next()) {
        const int32_t shot = rows.ShotRow;
        const int32_t station = rows.StationRow;
        ++total;
        if (total % 5000 == 0 && ModelID == 1)
            std::cout << "AANS_Job_Model::run_AANS() " << " total " << total << " of " << rows.TraceRowCount
                      << " GradientUpdate " << gradientUpdate << " updates " << updates << " counter " << counter
                      << " BadTimeCount " << BadTimeCount << " BadPathCount " << BadPathCount << std::endl;
        TomoInversion_Ends at;
        if (!ends(shot, station, at)) continue;
        // Both ends of the range are excluded too. The test uses the offset stored with the trace,
        // whereas the distance below is worked out from the end coordinates; without an offset
        // column nothing is excluded.
        if (m_excludeOffset && colOffset >= 0) {
            const double offset = m_traces->getFloat(rows.TraceRow, colOffset);
            if (offset >= m_excludeMinOff && offset <= m_excludeMaxOff) continue;
        }
        const double distance = std::hypot(at.rn - at.sn, at.re - at.se);
        std::shared_ptr<AANS_Profile> profile = mainProfile;
        if (m_innerZoom && distance < 100.0 * spacing) {
            // With a spacing of 50 the zoom reaches to 5000 in three bands of about 1667: a
            // distance of 2000 falls in band 1 (factor 3), 4000 in band 2 (factor 2), and 6000
            // keeps the main profile. The clamp catches a quotient that rounds up to 3 just below
            // the limit.
            const int32_t k = std::clamp(static_cast<int32_t>(distance / (100.0 * spacing / 3.0)), 0, 2);
            profile = zoomProfiles[static_cast<size_t>(k)];
        }
        // The profile objects belong to this worker and are rebuilt for each trace, so tracing can
        // go on in parallel on a shared copy; only the adds below need turns.
        model.profile_build(profile, at.se, at.sn, at.re, at.rn, false);
        if (!profile->m_valid || profile->NumColumnsUsed <= 2) continue;
        ++counter;
        // `run` sets `m_vti` on the copies before the first pass, so all traces of a job take the
        // same branch.
        if (model.m_vti)
            profile->setShot_VTI(at.sz - at.sd);
        else
            profile->setShot(at.sz - at.sd);
        const bool traced = profile->setReceiver(at.rz - at.rd);
        const double predicted = profile->ReceiverTime;
        // Done before the path and residual tests, so a prediction is kept even for a trace that
        // adds nothing to the inversion. Rows without a dataset row or a connection have nowhere
        // to put one.
        if (rows.DatasetTraceRow >= 0 && rows.ConnectionID != 0 && m_merge) {
            picks->add(rows.ConnectionID, rows.DatasetTraceRow, static_cast<float>(predicted));
            if (picks->count() > kPickBatch) {
                // The same batch object is cleared and refilled, so `picks_hand` must have taken
                // what it needs by the time it returns.
                picks_hand(picks);
                picks->clear();
            }
        }
        // Only counted here; a short time does not by itself drop the trace.
        if (predicted < 2.0) ++BadTimeCount;
        if (!traced) {
            ++BadPathCount;
            continue;
        }
        const double pick = rows.Pick;
        const double residual = predicted - pick;
        // Written as a negated comparison so that a NaN residual is dropped as well; a plain test
        // for "too large" would let it through and spoil every sum it touched.
        if (!(std::fabs(residual) < limit)) continue;
        // From here to `pass` the worker changes the shared copy. Traces skipped above take no
        // turn, so the rotation counts adds and not rows.
        if (m_turns) m_turns->wait(m_turn);
        const float weight = model.profile_addSums(profile, pick, m_residualScale, m_weightDepth, m_weightDepthSq,
                                                   m_weightVelSq);
        if (m_use_gradient_code) {
            ++updates;
            gradientUpdate += model.slope_addSums(profile, pick) > 0.5f ? 1 : 0;
        }
        if (weight > 0.001f) model.histogram_add(residual);
        // This add goes in whatever the weight, while the histogram takes only residuals whose
        // weight is above 0.001.
        model.misfit_add(residual, weight);
        if (m_turns) m_turns->pass(m_turn);
        // The batches are this worker's own, so they are filled after the turn has been passed on.
        // The terms are crossed on purpose: the shot's entry carries the station's term and the
        // station's entry the shot's.
        shotBatch.add(shot, weight, residual, term(stationTerms, station));
        stationBatch.add(station, weight, residual, term(shotTerms, shot));
        if (distance < m_shallowMaxOffset && pick > 0.0) {
            // An apparent velocity straight from the pick, not from the traced time: distance 600
            // and pick 300 give 2000. The test for a positive pick keeps the division valid.
            const double velocity = distance * 1000.0 / pick;
            shotVelocities.add(shot, 1.0, velocity, 0.0);
            stationVelocities.add(station, 1.0, velocity, 0.0);
        }
        // Each batch is handed over again after the loop, so the add has to leave it empty, or its
        // traces would count twice.
        if (shotBatch.size() > kStatsBatch) shotSums.add_residuals(shotBatch);
        if (stationBatch.size() > kStatsBatch) stationSums.add_residuals(stationBatch);
        if (shotVelocities.size() > kStatsBatch) shotSums.add_direct_velocities(shotVelocities);
        if (stationVelocities.size() > kStatsBatch) stationSums.add_direct_velocities(stationVelocities);
    }
    // The loop hands picks over only above `kPickBatch`, so the last ones are still waiting here.
    if (m_merge && picks->count() > 0) picks_hand(picks);
    shotSums.add_residuals(shotBatch);
    stationSums.add_residuals(stationBatch);
    shotSums.add_direct_velocities(shotVelocities);
    stationSums.add_direct_velocities(stationVelocities);
    // Published only now, together with `m_done`: whoever sees the flag set can rely on both sums
    // being there.
    m_shotSums = std::make_unique<TomoInversion_Sums>(std::move(shotSums));
    m_stationSums = std::make_unique<TomoInversion_Sums>(std::move(stationSums));
    m_done = true;
}

// ============================================================================
// The run
// ============================================================================

void AANS_Job_CPU::finish_averages(const std::shared_ptr<Table>& table)
{
    if (!table) return;
    Table& t = *table;
    const int32_t cCount = column_of(t, Hdr::AANS_Count);
    const int32_t cError = column_of(t, Hdr::AANS_Error);
    const int32_t cResidual = column_of(t, Hdr::AANS_Residual);
    column_of(t, Hdr::AANS_Weight);
    const int32_t cVelocity = column_of(t, Hdr::AANS_DirectVelocity);
    const int32_t cVelocitySum = column_of(t, Hdr::AANS_DirectVelocity_Sum);
    const int32_t cVelocityCount = column_of(t, Hdr::AANS_DirectVelocity_Count);
    for (int64_t r = 0; r < t.row_count(); ++r) {
        const auto u = static_cast<uint64_t>(r);
        const double vCount = t.getDouble(u, cVelocityCount);
        // Counts are held as doubles, so 0.5 separates none from one or more. A sum of 6000 over 3
        // traces gives 2000; a row without traces keeps the velocity it had.
        if (vCount > 0.5) t.putDouble(u, cVelocity, t.getDouble(u, cVelocitySum) / vCount);
        means_set(t, u, cCount, cError, cResidual);
    }
}

// One pass of all the workers: flags and turns are reset, the workers run, and their statistics
// are added only if every one of them finished. On false neither table statistic has received
// anything from this pass.
bool AANS_Job_CPU::workers_run(int32_t iteration)
{
    for (auto& w : m_jobModels) {
        w->m_iteration = iteration;
        // Cleared here too: a thread that never ran its body must not pass
        // for done with the previous pass's flag.
        w->m_done = false;
    }
    // All resets come before the first thread starts. Workers on one copy share the object, so it
    // is reset several times, which does no harm while nobody has left yet.
    for (auto& w : m_jobModels)
        if (w->m_turns) w->m_turns->reset();
    workers_pass(
        m_jobModels.size(), m_threadStarter, [this](size_t k) { m_jobModels[k]->run_AANS(); }, true,
        [this](size_t k) {
            // Takes a worker that is not running out of the rotation, so that the threads sharing
            // its copy do not wait for it.
            if (m_jobModels[k]->m_turns) m_jobModels[k]->m_turns->leave(m_jobModels[k]->m_turn);
        });
    // Predicted picks that did not land fail the job (said once).
    for (auto& w : m_jobModels)
        if (w->m_picksFailed) save_failed(w->m_picksFailure);
    // Checked for all workers before the first add, so that a pass is merged whole or not at all;
    // the pointers used below are set wherever the flag is.
    for (auto& w : m_jobModels)
        if (!w->m_done) return false;
    // The workers' sums in the workers' order, whichever finished first.
    for (auto& w : m_jobModels) {
        m_shotStats->add(*w->m_shotSums);
        m_stationStats->add(*w->m_stationSums);
    }
    return true;
}

void AANS_Job_CPU::run()
{
    // The options as the class declares them; the whole record only takes
    // back the iterations it ran.
    const JobRecord o = record(declaredOptions());
    if (!prep(o, *this)) {
        prep_failed(*this);
        return;
    }
    info_set(JobInfo::JobName, "AANS tomography");
    setCurrent("Prep models and picks");
    if (!prepModels()) {
        result_failed("AANS_Job_CPU::prepModels no worker could be prepared");
        return;
    }
    AANS_Model& tomo = *m_tomo;
    const auto tomoPtr = m_tomo;

    const bool edgeStabilization = o.flag("chkEdgeStabilization");
    if (edgeStabilization) tomo.history_add("Edge stabilization selected", false, false, false);
    const bool weightVelSq = o.flag("radWeightVelSq");
    const bool weightDepth = o.flag("radWeightDepth");
    const bool weightDepthSq = o.flag("radWeightDepthSq");
    // Names the first flag set, in the order squared, linear, velocity. With the default options
    // the squared line is written.
    tomo.history_add(weightDepthSq   ? "Depth-index weighting - squared"
                     : weightDepth   ? "Depth-index weighting - linear"
                     : weightVelSq   ? "Node velocity weighting - inverse square"
                                     : "Offset weighting (no depth)",
                     false, false, false);
    const bool shallowModel = o.flag("chkShallowModel");
    if (shallowModel) tomo.history_add("Shallow model mitigation applied", false, false, false);

    const bool vti = o.flag("chkComputeVTI");
    tomo.m_vti = vti;
    // The copies were cloned in `prepModels`, before this option was applied, and the workers
    // trace in the copies; setting just the main model would leave them on the other branch.
    for (auto& m : m_models) m->m_vti = vti;
    tomo.dataStore()->value_set_bool("VTI", vti);
    const double epsilon = o.number("leVTIEpsilon");
    const double minEpsilon0 = o.number("leVTIMinEpsilon0");
    const double minEpsilon1 = o.number("leVTIMinEpsilon1");
    const double minEpsilonDepth1 = o.number("leVTIMinEpsilonDepth1");
    if (vti) {
        // Epsilon and delta start at the same constant, and delta is copied from epsilon after
        // each later change, so the two stay equal.
        tomo.threeD_Get(Hdr::VTI_Epsilon)->fill(static_cast<float>(epsilon));
        tomo.threeD_Get(Hdr::VTI_Delta)->fill(static_cast<float>(epsilon));
        tomo.history_add("VTI inversion selected, epsilon = " + format_c("%f", epsilon), false, false, false);
        tomo.history_add("VTI inversion selected, min epsilon at surface = " + format_c("%f", minEpsilon0), false,
                         false, false);
        tomo.history_add("VTI inversion selected, min epsilon at depth = " + format_c("%f", minEpsilon1), false,
                         false, false);
        tomo.history_add("VTI inversion selected, min depth = " + format_c("%f", minEpsilonDepth1), false, false,
                         false);
        tomo.dataStore()->value_set_double("VTI_Epsilon", epsilon);
        tomo.dataStore()->value_set_bool("VTI", vti);
    }

    // The inversion goes on; the job ends "Failed", naming the dataset.
    RootPath failed;
    // The fill is tried only if the column could be added. It clears predictions of an earlier
    // run: traces that get none this time stay at -9999.
    if (!m_merge->trace_column_add(Hdr::Pick_TomoAANS, &failed) ||
        !m_merge->trace_column_fill(Hdr::Pick_TomoAANS, -9999, &failed))
        save_failed(failed);

    Stopwatch clock;
    tomo.checkAllData();
    std::cout << "AANS_Job_CPU::run() m_use_gradient_code " << m_use_gradient_code << std::endl;

    const int32_t I = m_iterations;
    // With 10 iterations the loop runs passes 0 to 10, eleven in all, and pass 10 only measures
    // the final model. When just the error is wanted, pass 0 is the only one.
    const int32_t lastPass = m_justComputeError ? 0 : I;
    const std::string pickName = o.text(Hdr::Pick_Name);
    double residualScale = 1000.0;
    const auto clipSlowness = [&] {
        // Slowness is 1000 / velocity, so the bounds swap: a maximum velocity of 5000 gives the
        // lower limit 0.2, and a minimum of 500 the upper limit 2.0.
        tomo.threeD_Get(Hdr::Slowness)
            ->clip(static_cast<float>(1000.0 / m_maxVel), static_cast<float>(1000.0 / m_minVel));
    };
    const auto waterAndAir = [&] {
        tomo.water_set();
        tomo.slowness_above_surface(1.02f);
    };

    // The passes as the loop runs them: the updates and a last one that
    // only measures.
    const int32_t passes = lastPass + 1;
    for (int32_t N = 0; N <= lastPass; ++N) {
        m_stationStats->reset();
        m_shotStats->reset();
        const std::string status = format_c("Iteration %d of %d", N + 1, passes);
        setCurrent(status);
        setPercent(static_cast<double>(N) * 100.0 / passes);
        std::cout << status << std::endl;

        for (auto& w : m_jobModels) {
            w->m_residualScale = residualScale;
            w->m_weightDepth = weightDepth;
            w->m_weightDepthSq = weightDepthSq;
            w->m_weightVelSq = weightVelSq;
        }
        for (auto& m : m_models) {
            // Brings the copies up to the slowness the last pass left. All start equal, so a
            // trace's result does not depend on which copy its worker has.
            m->threeD_Get(Hdr::Slowness)->copy_from(tomo.threeD_Get(Hdr::Slowness));
            m->sums_reset(m_use_gradient_code, false);
            m->checkAllData();
            if (m->histogram()) m->histogram()->fill(0);
        }

        // Returns before anything is merged or saved, so what the earlier passes saved is not
        // overwritten by a partial result.
        if (!workers_run(N)) {
            result_failed(format_c("AANS_Job_CPU::run() a worker did not finish pass %d; the pass is not saved", N + 1));
            return;
        }

        if (tomo.histogram()) tomo.histogram()->fill(0);
        // The main model is emptied before the copies are added, or the sums of the previous pass
        // would count again. The copies are added in list order, which keeps the totals
        // repeatable.
        tomo.sums_reset(m_use_gradient_code, false);
        for (auto& m : m_models) {
            tomo.histogram_append(m->histogram());
            tomo.sums_add(m, m_use_gradient_code, false);
        }
        tomo.checkAllData();

        const double err = tomo.m_sumAbsResidual / tomo.m_sumCount;
        pass_record(tomo, N, err, tomo.m_sumWeightedResidual / tomo.m_sumWeight, clock);

        std::cout << "AANS_CPU::run() StationStatistics " << " NumAdded " << m_stationStats->m_numAdded
                  << " SumAdded " << m_stationStats->m_sumAdded << " error "
                  << m_stationStats->m_sumAdded / (m_stationStats->m_numAdded + 1) << std::endl;
        tomo.geom_columnRange_print(Hdr::AANS_Weight);

        // Has to come before the grids are made: they are built from the means this writes into
        // the two tables, not from the raw sums.
        finish_averages(tomo.table_shot());
        finish_averages(tomo.table_station());

        tomo.grid_CreateFromTables(Hdr::AANS_Error, 0.0f, 500.0f, 0);
        tomo.grid_CreateFromTables(Hdr::AANS_Residual, -500.0f, 500.0f, 0);
        if (tomo.geom_hasColumn(Hdr::AANS_ResidualGS))
            tomo.grid_CreateFromTables(Hdr::AANS_ResidualGS, -500.0f, 500.0f, 0);
        tomo.grid_CreateFromTables_weighted(Hdr::AANS_DirectVelocity, Hdr::AANS_DirectVelocity_Count, 500.0f,
                                            19000.0f);
        if (tomo.grid() && tomo.grid_exists(Hdr::AANS_DirectVelocity))
            tomo.grid_get(Hdr::AANS_DirectVelocity)
                ->smooth_masked(5, tomo.grid()->array_bool(Hdr::RayPath_Coverage, false));
        // Puts the gridded and smoothed velocity back into the shot and station tables, in place
        // of each row's own mean.
        tomo.grid_CopyToTable(Hdr::AANS_DirectVelocity, 2000.0f, tomo.table_shot(), false);
        tomo.grid_CopyToTable(Hdr::AANS_DirectVelocity, 2000.0f, tomo.table_station(), false);

        const bool updating = !m_justComputeError && N < I;
        // Also runs in the measuring pass, there with `updating` false. The higher value, 66,
        // holds through pass 4, and for the whole job when blending is on.
        if (!vti) Tools_AANS::update_FromSums(tomoPtr, (m_blending || N < 5) ? 66.0 : 60.0, updating);
        // Leaves the first three and the last passes alone: with 10 iterations it runs in passes 3
        // to 7, and with 5 or fewer not at all.
        if (m_use_gradient_code && !m_justComputeError && N >= 3 && N < I - 2) Tools_AANS::update_slope(tomoPtr);
        if (vti) {
            // The ceiling on epsilon rises with the passes: 0.05 in pass 0, 0.125 in pass 10, 0.2
            // in pass 20.
            tomo.threeD_Get(Hdr::VTI_Epsilon)->clip(0.0f, static_cast<float>(0.05 + 0.15 * N / 20.0));
            tomo.threeD_copy(Hdr::VTI_Epsilon, Hdr::VTI_Delta);
        }

        if (updating) {
            // Early passes only: with 20 iterations passes 0 to 5, with 8 iterations passes 0 to
            // 3.
            const bool edge = edgeStabilization && N < std::min(I / 2, 6);
            if (m_interpolate) {
                tomo.threeD_Get(Hdr::InterpolationMethod)->fill(0.0f);
                Tools_AANS::update_InterpolateUsingGrid(tomoPtr, Hdr::Slowness, Hdr::InterpolationLevel, 0, edge);
                if (vti) {
                    Tools_AANS::update_InterpolateUsingGrid(tomoPtr, Hdr::VTI_Epsilon, Hdr::InterpolationLevel, 0,
                                                            edge);
                    tomo.threeD_copy(Hdr::VTI_Epsilon, Hdr::VTI_Delta);
                }
            }
            waterAndAir();
            // The first five passes smooth with fixed radii whatever the options say; the chosen
            // radii, or no smoothing of this kind, apply from pass 5 on.
            if (N < 5)
                Tools_AANS::update_SmoothRadius(tomoPtr, 2, 2, Hdr::Slowness, Hdr::Weight);
            else if (m_smoothH)
                Tools_AANS::update_SmoothRadius(tomoPtr, m_smoothRadTop, m_smoothRadBottom, Hdr::Slowness,
                                                Hdr::Weight);
            if (vti) {
                tomo.threeD_Get(Hdr::VTI_Epsilon)->printRanges("VTI_Epsilon before");
                Tools_AANS::update_MinimumByDepth(tomoPtr, Hdr::VTI_Epsilon, 0.0, minEpsilon0, minEpsilonDepth1,
                                                  minEpsilon1);
                tomo.threeD_Get(Hdr::VTI_Epsilon)->printRanges("VTI_Epsilon after");
                tomo.threeD_copy(Hdr::VTI_Epsilon, Hdr::VTI_Delta);
            }
            // Set again because the smoothing works on the slowness as a whole and can change
            // water and air nodes; the same goes for the call near the end of the update.
            waterAndAir();
            if (m_shallowConstrain) tomo.constrainUsingDirectArrivals(m_shallowMaxDepth);
            if (m_blending && m_blendSlowness && m_blendFunction)
                tomo.threeD_Get(Hdr::Slowness)->blend(m_blendSlowness, m_blendFunction);
            // Clipped before the smoothing so that an extreme node is not spread over its
            // neighbours, and once more at the end because the steps in between can leave the
            // range.
            clipSlowness();
            // With 12 iterations passes 0 to 3 use the strong 0.2. After that the chosen smoothing
            // applies, or a faint 0.025 when it is off.
            if (N < std::min(I / 3, 5))
                Tools_AANS::smooth3D(tomoPtr, Hdr::Slowness, 1, 1, 0.2f);
            else if (m_smoothV)
                Tools_AANS::smooth3D(tomoPtr, Hdr::Slowness, m_smoothVRad, 1, m_smoothVStrength);
            else
                Tools_AANS::smooth3D(tomoPtr, Hdr::Slowness, 1, 1, 0.025f);
            if (N < std::min(I / 3, 4))
                Tools_AANS::update_forceIncrease(tomoPtr, 1.005f, 1);
            else if (m_forceIncrease)
                Tools_AANS::update_forceIncrease(tomoPtr, m_increaseFactor, m_increaseLayer);
            // A failed save leaves saveFailure set, which ends the passes below.
            if (m_insidePolygon)
                static_cast<void>(
                    Tools_AANS::update_PolygonEdit(tomoPtr, true, false, m_merge->polygon(), Hdr::Slowness));
            if (m_outsidePolygon)
                static_cast<void>(
                    Tools_AANS::update_PolygonEdit(tomoPtr, false, true, m_merge->polygon(), Hdr::Slowness));
            // With 11 iterations this is 1.5 in pass 4, 0.5 in pass 8 and 0 in pass 10, so the
            // warp fades out and the last updating pass goes without it.
            const double q = std::min(1.5, 0.25 * (I - 1) - 0.25 * N);
            if (shallowModel && N >= 4 && q > 0.0) {
                std::cout << "AANS_Job_CPU::run() " << " iter " << N << " percent_bottom " << q << std::endl;
                Tools_AANS::vertical_warp(tomoPtr, -q, q / 2.0);
            }
            const auto hits = Tools_AANS::planar_hit_count(tomoPtr);
            if (N < I / 2 && hits && hits->length > 0) {
                int64_t deepFold = 0;
                const auto n = static_cast<int64_t>(hits->length);
                // Sums the last five entries, or all of them if there are fewer. A total below 10
                // means hardly any hits there, and the model is warped with the opposite signs to
                // the shallow warp above. This is done only in the first half of the iterations.
                for (int64_t k = std::max<int64_t>(0, n - 5); k < n; ++k) deepFold += hits->get(k);
                std::cout << " deep_fold " << deepFold << std::endl;
                if (deepFold < 10) Tools_AANS::vertical_warp(tomoPtr, 0.5, -0.25);
            }
            Tools_AANS::update_BottomNode(tomoPtr);
            waterAndAir();
            clipSlowness();
        }

        // The factor grows from 0.3 in pass 0 by 0.07 a pass and reaches 1.0 in pass 10, so the
        // early terms, from a rough model, are applied only in part.
        terms_update(std::min(1.0, 0.3 + 0.07 * N));

        // A save that fails (here or in the update tools) ends the passes:
        // the later ones would fail alike.
        tomo.saveList_clear();
        // From here `saved` chains the steps: after one failure the following saves are not tried,
        // and the failure is reported once below.
        bool saved = !tomo.saveFailed() && tomo.residual_tables(m_newPath, true, false);
        for (const char* column : {Hdr::AANS_Weight, Hdr::AANS_Count, "ErrSumSC", Hdr::AANS_DirectVelocity_Sum})
            if (saved && tomo.geom_hasColumn(column)) saved = tomo.geom_saveColumn(column);
        const std::string profiles = format_c("H_2000_Iter_%d", N);
        if (saved && !Tools_AANS::verticalProfiles_save(tomoPtr, profiles, 120, 2000.0)) {
            save_failed(tomo.path_of("VerticalProfiles").child(profiles));
            return;
        }

        const int32_t passCount = m_justComputeError ? 10001 : N + 1;
        if (saved)
            saved = tomo.data_store_update_finished("Single CPU, iteration " + std::to_string(passCount), pickName,
                                                    err);
        if (!saved) {
            save_failed(tomo.saveFailure());
            return;
        }
        // Counted only after the pass has been saved in full.
        ++m_passesDone;
        // Halves from pass to pass down to a floor: 1000, 500, 250, 125, then 100 for the rest.
        residualScale = std::max(100.0, residualScale / 2.0);
    }
    result_success();
}

}  // namespace Tarnwick
