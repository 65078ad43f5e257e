// The disk-backed volume of 500 x 500 traces of 1000 samples (250,000
// traces, 1 GB of samples): building it (traces added, flushed, indexed, the
// planes written) side by side with a bare loop that inserts the same trace
// BLOBs in one transaction through libsqlite3 and with a sequential write of
// the same bytes; opening it with its 16-bit memory load side by side with a
// bare SELECT of every trace BLOB and a sequential read of the same bytes.
// All files live in one temporary folder, on /dev/shm where there is one.
// VELMORA_BENCH_DISK_LINES (500) sets the inlines and crosslines for a
// shorter run. Prints the ratios after the runs.
#include "bench/ratioreporter.h"
#include "data/Seismic/partial3d_disk.h"
#include "data/Seismic/partial3d_short.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/velmora.h"
#include "tests/tools/setup_saves.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

constexpr int32_t kSamples = 1000;

int32_t lines()
{
    // The environment is read once, on the first call, so the survey, the line numbers derived
    // from it and the trace count check agree for the whole run. Text that is not a number gives
    // 0, and zero or a negative value falls back to 500.
    static const int32_t n = [] {
        const char* v = std::getenv("VELMORA_BENCH_DISK_LINES");
        const int n = v ? std::atoi(v) : 500;
        return n > 0 ? n : 500;
    }();
    return n;
}

std::string& folder()
{
    static std::string path;
    return path;
}

std::string pathOf(const char* name) { return folder() + "/" + name; }

// traces[t] and records[t] describe the same trace, with t = inline * n + crossline. The
// benchmarks recover both line numbers from t alone, so this order must not change.
struct Survey {
    std::vector<std::shared_ptr<Array_Float_1D>> traces;  // inline-major
    std::vector<std::shared_ptr<Buffer>> records;         // the trace BLOBs
    // Sum of the record lengths, line numbers included. It is the byte count behind the throughput
    // figures and the sum that BM_BareSelect must reach.
    int64_t bytes = 0;
};

const Survey& survey()
{
    // Built on the first call and kept until exit, which the SQLITE_STATIC binding in
    // BM_BareInsert relies on. Samples and records are both held, about 2 GB at 500 lines.
    static const Survey s = [] {
        Survey out;
        const int32_t n = lines();
        for (int32_t il = 0; il < n; ++il)
            for (int32_t xl = 0; xl < n; ++xl) {
                auto t = std::make_shared<Array_Float_1D>(kSamples);
                // The phase depends on both lines, so neighbouring traces differ. Sample 10 of
                // inline 2, crossline 3 is 1000 * sin(0.5 + 0.08).
                for (int32_t k = 0; k < kSamples; ++k)
                    t->m_data[k] = 1000.0f * std::sin(0.05f * float(k) + 0.01f * float(il + 2 * xl));
                // The record starts with the 8 bytes of the two line numbers, followed by the
                // serialized trace. position() is then the number of bytes written, and that is
                // the length the inserts and file writes use, not the 4100 given here.
                auto b = std::make_shared<Buffer>(4100);
                b->putInt32(il);
                b->putInt32(xl);
                t->serialize(b);
                out.bytes += int64_t(b->position());
                out.traces.push_back(t);
                out.records.push_back(b);
            }
        return out;
    }();
    return s;
}

void removeDatabase(const std::string& path)
{
    // SQLite's side files go with the database, as a journal or write-ahead log left behind could
    // be applied to a new file of the same name. Removing a name that does not exist fails, which
    // is ignored.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) std::remove((path + suffix).c_str());
}

// The volume is a local object, so its destruction is part of the time that BM_DiskVolumeBuild
// measures.
void build(const std::string& path)
{
    Partial3D_Disk_SegyImport record;
    record.m_path = VelmoraAppData::root_path_of(path);
    Partial3D_Disk volume(record, kSamples);
    const Survey& s = survey();
    const int32_t n = lines();
    // With n = 500, t = 1234 gives inline 2 and crossline 234, the inverse of the nested loops in
    // survey.
    for (size_t t = 0; t < s.traces.size(); ++t)
        volume.add_trace(int32_t(t) / n, int32_t(t) % n, s.traces[t]);
    VELMORA_SETUP(volume.finished_adding());
}

// The volume's progress lines are not part of the table.
template <typename F>
void quietly(F&& f)
{
    // A stream with badbit set drops what is inserted, and clear() makes it usable again. Output
    // through stdio would still appear.
    std::cout.setstate(std::ios::badbit);
    f();
    std::cout.clear();
}

void BM_DiskVolumeBuild(benchmark::State& state)
{
    // Forces the synthesis before the clock starts; otherwise the first iteration would pay for
    // it.
    survey();
    const std::string path = pathOf("build.db");
    for (auto _ : state) {
        state.PauseTiming();
        removeDatabase(path);
        state.ResumeTiming();
        quietly([&] { build(path); });
    }
    removeDatabase(path);
    state.SetBytesProcessed(int64_t(state.iterations()) * survey().bytes);
}

void exec(sqlite3* db, const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", message ? message : "?");
        sqlite3_free(message);
    }
}

