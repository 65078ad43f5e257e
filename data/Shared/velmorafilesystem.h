#pragma once

#include "data/Shared/rootpath.h"
#include "data/Shared/velmora.h"

// An access word made into a macro would open the file layer's private
// forms to the file that made it.
#if defined(private) || defined(protected) || defined(public) || defined(class) || defined(friend)
#error "an access keyword is redefined before the file layer's header"
#endif

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class QFile;

namespace Tarnwick {

class Buffer;
class DataStore;
class FileReader;
class OpenedKind;

// The state of a reader's file as a read under its lock found it: which
// file, its size and its change times. A save into the file gives it new
// times, but one within the same tick of the file system's clock as the
// change before may keep them; so the mark is `settled` only when the file
// had not changed for a while when it was read (and it lies on a volume of
// this machine alone, whose times are not cached).
struct FileMark {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = -1;
    int64_t modified = 0;
    int64_t changed = 0;
    bool settled = false;
};
class Line;
class Table;

// Input/output statistics of one operation name: bytes moved by the calls
// that succeeded, the longest call and the total time of all calls (both in
// microseconds, lock waits included), and the number of calls.
struct FileStat {
    int64_t bytes = 0;
    int64_t maxTime = 0;
    int64_t calls = 0;
    int64_t totalTime = 0;
};

// The single way the processes of the system read and save file contents.
// Saves, listings and the other changes of a process are serialised by one
// recursive mutex; reads and saves of existing files are serialised between
// processes, and between the threads of one, by an advisory
// lock on a lock file beside the data file, named after it with "_lock"
// appended (inside the data roots; a file elsewhere is locked on itself, see
// `data_roots_set`): shared while reading (except by a FileReader of a file
// only ever placed whole), exclusive while saving (11 tries of up to
// 2000 ms). The lock file is made at first use and kept; the lock ends with
// its holder, so one left by a process that ended blocks nobody. The ranged
// and whole-file reads under that lock (`buffer_read_fill_buffer`,
// `buffer_read_blocks`, `buffer_read_file`, `dataStore_read`) do not take the
// mutex, so threads reading different files, or the same one, do not wait for
// each other; where the volume offers no locks they take the mutex as the
// saves do. Neither does `text_read` (text files are replaced whole), so a
// read that hangs holds up no save, nor the end of a job ended by a signal,
// which saves its summary through this layer. Listings
// (`file_list`) and copies leave lock files out, `file_remove` takes a
// file's lock file with it.
//
// Whole-file saves (records, `buffer_save_file`) write a hidden temporary
// sibling and rename it over the target while holding the lock, so that a
// reader sees either the old or the new contents, never a part. The
// temporaries that killed processes left in a folder (".<name>.tmp<pid>" of
// any file there, its process gone) are removed once such a save into that
// folder lands.
//
// Paths are UTF-8.
class VelmoraFileSystem {
public:
    static VelmoraFileSystem& instance();

    // Every file is named by a RootPath (made by the data roots' path
    // functions, VelmoraAppData::data_root and root_path_of, and by `child`).
    // A RootPath that names nothing (a name refused on its way) is refused:
    // reads fail, saves fail, questions answer false.

    // ---- reads ---------------------------------------------------------------
    // True when exactly `count` bytes at `position` were read into the start of
    // the buffer.
    bool buffer_read_fill_buffer(const RootPath& path, uint64_t position, uint64_t count,
                                 const std::shared_ptr<Buffer>& buffer);
    // The `count` bytes at `position` read in blocks of `blockBytes` (the
    // last one shorter) into the start of the buffer, each handed to `take`
    // (the bytes, their number) before the next is read, all under one lock:
    // one read for a caller that uses each part once. True when every block
    // was read and taken; `take` returning false ends the read.
    bool buffer_read_blocks(const RootPath& path, uint64_t position, uint64_t count, uint64_t blockBytes,
                            const std::shared_ptr<Buffer>& buffer,
                            const std::function<bool(const uint8_t*, uint64_t)>& take);
    // The same through a reader that keeps the file and its lock file open
    // between calls (see FileReader).
    bool buffer_read_fill_buffer(FileReader& reader, uint64_t position, uint64_t count,
                                 const std::shared_ptr<Buffer>& buffer);
    // The same in blocks of `blockBytes` (the last one shorter), each read to
    // its place in the buffer and handed to `take` (the block there, its
    // number of bytes) before the next is read, all under one lock: for a
    // caller that works on each part of a large range while the processor's
    // caches still hold it. True when every block was read and taken.
    bool buffer_read_fill_buffer(FileReader& reader, uint64_t position, uint64_t count,
                                 const std::shared_ptr<Buffer>& buffer, uint64_t blockBytes,
                                 const std::function<bool(const uint8_t*, uint64_t)>& take);
    // The ranged read of a reader that also notes, under the same lock, the
    // state of the file it read (`FileMark`): a caller that keeps the bytes
    // may use them again while `FileReader::unchanged_since(mark)` holds.
    bool buffer_read_fill_buffer(FileReader& reader, uint64_t position, uint64_t count,
                                 const std::shared_ptr<Buffer>& buffer, FileMark& mark);
    // Under the same lock, `work(read)`, where read(offset, count, to) reads
    // the `count` bytes at `position + offset` of the range into `to` and is
    // true when all of them came. `read` may be called from several threads
    // at once (each part of a large range read by the worker that uses it).
    // True when `work` is.
    using RangeRead = std::function<bool(uint64_t, uint64_t, uint8_t*)>;
    bool buffer_read_ranges(FileReader& reader, uint64_t position, uint64_t count,
                            const std::function<bool(const RangeRead&)>& work);
    // A new buffer of `count` bytes (at least 4) filled from the file; `ok`
    // (optional) tells whether the read succeeded.
    std::shared_ptr<Buffer> buffer_read_range(const RootPath& path, uint64_t position, uint64_t count,
                                              bool* ok = nullptr);
    // A new buffer holding the whole file; 4 zero bytes when the file is
    // missing or empty. `ok` (optional) is false when the file exists but could
    // not be read (for instance its lock was not obtained), so that the caller
    // does not take the empty result for the file's contents.
    std::shared_ptr<Buffer> buffer_read_file(const RootPath& path, bool* ok = nullptr);
    // Many ranges of one file in one open (mutex only, no lock file). Counts of
    // 0 add no buffer; the read stops at the first range that does not lie
    // wholly within the file.
    void buffer_read(const RootPath& path, const std::vector<uint64_t>& positions,
                     const std::vector<uint64_t>& counts, std::vector<std::shared_ptr<Buffer>>& buffers);

