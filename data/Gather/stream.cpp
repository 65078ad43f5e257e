/*
 * Runs a gather through an ordered chain of processing items and carries the picks they write back
 * to a merge or project. A sequence is built from a binary record: each entry gives a class name
 * and an options store, and the factory tables turn the name into an item. Processing hands the
 * gather from item to item, each receiving what the one before returned, while refusals and run
 * times are counted per step. In a batch run an item gathers its modified picks in memory, and a
 * later flush hands them over and empties the collection. The items of a sequence share one
 * StreamSharedData, which gives access to the merge, the project and the list of written pick
 * columns.
 */
#include "data/Gather/stream.h"

#include "data/Gather/gather.h"
#include "data/Gather/gather_iterator.h"
#include "data/Gather/picker.h"
#include "data/Gather/stream_amplitude.h"
#include "data/Gather/stream_amponset.h"
#include "data/Gather/stream_applygeometry.h"
#include "data/Gather/stream_deconvolution.h"
#include "data/Gather/stream_filter.h"
#include "data/Gather/stream_moveout.h"
#include "data/Gather/stream_pickerqc.h"
#include "data/Gather/stream_patternrecognition.h"
#include "data/Gather/stream_pickertap.h"
#include "data/Gather/stream_pickvalue.h"
#include "data/Gather/stream_sorter.h"
#include "data/Gather/stream_synthetic.h"
#include "data/Gather/stream_tracesql.h"
#include "data/Gather/streambatchpickdata_file.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/polygon.h"
#include "data/Shared/tools_math.h"
#include "data/Shared/utilities.h"

#include <iostream>
#include <set>

