// TomoVNS: construction, copies, layer labels, the decimated arrays and the
// vertical time through a node column.
#include "data/VNS/tomovns.h"

#include "data/Gather/gather.h"
#include "data/Gather/gather_iterator.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/VNS/tools_vns.h"
#include "data/VNS/vns_profile_base.h"
#include "data/Shared/velmora.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <mutex>

namespace Tarnwick {

namespace {

// Builds, reopens, copies and queries a model whose values stand in node columns below a
// horizontal grid. Constructors begin with startValues; a stored model then goes through
// arrays_open, a copy through unserialize, and a new stored one through newModel, which settles
// the top surface, hangs NodeZ columns below it and saves. Layer names and decimated arrays are
// made on first request and kept, and reopen clears them. vertical_time integrates slowness down
// one column, and gather_PredictedPicks_VNS reuses one profile for the traces of a gather. m_mutex
// is recursive because locked methods call one another.
const char* kSource = "data/VNS/tomovns";

using Lock = std::lock_guard<std::recursive_mutex>;

// The folder of a new model, created when its last component is a valid
// name; otherwise the path is handed on unchanged and the model stays in
// memory (the base sees no folder).
RootPath newFolder(const RootPath& folder, const std::string& name)
{
    // An invalid folder is passed through without a report: it simply asks for a model in memory.
    // A refused name does get a report and yields an empty RootPath, so no folder is made for it.
    if (!folder.valid()) return folder;
    if (!path_name_valid(name)) {
        VELMORA_REPORT("TomoVNS: refused model name \"" + name_printable(name) + "\"");
        return RootPath();
    }
    // A folder that cannot be made leaves a model without folder, which
    // newModel names in saveFailure for the creator.
    static_cast<void>(VelmoraFileSystem::instance().dir_create(folder));
    return folder;
}

// Forces a requested node count into 1 .. kMaxNodeCountZ, so 0 becomes 1. arrays_open treats a
// stored count differently and replaces a bad one by 10.
int32_t countInRange(int32_t n)
{
    return std::max(1, std::min(n, TomoVNS::kMaxNodeCountZ));
}

// A depth of a layer name: depth + 0.5 cut toward zero; a stored NodeZ far
// out of any survey's range names the nearest whole number an int holds, one
// that is not a number 0.
int roundedDepth(double depth)
{
    // True only for a value that is not a number, which does not equal itself.
    if (!(depth == depth)) return 0;
    // Cutting toward zero makes the rounding uneven below zero: 12.5 gives 13, while -1.2 gives
    // trunc(-0.7) = 0.
    const double r = std::trunc(depth + 0.5);
    if (r >= 2147483647.0) return 2147483647;
    // The limits are tested on the double, before the cast, as casting a value outside int is
    // undefined. The smallest int is written as a difference because 2147483648 itself does not
    // fit an int.
    if (r <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(r);
}

}  // namespace

// ============================================================================
// Construction
// ============================================================================

void TomoVNS::startValues()
{
    // Has to run before arrays_open, newModel or unserialize, which may replace what is set here;
    // run later, it would put m_memoryOnly back to true for a model that has a folder. The VTI
    // values match the fallbacks in vti_read, so keep the two in step.
    m_kind = "VNS";
    m_vtiConstantApply = false;
    m_vtiConstantDelta = 0.0;
    m_vtiConstantEpsilon = 0.1;
    m_memoryOnly = true;
    m_slopeDecimation = 50;
    m_sumWeight = 1e-20;
    m_sumAbsResidual = 0.0;
    m_sumWeightedResidual = 0.0;
    m_residualCount = 1e-20;
}

// Without a description the values of startValues stay. A key missing from the description gives
// the fallback passed here.
void TomoVNS::vti_read()
{
    if (!m_description) return;
    m_vtiConstantApply = m_description->value_get_bool("VTI_Constant_Apply", false);
    m_vtiConstantDelta = m_description->value_get_double("VTI_Constant_Delta", 0.0);
    m_vtiConstantEpsilon = m_description->value_get_double("VTI_Constant_Epsilon", 0.1);
}

// Opens a stored model. Model_Base comes first and sets the state of the folder and its parts,
// which arrays_open then goes by.
TomoVNS::TomoVNS(const RootPath& folder, const std::shared_ptr<const Table>& mergeShots,
                 const std::shared_ptr<const Table>& mergeStations)
    : Model_Base(folder, mergeShots, mergeStations, storedKind())
{
    startValues();
    std::cout << "TomoVNS::TomoVNS version 1" << std::endl;
    arrays_open();
    geom_replaceModelColumns("TomoVNS::TomoVNS A");
}

// Shared by the constructor for stored models and by reopen. It reads the description first, then
// the arrays, and releases the bytes of the opening last.
void TomoVNS::arrays_open()
{
    if (m_description) {
        m_marineNodeLayout = m_description->value_get_bool(Hdr::MarineNodeLayout, false);
        m_nodeCountZ = m_description->value_get_int("m_nodeCountZ", 10);
        // A count no model has would make every column that long.
        if (m_nodeCountZ < 1 || m_nodeCountZ > kMaxNodeCountZ) {
            VELMORA_REPORT("bad m_nodeCountZ");
            m_nodeCountZ = 10;
        }
    }
    // An old array file is converted (in memory) only for a model that has
    // no "Sparse" folder but that file, never inside a damaged model. A
    // model refused for another part is not read further.
    const bool sparseStored = m_folderExists && VelmoraFileSystem::instance().entry_at(path_of(kSparseFolder));
    // Asks m_opened for its listing, so this must come before m_opened is reset below.
    const bool older = !sparseStored && m_opened.listed(kArrayFile);
    // With a damaged part neither reader runs, and m_memoryOnly keeps the value it had, which is
    // true for a model just constructed.
    if (m_folderExists && m_partsDamaged.empty()) {
        m_memoryOnly = false;
        if (older) threeD_read();
        else sparse_open();
    }
    // The arrays are parsed: the bytes the opening read go.
    m_opened = OpenedKind();
    // Both arrays are requested whether or not the folder was read, so this also happens for a
    // model without stored arrays.
    threeD_Get(Hdr::Velocity);
    threeD_Get(Hdr::NodeZ);
    vti_read();
}

void TomoVNS::reopen()
{
    // Held over the whole reopening, so that others who take m_mutex do not meet half-cleared
    // arrays.
    Lock lock(m_mutex);
    reload();
    // Returns before anything is cleared: a model with no stored kind or no folder could not read
    // its arrays back.
    if (!m_storedKind || !m_folderExists) return;
    // What the arrays of the earlier opening made goes with them.
    m_threeD.clear();
    // The caches below are derived from the arrays and have to go with them. layer_names, for one,
    // judges its cache by the node count alone and would return old depths for a reopened model of
    // the same count.
    m_unstored.clear();
    m_decimatedArrays.clear();
    m_decimatedCoverage.clear();
    m_layerNames.clear();
    arrays_open();
}

// The receiving half of clone. startValues goes first so that what the buffer holds wins, and
// vti_read goes after unserialize because it needs the description.
TomoVNS::TomoVNS(const std::shared_ptr<Buffer>& buffer)
{
    startValues();
    unserialize(buffer);
    vti_read();
    geom_replaceModelColumns("TomoVNS::TomoVNS F");
}

// A model in memory built from given node depths. No folder is passed to the base and nothing is
// saved here, so m_memoryOnly stays true.
TomoVNS::TomoVNS(const std::shared_ptr<ModelGrid>& grid, const std::shared_ptr<Array_Float_1D>& depths,
                 const std::shared_ptr<Array_Float_2D>& elevation)
{
    startValues();
    m_name = "VNS";
    if (grid) m_grid = grid;
    if (!m_description) m_description = std::make_shared<DataStore>();
    m_marineNodeLayout = false;
    // Missing depths give a model of one node. A list longer than kMaxNodeCountZ is cut, and the
    // filling loop below takes the smaller of the two lengths for that reason.
    m_nodeCountZ = countInRange(depths ? static_cast<int32_t>(depths->length) : 1);
    m_description->value_set_int("m_nodeCountZ", m_nodeCountZ);
    const int32_t nx = m_grid->nodeCountX();
    const int32_t ny = m_grid->nodeCountY();
    // A separate array, so later changes to the model's surface do not reach the elevation array
    // the caller passed.
    auto surface = std::make_shared<Array_Float_2D>(nx, ny);
    if (elevation) surface->copy_from(elevation);
    m_grids[Hdr::Elevation] = surface;
    grid_get(Hdr::WaterDepth);
    // Every grid node gets a NodeZ column: the caller stores a Slowness
    // column at every node next, and a NodeZ write at a node without a
    // column would be lost (and reported once per write).
    auto nodeZ = threeD_Get(Hdr::NodeZ);
    const int32_t nz = std::min<int32_t>(m_nodeCountZ, depths ? static_cast<int32_t>(depths->length) : 0);
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j) {
            // Called even when nz is 0, because asking for the pointer is what makes the column.
            float* column = nodeZ->trace_pointer(i, j);
            const float top = surface->get(i, j);
            // Depths count downward from the surface: a top of 120 with depths 0, 10 and 25 gives
            // node elevations 120, 110 and 95.
            for (int32_t k = 0; k < nz; ++k) column[k] = top - depths->m_data[k];
        }
}

// Layout with a fixed bottom elevation. newFolder is called in the initializer because the folder
// has to be there before the base is constructed; the constructor body would be too late.
TomoVNS::TomoVNS(bool marine, const RootPath& folder, const std::string& name,
                 const std::shared_ptr<const Table>& mergeShots, const std::shared_ptr<const Table>& mergeStations,
                 const std::shared_ptr<ModelGrid>& grid, int32_t nodeCountZ, double bottomTopRatio, double bottomZ,
                 const std::string& surfaceColumn, bool importElevations, const RootPath& elevationFile)
    : Model_Base(newFolder(folder, name), name, mergeShots, mergeStations, grid)
{
    startValues();
    // Set before newModel, which saves the model and so needs the kind in place.
    m_storedKind = &storedKind();
    newModel(Layout::BottomElevation, marine, nodeCountZ, bottomTopRatio, bottomZ, 0.0, 0.0, nullptr, surfaceColumn,
             importElevations, elevationFile);
}

// Layout whose bottom follows a smoothed copy of the surface, lowered by pushDown. It takes no
// surface column, so newModel gets an empty name.
TomoVNS::TomoVNS(bool marine, const RootPath& folder, const std::string& name,
                 const std::shared_ptr<const Table>& mergeShots, const std::shared_ptr<const Table>& mergeStations,
                 const std::shared_ptr<ModelGrid>& grid, int32_t nodeCountZ, double bottomTopRatio,
                 double smoothingRadius, double pushDown, bool importElevations, const RootPath& elevationFile)
    : Model_Base(newFolder(folder, name), name, mergeShots, mergeStations, grid)
{
    startValues();
    m_storedKind = &storedKind();
    newModel(Layout::SmoothedSurface, marine, nodeCountZ, bottomTopRatio, 0.0, smoothingRadius, pushDown, nullptr,
             std::string(), importElevations, elevationFile);
}

// Layout with the same depths below every node. newModel uses the ratio, bottom, radius and
// push-down for the other layouts only, so the numbers passed for them have no effect here.
TomoVNS::TomoVNS(bool marine, const RootPath& folder, const std::string& name,
                 const std::shared_ptr<const Table>& mergeShots, const std::shared_ptr<const Table>& mergeStations,
                 const std::shared_ptr<ModelGrid>& grid, const std::shared_ptr<Array_Float_1D>& depths,
                 const std::string& surfaceColumn, bool importElevations, const RootPath& elevationFile)
    : Model_Base(newFolder(folder, name), name, mergeShots, mergeStations, grid)
{
    startValues();
    m_storedKind = &storedKind();
    newModel(Layout::GivenDepths, marine, depths ? static_cast<int32_t>(depths->length) : 1, 1.0, 0.0, 0.0, 0.0,
             depths, surfaceColumn, importElevations, elevationFile);
}

TomoVNS::~TomoVNS() = default;

// The column must be in both tables, since the surface is gridded from shots and stations
// together. Names of one or two characters and Hdr::Elevation itself do not count as a choice of
// surface.
bool TomoVNS::surfaceColumnUsable(const std::string& name) const
{
    return name.size() > 2 && name != Hdr::Elevation && m_shotTable && m_stationTable &&
           m_shotTable->column_exists(name) && m_stationTable->column_exists(name);
}

void TomoVNS::surfaceFromColumn(const std::string& column, bool announce)
{
    // With either table missing the Elevation grid stays as it is, and no message is given.
    if (!m_shotTable || !m_stationTable) return;
    std::shared_ptr<Array_Float_2D> surface = grid_get(Hdr::Elevation);
    m_grid->fill_from_geometry(surface, column, m_shotTable, m_stationTable);
    grid_set(Hdr::Elevation, surface);
    if (announce) std::cout << "TomoVNS::TomoVNS  use surface  " << " surface " << column << std::endl;
    // newModel stores the grids with the rest of the model; a failure here
    // is named by saveFailure, which stops those saves.
    static_cast<void>(grids_save());
}

// Common to the three layouts for stored models. The order matters: the surface is settled first,
// the grids are fetched after it, the NodeZ columns are computed from them, and the description
// gets the depth range before the save.
void TomoVNS::newModel(Layout layout, bool marine, int32_t nodeCountZ, double ratio, double bottomZ, double radius,
                       double pushDown, const std::shared_ptr<Array_Float_1D>& depths,
                       const std::string& surfaceColumn, bool importElevations, const RootPath& elevationFile)
{
    // A folder that could not be made: nothing of the model can be stored,
    // and the creator learns it from saveFailure.
    if (!m_folderExists && m_folder.valid()) saved(false, m_folder);
    m_marineNodeLayout = marine;
    m_nodeCountZ = countInRange(nodeCountZ);
    m_description->value_set_int("m_nodeCountZ", m_nodeCountZ);
    if (layout != Layout::SmoothedSurface) {
        std::cout << "TomoVNS::TomoVNS    " << " surface " << surfaceColumn << " import_elevations "
                  << (importElevations ? 1 : 0) << " m_nodeCountZ " << m_nodeCountZ;
        if (layout == Layout::BottomElevation) std::cout << " bottomTopRatio " << ratio << " bottomZ " << bottomZ;
        std::cout << std::endl;
    }

    // The top surface.
    const bool usable = layout != Layout::SmoothedSurface && surfaceColumnUsable(surfaceColumn);
    // On land an import wins over a surface column. In a marine model the file is not read, and
    // only GivenDepths grids Hdr::Elevation from the tables. Without an import a usable column is
    // gridded, and GivenDepths falls back on Hdr::Elevation. In the remaining cases the elevation
    // grid is kept as it stands.
    if (importElevations && !marine) {
        // Stored with the model below; a failure is named by saveFailure,
        // which stops those saves.
        static_cast<void>(grid_CreateFromFile(elevationFile, Hdr::Elevation));
    } else if (importElevations) {
        if (layout == Layout::GivenDepths) surfaceFromColumn(Hdr::Elevation, false);
    } else if (usable) {
        surfaceFromColumn(surfaceColumn, true);
    } else if (layout == Layout::GivenDepths) {
        surfaceFromColumn(Hdr::Elevation, false);
    }

    // Fetched only now, since the branches above may have replaced the elevation grid.
    const auto waterDepth = grid_get(Hdr::WaterDepth);
    const auto elevation = grid_get(Hdr::Elevation);
    const auto nodeZ = threeD_Get(Hdr::NodeZ);
    const auto cover = m_grid->array_bool(Hdr::RayPath_Coverage, false);
    const int32_t nx = m_grid->nodeCountX();
    const int32_t ny = m_grid->nodeCountY();

    double bottom = 0.0;
    std::shared_ptr<Array_Float_2D> smoothed;
    if (layout == Layout::BottomElevation) {
        const double lowest = elevation->update_min_max_masked(cover);
        // Puts the bottom at least 50 below the lowest covered elevation, so that land columns
        // keep a positive thickness. With a lowest elevation of 100, a bottomZ of 80 becomes 50,
        // while -200 is kept.
        bottom = std::min(lowest - 50.0, bottomZ);
    } else if (layout == Layout::SmoothedSurface) {
        // Smoothing works on a clone because the loop below still needs the unsmoothed elevation
        // for the top of each column.
        smoothed = elevation->clone();
        const double spacing = m_grid->nodeSpacingH();
        // The radius becomes a whole number of nodes, at least 1 for a radius of 0: radius 100 at
        // spacing 25 gives 4.5, cut to 4, plus 1 = 5.
        smoothed->smooth_masked(static_cast<int>(radius / spacing + 0.5) + 1, cover);
    }

    // Filled with zeros first, so that a node without a given depth lies at the top of its column.
    auto list = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(m_nodeCountZ));
    list->fill(0.0f);
    if (layout == Layout::GivenDepths && depths)
        for (uint64_t k = 0; k < std::min<uint64_t>(list->length, depths->length); ++k) list->m_data[k] = depths->m_data[k];
    double lowestZ = 1e10;
    double highestZ = -1e10;
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j) {
            // Nodes without ray coverage are skipped, so this loop makes no column for them and
            // they do not affect MinZ and MaxZ.
            if (!cover->get(i, j)) continue;
            // A marine model starts at the water bottom, with elevation 0 as the water surface: a
            // water depth of 80 gives a top of -80.
            const double top = marine ? -waterDepth->get(i, j) : elevation->get(i, j);
            if (layout == Layout::BottomElevation) {
                // The list is worked out again at each node, because the thickness changes with
                // the top. For GivenDepths it stays as filled above.
                Tools_VNS::depth_ratio(list, ratio, top - bottom);
            } else if (layout == Layout::SmoothedSurface) {
                // Thickness is at least 200. A top of 500 over a smoothed surface of 480 gives 320
                // with a pushDown of 300; a pushDown of 100 would give 120 and is raised to 200.
                Tools_VNS::depth_ratio(list, ratio, std::max(200.0, top - (smoothed->get(i, j) - pushDown)));
            }
            float* column = nodeZ->trace_pointer(i, j);
            for (int32_t k = 0; k < m_nodeCountZ; ++k) {
                // The range is taken from the rounded float, so MinZ and MaxZ agree with the
                // values held in the columns.
                const float z = static_cast<float>(top - list->m_data[k]);
                column[k] = z;
                lowestZ = std::min<double>(lowestZ, z);
                highestZ = std::max<double>(highestZ, z);
            }
        }

    if (layout != Layout::GivenDepths) water_set();
    m_description->value_set_bool(Hdr::MarineNodeLayout, marine);
    m_description->value_set_double("MinZ", lowestZ);
    m_description->value_set_double("MaxZ", highestZ);
    if (layout == Layout::GivenDepths) water_set();
    // A file that could not be written is named by saveFailure for the
    // creator; nothing is written after it.
    if (!m_saveFailed && Model_Base::save()) static_cast<void>(threeD_saveAll());
    if (layout == Layout::BottomElevation) geom_replaceModelColumns("TomoVNS::TomoVNS C");
    if (layout == Layout::SmoothedSurface) geom_replaceModelColumns("TomoVNS::TomoVNS B");
}

