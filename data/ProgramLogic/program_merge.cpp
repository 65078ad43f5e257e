// The merge object: construction and lifetime, the registry of open merges,
// paths, the shot and station tables with their load-time upgrade, the
// datasets by index, units, the model grid, and the geometry conversions.
// The side files are in program_merge_sidefiles.cpp.
#include "data/ProgramLogic/program_merge.h"

#include "data/AANS/aans_model.h"
#include "data/DelayTime/model_dt.h"
#include "data/Gather/picker.h"
#include "data/ProgramLogic/mergepickjournal.h"
#include "data/ProgramLogic/program_connection.h"
#include "data/Refraction/moveouttrend_azimuth.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/geometryvalues.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/line.h"
#include "data/Shared/location.h"
#include "data/Shared/polygon.h"
#include "data/Shared/storedkind.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/VNS/tomovns.h"

#include "data/ProgramLogic/dataset_binary_picks.h"
#include "data/ProgramLogic/dataset_binary_seismic.h"
#include "data/ProgramLogic/dataset_cardovane.h"
#include "data/ProgramLogic/dataset_sqlite.h"

#include <algorithm>
#include <initializer_list>
#include <set>
#include <chrono>
#include <system_error>
#include <thread>
#include <tuple>
#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {

const char* kSource = "data/ProgramLogic/program_merge";

constexpr const char* kModelFile = "Model";
constexpr const char* kGridCsvFile = "grid.csv";
constexpr const char* kPickModHistoryFile = "PickModHistory.tbl";
constexpr const char* kBackup = "_BACKUP";

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// The listed columns of a table that its load could not read (their files
// are damaged or missing): nothing is derived over them, and nothing is
// derived from them.
std::set<std::string> unreadColumns(Table& table, TableFileManager& files)
{
    const std::vector<std::string> unread = files.columns_unread(table);
    return std::set<std::string>(unread.begin(), unread.end());
}

bool anyOf(const std::set<std::string>& names, std::initializer_list<const char*> columns)
{
    for (const char* column : columns)
        if (names.count(column)) return true;
    return false;
}

// The value of a key, or the default, without storing the default in the
// record (the description is saved back by every merge object).
std::string valueOr(DataStore& store, const std::string& key, const std::string& defaultValue)
{
    return store.value_exists(key) ? store.value_get(key, defaultValue) : defaultValue;
}

}  // namespace

// ============================================================================
// Construction and lifetime
// ============================================================================

std::string Program_Merge::storage_name(const std::string& method)
{
    if (method == Hdr::DatasetMethod_Cardovane) return "Cardovane";
    if (method == Hdr::DatasetMethod_Hybrid) return "Hybrid";
    if (method == Hdr::DatasetMethod_PSQL) return "PostgreSQL";
    if (method == Hdr::DatasetMethod_KRV || method == Hdr::DatasetMethod_Seismic) return "Binary";
    if (method == Hdr::DatasetMethod_HDF5) return "HDF5";
    if (method == Hdr::DatasetMethod_SQLite) return "Sqlite";
    if (method == Hdr::DatasetMethod_Echos) return "Echos";
    return "Hybrid";
}

bool Program_Merge::setup(const std::string& name, const DataRoot& root, bool create)
{
    m_connectors = std::make_shared<Table>("Connectors", 0);
    m_modelGrid = std::make_shared<ModelGrid>();
    m_rangeX = std::make_shared<Bounds>();
    m_rangeY = std::make_shared<Bounds>();
    m_moveoutTrend = std::make_shared<MoveoutTrendData>();
    m_moveoutTrendAzimuth = std::make_shared<MoveoutTrend_Azimuth>();
    m_description = std::make_shared<DataStore>();
    m_mergeName = name;
    m_root = root;

    // Only a single path component names a merge folder; anything else would
    // reach outside "Merges".
    if (!VelmoraAppData::merge_name_accepted(m_root, name)) {
        VELMORA_REPORT("Cannot create merge");
        std::cout << "Program_Merge::Program_Merge() refused merge name \"" << name_printable(name) << "\""
                  << std::endl;
        return false;
    }
    const RootPath folder = VelmoraAppData::merge_path_get(m_root, name);
    // A merge being built gets its folder; one being opened is only named.
    if (!folder.valid() || (create && !VelmoraAppData::folder_make(m_root, folder))) {
        VELMORA_REPORT("Cannot create merge");
        return false;
    }
    m_mergeFolder = folder;
    // A merge being built replaces what is there now.
    m_modelGeneration = fs().generation_of(file(kModelFile));
    m_descriptionGeneration = fs().generation_of(file(Hdr::DescriptionFile));
    m_shotTableFiles = std::make_shared<TableFileManager>(path_ShotTable(), Hdr::Shot);
    m_stationTableFiles = std::make_shared<TableFileManager>(path_StationTable(), Hdr::Station);
    return true;
}

void Program_Merge::line_set()
{
    if (m_standalone) m_line = std::make_shared<Line>(0.0, 0.0, 1.0, 1.0);
    else m_line = VelmoraAppData::instance().lineTemp_load();
}

RootPath Program_Merge::file(const char* name) const
{
    if (!valid()) return RootPath();
    // Never written through a link that leads out of the data root.
    const RootPath path = m_mergeFolder.child(name);
    return VelmoraAppData::path_within_root(m_root, path, "File");
}

Program_Merge::Program_Merge(const std::string& name, const DataRoot& root, bool standalone, int32_t standaloneIndex)
    : m_standalone(standalone), m_standaloneIndex(standaloneIndex)
{
    if (!setup(name, root, false)) {
        line_set();
        return;
    }
    // An older merge gets the columns and records this version keeps,
    // stored once, where this process may change the merge: a run that only
    // reads it derives them in memory.
    m_storesUpgrades = fs().write_declared(m_mergeFolder);
    shot_table_load();
    station_table_load();
    records_load();
    m_rangeX = m_description->bounds_get(Hdr::RangeX);
    m_rangeY = m_description->bounds_get(Hdr::RangeY);
    m_datasetMethod = valueOr(*m_description, Hdr::DatasetMethod, Hdr::DatasetMethod_Standard);

    connections_load();
    picks_journal_settle();
    picks_read_lock_take();
    bool allStation = true;
    for (const auto& dataset : m_connections) {
        if (!dataset) continue;
        if (dataset->trace_column_exists(Hdr::MarineDX) || dataset->trace_column_exists(Hdr::MarineDY)) m_marine = true;
        if (!dataset->m_loaded || dataset->m_sortOrder != Hdr::Station) allStation = false;
    }
    m_order = allStation ? Hdr::Station : Hdr::Shot;

    moveoutTrend_load();
    line_set();
    m_orderOther = m_order == Hdr::Station ? Hdr::Shot : Hdr::Station;
    locations_load();
    history_text();
    upgrade_on_open();
    pickModHistory_load();
}