namespace Tarnwick {

namespace {
// Not referred to by name in this file's code below; error reports go through VELMORA_REPORT.
const char* kSource = "data/Gather/stream";

// Uses the steady clock, so a change of the system time cannot produce a negative or jumping
// duration; fractions of a microsecond are cut off.
int64_t microsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
}

// ---- the class-name factory -----------------------------------------------------
// One compiled-in table of constructors. Item classes of other subsystems
// join the table as they are built; a name missing from it is skipped by the
// stream reader.
using Maker = std::shared_ptr<StreamItem> (*)(const std::shared_ptr<StreamSharedData>&,
                                              const std::shared_ptr<DataStore>&);

// Each instantiation has exactly the Maker signature, so its address can stand in the table. An
// item class needs a constructor taking the shared data and the options, in that order.
template <typename Item>
std::shared_ptr<StreamItem> make(const std::shared_ptr<StreamSharedData>& shared,
                                 const std::shared_ptr<DataStore>& options)
{
    return std::make_shared<Item>(shared, options);
}

// Pairs the name found in a stream record with the function that builds the item; the name points
// to a string literal, so nothing has to be freed.
struct FactoryEntry {
    const char* name;
    Maker maker;
};

// The names are matched exactly, including case, against those stored in stream records. Changing
// the spelling of an entry, even an odd one such as "Stream_Filter_BandpPass", makes the reader
// skip that item in records already written. A new item class needs its header included above and
// a line here. The order only decides the order of factoryNames.
const FactoryEntry kFactory[] = {
    {"Stream_AGC", make<Stream_AGC>},
    {"Stream_AmpOnset", make<Stream_AmpOnset>},
    {"Stream_AmpSquared", make<Stream_AmpSquared>},
    {"Stream_AmplitudeRange", make<Stream_AmplitudeRange>},
    {"Stream_ApplyGeometry", make<Stream_ApplyGeometry>},
    {"Stream_ApplyStatics", make<Stream_ApplyStatics>},
    {"Stream_BruteStack", make<Stream_BruteStack>},
    {"Stream_Center_Window", make<Stream_Center_Window>},
    {"Stream_ComputeCorrelations", make<Stream_ComputeCorrelations>},
    {"Stream_EdgeDetector", make<Stream_EdgeDetector>},
    {"Stream_ElevationStatics", make<Stream_ElevationStatics>},
    {"Stream_EnergyOnset", make<Stream_EnergyOnset>},
    {"Stream_Filter_BandpPass", make<Stream_Filter_BandpPass>},
    {"Stream_Filter_FFT_2D", make<Stream_Filter_FFT_2D>},
    {"Stream_Filter_FrequencyDespike", make<Stream_Filter_FrequencyDespike>},
    {"Stream_Filter_RotatePhase", make<Stream_Filter_RotatePhase>},
    {"Stream_FlipPolarity", make<Stream_FlipPolarity>},
    {"Stream_Gaussian_Taper", make<Stream_Gaussian_Taper>},
    {"Stream_KillNoisyTraces", make<Stream_KillNoisyTraces>},
    {"Stream_KillOutlier", make<Stream_KillOutlier>},
    {"Stream_LMO", make<Stream_LMO>},
    {"Stream_MoveoutAANS", make<Stream_MoveoutAANS>},
    {"Stream_MoveoutDelayTime", make<Stream_MoveoutDelayTime>},
    {"Stream_MoveoutNeighborPicks", make<Stream_MoveoutNeighborPicks>},
    {"Stream_MoveoutTrend", make<Stream_MoveoutTrend>},
    {"Stream_MoveoutTrend_Azimuth", make<Stream_MoveoutTrend_Azimuth>},
    {"Stream_MoveoutVNS", make<Stream_MoveoutVNS>},
    {"Stream_NLAMP", make<Stream_NLAMP>},
    {"Stream_OutlierFix", make<Stream_OutlierFix>},
    {"Stream_PatternRecognition_v1", make<Stream_PatternRecognition_v1>},
    {"Stream_PickAverage", make<Stream_PickAverage>},
    {"Stream_PickShift", make<Stream_PickShift>},
    {"Stream_PickerQC", make<Stream_PickerQC>},
    {"Stream_PickerTAP", make<Stream_PickerTAP>},
    {"Stream_PickerTimeZero", make<Stream_PickerTimeZero>},
    {"Stream_PredictiveDecon", make<Stream_PredictiveDecon>},
    {"Stream_RMS", make<Stream_RMS>},
    {"Stream_STA_LTA", make<Stream_STA_LTA>},
    {"Stream_SegyExport", make<Stream_SegyExport>},
    {"Stream_SimpleEnvelope", make<Stream_SimpleEnvelope>},
    {"Stream_SnapToEvent", make<Stream_SnapToEvent>},
    {"Stream_Sorter_SingleHeader", make<Stream_Sorter_SingleHeader>},
    {"Stream_Sorter_TwoHeader", make<Stream_Sorter_TwoHeader>},
    {"Stream_SpikingDecon", make<Stream_SpikingDecon>},
    {"Stream_Synthetic", make<Stream_Synthetic>},
    {"Stream_SyntheticTrainingData", make<Stream_SyntheticTrainingData>},
    {"Stream_Synthetic_NMO", make<Stream_Synthetic_NMO>},
    {"Stream_TimeWindow", make<Stream_TimeWindow>},
    {"Stream_TraceMixer", make<Stream_TraceMixer>},
    {"Stream_TraceSQL", make<Stream_TraceSQL>},
    {"Stream_TraceSelector_Header", make<Stream_TraceSelector_Header>},
    {"Stream_V0_Plus_KZ", make<Stream_V0_Plus_KZ>},
    {"Stream_WhiteNoise", make<Stream_WhiteNoise>},
};

// The entries added by StreamItemSequence::addFactoryEntry.
struct AddedFactory {
    // Guards entries; adding, looking up and listing names all take it.
    std::mutex mutex;
    std::vector<std::pair<std::string, Maker>> entries;
};
// The table is created on the first call, so another source file can add an entry from a static
// initialiser without depending on the order in which files are initialised.
AddedFactory& addedFactory()
{
    static AddedFactory added;
    return added;
}
}  // namespace

// ============================================================================
// StreamBatchPickData
// ============================================================================

