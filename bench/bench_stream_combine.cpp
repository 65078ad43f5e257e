// The 2-D FFT filter item, the SEG-Y export item and the trace geometry side
// by side with what they are compared with, in one run:
// - the 2-D FFT filter item on one receiver line of 240 traces (window 800 ms
//   at 4 ms: a grid of 240 x 200), and the system's 2-D transform with the
//   ellipse on that grid alone, against an FFTW r2c/c2r of the same grid with
//   the same ellipse;
// - the SEG-Y export item in a batch stream writing 100 gathers of 240 traces
//   of 1,000 samples, in MB/s, against segyio writing the same traces and
//   against one sequential write of the same bytes, on /dev/shm where there is
//   one;
// - Tools_Gather::computeOffsetAndAzimuth over 10^6 traces against a memcpy of
//   the header bytes it reads and writes (13 doubles a trace) and a plain loop
//   over the same header rows.
#include "bench/ratioreporter.h"
#include "data/Gather/gather.h"
#include "data/Gather/stream.h"
#include "data/Gather/tools_gather.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/fft_2d.h"
#include "data/Shared/velmora.h"
#include "tests/tools/setup_saves.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <segy.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// ---- 2-D FFT filter ---------------------------------------------------------------------

constexpr int kLineTraces = 240;
constexpr int kLineSamples = 1000;  // 2 ms
constexpr int kWindow = 200;        // 800 ms at 4 ms
// Semi-axis of the pass ellipse in both directions, as a fraction of the Nyquist frequency. On the
// 240 x 200 grid 0.2 reaches row 24 (24 * 2 / 240) and column 20 (20 * 2 / 200).
constexpr double kAxis = 0.2;

// Builds one shot and 240 stations that share line number 10 and have point numbers 0 to 239, so
// the traces form a single receiver line. The header columns are added first because setHeader
// needs the slots that headerIndexAdd returns.
std::shared_ptr<Gather> lineGather()
{
    auto g = Gather::create(std::make_shared<DataStore>(), nullptr, 0.0f, 2.0f, kLineSamples);
    const char* tables[] = {"Shot", "Shot", "Shot", "Station", "Station", "Station"};
    const char* columns[] = {"LineNumber", "PointNumber", "PointIndex", "LineNumber", "PointNumber", "PointIndex"};
    int32_t slots[6];
    for (int k = 0; k < 6; ++k) slots[k] = g->headerIndexAdd(tables[k], columns[k], 3);
    std::vector<float> x(kLineSamples);
    for (int32_t i = 0; i < kLineTraces; ++i) {
        auto t = g->getTrace(i, true);
        t->m_sampleInterval = 2.0f;
        for (int k = 0; k < kLineSamples; ++k) {
            // The pulse is centred where a is zero, at sample 100 + 0.6 * i: sample 100 on trace 0
            // and about 243 on trace 239. This gives a dipping event, and the sine added to it is
            // a steeper pattern across the traces.
            const double a = 0.08 * (k - 100 - 0.6 * i);
            x[static_cast<size_t>(k)] =
                static_cast<float>((1 - 2 * a * a) * std::exp(-a * a) + 0.3 * std::sin(0.9 * k + 2.1 * i));
        }
        t->setSamples(kLineSamples, x.data(), true);
        // The order must match tables and columns above: shot line, point and index, then station
        // line, point and index. Only the station's point number changes from trace to trace.
        const double values[] = {1, 1, 0, 10, double(i), 0};
        for (int k = 0; k < 6; ++k) t->setHeader(slots[k], values[k]);
    }
    return g;
}

void BM_FFT2D_Item(benchmark::State& state)
{
    // Gather and item are built outside the timed loop, and the item gets an empty record, so no
    // option is set here. Each iteration passes the same gather object.
    auto g = lineGather();
    auto item = StreamItemSequence::makeItem("Stream_Filter_FFT_2D", std::make_shared<StreamSharedData>(),
                                             std::make_shared<DataStore>());
    for (auto _ : state) {
        auto out = item->process(g);
        benchmark::DoNotOptimize(out.get());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLineTraces);
}

