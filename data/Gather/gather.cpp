/*
 * Keeps seismic traces in memory together with a dictionary that maps (table, column) names to
 * slots in the traces' header rows. A caller looks a slot up once and then reads or writes it
 * trace by trace; rows grow on demand. A trace holds raw samples and working samples, the latter
 * derived from the former through the polarity. The trace list may be longer than the trace count,
 * and the surplus entries are spares that later calls reuse. A recursive mutex guards list, count
 * and slot creation, while parallel passes work on plain trace pointers.
 */
#include "data/Gather/gather.h"

#include "data/Gather/gather_headers.h"
#include "data/Gather/gather_iterator.h"
#include "data/Shared/arrayinterpolator1d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/workerpool.h"
#include "data/Shared/hdr.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <limits>
#include <new>
#include <set>

namespace Tarnwick {

namespace {

const char* kSource = "data/Gather/gather";

// Smallest sizes of the nested records, for bounding stored counts by the
// bytes that remain.
constexpr uint64_t kStringBytes = 8;
// Magic, length, no cells, then the common array header (version, two empty
// strings, attribute, text count).
constexpr uint64_t kArrayBytes = 8 + 4 + 8 + 8 + 4 + 4;
// Magic, index and value type make 12 bytes, and two empty strings 16, so an entry takes at least
// 28. A size set too large here would make count() refuse good records.
constexpr uint64_t kEntryBytes = 12 + 2 * kStringBytes;
// The 16 bytes are the magic and three floats, the 12 are the flag count, the array count and the
// polarity. With three arrays of at least 36 bytes a trace takes 136 or more.
constexpr uint64_t kTraceBytes = 16 + 3 * kArrayBytes + 12;
constexpr uint64_t kFlagBytes = kStringBytes + 2;
constexpr uint64_t kNamedArrayBytes = kStringBytes + kArrayBytes;
constexpr uint64_t kMarkBytes = 4;
constexpr int32_t kArrayVersion = 1000;

int64_t errorCount()
{
    return ErrorReporter::instance().errorCount();
}

// The descriptive fields of an array, as its record keeps them.
template <typename A>
std::shared_ptr<A> withFieldsOf(std::shared_ptr<A> c, const A& a)
{
    // Sample arrays seldom carry texts: the empty ones are not assigned.
    if (!a.name.empty() || !c->name.empty()) c->name = a.name;
    c->attribute = a.attribute;
    if (!a.label.empty() || !c->label.empty()) c->label = a.label;
    if (!a.texts.empty() || !c->texts.empty()) c->texts = a.texts;
    return c;
}

// A deep copy of an array with its descriptive fields.
template <typename A>
std::shared_ptr<A> copyArray(const std::shared_ptr<A>& a)
{
    if (!a) return nullptr;
    return withFieldsOf(a->clone(), *a);
}

// The same as copyArray and as an array of the same length and descriptive
// fields with unset cells, each in one allocation with its cells: a copy of
// a gather makes thousands of them.
template <typename A>
std::shared_ptr<A> inlineCopy(const std::shared_ptr<A>& a)
{
    if (!a) return nullptr;
    auto c = A::withInlineCells(a->length);
    copy_bytes(c->m_data, a->m_data, a->length * sizeof(*a->m_data));
    return withFieldsOf(std::move(c), *a);
}

std::shared_ptr<Array_Float_1D> unsetCopy(const std::shared_ptr<Array_Float_1D>& a)
{
    return withFieldsOf(Array_Float_1D::withInlineCells(a->length), *a);
}

// Bytes of a 1-D array record: magic, length, cells, common header.
uint64_t arrayRecordBytes(const Array_Base& a, uint64_t cells, uint64_t cellBytes)
{
    // Must agree with what the array writes. For 1000 floats without texts: 8 + 4000 + 4 + 16 + 8
    // = 4036 bytes, that is kArrayBytes plus the cells.
    uint64_t n = 8 + cells * cellBytes + 4 + 2 * kStringBytes + a.name.size() + a.label.size() + 8;
    for (const auto& t : a.texts) n += kStringBytes + t.size();
    return n;
}

bool isKeyColumn(const std::string& c)
{
    // compare(0, 4, "Pick") tests a prefix, so "Pick_A" counts as a key column and "MyPick" does
    // not. header_trace_table uses this to leave out the other columns when asked for key columns.
    return c == Hdr::MarineDX || c == Hdr::MarineDY || c == Hdr::ShotID || c == Hdr::StationID ||
           c == Hdr::Counter || c == Hdr::Channel || c.compare(0, 6, "Marine") == 0 ||
           c.compare(0, 4, "Pick") == 0;
}

// Header column, in the Temp table, in which header_trace_table stores a trace's index.
// header_column_from_table matches it with a table column of the same name to find the trace of a
// row.
const char* kLinkColumn = Hdr::TableGatherConn;

}  // namespace

// ============================================================================
// Bounded reading of the gather records
// ============================================================================

// Reads the nested gather records from one buffer. Every fixed field and
// every stored count is checked against the bytes that remain before it is
// read, so nothing is read past the end; the first problem of a record is
// reported once, and nested readers that reported their own problem are not
// reported again.
struct GatherRecordReader {
    // Binds a reference to the buffer, so the pointer must not be null; the constructors that make
    // a reader test it first. Nested readers share the buffer and its position.
    explicit GatherRecordReader(const std::shared_ptr<Buffer>& buffer) : m_ptr(buffer), m_buffer(*buffer) {}

    bool fail(const char* message, uint32_t line)
    {
        // Reports the first problem of this reader and stays silent afterwards. A null message
        // marks the failure without a report. The result is false so that a caller can fail and
        // return in one statement.
        if (!m_failed && message) ErrorReporter::instance().report(message, line, kSource);
        m_failed = true;
        return false;
    }
    // A nested reader failed: report unless it reported since `before`.
    bool nestedFail(int64_t before, uint32_t line)
    {
        return fail(errorCount() > before ? nullptr : "Bad record", line);
    }
    bool need(uint64_t bytes, uint32_t line)
    {
        return m_buffer.remaining() >= bytes || fail("Bad record length", line);
    }
    bool int32(int32_t& v)
    {
        if (!need(4, __LINE__)) return false;
        v = m_buffer.getInt32();
        return true;
    }
    bool int16(int16_t& v)
    {
        if (!need(2, __LINE__)) return false;
        v = m_buffer.getInt16();
        return true;
    }
    bool float32(float& v)
    {
        if (!need(4, __LINE__)) return false;
        v = m_buffer.getFloat();
        return true;
    }
    // A stored count, each item taking at least `itemBytes`.
    bool count(int32_t& n, uint64_t itemBytes)
    {
        if (!int32(n)) return false;
        // Dividing the remaining bytes avoids the overflow that n * itemBytes could have. With 280
        // bytes left and 28 per entry, a count of 10 passes and 11 fails, so the later reserve
        // stays within the size of the record.
        if (n < 0 || static_cast<uint64_t>(n) > m_buffer.remaining() / itemBytes) return fail("Bad count", __LINE__);
        return true;
    }
    bool string(std::string& out)
    {
        if (!need(kStringBytes, __LINE__)) return false;
        // Magic and length are peeked at without moving the position, so getStdString runs on a
        // record known to fit. The subtraction below cannot go under zero, since need() has shown
        // that 8 bytes are there.
        const uint64_t at = m_buffer.m_position;
        const int32_t magic = m_buffer.getInt32At(at);
        const int32_t n = m_buffer.getInt32At(at + 4);
        if (magic != Buffer::kStringMagic) return fail("Bad string record", __LINE__);
        if (n < 0 || static_cast<uint64_t>(n) > m_buffer.remaining() - kStringBytes)
            return fail("Bad record length", __LINE__);
        out = m_buffer.getStdString();
        return true;
    }
    // A 1-D array record. Its cells and header version are looked at first,
    // so that a record the array reader would refuse is refused here.
    template <typename A>
    bool array(std::shared_ptr<A>& out, uint64_t cellBytes)
    {
        if (!need(kArrayBytes, __LINE__)) return false;
        const uint64_t at = m_buffer.m_position;
        if (m_buffer.getInt32At(at) != A::kMagic) return fail("Bad array record", __LINE__);
        // A negative length counts as no cells. With 4036 bytes left, (4036 - 36) / 4 allows 1000
        // floats. The array's format number follows the cells, so it can be looked at only after
        // the cell count is bounded.
        const int32_t n = m_buffer.getInt32At(at + 4);
        const uint64_t cells = n > 0 ? static_cast<uint64_t>(n) : 0;
        if (cells > (m_buffer.remaining() - kArrayBytes) / cellBytes) return fail("Bad record length", __LINE__);
        if (m_buffer.getInt32At(at + 8 + cells * cellBytes) != kArrayVersion)
            return fail("Bad array record", __LINE__);
        const int64_t before = errorCount();
        out = std::make_shared<A>(m_ptr);
        if (!out->record_ok()) return nestedFail(before, __LINE__);
        return true;
    }

    std::shared_ptr<Buffer> m_ptr;
    Buffer& m_buffer;
    bool m_failed = false;
    // The record is of another version and was passed over without a report.
    bool m_skipped = false;
};

// ============================================================================
// GatherDictionaryEntry
// ============================================================================

GatherDictionaryEntry::GatherDictionaryEntry(const std::string& table, const std::string& column, int32_t index,
                                             int32_t valueType)
    : m_table(table), m_column(column), m_index(index), m_valueType(valueType)
{
}

GatherDictionaryEntry::GatherDictionaryEntry(const std::shared_ptr<Buffer>& buffer)
{
    if (!buffer) {
        VELMORA_REPORT("0");
        m_recordOk = false;
        return;
    }
    GatherRecordReader reader(buffer);
    if (!read(reader)) {
        *this = GatherDictionaryEntry();
        // Set after the assignment above, which would otherwise overwrite it with a new entry's
        // value.
        m_recordOk = false;
    }
}

bool GatherDictionaryEntry::read(GatherRecordReader& reader)
{
    int32_t magic = 0;
    if (!reader.int32(magic)) return false;
    if (magic != kMagic) return reader.fail("magic != 74092", __LINE__);
    // && stops at the first failure and keeps the order toBuffer writes: index, value type, table,
    // column. A change of order is needed in both places.
    return reader.int32(m_index) && reader.int32(m_valueType) && reader.string(m_table) && reader.string(m_column);
}

void GatherDictionaryEntry::toBuffer(const std::shared_ptr<Buffer>& buffer) const
{
    if (!buffer) {
        VELMORA_REPORT("null");
        return;
    }
    Buffer& b = *buffer;
    b.putInt32(kMagic);
    b.putInt32(m_index);
    b.putInt32(m_valueType);
    b.putStdString(m_table);
    b.putStdString(m_column);
}

// ============================================================================
// GatherDictionary
// ============================================================================

GatherDictionary::GatherDictionary(const std::shared_ptr<Buffer>& buffer)
{
    if (!buffer) {
        VELMORA_REPORT("0");
        m_recordOk = false;
        return;
    }
    GatherRecordReader reader(buffer);
    if (!read(reader)) {
        m_entries.clear();
        m_recordOk = false;
    }
}

bool GatherDictionary::read(GatherRecordReader& reader)
{
    m_entries.clear();
    int32_t magic = 0;
    if (!reader.int32(magic)) return false;
    if (magic != kMagic) return reader.fail("magic != 643728", __LINE__);
    int32_t n = 0;
    if (!reader.count(n, kEntryBytes)) return false;
    m_entries.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        std::shared_ptr<GatherDictionaryEntry> entry(new GatherDictionaryEntry());
        if (!entry->read(reader)) return false;
        // The slot of an entry is its position, whatever the record says.
        entry->m_index = i;
        m_entries.push_back(std::move(entry));
    }
    return true;
}

// Folds value types into the three the dictionary gives new entries: 0 to 2 become 1, 3 stays 3,
// and the rest, such as 7 or -1, become 6. The table methods below treat types under 4 as
// integers.
int32_t GatherDictionary::mapValueType(int32_t valueType)
{
    if (valueType >= 0 && valueType <= 2) return 1;
    if (valueType == 3) return 3;
    return 6;
}

bool GatherDictionary::exists(const std::string& table, const std::string& column) const
{
    return index(table, column) != kNoIndex;
}

