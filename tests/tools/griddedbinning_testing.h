#pragma once

// A helper of the tests, never of the program.
#ifdef VELMORA_PROGRAM_SOURCE
#error "a test helper is included by a source of the program"
#endif

// A gridded time-vs-offset binning as the picking windows store it, in the
// machine's byte order: one file "<i>_<j>" a cell (magic 6662982, version
// 1000, a record, a 1 x 1 count array and two point lists: the velocity
// profile (depth, velocity) and the time curve (offset, time)) and
// "Description.file" (magic 10022982, version 1000, a record with
// "CenterSpacing", then the cells' keys: magic 5780227, version 1000, count
// and each (i, j)).

#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"

#include <QDir>
#include <QString>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick::Test {

using BinPoints = std::vector<std::pair<double, double>>;
using BinKeys = std::vector<std::pair<std::string, std::string>>;

inline void binPut(std::vector<uint8_t>& out, const void* v, size_t n)
{
    const auto* b = static_cast<const uint8_t*>(v);
    out.insert(out.end(), b, b + n);
}
inline void binPut32(std::vector<uint8_t>& out, int32_t v) { binPut(out, &v, 4); }
inline void binPut64(std::vector<uint8_t>& out, int64_t v) { binPut(out, &v, 8); }

inline void binPutRecord(std::vector<uint8_t>& out, const BinKeys& keys)
{
    DataStore record;
    for (const auto& [k, v] : keys) record.value_set(k, v);
    auto b = std::make_shared<Buffer>(256);
    record.serialize(b);
    out.insert(out.end(), b->data(), b->data() + b->position());
}

inline void binPutPoints(std::vector<uint8_t>& out, const BinPoints& points)
{
    binPut32(out, 578227);
    binPut32(out, 1000);
    binPut64(out, static_cast<int64_t>(points.size()));
    for (auto [x, y] : points) {
        binPut(out, &x, 8);
        binPut(out, &y, 8);
    }
}

// The bytes of one cell.
inline std::vector<uint8_t> binningCell(const BinKeys& record, const BinPoints& profile, const BinPoints& curve)
{
    std::vector<uint8_t> cell;
    binPut32(cell, 6662982);
    binPut32(cell, 1000);
    binPutRecord(cell, record);
    Array_Double_2D counts(1, 1);
    counts.set(0, 0, 1.0);
    auto b = std::make_shared<Buffer>(256);
    counts.serialize(b);
    cell.insert(cell.end(), b->data(), b->data() + b->position());
    binPutPoints(cell, profile);
    binPutPoints(cell, curve);
    return cell;
}

inline void saveBinningBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Writes the binning into `folder` (made): `cell` in the file of each key.
inline void writeBinning(const std::string& folder, const std::string& centerSpacing,
                         const std::vector<std::pair<int32_t, int32_t>>& keys, const std::vector<uint8_t>& cell)
{
    QDir().mkpath(QString::fromStdString(folder));
    std::vector<uint8_t> d;
    binPut32(d, 10022982);
    binPut32(d, 1000);
    binPutRecord(d, {{"CenterSpacing", centerSpacing}});
    binPut32(d, 5780227);
    binPut32(d, 1000);
    binPut64(d, static_cast<int64_t>(keys.size()));
    for (auto [i, j] : keys) {
        binPut32(d, i);
        binPut32(d, j);
        saveBinningBytes(folder + "/" + std::to_string(i) + "_" + std::to_string(j), cell);
    }
    saveBinningBytes(folder + "/Description.file", d);
}

}  // namespace Tarnwick::Test
