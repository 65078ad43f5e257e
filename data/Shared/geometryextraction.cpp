/*
 * Numbers the distinct surface locations found in trace headers, with fold and offset range, and
 * indexes CMP bins by first trace and fold. addGather looks up each trace's location, gives a new
 * one an ID and a table row, and keeps running fold and offsets beside the table until finalize
 * copies them in. Those side values are found by ID less kFirstID or by table row, so they must
 * grow together. accumulate_fold counts differently: it goes by IDs already in the headers and
 * changes the table directly. CmpBinIndex takes gathers run by run; save and its constructor carry
 * it through a Buffer.
 */
#include "data/Shared/geometryextraction.h"

#include "data/Gather/gather_headers.h"
#include "data/Shared/bounds.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/map_cascade.h"
#include "data/Shared/table.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <vector>

namespace Tarnwick {

namespace {
constexpr const char* kSource = "data/Shared/geometryextraction";
// Value type code of 64-bit integer headers, used for the headers added here and to recognise such
// headers in the dictionary.
constexpr int32_t kTypeInt64 = 3;
}  // namespace

GeometryExtraction::GeometryExtraction(const std::string& name)
    : m_name(name), m_idColumn(name + "ID"), m_table(std::make_shared<Table>(name, 0)),
      m_mapID(std::make_shared<Map_Cascade_3>())
{
    // These columns come first and in this order; addGather appends the side's other headers after
    // them.
    m_table->column_add(m_idColumn, ColumnType::Int32);
    m_table->column_add(Hdr::LineNumber, ColumnType::Int32);
    m_table->column_add(Hdr::PointNumber, ColumnType::Int32);
    m_table->column_add(Hdr::PointIndex, ColumnType::Int32);
    m_table->column_add(Hdr::Fold, ColumnType::Int32);
    m_table->column_add(Hdr::MinOffset, ColumnType::Float);
    m_table->column_add(Hdr::MaxOffset, ColumnType::Float);
}

void GeometryExtraction::addGather(const std::shared_ptr<Gather>& gather, bool reportFold)
{
    // PointNumber is the one location header without a fallback value, so hPoint is used below
    // without a test for -1.
    if (!gather || !gather->headerExists(m_name, Hdr::PointNumber)) return;
    Gather& g = *gather;
    std::lock_guard<std::recursive_mutex> lock(g.m_mutex);  // the trace list cannot change meanwhile
    // Both ID headers are added before the entries are listed. The side's own ID header is
    // therefore among the entries, and the loop that fills `copies` has to pass over it.
    const int32_t hTraceID = g.headerIndexAdd(Hdr::Trace, m_idColumn, kTypeInt64);
    const int32_t hSideID = g.headerIndexAdd(m_name, m_idColumn, kTypeInt64);
    const auto entries = g.m_dictionary->entriesOfTable(m_name);
    const int32_t hPoint = g.headerIndex(m_name, Hdr::PointNumber);
    const int32_t hLine = g.headerIndex(m_name, Hdr::LineNumber);
    const int32_t hIndex = g.headerIndex(m_name, Hdr::PointIndex);
    const int32_t hEasting = g.headerIndex(m_name, Hdr::Easting);
    const int32_t hNorthing = g.headerIndex(m_name, Hdr::Northing);
    const int32_t hOffset = g.headerIndex(Hdr::Trace, Hdr::Offset);

    Table& t = *m_table;
    // The constructor made these columns already; asking for them again by name gives the indexes
    // for this call.
    const int32_t cID = t.column_add(m_idColumn, ColumnType::Int32);
    const int32_t cLine = t.column_add(Hdr::LineNumber, ColumnType::Int32);
    const int32_t cPoint = t.column_add(Hdr::PointNumber, ColumnType::Int32);
    const int32_t cIndex = t.column_add(Hdr::PointIndex, ColumnType::Int32);
    const int32_t cFold = t.column_add(Hdr::Fold, ColumnType::Int32);
    const int32_t cMin = t.column_add(Hdr::MinOffset, ColumnType::Float);
    const int32_t cMax = t.column_add(Hdr::MaxOffset, ColumnType::Float);

    // The other headers of this side, with the column each is copied into.
    struct Copy {
        int32_t header;
        int32_t column;
        int32_t kind;  // column type code of the written value
    };
    std::vector<Copy> copies;
    for (const auto& e : entries) {
        if (!e || e->m_column == m_idColumn) continue;
        int32_t kind = ColumnType::Float;
        // Coordinates are picked by name before the value type is looked at, so that they stay
        // double even when the header is a float: near 6,000,000 a float moves in steps of 0.5.
        if (e->m_column == Hdr::Easting || e->m_column == Hdr::Northing) kind = ColumnType::Double;
        else if (e->m_valueType == 1) kind = ColumnType::Int32;
        else if (e->m_valueType == kTypeInt64) kind = ColumnType::Int64;
        copies.push_back({e->m_index, t.column_add(e->m_column, kind), kind});
    }

    RecentIDs recent;
    const int32_t n = g.traceCount();
    for (int32_t i = 0; i < n; ++i) {
        Trace& trace = *g.m_traceList[static_cast<size_t>(i)];
        const int64_t line = hLine < 0 ? 1 : headerInt64(trace, hLine);
        const int64_t point = headerInt64(trace, hPoint);
        const int64_t index = hIndex < 0 ? 1 : headerInt64(trace, hIndex);
        const Location here{line, point, index};
        RecentIDs::Slot& memo = recent.of(here);
        // The slot may hold another location, hence the comparison before its ID is used. `stored`
        // points into the slot or into the map, so the ID is copied out below before the slot is
        // overwritten at the end of the pass.
        const int64_t* stored = memo.used && memo.where == here ? &memo.id : m_mapID->find(line, point, index);
        const bool known = stored != nullptr;
        // Repeats of the previous location are normal; a known location that returns after a
        // different one is a conflict. For the locations A A B A A the fourth trace counts one and
        // the fifth none. m_previous outlives the call, so a location that runs on into the next
        // gather is no conflict.
        if (here != m_previous && known) {
            ++m_orderConflicts;
            m_inOrder = false;
        }
        m_previous = here;

        const double offset = hOffset < 0 ? 0.0 : headerValue(trace, hOffset);
        const double x = hEasting < 0 ? -9999.0 : headerValue(trace, hEasting);
        const double y = hNorthing < 0 ? -9999.0 : headerValue(trace, hNorthing);
        int32_t id;
        if (known) {
            id = static_cast<int32_t>(*stored);
            // IDs are handed out without gaps, so ID 1003 has its position and row at index 3.
            const auto k = static_cast<size_t>(id - kFirstID);
            // The comparison is with the first trace of the location, not with a mean. The axes
            // count separately: against a first position of (1000, 2000), a trace at (1002.5,
            // 2000) adds nothing and one at (1004, 2004) adds two.
            if (std::fabs(m_eastings[k] - x) > kPositionTolerance) ++m_positionErrors;
            if (std::fabs(m_northings[k] - y) > kPositionTolerance) ++m_positionErrors;
            const int32_t row = m_rowOfID[k];
            // The offset and fold arrays are enlarged by the same rule when a row is added, so the
            // size of m_minOffset speaks for all three.
            if (row < 0 || static_cast<size_t>(row) >= m_minOffset.size()) {
                // The maps of the extraction disagree: no ID or fold it
                // gives from here on could be trusted.
                std::cout << "GeometryExtraction::addGather ERROR " << " row " << row << " m_map_min_offset "
                          << m_minOffset.size() << " gather->traceCount() " << n << " m_mapRowID "
                          << m_rowOfID.size() << " m_mapID " << m_mapID->size() << " table " << t.row_count()
                          << std::endl;
                // Traces earlier in this gather already carry their IDs and are counted in the
                // folds when the exception leaves; nothing is rolled back.
                VELMORA_REPORT("the maps of the geometry extraction disagree");
                throw InternalError("GeometryExtraction::addGather: the maps of the extraction disagree");
            }
            const auto at = static_cast<size_t>(row);
            // From the second trace of a location on, only these arrays change. The fold and
            // offset cells of its row stay at the values of the first trace until finalize.
            m_maxOffset[at] = std::max(m_maxOffset[at], offset);
            m_minOffset[at] = std::min(m_minOffset[at], offset);
            ++m_fold[at];
        } else {
            // Each new ID appends exactly one entry to m_eastings, m_northings and m_rowOfID.
            // Leaving one out would shift the index of all later IDs.
            id = m_nextID++;
            m_eastings.push_back(x);
            m_northings.push_back(y);
            const auto row = static_cast<int32_t>(t.addRow());
            const auto r = static_cast<uint64_t>(row);
            const auto at = static_cast<size_t>(row);
            // These arrays go by table row, not by ID, and grow as far as the row that addRow
            // returned; the filler values are replaced just below.
            if (m_minOffset.size() <= at) m_minOffset.resize(at + 1, 0.0);
            if (m_maxOffset.size() <= at) m_maxOffset.resize(at + 1, 0.0);
            if (m_fold.size() <= at) m_fold.resize(at + 1, 0);
            m_maxOffset[at] = offset;
            m_minOffset[at] = offset;
            m_fold[at] = 1;
            m_rowOfID.push_back(row);
            t.putInt32(r, cID, id);
            t.putInt32(r, cLine, static_cast<int32_t>(line));
            t.putInt32(r, cPoint, static_cast<int32_t>(point));
            t.putInt32(r, cIndex, static_cast<int32_t>(index));
            t.putInt32(r, cFold, 1);
            t.putFloat(r, cMin, static_cast<float>(offset));
            t.putFloat(r, cMax, static_cast<float>(offset));
            // The further headers are taken from the first trace of a location; later traces of
            // the same location do not alter them.
            for (const Copy& c : copies) {
                const double v = headerValue(trace, c.header);
                if (c.kind == ColumnType::Int32) t.putInt32(r, c.column, Trace::nearestInt32(v));
                else if (c.kind == ColumnType::Int64) t.putInt64(r, c.column, Trace::nearestInt64(v));
                else if (c.kind == ColumnType::Double) t.putDouble(r, c.column, v);
                else t.putFloat(r, c.column, static_cast<float>(v));
            }
            m_mapID->set(line, point, index, id);
        }
        // Known and new locations both refresh the slot, so the following traces of a run are
        // answered from it without a search of the map.
        memo = {here, id, true};
        // The header setter takes a double, which holds every 32-bit ID exactly.
        setHeaderValue(trace, hTraceID, static_cast<double>(id));
        setHeaderValue(trace, hSideID, static_cast<double>(id));
    }

    if (reportFold && t.row_count() > 0) {
        const auto fold = t.column_range(Hdr::Fold, false);
        std::cout << "GeometryExtraction::addGather " << " min fold " << (fold ? fold->min : 0.0) << " max fold "
                  << (fold ? fold->max : 0.0) << std::endl;
    }
}

// Replaces the fold and offset cells with the totals kept by addGather rather than adding to them.
// A second call writes the same values again, while counts that accumulate_fold put into those
// rows would be lost.
void GeometryExtraction::finalize()
{
    Table& t = *m_table;
    const int32_t cFold = t.column_add(Hdr::Fold, ColumnType::Int32);
    const int32_t cMin = t.column_add(Hdr::MinOffset, ColumnType::Float);
    const int32_t cMax = t.column_add(Hdr::MaxOffset, ColumnType::Float);
    bool reported = false;
    for (int64_t i = 0; i < t.row_count(); ++i) {
        const auto row = static_cast<size_t>(i);
        // A row without an entry in all three arrays keeps its present cells; the report is made
        // once per call, however many such rows there are.
        if (row >= m_minOffset.size() || row >= m_maxOffset.size() || row >= m_fold.size()) {
            if (!reported) VELMORA_REPORT("bad row");
            reported = true;
            continue;
        }
        const auto r = static_cast<uint64_t>(i);
        t.putInt32(r, cFold, m_fold[row]);
        t.putFloat(r, cMin, static_cast<float>(m_minOffset[row]));
        t.putFloat(r, cMax, static_cast<float>(m_maxOffset[row]));
    }
}

// Counts traces whose ID header is already filled, without looking at their location. It adds to
// what the table row holds and leaves the arrays of addGather alone, so the starting fold and
// offsets must be right in the table beforehand.
void GeometryExtraction::accumulate_fold(const std::shared_ptr<Gather>& gather)
{
    if (!gather || !gather->headerExists(m_name, m_idColumn)) return;
    Gather& g = *gather;
    const int32_t hID = g.headerIndex(m_name, m_idColumn);
    const int32_t hOffset = g.headerIndex(Hdr::Trace, Hdr::Offset);
    Table& t = *m_table;
    const int32_t cFold = t.column_add(Hdr::Fold, ColumnType::Int32);
    const int32_t cMin = t.column_add(Hdr::MinOffset, ColumnType::Float);
    const int32_t cMax = t.column_add(Hdr::MaxOffset, ColumnType::Float);
    const int32_t n = g.traceCount();
    for (int32_t i = 0; i < n; ++i) {
        Trace& trace = *g.getTrace(i, false);
        const int64_t id = trace.getHeaderInt64(hID);
        const int32_t row = row_of_id(id);
        // The first unknown ID ends the call. Traces before it stay counted and those after it are
        // not looked at.
        if (row < 0) {
            VELMORA_REPORT("Bad id " + std::to_string(id));
            return;
        }
        const auto r = static_cast<uint64_t>(row);
        // Narrowed to float before the comparison, so that it is measured at the precision of the
        // offset columns.
        const float offset = hOffset < 0 ? 0.0f : static_cast<float>(trace.getHeader(hOffset));
        t.putInt32(r, cFold, t.getInt32(r, cFold) + 1);
        t.putFloat(r, cMax, std::max(t.getFloat(r, cMax), offset));
        t.putFloat(r, cMin, std::min(t.getFloat(r, cMin), offset));
    }
}

// Keeps a copy of one trace from each group of `step` neighbours, preferring the first whose
// location has no ID yet, so that thinning drops fewer new locations. A step of 1 or less returns
// the given gather itself, not a copy.
std::shared_ptr<Gather> GeometryExtraction::decimate(const std::shared_ptr<Gather>& gather, int32_t step) const
{
    if (!gather || step <= 1) return gather;
    Gather& g = *gather;
    auto result = Gather::create(g.m_options, g.m_dictionary, g.m_startTime, g.m_sampleInterval, g.m_samplesPerTrace);
    const int32_t hPoint = g.headerIndex(m_name, Hdr::PointNumber);
    const int32_t hLine = g.headerIndex(m_name, Hdr::LineNumber);
    const int32_t hIndex = g.headerIndex(m_name, Hdr::PointIndex);
    const int32_t count = g.traceCount();
    // The bound may run past the last group, and the test on first and last drops the surplus.
    // With 10 traces and step 4 the groups are 0-3, 4-7 and 8-9; k = 3 would start at 12 and is
    // passed over. An empty gather gives an empty result.
    for (int64_t k = 0; k <= count / step + 1; ++k) {
        const int64_t first = k * step;
        const int64_t last = std::min<int64_t>(count - 1, first + step - 1);
        if (first > last) continue;
        // The first trace of the group stands in when all its locations are known.
        int64_t chosen = first;
        for (int64_t i = first; i <= last; ++i) {
            Trace& trace = *g.getTrace(static_cast<int32_t>(i), false);
            const int64_t line = hLine < 0 ? 1 : trace.getHeaderInt64(hLine);
            const int64_t point = hPoint < 0 ? -9999 : trace.getHeaderInt64(hPoint);
            const int64_t index = hIndex < 0 ? 1 : trace.getHeaderInt64(hIndex);
            // m_mapID is only read here. Two groups may both choose a trace of the same new
            // location, since it becomes known only through addGather.
            if (!m_mapID->contains(line, point, index)) {
                chosen = i;
                break;
            }
        }
        result->addTrace(g.getTrace(static_cast<int32_t>(chosen), false)->copy());
    }
    return result;
}

// ============================================================================
// CmpBinIndex
// ============================================================================

CmpBinIndex::CmpBinIndex(const std::shared_ptr<Buffer>& buffer)
{
    // The record is read into local maps, which are moved into the members after the last check. A
    // null or refused buffer therefore leaves no half-filled index behind.
    if (!buffer) return;
    Buffer& b = *buffer;
    // Magic, version and bin count are three 32-bit integers, 12 bytes.
    if (b.remaining() < 12) {
        VELMORA_REPORT("bad record");
        return;
    }
    if (b.getInt32() != kMagic) {
        VELMORA_REPORT("bad magic");
        return;
    }
    // Another version is passed over without a report, unlike a wrong magic.
    if (b.getInt32() != kVersion) return;
    const int32_t n = b.getInt32();
    constexpr uint64_t kEntryBytes = 3 * 8;
    // Both lists have n entries of three 64-bit values, so 100 bins need 4800 bytes. The product
    // is formed in 64 bits and tested before the reserve below, so that a damaged count cannot ask
    // for a huge allocation.
    if (n < 0 || static_cast<uint64_t>(n) * 2 * kEntryBytes > b.remaining()) {
        VELMORA_REPORT("bad record: " + std::to_string(n) + " bins");
        return;
    }
    std::map<Bin, int64_t> positions, folds;
    std::vector<Bin> order;
    order.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const int64_t il = b.getInt64();
        const int64_t xl = b.getInt64();
        positions[{il, xl}] = b.getInt64();
        order.emplace_back(il, xl);
    }
    for (int32_t i = 0; i < n; ++i) {
        const int64_t il = b.getInt64();
        const int64_t xl = b.getInt64();
        folds[{il, xl}] = b.getInt64();
        // Both lists name the same bins in the same order.
        if (order[static_cast<size_t>(i)] != Bin(il, xl)) {
            VELMORA_REPORT("bad record: the fold list names other bins");
            return;
        }
    }
    // A repeated bin makes the map smaller than the list. The fold list was found to name the same
    // bins, so this one test covers both maps.
    if (positions.size() != order.size()) {
        VELMORA_REPORT("bad record: a bin is listed twice");
        return;
    }
    m_position = std::move(positions);
    m_fold = std::move(folds);
}

