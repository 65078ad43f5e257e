#pragma once

// A helper of the tests, never of the program.
#ifdef VELMORA_PROGRAM_SOURCE
#error "a test helper is included by a source of the program"
#endif

// Damage done to stored files by the tests that check it is refused.
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/tools/setup_saves.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick::Test {

// A column file of 8-byte cells (an int32 count after the magic) made
// `extra` rows longer, whole, as the program writes one: the last cell
// repeated before the record's trailer, the count raised.
inline void columnFileLonger(const std::string& path, int32_t extra)
{
    QFile file(QString::fromStdString(path));
    VELMORA_SETUP(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    int32_t count = 0;
    VELMORA_SETUP(bytes.size() > 16);
    std::memcpy(&count, bytes.constData() + 4, 4);
    const qsizetype end = 8 + 8 * static_cast<qsizetype>(count);
    VELMORA_SETUP(count > 0 && end <= bytes.size());
    const QByteArray last = bytes.mid(end - 8, 8);
    for (int32_t i = 0; i < extra; ++i) bytes.insert(end, last);
    count += extra;
    std::memcpy(bytes.data() + 4, &count, 4);
    VELMORA_SETUP(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size());
}

// The file cut to half its length; it must be longer than `longerThan`.
inline void fileCut(const std::string& path, qint64 longerThan = 1)
{
    QFile file(QString::fromStdString(path));
    VELMORA_SETUP(file.size() > longerThan && file.resize(file.size() / 2));
}

// Every byte of the file made 0, its length kept.
inline void fileZeroed(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    VELMORA_SETUP(file.open(QIODevice::ReadWrite));
    const qint64 size = file.size();
    VELMORA_SETUP(size > 0 && file.write(QByteArray(static_cast<int>(size), '\0')) == size);
}

// The first `bytes` bytes of the file garbled (each XOR 0x5A), its length
// kept: a record of another magic.
inline void fileHeadGarbled(const std::string& path, qint64 bytes)
{
    QFile file(QString::fromStdString(path));
    VELMORA_SETUP(file.open(QIODevice::ReadWrite));
    QByteArray head = file.read(bytes);
    for (char& c : head) c = static_cast<char>(c ^ 0x5A);
    VELMORA_SETUP(file.seek(0) && file.write(head) == head.size());
}

inline void fileRemove(const std::string& path)
{
    const QString name = QString::fromStdString(path);
    VELMORA_SETUP(QFile::remove(name) && !QFileInfo::exists(name));
}

// The file or folder moved to `outside` and a link to it put in its place.
inline void linkedOut(const std::string& path, const std::string& outside)
{
    VELMORA_SETUP(QDir().rename(QString::fromStdString(path), QString::fromStdString(outside)) &&
                  QFile::link(QString::fromStdString(outside), QString::fromStdString(path)));
}

// The test's data root known to the file layer while it lives, so that a
// part reached through a link out of it is told (the file layer judges no
// link while it knows no root).
struct DataRootKnown {
    DataRootKnown() { VelmoraFileSystem::instance().data_roots_set({VelmoraAppData::instance().velmoraPath().text()}); }
    ~DataRootKnown() { VelmoraFileSystem::instance().data_roots_set({}); }
    DataRootKnown(const DataRootKnown&) = delete;
    DataRootKnown& operator=(const DataRootKnown&) = delete;
};

// The ways a stored file is damaged, one at a time.
enum class Damage { Shorter, Longer, Zeroed, WrongMagic, Folder, Missing, LinkedOut };
inline const std::vector<std::pair<Damage, const char*>> kFileDamages = {
    {Damage::Shorter, "cut in half"},     {Damage::Longer, "4 KiB longer"},
    {Damage::Zeroed, "zero-filled"},      {Damage::WrongMagic, "first bytes garbled"},
    {Damage::Folder, "a folder instead"}, {Damage::Missing, "missing"},
    {Damage::LinkedOut, "linked out of the data root"},
};

// Whether the damage changes the file at all (nothing is cut from, zeroed
// in or garbled in an empty file).
inline bool damageApplies(Damage damage, int64_t size)
{
    if (damage == Damage::Shorter) return size >= 2;
    if (damage == Damage::Zeroed || damage == Damage::WrongMagic) return size >= 1;
    return true;
}

// Damages the file at `path`; a file linked out is moved into the folder
// `outside` (made when missing) first, and a link to it takes its place.
inline void damageApply(Damage damage, const std::string& path, const std::string& outside)
{
    const QString qpath = QString::fromStdString(path);
    switch (damage) {
    case Damage::Shorter: fileCut(path); return;
    case Damage::Longer: {
        QFile file(qpath);
        VELMORA_SETUP(file.open(QIODevice::Append) && file.write(QByteArray(4096, 'x')) == 4096);
        return;
    }
    case Damage::Zeroed: fileZeroed(path); return;
    case Damage::WrongMagic: fileHeadGarbled(path, 8); return;
    case Damage::Folder: fileRemove(path); VELMORA_SETUP(QDir().mkdir(qpath)); return;
    case Damage::Missing: fileRemove(path); return;
    case Damage::LinkedOut: {
        const size_t slash = path.rfind('/');
        VELMORA_SETUP(QDir().mkpath(QString::fromStdString(outside)));
        linkedOut(path, outside + "/" + (slash == std::string::npos ? path : path.substr(slash + 1)));
        return;
    }
    }
}

}  // namespace Tarnwick::Test
