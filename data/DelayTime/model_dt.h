#pragma once

#include "data/Refraction/model_base.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class Branch;
class DelayTime_Grid;
class DelayTime_VTI;
class DelayTimeMath;
class VerticalProfile_Location;

// The delay-time (refraction statics) model: a refraction model whose
// solution is a delay time, a velocity and an elevation per refractor at
// every shot and station (columns and grids named by DT_Strings), with the
// weathering velocity above refractor 1 and the branch set that tells the
// refractors apart by offset.
//
// Folder: the model base's files, "Branch.csv" (the branch set the model is
// opened from) and the branch set's record under "Branch" in the
// description.
//
// Locking: refractor_count, refractor_remove, branch_toGrids, useGrid,
// useAnisotropy, maxAnalysisBranch, delayTimeGrid, delayTimeGrid_fill,
// computeElevations (and each layer of computeThickness),
// model_computeWeatheringVelocity, gather_PredictedPicks_DT and
// gather_corrections hold the model's recursive mutex; the rest belongs to
// the owning thread. The row scratch, the VTI stack and the pick-check state
// are the object's own, so those computations on one model run one at a time.
class Model_DT final : public Model_Base {
public:
    // New: creates the model with an empty branch set and saves it.
    Model_DT(const RootPath& folder, const std::string& name, const std::shared_ptr<const Table>& mergeShots,
             const std::shared_ptr<const Table>& mergeStations, const std::shared_ptr<ModelGrid>& grid);
    // Open: reads the model and its "Branch.csv"; with at least one branch
    // location the refractors above the branch set's count are removed.
    Model_DT(const RootPath& folder, const std::shared_ptr<const Table>& mergeShots,
             const std::shared_ptr<const Table>& mergeStations);
    // Temporary: over the given tables and grid, sharing the branch set;
    // never saved.
    Model_DT(const std::shared_ptr<const Table>& shots, const std::shared_ptr<const Table>& stations,
             const std::shared_ptr<ModelGrid>& grid, const std::shared_ptr<Branch>& branch);
    ~Model_DT();

    VELMORA_MODEL_BASE_SLOTS;

    // ---- branch set ------------------------------------------------------------
    std::shared_ptr<Branch> branch() const { return m_branch; }
    // A non-empty set replaces the model's; then, in every case, branch_save,
    // whose answer it gives.
    bool branch_set(const std::shared_ptr<Branch>& branch);
    // "Branch.csv", the "Branch" record and the description file; true when
    // both files were written (or the model is memory-only).
    [[nodiscard]] bool branch_save();
    // The description with the branch set, the model base, "Branch.csv";
    // true when every file was written (saveFailure names the one that was
    // not; the save stops there).
    [[nodiscard]] bool save() override;
    // A temporary model over copies of the grid, branch set and tables.
    std::shared_ptr<Model_DT> clone();

    // ---- refractors ---------------------------------------------------------------
    // 0 unless both tables have Velocity_0; else the highest n (1 .. 7) for
    // which both tables have Elevation_k and Velocity_k for every k up to n.
    int32_t refractor_count();
    // The grids and columns (with their column files) of refractor n; true
    // when a column was dropped.
    bool refractor_remove(int32_t n);
    // refractor_remove of every refractor above the branch set's count; the
    // grid file is rewritten when grids went, so that they stay gone: false
    // when it could not be (saveFailure names it).
    [[nodiscard]] bool refractors_trim();
    // The branch set's windows and start values of each refractor on every
    // model-grid node into the grids DelayTime_n, Velocity_n, MinOffset_n and
    // MaxOffset_n, saved (after refractors_trim): false when a grid file
    // could not be written.
    [[nodiscard]] bool branch_toGrids();

    // ---- analysis switches --------------------------------------------------------
    bool useGrid();
    bool useAnisotropy();
    std::shared_ptr<DataStore> analysisOptions();
    int32_t maxAnalysisBranch();

    // ---- delay-time grid -------------------------------------------------------------
    // Built on the first call from a copy of the model grid's definition and
    // the model grids, then kept for the life of this object: a model whose
    // grids were changed elsewhere is seen through a model object opened
    // afterwards.
    std::shared_ptr<DelayTime_Grid> delayTimeGrid();
    void delayTimeGrid_fill();
    // The gridded-analysis inputs of the delay-time grid (when it was built)
    // emptied and taken again from the model grids Velocity_n,
    // Anisotropy_Azimuth_n and Anisotropy_Percent_n of the refractors 1 ..
    // the branch set's count, each only where the model holds it. Under the
    // mutex.
    void anisotropyGrids_reload();

    // The model's DelayTime_n and Velocity_n columns (shared objects) into
    // the given tables, where the model's tables have them; the second form
    // for n = 1 .. 4.
    void tables_copyBranchColumns(int32_t n, const std::shared_ptr<Table>& shots,
                                  const std::shared_ptr<Table>& stations);
    void tables_copyBranchColumns(const std::shared_ptr<Table>& shots, const std::shared_ptr<Table>& stations);

    static constexpr const char* kKind = "DelayTime";

