// The storage steps of the two dataset builders: the binary dataset folder
// and the SQLite database.

#include "data/Gather/gather.h"
#include "data/ProgramLogic/dataset_builder.h"
#include "data/ProgramLogic/mergebuilder_seismicdataset.h"
#include "data/ProgramLogic/seismicdatasetbuilder.h"
#include "data/Shared/buffer.h"
#include "data/Shared/cruderaycoverage.h"
#include "data/Shared/datastore.h"
#include "data/Shared/disktable_base.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/geometryextraction.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Sqlite/sqliteshared.h"

#include <iostream>
#include <vector>

namespace Tarnwick {

namespace {

const char* kSource = "data/ProgramLogic/dataset_builder";

// Values stored under "DatasetMethod" in the information record. The binary builder chooses
// between the first two by whether samples are included.
constexpr const char* kMethodSeismic = "DatasetMethod_Seismic";
constexpr const char* kMethodKRV = "DatasetMethod_KRV";
constexpr const char* kMethodSQLite = "DatasetMethod_SQLite";

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }
SqliteShared& sql() { return SqliteShared::instance(); }

}  // namespace

// ============================================================================
// Dataset_Builder_Binary
// ============================================================================

Dataset_Builder_Binary::Dataset_Builder_Binary(int32_t marine, int32_t marinePointBase, double marineCellSize,
                                               const RootPath& path, const std::string& plane,
                                               const std::string& units, bool includeSeismic, double gridSize)
    : Dataset_Builder(marine, marinePointBase, marineCellSize, path, plane, units, includeSeismic, gridSize),
      m_datasetPath(m_place), m_include_seismic(includeSeismic),
      // A refused name (reported once, above) names no files.
      m_gathers(std::make_unique<DatasetGatherFile>(m_place, plane))
{
    std::cout << "Dataset_Builder_Binary::Dataset_Builder_Binary " << " m_include_seismic "
              << (m_include_seismic ? 1 : 0) << std::endl;
    // After a refusal `m_folder` and `m_traceTable` stay null, which is why the storage steps test
    // `m_refused` before they use either.
    if (m_refused) return;
    m_folder = std::make_unique<DatasetBuildFolder>(m_place);
    if (!take_place([this](std::string& refusal) { return m_folder->claim(refusal); }, "Dataset_Builder_Binary"))
        return;
    // Written aside until `finish` puts the folder at its name.
    m_datasetPath = m_folder->folder();
    // Made anew because the one from the initializer list points at the final path, while the
    // gathers have to be written inside the build folder.
    m_gathers = std::make_unique<DatasetGatherFile>(m_datasetPath, plane);
    // A build without seismic is a valid dataset of picks and geometry: one
    // report here, not one per step and gather.
    if (!m_include_seismic) VELMORA_REPORT("m_include_seismic == false");
    // A failure here ends the constructor normally with `m_refused` set, so the owner learns of it
    // through `usable()` and `write_failure()`. `m_ownsDataset` stays true, since the claim itself
    // succeeded.
    m_traceTable = SeismicDatasetBuilder::trace_table_create(m_datasetPath, marine != 0, m_include_seismic);
    if (!m_traceTable) write_failed("Dataset_Builder_Binary: cannot create the trace table in " + path.text());
}

Dataset_Builder_Binary::~Dataset_Builder_Binary()
{
    // The trace table writes its header when it goes: before the folder of
    // an unfinished build is cleared.
    m_traceTable.reset();
    m_folder.reset();
}

// Stops the build for good. `m_writeFailure` keeps the first failure together with its reason,
// while the report carries the message alone. `m_traceTable` is null afterwards, so a caller has
// to return without touching it again.
void Dataset_Builder_Binary::write_failed(const std::string& message)
{
    // Asked on the thread of the failed write, before the clearing below
    // frees the space.
    if (m_writeFailure.empty())
        m_writeFailure = message + ": " + fs().failure_reason(m_datasetPath);
    report_once(message);
    m_refused = true;
    // Has to go before the folder is discarded, because the table still writes its header when it
    // is destroyed.
    m_traceTable.reset();
    if (m_folder) m_folder->discard();
}

