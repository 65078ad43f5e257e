/*
 * Fills, compares and rewrites header values of the traces in a gather, and shifts, resamples,
 * mutes, scales, smooths and adds noise to their samples in place. The usual path is to return
 * early for an empty gather pointer, find or append the header slots once, and then visit the
 * traces by index using those slots. Most sample operations go through samplesOf, which prepares a
 * trace's working array on first use. Several shift functions hand their shift to addTimeShift on
 * the trace, while apply_time_shifts resamples by the recorded shift and clears it. The trace
 * statistics are spread over the worker pool and computed for several traces side by side, giving
 * the same results as the one-by-one form. The functions that set kill headers by point or by
 * trace end with computeKilledFlags on the gather.
 */
#include "data/Gather/tools_gather.h"

#include "data/Gather/gather.h"
#include "data/Gather/gather_headers.h"
#include "data/Gather/gather_iterator.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/arrayinterpolator1d.h"
#include "data/Shared/coordinate_disguise.h"
#include "data/Shared/polygon.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/wide_kernels.h"
#include "data/Shared/workerpool.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#ifdef __AVX__
#include <immintrin.h>
#endif

namespace Tarnwick {

namespace {
const char* kSource = "data/Gather/tools_gather";

// Column type codes as headerIndexAdd and column_add take them. add_trace_table_headers treats 1,
// 2 and 3 as integer types, so the codes of these two integer constants take its int64 path and
// kDouble takes its double path.
constexpr int32_t kInt32 = 1;
constexpr int32_t kInt64 = 3;
constexpr int32_t kDouble = 6;

// The working samples of a trace, prepared first when missing.
std::shared_ptr<Array_Float_1D> samplesOf(Trace& trace)
{
    if (!trace.m_workingSamples) trace.prepareSamples();
    return trace.m_workingSamples;
}

// Integer part toward zero of a double, limited to the int64 range (a value
// that is not a number gives 0).
int64_t truncated(double x)
{
    // A value that is not a number is unequal to itself. It has to leave before the cast, because
    // converting it, or a double outside the target range, to an integer is undefined.
    if (!(x == x)) return 0;
    // The limits lie a little inside 2^63, about 9.223e18, so the cast further down sees
    // representable values only. 9.3e18 gives the int64 maximum, and -2.7 gives -2.
    if (x >= 9.2e18) return std::numeric_limits<int64_t>::max();
    if (x <= -9.2e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(x);
}

// Visits by index through getTrace and asks for the trace count again at every step. No lock is
// held here between the visits. The pointer returned by getTrace lives until the visit returns, so
// the reference stays valid for that long.
template <typename Visit>
void eachTrace(Gather& gather, Visit visit)
{
    for (int32_t i = 0; i < gather.traceCount(); ++i) visit(i, *gather.getTrace(i, false));
}

// The traces in use one after another with the list read under the lock
// once, as getTrace reads it trace by trace; for visits that only read.
template <typename Visit>
void eachListedTrace(Gather& gather, Visit visit)
{
    // The mutex is recursive, so a visit may call gather methods that take the same lock again on
    // this thread. Other threads wait until the whole walk is done, so visits should be short.
    std::lock_guard<std::recursive_mutex> lock(gather.m_mutex);
    const int32_t n = gather.traceCount();
    for (int32_t i = 0; i < n; ++i) visit(i, *gather.m_traceList[static_cast<size_t>(i)]);
}

// The working samples of one trace after another read through one
// interpolator into one scratch array. A trace too short to interpolate
// becomes zeros; such traces are reported once, when the call ends.
template <typename Interpolator>
class Resampler {
public:
    explicit Resampler(const char* operation) : m_operation(operation) {}
    ~Resampler()
    {
        if (m_tooShort > 0)
            VELMORA_REPORT(std::string("Tools_Gather::") + m_operation + ": " + std::to_string(m_tooShort) +
                           " traces shorter than 4 samples set to 0");
    }
    // A copy would carry the count of short traces with it and report the same traces a second
    // time on destruction. It would also share the scratch array, so the two would overwrite each
    // other's results.
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // The samples lie at x0, x0 + dx, ...; the result, of `count` samples
    // (the input's length when 0), is read at readStart, readStart +
    // readStep, ... . Returns the scratch array holding it.
    const std::shared_ptr<Array_Float_1D>& run(const std::shared_ptr<Array_Float_1D>& samples, float x0, float dx,
                                               float readStart, float readStep, uint64_t count = 0)
    {
        const uint64_t n = count ? count : samples->length;
        // The scratch array is replaced only when the wanted length changes, so traces of one
        // length share a single allocation. The next run writes into the same array, so a returned
        // result holds only until then.
        if (!m_scratch || m_scratch->length != n) {
            m_scratch = std::make_shared<Array_Float_1D>(n);
            m_scratch->resize(n);
        }
        // Short traces are counted and answered with zeros of the wanted length, so callers can
        // store the result without a special case.
        if (samples->length < 4) {
            ++m_tooShort;
            m_scratch->fill(0.0f);
            return m_scratch;
        }
        // Both grids share one time axis, so the difference of their starts moves the data. With
        // x0 = 8, dx = 2 and readStart = 0 the first read falls at index (0 - 8) / 2 = -4, and the
        // old sample 0 comes out at index 4: a larger x0 moves the data later.
        m_interpolator.set_array(samples, x0, dx);
        m_interpolator.fill_array(m_scratch, readStart, readStep);
        return m_scratch;
    }

private:
    const char* m_operation;
    Interpolator m_interpolator;
    std::shared_ptr<Array_Float_1D> m_scratch;
    int64_t m_tooShort = 0;
};

// Uniform in [a, b) (the bounds in either order); a for an empty range, 0
// when a bound is not a number.
double uniform(std::mt19937& generator, double a, double b)
{
    // Infinite bounds give 0 too. The distribution needs finite, ordered bounds, so these cases
    // leave before it is built. The early returns draw nothing from the generator, so the numbers
    // that follow are the same as without the call.
    if (!std::isfinite(a) || !std::isfinite(b)) return 0.0;
    if (b < a) std::swap(a, b);
    if (!(b > a)) return a;
    return std::uniform_real_distribution<double>(a, b)(generator);
}

// Takes one value of std::random_device as the seed. The seed is neither returned nor stored, so a
// noise run cannot be replayed from it.
std::mt19937 seededGenerator()
{
    std::random_device device;
    return std::mt19937(device());
}
}  // namespace

namespace Tools_Gather {

// Joins the table to the traces on the ID column. The table's IDs are sorted once, each trace
// finds its row once, and then the columns are copied one after another into new trace headers.
// Columns whose name is already a trace header are passed over, which includes the ID column
// itself, since the first check requires that header.
void add_trace_table_headers(std::shared_ptr<Gather> gather, const std::shared_ptr<Table>& table,
                             const std::string& id, bool verbose)
{
    if (!gather || !table) return;
    if (!gather->headerExists(Hdr::Trace, id)) {
        std::cout << "Tools_Gather::add_trace_table_headers no gather header " << id << std::endl;
        return;
    }
    if (!table->column_exists(id)) {
        std::cout << "Tools_Gather::add_trace_table_headers no table column " << id << std::endl;
        return;
    }
    // The column is known to exist here, so the call serves to get its index.
    const int32_t idColumn = table->column_add(id, kInt64);
    const int64_t rows = table->row_count();
    // Each ID's row, the last of the rows holding it: (ID, row) pairs sorted.
    std::vector<std::pair<int64_t, int64_t>> rowOf(static_cast<size_t>(std::max<int64_t>(rows, 0)));
    for (int64_t r = 0; r < rows; ++r)
        rowOf[static_cast<size_t>(r)] = {table->getInt64(static_cast<uint64_t>(r), idColumn), r};
    // A table already in ID order skips the sort. Pairs compare by ID and then by row, so the rows
    // of a repeated ID stand in ascending order, which the lookup relies on to pick the last one.
    if (!std::is_sorted(rowOf.begin(), rowOf.end())) std::sort(rowOf.begin(), rowOf.end());
    // Searching with the largest possible row lands just past the last pair of the ID. With the
    // pairs (5,0), (7,1), (7,3), ID 7 steps back to (7,3) and gives row 3. ID 6 stops at (7,1),
    // finds 5 before it and gives -1.
    const auto rowFor = [&rowOf](int64_t traceId) -> int64_t {
        const auto past = std::upper_bound(rowOf.begin(), rowOf.end(),
                                           std::make_pair(traceId, std::numeric_limits<int64_t>::max()));
        return past == rowOf.begin() || std::prev(past)->first != traceId ? -1 : std::prev(past)->second;
    };

    const int32_t idSlot = gather->headerIndexAdd(Hdr::Trace, id, kInt64);
    // Each trace's ID and table row (-1 when the table has none), found once
    // for all columns.
    std::vector<Trace*> traces;
    std::vector<int64_t> traceIds, traceRows;
    const auto count = static_cast<size_t>(gather->traceCount());
    traces.reserve(count);
    traceIds.reserve(count);
    traceRows.reserve(count);
    int64_t badIds = 0;
    // Raw trace pointers are kept beyond the lock that eachListedTrace holds, so the gather must
    // not lose traces before this function returns. The three vectors grow together and share one
    // index.
    eachListedTrace(*gather, [&](int32_t, Trace& t) {
        const int64_t traceId = t.getHeaderInt64(idSlot);
        const int64_t row = rowFor(traceId);
        traces.push_back(&t);
        traceIds.push_back(traceId);
        traceRows.push_back(row);
        if (row < 0) ++badIds;
    });
    if (verbose && badIds > 0) {
        const int32_t traces = gather->traceCount();
        std::cout << "Tools_Gather::add_trace_table_headers ERROR "
                  << " num_bad_id " << badIds << " table->row_count() " << rows << " gather->traceCount() "
                  << traces << std::endl;
        // Prints the first traces and the first table rows next to each other by position, not
        // matched by ID, so that a reader can compare what the two ID columns look like. The last
        // bound keeps r inside a table with fewer than ten rows.
        for (int32_t r = 0; r < 10 && r < gather->traceCount() && r < rows; ++r)
            std::cout << "Tools_Gather::add_trace_table_headers TABLE "
                      << " r " << r << " idg " << gather->getTrace(r, false)->getHeaderInt64(idSlot) << " idt "
                      << table->getInt64(static_cast<uint64_t>(r), idColumn) << std::endl;
    }

    for (int32_t c = 0; c < table->column_count(); ++c) {
        const std::string name = table->column_name(c);
        if (verbose)
            std::cout << "Tools_Gather::add_trace_table_headers "
                      << " nc " << c << " name " << name << std::endl;
        // Existing headers are not overwritten. A repeated call with the same table therefore
        // leaves the values of the first call as they are, even if the table has changed since.
        if (gather->headerExists(Hdr::Trace, name)) {
            if (verbose)
                std::cout << "Tools_Gather::add_trace_table_headers DID NOT ADD HEADER "
                          << " nc " << c << " name " << name << std::endl;
            continue;
        }
        const int32_t type = table->column_type(c);
        const bool integer = type == 1 || type == 2 || type == 3;
        const int32_t slot = gather->headerIndexAdd(Hdr::Trace, name, type);
        if (verbose)
            std::cout << "Tools_Gather::add_trace_table_headers "
                      << " nc " << c << " name " << name << " hdr_index " << slot << std::endl;
        int64_t absent = 0;
        for (size_t i = 0; i < traces.size(); ++i) {
            // A trace without a table row gets nothing written for this column. The count restarts
            // for each column, and at most nine bad IDs are printed per column.
            if (traceRows[i] < 0) {
                if (verbose && absent < 9)
                    std::cout << "Tools_Gather::add_trace_table_headers BAD ID "
                              << " id " << traceIds[i] << std::endl;
                ++absent;
                continue;
            }
            const auto row = static_cast<uint64_t>(traceRows[i]);
            if (integer)
                traces[i]->setHeaderInt64(slot, table->getInt64(row, c));
            else
                traces[i]->setHeader(slot, table->getDouble(row, c));
        }
        if (verbose && absent > 0)
            std::cout << "Tools_Gather::add_trace_table_headers BAD ID COUNT "
                      << " nc " << c << " name " << name << " num_bad_id " << absent << std::endl;
    }
}

// Uses the first ID name when gather and table both have it, and otherwise the second one without
// testing it here. If the second is missing as well, add_trace_table_headers prints a message and
// changes nothing.
void add_trace_table_headers_choose_id(std::shared_ptr<Gather> gather, const std::shared_ptr<Table>& table,
                                       const std::string& first, const std::string& second, bool verbose)
{
    if (!gather || !table) return;
    const bool useFirst = gather->headerExists(Hdr::Trace, first) && table->column_exists(first);
    add_trace_table_headers(gather, table, useFirst ? first : second, verbose);
}

namespace {
// "DeadTrace" from the samples' extremes, found first where they are stale.
void flagDeadFromExtremes(Trace& t, Array_Float_1D& x)
{
    // Reads the extremes as they stand, so a caller has to bring them up to date first:
    // flag_dead_traces calls update_min_max, and compute_data_stats stores its own results. An
    // extreme that is not a number compares unequal to 0, so such a trace is not flagged. Negative
    // zero counts as 0.
    t.setFlag(Hdr::DeadTrace, x.min_value == 0.0f && x.max_value == 0.0f);
}

// The field order matters, because statsSlots fills the three slots by position.
struct StatsSlots {
    int32_t rms, min, max;
};
// Braced initialisers are evaluated from left to right, so missing headers are appended in the
// order RMS, minimum, maximum, whichever of the two callers comes first.
StatsSlots statsSlots(Gather& gather)
{
    return {gather.headerIndexAdd(Hdr::Trace, Hdr::Data_RMS, kDouble),
            gather.headerIndexAdd(Hdr::Trace, Hdr::Data_Min, kDouble),
            gather.headerIndexAdd(Hdr::Trace, Hdr::Data_Max, kDouble)};
}

// The running sum of squares and extremes of one trace's samples, taken in
// sample order: sum += double(v * v) (the square rounded to float first),
// lo = std::min(lo, v), hi = std::max(hi, v). A sample that is not a number
// changes neither extreme, and of two equal ones (-0 and +0) the first seen
// stays. (Which of two not-a-number squares a sum keeps is the compiler's
// order of the addition's operands, in every form.)
struct SampleStats {
    // The tiny start keeps the sum above 0, so the RMS of a trace of zeros is very small rather
    // than exactly 0: with 100 samples it is sqrt(1e-40 / 100) = 1e-21.
    double sum = 1e-40;
    // The first numeric sample replaces both starting values. A trace with no samples, or with
    // none that is a number, keeps +infinity as its low and -infinity as its high, and these go
    // into the headers.
    float lo = std::numeric_limits<float>::infinity();
    float hi = -std::numeric_limits<float>::infinity();
};

inline void statsStep(SampleStats& a, float v)
{
    // The product is formed in float on purpose, because the vector forms square floats too and
    // the sums have to agree bit for bit. A sample beyond about 1.8e19 in size therefore squares
    // to infinity.
    a.sum += static_cast<double>(v * v);
    a.lo = std::min(a.lo, v);
    a.hi = std::max(a.hi, v);
}

// Samples from..n - 1 of p onto a.
inline void statsRest(SampleStats& a, const float* p, uint64_t from, uint64_t n)
{
    for (uint64_t i = from; i < n; ++i) statsStep(a, p[i]);
}

// The statistics of several traces of one length side by side, one trace a
// lane: every lane takes exactly the steps of statsStep, one sample after
// the other (v < lo ? v : lo is minps(v, lo), hi < v ? v : hi is maxps(v,
// hi), both with the sample first). Four consecutive samples of each trace
// are loaded and turned in registers into four vectors of one sample of
// every trace. The samples from the last whole four on are left to statsRest.
// The states of `N` traces as the vector forms load and store them: the
// sums, the lows and the highs each in one row, trace k in lane k.
template <int N>
struct StatsLanes {
    // Plain arrays without an alignment promise, so the vector forms read and write them with the
    // unaligned loads and stores.
    double sums[N];
    float lows[N], highs[N];
    // Reads N consecutive states, so the pointer must have N of them behind it. The callers pass
    // the group's array from trace k on, after sameLength has confirmed that k + N stays inside
    // the group.
    explicit StatsLanes(const SampleStats* a)
    {
        for (int k = 0; k < N; ++k) {
            sums[k] = a[k].sum;
            lows[k] = a[k].lo;
            highs[k] = a[k].hi;
        }
    }
    void storeInto(SampleStats* a) const
    {
        for (int k = 0; k < N; ++k) a[k] = {sums[k], lows[k], highs[k]};
    }
};

#ifdef __AVX__
// The eight running states, lanes 0-3 the traces 0-3 and lanes 4-7 the
// traces 4-7.
struct StatsEight {
    // Eight float lanes widen to eight doubles, which need two registers of four, while the lows
    // and highs stay in float and fit into one register each.
    __m256d sums0, sums1;
    __m256 lo, hi;
};

inline void statsStepEight(StatsEight& s, __m256 v)
{
    // Squares in float as statsStep does, then widens the low half into the sums of traces 0 to 3
    // and the high half into those of traces 4 to 7.
    const __m256 square = _mm256_mul_ps(v, v);
    s.sums0 = _mm256_add_pd(s.sums0, _mm256_cvtps_pd(_mm256_castps256_ps128(square)));
    s.sums1 = _mm256_add_pd(s.sums1, _mm256_cvtps_pd(_mm256_extractf128_ps(square, 1)));
    // When an operand is not a number, or both are equal, the instruction returns its second
    // operand, here the running value. With the operands swapped, a sample that is not a number
    // would replace the low and the high.
    s.lo = _mm256_min_ps(v, s.lo);
    s.hi = _mm256_max_ps(v, s.hi);
}

// Samples i..i + 3 of the traces k and k + 4, in the low and the high half.
inline __m256 pairOfFour(const float* const* p, int k, uint64_t i)
{
    // Reads four floats from each of two traces, so i + 4 must not exceed the trace length; the
    // loop condition in statsEight sees to that.
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p[k] + i)), _mm_loadu_ps(p[k + 4] + i), 1);
}

// Takes the samples up to the last whole four and leaves the others to the caller. With 10 samples
// it handles 0 to 7, and the caller passes 8 as the start to statsRest. The states are loaded from
// a and written back to it, so the scalar steps can go on from them.
void statsEight(const float* const* p, uint64_t count, SampleStats* a)
{
    StatsLanes<8> lanes(a);
    StatsEight s{_mm256_loadu_pd(lanes.sums), _mm256_loadu_pd(lanes.sums + 4), _mm256_loadu_ps(lanes.lows),
                 _mm256_loadu_ps(lanes.highs)};
    for (uint64_t i = 0; i + 4 <= count; i += 4) {
        // Row k holds samples i..i + 3 of trace k (and k + 4); column j of
        // the rows, sample i + j of every trace.
        const __m256 r0 = pairOfFour(p, 0, i), r1 = pairOfFour(p, 1, i);
        const __m256 r2 = pairOfFour(p, 2, i), r3 = pairOfFour(p, 3, i);
        // Turns rows into columns. If the rows of traces a, b, c and d hold a0 a1 a2 a3 and so on,
        // t0 is a0 b0 a1 b1 and t2 is c0 d0 c1 d1. Joining their low double-sized pairs gives a0
        // b0 c0 d0, the first sample of four traces, and their high pairs give the second. t1 and
        // t3 hold the third and fourth samples in the same way.
        const __m256d t0 = _mm256_castps_pd(_mm256_unpacklo_ps(r0, r1));
        const __m256d t1 = _mm256_castps_pd(_mm256_unpackhi_ps(r0, r1));
        const __m256d t2 = _mm256_castps_pd(_mm256_unpacklo_ps(r2, r3));
        const __m256d t3 = _mm256_castps_pd(_mm256_unpackhi_ps(r2, r3));
        // The four steps have to stay in sample order. Each addition rounds, and of a -0 and a +0
        // the first seen is kept, so another order could give results that differ from statsStep.
        statsStepEight(s, _mm256_castpd_ps(_mm256_unpacklo_pd(t0, t2)));
        statsStepEight(s, _mm256_castpd_ps(_mm256_unpackhi_pd(t0, t2)));
        statsStepEight(s, _mm256_castpd_ps(_mm256_unpacklo_pd(t1, t3)));
        statsStepEight(s, _mm256_castpd_ps(_mm256_unpackhi_pd(t1, t3)));
    }
    _mm256_storeu_pd(lanes.sums, s.sums0);
    _mm256_storeu_pd(lanes.sums + 4, s.sums1);
    _mm256_storeu_ps(lanes.lows, s.lo);
    _mm256_storeu_ps(lanes.highs, s.hi);
    lanes.storeInto(a);
}
#endif

#ifdef VELMORA_WIDE_KERNELS
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
// The sixteen running states, lane 4b + j the trace 4b + j.
struct StatsSixteen {
    // Sixteen float lanes widen to sixteen doubles: sums0 holds traces 0 to 7 and sums1 holds
    // traces 8 to 15.
    __m512d sums0, sums1;
    __m512 lo, hi;
};

[[VELMORA_WIDE, gnu::always_inline]] inline void statsStepSixteen(StatsSixteen& s, __m512 v)
{
    const __m512 square = _mm512_mul_ps(v, v);
    s.sums0 = _mm512_add_pd(s.sums0, _mm512_cvtps_pd(_mm512_castps512_ps256(square)));
    s.sums1 = _mm512_add_pd(s.sums1, _mm512_cvtps_pd(_mm512_extractf32x8_ps(square, 1)));
    // The sample stands first here as well, so that a sample that is not a number leaves the
    // running low and high unchanged.
    s.lo = _mm512_min_ps(v, s.lo);
    s.hi = _mm512_max_ps(v, s.hi);
}

// Samples i..i + 3 of the traces k, k + 4, k + 8 and k + 12, in the four
// quarters.
[[VELMORA_WIDE, gnu::always_inline]] inline __m512 quadOfFour(const float* const* p, int k, uint64_t i)
{
    // The cast leaves the upper three quarters of the register undefined. The three inserts that
    // follow fill them before the value is used.
    __m512 r = _mm512_castps128_ps512(_mm_loadu_ps(p[k] + i));
    r = _mm512_insertf32x4(r, _mm_loadu_ps(p[k + 4] + i), 1);
    r = _mm512_insertf32x4(r, _mm_loadu_ps(p[k + 8] + i), 2);
    return _mm512_insertf32x4(r, _mm_loadu_ps(p[k + 12] + i), 3);
}

// The sixteen-trace form of statsEight, with the same treatment of the samples after the last
// whole four. It uses AVX-512 instructions, which a processor without them cannot execute, so
// compute_data_stats calls it only when wide_array_kernels() has answered true.
[[VELMORA_WIDE]] void statsSixteen(const float* const* p, uint64_t count, SampleStats* a)
{
    StatsLanes<16> lanes(a);
    StatsSixteen s{_mm512_loadu_pd(lanes.sums), _mm512_loadu_pd(lanes.sums + 8), _mm512_loadu_ps(lanes.lows),
                   _mm512_loadu_ps(lanes.highs)};
    for (uint64_t i = 0; i + 4 <= count; i += 4) {
        // As in statsEight, four traces a quarter.
        const __m512 r0 = quadOfFour(p, 0, i), r1 = quadOfFour(p, 1, i);
        const __m512 r2 = quadOfFour(p, 2, i), r3 = quadOfFour(p, 3, i);
        const __m512d t0 = _mm512_castps_pd(_mm512_unpacklo_ps(r0, r1));
        const __m512d t1 = _mm512_castps_pd(_mm512_unpackhi_ps(r0, r1));
        const __m512d t2 = _mm512_castps_pd(_mm512_unpacklo_ps(r2, r3));
        const __m512d t3 = _mm512_castps_pd(_mm512_unpackhi_ps(r2, r3));
        statsStepSixteen(s, _mm512_castpd_ps(_mm512_unpacklo_pd(t0, t2)));
        statsStepSixteen(s, _mm512_castpd_ps(_mm512_unpackhi_pd(t0, t2)));
        statsStepSixteen(s, _mm512_castpd_ps(_mm512_unpacklo_pd(t1, t3)));
        statsStepSixteen(s, _mm512_castpd_ps(_mm512_unpackhi_pd(t1, t3)));
    }
    _mm512_storeu_pd(lanes.sums, s.sums0);
    _mm512_storeu_pd(lanes.sums + 8, s.sums1);
    _mm512_storeu_ps(lanes.lows, s.lo);
    _mm512_storeu_ps(lanes.highs, s.hi);
    lanes.storeInto(a);
}
#pragma GCC diagnostic pop
#endif

// Four traces of one length whose chains of dependent additions are
// interleaved, where no vector form takes them.
void statsFour(const float* const* p, uint64_t count, SampleStats* a)
{
    // Unlike the vector forms this takes all samples, so its caller has nothing left for
    // statsRest. The four sums do not depend on each other, so a processor can overlap their
    // additions instead of waiting for one chain.
    for (uint64_t i = 0; i < count; ++i) {
        statsStep(a[0], p[0][i]);
        statsStep(a[1], p[1][i]);
        statsStep(a[2], p[2][i]);
        statsStep(a[3], p[3][i]);
    }
}

// The traces of one group of the statistics pass.
constexpr int kStatsGroup = 16;
}  // namespace