// A fixed sine pattern without random numbers, so the FFT_2D and the FFTW benchmarks start from
// identical values.
std::shared_ptr<Array_Float_2D> windowGrid()
{
    auto grid = std::make_shared<Array_Float_2D>(kLineTraces, kWindow);
    for (int i = 0; i < kLineTraces; ++i)
        for (int j = 0; j < kWindow; ++j) grid->m_data[i][j] = static_cast<float>(std::sin(0.3 * j + 0.7 * i));
    return grid;
}

void BM_FFT2D_Core(benchmark::State& state)
{
    auto source = windowGrid();
    auto grid = std::make_shared<Array_Float_2D>(kLineTraces, kWindow);
    FFT_2D fft;
    for (auto _ : state) {
        // The inverse writes its result into grid, so the input is restored before each round;
        // otherwise every iteration would filter the output of the one before. The FFTW benchmark
        // makes the same copy inside its timed loop, which keeps the two comparable.
        for (int i = 0; i < kLineTraces; ++i)
            std::memcpy(grid->m_data[i], source->m_data[i], sizeof(float) * kWindow);
        fft.compute(grid, 1);
        fft.low_pass_ellipse(kAxis, kAxis);
        fft.inverse(grid);
        benchmark::DoNotOptimize(grid->m_data[0][0]);
    }
}

// The same grid through FFTW's 2-D real transforms and the same ellipse on
// the half spectrum.
void BM_FFT2D_FFTW(benchmark::State& state)
{
    auto source = windowGrid();
    // A real-to-complex transform stores only cols / 2 + 1 columns, here 101 of 200, since the
    // others are complex conjugates of these.
    const int rows = kLineTraces, cols = kWindow, half = cols / 2 + 1;
    float* x = fftwf_alloc_real(size_t(rows) * cols);
    fftwf_complex* spectrum = fftwf_alloc_complex(size_t(rows) * half);
    // FFTW_MEASURE runs trial transforms that overwrite x and spectrum, so both plans are made
    // before any data is put into x. Planning also stays outside the timed loop.
    const fftwf_plan forward = fftwf_plan_dft_r2c_2d(rows, cols, x, spectrum, FFTW_MEASURE);
    const fftwf_plan backward = fftwf_plan_dft_c2r_2d(rows, cols, spectrum, x, FFTW_MEASURE);
    std::vector<float> mask(size_t(rows) * half);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < half; ++j) {
            // Rows above the middle hold the negative frequencies and are folded back: row 216
            // counts as row 24, giving ki = 0.2. Columns need no folding because the half spectrum
            // stops at Nyquist, where kj = 1.
            const double ki = std::min(i, rows - i) * 2.0 / rows, kj = j * 2.0 / cols;
            // Row 0 and column 0 pass whatever their other frequency is. Elsewhere the ellipse
            // decides: row 12, column 10 gives ki = kj = 0.1 and a radius of about 0.71, so it is
            // kept; row 24, column 20 gives about 1.41 and is dropped.
            const bool keep = i == 0 || j == 0 || std::sqrt((ki / kAxis) * (ki / kAxis) + (kj / kAxis) * (kj / kAxis)) <= 1.0;
            // FFTW does not normalise, so a forward and a backward transform together multiply the
            // data by rows * cols = 48,000. Putting the inverse of that into the mask saves a
            // separate scaling pass.
            mask[size_t(i) * half + j] = keep ? 1.0f / (rows * cols) : 0.0f;
        }
    for (auto _ : state) {
        // x holds the previous round's result by now and is filled again from source. The spectrum
        // needs no care, as the forward transform rewrites it completely.
        for (int i = 0; i < rows; ++i) std::memcpy(x + size_t(i) * cols, source->m_data[i], sizeof(float) * cols);
        fftwf_execute(forward);
        // The mask is real, so the real and imaginary parts get the same factor and the phase of
        // what is kept does not change.
        for (size_t k = 0; k < mask.size(); ++k) {
            spectrum[k][0] *= mask[k];
            spectrum[k][1] *= mask[k];
        }
        fftwf_execute(backward);
        benchmark::DoNotOptimize(x[0]);
    }
    // The arrays come from FFTW's own allocators and therefore go back through fftwf_free, not
    // through free or delete.
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(backward);
    fftwf_free(spectrum);
    fftwf_free(x);
}