// Copies by writing the model into a buffer and constructing a new one from it, so the copy goes
// the same way as any model built from a buffer.
std::shared_ptr<TomoVNS> TomoVNS::clone(bool slownessAndNodeZOnly, bool withGeometryTables)
{
    // The selection is a member, so it is cleared at each call; otherwise a restricted copy would
    // also restrict the full copy made after it.
    m_threeDSelection.clear();
    if (slownessAndNodeZOnly) m_threeDSelection = {Hdr::Slowness, Hdr::NodeZ};
    auto buffer = std::make_shared<Buffer>(1000000);
    // Room for the arrays at once: a buffer that grows array by array copies
    // (and zero-fills) what it holds at each step.
    uint64_t room = 1000000 + static_cast<uint64_t>(std::max<int64_t>(0, memory_base()));
    if (m_threeDSelection.empty()) {
        room += static_cast<uint64_t>(memory_size());
    } else {
        // Counts only the selected arrays the model holds, and the decimated ones in addition. The
        // sum is just an estimate for reserving room.
        for (const auto& name : m_threeDSelection) {
            const auto found = m_threeD.find(name);
            if (found != m_threeD.end() && found->second) room += static_cast<uint64_t>(found->second->memory_bytes());
        }
        for (const auto& kv : m_decimatedArrays)
            if (kv.second) room += static_cast<uint64_t>(kv.second->memory_bytes());
    }
    buffer->ensureSize(room);
    serialize(buffer, withGeometryTables);
    // Writing leaves the position at the end, and the constructor reads from the position on, so
    // it goes back to the start.
    buffer->m_position = 0;
    return std::make_shared<TomoVNS>(buffer);
}

