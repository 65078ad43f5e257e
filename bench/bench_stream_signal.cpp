// The deconvolution, band-pass and trace-SQL stream items and the time-shift
// tools side by side with what they are compared with, in one run:
// - predictive and spiking deconvolution of one 2000-sample trace with
//   filters of 21 and 300 samples, against the same Toeplitz system solved by
//   Eigen's dense LDLT plus plain autocorrelation and convolution loops;
// - the band-pass item on a gather of 240 x 2000 samples against an FFTW plan
//   doing forward transform, response and inverse on the same traces;
// - the trace-SQL item on a gather of 240 traces with 40 "Trace" columns
//   against the same table made, filled through one prepared statement with
//   bound values, updated and read back in raw SQLite;
// - carrying time shifts into the samples and elevation statics, in samples
//   per second, against one memcpy pass over the same samples.
// Checks that the deconvolutions agree with the dense solution before
// timing, and prints the ratios at the end.
#include "bench/ratioreporter.h"
#include "data/Gather/gather.h"
#include "data/Gather/stream.h"
#include "data/Gather/tools_gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/filter.h"
#include "data/Shared/predictivedeconvolution.h"
#include "data/Shared/spikingdeconvolution.h"

#include <Eigen/Dense>
#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// The interval is in milliseconds; the FFTW benchmark converts it to seconds with 0.001. One
// gather holds 240 x 2000 = 480,000 samples.
constexpr int kSamples = 2000;
constexpr int kTraces = 240;
constexpr float kInterval = 2.0f;

// A reverberating trace: a ringing wavelet, its echoes and a little noise.
std::vector<float> reverberating(unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> noise(-0.02f, 0.02f);
    std::vector<float> x(kSamples);
    for (int k = 0; k < kSamples; ++k) x[k] = noise(generator);
    // The first onset lies at 100 to 149 depending on the seed. onset / 180 is an integer
    // division, so it numbers the echoes: seed 7 gives onsets 107, 287 and 467 with factors 1,
    // -0.7 and 0.49. The wavelet is cut at 150 samples, less than the spacing of 180, so echoes
    // never overlap.
    for (int onset = 100 + static_cast<int>(seed % 50); onset < kSamples; onset += 180)
        for (int k = 0; onset + k < kSamples && k < 150; ++k)
            x[onset + k] +=
                static_cast<float>(std::exp(-0.03 * k) * std::sin(0.35 * k) * std::pow(-0.7, onset / 180));
    return x;
}

// Seeds 1 to 240 give each trace its own noise, and every call builds the same gather again, so
// compared benchmarks start from equal input.
std::shared_ptr<Gather> makeGather()
{
    auto g = Gather::create(std::make_shared<DataStore>(), nullptr, 0.0f, kInterval, kSamples);
    for (int32_t i = 0; i < kTraces; ++i) {
        auto t = g->getTrace(i, true);
        t->m_sampleInterval = kInterval;
        const auto x = reverberating(static_cast<unsigned>(i + 1));
        t->setSamples(kSamples, x.data(), true);
    }
    return g;
}

// Sets the count from which the library derives items per second. perIteration must be the amount
// handled by one pass of the timed loop: samples for the trace processing, traces for the
// trace-SQL pair.
void setSamples(benchmark::State& state, int64_t perIteration)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * perIteration);
}

// ---- deconvolution ----------------------------------------------------------------------

enum Kind { Predictive = 0, Spiking = 1 };
// These constants feed both the operators and deconReference. Changing them for one side only
// would make the agreement check compare two different filters. At 2 ms per sample the lag is 12
// ms.
constexpr int kLag = 6;
constexpr double kPercent = 1.0;