int32_t GatherDictionary::index(const std::string& table, const std::string& column) const
{
    // A linear search in which the first match wins. Loops over traces should therefore look a
    // slot up once beforehand.
    const size_t n = m_entries.size();
    for (size_t i = 0; i < n; ++i) {
        const GatherDictionaryEntry& e = *m_entries[i];
        if (e.m_column == column && e.m_table == table) return static_cast<int32_t>(i);
    }
    return kNoIndex;
}

void GatherDictionary::indices(const std::string* tables, const std::string* columns, int32_t count,
                               int32_t* found) const
{
    // One pass over the entries serves count names. The inner loop does not stop at a match, so a
    // name asked for twice gets its slot in both places, and left ends the pass once nothing is
    // open. found must have room for count values.
    std::fill(found, found + count, kNoIndex);
    int32_t left = count;
    const size_t n = m_entries.size();
    for (size_t i = 0; i < n && left > 0; ++i) {
        const GatherDictionaryEntry& e = *m_entries[i];
        for (int32_t k = 0; k < count; ++k)
            if (found[k] == kNoIndex && e.m_column == columns[k] && e.m_table == tables[k]) {
                found[k] = static_cast<int32_t>(i);
                --left;
            }
    }
}

int32_t GatherDictionary::addEntry(const std::string& table, const std::string& column, int32_t valueType)
{
    // An existing entry keeps its own type: a column stored as 3 and asked for with 6 stays 3.
    // valueType matters for a new entry alone.
    const int32_t i = index(table, column);
    return i != kNoIndex ? i : appendEntry(table, column, valueType);
}

int32_t GatherDictionary::appendEntry(const std::string& table, const std::string& column, int32_t valueType)
{
    // Does not look for duplicates, so the caller must know the name is absent; index() would
    // never reach a second entry of the same name. The new slot is the old entry count.
    const auto position = static_cast<int32_t>(m_entries.size());
    m_entries.push_back(std::make_shared<GatherDictionaryEntry>(table, column, position, mapValueType(valueType)));
    return position;
}

int32_t GatherDictionary::addEntryType(const std::string& table, const std::string& column, int32_t valueType)
{
    return m_entries[static_cast<size_t>(addEntry(table, column, valueType))]->m_valueType;
}

int32_t GatherDictionary::findIndex(const std::shared_ptr<Gather>& gather, const std::string& table,
                                    const std::string& column, int32_t valueType)
{
    if (!gather) return kNoIndex;
    // Goes through the gather rather than its dictionary, so that search and append happen under
    // the gather's lock.
    return gather->headerIndexAdd(table, column, valueType);
}

std::vector<std::string> GatherDictionary::columnNames(const std::string& table) const
{
    std::vector<std::string> names;
    for (const auto& e : m_entries)
        if (e->m_table == table) names.push_back(e->m_column);
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::shared_ptr<GatherDictionaryEntry>> GatherDictionary::entriesOfTable(const std::string& table) const
{
    std::vector<std::shared_ptr<GatherDictionaryEntry>> out;
    for (const auto& e : m_entries)
        if (e->m_table == table) out.push_back(e);
    return out;
}

std::vector<std::string> GatherDictionary::tableNames() const
{
    std::vector<std::string> names;
    // Keeps the order of first appearance; the set serves only to spot names already taken.
    std::set<std::string> met;
    for (const auto& e : m_entries)
        if (met.insert(e->m_table).second) names.push_back(e->m_table);
    return names;
}

std::vector<std::string> GatherDictionary::pickColumns() const
{
    std::vector<std::string> names;
    for (const auto& e : m_entries)
        if (e->m_table == Hdr::Trace && e->m_column.compare(0, 5, "Pick_") == 0) names.push_back(e->m_column);
    std::sort(names.begin(), names.end());
    return names;
}

bool GatherDictionary::equals(const std::shared_ptr<GatherDictionary>& other) const
{
    if (!other || other->m_entries.size() != m_entries.size()) return false;
    // Compares names position by position and leaves value types out. Equal dictionaries thus mean
    // equal slots, which lets append copy header rows without translating them.
    for (size_t k = 0; k < m_entries.size(); ++k) {
        const GatherDictionaryEntry& a = *m_entries[k];
        const GatherDictionaryEntry& b = *other->m_entries[k];
        if (a.m_table != b.m_table || a.m_column != b.m_column) return false;
    }
    return true;
}

std::shared_ptr<GatherDictionary> GatherDictionary::copy() const
{
    // The same content as a record round trip: every entry at its position.
    auto c = std::make_shared<GatherDictionary>();
    // New entry objects are made instead of sharing the old ones, so a change to an entry in one
    // dictionary does not reach the other.
    c->m_entries.reserve(m_entries.size());
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const GatherDictionaryEntry& e = *m_entries[i];
        c->m_entries.push_back(
            std::make_shared<GatherDictionaryEntry>(e.m_table, e.m_column, static_cast<int32_t>(i), e.m_valueType));
    }
    return c;
}

void GatherDictionary::truncate(int32_t count)
{
    // Can shorten the dictionary but not lengthen it. The remaining entries keep their slots;
    // header cells of the dropped slots stay in the traces.
    if (count >= 0 && static_cast<size_t>(count) < m_entries.size()) m_entries.resize(static_cast<size_t>(count));
}

void GatherDictionary::toBuffer(const std::shared_ptr<Buffer>& buffer) const
{
    if (!buffer) {
        VELMORA_REPORT("null");
        return;
    }
    buffer->putInt32(kMagic);
    buffer->putInt32(static_cast<int32_t>(m_entries.size()));
    for (const auto& e : m_entries) e->toBuffer(buffer);
}

// ============================================================================
// Trace
// ============================================================================

Trace::Trace(int32_t sampleCount, int32_t headerCount, float startTime, float sampleInterval)
    : m_samples(std::make_shared<Array_Float_1D>(static_cast<uint64_t>(std::max(sampleCount, 0)))),
      m_headers(std::make_shared<Array_Double_1D>(static_cast<uint64_t>(std::max(headerCount, kInitialHeaders)))),
      m_startTime(startTime),
      m_sampleInterval(sampleInterval)
{
}

Trace::Trace(std::shared_ptr<Array_Float_1D> samples, std::shared_ptr<Array_Double_1D> headers, float startTime,
             float sampleInterval)
    : m_samples(samples ? std::move(samples) : std::make_shared<Array_Float_1D>(0)),
      m_headers(headers ? std::move(headers)
                        : std::make_shared<Array_Double_1D>(static_cast<uint64_t>(kInitialHeaders))),
      m_startTime(startTime),
      m_sampleInterval(sampleInterval)
{
}

Trace::Trace(const std::shared_ptr<Buffer>& buffer)
{
    // read() adds flags and named arrays to what is there, so the trace is brought to a known
    // state first, and again after a failure.
    makeEmpty();
    if (!buffer) {
        VELMORA_REPORT("0");
        m_recordOk = false;
        return;
    }
    GatherRecordReader reader(buffer);
    if (!read(reader)) {
        makeEmpty();
        m_recordOk = false;
    }
}

void Trace::makeEmpty()
{
    m_samples.reset();
    m_workingSamples.reset();
    m_headers = std::make_shared<Array_Double_1D>(static_cast<uint64_t>(kInitialHeaders));
    m_startTime = 0.0f;
    m_timeShift = 0.0f;
    m_sampleInterval = 4.0f;
    m_polarity = 1;
    m_arrays.clear();
    m_flags.clear();
    m_interpolator.reset();
}

bool Trace::read(GatherRecordReader& reader)
{
    int32_t magic = 0;
    if (!reader.int32(magic)) return false;
    if (magic != kMagic) return reader.fail("magic != 123098", __LINE__);
    if (!reader.float32(m_startTime) || !reader.float32(m_timeShift) || !reader.float32(m_sampleInterval))
        return false;
    if (!reader.array(m_samples, sizeof(float)) || !reader.array(m_workingSamples, sizeof(float)) ||
        !reader.array(m_headers, sizeof(double)))
        return false;
    // One counter serves both lists. The flag count is bounded by 10 bytes a flag, the array count
    // by 44 bytes a named array. A name stored twice keeps its last value.
    int32_t n = 0;
    if (!reader.count(n, kFlagBytes)) return false;
    for (int32_t i = 0; i < n; ++i) {
        std::string name;
        int16_t value = 0;
        if (!reader.string(name) || !reader.int16(value)) return false;
        m_flags[name] = value != 0;
    }
    if (!reader.count(n, kNamedArrayBytes)) return false;
    for (int32_t i = 0; i < n; ++i) {
        std::string name;
        std::shared_ptr<Array_Float_1D> values;
        if (!reader.string(name) || !reader.array(values, sizeof(float))) return false;
        m_arrays[name] = std::move(values);
    }
    return reader.int32(m_polarity);
}

