#include "data/Job/Stack/volumestacker.h"

#include "data/Gather/gather.h"
#include "data/Gather/tools_gather.h"
#include "data/Job/Stack/sortjobtools.h"
#include "data/Job/executeflow.h"
#include "data/Job/joboptions.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Seismic/segycmpmanager.h"
#include "data/Seismic/segydictionary.h"
#include "data/Seismic/segyexporter.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/arrayinterpolator1d.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/hdr.h"
#include "data/Shared/map_cascade.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <streambuf>
#include <system_error>
#include <iostream>

namespace Tarnwick {

namespace {

constexpr const char* kSource = "data/Job/Stack/volumestacker";
constexpr float kInterval = 4.0f;
// The most bins handed to the sets at once.
constexpr size_t kBatchBins = 512;
// The most workers that stack one set's part of a batch.
constexpr size_t kMostPartsPerSet = 8;
// The workers that give the trace objects of a batch back to the reads.
constexpr size_t kReturnParts = 2;
// The fewest bins of a batch that one worker prepares.
constexpr size_t kLeastBinsPerPart = 32;

constexpr const char* kShotMessage = "VolumeStackerThread::stack() shot ERROR ";
constexpr const char* kStationMessage = "VolumeStackerThread::stack() rec ERROR ";

}  // namespace

// The record IDs of a table's rows under their point, (line, point) and
// (line, point, index) numbers.
struct VolumeStackerLookups {
    std::shared_ptr<Map_Cascade_1> byPoint = std::make_shared<Map_Cascade_1>();
    std::shared_ptr<Map_Cascade_2> byLinePoint = std::make_shared<Map_Cascade_2>();
    std::shared_ptr<Map_Cascade_3> byLinePointIndex = std::make_shared<Map_Cascade_3>();
};

namespace {

// The ID, line, point and index columns of a table (made where missing, as
// 64-bit columns), read row by row.
struct KeyColumns {
    std::vector<int64_t> id;
    std::vector<int64_t> line;
    std::vector<int64_t> point;
    std::vector<int64_t> index;
};

KeyColumns keyColumnsOf(Table& table, const std::string& idColumn)
{
    const auto id = table.column_at(table.column_add(idColumn, ColumnType::Int64));
    const auto line = table.column_at(table.column_add("LineNumber", ColumnType::Int64));
    const auto point = table.column_at(table.column_add("PointNumber", ColumnType::Int64));
    const auto index = table.column_at(table.column_add("PointIndex", ColumnType::Int64));
    KeyColumns k;
    const auto rows = static_cast<size_t>(table.row_count());
    k.id.resize(rows);
    k.line.resize(rows);
    k.point.resize(rows);
    k.index.resize(rows);
    for (size_t r = 0; r < rows; ++r) {
        k.id[r] = id->getInt64(r);
        k.line[r] = line->getInt64(r);
        k.point[r] = point->getInt64(r);
        k.index[r] = index->getInt64(r);
    }
    return k;
}

// The record ID of every row under its point, (line, point) and (line,
// point, index) numbers, a later row of the same keys replacing an earlier
// one: three jobs, one a look-up.
void lookupJobs(const KeyColumns& k, VolumeStackerLookups& l, std::vector<std::function<void()>>& jobs)
{
    jobs.emplace_back([&k, &l] {
        for (size_t r = 0; r < k.id.size(); ++r) l.byPoint->set(k.point[r], k.id[r]);
    });
    jobs.emplace_back([&k, &l] {
        for (size_t r = 0; r < k.id.size(); ++r) l.byLinePoint->set(k.line[r], k.point[r], k.id[r]);
    });
    jobs.emplace_back([&k, &l] {
        for (size_t r = 0; r < k.id.size(); ++r) l.byLinePointIndex->set(k.line[r], k.point[r], k.index[r], k.id[r]);
    });
}

// The record ID of a point from the finest lookup that holds its numbers
// (line, point, index), -1 where none does.
int64_t idOfNumbers(const Map_Cascade_1& byPoint, const Map_Cascade_2& byLinePoint,
                    const Map_Cascade_3& byLinePointIndex, int64_t l, int64_t p, int64_t i)
{
    if (byLinePointIndex.contains(l, p, i)) return byLinePointIndex.get(l, p, i);
    if (byLinePoint.contains(l, p)) return byLinePoint.get(l, p);
    if (byPoint.contains(p)) return byPoint.get(p);
    return -1;
}

// The line of a point that no lookup holds.
std::string missingLine(const char* message, int64_t l, int64_t p, int64_t i)
{
    return std::string(message) + " l " + std::to_string(l) + " p " + std::to_string(p) + " i " + std::to_string(i) +
           "\n";
}

// Writes the record ID of every trace into (side, side + "ID") from the
// finest lookup that holds its numbers; false (after the message) at the
// first trace that none holds or that finds a negative ID.
bool idsFromNumbers(Gather& g, const std::string& side, const Map_Cascade_1& byPoint,
                    const Map_Cascade_2& byLinePoint, const Map_Cascade_3& byLinePointIndex, const char* message,
                    std::string* held)
{
    const int32_t hID = g.headerIndexAdd(side, side + "ID", ColumnType::Int32);
    const int32_t hLine = g.headerIndex(side, "LineNumber");
    const int32_t hPoint = g.headerIndex(side, "PointNumber");
    const int32_t hIndex = g.headerIndex(side, "PointIndex");
    const int32_t n = g.traceCount();
    for (int32_t t = 0; t < n; ++t) {
        Trace& trace = *g.getTrace(t, false);
        const int64_t l = hLine < 0 ? -9999 : trace.getHeaderInt64(hLine);
        const int64_t p = hPoint < 0 ? -9999 : trace.getHeaderInt64(hPoint);
        const int64_t i = hIndex < 0 ? -9999 : trace.getHeaderInt64(hIndex);
        const int64_t id = idOfNumbers(byPoint, byLinePoint, byLinePointIndex, l, p, i);
        if (id < 0) {
            const std::string line = missingLine(message, l, p, i);
            if (held) *held += line;
            else std::cout << line << std::flush;
            return false;
        }
        trace.setHeaderInt64(hID, id);
    }
    return true;
}

// Passes what std::cout is given on to its own buffer and counts the
// characters: whether a step said anything, in its place.
class CountedOutput : public std::streambuf {
public:
    CountedOutput() : m_to(std::cout.rdbuf()), m_state(std::cout.rdstate()) { std::cout.rdbuf(this); }
    ~CountedOutput() override
    {
        std::cout.flush();
        std::cout.rdbuf(m_to);
        std::cout.clear(m_state);
    }
    CountedOutput(const CountedOutput&) = delete;
    CountedOutput& operator=(const CountedOutput&) = delete;
    size_t count() const { return m_count; }

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        ++m_count;
        return m_to ? m_to->sputc(traits_type::to_char_type(c)) : c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        m_count += static_cast<size_t>(n);
        return m_to ? m_to->sputn(s, n) : n;
    }
    int sync() override { return m_to ? m_to->pubsync() : 0; }

private:
    std::streambuf* m_to;
    std::ios_base::iostate m_state;
    std::atomic<size_t> m_count{0};
};

}  // namespace

