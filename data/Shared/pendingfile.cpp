#include "data/Shared/pendingfile.h"

#include "data/Shared/buffer.h"
#include "data/Shared/buildclaim.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tarnwick {

namespace {

const char* kSource = "data/Shared/pendingfile";

// The lock file that claims the target `name` in `folder`: ".<name>.writing"
// beside it.
RootPath writingLock(const RootPath& folder, const std::string& name)
{
    // Named from the target's name as its place takes names: a user's file
    // keeps the name the user gave it (RootPath::user_place).
    return folder.child("." + name + PendingFile::kWritingSuffix);
}

RootPath writingLock(const RootPath& target) { return writingLock(target.parent(), target.name()); }

// The claim's list of a run of `name` in `claimFolder`.
RootPath claimList(const RootPath& claimFolder, const std::string& name)
{
    return claimFolder.child("." + name + PendingFiles::kClaimSuffix);
}

// `path` below `folder` as the names between them ("a/b"); empty when it
// lies not below.
std::string relativeBelow(const std::string& folder, const std::string& path)
{
    if (folder.empty() || path.size() <= folder.size() + 1 || path.compare(0, folder.size(), folder) != 0 ||
        path[folder.size()] != '/')
        return std::string();
    return path.substr(folder.size() + 1);
}

// A list's line for a folder the group made: its path below the claim
// folder, this tag, and the folder's identity.
constexpr char kMadeTag = '\t';

// The path of `relative` below `folder` when it is names joined by single
// slashes (no "." or "..", no absolute path) reached through real folders:
// nothing else is a list's to name.
bool beneath(const RootPath& folder, const std::string& relative, RootPath& path)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    std::vector<std::string> parts = path_components(relative);
    // "a//b" and an absolute path split alike: the text must be the names
    // joined.
    std::string joined;
    RootPath below = folder;
    for (size_t i = 0; i < parts.size(); ++i) {
        joined += (i ? "/" : "") + parts[i];
        // A list names what its group made: in the program's folders by the
        // program's rule, in a user's place by the user's names.
        if (!below.user_place() && !path_name_valid(parts[i])) return false;
        below = below.child(parts[i]);
        if (!below.valid() || fs.link_at(below)) return false;
    }
    path = below;
    return !parts.empty() && joined == relative;
}

// The file layer's hidden temporaries of whole-file saves of `path`
// (".<name>.tmp<pid>") that a kill left beside it: removed while the
// target's claim is held, so that no running save of the temporary is
// among them.
void savesOfRemove(const RootPath& path)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const RootPath below = path.parent();
    const std::string prefix = "." + path.name() + ".tmp";
    std::vector<std::string> entries;
    fs.dir_entries(below, entries);
    for (const std::string& name : entries) {
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
            !std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                         [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const RootPath save = below.child(name);
        if (!fs.link_at(save) && fs.plain_file_at(save)) fs.file_remove(save);
    }
}

// A list, read through its held lock, a bounded number of bytes.
std::string listRead(int lock)
{
    std::string text;
    char block[65536];
    ssize_t got = 0;
    off_t at = 0;
    while (text.size() < PendingFiles::kMaxListBytes && (got = ::pread(lock, block, sizeof block, at)) > 0) {
        text.append(block, static_cast<size_t>(got));
        at += got;
    }
    return text;
}

// What stands at `path` itself (a link there not followed), opened beneath
// its data root by the opener, which waits for no other call of the file
// layer; false when nothing can be seen.
bool statxAt(const RootPath& path, unsigned mask, struct statx& info)
{
    const int fd = VelmoraFileSystem::instance().descriptor_open(path, O_PATH | O_NOFOLLOW);
    if (fd < 0) return false;
    const bool seen = ::statx(fd, "", AT_EMPTY_PATH, mask, &info) == 0;
    ::close(fd);
    return seen;
}

