#include "data/Shared/buildclaim.h"

#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <QUuid>

#include <cerrno>
#include <chrono>
#include <iostream>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tarnwick {

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// A real folder: one that is no symbolic link.
bool realFolder(const RootPath& path) { return fs().dir_exists(path) && !fs().link_at(path); }

// Whether the descriptor is the file now at `path` (looked at beneath its
// data root, a link there not followed).
bool stillAt(int fd, const RootPath& path)
{
    struct stat held {};
    struct stat named {};
    const int entry = fs().descriptor_open(path, O_PATH | O_NOFOLLOW);
    const bool seen = entry >= 0 && ::fstat(entry, &named) == 0;
    if (entry >= 0) ::close(entry);
    return seen && ::fstat(fd, &held) == 0 && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// The record of a held commit in its lock file: "held", the identity of the
// build and the target's name, a line each. Anything else (an empty lock
// file, one cut short by a kill) records nothing.
constexpr const char* kHeldTag = "held";

struct HeldRecord {
    std::string identity;
    std::string target;
};

// The lines of a lock file's record; false for one cut short.
bool recordRead(int fd, std::vector<std::string>& lines)
{
    lines.clear();
    char bytes[4096];
    const ssize_t n = ::pread(fd, bytes, sizeof bytes, 0);
    if (n <= 0 || n == static_cast<ssize_t>(sizeof bytes) || bytes[n - 1] != '\n') return false;
    std::string line;
    for (ssize_t i = 0; i < n; ++i) {
        if (bytes[i] != '\n') {
            line += bytes[i];
            continue;
        }
        lines.push_back(line);
        line.clear();
    }
    return true;
}

// A target's name as a record holds it: one name of the parent, no claim's.
bool recordedName(const std::string& name) { return path_name_valid(name) && !BuildClaim::claim_entry(name); }

bool heldRead(int fd, HeldRecord& held)
{
    std::vector<std::string> lines;
    if (!recordRead(fd, lines) || lines.size() != 3 || lines[0] != kHeldTag || lines[1].empty() ||
        !recordedName(lines[2]))
        return false;
    held.identity = lines[1];
    held.target = lines[2];
    return true;
}

// The record of a replace where folders cannot be exchanged: "replaced" and
// the target's name, a line each, written before the old folder is moved
// aside.
constexpr const char* kReplacedTag = "replaced";

bool replacedRead(int fd, std::string& target)
{
    std::vector<std::string> lines;
    if (!recordRead(fd, lines) || lines.size() != 2 || lines[0] != kReplacedTag || !recordedName(lines[1]))
        return false;
    target = lines[1];
    return true;
}

bool recordWrite(int fd, const std::string& text)
{
    return ::ftruncate(fd, 0) == 0 && ::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

// The lock file records nothing again.
void heldClear(int fd)
{
    if (fd >= 0) static_cast<void>(::ftruncate(fd, 0));
}

// Finishes a replace that a kill stopped, from the record in the lock `fd`
// of a claim whose aside is `aside`: the old folder goes back to the
// target's name when nothing stands there, and otherwise (the new build
// stands) it goes. An aside that is no real folder is nobody's to move or
// remove. Answers false while the aside is left for a later try; `removed`
// counts an aside that went.
bool replaceFinish(const RootPath& parent, const RootPath& aside, int fd, int& removed)
{
    std::string name;
    if (!replacedRead(fd, name)) return true;
    const RootPath target = parent.child(name);
    if (fs().dir_exists(aside) && !fs().link_at(aside)) {
        if (!fs().entry_at(target)) {
            std::cout << "BuildClaim: putting back " << target.text() << ", moved aside by an interrupted build"
                      << std::endl;
            if (!fs().dir_rename(aside, target)) return false;
        } else {
            std::cout << "BuildClaim: removing " << aside.text() << ", replaced by an interrupted build" << std::endl;
            if (fs().dir_remove_within(parent, aside)) ++removed;
            if (fs().entry_at(aside)) return false;
        }
    }
    heldClear(fd);
    return true;
}

// Removes a folder or plain file of the parent, never through a link.
bool removeWithin(const RootPath& parent, const RootPath& path)
{
    if (fs().link_at(path)) return false;
    if (fs().dir_exists(path)) return fs().dir_remove_within(parent, path);
    if (fs().plain_file_at(path)) fs().file_remove(path);
    return !fs().entry_at(path);
}

// The last component of a path, and whether the rest is `parent`.
bool nameIn(const RootPath& parent, const RootPath& path, std::string& name)
{
    if (!parent.valid() || !path.valid()) return false;
    const size_t slash = path.text().rfind('/');
    if (slash == std::string::npos || path.text().substr(0, slash) != parent.text()) return false;
    name = path.name();
    return path_name_valid(name) && !BuildClaim::claim_entry(name);
}

}  // namespace

// ============================================================================
// The lock
// ============================================================================

int build_lock_take(const RootPath& file, bool create, bool& busy, bool wait, bool shared)
{
    busy = false;
    // A file removed between the opening and the locking is opened again; the
    // bound only keeps a path that changes without end from holding us.
    // A lock is a regular file of its own: a FIFO, socket, device, folder or
    // link at its name is no lock, is neither opened (a device may act on
    // an open) nor removed with the lock, and refuses the claim, its words
    // for `failure_reason`.
    const auto refused = [&file](const std::string& why) {
        fs().refusal_note(file, why);
        return -1;
    };
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (const std::string why = fs().output_name_refusal(file); file.valid() && !why.empty()) return refused(why);
        const int fd = file.valid() ? fs().descriptor_open(file, O_RDWR | O_NOFOLLOW | O_NONBLOCK |
                                                                     (create ? O_CREAT : 0), 0644)
                                    : -1;
        if (fd < 0) return -1;
        // One put at the name after that look.
        if (struct stat info {}; ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            return refused(file.text() + " is no regular file: a lock is taken only on a file, and this is left as "
                                         "it is");
        }
        // A wait polls, so that a process being ended (its writes stopped)
        // gives up instead of waiting on.
        int locked;
        while ((locked = ::flock(fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB)) != 0 && wait && errno == EWOULDBLOCK &&
               !fs().writes_stopped())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (locked != 0) {
            busy = errno == EWOULDBLOCK;
            ::close(fd);
            return -1;
        }
        if (stillAt(fd, file)) return fd;
        ::close(fd);
        if (!create && !fs().entry_at(file)) return -1;
    }
    return -1;
}

