#pragma once

#include "data/Shared/rootpath.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Tarnwick {

class Array_Float_1D;
class Array_Float_2D;
class DataStore;
class Gather;
class IColumn;
class IndexSorter_Double_Double;
class Line;
struct StackPickSource;
class Program_Merge;
class StreamItemSequence;
class Table;
class TableFileManager;

// One float stack trace per shot and per station for every refractor branch
// of a model, each the plain sum of the live traces of that shot (station)
// in the branch, resampled onto the store's time axis (sample j at min time
// + j * sample interval). A store folder holds "description" ("Name",
// "MinTime", "MaxTime", "Digi", "SampleCount", "BranchCount", "Version"
// 1000) and per branch "Branch_<b>" with "stacks.data" (the shot stacks,
// then the station stacks, as float 2-D array records), "ShotTable" and
// "StationTable" (with "StackFold" and the pick columns).
//
// Every public operation holds the store's recursive mutex. Branches are
// numbered 1 .. branch count; another number, or a branch side without a
// table, has nothing to do.
class ShotStationStackManagerV2 {
public:
    // Opens the store folder against the merge's shot and station tables.
    // A description below version 1000 leaves the store empty (not valid). A
    // branch side whose stack array does not fit its table (rows, samples)
    // has no stacks (one report per branch); a stored branch table whose IDs
    // repeat (a column file shorter than the table, say) is reported and
    // that side opens without table, its files untouched.
    ShotStationStackManagerV2(const RootPath& folder, const std::shared_ptr<Program_Merge>& merge);
    // An empty store (zero stacks) over the geometry tables, in the folder
    // `name` of `parent` (created), or without folder when `parent` names
    // nothing. Sample count = (int)((max - min) / interval + 0.5)
    // + 1.
    ShotStationStackManagerV2(int32_t branchCount, const std::shared_ptr<const Table>& shots,
                              const std::shared_ptr<const Table>& stations, const RootPath& parent,
                              const std::string& name, float minTime, float maxTime, float sampleInterval);
    ~ShotStationStackManagerV2();
    ShotStationStackManagerV2(const ShotStationStackManagerV2&) = delete;
    ShotStationStackManagerV2& operator=(const ShotStationStackManagerV2&) = delete;

    // Adds the gather's live traces of the branch (not killed, shot and
    // station in the branch tables, ("Trace", "Branch") equal to the branch)
    // to their shot's and station's stacks; "StackFold" of both grows by 1.
    void stack_gather(const std::shared_ptr<Gather>& gather, int32_t branch);
    // Adds the child's folds and stacks of the branch, row by row through the
    // IDs; child IDs this store lacks are skipped (one report per call).
    void merge_childStack(int32_t branch, const std::shared_ptr<ShotStationStackManagerV2>& child);
    // False when a table or a stack file could not be stored (reported).
    [[nodiscard]] bool save();
    // Every branch's tables; false at the first that could not be stored.
    [[nodiscard]] bool tables_save();
    // One column of the branch's station table, then of its shot table;
    // false when one could not be stored.
    [[nodiscard]] bool column_save(int32_t branch, const std::string& name);
    void print_avg_abs();

    // The geometry table with the branch table's columns (shared objects;
    // branch columns win over geometry columns of the same name).
    std::shared_ptr<Table> shot_table_merged(int32_t branch);
    std::shared_ptr<Table> station_table_merged(int32_t branch);
    // What updateGather(gather, false, ...) of that view does. The view is
    // kept for the next call while the two tables keep their columns, rows
    // and the geometry's IDs, so that loading group after group does not
    // copy the IDs and rebuild their map each time.
    void update_gather_merged(const std::shared_ptr<Gather>& gather, int32_t branch, bool shots);
    // The view that update takes the gather's headers from (null without
    // the geometry table), for a caller that updates the gather itself.
    std::shared_ptr<Table> gather_update_view(int32_t branch, bool shots);

    // For every shot and station stack of the branch, the shift (ms, whole
    // samples) that best aligns it with the sum of all stacks of its kind,
    // lags weighted by weight / (|lag| + weight), into "Pick_CrossCorr";
    // then saved (false when it could not be). The reference traces are
    // made on the first call.
    [[nodiscard]] bool computeCrossCorrelationPicks(int32_t branch, double weight,
                                                    const std::shared_ptr<StreamItemSequence>& stream);
    // Element j: the sum over rows of cell (row, j), in double.
    static std::shared_ptr<Array_Float_1D> stack_sum(const std::shared_ptr<Array_Float_2D>& stacks);
    // The best lag (samples) of row `row` against the reference, and its
    // weighted correlation.
    static int32_t best_lag(const float* reference, const float* row, int32_t n, double weight, double& best);

