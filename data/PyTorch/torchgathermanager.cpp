/*
 * Turns a gather into images for a network, one row per trace and one column per time sample, and
 * writes an image back into the traces. prepare runs the conversion and then, if asked, cuts out
 * segments; the images lie in maps by name, which the other methods read and combine. The
 * conversion also changes the gather: it may sort it, shifts the trace times and sets the PickSign
 * header. Row i stands for trace i, so the gather must keep its order until the write-back.
 * m_ready becomes true only at the end of a complete conversion.
 */
#include "data/PyTorch/torchgathermanager.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/arrayinterpolator1d.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/utilities.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {
const char* kSource = "data/PyTorch/torchgathermanager";

// a + (b - a) u with u in [0, 1) made of two 32-bit outputs (53 bits).
double drawFrom(std::mt19937& engine, double a, double b)
{
    // 27 high bits and 26 low bits join into one 53-bit integer: 67108864 is 2^26, and dividing by
    // 2^53 brings the result below 1.
    const uint32_t high = engine() >> 5;
    const uint32_t low = engine() >> 6;
    const double u = (high * 67108864.0 + low) * (1.0 / 9007199254740992.0);
    return a + (b - a) * u;
}

// Seeded anew at each call, so the noise differs between runs. Each caller owns its engine and
// needs no lock.
std::mt19937 freshEngine()
{
    std::random_device device;
    return std::mt19937(device());
}

int64_t microsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
}

// Called once after a loop over the traces, so many short traces give a single report.
void reportShortTraces(int32_t count, const char* operation)
{
    if (count > 0)
        VELMORA_REPORT(format_c("len < 4: %d traces of fewer than 4 samples left out of %s", count, operation));
}
}  // namespace

// Takes no lock itself: whoever shares the source holds its mutex around the draws, as
// array_from_gather does.
double TorchRandomSource::draw(double a, double b)
{
    return drawFrom(engine, a, b);
}

TorchRandomSource& torch_random_source()
{
    // Seeded once at the first call and never deleted, so it stays usable while static objects are
    // destroyed at exit.
    static TorchRandomSource* source = [] {
        auto* s = new TorchRandomSource;
        std::random_device device;
        s->engine.seed(device());
        return s;
    }();
    return *source;
}

TorchGatherManager::TorchGatherManager() = default;
TorchGatherManager::~TorchGatherManager() = default;

// ---- named arrays --------------------------------------------------------------------------

std::shared_ptr<Array_Float_2D> TorchGatherManager::array_2d(const std::string& name)
{
    // An unknown name is created at the current size, at least 1 x 1, so a misspelt name gives a
    // new array, not null. The caller shares the stored array, and writes through it are seen by
    // later readers of the name.
    auto& slot = m_arrays2d[name];
    if (!slot) slot = std::make_shared<Array_Float_2D>(std::max(NumT, 1), std::max(WindowSampleCount, 1));
    return slot;
}

std::shared_ptr<Array_Float_1D> TorchGatherManager::array_1d(const std::string& name)
{
    auto& slot = m_arrays1d[name];
    if (!slot) slot = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(std::max(NumT, 1)));
    return slot;
}

void TorchGatherManager::array_2d_insert(const std::shared_ptr<Array_Float_2D>& array, const std::string& name)
{
    if (!array) return;
    // Other methods index by NumT and WindowSampleCount, so another shape is refused and an
    // earlier entry of that name stays. An accepted array is shared, not copied.
    if (array->length1 != NumT || array->length2 != WindowSampleCount) {
        std::cout << "TorchGatherManager::array_2d_insert ERRROR "
                  << " NumT " << NumT << " WindowSampleCount " << WindowSampleCount << " array->length1() "
                  << array->length1 << " array->length2() " << array->length2 << std::endl;
        return;
    }
    m_arrays2d[name] = array;
}

void TorchGatherManager::multiply(const std::string& a, const std::string& b, const std::string& out)
{
    // Each cell is read before it is written, so out may also name a or b.
    const auto x = array_2d(a), y = array_2d(b), z = array_2d(out);
    for (int32_t i = 0; i < NumT; ++i)
        for (int32_t j = 0; j < WindowSampleCount; ++j) z->set(i, j, x->get(i, j) * y->get(i, j));
}