void build_lock_drop(int& fd, const RootPath& file)
{
    if (fd < 0) return;
    // Removed through its folder opened beneath the root.
    std::string name;
    const int folder = fs().parent_open(file, name);
    if (folder >= 0) {
        ::unlinkat(folder, name.c_str(), 0);
        ::close(folder);
    }
    ::close(fd);
    fd = -1;
}

// ============================================================================
// BuildClaim
// ============================================================================

BuildClaim::BuildClaim(const RootPath& parent, const std::string& key)
    : m_folder(parent),
      m_name("." + key + kBuildingSuffix),
      // The parent as its entries are named, so that the hidden folder's
      // path is the parent's and its name, and a target is compared with
      // the parent as the same path.
      m_building(parent.child(m_name)),
      m_lockPath(parent.child("." + key + kLockSuffix)),
      m_aside(parent.child("." + key + kReplacedSuffix))
{
}

BuildClaim::~BuildClaim()
{
    if (!m_committed) discard();
    // Committed and held: the lock file stays with its record for the sweep.
    if (m_lock >= 0) ::close(m_lock);
    m_lock = -1;
}

std::string BuildClaim::unique_key() { return QUuid::createUuid().toString(QUuid::Id128).toStdString(); }

BuildClaim::Moment& BuildClaim::moment_hook()
{
    static Moment hook;
    return hook;
}

namespace {

void moment(const char* name, const std::string& path)
{
    if (BuildClaim::moment_hook()) BuildClaim::moment_hook()(name, path);
}

}  // namespace

bool BuildClaim::claim_entry(const std::string& name)
{
    if (name.size() < 2 || name[0] != '.') return false;
    return (name.size() > std::char_traits<char>::length(kBuildingSuffix) + 1 &&
            string_ends_with(name, kBuildingSuffix)) ||
           (name.size() > std::char_traits<char>::length(kLockSuffix) + 1 && string_ends_with(name, kLockSuffix)) ||
           (name.size() > std::char_traits<char>::length(kReplacedSuffix) + 1 &&
            string_ends_with(name, kReplacedSuffix));
}


