/*
 * Sorts seismic traces into bins on disk and gives back the gather of one bin. While building,
 * addGather() finds the bin of each trace's midpoint, brings the samples to the sort's sampling
 * and queues a 16-bit record in the column of that BinX; flush() appends the queues to the column
 * files. final_sort() then orders each column by BinY, writes its index and, if nothing failed,
 * the description. Opening a folder checks description, indexes and data lengths against each
 * other before gather() reads a row by its offset and count.
 */
#include "data/Seismic/cmpsortmanager.h"

#include "data/Gather/gather.h"
#include "data/Gather/gather_iterator.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/arrayinterpolator1d.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/storedkind.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>
#include <numeric>

namespace Tarnwick {

namespace {
constexpr const char* kSource = "data/Seismic/cmpsortmanager";
constexpr int32_t kTypeInt64 = 3;
// One index entry is an int32 BinY followed by an int64 offset or count.
constexpr uint64_t kSortEntryBytes = 12;

// A fractional grid index as its bin: truncated toward zero, kept inside the
// int32 range; false for a value that is not a number.
bool binOf(double value, int32_t& bin)
{
    if (std::isnan(value)) return false;
    // Both 0.7 and -0.7 fall into bin 0. The clamp comes before the cast because converting a
    // double outside the int32 range, infinities included, is undefined.
    const double t = std::trunc(value);
    bin = static_cast<int32_t>(std::clamp(t, static_cast<double>(std::numeric_limits<int32_t>::min()),
                                          static_cast<double>(std::numeric_limits<int32_t>::max())));
    return true;
}

bool allDigits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The most bins (columns x rows) an opened description may span: every bin
// is asked for by an export.
constexpr int64_t kMaxBins = int64_t(1) << 26;
// The most bytes one column's records may claim.
constexpr uint64_t kMaxColumnBytes = uint64_t(1) << 50;

// The column a file name "BinX_<BinX + 10000000><suffix>" stands for; false
// for any other name (a file of the user's beside the sort, never read).
bool columnOf(const std::string& name, const char* suffix, int32_t& binX)
{
    const size_t tail = std::char_traits<char>::length(suffix);
    // The size test makes sure at least one character lies between prefix and suffix, so the two
    // cannot overlap.
    if (name.size() <= 5 + tail || name.compare(0, 5, "BinX_") != 0 ||
        name.compare(name.size() - tail, tail, suffix) != 0)
        return false;
    const std::string digits = name.substr(5, name.size() - 5 - tail);
    // "BinX_10000012.data" gives column 12 and "BinX_9999997.sort" gives -3. Ten digits at most
    // keep stoll from overflowing, but they can still exceed an int32, hence the range test below.
    if (!allDigits(digits) || digits.size() > 10) return false;
    const int64_t x = std::stoll(digits) - CMPSort_BinX::kFileOffset;
    if (x < std::numeric_limits<int32_t>::min() || x > std::numeric_limits<int32_t>::max()) return false;
    binX = static_cast<int32_t>(x);
    return true;
}

// What a sort's description tells its column files.
struct SortExtent {
    // The maximum starts below the minimum, which stands for an empty range.
    int32_t minBinX = 0, maxBinX = -1, minBinY = 0, maxBinY = -1;
    int32_t samples = 0, bytesPerTrace = 0;
    float sampleInterval = 4.0f, minTime = 0.0f;
    std::shared_ptr<DataStore> record;
};

// The description's record and what it claims, or why it cannot be the
// description of a finished sort.
std::string extentOf(const Buffer& bytes, SortExtent& e)
{
    auto copy = std::make_shared<Buffer>(bytes.data(), bytes.length());
    bool ok = false;
    e.record = DataStore::read_untrusted(copy, ok);
    if (!ok || !e.record) return "is not a whole record";
    DataStore& d = *e.record;
    // Presence is tested first because the getters below fall back to defaults, which would hide a
    // missing key.
    for (const char* key : {"MinBinX", "MaxBinX", "MinBinY", "MaxBinY", Hdr::SamplesPerTrace, "BytesPerTrace",
                            Hdr::SampleInterval})
        if (!d.value_exists(key)) return std::string("holds no ") + key;
    e.minBinX = d.value_get_int("MinBinX", 0);
    e.maxBinX = d.value_get_int("MaxBinX", -1);
    e.minBinY = d.value_get_int("MinBinY", 0);
    e.maxBinY = d.value_get_int("MaxBinY", -1);
    e.samples = d.value_get_int(Hdr::SamplesPerTrace, -1);
    e.bytesPerTrace = d.value_get_int("BytesPerTrace", 0);
    const double interval = d.value_get_double(Hdr::SampleInterval, 0.0);
    e.sampleInterval = static_cast<float>(interval);
    e.minTime = static_cast<float>(d.value_get_double(Hdr::MinTime, 0.0));
    if (e.samples < 0 || e.samples > Gather::kMaxSamplesPerTrace)
        return "claims " + std::to_string(e.samples) + " samples per trace";
    // The record length must follow from the sample count: 500 samples need 44 + 2 * 500 = 1044
    // bytes. Later checks divide by this length, and gather() uses it to step from record to
    // record.
    if (e.bytesPerTrace != CMPSort_Trace::recordBytes(e.samples))
        return "claims records of " + std::to_string(e.bytesPerTrace) + " bytes for " + std::to_string(e.samples) +
               " samples";
    if (!(std::isfinite(e.sampleInterval) && e.sampleInterval > 0.0f) || !std::isfinite(e.minTime))
        return "claims a sample interval of " + std::to_string(interval);
    // An empty sort is accepted before the rows are looked at, since its BinY limits describe no
    // row.
    if (e.minBinX > e.maxBinX) return {};  // a sort without traces
    const int64_t columns = int64_t(e.maxBinX) - e.minBinX + 1;
    const int64_t rows = int64_t(e.maxBinY) - e.minBinY + 1;
    // The order of the tests matters: both extents are limited before they are multiplied, because
    // two full int32 ranges would overflow even the 64-bit product.
    if (rows < 1 || columns > CmpSortManager::kMaxColumns || rows > CmpSortManager::kMaxColumns ||
        columns * rows > kMaxBins)
        return "claims bins " + std::to_string(e.minBinX) + " .. " + std::to_string(e.maxBinX) + " by " +
               std::to_string(e.minBinY) + " .. " + std::to_string(e.maxBinY) + ", more than a sort holds";
    return {};
}

// A column index as the writer makes it (`CMPSort_BinX::sort`): k >= 1 rows
// ascending by BinY, each given its place and its record count in the same
// order, the rows one after the other from the start of the data file.
std::string indexOf(Buffer& b, uint64_t size, const SortExtent& e, CMPSort_Index& index)
{
    if (size < 4) return "holds " + std::to_string(size) + " bytes, not an index";
    const int32_t k = b.getInt32At(0);
    // The file is an int32 k, then k entries of BinY and offset, then k entries of BinY and count.
    // Two rows therefore take 4 + 2 * 12 * 2 = 52 bytes, with the counts starting at byte 28. The
    // exact length match also keeps every read in the loop inside the buffer.
    if (k < 1 || size != 4 + 2 * kSortEntryBytes * static_cast<uint64_t>(k))
        return "holds " + std::to_string(size) + " bytes, its count of rows (" + std::to_string(k) + ") says " +
               std::to_string(4 + 2 * kSortEntryBytes * static_cast<uint64_t>(std::max(k, 0)));
    const uint64_t bpt = static_cast<uint64_t>(e.bytesPerTrace);
    const uint64_t counts = 4 + kSortEntryBytes * static_cast<uint64_t>(k);
    int64_t& records = index.records;
    records = 0;
    for (int32_t i = 0; i < k; ++i) {
        const uint64_t at = 4 + kSortEntryBytes * static_cast<uint64_t>(i);
        const int32_t y = b.getInt32At(at);
        const int64_t offset = b.getInt64At(at + 4);
        const int64_t count = b.getInt64At(counts + kSortEntryBytes * static_cast<uint64_t>(i) + 4);
        const std::string row = "row " + std::to_string(i) + " (BinY " + std::to_string(y) + ")";
        if (b.getInt32At(counts + kSortEntryBytes * static_cast<uint64_t>(i)) != y)
            return "gives " + row + " two BinY values";
        // Strictly ascending BinY rules out duplicates too, so no row overwrites another in the
        // maps filled below.
        if (i > 0 && y <= b.getInt32At(at - kSortEntryBytes)) return "has " + row + " out of order";
        if (y < e.minBinY || y > e.maxBinY)
            return "has " + row + " outside the description's " + std::to_string(e.minBinY) + " .. " +
                   std::to_string(e.maxBinY);
        // The limit is applied to the count and to the running total by division and subtraction,
        // so neither the sum nor the byte offset computed from it can overflow.
        if (count < 1 || static_cast<uint64_t>(count) > kMaxColumnBytes / bpt ||
            static_cast<uint64_t>(records) > kMaxColumnBytes / bpt - static_cast<uint64_t>(count))
            return "claims " + std::to_string(count) + " records in " + row;
        // Rows must follow each other without gaps or overlap. With records of 1044 bytes and 3
        // records in the first row, the second row has to start at byte 3132.
        if (offset != records * static_cast<int64_t>(bpt))
            return "places " + row + " at byte " + std::to_string(offset) + ", not " +
                   std::to_string(records * static_cast<int64_t>(bpt));
        index.offset[y] = offset;
        index.count[y] = count;
        records += count;
    }
    return {};
}

// A CMP sort folder, declared once: its description, and one index and one
// data file for each column that holds traces. Every index has its data file
// and every data file its index, of the length the index implies. The
// description and each index are parsed once, by their rules, and kept with
// the opening.
const StoredKind kCmpSort(
    "CMP sort", "Merges/*/SortCMP/*",
    {{Hdr::DescriptionFile, StoredPart::Format::Record, true, true,
      [](const OpenedKind& kind, const std::string& name, uint64_t, const std::shared_ptr<Buffer>& bytes) {
          auto e = std::make_shared<SortExtent>();
          std::string why = extentOf(*bytes, *e);
          // Only an extent that passed its checks is kept; the column rules and the opening
          // constructor read it from there instead of parsing again.
          if (why.empty()) kind.keep<SortExtent>(name, e);
          return why;
      }},
     {"BinX_*.sort", StoredPart::Format::Binary, false, true,
      [](const OpenedKind& kind, const std::string& name, uint64_t size, const std::shared_ptr<Buffer>& bytes) -> std::string {
          int32_t binX = 0;
          if (!columnOf(name, ".sort", binX)) return {};
          // The kept extent is dereferenced without a null test, so the description has to be
          // checked before any column file. In the same way the data rule below needs the index of
          // its column to be kept already.
          const SortExtent& e = *kind.kept<SortExtent>(Hdr::DescriptionFile);
          if (binX < e.minBinX || binX > e.maxBinX)
              return "is a column outside the description's " + std::to_string(e.minBinX) + " .. " +
                     std::to_string(e.maxBinX);
          // Both suffixes are five characters long, so cutting five swaps one for the other.
          const std::string data = name.substr(0, name.size() - 5) + ".data";
          if (!kind.listed(data)) return "has no " + data;
          auto index = std::make_shared<CMPSort_Index>();
          std::string why = indexOf(*bytes, size, e, *index);
          if (why.empty()) kind.keep<CMPSort_Index>(name, index);
          return why;
      }},
     {"BinX_*.data", StoredPart::Format::Binary, false, false,
      [](const OpenedKind& kind, const std::string& name, uint64_t size, const std::shared_ptr<Buffer>&) -> std::string {
          int32_t binX = 0;
          if (!columnOf(name, ".data", binX)) return {};
          const std::string indexName = name.substr(0, name.size() - 5) + ".sort";
          const auto index = kind.kept<CMPSort_Index>(indexName);
          if (!kind.has(indexName) || !index) return "has no " + indexName;
          const SortExtent& e = *kind.kept<SortExtent>(Hdr::DescriptionFile);
          // The total was limited to kMaxColumnBytes when the index was read, so this product
          // cannot overflow. A longer data file is refused just as a shorter one is.
          const uint64_t wanted = static_cast<uint64_t>(index->records) * static_cast<uint64_t>(e.bytesPerTrace);
          if (size != wanted)
              return "holds " + std::to_string(size) + " bytes, its index says " + std::to_string(wanted) + " (" +
                     std::to_string(index->records) + " records)";
          return {};
      }}});
}  // namespace

// ---- one trace --------------------------------------------------------------------------

std::shared_ptr<Array_I16_1D> CMPSort_Trace::encode(const std::shared_ptr<Array_Float_1D>& samples, float& scale)
{
    // Each trace is scaled by its own peak, so weak and strong traces use the same range of codes.
    // The scale is returned for the record, and gather() divides by it to restore the amplitudes.
    const uint64_t n = samples ? samples->length : 0;
    const float* v = n > 0 ? samples->m_data : nullptr;
    constexpr float kLargest = std::numeric_limits<float>::max();
    float peak = 0.0f;
    for (uint64_t k = 0; k < n; ++k) {
        const float a = std::fabs(v[k]);
        peak = a <= kLargest && a > peak ? a : peak;  // not-a-number and infinities take no part
    }
    // The small addend keeps a trace of zeros from dividing by zero; its scale is then large but
    // finite and positive, as gather() requires. With a peak of 2 the scale is about kCodeRange /
    // 2, so a sample of -1 is stored as about minus half of kCodeRange.
    scale = kCodeRange / (peak + 1e-7f);
    auto codes = std::make_shared<Array_I16_1D>(n);  // at least 10, zeros
    int16_t* c = codes->m_data;
    for (uint64_t k = 0; k < n; ++k) {
        // The comparison is false for not-a-number and for infinities, which are stored as 0. The
        // cast drops the fraction, so a restored sample is off by less than one code step, towards
        // zero.
        const float x = std::fabs(v[k]) <= kLargest ? v[k] * scale : 0.0f;
        c[k] = static_cast<int16_t>(static_cast<int32_t>(x));
    }
    return codes;
}

CMPSort_Trace::CMPSort_Trace(int64_t counter, int32_t connectionID, int32_t shotID, int32_t stationID, int32_t binX,
                             int32_t binY, const std::shared_ptr<Array_Float_1D>& samples)
    : m_counter(counter), m_connectionID(connectionID), m_shotID(shotID), m_stationID(stationID), m_binX(binX),
      m_binY(binY), m_ok(true)
{
    // The samples are encoded at once into an array of the record's own, so the caller may reuse
    // its float array after this constructor returns.
    m_samples = encode(samples, m_scale);
}

CMPSort_Trace::CMPSort_Trace(const std::shared_ptr<Buffer>& buffer)
{
    if (!buffer) {
        VELMORA_REPORT("NULL");
        return;
    }
    // On success the cursor stands after magic and version, at the counter, which is where the
    // reads below begin.
    if (const char* fault = recordHead_check(*buffer, kHeaderBytes, kMagic, kVersion)) {
        VELMORA_REPORT(fault);
        return;
    }
    m_counter = buffer->getInt64();
    m_connectionID = buffer->getInt32();
    m_shotID = buffer->getInt32();
    m_stationID = buffer->getInt32();
    m_binX = buffer->getInt32();
    m_binY = buffer->getInt32();
    const int32_t n = buffer->getInt32();
    m_scale = buffer->getFloat();
    if (!getCodes(*buffer, n, m_samples)) {
        VELMORA_REPORT("bad record");
        return;
    }
    // Set only after the codes were read, so a record that breaks off earlier is not marked good.
    m_ok = true;
}

int32_t CMPSort_Trace::sampleCount() const
{
    // This is the length of the code array, not of the original trace: a trace of 4 samples
    // reports 10.
    return m_samples ? static_cast<int32_t>(m_samples->length) : 0;
}

int32_t CMPSort_Trace::recordBytes(int32_t samples)
{
    // Mirrors what toBuffer() writes, including the minimum array length: 4 samples give 44 + 2 *
    // 10 = 64 bytes, the same as 10 samples.
    return kHeaderBytes + 2 * std::max<int32_t>(samples, static_cast<int32_t>(Array_I16_1D::kMinLength));
}

void CMPSort_Trace::toBuffer(const std::shared_ptr<Buffer>& buffer) const
{
    if (!buffer) {
        VELMORA_REPORT("NULL");
        return;
    }
    const int32_t n = sampleCount();
    // The field order fixes the byte positions that sort() and gather() read directly: BinX at 28,
    // BinY at 32, the sample count at 36, the scale at 40 and the codes from 44. A change here has
    // to be made in those methods and in the reading constructor as well.
    buffer->putInt32(kMagic);
    buffer->putInt32(kVersion);
    buffer->putInt64(m_counter);
    buffer->putInt32(m_connectionID);
    buffer->putInt32(m_shotID);
    buffer->putInt32(m_stationID);
    buffer->putInt32(m_binX);
    buffer->putInt32(m_binY);
    buffer->putInt32(n);
    buffer->putFloat(m_scale);
    putCodes(*buffer, m_samples.get(), n);
}

void CMPSort_Trace::putCodes(Buffer& buffer, const Array_I16_1D* codes, int32_t n)
{
    if (n <= 0 || !codes) return;
    // A swapped buffer needs each value passed through putInt16 to be turned; otherwise the whole
    // array goes out as one block of bytes.
    if (buffer.m_swap)
        for (int32_t k = 0; k < n; ++k) buffer.putInt16(codes->m_data[k]);
    else
        buffer.putBytes(codes->m_data, 2 * static_cast<uint64_t>(n));
}

const char* CMPSort_Trace::recordHead_check(Buffer& buffer, int32_t headerBytes, int32_t magic, int32_t version)
{
    // Returns null for a good head, or else the text to report. A buffer too short for the header
    // is moved to its end, so a caller reading record after record finds nothing left instead of
    // trying again at the same place.
    if (buffer.remaining() < static_cast<uint64_t>(headerBytes)) {
        buffer.m_position = buffer.length();
        return "bad record";
    }
    if (buffer.getInt32() != magic) return "Bad magic";
    if (buffer.getInt32() != version) return "Version?)";
    return nullptr;
}

bool CMPSort_Trace::getCodes(Buffer& buffer, int32_t n, std::shared_ptr<Array_I16_1D>& codes)
{
    // The size is compared in 64 bits and before the array is made, so a damaged count cannot ask
    // for more memory than the buffer could fill.
    if (n < 0 || static_cast<uint64_t>(n) * 2 > buffer.remaining()) {
        buffer.m_position = buffer.length();
        return false;
    }
    codes = std::make_shared<Array_I16_1D>(static_cast<uint64_t>(n));
    for (int32_t k = 0; k < n; ++k) codes->m_data[k] = buffer.getInt16();
    return true;
}

// ---- one column --------------------------------------------------------------------------

CMPSort_BinX::CMPSort_BinX(const RootPath& folder, int32_t binX, int32_t bytesPerTrace, const CMPSort_Index* index)
    : m_dataPath(data_path(folder, binX)), m_sortPath(sort_path(folder, binX)), m_binX(binX),
      m_bytesPerTrace(bytesPerTrace)
{
    // Without an index the column stays empty: fold() gives 0 and gather() returns a gather
    // without traces. This is the normal state of a column being built, and of a bin inside the
    // opened range that has no files.
    if (!index || index->count.empty()) return;
    m_offset = index->offset;
    m_count = index->count;
    // The map is ordered by BinY, so its first and last keys are the limits.
    MinBinY = m_count.begin()->first;
    MaxBinY = m_count.rbegin()->first;
}

RootPath CMPSort_BinX::data_path(const RootPath& folder, int32_t binX)
{
    // The offset is added in 64 bits so that a BinX near the int32 maximum does not overflow.
    // columnOf() takes the same offset off again.
    const std::string name = "BinX_" + std::to_string(static_cast<int64_t>(binX) + kFileOffset) + ".data";
    return folder.child(name);
}

RootPath CMPSort_BinX::sort_path(const RootPath& folder, int32_t binX)
{
    const std::string name = "BinX_" + std::to_string(static_cast<int64_t>(binX) + kFileOffset) + ".sort";
    return folder.child(name);
}

void CMPSort_BinX::addTrace(int64_t counter, int32_t connectionID, int32_t shotID, int32_t stationID, int32_t binX,
                            int32_t binY, const std::shared_ptr<Array_Float_1D>& samples)
{
    m_pending.push_back(
        std::make_shared<CMPSort_Trace>(counter, connectionID, shotID, stationID, binX, binY, samples));
}

bool CMPSort_BinX::flush(int32_t threshold)
{
    // The queue is written only when it holds more than the threshold: with 500, the 501st trace
    // sends all 501 out together. A threshold of 0 writes whatever is queued.
    if (static_cast<int64_t>(m_pending.size()) <= threshold) return true;
    auto b = std::make_shared<Buffer>(100);
    for (const auto& t : m_pending) t->toBuffer(b);
    const uint64_t bytes = b->position();
    bool whole = true;
    // Every record must have the length measured when the sort was set up, since sort() finds
    // record i at i times that length.
    if (m_bytesPerTrace <= 0 || bytes % static_cast<uint64_t>(m_bytesPerTrace) != 0) {
        VELMORA_REPORT("bad count");
        whole = false;
    }
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const bool written = fs.file_exists(m_dataPath) ? fs.buffer_append(m_dataPath, b, bytes)
                                                    : fs.buffer_save_file(m_dataPath, b, true);
    if (!written) VELMORA_REPORT("records not written to " + m_dataPath.text());
    // The queue is emptied even if the write failed. The false result lets the manager mark the
    // whole sort as failed, so the lost records do not end up in a sort that looks finished.
    m_pending.clear();
    return written && whole;
}

bool CMPSort_BinX::sort()
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // A column that never received a record has nothing to sort and gets no index, which counts as
    // success.
    if (!fs.file_exists(m_dataPath)) return true;
    m_offset.clear();
    m_count.clear();
    if (m_bytesPerTrace < CMPSort_Trace::kHeaderBytes) {
        VELMORA_REPORT("bad record length " + std::to_string(m_bytesPerTrace));
        return false;
    }
    bool ok = false;
    const auto in = fs.buffer_read_file(m_dataPath, &ok);
    const int64_t size = fs.file_size(m_dataPath);
    if (!ok || in->length() < static_cast<uint64_t>(size)) {
        VELMORA_REPORT("unreadable column " + m_dataPath.text());
        return false;
    }
    const uint64_t bpt = static_cast<uint64_t>(m_bytesPerTrace);
    const uint64_t count = static_cast<uint64_t>(size) / bpt;  // a remainder is ignored
    // The inverse of recordBytes(): 1044 bytes give 500 samples. Each record's own count has to
    // agree with it.
    const int32_t samples = (m_bytesPerTrace - CMPSort_Trace::kHeaderBytes) / 2;

