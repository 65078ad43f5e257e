/*
 * Corrects the traces of a gather for moveout: for a given offset it works out the time at which
 * each output sample is to be read, interpolates the trace there, and mutes samples whose stretch
 * reaches a percentage limit. Moveout holds the times and stretch of one trace; Moveout_Array
 * drives it over a gather, first listing the traces and sharing them among workers, then filling
 * one row per usable trace on the worker pool. The corrected rows, their stretch and the last mute
 * percentage stay in the object, and the stacking and gather-building methods read them
 * afterwards, so a correction has to run first. The batch stack takes a shorter path that sums
 * straight into the output without storing rows. The last two methods work on the gather and
 * arrays passed in and use no rows kept here.
 */
#include "data/Velocity/moveout.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/arrayinterpolator1d.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/utilities.h"
#include "data/Shared/workerpool.h"
#include "data/Gather/gather.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iostream>
#include <mutex>
#include <thread>

namespace Tarnwick {

namespace {

const char* kSource = "data/Velocity/moveout";

}  // namespace

// A negative count becomes 0, which gives empty arrays. The arrays share one length, m_count, and
// the loops below rely on that when they index several of them with the same i.
Moveout::Moveout(float time0, float digi, int32_t count)
    : m_time0(time0), m_digi(digi), m_count(std::max<int32_t>(count, 0))
{
    const auto n = static_cast<uint64_t>(m_count);
    m_stretch = std::make_shared<Array_Float_1D>(n);
    m_keep = std::make_shared<Array_Float_1D>(n);
    m_times = std::make_shared<Array_Float_1D>(n);
    m_corrected = std::make_shared<Array_Float_1D>(n);
    m_interp = std::make_shared<LinearArrayInterpolator1D>();
    m_last = m_count;
}

// Clamps the m_first..m_last window to the arrays; last is exclusive. On false the callers return
// early, leaving times and stretch as the previous trace left them.
bool Moveout::activeRange(int32_t& first, int32_t& last) const
{
    first = std::max<int32_t>(m_first, 0);
    last = std::min<int32_t>(m_last, m_count);
    return last > first;
}

// The function must have one value per output sample, since it is indexed with the same i as
// m_times. The pointer is dereferenced at once, so callers test for null before this.
bool Moveout::lengthOk(const std::shared_ptr<Array_Float_1D>& function) const
{
    if (function->length == m_times->length) return true;
    VELMORA_REPORT("Incorrect lengths");
    return false;
}

// Fills m_times inside the active range and leaves the times outside it untouched. withStretch
// must be true if apply() or a mute follows, because the stretch is otherwise still that of an
// earlier trace.
void Moveout::compute_v(bool withStretch, float offset, const std::shared_ptr<Array_Float_1D>& velocity)
{
    if (!velocity) {
        VELMORA_REPORT("Bad v");
        return;
    }
    if (!lengthOk(velocity)) return;
    int32_t first = 0, last = 0;
    if (!activeRange(first, last)) return;
    const double x = offset;
    for (int32_t i = first; i < last; ++i) {
        // The time is built from the index in double, not by adding up steps, so rounding does not
        // grow down the trace. With m_time0 = 0 and m_digi = 0.004, i = 250 gives t0 = 1.0 to
        // within float precision.
        const double t0 = static_cast<double>(m_time0) + static_cast<double>(i) * m_digi;
        m_times->m_data[i] = static_cast<float>(time_hyperbolic(t0, x, velocity->m_data[i]));
    }
    m_times->minmax_stale = true;
    if (withStretch) stretch_compute();
}

// Same scheme as compute_v, with a single velocity for the whole trace and eta varying by sample.
void Moveout::compute_eta(bool withStretch, float offset, float velocity, const std::shared_ptr<Array_Float_1D>& eta)
{
    if (!eta) {
        VELMORA_REPORT("Bad eta");
        return;
    }
    if (!lengthOk(eta)) return;
    int32_t first = 0, last = 0;
    if (!activeRange(first, last)) return;
    for (int32_t i = first; i < last; ++i) {
        const double t0 = static_cast<double>(m_time0) + static_cast<double>(i) * m_digi;
        m_times->m_data[i] = static_cast<float>(time_eta(t0, offset, velocity, eta->m_data[i]));
    }
    m_times->minmax_stale = true;
    if (withStretch) stretch_compute();
}

void Moveout::compute_v_eta(bool withStretch, float offset, const std::shared_ptr<Array_Float_1D>& velocity,
                            const std::shared_ptr<Array_Float_1D>& eta)
{
    if (!velocity) {
        VELMORA_REPORT("Bad v");
        return;
    }
    if (!eta) {
        VELMORA_REPORT("Bad eta");
        return;
    }
    // Both lengths are checked before the first write, so a rejected call leaves the old times
    // whole instead of half replaced.
    if (!lengthOk(velocity) || !lengthOk(eta)) return;
    int32_t first = 0, last = 0;
    if (!activeRange(first, last)) return;
    for (int32_t i = first; i < last; ++i) {
        const double t0 = static_cast<double>(m_time0) + static_cast<double>(i) * m_digi;
        m_times->m_data[i] = static_cast<float>(time_eta(t0, offset, velocity->m_data[i], eta->m_data[i]));
    }
    m_times->minmax_stale = true;
    if (withStretch) stretch_compute();
}

void Moveout::compute_v_const_eta(bool withStretch, float offset, const std::shared_ptr<Array_Float_1D>& velocity,
                                  float eta)
{
    if (!velocity) {
        VELMORA_REPORT("Bad v");
        return;
    }
    if (!lengthOk(velocity)) return;
    int32_t first = 0, last = 0;
    if (!activeRange(first, last)) return;
    for (int32_t i = first; i < last; ++i) {
        const double t0 = static_cast<double>(m_time0) + static_cast<double>(i) * m_digi;
        m_times->m_data[i] = static_cast<float>(time_eta(t0, offset, velocity->m_data[i], eta));
    }
    m_times->minmax_stale = true;
    if (withStretch) stretch_compute();
}

// Derives the stretch, the ratio of moveout time to zero-offset time, from m_times, so the times
// have to be in place first. The ratio is computed inside the active range and the two ends are
// then padded, so that every sample has a value for the mute to test.
void Moveout::stretch_compute()
{
    int32_t first = 0, last = 0;
    if (!activeRange(first, last)) return;
    float* stretch = m_stretch->m_data;
    const float* times = m_times->m_data;
    // Starts one past first, because the sample at first takes its value from its lower neighbour
    // in the backward fill below.
    for (int32_t i = first + 1; i < last; ++i) {
        const double t0 = static_cast<double>(m_time0) + static_cast<double>(i) * m_digi;
        // At t0 up to 0.1 the ratio would blow up or divide by zero, so the cap of 5 is used.
        // std::min returns its first argument when the comparison fails, so a NaN time also gives
        // 5. Example: a time of 1.2 at t0 = 1.0 gives 1.2, while 0.9 at t0 = 0.15 gives 6 and is
        // held to 5.
        stretch[i] = t0 <= 0.1 ? 5.0f : static_cast<float>(std::min(5.0, times[i] / t0));
    }
    // With first = 10, last = 20 and m_count = 30, samples 20 to 29 copy stretch[19].
    for (int32_t i = last; i < m_count; ++i) stretch[i] = stretch[last - 1];
    // Runs downwards so the value spreads: in the same example sample 10 copies 11, then 9 copies
    // 10, and so on to 0. The start is held to m_count - 2 because i + 1 is read.
    for (int32_t i = std::min(first, m_count - 2); i >= 0; --i) stretch[i] = stretch[i + 1];
    m_stretch->minmax_stale = true;
}

// Searches upwards from the last sample for the deepest one whose stretch is not below the limit
// and returns its index, marking the samples passed on the way in m_keep. With mutePercent = 30
// the limit is 1.3, so a stretch of {5, 5, 1.4, 1.2, 1.1} marks samples 4 and 3 and returns 2. If
// nothing stops the search, or there are no samples, the result is 0.
int32_t Moveout::mute_index(float mutePercent)
{
    const float limit = 1.0f + 0.01f * mutePercent;
    m_keep->fill(0.0f);
    int32_t i = m_count - 1;
    for (; i > 0; --i) {
        const float s = m_stretch->m_data[i];
        // Written as a negated "less than" so that a NaN stretch ends the search too.
        if (!(s < limit)) break;
        m_keep->m_data[i] = 1.0f;
    }
    return std::max(i, 0);
}

// Needs a compute call with withStretch beforehand: it reads m_times for the positions and
// m_stretch for the mute. Samples above the mute index are set to zero without interpolating.
void Moveout::apply(const std::shared_ptr<Array_Float_1D>& samples, float startTime, float sampleInterval,
                    float mutePercent)
{
    m_interp->set_array(samples, startTime, sampleInterval);
    const int32_t m = mute_index(mutePercent);
    m_muteIndex = m;
    float* out = m_corrected->m_data;
    for (int32_t i = 0; i < std::min(m, m_count); ++i) out[i] = 0.0f;
    for (int32_t i = m; i < m_count; ++i) {
        const float t = m_times->m_data[i];
        // A time that is infinite or NaN has no place on the trace, so it yields 0 and is not
        // handed to the interpolator.
        out[i] = std::isfinite(t) ? m_interp->value(t) : 0.0f;
    }
    m_corrected->minmax_stale = true;
}

}  // namespace Tarnwick