// Scales each row so that its mean absolute value becomes level: a row of mean 4 with level 0.2 is
// multiplied by 0.05.
void TorchGatherManager::normalize_rows(const std::string& source, const std::string& target, float level)
{
    auto src = array_2d(source);
    // When working in place, the fill below would erase the values before they are read.
    if (source == target) src = src->clone();
    const auto dst = array_2d(target);
    dst->fill(0.0f);
    const int32_t rows = std::min({NumT, src->length1, dst->length1});
    const int32_t columns = std::min({WindowSampleCount, src->length2, dst->length2});
    if (columns < 1) return;
    for (int32_t i = 0; i < rows; ++i) {
        const float* in = src->m_data[i];
        double sum = 0.0;
        for (int32_t j = 0; j < columns; ++j) sum += std::fabs(in[j]);
        const double mean = sum / WindowSampleCount;
        // The negated test also catches NaN. Such rows, and rows of zeros, keep the 0 from the
        // fill.
        if (!(mean > 0.0)) continue;
        const float factor = static_cast<float>(level / mean);
        float* out = dst->m_data[i];
        for (int32_t j = 0; j < columns; ++j) out[j] = factor * in[j];
    }
    dst->minmax_stale = true;
}

// Copies the entries from the first to the last picked trace, unpicked ones between them included:
// picks at 3 and 7 give 5 entries, entry 0 being trace 3. Gives null before a conversion, without
// picks or for an unknown name; find is used so that asking creates no array.
std::shared_ptr<Array_Float_1D> TorchGatherManager::picked_array_1d(const std::string& name)
{
    if (!m_ready || m_lastPick < m_firstPick) return nullptr;
    const auto it = m_arrays1d.find(name);
    if (it == m_arrays1d.end() || !it->second) return nullptr;
    auto out = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(m_lastPick - m_firstPick + 1));
    for (int32_t i = m_firstPick; i <= m_lastPick; ++i)
        out->set(static_cast<uint64_t>(i - m_firstPick), it->second->get(static_cast<uint64_t>(i)));
    return out;
}

std::shared_ptr<Array_Float_2D> TorchGatherManager::picked_array_2d(const std::string& name)
{
    if (!m_ready || m_lastPick < m_firstPick) return nullptr;
    const auto it = m_arrays2d.find(name);
    if (it == m_arrays2d.end() || !it->second) return nullptr;
    auto out = std::make_shared<Array_Float_2D>(m_lastPick - m_firstPick + 1, WindowSampleCount);
    for (int32_t i = m_firstPick; i <= m_lastPick; ++i)
        for (int32_t j = 0; j < WindowSampleCount; ++j) out->set(i - m_firstPick, j, it->second->get(i, j));
    return out;
}

void TorchGatherManager::array_2d_print_statistics(const std::string& name, float threshold)
{
    const auto a = array_2d(name);
    double sumAbs = 0.0, sum = 0.0;
    int64_t below = 0, above = 0;
    for (int32_t i = 0; i < a->length1; ++i)
        for (int32_t j = 0; j < a->length2; ++j) {
            const float v = a->m_data[i][j];
            sumAbs += std::fabs(v);
            sum += v;
            // A value equal to the threshold, or NaN, counts as below.
            if (v > threshold) ++above;
            else ++below;
        }
    const double cells = static_cast<double>(a->length1) * a->length2 + 1e-10;
    std::cout << "array_2d_print_statistics " << name << " |avg| " << sumAbs / cells << " avg " << sum / cells
              << " num_below " << below << " num_above " << above << std::endl;
}

// ---- augmentations -------------------------------------------------------------------------

void TorchGatherManager::add_random_noise(const std::shared_ptr<Array_Float_2D>& image)
{
    if (!image || !image->m_data) return;
    std::mt19937 engine = freshEngine();
    const int32_t columns = image->length2;
    const double r = m_randomNoiseMaxAmp;
    auto noise = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(columns));
    for (int32_t i = 0; i < image->length1; ++i) {
        float* row = image->m_data[i];
        double sum = 0.0;
        for (int32_t j = 0; j < columns; ++j) sum += std::fabs(row[j]);
        const double mean = sum / (1e-10 + columns);
        // The noise follows each row's own level: with m_randomNoiseMaxAmp 0.5 and a row mean of
        // 2, h falls between 0.2 and 1. A row of zeros gets none.
        const double h = drawFrom(engine, 0.2 * r, r) * mean;
        for (int32_t j = 0; j < columns; ++j)
            noise->m_data[j] = static_cast<float>(drawFrom(engine, -h, h));
        noise->smooth3();
        for (int32_t j = 0; j < columns; ++j) row[j] += noise->m_data[j];
    }
    image->minmax_stale = true;
}