std::vector<std::string> TomoVNS::layer_names()
{
    // The cache counts as current when it has one name per layer. Changed NodeZ values do not show
    // in that test, so code that alters them has to clear m_layerNames.
    if (static_cast<int64_t>(m_layerNames.size()) == m_nodeCountZ) return m_layerNames;
    m_layerNames.clear();
    const auto nodeZ = threeD_Get(Hdr::NodeZ);
    const int32_t nz = std::min(m_nodeCountZ, nodeZ->length3());
    double lowest = 1e30, highest = -1e30;
    for (int32_t i = 0; i < nodeZ->length1(); ++i)
        for (int32_t j = 0; j < nodeZ->length2(); ++j)
            if (const float* column = nodeZ->trace_if_present(i, j))
                for (int32_t k = 0; k < nz; ++k) {
                    lowest = std::min(lowest, double(column[k]));
                    highest = std::max(highest, double(column[k]));
                }
    // With no column at all lowest stays above highest, and both limits are stored as 0.
    m_lowestNodeZ = lowest <= highest ? lowest : 0.0;
    m_highestNodeZ = lowest <= highest ? highest : 0.0;
    for (int32_t k = 0; k < m_nodeCountZ; ++k) {
        double lo = 1e30;
        double hi = -1e30;
        if (k < nz)
            for (int32_t i = 0; i < nodeZ->length1(); ++i)
                for (int32_t j = 0; j < nodeZ->length2(); ++j) {
                    const float* column = nodeZ->trace_if_present(i, j);
                    if (!column) continue;
                    // Depth is measured from the column's own first node. Columns 100, 90, 80 and
                    // 120, 105, 85 have depths 20 and 35 at k = 2, which gives the name "3-(20 to
                    // 35)".
                    const double depth = double(column[0]) - double(column[k]);
                    lo = std::min(lo, depth);
                    hi = std::max(hi, depth);
                }
        // No NodeZ column at all: the layer's depths read as 0.
        if (lo > hi) lo = hi = 0.0;
        m_layerNames.push_back(format_c("%d-(%d to %d)", k + 1, roundedDepth(lo), roundedDepth(hi)));
    }
    return m_layerNames;
}

