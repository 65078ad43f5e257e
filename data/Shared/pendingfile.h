#pragma once

#include "data/Shared/rootpath.h"

#include <cstdint>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

class Buffer;

// A file written under a temporary name beside its target,
// "<target>.partial", and moved over the target in one rename once whole:
// a run that fails or is killed half way never leaves at the target a file
// that reads as a smaller, valid one (a SEG-Y file of fewer whole traces, a
// text of fewer lines). The writer either writes the temporary (`path`)
// itself, or appends text through `append`. A pending file that goes without
// `commit` removes its temporary.
//
// The target is claimed while its file is written: the lock file
// ".<name>.writing" beside it is held (`build_lock_take`) from the
// construction to the commit or discard, and only then is a temporary that
// a killed run left removed. A target that a running process writes is
// refused (`refusal`): nothing of it is touched, the file fails, and its
// `path` is empty, so that a writer of its own that does not ask `ok` first
// writes nothing. So is a target at whose name, or at its lock's name, a
// link, folder, FIFO, socket or device stands
// (VelmoraFileSystem::output_name_refusal): an output replaces a regular
// file only, and a lock is taken only on one.
class PendingFile {
public:
    explicit PendingFile(const RootPath& target);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // The temporary: where a writer of its own writes the file (it must
    // exist at `commit`); naming nothing when refused.
    const RootPath& path() const { return m_temporary; }
    const RootPath& target() const { return m_target; }
    // Why the target could not be claimed (another run writes it, its folder
    // cannot be written); empty when it is claimed.
    const std::string& refusal() const { return m_refusal; }
    // Whether a running process writes `target` through a pending file.
    static bool being_written(const RootPath& target);

    // Appends the text to the temporary (written in blocks of kBlockBytes
    // through VelmoraFileSystem; the block is made by the first append). False once a write failed: nothing more is
    // written, and `commit` fails.
    bool append(const std::string& text);
    // The text appended so far is written and its block let go of: for a file
    // that waits for its commit beside many others (PendingFiles). False once
    // a write failed.
    bool finish();
    // The writer's own write of the temporary failed: `commit` fails.
    void fail() { m_failed = true; }
    bool ok() const { return !m_failed; }
    // Writes what waits and puts the temporary at the target's name in one
    // step (VelmoraFileSystem::file_place: the old file swapped out, then
    // removed). True when the target holds the whole file; false (the
    // temporary removed, the target as it was) after any failed write, while
    // the file layer's writes are stopped (VelmoraFileSystem::writes_stop),
    // when something other than a regular file has come to stand at the name
    // or the rename fails.
    [[nodiscard]] bool commit();
    // Removes the temporary now.
    void discard();

    static constexpr const char* kSuffix = ".partial";
    static constexpr const char* kWritingSuffix = ".writing";
    static constexpr uint64_t kBlockBytes = uint64_t(4) << 20;

private:
    friend class PendingFiles;
    bool flush();
    void release();
    // The steps of `commit`, for a group that puts its members in place one
    // by one and may take them back: the file written and moved to its name
    // (`m_placed` says how, the old file then at the temporary's name);
    // taken back, the old file at its name again; settled, the temporary (the
    // old file) gone and the claim let go.
    bool place();
    void unplace();
    void settle();

    RootPath m_target;
    RootPath m_temporary;
    RootPath m_lockPath;
    std::string m_refusal;
    int m_lock = -1;
    std::shared_ptr<Buffer> m_pending;
    bool m_appended = false;
    bool m_started = false;
    bool m_failed = false;
    bool m_done = false;
    // 0 not placed, 1 placed where no file was, 2 swapped with the old file.
    int m_placed = 0;
};

// The files of one result (a survey's SEG-Y, pick and geometry files), each
// a PendingFile, none of which takes its own name before all are whole: a
// run that fails or is stopped at any point leaves all of them or none, never
// some that read as a smaller result. Members go without `commit` as a
// PendingFile does.
//
// The group is claimed by one file in the claim folder, held under an
// exclusive flock (`build_lock_take`) that the system lets go with the
// process, and listing each member's temporary, by its path below the claim
// folder, before it is written: the temporaries a killed run left are found
// by `sweep` of that folder, as the next run does, and removed with the
// list; a temporary whose target a running process claims again (its
// ".<name>.writing" held) is that run's and stays. The folders a group
// makes for its members (`folder`) are listed too, and go with the group
// when it does not land, or with the sweep once empty: a killed run leaves
// no empty survey folder behind. The list goes once the group is committed
// or discarded. A group of
// a `name` (a survey) is claimed as ".<name>.pending": while a running
// process holds it, another group of the name is refused (`claim`), and
// `being_written` tells a window so; otherwise the claim file's name is
// one no other group has.
class PendingFiles {
public:
    // `claimFolder`: an existing folder of the run's own (the folder the
    // results go in, or its parent); without one the first member's folder.
    explicit PendingFiles(const RootPath& claimFolder = RootPath(), std::string name = std::string());
    ~PendingFiles();
    PendingFiles(const PendingFiles&) = delete;
    PendingFiles& operator=(const PendingFiles&) = delete;

