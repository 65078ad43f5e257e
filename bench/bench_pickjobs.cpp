// The pick text, pick-versus-offset and synthetic jobs, each beside what it
// is compared with:
// - XYP lines: writing 10^7 lines through `PickText::xyp_line` against a plain
//   snprintf loop and against writing the same bytes at once; reading them
//   back through `PickText::xyp_read` against a std::from_chars loop and a
//   plain read of the file;
// - "PVO_Job" over a merge of 2 * 10^6 traces against a plain walk of the
//   same trace-table columns with the merge geometry;
// - the gridded pick-versus-offset fits of 400 centres on 1 .. 16 cores
//   (the job's batches of 33 threads, the process held to that many CPUs);
// - "SyntheticExport" with its defaults (794,880 picks), in picks per
//   second;
// - "SyntheticReflectors" with its default survey and ten events against a
//   plain noise-and-wavelet-sum loop over the same samples and against a
//   sequential write of the file's size.
// Files live in one temporary folder (on /dev/shm where there is one).
#include "bench/ratioreporter.h"
#include "data/AANS/aans_profileinversion.h"
#include "data/Job/Import/binaryimportjob.h"
#include "data/Job/Import/exportbinary_tc.h"
#include "data/Job/Import/picktext.h"
#include "data/Job/Import/pvo_gridded_job.h"
#include "data/Job/Import/pvo_job.h"
#include "data/Job/Import/syntheticexport.h"
#include "data/Job/Import/syntheticreflectors.h"
#include "data/Job/Import/tomoinversion_tables.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/buffer.h"
#include "data/Shared/iterator_disktablewithmergegeometry.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/table.h"
#include "tests/tools/setup_saves.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

using namespace Tarnwick;

