// The geometry edits of a merge: moves, kills, polarity flips, initial
// positions, column copies and merges, residual-statics clean-up, the record
// of the modifications and the coordinate disguise.
#include "data/ProgramLogic/program_merge.h"

#include "data/AANS/aans_model.h"
#include "data/DelayTime/model_dt.h"
#include "data/Gather/gather.h"
#include "data/Gather/tools_gather.h"
#include "data/Shared/bounds.h"
#include "data/Shared/coordinate_disguise.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/exportfolder.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/VNS/tomovns.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

namespace Tarnwick {

namespace {

const char* kSource = "data/ProgramLogic/program_merge";

constexpr double kPi = 3.1415926;

// A residual-statics run leaves columns of these names and prefixes.
bool residualStaticsColumn(const std::string& name)
{
    static const char* const kNames[] = {"ActualStatic", "ActualDifference", "ActualChange"};
    static const char* const kPrefixes[] = {"Statics_XC_",    "XC_Count_",    "XC_Error_",  "Statics_TTC_",
                                            "TTC_Count_",     "TTC_Error_",   "Statics_Pilot_", "Pilot_Count_",
                                            "Pilot_Error_",   "Residual_Statics"};
    for (const char* n : kNames)
        if (name == n) return true;
    for (const char* p : kPrefixes)
        if (name.compare(0, std::char_traits<char>::length(p), p) == 0) return true;
    return false;
}

void reportBadID(int64_t id)
{
    ErrorReporter::instance().report("Bad ID", __LINE__, kSource);
    std::cout << "Program_Merge Bad ID " << id << std::endl;
}

// The columns a move writes.
const std::vector<std::string> kMoveColumns = {Hdr::Easting, Hdr::Northing, Hdr::DistanceMoved, Hdr::DirectionMoved};

}  // namespace

// ============================================================================
// Look-ups
// ============================================================================

bool Program_Merge::row_of_id(Table& table, int64_t id, int64_t& row)
{
    auto it = table.m_mapID.find(id);
    if (it == table.m_mapID.end()) {
        table.prepMapIDForLookup();
        it = table.m_mapID.find(id);
        if (it == table.m_mapID.end()) return false;
    }
    row = it->second;
    return row >= 0 && row < table.row_count();
}

std::shared_ptr<TableFileManager> Program_Merge::table_files(const Table& table) const
{
    if (table.m_name == Hdr::Shot) return m_shotTableFiles;
    if (table.m_name == Hdr::Station) return m_stationTableFiles;
    return nullptr;
}

const ColumnKeeper* Program_Merge::flags_keeper(const Table& table) const
{
    if (&table == m_shotTempTable.get()) return m_shotFlags.get();
    if (&table == m_stationTempTable.get()) return m_stationFlags.get();
    return nullptr;
}

bool Program_Merge::id_column_name(const std::string& name)
{
    return !name.empty() && name != Hdr::ShotID && name != Hdr::StationID;
}

bool Program_Merge::flag_column_name(const std::string& name)
{
    return string_equal_nocase(name, Hdr::Killed) || string_equal_nocase(name, Hdr::Polarity);
}

// ============================================================================
// Moves
// ============================================================================

bool Program_Merge::gather_move_point(const std::shared_ptr<Gather>& gather, int64_t id,
                                      const std::shared_ptr<Table>& table, const char* side)
{
    const std::string idName = std::string(side) + "ID";
    if (!gather || gather->traceCount() == 0 || !gather->m_dictionary->exists(side, idName)) return false;
    if (!table) return false;
    int64_t row = -1;
    if (!row_of_id(*table, id, row)) return false;
    const auto r = static_cast<uint64_t>(row);
    const double easting = table->getDouble(r, table->column_add(Hdr::Easting, ColumnType::Double));
    const double northing = table->getDouble(r, table->column_add(Hdr::Northing, ColumnType::Double));

    // Each index under its own hold of the gather's mutex.
    const int32_t hID = GatherDictionary::findIndex(gather, side, idName, 3);
    const int32_t hE = GatherDictionary::findIndex(gather, side, Hdr::Easting, 6);
    const int32_t hN = GatherDictionary::findIndex(gather, side, Hdr::Northing, 6);
    bool changed = false;
    const int32_t traces = gather->traceCount();
    for (int32_t i = 0; i < traces; ++i) {
        const auto trace = gather->getTrace(i, false);
        if (trace->getHeaderInt64(hID) != id) continue;
        trace->setHeader(hE, easting);
        trace->setHeader(hN, northing);
        changed = true;
    }
    if (changed) Tools_Gather::computeOffsetAndAzimuth(gather, false);
    return changed;
}

bool Program_Merge::geometry_move_shot(const std::shared_ptr<Gather>& gather, int64_t id)
{
    return gather_move_point(gather, id, shots_owned(), Hdr::Shot);
}

bool Program_Merge::geometry_move_station(const std::shared_ptr<Gather>& gather, int64_t id)
{
    return gather_move_point(gather, id, stations_owned(), Hdr::Station);
}

int64_t Program_Merge::geometry_move_point(const std::shared_ptr<const Table>& handle, int64_t id, double easting,
                                           double northing, bool save)
{
    const std::shared_ptr<Table> table = owned(handle);
    if (!table) return -1;
    Table& t = *table;
    int64_t row = -1;
    // An unknown ID moves nothing: its row would otherwise be taken as row 0.
    if (!row_of_id(t, id, row)) return -1;
    t.putDoubleByID(id, Hdr::Easting, easting);
    t.putDoubleByID(id, Hdr::Northing, northing);
    const GeometryTable view(table);
    const auto r = static_cast<int32_t>(row);
    t.putDoubleByID(id, Hdr::DistanceMoved, view.distance_moved(r));
    t.putDoubleByID(id, Hdr::DirectionMoved, view.direction_moved(r));
    // A failed save is kept for `saveFailure`; the notifications answer it.
    if (save) static_cast<void>(columns_save(table, table_files(t), kMoveColumns));
    return row;
}

bool Program_Merge::notify_shot_moved(int64_t id, double easting, double northing, bool save)
{
    const auto table = shots_owned();
    const bool moved = geometry_move_point(table, id, easting, northing, false) >= 0;
    const bool stored = !save || !moved || columns_save(table, m_shotTableFiles, kMoveColumns);
    Q_EMIT signal_shot_moved(id);
    Q_EMIT signal_paint_basemaps();
    return stored;
}

bool Program_Merge::notify_station_moved(int64_t id, double easting, double northing, bool save)
{
    const auto table = stations_owned();
    const bool moved = geometry_move_point(table, id, easting, northing, false) >= 0;
    const bool stored = !save || !moved || columns_save(table, m_stationTableFiles, kMoveColumns);
    Q_EMIT signal_station_moved(id);
    Q_EMIT signal_paint_basemaps();
    return stored;
}

bool Program_Merge::geometry_reset_to_initial()
{
    if (!valid()) return true;
    const auto shots = shots_owned();
    const auto stations = stations_owned();
    for (const auto& t : {shots, stations}) {
        t->column_copy(Hdr::Easting_Initial, Hdr::Easting);
        t->column_copy(Hdr::Northing_Initial, Hdr::Northing);
    }
    const std::vector<std::string> columns = {Hdr::Easting, Hdr::Northing};
    const bool stored = columns_save(shots, m_shotTableFiles, columns) &&
                        columns_save(stations, m_stationTableFiles, columns) && geometry_compute_moves();
    Q_EMIT signal_database_modified();
    Q_EMIT signal_paint_basemaps();
    return stored;
}

// ============================================================================
// Kills and polarity
// ============================================================================

bool Program_Merge::flags_change(const std::shared_ptr<const Table>& handle, const std::string& column,
                                 const std::vector<std::pair<uint64_t, int32_t>>& cells, int32_t missing)
{
    if (!handle) return true;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const std::shared_ptr<Table> table = owned(handle);
    if (!table) {
        VELMORA_REPORT("the table " + handle->m_name + " is not a geometry table of the merge " + m_mergeName);
        return true;
    }
    const auto files = table_files(*table);
    const ColumnKeeper* keeper = flags_keeper(*table);
    if (!files || !keeper) {
        VELMORA_REPORT("the table " + table->m_name + " is not a geometry table of the merge " + m_mergeName);
        return true;
    }
    const auto edit = keeper->edit();
    const auto rows = static_cast<uint64_t>(table->row_count());
    for (const auto& cell : cells) {
        if (cell.first >= rows) {
            VELMORA_REPORT("row " + std::to_string(cell.first) + " is outside the table " + table->m_name);
            return true;
        }
    }
    const bool added = !table->column_exists(column);
    if (added) table->column_set_int32(column, missing);
    const int32_t c = table->column_add(column, ColumnType::Int32);
    // The cells as the disk holds them, put back in place (views share the
    // column object) when the save fails: a later save of the column would
    // otherwise store the change the user was told did not land. In reverse,
    // so that a row listed twice ends as it began.
    std::vector<std::pair<uint64_t, int32_t>> before;
    before.reserve(cells.size());
    // A kill flag is 0 or 1, whatever number asked for it.
    const bool kills = string_equal_nocase(column, Hdr::Killed);
    for (const auto& [row, value] : cells) {
        before.emplace_back(row, table->getInt32(row, c));
        table->putInt32(row, c, kills ? (value != 0 ? 1 : 0) : value);
    }
    if (columns_save(table, files, {column})) return true;
    if (added) {
        static_cast<void>(table->column_drop(column));
    } else {
        for (auto it = before.rbegin(); it != before.rend(); ++it) table->putInt32(it->first, c, it->second);
    }
    return false;
}

bool Program_Merge::geometry_kill_shot(int64_t id, bool killed)
{
    bool stored = true;
    if (!valid() || !kill_points(shots_owned(), {id}, killed, nullptr, stored) || !stored) return stored;
    Q_EMIT signal_shot_killed(id, killed);
    Q_EMIT signal_paint_basemaps();
    return true;
}

bool Program_Merge::geometry_kill_station(int64_t id, bool killed)
{
    std::cout << " Program_Merge::geometry_kill_station " << " id " << id << " killed " << killed << std::endl;
    bool stored = true;
    if (!valid() || !kill_points(stations_owned(), {id}, killed, nullptr, stored) || !stored) return stored;
    Q_EMIT signal_station_killed(id, killed);
    Q_EMIT signal_paint_basemaps();
    return true;
}

bool Program_Merge::kill_points(const std::shared_ptr<Table>& table, const std::vector<int64_t>& ids, bool killed,
                                const char* countLine, bool& stored)
{
    // Every ID is checked before any row changes: a list with an ID the table
    // does not hold leaves memory as the disk has it.
    std::vector<std::pair<uint64_t, int32_t>> cells;
    cells.reserve(ids.size());
    for (const int64_t id : ids) {
        int64_t row = -1;
        {
            std::lock_guard<std::recursive_mutex> lock(m_mutex);
            if (!row_of_id(*table, id, row)) {
                reportBadID(id);
                return false;
            }
        }
        cells.emplace_back(static_cast<uint64_t>(row), killed ? 1 : 0);
    }
    if (countLine) std::cout << countLine << ids.size() << std::endl;
    stored = flags_change(table, Hdr::Killed, cells, 0);
    return true;
}

bool Program_Merge::geometry_kill_shots(const std::vector<int64_t>& ids, bool killed)
{
    if (!valid() || ids.empty()) return true;
    std::shared_ptr<Table> table;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        table = shots_owned();
    }
    bool stored = true;
    if (!kill_points(table, ids, killed, nullptr, stored) || !stored) return stored;
    Q_EMIT signal_shots_killed(ids, killed);
    return true;
}