// ---- SEG-Y export -------------------------------------------------------------------------

constexpr int kGathers = 100;
constexpr int kGatherTraces = 240;
constexpr int kSamples = 1000;
// A 240-byte trace header and four bytes per sample: 4,240 bytes for 1,000 samples.
constexpr int64_t kTraceBytes = 240 + 4 * kSamples;
// 3,200 bytes of text header and 400 of binary header come before the traces: 3,600 + 24,000 *
// 4,240 = 101,763,600 bytes. The item's output must have exactly this size, and all three export
// benchmarks use it for their MB/s.
constexpr int64_t kFileBytes = 3600 + int64_t(kGathers) * kGatherTraces * kTraceBytes;

// Input shared by the export benchmarks: the temporary directory, the dictionary both as an object
// and as a file, and one gather that is written 100 times. The directory and what is left in it go
// when dir is destroyed.
struct ExportSetup {
    ExportSetup() : dir(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())))
    {
        dictionaryPath = dir.filePath("export.segy_csv").toStdString();
        dictionary = std::make_shared<SegyDictionary>();
        dictionary->defaultPrestack();
        // The export item is given the dictionary as a path in its options, so it has to be on
        // disk before that benchmark runs. The segyio side reads the object in memory instead.
        VELMORA_SETUP(dictionary->writeFile(VelmoraAppData::root_path_of(dictionaryPath)));
        gather = Gather::create(std::make_shared<DataStore>(), nullptr, 0.0f, 2.0f, kSamples);
        // Each dictionary entry gets a column in the gather, so the segyio side finds a slot for
        // every field it looks up.
        for (const auto& e : dictionary->entries()) gather->headerIndexAdd(e->m_table, e->m_column, 6);
        std::vector<float> x(kSamples);
        for (int32_t i = 0; i < kGatherTraces; ++i) {
            auto t = gather->getTrace(i, true);
            t->m_sampleInterval = 2.0f;
            for (int k = 0; k < kSamples; ++k) x[size_t(k)] = static_cast<float>(std::sin(0.01 * k * (i % 7 + 1)) * 1000);
            t->setSamples(kSamples, x.data(), true);
            // The values are whole numbers, for example 1,005 for trace 2 in slot 3, so rounding
            // them to 32-bit integers on the segyio side loses nothing.
            for (const auto& e : gather->m_dictionary->m_entries) t->setHeader(e->m_index, 1000.0 + i + e->m_index);
        }
    }
    std::string path(const std::string& name) { return dir.filePath(QString::fromStdString(name)).toStdString(); }

    QTemporaryDir dir;
    std::string dictionaryPath;
    std::shared_ptr<SegyDictionary> dictionary;
    std::shared_ptr<Gather> gather;
    // Counts up over all calls of the item benchmark, because the setup object outlives them; this
    // keeps the file names distinct across repetitions too.
    int run = 0;
};

// Built on the first call and kept until the process ends. The benchmarks call it ahead of their
// loops, so the construction is not timed.
ExportSetup& exportSetup()
{
    static ExportSetup s;
    return s;
}