int64_t Trace::roundedInt64(double x)
{
    if (std::isnan(x)) return -9999;
    // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
    const double r = x >= 0.0 ? std::floor(x + 0.5) : -std::floor(0.5 - x);
    // As a double this constant is 2^63, one more than int64 can hold, so the test needs >= to
    // keep the cast below in range.
    if (r >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (r <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(r);
}

int32_t Trace::roundedInt32(double x)
{
    // Limits in 64 bits before narrowing, so 3e9 ends at 2147483647 instead of wrapping.
    const int64_t r = nearestInt64(x);
    if (r > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (r < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(r);
}

double Trace::getHeader(int32_t slot)
{
    if (slot < 0) {
        VELMORA_REPORT("Bad index");
        return kBadHeader;
    }
    if (!m_headers) m_headers = std::make_shared<Array_Double_1D>(static_cast<uint64_t>(kInitialHeaders));
    // Even a read may lengthen the row, for instance when a column was added after the trace was
    // made, so this method is not const and a pointer into the row may not outlive the call. The
    // kHeaderGrowth extra cells save an extension for each new slot that follows.
    if (static_cast<uint64_t>(slot) >= m_headers->length)
        m_headers->extend(static_cast<uint64_t>(slot) + kHeaderGrowth);
    return m_headers->m_data[slot];
}

void Trace::setHeader(int32_t slot, double value)
{
    if (slot < 0) {
        VELMORA_REPORT("Bad index");
        return;
    }
    if (!m_headers) m_headers = std::make_shared<Array_Double_1D>(static_cast<uint64_t>(kInitialHeaders));
    if (static_cast<uint64_t>(slot) >= m_headers->length)
        m_headers->extend(static_cast<uint64_t>(slot) + kHeaderGrowth);
    m_headers->m_data[slot] = value;
    m_headers->minmax_stale = true;
}

double Trace::headerOr(int32_t slot) const
{
    // Reads without growing the row or reporting. append uses it so that the source's header rows
    // stay as they are.
    if (slot < 0 || !m_headers || static_cast<uint64_t>(slot) >= m_headers->length) return kGrownHeader;
    return m_headers->m_data[slot];
}

std::shared_ptr<Array_Float_1D> Trace::getSamples()
{
    // Hands out the trace's own array, not a copy: a caller that writes into it changes the trace,
    // and a later prepareSamples overwrites it in place when the lengths match.
    if (!m_workingSamples) prepareSamples();
    return m_workingSamples;
}

// Derives the working samples as the raw ones times the polarity. Without raw samples both arrays
// are made with 10 cells.
void Trace::prepareSamples()
{
    if (!m_samples) {
        m_samples = std::make_shared<Array_Float_1D>(10);
        m_workingSamples = std::make_shared<Array_Float_1D>(10);
        return;
    }
    bool copied = false;
    // A missing or differently long array is replaced by a clone; otherwise the cells are
    // rewritten in place and holders of the array see the new values. copied saves a second copy
    // at positive polarity.
    if (!m_workingSamples || m_workingSamples->length != m_samples->length) {
        m_workingSamples = m_samples->clone();
        copied = true;
    }
    if (m_polarity != -1) m_polarity = 1;
    const uint64_t n = m_samples->length;
    float* w = m_workingSamples->m_data;
    const float* s = m_samples->m_data;
    if (m_polarity == 1) {
        if (!copied && w != s && n) copy_bytes(w, s, n * sizeof(float));
    } else {
        // Reads from the raw samples, not from the working ones, so repeated calls do not flip the
        // sign back and forth.
        for (uint64_t k = 0; k < n; ++k) w[k] = -s[k];
    }
    m_workingSamples->minmax_stale = true;
}

void Trace::setSampleArray(const std::shared_ptr<Array_Float_1D>& samples)
{
    if (!samples) return;
    // Equal lengths copy the cells and keep the array object with its descriptive fields; other
    // lengths take a clone. The caller can go on using an array of its own afterwards, as
    // form_traces does with its sum.
    if (m_samples && m_samples->length == samples->length) {
        if (m_samples != samples && samples->length)
            copy_bytes(m_samples->m_data, samples->m_data, samples->length * sizeof(float));
        m_samples->minmax_stale = true;
    } else {
        m_samples = samples->clone();
    }
    prepareSamples();
}

void Trace::storeWorkingSamples(const std::shared_ptr<Array_Float_1D>& samples)
{
    if (!samples) return;
    const uint64_t n = samples->length;
    if (!m_samples || m_samples->length != n) m_samples = std::make_shared<Array_Float_1D>(n);
    if (m_polarity != -1) m_polarity = 1;
    float* s = m_samples->m_data;
    const float* w = samples->m_data;
    if (m_polarity == 1) {
        if (n && s != w) std::memcpy(s, w, n * sizeof(float));
    } else {
        for (uint64_t k = 0; k < n; ++k) s[k] = -w[k];
    }
    m_samples->minmax_stale = true;
    prepareSamples();
}

double Trace::memoryBytes(double samples)
{
    // An estimate: 8 bytes a sample cover the raw and the working float, so 1000 samples count
    // 8000 bytes on top of the object and its initial header row.
    return static_cast<double>(sizeof(Trace)) + 8.0 * kInitialHeaders + 8.0 * std::max(0.0, samples);
}

void Trace::setSamples(int64_t count, const float* values, bool resize)
{
    const uint64_t n = count > 0 ? static_cast<uint64_t>(count) : 0;
    if (!m_samples) m_samples = std::make_shared<Array_Float_1D>(n);
    m_samples->set_data(n, values, resize);
    prepareSamples();
}

std::shared_ptr<ArrayInterpolator1D> Trace::interpolator()
{
    // Built on first use and then kept. resample and append drop the kept one after changing a
    // trace's times, so that the next call builds it anew.
    if (!m_interpolator) resetInterpolator();
    return m_interpolator;
}

void Trace::resetInterpolator()
{
    auto linear = std::make_shared<LinearArrayInterpolator1D>();
    // Works on the polarity-corrected samples; the first of them lies at start time plus time
    // shift.
    linear->set_array(getSamples(), m_startTime + m_timeShift, m_sampleInterval);
    m_interpolator = linear;
}

float Trace::endTime() const
{
    // This is one interval past the last sample: start 0, interval 4 and 1000 samples give 4000,
    // while the last sample lies at 3996.
    const auto count = static_cast<float>(m_samples ? m_samples->length : 0);
    return m_timeShift + m_startTime + m_sampleInterval * count;
}

float Trace::maxAbsAmplitude()
{
    if (!m_samples) prepareSamples();
    m_samples->update_min_max();
    // The largest magnitude is found from the two extremes: -7 and 5 give max(5, 7) = 7. The
    // extremes are refreshed first because they may be stale.
    return std::max(m_samples->max_value, -m_samples->min_value);
}

float Trace::maxAbsWorkingAmplitude()
{
    const std::shared_ptr<Array_Float_1D> x = getSamples();
    x->update_min_max();
    return std::max(x->max_value, -x->min_value);
}

bool Trace::getFlag(const std::string& name, bool defaultValue)
{
    // Asking stores the default under a name not yet present, so a later call with another default
    // gets the first one. This is a write, which matters when several threads use one trace.
    return m_flags.emplace(name, defaultValue).first->second;
}

std::shared_ptr<Array_Float_1D> Trace::array(const std::string& name)
{
    const uint64_t n = m_samples ? m_samples->length : 10;
    // An array whose length differs from the raw samples is replaced, and its old values are lost.
    // The 10 used without samples matches prepareSamples.
    std::shared_ptr<Array_Float_1D>& slot = m_arrays[name];
    if (!slot || slot->length != n) slot = std::make_shared<Array_Float_1D>(n);
    return slot;
}

void Trace::setArray(const std::string& name, const std::shared_ptr<Array_Float_1D>& values)
{
    if (values) m_arrays[name] = values;
}

std::shared_ptr<Trace> Trace::copy(bool workingSamples)
{
    // Starts from a blank trace, so that what copyInto leaves out has its initial value. With
    // workingSamples false the working cells are unset and the caller must write them.
    auto t = std::make_shared<Trace>(Blank{});
    copyInto(*t, nullptr, nullptr, nullptr, workingSamples);
    return t;
}

namespace {

// `kept` (an array of the source's length, in the state of a new one) made
// what inlineCopy makes of the source, or that copy itself without one.
template <typename A>
std::shared_ptr<A> copyOver(std::shared_ptr<A> kept, const std::shared_ptr<A>& source)
{
    if (!kept) return inlineCopy(source);
    copy_bytes(kept->m_data, source->m_data, source->length * sizeof(*source->m_data));
    return withFieldsOf(std::move(kept), *source);
}

// The same with the cells left as they are: those of unsetCopy, for a
// caller that writes them.
std::shared_ptr<Array_Float_1D> unsetOver(std::shared_ptr<Array_Float_1D> kept,
                                          const std::shared_ptr<Array_Float_1D>& source)
{
    if (!kept) return unsetCopy(source);
    return withFieldsOf(std::move(kept), *source);
}

}  // namespace

// Writes this trace into t, using the passed arrays where given and new ones otherwise. t must be
// freshly made: named arrays are added to those it has, and alignment times, key pair and sort
// keys are not touched.
void Trace::copyInto(Trace& t, std::shared_ptr<Array_Float_1D> samples, std::shared_ptr<Array_Float_1D> working,
                     std::shared_ptr<Array_Double_1D> headers, bool workingSamples)
{
    // The same content as a record round trip, made without one.
    if (!m_samples || !m_workingSamples) prepareSamples();
    t.m_samples = copyOver(std::move(samples), m_samples);
    // Without workingSamples the array has the right length and descriptive fields, but its cells
    // hold no defined values until the caller fills them.
    if (!workingSamples) t.m_workingSamples = unsetOver(std::move(working), m_workingSamples);
    else t.m_workingSamples = copyOver(std::move(working), m_workingSamples);
    t.m_headers = m_headers ? copyOver(std::move(headers), m_headers)
                            : std::make_shared<Array_Double_1D>(static_cast<uint64_t>(kInitialHeaders));
    t.m_startTime = m_startTime;
    t.m_timeShift = m_timeShift;
    t.m_sampleInterval = m_sampleInterval;
    t.m_flags = m_flags;
    for (const auto& [name, values] : m_arrays)
        if (values) t.m_arrays[name] = copyArray(values);
    t.m_polarity = m_polarity;
}

uint64_t Trace::recordBytes()
{
    if (!m_samples || !m_workingSamples) prepareSamples();
    if (!m_headers) m_headers = std::make_shared<Array_Double_1D>(static_cast<uint64_t>(kInitialHeaders));
    // Has to follow toBuffer field by field, because Gather::toBuffer sizes the buffer from it. 16
    // is the magic and three floats, 12 the two counts and the polarity.
    uint64_t n = 16 + arrayRecordBytes(*m_samples, m_samples->length, sizeof(float)) +
                 arrayRecordBytes(*m_workingSamples, m_workingSamples->length, sizeof(float)) +
                 arrayRecordBytes(*m_headers, m_headers->length, sizeof(double)) + 12;
    for (const auto& entry : m_flags) n += kStringBytes + entry.first.size() + 2;
    for (const auto& [name, values] : m_arrays)
        if (values) n += kStringBytes + name.size() + arrayRecordBytes(*values, values->length, sizeof(float));
    return n;
}

void Trace::toBuffer(const std::shared_ptr<Buffer>& buffer)
{
    if (!buffer) {
        VELMORA_REPORT("null");
        return;
    }
    if (!m_samples || !m_workingSamples) prepareSamples();
    if (!m_headers) m_headers = std::make_shared<Array_Double_1D>(static_cast<uint64_t>(kInitialHeaders));
    Buffer& b = *buffer;
    b.putInt32(kMagic);
    b.putFloat(m_startTime);
    b.putFloat(m_timeShift);
    b.putFloat(m_sampleInterval);
    m_samples->serialize(buffer);
    m_workingSamples->serialize(buffer);
    m_headers->serialize(buffer);
    b.putInt32(static_cast<int32_t>(m_flags.size()));
    for (const auto& [name, value] : m_flags) {
        b.putStdString(name);
        b.putInt16(value ? 1 : 0);
    }
    // Null arrays are not written, so those present are counted first; the count must match what
    // follows or the reader would lose its place.
    int32_t arrays = 0;
    for (const auto& entry : m_arrays)
        if (entry.second) ++arrays;
    b.putInt32(arrays);
    for (const auto& [name, values] : m_arrays) {
        if (!values) continue;
        b.putStdString(name);
        values->serialize(buffer);
    }
    b.putInt32(m_polarity);
}

// ============================================================================
// Gather: construction, records and the trace list
// ============================================================================

Gather::Gather() : m_dictionary(std::make_shared<GatherDictionary>()), m_options(std::make_shared<DataStore>()) {}

// The dictionary and the options are shared, not copied: gathers made with one dictionary use the
// same slots, and a column added through one appears in the other.
Gather::Gather(const std::shared_ptr<DataStore>& options, const std::shared_ptr<GatherDictionary>& dictionary,
               float startTime, float sampleInterval, int32_t samplesPerTrace)
    : m_dictionary(dictionary ? dictionary : std::make_shared<GatherDictionary>()),
      m_startTime(startTime),
      m_sampleInterval(sampleInterval),
      m_samplesPerTrace(samplesPerTrace),
      m_options(options ? options : std::make_shared<DataStore>())
{
}

Gather::Gather(const std::shared_ptr<Buffer>& buffer) : Gather()
{
    if (!buffer) {
        VELMORA_REPORT("0");
        m_recordOk = false;
        return;
    }
    GatherRecordReader reader(buffer);
    // Whatever goes wrong in read(), the gather ends empty with m_recordOk false. A record with
    // another format number gets there without a report.
    if (!read(reader)) {
        makeEmpty();
        m_recordOk = false;
    }
    m_singleSignSamples = false;
    m_signedSamples = true;
}

std::shared_ptr<Gather> Gather::create(const std::shared_ptr<DataStore>& options,
                                       const std::shared_ptr<GatherDictionary>& dictionary, float startTime,
                                       float sampleInterval, int32_t samplesPerTrace)
{
    return std::make_shared<Gather>(options, dictionary, startTime, sampleInterval, samplesPerTrace);
}

void Gather::makeEmpty()
{
    m_dictionary = std::make_shared<GatherDictionary>();
    m_traceList.clear();
    m_traceCount = 0;
    m_startTime = 0.0f;
    m_sampleInterval = 4.0f;
    m_samplesPerTrace = 10;
    m_moveoutMarks.clear();
    m_options = std::make_shared<DataStore>();
}

bool Gather::read(GatherRecordReader& reader)
{
    int32_t magic = 0;
    int32_t version = 0;
    if (!reader.int32(magic)) return false;
    if (magic != kMagic) return reader.fail("magic != 5436099", __LINE__);
    if (!reader.int32(version)) return false;
    // Another format number counts as passed over rather than as an error, hence m_skipped and no
    // report.
    if (version != kVersion) {
        reader.m_skipped = true;
        return false;
    }

    // The options record: its magic and version are looked at here, since
    // its reader only prints a line for a wrong one.
    if (!reader.need(8, __LINE__)) return false;
    // Both numbers are peeked at, so the position still points to the start of the options record
    // when DataStore reads it.
    const uint64_t at = reader.m_buffer.m_position;
    if (reader.m_buffer.getInt32At(at) != DataStore::kMagic ||
        reader.m_buffer.getInt32At(at + 4) != DataStore::kVersion)
        return reader.fail("Bad options record", __LINE__);
    const int64_t before = errorCount();
    bool ok = false;
    m_options = std::make_shared<DataStore>(reader.m_ptr, true, &ok);
    if (!ok) return reader.nestedFail(before, __LINE__);

    if (!reader.float32(m_startTime) || !reader.float32(m_sampleInterval) || !reader.int32(m_samplesPerTrace))
        return false;
    // Every new trace gets this many samples: a stored count beyond what a
    // SEG-Y header can say is no gather this program wrote.
    if (m_samplesPerTrace < 0 || m_samplesPerTrace > kMaxSamplesPerTrace)
        return reader.fail("Bad samples per trace", __LINE__);
    auto dictionary = std::make_shared<GatherDictionary>();
    if (!dictionary->read(reader)) return false;
    // Replaced only after a complete read, so m_dictionary does not hold a partly read one.
    m_dictionary = dictionary;

    int32_t n = 0;
    if (!reader.count(n, kTraceBytes)) return false;
    m_traceList.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        std::shared_ptr<Trace> trace(new Trace());
        trace->makeEmpty();
        if (!trace->read(reader)) return false;
        m_traceList.push_back(std::move(trace));
    }
    m_traceCount = static_cast<int32_t>(m_traceList.size());

    // Just the codes are stored; being in the record means the mark is set.
    if (!reader.count(n, kMarkBytes)) return false;
    for (int32_t i = 0; i < n; ++i) {
        int32_t code = 0;
        if (!reader.int32(code)) return false;
        m_moveoutMarks[code] = true;
    }
    return true;
}

void Gather::toBuffer(const std::shared_ptr<Buffer>& buffer)
{
    if (!buffer) {
        VELMORA_REPORT("null");
        return;
    }
    Buffer& b = *buffer;
    b.putInt32(kMagic);
    b.putInt32(kVersion);
    m_options->serialize(buffer);
    b.putFloat(m_startTime);
    b.putFloat(m_sampleInterval);
    b.putInt32(m_samplesPerTrace);
    m_dictionary->toBuffer(buffer);
    const int32_t n = traceCount();
    // One growth of the buffer for all traces instead of one every few.
    uint64_t bytes = b.m_position + 8 + 4 * m_moveoutMarks.size();
    // The 8 bytes above are the trace count and the mark count, and a mark takes 4, so 3 marks add
    // 20 together with them. recordBytes also prepares missing sample arrays, so the sizes stay
    // true for the writing loop.
    for (int32_t i = 0; i < n; ++i) bytes += getTrace(i, false)->recordBytes();
    b.ensureSize(bytes);
    b.putInt32(n);
    for (int32_t i = 0; i < n; ++i) getTrace(i, false)->toBuffer(buffer);
    b.putInt32(static_cast<int32_t>(m_moveoutMarks.size()));
    for (const auto& mark : m_moveoutMarks) b.putInt32(mark.first);
}

// Copies options and dictionary, so either gather can add columns without affecting the other.
// Spare traces are not copied. When another gather is passed as spares, the copies go through
// newTraceCopies, which can rebuild existing traces in place and share large jobs among threads.
std::shared_ptr<Gather> Gather::copy(bool workingSamples, Gather* spares)
{
    // The content of a record round trip, made without one.
    auto g = std::make_shared<Gather>(m_options->clone(), m_dictionary->copy(), m_startTime, m_sampleInterval,
                                      m_samplesPerTrace);
    // The list is read under the lock once, as getTrace would read it.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const int32_t n = countLocked();
    if (spares && spares != this) {
        const SparesScope sparesScope(*g, spares);
        std::vector<Trace*> sources;
        sources.reserve(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) sources.push_back(m_traceList[static_cast<size_t>(i)].get());
        g->newTraceCopies(sources, workingSamples);
    } else {
        g->m_traceList.reserve(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i)
            g->m_traceList.push_back(m_traceList[static_cast<size_t>(i)]->copy(workingSamples));
        g->m_traceCount = n;
    }
    // The key alone counts as a mark, whatever its stored value, as in toBuffer.
    for (const auto& mark : m_moveoutMarks) g->m_moveoutMarks[mark.first] = true;
    g->m_singleSignSamples = m_singleSignSamples;
    g->m_signedSamples = m_signedSamples;
    return g;
}

std::shared_ptr<Trace> Gather::getTrace(int32_t index, bool fill)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // With fill, missing traces are made up to the index: index 4 in a gather of 2 adds traces 2,
    // 3 and 4. newTrace locks again, which the recursive mutex allows.
    if (fill && index >= countLocked())
        while (countLocked() <= index) newTrace();
    const int32_t n = countLocked();
    if (index >= 0 && index < n) return m_traceList[static_cast<size_t>(index)];
    std::cout << "Gather::getTrace " << index << " " << n << std::endl;
    VELMORA_REPORT("Bad index");
    // A bad index, negative ones included, ends in an exception and not in a null pointer, so
    // callers do not test the result.
    throw InternalError("Gather::getTrace: no trace " + std::to_string(index) + " of " + std::to_string(n));
}

int32_t Gather::traceCount()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return countLocked();
}

// The caller must hold the mutex. The count is brought into 0 .. list size and written back when
// it changes: a count of 12 over 10 entries becomes 10. Entries past the count are spares and no
// mistake.
int32_t Gather::countLocked()
{
    int32_t n = m_traceCount;
    // Tested here rather than through check(), which would build its two
    // strings on every call of this hot path.
    if (n < 0) ErrorReporter::instance().report("m_traceCount >= 0", __LINE__, kSource);
    const auto size = static_cast<int64_t>(m_traceList.size());
    if (size < n)
        std::cout << "Gather::traceCount() error "
                  << " m_traceCount " << n << " m_traceList.size() " << size << std::endl;
    n = static_cast<int32_t>(std::clamp<int64_t>(n, 0, size));
    if (n != m_traceCount) m_traceCount = n;
    return n;
}

std::shared_ptr<Trace> Gather::newTrace()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const int32_t n = traceCount();
    // A spare in the next slot is handed out as it is, with its former samples and headers; a
    // caller that wants nothing of the former trace resets it, as append does.
    if (static_cast<size_t>(n) >= m_traceList.size())
        m_traceList.push_back(std::make_shared<Trace>(m_samplesPerTrace, 50, m_startTime, m_sampleInterval));
    m_traceCount = n + 1;
    return m_traceList[static_cast<size_t>(n)];
}