Program_Merge::Program_Merge(const std::string& name, const DataRoot& root, const std::shared_ptr<Table>& shotTable,
                             const std::shared_ptr<Table>& stationTable)
{
    m_datasetMethod = Hdr::DatasetMethod_Geometry;
    if (!setup(name, root, true)) {
        line_set();
        return;
    }
    // A merge whose tables are not stored is no merge: not valid (the save
    // made its report).
    if ((shotTable && !m_shotTableFiles->table_save(shotTable, true)) ||
        (stationTable && !m_stationTableFiles->table_save(stationTable, true))) {
        std::cout << "Program_Merge::Program_Merge() the tables of " << m_mergeFolder.text() << " are not stored"
                  << std::endl;
        m_mergeFolder = RootPath();
        line_set();
        return;
    }
    // The columns every opening derives are stored with the build, so that
    // an opening finds nothing to store.
    m_storesUpgrades = true;
    shot_table_load();
    station_table_load();
    upgrade_on_open();
    std::cout << "Program_Merge::Program_Merge() 1 " << std::endl;
    modelGrid_fit();
    std::cout << "Program_Merge::Program_Merge() 2 " << std::endl;

    DataStore& d = *m_description;
    d.value_set(Hdr::Time, time_now_string());
    d.value_set(Hdr::DatasetMethod, Hdr::DatasetMethod_Geometry);
    d.value_set_int64(Hdr::TraceCount, 0);
    d.value_set_int64(Hdr::ShotCount, shotTable ? shotTable->row_count() : 0);
    d.value_set_int64(Hdr::StationCount, stationTable ? stationTable->row_count() : 0);
    d.value_set(Hdr::Units, Hdr::Meters);
    d.value_set(Hdr::DataSource, Hdr::Geometry);
    d.value_set(Hdr::Order, Hdr::Shot);
    // Without its description the merge would open as another kind: not
    // valid, as without its tables.
    if (!modelGrid_save()) {
        std::cout << "Program_Merge::Program_Merge() the description of " << m_mergeFolder.text() << " is not stored"
                  << std::endl;
        m_mergeFolder = RootPath();
        line_set();
        return;
    }
    line_set();
    pickModHistory_load();

    // A backup that did not land is this opening's save failure.
    const RootPath shotBackup = file((std::string("ShotTable") + kBackup).c_str());
    const RootPath stationBackup = file((std::string("StationTable") + kBackup).c_str());
    if (saved(fs().copy_recursive(path_ShotTable(), shotBackup, true), shotBackup))
        static_cast<void>(
            saved(fs().copy_recursive(path_StationTable(), stationBackup, true), stationBackup));
}

Program_Merge::Program_Merge(const std::string& name, const DataRoot& root, const std::string& datasetMethod,
                             bool /*flag*/)
{
    m_datasetMethod = datasetMethod;
    if (!setup(name, root, true)) {
        line_set();
        return;
    }
    std::cout << "Program_Merge::Program_Merge() " << " name " << name << " datasetMethod " << datasetMethod
              << " projectPath " << root.text() << " m_mergePath " << m_mergeFolder.text() << std::endl;
    std::cout << "Program_Merge::Program_Merge() " << path_description().text() << std::endl;
    m_description->value_set(Hdr::Time, time_now_string());
    m_description->value_set(Hdr::DatasetMethod, datasetMethod);
    // The builder saves the description again with its values and answers
    // for it.
    static_cast<void>(modelGrid_save());
    line_set();
    pickModHistory_load();
}

Program_Merge::~Program_Merge()
{
    // Nothing is saved by closing: every edit stored what it changed when it
    // was made, so a merge only read leaves its folder as it found it.
    std::cout << "Program_Merge::~Program_Merge() " << m_mergeName << std::endl;
    MergePickJournal::read_lock_drop(m_picksReadLock);
}

void Program_Merge::picks_read_lock_take()
{
    const RootPath datasets = m_root.path().child("Datasets");
    if (fs().write_declared(datasets)) return;
    // An SQLite dataset takes a pick write in pieces, each committed on its
    // own; the disk-table datasets are read whole as they are.
    if (std::none_of(m_connections.begin(), m_connections.end(), [](const std::shared_ptr<Dataset_Base>& dataset) {
            return dynamic_cast<const Dataset_Sqlite*>(dataset.get()) != nullptr;
        }))
        return;
    // Waits for a write of another process to end (a process being ended
    // gives up, and reads what is there).
    m_picksReadLock = MergePickJournal::read_lock_take(m_mergeFolder);
}

namespace {

constexpr const char* kModelUnread = "is damaged: it holds no grid record this program reads";
constexpr const char* kDescriptionUnread = "is damaged: it holds no description record this program reads";

// The merge's grid: one whole grid record, nothing after it.
std::string modelRule(const OpenedKind&, const std::string&, uint64_t size, const std::shared_ptr<Buffer>& bytes)
{
    if (size == 0 || !bytes) return "is empty";
    ModelGrid read;
    bytes->m_position = 0;
    const bool whole = read.deserialize(bytes) && bytes->position() == bytes->length();
    bytes->m_position = 0;
    return whole ? std::string() : kModelUnread;
}

std::string descriptionRule(const OpenedKind&, const std::string&, uint64_t size, const std::shared_ptr<Buffer>& bytes)
{
    return StoredKind::record_refusal(size, bytes, kDescriptionUnread);
}

// A merge's own records: its description and its grid, each read whole.
const StoredKind kMergeRecords("merge records", "Merges/*",
                               {{Hdr::DescriptionFile, StoredPart::Format::Record, true, true, descriptionRule},
                                {kModelFile, StoredPart::Format::Record, true, true, modelRule}});

// Why the opening found the part `name` damaged, in the words of its line
// ("is missing", its rule's words); empty while the part is whole.
std::string partDamage(const OpenedKind& opened, const std::string& name)
{
    const std::string lead = kMergeRecords.kind() + " " + opened.folder().text() + ": " + name + " ";
    for (const std::string& line : opened.damage())
        if (line.compare(0, lead.size(), lead) == 0) return line.substr(lead.size());
    return std::string();
}

}  // namespace

