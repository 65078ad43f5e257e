#pragma once

// Project creation of the main application window: the dialogs that collect
// the parameters of a new merge and start its import job (binary picks,
// GLI3D files, SEG-Y files, merges of existing merges), and the
// geometry-only merge, built in the calling process from two text files.
// GUI thread; the job starts do not wait for the jobs.

#include <QString>

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace Tarnwick {

class DataStore;
class Table;

class DataImportFunctions {
public:
    // ---- jobs --------------------------------------------------------------------
    // "BinaryImportJob" from "New project using binary picks"; OK takes only
    // an existing "Binary data path".
    static void new_import_binary_picks();
    // "GliImportJob" for one file, and for a list of files.
    static void new_import_gli3d();
    static void new_import_multiple_gli3d();
    // "SegyImportHDF5" from the single dialog (`parent` is the parent of its
    // refusals) and from the three-page wizard; both sleep 500 ms after the
    // start.
    static void new_import_segy(QWidget* parent);
    static void new_import_segy_wizard();
    // "ProjectMergeJob_Merges" over the merges of every data root whose
    // dataset method is `datasetMethod` ("DatasetMethod_Hybrid": all).
    // `methodLabel` gives the "Dataset type" text of a method (the value
    // itself when null).
    static void new_merge(const std::string& datasetMethod, QWidget* parent,
                          const std::function<QString(const std::string&)>& methodLabel = nullptr);
    // The candidates of `new_merge`: the table "name" with the text columns
    // "Name", "VelmoraData path of merge", "Dataset type", "Shot count",
    // "Station count", "Trace count" and "Date created".
    static std::shared_ptr<Table> merge_candidates(const std::string& datasetMethod,
                                                   const std::function<QString(const std::string&)>& methodLabel);

    // ---- geometry-only merge -----------------------------------------------------------
    // The dialog "New project using just geometry files", then
    // `create_geometry_merge`.
    static void new_import_just_geom();
    // The merge `name` in the data root from a shot and a station file
    // (comma-separated, a header line of column names). Refusals are
    // critical messages titled "Cannot create project"; nothing is created
    // then. True when the merge was made.
    static bool create_geometry_merge(const std::string& root, const std::string& name, const std::string& shotFile,
                                      const std::string& stationFile);

    // ---- data roots -----------------------------------------------------------------------
    // The data-root editor "Select VelmoraData paths" (modal, no parent); OK
    // stores the listed roots and the main one. True when accepted.
    static bool velmora_data_paths();
};

}  // namespace Tarnwick
