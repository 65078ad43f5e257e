#pragma once

// Set-up pieces that several benchmark programs share: big-endian fields of
// hand-made SEG-Y files, a plain point table, and standard output kept out
// of the timed loops; the streaming copy the stream benchmarks compare with;
// the plain interpolation loop of the slant-stack benchmarks; a data root of
// its own in a scratch folder, and the main of the programs that show
// windows offscreen on one.

#include "data/Gather/gather.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/arrayinterpolator1d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "bench/ratioreporter.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <time.h>
#include <unistd.h>

namespace Tarnwick {

// A big-endian 16-bit and 32-bit field at p.
inline void be16(uint8_t* p, int32_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

inline void be32(uint8_t* p, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    p[0] = uint8_t(u >> 24);
    p[1] = uint8_t(u >> 16);
    p[2] = uint8_t(u >> 8);
    p[3] = uint8_t(u);
}

// A big-endian SEG-Y file of `traces` traces of `samples` samples in sample
// format `format` (1 IBM, 5 IEEE), 2 ms, blank EBCDIC text: `fill` writes
// each trace's 240 header bytes and samples (zeroed before), written in
// blocks of 10,000 traces so that big files need little memory.
inline bool writeBenchSegy(const std::string& path, int64_t traces, int samples, int format,
                           const std::function<void(int64_t trace, uint8_t* bytes)>& fill)
{
    const size_t bpt = 240 + 4 * size_t(samples);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    std::vector<uint8_t> h(3600, 0);
    std::memset(h.data(), 0x40, 3200);
    be16(h.data() + 3216, 2000);
    be16(h.data() + 3220, samples);
    be16(h.data() + 3224, format);
    bool ok = std::fwrite(h.data(), 1, h.size(), out) == h.size();
    const int64_t perBlock = 10000;
    std::vector<uint8_t> b;
    for (int64_t first = 0; ok && first < traces; first += perBlock) {
        const int64_t n = std::min(perBlock, traces - first);
        b.assign(size_t(n) * bpt, 0);
        for (int64_t i = 0; i < n; ++i) fill(first + i, b.data() + size_t(i) * bpt);
        ok = std::fwrite(b.data(), 1, b.size(), out) == b.size();
    }
    return std::fclose(out) == 0 && ok;
}

// The header map of the shot/station benchmark files: shot and station
// points at bytes 17 and 13, shot and station eastings and northings at 73,
// 77, 81 and 85.
inline std::shared_ptr<SegyDictionary> benchShotStationDictionary()
{
    using namespace SegyType;
    auto d = std::make_shared<SegyDictionary>();
    d->addEntry(Hdr::Shot, Hdr::PointNumber, 16, Int32, Int32, 0, 0);
    d->addEntry(Hdr::Station, Hdr::PointNumber, 12, Int32, Int32, 0, 0);
    d->addEntry(Hdr::Shot, Hdr::Easting, 72, Int32, Float64, 0, 0);
    d->addEntry(Hdr::Shot, Hdr::Northing, 76, Int32, Float64, 0, 0);
    d->addEntry(Hdr::Station, Hdr::Easting, 80, Int32, Float64, 0, 0);
    d->addEntry(Hdr::Station, Hdr::Northing, 84, Int32, Float64, 0, 0);
    return d;
}

// A geometry table of `count` points on line 1: IDs firstID .. firstID +
// count - 1, point numbers 0 .. count - 1, point index 1, its ID map made.
inline std::shared_ptr<Table> benchPointTable(const char* name, int32_t firstID, int32_t count)
{
    auto t = std::make_shared<Table>(name, count);
    const int32_t id = t->column_add(t->id_column_name(), ColumnType::Int32);
    const int32_t line = t->column_add("LineNumber", ColumnType::Int32);
    const int32_t point = t->column_add("PointNumber", ColumnType::Int32);
    const int32_t index = t->column_add("PointIndex", ColumnType::Int32);
    for (int32_t r = 0; r < count; ++r) {
        t->putInt32(uint64_t(r), id, firstID + r);
        t->putInt32(uint64_t(r), line, 1);
        t->putInt32(uint64_t(r), point, r);
        t->putInt32(uint64_t(r), index, 1);
    }
    t->prepMapID();
    return t;
}

// Standard output dropped while it lives: the stream has no buffer, so the
// progress lines of the code under test are not even formatted.
struct QuietStdout {
    std::streambuf* saved = std::cout.rdbuf(nullptr);
    ~QuietStdout()
    {
        std::cout.rdbuf(saved);
        std::cout.clear();
    }
};

// The program's scratch folder, set by its main.
inline std::string& benchScratch()
{
    static std::string s;
    return s;
}

// The start of a ratio program's main: benchScratch() made (removed when
// this ends) and the flags' repetitions interleaved.
class BenchScratchFolder {
public:
    BenchScratchFolder(int& argc, char**& argv)
        : m_dir(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())))
    {
        benchScratch() = m_dir.path().toStdString();
        interleaveRepetitions(argc, argv);
    }

private:
    QTemporaryDir m_dir;
};

// Standard output sent to /dev/null at the descriptor (C stdio too) from
// quietStdoutFd(true) to quietStdoutFd(false).
inline void quietStdoutFd(bool on)
{
    static int saved = -1;
    std::fflush(stdout);
    std::cout.flush();
    if (on) {
        saved = dup(1);
        std::freopen("/dev/null", "w", stdout);
    } else if (saved >= 0) {
        dup2(saved, 1);
        close(saved);
        saved = -1;
    }
}

