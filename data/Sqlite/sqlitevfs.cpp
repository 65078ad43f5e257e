#include "data/Sqlite/sqlitevfs.h"

#include "data/Shared/errorreporter.h"
#include "data/Shared/rootpath.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

namespace Tarnwick {

namespace {

const char* kSource = "data/Sqlite/sqlitevfs";

// Why the opener last refused an open of this thread.
thread_local std::string t_refusal;

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// The path SQLite names. A journal's, WAL's or shared memory's name is its
// database's with a suffix: the database's path, checked, with the suffix
// (which may take the name past the length a name of its own may have).
RootPath pathOf(const char* path)
{
    const std::string text = path ? std::string(path) : std::string();
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        const size_t length = std::strlen(suffix);
        if (text.size() > length && text.compare(text.size() - length, length, suffix) == 0)
            return VelmoraAppData::root_path_of(text.substr(0, text.size() - length)).suffixed(suffix);
    }
    return VelmoraAppData::root_path_of(text);
}

// Closes `fd` and leaves errno as it was.
void closeKeepingErrno(int fd)
{
    const int error = errno;
    ::close(fd);
    errno = error;
}

// An open that failed at a link: noted for the caller when the link leads
// out of the data root, and named once (by the file layer's own report).
// EXDEV: the opener met one on the way; ELOOP: a link at the entry itself,
// which SQLite opens without following, and which may lead anywhere.
void refusalNote(const RootPath& path)
{
    const int error = errno;
    if (error != EXDEV && error != ELOOP) return;
    std::string reason = fs().by_name_refusal(path);
    if (reason.empty() && error == ELOOP) return;
    if (reason.empty()) {
        // The link was gone again by the time it was looked for.
        reason = path.text() + " is reached through a link that leads out of the data root";
        VELMORA_REPORT(reason + ": not opened");
    }
    t_refusal = reason;
    errno = error;
}

// SQLite's open(2).
int openThrough(const char* path, int flags, int mode)
{
    const RootPath at = pathOf(path);
    const int fd = fs().descriptor_open(at, flags, static_cast<unsigned>(mode));
    if (fd < 0) refusalNote(at);
    return fd;
}

// The entry at `path` (what a link there leads to when `follow`), as the
// opener reaches it; -1 with errno.
int entryThrough(const char* path, bool follow)
{
    return fs().descriptor_open(pathOf(path), O_PATH | (follow ? 0 : O_NOFOLLOW));
}

int statOf(const char* path, struct stat* info, bool follow)
{
    const RootPath at = pathOf(path);
    const int fd = fs().descriptor_open(at, O_PATH | (follow ? 0 : O_NOFOLLOW));
    // SQLite looks at the database again before it writes (whether it was
    // moved) and at its journals (whether one is there to roll back): a
    // link out found then is named as at an open.
    if (fd < 0) {
        refusalNote(at);
        return -1;
    }
    const int rc = ::fstat(fd, info);
    closeKeepingErrno(fd);
    return rc;
}

// SQLite's stat(2) and lstat(2).
int statThrough(const char* path, struct stat* info) { return statOf(path, info, true); }
int lstatThrough(const char* path, struct stat* info) { return statOf(path, info, false); }

// SQLite's access(2): the permissions of the file the opener reaches.
int accessThrough(const char* path, int mode)
{
    const int fd = entryThrough(path, true);
    if (fd < 0) return -1;
    int rc = mode == F_OK ? 0 : ::faccessat(fd, "", mode, AT_EMPTY_PATH);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS))
        rc = ::access(("/proc/self/fd/" + std::to_string(fd)).c_str(), mode);
    closeKeepingErrno(fd);
    return rc;
}

