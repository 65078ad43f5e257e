#include "data/Shared/tablefilemanager.h"

#include "data/Shared/damagedfiles.h"

#include "data/Shared/buffer.h"
#include "data/Shared/hdr.h"
#include "data/Shared/storedkind.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/tools/damage_testing.h"
#include "tests/tools/foldersnapshot.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

using namespace Tarnwick;
using Tarnwick::Test::Reports;

namespace {

bool exists(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }

std::string read(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return "unreadable";
    return f.readAll().toStdString();
}

void write(const std::string& path, const std::string& bytes)
{
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

std::vector<std::string> columnNames(const Table& t)
{
    std::vector<std::string> names;
    for (int32_t c = 0; c < t.column_count(); ++c) names.push_back(t.column_name(c));
    return names;
}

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

// Reading a table writes nothing: a missing folder is an empty table and is
// not made, by the static read or by a manager; the first save makes it.
TEST_F(Folder, ReadsOfAMissingTableMakeNoFolder)
{
    const std::string folder = path("Merges/M/ShotTable");
    const auto before = Tarnwick::Test::folderChecksums(dir.path().toStdString());
    EXPECT_EQ(TableFileManager::read_table(VelmoraAppData::root_path_of(folder), "Shot")->row_count(), 0);
    TableFileManager manager(VelmoraAppData::root_path_of(folder), "Shot");
    EXPECT_TRUE(manager.valid());
    EXPECT_TRUE(manager.column_names().empty());
    EXPECT_EQ(manager.row_count(), 0);
    EXPECT_EQ(manager.table_load()->row_count(), 0);
    EXPECT_EQ(manager.column_list({Hdr::ShotID})->row_count(), 0);
    EXPECT_EQ(Tarnwick::Test::folderChecksums(dir.path().toStdString()), before);

    EXPECT_TRUE(manager.table_save(shots(), true));
    EXPECT_EQ(TableFileManager::read_table(VelmoraAppData::root_path_of(folder), "Shot")->row_count(), 3);
    // A column saved alone into a folder that is not there makes it too.
    TableFileManager stations(VelmoraAppData::root_path_of(path("Merges/M/StationTable")), "Station");
    EXPECT_TRUE(stations.column_save(shots(), Hdr::Easting, true));
    EXPECT_TRUE(exists(path("Merges/M/StationTable/columns.bin")));
}

// A table comes back with its own row count, not the array kinds' minimum
// length (10 for integer columns): three shots stay three shots.
TEST_F(Folder, WholeTableRoundTripKeepsRowsTypesAndValues)
{
    const std::string folder = path("nested/ShotTable");
    TableFileManager manager(VelmoraAppData::root_path_of(folder), "Shot");
    ASSERT_TRUE(manager.valid()) << "the folder and its parents are made";
    EXPECT_TRUE(manager.column_names().empty());
    EXPECT_EQ(manager.table_load()->row_count(), 0) << "a new folder holds an empty table";

    Reports reports;
    VELMORA_SETUP(manager.table_save(shots(), true));
    EXPECT_TRUE(reports.messages().empty());
    EXPECT_EQ(files(folder), (std::set<std::string>{"fulltable.bin", "columns.bin", "columns.csv", "ShotID_column.bin",
                                                      "Counter_column.bin", "Elevation_column.bin",
                                                      "Easting_column.bin", "Label_column.bin"}));

    EXPECT_EQ(read(folder + "/columns.csv"), "Name,Type\nShotID,1\nCounter,3\nElevation,4\nEasting,6\nLabel,7\n");
    // Each column file is its array record: the kind's magic first.
    struct Magic {
        const char* file;
        const char* bytes;
    };
    for (const Magic& m : {Magic{"ShotID", "AF 20 1F 00"}, Magic{"Counter", "7E 1A 0F 00"},
                           Magic{"Elevation", "EB AF 63 00"}, Magic{"Easting", "79 72 0B 00"},
                           Magic{"Label", "A7 B6 57 00"}})
        EXPECT_EQ(Tarnwick::Test::bytesToHex(reinterpret_cast<const uint8_t*>(
                                                 read(folder + "/" + m.file + "_column.bin").data()),
                                             4),
                  Tarnwick::Test::bytesToHex(Tarnwick::Test::hexToBytes(m.bytes).data(), 4))
            << m.file;

    const auto loaded = TableFileManager(VelmoraAppData::root_path_of(folder), "Shot").table_load();
    EXPECT_EQ(loaded->m_name, "Shot");
    ASSERT_EQ(loaded->row_count(), 3);
    EXPECT_EQ(columnNames(*loaded),
              (std::vector<std::string>{Hdr::ShotID, Hdr::Counter, Hdr::Elevation, Hdr::Easting, "Label"}));
    struct Case {
        const char* column;
        int32_t type;
    };
    for (const Case& c : {Case{Hdr::ShotID, ColumnType::Int32}, Case{Hdr::Counter, ColumnType::Int64},
                          Case{Hdr::Elevation, ColumnType::Float}, Case{Hdr::Easting, ColumnType::Double},
                          Case{"Label", ColumnType::Text}})
        EXPECT_EQ(loaded->column_type_of(c.column), c.type) << c.column;
    EXPECT_EQ(loaded->getString(2, loaded->column_index("Label", -1)), "s2");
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
    TableFileManager manager(VelmoraAppData::root_path_of(folder), "Station");
    auto t = shots();
    EXPECT_TRUE(manager.column_save(t, Hdr::ShotID, false));
    EXPECT_FALSE(exists(folder + "/columns.bin"));
    EXPECT_TRUE(TableFileManager::column_names_of(VelmoraAppData::root_path_of(folder), "Station").empty()) << "the list is in memory only";

    EXPECT_TRUE(manager.column_save(t, Hdr::Elevation, true));
    EXPECT_EQ(namesOf(TableFileManager::column_names_of(VelmoraAppData::root_path_of(folder), "Station")),
              (std::set<std::string>{Hdr::ShotID, Hdr::Elevation}));

    // A type change rewrites the list entry.
    t->column_drop(Hdr::ShotID);
    const int32_t c = t->column_add(Hdr::ShotID, ColumnType::Double);
    for (uint64_t r = 0; r < 3; ++r) t->putDouble(r, c, 1.5);
    EXPECT_TRUE(manager.column_save(t, Hdr::ShotID, true));
    EXPECT_EQ(TableFileManager(VelmoraAppData::root_path_of(folder), "Station").table_load()->column_type_of(Hdr::ShotID), ColumnType::Double);

    EXPECT_FALSE(manager.column_save(t, "NotThere", true));
    EXPECT_FALSE(manager.column_save(nullptr, Hdr::ShotID, true));

    manager.column_remove(Hdr::ShotID, true);
    EXPECT_FALSE(exists(folder + "/ShotID_column.bin"));
    EXPECT_EQ(TableFileManager::column_names_of(VelmoraAppData::root_path_of(folder), "Station"), (std::vector<std::string>{Hdr::Elevation}));
}

// A column save whose list cannot take the change did not happen: the list
// files, the column file (a new column's file gone, a retyped one's bytes as
// they were) and the list in memory stay as they were, so neither the next
// reading nor a later save of another column takes the column told as not
// saved; the failure names the list file that could not be written.
TEST_F(Folder, AColumnSaveWhoseListCannotBeWrittenLeavesTheTableAsItWas)
{
    for (const char* list : {"columns.bin", "columns.csv"}) {
        for (const bool retype : {false, true}) {
            SCOPED_TRACE(std::string(list) + (retype ? " / retyped column" : " / new column"));
            QTemporaryDir root;
            const std::string folder = root.path().toStdString() + "/ShotTable";
            TableFileManager manager(VelmoraAppData::root_path_of(folder), "Shot");
            auto t = shots();
            ASSERT_TRUE(manager.table_save(t, true));
            const std::string name = retype ? Hdr::Easting : "Added";
            const std::string file = folder + "/" + name + "_column.bin";
            const std::string bytes = read(file);
            const auto listed = TableFileManager::column_names_of(VelmoraAppData::root_path_of(folder), "Shot");
            if (retype) {
                t->column_drop(Hdr::Easting);
                t->column_add(Hdr::Easting, ColumnType::Float);
            } else {
                t->column_set_double(name, 7.0);
            }
            {
                Tarnwick::Test::FileInTheWay way(folder + "/" + list, true);
                Reports reports;
                EXPECT_FALSE(manager.column_save(t, name, true));
                EXPECT_EQ(manager.save_failure().text(), folder + "/" + list);
            }
            EXPECT_TRUE(read(file) == (retype ? bytes : "unreadable")) << "the column file as it was";
            EXPECT_EQ(TableFileManager::column_names_of(VelmoraAppData::root_path_of(folder), "Shot"), listed);
            t->column_set_double("Later", 1.0);
            ASSERT_TRUE(manager.column_save(t, "Later", true));
            const auto stored = TableFileManager(VelmoraAppData::root_path_of(folder), "Shot").table_load();
            EXPECT_EQ(stored->column_exists("Added"), false);
            EXPECT_EQ(stored->column_type_of(Hdr::Easting), ColumnType::Double);
            EXPECT_DOUBLE_EQ(stored->getDouble(2, stored->column_index(Hdr::Easting, -1)), 400002.25);
        }
    }
}

TEST_F(Folder, ExcludingManagerLeavesGeometryOutAndStaticsFollowTheFlag)
{
    const std::string folder = path("Model/ShotTable");
    TableFileManager manager(VelmoraAppData::root_path_of(folder), "Shot", true);
    auto t = shots();
    for (const char* name : {"Statics_Elevation", "STATICS_Other", Hdr::Killed}) t->column_set_double(name, 1.0);
    VELMORA_SETUP(manager.table_save(t, false));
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
    TableFileManager manager(VelmoraAppData::root_path_of(folder), "Shot");
    auto t = shots();
    t->column_set_double("../../Escape", 1.0);
    Reports reports;
    EXPECT_FALSE(manager.column_save(t, "../../Escape", true));
    EXPECT_TRUE(reports.any("Refused column name"));
    EXPECT_FALSE(exists(dir.path().toStdString() + "/../Escape_column.bin"));
    EXPECT_TRUE(files(dir.path().toStdString()).empty());
}

// A table of fewer rows than an array kind's minimum comes back with its own
// rows: 5 shots stay 5 (not 10, with IDs 0 that repeat), 1 stays 1 (not 2).
TEST_F(Folder, ShortTablesKeepTheirRowCount)
{
    struct Case {
        int64_t rows;
        int32_t type;
    };
    for (const Case& c : {Case{5, ColumnType::Int32}, Case{1, ColumnType::Double}, Case{0, ColumnType::Int64}}) {
        const std::string folder = path(("T" + std::to_string(c.rows)).c_str());
        auto t = std::make_shared<Table>("Shot", c.rows);
        const int32_t id = t->column_add(Hdr::ShotID, c.type);
        for (int64_t r = 0; r < c.rows; ++r) t->putInt64(static_cast<uint64_t>(r), id, 101 + r);
        VELMORA_SETUP(TableFileManager(VelmoraAppData::root_path_of(folder), "Shot").table_save(t, true));
        const auto loaded = TableFileManager(VelmoraAppData::root_path_of(folder), "Shot").table_load();
        EXPECT_EQ(loaded->row_count(), c.rows) << c.rows;
        EXPECT_TRUE(loaded->prepMapIDForLookup()) << c.rows;
        auto single = std::make_shared<Table>("Shot", 0);
        TableFileManager(VelmoraAppData::root_path_of(folder), "Shot").column_load(single, Hdr::ShotID);
        EXPECT_EQ(single->row_count(), c.rows) << c.rows;
        EXPECT_EQ(TableFileManager(VelmoraAppData::root_path_of(folder), "Shot").column_list({Hdr::ShotID})->row_count(), c.rows) << c.rows;
    }
}

// A table shorter than an integer column's minimum length, its columns read
// on several threads: each column holds the cells its file holds, whichever
// column was read first, so every load (and the whole-table file a save of it
// writes) has the same bytes as a load column by column.
TEST_F(Folder, ShortTableLoadsTheSameOnThreadsAsColumnByColumn)
{
    const std::string folder = path("ShotTable");
    auto t = std::make_shared<Table>("Shot", 8);
    const int32_t types[] = {ColumnType::Int32, ColumnType::Float, ColumnType::Double, ColumnType::Int64};
    std::vector<std::string> names;
    for (int32_t c = 0; c < 24; ++c) {
        names.push_back("C" + std::to_string(c));
        const int32_t col = t->column_add(names.back(), types[c % 4]);
        for (uint64_t r = 0; r < 8; ++r) t->putDouble(r, col, 10.0 * c + static_cast<double>(r));
    }
    VELMORA_SETUP(TableFileManager(VelmoraAppData::root_path_of(folder), "Shot").table_save(t, true));
    const auto bytesOf = [](const std::shared_ptr<Table>& table) {
        auto b = std::make_shared<Buffer>(1000);
        table->serialize(b);
        return std::string(reinterpret_cast<const char*>(b->data()), b->position());
    };
    const std::string byColumn = bytesOf(TableFileManager(VelmoraAppData::root_path_of(folder), "Shot").column_list(names));
    for (int load = 0; load < 8; ++load) {
        const auto loaded = TableFileManager(VelmoraAppData::root_path_of(folder), "Shot").table_load();
        ASSERT_EQ(loaded->row_count(), 8);
        ASSERT_EQ(columnNames(*loaded), names);
        EXPECT_TRUE(bytesOf(loaded) == byColumn) << "load " << load;
    }
    std::vector<std::string> saved;
    for (int save = 0; save < 3; ++save) {
        VELMORA_SETUP(TableFileManager(VelmoraAppData::root_path_of(folder), "Shot").table_save(TableFileManager(VelmoraAppData::root_path_of(folder), "Shot").table_load(), true));
        saved.push_back(read(folder + "/fulltable.bin"));
    }
    EXPECT_TRUE(saved[1] == saved[0] && saved[2] == saved[0]);
}

// Folders written earlier carry a row count column in their list: they open
// with their rows, and the next save writes the list of name and type.
// Without "fulltable.bin" the longest column file gives the rows.
TEST_F(Folder, EarlierListsAndFoldersWithoutTheWholeTable)
{
    const std::string folder = path("ShotTable");
    VELMORA_SETUP(TableFileManager(VelmoraAppData::root_path_of(folder), "Shot").table_save(shots(), true));
    auto list = std::make_shared<Table>("Columns", 2);
    const int32_t name = list->column_add("Name", ColumnType::Text);
    const int32_t type = list->column_add("Type", ColumnType::Int32);
    const int32_t rows = list->column_add("Rows", ColumnType::Int64);
    const struct {
        const char* name;
        int32_t type;
    } listed[] = {{Hdr::ShotID, ColumnType::Int32}, {Hdr::Easting, ColumnType::Double}};
    for (uint64_t r = 0; r < 2; ++r) {
        list->putString(r, name, listed[r].name);
        list->putInt32(r, type, listed[r].type);
        list->putInt64(r, rows, 3);
    }
    ASSERT_TRUE(
        VelmoraFileSystem::instance().table_save(VelmoraAppData::root_path_of(folder).child("columns.bin"), list));

    TableFileManager manager(VelmoraAppData::root_path_of(folder), "Shot");
    EXPECT_EQ(manager.column_names(), (std::vector<std::string>{Hdr::ShotID, Hdr::Easting}));
    EXPECT_EQ(manager.table_load()->row_count(), 3);
    manager.column_remove(Hdr::Easting, true);
    EXPECT_EQ(read(folder + "/columns.csv"), "Name,Type\nShotID,1\n");

    QFile::remove(QString::fromStdString(folder + "/fulltable.bin"));
    EXPECT_EQ(TableFileManager(VelmoraAppData::root_path_of(folder), "Shot").table_load()->row_count(), 10) << "the integer array's length";
}

// A column saved alone after the table grew keeps its rows, although the
// whole table was saved shorter.
TEST_F(Folder, ColumnSavedAloneFromALongerTableKeepsItsRows)
{
    const std::string folder = path("ShotTable");
    TableFileManager manager(VelmoraAppData::root_path_of(folder), "Shot");
    auto t = shots();
    VELMORA_SETUP(manager.table_save(t, true));
    t->set_row_count(40);
    t->putDouble(39, t->column_index(Hdr::Easting, -1), 7.5);
    ASSERT_TRUE(manager.column_save(t, Hdr::Easting, true));
    const auto loaded = TableFileManager(VelmoraAppData::root_path_of(folder), "Shot").table_load();
    ASSERT_EQ(loaded->row_count(), 40);
    EXPECT_EQ(loaded->getDouble(39, loaded->column_index(Hdr::Easting, -1)), 7.5);
}

// The rows are stored once and every column holds them: a column file of
// a longer or shorter table (a whole record, as the program writes it) and
// a raised or unreadable row count are damage that the load names with both
// counts, one report a load. Nothing of such a table is written until it is
// repaired; removing the column, or a repair and a whole save, mends it.
TEST_F(Folder, ColumnsThatDoNotHoldTheStoredRowsAreDamaged)
{
    const std::string folder = path("StationTable");
    const std::string other = path("Other");
    // 101 stations, and the same table 50 rows longer and one row shorter.
    const auto stations = [](int64_t rows) {
        auto t = std::make_shared<Table>("Station", rows);
        const int32_t id = t->column_add(Hdr::StationID, ColumnType::Int32);
        const int32_t easting = t->column_add(Hdr::Easting, ColumnType::Double);
        const int32_t label = t->column_add("Label", ColumnType::Text);
        for (int64_t r = 0; r < rows; ++r) {
            t->putInt32(static_cast<uint64_t>(r), id, static_cast<int32_t>(r + 1));
            t->putDouble(static_cast<uint64_t>(r), easting, 1000.0 + 10.0 * static_cast<double>(r));
            t->putString(static_cast<uint64_t>(r), label, "p" + std::to_string(r));
        }
        return t;
    };
    const auto fileOf = [](int64_t rows, const std::string& at, const std::string& column,
                           const std::function<std::shared_ptr<Table>(int64_t)>& make) {
        VELMORA_SETUP(TableFileManager(VelmoraAppData::root_path_of(at), "Station").table_save(make(rows), true));
        return read(at + "/" + column + "_column.bin");
    };
    std::string fulltable;
    {
        VELMORA_SETUP(TableFileManager(VelmoraAppData::root_path_of(folder), "Station").table_save(stations(101), true));
        fulltable = read(folder + "/fulltable.bin");
    }
    // The row count lies after the magic, the version and the name's record.
    std::string raised = fulltable;
    const uint64_t countAt = 16 + 7;  // "Station"
    const int64_t twoHundred = 200;
    raised.replace(countAt, 8, reinterpret_cast<const char*>(&twoHundred), 8);
    struct Case {
        const char* what;
        const char* file;
        std::string bytes;
        std::vector<std::string> damaged;  // the columns left out
        const char* said;                  // in the column's damage, or the count's
    };
    const std::vector<Case> cases = {
        {"easting 50 rows longer", "Easting_column.bin", fileOf(151, other, "Easting", stations), {"Easting"},
         "it holds 151 rows where the table has 101"},
        {"IDs one row shorter", "StationID_column.bin", fileOf(100, other, "StationID", stations), {"StationID"},
         "it holds 100 rows where the table has 101"},
        {"text one row longer", "Label_column.bin", fileOf(102, other, "Label", stations), {"Label"},
         "it holds 102 rows where the table has 101"},
        {"row count raised to 200", "fulltable.bin", raised, {"StationID", "Easting", "Label"},
         "it holds 101 rows where the table has 200"},
        {"row count unreadable", "fulltable.bin", "not a table record", {}, "cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VELMORA_SETUP(TableFileManager(VelmoraAppData::root_path_of(folder), "Station").table_save(stations(101), true));
        write(folder + "/" + c.file, c.bytes);
        // The file layer's lock files aside.
        const auto contents = [&folder] {
            std::map<std::string, std::string> bytes;
            for (const std::string& name : files(folder))
                if (name.size() < 5 || name.compare(name.size() - 5, 5, "_lock") != 0)
                    bytes[name] = read(folder + "/" + name);
            return bytes;
        };
        const std::map<std::string, std::string> stored = contents();
        Reports reports;
        TableFileManager manager(VelmoraAppData::root_path_of(folder), "Station");
        const auto loaded = manager.table_load();
        EXPECT_EQ(reports.messages().size(), 1u);
        EXPECT_TRUE(manager.rows_damaged());
        EXPECT_EQ(namesOf(manager.columns_unread(*loaded)), namesOf(c.damaged));
        for (const std::string& column : c.damaged) EXPECT_EQ(manager.column_damage(column), c.said) << column;
        if (c.damaged.empty()) EXPECT_NE(manager.count_damage().find(c.said), std::string::npos);
        EXPECT_NE(loaded->row_count(), 151);
        EXPECT_NE(loaded->row_count(), 200);
        // Nothing is written over it: a column save, a whole save, the
        // removal of a sound column.
        testing::internal::CaptureStdout();
        EXPECT_FALSE(manager.column_save(loaded, "Label", true));
        EXPECT_FALSE(manager.table_save(stations(101), true));
        // Told with the refusal's reason, on the folder the callers name.
        EXPECT_NE(VelmoraFileSystem::instance()
                      .failure_reason(manager.m_folder)
                      .find("do not hold its rows, and nothing of it is written until it is repaired"),
                  std::string::npos);
        if (c.damaged.size() == 1) manager.column_remove("Label" == c.damaged[0] ? Hdr::Easting : "Label", true);
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(contents() == stored) << "a file of the damaged table was written";
        // A single column read meets the same rule.
        auto single = std::make_shared<Table>("Station", 0);
        if (!c.damaged.empty()) {
            manager.column_load(single, c.damaged.back());
            EXPECT_FALSE(single->column_exists(c.damaged.back()));
        }
        // Mended: the damaged column removed, or a repair and a whole save.
        if (c.damaged.size() == 1) {
            manager.column_remove(c.damaged[0], true);
        } else {
            manager.list_repair();
            EXPECT_TRUE(manager.table_save(stations(101), true));
        }
        TableFileManager mended(VelmoraAppData::root_path_of(folder), "Station");
        const auto whole = mended.table_load();
        EXPECT_FALSE(mended.rows_damaged());
        EXPECT_EQ(whole->row_count(), 101);
        EXPECT_TRUE(mended.columns_unread(*whole).empty());
    }
}

// A column copied in by ID and saved: where the save fails, the table in
// memory keeps what it held (an existing column its values, a new column is
// dropped), so no later save stores the copy told as not saved.
TEST_F(Folder, AColumnCopiedInThatCannotBeSavedLeavesTheTableAsItWas)
{
    for (const char* column : {Hdr::Easting, "Fresh"}) {
        SCOPED_TRACE(column);
        const std::string folder = path(column);
        auto t = shots();
        TableFileManager manager(VelmoraAppData::root_path_of(folder), "Shot");
        VELMORA_SETUP(manager.table_save(t, true));
        auto source = shots();
        source->column_set_double(column, 7.5);
        const auto before = t->buffer();
        {
            Tarnwick::Test::FileInTheWay inTheWay(folder + "/" + column + "_column.bin", true);
            Reports reports;
            testing::internal::CaptureStdout();
            EXPECT_FALSE(manager.column_copy_save(t, column, source, false));
            testing::internal::GetCapturedStdout();
        }
        EXPECT_EQ(t->column_exists(column), before->column_exists(column));
        if (before->column_exists(column))
            for (uint64_t r = 0; r < 3; ++r)
                EXPECT_EQ(t->getDouble(r, t->column_index(column, -1)),
                          before->getDouble(r, before->column_index(column, -1)));
        EXPECT_TRUE(manager.column_copy_save(t, column, source, false));
        const auto stored = TableFileManager(VelmoraAppData::root_path_of(folder), "Shot").table_load();
        EXPECT_EQ(stored->getDouble(2, stored->column_index(column, -1)), 7.5);
    }
}

// A column file that is not a whole array record of its listed type is left
// out with one report; the other columns load. A missing file is no fault.
TEST_F(Folder, DamagedAndMissingColumnFilesAreSkipped)
{
    const std::string folder = path("ShotTable");
    VELMORA_SETUP(TableFileManager(VelmoraAppData::root_path_of(folder), "Shot").table_save(shots(), true));
    const std::string easting = read(folder + "/Easting_column.bin");
    const std::string label = read(folder + "/Label_column.bin");
    struct Case {
        const char* what;
        const char* file;
        std::string bytes;
        size_t reports;
    };
    const std::vector<Case> cases = {
        {"garbage", "ShotID", "not an array record", 1},
        {"another kind's record", "ShotID", easting, 1},
        {"cells cut short", "Easting", easting.substr(0, 20), 1},
        {"descriptive header cut short", "Easting", easting.substr(0, easting.size() - 6), 1},
        {"missing", "Easting", "", 0},
        {"text record cut short", "Label", label.substr(0, label.size() - 1), 1},
        {"array record for a text column", "Label", easting, 1},
    };
    for (const Case& c : cases) {
        VELMORA_SETUP(TableFileManager(VelmoraAppData::root_path_of(folder), "Shot").table_save(shots(), true));
        const std::string file = folder + "/" + c.file + "_column.bin";
        if (c.bytes.empty()) QFile::remove(QString::fromStdString(file));
        else write(file, c.bytes);
        Reports reports;
        const auto loaded = TableFileManager(VelmoraAppData::root_path_of(folder), "Shot").table_load();
        EXPECT_FALSE(loaded->column_exists(c.file)) << c.what;
        EXPECT_EQ(loaded->column_count(), 4) << c.what;
        EXPECT_EQ(loaded->row_count(), 3) << c.what;
        EXPECT_EQ(reports.messages().size(), c.reports) << c.what;
    }
}

// Each part of a table folder damaged in each way: the list makes a damaged
// list, the row count a count that cannot be read (the columns still load),
// a listed column file a column left out and named with why; the whole
// folder reads as before. A reading writes nothing, and says it once.
TEST_F(Folder, EachDamagedPartOfTheTableIsItsDamage)
{
    using Tarnwick::Test::Damage;
    enum class Is { Kept, List, Count, Column, Unread };
    struct Case {
        const char* file;
        const char* column;          // the column the file holds
        std::map<Damage, Is> otherwise;  // where it is not damage of the part's own kind
        Is damaged;
    };
    // A list with bytes after its record, and a whole table cut short (only
    // its count is read), still hold what they hold; a folder of column
    // saves has no whole table; a listed column whose file is not there is
    // left out without a report.
    const std::vector<Case> cases = {
        {"columns.bin", nullptr, {{Damage::Longer, Is::Kept}}, Is::List},
        {"fulltable.bin", nullptr,
         {{Damage::Longer, Is::Kept}, {Damage::Shorter, Is::Kept}, {Damage::Missing, Is::Kept}}, Is::Count},
        {"Easting_column.bin", Hdr::Easting, {{Damage::Longer, Is::Kept}, {Damage::Missing, Is::Unread}}, Is::Column},
        {"Label_column.bin", "Label", {{Damage::Longer, Is::Kept}, {Damage::Missing, Is::Unread}}, Is::Column},
    };
    const Tarnwick::Test::DataRootKnown root;
    const std::string made = path("Made");
    VELMORA_SETUP(TableFileManager(VelmoraAppData::root_path_of(made), "Shot").table_save(shots(), true));
    int n = 0;
    for (const Case& c : cases)
        for (const auto& [damage, damageName] : Tarnwick::Test::kFileDamages) {
            SCOPED_TRACE(std::string(c.file) + " " + damageName);
            const std::string folder = path(("T" + std::to_string(n++)).c_str());
            VELMORA_SETUP(VelmoraFileSystem::instance().copy_recursive(VelmoraAppData::root_path_of(made),
                                                                       VelmoraAppData::root_path_of(folder), true));
            QTemporaryDir outside(QString::fromStdString(Tarnwick::Test::testHome() + "/outside-XXXXXX"));
            Tarnwick::Test::damageApply(damage, folder + "/" + c.file, outside.path().toStdString());
            const auto before = Tarnwick::Test::folderBytes(folder);
            const auto found = c.otherwise.find(damage);
            const Is is = found == c.otherwise.end() ? c.damaged : found->second;

            Reports reports;
            TableFileManager manager(VelmoraAppData::root_path_of(folder), "Shot");
            const auto loaded = manager.table_load();
            EXPECT_EQ(Tarnwick::Test::folderBytes(folder), before);
            EXPECT_EQ(manager.list_damaged(), is == Is::List);
            EXPECT_EQ(manager.rows_damaged(), is == Is::Count || is == Is::Column);
            EXPECT_EQ(reports.messages().size(), is == Is::Kept || is == Is::Unread ? 0u : 1u)
                << ::testing::PrintToString(reports.messages());
            if (is == Is::List) {
                EXPECT_EQ(loaded->column_count(), 0);
                EXPECT_TRUE(reports.any("column list of table Shot"));
                continue;
            }
            EXPECT_EQ(loaded->row_count(), 3);
            const std::vector<std::string> unread = manager.columns_unread(*loaded);
            if (is == Is::Column || is == Is::Unread) {
                EXPECT_EQ(unread, std::vector<std::string>{c.column});
                EXPECT_EQ(loaded->column_count(), 4);
                const std::string why = manager.column_damage(c.column);
                if (is == Is::Column) {
                    EXPECT_EQ(why.rfind("it ", 0), 0u) << why;
                    EXPECT_TRUE(reports.any(std::string(c.column) + ": " + why));
                } else {
                    EXPECT_EQ(why, "");
                }
                // A reading of the sound columns alone meets no damage.
                Reports alone;
                TableFileManager sound(VelmoraAppData::root_path_of(folder), "Shot");
                EXPECT_EQ(sound.column_list({Hdr::ShotID, Hdr::Counter})->row_count(), 3);
                EXPECT_FALSE(sound.rows_damaged());
                EXPECT_TRUE(alone.messages().empty());
                continue;
            }
            EXPECT_TRUE(unread.empty()) << ::testing::PrintToString(unread);
            EXPECT_EQ(loaded->column_count(), 5);
            EXPECT_EQ(manager.count_damage().empty(), is != Is::Count) << manager.count_damage();
            if (is == Is::Count) EXPECT_TRUE(reports.any(folder + "/fulltable.bin"));
            EXPECT_DOUBLE_EQ(loaded->getDouble(2, loaded->column_index(Hdr::Easting, -1)), 400002.25);
        }
}

// The table folders of a data root are one declared kind, wherever they lie:
// a merge's, a model's and a stack store branch's.
TEST(TableFileManagerKind, TheTableFoldersOfADataRootAreDeclared)
{
    for (const char* folder : {"Merges/M/ShotTable/", "Merges/M/StationTable/", "Merges/M/DelayTime/D1/ShotTable/",
                               "Merges/M/VNS/V1/StationTable/",
                               "Merges/M/DelayTime/D1/GeometryStacks/S/Branch_1/ShotTable/"})
        for (const char* file : {"columns.bin", "fulltable.bin", "Easting_column.bin"}) {
            const StoredKind* kind = StoredKind::declaring(std::string(folder) + file);
            ASSERT_NE(kind, nullptr) << folder << file;
            if (std::string(folder).find("Branch_") == std::string::npos) EXPECT_EQ(kind->kind(), "table");
        }
    EXPECT_EQ(StoredKind::declaring("Merges/M/ShotTable/columns.csv"), nullptr);
}

// A column file is only ever saved whole: a load (another process's, a
// read-only job's) reads it without the lock and makes nothing beside it.
TEST(TableFileManagerKind, ALoadMakesNoLockFileBesideTheColumns)
{
    QTemporaryDir home;
    const std::string root = home.path().toStdString();
    const std::string folder = root + "/Merges/M/ShotTable";
    VelmoraFileSystem::instance().data_roots_set({root});
    {
        TableFileManager files(VelmoraAppData::root_path_of(folder), "Shot");
        ASSERT_TRUE(files.table_save(shots(), true));
    }
    const auto lockFiles = [&] {
        std::set<std::string> locks;
        for (const std::string& name : files(folder))
            if (Tarnwick::string_ends_with(name, "_column.bin_lock")) locks.insert(name);
        return locks;
    };
    ASSERT_EQ(lockFiles(), std::set<std::string>{});
    TableFileManager files(VelmoraAppData::root_path_of(folder), "Shot");
    const auto loaded = files.table_load();
    EXPECT_EQ(loaded->row_count(), 3);
    EXPECT_EQ(lockFiles(), std::set<std::string>{});
    VelmoraFileSystem::instance().data_roots_set({});
}

// ---- another process ---------------------------------------------------------

namespace {

// Forty columns (more than the load threads) of the four stored kinds and a
// text column, 1234 rows.
std::shared_ptr<Table> wideTable()
{
    constexpr int64_t kRows = 1234;
    auto t = std::make_shared<Table>("Station", kRows);
    const int32_t kinds[] = {ColumnType::Int32, ColumnType::Int64, ColumnType::Float, ColumnType::Double};
    for (int32_t c = 0; c < 40; ++c) {
        const int32_t col = t->column_add("C" + std::to_string(c), kinds[c % 4]);
        for (int64_t r = 0; r < kRows; ++r)
            t->putDouble(static_cast<uint64_t>(r), col, static_cast<double>(r * 40 + c) + (c % 4 >= 2 ? 0.25 : 0.0));
    }
    t->column_add("Text", ColumnType::Text);
    return t;
}

}  // namespace

TEST(TableFileManagerChild, LoadsTheWideTable)
{
    if (!Tarnwick::Test::isChild()) GTEST_SKIP() << "runs as a child process";
    const char* folder = std::getenv("TFM_FOLDER");
    ASSERT_NE(folder, nullptr);
    const auto loaded = TableFileManager(VelmoraAppData::root_path_of(folder), "Station").table_load();
    const auto expected = wideTable();
    ASSERT_EQ(loaded->row_count(), expected->row_count());
    ASSERT_EQ(columnNames(*loaded), columnNames(*expected));
    for (int32_t c = 0; c < expected->column_count(); ++c) {
        ASSERT_EQ(loaded->column_type(c), expected->column_type(c)) << c;
        for (int64_t r = 0; r < expected->row_count(); ++r)
            ASSERT_EQ(loaded->getDouble(static_cast<uint64_t>(r), c), expected->getDouble(static_cast<uint64_t>(r), c))
                << c << " " << r;
    }
}

TEST_F(Folder, AnotherProcessLoadsWhatThisOneSaved)
{
    const std::string folder = path("Merge/StationTable");
    VELMORA_SETUP(TableFileManager(VelmoraAppData::root_path_of(folder), "Station").table_save(wideTable(), true));
    const auto child = Tarnwick::Test::runSelf("TableFileManagerChild.LoadsTheWideTable", {"TFM_FOLDER=" + folder});
    EXPECT_EQ(child.exitCode, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
}

// The save of one column, again and again until the process is killed.
TEST(TableFileManagerChild, SavesAColumnUntilKilled)
{
    if (!Tarnwick::Test::isChild()) GTEST_SKIP() << "runs as a child process";
    const char* folder = std::getenv("TFM_FOLDER");
    ASSERT_NE(folder, nullptr);
    TableFileManager files(VelmoraAppData::root_path_of(folder), "Station");
    const auto table = wideTable();
    std::cout << "saving" << std::endl;
    for (;;) VELMORA_SETUP(files.column_save(table, "C7", false));
}

// A column save killed while it held its column's lock, and the empty lock
// file a killed save may leave: neither hides a column from the next load.
TEST_F(Folder, LocksOfKilledSavesHideNoColumn)
{
    const std::string folder = path("Merge/StationTable");
    VELMORA_SETUP(TableFileManager(VelmoraAppData::root_path_of(folder), "Station").table_save(wideTable(), true));
    write(folder + "/C3_column.bin_lock", "");
    const auto child =
        Tarnwick::Test::runSelf("TableFileManagerChild.SavesAColumnUntilKilled", {"TFM_FOLDER=" + folder}, 700);
    EXPECT_NE(child.output.find("saving"), std::string::npos) << child.output;
    EXPECT_EQ(child.output.find("[  PASSED  ]"), std::string::npos) << "the child was to be killed";

    Reports reports;
    testing::internal::CaptureStdout();
    const auto loaded = TableFileManager(VelmoraAppData::root_path_of(folder), "Station").table_load();
    const std::string printed = testing::internal::GetCapturedStdout();
    auto expected = wideTable();
    EXPECT_EQ(columnNames(*loaded), columnNames(*expected));
    EXPECT_EQ(loaded->row_count(), expected->row_count());
    EXPECT_TRUE(reports.messages().empty());
    EXPECT_EQ(printed.find("will try again"), std::string::npos) << printed;
}

TEST_F(Folder, EnsureAddsTheColumnAndWritesItOnce)
{
    const std::string folder = path("ShotTable");
    TableFileManager manager(VelmoraAppData::root_path_of(folder), "Shot");
    auto t = shots();
    EXPECT_TRUE(manager.column_ensure(t, Hdr::Killed, 0));
    ASSERT_TRUE(t->column_exists(Hdr::Killed));
    EXPECT_EQ(t->column_type_of(Hdr::Killed), ColumnType::Int32);
    t->column_set_int32(Hdr::Killed, 1);
    EXPECT_TRUE(manager.column_ensure(t, Hdr::Killed, 0));
    const auto loaded = TableFileManager(VelmoraAppData::root_path_of(folder), "Shot").table_load();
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
    VELMORA_SETUP(TableFileManager(VelmoraAppData::root_path_of(merge + "/ShotTable"), "Shot").table_save(a, true));
    VELMORA_SETUP(TableFileManager(VelmoraAppData::root_path_of(merge + "/StationTable"), "Station").table_save(b, true));
    EXPECT_EQ(TableFileManager::geometry_column_list(VelmoraAppData::root_path_of(merge), true, true), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(TableFileManager::geometry_column_list(VelmoraAppData::root_path_of(merge), false, false), (std::vector<std::string>{"C", "A"}));
    EXPECT_EQ(TableFileManager::geometry_column_list(VelmoraAppData::root_path_of(merge), true, false), (std::vector<std::string>{"B", "A"}));
}

// A column read back into a table that holds it already (a window's shared
// table after a job rewrote the file): the values change in the same column
// object, whatever the stored and held types and lengths.
TEST_F(Folder, ReloadIntoAHeldColumnKeepsTheColumnObject)
{
    struct Case {
        int32_t stored;
        int32_t held;
        int64_t heldRows;
    };
    const std::vector<Case> cases = {{ColumnType::Int32, ColumnType::Int32, 12},
                                     {ColumnType::Int64, ColumnType::Int64, 12},
                                     {ColumnType::Float, ColumnType::Float, 12},
                                     {ColumnType::Double, ColumnType::Double, 12},
                                     {ColumnType::Double, ColumnType::Float, 12},
                                     {ColumnType::Double, ColumnType::Double, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.stored) + "/" + std::to_string(c.held) + "/" + std::to_string(c.heldRows));
        const std::string folder = path(("R" + std::to_string(c.stored) + std::to_string(c.held) +
                                         std::to_string(c.heldRows)).c_str());
        auto written = std::make_shared<Table>("Shot", 12);
        const int32_t w = written->column_add("X", c.stored);
        for (int64_t r = 0; r < 12; ++r) written->putInt64(static_cast<uint64_t>(r), w, 100 + r);
        TableFileManager files(VelmoraAppData::root_path_of(folder), "Shot");
        ASSERT_TRUE(files.column_save(written, "X", true));

        auto held = std::make_shared<Table>("Shot", c.heldRows);
        const int32_t h = held->column_add("X", c.held);
        for (int64_t r = 0; r < c.heldRows; ++r) held->putInt64(static_cast<uint64_t>(r), h, -1);
        const std::shared_ptr<IColumn> before = held->column_at(h);
        files.column_load(held, "X");
        EXPECT_EQ(held->column_at(h), before);
        EXPECT_EQ(held->row_count(), c.heldRows);
        for (int64_t r = 0; r < c.heldRows; ++r)
            EXPECT_EQ(held->getInt64(static_cast<uint64_t>(r), h), r < 12 ? 100 + r : -1) << r;
    }
}

// ---- whole-table saves replace the folder as one piece --------------------------------

namespace {

// Two versions of one table that differ in rows, in a column of their own
// and in every value: a mix of the two is seen at once.
std::shared_ptr<Table> version(int v)
{
    const int64_t rows = v == 1 ? 3 : 12;
    auto t = std::make_shared<Table>("Shot", rows);
    const int32_t id = t->column_add(Hdr::ShotID, ColumnType::Int32);
    const int32_t elevation = t->column_add(Hdr::Elevation, ColumnType::Float);
    const int32_t own = t->column_add(v == 1 ? "OnlyOne" : "OnlyTwo", v == 1 ? ColumnType::Double : ColumnType::Int64);
    for (int64_t r = 0; r < rows; ++r) {
        const auto row = static_cast<uint64_t>(r);
        t->putInt32(row, id, static_cast<int32_t>(1000 * v + r));
        t->putFloat(row, elevation, static_cast<float>(10 * v) + 0.5f * static_cast<float>(r));
        t->putInt64(row, own, 7 * v + r);
    }
    return t;
}

// 1 or 2 when the folder loads exactly as that version, else 0.
int loadedVersion(const std::string& folder)
{
    const auto loaded = TableFileManager(VelmoraAppData::root_path_of(folder), "Shot").table_load();
    for (int v : {1, 2}) {
        const auto expected = version(v);
        if (loaded->row_count() != expected->row_count() || columnNames(*loaded) != columnNames(*expected)) continue;
        bool same = true;
        for (int32_t c = 0; c < expected->column_count() && same; ++c)
            for (int64_t r = 0; r < expected->row_count() && same; ++r)
                same = loaded->getDouble(static_cast<uint64_t>(r), c) == expected->getDouble(static_cast<uint64_t>(r), c);
        if (same) return v;
    }
    return 0;
}

// The entries beside the table folder (hidden ones too).
std::vector<std::string> besides(const std::string& parent)
{
    std::vector<std::string> names;
    VelmoraFileSystem::instance().dir_entries(VelmoraAppData::root_path_of(parent), names);
    return names;
}

int g_stepsLeft = -1;
std::string g_failAt;

bool killAtStep(const char*)
{
    if (--g_stepsLeft == 0) ::raise(SIGKILL);
    return true;
}

bool failAtStep(const char* step) { return g_failAt != step; }

struct StepHooks {
    ~StepHooks()
    {
        TableFileManager::s_saveStep = nullptr;
        VelmoraFileSystem::dir_exchange_refused(false);
    }
};

}  // namespace

// The child of the test below: saves version 2 over the folder and is
// killed at the given step of the save.
TEST(TableFileManagerChild, SavesAndIsKilled)
{
    if (!Tarnwick::Test::isChild()) GTEST_SKIP() << "runs as a child process";
    const char* folder = std::getenv("TFM_FOLDER");
    ASSERT_NE(folder, nullptr);
    StepHooks hooks;
    g_stepsLeft = std::atoi(std::getenv("TFM_KILL_AT"));
    VelmoraFileSystem::dir_exchange_refused(std::string(std::getenv("TFM_EXCHANGE")) != "1");
    TableFileManager::s_saveStep = killAtStep;
    EXPECT_TRUE(TableFileManager(VelmoraAppData::root_path_of(folder), "Shot").table_save(version(2), true));
}

// Killed at any step, with the folder exchange or the two renames, a save
// leaves the old table or the new one, never a mix; files of the folder that
// the table does not list survive; once the switch is made, the new table.
TEST_F(Folder, SaveKilledAtAnyStepLeavesTheOldOrTheNewTable)
{
    for (const char* exchange : {"1", "0"}) {
        bool completed = false;
        bool sawNew = false;
        for (int step = 1; step < 30 && !completed; ++step) {
            SCOPED_TRACE(std::string("exchange ") + exchange + ", killed at step " + std::to_string(step));
            const std::string folder = path((std::string("K") + exchange + "_" + std::to_string(step)).c_str()) + "/ShotTable";
            ASSERT_TRUE(TableFileManager(VelmoraAppData::root_path_of(folder), "Shot").table_save(version(1), true));
            write(folder + "/notes.txt", "kept");
            const auto child = Tarnwick::Test::runSelf(
                "TableFileManagerChild.SavesAndIsKilled",
                {"TFM_FOLDER=" + folder, "TFM_KILL_AT=" + std::to_string(step), std::string("TFM_EXCHANGE=") + exchange});
            completed = !child.crashed;
            if (completed) {
                EXPECT_EQ(child.exitCode, 0) << child.output;
            }
            const int v = loadedVersion(folder);
            EXPECT_NE(v, 0) << "a table mixed of both versions";
            EXPECT_FALSE(sawNew && v == 1) << "the old table came back after the switch";
            sawNew = sawNew || v == 2;
            EXPECT_EQ(read(folder + "/notes.txt"), "kept");
            EXPECT_TRUE(TableFileManager(VelmoraAppData::root_path_of(folder), "Shot").table_save(version(1), true)) << "the next save goes on";
            EXPECT_EQ(loadedVersion(folder), 1);
            // What the killed save left beside the folder went with the
            // next save, young as it is: its claim was no running save's.
            EXPECT_EQ(besides(folder.substr(0, folder.rfind('/'))), std::vector<std::string>{"ShotTable"});
        }
        EXPECT_TRUE(completed) << "the save ends";
        EXPECT_TRUE(sawNew);
    }
}

// A save that fails at any step answers false and leaves the old table and
// the list in memory as they were, and nothing beside the folder.
TEST_F(Folder, FailedSaveKeepsTheOldTable)
{
    StepHooks hooks;
    TableFileManager::s_saveStep = failAtStep;
    struct Case {
        const char* step;
        bool exchange;
    };
    for (const Case& c : {Case{"set", true}, Case{"fulltable", true}, Case{"column", true}, Case{"lists", true},
                          Case{"carried", true}, Case{"aside", false}}) {
        SCOPED_TRACE(c.step);
        const std::string parent = path(c.step);
        const std::string folder = parent + "/StationTable";
        TableFileManager manager(VelmoraAppData::root_path_of(folder), "Shot");
        g_failAt.clear();
        ASSERT_TRUE(manager.table_save(version(1), true));
        VelmoraFileSystem::dir_exchange_refused(!c.exchange);
        g_failAt = c.step;
        Reports reports;
        EXPECT_FALSE(manager.table_save(version(2), true));
        EXPECT_EQ(reports.messages().size(), 1u);
        EXPECT_EQ(loadedVersion(folder), 1);
        EXPECT_EQ(manager.column_names(), (std::vector<std::string>{Hdr::ShotID, Hdr::Elevation, "OnlyOne"}));
        EXPECT_EQ(besides(parent), std::vector<std::string>{"StationTable"});
        VelmoraFileSystem::dir_exchange_refused(false);
    }
    EXPECT_FALSE(TableFileManager(VelmoraAppData::root_path_of(path("N")), "Shot").table_save(nullptr, true));
}

// The child of the test below: saves a large table where files may not grow
// beyond 64 kB, as on a full disk.
TEST(TableFileManagerChild, SavesOnAFullDisk)
{
    if (!Tarnwick::Test::isChild()) GTEST_SKIP() << "runs as a child process";
    const char* folder = std::getenv("TFM_FOLDER");
    ASSERT_NE(folder, nullptr);
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64 * 1024, 64 * 1024};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    auto big = version(2);
    big->set_row_count(100000);
    EXPECT_FALSE(TableFileManager(VelmoraAppData::root_path_of(folder), "Shot").table_save(big, true));
}

TEST_F(Folder, SaveOnAFullDiskKeepsTheOldTable)
{
    const std::string folder = path("Full/ShotTable");
    ASSERT_TRUE(TableFileManager(VelmoraAppData::root_path_of(folder), "Shot").table_save(version(1), true));
    const auto child = Tarnwick::Test::runSelf("TableFileManagerChild.SavesOnAFullDisk", {"TFM_FOLDER=" + folder});
    EXPECT_EQ(child.exitCode, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
    EXPECT_EQ(loadedVersion(folder), 1);
    EXPECT_EQ(besides(path("Full")), std::vector<std::string>{"ShotTable"});
}

// The child of the test below: saves the two versions in turn for a while.
TEST(TableFileManagerChild, SavesInTurn)
{
    if (!Tarnwick::Test::isChild()) GTEST_SKIP() << "runs as a child process";
    const char* folder = std::getenv("TFM_FOLDER");
    ASSERT_NE(folder, nullptr);
    TableFileManager files(VelmoraAppData::root_path_of(folder), "Shot");
    for (int i = 0; i < 12; ++i) {
        EXPECT_TRUE(files.table_save(version(1 + i % 2), true));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Loads while another thread or another process keeps saving see one
// version whole.
TEST_F(Folder, LoadsDuringSavesSeeOneVersion)
{
    for (const bool process : {false, true}) {
        SCOPED_TRACE(process ? "another process" : "another thread");
        const std::string folder = path(process ? "Process/ShotTable" : "Thread/ShotTable");
        ASSERT_TRUE(TableFileManager(VelmoraAppData::root_path_of(folder), "Shot").table_save(version(1), true));
        std::atomic<bool> stop{false};
        Tarnwick::Test::ChildResult child;
        std::thread saver([&] {
            if (process) {
                child = Tarnwick::Test::runSelf("TableFileManagerChild.SavesInTurn", {"TFM_FOLDER=" + folder});
            } else {
                TableFileManager files(VelmoraAppData::root_path_of(folder), "Shot");
                for (int i = 0; i < 12; ++i) {
                    VELMORA_SETUP(files.table_save(version(1 + i % 2), true));
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            }
            stop = true;
        });
        int loads = 0;
        int mixed = 0;
        for (; !stop; ++loads) mixed += loadedVersion(folder) == 0 ? 1 : 0;
        saver.join();
        EXPECT_EQ(mixed, 0) << loads << " loads";
        EXPECT_GT(loads, 3);
        if (process) {
            EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
        }
    }
}

// A table folder that is a link stays one: the table is stored where it
// points. Sets without a claim (of earlier versions) that killed saves left
// beside the folder go with the next save once an hour old; a young one (a
// save under way) and a link of that name stay, and what the link points to
// is never touched.
TEST_F(Folder, LinkedFoldersAndLeftovers)
{
    const std::string real = path("Elsewhere/ShotTable");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(real)));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path("Merge"))));
    const std::string link = path("Merge/ShotTable");
    ASSERT_TRUE(QFile::link(QString::fromStdString(real), QString::fromStdString(link)));
    ASSERT_TRUE(TableFileManager(VelmoraAppData::root_path_of(link), "Shot").table_save(version(1), true));
    ASSERT_TRUE(TableFileManager(VelmoraAppData::root_path_of(link), "Shot").table_save(version(2), true));
    EXPECT_TRUE(QFileInfo(QString::fromStdString(link)).isSymLink());
    EXPECT_EQ(loadedVersion(link), 2);
    EXPECT_EQ(loadedVersion(real), 2);
    EXPECT_EQ(besides(path("Merge")), std::vector<std::string>{"ShotTable"});

    const std::string parent = path("Elsewhere");
    const std::string old = std::to_string(QDateTime::currentMSecsSinceEpoch() - 2 * 3600 * 1000);
    const std::string young = std::to_string(QDateTime::currentMSecsSinceEpoch());
    for (const std::string& name : {".ShotTable.saving-" + old + "-1-0", ".ShotTable.replaced-" + old + "-1-0",
                                    ".ShotTable.saving-" + young + "-1-0"}) {
        const std::string set = parent + "/" + name;
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(set)));
        write(set + "/fulltable.bin", "x");
        for (const std::string& entry : {set + "/fulltable.bin", set})
            std::filesystem::last_write_time(entry, std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
    }
    const std::string outside = path("Outside");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(outside)));
    write(outside + "/precious", "p");
    ASSERT_TRUE(QFile::link(QString::fromStdString(outside),
                            QString::fromStdString(parent + "/.ShotTable.replaced-" + old + "-2-0")));
    ASSERT_TRUE(TableFileManager(VelmoraAppData::root_path_of(link), "Shot").table_save(version(1), true));
    EXPECT_EQ(besides(parent), (std::vector<std::string>{".ShotTable.replaced-" + old + "-2-0",
                                                         ".ShotTable.saving-" + young + "-1-0", "ShotTable"}));
    EXPECT_EQ(read(outside + "/precious"), "p");
    EXPECT_EQ(loadedVersion(link), 1);
}

