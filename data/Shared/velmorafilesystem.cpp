#include "data/Shared/velmorafilesystem.h"

#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/utilities.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace Tarnwick {

namespace {

const char* kSource = "data/Shared/velmorafilesystem";

constexpr int kLockWaitMs = 2000;
constexpr int kLockRetries = 10;
constexpr int kSaveStaleLockMs = 1000;
constexpr uint64_t kAppendPiece = 50000000;
constexpr uint64_t kAppendStagingMax = 500000000;

QString qpath(const std::string& path) { return QString::fromUtf8(path.data(), static_cast<int>(path.size())); }

QString lockPathOf(const std::string& path) { return qpath(path + "_lock"); }

bool syncToDisk(QFile& file)
{
#ifdef _WIN32
    return _commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

// Writes `count` bytes from `data` at the device's current position; true
// when all were written.
bool writeAll(QFile& file, const uint8_t* data, uint64_t count)
{
    if (count == 0) return true;
    const qint64 written = file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(count));
    return written == static_cast<qint64>(count);
}

bool writeLines(QFile& file, const std::vector<std::string>& lines)
{
    bool ok = true;
    for (const auto& line : lines) {
        std::string text = line;
        text += '\n';
        ok = writeAll(file, reinterpret_cast<const uint8_t*>(text.data()), text.size()) && ok;
    }
    return file.flush() && ok;
}

std::vector<std::string> pointLines(const std::vector<std::pair<double, double>>& points)
{
    std::vector<std::string> lines;
    lines.reserve(points.size());
    for (const auto& p : points) lines.push_back(format_c("%f", p.first) + "," + format_c("%f", p.second));
    return lines;
}

}  // namespace

VelmoraFileSystem& VelmoraFileSystem::instance()
{
    static VelmoraFileSystem fileSystem;
    return fileSystem;
}

// ---- lock-file protocol -----------------------------------------------------------

bool VelmoraFileSystem::obtainLock(QLockFile& lock, const std::string& path, const char* who)
{
    if (lock.tryLock(kLockWaitMs)) return true;
    for (int i = 0; i < kLockRetries; ++i) {
        // No lock file can be made in this folder: waiting will not help.
        if (lock.error() == QLockFile::PermissionError) return false;
        std::cout << "VelmoraFileSystem::" << who << " failed to lock " << " " << path << ", will try again"
                  << std::endl;
        if (lock.tryLock(kLockWaitMs)) {
            std::cout << "VelmoraFileSystem::" << who << " finally obtained lock on " << " " << path << std::endl;
            return true;
        }
    }
    return false;
}

// ---- reads ------------------------------------------------------------------------

VelmoraFileSystem::ReadStatus VelmoraFileSystem::readLocked(const std::string& path, uint64_t position,
                                                            uint64_t count, bool wholeFile,
                                                            std::shared_ptr<Buffer>& buffer)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    const QString file_path = qpath(path);
    const QFileInfo info(file_path);
    if (!info.exists()) return ReadStatus::Missing;
    if (wholeFile && !info.isDir() && info.size() == 0) return ReadStatus::Missing;
    // Whatever happens below, a failed whole-file read gives zeros of the
    // file's size.
    if (wholeFile) buffer = std::make_shared<Buffer>(info.isDir() ? 0 : static_cast<uint64_t>(info.size()));
    if (info.fileName().endsWith(QLatin1String("_lock"))) return ReadStatus::Failed;  // never read as data

    QLockFile lock(lockPathOf(path));
    if (!obtainLock(lock, path, "buffer_read_fill_buffer")) {
        // A folder where no lock file can be made is one no process of ours
        // can save into: its files are read without the lock.
        if (lock.error() != QLockFile::PermissionError) {
            VELMORA_REPORT("Failed to obtain lock on file " + path);
            return ReadStatus::Failed;
        }
    }

    QFile file(file_path);
    if (!file.open(QIODevice::ReadOnly)) return ReadStatus::Failed;
    const qint64 size = file.size();
    if (wholeFile) {
        // The size as it is under the lock: a save may have replaced the file
        // since it was first looked at.
        if (size == 0) return ReadStatus::Missing;
        position = 0;
        count = static_cast<uint64_t>(size);
        if (buffer->length() != std::max<uint64_t>(count, 4)) buffer = std::make_shared<Buffer>(count);
    }
    if (!file.seek(static_cast<qint64>(position)) || file.pos() != static_cast<qint64>(position)) {
        std::cout << "VelmoraFileSystem::buffer_read " << " " << path << " len " << size << " position" << position
                  << " count " << count << std::endl;
        VELMORA_REPORT("Failed to seek position");
        return ReadStatus::Failed;
    }
    const qint64 got = count ? file.read(reinterpret_cast<char*>(buffer->data()), static_cast<qint64>(count)) : 0;
    file.close();
    return got == static_cast<qint64>(count) ? ReadStatus::Done : ReadStatus::Failed;
}

