// The residual statics job's five stack volumes written through
// `save_stacks` against segyio writing the same traces (five header words,
// IBM samples). Size: VELMORA_BENCH_RS_STACK_BINS (bins per side, default
// 100), 501 samples a trace.

#include "bench/ratioreporter.h"

#include "data/Job/Residual/residualstatics_segy.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/velmora.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <segy.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// With the 4 ms step used below, 501 samples run from 0 to 2000 ms, which is the 4.0 * (kSamples -
// 1) given to MaxTime.
constexpr int32_t kSamples = 501;

// Text that atoi cannot read counts as 0 and is lifted to 2, so "abc" gives 2 bins a side and an
// unset variable gives 100.
int32_t bins()
{
    const char* v = std::getenv("VELMORA_BENCH_RS_STACK_BINS");
    return v ? std::max(2, std::atoi(v)) : 100;
}

std::string& folder()
{
    // Both statics are made on the first call. The directory removes itself at process exit, so
    // the written files stay on disk until then.
    static QTemporaryDir dir(QString::fromStdString(scratchTemplate("/tmp")));
    static std::string path = dir.path().toStdString();
    return path;
}

ResidualStatics_Segy& job()
{
    // Built once and shared by both benchmarks, so they write the same stacks. The object is never
    // deleted, so its destructor does not run.
    static ResidualStatics_Segy* j = [] {
        auto* r = new ResidualStatics_Segy();
        r->m_finishOnDestroy = false;
        r->NumBinX = r->NumBinY = bins();
        r->MinBinX = r->MinBinY = 1;
        r->NumWindowSamples = kSamples;
        r->MaxTime = 4.0 * (kSamples - 1);
        r->allocate_arrays();
        r->initialize_partial3d_stack_arrays();
        // The same sine trace fills all bins of all stacks.
        std::vector<float> s(kSamples);
        for (int32_t k = 0; k < kSamples; ++k) s[size_t(k)] = static_cast<float>(std::sin(0.05 * k));
        for (const auto& stack : r->Stacks)
            for (int32_t x = 0; x < r->NumBinX; ++x)
                for (int32_t y = 0; y < r->NumBinY; ++y) stack->set_trace(x, y, s.data());
        return r;
    }();
    return *j;
}

void BM_StackExport(benchmark::State& state)
{
    ResidualStatics_Segy& j = job();
    // A failed stream drops whatever is sent to it, so messages printed to std::cout during the
    // export cost little and stay out of the report. The clear() after the loop brings the output
    // back for the reporter.
    std::cout.setstate(std::ios::failbit);
    const RootPath out = VelmoraAppData::root_path_of(folder());
    for (auto _ : state) j.save_stacks(out);
    std::cout.clear();
    // Items are traces: 5 * 100 * 100 = 50,000 an iteration at the default size.
    state.SetItemsProcessed(state.iterations() * 5 * j.NumBinX * j.NumBinY);
}

void BM_SegyioStackWrite(benchmark::State& state)
{
    ResidualStatics_Segy& j = job();
    std::vector<float> data(kSamples);
    for (auto _ : state) {
        for (int f = 0; f < 5; ++f) {
            // "w+b" truncates, so later iterations rewrite the same five files.
            segy_file* fp = segy_open((folder() + "/segyio_" + std::to_string(f) + ".sgy").c_str(), "w+b");
            char text[SEGY_TEXT_HEADER_SIZE + 1] = {};
            std::memset(text, ' ', SEGY_TEXT_HEADER_SIZE);
            segy_write_textheader(fp, 0, text);
            char bin[SEGY_BINARY_HEADER_SIZE] = {};
            // The interval is in microseconds, 4000 being 4 ms, and format 1 is IBM float.
            segy_set_bfield(bin, SEGY_BIN_INTERVAL, 4000);
            segy_set_bfield(bin, SEGY_BIN_SAMPLES, kSamples);
            segy_set_bfield(bin, SEGY_BIN_FORMAT, 1);
            segy_write_binheader(fp, bin);
            // Trace i starts at 3600 + i * (240 + 2004) bytes, as 501 samples of four bytes take
            // 2004.
            const long trace0 = SEGY_TEXT_HEADER_SIZE + SEGY_BINARY_HEADER_SIZE;
            const int bsize = segy_trace_bsize(kSamples);
            int i = 0;
            Partial3D_Float& stack = *j.Stacks[static_cast<size_t>(f)];
            // i advances with y, so with 100 bins x = 2, y = 5 is trace 205.
            for (int32_t x = 0; x < j.NumBinX; ++x)
                for (int32_t y = 0; y < j.NumBinY; ++y, ++i) {
                    const float* s = stack.trace_if_present(x, y);
                    char header[SEGY_TRACE_HEADER_SIZE] = {};
                    const int32_t values[] = {x + 1, y + 1, 0, 0, 0};
                    const int fields[] = {181, 185, 189, 193, 197};
                    for (int k = 0; k < 5; ++k) segy_set_field(header, fields[k], values[k]);
                    segy_write_traceheader(fp, i, header, trace0, bsize);
                    // segy_from_native converts in place. Working on a copy keeps the shared stack
                    // in native floats for the next iteration.
                    std::memcpy(data.data(), s, sizeof(float) * kSamples);
                    segy_from_native(1, kSamples, data.data());
                    segy_writetrace(fp, i, data.data(), trace0, bsize);
                }
            segy_close(fp);
        }
    }
    state.SetItemsProcessed(state.iterations() * 5 * j.NumBinX * j.NumBinY);
}

}  // namespace

int main(int argc, char** argv)
{
    static QTemporaryDir home(QString::fromStdString(scratchTemplate("/tmp")));
    // Both variables are set before the application object exists, so settings looked up through
    // them land in the temporary home.
    setenv("HOME", home.path().toUtf8().constData(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8().constData(), 1);
    QCoreApplication app(argc, argv);
    // UseRealTime adds "/real_time" to the reported name, and the ratio below has to spell it the
    // same way.
    benchmark::RegisterBenchmark("BM_StackExport", BM_StackExport)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_SegyioStackWrite", BM_SegyioStackWrite)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    interleaveRepetitions(argc, argv);
    return runWithRatios(argc, argv,
                         {{"five stack volumes vs segyio writing the same traces", "BM_StackExport/real_time",
                           "BM_SegyioStackWrite/real_time"}},
                         "Ratios (time / time of the comparison):");
}