// Appends the three headers without computing values, so that their slots are in place before
// compute_data_stats runs. A gather without traces gets no headers, which matches the early return
// there.
void add_data_stats_headers(const std::shared_ptr<Gather>& gather)
{
    if (gather && gather->traceCount() > 0) statsSlots(*gather);
}

// Hands groups of 16 traces to the worker pool. For each group it prepares the samples, sums them
// with the widest form that fits, writes the headers, and then calls `then` for the group's
// traces. That callback runs inside the pool's work, so it must allow calls for different traces
// at the same time, and it can rely on the headers of its own group only.
void compute_data_stats(const std::shared_ptr<Gather>& gather, bool flagDead,
                        const std::function<void(int32_t, Trace&)>& then)
{
    if (!gather || gather->traceCount() == 0) return;
    // The headers are appended here, before the pool starts, so that the workers write into
    // existing slots and do not change the dictionary.
    const StatsSlots slots = statsSlots(*gather);
    const int32_t hRms = slots.rms, hMin = slots.min, hMax = slots.max;
    const auto finish = [&](Trace& t, const std::shared_ptr<Array_Float_1D>& x, const SampleStats& a) {
        const uint64_t n = x ? x->length : 0;
        // For the samples 3 and 4 the sum is 25, and sqrt(25 / 2) gives about 3.54. A trace
        // without samples gets 0 instead of a division by zero.
        t.setHeader(hRms, n ? std::sqrt(a.sum / static_cast<double>(n)) : 0.0);
        t.setHeader(hMin, a.lo);
        t.setHeader(hMax, a.hi);
        // Without flagDead the extremes stored in the sample array are left as they were; only the
        // three headers are written.
        if (!flagDead || !x) return;
        if (n) {
            // The array's own extremes run from the first cell, as
            // Array_Float_1D::update_min_max finds them: from a first cell
            // that is not a number they never move; from any other, the first
            // step of lo and hi leaves that cell, and their later steps are
            // the same.
            const float x0 = x->m_data[0];
            // True only if the first sample is not a number. For the samples NaN, 2, 5 the headers
            // receive 2 and 5 but the array receives NaN for both extremes, and the trace is then
            // not flagged dead.
            const bool stuck = x0 != x0;
            x->min_value = stuck ? x0 : a.lo;
            x->max_value = stuck ? x0 : a.hi;
            x->minmax_stale = false;
        } else {
            // An empty array has no first cell to look at, so its extremes are left to its own
            // method.
            x->update_min_max();
        }
        flagDeadFromExtremes(t, *x);
    };
#ifdef VELMORA_WIDE_KERNELS
    const bool wide = wide_array_kernels();
#endif
    // Declared before the pool call and alive until it returns, because the workers index into
    // this list all the while.
    const Gather::TraceList list(*gather);
    const std::vector<Trace*>& traces = list.traces();
    // Rounds up so that a partly filled last group is counted: 33 traces give (33 + 15) / 16 = 3
    // groups, the last with a single trace.
    const auto groups = static_cast<int64_t>((traces.size() + kStatsGroup - 1) / kStatsGroup);
    // The pool counts groups here, not traces, so the block size in traces is divided by the group
    // size.
    WorkerPool::in_blocks(groups, Gather::kFillBlock / kStatsGroup, [&](int64_t g) {
        Trace* t[kStatsGroup] = {};
        std::shared_ptr<Array_Float_1D> x[kStatsGroup];
        const float* p[kStatsGroup] = {};
        SampleStats a[kStatsGroup];
        int m = 0;
        for (size_t i = static_cast<size_t>(g * kStatsGroup); i < traces.size() && m < kStatsGroup; ++i, ++m) {
            t[m] = traces[i];
            // A missing trace leaves its array and sample pointer null, and the steps further down
            // pass over it. It still takes its place in the group, so the index of the others does
            // not move.
            if (t[m]) x[m] = samplesOf(*t[m]);
            // Raw pointers for the kernels. The shared pointers in x keep the arrays alive until
            // the group is finished.
            if (x[m]) p[m] = x[m]->m_data;
        }
        // Whether the `w` traces from k all have samples, of one length.
        const auto sameLength = [&](int k, int w) {
            // Refuses a run that would reach past the traces in this group, which also keeps j
            // inside the arrays. The loop starts at k itself, so a missing x[k] is rejected before
            // its length is compared with that of the others.
            if (k + w > m) return false;
            for (int j = k; j < k + w; ++j)
                if (!x[j] || x[j]->length != x[k]->length) return false;
            return true;
        };
        // Traces side by side where the run from k allows, the widest form
        // first, else one by one; the samples after the last whole four of a
        // vector form one by one.
        for (int k = 0; k < m;) {
            // Without samples the state keeps its starting values, which finish then writes to the
            // headers.
            if (!x[k]) {
                ++k;
                continue;
            }
            const uint64_t n = x[k]->length;
            // A width of 1 means that no side-by-side form has taken the run yet. In a full group
            // where trace 9 alone has another length, an AVX build takes traces 0 to 7 by eight, 8
            // and 9 singly, 10 to 13 by four, and 14 and 15 singly.
            int w = 1;
            uint64_t done = 0;
#ifdef VELMORA_WIDE_KERNELS
            // A run of 16 is as long as a whole group, so this form applies only from k = 0 in a
            // full group of equal lengths.
            if (wide && sameLength(k, 16)) {
                statsSixteen(p + k, n, a + k);
                w = 16;
                // The part the vector form has covered: for 1001 samples 1001 / 4 * 4 = 1000,
                // which leaves one sample of each trace to statsRest.
                done = n / 4 * 4;
            }
#endif
#ifdef __AVX__
            if (w == 1 && sameLength(k, 8)) {
                statsEight(p + k, n, a + k);
                w = 8;
                done = n / 4 * 4;
            }
#endif
            if (w == 1 && sameLength(k, 4)) {
                statsFour(p + k, n, a + k);
                w = 4;
                done = n;
            }
            // Finishes the traces of the run. A trace taken singly still has done = 0, so this
            // call sums all of it; after statsFour nothing is left to do.
            for (int j = k; j < k + w; ++j) statsRest(a[j], p[j], done, n);
            k += w;
        }
        for (int k = 0; k < m; ++k)
            if (t[k]) finish(*t[k], x[k], a[k]);
        // Comes after the whole group's headers are written. The position in the group and the
        // list index advance together, so g * 16 + k is the trace's index: group 2 with k = 3 is
        // trace 35.
        if (then)
            for (int k = 0; k < m; ++k)
                if (t[k]) then(static_cast<int32_t>(g * kStatsGroup + k), *t[k]);
    }, Gather::kCopyWorkers);
}