bool BuildClaim::claim(std::string& refusal)
{
    if (m_lock >= 0) return true;
    if (!realFolder(m_folder)) {
        refusal = "no folder " + m_folder.text() + " to build in";
        return false;
    }
    if (fs().link_at(m_lockPath) || fs().link_at(m_building)) {
        refusal = "a symbolic link is in the way of the build in " + m_building.text();
        return false;
    }
    bool busy = false;
    const int lock = build_lock_take(m_lockPath, true, busy);
    if (lock < 0) {
        refusal = busy ? "another run is making " + m_building.text() : "cannot write in " + m_folder.text();
        return false;
    }
    m_lock = lock;
    moment("locked", m_lockPath.text());
    int asideGone = 0;
    if (!replaceFinish(m_folder, m_aside, m_lock, asideGone)) {
        // The lock file stays with its record for a later claim or sweep.
        refusal = "cannot put back or remove the folder " + m_aside.text() +
                  " that an earlier build of the key moved aside: " + fs().failure_reason(m_folder);
        ::close(m_lock);
        m_lock = -1;
        return false;
    }
    HeldRecord held;
    if (heldRead(m_lock, held)) {
        // A held commit of this key that ended between its stages: with no
        // one to ask whether it is in use, its target stays.
        std::cout << "BuildClaim: " << m_folder.text() << "/" << held.target << " of an earlier build of the key stays"
                  << std::endl;
        heldClear(m_lock);
    }
    if (fs().entry_at(m_building)) {
        std::cout << "BuildClaim: removing the interrupted build " << m_building.text() << std::endl;
        fs().dir_remove_within(m_folder, m_building);
    }
    if (fs().entry_at(m_building) || !fs().dir_create_new(m_building)) {
        refusal = "cannot make the build folder " + m_building.text() + ": " + fs().failure_reason(m_folder);
        discard();
        return false;
    }
    return true;
}

bool BuildClaim::commit(const RootPath& target, Target mode, std::string& refusal, Hold hold,
                        const std::string& entry)
{
    refusal.clear();
    if (m_lock < 0 || m_committed) {
        refusal = "the build of " + target.text() + " holds no claim";
        return false;
    }
    if (!target.valid()) {
        refusal = "no valid path was given to put the build at";
        discard();
        return false;
    }
    const std::string& at = target.text();
    const bool entryNamed = entry.empty() || path_name_valid(entry);
    const RootPath source = entry.empty() ? m_building : entryNamed ? m_building.child(entry) : RootPath();
    std::string name;
    if (!entry.empty() && (mode != Target::MustBeNew || !entryNamed || fs().link_at(source) ||
                           !fs().plain_file_at(source)))
        refusal = "no file " + (entryNamed ? source.text() : name_printable(entry)) + " to put at a new " + at;
    else if (hold == Hold::Kept && !nameIn(m_folder, target, name))
        refusal = at + " is no name in " + m_folder.text() + " that a held build may take";
    else if (fs().link_at(target) || (fs().entry_at(target) && !fs().dir_exists(target)))
        refusal = at + " is not a folder that a build may take the place of";
    else if (mode == Target::MustBeNew && fs().entry_at(target))
        refusal = at + " exists already";
    else if (hold == Hold::Kept && !record(name, m_identity = fs().entry_identity(source)))
        refusal = "cannot write the build lock of " + m_building.text() + ": " + fs().failure_reason(m_folder);
    bool placed = false;
    // What is renamed: the one thing a commit may leave at the target.
    const std::string built = refusal.empty() ? fs().entry_identity(source) : std::string();
    if (refusal.empty() && built.empty())
        refusal = "cannot look at the build " + source.text() + ": " + fs().failure_reason(source);
    if (refusal.empty()) {
        if (hold == Hold::Kept) moment("recorded", at);
        if (!fs().entry_at(target)) {
            placed = fs().dir_rename(source, target);
            // What else the folder held (a database's side files) goes.
            if (placed && !entry.empty()) fs().dir_remove_within(m_folder, m_building);
        } else if (mode == Target::MustBeNew) {
            // Taken between the look and the rename.
        } else if (fs().dir_exchange(m_building, target)) {
            // The old folder is now the hidden one: it goes like a build
            // that did not finish, by the sweep should this process end
            // meanwhile.
            placed = true;
            fs().dir_remove_within(m_folder, m_building);
        } else {
            placed = replace_aside(target, refusal);
            // The old folder waits aside for the sweep: the lock file stays.
            if (!placed && m_lock < 0) return false;
            // The aside is gone: the lock records the held build again.
            if (placed && hold == Hold::Kept && m_lock >= 0) static_cast<void>(record(name, m_identity));
        }
    }
    // A rename said done while the target is not the build (renamed
    // elsewhere, or something else at its name) put nothing in place.
    if (placed && fs().entry_identity(target) != built) {
        placed = false;
        refusal = "the build " + m_building.text() + " is not at " + at + " after its rename";
    }
    if (!placed) {
        // A name taken (before the look or between the look and the
        // rename) stays as it is, and the build waits for another name.
        if (mode == Target::MustBeNew && fs().entry_at(target) && fs().dir_exists(m_building) &&
            !fs().link_at(m_building)) {
            heldClear(m_lock);
            refusal = at + " exists already";
            return false;
        }
        if (refusal.empty()) refusal = "cannot put " + m_building.text() + " in place of " + at;
        discard();
        return false;
    }
    if (hold == Hold::Kept) {
        m_committed = true;
        m_target = target;
    } else
        build_lock_drop(m_lock, m_lockPath);
    return true;
}

