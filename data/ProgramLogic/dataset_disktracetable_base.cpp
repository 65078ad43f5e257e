#include "data/ProgramLogic/dataset_disktracetable_base.h"

#include "data/Gather/streambatchpickdata_file.h"
#include "data/ProgramLogic/seismicdatasetbuilder.h"
#include "data/Shared/buffer.h"
#include "data/Shared/cruderaycoverage.h"
#include "data/Shared/datastore.h"
#include "data/Shared/diskarray.h"
#include "data/Shared/disktable.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/storedkind.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <iostream>

namespace Tarnwick {

namespace {
constexpr const char* kSource = "data/ProgramLogic/dataset_disktracetable_base";
constexpr const char* kConnectionSource = "data/ProgramLogic/program_connection";

// The rows of a geometry text file as the writer leaves it (a header line,
// then one line per row, each with the header's fields, every line ended):
// -1 when it is not whole, with the reason in `problem`.
int64_t csvRows(const Buffer* buffer, uint64_t size, std::string& problem)
{
    const auto* bytes = buffer ? reinterpret_cast<const char*>(buffer->data()) : nullptr;
    if (size == 0 || !bytes || buffer->length() != size || bytes[size - 1] != '\n') {
        problem = "does not end with a whole line";
        return -1;
    }
    int64_t fields = -1;
    int64_t rows = -1;
    for (uint64_t start = 0; start < size;) {
        uint64_t end = start;
        int64_t commas = 0;
        while (bytes[end] != '\n') commas += bytes[end++] == ',';
        if (fields < 0) fields = commas;
        else if (commas != fields) {
            problem = "has a line of " + std::to_string(commas + 1) + " fields after a header of " +
                      std::to_string(fields + 1) + " (line " + std::to_string(rows + 2) + ")";
            return -1;
        }
        ++rows;
        start = end + 1;
    }
    return rows;
}

// A geometry record read whole: one whole table record (null: none).
std::shared_ptr<Table> geometryTable(const std::shared_ptr<Buffer>& bytes)
{
    if (!bytes || bytes->length() == 0) return nullptr;
    bytes->m_position = 0;
    auto table = std::make_shared<Table>(bytes);
    bytes->m_position = 0;
    return table->record_ok() ? table : nullptr;
}

std::string geometryRecordRule(const OpenedKind&, const std::string&, uint64_t, const std::shared_ptr<Buffer>& bytes)
{
    return geometryTable(bytes) ? std::string() : "is not a whole table record";
}

// The text form is optional; where it is kept it holds the same rows as
// its record ("shot.csv" beside "shot.bin").
std::string geometryTextRule(const OpenedKind& kind, const std::string& name, uint64_t size,
                             const std::shared_ptr<Buffer>& bytes)
{
    std::string problem;
    const int64_t rows = csvRows(bytes.get(), size, problem);
    if (rows < 0) return problem;
    const std::string record = name.substr(0, name.rfind('.')) + ".bin";
    const std::shared_ptr<Table> table = geometryTable(kind.bytes(record));
    if (table && rows != static_cast<int64_t>(table->row_count()))
        return "holds " + std::to_string(rows) + " rows, " + record + " holds " + std::to_string(table->row_count());
    return std::string();
}

const StoredKind kGeometry("binary dataset geometry", "Datasets/*",
                           {{"shot.bin", StoredPart::Format::Table, true, true, geometryRecordRule},
                            {"station.bin", StoredPart::Format::Table, true, true, geometryRecordRule},
                            {"shot.csv", StoredPart::Format::Text, false, true, geometryTextRule},
                            {"station.csv", StoredPart::Format::Text, false, true, geometryTextRule}});

std::string informationRule(const OpenedKind& kind, const std::string& name, uint64_t size,
                            const std::shared_ptr<Buffer>& bytes)
{
    return StoredKind::record_kept(kind, name, size, bytes, "is not a whole record");
}

// The coverage as the build saved it: one whole record and nothing after it,
// left parsed for the load.
std::string coverageRule(const OpenedKind& kind, const std::string& name, uint64_t size,
                         const std::shared_ptr<Buffer>& bytes)
{
    if (size == 0 || !bytes) return "is empty";
    bytes->m_position = 0;
    auto coverage = std::make_shared<CrudeRayCoverage>(bytes);
    const uint64_t end = bytes->position();
    bytes->m_position = 0;
    if (!coverage->record_ok()) return "is not a whole coverage record";
    if (end != size) return "holds " + std::to_string(size - end) + " bytes after its coverage record";
    kind.keep<CrudeRayCoverage>(name, std::move(coverage));
    return {};
}

// A binary dataset's own record (what its build recorded of it) and the
// coverage of its rays, each read whole. A dataset made before either was
// kept has none; the load then goes on without a record, with an empty
// coverage.
const StoredKind kDatasetRecord("binary dataset record", "Datasets/*",
                                {{SeismicDatasetBuilder::kInformation, StoredPart::Format::Record, false, true,
                                  informationRule},
                                 {SeismicDatasetBuilder::kCoverage, StoredPart::Format::Binary, false, true,
                                  coverageRule}});

}  // namespace

const StoredKind& Dataset_DiskTraceTable_Base::geometry_kind() { return kGeometry; }

const StoredKind& Dataset_DiskTraceTable_Base::record_kind() { return kDatasetRecord; }

std::string Dataset_DiskTraceTable_Base::geometry_files_damage(const OpenedKind& opened)
{
    // Each line is "<kind> <folder>: <file> <why>": said as the dataset's.
    const std::string lead = kGeometry.kind() + " " + opened.folder().text() + ": ";
    std::string damage;
    for (const std::string& line : opened.damage()) {
        const std::string text =
            line.compare(0, lead.size(), lead) == 0 ? "its geometry file " + line.substr(lead.size()) : line;
        VELMORA_REPORT("dataset " + opened.folder().text() + ": " + text);
        damage += (damage.empty() ? "" : "; ") + text;
    }
    return damage;
}

Dataset_DiskTraceTable_Base::Dataset_DiskTraceTable_Base(const std::shared_ptr<Table>& mergeShotTable,
                                                         const std::shared_ptr<Table>& mergeStationTable,
                                                         const std::shared_ptr<DataStore>& connection)
    : Dataset_Base(mergeShotTable, mergeStationTable, connection)
{
}

Dataset_DiskTraceTable_Base::~Dataset_DiskTraceTable_Base() = default;

// ---- finding the folder ------------------------------------------------------------

bool Dataset_DiskTraceTable_Base::threaded_load_common(const char* missingReport)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    auto& c = *connection_data_store();
    m_connection_id = c.value_get_int(Hdr::ConnectionID, kDefaultConnectionID);
    m_path = c.value_get("Path", "");
    m_merge_velmoradata_path = c.value_get("MergeVelmoraPath", "");