void TorchGatherManager::add_noise_sine(const std::shared_ptr<Array_Float_2D>& image)
{
    if (!image || !image->m_data) return;
    const int32_t rows = image->length1;
    // The two limits may come in either order. With 100 rows and limits 10 and 30, the start is
    // drawn from 0 to 90 and the count from 10 to 30; a train reaching past row 99 is cut there.
    int32_t fewest = std::max(0, std::min(m_sineMinTraces, m_sineMaxTraces));
    const int32_t most = std::max(m_sineMinTraces, m_sineMaxTraces);
    // A train that cannot start inside the image is left out.
    if (fewest > rows) return;
    std::mt19937 engine = freshEngine();
    const int32_t first = std::uniform_int_distribution<int32_t>(0, rows - fewest)(engine);
    const int32_t count = std::uniform_int_distribution<int32_t>(fewest, std::max(fewest, most))(engine);
    const double f = drawFrom(engine, m_sineMinFreq, m_sineMaxFreq);
    // Has to come before the division by f below.
    if (!(f > 0.0) || !std::isfinite(f)) return;
    const double period = 1.0 / (0.004 * f);
    const double step = drawFrom(engine, 0.1 * period, 0.8 * period);
    const double amplitude = drawFrom(engine, m_sineMinAmp, m_sineMaxAmp) * image->mean_abs_counted();
    double phase = 0.0;
    for (int32_t i = first; i < first + count && i < rows; ++i) {
        float* row = image->m_data[i];
        for (int32_t j = 0; j < image->length2; ++j)
            row[j] += static_cast<float>(amplitude * std::sin(6.28318 * f * (0.004 * j) + phase));
        phase += step;
    }
    image->minmax_stale = true;
}

// ---- conversion -----------------------------------------------------------------------------

void TorchGatherManager::prepare()
{
    array_from_gather();
    // The segments read the scaled input, the runs and the interpolated picks, so they need a
    // finished conversion.
    if (m_ready && m_extractSegments) extract_segments();
}

