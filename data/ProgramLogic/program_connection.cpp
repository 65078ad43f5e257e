/*
 * Ties the shot and station points of one dataset, the child, to those of a merge, the parent, and
 * uses that tie to renumber traces and find gathers. Points match on line, point and index, the
 * child's line moved by a fixed shift; the tables are then bridged by ID maps, which go to and
 * from a byte record. Matching either leaves the parent's points as they are or grows the parent
 * with the child's unmatched ones, under the parent's lock. The dataset base class resolves a
 * recorded path after folders moved, loads a gather by merge ID, shifts and rotates its own
 * traces, and finds imported picks by position. The connections must be filled before gathers are
 * converted or the position maps are prepared.
 */
#include "data/ProgramLogic/program_connection.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/arrayinterpolator1d.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/fft_1d.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/iterator_geometrytable.h"
#include "data/Shared/map_cascade.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <set>

namespace Tarnwick {

namespace {

const char* kSource = "data/ProgramLogic/program_connection";

// Asked before a 64-bit ID from a header or table is narrowed to a map key. Without it 4294967297
// would narrow to 1 and be taken for the point with ID 1.
bool fitsInt32(int64_t v)
{
    return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

// The point-key columns of a table: (line, point, index, ID). False, after
// one report naming the table, when any is missing.
struct KeyColumns {
    // A column index of -1 means not found, and keyColumns succeeds only when none of the four is
    // left at that.
    int32_t line = -1;
    int32_t point = -1;
    int32_t index = -1;
    int32_t id = -1;
};

bool keyColumns(const Table& t, KeyColumns& k)
{
    k.line = t.column_index(Hdr::LineNumber, -1);
    k.point = t.column_index(Hdr::PointNumber, -1);
    k.index = t.column_index(Hdr::PointIndex, -1);
    k.id = t.column_index(t.id_column_name(), -1);
    if (k.line >= 0 && k.point >= 0 && k.index >= 0 && k.id >= 0) return true;
    VELMORA_REPORT("no point key columns in table " + t.m_name);
    return false;
}

// An int-map record of the right magic and version whose pairs lie within
// the bytes left. Checked here because a wrong magic there ends the process.
bool intMapFits(Buffer& b)
{
    // Twelve bytes are the three int32 that open the record: magic, version and pair count. This
    // test also keeps the subtraction of 12 below from wrapping around.
    if (b.remaining() < 12) return false;
    const uint64_t at = b.position();
    const int32_t count = b.getInt32At(at + 8);
    // A pair takes 8 bytes, so with 28 bytes left at most (28 - 12) / 8 = 2 pairs are accepted.
    // The fields are read at absolute offsets, so that getIntMap can afterwards read the record
    // from its start.
    return b.getInt32At(at) == Buffer::kIntMapMagic && b.getInt32At(at + 4) == Buffer::kVersion && count >= 0 &&
           static_cast<uint64_t>(count) <= (b.remaining() - 12) / 8;
}

}  // namespace

// ============================================================================
// Program_Connection_Table: building
// ============================================================================

Program_Connection_Table::Program_Connection_Table() = default;

Program_Connection_Table::Program_Connection_Table(bool lookupOnly, const std::shared_ptr<Table>& parent,
                                                   const std::shared_ptr<Table>& child)
    : Program_Connection_Table(lookupOnly, parent, child, 0)
{
}

// The parent is not const here because a connection that is not lookup-only adds columns and rows
// to it. The name taken from the parent later gives the ID column and header name, this name
// followed by "ID".
Program_Connection_Table::Program_Connection_Table(bool lookupOnly, const std::shared_ptr<Table>& parent,
                                                   const std::shared_ptr<Table>& child, int32_t lineShift)
    : m_lookupOnly(lookupOnly), m_lineShift(lineShift)
{
    if (parent) m_name = parent->m_name;
    build(lookupOnly, parent, child);
}

// A const parent can gain no points, so this form is lookup-only whatever the caller wants.
Program_Connection_Table::Program_Connection_Table(const std::shared_ptr<const Table>& parent,
                                                   const std::shared_ptr<Table>& child, int32_t lineShift)
    : m_lookupOnly(true), m_lineShift(lineShift)
{
    if (parent) m_name = parent->m_name;
    lookup(parent, child);
}

void Program_Connection_Table::lookup(const std::shared_ptr<const Table>& parent, const std::shared_ptr<Table>& child)
{
    if (!parent || !child) {
        VELMORA_REPORT("null table");
        return;
    }
    // The datasets of a merge load in parallel and all match against the
    // merge's tables, whose ID map and columns the matching rebuilds.
    std::lock_guard<std::recursive_mutex> lock(parent->m_mutex);
    match_by_line_point(parent, child);
}

// Lookup-only work is handed on before any lock is taken, as lookup does its own null check and
// locking. The other path holds the parent's lock for the whole build, because the row numbers and
// next ID worked out at its start must stay true while rows are added.
void Program_Connection_Table::build(bool lookupOnly, const std::shared_ptr<Table>& parent,
                                     const std::shared_ptr<Table>& child)
{
    if (lookupOnly) {
        lookup(parent, child);
        return;
    }
    if (!parent || !child) {
        VELMORA_REPORT("null table");
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(parent->m_mutex);
    build_by_line_point(parent, child);
}

// Indexes the parent's rows by (line, point, index) and finds the first free ID. When a key column
// is missing the map stays empty, so that no child point finds a partner.
void Program_Connection_Table::parent_lookup_prep(const std::shared_ptr<const Table>& parent)
{
    // New IDs start at 1000 or one past the largest in use, whichever is higher: a parent with IDs
    // 5 and 7 continues at 1000, one that reaches 1500 continues at 1501.
    m_nextParentID = 1000;
    if (!m_pointLookup) m_pointLookup = std::make_shared<Map_Cascade_3>();
    KeyColumns k;
    if (!keyColumns(*parent, k)) return;
    const auto rows = static_cast<uint64_t>(parent->row_count());
    for (uint64_t r = 0; r < rows; ++r) {
        m_pointLookup->set(parent->getInt32(r, k.line), parent->getInt32(r, k.point), parent->getInt32(r, k.index),
                           static_cast<int64_t>(r));
        m_nextParentID = std::max(m_nextParentID, parent->getInt64(r, k.id) + 1);
    }
}

// Fills the three ID maps for the child points whose key the parent holds, and adds no point to
// the parent. Child points without a partner stay out of the maps, so that a later conversion of
// their IDs counts them as bad.
void Program_Connection_Table::match_by_line_point(const std::shared_ptr<const Table>& parent,
                                                   const std::shared_ptr<Table>& child)
{
    const int32_t parentID = parent->column_grown(parent->id_column_name(), ColumnType::Int32);
    m_pointLookup = std::make_shared<Map_Cascade_3>();
    parent_lookup_prep(parent);
    KeyColumns k;
    if (keyColumns(*child, k)) {
        const auto rows = static_cast<uint64_t>(child->row_count());
        for (uint64_t r = 0; r < rows; ++r) {
            const int64_t line = static_cast<int64_t>(child->getInt32(r, k.line)) + m_lineShift;
            const int32_t point = child->getInt32(r, k.point);
            const int32_t index = child->getInt32(r, k.index);
            if (!m_pointLookup->contains(line, point, index)) continue;
            const auto parentRow = static_cast<int32_t>(m_pointLookup->get(line, point, index));
            const int32_t p = parent->getInt32(static_cast<uint64_t>(parentRow), parentID);
            const int32_t c = child->getInt32(r, k.id);
            // Child points that share a key all lead to the one parent point, but the way back
            // holds only the last. Children 7 and 8 on parent 1003 give 7 to 1003 and 8 to 1003,
            // and 1003 to 8.
            m_childToRow[c] = parentRow;
            m_parentToChild[p] = c;
            m_childToParent[c] = p;
        }
    }
    // The check reports what does not agree; its result is not used, and the maps stay as they
    // were built.
    checkStuff(child, parent);
    // The key map serves only the matching; conversions afterwards go through the ID maps.
    m_pointLookup.reset();
}

// Folds the child into the parent. A child point whose key is there already widens the offset
// range and adds to the fold of that row; any other becomes a new parent row with a new ID.
// Columns are settled first, since their indices are used for every row after that.
void Program_Connection_Table::build_by_line_point(const std::shared_ptr<Table>& parent,
                                                   const std::shared_ptr<Table>& child)
{
    m_pointLookup = std::make_shared<Map_Cascade_3>();
    Table& p = *parent;
    Table& c = *child;
    const int32_t pMinOffset = p.column_add(Hdr::MinOffset, ColumnType::Float);
    const int32_t pMaxOffset = p.column_add(Hdr::MaxOffset, ColumnType::Float);
    const int32_t pFold = p.column_add(Hdr::Fold, ColumnType::Int32);
    const int32_t pEasting = p.column_add(Hdr::Easting, ColumnType::Double);
    const int32_t pNorthing = p.column_add(Hdr::Northing, ColumnType::Double);
    const int32_t pElevation = p.column_add(Hdr::Elevation, ColumnType::Float);
    const int32_t pDepth = p.column_add(Hdr::Depth, ColumnType::Float);
    const int32_t pWaterDepth = p.column_add(Hdr::WaterDepth, ColumnType::Float);
    const int32_t pUphole = p.column_add(Hdr::Uphole, ColumnType::Float);
    const int32_t pKilled = p.column_add(Hdr::Killed, ColumnType::Int32);
    const int32_t pLine = p.column_add(Hdr::LineNumber, ColumnType::Int32);
    const int32_t pPoint = p.column_add(Hdr::PointNumber, ColumnType::Int32);
    const int32_t pIndex = p.column_add(Hdr::PointIndex, ColumnType::Int32);
    const int32_t pID = p.column_add(p.id_column_name(), ColumnType::Int32);

    // The child's other columns travel with its new points.
    const std::vector<std::string> fixed = {Hdr::MinOffset,  Hdr::MaxOffset,  Hdr::Fold,       Hdr::Easting,
                                            Hdr::Northing,   Hdr::Elevation,  Hdr::Depth,      Hdr::WaterDepth,
                                            Hdr::Uphole,     Hdr::Killed,     Hdr::LineNumber, Hdr::PointNumber,
                                            Hdr::PointIndex, p.id_column_name(), c.id_column_name()};
    // Pairs of (child column, parent column) for what is not in the fixed list. Names are compared
    // without regard to case, so that a column spelled differently only in case is not carried a
    // second time.
    std::vector<std::pair<int32_t, int32_t>> extra;
    for (int32_t col = 0; col < c.column_count(); ++col) {
        const std::string name = c.column_name(col);
        const bool isFixed = std::any_of(fixed.begin(), fixed.end(),
                                         [&](const std::string& f) { return string_equal_nocase(f, name); });
        // Values travel as doubles in this copy, which text cannot do, so text columns stay
        // behind.
        if (isFixed || c.column_type(col) == ColumnType::Text) continue;
        int32_t target = p.column_index(name, -1);
        if (target < 0) {
            target = p.column_add(name, ColumnType::Float);
            // Rows already in the parent get a filler in the new column. The child's extra values
            // are written only into rows added below, so a matched row keeps this filler.
            for (int64_t r = 0; r < p.row_count(); ++r) p.putDouble(static_cast<uint64_t>(r), target, -9999.0);
        }
        extra.emplace_back(col, target);
    }

    // Comes after the columns were added, so that the key columns are found even in a parent that
    // started out empty.
    parent_lookup_prep(parent);
    // Starts anew with each build: one row per matched point whose coordinates differ too much
    // between parent and child.
    m_conflicts = std::make_shared<Table>("Conflicts", 0);
    const int32_t fLine = m_conflicts->column_add(Hdr::LineNumber, ColumnType::Int64);
    const int32_t fPoint = m_conflicts->column_add(Hdr::PointNumber, ColumnType::Int64);
    const int32_t fIndex = m_conflicts->column_add(Hdr::PointIndex, ColumnType::Int64);
    const int32_t fError = m_conflicts->column_add("Error", ColumnType::Int64);

    KeyColumns k;
    if (keyColumns(c, k)) {
        const int32_t cMinOffset = c.column_index(Hdr::MinOffset, -1);
        const int32_t cMaxOffset = c.column_index(Hdr::MaxOffset, -1);
        const int32_t cFold = c.column_index(Hdr::Fold, -1);
        const int32_t cEasting = c.column_index(Hdr::Easting, -1);
        const int32_t cNorthing = c.column_index(Hdr::Northing, -1);
        // Child columns copied into a new parent row, with their targets.
        const std::pair<int32_t, int32_t> copied[] = {
            {cMinOffset, pMinOffset},
            {cMaxOffset, pMaxOffset},
            {cFold, pFold},
            {c.column_index(Hdr::Depth, -1), pDepth},
            {cEasting, pEasting},
            {c.column_index(Hdr::Elevation, -1), pElevation},
            {k.index, pIndex},
            {c.column_index(Hdr::Killed, -1), pKilled},
            {cNorthing, pNorthing},
            {k.point, pPoint},
            {c.column_index(Hdr::Uphole, -1), pUphole},
            {c.column_index(Hdr::WaterDepth, -1), pWaterDepth}};
        const auto rows = static_cast<uint64_t>(c.row_count());
        for (uint64_t r = 0; r < rows; ++r) {
            const int64_t line = static_cast<int64_t>(c.getInt32(r, k.line)) + m_lineShift;
            const int32_t point = c.getInt32(r, k.point);
            const int32_t index = c.getInt32(r, k.index);
            const int32_t childID = c.getInt32(r, k.id);
            // Rows added earlier in this loop are found here too, since each is entered in the key
            // map as it is made. A key that the child holds twice therefore gives one parent row,
            // and its second point is folded into the first.
            if (m_pointLookup->contains(line, point, index)) {
                const auto t = static_cast<uint64_t>(m_pointLookup->get(line, point, index));
                const int32_t parentID = p.getInt32(t, pID);
                m_childToRow[childID] = static_cast<int32_t>(t);
                // Folds add up, as both sets of traces now belong to the point: 24 in the parent
                // and 36 in the child become 60. Building the same child in again would count its
                // fold again.
                if (cFold >= 0) p.putInt32(t, pFold, p.getInt32(t, pFold) + c.getInt32(r, cFold));
                // The range only ever widens: a parent at 100 to 3000 and a child at 50 to 2500
                // give 50 to 3000.
                if (cMinOffset >= 0)
                    p.putDouble(t, pMinOffset, std::min(c.getDouble(r, cMinOffset), p.getDouble(t, pMinOffset)));
                if (cMaxOffset >= 0)
                    p.putDouble(t, pMaxOffset, std::max(c.getDouble(r, cMaxOffset), p.getDouble(t, pMaxOffset)));
                // A child without a coordinate column counts as having no difference there, so a
                // missing column alone raises no conflict.
                const double dE = cEasting >= 0 ? p.getDouble(t, pEasting) - c.getDouble(r, cEasting) : 0.0;
                const double dN = cNorthing >= 0 ? p.getDouble(t, pNorthing) - c.getDouble(r, cNorthing) : 0.0;
                // The limit holds for each axis by itself, while the stored error is the straight
                // distance: differences of 30 and 40 that pass the limit are entered as 50. The
                // parent's own coordinates are kept.
                if (std::fabs(dE) > kConflictDistance || std::fabs(dN) > kConflictDistance) {
                    const auto f = static_cast<uint64_t>(m_conflicts->addRow());
                    m_conflicts->putInt64(f, fLine, line);
                    m_conflicts->putInt64(f, fPoint, point);
                    m_conflicts->putInt64(f, fIndex, index);
                    // A distance past the column's range (coordinates far out
                    // or infinite) is kept as its limit.
                    const double error = std::sqrt(dE * dE + dN * dN);
                    // As a double this limit is 2 to the power 63, one more than the largest
                    // int64, so only values strictly below it may be cast. A NaN, as from one
                    // infinite and one undefined difference, fails the comparison as well and is
                    // stored as the largest value.
                    m_conflicts->putInt64(f, fError,
                                          error < 9223372036854775807.0 ? static_cast<int64_t>(error)
                                                                        : std::numeric_limits<int64_t>::max());
                }
                // Points in conflict are mapped like the others: a conflict is recorded but does
                // not part the two points.
                m_parentToChild[parentID] = childID;
                m_childToParent[childID] = parentID;
                continue;
            }
            // From here on the point is new to the parent. Its row number goes into the maps and
            // the key map, so rows must not be moved or removed while the build runs.
            const auto t = static_cast<uint64_t>(p.addRow());
            m_childToRow[childID] = static_cast<int32_t>(t);
            for (const auto& [from, to] : extra) p.putDouble(t, to, c.getDouble(r, from));
            const auto newID = static_cast<int32_t>(m_nextParentID);
            m_parentToChild[newID] = childID;
            m_childToParent[childID] = newID;
            // Makes the new row known to the rest of the loop; without it a repeated key would get
            // a second row and a second ID.
            m_pointLookup->set(line, point, index, static_cast<int64_t>(t));
            for (const auto& [from, to] : copied)
                if (from >= 0) p.putDouble(t, to, c.getDouble(r, from));
            p.putInt64(t, pLine, line);
            p.putInt32(t, pID, newID);
            ++m_nextParentID;
        }
    }
    checkStuff(child, parent);
}

// Goes through every child row and asks that its ID leads to a parent ID, that this one leads back
// to some child, that the parent has a row for it and that line, point and index agree. It stops
// at the first row that fails, so one report may stand for many bad rows.
bool Program_Connection_Table::checkStuff(const std::shared_ptr<Table>& child, const std::shared_ptr<const Table>& parent)
{
    if (!child || !parent) return false;
    // Both tables were read from files: repeated IDs fail the check (said
    // once by the table), they do not end the process.
    if (!child->prepMapIDForLookup() || !parent->prepMapIDForLookup()) return false;
    KeyColumns ck, pk;
    if (!keyColumns(*child, ck) || !keyColumns(*parent, pk)) return false;
    const auto rows = static_cast<uint64_t>(child->row_count());
    for (uint64_t r = 0; r < rows; ++r) {
        const int32_t c = child->getInt32(r, ck.id);
        const auto toParent = m_childToParent.find(c);
        if (toParent == m_childToParent.end()) {
            std::cout << "Program_Connection_Table::checkStuff() FAIL " << c << std::endl;
            VELMORA_REPORT("bad child id");
            return false;
        }
        const int32_t p = toParent->second;
        // Asks only that a way back exists, not that it ends at this child: when several child
        // points share a parent, it names just one of them.
        if (m_parentToChild.find(p) == m_parentToChild.end()) {
            std::cout << "Program_Connection_Table::checkStuff() FAIL " << p << std::endl;
            VELMORA_REPORT("bad parent id");
            return false;
        }
        // This ID map is what prepMapIDForLookup made ready above, so the lookup must not be moved
        // ahead of that call.
        const auto parentRow = parent->m_mapID.find(p);
        if (parentRow == parent->m_mapID.end()) {
            VELMORA_REPORT("badness");
            return false;
        }
        const auto pr = static_cast<uint64_t>(parentRow->second);
        if (static_cast<int64_t>(child->getInt32(r, ck.line)) + m_lineShift != parent->getInt64(pr, pk.line)) {
            VELMORA_REPORT("bad line");
            return false;
        }
        if (child->getInt32(r, ck.point) != parent->getInt32(pr, pk.point)) {
            VELMORA_REPORT("bad point");
            return false;
        }
        if (child->getInt32(r, ck.index) != parent->getInt32(pr, pk.index)) {
            VELMORA_REPORT("bad index");
            return false;
        }
    }
    return true;
}

// ============================================================================
// Program_Connection_Table: lookups and conversions
// ============================================================================

int32_t Program_Connection_Table::convertID_ParentToChild(int32_t parentID) const
{
    // An unknown ID is reported and answered with kNoID. Callers in this file that may meet points
    // of other datasets ask parentExists first, so that an ordinary miss makes no report.
    const auto it = m_parentToChild.find(parentID);
    if (it != m_parentToChild.end()) return it->second;
    VELMORA_REPORT("Bad parent ID");
    return kNoID;
}

int32_t Program_Connection_Table::childToParent(int32_t childID) const
{
    const auto it = m_childToParent.find(childID);
    if (it != m_childToParent.end()) return it->second;
    VELMORA_REPORT("Bad parent ID");
    return kNoID;
}

// The child IDs that have a parent, in ascending order, as the map is sorted by them.
std::vector<int32_t> Program_Connection_Table::ids() const
{
    std::vector<int32_t> out;
    out.reserve(m_childToParent.size());
    for (const auto& entry : m_childToParent) out.push_back(entry.first);
    return out;
}

// Replaces each trace's ID by what the map gives for it, in place. The IDs must still be in the
// numbering the map starts from: a second run would take converted IDs for unconverted ones and
// send them to wrong points or count them as bad.
void Program_Connection_Table::convertGather(const std::shared_ptr<Gather>& gather,
                                             const std::map<int32_t, int32_t>& map)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!gather || gather->traceCount() == 0) return;
    // A connection named "Shot" works on the trace header "ShotID".
    const std::string idName = m_name + "ID";
    if (!gather->headerExists(Hdr::Trace, idName)) {
        VELMORA_REPORT("(g->headerExists(tableName, colNameID) == false)");
        return;
    }
    const int32_t h = GatherDictionary::findIndex(gather, Hdr::Trace, idName, 3);
    int64_t numBad = 0;
    const int32_t n = gather->traceCount();
    for (int32_t i = 0; i < n; ++i) {
        const auto trace = gather->getTrace(i, false);
        const int64_t id = trace->getHeaderInt64(h);
        const auto it = fitsInt32(id) ? map.find(static_cast<int32_t>(id)) : map.end();
        if (it == map.end()) {
            // A trace whose ID is not mapped keeps its old ID. The loop goes on with the others,
            // and one report covers them all at the end.
            ++numBad;
            continue;
        }
        trace->setHeaderInt64(h, it->second);
    }
    if (numBad > 0) VELMORA_REPORT("numBad > 0");
    // Done after the loop, so that the header copied under the table's name holds the converted
    // IDs.
    gather->headerCopy_Int64(Hdr::Trace, idName, m_name, idName);
}

void Program_Connection_Table::convertGatherIDs_ChildToParent(const std::shared_ptr<Gather>& gather)
{
    convertGather(gather, m_childToParent);
}

// Not a full inverse of the other direction: if children 7 and 8 share parent 1003, traces of both
// come back with the one child ID that 1003 leads to.
void Program_Connection_Table::convertGatherIDs_ParentToChild(const std::shared_ptr<Gather>& gather)
{
    convertGather(gather, m_parentToChild);
}

// Converts the ID column in place, row by row. On false after bad rows, the rows before and after
// them have already been changed, so the table then holds both numberings. A null table or one
// without the column gives false with no report and no change.
bool Program_Connection_Table::convertID_ChildToParent(const std::shared_ptr<Table>& table)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!table) return false;
    const std::string colname = m_name + "ID";
    const int32_t idCol = table->column_index(colname, -1);
    if (idCol < 0) return false;
    // Used only to name the trace in the messages, so the column may be missing.
    const int32_t counterCol = table->column_index(Hdr::Counter, -1);
    int64_t numBad = 0;
    int64_t numOK = 0;
    const auto rows = static_cast<uint64_t>(table->row_count());
    for (uint64_t r = 0; r < rows; ++r) {
        const int64_t childID = table->getInt64(r, idCol);
        const auto it = fitsInt32(childID) ? m_childToParent.find(static_cast<int32_t>(childID)) : m_childToParent.end();
        if (it != m_childToParent.end()) {
            table->putInt64(r, idCol, it->second);
            ++numOK;
            continue;
        }
        ++numBad;
        // Only the first ten bad rows are printed one by one; the totals below cover the rest.
        if (numBad <= 10)
            std::cout << "Program_Connection_Table::convertID_ChildToParent " << " colname " << colname << " name "
                      << table->m_name << " r " << r << " numBad " << numBad << " numOK " << numOK << " childID "
                      << childID << " counter " << (counterCol >= 0 ? table->getInt64(r, counterCol) : -9999)
                      << " t->row_count() " << table->row_count() << std::endl;
    }
    if (numBad > 0) {
        // A trace row without a merge ID cannot be written anywhere right:
        // the caller drops the table rather than go on with one that lies.
        std::cout << "Program_Connection_Table::convertID_ChildToParent " << " name " << table->m_name
                  << " total numBad " << numBad << " total numOK " << numOK << std::endl;
        VELMORA_REPORT(std::to_string(numBad) + " of " + std::to_string(numBad + numOK) + " rows of table " +
                       table->m_name + " hold " + colname + "s the connection does not map");
        return false;
    }
    return true;
}

