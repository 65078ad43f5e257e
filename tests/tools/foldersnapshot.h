#pragma once

// A helper of the tests, never of the program.
#ifdef VELMORA_PROGRAM_SOURCE
#error "a test helper is included by a source of the program"
#endif

// Every file of a folder with its bytes, compared before and after: what a
// job or a window left of the files it was given.

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>

#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

namespace Tarnwick::Test {

// Every file below the folder (hidden ones too), by its path relative to
// the folder, with its bytes: two calls compare equal when a job left the
// folder as it was. The file layer's lock files (kept beside every file it
// read or saved, empty) are no data and left out.
inline std::map<std::string, std::string> folderBytes(const std::string& folder)
{
    std::map<std::string, std::string> files;
    const QDir base(QString::fromStdString(folder));
    QDirIterator it(base.path(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QStringLiteral("_lock"))) continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        files[base.relativeFilePath(path).toStdString()] = file.readAll().toStdString();
    }
    return files;
}

// Every entry below the folder (hidden ones too, links not followed) by its
// path relative to the folder: a file with the SHA-256 of its bytes, a
// folder with a "/" after its name and no sum. Lighter than folderBytes for
// large folders; the lock files are left out the same way.
inline std::map<std::string, std::string> folderChecksums(const std::string& folder)
{
    std::map<std::string, std::string> sums;
    const QDir base(QString::fromStdString(folder));
    QDirIterator it(base.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QStringLiteral("_lock"))) continue;
        const std::string name = base.relativeFilePath(path).toStdString();
        if (it.fileInfo().isDir() && !it.fileInfo().isSymLink()) {
            sums[name + "/"] = std::string();
            continue;
        }
        QFile file(path);
        sums[name] = file.open(QIODevice::ReadOnly)
                         ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex().toStdString()
                         : std::string("unreadable");
    }
    return sums;
}

// folderChecksums with each entry's inode and modification time beside its
// sum: a file saved again with the same bytes (written aside and renamed
// over, or rewritten in place) differs too. Folders are compared by name
// alone, as entries made in them change their times.
inline std::map<std::string, std::string> folderStates(const std::string& folder)
{
    std::map<std::string, std::string> states = folderChecksums(folder);
    for (auto& [name, sum] : states) {
        if (!name.empty() && name.back() == '/') continue;
        struct stat info {};
        if (::lstat((folder + "/" + name).c_str(), &info) != 0) continue;
        sum += " inode " + std::to_string(static_cast<uint64_t>(info.st_ino)) + " mtime " +
               std::to_string(static_cast<int64_t>(info.st_mtim.tv_sec)) + "." +
               std::to_string(static_cast<int64_t>(info.st_mtim.tv_nsec));
    }
    return states;
}

// Every file below the folder (hidden ones too, links not followed) by its
// path relative to the folder, with its size in bytes; lock files left out.
inline std::map<std::string, int64_t> folderSizes(const std::string& folder)
{
    std::map<std::string, int64_t> sizes;
    const QDir base(QString::fromStdString(folder));
    QDirIterator it(base.path(), QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QStringLiteral("_lock")) || it.fileInfo().isSymLink()) continue;
        sizes[base.relativeFilePath(path).toStdString()] = it.fileInfo().size();
    }
    return sizes;
}

// The names (relative paths) that differ between two folderBytes.
inline std::vector<std::string> changedFiles(const std::map<std::string, std::string>& before,
                                             const std::map<std::string, std::string>& after)
{
    std::vector<std::string> changed;
    for (const auto& [name, bytes] : before) {
        const auto found = after.find(name);
        if (found == after.end() || found->second != bytes) changed.push_back(name);
    }
    for (const auto& entry : after)
        if (!before.count(entry.first)) changed.push_back(entry.first);
    return changed;
}

// The entries of a data root that differ between two snapshots, without
// those that every job run writes whatever its job did: its summary and
// details, error reports, messages, and the record the test saved.
inline std::vector<std::string> changedBesidesTheRun(const std::map<std::string, std::string>& before,
                                                     const std::map<std::string, std::string>& after)
{
    const auto everyRun = [](const std::string& name) {
        if (name == "execution.data") return true;
        for (const char* folder : {"JobFiles/", "JobDetails/", "ErrorFiles/", "IPC/"})
            if (name.rfind(folder, 0) == 0) return true;
        return false;
    };
    std::vector<std::string> changed;
    for (const std::string& name : changedFiles(before, after))
        if (!everyRun(name)) changed.push_back(name);
    return changed;
}

}  // namespace Tarnwick::Test