// A table folder that is a link leading out of the data root is not the
// table's: its files are not read (no empty table stands in for it), it is
// told once, and no save writes through it.
TEST_F(Folder, AFolderLinkedOutOfTheDataRootIsRefusedNotEmpty)
{
    const Tarnwick::Test::DataRootKnown root;
    const std::string folder = path("Linked");
    VELMORA_SETUP(TableFileManager(VelmoraAppData::root_path_of(folder), "Shot").table_save(shots(), true));
    QTemporaryDir outside(QString::fromStdString(Tarnwick::Test::testHome() + "/outside-XXXXXX"));
    Tarnwick::Test::damageApply(Tarnwick::Test::Damage::LinkedOut, folder, outside.path().toStdString());
    const auto before = Tarnwick::Test::folderBytes(outside.path().toStdString());

    Reports reports;
    TableFileManager manager(VelmoraAppData::root_path_of(folder), "Shot");
    EXPECT_EQ(manager.table_load()->column_count(), 0);
    EXPECT_TRUE(manager.list_damaged());
    EXPECT_EQ(manager.table_load()->column_count(), 0);
    EXPECT_EQ(reports.messages().size(), 1u) << ::testing::PrintToString(reports.messages());
    EXPECT_TRUE(reports.any("is reached through the link " + folder));
    EXPECT_FALSE(manager.table_save(shots(), true));
    EXPECT_EQ(Tarnwick::Test::folderBytes(outside.path().toStdString()), before);
}