    // Every record must be one of this sort's; the keys come from the headers.
    std::vector<std::pair<int32_t, int32_t>> keys(count);
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t at = i * bpt;
        const char* problem = nullptr;
        if (in->getInt32At(at) != CMPSort_Trace::kMagic) problem = "Bad magic";
        else if (in->getInt32At(at + 4) != CMPSort_Trace::kVersion) problem = "Version?)";
        else if (in->getInt32At(at + 36) != samples) problem = "bad data";
        if (problem) {
            VELMORA_REPORT(std::string(problem) + ": record " + std::to_string(i) + " of " + m_dataPath.text() +
                           " cannot be sorted");
            return false;
        }
        // Only the keys and an order list are sorted, so the full records are copied just once,
        // into their final place.
        keys[i] = {in->getInt32At(at + 28), in->getInt32At(at + 32)};
    }
    std::vector<uint64_t> order(count);
    std::iota(order.begin(), order.end(), uint64_t(0));
    // The pair compares BinX first and BinY second. A stable sort keeps the traces of one bin in
    // the order in which they were added.
    std::stable_sort(order.begin(), order.end(), [&keys](uint64_t a, uint64_t b) { return keys[a] < keys[b]; });

    auto out = std::make_shared<Buffer>(std::max<uint64_t>(count * bpt, 4));
    bool repeated = false;
    for (uint64_t j = 0; j < count; ++j) {
        const uint64_t i = order[j];
        const int32_t y = keys[i].second;
        // A row starts where BinY differs from the record before. With 1044-byte records of BinY
        // 7, 3, 7 the sorted order is 3, 7, 7: row 3 gets offset 0 and count 1, row 7 gets offset
        // 1044 and count 2.
        if (j == 0 || y != keys[order[j - 1]].second) {
            if (m_count.count(y)) repeated = true;
            if (m_offset.count(y)) repeated = true;
            m_offset[y] = static_cast<int64_t>(j * bpt);
            m_count[y] = 0;
        }
        ++m_count[y];
        MinBinY = std::min(MinBinY, y);
        MaxBinY = std::max(MaxBinY, y);
        std::copy_n(in->data() + i * bpt, bpt, out->data() + j * bpt);
    }
    // Rows met twice come from records of other columns in this file.
    if (repeated) VELMORA_REPORT("bad sort");
    // The records were copied through data(), which does not move the cursor, so it is set to the
    // end of the records by hand before the buffer is saved.
    out->m_position = count * bpt;

    auto index = std::make_shared<Buffer>(4 + 2 * kSortEntryBytes * m_offset.size());
    // Both maps hold the same BinY keys and run through them in ascending order, which gives the
    // two lists the matching order that indexOf() insists on.
    index->putInt32(static_cast<int32_t>(m_offset.size()));
    for (const auto& [y, offset] : m_offset) {
        index->putInt32(y);
        index->putInt64(offset);
    }
    for (const auto& [y, n] : m_count) {
        index->putInt32(y);
        index->putInt64(n);
    }
    // The sorted data go out before the index that describes them. If either write fails, the
    // index is removed and the maps are emptied, so the column claims no rows.
    if (!fs.buffer_save_file(m_dataPath, out, true) || !fs.buffer_save_file(m_sortPath, index, true)) {
        VELMORA_REPORT("column not written " + m_dataPath.text());
        fs.file_remove(m_sortPath);
        m_offset.clear();
        m_count.clear();
        return false;
    }
    return true;
}