    // ---- saves (true when every byte was written) --------------------------------
    // Writes `count` bytes from the start of the buffer at `position`. With the
    // truncate flag at position 0 the file is replaced whole; otherwise the
    // bytes before and after the written range stay.
    [[nodiscard]] bool buffer_save(const RootPath& path, uint64_t position, uint64_t count,
                     const std::shared_ptr<Buffer>& buffer, bool truncate);
    // Writes ranges of the buffer into an existing file, in place, in one open
    // under the file's lock: the `count` bytes at buffer offset `offset` go to
    // file position `position` + `offset`, for each (offset, count) range;
    // the bytes between the ranges stay as they are in the file. False (after
    // a report) when the file is missing, a range lies outside the buffer, or
    // a write fails.
    [[nodiscard]] bool buffer_save_ranges(const RootPath& path, uint64_t position,
                                          const std::shared_ptr<Buffer>& buffer,
                            const std::vector<std::pair<uint64_t, uint64_t>>& ranges);
    // Replaces the file by the buffer's bytes: up to its cursor when `usedOnly`
    // is set, else its whole array.
    [[nodiscard]] bool buffer_save_file(const RootPath& path, const std::shared_ptr<Buffer>& buffer, bool usedOnly);
    // The same save without reports, for a caller that has reported a failing
    // file once already and tries again later: false when it failed.
    [[nodiscard]] bool buffer_save_file_quiet(const RootPath& path, const std::shared_ptr<Buffer>& buffer,
                                              bool usedOnly);
    // Appends `count` bytes from the start of the buffer at the end of the file
    // as it is when the lock is held.
    [[nodiscard]] bool buffer_append(const RootPath& path, const std::shared_ptr<Buffer>& buffer, uint64_t count);
    // Appends the used bytes (up to each cursor) of every buffer, in order.
    [[nodiscard]] bool buffers_append(const RootPath& path, const std::vector<std::shared_ptr<Buffer>>& buffers);

    // ---- records -------------------------------------------------------------------
    // Never absent; empty when the file is missing. `ok` (optional) is false
    // when the file exists but could not be read or holds no valid record.
    std::shared_ptr<DataStore> dataStore_read(const RootPath& path, bool* ok = nullptr);
    // The record's serialised bytes followed by zeros up to the length of the
    // buffer it was written into (at least 1000 bytes).
    [[nodiscard]] bool dataStore_save(const RootPath& path, const std::shared_ptr<DataStore>& store);
    // The same save without reports (see `buffer_save_file_quiet`).
    [[nodiscard]] bool dataStore_save_quiet(const RootPath& path, const std::shared_ptr<DataStore>& store);
    // Record files of a table and of a line segment, written and read as the
    // keyed records above. A missing file gives what the readers make of 4
    // zero bytes (a table whose reader printed its bad magic, the zero line).
    // A null table writes nothing; a null line writes the segment from
    // (0, 0) to (1, 1).
    std::shared_ptr<Table> table_read(const RootPath& path);
    [[nodiscard]] bool table_save(const RootPath& path, const std::shared_ptr<Table>& table);
    std::shared_ptr<Line> line_read(const RootPath& path);
    [[nodiscard]] bool line_save(const RootPath& path, const std::shared_ptr<Line>& line);

