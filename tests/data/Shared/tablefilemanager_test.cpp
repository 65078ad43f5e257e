#include "data/Shared/tablefilemanager.h"

#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/tools/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::Reports;

namespace {

bool exists(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }

std::set<std::string> files(const std::string& folder)
{
    std::set<std::string> names;
    for (const QString& n : QDir(QString::fromStdString(folder)).entryList(QDir::Files))
        names.insert(n.toStdString());
    return names;
}

std::set<std::string> namesOf(const std::vector<std::string>& list) { return {list.begin(), list.end()}; }

// Three shots with one column of each stored type and a text column.
std::shared_ptr<Table> shots()
{
    auto t = std::make_shared<Table>("Shot", 3);
    const int32_t id = t->column_add(Hdr::ShotID, ColumnType::Int32);
    const int32_t counter = t->column_add(Hdr::Counter, ColumnType::Int64);
    const int32_t elevation = t->column_add(Hdr::Elevation, ColumnType::Float);
    const int32_t easting = t->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t label = t->column_add("Label", ColumnType::Text);
    for (uint64_t r = 0; r < 3; ++r) {
        t->putInt32(r, id, static_cast<int32_t>(1000 + r));
        t->putInt64(r, counter, static_cast<int64_t>(5000000000LL + r));
        t->putFloat(r, elevation, 100.5f + static_cast<float>(r));
        t->putDouble(r, easting, 400000.25 + static_cast<double>(r));
        t->putString(r, label, "s" + std::to_string(r));
    }
    return t;
}

struct Folder : public ::testing::Test {
    QTemporaryDir dir;
    std::string path(const char* name) { return dir.path().toStdString() + "/" + name; }
};

}  // namespace

// A table comes back with its own row count, not the array kinds' minimum
// length (10 for integer columns): three shots stay three shots.
TEST_F(Folder, WholeTableRoundTripKeepsRowsTypesAndValues)
{
    const std::string folder = path("nested/ShotTable");
    TableFileManager manager(folder, "Shot");
    ASSERT_TRUE(manager.valid()) << "the folder and its parents are made";
    EXPECT_TRUE(manager.column_names().empty());
    EXPECT_EQ(manager.table_load()->row_count(), 0) << "a new folder holds an empty table";

    Reports reports;
    manager.table_save(shots(), true);
    EXPECT_TRUE(reports.any("Bad type??")) << "the text column has no file form";
    EXPECT_EQ(files(folder), (std::set<std::string>{"fulltable.bin", "columns.bin", "columns.csv", "ShotID_column.bin",
                                                      "Counter_column.bin", "Elevation_column.bin",
                                                      "Easting_column.bin"}));

    const auto loaded = TableFileManager(folder, "Shot").table_load();
    EXPECT_EQ(loaded->m_name, "Shot");
    ASSERT_EQ(loaded->row_count(), 3);
    struct Case {
        const char* column;
        int32_t type;
    };
    for (const Case& c : {Case{Hdr::ShotID, ColumnType::Int32}, Case{Hdr::Counter, ColumnType::Int64},
                          Case{Hdr::Elevation, ColumnType::Float}, Case{Hdr::Easting, ColumnType::Double}})
        EXPECT_EQ(loaded->column_type_of(c.column), c.type) << c.column;
    EXPECT_FALSE(loaded->column_exists("Label"));
    EXPECT_EQ(loaded->getInt64(2, loaded->column_index(Hdr::Counter, -1)), 5000000002LL);
    EXPECT_EQ(loaded->getDouble(1, loaded->column_index(Hdr::Easting, -1)), 400001.25);
    EXPECT_FLOAT_EQ(loaded->getFloat(0, loaded->column_index(Hdr::Elevation, -1)), 100.5f);

    // One column more into the same rows, through a single-column load.
    auto single = std::make_shared<Table>("Shot", 0);
    manager.column_load(single, Hdr::ShotID);
    EXPECT_EQ(single->row_count(), 3);
}