bool Program_Merge::geometry_kill_stations(const std::vector<int64_t>& ids, bool killed)
{
    if (!valid() || ids.empty()) return true;
    std::shared_ptr<Table> table;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        table = stations_owned();
    }
    bool stored = true;
    if (!kill_points(table, ids, killed, "Program_Merge::geometry_kill_stations() ", stored) || !stored)
        return stored;
    Q_EMIT signal_stations_killed(ids, killed);
    return true;
}

bool Program_Merge::unkill_all(const std::shared_ptr<Table>& table)
{
    std::vector<std::pair<uint64_t, int32_t>> cells;
    cells.reserve(static_cast<size_t>(table->row_count()));
    for (int64_t r = 0; r < table->row_count(); ++r) cells.emplace_back(static_cast<uint64_t>(r), 0);
    const bool stored = flags_change(table, Hdr::Killed, cells, 0);
    Q_EMIT signal_database_modified();
    return stored;
}

bool Program_Merge::geometry_unkill_shots()
{
    if (!valid()) return true;
    return unkill_all(shots_owned());
}

bool Program_Merge::geometry_unkill_stations()
{
    if (!valid()) return true;
    return unkill_all(stations_owned());
}

bool Program_Merge::flip_polarity(const std::shared_ptr<Table>& table, int64_t id, bool& stored)
{
    Table& t = *table;
    if (t.m_mapID.size() != static_cast<uint64_t>(t.row_count())) t.prepMapIDForLookup();
    const auto it = t.m_mapID.find(id);
    if (it == t.m_mapID.end() || it->second < 0 || it->second >= t.row_count()) return false;
    // A missing column reads 1 everywhere; a column added empty would hold 0,
    // which no flip turns into a polarity.
    const auto row = static_cast<uint64_t>(it->second);
    const int32_t column = t.column_index(Hdr::Polarity, -1);
    const int32_t polarity = column < 0 ? 1 : t.getInt32(row, column);
    stored = flags_change(table, Hdr::Polarity, {{row, -polarity}}, 1);
    return true;
}

