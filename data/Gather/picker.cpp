/*
 * Finds, sets and cleans arrival picks on the traces of a gather, and carries changed picks from
 * one gather to another. A search works on a trace's samples in fractional sample positions; the
 * result becomes a time that goes into a header column and marks the trace as modified. The
 * interactive operations share one column chosen beforehand, while the automatic makers and the
 * cleaning passes take theirs by name. Peak and trough searches also leave the event's amplitude
 * in the picker, so one picker holds state between calls. PickModData gathers the marked picks by
 * shot and station and writes them into other gathers.
 */
#include "data/Gather/picker.h"

#include "data/Gather/gather.h"
#include "data/Gather/tools_gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/fft_1d.h"
#include "data/Shared/hdr.h"
#include "data/Shared/tools_array.h"

#include <algorithm>
#include <unordered_map>
#include <cmath>
#include <iostream>
#include <limits>
#include <map>
#include <utility>

namespace Tarnwick {

namespace {
// Type code handed to headerIndexAdd for the columns that are read and written as doubles here.
constexpr int32_t kDouble = 6;

// Gives the working samples, preparing them on first use so that traces nobody picks cost nothing.
// The result can still be null after that, and the callers that read samples provide for it.
std::shared_ptr<Array_Float_1D> samplesOf(Trace& trace)
{
    if (!trace.m_workingSamples) trace.prepareSamples();
    return trace.m_workingSamples;
}

// Integer part toward zero, limited to the int32 range (not a number gives 0).
int32_t truncated32(double x)
{
    // Only not-a-number differs from itself. This test and the two limits come before the cast
    // because converting a double outside the int32 range is undefined. In range, 3.9 gives 3 and
    // -3.9 gives -3.
    if (!(x == x)) return 0;
    if (x >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (x <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(x);
}

// The time of an event at sample position p of a trace, or no pick when the
// search found none.
double eventTime(float position, const Trace& t)
{
    // The searches return the kNoEvent constant itself, so an exact comparison is reliable here.
    // It must come before the arithmetic, which would turn the marker into an ordinary looking
    // time.
    if (position == Picker::kNoEvent) return Picker::kNoPick;
    // Position 10.5 at interval 4 and start time 100 gives 142. The time is rounded to single
    // precision before it widens to double, and the trace's time shift is not part of it.
    return static_cast<float>(position * t.m_sampleInterval + t.m_startTime);
}

// Clearing counts as a modification: the flag makes PickModData record the trace with kNoPick, so
// that a removal travels to other gathers as a new pick does.
void clearPick(Trace& t, int32_t slot)
{
    t.setHeader(slot, Picker::kNoPick);
    t.setFlag(Hdr::PickModified, true);
}

// Header and flag are written together because PickModData looks only at flagged traces. Code that
// calls setHeader directly has to set the flag itself or rely on an earlier clearPick or snapPick.
void setPick(Trace& t, int32_t slot, double pick)
{
    t.setHeader(slot, pick);
    t.setFlag(Hdr::PickModified, true);
}

// Parabola through (i - 1, a), (i, c), (i + 1, b): vertex shift and value.
inline void refine(float a, float c, float b, float& shift, float& value)
{
    // f is the slope at the middle sample and e half the second difference. With a = 1, c = 3, b =
    // 2: f = 0.5, e = -1.5, shift = 0.167 and value = 3.042. At a local event e is not zero, as c
    // lies beyond the mean of its neighbours, and the shift stays within half a sample.
    const float f = (b - a) * 0.5f;
    const float e = (b + a) * 0.5f - c;
    shift = -f / (2.0f * e);
    value = e * shift * shift + f * shift + c;
}

// Sample j (1 <= j <= n - 2) is a local maximum (peaks) or minimum: not
// beyond one neighbour and beyond the other.
inline bool isLocalEvent(const float* v, int64_t j, bool peaks)
{
    const float a = v[j - 1], c = v[j], b = v[j + 1];
    // Strict on one side only, so flat tops are not lost: in 1, 3, 3, 1 both middle samples are
    // events. In 1, 3, 3, 3, 1 the two ends of the plateau are events but its centre is not, and a
    // constant trace has none.
    return peaks ? (a < c && c >= b) || (a <= c && c > b) : (a > c && c <= b) || (a >= c && c < b);
}

// The first k in [from, to) with s * v[k] >= level (s = 1 for peaks, -1 for
// troughs), `to` when there is none. Blocks of 16 are tested whole first, a
// form the compiler turns into vector compares: this search is most of a
// threshold picker's time.
int64_t firstReaching(const float* v, int64_t from, int64_t to, float s, float level)
{
    // The level is compared after the sign is applied, so a caller looking for troughs passes a
    // positive level: -4 in the samples is level 4 with s = -1. Samples that are not a number
    // never reach it.
    int64_t k = from;
    for (; k + 16 <= to; k += 16) {
        int any = 0;
        for (int l = 0; l < 16; ++l) any |= s * v[k + l] >= level;
        if (any) break;
    }
    // Finds the exact index inside the block that stopped the loop above, and also covers the last
    // samples when fewer than 16 remain.
    for (; k < to; ++k)
        if (s * v[k] >= level) return k;
    return to;
}

// The first local maximum (minimum) of largest (smallest) value among
// samples 1 to n - 2, above 1e-15 (below -1e-15); 0 when there is none.
int64_t strongestEvent(const float* v, int64_t n, bool peaks)
{
    // Below three samples there is no interior one. Returning 0 for "none" is unambiguous because
    // sample 0 has no left neighbour and so cannot be an event.
    if (n < 3) return 0;
    // The extreme interior value first, in sixteen independent lanes; when a
    // local event holds it, the first such sample is the answer.
    const float s = peaks ? 1.0f : -1.0f;
    float m[16];
    // Starting from minus infinity lets the first real value win. A sample that is not a number
    // fails the comparison below and leaves its lane as it was.
    for (float& x : m) x = -INFINITY;
    int64_t j = 1;
    // The bound keeps j + 15 at or below n - 2, so the last sample stays out. The loop after it
    // folds the remaining interior samples into lane 0.
    for (; j + 16 <= n - 1; j += 16)
        for (int l = 0; l < 16; ++l) {
            const float x = s * v[j + l];
            m[l] = x > m[l] ? x : m[l];
        }
    for (; j < n - 1; ++j) m[0] = s * v[j] > m[0] ? s * v[j] : m[0];
    float top = m[0];
    for (int l = 1; l < 16; ++l) top = m[l] > top ? m[l] : top;
    // Written as a negation so that anything not clearly above the limit ends here, including the
    // minus infinity left when no interior sample is a number.
    if (!(top > 1e-15f)) return 0;
    // Since top is the largest interior value, reaching it means being equal to it. When no sample
    // is left the search returns n - 1, which fails k + 1 < n and ends the loop.
    for (int64_t k = firstReaching(v, 1, n - 1, s, top); k + 1 < n; k = firstReaching(v, k + 1, n - 1, s, top))
        if (isLocalEvent(v, k, peaks)) return k;
    // No local event holds the extreme value (it sits on a ramp that the
    // first or last sample continues): the full search.
    int64_t strongest = 0;
    // Example for peaks: in 5, 4, 1, 2, 1 the interior extreme 4 lies on the ramp down from the
    // first sample, so this pass finds the 2 at sample 3. The strict comparison keeps the first of
    // equal events.
    float extreme = 1e-15f;
    for (int64_t k = 1; k + 1 < n; ++k)
        if (isLocalEvent(v, k, peaks) && s * v[k] > extreme) {
            extreme = s * v[k];
            strongest = k;
        }
    return strongest;
}
}  // namespace

// ---- settings and names -------------------------------------------------------

void Picker::setPickColumn(const std::string& table, const std::string& column)
{
    // Only the interactive operations use this pair, through pickSlot. The automatic makers and
    // cleaning passes take a column as an argument.
    m_pickTable = table;
    m_pickColumn = column;
}

std::vector<std::string> Picker::pickColumnNames()
{
    return {Hdr::Pick_User,      Hdr::Pick_Back1, Hdr::Pick_Back2,        Hdr::Pick_Back3,
            Hdr::Pick_Threshhold, Hdr::Pick_NN,   Hdr::Pick_NearestTime, Hdr::Pick_Time,
            Hdr::Pick_AmplitudeOnset};
}

// The order is part of the contract: snapModeFromName returns the index in this list as the mode,
// so it has to agree with the values of kPeak, kTrough, kPlusToMinus and kMinusToPlus.
std::vector<std::string> Picker::snapModeNames()
{
    return {Hdr::Peak, Hdr::Trough, Hdr::PlusToMinus, Hdr::MinusToPlus};
}

int32_t Picker::snapModeFromName(const std::string& name)
{
    const auto names = snapModeNames();
    for (size_t i = 0; i < names.size(); ++i)
        if (name == names[i]) return static_cast<int32_t>(i);
    // Reached for any name outside the four, the NoSnap name included, so the names that
    // snapModeName gives convert back to their modes.
    return kNoSnap;
}

std::string Picker::snapModeName(int32_t mode)
{
    switch (mode) {
        case kTrough: return Hdr::Trough;
        case kPlusToMinus: return Hdr::PlusToMinus;
        case kMinusToPlus: return Hdr::MinusToPlus;
        case kNoSnap: return Hdr::NoSnap;
        default: return Hdr::Peak;
    }
}

// ---- event searches ------------------------------------------------------------

float Picker::nearestExtremum(const float* v, int64_t n, float x, bool allowNonPositive, float sign)
{
    // Reset first, so that after a search without an event the amplitude reads 0 instead of that
    // of an earlier search.
    m_lastEventAmplitude = 0.0f;
    float result = kNoEvent;
    if (!v || n < 3 || !(x == x)) return result;
    // A trough is a peak of the negated samples.
    const auto isEvent = [v, sign, allowNonPositive](int64_t i) {
        const float sa = sign * v[i - 1];
        const float sc = sign * v[i];
        const float sb = sign * v[i + 1];
        // The same one-sided strictness as isLocalEvent, here on signed samples so that one test
        // serves both kinds of event.
        if (!((sc >= sa && sc > sb) || (sc > sa && sc >= sb))) return false;
        // Unless non-positive events are allowed, a peak must lie above zero and a trough below
        // it, since sc is the sample after the sign is applied.
        return allowNonPositive || sc > 0.0f;
    };
    // The refined position of an event lies within half a sample of it. So
    // the first event met walking outwards from x bounds the distance, and
    // only the samples within that bound (plus a sample for rounding) can
    // hold the nearest one; among those, the lowest index wins a tie.
    const double centre = std::clamp(static_cast<double>(x), 1.0, static_cast<double>(n - 2));
    // The clamp does more than choose a starting point. The walk checks only the lower bound on
    // its left side and only the upper bound on its right, so a start outside 1 to n - 2 would
    // read beyond the samples.
    const int64_t c = static_cast<int64_t>(std::lround(centre));
    int64_t found = -1;
    for (int64_t step = 0; found < 0; ++step) {
        const bool leftIn = c - step >= 1;
        const bool rightIn = c + step <= n - 2;
        if (!leftIn && !rightIn) break;
        // Which side is tried first does not affect the result: this event only sets the reach,
        // and the pass below compares the candidates.
        if (leftIn && isEvent(c - step)) found = c - step;
        else if (rightIn && isEvent(c + step)) found = c + step;
    }
    if (found < 0) return result;
    // With x = 10 and the first event at sample 13, the reach is 5 and samples 5 to 15 are
    // examined. The event found is itself inside the range, so the second pass has at least one
    // candidate.
    const double reach = std::fabs(static_cast<double>(x) - static_cast<double>(found)) + 2.0;
    const int64_t first = static_cast<int64_t>(std::max(1.0, std::floor(static_cast<double>(x) - reach)));
    const int64_t last = static_cast<int64_t>(std::min(static_cast<double>(n - 2), std::ceil(static_cast<double>(x) + reach)));
    float best = 10000000.0f;
    for (int64_t i = first; i <= last; ++i) {
        if (!isEvent(i)) continue;
        float g, amplitude;
        // The original samples go in, not the negated ones, so a trough's amplitude keeps its
        // negative sign.
        refine(v[i - 1], v[i], v[i + 1], g, amplitude);
        const float p = static_cast<float>(i) + g;
        // The strict comparison gives a tie to the lower index. The two samples of a flat top 1,
        // 3, 3, 1 both refine to position 1.5, so it makes no difference which one is taken.
        if (std::fabs(x - p) < best) {
            best = std::fabs(x - p);
            result = p;
            m_lastEventAmplitude = amplitude;
        }
    }
    return result;
}

float Picker::nearestPeak(const float* v, int64_t n, float x, bool allowNonPositive)
{
    return nearestExtremum(v, n, x, allowNonPositive, 1.0f);
}

float Picker::nearestTrough(const float* v, int64_t n, float x, bool allowNonPositive)
{
    return nearestExtremum(v, n, x, allowNonPositive, -1.0f);
}

float Picker::nearestPeak(const std::shared_ptr<Array_Float_1D>& samples, float x, bool allowNonPositive)
{
    if (!samples) return 0.0f;
    return nearestPeak(samples->m_data, static_cast<int64_t>(samples->length), x, allowNonPositive);
}

float Picker::nearestTrough(const std::shared_ptr<Array_Float_1D>& samples, float x, bool allowNonPositive)
{
    if (!samples) return 0.0f;
    return nearestTrough(samples->m_data, static_cast<int64_t>(samples->length), x, allowNonPositive);
}

namespace {

// The zero crossing nearest x at which sign x sample goes from >= 0 to < 0.
float nearestCrossing(const float* v, int64_t n, float x, double sign)
{
    double best = 10000000.0;
    float result = Picker::kNoEvent;
    if (!v || n - 1 <= 1) return result;
    // Looks at each candidate pair instead of walking outwards, keeping the nearest so far. If x
    // is not a number no distance compares as smaller, and the result stays kNoEvent.
    for (int64_t i = 1; i + 1 < n; ++i) {
        const double d = v[i - 1];
        const double f = v[i];
        if (!(sign * d >= 0.0 && sign * f < 0.0)) continue;
        // Linear interpolation between the two samples: 2 at sample 4 and -6 at sample 5 cross at
        // 5 - 6 / 8 = 4.25. The divisor cannot be zero, as the test above makes f differ from d.
        const double p = static_cast<double>(i) - f / (f - d);
        if (std::fabs(x - p) < best) {
            best = std::fabs(x - p);
            result = static_cast<float>(p);
        }
    }
    return result;
}

}  // namespace

float Picker::nearestPlusToMinus(const float* v, int64_t n, float x)
{
    return nearestCrossing(v, n, x, 1.0);
}

// With the sign reversed the shared search accepts a step from a value <= 0 to one > 0.
float Picker::nearestMinusToPlus(const float* v, int64_t n, float x)
{
    return nearestCrossing(v, n, x, -1.0);
}

// Lists the positive peaks in order of position. Positions and amplitudes are kept as two parallel
// lists in the picker, replaced at each call; the return value is a copy of the positions, and the
// amplitudes are read from the member.
std::vector<float> Picker::getListOfPeaks(const std::shared_ptr<Array_Float_1D>& samples)
{
    m_peakPositions.clear();
    m_peakAmplitudes.clear();
    if (!samples) return {};
    const Array_Float_1D& x = *samples;
    const uint64_t n = x.length;
    for (uint64_t i = 1; i + 1 < n; ++i) {
        const float a = x.get(i - 1);
        const float c = x.get(i);
        const float b = x.get(i + 1);
        if (!(c > 0.0f)) continue;
        if (!((c >= a && c > b) || (c > a && c >= b))) continue;
        const float f = (b - a) * 0.5f;
        const float e = (b + a) * 0.5f - c;
        const float g = -f / (2.0f * e);
        const float position = static_cast<float>(i) + g;
        const float amplitude = e * g * g + f * g + c;
        // Infinite or very large samples can make the parabola overflow. Such a peak is dropped
        // before either list grows, which keeps the lists the same length.
        if (!std::isfinite(position) || !std::isfinite(amplitude)) {
            // The counter is not reset here, so the limit of ten messages runs across calls and
            // not per trace.
            if (m_badPeakCount < 10)
                std::cout << "Picker::getListOfPeaks "
                          << " BadCounter " << m_badPeakCount << " p " << f << " q " << e << " c " << c
                          << " shift " << g << " max " << amplitude << " data[n+1]  " << b << "  data[n] " << c
                          << " data[n-1] " << a << std::endl;
            ++m_badPeakCount;
            continue;
        }
        m_peakPositions.push_back(position);
        m_peakAmplitudes.push_back(amplitude);
    }
    return m_peakPositions;
}

// ---- one trace --------------------------------------------------------------------

double Picker::snapPick(const std::shared_ptr<Trace>& trace, int32_t mode, double time, int32_t column)
{
    if (!trace) return kNoPick;
    Trace& t = *trace;
    t.setFlag(Hdr::PickModified, true);
    float p = static_cast<float>((time - t.m_timeShift - t.m_startTime) / t.m_sampleInterval);
    const auto x = samplesOf(t);
    const float* v = x ? x->m_data : nullptr;
    const int64_t n = x ? static_cast<int64_t>(x->length) : 0;
    switch (mode) {
        case kPeak: p = nearestPeak(v, n, p, false); break;
        case kTrough: p = nearestTrough(v, n, p, false); break;
        case kPlusToMinus: p = nearestPlusToMinus(v, n, p); break;
        case kMinusToPlus: p = nearestMinusToPlus(v, n, p); break;
        default: break;
    }
    // The four event modes go through eventTime, which knows the kNoEvent marker. In any other
    // mode p is still the position asked for and is only converted back, giving the time less the
    // shift to single precision.
    const double pick = mode >= kPeak && mode <= kMinusToPlus
                            ? eventTime(p, t)
                            : static_cast<double>(static_cast<float>(t.m_sampleInterval * p) + t.m_startTime);
    t.setHeader(column, pick);
    return pick;
}

// ---- interactive operations ---------------------------------------------------------

int32_t Picker::pickSlot(const std::shared_ptr<Gather>& gather)
{
    return gather->headerIndexAdd(m_pickTable, m_pickColumn, kDouble);
}

// Each trace is searched from the same displayed time, unlike trackPicks, where one result leads
// to the next. True means the gather had traces, not that any of them received a pick.
bool Picker::snapAllPicks(const std::shared_ptr<Gather>& gather, double time, int32_t mode)
{
    if (!gather || gather->traceCount() == 0) return false;
    const int32_t slot = pickSlot(gather);
    for (int32_t i = 0; i < gather->traceCount(); ++i) {
        auto t = gather->getTrace(i, false);
        if (t->m_displayed || m_allTraces) snapPick(t, mode, time, slot);
    }
    return true;
}

// Follows an event from trace to trace: the time found on one trace is where the search starts on
// the next. It needs a gather that is not null and a step other than 0, as only the step moves the
// index out of range.
int32_t Picker::trackPicks(const std::shared_ptr<Gather>& gather, int32_t first, int32_t step, double time,
                           int32_t mode)
{
    const int32_t slot = pickSlot(gather);
    int32_t count = 0;
    for (int32_t i = first; i >= 0 && i < gather->traceCount(); i += step) {
        auto t = gather->getTrace(i, false);
        // Hidden and dead traces are stepped over without changing the search time, so tracking
        // resumes beyond them from the last event found.
        if (!t->m_visible || t->getFlag(Hdr::DeadTrace, false)) continue;
        const double pick = snapPick(t, mode, time, slot);
        // Counts the traces searched, including those where no event was found.
        ++count;
        // A trace without the event keeps the search where it was.
        if (pick != kNoPick) time = t->m_timeShift + pick;
    }
    return count;
}

int32_t Picker::trackPicksLeft(const std::shared_ptr<Gather>& gather, double x, double time, int32_t mode)
{
    // A negative index stands for "no trace", and that covers a null gather too. Tracking then
    // runs by trace index: -1 visits lower indices, whatever their display positions are.
    const int32_t k = nearestTraceLeft(gather, x);
    if (k < 0) return 0;
    return trackPicks(gather, k, -1, time, mode);
}

int32_t Picker::trackPicksRight(const std::shared_ptr<Gather>& gather, double x, double time, int32_t mode)
{
    const int32_t k = nearestTraceRight(gather, x);
    if (k < 0) return 0;
    return trackPicks(gather, k, 1, time, mode);
}

bool Picker::snapNearestTrace(const std::shared_ptr<Gather>& gather, double x, double time, int32_t mode)
{
    const int32_t k = nearestTrace(gather, x, true);
    if (k < 0) return false;
    auto t = gather->getTrace(k, false);
    // A dead trace is left unpicked, but the result is still true: it tells that a displayed trace
    // was found near x.
    if (!t->getFlag(Hdr::DeadTrace, false)) snapPick(t, mode, time, pickSlot(gather));
    return true;
}

int32_t Picker::setPicks(const std::shared_ptr<Gather>& gather, double x, double value, bool left)
{
    if (!gather || gather->traceCount() == 0) return 0;
    const int32_t slot = pickSlot(gather);
    int32_t count = 0;
    for (int32_t i = 0; i < gather->traceCount(); ++i) {
        auto t = gather->getTrace(i, false);
        if (!t->m_visible) continue;
        // A trace exactly at x belongs to neither side. The negated comparisons also leave out a
        // trace whose position is not a number.
        if (left ? !(t->m_displayPosition < x) : !(t->m_displayPosition > x)) continue;
        setPick(*t, slot, value);
        ++count;
    }
    return count;
}

int32_t Picker::setPicksLeft(const std::shared_ptr<Gather>& gather, double x, double value)
{
    return setPicks(gather, x, value, true);
}

int32_t Picker::setPicksRight(const std::shared_ptr<Gather>& gather, double x, double value)
{
    return setPicks(gather, x, value, false);
}

// Writes the value as given, without searching for an event or converting it. Dead traces are not
// excluded here, unlike in snapNearestTrace.
bool Picker::setPickNearestTrace(const std::shared_ptr<Gather>& gather, double x, double value)
{
    const int32_t k = nearestTrace(gather, x, true);
    if (k < 0) return false;
    setPick(*gather->getTrace(k, false), pickSlot(gather), value);
    return true;
}

namespace {

// The trace of least distance from x; `distance` gives a negative value (or
// not a number) for a trace that is passed over.
template <typename Distance>
int32_t nearestTraceBy(const std::shared_ptr<Gather>& gather, Distance distance)
{
    if (!gather) return Picker::kNoTrace;
    double best = 1e30;
    int32_t found = Picker::kNoTrace;
    for (int32_t i = 0; i < gather->traceCount(); ++i) {
        const double d = distance(*gather->getTrace(i, false));
        // The negated test rejects the -1 marker and not-a-number together. The strict comparison
        // below leaves a tie with the lower index.
        if (!(d >= 0.0)) continue;
        if (d < best) {
            best = d;
            found = i;
        }
    }
    return found;
}

}  // namespace

// Goes by m_displayed, and only on request, whereas the left and right searches require m_visible.
// A trace at x itself is found here with distance 0.
int32_t Picker::nearestTrace(const std::shared_ptr<Gather>& gather, double x, bool displayedOnly)
{
    return nearestTraceBy(gather, [&](const Trace& t) {
        return displayedOnly && !t.m_displayed ? -1.0 : std::fabs(t.m_displayPosition - x);
    });
}

// Strictly to the right: a trace at x gives the marker value and is passed over, as it is in the
// search to the left.
int32_t Picker::nearestTraceRight(const std::shared_ptr<Gather>& gather, double x)
{
    return nearestTraceBy(gather, [&](const Trace& t) {
        return t.m_visible && t.m_displayPosition > x ? t.m_displayPosition - x : -1.0;
    });
}

int32_t Picker::nearestTraceLeft(const std::shared_ptr<Gather>& gather, double x)
{
    return nearestTraceBy(gather, [&](const Trace& t) {
        return t.m_visible && t.m_displayPosition < x ? x - t.m_displayPosition : -1.0;
    });
}

// ---- automatic pick makers ----------------------------------------------------------------

int32_t Picker::makeAmplitudeOnsetPicks(const std::shared_ptr<Gather>& gather, const std::string& column,
                                        double fraction)
{
    if (!gather) return 0;
    const int32_t slot = gather->headerIndexAdd(Hdr::Trace, column, kDouble);
    const double f = std::clamp(fraction, 0.01, 0.99);
    for (int32_t i = 0; i < gather->traceCount(); ++i) {
        Trace& t = *gather->getTrace(i, false);
        if (!t.m_pickAllowed) continue;
        const auto x = samplesOf(t);
        const float* v = x ? x->m_data : nullptr;
        const int64_t n = x ? static_cast<int64_t>(x->length) : 0;
        float best = 0.0f;
        int64_t peak = -9999;
        for (int64_t k = 1; k + 1 < n; ++k)
            if (v[k] > best && v[k] >= v[k - 1] && v[k] > v[k + 1]) {
                best = v[k];
                peak = k;
            }
        int64_t onset = -9999;
        double pick = kNoPick;
        if (peak > 0) {
            const double threshold = best * f;
            // Runs from the start of the trace, not backwards from the peak, so an earlier burst
            // that reaches the level takes the pick. It stops at the peak at the latest, because
            // the fraction is at most 0.99, and v[onset] is therefore valid below.
            for (onset = 0; onset < n && !(v[onset] >= threshold); ++onset) {
            }
            pick = static_cast<double>(onset) * t.m_sampleInterval + t.m_startTime;
            // With peak 10 and fraction 0.3 the level is 3; values 2 at sample 4 and 6 at sample 5
            // give position 4.25. Onset 0 has no sample before it, and a preceding value that is
            // not a number fails the comparison; both keep the time of the whole sample.
            if (onset >= 1 && v[onset - 1] < v[onset])
                pick = (static_cast<double>(onset - 1) + (threshold - v[onset - 1]) / (v[onset] - v[onset - 1])) *
                           t.m_sampleInterval +
                       t.m_startTime;
            setPick(t, slot, pick);
        }
        // The counter runs on across calls, so the output covers the first hundred traces this
        // picker treats and not the first hundred of each gather.
        if (m_verbose && m_treatedCount < 100)
            std::cout << "Picker::makeAmplitudeOnsetPicks"
                      << " max " << best << " fracsmple " << onset << " peakSample " << peak << " fraction " << f
                      << " pick " << pick << std::endl;
        ++m_treatedCount;
    }
    return 0;
}

int32_t Picker::makeEnergyOnsetPicks(const std::shared_ptr<Gather>& gather, const std::string& reference,
                                     const std::string& output, double windowStart, double windowEnd,
                                     double fraction, bool hilbert)
{
    if (!gather) return 0;
    const int32_t hRef = gather->headerIndexAdd(Hdr::Trace, reference, kDouble);
    const int32_t hOut = gather->headerIndexAdd(Hdr::Trace, output, kDouble);
    const double f = std::clamp(fraction, 0.01, 0.99);
    Tools_Array tools;
    FFT_1D fft;
    int32_t count = 0;
    for (int32_t i = 0; i < gather->traceCount(); ++i) {
        Trace& t = *gather->getTrace(i, false);
        if (!t.m_pickAllowed) continue;
        const double r = t.getHeader(hRef);
        // Traces with a reference of 50 or less, or not a number, are neither counted nor changed:
        // their output column keeps what it held.
        if (!(r > 50.0)) continue;
        ++count;
        // Cleared before the work starts, so that each later exit leaves "no pick" instead of an
        // old value. The count was raised already and therefore includes such traces.
        clearPick(t, hOut);
        const auto x = samplesOf(t);
        if (!x) continue;
        std::shared_ptr<Array_Float_1D> e;
        if (hilbert) {
            // The transform writes the envelope into the array it is given, so it gets a copy;
            // otherwise the trace's working samples would be overwritten.
            e = x->clone();
            fft.envelope(e);
        } else {
            e = tools.envelope(x, true);
        }
        const int64_t length = static_cast<int64_t>(e->length);
        const double dt = t.m_sampleInterval;
        // The window is relative to the reference: with r = 1000, windowStart = -100 and dt = 4 it
        // starts at sample 225. Limiting it to 0 and length - 1 keeps the reads below within the
        // envelope, and an empty envelope gives end = -1 and no search.
        const int64_t end = std::min<int64_t>(truncated32((r + windowEnd) / dt), length - 1);
        const int64_t start = std::max<int64_t>(truncated32((r + windowStart) / dt), 0);
        float best = 0.0f;
        bool found = false;
        // Only samples inside the window edges are tested, so both neighbours lie in the window
        // too. An envelope that merely rises towards an edge gives no peak and hence no pick.
        for (int64_t k = start + 1; k <= end - 1; ++k) {
            const float c = e->get(static_cast<uint64_t>(k));
            if (c > best && c >= e->get(static_cast<uint64_t>(k - 1)) && c > e->get(static_cast<uint64_t>(k + 1))) {
                best = c;
                found = true;
            }
        }
        if (!found || start > end) continue;
        const double threshold = best * f;
        // The walk succeeds at the latest at the peak found above, because the level is below the
        // peak value.
        for (int64_t k = start; k <= end; ++k)
            if (e->get(static_cast<uint64_t>(k)) >= threshold) {
                t.setHeader(hOut, static_cast<float>(k * t.m_sampleInterval));
                break;
            }
    }
    return count;
}

namespace {

// The pick for sample position x of a trace: the nearest trough or peak to
// its whole part in those modes, else x itself.
double pickNear(Picker& picker, Trace& t, float x, int32_t mode)
{
    // The working samples are prepared in every mode.
    const auto samples = samplesOf(t);
    if (mode != Picker::kTrough && mode != Picker::kPeak)
        return static_cast<float>(x * t.m_sampleInterval + t.m_startTime);
    // Distance is measured from the whole sample, which can decide between two events: for x =
    // 10.9 and peaks at 9.6 and 11.7, the search starts from 10 and takes 9.6.
    const float start = static_cast<float>(truncated32(x));
    return eventTime(mode == Picker::kTrough ? picker.nearestTrough(samples, start, false)
                                             : picker.nearestPeak(samples, start, false),
                     t);
}

}  // namespace

// The result counts the traces written, including those that received kNoPick because no event was
// found.
int32_t Picker::makeNearestTimePicks(const std::shared_ptr<Gather>& gather, const std::string& table,
                                     const std::string& column, float time, int32_t mode, bool visibleOnly,
                                     bool toleranceTest, float tolerance)
{
    if (!gather) return 0;
    const int32_t slot = gather->headerIndexAdd(table, column, kDouble);
    int32_t count = 0;
    for (int32_t i = 0; i < gather->traceCount(); ++i) {
        Trace& t = *gather->getTrace(i, false);
        if (!t.m_pickAllowed || (visibleOnly && !t.m_visible)) continue;
        const float current = static_cast<float>(t.getHeader(slot));
        const float h = time - (t.m_timeShift + t.m_startTime);
        const float x = h / t.m_sampleInterval;
        // Worked out before the tolerance test, so in the peak and trough modes the picker's last
        // amplitude also changes for traces whose pick is then kept.
        const double pick = pickNear(*this, t, x, mode);
        if (!toleranceTest || std::fabs(h - current) > tolerance) {
            setPick(t, slot, pick);
            ++count;
        }
    }
    return count;
}

int32_t Picker::makeNearestTimePicks(const std::shared_ptr<Gather>& gather, const std::string& column, float time,
                                     int32_t mode, bool visibleOnly, bool toleranceTest, float tolerance)
{
    return makeNearestTimePicks(gather, Hdr::Trace, column, time, mode, visibleOnly, toleranceTest, tolerance);
}

// Picks the first event that reaches a fraction of the strongest one, not the strongest itself.
// With peaks of 2, 5 and 10 and fraction 0.4 the level is 4 and the peak of 5 is picked.
void Picker::makeThresholdPicks(const std::shared_ptr<Gather>& gather, const std::string& table,
                                const std::string& column, float fraction, int32_t mode)
{
    if (!gather) return;
    const int32_t slot = gather->headerIndexAdd(table, column, kDouble);
    const float f = std::clamp(fraction, 0.01f, 0.99f);
    for (int32_t i = 0; i < gather->traceCount(); ++i) {
        Trace& t = *gather->getTrace(i, false);
        if (!t.m_pickAllowed) continue;
        clearPick(t, slot);
        const auto samples = samplesOf(t);
        const float* v = samples ? samples->m_data : nullptr;
        const int64_t n = samples ? static_cast<int64_t>(samples->length) : 0;
        // Only peaks and troughs are supported. In another mode, or on a trace too short for an
        // event, the pick stays cleared.
        if (n <= 2 || (mode != kPeak && mode != kTrough)) continue;
        const bool peaks = mode == kPeak;
        const int64_t strongest = strongestEvent(v, n, peaks);
        if (strongest <= 0) continue;
        // The level keeps the sign of the strongest event: a trough of -10 with fraction 0.4 gives
        // -4. Multiplying by s in the search turns that into 4, as firstReaching expects.
        const float threshold = v[strongest] * f;
        const float s = peaks ? 1.0f : -1.0f;
        // The end is strongest + 1 so that the strongest event is itself a candidate. It is a
        // local event beyond the level, so the loop ends with a pick.
        for (int64_t k = firstReaching(v, 1, strongest + 1, s, s * threshold); k <= strongest;
             k = firstReaching(v, k + 1, strongest + 1, s, s * threshold)) {
            // Samples on the flank of an event reach the level before its top does; they are
            // passed over until a local event comes.
            if (!isLocalEvent(v, k, peaks)) continue;
            // Sample k is already an event, so this call serves to refine its position: no other
            // event can refine to a nearer one.
            const float x = peaks ? nearestPeak(v, n, static_cast<float>(k), false)
                                  : nearestTrough(v, n, static_cast<float>(k), false);
            // No flag is needed here, because clearPick set it at the start of the trace's turn.
            t.setHeader(slot, eventTime(x, t));
            break;
        }
    }
}

void Picker::makeThresholdPicks(const std::shared_ptr<Gather>& gather, const std::string& column, float fraction,
                                int32_t mode)
{
    makeThresholdPicks(gather, Hdr::Trace, column, fraction, mode);
}

int32_t Picker::snapToEvent(const std::shared_ptr<Gather>& gather, const std::string& source,
                            const std::string& target, int32_t mode, double shift)
{
    if (!gather) return 0;
    const int32_t hA = gather->headerIndexAdd(Hdr::Trace, source, kDouble);
    const int32_t hB = gather->headerIndexAdd(Hdr::Trace, target, kDouble);
    gather->headerIndexAdd(Hdr::Trace, Hdr::Counter, 3);
    int32_t count = 0;
    for (int32_t i = 0; i < gather->traceCount(); ++i) {
        Trace& t = *gather->getTrace(i, false);
        // Read before the target is cleared. Source and target may be the same column, and
        // clearing first would lose the time to start from.
        const double p = t.getHeader(hA);
        // A trace without a positive source pick keeps whatever its target column holds and is not
        // counted.
        if (!(p > 0.0)) continue;
        clearPick(t, hB);
        const float x = static_cast<float>(p + shift) / t.m_sampleInterval;
        const double pick = pickNear(*this, t, x, mode);
        t.setHeader(hB, pick);
        ++count;
    }
    return count;
}

// ---- pick cleaning ---------------------------------------------------------------------------

void Picker::killPicksByAmplitudeRatio(const std::shared_ptr<Gather>& gather, const std::string& column,
                                       double shortWindow, double longWindow, double minimumRatio)
{
    if (!gather) return;
    const int32_t slot = gather->headerIndexAdd(Hdr::Trace, column, kDouble);
    for (int32_t i = 0; i < gather->traceCount(); ++i) {
        Trace& t = *gather->getTrace(i, false);
        samplesOf(t);
        const double p = t.getHeader(slot);
        if (p <= longWindow) {
            clearPick(t, slot);
            continue;
        }
        double a = 0.0, b = 0.0;
        windowMeansBefore(t, p, shortWindow, longWindow, a, b);
        // Drops a pick that does not stand out from what precedes it: means of 3 and 2 give 1.5,
        // which fails a minimum of 2. When the long mean is practically zero no ratio is formed
        // and the pick stays, as it does for a trace without samples.
        if (b > 1e-10 && a / b < minimumRatio) clearPick(t, slot);
    }
}

void Picker::windowMeansBefore(Trace& t, double pick, double shortWindow, double longWindow, double& shortMean,
                               double& longMean)
{
    const auto x = samplesOf(t);
    const double dt = t.m_sampleInterval;
    // The pick's sample is truncated, while the window lengths below are rounded by adding 0.5. At
    // start 100 and interval 4, a pick of 142 falls on sample 10 and a window of 50 becomes 13
    // samples.
    const int32_t k = truncated32((pick - t.m_startTime) / dt);
    shortMean = x ? x->mean_abs_before(k, truncated32(shortWindow / dt + 0.5)) : 0.0;
    longMean = x ? x->mean_abs_before(k, truncated32(longWindow / dt + 0.5)) : 0.0;
}

void Picker::killPicksByVelocity(const std::shared_ptr<Gather>& gather, const std::string& column, double minimum,
                                 double maximum)
{
    // The test has to come before headerIndexAdd below: a gather without offsets is left alone
    // instead of being given a column to judge its picks by.
    if (!gather || !gather->headerExists(Hdr::Trace, Hdr::Offset)) return;
    const int32_t slot = gather->headerIndexAdd(Hdr::Trace, column, kDouble);
    const int32_t hOffset = gather->headerIndexAdd(Hdr::Trace, Hdr::Offset, kDouble);
    for (int32_t i = 0; i < gather->traceCount(); ++i) {
        Trace& t = *gather->getTrace(i, false);
        double p = t.getHeader(slot);
        const double offset = t.getHeader(hOffset);
        // Besides dropping very early picks, this keeps the division below away from zero.
        if (p <= 1.0) {
            p = kNoPick;
        } else {
            // Picks are in milliseconds, so the factor gives offset units per second: offset 2000
            // and pick 1000 make 2000.
            const double velocity = offset * 1000.0 / p;
            if (velocity < minimum || velocity > maximum) p = kNoPick;
        }
        // Written for every trace, so each one is marked as modified, even where the pick stays
        // the same.
        setPick(t, slot, p);
    }
}

void Picker::killPicksOutsideTime(const std::shared_ptr<Gather>& gather, const std::string& column, double limit)
{
    if (!gather) return;
    const int32_t slot = gather->headerIndexAdd(Hdr::Trace, column, kDouble);
    for (int32_t i = 0; i < gather->traceCount(); ++i) {
        Trace& t = *gather->getTrace(i, false);
        const float offset = t.m_startTime + t.m_timeShift;
        if (std::fabs(t.getHeader(slot) + offset) > limit) clearPick(t, slot);
    }
}

int32_t Picker::killPicksFromTime(const std::shared_ptr<Gather>& gather, const std::string& column, float time,
                                  float tolerance)
{
    if (!gather) return 0;
    const int32_t slot = gather->headerIndexAdd(Hdr::Trace, column, kDouble);
    int32_t count = 0;
    for (int32_t i = 0; i < gather->traceCount(); ++i) {
        Trace& t = *gather->getTrace(i, false);
        const float p = static_cast<float>(t.getHeader(slot));
        if (std::fabs(time - (t.m_timeShift + t.m_startTime) - p) > tolerance) {
            clearPick(t, slot);
            ++count;
        }
    }
    return count;
}

void Picker::repairOutliers(const std::shared_ptr<Gather>& gather, const std::string& column, int32_t mode,
                            double tolerance)
{
    if (!gather || !gather->headerExists(Hdr::Trace, Hdr::Offset)) return;
    const int32_t slot = gather->headerIndexAdd(Hdr::Trace, column, kDouble);
    // Names the end, shot or station, that varies within the gather. The later assignment wins if
    // both ends are constant, and if neither is, the gather is treated as one list in its present
    // order.
    std::string side;
    if (Tools_Gather::confirmPointSame(gather, Hdr::Shot, false)) side = Hdr::Station;
    if (Tools_Gather::confirmPointSame(gather, Hdr::Station, false)) side = Hdr::Shot;
    if (side.empty()) {
        std::vector<std::shared_ptr<Trace>> traces;
        for (int32_t i = 0; i < gather->traceCount(); ++i) traces.push_back(gather->getTrace(i, false));
        if (traces.size() >= 6) repairOutlierList(traces, slot, mode, tolerance);
        return;
    }
    const auto lines = Tools_Gather::header_distinct_values(gather, side, Hdr::LineNumber);
    if (lines.empty()) return;
    // The repair compares traces by their place in the list, so each line has to be in point order
    // first. The gather itself is sorted and keeps that order afterwards.
    gather->sortTwoHeaders_Int64(side, Hdr::LineNumber, side, Hdr::PointNumber, true);
    std::vector<std::shared_ptr<Trace>> traces;
    for (const int64_t line : lines) {
        Tools_Gather::traces_with_value(gather, traces, side, Hdr::LineNumber, line);
        if (traces.size() >= 6) repairOutlierList(traces, slot, mode, tolerance);
    }
}

void Picker::repairOutlierList(const std::vector<std::shared_ptr<Trace>>& traces, int32_t column, int32_t mode,
                               double tolerance)
{
    const int64_t m = static_cast<int64_t>(traces.size());
    // Each trace tested needs two traces on either side, so fewer than five leave nothing to test.
    if (m < 5) return;
    const auto tau = [&traces, column](int64_t k) {
        Trace& t = *traces[static_cast<size_t>(k)];
        return static_cast<double>(t.m_startTime + t.m_timeShift) + t.getHeader(column);
    };
    const auto present = [&traces, column](int64_t k) {
        return traces[static_cast<size_t>(k)]->getHeader(column) > 0.0;
    };
    // A repair can expose or remove another outlier, so passes repeat until one makes no change.
    // The limit guarantees an end when snapping leads back to a time that is still out of line.
    for (int pass = 0; pass < 10; ++pass) {
        int64_t repairs = 0;
        for (int64_t f = 2; f <= m - 3;) {
            // The references lie two traces away, so a bad direct neighbour does not disturb the
            // test. The trace itself need not hold a pick.
            if (present(f - 2) && present(f + 2)) {
                const double before = tau(f - 2);
                const double after = tau(f + 2);
                const double here = tau(f);
                // Both sides must disagree. With tolerance 10, times of 100, 150 and 104 mark the
                // middle one, and 102 is aimed at. With 100, 150 and 152 it stays, being a step
                // and not an outlier.
                if (std::fabs(before - here) > tolerance && std::fabs(after - here) > tolerance) {
                    const auto& t = traces[static_cast<size_t>(f)];
                    snapPick(t, mode, (before + after) / 2.0, column);
                    t->setFlag(Hdr::PickModified, true);
                    ++repairs;
                    // Skips f + 2, which would be judged against the pick just changed. The next
                    // trace tested, f + 3, has f + 1 and f + 5 as references.
                    f += 3;
                    continue;
                }
            }
            ++f;
        }
        if (repairs == 0) break;
    }
}

// ---- PickModData ---------------------------------------------------------------------------------

PickModData::PickModData(const std::shared_ptr<Gather>& gather, const std::string& name) : m_pickName(name)
{
    if (!gather || !gather->headerExists(Hdr::Trace, name)) return;
    const int32_t hPick = gather->headerIndex(Hdr::Trace, name);
    const int32_t hShot = gather->headerIndex(Hdr::Trace, Hdr::ShotID);
    const int32_t hStation = gather->headerIndex(Hdr::Trace, Hdr::StationID);
    for (int32_t i = 0; i < gather->traceCount(); ++i) {
        Trace& t = *gather->getTrace(i, false);
        if (!t.getFlag(Hdr::PickModified, false)) continue;
        // A missing ID column is replaced by -9999. The apply method uses the same value, so
        // traces still match on the ID that does exist.
        add(hShot < 0 ? -9999 : t.getHeaderInt64(hShot), hStation < 0 ? -9999 : t.getHeaderInt64(hStation),
            hPick < 0 ? Picker::kNoPick : t.getHeader(hPick));
    }
}

// The three lists are parallel, a row being one index in all of them, so they should grow only
// together.
void PickModData::add(int64_t shotID, int64_t stationID, double pick)
{
    m_shotIDs.push_back(shotID);
    m_stationIDs.push_back(stationID);
    m_picks.push_back(pick);
}

namespace {

// Mixes the two IDs unequally, so that the pairs (1, 2) and (2, 1) do not hash alike by
// construction. The arithmetic is unsigned because it is meant to wrap, which is undefined for
// signed integers.
struct PairHash {
    size_t operator()(const std::pair<int64_t, int64_t>& p) const
    {
        const uint64_t a = static_cast<uint64_t>(p.first) * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(a ^ (static_cast<uint64_t>(p.second) + 0x632BE59BD9B4E019ull + (a << 6) + (a >> 2)));
    }
};

}  // namespace

int32_t PickModData::apply(const std::shared_ptr<Gather>& gather) const { return apply(std::vector{gather}); }

// Looks each trace up by shot and station, so the gathers may hold other traces in another order.
// Every trace with a recorded pair receives the pick; the rest stay as they are. The result is the
// number of traces written over all gathers.
int32_t PickModData::apply(const std::vector<std::shared_ptr<Gather>>& gathers) const
{
    std::unordered_map<std::pair<int64_t, int64_t>, int64_t, PairHash> micros;
    bool built = false;
    int32_t count = 0;
    for (const std::shared_ptr<Gather>& gather : gathers) {
        if (!gather || !gather->headerExists(Hdr::Trace, m_pickName)) continue;
        // The table is built at the first gather that has the column and then serves the others,
        // so a call without a usable gather costs no table.
        if (!built) {
            const size_t rows = std::min({m_picks.size(), m_shotIDs.size(), m_stationIDs.size()});
            micros.reserve(rows);
            for (size_t r = 0; r < rows; ++r) {
                // A pick that no 64-bit count of microseconds holds is no pick.
                const double us = m_picks[r] * 1000.0;
                // Checked before the cast, which would be undefined outside the 64-bit range. The
                // negated form also catches not-a-number.
                if (!(std::fabs(us) < 9.2e18)) continue;
                // A later row for the same shot and station replaces an earlier one. The cast cuts
                // off fractions of a microsecond: 12.3456 ms is kept as 12345 and comes back as
                // 12.345.
                micros[{m_shotIDs[r], m_stationIDs[r]}] = static_cast<int64_t>(us);
            }
            built = true;
        }
        const int32_t hPick = gather->headerIndex(Hdr::Trace, m_pickName);
        const int32_t hShot = gather->headerIndex(Hdr::Trace, Hdr::ShotID);
        const int32_t hStation = gather->headerIndex(Hdr::Trace, Hdr::StationID);
        for (int32_t i = 0; i < gather->traceCount(); ++i) {
            Trace& t = *gather->getTrace(i, false);
            const int64_t shot = hShot < 0 ? -9999 : t.getHeaderInt64(hShot);
            const int64_t station = hStation < 0 ? -9999 : t.getHeaderInt64(hStation);
            const auto it = micros.find({shot, station});
            if (it == micros.end()) continue;
            // The modified flag is not set here, so an applied pick does not by itself enter a
            // PickModData made from this gather later.
            t.setHeader(hPick, static_cast<double>(it->second) * 0.001);
            ++count;
        }
    }
    return count;
}

}  // namespace Tarnwick