void Gather::clearTraces()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_traceCount = 0;
    m_traceList.clear();
    m_traceKeys.clear();
}

void Gather::recycleTraces()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The traces stay in the list as spares behind a count of 0, ready for reuse by newTrace or
    // newBlankTrace.
    m_traceCount = 0;
    m_traceKeys.clear();
}

void Gather::adoptSpares(Gather& other)
{
    if (&other == this) return;
    // scoped_lock takes both mutexes without deadlock, even when two gathers adopt from each other
    // at once.
    std::scoped_lock lock(m_mutex, other.m_mutex);
    other.m_traceCount = 0;
    other.m_traceKeys.clear();
    if (m_traceList.empty()) {
        m_traceList.swap(other.m_traceList);
    } else {
        // The adopted traces go behind the own ones and the count is not raised, so they arrive as
        // spares.
        m_traceList.reserve(m_traceList.size() + other.m_traceList.size());
        for (auto& t : other.m_traceList) m_traceList.push_back(std::move(t));
    }
    other.m_traceList.clear();
}

void Gather::dropSpares()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const int32_t n = traceCount();
    m_traceList.resize(static_cast<size_t>(n));
}

namespace {

// An array that only its trace holds, of the length a new one would have,
// back in the state of a new one (the cells are the caller's).
template <typename Array>
bool arrayReusable(const std::shared_ptr<Array>& a, uint64_t length)
{
    // A use count of 1 means nobody else can see the array, so it may be reset. On refusal nothing
    // has been changed.
    if (!a || a.use_count() != 1 || a->length != length) return false;
    a->name.clear();
    a->attribute = 1;
    a->label.clear();
    a->texts.clear();
    a->m_recordOk = true;
    a->minmax_stale = true;
    a->max_value = 0;
    a->min_value = 0;
    return true;
}

}  // namespace

bool Gather::blankSlotReusable(size_t at) const
{
    // True when makeBlankAt can do the slot without new sample cells. Workers of newBlankTraces
    // rely on that: newSampleArray takes the gather's mutex, which the calling thread holds
    // meanwhile, so a pool thread that got there would wait for good.
    if (at >= m_traceList.size() || !m_traceList[at] || m_traceList[at].use_count() != 1) return false;
    const Trace& t = *m_traceList[at];
    return t.m_samples && t.m_samples.use_count() == 1 && t.m_samples->length == blankSampleLength();
}

uint64_t Gather::blankSampleLength() const
{
    // The length Trace(m_samplesPerTrace, ...) gives.
    return std::max<uint64_t>(static_cast<uint64_t>(std::max(m_samplesPerTrace, 0)), Array_Float_1D::kMinLength);
}

void Gather::makeBlankAt(size_t at, bool samplesOverwritten, int64_t tracesBefore)
{
    // With no other holder the trace object is rebuilt in its own memory: usable arrays are lifted
    // out, the object is destroyed and constructed again, and the arrays go back in. A trace that
    // someone else holds is left to its holder and the slot gets a new one.
    if (at < m_traceList.size() && m_traceList[at] && m_traceList[at].use_count() == 1) {
        Trace* t = m_traceList[at].get();
        const uint64_t sampleLength = blankSampleLength();
        const uint64_t headerLength = std::max<uint64_t>(
            static_cast<uint64_t>(std::max(kBlankHeaders, Trace::kInitialHeaders)), Array_Double_1D::kMinLength);
        std::shared_ptr<Array_Float_1D> samples, working;
        std::shared_ptr<Array_Double_1D> headers;
        if (arrayReusable(t->m_samples, sampleLength)) samples = std::move(t->m_samples);
        // Working cells are kept only when the caller is going to write them. Otherwise the
        // pointer stays null and getSamples derives them from the zeroed raw samples on first use.
        if (samplesOverwritten && samples && arrayReusable(t->m_workingSamples, sampleLength))
            working = std::move(t->m_workingSamples);
        if (arrayReusable(t->m_headers, headerLength)) headers = std::move(t->m_headers);
        // The flags' storage stays for the names the new trace is given.
        TraceFlags flags = std::move(t->m_flags);
        flags.clear();
        // Every other field back to its initial value.
        t->~Trace();
        ::new (static_cast<void*>(t)) Trace();
        // Has to come after the reconstruction, which gives the trace new, empty flags.
        t->m_flags = std::move(flags);
        if (samples) {
            if (!samplesOverwritten) std::fill(samples->m_data, samples->m_data + samples->length, 0.0f);
            t->m_samples = std::move(samples);
        } else {
            t->m_samples = newSampleArray(!samplesOverwritten, tracesBefore);
        }
        t->m_workingSamples = std::move(working);
        if (headers) {
            std::fill(headers->m_data, headers->m_data + headers->length, 0.0);
            t->m_headers = std::move(headers);
        } else {
            t->m_headers = std::make_shared<Array_Double_1D>(headerLength);
        }
        t->m_startTime = m_startTime;
        t->m_sampleInterval = m_sampleInterval;
    } else {
        makeFreshAt(at, newSampleArray(!samplesOverwritten, tracesBefore));
    }
}

void Gather::makeFreshAt(size_t at, std::shared_ptr<Array_Float_1D> samples)
{
    auto fresh = std::make_shared<Trace>(
        std::move(samples),
        std::make_shared<Array_Double_1D>(static_cast<uint64_t>(std::max(kBlankHeaders, Trace::kInitialHeaders))),
        m_startTime, m_sampleInterval);
    // at may be the list's length at most; then the trace is appended and lands at exactly that
    // position.
    if (at < m_traceList.size()) m_traceList[at] = std::move(fresh);
    else m_traceList.push_back(std::move(fresh));
}

std::shared_ptr<Trace> Gather::newBlankTrace(bool samplesOverwritten)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const int32_t n = traceCount();
    const auto at = static_cast<size_t>(n);
    // The slot is made ready before the count goes up, so a reader that learns of the trace from
    // the count finds the slot filled. With samplesOverwritten the sample cells have no defined
    // values until the caller writes them.
    makeBlankAt(at, samplesOverwritten);
    m_traceCount.store(n + 1, std::memory_order_release);
    return m_traceList[at];
}