// Writes a number between 0 and 1 that is high when the amplitude near the pick lies mostly after
// it. It takes the sum of absolute samples from w before the pick up to the pick, divides it by
// the sum over the whole window to w after, and squares 1 minus that ratio. With 1 up to the pick
// and 9 after it, q = 1 - 1 / 10 = 0.9 and the header gets 0.81.
void window_qc(std::shared_ptr<Gather> gather, int32_t w)
{
    if (!gather) return;
    // Zeroes the header before looking for picks, so that a gather without a pick header, and
    // traces without a usable pick, end with 0 instead of an older value.
    set_header_value(gather, Hdr::Trace, Hdr::WindowQC, 0.0);
    const int32_t hPick = gather->headerIndex(Hdr::Trace, Hdr::Pick_User);
    const int32_t hQc = gather->headerIndexAdd(Hdr::Trace, Hdr::WindowQC, kDouble);
    if (hPick < 0) return;
    eachTrace(*gather, [&](int32_t, Trace& t) {
        const double pick = t.getHeader(hPick);
        // Written as a negated test so that a pick that is not a number is passed over along with
        // picks below 1.
        if (!(pick >= 1.0)) return;
        const auto x = samplesOf(t);
        const int64_t n = x ? static_cast<int64_t>(x->length) : 0;
        const float offset = t.m_timeShift + t.m_startTime;
        // Adding 0.5 before the cut rounds a positive position to the nearest sample: pick 103
        // with offset 0 and interval 2 gives 51.5 + 0.5 = 52.
        int64_t e = truncated((pick - offset) / t.m_sampleInterval + 0.5);
        // Moves a pick outside the trace to its nearest end. With no samples the index becomes -1
        // and, for a w of 0 or more, neither sum loop runs, so the missing array is not read.
        e = std::min(std::max<int64_t>(e, 0), n - 1);
        const int64_t k = std::max<int64_t>(e - w, 0);
        const int64_t j = std::min<int64_t>(e + w, n - 1);
        // The small starts keep the divisor above 0. In a window of zeros the ratio is 1e-25 /
        // 1e-20 = 1e-5, so the header comes out just below 1.
        double u = 1e-25;
        double v = 1e-20;
        for (int64_t i = k; i <= e; ++i) u += std::fabs(x->get(static_cast<uint64_t>(i)));
        for (int64_t i = k; i <= j; ++i) v += std::fabs(x->get(static_cast<uint64_t>(i)));
        const double q = 1.0 - u / v;
        t.setHeader(hQc, q * q);
    });
}