// ============================================================================
// Program_Connection_Table: record
// ============================================================================

void Program_Connection_Table::serialize(const std::shared_ptr<Buffer>& buffer) const
{
    // The order and widths written here are what deserialize reads back, so both change together,
    // along with the version. The key map and the conflicts are not stored: a connection read back
    // can convert IDs but has no conflicts to show from its build.
    if (!buffer) return;
    Buffer& b = *buffer;
    b.putInt32(kMagic);
    b.putInt32(kVersion);
    b.putStdString(m_name);
    b.putInt64(m_nextParentID);
    b.putInt64(m_lineShift);
    b.putInt16(m_lookupOnly ? 1 : 0);
    Buffer::putIntMap(m_childToRow, buffer);
    Buffer::putIntMap(m_parentToChild, buffer);
    Buffer::putIntMap(m_childToParent, buffer);
}

// Reads everything into locals and assigns the members only at the end, so a bad record leaves the
// connection as it was. The buffer's position has moved by then, so a caller cannot simply read on
// after a failure.
bool Program_Connection_Table::deserialize(const std::shared_ptr<Buffer>& buffer)
{
    if (!buffer || buffer->remaining() < 8) {
        VELMORA_REPORT("bad record");
        return false;
    }
    Buffer& b = *buffer;
    if (b.getInt32() != kMagic) {
        VELMORA_REPORT("bad magic");
        return false;
    }
    if (b.getInt32() != kVersion) {
        VELMORA_REPORT("bad version");
        return false;
    }
    // The length is tested before the string is read, as the bytes come from a file and may be cut
    // short.
    if (!b.stringFits()) {
        VELMORA_REPORT("bad record");
        return false;
    }
    std::string name = b.getStdString();
    // What follows the name has a fixed size: two int64 and one int16, 18 bytes in all.
    if (b.remaining() < 8 + 8 + 2) {
        VELMORA_REPORT("bad record");
        return false;
    }
    const int64_t next = b.getInt64();
    const int64_t lineShift = b.getInt64();
    const bool lookupOnly = b.getInt16() != 0;
    // The shift is stored in 64 bits but held in 32; a value that does not fit is refused rather
    // than cut to another shift.
    if (!fitsInt32(lineShift)) {
        VELMORA_REPORT("bad record");
        return false;
    }
    std::map<int32_t, int32_t> maps[3];
    // The maps carry no label, so their order alone tells them apart: child to row, parent to
    // child, child to parent. Each is tested just before it is read, because where it starts
    // depends on the length of the one before.
    for (auto& map : maps) {
        if (!intMapFits(b)) {
            VELMORA_REPORT("bad record");
            return false;
        }
        Buffer::getIntMap(map, buffer);
    }
    m_name = std::move(name);
    m_nextParentID = next;
    m_lineShift = static_cast<int32_t>(lineShift);
    m_lookupOnly = lookupOnly;
    m_childToRow = std::move(maps[0]);
    m_parentToChild = std::move(maps[1]);
    m_childToParent = std::move(maps[2]);
    return true;
}

