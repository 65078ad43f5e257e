#pragma once

// A helper of the tests, never of the program.
#ifdef VELMORA_PROGRAM_SOURCE
#error "a test helper is included by a source of the program"
#endif

// Damage done to stored files by the tests that check it is refused.
#include "tests/tools/setup_saves.h"

#include <QByteArray>
#include <QFile>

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

}  // namespace Tarnwick::Test
