#pragma once

#include "data/Shared/rootpath.h"

#include <functional>
#include <string>

namespace Tarnwick {

// The lock of a claim: the file (made when `create`) held open under an
// exclusive flock. The system lets it go with its process however that ends,
// so a lock that can be taken is one whose holder is gone, and an empty or
// half-written lock file of a killed process never blocks. A lock file is
// removed only while it is held, and a lock taken on a file that was removed
// (or replaced) between its opening and its locking is let go and taken on
// the file now at the path, so that two processes never both hold a lock
// of one path. A lock name at which anything but a regular file stands (a
// symbolic link, a FIFO, a socket, a device, a folder) is refused and left
// as it is; `failure_reason` of the name then says what stands there.
// Answers the descriptor, or -1 (with `busy` when a running process holds
// it); with `wait` it waits for that process to let go, unless this
// process's writes are stopped (it is being ended). With `shared` the lock
// is a reader's: any number of them are held together, and none while the
// exclusive one is.
int build_lock_take(const RootPath& file, bool create, bool& busy, bool wait = false, bool shared = false);
// The lock file goes while it is still held, then the lock; the descriptor
// becomes -1.
void build_lock_drop(int& fd, const RootPath& file);
// The one walk over the claims left in `folder`: every hidden lock file
// ".<key><suffix>" (a plain file, not a link) whose lock no running process
// holds is taken and handed to `orphan` with its key and descriptor; when
// `orphan` answers true (what the claim held is gone), the lock file goes,
// otherwise it stays for a later sweep. Answers the sum of what `orphan`
// counted in `removed`.
using ClaimOrphan = std::function<bool(const std::string& key, int fd, int& removed)>;
int claims_sweep(const RootPath& folder, const std::string& suffix, const ClaimOrphan& orphan);

// A build made whole in a hidden folder beside where it goes, and put there
// in one rename. The claim is the lock file "<parent>/.<key>.build_lock",
// made and locked before the folder "<parent>/.<key>.building" exists and
// removed only after it is gone or committed, so whatever a kill leaves at
// any moment (a lock file alone, a lock file and a folder half written or
// whole) is held by no running process and is swept by the next `sweep` of
// the parent; a hidden folder without its lock file is nobody's claim and is
// left alone. The parent itself must be a real folder (no link).
//
// A build of two stages (a dataset that is whole once at its name, and
// done once the merge that uses it is in place) commits with `Hold::Kept`:
// before the rename, the lock file records the target's name and the
// identity (device, inode, creation time) of what is renamed there, and the
// lock stays held until `finished`. A lock so recorded that no running
// process holds is a build that ended between its two stages: `sweep_held`
// (the sweep of a folder whose builds hold) removes the target, when it is
// still the one the build put there, unless its `inUse` claims it, and then
// the lock file; the plain `sweep` follows no such record. Whatever is at the
// target's name with another identity (another build's, the user's, a link)
// stays.
//
// A build that replaces a folder where the file system cannot exchange two
// folders in one step moves the old one aside first: the lock file records
// the target's name, the old folder is renamed to "<parent>/.<key>.replaced",
// the build to the target, and then the aside goes. Whatever a kill leaves,
// the old folder or the new one stands at the name or waits aside: the next
// `sweep` (or `sweep_held`) of the parent, or claim of the key, puts the old
// one back when nothing stands at the target's name, and otherwise removes
// the aside. Neither follows a link, and what stands at the target stays.
class BuildClaim {
public:
    // `key`: one path component; `unique_key` gives one no other claim of
    // this machine has.
    BuildClaim(const RootPath& parent, const std::string& key);
    ~BuildClaim();
    BuildClaim(const BuildClaim&) = delete;
    BuildClaim& operator=(const BuildClaim&) = delete;

    // Takes the lock and makes the hidden folder anew (what a killed build of
    // the key left goes); false with the reason, nothing else touched.
    bool claim(std::string& refusal);
    // The folder the build writes in: `parent()` and `name()` joined.
    const RootPath& path() const { return m_building; }
    const RootPath& parent() const { return m_folder; }
    // The hidden folder's name in the parent.
    const std::string& name() const { return m_name; }
    bool claimed() const { return m_lock >= 0 && !m_committed; }

