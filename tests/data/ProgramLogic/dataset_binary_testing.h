/*
 * Builds a small dataset folder on disk for tests to load, from inline helpers that can also be
 * called on their own. writeDatasetFolder makes the folder, appends the trace rows to the disk
 * table, saves the two point tables and the information record, and then places the shot blobs
 * with their offset and count lookups. The blobs come from blobGather through blobOf. Blobs and
 * trace rows both derive shot and station from the row number by the same division by 3, which
 * keeps table, blobs and lookups in agreement.
 */
#pragma once

// A small binary dataset folder written with the real blob writer, the
// 64-bit map record and the disk tables: shots 10 and 11 (merge 1000, 1001;
// or as many as asked, 10 apart from easting 1000 like the stations),
// stations 20..22 (merge 2000..2002), three traces per shot (row r: shot
// 10 + r / 3, station 20 + r % 3, "Pick_User" 100 + r, samples r, r + 1,
// r + 2, r + 3).

#include "data/Gather/gather.h"
#include "data/ProgramLogic/seismicdatasetbuilder.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/diskarray.h"
#include "data/Shared/disktable_base.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/tools/setup_saves.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Test {

// IDs run up from firstID, while points start at 100 whatever the table: ("Station", 20, 3) gives
// IDs 20 to 22, points 100 to 102 and eastings 1000, 1010 and 1020. Shots and stations therefore
// overlap in position.
inline std::shared_ptr<Table> pointTable(const char* name, int32_t firstID, int32_t count)
{
    auto t = std::make_shared<Table>(name, count);
    const int32_t id = t->column_add(t->id_column_name(), ColumnType::Int32);
    const int32_t line = t->column_add(Hdr::LineNumber, ColumnType::Int32);
    const int32_t point = t->column_add(Hdr::PointNumber, ColumnType::Int32);
    const int32_t index = t->column_add(Hdr::PointIndex, ColumnType::Int32);
    const int32_t e = t->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t n = t->column_add(Hdr::Northing, ColumnType::Double);
    for (int32_t r = 0; r < count; ++r) {
        const auto u = static_cast<uint64_t>(r);
        t->putInt32(u, id, firstID + r);
        t->putInt32(u, line, 1);
        t->putInt32(u, point, 100 + r);
        t->putInt32(u, index, 1);
        t->putDouble(u, e, 1000.0 + 10.0 * r);
        t->putDouble(u, n, 5000.0);
    }
    // The ID map is prepared last, once the ID column holds its final values.
    t->prepMapID();
    return t;
}

// The gather of traces `rows` in `plane` order, with Counter.
inline std::shared_ptr<Gather> blobGather(const std::vector<int32_t>& rows)
{
    auto g = std::make_shared<Gather>();
    const int32_t s = g->headerIndexAdd("Trace", "ShotID", 3);
    const int32_t r = g->headerIndexAdd("Trace", "StationID", 3);
    const int32_t c = g->headerIndexAdd("Trace", "Counter", 3);
    for (size_t i = 0; i < rows.size(); ++i) {
        auto t = g->getTrace(static_cast<int32_t>(i), true);
        const int32_t row = rows[i];
        t->m_sampleInterval = 2.0f;
        // Row 4 belongs to shot 11 (10 + 4 / 3) and station 21 (20 + 4 % 3) and has samples 4, 5,
        // 6 and 7, so the first sample read back tells which row it came from.
        const float x[4] = {float(row), float(row + 1), float(row + 2), float(row + 3)};
        t->setSamples(4, x, true);
        t->setHeaderInt64(s, 10 + row / 3);
        t->setHeaderInt64(r, 20 + row % 3);
        t->setHeaderInt64(c, row);
    }
    return g;
}

// After the write, position() is the blob's length in bytes; writeDatasetFolder uses it for the
// copy as well as for the count lookup.
inline std::shared_ptr<Buffer> blobOf(const std::vector<int32_t>& rows, const char* plane)
{
    auto b = std::make_shared<Buffer>(64);
    Gather::prestack_gather_write(blobGather(rows), b, plane);
    return b;
}