// The operator writes its result back into the trace, so each iteration first restores the source;
// otherwise the second pass would filter an already deconvolved trace. This copy of 8000 bytes is
// part of the measured time.
template <typename Operator>
void timeOperator(benchmark::State& state, Operator& op)
{
    const auto source = reverberating(7);
    auto trace = std::make_shared<Array_Float_1D>(kSamples);
    for (auto _ : state) {
        std::memcpy(trace->m_data, source.data(), sizeof(float) * kSamples);
        op.apply(trace, true);
        benchmark::DoNotOptimize(trace->m_data[kSamples - 1]);
    }
    setSamples(state, kSamples);
}

// The first argument picks the operator by its Kind value, the second is the filter length in
// samples. The operator is set up outside the timed loop.
void BM_Decon_Velmora(benchmark::State& state)
{
    const auto length = static_cast<int64_t>(state.range(1));
    if (state.range(0) == Predictive) {
        PredictiveDeconvolution op;
        op.m_length = length;
        op.m_lag = kLag;
        timeOperator(state, op);
    } else {
        SpikingDeconvolution op;
        op.m_length = length;
        op.m_percent = kPercent;
        timeOperator(state, op);
    }
}

// The same deconvolution written out with Eigen: plain autocorrelation, the
// dense Toeplitz matrix factored by LDLT, a plain convolution loop.
std::vector<double> deconReference(const std::vector<float>& x, int kind, int length)
{
    const int n = static_cast<int>(x.size());
    const int lag = kind == Predictive ? kLag : 0;
    // The predictive right-hand side starts at r[lag], so it needs lag more values than the matrix
    // does. With length 21 and lag 6 the matrix reads r[0] to r[20] and the right-hand side r[6]
    // to r[26], 27 values in all.
    std::vector<double> r(static_cast<size_t>(length + lag), 0.0);
    for (int k = 0; k < length + lag; ++k) {
        double s = 0.0;
        for (int j = 0; j + k < n; ++j) s += static_cast<double>(x[j]) * x[j + k];
        r[static_cast<size_t>(k)] = s;
    }
    // Each entry depends only on |i - j|, so R is symmetric, as LDLT requires.
    Eigen::MatrixXd R(length, length);
    Eigen::VectorXd g = Eigen::VectorXd::Zero(length);
    for (int i = 0; i < length; ++i)
        for (int j = 0; j < length; ++j) R(i, j) = r[static_cast<size_t>(std::abs(i - j))];
    if (kind == Predictive)
        for (int i = 0; i < length; ++i) g(i) = r[static_cast<size_t>(lag + i)];
    else
        g(0) = 1.0 + 0.01 * kPercent;
    // For spiking, the right-hand side is 1.01 in its first entry and zero elsewhere. The solution
    // is linear in it, so kPercent = 1 scales the filter, and with it the output, by 1.01.
    const Eigen::VectorXd f = Eigen::LDLT<Eigen::MatrixXd>(R).solve(g);
    std::vector<double> y(static_cast<size_t>(n), 0.0);
    // The condition j <= i ends the sum at the first sample, which treats everything before the
    // trace as zero.
    for (int i = 0; i < n; ++i) {
        double s = 0.0;
        for (int j = 0; j < length && j <= i; ++j) s += f(j) * x[i - j];
        y[static_cast<size_t>(i)] = s;
    }
    if (kind == Spiking) return y;
    // The predictive result is the prediction error: y[i - lag] uses samples up to i - lag to
    // predict x[i]. With lag 6, e[6] = x[6] - f(0) * x[0]. The first lag entries have no
    // prediction and stay zero.
    std::vector<double> e(static_cast<size_t>(n), 0.0);
    for (int i = lag; i < n; ++i) e[static_cast<size_t>(i)] = x[i] - y[static_cast<size_t>(i - lag)];
    return e;
}

// Autocorrelation, factorization and the conversion back to float are repeated in each iteration,
// so the whole reference computation is timed.
void BM_Decon_EigenLDLT(benchmark::State& state)
{
    const auto source = reverberating(7);
    const int kind = static_cast<int>(state.range(0));
    const int length = static_cast<int>(state.range(1));
    std::vector<float> out(kSamples);
    for (auto _ : state) {
        const auto e = deconReference(source, kind, length);
        for (int i = 0; i < kSamples; ++i) out[i] = static_cast<float>(e[static_cast<size_t>(i)]);
        benchmark::DoNotOptimize(out.data());
    }
    setSamples(state, kSamples);
}