// ============================================================================
// Slots of Model_Base
// ============================================================================

bool TomoVNS::vertical_profile(const std::string&, double, double, double, double&,
                               const std::shared_ptr<Array_Double_1D>&)
{
    // This model offers no profile through this slot; the output arguments stay as the caller
    // passed them.
    return false;
}

// The cross sections are in tomovns_points.cpp.

// ============================================================================
// Decimated arrays
// ============================================================================

void TomoVNS::reportOnce(std::atomic<bool>& flag, const std::string& message, int line)
{
    // exchange sets the flag and returns its old value in one step, so of several threads just one
    // reports. Both decimation methods pass the same flag and therefore share a single message.
    if (flag.exchange(true)) return;
    ErrorReporter::instance().report(message, line, kSource);
}

std::shared_ptr<Array_Bool_2D> TomoVNS::decimated_coverage(int32_t decimation)
{
    Lock lock(m_mutex);
    // Looked up by the decimation as given, not by the limited value d. A kept result does not
    // follow later changes of the ray coverage.
    const auto found = m_decimatedCoverage.find(decimation);
    if (found != m_decimatedCoverage.end() && found->second) return found->second;
    if (decimation < 2) reportOnce(m_reportedDecimation, "decimation < 2", __LINE__);
    // Limited to 1 because d is a divisor below; a decimation of 0 or less thus works at full
    // resolution.
    const int32_t d = std::max(1, decimation);
    const int32_t nx = m_grid ? m_grid->nodeCountX() : 1;
    const int32_t ny = m_grid ? m_grid->nodeCountY() : 1;
    // 101 nodes with d = 4 give 25 + 2 = 27 entries, while the highest index used is 100 / 4 = 25.
    // Without a grid the array is small and entirely false.
    auto flags = std::make_shared<Array_Bool_2D>(nx / d + 2, ny / d + 2);
    flags->fill(false);
    if (m_grid) {
        const auto cover = m_grid->array_bool(Hdr::RayPath_Coverage, false);
        for (int32_t i = 0; i < nx; ++i)
            for (int32_t j = 0; j < ny; ++j)
                if (cover->get(i, j)) flags->set(i / d, j / d, true);
    }
    m_decimatedCoverage[decimation] = flags;
    return flags;
}