    m_path_components = path_components(m_path);
    m_path_component_count = static_cast<int32_t>(m_path_components.size());
    const bool searchable = m_path_component_count >= 2;
    if (searchable) {
        m_name = m_path_components[m_path_components.size() - 1];
        m_storage = m_path_components[m_path_components.size() - 2];
    } else {
        // Too short to split into storage and name: the path is the name and
        // nothing is searched.
        m_name = m_path;
        m_storage.clear();
    }

    VelmoraAppData& appData = VelmoraAppData::instance();
    // A folder that is gone, or that lies outside every data root, is looked
    // for where it would be now.
    // The record's path, taken once.
    const RootPath recorded = VelmoraAppData::root_path_of(m_path);
    m_folder = place_now(recorded, m_path_components, m_merge_velmoradata_path,
                         [&fs](const RootPath& at) { return fs.dir_exists(at); });
    if (m_folder != recorded) {
        std::cout << "Dataset_DiskTraceTable_Base::threaded_load_common dataset " << m_path << " found at "
                  << m_folder.text() << std::endl;
        m_path = m_folder.text();
    }
    // A folder reached through a link out shows nothing beneath the root; it
    // is refused as one outside the roots below, naming the link.
    const bool exists = !m_path.empty() && (fs.dir_exists(m_folder) ||
                                            !appData.link_leaving_roots(m_path).empty());
    m_information.reset();
    if (!exists) {
        std::cout << "DatasetBase_Connection::threaded_load ERROR!!!!!!!!!!!!!!! " << " m_connection_id "
                  << m_connection_id << " m_path " << m_path << " m_merge_velmoradata_path "
                  << m_merge_velmoradata_path << std::endl;
        if (missingReport) VELMORA_REPORT(missingReport);
        return false;
    }
    // The record is a file anybody can edit: a folder elsewhere, or reached
    // through a link that leaves the data root, is not ours to write into.
    if (!appData.pathList_holds(m_path)) {
        const std::string link = appData.link_leaving_roots(m_path);
        if (!link.empty())
            m_refusal = "its folder " + name_printable(m_path) + " is reached through the link " +
                        name_printable(link) + ", which leads out of the data root";
        VELMORA_REPORT("Dataset folder " + name_printable(m_path) + " of connection " +
                       std::to_string(m_connection_id) + " lies outside every known data root" +
                       (link.empty() ? std::string() : " (it is reached through the link " + name_printable(link) + ")") +
                       ": not opened");
        m_path.clear();
        m_folder = RootPath();
        return false;
    }
    return true;
}

