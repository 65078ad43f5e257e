// How the traces of a pre-stack SEG-Y file are grouped by shot and station:
// the contiguity scan, the lookup scan, the stored sort information beside a
// file, the quick probe and the split at changes of two header words.
#include "data/Seismic/segy.h"

#include "data/Gather/gather.h"
#include "data/Gather/gather_iterator.h"
#include "data/Gather/tools_gather.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/geometryextraction.h"
#include "data/Shared/hdr.h"
#include "data/Shared/map_cascade.h"
#include "data/Shared/progressnotice.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"

#include <algorithm>
#include <cstring>
#include <iostream>

namespace Tarnwick {

namespace {

const char* kSource = "data/Seismic/segy";

// The current shot or station of the contiguity scan before the first trace.
constexpr int32_t kNoLine = -9994999;
constexpr int32_t kNoPoint = -9949999;
constexpr int32_t kNoIndex = -9949999;

// The runs of one side (shots or stations) while the contiguity scan goes on.
struct RunTracker {
    bool ordered = true;
    // Holds each key met so far, so a key that returns is noticed however many traces lie between.
    Map_Cascade_3 seen;
    Segy::SortKey current{kNoLine, kNoPoint, kNoIndex};
    // Refers to the caller's vector, so runs are added to and cleared from it directly. Entry i
    // here is the file index where run i starts, and entry i of count is its number of traces.
    std::vector<int64_t>& first;
    std::vector<int64_t>& count;

    RunTracker(std::vector<int64_t>& f, std::vector<int64_t>& c) : first(f), count(c) {}