bool Program_Merge::geometry_flip_shot_polarity(int64_t id)
{
    if (!valid()) return true;
    bool stored = true;
    if (flip_polarity(shots_owned(), id, stored) && stored) Q_EMIT signal_shot_polarity_flipped(id);
    return stored;
}

bool Program_Merge::geometry_flip_station_polarity(int64_t id)
{
    if (!valid()) return true;
    bool stored = true;
    if (flip_polarity(stations_owned(), id, stored) && stored) Q_EMIT signal_station_polarity_flipped(id);
    return stored;
}

// ============================================================================
// Columns
// ============================================================================

bool Program_Merge::geometry_column_copy(const std::string& source, const std::string& destination)
{
    return column_derive(destination, [&](Table& t, const std::string& to) { t.column_copy_typed(source, to); });
}

bool Program_Merge::geometry_column_multiply(const std::string& source, const std::string& destination,
                                             double factor)
{
    return column_derive(destination,
                         [&](Table& t, const std::string& to) { t.column_multiply(source, to, factor); });
}

namespace {

// Row by row, by the source column's kind (text as text, integers whole).
void cellsCopy(const Table& from, int32_t source, Table& to, int32_t destination)
{
    const int32_t type = from.column_type(source);
    const auto rows = static_cast<uint64_t>(std::min(from.row_count(), to.row_count()));
    for (uint64_t r = 0; r < rows; ++r) {
        if (type == ColumnType::Text) to.putString(r, destination, from.getString(r, source));
        else if (type == ColumnType::Int32 || type == ColumnType::Int64)
            to.putInt64(r, destination, from.getInt64(r, source));
        else to.putDouble(r, destination, from.getDouble(r, source));
    }
}

// The column of `from` into `to` under its name: into the column there is
// (whose object the views share), or as a new column.
void columnInto(const Table& from, const std::string& name, Table& to)
{
    const int32_t source = from.column_index(name, -1);
    if (source < 0) return;
    int32_t destination = to.column_index(name, -1);
    if (destination < 0) destination = to.column_add(name, from.column_type(source));
    cellsCopy(from, source, to, destination);
}

}  // namespace

