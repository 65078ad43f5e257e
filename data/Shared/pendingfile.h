#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Tarnwick {

class Buffer;

// A file written under a temporary name beside its target,
// "<target>.partial", and moved over the target in one rename once whole:
// a run that fails or is killed half way never leaves at the target a file
// that reads as a smaller, valid one (a SEG-Y file of fewer whole traces, a
// text of fewer lines). The writer either writes the temporary (`path`)
// itself, or appends text through `append`. A pending file that goes without
// `commit` removes its temporary; the one a killed process left is replaced
// by the next run's.
class PendingFile {
public:
    explicit PendingFile(const std::string& target);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // The temporary: where a writer of its own writes the file (it must
    // exist at `commit`).
    const std::string& path() const { return m_temporary; }
    const std::string& target() const { return m_target; }

    // Appends the text to the temporary (written in blocks of kBlockBytes
    // through VelmoraFileSystem). False once a write failed: nothing more is
    // written, and `commit` fails.
    bool append(const std::string& text);
    // The writer's own write of the temporary failed: `commit` fails.
    void fail() { m_failed = true; }
    bool ok() const { return !m_failed; }
    // Writes what waits and renames the temporary over the target. True when
    // the target holds the whole file; false (the temporary removed, the
    // target as it was) after any failed write, while the file layer's
    // writes are stopped (VelmoraFileSystem::writes_stop) or when the rename
    // fails.
    [[nodiscard]] bool commit();
    // Removes the temporary now.
    void discard();

    static constexpr const char* kSuffix = ".partial";
    static constexpr uint64_t kBlockBytes = uint64_t(4) << 20;

private:
    bool flush();

    std::string m_target;
    std::string m_temporary;
    std::shared_ptr<Buffer> m_pending;
    bool m_appended = false;
    bool m_started = false;
    bool m_failed = false;
    bool m_done = false;
};

}  // namespace Tarnwick
