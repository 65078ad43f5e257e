#pragma once

#include <string>

struct sqlite3;
struct stat;

namespace Tarnwick {

// The way SQLite reaches files: every connection the program opens names
// this VFS, which is SQLite's own Unix one (its locking, its shared memory,
// its temporary files) with two changes. A file's full name is its absolute
// path as written, links not resolved; and every open, look and removal by
// name that SQLite makes (the database, its rollback journal, its WAL, its
// -shm, the folder it syncs) goes through the file layer's opener
// (VelmoraFileSystem::descriptor_open), which resolves a path below a data
// root beneath it. So a link at the database, at a journal or at a folder
// above them that leads out of the data root, placed before the open or
// while it runs, is refused at the open itself, not by a look taken before.
// A name outside every data root is opened as open(2) opens it.
class SqliteVfs {
public:
    // sqlite3_open_v2 of `fileName` with `flags` through this VFS; SQLite's
    // result code, with `*db` set as SQLite sets it (a handle to close, or
    // null). SQLITE_CANTOPEN, `*db` null, when the VFS could not be set up.
    static int open(const std::string& fileName, sqlite3** db, int flags);
    // Why the open that gave `rc` failed: the opener's refusal when it
    // refused the file (a link out of the data root, named), else SQLite's
    // message.
    static std::string open_failure(sqlite3* db, int rc);
    // Why the opener refused a file SQLite reached on this thread since the
    // last `open` (a journal it looked for, a link out of the data root,
    // named), and forgets it; empty when it refused none.
    static std::string refusal_take();
    // stat(2) of `fileName` as this VFS makes SQLite's own looks by name:
    // the entry the opener reaches, a link out of the data root refused
    // (then named for `refusal_take`). -1 with errno when nothing is there.
    static int stat(const std::string& fileName, struct stat* info);

private:
    // The VFS's name, registered at the first call; null when SQLite's Unix
    // VFS cannot take the opener (reported once).
    static const char* name();
};

}  // namespace Tarnwick