bool Dataset_DiskTraceTable_Base::threaded_load_tables(bool loadRandomLookups, const char* who)
{
    auto& c = *connection_data_store();

    // The dataset's record and coverage are its own: a damaged one is not
    // passed over, and the dataset is not opened, naming the file.
    const OpenedKind record = kDatasetRecord.open(m_folder);
    if (!record.whole()) {
        m_refusal = record.damage_text();
        VELMORA_REPORT("the dataset of connection " + std::to_string(m_connection_id) + " is not opened: " +
                       m_refusal);
        return false;
    }
    m_information = record.kept<DataStore>(SeismicDatasetBuilder::kInformation);

    // The geometry files are opened whole once: what they hold makes the
    // connection tables, and what is damaged of them is the dataset's.
    const OpenedKind geometry = kGeometry.open(m_folder);
    if (c.buffer_exists("ShotConn") && c.buffer_exists("StationConn")) {
        auto shot = std::make_shared<Program_Connection_Table>();
        auto station = std::make_shared<Program_Connection_Table>();
        auto sb = c.buffer_get("ShotConn");
        auto tb = c.buffer_get("StationConn");
        if (sb) sb->m_position = 0;
        if (tb) tb->m_position = 0;
        if (!sb || !tb || !shot->deserialize(sb) || !station->deserialize(tb)) {
            VELMORA_REPORT("bad connection tables");
            return false;
        }
        ShotConn = shot;
        StationConn = station;
    } else {
        const RootPath& folder = m_folder;
        const std::shared_ptr<Table> shots = geometryTable(geometry.bytes("shot.bin"));
        const std::shared_ptr<Table> stations = geometryTable(geometry.bytes("station.bin"));
        // Connection tables are not made from damaged geometry: the dataset
        // is not opened, naming the file.
        if (!geometry.whole()) {
            m_refusal = geometry_files_damage(geometry);
            return false;
        }
        if (!shots || !stations || !m_mergeShotTable || !m_mergeStationTable) {
            VELMORA_REPORT("no shot or station tables");
            return false;
        }
        shots->prepMapIDKeepFirst(folder.child("shot.bin").text());
        stations->prepMapIDKeepFirst(folder.child("station.bin").text());
        StationConn = std::make_shared<Program_Connection_Table>(m_mergeStationTable, stations,
                                                                 static_cast<int32_t>(m_lineShiftStation));
        ShotConn = std::make_shared<Program_Connection_Table>(m_mergeShotTable, shots,
                                                              static_cast<int32_t>(m_lineShiftShot));
        auto sb = std::make_shared<Buffer>(1000);
        ShotConn->serialize(sb);
        auto tb = std::make_shared<Buffer>(1000);
        StationConn->serialize(tb);
        // Held with the record in memory only: an opening writes nothing.
        // The merge's build stores them with the record it writes; a record
        // without them (of an older merge) has them built at each load.
        c.buffer_set("ShotConn", sb);
        c.buffer_set("StationConn", tb);
    }

    // What the opening finds damaged of the stored files: the trace table's
    // lengths and the dataset's own geometry files. Every job that checks
    // the merge's parts refuses such a dataset.
    m_load_damage = geometry_files_damage(geometry);
    const RootPath& datasetFolder = m_folder;
    // A trace table reached through a link out shows nothing beneath the
    // root: it is opened as the table it claims to be, which refuses it
    // naming the link, and never passed over for the older form.
    // The opening alone looks at the folder.
    const OpenedKind opened = DiskArray_Table::trace_table_kind().open(datasetFolder.child("DiskTable"));
    if (!opened.absent()) {
        // Its store and every column it must hold are checked first: a
        // damaged one is no column the table lacks, and the dataset is not
        // opened (every job that checks the merge's parts names the file).
        if (!opened.whole()) {
            const std::string& link = opened.link_refusal();
            m_refusal = link.empty() ? opened.damage_text() : link;
            VELMORA_REPORT("the dataset of connection " + std::to_string(m_connection_id) + " is not opened: " +
                           m_refusal);
            return false;
        }
        // The table takes its store, its columns and their headers from the
        // opening: nothing of it is read twice.
        m_trace_table = std::make_shared<DiskArray_Table>(opened);
        // A trace table whose header cannot be read (reported by the table)
        // is not loaded: the dataset holds no traces it could count.
        if (!m_trace_table->m_valid) {
            m_trace_table.reset();
            return false;
        }
        if (!m_trace_table->m_damage.empty())
            m_load_damage = m_trace_table->m_damage + (m_load_damage.empty() ? "" : "; " + m_load_damage);
    } else
        m_trace_table = std::make_shared<DiskTable>(datasetFolder.child("TraceTable"), false);
    // Opening writes nothing: a trace table without "Killed" has no killed
    // trace, and the first kill makes the column.
    m_traceCount = m_trace_table->m_totalRows;
    if (loadRandomLookups) {
        std::cout << who << "::threaded load() load random" << std::endl;
        m_trace_table->load_random_shot_lookup();
        m_trace_table->load_random_station_lookup();
    }

    m_coverage = record.kept<CrudeRayCoverage>(SeismicDatasetBuilder::kCoverage);
    if (!m_coverage) m_coverage = std::make_shared<CrudeRayCoverage>(kDefaultCoverageCell);

    m_mergeShotTable.reset();
    m_mergeStationTable.reset();
    if (!m_load_damage.empty()) m_damage = m_load_damage + (m_damage.empty() ? "" : "; " + m_damage);
    m_loaded = true;
    return true;
}