TEST_F(Folder, ListFilesChangeOnlyWhenAskedAndWhenChanged)
{
    const std::string folder = path("StationTable");
    TableFileManager manager(folder, "Station");
    auto t = shots();
    EXPECT_TRUE(manager.column_save(t, Hdr::ShotID, false));
    EXPECT_FALSE(exists(folder + "/columns.bin"));
    EXPECT_TRUE(TableFileManager::column_names_of(folder, "Station").empty()) << "the list is in memory only";

    EXPECT_TRUE(manager.column_save(t, Hdr::Elevation, true));
    EXPECT_EQ(namesOf(TableFileManager::column_names_of(folder, "Station")),
              (std::set<std::string>{Hdr::ShotID, Hdr::Elevation}));

    // A type change rewrites the list entry.
    t->column_drop(Hdr::ShotID);
    const int32_t c = t->column_add(Hdr::ShotID, ColumnType::Double);
    for (uint64_t r = 0; r < 3; ++r) t->putDouble(r, c, 1.5);
    EXPECT_TRUE(manager.column_save(t, Hdr::ShotID, true));
    EXPECT_EQ(TableFileManager(folder, "Station").table_load()->column_type_of(Hdr::ShotID), ColumnType::Double);

    EXPECT_FALSE(manager.column_save(t, "NotThere", true));
    EXPECT_FALSE(manager.column_save(nullptr, Hdr::ShotID, true));

    manager.column_remove(Hdr::ShotID, true);
    EXPECT_FALSE(exists(folder + "/ShotID_column.bin"));
    EXPECT_EQ(TableFileManager::column_names_of(folder, "Station"), (std::vector<std::string>{Hdr::Elevation}));
}

TEST_F(Folder, ExcludingManagerLeavesGeometryOutAndStaticsFollowTheFlag)
{
    const std::string folder = path("Model/ShotTable");
    TableFileManager manager(folder, "Shot", true);
    auto t = shots();
    for (const char* name : {"Statics_Elevation", "STATICS_Other", Hdr::Killed}) t->column_set_double(name, 1.0);
    manager.table_save(t, false);
    const std::set<std::string> stored = files(folder);
    EXPECT_EQ(stored.count("Easting_column.bin"), 0u);
    EXPECT_EQ(stored.count("Killed_column.bin"), 0u);
    EXPECT_EQ(stored.count("Statics_Elevation_column.bin"), 0u);
    EXPECT_EQ(stored.count("STATICS_Other_column.bin"), 1u);
    EXPECT_EQ(stored.count("fulltable.bin"), 1u);
    EXPECT_FALSE(manager.table_load()->column_exists(Hdr::Elevation));
}

// Column names become file names: only single path components are joined.
TEST_F(Folder, ColumnNamesThatAreNoFileNameAreRefused)
{
    const std::string folder = path("ShotTable");
    TableFileManager manager(folder, "Shot");
    auto t = shots();
    t->column_set_double("../../Escape", 1.0);
    Reports reports;
    EXPECT_FALSE(manager.column_save(t, "../../Escape", true));
    EXPECT_TRUE(reports.any("Refused column name"));
    EXPECT_FALSE(exists(dir.path().toStdString() + "/../Escape_column.bin"));
    EXPECT_TRUE(files(dir.path().toStdString()).empty());
}

// Folders written before the row counts were kept load with the length of
// their longest column file, as they always did.
TEST_F(Folder, ListWithoutRowCountsUsesTheColumnLengths)
{
    const std::string folder = path("ShotTable");
    TableFileManager(folder, "Shot").table_save(shots(), true);
    auto list = VelmoraFileSystem::instance().table_read(folder + "/columns.bin");
    ASSERT_TRUE(list->column_drop("Rows"));
    VelmoraFileSystem::instance().table_save(folder + "/columns.bin", list);
    EXPECT_EQ(TableFileManager(folder, "Shot").table_load()->row_count(), 10);
}

TEST_F(Folder, EnsureAddsTheColumnAndWritesItOnce)
{
    const std::string folder = path("ShotTable");
    TableFileManager manager(folder, "Shot");
    auto t = shots();
    manager.column_ensure(t, Hdr::Killed, 0);
    ASSERT_TRUE(t->column_exists(Hdr::Killed));
    EXPECT_EQ(t->column_type_of(Hdr::Killed), ColumnType::Int32);
    t->column_set_int32(Hdr::Killed, 1);
    manager.column_ensure(t, Hdr::Killed, 0);
    const auto loaded = TableFileManager(folder, "Shot").table_load();
    EXPECT_EQ(loaded->getInt32(0, loaded->column_index(Hdr::Killed, -1)), 0) << "an existing file stays";
}

TEST_F(Folder, GeometryColumnListIsTheSortedUnion)
{
    const std::string merge = path("Merge");
    auto a = std::make_shared<Table>("Shot", 1);
    a->column_set_double("B", 1);
    a->column_set_double("A", 1);
    auto b = std::make_shared<Table>("Station", 1);
    b->column_set_double("C", 1);
    b->column_set_double("A", 1);
    TableFileManager(merge + "/ShotTable", "Shot").table_save(a, true);
    TableFileManager(merge + "/StationTable", "Station").table_save(b, true);
    EXPECT_EQ(TableFileManager::geometry_column_list(merge, true, true), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(TableFileManager::geometry_column_list(merge, false, false), (std::vector<std::string>{"C", "A"}));
    EXPECT_EQ(TableFileManager::geometry_column_list(merge, true, false), (std::vector<std::string>{"B", "A"}));
}