    // How `commit` treats a target that exists.
    enum class Target {
        MustBeNew,  // refused: the build is discarded, the target stays
        Replaced,   // the build takes its place; the old folder goes
    };
    // What `commit` does with the claim once the build is in place.
    enum class Hold {
        Released,  // the lock file goes: the build is done
        Kept,      // held, with the target recorded, until `finished`
    };
    // Puts the build at `target` in one rename; true only when what then stands at the target
    // is the build, false with the reason and the target as it was. A
    // `MustBeNew` target that exists (or appears before the rename) leaves
    // the build claimed, to be committed under another name or discarded;
    // any other refusal discards it. A held commit's target is a name in the
    // parent. With `entry`, the build is the plain file of that name in the
    // hidden folder (a `MustBeNew` target only): it is renamed, and the
    // folder goes after it.
    bool commit(const RootPath& target, Target mode, std::string& refusal, Hold hold = Hold::Released,
                const std::string& entry = std::string());
    // The second stage of a `Hold::Kept` commit is done: the lock file goes,
    // the target stays. A claim that goes without (the destructor) leaves
    // the lock file for the sweep.
    void finished();
    // Whether a `Hold::Kept` commit put the build in place and waits for
    // `finished`.
    bool held() const { return m_lock >= 0 && m_committed; }
    // Removes the build and lets the claim go: an unfinished one (the
    // destructor of an uncommitted claim does so too), or the target of a
    // held commit while it is still what the commit put there.
    void discard();

    // A key made of this process's id, the time and a count: unlike an id
    // alone, never given again once its process is gone.
    static std::string unique_key();
    // Removes the claims in `parent` that no running process holds: their
    // hidden folders and their lock files, nothing else. For a folder whose
    // builds never commit held (merges, a merge's journal, models): a
    // record of a held commit found there is no build's, and what it names
    // stays. Answers how many hidden folders went.
    static int sweep(const RootPath& parent);
    // As `sweep`, for a folder whose builds commit held (datasets): also the
    // targets of held commits, direct children of `parent` that are still
    // what the build renamed there (by device, inode and creation time),
    // unless `inUse`, given the target's path, claims them. Answers how many
    // folders and targets went.
    static int sweep_held(const RootPath& parent, const std::function<bool(const RootPath&)>& inUse);
    // Whether `name` is a claim's hidden folder, aside or lock file.
    static bool claim_entry(const std::string& name);

    // Called, when set, at moments inside a claim and a sweep where only a
    // kill can stop them, so that a test may end its child process there:
    // "locked" (the lock is taken, no hidden folder yet), "recorded" (a held
    // commit's record is written, the rename not yet done), "removing"
    // (the sweep is about to remove a held target), "aside" (a replaced
    // folder is moved aside, the build not yet renamed) and "replaced" (the
    // build is at the target, the aside not yet removed), with the path
    // concerned.
    using Moment = std::function<void(const std::string& moment, const std::string& path)>;
    static Moment& moment_hook();

    static constexpr const char* kBuildingSuffix = ".building";
    static constexpr const char* kLockSuffix = ".build_lock";
    static constexpr const char* kReplacedSuffix = ".replaced";

    // As `sweep`, for the claims whose key begins with `keyPrefix` only: for
    // builds that share their parent with other builds, whose sweeps are
    // their own.
    static int sweep_keys(const RootPath& parent, const std::string& keyPrefix);
    // For a caller's tests of a replace where folders cannot be exchanged:
    // called, when set, once the old folder is aside and before the build
    // takes its name; false stops the commit there as a failed rename does
    // (the old folder goes back, the build is discarded).
    void aside_check(const std::function<bool()>& check) { m_asideCheck = check; }

private:
    // Writes the record of a held commit into the lock file (replacing what
    // it held); false when it cannot.
    bool record(const std::string& target, const std::string& identity);
    // Puts the build at `target` in place of the folder there by moving that
    // one aside; false with the reason and, unless the old folder could not
    // be put back (then it waits aside, the lock file left for the sweep),
    // the target as it was.
    bool replace_aside(const RootPath& target, std::string& refusal);

    // The parent.
    RootPath m_folder;
    std::string m_name;
    RootPath m_building;
    RootPath m_lockPath;
    // Where a replaced folder waits while the build takes its name.
    RootPath m_aside;
    // The descriptor of the held lock; -1 when none is held.
    int m_lock = -1;
    // A `Hold::Kept` commit put the build in place: at `m_target`, with the
    // identity recorded.
    bool m_committed = false;
    RootPath m_target;
    std::string m_identity;
    std::function<bool()> m_asideCheck;
};

}  // namespace Tarnwick
