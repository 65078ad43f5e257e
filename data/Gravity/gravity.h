#pragma once

#include "data/Shared/dataroot.h"
#include "data/Shared/rootpath.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class Array_Bool_2D;
class Array_Double_2D;
class Bounds;
class DataStore;
class GravityModel;
class Polygon;
class Program_Merge;
class Table;

// One imported table gridded on a binning: a DataStore file ("Name",
// "OriginX", "OriginY", "BinSize", "Array", "Valid"). Node (i, j) stands at
// (m_originX + i m_binSize, m_originY + j m_binSize). The values cover at
// least 10 x 10 nodes; the mask exactly the binning's counts, every node set.
class GravityGrid {
public:
    // Grids the "Easting", "Northing", "Value" rows (each at the node west and
    // south of it); `save` writes the file.
    GravityGrid(double originX, double originY, double binSize, int32_t countX, int32_t countY,
                const std::shared_ptr<Table>& points, const RootPath& file, const std::string& name);
    // Reads the file; a missing one gives origin 0, 0, bin size 10.
    explicit GravityGrid(const RootPath& file);

    void load();
    // False when the file could not be written.
    [[nodiscard]] bool save();
    double node_x(int i) const;
    double node_y(int j) const;
    // Widens the bounds by the nodes set in the mask; false when none is (or
    // a bounds pointer is null).
    bool valid_bounds(const std::shared_ptr<Bounds>& x, const std::shared_ptr<Bounds>& y) const;

    std::shared_ptr<DataStore> m_description;
    std::string m_name;
    double m_originX = 0.0;
    double m_originY = 0.0;
    double m_binSize = 10.0;
    std::shared_ptr<Array_Double_2D> m_values;
    std::shared_ptr<Array_Bool_2D> m_valid;
    RootPath m_file;
};

// One binning of a project: the folder "BinnedData/<name>" with its
// Description.file and one GravityGrid per imported table under "Grids".
class GravityProject_BinnedData {
public:
    // Creates the folder and writes Description.file. Counts below 1 or of
    // more than Interpolator_Geometry::kMaxCells nodes are refused with a
    // report: nothing is written and the binning is not valid. A folder or
    // description that cannot be written leaves it not valid as well.
    GravityProject_BinnedData(const RootPath& folder, const std::string& name, double originX, double originY,
                              double binSize, int32_t binCountX, int32_t binCountY);
    // Opens an existing binning (missing values take their defaults).
    explicit GravityProject_BinnedData(const RootPath& folder);

    // A look-up makes no folder: the saves into it make it.
    RootPath subfolder(const std::string& name) const { return m_folder.child(name); }
    std::vector<std::string> grid_list();
    std::shared_ptr<GravityGrid> grid_open(const std::string& gridName);
    // Grids the table on this binning and writes it under that name. A name
    // that cannot be a file name, or counts the binning cannot hold, are
    // refused with a report (true, nothing written). False when the grid
    // file could not be written.
    [[nodiscard]] bool grid_add(const std::string& importedName, const std::shared_ptr<Table>& points);

    // Counts of at least 1 each and at most Interpolator_Geometry::kMaxCells
    // (25 M) nodes together.
    static bool counts_ok(int64_t countX, int64_t countY);

    bool m_valid = false;
    // The binning's folder.
    RootPath m_folder;
    std::string m_name;
    double m_binSize = 0.0;
    double m_originX = 0.0;
    double m_originY = 0.0;
    int32_t m_binCountX = 0;
    int32_t m_binCountY = 0;
    std::shared_ptr<DataStore> m_description;
    RootPath m_descriptionPath;
};

// The root object of the FTG gravity tool: one folder per project,
// "<data root>/GravityProjects/<name>", holding Description.file ("Name",
// "Time", "Units", "RangeX", "RangeY"; "Velmora", "VelmoraPath" of a linked
// merge), polygon.csv, Imported/ (one table file per import), BinnedData/
// and Models/. Opening creates what is missing and rewrites Description.file.
//
// The name must be a single path component and the data root an existing,
// known data root, and its folder must be made when missing; otherwise the
// project is refused with a report, creates nothing and stays not `valid()`.
// The saves below answer false when a file could not be written (reported
// by the file layer); the first such file ends the operation. Every name that becomes a path component
// (binning, model, imported or generated table, merge) is checked the same
// way: a refused one gives one report and makes nothing.
class GravityProject : public QObject {
    Q_OBJECT
public:
    GravityProject(const DataRoot& root, const std::string& name);
    ~GravityProject() override;