// ---- record and counts ------------------------------------------------------------

bool Dataset_DiskTraceTable_Base::data_store_save()
{
    if (!m_information || m_path.empty()) return true;
    return SeismicDatasetBuilder::information_save(m_folder, m_information);
}

int64_t Dataset_DiskTraceTable_Base::trace_count() { return m_trace_table ? m_trace_table->m_totalRows : 0; }

bool Dataset_DiskTraceTable_Base::trace_column_exists(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_trace_table && m_trace_table->column_exists(name);
}

std::vector<std::string> Dataset_DiskTraceTable_Base::pick_column_names()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_loaded || !m_trace_table) return {};
    return m_trace_table->column_names(true);
}

std::vector<std::string> Dataset_DiskTraceTable_Base::trace_column_names()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_loaded || !m_trace_table) return {};
    return m_trace_table->column_names(false);
}

// ---- forwarders ------------------------------------------------------------------------

bool Dataset_DiskTraceTable_Base::merge_picks(const std::shared_ptr<StreamBatchPickData_File>& picks)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!picks || picks->Map.empty()) return true;
    return m_trace_table && m_trace_table->merge_picks(picks, false, std::to_string(m_connection_id));
}

bool Dataset_DiskTraceTable_Base::trace_column_writable(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return !m_trace_table || m_trace_table->column_writable(name);
}

bool Dataset_DiskTraceTable_Base::trace_column_update(const std::shared_ptr<Table>& table, const std::string& column)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return !m_trace_table || !table || m_trace_table->picks_update_from_table(table, column, m_connection_id);
}

void Dataset_DiskTraceTable_Base::trace_kill(const std::vector<std::pair<int64_t, int64_t>>& traces, bool kill)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_trace_table) return;
    const std::vector<std::pair<int64_t, int64_t>> copy = traces;
    m_trace_table->trace_kill(copy, kill, m_connection_id);
}

bool Dataset_DiskTraceTable_Base::trace_column_fill(const std::string& name, int32_t value)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return !m_trace_table || m_trace_table->column_fill_int(name, value);
}

