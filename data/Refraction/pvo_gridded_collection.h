#pragma once

// The reader of gridded pick time against offset binnings: one folder per
// binning under the merge folder "PVO_Gridded", holding "Description.file"
// (the binning record and the list of cell keys) and one file per cell named
// "<i>_<j>", as the job "PVO_Gridded_Job" writes them. The centre of cell
// (i, j) lies at (i * CenterSpacing, j * CenterSpacing).

#include "data/Shared/rootpath.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

class Array_Double_2D;
class Buffer;
class DataStore;
class Interpolator_EmptyGrid;
class ModelGrid;
class MoveoutTrendData;

// Whether the record at the buffer's cursor is a whole double grid (or point
// vector) that fits the bytes left, header included; the cursor stays and
// nothing is reported.
bool pvo_grid_record_fits(Buffer& b);
bool pvo_point_vector_fits(Buffer& b);

using PVO_CellKey = std::pair<int32_t, int32_t>;

// One cell: pick counts by offset bin and time bin, the fitted
// velocity-depth profile and the predicted pick-time curve.
class PVO_Gridded_Data {
public:
    // Reads the cell file. A missing, foreign or damaged file gives an empty
    // cell (`m_damaged` set for a damaged one, and `m_damagedNew` when these
    // bytes of it were not found damaged before; nothing is reported here).
    PVO_Gridded_Data(const RootPath& file, PVO_CellKey key);

    // The time at an offset along the predicted curve: through the origin
    // before its first point, linear between points, extended past its last.
    // Undefined (false, 0) with fewer than 3 points.
    std::pair<double, bool> predicted_time(double offset) const;
    // The velocity at a depth along the profile: the first velocity above
    // it, the last below it. Undefined (false, 0) with fewer than 3 points.
    std::pair<double, bool> profile_value(double depth) const;
    // The percentage of the cell's picks farther than `radius` ms from its
    // predicted curve; 0 without counts or without a curve.
    double halo_rejection(double radius) const;
    bool has_curve() const { return m_predicted.size() >= 3; }

    PVO_CellKey m_key;
    RootPath m_path;
    std::shared_ptr<DataStore> m_record;
    std::shared_ptr<Array_Double_2D> m_counts;
    std::vector<std::pair<double, double>> m_profile;
    std::vector<std::pair<double, double>> m_predicted;
    double OffsetBin = 25.0;
    double TimeBin = 5.0;
    double TraceCount = 0.0;
    double OffsetMin = 1e10;
    double OffsetMax = 0.0;
    double m_latestTime = 0.0;
    double Weight = 1.0;
    bool m_damaged = false;
    bool m_damagedNew = false;
};

using PVO_CellMap = std::map<PVO_CellKey, std::shared_ptr<PVO_Gridded_Data>>;

// One binning.
class PVO_Gridded_Collection {
public:
    // Reads the binning of a folder; a missing description or another
    // version leaves no record and no cells. Damaged cell files stay empty.
    // Damage is reported once per load, and not again for files reported
    // before and unchanged since.
    void load(const RootPath& folder);

    // The cell file name of a key: "<i>_<j>".
    static std::string cell_name(PVO_CellKey key);

    // Whether the binning can be used by the trend, halo and pick-kill
    // actions: a record, a finite CenterSpacing above 0 and accepted cells.
    bool usable() const;
    // The share of the accepted cells' picks outside the halo of `radius`
    // ms, weighted by their counts (percent); 0 when not usable.
    double halo_share(double radius) const;
    // Replaces the trend by one location per accepted cell whose i and j are
    // multiples of F = max(1, trunc((spacing + 0.5) / CS)): at (i CS, j CS),
    // pairs every `gap` below the cell's offset extent, each the mean of the
    // predicted times of the accepted cells within R = trunc((radius + 0.5)
    // / CS) cells, weighted by Weight / (|di| + |dj| + 1). Nothing when not
    // usable; false then.
    bool create_trends(MoveoutTrendData& trend, double spacing, double gap, double radius) const;
    // The trend of the pick kill: a location per accepted cell holding its
    // predicted curve. False when not usable (the trend untouched) or when no
    // location got a pair (every pick would be judged against no value).
    bool pick_kill_trend(MoveoutTrendData& trend) const;
    // The predicted time at `offset` sampled on every `gap`-th node of the
    // grid (both directions, from node 0) into `map` (one cell per node):
    // each sampled node gets the mean of the accepted cells' times at that
    // offset weighted by q^2 / (d^2 + q^2), d the distance to a cell's
    // centre and q = CenterSpacing / 4, with the sum of the weights as its
    // weight. Cells without a curve take no part. Returns the number of
    // cells that took part (0: nothing added, and always 0 when not usable).
    int64_t predicted_time_samples(const ModelGrid& grid, double offset, int32_t gap,
                                   Interpolator_EmptyGrid& map) const;

    std::shared_ptr<DataStore> m_record;
    std::vector<PVO_CellKey> m_keys;
    double CenterSpacing = 1.0;
    double Radius = 1.0;
    int32_t OffsetCount = 1;
    int32_t TimeCount = 1;
    std::string m_pick = "Error";
    // The last load found the description or its cell list damaged, or
    // this many damaged cell files.
    bool m_damaged = false;
    int64_t m_damagedCells = 0;
    PVO_CellMap m_cells;
    PVO_CellMap m_accepted;
    double m_acceptedOffsetMax = 0.0;
    double m_acceptedLatestTime = 0.0;
    double m_meanOffsetMax = 0.0;
    double m_meanOffsetMin = 0.0;
    double m_meanOffsetRange = 0.0;
    double m_meanTraceCount = 0.0;
};

}  // namespace Tarnwick