    // Takes the group's claim now (the first `add` does so otherwise); false
    // with the reason when a running process holds the claim of the name or
    // the claim folder cannot be written. What a killed run of the name
    // listed goes once the claim is taken.
    bool claim(std::string& refusal);
    // Whether a running process holds the claim of the group `name` in
    // `claimFolder`.
    static bool being_written(const RootPath& claimFolder, const std::string& name);
    // A new member, the group's until the group goes. A target outside the
    // claim folder cannot be listed: its member fails.
    PendingFile& add(const RootPath& target);
    // Makes the folder `path` below the claim folder for members, with its
    // missing parents, where no folder is there (one that is there, or
    // that another writer makes meanwhile, is used as it is): listed, so that the group's going without its commit,
    // or the sweep of a killed run's list, removes it again while it is the
    // folder made and holds nothing. False with the reason when it cannot be
    // made or listed, or something other than a folder is at the path.
    [[nodiscard]] bool folder(const RootPath& path, std::string& refusal);
    // Whether `folder` is one that a stopped run of the group `name` in
    // `claimFolder` made (`folder`, still the folder made) and that holds
    // nothing but what pending files leave while they are written
    // (temporaries, the locks of their targets): no result, and the next
    // run's sweep removes it. Only reads.
    static bool left_by_stopped_run(const RootPath& claimFolder, const std::string& name, const RootPath& folder);
    // Removes the temporaries of the groups claimed in `folder` whose process
    // is gone, with their lists, and the folders they made that are empty
    // now; answers how many temporaries went. Only plain files that a list
    // names by a path below `folder` (names of folders that are no links, no
    // "." or "..", no absolute path), that end in PendingFile::kSuffix and
    // whose target no running process claims go, and only folders still of
    // the identity listed.
    static int sweep(const RootPath& folder);
    static constexpr const char* kClaimSuffix = ".pending";
    // A list longer than this is read no further.
    static constexpr size_t kMaxListBytes = size_t(64) << 20;
    // Moves every member to its target, in the order they were added. True
    // when all are in place; otherwise every target holds what it held
    // before, the members are discarded, and `failed` names the target that
    // could not take its file (see PendingFile::commit).
    //
    // The set is put in place whole: every member is whole and every name
    // can take a file (nothing, or a regular file, stands there) before any
    // name changes; the journal of the set goes into the claim's list; each
    // member then swaps names with the file at its target, which waits at
    // the temporary's name until the whole new set is in. A member that
    // cannot be placed puts the old files of those placed before it back.
    // After a kill, the next claim or sweep of the list (`claim`, `sweep`)
    // finds which names hold the new files and, unless the whole set was in,
    // puts the old ones back: either set is found whole.
    //
    // For tests of interrupted commits: called at each step ("journal" once
    // written, "placed" after each member, "retired" once the earlier
    // set's other files are aside (`record_set`), "done" once the whole set
    // is in); false at "placed" fails the commit there, as a member that
    // cannot be placed does.
    [[nodiscard]] bool commit(RootPath& failed);
    static bool (*s_commitStep)(const char* step);
    // The set is recorded, with its commit, as ".<set>.set" in the claim
    // folder: its members by name below that folder and by what they are
    // (device, inode, size and time of change). A later commit of the set
    // takes with it the files of the recorded set that it does not write
    // itself and that are still as that commit left them (a shorter re-run
    // leaves none of the earlier run's files beside its own): they go aside
    // with the old set and are removed once the whole new set is in, or
    // put back with it. A file at such a name that is another now (a user's)
    // stays. Called before any work, as the members are added: false, with
    // the reason, when the record's name cannot take it (a link, FIFO,
    // folder or device there or at its lock's name, or another run writing
    // it), the set then recorded not.
    [[nodiscard]] bool record_set(const std::string& set, std::string& refusal);
    static constexpr const char* kSetSuffix = ".set";

private:
    // Takes the claim and lists the temporary, or a folder made (with its
    // identity), in it; false when it cannot.
    bool list(const RootPath& path, const std::string& identity = std::string());
    // The member just added, failed when its temporary was not `listed`.
    PendingFile& added(bool listed);
    // Lets the claim go; the folders made go first unless the group was
    // committed.
    void release();

    std::string m_name;
    std::string m_set;
    // The claim folder; without one given, the first member's folder.
    RootPath m_claimRoot;
    RootPath m_claimPath;
    int m_claim = -1;
    std::vector<std::unique_ptr<PendingFile>> m_files;
    // The folders `folder` made, with their identities, in order.
    std::vector<std::pair<RootPath, std::string>> m_made;
};

}  // namespace Tarnwick