// ---- Moveout_Array ----------------------------------------------------------------

namespace Tarnwick {

namespace {

constexpr int32_t kInitialRows = 99;

// A missing column, passed as a negative slot, reads as 0, so a gather without an offset header is
// corrected as if every trace had offset 0.
float headerOr0(Trace& trace, int32_t slot)
{
    return slot < 0 ? 0.0f : static_cast<float>(trace.getHeader(slot));
}

// Header slot of a pair without creating it; negative when absent.
int32_t headerSlot(const std::shared_ptr<Gather>& gather, const char* table, const char* column)
{
    // The dictionary pointer is tested and used under one lock, so it cannot be exchanged in
    // between by code that takes the same mutex.
    std::lock_guard<std::recursive_mutex> lock(gather->m_mutex);
    if (!gather->m_dictionary) return -1;
    const int32_t slot = gather->m_dictionary->index(table, column);
    return slot < 0 ? -1 : slot;
}

}  // namespace

// With workers = 0 the count is taken from the hardware when a gather is prepared. The helper
// objects are not built here but on first use; since a helper has this same type, building them
// here would recurse.
Moveout_Array::Moveout_Array(float time0, float digi, int32_t count, unsigned workers)
    : m_time0(time0), m_digi(digi), m_count(std::max<int32_t>(count, 0)), m_workerCount(workers)
{
    const auto n = static_cast<uint64_t>(m_count);
    m_moveout = std::make_shared<Moveout>(time0, digi, m_count);
    m_interp = std::make_shared<CubicArrayInterpolator1D>();
    m_velocityFunction = std::make_shared<Array_Float_1D>(n);
    m_etaFunction = std::make_shared<Array_Float_1D>(n);
    m_maxOffset = std::make_shared<Array_Float_1D>(n);
    m_corrected = std::make_shared<Array_Float_2D>(kInitialRows, m_count);
    m_stretch = std::make_shared<Array_Float_2D>(kInitialRows, m_count);
    m_offsets = std::make_shared<Array_Float_1D>(kInitialRows);
    m_azimuths = std::make_shared<Array_Float_1D>(kInitialRows);
    m_numbers = std::make_shared<Array_I32_1D>(kInitialRows);
}

Moveout_Array::~Moveout_Array() = default;

// Resets m_correctedCount first, so that if a correction is refused later, rows from an earlier
// gather are no longer counted as results. Short traces are reported once per gather, not once per
// trace.
bool Moveout_Array::prepare(const std::shared_ptr<Gather>& gather, bool log)
{
    m_correctedCount = 0;
    if (!gather) return false;
    if (thread_PrepareThreadList(gather, log) > 0) VELMORA_REPORT("len < 4");
    return true;
}

// Takes what the correction needs out of the gather: sample pointers, start, interval, offset and
// azimuth per trace, and the plan that gives each usable trace a row. It returns the number of
// traces under 4 samples, which still get a row. run() and traces_stack() read these lists without
// touching the gather again.
int32_t Moveout_Array::thread_PrepareThreadList(const std::shared_ptr<Gather>& gather, bool log)
{
    const unsigned n = std::max(1u, m_workerCount > 0 ? m_workerCount : hardware_thread_count());
    m_gather = gather;
    // Workers are kept from one gather to the next while their number is unchanged, which saves
    // reallocating their arrays but also means their times carry over.
    if (m_workers.size() != n) {
        m_workers.clear();
        for (unsigned w = 0; w < n; ++w) m_workers.push_back(std::make_shared<Moveout_Array>(m_time0, m_digi, m_count, 1));
    }
    const int32_t offsetSlot = headerSlot(gather, "Trace", "Offset");
    const int32_t azimuthSlot = headerSlot(gather, "Trace", "Azimuth");
    const int32_t traces = gather->traceCount();
    const auto count = static_cast<size_t>(std::max(traces, 0));
    m_traceSamples.resize(count);
    m_traceStart.resize(count);
    m_traceInterval.resize(count);
    m_traceOffset.resize(count);
    m_traceAzimuth.resize(count);
    {
        // One pass over the gather's list, held as `getTrace` holds it (a
        // lock and a copy of each trace pointer per trace cost more than
        // the rest of the pass).
        std::lock_guard<std::recursive_mutex> lock(gather->m_mutex);
        const auto& list = gather->m_traceList;
        for (size_t k = 0; k < count; ++k) {
            Trace* trace = list[k].get();
            auto samples = trace ? trace->getSamples() : nullptr;
            if (!samples || samples->length == 0) {
                // A null pointer marks a trace without samples and is what keeps it out of the row
                // plan. The start, interval, offset and azimuth at this k are then leftovers and
                // must not be read.
                m_traceSamples[k].reset();
                continue;
            }
            m_traceSamples[k] = std::move(samples);
            // The time shift is folded into the start here, so the interpolation already works on
            // shifted times; gather_corrected() sets the shift to zero for that reason.
            m_traceStart[k] = trace->m_startTime + trace->m_timeShift;
            m_traceInterval[k] = trace->m_sampleInterval;
            m_traceOffset[k] = headerOr0(*trace, offsetSlot);
            m_traceAzimuth[k] = headerOr0(*trace, azimuthSlot);
        }
    }
    // Trace i goes to worker i mod n; the rows of worker w follow those of
    // the workers before it, in trace order.
    m_firstRow.assign(n + 1, 0);
    int32_t shortTraces = 0;
    for (size_t i = 0; i < count; ++i) {
        const auto& samples = m_traceSamples[i];
        if (!samples) continue;
        // Counts into the slot one above the worker's own, so that the running sum below turns
        // counts into first rows. Five usable traces and n = 2 give {0, 3, 2} and then {0, 3, 5}:
        // worker 0 owns rows 0 to 2, worker 1 rows 3 and 4.
        ++m_firstRow[i % n + 1];
        if (samples->length < 4) ++shortTraces;
        if (log && i % 10 == 0) {
            std::cout << "thread_PrepareThreadList trace = " << i << " min = " << samples->min()
                      << " max = " << samples->max() << std::endl;
        }
    }
    for (unsigned w = 0; w < n; ++w) m_firstRow[w + 1] += m_firstRow[w];
    m_traceNumber.resize(static_cast<size_t>(m_firstRow[n]));
    // A separate cursor per worker, so m_firstRow itself stays intact. In the same example the
    // cursors start at {0, 3} and m_traceNumber becomes {0, 2, 4, 1, 3}.
    std::vector<int32_t> next(m_firstRow.begin(), m_firstRow.end() - 1);
    for (size_t i = 0; i < count; ++i)
        if (m_traceSamples[i]) m_traceNumber[static_cast<size_t>(next[i % n]++)] = static_cast<int32_t>(i);
    return shortTraces;
}

// Sets the number of valid rows and enlarges the arrays when needed. Growing replaces the array
// objects and drops their contents, so raw pointers into them must be taken after this call. The
// 100 extra rows keep slightly larger gathers from reallocating each time.
void Moveout_Array::capacity_ensure(int32_t count)
{
    m_correctedCount = count;
    if (count < m_corrected->length1) return;
    const int32_t rows = count + 100;
    m_corrected = std::make_shared<Array_Float_2D>(rows, m_count);
    m_stretch = std::make_shared<Array_Float_2D>(rows, m_count);
    m_offsets = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(rows));
    m_azimuths = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(rows));
    m_numbers = std::make_shared<Array_I32_1D>(static_cast<uint64_t>(rows));
    m_maxOffset = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(m_count));
}

