#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Tarnwick {

class AANS_Model;
class Array_Bool_2D;
class Array_Float_2D;
class Array_I64_1D;
class InterpSegy3D;
class Interpolator3D;
class Model_DT;
class ModelGrid;
class Partial3D_Float;
class Polygon;
class SWI_Inversion_Results_Collection;
class SWI_Model;
class UpholeSurvey;
class Table;

// One depth level of a polygon edit: the covered nodes on the edited side of
// the polygon take the values interpolated from the other side.
struct AANS_PolygonEdit_Thread {
    std::shared_ptr<AANS_Model> m_model;
    std::string m_name;
    int32_t m_level = 0;
    bool m_editInside = false;
    bool m_editOutside = false;
    // The thread's own copy (the inside test caches vertex arrays).
    std::shared_ptr<Polygon> m_polygon;
    void run();
};

// One depth level of the three-dimensional smoothing: reads the snapshot,
// writes level m_level of the array.
struct AANS_Smooth3D_Thread {
    std::shared_ptr<AANS_Model> m_model;
    std::string m_name;
    int32_t m_level = 0;
    int32_t m_verticalHalfWidth = 0;
    int32_t m_horizontalHalfWidth = 0;
    float m_coupling = 1.0f;
    Partial3D_Float* m_snapshot = nullptr;
    Partial3D_Float* m_array = nullptr;
    // The coverage flags, fetched by the starter (the grid's array map has no
    // lock); the thread fetches them itself when not given.
    std::shared_ptr<Array_Bool_2D> m_coverage;
    void run();
};

// One depth level of the weighted horizontal smoothing.
struct AANS_SmoothRadius_Thread {
    std::shared_ptr<AANS_Model> m_model;
    std::string m_name;
    int32_t m_level = 0;
    int32_t m_nodeCountZ = 0;
    int32_t m_radiusTop = 0;
    int32_t m_radiusBottom = 0;
    Partial3D_Float* m_array = nullptr;
    Partial3D_Float* m_weights = nullptr;
    // The coverage flags, fetched by the starter (the grid's array map has no
    // lock); the thread fetches them itself when not given.
    std::shared_ptr<Array_Bool_2D> m_coverage;
    void run();
};

// One depth level of the gap filling between tomography passes.
struct AANS_InterpGrid_Thread {
    std::shared_ptr<AANS_Model> m_model;
    std::string m_name;
    std::string m_gridName;
    int32_t m_level = 0;
    bool m_edgeStabilisation = false;
    // The coverage flags, fetched by the starter (the grid's array map has no
    // lock); the thread fetches them itself when not given.
    std::shared_ptr<Array_Bool_2D> m_coverage;
    void run();
};

// One share of the surface-wave blend: thread m_index of m_count owns the grid
// nodes with (i + j) mod m_count = m_index and replaces their slowness above
// the depth limit by the surface-wave velocities.
struct AANS_BlendSWI_Thread {
    std::shared_ptr<AANS_Model> m_model;
    int32_t m_index = 0;
    int32_t m_count = 1;
    double m_lengthFactor = 1.0;
    double m_depthLimit = 0.0;
    // The thread's own copies: the collection keeps the profiles of its last
    // look-up, the grid its last location.
    std::shared_ptr<SWI_Inversion_Results_Collection> m_swi;
    std::shared_ptr<ModelGrid> m_grid;
    Partial3D_Float* m_slowness = nullptr;
    Array_Float_2D* m_elevation = nullptr;
    void run();
};

// The operations that modify an AANS model outside the ray tracing. No state:
// each takes the model as its first argument and works on it in place, on the
// caller's thread (the per-level tools join their threads before returning).
// The caller must not run them while another thread uses the model. An
// operation asked to write "Velocity" writes "Slowness".
class Tools_AANS {
public:
    // The operations that save the arrays answer false when a file could not
    // be written (saveFailure of the model names it); an edit refused or
    // with nothing to change writes nothing and answers true.

