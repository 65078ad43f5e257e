// The work behind three Cardovane and test windows, each beside its
// reference in one run:
//  - the geometry union of the merge window, 4 projects of 250,000 stations
//    with half of each project's points repeated by the next, against
//    std::map inserts of the same keys in the same order (peer);
//  - parsing and storing a sibling "Model.slowness" of 200 x 200 x 40 nodes
//    (version 1001: header, depths, four volumes) from memory into a model,
//    against memcpy plus a 32-bit byte swap of the file's four volumes
//    (floor): both pass over the same file, so the ratio is one of
//    bandwidths;
//  - the 2-D FFT panel's transform, 240 traces of 400 samples padded to
//    256 x 512, with its magnitude, against FFTW's fftwf_plan_dft_2d of the
//    same padded grid (peer).
#include "bench/benchsupport.h"
#include "bench/ratioreporter.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/fft_2d.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/table_merge_geometry.h"
#include "data/VNS/tomovns.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace Tarnwick;

namespace {

// ---- geometry union ----------------------------------------------------------------

constexpr int kProjects = 4;
// Even, so that half of it is a whole shift: the four projects offer 1,000,000 rows over points 0
// to 624,999, which makes 625,000 distinct keys and 375,000 repeats.
constexpr int32_t kStations = 250000;

// Project p holds the points p * 125,000 .. p * 125,000 + 249,999 of one
// numbering (line = n / 1000, point = n % 1000, index 1, 10 apart).
std::vector<std::shared_ptr<Table>> stationTables()
{
    std::vector<std::shared_ptr<Table>> out;
    for (int p = 0; p < kProjects; ++p) {
        auto t = std::make_shared<Table>("Station", kStations);
        const int32_t id = t->column_add("StationID", ColumnType::Int32);
        const int32_t line = t->column_add("LineNumber", ColumnType::Int64);
        const int32_t point = t->column_add("PointNumber", ColumnType::Int64);
        const int32_t index = t->column_add("PointIndex", ColumnType::Int64);
        const int32_t e = t->column_add("Easting", ColumnType::Double);
        const int32_t n = t->column_add("Northing", ColumnType::Double);
        const int32_t z = t->column_add("Elevation", ColumnType::Double);
        for (int32_t r = 0; r < kStations; ++r) {
            const int64_t g = int64_t(p) * (kStations / 2) + r;
            const auto row = uint64_t(r);
            // IDs differ between projects even where the points coincide, so a repeat shows in
            // line, point and index but not in the ID.
            t->putInt32(row, id, 1000 + p * kStations + r);
            t->putInt64(row, line, g / 1000);
            t->putInt64(row, point, g % 1000);
            t->putInt64(row, index, 1);
            t->putDouble(row, e, 10.0 * static_cast<double>(g % 1000));
            t->putDouble(row, n, 10.0 * static_cast<double>(g / 1000));
            t->putDouble(row, z, 100.0);
        }
        out.push_back(t);
    }
    return out;
}

void BM_MergeGeometry_Union(benchmark::State& state)
{
    const auto tables = stationTables();
    Table_Merge_Geometry merger;
    for (auto _ : state) {
        // Empties the merger each time; without it the second iteration would find every key
        // already present and time lookups in place of a union.
        merger.clear();
        for (const auto& t : tables) merger.merge(t);
        benchmark::DoNotOptimize(merger.m_merged->row_count());
    }
    state.counters["rows"] = static_cast<double>(merger.m_merged->row_count());
    state.counters["repeats"] = static_cast<double>(merger.m_repeats.size());
}

// Same tables, same order, but the keys are pulled out of the tables before the clock starts, so
// the reference pays for tree inserts and not for column access, while the merger is timed from
// the tables themselves.
void BM_MergeGeometry_StdMap(benchmark::State& state)
{
    const auto tables = stationTables();
    using Key = std::tuple<int64_t, int64_t, int64_t>;
    std::vector<std::vector<Key>> keys;
    for (const auto& t : tables) {
        std::vector<Key> k;
        const int32_t line = t->column_index("LineNumber", -1);
        const int32_t point = t->column_index("PointNumber", -1);
        const int32_t index = t->column_index("PointIndex", -1);
        for (int64_t r = 0; r < t->row_count(); ++r)
            k.emplace_back(t->getInt64(uint64_t(r), line), t->getInt64(uint64_t(r), point),
                           t->getInt64(uint64_t(r), index));
        keys.push_back(std::move(k));
    }
    size_t size = 0;
    for (auto _ : state) {
        std::map<Key, int64_t> map;
        // The value is the map's size before the insert, so new keys are numbered 0, 1, 2 and on
        // in order of arrival. try_emplace leaves a key that is already there untouched, so a
        // repeated point keeps its first number and the map ends with 625,000 entries.
        for (const auto& k : keys)
            for (const Key& key : k) map.try_emplace(key, static_cast<int64_t>(map.size()));
        size = map.size();
        benchmark::DoNotOptimize(size);
    }
    state.counters["rows"] = static_cast<double>(size);
}

// ---- sibling VNS model ---------------------------------------------------------------

constexpr int32_t kNx = 200, kNy = 200, kNz = 40;

// Appends the most significant byte first whatever the host's own order: 1001 becomes 00 00 03 E9.
void putBE32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}
void beInt(std::vector<uint8_t>& b, int32_t v) { putBE32(b, static_cast<uint32_t>(v)); }
void beFloat(std::vector<uint8_t>& b, float v)
{
    // The bit pattern is copied, not the value converted: 1.0f goes out as 3F 80 00 00.
    uint32_t u;
    std::memcpy(&u, &v, 4);
    putBE32(b, u);
}
void beDouble(std::vector<uint8_t>& b, double v)
{
    uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int s = 56; s >= 0; s -= 8) b.push_back(uint8_t(u >> s));
}

