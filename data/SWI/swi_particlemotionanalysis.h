#pragma once

#include <cstdint>
#include <memory>

namespace Tarnwick {

class Array_Float_1D;
class Gather;

// Filters the vertical component of synthetic elastic records: along every
// trace a straight line predicting the summed vertical record from the summed
// horizontal record is fitted in a sliding window, and the result keeps what
// the line does not explain. The four input gathers share one layout; the
// owner fills them with copies, calls rescale, then compute, and sets done.
class SWI_ParticleMotionAnalysis {
public:
    // All four gathers present, more than 2 horizontal traces and the same
    // count in the other three. Every other operation does nothing otherwise.
    bool is_ready() const;
    // The index limited to the traces; keeps views of the four sample arrays.
    void select_trace(int32_t index);
    // Sliding fit over the selected trace: slope and intercept per centre
    // sample (0 outside h .. n - h - 1, h = min(max(L, 3), 99) / 2).
    void fit_lines(int32_t windowLength);
    // The result gather: a copy of the summed vertical gather holding, inside
    // the band c < j < n - c (c = min(max(L, 3), 159) / 2), the residual of
    // the fitted line, 0 elsewhere.
    void compute(int32_t windowLength);
    // Brings both summed gathers to a common mean amplitude of 10000 and adds
    // uniform noise in [-0.1, 0.1) to every sample.
    void rescale();

    bool done = false;
    std::shared_ptr<Gather> horizontal;
    std::shared_ptr<Gather> vertical;
    std::shared_ptr<Gather> summed_horizontal;
    std::shared_ptr<Gather> summed_vertical;
    std::shared_ptr<Gather> result;
    int32_t selected_trace = 20;
    std::shared_ptr<Array_Float_1D> samples_horizontal;
    std::shared_ptr<Array_Float_1D> samples_vertical;
    std::shared_ptr<Array_Float_1D> samples_summed_horizontal;
    std::shared_ptr<Array_Float_1D> samples_summed_vertical;
    std::shared_ptr<Array_Float_1D> slope;
    std::shared_ptr<Array_Float_1D> intercept;
    std::shared_ptr<Array_Float_1D> slope_copy;
};

}  // namespace Tarnwick
