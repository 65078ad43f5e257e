#pragma once

// A helper of the tests, never of the program.
#ifdef VELMORA_PROGRAM_SOURCE
#error "a test helper is included by a source of the program"
#endif

// Damage done to stored files by the tests that check it is refused.
#include "tests/tools/setup_saves.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstring>
#include <string>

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

}  // namespace Tarnwick::Test
