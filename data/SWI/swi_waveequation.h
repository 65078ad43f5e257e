#pragma once

#include "data/Shared/tools_math.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class Elastic2D;
class Gather;
class SWI_DispersionCurveComputer;
class SWI_ParticleMotionAnalysis;
class SWI_PickList;
class Table;

// Fits the shear-velocity profile of an elastic model to an observed
// fundamental-mode dispersion curve: each trial profile is laterally uniform
// and set by a few depth nodes; the model is run, the synthetic's
// phase-velocity image picked at the frequencies of the comparison table, and
// the weighted misfit drives a normalised steepest descent with numerical
// derivatives, the nodes refined from one outer loop to the next. The owner
// attaches the model and sets the options and picks; one caller at a time.
class SWI_WaveEquation {
public:
    SWI_WaveEquation();
    ~SWI_WaveEquation();

    // The observed curve and the "Inversion" table (F, V1, V2, Err = V1 - V2)
    // from the observed mode-0 picks and the modelled picks inside their
    // frequency range (0.3 Hz margin, ends excluded).
    void build_inversion_table();
    // The phase-velocity image of the analysed gather's traces in the offset
    // range, signed square roots taken; false when none could be computed.
    bool compute_dispersion();
    // A copy of the gather the analysis uses; null without a model.
    std::shared_ptr<Gather> analysed_gather();
    void prepare_particle_motion();
    // Runs the model once and sets the error results; every row gets -9999
    // as modelled velocity when no image could be computed.
    void evaluate_error();
    // One whole inversion.
    void update();

    // Weight of row i of n for a weight mode (1 for unknown modes).
    static double row_weight(int32_t mode, int32_t i, int32_t n);
    // The node array applied to the model's "e2d_vs" (then smoothed along
    // depth and the Poisson rule applied).
    void apply_nodes(const std::vector<double>& nodes);
    // The model's centre profile sampled at m nodes.
    std::vector<double> sample_nodes(int32_t m) const;

    std::shared_ptr<Elastic2D> model;
    std::shared_ptr<SWI_DispersionCurveComputer> dispersion;
    std::shared_ptr<SWI_ParticleMotionAnalysis> particle_motion;
    int32_t window_length = 33;
    int32_t gather_source = 0;
    std::string gather_name = "e2d_vz";
    std::shared_ptr<Gather> override_gather;
    bool use_override = false;
    double offset_min = 200.0;
    double offset_max = 3000.0;
    double velocity_min = 1000.0;
    double velocity_max = 6000.0;
    double wavelength_min = 60.0;
    double wavelength_max = 6000.0;
    double frequency_max = 20.0;
    std::shared_ptr<SWI_PickList> modelled_picks;
    std::shared_ptr<SWI_PickList> observed_picks;
    PointCurve observed_curve;
    std::shared_ptr<Table> table;
    double error_sum2 = 0.0;
    double m_error_avg = 0.0;
    double m_error_abs = 0.0;
    double m_error_update = 0.0;
    int32_t error_kind = 0;
    int32_t weight_mode = 0;
    int32_t outer_loops = 3;
    int32_t smoothing_passes = 1;
    // Evaluations of the last update.
    int32_t evaluations = 0;
};

}  // namespace Tarnwick