bool Program_Merge::columns_write(const std::shared_ptr<const Table>& handle, const std::vector<std::string>& names,
                                  const std::function<void(Table&)>& fill)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const std::shared_ptr<Table> table = owned(handle);
    const auto files = table ? table_files(*table) : nullptr;
    // A refusal that has no file of its own is told on the merge's folder,
    // with its reason.
    const auto refused = [this](const std::string& reason) {
        VELMORA_REPORT(reason);
        VelmoraFileSystem::instance().refusal_note(m_mergeFolder, reason);
        return saved(false, m_mergeFolder);
    };
    if (!table || !files)
        return refused("the table " + (handle ? handle->m_name : std::string("(none)")) +
                       " is not a geometry table of the merge " + m_mergeName);
    for (const std::string& name : names) {
        if (name.empty()) return refused("a column of " + table->m_name + " without a name is not written");
        const bool flag = flag_column_name(name);
        if (!flag && id_column_name(name) && !string_equal_nocase(name, table->id_column_name())) continue;
        // Told as a save that failed on the column's file, with the reason.
        const std::string reason = "the column " + name + " of " + table->m_name +
                                   (flag ? " is a flag, changed only by kills and polarity flips"
                                         : " identifies its rows and is not edited");
        VELMORA_REPORT(reason);
        static_cast<void>(files->column_refused(name, reason));
        return saved(false, files->save_failure());
    }
    // The fill works on a copy: only the named columns come over, so that
    // nothing else it writes (nor a fill that stops half way) reaches the
    // merge's table.
    const std::shared_ptr<Table> work = table->buffer();
    fill(*work);
    if (work->row_count() != table->row_count())
        return refused("the columns of " + table->m_name + " were not written: the rows changed from " +
                       std::to_string(table->row_count()) + " to " + std::to_string(work->row_count()));
    // What the columns held, for the way back: as stored, where a file holds
    // them (a view sharing a column object may have changed it already), else
    // as memory holds them.
    std::vector<std::string> existing;
    for (const std::string& name : names)
        if (table->column_exists(name)) existing.push_back(name);
    const std::shared_ptr<Table> stored = files->column_list(existing);
    const std::shared_ptr<Table> before = table->copy_columns(existing);
    for (const std::string& name : names) columnInto(*work, name, *table);
    // One by one: a column whose save fails keeps its file and list as they
    // were, so that only the columns stored before it go back on disk.
    std::set<std::string> landed;
    bool allStored = true;
    for (const std::string& name : names) {
        allStored = columns_save(table, files, {name});
        if (!allStored) break;
        landed.insert(name);
    }
    if (allStored) return true;
    const RootPath failure = saveFailure();
    for (const std::string& name : names) {
        // Memory back to what the file holds (or, with no file, to what
        // memory held); a file saved again only where it took the change.
        const bool tookIt = landed.count(name) != 0;
        if (stored->column_exists(name)) {
            columnInto(*stored, name, *table);
            if (tookIt && !files->column_save(stored, name, true))
                VELMORA_REPORT("the column " + name + " of " + table->m_name + " could not be put back as it was");
        } else if (before->column_exists(name)) {
            columnInto(*before, name, *table);
            if (tookIt && !files->column_save(table, name, true))
                VELMORA_REPORT("the column " + name + " of " + table->m_name + " could not be put back as it was");
        } else {
            static_cast<void>(table->column_drop(name));
            if (tookIt) files->column_remove(name, true);
        }
    }
    return saved(false, failure);
}

