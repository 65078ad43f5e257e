#pragma once

#include "data/Gather/gatherrecycler.h"
#include "data/Shared/largeblocks.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

class Array_Double_1D;
class Array_Float_1D;
class ArrayInterpolator1D;
class Bounds;
class Buffer;
class DataStore;
class Gather;
class Polygon;
struct GatherRecordReader;
class Table;

// ============================================================================
// Header names
// ============================================================================

// One named header slot of a gather: (table, column) names slot `m_index` of
// every trace's header row. Tables in use: "Trace", "Shot", "Station", "Temp".
class GatherDictionaryEntry {
public:
    GatherDictionaryEntry(const std::string& table, const std::string& column, int32_t index, int32_t valueType);
    // Reads an entry record at the buffer's cursor.
    explicit GatherDictionaryEntry(const std::shared_ptr<Buffer>& buffer);

    // Appends the entry record (magic 74092) at the cursor.
    void toBuffer(const std::shared_ptr<Buffer>& buffer) const;
    bool record_ok() const { return m_recordOk; }

    static constexpr int32_t kMagic = 74092;

    std::string m_table;
    std::string m_column;
    int32_t m_index = 0;
    // 1 (int32), 3 (int64) or 6 (double): whether callers round the value.
    int32_t m_valueType = 6;

private:
    friend class GatherDictionary;
    GatherDictionaryEntry() = default;
    bool read(GatherRecordReader& reader);
    bool m_recordOk = true;
};

// The names of the header slots of a gather's traces, in order of creation.
// Entries are only appended, each with the index of its position, so a slot
// handed out stays valid. Names compare byte for byte. No lock of its own:
// additions are made under the owning gather's mutex.
class GatherDictionary {
public:
    GatherDictionary() = default;
    // Reads a dictionary record at the buffer's cursor. Every entry takes the
    // index of its position, whatever index its record carries.
    explicit GatherDictionary(const std::shared_ptr<Buffer>& buffer);

    int32_t size() const { return static_cast<int32_t>(m_entries.size()); }
    bool exists(const std::string& table, const std::string& column) const;
    // The entry's position, or -9999.
    int32_t index(const std::string& table, const std::string& column) const;
    // index of (tables[k], columns[k]) into found[k] for k < count, in one
    // pass over the entries.
    void indices(const std::string* tables, const std::string* columns, int32_t count, int32_t* found) const;
    // The entry's position; a missing entry is appended first with the value
    // type mapped from `valueType` (0 to 2 give 1, 3 gives 3, others 6).
    int32_t addEntry(const std::string& table, const std::string& column, int32_t valueType);
    // addEntry of an entry the caller knows to be missing: appended without
    // a search.
    int32_t appendEntry(const std::string& table, const std::string& column, int32_t valueType);
    // As addEntry, returning the entry's value type.
    int32_t addEntryType(const std::string& table, const std::string& column, int32_t valueType);
    // addEntry on the gather's dictionary under the gather's mutex.
    static int32_t findIndex(const std::shared_ptr<Gather>& gather, const std::string& table,
                             const std::string& column, int32_t valueType);
    static int32_t mapValueType(int32_t valueType);

    // Column names of one table, sorted byte-wise.
    std::vector<std::string> columnNames(const std::string& table) const;
    std::vector<std::shared_ptr<GatherDictionaryEntry>> entriesOfTable(const std::string& table) const;
    // Distinct table names in order of first occurrence.
    std::vector<std::string> tableNames() const;
    // "Trace" columns beginning with "Pick_", sorted byte-wise.
    std::vector<std::string> pickColumns() const;
    // Same names in the same order (value types and indices not compared).
    bool equals(const std::shared_ptr<GatherDictionary>& other) const;

    std::shared_ptr<GatherDictionary> copy() const;
    // Drops the entries from position `count` on, giving the dictionary as
    // it was with that many entries (entries are only appended).
    void truncate(int32_t count);
    // Appends the dictionary record (magic 643728) at the cursor.
    void toBuffer(const std::shared_ptr<Buffer>& buffer) const;
    bool record_ok() const { return m_recordOk; }

    static constexpr int32_t kMagic = 643728;
    static constexpr int32_t kNoIndex = -9999;

    std::vector<std::shared_ptr<GatherDictionaryEntry>> m_entries;

private:
    friend class Gather;
    bool read(GatherRecordReader& reader);
    bool m_recordOk = true;
};

// ============================================================================
// Trace
// ============================================================================

// The named flags of a trace: what a std::map<std::string, bool> holds, in
// the same order (by name), kept in one array. A trace carries a handful of
// flags, and copying or searching so few entries in one block costs far less
// than in a tree of separately allocated nodes. Unlike the map's, references
// to a value do not survive the insertion of another name.
class TraceFlags {
public:
    using value_type = std::pair<std::string, bool>;
    using iterator = std::vector<value_type>::iterator;
    using const_iterator = std::vector<value_type>::const_iterator;

    TraceFlags() = default;
    TraceFlags(const TraceFlags& other) : m_entries(other.begin(), other.end()), m_size(other.m_size) {}
    TraceFlags(TraceFlags&& other) noexcept : m_entries(std::move(other.m_entries)), m_size(other.m_size)
    {
        other.m_entries.clear();
        other.m_size = 0;
    }
    // Entries past the size are kept, with their names' storage, for the
    // names added later: a trace copied again and again from traces that
    // lack one of its flags does not allocate for it every time.
    TraceFlags& operator=(const TraceFlags& other)
    {
        if (this == &other) return *this;
        if (m_entries.size() < other.m_size) m_entries.resize(other.m_size);
        for (size_t i = 0; i < other.m_size; ++i) m_entries[i] = other.m_entries[i];
        m_size = other.m_size;
        return *this;
    }
    TraceFlags& operator=(TraceFlags&& other) noexcept
    {
        if (this == &other) return *this;
        m_entries = std::move(other.m_entries);
        m_size = other.m_size;
        other.m_entries.clear();
        other.m_size = 0;
        return *this;
    }