void StreamBatchPickData::add(int64_t connectionID, int64_t counter, float pick)
{
    // The index operator inserts a null entry for a connection seen for the first time, and the
    // reference lets the block below fill it in place without a second look-up.
    std::shared_ptr<StreamBatchPickData_File>& entry = m_entries[connectionID];
    if (!entry) {
        entry = StreamBatchPickData_File::create();
        entry->PickName = m_name;
    }
    entry->add(counter, pick);
}

// Sums the map sizes over all connections; null entries count as nothing. With 3 picks on one
// connection and 5 on another the result is 8.
size_t StreamBatchPickData::count() const
{
    size_t n = 0;
    for (const auto& [id, entry] : m_entries)
        if (entry) n += entry->Map.size();
    return n;
}

// ============================================================================
// StreamSharedData
// ============================================================================

std::vector<std::string> StreamSharedData::pickNames() const
{
    // The merge takes precedence over the project, and the fixed list serves only when neither is
    // set. An empty list from the merge is returned as it is, without falling through to the
    // project.
    if (m_merge) return m_merge->pickColumnNames();
    if (m_project) return m_project->pickColumnNames();
    return {Hdr::Pick_User, Hdr::Pick_Back1, Hdr::Pick_Back2, Hdr::Pick_Back3,
            Hdr::Pick_Threshhold, Hdr::Pick_NN, Hdr::Pick_Time};
}

// ============================================================================
// StreamItem
// ============================================================================

StreamItem::StreamItem(const std::shared_ptr<StreamSharedData>& shared, const std::shared_ptr<DataStore>& options,
                       const std::string& className, const std::string& category, const std::string& description)
    : m_options(options),
      m_shared(shared),
      m_mathTools(std::make_shared<MathTools>()),
      m_picker(std::make_shared<Picker>()),
      m_category(category),
      m_className(className),
      m_description(description),
      m_sectionClock(std::chrono::steady_clock::now())
{
}

StreamItem::~StreamItem() = default;

// The base item has no model of this kind and returns a null pointer, as do the two methods after
// it, so callers must test the result.
std::shared_ptr<Model_DT> StreamItem::dtModel()
{
    return {};
}

std::shared_ptr<AANS_Model> StreamItem::aansModel()
{
    return {};
}

std::shared_ptr<TomoVNS> StreamItem::vnsModel()
{
    return {};
}

std::vector<std::string> StreamItem::requiredColumns()
{
    return m_requiredColumns;
}

bool StreamItem::storesGathers()
{
    return false;
}

bool StreamItem::needsSerialRun()
{
    return false;
}

void StreamItem::reset() {}

// The first reason given during a run is kept and later calls only confirm the refusal.
// StreamItemSequence::process clears both fields before each item runs, and reads them afterwards
// to count the step. An empty reason becomes "refused" so that the report text has something to
// show.
void StreamItem::refuseGather(const std::string& reason)
{
    if (!m_gatherRefused) m_gatherRefusal = reason.empty() ? std::string("refused") : reason;
    m_gatherRefused = true;
}

void StreamItem::parameterSummary(std::vector<std::string>&) {}

void StreamItem::picksWritten(std::vector<std::string>&, std::vector<std::string>&) {}

void StreamItem::print_junk() {}

// Returns a reference into the shared data, so a column marked by one item is seen by the others
// holding the same object. An item without shared data gets its own here, and its marks then stay
// with it.
std::map<std::string, bool>& StreamItem::writtenPickColumns()
{
    if (!m_shared) m_shared = std::make_shared<StreamSharedData>();
    return m_shared->m_writtenPickColumns;
}

// Creates an empty store on first use and keeps it, so the reference is valid and values set
// through it remain with the item. Methods that must not create a store test m_options directly
// instead.
DataStore& StreamItem::options()
{
    if (!m_options) m_options = std::make_shared<DataStore>();
    return *m_options;
}

std::shared_ptr<Gather> StreamItem::emptyGather()
{
    return std::make_shared<Gather>();
}