// ============================================================================
// Dataset_Base
// ============================================================================

Dataset_Base::Dataset_Base(const std::shared_ptr<Table>& mergeShotTable,
                           const std::shared_ptr<Table>& mergeStationTable,
                           const std::shared_ptr<DataStore>& connection)
    : m_connection(connection), m_mergeShotTable(mergeShotTable), m_mergeStationTable(mergeStationTable)
{
}

Dataset_Base::~Dataset_Base() = default;

// Leaves out "." and ".." so that the parts can be set below a root without climbing out of it.
// They are dropped, not resolved: "a/../b" gives a and b.
std::vector<std::string> Dataset_Base::path_components(const std::string& path)
{
    // The namespace must be named here: the method hides the free function of the same name, and a
    // bare call would call itself without end.
    const std::vector<std::string> parts = Tarnwick::path_components(path);
    std::vector<std::string> kept;
    for (const auto& p : parts)
        if (p != "." && p != "..") kept.push_back(p);
    return kept;
}

// Finds where a recorded path lies now: the recorded place, then below the merge's root, then
// below the roots of the path list. When none fits, the recorded path is returned unchanged, so
// the result still has to be tested for existence.
RootPath Dataset_Base::place_now(const RootPath& recorded, const std::vector<std::string>& components,
                                 const std::string& mergeRoot, const std::function<bool(const RootPath&)>& exists)
{
    VelmoraAppData& appData = VelmoraAppData::instance();
    const size_t n = components.size();
    // A folder that exists but lies outside the path list is not taken at once; the search below
    // may find it under a known root. With fewer than two parts there is no storage and name to
    // search by.
    if (n < 2 || (exists(recorded) && appData.pathList_holds(recorded.text()))) return recorded;
    const std::string& name = components[n - 1];
    const std::string& storage = components[n - 2];
    if (!path_name_valid(name) || !path_name_valid(storage)) return recorded;
    // Below the merge's own root: at the same place relative to a root, the
    // deepest first, so that "<root>/Datasets/<kind>/<name>" is found as the
    // storage and name of older records are.
    for (size_t k = n; !mergeRoot.empty() && k >= 2; --k) {
        // For the parts old, Datasets, Line, A this tries root/old/Datasets/Line/A, then
        // root/Datasets/Line/A, then root/Line/A, and takes the first that exists. The longest
        // match goes first because a short one can more easily hit another dataset of the same
        // name.
        const RootPath place = place_below(mergeRoot, components, k);
        if (place.valid() && exists(place)) return place;
    }
    RootPath found;
    // There is no early exit here: when several roots hold the same storage and name, the last one
    // in the list wins.
    for (const auto& root : appData.pathList_get()) {
        const RootPath place = place_below(root, components, 2);
        if (place.valid() && exists(place)) found = place;
    }
    return found.valid() ? found : recorded;
}