namespace {

// Corrects one trace into a row with the times and stretch of `m`: cubic
// interpolation at the finite times (0 elsewhere), zeros for a trace under
// 4 samples (reported once by the coordinator); the stretch is copied beside.
void correctRow(const Moveout& m, CubicArrayInterpolator1D& interp, const std::shared_ptr<Array_Float_1D>& samples,
                float start, float interval, float* row, float* stretchRow)
{
    const int32_t count = m.m_count;
    const float* times = m.m_times->m_data;
    // The interpolator is left alone for a short trace, so it still refers to whatever trace it
    // was given before.
    if (samples->length < 4) {
        std::fill(row, row + count, 0.0f);
    } else {
        interp.set_array(samples, start, interval);
        for (int32_t s = 0; s < count; ++s) row[s] = std::isfinite(times[s]) ? interp.value(times[s]) : 0.0f;
    }
    // The row is stored unmuted; the stretch beside it is what lets stack_rows() and
    // gather_corrected() apply the mute later.
    std::copy(m.m_stretch->m_data, m.m_stretch->m_data + count, stretchRow);
}

// The largest offset per sample over the rows whose stretch is below the
// limit, kept in `maxOffset`.
void offsetsBelowLimit(const float* stretch, float x, float limit, int32_t count, float* maxOffset)
{
    // The caller starts from zeros, so zero and negative offsets never raise a value. If offsets
    // 500, 1500 and 1000 come in and sample s is below the limit for the first and the last,
    // maxOffset[s] ends at 1000.
    for (int32_t s = 0; s < count; ++s)
        if (stretch[s] < limit && x > maxOffset[s]) maxOffset[s] = x;
}

}  // namespace