// The shot and station tables of one model, loaded (and their IDs mapped)
// once for every set of the model: from then on they are only read.
struct VolumeStackerTables {
    std::shared_ptr<Table> shots;
    std::shared_ptr<Table> stations;
    VolumeStackerLookups shotIDs;
    VolumeStackerLookups stationIDs;
};

namespace {

// Whether the table's ID map is what apply_table_statics would find or make
// without a word: complete already, or made now from distinct IDs.
bool idsMapped(Table& table)
{
    if (table.m_mapID.size() == static_cast<size_t>(table.row_count())) return true;
    const int32_t idColumn = table.column_index(table.id_column_name(), -1);
    if (idColumn < 0) return false;
    std::vector<int64_t> ids(static_cast<size_t>(table.row_count()));
    for (size_t r = 0; r < ids.size(); ++r) ids[r] = table.getInt64(r, idColumn);
    std::sort(ids.begin(), ids.end());
    if (std::adjacent_find(ids.begin(), ids.end()) != ids.end()) return false;
    return table.prepMapIDForLookup();
}

// A bin as every set reads it: its traces in use (working samples made),
// the point numbers they are looked up by, and what the stacked trace
// takes from the first. `direct` is false where `stackBin` has to do it
// (a stacked header missing, a trace too short for the stack).
struct PreparedBin {
    bool direct = false;
    std::vector<Trace*> traces;
    // Per trace: shot line, point, index, then the station's.
    std::vector<int64_t> keys;
    double cdpX = 0.0;
    double cdpY = 0.0;
    int32_t inlineNumber = 0;
    int32_t crossline = 0;
};

// The rows of a bin's traces in one model's tables, or the line of the
// first trace that the model lacks.
struct BinRows {
    bool found = false;
    std::string message;
    std::vector<int64_t> shotRows;
    std::vector<int64_t> stationRows;
};

// The dictionary slots the stacker reads, found in one pass.
enum Slot { kShotLine, kShotPoint, kShotIndex, kStationLine, kStationPoint, kStationIndex, kCdpX, kCdpY, kInline,
            kCrossline, kShotPolarity, kShotPolarityStack, kStationPolarity, kStationPolarityStack, kSlots };

void slotsOf(const GatherDictionary& d, int32_t* slots)
{
    static const std::string tables[kSlots] = {"Shot",  "Shot",  "Shot",    "Station", "Station",
                                              "Station", "Trace", "Trace", "Trace",   "Trace",
                                              "Shot",  "Shot",  "Station", "Station"};
    static const std::string columns[kSlots] = {
        "LineNumber", "PointNumber", "PointIndex", "LineNumber", "PointNumber",    "PointIndex", "CdpX",
        "CdpY",       "Inline",      "Crossline",  "Polarity",   "Polarity_Stack", "Polarity",   "Polarity_Stack"};
    d.indices(tables, columns, kSlots, slots);
}

// The header as getHeaderInt64 reads it, -9999 for a header the gather lacks.
int64_t keyOf(const Trace& t, int32_t slot)
{
    return slot < 0 ? -9999 : Trace::nearestInt64(t.headerOr(slot));
}

// What the stack reads of the gather, for the sets to read at once; the
// gather is not changed. The stack applies each trace's polarity first
// (Gather::applyPolarity): a bin of traces of polarity 1, whose working
// samples are then copies of the stored ones, is stacked from the stored
// samples; another one is left to `stackBin`. With `forCopies` (or a bin
// left to `stackBin`) the working samples are made where missing, as a
// copy of the gather reads them.
void prepareBin(Gather& g, PreparedBin& bin, bool forCopies)
{
    bin.direct = false;
    bin.traces.clear();
    bin.keys.clear();
    {
        std::lock_guard<std::recursive_mutex> lock(g.m_mutex);
        const int32_t n = g.traceCount();
        for (int32_t i = 0; i < n; ++i) bin.traces.push_back(g.m_traceList[static_cast<size_t>(i)].get());
    }
    int32_t slots[kSlots];
    slotsOf(*g.m_dictionary, slots);
    const auto direct = [&] {
        for (int32_t k = kCdpX; k <= kCrossline; ++k)
            if (slots[k] < 0) return false;
        for (const Trace* t : bin.traces) {
            const Array_Float_1D* x = t->m_samples.get();
            if (!x || x->length < 4 || !x->m_data || x->length > static_cast<uint64_t>(INT32_MAX)) return false;
            // Gather::applyPolarity's product of the four headers (a
            // header the gather lacks counts +1).
            bool unit = true;
            int32_t negatives = 0;
            for (int32_t k = kShotPolarity; k <= kStationPolarityStack; ++k) {
                const int32_t v = slots[k] >= 0 ? Trace::nearestInt32(t->headerOr(slots[k])) : 1;
                if (v == -1) ++negatives;
                else if (v != 1) unit = false;
            }
            if (unit && negatives % 2 == 1) return false;
        }
        return true;
    };
    bin.direct = direct();
    if (!bin.direct || forCopies)
        for (Trace* t : bin.traces) t->getSamples();
    if (!bin.direct) return;
    bin.keys.reserve(bin.traces.size() * 6);
    for (const Trace* t : bin.traces)
        for (int32_t k = kShotLine; k <= kStationIndex; ++k) bin.keys.push_back(keyOf(*t, slots[k]));
    if (!bin.traces.empty()) {
        const Trace& first = *bin.traces.front();
        bin.cdpX = first.headerOr(slots[kCdpX]);
        bin.cdpY = first.headerOr(slots[kCdpY]);
        bin.inlineNumber = Trace::nearestInt32(first.headerOr(slots[kInline]));
        bin.crossline = Trace::nearestInt32(first.headerOr(slots[kCrossline]));
    }
}

// idsFromNumbers of one side, giving the rows of the IDs found. The bin's
// keys are read only where `prepareBin` made them, one row of six per trace.
bool rowsFromNumbers(const PreparedBin& bin, size_t side, const Map_Cascade_1& byPoint,
                     const Map_Cascade_2& byLinePoint, const Map_Cascade_3& byLinePointIndex,
                     const Table& rows, const char* message, BinRows& into,
                     std::vector<int64_t>& out)
{
    out.clear();
    if (bin.keys.size() != 6 * bin.traces.size()) return false;
    for (size_t t = 0; t < bin.traces.size(); ++t) {
        const int64_t* k = &bin.keys[6 * t + side];
        const int64_t l = k[0], p = k[1], i = k[2];
        const int64_t id = idOfNumbers(byPoint, byLinePoint, byLinePointIndex, l, p, i);
        if (id < 0) {
            into.message = missingLine(message, l, p, i);
            return false;
        }
        // The ID header holds the ID as a double; the statics find its row
        // by the nearest int32.
        out.push_back(rows.rowOfID(Trace::nearestInt32(static_cast<double>(id))));
    }
    return true;
}

void rowsOf(const PreparedBin& bin, const VolumeStackerTables& tables, BinRows& into)
{
    into.message.clear();
    // A bin left to `stackBin` has no keys, and its rows are not asked for.
    into.found = false;
    if (!bin.direct) return;
    const VolumeStackerLookups& shots = tables.shotIDs;
    const VolumeStackerLookups& stations = tables.stationIDs;
    into.found = rowsFromNumbers(bin, 0, *shots.byPoint, *shots.byLinePoint, *shots.byLinePointIndex,
                                 *tables.shots, kShotMessage, into, into.shotRows) &&
                 rowsFromNumbers(bin, 3, *stations.byPoint, *stations.byLinePoint, *stations.byLinePointIndex,
                                 *tables.stations, kStationMessage, into, into.stationRows);
}

// What one worker keeps from bin to bin for `stackPrepared`.
struct StackScratch {
    CubicArrayInterpolator1D interpolator;
    std::vector<float> samples;
    std::vector<float> sum;
};

// `stackBin` of a prepared bin whose rows were found (or not) in the set's
// tables, without changing the gather: each trace's shot and then station
// statics added to its time shift, in the float steps apply_table_statics
// takes, and the traces summed as `Gather::stack` sums them.
void stackPrepared(const VolumeStackerThread& set, const PreparedBin& bin, const BinRows& rows,
                   VolumeStackerThread::Stacked& into, StackScratch& scratch)
{
    if (bin.traces.empty()) return;
    if (!rows.found) {
        ++into.leftOut;
        into.messages += rows.message;
        return;
    }
    constexpr double kFactor = 1.0;
    const auto count = static_cast<uint64_t>(std::clamp(set.m_samplesPerTrace, 1, Gather::kMaxSamplesPerTrace));
    scratch.sum.assign(count, 0.0f);
    scratch.samples.resize(count);
    float* total = scratch.sum.data();
    float* values = scratch.samples.data();
    for (size_t i = 0; i < bin.traces.size(); ++i) {
        const Trace& t = *bin.traces[i];
        float shift = t.m_timeShift;
        if (set.m_shotStatics && rows.shotRows[i] >= 0) {
            const double v = set.m_shotValues[static_cast<size_t>(rows.shotRows[i])];
            if (v > -9999.0) shift += static_cast<float>(kFactor * v);
        }
        if (set.m_stationStatics && rows.stationRows[i] >= 0) {
            const double v = set.m_stationValues[static_cast<size_t>(rows.stationRows[i])];
            if (v > -9999.0) shift += static_cast<float>(kFactor * v);
        }
        // What set_array and fill_array give, bit for bit, over the working
        // samples the stack would make: the stored ones (polarity 1).
        const Array_Float_1D& x = *t.m_samples;
        scratch.interpolator.resample(x.m_data, static_cast<int32_t>(x.length), t.m_startTime + shift,
                                      t.m_sampleInterval, values, count, static_cast<float>(0.0),
                                      set.m_sampleInterval);
        for (uint64_t k = 0; k < count; ++k) total[k] += values[k];
    }
    set.encode(total, bin.cdpX, bin.cdpY, bin.inlineNumber, bin.crossline, into.traces);
}

// The traces computeOffsetAndAzimuth and then keepHeaderRange("Trace",
// "Offset", minimum, maximum) keep, counted without changing the gather; -1
// where those two are to do it (no coordinate headers, a trace without its
// header row).
int32_t keptOf(Gather& g, double minimum, double maximum)
{
    static const std::string tables[6] = {"Shot", "Shot", "Station", "Station", "Trace", "Trace"};
    static const std::string columns[6] = {"Easting", "Northing", "Easting", "Northing", "MarineDX", "MarineDY"};
    std::lock_guard<std::recursive_mutex> lock(g.m_mutex);
    int32_t slots[6];
    g.m_dictionary->indices(tables, columns, 6, slots);
    for (int32_t k = 0; k < 4; ++k)
        if (slots[k] < 0) return -1;
    const bool marine = slots[4] >= 0 && slots[5] >= 0;
    const int32_t n = g.traceCount();
    int32_t kept = 0;
    for (int32_t i = 0; i < n; ++i) {
        const Trace& t = *g.m_traceList[static_cast<size_t>(i)];
        if (!t.m_headers) return -1;
        double dx = t.headerOr(slots[2]) - t.headerOr(slots[0]);
        double dy = t.headerOr(slots[3]) - t.headerOr(slots[1]);
        if (marine) {
            dx = t.headerOr(slots[4]);
            dy = t.headerOr(slots[5]);
        }
        const double offset = Tools_Gather::offsetFromSquares(dx * dx, dy * dy);
        if (offset >= minimum && offset <= maximum) ++kept;
    }
    return kept;
}

// The statics of every row of the table, where it has the column.
bool staticsOf(Table& table, const std::string& column, std::vector<double>& values)
{
    values.clear();
    if (!table.column_exists(column)) return false;
    const int32_t col = table.column_add(column, ColumnType::Double);
    values.resize(static_cast<size_t>(table.row_count()));
    for (size_t r = 0; r < values.size(); ++r) values[r] = table.getDouble(r, col);
    return true;
}

}  // namespace