    // ---- text and point files (UTF-8, one line feed after each line) -------------
    // Appends the file's lines. False when nothing is there, and, after a
    // report naming the file, when a folder or anything but a plain file
    // stands there or a read fails (the lines read before are not kept).
    // Takes no mutex: the saves replace a text file whole.
    bool text_read(const RootPath& path, std::vector<std::string>& lines, bool keepEmpty);
    [[nodiscard]] bool text_save(const RootPath& path, const std::vector<std::string>& lines);
    // Creates the text file only when nothing exists at the path yet; the
    // test and the creation are one step of the operating system, so of two
    // processes only one creates it. 1 when created and written, 0 when the
    // path was taken, -1 when it could not be created or written (nothing is
    // left behind then).
    [[nodiscard]] int text_save_new(const RootPath& path, const std::vector<std::string>& lines);
    // "x,y" per line, each with "%f".
    [[nodiscard]] bool points_save(const RootPath& path, const std::vector<std::pair<double, double>>& points);
    void points_write(const RootPath& path, const std::vector<std::pair<double, double>>& points);

    // ---- files and folders ------------------------------------------------------
    // Below a data root the questions (existence, kind, size, writability,
    // identity, permissions, volume) look at the path as `descriptor_open`
    // opens it, beneath the root: where a link that leads out points is not
    // there for them, placed before the call or while it runs. A data root's
    // own name, and a path below no root, are looked at by name.
    // A file or a folder exists at the path.
    bool file_exists(const RootPath& path);
    // What stands at the path itself, a symbolic link there not followed:
    // `link_at` a symbolic link (dangling or not), `entry_at` anything, a
    // dangling link included. `plain_file_at` follows links, as
    // `file_exists` and `dir_exists` do: a plain file.
    bool link_at(const RootPath& path);
    bool entry_at(const RootPath& path);
    bool plain_file_at(const RootPath& path);
    // Whether the existing file (or folder) takes writes in place: false for
    // a missing, read-only or immutable one and on a read-only volume.
    bool file_writable(const RootPath& path);
    // The size of a plain file in bytes; 0 when missing or not a file.
    int64_t file_size(const RootPath& path);
    // Removes one file (not a folder) and its lock file (unless that is held
    // at the moment); a failure is silent.
    void file_remove(const RootPath& path);
    // Creates a new empty file "<stem><extension>", or, when that name is
    // taken, the first free "<stem>_1<extension>", "<stem>_2<extension>", ...
    // Each creation is exclusive, so two processes never take one name.
    // Answers the path created, as `stem` suffixed; a path that names
    // nothing (with a report) when none could be.
    RootPath file_create_unique(const RootPath& stem, const std::string& extension);
    // Names (no folder part) of the plain, not hidden files whose names end
    // with `suffix` (case-sensitive; empty lists all), sorted by bytes; lock
    // files (names ending with "_lock") are not listed. `names` is cleared
    // first and stays empty when the folder is missing.
    void file_list(const RootPath& folder, const std::string& suffix, std::vector<std::string>& names);
    // False for a path of fewer than 2 characters.
    bool dir_exists(const RootPath& path);
    // Creates the folder with all missing parents; true when it exists
    // afterwards.
    [[nodiscard]] bool dir_create(const RootPath& path);
    // Creates one folder in an existing parent; false when anything exists at
    // the path already. The test and the creation are one step of the
    // operating system, so two processes never both get true for one path.
    [[nodiscard]] bool dir_create_new(const RootPath& path);
    // Names are compared in one Unicode form (NFC): "Café" typed with "é"
    // and typed with "e" and a combining accent are one name, which lists
    // would show as two identical rows. No folder is made, and no folder or
    // file renamed or first saved, at a name that equals in that form an
    // entry of its folder spelt with other bytes (`lookalike`): the step
    // fails, after a report, and `failure_reason` names the entry there.
    // Entries that stand already keep their names and open as before.
    // `lookalike`: that entry's name beside `path`; empty when none is.
    std::string lookalike(const RootPath& path);
    // Names of the not hidden subfolders (with `hidden`, of all of them),
    // sorted by bytes; cleared first.
    void dir_list(const RootPath& folder, std::vector<std::string>& names, bool hidden = false);
    // Removes the folder and everything in it; true when all of it went.
    // Symbolic links met inside are removed as links, their targets are left;
    // a path that is itself a link loses only the link.
    bool dir_remove(const RootPath& path);
    // dir_remove of `path` only when it is a folder (not a link) whose
    // canonical parent is the canonical `parent`: what lies elsewhere,
    // reached through a link or "..", stays. True when it went.
    bool dir_remove_within(const RootPath& parent, const RootPath& path);
    // Names (no folder part) of every entry of the folder, hidden ones,
    // links and other kinds included, sorted by bytes; cleared first.
    void dir_entries(const RootPath& folder, std::vector<std::string>& names);
    // The device, inode and (where kept) creation time of the folder (a link
    // followed) as text; empty when no folder is there. A folder renamed or
    // exchanged into the path gives another identity.
    std::string dir_identity(const RootPath& path);
    // The same of a folder or a plain file at the path itself: empty for a
    // symbolic link, or when nothing or something else is there.
    std::string entry_identity(const RootPath& path);
    // When the file or folder at the path (a link followed) was last
    // modified, or with `Time::Created` made, in milliseconds since 1970
    // (UTC); -1 when nothing is there, and for a creation time the file
    // system does not keep.
    enum class Time { Modified, Created };
    int64_t entry_time(const RootPath& path, Time which = Time::Modified);
    // The file or folder at the path by the name the kernel gives what it
    // opened there: absolute, every link on the way resolved (below a data
    // root as the opener resolves it, never through a link that leads
    // out), no "." or "..". Names nothing when nothing is there.
    RootPath resolved_path(const RootPath& path);
    // Exchanges two existing folders (neither a link) in one step of the
    // operating system, so that each path names a whole folder at every
    // moment; false, and nothing changed, where the file system offers no
    // such exchange.
    [[nodiscard]] bool dir_exchange(const RootPath& a, const RootPath& b);
    // Renames a folder or a plain file (not a link) to a path where nothing
    // exists; false when anything is in the way or the rename fails.
    [[nodiscard]] bool dir_rename(const RootPath& from, const RootPath& to);
    // Gives every entry of `source` that `target` lacks a name in `target`
    // as well, without copying data where the file system allows it: plain
    // files and symbolic links get a hard link (files a copy where links
    // cannot be made), folders are made anew and filled the same way. Links
    // are never followed. The whole-file saves' hidden temporaries and the
    // lock files ("_lock") are left out, and an entry that vanishes
    // meanwhile is passed by. `target`, its new folders and its plain files
    // that `source` has too take the permissions of their `source`
    // counterparts. True when every other entry arrived.
    [[nodiscard]] bool entries_link(const RootPath& source, const RootPath& target);
    // True when the folder exists, no file or folder inside it (itself
    // included, links not followed) was modified in the last `seconds`, and
    // no lock file in it (a name ending with "_lock") is held: nobody is
    // reading or writing it.
    bool dir_settled(const RootPath& path, int64_t seconds);
    // Copies the files of `source` (and with `recursive` its subfolders) into
    // `target`, created when missing; existing target files keep their
    // contents. Lock files are not copied. Symbolic links are neither
    // followed nor copied, and a target
    // inside the source is refused. Holds the mutex for the whole copy.
    // True when every file arrived (or was there already); false, after a
    // report, when the source is missing, the target is refused or a folder
    // or file could not be made: the copy stops at the first failure, which
    // `failure_reason` tells, and removes the part of that file it wrote.
    [[nodiscard]] bool copy_recursive(const RootPath& source, const RootPath& target, bool recursive);
    // Removes every folder below `folder` (itself included) that holds a file
    // "dead_path_flags.txt", each with all its contents; other folders and
    // files stay. Does not descend through symbolic links.
    void dead_delete_recursive(const RootPath& folder);
    bool dead_path_flagged(const RootPath& folder);
    // Writes "dead_path_flags.txt" with the single line "Dead path" into an
    // existing folder (not through a symbolic link), so that a later
    // dead_delete_recursive removes it; false when it cannot.
    [[nodiscard]] bool dead_path_flag_write(const RootPath& folder);

