#pragma once

#include "data/Shared/rootpath.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Tarnwick {

class DataStore;
class Gather;
class IndexSorter_Double_Double;
class Line;
struct StackPickSource;
class Program_Merge;
class StreamItemSequence;
class Table;
class TableFileManager;

// The geometry stack store of one merge and one refraction model: a stacked
// trace per shot and per station for every branch (refractor), with a shot
// and a station table per branch holding the folds and the picks made on the
// stacks. The stack creation job writes the folder; the picking window opens
// it, shows the stacks as gathers, picks them and saves pick columns back.
//
// Folder:
//   "description"             record: "Version" (only 2000 is read), "Name",
//                             "MinTime", "MaxTime", "Digi", "SampleCount",
//                             "MaxBranch", "BranchCount"
//   "Branch_<b>/ShotTable"    table folder of branch b, table "Shot"
//   "Branch_<b>/StationTable" table folder of branch b, table "Station"
//   "Branch_<b>/shot.stacks"  one record per row of the merge's shot table
//   "Branch_<b>/station.stacks"
//
// Stack record (little-endian, 12 + 2 S bytes, S = SampleCount), record i
// holding row i: int32 row, int32 fold (0: no stack), float32 scale, S int16
// samples; a sample is the stored value times the scale.
//
// Branch tables: the current tables of a branch are views of the merge's
// tables (`Table::shallow_copy`) with the branch's stored columns attached
// where the merge lacks them; writes into a merge column reach the merge's
// table, columns added to a view are kept only by saving them.
//
// Picks written back from gathers are limited to -800 .. 800 ms: anything
// else (the missing pick -9999 too) is stored as 0.
//
// Bad stores: a missing description or a version other than 2000, and a
// "BranchCount" above kMaxBranches, leave the store invalid without
// branches. A "SampleCount" below 1 or above the longest trace a gather
// holds, a short stack file and a record of another row give gathers without
// (further) traces. A branch outside 1 .. BranchCount gives empty gathers and
// changes nothing (one line per call).
//
// Every public operation takes the recursive `m_mutex`; the pickers and the
// pick repairs run under it on the caller's thread.
class GeometryStackManager {
public:
    GeometryStackManager(const RootPath& folder, const std::shared_ptr<Program_Merge>& merge);
    ~GeometryStackManager();
    GeometryStackManager(const GeometryStackManager&) = delete;
    GeometryStackManager& operator=(const GeometryStackManager&) = delete;

    bool valid() const { return m_valid; }
    int32_t branch_count() const { return m_valid ? m_branchCount : 0; }

    // Makes branch b current: the modified columns of the previous branch are
    // saved into its folder, then the views of b are built. False (one line,
    // nothing changed) for a branch outside 1 .. BranchCount, and when a
    // modified column could not be stored: the previous branch stays
    // current then, with its edits.
    bool setCurrentBranch(int32_t branch);
    std::shared_ptr<Table> current_shot_table();
    std::shared_ptr<Table> current_station_table();

    // ---- gathers -------------------------------------------------------------------
    // The records of the rows in `m_row_list` from one stack file, with the
    // headers (T, T + "Row"), (T, "StackFold") and (T, "Scalar").
    std::shared_ptr<Gather> gather_shot(const std::string& tableName, const RootPath& stacks);
    // The rows of `m_row_list` of the current branch with their ID headers and
    // every column of the merge's table.
    std::shared_ptr<Gather> gather_shot_rows();
    std::shared_ptr<Gather> gather_station_rows();
    // The shots whose group column (int64) equals the value, sorted by the
    // sort column.
    std::shared_ptr<Gather> gather_shot_group(int32_t branch, const std::string& groupColumn,
                                              const std::string& sortColumn, int64_t value);
    std::shared_ptr<Gather> gather_station_group(int32_t branch, const std::string& groupColumn,
                                                 const std::string& sortColumn, int64_t value);
    // The shots at positions start .. start + count - 1 of the order, in row
    // order.
    std::shared_ptr<Gather> gather_shot_run(int32_t branch, const std::shared_ptr<IndexSorter_Double_Double>& order,
                                            int64_t start, int64_t count);
    std::shared_ptr<Gather> gather_station_run(int32_t branch,
                                               const std::shared_ptr<IndexSorter_Double_Double>& order,
                                               int64_t start, int64_t count);
    // The shots closer than maxDistance to the straight line through the
    // line's end points, with ("Shot", "Easting"), ("Shot", "Northing") and
    // ("Shot", "Position", the unclamped projection parameter), sorted by
    // "Position".
    std::shared_ptr<Gather> gather_shot_line(int32_t branch, const std::shared_ptr<Line>& line, double maxDistance);
    std::shared_ptr<Gather> gather_station_line(int32_t branch, const std::shared_ptr<Line>& line,
                                                double maxDistance);
    // All rows of the merge's table ordered by the two columns (doubles).
    std::shared_ptr<IndexSorter_Double_Double> shot_order(const std::string& first, const std::string& second);
    std::shared_ptr<IndexSorter_Double_Double> station_order(const std::string& first, const std::string& second);