// What a folder is (device, inode and creation time), asked of the system
// itself: between the making of a folder and its listing nothing waits for
// the file layer, so that a kill seldom falls between them. Empty when no
// folder (or a link) is there.
std::string folderIdentity(const RootPath& path)
{
    struct statx info {};
    if (!statxAt(path, STATX_INO | STATX_BTIME | STATX_TYPE, info) || !S_ISDIR(info.stx_mode))
        return std::string();
    std::string identity = std::to_string(info.stx_dev_major) + ":" + std::to_string(info.stx_dev_minor) + ":" +
                           std::to_string(info.stx_ino);
    if (info.stx_mask & STATX_BTIME)
        identity += ":" + std::to_string(info.stx_btime.tv_sec) + "." + std::to_string(info.stx_btime.tv_nsec);
    return identity;
}

// What a regular file is (device and inode), asked of the system itself;
// empty when no regular file (or a link) is there.
std::string fileIdentity(const RootPath& path)
{
    struct statx info {};
    if (!statxAt(path, STATX_INO | STATX_TYPE, info) || !S_ISREG(info.stx_mode)) return std::string();
    return std::to_string(info.stx_dev_major) + ":" + std::to_string(info.stx_dev_minor) + ":" +
           std::to_string(info.stx_ino);
}

// What a regular file is and how it stands: its identity, size and time of
// change; empty when no regular file (or a link) is there.
std::string fileState(const RootPath& path)
{
    struct statx info {};
    if (!statxAt(path, STATX_INO | STATX_TYPE | STATX_SIZE | STATX_MTIME, info) || !S_ISREG(info.stx_mode))
        return std::string();
    return std::to_string(info.stx_dev_major) + ":" + std::to_string(info.stx_dev_minor) + ":" +
           std::to_string(info.stx_ino) + ":" + std::to_string(info.stx_size) + ":" +
           std::to_string(info.stx_mtime.tv_sec) + "." + std::to_string(info.stx_mtime.tv_nsec);
}

// Renames `from` to `to` (one folder) where nothing stands at `to`.
bool renameFree(const RootPath& from, const RootPath& to)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    std::string fromName;
    std::string toName;
    const int a = fs.parent_open(from, fromName);
    const int b = a < 0 ? -1 : fs.parent_open(to, toName);
    const bool moved = b >= 0 && ::renameat2(a, fromName.c_str(), b, toName.c_str(), RENAME_NOREPLACE) == 0;
    if (a >= 0) ::close(a);
    if (b >= 0) ::close(b);
    return moved;
}

// The folder's creation time in nanoseconds of the real-time clock; -1 when
// the system does not tell it.
long long folderBirth(const RootPath& path)
{
    struct statx info {};
    if (!statxAt(path, STATX_BTIME | STATX_TYPE, info) || !S_ISDIR(info.stx_mode) || !(info.stx_mask & STATX_BTIME))
        return -1;
    return static_cast<long long>(info.stx_btime.tv_sec) * 1000000000LL + info.stx_btime.tv_nsec;
}

// The journal of a set being put in place, in its list: a line for each
// member (its temporary, kMadeTag, this mark and the new file's identity)
// before any name changes, and a line of ".", kMadeTag and kPlacedMark (no
// path a list may name) once the whole new set is in.
constexpr char kNewMark = '#';
// A file of the recorded earlier set that the new set does not write: its
// aside name, kMadeTag, this mark and its state (fileState) once moved.
constexpr char kRetiredMark = '-';
constexpr char kPlacedMark = '!';

// A list's word that a folder is about to be made: kMadeTag, this mark and
// the time (coarse, as the file system dates a new folder).
constexpr char kIntentMark = '@';
// A list's line for a folder that another writer made while the group was
// about to (kMadeTag, this mark and its identity): not the group's.
constexpr char kOthersMark = '=';