namespace {

// The headers of the output volumes.
std::shared_ptr<SegyDictionary> outputDictionary()
{
    auto dictionary = std::make_shared<SegyDictionary>();
    dictionary->addEntry("Trace", "CdpX", 180, SegyType::Int32, 1, 1, SegyConversion::None);
    dictionary->addEntry("Trace", "CdpY", 184, SegyType::Int32, 1, 1, SegyConversion::None);
    dictionary->addEntry("Trace", "Inline", 188, SegyType::Int32, 1, 1, SegyConversion::None);
    dictionary->addEntry("Trace", "Crossline", 192, SegyType::Int32, 1, 1, SegyConversion::None);
    return dictionary;
}

}  // namespace

VolumeStackerThread::VolumeStackerThread(const std::shared_ptr<Program_Merge>& merge, const std::string& type,
                                         const std::string& modelName, const std::string& column,
                                         const RootPath& outputFolder, double maxTime,
                                         const std::shared_ptr<VolumeStackerTables>& tables)
    : m_column(column), m_outputFolder(outputFolder)
{
    const RootPath modelFolder =
        VelmoraAppData::merge_model_path_get(merge->dataRoot(), merge->mergeName(), type.c_str(), modelName);
    m_outputFile = m_outputFolder.child(type + "___" + modelName + "___" + column + ".sgy");
    m_textLines = {"Merge: " + merge->mergeName(), "Type: " + type, "Name: " + modelName, "Statics: " + column};
    m_samplesPerTrace = static_cast<int32_t>(maxTime / kInterval + 0.5);
    m_output = Gather::create(nullptr, nullptr, 0.0f, kInterval, m_samplesPerTrace);
    m_hCdpX = m_output->headerIndexAdd("Trace", "CdpX", ColumnType::Double);
    m_hCdpY = m_output->headerIndexAdd("Trace", "CdpY", ColumnType::Double);
    m_hInline = m_output->headerIndexAdd("Trace", "Inline", ColumnType::Int32);
    m_hCrossline = m_output->headerIndexAdd("Trace", "Crossline", ColumnType::Int32);
    // The headers appendEnsemble would place, a later one over an earlier
    // where two share bytes.
    const std::shared_ptr<SegyDictionary> placedBy = outputDictionary();
    for (const auto& h : m_output->m_dictionary->m_entries) {
        const int32_t index = placedBy->indexOf(h->m_table, h->m_column);
        if (index < 0) continue;
        const SegyDictionaryEntry& e = *placedBy->entries()[static_cast<size_t>(index)];
        if (!e.spanValid()) continue;
        m_placedSlots.push_back(h->m_index);
        m_placed.push_back({e.m_byteOffset, e.m_headerType});
    }
    m_traceCodeSlot = m_output->headerIndex(Hdr::Trace, Hdr::TraceCode);

    const auto line = [&] {
        std::cout << "VolumeStackerThread::VolumeStackerThread() " << modelFolder.text() << " shots "
                  << m_shotTable->row_count() << " stations " << m_stationTable->row_count() << std::endl;
    };
    if (tables) {
        m_tables = tables;
        m_shotTable = tables->shots;
        m_stationTable = tables->stations;
        line();
        useLookups(tables->shotIDs, tables->stationIDs);
    } else {
        // What the loads and look-ups say (nothing, as a rule) decides
        // whether later sets of the model may take these tables instead of
        // loading their own and saying it again.
        size_t said = 0;
        {
            CountedOutput output;
            m_shotTable = TableFileManager(modelFolder.child("ShotTable"), Hdr::Shot).table_load();
            m_stationTable = TableFileManager(modelFolder.child("StationTable"), Hdr::Station).table_load();
            said += output.count();
        }
        line();
        {
            CountedOutput output;
            // The look-ups and (with tables of the kinds the statics name
            // their ID headers after) the ID maps the statics would make,
            // side by side.
            const KeyColumns shotKeys = keyColumnsOf(*m_shotTable, "ShotID");
            const KeyColumns stationKeys = keyColumnsOf(*m_stationTable, "StationID");
            VolumeStackerLookups shots, stations;
            std::vector<std::function<void()>> jobs;
            lookupJobs(shotKeys, shots, jobs);
            lookupJobs(stationKeys, stations, jobs);
            const bool kinds = m_shotTable->m_name == Hdr::Shot && m_stationTable->m_name == Hdr::Station;
            bool shotsMapped = false, stationsMapped = false;
            if (kinds) {
                jobs.emplace_back([this, &shotsMapped] { shotsMapped = idsMapped(*m_shotTable); });
                jobs.emplace_back([this, &stationsMapped] { stationsMapped = idsMapped(*m_stationTable); });
            }
            JobTaskPool(worker_thread_count(static_cast<unsigned>(jobs.size())), "VolumeStackerThread").run(jobs);
            useLookups(shots, stations);
            said += kinds && shotsMapped && stationsMapped ? output.count() : 1;
            if (said == 0) {
                auto t = std::make_shared<VolumeStackerTables>();
                t->shots = m_shotTable;
                t->stations = m_stationTable;
                t->shotIDs = shots;
                t->stationIDs = stations;
                m_tables = t;
            }
        }
    }
    if (!m_tables) return;
    // The ID maps are made: the tables are only read from now on.
    m_tablesPrepared = true;
    m_direct = column != Hdr::Polarity && column != Hdr::Polarity_Stack;
    if (!m_direct) return;
    m_shotStatics = staticsOf(*m_shotTable, column, m_shotValues);
    m_stationStatics = staticsOf(*m_stationTable, column, m_stationValues);
}

