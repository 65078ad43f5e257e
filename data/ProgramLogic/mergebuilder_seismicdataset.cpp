#include "data/ProgramLogic/mergebuilder_seismicdataset.h"

#include "data/ProgramLogic/program_connection.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/ProgramLogic/seismicdatasetbuilder.h"
#include "data/Shared/buildclaim.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Sqlite/sqliteshared.h"

#include <QFileInfo>

#include <algorithm>
#include <iostream>
#include <set>
#include <limits>
#include <memory>
#include <utility>

namespace Tarnwick {

namespace {

constexpr const char* kSource = "data/ProgramLogic/mergebuilder_seismicdataset";
constexpr const char* kRefusal = "Cannot create merge";

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }


// Smallest and largest "LineNumber" of every row; false for a table without
// rows or without the column.
bool lineRange(const std::shared_ptr<Table>& table, int64_t& low, int64_t& high)
{
    low = std::numeric_limits<int64_t>::max();
    high = std::numeric_limits<int64_t>::min();
    const int32_t column = table ? table->column_index(Hdr::LineNumber, -1) : -1;
    if (column < 0 || table->row_count() == 0) return false;
    for (int64_t r = 0; r < table->row_count(); ++r) {
        const int64_t line = table->getInt64(static_cast<uint64_t>(r), column);
        low = std::min(low, line);
        high = std::max(high, line);
    }
    return true;
}

// The line shift a caller applied to a table that keeps its own line
// numbers in "LineNumberInput": LineNumber - LineNumberInput of the first
// row; 0 for a table without rows or without either column.
int64_t callerLineShift(const std::shared_ptr<Table>& table)
{
    if (!table || table->row_count() == 0) return 0;
    const int32_t shifted = table->column_index(Hdr::LineNumber, -1);
    const int32_t own = table->column_index("LineNumberInput", -1);
    if (shifted < 0 || own < 0) return 0;
    return table->getInt64(0, shifted) - table->getInt64(0, own);
}

bool fitsInt32(int64_t v)
{
    return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

// A merge folder without its description whose entries are all of the kinds
// a merge build writes: what a build that wrote in place left when it was
// killed. It is no merge and holds nothing of the user's.
bool interruptedInPlace(const RootPath& at)
{
    static const std::set<std::string> kEntries = {
        Hdr::DescriptionFile, "Model",          "grid.csv",         "DatasetConnections",
        "ShotTable",          "StationTable",   "ShotTable_BACKUP", "StationTable_BACKUP",
        "PickModHistory.tbl"};
    if (!fs().dir_exists(at) || fs().file_exists(at.child(Hdr::DescriptionFile))) return false;
    std::vector<std::string> entries;
    fs().dir_entries(at, entries);
    return std::all_of(entries.begin(), entries.end(),
                       [](const std::string& e) { return DatasetBuildFolder::written_entry(e, kEntries); });
}

}  // namespace

// One point that two rows place more than 10 apart: the dataset (index into
// the connection lists) and the point's key in that dataset's own numbers.
struct MergeBuilder_SeismicDataset::Conflict {
    size_t dataset = 0;
    int64_t line = 0;
    int64_t point = 0;
    int64_t index = 0;
    std::string kind;