long long intentNow()
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Whether the list names the folder at `path` (by `relative`) as one its run
// made: by the identity listed once it was made, or, for a run killed
// between its word and the listing, by the word and a folder born since.
bool listedAsMade(const std::vector<std::string>& listed, const std::string& relative, const RootPath& path)
{
    const std::string identity = folderIdentity(path);
    if (identity.empty()) return false;
    bool identified = false;
    long long intent = -1;
    const std::string head = relative + kMadeTag;
    for (const std::string& line : listed) {
        if (line.compare(0, head.size(), head) != 0) continue;
        const std::string rest = line.substr(head.size());
        if (!rest.empty() && rest[0] == kIntentMark) {
            char* end = nullptr;
            const long long at = std::strtoll(rest.c_str() + 1, &end, 10);
            if (end && *end == '\0' && at > 0) intent = at;
        } else {
            if (rest == identity) return true;
            identified = true;
        }
    }
    const long long born = folderBirth(path);
    return !identified && intent > 0 && born >= intent;
}

// Removes the folders a group made (path and identity), the last made first,
// each only while it is still the one made and holds nothing.
void removeMade(const std::vector<std::pair<RootPath, std::string>>& made)
{
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        if (it->second.empty() || folderIdentity(it->first) != it->second) continue;
        // The system removes a folder only while it is empty, and never
        // through a link; its parent is reached beneath the root.
        std::string name;
        const int parent = VelmoraFileSystem::instance().parent_open(it->first, name);
        if (parent < 0) continue;
        if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0)
            std::cout << "PendingFiles: removed the empty folder " << it->first.text() << std::endl;
        ::close(parent);
    }
}

}  // namespace

PendingFile::PendingFile(const RootPath& target)
    : m_target(target), m_lockPath(writingLock(target))
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // A link, FIFO, device or folder at the name is no file to replace:
    // refused before anything is made beside it.
    m_refusal = fs.output_name_refusal(target);
    if (!m_refusal.empty()) {
        m_failed = true;
        m_done = true;
        return;
    }
    bool busy = false;
    m_lock = build_lock_take(m_lockPath, true, busy);
    if (m_lock < 0) {
        // Not ours: the temporary of the run that writes it stays.
        m_refusal = busy ? "another run is writing " + m_target.text() + " now"
                         : "cannot write beside " + m_target.text() + ": " + fs.failure_reason(m_lockPath);
        m_failed = true;
        m_done = true;
        return;
    }
    // Shorter than the lock's name, so that a name the lock takes takes it.
    m_temporary = target.suffixed(kSuffix);
    if (!m_temporary.valid()) m_failed = true;
    // What a killed run left goes, now that no running process writes it:
    // an append must not extend it.
    fs.file_remove(m_temporary);
}

bool PendingFile::being_written(const RootPath& target)
{
    const RootPath lockPath = writingLock(target);
    bool busy = false;
    int lock = build_lock_take(lockPath, false, busy);
    if (lock >= 0) ::close(lock);
    return busy;
}

void PendingFile::release() { build_lock_drop(m_lock, m_lockPath); }

PendingFile::~PendingFile()
{
    if (!m_done) discard();
}

bool PendingFile::append(const std::string& text)
{
    if (m_failed) return false;
    m_appended = true;
    if (!m_pending) m_pending = std::make_shared<Buffer>(kBlockBytes);
    m_pending->putBytes(text.data(), text.size());
    return m_pending->position() < kBlockBytes || flush();
}

bool PendingFile::flush()
{
    if (m_failed) return false;
    if (m_started && !m_pending) return true;
    // An empty text is a file too.
    if (!m_pending) m_pending = std::make_shared<Buffer>(4);
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // The first block makes the file, later ones extend it.
    const bool written = m_started ? fs.buffer_append(m_temporary, m_pending, m_pending->position())
                                   : fs.buffer_save_file(m_temporary, m_pending, true);
    m_started = true;
    m_pending->m_position = 0;
    if (!written) m_failed = true;
    return written;
}

bool PendingFile::finish()
{
    if (m_appended) flush();
    m_pending.reset();
    return !m_failed;
}