// fill gets positions within the request: with 10 traces present and count 5 it sees 0 to 4 for
// slots 10 to 14. It runs on pool threads while this call holds the mutex, so it must not use
// methods that lock the gather, such as getTrace or traceCount.
void Gather::newBlankTraces(int32_t count, bool samplesOverwritten,
                            const std::function<void(int32_t, const std::shared_ptr<Trace>&)>& fill,
                            unsigned workers)
{
    if (count <= 0) return;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const int32_t n = traceCount();
    const auto first = static_cast<size_t>(n);
    // The list takes its full length before the workers start, so no slot moves while they write
    // to theirs.
    if (m_traceList.size() < first + static_cast<size_t>(count)) m_traceList.resize(first + static_cast<size_t>(count));
    // A spare with its own cells is made blank and filled by a worker; a
    // slot that needs new sample cells takes them afterwards, in order, from
    // the gather's blocks.
    std::vector<char> later(static_cast<size_t>(count), 0);
    std::atomic<bool> anyLater{false};
    forBlocks(
        count,
        [&](int64_t k) {
            const size_t at = first + static_cast<size_t>(k);
            if (!blankSlotReusable(at)) {
                // Each slot has a byte of its own. A packed vector of bool would put several slots
                // into one byte and make these writes collide.
                later[static_cast<size_t>(k)] = 1;
                // Relaxed order is enough, because the flag is read after the pass has ended.
                anyLater.store(true, std::memory_order_relaxed);
                return;
            }
            makeBlankAt(at, samplesOverwritten);
            fill(static_cast<int32_t>(k), m_traceList[at]);
        },
        workers);
    if (anyLater.load()) {
        // Here, in order, the new cells (working ones too, which the caller
        // is about to write), each trace's behind those of the one before;
        // then on the pool again the traces around them and their fills.
        std::vector<std::shared_ptr<Array_Float_1D>> cells(2 * static_cast<size_t>(count));
        for (int32_t k = 0; k < count; ++k) {
            if (!later[static_cast<size_t>(k)]) continue;
            // The count is not raised until the end, so the number of traces before this one is
            // passed on explicitly: position k in a request on n traces has n + k before it.
            const int64_t before = int64_t{n} + k;
            std::shared_ptr<Array_Float_1D>& samples = cells[2 * static_cast<size_t>(k)];
            samples = newSampleArray(!samplesOverwritten, before);
            // Without samplesOverwritten the second place stays null, and the working samples are
            // derived on first use.
            if (samplesOverwritten && samples && samples->length == blankSampleLength())
                cells[2 * static_cast<size_t>(k) + 1] = newSampleArray(false, before);
        }
        forBlocks(
            count,
            [&](int64_t k) {
                if (!later[static_cast<size_t>(k)]) return;
                const size_t at = first + static_cast<size_t>(k);
                makeFreshAt(at, std::move(cells[2 * static_cast<size_t>(k)]));
                m_traceList[at]->m_workingSamples = std::move(cells[2 * static_cast<size_t>(k) + 1]);
                fill(static_cast<int32_t>(k), m_traceList[at]);
            },
            workers);
    }
    m_traceCount.store(n + count, std::memory_order_release);
}

void Gather::forBlocks(int64_t count, const std::function<void(int64_t)>& fn, unsigned workers)
{
    WorkerPool::in_blocks(count, kFillBlock, fn, workers);
}

std::shared_ptr<Array_Float_1D> Gather::newSampleArray(bool zeroed, int64_t tracesBefore)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto n = static_cast<uint64_t>(std::max(m_samplesPerTrace, 0));
    // A negative tracesBefore stands for the present count. With 1000 traces before it and 2000
    // samples a trace, 1000 * 2000 * 4 = 8000000 bytes are compared with kLargeBytes to choose
    // between an array of its own and the gather's shared blocks.
    const int64_t before = tracesBefore >= 0 ? tracesBefore : int64_t{traceCount()};
    // A small gather holds no block.
    if (static_cast<uint64_t>(std::max<int64_t>(before, 0)) * n * sizeof(float) < LargeBlocks::kLargeBytes)
        return zeroed ? std::make_shared<Array_Float_1D>(n)
                      : std::make_shared<Array_Float_1D>(n, Array_Float_1D::Unset{});
    return m_sampleCells.floats(n, zeroed);
}

namespace {

void prefetchBytes(const void* p, size_t bytes)
{
    const char* c = static_cast<const char*>(p);
    for (size_t k = 0; k < bytes; k += 64) __builtin_prefetch(c + k, 1);
}

// The array and the count of its owner (made together by make_shared).
template <typename Array>
void prefetchArray(const std::shared_ptr<Array>& a)
{
    if (!a) return;
    // The 16 bytes in front of the object are fetched for the owner count; a prefetch does not
    // fault, so a different layout would cost speed and nothing else.
    prefetchBytes(reinterpret_cast<const char*>(a.get()) - 16, sizeof(Array) + 16);
}

}  // namespace

void Gather::prefetchSpares()
{
    // The object of the spare four calls ahead; the arrays of the one two
    // ahead, whose object the call before last fetched.
    constexpr size_t kObject = 4;
    constexpr size_t kArrays = 2;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Works out when called once per trace made. With 10 traces counted it fetches the object of
    // slot 14 and the arrays of slot 12, whose object was requested two calls earlier and can be
    // read without a long wait.
    const auto next = static_cast<size_t>(std::max(0, m_traceCount.load(std::memory_order_relaxed)));
    if (next + kObject < m_traceList.size() && m_traceList[next + kObject])
        prefetchBytes(m_traceList[next + kObject].get(), sizeof(Trace));
    if (next + kArrays >= m_traceList.size() || !m_traceList[next + kArrays]) return;
    const Trace& t = *m_traceList[next + kArrays];
    prefetchArray(t.m_samples);
    prefetchArray(t.m_workingSamples);
    prefetchArray(t.m_headers);
    if (t.m_headers && t.m_headers->m_data) prefetchBytes(t.m_headers->m_data, t.m_headers->length * sizeof(double));
}

void Gather::eachTraceInParallel(const std::function<void(Trace&)>& fn)
{
    eachTraceInParallel([&fn](int32_t, Trace& t) { fn(t); });
}

namespace {

// The trace lists of the calls of one thread, outer calls first: a call made
// from inside fn on the calling thread takes the next one. Kept, so that a
// pass over a gather allocates nothing; a deque, so that adding a list moves
// none of those in use.
thread_local std::deque<std::vector<Trace*>> t_traceLists;
thread_local size_t t_traceListDepth = 0;

}  // namespace

Gather::TraceList::TraceList(Gather& gather)
{
    // Depth 0 belongs to the outermost pass of this thread. A nested pass takes the next list, so
    // the outer one's pointers are not overwritten.
    if (t_traceLists.size() <= t_traceListDepth) t_traceLists.resize(t_traceListDepth + 1);
    m_traces = &t_traceLists[t_traceListDepth++];
    m_traces->clear();
    // The lock covers the copying of the pointers and is released before the pass starts. The
    // pointers do not own the traces, so these must stay in the gather until the pass is over.
    std::lock_guard<std::recursive_mutex> lock(gather.m_mutex);
    const int32_t n = gather.countLocked();
    m_traces->reserve(static_cast<size_t>(std::max(n, 0)));
    for (int32_t i = 0; i < n; ++i) m_traces->push_back(gather.m_traceList[static_cast<size_t>(i)].get());
}

Gather::TraceList::~TraceList()
{
    // clear keeps the capacity for the next pass. Lists are released in the reverse order of their
    // making, which the depth counter depends on.
    m_traces->clear();
    --t_traceListDepth;
}

void Gather::eachTraceInParallel(const std::function<void(int32_t, Trace&)>& fn, unsigned workers)
{
    const TraceList list(*this);
    const std::vector<Trace*>& traces = list.traces();
    // fn runs without the gather's lock being taken here and in no fixed order, so it should
    // confine its writes to its own trace or use atomics. An empty slot is skipped and the others
    // keep their list positions as index.
    forBlocks(
        static_cast<int64_t>(traces.size()),
        [&](int64_t i) {
            if (Trace* t = traces[static_cast<size_t>(i)]) fn(static_cast<int32_t>(i), *t);
        },
        workers);
}

void Gather::copyIntoSlot(size_t at, Trace& source, bool workingSamples)
{
    // As in makeBlankAt, a slot nobody else holds is rebuilt in place and its arrays are reused
    // where the lengths fit the source; another slot gets a new copy. at must lie within the list.
    if (m_traceList[at] && m_traceList[at].use_count() == 1) {
        if (!source.m_samples || !source.m_workingSamples) source.prepareSamples();
        Trace* t = m_traceList[at].get();
        std::shared_ptr<Array_Float_1D> samples, working;
        std::shared_ptr<Array_Double_1D> headers;
        if (arrayReusable(t->m_samples, source.m_samples->length)) samples = std::move(t->m_samples);
        if (arrayReusable(t->m_workingSamples, source.m_workingSamples->length))
            working = std::move(t->m_workingSamples);
        if (source.m_headers && arrayReusable(t->m_headers, source.m_headers->length)) headers = std::move(t->m_headers);
        // The flags' storage is taken over by the copy's assignment.
        TraceFlags flags = std::move(t->m_flags);
        // Every other field back to its initial value.
        t->~Trace();
        ::new (static_cast<void*>(t)) Trace();
        t->m_flags = std::move(flags);
        source.copyInto(*t, std::move(samples), std::move(working), std::move(headers), workingSamples);
    } else {
        m_traceList[at] = source.copy(workingSamples);
    }
}

namespace {

// Copies of fewer bytes of samples than this are made on the calling
// thread.
constexpr uint64_t kCopyOnThreadBytes = uint64_t(2) << 20;

}  // namespace

void Gather::newTraceCopies(const std::vector<Trace*>& sources, bool workingSamples)
{
    if (sources.empty()) return;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const int32_t n = traceCount();
    const auto first = static_cast<size_t>(n);
    if (m_traceList.size() < first + sources.size()) m_traceList.resize(first + sources.size());
    // A copy that fits the caches is made faster on this thread than shared
    // out to others.
    const Trace& model = *sources.front();
    // Judged by the first source alone. With 1000 samples and working copies a trace is 8000
    // bytes: 200 traces make 1600000, under the 2097152 limit, and are copied here, while 500
    // traces make 4000000 and go to the pool.
    const uint64_t traceBytes =
        (model.m_samples ? model.m_samples->length : 0) * (workingSamples ? 2 : 1) * sizeof(float);
    const auto count = static_cast<int64_t>(sources.size());
    const auto copy = [&](int64_t k) {
        copyIntoSlot(first + static_cast<size_t>(k), *sources[static_cast<size_t>(k)], workingSamples);
    };
    if (traceBytes * sources.size() < kCopyOnThreadBytes) {
        for (int64_t k = 0; k < count; ++k) copy(k);
    } else {
        forBlocks(count, copy, kCopyWorkers);
    }
    m_traceCount.store(n + static_cast<int32_t>(sources.size()), std::memory_order_release);
}

void Gather::registerTraceKey(const std::shared_ptr<Trace>& trace, int64_t key1, int64_t key2)
{
    if (!trace) return;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The pair is kept in the trace as well as in the map. A second trace with the same pair
    // replaces the first in the map. The trace is not added to the list here.
    trace->m_keyPair[0] = key1;
    trace->m_keyPair[1] = key2;
    m_traceKeys[{key1, key2}] = trace;
}

std::shared_ptr<Trace> Gather::traceByKey(int64_t key1, int64_t key2)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto it = m_traceKeys.find({key1, key2});
    return it == m_traceKeys.end() ? nullptr : it->second;
}

void Gather::addTrace(const std::shared_ptr<Trace>& trace)
{
    if (!trace) return;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_traceList.push_back(trace);
    // The count becomes the length of the whole list, so this belongs on a gather without spares,
    // like the new one subsetPolygon fills.
    m_traceCount = static_cast<int32_t>(m_traceList.size());
}

void Gather::setDictionary(const std::shared_ptr<GatherDictionary>& dictionary)
{
    if (!dictionary) return;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Header rows are not rearranged, so the new dictionary must name the slots as the traces
    // already use them, or the gather must be empty, as in append.
    m_dictionary = dictionary;
}

int32_t Gather::headerIndexAdd(const std::string& table, const std::string& column, int32_t valueType)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Adding a column touches no trace: a row that is too short grows when the slot is first used.
    // The lock keeps two threads from appending the same name twice.
    return m_dictionary->addEntry(table, column, valueType);
}

bool Gather::headerExists(const std::string& table, const std::string& column) const
{
    return m_dictionary->exists(table, column);
}

int32_t Gather::headerIndex(const std::string& table, const std::string& column) const
{
    return m_dictionary->index(table, column);
}

double Gather::getHeader(int32_t i, const std::string& table, const std::string& column)
{
    if (i < 0 || i >= traceCount()) {
        VELMORA_REPORT("bad index");
        return -9999.0;
    }
    // A missing column is reported and not created. The name is searched on each call, so a loop
    // over traces does better to take the slot once and ask the traces directly.
    const int32_t h = headerIndex(table, column);
    if (h == kNoIndex) {
        VELMORA_REPORT("Bad header");
        return -9999.0;
    }
    return getTrace(i, false)->getHeader(h);
}