// Sets the last k parts below the root: with four parts and k of 2 the loop starts at the third.
// An invalid path comes back for an empty root, too few parts or a part that fails the name test,
// and callers pass over it.
RootPath Dataset_Base::place_below(const std::string& root, const std::vector<std::string>& components, size_t k)
{
    const size_t n = components.size();
    if (root.empty() || k > n) return RootPath();
    RootPath place = VelmoraAppData::root_path_of(root);
    for (size_t i = n - k; i < n; ++i) {
        if (!path_name_stored(components[i])) return RootPath();
        place = place.child(components[i]);
    }
    return place;
}

// Creates an empty record on first use, so callers here can use the result without a null check.
std::shared_ptr<DataStore> Dataset_Base::connection_data_store()
{
    if (!m_connection) m_connection = std::make_shared<DataStore>();
    return m_connection;
}

bool Dataset_Base::connection_save()
{
    // Having no record, no valid file path or no file on disk counts as success. The save only
    // replaces a file that is there and never creates one.
    if (!m_connection || !m_connectionFile.valid()) return true;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    if (!fs.file_exists(m_connectionFile)) return true;
    return fs.dataStore_save(m_connectionFile, m_connection);
}

// Turns a merge ID into the dataset's own and loads that gather. An ID or kind that cannot be
// served gives an empty gather, never null, so callers test the trace count. The child ID used
// stays in m_gatherChildID.
std::shared_ptr<Gather> Dataset_Base::gather_using_parent_id(int32_t parentID, bool toParent, const std::string& kind)
{
    if (kind == Hdr::Shot) {
        if (!ShotConn || !ShotConn->parentExists(parentID)) {
            std::cout << "gather_using_parent_id bad " << " parent_id " << parentID << std::endl;
            return std::make_shared<Gather>();
        }
        m_gatherChildID = ShotConn->convertID_ParentToChild(parentID);
        auto g = gather(m_gatherChildID, toParent, Hdr::Shot);
        return g ? g : std::make_shared<Gather>();
    }
    if (kind == Hdr::Station) {
        if (!StationConn || !StationConn->parentExists(parentID)) return std::make_shared<Gather>();
        m_gatherChildID = StationConn->convertID_ParentToChild(parentID);
        auto g = gather(m_gatherChildID, toParent, Hdr::Station);
        if (!g || g->traceCount() == 0)
            std::cout << "Dataset_Base::gather_using_parent_id " << " parent_id " << parentID << " ChildID "
                      << m_gatherChildID << std::endl;
        return g ? g : std::make_shared<Gather>();
    }
    return std::make_shared<Gather>();
}

