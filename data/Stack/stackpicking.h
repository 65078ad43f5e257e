#pragma once

// The automatic stack pickers and the map-view pick repairs, shared by the
// stack stores (GeometryStackManager, ShotStationStackManagerV2). A store
// locks itself, chooses the branch and hands these functions its gathers,
// its write-back and its branch tables; what is printed starts with the
// store's class prefix ("GeometryStackManager::").

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class Gather;
class IndexSorter_Double_Double;
class Picker;
class StreamItemSequence;
class Table;

// What one stack store gives the pickers for one branch; `station` chooses
// the side (false: shots, true: stations).
struct StackPickSource {
    // The group values of the side's geometry table, ascending.
    std::function<std::vector<int64_t>(bool station, const std::string& groupColumn)> groups;
    std::function<std::shared_ptr<Gather>(bool station, const std::string& groupColumn,
                                          const std::string& sortColumn, int64_t value)>
        groupGather;
    std::function<std::shared_ptr<IndexSorter_Double_Double>(bool station, const std::string& first,
                                                             const std::string& second)>
        order;
    // The row count of the side's branch table (runs start below it).
    std::function<int64_t(bool station)> rowCount;
    std::function<std::shared_ptr<Gather>(bool station, const std::shared_ptr<IndexSorter_Double_Double>& order,
                                          int64_t start, int64_t count)>
        runGather;
    // The gather's (T, column) header into the side's branch table.
    std::function<void(bool station, const std::shared_ptr<Gather>& gather, const std::string& column)> writeBack;
};

// One picking call: its kind, its options and its own `Picker`.
struct StackPickJob {
    enum Kind { NearestTime, Onset, Threshold };
    Kind kind = NearestTime;
    float time = 0.0f;
    int32_t mode = 0;
    double fraction = 0.5;
    std::shared_ptr<Picker> picker;

    StackPickJob(Kind k);
    // "Pick_NearestTime", "Pick_AmplitudeOnset" or "Pick_Threshhold".
    const char* column() const;
};

namespace StackPicking {

// The shot pass, then the station pass: one group gather per group value.
void by_column(const StackPickSource& source, const std::string& groupColumn, const std::string& sortColumn,
               const std::shared_ptr<StreamItemSequence>& stream, const StackPickJob& job);
// The same over runs of `count` entries of the order by (first, second); a
// count below 1 picks nothing (one line).
void by_count(const char* who, const StackPickSource& source, const std::string& first, const std::string& second,
              int32_t count, const std::shared_ptr<StreamItemSequence>& stream, const StackPickJob& job);
// The operation's line: who, operation, " branch ", " group ", " sort ".
void frame_line(const char* who, const char* operation, int32_t branch, const std::string& group,
                const std::string& sort);

}  // namespace StackPicking

// The pick repairs on the shot table S and the station table T of one branch,
// every row placed at its ("Easting", "Northing") on one grid of square
// bins. The working column "Use" is left in both tables. Each returns true
// when it changed picks; recording and saving the pick column is the
// caller's step. A bin, radius or maximum difference that is not positive,
// or no live row to span the map, changes nothing (one line).
namespace StackPickRepair {

// The grid never exceeds this many bins a side.
constexpr int32_t kMaxGridBins = 10000;

// Picks outside (minimum, maximum) (both strict) get the grid of the picks
// inside, when there is a bad row and two good ones.
bool clip(const char* who, Table& s, Table& t, double binSize, bool shots, bool stations, const std::string& column,
          double minimum, double maximum);
// Rows of "StackFold" not above the minimum fold, or without a pick, get
// the grid of the others (weighted by fold), when two rows count.
bool interpolate(const char* who, Table& s, Table& t, double binSize, bool shots, bool stations,
                 const std::string& column, int32_t minimumFold);
// Up to four passes drop picks farther than the maximum difference from
// the smoothed grid of the others, then every row gets the smoothed surface
// of the rows kept. Weights: the branch's delay-time count column when both
// tables have it, else "StackFold".
bool outlier_and_smooth(const char* who, Table& s, Table& t, int32_t branch, double outlierRadius,
                        double smoothRadius, double maxDifference, const std::string& column, int32_t minimumFold);

}  // namespace StackPickRepair

}  // namespace Tarnwick