    std::string text(const MergeBuilder_SeismicDataset& b) const
    {
        const std::string path = dataset < b.m_connections.size()
                                     ? b.m_connections[dataset]->value_get(Hdr::Path, "")
                                     : std::string();
        return kind + " line " + std::to_string(line) + ", point " + std::to_string(point) + ", index " +
               std::to_string(index) + " of dataset " + name_printable(path);
    }
};

namespace {

// The first row of the connection table's "Conflicts", in the dataset's own
// line numbers.
bool firstConflict(const Program_Connection_Table& conn, int64_t shift, const char* kind, size_t dataset,
                   MergeBuilder_SeismicDataset::Conflict& out)
{
    const auto& c = conn.m_conflicts;
    if (!c || c->row_count() == 0) return false;
    out.dataset = dataset;
    out.kind = kind;
    out.line = c->getInt64(0, c->column_index(Hdr::LineNumber, -1)) - shift;
    out.point = c->getInt64(0, c->column_index(Hdr::PointNumber, -1));
    out.index = c->getInt64(0, c->column_index(Hdr::PointIndex, -1));
    return true;
}

}  // namespace

MergeBuilder_SeismicDataset::MergeBuilder_SeismicDataset() = default;

void MergeBuilder_SeismicDataset::refuse(const std::string& why)
{
    m_refusal = std::string(kRefusal) + ": " + why;
    VELMORA_REPORT(m_refusal);
    std::cout << "MergeBuilder_SeismicDataset::build " << m_refusal << std::endl;
}

void MergeBuilder_SeismicDataset::add_connection(const std::shared_ptr<Table>& shotTable,
                                                 const std::shared_ptr<Table>& stationTable, const std::string& path,
                                                 const std::string& datasetMethod)
{
    auto record = std::make_shared<DataStore>();
    record->value_set(Hdr::Path, path);
    record->value_set(Hdr::DatasetMethod, datasetMethod);
    m_connections.push_back(record);
    m_shotTables.push_back(shotTable);
    m_stationTables.push_back(stationTable);
}

void MergeBuilder_SeismicDataset::add_cardovane_project(const std::shared_ptr<Table>& shotTable,
                                                        const std::shared_ptr<Table>& stationTable,
                                                        const RootPath& home, const std::string& project,
                                                        const std::string& version, const std::string& order,
                                                        int64_t traceCount)
{
    auto record = std::make_shared<DataStore>();
    record->value_set("BrellinHome", home.text());
    record->value_set("Project", project);
    record->value_set("Version", version);
    record->value_set(Hdr::DatasetMethod, Hdr::DatasetMethod_Cardovane);
    record->value_set_int64(Hdr::TraceCount, traceCount);
    m_connections.push_back(record);
    m_shotTables.push_back(shotTable);
    m_stationTables.push_back(stationTable);
    m_datasetMethod = Hdr::DatasetMethod_Cardovane;
    m_order = order;
    m_traceCount += traceCount;
}

void MergeBuilder_SeismicDataset::note_dataset_kind(const std::string& datasetMethod, const std::string& order,
                                                    bool hasSeismic)
{
    if (m_datasetMethod.size() < 2) m_datasetMethod = datasetMethod;
    if (m_datasetMethod != datasetMethod) m_datasetMethod = Hdr::DatasetMethod_Hybrid;
    if (m_order.size() < 2) {
        m_order = order;
        m_hasSeismic = hasSeismic;
    }
    if (m_order != order || m_hasSeismic != hasSeismic) m_mixed = true;
}

// ---- reading the datasets ------------------------------------------------------------

bool MergeBuilder_SeismicDataset::described(DataStore& info, const std::string& path, std::string& order,
                                            std::string& method)
{
    // The merge takes both over: a record without them is no dataset's.
    for (const auto& [key, value] : {std::pair<const char*, std::string*>{Hdr::Order, &order},
                                     {Hdr::DatasetMethod, &method}})
        if (!info.value_get_required(key, *value)) {
            refuse(std::string("no ") + key + " in the information record of dataset " + name_printable(path));
            return false;
        }
    return true;
}

bool MergeBuilder_SeismicDataset::read_datasets()
{
    for (const RootPath& dataset : m_binaryDatasets) {
        const std::string& folder = dataset.text();
        if (!fs().dir_exists(dataset)) return false;
        bool ok = false;
        const RootPath infoFile = dataset.child("information");
        auto info = fs().file_exists(infoFile) ? fs().dataStore_read(infoFile, &ok) : nullptr;
        if (!info || !ok) {
            refuse("no readable information record in dataset " + name_printable(folder));
            return false;
        }
        std::string order, method;
        if (!described(*info, folder, order, method)) return false;
        const bool hasSeismic = info->value_get_bool(Hdr::HasSeismic, true);
        // The binary kinds are the only ones a merge opens from a folder.
        if (method != Hdr::DatasetMethod_KRV && method != Hdr::DatasetMethod_Seismic) {
            refuse("unsupported dataset method \"" + name_printable(method) + "\" of dataset " +
                   name_printable(folder));
            return false;
        }
        m_traceCount += info->value_get_int64(Hdr::TraceCount, 0);
        note_dataset_kind(method, order, hasSeismic);
        std::shared_ptr<Table> tables[2];
        const char* files[2] = {"shot.bin", "station.bin"};
        for (int i = 0; i < 2; ++i) {
            const RootPath file = dataset.child(files[i]);
            if (fs().file_exists(file)) tables[i] = fs().table_read(file);
            if (!tables[i] || !tables[i]->record_ok()) {
                refuse("no readable " + std::string(files[i]) + " in dataset " + name_printable(folder));
                return false;
            }
        }
        add_connection(tables[0], tables[1], folder, method);
    }

    SqliteShared& sql = SqliteShared::instance();
    for (const RootPath& database : m_sqliteDatasets) {
        const std::string& file = database.text();
        bool found = false;
        std::shared_ptr<DataStore> info;
        if (fs().file_exists(database))
            info = sql.buffer_label_read_datastore(database, "Buffer", "Information", found);
        if (!info || !found) {
            refuse("no information record in dataset " + name_printable(file));
            return false;
        }
        std::string order, method;
        if (!described(*info, file, order, method)) return false;
        if (method != Hdr::DatasetMethod_SQLite) {
            refuse("unsupported dataset method \"" + name_printable(method) + "\" of dataset " + name_printable(file));
            return false;
        }
        m_traceCount += info->value_get_int64(Hdr::TraceCount, 0);
        note_dataset_kind(method, order, true);
        add_connection(sql.extractData(database, Hdr::Shot, "Select * from Shot"),
                       sql.extractData(database, Hdr::Station, "Select * from Station"), file, method);
    }
    return true;
}

bool MergeBuilder_SeismicDataset::check_tables()
{
    if (m_shotTables.size() != m_connections.size() || m_stationTables.size() != m_connections.size()) {
        refuse("the connection lists differ in length");
        return false;
    }
    for (size_t k = 0; k < m_connections.size(); ++k) {
        const std::string path = m_connections[k] ? m_connections[k]->value_get(Hdr::Path, "") : std::string();
        if (!m_connections[k]) {
            refuse("a connection without a record");
            return false;
        }
        for (const auto& table : {m_shotTables[k], m_stationTables[k]}) {
            if (!table) {
                refuse("no shot or station table for dataset " + name_printable(path));
                return false;
            }
            if (table->row_count() == 0) continue;
            Table& t = *table;
            for (const std::string& column :
                 {std::string(Hdr::LineNumber), std::string(Hdr::PointNumber), std::string(Hdr::PointIndex),
                  t.id_column_name()})
                if (!t.column_exists(column)) {
                    refuse("no column " + column + " in the " + t.m_name + " table of dataset " + name_printable(path));
                    return false;
                }
            // Point numbers, indexes and IDs are matched as 32-bit values.
            const int32_t columns[3] = {t.column_index(Hdr::PointNumber, -1), t.column_index(Hdr::PointIndex, -1),
                                        t.column_index(t.id_column_name(), -1)};
            for (int64_t r = 0; r < t.row_count(); ++r)
                for (const int32_t c : columns)
                    if (!fitsInt32(t.getInt64(static_cast<uint64_t>(r), c))) {
                        refuse("a number beyond 32 bits in row " + std::to_string(r) + " of the " + t.m_name +
                               " table of dataset " + name_printable(path));
                        return false;
                    }
            // The connection tables rebuild the ID map, which must not fail.
            if (!t.prepMapIDForLookup()) {
                refuse("repeated IDs in the " + t.m_name + " table of dataset " + name_printable(path));
                return false;
            }
        }
    }
    return true;
}

// ---- merging the geometry ----------------------------------------------------------------

// A shift moves every point of a dataset alike, so a clash among the points
// of one dataset is never resolved by shifting: it is looked for on an empty
// merge.
bool MergeBuilder_SeismicDataset::conflicts_within(size_t k, Conflict& conflict)
{
    const std::pair<std::shared_ptr<Table>, const char*> tables[2] = {{m_shotTables[k], "shot"},
                                                                     {m_stationTables[k], "station"}};
    for (const auto& [table, kind] : tables) {
        if (table->row_count() == 0) continue;
        auto merged = std::make_shared<Table>(table->m_name, 0);
        const Program_Connection_Table conn(false, merged, table, 0);
        if (firstConflict(conn, 0, kind, k, conflict)) return true;
    }
    return false;
}

bool MergeBuilder_SeismicDataset::merge_geometry(std::shared_ptr<Table>& shots, std::shared_ptr<Table>& stations)
{
    const size_t n = m_connections.size();
    // The line range of each dataset, both tables together.
    std::vector<std::pair<int64_t, int64_t>> ranges(n, {0, 0});
    std::vector<bool> hasLines(n, false);
    for (size_t k = 0; k < n; ++k) {
        int64_t low = 0, high = 0;
        for (const auto& table : {m_shotTables[k], m_stationTables[k]}) {
            if (!lineRange(table, low, high)) continue;
            if (!hasLines[k]) ranges[k] = {low, high};
            else ranges[k] = {std::min(ranges[k].first, low), std::max(ranges[k].second, high)};
            hasLines[k] = true;
        }
    }
    std::vector<bool> checkedAlone(n, false);
    Conflict last;
    bool clashed = false;

    for (int64_t step = 0;; step += kLineShiftStep) {
        std::cout << "   MergeBuilder_SeismicDataset  keep_trying  1 " << std::endl;
        // Every line of every dataset must stay a 32-bit number once shifted.
        for (size_t k = 0; k < n; ++k) {
            const int64_t shift = static_cast<int64_t>(k + 1) * step;
            const bool fits = fitsInt32(shift) && (!hasLines[k] || (fitsInt32(ranges[k].first + shift) &&
                                                                    fitsInt32(ranges[k].second + shift)));
            if (fits) continue;
            if (clashed) refuse("the line shift that would part " + last.text(*this) + " from the datasets before it "
                                "leaves 32 bits");
            else refuse("line numbers beyond 32 bits in dataset " +
                        name_printable(m_connections[k]->value_get(Hdr::Path, "")));
            return false;
        }

        shots = std::make_shared<Table>(Hdr::Shot, 0);
        stations = std::make_shared<Table>(Hdr::Station, 0);
        m_lineShifts.clear();
        bool clash = false;
        for (size_t k = 0; k < n && !clash; ++k) {
            const int64_t shift = static_cast<int64_t>(k + 1) * step;
            m_lineShifts.push_back(shift);
            // Both tables are merged before either is looked at. A table
            // without rows adds nothing.
            std::unique_ptr<Program_Connection_Table> shotConn, stationConn;
            if (m_shotTables[k]->row_count() > 0)
                shotConn = std::make_unique<Program_Connection_Table>(false, shots, m_shotTables[k],
                                                                      static_cast<int32_t>(shift));
            if (m_stationTables[k]->row_count() > 0)
                stationConn = std::make_unique<Program_Connection_Table>(false, stations, m_stationTables[k],
                                                                         static_cast<int32_t>(shift));
            Conflict c;
            if (!(shotConn && firstConflict(*shotConn, shift, "shot", k, c)) &&
                !(stationConn && firstConflict(*stationConn, shift, "station", k, c)))
                continue;
            if (!checkedAlone[k]) {
                checkedAlone[k] = true;
                Conflict inner;
                if (conflicts_within(k, inner)) {
                    refuse("two points more than 10 apart at " + inner.text(*this));
                    return false;
                }
            }
            last = c;
            clashed = true;
            clash = true;
        }
        if (!clash) return true;
    }
}

// ---- build -----------------------------------------------------------------------------------

bool MergeBuilder_SeismicDataset::merge_taken(const std::string& mergeName, const DataRoot& dataRoot)
{
    const RootPath at = VelmoraAppData::merge_path_get(dataRoot, mergeName);
    // A name or place that cannot be used is taken.
    if (!at.valid()) return true;
    if (!fs().dir_exists(at) || interruptedInPlace(at)) return false;
    std::vector<std::string> files, folders;
    fs().file_list(at, "", files);
    fs().dir_list(at, folders);
    return !files.empty() || !folders.empty();
}

namespace {

// Where a connection's dataset, recorded at `recorded`, may be now: there,
// where the loader finds it (Dataset_Base::place_now, for a root moved or
// copied since the record was written), and at each place of the same
// relative path below the merge's own root `dataRoot`.
std::vector<RootPath> placesOf(const std::string& recorded, const std::string& dataRoot)
{
    if (recorded.empty()) return {};
    const std::vector<std::string> components = Dataset_Base::path_components(recorded);
    const RootPath at = VelmoraAppData::root_path_of(recorded);
    std::vector<RootPath> places = {at};
    places.push_back(Dataset_Base::place_now(at, components, dataRoot, [](const RootPath& place) {
        return !fs().entry_identity(place).empty();
    }));
    const size_t n = components.size();
    for (size_t k = n; k >= 2 && n >= 2; --k) {
        const RootPath place = Dataset_Base::place_below(dataRoot, components, k);
        if (place.valid()) places.push_back(place);
    }
    return places;
}

}  // namespace

bool MergeBuilder_SeismicDataset::dataset_connected(const DataRoot& dataRoot, const RootPath& path)
{
    // Known by identity (device, inode, creation time), not by the text of
    // the record: a root moved, copied or reached through a link names the
    // same dataset by other paths.
    const std::string identity = fs().entry_identity(path);
    if (identity.empty()) return false;
    const RootPath merges = VelmoraAppData::merges_path_existing(dataRoot);
    std::vector<std::string> names;
    if (merges.valid()) fs().dir_list(merges, names);
    for (const std::string& merge : names) {
        // A name that no merge can have holds no connections (and is not
        // reported here).
        if (!VelmoraAppData::merge_name_accepted(dataRoot, merge)) continue;
        const RootPath connections = VelmoraAppData::merge_file_path(dataRoot, merge, Hdr::DatasetConnections);
        if (!connections.valid()) continue;
        std::vector<std::string> records;
        fs().file_list(connections, ".connection", records);
        for (const std::string& record : records) {
            bool ok = false;
            const auto c = fs().dataStore_read(connections.child(record), &ok);
            if (!ok || !c) continue;
            for (const RootPath& place : placesOf(c->value_get(Hdr::Path, ""), dataRoot.text()))
                if (place.valid() && fs().entry_identity(place) == identity) return true;
        }
    }
    return false;
}

void MergeBuilder_SeismicDataset::remove_interrupted_datasets(const DataRoot& dataRoot, const RootPath& folder)
{
    const auto inUse = [&dataRoot](const RootPath& path) { return dataset_connected(dataRoot, path); };
    DatasetBuildFolder::remove_interrupted(folder, inUse);
    DatasetBuildFile::remove_interrupted(folder, inUse);
}

bool MergeBuilder_SeismicDataset::build(const std::string& mergeName, const DataRoot& root, double gridSpacing,
                                        const std::string& units)
{
    m_merge.reset();
    m_refusal.clear();
    // The name becomes one folder inside "Merges" and nothing else.
    if (!path_name_valid(mergeName)) {
        refuse("refused merge name \"" + name_printable(mergeName) + "\"");
        return false;
    }
    if (!root.valid()) {
        refuse("no data root");
        return false;
    }

    if (!read_datasets() || !check_tables()) return false;
    // A merge of no trace would pass for a survey that holds nothing.
    if (m_traceCount <= 0) {
        refuse("its datasets hold no trace");
        return false;
    }
    // Each point keeps the kill flag its dataset gives; a dataset without
    // them gives live points.
    for (size_t k = 0; k < m_connections.size(); ++k)
        for (const auto& table : {m_shotTables[k], m_stationTables[k]})
            if (!table->column_exists(Hdr::Killed)) table->column_set_int32(Hdr::Killed, 0);
    std::shared_ptr<Table> shots;
    std::shared_ptr<Table> stations;
    if (!merge_geometry(shots, stations)) return false;

    // The geometry stands: now the merge is written, in a staging folder
    // that no list shows. A merge that exists is never built over (its
    // records and tables would be mixed with these).
    const RootPath mergesAt = VelmoraAppData::merges_path_get(root);
    if (!mergesAt.valid()) {
        const std::string link = VelmoraAppData::merge_place_refusal(root, mergeName);
        refuse("no merges folder in " + name_printable(root.text()) + (link.empty() ? std::string() : ": " + link));
        return false;
    }
    // A merge is built in a hidden folder of "Merges" that no list shows and
    // moved to its name in one rename once whole; what killed builds left
    // goes first.
    BuildClaim::sweep(mergesAt);
    const RootPath target = VelmoraAppData::merge_path_get(root, mergeName);
    if (merge_taken(mergeName, root)) {
        // A place refused for a link says the link.
        const std::string link = VelmoraAppData::merge_place_refusal(root, mergeName);
        refuse(link.empty() ? "merge \"" + name_printable(mergeName) + "\" exists already"
                            : "merge \"" + name_printable(mergeName) + "\" cannot be made: " + link);
        return false;
    }
    BuildClaim claim(mergesAt, BuildClaim::unique_key());
    std::string refusal;
    if (!claim.claim(refusal)) {
        refuse("cannot make the folder of merge \"" + name_printable(mergeName) + "\": " + refusal);
        return false;
    }
    const auto discard = [&] { claim.discard(); };

    // Written in the claim's folder and nowhere else: a merge opened at
    // another folder (its name worked out wrongly) would leave the claim's
    // empty to be committed.
    auto merge = std::make_shared<Program_Merge>(claim.name(), root, m_datasetMethod, true);
    if (!merge->valid() || fs().entry_identity(merge->m_mergeFolder) !=
                               fs().entry_identity(claim.path())) {
        if (merge->valid())
            refuse("cannot make the folder of merge \"" + name_printable(mergeName) + "\": " +
                   name_printable(merge->m_mergeFolder.text()) + " is not the build folder " +
                   name_printable(claim.path().text()));
        merge.reset();
        discard();
        return false;
    }

    // A merge without points has no columns yet; polarities are normal
    // unless a dataset gives them.
    for (const auto& table : {shots, stations}) {
        if (!table->column_exists(Hdr::Killed)) table->column_set_int32(Hdr::Killed, 0);
        if (!table->column_exists(Hdr::Polarity)) table->column_set_int32(Hdr::Polarity, 1);
    }

    DataStore& d = *merge->dataStore();
    d.value_set_int64(Hdr::TraceCount, m_traceCount);
    d.value_set_int64(Hdr::ShotCount, shots->row_count());
    d.value_set_int64(Hdr::StationCount, stations->row_count());
    d.value_set(Hdr::Units, units);
    d.value_set(Hdr::DataSource, Hdr::Seismic_Prestack);
    d.value_set(Hdr::DatasetMethod, m_datasetMethod);
    d.value_set(Hdr::Order, m_order);
    // A merge whose description or connections are not stored would open
    // as another merge: the build fails and leaves nothing.
    // The reason is asked of the file the merge names, when it names one.
    const auto unstored = [&](const std::string& what) {
        const RootPath failed = merge->saveFailure();
        refuse("cannot store the " + what + " of merge \"" + name_printable(mergeName) + "\": " +
               fs().failure_reason(failed.valid() ? failed : mergesAt));
        merge.reset();
        discard();
        return false;
    };
    // The description lists the connection records the merge is made of:
    // one missing later is damage, not a merge of fewer datasets.
    const auto recordName = [](size_t i) {
        return "id_" + std::to_string(kFirstConnectionID + static_cast<int64_t>(i)) + ".connection";
    };
    std::string listed;
    for (size_t i = 0; i < m_connections.size(); ++i) listed += (i > 0 ? "," : "") + recordName(i);
    d.value_set(Hdr::DatasetConnectionList, listed);
    if (!merge->modelGrid_save()) return unstored("description");

    const RootPath connections = merge->folder_made("DatasetConnections");
    for (size_t i = 0; i < m_connections.size(); ++i) {
        const int64_t id = kFirstConnectionID + static_cast<int64_t>(i);
        DataStore& c = *m_connections[i];
        c.value_set_int64(Hdr::LineShiftShot, m_lineShifts[i] + callerLineShift(m_shotTables[i]));
        c.value_set_int64(Hdr::LineShiftStation, m_lineShifts[i] + callerLineShift(m_stationTables[i]));
        c.value_set_int64(Hdr::ConnectionID, id);
        c.value_set(Hdr::Order, m_order);
        if (!fs().dataStore_save(connections.child(recordName(i)), m_connections[i]))
            return unstored("connections");
    }

    // Geometry as edited in the merges this one combines; their folders are
    // only read (a table manager would create a missing one).
    for (const RootPath& source : m_geometryMerges) {
        const std::pair<const char*, std::shared_ptr<Table>*> parts[2] = {{"ShotTable", &shots},
                                                                          {"StationTable", &stations}};
        for (const auto& [sub, table] : parts) {
            const RootPath folder = source.child(sub);
            if (!fs().dir_exists(folder)) continue;
            TableFileManager files(folder, (*table)->m_name);
            (*table)->update_geometry_using_other_table(files.table_load());
        }
    }

    if (!merge->tables_take(shots, stations)) return unstored("shot and station tables");
    const RootPath mergeFolder = merge->m_mergeFolder;
    if (!fs().copy_recursive(merge->path_ShotTable(), mergeFolder.child("ShotTable_BACKUP"), true) ||
        !fs().copy_recursive(merge->path_StationTable(), mergeFolder.child("StationTable_BACKUP"), true))
        return unstored("table backups");

    std::cout << "MergeBuilder_SeismicDataset::build grid, " << std::endl;
    const auto grid = merge->m_modelGrid;
    grid->setup(0.0, 0.0, gridSpacing, 0.0, 10, 10);
    // A merge without points keeps the plain grid.
    if (shots->row_count() > 0 || stations->row_count() > 0) grid->fit_to_geometry({shots, stations});
    if (!merge->grid_save()) return unstored("grid");
    merge.reset();

    // The connection tables a dataset's opening works out from its geometry
    // and the merge's are stored with its record here, where the record is
    // written, so that an opening only reads them. They are taken from an
    // opening of the build itself: what is stored is what an opening makes.
    {
        const auto staged = std::make_shared<Program_Merge>(claim.name(), root, false, -9999);
        if (!staged->valid()) {
            refuse("cannot open merge \"" + name_printable(mergeName) + "\" to store its connections: " +
                   fs().failure_reason(claim.path()));
            discard();
            return false;
        }
        for (const auto& dataset : staged->m_connections) {
            if (!dataset) continue;
            const std::shared_ptr<DataStore> opened = dataset->connection_data_store();
            const int64_t i = static_cast<int64_t>(dataset->connection_id()) - kFirstConnectionID;
            if (i < 0 || i >= static_cast<int64_t>(m_connections.size()) || !opened->buffer_exists("ShotConn") ||
                !opened->buffer_exists("StationConn"))
                continue;
            const std::shared_ptr<DataStore>& record = m_connections[static_cast<size_t>(i)];
            record->buffer_set("ShotConn", opened->buffer_get("ShotConn"));
            record->buffer_set("StationConn", opened->buffer_get("StationConn"));
            const RootPath file = connections.child(recordName(static_cast<size_t>(i)));
            if (!fs().dataStore_save(file, record)) {
                refuse("cannot store the connections of merge \"" + name_printable(mergeName) + "\": " +
                       fs().failure_reason(file));
                discard();
                return false;
            }
        }
    }

    // Whole: into its place in one rename. An empty folder of the name, or
    // what a build that wrote in place left, gives way.
    if (m_whole) m_whole();
    if (fs().dir_exists(target) && !merge_taken(mergeName, root)) fs().dir_remove_within(mergesAt, target);
    if (!claim.commit(target, BuildClaim::Target::MustBeNew, refusal)) {
        refuse(fs().dir_exists(target) ? "merge \"" + name_printable(mergeName) + "\" exists already"
                                       : "cannot move merge \"" + name_printable(mergeName) + "\" into " +
                                             name_printable(mergesAt.text()));
        return false;
    }

    // A merge that cannot be opened, or whose first opening could not write
    // the columns it adds (a disk that took the build but not the files an
    // open writes), is not whole: it goes again.
    m_merge = std::make_shared<Program_Merge>(mergeName, root, false, -9999);
    const bool unwritten = m_merge->valid() && m_merge->saveFailure().valid();
    if (m_merge->valid() && !unwritten) return true;
    const std::string reason = !unwritten ? "cannot open merge \"" + name_printable(mergeName) + "\": " +
                                                       fs().failure_reason(target)
                                                 : "cannot write merge \"" + name_printable(mergeName) + "\": " +
                                                       m_merge->save_failure_text();
    m_merge.reset();
    refuse(reason);
    fs().dir_remove_within(mergesAt, target);
    return false;
}

}  // namespace Tarnwick
