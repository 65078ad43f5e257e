#pragma once

#include "data/Shared/rootpath.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class Array_Float_1D;
class Array_Float_2D;
class Array_I64_1D;
class InterpSegy3D;
class Interpolator3D;
class ModelGrid;
class Model_DT;
class SWI_Inversion_Results_Collection;
class SWI_Model;
class UpholeSurvey;
class Partial3D_Float;
class Polygon;
class RootPath;
class Table;
class TomoVNS;
class VerticalProfile_Collection;

// ---- per-layer work records -----------------------------------------------------------
// Each worker reads and writes only layer `layer` of its arrays, in columns
// that exist before the workers start; none saves anything.

// Replaces low-count nodes (interpolation grid value above 0.1, or Count
// below 10) of one layer by values interpolated from the others.
struct VNS_InterpolateUsingGrid_Thread {
    std::shared_ptr<TomoVNS> model;
    std::string arrayName;
    std::string gridName;
    bool edge = false;
    int32_t layer = 0;
    void run();
};

struct VNS_PolygonEditTask {
    std::shared_ptr<TomoVNS> model;
    std::string arrayName;
    int32_t layer = 0;
    bool modifyInside = false;
    bool modifyOutside = false;
    // The worker's own copy.
    std::shared_ptr<Polygon> polygon;
};

struct VNS_SmoothTask {
    std::shared_ptr<TomoVNS> model;
    std::string arrayName;
    int32_t layer = 0;
    int32_t nz = 0;
    // Columns; 0 means no work.
    int32_t radius = 0;
};

struct VNS_Smooth3DTask {
    std::shared_ptr<TomoVNS> model;
    int32_t layer = 0;
    int32_t verticalRadius = 0;
    int32_t horizontalRadius = 0;
    float verticalScale = 1.0f;
    // Read only (a copy taken before any worker starts) and the live array.
    std::shared_ptr<Partial3D_Float> source;
    std::shared_ptr<Partial3D_Float> target;
};

struct VNS_SmoothWeightedTask {
    std::shared_ptr<TomoVNS> model;
    std::string arrayName;
    int32_t layer = 0;
    int32_t nz = 0;
    std::shared_ptr<Partial3D_Float> weights;
    // Nodes whose mask value is 0.5 or more take no part; may be null.
    std::shared_ptr<Partial3D_Float> mask;
    int32_t radius = 0;
};

// How the plane dispatchers start their threads. `hardware` 0 asks the
// machine; `refuseStart` (tests) makes the start of a plane's thread fail.
struct VNS_Dispatch {
    int32_t hardware = 0;
    // Replaces the machine's reported thread count when set (tests: 0).
    std::function<unsigned()> machine;
    std::function<bool(int32_t plane)> refuseStart;
};

// One worker of Tools_VNS::blend_SWI: the columns with (i + j) mod count
// equal to index, with its own copies of the results and of the grid.
struct VNS_BlendSWI_Thread {
    std::shared_ptr<TomoVNS> model;
    int32_t index = 0;
    int32_t count = 1;
    double unitFactor = 1.0;
    double maxDepth = 0.0;
    std::shared_ptr<SWI_Inversion_Results_Collection> results;
    std::shared_ptr<ModelGrid> grid;
    std::shared_ptr<Partial3D_Float> slowness;
    std::shared_ptr<Partial3D_Float> nodeZ;
    std::shared_ptr<Array_Float_2D> elevation;
    void run();
};

