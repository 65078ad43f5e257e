#pragma once

// The reader of gridded pick time against offset binnings: one folder per
// binning under the merge folder "PVO_Gridded", holding "Description.file"
// (the binning record and the list of cell keys) and one file per cell named
// "<i>_<j>", as the job "PVO_Gridded_Job" writes them. The centre of cell
// (i, j) lies at (i * CenterSpacing, j * CenterSpacing).

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

class Array_Double_2D;
class DataStore;

using PVO_CellKey = std::pair<int32_t, int32_t>;

// One cell: pick counts by offset bin and time bin, the fitted
// velocity-depth profile and the predicted pick-time curve.
class PVO_Gridded_Data {
public:
    // Reads the cell file. A missing, foreign or damaged file gives an empty
    // cell (`m_damaged` set for a damaged one; nothing is reported here).
    PVO_Gridded_Data(const std::string& path, PVO_CellKey key);

    // The time at an offset along the predicted curve: through the origin
    // before its first point, linear between points, extended past its last.
    // Undefined (false, 0) with fewer than 3 points.
    std::pair<double, bool> predicted_time(double offset) const;
    // The velocity at a depth along the profile: the first velocity above
    // it, the last below it. Undefined (false, 0) with fewer than 3 points.
    std::pair<double, bool> profile_value(double depth) const;

    PVO_CellKey m_key;
    std::string m_path;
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
};

using PVO_CellMap = std::map<PVO_CellKey, std::shared_ptr<PVO_Gridded_Data>>;

// One binning.
class PVO_Gridded_Collection {
public:
    // Reads the binning of a folder; a missing description or another
    // version leaves no record and no cells. Damaged cell files stay empty,
    // with one report per load.
    void load(const std::string& folder);

    // The cell file name of a key: "<i>_<j>".
    static std::string cell_name(PVO_CellKey key);

    std::shared_ptr<DataStore> m_record;
    std::vector<PVO_CellKey> m_keys;
    double CenterSpacing = 1.0;
    double Radius = 1.0;
    int32_t OffsetCount = 1;
    int32_t TimeCount = 1;
    std::string m_pick = "Error";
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