int32_t CMPSort_BinX::fold(int32_t binY) const
{
    const auto it = m_count.find(binY);
    return it == m_count.end() ? 0 : static_cast<int32_t>(static_cast<uint32_t>(it->second & 0xffffffff));
}

std::shared_ptr<Gather> CMPSort_BinX::gather(int32_t binY, int32_t samplesPerTrace, float sampleInterval,
                                             std::string& damage)
{
    auto g = std::make_shared<Gather>();
    const int32_t fold = this->fold(binY);
    const auto offset = m_offset.find(binY);
    // A bin without traces is an ordinary answer: the gather is empty and the damage text stays
    // untouched. Damage is set only when the index promises a row that the data file does not
    // deliver.
    if (fold <= 0 || offset == m_offset.end()) return g;

    g->m_sampleInterval = sampleInterval;
    g->m_samplesPerTrace = std::max(samplesPerTrace, 0);
    const int32_t counter = g->headerIndexAdd(Hdr::Trace, Hdr::Counter, kTypeInt64);
    const int32_t connection = g->headerIndexAdd(Hdr::Trace, Hdr::ConnectionID, kTypeInt64);
    const int32_t shot = g->headerIndexAdd(Hdr::Trace, Hdr::ShotID, kTypeInt64);
    const int32_t station = g->headerIndexAdd(Hdr::Trace, Hdr::StationID, kTypeInt64);

    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const uint64_t bpt = static_cast<uint64_t>(std::max(m_bytesPerTrace, 0));
    const uint64_t length = static_cast<uint64_t>(fold) * bpt;
    const std::string row = "row " + std::to_string(binY);
    const int64_t size = fs.file_size(m_dataPath);
    // The file size is asked again because the file may have changed since it was opened.
    // Subtracting the offset from the size, after testing that it fits, avoids a sum that could
    // wrap.
    if (bpt == 0 || offset->second < 0 || size < 0 || static_cast<uint64_t>(offset->second) > static_cast<uint64_t>(size) ||
        length > static_cast<uint64_t>(size) - static_cast<uint64_t>(offset->second)) {
        damage = "does not hold " + row + " (" + std::to_string(size) + " bytes)";
        g->clearTraces();
        return g;
    }
    bool ok = false;
    const auto b = fs.buffer_read_range(m_dataPath, static_cast<uint64_t>(offset->second), length, &ok);
    if (!ok || !b) {
        damage = "could not be read at " + row + ": " + fs.failure_reason(m_dataPath);
        g->clearTraces();
        return g;
    }

    const int32_t n = g->m_samplesPerTrace;
    // Records of fewer than 10 samples hold 10.
    const int32_t expected = std::max(n, static_cast<int32_t>(Array_I16_1D::kMinLength));
    // The number of codes a record has space for. For a sort of 4 samples the record holds 10, so
    // expected and room are both 10 while only the first 4 are decoded.
    const int32_t room = (m_bytesPerTrace - CMPSort_Trace::kHeaderBytes) / 2;
    std::vector<float> values(static_cast<size_t>(n));
    std::vector<int16_t> codes(static_cast<size_t>(std::max(room, 0)));
    // The records are decoded in place: the layout of `CMPSort_Trace`. A
    // record that is not the one its index places there is damage of the
    // column: the rest of the row cannot be trusted.
    for (int32_t i = 0; i < fold; ++i) {
        const uint64_t at = static_cast<uint64_t>(i) * bpt;
        const float scale = b->getFloatAt(at + 40);
        std::string problem;
        if (b->getInt32At(at) != CMPSort_Trace::kMagic) problem = "is of another magic";
        else if (b->getInt32At(at + 4) != CMPSort_Trace::kVersion) problem = "is of another version";
        else if (b->getInt32At(at + 36) != expected)
            problem = "holds " + std::to_string(b->getInt32At(at + 36)) + " samples, not " + std::to_string(expected);
        else if (b->getInt32At(at + 28) != m_binX || b->getInt32At(at + 32) != binY)
            problem = "is of bin (" + std::to_string(b->getInt32At(at + 28)) + ", " +
                      std::to_string(b->getInt32At(at + 32)) + ")";
        else if (!(std::isfinite(scale) && scale > 0.0f)) problem = "has a scale of " + std::to_string(scale);
        // One bad record empties the whole gather, so a caller gets either the complete row or no
        // traces with the reason in the damage text.
        if (!problem.empty()) {
            damage = "has a record " + std::to_string(i) + " of " + row + " that " + problem;
            g->clearTraces();
            return g;
        }
        const auto t = g->newTrace();
        t->m_sampleInterval = sampleInterval;
        t->setHeaderInt64(counter, b->getInt64At(at + 8));
        t->setHeaderInt64(connection, b->getInt32At(at + 16));
        t->setHeaderInt64(shot, b->getInt32At(at + 20));
        t->setHeaderInt64(station, b->getInt32At(at + 24));
        // The scale was checked as finite and positive, yet the inverse of an extremely small one
        // is still infinite; such a trace decodes to zeros.
        const float inverse = 1.0f / scale;
        // A stored index past the record's count gives 0.
        const int32_t stored = std::isfinite(inverse) ? std::min({expected, room, n}) : 0;
        // The codes are copied as bytes into an aligned array, since the record's position in the
        // buffer need not suit an int16 pointer.
        if (stored > 0) std::memcpy(codes.data(), b->data() + at + CMPSort_Trace::kHeaderBytes, 2 * size_t(stored));
        for (int32_t k = 0; k < stored; ++k)
            values[static_cast<size_t>(k)] = static_cast<float>(codes[static_cast<size_t>(k)]) * inverse;
        std::fill(values.begin() + stored, values.end(), 0.0f);
        t->setSamples(n, values.data(), true);
    }

    const int32_t hx = g->headerIndexAdd(Hdr::Trace, Hdr::BinX, kTypeInt64);
    const int32_t hy = g->headerIndexAdd(Hdr::Trace, Hdr::BinY, kTypeInt64);
    // Every record was checked against this bin above, so the same two values hold for all traces.
    for (int32_t i = 0; i < g->traceCount(); ++i) {
        const auto t = g->getTrace(i, false);
        t->setHeaderInt64(hx, m_binX);
        t->setHeaderInt64(hy, binY);
    }
    g->headerCopy_Int64(Hdr::Trace, Hdr::ShotID, Hdr::Shot, Hdr::ShotID);
    g->headerCopy_Int64(Hdr::Trace, Hdr::StationID, Hdr::Station, Hdr::StationID);
    return g;
}