    // ---- volumes and permissions ---------------------------------------------------
    // True when the file or folder lies on a volume of this machine alone, not
    // on a network or cluster file system, so that every process that sees
    // it sees the same cached contents and times; false when unknown.
    bool volume_is_local(const RootPath& path);
    // Total and available bytes of the volume holding the folder; false (and
    // zeros) when the folder is missing.
    bool disk_space(const RootPath& path, int64_t& totalBytes, int64_t& availableBytes);
    // Why a save, a folder creation or a rename at `path` failed, in words
    // for a user: "disk full: N bytes free on <folder>", "no permission to
    // write in <folder>", "<path> is not a folder", "read-only volume: <folder>"
    // or the system's own words for this thread's last failed write. Looks at
    // the folder as it is now and at the error of the last failed write of
    // the calling thread; never empty.
    // For a path that names nothing: that no name was given.
    std::string failure_reason(const RootPath& path);

    // ---- a process that is being ended ----------------------------------------
    // From now on every write of this process (saves, new files and folders,
    // renames, links, copies) fails, but on the calling thread; removals go
    // on, and failure_reason answers `reason`. For a job ended from outside:
    // its failure path undoes what it half built while nothing new is
    // written.
    void writes_stop(const std::string& reason);
    // Writes go on again (the job has returned; its summary follows).
    void writes_resume();
    // True while writes are stopped for the calling thread.
    bool writes_stopped();