// Rebuilds all results from the current gather: sizes first, then one pass over the traces for the
// raw image, noise ratios, runs and picks, then the signed input and the target image. Without a
// gather it returns with the named arrays cleared and m_ready false.
void TorchGatherManager::array_from_gather()
{
    const auto clock = std::chrono::steady_clock::now();
    m_ready = false;
    m_pickCount = 0;
    m_maxPickGap = 0;
    m_minOffset = 1e20;
    m_maxOffset = m_offsetRange = m_maxOffsetStep = 0.0;
    m_arrays2d.clear();
    m_arrays1d.clear();
    m_signalTraces.clear();
    m_runs.clear();
    if (!m_gather) return;

    WindowSampleCount = std::max(WindowSampleCount, 1);
    m_traceCount = m_gather->traceCount();
    // A small gather is padded: 20 traces with m_minNumT 64 give 64 rows, of which 20 to 63 have
    // no trace. The size must be settled before the first array_2d or array_1d call, which
    // allocate by it.
    NumT = std::max(m_traceCount, m_minNumT);
    NumT = std::max(NumT, 1);
    // First above last is the empty range that the picked_array methods take as no picks.
    m_firstPick = NumT;
    m_lastPick = -1;
    const auto raw = array_2d("Input_Raw");
    const auto pick = array_1d("Pick");
    const auto pickInterpolated = array_1d("PickInterpolated");
    pickInterpolated->fill(-999999.0f);
    const auto noise = array_1d("TraceNoise");
    m_hasPick = std::make_shared<Array_Bool_1D>(static_cast<uint64_t>(NumT));
    m_pickSign = std::make_shared<Array_I32_1D>(static_cast<uint64_t>(NumT));
    m_pickSignSum = m_pickSignCount = 0;

    // Done before the loop, so that rows, runs and picks refer to the sorted order.
    if (m_sort) m_gather->sortTwoHeaders(m_sort1Table, m_sort1Column, m_sort2Table, m_sort2Column, true);
    // The timing lines all count from the same start, so their figures are cumulative.
    if (m_printTiming) std::cout << "TorchGatherManager::array_from_gather sort " << microsSince(clock) << std::endl;

    const int32_t hPick = m_gather->headerIndexAdd("Trace", m_pickColumn, 6);
    const int32_t hOffset = m_gather->headerIndexAdd("Trace", "Offset", 6);
    const int32_t hSign = m_gather->headerIndexAdd("Trace", "PickSign", 6);

    const int32_t W = WindowSampleCount;
    // Adding 0.5 before the cast rounds to the nearest sample: a window of 100 at interval 4 gives
    // 25.5, cast to 25. The clamp keeps it between one sample and the whole row.
    const double windowSamples = m_sampleInterval > 0.0f ? m_noiseWindow / m_sampleInterval + 0.5 : 1.0;
    m_noiseWindowSamples = static_cast<int32_t>(std::clamp(windowSamples, 1.0, static_cast<double>(W)));
    Interpolator_EmptyGrid target(NumT, W, true);

    double u, w, cycles, amplitude, phase;
    {
        TorchRandomSource& random = torch_random_source();
        // One lock covers all five draws, so that gathers converted at the same time do not
        // interleave theirs.
        std::lock_guard<std::mutex> lock(random.mutex);
        const double a = m_shiftAmplitude;
        u = random.draw(-a, a);
        w = random.draw(-a, a);
        cycles = random.draw(1.0, 10.0);
        amplitude = random.draw(0.0, 0.7 * a);
        phase = random.draw(0.0, 6.3);
    }
    if (cycles > 3.0) amplitude = std::min(amplitude, 20.0);

    // Keeps the division in the target's slope below away from zero.
    const double targetWidth = m_targetWidth > 1e-6 ? m_targetWidth : 1e-6;
    CubicArrayInterpolator1D cubic;
    int32_t runFirst = -1, runLast = -1, previousPicked = -1, shortTraces = 0;
    double previousOffset = 0.0;
    for (int32_t i = 0; i < m_traceCount; ++i) {
        Trace& trace = *m_gather->getTrace(i, false);
        // Cleared on each trace, so no sign of an earlier conversion remains where none is found
        // now.
        trace.setHeader(hSign, 0.0);
        const double offset = trace.getHeader(hOffset);
        m_minOffset = std::min(m_minOffset, offset);
        m_maxOffset = std::max(m_maxOffset, offset);
        if (i > 0) m_maxOffsetStep = std::max(m_maxOffsetStep, std::fabs(offset - previousOffset));
        previousOffset = offset;
        m_offsetRange = m_maxOffset - m_minOffset;

        const double ramp = m_traceCount > 1 ? static_cast<double>(i) / (m_traceCount - 1) : 0.0;
        // A sine across the gather plus a straight line from u at the first trace to w at the
        // last: with u = -4, w = 6 and 11 traces, the line adds 1 at trace 5. With
        // m_shiftAmplitude 0 every part is 0.
        const double shift = amplitude * std::sin(i * cycles * 6.28 / m_traceCount + phase) + u + (w - u) * ramp;
        trace.addTimeShift(static_cast<float>(shift));

        const auto samples = trace.getSamples();
        // Checked after the offset steps, so short traces still count in the offset range. They
        // neither end nor lengthen a run of signal traces.
        if (!samples || !samples->m_data || samples->length < 4) {
            ++shortTraces;
            continue;
        }
        // The shift enters through the start time, so the image moves while the trace's own
        // samples stay as they are.
        cubic.set_values(samples->m_data, static_cast<int32_t>(samples->length), trace.m_startTime + trace.m_timeShift,
                         trace.m_sampleInterval);
        float* row = raw->m_data[i];
        cubic.fill_values(row, static_cast<uint64_t>(W), m_minTime, m_sampleInterval);

        // Noise ratio: the quietest against the loudest sliding window.
        const int32_t L = m_noiseWindowSamples;
        double s = 0.0;
        for (int32_t l = 0; l < L; ++l) s += std::fabs(row[l]);
        double lowest = s, highest = s;
        // The sum gains one sample and drops one at each step, so the cost does not grow with the
        // window length. Sums between 10 and 40 give a ratio of 0.25; a row of even level comes
        // close to 1.
        for (int32_t l = L; l < W; ++l) {
            s += std::fabs(row[l]) - std::fabs(row[l - L]);
            lowest = std::min(lowest, s);
            highest = std::max(highest, s);
        }
        double ratio = 0.0;
        // A dead row leaves an open run open, so a run may enclose such rows.
        if (highest > 1e-6) {
            ratio = lowest / highest;
            noise->set(static_cast<uint64_t>(i), static_cast<float>(ratio));
            // A noisy trace closes the open run, if there is one; -1 means that none is open.
            if (ratio >= m_noiseThreshold) {
                if (runFirst >= 0) m_runs.emplace_back(runFirst, runLast);
                runFirst = runLast = -1;
            } else {
                if (runFirst < 0) runFirst = i;
                runLast = i;
            }
        }

        const double pickTime = trace.getHeader(hPick);
        // The pick moves with the samples, so both stay aligned in the image. The time is stored
        // even when the pick is not valid, so readers must check m_hasPick.
        const double V = pickTime + trace.m_startTime + trace.m_timeShift;
        pick->set(static_cast<uint64_t>(i), static_cast<float>(V));
        const bool valid = pickTime > 3.0;
        m_hasPick->set(i, valid);
        if (!valid) continue;

        const double x = (V - m_minTime) / m_sampleInterval;
        // The upper bound keeps row[k + 1] inside the row. At x = 10.25 the amplitude is 0.75
        // row[10] + 0.25 row[11]. A pick outside the window gets no sign but still counts as a
        // pick below.
        if (x > 0.0 && x < W - 2) {
            const int32_t k = static_cast<int32_t>(x);
            const double fraction = x - k;
            const double at = row[k] * (1.0 - fraction) + row[k + 1] * fraction;
            const int32_t sign = at > 0.0 ? 1 : at < 0.0 ? -1 : 0;
            if (sign != 0) {
                m_pickSign->set(i, sign);
                trace.setHeader(hSign, sign);
                m_pickSignSum += sign;
                ++m_pickSignCount;
            }
        }
        m_firstPick = std::min(m_firstPick, i);
        m_lastPick = std::max(m_lastPick, i);
        ++m_pickCount;
        // Neighbouring picked rows give 1; with fewer than two picks the gap stays 0.
        if (previousPicked >= 0) m_maxPickGap = std::max(m_maxPickGap, i - previousPicked);
        previousPicked = i;
        if (noise->get(static_cast<uint64_t>(i)) < m_noiseThreshold) m_signalTraces.push_back(i);

        // Rounding in the sliding sum can leave the ratio slightly below 0, hence the clamp. Clear
        // traces weigh more: a ratio of 0.2 gives 0.64, a ratio of 1 gives 0.
        const double clamped = std::clamp(ratio, 0.0, 1.0);
        const float weight = static_cast<float>((1.0 - clamped) * (1.0 - clamped));
        for (int32_t l = 0; l < W; ++l) {
            const double t = m_minTime + l * static_cast<double>(m_sampleInterval);
            // A smooth step from 0.1 before the pick to 0.9 after it, passing 0.5 at V -
            // m_targetShift and about 0.68 one targetWidth later. Clamping z bounds the
            // exponential.
            const double z = std::clamp((t - (V - m_targetShift)) / targetWidth, -20.0, 20.0);
            target.add(i, l, static_cast<float>(0.1 + 0.8 / (1.0 + std::exp(-z))), weight);
        }
    }
    // Closes a run that is still open at the last trace.
    if (runFirst >= 0) m_runs.emplace_back(runFirst, runLast);
    reportShortTraces(shortTraces, "the network images");
    raw->minmax_stale = true;
    if (m_printTiming) std::cout << "TorchGatherManager::array_from_gather traces " << microsSince(clock) << std::endl;

    // Polarity and noise change only this copy; Input_Raw stays as resampled.
    const auto signedInput = raw->clone();
    // One vote decides for the whole image: signs -1, -1 and +1 sum to -1, so it is negated.
    if (m_pickSignSum < 0 && !m_ignorePolarity) signedInput->scale(-1.0f);
    m_arrays2d["Input_Raw_Pick_Sign"] = signedInput;
    if (m_addRandomNoise) add_random_noise(signedInput);
    if (m_addNoiseSine) add_noise_sine(signedInput);
    if (m_printTiming) std::cout << "TorchGatherManager::array_from_gather noise " << microsSince(clock) << std::endl;

    // Without picks nothing was added to the target grid, so the raw image takes its place and
    // PickInterpolated keeps -999999.
    if (m_pickCount == 0) {
        m_arrays2d["SegmentInterpolated"] = raw->clone();
    } else {
        for (int32_t i = 0; i < NumT; ++i) {
            double sum = 0.0, weights = 1e-20;
            for (int32_t j = m_firstPick; j <= m_lastPick; ++j) {
                if (!m_hasPick->get(j)) continue;
                // Picks are averaged by inverse square distance, where the 2 keeps the weight
                // finite at the pick's own row. Picks of 100 at row 5 and 126 at row 6 weigh 1/4
                // and 1/9 for row 5, giving 108. Padded rows get a value too.
                const double d = std::abs(i - j) + 2.0;
                sum += pick->get(static_cast<uint64_t>(j)) / (d * d);
                weights += 1.0 / (d * d);
            }
            pickInterpolated->set(static_cast<uint64_t>(i), static_cast<float>(sum / weights));
        }
        target.RatioX = 3;
        m_arrays2d["SegmentInterpolated"] = target.compute(12, true);
    }
    if (m_verbose) array_2d_print_statistics("SegmentInterpolated", 0.5f);

    // Has to follow the noise steps, so that the scaled input contains the noise.
    normalize_rows("Input_Raw_Pick_Sign", "Input_Signed_Scaled", 0.2f);
    normalize_rows("SegmentInterpolated", "SegmentInterpolated_Scaled", 0.2f);
    m_ready = true;
    if (m_printTiming) std::cout << "TorchGatherManager::array_from_gather images " << microsSince(clock) << std::endl;
}