// SQLite's unlink(2): the name removed from the folder the opener reaches,
// the entry itself not followed.
int unlinkThrough(const char* path)
{
    std::string name;
    const RootPath at = pathOf(path);
    const int folder = fs().parent_open(at, name);
    if (folder < 0) {
        refusalNote(at);
        return -1;
    }
    const int rc = ::unlinkat(folder, name.c_str(), 0);
    closeKeepingErrno(folder);
    return rc;
}

// A file's full name: the absolute path as written. SQLite's own Unix form
// resolves the links on the way and hands the open the name of where they
// lead, which may lie outside the data root; the opener resolves the path
// beneath its root instead. The journals' names are this name with their
// suffix.
int fullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    std::string text = name ? name : "";
    if (text.empty() || text[0] != '/') {
        char folder[PATH_MAX];
        if (!::getcwd(folder, sizeof folder)) return SQLITE_CANTOPEN;
        text = std::string(folder) + (text.empty() ? "" : "/" + text);
    }
    if (size <= 0 || text.size() >= static_cast<size_t>(size)) return SQLITE_CANTOPEN;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return SQLITE_OK;
}

const char* registerOnce()
{
    if (sqlite3_initialize() != SQLITE_OK) {
        VELMORA_REPORT("SQLite could not be started: no SQLite file is opened");
        return nullptr;
    }
    sqlite3_vfs* unixVfs = sqlite3_vfs_find("unix");
    if (!unixVfs || unixVfs->iVersion < 3 || !unixVfs->xSetSystemCall) {
        VELMORA_REPORT("SQLite has no Unix VFS that takes other system calls: no SQLite file is opened");
        return nullptr;
    }
    // The calls by name of SQLite's Unix VFS (shared by all its variants).
    struct Call {
        const char* name;
        sqlite3_syscall_ptr call;
    };
    const Call calls[] = {
        {"open", reinterpret_cast<sqlite3_syscall_ptr>(&openThrough)},
        {"stat", reinterpret_cast<sqlite3_syscall_ptr>(&statThrough)},
        {"lstat", reinterpret_cast<sqlite3_syscall_ptr>(&lstatThrough)},
        {"access", reinterpret_cast<sqlite3_syscall_ptr>(&accessThrough)},
        {"unlink", reinterpret_cast<sqlite3_syscall_ptr>(&unlinkThrough)},
    };
    for (const Call& call : calls)
        if (unixVfs->xSetSystemCall(unixVfs, call.name, call.call) != SQLITE_OK) {
            VELMORA_REPORT(std::string("SQLite's Unix VFS does not take its call \"") + call.name +
                           "\" from the file layer: no SQLite file is opened");
            return nullptr;
        }
    static sqlite3_vfs vfs = *unixVfs;
    vfs.pNext = nullptr;
    vfs.zName = "velmora";
    vfs.xFullPathname = &fullPathname;
    if (sqlite3_vfs_register(&vfs, 0) != SQLITE_OK) {
        VELMORA_REPORT("SQLite did not take the file layer's VFS: no SQLite file is opened");
        return nullptr;
    }
    return vfs.zName;
}

}  // namespace

const char* SqliteVfs::name()
{
    static const char* const registered = registerOnce();
    return registered;
}

int SqliteVfs::open(const std::string& fileName, sqlite3** db, int flags)
{
    *db = nullptr;
    t_refusal.clear();
    const char* vfs = name();
    if (!vfs) {
        t_refusal = "SQLite cannot open files through the file layer";
        return SQLITE_CANTOPEN;
    }
    return sqlite3_open_v2(fileName.c_str(), db, flags, vfs);
}

std::string SqliteVfs::open_failure(sqlite3* db, int rc)
{
    const std::string reason = refusal_take();
    if (!reason.empty()) return reason;
    return db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
}

int SqliteVfs::stat(const std::string& fileName, struct stat* info)
{
    return statThrough(fileName.c_str(), info);
}

std::string SqliteVfs::refusal_take()
{
    std::string reason;
    reason.swap(t_refusal);
    return reason;
}

}  // namespace Tarnwick
