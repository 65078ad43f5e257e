/*
 * Stacks a merge's traces per shot and per station after taking a model's predicted time off them,
 * so that arrivals line up near time 0. Two jobs share one worker type: workers draw gather IDs
 * from a common feed, prepare the gather, run the flow's stream and shift the traces. The first
 * job adds them to 16-bit accumulators split over blocks of rows, then writes a table and a stack
 * file per branch. The second stacks into one store per merge and merges these into a main store.
 * Shared state is set up before the workers start, and results are read after they finish.
 */
#include "data/Job/Stack/createstack.h"

#include "data/AANS/aans_model.h"
#include "data/DelayTime/branch.h"
#include "data/DelayTime/model_dt.h"
#include "data/Gather/gather.h"
#include "data/Gather/gather_iterator.h"
#include "data/Gather/stream.h"
#include "data/Gather/tools_gather.h"
#include "data/Job/executeflow.h"
#include "data/Job/joboptions.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/model_base.h"
#include "data/Shared/arrayinterpolator1d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/storedkind.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Stack/shotstationstackmanager.h"
#include "data/VNS/tomovns.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <iostream>
#include <limits>

namespace Tarnwick {

namespace {

constexpr const char* kSource = "data/Job/Stack/createstack";
constexpr const char* kWhoGeometry = "CreateGeometryStacks::run()";
constexpr int kStartPauseMs = 20;
// Upper limit of merges opened side by side by the geometry stack job; the shot/station stack job
// has its own limit of 4.
constexpr int32_t kMaxMerges = 6;
// Up to this many rows a side gets one accumulator, and so one lock, per row; above it rows are
// grouped into blocks.
constexpr int32_t kRowsPerAccumulatorSide = 1000;
constexpr uint64_t kWriteBufferStart = 1000000;
// In bytes. A row's record takes 12 bytes plus 2 per sample, so with 1001 samples (2014 bytes) the
// buffer goes to disk after 9931 rows.
constexpr uint64_t kWriteBufferFlush = 20000000;

enum class ModelKind { None, DelayTime, VNS, AANS };

// The comparison is exact, including case. Any other text gives None, which both jobs turn into a
// failure before they open the merge.
ModelKind model_kind(const std::string& type)
{
    if (type == "DelayTime") return ModelKind::DelayTime;
    if (type == "VNS") return ModelKind::VNS;
    if (type == "AANS") return ModelKind::AANS;
    return ModelKind::None;
}

// Process-wide totals in nanoseconds, added to by both jobs. They keep growing from run to run
// until `stack_job_times` is called with reset, so one run's figures need a reset before it.
std::atomic<int64_t> g_workerNs{0};
std::atomic<int64_t> g_lockWaitNs{0};

int64_t since_ns(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
}

// Saturates instead of wrapping: 3000000000 becomes 2147483647, where a plain cast would give a
// negative count.
int32_t clamp_int32(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

}  // namespace

// ============================================================================
// CGS_Stack
// ============================================================================

CGS_Stack::CGS_Stack(int32_t branchCount, int32_t firstRow, int32_t lastRow, int32_t sampleCount)
    : m_firstRow(firstRow), m_lastRow(lastRow), m_branchCount(branchCount), m_sampleCount(std::max(0, sampleCount))
{
    // Every row and branch of the block gets its zeroed entry here, both row ends included and
    // branches counted from 1. Rows 0 to 2 with 2 branches make 6 entries. `add_trace` only looks
    // entries up, so the map does not change shape while workers stack.
    for (int32_t row = firstRow; row <= lastRow; ++row)
        for (int32_t b = 1; b <= branchCount; ++b)
            m_entries[{row, b}].stored.assign(static_cast<size_t>(m_sampleCount), 0);
    // One scratch trace for the whole block; it is used only under the block's mutex, so it needs
    // no copy per thread.
    m_work.assign(static_cast<size_t>(m_sampleCount), 0.0f);
}

StackJobTimes stack_job_times(bool reset)
{
    StackJobTimes t;
    // The exchange reads and zeroes a counter in one step, so time added by a worker meanwhile is
    // kept for the next reading. The two counters are handled one after the other and are not a
    // joint snapshot.
    t.workerNs = reset ? g_workerNs.exchange(0) : g_workerNs.load();
    t.lockWaitNs = reset ? g_lockWaitNs.exchange(0) : g_lockWaitNs.load();
    return t;
}

// Decodes the stored stack to floats, adds the weighted trace and encodes the sum again with a new
// scale that fits its peak. `samples` must hold at least the block's sample count. The weight
// multiplies the samples, while the fold goes up by 1 per call.
void CGS_Stack::add_trace(int32_t branch, int32_t row, const float* samples, int32_t weight)
{
    // The lock is tried first so that the clock is read only when another worker holds it; the
    // total then counts real waits and the common case costs no timing.
    std::unique_lock<std::recursive_mutex> lock(m_mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        const auto t0 = std::chrono::steady_clock::now();
        lock.lock();
        g_lockWaitNs += since_ns(t0);
    }
    // A row or branch outside this block, or a null trace, is dropped without a message and leaves
    // the fold as it was.
    const auto it = m_entries.find({row, branch});
    if (it == m_entries.end() || !samples) return;
    Entry& e = it->second;
    const int32_t n = m_sampleCount;
    const float w = static_cast<float>(weight);
    // Amplitude is stored value times scale. This old scale must be read before the entry gets its
    // new one below, since the stored samples are still encoded with it.
    const float scale = e.scale;
    const int16_t* stored = e.stored.data();
    float* work = m_work.data();
    // Three passes the compiler can vectorise. A sample that is not a finite
    // number adds nothing: converting it to int16 would be undefined.
    for (int32_t i = 0; i < n; ++i) {
        const float s = samples[i];
        const float v = static_cast<float>(stored[i]) * scale + w * (std::isfinite(s) ? s : 0.0f);
        work[i] = std::isfinite(v) ? v : 0.0f;
    }
    // Starting from 0 gives the same max(-min, max) as the trace's own
    // extremes.
    float lo = 0.0f;
    float hi = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        lo = std::min(lo, work[i]);
        hi = std::max(hi, work[i]);
    }
    const float m = std::max(-lo, hi);
    // Puts the peak just under 32100, inside the int16 limit of 32767. A peak of 2.0 gives a
    // factor of about 16034 and a stored peak of 32067. The small addend keeps a silent trace from
    // dividing by 0; its samples stay 0.
    const float factor = 32100.0f / (m * 1.001f + 1e-6f);
    int16_t* out = e.stored.data();
    // The cast cuts toward zero, so an add loses less than one step of the new scale per sample.
    for (int32_t i = 0; i < n; ++i) out[i] = static_cast<int16_t>(factor * work[i]);
    e.fold += 1;
    // The inverse of the factor, so that the next add and the reader of the stack file get
    // amplitudes back by multiplying.
    e.scale = 1.0f / factor;
}

// Copies the entry out under the lock. When the row or branch is not in this block, the outputs
// keep what the caller put there; `write_side` relies on this and sets fold, scale and samples to
// zero first.
bool CGS_Stack::get(int32_t branch, int32_t row, int32_t& fold, float& scale, std::vector<int16_t>& samples)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto it = m_entries.find({row, branch});
    if (it == m_entries.end()) return false;
    fold = it->second.fold;
    scale = it->second.scale;
    samples = it->second.stored;
    return true;
}

