#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class Array_Double_1D;
class Array_I32_1D;
class Model_DT;
class Table;

// A calculation context over one row table of a delay-time model at a time
// (its shot table or its station table): one row's layered model is loaded
// into working arrays (V[0] the weathering velocity, V[i], T[i] and Z[i] the
// velocity, delay time and top elevation of refractor i, Z[0] the surface),
// vertical times are computed through the layers and the row is written
// back. It also prepares a model for the Model-menu edits and computes datum
// statics. Velocities in length units per second, times in milliseconds.
//
// No lock: a context belongs to the thread that made it.
class DelayTimeMath {
public:
    // n = 0, water velocity 1500, fractions 0.1 and 0.9, arrays of 30 zeros,
    // not bound.
    DelayTimeMath();

    // Looks up (and adds where a row needs them) the columns of the table;
    // bound when it has Velocity_0 and Velocity_i and DelayTime_i for every
    // refractor up to n. The bound state is returned.
    bool table_bind(const std::shared_ptr<Table>& table, const std::string& finalDatum,
                    const std::string& intermediateDatum);
    // False when not bound or the row lies outside the table.
    bool row_load(int64_t row);
    bool row_store(int64_t row);
    // Static (ms) from the start elevation to the datum through the loaded
    // row's layers. A velocity on the way that is not above 0 cannot give a
    // time: `ok` (when given) becomes false and 0 is returned; without `ok`
    // that is reported here.
    double vertical_time(double start, double datum, bool* ok = nullptr);
    // Every refractor at least x below the one above it, in every row.
    bool elevations_separate(float x);
    // The refractor count from the branch set, the VTI values, and the
    // velocity and delay-time columns repaired by gridding (and stored).
    // False (said on standard output) leaves the model to the caller
    // untouched, except when a repaired column could not be stored: `stored`
    // (when given) is false only then (saveFailure names the file).
    bool model_prep(const std::shared_ptr<Model_DT>& model, bool* stored = nullptr);
    // Datum statics into `staticsColumn` and "Time_Intermediate" of both
    // tables (not saved), through the refractors of the model's branch set. A
    // replacement velocity not above 0, or a model without refractors, is
    // refused with a report; rows whose layers cannot give a time keep their values (one
    // report for the call).
    void computeStatics(const std::shared_ptr<Model_DT>& model, const std::string& finalDatum,
                        const std::string& intermediateDatum, const std::string& staticsColumn,
                        double replacementVelocity);

    // ---- Model-menu edits (delaytimemath_edits.cpp) ------------------------------
    // Each begins with model_prep and stops, leaving the model alone, when it
    // fails. Those that recompute the weathering velocity from the layers
    // (all but setZ1_Constant and setZ1, which take their own fractions)
    // hold it between these fractions of the refractor velocity, row by row:
    // a weathering velocity asked above the upper one is stored at it.
    static constexpr double kEditLowerFraction = 0.1;
    static constexpr double kEditUpperFraction = 0.9;
    // An edit stops also at the first column, grid or description
    // file that cannot be written (model_prep's included): false then
    // (saveFailure of the model names the file); true otherwise, also when
    // it stopped before any change.
    [[nodiscard]] static bool setV0_Shortcut(const std::shared_ptr<DelayTimeMath>& math,
                                             const std::shared_ptr<Model_DT>& model, double v0, double radius);
    [[nodiscard]] static bool setV1_Percent(const std::shared_ptr<DelayTimeMath>& math,
                                            const std::shared_ptr<Model_DT>& model, double percent, double radius);
    [[nodiscard]] static bool compressZ1(const std::shared_ptr<DelayTimeMath>& math,
                                         const std::shared_ptr<Model_DT>& model, double factor);
    [[nodiscard]] static bool setZ1_Constant(const std::shared_ptr<DelayTimeMath>& math,
                                             const std::shared_ptr<Model_DT>& model, double elevation,
                                             double minFraction, double maxFraction);
    [[nodiscard]] static bool model_hybrid(const std::shared_ptr<DelayTimeMath>& math,
                                           const std::shared_ptr<Model_DT>& model, double v0, double depth,
                                           double percent, double radius);
    [[nodiscard]] static bool shiftZ1(const std::shared_ptr<DelayTimeMath>& math,
                                      const std::shared_ptr<Model_DT>& model, double shift);
    [[nodiscard]] static bool setZ1(const std::shared_ptr<DelayTimeMath>& math, const std::shared_ptr<Model_DT>& model,
                                    double depth, double radius, double minFraction, double maxFraction);

    static constexpr int32_t kArrayLength = 30;
    static constexpr int32_t kNoColumn = -9999;

    int32_t m_refractorCount = 0;
    double m_holeDepth = 0.0;
    double m_waterDepth = 0.0;
    double m_waterVelocity = 1500.0;
    double m_intermediateDatum = 0.0;
    double m_finalDatum = 0.0;
    double m_minFraction = 0.1;
    double m_maxFraction = 0.9;
    std::shared_ptr<Array_Double_1D> m_T;
    std::shared_ptr<Array_Double_1D> m_V;
    std::shared_ptr<Array_Double_1D> m_Z;
    bool m_vti = false;
    std::vector<double> m_epsilon;
    std::vector<double> m_delta;
    bool m_bound = false;
    std::shared_ptr<Table> m_table;
    std::shared_ptr<Array_I32_1D> m_velocityColumns;
    std::shared_ptr<Array_I32_1D> m_delayColumns;
    std::shared_ptr<Array_I32_1D> m_elevationColumns;
    int32_t m_waterDepthColumn = kNoColumn;
    int32_t m_depthColumn = kNoColumn;
    int32_t m_upholeColumn = kNoColumn;
    int32_t m_intermediateColumn = kNoColumn;
    int32_t m_finalColumn = kNoColumn;
    // Made on first use by the synthetic three-refractor picks.
    std::shared_ptr<Array_Double_1D> m_scratchA;
    std::shared_ptr<Array_Double_1D> m_scratchB;

private:
    // The working arrays hold at least n + 1 entries.
    void arrays_fit();
    // The VTI switch and per-layer epsilon and delta of the model.
    void vti_read(Model_DT& model);
};

// One vertical layered column: V[0] the weathering velocity, V[i] and T[i]
// the velocity and delay time (ms) of refractor i, Z[0] the surface; the
// thicknesses H[k] and refractor elevations Z[i] are computed from them.
class DelayTimeLayerMath {
public:
    // n = 1 and 20 entries in each list, entry i being 3000 + 10 i.
    DelayTimeLayerMath();

    // sqrt(V[k]^2 - V[j]^2) / (V[k] V[j]); when V[k] is not above V[j] the
    // term is not defined: two lines are printed and 1000 is returned, which
    // makes the layer thin instead of giving a number that is not one.
    double velocity_term(int32_t j, int32_t k);
    // H[0 .. n-1] and Z[1 .. n].
    void thickness_compute();
    // The same where every layer is defined; a layer whose refractor is not
    // faster than the layer above (or than a thicker layer above it) has no
    // thickness, silently. Returns the number of such layers.
    int32_t thickness_compute_bounded();

    int32_t m_maxRefractor = 1;
    std::vector<double> m_V;
    std::vector<double> m_T;
    std::vector<double> m_Z;
    std::vector<double> m_H;
};

}  // namespace Tarnwick