bool PendingFile::commit()
{
    if (!place()) return false;
    settle();
    return true;
}

bool PendingFile::place()
{
    if (m_done) return false;
    if (m_appended) flush();
    // A process being ended writes nothing more, its renames included.
    if (m_failed || VelmoraFileSystem::instance().writes_stopped()) {
        discard();
        return false;
    }
    // The file layer swaps the two names in one step, or gives the name to
    // the file where none stood; a link, FIFO or device there is refused.
    std::string why;
    const auto placed = VelmoraFileSystem::instance().file_place(m_temporary, m_target, why);
    if (placed == VelmoraFileSystem::Placed::Failed) {
        if (!why.empty()) std::cout << "PendingFile: " << why << std::endl;
        discard();
        return false;
    }
    m_placed = placed == VelmoraFileSystem::Placed::Exchanged ? 2 : 1;
    return true;
}

void PendingFile::unplace()
{
    if (m_placed == 0) return;
    // Taken back while a process is being ended too: the names are swapped
    // again (the old file at its name, the new one aside), or the new file,
    // where none stood, goes back aside.
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    std::string name;
    std::string asideName;
    const int at = fs.parent_open(m_target, name);
    const int aside = at < 0 ? -1 : fs.parent_open(m_temporary, asideName);
    const bool back = aside >= 0 && (m_placed == 2 ? ::renameat2(aside, asideName.c_str(), at, name.c_str(),
                                                                 RENAME_EXCHANGE) == 0
                                                   : ::renameat(at, name.c_str(), aside, asideName.c_str()) == 0);
    if (!back) VELMORA_REPORT("PendingFile: cannot put back what stood at " + m_target.text());
    if (at >= 0) ::close(at);
    if (aside >= 0) ::close(aside);
    m_placed = 0;
    discard();
}

void PendingFile::settle()
{
    m_done = true;
    // The old file where one was swapped out, and the temporary's lock file,
    // where the file layer made one.
    VelmoraFileSystem::instance().file_remove(m_temporary);
    release();
}

void PendingFile::discard()
{
    m_done = true;
    // A refused file has nothing here of its own.
    if (m_lock < 0) return;
    VelmoraFileSystem::instance().file_remove(m_temporary);
    release();
}

PendingFiles::PendingFiles(const RootPath& claimFolder, std::string name)
    : m_name(std::move(name)), m_claimRoot(claimFolder)
{
}

PendingFiles::~PendingFiles()
{
    // Members that were not committed remove their temporaries first.
    m_files.clear();
    release();
}

void PendingFiles::release()
{
    // Folders made for members that did not land go with the claim.
    removeMade(m_made);
    m_made.clear();
    build_lock_drop(m_claim, m_claimPath);
}

