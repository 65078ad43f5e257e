// The connection ID mapping of 10^6 points (building in lookup mode,
// serialising, reading back) side by side with plain std::map loops and
// memcpy, and a connection's time shift and phase rotation of 10^4 traces of
// 2000 samples side by side with the same job done by FFTW (r2c, one complex
// multiplication per bin, c2r). Prints the ratios at the end.
#include "bench/ratioreporter.h"
#include "data/Gather/gather.h"
#include "data/ProgramLogic/program_connection.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/fft_1d.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "tests/data/ProgramLogic/empty_dataset_testing.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

using namespace Tarnwick;

namespace {

constexpr int32_t kLines = 1000;
constexpr int32_t kPointsPerLine = 1000;  // 10^6 points
constexpr int32_t kTraces = 10000;
// Traces are padded with 48 zeros to the 2048 points of the transform, which has 1025 bins.
constexpr int32_t kSamples = 2000;
constexpr int32_t kFftSize = 2048;
constexpr float kDt = 2.0f;
// At the 2 ms sample interval this is 1.65 samples, so the shift cannot be done by moving whole
// samples.
constexpr double kShiftMs = 3.3;
constexpr double kRotation = 0.7;

// ---- connection tables --------------------------------------------------------------

// 10^6 points on 1000 lines; the merge numbers them from 1000, the dataset
// from 5 in reverse order.
std::shared_ptr<Table> points(bool merge)
{
    // Widened before multiplying, so the product is formed in 64 bits.
    const int64_t n = static_cast<int64_t>(kLines) * kPointsPerLine;
    auto t = std::make_shared<Table>(Hdr::Shot, n);
    const int32_t id = t->column_add(Hdr::ShotID, ColumnType::Int32);
    const int32_t line = t->column_add(Hdr::LineNumber, ColumnType::Int32);
    const int32_t point = t->column_add(Hdr::PointNumber, ColumnType::Int32);
    const int32_t index = t->column_add(Hdr::PointIndex, ColumnType::Int32);
    for (int64_t r = 0; r < n; ++r) {
        const auto row = static_cast<uint64_t>(r);
        // The merge IDs run from 1000 up to 1,000,999 while the dataset IDs fall from 1,000,004
        // down to 5. A row holds the same line and point in both tables but different IDs, so the
        // match has to go through line, point and index.
        t->putInt32(row, id, merge ? static_cast<int32_t>(1000 + r) : static_cast<int32_t>(5 + n - 1 - r));
        t->putInt32(row, line, static_cast<int32_t>(r / kPointsPerLine));
        t->putInt32(row, point, static_cast<int32_t>(r % kPointsPerLine));
        // The index is 1 in all rows; line and point alone tell the points apart, and the plain
        // map build can use a literal 1 in its key.
        t->putInt32(row, index, 1);
    }
    return t;
}

std::shared_ptr<Table>& mergeTable()
{
    static auto t = points(true);
    return t;
}

std::shared_ptr<Table>& datasetTable()
{
    static auto t = points(false);
    return t;
}

// One table shared by the serialising and map benchmarks. It is built on first use from the two
// point tables, with the same first argument as in the build benchmark.
std::shared_ptr<Program_Connection_Table>& builtTable()
{
    static auto t = std::make_shared<Program_Connection_Table>(true, mergeTable(), datasetTable());
    return t;
}

std::shared_ptr<Buffer>& record()
{
    // Three maps of 10^6 entries at 8 bytes take 24,000,000 bytes, so the capacity leaves room for
    // the heads and the leading fields. After serialize the position marks the record's length,
    // which other benchmarks read through position().
    static auto b = [] {
        auto buffer = std::make_shared<Buffer>(32000000);
        builtTable()->serialize(buffer);
        return buffer;
    }();
    return b;
}

void BM_ConnectionBuild(benchmark::State& state)
{
    // These calls only make the tables exist before the clock starts.
    mergeTable();
    datasetTable();
    for (auto _ : state) {
        // The table is also destroyed inside the iteration, as the maps are in the plain version,
        // so both sides pay for freeing their nodes.
        Program_Connection_Table t(true, mergeTable(), datasetTable());
        benchmark::DoNotOptimize(t.m_childToParent.size());
    }
}

// The same matching with plain maps: a point lookup from the merge rows,
// then the three maps from the dataset rows.
void BM_PlainMapBuild(benchmark::State& state)
{
    Table& m = *mergeTable();
    Table& d = *datasetTable();
    const int64_t n = m.row_count();
    // The columns are copied out first so that only map work is timed. Indices 0, 1 and 2 are ID,
    // line and point in the order points() adds them, and n is taken from the merge table because
    // both have the same number of rows.
    std::vector<int32_t> mId(n), mLine(n), mPoint(n), dId(n), dLine(n), dPoint(n);
    for (int64_t r = 0; r < n; ++r) {
        const auto row = static_cast<uint64_t>(r);
        mId[r] = m.getInt32(row, 0);
        mLine[r] = m.getInt32(row, 1);
        mPoint[r] = m.getInt32(row, 2);
        dId[r] = d.getInt32(row, 0);
        dLine[r] = d.getInt32(row, 1);
        dPoint[r] = d.getInt32(row, 2);
    }
    for (auto _ : state) {
        std::map<std::tuple<int32_t, int32_t, int32_t>, int32_t> lookup;
        for (int64_t r = 0; r < n; ++r) lookup[{mLine[r], mPoint[r], 1}] = static_cast<int32_t>(r);
        std::map<int32_t, int32_t> childToRow, parentToChild, childToParent;
        for (int64_t r = 0; r < n; ++r) {
            const auto it = lookup.find({dLine[r], dPoint[r], 1});
            if (it == lookup.end()) continue;
            childToRow[dId[r]] = it->second;
            parentToChild[mId[it->second]] = dId[r];
            childToParent[dId[r]] = mId[it->second];
        }
        benchmark::DoNotOptimize(childToParent.size());
    }
}

void BM_ConnectionSerialize(benchmark::State& state)
{
    const auto& table = builtTable();
    // A buffer of its own, so the shared record stays untouched. It is allocated once and rewound
    // in each pass, which keeps allocation out of the timing.
    auto buffer = std::make_shared<Buffer>(record()->position() + 1000);
    for (auto _ : state) {
        buffer->m_position = 0;
        table->serialize(buffer);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(record()->position()));
}

void BM_MemcpyRecord(benchmark::State& state)
{
    const uint64_t n = record()->position();
    // The vector is zero-filled here, so its memory has been written once before the timed copies
    // begin.
    std::vector<uint8_t> target(n);
    for (auto _ : state) {
        std::memcpy(target.data(), record()->data(), n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(n));
}

// The three maps written with a plain loop: the walk over the map nodes,
// which no byte copy can avoid.
void BM_PlainMapWrite(benchmark::State& state)
{
    const auto& t = *builtTable();
    // Sized for the whole record, although only the three maps are written; the leading fields
    // make it larger than needed.
    std::vector<uint8_t> target(record()->position());
    for (auto _ : state) {
        uint8_t* at = target.data();
        for (const auto* map : {&t.m_childToRow, &t.m_parentToChild, &t.m_childToParent}) {
            // Each map starts with 12 bytes: magic, version and entry count. BM_PlainMapRead finds
            // the count 8 bytes into the same head.
            const int32_t head[3] = {Buffer::kIntMapMagic, Buffer::kVersion, static_cast<int32_t>(map->size())};
            std::memcpy(at, head, 12);
            at += 12;
            for (const auto& [k, v] : *map) {
                const int32_t kv[2] = {k, v};
                std::memcpy(at, kv, 8);
                at += 8;
            }
        }
        benchmark::ClobberMemory();
    }
}

void BM_ConnectionRead(benchmark::State& state)
{
    const auto& buffer = record();
    for (auto _ : state) {
        // Reading starts at the front again in each pass. This moves the position of the shared
        // record, which the benchmarks calling record()->position() take as its length.
        buffer->m_position = 0;
        Program_Connection_Table t;
        t.deserialize(buffer);
        benchmark::DoNotOptimize(t.m_childToParent.size());
    }
}

// The three maps of the record read with a plain loop (ordered keys, so
// every insertion is at the end).
void BM_PlainMapRead(benchmark::State& state)
{
    const uint8_t* bytes = record()->data();
    // Magic, version, the name record, two int64, one int16.
    const uint64_t start = 4 + 4 + 8 + builtTable()->m_name.size() + 8 + 8 + 2;
    for (auto _ : state) {
        uint64_t at = start;
        // New maps in each pass, so inserting and freeing the nodes are both timed, as with the
        // table in BM_ConnectionRead.
        std::map<int32_t, int32_t> maps[3];
        for (auto& map : maps) {
            int32_t count = 0;
            // Skips magic and version without checking them; the entries follow directly after the
            // count.
            std::memcpy(&count, bytes + at + 8, 4);
            at += 12;
            for (int32_t i = 0; i < count; ++i, at += 8) {
                int32_t kv[2];
                std::memcpy(kv, bytes + at, 8);
                map.emplace_hint(map.end(), kv[0], kv[1]);
            }
        }
        benchmark::DoNotOptimize(maps[2].size());
    }
}

// ---- time shift and phase rotation ----------------------------------------------------

// The interface with nothing behind it but `apply_time_shift`.
class ShiftOnlyDataset : public Tarnwick::Test::EmptyDataset {
public:
    explicit ShiftOnlyDataset(const std::shared_ptr<DataStore>& connection) : EmptyDataset(connection)
    {
        // The same number that traces() writes into the ConnectionID header of its traces; change
        // both together.
        m_connection_id = 1000;
    }
};

// Both amounts are stored whatever the flags say; only the flags differ between the timed run and
// the rotation check.
std::shared_ptr<DataStore> connectionRecord(bool shift, bool rotation)
{
    auto c = std::make_shared<DataStore>();
    c->value_set_bool(Hdr::ApplyTimeShift, shift);
    c->value_set_double(Hdr::TimeShift, kShiftMs);
    c->value_set_bool(Hdr::ApplyPhaseRotation, rotation);
    c->value_set_double(Hdr::PhaseRotation, kRotation);
    return c;
}

// The values depend only on length and seed. Trace i uses seed i on both sides, so the gather and
// the FFTW data start from identical samples.
std::vector<float> noise(size_t n, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (auto& x : v) x = value(generator);
    return v;
}

std::shared_ptr<Gather> traces(int32_t count)
{
    auto g = std::make_shared<Gather>();
    // The header slot is added before the traces, since its index is needed to set the connection
    // ID on each of them.
    const int32_t slot = g->headerIndexAdd(Hdr::Trace, Hdr::ConnectionID, 1);
    for (int32_t i = 0; i < count; ++i) {
        const auto samples = noise(kSamples, static_cast<unsigned>(i));
        auto t = g->getTrace(i, true);
        t->m_sampleInterval = kDt;
        t->setSamples(kSamples, samples.data(), true);
        t->setHeaderInt(slot, 1000);
    }
    return g;
}

// FFTW's arrays and the two real transforms of one padded trace.
struct FftwShift {
    FftwShift()
    {
        in = fftwf_alloc_real(kFftSize);
        out = fftwf_alloc_complex(kFftSize / 2 + 1);
        // Planning with FFTW_MEASURE overwrites both arrays, so the plans are made before any
        // samples go in. They are bound to in and out, which is why apply() copies each trace
        // through these arrays.
        forward = fftwf_plan_dft_r2c_1d(kFftSize, in, out, FFTW_MEASURE);
        backward = fftwf_plan_dft_c2r_1d(kFftSize, out, in, FFTW_MEASURE);
    }
    ~FftwShift()
    {
        fftwf_destroy_plan(forward);
        fftwf_destroy_plan(backward);
        fftwf_free(in);
        fftwf_free(out);
    }
    // Bin k turned by angle - 2 pi k shift / (N dt): a delay by the shift and
    // cos(w t) into cos(w t + angle); the zero and Nyquist bins stay.
    std::vector<std::complex<float>> factors(double shiftMs, double angle) const
    {
        std::vector<std::complex<float>> f(kFftSize / 2 + 1, 1.0f);
        for (int k = 1; k < kFftSize / 2; ++k) {
            // With a shift of 3.3 and an angle of 0.7, bin 512 is delayed by 2 pi * 0.4125 =
            // 2.592, which leaves a phase of -1.892.
            const double phase = angle - 2.0 * M_PI * k * shiftMs / (kFftSize * kDt);
            // FFTW does not normalise: forward and backward together multiply by 2048. Putting 1/N
            // into the factor undoes that without a second pass over the samples.
            f[static_cast<size_t>(k)] = std::polar(1.0f / kFftSize, static_cast<float>(phase));
        }
        // These two bins of a real signal are real and have no partner to carry a phase, so they
        // are only scaled.
        f[0] = f[kFftSize / 2] = 1.0f / kFftSize;
        return f;
    }
    void apply(float* samples, const std::vector<std::complex<float>>& f)
    {
        std::memcpy(in, samples, kSamples * sizeof(float));
        // The padding must be cleared for each trace, because the backward transform of the
        // previous one has filled all 2048 values.
        std::memset(in + kSamples, 0, (kFftSize - kSamples) * sizeof(float));
        fftwf_execute(forward);
        // fftwf_complex is a pair of floats with the layout of std::complex<float>, so the bins
        // can be multiplied in place.
        auto* bins = reinterpret_cast<std::complex<float>*>(out);
        for (int k = 0; k <= kFftSize / 2; ++k) bins[k] *= f[static_cast<size_t>(k)];
        fftwf_execute(backward);
        // Only the first 2000 values go back; whatever the shift or rotation moved into the
        // padding is dropped.
        std::memcpy(samples, in, kSamples * sizeof(float));
    }
    float* in;
    fftwf_complex* out;
    fftwf_plan forward;
    fftwf_plan backward;
};

std::shared_ptr<Gather>& benchGather()
{
    static auto g = traces(kTraces);
    return g;
}

void BM_TimeShiftAndRotation(benchmark::State& state)
{
    // Both operations are switched on, to match the factors used on the FFTW side.
    ShiftOnlyDataset dataset(connectionRecord(true, true));
    const auto& g = benchGather();
    for (auto _ : state) {
        // The gather is changed in place, so each pass works on the result of the one before. The
        // FFTW loop treats its data the same way.
        dataset.apply_time_shift(g);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kTraces);
}

void BM_TimeShiftAndRotation_FFTW(benchmark::State& state)
{
    // Plans, factors and input are prepared outside the loop; the timed part is copying, padding,
    // transforms and multiplication.
    FftwShift fftw;
    const auto f = fftw.factors(kShiftMs, kRotation);
    std::vector<std::vector<float>> data(kTraces);
    for (int32_t i = 0; i < kTraces; ++i) data[static_cast<size_t>(i)] = noise(kSamples, static_cast<unsigned>(i));
    for (auto _ : state) {
        for (auto& trace : data) fftw.apply(trace.data(), f);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kTraces);
}

// The rotation alone must match FFTW's on the same padded transform.
bool rotationAgrees()
{
    ShiftOnlyDataset dataset(connectionRecord(false, true));
    auto g = traces(1);
    // Seed 0 reproduces the samples of trace 0, the only trace in this gather.
    std::vector<float> reference = noise(kSamples, 0);
    dataset.apply_time_shift(g);
    FftwShift fftw;
    // A shift of 0.0 stands for the switched-off flag, so the factors hold the rotation and the
    // 1/N scale alone.
    fftw.apply(reference.data(), fftw.factors(0.0, kRotation));
    const float* ours = g->getTrace(0, false)->m_samples->m_data;
    double worst = 0.0;
    for (int i = 0; i < kSamples; ++i) worst = std::max(worst, std::fabs(double(ours[i]) - reference[static_cast<size_t>(i)]));
    std::printf("phase rotation, largest difference from FFTW: %.2e\n", worst);
    // Single-precision transforms of values within -1 to 1 differ by rounding, so the check allows
    // a small difference instead of asking for equal bits.
    return worst < 1e-4;
}

BENCHMARK(BM_ConnectionBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainMapBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConnectionSerialize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainMapWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConnectionRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainMapRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimeShiftAndRotation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimeShiftAndRotation_FFTW)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // The names must match the registered benchmarks. BM_ConnectionSerialize appears twice,
    // against a bare byte copy and against a walk over the map nodes.
    const std::vector<Ratio> ratios = {
        {"build a 10^6-point connection table vs plain maps", "BM_ConnectionBuild", "BM_PlainMapBuild"},
        {"serialise it vs memcpy of its record", "BM_ConnectionSerialize", "BM_MemcpyRecord"},
        {"serialise it vs a plain map walk", "BM_ConnectionSerialize", "BM_PlainMapWrite"},
        {"read it back vs a plain map loop", "BM_ConnectionRead", "BM_PlainMapRead"},
        {"time shift + phase rotation of 10^4 x 2000 vs FFTW r2c/c2r", "BM_TimeShiftAndRotation",
         "BM_TimeShiftAndRotation_FFTW"},
    };
    return runWithRatios(argc, argv, ratios, kRatioTitle, {rotationAgrees, nullptr});
}
