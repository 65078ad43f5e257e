/*
 * Filters, stacks, correlates, mixes, measures and exports the traces of a gather, one stream item
 * for each job. A process call given a null gather returns a new empty one; otherwise the work is
 * done on the gather itself, except that the 2-D FFT item fills a copy and the trace noise item
 * can return a subset. The 2-D FFT, brute stack and mixer items first resample a time window of
 * each trace to 4 ms, work on those windows and resample the result back, which sets samples
 * outside the window to 0. Several items keep windows, operators or a writer in members from call
 * to call, so one item must not process two gathers at the same time.
 */
#include "data/Gather/stream_filter.h"

#include "data/Gather/gather.h"
#include "data/Gather/tools_gather.h"
#include "data/Seismic/segydictionary.h"
#include "data/Seismic/segyexporter.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/arrayinterpolator1d.h"
#include "data/Shared/crosscorrelation.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/fft_1d.h"
#include "data/Shared/fft_2d.h"
#include "data/Shared/filter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/tools_array.h"
#include "data/Shared/tools_math.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>
#include <numeric>

namespace Tarnwick {

namespace {
const char* kSource = "data/Gather/stream_filter";

// Gives an item without options an empty record (every default then
// applies), after reporting it.
void ensureOptions(StreamItem& item)
{
    // The new record stays with the item, so the report comes once, and code after this call can
    // use m_options without a null check.
    if (item.m_options) return;
    VELMORA_REPORT("Options null???");
    item.m_options = std::make_shared<DataStore>();
}

// Copies the working samples of each trace in turn into one scratch array,
// hands it to `apply` with the trace, and copies the result back.
template <typename Apply>
void throughScratch(Gather& gather, Apply apply)
{
    // This starting length lasts only until the first trace of another length arrives. The scratch
    // must match the trace exactly, because apply and the copy back both take the array as a
    // whole.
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

// A scratch array of exactly n samples, remade only when the length differs.
void ensureLength(std::shared_ptr<Array_Float_1D>& a, uint64_t n)
{
    // A reused array keeps its old contents, so a caller has to write every cell before reading
    // any.
    if (a && a->length == n) return;
    a = std::make_shared<Array_Float_1D>(n);
    a->resize(n);
}

// The working samples of the trace (prepared first when missing), without
// taking a count on them: for the loops that visit every trace of a gather.
Array_Float_1D& workingSamples(Trace& t)
{
    // The reference carries no ownership: it is good only while the trace keeps this same array.
    if (!t.m_workingSamples) t.prepareSamples();
    return *t.m_workingSamples;
}

// The working samples of the trace resampled into the n cells from `out`
// at x0, x0 + dx, ...; a trace too short to interpolate gives zeros (and
// false), without the interpolator's report; samples too long for the
// interpolator give false and leave the cells as they are.
bool resampleInto(CubicArrayInterpolator1D& interpolator, Trace& t, float* out, uint64_t n, float x0, float dx)
{
    // The time axis of a trace starts at m_startTime + m_timeShift. With a start of 0, a shift of
    // 12 and an interval of 2, sample k lies at 12 + 2k ms, and the window is read against those
    // times.
    const Array_Float_1D& x = workingSamples(t);
    if (x.length < 4) {
        std::fill(out, out + n, 0.0f);
        return false;
    }
    // The length is passed on as int32_t, so a longer array has to be turned away before the cast.
    if (x.length > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return false;
    interpolator.resample(x.m_data, static_cast<int32_t>(x.length), t.m_startTime + t.m_timeShift,
                          t.m_sampleInterval, out, n, x0, dx);
    return true;
}

// The same into `window`, whatever the samples' length.
bool resampleInto(CubicArrayInterpolator1D& interpolator, Trace& t, const std::shared_ptr<Array_Float_1D>& window,
                  float x0, float dx)
{
    const Array_Float_1D& x = workingSamples(t);
    if (x.length > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
        // Too long for the interpolator, which says so.
        interpolator.set_array(t.m_workingSamples, t.m_startTime + t.m_timeShift, t.m_sampleInterval);
        // This path returns true without looking at how the interpolator fared, so true does not
        // mean here that the window holds trace data.
        interpolator.fill_array(window, x0, dx);
        return true;
    }
    // The cells are written through the raw pointer below, which the array cannot notice, so any
    // stored minimum and maximum must be marked out of date by hand.
    window->minmax_stale = true;
    return resampleInto(interpolator, t, window->m_data, window->length, x0, dx);
}

// Asks for the working samples of the trace that a window from x0 of the
// given duration reads to be brought into the cache (they are read a trace
// later).
void prefetchWindow(Trace& t, float x0, float duration)
{
    // The member is read directly and not through workingSamples(), because a mere hint should not
    // make a trace prepare its samples.
    const Array_Float_1D* x = t.m_workingSamples.get();
    if (!x || !(t.m_sampleInterval > 0.0f)) return;
    // The sample range the window covers, with two samples to spare at each end. For a trace
    // starting at -400 with no shift and a 2 ms interval, a window from -300 lasting 800 gives
    // first = 50 - 2 = 48 and last = 48 + 400 + 4 = 452.
    const float first = (x0 - t.m_startTime - t.m_timeShift) / t.m_sampleInterval - 2.0f;
    const float last = first + duration / t.m_sampleInterval + 4.0f;
    const auto length = static_cast<float>(x->length);
    // Leaves when the range misses the trace. The negated comparisons also catch NaN, so the casts
    // to unsigned below get values between 0 and the length.
    if (!(last > 0.0f) || !(first < length)) return;
    const auto from = static_cast<uint64_t>(std::max(first, 0.0f));
    const auto to = static_cast<uint64_t>(std::min(last, length));
    // Sixteen floats are 64 bytes, one cache line on common processors, so one request for each
    // step is enough.
    for (uint64_t k = from; k < to; k += 16) __builtin_prefetch(x->m_data + k);
}

// A window of 4 ms samples from x0 resampled back into the working samples
// of the trace, in place; times outside the window give 0.
void windowIntoTrace(CubicArrayInterpolator1D& interpolator, const float* window, int32_t count, float x0, Trace& t)
{
    // Every working sample of the trace is overwritten, not just those under the window. A caller
    // that still needs the old samples has to have read them before.
    Array_Float_1D& x = workingSamples(t);
    interpolator.resample(window, count, x0, 4.0f, x.m_data, x.length, t.m_startTime + t.m_timeShift,
                          t.m_sampleInterval);
    x.minmax_stale = true;
}

void windowIntoTrace(CubicArrayInterpolator1D& interpolator, const std::shared_ptr<Array_Float_1D>& window,
                     float x0, Trace& t)
{
    windowIntoTrace(interpolator, window->m_data, static_cast<int32_t>(window->length), x0, t);
}

// Handles a missing record itself, because parameterSummary calls it without ensureOptions and may
// run before process has created one.
float corner(const std::shared_ptr<DataStore>& options, int k)
{
    using B = Stream_Filter_BandpPass;
    return static_cast<float>(options ? options->value_get_double_clamped(B::kCorner[k], B::kCornerDefault[k],
                                                                           B::kCornerMinimum, B::kCornerMaximum)
                                      : B::kCornerDefault[k]);
}
}  // namespace

// Writes the constructor and clone() of an item. #Class makes the item's name equal to its class
// name. The variadic part adds member initialisers and has to bring its own leading comma, which
// is why the phase rotation entry has an empty-looking argument. clone() passes on only m_shared
// and m_options, so windows, operators, report flags and the like are not carried over by it.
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
VELMORA_FILTER_ITEM(Stream_Filter_FFT_2D, Hdr::StreamCategory::SignalProcessing, "2D FFT filter")
VELMORA_FILTER_ITEM(Stream_BruteStack, Hdr::StreamCategory::SignalProcessing, "Compute brute stack")
VELMORA_FILTER_ITEM(Stream_ComputeCorrelations, Hdr::StreamCategory::SignalProcessing, "Compute cross correlations")
VELMORA_FILTER_ITEM(Stream_TraceMixer, Hdr::StreamCategory::SignalProcessing, "Windowed trace stacking")
VELMORA_FILTER_ITEM(Stream_SegyExport, Hdr::StreamCategory::Export, "Export to SEG-Y file")

#undef VELMORA_FILTER_ITEM

// ---- band-pass --------------------------------------------------------------------

std::shared_ptr<Gather> Stream_Filter_BandpPass::process(std::shared_ptr<Gather> gather)
{
    if (!gather) return std::make_shared<Gather>();
    ensureOptions(*this);
    // The response is built anew on each call, so changed corners take effect at the next gather.
    // One filter then serves all traces, and each trace passes its own sample interval because
    // intervals may differ within a gather.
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
    // Reads the corners through the same helper as process, so the summary shows the values in use
    // after clamping and not the raw options. Corners are numbered from 1 in the text and from 0
    // in the code.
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
    // Degrees to radians: 90 becomes 90 * 3.14159 / 180 = 1.570795. The conversion runs in double
    // and is narrowed once at the end.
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
    // With this option on, the envelope comes from the FFT for the whole gather and the refine
    // option plays no part.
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
        // Refinement changes the envelope array in place, so it has to come before the copy into
        // the trace. The envelope is a separate array, and the trace keeps its input until then.
        if (refine) tools.envelope_peaks(envelope);
        x->copy_from(envelope);
    }
    return gather;
}

void Stream_SimpleEnvelope::parameterSummary(std::vector<std::string>&) {}

// ---- trace noise ----------------------------------------------------------------------

std::shared_ptr<Gather> Stream_KillNoisyTraces::process(std::shared_ptr<Gather> gather)
{
    // Rates each trace by sliding a window along it and dividing the smallest window sum of
    // absolute samples by the largest. A trace of even level throughout comes near 1, one with a
    // quiet stretch and a strong arrival comes near 0.
    if (!gather) return std::make_shared<Gather>();
    ensureOptions(*this);
    const double window = m_options->value_get_double_clamped(kWindow, 400.0, 20.0, 2000.0);
    const double limit = m_options->value_get_double_clamped(kRatio, 0.5, 0.01, 0.999);
    const bool kill = m_options->value_get_bool(kKill, false);
    const int32_t slot = gather->headerIndexAdd(Hdr::Trace, Hdr::NoiseRatio, 6);
    for (int32_t i = 0; i < gather->traceCount(); ++i) {
        Trace& t = *gather->getTrace(i, false);
        // Written first so that a trace skipped below, for being too short or all zero, holds 0
        // and not a value from an earlier run.
        t.setHeader(slot, 0.0);
        // Window length in samples, rounded to nearest: 400 ms at a 4 ms interval gives 100.5, cut
        // to 100.
        const double samples = window / static_cast<double>(t.m_sampleInterval) + 0.5;
        // A zero or undefined interval gives a window longer than any trace.
        const int64_t n = samples == samples ? static_cast<int64_t>(std::clamp(samples, 0.0, 4.0e18)) : 0;
        const std::shared_ptr<Array_Float_1D> x = t.getSamples();
        const auto count = static_cast<int64_t>(x->length);
        // At least two full windows must fit. With n = 100, a trace of 199 samples is skipped and
        // keeps 0. The upper clamp of 4.0e18 on n also keeps 2 * n within int64_t.
        if (n < 1 || count < 2 * n) continue;
        const float* s = x->m_data;
        double sum = 0.0;
        for (int64_t k = 0; k < n; ++k) sum += std::fabs(s[k]);
        double smallest = sum;
        double largest = sum;
        // The sum is updated, not recomputed: the sample entering is added and the one leaving is
        // taken off, so the cost does not grow with the window. For absolute samples 1, 2, 3, 4
        // and n = 3, the first sum is 6, the next is 6 + 4 - 1 = 9, and the ratio is 6 / 9, about
        // 0.67.
        for (int64_t k = n; k < count; ++k) {
            sum += std::fabs(s[k]) - std::fabs(s[k - n]);
            smallest = std::min(smallest, sum);
            largest = std::max(largest, sum);
        }
        // The test avoids dividing 0 by 0 on a silent trace, which keeps the 0 set above.
        if (largest > 0.0) t.setHeader(slot, smallest / largest);
    }
    // The ratios stay in the headers even when no trace is to be removed. The subset selects on
    // that same header, so it can be taken only after the loop has rated every trace.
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
    // The level option governs only the white noise. The sine bursts are added after it with fixed
    // arguments, whatever the level is.
    Tools_Gather::addWhiteNoise(gather, static_cast<float>(level));
    Tools_Gather::addSineBursts(gather, 4, 12, 3.0, 12.0, 6.0, 70.0);
    return gather;
}

void Stream_WhiteNoise::parameterSummary(std::vector<std::string>&) {}


// ---- 2-D FFT filter -------------------------------------------------------------------

std::shared_ptr<Gather> Stream_Filter_FFT_2D::process(std::shared_ptr<Gather> gather)
{
    if (!gather) return std::make_shared<Gather>();
    ensureOptions(*this);
    DataStore& o = *m_options;
    // The settings go into members because filterTraces reads them from there. They must all be
    // set before it is called.
    m_windowStart = o.value_get_double_clamped(kWindowStart, -300.0, -1000.0, 0.0);
    m_windowLength = o.value_get_double_clamped(kWindowLength, 800.0, 200.0, 2000.0);
    m_axisTraces = o.value_get_double_clamped(kAxisTraces, 0.2, 0.01, 0.49);
    m_axisTime = o.value_get_double_clamped(kAxisTime, 0.2, 0.01, 0.49);
    m_ignoreNoisy = o.value_get_bool(kIgnoreNoisy, true);
    m_noiseLevel = o.value_get_double_clamped(kNoiseLevel, 0.3, 0.01, 0.99);
    m_noiseWindow = o.value_get_double_clamped(kNoiseWindow, 200.0, 50.0, 500.0);
    m_despike = o.value_get_bool(kDespike, false);
    m_spikeLevel = o.value_get_double_clamped(kSpikeLevel, 0.3, 0.01, 0.99);
    // Window length in 4 ms samples, rounded: 800 ms gives 800 * 0.25 + 0.5 = 200.5, cut to 200.
    // This is the row length of the grid in filterTraces.
    m_windowSamples = static_cast<int32_t>(m_windowLength * 0.25 + 0.5);
    if (!m_despiker) m_despiker = std::make_shared<DominantFrequency_V2>();

    // The copy's working samples are read from the input's (the same
    // values) and written by the filter; those of traces the filter leaves
    // are copied at the end.
    std::shared_ptr<Gather> spares = std::move(m_lastOutput);
    // The previous output may be recycled only if this item holds the last reference. If anyone
    // downstream still has it, writing into its arrays would change a gather already handed out,
    // so it is let go and the copy gets no spares.
    if (spares.use_count() != 1) spares.reset();
    std::shared_ptr<Gather> work = gather->copy(false, spares.get());
    spares.reset();
    // The item keeps a reference to what it returns, so that the next call can see from the count
    // whether everyone else has finished with it.
    m_lastOutput = work;
    const int32_t traces = work->traceCount();
    // Both lists refer to traces of the previous gather by raw pointer and have to be emptied
    // together, since m_byCopy holds positions in m_sources.
    m_sources.clear();
    m_byCopy.clear();
    // The copy is this item's own: its list holds exactly its traces, in the
    // order of the input's, whose list is read under its lock once.
    {
        std::lock_guard<std::recursive_mutex> lock(gather->m_mutex);
        const auto listed = static_cast<int32_t>(gather->m_traceList.size());
        for (int32_t i = 0; i < traces; ++i) {
            Trace* input = i < listed ? gather->m_traceList[static_cast<size_t>(i)].get() : nullptr;
            if (!input) input = gather->getTrace(i, false).get();
            // The pairs must be made before any sort. Only here does index i mean the same trace
            // in both lists, because the sort below reorders the copy and leaves the input as it
            // is.
            m_sources.push_back({work->m_traceList[static_cast<size_t>(i)].get(), input, false});
        }
    }
    const bool shotGather = Tools_Gather::confirmPointSame(work, Hdr::Shot, false);
    const bool receiverGather = Tools_Gather::confirmPointSame(work, Hdr::Station, false);
    if (shotGather || receiverGather) {
        // A gather with one common point is split by the lines of the other end: receiver lines
        // for a shot gather, shot lines for a receiver gather. If both tests hold, shot lines are
        // used.
        const char* table = receiverGather ? Hdr::Shot : Hdr::Station;
        // Sorting by line and then by point puts traces that are neighbours along a line into
        // adjacent rows of the grid, which the filter across traces depends on.
        work->sortTwoHeaders_Int64(table, Hdr::LineNumber, table, Hdr::PointNumber, true);
        int64_t total = 0;
        for (const int64_t line : Tools_Gather::header_distinct_values(work, table, Hdr::LineNumber)) {
            const std::vector<int32_t> indexes = work->traceIndicesInRange(table, Hdr::LineNumber, line, line);
            // A line of fewer than 5 traces is not filtered but still counts towards the total.
            // Its pairs stay unmarked, so the last loop copies its input samples.
            if (indexes.size() >= 5) filterTraces(work, indexes);
            total += static_cast<int64_t>(indexes.size());
        }
        // Once per item: every gather of a survey without line numbers would
        // report it again.
        if (total != work->traceCount() && !m_badCountReported) {
            m_badCountReported = true;
            VELMORA_REPORT("BAd trace count");
        }
    } else if (work->traceCount() >= 4) {
        // Fewer traces are below the smallest 2-D transform: they stay as
        // they are.
        std::vector<int32_t> indexes(static_cast<size_t>(work->traceCount()));
        // Without a common point the whole gather forms one grid, in the order its traces already
        // have.
        std::iota(indexes.begin(), indexes.end(), 0);
        filterTraces(work, indexes);
    }
    for (const Source& source : m_sources) {
        // A filtered trace must be skipped, or its result would be overwritten with the input.
        if (source.filtered) continue;
        const Array_Float_1D& from = *source.input->m_workingSamples;
        copy_bytes(source.copy->m_workingSamples->m_data, from.m_data, from.length * sizeof(float));
    }
    return work;
}

Stream_Filter_FFT_2D::Source& Stream_Filter_FFT_2D::sourceOf(const Trace* copy)
{
    // The slow way to find a pair, used when the sort has moved a trace away from its original
    // index. On first use for a gather it sorts positions in m_sources by the address of the copy,
    // and later calls only search. The trace passed in must be one of the copies in m_sources, as
    // the search result is taken to be a match.
    if (m_byCopy.empty()) {
        m_byCopy.resize(m_sources.size());
        std::iota(m_byCopy.begin(), m_byCopy.end(), 0u);
        std::sort(m_byCopy.begin(), m_byCopy.end(),
                  [&](uint32_t a, uint32_t b) { return m_sources[a].copy < m_sources[b].copy; });
    }
    const auto it = std::lower_bound(m_byCopy.begin(), m_byCopy.end(), copy,
                                     [&](uint32_t s, const Trace* t) { return m_sources[s].copy < t; });
    return m_sources[*it];
}

void Stream_Filter_FFT_2D::filterTraces(const std::shared_ptr<Gather>& gather, const std::vector<int32_t>& indexes)
{
    const auto n = static_cast<int32_t>(indexes.size());
    const int32_t length = m_windowSamples;
    const auto count = static_cast<uint64_t>(length);
    // Builds a grid with one row for each trace and one column for each 4 ms sample, filters it in
    // two dimensions and writes the rows back to the copies. The transform, the grid and the
    // window are kept for the next line, and the grid is remade only when its shape changes.
    if (!m_fft) m_fft = std::make_shared<FFT_2D>();
    // Every cell of the grid is written below.
    if (!m_grid || m_grid->length1 != n || m_grid->length2 != length)
        m_grid = std::make_shared<Array_Float_2D>(n, length);
    ensureLength(m_window, count);
    const std::shared_ptr<Array_Float_1D>& w = m_window;
    // Noise window in 4 ms samples: the default 200 ms gives 50.
    const int noiseSamples = static_cast<int>(m_noiseWindow * 0.25);
    const auto x0 = static_cast<float>(m_windowStart);
    // One interpolator each way, so that each keeps its positions from trace
    // to trace.
    CubicArrayInterpolator1D forward;
    CubicArrayInterpolator1D back;

    // The traces once, each with the input trace it was copied from.
    m_line.clear();
    // The list is read without the lock here, because this gather is the item's own copy and has
    // not been handed out yet.
    const auto listed = static_cast<int32_t>(gather->m_traceList.size());
    for (int32_t i = 0; i < n; ++i) {
        const int32_t index = indexes[static_cast<size_t>(i)];
        // The copy's list holds its traces (getTrace reports a bad index).
        const Trace* t = index >= 0 && index < listed ? gather->m_traceList[static_cast<size_t>(index)].get()
                                                      : gather->getTrace(index, false).get();
        // While the list keeps the order the pairs were made in, a trace's
        // pair sits at its index.
        const bool inPlace = index >= 0 && static_cast<size_t>(index) < m_sources.size() &&
                             m_sources[static_cast<size_t>(index)].copy == t;
        // These are pointers into m_sources, so that vector must not grow until the line is done.
        m_line.push_back(inPlace ? &m_sources[static_cast<size_t>(index)] : &sourceOf(t));
    }
    const float duration = 4.0f * static_cast<float>(length);
    // Row i of the grid: the window resampled from trace i of the line,
    // despiked. The despiker, and the interpolator for samples too long for
    // the resampling, take the window in an array of its own.
    const auto window = [&](int32_t i) {
        float* row = m_grid->m_data[i];
        Trace& t = *m_line[static_cast<size_t>(i)]->input;
        if (!m_despike && workingSamples(t).length <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
            // A trace of fewer than 4 samples leaves a row of zeros, so the row is filled either
            // way and nothing from the previous line remains in the grid.
            resampleInto(forward, t, row, count, x0, 4.0f);
            return;
        }
        resampleInto(forward, t, w, x0, 4.0f);
        if (m_despike) m_despiker->frequencyDespike(w, m_spikeLevel);
        std::memcpy(row, w->m_data, count * sizeof(float));
    };
    // A noisy row, balanced, as zeros.
    const auto noisy = [&](int32_t i, float ratio) {
        // The row is emptied but the trace is not dropped. The zero row passes through the filter
        // and is written back, so a noisy trace ends up with what the low-pass spreads to it from
        // the neighbouring rows.
        if (m_ignoreNoisy && ratio > m_noiseLevel) std::memset(m_grid->m_data[i], 0, count * sizeof(float));
    };
    // Two rows at a time, whose balancing steps take turns.
    int32_t i = 0;
    // With n = 5 this handles rows 0 and 1, then 2 and 3, and leaves row 4 for the single step
    // after the loop.
    for (; i + 1 < n; i += 2) {
        // Requests the samples of the next pair while this one is worked on: at i = 0 these are
        // rows 2 and 3, as far as they exist.
        for (int32_t j = i + 2; j < std::min(i + 4, n); ++j)
            prefetchWindow(*m_line[static_cast<size_t>(j)]->input, x0, duration);
        window(i);
        window(i + 1);
        float ratios[2];
        Array_Float_1D::normalize_balanced(m_grid->m_data[i], count, m_grid->m_data[i + 1], count, 1000.0f,
                                           noiseSamples, m_ignoreNoisy, ratios[0], ratios[1]);
        noisy(i, ratios[0]);
        noisy(i + 1, ratios[1]);
    }
    if (i < n) {
        window(i);
        noisy(i, Array_Float_1D::normalize_balanced(m_grid->m_data[i], count, 1000.0f, noiseSamples, m_ignoreNoisy));
    }
    // The rows were written through raw pointers, so the grid has to be told that its stored range
    // is out of date.
    m_grid->minmax_stale = true;

    m_fft->low_pass_ellipse_filter(m_grid, 1, m_axisTraces, m_axisTime);

    for (int32_t i = 0; i < n; ++i) {
        Source& source = *m_line[static_cast<size_t>(i)];
        // The result goes into the copy, and the input trace is not written to. Times outside the
        // window become 0, so the mark set next is what tells process that this trace is complete
        // and must not be refilled from the input.
        windowIntoTrace(back, m_grid->m_data[i], length, x0, *source.copy);
        source.filtered = true;
    }
}

void Stream_Filter_FFT_2D::parameterSummary(std::vector<std::string>&) {}

// ---- brute stack -------------------------------------------------------------------------

std::shared_ptr<Gather> Stream_BruteStack::process(std::shared_ptr<Gather> gather)
{
    if (!gather) return std::make_shared<Gather>();
    ensureOptions(*this);
    DataStore& o = *m_options;
    m_sectionClock = std::chrono::steady_clock::now();
    // Sorts the gather that was passed in, and the caller gets it back in this order. The order
    // decides which traces count as neighbours in the stack.
    gather->sortTwoHeaders(o.value_get(kSort1Table, Hdr::Station), o.value_get(kSort1Column, Hdr::LineNumber),
                           o.value_get(kSort2Table, Hdr::Station), o.value_get(kSort2Column, Hdr::PointNumber),
                           true);
    const auto start = static_cast<float>(o.value_get_double_clamped(kMinTime, -300.0, -2000.0, 0.0));
    // The lower limit follows the start, so the window is at least 100 ms long. As the start is at
    // most 0, the lower limit never passes the upper one.
    const double end = o.value_get_double_clamped(kMaxTime, 300.0, start + 100.0, 2000.0);
    // The defaults give 600 * 0.25 + 0.5 = 150.5, cut to 150, and 3 more make 153 samples. These
    // run from -300 to 308 ms, so the end time lies inside the window and not on its edge.
    const int32_t samples = static_cast<int32_t>(static_cast<float>(end - start) * 0.25f + 0.5f) + 3;
    // All windows share one length, so a new sample count discards the whole set. Otherwise the
    // set only grows, up to the largest gather seen.
    if (samples != m_windowSamples) m_windows.clear();
    m_windowSamples = samples;
    const auto count = static_cast<uint64_t>(samples);

    CubicArrayInterpolator1D interpolator;
    const int32_t n = gather->traceCount();
    for (int32_t t = 0; t < n; ++t) {
        while (m_windows.size() <= static_cast<size_t>(t)) {
            auto w = std::make_shared<Array_Float_1D>(count);
            w->resize(count);
            m_windows.push_back(w);
        }
        // Every window is taken before any trace is written. The stacks below overwrite the traces
        // one by one, and reading a neighbour directly would mix in traces already stacked.
        resampleInto(interpolator, *gather->getTrace(t, false), m_windows[static_cast<size_t>(t)], start, 4.0f);
    }
    addTiming("prep");

    const int32_t half = o.value_get_int_clamped(kTraceCount, 2, 1, 8);
    // With too few traces for the chosen half width the samples pass unchanged, though the gather
    // has been sorted. With a half width of 2, that holds for gathers of one or two traces.
    if (half >= n) return gather;

    // Unless noise weighting is on, every trace counts fully.
    std::vector<float> weight(static_cast<size_t>(n), 1.0f);
    if (o.value_get_bool(kApplyNoise, false)) {
        const double window = o.value_get_double_clamped(kNoiseWindow, 300.0, 20.0, 2000.0);
        gather->windowedNoise(static_cast<float>(window));
        addTiming("noise");
        const int32_t slot = gather->headerIndexAdd(Hdr::Trace, Hdr::WindowedNoise, 6);
        for (int32_t t = 0; t < n; ++t) {
            // The noise value is limited to 0..1, and the cube pushes noisy traces down hard:
            // noise 0 gives weight 1, noise 0.5 gives 0.125, and noise 1 or more gives 0.
            const double c = 1.0 - std::min(std::max(gather->getTrace(t, false)->getHeader(slot), 0.0), 1.0);
            weight[static_cast<size_t>(t)] = static_cast<float>(c * c * c);
        }
    }

    auto sum = std::make_shared<Array_Float_1D>(count);
    sum->resize(count);
    for (int32_t l = 0; l < n; ++l) {
        sum->fill(0.0f);
        // The range is cut at the ends of the gather. With a half width of 2, trace 0 sums three
        // windows and an inner trace sums five. The result is a weighted sum, not a mean, so its
        // size depends on how many traces take part.
        for (int32_t v = std::max(0, l - half); v <= std::min(n - 1, l + half); ++v) {
            const float wv = weight[static_cast<size_t>(v)];
            const float* x = m_windows[static_cast<size_t>(v)]->m_data;
            for (uint64_t i = 0; i < count; ++i) sum->m_data[i] += wv * x[i];
        }
        // The trace is replaced by its stack, which includes its own window. All samples outside
        // the window turn to 0.
        windowIntoTrace(interpolator, sum, start, *gather->getTrace(l, false));
    }
    addTiming("stack");
    return gather;
}

void Stream_BruteStack::parameterSummary(std::vector<std::string>&) {}

// ---- cross-correlations ------------------------------------------------------------------

std::shared_ptr<Gather> Stream_ComputeCorrelations::process(std::shared_ptr<Gather> gather)
{
    if (!gather) return std::make_shared<Gather>();
    ensureOptions(*this);
    DataStore& o = *m_options;
    const int32_t half = o.value_get_int_clamped(kTraceCount, 2, 1, 8);
    const auto window = static_cast<float>(o.value_get_double_clamped(kTimeWindow, 64.0, 16.0, 256.0));
    const auto maxShift = static_cast<float>(o.value_get_double_clamped(kMaxShift, 24.0, 8.0, 128.0));
    const bool scale = o.value_get_bool(kScaleTraces, false);

    const int32_t n = gather->traceCount();
    // All interpolators are reset before the main loop starts, because each trace there draws on
    // the interpolators of later traces as well as earlier ones.
    for (int32_t i = 0; i < n; ++i) gather->getTrace(i, false)->resetInterpolator();
    for (int32_t i = 0; i < n; ++i) {
        Trace& ti = *gather->getTrace(i, false);
        // The result goes into an array stored with the trace under kArray. It is cleared first,
        // so samples past the common length below stay 0.
        const std::shared_ptr<Array_Float_1D> cc = ti.array(kArray);
        cc->fill(0.0f);
        const std::shared_ptr<Array_Float_1D> copy = ti.getSamples()->clone();
        const float dt = ti.m_sampleInterval;
        const float first = ti.m_startTime + ti.m_timeShift;
        const uint64_t samples = std::min(copy->length, cc->length);
        for (uint64_t j = 0; j < samples; ++j) {
            // The time is computed from the index and not by adding dt repeatedly, so rounding
            // errors do not build up along a long trace.
            const float t = first + static_cast<float>(j) * dt;
            float sum = 0.0f;
            // The tiny starting weight keeps the division below defined when there is no
            // neighbour: a gather of one trace gets 0 / 0.0000001 = 0.
            float weight = 0.0000001f;
            for (int32_t k = std::max(0, i - half); k <= std::min(n - 1, i + half); ++k) {
                if (k == i) continue;
                // The window is centred on the current sample: the default of 64 ms covers t - 32
                // to t + 32. This runs for every sample and every neighbour, so the cost rises
                // with the trace length times the half width.
                sum += window_correlation_max(ti.interpolator(), gather->getTrace(k, false)->interpolator(),
                                              t - window / 2.0f, t + window / 2.0f, dt, maxShift);
                weight += 1.0f;
            }
            cc->m_data[j] = sum / weight;
        }
        cc->minmax_stale = true;
        if (scale) {
            for (uint64_t j = 0; j < copy->length; ++j) {
                const float c = j < cc->length ? cc->m_data[j] : 0.0f;
                copy->m_data[j] = c * c;
            }
            copy->minmax_stale = true;
            ti.setSampleArray(copy);
        }
    }
    return gather;
}

void Stream_ComputeCorrelations::parameterSummary(std::vector<std::string>&) {}

// ---- trace mixer ---------------------------------------------------------------------------

std::shared_ptr<Gather> Stream_TraceMixer::process(std::shared_ptr<Gather> gather)
{
    if (!gather) return std::make_shared<Gather>();
    const int32_t n = gather->traceCount();
    // Gathers this small leave before the options are even read, and no mixer headers are added to
    // them.
    if (n <= 4) return gather;

    ensureOptions(*this);
    DataStore& o = *m_options;
    const double minTime = o.value_get_double(kMinTime, -200.0);
    const double maxTime = o.value_get_double(kMaxTime, 200.0);
    m_windowLength = maxTime - minTime;
    // A window of fewer than 4 samples cannot be interpolated, and one beyond
    // the longest trace of a gather is no window: the gather passes as it is.
    const double samples = m_windowLength * 0.25 + 0.5;
    // The comparisons are put so that a NaN span fails them and the gather passes through. The
    // default span of 400 ms gives 100.5, cut to 100 samples.
    if (!(samples >= 4.0 && samples < Gather::kMaxSamplesPerTrace + 1.0 && std::isfinite(minTime))) {
        if (!m_shortWindowReported) {
            m_shortWindowReported = true;
            VELMORA_REPORT("Stream_TraceMixer: the correlation window needs 4 to " +
                           std::to_string(Gather::kMaxSamplesPerTrace) + " samples of 4 ms; gathers pass unchanged");
        }
        return gather;
    }
    m_windowSamples = static_cast<int32_t>(samples);
    // A shift in ms, turned into a whole number of 4 ms samples by mixGroup: 40 * 0.25 + 0.5 =
    // 10.5 gives a largest lag of 10, and a negative shift gives 0.
    m_shift = o.value_get_double(kShift, 40.0);
    m_noiseWindow = o.value_get_double_clamped(kNoiseWindow, 100.0, 40.0, 400.0);
    m_despike = o.value_get_bool(kDespike, false);
    m_spikeLevel = o.value_get_double_clamped(kSpikeLevel, 0.3, 0.01, 0.99);
    const int32_t loops = o.value_get_int_clamped(kLoops, 1, 1, 10);
    m_count = std::clamp(o.value_get_int(kCount, 3), 3, 43);
    // Neighbours taken on each side. A count of 3 gives 1; counts of 4 and 5 both give 2, so an
    // even count acts like the next odd one.
    m_halfWidth = m_count / 2;
    m_correlation = std::make_shared<CrossCorrelation>();
    if (!m_despiker) m_despiker = std::make_shared<DominantFrequency_V2>();

    const bool shotPoint = Tools_Gather::confirmPointSame(gather, Hdr::Shot, false);
    if (shotPoint)
        gather->sortTwoHeaders_Int64(Hdr::Station, Hdr::LineNumber, Hdr::Station, Hdr::PointNumber, true);
    const bool receiverPoint = Tools_Gather::confirmPointSame(gather, Hdr::Station, false);
    if (receiverPoint) gather->sortTwoHeaders_Int64(Hdr::Shot, Hdr::LineNumber, Hdr::Shot, Hdr::PointNumber, true);
    while (m_elements.size() <= static_cast<size_t>(n)) m_elements.push_back(std::make_shared<tm_elem>());

    const bool grouped = shotPoint || receiverPoint;
    // If both point tests hold, the shot lines form the groups. This matches the sort made last
    // above.
    const char* table = receiverPoint ? Hdr::Shot : Hdr::Station;
    std::vector<int64_t> lines;
    if (grouped) {
        gather->sortTwoHeaders_Int64(table, Hdr::LineNumber, table, Hdr::PointNumber, true);
        lines = Tools_Gather::header_distinct_values(gather, table, Hdr::LineNumber);
    }

    const auto count = static_cast<uint64_t>(m_windowSamples);
    const auto x0 = static_cast<float>(minTime);
    CubicArrayInterpolator1D interpolator;
    for (int32_t t = 0; t < n; ++t) {
        // Elements belong to traces by index alone. From here until the results are written back,
        // the gather must not be sorted or changed in size, or windows would return to the wrong
        // traces.
        tm_elem& e = *m_elements[static_cast<size_t>(t)];
        if (!e.window || e.window->length != count) {
            ensureLength(e.window, count);
            // Output and window are copied into each other at each pass, so they are remade
            // together and always have the same length.
            e.output.reset();
            ensureLength(e.output, count);
        }
        resampleInto(interpolator, *gather->getTrace(t, false), e.window, x0, 4.0f);
        if (m_despike) m_despiker->frequencyDespike(e.window, m_spikeLevel);
    }

    const int noiseSamples = static_cast<int>(m_noiseWindow * 0.25 + 0.5);
    for (int32_t loop = 0; loop < loops; ++loop) {
        for (int32_t t = 0; t < n; ++t) {
            tm_elem& e = *m_elements[static_cast<size_t>(t)];
            // Noise and weight are measured again in each pass, because the windows then hold the
            // mixed result of the pass before.
            e.noise = e.window->window_ratio(noiseSamples);
            // The weight falls as the noise rises: noise 0 gives 1, 0.1 gives 0.5 and 0.9 gives
            // 0.1. The added 0.1 keeps the division defined for noise 0.
            e.weight = 0.1f / (e.noise + 0.1f);
            // What a trace that is mixed in no group gives back: its own
            // window, uncorrelated.
            e.output->copy_from(e.window);
            e.corr = 0.0f;
            // This value marks a trace that belongs to no group. It reaches the headers unless
            // mixGroup replaces it.
            e.group = -9999;
            e.indexInGroup = -9999;
        }
        if (grouped) {
            int32_t g = 0;
            for (const int64_t line : lines) {
                // mixGroup takes its traces from m_group, so the list must be set before each
                // call. Lines too small to mix still use up a group number.
                m_group = gather->traceIndicesInRange(table, Hdr::LineNumber, line, line);
                mixGroup(g++);
            }
        } else {
            m_group.resize(static_cast<size_t>(n));
            std::iota(m_group.begin(), m_group.end(), 0);
            mixGroup(0);
        }
        for (int32_t t = 0; t < n; ++t) {
            tm_elem& e = *m_elements[static_cast<size_t>(t)];
            // Outputs become the new windows only after every group is finished, so all traces of
            // a pass are mixed from the state at its start.
            e.window->copy_from(e.output);
        }
    }

    const int32_t corrSlot = gather->headerIndexAdd(Hdr::Trace, Hdr::MixerCorr, 6);
    const int32_t noiseSlot = gather->headerIndexAdd(Hdr::Trace, Hdr::MixerNoiseLevel, 6);
    const int32_t groupSlot = gather->headerIndexAdd(Hdr::Trace, Hdr::MixerGroup, 1);
    const int32_t indexSlot = gather->headerIndexAdd(Hdr::Trace, Hdr::MixerIndexInGroup, 1);
    for (int32_t t = 0; t < n; ++t) {
        const tm_elem& e = *m_elements[static_cast<size_t>(t)];
        Trace& trace = *gather->getTrace(t, false);
        // With several loops the headers show the last pass only, and this noise was measured
        // before that pass mixed the windows.
        trace.setHeader(noiseSlot, e.noise);
        trace.setHeader(corrSlot, e.corr);
        trace.setHeaderInt(groupSlot, e.group);
        trace.setHeaderInt(indexSlot, e.indexInGroup);
        windowIntoTrace(interpolator, e.window, x0, trace);
    }
    return gather;
}

void Stream_TraceMixer::mixGroup(int32_t g)
{
    const auto n = static_cast<int32_t>(m_group.size());
    // Turns a position within the group into the element of that trace. Neighbours in this method
    // are therefore neighbours within the group, not within the gather.
    const auto element = [this](int32_t i) -> tm_elem& { return *m_elements[static_cast<size_t>(m_group[static_cast<size_t>(i)])]; };
    if (n < 4) {
        // Too few to mix: each keeps its own window (set up for the pass).
        for (int32_t i = 0; i < n; ++i) {
            element(i).group = g;
            element(i).indexInGroup = i;
        }
        return;
    }
    // The lag cannot usefully exceed the window.
    const int maxLag =
        static_cast<int>(std::clamp(m_shift * 0.25 + 0.5, 0.0, static_cast<double>(m_windowSamples)));
    const int32_t h = m_halfWidth;
    // The first pass gives each trace the mean of its best correlations with its neighbours. It
    // has to finish for the whole group before mixing starts, because the mix scales each
    // neighbour by that mean, including neighbours further on.
    for (int32_t i = 0; i < n; ++i) {
        tm_elem& ei = element(i);
        ei.group = g;
        ei.indexInGroup = i;
        float s = 0.0f;
        float c = 1e-10f;
        for (int32_t j = std::max(0, i - h); j <= std::min(n - 1, i + h); ++j) {
            if (j == i) continue;
            m_correlation->correlate(ei.window, element(j).window, maxLag, true);
            s += m_correlation->m_maxCorrelation;
            c += 1.0f;
        }
        ei.corr = s / c;
    }
    const auto count = static_cast<uint64_t>(m_windowSamples);
    // The second pass builds each output from the neighbours alone. The trace's own window is left
    // out, so its private noise does not pass straight into its result. Only outputs are written,
    // and the windows stay intact for the traces that follow.
    for (int32_t i = 0; i < n; ++i) {
        tm_elem& ei = element(i);
        float* out = ei.output->m_data;
        std::fill(out, out + count, 0.0f);
        for (int32_t j = std::max(0, i - h); j <= std::min(n - 1, i + h); ++j) {
            if (j == i) continue;
            const tm_elem& ej = element(j);
            // The correlation object holds just its latest result, so the pair is correlated again
            // here to get its peak and lag back.
            m_correlation->correlate(ei.window, ej.window, maxLag, true);
            const float p = m_correlation->m_maxCorrelation;
            // A pair without correlation would add only zeros, so the sample loop is skipped.
            if (p == 0.0f) continue;
            const float v = m_correlation->m_bestLagRefined;
            // Three factors decide a neighbour's share: its match with this trace, its mean match
            // with its own neighbours, and its low noise. With 0.8, 0.5 and 0.5 the factor is 0.2.
            const float f = p * ej.corr * ej.weight;
            // The neighbour is read at its best lag, which may be fractional: with a lag of 1.5,
            // output sample 10 takes the neighbour's value at 11.5. This lines up the arrivals
            // before they are added.
            for (uint64_t k = 0; k < count; ++k) out[k] += f * ej.window->value_inside(static_cast<double>(k) + v);
        }
        ei.output->minmax_stale = true;
    }
}

void Stream_TraceMixer::parameterSummary(std::vector<std::string>&) {}

// ---- SEG-Y export ----------------------------------------------------------------------------

bool Stream_SegyExport::storesGathers()
{
    return true;
}

bool Stream_SegyExport::needsSerialRun()
{
    // Gathers are appended one after another through a writer held by the item, so calls to
    // process have to follow each other.
    return true;
}

std::shared_ptr<Gather> Stream_SegyExport::process(std::shared_ptr<Gather> gather)
{
    if (!gather || gather->traceCount() == 0) return std::make_shared<Gather>();
    // Outside a batch run the gather passes straight through, and no file is opened.
    if (!m_batchRun) return gather;
    // The writer is made at the first gather that holds traces, since the sample count and
    // interval are not known earlier. The first trace of that gather fixes both for the whole
    // file.
    if (!m_writer) {
        // Once the path has been found empty, later gathers pass without another look at the
        // options or a second report.
        if (m_pathRefused) return gather;
        const std::string dictionaryPath = m_options ? m_options->value_get(kDictionary, "") : std::string();
        const std::string segyPath = m_options ? m_options->value_get(kSegy, "") : std::string();
        std::cout << "Stream_SegyExport::process " << " " << dictionaryPath << std::endl;
        std::cout << "Stream_SegyExport::process " << " " << segyPath << std::endl;
        if (segyPath.empty()) {
            m_pathRefused = true;
            VELMORA_REPORT("Stream_SegyExport: no SEG-Y file given (" + std::string(kSegy) + "); nothing is exported");
            return gather;
        }
        auto dictionary = std::make_shared<SegyDictionary>();
        dictionary->readFile(VelmoraAppData::root_path_of(dictionaryPath));
        Trace& first = *gather->getTrace(0, false);
        m_writer = SegyExporter::shared(dictionary, VelmoraAppData::root_path_of(segyPath), static_cast<int32_t>(first.getSamples()->length),
                                        first.m_sampleInterval, {});
    }
    // All traces are checked before any is written, so a gather goes into the file whole or not at
    // all. If the file was opened at 2 ms and one trace has 4 ms, the entire gather is refused but
    // still handed on.
    for (int32_t i = 0; i < gather->traceCount(); ++i) {
        Trace& t = *gather->getTrace(i, false);
        const auto samples = static_cast<int64_t>(t.getSamples()->length);
        if (m_writer->fits(samples, t.m_sampleInterval)) continue;
        const std::string why = "Stream_SegyExport: gather refused: trace " + std::to_string(i) + " has " +
                                std::to_string(samples) + " samples at " + format_c("%g", t.m_sampleInterval) +
                                " ms, the file " + m_writer->path().text() + " has " +
                                std::to_string(m_writer->samplesPerTrace()) + " at " +
                                format_c("%g", m_writer->sampleInterval()) + " ms";
        // Printed for every refused gather, while the report below is made once per item.
        std::cout << why << std::endl;
        if (!m_mismatchReported) {
            m_mismatchReported = true;
            VELMORA_REPORT(why);
        }
        return gather;
    }
    m_writer->appendEnsemble(gather, false);
    return gather;
}

void Stream_SegyExport::parameterSummary(std::vector<std::string>&) {}

}  // namespace Tarnwick