void BM_Export_Item(benchmark::State& state)
{
    ExportSetup& s = exportSetup();
    for (auto _ : state) {
        // A new file each run: the process keeps one writer per path.
        const std::string out = s.path("item_" + std::to_string(s.run++) + ".sgy");
        auto options = std::make_shared<DataStore>();
        options->value_set("m_fs_dict", s.dictionaryPath);
        options->value_set("m_fs_segy", out);
        auto record = std::make_shared<Buffer>(256);
        // The sequence is built from a serialised record, so a one-item list is written to the
        // buffer first and then handed to the constructor. Both steps are part of the timed work.
        StreamItemSequence::writeRecord(record, {{"Stream_SegyExport", options}});
        StreamItemSequence sequence(std::make_shared<StreamSharedData>(), record);
        sequence.setBatchRun(true);
        {
            // The item's two path lines are dropped.
            std::streambuf* saved = std::cout.rdbuf(nullptr);
            // One sequence receives all 100 gathers, so they have to end up in the same file,
            // 24,000 traces in total.
            for (int k = 0; k < kGathers; ++k) sequence.process(s.gather);
            std::cout.rdbuf(saved);
            std::cout.clear();
        }
        // Checking and deleting the file are not timed, and deleting it each round keeps at most
        // one item file of about 100 MB on the disk. The sequence still exists at this point, so
        // the size check needs every byte to have reached the file by the last process call.
        state.PauseTiming();
        if (std::filesystem::file_size(out) != uint64_t(kFileBytes)) state.SkipWithError("wrong file size");
        std::filesystem::remove(out);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFileBytes);
}

void BM_Export_Segyio(benchmark::State& state)
{
    ExportSetup& s = exportSetup();
    const auto& g = s.gather;
    struct Field {
        int byte;
        int32_t slot;
    };
    std::vector<Field> fields;
    // segyio numbers trace header bytes from 1, while m_byteOffset counts from 0, hence the + 1.
    // The slots are looked up once here rather than for each trace.
    for (const auto& e : s.dictionary->entries())
        fields.push_back({e->m_byteOffset + 1, g->headerIndex(e->m_table, e->m_column)});
    // Start of the first trace, 3,200 + 400 = 3,600. segyio finds a trace from its number, this
    // start and the size of the sample block, 4,000 bytes here.
    const long trace0 = SEGY_TEXT_HEADER_SIZE + SEGY_BINARY_HEADER_SIZE;
    const int bsize = segy_trace_bsize(kSamples);
    std::vector<float> samples(kSamples);
    const std::string out = s.path("segyio.sgy");
    for (auto _ : state) {
        // The mode w+b empties an existing file, so each iteration can write to the same path
        // again.
        segy_file* fp = segy_open(out.c_str(), "w+b");
        if (!fp) {
            state.SkipWithError("segy_open failed");
            return;
        }
        std::vector<char> text(SEGY_TEXT_HEADER_SIZE, ' ');
        segy_write_textheader(fp, 0, text.data());
        char bin[SEGY_BINARY_HEADER_SIZE] = {};
        segy_set_bfield(bin, SEGY_BIN_INTERVAL, 2000);
        segy_set_bfield(bin, SEGY_BIN_SAMPLES, kSamples);
        // Format 1 is 4-byte IBM floating point, and it must agree with the format passed to
        // segy_from_native below. The interval above is in microseconds, 2,000 for 2 ms.
        segy_set_bfield(bin, SEGY_BIN_FORMAT, 1);
        segy_write_binheader(fp, bin);
        // Runs on across the gathers, since segyio places a trace by its number in the file: trace
        // 5 of gather 2 is number 485.
        int traceNumber = 0;
        for (int k = 0; k < kGathers; ++k)
            for (int j = 0; j < kGatherTraces; ++j, ++traceNumber) {
                auto t = g->getTrace(j, false);
                char header[SEGY_TRACE_HEADER_SIZE] = {};
                for (const Field& f : fields) segy_set_field(header, f.byte, int32_t(std::lround(t->headerOr(f.slot))));
                // Sample count and interval are set after the dictionary's fields, so they win if
                // an entry covers the same bytes.
                segy_set_field(header, SEGY_TR_SAMPLE_COUNT, kSamples);
                segy_set_field(header, SEGY_TR_SAMPLE_INTER, 2000);
                segy_write_traceheader(fp, traceNumber, header, trace0, bsize);
                // segy_from_native converts in place, so it works on a copy; converting the
                // gather's own samples would spoil the shared input for the following rounds.
                std::memcpy(samples.data(), t->getSamples()->m_data, sizeof(float) * kSamples);
                segy_from_native(1, kSamples, samples.data());
                segy_writetrace(fp, traceNumber, samples.data(), trace0, bsize);
            }
        segy_close(fp);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFileBytes);
    std::filesystem::remove(out);
}