void VolumeStackerThread::useLookups(const VolumeStackerLookups& shots, const VolumeStackerLookups& stations)
{
    m_shotByPoint = shots.byPoint;
    m_shotByLinePoint = shots.byLinePoint;
    m_shotByLinePointIndex = shots.byLinePointIndex;
    m_stationByPoint = stations.byPoint;
    m_stationByLinePoint = stations.byLinePoint;
    m_stationByLinePointIndex = stations.byLinePointIndex;
}

VolumeStackerThread::~VolumeStackerThread() = default;

void VolumeStackerThread::stack()
{
    Stacked done;
    stackBin(m_input, done);
    keep(done);
    m_binsLeftOut += done.leftOut;
    if (m_holdMessages) m_messages += done.messages;
    else if (!done.messages.empty()) std::cout << done.messages << std::flush;
}

void VolumeStackerThread::stackBin(const std::shared_ptr<Gather>& input, Stacked& into)
{
    if (!input || input->traceCount() == 0) return;
    Gather& g = *input;
    if (!idsFromNumbers(g, "Shot", *m_shotByPoint, *m_shotByLinePoint, *m_shotByLinePointIndex,
                        "VolumeStackerThread::stack() shot ERROR ", &into.messages) ||
        !idsFromNumbers(g, "Station", *m_stationByPoint, *m_stationByLinePoint, *m_stationByLinePointIndex,
                        "VolumeStackerThread::stack() rec ERROR ", &into.messages)) {
        ++into.leftOut;
        return;
    }
    Tools_Gather::apply_table_statics(input, m_shotTable, m_column, 1.0);
    Tools_Gather::apply_table_statics(input, m_stationTable, m_column, 1.0);
    // The first statics applied have made the ID look-up of both tables (or
    // refused it); later ones only read the tables.
    if (!m_tablesPrepared) m_tablesPrepared = true;
    const std::shared_ptr<Array_Float_1D> sum = g.stack(0.0, m_sampleInterval, m_samplesPerTrace);

    Trace& first = *g.getTrace(0, false);
    const double cdpX = first.getHeader(g.headerIndexAdd("Trace", "CdpX", ColumnType::Double));
    const double cdpY = first.getHeader(g.headerIndexAdd("Trace", "CdpY", ColumnType::Double));
    const int32_t inlineNumber = first.getHeaderInt(g.headerIndexAdd("Trace", "Inline", ColumnType::Int32));
    const int32_t crossline = first.getHeaderInt(g.headerIndexAdd("Trace", "Crossline", ColumnType::Int32));

    encode(sum->m_data, cdpX, cdpY, inlineNumber, crossline, into.traces);
}


