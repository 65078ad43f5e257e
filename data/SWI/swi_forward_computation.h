#pragma once

#include <complex>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

class Array_Complex_2D;
class Array_Double_1D;
class Array_Float_2D;
class SWI_Inversion_Results_Shot;
class SWI_PickList;

// The Rayleigh-wave dispersion function of N layers over a half-space: the
// determinant of the global dynamic stiffness matrix (two degrees of freedom
// per interface) at a phase velocity c and wavenumber k. Its real part changes
// sign at the modal phase velocities; only the signs and ratios mean
// anything. The matrices are kept between calls and made again only when N
// changes, so one object serves one caller at a time.
class swi_forward_computation {
public:
    swi_forward_computation();
    virtual ~swi_forward_computation();
    swi_forward_computation(const swi_forward_computation&) = delete;
    swi_forward_computation& operator=(const swi_forward_computation&) = delete;

    // thickness: N values, vp, vs, density: N + 1 (the last the half-space).
    // N below 0 gives the determinant of an empty matrix, 1.
    std::complex<double> compute(double c, double k, const std::shared_ptr<Array_Double_1D>& thickness,
                                 const std::shared_ptr<Array_Double_1D>& vp,
                                 const std::shared_ptr<Array_Double_1D>& vs,
                                 const std::shared_ptr<Array_Double_1D>& density, int32_t N);
    // Fill the 4 x 4 layer matrix and the 2 x 2 half-space matrix.
    void layer_matrix(double thickness, double vp, double vs, double density, double c, double k);
    void halfspace_matrix(double vp, double vs, double density, double c, double k);

    std::shared_ptr<Array_Complex_2D> m_global;
    std::shared_ptr<Array_Complex_2D> m_layer;
    std::shared_ptr<Array_Complex_2D> m_halfspace;
    int32_t m_denseDimension = 0;

private:
    struct Dense;
    std::unique_ptr<Dense> m_dense;
};

// A layered model with its dispersion image (named float grids, frequency
// index first), the last root search and the curves found, one per mode.
// One thread uses a wrapper at a time.
class swi_forward_computation_wrapper {
public:
    explicit swi_forward_computation_wrapper(int32_t N);
    // The layered model of one inverted location.
    explicit swi_forward_computation_wrapper(const std::shared_ptr<SWI_Inversion_Results_Shot>& shot);

    // Scans c = v_start + j dv (j < 10,000) at frequency f for sign changes of
    // the determinant's real part; root m is mode m, up to max_mode. The scan
    // evaluates every kCoarseStep-th sample and halves the intervals where
    // the sign changes, so two sign changes closer than kCoarseStep samples
    // can go unseen; search_samples and sampled_velocities hold the samples
    // evaluated, in increasing velocity. Each root
    // is added as a pick to the curve of its mode (the curves map is not
    // cleared here). A non-positive start, step or frequency, a non-positive
    // model velocity or N below 0 gives no roots.
    void find_modes(int32_t max_mode, double f, double v_start, double v_upper, double dv);
    // Empties the curves, then find_modes at f = first, first + step, ...
    // while f <= last (nothing for a step that is not positive).
    void compute_range(int32_t max_mode, double first, double last, double step, double v_start, double v_upper,
                       double dv);
    // (frequency, velocity) of the mode's curve, sorted; empty without one.
    std::vector<std::pair<double, double>> mode_curve(int32_t mode);
    // "real", "imag", "realsqrt" (signed log10) and "realsign" over the
    // fmin..fmax x vmin..vmax grid.
    void compute_image();
    // Made (nf x nv, zeros) when absent.
    std::shared_ptr<Array_Float_2D> named_array(const std::string& name);

    static constexpr int32_t kMaxSamples = 10000;
    static constexpr int32_t kCoarseStep = 8;

    std::shared_ptr<swi_forward_computation> forward;
    int32_t N = 0;
    std::shared_ptr<Array_Double_1D> thickness;
    std::shared_ptr<Array_Double_1D> vp;
    std::shared_ptr<Array_Double_1D> vs;
    std::shared_ptr<Array_Double_1D> density;
    double fmin = 3.0;
    double fmax = 18.0;
    int32_t nf = 70;
    double df = 0.0;
    double vmin = 60.0;
    double vmax = 1600.0;
    int32_t nv = 500;
    double dv = 0.0;
    std::map<std::string, std::shared_ptr<Array_Float_2D>> named_arrays;
    double search_frequency = 0.0;
    std::vector<std::complex<double>> search_samples;
    std::vector<double> sampled_velocities;
    std::vector<double> roots;
    double start_velocity = 200.0;
    double upper_velocity = 2000.0;
    double velocity_step = 0.0;
    std::map<int32_t, std::shared_ptr<SWI_PickList>> curves;

private:
    void allocate(int32_t n);
};

}  // namespace Tarnwick