// Builds the file byte by byte: 282 bytes of header and depths, then four volumes, each of 20
// bytes of integers and 6,400,000 bytes of nodes, 25,600,362 bytes in all.
// BM_SlownessImport_MemcpySwap finds the volumes by counting back from the end, so a change to the
// volume headers here has to be made there too.
std::shared_ptr<Buffer> slownessFile()
{
    std::vector<uint8_t> b;
    beInt(b, 1);
    beInt(b, 1001);
    b.push_back(0);
    beDouble(b, 0.0);
    beDouble(b, 0.0);
    b.push_back(0);
    for (double v : {1500.0, 0.0, 0.0, 0.0, 0.0, 25.0, 0.0, 0.0, 0.0}) beDouble(b, v);
    beInt(b, kNx);
    beInt(b, kNy);
    beInt(b, kNz);
    beInt(b, 4545227);
    beInt(b, 1000);
    beInt(b, kNz);
    for (int k = 0; k < kNz; ++k) beFloat(b, 5.0f * static_cast<float>(k));
    for (int q = 0; q < 4; ++q) {
        beInt(b, 6221551);
        beInt(b, 1000);
        beInt(b, kNx);
        beInt(b, kNy);
        beInt(b, kNz);
        // Values run from 0.5 to 0.500999 and start again every 1000 nodes; the step of 1e-6 is
        // some 17 times the spacing of floats there, so neighbours stay distinct.
        for (int64_t n = 0; n < int64_t(kNx) * kNy * kNz; ++n) beFloat(b, 0.5f + 1e-6f * static_cast<float>(n % 1000));
    }
    auto buffer = std::make_shared<Buffer>(b.data(), b.size());
    buffer->m_swap = true;
    return buffer;
}