    // ---- polygon edits and smoothing ----------------------------------------------
    // Replaces, in every level, the covered nodes inside (and / or outside) the
    // polygon by the distance-weighted 7 x 7 mean of the grid interpolated from
    // the nodes on the other side; saves the 3-D arrays. A null polygon changes
    // nothing.
    [[nodiscard]] static bool update_PolygonEdit(const std::shared_ptr<AANS_Model>& model, bool editInside,
                                                 bool editOutside, const std::shared_ptr<Polygon>& polygon,
                                                 const std::string& name);
    // Layers top .. bottom (clamped) of every node with a column (inside the
    // polygon when asked and given) set to a ramp from the top value to the
    // bottom value; for "Velocity" the ramp is in slowness. Saves the arrays.
    // A velocity that is not a positive number is refused with a report.
    [[nodiscard]] static bool update_SetLayers(const std::shared_ptr<AANS_Model>& model, bool insidePolygon,
                                               const std::shared_ptr<Polygon>& polygon, const std::string& name,
                                               int32_t top, double valueTop, int32_t bottom, double valueBottom);
    // The same on "Slowness" from two velocities, without polygon; a single
    // layer takes the top value. Velocities not above 0 are refused.
    [[nodiscard]] static bool update_SetLayerVelocity(const std::shared_ptr<AANS_Model>& model, int32_t top,
                                                      double velocityTop, int32_t bottom, double velocityBottom);
    [[nodiscard]] static bool update_SmoothH(const std::shared_ptr<AANS_Model>& model, bool insidePolygon,
                                             const std::shared_ptr<Polygon>& polygon, const std::string& name,
                                             int32_t top, int32_t radiusTop, int32_t bottom, int32_t radiusBottom);
    [[nodiscard]] static bool update_SmoothV(const std::shared_ptr<AANS_Model>& model, bool insidePolygon,
                                             const std::shared_ptr<Polygon>& polygon, const std::string& name,
                                             int32_t top, int32_t bottom, int32_t radius, float strength);
    // Every level from a snapshot of the array, the levels shared out over
    // the threads of the process-wide worker pool (at most `maxThreads` of
    // them, the caller's included, when it is above 0); saves nothing. A
    // coupling not above 0 is raised to 1e-6.
    static void smooth3D(const std::shared_ptr<AANS_Model>& model, const std::string& name, int32_t verticalHalfWidth,
                         int32_t horizontalHalfWidth, float coupling, unsigned maxThreads = 0);
    // Weighted horizontal smoothing of every level, on at most min(hardware,
    // 16) (at least 2) threads of the worker pool at a time; `hardwareThreads`
    // above 0 replaces the machine's count. Saves nothing.
    static void update_SmoothRadius(const std::shared_ptr<AANS_Model>& model, int32_t radiusTop, int32_t radiusBottom,
                                    const std::string& name, const std::string& weightName,
                                    unsigned hardwareThreads = 0);
    // Prints the arrays whose columns disagree with the coverage flags.
    static void checkCoverageArrayConsistency(const std::shared_ptr<AANS_Model>& model);

    // ---- interpolation updates ------------------------------------------------------
    [[nodiscard]] static bool interpSegy3D(const std::shared_ptr<AANS_Model>& model, const std::string& name,
                                           const std::shared_ptr<InterpSegy3D>& interpolator, bool modifyAbove,
                                           bool modifyBelow, double modificationDepth);
    [[nodiscard]] static bool interpolate3D(const std::shared_ptr<AANS_Model>& model, const std::string& name,
                                            const std::shared_ptr<Interpolator3D>& interpolator, bool modifyAbove,
                                            bool modifyBelow, double modificationDepth);
    // "Slowness" from the layered velocities of a delay-time model; nothing
    // for a null model or one without refractor. Nodes whose layer velocity
    // is not a positive number keep their slowness (counted in one line).
    [[nodiscard]] static bool import_DelayTimeVelocity(const std::shared_ptr<AANS_Model>& model,
                                                       const std::shared_ptr<Model_DT>& dt, int32_t horizontalSmoothing,
                                                       int32_t verticalSmoothing);
    static void update_InterpolateUsingGrid(const std::shared_ptr<AANS_Model>& model, const std::string& name,
                                            const std::string& gridName, int32_t unused, bool edgeStabilisation,
                                            unsigned hardwareThreads = 0);
    // The total "Count" per level (at least 10 entries).
    static std::shared_ptr<Array_I64_1D> planar_hit_count(const std::shared_ptr<AANS_Model>& model);
    // "Datum_Intermediate" where the velocity is first reached going down,
    // as a grid and in both tables, all stored; false for a null model or
    // when a file could not be written.
    [[nodiscard]] static bool datum_atVelocity(const std::shared_ptr<AANS_Model>& model, double velocity);