namespace {

// A set that a killed run was putting in place (its journal lines, and no
// line that the whole set was in): each name that holds the new file, by
// its identity, takes the old one back from the temporary's name, where the
// swap put it, or, where no file stood, gives the new one back to it. The
// temporaries, new files all now, then go as any that a run left. Each
// target is taken while its claim is held, so that no running process
// writes it.
void rollBack(const RootPath& folder, const std::vector<std::string>& listed)
{
    const std::string placed = std::string(".") + kMadeTag + kPlacedMark;
    if (std::find(listed.begin(), listed.end(), placed) != listed.end()) return;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    for (const std::string& line : listed) {
        const size_t tab = line.find(kMadeTag);
        if (tab != std::string::npos && tab + 1 < line.size() && line[tab + 1] == kRetiredMark) {
            // An earlier file moved aside goes back where its name is free.
            RootPath aside;
            const std::string relative = line.substr(0, tab);
            if (!string_ends_with(relative, PendingFile::kSuffix) || !beneath(folder, relative, aside) ||
                fileState(aside) != line.substr(tab + 2))
                continue;
            const std::string name = aside.name();
            const RootPath target = aside.parent().child(name.substr(0, name.size() - strlen(PendingFile::kSuffix)));
            if (target.valid() && renameFree(aside, target))
                std::cout << "PendingFiles: a stopped run was putting its files in place: " << target.text()
                          << " holds its earlier file again" << std::endl;
            continue;
        }
        if (tab == std::string::npos || tab + 1 >= line.size() || line[tab + 1] != kNewMark) continue;
        const std::string relative = line.substr(0, tab);
        RootPath temporary;
        if (!string_ends_with(relative, PendingFile::kSuffix) || !beneath(folder, relative, temporary)) continue;
        const std::string name = temporary.name();
        const RootPath below = temporary.parent();
        const RootPath target = below.child(name.substr(0, name.size() - strlen(PendingFile::kSuffix)));
        if (!target.valid() || fileIdentity(target) != line.substr(tab + 2)) continue;
        const RootPath lockPath = writingLock(target);
        bool busy = false;
        int lock = build_lock_take(lockPath, true, busy);
        if (lock < 0) continue;
        std::string targetName;
        std::string asideName;
        const int at = fs.parent_open(target, targetName);
        const int aside = at < 0 ? -1 : fs.parent_open(temporary, asideName);
        const bool old = !fileIdentity(temporary).empty();
        const bool back = aside >= 0 && (old ? ::renameat2(aside, asideName.c_str(), at, targetName.c_str(),
                                                           RENAME_EXCHANGE) == 0
                                             : ::renameat(at, targetName.c_str(), aside, asideName.c_str()) == 0);
        if (at >= 0) ::close(at);
        if (aside >= 0) ::close(aside);
        std::cout << "PendingFiles: a stopped run was putting its files in place: " << target.text()
                  << (back ? (old ? " holds its earlier file again" : " is gone again, as before that run")
                           : " could not be put back")
                  << std::endl;
        build_lock_drop(lock, lockPath);
    }
}

// The temporaries a list names that may go: plain files below `folder`,
// reached through folders that are no links, by names that are no "." or
// "..", ending in PendingFile::kSuffix. Answers how many went.
int removeListed(const RootPath& folder, int lock)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string text = listRead(lock);
    std::vector<std::string> listed;
    string_split_nonempty(text, listed, '\n');
    rollBack(folder, listed);
    int removed = 0;
    std::vector<std::pair<RootPath, std::string>> made;
    for (std::string relative : listed) {
        // Earlier versions listed the whole path.
        if (const std::string below = relativeBelow(folder.text(), relative); !below.empty()) relative = below;
        RootPath path;
        if (const size_t tab = relative.find(kMadeTag); tab != std::string::npos) {
            const std::string name = relative.substr(0, tab);
            if (beneath(folder, name, path) && listedAsMade(listed, name, path) &&
                std::none_of(made.begin(), made.end(), [&](const auto& m) { return m.first == path; }))
                made.emplace_back(path, folderIdentity(path));
            continue;
        }
        if (!string_ends_with(relative, PendingFile::kSuffix) || !beneath(folder, relative, path)) continue;
        // A temporary is the stopped run's only while no running process
        // writes its target: one that started since holds the target's lock.
        // The lock of a target killed before its first write goes as well.
        const std::string name = path.name();
        const RootPath lockPath =
            writingLock(path.parent(), name.substr(0, name.size() - strlen(PendingFile::kSuffix)));
        const bool temporary = fs.plain_file_at(path);
        if (!temporary && (fs.link_at(lockPath) || !fs.plain_file_at(lockPath))) continue;
        bool busy = false;
        int lock = build_lock_take(lockPath, temporary, busy);
        if (lock < 0) continue;
        if (temporary) {
            std::cout << "PendingFiles: removing what a stopped run left: " << path.text() << std::endl;
            fs.file_remove(path);
            if (!fs.entry_at(path)) ++removed;
        }
        savesOfRemove(path);
        build_lock_drop(lock, lockPath);
    }
    removeMade(made);
    return removed;
}

}  // namespace

