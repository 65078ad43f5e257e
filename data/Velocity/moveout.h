#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class Array_Float_1D;
class Array_Float_2D;
class Array_I32_1D;
class CubicArrayInterpolator1D;
class Gather;
class LinearArrayInterpolator1D;

// Normal-moveout correction of one trace onto a regular zero-offset time
// axis: output sample i has the zero-offset time t0(i) = time0 + i * digi
// (ms). For an offset the moveout times on the input trace and the stretch
// of the correction are computed, then `apply` interpolates the trace at
// those times with a stretch mute.
//
// The arrays are made once per axis and reused trace after trace; one thread
// uses a moveout at a time.
class Moveout {
public:
    Moveout(float time0, float digi, int32_t count);

    // Hyperbolic moveout times for the offset with a velocity function of
    // `count` samples (length units per second): t = 1000 sqrt(x^2 / v^2 +
    // t0^2 1e-6), t0 itself where v < 1; with `withStretch` the stretch is
    // refreshed. "Bad v" for a missing function and "Incorrect lengths" for
    // one of another length are reported and leave the times as they were.
    void compute_v(bool withStretch, float offset, const std::shared_ptr<Array_Float_1D>& velocity);
    // Non-hyperbolic (anelliptic) moveout times, t^2 = T0^2 + (x^2 - 2 eta x^4
    // / ((1 + 2 eta) x^2 + v^2 T0^2 + 1e-20)) / v^2 with T0 in seconds, 0
    // where t^2 is not positive: one velocity with an eta function, velocity
    // and eta functions, or a velocity function with one eta. Missing
    // functions report "Bad v" / "Bad eta", functions of another length
    // "Incorrect lengths"; the times are then left as they were.
    void compute_eta(bool withStretch, float offset, float velocity, const std::shared_ptr<Array_Float_1D>& eta);
    void compute_v_eta(bool withStretch, float offset, const std::shared_ptr<Array_Float_1D>& velocity,
                       const std::shared_ptr<Array_Float_1D>& eta);
    void compute_v_const_eta(bool withStretch, float offset, const std::shared_ptr<Array_Float_1D>& velocity,
                             float eta);
    // The hyperbolic and non-hyperbolic times in ms for a zero-offset time t0
    // (ms); shared with the gather correction.
    static double time_hyperbolic(double t0, double x, double v)
    {
        return v < 1.0 ? t0 : 1000.0 * std::sqrt(x * x / (v * v) + t0 * t0 * 1e-6);
    }
    static double time_eta(double t0, double x, double v, double eta)
    {
        const double T2 = t0 * t0 * 1e-6;
        const double x2 = x * x;
        const double t2 = T2 + (x2 - 2.0 * eta * x2 * x2 / ((1.0 + 2.0 * eta) * x2 + v * v * T2 + 1e-20)) / (v * v);
        return t2 > 0.0 ? 1000.0 * std::sqrt(t2) : 0.0;
    }
    // Stretch from the times: moveout time over t0, at most 5 (5 where
    // t0 <= 0.1 ms), over the active range; the samples outside it copy the
    // nearest computed one.
    void stretch_compute();
    // Scanning up from the last sample, the first sample whose stretch
    // reaches 1 + percent / 100 (or sample 0); `m_keep` marks the samples
    // passed (kept) with 1.
    int32_t mute_index(float mutePercent);
    // Corrects the trace (samples starting at `startTime`, `sampleInterval`
    // apart) into `m_corrected`: 0 above the mute index, the trace
    // interpolated at the moveout times from it on (0 where a time is not
    // finite).
    void apply(const std::shared_ptr<Array_Float_1D>& samples, float startTime, float sampleInterval,
               float mutePercent);

    float m_time0;
    float m_digi;
    int32_t m_count;
    std::shared_ptr<Array_Float_1D> m_stretch;
    std::shared_ptr<Array_Float_1D> m_keep;
    std::shared_ptr<Array_Float_1D> m_times;
    std::shared_ptr<LinearArrayInterpolator1D> m_interp;
    std::shared_ptr<Array_Float_1D> m_corrected;
    int32_t m_muteIndex = 0;
    // Active range [m_first, m_last) of the time computations; an empty
    // range computes nothing.
    int32_t m_first = 0;
    int32_t m_last = 0;

private:
    // The active range clamped to the axis; false when it is empty.
    bool activeRange(int32_t& first, int32_t& last) const;
    bool lengthOk(const std::shared_ptr<Array_Float_1D>& function) const;
};