// Fills times and stretch of `m` for one offset. The velocity and eta come from this object, not
// from the worker, and are only read, so several threads may call it at once as long as each
// brings its own `m`.
void Moveout_Array::times_compute(Body body, Moveout& m, float x) const
{
    switch (body) {
    case Body::VFunc: m.compute_v(true, x, m_velocityFunction); break;
    case Body::VFuncEFunc: m.compute_v_eta(true, x, m_velocityFunction, m_etaFunction); break;
    case Body::VFuncEta: m.compute_v_const_eta(true, x, m_velocityFunction, m_eta); break;
    case Body::VEFunc: m.compute_eta(true, x, m_velocity, m_etaFunction); break;
    case Body::V:
        for (int32_t j = 0; j < m_count; ++j) {
            const double t0 = static_cast<double>(m_time0) + static_cast<double>(j) * m_digi;
            m.m_times->m_data[j] = static_cast<float>(Moveout::time_hyperbolic(t0, x, m_velocity));
        }
        m.stretch_compute();
        break;
    case Body::VEtaWindow:
        // Touches the times inside the window alone; those outside keep the values of the trace
        // handled before with the same `m`.
        for (int32_t j = std::max(0, m.m_first); j < std::min(m_count, m.m_last); ++j) {
            const double t0 = static_cast<double>(m_time0) + static_cast<double>(j) * m_digi;
            m.m_times->m_data[j] = static_cast<float>(Moveout::time_eta(t0, x, m_velocity, m_eta));
        }
        m.stretch_compute();
        break;
    }
}

// Writes nothing but the given row of the shared arrays, so threads working on different rows need
// no lock. The interpolator and maxOffset are modified and must belong to the calling thread.
void Moveout_Array::row_store(int32_t row, const Moveout& m, CubicArrayInterpolator1D& interp, float limit,
                              float* maxOffset)
{
    const int32_t trace = m_traceNumber[static_cast<size_t>(row)];
    const size_t k = static_cast<size_t>(trace);
    const float x = m_traceOffset[k];
    m_offsets->m_data[row] = x;
    m_azimuths->m_data[row] = m_traceAzimuth[k];
    m_numbers->m_data[row] = trace;
    float* stretch = m_stretch->m_data[row];
    correctRow(m, interp, m_traceSamples[k], m_traceStart[k], m_traceInterval[k], m_corrected->m_data[row], stretch);
    offsetsBelowLimit(stretch, x, limit, m_count, maxOffset);
}

// Common path of the apply methods: list the traces, check the functions this body uses, copy the
// parameters, run. A failed check returns before any row is written, and prepare() has by then set
// the row count to 0.
void Moveout_Array::correct(Body body, const std::shared_ptr<Gather>& gather, bool log, float mutePercent, const std::shared_ptr<Array_Float_1D>& velocity,
                            const std::shared_ptr<Array_Float_1D>& eta, float v, float eta1, float windowStart,
                            float windowEnd)
{
    if (!prepare(gather, log)) return;
    // The functions are checked here once, not per trace in the workers.
    const bool needV = body == Body::VFunc || body == Body::VFuncEFunc || body == Body::VFuncEta;
    const bool needEta = body == Body::VFuncEFunc || body == Body::VEFunc;
    if (needV && !velocity) {
        VELMORA_REPORT("Bad v");
        return;
    }
    if (needEta && !eta) {
        VELMORA_REPORT("Bad eta");
        return;
    }
    const uint64_t axisLength = m_moveout->m_times->length;
    if ((needV && velocity->length != axisLength) || (needEta && eta->length != axisLength)) {
        VELMORA_REPORT("Incorrect lengths");
        return;
    }
    // Functions the body does not use are passed as null even if the caller supplied one, so they
    // are neither length-checked nor copied.
    parameters_set(mutePercent, needV ? velocity.get() : nullptr, needEta ? eta.get() : nullptr, v, eta1, windowStart,
                   windowEnd);
    run(body);
}

