// The statics export of a merge: the statics columns of every refraction
// model gathered into one shot and one station file with a legend, the
// per-model files, the statics entries, the column list and the statics
// options record.
#include "data/ProgramLogic/program_merge.h"

#include "data/ProgramLogic/statics_entry.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/exportfolder.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <iostream>

namespace Tarnwick {

namespace {

// Gathers the statics columns of the merge's refraction models, meaning columns prefixed
// "Statics_" or "STATICS_", and hands them on as files or in-memory entries. The combined export
// runs statics_collect, which fills temporary shot and station tables, a legend and a name map,
// and statics_export then writes the tables and legend under one stamp. The per-model export
// instead writes separate files for each statics column into a folder per kind and model. Both
// exports and the entry build first ask models_damage and stop if it reports anything. The
// collected state lives in members, so it must be rebuilt before each combined export.
const char* kSource = "data/ProgramLogic/program_merge";

// Placeholder in the caller's wanted column lists; the per-model export puts the current statics
// column's name in its place.
constexpr const char* kStaticField = "STATIC_FIELD";
// Both prefixes have eight characters, and this one length serves for testing and for cutting; a
// prefix of another length would break both uses.
constexpr size_t kPrefixLength = 8;  // "Statics_" and "STATICS_"

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

bool staticsColumn(const std::string& name)
{
    // A name shorter than the prefix simply compares unequal, so short names need no test of their
    // own. Other spellings, such as "statics_", do not count.
    return name.compare(0, kPrefixLength, "Statics_") == 0 || name.compare(0, kPrefixLength, "STATICS_") == 0;
}

// Call this only for names that passed staticsColumn: substr throws when the name is shorter than
// the prefix. A name that is just the prefix gives an empty suffix.
std::string suffixOf(const std::string& name) { return name.substr(kPrefixLength); }

// A model's two tables, read from its folder with every column.
struct ModelTables {
    std::shared_ptr<Table> shots;
    std::shared_ptr<Table> stations;
};

ModelTables readModelTables(const RootPath& model)
{
    ModelTables t;
    t.shots = TableFileManager(model.child("ShotTable"), Hdr::Shot).table_load();
    t.stations = TableFileManager(model.child("StationTable"), Hdr::Station).table_load();
    return t;
}

// The shot table's column names that the station table also has, exactly,
// in the shot table's column order.
std::vector<std::string> commonInOrder(const Table& shots, const Table& stations)
{
    // The binary search below holds only while column_names() is in ascending order, which is why
    // the output order comes from walking the shot table by index instead.
    const std::vector<std::string> stationNames = stations.column_names();
    std::vector<std::string> common;
    for (int32_t c = 0; c < shots.column_count(); ++c) {
        const std::string name = shots.column_name(c);
        if (std::binary_search(stationNames.begin(), stationNames.end(), name)) common.push_back(name);
    }
    return common;
}

// The statics table's row of every model row, matched by record ID (-1 for
// a model row whose ID the statics table lacks). Rows usually come in the
// same order in both, so the row of the same index is tried first.
std::vector<int64_t> matchRows(Table& model, Table& statics)
{
    std::vector<int64_t> rows(static_cast<size_t>(model.row_count()), -1);
    const int32_t modelID = model.column_index(model.id_column_name(), -1);
    const int32_t staticsID = statics.column_index(statics.id_column_name(), -1);
    // Without an ID column on either side nothing can be matched, so every row keeps its -1.
    if (modelID < 0 || staticsID < 0) return rows;
    // A map refused for repeated IDs is empty: then no row matches.
    const int64_t staticsRows = statics.m_mapID.empty() ? 0 : statics.row_count();
    for (int64_t r = 0; r < model.row_count(); ++r) {
        const auto row = static_cast<uint64_t>(r);
        // Whole IDs: two IDs that agree in their low 32 bits are not one.
        const int64_t id = model.getInt64(row, modelID);
        // With model IDs 10, 20, 30 and statics IDs 10, 30, 20, row 0 matches here, while rows 1
        // and 2 go through the map and get 2 and 1. The bound on r comes first because the model
        // may have more rows than the statics table.
        if (r < staticsRows && statics.getInt64(row, staticsID) == id) {
            rows[row] = r;
            continue;
        }
        const auto it = statics.m_mapID.find(id);
        if (it != statics.m_mapID.end()) rows[row] = it->second;
    }
    return rows;
}

// The model's column into the export column of the statics table through
// the matched rows.
void fillExportColumn(Table& model, const std::string& column, const std::vector<int64_t>& rows, Table& statics,
                      const std::string& exportName)
{
    // The column is added before the source is looked up, so the export name exists in the table
    // even when the model has no such column.
    const int32_t target = statics.column_add(exportName, ColumnType::Double);
    const int32_t source = model.column_index(column, -1);
    if (source < 0) return;
    for (size_t r = 0; r < rows.size(); ++r)
        if (rows[r] >= 0) statics.putDouble(static_cast<uint64_t>(rows[r]), target, model.getDouble(r, source));
}

int64_t unmatched(const std::vector<int64_t>& rows)
{
    return static_cast<int64_t>(std::count(rows.begin(), rows.end(), -1));
}

// A suffix that would not be one file name (empty, or holding a separator)
// is reported and its column skipped.
bool suffixUsable(const std::string& column)
{
    if (path_name_valid(suffixOf(column))) return true;
    ErrorReporter::instance().report("Statics column cannot name a file: " + name_printable(column), __LINE__,
                                     kSource);
    return false;
}

// The statics files of one model into `kindFolder/<model>`; false once the
// export failed.
bool exportModel(Program_Merge& merge, const std::string& name, const RootPath& modelPath,
                 const RootPath& kindFolder, const std::vector<std::string>& shotColumns,
                 const std::vector<std::string>& stationColumns, ExportFolder& out)
{
    // A model that cannot be addressed is skipped, not failed: returning true lets the caller go
    // on with the next model.
    if (!modelPath.valid() || !path_name_valid(name)) return true;
    const ModelTables model = readModelTables(modelPath);
    // The export reads the merge's columns beside the model's: copies of them.
    model.shots->replace_model_columns("statics_export_model", merge.shot_table()->buffer());
    model.stations->replace_model_columns("statics_export_model", merge.station_table()->buffer());
    const RootPath outputPath = kindFolder.child(name);

    // Writes one CSV and one text file for each usable statics column of one table. It returns
    // nothing; the outcome is kept in `out`, which the loop condition asks before every column.
    const auto pass = [&outputPath, &out](const std::shared_ptr<Table>& table, const std::vector<std::string>& wanted,
                                      const char* side) {
        for (int32_t c = 0; c < table->column_count() && out.ok(); ++c) {
            const std::string column = table->column_name(c);
            if (!staticsColumn(column) || !suffixUsable(column)) continue;
            std::vector<std::string> names;
            // Wanted columns "X" and "STATIC_FIELD" become "X" and "Statics_A" while column
            // "Statics_A" is being written, so each file carries its own statics column among the
            // same companions.
            for (const std::string& w : wanted) names.push_back(w == kStaticField ? column : w);
            const auto subset = table->subset(names);
            // Created only once a usable column turns up, so a model without one leaves no folder
            // behind.
            if (!out.create(outputPath)) return;
            // For example, "Statics_A" on the shot side gives the files "A___shot.csv" and
            // "A___shot.txt".
            const RootPath stem = outputPath.child(suffixOf(column) + "___" + side);
            const RootPath csv = stem.suffixed(".csv");
            const RootPath txt = stem.suffixed(".txt");
            if (!out.saved(Table::exportCSV(subset, csv), csv)) return;
            out.saved(Table::exportText(subset, txt), txt);
        }
    };
    pass(model.shots, shotColumns, "shot");
    // After a failed shot pass this call writes nothing, because its loop tests out.ok() before
    // the first column.
    pass(model.stations, stationColumns, "station");
    return out.ok();
}

}  // namespace

// ============================================================================
// The all-models export
// ============================================================================

void Program_Merge::statics_collect_model(const std::string& kind, const std::string& name,
                                          const RootPath& modelPath)
{
    // Runs as a step of statics_collect, which must already have set the temporary tables,
    // prepared their ID maps and reset the numbering.
    if (!modelPath.valid()) return;
    const ModelTables model = readModelTables(modelPath);
    // The matching depends on the model and not on the column, so it is done once here and reused
    // for each statics column below.
    const std::vector<int64_t> shotRows = matchRows(*model.shots, *m_tempShotTable);
    const std::vector<int64_t> stationRows = matchRows(*model.stations, *m_tempStationTable);
    for (const std::string& column : commonInOrder(*model.shots, *model.stations)) {
        if (!staticsColumn(column)) continue;
        // The number runs on across models and kinds, which keeps export names distinct: if the
        // first model has two statics columns they become V_100 and V_101, and the next model
        // starts at V_102.
        const std::string exportName = "V_" + std::to_string(m_staticsNextNumber);
        m_staticsLegend.push_back(" ");
        m_staticsLegend.push_back("Export column name: " + exportName);
        m_staticsLegend.push_back("Model name: " + name);
        m_staticsLegend.push_back("Statics column name: " + column);
        ++m_staticsNextNumber;
        // Same pattern as the long name of a statics entry, for example "DT____M1____A", so an
        // export column can be traced to its entry.
        m_staticsExportNames[exportName] = kind + "____" + name + "____" + suffixOf(column);

        fillExportColumn(*model.stations, column, stationRows, *m_tempStationTable, exportName);
        // The count is of model rows, and it repeats for each column of the model because they
        // share one match.
        if (const int64_t bad = unmatched(stationRows); bad > 0)
            std::cout << " station numBadID " << bad << std::endl;
        // The model's range and the exported range can differ when some model rows found no match,
        // since their values never reach the export table.
        const auto range = model.stations->column_range(column, false);
        const auto exported = m_tempStationTable->column_range(exportName, false);
        std::cout << "stationTable  " << column << " " << range->min << " " << range->max << std::endl;
        std::cout << "m_tempStationTable  " << exportName << " " << exported->min << " " << exported->max
                  << std::endl;
        fillExportColumn(*model.shots, column, shotRows, *m_tempShotTable, exportName);
    }
}

void Program_Merge::statics_collect()
{
    // The mutex is recursive, so methods called below may take it again on the same thread.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Start from nothing, so that a repeated export neither keeps old legend lines nor continues
    // the old numbering.
    m_staticsLegend.clear();
    m_staticsExportNames.clear();
    m_staticsNextNumber = 100;
    m_tempShotTable = shots_owned()->buffer();
    m_tempStationTable = stations_owned()->buffer();
    // Repeated IDs of a damaged table leave the map empty (every model row
    // then counts as unmatched) instead of ending the process.
    m_tempShotTable->prepMapIDForLookup();
    m_tempStationTable->prepMapIDForLookup();

    m_staticsLegend.push_back("----------------BEGIN DELAY TIME MODELS-------------------------");
    // The order of the kinds decides the V_ numbers as well as the legend's sections, so changing
    // it renames exported columns.
    for (const std::string& name : delayTime_list()) statics_collect_model("DT", name, path_delayTime(name));
    m_staticsLegend.push_back(" ");
    m_staticsLegend.push_back(" ");
    m_staticsLegend.push_back("----------------BEGIN AANS TOMOGRAPHY MODELS-------------------------");
    for (const std::string& name : aans_list()) statics_collect_model("AANS", name, path_aans(name));
    m_staticsLegend.push_back(" ");
    m_staticsLegend.push_back(" ");
    m_staticsLegend.push_back("----------------BEGIN VNS TOMOGRAPHY MODELS-------------------------");
    for (const std::string& name : vns_list()) statics_collect_model("VNS", name, path_vns(name));
}

std::string Program_Merge::statics_export(std::string* failure)
{
    if (!valid()) {
        if (failure) *failure = "no merge is open";
        return std::string();
    }
    // A damaged model's statics are not taken: nothing is exported.
    if (const std::string damaged = models_damage(); !damaged.empty()) {
        if (failure) *failure = damaged;
        return std::string();
    }
    // Must come before the saves: it fills the legend and both temporary tables that they write.
    statics_collect();
    ExportFolder out(path_StaticsExport());
    // The three files share one stamped stem, which keeps the files of one export recognisable as
    // a set.
    const RootPath stem = out.path().child(out.stamp());
    const RootPath legend = stem.suffixed("_legend.txt");
    const RootPath shots = stem.suffixed("_shot.csv");
    const RootPath stations = stem.suffixed("_station.csv");
    // Each save is tried only while the export is still good, so the first failure skips the rest;
    // finish then takes the failure pointer and gives the returned path.
    if (out.ok()) out.saved(fs().text_save(legend, m_staticsLegend), legend);
    if (out.ok()) out.saved(Table::exportCSV(m_tempShotTable, shots), shots);
    if (out.ok()) out.saved(Table::exportCSV(m_tempStationTable, stations), stations);
    return out.finish(failure).text();
}

// ============================================================================
// Statics entries
// ============================================================================

void Program_Merge::statics_entries_add(const std::string& kind, const std::string& name,
                                        const RootPath& modelPath)
{
    if (!modelPath.valid()) return;
    const ModelTables model = readModelTables(modelPath);
    // Copies a column in the model's own row order, with no matching by ID, so index r is row r of
    // the model's table and not of the merge's. Values are narrowed from double to float, which
    // keeps about seven significant digits.
    const auto values = [](Table& table, const std::string& column) {
        const auto rows = static_cast<uint64_t>(table.row_count());
        auto array = std::make_shared<Array_Float_1D>(rows);
        const int32_t c = table.column_index(column, -1);
        for (uint64_t r = 0; r < rows; ++r) array->set(r, static_cast<float>(table.getDouble(r, c)));
        return array;
    };
    // Only columns found in both tables are taken, so each entry has shot and station values and
    // the lookup in `values` finds its column.
    for (const std::string& column : commonInOrder(*model.shots, *model.stations)) {
        if (!staticsColumn(column)) continue;
        auto entry = std::make_shared<Statics_Entry>();
        entry->m_longName = kind + "____" + name + "____" + suffixOf(column);
        entry->m_kind = kind;
        entry->m_modelName = name;
        entry->m_modelPath = modelPath;
        entry->m_columnName = column;
        entry->m_shotValues = values(*model.shots, column);
        entry->m_stationValues = values(*model.stations, column);
        // Taken from the arrays just built; whoever replaces a values array must set the matching
        // data member again.
        entry->m_shotData = entry->m_shotValues->m_data;
        entry->m_stationData = entry->m_stationValues->m_data;
        m_staticsEntries[entry->m_longName] = entry;
    }
}

std::string Program_Merge::statics_entries_build()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Cleared before the damage test, so a damaged merge ends with no entries instead of stale
    // ones. An empty return string means success, otherwise it is the damage text.
    m_staticsEntries.clear();
    if (std::string damaged = models_damage(); !damaged.empty()) return damaged;
    for (const std::string& name : delayTime_list()) statics_entries_add("DT", name, path_delayTime(name));
    for (const std::string& name : aans_list()) statics_entries_add("AANS", name, path_aans(name));
    for (const std::string& name : vns_list()) statics_entries_add("VNS", name, path_vns(name));
    return std::string();
}