bool Program_Merge::column_derive(const std::string& destination,
                                  const std::function<void(Table&, const std::string&)>& fill)
{
    if (!valid()) return true;
    if (!id_column_name(destination)) {
        ErrorReporter::instance().report("Cannot overwrite the column " + destination, __LINE__, kSource);
        return true;
    }
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const bool killed = string_equal_nocase(destination, Hdr::Killed);
    const bool flag = flag_column_name(destination);
    const std::string name = !flag ? destination : killed ? Hdr::Killed : Hdr::Polarity;
    // Held only in memory for the length of the call: a control character
    // keeps it from every stored name.
    const std::string kept = std::string("\x01") + "before " + name;
    struct Side {
        std::shared_ptr<Table> table;
        std::shared_ptr<TableFileManager> files;
        bool existed = false;
        // A flag column's cells as they were, for the way back.
        std::vector<std::pair<uint64_t, int32_t>> before;
        // Another column as stored, its type and values as they are on disk
        // (memory may hold it in a narrower type, and a view sharing the
        // column object may have changed it already).
        std::shared_ptr<Table> stored;
    };
    Side sides[2] = {{shots_owned(), m_shotTableFiles, false, {}, nullptr},
                     {stations_owned(), m_stationTableFiles, false, {}, nullptr}};
    // The flags of both tables, and what is put back of them, are this
    // function's to change.
    const ColumnKeeper* shotFlags = flags_keeper(*sides[0].table);
    const ColumnKeeper* stationFlags = flags_keeper(*sides[1].table);
    if (!shotFlags || !stationFlags) return true;
    const auto shotEdit = shotFlags->edit();
    const auto stationEdit = stationFlags->edit();
    // What each table holds of the column, in memory and on disk, before
    // anything changes.
    for (Side& side : sides) {
        side.existed = side.table->column_exists(name);
        if (side.existed && !flag) side.stored = side.files->column_list({name});
    }
    // The way back for a side whose change landed (or failed) once a later
    // side failed: memory as the disk held it (a column no file holds, as
    // memory held it), and what was stored restored with it.
    const auto restore = [&](Side& side, bool landed) {
        Table& t = *side.table;
        if (flag && side.existed) {
            if (landed && !side.before.empty() && !flags_change(side.table, name, side.before, killed ? 0 : 1))
                VELMORA_REPORT("the column " + name + " of " + t.m_name + " could not be put back as it was");
            return;
        }
        if (flag && !landed) return;  // flags_change dropped the column it added
        if (side.existed) {
            const bool fromDisk = side.stored && side.stored->column_exists(name);
            if (fromDisk) columnInto(*side.stored, name, t);
            else if (t.column_exists(kept)) t.column_copy_typed(kept, name);
            static_cast<void>(t.column_drop(kept));
            if (landed && !(fromDisk ? side.files->column_save(side.stored, name, true)
                                     : columns_save(side.table, side.files, {name})))
                VELMORA_REPORT("the column " + name + " of " + t.m_name + " could not be put back as it was");
        } else {
            static_cast<void>(t.column_drop(name));
            if (landed) side.files->column_remove(name, true);
        }
    };
    for (size_t i = 0; i < 2; ++i) {
        Side& side = sides[i];
        Table& t = *side.table;
        bool stored = true;
        if (flag) {
            // A flag column changes through flags_change, which puts memory
            // back when its save fails.
            const std::shared_ptr<Table> work = t.buffer();
            fill(*work, kept);
            const int32_t from = work->column_index(kept, -1);
            const int32_t to = side.existed ? t.column_index(name, -1) : -1;
            std::vector<std::pair<uint64_t, int32_t>> cells;
            const auto rows = static_cast<uint64_t>(std::min(t.row_count(), work->row_count()));
            for (uint64_t r = 0; from >= 0 && r < rows; ++r) {
                const double v = work->getDouble(r, from);
                const auto value = static_cast<int32_t>(killed ? (v != 0.0 ? 1 : 0) : std::clamp(v, -1.0e9, 1.0e9));
                const int32_t old = to >= 0 ? t.getInt32(r, to) : (killed ? 0 : 1);
                if (value == old) continue;
                cells.emplace_back(r, value);
                side.before.emplace_back(r, old);
            }
            stored = flags_change(side.table, name, cells, killed ? 0 : 1);
        } else {
            if (side.existed) t.column_copy_typed(name, kept);
            const std::shared_ptr<Table> work = t.buffer();
            fill(*work, name);
            columnInto(*work, name, t);
            stored = columns_save(side.table, side.files, {name});
        }
        if (stored) continue;
        // Whole or not at all: the failed side and every side before it go
        // back to what they held.
        if (!flag) restore(side, false);
        for (size_t j = 0; j < i; ++j) restore(sides[j], true);
        // A side not reached changed nothing, unless a view sharing its
        // column changed it before the call: it too holds what its disk does.
        for (size_t j = i + 1; j < 2; ++j)
            if (!flag && sides[j].stored && sides[j].stored->column_exists(name))
                columnInto(*sides[j].stored, name, *sides[j].table);
        return false;
    }
    for (Side& side : sides) static_cast<void>(side.table->column_drop(kept));
    Q_EMIT signal_database_modified();
    return true;
}