    bool& operator[](const std::string& name) { return emplace(name, false).first->second; }
    // The entry of the name, made with the value when absent (then true).
    std::pair<iterator, bool> emplace(const std::string& name, bool value)
    {
        // Names of other lengths differ at once: a name held is found
        // without comparing the bytes of the names before it.
        for (iterator it = begin(), last = end(); it != last; ++it)
            if (it->first == name) return {it, false};
        const iterator at = lowerBound(name);
        const auto k = at - m_entries.begin();
        if (m_size < m_entries.size()) {
            // The first kept entry moves into place, its storage with it.
            std::rotate(at, m_entries.begin() + static_cast<std::ptrdiff_t>(m_size),
                        m_entries.begin() + static_cast<std::ptrdiff_t>(m_size) + 1);
            m_entries[static_cast<size_t>(k)].first = name;
            m_entries[static_cast<size_t>(k)].second = value;
        } else {
            m_entries.emplace(at, name, value);
        }
        ++m_size;
        return {m_entries.begin() + k, true};
    }
    size_t count(const std::string& name) const
    {
        for (const value_type& e : *this)
            if (e.first == name) return 1;
        return 0;
    }
    bool empty() const { return m_size == 0; }
    size_t size() const { return m_size; }
    void clear() { m_size = 0; }
    iterator begin() { return m_entries.begin(); }
    iterator end() { return m_entries.begin() + static_cast<std::ptrdiff_t>(m_size); }
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.begin() + static_cast<std::ptrdiff_t>(m_size); }
    bool operator==(const TraceFlags& other) const { return std::equal(begin(), end(), other.begin(), other.end()); }
    bool operator!=(const TraceFlags& other) const { return !(*this == other); }

private:
    iterator lowerBound(const std::string& name)
    {
        iterator it = begin();
        const iterator last = end();
        while (it != last && it->first < name) ++it;
        return it;
    }
    std::vector<value_type> m_entries;
    size_t m_size = 0;
};

// One trace: stored samples, the working samples (stored samples times the
// polarity, which stream items and displays read and change), a row of header
// values named by the gather's dictionary, named flags and named arrays.
// A trace is changed by one thread at a time.
class Trace {
    // The key of the constructor the copies use.
    struct Blank {};

public:
    // Stored samples: `sampleCount` zeros; header row: max(headerCount, 160)
    // cells of 0.
    Trace(int32_t sampleCount, int32_t headerCount, float startTime, float sampleInterval);
    // Takes the arrays as they are (not copied): the stored samples and the
    // header row; the working samples are prepared when first asked for. A
    // null array is made as the constructor above makes it.
    Trace(std::shared_ptr<Array_Float_1D> samples, std::shared_ptr<Array_Double_1D> headers, float startTime,
          float sampleInterval);
    // Reads a trace record at the buffer's cursor.
    explicit Trace(const std::shared_ptr<Buffer>& buffer);
    // A trace without arrays, for copy() (its key is private).
    explicit Trace(Blank) {}
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

    // ---- headers ---------------------------------------------------------------
    // A slot at or past the row's end grows the row to slot + 20 cells (new
    // cells -9999); a negative slot reports "Bad index" and reads -999999.
    double getHeader(int32_t slot);
    int32_t getHeaderInt(int32_t slot) { return nearestInt32(getHeader(slot)); }
    int64_t getHeaderInt64(int32_t slot) { return nearestInt64(getHeader(slot)); }
    // The default for a negative slot, without a report.
    int32_t getHeaderIntOr(int32_t slot, int32_t defaultValue)
    {
        return slot < 0 ? defaultValue : getHeaderInt(slot);
    }
    // A negative slot reports "Bad index" and stores nothing.
    void setHeader(int32_t slot, double value);
    void setHeaderInt(int32_t slot, int32_t value) { setHeader(slot, static_cast<double>(value)); }
    void setHeaderInt64(int32_t slot, int64_t value) { setHeader(slot, static_cast<double>(value)); }
    // The cell without growing the row: -9999 past its end, for negative slots.
    double headerOr(int32_t slot) const;

    // Nearest integer, halves away from zero. Not-a-number gives -9999 (no
    // value); values beyond the type's range give its limit. A whole number
    // within the type's range (below 2^52 in magnitude for int64), the
    // common header value, is its own nearest and is taken in line.
    static int64_t nearestInt64(double x)
    {
        if (x < 4503599627370496.0 && x > -4503599627370496.0) {
            const auto i = static_cast<int64_t>(x);
            if (static_cast<double>(i) == x) return i;
        }
        return roundedInt64(x);
    }
    static int32_t nearestInt32(double x)
    {
        if (x < 2147483648.0 && x > -2147483649.0) {
            const auto i = static_cast<int32_t>(x);
            if (static_cast<double>(i) == x) return i;
        }
        return roundedInt32(x);
    }

    // ---- times -----------------------------------------------------------------
    void addTimeShift(float amount) { m_timeShift += amount; }
    // Time shift + start time + sample interval times the stored sample count.
    float endTime() const;

    // ---- amplitudes --------------------------------------------------------------
    // The largest absolute stored sample (cached minimum and maximum refreshed).
    float maxAbsAmplitude();
    // The same over the working samples, prepared first when missing.
    float maxAbsWorkingAmplitude();