    // False when the key comes back after another one: the side is not
    // ordered, and its runs are dropped.
    bool add(const Segy::SortKey& key, int64_t fileIndex)
    {
        // Keys A, A, B at file indices 0, 1, 2 give first 0, 2 and count 2, 1. Another A after
        // that empties both lists and returns false.
        const auto [line, point, index] = key;
        if (!seen.contains(line, point, index)) {
            seen.set(line, point, index, 1);
            // The test for an empty count opens the first run even if the first key happens to
            // equal the starting value of current, so count.back() below has an element to work
            // on.
            if (key != current || count.empty()) {
                current = key;
                first.push_back(fileIndex);
                count.push_back(0);
            }
            ++count.back();
            return true;
        }
        if (key == current && !count.empty()) {
            ++count.back();
            return true;
        }
        first.clear();
        count.clear();
        ordered = false;
        return false;
    }
};

std::shared_ptr<SeismicLookupEntry>& lookupEntry(Segy::LookupMap& map, const Segy::SortKey& key)
{
    // Indexing the map creates an empty slot for a new key, which is then filled once; later calls
    // with the same key return the same entry.
    auto& slot = map[key];
    if (!slot) {
        slot = std::make_shared<SeismicLookupEntry>();
        std::tie(slot->m_line, slot->m_point, slot->m_index) = key;
        slot->m_keepTraces = true;
        slot->m_spread = 100.0;
    }
    return slot;
}

// First, last, span and spread of every entry; the average spread (0 for an
// empty map) and the number of contiguous entries.
void lookupStatistics(Segy::LookupMap& map, double& averageSpread, int32_t& contiguous)
{
    double sum = 0.0;
    contiguous = 0;
    for (auto& [key, entry] : map) {
        SeismicLookupEntry& e = *entry;
        // These are the values for an entry without gaps: a spread of 100 and contiguous. They
        // stand unless the entry has more than one trace.
        e.m_spread = 100.0;
        e.m_contiguous = true;
        if (e.m_traces.size() == 1) {
            e.m_first = e.m_last = e.m_traces.front();
            e.m_span = 1;
        } else if (e.m_traces.size() > 1) {
            // Sorting changes the entry's own list, and first and last are then simply its ends.
            std::sort(e.m_traces.begin(), e.m_traces.end());
            e.m_first = e.m_traces.front();
            e.m_last = e.m_traces.back();
            e.m_span = e.m_last - e.m_first + 1;
            const auto n = static_cast<int64_t>(e.m_traces.size());
            // Spread is the span as a percentage of the number of traces. Traces 10, 12 and 13
            // span 4 places with 3 traces, which gives about 133.3 and is not contiguous; 10, 11
            // and 12 give 100.
            e.m_spread = static_cast<double>(e.m_span) * 100.0 / static_cast<double>(n);
            e.m_contiguous = e.m_span == n;
        }
        sum += e.m_spread;
        if (e.m_contiguous) ++contiguous;
    }
    averageSpread = map.empty() ? 0.0 : sum / static_cast<double>(map.size());
}

}  // namespace

// Keeps the settings the scans read later and drops the runs of an earlier scan. Without a
// dictionary from here or from loadSortInformation, a scan stops in sortPrerequisites with a
// message.
void Segy::setSortOptions(const std::shared_ptr<SegyDictionary>& dictionary, bool geometry,
                          const std::shared_ptr<ProgressNotice>& progress, bool binStations, bool binShots)
{
    m_sortDictionary = dictionary;
    m_geometry = geometry;
    m_progress = progress;
    m_binStations = binStations;
    m_binShots = binShots;
    m_shotRunFirst.clear();
    m_shotRunCount.clear();
    m_stationRunFirst.clear();
    m_stationRunCount.clear();
}

void Segy::setCoordinateWindow(bool on, double minEasting, double maxEasting, double minNorthing,
                               double maxNorthing)
{
    m_coordinateWindow = on;
    // The count of dropped traces belongs to one window, so it starts again whenever the window is
    // set.
    m_tracesOutsideWindow = 0;
    m_minEasting = minEasting;
    m_maxEasting = maxEasting;
    m_minNorthing = minNorthing;
    m_maxNorthing = maxNorthing;
}

// Shared entry check of both scans. On refusal the reason is left in m_sortMessage and the scan
// returns before any trace is read.
bool Segy::sortPrerequisites()
{
    m_sorted = 0;
    m_sortMessage.clear();
    if (!m_sortDictionary) {
        m_sortMessage = "Dictionary not valid";
        return false;
    }
    const std::string missing = m_sortDictionary->missingCoordinateNames(m_binShots, m_binStations);
    if (!missing.empty()) {
        m_sortMessage = "Dictionary must have prestack entries (" + missing + ")";
        return false;
    }
    m_shotOrdered = false;
    m_stationOrdered = false;
    return true;
}

// Reads one chunk of headers into the gather, then applies the coordinate window and the optional
// snapping to a grid. The result is the number of traces read, which can be larger than the number
// left in the gather.
int32_t Segy::readSortChunk(const std::shared_ptr<Gather>& gather, int64_t first, int64_t count, const char* label)
{
    // Progress is taken from the chunk's first trace and rounded down, so the first chunk reports
    // 0. The test avoids a division by zero for a file without traces.
    const int64_t percent = m_traceCount > 0 ? first * 100 / m_traceCount : 0;
    if (m_progress) m_progress->progress_step(percent);
    std::cout << label << " percent " << percent << std::endl;
    int32_t read = 0;
    {
        // Only the headers are looked at: traces without sample storage.
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // The flag is set and cleared under the same lock as the read, so other code that takes
        // this mutex does not see it switched on.
        m_headersOnly = true;
        read = readGather(gather, m_sortDictionary, false, true, first, count);
        m_headersOnly = false;
    }
    if (m_coordinateWindow) {
        // The count is taken once around all four range checks, so a trace that fails several of
        // them is still counted once.
        const int32_t before = gather->traceCount();
        for (const char* side : {Hdr::Shot, Hdr::Station}) {
            gather->keepHeaderRange(side, Hdr::Easting, m_minEasting, m_maxEasting);
            gather->keepHeaderRange(side, Hdr::Northing, m_minNorthing, m_maxNorthing);
        }
        m_tracesOutsideWindow += before - gather->traceCount();
    }
    if (m_geometry) {
        if (m_binStations) Tools_Gather::snap_stations_to_grid(gather, kGridNumberBase, m_stationBinSize);
        if (m_binShots) Tools_Gather::snap_shots_to_grid(gather, kGridNumberBase, m_shotBinSize);
    }
    // Callers stop at 0 or less. Returning the traces read, not those kept, lets the scan go on
    // past a chunk whose traces all lie outside the window.
    return read;
}

// Contiguity scan: each side stays ordered as long as all traces of a key lie in one unbroken run.
// The runs go straight into the Segy members through the two trackers, and the geometry tables are
// built from the same chunks when geometry is on.
void Segy::generate_sort_information()
{
    if (!sortPrerequisites()) return;
    if (m_progress) m_progress->progress_open("Reading the trace headers of " + m_file.text(), "", 0, 100);
    auto shots = std::make_shared<GeometryExtraction>(Hdr::Shot);
    auto stations = std::make_shared<GeometryExtraction>(Hdr::Station);
    RunTracker shotRuns(m_shotRunFirst, m_shotRunCount);
    RunTracker stationRuns(m_stationRunFirst, m_stationRunCount);
    shotRuns.first.clear();
    shotRuns.count.clear();
    stationRuns.first.clear();
    stationRuns.count.clear();

    auto gather = std::make_shared<Gather>();
    const char* label = "Segy::generate_sort_information ";
    // One ordered side is enough to keep reading; once both have failed, the rest of the file
    // cannot change the outcome.
    for (int64_t start = 0; start < m_traceCount && (shotRuns.ordered || stationRuns.ordered);
         start += kSortChunkTraces) {
        if (readSortChunk(gather, start, kSortChunkTraces, label) <= 0) break;
        if (m_geometry) {
            Tools_Gather::computeOffsetAndAzimuth(gather, false);
            stations->addGather(gather, false);
            shots->addGather(gather, false);
        }
        Gather_Iterator it(gather);
        // Looked up again for each chunk, since the gather is refilled every time. The file index
        // is needed because the window may have removed traces, so the position in the gather does
        // not tell the place in the file.
        const int32_t hIndex = gather->headerIndex(Hdr::Trace, Hdr::IndexInFile);
        while (it.next() && (shotRuns.ordered || stationRuns.ordered)) {
            const int64_t fileIndex = it.m_trace->getHeaderInt64(hIndex);
            if (stationRuns.ordered)
                stationRuns.add({it.m_stationLine, it.m_stationPoint, it.m_stationPointIndex}, fileIndex);
            if (shotRuns.ordered) {
                // Copied before add, which may move current on, so that the printout can show the
                // shot that was current when the key came back.
                const SortKey before = shotRuns.current;
                const SortKey key{it.m_shotLine, it.m_shotPoint, it.m_shotPointIndex};
                if (!shotRuns.add(key, fileIndex)) {
                    for (const char* part : {"(is_curr_shot == false) A ", "(is_curr_shot == false) B "})
                        std::cout << part << " CurrentIndex " << it.m_position << " curr_shot_line "
                                  << std::get<0>(before) << " curr_shot_point " << std::get<1>(before)
                                  << " curr_shot_index " << std::get<2>(before) << " iter->ShotLine "
                                  << std::get<0>(key) << " iter->ShotPoint " << std::get<1>(key)
                                  << " iter->ShotIndex " << std::get<2>(key) << std::endl;
                }
            }
        }
    }

    if (m_geometry) {
        shots->finalize();
        stations->finalize();
    }
    m_shotTable = shots->table();
    m_stationTable = stations->table();
    if (m_progress) {
        m_progress->progress_step(0);
        m_progress->progress_close();
    }
    // A side is ordered only with more than 5 traces a run; no run at all
    // (no trace, or none left by the coordinate window) is not ordered.
    const auto enoughTraces = [this](const std::vector<int64_t>& runs) {
        // Whole-number division: 599 traces in 100 runs give 5 and fail, 600 give 6 and pass. The
        // empty test must come first, or the division would be by zero.
        return !runs.empty() && m_traceCount / static_cast<int64_t>(runs.size()) > 5;
    };
    m_shotOrdered = shotRuns.ordered && enoughTraces(m_shotRunFirst);
    m_stationOrdered = stationRuns.ordered && enoughTraces(m_stationRunFirst);
    if (m_shotOrdered || m_stationOrdered) {
        m_sorted = 1;
    } else {
        m_sorted = 0;
        m_sortMessage = "Not shot or station ordered";
        std::cout << "Segy::generate_sort_information UNSORTED " << m_file.text() << std::endl;
    }
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_chunk.reset();
    m_chunkLoaded = false;
}

// Lookup scan: collects the file indices of every shot and station, whether or not they lie
// together, and reads all chunks even when the order is broken. The result is in the two lookup
// maps and their statistics, not in the runs.
void Segy::generate_sort_information_new()
{
    std::cout << "Segy::generate_sort_information_new " << std::endl;
    if (!sortPrerequisites()) return;
    if (m_progress) m_progress->progress_open("Reading the trace headers of " + m_file.text(), "", 0, 100);
    auto gather = std::make_shared<Gather>();
    const char* label = "Segy::generate_sort_information_new ";
    for (int64_t start = 0; start < m_traceCount; start += kLookupChunkTraces) {
        if (readSortChunk(gather, start, kLookupChunkTraces, label) <= 0) break;
        Gather_Iterator it(gather);
        const int32_t hIndex = gather->headerIndex(Hdr::Trace, Hdr::IndexInFile);
        // Neighbouring traces mostly share their shot: the last entry of
        // each side is kept at hand.
        SortKey lastShot{kNoLine, kNoPoint, kNoIndex}, lastStation = lastShot;
        // Plain pointers are enough here: the map's shared pointers own the entries, so an entry
        // stays where it is while the map grows. They start as null for each chunk, so the first
        // trace always does a lookup.
        SeismicLookupEntry* shot = nullptr;
        SeismicLookupEntry* station = nullptr;
        while (it.next()) {
            const auto fileIndex = static_cast<int32_t>(it.m_trace->getHeaderInt64(hIndex));
            const SortKey shotKey{it.m_shotLine, it.m_shotPoint, it.m_shotPointIndex};
            if (!shot || shotKey != lastShot) {
                shot = lookupEntry(m_shotLookup, shotKey).get();
                lastShot = shotKey;
            }
            shot->m_traces.push_back(fileIndex);
            const SortKey stationKey{it.m_stationLine, it.m_stationPoint, it.m_stationPointIndex};
            if (!station || stationKey != lastStation) {
                station = lookupEntry(m_stationLookup, stationKey).get();
                lastStation = stationKey;
            }
            station->m_traces.push_back(fileIndex);
        }
    }
    if (m_progress) m_progress->progress_close();
    {
        // As after the contiguity scan: the scan's chunk of many traces is
        // not kept for the reads that follow.
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_chunk.reset();
        m_chunkLoaded = false;
    }
    // Runs after the last chunk, because span and spread need the complete trace list of an entry.
    lookupStatistics(m_shotLookup, m_shotAverageSpread, m_contiguousShots);
    lookupStatistics(m_stationLookup, m_stationAverageSpread, m_contiguousStations);
    std::cout << "Segy::generate_sort_information_new " << " ShotAverageSpread " << m_shotAverageSpread
              << " NumShotsContiguous " << m_contiguousShots << " MapShotSLE " << m_shotLookup.size() << std::endl;
    std::cout << "Segy::generate_sort_information_new " << " StationAverageSpread " << m_stationAverageSpread
              << " NumStationsContiguous " << m_contiguousStations << " MapStationSLE " << m_stationLookup.size()
              << std::endl;
}

// Restores what an earlier scan stored beside the file. The state is reset first, so a missing or
// refused record leaves both sides unordered, without runs and with fresh tables.
void Segy::loadSortInformation()
{
    m_shotOrdered = false;
    m_stationOrdered = false;
    m_sorted = 0;
    m_shotRunFirst.clear();
    m_shotRunCount.clear();
    m_stationRunFirst.clear();
    m_stationRunCount.clear();
    m_sortDictionary.reset();
    m_shotTable = std::make_shared<Table>(Hdr::Shot, 0);
    m_stationTable = std::make_shared<Table>(Hdr::Station, 0);
    if (!m_valid || !m_file.valid()) return;

    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // Siblings of the file, named from its own name: a user's file outside
    // the data roots keeps its name as it stands.
    const RootPath& file = m_file;
    const RootPath dataPath = file.suffixed("_sort_data");
    const RootPath dictionaryPath = file.suffixed("_sort_dictionary");
    if (!fs.file_exists(dataPath)) return;
    if (fs.file_exists(dictionaryPath)) {
        m_sortDictionary = std::make_shared<SegyDictionary>();
        m_sortDictionary->readFile(dictionaryPath);
    }
    bool ok = false;
    const auto buffer = fs.buffer_read_file(dataPath, &ok);
    if (!ok || !buffer) return;
    Buffer& b = *buffer;
    b.m_position = 0;
    // Covers the fixed start of the record: two 4-byte and three 2-byte values make 14 bytes. A
    // wrong magic or version, or a first flag of 0, ends the load silently, while damage further
    // on is reported.
    if (b.remaining() < 14) return;
    if (b.getInt32() != kSortDataMagic || b.getInt32() != kSortDataVersion) return;
    if (b.getInt16() == 0) return;
    const bool shotOrdered = b.getInt16() != 0;
    const bool stationOrdered = b.getInt16() != 0;

    // Made outside the system: every count is checked against the bytes left.
    const auto refuse = [&dataPath](const std::string& what) {
        VELMORA_REPORT("Damaged sort information " + dataPath.text() + ": " + what);
    };
    // Both tables are read from the same buffer one after the other, so shot before station is
    // part of the record's layout.
    auto shotTable = std::make_shared<Table>(buffer);
    if (!shotTable->record_ok()) return refuse("shot table");
    auto stationTable = std::make_shared<Table>(buffer);
    if (!stationTable->record_ok()) return refuse("station table");
    const auto readRuns = [&b](std::vector<int64_t>& first, std::vector<int64_t>& count) {
        if (b.remaining() < 8) return false;
        const int64_t n = b.getInt64();
        // A run takes two 8-byte values, hence 16 bytes each: with 40 bytes left, at most 2 runs
        // are accepted. The check also keeps reserve from being asked for an absurd size.
        if (n < 0 || static_cast<uint64_t>(n) > b.remaining() / 16) return false;
        first.reserve(static_cast<size_t>(n));
        count.reserve(static_cast<size_t>(n));
        for (int64_t i = 0; i < n; ++i) {
            first.push_back(b.getInt64());
            count.push_back(b.getInt64());
        }
        return true;
    };
    // Runs and tables are read into locals and moved into the members only when everything has
    // passed, so a refused record does not leave half of its contents behind.
    std::vector<int64_t> stationFirst, stationCount, shotFirst, shotCount;
    // Only an ordered side has runs in the record, and stations come before shots. Reading them in
    // another order would hand one side's runs to the other.
    if (stationOrdered && !readRuns(stationFirst, stationCount)) return refuse("station runs");
    if (shotOrdered && !readRuns(shotFirst, shotCount)) return refuse("shot runs");

    m_shotOrdered = shotOrdered;
    m_stationOrdered = stationOrdered;
    m_shotTable = std::move(shotTable);
    m_stationTable = std::move(stationTable);
    m_stationRunFirst = std::move(stationFirst);
    m_stationRunCount = std::move(stationCount);
    m_shotRunFirst = std::move(shotFirst);
    m_shotRunCount = std::move(shotCount);
    m_sorted = shotOrdered || stationOrdered ? 1 : 0;
}

// Quick probe of a file with a given header map: it writes only to the probe members in its own
// code, leaving m_sorted and the runs alone. It reads chunk by chunk up to traceCount and lets the
// geometry extraction judge order and positions.
void Segy::probeSortOrder(const RootPath& dictionaryFile, int64_t traceCount, bool shotsOnly)
{
    m_probeKind = "Unsorted";
    m_probeMessage.clear();
    m_probeShotOrdered = false;
    m_probeStationOrdered = false;
    m_probeShotConsistent = true;
    m_probeStationConsistent = true;
    const int64_t scan = std::min(traceCount, kProbeChunkTraces);
    // A map that does not fit ends the probe here with its message; the kind then stays Unsorted
    // and both consistency flags stay true, as set above.
    m_probeMessage = headerMapMisfit(dictionaryFile, false, shotsOnly, scan);
    if (!m_probeMessage.empty()) return;
    auto dictionary = std::make_shared<SegyDictionary>();
    dictionary->readFile(dictionaryFile);
    const int64_t n = scan;  // the traces of each probe chunk
    GeometryExtraction shots(Hdr::Shot);
    GeometryExtraction stations(Hdr::Station);
    auto gather = std::make_shared<Gather>();
    for (int64_t start = 0; n > 0 && start < traceCount; start += n) {
        if (readGather(gather, dictionary, false, true, start, n) <= 0) break;
        Tools_Gather::computeOffsetAndAzimuth(gather, false);
        shots.addGather(gather, false);
        if (!shotsOnly) stations.addGather(gather, false);
    }
    m_probeShotOrdered = shots.in_order();
    m_probeShotConsistent = shots.position_errors() == 0;
    if (!shotsOnly) {
        m_probeStationOrdered = stations.in_order();
        m_probeStationConsistent = stations.position_errors() == 0;
    }
    // Shot order wins when both sides are in order.
    if (m_probeShotOrdered) m_probeKind = "Shot";
    else if (m_probeStationOrdered && !shotsOnly) m_probeKind = "Station";
    else m_probeKind = "Unsorted";
}

// Checks the header map by itself, without looking at the traces: chosen, present, readable and
// complete, in that order. An empty string means there is nothing to refuse.
std::string Segy::headerMapRefusal(const RootPath& at, bool binShots, bool binStations)
{
    if (!at.valid()) return "No header map chosen: choose the header map of these files";
    const std::string& dictionaryFile = at.text();
    if (!VelmoraFileSystem::instance().file_exists(at))
        return "The header map " + dictionaryFile + " does not exist: choose the header map of these files";
    SegyDictionary dictionary;
    if (!dictionary.readFile(at)) {
        // The refusal stands alone for a file that is not text; otherwise the message names the
        // file and adds the reason, if there is one.
        if (dictionary.m_notText) return dictionary.m_refusal + "; choose the header map of these files";
        if (dictionary.m_refusal.empty()) return "The header map " + dictionaryFile + " cannot be read";
        return "The header map " + dictionaryFile + " does not fit a SEG-Y trace header: " + dictionary.m_refusal;
    }
    const std::string missing = dictionary.missingCoordinateNames(binShots, binStations);
    if (!missing.empty())
        return "The header map " + dictionaryFile + " lacks what a pre-stack sort needs: " + missing;
    return std::string();
}

std::string Segy::headerMapMisfit(const RootPath& dictionaryFile, bool binShots, bool binStations, int64_t scanTraces)
{
    // Must come first: the read below ignores its result and relies on this check having read the
    // same file successfully.
    std::string refusal = headerMapRefusal(dictionaryFile, binShots, binStations);
    if (!refusal.empty()) return refusal;
    SegyDictionary dictionary;
    dictionary.readFile(dictionaryFile);
    return headerMapMisfit(dictionary, scanTraces);
}

// Compares the map with the actual trace headers and returns a message when the values look
// impossible, else an empty string. It needs at least two traces, as a single one cannot show
// whether a value changes.
std::string Segy::headerMapMisfit(const SegyDictionary& dictionary, int64_t scanTraces)
{
    // The needed entries read as they lie in the bytes (no scalar, no
    // conversion): 0 then means bytes of 0.
    struct Field {
        const char* table;
        const char* column;
        std::shared_ptr<SegyDictionaryEntry> entry;
        // Starts true and falls at the first value that is not 0, whereas changes starts false and
        // rises at the first value that differs from the first trace. Both are carried over all
        // chunks.
        bool zero = true;
        bool changes = false;
        double first = 0.0;
    };
    std::vector<Field> fields;
    auto raw = std::make_shared<SegyDictionary>();
    for (const char* table : {Hdr::Shot, Hdr::Station})
        for (const char* column : {Hdr::PointNumber, Hdr::Easting, Hdr::Northing}) {
            const auto e = dictionary.find(table, column);
            // An entry the dictionary lacks is left out of the list; the checks further down then
            // find a null pointer and skip it.
            if (!e) continue;
            fields.push_back({table, column, e});
            raw->addEntry(table, column, e->m_byteOffset, e->m_headerType, SegyType::Float64, 0,
                          SegyConversion::None);
        }
    const int64_t n = std::min(scanTraces, m_traceCount);
    if (!m_valid || n < 2) return std::string();
    auto gather = std::make_shared<Gather>();
    int64_t scanned = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_headersOnly = true;
        for (int64_t start = 0; start < n; start += kProbeChunkTraces) {
            const int32_t read = readGather(gather, raw, false, true, start, std::min(kProbeChunkTraces, n - start));
            if (read <= 0) break;
            for (Field& f : fields) {
                const int32_t h = gather->headerIndex(f.table, f.column);
                for (int32_t i = 0; i < read; ++i) {
                    const double v = gather->getTrace(i, false)->getHeader(h);
                    // True only for the very first trace of the scan, not of each chunk, so a
                    // value that changes exactly at a chunk border is still noticed.
                    if (scanned + i == 0) f.first = v;
                    f.zero = f.zero && v == 0.0;
                    f.changes = f.changes || v != f.first;
                }
            }
            scanned += read;
        }
        m_headersOnly = false;
        // Dropped while the lock is still held, so that a later read does not meet a chunk loaded
        // for headers only.
        m_chunk.reset();
        m_chunkLoaded = false;
    }
    if (scanned < 2) return std::string();
    const auto bytes = [](const SegyDictionaryEntry& e) {
        const int32_t width = SegyDictionaryEntry::byteWidth(e.m_headerType);
        // Offsets count from 0, but the message counts bytes from 1: offset 72 with a width of 4
        // reads as bytes 73-76.
        const int32_t first = e.m_byteOffset + 1;
        return width == 1 ? "byte " + std::to_string(first)
                          : "bytes " + std::to_string(first) + "-" + std::to_string(first + width - 1);
    };
    const auto named = [&bytes](const Field& f) {
        return std::string(f.table) + " " + f.column + " (" + bytes(*f.entry) + ")";
    };
    // Returns a pointer into fields, which is valid because the list no longer grows at this
    // point.
    const auto field = [&fields](const char* table, const char* column) -> const Field* {
        for (const Field& f : fields)
            if (std::strcmp(f.table, table) == 0 && std::strcmp(f.column, column) == 0) return &f;
        return nullptr;
    };
    const std::string traces = " in every one of the first " + int_to_text_grouped(scanned) + " traces";
    const std::string hint = ": the header map does not fit this file";
    for (const char* table : {Hdr::Shot, Hdr::Station}) {
        const Field* east = field(table, Hdr::Easting);
        const Field* north = field(table, Hdr::Northing);
        const Field* point = field(table, Hdr::PointNumber);
        // Both coordinates must be 0 throughout; one alone is accepted, since the other may still
        // carry a position.
        if (east && north && east->zero && north->zero)
            return named(*east) + " and " + named(*north) + " read 0" + traces + hint;
        // A point number of 0 alone is no proof, as a file may hold a single point. It counts
        // against the map only when the positions of the same side change, which shows that there
        // are several points.
        if (point && point->zero && east && north && (east->changes || north->changes))
            return named(*point) + " reads 0" + traces + ", while the " + string_to_lower(table) +
                   " positions change" + hint;
    }
    return std::string();
}