// Largest difference of the operator's output from the dense solution,
// relative to the largest output sample.
template <typename Operator>
double deconAgreement(Operator& op, int kind, int length)
{
    const auto source = reverberating(7);
    auto trace = std::make_shared<Array_Float_1D>(kSamples);
    std::memcpy(trace->m_data, source.data(), sizeof(float) * kSamples);
    op.apply(trace, true);
    const auto reference = deconReference(source, kind, length);
    // Starting at 1e-30 keeps the division below defined even for a reference that is zero
    // throughout.
    double worst = 0.0, largest = 1e-30;
    for (int i = 0; i < kSamples; ++i) {
        worst = std::max(worst, std::fabs(trace->m_data[i] - reference[static_cast<size_t>(i)]));
        largest = std::max(largest, std::fabs(reference[static_cast<size_t>(i)]));
    }
    return worst / largest;
}

// ---- band-pass ----------------------------------------------------------------------------

std::shared_ptr<DataStore> bandOptions()
{
    // BM_BandPass_FFTW sets the same four corners, in hertz, by hand. The two must change
    // together, or the benchmarks no longer apply the same filter.
    auto options = std::make_shared<DataStore>();
    options->value_set_double("Corner1", 3.0);
    options->value_set_double("Corner2", 6.0);
    options->value_set_double("Corner3", 35.0);
    options->value_set_double("Corner4", 45.0);
    return options;
}

void BM_BandPass_Item(benchmark::State& state)
{
    auto g = makeGather();
    auto item = StreamItemSequence::makeItem("Stream_Filter_BandpPass", std::make_shared<StreamSharedData>(),
                                             bandOptions());
    for (auto _ : state) {
        auto out = item->process(g);
        benchmark::DoNotOptimize(out.get());
    }
    setSamples(state, int64_t(kTraces) * kSamples);
}

// The same filter on FFTW's real-to-complex transforms of 2048 points.
void BM_BandPass_FFTW(benchmark::State& state)
{
    auto g = makeGather();
    // 2048 is the next power of two above 2000 samples. The spectrum of real input is Hermitian,
    // so n / 2 + 1 = 1025 complex bins hold all of it.
    const int n = 2048;
    float* x = fftwf_alloc_real(n);
    fftwf_complex* spectrum = fftwf_alloc_complex(n / 2 + 1);
    // Planning with FFTW_MEASURE overwrites both arrays, so the plans are made before samples are
    // copied in. It also runs trial transforms, which is why it stays outside the timed loop.
    const fftwf_plan forward = fftwf_plan_dft_r2c_1d(n, x, spectrum, FFTW_MEASURE);
    const fftwf_plan backward = fftwf_plan_dft_c2r_1d(n, spectrum, x, FFTW_MEASURE);
    FilterResponse_BandPass band;
    band.set(3.0f, 6.0f, 35.0f, 45.0f);
    std::vector<float> gains(n / 2 + 1);
    // Bin i lies at i / (0.002 s * 2048) Hz, a spacing of about 0.244 Hz that reaches 250 Hz at i
    // = 1024. FFTW's transforms are unnormalized, so forward and backward together multiply by n;
    // dividing the gains by n undoes that without an extra pass.
    for (int i = 0; i <= n / 2; ++i) gains[i] = band.response(i / (kInterval * 0.001f * n)) / n;
    std::vector<float*> traces;
    // These pointers lead into the gather's own sample arrays, so g has to outlive the loop. The
    // filtered samples are written back through them: from the second iteration on, the input is
    // the previous output.
    for (int32_t i = 0; i < kTraces; ++i) traces.push_back(g->getTrace(i, false)->getSamples()->m_data);
    for (auto _ : state) {
        for (float* trace : traces) {
            std::memcpy(x, trace, kSamples * sizeof(float));
            // The backward transform fills all 2048 values of x, so the 48 padding samples must be
            // zeroed for each trace, or the tail of the previous one would leak in.
            std::fill(x + kSamples, x + n, 0.0f);
            fftwf_execute(forward);
            for (int i = 0; i <= n / 2; ++i) {
                spectrum[i][0] *= gains[i];
                spectrum[i][1] *= gains[i];
            }
            fftwf_execute(backward);
            std::memcpy(trace, x, kSamples * sizeof(float));
        }
        // Makes the compiler assume that the traces are read, so it can't drop the copies back.
        benchmark::ClobberMemory();
    }
    setSamples(state, int64_t(kTraces) * kSamples);
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(backward);
    fftwf_free(spectrum);
    fftwf_free(x);
}