bool PendingFiles::claim(std::string& refusal)
{
    if (m_claim >= 0) return true;
    if (!m_claimRoot.valid()) {
        refusal = "no folder to claim the files in";
        return false;
    }
    m_claimPath = claimList(m_claimRoot, m_name.empty() ? BuildClaim::unique_key() : m_name);
    bool busy = false;
    m_claim = build_lock_take(m_claimPath, true, busy);
    if (m_claim < 0) {
        refusal = busy ? "another run is writing \"" + m_name + "\" in " + m_claimRoot.text() + " now"
                       : "cannot write in " + m_claimRoot.text() + ": " +
                             VelmoraFileSystem::instance().failure_reason(m_claimPath);
        return false;
    }
    // A killed run of the name left its list: what it names goes, and the
    // list starts anew.
    removeListed(m_claimRoot, m_claim);
    if (::ftruncate(m_claim, 0) != 0 || ::lseek(m_claim, 0, SEEK_SET) != 0) {
        refusal = "cannot write in " + m_claimRoot.text();
        release();
        return false;
    }
    return true;
}

bool PendingFiles::being_written(const RootPath& claimFolder, const std::string& name)
{
    if (!claimFolder.valid() || !path_name_valid(name)) return false;
    const RootPath path = claimList(claimFolder, name);
    bool busy = false;
    int lock = build_lock_take(path, false, busy);
    if (lock >= 0) ::close(lock);
    return busy;
}

bool PendingFiles::list(const RootPath& path, const std::string& identity)
{
    if (!m_claimRoot.valid()) m_claimRoot = path.parent();
    std::string ignored;
    if (m_claim < 0 && !claim(ignored)) return false;
    // Listed by its path below the claim folder, the only place a sweep
    // looks.
    const std::string relative = path.valid() ? relativeBelow(m_claimRoot.text(), path.text()) : std::string();
    if (relative.empty()) return false;
    const std::string line = relative + (identity.empty() ? "" : kMadeTag + identity) + "\n";
    return ::write(m_claim, line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

bool PendingFiles::folder(const RootPath& at, std::string& refusal)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string& path = at.text();
    if (!at.valid()) {
        refusal = "no valid folder was given to write in";
        return false;
    }
    if (fs.link_at(at) || (fs.entry_at(at) && !fs.dir_exists(at))) {
        refusal = path + " is no folder to write in";
        return false;
    }
    if (fs.dir_exists(at)) return true;
    // Each missing folder is made, and listed, in turn.
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) {
        refusal = "cannot make the folder " + path;
        return false;
    }
    if (!folder(at.parent(), refusal)) return false;
    // The word comes first, so that a kill at any moment leaves the folder
    // known as this run's.
    if (!list(at, std::string(1, kIntentMark) + std::to_string(intentNow()))) {
        refusal = "cannot list the folder " + path + " in the claim of " + m_claimRoot.text();
        return false;
    }
    if (!fs.dir_create_new(at)) {
        // Another writer made it since the look above: a folder that is
        // there now is used as one that was there, and the list says it is
        // not this run's, so that neither this group nor a sweep of its list
        // ever takes it for one it made. Who writes it is told by the claims
        // of the members' names.
        const std::string identity = fs.link_at(at) ? std::string() : folderIdentity(at);
        if (!identity.empty()) {
            if (list(at, std::string(1, kOthersMark) + identity)) return true;
            refusal = "cannot list the folder " + path + " in the claim of " + m_claimRoot.text();
            return false;
        }
        refusal = "cannot make the folder " + path + ": " + fs.failure_reason(at);
        return false;
    }
    // Listed once it is there, with what it is: the sweep of a killed run
    // removes only that folder, and only while it is empty.
    const std::string identity = folderIdentity(at);
    m_made.emplace_back(at, identity);
    if (identity.empty() || !list(at, identity)) {
        refusal = "cannot list the folder " + path + " in the claim of " + m_claimRoot.text();
        return false;
    }
    return true;
}