    // ---- samples ---------------------------------------------------------------
    // The working samples, prepared first when missing.
    std::shared_ptr<Array_Float_1D> getSamples();
    // Rebuilds the working samples from the stored ones and the polarity
    // (a polarity other than -1 becomes +1).
    void prepareSamples();
    void setSampleArray(const std::shared_ptr<Array_Float_1D>& samples);
    // Makes the values the trace's working samples and, with the polarity
    // taken off again, its stored samples, so that a later prepareSamples
    // gives the same working samples (the values are copied).
    void storeWorkingSamples(const std::shared_ptr<Array_Float_1D>& samples);
    void setSamples(int64_t count, const float* values, bool resize);
    // The interpolator over the working samples (start time + time shift,
    // sample interval); a linear one is made and prepared on the first call.
    // Later changes of samples or times reach it only through resetInterpolator.
    std::shared_ptr<ArrayInterpolator1D> interpolator();
    void resetInterpolator();

    // ---- flags and named arrays --------------------------------------------------
    // An absent flag is stored with the default first.
    bool getFlag(const std::string& name, bool defaultValue);
    void setFlag(const std::string& name, bool value) { m_flags[name] = value; }
    bool hasArray(const std::string& name) const { return m_arrays.count(name) != 0; }
    // The named array, made (or remade) with the stored sample count when
    // absent or of another length.
    std::shared_ptr<Array_Float_1D> array(const std::string& name);
    void setArray(const std::string& name, const std::shared_ptr<Array_Float_1D>& values);

    // ---- copies and records --------------------------------------------------------
    // A deep copy with the content of the trace record (working samples
    // prepared first when missing); working fields at their defaults.
    // Without `workingSamples` the copy's working samples have their length
    // and descriptive fields but unset cells, for a caller that writes them.
    std::shared_ptr<Trace> copy(bool workingSamples = true);
    // Appends the trace record (magic 123098) at the cursor.
    void toBuffer(const std::shared_ptr<Buffer>& buffer);
    // Size of the trace record in bytes (working samples prepared first when
    // missing).
    uint64_t recordBytes();
    bool record_ok() const { return m_recordOk; }

    // About the memory a trace of `samples` samples holds in a gather: the
    // object, its header row, its stored and working samples (in double, so
    // that any count can be asked).
    static double memoryBytes(double samples);

    static constexpr int32_t kMagic = 123098;
    static constexpr int32_t kInitialHeaders = 160;
    static constexpr int32_t kHeaderGrowth = 20;
    static constexpr double kGrownHeader = -9999.0;
    static constexpr double kBadHeader = -999999.0;

    std::shared_ptr<Array_Float_1D> m_samples;
    std::shared_ptr<Array_Float_1D> m_workingSamples;
    std::shared_ptr<Array_Double_1D> m_headers;
    float m_startTime = 0.0f;
    float m_timeShift = 0.0f;
    float m_sampleInterval = 4.0f;
    int32_t m_polarity = 1;
    std::map<std::string, std::shared_ptr<Array_Float_1D>> m_arrays;
    TraceFlags m_flags;
    // Made on demand over the working samples.
    std::shared_ptr<ArrayInterpolator1D> m_interpolator;

    // ---- working fields (not stored) -------------------------------------------------
    // Sort keys of the latest sort: primary and secondary.
    int64_t m_sortInt64[2] = {0, 0};
    // The key pair under which the gather registered the trace
    // (`Gather::registerTraceKey`), such as inline and crossline of a section.
    int64_t m_keyPair[2] = {0, 0};
    double m_sortDouble[2] = {0.0, 0.0};
    // Horizontal display position and whether the trace is on screen; set by
    // the gather displays, read by the cursor look-ups.
    double m_displayPosition = 0.0;
    bool m_displayed = false;
    int32_t m_screenColumn = 0;
    int32_t m_screenWidth = 1;
    uint8_t m_visible = 1;
    uint8_t m_highlighted = 0;
    // Display state of the gather displays (PR_Wiggles and the renderables
    // that share its gather): whether the trace may be shown at all, its
    // amplitude scale in pixels per unit, the screen y of its first sample,
    // the pixels per sample, the pixel columns of its density strip and
    // whether a header cross-plot drew it.
    bool m_displayable = true;
    float m_amplitudeScale = 1.0f;
    double m_displayY0 = 0.0;
    double m_pixelsPerSample = 1.0;
    int32_t m_columnLeft = 0;
    int32_t m_columnRight = 0;
    bool m_crossplotted = false;
    // Row of the table that last matched the trace by ID; -9999 when none.
    int64_t m_tempTableRow = 0;
    // Alignment times of digital array forming (DigitalArrayForming), in ms:
    // the moveout time and the shot and station elevation times. Set by the
    // merge's array-forming gathers before a run.
    double m_dafMoveoutTime = 0.0;
    double m_dafShotElevationTime = 0.0;
    double m_dafStationElevationTime = 0.0;
    // Whether picking items may pick the trace, and where its shot and
    // station lie against the merge polygon; set by the polygon test of the
    // processing stream (StreamItem::setPolyPickOK).
    bool m_pickAllowed = true;
    bool m_polygonEvaluated = false;
    bool m_shotInside = false;
    bool m_shotOutside = false;
    bool m_stationInside = false;
    bool m_stationOutside = false;

private:
    friend class Gather;
    // nearestInt64 and nearestInt32 of any value.
    static int64_t roundedInt64(double x);
    static int32_t roundedInt32(double x);
    Trace() = default;
    // What copy() makes, in `t` (a trace in its initial state but for the
    // storage its flags may hold, which the copy's flags take over); the
    // given arrays, of the lengths of this trace's and in the state of new
    // ones, take the copied cells instead of new arrays.
    void copyInto(Trace& t, std::shared_ptr<Array_Float_1D> samples, std::shared_ptr<Array_Float_1D> working,
                  std::shared_ptr<Array_Double_1D> headers, bool workingSamples);
    bool read(GatherRecordReader& reader);
    void makeEmpty();
    bool m_recordOk = true;
};

// ============================================================================
// Gather
// ============================================================================