// Extends the index by the gather's traces in their order. State carries over between calls, so a
// bin may run on into the next gather as long as its file positions continue.
void CmpBinIndex::add_cmp_gather(const std::shared_ptr<Gather>& gather)
{
    if (!gather) return;
    std::lock_guard<std::recursive_mutex> lock(gather->m_mutex);  // the trace list cannot change meanwhile
    const int32_t hInline = gather->headerIndexAdd(Hdr::Trace, Hdr::Inline, kTypeInt64);
    const int32_t hCrossline = gather->headerIndexAdd(Hdr::Trace, Hdr::Crossline, kTypeInt64);
    const int32_t hIndex = gather->headerIndexAdd(Hdr::Trace, Hdr::IndexInFile, kTypeInt64);
    // A bin's first trace starts the run the CMP managers read back. A sorted file's
    // runs find their bin once each, and its new bins go in at the end of the maps.
    auto fold = m_fold.end();
    for (int32_t i = 0, n = gather->traceCount(); i < n; ++i) {
        Trace& trace = *gather->m_traceList[static_cast<size_t>(i)];
        const Bin bin{headerInt64(trace, hInline), headerInt64(trace, hCrossline)};
        const int64_t first = headerInt64(trace, hIndex);
        // On the first trace `fold` is still end() and must not be dereferenced, so the test on i
        // has to come first.
        if (i == 0 || fold->first != bin) {
            // try_emplace leaves an existing entry as it is, so a bin met again keeps the position
            // of its first trace and its fold so far. With a bin that began at 40 and has fold 3,
            // the new run must start at 43; a new bin has fold 0 and matches its own start.
            const auto position = m_position.try_emplace(m_position.end(), bin, first);
            fold = m_fold.try_emplace(m_fold.end(), bin, 0);
            // A run that does not go on from where the bin's traces ended
            // (a bin met again after others) cannot be read back as one.
            if (position->second + fold->second != first && m_scatteredBins++ == 0) m_firstScattered = bin;
        }
        ++fold->second;
        m_minInline = std::min(m_minInline, bin.first);
        m_maxInline = std::max(m_maxInline, bin.first);
        m_minCrossline = std::min(m_minCrossline, bin.second);
        m_maxCrossline = std::max(m_maxCrossline, bin.second);
    }
}