void BM_SlownessImport_ParseAndStore(benchmark::State& state)
{
    const auto file = slownessFile();
    auto surface = std::make_shared<Array_Float_2D>(kNx, kNy);
    surface->fill(100.0f);
    for (auto _ : state) {
        QuietStdout quiet;
        TomoVNS::CardovaneSlowness parsed;
        std::string failure;
        if (!TomoVNS::cardovane_slowness_parse(file, parsed, failure)) {
            state.SkipWithError(failure.c_str());
            // SkipWithError does not leave a range-for loop by itself; without the break the code
            // below would go on with a header that failed to parse.
            break;
        }
        auto grid = std::make_shared<ModelGrid>();
        grid->setup(parsed.originX, parsed.originY, parsed.spacing, parsed.angle, parsed.nx, parsed.ny);
        auto model = std::make_shared<TomoVNS>(grid, parsed.depths, surface);
        model->cardovane_store(file, parsed);
        benchmark::DoNotOptimize(model->threeD_Get(Hdr::Count)->value(kNx - 1, kNy - 1, kNz - 1));
        // The import keeps its model: freeing it is not part of the work.
        state.PauseTiming();
        // Reset by hand inside the pause; left to the end of the scope, it would be freed after
        // the clock had started again.
        model.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file->length()));
}

void BM_SlownessImport_MemcpySwap(benchmark::State& state)
{
    const auto file = slownessFile();
    const size_t volume = size_t(kNx) * kNy * kNz;
    std::vector<uint32_t> out(4 * volume);
    // Counts back from the end, past four blocks of 20 + 6,400,000 bytes, to offset 282, then
    // skips the first block's five integers to reach its nodes at offset 302. The header and
    // depths may change length without upsetting this.
    const uint8_t* first = file->data() + file->length() - 4 * (4 * volume + 20) + 20;
    for (auto _ : state) {
        for (int q = 0; q < 4; ++q) {
            uint32_t* dst = out.data() + q * volume;
            // Offset 302 is no multiple of 4, so the bytes are copied into the vector before they
            // are swapped as 32-bit words.
            std::memcpy(dst, first + q * (4 * volume + 20), 4 * volume);
            for (size_t i = 0; i < volume; ++i) dst[i] = __builtin_bswap32(dst[i]);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file->length()));
}

// ---- the 2-D FFT panel -------------------------------------------------------------------

constexpr int kTraces = 240, kSamples = 400, kRows = 256, kCols = 512;

std::shared_ptr<Array_Float_2D> panelGrid()
{
    auto grid = std::make_shared<Array_Float_2D>(kTraces, kSamples);
    // One plane wave: about 126 samples to a period, moved by 0.2 rad from trace to trace.
    for (int i = 0; i < kTraces; ++i)
        for (int j = 0; j < kSamples; ++j)
            grid->m_data[i][j] = std::sin(0.05f * static_cast<float>(j) + 0.2f * static_cast<float>(i));
    return grid;
}

void BM_PanelFFT_Velmora(benchmark::State& state)
{
    const auto grid = panelGrid();
    FFT_2D fft;
    for (auto _ : state) {
        fft.compute(grid, 1);
        auto magnitude = fft.magnitude();
        benchmark::DoNotOptimize(magnitude->m_data[1][1]);
    }
}

void BM_PanelFFT_FFTW(benchmark::State& state)
{
    const auto grid = panelGrid();
    fftwf_complex* data = fftwf_alloc_complex(size_t(kRows) * kCols);
    // FFTW_MEASURE runs trial transforms that overwrite the array, so the plan is made before the
    // data go in, and outside the timed loop.
    const fftwf_plan plan = fftwf_plan_dft_2d(kRows, kCols, data, data, FFTW_BACKWARD, FFTW_MEASURE);
    std::vector<float> magnitude(size_t(kRows) * kCols);
    for (auto _ : state) {
        // The transform works in place, so the last result has to be cleared and the input laid
        // down anew each time. The zeros also supply the imaginary parts and the padding, since
        // the loop writes the real parts alone.
        std::memset(data, 0, sizeof(fftwf_complex) * size_t(kRows) * kCols);
        // Rows are 512 apart, not 400: the first sample of trace 1 goes to element 512, and
        // elements 400 to 511 stay zero.
        for (int i = 0; i < kTraces; ++i)
            for (int j = 0; j < kSamples; ++j) data[size_t(i) * kCols + j][0] = grid->m_data[i][j];
        fftwf_execute(plan);
        for (size_t n = 0; n < magnitude.size(); ++n)
            magnitude[n] = std::sqrt(data[n][0] * data[n][0] + data[n][1] * data[n][1]);
        benchmark::DoNotOptimize(magnitude[kCols + 1]);
    }
    fftwf_destroy_plan(plan);
    fftwf_free(data);
}

