/*
 * Turns scattered XYZ measurements into stored tables and regular grids inside a project folder.
 * Imported lines become tables that widen the project's easting and northing ranges; a binning
 * takes its origin and node counts from those ranges, so at least one import has to come before
 * the first binning. Tables and binnings are kept in step from both sides: a new table is gridded
 * on the existing binnings, and a new binning grids the existing tables. A selected merge supplies
 * shot and station values, from which generate() computes a further table at the points of an
 * imported one. In the methods that import, grid or select, false means a write failed, while
 * refused or empty input returns true, so true does not prove that anything was stored.
 */
#include "data/Gravity/gravity.h"

#include "data/Gravity/gravitymodel.h"
#include "data/ProgramLogic/ipc_sender.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

namespace Tarnwick {

namespace {
const char* kSource = "data/Gravity/gravity";
// These strings are written to disk as store keys, file names and folder names. Changing one makes
// projects saved earlier lose sight of the data stored under the old string.
constexpr const char* kDescription = "Description.file";
constexpr const char* kName = "Name";
constexpr const char* kUnits = "Units";
constexpr const char* kMeters = "Meters";
constexpr const char* kMergeName = "Velmora";
// The presence of this key decides whether a reopened project tries to open a merge at all; the
// merge name alone is not enough.
constexpr const char* kMergeRoot = "VelmoraPath";
constexpr const char* kRangeX = "RangeX";
constexpr const char* kRangeY = "RangeY";
constexpr const char* kImported = "Imported";
constexpr const char* kBinnedData = "BinnedData";
constexpr const char* kModels = "Models";
constexpr const char* kGrids = "Grids";
constexpr const char* kPolygonFile = "polygon.csv";
// Imports, gridding and generate() find each other's columns by these three names, so they have to
// stay the same in all of them.
constexpr const char* kEasting = "Easting";
constexpr const char* kNorthing = "Northing";
constexpr const char* kValue = "Value";
// A binning's grids hold this many nodes at most, as every interpolated grid.
constexpr int64_t kMaxNodes = Interpolator_Geometry::kMaxCells;

VelmoraFileSystem& fs()
{
    return VelmoraFileSystem::instance();
}

// The whole-number part of q, or false when it does not fit the range.
bool truncated(double q, double limit, int64_t& out)
{
    // The limit is exclusive and is tested before the cast, because converting an out-of-range or
    // non-finite double to an integer is undefined. The cast drops the fraction towards zero: 2.9
    // gives 2, and -0.7 gives 0, not -1. On failure out keeps the caller's value, which generate()
    // relies on.
    if (!std::isfinite(q) || std::fabs(q) >= limit) return false;
    out = static_cast<int64_t>(q);
    return true;
}

}  // namespace

// ==== GravityGrid ==================================================================

GravityGrid::GravityGrid(double originX, double originY, double binSize, int32_t countX, int32_t countY,
                         const std::shared_ptr<Table>& points, const RootPath& file, const std::string& name)
    : m_description(std::make_shared<DataStore>()),
      m_name(name),
      m_originX(originX),
      m_originY(originY),
      m_binSize(binSize),
      m_file(file)
{
    std::cout << "GravityGrid::GravityGrid " << countX << " " << countY << std::endl;
    // This array is replaced by the interpolator's result further down; the mask made after it is
    // the one that is kept.
    m_values = std::make_shared<Array_Double_2D>(countX, countY);
    m_valid = std::make_shared<Array_Bool_2D>(countX, countY);
    Interpolator_EmptyGrid_Double interpolator(countX, countY);
    // Without a points table the interpolator simply receives no samples, and the grid still gets
    // its full size.
    if (points) {
        const int32_t e = points->column_add(kEasting, ColumnType::Double);
        const int32_t n = points->column_add(kNorthing, ColumnType::Double);
        const int32_t v = points->column_add(kValue, ColumnType::Double);
        for (int64_t r = 0; r < points->row_count(); ++r) {
            // Converts a coordinate to a position in node steps from the origin. With origin 900
            // and bin size 100, an easting of 1070 gives 1.7 and so goes to node 1.
            const double qi = (points->getDouble(r, e) - originX) / binSize;
            const double qj = (points->getDouble(r, n) - originY) / binSize;
            int64_t i = 0;
            int64_t j = 0;
            // Points that are no numbers or lie far outside are dropped.
            if (!truncated(qi, 2147483647.0, i) || !truncated(qj, 2147483647.0, j)) continue;
            // The limit used above keeps these narrowing casts to int32_t defined; it says nothing
            // about countX and countY. Every sample enters with the same weight.
            interpolator.add(static_cast<int32_t>(i), static_cast<int32_t>(j), points->getDouble(r, v), 1.0);
        }
    }
    m_values = interpolator.compute_smoothed(4, 12, false);
    // Each node counts as valid, also those where no point fell, so the bounds of a newly built
    // grid cover its whole extent.
    m_valid->fill(true);
}

GravityGrid::GravityGrid(const RootPath& file) : m_file(file)
{
    m_description = fs().dataStore_read(file);
    load();
}

// Keys that are absent fall back to origin 0 and bin size 10. The key names have to match those
// written by save().
void GravityGrid::load()
{
    m_originX = m_description->value_get_double("OriginX", 0.0);
    m_originY = m_description->value_get_double("OriginY", 0.0);
    m_binSize = m_description->value_get_double("BinSize", 10.0);
    m_values = m_description->arrayDouble2D_get("Array");
    m_valid = m_description->arrayBool2D_get("Valid");
}

// A grid built from points exists only in memory until this runs; the result is that of the file
// write.
bool GravityGrid::save()
{
    m_description->value_set(kName, m_name);
    m_description->value_set_double("OriginX", m_originX);
    m_description->value_set_double("OriginY", m_originY);
    m_description->value_set_double("BinSize", m_binSize);
    m_description->arrayDouble2D_set("Array", m_values);
    m_description->arrayBool2D_set("Valid", m_valid);
    return fs().dataStore_save(m_file, m_description);
}

double GravityGrid::node_x(int i) const
{
    return m_originX + i * m_binSize;
}

double GravityGrid::node_y(int j) const
{
    return m_originY + j * m_binSize;
}

// Feeds the position of each valid node into the caller's bounds without resetting them first, so
// one pair of bounds can collect several grids. Returns false and leaves both untouched when an
// array is missing or no node is valid. For example, 11 nodes from 900 in steps of 100, all valid,
// contribute 900 to 1900.
bool GravityGrid::valid_bounds(const std::shared_ptr<Bounds>& x, const std::shared_ptr<Bounds>& y) const
{
    if (!x || !y || !m_values || !m_valid) return false;
    bool any = false;
    for (int32_t i = 0; i < m_values->length1; ++i)
        for (int32_t j = 0; j < m_values->length2; ++j)
            if (m_valid->get(i, j)) {
                x->update(node_x(i));
                y->update(node_y(j));
                any = true;
            }
    return any;
}

// ==== GravityProject_BinnedData =======================================================

bool GravityProject_BinnedData::counts_ok(int64_t countX, int64_t countY)
{
    // The order matters: cells() is reached only after both counts are known to be positive and
    // within the int32_t range. Callers pass int64_t so that an oversized count arrives here
    // unclipped, and may narrow it to int32_t once this returns true.
    return countX >= 1 && countY >= 1 && countX <= std::numeric_limits<int32_t>::max() &&
           countY <= std::numeric_limits<int32_t>::max() &&
           Interpolator_EmptyGrid_Double::cells(countX, countY) <= kMaxNodes;
}

GravityProject_BinnedData::GravityProject_BinnedData(const RootPath& folder, const std::string& name,
                                                     double originX, double originY, double binSize,
                                                     int32_t binCountX, int32_t binCountY)
    : m_folder(folder), m_name(name),
      m_description(std::make_shared<DataStore>())
{
    // Tested before the folder is created, so a refused binning leaves nothing on disk.
    if (!counts_ok(binCountX, binCountY)) {
        VELMORA_REPORT("Cannot create binning \"" + name_printable(name) + "\": " + std::to_string(binCountX) +
                       " by " + std::to_string(binCountY) + " nodes");
        return;
    }
    m_valid = fs().dir_create(folder);
    if (!m_valid) return;
    const RootPath description = folder.child(kDescription);
    m_descriptionPath = description;
    m_originX = originX;
    m_originY = originY;
    m_binSize = binSize;
    m_binCountX = binCountX;
    m_binCountY = binCountY;
    m_description->value_set(Hdr::Time, time_now_string());
    m_description->value_set("m_name", name);
    m_description->value_set_double("m_originX", originX);
    m_description->value_set_double("m_originY", originY);
    m_description->value_set_double("m_binSize", binSize);
    m_description->value_set_int("m_binCountX", binCountX);
    m_description->value_set_int("m_binCountY", binCountY);
    // A binning without its description is no binning.
    m_valid = fs().dataStore_save(description, m_description);
}

// Reopens a stored binning. Absent keys fall back to the name "err", origin 0, bin size 200 and
// 100 by 100 nodes. The counts and the bin size are taken as stored; grid_add() is where they are
// checked before use.
GravityProject_BinnedData::GravityProject_BinnedData(const RootPath& folder)
    : m_folder(folder), m_description(std::make_shared<DataStore>())
{
    m_valid = fs().dir_create(folder);
    if (!m_valid) return;
    const RootPath description = folder.child(kDescription);
    m_descriptionPath = description;
    m_description = fs().dataStore_read(description);
    m_name = m_description->value_get("m_name", "err");
    m_originX = m_description->value_get_double("m_originX", 0.0);
    m_originY = m_description->value_get_double("m_originY", 0.0);
    m_binSize = m_description->value_get_double("m_binSize", 200.0);
    m_binCountX = m_description->value_get_int("m_binCountX", 100);
    m_binCountY = m_description->value_get_int("m_binCountY", 100);
}

std::vector<std::string> GravityProject_BinnedData::grid_list()
{
    std::vector<std::string> names;
    fs().file_list(subfolder(kGrids), "", names);
    return names;
}

// The result is never null. A refused name gives a grid on an empty path, and a missing file is
// only logged before the grid is built on it, so callers can't tell success from the pointer.
std::shared_ptr<GravityGrid> GravityProject_BinnedData::grid_open(const std::string& gridName)
{
    if (!path_name_valid(gridName)) {
        VELMORA_REPORT("Refused grid name \"" + name_printable(gridName) + "\"");
        return std::make_shared<GravityGrid>(RootPath());
    }
    const RootPath file = subfolder(kGrids).child(gridName);
    if (!fs().file_exists(file)) std::cout << "GravityProject_BinnedData::grid_open ERROR " << file.text() << std::endl;
    return std::make_shared<GravityGrid>(file);
}

// Builds one grid from the points and writes it under the imported table's name. Only a folder or
// file that cannot be written gives false; an invalid binning, a refused name or unusable
// dimensions give true, so that callers looping over tables or binnings carry on.
bool GravityProject_BinnedData::grid_add(const std::string& importedName, const std::shared_ptr<Table>& points)
{
    if (!m_valid) return true;
    if (!path_name_valid(importedName)) {
        VELMORA_REPORT("Refused grid name \"" + name_printable(importedName) + "\"");
        return true;
    }
    // These values may come from a stored description, so they are checked again here. Writing the
    // test as !(m_binSize > 0.0) also catches NaN, for which a plain <= 0.0 would be false; the
    // division by the bin size depends on this.
    if (!counts_ok(m_binCountX, m_binCountY) || !(m_binSize > 0.0) || !std::isfinite(m_binSize)) {
        VELMORA_REPORT("Cannot grid on binning \"" + name_printable(m_name) + "\": " + std::to_string(m_binCountX) +
                       " by " + std::to_string(m_binCountY) + " nodes of " + std::to_string(m_binSize));
        return true;
    }
    const RootPath grids = subfolder(kGrids);
    const RootPath file = grids.child(importedName);
    return fs().dir_create(grids) &&
           GravityGrid(m_originX, m_originY, m_binSize, m_binCountX, m_binCountY, points, file, importedName).save();
}

// ==== GravityProject =================================================================

GravityProject::GravityProject(const DataRoot& root, const std::string& name)
    : m_name(name),
      m_description(std::make_shared<DataStore>()),
      m_rangeX(std::make_shared<Bounds>()),
      m_rangeY(std::make_shared<Bounds>())
{
    // The root must be a known one and already exist; only the project folder below it may be
    // created. Each early return leaves m_folder and m_dataRoot unassigned.
    if (!root.valid() || !IPC::isKnownDataRoot(root.text())) {
        VELMORA_REPORT("Cannot open gravity project \"" + name_printable(name) + "\": \"" +
                       name_printable(root.text()) + "\" is not one of the known data roots");
        return;
    }
    if (!fs().dir_exists(root.path())) {
        VELMORA_REPORT("Cannot open gravity project \"" + name_printable(name) + "\": the data root \"" +
                       name_printable(root.text()) + "\" is not a folder");
        return;
    }
    const RootPath folder = VelmoraAppData::gravityProject_path_get(root, name);
    if (!folder.valid()) return;
    // A project whose folder cannot be made stays not valid.
    if (!fs().dir_create(folder)) {
        VELMORA_REPORT("Cannot create gravity project folder " + folder.text() + ": " + fs().failure_reason(folder));
        return;
    }
    m_folder = folder;
    m_dataRoot = root;
    const RootPath description = folder.child(kDescription);
    m_descriptionPath = description;
    // Determined before anything is written, since it later decides whether the description is
    // saved at the end of construction.
    const bool made = !fs().file_exists(description);
    if (!made) {
        // When the read yields nothing, the empty store from the initializer list stays in place,
        // so m_description can be used without a null test.
        if (auto stored = fs().dataStore_read(description)) m_description = stored;
    } else {
        m_description->value_set(kName, name);
        m_description->value_set(Hdr::Time, time_now_string());
    }
    m_rangeX = m_description->bounds_get(kRangeX);
    m_rangeY = m_description->bounds_get(kRangeY);
    // A project without stored ranges starts with fresh bounds, which the imports then extend.
    // Both pointers are therefore non-null from here on, as binnedData_Add() and loadSingleXYZ()
    // need.
    if (!m_rangeX) m_rangeX = std::make_shared<Bounds>();
    if (!m_rangeY) m_rangeY = std::make_shared<Bounds>();

    std::vector<std::string> bins;
    const RootPath binnings = subfolder(kBinnedData);
    fs().dir_list(binnings, bins);
    for (const std::string& bin : bins) {
        auto binning = std::make_shared<GravityProject_BinnedData>(binnings.child(bin));
        if (binning->m_valid) m_binnedData.push_back(binning);
    }
    if (m_description->value_exists(kMergeRoot)) {
        // Goes through merge_open() and not merge_select(), so opening a project neither rewrites
        // its description nor emits a signal. If the merge cannot be opened, m_merge stays empty
        // while the stored choice is kept for the next opening.
        const std::string mergeName = m_description->value_get(kMergeName, "");
        const std::string mergeRoot = m_description->value_get(kMergeRoot, "");
        m_merge = merge_open(mergeRoot, mergeName);
    }
    std::cout << "GravityProject::GravityProject units " << units() << std::endl;
    // A project made now stores its description; one opened is left as it
    // is (a failure, reported by the file layer, is made again by the next
    // opening).
    if (made) static_cast<void>(description_save());
}

GravityProject::~GravityProject() = default;

// Answers from the list of projects instead of constructing a GravityProject, because the
// constructor would create the missing folder.
bool GravityProject::exists(const DataRoot& root, const std::string& name)
{
    if (!path_name_valid(name) || !root.valid() || !IPC::isKnownDataRoot(root.text())) return false;
    if (!fs().dir_exists(root.path())) return false;
    const std::vector<std::string> names = VelmoraAppData::gravityProject_list(root);
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool GravityProject::nameAccepted(const std::string& what, const std::string& name)
{
    if (path_name_valid(name)) return true;
    VELMORA_REPORT("Refused " + what + " name \"" + name_printable(name) + "\"");
    return false;
}

// Returns null for each case in which the merge cannot be used, and changes no member. Both the
// constructor and merge_select() depend on that to decide for themselves what to keep.
std::shared_ptr<Program_Merge> GravityProject::merge_open(const std::string& root, const std::string& mergeName)
{
    // The stored or given root must be a folder already: nothing is created
    // elsewhere on its behalf.
    if (!nameAccepted("merge", mergeName)) return nullptr;
    const DataRoot dataRoot = VelmoraAppData::data_root(root);
    if (!dataRoot.valid() || !fs().dir_exists(dataRoot.path())) return nullptr;
    const RootPath folder = VelmoraAppData::merge_path_get(dataRoot, mergeName);
    std::cout << "GravityProject::merge_open " << mergeName << " " << root << " " << folder.text() << std::endl;
    // A folder without its description is no merge: nothing is made in it.
    if (!folder.valid() || !VelmoraAppData::merge_exists(dataRoot, mergeName)) return nullptr;
    auto merge = std::make_shared<Program_Merge>(mergeName, dataRoot, false, -9999);
    // The project reads the merge's shot and station positions.
    const std::vector<std::string> damaged = merge->parts_damaged(Program_Merge::Parts_Tables);
    if (damaged.empty()) return merge;
    VELMORA_REPORT("Gravity project: the merge \"" + mergeName + "\" is not used: " + damaged.front());
    return nullptr;
}

// The current ranges are copied into the store just before writing, so callers only need to update
// m_rangeX and m_rangeY. A project that is not valid has nothing to store and returns true.
bool GravityProject::description_save()
{
    if (!valid()) return true;
    m_description->bounds_set(kRangeX, m_rangeX);
    m_description->bounds_set(kRangeY, m_rangeY);
    return fs().dataStore_save(m_folder.child(kDescription), m_description);
}

std::string GravityProject::units()
{
    return m_description->value_get(kUnits, kMeters);
}

RootPath GravityProject::subfolder(const std::string& name)
{
    if (!valid() || !nameAccepted("folder", name)) return RootPath();
    // A look-up makes no folder: the saves into it make it.
    return m_folder.child(name);
}

// The new merge is opened before any member changes, so a failed selection keeps the previous
// merge and description and still returns true. Once it is open, merge_changed is emitted even if
// saving fails, because the merge in memory has changed by then.
bool GravityProject::merge_select(const std::string& root, const std::string& mergeName)
{
    if (!valid()) return true;
    auto merge = merge_open(root, mergeName);
    if (!merge) return true;
    m_merge = merge;
    m_description->value_set(kMergeName, mergeName);
    m_description->value_set(kMergeRoot, root);
    const bool saved = description_save();
    Q_EMIT merge_changed();
    return saved;
}

std::vector<std::string> GravityProject::imported_list()
{
    std::vector<std::string> names;
    if (valid()) fs().file_list(subfolder(kImported), "", names);
    return names;
}

// Never returns null: a refused name, a missing file or an unreadable table gives a table named
// "Error" instead. Callers have to look at the rows to notice it, as generate() does.
std::shared_ptr<Table> GravityProject::imported_get(const std::string& importedName)
{
    if (valid() && nameAccepted("imported table", importedName)) {
        const RootPath file = subfolder(kImported).child(importedName);
        if (fs().file_exists(file)) {
            if (auto t = fs().table_read(file); t && t->record_ok()) return t;
        }
    }
    return std::make_shared<Table>("Error", 0);
}

std::shared_ptr<GravityProject_BinnedData> GravityProject::binnedData_Add(const std::string& binName, double binSize)
{
    if (!valid() || !nameAccepted("binning", binName)) return nullptr;
    // The ranges become valid through imports, so there is no extent to lay nodes over before the
    // first one.
    if (!m_rangeX->valid || !m_rangeY->valid) {
        std::cout << "GravityProject::binnedData_Add no imported data" << std::endl;
        return nullptr;
    }
    int64_t countX = 0;
    int64_t countY = 0;
    int64_t cellX = 0;
    int64_t cellY = 0;
    // Lies just below the largest int64_t, about 9.22e18, so the cast inside truncated() stays
    // defined for the origin cells.
    const double limit = 9.0e18;
    // Counts whole bins across each range; one more gives the nodes, so a range of 1050 with bin
    // size 100 gives 10 bins and 11 nodes. The limit leaves room for that extra node within
    // int32_t. A NaN bin size fails the first comparison.
    const bool counted = binSize > 0.0 &&
                         truncated((m_rangeX->max - m_rangeX->min) / binSize, 2147483646.0, countX) &&
                         truncated((m_rangeY->max - m_rangeY->min) / binSize, 2147483646.0, countY);
    // Finds the origin as a whole multiple of the bin size, so binnings of equal bin size share
    // the same lattice. A minimum of 1020 with bin size 100 gives 10.2 - 0.5 = 9.7, cut to 9, so
    // the origin is 900. The tiny offset moves a minimum lying exactly on a half step down to the
    // lower cell.
    const bool fits = counted && truncated((m_rangeX->min - 0.000001) / binSize - 0.5, limit, cellX) &&
                      truncated((m_rangeY->min - 0.000001) / binSize - 0.5, limit, cellY) &&
                      GravityProject_BinnedData::counts_ok(countX + 1, countY + 1);
    if (!fits) {
        // The product cannot overflow: each factor is below 2^31, so the result stays below 2^62.
        // Without valid counts there are no numbers worth printing.
        const std::string nodes =
            counted ? std::to_string(countX + 1) + " by " + std::to_string(countY + 1) + " nodes (" +
                          std::to_string((countX + 1) * (countY + 1)) + ")"
                    : std::string("too many nodes");
        VELMORA_REPORT("Cannot add binning \"" + name_printable(binName) + "\": bin size " +
                       std::to_string(binSize) + " gives " + nodes +
                       " over the imported ranges; a binning holds at most " + std::to_string(kMaxNodes));
        return nullptr;
    }
    const RootPath folder = subfolder(kBinnedData).child(binName);
    auto binning = std::make_shared<GravityProject_BinnedData>(
        folder, binName, binSize * static_cast<double>(cellX), binSize * static_cast<double>(cellY), binSize,
        static_cast<int32_t>(countX + 1), static_cast<int32_t>(countY + 1));
    if (!binning->m_valid) return nullptr;
    // Listed before the gridding starts, so the binning remains in the project, with the grids
    // written so far, even when a grid fails and null is returned. That is also why bin_changed is
    // emitted in both cases.
    m_binnedData.push_back(binning);
    std::cout << "GravityProject::binnedData_Add m_rangeX " << (m_rangeX->valid ? 1 : 0) << std::endl;
    std::cout << "GravityProject::binnedData_Add m_rangeY " << (m_rangeY->valid ? 1 : 0) << std::endl;
    // The first grid that cannot be written ends the gridding: the others
    // would fail alike.
    bool gridded = true;
    for (const std::string& imported : imported_list())
        if (!binning->grid_add(imported, imported_get(imported))) {
            gridded = false;
            break;
        }
    Q_EMIT bin_changed();
    return gridded ? binning : nullptr;
}

std::vector<std::string> GravityProject::binnedData_names() const
{
    std::vector<std::string> names;
    for (const auto& b : m_binnedData) names.push_back(b->m_name);
    return names;
}

// The first binning with this name wins; an unknown name is reported and gives null, which callers
// have to test.
std::shared_ptr<GravityProject_BinnedData> GravityProject::binnedData_get(const std::string& binName)
{
    for (const auto& b : m_binnedData)
        if (b->m_name == binName) return b;
    VELMORA_REPORT("Name not found");
    return nullptr;
}

std::vector<std::string> GravityProject::model_list()
{
    std::vector<std::string> names;
    if (valid()) fs().dir_list(subfolder(kModels), names);
    return names;
}

// Unlike subfolder(), asking for this path creates the folder, so it should not be used for a mere
// look-up. model_list() would show the new folder afterwards.
RootPath GravityProject::model_path(const std::string& modelName)
{
    if (!valid() || !nameAccepted("model", modelName)) return RootPath();
    const RootPath folder = subfolder(kModels).child(modelName);
    // A folder that cannot be made leaves a model that is not valid: it has
    // no option record.
    static_cast<void>(fs().dir_create(folder));
    return folder;
}

std::shared_ptr<GravityModel> GravityProject::model_open(const std::string& modelName)
{
    // A refused name is reported by the model itself, which then reads
    // nothing.
    if (!valid() || !path_name_valid(modelName)) return std::make_shared<GravityModel>(modelName, RootPath());
    return std::make_shared<GravityModel>(modelName, model_path(modelName));
}

RootPath GravityProject::polygon_path() const
{
    return m_folder.child(kPolygonFile);
}

// Reads the file on first use and then hands out the same shared object each time. Changes made
// through the pointer are seen by the other holders, but reach the file only through
// polygon_set().
std::shared_ptr<Polygon> GravityProject::polygon_get()
{
    if (!m_polygon) {
        m_polygon = std::make_shared<Polygon>();
        if (valid()) m_polygon->readCSV(polygon_path());
    }
    return m_polygon;
}

// Null clears the polygon by saving an empty one in its place. In a project that is not valid the
// polygon is kept in memory only and the result is true. The signal is sent even after a failed
// save, since the polygon in memory is already the new one.
bool GravityProject::polygon_set(const std::shared_ptr<Polygon>& polygon)
{
    m_polygon = polygon ? polygon : std::make_shared<Polygon>();
    const bool saved = !valid() || m_polygon->saveCSV(polygon_path());
    Q_EMIT polygon_changed();
    return saved;
}

// ---- imports ---------------------------------------------------------------------------

bool GravityProject::scanXYZ(const RootPath& folder, const std::string& ending, const std::string& prefix)
{
    // The folder of XYZ files the user chose, outside the data roots as a
    // rule: its names are taken as they are.
    const std::string& text = folder.text();
    std::cout << "GravityProject::scanXYZ  " << text << std::endl;
    // The whole path is searched, not just the last folder name, so everything below a matching
    // folder is skipped too. Skipping is not an error, hence true.
    if (text.size() >= 4 && text.find("ZMAP") != std::string::npos) return true;
    std::vector<std::string> subfolders;
    fs().dir_list(folder, subfolders);
    for (const std::string& sub : subfolders) {
        const RootPath below = folder.child(sub);
        // Linked folders are not followed: a link back up the tree would
        // never end.
        if (fs().link_at(below)) continue;
        // Subfolders are finished before the files of this folder. A false from any depth is
        // passed straight up, which ends the whole scan.
        if (!scanXYZ(below, ending, prefix)) return false;
    }
    std::vector<std::string> files;
    fs().file_list(folder, ending, files);
    // The first import that cannot be stored ends the scan.
    for (const std::string& file : files)
        if (!loadSingleXYZ(folder.child(file), prefix, 1.0)) return false;
    return true;
}

bool GravityProject::loadSingleXYZ(const RootPath& file, const std::string& prefix, double scale)
{
    if (!valid()) return true;
    std::string base = file.name();
    // Only the last extension is removed: with prefix "G_", the file "Line3.v2.xyz" becomes the
    // table "g_line3.v2". The folder is not part of the name, so files of the same name in
    // different folders map to the same table name.
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos) base = base.substr(0, dot);
    std::vector<std::string> lines;
    fs().text_read(file, lines, false);
    if (lines.empty()) return true;
    const std::string tableName = string_to_lower(prefix + base);
    if (!nameAccepted("imported table", tableName)) return true;

    auto table = std::make_shared<Table>(tableName, 0);
    const int32_t id = table->column_add(tableName + "ID", ColumnType::Int64);
    const int32_t e = table->column_add(kEasting, ColumnType::Double);
    const int32_t n = table->column_add(kNorthing, ColumnType::Double);
    const int32_t v = table->column_add(kValue, ColumnType::Double);
    std::vector<std::string> pieces;
    int64_t skipped = 0;
    for (const std::string& line : lines) {
        string_split_spaces(line, pieces);
        // Lines with fewer than three pieces, such as blank ones, are passed over without being
        // counted; only lines with unusable numbers add to skipped. Pieces after the third are
        // ignored.
        if (pieces.size() < 3) continue;
        double x[3];
        bool ok = true;
        for (int k = 0; k < 3 && ok; ++k) {
            const char* begin = pieces[k].c_str();
            const char* end = begin;
            bool range = false;
            x[k] = strtod_c(begin, &end, &range);
            // Demands that something was parsed, that it was in range and that it is finite,
            // because one NaN or infinity would spoil the ranges from which binnings are laid out.
            // The loop stops at the first bad piece, so x is complete only while ok holds.
            ok = end != begin && !range && std::isfinite(x[k]);
        }
        if (!ok) {
            ++skipped;
            continue;
        }
        const int64_t row = table->addRow();
        // Identifiers follow the row index from 1000 upwards: row 0 gets 1000, row 7 gets 1007.
        table->putInt64(row, id, row + 1000);
        table->putDouble(row, e, x[0]);
        table->putDouble(row, n, x[1]);
        // Only the measured value is scaled; the coordinates are stored as read.
        table->putDouble(row, v, x[2] * scale);
        // Has to happen before imported_store(), which writes the ranges to disk together with the
        // table.
        m_rangeX->update(x[0]);
        m_rangeY->update(x[1]);
    }
    if (skipped > 0) std::cout << "GravityProject::loadSingleXYZ skipped lines " << skipped << " " << file.text() << std::endl;
    if (table->row_count() < 1) return true;
    std::cout << "GravityProject::loadSingleXYZ m_rangeX " << (m_rangeX->valid ? 1 : 0) << std::endl;
    std::cout << "GravityProject::loadSingleXYZ m_rangeY " << (m_rangeY->valid ? 1 : 0) << std::endl;
    return imported_store(tableName, table);
}

// Common last step of file imports and generate(). The table is written first, then the
// description with the ranges, then the grids, and the first failure stops the sequence without
// undoing the earlier steps.
bool GravityProject::imported_store(const std::string& tableName, const std::shared_ptr<Table>& table)
{
    const RootPath folder = subfolder(kImported);
    const RootPath file = folder.child(tableName);
    if (!fs().dir_create(folder) || !fs().table_save(file, table) || !description_save()) return false;
    // Existing binnings keep the origin and node counts they were created with, even if this
    // import has widened the ranges; covering the new extent takes a new binning.
    for (const auto& binning : m_binnedData)
        if (!binning->grid_add(tableName, table)) return false;
    return true;
}

// Grids the given column of the merge's shots and stations, then reads that grid at each point of
// the template table to fill its value column. The result is stored like an import under the
// lower-case new name.
bool GravityProject::generate(const std::string& column, const std::string& newName, const std::string& templateName)
{
    if (!valid() || !m_merge) return true;
    const std::string tableName = string_to_lower(newName);
    if (!nameAccepted("generated table", tableName) || !nameAccepted("imported table", templateName)) return true;
    auto copy = imported_get(templateName)->buffer();
    auto bx = std::make_shared<Bounds>();
    auto by = std::make_shared<Bounds>();
    if (copy && copy->row_count() > 0) Table::geometry_bounds(copy, bx, by);
    if (!copy || copy->row_count() < 1 || !bx->valid || !by->valid) {
        std::cout << "GravityProject::generate template without rows " << templateName << std::endl;
        return true;
    }
    const double xr = bx->max - bx->min;
    const double yr = by->max - by->min;
    // The spacing shrinks with the number of template points, so the grid grows with the data and
    // not with the map units. For a longer side of 10000 and 300 rows, it is 10000 * 0.3 /
    // sqrt(400) = 150. Adding 100 keeps small templates from getting a very coarse grid.
    double s = std::max(xr, yr) * 0.3 / std::sqrt(static_cast<double>(copy->row_count()) + 100.0);
    // All template points at one place: one unit per node.
    if (!(s > 0.0) || !std::isfinite(s)) s = 1.0;
    // Starting half a step below the minimum puts the lowest template point at position 0.5,
    // inside node 0 and clear of rounding at the edge.
    const double ox = bx->min - s / 2.0;
    const double oy = by->min - s / 2.0;
    // The extra nodes leave a margin at the upper edge. With a side of 10000 and a spacing of 150
    // there are 66 + 4 = 70 nodes, while the highest point sits at (10000 + 75) / 150 = 67.17, in
    // node 67.
    const int64_t nx = static_cast<int64_t>(xr / s) + 4;
    const int64_t ny = static_cast<int64_t>(yr / s) + 4;
    std::cout << "GravityProject::generate " << " x " << std::max(xr, yr) << " bin " << s << " ox " << ox << " oy "
              << oy << " nx " << nx << " ny " << ny << std::endl;
    if (!GravityProject_BinnedData::counts_ok(nx, ny)) {
        VELMORA_REPORT("Cannot generate \"" + tableName + "\": too many nodes");
        return true;
    }
    Interpolator_EmptyGrid_Double interpolator(static_cast<int32_t>(nx), static_cast<int32_t>(ny));
    // Shots and stations go into one common grid with equal weight; a table the merge does not
    // have is skipped.
    for (const auto& source : {m_merge->shot_table(), m_merge->station_table()}) {
        if (!source) continue;
        const int32_t e = source->column_grown(kEasting, ColumnType::Double);
        const int32_t n = source->column_grown(kNorthing, ColumnType::Double);
        const int32_t v = source->column_grown(column, ColumnType::Double);
        for (int64_t r = 0; r < source->row_count(); ++r) {
            int64_t i = 0;
            int64_t j = 0;
            if (!truncated((source->getDouble(r, e) - ox) / s, 2147483647.0, i) ||
                !truncated((source->getDouble(r, n) - oy) / s, 2147483647.0, j))
                continue;
            interpolator.add(static_cast<int32_t>(i), static_cast<int32_t>(j), source->getDouble(r, v), 1.0);
        }
    }
    auto grid = interpolator.compute_smoothed(4, 20, false);
    const int32_t e = copy->column_add(kEasting, ColumnType::Double);
    const int32_t n = copy->column_add(kNorthing, ColumnType::Double);
    const int32_t v = copy->column_add(kValue, ColumnType::Double);
    int64_t bad = 0;
    for (int64_t r = 0; r < copy->row_count(); ++r) {
        const double qi = (copy->getDouble(r, e) - ox) / s;
        const double qj = (copy->getDouble(r, n) - oy) / s;
        // The start value -1 marks a failed conversion: truncated() leaves it alone for a
        // coordinate that is not finite or too large, and the test below then rejects the point.
        // That is why its result need not be looked at.
        int64_t i = -1;
        int64_t j = -1;
        truncated(qi, 2147483647.0, i);
        truncated(qj, 2147483647.0, j);
        if (i >= 0 && i < grid->length1 && j >= 0 && j < grid->length2) {
            copy->putDouble(r, v, grid->m_data[i][j]);
        } else {
            // The row is kept with a marker value instead of being removed, so the new table has
            // as many rows as the template. Such points are counted and reported, and the table is
            // still stored.
            copy->putDouble(r, v, -999999.0);
            ++bad;
        }
    }
    if (bad > 0) VELMORA_REPORT("Bad index: " + std::to_string(bad) + " template points outside the merge grid");
    const bool stored = imported_store(tableName, copy);
    // Both signals follow the store attempt whatever its outcome, because the table or some of the
    // grids may have been written before a failure.
    Q_EMIT ascii_changed();
    Q_EMIT bin_changed();
    return stored;
}

}  // namespace Tarnwick