void Program_Merge::records_load()
{
    // Each generation is taken before its read: a save made meanwhile makes
    // this merge's own later save a refused one, never a lost update.
    const RootPath folder = m_mergeFolder;
    m_modelGeneration = fs().generation_of(file(kModelFile));
    m_descriptionGeneration = fs().generation_of(file(Hdr::DescriptionFile));
    // The grid is saved before the description (`records_save`): a merge
    // that has its description and no grid lost it. One being built has
    // neither yet.
    m_modelGrid->update_derived();
    if (!fs().entry_at(folder.child(kModelFile)) && !fs().entry_at(folder.child(Hdr::DescriptionFile))) return;
    const OpenedKind opened = kMergeRecords.open(folder);
    // Each record is taken only when whole (a rule does not run after an
    // earlier part was found damaged: `take` reads it then).
    const auto damageOf = [&](const char* name, const char* unread, auto&& take) {
        std::string why = partDamage(opened, name);
        if (why.empty() && !take(opened.bytes(name))) why = unread;
        if (why == "is missing" && name == kModelFile)
            return std::string(kModelFile) + " is missing beside " + Hdr::DescriptionFile;
        return why.empty() ? std::string() : std::string(name) + " " + why;
    };
    m_modelDamage = damageOf(kModelFile, kModelUnread, [&](const std::shared_ptr<Buffer>& bytes) {
        if (!bytes) return false;
        ModelGrid read(*m_modelGrid);
        bytes->m_position = 0;
        if (!read.deserialize(bytes) || bytes->position() != bytes->length()) return false;
        *m_modelGrid = std::move(read);
        m_modelGrid->update_derived();
        return true;
    });
    m_descriptionDamage = damageOf(Hdr::DescriptionFile, kDescriptionUnread, [&](const std::shared_ptr<Buffer>& bytes) {
            if (!bytes) return false;
            bool parsed = false;
            bytes->m_position = 0;
            auto read = DataStore::read_untrusted(bytes, parsed);
            if (parsed && read) m_description = read;
            return parsed && read;
        });
    for (const std::string& damage : records_damaged()) {
        VELMORA_REPORT("Merge record damaged");
        std::cout << "Program_Merge::records_load " << m_mergeFolder.text() << ": " << damage << std::endl;
    }
}

std::vector<std::string> Program_Merge::records_damaged() const
{
    std::vector<std::string> damaged;
    for (const std::string* damage : {&m_modelDamage, &m_descriptionDamage})
        if (!damage->empty()) damaged.push_back(*damage);
    return damaged;
}

bool Program_Merge::records_save(bool description)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!valid()) return true;
    const RootPath model = file(kModelFile);
    const RootPath record = file(Hdr::DescriptionFile);
    // A record read damaged is kept for its repair: nothing written over it.
    const auto kept = [this](const RootPath& path, const std::string& damage) {
        fs().refusal_note(path, path.text() + " is kept as it is: " + damage);
        return saved(false, path);
    };
    if (!m_modelDamage.empty()) return kept(model, m_modelDamage);
    if (description && !m_descriptionDamage.empty()) return kept(record, m_descriptionDamage);
    auto buffer = std::make_shared<Buffer>(100);
    m_modelGrid->serialize(buffer);
    if (!saved(fs().buffer_save_file_over(model, buffer, true, m_modelGeneration), model)) return false;
    // A copy of the grid's corners for other programs, beside every save of
    // the grid.
    if (!grid_csv_save()) return false;
    return !description || saved(fs().dataStore_save_over(record, m_description, m_descriptionGeneration), record);
}

Program_Merge_Registry& Program_Merge_Registry::instance()
{
    // The merges of the registry are closed when the process ends: the file
    // layer and the error reporter are made first, so that they are
    // destroyed after it.
    VelmoraFileSystem::instance();
    ErrorReporter::instance();
    static Program_Merge_Registry registry;
    return registry;
}

std::shared_ptr<Program_Merge> Program_Merge::open_shared(const std::string& name, const DataRoot& root)
{
    Program_Merge_Registry& registry = Program_Merge_Registry::instance();
    std::lock_guard<std::recursive_mutex> lock(registry.m_mutex);
    for (const auto& merge : registry.m_merges)
        if (merge->m_mergeName == name && merge->m_root == root) return merge;
    auto merge = std::make_shared<Program_Merge>(name, root, false, -9999);
    // A refused name opens nothing that later requests could share.
    if (merge->valid()) registry.m_merges.push_back(merge);
    return merge;
}

// ============================================================================
// Paths
// ============================================================================

RootPath Program_Merge::path_description() const
{
    return file(Hdr::DescriptionFile);
}

std::string Program_Merge::pickEvent() const
{
    const std::shared_ptr<DataStore> description = m_description;
    if (!description || !description->value_exists("PickEvent")) return "Peak";
    return description->value_get("PickEvent", "Peak");
}

RootPath Program_Merge::path(const std::string& name, const std::string& refusal)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!valid()) return RootPath();
    if (!path_name_valid(name)) {
        VELMORA_REPORT(refusal);
        std::cout << "Program_Merge::path refused folder name \"" << name_printable(name) << "\"" << std::endl;
        return RootPath();
    }
    const RootPath entry = m_mergeFolder.child(name);
    // A look-up makes nothing: the edits that fill a folder make it
    // (`folder_made`).
    return VelmoraAppData::path_within_root(m_root, entry, "Folder");
}

RootPath Program_Merge::folder_made(const std::string& name, const std::string& refusal)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const RootPath folder = path(name, refusal);
    // A folder that cannot be made shows in the first save into it.
    if (folder.valid()) static_cast<void>(fs().dir_create(folder));
    return folder;
}

RootPath Program_Merge::path_streamFile(const std::string& stream, const std::string& refusal)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!valid()) return RootPath();
    if (!path_name_valid(stream)) {
        VELMORA_REPORT(refusal);
        std::cout << "Program_Merge::path_streamFile refused stream name \"" << name_printable(stream) << "\""
                  << std::endl;
        return RootPath();
    }
    const RootPath streams = path_Streams();
    return streams.valid() ? streams.child(stream + ".stream") : RootPath();
}

RootPath Program_Merge::path_TempDisk()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_standalone) return VelmoraAppData::instance().scratch_path_create();
    const DataRoot dataRoot = VelmoraAppData::instance().velmoraPath();
    const DataRoot root = fs().dir_exists(dataRoot.path()) ? dataRoot : m_root;
    std::cout << "Program_Merge::path_TempDisk() " << " path_VelmoraData " << dataRoot.text() << " parent "
              << root.text() << std::endl;
    // A folder that cannot be made leaves no candidate below to be made.
    const RootPath scratchFolder = VelmoraAppData::scratchDisk_path(root);
    // None below a refused folder (a link out of the root): the caller's
    // file operations fail on the empty path.
    if (!scratchFolder.valid() || !VelmoraAppData::folder_make(root, scratchFolder)) return RootPath();
    for (int64_t n = static_cast<int64_t>(m_standaloneIndex) * 100 + 10000;; ++n) {
        const RootPath candidate = scratchFolder.child("temp_" + std::to_string(n));
        if (fs().file_exists(candidate)) continue;
        // The test and the creation are one step: no two callers share one.
        if (fs().dir_create_new(candidate)) return candidate;
        if (!fs().file_exists(candidate)) return candidate;  // nothing can be made here
    }
}

// ============================================================================
// Tables
// ============================================================================