// Called before the picks are written; finishPickWriting is its counterpart afterwards. The
// sequence sets m_picksWritten back to false at the start of each run, so the flag tells about the
// latest gather only.
void StreamItem::beginPickWriting(const std::string& column)
{
    m_picksWritten = true;
    m_pickName = column;
}

// Must follow the writing of the picks, because collectPicks reads the values and the
// "PickModified" flags from the traces. Outside a batch run nothing is collected, but the column
// is still marked as written.
void StreamItem::finishPickWriting(const std::shared_ptr<Gather>& gather, const std::string& column)
{
    if (m_batchRun) collectPicks(gather, column);
    writtenPickColumns()[column] = true;
}

// Adds one entry to both lists, so that a column and its description keep the same index. Without
// options neither list grows; with options but no such key the column is reported as "Error".
void StreamItem::picksWrittenFrom(const std::string& key, std::vector<std::string>& columns,
                                  std::vector<std::string>& descriptions)
{
    if (!m_options) return;
    // Asking must not store "Error" as the item's column: the item would
    // then write its picks there instead of its default column.
    columns.push_back(m_options->value_exists(key) ? m_options->value_get(key, "Error") : "Error");
    descriptions.push_back(m_description);
}

void StreamItem::summaryText(std::vector<std::string>& lines, const std::string& label, const std::string& text)
{
    lines.push_back(label + ": " + text);
}

void StreamItem::summaryNumber(std::vector<std::string>& lines, const std::string& label, double value)
{
    lines.push_back(label + ": " + format_c("%f", value));
}

// Decides for each trace whether it may be picked, from the position of its shot and station
// relative to the merge's polygon. The result goes into the trace flags, which the pick makers
// consult, and into the PolyPickOK header.
void StreamItem::setPolyPickOK(const std::shared_ptr<Gather>& gather)
{
    if (!gather || gather->traceCount() == 0) return;
    for (int32_t i = 0; i < gather->traceCount(); ++i) {
        Trace& t = *gather->getTrace(i, false);
        t.m_pickAllowed = true;
        // Cleared before the early returns below, so that a gather processed earlier under another
        // polygon does not keep its old verdicts. When there is no valid polygon every trace ends
        // up allowed and marked as not evaluated.
        t.m_polygonEvaluated = t.m_shotInside = t.m_shotOutside = t.m_stationInside = t.m_stationOutside = false;
    }
    const std::shared_ptr<StreamMergeAccess> merge = m_shared ? m_shared->m_merge : nullptr;
    if (!merge || !merge->polygon_valid()) return;
    const std::shared_ptr<Polygon> polygon = merge->polygon();
    if (!polygon) return;
    // For both rules 0 means no requirement, 1 means the position must be inside and 2 means it
    // must be outside. Without options both are 0: the inside and outside flags are still set, but
    // every trace is allowed.
    const int32_t shotRule = m_options ? m_options->value_get_int_clamped(Hdr::PickerShotPolygonRequirement, 0, 0, 2) : 0;
    const int32_t stationRule = m_options ? m_options->value_get_int_clamped(Hdr::PickerStationPolygonRequirement, 0, 0, 2) : 0;
    // The header is requested only once a polygon is known to exist, so without one this method
    // leaves the column alone.
    const int32_t slot = gather->headerIndexAdd(Hdr::Trace, Hdr::PolyPickOK, 1);
    Gather_Iterator it(gather);
    while (it.next()) {
        Trace& t = *it.m_trace;
        t.m_polygonEvaluated = true;
        const bool shotIn = polygon->isInside(it.m_shotEasting, it.m_shotNorthing);
        t.m_shotInside = shotIn;
        t.m_shotOutside = !shotIn;
        const bool stationIn = polygon->isInside(it.m_stationEasting, it.m_stationNorthing);
        t.m_stationInside = stationIn;
        t.m_stationOutside = !stationIn;
        // The two rules are combined with a logical and. With shot rule 1 and station rule 2, a
        // trace with its shot inside and its station inside first gets true from the shot, then
        // false from the station, and is not allowed.
        bool allowed = shotRule == 1 ? shotIn : shotRule == 2 ? !shotIn : true;
        if (stationRule == 1) allowed = allowed && stationIn;
        if (stationRule == 2) allowed = allowed && !stationIn;
        t.m_pickAllowed = allowed;
        t.setHeaderInt(slot, allowed ? 1 : 0);
    }
}