std::shared_ptr<Partial3D_Float> TomoVNS::decimated_array(int32_t decimation, const std::string& name)
{
    Lock lock(m_mutex);
    if (decimation < 2) {
        reportOnce(m_reportedDecimation, "decimation < 2", __LINE__);
        // Hands out the full array itself, so changes made by the caller are changes to the model.
        return threeD_Get(name);
    }
    // Derived from the decimated slowness at each request and not kept, so it cannot fall behind
    // it. The nested call takes m_mutex a second time, which the recursive mutex permits.
    if (name == Hdr::Velocity) return decimated_array(decimation, Hdr::Slowness)->clone_reciprocal_1000();
    // A reference into the map, so assigning to it below also stores the array. It stays valid
    // because inserting into a std::map does not move its entries.
    auto& array = m_decimatedArrays[{decimation, name}];
    if (array) return array;
    const auto flags = decimated_coverage(decimation);
    array = Partial3D_Float::create(flags->length1, flags->length2, m_nodeCountZ);
    for (int32_t i = 0; i < flags->length1; ++i)
        for (int32_t j = 0; j < flags->length2; ++j)
            if (flags->get(i, j)) array->trace_pointer(i, j);
    return array;
}

// ============================================================================
// Vertical time
// ============================================================================

bool TomoVNS::vertical_time(double x, double y, double depth, float& time)
{
    // Set first, so a point outside the grid returns false with a time of 0. The work columns and
    // the resampling plan are members, so two calls on one model must not overlap.
    time = 0.0f;
    if (!m_grid) return false;
    // The grid keeps the located point, and column_get below gets no coordinates but works from
    // it. No other point may be located in between.
    m_grid->locate(x, y);
    if (!m_grid->location().inside) return false;
    const uint64_t nz = static_cast<uint64_t>(std::max(1, m_nodeCountZ));
    // The work columns only grow, so repeated calls with the same node count allocate nothing for
    // them.
    if (!m_columnNodeZ || m_columnNodeZ->length < nz) {
        m_columnNodeZ = std::make_shared<Array_Float_1D>(nz);
        m_columnNodeZ->fill(0.0f);
    }
    if (!m_columnSlowness || m_columnSlowness->length < nz) {
        m_columnSlowness = std::make_shared<Array_Float_1D>(nz);
        m_columnSlowness->fill(0.0f);
    }
    const float surface = grid_value(Hdr::Elevation, x, y);
    column_get(threeD_Get(Hdr::NodeZ), m_columnNodeZ->m_data, false);
    column_get(threeD_Get(Hdr::Slowness), m_columnSlowness->m_data, false);
    // The plan reads exactly the node count (the work columns may be longer
    // when a model of more nodes came first).
    auto nodes = m_columnNodeZ;
    if (m_columnNodeZ->length != nz) {
        nodes = std::make_shared<Array_Float_1D>(nz);
        std::copy(m_columnNodeZ->m_data, m_columnNodeZ->m_data + nz, nodes->m_data);
    }
    constexpr int32_t kSamples = 100;
    const float step = static_cast<float>(depth / kSamples);
    // Prepares, for each of the kSamples depths, two node indices and their weights. The loop
    // below reads them from the m_resample members.
    resample_setup(nodes, surface, step, kSamples);
    const float* s = m_columnSlowness->m_data;
    double sum = 0.0;
    float previous = 0.0f;
    for (int32_t h = 0; h < kSamples; ++h) {
        const float value = s[m_resampleIndexBelow->m_data[h]] * m_resampleWeightBelow->m_data[h] +
                            s[m_resampleIndexAbove->m_data[h]] * m_resampleWeightAbove->m_data[h];
        // Trapezoid rule: a depth of 200 gives steps of 2, so neighbouring slownesses 0.5 and 0.7
        // add 0.6 * 2 = 1.2. The first sample has no predecessor and only sets previous.
        if (h > 0) sum += (previous + value) * 0.5 * (depth / kSamples);
        previous = value;
    }
    time = static_cast<float>(sum);
    return true;
}