void Program_Merge::table_load(std::shared_ptr<Table>& table, const std::shared_ptr<TableFileManager>& files,
                               const char* tableName)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    table.reset();
    if (!files) {
        table = std::make_shared<Table>(tableName, 0);
        return;
    }
    // A damaged column list is no empty table: its columns are not loaded,
    // and nothing of it is written (the list and every column file stay as
    // they are) until the user has repaired it. The columns below are made
    // in memory only.
    const bool damaged = files->list_damaged();
    // A folder with no stored columns holds no table yet: the merge starts
    // with an empty one, without rows, and stores it where this opening
    // may store the merge's upgrades (`m_storesUpgrades`). What this load
    // stores is made again at the next load while it is missing; a failed
    // save is the merge's save failure (`saveFailure`).
    if (damaged) {
        table = std::make_shared<Table>(tableName, 0);
    } else if (!files->column_names().empty()) {
        table = files->table_load();
    } else {
        table = std::make_shared<Table>(tableName, 0);
        if (m_storesUpgrades) static_cast<void>(saved(files->table_save(table, true), files->m_folder));
    }
    Table& t = *table;
    (files == m_shotTableFiles ? m_shotFlags : m_stationFlags) = t.columns_keep({Hdr::Killed, Hdr::Polarity});
    const std::set<std::string> unread = damaged ? std::set<std::string>() : unreadColumns(t, *files);
    m_unreadColumns[files->m_folder.text()] = unread;
    // Positions and IDs that cannot be what they claim are damage of the
    // table, told once at its load.
    const GeometryValues values(t);
    m_valueFaults[files->m_folder.text()] = values.fault();
    if (!values.whole())
        VELMORA_REPORT(std::string("the table ") + tableName + " (" + files->m_folder.text() + ") is damaged: " +
                       values.fault());
    // Nor is anything of a table written while one of its listed columns
    // could not be read, or its values break their rule: what is derived
    // below stays in memory. So it does where this opening may not store
    // (`m_storesUpgrades`).
    const bool stored = m_storesUpgrades && !damaged && unread.empty() && !files->rows_damaged() && values.whole();
    if (!unread.empty()) {
        std::string names;
        for (const std::string& name : unread) names += (names.empty() ? "" : ", ") + name;
        VELMORA_REPORT("the columns " + names + " of table " + tableName + " (" + files->m_folder.text() +
                       ") could not be read: they are left as they are, and nothing is derived over them");
    }
    const bool initialDerivable = !anyOf(unread, {Hdr::Easting, Hdr::Northing, Hdr::Elevation, Hdr::Easting_Initial,
                                                  Hdr::Northing_Initial, Hdr::Elevation_Initial, Hdr::DistanceMoved,
                                                  Hdr::DirectionMoved});
    if (initialDerivable && (!t.column_exists(Hdr::Easting_Initial) || !t.column_exists(Hdr::Northing_Initial) ||
                             !t.column_exists(Hdr::Elevation_Initial))) {
        t.column_copy(Hdr::Easting, Hdr::Easting_Initial);
        t.column_copy(Hdr::Northing, Hdr::Northing_Initial);
        t.column_copy(Hdr::Elevation, Hdr::Elevation_Initial);
        t.column_set_float(Hdr::DistanceMoved, 0.0f);
        t.column_set_float(Hdr::DirectionMoved, 0.0f);
        if (stored)
            static_cast<void>(columns_save(table, files,
                                           {Hdr::Easting_Initial, Hdr::Northing_Initial, Hdr::Elevation_Initial,
                                            Hdr::DistanceMoved, Hdr::DirectionMoved}));
    }
    for (const char* column : {Hdr::WaterDepth, Hdr::Depth}) {
        if (t.column_exists(column) || unread.count(column)) continue;
        t.column_set_double(column, 0.0);
        if (stored) static_cast<void>(columns_save(table, files, {column}));
    }
}

std::vector<std::string> Program_Merge::tables_damaged()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<std::string> folders;
    for (const auto& files : {m_shotTableFiles, m_stationTableFiles})
        if (files && files->list_damaged()) folders.push_back(files->m_folder.text());
    return folders;
}

namespace {

// Why the folder `path`, or one of its entries, is not used when a link
// there leads out of the data root (the file layer's words); empty when
// none does.
std::string linkLeadingOut(const std::string& path)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    if (path.empty()) return std::string();
    const RootPath folder = VelmoraAppData::root_path_of(path);
    if (!fs.link_out(folder).empty()) return fs.failure_reason(folder);
    std::vector<std::string> names;
    fs.dir_entries(folder, names);
    for (const std::string& name : names) {
        const RootPath entry = folder.child(name);
        if (entry.valid() && !fs.link_out(entry).empty()) return fs.failure_reason(entry);
    }
    return std::string();
}

}  // namespace

std::vector<std::string> Program_Merge::parts_damaged(unsigned parts)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<std::string> damaged;
    if (!valid()) return {"the merge \"" + name_printable(m_mergeName) + "\" cannot be opened"};
    // The merge's own records describe its tables: read with them.
    if (parts & Parts_Tables) damaged = records_damaged();
    if (parts & Parts_Tables) {
        const std::tuple<std::shared_ptr<Table>, std::shared_ptr<TableFileManager>, const char*> tables[] = {
            {shots_owned(), m_shotTableFiles, "ShotTable"}, {stations_owned(), m_stationTableFiles, "StationTable"}};
        for (const auto& [table, files, folder] : tables) {
            // A table folder reached through a link out of the data root is
            // not read: the link is why the table is not there.
            if (files && !files->m_folder.valid()) {
                const std::string link =
                    VelmoraAppData::link_refusal(m_root, m_mergeFolder.child(folder), "Folder");
                if (!link.empty()) {
                    damaged.push_back(std::string(folder) + " is not read: " + link);
                    continue;
                }
            }
            const std::string name = files && files->m_folder.valid() ? files->m_folder.name() : std::string("table");
            if (!table || !files || files->list_damaged()) {
                damaged.push_back(name + " column list (columns.bin) is damaged");
                continue;
            }
            std::set<std::string> unread = unreadColumns(*table, *files);
            const auto atLoad = m_unreadColumns.find(files->m_folder.text());
            if (atLoad != m_unreadColumns.end()) unread.insert(atLoad->second.begin(), atLoad->second.end());
            const std::string count = files->count_damage();
            if (!count.empty()) damaged.push_back(name + " is damaged: " + count);
            const auto values = m_valueFaults.find(files->m_folder.text());
            if (values != m_valueFaults.end() && !values->second.empty())
                damaged.push_back(name + " is damaged: " + values->second);
            for (const std::string& column : unread) {
                const std::string why = files->column_damage(column);
                damaged.push_back(name + " column " + name_printable(column) + " is damaged" +
                                  (why.empty() ? std::string() : ": " + why));
            }
        }
    }
    if (parts & (Parts_Datasets | Parts_StoredDatasets))
        damaged.insert(damaged.end(), m_connectionDamage.begin(), m_connectionDamage.end());
    if (parts & (Parts_Datasets | Parts_StoredDatasets))
        for (size_t i = 0; i < m_connections.size(); ++i) {
            const std::shared_ptr<Dataset_Base>& dataset = m_connections[i];
            if (!(parts & Parts_Datasets) && dynamic_cast<Dataset_Cardovane*>(dataset.get())) continue;
            const std::shared_ptr<DataStore> record = dataset ? dataset->connection_data_store() : nullptr;
            const std::string path = record ? valueOr(*record, "Path", "") : std::string();
            const std::string name = "dataset " + std::to_string(i + 1) + " (\"" +
                                     name_printable(path.substr(path.rfind('/') + 1)) + "\")";
            // A folder refused for a link says the link; a dataset that its
            // load found damaged says why, opened or not.
            if (dataset && !dataset->m_loaded && !dataset->m_refusal.empty())
                damaged.push_back(name + " is not opened: " + dataset->m_refusal);
            else if (dataset && !dataset->m_damage.empty())
                damaged.push_back(name + " is damaged: " + dataset->m_damage);
            else if (!dataset || !dataset->m_loaded) {
                // One refused for a link says the link.
                const std::string link = linkLeadingOut(path);
                damaged.push_back(name + (link.empty() ? " is missing or could not be opened" : " is not opened: " + link));
            }
        }
    if ((parts & (Parts_Datasets | Parts_StoredDatasets)) && !damaged.empty() && !m_picks_set_aside.empty())
        damaged.push_back("the pick write left unfinished for it is kept aside as " + m_picks_set_aside);
    return damaged;
}

