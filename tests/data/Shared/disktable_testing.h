/*
 * Supplies predictable trace rows, a view of the error reports made after a chosen moment, and
 * whole-file reads and writes as bytes or hex text. Tests put these around a DiskTable call to
 * compare what it stored and reported.
 */
#pragma once

// Helpers shared by the disk-table tests: a small trace table, reports made
// since a point, file bytes.

#include "data/Shared/errorreporter.h"
#include "data/Shared/table.h"

#include "tests/tools/testsupport.h"

#include <QFile>
#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Test {

// Ten traces: shots 1 (rows 0-2), 2 (rows 3-5), 3 (rows 6-9); stations
// 100 + row; "Pick_User" 10 x row + 0.5; "Killed" 1 in row 4; "Offset"
// 1000.25 + row.
inline std::shared_ptr<Table> traceRows(int64_t rows = 10, int64_t firstRow = 0)
{
    // Values follow the absolute row g, not the row in this table, so a later batch continues the
    // pattern. With firstRow 4, row 0 gets shot 2, station 104, pick 40.5, Killed 1 and Offset
    // 1004.25.
    auto t = std::make_shared<Table>("Trace", rows);
    const int32_t shot = t->column_add("ShotID", ColumnType::Int32);
    const int32_t station = t->column_add("StationID", ColumnType::Int32);
    const int32_t pick = t->column_add("Pick_User", ColumnType::Float);
    const int32_t killed = t->column_add("Killed", ColumnType::Int32);
    const int32_t offset = t->column_add("Offset", ColumnType::Double);
    for (int64_t i = 0; i < rows; ++i) {
        const int64_t g = firstRow + i;
        const auto r = static_cast<uint64_t>(i);
        t->putInt32(r, shot, g < 3 ? 1 : g < 6 ? 2 : 3);
        t->putInt32(r, station, static_cast<int32_t>(100 + g));
        t->putFloat(r, pick, static_cast<float>(10 * g) + 0.5f);
        t->putInt32(r, killed, g == 4 ? 1 : 0);
        t->putDouble(r, offset, 1000.25 + static_cast<double>(g));
    }
    return t;
}

// Reports made through the process-wide reporter since construction.
class Reports {
public:
    // Construct this just before the call under test; whatever was recorded earlier is left out.
    Reports() : m_start(ErrorReporter::instance().recordedLines().size()) {}
    std::vector<std::string> messages() const
    {
        const auto all = ErrorReporter::instance().recordedLines();
        std::vector<std::string> out;
        for (size_t i = m_start; i < all.size(); ++i) {
            // A report records a line holding one space and then its text line. The first lacks
            // this marker and is skipped; the marker is 10 characters long, so the message starts
            // at + 10.
            const auto at = all[i].find("  MESSAGE ");
            if (at != std::string::npos) out.push_back(all[i].substr(at + 10));
        }
        return out;
    }
    bool any(const std::string& part) const
    {
        for (const auto& m : messages())
            if (m.find(part) != std::string::npos) return true;
        return false;
    }

private:
    size_t m_start;
};

inline std::string fileHex(const std::string& path, qint64 count = -1)
{
    QFile f(QString::fromStdString(path));
    // This text is not hex, so a file that cannot be opened never equals expected bytes.
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    const QByteArray all = count < 0 ? f.readAll() : f.read(count);
    return bytesToHex(reinterpret_cast<const uint8_t*>(all.constData()), static_cast<size_t>(all.size()));
}

inline void writeHex(const std::string& path, const std::string& hex)
{
    const auto bytes = hexToBytes(hex);
    QFile f(QString::fromStdString(path));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

// A file that cannot be opened gives the same empty array as an empty file; use fileHex where the
// two must differ.
inline QByteArray fileBytes(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace Tarnwick::Test