void TorchGatherManager::extract_segments()
{
    m_segments.clear();
    const auto input = array_2d("Input_Signed_Scaled");
    const auto pickInterpolated = array_1d("PickInterpolated");
    for (const auto& [a, b] : m_runs) {
        // A run needs at least 16 traces: a = 0 with b = 14 makes 15 and is dropped.
        if (b - a + 1 <= 15) continue;
        // The interpolated time would be -999999 here, and the mute would let everything through.
        if (m_muteSegments && m_pickCount == 0) continue;
        auto image = std::make_shared<Array_Float_2D>(b - a + 1, WindowSampleCount);
        for (int32_t j = 0; j <= b - a; ++j)
            for (int32_t k = 0; k < WindowSampleCount; ++k) {
                float v = input->get(a + j, k);
                if (m_muteSegments) {
                    const double t = m_minTime + k * static_cast<double>(m_sampleInterval);
                    // The gate opens around the interpolated pick: 0.5 at the pick, 0.73 at 8
                    // after it, 0.12 at 16 before it, and exactly 0 from 160 before it, where the
                    // exponential is skipped.
                    const double g = (t - pickInterpolated->get(static_cast<uint64_t>(a + j))) * 0.125;
                    v = g <= -20.0 ? 0.0f : static_cast<float>(v / (1.0 + std::exp(-g)));
                }
                image->set(j, k, v);
            }
        m_segments.push_back(image);
    }
}