bool Program_Merge::column_merge(const std::shared_ptr<Table>& table, const std::shared_ptr<TableFileManager>& files,
                                 const std::shared_ptr<const Table>& edited, const std::string& column, bool notify,
                                 bool& stored)
{
    stored = true;
    if (!valid() || !edited || !table || !edited->column_exists(column) || !table->column_exists(column)) return false;
    const bool killed = string_equal_nocase(column, Hdr::Killed);
    if (flag_column_name(column)) {
        // A flag column changes through flags_change, cell by cell, so that
        // a failed save leaves memory as the disk holds it.
        const std::string name = killed ? Hdr::Killed : Hdr::Polarity;
        const int32_t from = edited->column_index(column, -1);
        const int32_t id = edited->column_index(edited->id_column_name(), -1);
        const int32_t to = table->column_index(column, -1);
        if (from < 0 || id < 0 || to < 0) return false;
        std::vector<std::pair<uint64_t, int32_t>> cells;
        for (int64_t r = 0; r < edited->row_count(); ++r) {
            int64_t row = -1;
            if (!row_of_id(*table, edited->getInt64(static_cast<uint64_t>(r), id), row)) continue;
            int32_t value = edited->getInt32(static_cast<uint64_t>(r), from);
            if (killed) value = value != 0 ? 1 : 0;
            if (table->getInt32(static_cast<uint64_t>(row), to) != value)
                cells.emplace_back(static_cast<uint64_t>(row), value);
        }
        if (cells.empty()) return false;
        stored = flags_change(table, name, cells, killed ? 0 : 1);
        if (notify) Q_EMIT signal_database_modified();
        return true;
    }
    const int64_t changed = table->column_merge_by_id(edited, column);
    if (changed <= 0) return false;
    stored = columns_save(table, files, {column});
    if (notify) Q_EMIT signal_database_modified();
    return true;
}

bool Program_Merge::shot_table_column_merge(const std::shared_ptr<const Table>& edited, const std::string& column,
                                            bool notify, bool& stored)
{
    stored = true;
    return valid() && column_merge(shots_owned(), m_shotTableFiles, edited, column, notify, stored);
}