// Normal moveout of a whole gather on worker threads. The coordinator deals
// the traces round-robin to its workers (trace i to worker i mod n) and the
// rows follow worker by worker: with 3 workers and 7 traces the rows hold
// traces 0, 3, 6, 1, 4, 2, 5 (`m_numbers`). Each row is corrected (cubic
// interpolation, no mute) straight into place on the threads of the
// process-wide `WorkerPool` (the caller's among them): the rows are handed
// out a few at a time to whichever thread is free, except with a time
// window, where each worker's rows stay in order on one thread (outside the
// window a row keeps the times of the worker's previous trace). `m_maxOffset` is per sample the largest offset
// of a row whose stretch there is below the mute limit.
//
// The checks on the velocity and eta functions ("Bad v", "Bad eta",
// "Incorrect lengths") run once per correction before any worker starts; a
// failed check leaves `m_correctedCount` 0. Traces under 4 samples give rows
// of zeros and one "len < 4" report per correction. The rows do not depend
// on the threads that ran the workers: where the pool cannot start threads
// (it reports that) the bodies run on fewer, or on the calling thread.
// Not safe for concurrent calls on one object.
class Moveout_Array {
public:
    // `workers`: worker count, 0 for one per hardware thread.
    Moveout_Array(float time0, float digi, int32_t count, unsigned workers = 0);
    ~Moveout_Array();
    Moveout_Array(const Moveout_Array&) = delete;
    Moveout_Array& operator=(const Moveout_Array&) = delete;

    void apply_vfunc(const std::shared_ptr<Gather>& gather, float mutePercent,
                     const std::shared_ptr<Array_Float_1D>& velocity);
    void apply_vfunc_efunc(const std::shared_ptr<Gather>& gather, float mutePercent,
                           const std::shared_ptr<Array_Float_1D>& velocity, const std::shared_ptr<Array_Float_1D>& eta);
    void apply_vfunc_eta(const std::shared_ptr<Gather>& gather, float mutePercent,
                         const std::shared_ptr<Array_Float_1D>& velocity, float eta);
    void apply_v(const std::shared_ptr<Gather>& gather, float mutePercent, float velocity, bool log = false);
    void apply_v_efunc(const std::shared_ptr<Gather>& gather, float mutePercent, float velocity,
                       const std::shared_ptr<Array_Float_1D>& eta);
    // Non-hyperbolic times only for the samples of [windowStart, windowEnd]
    // (ms); the other samples keep the times of the worker's previous trace.
    void apply_v_eta_window(const std::shared_ptr<Gather>& gather, float mutePercent, float velocity, float eta,
                            float windowStart, float windowEnd);

    // A deep copy of the input gather on the output time axis, each
    // corrected trace at its own index; the samples whose stretch exceeds
    // the mute limit become 0 (in the stored rows too). Empty without a
    // gather.
    std::shared_ptr<Gather> gather_corrected();

    // The stack of the rows of the last correction into `out` (m_count
    // samples): per sample the sum, in row order, of the rows whose stretch
    // there is below the mute limit (the samples of `m_maxOffset`); zeros
    // without rows.
    void stack_rows(float* out) const;

    // Moveout correction (as apply_vfunc) and stack (as stack_rows) of many
    // gathers, with one velocity function for all of them or one per gather.
    // Whole gathers are handed to the threads of the process-wide pool, at
    // most as many as the worker count, and each thread corrects its gathers
    // on one worker of its own: the batch waits for the pool once, not once
    // or twice per gather. Row k of the result is the stack of gather k, the
    // same bytes as a one-worker array correcting and stacking the gathers in
    // turn, whatever the worker count. A null gather stacks to zeros. A
    // missing function ("Bad v"), a function of another length ("Incorrect
    // lengths") and short traces ("len < 4", rows of zeros) are reported once
    // per batch each, and the gathers of a bad function stack to zeros. Null
    // for an empty batch. The array's own rows are left empty.
    std::shared_ptr<Array_Float_2D> stack_vfunc(const std::vector<std::shared_ptr<Gather>>& gathers,
                                                const std::vector<std::shared_ptr<Array_Float_1D>>& velocities,
                                                float mutePercent);