std::shared_ptr<Table> Program_Merge::table_get(std::shared_ptr<Table>& table,
                                                const std::shared_ptr<TableFileManager>& files,
                                                const char* tableName)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!table) table_load(table, files, tableName);
    return table;
}

std::shared_ptr<Table> Program_Merge::shots_owned()
{
    return table_get(m_shotTempTable, m_shotTableFiles, Hdr::Shot);
}

std::shared_ptr<Table> Program_Merge::stations_owned()
{
    return table_get(m_stationTempTable, m_stationTableFiles, Hdr::Station);
}

std::shared_ptr<const Table> Program_Merge::shot_table()
{
    return shots_owned();
}

std::shared_ptr<const Table> Program_Merge::station_table()
{
    return stations_owned();
}

std::shared_ptr<const Table> Program_Merge::order_table()
{
    return order_owned();
}

std::shared_ptr<Table> Program_Merge::owned(const std::shared_ptr<const Table>& table)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (table && table == m_shotTempTable) return m_shotTempTable;
    if (table && table == m_stationTempTable) return m_stationTempTable;
    return nullptr;
}

void Program_Merge::shot_table_load()
{
    table_load(m_shotTempTable, m_shotTableFiles, Hdr::Shot);
}

void Program_Merge::station_table_load()
{
    table_load(m_stationTempTable, m_stationTableFiles, Hdr::Station);
}

std::shared_ptr<Table> Program_Merge::order_owned()
{
    return m_order == Hdr::Station ? stations_owned() : shots_owned();
}

void Program_Merge::columns_reload(const std::vector<std::string>& names, bool whole)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    struct Side {
        std::shared_ptr<TableFileManager> files;
        std::shared_ptr<Table> table;
        std::vector<std::string> names;
    };
    // The folders are tested once for the whole call: a table whose store
    // is gone is reported once, not once per column.
    std::vector<Side> sides;
    for (const bool shots : {true, false}) {
        const std::shared_ptr<TableFileManager>& files = shots ? m_shotTableFiles : m_stationTableFiles;
        if (!files || !files->valid() || !fs().dir_exists(files->m_folder)) {
            VELMORA_REPORT(std::string("Cannot reload the ") + (shots ? "shot" : "station") +
                           " table: its folder is not valid");
            continue;
        }
        Side side{files, shots ? shots_owned() : stations_owned(), {}};
        side.names = whole ? TableFileManager::column_names_of(files->m_folder, files->m_tableName) : names;
        sides.push_back(std::move(side));
    }
    for (const Side& side : sides)
        for (const std::string& name : side.names) side.files->column_load(side.table, name);
    // A column read in another type, or new, is a new column object: the
    // models open through this merge share it again.
    memory_share_and_account("Program_Merge::columns_reload");
}

bool Program_Merge::geometry_save(const std::string& column)
{
    if (!valid()) return false;
    const auto shots = shots_owned();
    const auto stations = stations_owned();
    const bool shotsSaved = columns_save(shots, m_shotTableFiles, {column});
    return columns_save(stations, m_stationTableFiles, {column}) && shotsSaved;
}

// ============================================================================
// Saves
// ============================================================================

bool Program_Merge::saved(bool written, const RootPath& path)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!written) m_saveFailure = path;
    return written;
}

RootPath Program_Merge::saveFailure()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_saveFailure;
}

std::string Program_Merge::save_failure_text()
{
    const RootPath path = saveFailure();
    return "Could not save " + path.text() + ": " + fs().failure_reason(path);
}

bool Program_Merge::columns_save(const std::shared_ptr<Table>& table, const std::shared_ptr<TableFileManager>& files,
                                 const std::vector<std::string>& columns)
{
    if (!files || !table) return true;
    for (const std::string& column : columns) {
        // A column the table lacks has nothing to store: no failed save.
        if (!table->column_exists(column)) continue;
        if (!files->column_save(table, column, true)) return saved(false, files->save_failure());
    }
    return true;
}

void Program_Merge::upgrade_on_open()
{
    std::shared_ptr<Table> shots;
    std::shared_ptr<Table> stations;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        shots = shots_owned();
        stations = stations_owned();
    }
    // A table whose column list is damaged is written to by nobody: the
    // upgrades wait for its repair.
    if (!tables_damaged().empty()) return;
    // Nor is anything derived over (or from) a column that could not be
    // read, and while one is missing nothing is stored: what the upgrades
    // derive stays in memory, and every stored file as it is. So it does
    // where this opening may not store them (`m_storesUpgrades`).
    std::set<std::string> unread = unreadColumns(*shots, *m_shotTableFiles);
    unread.merge(unreadColumns(*stations, *m_stationTableFiles));
    const bool store = m_storesUpgrades && unread.empty() && !m_shotTableFiles->rows_damaged() &&
                       !m_stationTableFiles->rows_damaged();
    const auto lacksMoves = [](Table& t) {
        return !t.column_exists(Hdr::DistanceMoved) || !t.column_exists(Hdr::DirectionMoved);
    };
    // The upgrades are made again at the next open while they are not
    // stored (the file layer reports a failed save).
    if ((lacksMoves(*shots) || lacksMoves(*stations)) &&
        !anyOf(unread, {Hdr::Easting, Hdr::Northing, Hdr::Easting_Initial, Hdr::Northing_Initial,
                        Hdr::DistanceMoved, Hdr::DirectionMoved})) {
        moves_derive();
        if (store) static_cast<void>(moves_save());
    }

    const auto elevation = shots->column_range(Hdr::Elevation, false);
    const auto datum = [&](const char* column, double value) {
        if (shots->column_exists(column) || unread.count(column) || unread.count(Hdr::Elevation)) return;
        shots->column_set_double(column, value);
        stations->column_set_double(column, value);
        if (store)
            static_cast<void>(columns_save(shots, m_shotTableFiles, {column}) &&
                              columns_save(stations, m_stationTableFiles, {column}));
    };
    datum(Hdr::Datum_Intermediate, elevation->min - 500.0);
    datum(Hdr::Datum_Final, elevation->max + 10.0);
}

