#pragma once

#include <cstdint>
#include <memory>

namespace Tarnwick {

class Array_Double_1D;
class Array_Float_1D;
class Toeplitz;

// Wiener spiking deconvolution of one trace at a time: the least-squares
// filter of `m_length` samples that turns the trace's wavelet into a spike of
// height 1 + `m_percent` / 100 at time zero is designed from the trace's own
// autocorrelation (Levinson) and convolved with the trace.
//
// Reused trace after trace; per-trace state lives in the members. No lock:
// one thread uses an operator at a time.
class SpikingDeconvolution {
public:
    SpikingDeconvolution();
    ~SpikingDeconvolution();
    SpikingDeconvolution(const SpikingDeconvolution&) = delete;
    SpikingDeconvolution& operator=(const SpikingDeconvolution&) = delete;

    // Designs and applies the operator; with `replace` the trace takes the
    // deconvolved samples. A null trace does nothing. A dead trace (zero-lag
    // autocorrelation below 1e-12) gets a zero operator without a report, so
    // its output is all zero.
    void apply(const std::shared_ptr<Array_Float_1D>& trace, bool replace);

    // Passed to the solver as its check and print flags.
    bool m_verbose = false;
    // Operator length N in samples (at least 1 is used).
    int64_t m_length = 21;
    // Percentage added to the height of the desired spike.
    double m_percent = 1.0;

    std::shared_ptr<Toeplitz> m_toeplitz;
    std::shared_ptr<Array_Double_1D> m_trace;
    // The output: the operator convolved with the trace.
    std::shared_ptr<Array_Double_1D> m_filtered;
    // Output minus input, kept for inspection.
    std::shared_ptr<Array_Double_1D> m_difference;
    std::shared_ptr<Array_Double_1D> m_autocorrelation;
    std::shared_ptr<Array_Double_1D> m_operator;
    std::shared_ptr<Array_Double_1D> m_rightHandSide;
    std::shared_ptr<Array_Double_1D> m_toeplitzRow;
};

}  // namespace Tarnwick
