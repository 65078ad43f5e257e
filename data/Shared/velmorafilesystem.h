#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class QLockFile;

namespace Tarnwick {

class Buffer;
class DataStore;

// The single way the processes of the system read and save file contents.
// All file work of a process is serialised by one recursive mutex; reads and
// saves of existing files are serialised between processes by a lock file
// beside the data file, named after it with "_lock" appended (11 tries of up
// to 2000 ms; a save takes over a lock older than 1000 ms whose owner no
// longer holds it).
//
// Whole-file saves (records, `buffer_save_file`) write a hidden temporary
// sibling and rename it over the target while holding the lock, so that a
// reader sees either the old or the new contents, never a part.
//
// Paths are UTF-8.
class VelmoraFileSystem {
public:
    static VelmoraFileSystem& instance();

    // ---- reads ---------------------------------------------------------------
    // True when exactly `count` bytes at `position` were read into the start of
    // the buffer.
    bool buffer_read_fill_buffer(const std::string& path, uint64_t position, uint64_t count,
                                 const std::shared_ptr<Buffer>& buffer);
    // A new buffer of `count` bytes (at least 4) filled from the file; `ok`
    // (optional) tells whether the read succeeded.
    std::shared_ptr<Buffer> buffer_read_range(const std::string& path, uint64_t position, uint64_t count,
                                              bool* ok = nullptr);
    // A new buffer holding the whole file; 4 zero bytes when the file is
    // missing or empty. `ok` (optional) is false when the file exists but could
    // not be read (for instance its lock was not obtained), so that the caller
    // does not take the empty result for the file's contents.
    std::shared_ptr<Buffer> buffer_read_file(const std::string& path, bool* ok = nullptr);
    // Many ranges of one file in one open (mutex only, no lock file). Counts of
    // 0 add no buffer; the read stops at the first range that does not lie
    // wholly within the file.
    void buffer_read(const std::string& path, const std::vector<uint64_t>& positions,
                     const std::vector<uint64_t>& counts, std::vector<std::shared_ptr<Buffer>>& buffers);

    // ---- saves (true when every byte was written) --------------------------------
    // Writes `count` bytes from the start of the buffer at `position`. With the
    // truncate flag at position 0 the file is replaced whole; otherwise the
    // bytes before and after the written range stay.
    bool buffer_save(const std::string& path, uint64_t position, uint64_t count,
                     const std::shared_ptr<Buffer>& buffer, bool truncate);
    // Replaces the file by the buffer's bytes: up to its cursor when `usedOnly`
    // is set, else its whole array.
    bool buffer_save_file(const std::string& path, const std::shared_ptr<Buffer>& buffer, bool usedOnly);
    // Appends `count` bytes from the start of the buffer at the end of the file
    // as it is when the lock is held.
    bool buffer_append(const std::string& path, const std::shared_ptr<Buffer>& buffer, uint64_t count);
    // Appends the used bytes (up to each cursor) of every buffer, in order.
    bool buffers_append(const std::string& path, const std::vector<std::shared_ptr<Buffer>>& buffers);

    // ---- records -------------------------------------------------------------------
    // Never absent; empty when the file is missing. `ok` (optional) is false
    // when the file exists but could not be read or holds no valid record.
    std::shared_ptr<DataStore> dataStore_read(const std::string& path, bool* ok = nullptr);
    // The record's serialised bytes followed by zeros up to the length of the
    // buffer it was written into (at least 1000 bytes).
    bool dataStore_save(const std::string& path, const std::shared_ptr<DataStore>& store);

    // ---- text and point files (UTF-8, one line feed after each line) -------------
    bool text_read(const std::string& path, std::vector<std::string>& lines, bool keepEmpty);
    bool text_save(const std::string& path, const std::vector<std::string>& lines);
    // "x,y" per line, each with "%f".
    bool points_save(const std::string& path, const std::vector<std::pair<double, double>>& points);
    void points_write(const std::string& path, const std::vector<std::pair<double, double>>& points);

    // The process-wide mutex, for callers that must hold it across operations.
    std::recursive_mutex& mutex() { return m_mutex; }

private:
    VelmoraFileSystem() = default;
    VelmoraFileSystem(const VelmoraFileSystem&) = delete;
    VelmoraFileSystem& operator=(const VelmoraFileSystem&) = delete;

    enum class ReadStatus { Done, Missing, Failed };
    enum class SaveMode { InPlace, Replace, Append };

    // Reads `count` bytes at `position` under the lock file; with `wholeFile`
    // the count is the file's size as seen under the lock and the buffer is
    // made here.
    ReadStatus readLocked(const std::string& path, uint64_t position, uint64_t count, bool wholeFile,
                          std::shared_ptr<Buffer>& buffer);
    bool save(const std::string& path, uint64_t position, uint64_t count, const Buffer& buffer, SaveMode mode);
    bool writeAt(const std::string& path, uint64_t position, uint64_t count, const Buffer& buffer, bool append,
                 bool created);
    bool replaceWhole(const std::string& path, uint64_t count, const Buffer& buffer);
    // The retry protocol on an already constructed lock; prints the retry
    // lines with `who` ("buffer_save" or "buffer_read_fill_buffer").
    static bool obtainLock(QLockFile& lock, const std::string& path, const char* who);

    std::recursive_mutex m_mutex;
};

}  // namespace Tarnwick