    // ---- stack gathers: one trace per row, with (T, "<T>ID") and (T, "<T>Row")
    // and every column of the geometry and the branch table as headers ----
    // With `spares` (a gather of an earlier call that nothing else holds),
    // the traces are made in its trace objects, as newBlankTrace makes them,
    // and `spares` is left without traces.
    //
    // Rows whose group column (int64) equals the value, sorted by the sort
    // column (shots: no more rows past 200,000 traces).
    std::shared_ptr<Gather> gather_shot_group(int32_t branch, const std::string& groupColumn,
                                              const std::string& sortColumn, int64_t value,
                                              Gather* spares = nullptr);
    std::shared_ptr<Gather> gather_station_group(int32_t branch, const std::string& groupColumn,
                                                 const std::string& sortColumn, int64_t value,
                                                 Gather* spares = nullptr);
    // Rows closer than maxDistance to the straight line through the
    // segment, with (T, "Position") = 1000 x the projection parameter,
    // sorted by it; no more rows past 5,000 traces.
    std::shared_ptr<Gather> gather_shot_line(int32_t branch, const std::shared_ptr<Line>& line, double maxDistance);
    std::shared_ptr<Gather> gather_station_line(int32_t branch, const std::shared_ptr<Line>& line,
                                                double maxDistance);
    // Entries start .. start + count - 1 of the order, in list order.
    std::shared_ptr<Gather> gather_shot_sort(int32_t branch, const std::shared_ptr<IndexSorter_Double_Double>& order,
                                             int64_t start, int64_t count);
    std::shared_ptr<Gather> gather_station_sort(int32_t branch,
                                                const std::shared_ptr<IndexSorter_Double_Double>& order,
                                                int64_t start, int64_t count);
    // Geometry rows ascending by x, ties by y.
    std::shared_ptr<IndexSorter_Double_Double> shot_order(const std::string& x, const std::string& y);
    std::shared_ptr<IndexSorter_Double_Double> station_order(const std::string& x, const std::string& y);
    // The gather's (T, column) into the branch table by ID; values outside
    // -800 .. 800 become 0, in the header too.
    void picks_to_shot_table(int32_t branch, const std::shared_ptr<Gather>& gather, const std::string& column);
    void picks_to_station_table(int32_t branch, const std::shared_ptr<Gather>& gather, const std::string& column);

    // ---- pickers and pick repairs (shotstationstackmanager_picks.cpp) ----
    // The stack pickers on the branch's stacks: shots, then stations, group
    // by group into "Pick_NearestTime", "Pick_AmplitudeOnset" or
    // "Pick_Threshhold" of the branch tables (in memory; `column_save` is the
    // caller's step). By column: the distinct values of the geometry table's
    // group column, each a group gather sorted by the sort column. By count:
    // runs of `count` entries of the order by (x, y), each a sort gather.
    void computeNearestTimePicks_group_by_column(int32_t branch, double time, int32_t mode,
                                                 const std::string& groupColumn, const std::string& sortColumn,
                                                 const std::shared_ptr<StreamItemSequence>& stream);
    void computeNearestTimePicks_group_by_count(int32_t branch, double time, int32_t mode, const std::string& x,
                                                const std::string& y, int32_t count,
                                                const std::shared_ptr<StreamItemSequence>& stream);
    void computeOnsetPicks_group_by_column(int32_t branch, double fraction, const std::string& groupColumn,
                                           const std::string& sortColumn,
                                           const std::shared_ptr<StreamItemSequence>& stream);
    void computeOnsetPicks_group_by_count(int32_t branch, double fraction, const std::string& x,
                                          const std::string& y, int32_t count,
                                          const std::shared_ptr<StreamItemSequence>& stream);
    void computeThresholdPicks_group_by_column(int32_t branch, double fraction, int32_t mode,
                                               const std::string& groupColumn, const std::string& sortColumn,
                                               const std::shared_ptr<StreamItemSequence>& stream);
    void computeThresholdPicks_group_by_count(int32_t branch, double fraction, int32_t mode, const std::string& x,
                                              const std::string& y, int32_t count,
                                              const std::shared_ptr<StreamItemSequence>& stream);
    // The map-view repairs on the branch's views (Easting and Northing of
    // the geometry, picks and weights of the branch tables); a call that
    // changes picks saves the pick column (false when it could not be
    // stored). Name a pick column the branch tables have: one only the views
    // get is lost with them.
    [[nodiscard]] bool modPicks_Clip(int32_t branch, double binSize, bool shots, bool stations,
                                     const std::string& column, double minimum, double maximum);
    [[nodiscard]] bool modPicks_Interpolate(int32_t branch, double binSize, bool shots, bool stations,
                                            const std::string& column, int32_t minimumFold);
    [[nodiscard]] bool modPicks_OutlierAndSmooth(int32_t branch, double outlierRadius, double smoothRadius,
                                                 double maxDifference, const std::string& column, int32_t minimumFold);