// The size of a file in bytes; 0 when it is missing.
inline int64_t benchFileBytes(const std::string& path)
{
    return VelmoraFileSystem::instance().file_size(VelmoraAppData::root_path_of(path));
}

// Standard output written into memory and thrown away while it lives (the
// lines are still formatted, as they are in a run that prints them).
class StdoutToMemory {
public:
    StdoutToMemory() : m_old(std::cout.rdbuf(m_sink.rdbuf())) {}
    ~StdoutToMemory() { std::cout.rdbuf(m_old); }
    StdoutToMemory(const StdoutToMemory&) = delete;
    StdoutToMemory& operator=(const StdoutToMemory&) = delete;

private:
    std::ostringstream m_sink;
    std::streambuf* m_old;
};

// The CPU time the whole process has spent so far (user and system, every
// thread), in seconds.
inline double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Runs `work` once an iteration and takes as the iteration's time the CPU
// time the whole process spent on it (the run's name ends in
// "/manual_time"): what the work costs the machine, helpers included,
// rather than how long it takes. The run must be registered UseManualTime.
template <typename Work>
void processCpuLoop(benchmark::State& state, Work&& work)
{
    for (auto _ : state) {
        const double start = processCpuSeconds();
        work();
        state.SetIterationTime(processCpuSeconds() - start);
    }
}

// The memory-bandwidth reference of the stream benchmarks: every trace of
// the gather's first `traces` traces copied once (memcpy of `samples`
// samples) per iteration.
inline void streamingCopyLoop(benchmark::State& state, Gather& g, int32_t traces, int32_t samples)
{
    std::vector<const float*> from;
    for (int32_t i = 0; i < traces; ++i) from.push_back(g.getTrace(i, false)->getSamples()->m_data);
    std::vector<float> scratch(static_cast<size_t>(traces) * static_cast<size_t>(samples));
    for (auto _ : state) {
        float* to = scratch.data();
        for (const float* x : from) {
            std::memcpy(to, x, sizeof(float) * static_cast<size_t>(samples));
            to += samples;
        }
        benchmark::ClobberMemory();
    }
}

// The plain-loop reference of the slant stacks: a prepared cubic
// interpolator over each trace of the gather (its working samples, or with
// `stored` the samples as stored, leaving the traces as they are), and the
// traces' offsets.
struct BenchTraceInterpolators {
    std::vector<CubicArrayInterpolator1D> interpolators;
    std::vector<double> offsets;
};

inline BenchTraceInterpolators benchTraceInterpolators(Gather& g, bool stored)
{
    // The interpolators can be neither copied nor moved: the vector is made
    // at its size at once.
    BenchTraceInterpolators r{std::vector<CubicArrayInterpolator1D>(size_t(g.traceCount())), {}};
    const int32_t offset = g.headerIndex("Trace", "Offset");
    for (int t = 0; t < g.traceCount(); ++t) {
        const auto trace = g.getTrace(t, false);
        r.interpolators[size_t(t)].set_array(stored ? trace->m_samples : trace->getSamples(), 0.0f, trace->m_sampleInterval);
        r.interpolators[size_t(t)].prepare();
        r.offsets.push_back(trace->getHeader(offset));
    }
    return r;
}

// A data root of its own for one benchmark program, in a scratch folder
// removed at the end, with HOME and XDG_CONFIG_HOME (and XDG_RUNTIME_DIR
// where it is unset) pointed into it, and Qt's messages kept to findings.
// `open` makes the program's data on it (after the application object, where
// the program makes one).
class BenchDataRoot {
public:
    BenchDataRoot()
        : m_dir(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString()))),
          m_path(m_dir.path().toStdString())
    {
        keepQtFindings();
        setenv("HOME", m_path.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_path + "/.config").c_str(), 1);
        keepRuntimeFolder(m_path + "/.runtime");
    }
    BenchDataRoot(const BenchDataRoot&) = delete;
    BenchDataRoot& operator=(const BenchDataRoot&) = delete;
    void open() const { VelmoraAppData::instance(m_path); }
    const std::string& path() const { return m_path; }

private:
    QTemporaryDir m_dir;
    std::string m_path;
};

// The main of a benchmark program whose windows are shown offscreen on a
// data root of its own: `root` gets the root's path before anything is made,
// the application (of type App) comes up offscreen and the program's data is
// made on the root; `setUp` runs once the flags are read (false makes the exit
// code 1), `afterRatios` (where given) prints the program's own figures after
// the ratios, and `tearDown` drops the program's windows and data with
// standard output quiet, while the application still lives. Returns the exit
// code.
template <class App>
int runOffscreenWithRatios(int argc, char** argv, std::string& root, const std::vector<Ratio>& ratios,
                           std::function<bool()> setUp, const std::function<void()>& tearDown,
                           std::function<void(const RatioReporter&)> afterRatios = {})
{
    const BenchDataRoot data;
    root = data.path();
    offscreenQt();
    App app(argc, argv);
    data.open();
    interleaveRepetitions(argc, argv);
    RatioSteps steps;
    steps.beforeRuns = std::move(setUp);
    steps.afterRatios = std::move(afterRatios);
    const int code = runWithRatios(argc, argv, ratios, kRatioTitle, steps);
    {
        QuietStdout quiet;
        tearDown();
    }
    return code;
}

}  // namespace Tarnwick
