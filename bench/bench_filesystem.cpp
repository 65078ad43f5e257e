// The guarded reads and saves of the file layer (lock file, process mutex,
// statistics) against the same bytes moved with plain open/pread/pwrite/close,
// in one run. The files live in a data root in the system's temporary
// folder, and stay in the page cache. Prints the ratios.
#include "bench/ratioreporter.h"
#include "data/Shared/buffer.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// The ranges read and saved wrap around inside this size, so it has to stay larger than any count
// given to nextOffset.
constexpr uint64_t kFileBytes = 1 << 20;
constexpr uint64_t kSmallRead = 4096;
// The record benchmarks compare the length they get with this number, and main writes the record
// with it, so the file and the checks change together.
constexpr uint64_t kRecordBytes = 1000;
// Reads walk the file in steps of a prime number of pages, so that they do
// not repeat one range.
constexpr uint64_t kStride = 7 * 4096;

// The path helpers read this string at each call, so main assigns the temporary folder before it
// writes the files or starts the runs.
std::string& folder()
{
    static std::string f;
    return f;
}

std::string dataPath() { return folder() + "/data.bin"; }
std::string recordPath() { return folder() + "/record.data"; }

// Creates or truncates the file and fills it with a repeating byte pattern: index 0 gives 7, index
// 1 gives 138, and index 2 gives 269, which the cast cuts to 13. If the file cannot be opened it
// returns without writing, and the plain reads then end with their own error.
void writePlain(const std::string& path, uint64_t bytes)
{
    std::vector<uint8_t> data(bytes);
    for (uint64_t i = 0; i < bytes; ++i) data[i] = uint8_t(i * 131 + 7);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    benchmark::DoNotOptimize(::write(fd, data.data(), data.size()));
    ::close(fd);
}

// Advances the caller's position and returns it, so the first range starts at 28672 and not at 0.
// With a count of 4096 the modulus is 1044480, or 255 pages; 7 and 255 share no factor, so 255
// different page-aligned offsets come up before one repeats. The largest is page 254, whose range
// ends at 1044480, inside the file. A count equal to kFileBytes would make the modulus zero.
uint64_t nextOffset(uint64_t& at, uint64_t count)
{
    at = (at + kStride) % (kFileBytes - count);
    return at;
}

// ---- small ranged reads ------------------------------------------------------------

void BM_GuardedSmallRead(benchmark::State& state)
{
    auto& fs = VelmoraFileSystem::instance();
    auto buffer = std::make_shared<Buffer>(kSmallRead);
    uint64_t at = 0;
    // The path is resolved before the loop, so the time per iteration holds the read itself and
    // not the path lookup.
    const RootPath path = VelmoraAppData::root_path_of(dataPath());
    for (auto _ : state) {
        if (!fs.buffer_read_fill_buffer(path, nextOffset(at, kSmallRead), kSmallRead, buffer)) {
            state.SkipWithError("guarded read failed");
            return;
        }
        benchmark::DoNotOptimize(buffer->data());
    }
    // The plain counterpart counts its bytes the same way, so the two throughputs can be compared
    // as well as the times.
    state.SetBytesProcessed(int64_t(state.iterations() * kSmallRead));
}

// What a guarded read does without the guards: open, read the range, close.
void BM_PlainSmallRead(benchmark::State& state)
{
    std::vector<uint8_t> buffer(kSmallRead);
    uint64_t at = 0;
    const std::string path = dataPath();
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // After a failed open fd is -1 and pread returns -1 as well, so the one length test below
        // catches both failures, and a short read too.
        const ssize_t got = ::pread(fd, buffer.data(), kSmallRead, off_t(nextOffset(at, kSmallRead)));
        ::close(fd);
        if (got != ssize_t(kSmallRead)) {
            state.SkipWithError("pread failed");
            return;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kSmallRead));
}

// ---- whole small files (records) ----------------------------------------------------