// The unit in which traces travel: the traces of one shot, station, bin or
// sort group with a dictionary naming their header slots.
//
// The first `m_traceCount` entries of `m_traceList` are the traces in use;
// entries past them are spare trace objects that `newTrace` hands out again.
//
// Threads: `m_mutex` (recursive) is held by `getTrace` (and its growth), by
// every addition to the dictionary and by the operations that rebuild the
// trace list. Header values, samples and flags are read and written without
// a lock: one gather is changed by one thread at a time except through the
// locked operations.
class Gather {
public:
    Gather();
    // Shares both pointers; a null dictionary (or options record) is replaced
    // by a new empty one.
    Gather(const std::shared_ptr<DataStore>& options, const std::shared_ptr<GatherDictionary>& dictionary,
           float startTime, float sampleInterval, int32_t samplesPerTrace);
    // Reads a gather record at the buffer's cursor. A record that is not
    // whole, or whose samples per trace lie outside 0 .. kMaxSamplesPerTrace,
    // leaves the gather empty (after one report); a record of another version
    // is skipped silently.
    explicit Gather(const std::shared_ptr<Buffer>& buffer);
    Gather(const Gather&) = delete;
    Gather& operator=(const Gather&) = delete;

    static std::shared_ptr<Gather> create(const std::shared_ptr<DataStore>& options,
                                          const std::shared_ptr<GatherDictionary>& dictionary, float startTime,
                                          float sampleInterval, int32_t samplesPerTrace);

    // ---- traces ----------------------------------------------------------------
    // The trace at `index`, under the mutex. With `fill`, missing slots up to
    // the index are made first. An index outside the traces in use ends the
    // process (exit code 1) after a report.
    std::shared_ptr<Trace> getTrace(int32_t index, bool fill);
    // The trace count, repaired (and reported) when it lies outside the list.
    int32_t traceCount();
    // The next trace slot: a spare (with its old contents) or a new trace.
    std::shared_ptr<Trace> newTrace();
    void clearTraces();
    // Empties the gather as clearTraces does, keeping the trace objects as
    // spares for newBlankTrace; `dropSpares` lets go of those still unused.
    // For readers that fill the same gather again and again.
    void recycleTraces();
    void dropSpares();
    // The trace objects of another gather, which nothing else may hold, go
    // behind this one's as spares for newBlankTrace; the other gather is
    // left without traces. For a reader that fills a new gather each time.
    void adoptSpares(Gather& other);
    // adoptSpares of `spares` (where one is given) for the traces the gather
    // makes next; the spares left unused go with the scope, whatever path
    // leaves it.
    class SparesScope {
    public:
        SparesScope(Gather& gather, Gather* spares) : m_gather(gather)
        {
            if (spares) gather.adoptSpares(*spares);
        }
        ~SparesScope() { m_gather.dropSpares(); }
        SparesScope(const SparesScope&) = delete;
        SparesScope& operator=(const SparesScope&) = delete;

    private:
        Gather& m_gather;
    };
    // The next trace slot in the state of a trace newTrace would make: a
    // spare that nothing outside the gather holds is brought back to that
    // state in place (its sample and header arrays kept where they have the
    // lengths), any other spare is replaced by a new trace. With
    // `samplesOverwritten` the caller writes every stored sample and then
    // prepares the working samples, so a kept sample array is not cleared
    // and a kept working array is handed on for that preparation.
    std::shared_ptr<Trace> newBlankTrace(bool samplesOverwritten);
    // `count` traces made as newBlankTrace makes them, each then handed to
    // fill(k, trace) for k = 0 .. count - 1. Many traces are made and filled
    // on the worker pool, in blocks of `kFillBlock` consecutive k (as
    // WorkerPool::in_blocks hands them out):
    // fill may change its trace and nothing else, and must not call into
    // this gather (its mutex is held meanwhile). At most `workers` threads
    // take part (0: all; `kCopyWorkers` for fills that only copy).
    static constexpr int64_t kFillBlock = 64;
    // The threads that make trace copies (and blank traces that only copy),
    // and that run passes doing little with each trace: those are bound by
    // the memory's bandwidth, which this many threads take up; more would
    // only wait for it, at the cost of processor time.
    static constexpr unsigned kCopyWorkers = 8;
    void newBlankTraces(int32_t count, bool samplesOverwritten,
                        const std::function<void(int32_t, const std::shared_ptr<Trace>&)>& fill,
                        unsigned workers = 0);
    // For a reader filling many traces through newBlankTrace: asks the
    // processor to start fetching the spares it hands out a few calls later
    // (their objects, arrays and header cells), so that a gather larger than
    // the caches is not filled at the pace of their misses. Changes nothing.
    void prefetchSpares();
    // A sample array of the gather's trace length for a trace of this gather,
    // zeroed or with cells the caller is about to write. Once the gather holds
    // a block's worth of samples, the arrays of further traces share blocks
    // (see CellBlocks). `tracesBefore` is the count of traces the new one
    // follows where the count is not up to date yet (a batch being made).
    std::shared_ptr<Array_Float_1D> newSampleArray(bool zeroed, int64_t tracesBefore = -1);
    // Calls fn on every trace in use. Many traces are shared out over the
    // worker pool in blocks, each trace to one thread: fn may change its
    // trace and nothing else (headers of slots the dictionary already has).
    void eachTraceInParallel(const std::function<void(Trace&)>& fn);
    // The same with each trace's index, on at most `workers` threads (0:
    // all; `kCopyWorkers` for passes that do little with each trace).
    void eachTraceInParallel(const std::function<void(int32_t, Trace&)>& fn, unsigned workers = 0);
    // The next trace slots, each holding what `source.copy(workingSamples)`
    // makes of its source, copies of more than a few megabytes made on the
    // worker pool: a spare that nothing outside the gather holds is made
    // that copy in place, keeping its sample and header arrays where they
    // have the source's lengths (so that a gather copied again and again
    // allocates once); otherwise the slot takes a new copy. The sources are
    // distinct traces that nothing changes meanwhile.
    void newTraceCopies(const std::vector<Trace*>& sources, bool workingSamples = true);
    // Appends a shared trace; every entry of the list then counts as in use.
    void addTrace(const std::shared_ptr<Trace>& trace);
    // Copies the other gather's traces behind these, remapping headers by
    // name when the dictionaries differ.
    void append(const std::shared_ptr<Gather>& other);
    // Gives the trace the key pair and registers it under that pair (a later
    // trace of the same pair replaces the earlier); `clearTraces` empties
    // the map. Both under the mutex.
    void registerTraceKey(const std::shared_ptr<Trace>& trace, int64_t key1, int64_t key2);
    // The trace registered under the pair, or null.
    std::shared_ptr<Trace> traceByKey(int64_t key1, int64_t key2);