    // ---- what a process may change ------------------------------------------------
    // Declares the places below the data roots that this process may change
    // from now on, for `who` (a job class): folders (ending in "/") with
    // everything below them, and single files. Any other change of the
    // program's own places of a data root (the files at its top and the
    // folders named in `programFolders`) is refused: a save, a new file or
    // folder, a rename, a link, a copy, a removal. `failure_reason` then
    // answers "<who> declares no output at <path>", and the first refusal
    // is reported. Lock files are no data and stay free, and so do the
    // user's own places (outside the data roots, or in a folder of the
    // user's at the top of one). Until a declaration, or after
    // `writes_undeclare`, every place may be changed.
    void writes_declare(const std::vector<std::string>& places, const std::vector<std::string>& programFolders,
                        const std::string& who);
    void writes_undeclare();
    // Whether the declaration (if any) lets this process change the path.
    bool write_declared(const RootPath& path);
    // "rwx r-x r-- ": owner, group and others, each group followed by a blank;
    // "error" when nothing exists at the path.
    std::string permissions_text(const RootPath& path);
    // Gives the plain file at the path (a link there is not followed) the
    // permission bits `mode` (owner, group and others: 0755 for a script
    // anyone may run, only its owner change). False, nothing changed, when
    // no plain file is there or the change is refused (as a save would be)
    // or fails; `failure_reason` then tells why.
    [[nodiscard]] bool permissions_set(const RootPath& path, unsigned mode);
    // Whether the folder accepts new folders and large files: "OK", or
    // "Error #1" (missing), "Error #2" (no test folder could be made),
    // "Error #3" (a nested folder could not be made), "Error #4" (a test file
    // could not be written in it). Removes only what it
    // made; a test folder left by the user is not touched.
    std::string check_path(const RootPath& folder);
    // Creation time (ms) of a file of `sizeGB` gigabytes and the average time
    // (µs) of 100 random reads and 100 random writes of 10 MB in it. Empty
    // when measured; otherwise why not, in words for a user (the folder is
    // missing, the size is below 1 GB, the volume has less free space than
    // the file needs, the file could not be written), and all outputs 0.
    [[nodiscard]] std::string speed_test(const RootPath& folder, int64_t sizeGB, int64_t& creationMs,
                                         int64_t& readUs, int64_t& writeUs);
    // The same measurement with a file of the whole blocks of `blockBytes`
    // that fit in `totalBytes` (`speed_test` uses 1000000000 × sizeGB and
    // 10000000); refused, with zeros, when that file would hold less than one
    // block and 100 bytes.
    [[nodiscard]] std::string speed_test_sized(const RootPath& folder, int64_t totalBytes, int64_t blockBytes,
                                               int64_t& creationMs, int64_t& readUs, int64_t& writeUs);

    // ---- data roots ------------------------------------------------------------------
    // The folders whose files are guarded by lock files beside them (the
    // application data gives its list of data roots). A file outside every
    // one of them (a SEG-Y file the user reads, an export to a folder of
    // the user's) is locked on itself instead: its reads take a shared
    // advisory lock on the file, its saves an exclusive one, and nothing is
    // made beside it. Until a list is given (or with an empty one) every
    // file counts as inside. A root's text that breaks the names' rule (a
    // NUL in it) names no root.
    void data_roots_set(const std::vector<std::string>& roots);
    // True when the file's folder, links resolved, lies below one of the
    // data roots, or when none are known.
    bool within_data_roots(const RootPath& path);
    // For a path that lies below a data root by its text: the first entry
    // of it (a folder above, or with `entryToo` the entry itself) that is a
    // symbolic link leading out of the data roots, or nowhere; empty when
    // the path stays inside or lies below no root. Every read, save,
    // listing, creation, removal, rename and copy of the file layer refuses
    // a path with such a link (reported once a path), so nothing outside a
    // root is reached through one; `failure_reason` then names the link.
    std::string link_out(const RootPath& path, bool entryToo = true);
    // A descriptor of the entry at `path`, opened with open(2)'s `flags`
    // and `mode`. Below a data root (by the path's text) it is opened
    // relative to the root's folder and resolved by the kernel beneath it
    // (openat2 with RESOLVE_BENEATH and RESOLVE_NO_MAGICLINKS): no link met
    // on the way, placed before the call or while it runs, leads out. A
    // link inside a root that names its target by an absolute path (or
    // leads into another root) is followed when its target, resolved, lies
    // below a root, and is opened beneath that root. A path is resolved
    // beneath the root's folder it holds (RootPath), whatever folder takes
    // the root's name and whatever roots are set since. Elsewhere, and
    // where the kernel has no openat2, as open(2) does, after `link_out`
    // found no link that leads out on the way. -1 with errno then (EXDEV
    // for a link that leads out). Every open of the file layer goes through it.
    // An open for reading or writing (not O_PATH) is a read of the path for
    // `reads_record`: a library's own opens through it (SQLite's files).
    int descriptor_open(const RootPath& path, int flags, unsigned mode = 0);
    // The folder holding the entry at `path`, opened as `descriptor_open`
    // opens (O_PATH), and the entry's name, for the *at() calls that make,
    // rename and remove it; -1 when it cannot be opened or the path ends in
    // no name. The file layer's own operations open it through the pass of
    // their path's links (`links`, see LinkPass).
    class LinkPass;
    int parent_open(const RootPath& path, std::string& name, LinkPass* links = nullptr);
    // The data root whose folder holds `path` by its text (the longest
    // one, as given or resolved); empty below none.
    std::string data_root_of(const RootPath& path);
    // For a library whose open failed at a link (SQLite): empty when the
    // path is not reached through a link that leads out of the data roots,
    // at the entry or any folder above; else why, as `failure_reason` says
    // it (and reported once a path).
    std::string by_name_refusal(const RootPath& path);

