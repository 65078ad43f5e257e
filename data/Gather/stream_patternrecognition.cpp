/*
 * Strengthens events that line up across neighbouring traces: each trace is resampled onto a
 * common time window, the windows are stacked with those of their neighbours, and a chosen result
 * is written back over the samples. process() drives this, loading one workspace per trace,
 * optionally despiking, repeating the selected stacking method and handing one named array to
 * writeTrace(). The steps exchange data through these named arrays, "WorkArray" being the signal
 * they read and replace. Loading has to come first, because it fixes the window length and time
 * axis that everything later relies on.
 */
#include "data/Gather/stream_patternrecognition.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/arrayinterpolator1d.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/tools_math.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {

const char* kSource = "data/Gather/stream_patternrecognition";

// The ramp code divides by a literal 25, so both numbers have to change together; the weights then
// run from 0 to 24/25.
constexpr int32_t kTaperLength = 25;

}  // namespace

// ============================================================================
// Stream_PatternRecognition_Trace
// ============================================================================

Stream_PatternRecognition_Trace::Stream_PatternRecognition_Trace()
    : m_interpolator(std::make_shared<LinearArrayInterpolator1D>())
{
}

Stream_PatternRecognition_Trace::~Stream_PatternRecognition_Trace() = default;

// Arrays are made on first request and then shared by name, so a step can pass data to a later one
// without declaring it. The length is that of the current window, with a minimum of one sample
// even before load() has run.
std::shared_ptr<Array_Float_1D> Stream_PatternRecognition_Trace::array(const std::string& name)
{
    std::shared_ptr<Array_Float_1D>& a = m_arrays[name];
    if (!a) a = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(std::max(1, m_sampleCount)));
    return a;
}

// Prepares the workspace for one trace of a gather. An unchanged window length reuses the existing
// arrays, and only "WorkArray" and "InputArray" are refilled; the other arrays keep their values
// until a step overwrites them.
void Stream_PatternRecognition_Trace::load(const std::shared_ptr<Trace>& trace, int32_t n, double dt, double t0,
                                           bool taper)
{
    m_sampleInterval = dt;
    m_windowStart = t0;
    // Clearing and setting the new count must precede the first array() call, which takes its size
    // from m_sampleCount. Pointers to array data obtained earlier do not survive a change of
    // length.
    if (n != m_sampleCount) {
        m_arrays.clear();
        m_sampleCount = n;
    }
    const std::shared_ptr<Array_Float_1D> work = array("WorkArray");
    trace->resetInterpolator();
    trace->interpolator()->fill_array(work, static_cast<float>(t0), static_cast<float>(dt));
    if (taper) {
        // Each ramp stays inside the window; windows of 25 to 49 samples are
        // scaled twice where the ramps overlap.
        for (int32_t k = 0; k < kTaperLength; ++k) {
            // With 100 samples, sample 0 becomes 0, sample 1 is scaled by 0.04 and sample 24 by
            // 0.96, mirrored at the end. With 30 samples, sample 10 lies in both ramps and is
            // scaled by 10/25 * 19/25 = 0.304.
            if (k < n) work->m_data[k] = static_cast<float>(k) * work->m_data[k] / 25.0f;
            const int32_t back = n - 1 - k;
            if (back >= 0) work->m_data[back] = static_cast<float>(k) * work->m_data[back] / 25.0f;
        }
    }
    // The copy is taken after the taper but before despiking and stacking, so the "InputArray"
    // output shows the tapered input.
    const std::shared_ptr<Array_Float_1D> input = array("InputArray");
    for (int32_t k = 0; k < n; ++k) input->m_data[k] = work->m_data[k];
}

