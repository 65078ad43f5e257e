/*
 * Groups traces by offset into bins of equal width and reads one bin back as a gather. A sort
 * being built takes gathers through `addGather`, which queues each trace in its bin and appends
 * full queues to the bin's file; `finish` must follow, as it writes the queued rest and then the
 * description. A sort opened for reading checks the description and the bin files against each
 * other first, and `gather` then decodes a bin on request. The fold, the trace count per bin, ties
 * both halves together: the bins count it while building, and file sizes and record loops follow
 * from it when reading.
 */
#include "data/Seismic/offset_sort.h"

#include "data/Gather/gather.h"
#include "data/Gather/tools_gather.h"
#include "data/Seismic/cmpsortmanager.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/storedkind.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

namespace Tarnwick {

namespace {
constexpr const char* kSource = "data/Seismic/offset_sort";
// Header type codes for `headerIndexAdd`. The builder adds ConnectionID as 32 bit, while the
// gathers read back carry their four headers as 64 bit.
constexpr int32_t kTypeInt32 = 1;
constexpr int32_t kTypeInt64 = 3;

// What an offset sort's description claims of its bins.
struct OffsetExtent {
    // Filled by `extentOf` and kept with the opening, so the rule for the bin files and
    // `Offset_Sort::open` use the parsed values without reading the description again.
    std::shared_ptr<DataStore> record;
    std::shared_ptr<Array_I32_1D> fold;
    int32_t bins = 0, samples = 0, bytesPerTrace = 0;
    double binSize = 0.0, maxOff = 0.0, interval = 0.0;
};

// The description's record and what it claims, or why it cannot be the
// description of a finished sort; `kind` answers whether each bin of traces
// has its file.
std::string extentOf(const Buffer& bytes, OffsetExtent& e, const OpenedKind& kind)
{
    // The parser takes a shared, writable buffer and `bytes` is const, so it gets a Buffer object
    // of its own.
    auto copy = std::make_shared<Buffer>(bytes.data(), bytes.length());
    bool ok = false;
    e.record = DataStore::read_untrusted(copy, ok);
    if (!ok || !e.record) return "is not a whole record";
    DataStore& d = *e.record;
    // The getters below fall back to defaults, so an absent key is caught here and named instead
    // of showing up later as an odd value.
    for (const char* key : {"OffsetBinCount", "m_samplesPerTrace", "m_bytesPerTrace", "m_sampleInterval", "BinSize",
                            "MaxOff"})
        if (!d.value_exists(key)) return std::string("holds no ") + key;
    if (!d.buffer_exists("Fold")) return "holds no Fold";
    e.fold = d.arrayI32_1D_get("Fold");
    e.bins = d.value_get_int("OffsetBinCount", -1);
    e.samples = d.value_get_int("m_samplesPerTrace", -1);
    e.bytesPerTrace = d.value_get_int("m_bytesPerTrace", 0);
    e.interval = d.value_get_double("m_sampleInterval", 0.0);
    e.binSize = d.value_get_double("BinSize", 0.0);
    e.maxOff = d.value_get_double("MaxOff", 0.0);
    // The fold may be longer than the bin count but not shorter, because later loops index it by
    // bin: 21 bins with a fold of 20 entries would read past its end.
    const int64_t held = e.fold ? static_cast<int64_t>(e.fold->length) : 0;
    if (e.bins < 0 || e.bins > Offset_Sort::kMaxBins || e.bins > held)
        return "claims " + std::to_string(e.bins) + " bins, its fold holds " + std::to_string(held);
    // A sort without bins is accepted at this point, so its bin size, record size and interval are
    // not checked and may hold anything.
    if (e.bins == 0) return {};
    if (!(std::isfinite(e.binSize) && e.binSize > 0.0) || !std::isfinite(e.maxOff))
        return "claims a bin size of " + std::to_string(e.binSize);
    // The record size must be exactly the one that belongs to the sample count, since `gather`
    // finds record i at i times this size.
    if (e.samples <= 0 || e.samples > Gather::kMaxSamplesPerTrace ||
        e.bytesPerTrace != DeltaX_DeltaY_Sort_Trace::recordBytes(e.samples))
        return "claims records of " + std::to_string(e.bytesPerTrace) + " bytes for " + std::to_string(e.samples) +
               " samples";
    if (!(std::isfinite(e.interval) && e.interval > 0.0)) return "claims a sample interval of " + std::to_string(e.interval);
    // A bin with fold 0 needs no file, because `flush` writes nothing for a bin that got no
    // traces. A bin with a positive fold must have one.
    for (int32_t n = 0; n < e.bins; ++n) {
        const int32_t fold = e.fold->get(n);
        if (fold < 0) return "claims a fold of " + std::to_string(fold) + " in bin " + std::to_string(n);
        const std::string file = "Bin_" + std::to_string(n) + ".data";
        if (fold > 0 && !kind.listed(file))
            return "claims " + std::to_string(fold) + " traces in bin " + std::to_string(n) + ", and " + file +
                   " is missing";
    }
    return {};
}

// An offset sort folder, declared once: its description, parsed once by its
// rule and kept with the opening, and the records of each bin that holds
// traces, as many as its fold.
const StoredKind kOffsetSort(
    "offset sort", "Merges/*/OffsetSorts/*",
    {{"description", StoredPart::Format::Record, true, true,
      [](const OpenedKind& kind, const std::string& name, uint64_t, const std::shared_ptr<Buffer>& bytes) {
          // The extent is kept only when no fault was found, under the part's name "description";
          // the bin rule and `open` fetch it by that name.
          auto e = std::make_shared<OffsetExtent>();
          std::string why = extentOf(*bytes, *e, kind);
          if (why.empty()) kind.keep<OffsetExtent>(name, e);
          return why;
      }},
     {"Bin_*.data", StoredPart::Format::Binary, false, false,
      [](const OpenedKind& kind, const std::string& name, uint64_t size, const std::shared_ptr<Buffer>&) -> std::string {
          // Cuts off "Bin_" (4 characters) and ".data" (5): "Bin_12.data" has 11 characters, which
          // leaves 2, "12". At most nine digits pass the test below, so the number fits an int32
          // and `stoll` cannot overflow.
          const std::string digits = name.substr(4, name.size() - 9);
          if (digits.empty() || digits.size() > 9 ||
              !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
              return {};  // no bin's name: a file of the user's, never read
          // The result is dereferenced unchecked, so this rule depends on the description having
          // been accepted and kept beforehand.
          const OffsetExtent& e = *kind.kept<OffsetExtent>("description");
          const int64_t n = std::stoll(digits);
          if (n >= e.bins) return "is no bin of the sort's " + std::to_string(e.bins);
          // The size must match exactly, neither shorter nor longer: a fold of 3 with records of
          // 1000 bytes demands 3000. A file whose fold is 0 has to be empty.
          const uint64_t wanted = static_cast<uint64_t>(e.fold->get(static_cast<uint64_t>(n))) *
                                  static_cast<uint64_t>(std::max(e.bytesPerTrace, 0));
          if (size != wanted)
              return "holds " + std::to_string(size) + " bytes, its fold of " +
                     std::to_string(e.fold->get(static_cast<uint64_t>(n))) + " says " + std::to_string(wanted);
          return {};
      }}});
}  // namespace

// ---- one bin being built ----------------------------------------------------------------

Offset_Sort_Bin::Offset_Sort_Bin(const RootPath& folder, int32_t number, int32_t bytesPerTrace)
    : m_path(Offset_Sort::bin_path(folder, number)), m_bytesPerTrace(bytesPerTrace),
      m_number(number)
{
}

// Nothing is written here. `m_count` grows as traces are queued and is not reset by `flush`, so at
// the end it is the bin's fold, provided that no write failed.
void Offset_Sort_Bin::addTrace(int64_t counter, int32_t shotID, int32_t stationID, int32_t number,
                               int32_t connectionID, const std::shared_ptr<Array_Float_1D>& samples)
{
    m_pending.push_back(std::make_shared<Offset_Sort_Trace>(counter, shotID, stationID, number, connectionID, samples));
    ++m_count;
}

// Writes the whole queue in one append once it holds more than `threshold` traces: with 100, a
// queue of 100 waits and one of 101 goes out completely; 0 writes whatever is left. A failure
// sticks, so later calls return false even when they have nothing to write.
bool Offset_Sort_Bin::flush(int32_t threshold)
{
    if (m_pending.empty() || static_cast<int64_t>(m_pending.size()) <= threshold) return !m_failed;
    const auto b = DeltaX_DeltaY_Sort_Trace::records_write(m_pending, m_bytesPerTrace, "Offset_Sort_Bin::flush");
    if (!b) {
        // The dropped traces remain in `m_count`, so the count no longer matches the file;
        // `m_failed` keeps `finish` from publishing it.
        m_pending.clear();
        m_failed = true;
        return false;
    }
    // The cursor after writing the records marks their end, so just the bytes before it are
    // appended.
    if (!VelmoraFileSystem::instance().buffer_append(m_path, b, b->position())) {
        VELMORA_REPORT("records not written to " + m_path.text());
        m_failed = true;
    }
    m_pending.clear();
    return !m_failed;
}

// ---- building ------------------------------------------------------------------------------

Offset_Sort::Offset_Sort(const std::string& name, const RootPath& folder, double binSize, double maxOff)
    : m_name(name), m_place(folder),
      m_descriptionPath(m_place.child("description")), m_write(true), BinSize(binSize), MaxOff(maxOff), m_fold(std::make_shared<Array_I32_1D>(0)),
      m_description(std::make_shared<DataStore>())
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    m_folderExisted = fs.dir_exists(m_place);
    fold_table_build();
    // An unusable bin size becomes -1 and fails the test below, as does a NaN. The quotient must
    // stay strictly below `kMaxBins` because `addGather` makes one bin more than its whole part,
    // and `extentOf` accepts no more than `kMaxBins`.
    const double bins = std::isfinite(binSize) && binSize > 0.0 ? maxOff / binSize : -1.0;
    if (!(std::isfinite(bins) && bins >= 0.0 && bins < static_cast<double>(kMaxBins))) {
        VELMORA_REPORT("cannot build an offset sort of bin size " + std::to_string(binSize) + " up to " +
                       std::to_string(maxOff));
        m_failed = true;
        return;
    }
    // A refused bin size has returned before this, so an earlier sort in the folder is then left
    // untouched.
    if (!m_folderExisted) return;
    // Appends would add this sort's traces to the bins of an earlier one.
    CmpSortManager::column_files_remove(m_place, "Bin_", {".data"});
    // The old description would speak of bins that were just removed. Until `finish` writes a new
    // one, the folder does not open as a sort.
    fs.file_remove(m_descriptionPath);
}

// Joins the sort's own flag with those of its bins, since a bin records a failed write in itself.
bool Offset_Sort::failed() const
{
    if (m_failed) return true;
    for (const auto& bin : m_bins)
        if (bin->m_failed) return true;
    return false;
}

// False means that the sort has failed and cannot be completed. A gather that is merely skipped,
// for instance because it has no traces or lacks a needed header, gives true, so the caller can go
// on.
bool Offset_Sort::addGather(const std::shared_ptr<Gather>& gather)
{
    if (m_failed) return false;
    if (!m_write || !m_folderExisted || !gather || gather->traceCount() < 1) return true;
    {
        std::lock_guard<std::recursive_mutex> lock(gather->m_mutex);
        for (const auto& [t, c] : {std::pair{Hdr::Station, Hdr::Easting}, std::pair{Hdr::Station, Hdr::Northing},
                                   std::pair{Hdr::Shot, Hdr::Easting}, std::pair{Hdr::Shot, Hdr::Northing},
                                   std::pair{Hdr::Trace, Hdr::ShotID}, std::pair{Hdr::Trace, Hdr::StationID}})
            if (!gather->headerExists(t, c)) return true;
    }
    // Runs before the header indices are taken, so that an Offset header it adds is found below.
    Tools_Gather::computeOffsetAndAzimuth(gather, false);
    int32_t counter = -1, connection = -1, shot = -1, station = -1, offset = -1;
    {
        std::lock_guard<std::recursive_mutex> lock(gather->m_mutex);
        // Counter was not among the required headers: a negative index here makes the records
        // carry -9999 instead.
        counter = gather->headerIndex(Hdr::Trace, Hdr::Counter);
        connection = gather->headerIndexAdd(Hdr::Trace, Hdr::ConnectionID, kTypeInt32);
        shot = gather->headerIndex(Hdr::Trace, Hdr::ShotID);
        station = gather->headerIndex(Hdr::Trace, Hdr::StationID);
        offset = gather->headerIndex(Hdr::Trace, Hdr::Offset);
    }
    const int32_t n = gather->traceCount();
    for (int32_t i = 0; i < n; ++i) {
        const auto t = gather->getTrace(i, false);
        const auto samples = t->getSamples();
        const int32_t count = samples ? static_cast<int32_t>(samples->length) : 0;
        // The first trace fixes sample count, interval and record size for the whole sort, so the
        // bins cannot be made earlier than this. With MaxOff 1000 and BinSize 50 there are 20 + 1
        // = 21 bins; the last runs from 1000 up to 1050, so an offset of exactly MaxOff has a
        // place, and so have those slightly beyond it.
        if (m_firstGather && m_bytesPerTrace < 0) {
            m_samplesPerTrace = count;
            m_sampleInterval = t->m_sampleInterval;
            m_bytesPerTrace = DeltaX_DeltaY_Sort_Trace::recordBytes(count);
            OffsetBinCount = std::max(static_cast<int32_t>(MaxOff / BinSize) + 1, 0);
            for (int32_t b = 0; b < OffsetBinCount; ++b)
                m_bins.push_back(std::make_shared<Offset_Sort_Bin>(m_place, b, m_bytesPerTrace));
        }
        // No resampling here: a trace that does not fit ends the sort.
        if (!(std::fabs(static_cast<double>(t->m_sampleInterval) - m_sampleInterval) <= kIntervalTolerance)) {
            // The comparison is negated so that a NaN interval ends up here too.
            VELMORA_REPORT("digi != m_sampleInterval");
            m_failed = true;
            return false;
        }
        if (count != m_samplesPerTrace) {
            VELMORA_REPORT("sampPerTrace != m_samplesPerTrace");
            m_failed = true;
            return false;
        }
        // Offsets are distances; a trace past the last bin is left out.
        const double q = offset >= 0 ? t->getHeader(offset) / BinSize : -1.0;
        // Tested before the cast, because converting a NaN or an out-of-range double to int32 is
        // undefined. With BinSize 50 an offset of 149 gives 2.98 and thus bin 2.
        if (!(q >= 0.0 && q < static_cast<double>(OffsetBinCount))) continue;
        const auto bin = static_cast<int32_t>(q);
        m_bins[static_cast<size_t>(bin)]->addTrace(counter >= 0 ? t->getHeaderInt64(counter) : -9999,
                                                   t->getHeaderInt(shot), t->getHeaderInt(station), bin,
                                                   t->getHeaderInt(connection), samples);
    }
    // Flushing once per gather bounds the memory: after a successful pass no bin holds more than
    // `kFlushThreshold` queued traces. The loop goes on after a failure, so the other bins still
    // write theirs.
    for (const auto& bin : m_bins)
        if (!bin->flush(kFlushThreshold)) m_failed = true;
    m_firstGather = false;
    return !m_failed;
}

// The order matters: the remaining traces go out first, then the fold is taken from the counts,
// and the description comes last, when no write has failed. A sort opened for reading returns
// false.
bool Offset_Sort::finish()
{
    if (!m_write) return false;
    m_fold = std::make_shared<Array_I32_1D>(static_cast<uint64_t>(std::max(OffsetBinCount, 0)));
    m_fold->fill(0);
    for (const auto& bin : m_bins) {
        if (!bin->flush(0)) m_failed = true;
        m_fold->set(bin->m_number, bin->m_count);
    }
    if (failed()) {
        // Without its description the folder is not taken for a finished sort.
        VELMORA_REPORT("the offset sort is incomplete, no description written: " + m_place.text());
        return false;
    }
    // These keys are the ones `extentOf` demands; a key renamed or left out here makes the
    // finished sort unreadable.
    DataStore& d = *m_description;
    d.arrayI32_1D_set("Fold", m_fold);
    d.value_set_double("BinSize", BinSize);
    d.value_set_double("MaxOff", MaxOff);
    d.value_set_double("m_sampleInterval", m_sampleInterval);
    d.value_set_int("OffsetBinCount", OffsetBinCount);
    d.value_set_int("m_samplesPerTrace", m_samplesPerTrace);
    d.value_set_int("m_bytesPerTrace", m_bytesPerTrace);
    if (!VelmoraFileSystem::instance().dataStore_save(m_descriptionPath, m_description)) {
        VELMORA_REPORT("description not written " + m_descriptionPath.text());
        m_failed = true;
        return false;
    }
    return true;
}

// ---- reading -------------------------------------------------------------------------------

Offset_Sort::Offset_Sort(const std::string& name, const RootPath& folder)
    : m_name(name), m_place(folder),
      m_descriptionPath(m_place.child("description"))
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    m_folderExisted = fs.dir_exists(m_place);
    // Must come before the table, which takes its row count from `OffsetBinCount` and its values
    // from `m_fold`.
    open();
    fold_table_build();
}