    // Sum of the traces' samples where the trace's offset is below the limit
    // ("no offset" without an "Offset" header, "bad len" for a trace of
    // another length, which is skipped).
    static std::shared_ptr<Array_Float_1D> stack_offset_limited(const std::shared_ptr<Gather>& gather,
                                                                const std::shared_ptr<Array_Float_1D>& offsetLimit,
                                                                int32_t count);
    // Weighted mean trace-to-stack correlation in the window of `window`
    // samples around `centre`; the stack is written into `stack`.
    static float coherence_offset_limited(const std::shared_ptr<Gather>& gather,
                                          const std::shared_ptr<Array_Float_1D>& weights,
                                          const std::shared_ptr<Array_Float_1D>& offsetLimit,
                                          const std::shared_ptr<Array_Float_1D>& stack, int32_t count, int32_t centre,
                                          int32_t window);

    std::shared_ptr<Moveout> m_moveout;
    float m_time0;
    float m_digi;
    int32_t m_count;
    std::shared_ptr<CubicArrayInterpolator1D> m_interp;
    std::vector<std::shared_ptr<Moveout_Array>> m_workers;
    std::shared_ptr<Gather> m_gather;
    // Per trace of the gather: the working samples (null for a trace without
    // samples, which gets no row), the start time with the time shift, the
    // sample interval, the offset and the azimuth.
    std::vector<std::shared_ptr<Array_Float_1D>> m_traceSamples;
    std::vector<float> m_traceStart;
    std::vector<float> m_traceInterval;
    std::vector<float> m_traceOffset;
    std::vector<float> m_traceAzimuth;
    // Per row: the trace it holds.
    std::vector<int32_t> m_traceNumber;
    float m_mutePercent = 0.0f;
    float m_velocity = 0.0f;
    float m_eta = 0.0f;
    float m_windowStart = 0.0f;
    float m_windowEnd = 0.0f;
    std::shared_ptr<Array_Float_1D> m_velocityFunction;
    std::shared_ptr<Array_Float_1D> m_etaFunction;
    int32_t m_correctedCount = 0;
    std::shared_ptr<Array_Float_2D> m_corrected;
    std::shared_ptr<Array_Float_2D> m_stretch;
    std::shared_ptr<Array_Float_1D> m_offsets;
    std::shared_ptr<Array_Float_1D> m_azimuths;
    std::shared_ptr<Array_Float_1D> m_maxOffset;
    std::shared_ptr<Array_I32_1D> m_numbers;
    // Worker count asked for at construction (0: hardware threads).
    unsigned m_workerCount;

private:
    enum class Body { VFunc, VFuncEFunc, VFuncEta, V, VEFunc, VEtaWindow };

    bool prepare(const std::shared_ptr<Gather>& gather, bool log);
    // Reads the gather's traces and deals them to the workers; returns the
    // count of traces under 4 samples, which the caller reports.
    int32_t thread_PrepareThreadList(const std::shared_ptr<Gather>& gather, bool log);
    void capacity_ensure(int32_t count);
    // The moveout times and stretch of one trace of offset x into m.
    void times_compute(Body body, Moveout& m, float x) const;
    // The trace of a row corrected with the times of m into the row.
    void row_store(int32_t row, const Moveout& m, CubicArrayInterpolator1D& interp, float limit, float* maxOffset);
    // The settings of a correction whose functions have been checked; a
    // null function is not copied.
    void parameters_set(float mutePercent, const Array_Float_1D* velocity, const Array_Float_1D* eta, float v,
                        float eta1, float windowStart, float windowEnd);
    void run(Body body);
    // The stack (as stack_rows) of the traces of the last preparation on a
    // one-worker array, each corrected with the velocity function as
    // run(Body::VFunc) corrects it and added at once: no rows are stored.
    void traces_stack(float* out);
    void correct(Body body, const std::shared_ptr<Gather>& gather, bool log, float mutePercent, const std::shared_ptr<Array_Float_1D>& velocity,
                 const std::shared_ptr<Array_Float_1D>& eta, float v, float eta1, float windowStart, float windowEnd);

    // The first row of each worker, and the row count at the end.
    std::vector<int32_t> m_firstRow;
    // Moveouts of the pool indices for the bodies whose rows are handed out
    // one by one.
    std::vector<std::shared_ptr<Moveout>> m_scratch;
    // One-worker arrays of the pool indices of stack_vfunc.
    std::vector<std::shared_ptr<Moveout_Array>> m_batch;
};

}  // namespace Tarnwick
