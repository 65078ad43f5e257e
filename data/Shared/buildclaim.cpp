#include "data/Shared/buildclaim.h"

#include "data/Shared/utilities.h"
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
bool realFolder(const std::string& path) { return fs().dir_exists(path) && !fs().link_at(path); }

// Whether the descriptor is the file now at `path`.
bool stillAt(int fd, const std::string& path)
{
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

}  // namespace

// ============================================================================
// The lock
// ============================================================================

int build_lock_take(const std::string& file, bool create, bool& busy, bool wait)
{
    busy = false;
    // A file removed between the opening and the locking is opened again; the
    // bound only keeps a path that changes without end from holding us.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0644);
        if (fd < 0) return -1;
        // A wait polls, so that a process being ended (its writes stopped)
        // gives up instead of waiting on.
        int locked;
        while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && wait && errno == EWOULDBLOCK &&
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

void build_lock_drop(int& fd, const std::string& file)
{
    if (fd < 0) return;
    ::unlink(file.c_str());
    ::close(fd);
    fd = -1;
}

// ============================================================================
// BuildClaim
// ============================================================================

BuildClaim::BuildClaim(const std::string& parent, const std::string& key)
{
    m_parent = parent;
    while (m_parent.size() > 1 && m_parent.back() == '/') m_parent.pop_back();
    m_building = m_parent + "/." + key + kBuildingSuffix;
    m_lockPath = m_parent + "/." + key + kLockSuffix;
}

BuildClaim::~BuildClaim() { discard(); }

std::string BuildClaim::unique_key() { return QUuid::createUuid().toString(QUuid::Id128).toStdString(); }

bool BuildClaim::claim_entry(const std::string& name)
{
    if (name.size() < 2 || name[0] != '.') return false;
    return (name.size() > std::char_traits<char>::length(kBuildingSuffix) + 1 &&
            string_ends_with(name, kBuildingSuffix)) ||
           (name.size() > std::char_traits<char>::length(kLockSuffix) + 1 && string_ends_with(name, kLockSuffix));
}

bool BuildClaim::claim(std::string& refusal)
{
    if (m_lock >= 0) return true;
    if (!realFolder(m_parent)) {
        refusal = "no folder " + m_parent + " to build in";
        return false;
    }
    if (fs().link_at(m_lockPath) || fs().link_at(m_building)) {
        refusal = "a symbolic link is in the way of the build in " + m_building;
        return false;
    }
    bool busy = false;
    const int lock = build_lock_take(m_lockPath, true, busy);
    if (lock < 0) {
        refusal = busy ? "another run is making " + m_building : "cannot write in " + m_parent;
        return false;
    }
    m_lock = lock;
    if (fs().entry_at(m_building)) {
        std::cout << "BuildClaim: removing the interrupted build " << m_building << std::endl;
        fs().dir_remove_within(m_parent, m_building);
    }
    if (fs().entry_at(m_building) || !fs().dir_create_new(m_building)) {
        refusal = "cannot make the build folder " + m_building + ": " + fs().failure_reason(m_parent);
        discard();
        return false;
    }
    return true;
}

bool BuildClaim::commit(const std::string& target, Target mode, std::string& refusal)
{
    if (m_lock < 0) {
        refusal = "the build of " + target + " holds no claim";
        return false;
    }
    bool placed = false;
    if (fs().link_at(target) || (fs().entry_at(target) && !fs().dir_exists(target))) {
        refusal = target + " is not a folder that a build may take the place of";
    } else if (!fs().entry_at(target)) {
        placed = fs().dir_rename(m_building, target);
    } else if (mode == Target::MustBeNew) {
        refusal = target + " exists already";
    } else if (fs().dir_exchange(m_building, target)) {
        // The old folder is now the hidden one: it goes like a build that
        // did not finish, by the sweep should this process end meanwhile.
        placed = true;
        fs().dir_remove_within(m_parent, m_building);
    } else {
        placed = fs().dir_remove_within(m_parent, target) && fs().dir_rename(m_building, target);
    }
    if (!placed) {
        if (refusal.empty()) refusal = "cannot put " + m_building + " in place of " + target;
        discard();
        return false;
    }
    build_lock_drop(m_lock, m_lockPath);
    return true;
}

void BuildClaim::discard()
{
    if (m_lock < 0) return;
    // The folder goes while the lock is held, so that a removal killed half
    // way is taken up by the next claim or sweep.
    if (fs().entry_at(m_building) && !fs().link_at(m_building)) {
        fs().dir_remove_within(m_parent, m_building);
        std::cout << "BuildClaim: the unfinished build " << m_building << " is removed" << std::endl;
    }
    build_lock_drop(m_lock, m_lockPath);
}

int BuildClaim::sweep(const std::string& parent)
{
    if (!realFolder(parent)) return 0;
    return claims_sweep(parent, kLockSuffix, [&parent](const std::string& key, int, int& removed) {
        const std::string building = parent + "/." + key + kBuildingSuffix;
        if (fs().entry_at(building) && !fs().link_at(building)) {
            std::cout << "BuildClaim: removing the interrupted build " << building << std::endl;
            if (fs().dir_remove_within(parent, building)) ++removed;
        }
        return !fs().entry_at(building);
    });
}

int claims_sweep(const std::string& folder, const std::string& suffix, const ClaimOrphan& orphan)
{
    std::vector<std::string> entries;
    fs().dir_entries(folder, entries);
    int removed = 0;
    for (const std::string& name : entries) {
        if (name.size() <= suffix.size() + 1 || name[0] != '.' || !string_ends_with(name, suffix)) continue;
        const std::string lockPath = folder + "/" + name;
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