// Copies the functions instead of keeping the pointers, so the caller may change its arrays
// afterwards. A function that is not null must have the length of the axis, as no check is made
// here; a null one leaves the previous copy in place.
void Moveout_Array::parameters_set(float mutePercent, const Array_Float_1D* velocity, const Array_Float_1D* eta,
                                   float v, float eta1, float windowStart, float windowEnd)
{
    m_mutePercent = mutePercent;
    m_velocity = v;
    m_eta = eta1;
    m_windowStart = windowStart;
    m_windowEnd = windowEnd;
    const uint64_t axisLength = m_moveout->m_times->length;
    if (velocity) std::copy(velocity->m_data, velocity->m_data + axisLength, m_velocityFunction->m_data);
    if (eta) std::copy(eta->m_data, eta->m_data + axisLength, m_etaFunction->m_data);
}

// Relies on thread_PrepareThreadList() for the workers and the row plan and on parameters_set()
// for the functions. The lambdas capture locals by reference, so parallel_for has to finish all
// indices before it returns.
void Moveout_Array::run(Body body)
{
    const size_t workers = m_workers.size();
    const int32_t rows = m_firstRow.back();
    // Must come before the pointer to m_maxOffset is taken, since growing replaces that array as
    // well.
    capacity_ensure(rows);
    const float limit = 1.0f + 0.01f * m_mutePercent;
    // Each pool index finds the largest offsets of its own rows and then
    // takes them into the array's: a maximum, whatever the order.
    float* maxOffset = m_maxOffset->m_data;
    std::fill(maxOffset, maxOffset + m_count, 0.0f);
    m_maxOffset->minmax_stale = true;
    // A small spin lock around the merge. Acquire and release make each merging thread see the
    // maxima written by the one before it; without the lock two threads could overwrite each
    // other's larger value.
    std::atomic_flag merging = ATOMIC_FLAG_INIT;
    const auto mergeOffsets = [&](const float* part) {
        while (merging.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
        for (int32_t s = 0; s < m_count; ++s) maxOffset[s] = std::max(maxOffset[s], part[s]);
        merging.clear(std::memory_order_release);
    };
    if (body == Body::VEtaWindow) {
        // Each worker's traces stay on one thread, in order: the windowed
        // body keeps the times of a worker's previous trace outside its
        // window.
        WorkerPool::instance().parallel_for(
            static_cast<int64_t>(workers),
            [&](int64_t index) {
                const size_t w = static_cast<size_t>(index);
                Moveout_Array& worker = *m_workers[w];
                Moveout& m = *worker.m_moveout;
                float* part = worker.m_maxOffset->m_data;
                std::fill(part, part + m_count, 0.0f);
                // Rounds a time to the nearest sample by adding 0.5 before the cast. With m_time0
                // = 0 and m_digi = 0.004, a window from 0.4 to 0.8 becomes m_first = 100 and
                // m_last = 200, so samples 100 to 199 are computed.
                const auto sample = [this](float t) { return static_cast<int32_t>((t - m_time0) / m_digi + 0.5f); };
                m.m_first = std::max(0, sample(m_windowStart));
                m.m_last = std::min(m_count, sample(m_windowEnd));
                for (int32_t row = m_firstRow[w]; row < m_firstRow[w + 1]; ++row) {
                    times_compute(body, m, m_traceOffset[static_cast<size_t>(m_traceNumber[static_cast<size_t>(row)])]);
                    row_store(row, m, *worker.m_interp, limit, part);
                }
                // Back to the full range, because the moveout outlives this run and a narrowed
                // window would limit later compute calls.
                m.m_first = 0;
                m.m_last = m_count;
                if (m_firstRow[w + 1] > m_firstRow[w]) mergeOffsets(part);
            },
            static_cast<unsigned>(workers));
        return;
    }
    // The other bodies compute every time of a trace afresh, so a row does
    // not depend on the trace before it: the rows are handed out a few at a
    // time to whichever thread is free, each pool index with a moveout of
    // its own and the interpolator and offsets of the worker of the same
    // index. The moveout of a worker takes the times of its last row, as if
    // the worker had corrected its traces in order.
    while (m_scratch.size() < workers) m_scratch.push_back(std::make_shared<Moveout>(m_time0, m_digi, m_count));
    // Aims at about eight chunks per worker, and at least one row per chunk. With 240 rows and 4
    // workers a chunk has 240 / 32 = 7 rows and there are 35 chunks, the last holding the
    // remaining 2. With no rows there are 0 chunks and the loops below end at once.
    const int32_t chunk = std::max<int32_t>(1, rows / static_cast<int32_t>(8 * workers));
    const int32_t chunks = (rows + chunk - 1) / chunk;
    std::atomic<int32_t> nextChunk{0};
    WorkerPool::instance().parallel_for(
        static_cast<int64_t>(workers),
        [&](int64_t index) {
            Moveout& m = *m_scratch[static_cast<size_t>(index)];
            Moveout_Array& self = *m_workers[static_cast<size_t>(index)];
            float* part = self.m_maxOffset->m_data;
            std::fill(part, part + m_count, 0.0f);
            bool any = false;
            // The worker whose section holds the current row, found by stepping along m_firstRow.
            // Sections without rows are stepped over, and since row stays below m_firstRow.back(),
            // w + 1 stays inside the vector.
            size_t w = 0;
            // The counter does no more than hand each chunk number to one thread, so relaxed
            // ordering is enough.
            for (int32_t c = nextChunk.fetch_add(1, std::memory_order_relaxed); c < chunks;
                 c = nextChunk.fetch_add(1, std::memory_order_relaxed)) {
                const int32_t end = std::min(rows, (c + 1) * chunk);
                for (int32_t row = c * chunk; row < end; ++row) {
                    while (row >= m_firstRow[w + 1]) ++w;
                    while (row < m_firstRow[w]) --w;
                    times_compute(body, m, m_traceOffset[static_cast<size_t>(m_traceNumber[static_cast<size_t>(row)])]);
                    row_store(row, m, *self.m_interp, limit, part);
                    any = true;
                    // True for a single row of each worker that has rows, so one thread writes to
                    // that worker's moveout. A later windowed run starts from these times, and an
                    // empty window reuses the stretch too, which is why both are copied.
                    if (row + 1 == m_firstRow[w + 1]) {
                        Moveout& last = *m_workers[w]->m_moveout;
                        std::copy(m.m_times->m_data, m.m_times->m_data + m_count, last.m_times->m_data);
                        std::copy(m.m_stretch->m_data, m.m_stretch->m_data + m_count, last.m_stretch->m_data);
                        last.m_times->minmax_stale = true;
                        last.m_stretch->minmax_stale = true;
                    }
                }
            }
            // A thread that got no rows holds zeros, which could not change a maximum, so it skips
            // the lock.
            if (any) mergeOffsets(part);
        },
        static_cast<unsigned>(workers));
}

// Arguments that the chosen body does not use go in as null or 0, here and in the apply methods
// below.
void Moveout_Array::apply_vfunc(const std::shared_ptr<Gather>& gather, float mutePercent,
                                const std::shared_ptr<Array_Float_1D>& velocity)
{
    correct(Body::VFunc, gather, false, mutePercent, velocity, nullptr, 0.0f, 0.0f, 0.0f, 0.0f);
}

void Moveout_Array::apply_vfunc_efunc(const std::shared_ptr<Gather>& gather, float mutePercent,
                                      const std::shared_ptr<Array_Float_1D>& velocity,
                                      const std::shared_ptr<Array_Float_1D>& eta)
{
    correct(Body::VFuncEFunc, gather, false, mutePercent, velocity, eta, 0.0f, 0.0f, 0.0f, 0.0f);
}

void Moveout_Array::apply_vfunc_eta(const std::shared_ptr<Gather>& gather, float mutePercent,
                                    const std::shared_ptr<Array_Float_1D>& velocity, float eta)
{
    correct(Body::VFuncEta, gather, false, mutePercent, velocity, nullptr, 0.0f, eta, 0.0f, 0.0f);
}

void Moveout_Array::apply_v(const std::shared_ptr<Gather>& gather, float mutePercent, float velocity, bool log)
{
    correct(Body::V, gather, log, mutePercent, nullptr, nullptr, velocity, 0.0f, 0.0f, 0.0f);
}

void Moveout_Array::apply_v_efunc(const std::shared_ptr<Gather>& gather, float mutePercent, float velocity,
                                  const std::shared_ptr<Array_Float_1D>& eta)
{
    correct(Body::VEFunc, gather, false, mutePercent, nullptr, eta, velocity, 0.0f, 0.0f, 0.0f);
}

// The window is given as times on the output axis; the start is included and the end excluded
// after rounding to samples. Outside it, samples are still interpolated, at the times the worker
// already holds.
void Moveout_Array::apply_v_eta_window(const std::shared_ptr<Gather>& gather, float mutePercent, float velocity,
                                       float eta, float windowStart, float windowEnd)
{
    correct(Body::VEtaWindow, gather, false, mutePercent, nullptr, nullptr, velocity, eta, windowStart, windowEnd);
}

// Sums the stored rows with the mute of the last correction; `out` must have room for m_count
// values. Rows are added worker by worker, so the rounding of a sum can vary with the number of
// workers.
void Moveout_Array::stack_rows(float* out) const
{
    std::fill(out, out + m_count, 0.0f);
    const float limit = 1.0f + 0.01f * m_mutePercent;
    for (int32_t r = 0; r < m_correctedCount; ++r) {
        const float* row = m_corrected->m_data[r];
        const float* stretch = m_stretch->m_data[r];
        // A muted sample adds +0, which leaves every sum as it is (a sum
        // starts at +0, so it is never -0).
        for (int32_t s = 0; s < m_count; ++s) out[s] += stretch[s] < limit ? row[s] : 0.0f;
    }
}

// Stacks the prepared traces without storing rows, using the velocity function set by
// parameters_set(). The object should have been prepared with one worker, so that m_traceNumber is
// in trace order.
void Moveout_Array::traces_stack(float* out)
{
    std::fill(out, out + m_count, 0.0f);
    const float limit = 1.0f + 0.01f * m_mutePercent;
    Moveout& m = *m_moveout;
    // The full range makes compute_v replace every time, so no trace inherits times from the one
    // before.
    m.m_first = 0;
    m.m_last = m_count;
    CubicArrayInterpolator1D& interp = *m_interp;
    // These pointers can be taken once for all traces because compute_v writes into the existing
    // arrays and does not replace them.
    const float* times = m.m_times->m_data;
    const float* stretch = m.m_stretch->m_data;
    // The rows of one worker are the traces in order. A row of zeros (a
    // trace under 4 samples) and a muted sample add +0, which leaves a sum
    // as it is, so they are not added at all.
    for (const int32_t trace : m_traceNumber) {
        const auto k = static_cast<size_t>(trace);
        times_compute(Body::VFunc, m, m_traceOffset[k]);
        const auto& samples = m_traceSamples[k];
        if (samples->length < 4) continue;
        interp.set_array(samples, m_traceStart[k], m_traceInterval[k]);
        for (int32_t s = 0; s < m_count; ++s)
            if (stretch[s] < limit && std::isfinite(times[s])) out[s] += interp.value(times[s]);
    }
}

// Returns one row per gather, or null for an empty list. One velocity function serves all gathers;
// otherwise gather k uses function k. Gathers are spread over threads, and within a gather the
// work is serial.
std::shared_ptr<Array_Float_2D> Moveout_Array::stack_vfunc(const std::vector<std::shared_ptr<Gather>>& gathers,
                                                           const std::vector<std::shared_ptr<Array_Float_1D>>& velocities,
                                                           float mutePercent)
{
    // The batch stores no rows in this object, so those of an earlier correction stop counting.
    m_correctedCount = 0;
    if (gathers.empty()) return nullptr;
    const auto gatherCount = static_cast<int32_t>(gathers.size());
    auto stacks = std::make_shared<Array_Float_2D>(gatherCount, m_count);
    // The functions are checked here, once per batch; a gather whose
    // function fails stacks to zeros.
    const uint64_t axisLength = m_moveout->m_times->length;
    const bool oneFunction = velocities.size() == 1;
    std::vector<char> usable(gathers.size(), 0);
    bool missing = false, badLength = false;
    for (size_t k = 0; k < gathers.size(); ++k) {
        const size_t f = oneFunction ? 0 : k;
        // With 3 gathers and 2 functions, gather 2 finds none: it is marked unusable and "Bad v"
        // is reported once after the loop. A null gather is left out without a report.
        const Array_Float_1D* v = f < velocities.size() ? velocities[f].get() : nullptr;
        if (!v) missing = true;
        else if (v->length != axisLength) badLength = true;
        else usable[k] = gathers[k] != nullptr;
    }
    if (missing) VELMORA_REPORT("Bad v");
    if (badLength) VELMORA_REPORT("Incorrect lengths");
    const unsigned workers = std::min<unsigned>(
        std::max(1u, m_workerCount > 0 ? m_workerCount : hardware_thread_count()), static_cast<unsigned>(gatherCount));
    while (m_batch.size() < workers) m_batch.push_back(std::make_shared<Moveout_Array>(m_time0, m_digi, m_count, 1));
    std::atomic<int32_t> next{0};
    std::atomic<int32_t> shortTraces{0};
    WorkerPool::instance().parallel_for(
        static_cast<int64_t>(workers),
        [&](int64_t index) {
            Moveout_Array& a = *m_batch[static_cast<size_t>(index)];
            // Each stack is summed here and copied out once: neighbouring
            // rows of the result share cache lines, and their gathers run
            // on other threads at the same time.
            std::vector<float> sum(static_cast<size_t>(m_count));
            for (int32_t k = next.fetch_add(1, std::memory_order_relaxed); k < gatherCount;
                 k = next.fetch_add(1, std::memory_order_relaxed)) {
                const auto g = static_cast<size_t>(k);
                if (!usable[g]) continue;
                // What correct() does for apply_vfunc, with the checks and
                // reports of the whole batch made above.
                a.m_correctedCount = 0;
                const int32_t shortCount = a.thread_PrepareThreadList(gathers[g], false);
                if (shortCount > 0) shortTraces.fetch_add(shortCount, std::memory_order_relaxed);
                a.parameters_set(mutePercent, velocities[oneFunction ? 0 : g].get(), nullptr, 0.0f, 0.0f, 0.0f, 0.0f);
                a.traces_stack(sum.data());
                std::copy(sum.begin(), sum.end(), stacks->m_data[k]);
            }
            // The traces are not kept beyond the batch.
            a.m_gather.reset();
            a.m_traceSamples.clear();
        },
        workers);
    stacks->minmax_stale = true;
    if (shortTraces.load() > 0) VELMORA_REPORT("len < 4");
    return stacks;
}

// Builds a gather from a copy of the last one prepared and puts the corrected rows into it. The
// mute is written into m_corrected itself, so the stored rows are muted from then on. Traces that
// got no row keep the samples of the copy.
std::shared_ptr<Gather> Moveout_Array::gather_corrected()
{
    if (!m_gather) return nullptr;
    auto out = m_gather->copy();
    if (!out) return nullptr;
    out->m_startTime = m_time0;
    out->m_sampleInterval = m_digi;
    out->m_samplesPerTrace = m_count;
    const float limit = 1.0f + 0.01f * m_mutePercent;
    const int32_t traces = out->traceCount();
    for (int32_t i = 0; i < m_correctedCount; ++i) {
        float* row = m_corrected->m_data[i];
        const float* stretch = m_stretch->m_data[i];
        for (int32_t s = 0; s < m_count; ++s)
            if (stretch[s] > limit) row[s] = 0.0f;
        // Rows are grouped by worker, so m_numbers is needed to find the trace a row belongs to.
        const int32_t number = m_numbers->m_data[i];
        if (number < 0 || number >= traces) continue;
        const auto trace = out->getTrace(number, false);
        // The rows hold working samples (polarity applied): store them as
        // such, so that the polarity is not applied twice.
        auto samples = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(m_count));
        std::copy(row, row + m_count, samples->m_data);
        trace->storeWorkingSamples(samples);
        trace->m_startTime = m_time0;
        // The shift was already used when the trace was read; leaving it would move the corrected
        // samples a second time.
        trace->m_timeShift = 0.0f;
        trace->m_sampleInterval = m_digi;
    }
    return out;
}