// ============================================================================
// Predicted picks of a gather
// ============================================================================

void TomoVNS::gather_PredictedPicks_VNS(const std::shared_ptr<Gather>& gather, const std::string& name,
                                        bool shotResidual, bool stationResidual, bool withHTI,
                                        double spacingFactor, bool fillGaps, bool zeroUnpredicted)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!gather || gather->traceCount() == 0) return;
    using Clock = std::chrono::steady_clock;
    const auto micros = [](Clock::time_point a, Clock::time_point b) {
        return static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(b - a).count());
    };
    Clock::time_point mark = Clock::now();

    // One profile serves all traces, and profile_build fills it again for each. If none can be
    // made, the headers are left untouched.
    const std::shared_ptr<VNS_Profile_Base> profile = profile_create(2, spacingFactor);
    if (!profile) return;
    profile->Marine = m_marineNodeLayout;

    const int32_t hTime = GatherDictionary::findIndex(gather, Hdr::Trace, name, 6);
    const int32_t hDepth = GatherDictionary::findIndex(gather, Hdr::Trace, "MaxDepth", 6);
    int32_t hShotResidual = Gather::kNoIndex;
    int32_t hStationResidual = Gather::kNoIndex;
    {
        // The gather is locked just for the two lookups, and after the model's own mutex. Code
        // that needs both locks has to take them in this order to avoid a deadlock.
        std::lock_guard<std::recursive_mutex> gatherLock(gather->m_mutex);
        if (shotResidual) hShotResidual = gather->headerIndex(Hdr::Shot, "VNS_Residual");
        if (stationResidual) hStationResidual = gather->headerIndex(Hdr::Station, "VNS_Residual");
    }
    // Residuals of 200 or more in size are left out, and so is one that is not a number, because
    // both comparisons fail for it.
    const auto usable = [](double r) { return r > -200.0 && r < 200.0; };
    Clock::time_point now = Clock::now();
    m_gppTimePrep += micros(mark, now);
    mark = now;

    Gather_Iterator it(gather);
    while (it.next()) {
        const std::shared_ptr<Trace>& trace = it.m_trace;
        const bool ok = profile_build(profile, it.m_shotEasting, it.m_shotNorthing, it.m_stationEasting,
                                      it.m_stationNorthing, false, withHTI, fillGaps);
        now = Clock::now();
        m_gppTimePopulateProfile += micros(mark, now);
        mark = now;
        // Done before any of the skips below, so a trace without a prediction ends with 0. When
        // the flag is off, such a trace keeps the values it had.
        if (zeroUnpredicted) {
            trace->setHeader(hTime, 0.0);
            trace->setHeader(hDepth, 0.0);
        }
        if (!ok) continue;
        // Applied after the profile is built and before the shot is fired, so the times of the
        // shot include it.
        if (withHTI) profile->apply_HTI();
        // Sources and receivers are placed at elevation minus depth: 350 with a depth of 12 gives
        // 338.
        profile->fireShot(static_cast<float>(it.m_shotElevation - it.m_shotDepth));
        now = Clock::now();
        m_gppTimeFireShot += micros(mark, now);
        mark = now;
        // Only prints the state of the profile; the trace still goes on unless FireState is 3.
        if (m_marineNodeLayout && !profile->MarineShotValid) {
            VNS_Profile_Base* p = profile.get();
            std::cout << "  \n";
            std::cout << "gather_PredictedPicks_VNS  DirectThroughWater " << p->DirectThroughWater
                      << " DirectWaterTime " << p->DirectWaterTime << " MaxValidX " << p->MaxValidX << "\n";
            std::cout << "gather_PredictedPicks_VNS  ReceiverWorldZ " << p->ReceiverWorldZ << " ShotWorldZ "
                      << p->ShotWorldZ << " ReceiverTime " << p->ReceiverTime << " Offset " << p->Offset << "\n";
            std::cout << "gather_PredictedPicks_VNS  MarineShotValid " << p->MarineShotValid
                      << " FirstMarineColumn " << p->FirstMarineColumn << " LastMarineColumn "
                      << p->LastMarineColumn << " Valid " << p->Valid << "\n";
            std::cout << "gather_PredictedPicks_VNS  p->top_node_z(0) " << p->top_node_z(0)
                      << " p->top_node_z(p->MaxValidX) " << p->top_node_z(p->MaxValidX) << " p->water_depth_z(0) "
                      << p->water_depth_z(0) << " p->water_depth_z(p->MaxValidX) "
                      << p->water_depth_z(p->MaxValidX) << std::endl;
        }
        if (profile->FireState == 3) continue;
        // Needs the times of the shot fired above, so the order of the two calls is fixed.
        profile->setReceiver(static_cast<float>(it.m_stationElevation - it.m_stationDepth));
        now = Clock::now();
        m_gppTimeSetReceiver += micros(mark, now);
        mark = now;
        // Times from 99999 up count as no arrival, and the trace is skipped before a header is
        // written.
        if (profile->ReceiverTime >= 99999.0) continue;
        // Residuals are subtracted one after the other: 850 with a station residual of 12 and a
        // shot residual of -5 gives 838, then 843. An unusable residual leaves the time as it is.
        double t = profile->ReceiverTime;
        if (hStationResidual != Gather::kNoIndex) {
            const double r = trace->getHeader(hStationResidual);
            if (usable(r)) t -= r;
        }
        if (hShotResidual != Gather::kNoIndex) {
            const double r = trace->getHeader(hShotResidual);
            if (usable(r)) t -= r;
        }
        trace->setHeader(hTime, t);
        trace->setHeader(hDepth, profile->MaxDepth);
    }
}

}  // namespace Tarnwick