void VolumeStackerThread::keep(const Stacked& done)
{
    if (done.traces.empty()) return;
    const uint64_t needed = m_volumeBytes + done.traces.size();
    if (!m_volumeTraces) m_volumeTraces = std::make_shared<Buffer>(needed);
    if (needed > m_volumeTraces->length()) m_volumeTraces->grow(needed + m_volumeTraces->length());
    std::memcpy(m_volumeTraces->data() + m_volumeBytes, done.traces.data(), done.traces.size());
    m_volumeBytes = needed;
}

void VolumeStackerThread::encode(const float* samples, double cdpX, double cdpY, int32_t inlineNumber,
                                 int32_t crossline, std::vector<uint8_t>& out) const
{
    // The output trace's header row (Trace::headerOr): the four set in
    // their order, 0 in the rest of the row, -9999 past it.
    const int32_t rowCells = std::max({m_hCdpX, m_hCdpY, m_hInline, m_hCrossline}) + 1;
    const auto header = [&](int32_t slot) {
        if (slot < 0 || slot >= rowCells) return Trace::kGrownHeader;
        if (slot == m_hCrossline) return static_cast<double>(crossline);
        if (slot == m_hInline) return static_cast<double>(inlineNumber);
        if (slot == m_hCdpY) return cdpY;
        if (slot == m_hCdpX) return cdpX;
        return 0.0;
    };
    const size_t placed = m_placedSlots.size();
    double few[16];
    std::vector<double> many;
    if (placed > 16) many.resize(placed);
    double* values = placed > 16 ? many.data() : few;
    for (size_t k = 0; k < placed; ++k) values[k] = header(m_placedSlots[k]);
    const int32_t code = m_traceCodeSlot >= 0 ? Trace::nearestInt32(header(m_traceCodeSlot)) : 1;
    const int64_t spt = m_samplesPerTrace;
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(SegyExporter::kTraceHeaderBytes + 4 * spt));
    // The stacked samples number `m_samplesPerTrace` (1 .. 32767).
    SegyExporter::encodeTrace(out.data() + at, m_placed.data(), values, placed, code, spt, m_sampleInterval, samples,
                              spt);
}