// Takes its kind and parent ID from members, so these must be set before it starts, and leaves its
// gather in m_gatherResult. The lock is held throughout the load.
void Dataset_Base::gather_thread()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // An empty gather is put in place first, so that an ID this dataset does not hold leaves
    // neither null nor the result of an earlier run.
    m_gatherResult = std::make_shared<Gather>();
    m_gatherChildID = kGatherRunning;
    if (m_gatherKind == Hdr::Shot && ShotConn && ShotConn->parentExists(m_gatherParentID))
        m_gatherResult = gather_using_parent_id(m_gatherParentID, true, Hdr::Shot);
    else if (m_gatherKind == Hdr::Station && StationConn && StationConn->parentExists(m_gatherParentID))
        m_gatherResult = gather_using_parent_id(m_gatherParentID, true, Hdr::Station);
}

// Applies the connection's time shift and phase rotation to its own traces in the gather. Whether
// a trace has been treated before is not looked at, so each further call shifts and rotates the
// samples again.
void Dataset_Base::apply_time_shift(const std::shared_ptr<Gather>& gather)
{
    if (!gather || gather->traceCount() == 0) return;
    const int32_t connectionSlot = GatherDictionary::findIndex(gather, Hdr::Trace, Hdr::ConnectionID, 1);
    DataStore& record = *connection_data_store();
    // Read without storing the defaults: the record is saved back as it is.
    const auto flag = [&](const char* key) { return record.value_exists(key) && record.value_get_bool(key, false); };
    const auto number = [&](const char* key) {
        return record.value_exists(key) ? record.value_get_double(key, 0.0) : 0.0;
    };
    const int32_t n = gather->traceCount();
    // The traces of this connection that hold samples; a trace too short
    // to resample is left as it is.
    const auto ours = [&](const std::shared_ptr<Trace>& trace) {
        // A gather can hold traces of several connections, told apart by this header, which must
        // therefore be set beforehand.
        return trace->getHeaderInt(connectionSlot) == m_connection_id && trace->m_samples &&
               trace->m_samples->length >= 4;
    };

    const double shift = number(Hdr::TimeShift);
    // A NaN fails the size comparison and an infinite value the finite test, so neither reaches
    // the samples. A missing value reads as 0.0 and leaves the step switched off even when its
    // flag is set.
    const bool shifting = flag(Hdr::ApplyTimeShift) && std::fabs(shift) > kSmallest && std::isfinite(shift);
    // The slot is -1 only when the flag is off, and then shifting is false too, so setHeader is
    // not reached with -1.
    const int32_t shiftSlot =
        flag(Hdr::ApplyTimeShift) ? GatherDictionary::findIndex(gather, Hdr::Trace, Hdr::TimeShift, 6) : -1;
    const double angle = number(Hdr::PhaseRotation);
    const bool rotating = flag(Hdr::ApplyPhaseRotation) && std::fabs(angle) > kSmallest && std::isfinite(angle);
    const int32_t rotationSlot =
        flag(Hdr::ApplyPhaseRotation) ? GatherDictionary::findIndex(gather, Hdr::Trace, Hdr::PhaseRotation, 6) : -1;
    if (!shifting && !rotating) return;
    // Trace by trace the shift, then the rotation; the working samples are
    // refreshed once, after both.
    CubicArrayInterpolator1D interpolator;
    FFT_1D fft;
    for (int32_t i = 0; i < n; ++i) {
        const auto trace = gather->getTrace(i, false);
        if (!ours(trace)) continue;
        bool changed = false;
        const float dt = trace->m_sampleInterval;
        // Only the shift depends on the sample interval, so a trace whose interval is too small or
        // not finite can still be rotated.
        if (shifting && dt >= 5e-6f && std::isfinite(dt)) {
            // The interpolator keeps its own copy of the samples, so the
            // shifted ones go straight back into the trace.
            interpolator.set_array(trace->m_samples, static_cast<float>(shift), dt);
            interpolator.fill_array(trace->m_samples, 0.0f, dt);
            // The header notes the shift on the traces that were really shifted; those passed over
            // keep what they had.
            trace->setHeader(shiftSlot, shift);
            changed = true;
        }
        if (rotating) {
            // The transform reads every sample before it writes one.
            fft.rotate_phase(static_cast<float>(angle), trace->m_samples);
            trace->setHeader(rotationSlot, angle);
            changed = true;
        }
        if (changed) trace->setSampleArray(trace->m_samples);
    }
}