// Copies the picks of traces flagged "PickModified" into m_batchPicks, keyed by connection ID and
// trace counter. A gather without the pick column or without the counter header adds nothing,
// because its picks could not be matched to stored traces later.
void StreamItem::collectPicks(const std::shared_ptr<Gather>& gather, const std::string& column)
{
    m_pickName = column;
    if (!gather || gather->traceCount() == 0 || !gather->headerExists(Hdr::Trace, column)) return;
    if (!gather->headerExists(Hdr::Trace, Hdr::Counter)) return;
    const bool hasConnection = gather->headerExists(Hdr::Trace, Hdr::ConnectionID);
    const int32_t hCounter = gather->headerIndexAdd(Hdr::Trace, Hdr::Counter, 3);
    const int32_t hConnection = hasConnection ? gather->headerIndexAdd(Hdr::Trace, Hdr::ConnectionID, 3) : -1;
    const int32_t hPick = gather->headerIndexAdd(Hdr::Trace, column, 6);
    if (!m_batchPicks) m_batchPicks = StreamBatchPickData::create(column);
    for (int32_t i = 0; i < gather->traceCount(); ++i) {
        Trace& t = *gather->getTrace(i, false);
        if (!t.getFlag(Hdr::PickModified, false)) continue;
        // Gathers without a connection header file all their picks under connection 1.
        const int64_t connection = hasConnection ? t.getHeaderInt64(hConnection) : 1;
        // The header value is a double and is narrowed to float here, so a batch pick has about
        // seven significant digits.
        m_batchPicks->add(connection, t.getHeaderInt64(hCounter), static_cast<float>(t.getHeader(hPick)));
    }
}

// Hands the collected picks to the given merge and also to the merge of the shared data, and
// returns true only if each merge present accepted them. A null merge argument counts as success,
// as does having nothing collected.
bool StreamItem::flushPicksToMerge(const std::shared_ptr<StreamMergeAccess>& merge)
{
    if (!m_batchPicks || m_batchPicks->empty()) return true;
    bool stored = !merge || merge->trace_modifications_apply(m_batchPicks);
    // The call stands before "&& stored" so that the second merge receives the picks even if the
    // first one failed.
    if (m_shared && m_shared->m_merge) stored = m_shared->m_merge->trace_modifications_apply(m_batchPicks) && stored;
    // Emptied so that the next flush hands over only picks collected after this one; the object
    // itself is kept for reuse.
    m_batchPicks->m_entries.clear();
    return stored;
}

void StreamItem::flushPicksToProject()
{
    if (!m_batchPicks || m_batchPicks->empty()) return;
    if (m_shared && m_shared->m_project) m_shared->m_project->batch_picks_write(m_batchPicks);
    m_batchPicks->m_entries.clear();
}

// Charges the time since the previous call, or since construction for the first one, to the label
// and restarts the clock. Call it at the end of a section: with calls "read" at 5 ms and "filter"
// at 12 ms after construction, "read" gains 5000 and "filter" 7000 microseconds. Repeated labels
// add up.
void StreamItem::addTiming(const std::string& label)
{
    const auto now = std::chrono::steady_clock::now();
    m_sectionTimes[label] += std::chrono::duration_cast<std::chrono::microseconds>(now - m_sectionClock).count();
    m_sectionClock = now;
}

// ============================================================================
// StreamItemSequence
// ============================================================================

StreamItemSequence::StreamItemSequence(const std::shared_ptr<StreamSharedData>& shared,
                                       const std::shared_ptr<Buffer>& buffer)
    : m_shared(shared)
{
    // Without a buffer the sequence starts empty, which is not treated as a damaged record.
    if (!buffer) return;
    read(*buffer);
}

