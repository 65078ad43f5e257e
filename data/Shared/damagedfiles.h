#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace Tarnwick {

class Buffer;

// The files from outside this process (binnings, cell files, tables) that a
// reader found damaged, each with a fingerprint of the bytes it read. In a
// window process a window that reloads such a file tells its user every time
// but reports it only the first time, so that repeated reloads of one bad
// file do not add up to the error reporter's limit. A file whose bytes
// changed since counts as new. In a batch job nothing is remembered: every
// reading of a damaged file is reported, so that a job caught in a loop
// still ends at the reporter's limit.
class DamagedFiles {
public:
    static DamagedFiles& instance();

    // Window processes (and the widget tests) switch remembering on at
    // start-up; it is off in every other process.
    void setRemembering(bool on);
    bool remembering() const;

    // Notes the file as damaged with the bytes it was read with. True when
    // it was not noted with those bytes yet (always, when not remembering):
    // the caller reports it then, and only then.
    bool note(const std::string& path, const uint8_t* data, uint64_t size);
    // The whole buffer the file was read into.
    bool note(const std::string& path, const Buffer& bytes);
    // A fault of stored data that a window finds after reading (a grid that
    // does not fit its model, say), named by the file and the part of it:
    // true the first time only.
    bool note(const std::string& key);
    // Whether the file was noted damaged with these bytes (never, when not
    // remembering): a reader whose parts report their own faults skips it
    // then.
    bool known(const std::string& path, const Buffer& bytes);

private:
    DamagedFiles() = default;
    static std::pair<uint64_t, uint64_t> print(const uint8_t* data, uint64_t size);

    mutable std::mutex m_mutex;
    bool m_remembering = false;
    // Path → (size, 64-bit FNV-1a of the bytes).
    std::map<std::string, std::pair<uint64_t, uint64_t>> m_files;
};

}  // namespace Tarnwick
