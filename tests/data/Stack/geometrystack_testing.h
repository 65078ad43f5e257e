#pragma once

// Geometry stack stores written by hand: the description record, the branch
// table folders and the stack record files, little-endian, as the store
// reads them; and a merge whose shot and station tables the stores follow.

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/tools/setup_saves.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Test {

struct StackRecord {
    int32_t row = 0;
    int32_t fold = 0;
    float scale = 0.0f;
    std::vector<int16_t> samples;
};

inline void putLE(std::string& bytes, uint32_t v)
{
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
}

// int32 row, int32 fold, float32 scale, the int16 samples.
inline std::string recordBytes(const std::vector<StackRecord>& records)
{
    std::string bytes;
    for (const auto& r : records) {
        putLE(bytes, static_cast<uint32_t>(r.row));
        putLE(bytes, static_cast<uint32_t>(r.fold));
        uint32_t bits = 0;
        std::memcpy(&bits, &r.scale, 4);
        putLE(bytes, bits);
        for (int16_t s : r.samples) {
            bytes.push_back(static_cast<char>(static_cast<uint16_t>(s) & 0xFF));
            bytes.push_back(static_cast<char>(static_cast<uint16_t>(s) >> 8));
        }
    }
    return bytes;
}

inline void writeBytes(const std::string& path, const std::string& bytes)
{
    VELMORA_SETUP(
        VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(path.substr(0, path.find_last_of('/')))));
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path;
    ASSERT_EQ(f.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
}

inline void writeDescription(const std::string& folder, const std::map<std::string, std::string>& values)
{
    VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(folder)));
    auto d = std::make_shared<DataStore>();
    for (const auto& [k, v] : values) d->value_set(k, v);
    ASSERT_TRUE(VelmoraFileSystem::instance().dataStore_save(VelmoraAppData::root_path_of(folder + "/description"), d));
}

// A geometry table: IDs first + r, LineNumber 1 + r / perLine, PointNumber
// 100 + r, Easting x(r), Northing y(r).
inline std::shared_ptr<Table> geometryTable(const char* name, int32_t rows, int32_t first, int32_t perLine,
                                            const std::function<double(int32_t)>& x,
                                            const std::function<double(int32_t)>& y)
{
    auto t = std::make_shared<Table>(name, rows);
    const int32_t id = t->column_add(t->id_column_name(), ColumnType::Int32);
    const int32_t line = t->column_add("LineNumber", ColumnType::Int32);
    const int32_t point = t->column_add("PointNumber", ColumnType::Int32);
    const int32_t e = t->column_add("Easting", ColumnType::Double);
    const int32_t n = t->column_add("Northing", ColumnType::Double);
    for (int32_t r = 0; r < rows; ++r) {
        const auto u = static_cast<uint64_t>(r);
        t->putInt32(u, id, first + r);
        t->putInt32(u, line, 1 + r / perLine);
        t->putInt32(u, point, 100 + r);
        t->putDouble(u, e, x(r));
        t->putDouble(u, n, y(r));
    }
    t->prepMapID();
    return t;
}

// A merge "M" over the two tables and a store folder "<root>/Store" beside
// it. The store's branch b holds, per table, the ID column, "StackFold" and
// the float pick columns, and one record per row from `trace`.
class GeometryStackFixture : public ::testing::Test {
protected:
    std::string root() const { return m_root.path().toStdString(); }
    std::string store() const { return root() + "/Store"; }
    std::string branchFolder(int32_t b) const { return store() + "/Branch_" + std::to_string(b); }

    void makeMerge(const std::shared_ptr<Table>& shots, const std::shared_ptr<Table>& stations)
    {
        testing::internal::CaptureStdout();
        {
            Program_Merge created("M", VelmoraAppData::data_root(root()), shots, stations);
            ASSERT_TRUE(created.valid());
        }
        m_merge = std::make_shared<Program_Merge>("M", VelmoraAppData::data_root(root()), false, -9999);
        testing::internal::GetCapturedStdout();
    }

    // The branch's table folder of `source`'s rows: its IDs, "StackFold" from
    // `fold` and zero float picks.
    void writeBranchTable(int32_t b, const std::shared_ptr<const Table>& source,
                          const std::function<int32_t(int32_t)>& fold)
    {
        const std::string name = source->m_name;
        auto t = std::make_shared<Table>(name, source->row_count());
        const int32_t src = source->column_index(source->id_column_name(), -1);
        const int32_t id = t->column_add(t->id_column_name(), ColumnType::Int32);
        const int32_t f = t->column_add("StackFold", ColumnType::Int32);
        for (const char* pick : {"Pick_Stack", "Pick_CrossCorr", "Pick_NearestTime", "Pick_Threshhold"})
            t->column_set_float(pick, 0.0f);
        for (int64_t r = 0; r < t->row_count(); ++r) {
            t->putInt32(uint64_t(r), id, source->getInt32(uint64_t(r), src));
            t->putInt32(uint64_t(r), f, fold(int32_t(r)));
        }
        VELMORA_SETUP(TableFileManager(VelmoraAppData::root_path_of(branchFolder(b) + "/" + name + "Table"), name).table_save(t, true));
    }

    // A whole store of `branches` branches over the merge's tables: every
    // record from `trace` (table name, row).
    void writeStore(int32_t branches, int32_t samples, double digi,
                    const std::function<StackRecord(const std::string&, int32_t)>& trace,
                    std::map<std::string, std::string> extra = {})
    {
        std::map<std::string, std::string> d = {{"Version", "2000"},
                                                {"Name", "test"},
                                                {"BranchCount", std::to_string(branches)},
                                                {"SampleCount", std::to_string(samples)},
                                                {"Digi", std::to_string(digi)},
                                                {"MinTime", "0"}};
        for (const auto& [k, v] : extra) d[k] = v;
        writeDescription(store(), d);
        for (int32_t b = 1; b <= branches; ++b) {
            for (const auto& table : {m_merge->shot_table(), m_merge->station_table()}) {
                std::vector<StackRecord> records;
                for (int32_t r = 0; r < table->row_count(); ++r) records.push_back(trace(table->m_name, r));
                writeBranchTable(b, table, [&](int32_t r) { return records[size_t(r)].fold; });
                writeBytes(branchFolder(b) + (table->m_name == "Shot" ? "/shot.stacks" : "/station.stacks"),
                           recordBytes(records));
            }
        }
    }

    QTemporaryDir m_root;
    std::shared_ptr<Program_Merge> m_merge;
};

// A record of fold 1 and scale 1 holding the samples.
inline StackRecord stackOf(int32_t row, const std::vector<int16_t>& samples, int32_t fold = 1, float scale = 1.0f)
{
    return {row, fold, scale, samples};
}

}  // namespace Tarnwick::Test