bool PendingFiles::record_set(const std::string& set, std::string& refusal)
{
    m_set.clear();
    // A set whose name no file may take goes unrecorded.
    if (!m_claimRoot.valid() || !path_name_valid(set)) return true;
    const RootPath recordPath = m_claimRoot.child("." + set + kSetSuffix);
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const RootPath lockPath = writingLock(recordPath);
    refusal = fs.output_name_refusal(recordPath);
    if (refusal.empty()) refusal = fs.output_name_refusal(lockPath);
    if (refusal.empty() && PendingFile::being_written(recordPath))
        refusal = "another run is writing " + recordPath.text() + " now";
    if (!refusal.empty()) return false;
    m_set = set;
    return true;
}

PendingFile& PendingFiles::add(const RootPath& target)
{
    const bool listed = list(target.suffixed(PendingFile::kSuffix));
    m_files.push_back(std::make_unique<PendingFile>(target));
    return added(listed);
}

PendingFile& PendingFiles::added(bool listed)
{
    PendingFile& file = *m_files.back();
    // A member whose temporary cannot be listed could be left behind
    // unfound: it fails, and so does the group's commit.
    if (file.ok() && !listed) file.fail();
    return file;
}

bool PendingFiles::left_by_stopped_run(const RootPath& claimRoot, const std::string& name, const RootPath& at)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    if (!claimRoot.valid() || !at.valid() || !path_name_valid(name) || !fs.dir_exists(at) || fs.link_at(at)) return false;
    const std::string relative = relativeBelow(claimRoot.text(), at.text());
    if (relative.empty()) return false;
    // The list of a run of the name that no running process holds, read as
    // it stands (nothing removed).
    bool busy = false;
    const int lock = build_lock_take(claimList(claimRoot, name), false, busy);
    if (lock < 0) return false;
    const std::string text = listRead(lock);
    ::close(lock);
    std::vector<std::string> listed;
    string_split_nonempty(text, listed, '\n');
    if (!listedAsMade(listed, relative, at)) return false;
    std::vector<std::string> entries;
    fs.dir_entries(at, entries);
    for (const std::string& name : entries) {
        const size_t save = name.rfind(std::string(PendingFile::kSuffix) + ".tmp");
        const bool temporary = string_ends_with(name, PendingFile::kSuffix) ||
                               string_ends_with(name, std::string(PendingFile::kSuffix) + "_lock") ||
                               (name[0] == '.' && save != std::string::npos && save > 1);
        const bool lock = name.size() > 1 && name[0] == '.' && string_ends_with(name, PendingFile::kWritingSuffix);
        if (!temporary && !lock) return false;
    }
    return true;
}

int PendingFiles::sweep(const RootPath& folder)
{
    return claims_sweep(folder, kClaimSuffix,
                        [&](const std::string&, int lock, int& removed) {
                            removed += removeListed(folder, lock);
                            return true;
                        });
}