// The same number of bytes written in one pass, a gather's block at a time.
void BM_Export_SequentialWrite(benchmark::State& state)
{
    ExportSetup& s = exportSetup();
    // 240 * 4,240 = 1,017,600 bytes. A hundred of these blocks and the 3,600-byte head add up to
    // kFileBytes.
    std::vector<uint8_t> block(size_t(kGatherTraces) * kTraceBytes, 0x5A);
    std::vector<uint8_t> head(3600, 0x40);
    const std::string out = s.path("sequential.sgy");
    for (auto _ : state) {
        std::FILE* f = std::fopen(out.c_str(), "wb");
        std::fwrite(head.data(), 1, head.size(), f);
        for (int k = 0; k < kGathers; ++k) std::fwrite(block.data(), 1, block.size(), f);
        // Closing hands the remaining stdio buffer to the system but does not wait for the disk,
        // so this is the cost of a buffered write.
        std::fclose(f);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFileBytes);
    std::filesystem::remove(out);
}

// ---- trace geometry -------------------------------------------------------------------------

constexpr int32_t kGeometryTraces = 1000000;
// Read: six positions; written: five results, plus their row cells once more
// for the row the loop walks; counted as 13 doubles a trace.
constexpr int64_t kGeometryBytes = int64_t(kGeometryTraces) * 13 * 8;

std::shared_ptr<Gather>& geometryGather()
{
    static std::shared_ptr<Gather> g = [] {
        auto out = Gather::create(std::make_shared<DataStore>(), nullptr, 0.0f, 4.0f, 2);
        int32_t slots[6];
        const char* tables[] = {"Shot", "Shot", "Shot", "Station", "Station", "Station"};
        const char* columns[] = {"Easting", "Northing", "Elevation", "Easting", "Northing", "Elevation"};
        for (int k = 0; k < 6; ++k) slots[k] = out->headerIndexAdd(tables[k], columns[k], 6);
        for (int32_t i = 0; i < kGeometryTraces; ++i) {
            auto t = out->newTrace();
            // Trace 0 has its shot at (1000, 5000, 100) and its station at (3000, 2000, 90). The
            // remainders vary the positions from trace to trace in a repeatable way.
            const double values[] = {1000.0 + i % 977, 5000.0 + i % 13, 100, 3000.0 - i % 311, 2000.0 + i % 17, 90};
            for (int k = 0; k < 6; ++k) t->setHeader(slots[k], values[k]);
        }
        // This untimed call also lets the plain loop look up the result columns, whichever
        // geometry benchmark runs first.
        Tools_Gather::computeOffsetAndAzimuth(out, false);  // the output slots exist from here on
        return out;
    }();
    return g;
}

void BM_Geometry_Velmora(benchmark::State& state)
{
    auto g = geometryGather();
    for (auto _ : state) {
        Tools_Gather::computeOffsetAndAzimuth(g, false);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kGeometryTraces);
    state.SetBytesProcessed(int64_t(state.iterations()) * kGeometryBytes);
}