// Compares the traces with the first one and stops at the first difference. An empty gather counts
// as agreeing; a null gather or a missing header counts as not agreeing.
bool confirmHeaderSame_Int64(std::shared_ptr<Gather> gather, const std::string& table, const std::string& column,
                             bool verbose)
{
    if (!gather) return false;
    if (gather->traceCount() == 0) return true;
    if (!gather->headerExists(table, column)) return false;
    const int32_t slot = gather->headerIndexAdd(table, column, kInt64);
    std::lock_guard<std::recursive_mutex> lock(gather->m_mutex);
    // Counted again under the lock, because the traces may have changed between the first test and
    // the lock, and the first entry of the list is read next.
    const int32_t n = gather->traceCount();
    if (n == 0) return true;
    const std::vector<std::shared_ptr<Trace>>& list = gather->m_traceList;
    const int64_t reference = headerInt64(*list[0], slot);
    for (int32_t i = 1; i < n; ++i) {
        const int64_t v = headerInt64(*list[static_cast<size_t>(i)], slot);
        if (v == reference) continue;
        if (verbose) {
            std::cout << "Tools_Gather::confirmHeaderSame_Int64 "
                      << " table " << table << " column " << column << " val " << reference << " v " << v << " n "
                      << i << " gather->traceCount() " << gather->traceCount() << std::endl;
            VELMORA_REPORT("Headers dont match");
        }
        return false;
    }
    return true;
}

namespace {

// confirmPointSame in one pass over the traces for its three headers, when
// every header exists and every row holds the three cells (then reading
// them changes nothing); 1 or 0 the answer, -1 where the three passes of
// confirmHeaderSame_Int64 must give it.
int pointSameOnePass(Gather& gather, const std::string& table)
{
    int32_t slots[3];
    const char* columns[3] = {Hdr::LineNumber, Hdr::PointNumber, Hdr::PointIndex};
    for (int c = 0; c < 3; ++c) {
        if (!gather.headerExists(table, columns[c])) return -1;
        slots[c] = gather.headerIndexAdd(table, columns[c], kInt64);
    }
    // A header row longer than the highest of the three slots holds all three cells, so one length
    // test per row is enough.
    const auto last = static_cast<uint64_t>(std::max({slots[0], slots[1], slots[2]}));
    std::lock_guard<std::recursive_mutex> lock(gather.m_mutex);
    const int32_t n = gather.traceCount();
    if (n == 0) return 1;
    const std::vector<std::shared_ptr<Trace>>& list = gather.m_traceList;
    const Array_Double_1D* first = list[0]->m_headers.get();
    // The cells are read straight from the row here, without the getters, so a missing or short
    // row cannot be handled and the question goes back with -1.
    if (!first || first->length <= last) return -1;
    int64_t reference[3];
    for (int c = 0; c < 3; ++c) reference[c] = Trace::nearestInt64(first->m_data[slots[c]]);
    bool same[3] = {true, true, true};
    for (int32_t i = 1; i < n; ++i) {
        const Array_Double_1D* row = list[static_cast<size_t>(i)]->m_headers.get();
        if (!row || row->length <= last) return -1;
        // Once a header has differed its answer stays false. A difference in the second or third
        // header does not end the loop, since a later row that is too short must still hand the
        // question over with -1.
        for (int c = 0; c < 3; ++c)
            same[c] = same[c] && Trace::nearestInt64(row->m_data[slots[c]]) == reference[c];
        // The first header's pass ends at its first difference.
        if (!same[0]) return 0;
    }
    return same[0] && same[1] && same[2] ? 1 : 0;
}

}  // namespace

bool confirmPointSame(std::shared_ptr<Gather> gather, const std::string& table, bool verbose)
{
    // The single pass prints nothing, so a verbose call goes straight to the three separate
    // comparisons, which report the value that differs.
    if (gather && !verbose) {
        const int answer = pointSameOnePass(*gather, table);
        if (answer >= 0) return answer == 1;
    }
    return confirmHeaderSame_Int64(gather, table, Hdr::LineNumber, verbose) &&
           confirmHeaderSame_Int64(gather, table, Hdr::PointNumber, verbose) &&
           confirmHeaderSame_Int64(gather, table, Hdr::PointIndex, verbose);
}

// Tests the shot first, so a gather whose traces share both shot and station is called a shot
// gather, and so is an empty one. A null gather, or traces that share neither, gives an empty
// string.
std::string gather_kind(std::shared_ptr<Gather> gather)
{
    if (confirmPointSame(gather, Hdr::Shot, false)) return Hdr::Shot;
    if (confirmPointSame(gather, Hdr::Station, false)) return Hdr::Station;
    return std::string();
}