// ---- the sort ----------------------------------------------------------------------------

void CmpSortManager::column_files_remove(const RootPath& place, const std::string& prefix,
                                         const std::vector<std::string>& suffixes)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    for (const auto& suffix : suffixes) {
        std::vector<std::string> names;
        fs.file_list(place, suffix, names);
        for (const auto& name : names) {
            // Only names with nothing but digits between prefix and suffix are removed:
            // "BinX_10000012.data" goes, "BinX_notes.data" stays. The size test makes sure that
            // there is a middle part to look at.
            if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
            if (!allDigits(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()))) continue;
            fs.file_remove(place.child(name));
        }
    }
}

CmpSortManager::CmpSortManager(const RootPath& folder, const std::shared_ptr<ModelGrid>& grid,
                               int32_t samplesPerTrace, float sampleInterval, float minTime)
    : m_folder(folder), m_descriptionPath(folder.child(Hdr::DescriptionFile)),
      m_grid(grid), m_description(std::make_shared<DataStore>()), MinTime(minTime), SamplesPerTrace(samplesPerTrace),
      SampleInterval(sampleInterval), m_building(true)
{
    // The length of a record as it is written.
    auto probe = std::make_shared<Buffer>(100);
    // Writing one trial trace measures the record length instead of computing it, so it follows
    // the real layout. A negative sample count is raised to 0 first because the cast would turn it
    // into a huge length; it is rejected further down.
    CMPSort_Trace(1000, 1000, 1000, 1000, 1000, 1000,
                  std::make_shared<Array_Float_1D>(static_cast<uint64_t>(std::max(samplesPerTrace, 0))))
        .toBuffer(probe);
    BytesPerTrace = static_cast<int32_t>(probe->position());
    std::cout << "CmpSortManager::CmpSortManager BytesPerTrace " << BytesPerTrace << " SamplesPerTrace "
              << SamplesPerTrace << " SampleInterval " << SampleInterval << std::endl;
    if (!grid || samplesPerTrace < 0 || samplesPerTrace > Gather::kMaxSamplesPerTrace ||
        !(std::isfinite(sampleInterval) && sampleInterval > 0.0f)) {
        VELMORA_REPORT("cannot build a CMP sort of " + std::to_string(samplesPerTrace) + " samples" +
                       (grid ? "" : " without a grid"));
        // The object stays usable after a failure, but addGather() then ignores its input and
        // final_sort() returns false without writing a description.
        m_failed = true;
        return;
    }
    if (!VelmoraFileSystem::instance().dir_exists(m_folder)) {
        VELMORA_REPORT("no sort folder " + folder.text());
        m_failed = true;
        return;
    }
    // Appends would mix this sort with the columns of an earlier one.
    column_files_remove(m_folder, "BinX_", {".data", ".sort"});
    // From here until final_sort() succeeds the folder holds no description, so a build that is
    // interrupted leaves nothing that could pass for a finished sort.
    VelmoraFileSystem::instance().file_remove(m_descriptionPath);
}