    // ---- records saved over what was read --------------------------------------------
    // The generation of the record at the path now (see StoredGeneration);
    // untaken for a path that names nothing.
    StoredGeneration generation_of(const RootPath& path);
    // A whole-file save (`buffer_save_file`) that replaces the file only while
    // the path still holds the generation given, checked under the save's
    // lock: a record saved by another process since it was read is kept, and
    // the save is refused with that reason (`failure_reason`). On success the
    // generation is that of the file written, for the next save.
    [[nodiscard]] bool buffer_save_file_over(const RootPath& path, const std::shared_ptr<Buffer>& buffer,
                                             bool usedOnly, StoredGeneration& generation);
    // The same of a record (`dataStore_save`).
    [[nodiscard]] bool dataStore_save_over(const RootPath& path, const std::shared_ptr<DataStore>& store,
                                           StoredGeneration& generation);
    // Why a layer above the file layer refused to write `path` (a stored
    // table that is not whole, a column that is not written that way), with
    // no error of the system to tell it: what `failure_reason(path)` answers
    // from now on, until the path is written, made or renamed again, or a
    // write fails with an error of the system.
    void refusal_note(const RootPath& path, const std::string& reason);
    // Whether this kernel resolves a path beneath a folder (openat2): without
    // it the opener opens by name, after a look at the path.
    static bool beneath_offered();

    // ---- putting an output at its name ----------------------------------------------
    // Why an output may not take the name `target`: empty when nothing or a
    // regular file stands there (a link there is not followed); otherwise
    // what stands there, as a sentence naming the target ("... is a FIFO,
    // not a regular file: an output replaces only a file"). An output
    // replaces a file at a user's name, never a link, folder, FIFO, socket
    // or device; the whole-file saves (records, tables) and `file_place`
    // refuse those too.
    std::string output_name_refusal(const RootPath& target);
    // How `file_place` put a file at its name.
    enum class Placed { Failed, New, Exchanged };
    // Puts the whole file `from` at the name `to` in the same folder, in one
    // step: where a regular file stands at `to` the two swap (the old file
    // is then at `from`, to be put back by a second call or removed), where
    // nothing stands the file takes the name. Anything else at `to` is
    // refused, with `why` (output_name_refusal); so is every call while
    // writes are stopped. A file system that cannot swap (no
    // RENAME_EXCHANGE) replaces the old file, which is then gone: `New`.
    Placed file_place(const RootPath& from, const RootPath& to, std::string& why);

    // ---- input/output statistics ----------------------------------------------------
    // The reads and saves record themselves by operation name:
    // "buffer_read_fill_buffer" (ranged reads), "buffer_read_file" (whole-file
    // and record reads), "buffer_read" (multi-range reads), "buffer_save",
    // "buffer_save_file" (whole-file and record saves), "buffer_append",
    // "text_read" and "text_save". Worker threads add to the map while others
    // read it: use the functions below, which hold the statistics mutex,
    // rather than touching `m_stats` directly.
    void stats_clear();
    std::map<std::string, FileStat> stats_snapshot() const;
    void stats_add(const std::string& operation, int64_t bytes, int64_t microseconds);
    // The statistics as a table "Stat" of five text columns ("Function",
    // "Number calls", "Total bytes", "Max time (micro)", "Average time
    // (micro)"), one row per operation in name order, numbers grouped by
    // thousands. Takes no file mutex.
    std::shared_ptr<Table> map_table();

    std::map<std::string, std::shared_ptr<FileStat>> m_stats;

    // The process-wide mutex, for callers that must hold it across operations.
    std::recursive_mutex& mutex() { return m_mutex; }

    // For tests only: while set, `dir_exchange` answers false and changes
    // nothing, as on a file system that offers no exchange (NFS).
    static void dir_exchange_refused(bool refused);

    // ---- what a run read ---------------------------------------------------------
    // While a record file is set, every path a read is asked for (records,
    // tables, text, ranged reads and readers, SQLite opens) is appended to it
    // once, one path a line, as it is first asked for, whether or not it
    // exists. The environment variable VELMORA_READS_RECORD sets it when the
    // process begins; an empty name ends the recording. Off, a read pays one
    // atomic load. For tests that damage what a job reads.
    static void reads_record(const std::string& file);

private:
    // The file layer's free functions reach its opener through this friend
    // (data/Shared/filelayertext.h), whose name only the file layer and the
    // data roots' path functions may spell (data/Shared/sourcerules.h).
    VELMORA_TEXT_FORMS_FRIEND;
    VelmoraFileSystem() = default;
    VelmoraFileSystem(const VelmoraFileSystem&) = delete;
    VelmoraFileSystem& operator=(const VelmoraFileSystem&) = delete;

    enum class ReadStatus { Done, Missing, Failed };
    enum class SaveMode { InPlace, Replace, Append };