// ============================================================================
// The per-model export
// ============================================================================

std::string Program_Merge::statics_export_models(const std::vector<std::string>& shotColumns,
                                                 const std::vector<std::string>& stationColumns,
                                                 std::string* failure)
{
    if (!valid()) {
        if (failure) *failure = "no merge is open";
        return std::string();
    }
    // Without a statics field there is nothing to export: no folder is made.
    if (statics_column_list().empty()) {
        if (failure) *failure = "the merge has no statics field: there is nothing to export";
        return std::string();
    }
    if (const std::string damaged = models_damage(); !damaged.empty()) {
        if (failure) *failure = damaged;
        return std::string();
    }
    ExportFolder out(path_StaticsExport());
    // Exports the models of one kind; the member pointer selects how a model name becomes its
    // path. A kind without models gets no folder, and once the export has failed the remaining
    // kinds return at once.
    const auto kind = [&](const char* kindFolder, const std::vector<std::string>& names,
                          RootPath (Program_Merge::*modelPath)(const std::string&)) {
        if (names.empty() || !out.ok()) return;
        const RootPath folder = out.path().child(kindFolder);
        if (!out.create(folder)) return;
        for (const std::string& name : names)
            if (!exportModel(*this, name, (this->*modelPath)(name), folder, shotColumns, stationColumns, out))
                return;
    };
    kind("DelayTime", delayTime_list(), &Program_Merge::path_delayTime);
    kind("AANS", aans_list(), &Program_Merge::path_aans);
    kind("VNS", vns_list(), &Program_Merge::path_vns);
    return out.finish(failure).text();
}

