/*
 * Builds the missing kind of prestack gathers of a dataset, station gathers from shot gathers or
 * the reverse, by an external sort of raw trace records. `run` picks the direction, and both
 * directions go through `sort_plane` with a `Plane` that holds their differences. A scan deals the
 * records of every source gather into chunks by target ID, and the chunks spill to files whenever
 * the memory budget is exceeded. Then one chunk at a time is loaded, sorted, cut into gathers and
 * appended between `gather_append_prep` and `gather_append_finish`. All records of one target ID
 * land in the same chunk, so no gather is ever split over two files.
 */
#include "data/ProgramLogic/geometrysort.h"

#include "data/Gather/gather.h"
#include "data/Job/job_base.h"
#include "data/ProgramLogic/program_connection.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Sqlite/sqliteshared.h"

#include <algorithm>
#include <iostream>

namespace Tarnwick {

namespace {
constexpr const char* kSource = "data/ProgramLogic/geometrysort";
// IDs of shots and stations start here; chunk 0 begins at it.
constexpr int64_t kFirstID = 1000;
// The wanted size of a chunk, not its exact one: `sort_plane` derives the chunk count from it and
// then the real number of IDs per chunk.
constexpr int64_t kIDsPerChunk = 100;
constexpr int64_t kBytesPerMeg = 1000000;
// A chunk file is read back in blocks of about this many bytes.
constexpr int64_t kLoadBlockBytes = 50000000;

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// A new empty folder under "ScratchDisk" that this call made; empty when none
// could be made (the scratch service then answers a path where nothing is).
RootPath work_folder_create()
{
    // The folder is later removed with all it holds, so it is accepted only when it exists and has
    // neither subfolders nor files. A folder with foreign content is refused here and thus never
    // deleted.
    const RootPath path = VelmoraAppData::instance().scratch_path_create();
    if (!path.valid() || !fs().dir_exists(path)) return RootPath();
    std::vector<std::string> names;
    fs().dir_list(path, names);
    if (!names.empty()) return RootPath();
    fs().file_list(path, "", names);
    if (!names.empty()) return RootPath();
    return path;
}
}  // namespace

// ============================================================================
// GeometrySort_Chunk
// ============================================================================

GeometrySort_Chunk::GeometrySort_Chunk(const RootPath& file) : m_output(std::make_shared<Buffer>(10)), m_file(file)
{
}

// Keeps the caller's buffer itself and moves its cursor. While `m_recordLength` is still 0 every
// record is refused, so the layout has to be set on the chunk first.
bool GeometrySort_Chunk::add_trace(int32_t sourceID, const std::shared_ptr<Buffer>& record)
{
    if (!record || m_recordLength <= 0 || record->length() != static_cast<uint64_t>(m_recordLength)) {
        if (!m_badLengthReported)
            VELMORA_REPORT("bad len: a trace record of " + std::to_string(record ? record->length() : 0) +
                           " bytes where the chunk holds records of " + std::to_string(m_recordLength));
        m_badLengthReported = true;
        return false;
    }
    // The whole record is content: the file layer appends up to the cursor.
    record->m_position = record->length();
    m_records.push_back(record);
    ++m_sourceCounts[sourceID];
    return true;
}

// With nothing held it succeeds without touching the file, so a chunk that never receives a record
// gets no file.
bool GeometrySort_Chunk::flush()
{
    if (m_records.empty()) return true;
    const bool ok = fs().buffers_append(m_file, m_records);
    // Counted before `release` empties the vector, and only on success. `sort_plane` later
    // compares this total with the number of records read back.
    if (ok) m_flushedRecords += static_cast<int64_t>(m_records.size());
    release();
    return ok;
}

// Whatever is still held is discarded first, so every record must have been flushed before.
// `m_flushedRecords` is left as it is for the caller's comparison.
bool GeometrySort_Chunk::load()
{
    release();
    if (m_recordLength <= 0) return false;
    const int64_t size = fs().file_size(m_file);
    bool ok = true;
    if (size % m_recordLength != 0) {
        VELMORA_REPORT("bad file length " + std::to_string(size) + " of " + m_file.text() + " for records of " +
                       std::to_string(m_recordLength) + " bytes");
        ok = false;
    }
    // Integer division leaves out a partial record at the end: 1050 bytes with records of 100 give
    // 10 records, and the last 50 bytes are ignored.
    const int64_t count = size / m_recordLength;
    m_records.reserve(static_cast<size_t>(count));
    // Read in blocks of whole records, so that the file is never held twice.
    const int64_t perBlock = std::max<int64_t>(1, kLoadBlockBytes / m_recordLength);
    auto block = std::make_shared<Buffer>(static_cast<uint64_t>(std::min(count, perBlock) * m_recordLength));
    for (int64_t first = 0; first < count; first += perBlock) {
        const int64_t n = std::min(perBlock, count - first);
        const auto bytes = static_cast<uint64_t>(n * m_recordLength);
        if (!fs().buffer_read_fill_buffer(m_file, static_cast<uint64_t>(first * m_recordLength), bytes, block)) {
            VELMORA_REPORT("cannot read the chunk file " + m_file.text());
            return false;
        }
        for (int64_t r = 0; r < n; ++r) {
            auto record = std::make_shared<Buffer>(block->data() + r * m_recordLength,
                                                   static_cast<uint64_t>(m_recordLength));
            record->m_position = record->length();
            m_records.push_back(std::move(record));
        }
    }
    return ok;
}

int32_t GeometrySort_Chunk::key(size_t record) const
{
    return m_records[record]->getInt32At(static_cast<uint64_t>(m_keyOffset));
}

// Stability matters: the scan reads the source gathers in the order of their IDs, so within a
// station gather the traces stay ordered by shot, and within a shot gather by station.
void GeometrySort_Chunk::sort()
{
    const uint64_t at = static_cast<uint64_t>(m_keyOffset);
    std::stable_sort(m_records.begin(), m_records.end(),
                     [at](const std::shared_ptr<Buffer>& a, const std::shared_ptr<Buffer>& b) {
                         return a->getInt32At(at) < b->getInt32At(at);
                     });
}

// Needs the records sorted. Keys 1000, 1000, 1002 give the starts (0, 1000) and (2, 1002); no
// records give no starts and true.
bool GeometrySort_Chunk::create_gathers()
{
    m_gatherStarts.clear();
    // The start value never decides anything, since both tests below treat the first record by its
    // index. A first key below it is therefore no error.
    int64_t current = -9999;
    for (size_t n = 0; n < m_records.size(); ++n) {
        const int32_t id = key(n);
        if (n > 0 && id < current) {
            std::cout << "GeometrySort_Chunk create_gathers ERROR " << " n " << n << " curr_id " << current << " id "
                      << id << std::endl;
            VELMORA_REPORT("records out of order in " + m_file.text() + ": key " + std::to_string(id) + " after " +
                           std::to_string(current));
            m_gatherStarts.clear();
            return false;
        }
        if (n == 0 || id != current) m_gatherStarts.emplace_back(static_cast<int64_t>(n), id);
        current = id;
    }
    return true;
}

// A gather ends where the next one starts, and the last one at the end of the records. With 3
// records and starts at 0 and 2 the counts are 2 and 1. An index past the end answers 0. The
// records must still be held when this is called.
int64_t GeometrySort_Chunk::gather_trace_count(size_t j) const
{
    if (j >= m_gatherStarts.size()) return 0;
    const int64_t end =
        j + 1 < m_gatherStarts.size() ? m_gatherStarts[j + 1].first : static_cast<int64_t>(m_records.size());
    return end - m_gatherStarts[j].first;
}

// `m_output` is reused for each gather of the chunk, so its content is valid only until the next
// call. A gather without records leaves the cursor at 0.
void GeometrySort_Chunk::write_gather(size_t j)
{
    m_output->m_position = 0;
    const int64_t count = gather_trace_count(j);
    if (count <= 0) return;
    m_output->ensureSize(static_cast<uint64_t>(Gather::kBlobHeaderBytes + count * m_recordLength));
    // Five fields in the order in which the scan of `sort_plane` reads them from a source blob:
    // magic at offset 0, version at 4, trace count at 8, samples per trace at 12, sample interval
    // at 16. Both places must change together.
    m_output->putInt32(m_magic);
    m_output->putInt32(m_version);
    m_output->putInt32(static_cast<int32_t>(count));
    m_output->putInt32(m_samplesPerTrace);
    m_output->putFloat(m_sampleInterval);
    const int64_t first = m_gatherStarts[j].first;
    for (int64_t r = first; r < first + count; ++r)
        m_output->putBytes(m_records[static_cast<size_t>(r)]->data(), static_cast<uint64_t>(m_recordLength));
}

// Clearing alone would keep the vector's capacity, hence the request to shrink. The layout, the
// file and `m_flushedRecords` survive, so the chunk can be filled or loaded again.
void GeometrySort_Chunk::release()
{
    m_records.clear();
    m_records.shrink_to_fit();
    m_gatherStarts.clear();
}

// ============================================================================
// GeometrySort_Dataset
// ============================================================================

// What tells the two directions of the sort apart.
struct GeometrySort_Dataset::Plane {
    const char* target;      // gather kind built
    const char* source;      // gather kind read
    const char* who;         // start of every printed line
    const char* countLabel;  // " station_count "
    const char* perLabel;    // ", stations_per_chunk "
    int32_t keyOffset;       // the target ID in a trace record
    int64_t budgetShare;     // memory divisor: connections + this
    bool station;            // the station sort's extra lines and end order
};

GeometrySort_Dataset::GeometrySort_Dataset() = default;

// `m_failure` is cleared only here, not in `sort_plane`, so a direct call of `sort_shot` or
// `sort_station` leaves an older text standing. With both kinds present, or neither, `m_ok` stays
// true.
void GeometrySort_Dataset::run()
{
    m_ok = true;
    m_failure.clear();
    if (!m_dataset) {
        VELMORA_REPORT("no dataset to sort");
        m_ok = false;
        return;
    }
    Dataset_Base& d = *m_dataset;
    if (!d.m_loaded || !d.ShotConn || !d.StationConn) {
        VELMORA_REPORT("the dataset is not loaded and cannot be sorted: " + d.path().text());
        m_ok = false;
        return;
    }
    const bool shots = d.has_shot_gathers();
    const bool stations = d.has_station_gathers();
    if (shots && !stations) m_ok = sort_station();
    else if (!shots && stations) m_ok = sort_shot();
}

bool GeometrySort_Dataset::sort_station()
{
    static const Plane plane{Hdr::Station, Hdr::Shot, "GeometrySort_Dataset::sort_station() ", " station_count ",
                             ", stations_per_chunk ", 16, 10, true};
    return sort_plane(plane);
}

bool GeometrySort_Dataset::sort_shot()
{
    static const Plane plane{Hdr::Shot, Hdr::Station, "GeometrySort_Dataset::sort_shot() ", " shot_count ",
                             ", shots_per_chunk ", 12, 8, false};
    return sort_plane(plane);
}

// Every early return comes before `gather_append_prep`, so a sort that fails during the scan has
// appended nothing. From that call on there is no return until `gather_append_finish` has run.
bool GeometrySort_Dataset::sort_plane(const Plane& plane)
{
    m_chunkCount = 0;
    m_spills = 0;
    m_gathersWritten = 0;
    m_tracesWritten = 0;
    if (!m_dataset || !m_dataset->ShotConn || !m_dataset->StationConn) {
        VELMORA_REPORT("the dataset is not loaded and cannot be sorted");
        return false;
    }
    Dataset_Base& d = *m_dataset;
    const bool toStation = plane.station;
    const auto& targetTable = toStation ? d.StationConn : d.ShotConn;
    const auto& sourceTable = toStation ? d.ShotConn : d.StationConn;
    const std::vector<int32_t> sourceIDs = sourceTable->ids();

    const int64_t n = static_cast<int64_t>(targetTable->ids().size());
    // 250 target IDs give 250 / 100 + 2 = 4 chunks of 250 / 4 + 1 = 63 IDs: 1000 to 1062 in chunk
    // 0, 1189 to 1251 in chunk 3. The added 1 makes the chunks together always cover more than n
    // IDs, and with n = 0 keeps `perChunk` from being a zero divisor.
    const int64_t chunkCount = n / kIDsPerChunk + 2;
    const int64_t perChunk = n / chunkCount + 1;
    std::cout << plane.who << plane.countLabel << n << ", chunk_count " << chunkCount << plane.perLabel << perChunk
              << std::endl;

    const RootPath work = work_folder_create();
    if (!work.valid()) {
        VELMORA_REPORT("cannot create a work folder under ScratchDisk; " + d.path().text() + " is not sorted");
        return false;
    }
    // Only the folder made above is ever removed.
    const auto removeWork = [&work] {
        if (!fs().dir_remove(work)) VELMORA_REPORT("cannot remove the work folder " + work.text());
    };

    std::vector<GeometrySort_Chunk> chunks;
    chunks.reserve(static_cast<size_t>(chunkCount));
    for (int64_t k = 0; k < chunkCount; ++k) chunks.emplace_back(work.child("chunk" + std::to_string(k)));
    m_chunkCount = chunkCount;

    // A negative count is taken as 0, so the divisor is never below the plane's share. With 16384
    // MiB and 2 connections the budget is 16384 / 12 = 1365 for the station sort and 16384 / 10 =
    // 1638 for the shot sort.
    const int64_t connections = std::max<int64_t>(m_connectionCount, 0);
    const int64_t maxMeg = m_maxMeg >= 0 ? m_maxMeg : physical_memory_mb() / (connections + plane.budgetShare);

    // ---- preliminary scan: every source gather's records into the chunks ----------
    if (m_job) m_job->setCurrent("Preliminary scan");
    auto blob = std::make_shared<Buffer>(1000000);
    bool layout = false;
    int64_t recordLength = 0;
    int64_t held = 0;
    int64_t unreadable = 0, mismatched = 0, records = 0;
    bool spilled = true;
    // `flush` stands left of `&&` so that every chunk is flushed even after one has failed. `held`
    // may drop to 0 in any case, because `flush` releases the records on failure too.
    const auto spill = [&] {
        bool ok = true;
        for (auto& c : chunks) ok = c.flush() && ok;
        held = 0;
        return ok;
    };
    const int64_t gatherCount = static_cast<int64_t>(sourceIDs.size());
    for (int64_t g = 0; g < gatherCount; ++g) {
        const int32_t id = sourceIDs[static_cast<size_t>(g)];
        if (m_job && g % 50 == 0) m_job->setPercent(static_cast<double>(g) * 100.0 / static_cast<double>(gatherCount));
        const auto gather = d.gather(id, false, plane.source);
        // The blob is reused for all gathers; without the reset each one would be appended behind
        // the one before, and the fixed header offsets read below would show the first gather's
        // values.
        blob->m_position = 0;
        const int64_t bytes = gather ? SqliteShared::instance().gather_table_append(gather, blob, plane.source) : 0;
        const int64_t R = bytes > 0 ? Gather::prestack_gather_size(blob) : 0;
        const int64_t first = bytes > 0 ? Gather::prestack_gather_samples(blob) : 0;
        const int64_t traces = bytes > 0 ? blob->getInt32At(8) : 0;
        // The last condition keeps the record loop inside the blob: 10 traces of 500 bytes that
        // start at offset 100 need 5100 bytes, so a blob of 5000 counts as unreadable.
        if (R <= 0 || traces <= 0 || first + traces * R > bytes) {
            ++unreadable;
            continue;
        }
        // The first readable gather sets the layout of all chunks, before any record is added.
        if (!layout) {
            recordLength = R;
            for (auto& c : chunks) {
                c.m_keyOffset = plane.keyOffset;
                c.m_recordLength = R;
                c.m_magic = blob->getInt32At(0);
                c.m_version = blob->getInt32At(4);
                c.m_samplesPerTrace = blob->getInt32At(12);
                c.m_sampleInterval = blob->getFloatAt(16);
            }
            layout = true;
        } else if (R != recordLength) {
            // Another sample count or blob version: its records do not fit the chunk files.
            mismatched += traces;
            continue;
        }
        for (int64_t i = 0; i < traces; ++i) {
            auto record = std::make_shared<Buffer>(blob->data() + first + i * R, static_cast<uint64_t>(R));
            const int64_t target = record->getInt32At(static_cast<uint64_t>(plane.keyOffset));
            // With 63 IDs per chunk, target 1100 goes to 100 / 63 = chunk 1. Of 4 chunks, target
            // 1300 gives 4 and is clamped to 3, and target 900 gives -1 and is clamped to 0. The
            // index never falls as the ID rises, so gathers are later appended in ascending ID
            // across the chunks as well.
            const int64_t k = std::clamp<int64_t>((target - kFirstID) / perChunk, 0, chunkCount - 1);
            if (chunks[static_cast<size_t>(k)].add_trace(id, record)) {
                held += R;
                ++records;
            }
        }
        // Tested once per source gather, so the held bytes can pass the budget by one gather. The
        // division rounds down: with a budget of 2 the spill comes at 3000000 bytes.
        if (held / kBytesPerMeg > maxMeg) {
            if (!plane.station)
                std::cout << plane.who << "flush " << " counter " << g << " memory " << held << " megs "
                          << held / kBytesPerMeg << " max_meg " << maxMeg << std::endl;
            spilled = spill() && spilled;
            ++m_spills;
        }
        if (g % 500 == 0) {
            if (plane.station)
                std::cout << plane.who << "flush " << " counter " << g << " memory " << held << " megs "
                          << held / kBytesPerMeg << " max_meg " << maxMeg << std::endl;
            std::cout << plane.who << ", gather n " << g << std::endl;
        }
    }
    // The rest must reach the files too, as `load` discards what a chunk still holds.
    spilled = spill() && spilled;

    // A gather its dataset found damaged ends the sort: a plane made without
    // its traces would stand as whole. The dataset's damage names the file.
    if (unreadable > 0 && !d.m_damage.empty()) {
        m_failure = std::to_string(unreadable) + " " + plane.source + " gathers of " + d.path().text() +
                    " could not be read: " + d.m_damage;
        VELMORA_REPORT(m_failure + "; nothing is sorted");
        removeWork();
        return false;
    }
    // One report each for the whole sort, however many gathers they concern.
    if (unreadable > 0)
        VELMORA_REPORT(std::to_string(unreadable) + " " + plane.source + " gathers of " + d.path().text() +
                       " could not be read; their traces are not sorted");
    if (mismatched > 0)
        VELMORA_REPORT("bad len: " + std::to_string(mismatched) + " traces of " + d.path().text() +
                       " differ in record length from the first gather and are not sorted");
    // Tested only after the scan: a failed spill does not stop the reading, but it ends the sort
    // before the dataset is prepared for appending.
    if (!spilled) {
        VELMORA_REPORT("the chunk files of " + work.text() + " could not be written; " + d.path().text() + " is not sorted");
        removeWork();
        return false;
    }
    if (records == 0) {
        VELMORA_REPORT(std::string("no traces to sort in the ") + plane.source + " gathers of " + d.path().text());
        removeWork();
        return false;
    }

    d.gather_append_prep(plane.target);
    if (toStation) std::cout << plane.who << "chunks " << std::endl;

    // ---- one chunk at a time: sorted, cut into gathers, appended ----------------------
    if (m_job) m_job->setCurrent("Generate gathers");
    bool ok = true;
    // A gather that cannot be written ends the appends: the dataset has
    // dropped the plane.
    bool appended = true;
    for (int64_t i = 0; i < chunkCount && appended; ++i) {
        GeometrySort_Chunk& c = chunks[static_cast<size_t>(i)];
        if (m_job) m_job->setPercent(static_cast<double>(i) * 100.0 / static_cast<double>(chunkCount));
        // A chunk into which no record fell has no file and is passed over.
        if (c.m_flushedRecords > 0 || fs().file_exists(c.m_file)) {
            if (!c.load()) ok = false;
            // Finds a file that lost whole records, which the length test in `load` cannot see.
            // Neither failure stops the chunk: the records that were read are still sorted and
            // appended, and the sort answers false.
            if (static_cast<int64_t>(c.m_records.size()) != c.m_flushedRecords) {
                VELMORA_REPORT("chunk " + c.m_file.text() + " holds " + std::to_string(c.m_records.size()) +
                               " traces of the " + std::to_string(c.m_flushedRecords) + " written");
                ok = false;
            }
            if (!c.m_records.empty()) {
                c.sort();
                if (!c.create_gathers()) ok = false;
                for (size_t j = 0; j < c.m_gatherStarts.size() && appended; ++j) {
                    c.write_gather(j);
                    appended = d.gather_append(c.m_gatherStarts[j].second, plane.target, c.m_output);
                    ++m_gathersWritten;
                    m_tracesWritten += c.gather_trace_count(j);
                }
            }
            // Frees this chunk's records before the next is loaded, so the records of only one
            // chunk are in memory at a time.
            c.release();
        }
        if (toStation && i % 10 == 0)
            std::cout << plane.who << "ChunkList " << " n " << i << " ChunkList.size() " << chunkCount << std::endl;
    }

    // ---- clean up ------------------------------------------------------------------------
    if (m_job) {
        m_job->setCurrent("Clean up");
        m_job->setPercent(0.0);
    }
    if (toStation) {
        std::cout << plane.who << "gather_append_finish " << std::endl;
        // The call stands left of `&&`, so the append series is closed even after a refused
        // gather. The lookup is loaded only after that.
        appended = d.gather_append_finish(plane.target) && appended;
        d.lookup_station_load();
        removeWork();
    } else {
        appended = d.gather_append_finish(plane.target) && appended;
        removeWork();
        d.lookup_shot_load();
    }
    if (!appended)
        VELMORA_REPORT("the gathers of " + d.path().text() + " could not be written; it has no " + plane.target +
                       " gathers");
    // `ok` false with `appended` true means that the new gathers were written although a chunk had
    // a fault.
    return ok && appended;
}

}  // namespace Tarnwick
