// Exchange files: GLI reading of 10^6 trace lines beside a plain
// std::from_chars tokenising loop and the sequential read bandwidth of the
// same file, and the velocity SEG-Y export of a 500 x 500 x 250 volume
// beside segyio's IBM write of the same traces.
#include "bench/ratioreporter.h"
#include "bench/segyio_reference.h"
#include "data/Gather/gather.h"
#include "data/Job/Import/gliimportjob.h"
#include "data/Shared/grid3d.h"
#include "data/Velocity/velocity_ic.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <segy.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// A function-local static, so the GLI file and both SEG-Y outputs share one folder that is created
// on first use and removed with its contents when the program exits normally.
QTemporaryDir& scratch()
{
    static QTemporaryDir dir(QString::fromStdString(scratchTemplate("/tmp")));
    return dir;
}

constexpr int32_t kShots = 1000, kTracesPerShot = 1000;

// 1000 shots of 1000 traces, as the GLI export writes them.
const std::string& gliFile()
{
    // The lambda runs once, on the first call. The benchmarks fetch the path before their timed
    // loops, so writing the million lines is not part of a measurement.
    static const std::string path = [] {
        const std::string p = scratch().path().toStdString() + "/survey.gli";
        std::FILE* f = std::fopen(p.c_str(), "wb");
        char line[160];
        for (int32_t s = 0; s < kShots; ++s) {
            // %.6g keeps six significant digits, so large coordinates reach the reader in exponent
            // form: 4123456.7 is written as 4.12346e+06. Both parsers therefore have to handle
            // exponents.
            std::fprintf(f, "shot %d %.6g %.6g %.6g %.6g %.6g\n", 1000 + s, 512345.5 + s, 4123456.7, 301.25, 12.5,
                         8.0);
            for (int32_t t = 0; t < kTracesPerShot; ++t) {
                // snprintf returns the length without the terminator, and that length is what
                // fwrite gets. It must stay below the 160 bytes of the buffer; a keyword, an
                // integer and four %.6g numbers stay well under it.
                const int n = std::snprintf(line, sizeof line, "trace %d %.6g %.6g %.6g %.6g\n", 5000 + t,
                                            511000.0 + 12.5 * t, 4123000.0 + t, 300.5 + t % 7, 120.0 + 0.37 * t);
                std::fwrite(line, 1, static_cast<size_t>(n), f);
            }
        }
        std::fclose(f);
        return p;
    }();
    return path;
}

int64_t fileBytes() { return static_cast<int64_t>(QFileInfo(QString::fromStdString(gliFile())).size()); }

