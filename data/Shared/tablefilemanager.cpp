#include "data/Shared/tablefilemanager.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <iostream>
#include <set>
#include <system_error>
#include <thread>

namespace Tarnwick {

namespace {

const char* kSource = "data/Shared/tablefilemanager";

constexpr const char* kName = "Name";
constexpr const char* kType = "Type";
constexpr const char* kRows = "Rows";

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// A column name that may become part of a file name; others are reported.
bool columnNameAccepted(const std::string& name)
{
    if (path_name_valid(name)) return true;
    VELMORA_REPORT("Refused column name for a file: \"" + name + "\"");
    return false;
}

// Makes the array stored in the buffer the table's column `name`; its length.
template <typename A>
int64_t columnFromBuffer(Table& table, const std::string& name, const std::shared_ptr<Buffer>& buffer,
                         void (Table::*take)(const std::string&, const std::shared_ptr<A>&))
{
    auto array = std::make_shared<A>(buffer);
    (table.*take)(name, array);
    return static_cast<int64_t>(array->length);
}

// Reads one column file into the table; the length of the array read, or -1
// when nothing was added (missing or empty file, a type without a file form).
int64_t loadColumnFile(const std::shared_ptr<Table>& table, const std::string& name, int32_t type,
                       const std::string& path)
{
    if (!table || fs().file_size(path) <= 0) return -1;
    bool ok = false;
    const auto buffer = fs().buffer_read_file(path, &ok);
    if (!ok) return -1;
    buffer->m_position = 0;
    switch (type) {
    case ColumnType::Int64:
        return columnFromBuffer(*table, name, buffer, &Table::column_from_array_int64);
    case ColumnType::Int32:
        return columnFromBuffer(*table, name, buffer, &Table::column_from_array_int32);
    case ColumnType::Float:
        return columnFromBuffer(*table, name, buffer, &Table::column_from_array_float);
    case ColumnType::Double:
        return columnFromBuffer(*table, name, buffer, &Table::column_from_array_double);
    default:
        return -1;
    }
}

}  // namespace

// The job of one load thread of `table_load`.
struct TFM_ColumnAccess {
    std::shared_ptr<Table> m_table;
    std::string m_name;
    int32_t m_type = 0;
    std::string m_path;
    // The stored row count, -1 when the list holds none.
    int64_t m_storedRows = -1;
    // The length read, -1 when nothing was added.
    int64_t m_length = -1;

    void run() { m_length = loadColumnFile(m_table, m_name, m_type, m_path); }
    // The rows this column vouches for: the stored count, else the length.
    int64_t rows() const { return m_storedRows >= 0 ? m_storedRows : m_length; }
};

bool TableFileManager::isGeometryColumn(const std::string& name)
{
    static const std::set<std::string> kGeometry = {
        Hdr::Easting,    Hdr::Northing,    Hdr::Elevation,          Hdr::Easting_Initial, Hdr::Northing_Initial,
        Hdr::Elevation_Initial, Hdr::Killed, Hdr::Polarity,         Hdr::LineNumber,      Hdr::PointNumber,
        Hdr::PointIndex, Hdr::Depth,       Hdr::WaterDepth,         Hdr::Uphole,          Hdr::Fold,
        Hdr::MaxOffset,  Hdr::MinOffset,   Hdr::Datum_Intermediate, Hdr::Datum_Final,     Hdr::DirectionMoved,
        Hdr::DistanceMoved};
    return kGeometry.count(name) != 0;
}

TableFileManager::TableFileManager(const std::string& folder, const std::string& tableName, bool excludeGeometry)
    : m_excludeGeometry(excludeGeometry), m_folder(folder), m_tableName(tableName)
{
    if (folder.empty() || !fs().dir_create(folder)) return;
    m_valid = true;
    m_pathFullTable = folder + "/fulltable.bin";
    m_pathColumnsCsv = folder + "/columns.csv";
    m_pathColumnsBin = folder + "/columns.bin";
    list_reload();
}

void TableFileManager::list_reload()
{
    if (fs().file_exists(m_pathColumnsBin)) m_columns = fs().table_read(m_pathColumnsBin);
    if (!m_columns) m_columns = std::make_shared<Table>("Columns", 0);
    m_colName = m_columns->column_add(kName, ColumnType::Text);
    m_colType = m_columns->column_add(kType, ColumnType::Int32);
    // A list written before the row counts were kept: -1, not known.
    const bool rowsKept = m_columns->column_exists(kRows);
    m_colRows = m_columns->column_add(kRows, ColumnType::Int64);
    if (!rowsKept)
        for (int64_t r = 0; r < m_columns->row_count(); ++r)
            m_columns->putInt64(static_cast<uint64_t>(r), m_colRows, -1);
}

void TableFileManager::list_save(bool writeCsv)
{
    fs().table_save(m_pathColumnsBin, m_columns);
    if (writeCsv) Table::exportCSV(m_columns, m_pathColumnsCsv);
}

int64_t TableFileManager::list_rows(int64_t row)
{
    const int64_t rows = m_columns->getInt64(static_cast<uint64_t>(row), m_colRows);
    return rows >= 0 ? rows : -1;
}

int64_t TableFileManager::load_listed(const std::shared_ptr<Table>& table, int64_t row)
{
    const std::string name = m_columns->getString(static_cast<uint64_t>(row), m_colName);
    if (!table || !columnNameAccepted(name)) return -1;
    const int64_t before = table->row_count();
    const int64_t length =
        loadColumnFile(table, name, m_columns->getInt32(static_cast<uint64_t>(row), m_colType), column_file(name));
    const int64_t stored = list_rows(row);
    if (length >= 0 && stored >= 0 && table->row_count() > std::max(before, stored))
        table->set_row_count(std::max(before, stored));
    return length;
}

std::vector<std::string> TableFileManager::column_names()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<std::string> names;
    if (!m_valid) {
        VELMORA_REPORT("Path not valid");
        return names;
    }
    for (int64_t r = 0; r < m_columns->row_count(); ++r)
        names.push_back(m_columns->getString(static_cast<uint64_t>(r), m_colName));
    return names;
}

