/*
 * Rescales the samples of a gather's traces in ten ways, among them gain control, tapers and
 * energy ratios. A `process` call answers a null gather with an empty one; otherwise it makes sure
 * an options record exists, reads its settings, walks the traces through `eachTrace` and returns
 * the same gather pointer with the samples edited. `m_options` may therefore be read only after
 * `ensureOptions`. The heavier sums are left to `m_mathTools`, `Tools_Array` or the array's own
 * methods. Stream_EdgeDetector and Stream_NLAMP keep scratch arrays as members, so one such item
 * must not process two gathers at the same time.
 */
#include "data/Gather/stream_amplitude.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/tools_array.h"
#include "data/Shared/tools_math.h"
#include "data/Shared/utilities.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tarnwick {

namespace {
const char* kSource = "data/Gather/stream_amplitude";

const char* kOptionsNull = "Options null???";

// Gives an item without options an empty record (every default then
// applies), after reporting `message` when there is one.
void ensureOptions(StreamItem& item, const char* message)
{
    // Once the empty record is in place, later calls leave here, so the message is reported once
    // per item and not once per gather.
    if (item.m_options) return;
    if (message) VELMORA_REPORT(message);
    item.m_options = std::make_shared<DataStore>();
}

// Visits the working samples of every trace, in gather order.
template <typename Visit>
void eachTrace(Gather& gather, Visit visit)
{
    // The visitor gets the array both as a reference, for loops over the samples, and as the
    // shared pointer, which tools such as `agc` and `envelope` take. A `return` inside a visitor
    // ends the work on that trace only; the walk goes on with the next.
    for (int32_t i = 0; i < gather.traceCount(); ++i) {
        Trace& t = *gather.getTrace(i, false);
        // The local pointer keeps the array alive while the visitor runs. Traces without an array
        // or without data are passed over.
        const std::shared_ptr<Array_Float_1D> x = t.getSamples();
        if (x && x->m_data) visit(t, *x, x);
    }
}

// A window length in samples, truncated; non-finite or out-of-range values
// are limited to the int64 range, so a zero sample interval gives a window
// too long for any trace rather than undefined behaviour.
int64_t samplesOf(double x)
{
    // Only NaN differs from itself. It has to be caught before the cast, because converting NaN to
    // an integer is undefined.
    if (!(x == x)) return 0;
    // A quarter of the range leaves headroom, so that sums such as 2 * h + 1 in `applyGain` do not
    // overflow.
    if (x >= 9.0e18) return std::numeric_limits<int64_t>::max() / 4;
    if (x <= -9.0e18) return std::numeric_limits<int64_t>::min() / 4;
    return static_cast<int64_t>(x);
}

// The same conversion for callers that need 32 bits. The clamp comes before the narrowing cast, so
// a huge window stays huge instead of wrapping to a small or negative count.
int32_t samplesOf32(double x)
{
    return static_cast<int32_t>(std::clamp<int64_t>(samplesOf(x), std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}
}  // namespace

// Defines the constructor and `clone` of one item. `#Class` turns the class name into the text
// handed to StreamItem, so renaming a class changes that text too. A clone is built from the same
// shared data and options pointers; scratch members are not handed over and start empty.
#define VELMORA_AMPLITUDE_ITEM(Class, description)                                                                   Class::Class(const std::shared_ptr<StreamSharedData>& shared, const std::shared_ptr<DataStore>& options)             : StreamItem(shared, options, #Class, Hdr::StreamCategory::Amplitude, description)                           {                                                                                                                }                                                                                                                std::shared_ptr<StreamItem> Class::clone()                                                                       {                                                                                                                    return std::make_shared<Class>(m_shared, m_options);                                                         }

VELMORA_AMPLITUDE_ITEM(Stream_AGC, "AGC - Automatic gain control")
VELMORA_AMPLITUDE_ITEM(Stream_AmpSquared, "Amplitude squared")
VELMORA_AMPLITUDE_ITEM(Stream_AmplitudeRange, "Amplitude range expansion/compression")
VELMORA_AMPLITUDE_ITEM(Stream_Center_Window, "Center window taper")
VELMORA_AMPLITUDE_ITEM(Stream_EdgeDetector, "Edge detector")
VELMORA_AMPLITUDE_ITEM(Stream_FlipPolarity, "Flip polarity")
VELMORA_AMPLITUDE_ITEM(Stream_Gaussian_Taper, "Gaussian taper")
VELMORA_AMPLITUDE_ITEM(Stream_NLAMP, "Nonlinear amplitude adjustment")
VELMORA_AMPLITUDE_ITEM(Stream_RMS, "RMS trace amplitude balance")
VELMORA_AMPLITUDE_ITEM(Stream_STA_LTA, "STA/LTA")

#undef VELMORA_AMPLITUDE_ITEM

// ---- AGC --------------------------------------------------------------------------

std::shared_ptr<Gather> Stream_AGC::process(std::shared_ptr<Gather> gather)
{
    if (!gather) return std::make_shared<Gather>();
    ensureOptions(*this, nullptr);
    const double window = m_options->value_get_double_clamped(kWindow, 400.0, 100.0, 4000.0);
    eachTrace(*gather, [&](Trace& t, Array_Float_1D&, const std::shared_ptr<Array_Float_1D>& x) {
        // The floor keeps the division below finite when the interval is zero: 400 / 0.01 gives a
        // window of about 40000 samples.
        const float dt = std::max(t.m_sampleInterval, 0.01f);
        const int64_t n = samplesOf(window / static_cast<double>(dt));
        // A 400 ms window at 4 ms is 100 samples. Windows of 5 samples or fewer leave the trace as
        // it is, and the cap at 1000000 makes the cast to int fit.
        if (n > 5) m_mathTools->agc(x, static_cast<int>(std::min<int64_t>(n, 1000000)));
    });
    return gather;
}

void Stream_AGC::parameterSummary(std::vector<std::string>& lines)
{
    // A summary can be asked for before the first `process`, so the record is ensured here as
    // well. The key, default and limits must match those in `process`, or the text would show a
    // window other than the one applied.
    ensureOptions(*this, nullptr);
    lines.push_back("Window: " + format_c("%f", m_options->value_get_double_clamped(kWindow, 400.0, 100.0, 4000.0)));
}

// ---- amplitude squared ------------------------------------------------------------------

std::shared_ptr<Gather> Stream_AmpSquared::process(std::shared_ptr<Gather> gather)
{
    if (!gather) return std::make_shared<Gather>();
    ensureOptions(*this, kOptionsNull);
    eachTrace(*gather, [](Trace&, Array_Float_1D& x, const std::shared_ptr<Array_Float_1D>&) {
        for (uint64_t i = 0; i < x.length; ++i) {
            const float s = x.m_data[i];
            // Squaring alone would lose the sign: 3 becomes 9 and -3 becomes -9.
            x.m_data[i] = s >= 0.0f ? s * s : -(s * s);
        }
        // The loops here that write trace samples directly through `m_data` set this flag
        // afterwards; a new one has to do the same.
        x.minmax_stale = true;
    });
    return gather;
}

void Stream_AmpSquared::parameterSummary(std::vector<std::string>&) {}

// ---- amplitude range ----------------------------------------------------------------------

std::shared_ptr<Gather> Stream_AmplitudeRange::process(std::shared_ptr<Gather> gather)
{
    if (!gather) return std::make_shared<Gather>();
    ensureOptions(*this, kOptionsNull);
    const double power = m_options->value_get_double_clamped(kPower, 1.0, 0.1, 10.0);
    eachTrace(*gather, [power](Trace&, Array_Float_1D& x, const std::shared_ptr<Array_Float_1D>&) {
        if (x.length <= 3) return;
        // The power is taken as exp(power * log|s|), with the sign put back afterwards: at power
        // 0.5, 16 becomes 4 and -16 becomes -4. Zeros match neither branch and stay zero, which
        // keeps log(0) out of the sum.
        for (uint64_t i = 0; i < x.length; ++i) {
            const float s = x.m_data[i];
            if (s > 0.0f)
                x.m_data[i] = static_cast<float>(std::exp(power * std::log(s)));
            else if (s < 0.0f)
                x.m_data[i] = static_cast<float>(-std::exp(power * std::log(-s)));
        }
        x.minmax_stale = true;
    });
    return gather;
}

void Stream_AmplitudeRange::parameterSummary(std::vector<std::string>&) {}

// ---- centre window ------------------------------------------------------------------------

std::shared_ptr<Gather> Stream_Center_Window::process(std::shared_ptr<Gather> gather)
{
    if (!gather) return std::make_shared<Gather>();
    ensureOptions(*this, kOptionsNull);
    const double window = m_options->value_get_double_clamped(kWindow, 100.0, 20.0, 2000.0);
    const double taper = m_options->value_get_double_clamped(kTaper, 10.0, 20.0, 200.0);
    const float a = static_cast<float>(window);
    // `a` is where full weight ends and `v` where the weight reaches zero. The taper is at least
    // 20, so `v - a` in the ramp cannot be zero.
    const float v = static_cast<float>(window) + static_cast<float>(taper);
    eachTrace(*gather, [a, v](Trace& t, Array_Float_1D& x, const std::shared_ptr<Array_Float_1D>&) {
        const float offset = t.m_timeShift + t.m_startTime;
        for (uint64_t k = 0; k < x.length; ++k) {
            // The absolute time makes the window symmetric about time zero, wherever the trace
            // starts. With the defaults a = 100 and v = 120, a sample at -110 ms gets 1 - 10 / 20
            // = 0.5.
            const float time = std::fabs(static_cast<float>(k) * t.m_sampleInterval + offset);
            float weight = 0.0f;
            if (time <= a)
                weight = 1.0f;
            else if (time < v)
                weight = 1.0f - (time - a) / (v - a);
            x.m_data[k] *= weight;
        }
        x.minmax_stale = true;
    });
    return gather;
}

void Stream_Center_Window::parameterSummary(std::vector<std::string>&) {}

// ---- edge detector ------------------------------------------------------------------------

std::shared_ptr<Gather> Stream_EdgeDetector::process(std::shared_ptr<Gather> gather)
{
    if (!gather) return std::make_shared<Gather>();
    ensureOptions(*this, kOptionsNull);
    const bool threePoint = m_options->value_get_bool(kThreePoint, false);
    const int32_t passes = m_options->value_get_int_clamped(kPasses, 1, 1, 10);
    const int64_t window = m_options->value_get_int_clamped(kWindow, 20, 3, 1000);
    const int64_t gap = m_options->value_get_int_clamped(kGap, 1, 1, 10);
    Tools_Array tools;
    // Each pass works on the samples left by the one before, with smoothing and envelope done
    // anew, so the gain of several passes compounds.
    for (int32_t pass = 0; pass < passes; ++pass) {
        eachTrace(*gather, [&](Trace&, Array_Float_1D& x, const std::shared_ptr<Array_Float_1D>& samples) {
            if (x.length <= 3) return;
            const int64_t n = static_cast<int64_t>(x.length);
            if (threePoint) x.smooth3();
            const float mu = x.mean();
            const float shift = mu / static_cast<float>(n);
            for (int64_t i = 0; i < n; ++i) x.m_data[i] -= shift;
            // The envelope is taken after smoothing and shifting but before scaling. The loop
            // below reads only the envelope and writes only the trace, so samples already scaled
            // do not affect later ratios in the same pass. It indexes the envelope up to n - 1,
            // which must therefore be at least as long as the trace.
            m_envelope = tools.envelope(samples, false);
            Array_Float_1D& e = *m_envelope;
            const float lift = e.mean_abs() / static_cast<float>(n) * 0.001f;
            for (uint64_t i = 0; i < e.length; ++i) e.m_data[i] += lift;
            for (int64_t i = 0; i < n; ++i) {
                // Pairs j with i - gap - j >= 0 and i + gap + j < n.
                const int64_t last = std::min({window - 1, i - gap, n - 1 - i - gap});
                // Both sides always sum the same number of values, so the ratio compares like with
                // like. With window 20, gap 1 and n = 100, sample 5 has last = 4 and compares
                // envelope values 0..4 with 6..10. Sample 2 has last = 1 and is left unscaled, as
                // are the other samples within gap + 1 of either end.
                if (last < 2) continue;  // fewer than 3 pairs
                double before = 0.0;
                double after = 0.0;
                for (int64_t j = 0; j <= last; ++j) {
                    before += e.m_data[i - gap - j];
                    after += e.m_data[i + gap + j];
                }
                // The limits keep one pass from scaling a sample by less than 0.01 or more than
                // 10. A sum of zero before the sample leaves it unchanged and avoids the division.
                if (before > 0.0) x.m_data[i] *= static_cast<float>(std::clamp(after / before, 0.01, 10.0));
            }
            x.minmax_stale = true;
        });
    }
    return gather;
}

void Stream_EdgeDetector::parameterSummary(std::vector<std::string>&) {}

// ---- flip polarity ------------------------------------------------------------------------

std::shared_ptr<Gather> Stream_FlipPolarity::process(std::shared_ptr<Gather> gather)
{
    if (!gather) return std::make_shared<Gather>();
    ensureOptions(*this, kOptionsNull);
    eachTrace(*gather, [](Trace&, Array_Float_1D& x, const std::shared_ptr<Array_Float_1D>&) { x.scale(-1.0f); });
    return gather;
}

void Stream_FlipPolarity::parameterSummary(std::vector<std::string>&) {}

// ---- exponential taper ----------------------------------------------------------------------

std::shared_ptr<Gather> Stream_Gaussian_Taper::process(std::shared_ptr<Gather> gather)
{
    if (!gather) return std::make_shared<Gather>();
    ensureOptions(*this, nullptr);
    const double window = m_options->value_get_double_clamped(kWindow, 100.0, 10.0, 1000.0);
    // The exponent is linear in |time|, not quadratic, so the curve has a sharp peak at time zero.
    // With the default of 100, a sample at 100 ms or -100 ms keeps exp(-1), about 0.37 of its
    // value.
    const float c = static_cast<float>(1.0 / window);
    eachTrace(*gather, [c](Trace& t, Array_Float_1D& x, const std::shared_ptr<Array_Float_1D>&) {
        float time = t.m_timeShift + t.m_startTime;
        // The floor makes time advance even for a zero interval; otherwise one weight would apply
        // to the whole trace.
        const float step = std::max(t.m_sampleInterval, 0.01f);
        for (uint64_t k = 0; k < x.length; ++k) {
            x.m_data[k] *= std::exp(-std::fabs(time) * c);
            time += step;
        }
        x.minmax_stale = true;
    });
    return gather;
}

void Stream_Gaussian_Taper::parameterSummary(std::vector<std::string>&) {}

// ---- nonlinear amplitude adjustment ----------------------------------------------------------

std::shared_ptr<Gather> Stream_NLAMP::process(std::shared_ptr<Gather> gather)
{
    if (!gather) return std::make_shared<Gather>();
    ensureOptions(*this, kOptionsNull);
    const double window = m_options->value_get_double_clamped(kWindow, 300.0, 20.0, 2000.0);
    const double percent = m_options->value_get_double_clamped(kPercent, 20.0, 0.0, 100.0);
    eachTrace(*gather, [&](Trace& t, Array_Float_1D& x, const std::shared_ptr<Array_Float_1D>& samples) {
        if (x.length <= 20) return;
        // The interval has no floor here. A zero one gives an infinite quotient, which `samplesOf`
        // turns into a window so long that `applyGain` returns without touching the trace.
        applyGain(samples, percent * 0.01, samplesOf(window / static_cast<double>(t.m_sampleInterval)));
    });
    return gather;
}

// Works in two sweeps: the first fills the window sums and finds their peak, the second turns each
// sum, relative to that peak, into a gain. They cannot be merged, since the peak is known only at
// the end of the first. The early returns leave the samples as they were.
void Stream_NLAMP::applyGain(const std::shared_ptr<Array_Float_1D>& samples, double fraction, int64_t window)
{
    if (!samples || !samples->m_data) return;
    // At 0 or 1 the divisor q - q * q below would be zero, and the option's range of 0 to 100
    // percent includes both ends.
    const double q = std::min(0.99, std::max(0.01, fraction));
    const int64_t h = std::max<int64_t>(window, 3) / 2;
    const int64_t n = static_cast<int64_t>(samples->length);
    // The trace must be longer than the window: 300 ms at 4 ms is 75 samples, so h = 37 and a
    // trace of 75 samples or fewer is left alone.
    if (n <= 2 * h + 1) return;
    // Both buffers are always made together with one size, so checking the length of one is
    // enough. The 200 spare samples let somewhat longer traces reuse them. Old contents do no
    // harm, as the part in use is rewritten for each trace.
    if (!m_padded || !m_windowSums || !(n + 2 * h < static_cast<int64_t>(m_padded->length))) {
        m_padded = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(n + 2 * h + 200));
        m_windowSums = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(n + 2 * h + 200));
    }
    float* x = samples->m_data;
    float* r = m_padded->m_data;
    float* sums = m_windowSums->m_data;
    // Zeros on both sides of the absolute samples let the running sum slide past the ends of the
    // trace without bounds checks.
    std::fill(r, r + h, 0.0f);
    for (int64_t k = 0; k < n; ++k) r[h + k] = std::fabs(x[k]);
    std::fill(r + h + n, r + 2 * h + n, 0.0f);