// ============================================================================
// Sizing
// ============================================================================

GeometryStackSizing geometry_stack_sizing(int64_t hardwareThreads, int64_t memoryMB, int64_t modelBytes,
                                          int64_t geometryBytes, int32_t wantedThreads)
{
    // Example: 16 hardware threads, 16000 MB, a model of 100000000 bytes, geometry of 10000000
    // bytes and 8 threads wanted. A fifth of memory holds 319 merges, cut to 6; a third holds 53
    // model copies, which limits nothing. Six merges for 8 threads give 2 threads per merge, so 12
    // workers run.
    GeometryStackSizing s;
    // 64-bit throughout: memory in bytes passes 2^31 above 2147 MB. A model
    // or a machine reporting nothing still counts as 1 (no division by 0).
    s.mem_model = std::max<int64_t>(1, modelBytes);
    s.mem_system = std::max<int64_t>(0, memoryMB) * 1000000;
    s.mem_geom = std::max<int64_t>(0, geometryBytes);
    // The merges may take a fifth of memory. The added 100 bytes keep the division defined when
    // the geometry tables report no size.
    s.temp_max_merges = s.mem_system / 5 / (s.mem_geom + 100);
    s.num_merges = clamp_int32(std::clamp<int64_t>(s.temp_max_merges, 1, kMaxMerges));
    s.max_threads = clamp_int32(std::max<int64_t>(1, hardwareThreads));
    const int32_t wanted = std::clamp(wantedThreads, 2, 32);
    s.num_desired_threads = std::min(s.max_threads, wanted);
    // The model copies may take a third of memory, and the geometry stack job makes one copy per
    // worker. The result is at least 1, so a model larger than that share still gets one thread.
    s.max_threads_using_model_mem = clamp_int32(std::max<int64_t>(1, s.mem_system / 3 / s.mem_model));
    s.num_desired_threads = std::min(s.num_desired_threads, s.max_threads_using_model_mem);
    // A merge without a worker would be of no use, so the memory limit on threads also limits the
    // merges.
    s.num_merges = std::min(s.num_merges, s.max_threads_using_model_mem);
    // With enough merges for the desired threads, each worker has a merge to itself. Otherwise the
    // threads are divided over the merges, rounded up and at least 2.
    if (s.num_merges >= s.num_desired_threads) {
        s.num_threads_per_merge = 1;
    } else {
        s.num_threads_per_merge = std::max(2, (s.num_desired_threads + s.num_merges - 1) / s.num_merges);
    }
    // The product can lie above the desired count: 6 merges with 4 desired threads give 6 workers.
    s.total_threads = s.num_merges * s.num_threads_per_merge;
    return s;
}

int32_t geometry_stack_rows_per_block(int32_t rows)
{
    // Also covers 0 rows. The result is never below 1, which matters because it is used as a loop
    // step and as a divisor.
    if (rows <= kRowsPerAccumulatorSide) return 1;
    // The start value is already close, so the loop takes few steps. For 2500 rows it starts at 2,
    // finds 2500 / 2 = 1250 still above 1000, and ends at 3 rows per block, which makes 834
    // blocks.
    int32_t k = std::max(2, rows / kRowsPerAccumulatorSide);
    while (rows / k > kRowsPerAccumulatorSide) ++k;
    return k;
}

int32_t geometry_stack_sample_count(float minTime, float maxTime, float digi)
{
    // Both ends of the axis count: -1000 to 3000 at 4 gives 1000 steps and 1001 samples. A range
    // that is no whole number of steps stops short of the maximum, so 0 to 10 at 4 gives 3
    // samples, at 0, 4 and 8.
    const float q = (maxTime - minTime) / digi;
    // An interval of 0, an overflow or a maximum below the minimum ends here with one sample,
    // because the cast below is undefined for values that are not finite.
    if (!std::isfinite(q) || q < 0.0f) return 1;
    return static_cast<int32_t>(q) + 1;
}

// ============================================================================
// The geometry stack job
// ============================================================================

namespace {

// What every worker shares.
struct GeometryStackShared {
    ModelKind kind = ModelKind::None;
    float minTime = 0.0f;
    float digi = 4.0f;
    // The offsets stacked.
    double minOffset = 0.0;
    // These limits are applied on the path for VNS and AANS models; for a delay-time model the
    // branch assignment decides which traces are stacked.
    double maxOffset = 30000.0;
    int32_t sampleCount = 1;
    int32_t maxBranch = 1;
    int32_t decimation = 1;
    // The common work list. Workers ask it for the next ID until it has none left, so a worker
    // with quick gathers takes more of them.
    std::shared_ptr<FeedID> feed;
    std::vector<std::shared_ptr<CGS_Stack>> shotStacks;
    std::vector<std::shared_ptr<CGS_Stack>> stationStacks;
    // Rows per accumulator on each side, set by `make_accumulators`. The workers and `write_side`
    // must divide by the same numbers, or a row would be looked up in the wrong block.
    int32_t shotRowsPerStack = 1;
    int32_t stationRowsPerStack = 1;
    std::shared_ptr<const Table> shots;     // merge 1's tables: their ID maps are
    std::shared_ptr<const Table> stations;  // built before any worker starts
    Job_Base* parent = nullptr;
    // Traces left out because a table lacks their shot or station. Workers count in a local
    // variable and add here once per gather.
    std::atomic<int64_t> unknownRows{0};
};

// One worker's context: its merge, model copy and stream.
struct GeometryStackWorker {
    // A plain pointer: the shared struct belongs to the job's `run` and is declared before the
    // workers, so it outlives them.
    GeometryStackShared* shared = nullptr;
    int32_t index = 0;
    std::shared_ptr<Program_Merge> merge;
    std::shared_ptr<Model_DT> dt;
    std::shared_ptr<TomoVNS> vns;
    // Of the three model pointers one is set, matching the shared kind. The table getters below
    // return the table of the first one that is set.
    std::shared_ptr<AANS_Model> aans;
    std::shared_ptr<StreamSharedData> streamData;
    std::shared_ptr<StreamItemSequence> stream;
    // The shot/station stack job stacks into its merge's store instead of
    // the accumulators, fetches gathers with their polarity, and shares a
    // model copy between workers (the AANS prediction under this lock).
    std::shared_ptr<ShotStationStackManagerV2> store;
    std::shared_ptr<std::mutex> modelLock;
    bool polarity = false;
    // The interpolator and the resampled trace belong to the worker and are reused from trace to
    // trace, so resampling needs no lock.
    LinearArrayInterpolator1D interpolator;
    std::vector<float> resampled;
    int64_t taken = 0;

    std::shared_ptr<Table> modelShots() const
    {
        if (dt) return dt->table_shot();
        if (vns) return vns->table_shot();
        return aans ? aans->table_shot() : nullptr;
    }
    std::shared_ptr<Table> modelStations() const
    {
        if (dt) return dt->table_station();
        if (vns) return vns->table_station();
        return aans ? aans->table_station() : nullptr;
    }