    // ---- dictionary and headers --------------------------------------------------
    void setDictionary(const std::shared_ptr<GatherDictionary>& dictionary);
    int32_t headerIndexAdd(const std::string& table, const std::string& column, int32_t valueType);
    bool headerExists(const std::string& table, const std::string& column) const;
    int32_t headerIndex(const std::string& table, const std::string& column) const;
    // The header on trace i; -9999 after a report for a bad index or header.
    double getHeader(int32_t i, const std::string& table, const std::string& column);
    int64_t getHeaderInt64(int32_t i, const std::string& table, const std::string& column);

    // ---- conversions to tables -------------------------------------------------------
    std::shared_ptr<Table> header_trace_table(bool keyColumnsOnly, bool verbose);
    std::shared_ptr<Table> header_id_table(const std::string& name);
    void header_column_from_table(const std::string& headerTable, const std::string& column,
                                  const std::shared_ptr<Table>& table);
    std::shared_ptr<Table> header_view_table(int32_t traceIndex);
    std::shared_ptr<Table> seismic_table();

    // ---- header utilities ----------------------------------------------------------------
    double headerMaximum(const std::string& table, const std::string& column, double defaultValue);
    bool headerMinMax(const std::string& table, const std::string& column, double& min, double& max);
    bool headerMinMaxWhere(const std::string& selectorTable, const std::string& selectorColumn,
                           int32_t selectorValue, const std::string& table, const std::string& column, double& min,
                           double& max);
    bool header_clip(const std::string& table, const std::string& column, double min, double max, double replacement,
                     bool verbose);
    // The same for each (table, column) the gather has, in one pass over the
    // traces; the count of values replaced.
    int64_t header_clip(const std::vector<std::pair<std::string, std::string>>& headers, double min, double max,
                        double replacement);
    // That clip for a caller's own pass over the traces: the slots of the
    // headers the gather has, and the clip of one trace.
    struct HeaderClip {
        std::vector<int32_t> slots;
        double min = 0.0;
        double max = 0.0;
        double replacement = 0.0;
        // The count of values replaced.
        int32_t apply(Trace& trace) const;
    };
    HeaderClip headerClip(const std::vector<std::pair<std::string, std::string>>& headers, double min, double max,
                          double replacement);
    void headerSet(const std::string& table, const std::string& column, double value);
    void headerSetSequence(const std::string& table, const std::string& column, int64_t a, int64_t b);
    // Copies the header to the target name (created when missing) on every
    // entry of the trace list, spares included: the double value, or its
    // nearest int64 with a 64-bit target. Nothing without the source header.
    void headerCopy(const std::string& fromTable, const std::string& fromColumn, const std::string& toTable,
                    const std::string& toColumn);
    void headerCopy_Int64(const std::string& fromTable, const std::string& fromColumn, const std::string& toTable,
                          const std::string& toColumn);
    // ---- sample and header utilities -----------------------------------------------------
    // A deep copy whose traces are resampled onto the axis t0, t0 + dt, ...,
    // t0 + (n - 1) dt (linear interpolation of the working samples, which
    // are also stored): each trace gets start time t0, time shift 0,
    // interval dt, and its former start time + time shift in ("Trace",
    // "TimeWindow_TimeShift"). The copy's own time axis stays the source's.
    // n is limited to 1 .. kMaxSamplesPerTrace. Traces shorter than 4
    // samples become zeros (reported once per call).
    std::shared_ptr<Gather> resample(float t0, float dt, int32_t n);
    // ("Trace", "WindowedNoise") of every trace in use: the window measure
    // (Array_Float_1D::window_ratio) of its working samples with a window of
    // max(5, window / sample interval) samples; 0 for short traces.
    void windowedNoise(float window);
    // Extends the bounds by the smallest and largest working sample of every
    // trace in use; nothing for a null pointer.
    void sampleBounds(const std::shared_ptr<Bounds>& bounds);
    // The same for the named array of every trace that has one; false for a
    // null pointer.
    bool arrayBounds(const std::shared_ptr<Bounds>& bounds, const std::string& name);
    // True when the header never decreases from one trace in use to the
    // next. Without the header: true for fewer than 2 traces.
    bool isHeaderAscending(const std::string& table, const std::string& column);
    // Negates ("Shot", "Polarity") (or ("Station", "Polarity")) on the traces
    // whose ShotID (StationID) is the id; nothing without both headers. The
    // traces' own polarity follows with applyPolarity.
    void flipShotPolarity(int64_t shotID);
    void flipStationPolarity(int64_t stationID);
    std::vector<int32_t> traceIndicesInRange(const std::string& table, const std::string& column, int64_t low,
                                             int64_t high);
    void printHeaderRange(const std::string& prefix, const std::string& table, const std::string& column);
    void printHeaderRanges(const std::string& prefix);
    bool hasMarineOffsets();
    // Marine traces (("Trace", "IsMarineTrace") nearest 1) get their receiver
    // at the shot plus ("Trace", "MarineDX"/"MarineDY"); the other traces get
    // those two from their positions. Nothing without traces, without the
    // shot and station Easting/Northing or without the three marine headers.
    void applyMarineOffsets();

