// Well logs, uphole text files and gravity volume imports:
// - WellLogParser::setFileName of a 50 MB LAS file (10 curves x 5 x 10^5
//   rows), against reading the same file line by line without parsing and
//   against numpy.loadtxt of its data block through /usr/bin/python3 (the
//   curve values checked against ours before the runs);
// - UpholeSurvey::ascii_read_f1 of a file of 10^5 lines, against the same
//   line read;
// - GravityModel::volume_import on 200 x 200 x 40 prisms from an
//   Interpolator3D of 10^6 points, against a plain loop of the same
//   interpolate_local calls.
#include "bench/pythonpeer.h"
#include "bench/ratioreporter.h"
#include "data/Gravity/gravitymodel.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Uphole/upholesurvey.h"
#include "data/WellLog/welllogparser.h"
#include "data/Shared/velmora.h"
#include "tests/tools/setup_saves.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// While an instance lives, everything written through std::cout lands in sink and is dropped with
// it. The member order matters: old is initialised from sink.rdbuf(), so sink must be constructed
// first. The destructor puts the old buffer back before sink is destroyed, so std::cout is not
// left pointing at a dead buffer.
struct Quiet {
    std::stringstream sink;
    std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
    ~Quiet() { std::cout.rdbuf(old); }
};

constexpr int32_t kCurves = 10;
constexpr int32_t kRows = 500000;
constexpr int32_t kF1Lines = 100000;

// The scratch files, written once per run.
struct Files {
    // Must stay the first member, because the initialisers of las and f1 below call dir.path().
    QTemporaryDir dir{QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString()))};
    std::string las = dir.path().toStdString() + "/big.las";
    std::string f1 = dir.path().toStdString() + "/f1.txt";

    Files()
    {
        std::vector<std::string> lines = {"~VERSION INFORMATION", " VERS.  2.0 : version", " WRAP.  NO : wrap",
                                          "~WELL INFORMATION", " STRT.M 0 : start", " STEP.M 0.1 : step",
                                          " NULL.  -999.25 : null", "~CURVE INFORMATION", " DEPT.M  : depth"};
        // Starts at 1 because DEPT, already in the list, is curve 0. C1 to C9 bring the total to
        // kCurves.
        for (int32_t c = 1; c < kCurves; ++c) lines.push_back(" C" + std::to_string(c) + ".US/M  : curve");
        lines.push_back("~ASCII LOG DATA");
        // The list holds 19 header lines here (9 fixed, 9 curves, the ~ASCII line), so this makes
        // room for 500,019 and the rows are added without reallocating.
        lines.reserve(lines.size() + kRows);
        for (int32_t r = 0; r < kRows; ++r) {
            std::string row = format_c("%10.4f", r * 0.1);
            // For r = 1000 and c = 1 the remainder is 3, giving 101.03 beside a depth of 100.0.
            // Values run from 101 to 118.96, so none meets the NULL value -999.25. A row has 10 +
            // 9 x 10 = 100 characters, which makes the 50 MB.
            for (int32_t c = 1; c < kCurves; ++c) row += format_c(" %9.4f", 100.0 + c + (r % 997) * 0.01);
            lines.push_back(std::move(row));
        }
        VELMORA_SETUP(VelmoraFileSystem::instance().text_save(VelmoraAppData::root_path_of(las), lines));
        lines.clear();
        // i = 50 gives the empty line, i = 51 gives "1051.5,2051.25", and i = 52 to 99 give
        // "2.5,4.125" to "49.5,98.125". The 10^5 lines form 2,000 such blocks.
        for (int32_t i = 0; i < kF1Lines; ++i) {
            // Blocks of 50 lines: an empty line, the coordinates, 48 samples.
            if (i % 50 == 0) lines.emplace_back();
            else if (i % 50 == 1) lines.push_back(format_c("%d.5,%d.25", 1000 + i, 2000 + i));
            else lines.push_back(format_c("%d.5,%d.125", i % 50, (i % 50) * 2));
        }
        VELMORA_SETUP(VelmoraFileSystem::instance().text_save(VelmoraAppData::root_path_of(f1), lines));
    }
};

Files& files()
{
    // Built on the first call and kept until the program exits. The benchmarks call files() ahead
    // of their timed loops, so writing the files is not counted in any run.
    static Files f;
    return f;
}