// The VNS model tools: free operations on a model (or on its inputs). They
// print progress on lines beginning "Tools_VNS::" and the operation's name.
// Those that store arrays, grids or columns answer false when a file could
// not be written (saveFailure of the model names it); one that has nothing
// to change writes nothing and answers true.
namespace Tools_VNS {

// Node depths below the top of a column: with n entries (nothing for n < 3),
// depth[0] = 0, intervals growing linearly so that the last is r = max(1,
// ratio) times the first, and depth[n - 1] = max(10, totalDepth).
void depth_ratio(const std::shared_ptr<Array_Float_1D>& depths, double ratio, double totalDepth);
// Node depths from spacing `top` growing in steps of 0.05 until the spacing
// of the first node deeper than max(maxDepth, 4 bottom) is at least bottom.
std::shared_ptr<Array_Float_1D> depth_linear(double top, double bottom, double maxDepth);
// Velocities linear in depth from the top velocity (100 .. 30000) to
// min(50000, max(1.2 top, bottom)) at the last depth; five zeros (reported)
// without two depths.
std::shared_ptr<Array_Float_1D> velocity_linear(double topVelocity, double bottomVelocity,
                                                const std::shared_ptr<Array_Float_1D>& depths);

// ---- intermediate datum and statics ---------------------------------------------------
// The elevation where each column's velocity first reaches `velocity`, as the
// grid "Datum_Intermediate" and the tables' column of that name, all saved;
// false for a null model or when a file could not be written.
[[nodiscard]] bool compute_intermediate_datum(const std::shared_ptr<TomoVNS>& model, double velocity);
// One table: "Time_Intermediate" = vertical time from the top to the
// intermediate datum; the output column the time (timeOnly) or the statics
// to the final datum at the replacement velocity. Rows off the grid or
// without their four node columns keep their cells (counted in one line).
bool computeStatics_table(const std::shared_ptr<TomoVNS>& model, const std::string& finalDatum,
                          const std::string& intermediateDatum, const std::string& output, bool applyResidual,
                          double residualScalar, double replacementVelocity, bool timeOnly,
                          const std::shared_ptr<Table>& table);
// Shot table, then station table; with tie the output column is shifted to
// the tie average (rows -999 .. 1999). Saves both columns: false also when
// one could not be written.
bool computeStatics(const std::shared_ptr<TomoVNS>& model, const std::string& finalDatum,
                    const std::string& intermediateDatum, const std::string& output, bool tie, double tieAverage,
                    bool applyResidual, double residualScalar, double replacementVelocity, bool timeOnly);

// ---- layer workers and checks ------------------------------------------------------
void polygonEditLayer(VNS_PolygonEditTask& task);
void smoothLayer(VNS_SmoothTask& task);
void smooth3DLayer(VNS_Smooth3DTask& task);
void smoothLayerWeighted(VNS_SmoothWeightedTask& task);
// One line per layer holding covered nodes flagged interpolated (above 0.5)
// whose Count is 10 or more.
void check_counts(const std::shared_ptr<TomoVNS>& model, const std::string& label);
// Per layer, the sum of "Count" over the covered columns (truncated after
// each addition).
std::shared_ptr<Array_I64_1D> count_by_layer(const std::shared_ptr<TomoVNS>& model);
// Prints the first column of each stored array that breaks "one column at
// every covered node and none elsewhere".
void checkCoverageArrayConsistency(const std::shared_ptr<TomoVNS>& model);
// False at the first breach ("allocation error", reported once per model
// object and array name).
bool checkAllocation(const std::shared_ptr<TomoVNS>& model, const std::string& name);
std::shared_ptr<VerticalProfile_Collection> make_profile_collection(const std::string& name, const RootPath& path,
                                                                    int32_t sampleCount, double spacing);

// ---- plane dispatch ----------------------------------------------------------------
// Threads per batch: the hardware count clamped to 2 .. 16.
int32_t batch_threads(int32_t hardware);
// The planes of each batch, in order (an empty last batch when nz is a
// multiple of the thread count).
std::vector<std::vector<int32_t>> batch_planes(int32_t nz, int32_t threads);
// Radius of plane p of the horizontal smoothers: max(0, 3 - p) + the radius
// running from `top` to `bottom` over the nz planes.
int32_t smoothing_radius(int32_t plane, int32_t nz, int32_t top, int32_t bottom);

void update_InterpolateUsingGrid(const std::shared_ptr<TomoVNS>& model, const std::string& name,
                                 const std::string& gridName, bool edge, const VNS_Dispatch& dispatch = {});
void update_SmoothH_Weighted(const std::shared_ptr<TomoVNS>& model, int32_t radiusTop, int32_t radiusBottom,
                             const std::string& name, const std::string& weightName, bool useMask,
                             const VNS_Dispatch& dispatch = {});
[[nodiscard]] bool update_SmoothRadius(const std::shared_ptr<TomoVNS>& model, int32_t radiusTop, int32_t radiusBottom,
                                       const std::string& name, const VNS_Dispatch& dispatch = {});
[[nodiscard]] bool update_SmoothV(const std::shared_ptr<TomoVNS>& model, const std::string& name,
                                  int32_t verticalRadius, int32_t horizontalRadius, float strength,
                                  const VNS_Dispatch& dispatch = {});
[[nodiscard]] bool update_PolygonEdit(const std::shared_ptr<TomoVNS>& model, bool modifyInside, bool modifyOutside,
                                      const std::shared_ptr<Polygon>& polygon, const std::string& name,
                                      int32_t topLayer, int32_t bottomLayer, const VNS_Dispatch& dispatch = {});

// ---- residual correction and layer edits ---------------------------------------------
// "Velocity" names "Slowness" throughout; layers top .. bottom clipped to
// the model. A polygon is honoured only when use is set and it is given.
// Scales the slowness of nodes 0 .. min(nz - 1, max(deepest, 2)) so that
// the vertical time follows the tables' "VNS_Residual" (clamped to +-25);
// one grid thread per node, joined. Stores the grid "ResidChange" and saves
// the model: false when that save failed (`saveFailure` names the file);
// true when there was nothing to change.
[[nodiscard]] bool residual_error(const std::shared_ptr<TomoVNS>& model, int32_t deepestLayer, const VNS_Dispatch& dispatch = {});
[[nodiscard]] bool update_SetLayers(const std::shared_ptr<TomoVNS>& model, bool usePolygon,
                                    const std::shared_ptr<Polygon>& polygon, const std::string& name, int32_t topLayer,
                                    double valueTop, int32_t bottomLayer, double valueBottom);
[[nodiscard]] bool update_SetLayerVelocity(const std::shared_ptr<TomoVNS>& model, int32_t topLayer, double velocityTop,
                                           int32_t bottomLayer, double velocityBottom);
// Velocity as a function of node elevation; saves nothing.
void update_SetVel_Elev(const std::shared_ptr<TomoVNS>& model, double topElevation, double topVelocity,
                        double bottomElevation, double bottomVelocity);
[[nodiscard]] bool update_SmoothH(const std::shared_ptr<TomoVNS>& model, bool usePolygon,
                                  const std::shared_ptr<Polygon>& polygon, const std::string& name, int32_t topLayer,
                                  int32_t radiusTop, int32_t bottomLayer, int32_t radiusBottom, bool toDeepest);
[[nodiscard]] bool update_SmoothVLayers(const std::shared_ptr<TomoVNS>& model, bool usePolygon,
                                        const std::shared_ptr<Polygon>& polygon, const std::string& name,
                                        int32_t topLayer, int32_t bottomLayer, int32_t radius, float strength);

// ---- blends ---------------------------------------------------------------------------
// Threads of blend_SWI: the hardware count limited to 1 .. 64.
int32_t blend_threads(const VNS_Dispatch& dispatch);
// Nodes less than maxDepth below the surface take 1000 / (v u) from the
// surface-wave velocity v at depth / u (u 3.2808 for a model in feet).
// Saves "Slowness".
[[nodiscard]] bool blend_SWI(const std::shared_ptr<TomoVNS>& model, const std::shared_ptr<SWI_Model>& swi,
                             const std::shared_ptr<SWI_Inversion_Results_Collection>& results, double maxDepth,
                             const VNS_Dispatch& dispatch = {});
// Nodes 0 .. max(1, lastNode) from the survey's blended velocities.
[[nodiscard]] bool blend_UpholeSurvey(const std::shared_ptr<TomoVNS>& model,
                                      const std::shared_ptr<UpholeSurvey>& survey, int32_t lastNode, double radius);
// "BlendFunction" = the weight of the delay-time layer holding each node
// (weights: weathering first, one per refractor).
[[nodiscard]] bool blend_UseDT(const std::shared_ptr<TomoVNS>& model, const std::shared_ptr<Model_DT>& dt,
                               const std::vector<double>& weights, bool inside, bool outside,
                               const std::shared_ptr<Polygon>& polygon);
// The refractor's anisotropy grids into "Anisotropy_Percent" and
// "Anisotropy_Azimuth" (kept in memory only).
[[nodiscard]] bool importDelayTimeAnisotropy(const std::shared_ptr<TomoVNS>& model, const std::shared_ptr<Model_DT>& dt,
                                             int32_t refractor);

// ---- conversions -----------------------------------------------------------------------
// A velocity, slowness or density a node can hold: finite and above 0. A
// value that is not (1000 / 0, the log of 0, a missing grid) keeps the node
// as it was, here and in the volume imports.
inline bool usable_value(double value) { return value > 0.0 && value <= std::numeric_limits<float>::max(); }
// "Density" = alpha V^beta (kept in memory; saves the listed arrays).
[[nodiscard]] bool computeDensityUsingGardner(const std::shared_ptr<TomoVNS>& model, double alpha, double beta);
// Blend fractions per node from four (node, percent) controls; the first
// sits at node 0 and the last at node nz - 1.
std::vector<float> gardner_fractions(int32_t nz, const int32_t nodes[4], const double percents[4]);
// Slowness blended towards Gardner's from "Density" by the fractions. The
// conversions here write only usable values (`usable_value`); the count of
// nodes kept is printed once.
[[nodiscard]] bool computeSlownessUsingGardner(const std::shared_ptr<TomoVNS>& model, double alpha, double beta,
                                               const int32_t nodes[4], const double percents[4]);
[[nodiscard]] bool computeGardnerAlphaBeta(const std::shared_ptr<TomoVNS>& model, double initialBeta, double minAlpha,
                                           double maxAlpha, double minBeta, double maxBeta, const std::string& suffix);
// Mode 0 all nodes, 1 only above the first refractor, 2 only below it. A
// delay-time model without refractors changes nothing.
[[nodiscard]] bool computeSlownessUsingDT(const std::shared_ptr<TomoVNS>& model, const std::shared_ptr<Model_DT>& dt,
                                          int32_t horizontal, int32_t vertical, int32_t mode);
// The next three save nothing (the caller saves the listed arrays).
void shear_ab(const std::shared_ptr<TomoVNS>& model, const std::string& pName, const std::string& sName,
              const std::string& alphaName, const std::string& betaName);
void poissonsRatio(const std::shared_ptr<TomoVNS>& model, const std::string& pName, const std::string& sName,
                   float minimum, float maximum);
void shearRatio(const std::shared_ptr<TomoVNS>& model, const std::string& pName, const std::string& sName,
                const std::string& outputName);

// ---- tomography update steps (none saves) ----------------------------------------------
void update_applyChange(const std::shared_ptr<TomoVNS>& model, double changeLimitPercent, bool apply);
void update_slope(const std::shared_ptr<TomoVNS>& model);
void update_forceIncrease(const std::shared_ptr<TomoVNS>& model, float ratio, int32_t firstNode);
void update_clampBottom(const std::shared_ptr<TomoVNS>& model);
void vertical_warp(const std::shared_ptr<TomoVNS>& model, double bottomPercent, double topPercent);

// ---- update from statics (does not save) -------------------------------------------------
void update_UsingStatics(const std::shared_ptr<TomoVNS>& model, double scalar, const std::string& column,
                         const std::shared_ptr<Table>& shots, const std::shared_ptr<Table>& stations,
                         double depthLimit, double percent, int32_t radius, bool removeAverage, double minVelocity,
                         double maxVelocity);

// ---- profile exports -------------------------------------------------------------------
// False (with a report) when nothing could be written.
[[nodiscard]] bool export_profiles(const std::shared_ptr<TomoVNS>& model, const RootPath& path, double spacing,
                     double depthInterval);
[[nodiscard]] bool export_profiles_Marine(const std::shared_ptr<TomoVNS>& model, const RootPath& path, double spacing,
                            double depthInterval);
// "<model folder>/VerticalProfiles/<name>"; a name that is not a single path
// component is refused with a report.
[[nodiscard]] bool export_profileCollection(const std::shared_ptr<TomoVNS>& model, const std::string& name, double spacing);
[[nodiscard]] bool export_profileCollection_Marine(const std::shared_ptr<TomoVNS>& model, const std::string& name,
                                     double spacing);

// ---- volume imports and synthetic upholes (tools_vns_import.cpp) -----------------
// Layers first .. last (clamped into the node layers) of the attribute from
// the SEG-Y interpolator at the layers' node elevations; "Velocity" is
// written as 1000 / value into "Slowness" (a value that is not above 0 or not
// finite keeps the node). "InterpFold" and "InterpWeight" are zeroed; saves
// the model and the array. False (nothing written) without a model, grid or
// interpolator, and when a file could not be written.
[[nodiscard]] bool importSegyVolume(const std::shared_ptr<TomoVNS>& model, const std::string& name,
                                    const std::shared_ptr<InterpSegy3D>& interpolator, int32_t firstLayer,
                                    int32_t lastLayer);
// Nodes of the layers layer1 .. layer2 of every covered column from the 3-D
// interpolator, into the named array; saves it.
[[nodiscard]] bool interpolate3D(const std::shared_ptr<TomoVNS>& model, const std::string& name,
                                 const std::shared_ptr<Interpolator3D>& interpolator, int32_t layer1, int32_t layer2);
// Nodes no deeper (above) or no shallower (below) than `depth` below the top
// node; "Velocity" as 1000 / max(100, v) into "Slowness". Saves the array.
[[nodiscard]] bool interpolate3D(const std::shared_ptr<TomoVNS>& model, const std::string& name,
                                 const std::shared_ptr<Interpolator3D>& interpolator, bool above, bool below,
                                 double depth);
// Every node (the depth form with both sides and depth 0).
[[nodiscard]] bool importGravityVolume(const std::shared_ptr<TomoVNS>& model, const std::string& name,
                                       const std::shared_ptr<Interpolator3D>& interpolator);
// Vertical times through the model at jittered locations of a square lattice
// of the given spacing over the live shots and stations, from the start to
// the final depth in jittered steps, with noise in [-1.5 r, 0.5 r): per
// location "x,y", then "depth,time" lines and an empty line. False when
// nothing could be written (bad spacing, too many locations, file refused).
bool generateSyntheticUphole(const std::shared_ptr<TomoVNS>& model, const RootPath& path, double spacing,
                             double startDepth, double finalDepth, double interval, double randomization);
// The same locations as "%d,%d,%f,%f,%f" lines: x, y, surface elevation,
// depth, time.
bool generateSyntheticUphole_XYZDT(const std::shared_ptr<TomoVNS>& model, const RootPath& path, double spacing,
                                   double startDepth, double finalDepth, double interval, double randomization);

}  // namespace Tools_VNS

}  // namespace Tarnwick