    void run_thread();
    void process_gather(std::shared_ptr<Gather> gather, int32_t branch);
};

namespace {

// The options both stack jobs read, with their ranges and defaults.
const JobOptions& stackOptions()
{
    // Built at the first call and returned by reference; both jobs declare this same list.
    static const JobOptions options{
        // The record's binary parts, read whole.
        JobOption::part("Stream"),
        // The statics model stacked with, and the stack made.
        JobOption::name("ModelName", true),
        JobOption::name("leName", "Stackname"),
        JobOption::number("leMinOff", 0.0, 0.0, 1000000.0),
        JobOption::number("leMaxOff", 30000.0, 0.0, 1000000.0),
        JobOption::count("leThreads", 4, 2, 32),
        JobOption::number("leMinTime", 0.0, -4000.0, 0.0),
        JobOption::number("leMaxTime", 0.0, 0.0, 4000.0),
        JobOption::number("leDigi", 4.0, 2.0, 8.0),
        JobOption::count("leDecimation", 1, 1, 100),
        // The kind of the model "ModelName" names.
        JobOption::choice("ModelType", "DelayTime", {"DelayTime", "VNS", "AANS"}).requiredWithout(),
    };
    return options;
}

}  // namespace

// The body of one thread. It reads a gather by ID, refreshes its headers from the model's tables
// and passes it on branch by branch, or as one branch for models without them. It ends when the
// feed runs dry.
void GeometryStackWorker::run_thread()
{
    GeometryStackShared& s = *shared;
    const auto started = std::chrono::steady_clock::now();
    const double minOffset = s.minOffset;
    const double maxOffset = s.maxOffset;
    resampled.assign(static_cast<size_t>(s.sampleCount), 0.0f);
    // The feed's IDs come from the order table, so the gathers must be read by that table's name;
    // "Shot" stands in when the merge has no order table.
    const std::string plane = merge->order_table() ? merge->order_table()->m_name : std::string("Shot");
    int64_t id = 0;
    while (s.feed->next(id)) {
        ++taken;
        auto g = std::make_shared<Gather>();
        std::vector<std::string> headers = {"StationID", "ShotID", "Counter", "MarineDX", "MarineDY"};
        merge->gather(g, id, plane, polarity, headers, true);
        // The sort for decimation and the offset filter both read "Offset", so it has to be
        // computed right after the gather is read.
        Tools_Gather::computeOffsetAndAzimuth_all(g, false);
        // Sorting by offset first makes the thinning step through the gather in offset order, so
        // the kept traces spread over the whole offset range instead of following the order in
        // which they were read.
        if (s.decimation > 1 && g->traceCount() > 0) {
            g->sortHeader(Hdr::Trace, "Offset", true);
            g = g->subset_Every(s.decimation);
        }
        // The model's tables update the gather before branches are assigned and times predicted.
        if (auto t = modelShots()) t->updateGather(g, true, false, false);
        if (auto t = modelStations()) t->updateGather(g, true, false, false);
        if (s.kind == ModelKind::DelayTime) {
            if (auto branch = dt->branch()) branch->gather_assign(g);
            // The branch header is compared as a floating-point number, so a narrow window stands
            // for equality: branch 2 takes 1.9 to 2.1. A trace whose branch lies outside 1 to the
            // model's branch count falls in no window and is not stacked.
            for (int32_t b = 1; b <= s.maxBranch; ++b)
                process_gather(g->subset(Hdr::Trace, Hdr::Branch, b - 0.1, b + 0.1, true), b);
        } else {
            g->keepHeaderRange(Hdr::Trace, "Offset", minOffset, maxOffset);
            // `process_gather` drops a gather without a branch header, and stacks are filed by
            // branch. These models have a single one, so the header is added and filled with 1,
            // using a step of 0.
            g->headerIndexAdd(Hdr::Trace, Hdr::Branch, ColumnType::Double);
            g->headerSetSequence(Hdr::Trace, Hdr::Branch, 1, 0);
            process_gather(g, 1);
        }
        // Only worker 0 reports, after every 10th gather of its own. The fraction comes from the
        // shared feed, so the figure covers the progress of all workers.
        if (index == 0 && taken % 10 == 0 && s.parent) {
            const double percent = s.feed->fraction() * 100.0;
            s.parent->setPercent(percent);
            std::cout << "CreateGeometryStacks::run_thread() percent " << percent << std::endl;
        }
    }
    // Counts the worker's whole stay in the loop, lock waits included, so the two totals overlap.
    g_workerNs += since_ns(started);
}

// Takes the traces of one branch through the flow's stream, the predicted shift and the stack. The
// order matters: the prediction must see the gather as the stream left it, and the shift must be
// in place before traces are resampled.
void GeometryStackWorker::process_gather(std::shared_ptr<Gather> gather, int32_t branchOfGather)
{
    GeometryStackShared& s = *shared;
    if (!gather || gather->traceCount() == 0 || gather->headerIndex(Hdr::Trace, Hdr::Branch) < 0) return;
    // Kill flags set before this point are dropped, so a killed trace skipped further down was
    // killed by the stream or by a later step.
    gather->clearKilledFlags();
    // The stream may hand back another gather, an empty one or none, which is why the test is
    // repeated after it.
    if (stream) gather = stream->process(gather);
    if (!gather || gather->traceCount() == 0) return;
    // Computed again because the stream may have changed the gather, and the predictions below
    // work on what it returned.
    Tools_Gather::computeOffsetAndAzimuth_all(gather, false);
    // Each kind writes its predicted time into a header, and the trace is then shifted by that
    // header times -1. A trace predicted at 850 moves by -850, so its arrival lands near 0, inside
    // a time axis that runs from at most 0 to at least 0.
    if (s.kind == ModelKind::DelayTime) {
        dt->gather_PredictedPicks_DT(gather, "PredictedDelayTime", true, true, true, true, 2, 2);
        Tools_Gather::shift_by_header(gather, Hdr::Trace, "PredictedDelayTime", -1.0);
    } else if (s.kind == ModelKind::VNS) {
        vns->gather_PredictedPicks_VNS(gather, "VNS_Tomo_Prediction", false, false, true, 1.0);
        Tools_Gather::shift_by_header(gather, Hdr::Trace, "VNS_Tomo_Prediction", -1.0);
    } else if (s.kind == ModelKind::AANS) {
        // Stays empty in the geometry stack job, where the worker has a model copy of its own. In
        // the other job several workers can hold the same copy; the lock then covers the
        // prediction and the shift.
        std::unique_lock<std::mutex> lock;
        if (modelLock) lock = std::unique_lock<std::mutex>(*modelLock);
        AANS_Model::gather_PredictedPicks_AANS(aans.get(), gather, "AANS_Tomo_Prediction", false, false, false, true);
        Tools_Gather::shift_by_header(gather, Hdr::Trace, "AANS_Tomo_Prediction", -1.0);
    }
    // The shot/station stack job ends here. What follows needs the accumulators and ID maps, which
    // that job leaves unset.
    if (store) {
        store->stack_gather(gather, branchOfGather);
        return;
    }
    int64_t unknown = 0;
    Gather_Iterator it(gather);
    while (it.next()) {
        if (it.m_killed || !it.m_trace) continue;
        // Both rows must be known before anything is added, so a trace with an unknown shot is
        // left out of the station stack as well, and the two sides count the same traces.
        const auto shotIt = s.shots->m_mapID.find(it.m_shotID);
        const auto stationIt = s.stations->m_mapID.find(it.m_stationID);
        if (shotIt == s.shots->m_mapID.end() || stationIt == s.stations->m_mapID.end()) {
            ++unknown;
            continue;
        }
        const int32_t branch = it.m_branch;
        const auto shotRow = static_cast<int32_t>(shotIt->second);
        const auto stationRow = static_cast<int32_t>(stationIt->second);
        Trace& trace = *it.m_trace;
        auto samples = trace.getSamples();
        if (!samples) continue;
        // The start handed over includes the trace's time shift, so the samples are read on the
        // shifted time axis.
        interpolator.set_array(samples, trace.m_startTime + trace.m_timeShift, trace.m_sampleInterval);
        // Cleared so that no sample of the previous trace remains where this one gives no value.
        std::fill(resampled.begin(), resampled.end(), 0.0f);
        if (interpolator.m_prepared)
            interpolator.fill_values(resampled.data(), resampled.size(), s.minTime, s.digi);
        // Integer division finds the block. With 3 rows per stack, row 1000 gives block 333, which
        // holds rows 999 to 1001.
        const size_t stationBlock = static_cast<size_t>(stationRow / s.stationRowsPerStack);
        const size_t shotBlock = static_cast<size_t>(shotRow / s.shotRowsPerStack);
        // One accumulator lock at a time: the station's, then the shot's.
        if (stationBlock < s.stationStacks.size())
            s.stationStacks[stationBlock]->add_trace(branch, stationRow, resampled.data(), 1);
        if (shotBlock < s.shotStacks.size()) s.shotStacks[shotBlock]->add_trace(branch, shotRow, resampled.data(), 1);
    }
    if (unknown > 0) s.unknownRows += unknown;
}

// Cuts the rows of one side into blocks with a lock each and returns the block size in `perStack`.
// The last block may reach past the table: 2500 rows in blocks of 3 end with one for rows 2499 to
// 2501, whose surplus entries stay unused. With no rows the list is empty and the block size 1.
std::vector<std::shared_ptr<CGS_Stack>> make_accumulators(int32_t rows, int32_t maxBranch, int32_t sampleCount,
                                                          int32_t& perStack)
{
    std::vector<std::shared_ptr<CGS_Stack>> out;
    perStack = geometry_stack_rows_per_block(rows);
    for (int32_t first = 0; first < rows; first += perStack)
        out.push_back(std::make_shared<CGS_Stack>(maxBranch, first, first + perStack - 1, sampleCount));
    return out;
}

// One side of a branch: the table (ID, pick columns, the model's columns,
// "StackFold") and the record file.
bool write_side(const RootPath& branchFolder, const std::string& tableName, const std::shared_ptr<const Table>& rowsOf,
                const std::shared_ptr<Table>& modelTable, const std::shared_ptr<Table>& modelOther,
                const std::shared_ptr<Model_DT>& dt, bool shots, int32_t branch, int32_t perStack,
                const std::vector<std::shared_ptr<CGS_Stack>>& stacks, int32_t sampleCount)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // The merge's table sets the number of rows; the model's table only supplies columns.
    const int64_t rows = rowsOf ? rowsOf->row_count() : 0;
    auto table = std::make_shared<Table>(tableName, rows);
    // Rows are matched by position, so the IDs are taken from the model's table only when both
    // tables have the same number of rows.
    if (modelTable && modelTable->row_count() == rows) table->id_column_copy(modelTable);
    // The pick columns start at 0 in every row; stacking itself makes no picks.
    for (const char* name : {"Pick_Stack", "Pick_CrossCorr", "Pick_NearestTime", "Pick_Threshhold"}) {
        const int32_t c = table->column_add(name, ColumnType::Float);
        for (int64_t r = 0; r < rows; ++r) table->column_at(c)->setFloat(static_cast<uint64_t>(r), 0.0f);
    }
    if (dt) {
        // Only this side's columns are wanted: the other side goes into a
        // table that is thrown away.
        auto scratch = std::make_shared<Table>(shots ? "Station" : "Shot", modelOther ? modelOther->row_count() : 0);
        if (shots) dt->tables_copyBranchColumns(table, scratch);
        else dt->tables_copyBranchColumns(scratch, table);
    }
    const int32_t cFold = table->column_add("StackFold", ColumnType::Int32);
    const RootPath file = branchFolder.child(shots ? "shot.stacks" : "station.stacks");
    // A store of the same name left by an earlier run: its records must not
    // be extended.
    if (fs.file_exists(file)) fs.file_remove(file);
    // Holds many records between writes, so a large side does not cost one file access per row.
    auto buffer = std::make_shared<Buffer>(kWriteBufferStart);
    bool ok = true;
    std::vector<int16_t> samples;
    // One record per row, in row order: row and fold as int32, scale as float, then the int16
    // samples. Records have equal length, so row 3 starts at byte 3 * (12 + 2 * 1001) = 6042 for
    // 1001 samples. A sample times the scale is the summed amplitude, not divided by the fold.
    for (int64_t r = 0; r < rows; ++r) {
        int32_t fold = 0;
        float scale = 0.0f;
        // Reset for each row, so a row that finds no stack is written with fold 0 and zeros and
        // not with the samples of the row before.
        samples.assign(static_cast<size_t>(std::max(0, sampleCount)), 0);
        const size_t block = static_cast<size_t>(r / perStack);
        if (block < stacks.size()) stacks[block]->get(branch, static_cast<int32_t>(r), fold, scale, samples);
        // `get` replaces the vector; forcing its length back keeps the records equally long, which
        // reading by position depends on.
        samples.resize(static_cast<size_t>(std::max(0, sampleCount)), 0);
        table->column_at(cFold)->setInt32(static_cast<uint64_t>(r), fold);
        buffer->putInt32(static_cast<int32_t>(r));
        buffer->putInt32(fold);
        buffer->putFloat(scale);
        for (int16_t v : samples) buffer->putInt16(v);
        if (buffer->position() > kWriteBufferFlush) {
            // The call stands before `ok`, so later pieces and the table are still written after a
            // failure, while the result stays false.
            ok = fs.buffer_append(file, buffer, buffer->position()) && ok;
            buffer->m_position = 0;
        }
    }
    // Writes the remainder. A side with no rows also makes one append, of zero bytes.
    if (buffer->position() > 0 || rows == 0) ok = fs.buffer_append(file, buffer, buffer->position()) && ok;
    // The table is saved after the loop because the loop fills its "StackFold" column.
    TableFileManager manager(branchFolder.child(shots ? "ShotTable" : "StationTable"), tableName);
    ok = manager.table_save(table, false) && ok;
    // The ID range is only printed. Without rows the minimum and maximum would still be the
    // extreme start values, so nothing is printed then.
    const int32_t cID = table->column_index(table->id_column_name(), -1);
    if (cID >= 0 && rows > 0) {
        int64_t lo = std::numeric_limits<int64_t>::max();
        int64_t hi = std::numeric_limits<int64_t>::min();
        for (int64_t r = 0; r < rows; ++r) {
            const int64_t v = table->column_at(cID)->getInt64(static_cast<uint64_t>(r));
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        std::cout << "CreateGeometryStacks::run() " << table->id_column_name() << " range " << lo << " " << hi
                  << std::endl;
    }
    return ok;
}

// A branch table's column list: one whole table record.
std::string columnListRule(const OpenedKind&, const std::string&, uint64_t size, const std::shared_ptr<Buffer>& bytes)
{
    // The returned text continues a sentence about the file; an empty text means that the part is
    // whole.
    if (size == 0 || !bytes) return "is empty";
    ErrorReporter::Quiet quiet;
    // Rewound before the trial read so that it starts at the first byte, and again after it so
    // that the next reader of the same buffer does too.
    bytes->m_position = 0;
    const bool whole = Table(bytes).record_ok();
    bytes->m_position = 0;
    return whole ? std::string() : "is damaged: it holds no column list this program reads";
}

// A branch table's row count and column files are read through its column
// list: stored without it, they are a table whose list is lost.
std::string listedTableRule(const OpenedKind& kind, const std::string& name, uint64_t, const std::shared_ptr<Buffer>&)
{
    // The list is looked for in the part's own folder: "ShotTable/fulltable.bin" leads to
    // "ShotTable/columns.bin". A name without a slash gives plain "columns.bin", since npos + 1
    // wraps to 0.
    const std::string list = name.substr(0, name.find('/') + 1) + "columns.bin";
    return kind.listed(list) ? std::string() : "is stored without its table's column list (" + list + ")";
}

// One branch of a stack store ("Branch_<n>" of a store of shot and station
// stacks): the stacks, and the shot and station tables of their picks.
const StoredKind kStackBranch("stack store", "Merges/*/*/*/*Stacks/*/Branch_*",
                              {{"ShotTable/columns.bin", StoredPart::Format::Table, false, true, columnListRule},
                               {"StationTable/columns.bin", StoredPart::Format::Table, false, true, columnListRule},
                               {"ShotTable/fulltable.bin", StoredPart::Format::Binary, false, false, listedTableRule},
                               {"StationTable/fulltable.bin", StoredPart::Format::Binary, false, false, listedTableRule},
                               {"ShotTable/*_column.bin", StoredPart::Format::Binary, false, false, listedTableRule},
                               {"StationTable/*_column.bin", StoredPart::Format::Binary, false, false, listedTableRule},
                               {"shot.stacks", StoredPart::Format::Binary, false, false, nullptr},
                               {"station.stacks", StoredPart::Format::Binary, false, false, nullptr}});

// Why the store an earlier run left in `folder` cannot be written over (a
// branch whose table column list is damaged, missing beside its columns, a
// folder or reached through a link out); empty when it can, or when there
// is none.
std::string stack_store_damage(const RootPath& folder)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    if (!fs.dir_exists(folder)) return std::string();
    std::vector<std::string> entries;
    fs.dir_entries(folder, entries);
    // Sorted so that the message lists the branches in the same order on every run. The order is
    // by text, which puts "Branch_10" before "Branch_2".
    std::sort(entries.begin(), entries.end());
    std::string text;
    for (const std::string& entry : entries) {
        if (entry.rfind("Branch_", 0) != 0) continue;
        const RootPath branch = folder.child(entry);
        // A plain file with a branch's name is passed over. An entry that is a link out goes on to
        // the check even if it does not count as a folder, so it is reported.
        if (!fs.dir_exists(branch) && fs.link_out(branch).empty()) continue;
        const OpenedKind opened = kStackBranch.open(branch);
        // Damage is gathered over all branches, so one message names every branch that stands in
        // the way.
        if (!opened.whole()) text += (text.empty() ? "" : "; ") + opened.damage_text();
    }
    return text;
}

}  // namespace