bool Program_Merge::geometry_compute_moves()
{
    if (!valid()) return true;
    moves_derive();
    return moves_save();
}

void Program_Merge::moves_derive()
{
    const std::shared_ptr<Table> tables[2] = {shots_owned(), stations_owned()};
    for (const auto& table : tables) {
        const int32_t distanceCol = table->column_add(Hdr::DistanceMoved, ColumnType::Float);
        const int32_t directionCol = table->column_add(Hdr::DirectionMoved, ColumnType::Float);
        const GeometryTable view(table);
        for (int32_t r = 0; r < view.m_rowCount; ++r) {
            const double distance = view.distance_moved(r);
            if (distance > 1.0) table->putDouble(static_cast<uint64_t>(r), distanceCol, distance);
            table->putDouble(static_cast<uint64_t>(r), directionCol, view.direction_moved(r));
        }
    }
}

bool Program_Merge::moves_save()
{
    const std::vector<std::string> columns = {Hdr::DistanceMoved, Hdr::DirectionMoved};
    return columns_save(shots_owned(), m_shotTableFiles, columns) &&
           columns_save(stations_owned(), m_stationTableFiles, columns);
}

void Program_Merge::geometry_convert_double_to_float()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (const auto& table : {m_shotTempTable, m_stationTempTable})
        if (table) static_cast<void>(table->convert_double_to_float());
}

// ============================================================================
// Datasets
// ============================================================================

int Program_Merge::connection_count()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return static_cast<int>(m_connections.size());
}

std::shared_ptr<Dataset_Base> Program_Merge::connection(int index)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (index < 0 || index >= static_cast<int>(m_connections.size())) {
        VELMORA_REPORT("bad index");
        return nullptr;
    }
    return m_connections[static_cast<size_t>(index)];
}

namespace {

// A connection record reads as one whole record, kept for the loader.
std::string connectionRule(const OpenedKind& kind, const std::string& name, uint64_t size,
                           const std::shared_ptr<Buffer>& bytes)
{
    return StoredKind::record_kept(kind, name, size, bytes, "is not a whole connection record");
}

// The records that connect a merge to its datasets, one a dataset: those of
// the current folder, and those of the older forms of a merge.
const StoredKind kDatasetConnections(
    "dataset connections", "Merges/*",
    {{std::string(Hdr::DatasetConnections) + "/*connection", StoredPart::Format::Record, false, true, connectionRule},
     {std::string(Hdr::Seismic_DatasetConnections) + "/*connection", StoredPart::Format::Record, false, true,
      connectionRule},
     {std::string(Hdr::KRV_DatasetConnections) + "/*connection", StoredPart::Format::Record, false, true,
      connectionRule}});

}  // namespace

void Program_Merge::connections_load()
{
    const auto shots = shots_owned();
    const auto stations = stations_owned();
    m_hasGathers = false;
    m_connectionDamage.clear();

    // The records are opened once, through their declaration: a record, or
    // a folder of them, that is a link out of the data root, a folder in a
    // record's place, unreadable or not a whole record is damage of the
    // merge's datasets (`parts_damaged`), never a dataset left out without a
    // word.
    OpenedKind opened;
    // With a list: the records it names that are there, and those there
    // that it does not name (never taken as datasets of the merge).
    std::set<std::string> ownRecords;
    std::set<std::string> unlisted;
    if (valid()) {
        const RootPath merge = m_mergeFolder;
        opened = kDatasetConnections.open(merge);
        // The records the merge lists in its description (a merge made by
        // an older version lists none, and opens with those it has): one
        // listed and not there is damage naming it, and so is one there and
        // not listed, in any of the connection folders (only the merge
        // builder writes records, and it lists each).
        if (m_description && m_description->value_exists(Hdr::DatasetConnectionList)) {
            std::vector<std::string> listed;
            string_split_nonempty(m_description->value_get(Hdr::DatasetConnectionList, ""), listed, ',');
            // Part names of the kind, below the merge's folder.
            const std::string partPrefix = std::string(Hdr::DatasetConnections) + "/";
            for (const std::string& name : listed) {
                const std::string part = partPrefix + name;
                if (name.find('/') != std::string::npos || name[0] == '.' || !StoredKind::matches("*.connection", name))
                    opened.damaged(Hdr::DescriptionFile, "lists a connection record this program does not make (\"" +
                                                             name_printable(name) + "\")");
                else if (!opened.listed(part))
                    opened.damaged(part, "is missing (the merge's description lists it)");
                else
                    ownRecords.insert(part);
            }
            for (const char* folder :
                 {Hdr::DatasetConnections, Hdr::Seismic_DatasetConnections, Hdr::KRV_DatasetConnections})
                for (const std::string& part : opened.names(std::string(folder) + "/*connection"))
                    if (ownRecords.count(part) == 0) {
                        opened.damaged(part, "is not one of the merge's (its description does not list it)");
                        unlisted.insert(part);
                    }
        }
    }

    // The records of one declared part (a folder), in name order, each
    // becoming a dataset (of the kind `forced` when given, else of its
    // "DatasetMethod") that loads on a thread of its own.
    const auto loadFolder = [&](const char* folder, const char* forced, int pauseMs) {
        std::vector<std::thread> threads;
        for (const std::string& name : opened.names(std::string(folder) + "/*connection")) {
            if (unlisted.count(name) != 0) continue;
            const RootPath file = opened.path(name);
            // The record as its rule parsed it.
            const std::shared_ptr<DataStore> record = opened.kept<DataStore>(name);
            if (!record) {
                // Its rule did not run, a part before it being damaged.
                opened.damaged(name, "is not a whole connection record");
                continue;
            }
            record->value_set("MergeVelmoraPath", m_root.text());
            record->value_set("DataStoreFileName", file.text());
            const std::string method = forced ? std::string(forced) : valueOr(*record, Hdr::DatasetMethod, "");
            std::shared_ptr<Dataset_Base> dataset;
            if (method == Hdr::DatasetMethod_Cardovane)
                dataset = dataset_create_cardovane(shots, stations, record);
            else if (method == Hdr::DatasetMethod_SQLite)
                dataset = dataset_create_sqlite(shots, stations, record);
            else if (method == Hdr::DatasetMethod_KRV)
                dataset = dataset_create_picks(shots, stations, record);
            else if (method == Hdr::DatasetMethod_Seismic)
                dataset = dataset_create_seismic(shots, stations, record);
            if (!dataset) continue;
            // Every dataset knows its file, also those of the older folders,
            // so that an edited time shift or phase rotation can be saved.
            dataset->m_connectionFile = file;
            m_connections.push_back(dataset);
            try {
                threads.emplace_back([dataset] { dataset->threaded_load(); });
            } catch (const std::system_error&) {
                ErrorReporter::instance().report("Cannot start a load thread; loading on this thread", __LINE__,
                                                 "data/ProgramLogic/program_merge");
                dataset->threaded_load();
            }
            if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        }
        for (auto& t : threads) t.join();
    };

    if (valid()) {
        // The current connection folder, else those of older merges, while
        // no record was found damaged (an older folder does not stand in
        // for a damaged record).
        loadFolder(Hdr::DatasetConnections, nullptr, 0);
        if (m_connections.empty() && opened.whole())
            loadFolder(Hdr::Seismic_DatasetConnections, Hdr::DatasetMethod_Seismic, 0);
        if (m_connections.empty() && opened.whole())
            loadFolder(Hdr::KRV_DatasetConnections, Hdr::DatasetMethod_KRV, 20);
    }
    m_connectionDamage = opened.damage();
    for (const std::string& line : m_connectionDamage) VELMORA_REPORT(line);

    m_connectors = std::make_shared<Table>("Connectors", 0);
    Table& c = *m_connectors;
    const int32_t colID = c.column_add("ID", ColumnType::Text);
    const int32_t colName = c.column_add("Name", ColumnType::Text);
    const int32_t colStorage = c.column_add("Storage", ColumnType::Text);
    const int32_t colOrder = c.column_add("Sort order", ColumnType::Text);
    const int32_t colShotGathers = c.column_add("Shot gathers?", ColumnType::Text);
    const int32_t colStationGathers = c.column_add("Station gathers?", ColumnType::Text);
    const int32_t colShots = c.column_add("Shot count", ColumnType::Text);
    const int32_t colStations = c.column_add("Station count", ColumnType::Text);
    const int32_t colTraces = c.column_add("Trace count", ColumnType::Text);
    for (const auto& dataset : m_connections) {
        if (!dataset) continue;
        const auto row = static_cast<uint64_t>(c.addRow());
        const bool shotGathers = dataset->has_shot_gathers();
        const bool stationGathers = dataset->has_station_gathers();
        if (shotGathers || stationGathers) m_hasGathers = true;
        c.putString(row, colID, int_to_text_grouped(dataset->connection_id()));
        c.putString(row, colName, dataset->name());
        c.putString(row, colStorage,
                    storage_name(valueOr(*dataset->connection_data_store(), Hdr::DatasetMethod, "Error")));
        c.putString(row, colOrder, dataset->m_sortOrder);
        c.putString(row, colShotGathers, shotGathers ? "Yes" : "No");
        c.putString(row, colStationGathers, stationGathers ? "Yes" : "No");
        c.putString(row, colShots,
                    int_to_text_grouped(dataset->ShotConn ? static_cast<int64_t>(dataset->ShotConn->m_childToRow.size())
                                                          : 0));
        c.putString(row, colStations, int_to_text_grouped(dataset->StationConn ? static_cast<int64_t>(
                                                                                    dataset->StationConn->m_childToRow.size())
                                                                              : 0));
        c.putString(row, colTraces, int_to_text_grouped(dataset->trace_count()));
    }
}