// A failure here is reported but does not stop the build: the list of sources is not needed for a
// whole dataset. The SQLite builder, in contrast, treats it as a failed write.
void Dataset_Builder_Binary::save_source_files(const std::vector<std::string>& names)
{
    if (m_refused || names.empty()) return;
    const RootPath sources = m_datasetPath.child("SourceFiles.txt");
    if (!fs().text_save(sources, names)) report_once("Dataset_Builder_Binary: cannot write " + sources.text());
}

// Samples go first, then the trace rows. A gather that encodes to nothing still gets its rows, and
// the trace counts grow only once the rows are accepted.
void Dataset_Builder_Binary::handle_gather(int64_t id, const std::shared_ptr<Gather>& gather)
{
    if (m_refused || !gather) return;
    // Restarted so that "compression" measures the encoding alone. `trace_table_from_gathers`
    // keeps its own start time and puts it back after this call.
    m_stopwatch = std::chrono::steady_clock::now();
    if (m_include_seismic) {
        const int64_t bytes = m_gathers->encode(gather);
        timing_add("compression");
        if (bytes > 0) {
            // Files the bytes just encoded under the gather's ID, so it must follow its own
            // `encode` before the next gather is encoded.
            m_gathers->queue(id, bytes);
            timing_add("appendRawBuffer");
            // Gathers collect in memory until the queue is full; what remains after the last
            // gather is written by `save_picks_only`.
            if (m_gathers->full()) {
                if (!m_gathers->flush()) {
                    write_failed("Dataset_Builder_Binary: cannot write " + m_gathers->m_dataPath.text());
                    // Going on would append to a trace table that `write_failed` has just
                    // released.
                    return;
                }
                timing_add("buffer_append");
            }
        } else {
            report_unstored(id, gather->traceCount());
        }
    } else {
        std::cout << "Dataset_Builder_Binary::handle_gather ERROR " << " m_include_seismic " << 0 << std::endl;
    }
    const auto table = gather->header_trace_table(true, false);
    timing_add("header_trace_table");
    m_traceTable->table_append(table);
    // The append gives no result of its own, so the table's failure flag is read after it.
    if (m_traceTable->write_failed()) {
        write_failed("Dataset_Builder_Binary: cannot write the trace table of " + m_datasetPath.text());
        return;
    }
    timing_add("construct_addTable");
    m_traceCount += table->row_count();
    m_traceRowsStored += table->row_count();
    ++m_gathersHandled;
}

// Writes the gathers still queued and then their lookups. The lookups are saved only after a
// successful flush, so that they do not describe samples that never reached the file. It must run
// after the last `handle_gather`.
void Dataset_Builder_Binary::save_picks_only()
{
    if (m_refused) return;
    if (!m_gathers->flush())
        write_failed("Dataset_Builder_Binary: cannot write " + m_gathers->m_dataPath.text());
    else if (!m_gathers->save_lookups())
        write_failed("Dataset_Builder_Binary: cannot write the gather lookups of " + m_datasetPath.text());
}

void Dataset_Builder_Binary::save_trace_tables()
{
    if (m_refused) return;
    m_traceTable->flush();
    m_traceTable->header_save();
    m_traceTable->lookup_generate();
    // One test answers for the three calls above, as the table keeps its failure in a flag.
    if (m_traceTable->write_failed()) {
        write_failed("Dataset_Builder_Binary: cannot write the trace table of " + m_datasetPath.text());
        return;
    }
    m_shotExtraction->finalize();
    m_stationExtraction->finalize();
    std::string failed;
    if (!SeismicDatasetBuilder::geometry_save(m_datasetPath, m_shotExtraction->table(), m_stationExtraction->table(),
                                              failed))
        write_failed("Dataset_Builder_Binary: cannot write " + failed);
}