const JobOptions& CreateGeometryStacks::declaredOptions() { return stackOptions(); }

// Runs in fixed phases: check the names, open merge and model, size the work, build the
// accumulators, run the workers, then write the store. Nothing is written to the stack's folder
// before stacking is done, so a failure up to that point leaves an earlier store untouched.
void CreateGeometryStacks::run()
{
    const JobRecord o = record(declaredOptions());
    info_set("JobName", "Shot/Station Stacks");
    setCurrent("Scanning files");
    const std::string modelName = o.text("ModelName");
    const std::string modelType = o.text("ModelType");
    const std::string mergeName = o.merge();
    const std::string root = o.root();
    info_set("ModelName", modelName);

    // The stack and model names become path components, so both are checked before a path is built
    // from them.
    const std::string stackName = o.text("leName");
    if (const std::string why = path_name_refusal(stackName); !why.empty())
        return result_failed(std::string(kWhoGeometry) + " refused stack name \"" + name_printable(stackName) + "\": " + why);
    if (const std::string why = path_name_refusal(modelName); !why.empty())
        return result_failed(std::string(kWhoGeometry) + " refused model name \"" + name_printable(modelName) + "\": " + why);
    const ModelKind kind = model_kind(modelType);
    if (kind == ModelKind::None)
        return result_failed(std::string(kWhoGeometry) + " unknown model type \"" + name_printable(modelType) + "\"");
    std::string reason;
    if (!flow_merge_usable(mergeName, root, reason)) return result_failed(std::string(kWhoGeometry) + " " + reason);

    auto merge = std::make_shared<Program_Merge>(mergeName, VelmoraAppData::data_root(root), false, -9999);
    if (!merge->valid()) return result_failed(std::string(kWhoGeometry) + " the merge could not be opened");
    if (!flow_merge_parts_usable(*merge, Program_Merge::Parts_TablesAndDatasets, reason))
        return result_failed(std::string(kWhoGeometry) + " " + reason);
    merge->geometry_header_names();
    // In memory only.
    merge->geometry_convert_double_to_float();

    GeometryStackShared shared;
    shared.kind = kind;
    shared.parent = this;
    std::shared_ptr<Model_Base> model;
    std::shared_ptr<Model_DT> dt;
    std::shared_ptr<TomoVNS> vns;
    std::shared_ptr<AANS_Model> aans;
    // The opening hands out no model with a damaged part: the stacks are
    // written into the model's folder.
    std::string refusal;
    // At most one of these lines runs. It sets the typed pointer and the base pointer together;
    // the typed one later tells which kind is at hand, and the base one serves the code common to
    // all kinds.
    if (kind == ModelKind::DelayTime) model = dt = merge->delayTime_open(modelName, false, refusal);
    if (kind == ModelKind::VNS) model = vns = merge->vns_open(modelName, false, refusal);
    if (kind == ModelKind::AANS) model = aans = merge->aans_open(modelName, false, refusal);
    if (!model) return result_failed(std::string(kWhoGeometry) + " " + refusal);
    int32_t maxBranch = 1;
    // Delay-time models have one branch per refractor. Without a branch object the count is 0, so
    // the loops over branches do nothing.
    if (dt) maxBranch = dt->branch() ? dt->branch()->refractor_count() : 0;
    const int32_t branchCount = maxBranch;
    shared.maxBranch = maxBranch;

    // ---- sizing ----
    const int64_t modelShotRows = model->table_shot() ? model->table_shot()->row_count() : 0;
    const int64_t modelStationRows = model->table_station() ? model->table_station()->row_count() : 0;
    // An estimate: a flat 1000000 bytes for a delay-time model, or the model's own figure, plus 32
    // bytes per table row. A delay-time model with 500 shots and 1500 stations counts as 1064000
    // bytes.
    int64_t memModel = (dt ? 1000000 : model->memory_size()) + 32 * (modelShotRows + modelStationRows);
    std::shared_ptr<const Table> shots = merge->shot_table();
    std::shared_ptr<const Table> stations = merge->station_table();
    if (!shots || !stations) return result_failed(std::string(kWhoGeometry) + " the merge has no shot or station table");
    const int64_t memGeom = static_cast<int64_t>(shots->memory_bytes() + stations->memory_bytes());
    const int32_t wanted = o.count("leThreads");
    const GeometryStackSizing z =
        geometry_stack_sizing(hardware_thread_count(), physical_memory_mb(), memModel, memGeom, wanted);
    std::cout << kWhoGeometry << " mem_model " << z.mem_model << "\n"
              << kWhoGeometry << " mem_model_tables " << 32 * (modelShotRows + modelStationRows) << "\n"
              << kWhoGeometry << " mem_system " << z.mem_system << "\n"
              << kWhoGeometry << " mem_geom " << z.mem_geom << "\n"
              << kWhoGeometry << " temp_max_merges " << z.temp_max_merges << "\n"
              << kWhoGeometry << " num_merges " << z.num_merges << "\n"
              << kWhoGeometry << " max_threads " << z.max_threads << "\n"
              << kWhoGeometry << " num_desired_threads " << z.num_desired_threads << "\n"
              << kWhoGeometry << " max_threads_using_model_mem " << z.max_threads_using_model_mem << "\n"
              << kWhoGeometry << " num_threads_per_merge " << z.num_threads_per_merge << "\n"
              << kWhoGeometry << " total_threads " << z.total_threads << std::endl;

    // ---- time axis and accumulators ----
    const auto minTime = static_cast<float>(o.number("leMinTime"));
    const auto maxTime = static_cast<float>(o.number("leMaxTime"));
    const auto digi = static_cast<float>(o.number("leDigi"));
    const int32_t sampleCount = geometry_stack_sample_count(minTime, maxTime, digi);
    shared.minTime = minTime;
    shared.digi = digi;
    shared.sampleCount = sampleCount;
    // The merge's tables come from its files: where their IDs repeat, no
    // trace can find its row, and the job stops instead of the process.
    if (!shots->prepMapIDForLookup() || !stations->prepMapIDForLookup())
        return result_failed(std::string(kWhoGeometry) + " the merge's shot or station IDs are missing or repeat");
    shared.shots = shots;
    shared.stations = stations;
    const auto shotRows = static_cast<int32_t>(shots->row_count());
    const auto stationRows = static_cast<int32_t>(stations->row_count());
    // The call also sets the block size that workers use to find a row's accumulator, so it must
    // come before they start.
    shared.shotStacks = make_accumulators(shotRows, maxBranch, sampleCount, shared.shotRowsPerStack);
    shared.stationStacks = make_accumulators(stationRows, maxBranch, sampleCount, shared.stationRowsPerStack);
    std::cout << kWhoGeometry << " shot rows " << shotRows << " per stack " << shared.shotRowsPerStack
              << ", station rows " << stationRows << " per stack " << shared.stationRowsPerStack << std::endl;

    // ---- merges, work list, stream ----
    std::vector<std::shared_ptr<Program_Merge>> merges = {merge};
    // The merge already open is the first one, hence the start at 1. A merge that does not open
    // ends the loop without failing the job; the workers then share the ones there are.
    for (int32_t m = 1; m < z.num_merges; ++m) {
        auto other = std::make_shared<Program_Merge>(mergeName, merge->dataRoot(), false, -9999);
        if (!other->valid()) break;
        other->geometry_header_names();
        if (auto t = other->shot_table()) t->prepMapIDForLookup();
        if (auto t = other->station_table()) t->prepMapIDForLookup();
        merges.push_back(other);
    }
    shared.decimation = o.count("leDecimation");
    shared.minOffset = o.number("leMinOff");
    shared.maxOffset = o.number("leMaxOff");
    const std::shared_ptr<const Table> order = merge->order_table();
    // The last row is included. Without an order table it is -1, which leaves the feed nothing to
    // hand out.
    shared.feed = std::make_shared<FeedID>(order, nullptr, false, false, 0, order ? order->row_count() - 1 : -1);
    std::shared_ptr<Buffer> streamRecord;
    // The flow's stream, a binary part of the record beside its options.
    if (const std::shared_ptr<Buffer> part = record(declaredOptions()).part("Stream")) streamRecord = part;

    // ---- workers ----
    std::vector<std::unique_ptr<GeometryStackWorker>> workers;
    // Every worker gets its own model copy and its own stream, while merges are dealt out in turn:
    // with 6 merges, worker 7 reads from merge 1.
    for (int32_t i = 0; i < z.total_threads; ++i) {
        auto w = std::make_unique<GeometryStackWorker>();
        w->shared = &shared;
        w->index = i;
        w->merge = merges[static_cast<size_t>(i) % merges.size()];
        if (dt) w->dt = dt->clone();
        if (vns) w->vns = vns->clone(true, true);
        if (aans) w->aans = aans->clone(true, true);
        // Points at whichever copy was made; null means that cloning failed, and the job stops
        // before any thread starts.
        Model_Base* copy = w->dt ? static_cast<Model_Base*>(w->dt.get())
                                 : w->vns ? static_cast<Model_Base*>(w->vns.get()) : w->aans.get();
        if (!copy) return result_failed(std::string(kWhoGeometry) + " the model could not be copied");
        copy->geom_replaceModelColumns(kWhoGeometry);
        w->streamData = std::make_shared<StreamSharedData>();
        w->streamData->m_merge = w->merge;
        w->stream = flow_stream_build(w->streamData, streamRecord);
        workers.push_back(std::move(w));
    }
    std::vector<std::function<void()>> bodies;
    for (auto& w : workers) {
        // The thread body holds a plain pointer, so the list of workers must stay unchanged until
        // they have run.
        GeometryStackWorker* p = w.get();
        bodies.emplace_back([p] { p->run_thread(); });
    }
    flow_workers_run(bodies, kStartPauseMs);
    // The step counts live in the workers' streams, so they are added up before the workers are
    // cleared.
    std::vector<StreamStepCount> counts;
    for (const auto& w : workers)
        if (w->stream) stream_step_counts_add(counts, w->stream->stepCounts());
    // Frees the model copies, streams and extra references to the merges before the store is
    // written.
    workers.clear();
    // A step that refused every gather it was given did none of its work:
    // no stack of it is stored.
    if (flow_refusals_told(*this, counts, std::string(kWhoGeometry) + " ")) return;
    // Left-out traces are reported but do not fail the job; the stacks hold the remaining ones.
    if (shared.unknownRows > 0)
        VELMORA_REPORT(std::string(kWhoGeometry) + ": " + std::to_string(shared.unknownRows.load()) +
                       " traces whose shot or station the merge tables do not hold were left out");

    // ---- the store ----
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const RootPath folder = model->path_of("GeometryStacks").child(stackName);
    // A store of this name left by an earlier run is written over, but the
    // tables of one whose column list is damaged are not (they stay as they
    // are until repaired): such a store is refused before anything of it is
    // written.
    const std::string damage = stack_store_damage(folder);
    if (!damage.empty()) return result_failed(std::string(kWhoGeometry) + " " + damage + "; nothing was written");
    if (!fs.dir_create(folder)) return result_failed(std::string(kWhoGeometry) + " cannot create " + folder.text());
    // Written before the branches. A reader needs "SampleCount" from here, because the records in
    // the stack files do not state their own length.
    auto description = std::make_shared<DataStore>();
    description->value_set("Version", "2000");
    description->value_set("Name", stackName);
    description->value_set("MinTime", format_c("%f", static_cast<double>(minTime)));
    description->value_set("MaxTime", format_c("%f", static_cast<double>(maxTime)));
    description->value_set("Digi", format_c("%f", static_cast<double>(digi)));
    description->value_set("SampleCount", std::to_string(sampleCount));
    description->value_set("MaxBranch", std::to_string(maxBranch));
    description->value_set("BranchCount", std::to_string(branchCount));
    if (!save_check(fs.dataStore_save(folder.child("description"), description), folder.child("description")))
        return;
    // The first branch whose folder or stack files cannot be written ends
    // the job.
    for (int32_t b = 1; b <= branchCount; ++b) {
        const RootPath branchFolder = folder.child("Branch_" + std::to_string(b));
        const bool written =
            fs.dir_create(branchFolder) &&
            write_side(branchFolder, "Station", stations, model->table_station(), model->table_shot(), dt, false, b,
                       shared.stationRowsPerStack, shared.stationStacks, sampleCount) &&
            write_side(branchFolder, "Shot", shots, model->table_shot(), model->table_station(), dt, true, b,
                       shared.shotRowsPerStack, shared.shotStacks, sampleCount);
        if (!save_check(written, branchFolder)) return;
    }
    result_success();
}

}  // namespace Tarnwick