// Sums, sample by sample, the traces whose offset is strictly below the limit at that sample: with
// a limit of 2000, offset 1500 is added and 2000 is not. Every path returns an array of `count`
// values (empty for a negative count), never null.
std::shared_ptr<Array_Float_1D> Moveout_Array::stack_offset_limited(const std::shared_ptr<Gather>& gather,
                                                                    const std::shared_ptr<Array_Float_1D>& offsetLimit,
                                                                    int32_t count)
{
    auto result = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(std::max(count, 0)));
    if (!offsetLimit || !gather || gather->traceCount() == 0 || count <= 0) return result;
    const int32_t slot = headerSlot(gather, "Trace", "Offset");
    if (slot < 0) {
        VELMORA_REPORT("no offset");
        return result;
    }
    // A limit array shorter than `count` ends the sum early; a longer one is read no further than
    // the trace.
    const int32_t n = std::min<int32_t>(count, static_cast<int32_t>(offsetLimit->length));
    const int32_t traces = gather->traceCount();
    for (int32_t t = 0; t < traces; ++t) {
        const auto trace = gather->getTrace(t, false);
        const auto samples = trace->getSamples();
        if (!samples || samples->length != static_cast<uint64_t>(count)) {
            VELMORA_REPORT("bad len");
            continue;
        }
        const float x = static_cast<float>(trace->getHeader(slot));
        for (int32_t j = 0; j < n; ++j)
            if (x < offsetLimit->m_data[j]) result->m_data[j] += samples->m_data[j];
    }
    result->minmax_stale = true;
    return result;
}