// Saves `m_coverage` as it stands, so the worker builders have to be flushed and merged first, as
// `finish_information` does.
void Dataset_Builder_Binary::save_coverage()
{
    if (m_refused) return;
    auto b = std::make_shared<Buffer>(1000);
    m_coverage->save(b);
    if (!fs().buffer_save_file(m_datasetPath.child(SeismicDatasetBuilder::kCoverage), b,
                               true))
        write_failed("Dataset_Builder_Binary: cannot write the coverage of " + m_datasetPath.text());
}

void Dataset_Builder_Binary::save_information(const std::shared_ptr<DataStore>& record)
{
    if (m_refused || !record) return;
    // A method already in the record, for instance from `m_extraInformation`, is kept. The SQLite
    // builder sets its own in any case.
    if (!record->value_exists("DatasetMethod"))
        record->value_set("DatasetMethod", m_include_seismic ? kMethodSeismic : kMethodKRV);
    // The rows first: the information record marks the folder as complete.
    m_traceTable->flush();
    if (m_traceTable->write_failed()) {
        write_failed("Dataset_Builder_Binary: cannot write the trace table of " + m_datasetPath.text());
        return;
    }
    if (!SeismicDatasetBuilder::information_save(m_datasetPath, record)) {
        write_failed("Dataset_Builder_Binary: cannot write the information record of " + m_datasetPath.text());
        return;
    }
    // Reached only after the rows and the record are both written; `finish` will not put the
    // folder in place without it.
    m_informationSaved = true;
}

// Also called safely on a builder refused its name, which has no folder.
void Dataset_Builder_Binary::merged()
{
    if (m_folder) m_folder->finished();
}

// Works before and after `finish`. The trace table goes first because it writes to the folder as
// it is destroyed. Setting `m_refused` also makes `placed()` false, although `m_placed` may still
// be true.
void Dataset_Builder_Binary::withdraw()
{
    m_traceTable.reset();
    if (m_folder) m_folder->discard();
    m_refused = true;
}

// Puts the folder at its name on the first call that has a merge builder; a null one changes
// nothing. A later call skips the placing and only adds the path to the merge builder it is given.
void Dataset_Builder_Binary::finish(const std::shared_ptr<MergeBuilder_SeismicDataset>& mergeBuilder)
{
    if (m_refused || !mergeBuilder) return;
    if (!m_placed) {
        if (!m_informationSaved) {
            write_failed("Dataset_Builder_Binary: the dataset " + m_folder->target().text() + " is not whole");
            return;
        }
        // All is written: the trace table goes before the rename.
        m_traceTable.reset();
        std::string refusal;
        if (!m_folder->commit(refusal, m_nextName)) {
            write_failed("Dataset_Builder_Binary: " + refusal);
            return;
        }
        // Read again after the commit, which may have settled on another name through
        // `m_nextName`.
        m_datasetPath = m_folder->target();
        m_placed = true;
    }
    mergeBuilder->m_binaryDatasets.push_back(m_datasetPath);
}

// Both flags are needed: `withdraw` leaves `m_placed` as it was and sets only `m_refused`.
bool Dataset_Builder_Binary::placed() const { return m_placed && !m_refused; }

RootPath Dataset_Builder_Binary::placed_path() const { return placed() ? m_datasetPath : RootPath(); }

// ============================================================================
// Dataset_Builder_SQLite
// ============================================================================

bool Dataset_Builder::take_place(const std::function<bool(std::string&)>& claim, const std::string& who)
{
    // The claim fills in this text when it fails. Nothing is discarded on that path and
    // `m_ownsDataset` stays false, because what stands at the place may belong to another build.
    std::string refusal;
    if (!claim(refusal)) {
        m_writeFailure = who + ": " + refusal;
        VELMORA_REPORT(m_writeFailure);
        m_refused = true;
        return false;
    }
    m_ownsDataset = true;
    return true;
}

