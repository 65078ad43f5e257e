/*
 * Turns a folder holding shot.dat, rec.dat and pick.dat into a picks dataset and then builds a
 * merge on it. run() drives everything: it refuses bad options and damaged geometry before it
 * writes, then streams the picks in blocks through pick_block_read. Each pick is joined by ID to
 * its shot and station rows, which feeds a disk table of traces, per-point fold and offset
 * statistics, and ray coverage computed by several threads. Tables, coverage and information go
 * into a folder held by a DatasetBuildFolder claim, so a return before the commit leaves no
 * dataset under its name. The order is fixed: fill, save, commit, build the merge, and then
 * announce it.
 */
#include "data/Job/Import/binaryimportjob.h"

#include "data/Job/Import/mergejobstart.h"
#include "data/Job/Import/importbinary_tc.h"
#include "data/Job/joboptions.h"
#include "data/ProgramLogic/ipc_sender.h"
#include "data/ProgramLogic/mergebuilder_seismicdataset.h"
#include "data/ProgramLogic/seismicdatasetbuilder.h"
#include "data/Shared/buffer.h"
#include "data/Shared/cruderaycoverage.h"
#include "data/Shared/datastore.h"
#include "data/Shared/diskarray.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/picktime.h"
#include "data/Shared/polygon.h"
#include "data/Shared/polygon_outline.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iostream>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace Tarnwick {

namespace {

constexpr const char* kSource = "data/Job/Import/binaryimportjob";

// The rays one coverage worker adds after a block.
struct CoverageWork {
    // Each worker owns its own coverage grid, so the threads share no grid and need no lock. The
    // grids have to be built with one cell size, as run() sums them at the end.
    explicit CoverageWork(double cellSize) : m_coverage(std::make_shared<CrudeRayCoverage>(cellSize)) {}
    // Runs on a worker thread, or on the job's own thread when no thread can be started. The four
    // vectors run in parallel: entry i of each belongs to ray i, so they must be filled together.
    void run()
    {
        for (size_t i = 0; i < m_sx.size(); ++i) m_coverage->add_ray(m_sx[i], m_sy[i], m_rx[i], m_ry[i]);
        // Emptied for the next block, otherwise its rays would be added a second time. clear()
        // keeps the capacity, so later blocks seldom allocate.
        m_sx.clear();
        m_sy.clear();
        m_rx.clear();
        m_ry.clear();
    }
    std::shared_ptr<CrudeRayCoverage> m_coverage;
    std::vector<double> m_sx, m_sy, m_rx, m_ry;
};

// Column indices of the statistics kept per shot or per station, with the one routine that updates
// them. Shots and stations each get an instance bound to their own table, and an index is valid
// for that table alone.
struct GeometryColumns {
    explicit GeometryColumns(Table& t)
        : fold(t.column_add("Fold", ColumnType::Int64)),
          pickCount(t.column_add("PickCount", ColumnType::Int64)),
          maxOffset(t.column_add("MaxOffset", ColumnType::Double)),
          minOffset(t.column_add("MinOffset", ColumnType::Double)),
          easting(t.column_add("Easting", ColumnType::Double)),
          northing(t.column_add("Northing", ColumnType::Double))
    {
        // The four statistics start at zero in each row, since add() reads fold before it has
        // written it. The coordinates are left as they are.
        for (int64_t r = 0; r < t.row_count(); ++r) {
            const auto row = static_cast<uint64_t>(r);
            t.putInt64(row, fold, 0);
            t.putInt64(row, pickCount, 0);
            t.putDouble(row, maxOffset, 0.0);
            t.putDouble(row, minOffset, 0.0);
        }
    }
    // One trace at `offset` on the row.
    void add(Table& t, uint64_t row, double offset, bool picked) const
    {
        // Counted apart from the fold: a trace without a pick still raises the fold, so PickCount
        // never exceeds Fold.
        if (picked) t.putInt64(row, pickCount, t.getInt64(row, pickCount) + 1);
        const int64_t f = t.getInt64(row, fold);
        // The first trace sets both extremes outright. Taking the minimum against the initial 0.0
        // would leave MinOffset at 0 for good. Offsets 500, 300 and 700 give fold 3, minimum 300
        // and maximum 700.
        if (f < 1) {
            t.putInt64(row, fold, 1);
            t.putDouble(row, maxOffset, offset);
            t.putDouble(row, minOffset, offset);
        } else {
            t.putInt64(row, fold, f + 1);
            t.putDouble(row, maxOffset, std::max(t.getDouble(row, maxOffset), offset));
            t.putDouble(row, minOffset, std::min(t.getDouble(row, minOffset), offset));
        }
    }
    int32_t fold, pickCount, maxOffset, minOffset, easting, northing;
};

// Swaps easting and northing and shifts both by the same constant. The swap is a mirror and the
// shift is common, so distances between points survive as long as shots and stations both go
// through it. With a shift of s, the point (10, 40) becomes (40 + s, 10 + s).
void disguise(ImportBinary_TC& tc)
{
    Table& t = *tc.m_table;
    for (int64_t r = 0; r < t.row_count(); ++r) {
        const auto row = static_cast<uint64_t>(r);
        // Both values are read before either is written, as each one is computed from the other.
        const double e = t.getDouble(row, tc.m_colEasting);
        const double n = t.getDouble(row, tc.m_colNorthing);
        t.putDouble(row, tc.m_colEasting, n + BinaryImportJob::kDisguiseShift);
        t.putDouble(row, tc.m_colNorthing, e + BinaryImportJob::kDisguiseShift);
    }
}

}  // namespace