bool BuildClaim::record(const std::string& target, const std::string& identity)
{
    if (identity.empty()) return false;
    return recordWrite(m_lock, std::string(kHeldTag) + "\n" + identity + "\n" + target + "\n");
}

bool BuildClaim::replace_aside(const RootPath& target, std::string& refusal)
{
    const std::string& at = target.text();
    std::string name;
    if (!nameIn(m_folder, target, name)) {
        refusal = at + " is no name in " + m_folder.text() + " that a build may replace where folders cannot be exchanged";
        return false;
    }
    if (fs().entry_at(m_aside)) {
        refusal = m_aside.text() + " is in the way of the folder " + at + " it replaces";
        return false;
    }
    if (!recordWrite(m_lock, std::string(kReplacedTag) + "\n" + name + "\n")) {
        refusal = "cannot write the build lock of " + m_building.text() + ": " + fs().failure_reason(m_folder);
        return false;
    }
    if (!fs().dir_rename(target, m_aside)) {
        refusal = "cannot move " + at + " aside: " + fs().failure_reason(m_folder);
        return false;
    }
    moment("aside", m_aside.text());
    const bool stopped = m_asideCheck && !m_asideCheck();
    if (stopped || !fs().dir_rename(m_building, target)) {
        refusal = stopped ? "the replace of " + at + " was stopped with the old folder aside"
                          : "cannot put " + m_building.text() + " in place of " + at + ": " +
                                fs().failure_reason(m_folder);
        if (!fs().entry_at(target) && fs().dir_rename(m_aside, target)) return false;
        // The record stays with the lock file: the sweep puts the old
        // folder back once nothing stands at its name.
        refusal += "; the old folder waits at " + m_aside.text();
        ::close(m_lock);
        m_lock = -1;
        return false;
    }
    moment("replaced", at);
    fs().dir_remove_within(m_folder, m_aside);
    // Half removed: the record stays with the lock file for the sweep.
    if (fs().entry_at(m_aside)) {
        ::close(m_lock);
        m_lock = -1;
    }
    return true;
}

void BuildClaim::finished()
{
    if (!held()) return;
    m_committed = false;
    build_lock_drop(m_lock, m_lockPath);
}