bool VolumeStackerThread::write()
{
    const bool volume = writeVolume();
    return writeDictionary() && volume;
}


bool VolumeStackerThread::writeVolume()
{
    SegyExporter exporter(outputDictionary(), m_outputFile, m_samplesPerTrace, m_sampleInterval, m_textLines);
    if (!exporter.isOpen()) return false;
    // One append of every trace, as appendEnsemble of the output gather
    // makes it (nothing without traces).
    return m_volumeBytes <= 0 ||
           VelmoraFileSystem::instance().buffer_append(m_outputFile, m_volumeTraces, m_volumeBytes);
}

bool VolumeStackerThread::writeDictionary()
{
    return outputDictionary()->writeFile(dictionaryFile());
}

const JobOptions& VolumeStacker::declaredOptions()
{
    static const JobOptions options{
        // The statics stacked ("<model kind>, <model>, ..." each), the SEG-Y
        // file and its header dictionary.
        JobOption::list("statics", false),
        JobOption::path("segyFile", true).existing(),
        JobOption::path("dictFile", true).existing(),
        // The folder the stacks are written into; the job itself refuses a
        // record without one.
        JobOption::path("outpath", false).writtenAt(true),
        JobOption::count("leMinFold", 1, 1, 1000000),
        JobOption::number("leSign", 1.0, -1.0, 1.0),
        JobOption::number("leMinOff", 0.0, 0.0, 10000000.0),
        JobOption::number("leMaxOff", 20000.0, 0.0, 10000000.0),
        JobOption::number("leMaxTime", 1500.0, 4.0, 131000.0),
    };
    return options;
}

VolumeStacker::VolumeStacker() = default;
VolumeStacker::~VolumeStacker() = default;

