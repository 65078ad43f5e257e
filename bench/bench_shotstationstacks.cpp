// The shot/station stacks' kernels and jobs. One 1000-sample trace added
// into a quantised branch stack (dequantise-add, maximum, requantise)
// against a plain float add of the same length; the cross-correlation picks
// of 200 stack rows of 251 samples against an FFTW correlation of the same
// rows, with the multiply-adds per second printed beside the FP32 FMA peak.
// Both stack jobs on a merge of 100 shots x 1000 stations (10^5 traces of
// 1000 samples) with a delay-time model, stacking 1000 samples, with 1 and 8
// workers running at once: traces per second against Seismic Unix sustack's
// 85,000 (10^5 traces x 1000 samples in 1.17 s), and the share of the
// workers' time spent waiting for a stack's lock.
#include "bench/ratioreporter.h"
#include "data/DelayTime/branch.h"
#include "data/DelayTime/model_dt.h"
#include "data/Gather/gather.h"
#include "data/Job/Stack/createstack.h"
#include "data/Job/executeflow.h"
#include "data/ProgramLogic/mergebuilder_seismicdataset.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/ProgramLogic/seismicdatasetbuilder.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Stack/shotstationstackmanager.h"
#include "data/Shared/velmora.h"
#include "tests/data/DelayTime/dt_testing.h"
#include "tests/tools/setup_saves.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Tarnwick;

namespace {

// The trace length for the two add benchmarks; the 200 rows of 251 samples further down are the
// size of the cross-correlation test.
constexpr int32_t kTraceSamples = 1000;
constexpr int32_t kRows = 200;
constexpr int32_t kStackSamples = 251;

// A sine that advances 0.05 radians per sample, about 126 samples to a period, under an amplitude
// that grows by 0.001 per sample. A phase of 0.05 therefore moves the sine by one sample.
std::vector<float> wave(int32_t n, float phase)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) v[static_cast<size_t>(i)] = std::sin(0.05f * i + phase) * (1.0f + 0.001f * i);
    return v;
}

void BM_CgsAddTrace(benchmark::State& state)
{
    CGS_Stack stack(1, 0, 0, kTraceSamples);
    const std::vector<float> t = wave(kTraceSamples, 0.3f);
    // The same trace goes into the same stack over and over, without a reset in between; the plain
    // version below also keeps adding to one sum.
    for (auto _ : state) stack.add_trace(1, 0, t.data(), 1);
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// Kept out of line so that the compiler can neither merge the adds of successive iterations nor
// build the fixed length into the loop.
[[gnu::noinline]] void plainAdd(float* sum, const float* t, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) sum[i] += t[i];
}

