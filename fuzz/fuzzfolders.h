#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// The folder trees of the targets that read stored folders (merges,
// datasets, sibling projects, sorts, stack stores). Each tree is written once
// per process by the program's own writers; an input then replaces one of its
// files (the selector byte picks which) in a fresh copy of the tree, and the
// target opens the tree as the program does. The seed writer writes the same
// trees and takes their files as the seeds, so seeds and targets agree on the
// files of every selector.
namespace Tarnwick {
class Dataset_Base;
}

namespace Tarnwick::Fuzz {

// The files and folders of a tree, held in memory.
class FolderSnapshot {
public:
    FolderSnapshot() = default;
    // Every file and folder below `folder` (links are not followed).
    explicit FolderSnapshot(const std::string& folder);
    // Removes `folder` and writes the tree there again.
    void restore(const std::string& folder) const;
    // The bytes of a file of the tree (relative path); empty when none.
    std::vector<uint8_t> bytes(const std::string& relative) const;

    std::set<std::string> m_folders;
    std::map<std::string, std::vector<uint8_t>> m_files;
};

// A tree and the files an input may replace, in selector order. Some files
// are replaced in one state of the tree, others in another (a sibling
// project before and after its first open): `files[i].second` names the
// snapshot of `states` that file i is put into.
struct FolderLayout {
    std::string root;
    std::vector<FolderSnapshot> states;
    std::vector<std::pair<std::string, size_t>> files;
    // What a target needs beyond the files to read the tree (the sort
    // layout: the record length of its geometry-sort chunk).
    int64_t recordLength = 0;

    size_t count() const { return files.size(); }
    // Restores the state of the file `selector % count()` and writes the
    // input there; the file's path.
    std::string place(uint8_t selector, const uint8_t* data, size_t size) const;
    // The valid bytes of file i (as its state holds them).
    std::vector<uint8_t> seed(size_t i) const;
};

// A data root with the geometry merge "M" (three shots 1000.., three
// stations 2000..) over one binary dataset "Datasets/data1" connected
// through "DatasetConnections/id_1.connection", its side files written by
// the merge: description, model grid, grid text, history, notes, polygon,
// locations, both moveout trends, pick history, table folders.
FolderLayout mergeLayout(const std::string& root);
// The binary dataset folder "Datasets/data1" of a data root (trace table,
// lookups, geometry, information, shot gathers) and the SQLite dataset
// "Datasets/Survey.db" beside it.
FolderLayout datasetLayout(const std::string& root);
// A sibling project "Survey" (version "V1") under `home`: trace table,
// geometry, compressed seismic, trend, polygon (as the sibling writes them),
// and the side folder this program writes at the first open.
FolderLayout siblingLayout(const std::string& home);
// The sorts of one gather of six traces: a CMP sort ("cmp"), a DX/DY sort
// ("DX_DY_Sorts/binsize_25____offset_3000"), an offset sort ("offset"), each
// a folder under `root` written by its builder, and a geometry-sort chunk
// file ("chunk", the trace records of the gather's shot blob).
FolderLayout sortLayout(const std::string& root);
// A post-stack SEG-Y file "stack.sgy" (3 inlines by 2 crosslines, 16
// samples, from `SegyExporter`) and its header map "stack.segy_csv" (the
// default stack map and the trace elevation).
FolderLayout volumeLayout(const std::string& root);
// The stack stores, folders under `root` + "/stores" (the layout's root),
// over the geometry merge "M" of the data root `root` (three shots 1000..,
// three stations 2000..): "big", a 3-D store (a disk volume
// "Volumes/stack.db", the grid as text and as record, the description);
// "old", a legacy model-folder stack (description, fold grid, "threed.data",
// "horizons.data"); "geometry", a geometry stack store of one branch
// (description, branch tables, shot and station stack records); "shotstation",
// a shot/station stack store of one branch as its writer saves it.
FolderLayout stackLayout(const std::string& root);

// A loaded dataset used as a merge uses its connections: the trace table
// (columns, counts, a counter range), the gathers of the given shot and
// station IDs (the dataset's own and through the merge's tables), the picks
// of a gather written back, a kill, the DX/DY sorts it lists and its
// coverage. Each step is an operation of its own.
void useDataset(Dataset_Base& dataset, int64_t shotID, int64_t stationID);

}  // namespace Tarnwick::Fuzz