CmpSortManager::CmpSortManager(const RootPath& folder)
    : m_folder(folder), m_descriptionPath(folder.child(Hdr::DescriptionFile)), m_grid(std::make_shared<ModelGrid>()),
      m_description(std::make_shared<DataStore>())
{
    m_opened = kCmpSort.open(m_folder);
    // Without a whole sort no columns are made, and gather() returns empty gathers for every bin.
    if (!m_opened.whole()) return;
    const SortExtent& e = *m_opened.kept<SortExtent>(Hdr::DescriptionFile);
    m_description = e.record;
    MinBinY = e.minBinY;
    MaxBinY = e.maxBinY;
    MinBinX = e.minBinX;
    MaxBinX = e.maxBinX;
    SamplesPerTrace = e.samples;
    BytesPerTrace = e.bytesPerTrace;
    SampleInterval = e.sampleInterval;
    MinTime = e.minTime;
    // The grid is optional in the description; without it the default grid from the initialiser
    // list stays.
    if (m_description->buffer_exists("Grid")) m_grid = std::make_shared<ModelGrid>(m_description->buffer_get("Grid"));

    if (MinBinX > MaxBinX) {
        // A sort without traces, and so without columns.
        MinBinY = 2147483647;
        MaxBinY = -2147483647 - 1;
        return;
    }
    std::map<int32_t, std::shared_ptr<const CMPSort_Index>> indexes;
    for (const std::string& name : m_opened.names("BinX_*.sort"))
        if (int32_t binX = 0; columnOf(name, ".sort", binX)) indexes[binX] = m_opened.kept<CMPSort_Index>(name);
    // The counter is 64 bits wide because MaxBinX may be the largest int32, where an int32 counter
    // could not step past the end. Every bin in the range gets a column, and those without an
    // index stay empty.
    for (int64_t x = MinBinX; x <= MaxBinX; ++x) {
        const auto binX = static_cast<int32_t>(x);
        const auto index = indexes.find(binX);
        m_columns[binX] = std::make_shared<CMPSort_BinX>(m_folder, binX, BytesPerTrace,
                                                         index == indexes.end() ? nullptr : index->second.get());
    }
}