// The record is a magic number, a version and an item count, followed by a class name and an
// options record per item. On damage the items read so far stay in m_items, so callers must look
// at m_recordOk to tell a complete sequence from a partial one.
void StreamItemSequence::read(Buffer& b)
{
    const int32_t magic = b.getInt32();
    const int32_t version = b.getInt32();
    const int32_t count = b.getInt32();
    if (magic != kMagic) {
        VELMORA_REPORT("BAD MAGIC");
        m_recordOk = false;
        return;
    }
    if (version != kVersion) {
        VELMORA_REPORT("BAD VERSION");
        m_recordOk = false;
        return;
    }
    // Each item is checked against the bytes left before it is read, so a
    // count larger than the content ends the reading at the first item that
    // is not there, with one report.
    const auto bad = [this, count](int32_t item, const std::string& what) {
        VELMORA_REPORT("Stream record damaged at item " + std::to_string(item + 1) + " of " +
                       std::to_string(count) + ": " + what);
        m_recordOk = false;
    };
    for (int32_t k = 0; k < count; ++k) {
        std::string className;
        std::shared_ptr<DataStore> options;
        std::string problem;
        if (!readEntry(b, className, options, problem)) return bad(k, problem);
        // The options were already read along with the name, so even for an unknown class the
        // buffer stands at the next entry and reading can go on. A skipped item is listed in
        // m_skipped and does not clear m_recordOk.
        auto item = makeItem(className, m_shared, options);
        if (!item) {
            std::cout << "StreamItemSequence::StreamItemSequence skipped item "
                      << " class " << className << std::endl;
            m_skipped.push_back(className);
            continue;
        }
        m_items.push_back(std::move(item));
    }
}

// Reads one class name and its options, advancing the buffer past both. On failure it returns
// false with the cause in problem, and the caller must stop, since the start of the next entry is
// then unknown.
bool StreamItemSequence::readEntry(Buffer& b, std::string& className, std::shared_ptr<DataStore>& options,
                                   std::string& problem)
{
    const uint64_t at = b.position();
    // The string's magic number and length are inspected by position, without consuming them,
    // because getStdString expects to read them itself.
    if (b.remaining() < 8 || b.getInt32At(at) != Buffer::kStringMagic) {
        problem = "no class name";
        return false;
    }
    const int32_t length = b.getInt32At(at + 4);
    // At least 8 bytes are known to remain, so the unsigned subtraction cannot wrap. With 20 bytes
    // left a length of 12 is accepted and 13 is refused. The negative test must come first, as the
    // cast would turn a negative length into a huge one.
    if (length < 0 || static_cast<uint64_t>(length) > b.remaining() - 8) {
        problem = "bad class name length";
        return false;
    }
    className = b.getStdString();
    const uint64_t optionsAt = b.position();
    if (b.remaining() < 8 || b.getInt32At(optionsAt) != DataStore::kMagic ||
        b.getInt32At(optionsAt + 4) != DataStore::kVersion) {
        problem = "no options record for " + className;
        return false;
    }
    bool ok = false;
    // The reader of outside input reports nothing itself: the caller reports.
    std::shared_ptr<Buffer> view(std::shared_ptr<Buffer>(), &b);
    // The view points at the caller's buffer without owning it, so releasing it deletes nothing
    // and reading through it moves the caller's position. It must not be kept beyond the life of
    // that buffer.
    options = DataStore::read_untrusted(view, ok);
    if (!ok) problem = "bad options record for " + className;
    return ok;
}