    float s = 0.0f;
    // Primes the sum with the first h absolute samples. The padding before them is zero and can be
    // left out.
    for (int64_t p = h; p < 2 * h; ++p) s += r[p];
    float peak = 0.0f;
    for (int64_t p = h; p < h + n; ++p) {
        // Drops the value leaving the window and adds the one entering, so the cost per sample
        // does not depend on the window length. `sums[k]` then covers the 2 * h samples from k - h
        // + 1 to k + h; with h = 1, the first sum is |x[0]| + |x[1]|.
        s = s - r[p - h] + r[p + h];
        sums[p - h] = s;
        peak = std::max(peak, s);
    }
    // A trace that is practically zero stays as it is; dividing by its peak would be meaningless
    // or a division by zero.
    if (peak < 1e-9f) return;
    // The coefficients join a straight line and a cubic at m = q, where both give 1 / q, the
    // largest gain. `c` reduces to -1 / q, so the line falls to 1 at m = 1 and the loudest part
    // keeps its level. For q = 0.2 they are c = -5, d = 6, e = 375 and f = 1250: m = 0.2 gives 5,
    // m = 0.6 gives 3, m = 0.1 gives 2.5, and m = 0.05 gives about 0.78.
    const double c = (q - 1.0) / (q - q * q);
    const double d = 1.0 - c;
    const double e = 3.0 / (q * q * q);
    const double f = 2.0 / (q * q * q * q);
    for (int64_t k = 0; k < n; ++k) {
        const float m = sums[k] / peak;
        const double gain = m >= q ? m * c + d : e * m * m - f * m * m * m;
        x[k] = static_cast<float>(gain) * x[k];
    }
    samples->minmax_stale = true;
}

