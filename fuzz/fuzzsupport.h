#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {
class Buffer;
class Gather;
}

// What the fuzz targets share. Each target is one libFuzzer program that feeds
// the bytes of an input to one reader of outside bytes, then uses what the
// reader made the way the program would. A finding is anything libFuzzer and
// the sanitizers catch (a memory fault, undefined behaviour, an allocation
// beyond the memory limit, a leak), a process end (the error reporter's limit,
// or a reader that gives up with exit), and a failed `require` below.
namespace Tarnwick::Fuzz {

// Once per process, from LLVMFuzzerInitialize: a temporary home folder
// (HOME, XDG_CONFIG_HOME), hence a fresh data root, so that no input touches
// the user's files; the application object that the file layer and the
// messages need; and a scratch folder for the targets that read files.
void initialize(int* argc, char*** argv);

// Starts one operation on an input: the error reporter counts from 0 again and
// forgets the lines of the operations before, so its limit (a process end
// after 100 reports) applies to each reading and memory stays flat over
// millions of inputs.
void beginOperation();

// Reports made since the last `beginOperation`.
int64_t reportCount();

// A reading got past the reader's refusals: the reader made something that
// the target then uses. The process counts them and, when it ends normally,
// prints "==fuzz== readings past the refusal: <n>" on standard error;
// scripts/fuzz fails a target whose share of its inputs stays under its
// floor, as a target whose inputs are all refused tests nothing.
void reached();
// reached() when the gather holds traces.
void reachedWith(const std::shared_ptr<Gather>& gather);

// The bytes as a buffer (little-endian unless `swap`), cursor at 0.
std::shared_ptr<Buffer> bufferOf(const uint8_t* data, size_t size, bool swap = false);
std::shared_ptr<Buffer> bufferOf(const std::vector<uint8_t>& bytes);

// The bytes a writer puts into a fresh buffer, up to the cursor it leaves.
std::vector<uint8_t> written(const std::function<void(const std::shared_ptr<Buffer>&)>& write);

// The temporary folder of this process; removed when the process ends.
const std::string& scratchFolder();
// Replaces a file with the bytes; ends the run when that fails (a broken
// machine, not a finding about the input).
void writeFile(const std::string& path, const uint8_t* data, size_t size);

// A property every input must keep. A failure prints `what` and aborts, which
// libFuzzer records as a crash with the input.
[[noreturn]] void fail(const std::string& what);
inline void require(bool condition, const char* what)
{
    if (!condition) fail(what);
}

// The stored object's round trip: the bytes written from what the reader made
// are read back and written again, and both writes must agree. A reader that
// refuses or misreads what its own writer wrote, or a writer that puts down
// something other than what it holds, loses data the next time the object is
// saved. Objects whose readers store defaults for keys a record lacks (keyed
// records read through their getters) may gain those keys once:
// `settlesAfterOneSave` then compares the second and third writes instead.
template <typename T, typename Read, typename Write>
void requireStableRecord(const char* what, T& object, Read read, Write write, bool settlesAfterOneSave = false)
{
    reached();
    std::vector<uint8_t> first = written([&](const std::shared_ptr<Buffer>& b) { write(object, b); });
    beginOperation();
    auto again = read(bufferOf(first));
    std::vector<uint8_t> second = written([&](const std::shared_ptr<Buffer>& b) { write(*again, b); });
    if (settlesAfterOneSave && first != second) {
        first = std::move(second);
        beginOperation();
        again = read(bufferOf(first));
        second = written([&](const std::shared_ptr<Buffer>& b) { write(*again, b); });
    }
    if (first != second) fail(std::string(what) + ": the record written from a read record reads back differently");
}

// Standard output goes nowhere while one lives (the readers and writers
// print their progress as they go); it is back, its state cleared, after.
class QuietOutput {
public:
    QuietOutput() : m_saved(std::cout.rdbuf(nullptr)) {}
    ~QuietOutput()
    {
        std::cout.rdbuf(m_saved);
        std::cout.clear();
    }
    QuietOutput(const QuietOutput&) = delete;
    QuietOutput& operator=(const QuietOutput&) = delete;

private:
    std::streambuf* m_saved;
};

}  // namespace Tarnwick::Fuzz