const JobOptions& BinaryImportJob::declaredOptions()
{
    // Built on the first call and shared afterwards, so the returned reference stays valid. The
    // names are the keys run() reads its values by, and the two must be changed together.
    static const JobOptions options{
        JobOption::number("leSize", 200.0, 10.0, 2000.0),
        JobOption::count("leDec", 1, 1, 200),
        JobOption::path("fsbin", true).existing(),
        JobOption::name("leMergeName", true),
        JobOption::path("cmbVelmoraData", true),
        JobOption::flag("chkObfuscate", false),
    };
    return options;
}

BinaryImportJob::BinaryImportJob() : m_hardwareThreads(hardware_thread_count()) {}

BinaryImportJob::~BinaryImportJob() { std::cout << "BinaryImportJob::~BinaryImportJob()" << std::endl; }

// Leaves two threads free and holds the result between 4 and 20: 8 hardware threads give 6
// workers, 2 give 4, and 64 give 20.
int32_t BinaryImportJob::coverage_worker_count(unsigned hardwareThreads)
{
    // Widened to a signed type before the subtraction: a count of 0 becomes -2 and clamps to 4,
    // where unsigned arithmetic would wrap round and clamp to 20.
    const int64_t n = static_cast<int64_t>(hardwareThreads) - 2;
    return static_cast<int32_t>(std::clamp<int64_t>(n, 4, 20));
}

// Reads `count` records starting at the zero-based record `first`. On return `records` has exactly
// `count` entries, or none for a count of zero or less, which is a success. False means the block
// must not be used.
bool BinaryImportJob::pick_block_read(const RootPath& path, int64_t first, int64_t count,
                                      std::vector<PickRecord>& records)
{
    records.resize(static_cast<size_t>(std::max<int64_t>(0, count)));
    if (count <= 0) return true;
    bool ok = false;
    auto block = VelmoraFileSystem::instance().buffer_read_range(path, static_cast<uint64_t>(first * kPickRecordBytes),
                                                                 static_cast<uint64_t>(count * kPickRecordBytes), &ok);
    if (!block || block->length() < static_cast<uint64_t>(count * kPickRecordBytes)) {
        // After a short read the entries are zeroed, so the records of the previous block do not
        // linger in the reused vector.
        std::fill(records.begin(), records.end(), PickRecord{0, 0, 0.0f});
        return false;
    }
    const uint8_t* bytes = block->data();
    for (int64_t i = 0; i < count; ++i) {
        const uint8_t* r = bytes + i * kPickRecordBytes;
        PickRecord& out = records[static_cast<size_t>(i)];
        // Fields are copied out byte by byte at offsets 0, 4 and 8, because a record in the buffer
        // need not be aligned for an int or a float. The bytes are taken in the machine's own
        // order.
        std::memcpy(&out.shotID, r, 4);
        std::memcpy(&out.stationID, r + 4, 4);
        std::memcpy(&out.pick, r + 8, 4);
    }
    return ok;
}