// The header is appended when missing, even if the gather has no traces to write to.
void set_header_value(std::shared_ptr<Gather> gather, const std::string& table, const std::string& column,
                      double value)
{
    if (!gather) return;
    const int32_t slot = gather->headerIndexAdd(table, column, kDouble);
    eachTrace(*gather, [&](int32_t, Trace& t) { t.setHeader(slot, value); });
}

void set_header_value_int64(std::shared_ptr<Gather> gather, const std::string& table, const std::string& column,
                            int64_t value)
{
    if (!gather) return;
    const int32_t slot = gather->headerIndexAdd(table, column, kInt64);
    eachTrace(*gather, [&](int32_t, Trace& t) { t.setHeaderInt64(slot, value); });
}

void set_header_value_int(std::shared_ptr<Gather> gather, const std::string& table, const std::string& column,
                          int32_t value)
{
    if (!gather) return;
    const int32_t slot = gather->headerIndexAdd(table, column, kInt32);
    eachTrace(*gather, [&](int32_t, Trace& t) { t.setHeaderInt(slot, value); });
}

// Where the header does not exist yet it is appended first, and the amount is then added to
// whatever the new cell reads as.
void add_to_header(std::shared_ptr<Gather> gather, double amount, const std::string& column)
{
    if (!gather) return;
    const int32_t slot = gather->headerIndexAdd(Hdr::Trace, column, kDouble);
    eachTrace(*gather, [&](int32_t, Trace& t) { t.setHeader(slot, t.getHeader(slot) + amount); });
}

void copy_header_int64(std::shared_ptr<Gather> gather, const std::string& sourceTable,
                       const std::string& sourceColumn, const std::string& targetTable,
                       const std::string& targetColumn)
{
    // A missing source header leaves the target untouched; it is not cleared.
    if (!gather || !gather->headerExists(sourceTable, sourceColumn)) return;
    const int32_t from = GatherDictionary::findIndex(gather, sourceTable, sourceColumn, kInt64);
    const int32_t to = GatherDictionary::findIndex(gather, targetTable, targetColumn, kInt64);
    eachTrace(*gather, [&](int32_t, Trace& t) { t.setHeaderInt64(to, t.getHeaderInt64(from)); });
}

// Stores a - b in header c for each trace and returns the mean of the absolute differences.
// Differences of 3 and -5 are stored with their signs, and the result is 4. Both values are read
// before the write, so c may name a or b. A missing input header gives 0 and writes nothing.
double header_difference(std::shared_ptr<Gather> gather, const std::string& a, const std::string& b,
                         const std::string& c)
{
    if (!gather || gather->traceCount() == 0) return 0.0;
    if (!gather->headerExists(Hdr::Trace, a) || !gather->headerExists(Hdr::Trace, b)) return 0.0;
    const int32_t ha = gather->headerIndexAdd(Hdr::Trace, a, kDouble);
    const int32_t hb = gather->headerIndexAdd(Hdr::Trace, b, kDouble);
    const int32_t hc = gather->headerIndexAdd(Hdr::Trace, c, kDouble);
    double sum = 0.0;
    eachTrace(*gather, [&](int32_t, Trace& t) {
        const double d = t.getHeader(ha) - t.getHeader(hb);
        t.setHeader(hc, d);
        sum += std::fabs(d);
    });
    return sum / static_cast<double>(gather->traceCount());
}

