// The main application window's "Reload table" over 2,000 merges in two data
// roots against a plain loop in the same run that lists the merge folders
// and reads each "Description.file" through the file layer. The reload opens
// no trend, model or dataset. The floor of both: opendir/readdir of the
// merge folders and open/read/close of each description's bytes. Prints the
// ratios after the runs.
#include "bench/benchsupport.h"
#include "bench/ratioreporter.h"
#include "data/Shared/datastore.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shell/basicvelmoraappwidget.h"
#include "tests/tools/setup_saves.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

constexpr int kMergesPerRoot = 1000;
// Filled by buildRoots. The benchmarks don't read it but ask the application data for its path
// list, as set from it.
std::vector<std::string> g_roots;

// Two roots of 1,000 merges, each with a description like an import's.
bool buildRoots(const std::string& base)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    for (const char* name : {"RootA", "RootB"}) {
        const std::string root = base + "/" + name;
        // The numbering starts again in the second root, so both hold merge_0 to merge_999. A
        // merge is told apart only by its root and name together.
        for (int i = 0; i < kMergesPerRoot; ++i) {
            const std::string folder = root + "/Merges/merge_" + std::to_string(i);
            // The folder has to exist before its description is saved into it. Any failure ends
            // the build with false, before the path list is set.
            if (!fs.dir_create(VelmoraAppData::root_path_of(folder))) return false;
            auto d = std::make_shared<DataStore>();
            // Every third merge gets the other method: 334 of the 1,000 in each root have KRV and
            // 666 Seismic.
            d->value_set("DatasetMethod", i % 3 ? "DatasetMethod_Seismic" : "DatasetMethod_KRV");
            d->value_set("ShotCount", std::to_string(1000 + i));
            d->value_set("StationCount", std::to_string(20000 + i));
            d->value_set("TraceCount", std::to_string(5000000 + i));
            d->value_set("Time", "Sat Dec 19 16:00:00 2026");
            d->value_set("Merge_Name", "merge_" + std::to_string(i));
            d->value_set("Units", "Meters");
            if (!fs.dataStore_save(VelmoraAppData::root_path_of(folder + "/Description.file"), d)) return false;
        }
        g_roots.push_back(root);
    }
    // Set only when both roots are complete. All three benchmarks rely on this list, so it must be
    // in place before the first one runs.
    VELMORA_SETUP(VelmoraAppData::instance().pathList_set(g_roots));
    return true;
}

void BM_MergesTableReload(benchmark::State& state)
{
    // The window is built once; each iteration is one "Reload table". Its
    // progress lines go to /dev/null, not between the benchmark's.
    std::fflush(stdout);
    // The redirection works on the descriptor, so it catches output from any stream or library in
    // the process. The copy made here is what brings the real output back.
    const int saved = ::dup(1);
    const int devnull = ::open("/dev/null", O_WRONLY);
    // If /dev/null can't be opened, the output simply stays where it was.
    if (devnull >= 0) ::dup2(devnull, 1);
    BasicVelmoraAppWidget window;
    for (auto _ : state) {
        window.reload();
        benchmark::DoNotOptimize(window.m_mergesTable.get());
    }
    state.counters["merges"] = static_cast<double>(window.m_mergesTable->row_count());
    // Text still in the buffer must go out while descriptor 1 points to /dev/null. Flushed after
    // the switch back, it would appear among the benchmark's lines.
    std::fflush(stdout);
    if (saved >= 0) ::dup2(saved, 1);
    if (saved >= 0) ::close(saved);
    if (devnull >= 0) ::close(devnull);
}

void BM_MergesListAndDescriptions(benchmark::State& state)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    int64_t merges = 0;
    for (auto _ : state) {
        // Starts again in each iteration, so the counter shows the merges of one pass and not
        // their sum. It should agree with the counters of the other two benchmarks.
        merges = 0;
        for (const std::string& root : VelmoraAppData::instance().pathList_get()) {
            std::vector<std::string> names;
            fs.dir_list(VelmoraAppData::root_path_of(root + "/Merges"), names);
            for (const std::string& name : names) {
                auto d =
                    fs.dataStore_read(VelmoraAppData::root_path_of(root + "/Merges/" + name + "/Description.file"));
                benchmark::DoNotOptimize(d.get());
                ++merges;
            }
        }
    }
    state.counters["merges"] = static_cast<double>(merges);
}

void BM_RawListAndRead(benchmark::State& state)
{
    std::vector<char> bytes(1 << 16);
    // Unlike merges, the byte total runs over all iterations and serves only to keep the reads
    // from being optimized away. The variable hides the system call of the same name, hence ::read
    // below.
    int64_t merges = 0, read = 0;
    for (auto _ : state) {
        merges = 0;
        for (const std::string& root : VelmoraAppData::instance().pathList_get()) {
            const std::string folder = root + "/Merges";
            DIR* d = ::opendir(folder.c_str());
            // A root without a merge folder adds nothing, and the pass goes on with the next one.
            if (!d) continue;
            while (const dirent* e = ::readdir(d)) {
                // Skips the entries for the folder itself and its parent, along with hidden names,
                // which are not merges.
                if (e->d_name[0] == '.') continue;
                const std::string file = folder + "/" + e->d_name + "/Description.file";
                const int fd = ::open(file.c_str(), O_RDONLY);
                // An entry without a readable description isn't counted, so a gap in the test data
                // would show in the counter.
                if (fd < 0) continue;
                ssize_t n = 0;
                while ((n = ::read(fd, bytes.data(), bytes.size())) > 0) read += n;
                ::close(fd);
                ++merges;
            }
            ::closedir(d);
        }
        benchmark::DoNotOptimize(read);
    }
    state.counters["merges"] = static_cast<double>(merges);
}

}  // namespace

BENCHMARK(BM_MergesTableReload)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MergesListAndDescriptions)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawListAndRead)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // The run's own home, so that its data roots and settings are inside.
    const BenchDataRoot home;
    offscreenQt();
    QApplication app(argc, argv);
    // Both names are set before the application data is first asked for here, so that anything it
    // looks up by them finds these values.
    QCoreApplication::setApplicationName("Cardovane++");
    QCoreApplication::setOrganizationName("Marlowind");
    VelmoraAppData::instance();
    interleaveRepetitions(argc, argv);
    RatioSteps steps;
    const std::string base = home.path();
    // The path is captured by value, so the step keeps its own copy. The roots are built in this
    // step, outside any benchmark's time.
    steps.beforeRuns = [base] { return buildRoots(base); };
    // The second ratio is the product of the other two: if the reload takes 3 times the file-layer
    // loop, and that loop 2 times the raw one, the reload takes 6 times the raw one. This shows
    // how much of the gap belongs to each layer.
    return runWithRatios(argc, argv,
                         {{"\"Reload table\" of 2,000 merges in two roots vs listing and reading their descriptions",
                           "BM_MergesTableReload/real_time", "BM_MergesListAndDescriptions/real_time"},
                          {"\"Reload table\" of 2,000 merges vs readdir and read(2) of their descriptions",
                           "BM_MergesTableReload/real_time", "BM_RawListAndRead/real_time"},
                          {"listing and reading through the file layer vs readdir and read(2)",
                           "BM_MergesListAndDescriptions/real_time", "BM_RawListAndRead/real_time"}},
                         kRatioTitle, steps);
}