    // Reads `count` bytes at `position` under the lock file; with `wholeFile`
    // the count is the file's size as seen under the lock and the buffer is
    // made here. A reader, when given, lends its descriptors (ranged reads
    // only). With `take`, in blocks of `blockBytes` handed to it in turn,
    // each read into the start of the buffer or, with `placed`, to its own
    // place there.
    // With `ranges`, no buffer is read: the work is handed the range's reader.
    using BlockTaker = std::function<bool(const uint8_t*, uint64_t)>;
    using RangeWork = std::function<bool(const RangeRead&)>;
    ReadStatus readLocked(const RootPath& path, uint64_t position, uint64_t count, bool wholeFile,
                          std::shared_ptr<Buffer>& buffer, FileReader* reader = nullptr, uint64_t blockBytes = 0,
                          const BlockTaker* take = nullptr, bool placed = false, const RangeWork* ranges = nullptr,
                          FileMark* mark = nullptr);
    // With `mark`, the file's state under the lock is noted there.
    ReadStatus readOpened(int fd, const RootPath& path, uint64_t position, uint64_t count, bool wholeFile,
                          std::shared_ptr<Buffer>& buffer, FileReader* reader, uint64_t blockBytes = 0,
                          const BlockTaker* take = nullptr, bool placed = false, const RangeWork* ranges = nullptr,
                          FileMark* mark = nullptr);
    // With `report` cleared a whole-file save (`SaveMode::Replace`) fails
    // without reports.
    // With `generation`, a whole-file save replaces only the generation given
    // and then holds the new one (`buffer_save_file_over`).
    [[nodiscard]] bool save(const RootPath& path, uint64_t position, uint64_t count, const Buffer& buffer,
                            SaveMode mode,
              bool report = true, StoredGeneration* generation = nullptr);
    // False, with the refusal noted for `failure_reason`, when the path no
    // longer holds `generation`.
    bool generationHeld(const RootPath& path, const StoredGeneration& generation);
    [[nodiscard]] bool saveWhole(const RootPath& path, const std::shared_ptr<Buffer>& buffer, bool usedOnly,
                                 bool report,
                                 StoredGeneration* generation = nullptr);
    [[nodiscard]] bool writeAt(const RootPath& path, uint64_t position, uint64_t count, const Buffer& buffer,
                               bool append,
                 bool created);
    [[nodiscard]] bool writeOpened(int fd, const RootPath& path, uint64_t position, uint64_t count,
                                   const Buffer& buffer,
                     bool append);
    // `save` of a file outside the data roots, locked on itself.
    [[nodiscard]] bool saveLockingItself(const RootPath& path, uint64_t position, uint64_t count,
                                         const Buffer& buffer,
                           SaveMode mode, bool report);
    [[nodiscard]] bool replaceWhole(const RootPath& path, uint64_t count, const Buffer& buffer, bool report);

    // `descriptor_open` without the note of a read: the file layer's own opens.
    int opener(const RootPath& path, int flags, unsigned mode = 0);
    // True, after the report and the noted reason (see `lookalike`), when
    // the folder open at `parent` holds another spelling of `name`, the
    // last component of `path`, other than `allowed` (an entry renamed to a
    // new spelling of its own name).
    bool lookalike_refused(int parent, const RootPath& path, const std::string& name,
                           const std::string& allowed = std::string());
    // False, after one report a path, when `link_out` finds a link: `what`
    // names the operation refused.
    bool beneath(const RootPath& path, const char* what, bool entryToo = true);
    // The notes `beneath` makes.
    void beneathNote(const RootPath& path, const char* what);
    // `beneath(folder, "listed")` and `dir_exists(folder)`.
    bool listable(const RootPath& folder);
    // True, after the report `beneath` makes (once a path), when `link_out`
    // finds a link; errno is kept. An operation asks it through the pass of
    // its path's links (LinkPass), made where the operation begins and
    // handed to each open of the path (or of its folder) that it makes: for
    // a path that holds its root where the kernel resolves beneath it, a
    // link on the way that leads out fails the open itself, and the pass
    // asks only when such an open fails (once); elsewhere it asks as it is
    // made, and a path refused then opens nothing.
    bool linkReported(const RootPath& path, const char* what, bool entryToo = true);
    std::mutex m_linkReportsMutex;
    std::set<std::string> m_linkReports;

    bool removeTree(const RootPath& path);
    // The names in a folder (opened as `descriptor_open` opens), unsorted:
    // folders, plain files, or every kind; links only with `withLinks`
    // (judged by what they lead to), hidden names only with `hidden`.
    enum class Kind { Folders, Files, All };
    std::vector<std::string> namesIn(const RootPath& folder, Kind kind, bool withLinks, bool hidden);
    // Not hidden folders or plain files, no links, sorted: what copies and
    // sweeps walk.
    std::vector<std::string> sortedNamesIn(const RootPath& folder, Kind kind)
    {
        auto names = namesIn(folder, kind, false, false);
        std::sort(names.begin(), names.end());
        return names;
    }
    // The root (its kept descriptor and the prefix of the paths below it)
    // whose folder holds the absolute, clean path `text`; null below no
    // root, and below a root that could not be opened yet. Each root is
    // opened once, when it becomes known (or at its first use, when it was
    // made later), and that folder stays the root: a path holds the root
    // it was made below (RootPath), and a root renamed away during a run is
    // still the one written into, never a folder that took its name.
    struct RootHandle;
    friend struct RootAnchor;
    std::shared_ptr<const RootAnchor> rootOf(const std::string& text);
    // The longest of `m_rootPrefixes` that holds the absolute, clean path
    // `text`; empty below none. `m_rootsMutex` is held.
    std::string rootPrefixOf(const std::string& text) const;
    // The kept handles by the root's folder as given (clean, absolute), and
    // that folder of each prefix in `m_rootPrefixes`; the roots the paths
    // below each prefix hold.
    std::map<std::string, std::shared_ptr<RootHandle>> m_rootHandles;
    std::map<std::string, std::string> m_rootFolderOf;
    std::map<std::string, std::shared_ptr<const RootAnchor>> m_rootAnchors;
    // Writes a new file through `write` beside the target (a hidden
    // temporary in the same folder, both reached through one descriptor of
    // the folder) and renames it over the target; a link at the target's
    // name is replaced where it leads.
    [[nodiscard]] bool replaceFile(const RootPath& path, const std::function<bool(QFile&)>& write, bool report,
                                   uint64_t* size = nullptr);
    [[nodiscard]] bool copyTree(const RootPath& source, const RootPath& target, bool recursive);

