// The merge manager's kill tools: the duplicate-shot report over 20,000 shots
// (2 * 10^8 pair tests) side by side with a plain double loop over two
// vectors, and the Echos kill-list parsing of 10^6 lines side by side with a
// plain std::from_chars loop that fills the same set. The duplicate pairs
// are also found by scipy's k-d tree (cKDTree built and query_pairs within
// 10 units, through /usr/bin/python3), which must count as many. Prints the
// ratios after the runs.
#include "bench/pythonpeer.h"
#include "bench/ratioreporter.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <charconv>
#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// A pass covers kShots * (kShots - 1) / 2 = 199,990,000 pairs. Eleven iterations already give
// 2,199,890,000, more than an int32 holds, so the constant and the item counts are 64-bit.
constexpr int64_t kShots = 20000;
constexpr size_t kLines = 1000000;  // 10^6

// Shots over a 60 km square: a few dozen pairs closer than 10 units.
const std::shared_ptr<Table>& shots()
{
    // Built on the first call and shared afterwards, so the report, the plain loop and the k-d
    // tree all work on the same rows.
    static const std::shared_ptr<Table> t = [] {
        auto table = std::make_shared<Table>("Shot", kShots);
        const int32_t id = table->column_add("ShotID", ColumnType::Int32);
        const int32_t line = table->column_add(Hdr::LineNumber, ColumnType::Int32);
        const int32_t point = table->column_add(Hdr::PointNumber, ColumnType::Int32);
        const int32_t e = table->column_add(Hdr::Easting, ColumnType::Double);
        const int32_t n = table->column_add(Hdr::Northing, ColumnType::Double);
        // The fixed seed repeats the same coordinates from run to run. Easting is drawn before
        // northing in each row, and swapping the two puts would give other shots.
        std::mt19937 random(3);
        std::uniform_real_distribution<double> coordinate(0.0, 60000.0);
        for (int64_t r = 0; r < kShots; ++r) {
            const auto u = static_cast<uint64_t>(r);
            table->putInt32(u, id, int32_t(r + 1));
            table->putInt32(u, line, int32_t(r / 100));
            table->putInt32(u, point, int32_t(r % 100));
            table->putDouble(u, e, coordinate(random));
            table->putDouble(u, n, coordinate(random));
        }
        return table;
    }();
    return t;
}

// Starting j at i + 1 tests each unordered pair once and no shot against itself. Kept out of line
// so that the benchmark times a real call. n must be at least as long as e; empty vectors give 0.
[[gnu::noinline]] int64_t plainPairs(const std::vector<double>& e, const std::vector<double>& n)
{
    int64_t pairs = 0;
    const size_t count = e.size();
    for (size_t i = 0; i < count; ++i)
        for (size_t j = i + 1; j < count; ++j) {
            const double dE = e[j] - e[i];
            const double dN = n[j] - n[i];
            // Squared distances spare the square root, and the limit itself is excluded: an offset
            // of (6, 7) gives 85 and counts, (6, 8) gives exactly 100 and does not.
            if (dE * dE + dN * dN < 100.0) ++pairs;
        }
    return pairs;
}

void BM_DuplicateShots(benchmark::State& state)
{
    // Fetched before the loop, so that filling the table is not timed.
    const auto& t = shots();
    for (auto _ : state) benchmark::DoNotOptimize(Program_Merge::shot_duplicates_text(t));
    state.SetItemsProcessed(int64_t(state.iterations()) * kShots * (kShots - 1) / 2);
}

void BM_PlainPairLoop(benchmark::State& state)
{
    const auto& t = shots();
    // The coordinates are copied out of the table first; the timed loop then reads two flat arrays
    // and pays nothing for table access.
    std::vector<double> e(kShots), n(kShots);
    for (int64_t r = 0; r < kShots; ++r) {
        e[size_t(r)] = t->getDouble(uint64_t(r), t->column_index(Hdr::Easting, -1));
        n[size_t(r)] = t->getDouble(uint64_t(r), t->column_index(Hdr::Northing, -1));
    }
    for (auto _ : state) benchmark::DoNotOptimize(plainPairs(e, n));
    state.SetItemsProcessed(int64_t(state.iterations()) * kShots * (kShots - 1) / 2);
}

// The shots' (easting, northing) as float64 pairs for the k-d tree.
const std::string& shotsFile()
{
    // Declared before the path because the lambda below asks it for its folder. Being static, it
    // keeps the folder until the program ends and then removes it.
    static QTemporaryDir dir(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())));
    static const std::string path = [] {
        const auto& t = shots();
        std::vector<double> xy;
        // Easting and northing alternate, 40,000 doubles in all. The script's reshape(-1, 2)
        // depends on this order to get one shot per row.
        for (int64_t r = 0; r < kShots; ++r)
            xy.insert(xy.end(), {t->getDouble(uint64_t(r), t->column_index(Hdr::Easting, -1)),
                                 t->getDouble(uint64_t(r), t->column_index(Hdr::Northing, -1))});
        const std::string f = dir.path().toStdString() + "/shots.f64";
        writeRaw(f, xy.data(), xy.size());
        return f;
    }();
    return path;
}

// The timed work builds the tree and finds the pairs; their count follows.
const char* kKdPairs = R"(
import sys, time, numpy as np
from scipy.spatial import cKDTree
xy = np.fromfile(sys.argv[1]).reshape(-1, 2)
t0 = time.perf_counter()
pairs = cKDTree(xy).query_pairs(10.0, output_type='ndarray')
t = time.perf_counter() - t0
d = xy[pairs[:, 0]] - xy[pairs[:, 1]]
print(t)
print(int(((d * d).sum(axis=1) < 100.0).sum()))
)";