bool VelmoraFileSystem::buffer_read_fill_buffer(const std::string& path, uint64_t position, uint64_t count,
                                                const std::shared_ptr<Buffer>& buffer)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (!buffer || buffer->length() < count) return false;
    std::shared_ptr<Buffer> target = buffer;
    return readLocked(path, position, count, false, target) == ReadStatus::Done;
}

std::shared_ptr<Buffer> VelmoraFileSystem::buffer_read_range(const std::string& path, uint64_t position,
                                                             uint64_t count, bool* ok)
{
    auto buffer = std::make_shared<Buffer>(count);
    const bool read = buffer_read_fill_buffer(path, position, count, buffer);
    if (ok) *ok = read;
    return buffer;
}

std::shared_ptr<Buffer> VelmoraFileSystem::buffer_read_file(const std::string& path, bool* ok)
{
    std::shared_ptr<Buffer> buffer;
    const ReadStatus status = readLocked(path, 0, 0, true, buffer);
    if (ok) *ok = status != ReadStatus::Failed;
    if (status == ReadStatus::Missing || !buffer) return std::make_shared<Buffer>(0);
    return buffer;
}

void VelmoraFileSystem::buffer_read(const std::string& path, const std::vector<uint64_t>& positions,
                                    const std::vector<uint64_t>& counts, std::vector<std::shared_ptr<Buffer>>& buffers)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    buffers.clear();
    if (positions.size() != counts.size()) {
        VELMORA_REPORT("position.size() != count.size()");
        return;
    }
    if (positions.empty()) return;
    QFile file(qpath(path));
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) return;
    const uint64_t fileLength = static_cast<uint64_t>(file.size());
    if (fileLength == 0) return;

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
            continue;
        }
        std::cout << "VelmoraFileSystem::buffer_read ERROR: " << " line " << __LINE__ << " file " << path
                  << std::endl;
        std::cout << "VelmoraFileSystem::buffer_read ERROR: " << " line " << __LINE__ << " fileLength " << fileLength
                  << " position[n] " << position << " count[n] " << count << " num " << num << " count_read "
                  << countRead << " maxBytes " << maxBytes << " buffer " << buffer->length() << std::endl;
        return;
    }
}

// ---- saves ------------------------------------------------------------------------

bool VelmoraFileSystem::buffer_save(const std::string& path, uint64_t position, uint64_t count,
                                    const std::shared_ptr<Buffer>& buffer, bool truncate)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (!buffer) return false;
    return save(path, position, count, *buffer, truncate && position == 0 ? SaveMode::Replace : SaveMode::InPlace);
}

bool VelmoraFileSystem::buffer_save_file(const std::string& path, const std::shared_ptr<Buffer>& buffer,
                                         bool usedOnly)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (!buffer) return false;
    return save(path, 0, usedOnly ? buffer->position() : buffer->length(), *buffer, SaveMode::Replace);
}

bool VelmoraFileSystem::buffer_append(const std::string& path, const std::shared_ptr<Buffer>& buffer, uint64_t count)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (!buffer) return false;
    return save(path, 0, count, *buffer, SaveMode::Append);
}

bool VelmoraFileSystem::buffers_append(const std::string& path, const std::vector<std::shared_ptr<Buffer>>& buffers)
{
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

bool VelmoraFileSystem::save(const std::string& path, uint64_t position, uint64_t count, const Buffer& buffer,
                             SaveMode mode)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    count = std::min(count, buffer.length());
    const bool exists = QFileInfo::exists(qpath(path));

    if (mode == SaveMode::InPlace && !exists) {
        if (position != 0) VELMORA_REPORT("Non-zero position on empty file");
        QFile file(qpath(path));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            file.close();
            return writeAt(path, position, count, buffer, false, true);
        }
        if (!QFileInfo::exists(qpath(path))) {
            VELMORA_REPORT("Failed to open file " + path);
            return false;
        }
        // Another process made the file meanwhile: write into it under its lock.
    }

    QLockFile lock(lockPathOf(path));
    lock.setStaleLockTime(kSaveStaleLockMs);
    // A whole-file save to a new file needs no lock: the rename is atomic.
    if (exists || mode != SaveMode::Replace) {
        if (!obtainLock(lock, path, "buffer_save")) {
            VELMORA_REPORT("Failed to obtain lock on file " + path);
            return false;
        }
    }
    bool ok = false;
    switch (mode) {
    case SaveMode::Replace:
        ok = replaceWhole(path, count, buffer);
        break;
    case SaveMode::Append:
        ok = writeAt(path, 0, count, buffer, true, false);
        break;
    case SaveMode::InPlace:
        ok = writeAt(path, position, count, buffer, false, false);
        break;
    }
    if (lock.isLocked()) lock.unlock();
    return ok;
}