    // True (and this thread's last write error ECANCELED) while writes are
    // stopped for the calling thread.
    bool writeStopped();
    // True when the path lies outside the declared places (its refusal noted
    // and this thread's last write error EPERM); `writeStopped` too, but for
    // removals.
    bool undeclared(const RootPath& path);
    bool writeRefused(const RootPath& path) { return writeStopped() || undeclared(path); }
    // True, after the report and the noted reason (this thread's last write
    // error EPERM), when the path is a file of a stored part declared placed
    // whole (`StoredKind::placed_whole`): for writes in place and appends.
    bool placedWholeRefused(const RootPath& path);
    // Whether the path is a file of a stored part declared placed whole.
    bool placedWhole(const RootPath& path);

    std::mutex m_declaredMutex;
    std::atomic<bool> m_declared{false};
    std::vector<std::string> m_declaredPlaces;
    std::set<std::string> m_programFolders;
    std::string m_declaredBy;
    bool m_undeclaredReported = false;

    std::recursive_mutex m_mutex;
    std::atomic<bool> m_writesStopped{false};
    std::mutex m_stopMutex;
    std::string m_stopReason;
    std::thread::id m_stopThread;
    mutable std::mutex m_statsMutex;
    // The data roots as folder prefixes (given and resolved), and the folders
    // `within_data_roots` found inside since they were set (an answer of
    // outside is not kept).
    std::mutex m_rootsMutex;
    std::vector<std::string> m_rootPrefixes;
    std::map<std::string, bool> m_rootFolders;
    uint64_t m_rootsGeneration = 0;
    // Descriptors that readers keep open now, and the most they may keep.
    std::atomic<int> m_keptDescriptors{0};
    int keptDescriptorsMax();

    friend class FileReader;
};

// Ranged reads of one file for an object that reads it again and again: the
// file and its lock file stay open between reads instead of being opened for
// each. The path is judged (its links, its data root) and opened at the
// first read, and the reader reads that file until it is closed: a file
// saved whole over it, or removed, meanwhile is still the one read, as it is
// for the rest of a read by path that began before. Every read of a file
// saved in place takes the shared lock, so such saves are never seen half
// made. `close` is the point where an object that wants the path's file of
// now (one it saved whole or made anew itself) opens it again at the next
// read. When the process keeps many descriptors open already, a reader opens
// and closes them for each read, as the path-based read does; so does it on
// a network or cluster file system, where only opening a file anew makes the
// writes of other machines visible. The descriptors close with the reader.
// One thread at a time.
//
// A file of a stored part declared placed whole (`StoredPart::Saves::Whole`,
// taken by `set_part` from the kind's opening) never changes under a
// descriptor open on it: the file layer refuses every write in place to it.
// Such a reader reads without the lock and makes no lock file. A reader
// given a path (`set_path`) takes its file to be saved in place.
class FileReader {
public:
    FileReader() = default;
    // A path that names nothing gives a reader whose reads fail.
    explicit FileReader(const RootPath& path) : m_path(path) {}
    ~FileReader() { close(); }
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    const std::string& path() const { return m_path.text(); }
    // The size of the reader's file (opened here when it is not open yet;
    // 0 when missing or not a plain file).
    int64_t size();
    // Another file, saved in place: the descriptors of the old one are
    // closed.
    void set_path(const RootPath& path);
    // The part `name` of the kind's opening, saved as its declaration says
    // (in place for a name the opening did not find); the descriptors of
    // another file are closed.
    void set_part(const OpenedKind& kind, const std::string& name);
    // The descriptors are closed; the next read opens the path anew.
    void close();
    // The reader holds its file open (it was found there when opened).
    bool is_open() const { return m_fd >= 0; }
    // The file is one declared placed whole: read without the lock.
    bool placed_whole() const { return m_placedWhole; }
    // Whether the file the reader holds open is the one a settled `mark`
    // noted, of the same size and times: nothing was saved into it since.
    // False while it holds none open.
    bool unchanged_since(const FileMark& mark) const;

private:
    friend class VelmoraFileSystem;
    // The descriptor of the reader's file, opened here when the reader has
    // none; -1 when it cannot be opened (`missing` true when nothing is
    // there).
    int current(bool& missing);
    int kept() const { return (m_fd >= 0 ? 1 : 0) + (m_lockFd >= 0 ? 1 : 0); }

    RootPath m_path;
    bool m_placedWhole = false;
    int m_fd = -1;
    int m_lockFd = -1;
    bool m_local = false;
    // The file lies within the data roots: its lock file is beside it.
    bool m_beside = false;
};

}  // namespace Tarnwick
