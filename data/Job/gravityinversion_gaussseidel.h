#pragma once

#include "data/Job/job_base.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

class JobOptions;
class Array_Double_3D;
class Array_Float_3D;
class Array_I32_2D;
class GravityModel;
class GravityModel_Grid;
class GravityProject;

// The record of one inversion worker: a range of layers, its derivatives and
// the grids and volumes it reads. `compute` only reads the shared data and
// writes its own record; `change` writes the density and "Derivative"
// volumes at its own layers only, so workers never share a written sample.
class GravityInversion_Derivative {
public:
    // Tensor components in the order Txx, Txy, Txz, Tyy, Tyz, Tzz.
    enum Component { XX, XY, XZ, YY, YZ, ZZ, kComponents };

    // The derivative of every observed node's cell in the worker's layers.
    void compute();
    // The misfit derivative of cell (r, c, l), summed over the observed
    // nodes within `radius` nodes; nodes at the prism centre are skipped.
    double cell_derivative(int32_t r, int32_t c, int32_t l) const;
    // Updates, fills and smooths the density of the worker's layers up to
    // the max layer.
    void change();

    int32_t first_layer = 0;
    int32_t last_layer = -1;
    int32_t max_layer = 0;
    std::shared_ptr<Array_I32_2D> distance;
    std::shared_ptr<Array_Double_3D> derivatives;
    std::shared_ptr<Array_Float_3D> derivative_volume;
    double sum_abs = 0.0;
    double count = 0.0;
    double change_scalar = 0.0;
    int32_t radius = 20;
    double cell = 100.0;
    std::shared_ptr<GravityModel_Grid> observed[kComponents];
    std::shared_ptr<GravityModel_Grid> computed[kComponents];
    std::shared_ptr<Array_Float_3D> density;
    std::shared_ptr<Array_Float_3D> centre;
    std::shared_ptr<Array_Float_3D> height;
    std::shared_ptr<GravityModel_Grid> acquisition;
};

// FTG inversion: iterations of the model's forward computation, the misfit
// derivative of every cell (worker threads, by layers) and a layer-by-layer
// density update, saving the output density and "Derivative" volumes after
// every iteration. Class name "GravityInversion_GaussSeidel".
//
// Options: "GravityProject", "VelmoraPath", "GravityModel",
// "comboInversionDensityIn", "comboInversionDensityOut" (texts),
// "leInversionIter" (2, 1..100), "leInversionRadius" (20, 5..100),
// "leInversionSmoothRadius" (0, 0..10), "comboInversionMaxLayer" (0,
// 0..1000). The project folder and the model's option record must exist, the
// names must be path components, the model must have a layer and its volumes
// and grids the model's lengths; otherwise the job records "Failed".
class GravityInversion_GaussSeidel : public Job_Base {
public:
    void run() override;
    std::string title() override { return "FTG inversion"; }

    // One worker per layer range for the model's layer count; `workers` 0
    // takes the machine's thread count (at most the layer count).
    void workers_create(unsigned workers = 0);
    // Ranges (first, last) of `workers` workers over `layers` layers:
    // ceiling(layers / workers) each, trailing ones possibly empty (first >
    // last).
    static std::vector<std::pair<int32_t, int32_t>> layer_ranges(int32_t layers, unsigned workers);

    static constexpr const char* kClassName = "GravityInversion_GaussSeidel";
    // The options the job reads, with their ranges and defaults.
    static const JobOptions& declaredOptions();

    std::shared_ptr<GravityProject> project;
    std::shared_ptr<GravityModel> model;
    std::vector<std::shared_ptr<GravityInversion_Derivative>> workers;

private:
    void fail(const std::string& reason);
};

}  // namespace Tarnwick