std::shared_ptr<CMPSort_BinX> CmpSortManager::column(int32_t binX)
{
    // The lookup inserts a null entry for a new BinX, which the next line fills, so columns come
    // into being with their first trace.
    auto& c = m_columns[binX];
    if (!c) c = std::make_shared<CMPSort_BinX>(m_folder, binX, BytesPerTrace);
    return c;
}

void CmpSortManager::addGather(const std::shared_ptr<Gather>& gather)
{
    if (!gather || gather->traceCount() < 1) return;
    // This return has to stay ahead of the dereference below, since a build without a grid is
    // marked as failed and has a null m_grid.
    if (!m_building || m_failed) return;
    const ModelGrid& grid = *m_grid;

    const auto first = gather->getTrace(0, false);
    const auto firstSamples = first->getSamples();
    const int32_t firstCount = firstSamples ? static_cast<int32_t>(firstSamples->length) : 0;
    // The first trace decides for the whole gather: all traces are resampled when its sample
    // count, interval or effective start time differs from the sort's. Otherwise a later trace is
    // resampled only if its own count differs.
    const bool resampleAll = firstCount != SamplesPerTrace ||
                             std::fabs(SampleInterval - first->m_sampleInterval) > kResampleTolerance ||
                             std::fabs(first->m_startTime + first->m_timeShift) > kResampleTolerance;

    CubicArrayInterpolator1D cubic;
    // One array serves all resampled traces. That works because addTrace() encodes the samples
    // before it returns, so the next trace can overwrite them.
    auto resampled = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(SamplesPerTrace));
    bool tooShort = false, offGrid = false;
    Gather_Iterator it(gather);
    while (it.next()) {
        int32_t binX = 0, binY = 0;
        double u = 0.0, v = 0.0;
        grid.fractional(it.m_midpointEasting, it.m_midpointNorthing, u, v);
        if (!binOf(u, binX) || !binOf(v, binY)) {
            offGrid = true;
            continue;
        }
        Trace& t = *it.m_trace;
        auto samples = t.getSamples();
        const int32_t count = samples ? static_cast<int32_t>(samples->length) : 0;
        if (resampleAll || count != SamplesPerTrace) {
            if (count < 4) {
                // Too few samples for the cubic: the trace is kept as zeros.
                tooShort = true;
                resampled->fill(0.0f);
            } else {
                // The cubic is set up on the trace's own time axis, time shift included, and then
                // evaluated from time 0 at the sort's interval.
                cubic.set_array(samples, t.m_startTime + t.m_timeShift, t.m_sampleInterval);
                cubic.fill_array(resampled, 0.0f, SampleInterval);
            }
            samples = resampled;
        }
        column(binX)->addTrace(it.m_counter, static_cast<int32_t>(it.m_connection), it.m_shotID, it.m_stationID,
                               binX, binY, samples);
    }
    if (offGrid) VELMORA_REPORT("addGather: traces without a midpoint left out");
    if (tooShort) VELMORA_REPORT("addGather: traces of fewer than 4 samples stored as zeros");
}

