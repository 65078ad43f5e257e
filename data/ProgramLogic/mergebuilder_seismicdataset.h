#pragma once

#include "data/Shared/dataroot.h"
#include "data/Shared/rootpath.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class DataStore;
class Program_Merge;
class Table;

// Creates a new merge over datasets that exist on disk (binary dataset
// folders, SQLite dataset files) and opens it. The caller fills the lists,
// calls `build` and takes the opened merge from `m_merge`.
//
// `build` reads each dataset's information record and shot and station
// tables, merges the geometry of all datasets into one shot and one station
// table (dataset k, counted from 1, has its line numbers raised by k times a
// step that grows by 1,000,000 until no two datasets put one point at places
// more than 10 apart), writes the merge: one connection record per dataset
// ("DatasetConnections/id_<1000 + i>.connection"), the merged tables (each
// point with the kill flag its dataset gives, live where it gives none) with
// "_BACKUP" copies and the model grid fitted to the geometry. Then it moves
// the merge to "<data root>/Merges/<name>" and opens it.
//
// Nothing is written before the geometry stands, and the merge is written in
// a hidden staging folder of "Merges" that no list shows, moved to its name
// in one rename once whole: a build that fails, is killed or finds a full
// disk never leaves a merge that is listed, or a folder that blocks its
// name. The staging folders of builds whose process is gone are removed by
// the next build in the data root. One record serves one `build`.
class MergeBuilder_SeismicDataset {
public:
    MergeBuilder_SeismicDataset();

    // True when the merge was built and opened (`m_merge` set). False, with
    // `m_merge` empty, when a binary dataset folder is missing (silently) or
    // when the build is refused with a report: a merge name that is not a
    // single path component, a merge folder that exists and is not empty, a
    // dataset without its information record (or without its order and
    // method in it) or tables, a dataset method no
    // merge can open ("unsupported dataset method"), two points of one
    // dataset with one (line, point, index) more than 10 apart, datasets
    // that hold no trace between them ("its datasets hold no trace"), or line
    // shifts that would leave 32 bits ("Cannot create merge" naming the line,
    // point and index of the conflict).
    bool build(const std::string& mergeName, const DataRoot& dataRoot, double gridSpacing, const std::string& units);
    // Whether `build` would refuse the name because the merge exists already
    // (its folder holds anything but what a build killed in place left: a
    // folder without its description that holds only what a build writes).
    // Creates nothing: for callers that check before they make the datasets.
    static bool merge_taken(const std::string& mergeName, const DataRoot& dataRoot);
    // Whether a merge of the data root has a connection to the dataset at
    // `path`: the folder or file there is the one a connection record's
    // "Path" names, at that place or where the loader finds it now (a root
    // moved or copied since), compared by identity.
    static bool dataset_connected(const DataRoot& dataRoot, const RootPath& path);
    // Removes what killed imports left among the dataset folders and SQLite
    // files of `folder` (`DatasetBuildFolder::remove_interrupted`,
    // `DatasetBuildFile::remove_interrupted`), keeping any that a merge of
    // the data root is connected to.
    static void remove_interrupted_datasets(const DataRoot& dataRoot, const RootPath& folder);
    // Appends a connection record holding "Path" and "DatasetMethod", and the
    // two tables.
    void add_connection(const std::shared_ptr<Table>& shotTable, const std::shared_ptr<Table>& stationTable,
                        const std::string& path, const std::string& datasetMethod);
    // Appends a Cardovane project as a connection: a record holding
    // "BrellinHome", "Project", "Version", "DatasetMethod"
    // ("DatasetMethod_Cardovane") and "TraceCount", and the two tables as the
    // caller shifted them. The merge's method becomes the Cardovane one and
    // its order `order` (the last project added decides); the trace count
    // is added to the total. Tables that keep the project's own line numbers
    // in "LineNumberInput" carry the caller's line shift (LineNumber -
    // LineNumberInput of the first row); `build` adds it to the connection's
    // "LineShiftShot" and "LineShiftStation", so that the dataset finds its
    // points in the merge when it opens the project again.
    void add_cardovane_project(const std::shared_ptr<Table>& shotTable, const std::shared_ptr<Table>& stationTable,
                               const RootPath& home, const std::string& project, const std::string& version,
                               const std::string& order, int64_t traceCount);
    // The merge's method (the first dataset's, "DatasetMethod_Hybrid" once two
    // differ), its order and has-seismic value (the first dataset's) and the
    // mixed flag (a later dataset's order or has-seismic value differs).
    void note_dataset_kind(const std::string& datasetMethod, const std::string& order, bool hasSeismic);

    std::shared_ptr<Program_Merge> m_merge;
    // Why the last `build` was refused ("Cannot create merge: ..."); empty
    // after a build that stood or stopped silently.
    std::string m_refusal;
    std::string m_order;
    std::string m_datasetMethod;
    bool m_hasSeismic = true;
    bool m_mixed = false;
    int64_t m_traceCount = 0;
    // Called once the merge is whole, just before it moves into place (a
    // test kills the build there).
    std::function<void()> m_whole;
    // Filled by the caller.
    std::vector<RootPath> m_binaryDatasets;
    std::vector<RootPath> m_sqliteDatasets;
    // The folders of the merges whose edited geometry this one takes.
    std::vector<RootPath> m_geometryMerges;
    // One entry per dataset, binary datasets first.
    std::vector<std::shared_ptr<DataStore>> m_connections;
    std::vector<std::shared_ptr<Table>> m_shotTables;
    std::vector<std::shared_ptr<Table>> m_stationTables;
    // The line shift of each connection, set by `build`.
    std::vector<int64_t> m_lineShifts;

    static constexpr int64_t kLineShiftStep = 1000000;
    static constexpr int64_t kFirstConnectionID = 1000;

    // A point that two rows place more than 10 apart (mergebuilder_seismicdataset.cpp).
    struct Conflict;

private:
    void refuse(const std::string& why);
    bool read_datasets();
    // The order and method of a dataset's information record; false after
    // the refusal when it lacks either.
    bool described(DataStore& info, const std::string& path, std::string& order, std::string& method);
    bool check_tables();
    bool merge_geometry(std::shared_ptr<Table>& shots, std::shared_ptr<Table>& stations);
    bool conflicts_within(size_t k, Conflict& conflict);
};

}  // namespace Tarnwick