bool Program_Merge::station_table_column_merge(const std::shared_ptr<const Table>& edited, const std::string& column,
                                               bool notify, bool& stored)
{
    stored = true;
    return valid() && column_merge(stations_owned(), m_stationTableFiles, edited, column, notify, stored);
}

std::shared_ptr<Bounds> Program_Merge::geometry_bounds(const std::string& column)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto bounds = std::make_shared<Bounds>();
    if (!valid()) return bounds;
    for (const auto& table : {shots_owned(), stations_owned()}) {
        Table& t = *table;
        const int32_t c = t.column_index(column, -1);
        if (c < 0) continue;
        // A table without "Killed" has no killed row.
        const int32_t k = t.column_index(Hdr::Killed, -1);
        for (int64_t r = 0; r < t.row_count(); ++r) {
            const auto row = static_cast<uint64_t>(r);
            if (k >= 0 && t.getInt32(row, k) != 0) continue;
            bounds->update(t.getDouble(row, c));
        }
    }
    return bounds;
}

void Program_Merge::geometry_reload()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!valid()) return;
    station_table_load();
    shot_table_load();
    // Columns of defaults: one that cannot be stored is made again at the
    // next reload (the file layer reports the failure).
    if (m_shotFlags && m_stationFlags) {
        const auto shotEdit = m_shotFlags->edit();
        const auto stationEdit = m_stationFlags->edit();
        static_cast<void>(m_shotTableFiles->column_ensure(m_shotTempTable, Hdr::Killed, 0));
        static_cast<void>(m_stationTableFiles->column_ensure(m_stationTempTable, Hdr::Killed, 0));
        static_cast<void>(m_shotTableFiles->column_ensure(m_shotTempTable, Hdr::Polarity, 1));
        static_cast<void>(m_stationTableFiles->column_ensure(m_stationTempTable, Hdr::Polarity, 1));
    }
    // The models open through this merge share the columns of the tables
    // read now, not those of the tables they replace.
    const auto follow = [this](Model_Base* model) {
        if (model) model->geom_mergeTablesTake(m_shotTempTable, m_stationTempTable, "Program_Merge::geometry_reload");
    };
    for (const auto& [name, model] : m_modelsDelayTime) follow(model.get());
    for (const auto& [name, model] : m_modelsAANS) follow(model.get());
    for (const auto& [name, model] : m_modelsVNS) follow(model.get());
}

void Program_Merge::geometry_header_names()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (const auto& table : {m_shotTempTable, m_stationTempTable}) {
        if (!table) continue;
        for (const char* column : {Hdr::Easting_Initial, Hdr::Northing_Initial, Hdr::Elevation_Initial, Hdr::MaxOffset,
                                   Hdr::MinOffset, Hdr::DirectionMoved, Hdr::DistanceMoved})
            table->column_drop(column);
    }
}

void Program_Merge::geometry_release()
{
    m_shotTempTable.reset();
    m_stationTempTable.reset();
}

void Program_Merge::residual_statics_delete()
{
    if (!valid()) return;
    bool deleted = false;
    for (const auto& files : {m_shotTableFiles, m_stationTableFiles}) {
        for (const std::string& name : files->column_names()) {
            if (!residualStaticsColumn(name)) continue;
            files->column_remove(name, true);
            deleted = true;
        }
    }
    if (!deleted) return;
    geometry_reload();
    Q_EMIT signal_database_modified();
}

// ============================================================================
// The record of the modifications
// ============================================================================

namespace {

// The rows of a geometry table reversed in polarity, moved by more than 1 m
// and killed, in the order of the export's files.
struct ModifiedRows {
    std::vector<int64_t> reversed;
    std::vector<int64_t> moved;
    std::vector<int64_t> killed;
    explicit ModifiedRows(const std::shared_ptr<Table>& table)
    {
        const GeometryTable view(table);
        for (int32_t r = 0; r < view.m_rowCount; ++r) {
            if (view.distance_moved(r) > 1.0) moved.push_back(r);
            if (view.polarity(r) != 1) reversed.push_back(r);
            if (view.killed(r)) killed.push_back(r);
        }
    }
    bool empty() const { return reversed.empty() && moved.empty() && killed.empty(); }
};

}  // namespace

bool Program_Merge::geometry_modifications_exist()
{
    return !ModifiedRows(shots_owned()).empty() || !ModifiedRows(stations_owned()).empty();
}

