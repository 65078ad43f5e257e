#pragma once

#include "data/Shared/dataroot.h"

#include <string>
#include <vector>

namespace Tarnwick {

// The lock file of one merge manager window: "<data root>/AppLockFiles/
// <merge>.txt" (the lines "line1" and "line2", then "pid <id>" and "host
// <name>" of the window that holds it), present while a window of that merge
// and data root is open. The folder is created when missing. The file is
// created only when nothing is at its path yet, in one step of the operating
// system, so of two windows started at once only one counts as its creator.
// A file left by a window that has gone (its id runs no process on this
// host, or runs another program) is stale: it is removed and made anew, and
// the guard counts as creator. A file that cannot be written leaves none
// behind, and the guard still counts as creator. A second window of the
// merge, which found the file, leaves it to the first; one opened anyway
// (`join`) adds its own "pid" and "host" lines. A holder's end takes its
// own lines out and removes the file only when no other holder is named
// there, whichever window closes first. A file is stale when every holder
// it names has gone.
class EasyRunGuard {
public:
    EasyRunGuard(const DataRoot& dataRoot, const std::string& mergeName);
    ~EasyRunGuard();
    EasyRunGuard(const EasyRunGuard&) = delete;
    EasyRunGuard& operator=(const EasyRunGuard&) = delete;

    bool created() const { return m_created; }
    // The window opens although another holds the lock: it becomes a holder
    // too, so that the lock stays while either window is open.
    void join();
    // A stale file was found and removed.
    bool staleRemoved() const { return m_staleRemoved; }

    DataRoot m_dataRoot;
    std::string m_mergeName;
    bool m_created = false;
    bool m_staleRemoved = false;
    bool m_joined = false;

private:
    // The lock file below the data root.
    RootPath m_file;
    // Every holder the file names is on this host and no longer runs this
    // program.
    bool holderGone() const;
    // The "pid" and "host" lines of this process.
    static std::vector<std::string> ownLines();
};

}  // namespace Tarnwick