void VolumeStacker::run()
{
    constexpr const char* who = "VolumeStacker::run()";
    const JobRecord o = record(declaredOptions());
    info_set("JobName", "Volume Stacks");
    setCurrent("Scanning file");
    const std::string mergeName = o.merge();
    const std::string root = o.root();
    const int32_t minFold = o.count("leMinFold");
    const double sign = o.number("leSign");
    const double minOffset = o.number("leMinOff");
    const double maxOffset = o.number("leMaxOff");
    const double maxTime = o.number("leMaxTime");
    const std::string outpath = o.text("outpath");
    if (outpath.empty()) return result_failed(std::string(who) + ": the record names no outpath");
    std::cout << who << " sign " << sign << " (the statics are applied with factor 1)" << std::endl;

    std::string reason;
    if (!flow_merge_usable(mergeName, root, reason)) return result_failed(std::string(who) + " " + reason);
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const RootPath outputFolder = VelmoraAppData::root_path_of(outpath);
    if (!fs.dir_exists(outputFolder))
        return result_failed(std::string(who) + " the output folder " + outpath + " does not exist");
    if (!(maxTime / kInterval + 0.5 >= 1.0) || maxTime / kInterval + 0.5 > 32767.0)
        return result_failed(std::string(who) + " unusable stack length " + std::to_string(maxTime) + " ms");
    m_merge = std::make_shared<Program_Merge>(mergeName, VelmoraAppData::data_root(root), false, -9999);
    if (!m_merge->valid()) return result_failed(std::string(who) + " the merge could not be opened");
    if (!flow_merge_parts_usable(*m_merge, Program_Merge::Parts_TablesAndDatasets, reason))
        return result_failed(std::string(who) + " " + reason);

    std::vector<std::unique_ptr<VolumeStackerThread>> sets;
    // The tables of each model folder, once a set has loaded them.
    std::map<std::string, std::shared_ptr<VolumeStackerTables>> models;
    int64_t refused = 0;
    for (const std::string& entry : o.list("statics")) {
        std::vector<std::string> fields;
        string_split(entry, fields);
        if (fields.size() < 3) {
            std::cout << who << " statics entry \"" << entry << "\" has fewer than three fields; skipped"
                      << std::endl;
            ++refused;
            continue;
        }
        if (!path_name_valid(fields[0]) || !path_name_valid(fields[1]) || !path_name_valid(fields[2])) {
            std::cout << who << " statics entry \"" << entry << "\" names no usable model column; skipped"
                      << std::endl;
            ++refused;
            continue;
        }
        // The model as the entry names it ("<kind>/<name>"), for messages.
        const std::string model = format_c("%s/%s", fields[0].c_str(), fields[1].c_str());
        // A model the merge does not have is no set to stack (and loading
        // its tables would make its folders).
        const RootPath modelFolder = VelmoraAppData::merge_model_path_get(m_merge->dataRoot(), m_merge->mergeName(),
                                                                          fields[0].c_str(), fields[1]);
        for (const char* table : {"ShotTable", "StationTable"})
            if (!fs.dir_exists(modelFolder.child(table)))
                return result_failed(std::string(who) + " statics entry \"" + entry + "\" names the model " + model +
                                     ", which the merge does not have (no " + modelFolder.child(table).text() +
                                     "); nothing stacked");
        const auto known = models.find(model);
        sets.push_back(std::make_unique<VolumeStackerThread>(m_merge, fields[0], fields[1], fields[2], outputFolder,
                                                             maxTime,
                                                             known == models.end() ? nullptr : known->second));
        if (known == models.end() && sets.back()->m_tables) models[model] = sets.back()->m_tables;
        std::cout << who << " " << entry << std::endl;
    }
    if (refused > 0)
        VELMORA_REPORT(std::string(who) + ": " + std::to_string(refused) +
                       " statics entries skipped (not type, model and column)");
    // No statics field to stack with: nothing to do, and nothing is written.
    if (sets.empty())
        return result_failed(std::string(who) + " no statics field to stack with (the merge has none, or none was "
                                                "chosen): nothing to do, no volume was written");
    // The record's folder was judged as an output; each file written in it
    // is judged the same way (a link at its name that leads among the
    // program's own files is where the volume would land), before any is.
    for (const auto& set : sets)
        for (const RootPath& file : {set->m_outputFile, set->dictionaryFile()})
            if (const std::string why = VelmoraAppData::instance().output_path_refusal(file.text(), false);
                !why.empty())
                return result_failed(std::string(who) + " the output file " + file.text() + " is refused: " + why +
                                     "; nothing stacked");
    // The models of the sets stacked from prepared bins: each bin's rows are
    // found once per model.
    std::vector<const VolumeStackerTables*> tablesUsed;
    std::vector<size_t> tablesOfSet(sets.size(), 0);
    bool anyDirect = false, anyGatherStack = false;
    for (size_t k = 0; k < sets.size(); ++k) {
        anyGatherStack = anyGatherStack || !sets[k]->m_direct;
        if (!sets[k]->m_direct) continue;
        anyDirect = true;
        const VolumeStackerTables* t = sets[k]->m_tables.get();
        const auto at = std::find(tablesUsed.begin(), tablesUsed.end(), t);
        tablesOfSet[k] = static_cast<size_t>(at - tablesUsed.begin());
        if (at == tablesUsed.end()) tablesUsed.push_back(t);
    }

    const std::string segyFile = o.text("segyFile");
    // The sets take the shot and station IDs from their models' tables.
    auto manager = std::make_unique<SegyCmpManager>(std::vector<RootPath>{VelmoraAppData::root_path_of(segyFile)},
                                                    VelmoraAppData::root_path_of(o.text("dictFile")), false);
    SegyCmpManager& bins = *manager;
    if (!bins.refusal.empty()) return result_failed(std::string(who) + " " + bins.refusal);
    // A volume spans two inlines and two crosslines at least: the bins of a
    // line (or of a file without inline and crossline numbers, all in one
    // bin) are no volume to stack.
    if (!bins.m_grid || !bins.m_grid->m_valid)
        return result_failed(std::string(who) + " the bins of " + segyFile + " make no volume (" +
                             (bins.m_grid && !bins.m_grid->m_message.empty() ? bins.m_grid->m_message
                                                                             : std::string("no CMP bins")) +
                             "): a line is not a volume; nothing stacked");
    const int64_t x0 = bins.minBinX(), x1 = bins.maxBinX();
    const int64_t y0 = bins.minBinY(), y1 = bins.maxBinY();
    std::cout << who << " inlines " << x0 << " " << x1 << std::endl;

    JobTaskPool pool(worker_thread_count(kMaxWorkers), who);
    int64_t tracesRead = 0, tracesKept = 0;
    // Bins go to the sets in batches of kBatchBins, stacked on the workers
    // while the next batch is read. A set stacks a bin from what every set
    // reads of it, prepared once (`prepareBin`; `m_direct`), or through
    // `stackBin`: a single set then changes the bins' own gathers, several
    // sets each change a copy. The trace objects go back to the reads when
    // the stacking is done with them.
    const bool ownGathers = sets.size() == 1;
    std::vector<std::shared_ptr<Gather>> batch, stacking;
    // Whether a bin's offsets were computed and its traces kept by range
    // already, on the reading thread; the others' are on the workers.
    std::vector<char> batchFiltered, filtered;
    std::vector<PreparedBin> prepared;
    // Per model used, then per bin.
    std::vector<BinRows> rows;
    // A set's part of a batch: bins [begin, end) stacked by one worker. A
    // set whose tables are prepared may have several parts (when threads
    // are to spare); they join its output in bin order when the batch ends.
    struct Part {
        size_t setIndex;
        size_t begin;
        size_t end;
        VolumeStackerThread::Stacked done;
    };
    std::vector<Part> parts;
    const unsigned threads = pool.threadCount();
    const size_t partsPerSet = sets.empty() ? 1 : std::clamp<size_t>(threads / sets.size(), 1, kMostPartsPerSet);
    // Rounds of tasks one after the other: the bins prepared, stacked, given
    // back to the reads, joined to the outputs.
    std::vector<std::vector<std::function<void()>>> rounds;
    std::future<void> running;
    // The parts of bins [0, count) for rounds that go bin by bin.
    const auto binParts = [threads](size_t count, const std::function<void(size_t, size_t)>& work,
                                    std::vector<std::function<void()>>& round) {
        const size_t n = std::clamp<size_t>(count / kLeastBinsPerPart, 1, threads);
        for (size_t p = 0; p < n; ++p) {
            const size_t begin = count * p / n, end = count * (p + 1) / n;
            round.emplace_back([work, begin, end] { work(begin, end); });
        }
    };
    const auto finishBatch = [&] {
        if (!running.valid()) return;
        running.get();
        parts.clear();
        for (const auto& set : sets) {
            if (set->m_messages.empty()) continue;
            std::cout << set->m_messages << std::flush;
            set->m_messages.clear();
        }
    };
    const auto startBatch = [&] {
        finishBatch();
        if (batch.empty()) return;
        stacking.swap(batch);
        batch.clear();
        filtered.swap(batchFiltered);
        batchFiltered.clear();
        rounds.clear();
        const size_t count = stacking.size();
        if (prepared.size() < count) prepared.resize(count);
        if (rows.size() < count * tablesUsed.size()) rows.resize(count * tablesUsed.size());
        for (size_t k = 0; k < sets.size(); ++k) {
            const size_t n = sets[k]->m_tablesPrepared ? std::min(partsPerSet, count) : 1;
            for (size_t p = 0; p < n; ++p) parts.push_back({k, count * p / n, count * (p + 1) / n, {}});
        }
        // The offsets and the traces kept, as the reads count them.
        const auto filter = [&stacking, &filtered, minOffset, maxOffset](size_t b) {
            if (filtered[b]) return;
            Tools_Gather::computeOffsetAndAzimuth(stacking[b], false);
            stacking[b]->keepHeaderRange("Trace", "Offset", minOffset, maxOffset);
        };
        // The bin made ready for the sets that stack prepared bins.
        const auto prepare = [&stacking, &prepared, &rows, &tablesUsed, count, anyGatherStack](size_t b) {
            prepareBin(*stacking[b], prepared[b], anyGatherStack);
            for (size_t m = 0; m < tablesUsed.size(); ++m) rowsOf(prepared[b], *tablesUsed[m], rows[m * count + b]);
        };
        // One bin of a set.
        const auto stackOne = [&sets, &prepared, &rows, &tablesOfSet, count](
                                  size_t k, size_t b, const std::shared_ptr<Gather>& input, bool own,
                                  VolumeStackerThread::Stacked& done, StackScratch& scratch) {
            VolumeStackerThread& set = *sets[k];
            if (set.m_direct && prepared[b].direct)
                stackPrepared(set, prepared[b], rows[tablesOfSet[k] * count + b], done, scratch);
            else
                set.stackBin(own ? input : input->copy(), done);
        };
        rounds.emplace_back();
        if (ownGathers) {
            for (Part& part : parts)
                rounds.back().emplace_back([&part, &stacking, &bins, &sets, filter, prepare, stackOne] {
                    StackScratch scratch;
                    const bool direct = sets[part.setIndex]->m_direct;
                    for (size_t b = part.begin; b < part.end; ++b) {
                        filter(b);
                        if (direct) prepare(b);
                        std::shared_ptr<Gather> input = std::move(stacking[b]);
                        stackOne(part.setIndex, b, input, true, part.done, scratch);
                        bins.reuseTraces(std::move(input));
                    }
                });
        } else {
            // Copies only read the gather once its working samples are
            // there, as a gather record would hold them.
            binParts(count,
                     [&stacking, filter, prepare, anyDirect](size_t begin, size_t end) {
                         for (size_t b = begin; b < end; ++b) {
                             filter(b);
                             if (anyDirect) {
                                 prepare(b);
                                 continue;
                             }
                             Gather& g = *stacking[b];
                             const int32_t kept = g.traceCount();
                             for (int32_t i = 0; i < kept; ++i) g.getTrace(i, false)->getSamples();
                         }
                     },
                     rounds.back());
            rounds.emplace_back();
            for (Part& part : parts)
                rounds.back().emplace_back([&part, &stacking, stackOne] {
                    StackScratch scratch;
                    for (size_t b = part.begin; b < part.end; ++b)
                        stackOne(part.setIndex, b, stacking[b], false, part.done, scratch);
                });
        }
        // Each set's parts in bin order, and (with several sets) the bins'
        // trace objects given back, by two workers: the reads take them
        // under one lock.
        rounds.emplace_back();
        if (!ownGathers)
            for (size_t p = 0; p < kReturnParts; ++p)
                rounds.back().emplace_back([&stacking, &bins, begin = count * p / kReturnParts,
                                            end = count * (p + 1) / kReturnParts] {
                    for (size_t b = begin; b < end; ++b) bins.reuseTraces(std::move(stacking[b]));
                });
        for (size_t k = 0; k < sets.size(); ++k)
            rounds.back().emplace_back([&parts, &sets, k] {
                VolumeStackerThread& set = *sets[k];
                for (Part& part : parts) {
                    if (part.setIndex != k) continue;
                    set.keep(part.done);
                    set.m_binsLeftOut += part.done.leftOut;
                    set.m_messages += part.done.messages;
                    part.done = {};
                }
            });
        const auto work = [&pool, &rounds] {
            for (auto& round : rounds) pool.run(round);
        };
        try {
            running = std::async(std::launch::async, work);
        } catch (const std::system_error&) {
            // No thread to spare: the batch is stacked before the next read.
            std::promise<void> done;
            running = done.get_future();
            work();
            done.set_value();
        }
    };
    for (int64_t x = x0; x <= x1; ++x) {
        const double percent = static_cast<double>(x - x0) * 100.0 / static_cast<double>(x1 - x0 + 1);
        setPercent(percent);
        std::cout << who << " " << percent << " % read " << tracesRead << " kept " << tracesKept << std::endl;
        for (int64_t y = y0; y <= y1; ++y) {
            const std::shared_ptr<Gather> g = bins.gather(x, y);
            if (!g || g->traceCount() == 0) continue;
            tracesRead += g->traceCount();
            // The traces the offset range keeps are counted here; the
            // workers compute the offsets and drop the others.
            int32_t kept = keptOf(*g, minOffset, maxOffset);
            const bool done = kept < 0;
            if (done) {
                Tools_Gather::computeOffsetAndAzimuth(g, false);
                g->keepHeaderRange("Trace", "Offset", minOffset, maxOffset);
                kept = g->traceCount();
            }
            tracesKept += kept;
            if (kept < minFold || sets.empty()) continue;
            batch.push_back(g);
            batchFiltered.push_back(done ? 1 : 0);
            if (batch.size() >= kBatchBins) startBatch();
        }
    }
    startBatch();
    finishBatch();
    // The volumes side by side, each let go of once written, and the reader
    // beside them; the dictionary file they share one set after the other.
    std::vector<char> volumes(sets.size(), 0);
    std::vector<std::function<void()>> tasks;
    for (size_t k = 0; k < sets.size(); ++k)
        tasks.emplace_back([&volumes, &sets, k] {
            volumes[k] = sets[k]->writeVolume();
            sets[k]->m_volumeTraces.reset();
        });
    tasks.emplace_back([&manager] { manager.reset(); });
    pool.run(tasks);
    // The first volume or dictionary that could not be written ends the job.
    for (size_t k = 0; k < sets.size(); ++k) {
        if (!save_check(volumes[k] != 0, sets[k]->m_outputFile)) return;
        if (!save_check(sets[k]->writeDictionary(), sets[k]->dictionaryFile())) return;
    }
    result_success();
}

}  // namespace Tarnwick