int64_t Gather::getHeaderInt64(int32_t i, const std::string& table, const std::string& column)
{
    if (i < 0 || i >= traceCount()) {
        VELMORA_REPORT("bad index");
        return -9999;
    }
    const int32_t h = headerIndex(table, column);
    if (h == kNoIndex) {
        VELMORA_REPORT("Bad header " + table + " " + column);
        return -9999;
    }
    return getTrace(i, false)->getHeaderInt64(h);
}

// ---- flags over the whole list ----------------------------------------------------

void Gather::setFlag(const std::string& name, bool value)
{
    eachTraceInParallel([&](Trace& t) { t.setFlag(name, value); });
}

void Gather::clearKilledFlags()
{
    for (const auto& t : m_traceList) {
        if (!t) continue;
        t->setFlag(Hdr::ShotKilled, false);
        t->setFlag(Hdr::StationKilled, false);
        t->setFlag(Hdr::TraceKilled, false);
        t->setFlag(Hdr::Killed, false);
    }
}

void Gather::clearPickModified()
{
    setFlag(Hdr::PickModified, false);
}

namespace {

// The kill flags of every trace in one pass, each flag written once by a key
// made once: "ShotKilled", "StationKilled", "TraceKilled" and "Killed", with
// `show` also "Show_KilledFlags" (false where a hidden kind of kill applies),
// then `then` on the trace.
void killedFlagsPass(Gather& gather, const bool* show, const std::function<void(int32_t, Trace&)>& then)
{
    const std::string keys[] = {Hdr::ShotKilled, Hdr::StationKilled, Hdr::TraceKilled};
    const char* tables[] = {Hdr::Shot, Hdr::Station, Hdr::Trace};
    const std::string killedKey = Hdr::Killed;
    const std::string showKey = Hdr::Show_KilledFlags;
    int32_t slots[3];
    // Slots are looked up before the parallel pass. A table without a Killed column gets -1, which
    // counts as not killed below, and no column is added for it.
    for (int k = 0; k < 3; ++k)
        slots[k] = gather.headerExists(tables[k], Hdr::Killed) ? gather.headerIndexAdd(tables[k], Hdr::Killed, 1) : -1;
    gather.eachTraceInParallel([&](int32_t i, Trace& t) {
        bool any = false;
        bool hidden = false;
        for (int k = 0; k < 3; ++k) {
            const bool killed = slots[k] >= 0 && t.getHeaderInt(slots[k]) != 0;
            t.setFlag(keys[k], killed);
            any = any || killed;
            // A trace is hidden when one of its kills is of a kind not shown. With shot and trace
            // kills shown and station kills not, a trace killed by both shot and station is
            // hidden.
            hidden = hidden || (show && killed && !show[k]);
        }
        t.setFlag(killedKey, any);
        if (show) t.setFlag(showKey, !hidden);
        // Runs on the same worker right after the flags are set, which spares the caller a second
        // pass.
        if (then) then(i, t);
    }, Gather::kCopyWorkers);
}

}  // namespace

void Gather::computeKilledFlags()
{
    killedFlagsPass(*this, nullptr, nullptr);
}

void Gather::updateKilledFlags(bool showShot, bool showStation, bool showTrace,
                               const std::function<void(int32_t, Trace&)>& then)
{
    const bool show[] = {showShot, showStation, showTrace};
    killedFlagsPass(*this, show, then);
}

int32_t Gather::negativePolarityCount()
{
    int32_t count = 0;
    const int32_t n = traceCount();
    for (int32_t i = 0; i < n; ++i)
        if (getTrace(i, false)->m_polarity < 0) ++count;
    return count;
}

// ============================================================================
// Gather: conversions to tables
// ============================================================================

std::shared_ptr<Table> Gather::header_trace_table(bool keyColumnsOnly, bool verbose)
{
    auto table = std::make_shared<Table>(Hdr::Trace, 0);
    const std::vector<std::string> columns = m_dictionary->columnNames(Hdr::Trace);
    if (columns.empty()) return table;
    const int32_t link = headerIndexAdd(Hdr::Temp, kLinkColumn, 1);
    const int32_t n = traceCount();
    // Row i is made for trace i; the loops below rely on that when they use i as row number.
    for (int32_t i = 0; i < n; ++i) {
        table->addRow();
        getTrace(i, false)->setHeaderInt(link, i);
    }
    for (const std::string& c : columns) {
        if (keyColumnsOnly && !isKeyColumn(c)) continue;
        int32_t type = 6;
        int32_t h = kNoIndex;
        {
            std::lock_guard<std::recursive_mutex> lock(m_mutex);
            // The column exists already, so neither call adds one: the first gives its stored
            // type, which the 6 does not change, and the second its slot.
            type = m_dictionary->addEntryType(Hdr::Trace, c, 6);
            h = m_dictionary->addEntry(Hdr::Trace, c, type);
        }
        const int32_t col = table->column_add(c, type);
        if (verbose) std::cout << "Gather::header_trace_table "
                               << " col " << c << std::endl;
        for (int32_t i = 0; i < n; ++i) {
            const double v = getTrace(i, false)->getHeader(h);
            if (type < 4)
                table->putInt64(static_cast<uint64_t>(i), col, Trace::nearestInt64(v));
            else
                table->putDouble(static_cast<uint64_t>(i), col, v);
            if (verbose && i < 6)
                std::cout << "    "
                          << " n " << i << " v " << table->getDouble(static_cast<uint64_t>(i), col) << std::endl;
        }
    }
    return table;
}

std::shared_ptr<Table> Gather::header_id_table(const std::string& name)
{
    auto table = std::make_shared<Table>(name, 0);
    const std::vector<std::string> columns = m_dictionary->columnNames(name);
    if (columns.empty()) return table;
    // The table's own ID column is required, "ShotID" for "Shot". Without it the result has no
    // rows or columns.
    const std::string idName = name + "ID";
    if (!headerExists(name, idName)) return table;
    const int32_t idHeader = headerIndexAdd(name, idName, 3);

    std::vector<std::pair<int64_t, int32_t>> rows;  // (row, trace)
    std::set<int64_t> met;
    const int32_t n = traceCount();
    for (int32_t i = 0; i < n; ++i) {
        const int64_t id = getTrace(i, false)->getHeaderInt64(idHeader);
        // The first trace with an ID supplies its row. IDs 7, 7 and 9 give two rows, filled from
        // traces 0 and 2.
        if (met.insert(id).second) rows.emplace_back(table->addRow(), i);
    }
    for (const std::string& c : columns) {
        int32_t type = 6;
        int32_t h = kNoIndex;
        {
            std::lock_guard<std::recursive_mutex> lock(m_mutex);
            type = m_dictionary->addEntryType(name, c, 6);
            h = m_dictionary->addEntry(name, c, type);
        }
        const int32_t col = table->column_add(c, type);
        for (const auto& [row, trace] : rows) {
            const double v = getTrace(trace, false)->getHeader(h);
            if (type > 3)
                table->putDouble(static_cast<uint64_t>(row), col, v);
            else
                table->putInt64(static_cast<uint64_t>(row), col, Trace::nearestInt64(v));
        }
    }
    return table;
}

void Gather::header_column_from_table(const std::string& headerTable, const std::string& column,
                                      const std::shared_ptr<Table>& table)
{
    if (!table) return;
    // All three are needed: the column itself, the link column in the table and the link header in
    // the traces. If one is missing the gather is left as it is.
    if (!table->column_exists(column) || !table->column_exists(kLinkColumn) || !headerExists(Hdr::Temp, kLinkColumn))
        return;
    const int32_t type = table->column_type_of(column);
    const bool integer = type < 4;
    const int32_t h = headerIndexAdd(headerTable, column, type);
    const int32_t col = table->column_index(column, -1);
    const int32_t link = headerIndex(Hdr::Temp, kLinkColumn);
    const int32_t linkCol = table->column_index(kLinkColumn, -1);

    // Maps link values to trace positions, so the traces may have been reordered since the links
    // were written. If two traces carry the same value, the later one is used.
    std::map<int32_t, int32_t> traceOf;
    const int32_t n = traceCount();
    for (int32_t i = 0; i < n; ++i) traceOf[getTrace(i, false)->getHeaderInt(link)] = i;
    const int64_t rows = table->row_count();
    for (int64_t r = 0; r < rows; ++r) {
        const auto row = static_cast<uint64_t>(r);
        const auto it = traceOf.find(table->getInt32(row, linkCol));
        if (it == traceOf.end()) continue;
        const auto trace = getTrace(it->second, false);
        if (integer)
            trace->setHeaderInt64(h, table->getInt64(row, col));
        else
            trace->setHeader(h, table->getDouble(row, col));
    }
}

std::shared_ptr<Table> Gather::header_view_table(int32_t traceIndex)
{
    auto table = std::make_shared<Table>("Header", 0);
    if (traceIndex < 0 || traceIndex >= traceCount()) return table;
    const int32_t colTable = table->column_add("Table", 7);
    const int32_t colColumn = table->column_add("Column", 7);
    const int32_t colValue = table->column_add("Value", 7);
    const auto trace = getTrace(traceIndex, false);
    for (const std::string& t : m_dictionary->tableNames()) {
        for (const std::string& c : m_dictionary->columnNames(t)) {
            // The 3 has no effect on a column that exists. The value is read through
            // getHeaderInt64, so the view shows whole numbers.
            const int32_t h = headerIndexAdd(t, c, 3);
            const int64_t value = trace->getHeaderInt64(h);
            const auto row = static_cast<uint64_t>(table->addRow());
            table->putString(row, colTable, t);
            table->putString(row, colColumn, c);
            table->putString(row, colValue, std::to_string(value));
        }
    }
    return table;
}

std::shared_ptr<Table> Gather::seismic_table()
{
    auto table = std::make_shared<Table>(Hdr::Seismic, 0);
    const int32_t traces = traceCount();
    if (traces == 0) return table;
    // The first trace sets the number of rows; samples that a longer trace has beyond it are left
    // out.
    const uint64_t n = getTrace(0, false)->getSamples()->length;
    std::vector<std::shared_ptr<Array_Float_1D>> samples;
    for (int32_t i = 0; i < traces; ++i) {
        table->column_add("Trace " + std::to_string(i + 1), 6);
        samples.push_back(getTrace(i, false)->getSamples());
    }
    for (uint64_t s = 0; s < n; ++s) {
        const auto row = static_cast<uint64_t>(table->addRow());
        for (int32_t i = 0; i < traces; ++i) table->putFloat(row, i, samples[static_cast<size_t>(i)]->get(s));
    }
    return table;
}

// ============================================================================
// Gather: header utilities
// ============================================================================

double Gather::headerMaximum(const std::string& table, const std::string& column, double defaultValue)
{
    const int32_t n = traceCount();
    if (n == 0 || !headerExists(table, column)) return defaultValue;
    const int32_t h = headerIndexAdd(table, column, 6);
    // The search starts at -1e20, so a column holding nothing greater, or NaN alone, gives that
    // number and not the default.
    double result = -1e20;
    for (int32_t i = 0; i < n; ++i) {
        const double v = getTrace(i, false)->getHeader(h);
        if (v > result) result = v;
    }
    return result;
}

bool Gather::headerMinMax(const std::string& table, const std::string& column, double& min, double& max)
{
    // Both are 0 when the result is false. The first trace seeds them, so no artificial start
    // value can get into the result.
    min = max = 0.0;
    const int32_t n = traceCount();
    const int32_t h = headerIndex(table, column);
    if (n == 0 || h == kNoIndex) return false;
    for (int32_t i = 0; i < n; ++i) {
        const double v = getTrace(i, false)->getHeader(h);
        if (i == 0) {
            min = max = v;
        } else {
            if (v < min) min = v;
            if (v > max) max = v;
        }
    }
    return true;
}

bool Gather::headerMinMaxWhere(const std::string& selectorTable, const std::string& selectorColumn,
                               int32_t selectorValue, const std::string& table, const std::string& column,
                               double& min, double& max)
{
    min = max = 0.0;
    const int32_t n = traceCount();
    const int32_t hs = headerIndex(selectorTable, selectorColumn);
    const int32_t h = headerIndex(table, column);
    if (n == 0 || hs == kNoIndex || h == kNoIndex) return false;
    // The first match seeds both values. A true result says that there are traces and both columns
    // exist; if no trace matches the selector, both stay 0.
    bool first = true;
    for (int32_t i = 0; i < n; ++i) {
        const auto trace = getTrace(i, false);
        if (trace->getHeaderInt(hs) != selectorValue) continue;
        const double v = trace->getHeader(h);
        if (first) {
            min = max = v;
            first = false;
        } else {
            if (v < min) min = v;
            if (v > max) max = v;
        }
    }
    return true;
}