// Records the file index of each trace at which either of two 32-bit header words differs from the
// trace before. The pairs (1,1), (1,1), (1,2), (1,1) start ensembles at the first, third and
// fourth trace, so a pair that returns starts a new one.
void Segy::generate_sort_two_headers(int32_t firstOffset, int32_t secondOffset)
{
    auto dictionary = std::make_shared<SegyDictionary>();
    dictionary->addEntry(Hdr::Trace, "head1", firstOffset, SegyType::Int32, SegyType::Int32, 0,
                         SegyConversion::None);
    dictionary->addEntry(Hdr::Trace, "head2", secondOffset, SegyType::Int32, SegyType::Int32, 0,
                         SegyConversion::None);
    m_ensembleStarts.clear();
    auto gather = std::make_shared<Gather>();
    // Kept outside the chunk loop, so an ensemble that runs across a chunk border is not split
    // there.
    int64_t previous1 = -9999999;
    int64_t previous2 = -999996699;
    for (int64_t start = 0; start < m_traceCount; start += kTwoHeaderChunkTraces) {
        const int32_t n = readGather(gather, dictionary, false, true, start, kTwoHeaderChunkTraces);
        if (n <= 0) break;
        const int32_t h1 = gather->headerIndex(Hdr::Trace, "head1");
        const int32_t h2 = gather->headerIndex(Hdr::Trace, "head2");
        const int32_t hIndex = gather->headerIndex(Hdr::Trace, Hdr::IndexInFile);
        for (int32_t i = 0; i < n; ++i) {
            Trace& t = *gather->getTrace(i, false);
            const int64_t v1 = t.getHeaderInt(h1);
            const int64_t v2 = t.getHeaderInt(h2);
            if (v1 == previous1 && v2 == previous2) continue;
            const int64_t fileIndex = t.getHeaderInt64(hIndex);
            m_ensembleStarts.push_back(fileIndex);
            std::cout << "Segy::generate_sort_two_headers " << " off " << fileIndex << " curr1 " << v1 << " curr2 "
                      << v2 << std::endl;
            previous1 = v1;
            previous2 = v2;
        }
    }
}

}  // namespace Tarnwick