// A save sweeps what killed saves of its folder left (their claims' folders
// and lock files), and leaves the claims of other builds and other tables
// in the parent to their own sweeps.
TEST_F(Folder, ASaveSweepsOnlyTheClaimsOfItsFolder)
{
    const std::string parent = path("Shared");
    ASSERT_TRUE(TableFileManager(VelmoraAppData::root_path_of(parent + "/ShotTable"), "Shot").table_save(version(1), true));
    const std::vector<std::string> others{".Other.build_lock", ".Other.building", ".StationTable.set-1.build_lock",
                                          ".StationTable.set-1.building"};
    for (const std::string& key : {std::string("Other"), std::string("StationTable.set-1"),
                                   std::string("ShotTable.set-1")}) {
        write(parent + "/." + key + ".build_lock", "");
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(parent + "/." + key + ".building")));
        write(parent + "/." + key + ".building/fulltable.bin", "x");
    }
    ASSERT_TRUE(TableFileManager(VelmoraAppData::root_path_of(parent + "/ShotTable"), "Shot").table_save(version(2), true));
    std::vector<std::string> expected = others;
    expected.push_back("ShotTable");
    EXPECT_EQ(besides(parent), expected);
    EXPECT_EQ(loadedVersion(parent + "/ShotTable"), 2);
}