bool VelmoraFileSystem::writeAt(const std::string& path, uint64_t position, uint64_t count, const Buffer& buffer,
                                bool append, bool created)
{
    QFile file(qpath(path));
    const qint64 size = file.exists() ? file.size() : 0;
    if (append) position = static_cast<uint64_t>(size);  // the end as it is under the lock
    if (!file.open(QIODevice::ReadWrite)) {
        VELMORA_REPORT("Failed to open file " + path);
        if (created) QFile::remove(qpath(path));
        return false;
    }
    if (!file.seek(static_cast<qint64>(position))) {
        std::cout << "VelmoraFileSystem::buffer_save " << " " << path << " len " << size << " position" << position
                  << " count " << count << std::endl;
        VELMORA_REPORT("Failed to seek position");
        return false;
    }
    if (file.pos() != static_cast<qint64>(position)) {
        std::cout << "VelmoraFileSystem::buffer_save " << " " << path << " len " << size << " position " << position
                  << " count " << count << std::endl;
        VELMORA_REPORT("Failed to seek position");
        return false;
    }
    const bool written = writeAll(file, buffer.data(), count);
    const bool flushed = file.flush();
    file.close();
    if (!written || !flushed) {
        VELMORA_REPORT("num_written != (qint64)count");
        return false;
    }
    return true;
}

bool VelmoraFileSystem::replaceWhole(const std::string& path, uint64_t count, const Buffer& buffer)
{
    // Replace the file a symbolic link points to, not the link.
    const QFileInfo given(qpath(path));
    const QFileInfo target(given.isSymLink() ? given.symLinkTarget() : given.absoluteFilePath());
    // A hidden sibling, so that folder listings and watchers pass it by.
    const QString temporary = target.absolutePath() + "/." + target.fileName() + ".tmp" +
                              QString::number(QCoreApplication::applicationPid());

    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        VELMORA_REPORT("Failed to open file " + path);
        return false;
    }
    const bool written = writeAll(file, buffer.data(), count);
    const bool flushed = file.flush() && syncToDisk(file);
    file.close();
    if (!written || !flushed) {
        VELMORA_REPORT("num_written != (qint64)count");
        QFile::remove(temporary);
        return false;
    }
    if (target.exists()) QFile::setPermissions(temporary, target.permissions());
    std::error_code error;
    std::filesystem::rename(std::filesystem::u8path(temporary.toStdString()),
                            std::filesystem::u8path(target.absoluteFilePath().toStdString()), error);
    if (error) {
        VELMORA_REPORT("Failed to replace file " + path + ": " + error.message());
        QFile::remove(temporary);
        return false;
    }
    return true;
}

// ---- records ----------------------------------------------------------------------

std::shared_ptr<DataStore> VelmoraFileSystem::dataStore_read(const std::string& path, bool* ok)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    std::shared_ptr<Buffer> buffer;
    const ReadStatus status = readLocked(path, 0, 0, true, buffer);
    if (status == ReadStatus::Missing || !buffer) buffer = std::make_shared<Buffer>(0);
    bool parsed = false;
    auto store = std::make_shared<DataStore>(buffer, true, &parsed);
    if (ok) *ok = status == ReadStatus::Missing || (status == ReadStatus::Done && parsed);
    return store;
}

bool VelmoraFileSystem::dataStore_save(const std::string& path, const std::shared_ptr<DataStore>& store)
{
    if (!store) {
        std::cout << "VelmoraFileSystem::dataStore_save DataStore is null" << std::endl;
        return false;
    }
    auto buffer = std::make_shared<Buffer>(1000);
    store->serialize(buffer);
    return buffer_save_file(path, buffer, false);
}

// ---- text and point files ---------------------------------------------------------

bool VelmoraFileSystem::text_read(const std::string& path, std::vector<std::string>& lines, bool keepEmpty)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    QFile file(qpath(path));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        if (line.endsWith('\n')) line.chop(1);
        if (line.endsWith('\r')) line.chop(1);
        if (line.isEmpty() && !keepEmpty) continue;
        lines.push_back(line.toStdString());
    }
    return true;
}

bool VelmoraFileSystem::text_save(const std::string& path, const std::vector<std::string>& lines)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    QFile file(qpath(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const bool ok = writeLines(file, lines);
    file.close();
    return ok;
}

bool VelmoraFileSystem::points_save(const std::string& path, const std::vector<std::pair<double, double>>& points)
{
    const std::vector<std::string> lines = pointLines(points);
    return text_save(path, lines);
}

void VelmoraFileSystem::points_write(const std::string& path, const std::vector<std::pair<double, double>>& points)
{
    const std::vector<std::string> lines = pointLines(points);
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    std::ofstream out(std::filesystem::u8path(path), std::ios::out | std::ios::trunc | std::ios::binary);
    if (!out) return;
    for (const auto& line : lines) out << line << '\n';
}

}  // namespace Tarnwick