std::vector<std::string> TableFileManager::column_names_of(const std::string& folder, const std::string& tableName)
{
    return TableFileManager(folder, tableName, false).column_names();
}

std::vector<std::string> TableFileManager::geometry_column_list(const std::string& mergeFolder, bool shots,
                                                                bool stations)
{
    const std::string shotFolder = mergeFolder + "/ShotTable";
    const std::string stationFolder = mergeFolder + "/StationTable";
    if (!shots) return column_names_of(stationFolder, Hdr::Station);
    if (!stations) return column_names_of(shotFolder, Hdr::Shot);
    std::vector<std::string> names = column_names_of(shotFolder, Hdr::Shot);
    for (const std::string& name : column_names_of(stationFolder, Hdr::Station))
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

bool TableFileManager::column_save(const std::shared_ptr<Table>& table, const std::string& name, bool writeLists)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!table) {
        std::cout << "TableFileManager::column_save null " << name << std::endl;
        return false;
    }
    if (!m_valid) {
        VELMORA_REPORT("Path not valid");
        return false;
    }
    if (!table->column_exists(name)) return false;
    if (m_excludeGeometry && isGeometryColumn(name)) return false;
    if (!columnNameAccepted(name)) return false;

    const int32_t type = table->column_type_of(name);
    auto buffer = std::make_shared<Buffer>(400);
    switch (type) {
    case ColumnType::Int64:
        table->column_array_int64(name)->serialize(buffer);
        break;
    case ColumnType::Double:
        table->column_array_double(name)->serialize(buffer);
        break;
    case ColumnType::Float:
        table->column_array_float(name)->serialize(buffer);
        break;
    case ColumnType::Int32:
        table->column_array_int32(name)->serialize(buffer);
        break;
    default:
        break;
    }
    if (buffer->position() <= 5) {
        VELMORA_REPORT("Bad type??");
        return false;
    }
    fs().buffer_save_file(column_file(name), buffer, true);

    const int64_t rows = table->row_count();
    bool found = false;
    bool changed = false;
    for (int64_t r = 0; r < m_columns->row_count(); ++r) {
        const auto row = static_cast<uint64_t>(r);
        if (m_columns->getString(row, m_colName) != name) continue;
        found = true;
        if (m_columns->getInt32(row, m_colType) != type) {
            m_columns->putInt32(row, m_colType, type);
            changed = true;
        }
        if (m_columns->getInt64(row, m_colRows) != rows) {
            m_columns->putInt64(row, m_colRows, rows);
            changed = true;
        }
    }
    if (!found) {
        const auto row = static_cast<uint64_t>(m_columns->addRow());
        m_columns->putString(row, m_colName, name);
        m_columns->putInt32(row, m_colType, type);
        m_columns->putInt64(row, m_colRows, rows);
        changed = true;
    }
    if (changed && writeLists) list_save(true);
    return true;
}

void TableFileManager::column_load(const std::shared_ptr<Table>& table, const std::string& name)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_valid) {
        VELMORA_REPORT("Path not valid");
        return;
    }
    if (m_excludeGeometry && isGeometryColumn(name)) return;
    list_reload();
    for (int64_t r = 0; r < m_columns->row_count(); ++r)
        if (m_columns->getString(static_cast<uint64_t>(r), m_colName) == name) {
            load_listed(table, r);
            return;
        }
}