// Killed between the two renames of a file system without the exchange: the
// folder is missing, and the next manager finishes the switch.
TEST_F(Folder, MissingFolderBetweenTheRenamesIsCompleted)
{
    const std::string folder = path("Swap/ShotTable");
    ASSERT_TRUE(TableFileManager(VelmoraAppData::root_path_of(folder), "Shot").table_save(version(1), true));
    const std::string tag = std::to_string(QDateTime::currentMSecsSinceEpoch()) + "-5-0";
    const std::string saving = path("Swap") + "/.ShotTable.saving-" + tag;
    ASSERT_TRUE(TableFileManager(VelmoraAppData::root_path_of(saving), "Shot").table_save(version(2), true));
    const std::string replaced = path("Swap") + "/.ShotTable.replaced-" + tag;
    ASSERT_TRUE(QDir().rename(QString::fromStdString(folder), QString::fromStdString(replaced)));
    EXPECT_EQ(loadedVersion(folder), 2);
    EXPECT_TRUE(TableFileManager(VelmoraAppData::root_path_of(folder), "Shot").table_save(version(1), true));
    EXPECT_EQ(loadedVersion(folder), 1);
}

// The folder and the files that a save writes anew keep their permissions.
TEST_F(Folder, SaveKeepsPermissions)
{
    namespace sf = std::filesystem;
    const std::string folder = path("Shared/ShotTable");
    ASSERT_TRUE(TableFileManager(VelmoraAppData::root_path_of(folder), "Shot").table_save(version(1), true));
    const auto folderMode = sf::perms::owner_all | sf::perms::group_all | sf::perms::others_read;
    const auto fileMode = sf::perms::owner_read | sf::perms::owner_write | sf::perms::group_read |
                          sf::perms::group_write;
    sf::permissions(folder, folderMode);
    sf::permissions(folder + "/ShotID_column.bin", fileMode);
    ASSERT_TRUE(TableFileManager(VelmoraAppData::root_path_of(folder), "Shot").table_save(version(2), true));
    EXPECT_EQ(sf::status(folder).permissions(), folderMode);
    EXPECT_EQ(sf::status(folder + "/ShotID_column.bin").permissions(), fileMode);
    EXPECT_EQ(loadedVersion(folder), 2);
}