void BM_GuardedFileRead(benchmark::State& state)
{
    auto& fs = VelmoraFileSystem::instance();
    const RootPath path = VelmoraAppData::root_path_of(recordPath());
    for (auto _ : state) {
        bool ok = false;
        auto b = fs.buffer_read_file(path, &ok);
        // The flag is tested first, so the buffer is not dereferenced after a failed read.
        if (!ok || b->length() != kRecordBytes) {
            state.SkipWithError("guarded file read failed");
            return;
        }
        benchmark::DoNotOptimize(b->data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kRecordBytes));
}

// Takes the size from fstat and allocates the vector inside the loop, as a reader that does not
// know the length beforehand has to.
void BM_PlainFileRead(benchmark::State& state)
{
    const std::string path = recordPath();
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // The braces zero the struct, so a failed fstat leaves a size of 0 and the length test
        // below ends the run.
        struct stat info {};
        ::fstat(fd, &info);
        std::vector<uint8_t> bytes(size_t(info.st_size));
        const ssize_t got = ::read(fd, bytes.data(), bytes.size());
        ::close(fd);
        if (got != ssize_t(kRecordBytes)) {
            state.SkipWithError("read failed");
            return;
        }
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kRecordBytes));
}

// ---- small saves in place ------------------------------------------------------------

void BM_GuardedSmallSave(benchmark::State& state)
{
    auto& fs = VelmoraFileSystem::instance();
    auto buffer = std::make_shared<Buffer>(kSmallRead);
    uint64_t at = 0;
    const RootPath path = VelmoraAppData::root_path_of(dataPath());
    for (auto _ : state) {
        // The offsets stay within the existing file, so saves overwrite bytes without changing its
        // 1 MiB length.
        if (!fs.buffer_save(path, nextOffset(at, kSmallRead), kSmallRead, buffer, false)) {
            state.SkipWithError("guarded save failed");
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kSmallRead));
}

// The comparison for the guarded save: same offsets and byte count, with open and close paid in
// each iteration.
void BM_PlainSmallSave(benchmark::State& state)
{
    std::vector<uint8_t> buffer(kSmallRead);
    uint64_t at = 0;
    const std::string path = dataPath();
    for (auto _ : state) {
        // Without O_CREAT a missing file shows up as an error, and without O_TRUNC the bytes
        // around the written range survive.
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        const ssize_t put = ::pwrite(fd, buffer.data(), kSmallRead, off_t(nextOffset(at, kSmallRead)));
        ::close(fd);
        if (put != ssize_t(kSmallRead)) {
            state.SkipWithError("pwrite failed");
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kSmallRead));
}

}  // namespace

// The registered names are the function names, and main looks the results up by them, so renaming
// a function means changing its string there.
BENCHMARK(BM_GuardedSmallRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainSmallRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GuardedFileRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainFileRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GuardedSmallSave)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainSmallSave)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // Removes the folder when it goes out of scope, so it has to live until the runs are over.
    QTemporaryDir dir;
    folder() = dir.path().toStdString();
    // The run's own home, whose folder is the data root: the files the
    // program reads and saves lie in one, opened beneath it.
    setenv("HOME", folder().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder() + "/.config").c_str(), 1);
    // Comes after both variables are set, so a lookup of the home or configuration folder from
    // here on finds the temporary one.
    VelmoraAppData::instance(folder());
    writePlain(dataPath(), kFileBytes);
    writePlain(recordPath(), kRecordBytes);
    return runWithRatios(argc, argv,
                         {
                             {"guarded 4 KiB read vs open/pread/close", "BM_GuardedSmallRead", "BM_PlainSmallRead"},
                             {"guarded 1000-byte file read vs open/read/close", "BM_GuardedFileRead",
                              "BM_PlainFileRead"},
                             {"guarded 4 KiB save in place vs open/pwrite/close", "BM_GuardedSmallSave",
                              "BM_PlainSmallSave"},
                         });
}