void BuildClaim::discard()
{
    if (m_lock < 0) return;
    if (m_committed) {
        // The record stays until the target is gone, so that a removal
        // killed half way is taken up by the sweep.
        m_committed = false;
        if (fs().entry_identity(m_target) == m_identity) {
            std::cout << "BuildClaim: removing the build " << m_target.text() << std::endl;
            removeWithin(m_folder, m_target);
        }
        if (fs().entry_identity(m_target) == m_identity) {
            ::close(m_lock);
            m_lock = -1;
        } else {
            build_lock_drop(m_lock, m_lockPath);
        }
        return;
    }
    // A record written for a commit that did not happen goes first: the
    // target is not this build's. The folder goes while the lock is held,
    // so that a removal killed half way is taken up by the next claim or
    // sweep.
    heldClear(m_lock);
    if (fs().entry_at(m_building) && !fs().link_at(m_building)) {
        fs().dir_remove_within(m_folder, m_building);
        std::cout << "BuildClaim: the unfinished build " << m_building.text() << " is removed" << std::endl;
    }
    build_lock_drop(m_lock, m_lockPath);
}

namespace {

int sweepClaims(const RootPath& parent, bool heldCommits, const std::function<bool(const RootPath&)>& inUse,
                const std::string& keyPrefix = std::string())
{
    if (!realFolder(parent)) return 0;
    const std::string lockSuffix = BuildClaim::kLockSuffix;
    return claims_sweep(parent, lockSuffix, [&](const std::string& key, int fd, int& removed) {
        // Another caller's claim: its lock file stays.
        if (key.compare(0, keyPrefix.size(), keyPrefix) != 0) return false;
        const RootPath building = parent.child("." + key + BuildClaim::kBuildingSuffix);
        const RootPath aside = parent.child("." + key + BuildClaim::kReplacedSuffix);
        const bool settled = replaceFinish(parent, aside, fd, removed);
        HeldRecord held;
        // The record outlives the rename: the target is this build's while
        // it is what was renamed there. Where no build commits held, a
        // record is nobody's (written by hand, or copied in), and names
        // nothing that may go.
        if (!heldCommits && heldRead(fd, held)) {
            std::cout << "BuildClaim: " << parent.text() << "/" << held.target
                      << " is named by a held record where no build holds; it stays" << std::endl;
        } else if (heldRead(fd, held)) {
            const RootPath target = parent.child(held.target);
            if (fs().entry_identity(target) == held.identity) {
                if (inUse && inUse(target)) {
                    std::cout << "BuildClaim: the interrupted build " << target.text() << " is in use and stays"
                              << std::endl;
                } else {
                    std::cout << "BuildClaim: removing the interrupted build " << target.text() << std::endl;
                    moment("removing", target.text());
                    if (removeWithin(parent, target)) ++removed;
                    // Half removed: the record stays for the next sweep.
                    if (fs().entry_identity(target) == held.identity) return false;
                }
            }
        }
        if (fs().entry_at(building) && !fs().link_at(building)) {
            std::cout << "BuildClaim: removing the interrupted build " << building.text() << std::endl;
            if (fs().dir_remove_within(parent, building)) ++removed;
        }
        return settled && !fs().entry_at(building);
    });
}

}  // namespace

int BuildClaim::sweep(const RootPath& parent) { return sweepClaims(parent, false, nullptr); }

int BuildClaim::sweep_held(const RootPath& parent, const std::function<bool(const RootPath&)>& inUse)
{
    return sweepClaims(parent, true, inUse);
}

int BuildClaim::sweep_keys(const RootPath& parent, const std::string& keyPrefix)
{
    return sweepClaims(parent, false, nullptr, keyPrefix);
}

int claims_sweep(const RootPath& folder, const std::string& suffix, const ClaimOrphan& orphan)
{
    std::vector<std::string> entries;
    fs().dir_entries(folder, entries);
    int removed = 0;
    for (const std::string& name : entries) {
        if (name.size() <= suffix.size() + 1 || name[0] != '.' || !string_ends_with(name, suffix) ||
            !path_name_stored(name))
            continue;
        const RootPath lockPath = folder.child(name);
        if (fs().link_at(lockPath) || !fs().plain_file_at(lockPath)) continue;
        // Taken only from a process that no longer runs, however old.
        bool busy = false;
        int lock = build_lock_take(lockPath, false, busy);
        if (lock < 0) continue;
        if (orphan(name.substr(1, name.size() - 1 - suffix.size()), lock, removed))
            build_lock_drop(lock, lockPath);
        else
            ::close(lock);
    }
    return removed;
}

}  // namespace Tarnwick