bool Gather::header_clip(const std::string& table, const std::string& column, double min, double max,
                         double replacement, bool verbose)
{
    const int32_t n = traceCount();
    if (n == 0 || !headerExists(table, column)) return false;
    const int64_t replaced = header_clip({{table, column}}, min, max, replacement);
    if (verbose)
        std::cout << "Gather::header_clip "
                  << " table " << table << " column " << column << " traceCount() " << n << " min " << min
                  << " max " << max << " num " << replaced << std::endl;
    return replaced > 0;
}

Gather::HeaderClip Gather::headerClip(const std::vector<std::pair<std::string, std::string>>& headers, double min,
                                      double max, double replacement)
{
    HeaderClip clip;
    clip.min = min;
    clip.max = max;
    clip.replacement = replacement;
    // Slots are resolved here once, and columns the gather lacks are left out, so apply() needs no
    // dictionary and can run inside another parallel pass.
    for (const auto& [table, column] : headers)
        if (headerExists(table, column)) clip.slots.push_back(headerIndexAdd(table, column, 6));
    return clip;
}

int32_t Gather::HeaderClip::apply(Trace& trace) const
{
    int32_t replaced = 0;
    for (const int32_t h : slots) {
        const double v = trace.getHeader(h);
        // Both limits belong to the range: with 0 and 100 the value 100 stays and 150 is replaced.
        // A NaN fails both comparisons and stays as well.
        if (min > v || max < v) {
            trace.setHeader(h, replacement);
            ++replaced;
        }
    }
    return replaced;
}

int64_t Gather::header_clip(const std::vector<std::pair<std::string, std::string>>& headers, double min, double max,
                            double replacement)
{
    if (traceCount() == 0) return 0;
    const HeaderClip clip = headerClip(headers, min, max, replacement);
    if (clip.slots.empty()) return 0;
    std::atomic<int64_t> replaced{0};
    eachTraceInParallel([&](Trace& trace) {
        // Traces without a replacement leave the shared counter alone. Relaxed order suffices
        // because the total is read after the pass.
        if (const int32_t here = clip.apply(trace)) replaced.fetch_add(here, std::memory_order_relaxed);
    });
    return replaced.load();
}

void Gather::headerSet(const std::string& table, const std::string& column, double value)
{
    const int32_t h = headerIndexAdd(table, column, 6);
    const int32_t n = traceCount();
    for (int32_t i = 0; i < n; ++i) getTrace(i, false)->setHeader(h, value);
}

void Gather::headerSetSequence(const std::string& table, const std::string& column, int64_t a, int64_t b)
{
    // Trace i gets a + b * i: 100 and 5 give 100, 105, 110.
    const int32_t h = headerIndexAdd(table, column, 3);
    // The list read under the lock once, as getTrace reads it trace by trace.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const int32_t n = countLocked();
    for (int32_t i = 0; i < n; ++i)
        if (const auto& t = m_traceList[static_cast<size_t>(i)]) t->setHeaderInt64(h, a + b * i);
}

void Gather::headerCopy(const std::string& fromTable, const std::string& fromColumn, const std::string& toTable,
                        const std::string& toColumn)
{
    // Without the source column nothing happens, and the target column is not created either.
    if (!headerExists(fromTable, fromColumn)) return;
    const int32_t from = headerIndexAdd(fromTable, fromColumn, 6);
    const int32_t to = headerIndexAdd(toTable, toColumn, 6);
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (const auto& trace : m_traceList)
        if (trace) trace->setHeader(to, trace->getHeader(from));
}

void Gather::headerCopy_Int64(const std::string& fromTable, const std::string& fromColumn,
                              const std::string& toTable, const std::string& toColumn)
{
    if (!headerExists(fromTable, fromColumn)) return;
    const int32_t from = headerIndexAdd(fromTable, fromColumn, 3);
    const int32_t to = headerIndexAdd(toTable, toColumn, 3);
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (const auto& trace : m_traceList)
        if (trace) trace->setHeaderInt64(to, trace->getHeaderInt64(from));
}

// ---- sample and header utilities -----------------------------------------------------

std::shared_ptr<Gather> Gather::resample(float t0, float dt, int32_t count)
{
    // Works on a deep copy, so this gather keeps its traces and sampling.
    auto result = copy();
    const auto n = static_cast<uint64_t>(std::clamp(count, 1, kMaxSamplesPerTrace));
    auto values = std::make_shared<Array_Float_1D>(n);
    values->resize(n);
    LinearArrayInterpolator1D interpolator;
    const int32_t shiftSlot = result->headerIndexAdd(Hdr::Trace, Hdr::TimeWindow_TimeShift, 6);
    int64_t tooShort = 0;
    const int32_t traces = result->traceCount();
    for (int32_t i = 0; i < traces; ++i) {
        Trace& t = *result->getTrace(i, false);
        const std::shared_ptr<Array_Float_1D> x = t.getSamples();
        const float first = t.m_startTime + t.m_timeShift;
        // Keeps the time of the old first sample in a header before the start time and shift are
        // replaced below.
        t.setHeader(shiftSlot, first);
        if (x->length < 4) {
            // The interpolator would report every such trace.
            ++tooShort;
            values->fill(0.0f);
        } else {
            interpolator.set_array(x, first, t.m_sampleInterval);
            interpolator.fill_array(values, t0, dt);
        }
        // The values come from working samples, which already carry the polarity; storing them as
        // working samples keeps the sign from being applied twice.
        t.storeWorkingSamples(values);
        t.m_startTime = t0;
        t.m_timeShift = 0.0f;
        t.m_sampleInterval = dt;
        t.m_interpolator.reset();
    }
    if (tooShort > 0)
        VELMORA_REPORT("Gather::resample: " + std::to_string(tooShort) + " traces shorter than 4 samples set to 0");
    return result;
}

void Gather::windowedNoise(float window)
{
    const int32_t slot = headerIndexAdd(Hdr::Trace, Hdr::WindowedNoise, 6);
    const int32_t n = traceCount();
    for (int32_t i = 0; i < n; ++i) {
        Trace& t = *getTrace(i, false);
        // A window of 200 with an interval of 4 gives 50 samples. Fewer than 5 are raised to 5,
        // the upper limit keeps the cast within int32, and an undefined quotient such as 0 / 0
        // takes 5.
        const double samples = static_cast<double>(window) / static_cast<double>(t.m_sampleInterval);
        // A zero or undefined interval gives a window longer than any trace.
        const int32_t w = samples == samples ? static_cast<int32_t>(std::clamp(samples, 5.0, 2.0e9)) : 5;
        t.setHeader(slot, t.getSamples()->window_ratio(w));
    }
}

void Gather::sampleBounds(const std::shared_ptr<Bounds>& bounds)
{
    if (!bounds) return;
    const int32_t n = traceCount();
    for (int32_t i = 0; i < n; ++i) {
        const std::shared_ptr<Array_Float_1D> x = getTrace(i, false)->getSamples();
        x->update_min_max();
        bounds->update(x->min_value);
        bounds->update(x->max_value);
    }
}

bool Gather::arrayBounds(const std::shared_ptr<Bounds>& bounds, const std::string& name)
{
    if (!bounds) return false;
    const int32_t n = traceCount();
    for (int32_t i = 0; i < n; ++i) {
        Trace& t = *getTrace(i, false);
        // Tested first because array() would create the missing array and so add its values to the
        // bounds.
        if (!t.hasArray(name)) continue;
        const std::shared_ptr<Array_Float_1D> a = t.array(name);
        a->update_min_max();
        bounds->update(a->min_value);
        bounds->update(a->max_value);
    }
    return true;
}

bool Gather::isHeaderAscending(const std::string& table, const std::string& column)
{
    // Without the column, fewer than two traces count as ascending and more do not. Equal
    // neighbours are accepted: 1, 1, 2 is ascending.
    if (!headerExists(table, column)) return traceCount() < 2;
    const int32_t slot = headerIndexAdd(table, column, 6);
    const int32_t n = traceCount();
    for (int32_t i = 1; i < n; ++i)
        if (getTrace(i, false)->getHeader(slot) < getTrace(i - 1, false)->getHeader(slot)) return false;
    return true;
}

void Gather::flipPolarity(const std::string& table, int64_t id)
{
    const std::string idName = table + "ID";
    // Needs both the ID column and the Polarity column, and creates neither. What changes is the
    // header; m_polarity and the samples stay as they are.
    if (!headerExists(table, idName) || !headerExists(table, Hdr::Polarity)) return;
    const int32_t idSlot = headerIndexAdd(table, idName, 3);
    const int32_t polarity = headerIndexAdd(table, Hdr::Polarity, 3);
    const int32_t n = traceCount();
    for (int32_t i = 0; i < n; ++i) {
        Trace& t = *getTrace(i, false);
        if (t.getHeaderInt64(idSlot) != id) continue;
        const int64_t p = t.getHeaderInt64(polarity);
        // Negating the smallest int64 would overflow, so it becomes the largest instead.
        t.setHeaderInt64(polarity, p == std::numeric_limits<int64_t>::min() ? std::numeric_limits<int64_t>::max() : -p);
    }
}

void Gather::flipShotPolarity(int64_t shotID)
{
    flipPolarity(Hdr::Shot, shotID);
}

void Gather::flipStationPolarity(int64_t stationID)
{
    flipPolarity(Hdr::Station, stationID);
}

std::vector<int32_t> Gather::traceIndicesInRange(const std::string& table, const std::string& column, int64_t low,
                                                 int64_t high)
{
    std::vector<int32_t> out;
    // Both ends count: 10 to 20 finds 10 and 20 as well. The result is in list order. A missing
    // column is added, and its cells are then tested like others.
    const int32_t h = headerIndexAdd(table, column, 3);
    // The list under the lock once, as getTrace would read it.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const int32_t n = countLocked();
    out.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const int64_t v = headerInt64(*m_traceList[static_cast<size_t>(i)], h);
        if (v >= low && v <= high) out.push_back(i);
    }
    return out;
}

void Gather::printHeaderRange(const std::string& prefix, const std::string& table, const std::string& column)
{
    const int32_t h = headerIndex(table, column);
    double min = 1e20;
    double max = -1e20;
    const int32_t n = traceCount();
    for (int32_t i = 0; i < n; ++i) {
        // A missing column prints -9999 for both limits. A gather without traces prints the start
        // values, 1e20 and -1e20.
        const double v = h == kNoIndex ? -9999.0 : getTrace(i, false)->getHeader(h);
        if (v < min) min = v;
        if (v > max) max = v;
    }
    std::cout << "Gather::printHeaderRange "
              << " prefix " << prefix << " table " << table << " column " << column << " min " << min << " max "
              << max << std::endl;
}

void Gather::printHeaderRanges(const std::string& prefix)
{
    const auto entries = m_dictionary->m_entries;
    for (const auto& e : entries) printHeaderRange(prefix, e->m_table, e->m_column);
}

bool Gather::hasMarineOffsets()
{
    const int32_t n = traceCount();
    if (n == 0) return false;
    // Both offset columns must exist. The answer is also written to the IsMarineTrace header of
    // the traces, so the call changes the gather and may add that column.
    const bool marine = headerExists(Hdr::Trace, Hdr::MarineDX) && headerExists(Hdr::Trace, Hdr::MarineDY);
    const int32_t h = headerIndexAdd(Hdr::Trace, Hdr::IsMarineTrace, 1);
    for (int32_t i = 0; i < n; ++i) getTrace(i, false)->setHeaderInt(h, marine ? 1 : 0);
    return marine;
}

// ============================================================================
// Gather: assembly
// ============================================================================

