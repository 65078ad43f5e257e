/*
 * Exports the first-break picks of a merge as a binary file, with the matching shot and station
 * geometry as CSV and binary files. The run checks the merge and its options first, copies the
 * geometry rows that pass into tables of its own, then walks the traces of every connection,
 * filters them and packs the accepted picks into a buffer that is written out in chunks. The
 * geometry files follow only when at least one pick was accepted. All output goes to pending
 * files, so a return before the final commit leaves the set unplaced. The chunk size, record count
 * and append count are kept in the job object.
 */
#include "data/Job/binarypickformatexport_job.h"

#include "data/Job/Import/mergejobstart.h"
#include "data/Job/Import/tomoinversion_tables.h"
#include "data/Job/executeflow.h"
#include "data/Job/joboptions.h"
#include "data/ProgramLogic/program_connection.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/iterator_disktablewithmergegeometry.h"
#include "data/Shared/pendingfile.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace Tarnwick {

namespace {

// Requirement 1 asks for the point inside the polygon, 2 outside; 0 nothing.
bool meets(Polygon* polygon, int32_t requirement, double x, double y)
{
    // No polygon counts as no requirement, so the point passes. Any requirement other than 0 and 1
    // is handled as "outside"; the option's range keeps it to 2.
    if (!polygon || requirement == 0) return true;
    const bool in = polygon->isInside(x, y);
    return requirement == 1 ? in : !in;
}

void putLE32(uint8_t* p, uint32_t v)
{
    // Lowest byte first whatever the host's byte order: 0x01020304 is stored as 04 03 02 01.
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// The live rows of the merge table that meet the requirement, every column
// copied by its kind.
std::shared_ptr<Table> filtered(const std::shared_ptr<const Table>& table, Polygon* polygon, int32_t requirement)
{
    // The copy has the merge table's columns from before the additions.
    const auto out = table->empty_copy();
    const int32_t columns = out->column_count();
    // These three indexes are for reading the source table only; the copy was made before them and
    // is addressed by its own column count.
    const int32_t e = table->column_grown(Hdr::Easting, ColumnType::Double);
    const int32_t n = table->column_grown(Hdr::Northing, ColumnType::Double);
    const int32_t k = table->column_grown(Hdr::Killed, ColumnType::Int32);
    for (int64_t r = 0; r < table->row_count(); ++r) {
        const auto row = static_cast<uint64_t>(r);
        if (table->getInt32(row, k) != 0) continue;
        if (!meets(polygon, requirement, table->getDouble(row, e), table->getDouble(row, n))) continue;
        const auto to = static_cast<uint64_t>(out->addRow());
        for (int32_t c = 0; c < columns; ++c) {
            const int32_t type = table->column_type(c);
            // Both integer widths travel through the 64-bit accessors, so no large id is rounded
            // by a double. Any kind that is neither integer nor text is copied as a double.
            if (type == ColumnType::Int32 || type == ColumnType::Int64)
                out->putInt64(to, c, table->getInt64(row, c));
            else if (type == ColumnType::Text)
                out->putString(to, c, table->getString(row, c));
            else
                out->putDouble(to, c, table->getDouble(row, c));
        }
    }
    // Comes after the last addRow, so that the lookup covers all the copied rows.
    out->prepMapIDForLookup();
    return out;
}

}  // namespace

const JobOptions& BinaryPickFormatExport_Job::declaredOptions()
{
    // Built once, on the first call, and shared by all later ones. The two offset limits count
    // only when "chkOff" is set; with both left at 0 that switch lets through only picks at offset
    // 0.
    static const JobOptions options{
        // The pick column exported, and the folder the files go into.
        JobOption::name("pickName", Hdr::Pick_User),
        JobOption::path("path", true).writtenAt(true),
        JobOption::count("PickerShotPolygonRequirement", 0, 0, 2),
        JobOption::count("PickerStationPolygonRequirement", 0, 0, 2),
        JobOption::number("leMinOff", 0.0, 0.0, 100000.0),
        JobOption::number("leMaxOff", 0.0, 0.0, 100000.0),
        JobOption::flag("chk_valid", false),
        JobOption::flag("chkOff", false),
    };
    return options;
}

BinaryPickFormatExport_Job::BinaryPickFormatExport_Job(int64_t chunkRecords)
    : m_chunkRecords(std::max<int64_t>(chunkRecords, 1))
{
}
BinaryPickFormatExport_Job::~BinaryPickFormatExport_Job() = default;

void BinaryPickFormatExport_Job::run()
{
    const JobRecord o = record(declaredOptions());
    std::cout << "BinaryPickFormatExport_Job::run() " << std::endl;
    record_whole().printContents("", true);
    // Both counters restart with each run. A zero m_appends is also what makes the first flush
    // save the pick file from its start instead of appending to it.
    m_records = 0;
    m_appends = 0;

    const std::string mergeName = o.merge();
    const std::string root = o.root();
    std::string reason;
    if (!flow_merge_usable(mergeName, root, reason)) {
        result_failed("BinaryPickFormatExport_Job::run() " + reason + "; nothing written");
        return;
    }
    m_merge = std::make_shared<Program_Merge>(mergeName, VelmoraAppData::data_root(root), false, -9999);
    if (!m_merge->valid()) {
        result_failed("BinaryPickFormatExport_Job::run() the merge could not be opened; nothing written");
        return;
    }
    if (!flow_merge_parts_usable(*m_merge, Program_Merge::Parts_TablesAndDatasets, reason)) {
        result_failed("BinaryPickFormatExport_Job::run() " + reason);
        return;
    }
    const std::string pickName = o.text("pickName");
    // A merge without datasets or a pick column no dataset has would give
    // files without picks.
    if (mergejob_refuse_export(*this, kClassName, *m_merge, pickName)) return;
    const std::shared_ptr<DataStore> description = m_merge->dataStore();
    // Used only to size the buffer and to scale the progress, so a missing or low count does not
    // cut the export short.
    const int64_t traceCount = description ? description->value_get_int64(Hdr::TraceCount, 0) : 0;

    const bool onlyValid = o.flag("chk_valid");
    int32_t shotRequirement = o.count("PickerShotPolygonRequirement");
    int32_t stationRequirement = o.count("PickerStationPolygonRequirement");
    const std::shared_ptr<Polygon> polygon = m_merge->polygon();
    // Fewer than three points enclose no area. Both requirements drop to 0, and meets() then
    // passes every point without asking the polygon.
    if (!polygon || polygon->pointCount() < 3) {
        shotRequirement = 0;
        stationRequirement = 0;
    }
    std::cout << "BinaryPickFormatExport_Job::run() shot_poly " << shotRequirement << std::endl;
    std::cout << "BinaryPickFormatExport_Job::run() sta_poly " << stationRequirement << std::endl;

    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string path = o.text("path");
    if (path.empty()) {
        result_failed("BinaryPickFormatExport_Job::run() no output folder; nothing written");
        return;
    }

    const std::shared_ptr<const Table> shots = m_merge->shot_table();
    const std::shared_ptr<const Table> stations = m_merge->station_table();
    // Only the killed flag and the polygon decide here. The validity and offset options act on
    // picks alone, so a shot or station may be listed without having an exported pick.
    m_shotTable = filtered(shots, polygon.get(), shotRequirement);
    m_stationTable = filtered(stations, polygon.get(), stationRequirement);
    std::cout << "BinaryPickFormatExport_Job::run() m_shotTable " << m_shotTable->row_count() << std::endl;
    std::cout << "BinaryPickFormatExport_Job::run() m_stationTable " << m_stationTable->row_count() << std::endl;
    setJobName("Binary pick export");

    // The five files are one set (PendingFiles): each written aside, and
    // all put at their names together once the last is whole, the earlier
    // set kept aside until then and put back on any failure. Every name is
    // claimed before any work: a second run writing the folder is refused.
    // A run that fails, writes no pick or is killed leaves the folder as it
    // was (one it made goes again).
    const RootPath folder = VelmoraAppData::root_path_of(path);
    const size_t slash = folder.text().rfind('/');
    // The folder needs a parent below the root: "/data/out" has its last slash at 5 and passes,
    // "/out" has it at 0 and is refused.
    if (!folder.valid() || slash == std::string::npos || slash == 0) {
        result_failed("BinaryPickFormatExport_Job::run() no folder can be made at " + name_printable(path) +
                      "; nothing written");
        return;
    }
    // The output folder may not exist yet; its parent then takes the pending files.
    const RootPath claimFolder =
        fs.dir_exists(folder) ? folder : folder.parent();
    info_set(JobInfo::PendingFolder, claimFolder.text());
    PendingFiles::sweep(claimFolder);
    PendingFiles files(claimFolder);
    std::string refusal;
    if (!files.folder(folder, refusal)) {
        result_failed("BinaryPickFormatExport_Job::run() " + refusal + "; nothing written");
        return;
    }
    // Adds one file to the set, or records the failure and returns null, on which the caller must
    // leave the run. The pointers are kept while further files are added, so the set must not move
    // its members.
    const auto member = [&](const char* name) -> PendingFile* {
        PendingFile& file = files.add(folder.child(name));
        if (file.ok()) return &file;
        result_failed("BinaryPickFormatExport_Job::run() " +
                      (file.refusal().empty() ? "cannot write " + folder.child(name).text() : file.refusal()) +
                      "; nothing written");
        return nullptr;
    };
    PendingFile* pickFile = member("pick.dat");
    PendingFile* geometryFiles[4] = {};
    const char* geometryNames[4] = {"shot.csv", "shot.dat", "rec.csv", "rec.dat"};
    if (!pickFile) return;
    for (int k = 0; k < 4; ++k)
        if (!(geometryFiles[k] = member(geometryNames[k]))) return;

    const bool useOffsets = o.flag("chkOff");
    const double minOffset = o.number("leMinOff");
    const double maxOffset = o.number("leMaxOff");
    // Room for one chunk, or for the whole merge when that is smaller, and never for less than one
    // record. With chunks of 1000 and 300 traces it holds 300 records.
    const auto pending = std::make_shared<Buffer>(static_cast<uint64_t>(
        std::min<int64_t>(m_chunkRecords, std::max<int64_t>(traceCount, 1)) * kPickRecordBytes));
    int64_t inBuffer = 0;
    bool failed = false;
    // Writes the filled part of the buffer and empties it. With chunks of 1000, 2500 picks give
    // one save and two appends, the last of 500 records. After a failed write it does nothing
    // more, and the loops stop on the same flag.
    const auto flush = [&] {
        if (inBuffer == 0 || failed) return;
        const auto bytes = static_cast<uint64_t>(inBuffer * kPickRecordBytes);
        const RootPath& aside = pickFile->path();
        failed = !save_check(m_appends == 0 ? fs.buffer_save(aside, 0, bytes, pending, true)
                                            : fs.buffer_append(aside, pending, bytes),
                             pickFile->target());
        ++m_appends;
        inBuffer = 0;
    };

    // Built from the unfiltered tables, which is why the polygon requirements are tested again for
    // each pick below.
    const std::shared_ptr<TomoInversion_Tables> geometry = TomoInversion_Tables::create(shots, stations);
    int64_t i = 0, positive = 0;
    Polygon* p = polygon.get();
    for (int32_t c = 0; c < m_merge->connection_count() && !failed; ++c) {
        const auto it = Iterator_DiskTableWithMergeGeometry::create(geometry, m_merge->connection(c));
        it->m_limitColumns = true;
        it->m_pickColumnName = pickName;
        for (; it->next() && !failed; ++i) {
            if (i % 2000000 == 0) {
                // The added 1 keeps the division defined when the trace count is 0.
                setPercent(100.0 * static_cast<double>(i) / static_cast<double>(traceCount + 1));
                std::cout << "BinaryPickFormatExport_Job::run() " << i << " written " << m_records << " positive "
                          << positive << std::endl;
            }
            const float pick = it->Pick;
            if (pick > 0.0f) ++positive;
            // Written as a negated comparison so that a NaN pick is dropped too. Without
            // "chk_valid", zero and negative picks are exported as they are.
            if (onlyValid && !(pick > 0.5f)) continue;
            if (!meets(p, shotRequirement, it->m_shotEasting, it->m_shotNorthing)) continue;
            if (!meets(p, stationRequirement, it->m_stationEasting, it->m_stationNorthing)) continue;
            // Both limits are inclusive: with 100 and 5000, offsets 100 and 5000 pass and 99.9
            // does not. A NaN offset fails.
            if (useOffsets && !(it->Offset >= minOffset && it->Offset <= maxOffset)) continue;
            // The first size rests on the recorded trace count; when more picks arrive than it
            // promised, the buffer grows here. The write pointer is taken afterwards, as growing
            // may move the data.
            if (static_cast<uint64_t>((inBuffer + 1) * kPickRecordBytes) > pending->length())
                pending->ensureSize(static_cast<uint64_t>((inBuffer + 1) * kPickRecordBytes));
            uint8_t* r = pending->data() + inBuffer * kPickRecordBytes;
            // A record is shot id, station id and pick, four bytes each at 0, 4 and 8. The pick
            // goes out as its float bits: 1.0 becomes 00 00 80 3F.
            putLE32(r, static_cast<uint32_t>(it->ShotID));
            putLE32(r + 4, static_cast<uint32_t>(it->StationID));
            uint32_t bits;
            std::memcpy(&bits, &pick, 4);
            putLE32(r + 8, bits);
            ++inBuffer;
            ++m_records;
            if (inBuffer >= m_chunkRecords) flush();
        }
        // The iterator stops the same way at its end and on a read failure; only this text tells
        // them apart.
        if (!failed && !it->failure().empty()) {
            // What this run wrote so far goes with it: a part of the picks
            // is no export.
            result_failed("BinaryPickFormatExport_Job::run() " + it->failure() + "; nothing written");
            return;
        }
    }
    // Takes the last, partly filled chunk, and must run before the failure test below, since this
    // write can fail as well.
    flush();
    std::cout << "BinaryPickFormatExport_Job::run() picks " << m_records << " of " << i << std::endl;
    if (failed) return;
    if (m_records == 0) {
        result_nothing_to_do("no pick of \"" + pickName + "\" in merge \"" + mergeName + "\" passes the " +
                             (onlyValid ? "validity, " : "") + "polygon" + (useOffsets ? " and offset" : "") +
                             " requirements");
        return;
    }
    // Steps through geometryNames in pairs: k = 0 takes the two shot files, k = 2 the two "rec"
    // files from the station table. The order of the names must keep to this.
    for (int k = 0; k < 4; k += 2) {
        const std::shared_ptr<Table>& table = k == 0 ? m_shotTable : m_stationTable;
        PendingFile& csv = *geometryFiles[k];
        PendingFile& dat = *geometryFiles[k + 1];
        if (!save_check(Table::exportCSV(table, csv.path()), csv.target()) ||
            !save_check(fs.buffer_save_file(dat.path(), table->binary_geometry_buffer(), true), dat.target()))
            return;
    }
    RootPath unplaced;
    // The success result is set only after all five files stand at their names; otherwise the path
    // that could not be placed is reported.
    if (!files.commit(unplaced)) {
        save_failed(unplaced);
        return;
    }
    result_success();
}

}  // namespace Tarnwick