// Sorts the merge's points that this dataset also holds into square cells by position, for
// pickImport_XY_find. Old content goes first, so a bad bin size leaves empty maps, in which
// nothing is found.
void Dataset_Base::pickImport_XY_prepMaps(double binSize, const std::shared_ptr<const Table>& shotTable,
                                          const std::shared_ptr<const Table>& stationTable)
{
    PickImport_XY_ShotMap.clear();
    PickImport_XY_StationMap.clear();
    m_pickImportShots.clear();
    m_pickImportBinSize = binSize;
    if (!(binSize > 0.0) || !std::isfinite(binSize)) {
        VELMORA_REPORT("bad bin size");
        return;
    }
    const auto key = [&](const Iterator_GeometryTable& it) {
        // Adding 0.5 centres a positive key on a multiple of the bin: with a bin of 25, easting
        // 1010 gives 40.9 and key 40, and 1015 gives 41.1 and key 41. The search has to build its
        // keys with the same formula.
        return std::make_pair(truncate_index(it.m_easting / binSize + 0.5), truncate_index(it.m_northing / binSize + 0.5));
    };
    if (stationTable && StationConn) {
        Iterator_GeometryTable stations(stationTable, nullptr);
        while (stations.next())
            if (StationConn->parentExists(stations.m_id))
                PickImport_XY_StationMap[key(stations)].push_back(
                    xyPoint{stations.m_id, StationConn->convertID_ParentToChild(stations.m_id), stations.m_easting,
                            stations.m_northing});
        std::cout << "Dataset_Base::pickImport_XY_prepMaps " << " PickImport_XY_StationMap.size() "
                  << PickImport_XY_StationMap.size() << " parentStationTable " << stationTable->row_count()
                  << std::endl;
    }
    if (shotTable && ShotConn) {
        Iterator_GeometryTable shots(shotTable, nullptr);
        while (shots.next()) {
            // The merge's table also lists points of other datasets; these are passed over before
            // the conversion, which would report each of them.
            if (!ShotConn->parentExists(shots.m_id)) continue;
            const auto k = key(shots);
            const int32_t child = ShotConn->convertID_ParentToChild(shots.m_id);
            PickImport_XY_ShotMap[k].push_back(xyPoint{shots.m_id, child, shots.m_easting, shots.m_northing});
            auto shot = std::make_shared<xyconn>();
            shot->m_keyX = k.first;
            shot->m_keyY = k.second;
            shot->m_shotID = child;
            // Keyed by the dataset's own shot ID, unlike the cells, which are keyed by position.
            m_pickImportShots[child] = shot;
        }
        std::cout << "Dataset_Base::pickImport_XY_prepMaps " << " PickImport_XY_ShotMap.size() "
                  << PickImport_XY_ShotMap.size() << " parentShotTable " << shotTable->row_count() << std::endl;
    }
}