    // ---- picks and saving ----------------------------------------------------------
    // The header (T, column) of every trace into the current table's row of
    // the trace's ID; values outside -800 .. 800 become 0 (header too).
    void picks_to_shot_table(int32_t branch, const std::shared_ptr<Gather>& gather, const std::string& column);
    void picks_to_station_table(int32_t branch, const std::shared_ptr<Gather>& gather, const std::string& column);
    // One column of the branch's station table, then of its shot table;
    // false when one could not be stored (reported). A branch outside the
    // stack stores nothing (true).
    [[nodiscard]] bool column_save(int32_t branch, const std::string& name);
    // Every branch's whole shot and station tables; false when one could not
    // be stored (reported), which ends the saves.
    [[nodiscard]] bool tables_save();
    // Null for a branch outside 1 .. BranchCount.
    std::shared_ptr<TableFileManager> shot_table_manager(int32_t branch);
    std::shared_ptr<TableFileManager> station_table_manager(int32_t branch);

    // ---- stack pickers (geometrystackmanager_picks.cpp)---------------------------------
    // Every shot stack, then every station stack of the branch is picked,
    // group by group, into "Pick_NearestTime", "Pick_AmplitudeOnset" or
    // "Pick_Threshhold" of the branch tables (in memory; `column_save` is the
    // caller's next step). Groups by column: one per distinct value of the
    // group column, traces sorted by the sort column. Groups by count: runs
    // of `count` rows of the order by two columns; a count below 1 picks
    // nothing (one line). The stream, when given, runs on every gather first.
    void computeNearestTimePicks_group_by_column(int32_t branch, double time, int32_t mode,
                                                 const std::string& groupColumn, const std::string& sortColumn,
                                                 const std::shared_ptr<StreamItemSequence>& stream);
    void computeNearestTimePicks_group_by_count(int32_t branch, double time, int32_t mode,
                                                const std::string& first, const std::string& second, int32_t count,
                                                const std::shared_ptr<StreamItemSequence>& stream);
    void computeOnsetPicks_group_by_column(int32_t branch, double fraction, const std::string& groupColumn,
                                           const std::string& sortColumn,
                                           const std::shared_ptr<StreamItemSequence>& stream);
    void computeOnsetPicks_group_by_count(int32_t branch, double fraction, const std::string& first,
                                          const std::string& second, int32_t count,
                                          const std::shared_ptr<StreamItemSequence>& stream);
    void computeThresholdPicks_group_by_column(int32_t branch, double fraction, int32_t mode,
                                               const std::string& groupColumn, const std::string& sortColumn,
                                               const std::shared_ptr<StreamItemSequence>& stream);
    void computeThresholdPicks_group_by_count(int32_t branch, double fraction, int32_t mode,
                                              const std::string& first, const std::string& second, int32_t count,
                                              const std::shared_ptr<StreamItemSequence>& stream);

    // ---- pick repairs in map view (geometrystackmanager_picks.cpp) ----------------------
    // The shot and station rows of the branch on one grid of square bins
    // (Easting, Northing); the working column "Use" stays in both tables.
    // A bin, radius or maximum difference that is not positive, or a grid
    // without live rows, changes nothing (one line). Each stores the column
    // when it changed picks: false when it could not be stored.
    //
    // Picks outside (minimum, maximum) (both strict) are replaced by the grid
    // of the picks inside, when there is a bad row and two good ones.
    [[nodiscard]] bool modPicks_Clip(int32_t branch, double binSize, bool shots, bool stations,
                                     const std::string& column, double minimum, double maximum);
    // Rows of "StackFold" not above the minimum fold, or without a pick,
    // get the grid of the others (weighted by fold), when two rows count.
    [[nodiscard]] bool modPicks_Interpolate(int32_t branch, double binSize, bool shots, bool stations,
                                            const std::string& column, int32_t minimumFold);
    // Up to four passes drop picks farther than the maximum difference from
    // the smoothed grid of the others, then every row gets the smoothed
    // surface of the rows kept. Weights: the branch's delay-time count column
    // ("Count_<b>") when both tables have it, else "StackFold".
    [[nodiscard]] bool modPicks_OutlierAndSmooth(int32_t branch, double outlierRadius, double smoothRadius,
                                                 double maxDifference, const std::string& column, int32_t minimumFold);