// Mean-free normalised correlation of this window around sample i with the other window around
// sample j, up to h samples either side. Both workspaces must be loaded with the same sample
// count, since this one's count bounds both. i and j may lie outside the window; if no common
// sample remains the result is 0.
float Stream_PatternRecognition_Trace::correlation(int32_t i, Stream_PatternRecognition_Trace& other, int32_t j,
                                                   int32_t h)
{
    const float* a = array("WorkArray")->m_data;
    const float* b = other.array("WorkArray")->m_data;
    const int32_t n = m_sampleCount;
    // The range is clipped to offsets valid in both windows. For n = 100, i = 2, j = 5 and h = 10
    // it runs from -2 to 10, so 13 samples are compared.
    const int32_t lo = std::max({-h, -i, -j});
    const int32_t hi = std::min({h, n - 1 - i, n - 1 - j});
    if (hi < lo) return 0.0f;
    double sumA = 0.0, sumB = 0.0;
    int32_t m = 0;
    for (int32_t d = lo; d <= hi; ++d) {
        sumA += a[i + d];
        sumB += b[j + d];
        ++m;
    }
    const double meanA = sumA / (m + 1e-10);
    const double meanB = sumB / (m + 1e-10);
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (int32_t d = lo; d <= hi; ++d) {
        const double x = a[i + d] - meanA;
        const double y = b[j + d] - meanB;
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    // The 1e-14 terms keep the quotient finite when one of the windows is constant and its
    // variance vanishes.
    return static_cast<float>(ab / std::sqrt((1e-14 + aa) * (1e-14 + bb)));
}

// Resamples the named array from the window's time axis onto the trace's own, so a trace may
// differ from the window in start time, shift and sample interval. Samples outside the window are
// overwritten with 0 rather than left as they were.
void Stream_PatternRecognition_Trace::writeTrace(const std::shared_ptr<Trace>& trace, const std::string& name,
                                                 bool& reported)
{
    const std::shared_ptr<Array_Float_1D> values = array(name);
    const std::shared_ptr<Array_Float_1D> samples = trace->getSamples();
    if (!samples) return;
    const int64_t count = static_cast<int64_t>(samples->length);
    const int64_t length = static_cast<int64_t>(values->length);
    if (length < 4) {
        // Too short for the interpolator: the window is written as zeros.
        if (!reported) {
            // The flag belongs to the caller and is passed for every trace, so a short window is
            // reported once and not per trace.
            VELMORA_REPORT("Stream_PatternRecognition_v1: window of " + std::to_string(length) +
                           " samples is too short; traces set to 0");
            reported = true;
        }
        for (int64_t i = 0; i < count; ++i) samples->m_data[i] = 0.0f;
        return;
    }
    m_interpolator->set_array(values, static_cast<float>(m_windowStart), static_cast<float>(m_sampleInterval));
    const double first = m_windowStart;
    const double last = m_windowStart + static_cast<double>(length - 1) * m_sampleInterval;
    float tau = trace->m_startTime + trace->m_timeShift;
    for (int64_t i = 0; i < count; ++i) {
        // Both window ends count as outside. For a window from -300 to 300 ms, a sample at -300 ms
        // becomes 0 and one at -296 ms is interpolated.
        samples->m_data[i] = (tau <= first || tau >= last) ? 0.0f : m_interpolator->value(tau);
        tau += trace->m_sampleInterval;
    }
}

// ============================================================================
// Stream_PatternRecognition_v1
// ============================================================================

Stream_PatternRecognition_v1::Stream_PatternRecognition_v1(const std::shared_ptr<StreamSharedData>& shared,
                                                           const std::shared_ptr<DataStore>& options)
    : StreamItem(shared, options, "Stream_PatternRecognition_v1", "Pattern recognition",
                 "Pattern recognition, version 1"),
      m_estimator(std::make_shared<DominantFrequency_V2>())
{
}

Stream_PatternRecognition_v1::~Stream_PatternRecognition_v1() = default;

// The new item gets the same shared data and options pointers but builds its own estimator and
// workspaces, so the working arrays are not shared between clones.
std::shared_ptr<StreamItem> Stream_PatternRecognition_v1::clone()
{
    return std::make_shared<Stream_PatternRecognition_v1>(m_shared, m_options);
}

// The workspace list can be longer than the gather, because it keeps entries from larger gathers,
// so the smaller count is the one to loop over. Before the first gather it is 0.
int32_t Stream_PatternRecognition_v1::traceCount() const
{
    return m_gather ? std::min<int32_t>(m_gather->traceCount(), static_cast<int32_t>(m_workspaces.size())) : 0;
}

// Works in place and returns the gather it was given. Gathers of one or two traces, with an
// unusable sample interval or with too large a window, come back with their samples unchanged.
std::shared_ptr<Gather> Stream_PatternRecognition_v1::process(std::shared_ptr<Gather> gather)
{
    if (!gather) return emptyGather();
    const int32_t traces = gather->traceCount();
    if (traces <= 2) return gather;
    // Has to be set before the stacking steps, which find their number of traces through
    // traceCount().
    m_gather = gather;
    if (!m_options) {
        VELMORA_REPORT("Options null???");
        m_options = std::make_shared<DataStore>();
    }
    DataStore& o = *m_options;
    // The interval of trace 0 defines the window's sampling for the whole gather; the other traces
    // are resampled to it.
    const double dt = gather->getTrace(0, false)->m_sampleInterval;
    // Written as a negated comparison so that NaN is rejected along with zero and negative
    // intervals.
    if (!(dt > 0.0) || !std::isfinite(dt)) {
        std::cout << "Stream_PatternRecognition_v1::process sample interval " << dt << " of trace 0; nothing done"
                  << std::endl;
        return gather;
    }
    m_sampleInterval = dt;
    // The start is limited to at most 0 and the end to at least 0, so the window includes time 0
    // and its length cannot be negative.
    m_windowStart = o.value_get_double_clamped("m_leTimeWindowMin", -300.0, -1000.0, 0.0);
    m_windowEnd = o.value_get_double_clamped("m_leTimeWindowMax", 300.0, 0.0, 4000.0);
    m_taper = o.value_get_bool("m_chk_taper", true);
    // One sample is added for the closing end and 0.5 for rounding: 600 ms at 4 ms gives 151.5,
    // hence 151 samples. The cap is applied while the value is still a double, as a tiny interval
    // could give a count too large for int32_t.
    const double count = std::trunc((m_windowEnd - m_windowStart) / dt + 1.5);
    m_windowSamples = static_cast<int32_t>(std::min<double>(count, Gather::kMaxSamplesPerTrace));
    // Each trace keeps a few arrays of the window: a window of more cells
    // over the gather than the program's grids may hold is not worked on.
    if (static_cast<int64_t>(traces) * m_windowSamples > Interpolator_Geometry::kMaxCells) {
        if (!m_largeWindowReported) {
            m_largeWindowReported = true;
            VELMORA_REPORT("Stream_PatternRecognition_v1: a window of " + std::to_string(m_windowSamples) +
                           " samples over " + std::to_string(traces) + " traces is more than " +
                           std::to_string(Interpolator_Geometry::kMaxCells) +
                           " cells; such gathers are left unchanged");
        }
        return gather;
    }

    // Workspaces are kept from gather to gather, so their arrays can be reused when the window
    // length stays the same.
    while (static_cast<int32_t>(m_workspaces.size()) <= traces)
        m_workspaces.push_back(std::make_shared<Stream_PatternRecognition_Trace>());
    // All traces are loaded before any step runs, because the stacking steps read the windows of
    // neighbouring traces.
    for (int32_t i = 0; i < traces; ++i)
        m_workspaces[static_cast<size_t>(i)]->load(gather->getTrace(i, false), m_windowSamples, dt, m_windowStart,
                                                   m_taper);

    const bool despike = o.value_get_bool("m_chkDespiker", false);
    const double threshold = o.value_get_double_clamped("m_leDespikeRatio", 0.3, 0.01, 0.999);
    // Each pass fits a dominant frequency and compares output to input energy. At a threshold of
    // 0.3, a ratio of 0.12 replaces the window by the estimator's residual plus mean and tries
    // again, while 0.45 ends the trace with its window as it stands. At most five replacements are
    // made per trace.
    if (despike) {
        for (int32_t i = 0; i < traces; ++i) {
            const std::shared_ptr<Array_Float_1D> work = m_workspaces[static_cast<size_t>(i)]->array("WorkArray");
            for (int32_t pass = 0; pass < 5; ++pass) {
                // Reset before each call so that a flag left from an earlier fit cannot be taken
                // for a new one.
                m_estimator->m_valid = false;
                m_estimator->computeDominantFrequency(work);
                // Without a new fit the estimator still holds the previous
                // trace's output: stop here.
                if (!m_estimator->m_valid || !m_estimator->m_residualPlusMean) break;
                const double ratio = m_estimator->Energy_Output / m_estimator->Energy_Input;
                // The negated test also stops on a NaN ratio, for instance from zero energy
                // divided by zero.
                if (!(threshold > ratio)) break;
                std::cout << "Stream_PatternRecognition_v1::process " << " n " << i << " ratio " << ratio << std::endl;
                const std::shared_ptr<Array_Float_1D>& out = m_estimator->m_residualPlusMean;
                // Copies only what both arrays hold; if the estimator's output is shorter, the
                // rest of the window keeps its values.
                const int32_t n = std::min<int32_t>(m_windowSamples, static_cast<int32_t>(out->length));
                for (int32_t k = 0; k < n; ++k) work->m_data[k] = out->m_data[k];
            }
        }
    }
    (void)o.value_get_bool("m_chkSyn", false);
    // The option is a list index, so 0 to 2 means one to three iterations. Each iteration
    // continues from the "WorkArray" the previous one left. Method 0 does no stacking, and the
    // window is written as loaded or despiked.
    const int32_t iterations = o.value_get_int_clamped("m_cmbNumIter", 0, 0, 2) + 1;
    const int32_t method = o.value_get_int_clamped("m_cmbMethodPhase1", 0, 0, 2);
    for (int32_t it = 0; it < iterations; ++it) {
        if (method == 1) {
            smoothAndNormalise();
            slopeScan();
        } else if (method == 2) {
            // These loops are nested in the iterations: iteration index 2 with loop index 3 gives
            // 3 * 4 = 12 stacking passes.
            const int32_t loops = o.value_get_int_clamped("m_cmbWC_Loops", 0, 0, 3) + 1;
            for (int32_t l = 0; l < loops; ++l) {
                smoothAndNormalise();
                correlationWeightedStack();
            }
        }
    }

    // The position of a name is the value of "m_cmbOutput", so the order must stay fixed and the
    // clamp below must match the number of entries.
    static const char* const kOutputs[] = {"WorkArray", "PathLength",   "InputArray",   "Weight",
                                           "SlopeAtMinError", "MinError", "CorrSumWeight"};
    const int32_t output = o.value_get_int_clamped("m_cmbOutput", 0, 0, 6);
    for (int32_t i = 0; i < traces; ++i)
        m_workspaces[static_cast<size_t>(i)]->writeTrace(gather->getTrace(i, false), kOutputs[output],
                                                         m_shortWindowReported);
    // Entries 0 and 2 are the two waveform windows and keep the gather marked as signed; choosing
    // another entry marks it as single-sign.
    const bool attribute = output != 0 && output != 2;
    gather->m_singleSignSamples = attribute;
    gather->m_signedSamples = !attribute;
    return gather;
}

// Brings each window to an RMS of 100, so that a strong trace does not dominate the sums over
// neighbouring traces. Smoothing comes first, since it changes the RMS.
void Stream_PatternRecognition_v1::smoothAndNormalise()
{
    const int32_t traces = traceCount();
    for (int32_t t = 0; t < traces; ++t) {
        const std::shared_ptr<Array_Float_1D> work = m_workspaces[static_cast<size_t>(t)]->array("WorkArray");
        work->smooth3();
        double sum = 0.0;
        for (uint64_t k = 0; k < work->length; ++k) sum += static_cast<double>(work->m_data[k]) * work->m_data[k];
        // For samples 3 and 4 the RMS is about 3.54 and the factor about 28.3. The 1e-40 keeps an
        // all-zero window from dividing by zero; its samples stay 0.
        const double r = std::sqrt((1e-40 + sum) / static_cast<double>(work->length));
        const float factor = static_cast<float>(100.0 / r);
        for (uint64_t k = 0; k < work->length; ++k) work->m_data[k] *= factor;
    }
}

// Replaces every sample by the mean along the straight slope through it that carries the most
// energy, testing slopes evenly spaced between the two steepest ones. It also stores the chosen
// slope's index per sample.
void Stream_PatternRecognition_v1::slopeScan()
{
    DataStore& o = options();
    // List indexes again: 0 to 4 means 1 to 5 traces on each side, and the next option means 1 to
    // 9 samples on each side.
    const int32_t halfTraces = o.value_get_int_clamped("m_cmbNumTraces", 0, 0, 4) + 1;
    const int32_t halfSamples = o.value_get_int_clamped("m_cmbNumSamples", 0, 0, 8) + 1;
    const double maxTime = o.value_get_double_clamped("m_leMaxTime", 24.0, 4.0, 200.0);
    // Slopes run from -half to half, so 21 gives 21 slopes and 20 gives the same. The minimum of 7
    // keeps half at 3 or more, which the divisions by it need.
    const int32_t half = o.value_get_int_clamped("m_leNumTime", 21, 7, 810) / 2;
    const float steep = static_cast<float>(maxTime / m_sampleInterval);
    const int32_t traces = traceCount();
    const int32_t n = m_windowSamples;
    const auto samples = static_cast<size_t>(std::max(n, 0));

    std::vector<std::shared_ptr<Array_Float_1D>> source(static_cast<size_t>(traces));
    for (int32_t t = 0; t < traces; ++t) source[static_cast<size_t>(t)] = m_workspaces[static_cast<size_t>(t)]->array("WorkArray");

    // A trace is scanned slope by slope, keeping at each sample the mean of
    // the slope whose energy over the sample's neighbourhood is the largest
    // so far (the first of equals): one slope's mean and energy rows at a
    // time, whatever the number of slopes. The scan reads the windows of the
    // neighbouring traces, so a trace's result goes into its window only once
    // the last trace that reads it has been scanned.
    const size_t ring = static_cast<size_t>(halfTraces) + 1;
    // A slot is reused only after its trace has been committed. With one trace on each side there
    // are two slots: trace 0 is committed after trace 1 is scanned, just before trace 2 takes its
    // slot.
    std::vector<std::vector<float>> chosen(ring, std::vector<float>(samples));
    std::vector<float> mean(samples), energy(samples);
    std::vector<double> bestSum(samples);
    std::vector<int32_t> best(samples);
    std::vector<float> shift(static_cast<size_t>(2 * halfTraces + 1));
    const auto commit = [&](int32_t t) {
        const std::vector<float>& values = chosen[static_cast<size_t>(t) % ring];
        float* work = source[static_cast<size_t>(t)]->m_data;
        for (int32_t k = 0; k < n; ++k) work[k] = values[static_cast<size_t>(k)];
    };
    for (int32_t t = 0; t < traces; ++t) {
        auto& w = *m_workspaces[static_cast<size_t>(t)];
        std::vector<float>& out = chosen[static_cast<size_t>(t) % ring];
        std::fill(bestSum.begin(), bestSum.end(), 0.0);
        std::fill(best.begin(), best.end(), 0);
        for (int32_t c = -half; c <= half; ++c) {
            const int32_t l = c + half;
            // This is the shift in samples at the outermost trace. With 24 ms at 4 ms, steep is 6;
            // for c = 5 and half = 10 the shift is 3, and two traces on each side are read at -3,
            // -1.5, 0, 1.5 and 3 samples.
            const float perTrace = static_cast<float>(c) * steep / static_cast<float>(half);
            for (int32_t f = -halfTraces; f <= halfTraces; ++f)
                shift[static_cast<size_t>(f + halfTraces)] =
                    static_cast<float>(f) * perTrace / static_cast<float>(halfTraces);
            for (int32_t g = 0; g < n; ++g) {
                double sum = 0.0, squares = 0.0;
                int32_t m = 0;
                for (int32_t f = -halfTraces; f <= halfTraces; ++f) {
                    const int32_t u = t + f;
                    if (u < 0 || u >= traces) continue;
                    bool inside = false;
                    const float v = source[static_cast<size_t>(u)]->interpolate(
                        static_cast<double>(g) + shift[static_cast<size_t>(f + halfTraces)], inside);
                    if (!inside) continue;
                    sum += v;
                    // The squares are summed and not averaged, so a slope that leaves the window
                    // or the gather on some traces has fewer terms and tends to lose against one
                    // that stays inside.
                    squares += v * v;
                    ++m;
                }
                // The tiny term makes the mean 0 where no trace contributed.
                mean[static_cast<size_t>(g)] = static_cast<float>(sum / (m + 1e-20));
                energy[static_cast<size_t>(g)] = static_cast<float>(squares);
            }
            // Needs the complete energy row, as the neighbourhood reaches later samples too. It is
            // cut off at the window ends.
            for (int32_t k = 0; k < n; ++k) {
                const int32_t q0 = std::max(0, k - halfSamples);
                const int32_t q1 = std::min(n - 1, k + halfSamples);
                double s = 0.0;
                for (int32_t q = q0; q <= q1; ++q) s += energy[static_cast<size_t>(q)];
                const auto at = static_cast<size_t>(k);
                // Seeds the result with the first slope, because a sample whose energy is 0 for
                // every slope never passes the strict comparison below.
                if (l == 0) out[at] = mean[at];
                if (s > bestSum[at]) {
                    bestSum[at] = s;
                    best[at] = l;
                    out[at] = mean[at];
                }
            }
        }
        const std::shared_ptr<Array_Float_1D> slope = w.array("SlopeAtMinError");
        const std::shared_ptr<Array_Float_1D> error = w.array("MinError");
        for (int32_t k = 0; k < n; ++k) {
            // Stored as a signed index around 0, not as a time: slope number 15 with half = 10
            // gives 5.
            slope->m_data[k] = static_cast<float>(best[static_cast<size_t>(k)] - half);
            error->m_data[k] = 1.0e12f;
        }
        if (t >= halfTraces) commit(t - halfTraces);
    }
    // The last traces have no later neighbour to trigger their commit. In a gather with no more
    // traces than halfTraces, all of them are committed here.
    for (int32_t t = std::max(0, traces - halfTraces); t < traces; ++t) commit(t);
}

// Aligns each neighbour to the centre trace block by block, using the shift of highest
// correlation, and forms a mean weighted by the squared correlation. The first loop only reads
// "WorkArray" and the second replaces it, so every centre is compared with the same input.
void Stream_PatternRecognition_v1::correlationWeightedStack()
{
    DataStore& o = options();
    const int32_t halfTraces = o.value_get_int_clamped("m_cmbNumTraces", 0, 0, 4) + 1;
    const double window = o.value_get_double_clamped("m_leWC_CorrWindow", 64.0, 32.0, 256.0);
    const double maxShift = o.value_get_double_clamped("m_leWC_MaxShift", 24.0, 4.0, 200.0);
    const int32_t halfBlock = o.value_get_int_clamped("m_leWC_SampleSkip", 5, 3, 11) / 2;
    // A 64 ms window at 4 ms is 16 samples, giving h = 9 and up to 19 samples compared. In the
    // same way, a 24 ms shift gives 7, so 15 shifts are tried.
    const int32_t h = static_cast<int32_t>(std::trunc(std::trunc(window / m_sampleInterval) / 2.0)) + 1;
    const int32_t shifts = static_cast<int32_t>(std::trunc(maxShift / m_sampleInterval)) + 1;
    const int32_t step = 2 * halfBlock + 1;
    const int32_t traces = traceCount();
    const int32_t n = m_windowSamples;

    for (int32_t b = 0; b < traces; ++b) {
        auto& centre = *m_workspaces[static_cast<size_t>(b)];
        float* signal = centre.array("CorrSumSignal")->m_data;
        float* weight = centre.array("CorrSumWeight")->m_data;
        float* error = centre.array("MinError")->m_data;
        for (int32_t j = 0; j < n; ++j) {
            signal[j] = 0.0f;
            // The tiny start value avoids a division by zero; a sample that receives nothing
            // becomes 0.
            weight[j] = 1e-10f;
            error[j] = 0.0f;
        }
        // Block centres at the multiples of the block length, up to the one
        // whose block still reaches the last sample: every sample gets a
        // stack. A centre past the end correlates what lies inside.
        for (int32_t m = 0; m - halfBlock < n; m += step) {
            // The centre trace is part of its own stack; where it has signal it correlates with
            // itself at about 1 and so anchors the mean.
            for (int32_t u = std::max(0, b - halfTraces); u <= std::min(traces - 1, b + halfTraces); ++u) {
                auto& other = *m_workspaces[static_cast<size_t>(u)];
                // A neighbour without a correlation above 1e-5 stays at shift 0 with a weight of
                // 1e-10, which is practically no contribution.
                float best = 1e-5f;
                int32_t bestShift = 0;
                for (int32_t s = -shifts; s <= shifts; ++s) {
                    const float r = centre.correlation(m, other, m + s, h);
                    if (r > best) {
                        best = r;
                        bestShift = s;
                    }
                }
                const float w = best * best;
                const float* values = other.array("WorkArray")->m_data;
                for (int32_t d = -halfBlock; d <= halfBlock; ++d) {
                    const int32_t j = m + d;
                    const int32_t i = j + bestShift;
                    // A sample shifted out of the window adds neither weight nor signal, so the
                    // mean is not pulled towards 0.
                    if (j < 0 || j >= n || i < 0 || i >= n) continue;
                    weight[j] += w;
                    signal[j] += w * values[i];
                }
            }
        }
    }
    for (int32_t b = 0; b < traces; ++b) {
        auto& w = *m_workspaces[static_cast<size_t>(b)];
        float* work = w.array("WorkArray")->m_data;
        const float* signal = w.array("CorrSumSignal")->m_data;
        const float* weight = w.array("CorrSumWeight")->m_data;
        // A centre value of 10 with weight 1 and a neighbour value of 8 at correlation 0.9 give
        // (10 + 0.81 * 8) / 1.81, about 9.1.
        for (int32_t j = 0; j < n; ++j) work[j] = signal[j] / weight[j];
    }
}

}  // namespace Tarnwick