// Looks in the compiled-in table first, then among the added entries, and returns null for a name
// in neither.
std::shared_ptr<StreamItem> StreamItemSequence::makeItem(const std::string& className,
                                                         const std::shared_ptr<StreamSharedData>& shared,
                                                         const std::shared_ptr<DataStore>& options)
{
    for (const FactoryEntry& entry : kFactory)
        if (className == entry.name) return entry.maker(shared, options);
    // Only the function pointer is fetched under the lock; the item is built after the lock is
    // released, so a constructor may itself use the factory without a deadlock.
    Maker maker = nullptr;
    {
        AddedFactory& added = addedFactory();
        std::lock_guard<std::mutex> lock(added.mutex);
        for (const auto& [name, m] : added.entries)
            if (className == name) maker = m;
    }
    return maker ? maker(shared, options) : nullptr;
}

// Ignores an empty name, a null maker and a name already known, so the first registration stands
// and a compiled-in class cannot be replaced.
void StreamItemSequence::addFactoryEntry(const std::string& className, ItemMaker maker)
{
    if (className.empty() || !maker) return;
    for (const FactoryEntry& entry : kFactory)
        if (className == entry.name) return;
    AddedFactory& added = addedFactory();
    // Held across both the search and the insertion, so two threads adding the same name cannot
    // both succeed.
    std::lock_guard<std::mutex> lock(added.mutex);
    for (const auto& entry : added.entries)
        if (entry.first == className) return;
    added.entries.emplace_back(className, maker);
}

// Compiled-in names come first in table order, then the added ones in the order they were added.
std::vector<std::string> StreamItemSequence::factoryNames()
{
    std::vector<std::string> names;
    for (const FactoryEntry& entry : kFactory) names.emplace_back(entry.name);
    AddedFactory& added = addedFactory();
    std::lock_guard<std::mutex> lock(added.mutex);
    for (const auto& entry : added.entries) names.push_back(entry.first);
    return names;
}

// Writes the layout that read expects. Null options are written as an empty store, because the
// reader requires an options record after every class name.
void StreamItemSequence::writeRecord(const std::shared_ptr<Buffer>& buffer,
                                     const std::vector<std::pair<std::string, std::shared_ptr<DataStore>>>& items)
{
    if (!buffer) {
        VELMORA_REPORT("Bad buffer");
        return;
    }
    buffer->putInt32(kMagic);
    buffer->putInt32(kVersion);
    buffer->putInt32(static_cast<int32_t>(items.size()));
    for (const auto& [className, options] : items) {
        buffer->putStdString(className);
        (options ? options : std::make_shared<DataStore>())->serialize(buffer);
    }
    // Rewinds the buffer so that it can be handed straight to a reader.
    buffer->m_position = 0;
}

// Runs the items in order on the gather and returns what the last one returned. Step counts add up
// over successive calls, and the per-item flags describe the latest run only.
std::shared_ptr<Gather> StreamItemSequence::process(std::shared_ptr<Gather> gather)
{
    for (const auto& item : m_items) {
        // Set before the null test, so a run without a gather also leaves no item claiming to have
        // written picks.
        item->m_picksWritten = false;
        item->m_batchRun = m_batchRun;
    }
    if (!gather) return std::make_shared<Gather>();
    // Cleared once per run and not per item, so notes left by an early item are still there for
    // later ones and for the caller.
    gather->m_moveoutMarks.clear();
    gather->m_info.clear();
    if (m_items.empty()) return gather;
    auto lap = std::chrono::steady_clock::now();
    // Only ever grows here, so counts from earlier gathers are preserved.
    if (m_counts.size() < m_items.size()) m_counts.resize(m_items.size());
    for (size_t k = 0; k < m_items.size(); ++k) {
        const std::shared_ptr<StreamItem>& item = m_items[k];
        StreamStepCount& count = m_counts[k];
        // Determined before the item runs, because the item may remove every trace. A step that
        // receives a null or empty gather is still run, but neither the gather nor a refusal of it
        // is counted.
        const bool given = gather && gather->traceCount() > 0;
        item->m_gatherRefused = false;
        item->m_gatherRefusal.clear();
        const auto start = std::chrono::steady_clock::now();
        gather = item->process(gather);
        item->m_lastRunMicros = microsSince(start);
        if (given) {
            ++count.given;
            if (item->m_gatherRefused) {
                // The post-increment makes the test true only for the step's first refusal, so its
                // reason is the one kept.
                if (count.refused++ == 0) count.reason = item->m_gatherRefusal;
            }
        }
        if (m_batchRun) {
            // The lap starts where the previous item's ended, so the total includes the
            // bookkeeping between items, while m_lastRunMicros covers the process call alone.
            item->m_totalRunMicros += microsSince(lap);
            lap = std::chrono::steady_clock::now();
        }
    }
    return gather;
}