// ---- write-back -------------------------------------------------------------------------------

void TorchGatherManager::array_2d_to_gather(const std::string& name)
{
    if (!m_gather) return;
    const auto image = array_2d(name);
    CubicArrayInterpolator1D cubic;
    int32_t shortTraces = 0;
    // Padded rows have no trace to go to, and the gather may hold fewer traces than at the
    // conversion.
    const int32_t traces = std::min(m_traceCount, m_gather->traceCount());
    for (int32_t i = 0; i < traces; ++i) {
        Trace& trace = *m_gather->getTrace(i, false);
        const auto samples = trace.getSamples();
        // A trace skipped here keeps its present samples.
        if (!samples || samples->length < 4 || image->length2 < 4 || i >= image->length1) {
            ++shortTraces;
            continue;
        }
        // Reverses the resampling of the conversion: the image row is read at the trace's own
        // sample times, shift included, so features return to their place and the trace keeps its
        // length.
        cubic.set_values(image->m_data[i], image->length2, m_minTime, m_sampleInterval);
        auto out = std::make_shared<Array_Float_1D>(samples->length);
        cubic.fill_values(out->m_data, samples->length, trace.m_startTime + trace.m_timeShift, trace.m_sampleInterval);
        trace.setSampleArray(out);
    }
    reportShortTraces(shortTraces, "the write-back");
}

}  // namespace Tarnwick