    // ---- layer thickness and weathering velocity (model_dt_layers.cpp) --------
    // Elevation_n of refractors 1 .. N in both tables from the delay times,
    // velocities, surface elevation and water depth of each row, isotropic
    // or VTI; the columns are saved, the first that cannot be ending the
    // saves with false (saveFailure names it). Nothing when N is 0 or a
    // table lacks DelayTime_1 (true). Under the mutex.
    [[nodiscard]] bool computeElevations();
    // Velocity_0 of both tables from Elevation_1 and DelayTime_1, held
    // within lower .. upper times Velocity_1, saved: false when it could not
    // be. Nothing when a table lacks Elevation_1 (true). Under the mutex.
    [[nodiscard]] bool model_computeWeatheringVelocity(double lower = 0.1, double upper = 0.9);
    // Thicknesses of layers 0 .. n-1 of the row in hand into m_tempThickness.
    void computeThickness(int32_t n);
    double computeThickness_VTI(int32_t k);
    // sqrt(Vk^2 - Vj^2) / (Vk Vj) with the row's velocities; 1000 after a
    // "Bad velocities" report when Vj >= Vk.
    double layer_cosTerm(int32_t j, int32_t k);
    // The VTI switch, epsilon and delta of layers 0 .. N from the "VTI"
    // record of the description, both lists padded to 20 entries.
    void vti_load();

    // ---- predicted and synthetic picks (model_dt_picks.cpp) ---------------------
    // Predicted first breaks into ("Trace", pickColumn) with the "ShiftsOK"
    // flags; uphole and water modes 0 .. 2. Under the mutex.
    void gather_PredictedPicks_DT(const std::shared_ptr<Gather>& gather, const std::string& pickColumn,
                                  bool applyShot, bool applyStation, bool applyRefractor, bool applyAnisotropy,
                                  int32_t upholeMode, int32_t waterMode);
    void gather_corrections(const std::shared_ptr<Gather>& gather, int32_t upholeMode, int32_t waterMode);
    void gather_upholeCorrection(const std::shared_ptr<Gather>& gather, int32_t mode, const std::string& table);
    void gather_waterCorrection(const std::shared_ptr<Gather>& gather, int32_t mode, const std::string& table,
                                double waterVelocity);
    void pick_kill_prepare();
    // The predicted time of one shot and station pair into m_checkTime;
    // false (and -9999) for unknown IDs and pairs outside every branch.
    bool pick_kill_check(int64_t shotID, int64_t stationID);
    // Synthetic picks of horizontal layers; no model state is used. A
    // refractor whose velocity does not exceed the one above it plays no
    // part in the minimum.
    static void synGLI(const std::shared_ptr<DelayTimeMath>& math, const std::shared_ptr<Gather>& gather,
                       const std::string& pickColumn, double v0, double z1, double v1, double fastDirection,
                       double percent);
    static void gather_synthetic(const std::shared_ptr<DelayTimeMath>& math, const std::shared_ptr<Gather>& gather,
                                 const std::string& pickColumn, double v0, double z1, double v1, double z2,
                                 double v2, double z3, double v3);
    void gather_shiftByDelayTimes(int32_t n, const std::shared_ptr<Gather>& gather);

    // ---- vertical profiles (model_dt_sections.cpp) ---------------------------------
    // A collection of the whole survey on a lattice of the spacing, saved in
    // the folder "VerticalProfiles/<name>". A name that is not a single path
    // component (or a spacing not above 0) is refused with a report. False
    // when refused or when the collection could not be written
    // (`saveFailure` names it then).
    [[nodiscard]] bool verticalProfile_Create(const std::string& name, double spacing);
    std::shared_ptr<VerticalProfile_Location> verticalProfile_V2(double x, double y);
    // Layer grids from the tables, then the collections "Current" and the
    // one named by the local time. False when a save failed (`saveFailure`
    // names the file); the collections are not made after a failed save.
    [[nodiscard]] bool verticalProfiles_compute();
    RootPath profiles_path();

    // ---- pick-check state -------------------------------------------------------------
    double m_checkDistance = 0.0;
    double m_checkShotDelay = 0.0;
    double m_checkStationDelay = 0.0;
    double m_checkVelocity = 0.0;
    int32_t m_checkRefractor = -9999;
    float m_checkTime = -9999.0f;
    int32_t m_refractorCount = 0;
    std::vector<int32_t> m_columnIndices;

    std::shared_ptr<Branch> m_branch;
    bool m_vti = false;
    std::vector<double> m_epsilon;
    std::vector<double> m_delta;
    std::shared_ptr<DelayTime_VTI> m_vtiLayers;
    std::shared_ptr<DelayTime_Grid> m_delayTimeGrid;
    std::vector<double> m_tempThickness;
    bool m_thicknessTrace = false;

    // ---- row scratch of the thickness computation --------------------------------
    struct LayerRow {
        int32_t delayCol[21];
        int32_t elevationCol[21];
        int32_t velocityCol[21];
        int32_t surfaceCol = -1;
        int32_t waterCol = -1;
        double surface = 0.0;
        double waterDepth = 0.0;
        double waterBottom = 0.0;
        double delay[21];
        double velocity[21];
        double elevation[21];
    };
    LayerRow m_row{};

private:
    void initialMembers();
    RootPath path_branchCsv() const { return path_of("Branch.csv"); }
};

}  // namespace Tarnwick