void lineRead(benchmark::State& state, const std::string& path)
{
    for (auto _ : state) {
        // A fresh vector in each iteration keeps the cost of allocating the lines in the time,
        // instead of reusing the capacity of the previous read.
        std::vector<std::string> lines;
        VelmoraFileSystem::instance().text_read(VelmoraAppData::root_path_of(path), lines, true);
        benchmark::DoNotOptimize(lines.data());
    }
}

void BM_LasRead(benchmark::State& state)
{
    const std::string path = files().las;
    for (auto _ : state) {
        // Building and destroying the parser are part of the measured time, since it lives inside
        // the loop. A read that is not valid, or has another row count, is reported as an error.
        WellLogParser p;
        p.setFileName(VelmoraAppData::root_path_of(path));
        if (!p.Valid || p.Length != kRows) state.SkipWithError("LAS file not read");
        benchmark::DoNotOptimize(p.Curves.data());
    }
}
BENCHMARK(BM_LasRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LasLineRead(benchmark::State& state)
{
    lineRead(state, files().las);
}
BENCHMARK(BM_LasLineRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// The data block: every line after "~A"; the sum of every curve follows the
// time when argv[2] is "check".
const char* kNumpyLas = R"(
import sys, time, numpy as np
with open(sys.argv[1]) as f:
    skip = next(i for i, line in enumerate(f) if line.startswith('~A')) + 1
t0 = time.perf_counter()
a = np.loadtxt(sys.argv[1], skiprows=skip)
t = time.perf_counter() - t0
print(t)
if sys.argv[2] == 'check':
    print(a.shape[0])
    for c in range(a.shape[1]):
        print(repr(float(a[:, c].sum())))
)";

void BM_LasNumpyLoadtxt(benchmark::State& state)
{
    // The time the script prints spans np.loadtxt alone: starting Python, importing numpy and
    // looking for the ~A line come before its clock starts.
    pythonPeerLoop(state, kNumpyLas, {QString::fromStdString(files().las), ""});
}
BENCHMARK(BM_LasNumpyLoadtxt)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

bool numpyAgrees()
{
    const auto run = runPythonPeer(kNumpyLas, {QString::fromStdString(files().las), "check"});
    // Expects the row count in lines[0] and the sum of curve c in lines[c + 1], so 11 lines for
    // ten curves. The time the script prints first is not among them.
    if (!run.ok || run.lines.size() != kCurves + 1) {
        std::printf("numpy.loadtxt did not run: %s\n", run.error.c_str());
        return false;
    }
    WellLogParser p;
    p.setFileName(VelmoraAppData::root_path_of(files().las));
    bool ok = p.Valid && p.Length == kRows && run.lines[0].toInt() == kRows &&
              p.Curves.size() == size_t(kCurves);
    // Testing ok first keeps the loop from indexing Curves when the counts above disagreed, and
    // ends it at the first curve that differs.
    for (int32_t c = 0; ok && c < kCurves; ++c) {
        double sum = 0.0;
        for (int32_t r = 0; r < kRows; ++r) sum += p.Curves[size_t(c)]->Values->m_data[r];
        const double theirs = run.lines[c + 1].toDouble();
        // The tolerance is relative because numpy may add in another order than this running sum,
        // which rounds differently. The depths sum to about 1.25e10, so they may differ by about
        // 12.5. The 1.0 keeps the limit from shrinking to nothing for sums near zero.
        if (std::fabs(sum - theirs) > 1e-9 * std::max(1.0, std::fabs(sum))) {
            std::printf("LAS curve %d: our sum %.17g, numpy's %.17g\n", c, sum, theirs);
            ok = false;
        }
    }
    std::printf("LAS curves against numpy.loadtxt: %s\n", ok ? "the same" : "different");
    return ok;
}

void BM_F1Read(benchmark::State& state)
{
    const std::string path = files().f1;
    Quiet quiet;
    for (auto _ : state) {
        // The braces matter: with empty parentheses after the type, this line would declare a
        // function instead of a survey.
        UpholeSurvey survey(std::shared_ptr<Buffer>{});
        survey.ascii_read_f1(path, false);
        benchmark::DoNotOptimize(survey.m_locations.data());
    }
}
BENCHMARK(BM_F1Read)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_F1LineRead(benchmark::State& state)
{
    lineRead(state, files().f1);
}
BENCHMARK(BM_F1LineRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- gravity volume import -------------------------------------------------------------

constexpr int32_t kSide = 200;
constexpr int32_t kLayers = 40;
constexpr double kCell = 10.0;

struct ImportSetup {
    // Declared ahead of model and source so that it is destroyed after them, and the folder
    // outlives the model that was given a path in it.
    QTemporaryDir dir{QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString()))};
    std::shared_ptr<GravityModel> model;
    std::shared_ptr<Interpolator3D> source;

    ImportSetup()
    {
        Quiet quiet;
        model = std::make_shared<GravityModel>("M", VelmoraAppData::root_path_of(dir.path().toStdString() + "/M"),
                                               0.0, 0.0, kCell, kSide, kSide,
                                               80, 0.0, 3.0, kLayers, nullptr, 1.0);
        auto tzz = model->grid_get("Tzz");
        tzz->valid->fill(true);
        const auto centre = model->volume_get("PrismCenterZ");
        // The limits start reversed so that the first layer replaces both. Only the column at node
        // (0, 0) is read.
        double zMin = 1e30, zMax = -1e30;
        for (int32_t k = 0; k < kLayers; ++k) {
            zMin = std::min(zMin, double(centre->get(0, 0, k)));
            zMax = std::max(zMax, double(centre->get(0, 0, k)));
        }
        // 250 x 100 profiles of 40 samples over the model's extent.
        source = std::make_shared<Interpolator3D>(kCell, 2.0 * kCell, 0.1 * kCell);
        // Eastings reach 249 x 8 = 1992 and northings 99 x 20 = 1980, against a last model node at
        // 1990. Dividing by 39.0 puts sample 0 at zMin and sample 39 at zMax.
        for (int32_t a = 0; a < 250; ++a)
            for (int32_t b = 0; b < 100; ++b)
                for (int32_t s = 0; s < 40; ++s)
                    source->add(a * 8.0, b * 20.0, zMin + (zMax - zMin) * s / 39.0, 1500.0 + s * 10.0 + a);
    }
};