    // The data root holds a project of that name. Opening by name (a launch,
    // a job) checks this first: only the new-project dialog makes one.
    static bool exists(const DataRoot& root, const std::string& name);

    bool valid() const { return m_folder.valid(); }

    [[nodiscard]] bool description_save();
    std::string units();
    // Names nothing (after a report) for a refused name.
    RootPath subfolder(const std::string& name);
    // A merge that cannot be opened changes nothing (true).
    [[nodiscard]] bool merge_select(const std::string& root, const std::string& mergeName);

    std::vector<std::string> imported_list();
    // The stored table, or an empty table "Error" when there is none.
    std::shared_ptr<Table> imported_get(const std::string& importedName);

    // A binning over the imported ranges with one grid per imported table.
    // Null without imported data, for a refused name or counts beyond
    // Interpolator_Geometry::kMaxCells nodes (one report naming the counts;
    // nothing created, nothing emitted, the other binnings kept). Null also
    // when a file could not be written: the binning made so far is kept.
    std::shared_ptr<GravityProject_BinnedData> binnedData_Add(const std::string& binName, double binSize);
    std::vector<std::string> binnedData_names() const;
    // Null, with "Name not found", when no binning has that name.
    std::shared_ptr<GravityProject_BinnedData> binnedData_get(const std::string& binName);

    std::vector<std::string> model_list();
    // The model's folder, made when missing; names nothing (after a report)
    // for a refused name.
    RootPath model_path(const std::string& modelName);
    std::shared_ptr<GravityModel> model_open(const std::string& modelName);

    std::shared_ptr<Polygon> polygon_get();
    // The file the polygon is stored in.
    RootPath polygon_path() const;
    // False when the polygon could not be saved.
    [[nodiscard]] bool polygon_set(const std::shared_ptr<Polygon>& polygon);

    // ---- imports -------------------------------------------------------------------
    // Every file of the tree whose name ends with `ending` (case-sensitive),
    // subfolders first; folders whose path holds "ZMAP" are skipped.
    [[nodiscard]] bool scanXYZ(const RootPath& folder, const std::string& ending, const std::string& prefix);
    // One file of blank-separated easting, northing, value lines into
    // Imported/<prefix + base name, lower case>. Lines with fewer than three
    // pieces or pieces that are not numbers (or overflow) are skipped, with
    // one console line per file counting the latter. The table, the
    // description and a grid per binning are stored.
    [[nodiscard]] bool loadSingleXYZ(const RootPath& file, const std::string& prefix, double scale);
    // A copy of the template table with "Value" sampled from the linked
    // merge's column, saved under the new name (lower case) as an import.
    [[nodiscard]] bool generate(const std::string& column, const std::string& newName,
                                const std::string& templateName);

    // The project's folder; names nothing for a project that is not valid.
    RootPath m_folder;
    std::string m_name;
    // The data root the project lies in, as it was opened.
    DataRoot m_dataRoot;
    std::shared_ptr<DataStore> m_description;
    RootPath m_descriptionPath;
    std::shared_ptr<Bounds> m_rangeX;
    std::shared_ptr<Bounds> m_rangeY;
    std::vector<std::shared_ptr<GravityProject_BinnedData>> m_binnedData;
    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Polygon> m_polygon;

Q_SIGNALS:
    void polygon_changed();
    void bin_changed();
    void merge_changed();
    void ascii_changed();

private:
    bool nameAccepted(const std::string& what, const std::string& name);
    // The imported table's file, the description and the table's grid on
    // every binning; false at the first that could not be written.
    [[nodiscard]] bool imported_store(const std::string& tableName, const std::shared_ptr<Table>& table);
    std::shared_ptr<Program_Merge> merge_open(const std::string& root, const std::string& mergeName);
};

}  // namespace Tarnwick