void BM_BareInsert(benchmark::State& state)
{
    const Survey& s = survey();
    const std::string path = pathOf("bare.db");
    const int32_t n = lines();
    for (auto _ : state) {
        state.PauseTiming();
        removeDatabase(path);
        state.ResumeTiming();
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        exec(db, "CREATE TABLE Traces (ID1 INTEGER, ID2 INTEGER, Data BLOB)");
        // One transaction around the loop; without it each insert would be committed by itself and
        // the commits would dominate the time.
        exec(db, "BEGIN IMMEDIATE TRANSACTION");
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO Traces (ID1,ID2, Data) VALUES (?,?,?);", -1, &insert, nullptr);
        for (size_t t = 0; t < s.records.size(); ++t) {
            sqlite3_bind_int64(insert, 1, int64_t(t) / n);
            sqlite3_bind_int64(insert, 2, int64_t(t) % n);
            // SQLITE_STATIC lets SQLite read the record in place instead of copying it, which
            // holds because the survey's records outlive the statement. Bind positions count from
            // 1.
            sqlite3_bind_blob(insert, 3, s.records[t]->data(), int(s.records[t]->position()), SQLITE_STATIC);
            sqlite3_step(insert);
            // A stepped statement must be reset before new values can be bound to it.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        exec(db, "COMMIT");
        sqlite3_close(db);
    }
    removeDatabase(path);
    state.SetBytesProcessed(int64_t(state.iterations()) * s.bytes);
}

void BM_SequentialWrite(benchmark::State& state)
{
    const Survey& s = survey();
    const std::string path = pathOf("plain.bin");
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        for (const auto& r : s.records) std::fwrite(r->data(), 1, r->position(), f);
        std::fclose(f);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * s.bytes);
}

// One built volume for the open and the two reads.
const std::string& builtVolume()
{
    // Runs once, for whichever of open, select or read comes first. The callers ask for it before
    // their loops, so the build stays outside the time. It leaves open.db and, with the same
    // record bytes, plain_read.bin.
    static const std::string path = [] {
        const std::string p = pathOf("open.db");
        quietly([&] { build(p); });
        std::FILE* f = std::fopen(pathOf("plain_read.bin").c_str(), "wb");
        for (const auto& r : survey().records) std::fwrite(r->data(), 1, r->position(), f);
        std::fclose(f);
        return p;
    }();
    return path;
}

void BM_DiskVolumeOpen(benchmark::State& state)
{
    const std::string& path = builtVolume();
    for (auto _ : state) {
        std::shared_ptr<Partial3D_Disk> v;
        quietly([&] { v = std::make_shared<Partial3D_Disk>(VelmoraAppData::root_path_of(path)); });
        // The comparison holds only if the open really filled the memory copy, so a missing copy
        // or a wrong trace count (250,000 expected at 500 lines) fails the run.
        if (!v->m_memory || v->m_memory->trace_count() != lines() * lines()) state.SkipWithError("no memory copy");
        benchmark::DoNotOptimize(v.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * survey().bytes);
}

void BM_BareSelect(benchmark::State& state)
{
    const std::string& path = builtVolume();
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(db, "SELECT Data FROM Traces ORDER BY ID1 ASC, ID2 ASC", -1, &select, nullptr);
        int64_t bytes = 0;
        while (sqlite3_step(select) == SQLITE_ROW) {
            const void* blob = sqlite3_column_blob(select, 0);
            bytes += sqlite3_column_bytes(select, 0);
            benchmark::DoNotOptimize(blob);
        }
        sqlite3_finalize(select);
        sqlite3_close(db);
        // The BLOBs that the volume stored must add up to the length of the bare records,
        // otherwise the two sides would not move the same amount of data.
        if (bytes != survey().bytes) state.SkipWithError("wrong byte count");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * survey().bytes);
}

void BM_SequentialRead(benchmark::State& state)
{
    // Called for its side effect, plain_read.bin; the returned path is not needed.
    builtVolume();
    std::vector<char> block(1 << 20);
    for (auto _ : state) {
        std::FILE* f = std::fopen(pathOf("plain_read.bin").c_str(), "rb");
        int64_t bytes = 0;
        for (size_t got; (got = std::fread(block.data(), 1, block.size(), f)) > 0;) bytes += int64_t(got);
        std::fclose(f);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * survey().bytes);
}

// One iteration in each of three repetitions. Both counts become part of the benchmark's name,
// which main spells out to find the runs.
BENCHMARK(BM_DiskVolumeBuild)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_BareInsert)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_SequentialWrite)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_DiskVolumeOpen)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_BareSelect)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_SequentialRead)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())));
    folder() = dir.path().toStdString();
    interleaveRepetitions(argc, argv);
    // Must match the Iterations and Repetitions of the registrations; otherwise the ratios would
    // look for names that no run has.
    const std::string runs = "/iterations:1/repeats:3";
    return runWithRatios(argc, argv,
                         {
                             {"disk volume build vs bare BLOB insert", "BM_DiskVolumeBuild" + runs,
                              "BM_BareInsert" + runs},
                             {"disk volume build vs sequential write", "BM_DiskVolumeBuild" + runs,
                              "BM_SequentialWrite" + runs},
                             {"disk volume open with memory load vs bare BLOB select", "BM_DiskVolumeOpen" + runs,
                              "BM_BareSelect" + runs},
                             {"disk volume open with memory load vs sequential read", "BM_DiskVolumeOpen" + runs,
                              "BM_SequentialRead" + runs},
                         });
}