ImportSetup& importSetup()
{
    // Both gravity benchmarks share this one model and point set, built by whichever asks first,
    // outside its timed loop.
    static ImportSetup s;
    return s;
}

void BM_VolumeImport(benchmark::State& state)
{
    auto& s = importSetup();
    Quiet quiet;
    for (auto _ : state) {
        s.model->volume_import(s.source, "Imported");
        benchmark::DoNotOptimize(s.model->volumes.size());
    }
}
BENCHMARK(BM_VolumeImport)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainInterpolateLoop(benchmark::State& state)
{
    auto& s = importSetup();
    // Fetched once before the loop, so the lookup by name is not timed.
    const auto centre = s.model->volume_get("PrismCenterZ");
    for (auto _ : state) {
        double sum = 0.0;
        for (int32_t k = 0; k < kLayers; ++k)
            for (int32_t i = 0; i < kSide; ++i)
                for (int32_t j = 0; j < kSide; ++j) {
                    bool found = false;
                    // The result is added whether or not found is set. Passing the sum to
                    // DoNotOptimize below keeps the compiler from dropping the calls.
                    sum += s.source->interpolate_local(i * kCell, j * kCell, centre->get(i, j, k), 1.5 * kCell, found);
                }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PlainInterpolateLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    interleaveRepetitions(argc, argv);
    // Each entry holds a title, the measured run and its reference. The run names must match the
    // registrations above, suffixes included: UseRealTime adds "/real_time", and Iterations(2)
    // with UseManualTime adds "/iterations:2/manual_time". Changing a registration means changing
    // its name here.
    const std::vector<Ratio> ratios = {
        {"LAS read, 10 curves x 5 x 10^5 rows, vs line read of the file", "BM_LasRead/real_time",
         "BM_LasLineRead/real_time"},
        {"LAS read, 10 curves x 5 x 10^5 rows, vs numpy.loadtxt of its data", "BM_LasRead/real_time",
         "BM_LasNumpyLoadtxt/iterations:2/manual_time"},
        {"F1 read, 10^5 lines, vs line read of the file", "BM_F1Read/real_time", "BM_F1LineRead/real_time"},
        {"volume_import 200x200x40 from 10^6 points vs plain interpolate_local loop", "BM_VolumeImport/real_time",
         "BM_PlainInterpolateLoop/real_time"},
    };
    RatioSteps steps;
    steps.beforeRuns = numpyAgrees;
    return runWithRatios(argc, argv, ratios, "Ratios (time / time of the comparison; below 1 = faster)", steps);
}