TEST_F(Folder, ReadTableReturnsTheStoredTableAndAnEmptyOneForAMissingFolder)
{
    const std::string folder = path("ShotTable");
    {
        Reports reports;
        VELMORA_SETUP(TableFileManager(VelmoraAppData::root_path_of(folder), "Shot").table_save(shots(), true));
    }
    const auto loaded = TableFileManager::read_table(VelmoraAppData::root_path_of(folder), "Shot");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->m_name, "Shot");
    EXPECT_EQ(loaded->row_count(), 3);
    EXPECT_DOUBLE_EQ(loaded->getDouble(2, loaded->column_index(Hdr::Easting, -1)), 400002.25);

    Reports reports;
    const auto missing = TableFileManager::read_table(VelmoraAppData::root_path_of(path("none/StationTable")), "Station");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->row_count(), 0);
    EXPECT_EQ(missing->column_count(), 0);
    EXPECT_FALSE(reports.any("Path not valid"));
}

namespace {

// Text cells that a stored form could lose: empty, non-ASCII UTF-8, a comma,
// a line feed, and growth's "0".
const std::vector<std::string> kTexts = {"", "Grüße, 東京", "a,b", "line1\nline2", "0"};

std::shared_ptr<Table> textTable()
{
    auto t = std::make_shared<Table>("Shot", static_cast<int64_t>(kTexts.size()));
    const int32_t id = t->column_add(Hdr::ShotID, ColumnType::Int32);
    const int32_t label = t->column_add("Label", ColumnType::Text);
    for (size_t r = 0; r < kTexts.size(); ++r) {
        t->putInt32(r, id, static_cast<int32_t>(r + 1));
        t->putString(r, label, kTexts[r]);
    }
    return t;
}

// FNV-1a of a file's bytes, to pin stored forms.
uint64_t digest(const std::string& bytes)
{
    uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ULL;
    return h;
}

}  // namespace