inline void writeLookup(const std::string& path, const std::map<int64_t, int64_t>& m)
{
    VELMORA_SETUP(SeismicDatasetBuilder::lookup_save(VelmoraAppData::root_path_of(path), m));
}

// The folder with the trace table, geometry and, when `shotGathers`, the
// shot plane's gather files.
inline void writeDatasetFolder(const std::string& folder, bool shotGathers = true, int32_t shots = 2)
{
    const int32_t traces = 3 * shots;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(folder)));
    {
        // The disk table and the in-memory rows carry the same three column names. The block ends
        // the table object's life after header_save and lookup_generate, before the rest of the
        // folder is written.
        DiskArray_Table t(VelmoraAppData::root_path_of(folder + "/DiskTable"));
        t.column_add("ShotID", DiskType::Int32);
        t.column_add("StationID", DiskType::Int32);
        t.column_add("Pick_User", DiskType::Float);
        auto rows = std::make_shared<Table>("Trace", traces);
        const int32_t s = rows->column_add("ShotID", ColumnType::Int32);
        const int32_t r = rows->column_add("StationID", ColumnType::Int32);
        const int32_t p = rows->column_add("Pick_User", ColumnType::Float);
        for (int32_t i = 0; i < traces; ++i) {
            rows->putInt32(static_cast<uint64_t>(i), s, 10 + i / 3);
            rows->putInt32(static_cast<uint64_t>(i), r, 20 + i % 3);
            rows->putFloat(static_cast<uint64_t>(i), p, 100.0f + static_cast<float>(i));
        }
        t.table_append(rows);
        t.header_save();
        t.lookup_generate();
    }
    VELMORA_SETUP(fs.table_save(VelmoraAppData::root_path_of(folder + "/shot.bin"), pointTable("Shot", 10, shots)));
    VELMORA_SETUP(fs.table_save(VelmoraAppData::root_path_of(folder + "/station.bin"), pointTable("Station", 20, 3)));
    auto info = std::make_shared<DataStore>();
    info->value_set("Order", "Shot");
    // The record says 1 also when `shotGathers` is false; such a folder announces seismic but has
    // no gather files.
    info->value_set("HasSeismic", "1");
    VELMORA_SETUP(SeismicDatasetBuilder::information_save(VelmoraAppData::root_path_of(folder), info));
    if (!shotGathers) return;
    std::map<int64_t, int64_t> offsets, counts;
    int64_t at = 0;
    // Placed whole, as the program places a plane's data.
    auto all = std::make_shared<Buffer>(0);
    for (int32_t shot = 0; shot < shots; ++shot) {
        // Shot index 1 takes rows 3, 4 and 5, which blobGather turns into shot ID 11, the same ID
        // as the lookup key 10 + shot.
        auto b = blobOf({3 * shot, 3 * shot + 1, 3 * shot + 2}, "Shot");
        all->putBytes(b->data(), b->position());
        // The offset is stored before `at` moves on: shot 10 starts at 0 and shot 11 where the
        // bytes of shot 10 end.
        offsets[10 + shot] = at;
        counts[10 + shot] = static_cast<int64_t>(b->position());
        at += static_cast<int64_t>(b->position());
    }
    VELMORA_SETUP(fs.buffer_save_file(VelmoraAppData::root_path_of(folder + "/ShotGathers.data"), all, true));
    writeLookup(folder + "/ShotGathers.lookup_offset", offsets);
    writeLookup(folder + "/ShotGathers.lookup_count", counts);
}

inline std::shared_ptr<DataStore> connectionRecord(const std::string& path, const std::string& file,
                                                   const char* order = "Shot")
{
    auto c = std::make_shared<DataStore>();
    c->value_set("Path", path);
    c->value_set("ConnectionID", "7");
    c->value_set("Order", order);
    c->value_set("DataStoreFileName", file);
    return c;
}

}  // namespace Tarnwick::Test
