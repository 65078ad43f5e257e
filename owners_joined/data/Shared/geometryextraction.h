#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace Tarnwick {

class Buffer;
class Gather;
class Map_Cascade_3;
class Table;

// The shot or the station geometry of traces that arrive without tables,
// derived from the trace headers: every distinct surface location (line
// number, point number, point index) gets an ID (1000, 1001, ... in order of
// first appearance), written back into every trace's ("Trace", name + "ID")
// and (name, name + "ID") headers, and one row of the table named after the
// side with its position, the other headers of the side, fold and offset
// range. Order and position conflicts are counted.
//
// No lock: one scan or import feeds one extraction from one thread. Header
// look-ups that may add dictionary entries run under the gather's mutex.
class GeometryExtraction {
public:
    // "Shot" or "Station".
    explicit GeometryExtraction(const std::string& name);

    // Adds the gather's traces of this side; nothing when the gather lacks
    // the header (name, "PointNumber"). A missing LineNumber or PointIndex
    // header counts as 1, a missing Offset as 0, missing coordinates as
    // -9999. With `reportFold` the fold range of the table is printed. A
    // known location without its row's offsets means the extraction's own
    // maps disagree: the process ends after a line "GeometryExtraction::
    // addGather ERROR " with the sizes of the maps.
    void addGather(const std::shared_ptr<Gather>& gather, bool reportFold);
    // Writes the fold and offset range of every row into the table; called
    // once, after the last gather.
    void finalize();
    // For traces that already carry this side's IDs (name, name + "ID"): each
    // trace adds 1 to its row's "Fold" and widens "MinOffset"/"MaxOffset" in
    // the table itself. An ID without a row is reported ("Bad id") and ends
    // the gather's pass. Nothing without the ID header.
    void accumulate_fold(const std::shared_ptr<Gather>& gather);
    // A thinned copy: of every block of `step` traces one copy, the first
    // trace whose location has no row yet, else the block's first. A step of
    // 1 or less returns the gather itself.
    std::shared_ptr<Gather> decimate(const std::shared_ptr<Gather>& gather, int32_t step) const;

    const std::shared_ptr<Table>& table() const { return m_table; }
    int64_t order_conflicts() const { return m_orderConflicts; }
    int64_t position_errors() const { return m_positionErrors; }
    bool in_order() const { return m_inOrder; }

    // Coordinates of one location may differ by this much.
    static constexpr double kPositionTolerance = 3.0;
    static constexpr int32_t kFirstID = 1000;

    using Location = std::tuple<int64_t, int64_t, int64_t>;  // line, point, index

    std::string m_name;
    std::string m_idColumn;

    // The table row of an ID this extraction gave, else -1.
    int32_t row_of_id(int64_t id) const
    {
        const int64_t k = id - kFirstID;
        return k >= 0 && k < static_cast<int64_t>(m_rowOfID.size()) ? m_rowOfID[static_cast<size_t>(k)] : -1;
    }

    // The state of the extraction, open to tests of its consistency. The ID
    // of each location; the first position of each location, by ID - kFirstID;
    // the row of each ID, by ID - kFirstID; fold and offset range by row.
    std::shared_ptr<Table> m_table;
    std::shared_ptr<Map_Cascade_3> m_mapID;
    int32_t m_nextID = kFirstID;
    std::vector<double> m_eastings;
    std::vector<double> m_northings;
    int64_t m_positionErrors = 0;
    std::vector<int32_t> m_rowOfID;
    std::vector<int32_t> m_fold;
    std::vector<double> m_maxOffset;
    std::vector<double> m_minOffset;
    Location m_previous{-10000000, -10000000, -10000000};
    int64_t m_orderConflicts = 0;
    bool m_inOrder = true;

private:
    // The IDs of the locations one gather met lately, by a hash of the
    // location: the traces of a survey meet the same few shots and stations
    // again and again, and a hit saves the look-up in the map. Nothing but
    // addGather adds to the map meanwhile, and an ID never changes.
    struct RecentIDs {
        struct Slot {
            Location where;
            int64_t id = 0;
            bool used = false;
        };
        static constexpr size_t kSlots = 64;
        Slot slots[kSlots];
        Slot& of(const Location& at)
        {
            const uint64_t key = static_cast<uint64_t>(std::get<1>(at)) ^
                                 (static_cast<uint64_t>(std::get<0>(at)) << 20) ^
                                 (static_cast<uint64_t>(std::get<2>(at)) << 40);
            return slots[(key * 0x9E3779B97F4A7C15ull) >> 58];
        }
    };
};

// An index of a CMP-sorted file by (inline, crossline) bin: the file index
// ("IndexInFile") of the first trace met in each bin and the bin's fold, so
// that a bin reads back as one run of consecutive traces. Record: int32 magic
// 3339822, int32 version 1000, int32 n, n x (int64 inline, int64 crossline,
// int64 first trace), then n x (int64 inline, int64 crossline, int64 fold),
// both in ascending bin order. The extents are not stored.
class CmpBinIndex {
public:
    using Bin = std::pair<int64_t, int64_t>;

    CmpBinIndex() = default;
    // Reads a record at the buffer's cursor. A null buffer, another version
    // (silently), another magic ("bad magic") or a record whose counts or bins
    // disagree with its bytes ("bad record") leave the index empty.
    explicit CmpBinIndex(const std::shared_ptr<Buffer>& buffer);

    // Every trace of the gather: its bin ("TraceInline", "Crossline") counts
    // one more, keeps the "IndexInFile" of the first trace met, and widens
    // the extents. The three headers are added (int64) when missing.
    void add_cmp_gather(const std::shared_ptr<Gather>& gather);
    void save(const std::shared_ptr<Buffer>& buffer) const;

    // Bins whose traces were met in more than one run (the file is not
    // sorted by bin: a read from the first trace would give other bins'
    // traces), and the first of them.
    int64_t scattered_bins() const { return m_scatteredBins; }
    const Bin& first_scattered_bin() const { return m_firstScattered; }
    // Why a reader refuses the bins of `file` indexed here: empty when none
    // is scattered.
    std::string scattered_refusal(const std::string& file) const;

    const std::map<Bin, int64_t>& trace_positions() const { return m_position; }
    const std::map<Bin, int64_t>& folds() const { return m_fold; }
    int64_t min_inline() const { return m_minInline; }
    int64_t max_inline() const { return m_maxInline; }
    int64_t min_crossline() const { return m_minCrossline; }
    int64_t max_crossline() const { return m_maxCrossline; }

    static constexpr int32_t kMagic = 3339822;
    static constexpr int32_t kVersion = 1000;

private:
    std::map<Bin, int64_t> m_position;
    std::map<Bin, int64_t> m_fold;
    int64_t m_scatteredBins = 0;
    Bin m_firstScattered{0, 0};
    int64_t m_minInline = 1000000000;
    int64_t m_maxInline = -1000000000;
    int64_t m_minCrossline = 1000000000;
    int64_t m_maxCrossline = -1000000000;
};

// The name under which the CMP managers know the bin index.
using CMP_Lookup = CmpBinIndex;

}  // namespace Tarnwick
