#pragma once

#include <cstdint>
#include <memory>

namespace Tarnwick {

class Array_Double_1D;
class Array_Float_1D;
class Toeplitz;

// Wiener prediction-error deconvolution of one trace at a time: the filter of
// `m_length` samples that predicts the trace `m_lag` samples ahead is designed
// from the trace's own autocorrelation (Levinson), and the output is what the
// prediction misses (0 for the first `m_lag` samples). Attenuates repeating
// energy such as reverberations.
//
// Reused trace after trace; per-trace state lives in the members. No lock:
// one thread uses an operator at a time.
class PredictiveDeconvolution {
public:
    PredictiveDeconvolution();
    ~PredictiveDeconvolution();
    PredictiveDeconvolution(const PredictiveDeconvolution&) = delete;
    PredictiveDeconvolution& operator=(const PredictiveDeconvolution&) = delete;

    // Designs and applies the operator; with `replace` the trace takes the
    // output. A null trace does nothing. A dead trace (zero-lag
    // autocorrelation below 1e-12) gets a zero operator without a report: the
    // output is then the trace itself from sample `m_lag` on.
    void apply(const std::shared_ptr<Array_Float_1D>& trace, bool replace);

    // Passed to the solver as its check and print flags.
    bool m_verbose = false;
    // Operator length N in samples (at least 1 is used).
    int64_t m_length = 21;
    // Prediction lag in samples (at least 0 is used).
    int64_t m_lag = 1;

    std::shared_ptr<Toeplitz> m_toeplitz;
    std::shared_ptr<Array_Double_1D> m_trace;
    std::shared_ptr<Array_Double_1D> m_filtered;
    // The output: x[t] - prediction of x[t] for t >= lag.
    std::shared_ptr<Array_Double_1D> m_difference;
    std::shared_ptr<Array_Double_1D> m_autocorrelation;
    std::shared_ptr<Array_Double_1D> m_operator;
    std::shared_ptr<Array_Double_1D> m_rightHandSide;
    std::shared_ptr<Array_Double_1D> m_toeplitzRow;
};

}  // namespace Tarnwick