Dataset_Builder_SQLite::Dataset_Builder_SQLite(int32_t marine, int32_t marinePointBase, double marineCellSize,
                                               const RootPath& path, const std::string& plane,
                                               const std::string& units, bool includeSeismic, double gridSize)
    : Dataset_Builder(marine, marinePointBase, marineCellSize, path, plane, units, includeSeismic, gridSize),
      m_databaseFile(m_place)
{
    // No table is made during construction: the trace and gather tables come with the first
    // gather, so `m_tablesCreated` starts false.
    if (m_refused) return;
    m_file = std::make_unique<DatasetBuildFile>(m_place);
    if (!take_place([this](std::string& refusal) { return m_file->claim(refusal); }, "Dataset_Builder_SQLite"))
        return;
    // Written aside until `finish` puts the file at its name.
    m_databaseFile = m_file->file();
}

Dataset_Builder_SQLite::~Dataset_Builder_SQLite() = default;

void Dataset_Builder_SQLite::save_source_files(const std::vector<std::string>& names)
{
    if (m_refused || names.empty()) return;
    auto table = std::make_shared<Table>("SourceFiles", 0);
    const int32_t cID = table->column_add("SourceFilesID", ColumnType::Int32);
    const int32_t cName = table->column_add("Name", ColumnType::Text);
    for (size_t i = 0; i < names.size(); ++i) {
        const auto row = static_cast<uint64_t>(table->addRow());
        // IDs count up from 1000 in the order of the names: the first file is 1000, the third
        // 1002.
        table->putInt32(row, cID, 1000 + static_cast<int32_t>(i));
        table->putString(row, cName, names[i]);
    }
    stored(sql().createTable(m_databaseFile, table, true), "the source files");
}

// Passes a success straight through, so callers can wrap a write and test the result in one
// expression. On failure the reason is looked up before the file is discarded, since discarding
// frees space and could hide a full disk.
bool Dataset_Builder_SQLite::stored(bool written, const std::string& what)
{
    if (written) return true;
    const std::string message = "Dataset_Builder_SQLite: cannot write " + what + " to " + m_databaseFile.text();
    const std::string failure = message + ": " + fs().failure_reason(m_file ? m_file->file() : m_place);
    if (m_writeFailure.empty()) m_writeFailure = failure;
    report_once(failure);
    m_refused = true;
    if (m_file) m_file->discard();
    return false;
}

// Rows are written before the samples, so a gather without a usable blob still has its trace rows.
// A failed write returns before the counts are raised.
void Dataset_Builder_SQLite::handle_gather(int64_t id, const std::shared_ptr<Gather>& gather)
{
    if (m_refused || !gather) return;
    const auto table = gather->header_trace_table(true, false);
    const std::string blobTable = m_plane + "Gather";
    // The first gather creates both tables, and its own columns define the trace table; later
    // gathers are appended to it.
    if (!m_tablesCreated) sql().buffer_table_create(m_databaseFile, blobTable, SqliteShared::BlobKey::ID);
    const bool rows = m_tablesCreated ? sql().appendTable(m_databaseFile, table, true)
                                      : sql().createTable(m_databaseFile, table, true);
    if (!stored(rows, "the trace rows")) return;
    auto blob = std::make_shared<Buffer>(10000);
    // A result of 0 or less means there is nothing to store as a blob. That is reported and the
    // build goes on, whereas a failed blob write stops it.
    if (sql().gather_table_append(gather, blob, m_plane) > 0) {
        if (!stored(sql().buffer_id_write(m_databaseFile, blobTable, id, blob), "the gather " + std::to_string(id)))
            return;
    } else {
        report_unstored(id, gather->traceCount());
    }
    // Set at the end, because both the blob table and the row write above choose between creating
    // and appending by its old value.
    m_tablesCreated = true;
    m_traceCount += table->row_count();
    m_traceRowsStored += table->row_count();
}

// Nothing waits here: `handle_gather` writes each gather to the database straight away.
void Dataset_Builder_SQLite::save_picks_only() {}

