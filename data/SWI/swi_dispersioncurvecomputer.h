#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class Array_Double_1D;
class Array_Float_2D;
class EA_Trace;
class Gather;
class SWI_PickList;
class SWI_PickList_Interpolation;
class SWI_Trace;

// The dispersion images of one gather over the frequency grid of
// SWI_Settings: phase velocity against frequency (the f-v image; phase-shift
// or high-resolution slant stack) and wavenumber against frequency (the f-k
// image), with single-pick snapping and ridge tracking on both.
// Calling order: set_gather, compute, then picks and tracks. Not for
// concurrent use: each thread owns its computer.
class SWI_DispersionCurveComputer {
public:
    SWI_DispersionCurveComputer();
    ~SWI_DispersionCurveComputer();

    // Normalises the gather's working samples in place and takes a spectrum
    // of every trace.
    void set_gather(const std::shared_ptr<Gather>& gather);
    // Method 0 phase-shift stack, 1 high-resolution stack, others leave the
    // f-v image 0. Fewer than 3 traces, nv < 2 or vmax <= vmin compute
    // nothing and leave `computed` false.
    void compute(double vmin, double vmax, double minWavelength, double maxWavelength, int32_t nv, double fmin,
                 double fmax, bool window, int32_t method, double diagonalWeight);
    // The f-k image alone (all traces, or the azimuth sector in anisotropy mode).
    void compute_fk();

    double set_frequency(double frequency);
    // -9999 when no peak lies within 50 columns of the guess.
    double pick_fv(double frequency, double velocity);
    // On `image` (the f-k image or one of its shape), the display shear
    // `shift` in columns; -9999 when no peak lies within 53 columns.
    double pick_fk(double frequency, double wavenumber, const std::shared_ptr<Array_Float_2D>& image, double shift);
    void track_fv(const std::shared_ptr<SWI_PickList_Interpolation>& guide,
                  const std::shared_ptr<SWI_PickList_Interpolation>& allPeaks,
                  const std::shared_ptr<SWI_PickList_Interpolation>& tracked);
    // On `image` (null: the f-k image), sheared by `rowShifts` columns per
    // row (null: none; column c of row j holds the true column c +
    // rowShifts[j], as `shear_image_rows` leaves it): the peaks are found
    // where the display shows them, the curves hold true velocities.
    void track_fk(const std::shared_ptr<SWI_PickList_Interpolation>& guide,
                  const std::shared_ptr<SWI_PickList_Interpolation>& allPeaks,
                  const std::shared_ptr<SWI_PickList_Interpolation>& tracked,
                  const std::shared_ptr<Array_Float_2D>& image = nullptr,
                  const std::shared_ptr<Array_Double_1D>& rowShifts = nullptr);

    // Shears `image` row by row by tan(angle) * (row - referenceRow) columns
    // (linear interpolation, 0 outside the row); the shifts go into
    // `rowShifts`, whose length must equal the row count. Output and image
    // both hold the result.
    // How the fundamental-mode phase velocity of the list's location changes
    // with direction: for each sector direction (radians) the f-k image is
    // restacked from the traces within `halfWidth` of it, and every mode-0
    // pick above 200 is re-picked there; a sector velocity within a factor
    // 1.15 of the pick counts, others enter the pick's list as -9999. The
    // picks keep count, minimum, maximum and the direction of the maximum.
    // Needs `set_gather` and `compute` first; leaves the anisotropy mode on.
    void anisotropy_study(const std::shared_ptr<SWI_PickList>& picks, const std::vector<double>& directions,
                          double halfWidth, bool print);

    static void shear_image_rows(std::shared_ptr<Array_Float_2D>& output, int32_t referenceRow, double angle,
                                 const std::shared_ptr<Array_Float_2D>& image,
                                 const std::shared_ptr<Array_Double_1D>& rowShifts);

    // The local-maximum test and the parabolic refinement of all pickers.
    static bool is_peak(const float* row, int32_t c);
    static double refine_peak(const float* row, int32_t c);

    int32_t trace_count = 0;
    std::vector<std::shared_ptr<SWI_Trace>> traces;
    double sample_interval = 4.0;
    bool anisotropy_mode = false;
    double sector_angle = 0.0;
    double sector_half_width = 0.5;
    bool computed = false;
    double mean_easting = 0.0;
    double mean_northing = 0.0;
    double mean_elevation = 0.0;
    int32_t band_first = 1;
    int32_t band_last = 0;
    double vmin = 0.0;
    double vmax = 0.0;
    double dv = 0.0;
    int32_t nv = 0;
    std::shared_ptr<Array_Float_2D> image_fv;
    double diagonal_weight = 0.0;
    double kmin = 0.0;
    double kmax = 0.0;
    double dk = 0.0;
    int32_t nk = 0;
    std::shared_ptr<Array_Float_2D> image_fk;
    std::shared_ptr<Array_Float_2D> image_fk_snapshot;
    double snapped_frequency = 0.0;
    int32_t snapped_row = 0;
    int32_t wavenumber_guess_column = 0;
    double wavenumber_guess = 0.0;
    int32_t velocity_guess_column = 0;
    double velocity_guess = 0.0;
    // The largest frequency change the windows allow a predicted curve
    // (kept for them; the trackers do not read it).
    double max_frequency_change = 200.0;
    double tracking_percent = 50.0;
    double tracking_max_frequency = 18.0;

    // Worker threads the high-resolution stack started in its last run.
    int32_t last_worker_count = 0;
    // Upper limit of those workers (0: the hardware threads); the stack never
    // starts more than the hardware threads.
    int32_t worker_limit = 0;

private:
    void stack_phase_shift();
    void stack_high_resolution();
};

// One pick of the test version: all -9999 until a pick succeeds.
struct EA_Pick {
    int32_t row = -9999;
    double frequency = -9999.0;
    double wavenumber = -9999.0;
    double wavelength = -9999.0;
    double velocity = -9999.0;
};

// The smaller computer of the elastic modelling test tool: its images start
// at the band's first frequency (row 0) and its grid comes from its traces.
class EA_DispersionCurveComputer {
public:
    void insert_list(const std::vector<std::shared_ptr<EA_Trace>>& traces, double sampleInterval);
    // Replaces both images; when it cannot make them, both are dropped and
    // `failure` says why.
    void compute_fv_method_0(double vmin, double vmax, int32_t nv, double fmin, double fmax);
    EA_Pick pick(int32_t row, double wavenumber, bool keep, bool& found);

    int32_t m_num_valid = 0;
    std::vector<std::shared_ptr<EA_Trace>> m_traces;
    double digi = 4.0;
    int32_t ns = 0;
    int32_t m_fft_length = 0;
    double MaxFreq = 0.0;
    double DeltaFreq = 0.0;
    int32_t Count = 0;
    int32_t AnalysisMinIndexF = 0;
    int32_t AnalysisMaxIndexF = 0;
    double Analysis_MinV = 0.0;
    double Analysis_MaxV = 0.0;
    int32_t Analysis_NumV = 0;
    double Analysis_DV = 0.0;
    double k_min = 0.0;
    int32_t k_count = 0;
    double k_step = 0.0;
    std::shared_ptr<Array_Float_2D> image_fv;
    std::shared_ptr<Array_Float_2D> image_fk;
    std::vector<EA_Pick> picks;
    // Why the last compute_fv_method_0 made no images; empty when it made
    // them.
    std::string failure;
};

}  // namespace Tarnwick