std::shared_ptr<Table> TableFileManager::column_list(const std::vector<std::string>& names)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto table = std::make_shared<Table>(m_tableName, 0);
    if (!m_valid) {
        VELMORA_REPORT("Path not valid");
        return table;
    }
    list_reload();
    std::set<std::string> loaded;
    for (int64_t r = 0; r < m_columns->row_count(); ++r) {
        const std::string name = m_columns->getString(static_cast<uint64_t>(r), m_colName);
        if (std::find(names.begin(), names.end(), name) == names.end() || loaded.count(name)) continue;
        if (m_excludeGeometry && isGeometryColumn(name)) continue;
        loaded.insert(name);
        load_listed(table, r);
    }
    return table;
}

std::shared_ptr<Table> TableFileManager::table_load()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto table = std::make_shared<Table>(m_tableName, 0);
    if (!m_valid) {
        VELMORA_REPORT("Path not valid");
        return table;
    }
    list_reload();
    std::vector<std::shared_ptr<TFM_ColumnAccess>> jobs;
    std::vector<std::thread> threads;
    for (int64_t r = 0; r < m_columns->row_count(); ++r) {
        const auto row = static_cast<uint64_t>(r);
        const std::string name = m_columns->getString(row, m_colName);
        if (m_excludeGeometry && isGeometryColumn(name)) continue;
        if (!columnNameAccepted(name)) continue;
        auto job = std::make_shared<TFM_ColumnAccess>();
        job->m_table = table;
        job->m_name = name;
        job->m_type = m_columns->getInt32(row, m_colType);
        job->m_path = column_file(name);
        job->m_storedRows = list_rows(r);
        jobs.push_back(job);
        try {
            threads.emplace_back(&TFM_ColumnAccess::run, job);
        } catch (const std::system_error&) {
            // No thread to be had: this column is read here instead.
            VELMORA_REPORT("cannot start a load thread");
            job->run();
        }
    }
    for (auto& thread : threads) thread.join();

    // The row count the columns vouch for; array minimum lengths do not add
    // rows.
    int64_t rows = -1;
    for (const auto& job : jobs)
        if (job->m_length >= 0) rows = std::max(rows, job->rows());
    if (rows >= 0 && rows < table->row_count()) table->set_row_count(rows);
    return table;
}

void TableFileManager::table_save(const std::shared_ptr<Table>& table, bool keepStatics)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!table) return;
    if (!m_valid) {
        VELMORA_REPORT("Path not valid");
        return;
    }
    fs().table_save(m_pathFullTable, table);
    m_columns->set_row_count(0);
    for (int32_t c = 0; c < table->column_count(); ++c) {
        const std::string name = table->column_name(c);
        if (m_excludeGeometry && isGeometryColumn(name)) continue;
        if (!keepStatics && name.compare(0, 7, "Statics") == 0) continue;
        column_save(table, name, false);
    }
    list_save(true);
}

void TableFileManager::column_ensure(const std::shared_ptr<Table>& table, const std::string& name, int32_t value)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!table) return;
    if (!m_valid) {
        VELMORA_REPORT("Path not valid");
        return;
    }
    if (!table->column_exists(name)) table->column_set_int32(name, value);
    if (!columnNameAccepted(name)) return;
    if (!fs().file_exists(column_file(name))) column_save(table, name, true);
}

void TableFileManager::column_remove(const std::string& name, bool writeCsv)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_valid) {
        VELMORA_REPORT("Path not valid");
        return;
    }
    if (!columnNameAccepted(name)) return;
    const std::string file = column_file(name);
    if (fs().file_exists(file)) fs().file_remove(file);
    auto kept = std::make_shared<Table>("Columns", 0);
    const int32_t keptName = kept->column_add(kName, ColumnType::Text);
    const int32_t keptType = kept->column_add(kType, ColumnType::Int32);
    const int32_t keptRows = kept->column_add(kRows, ColumnType::Int64);
    bool dropped = false;
    for (int64_t r = 0; r < m_columns->row_count(); ++r) {
        const auto row = static_cast<uint64_t>(r);
        const std::string listed = m_columns->getString(row, m_colName);
        if (listed == name) {
            dropped = true;
            continue;
        }
        const auto k = static_cast<uint64_t>(kept->addRow());
        kept->putString(k, keptName, listed);
        kept->putInt32(k, keptType, m_columns->getInt32(row, m_colType));
        kept->putInt64(k, keptRows, m_columns->getInt64(row, m_colRows));
    }
    if (!dropped) return;
    m_columns = kept;
    m_colName = keptName;
    m_colType = keptType;
    m_colRows = keptRows;
    fs().table_save(m_pathColumnsBin, m_columns);
    if (writeCsv) Table::exportCSV(m_columns, m_pathColumnsCsv);
}

}  // namespace Tarnwick