    // The branch folder name, "Branch_" and the number.
    static std::string branch_folder_name(int32_t branch);

    static constexpr int32_t kVersion = 2000;
    // A branch has at most this many refractors.
    static constexpr int32_t kMaxBranches = 7;
    // Picks beyond this many ms are stored as 0.
    static constexpr double kPickLimit = 800.0;

    bool m_valid = false;
    std::recursive_mutex m_mutex;
    RootPath m_folder;
    std::map<int32_t, std::string> m_branchFolderName;
    std::map<int32_t, RootPath> m_branchPath;
    std::map<int32_t, RootPath> m_shotTablePath;
    std::map<int32_t, RootPath> m_stationTablePath;
    std::map<int32_t, std::shared_ptr<TableFileManager>> m_shotTableManager;
    std::map<int32_t, std::shared_ptr<TableFileManager>> m_stationTableManager;
    std::map<int32_t, RootPath> m_shotStacksPath;
    std::map<int32_t, RootPath> m_stationStacksPath;
    std::shared_ptr<const Table> m_mergeShotTable;
    std::shared_ptr<const Table> m_mergeStationTable;
    int32_t m_currentBranch = -1;
    std::shared_ptr<Table> m_currentShotTable;
    std::shared_ptr<Table> m_currentStationTable;
    std::shared_ptr<DataStore> m_description;
    int32_t m_branchCount = 1;
    int32_t m_sampleCount = 100;
    float m_time0 = 0.0f;
    float m_digi = 4.0f;
    std::shared_ptr<Program_Merge> m_merge;
    std::vector<int32_t> m_row_list;
    std::set<std::string> m_modifiedShotColumns;
    std::set<std::string> m_modifiedStationColumns;

private:
    // What differs between the shot and the station twins.
    struct Side {
        std::string table;      // "Shot" or "Station"
        std::string idColumn;   // "ShotID" or "StationID"
        std::string rowHeader;  // "ShotRow" or "StationRow"
        std::shared_ptr<const Table> merge;
        std::shared_ptr<Table>* current;
        std::map<int32_t, RootPath>* stacks;
        std::map<int32_t, std::shared_ptr<TableFileManager>>* managers;
        std::set<std::string>* modified;
    };
    Side side(bool station);
    std::shared_ptr<Gather> gather_rows(bool station);
    std::shared_ptr<Gather> gather_group(bool station, int32_t branch, const std::string& groupColumn,
                                         const std::string& sortColumn, int64_t value);
    std::shared_ptr<Gather> gather_run(bool station, int32_t branch,
                                       const std::shared_ptr<IndexSorter_Double_Double>& order, int64_t start,
                                       int64_t count);
    std::shared_ptr<Gather> gather_line(bool station, int32_t branch, const std::shared_ptr<Line>& line,
                                        double maxDistance);
    std::shared_ptr<IndexSorter_Double_Double> order(bool station, const std::string& first,
                                                     const std::string& second);
    void picks_to_table(bool station, int32_t branch, const std::shared_ptr<Gather>& gather,
                        const std::string& column);
    std::shared_ptr<Table> view_build(bool station, int32_t branch);
    std::shared_ptr<Gather> empty_gather() const;

    // The pickers' view of this store for one branch, and the end of a pick
    // repair that changed picks (geometrystackmanager_picks.cpp).
    StackPickSource pick_source(int32_t branch);
    [[nodiscard]] bool picks_repaired(int32_t branch, const std::string& column);
    // The branch lies in 1 .. BranchCount of a valid stack: when it cannot
    // be made current, edits could not be stored.
    bool branch_inside(int32_t branch) const { return m_valid && branch >= 1 && branch <= m_branchCount; }
};

}  // namespace Tarnwick