std::string Program_Merge::geometry_modifications_export(std::string* failure)
{
    if (!valid()) {
        if (failure) *failure = "no merge is open";
        return std::string();
    }
    const std::pair<std::shared_ptr<Table>, const char*> tables[] = {{shots_owned(), "shot_"},
                                                                     {stations_owned(), "station_"}};
    const ModifiedRows modified[] = {ModifiedRows(tables[0].first), ModifiedRows(tables[1].first)};
    // Nothing to write makes no folder.
    if (modified[0].empty() && modified[1].empty()) {
        if (failure) *failure = kNoGeometryModifications;
        return std::string();
    }
    const RootPath base = path("GeometryModifications");
    if (!base.valid()) {
        if (failure) *failure = "no merge is open";
        return std::string();
    }
    ExportFolder out(base);
    for (int t = 0; t < 2; ++t) {
        const auto& [table, prefix] = tables[t];
        const std::pair<const std::vector<int64_t>*, const char*> files[] = {
            {&modified[t].reversed, "polarity.csv"}, {&modified[t].moved, "moves.csv"}, {&modified[t].killed, "kill.csv"}};
        for (const auto& [rows, name] : files) {
            if (rows->empty() || !out.ok()) continue;
            const RootPath file = out.path().child(std::string(prefix) + name);
            out.saved(Table::exportCSV_rows(table, file, *rows), file);
        }
    }
    return out.finish(failure).text();
}

// ============================================================================
// Coordinate disguise
// ============================================================================

bool Program_Merge::geometry_obfuscate(double angleDegrees)
{
    if (!valid()) return true;
    const double a = angleDegrees * kPi / 180.0;
    const double c = std::cos(a);
    const double s = std::sin(a);
    std::shared_ptr<Table> tables[2];
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        tables[0] = shots_owned();
        tables[1] = stations_owned();
    }

    // The smallest turned initial position over the live rows of both tables,
    // found before anything changes: without a live row there is no place to
    // move the survey to, and the tables stay as they are.
    double minE = std::numeric_limits<double>::infinity();
    double minN = std::numeric_limits<double>::infinity();
    for (const auto& table : tables) {
        Table& t = *table;
        const int32_t e0 = t.column_add(Hdr::Easting_Initial, ColumnType::Double);
        const int32_t n0 = t.column_add(Hdr::Northing_Initial, ColumnType::Double);
        const int32_t k = t.column_index(Hdr::Killed, -1);
        for (int64_t r = 0; r < t.row_count(); ++r) {
            const auto row = static_cast<uint64_t>(r);
            if (k >= 0 && t.getInt32(row, k) != 0) continue;
            const double e = t.getDouble(row, e0);
            const double n = t.getDouble(row, n0);
            minE = std::min(minE, e * c - n * s);
            minN = std::min(minN, e * s + n * c);
        }
    }
    if (!std::isfinite(minE) || !std::isfinite(minN)) {
        ErrorReporter::instance().report("No live shot or station to disguise", __LINE__, kSource);
        return true;
    }

    const double shiftE = CoordinateDisguise::target_origin() - minE;
    const double shiftN = CoordinateDisguise::target_origin() - minN;
    for (const auto& table : tables) {
        Table& t = *table;
        const int32_t e0 = t.column_add(Hdr::Easting_Initial, ColumnType::Double);
        const int32_t n0 = t.column_add(Hdr::Northing_Initial, ColumnType::Double);
        const int32_t z0 = t.column_add(Hdr::Elevation_Initial, ColumnType::Double);
        for (int64_t r = 0; r < t.row_count(); ++r) {
            const auto row = static_cast<uint64_t>(r);
            const double e = t.getDouble(row, e0);
            const double n = t.getDouble(row, n0);
            t.putDouble(row, e0, e * c - n * s + shiftE);
            t.putDouble(row, n0, e * s + n * c + shiftN);
            t.putDouble(row, z0, CoordinateDisguise::elevation(t.getDouble(row, z0)));
        }
    }
    const std::vector<std::string> columns = {Hdr::Easting_Initial, Hdr::Northing_Initial, Hdr::Elevation_Initial};
    // The positions follow the disguised ones even when those could not all
    // be stored, so that memory shows one survey.
    const bool stored =
        columns_save(tables[0], m_shotTableFiles, columns) && columns_save(tables[1], m_stationTableFiles, columns);
    return geometry_reset_to_initial() && stored;
}

}  // namespace Tarnwick