namespace {

constexpr int64_t kLines = 10000000;  // 10^7
constexpr int32_t kCentres = 400;

std::string& folder()
{
    static std::string path;
    return path;
}

// picks.xyp is written by main's preparation and read by four benchmarks, so no benchmark may
// write to it. plain.xyp is scratch that two of them overwrite.
std::string xypFile() { return folder() + "/picks.xyp"; }
std::string plainFile() { return folder() + "/plain.xyp"; }

// A repeatable coordinate between 500000.0 and 509999.9: i = 1, k = 2 gives 33 * 0.1, so 500003.3.
// Six digits before the point keep the printed length constant, so a line of the plain loop is 43
// bytes and its file 430 MB.
double value(int64_t i, int k) { return 500000.0 + static_cast<double>((i * 7 + k * 13) % 100000) * 0.1; }

// ---- XYP lines -----------------------------------------------------------------------

void BM_XypWrite(benchmark::State& state)
{
    for (auto _ : state) {
        // A file of its own, so that picks.xyp, which the reading benchmarks use, is left alone.
        std::FILE* f = std::fopen((folder() + "/written.xyp").c_str(), "wb");
        char line[256];
        for (int64_t i = 0; i < kLines; ++i) {
            const int n = PickText::xyp_line(line, sizeof line, false, false, value(i, 0), value(i, 1), value(i, 2),
                                             value(i, 3), 100.0 + static_cast<double>(i % 1000) * 0.01);
            std::fwrite(line, 1, static_cast<size_t>(n), f);
        }
        std::fclose(f);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_XypWriteSnprintf(benchmark::State& state)
{
    for (auto _ : state) {
        std::FILE* f = std::fopen(plainFile().c_str(), "wb");
        char line[256];
        for (int64_t i = 0; i < kLines; ++i) {
            // The receiver pair, values 2 and 3, is printed before the shot pair, values 0 and 1.
            // The sum in BM_XypReadFromChars relies on this column order.
            const int n = std::snprintf(line, sizeof line, "%0.1f,%0.1f,%0.1f,%0.1f,%0.2f\n", value(i, 2),
                                        value(i, 3), value(i, 0), value(i, 1),
                                        100.0 + static_cast<double>(i % 1000) * 0.01);
            std::fwrite(line, 1, static_cast<size_t>(n), f);
        }
        std::fclose(f);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void BM_WriteBandwidth(benchmark::State& state)
{
    // Loaded before the loop, so the time covers writing from memory alone. The source is
    // picks.xyp, so nothing depends on BM_XypWrite having run.
    const std::string bytes = fileBytes(xypFile());
    for (auto _ : state) {
        std::FILE* f = std::fopen(plainFile().c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void BM_XypRead(benchmark::State& state)
{
    for (auto _ : state) {
        std::ifstream in(xypFile(), std::ios::binary);
        std::string line;
        double sum = 0.0;
        int64_t n = 0;
        PickText::XypLine read;
        while (std::getline(in, line))
            if (PickText::xyp_read(line, false, false, read)) {
                sum += read.shotX + read.recY + read.pick;
                ++n;
            }
        // Lines that xyp_read rejects are not counted, so a parsing failure shows up here.
        if (n != kLines) state.SkipWithError("lines lost");
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_XypReadFromChars(benchmark::State& state)
{
    for (auto _ : state) {
        std::FILE* f = std::fopen(xypFile().c_str(), "rb");
        std::vector<char> block(1 << 20);
        // Holds the start of a line cut off by the end of a block. If a block ends in "5000" and
        // the next starts with "03.3,", the two parts are joined here before parsing.
        std::string carry;
        double sum = 0.0;
        int64_t n = 0;
        size_t got;
        // Takes a line of five numbers without its newline. from_chars stops at the comma and
        // returns its position, and the extra step moves past it. The columns summed are shot x,
        // receiver y and pick, as in BM_XypRead.
        const auto parse = [&](const char* p, const char* end) {
            double v[5];
            for (int k = 0; k < 5 && p < end; ++k) {
                p = std::from_chars(p, end, v[k]).ptr;
                ++p;
            }
            sum += v[2] + v[1] + v[4];
            ++n;
        };
        while ((got = std::fread(block.data(), 1, block.size(), f)) > 0) {
            const char* p = block.data();
            const char* end = p + got;
            while (p < end) {
                const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
                if (!nl) {
                    // Assigning instead of appending is enough because a line is far shorter than
                    // a block and the file ends in a newline, so a cut line is completed in the
                    // very next block.
                    carry.assign(p, end);
                    break;
                }
                if (!carry.empty()) {
                    carry.append(p, nl);
                    parse(carry.data(), carry.data() + carry.size());
                    carry.clear();
                } else {
                    parse(p, nl);
                }
                p = nl + 1;
            }
        }
        std::fclose(f);
        if (n != kLines) state.SkipWithError("lines lost");
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_ReadBandwidth(benchmark::State& state)
{
    // Adds up over the iterations, which is why it is not multiplied by their count below.
    int64_t total = 0;
    for (auto _ : state) {
        std::FILE* f = std::fopen(xypFile().c_str(), "rb");
        std::vector<char> block(1 << 20);
        size_t got;
        while ((got = std::fread(block.data(), 1, block.size(), f)) > 0) total += static_cast<int64_t>(got);
        std::fclose(f);
    }
    state.SetBytesProcessed(total);
}

// Standard output to /dev/null for the scope's life (the jobs' progress lines).
struct Quiet {
    // Flushes first so that text printed before the scope still reaches the real output, then
    // keeps a duplicate of descriptor 1 and points the descriptor at /dev/null. Working on the
    // descriptor covers printf, std::cout and direct writes, from whatever thread they come.
    Quiet()
    {
        std::fflush(stdout);
        m_saved = dup(1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    // The flush comes before the descriptor is restored; otherwise text still buffered by a job
    // would appear on the real output.
    ~Quiet()
    {
        std::fflush(stdout);
        dup2(m_saved, 1);
        close(m_saved);
    }
    int m_saved;
};

// ---- gridded fits ---------------------------------------------------------------------

// Centres of a 2000 m/s curve, 10 traces per offset bin, up to 5000 m.
std::vector<std::shared_ptr<PVO_Thread>> centres(const std::string& out)
{
    DataStore o;
    // Must stay equal to the 5000.0 used for the three limits below, which are fractions of the
    // largest offset: 1500, 3000 and 2000.
    o.value_set("le_max_off", "5000");
    o.value_set("le_max_time", "1500");
    PVO_Bins bins;
    bins.read(JobRecord(o, PVO_Bins::declaredOptions()));
    std::vector<std::shared_ptr<PVO_Thread>> fits;
    for (int32_t c = 0; c < kCentres; ++c) {
        auto w = std::make_shared<PVO_Thread>();
        w->IndexX = c % 20;
        w->IndexY = c / 20;
        w->m_histogram = bins.histogram();
        // The velocity rises with the centre from 1800 to 2199, so the curves differ. For c = 200
        // an offset of 1000 m gives 1000 / 2000 * 1000 = 500 ms.
        const double v = 1800.0 + c;
        for (int32_t i = 0; i < bins.offsetCount; ++i) {
            // bin sets both indices, and they are used only when it accepts the point; a rejected
            // offset adds nothing to the histogram.
            int32_t oi, tj;
            if (bins.bin(bins.offsetCentre(i), bins.offsetCentre(i) / v * 1000.0, oi, tj))
                w->m_histogram->m_data[oi][tj] += 10.0;
        }
        w->m_folder = VelmoraAppData::root_path_of(out);
        w->m_bins = bins;
        w->m_minSpan = 0.3 * 5000.0;
        w->m_minLargestOffset = 0.6 * 5000.0;
        w->m_maxSmallestOffset = 0.4 * 5000.0;
        w->m_fit = std::make_shared<AANS_Profile_Test1D>(bins.cellCount, bins.offsetBin);
        fits.push_back(w);
    }
    return fits;
}

void BM_GriddedFits(benchmark::State& state)
{
    const int cores = static_cast<int>(state.range(0));
    cpu_set_t all, some;
    // Picks the first CPUs out of those the process may use, since the allowed numbers can have
    // gaps. With fewer available than asked, taken stays below cores, and the counter reports the
    // number really used.
    sched_getaffinity(0, sizeof all, &all);
    CPU_ZERO(&some);
    int taken = 0;
    for (int c = 0; c < CPU_SETSIZE && taken < cores; ++c)
        if (CPU_ISSET(c, &all)) {
            CPU_SET(c, &some);
            ++taken;
        }
    // Must come before fits_run: the mask applies to the calling thread, and threads it starts
    // later inherit it.
    sched_setaffinity(0, sizeof some, &some);
    const std::string out = folder() + "/fits";
    QDir().mkpath(QString::fromStdString(out));
    int written = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // New centres for each iteration, since a fit leaves its result in its own object, as
        // m_written shows. Building them is not timed.
        auto fits = centres(out);
        state.ResumeTiming();
        {
            Quiet quiet;
            PVO_Gridded_Job::fits_run(fits, false);
        }
        state.PauseTiming();
        written = 0;
        for (const auto& f : fits) written += f->m_written ? 1 : 0;
        state.ResumeTiming();
    }
    // Gives back the full mask; otherwise the next core count and later benchmarks would be
    // confined to these CPUs.
    sched_setaffinity(0, sizeof all, &all);
    state.counters["cores"] = taken;
    state.counters["written"] = written;
    state.SetItemsProcessed(state.iterations() * kCentres);
}

// ---- pick-versus-offset over a merge ------------------------------------------------------

constexpr int32_t kPvoShots = 2000;
constexpr int32_t kPvoStations = 1000;  // 2 * 10^6 traces

std::string& dataRoot()
{
    static std::string path;
    return path;
}

// A merge of 2000 shots x 1000 stations imported from binary exchange files.
bool makePvoMerge()
{
    dataRoot() = folder() + "/Root";
    QDir().mkpath(QString::fromStdString(dataRoot()));
    auto roots = VelmoraAppData::instance().pathList_get();
    roots.push_back(dataRoot());
    VELMORA_SETUP(VelmoraAppData::instance().pathList_set(roots));
    const std::string input = folder() + "/exchange";
    QDir().mkpath(QString::fromStdString(input));
    // Ten lines of 200 shots and ten lines of 100 stations. Counted from zero, shot 450 lies at x
    // = 2250, y = 1500 and station 305 at x = 1250, y = 1850.
    ExportBinary_TC shots("Shot"), stations("Station");
    for (int32_t s = 0; s < kPvoShots; ++s)
        shots.add(s + 1, 1, s, 1, 1000.0 + 25.0 * (s % 200), 1000.0 + 250.0 * (s / 200), 0.0, 0.0);
    for (int32_t r = 0; r < kPvoStations; ++r)
        stations.add(r + 1, 2, r, 1, 1000.0 + 50.0 * (r % 100), 1100.0 + 250.0 * (r / 100), 0.0, 0.0);
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    VELMORA_SETUP(fs.buffer_save_file(VelmoraAppData::root_path_of(input + "/shot.dat"), shots.to_buffer(), true));
    VELMORA_SETUP(fs.buffer_save_file(VelmoraAppData::root_path_of(input + "/rec.dat"), stations.to_buffer(), true));
    // Twelve bytes a pick, two 4-byte indices and a float, so 24,000,000 bytes in all.
    auto picks = std::make_shared<Buffer>(12ull * kPvoShots * kPvoStations);
    for (int32_t s = 0; s < kPvoShots; ++s)
        for (int32_t r = 0; r < kPvoStations; ++r) {
            // The geometry's coordinates without the common 1000; the -100 is the distance between
            // shot and station lines. For shot 450 and station 305, dx = 1000 and dy = -350, so
            // the distance is 1059.5 and the pick 529.7, the time in ms at 2000 m/s.
            const double dx = 25.0 * (s % 200) - 50.0 * (r % 100);
            const double dy = 250.0 * (s / 200) - 100.0 - 250.0 * (r / 100);
            picks->putInt32(s + 1);
            picks->putInt32(r + 1);
            picks->putFloat(static_cast<float>(std::sqrt(dx * dx + dy * dy) / 2.0));
        }
    VELMORA_SETUP(fs.buffer_save_file(VelmoraAppData::root_path_of(input + "/pick.dat"), picks, true));
    auto o = std::make_shared<DataStore>();
    o->value_set("fsbin", input);
    o->value_set("leSize", "50");
    // BM_PvoJob and BM_PvoPlainScan repeat this merge name, so it must change in all three places
    // together.
    o->value_set("leMergeName", "P");
    o->value_set("cmbVelmoraData", dataRoot());
    BinaryImportJob job;
    {
        Quiet quiet;
        job.launch(o);
    }
    // The result of the import is judged by whether the merge exists afterwards, and this decides
    // whether the preparation succeeded.
    return VelmoraAppData::merge_exists(VelmoraAppData::data_root(dataRoot()), "P");
}

void BM_PvoJob(benchmark::State& state)
{
    for (auto _ : state) {
        PVO_Job job;
        auto o = std::make_shared<DataStore>();
        o->value_set("Merge_Name", "P");
        o->value_set("VelmoraPath", dataRoot());
        o->value_set("le_name", "b");
        o->value_set("cmb", "Pick_User");
        {
            Quiet quiet;
            job.launch(o);
        }
        // A job that accepted no traces would have skipped its real work, and its time would say
        // nothing.
        if (job.m_accepted == 0) state.SkipWithError("nothing accepted");
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kPvoShots) * kPvoStations);
}

// The same walk over the same columns with the merge geometry, summing the
// picks: what the job adds is its binning, fold map and fit.
void BM_PvoPlainScan(benchmark::State& state)
{
    for (auto _ : state) {
        Quiet quiet;
        Program_Merge merge("P", VelmoraAppData::data_root(dataRoot()), false, -9999);
        auto geometry = TomoInversion_Tables::create(merge.shot_table(), merge.station_table());
        double sum = 0.0;
        for (int c = 0; c < merge.connection_count(); ++c) {
            // The column choice is made before the first next(), so it holds for the whole walk
            // over this connection.
            Iterator_DiskTableWithMergeGeometry walk(geometry, merge.connection(c));
            walk.m_limitColumns = true;
            walk.m_pickColumnName = "Pick_User";
            while (walk.next()) sum += walk.Pick + walk.Offset;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kPvoShots) * kPvoStations);
}

// ---- synthetic jobs ---------------------------------------------------------------------


void BM_SyntheticExport(benchmark::State& state)
{
    // The job counts its own picks, so the total is summed over the iterations and passed on
    // without multiplying by their number.
    int64_t picks = 0;
    for (auto _ : state) {
        SyntheticExport job;
        auto o = std::make_shared<DataStore>();
        o->value_set("fs", folder());
        o->value_set("leName", "syn");
        {
            Quiet quiet;
            job.launch(o);
        }
        picks += job.m_totalPicks;
    }
    state.SetItemsProcessed(picks);
}

std::shared_ptr<DataStore> reflectorOptions()
{
    auto o = std::make_shared<DataStore>();
    o->value_set("fs", folder() + "/ref.sgy");
    // The events are told apart by the suffix of the key: event 3 has t0 320 and velocity 2250.
    // BM_WaveletSumPlain repeats both as formulas, so the two places must change together.
    for (int i = 0; i < 10; ++i) {
        const std::string n = std::to_string(i);
        o->value_set_double("list_t0" + n, 80.0 * (i + 1));
        o->value_set_double("list_v" + n, 1800.0 + 150.0 * i);
        o->value_set_double("list_eta" + n, 0.05);
        o->value_set_double("list_a0" + n, 1.0);
        o->value_set_double("list_a1" + n, 0.5);
    }
    return o;
}

void BM_SyntheticReflectors(benchmark::State& state)
{
    for (auto _ : state) {
        SyntheticReflectors job;
        {
            Quiet quiet;
            job.launch(reflectorOptions());
        }
        // The trace count of the default survey. It also sets the item rate here and the length of
        // the plain loop, so the two compare trace for trace.
        if (job.m_totalTraces != 80000) state.SkipWithError("traces lost");
    }
    state.SetItemsProcessed(state.iterations() * 80000);
}

// The same samples: noise, one smoothing pass, ten Ricker sums.
void BM_WaveletSumPlain(benchmark::State& state)
{
    // The factor (pi f)^2 of a Ricker wavelet, (1 - 2 a tau^2) exp(-a tau^2), with f = 18 Hz and
    // tau in seconds.
    const double a = (3.14159 * 18.0) * (3.14159 * 18.0);
    std::vector<float> x(250);
    for (auto _ : state) {
        QRandomGenerator random(1u);
        double sum = 0.0;
        for (int t = 0; t < 80000; ++t) {
            const double offset = 200.0 * (t % 50 + 1);
            // Noise of at most 0.02 in size. It overwrites the previous trace, so x needs no
            // clearing.
            for (float& s : x) s = static_cast<float>((0.5 - random.generateDouble()) * 0.04);
            // Smooths in place, so x[m - 1] is already the smoothed value. The two end samples
            // lack a neighbour and stay as they are.
            for (size_t m = 1; m + 1 < x.size(); ++m) x[m] = 0.25f * x[m - 1] + 0.5f * x[m] + 0.25f * x[m + 1];
            for (int e = 0; e < 10; ++e) {
                // Hyperbolic arrival time in ms. The first trace and event give sqrt(0.08^2 + (200
                // / 1800)^2) = 0.1369 s, so T = 136.9.
                const double T = std::sqrt(std::pow(80.0 * (e + 1) * 0.001, 2) +
                                           offset * offset / std::pow(1800.0 + 150.0 * e, 2)) *
                                 1000.0;
                for (size_t m = 0; m < x.size(); ++m) {
                    // Sample m lies at m * 4 ms. For T = 136.9 the nearest is sample 34 at 136 ms,
                    // with tau about 0.0009 s.
                    const double tau = std::fabs(m * 4.0 - T) * 0.001;
                    x[m] += static_cast<float>((1.0 - 2.0 * a * tau * tau) * std::exp(-a * tau * tau));
                }
            }
            sum += x[125];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 80000);
}

void BM_SequentialWrite(benchmark::State& state)
{
    const std::vector<char> block(1 << 20, 7);
    // 80,000 traces of 250 four-byte samples, each with a 240-byte trace header, plus the 3600
    // bytes of SEG-Y file headers: 80,000 * 1240 + 3600.
    const int64_t bytes = 99203600;
    for (auto _ : state) {
        std::FILE* f = std::fopen((folder() + "/plain.sgy").c_str(), "wb");
        // left falls by a whole block even at the end, so the last, shorter write makes it
        // negative and ends the loop. Here 94 full blocks are followed by 637,456 bytes.
        for (int64_t left = bytes; left > 0; left -= static_cast<int64_t>(block.size()))
            std::fwrite(block.data(), 1, static_cast<size_t>(std::min<int64_t>(left, block.size())), f);
        std::fclose(f);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

}  // namespace

BENCHMARK(BM_XypWrite)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_XypWriteSnprintf)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WriteBandwidth)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_XypRead)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_XypReadFromChars)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReadBandwidth)->Unit(benchmark::kMillisecond)->Iterations(1);
// The argument is the core count. It enters the name ahead of the iteration count, as in
// "BM_GriddedFits/16/iterations:1", and the ratio table must spell it the same way.
BENCHMARK(BM_GriddedFits)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PvoJob)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PvoPlainScan)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SyntheticExport)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SyntheticReflectors)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WaveletSumPlain)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SequentialWrite)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    // The jobs' status messages need the application's event loop, as in
    // the program's batch processes.
    QCoreApplication app(argc, argv);
    QTemporaryDir dir(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())));
    folder() = dir.path().toStdString();
    interleaveRepetitions(argc, argv);
    RatioSteps steps;
    // The file that the reads and the write bandwidth use, whatever order
    // the runs come in.
    steps.beforeRuns = [] {
        std::FILE* f = std::fopen(xypFile().c_str(), "wb");
        if (!f) return false;
        char line[256];
        for (int64_t i = 0; i < kLines; ++i) {
            // The same arguments as in BM_XypWrite, so that BM_WriteBandwidth writes as many bytes
            // as the run it is compared with.
            const int n = PickText::xyp_line(line, sizeof line, false, false, value(i, 0), value(i, 1), value(i, 2),
                                             value(i, 3), 100.0 + static_cast<double>(i % 1000) * 0.01);
            std::fwrite(line, 1, static_cast<size_t>(n), f);
        }
        // fclose writes out what stdio still holds, so a full disk may first show here. The merge
        // is made only if the file was closed without error.
        return std::fclose(f) == 0 && makePvoMerge();
    };
    // The time of the first name is divided by that of the second, so perfect scaling of the
    // gridded fits from 1 to 16 cores would print 0.0625.
    return runWithRatios(
        argc, argv,
        {{"XYP write 10^7 lines vs snprintf loop", "BM_XypWrite/iterations:1", "BM_XypWriteSnprintf/iterations:1"},
         {"XYP write 10^7 lines vs writing its bytes", "BM_XypWrite/iterations:1", "BM_WriteBandwidth/iterations:1"},
         {"XYP read 10^7 lines vs from_chars loop", "BM_XypRead/iterations:1", "BM_XypReadFromChars/iterations:1"},
         {"XYP read 10^7 lines vs reading its bytes", "BM_XypRead/iterations:1", "BM_ReadBandwidth/iterations:1"},
         {"gridded fits of 400 centres, 16 cores vs 1", "BM_GriddedFits/16/iterations:1",
          "BM_GriddedFits/1/iterations:1"},
         {"gridded fits of 400 centres, 4 cores vs 1", "BM_GriddedFits/4/iterations:1",
          "BM_GriddedFits/1/iterations:1"},
         {"PVO_Job over 2 * 10^6 traces vs a plain walk of the same columns", "BM_PvoJob/iterations:1",
          "BM_PvoPlainScan/iterations:1"},
         {"SyntheticReflectors defaults, 10 events vs plain wavelet sums", "BM_SyntheticReflectors/iterations:1",
          "BM_WaveletSumPlain/iterations:1"},
         {"SyntheticReflectors defaults vs sequential write of 99 MB", "BM_SyntheticReflectors/iterations:1",
          "BM_SequentialWrite/iterations:1"}},
        kRatioTitle, steps);
}