std::vector<int64_t> header_distinct_values(std::shared_ptr<Gather> gather, const std::string& table,
                                            const std::string& column)
{
    std::vector<int64_t> values;
    if (!gather || !gather->headerExists(table, column)) return values;
    const int32_t slot = gather->headerIndexAdd(table, column, kInt64);
    eachListedTrace(*gather, [&](int32_t, Trace& t) { values.push_back(headerInt64(t, slot)); });
    // Sorting comes first because std::unique removes equal neighbours only: 7, 3, 7 becomes 3, 7,
    // 7 and then 3, 7.
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

void traces_with_value(std::shared_ptr<Gather> gather, std::vector<std::shared_ptr<Trace>>& traces,
                       const std::string& table, const std::string& column, int64_t value)
{
    // Cleared before the checks, so an early return leaves an empty result and not the matches of
    // an earlier call. The traces collected are shared with the gather, so changes made through
    // them are changes to the gather.
    traces.clear();
    if (!gather || gather->traceCount() == 0 || !gather->headerExists(table, column)) return;
    const int32_t slot = gather->headerIndexAdd(table, column, kInt64);
    for (int32_t i = 0; i < gather->traceCount(); ++i) {
        auto t = gather->getTrace(i, false);
        if (t->getHeaderInt64(slot) == value) traces.push_back(t);
    }
}

// ---- time shifts, statics and sample operations ----------------------------------

void shift_traces(std::shared_ptr<Gather> gather, float shift)
{
    if (!gather) return;
    eachTrace(*gather, [&](int32_t, Trace& t) { t.addTimeShift(shift); });
}

void apply_linear_moveout(std::shared_ptr<Gather> gather, double velocity)
{
    if (!gather || !gather->headerExists(Hdr::Trace, Hdr::Offset)) return;
    const int32_t offset = gather->headerIndexAdd(Hdr::Trace, Hdr::Offset, kDouble);
    // The lower bound keeps a zero or negative velocity from dividing by zero or turning the shift
    // around.
    const double v = std::max(velocity, 0.5);
    eachTrace(*gather, [&](int32_t, Trace& t) {
        const double x = t.getHeader(offset);
        // An offset of 3000 at velocity 2000 gives -1500, so the trace moves earlier by its linear
        // travel time. Traces without a positive offset stay where they are.
        if (x > 0.0) t.addTimeShift(static_cast<float>(x * -1000.0 / v));
    });
}

void shift_by_header(std::shared_ptr<Gather> gather, const std::string& table, const std::string& column,
                     double factor)
{
    if (!gather || !gather->headerExists(table, column)) return;
    const int32_t slot = gather->headerIndexAdd(table, column, kDouble);
    eachTrace(*gather, [&](int32_t, Trace& t) {
        const double v = t.getHeader(slot);
        // Values of -9999 and below leave the trace unshifted. So does a value that is not a
        // number, because the comparison is then false.
        if (v > -9999.0) t.addTimeShift(static_cast<float>(v * factor));
    });
}

// Finds each trace's table row through the header named after the table and its ID column, copies
// the column's value into the header of the same table and column name, and shifts the trace by
// factor times the value. The ID lookup is prepared only when its size differs from the row count,
// and if that fails the function returns before any trace has changed.
void apply_table_statics(std::shared_ptr<Gather> gather, const std::shared_ptr<Table>& table,
                         const std::string& column, double factor)
{
    if (!gather || !table) return;
    const std::string name = table->m_name;
    const std::string idName = table->id_column_name();
    if (!table->column_exists(idName) || !table->column_exists(column) || !gather->headerExists(name, idName))
        return;
    // A table from a file may repeat IDs: then it matches nothing (reported
    // once by the table) rather than ending the process.
    if (table->m_mapID.size() != static_cast<size_t>(table->row_count()) && !table->prepMapIDForLookup()) return;
    const int32_t col = table->column_add(column, kDouble);
    const int32_t idSlot = gather->headerIndexAdd(name, idName, kInt32);
    const int32_t valueSlot = gather->headerIndexAdd(name, column, kDouble);
    eachTrace(*gather, [&](int32_t, Trace& t) {
        const int64_t found = table->rowOfID(t.getHeaderInt(idSlot));
        // An ID the table does not hold leaves the trace's header and its time shift as they were.
        if (found == Table::kNoRow) return;
        const double v = table->getDouble(static_cast<uint64_t>(found), col);
        // Stored before the test on the next line, so a value of -9999 or below is recorded in the
        // header although no shift is applied.
        t.setHeader(valueSlot, v);
        if (v > -9999.0) t.addTimeShift(static_cast<float>(factor * v));
    });
}

// Changes a header value and not the samples: it subtracts the linear travel time, so a value of
// 1600 at offset 3000 and velocity 2000 becomes 100. The velocity divides as given, without the
// lower bound used in apply_linear_moveout, so it must not be 0.
void remove_linear_moveout(std::shared_ptr<Gather> gather, double velocity, const std::string& column)
{
    if (!gather) return;
    const int32_t offset = gather->headerIndexAdd(Hdr::Trace, Hdr::Offset, kDouble);
    const int32_t slot = gather->headerIndexAdd(Hdr::Trace, column, kDouble);
    eachTrace(*gather, [&](int32_t, Trace& t) {
        t.setHeader(slot, t.getHeader(slot) - t.getHeader(offset) * 1000.0 / velocity);
    });
}

void elevation_statics(std::shared_ptr<Gather> gather, double velocity, bool useMeanDatum)
{
    if (!gather || gather->traceCount() < 2) return;
    if (!gather->headerExists(Hdr::Shot, Hdr::Elevation) || !gather->headerExists(Hdr::Station, Hdr::Elevation))
        return;
    const int32_t shotZ = gather->headerIndexAdd(Hdr::Shot, Hdr::Elevation, kDouble);
    const int32_t stationZ = gather->headerIndexAdd(Hdr::Station, Hdr::Elevation, kDouble);
    double sum = 0.0;
    eachTrace(*gather, [&](int32_t, Trace& t) { sum += t.getHeader(shotZ) + t.getHeader(stationZ); });
    // The sum holds two elevations per trace, hence the half. Two traces with 100 and 120, and
    // with 110 and 130, sum to 460 and give a datum of 460 * 0.5 / 2 = 115. Without the mean datum
    // the heights count from 0.
    const double datum = useMeanDatum ? sum * 0.5 / gather->traceCount() : 0.0;
    Resampler<CubicArrayInterpolator1D> resampler("elevation_statics");
    eachTrace(*gather, [&](int32_t i, Trace& t) {
        const double sz = t.getHeader(shotZ) - datum;
        const double rz = t.getHeader(stationZ) - datum;
        // The time to cross both heights at the given velocity, in milliseconds: heights of 10 and
        // 20 at velocity 2000 give 15. Points below the datum count negative.
        const double shift = (sz + rz) * 1000.0 / velocity;
        if (i % 10 == 0)
            std::cout << "Tools_Gather::elevation_statics "
                      << " n " << i << " sz " << sz << " rz " << rz << " shift " << shift << std::endl;
        const std::shared_ptr<Array_Float_1D> x = samplesOf(t);
        // Lays the samples out from `shift` on and reads them back from 0, so a positive shift
        // moves the data later. A shift of 15 at interval 2 is 7.5 samples, which is why the
        // values are interpolated and not just moved.
        x->copy_from(resampler.run(x, static_cast<float>(shift), t.m_sampleInterval, 0.0f, t.m_sampleInterval));
        t.m_timeShift = 0.0f;
        // Drops the trace's interpolator, which would otherwise remain from before the samples
        // changed.
        t.m_interpolator.reset();
    });
}

void apply_time_shifts(std::shared_ptr<Gather> gather)
{
    if (!gather) return;
    Resampler<CubicArrayInterpolator1D> resampler("apply_time_shifts");
    eachTrace(*gather, [&](int32_t, Trace& t) {
        const std::shared_ptr<Array_Float_1D> x = samplesOf(t);
        // The time at which the first sample really lies. Reading the array back from m_startTime
        // puts the shift into the samples: a shift of 6 at interval 2 moves a sample three cells
        // later.
        const float from = t.m_startTime + t.m_timeShift;
        x->copy_from(resampler.run(x, from, t.m_sampleInterval, t.m_startTime, t.m_sampleInterval));
        // The shift is now part of the samples, so it has to be cleared or the next use would
        // count it again.
        t.m_timeShift = 0.0f;
        t.m_interpolator.reset();
    });
}

void shift_start_time(std::shared_ptr<Gather> gather, float newStart)
{
    if (!gather) return;
    Resampler<CubicArrayInterpolator1D> resampler("shift_start_time");
    eachTrace(*gather, [&](int32_t, Trace& t) {
        const std::shared_ptr<Array_Float_1D> x = samplesOf(t);
        // The array is laid out from 0 and read from newStart on. With newStart = 10 and interval
        // 2 the old sample 5 becomes sample 0, so a positive value moves the data earlier.
        x->copy_from(resampler.run(x, 0.0f, t.m_sampleInterval, newStart, t.m_sampleInterval));
        t.m_timeShift = 0.0f;
        t.m_interpolator.reset();
    });
}

void resample_traces(std::shared_ptr<Gather> gather, float newInterval)
{
    if (!gather) return;
    // The negated comparison rejects an interval that is not a number as well as 0 and negative
    // ones. Checking it here leaves the whole gather unchanged when the interval cannot be used.
    if (!(newInterval > 0.0f) || !std::isfinite(newInterval)) {
        VELMORA_REPORT("Tools_Gather::resample_traces: bad sample interval " + std::to_string(newInterval));
        return;
    }
    Resampler<LinearArrayInterpolator1D> resampler("resample_traces");
    int64_t tooLong = 0;
    eachTrace(*gather, [&](int32_t, Trace& t) {
        const std::shared_ptr<Array_Float_1D> x = samplesOf(t);
        // Traces this short are left alone, with their old sample interval.
        if (x->length <= 2) return;
        const float ratio = newInterval / t.m_sampleInterval;
        // Intervals that agree to about a thousandth count as equal and skip the work. Written as
        // a negated test so that a ratio that is not a number skips it too.
        if (!(ratio < 0.999f || ratio >= 1.001f)) return;
        // The new count covers about the same time span: 1000 samples at interval 2 give 500 at
        // interval 4 and 2000 at interval 1.
        const double m = std::floor(static_cast<double>(static_cast<float>(x->length) / ratio));
        // No gather holds more samples per trace than a SEG-Y header can
        // say: such a trace is left as it is.
        if (!(m >= 1.0) || m > Gather::kMaxSamplesPerTrace) {
            ++tooLong;
            return;
        }
        const float from = t.m_startTime + t.m_timeShift;
        // Both grids begin at the same time, so the first sample keeps its place and only the step
        // changes. For this reason the time shift is not cleared here, unlike in
        // apply_time_shifts.
        const auto& out = resampler.run(x, from, t.m_sampleInterval, from, newInterval, static_cast<uint64_t>(m));
        // Changed only after the resampling, which still needs the old interval to place the input
        // samples.
        t.m_sampleInterval = newInterval;
        t.storeWorkingSamples(out);
        t.m_interpolator.reset();
    });
    if (tooLong > 0)
        VELMORA_REPORT("Tools_Gather::resample_traces: " + std::to_string(tooLong) +
                       " traces left alone: their sample count would leave 1 .. " +
                       std::to_string(Gather::kMaxSamplesPerTrace));
}

void mute_by_offset(std::shared_ptr<Gather> gather, double velocity, double intercept, bool muteBefore)
{
    if (!gather || !gather->headerExists(Hdr::Trace, Hdr::Offset)) return;
    const int32_t offset = gather->headerIndexAdd(Hdr::Trace, Hdr::Offset, kDouble);
    eachTrace(*gather, [&](int32_t, Trace& t) {
        // The sample index of the mute time. Offset 2000 at velocity 2000 is 1000, and with
        // intercept 100 and interval 2 the index is 1100 / 2 = 550. truncated keeps very large
        // quotients within int64, so the comparisons further down stay valid.
        const int64_t c = truncated((t.getHeader(offset) * 1000.0 / velocity + intercept) / t.m_sampleInterval);
        const std::shared_ptr<Array_Float_1D> x = samplesOf(t);
        const auto n = static_cast<int64_t>(x->length);
        if (muteBefore) {
            // Zeroes the samples before index c and keeps c itself. A negative c mutes nothing,
            // and a c beyond the end mutes the whole trace.
            for (int64_t i = 0; i < std::min(c, n); ++i) x->m_data[i] = 0.0f;
        } else {
            // Starts one after c, so sample c is kept in both directions. The test against n comes
            // first because c may be the int64 maximum, where c + 1 would overflow.
            const int64_t from = c >= n ? n : std::max<int64_t>(c + 1, 0);
            for (int64_t i = from; i < n; ++i) x->m_data[i] = 0.0f;
        }
        // The cells were written directly, so the stored minimum and maximum no longer describe
        // them and have to be found again before use.
        x->minmax_stale = true;
    });
}

// Takes two walks: the first finds the largest absolute sample of the whole gather, the second
// scales all traces by one common factor. Amplitudes therefore keep their proportions between
// traces.
void normalize_max(std::shared_ptr<Gather> gather, float target)
{
    if (!gather) return;
    // The small start keeps the division defined for a gather of zeros.
    float largest = 1e-10f;
    eachTrace(*gather, [&](int32_t, Trace& t) {
        const std::shared_ptr<Array_Float_1D> x = samplesOf(t);
        x->update_min_max();
        // The negated minimum is the size of the largest negative sample. With a minimum of -8 and
        // a maximum of 5 the result is 8, and a target of 1 then gives the factor 0.125.
        largest = std::max(largest, std::max(-x->min_value, x->max_value));
    });
    const float factor = target / largest;
    eachTrace(*gather, [&](int32_t, Trace& t) { samplesOf(t)->scale(factor); });
}

void smooth_traces(std::shared_ptr<Gather> gather, int32_t passes)
{
    if (!gather) return;
    Gather_Iterator it(gather);
    while (it.next()) {
        Trace& t = *it.m_trace;
        if (!t.m_samples) t.prepareSamples();
        for (int32_t p = 0; p < passes; ++p) {
            // Smooths m_samples, not the working samples that most other functions here use.
            // prepareSamples follows each pass, so the next pass works on what it left. With
            // passes of 0 or less no smoothing is done.
            t.m_samples->smooth3();
            t.prepareSamples();
        }
    }
}

void addWhiteNoise(std::shared_ptr<Gather> gather, float level)
{
    if (!gather || gather->traceCount() == 0) return;
    std::mt19937 generator = seededGenerator();
    eachTrace(*gather, [&](int32_t, Trace& t) {
        const std::shared_ptr<Array_Float_1D> x = samplesOf(t);
        const float mean = x->mean_abs();
        // The noise strength is drawn anew for each trace, between 0 and `level` times the trace's
        // own mean amplitude. The mean is taken before any noise is added.
        const auto fraction = static_cast<float>(uniform(generator, 0.0, level));
        const float a = mean * fraction;
        // Each trace gets its own generator, seeded from the common one, so the number of samples
        // in a trace does not affect the draws for the traces after it.
        std::mt19937 traceGenerator(generator());
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        // Maps a number in [0, 1) to [-a, a): with a = 2, a draw of 0.75 adds 0.75 * 4 - 2 = 1.
        for (uint64_t i = 0; i < x->length; ++i) x->m_data[i] += unit(traceGenerator) * 2.0f * a - a;
        x->minmax_stale = true;
    });
}

// Adds a sine wave to one run of neighbouring traces. Start, length, frequency and amplitude are
// drawn once for the run, and the phase is drawn for each trace. A gather with fewer traces than
// minRun is left unchanged.
void addSineBursts(std::shared_ptr<Gather> gather, int32_t minRun, int32_t maxRun, double minAmplitude,
                   double maxAmplitude, double minFrequency, double maxFrequency)
{
    if (!gather) return;
    const int32_t n = gather->traceCount();
    if (n < minRun || n == 0) return;
    std::mt19937 generator = seededGenerator();
    // The last possible start still leaves room for minRun traces: 10 traces with minRun 4 allow
    // starts 0 to 6. A longer run is cut off at the last trace by the loop condition.
    const int32_t first =
        std::uniform_int_distribution<int32_t>(0, std::max(0, n - std::max(minRun, 0)))(generator);
    // A maxRun below minRun is raised to minRun, since the distribution needs ordered bounds.
    const int32_t run = std::uniform_int_distribution<int32_t>(minRun, std::max(minRun, maxRun))(generator);
    const double frequency = uniform(generator, minFrequency, maxFrequency);
    double mean = 0.0;
    // Averages over the whole gather and not just the run, so the amplitude bounds are multiples
    // of the gather's mean level. This has to come before the loop that changes the samples.
    eachTrace(*gather, [&](int32_t, Trace& t) { mean += samplesOf(t)->mean_abs(); });
    mean /= n;
    const auto amplitude = static_cast<float>(uniform(generator, minAmplitude, maxAmplitude) * mean);
    // The end is computed in int64, so a very large run length cannot overflow when added to the
    // start.
    for (int64_t i = first; i < static_cast<int64_t>(first) + run && i < gather->traceCount(); ++i) {
        Trace& t = *gather->getTrace(static_cast<int32_t>(i), false);
        const double phase = uniform(generator, 0.0, 6.28);
        // Turns the interval from milliseconds into seconds, so the frequency counts cycles per
        // second. At interval 2 and frequency 25 one cycle takes 20 samples.
        const float q = t.m_sampleInterval * 0.001f;
        const std::shared_ptr<Array_Float_1D> x = samplesOf(t);
        for (uint64_t j = 0; j < x->length; ++j) {
            const float time = static_cast<float>(j) * q;
            x->m_data[j] = static_cast<float>(x->m_data[j] + amplitude * std::sin(time * frequency * 6.28318 + phase));
        }
        x->minmax_stale = true;
    }
}

// ---- trace geometry ---------------------------------------------------------------

__attribute__((noinline)) double offsetFromSquares(double xx, double yy)
{
    // The small constant gives coinciding positions an offset of 0.01 and not 0; for ordinary
    // distances it changes next to nothing.
    return std::sqrt(xx + yy + 0.0001);
}

// Derives midpoint, offset, distance and azimuth of each trace from the shot and station
// positions. Offset is the horizontal separation, and distance includes the height difference.
// Where both marine headers exist, the separation comes from them and the station position is
// overwritten to match.
void computeOffsetAndAzimuth(std::shared_ptr<Gather> gather, bool verbose)
{
    if (!gather || gather->traceCount() == 0) return;
    // The headers are found in one pass over the dictionary, and the missing
    // ones appended in the order one headerIndexAdd after another appends
    // them: the slots are theirs. The lock is the one headerIndexAdd takes,
    // held for the walk over the traces too: the trace list cannot change
    // meanwhile, so its count is read once.
    enum { kMarineX, kMarineY, kShotX, kShotY, kStationX, kStationY, kShotZ, kStationZ, kOffset, kDistance,
           kAzimuth, kCdpX, kCdpY, kShotDepth, kStationDepth, kNames };
    // Entry k here and entry k of `columns` together name the header that the enumerator k stands
    // for, so the enumeration and both lists must be changed together and in the same order.
    static const std::string tables[kNames] = {Hdr::Trace, Hdr::Trace,   Hdr::Shot,  Hdr::Shot,    Hdr::Station,
                                               Hdr::Station, Hdr::Shot,  Hdr::Station, Hdr::Trace, Hdr::Trace,
                                               Hdr::Trace, Hdr::Trace,   Hdr::Trace, Hdr::Shot,    Hdr::Station};
    static const std::string columns[kNames] = {
        "MarineDX",    "MarineDY",     Hdr::Easting, Hdr::Northing, Hdr::Easting, Hdr::Northing, Hdr::Elevation,
        Hdr::Elevation, Hdr::Offset,   Hdr::Distance, Hdr::Azimuth, Hdr::CdpX,    Hdr::CdpY,     Hdr::Depth,
        Hdr::Depth};
    std::lock_guard<std::recursive_mutex> lock(gather->m_mutex);
    GatherDictionary& dictionary = *gather->m_dictionary;
    int32_t found[kNames];
    dictionary.indices(tables, columns, kNames, found);
    // Tested before anything is appended, so a gather without coordinates gets no new headers.
    if (found[kShotX] < 0 || found[kShotY] < 0 || found[kStationX] < 0 || found[kStationY] < 0) {
        if (verbose) std::cout << "Tools_Gather::computeOffsetAndAzimuth NO COORDS" << std::endl;
        return;
    }
    // The marine and depth headers are not in this list. They are optional and keep their negative
    // slot when absent, which the steps further down test for.
    for (int32_t k : {kShotX, kShotY, kShotZ, kStationX, kStationY, kStationZ, kOffset, kDistance, kAzimuth, kCdpX,
                      kCdpY}) {
        if (found[k] < 0) found[k] = dictionary.appendEntry(tables[k], columns[k], kDouble);
    }
    const int32_t marineX = found[kMarineX], marineY = found[kMarineY];
    const int32_t sx = found[kShotX], sy = found[kShotY], se = found[kShotZ];
    const int32_t rx = found[kStationX], ry = found[kStationY], re = found[kStationZ];
    const int32_t offset = found[kOffset], distance = found[kDistance], azimuth = found[kAzimuth];
    const int32_t cdpX = found[kCdpX], cdpY = found[kCdpY];
    const int32_t sd = found[kShotDepth], rd = found[kStationDepth];
    const bool marine = marineX >= 0 && marineY >= 0;
    // The highest slot in use. Growing a row to hold it makes room for the lower ones too, so one
    // call per trace is enough.
    int32_t top = 0;
    for (int32_t slot : {sx, sy, se, rx, ry, re, offset, distance, azimuth, cdpX, cdpY, sd, rd, marineX, marineY})
        top = std::max(top, slot);
    const int32_t n = gather->traceCount();
    for (int32_t i = 0; i < n; ++i) {
        Trace& t = *gather->m_traceList[static_cast<size_t>(i)];
        // Grows the row, as a read of each slot would, so that every slot used
        // lies in it.
        t.getHeader(top);
        // Taken after the call that may grow the row, because growing can move the cells to other
        // memory.
        double* h = t.m_headers->m_data;
        const double shotX = h[sx];
        const double shotY = h[sy];
        // A gather without a depth header is treated as having its shots at the surface; the
        // station depth on the next line works the same way.
        const double shotDepth = sd >= 0 ? h[sd] : 0.0;
        const double stationDepth = rd >= 0 ? h[rd] : 0.0;
        double stationX = h[rx];
        double stationY = h[ry];
        double dx = stationX - shotX;
        double dy = stationY - shotY;
        if (marine) {
            dx = h[marineX];
            dy = h[marineY];
            stationX = shotX + dx;
            stationY = shotY + dy;
            // Written back to the station headers, so later steps that read station positions see
            // the ones derived from the marine offsets.
            h[rx] = stationX;
            h[ry] = stationY;
        }
        h[cdpX] = (stationX + shotX) * 0.5;
        h[cdpY] = (stationY + shotY) * 0.5;
        // Compares the heights at which shot and station really lie, elevation less depth. A
        // station at elevation 100 and a shot at 110 with depth 10 give a difference of 0.
        const double dz = (h[re] - stationDepth) - (h[se] - shotDepth);
        const double xx = dx * dx;
        const double yy = dy * dy;
        h[distance] = std::sqrt(dz * dz + xx + yy + 0.0001);
        h[offset] = offsetFromSquares(xx, yy);
        // In radians, counted from the easting axis toward northing: a station due north of its
        // shot gives about 1.571, one due east gives 0.
        h[azimuth] = std::atan2(dy, dx);
        // The cells were written past the setters, so the row has to be told that its stored
        // extremes no longer hold.
        t.m_headers->minmax_stale = true;
    }
}

void computeOffsetAndAzimuth_all(std::shared_ptr<Gather> gather, bool verbose)
{
    if (gather) computeOffsetAndAzimuth(gather, verbose);
}

// Flags shots and stations by their own position and traces by their midpoint. The three flag
// headers are appended and reset first, so the later early returns do not leave a selection from a
// previous polygon.
void polygon_select(std::shared_ptr<Gather> gather, const std::shared_ptr<Polygon>& polygon)
{
    if (!gather) return;
    const int32_t shotFlag = gather->headerIndexAdd("Shot", "Polygon", 1);
    const int32_t stationFlag = gather->headerIndexAdd("Station", "Polygon", 1);
    const int32_t traceFlag = gather->headerIndexAdd("Trace", "Polygon", 1);
    gather->headerSetSequence("Shot", "Polygon", 0, 0);
    gather->headerSetSequence("Station", "Polygon", 0, 0);
    gather->headerSetSequence("Trace", "Polygon", 0, 0);
    // Fewer than three points enclose no area, so the flags stay as the reset left them.
    if (!polygon || polygon->pointCount() < 3) return;
    for (const char* t : {"Shot", "Station"})
        for (const char* c : {"Easting", "Northing"})
            if (!gather->headerExists(t, c)) return;
    const int32_t se = gather->headerIndex("Shot", "Easting");
    const int32_t sn = gather->headerIndex("Shot", "Northing");
    const int32_t re = gather->headerIndex("Station", "Easting");
    const int32_t rn = gather->headerIndex("Station", "Northing");
    const int32_t n = gather->traceCount();
    for (int32_t i = 0; i < n; ++i) {
        const auto t = gather->m_traceList[static_cast<size_t>(i)];
        const double x1 = t->getHeader(se), y1 = t->getHeader(sn);
        const double x2 = t->getHeader(re), y2 = t->getHeader(rn);
        t->setHeaderInt(shotFlag, polygon->isInside(x1, y1) ? 1 : 0);
        t->setHeaderInt(stationFlag, polygon->isInside(x2, y2) ? 1 : 0);
        // Tests the middle between shot and station, so a trace can be selected although both of
        // its ends lie outside: a shot at (0, 0) and a station at (10, 0) with a small polygon
        // around (5, 0).
        t->setHeaderInt(traceFlag, polygon->isInside(0.5 * (x1 + x2), 0.5 * (y1 + y2)) ? 1 : 0);
    }
}

namespace {

// Line numbers count along easting and point numbers along northing on a
// square grid of the spacing; the positions move to their grid point.
void snapToGrid(Gather& gather, const char* table, int32_t base, double spacing)
{
    // The spacing divides the coordinates, so 0, negative, infinite and not-a-number values leave
    // the gather unchanged.
    if (!(spacing > 0.0) || !std::isfinite(spacing)) return;
    int32_t easting, northing, line, point;
    {
        // Keeps the four lookups together, so no other thread can append headers between them. The
        // mutex is recursive, so headerIndexAdd can take it again. The lock ends before the walk
        // over the traces.
        std::lock_guard<std::recursive_mutex> lock(gather.m_mutex);
        easting = gather.headerIndexAdd(table, Hdr::Easting, kDouble);
        northing = gather.headerIndexAdd(table, Hdr::Northing, kDouble);
        line = gather.headerIndexAdd(table, Hdr::LineNumber, kInt64);
        point = gather.headerIndexAdd(table, Hdr::PointNumber, kInt64);
    }
    eachTrace(gather, [&](int32_t, Trace& t) {
        // Rounds a positive coordinate to its nearest grid point. Easting 1012 with spacing 25
        // gives 40.48 + 0.5, cut to 40. With base 100 the line number becomes 140 and the easting
        // 1000.
        const int64_t g = truncated(t.getHeader(easting) / spacing + 0.5);
        const int64_t h = truncated(t.getHeader(northing) / spacing + 0.5);
        // Added as doubles, because the grid index can be as large as int64 allows and an integer
        // sum could overflow.
        t.setHeader(line, static_cast<double>(base) + static_cast<double>(g));
        t.setHeader(point, static_cast<double>(base) + static_cast<double>(h));
        t.setHeader(easting, static_cast<double>(g) * spacing);
        t.setHeader(northing, static_cast<double>(h) * spacing);
    });
}

}  // namespace

void snap_shots_to_grid(std::shared_ptr<Gather> gather, int32_t base, double spacing)
{
    if (gather) snapToGrid(*gather, Hdr::Shot, base, spacing);
}

void snap_stations_to_grid(std::shared_ptr<Gather> gather, int32_t base, double spacing)
{
    if (gather) snapToGrid(*gather, Hdr::Station, base, spacing);
}

void obfuscate_coordinates(std::shared_ptr<Gather> gather, double centreEasting, double centreNorthing,
                           double degrees)
{
    if (!gather) return;
    // All four coordinate headers are checked before anything changes, so the shots are not moved
    // when the station coordinates are missing.
    for (const char* t : {Hdr::Shot, Hdr::Station})
        for (const char* c : {Hdr::Easting, Hdr::Northing})
            if (!gather->headerExists(t, c)) return;
    const double radians = degrees * 3.14159265358979 / 180.0;
    for (const char* table : {Hdr::Shot, Hdr::Station}) {
        const int32_t e = gather->headerIndexAdd(table, Hdr::Easting, kDouble);
        const int32_t n = gather->headerIndexAdd(table, Hdr::Northing, kDouble);
        const int32_t z = gather->headerIndexAdd(table, Hdr::Elevation, kDouble);
        eachTrace(*gather, [&](int32_t, Trace& t) {
            // Both coordinates are copied out first, because the new position and the new
            // elevation are both computed from the old position.
            const double x = t.getHeader(e), y = t.getHeader(n);
            const auto [x2, y2] = CoordinateDisguise::export_position(x, y, centreEasting, centreNorthing, radians);
            t.setHeader(z, CoordinateDisguise::export_elevation(t.getHeader(z), x, y, centreEasting, centreNorthing));
            t.setHeader(e, x2);
            t.setHeader(n, y2);
        });
    }
}

// ---- dead and killed traces ------------------------------------------------------------

void flag_dead_traces(std::shared_ptr<Gather> gather)
{
    if (!gather) return;
    eachTrace(*gather, [](int32_t, Trace& t) {
        const std::shared_ptr<Array_Float_1D> x = samplesOf(t);
        x->update_min_max();
        flagDeadFromExtremes(t, *x);
    });
}

void flag_killed_shot_traces(std::shared_ptr<Gather> gather)
{
    if (!gather || gather->traceCount() == 0 || !gather->headerExists(Hdr::Shot, Hdr::Killed)) return;
    // Built before the parallel walk, so its slot is found and its memory sized in advance. Each
    // trace then touches only the entry of its own index.
    KilledShotFlags flags(*gather);
    gather->eachTraceInParallel([&](int32_t i, Trace& t) { flags.apply(static_cast<size_t>(i), t); },
                                Gather::kCopyWorkers);
}

KilledShotFlags::KilledShotFlags(Gather& gather) : m_dead(Hdr::DeadTrace)
{
    // Without the kill header m_before stays empty, and apply then returns at once for any index.
    if (!gather.headerExists(Hdr::Shot, Hdr::Killed)) return;
    m_killed = gather.headerIndexAdd(Hdr::Shot, Hdr::Killed, kInt32);
    m_before.assign(static_cast<size_t>(std::max(0, gather.traceCount())), 0);
}

void KilledShotFlags::apply(size_t index, Trace& trace)
{
    if (m_killed < 0 || index >= m_before.size()) return;
    // Remembers the dead flag found at the first call: 0 means not looked at yet, 1 alive, 2 dead.
    // A trace that was alive becomes dead while its shot is killed and alive again when the shot
    // is restored. One that was dead at the first call stays dead.
    char& before = m_before[index];
    if (before == 0) before = trace.getFlag(m_dead, false) ? 2 : 1;
    trace.setFlag(m_dead, before == 2 || trace.getHeaderInt(m_killed) != 0);
}

namespace {

void setPointKilled(Gather& gather, const char* table, const char* idColumn, int64_t id, bool killed)
{
    const int32_t idSlot = gather.headerIndex(table, idColumn);
    const int32_t killSlot = gather.headerIndex(table, Hdr::Killed);
    // Both headers must exist already. headerIndex is used as a plain lookup, so no kill header is
    // created here.
    if (idSlot < 0 || killSlot < 0) return;
    eachTrace(gather, [&](int32_t, Trace& t) {
        if (t.getHeaderInt64(idSlot) == id) t.setHeaderInt(killSlot, killed ? 1 : 0);
    });
    // Runs after the whole walk, when the kill headers are complete, and also when no trace had
    // the ID.
    gather.computeKilledFlags();
}

std::vector<int64_t> killedPoints(Gather& gather, const char* table, const char* idColumn)
{
    std::vector<int64_t> ids;
    const int32_t idSlot = gather.headerIndex(table, idColumn);
    const int32_t killSlot = gather.headerIndex(table, Hdr::Killed);
    if (idSlot < 0 || killSlot < 0) return ids;
    eachTrace(gather, [&](int32_t, Trace& t) {
        // Adds an entry for each killed trace in trace order, so the ID of a killed point appears
        // once for every trace that belongs to it.
        if (t.getHeaderInt(killSlot) != 0) ids.push_back(t.getHeaderInt64(idSlot));
    });
    // Although this function only lists IDs, it too asks the gather to compute its killed flags
    // before returning.
    gather.computeKilledFlags();
    return ids;
}

}  // namespace

void set_shot_killed(std::shared_ptr<Gather> gather, int64_t shotID, bool killed)
{
    if (gather) setPointKilled(*gather, Hdr::Shot, Hdr::ShotID, shotID, killed);
}

void set_station_killed(std::shared_ptr<Gather> gather, int64_t stationID, bool killed)
{
    if (gather) setPointKilled(*gather, Hdr::Station, Hdr::StationID, stationID, killed);
}

void set_traces_killed(std::shared_ptr<Gather> gather, const std::vector<std::pair<int64_t, int64_t>>& traces,
                       bool killed)
{
    if (!gather || traces.empty()) return;
    // A set, so that repeated pairs count once and the lookup for each trace stays fast when many
    // are listed. Each pair is the ConnectionID followed by the Counter.
    const std::set<std::pair<int64_t, int64_t>> wanted(traces.begin(), traces.end());
    const int32_t connection = gather->headerIndex(Hdr::Trace, Hdr::ConnectionID);
    const int32_t counter = gather->headerIndex(Hdr::Trace, Hdr::Counter);
    const int32_t killSlot = gather->headerIndex(Hdr::Trace, Hdr::Killed);
    if (connection < 0 || counter < 0 || killSlot < 0) return;
    int64_t changed = 0;
    eachTrace(*gather, [&](int32_t, Trace& t) {
        if (wanted.count({t.getHeaderInt64(connection), t.getHeaderInt64(counter)}) == 0) return;
        t.setHeaderInt(killSlot, killed ? 1 : 0);
        // Counts the matching traces, including those that already had the wanted state, so the
        // printed number can exceed the number of real changes.
        ++changed;
    });
    std::cout << "Tools_Gather::set_traces_killed " << changed << std::endl;
    gather->computeKilledFlags();
}

std::vector<int64_t> killed_shots(std::shared_ptr<Gather> gather)
{
    return gather ? killedPoints(*gather, Hdr::Shot, Hdr::ShotID) : std::vector<int64_t>{};
}

std::vector<int64_t> killed_stations(std::shared_ptr<Gather> gather)
{
    return gather ? killedPoints(*gather, Hdr::Station, Hdr::StationID) : std::vector<int64_t>{};
}

}  // namespace Tools_Gather

}  // namespace Tarnwick