void BM_GliRead(benchmark::State& state)
{
    const std::string& path = gliFile();
    for (auto _ : state) {
        GliImportJob::Counts counts;
        int64_t bad = 0, gathers = 0;
        GliImportJob::read_file(path, 0, counts, [&](const std::shared_ptr<Gather>&) { ++gathers; }, nullptr, bad,
                                true);
        benchmark::DoNotOptimize(gathers);
        // A reader that dropped lines would look fast, so a run that does not count 1000 x 1000 =
        // 1,000,000 traces is marked as an error.
        if (counts.traces != int64_t(kShots) * kTracesPerShot) state.SkipWithError("wrong trace count");
    }
    state.counters["traces/s"] =
        benchmark::Counter(double(kShots) * kTracesPerShot, benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(state.iterations() * fileBytes());
}
// These settings become part of the benchmark's name; the suffix that main builds has to change
// with them.
BENCHMARK(BM_GliRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

// Blocks, lines, tokens at spaces and std::from_chars of every number into
// plain arrays: no gathers.
void BM_FromCharsLoop(benchmark::State& state)
{
    const std::string& path = gliFile();
    std::vector<char> block(1 << 20);
    for (auto _ : state) {
        std::vector<double> values;
        values.reserve(size_t(kShots) * kTracesPerShot * 5 + kShots * 6);
        std::FILE* f = std::fopen(path.c_str(), "rb");
        std::string carry;
        // Parses one line without its newline. The first token is the keyword "shot" or "trace"
        // and is skipped; each later token gives one value.
        auto line = [&](const char* b, const char* e) {
            const char* p = b;
            bool first = true;
            while (p < e) {
                while (p < e && *p == ' ') ++p;
                const char* q = p;
                while (q < e && *q != ' ') ++q;
                // Spaces at the end of a line leave an empty token with q == p, which must not be
                // stored as a number.
                if (q > p && !first) {
                    double v = 0.0;
                    std::from_chars(p, q, v);
                    values.push_back(v);
                }
                first = false;
                p = q;
            }
        };
        size_t got = 0;
        while ((got = std::fread(block.data(), 1, block.size(), f)) > 0) {
            size_t start = 0;
            for (size_t i = 0; i < got; ++i) {
                if (block[i] != '\n') continue;
                // A line that began in the previous block is joined in carry before parsing; a
                // line that lies inside the block is parsed in place without a copy.
                if (!carry.empty()) {
                    carry.append(block.data() + start, i - start);
                    line(carry.data(), carry.data() + carry.size());
                    carry.clear();
                } else {
                    line(block.data() + start, block.data() + i);
                }
                start = i + 1;
            }
            // Keeps the start of a line cut by the block's end. If the block ends exactly on a
            // newline, start equals got and nothing is added. Every line of the file ends in a
            // newline, so carry is empty after the last block.
            carry.append(block.data() + start, got - start);
        }
        std::fclose(f);
        benchmark::DoNotOptimize(values.data());
    }
    state.SetBytesProcessed(state.iterations() * fileBytes());
}
BENCHMARK(BM_FromCharsLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

void BM_SequentialRead(benchmark::State& state)
{
    const std::string& path = gliFile();
    // Same 1 MiB block as the tokenising loop, so the two differ by the parsing and not by the
    // read size.
    std::vector<char> block(1 << 20);
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        size_t total = 0, got = 0;
        while ((got = std::fread(block.data(), 1, block.size(), f)) > 0) total += got;
        std::fclose(f);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * fileBytes());
}
BENCHMARK(BM_SequentialRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

// 500 x 500 gives 250,000 traces; 250 samples 8 apart put the last one at 249 x 8 = 1992, just
// inside the picks, which end at 2000.
constexpr int32_t kIL = 500, kXL = 500, kSamples = 250;
constexpr float kDigi = 8.0f;

std::shared_ptr<Grid3D> grid()
{
    auto g = std::make_shared<Grid3D>();
    // Four corners in parallel lists: (1, 1), (1, 500), (500, 1) and (500, 500). With a spacing of
    // 12.5 the far corner lies at 12.5 x 499 = 6237.5 on both axes.
    g->importCSV(4, {1, 1, kIL, kIL}, {1, kXL, 1, kXL}, {0, 0, 12.5 * (kIL - 1), 12.5 * (kIL - 1)},
                 {0, 12.5 * (kXL - 1), 0, 12.5 * (kXL - 1)});
    g->array_bool("Valid", true);
    return g;
}

// Sends file descriptor 1 to /dev/null for the length of a scope, which silences printf and
// std::cout alike. The object lives inside the loop body, so output is back before the benchmark
// library reports.
class QuietStdout {
public:
    QuietStdout()
    {
        // Text buffered earlier must go out first, or it would follow the descriptor into
        // /dev/null.
        std::fflush(stdout);
        m_saved = dup(1);
        std::FILE* null = std::fopen("/dev/null", "w");
        dup2(fileno(null), 1);
        // Closing the stream is fine here because dup2 made descriptor 1 a duplicate of its own.
        std::fclose(null);
    }
    ~QuietStdout()
    {
        // Flushed while descriptor 1 still points at /dev/null; after the dup2 the silenced text
        // would appear on the real output.
        std::fflush(stdout);
        dup2(m_saved, 1);
        close(m_saved);
    }

private:
    int m_saved;
};

void picksOn(VIC_PickCollection& c)
{
    for (int32_t n = 0; n < 30; ++n) {
        // The multipliers spread the locations over the grid: n = 0 gives (1, 1) and n = 1 gives
        // (420, 230). 7919 shares no factor with 500, so the 30 locations do not coincide.
        auto l = c.location_get(1 + (n * 7919) % kIL, 1 + (n * 104729) % kXL, 0);
        for (int32_t t = 0; t <= 2000; t += 250) l->list_get("Velocity")->pick_add(t, 1500 + t * 0.5 + n, 0);
    }
}

// The export's first step alone: the volume interpolation it writes from.
void BM_InterpolateVolumeOnly(benchmark::State& state)
{
    const auto g = grid();
    VIC_PickCollection c;
    picksOn(c);
    for (auto _ : state) {
        QuietStdout quiet;
        // Grid, picks and sampling must equal those of BM_ExportSegy, because main subtracts this
        // time from the export's.
        benchmark::DoNotOptimize(c.interpolate_volume("Velocity", 0.0f, kDigi, kSamples, g).get());
    }
}
BENCHMARK(BM_InterpolateVolumeOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

void BM_ExportSegy(benchmark::State& state)
{
    const auto g = grid();
    VIC_PickCollection c;
    picksOn(c);
    const std::string path = scratch().path().toStdString() + "/velocity.sgy";
    for (auto _ : state) {
        QuietStdout quiet;
        benchmark::DoNotOptimize(c.export_segy(g, 0.0f, kDigi, kSamples, "Velocity", path, 1));
    }
    state.counters["traces/s"] = benchmark::Counter(double(kIL) * kXL, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ExportSegy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

// segyio writing the same traces: the four header fields and the samples
// converted to IBM.
void BM_SegyioWrite(benchmark::State& state)
{
    // The samples are made once before the loop, so only the write is timed, with no interpolation
    // in it. That is why main also prints the export without its interpolation.
    std::vector<float> samples(kSamples);
    for (int32_t k = 0; k < kSamples; ++k) samples[size_t(k)] = 1500.0f + 2.0f * k;
    const std::string path = scratch().path().toStdString() + "/segyio.sgy";
    for (auto _ : state) Bench::segyioWriteInlineVolume(path, kIL, kXL, samples, 8000);
    state.counters["traces/s"] = benchmark::Counter(double(kIL) * kXL, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SegyioWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

}  // namespace

int main(int argc, char** argv)
{
    interleaveRepetitions(argc, argv);
    // The suffix the benchmark library appends for Iterations(1), Repetitions(3) and
    // UseRealTime(). Results are looked up by full name, so it must match the registrations.
    const std::string once = "/iterations:1/repeats:3/real_time";
    return runWithRatios(argc, argv,
                         {{"GLI reading vs a plain from_chars loop", "BM_GliRead" + once, "BM_FromCharsLoop" + once},
                          {"GLI reading vs sequential read", "BM_GliRead" + once, "BM_SequentialRead" + once},
                          {"velocity SEG-Y export vs segyio's IBM write", "BM_ExportSegy" + once,
                           "BM_SegyioWrite" + once}},
                         kRatioTitle,
                         {nullptr, [&](const RatioReporter& r) {
                              const double exportTime = r.seconds("BM_ExportSegy" + once);
                              const double interpolation = r.seconds("BM_InterpolateVolumeOnly" + once);
                              const double segyio = r.seconds("BM_SegyioWrite" + once);
                              // Skips the line when a time is not positive, which also avoids
                              // dividing by zero. With 3 s for the export, 1 s for the
                              // interpolation and 1 s for segyio it prints 2.000.
                              if (exportTime > 0 && interpolation > 0 && segyio > 0)
                                  std::printf("  velocity SEG-Y export without its interpolation vs segyio %.3f\n",
                                              (exportTime - interpolation) / segyio);
                          }});
}