// ============================================================================
// Units and model grid
// ============================================================================

bool Program_Merge::isFeet()
{
    return valueOr(*m_description, Hdr::Units, Hdr::Feet) == Hdr::Feet;
}

double Program_Merge::water_velocity()
{
    const double fallback = isFeet() ? 5000.0 : 1500.0;
    // The getters store the default they are given: only a stored value is read.
    if (!m_description || !m_description->value_exists(Hdr::WaterVelocity)) return fallback;
    return m_description->value_get_double(Hdr::WaterVelocity, fallback);
}

double Program_Merge::default_spacing()
{
    return valueOr(*m_description, Hdr::Units, Hdr::Feet) == Hdr::Meters ? 25.0 : 100.0;
}

std::shared_ptr<ModelGrid> Program_Merge::model_grid()
{
    if (static_cast<int64_t>(m_modelGrid->nodeCountX()) * m_modelGrid->nodeCountY() < 10) modelGrid_fit();
    return m_modelGrid;
}

std::shared_ptr<Grid3D> Program_Merge::model_grid3d()
{
    if (!m_grid3d) {
        const auto grid = model_grid();
        if (grid) m_grid3d = grid->grid3d();
    }
    return m_grid3d;
}

void Program_Merge::modelGrid_fit()
{
    const auto shots = shots_owned();
    if (!shots) return;
    std::shared_ptr<Table> stations;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        stations = stations_owned();
    }
    if (!stations) return;
    m_grid3d.reset();
    // In memory only: the grid is fitted again at each use while the stored
    // one has too few nodes, so a look-up stores nothing.
    m_modelGrid->fit_to_geometry({shots, stations});
}

bool Program_Merge::grid_save()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!records_save(false)) return false;
    std::cout << " Program_Merge::grid_save " << " nodeSpacingH " << m_modelGrid->nodeSpacingH() << " nodeCountX "
              << m_modelGrid->nodeCountX() << " nodeCountY " << m_modelGrid->nodeCountY() << " angle "
              << m_modelGrid->angle() << std::endl;
    return true;
}

bool Program_Merge::modelGrid_save() { return records_save(true); }

bool Program_Merge::grid_csv_save()
{
    if (!valid()) return true;
    const RootPath grid = file(kGridCsvFile);
    return saved(m_modelGrid->save_csv(grid), grid);
}

bool Program_Merge::geometry_smooth_and_short_wavelength(const std::string& input, const std::string& smoothed,
                                                         const std::string& shortWavelength, double radius,
                                                         double shift)
{
    if (!valid()) return true;
    const auto grid = model_grid();
    const std::shared_ptr<Table> tables[2] = {shots_owned(), stations_owned()};
    std::shared_ptr<Array_Float_2D> values;
    grid->fill_from_geometry(values, input, tables[0], tables[1]);
    const double h = grid->nodeSpacingH();
    const int n = static_cast<int>(std::clamp(radius / h, 0.0, 1e6)) + 1;
    values->smooth_masked(n, grid->array_bool(Hdr::RayPath_Coverage, false));

    const int32_t nx = grid->nodeCountX();
    const int32_t ny = grid->nodeCountY();
    const double c = grid->cosAngle();
    const double s = grid->sinAngle();
    for (const auto& table : tables) {
        Table& t = *table;
        const int32_t colE = t.column_add(Hdr::Easting, ColumnType::Double);
        const int32_t colN = t.column_add(Hdr::Northing, ColumnType::Double);
        const int32_t colIn = t.column_add(input, ColumnType::Double);
        const int32_t colSmooth = t.column_add(smoothed, ColumnType::Double);
        const int32_t colShort = t.column_add(shortWavelength, ColumnType::Double);
        for (int64_t r = 0; r < t.row_count(); ++r) {
            const auto row = static_cast<uint64_t>(r);
            const double dx = t.getDouble(row, colE) - grid->originX();
            const double dy = t.getDouble(row, colN) - grid->originY();
            const int32_t i = std::clamp(truncate_index(dy * s / h + dx * c / h + 0.5), 0, std::max(nx - 1, 0));
            const int32_t j = std::clamp(truncate_index(dy * c / h - dx * s / h + 0.5), 0, std::max(ny - 1, 0));
            const double value = values->get(i, j);
            t.putDouble(row, colSmooth, value + shift);
            t.putDouble(row, colShort, t.getDouble(row, colIn) - value);
        }
    }
    const std::vector<std::string> columns = {smoothed, shortWavelength};
    const bool stored =
        columns_save(tables[0], m_shotTableFiles, columns) && columns_save(tables[1], m_stationTableFiles, columns);
    Q_EMIT signal_database_modified();
    return stored;
}