void BM_PlainFloatAdd(benchmark::State& state)
{
    std::vector<float> sum(kTraceSamples, 0.0f);
    const std::vector<float> t = wave(kTraceSamples, 0.3f);
    for (auto _ : state) {
        plainAdd(sum.data(), t.data(), kTraceSamples);
        // Makes the compiler treat the sums as read by someone else, so that no iteration's stores
        // are dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// A table with nothing but its id column filled: row r holds id r + 1, so ids run from 1 to n.
std::shared_ptr<Table> ids(const char* name, int32_t n)
{
    auto t = std::make_shared<Table>(name, n);
    const int32_t c = t->column_add(t->id_column_name(), ColumnType::Int64);
    for (int32_t r = 0; r < n; ++r) t->column_at(c)->setInt64(static_cast<uint64_t>(r), r + 1);
    return t;
}

// Rows of the same wavelet, shifted by up to +-6 samples.
void fillRows(float** rows)
{
    for (int32_t r = 0; r < kRows; ++r) {
        // r % 13 - 6 runs through -6 to 6. Row 0 gets phase -0.3, which is six samples of 0.05
        // radians. Only the sine is shifted; the growing amplitude stays where it is.
        const std::vector<float> w = wave(kStackSamples, 0.05f * static_cast<float>(r % 13 - 6));
        for (int32_t j = 0; j < kStackSamples; ++j) rows[r][j] = w[static_cast<size_t>(j)];
    }
}

// Lags scanned per row and multiply-adds per lag, summed over the lags.
int64_t multiplyAddsPerRow()
{
    int64_t m = 0;
    // With 251 samples the lags run from -120 to 120, and lag L leaves 251 - |L| overlapping
    // samples. That sums to 45,971, or 137,913 multiply-adds per row with the three products.
    for (int32_t L = 5 - kStackSamples / 2; L <= kStackSamples / 2 - 5; ++L) m += kStackSamples - std::abs(L);
    return 3 * m;  // three products per overlapping sample
}

void BM_CrossCorrelationPicks(benchmark::State& state)
{
    // 0 to 1000 ms at 4 ms gives 1000 / 4 + 1 = 251 samples, which has to agree with kStackSamples
    // because fillRows writes that many into each row.
    ShotStationStackManagerV2 store(1, ids("Shot", kRows), ids("Station", 1), RootPath(), "S", 0.0f, 1000.0f, 4.0f);
    fillRows(store.shot_stacks(1)->m_data);
    // Muted once around the whole loop, so that changing the stream state is not part of the timed
    // work.
    std::cout.setstate(std::ios::failbit);
    for (auto _ : state) benchmark::DoNotOptimize(store.computeCrossCorrelationPicks(1, 100.0, nullptr));
    std::cout.clear();
    // The count given is for one iteration, 27,582,600 multiply-adds over the 200 rows. This flag
    // multiplies it by the iterations and divides by the time.
    state.counters["madd/s"] = benchmark::Counter(static_cast<double>(multiplyAddsPerRow() * kRows),
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

void BM_CrossCorrelationFFTW(benchmark::State& state)
{
    // Twice the row length, so each row is followed by as many zeros. The 501 possible lags of two
    // 251-sample rows then fit into 502 points without wrapping onto each other.
    const int32_t n = 2 * kStackSamples;
    std::vector<float> rowsStore(static_cast<size_t>(kRows * kStackSamples));
    std::vector<float*> rows(kRows);
    // One block of memory with a pointer to each row, because fillRows expects the same
    // row-pointer layout as the stack's m_data.
    for (int32_t r = 0; r < kRows; ++r) rows[static_cast<size_t>(r)] = rowsStore.data() + r * kStackSamples;
    fillRows(rows.data());
    float* x = fftwf_alloc_real(static_cast<size_t>(n));
    float* c = fftwf_alloc_real(static_cast<size_t>(n));
    fftwf_complex* X = fftwf_alloc_complex(static_cast<size_t>(n / 2 + 1));
    fftwf_complex* R = fftwf_alloc_complex(static_cast<size_t>(n / 2 + 1));
    // Planning with FFTW_MEASURE overwrites the arrays it is given. Both plans are therefore made
    // before any data goes into x, and the loop fills x anew before each forward transform.
    fftwf_plan forward = fftwf_plan_dft_r2c_1d(n, x, X, FFTW_MEASURE);
    // The backward transform destroys its input X. That costs nothing here, since X is computed
    // again for every row and the reference spectrum is kept in R.
    fftwf_plan backward = fftwf_plan_dft_c2r_1d(n, X, c, FFTW_MEASURE);
    for (auto _ : state) {
        // The reference once, then one forward and one backward transform
        // per row, as a correlation of every row against it.
        std::fill(x, x + n, 0.0f);
        // The reference trace is the plain sum of all 200 rows.
        for (int32_t r = 0; r < kRows; ++r)
            for (int32_t j = 0; j < kStackSamples; ++j) x[j] += rows[static_cast<size_t>(r)][j];
        fftwf_execute(forward);
        for (int32_t k = 0; k <= n / 2; ++k) {
            // Keeps the complex conjugate of the reference spectrum; multiplying by a conjugate
            // turns the convolution into a correlation.
            R[k][0] = X[k][0];
            R[k][1] = -X[k][1];
        }
        for (int32_t r = 0; r < kRows; ++r) {
            std::fill(x, x + n, 0.0f);
            std::copy(rows[static_cast<size_t>(r)], rows[static_cast<size_t>(r)] + kStackSamples, x);
            fftwf_execute(forward);
            for (int32_t k = 0; k <= n / 2; ++k) {
                // Both parts are read out first, because the next line overwrites X[k][0] while
                // the one after still needs the old value.
                const float a = X[k][0], b = X[k][1];
                X[k][0] = a * R[k][0] - b * R[k][1];
                X[k][1] = a * R[k][1] + b * R[k][0];
            }
            fftwf_execute(backward);
            // FFTW leaves out the factor 1/n, which scales every lag alike and does not move the
            // maximum. Searching for it stands in for the picking.
            benchmark::DoNotOptimize(*std::max_element(c, c + n));
        }
    }
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(backward);
    fftwf_free(x);
    fftwf_free(c);
    fftwf_free(X);
    fftwf_free(R);
}


// ---- the stack jobs ------------------------------------------------------------------

constexpr int32_t kJobShots = 100;
// 100 shots into 1000 stations make 100,000 traces per job, the number that the rates below are
// based on.
constexpr int32_t kJobStations = 1000;
constexpr int32_t kJobSamples = 1000;
constexpr int64_t kJobTraces = int64_t(kJobShots) * kJobStations;
constexpr double kPeerTracesPerSecond = 85000.0;

// Filled by main before the benchmarks run. It has to be set before the first call of
// buildJobMerge, which puts its dataset below this folder and does that only once.
std::string& folder()
{
    static std::string f;
    return f;
}

// Detaches the stream buffer of std::cout for as long as the object lives, so everything printed
// is dropped. The destructor puts the buffer back on early returns as well.
struct Quiet {
    std::streambuf* saved = std::cout.rdbuf(nullptr);
    ~Quiet()
    {
        std::cout.rdbuf(saved);
        std::cout.clear();
    }
};

// Shot s on every tenth station of a line of stations 10 m apart; a wavelet
// at the model's predicted first break (20 ms + offset / 2000 m/s).
std::shared_ptr<Gather> jobShot(int32_t s)
{
    auto g = std::make_shared<Gather>();
    // Shots 0 to 99 stand at stations 0, 10, ... 990, all within the 1000 stations of the line.
    const int32_t shotPoint = 10 * s;
    // The order of these ten headers is the order of the values in v below; an entry added to one
    // list has to be added at the same place in the other.
    const int32_t slots[] = {g->headerIndexAdd("Shot", "LineNumber", 1),  g->headerIndexAdd("Shot", "PointNumber", 1),
                             g->headerIndexAdd("Shot", "PointIndex", 1),  g->headerIndexAdd("Shot", "Easting", 6),
                             g->headerIndexAdd("Shot", "Northing", 6),    g->headerIndexAdd("Station", "LineNumber", 1),
                             g->headerIndexAdd("Station", "PointNumber", 1), g->headerIndexAdd("Station", "PointIndex", 1),
                             g->headerIndexAdd("Station", "Easting", 6),  g->headerIndexAdd("Station", "Northing", 6)};
    std::vector<float> x(kJobSamples);
    for (int32_t r = 0; r < kJobStations; ++r) {
        // Stations are 10 m apart and the wave covers 2 m per ms. For shot 0, station 100 is 1000
        // m away and gets 20 + 500 = 520 ms, sample 130. Station 999 gets 5015 ms, past the last
        // sample at 3996 ms.
        const double pick = 20.0 + std::abs(r - shotPoint) * 10.0 / 2.0;
        for (int32_t k = 0; k < kJobSamples; ++k) {
            // Time from the pick in units of 8 ms, so the Gaussian falls to 1/e two samples away
            // from it. The weak sine added below differs from station to station.
            const double t = (4.0 * k - pick) / 8.0;
            x[size_t(k)] = static_cast<float>(std::exp(-t * t) + 0.1 * std::sin(0.05 * k + 0.3 * r));
        }
        auto t = g->getTrace(r, true);
        t->m_sampleInterval = 4.0f;
        t->setSamples(kJobSamples, x.data(), true);
        // Shot and station share the northing of 1000 and differ only in easting, so the offset is
        // exactly the 10 m per station used for the pick.
        const double v[] = {1, double(shotPoint), 1, 10.0 * shotPoint, 1000.0,
                            2, double(r),         1, 10.0 * r,         1000.0};
        for (int i = 0; i < 10; ++i) t->setHeader(slots[i], v[i]);
    }
    return g;
}

bool buildJobMerge()
{
    // -1 means not tried yet, 0 failed and 1 ready. It is set to 0 before the work starts, so any
    // early return is remembered as a failure and later calls do not build again.
    static int built = -1;
    if (built >= 0) return built == 1;
    Quiet quiet;
    built = 0;
    const std::string dataset = folder() + "/Datasets/Line";
    SeismicDatasetBuilder builder(Hdr::DatasetMethod_Seismic, VelmoraAppData::root_path_of(dataset), "Shot", "Meters", true, 25.0);
    builder.Digi = 4.0;
    builder.MaxTime = kJobSamples * 4.0;
    for (int32_t s = 0; s < kJobShots; ++s) builder.add_gather(jobShot(s));
    if (!builder.finish()) return false;
    MergeBuilder_SeismicDataset merging;
    merging.m_binaryDatasets.push_back(VelmoraAppData::root_path_of(dataset));
    // The merge name "Line" and the model name "dt" below are repeated in the options of
    // runStackJob, which finds both by these names.
    if (!merging.build("Line", VelmoraAppData::data_root(folder()), 10.0, "Meters") || !merging.m_merge) return false;
    const RootPath modelFolder = merging.m_merge->path_delayTime("dt");
    VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(modelFolder));
    Test::saveOneRefractorModel(modelFolder, *merging.m_merge, 5000.0, 1000.0);
    built = 1;
    return true;
}

// At most `limit` of the jobs' workers run at once: the others wait for a
// running one to end, by which time the work list is mostly handed out.
class WorkerGate {
public:
    // Installs a starter whose threads take a slot before they run the worker's body and hand it
    // back afterwards. The starter keeps a pointer to this gate, so the gate must outlive every
    // thread it has started.
    explicit WorkerGate(int32_t limit) : m_free(limit)
    {
        flow_thread_starter_set([this](size_t, std::function<void()> body) {
            return std::thread([this, body] {
                {
                    std::unique_lock<std::mutex> l(m_mutex);
                    // The predicate is tested again after each wake-up, so a spurious one cannot
                    // let too many workers through.
                    m_cv.wait(l, [this] { return m_free > 0; });
                    // The slot is taken under the mutex, but the lock is released before the body
                    // runs; otherwise the workers would run one after another whatever the limit.
                    --m_free;
                }
                body();
                {
                    std::lock_guard<std::mutex> l(m_mutex);
                    ++m_free;
                }
                // One slot has come free, so waking one waiting worker is enough.
                m_cv.notify_one();
            });
        });
    }
    // Takes the starter out again, so that no later job calls into a gate that no longer exists.
    ~WorkerGate() { flow_thread_starter_set(nullptr); }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int32_t m_free;
};

// Keyed by benchmark name and worker count, such as "BM_CreateGeometryStacks/8". runStackJob
// writes the entries and the report in main reads them back under the same key.
std::map<std::string, double>& lockShares()
{
    static std::map<std::string, double> m;
    return m;
}

template <class Job>
void runStackJob(benchmark::State& state, const char* name)
{
    // The first benchmark to get here builds the merge, still outside the timed loop; the later
    // ones reuse it.
    if (!buildJobMerge()) {
        state.SkipWithError("the merge was not built");
        return;
    }
    const auto workers = static_cast<int32_t>(state.range(0));
    StackJobTimes times;
    for (auto _ : state) {
        Quiet quiet;
        // Declared before the job, so it is destroyed after the job has gone.
        WorkerGate gate(workers);
        // The times returned here are dropped. Those read after the launch are the ones added to
        // the totals.
        stack_job_times(true);
        Job job;
        auto o = std::make_shared<DataStore>();
        o->value_set(Hdr::Merge_Name, "Line");
        o->value_set(Hdr::VelmoraPath, folder());
        o->value_set("ModelType", "DelayTime");
        o->value_set("ModelName", "dt");
        o->value_set("leName", "Bench");
        // Eight threads are asked for in both runs, and only the gate decides how many work at
        // once. The jobs with 1 and with 8 workers thus get identical options.
        o->value_set("leThreads", "8");
        o->value_set("leMinTime", "-500");
        // From -500 to 3496 ms at 4 ms there are 3996 / 4 + 1 samples.
        o->value_set("leMaxTime", "3496");  // 1000 samples
        o->value_set("leDigi", "4");
        job.launch(o);
        const StackJobTimes t = stack_job_times(true);
        times.workerNs += t.workerNs;
        times.lockWaitNs += t.lockWaitNs;
        if (job.info_get("Result") != "Success") state.SkipWithError("the job failed");
    }
    state.SetItemsProcessed(state.iterations() * kJobTraces);
    // Both times are summed over the workers, so this is a share of their combined time and not of
    // the elapsed time. No recorded worker time gives 0 instead of a division by zero.
    const double share = times.workerNs > 0 ? double(times.lockWaitNs) / double(times.workerNs) : 0.0;
    state.counters["lock_wait_share"] = share;
    lockShares()[std::string(name) + "/" + std::to_string(workers)] = share;
}

void BM_CreateGeometryStacks(benchmark::State& state)
{
    runStackJob<CreateGeometryStacks>(state, "BM_CreateGeometryStacks");
}
void BM_CreateShotStationStack(benchmark::State& state)
{
    runStackJob<CreateShotStationStack>(state, "BM_CreateShotStationStack");
}

}  // namespace

BENCHMARK(BM_CgsAddTrace)->UseRealTime();
BENCHMARK(BM_PlainFloatAdd)->UseRealTime();
BENCHMARK(BM_CrossCorrelationPicks)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrossCorrelationFFTW)->UseRealTime()->Unit(benchmark::kMillisecond);
// The worker count, the single iteration and the real time all end up in the run's name, as in
// "/8/iterations:1/real_time". The report and the ratio table look the runs up by that text.
BENCHMARK(BM_CreateGeometryStacks)->Arg(1)->Arg(8)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateShotStationStack)->Arg(1)->Arg(8)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The jobs' status messages need the application's event loop, as in
    // the program's batch processes.
    QCoreApplication app(argc, argv);
    interleaveRepetitions(argc, argv);
    QTemporaryDir dir(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())));
    folder() = dir.path().toStdString();
    // Points the home and configuration folders into the scratch directory before any job runs, so
    // that settings looked up through these variables do not come from the user's own.
    setenv("HOME", folder().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder() + "/.config").c_str(), 1);
    RatioSteps steps;
    steps.afterRatios = [](const RatioReporter& r) {
        for (const char* job : {"BM_CreateGeometryStacks", "BM_CreateShotStationStack"}) {
            for (int workers : {1, 8}) {
                const std::string run = std::string(job) + "/" + std::to_string(workers);
                const double s = r.seconds(run + "/iterations:1/real_time");
                // Passes over a run without a usable time, which also keeps the division below
                // from dividing by zero.
                if (s <= 0) continue;
                const double rate = double(kJobTraces) / s;
                std::cout << run << ": " << rate << " traces/s, " << rate / kPeerTracesPerSecond
                          << " x sustack's 85,000, lock wait " << 100.0 * lockShares()[run] << " % of worker time"
                          << std::endl;
            }
        }
        const double s = r.seconds("BM_CrossCorrelationPicks/real_time");
        if (s > 0) {
            // One call makes 27,582,600 multiply-adds, so a time of 1 ms would print about 27.6 G
            // multiply-adds per second.
            const double rate = static_cast<double>(multiplyAddsPerRow() * kRows) / s;
            std::cout << "cross-correlation picks: " << rate / 1e9 << " G multiply-adds/s, "
                      << 100.0 * rate / 167e9 << " % of the 167 GFLOP/s FP32 FMA peak of one core" << std::endl;
        }
    };
    return runWithRatios(argc, argv,
                         {{"quantised stack add / plain float add (1000 samples)", "BM_CgsAddTrace/real_time",
                           "BM_PlainFloatAdd/real_time"},
                          {"cross-correlation picks / FFTW correlation (200 x 251)",
                           "BM_CrossCorrelationPicks/real_time", "BM_CrossCorrelationFFTW/real_time"},
                          {"geometry stack job, 8 workers / 1 worker", "BM_CreateGeometryStacks/8/iterations:1/real_time",
                           "BM_CreateGeometryStacks/1/iterations:1/real_time"},
                          {"shot/station stack job, 8 workers / 1 worker",
                           "BM_CreateShotStationStack/8/iterations:1/real_time",
                           "BM_CreateShotStationStack/1/iterations:1/real_time"}},
                         kRatioTitle, steps);
}