// Each early return has set its result or gone through save_check. Until the claim is made nothing
// of the dataset exists; after that, returning is enough to clean up, because the claim lives on
// this stack frame.
void BinaryImportJob::run()
{
    const JobRecord o = record(declaredOptions());
    record_whole().printContents("", true);
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    setJobName("Binary picks import");
    setCurrent("Scanning picks");

    const std::string folder = o.text("fsbin");
    const double cellSize = o.number("leSize");
    const int32_t decimation = o.count("leDec");
    const bool obfuscate = o.flag("chkObfuscate");
    const std::string mergeName = o.text("leMergeName");
    const std::string root = o.text("cmbVelmoraData");
    // The unit is inferred from the cell size: 25 gives Meters, 200 gives Feet, and 66 itself
    // counts as Feet. It decides the water velocity stored below and a number handed to the merge
    // builder.
    const std::string units = cellSize < 66.0 ? "Meters" : "Feet";

    const RootPath inputs = VelmoraAppData::root_path_of(folder);
    if (folder.empty() || !fs.dir_exists(inputs)) {
        result_failed("BinaryImportJob: no folder \"" + folder + "\"");
        return;
    }
    // The dataset's name is made of it: it leaves room for its prefix.
    if (const std::string why = path_name_refusal(mergeName, kMaxNameBytes - DatasetBuildFolder::kNameRoom);
        !why.empty()) {
        // The name comes from the job's options, so it is made printable before it goes into the
        // report. The job's result carries the reason alone.
        VELMORA_REPORT("BinaryImportJob: refused merge name \"" + name_printable(mergeName) + "\": " + why);
        result_failed("BinaryImportJob: refused merge name: " + why);
        return;
    }
    if (!IPC::isKnownDataRoot(root)) {
        const std::string why = IPC::dataRootRefusal("BinaryImportJob", root);
        VELMORA_REPORT(why);
        result_failed(why);
        return;
    }
    const DataRoot dataRoot = VelmoraAppData::data_root(root);
    // The job monitor lists the run under the merge it makes.
    info_set(JobInfo::Merge_Name, mergeName);

    // The three exchange files make one survey: without any of them, or
    // without a record in one, there is nothing to import.
    std::vector<std::string> missing;
    // A size of zero or less covers both an absent file and an empty one. All three are checked
    // before stopping, so the message names every one that is missing.
    for (const char* file : {"shot.dat", "rec.dat", "pick.dat"})
        if (fs.file_size(inputs.child(file)) <= 0) missing.push_back(file);
    if (!missing.empty()) {
        std::string names;
        for (const auto& m : missing) names += (names.empty() ? "" : ", ") + m;
        result_nothing_to_do("no " + names + " (or an empty one) in " + folder);
        return;
    }
    // Checked before the files are read, so a name already in use is refused before the long work.
    // The merge itself is built only at the very end.
    if (MergeBuilder_SeismicDataset::merge_taken(mergeName, dataRoot)) {
        const std::string refusal = mergejob_taken_refusal("BinaryImportJob", dataRoot, mergeName);
        VELMORA_REPORT(refusal);
        result_failed(refusal);
        return;
    }

    ImportBinary_TC shots("Shot");
    ImportBinary_TC stations("Station");
    bool shotsRead = false, stationsRead = false;
    shots.append(fs.buffer_read_file(inputs.child("shot.dat"), &shotsRead));
    stations.append(fs.buffer_read_file(inputs.child("rec.dat"), &stationsRead));
    if (!shotsRead || !stationsRead) {
        // When both reads failed, shot.dat is the one named; rec.dat is named only if the shots
        // did come in.
        const RootPath file = inputs.child(shotsRead ? "rec.dat" : "shot.dat");
        result_failed("BinaryImportJob: " + file.text() + " could not be read: " + fs.failure_reason(file));
        return;
    }
    // A geometry file read in part would drop the picks of every point
    // after the damage: the import is refused, naming the first bad record.
    for (const auto& [file, tc] : {std::pair<const char*, const ImportBinary_TC*>{"shot.dat", &shots},
                                   std::pair<const char*, const ImportBinary_TC*>{"rec.dat", &stations}}) {
        // A file of no whole record is told below as nothing to import.
        const std::string damage = tc->m_records > 0 ? tc->damage() : std::string();
        if (damage.empty()) continue;
        const std::string refusal = "BinaryImportJob: " + inputs.child(file).text() + " is damaged: " + damage +
                                    "; nothing is imported";
        VELMORA_REPORT(refusal);
        result_failed(refusal);
        return;
    }
    if (shots.m_table->row_count() == 0 || stations.m_table->row_count() == 0) {
        result_nothing_to_do(std::string("no whole record in ") + (shots.m_table->row_count() == 0 ? "shot.dat" : "rec.dat") +
                             " of " + folder);
        return;
    }
    Table& shotTable = *shots.m_table;
    Table& stationTable = *stations.m_table;
    // One row per ID: a file that repeats one was refused above as damaged.
    shotTable.prepMapIDForLookup();
    // The trace loop finds its rows through these ID maps, so they have to exist before it starts.
    stationTable.prepMapIDForLookup();
    // Applied to both tables or to neither, as the offsets would otherwise be wrong. It comes
    // before the trace loop, so the rays, the hull and the exported tables all use the changed
    // coordinates.
    if (obfuscate) {
        disguise(shots);
        disguise(stations);
    }
    const GeometryColumns shotCols(shotTable);
    const GeometryColumns stationCols(stationTable);

    const RootPath pickFile = inputs.child("pick.dat");
    const int64_t pickFileSize = std::max<int64_t>(0, fs.file_size(pickFile));
    // Whole records only; the division drops a partial one, and the remainder is tested next.
    const int64_t recordCount = pickFileSize / kPickRecordBytes;
    // Bytes after the last whole pick: a file cut short, whose last pick
    // would go unsaid.
    if (const int64_t left = pickFileSize % kPickRecordBytes; left > 0) {
        const std::string refusal = "BinaryImportJob: " + pickFile.text() + " is damaged: " + std::to_string(left) +
                                    " bytes follow its " + std::to_string(recordCount) +
                                    (recordCount == 1 ? " record" : " records") + " of " +
                                    std::to_string(kPickRecordBytes) + " bytes; nothing is imported";
        VELMORA_REPORT(refusal);
        result_failed(refusal);
        return;
    }

    // The dataset folder: the first free name, once what killed imports left
    // is gone. It is written aside and put at its name once whole, held until
    // its merge is in place; a run that stops before removes what it wrote
    // (the claim's destructor).
    const RootPath picks = VelmoraAppData::datasets_kind_path(dataRoot, "Velmora_Picks");
    if (!save_check(picks.valid() && fs.dir_create(picks), picks)) return;
    MergeBuilder_SeismicDataset::remove_interrupted_datasets(dataRoot, picks);
    // The k-th name after the first.
    const auto nameOf = [&](int k) {
        // k counts from 1 while the names start at v2: for a merge called A the candidates are
        // binary_import_A, binary_import_v2_A, binary_import_v3_A. The commit uses the same
        // function, so both places number alike.
        return picks.child("binary_import_v" + std::to_string(k + 1) + "_" + mergeName);
    };
    RootPath datasetFolder = picks.child("binary_import_" + mergeName);
    for (int k = 1; DatasetBuildFolder::name_taken(datasetFolder); ++k) datasetFolder = nameOf(k);
    // Must outlive all the writing below. Its stages go in order: claim, write into folder(),
    // commit to the final name, then finished() or discard().
    DatasetBuildFolder claim(datasetFolder);
    std::string refusal;
    if (!claim.claim(refusal)) {
        result_failed("BinaryImportJob: " + refusal);
        return;
    }
    m_datasetFolder = datasetFolder;
    // Everything is written under this working folder, not under datasetFolder, which is the name
    // it is to get later.
    const RootPath built = claim.folder();
    const RootPath diskTableFolder = built.child("DiskTable");
    std::cout << "BinaryImportJob::run() folder " << datasetFolder.text() << std::endl;
    std::cout << "BinaryImportJob::run() merge_name " << mergeName << std::endl;

    auto diskTable = std::make_shared<DiskArray_Table>(diskTableFolder);
    diskTable->column_add("ShotID", ColumnType::Int32);
    diskTable->column_add("StationID", ColumnType::Int32);
    diskTable->column_add("Pick_User", ColumnType::Float);
    diskTable->construction_check();

    auto coverage = std::make_shared<CrudeRayCoverage>(cellSize);
    const int32_t workerCount = coverage_worker_count(m_hardwareThreads);
    std::vector<CoverageWork> work;
    for (int32_t i = 0; i < workerCount; ++i) work.emplace_back(cellSize);
    // Holds the traces of one block at a time. Its columns repeat those of the disk table in name,
    // type and order, and the two lists should be changed together.
    auto traces = std::make_shared<Table>("Trace", 0);
    const int32_t colShot = traces->column_add("ShotID", ColumnType::Int32);
    const int32_t colStation = traces->column_add("StationID", ColumnType::Int32);
    const int32_t colPick = traces->column_add("Pick_User", ColumnType::Float);

    // A record that passes the pick check ends in exactly one of badID, decimated, badRow or
    // traceCounter. validPicks is a subset of traceCounter.
    int64_t validPicks = 0, badID = 0, badRow = 0, traceCounter = 0, decimated = 0;
    int64_t readMs = 0;
    bool threadReported = false;
    std::vector<PickRecord> records;
    for (int64_t m = 0; m < recordCount; m += kBlockRecords) {
        setPercent(100.0 * static_cast<double>(m) / static_cast<double>(recordCount));
        // The last block may be shorter: it holds what is left of recordCount.
        const int64_t n = std::min(kBlockRecords, recordCount - m);
        const auto started = std::chrono::steady_clock::now();
        // Picks that do not come are work not done: the import fails, and
        // the claim removes what was written.
        if (!pick_block_read(pickFile, m, n, records)) {
            const std::string refusal = "BinaryImportJob: picks " + int_to_text_grouped(m + 1) + " .. " +
                                        int_to_text_grouped(m + n) + " of the " + int_to_text_grouped(recordCount) +
                                        " of " + pickFile.text() + " could not be read";
            VELMORA_REPORT(refusal);
            result_failed(refusal);
            return;
        }
        readMs += std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                      .count();
        for (int64_t i = 0; i < n; ++i) {
            const PickRecord& record = records[static_cast<size_t>(i)];
            const int32_t shotID = record.shotID;
            const int32_t stationID = record.stationID;
            // One-based position in the whole file, not in the block, so neither the error
            // messages nor the decimation depend on the block size.
            const int64_t c = m + i + 1;
            // A pick is a time within a trace or no pick: a value beyond
            // that (infinite, NaN, past any trace) is damage, and the
            // import stores none of the file.
            std::string why;
            // Checked before the ID lookup and the decimation, so a damaged pick refuses the
            // import even in a record that would have been left out.
            const std::optional<PickTime> time = PickTime::read(record.pick, PickTime::kLongestTraceMs, &why);
            if (!time) {
                const std::string refusal = "BinaryImportJob: " + pickFile.text() + " is damaged: record " +
                                            int_to_text_grouped(c) + " of " + int_to_text_grouped(recordCount) +
                                            " (shot " + std::to_string(shotID) + ", station " +
                                            std::to_string(stationID) + "): the pick " + why +
                                            "; nothing is imported";
                VELMORA_REPORT(refusal);
                result_failed(refusal);
                return;
            }
            const float pick = time->stored();
            // With a decimation of 3, records 3, 6 and 9 are kept; below 2 all are. Records with
            // unknown IDs use up a number too. Of 10 records where number 6 names no known
            // station, 3 and 9 are kept, 1 is counted as badID and 7 as decimated.
            const bool kept = decimation < 2 || c % decimation == 0;
            const auto shotIt = shotTable.m_mapID.find(shotID);
            const auto stationIt = stationTable.m_mapID.find(stationID);
            // Tested before `kept`, so badID counts every unmatched record, including those the
            // decimation would have dropped.
            if (shotIt == shotTable.m_mapID.end() || stationIt == stationTable.m_mapID.end()) {
                ++badID;
                continue;
            }
            if (!kept) {
                ++decimated;
                continue;
            }
            const auto row = static_cast<uint64_t>(traces->addRow());
            traces->putInt32(row, colShot, shotID);
            traces->putInt32(row, colStation, stationID);
            traces->putFloat(row, colPick, pick);
            const int64_t shotRow = shotIt->second;
            const int64_t stationRow = stationIt->second;
            if (shotRow < 0 || shotRow >= shotTable.row_count() || stationRow < 0 ||
                stationRow >= stationTable.row_count()) {
                ++badRow;
                continue;
            }
            const auto sr = static_cast<uint64_t>(shotRow);
            const auto rr = static_cast<uint64_t>(stationRow);
            const double sx = shotTable.getDouble(sr, shotCols.easting);
            const double sy = shotTable.getDouble(sr, shotCols.northing);
            const double rx = stationTable.getDouble(rr, stationCols.easting);
            const double ry = stationTable.getDouble(rr, stationCols.northing);
            // Straight horizontal distance: a shot at (0, 0) and a station at (300, 400) give 500.
            const double offset = std::hypot(rx - sx, ry - sy);
            // Counted as picked as the exchange counts them: above 0.
            const bool picked = time->picked() && pick > 0.0f;
            if (picked) ++validPicks;
            // One trace counts on both sides, once for its station and once for its shot, with the
            // same offset.
            stationCols.add(stationTable, rr, offset, picked);
            shotCols.add(shotTable, sr, offset, picked);
            // Rays are dealt out in turn: with 4 workers, traces 0, 1, 2, 3, 4 go to workers 0, 1,
            // 2, 3, 0. The counter is raised only after this, so the first ray goes to worker 0.
            CoverageWork& w = work[static_cast<size_t>(traceCounter % workerCount)];
            w.m_sx.push_back(sx);
            w.m_sy.push_back(sy);
            w.m_rx.push_back(rx);
            w.m_ry.push_back(ry);
            ++traceCounter;
        }
        // The rays of the block, one coverage per worker.
        std::vector<std::thread> threads;
        for (auto& w : work) {
            try {
                // The lambda holds a reference into `work`. That is sound because the vector is
                // not resized after its setup and the thread is joined before the block ends.
                threads.emplace_back([&w] { w.run(); });
            } catch (const std::system_error&) {
                if (!threadReported) VELMORA_REPORT("Cannot start a coverage thread; its rays are added here");
                threadReported = true;
                // The import goes on with fewer threads, down to none; the coverage comes out the
                // same. The report is made once per run, not once per block.
                w.run();
            }
        }
        // Joined before the next block pushes rays into the same vectors. A std::thread destroyed
        // while still joinable would also end the program.
        for (auto& t : threads) t.join();
        diskTable->table_append(traces);
        // Drops the rows but keeps the table and its column indices for the next block; without it
        // each append would hand over the earlier traces again.
        traces->set_row_count(0);
        // The first block that did not land ends the import.
        if (!save_check(!diskTable->write_failed(), diskTableFolder)) return;
        std::cout << "BinaryImportJob::run() "
                  << " currentRow " << m << " count " << recordCount << " total_valid_picks " << validPicks
                  << " total_bad_id " << badID << " total_bad_row " << badRow << " num_gather " << 0
                  << " time_read_buffer " << readMs << " time_add_gathers " << 0 << " time_make_gathers " << 0
                  << std::endl;
    }

    // Picks of which none names a shot and a station of the geometry make no
    // survey: the claim removes what was written.
    if (traceCounter == 0) {
        result_nothing_to_do("none of the " + std::to_string(recordCount) + " picks of " + pickFile.text() +
                             " names a shot and a station of its geometry");
        return;
    }
    std::cout << "BinaryImportJob::run(), call diskArrayTable->saveInfo(); " << std::endl;
    diskTable->header_save();
    std::cout << "BinaryImportJob::run(), call diskArrayTable->lookup_generate(); " << std::endl;
    diskTable->lookup_generate();
    // The failure flag is read before the reset, since the pointer is null afterwards. It is
    // tested once more here because the header and the lookup were written after the loop's last
    // check.
    const bool diskFailed = diskTable->write_failed();
    diskTable.reset();
    if (!save_check(!diskFailed, diskTableFolder)) return;

    // The dataset's files, each checked as it is written: the first that
    // fails ends the job.
    const std::pair<const std::shared_ptr<Table>&, RootPath> tables[] = {
        {shots.m_table, built.child("shot")}, {stations.m_table, built.child("station")}};
    std::cout << "BinaryImportJob::run(), call Table::exportCSV " << std::endl;
    // Exported after the trace loop, since only then are fold, pick count and offsets complete.
    // The array refers to the table pointers of `shots` and `stations` instead of copying them, so
    // both must stay alive.
    for (const auto& [table, stem] : tables) {
        const RootPath csv = stem.suffixed(".csv");
        if (!save_check(Table::exportCSV(table, csv), csv)) return;
    }
    std::cout << "BinaryImportJob::run(), call table_save " << std::endl;
    for (const auto& [table, stem] : tables) {
        const RootPath bin = stem.suffixed(".bin");
        if (!save_check(fs.table_save(bin, table), bin)) return;
    }

    // Summed in one pass over all workers and stored in cell order, so the
    // file does not depend on how the rays were spread over the workers.
    std::cout << "BinaryImportJob::run(), coverage " << std::endl;
    auto summed = std::make_shared<CrudeRayCoverage>(cellSize);
    for (auto& w : work) summed->add_table(w.m_coverage);
    coverage->add_table(summed);
    auto coverageBytes = std::make_shared<Buffer>(1000);
    coverage->save(coverageBytes);
    const RootPath coveragePath = built.child("coverage.buffer");
    if (!save_check(fs.buffer_save_file(coveragePath, coverageBytes, true), coveragePath)) return;

    auto info = std::make_shared<DataStore>();
    Polygon_Outline outline(10.0);
    const auto hull = outline.compute({shots.m_table, stations.m_table});
    // A missing hull, or one of fewer than three points, encloses no area and is not stored. A
    // reader of the information has to allow for no ConvexHull entry.
    if (hull && hull->pointCount() >= 3) info->polygon_set("ConvexHull", hull);
    info->value_set_int64("TraceCount", traceCounter);
    info->value_set_bool("HasSeismic", false);
    info->value_set("Order", "Shot");
    info->value_set("Units", units);
    info->value_set("DatasetMethod", Hdr::DatasetMethod_KRV);
    // The speed of sound in water, in round figures for each unit: 5000 feet or 1500 metres per
    // second.
    info->value_set_double(Hdr::WaterVelocity, units == "Feet" ? 5000.0 : 1500.0);
    info->value_set_double("RecordingSystemDelay", 0.0);
    const RootPath informationPath = built.child("information");
    if (!save_check(fs.dataStore_save(informationPath, info), informationPath)) return;

    // Whole: to its name (the next free one, should another import have
    // taken it meanwhile).
    if (!claim.commit(refusal, nameOf)) {
        result_failed("BinaryImportJob: " + refusal);
        return;
    }
    // Taken again from the claim, as the commit may have moved on to a later name. The merge has
    // to refer to the folder that really exists, and m_datasetFolder is updated with it.
    datasetFolder = claim.target();
    m_datasetFolder = datasetFolder;

    std::cout << "BinaryImportJob::run(), create merge " << std::endl;
    MergeBuilder_SeismicDataset builder;
    builder.m_binaryDatasets.push_back(datasetFolder);
    // Success takes both a true result from the builder and a merge that can then be found at its
    // path.
    if (!builder.build(mergeName, dataRoot, units == "Feet" ? 100.0 : 25.0, "Meters") ||
        !VelmoraAppData::merge_path_existing(dataRoot, mergeName).valid()) {
        // No merge uses it: the dataset goes from its name.
        claim.discard();
        // The result gives the builder's own reason when it left one. The dataset had already been
        // committed to its name, which is why it takes an explicit discard here.
        result_failed("BinaryImportJob: the merge " + mergeName + " could not be built" +
                      (builder.m_refusal.empty() ? std::string() : " (" + builder.m_refusal + ")"));
        return;
    }
    // The merge stands whole: a stop asked from now on cannot take it back.
    claim.finished();
    // Sent once the merge is in place and the claim is closed, so a receiver is not told of a
    // merge that might still be withdrawn.
    IPC_Sender::instance()->send_mergeCreated(mergeName, root);
    if (badID > 0)
        comment_add("BinaryImportJob: " + int_to_text_grouped(badID) + " of the " + int_to_text_grouped(recordCount) +
                    " picks name no shot or station of the geometry and were left out");
    // The closing account, left on every successful run, while the comment on unmatched picks
    // appears only when there were some.
    comment_add("BinaryImportJob: " + pickFile.text() + ": " + int_to_text_grouped(recordCount) + " picks read, " +
                int_to_text_grouped(traceCounter) + " kept (" + int_to_text_grouped(validPicks) +
                " of them picked); left out: " + int_to_text_grouped(badID) +
                " naming no shot or station of the geometry, " + int_to_text_grouped(decimated) +
                " by the decimation (every " + std::to_string(decimation) + ")");
    result_work_whole();
}

}  // namespace Tarnwick