// ---- trace SQL ----------------------------------------------------------------------------

constexpr int kColumns = 40;
// Both trace-SQL benchmarks run this text, so Pick_User must stay a name that columnName yields.
const char* kStatement = "update trace set Pick_User = Pick_User + 1";

std::string columnName(int c)
{
    return c == 0 ? "Pick_User" : c == 1 ? "Counter" : "Column_" + std::to_string(c);
}

std::shared_ptr<Gather> sqlGather()
{
    auto g = Gather::create(std::make_shared<DataStore>(), nullptr, 0.0f, kInterval, 4);
    std::vector<int32_t> slots;
    // Slots are kept in column order, so slots[c] belongs to columnName(c). Column 1 is the odd
    // one out here, in the values below and in the raw table, where it is the INTEGER column among
    // Real ones.
    for (int c = 0; c < kColumns; ++c) slots.push_back(g->headerIndexAdd("Trace", columnName(c), c == 1 ? 3 : 6));
    const int32_t shot = g->headerIndexAdd("Shot", "ShotID", 3);
    const int32_t elevation = g->headerIndexAdd("Shot", "Elevation", 6);
    const int32_t station = g->headerIndexAdd("Station", "StationID", 3);
    for (int32_t i = 0; i < kTraces; ++i) {
        auto t = g->getTrace(i, true);
        // Trace 3 gets 3 in Counter and 0.5 * 3 + 2 = 3.5 in Column_2. All traces share shot 7,
        // while the stations run from 1000 to 1239, one per trace.
        for (int c = 0; c < kColumns; ++c) t->setHeader(slots[c], c == 1 ? i : 0.5 * i + c);
        t->setHeader(shot, 7);
        t->setHeader(elevation, 100.0);
        t->setHeader(station, 1000 + i);
    }
    return g;
}

void BM_TraceSQL_Item(benchmark::State& state)
{
    auto g = sqlGather();
    auto options = std::make_shared<DataStore>();
    options->value_set("SQL", kStatement);
    auto item = StreamItemSequence::makeItem("Stream_TraceSQL", std::make_shared<StreamSharedData>(), options);
    item->m_batchRun = true;  // no log lines
    for (auto _ : state) {
        auto out = item->process(g);
        // Reset in each pass so that nothing held in m_batchPicks carries over to the next.
        item->m_batchPicks.reset();
        benchmark::DoNotOptimize(out.get());
    }
    setSamples(state, kTraces);
}

// Prints a failing statement with SQLite's message and carries on, so an error shows on stderr but
// doesn't stop the benchmark. SQLite allocates the message, hence sqlite3_free.
void exec(sqlite3* db, const std::string& sql)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql.c_str(), message ? message : "");
        sqlite3_free(message);
    }
}

