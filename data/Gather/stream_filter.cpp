#include "data/Gather/stream_filter.h"

#include "data/Gather/gather.h"
#include "data/Gather/tools_gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/fft_1d.h"
#include "data/Shared/filter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/tools_array.h"
#include "data/Shared/tools_math.h"
#include "data/Shared/utilities.h"

#include <algorithm>
#include <cmath>

namespace Tarnwick {

namespace {
const char* kSource = "data/Gather/stream_filter";

// Gives an item without options an empty record (every default then
// applies), after reporting it.
void ensureOptions(StreamItem& item)
{
    if (item.m_options) return;
    VELMORA_REPORT("Options null???");
    item.m_options = std::make_shared<DataStore>();
}

// Copies the working samples of each trace in turn into one scratch array,
// hands it to `apply` with the trace, and copies the result back.
template <typename Apply>
void throughScratch(Gather& gather, Apply apply)
{
    auto scratch = std::make_shared<Array_Float_1D>(33);
    for (int32_t i = 0; i < gather.traceCount(); ++i) {
        Trace& t = *gather.getTrace(i, false);
        const std::shared_ptr<Array_Float_1D> x = t.getSamples();
        if (scratch->length != x->length) scratch = std::make_shared<Array_Float_1D>(x->length);
        scratch->copy_from(x);
        apply(t, scratch);
        x->copy_from(scratch);
    }
}

float corner(const std::shared_ptr<DataStore>& options, int k)
{
    static const double defaults[4] = {3.0, 6.0, 35.0, 45.0};
    const char* key = Stream_Filter_BandpPass::kCorner[k];
    return static_cast<float>(options ? options->value_get_double_clamped(key, defaults[k], 0.0, 200.0)
                                      : defaults[k]);
}
}  // namespace

#define VELMORA_FILTER_ITEM(Class, category, description, ...)                                                   \
    Class::Class(const std::shared_ptr<StreamSharedData>& shared, const std::shared_ptr<DataStore>& options)     \
        : StreamItem(shared, options, #Class, category, description) __VA_ARGS__                                 \
    {                                                                                                            \
    }                                                                                                            \
    std::shared_ptr<StreamItem> Class::clone()                                                                   \
    {                                                                                                            \
        return std::make_shared<Class>(m_shared, m_options);                                                     \
    }

VELMORA_FILTER_ITEM(Stream_Filter_BandpPass, Hdr::StreamCategory::SignalProcessing, "Bandpass filter")
VELMORA_FILTER_ITEM(Stream_Filter_FrequencyDespike, Hdr::StreamCategory::SignalProcessing,
                    "Automatic frequency despike")
VELMORA_FILTER_ITEM(Stream_Filter_RotatePhase, Hdr::StreamCategory::SignalProcessing, "Phase rotation",
                    , m_fft(std::make_shared<FFT_1D>()))
VELMORA_FILTER_ITEM(Stream_SimpleEnvelope, Hdr::StreamCategory::Amplitude, "Simple amplitude envelope")
VELMORA_FILTER_ITEM(Stream_KillNoisyTraces, Hdr::StreamCategory::SignalProcessing, "Trace noise computation")
VELMORA_FILTER_ITEM(Stream_WhiteNoise, Hdr::StreamCategory::SignalProcessing, "White noise, sine wave")

#undef VELMORA_FILTER_ITEM

// ---- band-pass --------------------------------------------------------------------

std::shared_ptr<Gather> Stream_Filter_BandpPass::process(std::shared_ptr<Gather> gather)
{
    if (!gather) return std::make_shared<Gather>();
    ensureOptions(*this);
    auto response = std::make_shared<FilterResponse_BandPass>();
    response->set(corner(m_options, 0), corner(m_options, 1), corner(m_options, 2), corner(m_options, 3));
    Filter_FreqDomain filter;
    filter.set_response(response);
    throughScratch(*gather, [&](Trace& t, const std::shared_ptr<Array_Float_1D>& x) {
        filter.apply(x, t.m_sampleInterval);
    });
    return gather;
}

void Stream_Filter_BandpPass::parameterSummary(std::vector<std::string>& lines)
{
    for (int k = 0; k < 4; ++k)
        lines.push_back("Corner " + std::to_string(k + 1) + ": " + format_c("%f", corner(m_options, k)));
}

// ---- frequency despike ----------------------------------------------------------

std::shared_ptr<Gather> Stream_Filter_FrequencyDespike::process(std::shared_ptr<Gather> gather)
{
    if (!gather) return std::make_shared<Gather>();
    ensureOptions(*this);
    const double level = m_options->value_get_double_clamped(kLevel, 0.3, 0.01, 10.999);
    DominantFrequency_V2 despiker;
    throughScratch(*gather, [&](Trace& t, const std::shared_ptr<Array_Float_1D>& x) {
        despiker.frequencyDespike(x, level);
        // Stored with the polarity taken off, so that a later rebuild of the
        // working samples gives the despiked trace again.
        t.storeWorkingSamples(x);
    });
    return gather;
}

void Stream_Filter_FrequencyDespike::parameterSummary(std::vector<std::string>&) {}

// ---- phase rotation ---------------------------------------------------------------

std::shared_ptr<Gather> Stream_Filter_RotatePhase::process(std::shared_ptr<Gather> gather)
{
    if (!gather) return std::make_shared<Gather>();
    ensureOptions(*this);
    const double degrees = m_options->value_get_double_clamped(kAngle, 0.0, -360.0, 360.0);
    const auto angle = static_cast<float>(degrees * 3.14159 / 180.0);
    throughScratch(*gather, [&](Trace&, const std::shared_ptr<Array_Float_1D>& x) { m_fft->rotate_phase(angle, x); });
    return gather;
}

void Stream_Filter_RotatePhase::parameterSummary(std::vector<std::string>&) {}

// ---- envelope -----------------------------------------------------------------------

std::shared_ptr<Gather> Stream_SimpleEnvelope::process(std::shared_ptr<Gather> gather)
{
    if (!gather) return std::make_shared<Gather>();
    ensureOptions(*this);
    const bool hilbert = m_options->value_get_bool(kUseHilbert, false);
    const bool refine = m_options->value_get_bool(kRefine, true);
    Tools_Array tools;
    FFT_1D fft;
    if (hilbert) {
        throughScratch(*gather, [&](Trace&, const std::shared_ptr<Array_Float_1D>& x) { fft.envelope(x); });
        return gather;
    }
    for (int32_t i = 0; i < gather->traceCount(); ++i) {
        const std::shared_ptr<Array_Float_1D> x = gather->getTrace(i, false)->getSamples();
        // Samples that are not numbers carry no amplitude; the peak
        // refinement cannot join them.
        for (uint64_t k = 0; k < x->length; ++k)
            if (!std::isfinite(x->m_data[k])) x->m_data[k] = 0.0f;
        const std::shared_ptr<Array_Float_1D> envelope = tools.envelope(x, false);
        if (refine) tools.envelope_peaks(envelope);
        x->copy_from(envelope);
    }
    return gather;
}

void Stream_SimpleEnvelope::parameterSummary(std::vector<std::string>&) {}

// ---- trace noise ----------------------------------------------------------------------

std::shared_ptr<Gather> Stream_KillNoisyTraces::process(std::shared_ptr<Gather> gather)
{
    if (!gather) return std::make_shared<Gather>();
    ensureOptions(*this);
    const double window = m_options->value_get_double_clamped(kWindow, 400.0, 20.0, 2000.0);
    const double limit = m_options->value_get_double_clamped(kRatio, 0.5, 0.01, 0.999);
    const bool kill = m_options->value_get_bool(kKill, false);
    const int32_t slot = gather->headerIndexAdd(Hdr::Trace, Hdr::NoiseRatio, 6);
    for (int32_t i = 0; i < gather->traceCount(); ++i) {
        Trace& t = *gather->getTrace(i, false);
        t.setHeader(slot, 0.0);
        const double samples = window / static_cast<double>(t.m_sampleInterval) + 0.5;
        // A zero or undefined interval gives a window longer than any trace.
        const int64_t n = samples == samples ? static_cast<int64_t>(std::clamp(samples, 0.0, 4.0e18)) : 0;
        const std::shared_ptr<Array_Float_1D> x = t.getSamples();
        const auto count = static_cast<int64_t>(x->length);
        if (n < 1 || count < 2 * n) continue;
        const float* s = x->m_data;
        double sum = 0.0;
        for (int64_t k = 0; k < n; ++k) sum += std::fabs(s[k]);
        double smallest = sum;
        double largest = sum;
        for (int64_t k = n; k < count; ++k) {
            sum += std::fabs(s[k]) - std::fabs(s[k - n]);
            smallest = std::min(smallest, sum);
            largest = std::max(largest, sum);
        }
        if (largest > 0.0) t.setHeader(slot, smallest / largest);
    }
    if (!kill) return gather;
    return gather->subset(Hdr::Trace, Hdr::NoiseRatio, 0.0, limit, true);
}

void Stream_KillNoisyTraces::parameterSummary(std::vector<std::string>&) {}

// ---- white noise --------------------------------------------------------------------------

std::shared_ptr<Gather> Stream_WhiteNoise::process(std::shared_ptr<Gather> gather)
{
    if (!gather) return std::make_shared<Gather>();
    ensureOptions(*this);
    const double level = m_options->value_get_double(kLevel, 0.5);
    Tools_Gather::addWhiteNoise(gather, static_cast<float>(level));
    Tools_Gather::addSineBursts(gather, 4, 12, 3.0, 12.0, 6.0, 70.0);
    return gather;
}

void Stream_WhiteNoise::parameterSummary(std::vector<std::string>&) {}

}  // namespace Tarnwick