    // ---- flags over the whole list (spares included) ------------------------------------
    void setFlag(const std::string& name, bool value);
    void clearKilledFlags();
    void clearPickModified();
    // "ShotKilled", "StationKilled" and "TraceKilled" from the nearest int32
    // of ("Shot", "Killed"), ("Station", "Killed") and ("Trace", "Killed")
    // (not 0: killed; a header the gather lacks kills nothing), "Killed" their
    // logical or. A kill header never written on a trace reads its slot's
    // initial value there: 0 alive, -9999 killed.
    void computeKilledFlags();
    // "Show_KilledFlags" after computeKilledFlags: false where a kill of a
    // kind the display hides applies, else true. With `then`, then(index,
    // trace) on each trace after its flags, in the same pass (as
    // eachTraceInParallel calls fn).
    void updateKilledFlags(bool showShot, bool showStation, bool showTrace,
                           const std::function<void(int32_t, Trace&)>& then = nullptr);
    // The traces in use whose polarity is negative.
    int32_t negativePolarityCount();

    // ---- stacks (gather_stack.cpp) -----------------------------------------------------
    // The sum of the traces in use (killed ones included; not divided by the
    // fold), each after applyPolarity resampled by a cubic interpolator at t0,
    // t0 + dt, ..., t0 + (n - 1) dt. The cubic gives 0 at or before a trace's
    // first sample and at or after its last one. n is limited to 1 ..
    // kMaxSamplesPerTrace; a trace shorter than 4 samples adds nothing
    // (reported once per call).
    std::shared_ptr<Array_Float_1D> stack(double t0, float dt, int32_t n);
    // The sample-by-sample sum of the working samples of the first max(1,
    // min(m, trace count)) traces, as long as trace 0's; a shorter trace adds
    // only the samples it has. 5 zeros for a gather without traces.
    std::shared_ptr<Array_Float_1D> stackFirstTraces(int32_t m);

    // ---- sorting ---------------------------------------------------------------------------
    // Ascending or descending by one or two headers; keys that are not
    // numbers come after every number. Spares stay at the end of the list.
    void sortTwoHeaders(const std::string& table1, const std::string& column1, const std::string& table2,
                        const std::string& column2, bool ascending);
    void sortHeader(const std::string& table, const std::string& column, bool ascending);
    // The same for a caller that read each trace's key (the header's cell,
    // in trace order) as it made the traces, and set the traces' sort
    // fields to it: keys in strictly rising (or falling) order have one
    // sorted order, the one they are in, found without a pass over the
    // traces. Other keys, or a count that is not the trace count, sort as
    // sortHeader does.
    void sortHeader(const std::string& table, const std::string& column, bool ascending,
                    const std::vector<double>& keys);
    void sortTwoHeaders_Int64(const std::string& table1, const std::string& column1, const std::string& table2,
                              const std::string& column2, bool ascending);
    void sortHeader_Int64(const std::string& table, const std::string& column, bool ascending);

    // ---- cursor look-ups -----------------------------------------------------------------------
    bool cursorInfo(double x);
    bool cursorInfoStack(double x);

    // ---- selection ---------------------------------------------------------------------------------
    // A new gather of the traces (of a deep copy) whose shot, station or
    // midpoint lies inside the polygon, as the flags ask.
    std::shared_ptr<Gather> subsetPolygon(const std::shared_ptr<Polygon>& polygon, bool shotInside,
                                          bool stationInside, bool midpointInside);

    // ---- subsets (gather_subsets.cpp) ------------------------------------------------
    // Every subset but keepHeaderRange, keepEvery and the moving subset_Int64 is a new
    // gather with a copy of the dictionary and of the options record and the
    // source's start time, sample interval and samples per trace; the traces
    // in use are the first traceCount() of the source.
    //
    // The traces first, first + 1, ..., first + count - 1 that exist: deep
    // copies, or the same trace objects without `deep`. Moveout marks and
    // sample-sign flags are copied.
    std::shared_ptr<Gather> subset_Index(int32_t first, int32_t count, bool deep);
    // Deep copies of traces 0, n, 2n, ...; n below 2 takes every trace.
    // Sample-sign flags are copied.
    std::shared_ptr<Gather> subset_Every(int32_t n);
    // The traces in use whose double header lies in [minimum, maximum] (a
    // value that is not a number lies outside): deep copies, or the same
    // trace objects without `deep`. Without the header, a gather without
    // traces. Moveout marks and sample-sign flags are copied.
    std::shared_ptr<Gather> subset(const std::string& table, const std::string& column, double minimum,
                                   double maximum, bool deep);
    // As subset, on the header's nearest int32.
    // With `deep` and `spares` (a gather whose traces nothing else holds,
    // such as the previous result), the copies are made in its trace
    // objects, as newTraceCopies makes them, and `spares` is left without
    // traces.
    // Without `workingSamples`, the deep copies' working samples have unset
    // cells, as copy(false) makes them, for a caller that rebuilds them.
    std::shared_ptr<Gather> subset_Int(const std::string& table, const std::string& column, int32_t minimum,
                                       int32_t maximum, bool deep, Gather* spares = nullptr,
                                       bool workingSamples = true);
    // As subset, on the header's nearest int64. Without `deep` the chosen
    // traces are moved out of this gather into the result, which holds them
    // in reverse order; the spares stay spares. Changes the trace list: no
    // other thread may use the gather meanwhile.
    std::shared_ptr<Gather> subset_Int64(const std::string& table, const std::string& column, int64_t minimum,
                                         int64_t maximum, bool deep);
    // Keeps, in order, only the traces in use whose double header lies in
    // [minimum, maximum] (a value that is not a number lies outside); the
    // spares go too. Nothing without traces or without the header. Changes
    // the trace list: no other thread may use the gather meanwhile.
    void keepHeaderRange(const std::string& table, const std::string& column, double minimum, double maximum);
    // Keeps, in place and in order, the traces in use 0, n, 2n, ... (the
    // same objects, no copies); n below 2 keeps every trace in use. The
    // spares go. Changes the trace list as keepHeaderRange does.
    void keepEvery(int32_t n);
    // Keeps, in place and in order, the traces in use i whose keep[i] is
    // nonzero (one entry a trace in use; a shorter list keeps the rest).
    // The spares go. Changes the trace list as keepHeaderRange does.
    void keepTraces(const std::vector<char>& keep);
    // Deep copies of the traces from the first to the last picked one (a
    // ("Trace", column) value above 3); `count` the number of picked traces,
    // `largestGap` the largest index step from a picked trace over unpicked
    // ones to the next picked one. An empty pointer without the header or
    // without picks.
    std::shared_ptr<Gather> subsetPickedSpan(const std::string& column, int32_t& count, int32_t& largestGap);
    // Sorts this gather by ("Station", "PointNumber"), then takes deep copies
    // of the traces up to (left) and from (right) the first trace of smallest
    // Offset, which belongs to both sides. Without Offset or PointNumber a
    // deep copy of the whole gather.
    std::shared_ptr<Gather> subsetSpreadSide(bool left, bool right);
    // Deep copies of the traces whose working-sample range exceeds a
    // millionth of the largest range of the gather (and 1e-6).
    std::shared_ptr<Gather> subsetLiveTraces();
    // Each trace's polarity becomes -1 when the product of its ("Shot",
    // "Polarity"), ("Shot", "Polarity_Stack"), ("Station", "Polarity") and
    // ("Station", "Polarity_Stack") values is -1 (a header the gather lacks
    // counts +1), else +1; the working samples are rebuilt.
    void applyPolarity();
    // What applyPolarity does to one trace, for a caller's own pass: the
    // slots of the four headers as the gather has them when made.
    struct PolarityRule {
        int32_t slots[4];
        void apply(Trace& trace) const;
    };
    PolarityRule polarityRule() const;