bool Dataset_DiskTraceTable_Base::trace_column_copy(const std::string& source, const std::string& target)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return !m_trace_table || m_trace_table->column_copy(source, target);
}

void Dataset_DiskTraceTable_Base::traces_by_counter_range()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_trace_table) ErrorReporter::instance().report("m_trace_table ins null", __LINE__, kConnectionSource);
    m_traceTable = std::make_shared<Table>(Hdr::Trace, 0);
    if (!m_loaded || !m_trace_table) return;
    m_trace_table->m_table_columns.clear();
    if (m_traceAllColumns || m_traceColumns.size() < 2) {
        m_trace_table->m_table_all_columns = true;
    } else {
        m_trace_table->m_table_all_columns = false;
        m_trace_table->m_table_columns = m_traceColumns;
    }
    const int64_t count = TraceTable_EndIndex - TraceTable_StartIndex + 1;
    m_trace_table->table_sequential(m_traceTable, TraceTable_StartIndex, count, m_traceDecimation, true, true);
    m_traceTable->column_set_int32(Hdr::ConnectionID, m_connection_id);
}

void Dataset_DiskTraceTable_Base::trace_table_set_flag()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_trace_table) m_trace_table->invalidate_buffers();
}

bool Dataset_DiskTraceTable_Base::trace_table_is_array()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_trace_table && m_trace_table->is_array();
}

bool Dataset_DiskTraceTable_Base::trace_column_add()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return !m_trace_table || m_trace_table->column_fill_float(m_traceColumnName, -9999.0f);
}

bool Dataset_DiskTraceTable_Base::picks_copy_plan(const CopyAdd& add)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return !m_trace_table || m_trace_table->column_copy_float_plan(m_copySource, m_copyTarget,
                                                                   m_copyOnlySourcePositive, m_copyOnlyTargetNegative, add);
}

void Dataset_DiskTraceTable_Base::lookup_shot_load()
{
    if (m_trace_table) m_trace_table->shot_lookup();
}

void Dataset_DiskTraceTable_Base::lookup_station_load()
{
    if (m_trace_table) m_trace_table->station_lookup();
}

void Dataset_DiskTraceTable_Base::lookup_random_shot_load()
{
    if (m_trace_table) m_trace_table->load_random_shot_lookup();
}

void Dataset_DiskTraceTable_Base::lookup_random_station_load()
{
    if (m_trace_table) m_trace_table->load_random_station_lookup();
}

void Dataset_DiskTraceTable_Base::gather_by_counters(const std::shared_ptr<Gather>& gather)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (gather && m_trace_table) m_trace_table->gather_update(gather, m_connection_id);
}

// ---- XY pick import -------------------------------------------------------------------

void Dataset_DiskTraceTable_Base::pickImport_XY_picks(const std::function<void(int64_t counter, float pick, bool given)>& add)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_trace_table) return;
    DiskTable_Base& t = *m_trace_table;
    const int32_t colsid = t.column_index(Hdr::ShotID);
    const int32_t colrid = t.column_index(Hdr::StationID);
    const int64_t rows = t.m_totalRows;
    std::cout << "Dataset_DiskTraceTable_Base::pickImport_XY_picks " << " colsid " << colsid << " colrid " << colrid
              << " PickImport_XY_PickName " << PickImport_XY_PickName << " row_count " << rows << std::endl;
    if (colsid < 0 || colrid < 0) return;
    // The whole pick column is given: rows the import did not reach get the
    // no-pick value, as the picks the file clears.
    const xyconn* last = nullptr;
    int32_t lastShot = 0;
    for (int64_t row = 0; row < rows; ++row) {
        if (row % kXYProgressRows == 0) std::cout << "pickImport_XY_picks " << row << std::endl;
        const int32_t shot = t.getInt32(row, colsid);
        const int32_t station = t.getInt32(row, colrid);
        if (!last || shot != lastShot) {
            const auto it = m_pickImportShots.find(shot);
            last = it != m_pickImportShots.end() && it->second ? it->second.get() : nullptr;
            lastShot = shot;
        }
        float value = kNoPick;
        bool given = false;
        if (last) {
            const auto p = last->m_picks.find(station);
            if (p != last->m_picks.end()) {
                value = p->second;
                given = true;
            }
        }
        add(row, value, given);
    }
}

}  // namespace Tarnwick