// ============================================================================
// The shot/station stack job
// ============================================================================

namespace Tarnwick {

// Example: 16 hardware threads, 16000 MB, a model of 250000000 bytes and 5 threads wanted. That
// gives 4 merges with 2 threads each, so 8 threads. The model counts as 251 MB and 63 would fit; a
// quarter is 15, so a delay-time model gets 6 copies and the other kinds 8, one per thread.
ShotStationStackSizing shot_station_stack_sizing(int64_t hardwareThreads, int64_t memoryMB, int64_t modelBytes,
                                                 bool delayTime, int32_t wantedThreads)
{
    ShotStationStackSizing s;
    const int32_t hardware = clamp_int32(std::max<int64_t>(1, hardwareThreads));
    const int32_t wanted = std::clamp(wantedThreads, 2, 32);
    // At least 2 threads, even on a machine that reports one.
    const int32_t threads = std::max(2, std::min(hardware, wanted));
    s.num_merges = std::min(threads, 4);
    s.num_threads_per_merge = (threads + s.num_merges - 1) / s.num_merges;
    s.num_threads = s.num_merges * s.num_threads_per_merge;
    // Whole megabytes plus 1, so the division below is defined even for a model that reports no
    // size.
    s.model_memory_mb = std::max<int64_t>(0, modelBytes) / 1000000 + 1;
    s.max_models = std::max<int64_t>(0, memoryMB) / s.model_memory_mb;
    // A quarter of the copies that would fit in memory, but at least 2, also when the memory size
    // is reported as 0.
    const int64_t count = std::max<int64_t>(2, s.max_models / 4);
    s.model_count = clamp_int32(delayTime ? std::min<int64_t>(6, count) : std::min<int64_t>(s.num_threads, count));
    return s;
}

const JobOptions& CreateShotStationStack::declaredOptions() { return stackOptions(); }

// Uses the same workers as the geometry stack job but gives them a store per merge instead of
// accumulators, reads gathers with their polarity and lets workers share model copies. After the
// threads end, the stores are merged branch by branch into the main store, and its tables and
// stacks are saved.
void CreateShotStationStack::run()
{
    constexpr const char* kWho = "CreateShotStationStack::run()";
    const JobRecord o = record(declaredOptions());
    info_set("JobName", "Shot/Station Stacks");
    setCurrent("Scanning files");
    const std::string modelName = o.text("ModelName");
    const std::string modelType = o.text("ModelType");
    const std::string mergeName = o.merge();
    const std::string root = o.root();
    info_set("ModelName", modelName);
    const std::string stackName = o.text("leName");

    std::string reason;
    if (!flow_merge_usable(mergeName, root, reason)) return result_failed(std::string(kWho) + " " + reason);
    if (const std::string why = path_name_refusal(stackName); !why.empty())
        return result_failed(std::string(kWho) + " refused stack name \"" + name_printable(stackName) + "\": " + why);
    if (const std::string why = path_name_refusal(modelName); !why.empty())
        return result_failed(std::string(kWho) + " refused model name \"" + name_printable(modelName) + "\": " + why);
    const ModelKind kind = model_kind(modelType);
    if (kind == ModelKind::None)
        return result_failed(std::string(kWho) + " unknown model type \"" + name_printable(modelType) + "\"");
    auto merge = std::make_shared<Program_Merge>(mergeName, VelmoraAppData::data_root(root), false, -9999);
    if (!merge->valid()) return result_failed(std::string(kWho) + " the merge could not be opened");
    if (!flow_merge_parts_usable(*merge, Program_Merge::Parts_TablesAndDatasets, reason))
        return result_failed(std::string(kWho) + " " + reason);
    merge->geometry_header_names();

    std::shared_ptr<Model_Base> model;
    std::shared_ptr<Model_DT> dt;
    std::shared_ptr<TomoVNS> vns;
    std::shared_ptr<AANS_Model> aans;
    // The opening hands out no model with a damaged part: the stacks are
    // written into the model's folder.
    std::string refusal;
    if (kind == ModelKind::DelayTime) model = dt = merge->delayTime_open(modelName, false, refusal);
    if (kind == ModelKind::VNS) model = vns = merge->vns_open(modelName, false, refusal);
    if (kind == ModelKind::AANS) model = aans = merge->aans_open(modelName, false, refusal);
    if (!model) return result_failed(std::string(kWho) + " " + refusal);
    int32_t maxBranch = 1;
    if (dt) maxBranch = dt->branch() ? dt->branch()->refractor_count() : 0;
    const std::shared_ptr<const Table> order = merge->order_table();
    if (!order || !model->table_shot() || !model->table_station())
        return result_failed(std::string(kWho) + " the merge or the model has no shot or station table");

    // ---- run_merge: the main store, sizing, merges and stores per merge ----
    const auto minTime = static_cast<float>(o.number("leMinTime"));
    const auto maxTime = static_cast<float>(o.number("leMaxTime"));
    const auto digi = static_cast<float>(o.number("leDigi"));
    // The folders the main store makes, and which of them this run made.
    VelmoraFileSystem& files = VelmoraFileSystem::instance();
    const RootPath stacksPath = model->path_of("ShotStationStacks");
    // Asked before the calls below, which make the folders; asked later, the answer would be that
    // they exist, and a refused run could not tell its own folders from older ones.
    const bool stacksMade = !files.dir_exists(stacksPath);
    const RootPath stacksFolder = model->path_ShotStationStacks();
    const RootPath stackPath = stacksPath.child(stackName);
    const bool stackMade = stacksMade || !files.dir_exists(stackPath);
    // The only store with a folder. The workers do not touch it; it receives their stacks after
    // the threads have ended.
    auto mainStore = std::make_shared<ShotStationStackManagerV2>(maxBranch, model->table_shot(),
                                                                 model->table_station(), stacksFolder, stackName,
                                                                 minTime, maxTime, digi);
    const int32_t wanted = o.count("leThreads");
    // The size is summed differently per kind: a delay-time model adds its two tables to its own
    // figure, the others report a total.
    int64_t modelBytes = 0;
    if (dt)
        modelBytes = static_cast<int64_t>(model->table_shot()->memory_bytes() +
                                          model->table_station()->memory_bytes()) + model->memory_size();
    if (vns) modelBytes = vns->memory_total();
    if (aans) modelBytes = aans->memory_total();
    const ShotStationStackSizing z =
        shot_station_stack_sizing(hardware_thread_count(), physical_memory_mb(), modelBytes, dt != nullptr, wanted);
    std::cout << "CreateShotStationStack::run_merge() num_merges " << z.num_merges << " num_threads_per_merge "
              << z.num_threads_per_merge << " num_threads " << z.num_threads << " num_gathers_per_thread "
              << order->row_count() / z.num_threads + 1 << "\n"
              << "CreateShotStationStack::run_merge() model_memory_mb " << z.model_memory_mb << " model_count "
              << z.model_count << " max_models " << z.max_models << std::endl;

    std::vector<std::shared_ptr<Program_Merge>> merges;
    std::vector<std::shared_ptr<ShotStationStackManagerV2>> stores;
    // All merges are opened anew here, and the one opened above is not handed to a worker. Merges
    // and stores are added in pairs, so both lists have the same length, and the same index gives
    // a merge and its store.
    for (int32_t m = 0; m < z.num_merges; ++m) {
        auto other = std::make_shared<Program_Merge>(mergeName, merge->dataRoot(), false, -9999);
        if (!other->valid()) break;
        other->m_gather_postprocess = false;
        merges.push_back(other);
        // The per-merge stores are never saved: they need no folder.
        stores.push_back(std::make_shared<ShotStationStackManagerV2>(maxBranch, model->table_shot(),
                                                                     model->table_station(), RootPath(), stackName,
                                                                     minTime, maxTime, digi));
    }
    if (merges.empty()) return result_failed(std::string(kWho) + " the merge could not be opened again");

    // A model copy together with its lock. The lock is held by shared pointer, so workers that
    // receive the same copy also receive the same mutex.
    struct Copy {
        std::shared_ptr<Model_DT> dt;
        std::shared_ptr<TomoVNS> vns;
        std::shared_ptr<AANS_Model> aans;
        std::shared_ptr<std::mutex> lock = std::make_shared<std::mutex>();
    };
    std::vector<Copy> copies;
    for (int32_t c = 0; c < z.model_count; ++c) {
        Copy copy;
        if (dt) copy.dt = dt->clone();
        if (vns) copy.vns = vns->clone(true, true);
        if (aans) copy.aans = aans->clone(true, true);
        Model_Base* base = copy.dt ? static_cast<Model_Base*>(copy.dt.get())
                                   : copy.vns ? static_cast<Model_Base*>(copy.vns.get()) : copy.aans.get();
        if (!base) return result_failed(std::string(kWho) + " the model could not be copied");
        base->geom_replaceModelColumns("CreateShotStationStack::run_merge()");
        copies.push_back(copy);
    }

    // The accumulators, the ID tables and the time axis stay at their defaults, because workers
    // with a store return before they use them; the stores were given the time axis instead.
    GeometryStackShared shared;
    shared.kind = kind;
    shared.parent = this;
    shared.maxBranch = maxBranch;
    shared.decimation = o.count("leDecimation");
    shared.minOffset = o.number("leMinOff");
    shared.maxOffset = o.number("leMaxOff");
    shared.feed = std::make_shared<FeedID>(order, nullptr, false, false, 0, order->row_count() - 1);
    std::shared_ptr<Buffer> streamRecord;
    // The flow's stream, a binary part of the record beside its options.
    if (const std::shared_ptr<Buffer> part = record(declaredOptions()).part("Stream")) streamRecord = part;

    std::vector<std::unique_ptr<GeometryStackWorker>> workers;
    for (int32_t t = 0; t < z.num_threads; ++t) {
        auto w = std::make_unique<GeometryStackWorker>();
        w->shared = &shared;
        w->index = t;
        // Dealt out in turn. With 8 threads, 4 merges and 6 copies, thread 7 works with merge 3,
        // store 3 and copy 1, which it shares with thread 1.
        w->merge = merges[static_cast<size_t>(t) % merges.size()];
        w->store = stores[static_cast<size_t>(t) % stores.size()];
        w->polarity = true;
        const Copy& copy = copies[static_cast<size_t>(t) % copies.size()];
        w->dt = copy.dt;
        w->vns = copy.vns;
        w->aans = copy.aans;
        w->modelLock = copy.lock;
        w->streamData = std::make_shared<StreamSharedData>();
        w->streamData->m_merge = w->merge;
        w->stream = flow_stream_build(w->streamData, streamRecord);
        workers.push_back(std::move(w));
    }
    setCurrent("Threaded stacking");
    std::vector<std::function<void()>> bodies;
    for (auto& w : workers) {
        GeometryStackWorker* p = w.get();
        bodies.emplace_back([p] { p->run_thread(); });
    }
    flow_workers_run(bodies, kStartPauseMs);
    std::vector<StreamStepCount> counts;
    for (const auto& w : workers)
        if (w->stream) stream_step_counts_add(counts, w->stream->stepCounts());
    workers.clear();
    if (flow_refusals_told(*this, counts, std::string(kWho) + " ")) {
        // No stack of it is stored: the folders this run made for it go.
        if (stackMade) static_cast<void>(files.dir_remove_within(stacksPath, stackPath));
        if (stacksMade)
            static_cast<void>(files.dir_remove_within(model->folder(), stacksPath));
        return;
    }

    setCurrent("Merge stacks");
    // The stores count their own lock waits; they join the process-wide total once the threads
    // have ended.
    for (const auto& store : stores) g_lockWaitNs += store->m_lockWaitNs;
    for (const auto& store : stores) {
        store->print_avg_abs();
        // Branches count from 1, as in the worker. This step runs on one thread, so the main store
        // receives the per-merge stacks one after another.
        for (int32_t l = 1; l <= maxBranch; ++l) mainStore->merge_childStack(l, store);
    }
    // Only delay-time models have branch columns. They are copied into the main store's tables
    // here because the save below writes those tables.
    if (dt) {
        for (int32_t l = 1; l <= maxBranch; ++l)
            dt->tables_copyBranchColumns(l, mainStore->shot_table(l), mainStore->station_table(l));
    }
    // The tables are saved first; if that fails, the stack files are not written.
    if (!mainStore->tables_save())
        return result_failed(std::string(kWho) + " the shot and station tables of the stack could not be stored");
    mainStore->print_avg_abs();
    // Printed for information only. The tiny addend makes the average of a store without traces 0
    // instead of a division of 0 by 0.
    for (const auto& store : stores)
        std::cout << "CreateShotStationStack::run_merge() sm->Sum_AverageRMS " << store->m_rmsSum
                  << " sm->Count_AverageRMS " << store->m_rmsCount << " avg "
                  << store->m_rmsSum / (static_cast<double>(store->m_rmsCount) + 1e-10) << std::endl;

    if (!mainStore->save()) return result_failed(std::string(kWho) + " the stack files could not be written");
    result_success();
    std::cout << "CreateShotStationStack::run() after status_SetMap" << std::endl;
}

}  // namespace Tarnwick