// Works on a copy brought to the current number of items; steps that have not run yet appear with
// their class name and default counts.
std::vector<StreamStepCount> StreamItemSequence::stepCounts() const
{
    std::vector<StreamStepCount> counts = m_counts;
    counts.resize(m_items.size());
    for (size_t k = 0; k < m_items.size(); ++k) counts[k].className = m_items[k]->className();
    return counts;
}

// Merges counts step by step, matching them by index, so both lists must come from sequences with
// the same items in the same order.
void stream_step_counts_add(std::vector<StreamStepCount>& into, const std::vector<StreamStepCount>& from)
{
    if (into.size() < from.size()) into.resize(from.size());
    for (size_t k = 0; k < from.size(); ++k) {
        StreamStepCount& to = into[k];
        if (to.className.empty()) to.className = from[k].className;
        // Must precede the addition of the refusals below: the reason is taken over only while the
        // target has none of its own, so the earliest one survives.
        if (to.refused == 0) to.reason = from[k].reason;
        to.given += from[k].given;
        to.refused += from[k].refused;
    }
}

// Builds one clause per refusing step, such as "step 2 (Stream_LMO) refused on 3 of 12 gathers: "
// and the reason, joined by semicolons. The text is empty when nothing was refused.
std::string stream_refusals_text(const std::vector<StreamStepCount>& counts, bool& everyGather)
{
    everyGather = false;
    std::string text;
    for (size_t k = 0; k < counts.size(); ++k) {
        const StreamStepCount& c = counts[k];
        if (c.refused <= 0) continue;
        // Set as soon as one step refused each gather it was given, for example 12 of 12; other
        // steps may have run normally.
        if (c.refused >= c.given) everyGather = true;
        if (!text.empty()) text += "; ";
        text += "step " + std::to_string(k + 1) + " (" + c.className + ") refused on " + std::to_string(c.refused) +
                " of " + std::to_string(c.given) + " gathers: " + c.reason;
    }
    return text;
}

// Keeps the order in which the items first name a column; the set only filters out repeats, and
// empty names are dropped.
std::vector<std::string> StreamItemSequence::requiredColumns()
{
    std::vector<std::string> columns;
    std::set<std::string> taken;
    for (const auto& item : m_items)
        for (const std::string& name : item->requiredColumns())
            if (!name.empty() && taken.insert(name).second) columns.push_back(name);
    return columns;
}

bool StreamItemSequence::hasItems() const
{
    for (const auto& item : m_items)
        if (item) return true;
    return false;
}

bool StreamItemSequence::reset()
{
    for (const auto& item : m_items) {
        item->reset();
        if (item->m_usesGpu) return true;
    }
    return false;
}

bool StreamItemSequence::flushPicksToMerge(const std::shared_ptr<StreamMergeAccess>& merge)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    bool stored = true;
    // The flush is called before stored is tested, so one item's failure does not keep the
    // following items from handing over their picks.
    for (const auto& item : m_items) stored = item->flushPicksToMerge(merge) && stored;
    return stored;
}

void StreamItemSequence::flushPicksToProject()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (const auto& item : m_items) item->flushPicksToProject();
}

// Lets each item append to the same two lists in processing order; a column written by several
// items can therefore appear more than once.
void StreamItemSequence::picksWritten(std::vector<std::string>& columns, std::vector<std::string>& descriptions)
{
    for (const auto& item : m_items) item->picksWritten(columns, descriptions);
}

}  // namespace Tarnwick
