#pragma once

#include <cstdint>
#include <memory>

namespace Tarnwick {

class Array_Float_1D;
class Array_Float_2D;
class Array_I32_1D;
class Moveout_Array;

// Coherence of a moveout-corrected gather (a `Moveout_Array` after one of
// its corrections), one value per sample of the same time axis. At sample j
// only the rows whose offset is below the offset limit there take part; set
// it with `offset_limit_set` (normally the gather's `m_maxOffset`) before
// every measure: before the first call the limit is 0 and nothing takes
// part. Every measure returns the object's own `m_output`, overwritten by the
// next one. Not safe for concurrent calls.
class Semblance {
public:
    // `workers`: the threads of `compute_pairs`, 0 for one per hardware
    // thread.
    Semblance(float time0, float digi, int32_t count, unsigned workers = 0);

    // The limit becomes 999999 everywhere, then a copy of the function when
    // one is given.
    void offset_limit_set(const std::shared_ptr<Array_Float_1D>& limit);
    void clear();

    // Classical semblance over a window of w samples (w brought into 3 .. 101
    // and made odd; the sums run over w / 2 + 1 samples on either side) of
    // the rows whose offset lies above `minOffsetPercent` % of the largest
    // offset: S / Q with S the sum of the squared stacks and Q that of the
    // squared amplitudes, where at least 10 rows are live. Not divided by the
    // fold: 12 equal rows give 12.
    std::shared_ptr<Array_Float_1D> compute(const std::shared_ptr<Moveout_Array>& moveout, int32_t window,
                                            float minOffsetPercent);
    // Straight-line fit of amplitude against offset^2 * 1e-4 per sample
    // (`LinearFitAB`, over the rows up to the last live one, where more than
    // 5 are live); mode 0 the mean correlation of the rows with their fitted
    // amplitudes in the window, 1 the intercept, 2 the gradient, others
    // zeros. The rows are taken in the gather's row order, which depends on
    // the worker count of its correction, so the mode 0 value does too.
    std::shared_ptr<Array_Float_1D> compute_avo(const std::shared_ptr<Moveout_Array>& moveout, int32_t window,
                                                int32_t mode);
    // Sum of the absolute deviations of the live amplitudes from their mean
    // absolute amplitude (0 with fewer than 4 live rows).
    std::shared_ptr<Array_Float_1D> compute_deviation(const std::shared_ptr<Moveout_Array>& moveout);
    // Offset-weighted pair correlation: at every sample the sum over the
    // live pairs of |xi - xj| * 0.001 * |r| with r the windowed correlation
    // of the two rows; samples are shared out among the worker threads.
    std::shared_ptr<Array_Float_1D> compute_pairs(const std::shared_ptr<Moveout_Array>& moveout, int32_t window);

    float m_time0;
    float m_digi;
    int32_t m_count;
    std::shared_ptr<Array_I32_1D> m_lastTrace;
    std::shared_ptr<Array_Float_1D> m_x;
    std::shared_ptr<Array_Float_1D> m_output;
    std::shared_ptr<Array_Float_1D> m_fold;
    std::shared_ptr<Array_Float_1D> m_offsetLimit;
    std::shared_ptr<Array_Float_1D> m_intercept;
    std::shared_ptr<Array_Float_1D> m_gradient;
    std::shared_ptr<Array_Float_2D> m_fitted;
    std::shared_ptr<Array_Float_1D> m_sum;
    std::shared_ptr<Array_Float_1D> m_sumSquares;
    std::shared_ptr<Array_Float_1D> m_live;
    unsigned m_workerCount;
};

// The sums of `Semblance::compute_pairs` at one sample, run on a thread of
// the process-wide `WorkerPool`: read-only views of the offset limit, the
// row offsets and the rows; the result of one sample.
class SemblanceThread {
public:
    void run();

    const float* m_offsetLimit = nullptr;
    const float* m_offsets = nullptr;
    float* const* m_rows = nullptr;
    int32_t m_count = 0;
    int32_t m_sample = 0;
    int32_t m_window = 0;
    int32_t m_traces = 0;
    double m_result = 0.0;
};

}  // namespace Tarnwick