// A text column is stored and read back whole through every form of the
// folder.
TEST_F(Folder, TextColumnComesBackThroughEveryForm)
{
    struct Case {
        const char* form;
        std::shared_ptr<Table> (*store)(const std::string& folder);
    };
    const Case cases[] = {
        {"table_save, table_load",
         [](const std::string& folder) {
             EXPECT_TRUE(TableFileManager(VelmoraAppData::root_path_of(folder), "Shot").table_save(textTable(), true));
             return TableFileManager(VelmoraAppData::root_path_of(folder), "Shot").table_load();
         }},
        {"table_save, fulltable.bin",
         [](const std::string& folder) {
             EXPECT_TRUE(TableFileManager(VelmoraAppData::root_path_of(folder), "Shot").table_save(textTable(), true));
             return VelmoraFileSystem::instance().table_read(
                 VelmoraAppData::root_path_of(folder).child("fulltable.bin"));
         }},
        // A text column alone: its strings are the rows (no array padding).
        {"column_save, column_list",
         [](const std::string& folder) {
             EXPECT_TRUE(TableFileManager(VelmoraAppData::root_path_of(folder), "Shot").column_save(textTable(), "Label", true));
             return TableFileManager(VelmoraAppData::root_path_of(folder), "Shot").column_list({"Label"});
         }},
        {"column_save, column_load over the column held",
         [](const std::string& folder) {
             EXPECT_TRUE(TableFileManager(VelmoraAppData::root_path_of(folder), "Shot").column_save(textTable(), "Label", true));
             auto t = textTable();
             for (uint64_t r = 0; r < kTexts.size(); ++r) t->putString(r, t->column_index("Label", -1), "x");
             TableFileManager(VelmoraAppData::root_path_of(folder), "Shot").column_load(t, "Label");
             return t;
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        Reports reports;
        const auto loaded = c.store(path(("T" + std::to_string(n++)).c_str()));
        EXPECT_TRUE(reports.messages().empty());
        ASSERT_TRUE(loaded);
        ASSERT_EQ(loaded->row_count(), static_cast<int64_t>(kTexts.size()));
        ASSERT_EQ(loaded->column_type_of("Label"), ColumnType::Text);
        const int32_t label = loaded->column_index("Label", -1);
        const int32_t id = loaded->column_index(Hdr::ShotID, -1);
        for (size_t r = 0; r < kTexts.size(); ++r) {
            EXPECT_EQ(loaded->getString(r, label), kTexts[r]) << r;
            if (id >= 0) {
                EXPECT_EQ(loaded->getInt32(r, id), static_cast<int32_t>(r + 1)) << r;
            }
        }
    }
}

// A table without text columns is stored as ever, byte for byte.
TEST_F(Folder, NumericTableFilesKeepTheirBytes)
{
    const std::string folder = path("ShotTable");
    auto t = std::make_shared<Table>("Shot", 3);
    const int32_t a = t->column_add(Hdr::ShotID, ColumnType::Int32);
    const int32_t b = t->column_add(Hdr::Counter, ColumnType::Int64);
    const int32_t c = t->column_add(Hdr::Elevation, ColumnType::Float);
    const int32_t d = t->column_add(Hdr::Easting, ColumnType::Double);
    for (uint64_t r = 0; r < 3; ++r) {
        t->putInt32(r, a, static_cast<int32_t>(r) - 1);
        t->putInt64(r, b, 5000000000LL + static_cast<int64_t>(r));
        t->putFloat(r, c, 0.5f * static_cast<float>(r));
        t->putDouble(r, d, 400000.25 - static_cast<double>(r));
    }
    ASSERT_TRUE(TableFileManager(VelmoraAppData::root_path_of(folder), "Shot").table_save(t, true));
    struct Stored {
        const char* file;
        size_t size;
        uint64_t digest;
    };
    for (const Stored& s : {Stored{"fulltable.bin", 35887, 12218838571386935730ULL},
                            Stored{"columns.bin", 4668, 8884224057468016211ULL},
                            Stored{"columns.csv", 51, 15348220508641558485ULL},
                            Stored{"ShotID_column.bin", 76, 11358163506095632020ULL},
                            Stored{"Counter_column.bin", 120, 2309703297510060753ULL},
                            Stored{"Elevation_column.bin", 48, 8291734948740929597ULL},
                            Stored{"Easting_column.bin", 60, 14586418475059117696ULL}}) {
        const std::string bytes = read(folder + "/" + s.file);
        EXPECT_EQ(bytes.size(), s.size) << s.file;
        EXPECT_EQ(digest(bytes), s.digest) << s.file;
    }
}

// A column list read damaged is reported once and never written over: the
// columns it named keep their files, a column saved meanwhile does not
// replace the list, and a whole new table set writes a sound list again.
TEST_F(Folder, ADamagedColumnListIsNeverWrittenOver)
{
    const std::string folder = path("ShotTable");
    VELMORA_SETUP(TableFileManager(VelmoraAppData::root_path_of(folder), "Shot").table_save(shots(), true));
    const std::string list = read(folder + "/columns.bin");
    // As in a window, which remembers the damaged files it reported.
    DamagedFiles::instance().setRemembering(true);
    for (const std::string& damaged : {list.substr(0, list.size() / 2), list.substr(0, 12) + std::string(40, 'x')}) {
        SCOPED_TRACE(damaged.size());
        write(folder + "/columns.bin", damaged);
        const std::set<std::string> before = files(folder);
        Reports reports;
        TableFileManager files1(VelmoraAppData::root_path_of(folder), "Shot");
        TableFileManager files2(VelmoraAppData::root_path_of(folder), "Shot");
        EXPECT_EQ(reports.messages().size(), 1u) << "reported once, whichever manager reads it first";
        ASSERT_FALSE(reports.messages().empty());
        EXPECT_NE(reports.messages()[0].find("column list of table Shot"), std::string::npos);
        auto more = shots();
        more->column_set_double("Extra", 1.0);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(files1.column_save(more, "Extra", true));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(read(folder + "/columns.bin"), damaged);
        for (const std::string& name : before) EXPECT_TRUE(files(folder).count(name)) << name;
    }
    DamagedFiles::instance().setRemembering(false);
    // Nothing of the table is written or removed before the user repairs the
    // list: a whole-table save, a column save over a listed column and a
    // removal leave every file byte for byte.
    std::map<std::string, std::string> stored;
    for (const std::string& name : files(folder)) stored[name] = read(folder + "/" + name);
    TableFileManager again(VelmoraAppData::root_path_of(folder), "Shot");
    ASSERT_TRUE(again.list_damaged());
    testing::internal::CaptureStdout();
    EXPECT_FALSE(again.table_save(shots(), true));
    EXPECT_FALSE(again.column_save(shots(), "Elevation", true));
    again.column_remove("Easting", true);
    testing::internal::GetCapturedStdout();
    std::map<std::string, std::string> after;
    for (const std::string& name : files(folder)) after[name] = read(folder + "/" + name);
    EXPECT_EQ(after, stored);
    // The deliberate repair: a whole new set writes its own list.
    again.list_repair();
    EXPECT_TRUE(again.table_save(shots(), true));
    EXPECT_FALSE(again.list_damaged());
    EXPECT_EQ(namesOf(TableFileManager(VelmoraAppData::root_path_of(folder), "Shot").table_load()->column_names()), namesOf(shots()->column_names()));
}

// Below a data root a table folder reached through a link that leads out of
// the root is refused, whether the link is the folder itself (which a
// whole-table save otherwise resolves to take its place) or a folder above
// it: no save writes there, a load reads nothing from there, and the refusal
// names the link. A link that stays inside the root is still followed.
TEST(TableFileManagerLinks, AFolderReachedThroughALinkOutOfTheRootIsRefused)
{
    QTemporaryDir home;
    QTemporaryDir outside;
    const std::string root = home.path().toStdString();
    const std::string away = outside.path().toStdString();
    const auto q = [](const std::string& p) { return QString::fromStdString(p); };
    VelmoraFileSystem::instance().data_roots_set({root});
    struct Case {
        const char* what;
        std::string link;
        std::string target;
        std::string table;
        bool leadsOut;
    };
    const std::vector<Case> cases = {
        {"the table folder", root + "/Merges/A/ShotTable", away + "/ShotTable", root + "/Merges/A/ShotTable", true},
        {"the merge folder", root + "/Merges/B", away + "/B", root + "/Merges/B/ShotTable", true},
        {"inside the root", root + "/Merges/C/ShotTable", root + "/Kept/ShotTable", root + "/Merges/C/ShotTable",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir().mkpath(q(c.target)));
        ASSERT_TRUE(QDir().mkpath(q(QFileInfo(q(c.link)).path().toStdString())));
        ASSERT_TRUE(QFile::link(q(c.target), q(c.link)));
        if (c.leadsOut) {
            // What lies there already is no table of the root's.
            ASSERT_TRUE(TableFileManager(VelmoraAppData::root_path_of(c.target), "Shot").table_save(shots(), true));
        }
        const auto before = Tarnwick::Test::folderBytes(away);
        Reports reports;
        testing::internal::CaptureStdout();
        const bool saved = TableFileManager(VelmoraAppData::root_path_of(c.table), "Shot").table_save(shots(), true);
        TableFileManager columns(VelmoraAppData::root_path_of(c.table), "Shot");
        const bool columnSaved = columns.column_save(shots(), "Label", true);
        const int64_t rows = TableFileManager::read_table(VelmoraAppData::root_path_of(c.table), "Shot")->row_count();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(saved, !c.leadsOut);
        EXPECT_EQ(columnSaved, !c.leadsOut);
        EXPECT_EQ(rows, c.leadsOut ? 0 : 3);
        EXPECT_EQ(Tarnwick::Test::folderBytes(away), before);
        if (c.leadsOut) {
            EXPECT_TRUE(reports.any("is reached through the link " + c.link))
                << ::testing::PrintToString(reports.messages());
        }
    }
    VelmoraFileSystem::instance().data_roots_set({});
}