// The panel's grid has the padded size and FFTW's magnitude, once scaled by
// 1 / sqrt(256 x 512), agrees.
bool checkAgreement()
{
    const auto grid = panelGrid();
    FFT_2D fft;
    fft.compute(grid, 1);
    const auto ours = fft.magnitude();
    // The size is checked first because the comparison below indexes all 256 x 512 elements of the
    // result.
    if (!ours || ours->length1 != kRows || ours->length2 != kCols) {
        std::printf("panel transform: padded size %d x %d, expected %d x %d\n", ours ? ours->length1 : 0,
                    ours ? ours->length2 : 0, kRows, kCols);
        return false;
    }
    fftwf_complex* data = fftwf_alloc_complex(size_t(kRows) * kCols);
    // FFTW_ESTIMATE chooses a plan without trial runs, enough for a single transform. The input is
    // real, so either direction gives the same magnitudes and the comparison does not depend on
    // the sign convention of FFT_2D.
    const fftwf_plan plan = fftwf_plan_dft_2d(kRows, kCols, data, data, FFTW_BACKWARD, FFTW_ESTIMATE);
    std::memset(data, 0, sizeof(fftwf_complex) * size_t(kRows) * kCols);
    for (int i = 0; i < kTraces; ++i)
        for (int j = 0; j < kSamples; ++j) data[size_t(i) * kCols + j][0] = grid->m_data[i][j];
    fftwf_execute(plan);
    const float scale = 1.0f / std::sqrt(static_cast<float>(kRows) * kCols);
    double worst = 0.0;
    for (int i = 0; i < kRows; ++i)
        for (int j = 0; j < kCols; ++j) {
            const fftwf_complex& c = data[size_t(i) * kCols + j];
            const double m = scale * std::sqrt(c[0] * c[0] + c[1] * c[1]);
            worst = std::max(worst, std::fabs(m - ours->m_data[i][j]));
        }
    fftwf_destroy_plan(plan);
    fftwf_free(data);
    std::printf("panel transform: largest magnitude difference from FFTW %.3g\n", worst);
    // An absolute limit: 96,000 samples of at most 1, scaled by about 0.00276, cannot give a
    // magnitude above some 265.
    return worst < 1e-2;
}

}  // namespace

BENCHMARK(BM_MergeGeometry_Union)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeGeometry_StdMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlownessImport_ParseAndStore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlownessImport_MemcpySwap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanelFFT_Velmora)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanelFFT_FFTW)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The names have to match the registered ones to the letter. These runs fix no iterations and
    // no real time, so their names carry no suffix; adding either above would change the names
    // needed here.
    const std::vector<Ratio> ratios = {
        {"geometry union, 4 x 250,000 stations, vs std::map inserts (aim <= 2)", "BM_MergeGeometry_Union",
         "BM_MergeGeometry_StdMap"},
        {"Model.slowness 200 x 200 x 40 parse and store vs memcpy + bswap (aim <= 4)",
         "BM_SlownessImport_ParseAndStore", "BM_SlownessImport_MemcpySwap"},
        {"2-D FFT panel 240 x 400 -> 256 x 512 vs FFTW (aim <= 4)", "BM_PanelFFT_Velmora", "BM_PanelFFT_FFTW"},
    };
    return runWithRatios(argc, argv, ratios, kRatioTitle, {checkAgreement, nullptr});
}
