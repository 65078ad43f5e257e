/*
 * Opens a project folder that holds a large binary trace table and its CSV description, and serves
 * cells, gathers, table extracts and pick writes from it. Opening checks the folders, turns the
 * description into columns, loads or rebuilds the shot and station tables, then prepares the
 * lookups that turn an ID into a run of rows. Cell access goes through one chunk of rows in
 * memory: row_load moves that window, the setters change it and note the touched cells, and flush
 * writes those back. Because reads share the window, reading a distant row can trigger the write
 * of pending changes. Cell work needs m_valid, which open sets after comparing the description
 * with the data file.
 */
#include "data/ProgramLogic/cardovane_project.h"

#include "data/Gather/gather.h"
#include "data/Gather/streambatchpickdata_file.h"
#include "data/Gather/tools_gather.h"
#include "data/ProgramLogic/cardovane_columnmap.h"
#include "data/ProgramLogic/cardovane_lookup.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Seismic/cardovanecompressed.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/polygon.h"
#include "data/Shared/progressnotice.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <QString>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <limits>

namespace Tarnwick {

namespace {

const char* kSource = "data/ProgramLogic/cardovane_project";

constexpr const char* kSideFolder = "Velmora";
// Upper limit on the bytes that writeSample copies. With rows of 200 bytes it allows 4000000 / 200
// = 20000 rows.
constexpr int64_t kSampleBytes = 4000000;

// A whole decimal token (C locale) as int64; false for anything else.
bool parseInt64(const std::string& token, int64_t& value)
{
    // With nothing to consume, the end check below could accept an empty token as zero, so it is
    // refused first.
    if (token.empty()) return false;
    const char* end = nullptr;
    bool rangeError = false;
    const int64_t v = strtoll_c(token.c_str(), &end, &rangeError);
    // Trailing text is refused by the end check: for "12x" parsing stops after two characters
    // where the token has three. On refusal value keeps what the caller put there.
    if (rangeError || end != token.c_str() + token.size()) return false;
    value = v;
    return true;
}

// The readers of the trace description split their lines here, so they agree on what counts as a
// line of four fields.
std::vector<std::string> fields(const std::string& line)
{
    std::vector<std::string> out;
    string_split(line, out);
    return out;
}

// The pick as an int cell: truncated toward zero, limited to the int32 range
// (not a number gives the missing value).
int32_t pickAsInt(float pick)
{
    // Only a NaN differs from itself. It must be caught first, since it fails both range
    // comparisons below and would reach the cast, which is undefined for it.
    if (!(pick == pick)) return Cardovane_Project::kMissing;
    // As a float this constant rounds up to 2147483648, so the test catches every value too large
    // for the cast. The next smaller float, 2147483520, still fits.
    if (pick >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
    if (pick <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(pick);
}

bool startsWith(const std::string& text, const std::string& prefix)
{
    // A text shorter than the prefix is compared with what it has, so "FB" does not match "FBP"
    // and nothing is read past its end.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The ShotID and ReceiverID offsets and the row size of Trace.csv lines.
struct TraceLayout {
    // Negative values mean that no line supplied the number; sample_dump refuses such a layout
    // before it touches a cell.
    int64_t rowSize = -999;
    int64_t rows = 0;
    int64_t shotOffset = -999;
    int64_t receiverOffset = -999;
};

// Works from the given lines alone, not from the members, so it can describe a sample file on its
// own. When a line is repeated, the later one wins.
TraceLayout layoutOf(const std::vector<std::string>& lines)
{
    TraceLayout layout;
    for (const auto& line : lines) {
        const auto f = fields(line);
        if (f.size() != 4) continue;
        int64_t v = 0;
        if (f[0] == "header" && parseInt64(f[3], v)) {
            if (f[1] == "ShotID") layout.shotOffset = v;
            if (f[1] == "ReceiverID") layout.receiverOffset = v;
        } else if (f[0] == "info") {
            int64_t rows = 0;
            // Both numbers must parse before either is taken, so the row size and the row count
            // come from the same line. The fields info, x, 200, 5000 give rows of 200 bytes and
            // 5000 rows.
            if (parseInt64(f[2], v) && parseInt64(f[3], rows)) {
                layout.rowSize = v;
                layout.rows = rows;
            }
        }
    }
    return layout;
}

}  // namespace

// ============================================================================
// Opening
// ============================================================================

Cardovane_Project::Cardovane_Project(const RootPath& home, const std::string& project, const std::string& version,
                                     bool forceRescan, bool interactive, bool allowSortGeneration,
                                     const std::shared_ptr<ProgressNotice>& progress)
    : m_interactive(interactive),
      m_home(home),
      m_project(project),
      m_version(version),
      m_store(std::make_shared<DataStore>()),
      m_progress(progress)
{
    // The store made above is already in place, so open can ask it for values even when no
    // data.store is found. A refused project shows only in m_valid, as open returns nothing.
    open(forceRescan, allowSortGeneration);
}

// Changed cells live in the chunk until they are flushed, so they are written out before the chunk
// is released.
Cardovane_Project::~Cardovane_Project()
{
    // Nobody is left to hear it: the file layer has reported a failure.
    static_cast<void>(flush());
}

// Needs m_projectPlace to be set. It is asked before the side folder is created, so a refused
// project has nothing written into it.
bool Cardovane_Project::locationAllowed()
{
    // The names hold no separators, so only a symbolic link can lead the
    // folder out of the projects folder: the project's own entry, or a link
    // on its way that leads out of the data roots.
    VelmoraFileSystem& files = VelmoraFileSystem::instance();
    const RootPath& project = m_projectPlace;
    if (!files.dir_exists(project) || files.link_at(project) || !files.link_out(project).empty()) {
        VELMORA_REPORT("Cardovane project folder " + m_projectPlace.text() + " does not lie within " + m_home.text() +
                       "/RefractionProjects");
        return false;
    }
    return true;
}

// The order matters: the description gives the row size and offsets, these size the chunk, and the
// lookups are then made by reading cells through it. The shot and station tables are loaded before
// the trace table is checked, so they are there even when its description or data cannot be used.
void Cardovane_Project::open(bool forceRescan, bool allowSortGeneration)
{
    VelmoraFileSystem& files = VelmoraFileSystem::instance();
    // The names become parts of paths below, so they are checked before the first path is built.
    if (!path_name_valid(m_project) || !path_name_valid(m_version)) {
        VELMORA_REPORT("Cardovane project and version must be single folder names: \"" + m_project + "\", \"" +
                       m_version + "\"");
        return;
    }
    const RootPath project = m_home.child("RefractionProjects", m_project);
    m_projectPlace = project;
    if (!files.dir_exists(project)) {
        std::cout << "Cardovane_Project::Cardovane_Project PROJECT ERROR " << m_projectPlace.text() << std::endl;
        return;
    }
    m_versionFolder = project.child("Versions", m_version);
    const RootPath& version = m_versionFolder;
    if (!files.dir_exists(version)) {
        std::cout << "Cardovane_Project::Cardovane_Project VERSION ERROR " << m_versionFolder.text() << std::endl;
        return;
    }
    if (!locationAllowed()) return;

    // ---- side folder and its record ----
    const RootPath side = project.child(kSideFolder);
    m_sideFolder = side;
    // A folder that cannot be created does not stop the opening. What it would hold is a cache and
    // a sample, and the project can be used without them.
    if (!files.dir_exists(side) && !files.dir_create(side))
        VELMORA_REPORT("Cannot create the folder " + m_sideFolder.text());
    m_storePath = side.child("data.store");
    m_shotTablePath = side.child("shot.table");
    m_stationTablePath = side.child("station.table");
    m_shotLookupPath = side.child("shot.lookup");
    m_stationLookupPath = side.child("station.lookup");
    if (files.file_exists(m_storePath)) {
        bool ok = false;
        auto store = files.dataStore_read(m_storePath, &ok);
        // After a failed read the empty store from the constructor stays in use, which leads to a
        // rebuild from the CSV files rather than a refusal.
        if (ok && store) m_store = store;
        else std::cout << "Cardovane_Project::Cardovane_Project cannot read " << m_storePath.text() << std::endl;
    }
    // This is the version the cached tables were made for. It must be read before
    // geometry_from_csv overwrites the entry; without an entry the text ERROR takes its place and
    // normally matches no version.
    const std::string currentVersion = m_store->value_get("current_version", "ERROR");

    // ---- trend, polygon, seismic ----
    m_trend = std::make_shared<MoveoutTrendData>();
    const RootPath trendPath = project.child("MoveoutTrend.data");
    if (files.file_exists(trendPath)) m_trend->read_cardovane(trendPath);
    m_polygon = std::make_shared<Polygon>();
    m_polygon->readPT(project.child("polygon.pt"));
    const RootPath dataFolder = project.child("Data");
    std::vector<std::string> names;
    files.file_list(dataFolder, "sgy_wcf", names);
    RootPath seismic;
    for (const auto& name : names) {
        const RootPath path = dataFolder.child(name);
        // When several files exist, the last one listed wins. has_seismic makes the same choice.
        if (files.file_exists(path)) seismic = path;
    }
    if (seismic.valid()) m_seismicPath = seismic;
    if (seismic.valid() && files.file_exists(seismic))
        m_seismic = std::make_shared<CardovaneCompressed>(seismic);

    // ---- trace table description ----
    readDescription();

    // ---- geometry ----
    m_shotCsvPath = version.child("CSV", "SHOT.csv");
    m_receiverCsvPath = version.child("CSV", "RECEIVER.csv");
    // Empty tables go in first, so a missing or unreadable CSV file leaves a table without rows
    // instead of a null pointer.
    m_shotTable = std::make_shared<Table>(Hdr::Shot, 0);
    m_stationTable = std::make_shared<Table>(Hdr::Station, 0);
    // The cache holds one version at a time. If it was built for version A and the project is
    // opened as version B, the names differ and the CSV files of B are read.
    if (!forceRescan && files.file_exists(m_shotTablePath) && currentVersion == m_version) {
        m_shotTable = files.table_read(m_shotTablePath);
        m_stationTable = files.table_read(m_stationTablePath);
        m_shotTable->prepMapIDKeepFirst(m_shotTablePath.text());
        m_stationTable->prepMapIDKeepFirst(m_stationTablePath.text());
    } else {
        geometry_from_csv();
    }

    // ---- the trace table ----
    if (m_num_traces <= 0 || m_rowSize <= 0 || m_offsetShotID < 0 || m_offsetReceiverID < 0 || m_offsetPickUser < 0)
        return;
    // The division drops a part row at the end: 1050 bytes in rows of 100 count as 10 rows. Rows
    // beyond the number in Trace.csv are ignored.
    const int64_t heldRows = files.file_size(m_traceDataPath) / m_rowSize;
    if (heldRows < m_num_traces) {
        VELMORA_REPORT("Trace.data holds " + std::to_string(heldRows) + " rows of " + std::to_string(m_rowSize) +
                       " bytes where Trace.csv names " + std::to_string(m_num_traces) + "; the rows held are used");
        m_num_traces = heldRows;
        if (m_num_traces <= 0) return;
    }
    // Must come before the lookups are generated: row_load and cellAt refuse to work while this is
    // false.
    m_valid = true;
    // The chunk is never longer than the table, so row_load can always place a full chunk inside
    // the file.
    m_chunkRows = std::min(m_num_traces, kChunkRows);
    m_chunkBytes = m_chunkRows * m_rowSize;
    m_chunk = std::make_shared<Buffer>(static_cast<uint64_t>(m_chunkBytes));
    m_chunk->m_swap = true;

    // ---- lookups ----
    const bool lookupFile = files.file_exists(m_shotLookupPath);
    // generate_sort_information stores this entry only after both lookups were saved, so its
    // presence marks a finished run.
    const bool generated = m_store->value_exists("ShotGapCount");
    ShotLookup = std::make_shared<Cardovane_Lookup>(m_shotLookupPath);
    StationLookup = std::make_shared<Cardovane_Lookup>(m_stationLookupPath);
    // Runs that reach past the rows were made for another trace table.
    const bool current = ShotLookup->valid() && StationLookup->valid() && ShotLookup->ranges_within(m_num_traces) &&
                         StationLookup->ranges_within(m_num_traces);
    // Any one of the four causes is enough. When generation is not allowed the lookups stay as
    // they were read, and gather_range cuts their runs to the rows that exist.
    if ((!lookupFile || !generated || forceRescan || !current) && allowSortGeneration) generate_sort_information();

    writeSample();
}

// Works in two passes: first the lines are collected, then the columns are checked against the row
// size. The check cannot be made line by line, because the info line may follow the header lines.
void Cardovane_Project::readDescription()
{
    VelmoraFileSystem& files = VelmoraFileSystem::instance();
    const RootPath traces = m_projectPlace.child("TraceTable");
    m_traceCsvPath = traces.child("Trace.csv");
    const RootPath& csv = m_traceCsvPath;
    m_traceDataPath = traces.child("Trace.data");
    m_description.clear();
    files.text_read(csv, m_description, true);
    for (const auto& line : m_description) {
        const auto f = fields(line);
        if (f.size() != 4) continue;
        if (f[0] == "header") {
            int64_t offset = 0;
            // A bad offset becomes -1 instead of dropping the column here, so the second pass
            // refuses and counts it. The upper limit keeps the cast to int32 below exact.
            if (!parseInt64(f[3], offset) || offset < 0 || offset > std::numeric_limits<int32_t>::max()) offset = -1;
            auto column = std::make_shared<Cardovane_TraceTableColumn>();
            column->m_name = f[1];
            column->m_typeName = f[2];
            // Every type name other than "float" is read as a 32-bit integer.
            column->m_type = f[2] == "float" ? ColumnType::Float : ColumnType::Int32;
            column->m_offset = static_cast<int32_t>(offset);
            m_columns.push_back(column);
        } else if (f[0] == "info") {
            int64_t rowSize = 0;
            int64_t rows = 0;
            if (parseInt64(f[2], rowSize) && parseInt64(f[3], rows)) {
                m_rowSize = rowSize;
                m_num_traces = rows;
            }
        }
    }
    // A row holds at least one cell, and every cell lies wholly inside it.
    if (m_rowSize != -999 && m_rowSize < 4) {
        VELMORA_REPORT("Bad row size " + std::to_string(m_rowSize) + " in " + m_traceCsvPath.text());
        // With a negative row size the loop below refuses every column, and open later stops
        // before it divides by it.
        m_rowSize = -999;
    }
    std::vector<std::shared_ptr<Cardovane_TraceTableColumn>> kept;
    int32_t refused = 0;
    for (const auto& column : m_columns) {
        // A cell takes four bytes, so in a row of 100 bytes the last usable offset is 96, which
        // covers bytes 96 to 99. An offset of 97 is refused.
        if (column->m_offset < 0 || m_rowSize < 0 || column->m_offset > m_rowSize - 4) {
            ++refused;
            continue;
        }
        kept.push_back(column);
        m_columnsByName[column->m_name] = column;
        // The prefix also matches FBP_User, so that column is listed among the pick columns as
        // well as having its own offset below.
        if (startsWith(column->m_name, "FBP")) {
            m_pickColumns.push_back(column);
            m_pickNames.push_back(column->m_name);
        }
        // These offsets are set from columns that passed the check, so a value taken from here can
        // be used as a cell position. open goes no further while one of the three is negative.
        if (column->m_name == "ShotID") m_offsetShotID = column->m_offset;
        if (column->m_name == "ReceiverID") m_offsetReceiverID = column->m_offset;
        if (column->m_name == "FBP_User") {
            m_offsetPickUser = column->m_offset;
            m_pickUserTypeName = column->m_typeName;
            m_pickUserIsInt = column->m_typeName == "int";
        }
    }
    // Without a usable row size every column is refused, so the count would say nothing about the
    // columns themselves and is not reported.
    if (refused > 0 && m_rowSize > 0)
        VELMORA_REPORT(std::to_string(refused) + " columns of " + m_traceCsvPath.text() +
                       " lie outside the row or have no offset; they are left out");
    m_columns = kept;
}

// Gives null when the file cannot be read, which lets the caller keep the table it already has.
std::shared_ptr<Table> Cardovane_Project::tableFromCsv(const RootPath& path, const std::string& name)
{
    std::vector<std::string> lines;
    if (!VelmoraFileSystem::instance().text_read(path, lines, false)) return nullptr;
    auto table = std::make_shared<Table>(name, lines, false, false);
    table->normalize_column_names();
    // The sibling program writes these files: a repeated line is its fault,
    // not ours, and costs only the repeat.
    table->prepMapIDKeepFirst(path.text());
    return table;
}

// The two files are handled independently, so one of them missing does not keep the other from
// being loaded. The results are then written to the side folder for the next open.
void Cardovane_Project::geometry_from_csv()
{
    VelmoraFileSystem& files = VelmoraFileSystem::instance();
    if (files.file_exists(m_receiverCsvPath))
        if (auto table = tableFromCsv(m_receiverCsvPath, Hdr::Station)) m_stationTable = table;
    if (files.file_exists(m_shotCsvPath)) {
        if (auto table = tableFromCsv(m_shotCsvPath, Hdr::Shot)) {
            m_shotTable = table;
            m_shotTable->column_printrange(Hdr::Polarity);
            // Keeps the polarity as read under a second name. The copy is made before the tables
            // are saved, so the cached shot table has both columns.
            m_shotTable->column_copy(Hdr::Polarity, Hdr::Polarity_Old);
        }
    }
    // A null table counts as saved. The station table is not written once the shot table has
    // failed, as both files are then removed anyway.
    const bool cached = (!m_shotTable || files.table_save(m_shotTablePath, m_shotTable)) &&
                        (!m_stationTable || files.table_save(m_stationTablePath, m_stationTable));
    // The side folder is a cache: one that could not be written whole is
    // taken away, so that the next open builds it again from the CSV files.
    if (!cached) {
        files.file_remove(m_shotTablePath);
        files.file_remove(m_stationTablePath);
    }
    // The version is recorded even when the tables could not be saved, because the removed
    // shot.table is enough to send the next open back to the CSV files.
    m_store->value_set("current_version", m_version);
    // A store that cannot be written names no version: the next open builds
    // the cache again.
    static_cast<void>(files.dataStore_save(m_storePath, m_store));
}

// Relies on the row size and row count that open has already checked, since it divides by the one
// and measures the file by the other.
void Cardovane_Project::writeSample()
{
    VelmoraFileSystem& files = VelmoraFileSystem::instance();
    // The sample files are written again at every open, for reading by eye;
    // the file layer reports a failure.
    const RootPath& side = m_sideFolder;
    static_cast<void>(files.text_save(side.child("TraceSample.csv"), m_description));
    // Tables of fewer than 11 rows give an empty sample.
    const int64_t rows = std::max<int64_t>(0, std::min(m_num_traces - 10, kSampleBytes / m_rowSize));
    const auto bytes = static_cast<uint64_t>(rows * m_rowSize);
    std::shared_ptr<Buffer> sample = std::make_shared<Buffer>(bytes);
    const bool read = bytes > 0 && files.buffer_read_fill_buffer(m_traceDataPath, 0, bytes, sample);
    // A failed read puts the position at zero, so the unfilled buffer is not taken for sample
    // rows.
    sample->m_position = read ? bytes : 0;
    static_cast<void>(files.buffer_save_file(side.child("TraceSample.data"), sample, true));
    // The store is the side folder's cache: without it the next open works
    // it out again.
    static_cast<void>(files.dataStore_save(m_storePath, m_store));
    // The listing is made from the files just written. The description copied there still names
    // the rows of the whole table, so sample_dump counts rows by file size.
    sample_dump(side.child("TraceSample.csv"), side.child("TraceSample.data"), side.child("TraceSample.txt"));
}

// Uses the flags stored by generate_sort_information. If both orders are valid the shot order
// wins, and if neither is, the problem is reported and the shot order is still returned.
std::string Cardovane_Project::order()
{
    if (m_store->value_get_bool("ShotSortValid", false)) return Hdr::Shot;
    if (m_store->value_get_bool("StationSortValid", false)) return Hdr::Station;
    VELMORA_REPORT("Bad sort");
    return Hdr::Shot;
}

// ============================================================================
// Cells
// ============================================================================

bool Cardovane_Project::row_load(int64_t row)
{
    if (!m_valid) return false;
    const int64_t b = std::max<int64_t>(row, 0);
    // A requested reload skips this shortcut once and reads the file again even when the row is
    // already held.
    if (!m_reloadRequested && m_chunkFirst >= 0 && b >= m_chunkFirst && b <= m_chunkLast) return true;
    m_reloadRequested = false;
    // A failure is reported by the file layer; the new chunk is read all the
    // same, so that reads go on.
    if (m_dirty) static_cast<void>(flush());
    int64_t first = b;
    int64_t last = b + m_chunkRows - 1;
    // Near the end the window slides back so that its length stays the same. With 1000 rows and a
    // chunk of 300, row 500 loads rows 500 to 799 and row 900 loads rows 700 to 999.
    if (last >= m_num_traces) {
        first = m_num_traces - m_chunkRows;
        last = m_num_traces - 1;
    }
    const bool ok = VelmoraFileSystem::instance().buffer_read_fill_buffer(
        m_traceDataPath, static_cast<uint64_t>(first * m_rowSize), static_cast<uint64_t>(m_chunkBytes), m_chunk);
    m_dirty = false;
    // The noted positions count from the start of the old chunk and would point at other rows in
    // the new one.
    m_dirtyCells.clear();
    m_chunk->m_swap = true;
    if (!ok) {
        // What part of the chunk was read is unknown: it is neither served nor
        // saved, and the next access tries again.
        m_chunkFirst = m_chunkLast = -9999;
        // Only the first of a series of failures is reported, since every cell access tries again.
        // A read that succeeds arms the report anew.
        if (!m_chunkReadFailed)
            VELMORA_REPORT("Cannot read rows " + std::to_string(first) + " to " + std::to_string(last) + " of " +
                           m_traceDataPath.text());
        m_chunkReadFailed = true;
        return false;
    }
    m_chunkReadFailed = false;
    m_chunkFirst = first;
    m_chunkLast = last;
    return true;
}

// Gives the byte position of a cell inside the chunk, or -1. If the chunk starts at row 700 and
// rows have 200 bytes, offset 12 of row 705 is at 5 * 200 + 12 = 1012. The position holds only
// until the chunk moves.
int64_t Cardovane_Project::cellAt(int64_t row, int64_t offset)
{
    // The row is checked before row_load, which would otherwise quietly give the first or last
    // chunk for a row outside the table.
    if (!m_valid || row < 0 || row >= m_num_traces || offset < 0 || offset > m_rowSize - 4) return -1;
    if (!row_load(row)) return -1;
    return (row - m_chunkFirst) * m_rowSize + offset;
}

// The missing value stands for a refused position or a failed read, so it cannot be told apart
// from a cell that really stores that number.
int32_t Cardovane_Project::value_int(int64_t row, int64_t offset)
{
    const int64_t at = cellAt(row, offset);
    return at < 0 ? kMissing : m_chunk->getInt32At(static_cast<uint64_t>(at));
}

float Cardovane_Project::value_float(int64_t row, int64_t offset)
{
    const int64_t at = cellAt(row, offset);
    return at < 0 ? static_cast<float>(kMissing) : m_chunk->getFloatAt(static_cast<uint64_t>(at));
}

// Changes the chunk only, so later reads see the new value at once while the file gets it at the
// next flush. A cell outside the table or in an unreadable chunk is skipped without a report.
void Cardovane_Project::setCell(int64_t row, int64_t offset, uint32_t bits)
{
    const int64_t at = cellAt(row, offset);
    if (at < 0) return;
    m_chunk->putInt32At(static_cast<uint64_t>(at), static_cast<int32_t>(bits));
    // Noted after cellAt, because that call may move the chunk and clear the list.
    m_dirtyCells.push_back(static_cast<uint64_t>(at));
    m_dirty = true;
}

void Cardovane_Project::set_int(int64_t row, int64_t offset, int32_t value)
{
    setCell(row, offset, static_cast<uint32_t>(value));
}

void Cardovane_Project::set_float(int64_t row, int64_t offset, float value)
{
    uint32_t bits = 0;
    // Copies the bit pattern instead of converting the number: 1.0f is stored as 0x3F800000, not
    // as the integer 1. Floats and integers can then share setCell.
    std::memcpy(&bits, &value, 4);
    setCell(row, offset, bits);
}

// Writes just the changed cells of the current chunk and leaves the rest of the file alone. Having
// nothing to write counts as success.
bool Cardovane_Project::flush()
{
    if (!m_valid || !m_dirty) return true;
    m_dirty = false;
    if (m_chunkFirst < 0 || m_dirtyCells.empty()) {
        m_dirtyCells.clear();
        return true;
    }
    // Both the removal of repeats and the joining of neighbours below need ascending order. A cell
    // set twice is written once, with its latest value.
    std::sort(m_dirtyCells.begin(), m_dirtyCells.end());
    m_dirtyCells.erase(std::unique(m_dirtyCells.begin(), m_dirtyCells.end()), m_dirtyCells.end());
    // Neighbouring cells go out as one range.
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    for (const uint64_t at : m_dirtyCells) {
        // Cells at 100, 104 and 112 give two ranges: 104 touches the end of the first cell and
        // extends it to 8 bytes, while 112 lies beyond 108 and starts a new range of 4.
        if (!ranges.empty() && ranges.back().first + ranges.back().second >= at)
            ranges.back().second = std::max(ranges.back().second, at + 4 - ranges.back().first);
        else ranges.emplace_back(at, 4);
    }
    m_dirtyCells.clear();
    // The ranges count from the start of the chunk, so the file position of its first row is
    // passed along with them.
    return VelmoraFileSystem::instance().buffer_save_ranges(
        m_traceDataPath, static_cast<uint64_t>(m_chunkFirst * m_rowSize), m_chunk, ranges);
}

// Expects the name as written in Trace.csv, not its translated form. Columns left out by
// readDescription are unknown here.
int32_t Cardovane_Project::column_offset(const std::string& name) const
{
    for (const auto& column : m_columns)
        if (column->m_name == name) return column->m_offset;
    return kMissing;
}

int32_t Cardovane_Project::column_type(const std::string& name) const
{
    for (const auto& column : m_columns)
        if (column->m_name == name) return column->m_type;
    return kMissing;
}

// ============================================================================
// Gathers
// ============================================================================

std::shared_ptr<Gather> Cardovane_Project::emptyGather() const
{
    return std::make_shared<Gather>();
}

// Builds one trace for each usable row, with every column as a header, then adds shot and station
// data and derives offset and azimuth. A row given twice gives two traces.
std::shared_ptr<Gather> Cardovane_Project::gather_rows(std::vector<int64_t> rows, bool withSeismic)
{
    auto gather = std::make_shared<Gather>();
    // In ascending order the chunk only moves forward, which avoids reading the same part of the
    // file again and again.
    std::sort(rows.begin(), rows.end());
    const int32_t counter = gather->headerIndexAdd(Hdr::Trace, Hdr::Counter, ColumnType::Int64);
    // A seismic file that holds no whole trace gives no samples: its header
    // alone could ask for any trace length, made for every trace.
    const bool seismic = withSeismic && m_seismic && m_seismic->valid() && m_seismic->traceCount() > 0;
    if (seismic) {
        gather->m_sampleInterval = m_seismic->sampleInterval();
        gather->m_samplesPerTrace = m_seismic->samplesPerTrace();
        gather->m_startTime = 0.0f;
    }
    Cardovane_ColumnMap& names = Cardovane_ColumnMap::instance();
    // The header index is kept in the shared column object and is good only for the gather being
    // built; each call sets it anew.
    for (const auto& column : m_columns)
        column->m_gatherHeader = gather->headerIndexAdd(Hdr::Trace, names.translate(column->m_name), column->m_type);
    // The headers are already in place, so even a project without a usable trace table gives a
    // gather with the full set of columns.
    if (!m_valid) return gather;

    for (const int64_t r : rows) {
        if (r < 0 || r >= m_num_traces) continue;
        // A row with a negative shot or receiver ID gets no trace, so the gather can hold fewer
        // traces than rows were asked for.
        if (value_int(r, m_offsetShotID) < 0 || value_int(r, m_offsetReceiverID) < 0) continue;
        const auto trace = gather->newTrace();
        for (const auto& column : m_columns) {
            if (column->m_type == ColumnType::Float)
                trace->setHeader(column->m_gatherHeader, value_float(r, column->m_offset));
            else trace->setHeaderInt(column->m_gatherHeader, value_int(r, column->m_offset));
        }
        // The counter remembers the row in the trace table. picks_fill uses it later to find the
        // same row again.
        trace->setHeaderInt64(counter, r);
        // Samples are looked up by row number, so trace r of the seismic file belongs to row r of
        // the table. If the read fails the trace stays, with headers but no samples.
        if (seismic && m_seismic->readTrace(r)) {
            const auto& samples = m_seismic->samples();
            trace->setSamples(m_seismic->samplesPerTrace(), samples->m_data, true);
        }
    }
    // The order of these steps counts: the IDs must be in the shot and station headers before the
    // tables are applied, and offset and azimuth come last because they depend on the geometry.
    Tools_Gather::copy_header_int64(gather, Hdr::Trace, Hdr::ShotID, Hdr::Shot, Hdr::ShotID);
    Tools_Gather::copy_header_int64(gather, Hdr::Trace, Hdr::StationID, Hdr::Station, Hdr::StationID);
    if (m_shotTable) m_shotTable->updateGather(gather, true, true, false);
    if (m_stationTable) m_stationTable->updateGather(gather, true, true, false);
    Tools_Gather::computeOffsetAndAzimuth(gather, false);
    return gather;
}

std::shared_ptr<Gather> Cardovane_Project::gather_range(int64_t first, int64_t count, bool withSeismic)
{
    std::vector<int64_t> rows;
    // Only the rows that exist: a count from a damaged lookup asks for no more.
    const int64_t lo = std::max<int64_t>(first, 0);
    // The count is limited before it is added, so a huge one cannot overflow the sum. With 1000
    // rows, first 990 and count 50 end at 1000; first -5 and count 10 give rows 0 to 4.
    const int64_t hi = count > 0 && first < m_num_traces ? std::min(m_num_traces, first + std::min(count, m_num_traces))
                                                          : 0;
    for (int64_t r = lo; r < hi; ++r) rows.push_back(r);
    return gather_rows(std::move(rows), withSeismic);
}

// The lookup gives the first row and the length of a run. An ID without a run is printed and gives
// an empty gather, not null.
std::shared_ptr<Gather> Cardovane_Project::gather_shot(int64_t shotID, bool withSeismic)
{
    if (!m_valid || !ShotLookup) return emptyGather();
    const auto [first, count] = ShotLookup->range(shotID);
    if (count <= 0) {
        std::cout << "Cardovane_Project::gather_shot bad id " << shotID << std::endl;
        return emptyGather();
    }
    return gather_range(first, count, withSeismic);
}

// Works like gather_shot on the station lookup, but an ID without a run is passed over silently.
std::shared_ptr<Gather> Cardovane_Project::gather_station(int64_t stationID, bool withSeismic)
{
    if (!m_valid || !StationLookup) return emptyGather();
    const auto [first, count] = StationLookup->range(stationID);
    if (count <= 0) return emptyGather();
    return gather_range(first, count, withSeismic);
}

// ============================================================================
// Picks and tables
// ============================================================================

void Cardovane_Project::picks_fill(const std::shared_ptr<Gather>& gather, int64_t connectionID)
{
    // The headers must be tested before headerIndexAdd is called for them below, as that call
    // would add missing ones and hide that the gather carries no row numbers.
    if (!gather || gather->traceCount() == 0 || !gather->headerExists(Hdr::Trace, Hdr::ConnectionID) ||
        !gather->headerExists(Hdr::Trace, Hdr::Counter))
        return;
    // Reorders the caller's gather. Within a connection the rows then ascend, so the chunk moves
    // forward while the cells are read.
    gather->sortTwoHeaders_Int64(Hdr::Trace, Hdr::ConnectionID, Hdr::Trace, Hdr::Counter, true);
    const int32_t counter = gather->headerIndexAdd(Hdr::Trace, Hdr::Counter, ColumnType::Int64);
    const int32_t connection = gather->headerIndexAdd(Hdr::Trace, Hdr::ConnectionID, ColumnType::Int64);
    Cardovane_ColumnMap& names = Cardovane_ColumnMap::instance();
    // Runs parallel to m_pickColumns: slots[c] is the gather header for pick column c.
    std::vector<int32_t> slots;
    for (const auto& column : m_pickColumns)
        slots.push_back(gather->headerIndexAdd(Hdr::Trace, names.translate(column->m_name), column->m_type));
    for (int32_t i = 0; i < gather->traceCount(); ++i) {
        const auto trace = gather->getTrace(i, false);
        // A gather can mix several connections, and a row number means something only within its
        // own. Traces of other connections keep their picks.
        if (trace->getHeaderInt64(connection) != connectionID) continue;
        const int64_t row = trace->getHeaderInt64(counter);
        for (size_t c = 0; c < m_pickColumns.size(); ++c) {
            const auto& column = *m_pickColumns[c];
            if (column.m_type == ColumnType::Float) trace->setHeader(slots[c], value_float(row, column.m_offset));
            else trace->setHeaderInt(slots[c], value_int(row, column.m_offset));
        }
    }
}

bool Cardovane_Project::picks_write(const std::shared_ptr<StreamBatchPickData>& batch)
{
    // An absent batch counts as success even when the project is not valid, because there is
    // nothing to lose.
    if (!batch) return true;
    if (!m_valid) return false;
    // Only the entry under key 1 is written; other entries of the batch are ignored.
    const auto it = batch->m_entries.find(1);
    if (it == batch->m_entries.end() || !it->second || it->second->Map.empty()) return true;
    const StreamBatchPickData_File& entry = *it->second;
    // The name on the entry goes before the name of the batch, which is used only when the entry
    // has none.
    const std::string name = entry.PickName.empty() ? batch->name() : entry.PickName;
    // m_columnsByName is keyed by the names in Trace.csv, so the translated name has to be turned
    // back first.
    const std::string siblingName = Cardovane_ColumnMap::instance().translate_reverse(name);
    const auto found = m_columnsByName.find(siblingName);
    if (found == m_columnsByName.end()) {
        std::cout << "Cardovane_Project::picks_write no column " << siblingName << std::endl;
        return false;
    }
    const Cardovane_TraceTableColumn& column = *found->second;
    // The latest pick of each row, in row order.
    for (const auto& [row, pick] : entry.Map) {
        // An integer column loses the fraction: a pick of 1234.9 is stored as 1234.
        if (column.m_type == ColumnType::Float) set_float(row, column.m_offset, pick);
        else set_int(row, column.m_offset, pickAsInt(pick));
        ++m_picksWritten;
    }
    // Picks in earlier chunks went out as the window moved; this sends what is still held in the
    // current one.
    return flush();
}

// Row 0 of the result is the first existing row asked for: with first 500, row 3 of the result is
// row 503 of the trace table.
std::shared_ptr<Table> Cardovane_Project::table_rows(int64_t first, int64_t count)
{
    const int64_t lo = std::max<int64_t>(first, 0);
    const int64_t hi = count > 0 && first < m_num_traces ? std::min(m_num_traces, first + std::min(count, m_num_traces))
                                                          : 0;
    // An empty request sets hi to 0, which can lie below lo. With lo at 500 the difference is
    // -500, and the limit turns it into a table without rows.
    auto table = std::make_shared<Table>(Hdr::Trace, std::max<int64_t>(hi - lo, 0));
    Cardovane_ColumnMap& names = Cardovane_ColumnMap::instance();
    for (const auto& column : m_columns)
        column->m_tableColumn = table->column_add(names.translate(column->m_name), column->m_type);
    // Run by run of rows that one chunk holds, column by column; cells of a
    // chunk that cannot be read, or outside the row, read as missing.
    for (int64_t r = lo; r < hi;) {
        const bool loaded = row_load(r);
        // A run ends at the chunk or at the request, whichever comes first. For a chunk of rows
        // 700 to 999 and hi at 1200, the run from 700 stops at 1000. After a failed read only one
        // row is passed, and the next one tries again.
        const int64_t end = loaded ? std::min(hi, m_chunkLast + 1) : r + 1;
        for (const auto& column : m_columns) {
            const int32_t c = column->m_tableColumn;
            const int64_t offset = column->m_offset;
            const bool inside = loaded && offset >= 0 && offset <= m_rowSize - 4;
            const bool isFloat = column->m_type == ColumnType::Float;
            for (int64_t q = r; q < end; ++q) {
                const auto row = static_cast<uint64_t>(q - lo);
                // Means nothing when the chunk failed to load, as m_chunkFirst is then negative.
                // It is used only when inside is true.
                const auto at = static_cast<uint64_t>((q - m_chunkFirst) * m_rowSize + offset);
                if (isFloat)
                    table->putFloat(row, c, inside ? m_chunk->getFloatAt(at) : static_cast<float>(kMissing));
                else
                    table->putInt32(row, c, inside ? m_chunk->getInt32At(at) : kMissing);
            }
        }
        r = end;
    }
    return table;
}

// ============================================================================
// Lookups and the sample
// ============================================================================

void Cardovane_Project::generate_sort_information()
{
    // Walks the whole table once from row 0 upward and hands each row's shot and receiver ID to
    // the lookups. Ascending order keeps the chunk moving forward.
    if (!m_valid || !ShotLookup || !StationLookup) return;
    ShotLookup->clear();
    StationLookup->clear();
    ShotLookup->add(value_int(0, m_offsetShotID), 0);
    StationLookup->add(value_int(0, m_offsetReceiverID), 0);
    Stopwatch stopwatch;
    // Counts whole millions for the progress display, which needs at least five of them. For
    // 5200000 rows m is 5, the scale runs from 0 to 6, the loop steps through 1 to 5 and the last
    // step is 6.
    const int64_t m = m_num_traces / 1000000;
    const bool dialog = m_interactive && m_progress && m > 4;
    if (dialog)
        m_progress->progress_open("Generating preliminary sorts. \n Only done first time project opened",
                                  "Cannot cancel", 0, m + 1);
    for (int64_t i = 1; i < m_num_traces; ++i) {
        ShotLookup->add(value_int(i, m_offsetShotID), i);
        StationLookup->add(value_int(i, m_offsetReceiverID), i);
        if (i % 1000000 == 0) {
            std::cout << "generate_sort_information()"
                      << ", r = " << i << ", percent = " << static_cast<double>(i) * 100.0 / m_num_traces
                      << ", time (ms) = " << stopwatch.elapsed_millisec() << std::endl;
            if (dialog) m_progress->progress_step(i / 1000000);
        }
    }
    if (dialog) {
        m_progress->progress_step(m + 1);
        std::cout << "generate_sort_information() delete 1" << std::endl;
        m_progress->progress_close();
        std::cout << "generate_sort_information() delete 2" << std::endl;
    }
    // Lookups that did not land leave the store without its flags, so that
    // the next open makes them again.
    if (!ShotLookup->save() || !StationLookup->save()) {
        VELMORA_REPORT("generate_sort_information() the sort lookups of " + m_projectPlace.text() +
                       " could not be saved: " + VelmoraFileSystem::instance().failure_reason(m_storePath));
        return;
    }
    std::cout << "generate_sort_information() ShotLookup->save()" << std::endl;
    std::cout << "generate_sort_information() StationLookup->save()" << std::endl;
    // order() reads these two flags to tell how the trace table is sorted.
    m_store->value_set_bool("ShotSortValid", ShotLookup->sequential());
    m_store->value_set_bool("StationSortValid", StationLookup->sequential());
    // open looks for the presence of this entry, not its value, so it must not be set before both
    // lookups are saved.
    m_store->value_set_int64("ShotGapCount", 0);
    m_store->value_set_int64("StationGapCount", 0);
    // A cache: a store without the flags makes the next open generate the
    // lookups again.
    static_cast<void>(VelmoraFileSystem::instance().dataStore_save(m_storePath, m_store));
    std::cout << "generate_sort_information()"
              << " ShotLookup->sequential() = " << (ShotLookup->sequential() ? 1 : 0)
              << " StationLookup->sequential() = " << (StationLookup->sequential() ? 1 : 0) << std::endl;
}

// Lists the sample row by row with its shot and receiver ID and a note wherever an ID changes. It
// uses nothing but the three paths. If the layout or data cannot be used, an empty listing
// replaces the old one.
void Cardovane_Project::sample_dump(const RootPath& csvPath, const RootPath& dataPath, const RootPath& textPath)
{
    VelmoraFileSystem& files = VelmoraFileSystem::instance();
    std::vector<std::string> lines;
    files.text_read(csvPath, lines, false);
    const TraceLayout layout = layoutOf(lines);
    std::vector<std::string> out;
    const int64_t size = files.file_size(dataPath);
    const bool layoutOk = layout.rowSize >= 4 && layout.shotOffset >= 0 && layout.receiverOffset >= 0 &&
                          layout.shotOffset <= layout.rowSize - 4 && layout.receiverOffset <= layout.rowSize - 4;
    // At least one whole row must be there, because row 0 is read before the loop to give the
    // first previous values.
    if (layoutOk && size >= layout.rowSize) {
        bool ok = false;
        const auto data = files.buffer_read_file(dataPath, &ok);
        if (ok) {
            data->m_swap = true;
            // Counted from the file, since the row count in the description is that of the whole
            // table and not of the sample.
            const int64_t rows = size / layout.rowSize;
            auto cell = [&](int64_t row, int64_t offset) {
                return data->getInt32At(static_cast<uint64_t>(row * layout.rowSize + offset));
            };
            std::map<int32_t, int64_t> shots;
            std::map<int32_t, int64_t> receivers;
            int32_t previousShot = cell(0, layout.shotOffset);
            int32_t previousReceiver = cell(0, layout.receiverOffset);
            shots[previousShot] = 0;
            receivers[previousReceiver] = 0;
            // Compares an ID with the row before and with all IDs seen. For shots 7, 7, 8, 7 row 1
            // gets no note, row 2 gets SHOT NEW ENTRY and row 3 gets SHOT PRIOR ROW 0. The row
            // kept is the first one where the ID appeared.
            auto note = [](std::map<int32_t, int64_t>& seen, int32_t id, int32_t previous, int64_t row,
                           const char* label) -> std::string {
                if (id == previous) return "";
                const auto it = seen.find(id);
                if (it == seen.end()) {
                    seen[id] = row;
                    return std::string(label) + " NEW ENTRY";
                }
                return std::string(label) + " PRIOR ROW " + std::to_string(it->second);
            };
            // Starts at 1, so row 0 serves as the base for comparison and has no line of its own.
            for (int64_t i = 1; i < rows; ++i) {
                const int32_t shot = cell(i, layout.shotOffset);
                const int32_t receiver = cell(i, layout.receiverOffset);
                const std::string shotNote = note(shots, shot, previousShot, i, "SHOT");
                const std::string receiverNote = note(receivers, receiver, previousReceiver, i, "REC");
                out.push_back(format_c("%8d%8d%8d%30s%30s", static_cast<int>(i), shot, receiver, shotNote.c_str(),
                                       receiverNote.c_str()));
                previousShot = shot;
                previousReceiver = receiver;
            }
        }
    }
    // A listing for reading by eye, written again at every open.
    static_cast<void>(files.text_save(textPath, out));
}

// ============================================================================
// Probes
// ============================================================================

bool Cardovane_Project::has_seismic(const RootPath& project)
{
    VelmoraFileSystem& files = VelmoraFileSystem::instance();
    const std::string& projectFolder = project.text();
    if (!files.dir_exists(project)) {
        std::cout << "Cardovane_Project::has_seismic bad project_path: " << projectFolder << std::endl;
        return false;
    }
    const RootPath dataFolder = project.child("Data");
    if (!files.dir_exists(dataFolder)) {
        std::cout << "Cardovane_Project::has_seismic bad data_path: " << projectFolder << std::endl;
        return false;
    }
    std::vector<std::string> names;
    files.file_list(dataFolder, "sgy_wcf", names);
    RootPath candidate;
    for (const auto& name : names) {
        const RootPath path = dataFolder.child(name);
        std::cout << "CardovaneProjectSelectWidget::has_seismic() "
                  << "  s " << name << "  tmp_file " << path.text() << std::endl;
        if (files.file_exists(path)) candidate = path;
    }
    // The candidate is still a default path when no listed name exists, so its validity is asked
    // before the file system.
    const bool ok = candidate.valid() && files.file_exists(candidate);
    std::cout << "CardovaneProjectSelectWidget::has_seismic() "
              << "  file_ok " << (ok ? 1 : 0) << "  file " << candidate.text() << std::endl;
    return ok;
}

bool Cardovane_Project::has_trend(const RootPath& project)
{
    VelmoraFileSystem& files = VelmoraFileSystem::instance();
    const RootPath path = project.child("MoveoutTrend.data");
    if (!files.dir_exists(project) || !files.file_exists(path)) return false;
    MoveoutTrendData trend;
    trend.read_cardovane(path);
    // Empty entries are dropped first, so a trend file that holds nothing else counts as no trend.
    trend.clear_empty();
    return !trend.m_list.empty();
}

// Gives the translated names, the form that picks_write turns back. Offsets are not checked here,
// so a column that readDescription leaves out can still be listed.
std::vector<std::string> Cardovane_Project::pick_column_names(const RootPath& projectFolder)
{
    std::vector<std::string> names;
    std::vector<std::string> lines;
    const RootPath csv = projectFolder.child("TraceTable", "Trace.csv");
    if (!VelmoraFileSystem::instance().text_read(csv, lines, false)) return names;
    for (const auto& line : lines) {
        const auto f = fields(line);
        if (f.size() == 4 && f[0] == "header" && startsWith(f[1], "FBP"))
            names.push_back(Cardovane_ColumnMap::instance().translate(f[1]));
    }
    return names;
}

// Gives the count as the description states it, or 0 when it cannot be read. It is not compared
// with the size of Trace.data, so open may end up with fewer rows.
int64_t Cardovane_Project::trace_count(const RootPath& projectFolder)
{
    // The first line that is not empty.
    std::vector<std::string> lines;
    const RootPath csv = projectFolder.child("TraceTable", "Trace.csv");
    if (!VelmoraFileSystem::instance().text_read(csv, lines, false) || lines.empty())
        return 0;
    const auto f = fields(lines[0]);
    int64_t count = 0;
    if (f.size() != 4 || !parseInt64(f[3], count)) return 0;
    return count;
}

}  // namespace Tarnwick
