// The selected-column pick export's line writer side by side with a plain
// snprintf loop: 1,000,000 lines of five fields (two integers and three
// doubles with one decimal). Ours goes through SelectedColumnLines into a
// pending file on the scratch file system, as the export writes it; the reference
// formats the same lines into a memory buffer of the same size. The floor of
// the file's side is write(2) of the same bytes (formatted beforehand) in
// 1 MiB blocks into a file of the same folder. Prints the ratios after the
// runs.

#include "bench/ratioreporter.h"
#include "data/Shared/pendingfile.h"
#include "data/Shared/velmora.h"
#include "qt/MergeManager/staticprojectfunctions.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace Tarnwick;

namespace {

constexpr int64_t kLines = 1000000;

QTemporaryDir& scratch()
{
    // Created on first use and deleted with its contents at program exit, when the static is
    // destroyed.
    static QTemporaryDir dir(QString::fromStdString(scratchTemplate("/tmp")));
    return dir;
}

// The fields of line i.
inline int64_t shotOf(int64_t i) { return 1000 + i / 240; }
inline int64_t stationOf(int64_t i) { return 20000 + i % 240; }
inline double eastingOf(int64_t i) { return 512345.25 + 12.5 * static_cast<double>(i % 240); }
inline double northingOf(int64_t i) { return 6123456.75 + 0.05 * static_cast<double>(i); }
inline double pickOf(int64_t i) { return 150.0 + 0.173 * static_cast<double>(i % 997); }

void BM_SelectedColumnLines(benchmark::State& state)
{
    const std::string path = scratch().path().toStdString() + "/lines.csv";
    for (auto _ : state) {
        PendingFile out(VelmoraAppData::root_path_of(path));
        {
            // The inner scope ends the writer before the commit, and the flush hands its remaining
            // lines to the pending file; a commit ahead of the flush could miss them.
            SelectedColumnLines lines(out);
            for (int64_t i = 0; i < kLines; ++i) {
                lines.field_int(shotOf(i));
                lines.field_int(stationOf(i));
                lines.field_double(eastingOf(i));
                lines.field_double(northingOf(i));
                lines.field_double(pickOf(i));
                lines.line_end();
            }
            if (!lines.flush()) state.SkipWithError("write failed");
        }
        if (!out.commit()) state.SkipWithError("write failed");
    }
    std::remove(path.c_str());
}

void BM_Snprintf_Lines(benchmark::State& state)
{
    std::vector<char> buffer(1 << 16);
    size_t used = 0;
    size_t total = 0;
    for (auto _ : state) {
        for (int64_t i = 0; i < kLines; ++i) {
            // 256 bytes are kept free for the next line, which needs at most 36, so snprintf never
            // truncates and its result is the length written. With less left, the buffer starts
            // over and its content is discarded.
            if (buffer.size() - used < 256) {
                total += used;
                used = 0;
            }
            used += static_cast<size_t>(std::snprintf(buffer.data() + used, buffer.size() - used,
                                                      "%" PRId64 ",%" PRId64 ",%.1f,%.1f,%.1f\n", shotOf(i),
                                                      stationOf(i), eastingOf(i), northingOf(i), pickOf(i)));
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    benchmark::DoNotOptimize(total);
}

// The bytes of the export, formatted once.
const std::string& exportBytes()
{
    // Formatted once and kept. The format must stay the same as in BM_Snprintf_Lines and agree
    // with the writer's output, since sameBytes compares against this string.
    static const std::string bytes = [] {
        std::string out;
        char line[256];
        for (int64_t i = 0; i < kLines; ++i)
            out.append(line, static_cast<size_t>(std::snprintf(line, sizeof line, "%" PRId64 ",%" PRId64
                                                                                  ",%.1f,%.1f,%.1f\n",
                                                               shotOf(i), stationOf(i), eastingOf(i), northingOf(i),
                                                               pickOf(i))));
        return out;
    }();
    return bytes;
}

void BM_WriteSameBytes(benchmark::State& state)
{
    // Fetched before the loop so that the formatting is not timed.
    const std::string& bytes = exportBytes();
    const std::string path = scratch().path().toStdString() + "/plain.csv";
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        size_t done = 0;
        // write may take fewer bytes than asked, so done advances by its result and the loop goes
        // on from there. An error or a zero result ends it, and the check below then reports the
        // run as failed. A failed open skips the loop.
        while (fd >= 0 && done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, std::min<size_t>(1 << 20, bytes.size() - done));
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        if (fd < 0 || done != bytes.size()) state.SkipWithError("write failed");
        if (fd >= 0) ::close(fd);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    std::remove(path.c_str());
}

// The line writer's file holds the bytes the plain write writes.
bool sameBytes()
{
    // Passed to the runner as the step before the runs, as the ratios mean little if the writer's
    // lines differ from the reference's.
    const std::string path = scratch().path().toStdString() + "/check.csv";
    PendingFile out(VelmoraAppData::root_path_of(path));
    bool written = out.ok();
    if (written) {
        SelectedColumnLines lines(out);
        for (int64_t i = 0; i < kLines; ++i) {
            lines.field_int(shotOf(i));
            lines.field_int(stationOf(i));
            lines.field_double(eastingOf(i));
            lines.field_double(northingOf(i));
            lines.field_double(pickOf(i));
            lines.line_end();
        }
        written = lines.flush();
    }
    // The commit is tried only after a successful flush, because && stops at the first false
    // value.
    written = written && out.commit();
    std::string file;
    // If the file cannot be opened, the string stays empty and the comparison with a million lines
    // fails.
    if (std::FILE* in = std::fopen(path.c_str(), "rb")) {
        char block[1 << 16];
        size_t n = 0;
        while ((n = std::fread(block, 1, sizeof block, in)) > 0) file.append(block, n);
        std::fclose(in);
    }
    std::remove(path.c_str());
    const bool same = written && file == exportBytes();
    if (!same) std::printf("the line writer's file differs from the snprintf lines\n");
    return same;
}

}  // namespace

// Wall-clock time includes waiting for the file system, which CPU time leaves out. UseRealTime
// also adds "/real_time" to the names that main looks up.
BENCHMARK(BM_SelectedColumnLines)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Snprintf_Lines)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    interleaveRepetitions(argc, argv);
    const std::vector<Ratio> ratios = {
        {"selected-column export, 1,000,000 lines of 5 fields into the file vs snprintf into memory",
         "BM_SelectedColumnLines/real_time", "BM_Snprintf_Lines/real_time"},
        {"selected-column export into the file vs write(2) of the same bytes", "BM_SelectedColumnLines/real_time",
         "BM_WriteSameBytes/real_time"},
    };
    RatioSteps steps;
    // A function pointer is enough here, since sameBytes finds its folder and its expected bytes
    // through the static accessors.
    steps.beforeRuns = sameBytes;
    return runWithRatios(argc, argv, ratios, kRatioTitle, steps);
}