    // ---- trace geometry (gather_subsets.cpp) -------------------------------------------
    // ("Trace", "MarineDX"/"MarineDY") = station - shot position, Offset and
    // Distance sqrt(dx^2 + dy^2 + 0.0001), Azimuth atan2(dy, dx) and the
    // midpoint CdpX, CdpY on every trace in use (headers added when
    // missing). Nothing without traces or the shot and station
    // Easting/Northing.
    void computeMarineOffsets();
    // Deep copies of the traces in use whose Offset lies in [minimum,
    // maximum], at most `perBin` of each bin trunc(Offset / width) from 0 up
    // (bins below 0 are not limited). Without ("Trace", "Offset"), or with a
    // width that is not positive, "Offset?" is reported and the result has
    // no traces. Moveout marks are copied.
    std::shared_ptr<Gather> subsetOffsetBinned(double minimum, double maximum, double width, int32_t perBin);
    // Deep copies of the traces in use whose Azimuth t satisfies cos(t -
    // centre) > cos(|halfWidth|) (edges excluded, across the jump at pi).
    // Azimuths are computed first when missing; a half width of at least
    // 1.5707963, a gather without traces and one without coordinates (after
    // "Azimuth?") give a deep copy of the whole gather. Moveout marks and
    // sample-sign flags are copied.
    std::shared_ptr<Gather> subsetAzimuth(double centre, double halfWidth);

    // ---- marks and info names ------------------------------------------------------------------------
    void copyMoveoutMarks(const std::shared_ptr<Gather>& target) const;
    void setInfo(const std::string& name);
    bool hasInfo(const std::string& name) const { return m_info.count(name) != 0; }

    // ---- copies and records ---------------------------------------------------------------------------
    // A deep copy with the content of the gather record plus the sample-sign
    // flags: own dictionary, options and traces; no spares, no info names.
    // Without `workingSamples` the traces' working samples are left unset
    // (see Trace::copy). With `spares` the copies are made in its trace
    // objects, as in subset_Int.
    std::shared_ptr<Gather> copy(bool workingSamples = true, Gather* spares = nullptr);
    // Appends the gather record (magic 5436099) at the cursor.
    void toBuffer(const std::shared_ptr<Buffer>& buffer);
    bool record_ok() const { return m_recordOk; }

    // ---- prestack gather blob ------------------------------------------------
    // The compact form in which datasets store a gather: a 20-byte header
    // (int32 magic 82827736, int32 version, int32 trace count N, int32 samples
    // per trace S, float sample interval), then N records of float start time,
    // float A, float B, int32 ShotID, int32 StationID, [int64 Counter in
    // versions 1001 and 2001], S int16 codes. Versions 2000/2001 map [B, A]
    // onto [-32000, 32000]; 1000/1001 map [-M, M] with M = max(|A|, |B|).
    //
    // Appends the blob of the gather at the buffer's cursor (which ends behind
    // it) and returns the bytes written; 0 when nothing was written (null
    // buffer, no traces, a plane name shorter than two characters, a missing or
    // negative trace-0 ID of the plane). Non-finite samples are stored as 0;
    // samples that a trace shorter than trace 0 lacks are stored as code 0.
    static int64_t prestack_gather_write(const std::shared_ptr<Gather>& gather, const std::shared_ptr<Buffer>& buffer,
                                         const std::string& idTable);
    // The gather of the blob at the buffer's cursor; the cursor ends behind
    // the last record read. A wrong magic or version, negative counts or a blob
    // longer than the bytes left give a gather without traces and one line.
    // With `spares`, a gather of an earlier extract that nothing else holds
    // any more, its trace objects and arrays are used again (as
    // `newBlankTrace` does) and `spares` is left without traces; the gather
    // returned is the same as without.
    static std::shared_ptr<Gather> prestack_gather_extract(const std::shared_ptr<Buffer>& buffer,
                                                           Gather* spares = nullptr);
    // The same, made in the traces of the gather the recycler handed out
    // last where nothing else holds that one; the gather returned is kept
    // for the next call.
    static std::shared_ptr<Gather> prestack_gather_extract(const std::shared_ptr<Buffer>& buffer,
                                                           GatherRecycler& recycler);
    // Both rewind the buffer: the byte length of one trace record, and the
    // position of record 0 (20); 0 for a null buffer or a bad header.
    static int64_t prestack_gather_size(const std::shared_ptr<Buffer>& buffer);
    static int64_t prestack_gather_samples(const std::shared_ptr<Buffer>& buffer);