void Dataset_Builder_SQLite::save_trace_tables()
{
    if (m_refused) return;
    m_shotExtraction->finalize();
    m_stationExtraction->finalize();
    // The || stops at the first failure, so the station table is not attempted in a file that was
    // just discarded.
    if (!stored(sql().createTable(m_databaseFile, m_shotExtraction->table(), true), "the shot table") ||
        !stored(sql().createTable(m_databaseFile, m_stationExtraction->table(), true), "the station table"))
        return;
    // Made after the last gather is appended, so that SQLite does not have to update three indexes
    // with each insert.
    for (const char* column : {Hdr::ShotID, Hdr::StationID, Hdr::Counter})
        sql().createIndex(m_databaseFile, Hdr::Trace, column);
    if (!stored(sql().addColumn(m_databaseFile, Hdr::Trace, Hdr::Killed, ColumnType::Int32), "the column Killed"))
        return;
    // A column added without a default reads as null in rows that already exist, so this gives
    // each trace its starting 0. SQLite ignores case in table and column names, so the lower-case
    // names match.
    sql().runStatement(m_databaseFile, "update trace set killed = 0");
    // The pick columns get no such update and are left without values until picks are written.
    for (const char* pick : {Hdr::Pick_Back1, Hdr::Pick_Back2, Hdr::Pick_Back3, Hdr::Pick_Threshhold,
                             Hdr::Pick_NearestTime, Hdr::Pick_AmplitudeOnset, Hdr::Pick_NN, Hdr::Pick_NN1})
        if (!stored(sql().addColumn(m_databaseFile, Hdr::Trace, pick, ColumnType::Float),
                    std::string("the column ") + pick))
            return;
}

void Dataset_Builder_SQLite::save_coverage()
{
    if (m_refused) return;
    auto b = std::make_shared<Buffer>(1000);
    m_coverage->save(b);
    // `save_information` writes its row into this same table without creating it, so the coverage
    // has to be saved first.
    sql().buffer_table_create(m_databaseFile, "Buffer", SqliteShared::BlobKey::Label);
    stored(sql().buffer_row_write(m_databaseFile, "Coverage", b), "the coverage");
}

void Dataset_Builder_SQLite::save_information(const std::shared_ptr<DataStore>& record)
{
    if (m_refused || !record) return;
    record->value_set("DatasetMethod", kMethodSQLite);
    auto b = std::make_shared<Buffer>(1000);
    record->serialize(b);
    // The flag follows the outcome of the write; `finish` reads it to tell a whole database from
    // an unfinished one.
    if (stored(sql().buffer_row_write(m_databaseFile, "Information", b), "the information record"))
        m_informationSaved = true;
}

void Dataset_Builder_SQLite::merged()
{
    if (m_file) m_file->finished();
}

// Leaves `m_placed` alone and relies on `m_refused` to make `placed()` false and `placed_path()`
// invalid.
void Dataset_Builder_SQLite::withdraw()
{
    if (m_file) m_file->discard();
    m_refused = true;
}

bool Dataset_Builder_SQLite::placed() const { return m_placed && !m_refused; }

RootPath Dataset_Builder_SQLite::placed_path() const { return placed() ? m_databaseFile : RootPath(); }

void Dataset_Builder_SQLite::finish(const std::shared_ptr<MergeBuilder_SeismicDataset>& mergeBuilder)
{
    if (m_refused || !mergeBuilder) return;
    if (!m_placed) {
        std::string refusal;
        // A missing information record is handled like a failed commit: `m_placed` stays false and
        // the block below reports the reason, refuses the build and discards the file.
        if (!m_informationSaved) refusal = "the dataset " + m_file->target().text() + " is not whole";
        else m_placed = m_file->commit(refusal, m_nextName);
        if (!m_placed) {
            if (m_writeFailure.empty()) m_writeFailure = "Dataset_Builder_SQLite: " + refusal;
            report_once(m_writeFailure);
            m_refused = true;
            m_file->discard();
            return;
        }
        // The path changes from the build file to the final one only after a successful commit, so
        // the merge builder is never given the temporary location.
        m_databaseFile = m_file->target();
    }
    mergeBuilder->m_sqliteDatasets.push_back(m_databaseFile);
}

}  // namespace Tarnwick