// The trace table made, filled row by row through one prepared INSERT with
// bound values, updated by the statement and read back whole, then dropped.
void BM_TraceSQL_RawSqlite(benchmark::State& state)
{
    auto g = sqlGather();
    std::vector<int32_t> slots;
    for (int c = 0; c < kColumns; ++c) slots.push_back(g->headerIndex("Trace", columnName(c)));
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    std::string create = "CREATE TABLE Trace(", insert = "INSERT INTO Trace VALUES (";
    // Builds both texts in step. TableGatherConn always follows the 40 header columns, so each
    // piece can end in a comma, and the INSERT has 41 placeholders.
    for (int c = 0; c < kColumns; ++c) {
        create += columnName(c) + (c == 1 ? " INTEGER, " : " Real, ");
        insert += "?, ";
    }
    create += "TableGatherConn INTEGER)";
    insert += "?)";
    std::vector<double> back(static_cast<size_t>(kTraces));
    for (auto _ : state) {
        exec(db, create);
        // One transaction spans the 240 inserts; without it SQLite would commit after each row.
        exec(db, "BEGIN");
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, insert.c_str(), -1, &statement, nullptr);
        for (int32_t i = 0; i < kTraces; ++i) {
            Trace& t = *g->getTrace(i, false);
            for (int c = 0; c < kColumns; ++c) {
                // SQLite numbers parameters from 1, so column c binds to c + 1 and the trace
                // number to 41.
                if (c == 1) sqlite3_bind_int64(statement, c + 1, t.getHeaderInt64(slots[c]));
                else sqlite3_bind_double(statement, c + 1, t.getHeader(slots[c]));
            }
            sqlite3_bind_int(statement, kColumns + 1, i);
            sqlite3_step(statement);
            // A stepped statement has to be reset before it can be bound and run again. Bindings
            // survive the reset, but the next row overwrites all 41.
            sqlite3_reset(statement);
        }
        sqlite3_finalize(statement);
        exec(db, "COMMIT");
        exec(db, kStatement);
        // Without ORDER BY the row order isn't guaranteed, so each value is stored under the trace
        // number found in the row. Result columns count from 0: 40 is TableGatherConn and 0 is
        // Pick_User.
        sqlite3_prepare_v2(db, "SELECT * FROM Trace", -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW)
            back[static_cast<size_t>(sqlite3_column_int(statement, kColumns))] = sqlite3_column_double(statement, 0);
        sqlite3_finalize(statement);
        // The next iteration creates the table under the same name, so it has to be gone by then.
        exec(db, "DROP TABLE Trace");
        benchmark::DoNotOptimize(back.data());
    }
    sqlite3_close(db);
    setSamples(state, kTraces);
}

// ---- time shifts and elevation statics --------------------------------------------------------

void BM_ApplyTimeShifts(benchmark::State& state)
{
    auto g = makeGather();
    for (auto _ : state) {
        state.PauseTiming();
        // Each pass starts from the same shifts, 3.70 on the first trace to 6.09 on the last,
        // whatever the previous pass left in m_timeShift.
        for (int32_t i = 0; i < kTraces; ++i) g->getTrace(i, false)->m_timeShift = 3.7f + 0.01f * i;
        state.ResumeTiming();
        Tools_Gather::apply_time_shifts(g);
    }
    setSamples(state, int64_t(kTraces) * kSamples);
}

void BM_ElevationStatics(benchmark::State& state)
{
    auto g = makeGather();
    const int32_t shot = g->headerIndexAdd("Shot", "Elevation", 6);
    const int32_t station = g->headerIndexAdd("Station", "Elevation", 6);
    for (int32_t i = 0; i < kTraces; ++i) {
        g->getTrace(i, false)->setHeader(shot, 110.0);
        g->getTrace(i, false)->setHeader(station, 80.0 + 0.1 * i);
    }
    // The progress lines go to a closed stream while timing.
    std::cout.setstate(std::ios::failbit);
    for (auto _ : state) Tools_Gather::elevation_statics(g, 2000.0, true);
    // Without this the failbit would stay set and later output to std::cout would be dropped.
    std::cout.clear();
    setSamples(state, int64_t(kTraces) * kSamples);
}