    static constexpr int32_t kBlobMagic = 82827736;
    static constexpr int64_t kBlobHeaderBytes = 20;

    static constexpr int32_t kMagic = 5436099;
    static constexpr int32_t kVersion = 1000;
    static constexpr int32_t kNoIndex = -9999;
    // The most samples per trace a gather record may hold: the 16-bit limit
    // of SEG-Y, which every gather passes through.
    static constexpr int32_t kMaxSamplesPerTrace = 32767;
    // Codes of the moveout stream items, the keys of `m_moveoutMarks`.
    static constexpr int32_t kLastMoveoutCode = 7;

    std::shared_ptr<GatherDictionary> m_dictionary;
    std::vector<std::shared_ptr<Trace>> m_traceList;
    std::atomic<int32_t> m_traceCount{0};
    float m_startTime = 0.0f;
    float m_sampleInterval = 4.0f;
    int32_t m_samplesPerTrace = 10;
    std::map<int32_t, bool> m_moveoutMarks;
    std::map<std::string, std::string> m_info;
    std::shared_ptr<DataStore> m_options;
    std::recursive_mutex m_mutex;
    // Where newSampleArray takes the cells of a large gather's arrays.
    CellBlocks m_sampleCells;
    // Traces by their key pair (`registerTraceKey`).
    std::map<std::pair<int64_t, int64_t>, std::shared_ptr<Trace>> m_traceKeys;
    bool m_singleSignSamples = false;
    bool m_signedSamples = true;
    // The trace the gather displays highlight; -9999 when none.
    int32_t m_currentTrace = -9999;

    // Result of the latest `cursorInfo`.
    struct Cursor {
        int64_t m_shotID = -9999;
        int64_t m_stationID = -9999;
        int64_t m_connectionID = -9999;
        int64_t m_counter = -9999;
        int64_t m_traceIndex = -9999;
    };
    // Result of the latest `cursorInfoStack`.
    struct StackCursor {
        int64_t m_shotID = -9999;
        int64_t m_stationID = -9999;
        int64_t m_connectionID = -9999;
        int64_t m_counter = -9999;
        int64_t m_traceIndex = -9999;
        double m_shotEasting = -9999.0;
        double m_shotNorthing = -9999.0;
        double m_stationEasting = -9999.0;
        double m_stationNorthing = -9999.0;
        int64_t m_inline = -9999;
        int64_t m_crossline = -9999;
        double m_cmpX = -9999.0;
        double m_cmpY = -9999.0;
    };
    Cursor m_cursor;
    StackCursor m_stackCursor;

private:
    bool read(GatherRecordReader& reader);
    void makeEmpty();
    // traceCount with the mutex already held.
    int32_t countLocked();
    int32_t nearestDisplayed(double x);
    // The slot work of newBlankTrace(s) and newTraceCopies, with the mutex
    // held; the slot exists for copyIntoSlot. blankSlotReusable: makeBlankAt
    // at the slot changes only that slot's trace (it needs no new cells).
    // New sample cells follow `tracesBefore` traces (see newSampleArray).
    void makeBlankAt(size_t at, bool samplesOverwritten, int64_t tracesBefore = -1);
    // A new trace at the slot (appended at the end) over the sample array,
    // with a new header row.
    void makeFreshAt(size_t at, std::shared_ptr<Array_Float_1D> samples);
    // The header cells a blank trace asks for (it gets at least
    // Trace::kInitialHeaders).
    static constexpr int32_t kBlankHeaders = 50;
    bool blankSlotReusable(size_t at) const;
    uint64_t blankSampleLength() const;
    void copyIntoSlot(size_t at, Trace& source, bool workingSamples);
    // fn(0) .. fn(count - 1), in blocks on the worker pool when there are
    // more than one block's worth, on at most `workers` threads (0: all).
    static void forBlocks(int64_t count, const std::function<void(int64_t)>& fn, unsigned workers = 0);

public:
    // The traces in use, read under the mutex once, in a list of the calling
    // thread kept from call to call (no allocation once it has grown). Lists
    // may nest on one thread; each lasts as long as its object.
    class TraceList {
    public:
        explicit TraceList(Gather& gather);
        ~TraceList();
        TraceList(const TraceList&) = delete;
        TraceList& operator=(const TraceList&) = delete;
        const std::vector<Trace*>& traces() const { return *m_traces; }

    private:
        std::vector<Trace*>* m_traces;
    };

private:
    template <typename Key>
    void sortByKeys(int32_t h1, int32_t h2, bool twoKeys, bool ascending);
    // subset, subset_Int and subset_Int64 on a double, int32 or int64 value.
    template <typename Value>
    std::shared_ptr<Gather> subsetByHeader(const std::string& table, const std::string& column, Value minimum,
                                           Value maximum, bool deep, bool moveOut, Gather* spares = nullptr,
                                           bool workingSamples = true);
    void flipPolarity(const std::string& table, int64_t id);
    bool m_recordOk = true;
};

}  // namespace Tarnwick