// Returns the dataset's own ID of the one point near the position, -1 when there is none and -2
// when there is more than one. Only -2 fills `shared`, with the first two points met, so that a
// pick is not given to one of them by chance.
int32_t Dataset_Base::pickImport_XY_find(bool shots, double x, double y, std::string& shared) const
{
    const double b = m_pickImportBinSize;
    if (!(b > 0.0) || !std::isfinite(x) || !std::isfinite(y)) return -1;
    const auto& points = shots ? PickImport_XY_ShotMap : PickImport_XY_StationMap;
    // A point within half a bin lies on the line's key or on one beside it
    // (a key spans at least one bin), however close to a key's edge.
    const int32_t kx = truncate_index(x / b + 0.5), ky = truncate_index(y / b + 0.5);
    const double half = 0.5 * b;
    const xyPoint* found = nullptr;
    for (int32_t dx = -1; dx <= 1; ++dx)
        for (int32_t dy = -1; dy <= 1; ++dy) {
            const auto cell = points.find({kx + dx, ky + dy});
            if (cell == points.end()) continue;
            for (const xyPoint& p : cell->second) {
                // The area is a square with its edges included, not a circle. With a bin of 25, a
                // position midway between two points 25 apart on a line is 12.5 from both, so both
                // match and the answer is -2.
                if (!(std::fabs(p.x - x) <= half && std::fabs(p.y - y) <= half)) continue;
                if (!found) {
                    found = &p;
                    continue;
                }
                // Names the merge's IDs, while the method returns the dataset's own. The distance
                // is the one between the two points, not from either to the position asked for.
                shared = format_c("merge %ss %lld and %lld, %.1f m apart", shots ? "shot" : "station",
                                  static_cast<long long>(found->id), static_cast<long long>(p.id),
                                  std::hypot(p.x - found->x, p.y - found->y));
                return -2;
            }
        }
    // Reached only after all nine cells were searched, since a second match may lie in the last of
    // them.
    return found ? found->child : -1;
}

// Turns a gather in the dataset's own numbering into one in the merge's. The shot and station IDs
// must not have been converted yet, as a second pass would look up merge IDs as if they were the
// dataset's.
void Dataset_Base::dxdy_cell_to_merge(const std::shared_ptr<Gather>& gather)
{
    if (!gather || gather->traceCount() == 0) return;
    // Marks the traces with this connection, the header by which apply_time_shift knows its own.
    gather->headerSetSequence(Hdr::Trace, Hdr::ConnectionID, m_connection_id, 0);
    if (ShotConn) ShotConn->convertGatherIDs_ChildToParent(gather);
    if (StationConn) StationConn->convertGatherIDs_ChildToParent(gather);
    gather_by_counters(gather);
}

}  // namespace Tarnwick