void Stream_NLAMP::parameterSummary(std::vector<std::string>&) {}

// ---- RMS balance --------------------------------------------------------------------------------

std::shared_ptr<Gather> Stream_RMS::process(std::shared_ptr<Gather> gather)
{
    if (!gather) return std::make_shared<Gather>();
    ensureOptions(*this, "Options nul???");
    eachTrace(*gather, [](Trace&, Array_Float_1D& x, const std::shared_ptr<Array_Float_1D>&) { x.rms(false); });
    return gather;
}

void Stream_RMS::parameterSummary(std::vector<std::string>&) {}

// ---- STA/LTA ------------------------------------------------------------------------------------

std::shared_ptr<Gather> Stream_STA_LTA::process(std::shared_ptr<Gather> gather)
{
    if (!gather) return std::make_shared<Gather>();
    ensureOptions(*this, kOptionsNull);
    const float longWindow = static_cast<float>(m_options->value_get_double_clamped(kLongWindow, 200.0, 20.0, 2000.0));
    const float shortWindow =
        static_cast<float>(m_options->value_get_double_clamped(kShortWindow, 50.0, 20.0, 2000.0));
    const bool outputRatio = m_options->value_get_bool(kOutputRatio, false);
    eachTrace(*gather, [&](Trace& t, Array_Float_1D&, const std::shared_ptr<Array_Float_1D>& x) {
        // Adding 0.5 before the truncation rounds to the nearest sample: 50 ms at 4 ms is 12.5 and
        // becomes 13, while 200 ms becomes 50. A zero interval gives an infinite quotient, which
        // ends up as the largest 32-bit count.
        const int32_t nS = samplesOf32(static_cast<double>(shortWindow / t.m_sampleInterval) + 0.5);
        const int32_t nL = samplesOf32(static_cast<double>(longWindow / t.m_sampleInterval) + 0.5);
        m_mathTools->sta_lta(x, nS, nL, true, outputRatio);
    });
    return gather;
}

void Stream_STA_LTA::parameterSummary(std::vector<std::string>&) {}

}  // namespace Tarnwick