// One pass over the same samples: each trace copied once.
void BM_MemcpyPass(benchmark::State& state)
{
    auto g = makeGather();
    std::vector<float*> traces;
    for (int32_t i = 0; i < kTraces; ++i) traces.push_back(g->getTrace(i, false)->getSamples()->m_data);
    // Allocated before the loop so that the timing covers copying alone.
    std::vector<float> scratch(static_cast<size_t>(kTraces) * kSamples);
    for (auto _ : state) {
        float* to = scratch.data();
        for (const float* x : traces) {
            std::memcpy(to, x, sizeof(float) * kSamples);
            to += kSamples;
        }
        benchmark::ClobberMemory();
    }
    setSamples(state, int64_t(kTraces) * kSamples);
}

// The arguments become part of the benchmark names: Predictive with 21 runs as
// BM_Decon_Velmora/0/21. The ratio table in main uses these names, so arguments, Kind values and
// table have to change together.
BENCHMARK(BM_Decon_Velmora)
    ->Args({Predictive, 21})
    ->Args({Predictive, 300})
    ->Args({Spiking, 21})
    ->Args({Spiking, 300})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Decon_EigenLDLT)
    ->Args({Predictive, 21})
    ->Args({Predictive, 300})
    ->Args({Spiking, 21})
    ->Args({Spiking, 300})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BandPass_Item)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BandPass_FFTW)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TraceSQL_Item)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TraceSQL_RawSqlite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ApplyTimeShifts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ElevationStatics)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyPass)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    RatioSteps steps;
    steps.beforeRuns = [] {
        bool ok = true;
        for (int length : {21, 300}) {
            PredictiveDeconvolution predictive;
            predictive.m_length = length;
            predictive.m_lag = kLag;
            SpikingDeconvolution spiking;
            spiking.m_length = length;
            spiking.m_percent = kPercent;
            const double p = deconAgreement(predictive, Predictive, length);
            const double s = deconAgreement(spiking, Spiking, length);
            std::printf("deconvolution, filter %3d: largest difference from the dense solution %.1e (predictive), "
                        "%.1e (spiking)\n",
                        length, p, s);
            // ok only gathers the results, so both lengths are computed and printed even after a
            // failure. The limit is relative: 1e-3 of the largest reference sample.
            ok = ok && p < 1e-3 && s < 1e-3;
        }
        return ok;
    };
    steps.afterRatios = [](const RatioReporter& reporter) {
        for (const char* name : {"BM_ApplyTimeShifts", "BM_ElevationStatics", "BM_MemcpyPass"}) {
            // A benchmark without a positive time gets no line. A pass of 1 ms over 480,000
            // samples would print as 480.0 Msamples/s.
            const double seconds = reporter.seconds(name);
            if (seconds > 0)
                std::printf("  %-44s %8.1f Msamples/s\n", name, double(kTraces) * kSamples / seconds * 1e-6);
        }
    };
    return runWithRatios(
        argc, argv,
        {
            {"predictive decon, filter 21 vs Eigen LDLT + loops", "BM_Decon_Velmora/0/21", "BM_Decon_EigenLDLT/0/21"},
            {"predictive decon, filter 300 vs Eigen LDLT + loops", "BM_Decon_Velmora/0/300",
             "BM_Decon_EigenLDLT/0/300"},
            {"spiking decon, filter 21 vs Eigen LDLT + loops", "BM_Decon_Velmora/1/21", "BM_Decon_EigenLDLT/1/21"},
            {"spiking decon, filter 300 vs Eigen LDLT + loops", "BM_Decon_Velmora/1/300", "BM_Decon_EigenLDLT/1/300"},
            {"band-pass item 240 x 2000 vs FFTW", "BM_BandPass_Item", "BM_BandPass_FFTW"},
            {"trace-SQL item, 240 x 40 vs raw SQLite", "BM_TraceSQL_Item", "BM_TraceSQL_RawSqlite"},
            {"apply_time_shifts vs memcpy pass", "BM_ApplyTimeShifts", "BM_MemcpyPass"},
            {"elevation statics vs memcpy pass", "BM_ElevationStatics", "BM_MemcpyPass"},
        },
        kRatioTitle, steps);
}
