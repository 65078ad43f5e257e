#include "data/Shared/velmorafilesystem.h"

#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/filelayertext.h"
#include "data/Shared/line.h"
#include "data/Shared/processcheck.h"
#include "data/Shared/storedkind.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <random>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <io.h>
#endif
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#ifndef _WIN32
#include <sys/vfs.h>
#endif
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/statvfs.h>
#endif
#ifdef __linux__
#include <linux/openat2.h>
#include <sys/syscall.h>
#endif
#include <unistd.h>

namespace Tarnwick {

// The pass of the links of one operation on `path` by their text
// (`linkReported`, `what` naming the operation, `entryToo` whether the
// entry itself counts as well as the folders above it), made where the
// operation begins and handed to every open of the path, or of its folder,
// that the operation makes (`open`, `entryOpen`, `parent_open`). A path
// that holds its root, where the kernel resolves beneath it, is judged by
// that open itself: a link on the way that leads out fails it, and only an
// open that failed is followed by the pass of the text (once, so that the
// report names the link). Elsewhere (a path below no root it holds, a
// kernel without openat2) the pass runs as it is made, before anything is
// looked at, and a path refused then opens nothing (EXDEV). `refused` tells
// the operation whose open failed that a link was the reason, reported.
class VelmoraFileSystem::LinkPass {
public:
    LinkPass(VelmoraFileSystem& fs, const RootPath& path, const char* what, bool entryToo = true)
        : m_fs(fs), m_path(path), m_what(what), m_entryToo(entryToo)
    {
        m_fs.beneathNote(path, what);
        m_deferred = FileLayerText::anchor(path) && beneath_offered();
        if (!m_deferred) m_refused = m_fs.linkReported(path, what, entryToo);
    }
    LinkPass(const LinkPass&) = delete;
    LinkPass& operator=(const LinkPass&) = delete;

    // The path is judged by the opens made through the pass (no text pass
    // was made yet, and none is while they succeed).
    bool deferred() const { return m_deferred; }
    bool refused() const { return m_refused; }