void Gather::append(const std::shared_ptr<Gather>& other)
{
    if (!other) return;
    const int32_t n = other->traceCount();
    if (n <= 0) return;
    m_sampleInterval = other->m_sampleInterval;
    m_samplesPerTrace = other->m_samplesPerTrace;
    m_startTime = other->m_startTime;

    const int32_t c = traceCount();
    const std::shared_ptr<GatherDictionary> otherDictionary = other->m_dictionary;
    const bool sameNames = c == 0 || m_dictionary->equals(otherDictionary);
    // An empty gather takes a copy of the other dictionary and with it the same slots, so the
    // header rows can be cloned.
    if (c == 0) setDictionary(otherDictionary->copy());
    // Slots of the other gather's headers in this dictionary, by name.
    std::vector<std::pair<int32_t, int32_t>> remap;
    // With different names, slots are translated: a column in slot 2 there and slot 7 here gives
    // the pair (2, 7). Columns unknown here are added while the pairs are built.
    if (!sameNames) {
        const auto entries = otherDictionary->m_entries;
        for (const auto& e : entries)
            remap.emplace_back(e->m_index, headerIndexAdd(e->m_table, e->m_column, e->m_valueType));
    }
    const uint64_t rowLength = static_cast<uint64_t>(std::max(m_dictionary->size(), Trace::kInitialHeaders));

    for (int32_t i = 0; i < n; ++i) {
        const auto src = other->getTrace(i, false);
        const auto dst = newTrace();
        if (src == dst) continue;
        dst->m_startTime = src->m_startTime;
        dst->m_sampleInterval = src->m_sampleInterval;
        dst->m_timeShift = src->m_timeShift;
        // A reused spare keeps nothing of its former trace.
        dst->m_flags.clear();
        dst->m_arrays.clear();
        dst->m_interpolator.reset();
        if (src->m_samples) {
            if (dst->m_samples && dst->m_samples->length == src->m_samples->length) {
                std::memcpy(dst->m_samples->m_data, src->m_samples->m_data, src->m_samples->length * sizeof(float));
                dst->m_samples->minmax_stale = true;
            } else {
                dst->m_samples = src->m_samples->clone();
            }
        }
        if (sameNames) {
            if (src->m_headers) dst->m_headers = src->m_headers->clone();
        } else {
            auto row = std::make_shared<Array_Double_1D>(rowLength);
            // Columns the other gather lacks read as kGrownHeader, the value headerOr also gives
            // for a cell beyond the row.
            row->fill(Trace::kGrownHeader);
            dst->m_headers = row;
            for (const auto& [from, to] : remap) dst->setHeader(to, src->headerOr(from));
        }
        dst->m_polarity = src->m_polarity;
        // Cloned from the source's working samples, so it fits the polarity copied above without
        // another prepareSamples.
        dst->m_workingSamples = src->getSamples()->clone();
    }
}

void Gather::copyMoveoutMarks(const std::shared_ptr<Gather>& target) const
{
    if (!target) return;
    // Codes outside 0 .. kLastMoveoutCode are not passed on, and marks the target already has
    // stay.
    for (const auto& mark : m_moveoutMarks)
        if (mark.first >= 0 && mark.first <= kLastMoveoutCode) target->m_moveoutMarks[mark.first] = true;
}

void Gather::setInfo(const std::string& name)
{
    if (!name.empty()) m_info[name] = name;
}

// ============================================================================
// Gather: sorting
// ============================================================================

namespace {

// Orders that put keys which are not numbers after every number, so the sort
// always sees a strict weak order.
inline bool before(double a, double b, bool ascending)
{
    // The NaN rule is the same in both directions, so such keys end up last in a descending sort
    // too; two of them count as equal.
    if (ascending ? a < b : a > b) return true;
    return std::isnan(b) && !std::isnan(a);
}
inline bool before(int64_t a, int64_t b, bool ascending)
{
    return ascending ? a < b : a > b;
}

// Keys travel with the original position, so the sort does not have to go back to the traces.
template <typename Key>
struct SortItem {
    Key primary;
    Key secondary;
    int32_t index;
};

}  // namespace

// Reads the keys once, sorts small records and then moves the trace pointers into the new order.
// Spares behind the count keep their place at the end. std::sort is not stable, so traces with
// equal keys may change their order.
template <typename Key>
void Gather::sortByKeys(int32_t h1, int32_t h2, bool twoKeys, bool ascending)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const int32_t n = traceCount();
    std::vector<SortItem<Key>> items(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        Trace& t = *m_traceList[static_cast<size_t>(i)];
        SortItem<Key>& item = items[static_cast<size_t>(i)];
        item.index = i;
        // With one key the double branch repeats it as the second, and the integer branch leaves
        // the first at 0 and compares by the second. Both give the order of that one key. The keys
        // are also left in the trace's sort fields.
        if constexpr (std::is_same<Key, double>::value) {
            item.primary = t.getHeader(h1);
            item.secondary = twoKeys ? t.getHeader(h2) : item.primary;
            t.m_sortDouble[0] = item.primary;
            t.m_sortDouble[1] = item.secondary;
        } else {
            item.primary = twoKeys ? headerInt64(t, h1) : 0;
            item.secondary = headerInt64(t, h2);
            t.m_sortInt64[0] = item.primary;
            t.m_sortInt64[1] = item.secondary;
        }
    }
    const auto less = [ascending](const SortItem<Key>& a, const SortItem<Key>& b) {
        if (before(a.primary, b.primary, ascending)) return true;
        // Asked in the other direction to tell a larger first key from an equal one; the second
        // key decides between equal ones.
        if (before(b.primary, a.primary, ascending)) return false;
        return before(a.secondary, b.secondary, ascending);
    };
    // Keys already in strictly rising order have one sorted order, the one
    // they are in (ties, which the sort may reorder, go through it).
    bool inOrder = true;
    for (size_t i = 1; i < items.size() && inOrder; ++i) inOrder = less(items[i - 1], items[i]);
    if (inOrder) return;
    std::sort(items.begin(), items.end(), less);
    std::vector<std::shared_ptr<Trace>> list;
    list.reserve(m_traceList.size());
    for (const auto& item : items) list.push_back(std::move(m_traceList[static_cast<size_t>(item.index)]));
    for (size_t i = static_cast<size_t>(n); i < m_traceList.size(); ++i) list.push_back(std::move(m_traceList[i]));
    m_traceList.swap(list);
}

void Gather::sortTwoHeaders(const std::string& table1, const std::string& column1, const std::string& table2,
                            const std::string& column2, bool ascending)
{
    if (!headerExists(table1, column1) || !headerExists(table2, column2)) return;
    const int32_t h1 = headerIndexAdd(table1, column1, 6);
    const int32_t h2 = headerIndexAdd(table2, column2, 6);
    if (traceCount() < 3) return;
    sortByKeys<double>(h1, h2, true, ascending);
}

void Gather::sortHeader(const std::string& table, const std::string& column, bool ascending)
{
    if (!headerExists(table, column)) return;
    const int32_t h = headerIndexAdd(table, column, 6);
    sortByKeys<double>(h, h, false, ascending);
}

void Gather::sortHeader(const std::string& table, const std::string& column, bool ascending,
                        const std::vector<double>& keys)
{
    if (!headerExists(table, column)) return;
    // keys are the header's values in trace order, which the caller has at hand. If their number
    // fits the traces and they rise strictly, or fall strictly for descending, the list is in
    // order and no header is read. Keys 1, 2, 2 do not pass and lead to the full sort, which reads
    // the headers itself.
    bool inOrder = keys.size() == static_cast<size_t>(std::max(0, traceCount()));
    for (size_t i = 1; i < keys.size() && inOrder; ++i) inOrder = before(keys[i - 1], keys[i], ascending);
    if (!inOrder) sortHeader(table, column, ascending);
}

void Gather::sortTwoHeaders_Int64(const std::string& table1, const std::string& column1, const std::string& table2,
                                  const std::string& column2, bool ascending)
{
    if (!headerExists(table1, column1) || !headerExists(table2, column2)) return;
    const int32_t h1 = headerIndexAdd(table1, column1, 3);
    const int32_t h2 = headerIndexAdd(table2, column2, 3);
    sortByKeys<int64_t>(h1, h2, true, ascending);
}

void Gather::sortHeader_Int64(const std::string& table, const std::string& column, bool ascending)
{
    if (!headerExists(table, column)) return;
    const int32_t h = headerIndexAdd(table, column, 3);
    sortByKeys<int64_t>(h, h, false, ascending);
}

// ============================================================================
// Gather: cursor look-ups
// ============================================================================

int32_t Gather::nearestDisplayed(double x)
{
    int32_t chosen = -9999;
    double best = 1e30;
    const int32_t n = traceCount();
    for (int32_t i = 0; i < n; ++i) {
        const Trace& t = *getTrace(i, false);
        if (!t.m_displayed) continue;
        const double d = std::fabs(t.m_displayPosition - x);
        // The strict comparison keeps the first of two equally near traces: positions 10 and 20
        // with x 15 give the one at 10, if it comes first. Traces not displayed do not take part,
        // and -9999 is returned if none does.
        if (d < best) {
            chosen = i;
            best = d;
        }
    }
    return chosen;
}

namespace {

// Copies a header of the trace under the cursor into a cursor field, when
// the gather has that header.
struct CursorHeaders {
    Gather& gather;
    Trace& trace;
    void operator()(const char* table, const char* column, int64_t& field) const
    {
        // The test comes first because headerIndexAdd would create a missing column. The field
        // then keeps its initial value.
        if (gather.headerExists(table, column)) field = trace.getHeaderInt64(gather.headerIndexAdd(table, column, 3));
    }
    void operator()(const char* table, const char* column, double& field) const
    {
        if (gather.headerExists(table, column)) field = trace.getHeader(gather.headerIndexAdd(table, column, 3));
    }
};

}  // namespace

bool Gather::cursorInfo(double x)
{
    // Reset first, so nothing of the previous position remains when no trace is found or a header
    // is missing.
    m_cursor = Cursor();
    const int32_t i = nearestDisplayed(x);
    m_cursor.m_traceIndex = i;
    if (i < 0) return false;
    const CursorHeaders copy{*this, *getTrace(i, false)};
    copy(Hdr::Trace, Hdr::Counter, m_cursor.m_counter);
    copy(Hdr::Trace, Hdr::ConnectionID, m_cursor.m_connectionID);
    copy(Hdr::Station, Hdr::StationID, m_cursor.m_stationID);
    copy(Hdr::Shot, Hdr::ShotID, m_cursor.m_shotID);
    return true;
}

bool Gather::cursorInfoStack(double x)
{
    m_stackCursor = StackCursor();
    const int32_t i = nearestDisplayed(x);
    m_stackCursor.m_traceIndex = i;
    if (i < 0) return false;
    const CursorHeaders copy{*this, *getTrace(i, false)};
    StackCursor& c = m_stackCursor;
    copy(Hdr::Trace, Hdr::CdpX, c.m_cmpX);
    copy(Hdr::Trace, Hdr::CdpY, c.m_cmpY);
    copy(Hdr::Trace, Hdr::Inline, c.m_inline);
    copy(Hdr::Trace, Hdr::Crossline, c.m_crossline);
    copy(Hdr::Trace, Hdr::Counter, c.m_counter);
    copy(Hdr::Trace, Hdr::ConnectionID, c.m_connectionID);
    copy(Hdr::Station, Hdr::StationID, c.m_stationID);
    copy(Hdr::Shot, Hdr::ShotID, c.m_shotID);
    copy(Hdr::Shot, Hdr::Easting, c.m_shotEasting);
    copy(Hdr::Shot, Hdr::Northing, c.m_shotNorthing);
    copy(Hdr::Station, Hdr::Easting, c.m_stationEasting);
    copy(Hdr::Station, Hdr::Northing, c.m_stationNorthing);
    return true;
}

// ============================================================================
// Gather: polygon subset
// ============================================================================

std::shared_ptr<Gather> Gather::subsetPolygon(const std::shared_ptr<Polygon>& polygon, bool shotInside,
                                              bool stationInside, bool midpointInside)
{
    // The subset takes its traces from this copy, so changing them leaves this gather alone.
    // Without a polygon of at least 3 points the whole copy is returned.
    auto all = copy();
    if (!polygon || polygon->pointCount() < 3) return all;
    // Both dictionaries are copied from the same one and have the same slots, so the header rows
    // of the copied traces fit the subset.
    auto subset =
        Gather::create(m_options->clone(), m_dictionary->copy(), m_startTime, m_sampleInterval, m_samplesPerTrace);
    Gather_Iterator it(all);
    it.m_polygon = polygon;
    it.m_shotInside = shotInside;
    it.m_stationInside = stationInside;
    it.m_midpointInside = midpointInside;
    while (it.next()) subset->addTrace(it.m_trace);
    return subset;
}

}  // namespace Tarnwick