bool PendingFiles::commit(RootPath& failed)
{
    failed = RootPath();
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const auto fail = [&](size_t i) {
        failed = m_files[i]->target();
        m_files.clear();
        release();
        return false;
    };
    // Every member whole, and every name one a file may take, before any
    // name changes: a set that cannot be put in place whole is not begun.
    for (size_t i = 0; i < m_files.size(); ++i) {
        PendingFile& file = *m_files[i];
        if (!file.finish() || file.m_done || fs.writes_stopped() || !fs.output_name_refusal(file.target()).empty())
            return fail(i);
    }
    // The recorded earlier set's files that this set does not write, still
    // as that commit left them, and this set's record, a member of its own.
    std::vector<std::pair<RootPath, RootPath>> retired;  // the file, its aside name
    if (!m_set.empty() && !m_files.empty() && path_name_valid(m_set)) {
        const RootPath recordPath = m_claimRoot.child("." + m_set + kSetSuffix);
        std::vector<std::string> targets;
        std::string record;
        for (const auto& file : m_files) {
            targets.push_back(relativeBelow(m_claimRoot.text(), file->target().text()));
            record += targets.back() + kMadeTag + fileState(file->path()) + "\n";
        }
        std::vector<std::string> earlier;
        if (fs.plain_file_at(recordPath) && !fs.link_at(recordPath)) fs.text_read(recordPath, earlier, false);
        for (const std::string& line : earlier) {
            const size_t tab = line.find(kMadeTag);
            if (tab == std::string::npos) continue;
            const std::string relative = line.substr(0, tab);
            RootPath path;
            if (std::find(targets.begin(), targets.end(), relative) != targets.end() ||
                !beneath(m_claimRoot, relative, path) || fileState(path) != line.substr(tab + 1) ||
                PendingFile::being_written(path))
                continue;
            retired.emplace_back(path, path.suffixed(PendingFile::kSuffix));
        }
        PendingFile& file = add(recordPath);
        if (!file.append(record) || !file.finish() || !fs.output_name_refusal(recordPath).empty())
            return fail(m_files.size() - 1);
    }
    // The journal of the set, in the claim's list: each new file by its
    // identity, so that the next claim or sweep after a kill finds which
    // names hold the new files and puts the old ones back (`rollBack`).
    std::string journal;
    for (size_t i = 0; i < m_files.size(); ++i) {
        const std::string identity = fileIdentity(m_files[i]->path());
        const std::string relative = relativeBelow(m_claimRoot.text(), m_files[i]->path().text());
        if (identity.empty() || relative.empty()) return fail(i);
        journal += relative + kMadeTag + kNewMark + identity + "\n";
    }
    for (const auto& [path, aside] : retired) {
        const std::string relative = relativeBelow(m_claimRoot.text(), aside.text());
        journal += relative + "\n" + relative + kMadeTag + kRetiredMark + fileState(path) + "\n";
    }
    if (!m_files.empty() &&
        (m_claim < 0 || ::write(m_claim, journal.data(), journal.size()) != static_cast<ssize_t>(journal.size())))
        return fail(0);
    const auto step = [](const char* name) { return !s_commitStep || s_commitStep(name); };
    step("journal");
    for (size_t i = 0; i < m_files.size(); ++i) {
        const bool placed = m_files[i]->place();
        if (placed && step("placed")) continue;
        // The names placed so far (this one too, where a step refused it)
        // take their old files back, the last first; taken back while a
        // process is being ended too.
        for (size_t k = placed ? i + 1 : i; k-- > 0;) m_files[k]->unplace();
        return fail(i);
    }
    for (size_t r = 0; r < retired.size(); ++r) {
        if (renameFree(retired[r].first, retired[r].second)) continue;
        for (size_t k = r; k-- > 0;) renameFree(retired[k].second, retired[k].first);
        for (size_t k = m_files.size(); k-- > 0;) m_files[k]->unplace();
        failed = retired[r].first;
        m_files.clear();
        release();
        return false;
    }
    step("retired");
    // The whole new set is in: a kill from here on leaves it, and the old
    // files aside go at the next sweep.
    const std::string done = std::string(".") + kMadeTag + kPlacedMark + "\n";
    if (m_claim >= 0 && ::write(m_claim, done.data(), done.size()) != static_cast<ssize_t>(done.size()))
        std::cout << "PendingFiles: the end of the set's placing could not be noted" << std::endl;
    step("done");
    for (const auto& file : m_files) file->settle();
    for (const auto& [path, aside] : retired) {
        std::cout << "PendingFiles: " << path.text() << " of the earlier set goes with it" << std::endl;
        fs.file_remove(aside);
    }
    m_files.clear();
    // The folders hold the files now.
    m_made.clear();
    release();
    return true;
}

bool (*PendingFiles::s_commitStep)(const char* step) = nullptr;

}  // namespace Tarnwick