    bool valid() const { return m_valid; }
    int32_t branch_count() const { return m_branchCount; }
    int32_t sample_count() const { return m_sampleCount; }
    float min_time() const { return m_minTime; }
    float sample_interval() const { return m_sampleInterval; }
    // Names nothing for a store made without a folder.
    const RootPath& folder() const { return m_folder; }
    std::shared_ptr<Table> shot_table(int32_t branch);
    std::shared_ptr<Table> station_table(int32_t branch);
    std::shared_ptr<Array_Float_2D> shot_stacks(int32_t branch);
    std::shared_ptr<Array_Float_2D> station_stacks(int32_t branch);
    std::shared_ptr<DataStore> description() const { return m_description; }

    int64_t m_gathersStacked = 0;
    // Time callers of `stack_gather` waited for the store's lock.
    int64_t m_lockWaitNs = 0;
    int64_t m_tracesStacked = 0;
    int64_t m_killedTraces = 0;
    int64_t m_tracesSeen = 0;
    double m_rmsSum = 0.0;
    int64_t m_rmsCount = 0;
    double m_bestLag = 0.0;
    double m_bestCorrelation = 0.0;
    double m_correlationWeight = 100.0;

private:
    template <class T>
    static std::shared_ptr<T> at(const std::map<int32_t, std::shared_ptr<T>>& m, int32_t b)
    {
        const auto it = m.find(b);
        return it == m.end() ? nullptr : it->second;
    }
    // The gather of the rows, sorted by the plane's header `sortColumn`
    // (ascending) when one is given and the gather has it.
    std::shared_ptr<Gather> gather_rows(bool station, int32_t branch, const std::vector<int64_t>& rows,
                                        size_t limit, const std::vector<double>* positions, Gather* spares,
                                        const std::string* sortColumn = nullptr);
    void picks_to_table(bool station, int32_t branch, const std::shared_ptr<Gather>& gather,
                        const std::string& column);
    std::shared_ptr<TableFileManager> manager(int32_t branch, bool shots);
    StackPickSource pick_source(int32_t branch);
    // Both views of a branch that has both tables.
    bool repair_views(int32_t branch, std::shared_ptr<Table>& s, std::shared_ptr<Table>& t);
    std::shared_ptr<Table> merged(int32_t branch, bool shots);
    // A merged view with what it was made of.
    struct KeptView {
        std::shared_ptr<const Table> geometry;
        std::shared_ptr<Table> own, view;
        std::vector<std::shared_ptr<const IColumn>> geometryColumns, ownColumns;
        int64_t geometryRows = 0, ownRows = 0;
    };
    bool keptViewHolds(const KeptView& kept, const std::shared_ptr<const Table>& geometry,
                       const std::shared_ptr<Table>& own) const;
    std::map<std::pair<int32_t, bool>, KeptView> m_keptViews;

    bool m_valid = false;
    std::recursive_mutex m_mutex;
    // The store's folder (none for a store without one), and its branches'
    // folders.
    RootPath m_folder;
    std::map<int32_t, std::shared_ptr<Table>> m_shotTables, m_stationTables;
    std::map<int32_t, std::shared_ptr<TableFileManager>> m_shotManagers, m_stationManagers;
    std::map<int32_t, std::shared_ptr<Array_Float_2D>> m_shotStacks, m_stationStacks;
    std::map<int32_t, std::shared_ptr<Array_Float_1D>> m_shotPilots, m_stationPilots;
    std::map<int32_t, std::string> m_branchNames;
    std::map<int32_t, RootPath> m_branchFolders;
    std::shared_ptr<const Table> m_geomShots, m_geomStations;
    std::shared_ptr<DataStore> m_description;
    int32_t m_branchCount = 0;
    int32_t m_sampleCount = 0;
    float m_minTime = 0.0f;
    float m_sampleInterval = 4.0f;
    std::shared_ptr<Program_Merge> m_merge;
};

}  // namespace Tarnwick