// ============================================================================
// Column list and options
// ============================================================================

std::vector<std::string> Program_Merge::statics_column_list()
{
    std::vector<std::string> result;
    if (!valid()) return result;
    // Looks at the model folders by themselves rather than at the model lists, and only at
    // geometry columns, not at values. The kinds come in a different order here than in the
    // exports.
    for (const char* kind : {"DelayTime", "VNS", "AANS"}) {
        std::vector<std::string> models;
        const RootPath kindFolder = file(kind);
        fs().dir_list(kindFolder, models);
        for (const std::string& model : models) {
            // The name becomes a path component below, so one that is not a plain file name is
            // passed over, as in exportModel.
            if (!path_name_valid(model)) continue;
            for (const std::string& column : TableFileManager::geometry_column_list(kindFolder.child(model), true, true))
                if (staticsColumn(column)) result.push_back(std::string(kind) + "," + model + "," + column);
        }
    }
    return result;
}

std::shared_ptr<DataStore> Program_Merge::staticsOptions_load()
{
    const RootPath path = file("StaticsOptions");
    // Options never saved, or no usable path, give an empty store instead of null, so the caller
    // can read defaults from it. An existing file's result is passed on as dataStore_read returns
    // it.
    if (!path.valid() || !fs().file_exists(path)) return std::make_shared<DataStore>();
    return fs().dataStore_read(path);
}

bool Program_Merge::staticsOptions_save(const std::shared_ptr<DataStore>& options)
{
    const RootPath path = file("StaticsOptions");
    // Null options count as nothing to save: the result is true, even without a usable path, and a
    // file already there stays as it is.
    if (!options) return true;
    return path.valid() && fs().dataStore_save(path, options);
}

}  // namespace Tarnwick