// The name pattern is relied on elsewhere: the "Bin_*.data" rule cuts the number out by position,
// the building constructor removes old files by prefix and extension, and `extentOf` and `gather`
// spell the same name themselves.
RootPath Offset_Sort::bin_path(const RootPath& folder, int32_t number)
{
    return folder.child("Bin_" + std::to_string(number) + ".data");
}

// Resets to an empty sort first, so an opening that is not whole leaves zero bins, for which
// `gather` returns an empty gather. `m_opened` stays a member because `gather` later takes paths
// from it and reports damage to it.
void Offset_Sort::open()
{
    m_fold = std::make_shared<Array_I32_1D>(0);
    m_sampleInterval = 0.0f;
    OffsetBinCount = 0;
    m_opened = kOffsetSort.open(m_place);
    if (!m_opened.whole()) return;
    const OffsetExtent& e = *m_opened.kept<OffsetExtent>("description");
    m_description = e.record;
    m_fold = e.fold;
    OffsetBinCount = e.bins;
    m_bytesPerTrace = e.bytesPerTrace;
    m_samplesPerTrace = e.samples;
    m_sampleInterval = static_cast<float>(e.interval);
    BinSize = e.binSize;
    MaxOff = e.maxOff;
    m_ok = true;
    std::cout << "Offset_Sort::open " << m_name << " OffsetBinCount " << OffsetBinCount << " m_bytesPerTrace "
              << m_bytesPerTrace << " m_samplesPerTrace " << m_samplesPerTrace << " fold " << m_fold->length
              << " BinSize " << BinSize << " MaxOff " << MaxOff << std::endl;
}