// Measures how well the traces agree with their own stack in a window around `centre`. The first
// pass builds the stack, the second correlates each trace with it, and the result is the weighted
// mean of those correlations. `stack` is an output: it is cleared even when the method then
// returns 0, and filled inside the window alone.
float Moveout_Array::coherence_offset_limited(const std::shared_ptr<Gather>& gather,
                                              const std::shared_ptr<Array_Float_1D>& weights,
                                              const std::shared_ptr<Array_Float_1D>& offsetLimit,
                                              const std::shared_ptr<Array_Float_1D>& stack, int32_t count,
                                              int32_t centre, int32_t window)
{
    if (stack) stack->fill(0.0f);
    if (!offsetLimit || !gather || gather->traceCount() == 0 || !stack || count <= 0) return 0.0f;
    const int32_t slot = headerSlot(gather, "Trace", "Offset");
    if (slot < 0) {
        VELMORA_REPORT("no offset");
        return 0.0f;
    }
    // The last index valid in the traces, the limits and the stack together; an empty limit array
    // gives -1, and the loops then do nothing.
    const int32_t last = std::min({count - 1, static_cast<int32_t>(offsetLimit->length) - 1,
                                   static_cast<int32_t>(stack->length) - 1});
    // The window reaches h samples to both sides, ends included, so 10 and 11 both cover 11
    // samples. Near the top it is cut: centre = 2 with h = 5 covers 0 to 7.
    const int32_t h = window / 2;
    const int32_t from = std::max(0, centre - h);
    const int32_t to = std::min(last, centre + h);
    const int32_t traces = gather->traceCount();
    // Keeps the samples for the second pass, which cannot begin until every trace is in the stack.
    // Rejected traces stay null and are skipped there.
    std::vector<std::shared_ptr<Array_Float_1D>> rows(static_cast<size_t>(traces));
    std::vector<float> offsets(static_cast<size_t>(traces), 0.0f);
    for (int32_t t = 0; t < traces; ++t) {
        const auto trace = gather->getTrace(t, false);
        const auto samples = trace->getSamples();
        if (!samples || samples->length != static_cast<uint64_t>(count)) {
            VELMORA_REPORT("bad len");
            continue;
        }
        rows[static_cast<size_t>(t)] = samples;
        const float x = static_cast<float>(trace->getHeader(slot));
        offsets[static_cast<size_t>(t)] = x;
        for (int32_t j = from; j <= to; ++j)
            if (x < offsetLimit->m_data[j]) stack->m_data[j] += samples->m_data[j];
    }
    double numerator = 0.0;
    double denominator = 0.0;
    for (int32_t t = 0; t < traces; ++t) {
        const auto& samples = rows[static_cast<size_t>(t)];
        if (!samples) continue;
        const float x = offsets[static_cast<size_t>(t)];
        int32_t k = 0;
        double ss = 0.0, tt = 0.0, st = 0.0;
        for (int32_t j = from; j <= to; ++j) {
            // Same test as in the first pass, so a trace is compared just where it contributed to
            // the stack.
            if (!(x < offsetLimit->m_data[j])) continue;
            const double a = stack->m_data[j];
            const double b = samples->m_data[j];
            ++k;
            ss += a * a;
            tt += b * b;
            st += a * b;
        }
        // At least six samples are required, and the energy tests avoid dividing by zero for a
        // dead trace or stack.
        if (k > 5 && ss > 0.0 && tt > 0.0) {
            const double w = weights ? weights->get(static_cast<uint64_t>(t)) : 1.0;
            // A normalized correlation: a lone trace equals its stack and gives 1. Correlations of
            // 0.9 and 0.5 with weights 1 and 3 give (0.9 + 1.5) / 4 = 0.6.
            numerator += w * st / std::sqrt(ss * tt);
            denominator += w;
        }
    }
    // The tiny term turns the case where no trace qualified into 0 instead of 0 / 0.
    return static_cast<float>(numerator / (1e-10 + denominator));
}

}  // namespace Tarnwick