void BM_KdTreePairs(benchmark::State& state)
{
    // query_pairs also returns pairs at exactly 10 units, so the script counts again with the
    // strict limit of plainPairs. That recount comes after its clock has stopped.
    pythonPeerLoop(state, kKdPairs, {QString::fromStdString(shotsFile())});
    state.SetItemsProcessed(int64_t(state.iterations()) * kShots * (kShots - 1) / 2);
}

// Kill-list lines as the Echos system writes them: point numbers separated by
// commas and blanks.
const std::vector<std::string>& lines()
{
    // Three numbers of four or five digits to a line, such as "12345, 6789 40321". The seed is
    // fixed, and both parsers read these same strings.
    static const std::vector<std::string> l = [] {
        std::vector<std::string> out;
        out.reserve(kLines);
        std::mt19937 random(5);
        std::uniform_int_distribution<int32_t> point(1000, 99999);
        for (size_t i = 0; i < kLines; ++i)
            out.push_back(std::to_string(point(random)) + ", " + std::to_string(point(random)) + " " +
                          std::to_string(point(random)));
        return out;
    }();
    return l;
}

// Everything but digits separates numbers, so "12, 7 300" yields 12, 7 and 300, and a minus sign
// is passed over. The set drops repeats.
[[gnu::noinline]] std::set<int32_t> plainParse(const std::vector<std::string>& text)
{
    std::set<int32_t> values;
    for (const std::string& line : text) {
        const char* p = line.data();
        const char* end = p + line.size();
        while (p < end) {
            while (p < end && (*p < '0' || *p > '9')) ++p;
            int32_t v = 0;
            // A number too large for int32 is not inserted, but next still points behind its
            // digits, so it is skipped whole. If only separators were left, p is at the end,
            // nothing is parsed and next equals p; the step by one then ends the loop.
            const auto [next, error] = std::from_chars(p, end, v);
            if (error == std::errc()) values.insert(v);
            p = next == p ? p + 1 : next;
        }
    }
    return values;
}

void BM_EchosKillListParse(benchmark::State& state)
{
    const auto& l = lines();
    int64_t skipped = 0;
    for (auto _ : state) benchmark::DoNotOptimize(Program_Merge::echos_kill_set(l, skipped));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kLines));
}

void BM_PlainFromCharsParse(benchmark::State& state)
{
    const auto& l = lines();
    for (auto _ : state) benchmark::DoNotOptimize(plainParse(l));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kLines));
}

BENCHMARK(BM_DuplicateShots)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainPairLoop)->Unit(benchmark::kMillisecond);
// Manual time takes the seconds measured for the peer instead of the wall time around it. The
// fixed iteration count and the manual time both become part of the benchmark's name, which the
// ratio list in main has to repeat.
BENCHMARK(BM_KdTreePairs)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_EchosKillListParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFromCharsParse)->Unit(benchmark::kMillisecond);

// Both sides must find the same: the report's pair lines and the kill sets.
bool crossCheck()
{
    // Pairs are counted by tabs, so the comparison rests on the report having exactly one tab per
    // pair and none elsewhere.
    const std::string report = Program_Merge::shot_duplicates_text(shots());
    int64_t reported = 0;
    for (size_t at = report.find("\t"); at != std::string::npos; at = report.find("\t", at + 1)) ++reported;
    std::vector<double> e(kShots), n(kShots);
    for (int64_t r = 0; r < kShots; ++r) {
        e[size_t(r)] = shots()->getDouble(uint64_t(r), shots()->column_index(Hdr::Easting, -1));
        n[size_t(r)] = shots()->getDouble(uint64_t(r), shots()->column_index(Hdr::Northing, -1));
    }
    const int64_t plain = plainPairs(e, n);
    int64_t skipped = 0;
    const bool sameSets = Program_Merge::echos_kill_set(lines(), skipped) == plainParse(lines());
    const auto tree = runPythonPeer(kKdPairs, {QString::fromStdString(shotsFile())});
    // The first line kept from the script is read as the pair count. A failed run leaves -1, which
    // no count can equal, so the check fails.
    const long long kd = tree.ok && !tree.lines.isEmpty() ? tree.lines.front().toLongLong() : -1;
    if (!tree.ok) std::printf("%s\n", tree.error.c_str());
    std::printf("duplicate pairs: %lld (plain loop %lld, scipy k-d tree %lld); kill sets equal: %s\n",
                (long long)reported, (long long)plain, kd, sameSets ? "yes" : "no");
    return reported == plain && kd == plain && sameSets;
}

}  // namespace

int main(int argc, char** argv)
{
    interleaveRepetitions(argc, argv);
    // Each entry is a label followed by two benchmark names, which must match the registered
    // names, including the suffix of the k-d tree run.
    const std::vector<Ratio> ratios = {
        {"duplicate shots, 20,000 shots vs plain pair loop", "BM_DuplicateShots", "BM_PlainPairLoop"},
        {"duplicate shots, 20,000 shots vs scipy cKDTree.query_pairs", "BM_DuplicateShots",
         "BM_KdTreePairs/iterations:5/manual_time"},
        {"Echos kill list, 10^6 lines vs plain from_chars loop", "BM_EchosKillListParse", "BM_PlainFromCharsParse"},
    };
    return runWithRatios(argc, argv, ratios, kRatioTitle, {crossCheck, nullptr});
}