    // ---- statics, increase and slope updates ----------------------------------------
    static void update_FromSums(const std::shared_ptr<AANS_Model>& model, double limit, bool apply);
    static void update_forceIncrease(const std::shared_ptr<AANS_Model>& model, float factor, int32_t firstLayer);
    static void update_slope(const std::shared_ptr<AANS_Model>& model);
    static void vertical_warp(const std::shared_ptr<AANS_Model>& model, double percentBottom, double percentTop);
    static void update_BottomNode(const std::shared_ptr<AANS_Model>& model);
    static void update_MinimumByDepth(const std::shared_ptr<AANS_Model>& model, const std::string& name, double d0,
                                      double m0, double d1, double m1);
    // "VerticalProfiles/<name>" of the model folder; a name that is not a
    // single path component, a sample count below 1 or a spacing not above 0
    // is refused with a report. False when the collection was refused or
    // could not be written.
    [[nodiscard]] static bool verticalProfiles_save(const std::shared_ptr<AANS_Model>& model, const std::string& name,
                                      int32_t samples, double spacing);
    static void update_UsingStatics(const std::shared_ptr<AANS_Model>& model, double scalar,
                                    const std::string& column, const std::shared_ptr<Table>& first,
                                    const std::shared_ptr<Table>& second, double updateDepth, double updatePercent,
                                    int32_t binSmoothing, bool removeAverage, double minimumVelocity,
                                    double maximumVelocity);

    // ---- blending -------------------------------------------------------------------
    // "BlendFunction" layer by layer from the refractor elevations of the
    // delay-time model: blendList[0] above refractor 1, blendList[n] between
    // refractors n and n + 1, blendList[count] below the deepest; smoothed and
    // saved. No model, no refractor or fewer than count + 1 entries change
    // nothing and save nothing (the short list is printed as one line).
    [[nodiscard]] static bool blend_DT(const std::shared_ptr<AANS_Model>& model, const std::shared_ptr<Model_DT>& dt,
                                       const std::vector<double>& blendList);
    // "Slowness" above the depth limit from the surface-wave velocities, the
    // covered nodes shared over max(1, hardware) threads ((i + j) mod n);
    // `hardwareThreads` above 0 replaces the machine's count. A thread that
    // cannot start has its share run on the caller. Saves the arrays.
    [[nodiscard]] static bool blend_SWI(const std::shared_ptr<AANS_Model>& model, const std::shared_ptr<SWI_Model>& swi,
                                        const std::shared_ptr<SWI_Inversion_Results_Collection>& inversion,
                                        double maximumDepth, unsigned hardwareThreads = 0);
    // Mixes the uphole velocities into "Slowness" above the maximum depth,
    // the fraction running from the surface fraction to the depth fraction.
    // Does not save.
    static void blend_UpholeSurvey(const std::shared_ptr<AANS_Model>& model, const std::shared_ptr<UpholeSurvey>& survey,
                                   double surfaceFraction, double maximumDepth, double depthFraction);
    // "BlendFunction" as a ramp in depth below the surface from the top value
    // at the top depth to the bottom value at the bottom depth, extended above
    // and below when asked; with a survey, scaled by its decaying weight.
    // Does not save.
    static void blend_simple(const std::shared_ptr<AANS_Model>& model, double topDepth, double topValue,
                             bool extendAbove, double bottomDepth, double bottomValue, bool extendBelow);
    static void blend_simple(const std::shared_ptr<AANS_Model>& model, double topDepth, double topValue,
                             bool extendAbove, double bottomDepth, double bottomValue, bool extendBelow,
                             const std::shared_ptr<UpholeSurvey>& survey, double radius);

    // ---- statics --------------------------------------------------------------------
    // Shot and station statics from the vertical slowness: time to the
    // intermediate datum ("Time_Intermediate"), replaced down to the final
    // datum at the replacement velocity, optional residual; gaps filled from
    // both tables, optionally tied to a mean (the tied column stored: false
    // when it could not be written).
    static bool computeStatics(const std::shared_ptr<AANS_Model>& model, const std::string& finalDatum,
                               const std::string& intermediateDatum, const std::string& statics, bool tie,
                               double tieValue, bool applyResidual, double residualScalar,
                               double replacementVelocity, bool timeOnly);
    static bool computeStatics_table(const std::shared_ptr<AANS_Model>& model, const std::string& finalDatum,
                                     const std::string& intermediateDatum, const std::shared_ptr<Table>& table,
                                     const std::string& statics, bool applyResidual, double residualScalar,
                                     double replacementVelocity, bool timeOnly);

    // ---- threads ------------------------------------------------------------------
    // Starts the thread of one level; tests replace it to make starts fail. A
    // starter that throws std::system_error leaves the level to the caller.
    using ThreadStarter = std::function<std::thread(int32_t level, std::function<void()> body)>;
    static void thread_starter_set(ThreadStarter starter);
    // min(hardware, 16), at least 2 (hardware 0 is unknown).
    static unsigned batch_thread_count(unsigned hardware);
};

}  // namespace Tarnwick