// Row i covers i * BinSize up to (i + 1) * BinSize: with BinSize 50, row 2 is 100 to 150. `m_fold`
// needs at least `OffsetBinCount` entries, which `extentOf` ensures for an opened sort.
void Offset_Sort::fold_table_build()
{
    m_foldTable = std::make_shared<Table>("Fold", OffsetBinCount);
    Table& t = *m_foldTable;
    m_colMinimum = t.column_add("Minimum offset", ColumnType::Double);
    m_colMaximum = t.column_add("Maximum offset", ColumnType::Double);
    m_colFold = t.column_add("Fold", ColumnType::Int64);
    for (int32_t i = 0; i < OffsetBinCount; ++i) {
        const auto row = static_cast<uint64_t>(i);
        t.putDouble(row, m_colMinimum, i * BinSize);
        t.putDouble(row, m_colMaximum, i * BinSize + BinSize);
        t.putInt64(row, m_colFold, m_fold->get(i));
    }
}

// Returns an empty gather, not null, when there is nothing to give: a sort that is not open, an
// offset outside the bins, a bin without traces or a damaged file.
std::shared_ptr<Gather> Offset_Sort::gather(double offset)
{
    auto g = std::make_shared<Gather>();
    if (!m_ok || OffsetBinCount <= 0) return g;
    // An offset of -10 with BinSize 50 gives -0.2 and is read from bin 0, whereas -50 gives -1 and
    // is refused. A NaN fails both comparisons and is refused as well.
    const double q = offset / BinSize;
    // Truncation toward zero: everything above -1 bin lies in bin 0 or later.
    if (!(q > -1.0 && q < static_cast<double>(OffsetBinCount))) return g;
    const auto bin = static_cast<int32_t>(q);
    const int32_t fold = m_fold->get(bin);
    // Must come before the read, as a bin without traces may have no file.
    if (fold <= 0) return g;

    // The bin's file kept its length at the opening; a read that gives less,
    // or a record that is not one of the sort's, is damage of the sort.
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string name = "Bin_" + std::to_string(bin) + ".data";
    const RootPath path = m_opened.path(name);
    // Widened before multiplying: 300000 records of 10000 bytes make 3000000000, more than an
    // int32 can hold.
    const uint64_t predicted = static_cast<uint64_t>(m_bytesPerTrace) * static_cast<uint64_t>(fold);
    bool read = false;
    const auto b = fs.buffer_read_range(path, 0, predicted, &read);
    if (!read || !b || b->length() < predicted) {
        m_opened.damaged(name, "could not be read: " + fs.failure_reason(path));
        // From here on this object answers each request with an empty gather, for the other bins
        // too.
        m_ok = false;
        return g;
    }

    g->m_sampleInterval = m_sampleInterval;
    g->m_samplesPerTrace = m_samplesPerTrace;
    const int32_t connection = g->headerIndexAdd(Hdr::Trace, Hdr::ConnectionID, kTypeInt64);
    const int32_t counter = g->headerIndexAdd(Hdr::Trace, Hdr::Counter, kTypeInt64);
    const int32_t shot = g->headerIndexAdd(Hdr::Trace, Hdr::ShotID, kTypeInt64);
    const int32_t station = g->headerIndexAdd(Hdr::Trace, Hdr::StationID, kTypeInt64);
    // The number of 2-byte sample codes that fit into a record behind its header. A record
    // claiming more would reach into the next one.
    const int32_t room = (m_bytesPerTrace - DeltaX_DeltaY_Sort_Trace::kHeaderBytes) / 2;
    std::vector<float> values(static_cast<size_t>(m_samplesPerTrace));
    for (int32_t i = 0; i < fold; ++i) {
        // Placed anew for each record, so the next one is found no matter how far the last read
        // moved the cursor.
        b->m_position = static_cast<uint64_t>(i) * static_cast<uint64_t>(m_bytesPerTrace);
        // The damage below names the file: the record's own fault is not told.
        std::string fault;
        const Offset_Sort_Trace record(b, &fault);
        if (!record.m_ok || record.sampleCount() > room || record.bin() != bin) {
            // The records are whole-file reads of one writer: a bad one means
            // the sort cannot be trusted.
            m_opened.damaged(name, "has a record " + std::to_string(i) + " that is not one of bin " +
                                       std::to_string(bin) + "'s");
            m_ok = false;
            // Drops the traces already decoded, so the caller does not take part of a bin for the
            // whole.
            g->clearTraces();
            return g;
        }
        const auto t = g->newTrace();
        t->m_sampleInterval = m_sampleInterval;
        t->setHeaderInt64(connection, record.connectionID());
        t->setHeaderInt64(counter, record.m_counter);
        t->setHeaderInt64(shot, record.m_shotID);
        t->setHeaderInt64(station, record.m_stationID);
        // Stored codes are divided by the scale: code 500 with scale 100 gives 5.0. A scale of 0
        // or one that is not finite gives a trace of zeros instead of infinities or NaNs.
        const bool scaled = std::isfinite(record.m_scale) && record.m_scale != 0.0f;
        const float inverse = scaled ? 1.0f / record.m_scale : 0.0f;
        const int32_t stored = record.sampleCount();
        // A record with fewer samples than the sort is filled up with zeros: 900 stored of 1000
        // leaves the last 100 at 0. Each element is assigned anew, so the shared `values` carries
        // nothing over from the previous trace.
        for (int32_t k = 0; k < m_samplesPerTrace; ++k)
            values[static_cast<size_t>(k)] = k < stored ? record.m_samples->get(k) * inverse : 0.0f;
        t->setSamples(m_samplesPerTrace, values.data(), true);
    }
    return g;
}

}  // namespace Tarnwick