// Writes the layout the constructor reads: one count, then the positions, then the folds. One
// count serves both lists because the two maps get their keys together, and the shared sort order
// makes the lists name the bins alike.
void CmpBinIndex::save(const std::shared_ptr<Buffer>& buffer) const
{
    if (!buffer) {
        VELMORA_REPORT("null");
        return;
    }
    Buffer& b = *buffer;
    b.putInt32(kMagic);
    b.putInt32(kVersion);
    b.putInt32(static_cast<int32_t>(m_position.size()));
    for (const auto& [bin, position] : m_position) {
        b.putInt64(bin.first);
        b.putInt64(bin.second);
        b.putInt64(position);
    }
    for (const auto& [bin, fold] : m_fold) {
        b.putInt64(bin.first);
        b.putInt64(bin.second);
        b.putInt64(fold);
    }
}

// An empty string means that no broken run was met; otherwise the text names the first bin
// concerned, as a help in finding it in the file.
std::string CmpBinIndex::scattered_refusal(const std::string& file) const
{
    if (m_scatteredBins <= 0) return std::string();
    return "CDP gathers of " + file + " not used: the traces of " + std::to_string(m_scatteredBins) +
           " bins (the first inline " + std::to_string(m_firstScattered.first) + " crossline " +
           std::to_string(m_firstScattered.second) + ") are not next to each other in the file; sort it by CDP bin first";
}

}  // namespace Tarnwick