// The same arithmetic on the same header rows, reached through the trace
// list without locks or checks.
void BM_Geometry_PlainLoop(benchmark::State& state)
{
    auto g = geometryGather();
    // Slots are resolved once before timing, so the loop does nothing but row arithmetic.
    const auto slot = [&](const char* t, const char* c) { return size_t(g->headerIndex(t, c)); };
    const size_t sx = slot("Shot", "Easting"), sy = slot("Shot", "Northing"), se = slot("Shot", "Elevation");
    const size_t rx = slot("Station", "Easting"), ry = slot("Station", "Northing"), re = slot("Station", "Elevation");
    const size_t off = slot("Trace", "Offset"), dist = slot("Trace", "Distance"), az = slot("Trace", "Azimuth");
    const size_t cx = slot("Trace", "CdpX"), cy = slot("Trace", "CdpY");
    for (auto _ : state) {
        // From the trace list to each trace's row, as the gather holds them.
        for (const auto& t : g->m_traceList) {
            double* h = t->m_headers->m_data;
            // For trace 0 dx = 2000, dy = -3000 and dz = -10. The midpoint is (2000, 3500), the
            // offset about 3,605.55, the distance about 3,605.57 and the azimuth about -0.98
            // radians. The 0.0001 keeps both roots at 0.01 or more when shot and station coincide.
            // The inputs are not overwritten, so every iteration computes the same values.
            const double dx = h[rx] - h[sx], dy = h[ry] - h[sy], dz = h[re] - h[se];
            h[cx] = (h[rx] + h[sx]) * 0.5;
            h[cy] = (h[ry] + h[sy]) * 0.5;
            h[dist] = std::sqrt(dz * dz + dx * dx + dy * dy + 0.0001);
            h[off] = std::sqrt(dx * dx + dy * dy + 0.0001);
            h[az] = std::atan2(dy, dx);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kGeometryTraces);
}

void BM_Geometry_Memcpy(benchmark::State& state)
{
    // Filling both vectors touches their memory before timing starts, so first-use page faults do
    // not count against the copy.
    std::vector<uint8_t> from(size_t(kGeometryBytes), 1), to(size_t(kGeometryBytes), 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kGeometryBytes);
}

}  // namespace

int main(int argc, char** argv)
{
    using benchmark::RegisterBenchmark;
    interleaveRepetitions(argc, argv);
    const auto ms = benchmark::kMillisecond;
    RegisterBenchmark("fft2d/item 240-trace line", BM_FFT2D_Item)->Unit(ms);
    RegisterBenchmark("fft2d/FFT_2D 240x200", BM_FFT2D_Core)->Unit(ms);
    RegisterBenchmark("fft2d/FFTW 240x200", BM_FFT2D_FFTW)->Unit(ms);
    // Each iteration writes about 100 MB, so the count is fixed at five instead of being left to
    // the library. Wall time is used because time spent waiting on the file system would not show
    // up as CPU time.
    RegisterBenchmark("export/item", BM_Export_Item)->Unit(ms)->Iterations(5)->UseRealTime();
    RegisterBenchmark("export/segyio", BM_Export_Segyio)->Unit(ms)->Iterations(5)->UseRealTime();
    RegisterBenchmark("export/sequential write", BM_Export_SequentialWrite)->Unit(ms)->Iterations(5)->UseRealTime();
    RegisterBenchmark("geometry/computeOffsetAndAzimuth 1e6", BM_Geometry_Velmora)->Unit(ms);
    RegisterBenchmark("geometry/plain loop 1e6", BM_Geometry_PlainLoop)->Unit(ms);
    RegisterBenchmark("geometry/memcpy 104 MB", BM_Geometry_Memcpy)->Unit(ms);
    // Google Benchmark appends these parts to the name when iterations and real time are set. The
    // ratios find their runs by full name, so this string has to change together with the
    // Iterations and UseRealTime calls above.
    const std::string r = "/iterations:5/real_time";
    return runWithRatios(argc, argv,
                         {
                             {"2-D FFT filter item, one 240-trace line vs FFTW grid", "fft2d/item 240-trace line",
                              "fft2d/FFTW 240x200"},
                             {"FFT_2D + ellipse vs FFTW r2c/c2r, same grid", "fft2d/FFT_2D 240x200",
                              "fft2d/FFTW 240x200"},
                             {"SEG-Y export item vs segyio", "export/item" + r, "export/segyio" + r},
                             {"SEG-Y export item vs sequential write", "export/item" + r,
                              "export/sequential write" + r},
                             {"computeOffsetAndAzimuth vs plain loop", "geometry/computeOffsetAndAzimuth 1e6",
                              "geometry/plain loop 1e6"},
                             {"computeOffsetAndAzimuth vs memcpy of its bytes", "geometry/computeOffsetAndAzimuth 1e6",
                              "geometry/memcpy 104 MB"},
                         });
}