    // `path` (the pass's own, or the folder above it) opened as `opener`
    // opens; -1 with errno, EXDEV for a path refused.
    int open(const RootPath& path, int flags, unsigned mode = 0)
    {
        if (m_refused) {
            errno = EXDEV;
            return -1;
        }
        const int fd = m_fs.opener(path, flags, mode);
        if (fd < 0 && m_deferred && !m_judged) {
            m_judged = true;
            m_refused = m_fs.linkReported(m_path, m_what, m_entryToo);
        }
        return fd;
    }

private:
    VelmoraFileSystem& m_fs;
    const RootPath& m_path;
    const char* const m_what;
    const bool m_entryToo;
    bool m_deferred = false;
    bool m_judged = false;
    bool m_refused = false;
};

namespace {

const char* kSource = "data/Shared/velmorafilesystem";

constexpr int kLockWaitMs = 2000;
constexpr int kLockRetries = 10;
constexpr uint64_t kAppendPiece = 50000000;
constexpr uint64_t kAppendStagingMax = 500000000;

QString qpath(const std::string& path) { return QString::fromUtf8(path.data(), static_cast<int>(path.size())); }

constexpr const char* kLockSuffix = "_lock";

bool isLockName(const std::string& name) { return string_ends_with(name, kLockSuffix); }

// The error of this thread's last failed write, open, sync or rename, for
// `failure_reason`; 0 until one failed.
thread_local int t_lastWriteError = 0;

// The reasons layers above gave for refusing to write a path
// (`refusal_note`), by the path's clean absolute form.
std::mutex g_refusalsMutex;
std::map<std::string, std::string> g_refusals;
constexpr size_t kRefusalsKept = 64;
std::string cleanAbsolute(const std::string& path);

// Notes why the file layer or a layer above refused the path (its clean
// absolute form), for `failure_reason`.
void refusalKeep(const std::string& clean, const std::string& reason)
{
    std::lock_guard<std::mutex> guard(g_refusalsMutex);
    if (g_refusals.size() >= kRefusalsKept) g_refusals.clear();
    g_refusals[clean] = reason;
}

// Keeps errno of a failed step (when it holds one) and answers false. A
// failure the system explains makes the refusals noted before it stale.
bool noteFailure(int error = errno)
{
    if (error != 0) {
        t_lastWriteError = error;
        std::lock_guard<std::mutex> guard(g_refusalsMutex);
        g_refusals.clear();
    }
    return false;
}

int openRetrying(const RootPath& path, int flags, mode_t mode = 0);

// A path of the file layer's own making from one it was given (the folder
// above it, an entry read from its folder, where a link leads): the text as
// it stands, whose names were checked where the path was given or were
// found on the disk.
RootPath pathOf(const std::string& text) { return FileLayerText::path(text); }
// The same of a text made from `from`: below the root `from` holds.
RootPath pathFrom(const RootPath& from, const std::string& text) { return FileLayerText::path_from(from, text); }
RootPath entryIn(const RootPath& folder, const std::string& name)
{
    return pathFrom(folder, folder.text() + "/" + name);
}

bool asciiOnly(const char* text)
{
    for (; *text; ++text)
        if (static_cast<unsigned char>(*text) >= 0x80) return false;
    return true;
}

std::string composedForm(const std::string& name)
{
    return QString::fromUtf8(name.data(), static_cast<int>(name.size()))
        .normalized(QString::NormalizationForm_C)
        .toStdString();
}

// The entry of the folder open at `folder` (any descriptor of it) whose
// name equals `name` in Unicode's composed form (NFC) but is spelt with
// other bytes; empty when none is. Text that is no UTF-8 is compared as
// bytes only, and two ASCII names are equal only as bytes. Only three signs
// beyond ASCII compose to ASCII (the Kelvin sign to "K", the Greek question
// mark to ";", the Greek varia to "`"): an ASCII name without those
// letters, most names, has no other spelling, and its folder is not read.
std::string lookalikeIn(int folder, const std::string& name)
{
    if (folder < 0 || !utf8_valid(name)) return std::string();
    const bool asciiName = asciiOnly(name.c_str());
    if (asciiName && name.find_first_of("K;`") == std::string::npos) return std::string();
    const std::string wanted = composedForm(name);
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::string();
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return std::string();
    }
    std::string found;
    while (const dirent* entry = ::readdir(dir)) {
        const char* other = entry->d_name;
        if ((asciiName && asciiOnly(other)) || name == other || !std::strcmp(other, ".") || !std::strcmp(other, ".."))
            continue;
        if (utf8_valid(other) && composedForm(other) == wanted) {
            found = other;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// The entry at `path` opened only to be looked at (O_PATH), as the opener
// opens: below a data root resolved beneath it, so that a link that leads
// out (at a folder above, or at the entry itself when `follow`) shows
// nothing there. Without `follow` a link at the entry is looked at itself.
// -1 with errno when nothing can be seen. An operation's own look opens
// through the pass of its links (`links`, see LinkPass).
int entryOpen(const RootPath& path, bool follow, VelmoraFileSystem::LinkPass* links = nullptr);
// What `entryOpen` sees; false when nothing.
bool entryStat(const RootPath& path, bool follow, struct stat& info, VelmoraFileSystem::LinkPass* links = nullptr);

bool syncToDisk(QFile& file)
{
#ifdef _WIN32
    return _commit(file.handle()) == 0 || noteFailure();
#else
    return ::fsync(file.handle()) == 0 || noteFailure();
#endif
}

// Writes `count` bytes from `data` at the device's current position; true
// when all were written.
bool writeAll(QFile& file, const uint8_t* data, uint64_t count)
{
    if (count == 0) return true;
    errno = 0;
    const qint64 written = file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(count));
    return written == static_cast<qint64>(count) || noteFailure();
}

bool writeLines(QFile& file, const std::vector<std::string>& lines)
{
    bool ok = true;
    for (const auto& line : lines) {
        std::string text = line;
        text += '\n';
        ok = writeAll(file, reinterpret_cast<const uint8_t*>(text.data()), text.size()) && ok;
    }
    errno = 0;
    return (file.flush() || noteFailure()) && ok;
}

// The process id of a whole-file save's hidden temporary
// (".<name>.tmp<pid>"); 0 for any other name.
int64_t temporaryProcess(const std::string& name)
{
    if (name.size() < 2 || name[0] != '.') return 0;
    const size_t tmp = name.rfind(".tmp");
    if (tmp == std::string::npos || tmp < 2) return 0;
    return process_id_of(name.substr(tmp + 4));
}

// The hidden temporaries that whole-file saves in the folder of `target`
// left when their process was killed mid-save (".<name>.tmp<pid>" of a
// process that no longer runs), of any file of the folder: removed after a
// save into the folder landed. Those of processes that still run (a save
// of theirs may be writing it), of this one, or of processes this system
// cannot tell about stay, and so does anything that is not a plain file.
// One pass of readdir, without a stat or a sort of the folder's entries: it
// follows every whole-file save.
void removeStaleTemporaries(const RootPath& folder)
{
    const int fd = openRetrying(folder, O_RDONLY | O_DIRECTORY);
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
        if (fd >= 0) ::close(fd);
        return;
    }
    std::vector<std::string> stale;
    const int64_t own = QCoreApplication::applicationPid();
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
        const std::string name = entry->d_name;
        const int64_t pid = temporaryProcess(name);
        if (pid > 0 && pid != own && process_check(pid).state == ProcessState::Gone) stale.push_back(name);
    }
    for (const std::string& name : stale) {
        struct stat info {};
        if (::fstatat(::dirfd(dir), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
            ::unlinkat(::dirfd(dir), name.c_str(), 0);
    }
    ::closedir(dir);
}

std::vector<std::string> pointLines(const std::vector<std::pair<double, double>>& points)
{
    std::vector<std::string> lines;
    lines.reserve(points.size());
    for (const auto& p : points) lines.push_back(format_c("%f", p.first) + "," + format_c("%f", p.second));
    return lines;
}

constexpr const char* kDeadFlagFile = "dead_path_flags.txt";
constexpr const char* kCheckFolder = "test_status_path";
constexpr const char* kCheckSubfolder = "tmpsub";
constexpr const char* kCheckFile = "data.data";
constexpr const char* kSpeedTestFile = "io_test.data";
constexpr uint64_t kCheckFileBytes = 10000000;
constexpr int64_t kSpeedBlockBytes = 10000000;
constexpr int64_t kBytesPerGB = 1000000000;
constexpr int kSpeedTestCount = 100;
// Further names tried when the check folder already exists.
constexpr int kCheckFolderTries = 100;

// Records one call of an operation in the statistics when it goes out of
// scope; made before the mutex is taken, so that waits count.
class StatScope {
public:
    StatScope(VelmoraFileSystem& fileSystem, const char* operation) : m_fs(fileSystem), m_operation(operation) {}
    ~StatScope() { m_fs.stats_add(m_operation, m_bytes, m_watch.elapsed_microsec()); }
    StatScope(const StatScope&) = delete;
    StatScope& operator=(const StatScope&) = delete;

    // The call succeeded and moved `bytes`.
    void moved(uint64_t bytes) { m_bytes = static_cast<int64_t>(bytes); }
    bool succeeded(bool ok, uint64_t bytes)
    {
        if (ok) moved(bytes);
        return ok;
    }

private:
    VelmoraFileSystem& m_fs;
    const char* m_operation;
    Stopwatch m_watch;
    int64_t m_bytes = 0;
};

// The path as it will be once made: the canonical form of the nearest
// existing folder above it followed by the missing parts.
QString resolvedPath(const QString& path)
{
    QString probe = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString rest;
    for (;;) {
        const QFileInfo info(probe);
        if (info.exists()) {
            const QString canonical = info.canonicalFilePath();
            return canonical == QLatin1String("/") ? (rest.isEmpty() ? canonical : rest) : canonical + rest;
        }
        const int slash = probe.lastIndexOf(QLatin1Char('/'));
        if (slash < 0) return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        rest = probe.mid(slash) + rest;
        probe = slash == 0 ? QStringLiteral("/") : probe.left(slash);
    }
}

// ---- lock files --------------------------------------------------------------------

// The lock of one data file between processes: an advisory lock (flock) on
// its lock file, the data path followed by "_lock", shared while reading and
// exclusive while saving. The lock file is made at its first use and kept, so
// that taking the lock costs an open and a flock, nothing written, nothing
// removed. The lock belongs to the open file description: it ends when the
// holder releases it or ends in any way (killed, crashed), so a lock file
// left behind never blocks anyone. Every acquisition opens the lock file
// anew, so two threads of one process exclude each other as two processes do;
// a reader that keeps its own lock file open (FileReader) locks and unlocks
// that description, which no other thread uses.
//
// A lock file may be removed (with its data file, under its exclusive lock):
// whoever takes a lock checks that the file locked still has a name, and
// otherwise takes the new one.
//
// A file outside the data roots gets no lock file: the same advisory lock is
// taken on the data file's own descriptor, so that reading a user's file, or
// exporting into a user's folder, leaves nothing beside it.
class FileLock {
public:
    enum class Mode { Shared, Exclusive };
    enum class State {
        Held,
        Busy,        // another holder kept it for the whole wait
        NoLockFile,  // the lock file can be neither made nor opened here
        Unguarded,   // the volume offers no locks, or the file was removed: nobody can hold one
    };

    // With `kept`, the descriptor there (opened into it when -1) is locked
    // and stays open after the release; it is -1 again when it was closed.
    // With `data`, the data file's own descriptor (a reader's): once that
    // file was removed, its lock file is gone with it and no other is made,
    // since nobody can save into the file any more.
    FileLock(const RootPath& dataPath, Mode mode, int* kept = nullptr, int data = -1)
        : m_dataPath(&dataPath), m_mode(mode), m_kept(kept), m_data(data)
    {
    }
    // The lock of the open data file itself, through its descriptor `own`
    // (which stays the caller's): for files outside the data roots, which
    // get nothing beside them.
    FileLock(Mode mode, int own) : m_mode(mode), m_kept(nullptr), m_own(own) {}
    ~FileLock() { release(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Tries for at most `waitMs` milliseconds.
    State acquire(int waitMs);
    void release();

private:
    void closeDescriptor(int& fd)
    {
        ::close(fd);
        fd = -1;
        if (m_kept) *m_kept = -1;
    }

    // The lock file's path, made when it is first opened (a reader's lock
    // file stays open); the data path outlives the lock.
    const RootPath& lockPath()
    {
        if (!m_path.valid() && m_dataPath) m_path = pathFrom(*m_dataPath, m_dataPath->text() + kLockSuffix);
        return m_path;
    }

    const RootPath* m_dataPath = nullptr;
    RootPath m_path;
    Mode m_mode;
    int* m_kept;
    int m_data = -1;
    int m_own = -1;
    int m_fd = -1;
};

// Every open of a path: beneath its data root (VelmoraFileSystem::descriptor_open).
int openRetrying(const RootPath& path, int flags, mode_t mode)
{
    return FileLayerText::open(path, flags, mode);
}

// Removes the entry (not a folder) at `path` through its folder's descriptor
// (opened through `links` when given).
bool unlinkBeneath(const RootPath& path, VelmoraFileSystem::LinkPass* links = nullptr)
{
    std::string name;
    const int folder = VelmoraFileSystem::instance().parent_open(path, name, links);
    if (folder < 0) return false;
    const bool removed = ::unlinkat(folder, name.c_str(), 0) == 0;
    const int error = errno;
    ::close(folder);
    errno = error;
    return removed;
}

// A file descriptor closed when it goes out of scope.
struct Descriptor {
    explicit Descriptor(int descriptor) : fd(descriptor) {}
    ~Descriptor()
    {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd;
};

// A lock file is never reached through a link: one at its name (leading out
// of the data root, or nowhere) is no lock file, and nothing is made where it
// leads.
int openLockFile(const RootPath& path)
{
    const int fd = openRetrying(path, O_RDWR | O_CREAT | O_NOFOLLOW, 0666);
    // A lock file of another user, or a folder we may not write: a lock taken
    // through a read-only description excludes the same.
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
        return openRetrying(path, O_RDONLY | O_NOFOLLOW);
    return fd;
}

// The open file still has a name: it is not a lock file removed since it
// was opened (lock files are removed, never renamed).
bool stillNamed(int fd)
{
    struct stat info {};
    return ::fstat(fd, &info) == 0 && info.st_nlink > 0;
}

FileLock::State FileLock::acquire(int waitMs)
{
    if (m_fd >= 0) return State::Held;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    // Short pauses first: most holders are done within microseconds.
    std::chrono::microseconds pause(20);
    constexpr std::chrono::microseconds kLongestPause(2000);
    const int operation = (m_mode == Mode::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    const bool own = m_own >= 0;
    int fd = own ? m_own : m_kept ? *m_kept : -1;
    for (;;) {
        if (fd < 0) {
            if (m_data >= 0 && !stillNamed(m_data)) return State::Unguarded;
            fd = openLockFile(lockPath());
            if (m_kept) *m_kept = fd;
        }
        if (fd < 0) return State::NoLockFile;
        if (::flock(fd, operation) == 0) {
            // A data file replaced meanwhile is still the one its holder
            // opened; only lock files are taken anew.
            if (own || stillNamed(fd)) {
                m_fd = fd;
                return State::Held;
            }
            closeDescriptor(fd);
        } else if (errno != EINTR && errno != EWOULDBLOCK) {
            if (!own) closeDescriptor(fd);
            return State::Unguarded;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            if (fd >= 0 && !m_kept && !own) ::close(fd);
            return State::Busy;
        }
        if (fd >= 0) {
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, kLongestPause);
        }
    }
}

void FileLock::release()
{
    if (m_fd < 0) return;
    // Closing the only description of the lock file ends the lock; a kept
    // description, or the data file's own, is unlocked instead.
    if (m_kept || m_own >= 0)
        ::flock(m_fd, LOCK_UN);
    else
        ::close(m_fd);
    m_fd = -1;
}

// Whether a process holds the lock of the lock file `name` of the open
// folder `folder` now; a lock file that cannot be opened counts as held
// (nothing is known of it).
bool lockFileHeld(int folder, const char* name)
{
    const Descriptor lock(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (lock.fd < 0) return errno != ENOENT;
    return ::flock(lock.fd, LOCK_EX | LOCK_NB) != 0 && errno != EINVAL && errno != ENOLCK;
}

// A descriptor of the existing file at `path` to lock it on itself: for
// reading and writing where allowed (network volumes lock a file for writing
// only through such a one), else for reading; -1 when nothing is there.
int openForLock(const RootPath& path)
{
    const int fd = openRetrying(path, O_RDWR);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) return openRetrying(path, O_RDONLY);
    return fd;
}

// The path names the file open at `fd` (it was not replaced nor removed).
bool namesDescriptor(const RootPath& path, int fd)
{
    struct stat named {};
    struct stat open {};
    return entryStat(path, true, named) && ::fstat(fd, &open) == 0 && named.st_dev == open.st_dev &&
           named.st_ino == open.st_ino;
}

// Removes the lock file at `path` when nobody holds it.
void lockFileRemove(const RootPath& path)
{
    const Descriptor lock(openRetrying(path, O_RDONLY | O_NOFOLLOW));
    if (lock.fd >= 0 && ::flock(lock.fd, LOCK_EX | LOCK_NB) == 0 && stillNamed(lock.fd)) unlinkBeneath(path);
}

// Whether the open entry `fd` lies on a volume of this machine alone: not
// on a network or cluster file system, where only opening a file anew shows
// the writes of other machines.
bool volumeIsLocal(int fd)
{
#ifdef _WIN32
    (void)fd;
    return false;
#else
    struct statfs volume {};
    if (fd < 0 || ::fstatfs(fd, &volume) != 0) return false;
    // Network and cluster file systems: NFS, SMB/CIFS (three codes), FUSE
    // (sshfs and the like), Ceph, AFS, 9P, Lustre, GPFS, GFS2, OCFS2, Coda.
    static const uint64_t kShared[] = {0x6969,     0x517B,     0xFE534D42, 0xFF534D42, 0x65735546,
                                       0x00C36400, 0x5346414F, 0x01021997, 0x0BD00BD0, 0x47504653,
                                       0x01161970, 0x7461636F, 0x73757245};
    const auto type = static_cast<uint64_t>(static_cast<uint32_t>(volume.f_type));
    return std::find(std::begin(kShared), std::end(kShared), type) == std::end(kShared);
#endif
}

// The mark of a file from its state: settled when it last changed a while
// before now. Times without fractions of a second come from a volume that
// keeps whole (or even) seconds; the others keep ticks of at most a few
// milliseconds.
FileMark markOf(const struct stat& info)
{
    constexpr int64_t kSecond = 1000000000;
    const auto ns = [](const timespec& t) { return int64_t(t.tv_sec) * kSecond + t.tv_nsec; };
    FileMark mark;
    mark.device = static_cast<uint64_t>(info.st_dev);
    mark.inode = static_cast<uint64_t>(info.st_ino);
    mark.size = static_cast<int64_t>(info.st_size);
    mark.modified = ns(info.st_mtim);
    mark.changed = ns(info.st_ctim);
    const int64_t now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const bool wholeSeconds = mark.modified % kSecond == 0 && mark.changed % kSecond == 0;
    mark.settled = now - std::max(mark.modified, mark.changed) > (wholeSeconds ? 3 * kSecond : kSecond / 10);
    return mark;
}

// Linux moves at most this much in one read or write.
constexpr uint64_t kLargestTransfer = 0x7ffff000;
constexpr auto kLargestOffset = static_cast<uint64_t>(std::numeric_limits<off_t>::max());

// Reads `count` bytes at `position` into `data`; the number of bytes read
// (fewer at the end of the file), -1 on an error.
int64_t readAt(int fd, uint8_t* data, uint64_t count, uint64_t position)
{
    uint64_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd, data + done, std::min(count - done, kLargestTransfer),
                                    static_cast<off_t>(position + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<uint64_t>(got);
    }
    return static_cast<int64_t>(done);
}

// Writes `count` bytes from `data` at `position`; the number of bytes
// written, -1 on an error.
int64_t writeBytesAt(int fd, const uint8_t* data, uint64_t count, uint64_t position)
{
    uint64_t done = 0;
    while (done < count) {
        const ssize_t put = ::pwrite(fd, data + done, std::min(count - done, kLargestTransfer),
                                     static_cast<off_t>(position + done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            noteFailure(put < 0 ? errno : ENOSPC);
            return put < 0 ? -1 : static_cast<int64_t>(done);
        }
        done += static_cast<uint64_t>(put);
    }
    return static_cast<int64_t>(done);
}

// The retry protocol: a first try and up to 10 more, each waiting at most
// 2000 ms, with a line before each further try and one when a further try
// succeeds; `who` is "buffer_save" or "buffer_read_fill_buffer".
FileLock::State obtainLock(FileLock& lock, const RootPath& path, const char* who)
{
    FileLock::State state = lock.acquire(kLockWaitMs);
    for (int i = 0; i < kLockRetries && state == FileLock::State::Busy; ++i) {
        std::cout << "VelmoraFileSystem::" << who << " failed to lock " << " " << path.text() << ", will try again"
                  << std::endl;
        state = lock.acquire(kLockWaitMs);
        if (state == FileLock::State::Held)
            std::cout << "VelmoraFileSystem::" << who << " finally obtained lock on " << " " << path.text() << std::endl;
    }
    return state;
}

// The exclusive lock of a save; false (after the report, when `report` is
// set) when it was not obtained. A volume without locks is saved to
// unguarded.
bool lockForSave(FileLock& lock, const RootPath& path, bool report = true)
{
    const FileLock::State state = obtainLock(lock, path, "buffer_save");
    if (state == FileLock::State::Held || state == FileLock::State::Unguarded) return true;
    if (report) VELMORA_REPORT("Failed to obtain lock on file " + path.text());
    return false;
}

}  // namespace

VelmoraFileSystem& VelmoraFileSystem::instance()
{
    // Never deleted: objects destroyed at the end of the process (statics of
    // their own) may still save through it.
    static VelmoraFileSystem* const fileSystem = [] {
        if (const char* record = std::getenv("VELMORA_READS_RECORD")) reads_record(record);
        return new VelmoraFileSystem;
    }();
    return *fileSystem;
}

// ---- data roots ---------------------------------------------------------------------

namespace {

// A folder as text ending with one "/", so that a prefix test matches whole
// folder names only.
std::string folderPrefix(const QString& folder)
{
    std::string prefix = folder.toStdString();
    if (prefix.empty() || prefix.back() != '/') prefix += '/';
    return prefix;
}

constexpr size_t kRootFoldersKept = 4096;

// The path `text` is the folder of `prefix` (a folder's text ending with
// "/") or lies below it.
bool underPrefix(const std::string& text, const std::string& prefix)
{
    if (text.compare(0, prefix.size(), prefix) == 0) return true;
    return text.size() + 1 == prefix.size() && prefix.compare(0, text.size(), text) == 0;
}

int openPlain(const std::string& path, int flags, mode_t mode);

}  // namespace

// A data root's folder, open (O_PATH) for the life of the list of roots.
struct VelmoraFileSystem::RootHandle {
    explicit RootHandle(int descriptor) : fd(descriptor) {}
    ~RootHandle()
    {
        if (fd >= 0) ::close(fd);
    }
    RootHandle(const RootHandle&) = delete;
    RootHandle& operator=(const RootHandle&) = delete;
    int fd;

    // The folder at `folder` now; null when none is there.
    static std::shared_ptr<RootHandle> open(const std::string& folder)
    {
        auto handle = std::make_shared<RootHandle>(openPlain(folder, O_PATH | O_DIRECTORY, 0));
        return handle->fd >= 0 ? handle : nullptr;
    }
};

// What a path below a data root holds of it: the root's folder as opened,
// and the prefix (the root's text ending with "/", as given or resolved)
// that the path's text begins with. Immutable, shared by every path below.
struct RootAnchor {
    RootAnchor(std::shared_ptr<VelmoraFileSystem::RootHandle> opened, std::string rootPrefix)
        : handle(std::move(opened)), prefix(std::move(rootPrefix))
    {
    }
    const std::shared_ptr<VelmoraFileSystem::RootHandle> handle;
    const std::string prefix;

    int fd() const { return handle->fd; }
    // The clean, absolute `text` below the root, relative to its folder;
    // empty for the root itself.
    const char* relative(const std::string& text) const
    {
        return text.size() >= prefix.size() ? text.c_str() + prefix.size() : "";
    }
};

void VelmoraFileSystem::data_roots_set(const std::vector<std::string>& roots)
{
    std::vector<std::string> prefixes;
    std::map<std::string, std::string> folderOf;
    for (const auto& root : roots) {
        // A text that breaks the names' rule (a NUL in it above all, which
        // the system would take as its end) names no root.
        if (!root_path_text_valid(root)) {
            if (!root.empty()) VELMORA_REPORT("Refused data root \"" + name_printable(root) + "\": not a path of valid names");
            continue;
        }
        const QString given = QDir::cleanPath(QFileInfo(qpath(root)).absoluteFilePath());
        for (const QString& form : {given, resolvedPath(given)}) {
            const std::string prefix = folderPrefix(form);
            if (std::find(prefixes.begin(), prefixes.end(), prefix) != prefixes.end()) continue;
            prefixes.push_back(prefix);
            folderOf.emplace(prefix, given.toStdString());
        }
    }
    // Each root is opened now, once: a root that stays in the list keeps the
    // folder it was opened as, whatever its name names by now.
    std::map<std::string, std::shared_ptr<RootHandle>> handles;
    {
        std::lock_guard<std::mutex> guard(m_rootsMutex);
        for (const auto& [prefix, folder] : folderOf) {
            const auto kept = m_rootHandles.find(folder);
            if (kept != m_rootHandles.end()) handles.emplace(folder, kept->second);
        }
    }
    for (const auto& [prefix, folder] : folderOf)
        if (!handles.count(folder))
            if (auto handle = RootHandle::open(folder)) handles.emplace(folder, std::move(handle));
    std::lock_guard<std::mutex> guard(m_rootsMutex);
    // The paths below each prefix hold its root; a path made before keeps
    // the root it holds, whatever the new list names.
    std::map<std::string, std::shared_ptr<const RootAnchor>> anchors;
    for (const auto& [prefix, folder] : folderOf) {
        const auto handle = handles.find(folder);
        if (handle == handles.end()) continue;
        const auto kept = m_rootAnchors.find(prefix);
        anchors.emplace(prefix, kept != m_rootAnchors.end() && kept->second->handle == handle->second
                                    ? kept->second
                                    : std::make_shared<const RootAnchor>(handle->second, prefix));
    }
    m_rootPrefixes = std::move(prefixes);
    m_rootFolderOf = std::move(folderOf);
    m_rootFolders.clear();
    m_rootHandles = std::move(handles);
    m_rootAnchors = std::move(anchors);
    ++m_rootsGeneration;
}

std::string VelmoraFileSystem::rootPrefixOf(const std::string& text) const
{
    std::string root;
    for (const std::string& prefix : m_rootPrefixes)
        if (prefix.size() > root.size() && underPrefix(text, prefix)) root = prefix;
    return root;
}

bool VelmoraFileSystem::within_data_roots(const RootPath& path)
{
    if (!path.valid()) return false;
    const std::string& text = path.text();
    const size_t slash = text.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : text.substr(0, slash == 0 ? 1 : slash);
    uint64_t generation = 0;
    const bool held = FileLayerText::anchor(path) != nullptr;
    {
        std::lock_guard<std::mutex> guard(m_rootsMutex);
        if (m_rootPrefixes.empty()) return true;
        // A path below a root that has left the list since it was made lies
        // in the root it holds.
        if (held && rootPrefixOf(text).empty()) return true;
        generation = m_rootsGeneration;
        const auto known = m_rootFolders.find(folder);
        if (known != m_rootFolders.end()) return known->second;
    }
    // The folder as it is on disk: a path that reaches a root through a link
    // is inside, one that leaves it through a link is not.
    const std::string real = folderPrefix(resolvedPath(qpath(folder)));
    std::lock_guard<std::mutex> guard(m_rootsMutex);
    const bool inside = m_rootPrefixes.empty() ||
                        std::any_of(m_rootPrefixes.begin(), m_rootPrefixes.end(),
                                    [&](const std::string& prefix) { return string_starts_with(real, prefix); });
    if (generation != m_rootsGeneration) return inside;  // the roots changed meanwhile: not kept
    // Only an inside answer is kept: a folder found leading out (a link) is
    // looked at again each time, so that once it is a folder again it is
    // used, and no refusal names a link that is no longer there.
    if (!inside) return false;
    if (m_rootFolders.size() >= kRootFoldersKept) m_rootFolders.clear();
    m_rootFolders.emplace(folder, true);
    return true;
}

std::string VelmoraFileSystem::link_out(const RootPath& path, bool entryToo)
{
    if (!path.valid()) return std::string();
    {
        // No roots known: nothing to judge, and no path work on every call.
        std::lock_guard<std::mutex> guard(m_rootsMutex);
        if (m_rootPrefixes.empty()) return std::string();
    }
    const std::string text = cleanAbsolute(path.text());
    std::string root;
    {
        std::lock_guard<std::mutex> guard(m_rootsMutex);
        root = rootPrefixOf(text);
    }
    // The root itself may be a link.
    if (root.empty() || text.size() < root.size()) return std::string();
    // Where a link leads, and whether that lies below a data root; a link
    // that leads nowhere leads out.
    const auto leadsOut = [this](const std::string& link) {
        char* real = ::realpath(link.c_str(), nullptr);
        if (!real) return true;
        const std::string target = folderPrefix(QString::fromUtf8(real));
        std::free(real);
        std::lock_guard<std::mutex> guard(m_rootsMutex);
        return std::none_of(m_rootPrefixes.begin(), m_rootPrefixes.end(),
                            [&](const std::string& prefix) { return string_starts_with(target, prefix); });
    };
    const auto isLink = [](const std::string& entry) {
        struct stat info {};
        return ::lstat(entry.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
    };
    // Mostly the folder is known to lie inside (`within_data_roots` keeps
    // its answer), and only the entry itself is looked at.
    const bool inside = text == path.text() ? within_data_roots(path) : within_data_roots(pathFrom(path, text));
    if (inside) return entryToo && isLink(text) && leadsOut(text) ? text : std::string();
    const std::vector<std::string> parts = path_components(text.substr(root.size()));
    std::string entry = root.substr(0, root.size() - 1);
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        entry += "/" + parts[i];
        if (isLink(entry) && leadsOut(entry)) return entry;
    }
    return text.substr(0, text.rfind('/'));
}

namespace {

// The record of what was read (`reads_record`): its descriptor and the paths
// noted, under a mutex of its own that no other lock is taken under.
struct ReadsRecord {
    std::mutex mutex;
    int fd = -1;
    std::set<std::string> noted;
};
ReadsRecord g_readsRecord;
std::atomic<bool> g_readsRecording{false};

void readNote(const std::string& path)
{
    if (!g_readsRecording.load(std::memory_order_relaxed)) return;
    std::lock_guard<std::mutex> guard(g_readsRecord.mutex);
    if (g_readsRecord.fd < 0 || !g_readsRecord.noted.insert(path).second) return;
    const std::string line = path + "\n";
    // One write of a line: records of processes sharing the file do not
    // interleave within a line.
    if (::write(g_readsRecord.fd, line.data(), line.size()) < 0) return;
}

}  // namespace

void VelmoraFileSystem::reads_record(const std::string& file)
{
    std::lock_guard<std::mutex> guard(g_readsRecord.mutex);
    if (g_readsRecord.fd >= 0) ::close(g_readsRecord.fd);
    g_readsRecord.fd = file.empty() ? -1 : ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    g_readsRecord.noted.clear();
    g_readsRecording.store(g_readsRecord.fd >= 0);
}

bool VelmoraFileSystem::beneath(const RootPath& path, const char* what, bool entryToo)
{
    beneathNote(path, what);
    return !linkReported(path, what, entryToo);
}

void VelmoraFileSystem::beneathNote(const RootPath& path, const char* what)
{
    const std::string& text = path.text();
    // Every read and every open by name passes here first.
    if (std::strcmp(what, "read") == 0 || std::strcmp(what, "opened") == 0) readNote(text);
    // A refusal noted for the path is stale once the path is written,
    // made or renamed again.
    if (std::strcmp(what, "written") == 0 || std::strcmp(what, "made") == 0 || std::strcmp(what, "renamed") == 0) {
        std::lock_guard<std::mutex> guard(g_refusalsMutex);
        if (!g_refusals.empty()) g_refusals.erase(cleanAbsolute(text));
    }
}

bool VelmoraFileSystem::linkReported(const RootPath& path, const char* what, bool entryToo)
{
    const std::string& text = path.text();
    // The failure that led here keeps its number for the caller.
    const int error = errno;
    const std::string link = link_out(path, entryToo);
    errno = error;
    if (link.empty()) return false;
    bool first = false;
    {
        std::lock_guard<std::mutex> guard(m_linkReportsMutex);
        first = m_linkReports.size() < kRootFoldersKept && m_linkReports.insert(text + "\n" + what).second;
    }
    if (first)
        VELMORA_REPORT(name_printable(text) + " is reached through the link " + name_printable(link) +
                       ", which leads out of the data root: not " + what);
    errno = error;
    return true;
}

// ---- opening beneath a root --------------------------------------------------------

namespace {

// Whether the kernel offers openat2; cleared at its first ENOSYS.
std::atomic<bool> t_beneathOffered{true};

int openPlain(const std::string& path, int flags, mode_t mode)
{
    int fd = -1;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

bool VelmoraFileSystem::beneath_offered()
{
    static const bool offered = [] {
#if defined(__linux__) && defined(SYS_openat2)
        struct open_how how {};
        how.flags = O_PATH | O_CLOEXEC;
        how.resolve = RESOLVE_BENEATH;
        const long fd = ::syscall(SYS_openat2, AT_FDCWD, ".", &how, sizeof how);
        if (fd >= 0) ::close(static_cast<int>(fd));
        return fd >= 0 || errno != ENOSYS;
#else
        return false;
#endif
    }();
    return offered && t_beneathOffered.load();
}

namespace {

// `relative` (empty: the folder itself) opened relative to `folder` with
// the kernel's beneath resolution; -1 with errno (ENOSYS without openat2).
int openBeneath(int folder, const char* relative, int flags, mode_t mode)
{
#if defined(__linux__) && defined(SYS_openat2)
    struct open_how how {};
    how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
    how.mode = (flags & O_CREAT) == O_CREAT || (flags & O_TMPFILE) == O_TMPFILE ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const char* name = *relative == '\0' ? "." : relative;
    // EAGAIN: a rename elsewhere raced with the resolution of "..".
    for (int tries = 0;; ++tries) {
        const long fd = ::syscall(SYS_openat2, folder, name, &how, sizeof how);
        if (fd >= 0) return static_cast<int>(fd);
        if (errno == EINTR || (errno == EAGAIN && tries < 100)) continue;
        return -1;
    }
#else
    (void)folder;
    (void)relative;
    (void)flags;
    (void)mode;
    errno = ENOSYS;
    return -1;
#endif
}

bool isCleanAbsolute(const std::string& path)
{
    return !path.empty() && path[0] == '/' && path.find("//") == std::string::npos &&
           path.find("/./") == std::string::npos && path.find("/../") == std::string::npos &&
           !string_ends_with(path, "/.") && !string_ends_with(path, "/..") && (path.size() == 1 || path.back() != '/');
}

// The path as an absolute, clean text; most paths the program makes are so
// already and are passed as they are.
std::string cleanAbsolute(const std::string& path)
{
    if (isCleanAbsolute(path)) return path;
    return QDir::cleanPath(QFileInfo(qpath(path)).absoluteFilePath()).toStdString();
}

}  // namespace

std::shared_ptr<const RootAnchor> VelmoraFileSystem::rootOf(const std::string& text)
{
    std::string prefix;
    std::string folder;
    {
        std::lock_guard<std::mutex> guard(m_rootsMutex);
        prefix = rootPrefixOf(text);
        if (prefix.empty()) return nullptr;
        const auto kept = m_rootAnchors.find(prefix);
        if (kept != m_rootAnchors.end()) return kept->second;
        folder = m_rootFolderOf[prefix];
    }
    // A root that was not there when the roots were set: opened at its first
    // use, and kept from then on (the first one kept wins a race).
    auto handle = RootHandle::open(folder);
    if (!handle) return nullptr;
    std::lock_guard<std::mutex> guard(m_rootsMutex);
    // The roots changed meanwhile: this root is no longer one.
    if (m_rootFolderOf.find(prefix) == m_rootFolderOf.end()) return nullptr;
    handle = m_rootHandles.emplace(folder, std::move(handle)).first->second;
    const auto kept = m_rootAnchors.find(prefix);
    if (kept != m_rootAnchors.end()) return kept->second;
    return m_rootAnchors.emplace(prefix, std::make_shared<const RootAnchor>(handle, prefix)).first->second;
}

int VelmoraFileSystem::descriptor_open(const RootPath& path, int flags, unsigned mode)
{
    // What a library opens through the opener (SQLite's files) is read.
    if (path.valid() && (flags & O_PATH) == 0) readNote(path.text());
    return opener(path, flags, mode);
}

int VelmoraFileSystem::opener(const RootPath& path, int flags, unsigned mode)
{
    if (!path.valid()) {
        errno = ENOENT;
        return -1;
    }
    // By name, where the kernel cannot resolve beneath the root (or the
    // root's folder could not be opened): a link on the way that leads out
    // is looked for first, and refused as the kernel refuses it (EXDEV,
    // unreported: the caller tells it).
    const auto plain = [&] {
        if (!link_out(path, (flags & O_NOFOLLOW) == 0).empty()) {
            errno = EXDEV;
            return -1;
        }
        return openPlain(path.text(), flags, static_cast<mode_t>(mode));
    };
    if (!t_beneathOffered.load(std::memory_order_relaxed)) return plain();
    // A path below a root holds the root it was made below: its text is
    // clean and absolute, and begins with the root's.
    const RootAnchor* root = FileLayerText::anchor(path);
    std::shared_ptr<const RootAnchor> found;
    std::string cleaned;
    if (!root) {
        bool noRoots = false;
        {
            std::lock_guard<std::mutex> guard(m_rootsMutex);
            noRoots = m_rootPrefixes.empty();
        }
        if (noRoots) return plain();
        cleaned = cleanAbsolute(path.text());
        found = rootOf(cleaned);
        if (!found) return plain();
        root = found.get();
    }
    const std::string& text = found ? cleaned : path.text();
    const char* relative = root->relative(text);
    int fd = openBeneath(root->fd(), relative, flags, static_cast<mode_t>(mode));
    if (fd >= 0) return fd;
    if (errno == ENOSYS) {
        t_beneathOffered.store(false);
        return plain();
    }
    if (errno != EXDEV) return -1;
    // A link that leaves the folder it was met in by an absolute target or
    // by "..": followed when where it leads lies below a root, and opened
    // beneath that one, so that a link swapped in meanwhile still cannot
    // lead out. An entry not followed (O_NOFOLLOW) is not resolved.
    const size_t slash = text.rfind('/');
    const bool entryFollowed = (flags & O_NOFOLLOW) == 0;
    const std::string resolved =
        entryFollowed || slash == 0
            ? resolvedPath(qpath(text)).toStdString()
            : folderPrefix(resolvedPath(qpath(text.substr(0, slash)))) + text.substr(slash + 1);
    const std::string clean = cleanAbsolute(resolved);
    const auto target = rootOf(clean);
    const char* within = target ? target->relative(clean) : "";
    if (!target || (target->handle == root->handle && std::strcmp(within, relative) == 0)) {
        errno = EXDEV;
        return -1;
    }
    fd = openBeneath(target->fd(), within, flags, static_cast<mode_t>(mode));
    return fd;
}

int VelmoraFileSystem::parent_open(const RootPath& path, std::string& name, LinkPass* links)
{
    name.clear();
    if (!path.valid()) {
        errno = ENOENT;
        return -1;
    }
    const std::string text = cleanAbsolute(path.text());
    const size_t slash = text.rfind('/');
    if (slash == std::string::npos || slash + 1 >= text.size()) return -1;
    name = text.substr(slash + 1);
    if (name == "." || name == "..") return -1;
    const RootPath folder = pathFrom(path, slash == 0 ? std::string("/") : text.substr(0, slash));
    return links ? links->open(folder, O_PATH | O_DIRECTORY) : opener(folder, O_PATH | O_DIRECTORY);
}

namespace {

int entryOpen(const RootPath& path, bool follow, VelmoraFileSystem::LinkPass* links)
{
    if (!path.valid()) {
        errno = ENOENT;
        return -1;
    }
    // A root's own name lies in the folder above it, outside every root:
    // looked at by that name, as what is there (a link too).
    if (!follow) {
        const RootAnchor* root = FileLayerText::anchor(path);
        const bool rootItself = root ? path.text().size() + 1 == root->prefix.size() || path.text() == root->prefix
                                     : VelmoraFileSystem::instance().data_root_of(path) == cleanAbsolute(path.text());
        if (rootItself) return openPlain(path.text(), O_PATH | O_NOFOLLOW, 0);
    }
    const int flags = O_PATH | (follow ? 0 : O_NOFOLLOW);
    return links ? links->open(path, flags) : FileLayerText::open(path, flags, 0);
}

bool entryStat(const RootPath& path, bool follow, struct stat& info, VelmoraFileSystem::LinkPass* links)
{
    const int fd = entryOpen(path, follow, links);
    if (fd < 0) return false;
    const bool seen = ::fstat(fd, &info) == 0;
    const int error = errno;
    ::close(fd);
    errno = error;
    return seen;
}

// A folder is at `path` (what `dir_exists` asks), seen through `links` when
// given.
bool folderAt(const RootPath& path, VelmoraFileSystem::LinkPass* links = nullptr)
{
    struct stat info {};
    return path.text().size() >= 2 && entryStat(path, true, info, links) && S_ISDIR(info.st_mode);
}

}  // namespace

std::string VelmoraFileSystem::data_root_of(const RootPath& path)
{
    if (!path.valid()) return std::string();
    const std::string text = cleanAbsolute(path.text());
    std::string root;
    {
        std::lock_guard<std::mutex> guard(m_rootsMutex);
        root = rootPrefixOf(text);
    }
    return root.size() > 1 ? root.substr(0, root.size() - 1) : root;
}

namespace {

// What stands at `name` in the folder `parent` when it is neither nothing nor
// a regular file ("a FIFO"); empty otherwise, and when it cannot be seen.
// `info` is what stands there (a link not followed); `there` whether
// anything does.
std::string specialEntryAt(int parent, const std::string& name, struct stat& info, bool& there)
{
    there = ::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    if (!there || S_ISREG(info.st_mode)) return std::string();
    if (S_ISLNK(info.st_mode)) return "a symbolic link";
    if (S_ISDIR(info.st_mode)) return "a folder";
    if (S_ISFIFO(info.st_mode)) return "a FIFO";
    if (S_ISSOCK(info.st_mode)) return "a socket";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "a device";
    return "no regular file";
}

std::string specialRefusal(const std::string& path, const std::string& what)
{
    return path + " is " + what + ", not a regular file: an output replaces only a file, and leaves this as it is";
}

}  // namespace

std::string VelmoraFileSystem::output_name_refusal(const RootPath& target)
{
    if (!target.valid()) return "no valid name was given for the file";
    std::string name;
    const Descriptor parent(parent_open(target, name));
    // A folder that cannot be opened fails the write itself, with its reason.
    if (parent.fd < 0) return std::string();
    struct stat info {};
    bool there = false;
    const std::string what = specialEntryAt(parent.fd, name, info, there);
    return what.empty() ? what : specialRefusal(target.text(), what);
}

VelmoraFileSystem::Placed VelmoraFileSystem::file_place(const RootPath& from, const RootPath& to, std::string& why)
{
    why.clear();
    if (writeStopped()) {
        why = failure_reason(to);
        return Placed::Failed;
    }
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    std::string fromName;
    std::string toName;
    const Descriptor fromParent(parent_open(from, fromName));
    const Descriptor toParent(fromParent.fd < 0 ? -1 : parent_open(to, toName));
    if (fromParent.fd < 0 || toParent.fd < 0) {
        noteFailure();
        why = failure_reason(to);
        return Placed::Failed;
    }
    struct stat old {};
    bool replacing = false;
    const std::string what = specialEntryAt(toParent.fd, toName, old, replacing);
    if (!what.empty()) {
        why = specialRefusal(to.text(), what);
        noteFailure(what == "a folder" ? EISDIR : EEXIST);
        refusal_note(to, why);
        return Placed::Failed;
    }
#if defined(__linux__) && defined(RENAME_EXCHANGE) && defined(RENAME_NOREPLACE)
    if (::renameat2(fromParent.fd, fromName.c_str(), toParent.fd, toName.c_str(),
                    replacing ? RENAME_EXCHANGE : RENAME_NOREPLACE) == 0)
        return replacing ? Placed::Exchanged : Placed::New;
    if (errno != EINVAL) {
        noteFailure();
        why = failure_reason(to);
        return Placed::Failed;
    }
#endif
    if (::renameat(fromParent.fd, fromName.c_str(), toParent.fd, toName.c_str()) == 0) return Placed::New;
    noteFailure();
    why = failure_reason(to);
    return Placed::Failed;
}

std::string VelmoraFileSystem::by_name_refusal(const RootPath& path)
{
    if (!path.valid()) return "no valid name was given for the file";
    return beneath(path, "opened") ? std::string() : failure_reason(path);
}

std::vector<std::string> VelmoraFileSystem::namesIn(const RootPath& folder, Kind kind, bool withLinks, bool hidden)
{
    std::vector<std::string> names;
    const int fd = opener(folder, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return names;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (name[0] == '.' && !hidden) continue;
        unsigned char type = entry->d_type;
        if (type == DT_LNK && !withLinks) continue;
        if (type == DT_LNK || type == DT_UNKNOWN) {
            struct stat info {};
            if (::fstatat(::dirfd(dir), name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (S_ISLNK(info.st_mode)) {
                if (!withLinks) continue;
                // What a link leads to, and only beneath the root.
                const int target = opener(entryIn(folder, name), O_PATH);
                if (target < 0 || ::fstat(target, &info) != 0) {
                    if (target >= 0) ::close(target);
                    if (kind == Kind::All) names.emplace_back(name);
                    continue;
                }
                ::close(target);
            }
            type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (kind == Kind::All || (kind == Kind::Folders && type == DT_DIR) || (kind == Kind::Files && type == DT_REG))
            names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

// ---- reads ------------------------------------------------------------------------

VelmoraFileSystem::ReadStatus VelmoraFileSystem::readLocked(const RootPath& path, uint64_t position,
                                                            uint64_t count, bool wholeFile,
                                                            std::shared_ptr<Buffer>& buffer, FileReader* reader,
                                                            uint64_t blockBytes, const BlockTaker* take, bool placed,
                                                            const RangeWork* ranges, FileMark* mark)
{
    // The file is opened before its lock is taken, so that a missing file
    // gets no lock file. A whole-file save that replaces the file meanwhile
    // leaves this description on the old contents, whole; saves in place
    // wait for the lock. A reader reads the file it opened (the path's
    // links judged then) until it is closed.
    if (reader && !wholeFile) {
        const int before = reader->kept();
        bool missing = false;
        const int fd = reader->current(missing);
        ReadStatus status = missing ? ReadStatus::Missing : ReadStatus::Failed;
        if (fd >= 0)
            status =
                readOpened(fd, path, position, count, false, buffer, reader, blockBytes, take, placed, ranges, mark);
        const int keptNow = m_keptDescriptors += reader->kept() - before;
        // Nothing is kept for a missing file, on a shared volume, nor beyond
        // the allowance.
        if (fd < 0 || status == ReadStatus::Missing || !reader->m_local || keptNow > keptDescriptorsMax())
            reader->close();
        return status;
    }
    LinkPass links(*this, path, "read");
    const Descriptor file(links.open(path, O_RDONLY));
    if (file.fd < 0) {
        if (links.refused()) {
            if (wholeFile) buffer = std::make_shared<Buffer>(0);
            return ReadStatus::Failed;
        }
        if (errno == ENOENT || errno == ENOTDIR) return ReadStatus::Missing;
        // Whatever happens below, a failed whole-file read gives zeros of the
        // file's size.
        struct stat info {};
        const bool plain = wholeFile && entryStat(path, true, info) && S_ISREG(info.st_mode);
        if (wholeFile) buffer = std::make_shared<Buffer>(plain ? static_cast<uint64_t>(info.st_size) : 0);
        return ReadStatus::Failed;
    }
    return readOpened(file.fd, path, position, count, wholeFile, buffer, nullptr, blockBytes, take, placed, ranges);
}

int VelmoraFileSystem::keptDescriptorsMax()
{
    static const int most = [] {
        struct rlimit limit {};
        const rlim_t soft = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 1024;
        return static_cast<int>(std::min<rlim_t>(512, soft / 4));
    }();
    return most;
}

VelmoraFileSystem::ReadStatus VelmoraFileSystem::readOpened(int fd, const RootPath& path, uint64_t position,
                                                            uint64_t count, bool wholeFile,
                                                            std::shared_ptr<Buffer>& buffer, FileReader* reader,
                                                            uint64_t blockBytes, const BlockTaker* take, bool placed,
                                                            const RangeWork* ranges, FileMark* mark)
{
    struct stat info {};
    if (mark) *mark = FileMark();
    if (wholeFile) {
        if (::fstat(fd, &info) != 0) return ReadStatus::Failed;
        buffer = std::make_shared<Buffer>(S_ISDIR(info.st_mode) ? 0 : static_cast<uint64_t>(info.st_size));
        if (S_ISDIR(info.st_mode)) return ReadStatus::Failed;
    }
    if (isLockName(path.text())) return ReadStatus::Failed;  // lock files are never read as data

    // Inside the data roots the lock file beside the file; a file from
    // elsewhere (a user's SEG-Y file) is locked on itself. A reader found
    // out which when it opened the file.
    const bool beside = reader ? reader->m_beside : within_data_roots(path);
    FileLock lock = beside ? reader ? FileLock(path, FileLock::Mode::Shared, &reader->m_lockFd, fd)
                                    : FileLock(path, FileLock::Mode::Shared)
                           : FileLock(FileLock::Mode::Shared, fd);
    // A folder where no lock file can be made is one no process of ours can
    // save into: its files are read without the lock. A file only ever
    // placed whole needs none: no save changes the file the reader holds
    // open, so it counts as held, and nothing is made beside it. A kept
    // reader knows it from the part it was given; a single read judges the
    // path as the file layer judges its writes.
    const bool unchanging = reader ? reader->m_placedWhole : beside && placedWhole(path);
    const FileLock::State state =
        unchanging ? FileLock::State::Held : obtainLock(lock, path, "buffer_read_fill_buffer");
    if (state == FileLock::State::Busy) {
        VELMORA_REPORT("Failed to obtain lock on file " + path.text());
        return ReadStatus::Failed;
    }
    // The shared lock keeps out the saves of this process as those of any
    // other. Without one, the saves of this process are kept out by the
    // mutex they hold.
    std::unique_lock<std::recursive_mutex> unguarded(m_mutex, std::defer_lock);
    if (state != FileLock::State::Held) unguarded.lock();
    // What the read sees, as the lock keeps it: settled only where saves
    // are kept out by the lock (or there are none) on a volume of this
    // machine alone.
    if (mark && reader && ::fstat(fd, &info) == 0) {
        *mark = markOf(info);
        mark->settled = mark->settled && reader->m_local && state == FileLock::State::Held;
    }
    if (wholeFile) {
        // The size as it is under the lock: a save in place may have written
        // a new file or grown it.
        if (::fstat(fd, &info) != 0) return ReadStatus::Failed;
        if (info.st_size == 0) return ReadStatus::Missing;
        position = 0;
        count = static_cast<uint64_t>(info.st_size);
        if (buffer->length() != std::max<uint64_t>(count, 4)) buffer = std::make_shared<Buffer>(count);
    }
    if (position > kLargestOffset || count > kLargestOffset - position) {
        const int64_t size = ::fstat(fd, &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
        std::cout << "VelmoraFileSystem::buffer_read " << " " << path.text() << " len " << size << " position" << position
                  << " count " << count << std::endl;
        VELMORA_REPORT("Failed to seek position");
        return ReadStatus::Failed;
    }
    if (ranges && !wholeFile) {
        const RangeRead read = [&](uint64_t offset, uint64_t k, uint8_t* to) {
            return offset <= count && k <= count - offset && to &&
                   readAt(fd, to, k, position + offset) == static_cast<int64_t>(k);
        };
        return (*ranges)(read) ? ReadStatus::Done : ReadStatus::Failed;
    }
    if (take && !wholeFile) {
        for (uint64_t done = 0; done < count;) {
            const uint64_t k = std::min(blockBytes, count - done);
            uint8_t* at = buffer->data() + (placed ? done : 0);
            if (readAt(fd, at, k, position + done) != static_cast<int64_t>(k)) return ReadStatus::Failed;
            if (!(*take)(at, k)) return ReadStatus::Failed;
            done += k;
        }
        return ReadStatus::Done;
    }
    const int64_t got = count ? readAt(fd, buffer->data(), count, position) : 0;
    return got == static_cast<int64_t>(count) ? ReadStatus::Done : ReadStatus::Failed;
}

bool VelmoraFileSystem::buffer_read_blocks(const RootPath& path, uint64_t position, uint64_t count,
                                           uint64_t blockBytes, const std::shared_ptr<Buffer>& buffer,
                                           const std::function<bool(const uint8_t*, uint64_t)>& take)
{
    if (!path.valid()) return false;
    StatScope stat(*this, "buffer_read_blocks");
    if (!buffer || blockBytes == 0 || buffer->length() < blockBytes || !take) return false;
    std::shared_ptr<Buffer> target = buffer;
    const ReadStatus status = readLocked(path, position, count, false, target, nullptr, blockBytes, &take);
    return stat.succeeded(status == ReadStatus::Done, count);
}

bool VelmoraFileSystem::buffer_read_fill_buffer(const RootPath& path, uint64_t position, uint64_t count,
                                                const std::shared_ptr<Buffer>& buffer)
{
    if (!path.valid()) return false;
    StatScope stat(*this, "buffer_read_fill_buffer");
    if (!buffer || buffer->length() < count) return false;
    std::shared_ptr<Buffer> target = buffer;
    return stat.succeeded(readLocked(path, position, count, false, target) == ReadStatus::Done, count);
}

bool VelmoraFileSystem::buffer_read_fill_buffer(FileReader& reader, uint64_t position, uint64_t count,
                                                const std::shared_ptr<Buffer>& buffer)
{
    StatScope stat(*this, "buffer_read_fill_buffer");
    if (!buffer || buffer->length() < count) return false;
    std::shared_ptr<Buffer> target = buffer;
    return stat.succeeded(readLocked(reader.m_path, position, count, false, target, &reader) == ReadStatus::Done,
                          count);
}

bool VelmoraFileSystem::buffer_read_fill_buffer(FileReader& reader, uint64_t position, uint64_t count,
                                                const std::shared_ptr<Buffer>& buffer, uint64_t blockBytes,
                                                const std::function<bool(const uint8_t*, uint64_t)>& take)
{
    StatScope stat(*this, "buffer_read_fill_buffer");
    if (!buffer || buffer->length() < count || blockBytes == 0 || !take) return false;
    std::shared_ptr<Buffer> target = buffer;
    return stat.succeeded(
        readLocked(reader.m_path, position, count, false, target, &reader, blockBytes, &take, true) ==
            ReadStatus::Done,
        count);
}

bool VelmoraFileSystem::buffer_read_fill_buffer(FileReader& reader, uint64_t position, uint64_t count,
                                                const std::shared_ptr<Buffer>& buffer, FileMark& mark)
{
    mark = FileMark();
    StatScope stat(*this, "buffer_read_fill_buffer");
    if (!buffer || buffer->length() < count) return false;
    std::shared_ptr<Buffer> target = buffer;
    const bool read = readLocked(reader.m_path, position, count, false, target, &reader, 0, nullptr, false, nullptr,
                                 &mark) == ReadStatus::Done;
    if (!read) mark = FileMark();
    return stat.succeeded(read, count);
}

bool VelmoraFileSystem::buffer_read_ranges(FileReader& reader, uint64_t position, uint64_t count,
                                           const std::function<bool(const RangeRead&)>& work)
{
    StatScope stat(*this, "buffer_read_fill_buffer");
    if (!work) return false;
    std::shared_ptr<Buffer> none;
    return stat.succeeded(
        readLocked(reader.m_path, position, count, false, none, &reader, 0, nullptr, false, &work) ==
            ReadStatus::Done,
        count);
}

// ---- kept readers -------------------------------------------------------------------

void FileReader::set_path(const RootPath& path)
{
    if (path == m_path && !m_placedWhole) return;
    close();
    m_path = path;
    m_placedWhole = false;
}

bool FileReader::unchanged_since(const FileMark& mark) const
{
    struct stat now {};
    if (!mark.settled || m_fd < 0 || ::fstat(m_fd, &now) != 0) return false;
    const FileMark seen = markOf(now);
    return seen.device == mark.device && seen.inode == mark.inode && seen.size == mark.size &&
           seen.modified == mark.modified && seen.changed == mark.changed;
}

void FileReader::set_part(const OpenedKind& kind, const std::string& name)
{
    const RootPath path = kind.path(name);
    const bool whole = kind.has(name) && kind.saves(name) == StoredPart::Saves::Whole;
    if (path == m_path && whole == m_placedWhole) return;
    close();
    m_path = path;
    m_placedWhole = whole;
}

void FileReader::close()
{
    if (m_fd < 0 && m_lockFd < 0) return;
    VelmoraFileSystem::instance().m_keptDescriptors -= kept();
    for (int* fd : {&m_fd, &m_lockFd}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

int64_t FileReader::size()
{
    const int before = kept();
    bool missing = false;
    // The file kept open, whatever the path names by now: its size and kind
    // from the descriptor itself.
    struct stat now {};
    const bool seen = current(missing) >= 0 && ::fstat(m_fd, &now) == 0;
    VelmoraFileSystem::instance().m_keptDescriptors += kept() - before;
    return seen && S_ISREG(now.st_mode) ? static_cast<int64_t>(now.st_size) : 0;
}

int FileReader::current(bool& missing)
{
    missing = false;
    if (m_fd >= 0) return m_fd;
    // The path's links, its root and its place are judged here, once for
    // the reads until the reader is closed.
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    VelmoraFileSystem::LinkPass links(fs, m_path, "read");
    m_fd = links.open(m_path, O_RDONLY);
    if (m_fd < 0) {
        missing = !links.refused() && (errno == ENOENT || errno == ENOTDIR);
        return -1;
    }
    m_local = volumeIsLocal(m_fd);
    m_beside = fs.within_data_roots(m_path);
    return m_fd;
}

std::shared_ptr<Buffer> VelmoraFileSystem::buffer_read_range(const RootPath& path, uint64_t position,
                                                             uint64_t count, bool* ok)
{
    auto buffer = std::make_shared<Buffer>(count);
    const bool read = buffer_read_fill_buffer(path, position, count, buffer);
    if (ok) *ok = read;
    return buffer;
}

std::shared_ptr<Buffer> VelmoraFileSystem::buffer_read_file(const RootPath& path, bool* ok)
{
    if (!path.valid()) {
        if (ok) *ok = false;
        return std::make_shared<Buffer>(0);
    }
    StatScope stat(*this, "buffer_read_file");
    std::shared_ptr<Buffer> buffer;
    const ReadStatus status = readLocked(path, 0, 0, true, buffer);
    if (status == ReadStatus::Done && buffer) stat.moved(buffer->length());
    if (ok) *ok = status != ReadStatus::Failed;
    if (status == ReadStatus::Missing || !buffer) return std::make_shared<Buffer>(0);
    return buffer;
}

void VelmoraFileSystem::buffer_read(const RootPath& path, const std::vector<uint64_t>& positions,
                                    const std::vector<uint64_t>& counts, std::vector<std::shared_ptr<Buffer>>& buffers)
{
    buffers.clear();
    if (!path.valid()) return;
    StatScope stat(*this, "buffer_read");
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (positions.size() != counts.size()) {
        VELMORA_REPORT("position.size() != count.size()");
        return;
    }
    if (positions.empty()) return;
    LinkPass links(*this, path, "read");
    QFile file;
    const int fd = links.open(path, O_RDONLY);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0) ::close(fd);
        return;
    }
    const uint64_t fileLength = static_cast<uint64_t>(file.size());
    if (fileLength == 0) return;
    uint64_t moved = 0;

    for (size_t n = 0; n < positions.size(); ++n) {
        const uint64_t position = positions[n];
        const uint64_t count = counts[n];
        if (count == 0) continue;
        if (position >= fileLength) {
            file.close();
            std::cout << "VelmoraFileSystem::buffer_read_fill_buffer ERROR: " << " fileLength " << fileLength
                      << " position " << position << " count " << count << std::endl;
            VELMORA_REPORT("Position too large");
            return;
        }
        const uint64_t maxBytes = fileLength - position;
        const uint64_t countRead = std::min(count, maxBytes);
        if (countRead != count) {
            std::cout << "VelmoraFileSystem::buffer_read ERROR: " << " line " << __LINE__ << " fileLength "
                      << fileLength << " position " << position << " count " << count << " count_read " << countRead
                      << " maxBytes " << maxBytes << std::endl;
        }
        // Only the bytes the file holds are allocated: a range running past
        // the end ends the read anyway.
        auto buffer = std::make_shared<Buffer>(countRead);
        qint64 num = -1;
        if (file.seek(static_cast<qint64>(position)))
            num = file.read(reinterpret_cast<char*>(buffer->data()), static_cast<qint64>(countRead));
        if (countRead == count && num == static_cast<qint64>(count)) {
            buffers.push_back(std::move(buffer));
            moved += count;
            stat.moved(moved);
            continue;
        }
        std::cout << "VelmoraFileSystem::buffer_read ERROR: " << " line " << __LINE__ << " file " << path.text()
                  << std::endl;
        std::cout << "VelmoraFileSystem::buffer_read ERROR: " << " line " << __LINE__ << " fileLength " << fileLength
                  << " position[n] " << position << " count[n] " << count << " num " << num << " count_read "
                  << countRead << " maxBytes " << maxBytes << " buffer " << buffer->length() << std::endl;
        return;
    }
}

// ---- saves ------------------------------------------------------------------------

bool VelmoraFileSystem::buffer_save(const RootPath& path, uint64_t position, uint64_t count,
                                    const std::shared_ptr<Buffer>& buffer, bool truncate)
{
    if (!path.valid()) return false;
    StatScope stat(*this, "buffer_save");
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (!buffer) return false;
    const SaveMode mode = truncate && position == 0 ? SaveMode::Replace : SaveMode::InPlace;
    return stat.succeeded(save(path, position, count, *buffer, mode), std::min(count, buffer->length()));
}

bool VelmoraFileSystem::buffer_save_ranges(const RootPath& path, uint64_t position,
                                           const std::shared_ptr<Buffer>& buffer,
                                           const std::vector<std::pair<uint64_t, uint64_t>>& ranges)
{
    if (!path.valid() || writeRefused(path) || placedWholeRefused(path)) return false;
    StatScope stat(*this, "buffer_save");
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (!buffer) return false;
    uint64_t total = 0;
    for (const auto& [offset, count] : ranges) {
        if (offset > buffer->length() || count > buffer->length() - offset) {
            VELMORA_REPORT("Range outside the buffer for " + path.text());
            return false;
        }
        total += count;
    }
    if (ranges.empty()) return stat.succeeded(true, 0);
    LinkPass links(*this, path, "written");
    struct stat info {};
    if (!entryStat(path, true, info, &links)) {
        if (links.refused()) return false;
        VELMORA_REPORT("Failed to open file " + path.text());
        return false;
    }
    const bool beside = within_data_roots(path);
    FileLock lock(path, FileLock::Mode::Exclusive);
    if (beside && !lockForSave(lock, path)) return false;
    QFile file;
    const int fd = openRetrying(path, O_RDWR);
    bool ok = fd >= 0 && file.open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle);
    if (!ok) {
        if (fd >= 0) ::close(fd);
        VELMORA_REPORT("Failed to open file " + path.text());
    }
    // Outside the data roots the file is locked on itself once open.
    FileLock own(FileLock::Mode::Exclusive, ok && !beside ? file.handle() : -1);
    if (ok && !beside && !lockForSave(own, path)) return false;
    for (size_t i = 0; ok && i < ranges.size(); ++i) {
        const auto [offset, count] = ranges[i];
        const auto at = static_cast<qint64>(position + offset);
        if (!file.seek(at) || file.pos() != at) {
            VELMORA_REPORT("Failed to seek position");
            ok = false;
            break;
        }
        ok = writeAll(file, buffer->data() + offset, count);
        if (!ok) VELMORA_REPORT("num_written != (qint64)count");
    }
    if (file.isOpen()) {
        ok = file.flush() && ok;
        own.release();  // before the descriptor closes: its number may be reused at once
        file.close();
    }
    lock.release();
    return stat.succeeded(ok, total);
}

bool VelmoraFileSystem::buffer_save_file(const RootPath& path, const std::shared_ptr<Buffer>& buffer,
                                         bool usedOnly)
{
    return saveWhole(path, buffer, usedOnly, true);
}

bool VelmoraFileSystem::buffer_save_file_quiet(const RootPath& path, const std::shared_ptr<Buffer>& buffer,
                                               bool usedOnly)
{
    return saveWhole(path, buffer, usedOnly, false);
}

bool VelmoraFileSystem::saveWhole(const RootPath& path, const std::shared_ptr<Buffer>& buffer, bool usedOnly,
                                  bool report, StoredGeneration* generation)
{
    if (!path.valid()) return false;
    StatScope stat(*this, "buffer_save_file");
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (!buffer) return false;
    const uint64_t count = std::min(usedOnly ? buffer->position() : buffer->length(), buffer->length());
    return stat.succeeded(save(path, 0, count, *buffer, SaveMode::Replace, report, generation), count);
}

bool VelmoraFileSystem::buffer_append(const RootPath& path, const std::shared_ptr<Buffer>& buffer, uint64_t count)
{
    if (!path.valid()) return false;
    StatScope stat(*this, "buffer_append");
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (!buffer) return false;
    return stat.succeeded(save(path, 0, count, *buffer, SaveMode::Append), std::min(count, buffer->length()));
}

bool VelmoraFileSystem::buffers_append(const RootPath& path, const std::vector<std::shared_ptr<Buffer>>& buffers)
{
    if (!path.valid()) return false;
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    uint64_t used = 0;
    for (const auto& b : buffers)
        if (b) used += b->position();
    auto staging = std::make_shared<Buffer>(std::min(used + 1000, kAppendStagingMax));
    bool ok = true;
    for (const auto& b : buffers) {
        if (!b) continue;
        staging->append(b);
        if (staging->position() > kAppendPiece) {
            ok = buffer_append(path, staging, staging->position()) && ok;
            staging->m_position = 0;
        }
    }
    if (staging->position() > 0) ok = buffer_append(path, staging, staging->position()) && ok;
    return ok;
}

StoredGeneration VelmoraFileSystem::generation_of(const RootPath& path)
{
    StoredGeneration generation;
    if (!path.valid()) return generation;
    generation.m_identity = entry_identity(path);
    generation.m_taken = true;
    return generation;
}

bool VelmoraFileSystem::generationHeld(const RootPath& path, const StoredGeneration& generation)
{
    if (generation.m_taken && entry_identity(path) == generation.m_identity) return true;
    const std::string reason =
        generation.m_taken ? path.text() + " was saved by another process after this one read it; that save is kept"
                           : path.text() + " was not read before this save; it is kept as it is";
    refusalKeep(cleanAbsolute(path.text()), reason);
    return false;
}

bool VelmoraFileSystem::buffer_save_file_over(const RootPath& path, const std::shared_ptr<Buffer>& buffer,
                                              bool usedOnly, StoredGeneration& generation)
{
    return saveWhole(path, buffer, usedOnly, true, &generation);
}

bool VelmoraFileSystem::dataStore_save_over(const RootPath& path, const std::shared_ptr<DataStore>& store,
                                            StoredGeneration& generation)
{
    if (!store) return false;
    auto buffer = std::make_shared<Buffer>(1000);
    store->serialize(buffer);
    return buffer_save_file_over(path, buffer, false, generation);
}

bool VelmoraFileSystem::save(const RootPath& path, uint64_t position, uint64_t count, const Buffer& buffer,
                             SaveMode mode, bool report, StoredGeneration* generation)
{
    if (writeRefused(path)) return false;
    // A file the program only ever places whole is never written into.
    if (mode != SaveMode::Replace && placedWholeRefused(path)) return false;
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    count = std::min(count, buffer.length());
    // Every save writes where a link at the name leads. A file that opens
    // beneath the root is reached through no link that leads out; for one
    // that does not (nothing there yet, or a link out), the links are
    // looked at before anything is made.
    struct stat info {};
    LinkPass links(*this, path, "written");
    bool exists = links.deferred() && entryStat(path, true, info, &links);
    if (links.refused()) return false;
    if (!within_data_roots(path)) {
        if (generation && !generationHeld(path, *generation)) return false;
        const bool saved = saveLockingItself(path, position, count, buffer, mode, report);
        if (saved && generation) generation->m_identity = entry_identity(path);
        return saved;
    }
    if (!links.deferred()) exists = entryStat(path, true, info);
    FileLock lock(path, FileLock::Mode::Exclusive);
    if (exists || mode == SaveMode::Append) {
        if (!lockForSave(lock, path, report)) return false;
    } else if (mode == SaveMode::InPlace) {
        // A new file written in place: readers wait for the whole write.
        // Where no lock file can be made, the creation below reports.
        if (obtainLock(lock, path, "buffer_save") == FileLock::State::Busy) {
            VELMORA_REPORT("Failed to obtain lock on file " + path.text());
            return false;
        }
    }
    // A whole-file save to a new file needs no lock: the rename is atomic.

    if (mode == SaveMode::InPlace && !exists) {
        if (position != 0) VELMORA_REPORT("Non-zero position on empty file");
        const int made = openRetrying(path, O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (made >= 0) {
            ::close(made);
            return writeAt(path, position, count, buffer, false, true);
        }
        if (!file_exists(path)) {
            VELMORA_REPORT("Failed to open file " + path.text());
            return false;
        }
        // Another process made the file meanwhile: write into it, under the
        // lock taken above.
    }

    // Checked under the lock that every other save of the file takes.
    if (generation && !generationHeld(path, *generation)) return false;
    switch (mode) {
    case SaveMode::Replace: {
        const bool replaced = replaceWhole(path, count, buffer, report);
        if (replaced && generation) generation->m_identity = entry_identity(path);
        return replaced;
    }
    case SaveMode::Append:
        return writeAt(path, 0, count, buffer, true, false);
    case SaveMode::InPlace:
        break;
    }
    return writeAt(path, position, count, buffer, false, false);
}

bool VelmoraFileSystem::saveLockingItself(const RootPath& path, uint64_t position, uint64_t count,
                                          const Buffer& buffer, SaveMode mode, bool report)
{
    if (mode == SaveMode::Replace) {
        // The file replaced stays locked until the new one is renamed over
        // it; readers that opened it meanwhile read it whole.
        const Descriptor old(openForLock(path));
        FileLock lock(FileLock::Mode::Exclusive, old.fd);
        if (old.fd >= 0 && !lockForSave(lock, path, report)) return false;
        return replaceWhole(path, count, buffer, report);
    }
    struct stat info {};
    const bool existed = entryStat(path, true, info);
    if (mode == SaveMode::InPlace && !existed && position != 0) VELMORA_REPORT("Non-zero position on empty file");
    // A file renamed over the path while the lock was awaited is opened and
    // locked anew, so that the bytes go to the file the path names.
    constexpr int kReplacedTries = 10;
    for (int attempt = 0;; ++attempt) {
        const Descriptor file(openRetrying(path, O_RDWR | O_CREAT, 0666));
        if (file.fd < 0) {
            noteFailure();
            VELMORA_REPORT("Failed to open file " + path.text());
            return false;
        }
        FileLock lock(FileLock::Mode::Exclusive, file.fd);
        if (!lockForSave(lock, path, report)) return false;
        if (attempt < kReplacedTries && !namesDescriptor(path, file.fd)) continue;
        return writeOpened(file.fd, path, position, count, buffer, mode == SaveMode::Append);
    }
}

bool VelmoraFileSystem::writeAt(const RootPath& path, uint64_t position, uint64_t count, const Buffer& buffer,
                                bool append, bool created)
{
    const Descriptor file(openRetrying(path, O_RDWR | O_CREAT, 0666));
    if (file.fd < 0) {
        noteFailure();
        VELMORA_REPORT("Failed to open file " + path.text());
        if (created) unlinkBeneath(path);
        return false;
    }
    return writeOpened(file.fd, path, position, count, buffer, append);
}

bool VelmoraFileSystem::writeOpened(int fd, const RootPath& path, uint64_t position, uint64_t count,
                                    const Buffer& buffer, bool append)
{
    struct stat info {};
    const auto size = [&] { return ::fstat(fd, &info) == 0 ? static_cast<int64_t>(info.st_size) : 0; };
    if (append) position = static_cast<uint64_t>(size());  // the end as it is under the lock
    if (position > kLargestOffset || count > kLargestOffset - position) {
        std::cout << "VelmoraFileSystem::buffer_save " << " " << path.text() << " len " << size() << " position" << position
                  << " count " << count << std::endl;
        VELMORA_REPORT("Failed to seek position");
        return false;
    }
    if (writeBytesAt(fd, buffer.data(), count, position) != static_cast<int64_t>(count)) {
        VELMORA_REPORT("num_written != (qint64)count");
        return false;
    }
    return true;
}

bool VelmoraFileSystem::replaceWhole(const RootPath& path, uint64_t count, const Buffer& buffer, bool report)
{
    return replaceFile(
        path,
        [&](QFile& file) {
            const bool written = writeAll(file, buffer.data(), count);
            errno = 0;
            const bool flushed = (file.flush() || noteFailure()) && syncToDisk(file);
            if ((!written || !flushed) && report) VELMORA_REPORT("num_written != (qint64)count");
            return written && flushed;
        },
        report);
}

bool VelmoraFileSystem::replaceFile(const RootPath& path, const std::function<bool(QFile&)>& write, bool report,
                                    uint64_t* size)
{
    // Replace the file a symbolic link points to, not the link; below a
    // root, only a file below a root.
    const QFileInfo given(qpath(path.text()));
    const std::string target =
        (given.isSymLink() ? QFileInfo(given.symLinkTarget()).absoluteFilePath() : given.absoluteFilePath())
            .toStdString();
    // The target when no link stands there: the path itself, below the
    // root it holds.
    const RootPath at = target == path.text() ? path : pathFrom(path, target);
    const bool refused = (FileLayerText::anchor(path) || rootOf(cleanAbsolute(path.text()))) &&
                         !FileLayerText::anchor(at) && !rootOf(cleanAbsolute(target));
    std::string name;
    const Descriptor folder(refused ? -1 : parent_open(at, name));
    if (folder.fd < 0) {
        noteFailure(refused ? EXDEV : errno);
        if (report) VELMORA_REPORT("Failed to open file " + path.text());
        return false;
    }
    // The rename would put a file where a FIFO, device or folder was; a
    // regular file there is replaced.
    struct stat old {};
    bool replaces = false;
    if (const std::string what = specialEntryAt(folder.fd, name, old, replaces); !what.empty()) {
        const std::string why = specialRefusal(target, what);
        noteFailure(what == "a folder" ? EISDIR : EEXIST);
        refusal_note(path, why);
        if (report) VELMORA_REPORT("Refused to save " + path.text() + ": " + why);
        return false;
    }
    // A hidden sibling, so that folder listings and watchers pass it by.
    const std::string temporary = "." + name + ".tmp" + std::to_string(QCoreApplication::applicationPid());
    errno = 0;
    const int fd = ::openat(folder.fd, temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        noteFailure();
        if (fd >= 0) ::close(fd);
        if (fd >= 0) ::unlinkat(folder.fd, temporary.c_str(), 0);
        if (report) VELMORA_REPORT("Failed to open file " + path.text());
        return false;
    }
    const bool written = write(file);
    if (size) *size = static_cast<uint64_t>(file.size());
    // The new file takes the permissions of the one it replaces.
    if (written && replaces) ::fchmod(file.handle(), old.st_mode & 07777);
    file.close();
    // A file first saved at a name must be no other entry's name spelt
    // otherwise.
    if (!written || (!replaces && lookalike_refused(folder.fd, at, name))) {
        ::unlinkat(folder.fd, temporary.c_str(), 0);
        return false;
    }
    if (::renameat(folder.fd, temporary.c_str(), folder.fd, name.c_str()) != 0) {
        noteFailure();
        if (report) VELMORA_REPORT("Failed to replace file " + path.text() + ": " + std::strerror(errno));
        ::unlinkat(folder.fd, temporary.c_str(), 0);
        return false;
    }
    removeStaleTemporaries(pathFrom(at, QFileInfo(qpath(target)).absolutePath().toStdString()));
    return true;
}

// ---- records ----------------------------------------------------------------------

std::shared_ptr<DataStore> VelmoraFileSystem::dataStore_read(const RootPath& path, bool* ok)
{
    if (!path.valid()) {
        if (ok) *ok = false;
        return std::make_shared<DataStore>();
    }
    StatScope stat(*this, "buffer_read_file");
    // Under the file's lock only, as the whole-file read: no mutex of the
    // saves is held by a read.
    std::shared_ptr<Buffer> buffer;
    const ReadStatus status = readLocked(path, 0, 0, true, buffer);
    if (status == ReadStatus::Done && buffer) stat.moved(buffer->length());
    if (status == ReadStatus::Missing || !buffer) buffer = std::make_shared<Buffer>(0);
    bool parsed = false;
    auto store = std::make_shared<DataStore>(buffer, true, &parsed);
    if (ok) *ok = status == ReadStatus::Missing || (status == ReadStatus::Done && parsed);
    return store;
}

bool VelmoraFileSystem::dataStore_save(const RootPath& path, const std::shared_ptr<DataStore>& store)
{
    if (!path.valid()) return false;
    if (!store) {
        std::cout << "VelmoraFileSystem::dataStore_save DataStore is null" << std::endl;
        return false;
    }
    auto buffer = std::make_shared<Buffer>(1000);
    store->serialize(buffer);
    return buffer_save_file(path, buffer, false);
}

bool VelmoraFileSystem::dataStore_save_quiet(const RootPath& path, const std::shared_ptr<DataStore>& store)
{
    if (!store) return false;
    auto buffer = std::make_shared<Buffer>(1000);
    store->serialize(buffer);
    return buffer_save_file_quiet(path, buffer, false);
}

std::shared_ptr<Table> VelmoraFileSystem::table_read(const RootPath& path)
{
    // The mutex is held by the read only; the table is built after it.
    const auto buffer = buffer_read_file(path);
    return std::make_shared<Table>(buffer);
}

bool VelmoraFileSystem::table_save(const RootPath& path, const std::shared_ptr<Table>& table)
{
    if (!table) return false;
    auto buffer = std::make_shared<Buffer>(1000);
    table->serialize(buffer);
    return buffer_save_file(path, buffer, false);
}

std::shared_ptr<Line> VelmoraFileSystem::line_read(const RootPath& path)
{
    const auto buffer = buffer_read_file(path);
    return std::make_shared<Line>(buffer);
}

bool VelmoraFileSystem::line_save(const RootPath& path, const std::shared_ptr<Line>& line)
{
    const auto written = line ? line : std::make_shared<Line>(0.0, 0.0, 1.0, 1.0);
    auto buffer = std::make_shared<Buffer>(1000);
    written->serialize(buffer);
    return buffer_save_file(path, buffer, false);
}

// ---- text and point files ---------------------------------------------------------

bool VelmoraFileSystem::text_read(const RootPath& path, std::vector<std::string>& lines, bool keepEmpty)
{
    if (!path.valid()) return false;
    StatScope stat(*this, "text_read");
    // No mutex: a text save renames its new file over the old one, so a
    // read sees either whole without keeping the saves out, and a read that
    // holds nothing of theirs holds up neither them nor the end of a job
    // ended by a signal.
    LinkPass links(*this, path, "read");
    // Not blocking: a named pipe in the file's place would hold the open
    // until a writer came.
    const int fd = links.open(path, O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    // A folder opens, but every read of it fails: it is no text file.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        VELMORA_REPORT("the text file " + path.text() + " is damaged: " +
                       (S_ISDIR(info.st_mode) ? std::string("a folder stands in its place") : "it is no plain file"));
        return false;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Text, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    uint64_t moved = 0;
    const size_t before = lines.size();
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        // Before the end a line holds at least its line feed: nothing read
        // is a failed read, which ends the read (and adds no line).
        if (line.isEmpty()) {
            lines.resize(before);
            VELMORA_REPORT("the text file " + path.text() + " could not be read: " + file.errorString().toStdString());
            return false;
        }
        moved += static_cast<uint64_t>(line.size());
        stat.moved(moved);
        if (line.endsWith('\n')) line.chop(1);
        if (line.endsWith('\r')) line.chop(1);
        if (line.isEmpty() && !keepEmpty) continue;
        lines.push_back(line.toStdString());
    }
    return true;
}

bool VelmoraFileSystem::text_save(const RootPath& path, const std::vector<std::string>& lines)
{
    if (!path.valid() || writeRefused(path)) return false;
    StatScope stat(*this, "text_save");
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    // Other processes read these files while they are replaced: the lines go
    // to a hidden sibling first, which is renamed over the target, so that a
    // reader sees the old or the new file whole and a failed write (a full
    // disk) leaves the old one as it was.
    if (!beneath(path, "written")) return false;
    uint64_t size = 0;
    const bool ok = replaceFile(path, [&](QFile& file) { return writeLines(file, lines); }, false, &size);
    return stat.succeeded(ok, size);
}

int VelmoraFileSystem::text_save_new(const RootPath& path, const std::vector<std::string>& lines)
{
    if (!path.valid() || writeRefused(path)) return -1;
    StatScope stat(*this, "text_save_new");
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (!beneath(path, "written")) return -1;
    // The name in another Unicode form is taken as well.
    if (!lookalike(path).empty()) {
        stat.succeeded(false, 0);
        return 0;
    }
    errno = 0;
    const int fd = openRetrying(path, O_WRONLY | O_CREAT | O_EXCL, 0666);
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        const bool taken = fd < 0 && errno == EEXIST;
        if (fd >= 0) ::close(fd);
        // A name already taken is the answer, not a failed write: it leaves
        // no reason behind for a later failure of this thread to be told by.
        if (!taken) noteFailure();
        stat.succeeded(false, 0);
        return taken ? 0 : -1;
    }
    const bool ok = writeLines(file, lines);
    const uint64_t size = static_cast<uint64_t>(file.size());
    file.close();
    if (!ok) unlinkBeneath(path);
    stat.succeeded(ok, size);
    return ok ? 1 : -1;
}

bool VelmoraFileSystem::points_save(const RootPath& path, const std::vector<std::pair<double, double>>& points)
{
    const std::vector<std::string> lines = pointLines(points);
    return text_save(path, lines);
}

void VelmoraFileSystem::points_write(const RootPath& path, const std::vector<std::pair<double, double>>& points)
{
    if (!path.valid()) return;
    const std::vector<std::string> lines = pointLines(points);
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    std::ofstream out(std::filesystem::u8path(path.text()), std::ios::out | std::ios::trunc | std::ios::binary);
    if (!out) return;
    for (const auto& line : lines) out << line << '\n';
}

// ---- files and folders ----------------------------------------------------------

bool VelmoraFileSystem::volume_is_local(const RootPath& path)
{
    const Descriptor entry(entryOpen(path, true));
    return volumeIsLocal(entry.fd);
}

// The questions below look at a path as the opener opens it: below a data
// root each is one open beneath the root and a look at what it gave, so a
// link that leads out, placed before the call or while it runs, is never
// followed (what it leads to is not there); elsewhere as by its name.

bool VelmoraFileSystem::link_at(const RootPath& path)
{
    struct stat info {};
    return entryStat(path, false, info) && S_ISLNK(info.st_mode);
}

bool VelmoraFileSystem::entry_at(const RootPath& path)
{
    struct stat info {};
    return entryStat(path, false, info);
}

bool VelmoraFileSystem::plain_file_at(const RootPath& path)
{
    struct stat info {};
    return entryStat(path, true, info) && S_ISREG(info.st_mode);
}

bool VelmoraFileSystem::file_writable(const RootPath& path)
{
    if (!path.valid()) return false;
#ifdef _WIN32
    return QFileInfo(qpath(path.text())).isWritable();
#else
    const Descriptor entry(entryOpen(path, true));
    if (entry.fd < 0) return false;
#ifdef AT_EMPTY_PATH
    // The permission, an immutable flag and a read-only volume, of the file
    // opened; a kernel without that form of the question asks by the name.
    if (::faccessat(entry.fd, "", W_OK, AT_EMPTY_PATH) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
#endif
    return ::access(path.text().c_str(), W_OK) == 0;
#endif
}

bool VelmoraFileSystem::file_exists(const RootPath& path)
{
    if (!path.valid()) return false;
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
#ifdef _WIN32
    return QFileInfo::exists(qpath(path.text()));
#else
    // Asked on every gather served: system calls, without Qt's strings.
    struct stat info {};
    return entryStat(path, true, info);
#endif
}

int64_t VelmoraFileSystem::file_size(const RootPath& path)
{
    if (!path.valid()) return 0;
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
#ifdef _WIN32
    const QFileInfo info(qpath(path.text()));
    return info.isFile() ? static_cast<int64_t>(info.size()) : 0;
#else
    struct stat info {};
    return entryStat(path, true, info) && S_ISREG(info.st_mode) ? static_cast<int64_t>(info.st_size) : 0;
#endif
}

void VelmoraFileSystem::file_remove(const RootPath& path)
{
    if (!path.valid()) return;
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (undeclared(path)) return;
    LinkPass links(*this, path, "removed", false);
    // unlinkat leaves a folder alone; a folder above that leads out fails
    // the open of the file's folder.
    if (!unlinkBeneath(path, &links) && links.refused()) return;
    // Its lock file goes with it, unless someone holds that lock right now.
    if (!isLockName(path.text())) lockFileRemove(pathFrom(path, path.text() + kLockSuffix));
}

RootPath VelmoraFileSystem::file_create_unique(const RootPath& stem, const std::string& extension)
{
    if (!stem.valid() || writeRefused(stem)) return RootPath();
    constexpr int kTries = 10000;
    if (!beneath(pathFrom(stem, stem.text() + extension), "made")) return RootPath();
    for (int n = 0; n < kTries; ++n) {
        const std::string suffix = n == 0 ? extension : "_" + std::to_string(n) + extension;
        const RootPath path = pathFrom(stem, stem.text() + suffix);
        // The name in another Unicode form is taken as well.
        if (!lookalike(path).empty()) continue;
        const int fd = openRetrying(path, O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd >= 0) {
            ::close(fd);
            return stem.suffixed(suffix);
        }
        // Taken (by a file, a folder or a link); anything else will not get better.
        if (errno != EEXIST) break;
    }
    VELMORA_REPORT("Cannot create a new file " + stem.text() + extension);
    return RootPath();
}

void VelmoraFileSystem::file_list(const RootPath& folder, const std::string& suffix,
                                  std::vector<std::string>& names)
{
    names.clear();
    if (!folder.valid()) return;
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (!listable(folder)) return;
    // Read from the folder directly: folders are listed often (a disk table
    // looks for new columns on every gather it serves).
    for (std::string& name : namesIn(folder, Kind::Files, true, false))
        if (string_ends_with(name, suffix) && !isLockName(name)) names.push_back(std::move(name));
    std::sort(names.begin(), names.end());
}

bool VelmoraFileSystem::listable(const RootPath& folder)
{
    // A folder seen beneath its root is reached through no link that leads
    // out; one not seen is looked at for such a link.
    LinkPass links(*this, folder, "listed");
    return folderAt(folder, &links);
}

bool VelmoraFileSystem::dir_exists(const RootPath& path)
{
    if (!path.valid()) return false;
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return folderAt(path);
}

std::string VelmoraFileSystem::lookalike(const RootPath& path)
{
    if (!path.valid()) return std::string();
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    std::string name;
    const Descriptor parent(parent_open(path, name));
    return lookalikeIn(parent.fd, name);
}

bool VelmoraFileSystem::lookalike_refused(int parent, const RootPath& path, const std::string& name,
                                          const std::string& allowed)
{
    const std::string other = lookalikeIn(parent, name);
    if (other.empty() || other == allowed) return false;
    const std::string clean = cleanAbsolute(path.text());
    const std::string reason = "\"" + name_printable(name) + "\" is the same name as \"" + name_printable(other) +
                               "\", which is in " + clean.substr(0, clean.rfind('/')) +
                               " already (the two differ only in how their letters are encoded)";
    VELMORA_REPORT("Refused name: " + reason);
    t_lastWriteError = EEXIST;
    refusalKeep(clean, reason);
    return true;
}

bool VelmoraFileSystem::dir_create(const RootPath& path)
{
    if (!path.valid()) return false;
    // A folder that is there already is no change.
    if (writeStopped()) return false;
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    // A folder seen beneath its root is reached through no link that leads
    // out; for one not there, the links are looked at before any is made.
    LinkPass links(*this, path, "made");
    if (folderAt(path, &links)) return true;
    if (links.refused()) return false;
    if (undeclared(path)) return false;
    if (path.text().size() < 2) return false;
    // One level at a time, each in its parent opened beneath the root.
    const std::string text = cleanAbsolute(path.text());
    for (size_t end = text.find('/', 1);; end = text.find('/', end + 1)) {
        const std::string level = end == std::string::npos ? text : text.substr(0, end);
        std::string name;
        const RootPath at = pathFrom(path, level);
        const Descriptor parent(parent_open(at, name));
        if (parent.fd < 0) return noteFailure();
        struct stat here {};
        if (::fstatat(parent.fd, name.c_str(), &here, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT &&
            lookalike_refused(parent.fd, at, name)) {
            // The folder asked for tells the same reason.
            std::lock_guard<std::mutex> lock(g_refusalsMutex);
            if (level != text && g_refusals.count(level)) g_refusals[text] = g_refusals[level];
            return false;
        }
        if (::mkdirat(parent.fd, name.c_str(), 0777) != 0) {
            if (errno != EEXIST) return noteFailure();
            // Something else of the name is in the way.
            struct stat there {};
            if (::fstatat(parent.fd, name.c_str(), &there, 0) != 0 || !S_ISDIR(there.st_mode))
                return noteFailure(ENOTDIR);
        }
        if (end == std::string::npos) break;
    }
    return dir_exists(path);
}

bool VelmoraFileSystem::dir_create_new(const RootPath& path)
{
    if (!path.valid() || writeRefused(path)) return false;
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (path.text().size() < 2 || !beneath(path, "made")) return false;
    // One level, failing on an existing name.
    std::string name;
    const Descriptor parent(parent_open(path, name));
    if (parent.fd >= 0 && lookalike_refused(parent.fd, path, name)) return false;
    return parent.fd >= 0 && (::mkdirat(parent.fd, name.c_str(), 0777) == 0 || noteFailure());
}

void VelmoraFileSystem::dir_list(const RootPath& folder, std::vector<std::string>& names, bool hidden)
{
    names.clear();
    if (!folder.valid()) return;
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (!listable(folder)) return;
    names = namesIn(folder, Kind::Folders, true, hidden);
    std::sort(names.begin(), names.end());
}

namespace {

// Removes the entry `name` of the open folder `parent` and, for a folder,
// everything in it: each folder opened through its parent's descriptor,
// never through a link (a link goes as a link).
bool removeEntry(int parent, const char* name, int depth)
{
    constexpr int kMaxDepth = 256;
    if (::unlinkat(parent, name, 0) == 0) return true;
    if (errno != EISDIR && errno != EPERM) return errno == ENOENT;
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || depth > kMaxDepth) {
        if (fd >= 0) ::close(fd);
        return false;
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool ok = true;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    for (const std::string& entry : names) ok = removeEntry(::dirfd(dir), entry.c_str(), depth + 1) && ok;
    ::closedir(dir);
    return ::unlinkat(parent, name, AT_REMOVEDIR) == 0 && ok;
}

}  // namespace

bool VelmoraFileSystem::removeTree(const RootPath& path)
{
    std::string name;
    const Descriptor parent(parent_open(path, name));
    return parent.fd >= 0 && removeEntry(parent.fd, name.c_str(), 0);
}

bool VelmoraFileSystem::dir_remove(const RootPath& path)
{
    if (!path.valid() || path.text().size() < 2) return false;
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (undeclared(path)) return false;
    LinkPass links(*this, path, "removed", false);
    struct stat info {};
    if (entryStat(path, false, info, &links) && S_ISLNK(info.st_mode)) return unlinkBeneath(path);
    if (links.refused() || !folderAt(path, &links)) return false;
    removeTree(path);
    return !entry_at(path);
}

bool VelmoraFileSystem::dir_remove_within(const RootPath& parent, const RootPath& path)
{
    if (!parent.valid() || !path.valid()) return false;
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    const QFileInfo info(qpath(path.text()));
    if (undeclared(path) || link_at(path) || !dir_exists(path)) return false;
    const QString canonicalParent = QFileInfo(qpath(parent.text())).canonicalFilePath();
    const QString canonical = info.canonicalFilePath();
    if (canonicalParent.isEmpty() || canonical.isEmpty()) return false;
    if (QFileInfo(canonical).absolutePath() != canonicalParent) return false;
    return dir_remove(path);
}

void VelmoraFileSystem::dir_entries(const RootPath& folder, std::vector<std::string>& names)
{
    names.clear();
    if (!folder.valid()) return;
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (!listable(folder)) return;
    names = namesIn(folder, Kind::All, true, true);
    std::sort(names.begin(), names.end());
}

#ifndef _WIN32
namespace {

// The identity `dir_identity` and `entry_identity` give: a folder (a link
// followed when `follow`) or, unless `folderOnly`, a plain file.
std::string identityOf(const RootPath& path, bool follow, bool folderOnly)
{
    const auto accepted = [folderOnly](mode_t mode) { return S_ISDIR(mode) || (!folderOnly && S_ISREG(mode)); };
    // Looked at as the opener opens (see `entryOpen`).
    const Descriptor entry(entryOpen(path, follow));
    if (entry.fd < 0) return std::string();
#if defined(__linux__) && defined(STATX_BTIME)
    // The inode number of a removed folder comes back for a new one: the
    // creation time tells them apart where the file system keeps it.
    struct statx extended {};
    if (::statx(entry.fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_INO | STATX_BTIME, &extended) == 0) {
        if (!accepted(extended.stx_mode)) return std::string();
        std::string identity = std::to_string(extended.stx_dev_major) + ":" + std::to_string(extended.stx_dev_minor) +
                               ":" + std::to_string(extended.stx_ino);
        if (extended.stx_mask & STATX_BTIME)
            identity += ":" + std::to_string(extended.stx_btime.tv_sec) + "." +
                        std::to_string(extended.stx_btime.tv_nsec);
        return identity;
    }
#endif
    struct stat info {};
    if (::fstat(entry.fd, &info) != 0 || !accepted(info.st_mode)) return std::string();
    return std::to_string(static_cast<uint64_t>(info.st_dev)) + ":" + std::to_string(static_cast<uint64_t>(info.st_ino));
}

}  // namespace
#endif

std::string VelmoraFileSystem::dir_identity(const RootPath& path)
{
    if (!path.valid()) return std::string();
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
#ifdef _WIN32
    return dir_exists(path) ? path.text() : std::string();
#else
    return identityOf(path, true, true);
#endif
}

std::string VelmoraFileSystem::entry_identity(const RootPath& path)
{
    if (!path.valid()) return std::string();
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
#ifdef _WIN32
    return entry_at(path) ? path.text() : std::string();
#else
    return identityOf(path, false, false);
#endif
}

int64_t VelmoraFileSystem::entry_time(const RootPath& path, Time which)
{
    if (!path.valid()) return -1;
    // Looked at as the opener opens (see `entryOpen`).
    const Descriptor entry(entryOpen(path, true));
    if (entry.fd < 0) return -1;
    const auto ms = [](int64_t seconds, int64_t nanoseconds) { return seconds * 1000 + nanoseconds / 1000000; };
    if (which == Time::Created) {
#if defined(__linux__) && defined(STATX_BTIME)
        struct statx extended {};
        if (::statx(entry.fd, "", AT_EMPTY_PATH, STATX_BTIME, &extended) == 0 && (extended.stx_mask & STATX_BTIME))
            return ms(extended.stx_btime.tv_sec, extended.stx_btime.tv_nsec);
#endif
        return -1;
    }
    struct stat info {};
    if (::fstat(entry.fd, &info) != 0) return -1;
    return ms(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
}

RootPath VelmoraFileSystem::resolved_path(const RootPath& path)
{
    if (!path.valid()) return RootPath();
    // The name of what was opened, not a second walk of the text: the link
    // the kernel keeps for the descriptor.
    const Descriptor entry(entryOpen(path, true));
    struct stat info {};
    if (entry.fd < 0 || ::fstat(entry.fd, &info) != 0 || info.st_nlink == 0) return RootPath();
    std::string name(PATH_MAX + 1, '\0');
    const std::string own = "/proc/self/fd/" + std::to_string(entry.fd);
    const ssize_t length = ::readlink(own.c_str(), &name[0], name.size());
    if (length > 0 && static_cast<size_t>(length) < name.size() && name[0] == '/') {
        name.resize(static_cast<size_t>(length));
    } else {
        // No /proc: the C library resolves the text.
        char* real = ::realpath(path.text().c_str(), nullptr);
        if (!real) return RootPath();
        name = real;
        std::free(real);
    }
    return VelmoraAppData::root_path_of(name);
}

namespace {

// A folder itself (no link) is at `path`, seen through `links` when given.
bool realFolder(const RootPath& path, VelmoraFileSystem::LinkPass* links = nullptr)
{
    struct stat info {};
    return entryStat(path, false, info, links) && S_ISDIR(info.st_mode);
}

// The file layer's own passing files: a whole-file save's hidden temporary
// (".<name>.tmp<pid>") and a lock file.
bool passingFile(const std::string& name)
{
    if (string_ends_with(name, "_lock")) return true;
    if (name.empty() || name[0] != '.') return false;
    const size_t tmp = name.rfind(".tmp");
    if (tmp == std::string::npos || tmp == 0) return false;
    const std::string digits = name.substr(tmp + 4);
    return !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Copies what is left to read of `in` into `out` in blocks of `blockBytes`;
// 0 when all of it was written, else the error.
int bytesCopied(int in, int out, size_t blockBytes)
{
    int error = 0;
    std::vector<char> block(blockBytes);
    for (;;) {
        const ssize_t got = ::read(in, block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got < 0) error = errno;
            break;
        }
        for (ssize_t done = 0; done < got && error == 0;) {
            const ssize_t put = ::write(out, block.data() + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) error = put < 0 ? errno : EIO;
            else done += put;
        }
        if (error != 0) break;
    }
    return error;
}

// The names in the folder open as `folder` (but "." and ".."), read through
// a copy of its descriptor; false when it cannot be listed.
bool namesInFolder(int folder, std::vector<std::string>& names)
{
    const int listed = ::dup(folder);
    DIR* dir = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!dir) {
        if (listed >= 0) ::close(listed);
        return false;
    }
    while (const dirent* entry = ::readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    ::closedir(dir);
    return true;
}

// Copies the plain file `name` of the folder `from` to a new entry of the
// folder `to`, with its permissions; 0 when it landed, else the error
// (what was written removed again).
int copyEntry(int from, int to, const char* name, mode_t mode)
{
    const int in = ::openat(from, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return errno;
    const int out = ::openat(to, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 07777);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    int error = bytesCopied(in, out, size_t(1) << 20);
    if (::close(out) != 0 && error == 0) error = errno;
    ::close(in);
    if (error != 0) ::unlinkat(to, name, 0);
    return error;
}

// The entries of the open folder `source` that `target` lacks, linked (or
// made) there; every folder is opened through its parent's descriptor and
// never through a link, so a link swapped in meanwhile leads nowhere.
bool linkTree(int source, int target, int depth)
{
    constexpr int kMaxDepth = 64;
    if (depth > kMaxDepth) return false;
    std::vector<std::string> names;
    if (!namesInFolder(source, names)) return false;
    bool ok = true;
    for (const std::string& entry : names) {
        const char* name = entry.c_str();
        if (passingFile(entry)) continue;
        struct stat info {};
        if (::fstatat(source, name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
        struct stat there {};
        if (::fstatat(target, name, &there, AT_SYMLINK_NOFOLLOW) == 0) {
            // A file written anew keeps the permissions of the one it replaces.
            if (S_ISREG(there.st_mode) && S_ISREG(info.st_mode)) ::fchmodat(target, name, info.st_mode & 07777, 0);
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            bool made = ::mkdirat(target, name, 0777) == 0;
            const Descriptor from(made ? ::openat(source, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1);
            const Descriptor to(made ? ::openat(target, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1);
            made = from.fd >= 0 && to.fd >= 0 && linkTree(from.fd, to.fd, depth + 1);
            if (made) ::fchmod(to.fd, info.st_mode & 07777);
            ok = made && ok;
            continue;
        }
        // linkat names the link itself, not what it points to.
        if (::linkat(source, name, target, name, 0) == 0) continue;
        int error = errno;
        if (S_ISREG(info.st_mode)) error = copyEntry(source, target, name, info.st_mode);
        struct stat still {};
        if (error != 0 && ::fstatat(source, name, &still, AT_SYMLINK_NOFOLLOW) == 0) ok = false;
    }
    return ok;
}

}  // namespace

namespace {

std::atomic<bool> exchangeRefused{false};

}  // namespace

void VelmoraFileSystem::dir_exchange_refused(bool refused) { exchangeRefused = refused; }

bool VelmoraFileSystem::dir_exchange(const RootPath& a, const RootPath& b)
{
    if (!a.valid() || !b.valid() || writeRefused(a) || writeRefused(b) || exchangeRefused) return false;
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    // Two folders seen beneath their roots are reached through no link that
    // leads out.
    LinkPass linksA(*this, a, "renamed", false);
    if (!realFolder(a, &linksA)) return false;
    LinkPass linksB(*this, b, "renamed", false);
    if (!realFolder(b, &linksB)) return false;
#if defined(__linux__) && defined(RENAME_EXCHANGE)
    std::string nameA;
    std::string nameB;
    const Descriptor parentA(parent_open(a, nameA));
    const Descriptor parentB(parent_open(b, nameB));
    return parentA.fd >= 0 && parentB.fd >= 0 &&
           ::renameat2(parentA.fd, nameA.c_str(), parentB.fd, nameB.c_str(), RENAME_EXCHANGE) == 0;
#else
    return false;
#endif
}

bool VelmoraFileSystem::dir_rename(const RootPath& from, const RootPath& to)
{
    if (!from.valid() || !to.valid() || writeRefused(from) || writeRefused(to)) return false;
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    // The entry seen beneath its root is reached through no link that leads
    // out; the target's folder is judged by its open below.
    LinkPass fromLinks(*this, from, "renamed", false);
    struct stat source {};
    if (!entryStat(from, false, source, &fromLinks) || !(S_ISDIR(source.st_mode) || S_ISREG(source.st_mode)))
        return false;
    LinkPass toLinks(*this, to, "renamed", false);
    if (toLinks.refused() || entry_at(to)) return false;
    std::string fromName;
    std::string toName;
    const Descriptor fromParent(parent_open(from, fromName));
    const Descriptor toParent(parent_open(to, toName, &toLinks));
    if (toParent.fd < 0 && toLinks.refused()) return false;
    if (fromParent.fd < 0 || toParent.fd < 0) return noteFailure();
    // The entry renamed is no other one: a new spelling of its own name is
    // taken ("Cafe\xCC\x81" to "Caf\xC3\xA9").
    if (lookalike_refused(toParent.fd, to, toName, fromName)) return false;
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (::renameat2(fromParent.fd, fromName.c_str(), toParent.fd, toName.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL) return noteFailure();
#endif
    // Nothing was at the target a moment ago.
    return ::renameat(fromParent.fd, fromName.c_str(), toParent.fd, toName.c_str()) == 0 || noteFailure();
}

bool VelmoraFileSystem::entries_link(const RootPath& source, const RootPath& target)
{
    if (!source.valid() || !target.valid() || writeRefused(target)) return false;
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (!realFolder(source) || !realFolder(target) || !beneath(source, "read") || !beneath(target, "written"))
        return false;
    const Descriptor from(opener(source, O_RDONLY | O_DIRECTORY));
    const Descriptor to(opener(target, O_RDONLY | O_DIRECTORY));
    if (from.fd < 0 || to.fd < 0) return noteFailure();
    struct stat info {};
    if (::fstat(from.fd, &info) == 0) ::fchmod(to.fd, info.st_mode & 07777);
    return linkTree(from.fd, to.fd, 0);
}

namespace {

// When the entry was last modified, in nanoseconds since the epoch.
int64_t modifiedAt(const struct stat& info)
{
    return static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + static_cast<int64_t>(info.st_mtim.tv_nsec);
}

// Walks the tree below the open folder `folder` without following links,
// each folder opened through its parent's descriptor; false as soon as an
// entry was modified after `limit` (nanoseconds since the epoch) or a lock
// file is held.
bool treeSettled(int folder, int64_t limit, int depth)
{
    constexpr int kMaxDepth = 64;
    if (depth > kMaxDepth) return false;
    std::vector<std::string> names;
    if (!namesInFolder(folder, names)) return false;
    for (const std::string& name : names) {
        struct stat info {};
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
        if (modifiedAt(info) > limit) return false;
        if (S_ISDIR(info.st_mode)) {
            const Descriptor below(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (below.fd < 0 || !treeSettled(below.fd, limit, depth + 1)) return false;
        } else if (isLockName(name)) {
            if (lockFileHeld(folder, name.c_str())) return false;
        }
    }
    return true;
}

}  // namespace

bool VelmoraFileSystem::dir_settled(const RootPath& path, int64_t seconds)
{
    if (!path.valid()) return false;
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    const Descriptor folder(opener(path, O_RDONLY | O_DIRECTORY));
    struct stat info {};
    if (folder.fd < 0 || ::fstat(folder.fd, &info) != 0) return false;
    const int64_t limit =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count() -
        seconds * 1000000000;
    if (modifiedAt(info) > limit) return false;
    return treeSettled(folder.fd, limit, 0);
}

namespace {

// Copies one plain file to a new path (nothing may be there), with the
// source's permissions. 0 when it landed, else the error of the step that
// failed (ENOSPC for a full disk), what was written removed again.
int copyFile(const RootPath& from, const RootPath& to)
{
#ifdef _WIN32
    std::error_code error;
    if (std::filesystem::copy_file(std::filesystem::u8path(from.text()), std::filesystem::u8path(to.text()), error) &&
        !error)
        return 0;
    std::filesystem::remove(std::filesystem::u8path(to.text()), error);
    return EIO;
#else
    const int in = openRetrying(from, O_RDONLY | O_NOFOLLOW);
    if (in < 0) return errno != 0 ? errno : EIO;
    struct stat info {};
    if (::fstat(in, &info) != 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    const int out = openRetrying(to, O_WRONLY | O_CREAT | O_EXCL, info.st_mode & 07777);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        // A file that came meanwhile keeps its contents, as one there before.
        return error == EEXIST ? 0 : error;
    }
    // A block the size of the file, up to 1 MiB: tables are copied column
    // file by column file, most of them small.
    int error = bytesCopied(in, out, static_cast<size_t>(std::clamp<off_t>(info.st_size + 1, 4096, off_t(1) << 20)));
    if (error == 0 && ::fchmod(out, info.st_mode & 07777) != 0) error = errno;
    if (::close(out) != 0 && error == 0) error = errno;
    ::close(in);
    // What the failed copy left of the file is ours: nothing was there.
    if (error != 0) unlinkBeneath(to);
    return error;
#endif
}

}  // namespace

bool VelmoraFileSystem::copyTree(const RootPath& source, const RootPath& target, bool recursive)
{
    if (!dir_exists(source)) return false;
    if (!dir_create(target)) {
        VELMORA_REPORT("Failed to create folder " + target.text());
        return false;
    }
    if (recursive) {
        for (const auto& name : sortedNamesIn(source, Kind::Folders))
            if (!copyTree(entryIn(source, name), entryIn(target, name), true)) return false;
    }
    // An existing target file keeps its contents. Lock files belong to the
    // source's files and stay behind.
    for (const auto& name : sortedNamesIn(source, Kind::Files)) {
        if (isLockName(name)) continue;
        const RootPath from = entryIn(source, name);
        const RootPath to = entryIn(target, name);
        if (entry_at(to)) continue;
        const int failed = copyFile(from, to);
        if (failed == 0) continue;
        // A file that went while the copy ran was not asked for.
        if (!entry_at(from)) continue;
        noteFailure(failed);
        VELMORA_REPORT("Failed to copy " + source.text() + "/" + name + " to " + target.text() + ": " + std::strerror(failed));
        return false;
    }
    return true;
}

bool VelmoraFileSystem::copy_recursive(const RootPath& source, const RootPath& target, bool recursive)
{
    if (!source.valid() || !target.valid() || writeRefused(target)) return false;
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (!beneath(source, "copied") || !beneath(target, "written") || !dir_exists(source)) return false;
    // A target inside the source would be copied into itself without end.
    const QString from = resolvedPath(qpath(source.text()));
    const QString to = resolvedPath(qpath(target.text()));
    if (to == from || to.startsWith(from + "/")) {
        std::cout << "VelmoraFileSystem::copy_recursive target inside the source " << target.text() << std::endl;
        return false;
    }
    return copyTree(source, target, recursive);
}

bool VelmoraFileSystem::dead_path_flagged(const RootPath& folder)
{
    if (!folder.valid()) return false;
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return plain_file_at(entryIn(folder, kDeadFlagFile));
}

bool VelmoraFileSystem::dead_path_flag_write(const RootPath& folder)
{
    if (!dir_exists(folder) || link_at(folder)) return false;
    return text_save(entryIn(folder, kDeadFlagFile), {"Dead path"});
}

void VelmoraFileSystem::dead_delete_recursive(const RootPath& folder)
{
    if (!dir_exists(folder)) return;
    if (dead_path_flagged(folder)) {
        dir_remove(folder);
        std::cout << "VelmoraFileSystem::dead_delete_recursive " << folder.text() << std::endl;
        return;
    }
    std::vector<std::string> subfolders;
    {
        std::lock_guard<std::recursive_mutex> guard(m_mutex);
        subfolders = sortedNamesIn(folder, Kind::Folders);
    }
    for (const auto& name : subfolders) dead_delete_recursive(entryIn(folder, name));
}

// ---- volumes and permissions --------------------------------------------------------

void VelmoraFileSystem::writes_stop(const std::string& reason)
{
    {
        std::lock_guard<std::mutex> lock(m_stopMutex);
        m_stopReason = reason;
        m_stopThread = std::this_thread::get_id();
    }
    m_writesStopped.store(true);
}

void VelmoraFileSystem::writes_resume() { m_writesStopped.store(false); }

bool VelmoraFileSystem::writes_stopped()
{
    if (!m_writesStopped.load()) return false;
    std::lock_guard<std::mutex> lock(m_stopMutex);
    return std::this_thread::get_id() != m_stopThread;
}

void VelmoraFileSystem::writes_declare(const std::vector<std::string>& places,
                                       const std::vector<std::string>& programFolders, const std::string& who)
{
    std::lock_guard<std::mutex> lock(m_declaredMutex);
    m_programFolders = std::set<std::string>(programFolders.begin(), programFolders.end());
    m_declaredPlaces.clear();
    // Compared as clean absolute texts, folders with their "/".
    for (const std::string& place : places) {
        if (place.empty()) continue;
        const bool folder = place.back() == '/';
        std::string clean = cleanAbsolute(place);
        if (folder && (clean.empty() || clean.back() != '/')) clean += '/';
        m_declaredPlaces.push_back(clean);
    }
    m_declaredBy = who;
    m_undeclaredReported = false;
    m_declared.store(true);
}

void VelmoraFileSystem::writes_undeclare()
{
    std::lock_guard<std::mutex> lock(m_declaredMutex);
    m_declared.store(false);
    m_declaredPlaces.clear();
}

bool VelmoraFileSystem::write_declared(const RootPath& path)
{
    if (!path.valid()) return false;
    if (!m_declared.load()) return true;
    // A file's lock file is the file's business, and outside the data
    // roots every place is the user's.
    if (isLockName(path.text())) return true;
    const std::string root = data_root_of(path);
    if (root.empty()) return true;
    const std::string clean = cleanAbsolute(path.text());
    if (clean.size() <= root.size() + 1) return true;
    const std::string below = clean.substr(root.size() + 1);
    const size_t slash = below.find('/');
    std::lock_guard<std::mutex> lock(m_declaredMutex);
    // A folder of the user's own at the top of the root is the user's.
    if (slash != std::string::npos && below[0] != '.' && !m_programFolders.count(below.substr(0, slash))) return true;
    for (const std::string& place : m_declaredPlaces) {
        if (place.back() == '/' ? clean.compare(0, place.size(), place) == 0 || clean + "/" == place
                                : clean == place)
            return true;
    }
    return false;
}

bool VelmoraFileSystem::undeclared(const RootPath& path)
{
    if (write_declared(path)) return false;
    std::string who;
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(m_declaredMutex);
        who = m_declaredBy;
        first = !m_undeclaredReported;
        m_undeclaredReported = true;
    }
    const std::string reason =
        (who.empty() ? std::string("this process") : who) + " declares no output at " + path.text();
    refusalKeep(cleanAbsolute(path.text()), reason);
    std::cout << "VelmoraFileSystem: refused: " << reason << std::endl;
    if (first) VELMORA_REPORT("Write refused: " + reason);
    t_lastWriteError = EPERM;
    return true;
}

bool VelmoraFileSystem::placedWhole(const RootPath& path)
{
    std::string relative;
    {
        std::lock_guard<std::mutex> guard(m_rootsMutex);
        const std::string text = cleanAbsolute(path.text());
        const std::string prefix = rootPrefixOf(text);
        if (prefix.empty()) return false;
        relative = text.substr(std::min(prefix.size(), text.size()));
    }
    return StoredKind::placed_whole(relative);
}

bool VelmoraFileSystem::placedWholeRefused(const RootPath& path)
{
    if (!placedWhole(path)) return false;
    const std::string reason = path.text() + " is only ever placed whole; it is not written in place";
    refusalKeep(cleanAbsolute(path.text()), reason);
    VELMORA_REPORT("Write refused: " + reason);
    t_lastWriteError = EPERM;
    return true;
}

bool VelmoraFileSystem::writeStopped()
{
    if (!writes_stopped()) return false;
    t_lastWriteError = ECANCELED;
    return true;
}

std::string VelmoraFileSystem::failure_reason(const RootPath& path)
{
    if (!path.valid()) return "no valid name was given for the file";
    const std::string& named = path.text();
    // A path refused for a link that leads out of the root, as the folder is
    // now: one that became a link while the program ran is not taken for
    // the folder it was.
    {
        const std::string text = QDir::cleanPath(QFileInfo(qpath(named)).absoluteFilePath()).toStdString();
        const size_t slash = text.rfind('/');
        std::lock_guard<std::mutex> guard(m_rootsMutex);
        m_rootFolders.erase(slash == std::string::npos ? std::string(".") : text.substr(0, slash == 0 ? 1 : slash));
    }
    const std::string link = link_out(path);
    if (!link.empty()) return named + " is reached through the link " + link + ", which leads out of the data root";
    {
        std::lock_guard<std::mutex> guard(g_refusalsMutex);
        const auto noted = g_refusals.find(cleanAbsolute(named));
        if (noted != g_refusals.end()) return noted->second;
    }
    if (writes_stopped()) {
        std::lock_guard<std::mutex> lock(m_stopMutex);
        return m_stopReason;
    }
    // The nearest part of the path that exists: the folder the save wrote
    // into, or the first ancestor of folders that could not be made.
    const QFileInfo given(qpath(named));
    QString folder = given.isDir() ? given.absoluteFilePath() : given.absolutePath();
    QFileInfo existing(folder);
    while (!existing.exists() && !existing.isSymLink()) {
        const QString up = QFileInfo(existing.absolutePath()).absoluteFilePath();
        if (up == existing.absoluteFilePath()) break;
        existing = QFileInfo(up);
    }
    const std::string where = existing.absoluteFilePath().toStdString();
    if (existing.exists() && !existing.isDir()) return where + " is not a folder";
    const int error = t_lastWriteError;
    int64_t total = 0;
    int64_t available = 0;
    const bool measured = disk_space(pathOf(where), total, available);
    // A few kilobytes free is a full disk whatever the last error said.
    constexpr int64_t kNearlyFull = 64 * 1024;
    if (error == ENOSPC || (measured && total > 0 && available < kNearlyFull))
        return "disk full: " + std::to_string(available) + " bytes free on " + where;
#ifdef EDQUOT
    if (error == EDQUOT) return "disk quota exceeded on " + where;
#endif
    if (error == EROFS) return "read-only volume: " + where;
    if (existing.exists() && ::access(where.c_str(), W_OK | X_OK) != 0)
        return (errno == EROFS ? "read-only volume: " : "no permission to write in ") + where;
    if (error == EACCES || error == EPERM) return "no permission to write in " + where;
    if (error == ENOTDIR) return "a part of " + named + " is not a folder";
    if (error != 0) return std::string(std::strerror(error)) + " (" + named + ")";
    return "cannot write " + named;
}

void VelmoraFileSystem::refusal_note(const RootPath& path, const std::string& reason)
{
    if (!path.valid() || reason.empty()) return;
    refusalKeep(cleanAbsolute(path.text()), reason);
}

bool VelmoraFileSystem::disk_space(const RootPath& path, int64_t& totalBytes, int64_t& availableBytes)
{
    totalBytes = 0;
    availableBytes = 0;
    if (!path.valid()) return false;
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (!dir_exists(path)) return false;
#ifdef _WIN32
    const QStorageInfo storage(qpath(path.text()));
    if (storage.isValid()) {
        totalBytes = storage.bytesTotal();
        availableBytes = storage.bytesAvailable();
    }
#else
    struct statvfs volume {};
    const Descriptor folder(entryOpen(path, true));
    if (folder.fd >= 0 && ::fstatvfs(folder.fd, &volume) == 0) {
        totalBytes = static_cast<int64_t>(volume.f_blocks) * static_cast<int64_t>(volume.f_frsize);
        availableBytes = static_cast<int64_t>(volume.f_bavail) * static_cast<int64_t>(volume.f_frsize);
    }
#endif
    return true;
}

std::string VelmoraFileSystem::permissions_text(const RootPath& path)
{
    if (!path.valid()) return "error";
    struct stat info {};
    if (!entryStat(path, true, info)) return "error";
    const auto group = [&info](mode_t r, mode_t w, mode_t x) {
        std::string text;
        text += (info.st_mode & r) ? 'r' : '-';
        text += (info.st_mode & w) ? 'w' : '-';
        text += (info.st_mode & x) ? 'x' : '-';
        return text + " ";
    };
    return group(S_IRUSR, S_IWUSR, S_IXUSR) + group(S_IRGRP, S_IWGRP, S_IXGRP) + group(S_IROTH, S_IWOTH, S_IXOTH);
}

bool VelmoraFileSystem::permissions_set(const RootPath& path, unsigned mode)
{
    if (!path.valid()) return false;
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (writeRefused(path) || !beneath(path, "given permissions")) return false;
    // The entry itself, never where a link at its name leads; O_PATH opens
    // a file whatever its bits, and the kernel's link for the descriptor
    // changes the file opened, not a name looked up again.
    const Descriptor entry(opener(path, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (entry.fd < 0) return noteFailure();
    struct stat info {};
    if (::fstat(entry.fd, &info) != 0) return noteFailure();
    if (!S_ISREG(info.st_mode)) return noteFailure(EINVAL);
    const std::string own = "/proc/self/fd/" + std::to_string(entry.fd);
    if (::chmod(own.c_str(), static_cast<mode_t>(mode & 0777)) != 0) return noteFailure();
    return true;
}

std::string VelmoraFileSystem::check_path(const RootPath& folder)
{
    if (!dir_exists(folder)) return "Error #1";

    // The test folder is made with a single-level mkdir, which fails when the
    // name is taken: a folder of that name that was there before is the
    // user's and is left alone, and the next name is tried.
    RootPath top = entryIn(folder, kCheckFolder);
    bool made = false;
    for (int n = 0; n < kCheckFolderTries && !made; ++n) {
        top = entryIn(folder, kCheckFolder + (n ? "_" + std::to_string(n) : std::string()));
        std::lock_guard<std::recursive_mutex> guard(m_mutex);
        made = dir_create_new(top);
        // Nothing there and still not made: the folder takes no new folders.
        if (!made && !entry_at(top)) break;
    }
    if (!made) {
        std::cout << "VelmoraFileSystem::check_path() !sub_ok " << top.text() << std::endl;
        return "Error #2";
    }

    auto buffer = std::make_shared<Buffer>(kCheckFileBytes);
    RootPath level = top;
    for (int i = 0; i < 3; ++i) {
        level = entryIn(level, kCheckSubfolder);
        if (!dir_create(level)) {
            std::cout << "VelmoraFileSystem::check_path() !sub_ok " << level.text() << std::endl;
            std::lock_guard<std::recursive_mutex> guard(m_mutex);
            removeTree(top);
            return "Error #3";
        }
        // A volume that takes folders but not data (full, or over a quota)
        // is no place for a data root.
        if (!buffer_save(entryIn(level, kCheckFile), 0, buffer->length(), buffer, true)) {
            std::cout << "VelmoraFileSystem::check_path() !save_ok " << level.text() << std::endl;
            std::lock_guard<std::recursive_mutex> guard(m_mutex);
            removeTree(top);
            return "Error #4";
        }
    }
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    removeTree(top);
    return "OK";
}

std::string VelmoraFileSystem::speed_test(const RootPath& folder, int64_t sizeGB, int64_t& creationMs,
                                          int64_t& readUs, int64_t& writeUs)
{
    creationMs = 0;
    readUs = 0;
    writeUs = 0;
    if (!folder.valid()) return "no valid folder was given";
    if (!dir_exists(folder)) return "no folder " + folder.text();
    if (sizeGB < 1 || sizeGB > LLONG_MAX / kBytesPerGB) {
        std::cout << "VelmoraFileSystem::speed_test needs a size of at least 1 GB, not " << sizeGB << std::endl;
        return "the test file must be of at least 1 GB, not " + std::to_string(sizeGB);
    }
    const int64_t total = sizeGB * kBytesPerGB;
    int64_t volume = 0;
    int64_t available = 0;
    disk_space(folder, volume, available);
    if (available < total) {
        std::cout << "VelmoraFileSystem::speed_test " << folder.text() << " has " << available << " bytes free, needs "
                  << total << std::endl;
        return "too little free space for a test file of " + std::to_string(sizeGB) + " GB: " +
               std::to_string(available) + " bytes free";
    }
    return speed_test_sized(folder, total, kSpeedBlockBytes, creationMs, readUs, writeUs);
}

std::string VelmoraFileSystem::speed_test_sized(const RootPath& folder, int64_t totalBytes, int64_t blockBytes,
                                                int64_t& creationMs, int64_t& readUs, int64_t& writeUs)
{
    creationMs = 0;
    readUs = 0;
    writeUs = 0;
    if (!folder.valid()) return "no valid folder was given";
    if (!dir_exists(folder)) return "no folder " + folder.text();
    if (blockBytes < 1 || totalBytes / blockBytes * blockBytes < blockBytes + 100)
        return "the test file would hold less than one block";

    const RootPath file = entryIn(folder, kSpeedTestFile);
    const int64_t blocks = totalBytes / blockBytes;
    // Positions are drawn over the bytes actually written, whole blocks.
    totalBytes = blocks * blockBytes;
    auto buffer = std::make_shared<Buffer>(static_cast<uint64_t>(blockBytes));

    Stopwatch watch;
    bool created = buffer_save(file, 0, buffer->length(), buffer, true);
    for (int64_t b = 1; b < blocks && created; ++b) created = buffer_append(file, buffer, buffer->length());
    if (!created) {
        // Reads and writes on a short file would measure nothing.
        const std::string why = failure_reason(file);
        std::lock_guard<std::recursive_mutex> guard(m_mutex);
        file_remove(file);
        return "the test file could not be written: " + why;
    }
    const int64_t creation = watch.elapsed_millisec(true);

    std::mt19937 generator(std::random_device{}());
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const int64_t last = totalBytes - (blockBytes + 100);
    const auto position = [&] {
        const double u = uniform(generator);
        const int64_t p = static_cast<int64_t>((u * 0.99999 + 0.00001) * static_cast<double>(totalBytes));
        return static_cast<uint64_t>(std::min(p, last));
    };

    int64_t readSum = 0;
    for (int i = 0; i < kSpeedTestCount; ++i) {
        const uint64_t p = position();
        Stopwatch one;
        buffer_read_fill_buffer(file, p, buffer->length(), buffer);
        readSum += one.elapsed_microsec();
    }
    int64_t writeSum = 0;
    for (int i = 0; i < kSpeedTestCount; ++i) {
        const uint64_t p = position();
        Stopwatch one;
        // Only the time is measured; a write that fails reports itself.
        static_cast<void>(buffer_save(file, p, buffer->length(), buffer, false));
        writeSum += one.elapsed_microsec();
    }
    {
        std::lock_guard<std::recursive_mutex> guard(m_mutex);
        file_remove(file);
    }
    creationMs = creation;
    readUs = readSum / kSpeedTestCount;
    writeUs = writeSum / kSpeedTestCount;
    return std::string();
}

// ---- input/output statistics -----------------------------------------------------------

void VelmoraFileSystem::stats_clear()
{
    std::lock_guard<std::mutex> guard(m_statsMutex);
    m_stats.clear();
}

std::map<std::string, FileStat> VelmoraFileSystem::stats_snapshot() const
{
    std::lock_guard<std::mutex> guard(m_statsMutex);
    std::map<std::string, FileStat> copy;
    for (const auto& entry : m_stats)
        if (entry.second) copy.emplace(entry.first, *entry.second);
    return copy;
}

void VelmoraFileSystem::stats_add(const std::string& operation, int64_t bytes, int64_t microseconds)
{
    std::lock_guard<std::mutex> guard(m_statsMutex);
    auto& stat = m_stats[operation];
    if (!stat) stat = std::make_shared<FileStat>();
    stat->bytes += bytes;
    stat->calls += 1;
    stat->totalTime += microseconds;
    stat->maxTime = std::max(stat->maxTime, microseconds);
}

// ---- statistics table ---------------------------------------------------------------

std::shared_ptr<Table> VelmoraFileSystem::map_table()
{
    const auto stats = stats_snapshot();
    auto table = std::make_shared<Table>("Stat", 0);
    const int32_t function = table->column_add("Function", ColumnType::Text);
    const int32_t calls = table->column_add("Number calls", ColumnType::Text);
    const int32_t bytes = table->column_add("Total bytes", ColumnType::Text);
    const int32_t maxTime = table->column_add("Max time (micro)", ColumnType::Text);
    const int32_t average = table->column_add("Average time (micro)", ColumnType::Text);
    std::cout << "VelmoraFileSystem::map_table() " << stats.size() << std::endl;
    for (const auto& [name, stat] : stats) {
        const int64_t row = table->row_count();
        table->set_row_count(row + 1);
        table->putString(row, function, name);
        table->putString(row, maxTime, int_to_text_grouped(stat.maxTime));
        table->putString(row, average, int_to_text_grouped(stat.calls < 1 ? 0 : stat.totalTime / stat.calls));
        table->putString(row, calls, int_to_text_grouped(stat.calls));
        table->putString(row, bytes, int_to_text_grouped(stat.bytes));
    }
    return table;
}

// ---- the file layer's own ways in ---------------------------------------------------

RootPath FileLayerText::path(const std::string& text)
{
    RootPath path(text, !text.empty(), true);
    // Only a clean text begins with its root's text.
    if (!isCleanAbsolute(text)) return path;
    const RootPath root = root_of(text);
    path.m_anchor = root.m_anchor;
    path.m_rootSize = root.m_rootSize;
    return path;
}

RootPath FileLayerText::outside(const std::string& text) { return RootPath(text, true, true); }

RootPath FileLayerText::below(const RootPath& root, const std::string& text) { return RootPath::below(root, text); }

bool FileLayerText::root_itself(const RootPath& path) { return path.m_level == RootPath::Level::Root; }

bool FileLayerText::user_folder(const RootPath& path) { return path.m_level == RootPath::Level::UserFolder; }

RootPath FileLayerText::path_from(const RootPath& from, const std::string& text)
{
    const RootAnchor* root = from.m_anchor.get();
    const bool below = root && isCleanAbsolute(text) &&
                       (text.compare(0, root->prefix.size(), root->prefix) == 0 ||
                        (text.size() + 1 == root->prefix.size() && root->prefix.compare(0, text.size(), text) == 0));
    if (!below) return path(text);
    RootPath made(text, true, true);
    made.m_anchor = from.m_anchor;
    made.m_rootSize = from.m_rootSize;
    return made;
}

RootPath FileLayerText::root_of(const std::string& text)
{
    const std::string clean = cleanAbsolute(text);
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    std::string prefix;
    {
        std::lock_guard<std::mutex> guard(fs.m_rootsMutex);
        prefix = fs.rootPrefixOf(clean);
    }
    if (prefix.empty()) return RootPath();
    RootPath root(prefix.size() > 1 ? prefix.substr(0, prefix.size() - 1) : prefix, true, false,
                  RootPath::Level::Root);
    // The root as opened; none while its folder cannot be opened, and then
    // the opener looks for it at each open.
    if (auto anchor = fs.rootOf(clean)) {
        if (anchor->prefix == prefix) {
            root.m_anchor = std::move(anchor);
            root.m_rootSize = root.m_text.size();
        }
    }
    return root;
}

const RootAnchor* FileLayerText::anchor(const RootPath& path) { return path.m_anchor.get(); }

int FileLayerText::open(const RootPath& path, int flags, unsigned mode)
{
    return VelmoraFileSystem::instance().opener(path, flags, mode);
}

} // namespace Tarnwick