// ============================================================================
// Models, memory and the pick-modification history
// ============================================================================

std::vector<std::pair<std::string, std::string>> Program_Merge::models_list()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (auto it = m_modelsVNS.begin(); it != m_modelsVNS.end();)
        it = it->second.use_count() <= 1 ? m_modelsVNS.erase(it) : std::next(it);
    std::vector<std::pair<std::string, std::string>> list;
    for (const auto& entry : m_modelsVNS) list.emplace_back("VNS", entry.first);
    for (const auto& entry : m_modelsAANS) list.emplace_back("AANS", entry.first);
    for (const auto& entry : m_modelsDelayTime) list.emplace_back("DelayTime", entry.first);
    return list;
}

std::vector<std::pair<std::string, std::string>> Program_Merge::models_open()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    model_cache_release();
    std::vector<std::pair<std::string, std::string>> list;
    for (const auto& entry : m_modelsVNS) list.emplace_back("VNS", entry.first);
    for (const auto& entry : m_modelsAANS) list.emplace_back("AANS", entry.first);
    for (const auto& entry : m_modelsDelayTime) list.emplace_back("DelayTime", entry.first);
    return list;
}

namespace {

// Every cached model of the three kinds, VNS first, then delay time, then
// AANS, each in name order, with the label suffix of its kind.
template <typename Visit>
void eachModel(Program_Merge& merge, Visit visit)
{
    for (const auto& entry : merge.m_modelsVNS)
        if (entry.second) visit(*entry.second, "_vns");
    for (const auto& entry : merge.m_modelsDelayTime)
        if (entry.second) visit(*entry.second, "_dt");
    for (const auto& entry : merge.m_modelsAANS)
        if (entry.second) visit(*entry.second, "_aans");
}

}  // namespace

void Program_Merge::memory_share_and_account(const std::string& label)
{
    m_columnMemoryShot.clear();
    m_columnMemoryShotByName.clear();
    m_columnMemoryStation.clear();
    m_columnMemoryStationByName.clear();
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    eachModel(*this, [&label](Model_Base& model, const char* kind) { model.geom_replaceModelColumns(label + kind); });
    shots_owned()->column_memory(m_columnMemoryShot, m_columnMemoryShotByName);
    stations_owned()->column_memory(m_columnMemoryStation, m_columnMemoryStationByName);
    eachModel(*this, [this](Model_Base& model, const char*) {
        if (const auto t = model.table_shot()) t->column_memory(m_columnMemoryShot, m_columnMemoryShotByName);
        if (const auto t = model.table_station())
            t->column_memory(m_columnMemoryStation, m_columnMemoryStationByName);
    });
}

void Program_Merge::models_memory_update()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto sum = [](const auto& cache, int64_t* counters) {
        counters[0] = counters[1] = 0;
        for (const auto& entry : cache) {
            if (!entry.second) continue;
            counters[0] += entry.second->memory_base();
            counters[1] += entry.second->memory_size();
        }
        counters[2] = counters[0] + counters[1];
    };
    sum(m_modelsVNS, m_memoryVNS);
    sum(m_modelsAANS, m_memoryAANS);
    sum(m_modelsDelayTime, m_memoryDelayTime);
}

std::shared_ptr<Table> Program_Merge::pickModHistory_load()
{
    const RootPath path = file(kPickModHistoryFile);
    m_pickModHistory = path.valid() && fs().file_exists(path) ? fs().table_read(path)
                                                               : std::make_shared<Table>("PickModHistory", 0);
    for (const char* column : {"Name", "Action", "File"}) m_pickModHistory->column_add(column, ColumnType::Text);
    return m_pickModHistory;
}

}  // namespace Tarnwick

namespace Tarnwick {

std::shared_ptr<Dataset_Base> Program_Merge::dataset_create_picks(const std::shared_ptr<Table>& shots,
                                                                  const std::shared_ptr<Table>& stations,
                                                                  const std::shared_ptr<DataStore>& record)
{
    return std::make_shared<Dataset_Binary_Picks>(shots, stations, record);
}

std::shared_ptr<Dataset_Base> Program_Merge::dataset_create_seismic(const std::shared_ptr<Table>& shots,
                                                                    const std::shared_ptr<Table>& stations,
                                                                    const std::shared_ptr<DataStore>& record)
{
    return std::make_shared<Dataset_Binary_Seismic>(shots, stations, record);
}

std::shared_ptr<Dataset_Base> Program_Merge::dataset_create_cardovane(const std::shared_ptr<Table>& shots,
                                                                      const std::shared_ptr<Table>& stations,
                                                                      const std::shared_ptr<DataStore>& record)
{
    return std::make_shared<Dataset_Cardovane>(shots, stations, record);
}

std::shared_ptr<Dataset_Base> Program_Merge::dataset_create_sqlite(const std::shared_ptr<Table>& shots,
                                                                   const std::shared_ptr<Table>& stations,
                                                                   const std::shared_ptr<DataStore>& record)
{
    return std::make_shared<Dataset_Sqlite>(shots, stations, record);
}

// ============================================================================
// A merge being built
// ============================================================================

bool Program_Merge::tables_take(const std::shared_ptr<Table>& shots, const std::shared_ptr<Table>& stations)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!shots || !stations || !m_shotTableFiles || !m_stationTableFiles) {
        VELMORA_REPORT("no shot or station table to store for merge " + name_printable(m_mergeName));
        return false;
    }
    if (!saved(m_shotTableFiles->table_save(shots, true), m_shotTableFiles->m_folder) ||
        !saved(m_stationTableFiles->table_save(stations, true), m_stationTableFiles->m_folder))
        return false;
    m_shotTempTable = shots;
    m_stationTempTable = stations;
    m_shotFlags = shots->columns_keep({Hdr::Killed, Hdr::Polarity});
    m_stationFlags = stations->columns_keep({Hdr::Killed, Hdr::Polarity});
    return true;
}

}  // namespace Tarnwick