void CmpSortManager::flush(int32_t threshold)
{
    // The threshold applies to each column by itself. A failed column does not stop the others
    // from being written, but it marks the sort as failed for good.
    for (auto& [x, c] : m_columns)
        if (!c->flush(threshold)) m_failed = true;
}

bool CmpSortManager::final_sort()
{
    if (!m_building) return false;
    const size_t total = m_columns.size();
    size_t done = 0;
    for (auto& [x, c] : m_columns) {
        // The queue has to be on disk before sorting because sort() works from the file alone. A
        // column that cannot be flushed is not sorted.
        if (!c->flush(0) || !c->sort()) m_failed = true;
        // A column without rows must not widen the BinY range, while its BinX still counts below.
        if (!c->m_count.empty()) {
            MinBinY = std::min(MinBinY, c->MinBinY);
            MaxBinY = std::max(MaxBinY, c->MaxBinY);
        }
        MinBinX = std::min(MinBinX, x);
        MaxBinX = std::max(MaxBinX, x);
        ++done;
        std::cout << "CmpSortManager::final_sort " << done << " of " << total << " MinBinX " << MinBinX
                  << " MaxBinX " << MaxBinX << " MinBinY " << MinBinY << " MaxBinY " << MaxBinY << std::endl;
    }
    DataStore& d = *m_description;
    d.value_set_int("MinBinY", MinBinY);
    d.value_set_int("MaxBinY", MaxBinY);
    d.value_set_int("MinBinX", MinBinX);
    d.value_set_int("MaxBinX", MaxBinX);
    d.value_set_int(Hdr::SamplesPerTrace, SamplesPerTrace);
    d.value_set_int("BytesPerTrace", BytesPerTrace);
    d.value_set_double(Hdr::SampleInterval, SampleInterval);
    d.value_set_double(Hdr::MinTime, MinTime);
    auto grid = std::make_shared<Buffer>(1000);
    if (m_grid) m_grid->serialize(grid);
    d.buffer_set("Grid", grid);
    if (m_failed) {
        // Without its description the folder is not taken for a finished sort.
        VELMORA_REPORT("the CMP sort is incomplete, no description written: " + m_folder.text());
        return false;
    }
    if (!VelmoraFileSystem::instance().dataStore_save(m_descriptionPath, m_description)) {
        VELMORA_REPORT("description not written " + m_descriptionPath.text());
        m_failed = true;
    }
    return !m_failed;
}

std::shared_ptr<Gather> CmpSortManager::gather(int32_t inl, int32_t crossline)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto it = m_columns.find(inl);
    std::string damage;
    // BinX is the inline and BinY the crossline. An unknown inline, or a sort that did not open
    // whole, gives an empty gather instead of null.
    auto g = it == m_columns.end() || !m_opened.whole()
                 ? std::make_shared<Gather>()
                 : it->second->gather(crossline, SamplesPerTrace, SampleInterval, damage);
    // Damage can only come from an existing column, so the iterator is valid here.
    if (!damage.empty()) m_opened.damaged(it->second->m_dataPath.name(), damage);
    // The bin is noted on empty gathers too, so the caller can tell which one was asked for.
    g->m_options->value_set(Hdr::Plane, Hdr::CMP);
    g->m_options->value_set_int(Hdr::Inline, inl);
    g->m_options->value_set_int(Hdr::Crossline, crossline);
    return g;
}

}  // namespace Tarnwick
