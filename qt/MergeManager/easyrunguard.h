#pragma once

#include <string>

namespace Tarnwick {

// The lock file of one merge manager window: "<data root>/AppLockFiles/
// <merge>.txt" (two lines, "line1" and "line2"), present while a window of
// that merge and data root is open. The folder is created when missing. The
// file is created only when nothing is at its path yet, in one step of the
// operating system, so of two windows started at once only one counts as its
// creator. A file that cannot be written leaves none behind, and the guard
// still counts as creator. The destructor removes the file whoever made it,
// which is how a file left by a crashed window goes.
class EasyRunGuard {
public:
    EasyRunGuard(const std::string& dataRoot, const std::string& mergeName);
    ~EasyRunGuard();
    EasyRunGuard(const EasyRunGuard&) = delete;
    EasyRunGuard& operator=(const EasyRunGuard&) = delete;

    bool created() const { return m_created; }

    std::string m_dataRoot;
    std::string m_mergeName;
    std::string m_fileName;
    bool m_created = false;
};

}  // namespace Tarnwick
