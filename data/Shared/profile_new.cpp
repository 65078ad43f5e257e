/*
 * Stacks traces into bins along a line, one stack per statics solution, and stores and reopens the
 * results. `Profile_New` holds the line and creates the stacks; for a gather it gives each stack
 * its own copy and runs the stacks in parallel threads. A stack shifts a trace by its statics,
 * corrects it for moveout, adds it to the bins within the radius and counts the fold; `finish`
 * divides the sums into the "Stack" array and saves. A reopened stack has no sums, so it can be
 * read, smoothed and turned into a gather, but not stacked further.
 */
#include "data/Shared/profile_new.h"

#include "data/Gather/gather.h"
#include "data/Gather/stream.h"
#include "data/ProgramLogic/statics_entry.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/arrayinterpolator1d.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/line.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Velocity/moveout.h"
#include "data/Velocity/velocitymanager.h"
#include "data/Velocity/velocitypicks.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <system_error>
#include <thread>

namespace Tarnwick {

namespace {

const char* kSource = "data/Shared/profile_new";

// Bytes of the smallest array entry of data.bin: the name's string record
// header and the array record's magic and lengths.
constexpr uint64_t kMinArrayEntryBytes = 8 + 12;
constexpr float kStretchMutePercent = 25.0f;

// At least one cell in each direction: a stack of no bins still answers its
// arrays without a report.
int32_t atLeastOne(int32_t n)
{
    return std::max<int32_t>(n, 1);
}

}  // namespace

// ============================================================================
// Profile_Stack_New: the store
// ============================================================================

void Profile_Stack_New::open_empty(const std::string& why)
{
    // `why` is a finished text by now, which lets a caller quote the line that is replaced below.
    // Afterwards the options and headers are fresh, empty objects and the counts are 0, so
    // `array_get` answers 1 x 1 arrays.
    VELMORA_REPORT("Profile_Stack_New " + m_path.text() + ": " + why);
    m_options = std::make_shared<DataStore>();
    m_headers = std::make_shared<Table>("Trace", 0);
    m_line = m_options->line_get("m_line");
    m_traceCount = 0;
    m_samplesPerTrace = 0;
    m_arrays.clear();
}

void Profile_Stack_New::files_set(const RootPath& folder)
{
    // Runs first in both constructors, since reading and saving alike take their paths from these
    // members.
    m_optionsPath = folder.child("options.store");
    m_headersPath = folder.child("header.table");
    m_dataPath = folder.child("data.bin");
}

Profile_Stack_New::Profile_Stack_New(const std::string& name, const RootPath& folder) : m_name(name), m_path(folder)
{
    files_set(folder);
    VelmoraFileSystem& files = VelmoraFileSystem::instance();
    std::string missing;
    // The three files are checked before one is read, so a single report names everything that is
    // missing.
    for (const RootPath* file : {&m_optionsPath, &m_headersPath, &m_dataPath})
        if (!files.file_exists(*file)) missing += " " + file->name();
    if (!missing.empty()) {
        open_empty("opened empty, missing" + missing);
        return;
    }
    bool ok = false;
    m_options = files.dataStore_read(m_optionsPath, &ok);
    if (!ok || !m_options) {
        open_empty("opened empty, options.store not readable");
        return;
    }
    m_traceCount = m_options->value_get_int("m_traceCount", 100);
    m_samplesPerTrace = m_options->value_get_int("m_samplesPerTrace", 100);
    m_sampleInterval = static_cast<float>(m_options->value_get_double("m_sampleInterval", 100.0));
    m_bin_spacing = m_options->value_get_double("m_bin_spacing", 100.0);
    m_radius = m_options->value_get_double("m_radius", 100.0);
    m_line = m_options->line_get("m_line");
    // Widened to 64 bits before the product: 50000 bins of 50000 samples make 2.5e9 cells, which
    // overflows int32. Negative counts are tested on their own, as two of them would give a
    // positive product.
    if (m_traceCount < 0 || m_samplesPerTrace < 0 ||
        static_cast<int64_t>(m_traceCount) * m_samplesPerTrace > kMaxCells) {
        open_empty("opened empty, " + std::to_string(m_traceCount) + " bins of " + std::to_string(m_samplesPerTrace) +
                   " samples");
        return;
    }
    m_headers = files.table_read(m_headersPath);
    // A table without rows stands in for an unreadable one, so later code can use `m_headers`
    // without testing it.
    if (!m_headers) m_headers = std::make_shared<Table>("Trace", 0);

    const auto buffer = files.buffer_read_file(m_dataPath);
    Buffer& b = *buffer;
    b.m_position = 0;
    // From here on a bad file no longer empties the stack: the geometry, the headers and the
    // arrays read before the fault stay, and `array_get` creates what is absent. The size test
    // covers the two int32 values read next.
    if (b.remaining() < 8 || b.getInt32() != kMagic) {
        VELMORA_REPORT("Bad magic");
        return;
    }
    if (b.getInt32() != kVersion) {
        VELMORA_REPORT("Bd version");
        return;
    }
    const int32_t count = b.remaining() >= 4 ? b.getInt32() : -1;
    // Limits the count by what the file can hold: with 100 bytes left and at least 20 bytes per
    // entry, a count above 5 is refused before the loop starts.
    if (count < 0 || static_cast<uint64_t>(count) > b.remaining() / kMinArrayEntryBytes) {
        VELMORA_REPORT("Bad array count " + std::to_string(count) + " in " + m_dataPath.text());
        return;
    }
    std::string leftOut;
    for (int32_t i = 0; i < count; ++i) {
        // The name's header is looked at in place, without moving the position: the magic at `at`,
        // the length four bytes on. `getStdString` runs only once the whole name is known to lie
        // inside the buffer.
        const uint64_t at = b.position();
        const int32_t length = b.remaining() >= 8 ? b.getInt32At(at + 4) : -1;
        if (b.remaining() < 8 || b.getInt32At(at) != Buffer::kStringMagic || length < 0 ||
            static_cast<uint64_t>(length) > b.remaining() - 8) {
            VELMORA_REPORT("Bad array name in " + m_dataPath.text());
            return;
        }
        const std::string arrayName = b.getStdString();
        bool sound = false;
        // Reads the record at the buffer's current position, just after the name. After a bad
        // record the start of the next entry is unknown, so reading stops there.
        auto array = std::make_shared<Array_Float_2D>(buffer, &sound);
        // The array reader has said what was wrong with the record.
        if (!sound) return;
        // The shape must fit the counts because other methods index these arrays by bin and
        // sample. An array of another shape was still read whole, so the loop can go on with the
        // next entry; the names are gathered for one report.
        if (array->length1 != atLeastOne(m_traceCount) || array->length2 != atLeastOne(m_samplesPerTrace)) {
            leftOut += " " + arrayName;
            continue;
        }
        m_arrays[arrayName] = array;
    }
    if (!leftOut.empty())
        VELMORA_REPORT("Profile_Stack_New " + m_path.text() + ": arrays not of " + std::to_string(m_traceCount) + " x " +
                       std::to_string(m_samplesPerTrace) + " left out:" + leftOut);
}

// Creates a stack ready for `gather_add` and saves it at once, still without arrays, so its files
// exist before a trace is added. The line is cloned, since `stacks_create` passes the same one to
// each stack; a null line becomes one from (0, 0) to (1, 1).
Profile_Stack_New::Profile_Stack_New(const std::string& name, const RootPath& folder,
                                     const std::shared_ptr<Line>& line, double binSpacing, double radius,
                                     int32_t samplesPerTrace, float sampleInterval)
    : m_name(name),
      m_path(folder),
      m_line(line ? line->clone() : std::make_shared<Line>(0.0, 0.0, 1.0, 1.0)),
      m_bin_spacing(binSpacing),
      m_radius(radius),
      m_samplesPerTrace(samplesPerTrace),
      m_sampleInterval(sampleInterval)
{
    files_set(folder);
    // A line of length 1010 at spacing 25 gives 40.4 + 0.5, cut to 40 bins at distances 0 to 975.
    // A spacing of 0 gives infinity or NaN, which is no error for doubles and is refused below.
    const double bins = m_line->length / binSpacing + 0.5;
    // Tested before the arrays are allocated. `std::max(bins, 1.0)` counts the one row that
    // `m_sums` gets even when the line is too short for a bin. The negated comparisons refuse NaN
    // as well.
    if (!(binSpacing > 0.0) || !(sampleInterval > 0.0) || samplesPerTrace < 1 || !(bins < 2e9) ||
        std::max(bins, 1.0) * samplesPerTrace > static_cast<double>(kMaxCells)) {
        // With this set, `save` and `data_save` answer false without touching files that may
        // already lie in the folder.
        m_refused = true;
        open_empty("refused: bin spacing " + std::to_string(binSpacing) + ", sample interval " +
                   std::to_string(sampleInterval) + ", " + std::to_string(samplesPerTrace) + " samples along " +
                   std::to_string(m_line->length));
        return;
    }
    m_traceCount = static_cast<int32_t>(bins);
    m_headers = std::make_shared<Table>("Trace", m_traceCount);
    m_options = std::make_shared<DataStore>();
    m_options->line_set("m_line", m_line);
    m_options->value_set_double("m_time0", 0.0);
    m_options->value_set_double("m_bin_spacing", m_bin_spacing);
    m_options->value_set_double("m_radius", m_radius);
    m_options->value_set_double("m_sampleInterval", m_sampleInterval);
    m_options->value_set_int("m_traceCount", m_traceCount);
    m_options->value_set_int("m_samplesPerTrace", m_samplesPerTrace);

    // Sums are kept in double, because a float sum loses small samples once many traces have been
    // added.
    m_sums = std::make_shared<Array_Double_2D>(atLeastOne(m_traceCount), m_samplesPerTrace);
    const auto n = static_cast<uint64_t>(m_traceCount);
    m_fold = std::make_shared<Array_Double_1D>(n);
    m_bin_x = std::make_shared<Array_Double_1D>(n);
    m_bin_y = std::make_shared<Array_Double_1D>(n);
    for (int32_t i = 0; i < m_traceCount; ++i) {
        // Bin centres begin at the line's start and step by the spacing; `finish` writes the same
        // distances into the headers.
        const double d = i * m_bin_spacing;
        m_bin_x->set(i, m_line->x_at(d));
        m_bin_y->set(i, m_line->y_at(d));
        // Starts just above 0 so that the fold is no zero divisor. After three traces it is
        // 3.00000001, which still cuts to 3.
        m_fold->set(i, 1e-8);
    }
    m_options->arrayDouble1D_set("m_bin_x", m_bin_x);
    m_options->arrayDouble1D_set("m_bin_y", m_bin_y);
    m_options->arrayDouble1D_set("m_fold", m_fold);
    // The interpolator is given the new collection here; `stacks_create` reads the pick file into
    // that same object afterwards.
    m_picks = std::make_shared<PickCollection>(0.0f, m_sampleInterval, m_samplesPerTrace);
    m_velocity = std::make_shared<Pick_Interpolator>("Velocity", 1000.0, m_picks);
    m_moveout = std::make_shared<Moveout>(0.0f, m_sampleInterval, m_samplesPerTrace);
    // `stacks_create` reads this result to stop at the first stack that could not be written.
    m_created = save();
}

Profile_Stack_New::~Profile_Stack_New() = default;

// Looking up a name also adds it: an unknown one gets a new array of the stack's size, and the
// next `data_save` writes it along with the others.
std::shared_ptr<Array_Float_2D> Profile_Stack_New::array_get(const std::string& name)
{
    auto& array = m_arrays[name];
    if (!array) array = std::make_shared<Array_Float_2D>(atLeastOne(m_traceCount), atLeastOne(m_samplesPerTrace));
    return array;
}

// Writes magic, version and count, then each name ahead of its array, the order in which the
// opening constructor reads them. A change here has to be made there too.
bool Profile_Stack_New::data_save()
{
    if (m_refused) return false;
    auto b = std::make_shared<Buffer>(10000);
    b->putInt32(kMagic);
    b->putInt32(kVersion);
    b->putInt32(static_cast<int32_t>(m_arrays.size()));
    for (const auto& [name, array] : m_arrays) {
        b->putStdString(name);
        array->serialize(b);
    }
    return VelmoraFileSystem::instance().buffer_save_file(m_dataPath, b, true);
}

bool Profile_Stack_New::save()
{
    if (m_refused) return false;
    VelmoraFileSystem& files = VelmoraFileSystem::instance();
    // Each file is tried whatever became of the others; joining the calls themselves with && would
    // skip the rest after the first failure.
    const bool options = files.dataStore_save(m_optionsPath, m_options);
    const bool headers = files.table_save(m_headersPath, m_headers);
    const bool data = data_save();
    return options && headers && data;
}

// With `mix` below 1 the gather shows the stack as stored. From 1 on it goes through
// `stack_smooth`, which also rescales each trace, so amplitudes of the two kinds cannot be
// compared.
std::shared_ptr<Gather> Profile_Stack_New::gather_get(int32_t mix)
{
    auto gather = std::make_shared<Gather>();
    gather->m_sampleInterval = m_sampleInterval;
    gather->m_samplesPerTrace = m_samplesPerTrace;
    gather->m_startTime = 0.0f;
    // Pairs each column of the header table with a slot in the new gather, so the copying below
    // goes by position instead of looking names up for each trace.
    std::vector<int32_t> slots;
    for (int32_t c = 0; c < m_headers->column_count(); ++c)
        slots.push_back(GatherDictionary::findIndex(gather, Hdr::Trace, m_headers->column_name(c), 6));
    auto stack = array_get("Stack");
    if (mix >= 1) stack = stack_smooth(stack, mix);
    auto samples = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(m_samplesPerTrace));
    for (int32_t i = 0; i < m_traceCount; ++i) {
        // Should the array be smaller than the counts, its last row and last sample are repeated
        // rather than read past.
        const int32_t row = std::min(i, stack->length1 - 1);
        for (int32_t k = 0; k < m_samplesPerTrace; ++k)
            samples->m_data[k] = stack->m_data[row][std::min(k, stack->length2 - 1)];
        // The samples were written straight through `m_data`, so the flag has to say that extremes
        // found earlier no longer hold.
        samples->minmax_stale = true;
        const auto trace = gather->newTrace();
        trace->setSampleArray(samples);
        for (size_t c = 0; c < slots.size(); ++c)
            trace->setHeader(slots[c], m_headers->column_at(static_cast<int32_t>(c))->getDouble(static_cast<uint64_t>(i)));
    }
    return gather;
}

// The mean of the squared samples over the whole array, bins without traces included: samples 1,
// 1, 0 and 2 give 6 / 4 = 1.5. The array has at least one cell, so the divisor is not 0.
double Profile_Stack_New::stack_power()
{
    const auto stack = array_get("Stack");
    double sum = 0.0;
    for (int32_t i = 0; i < stack->length1; ++i)
        for (int32_t j = 0; j < stack->length2; ++j) sum += static_cast<double>(stack->m_data[i][j]) * stack->m_data[i][j];
    return sum / (static_cast<double>(stack->length1) * stack->length2);
}

// Scales each trace so that its absolute samples add up to 1000: 1, -3, 0 add up to 4 and become
// 250, -750, 0. This evens out differences in strength between bins; the stack passed in is not
// changed.
std::shared_ptr<Array_Float_2D> Profile_Stack_New::stack_normalise(const std::shared_ptr<Array_Float_2D>& stack)
{
    auto out = std::make_shared<Array_Float_2D>(atLeastOne(m_traceCount), atLeastOne(m_samplesPerTrace));
    if (!stack) return out;
    const auto fold = m_headers->column(Hdr::Fold);
    // Limited by the stack passed in as well, which need not have this one's size.
    const int32_t rows = std::min(m_traceCount, stack->length1);
    const int32_t samples = std::min(m_samplesPerTrace, stack->length2);
    for (int32_t j = 0; j < rows; ++j) {
        const double w = fold->getDouble(static_cast<uint64_t>(j));
        double sum = 0.0;
        for (int32_t k = 0; k < samples; ++k) sum += std::fabs(stack->m_data[j][k]);
        // Bins without fold are left out, and so are silent ones, whose scale would divide by 0 or
        // blow up rounding noise.
        if (w < 0.5 || sum < 1e-8) continue;
        const float scale = static_cast<float>(1000.0 / sum);
        for (int32_t k = 0; k < samples; ++k) out->m_data[j][k] = scale * stack->m_data[j][k];
    }
    out->minmax_stale = true;
    return out;
}

// Averages each bin with up to `mix` neighbours on either side, weighted by fold, and normalises
// before and after. The first pass keeps strong bins from drowning weak ones. The second brings
// the averages back to a common level and, through its fold test, leaves out bins that have no
// traces of their own although their neighbours reached into them.
std::shared_ptr<Array_Float_2D> Profile_Stack_New::stack_smooth(const std::shared_ptr<Array_Float_2D>& stack,
                                                                int32_t mix)
{
    const auto n = stack_normalise(stack);
    auto m = std::make_shared<Array_Float_2D>(n->length1, n->length2);
    const auto fold = m_headers->column(Hdr::Fold);
    std::vector<double> w(static_cast<size_t>(m_traceCount));
    for (int32_t j = 0; j < m_traceCount; ++j) w[static_cast<size_t>(j)] = fold->getDouble(static_cast<uint64_t>(j));
    std::vector<double> sum(static_cast<size_t>(m_samplesPerTrace));
    for (int64_t i = 0; i < m_traceCount; ++i) {
        // The window is clipped at the ends of the line: with `mix` 2, bin 0 averages bins 0 to 2.
        // In 64 bits `i + mix` cannot overflow.
        const int64_t lo = std::max<int64_t>(0, i - mix);
        const int64_t hi = std::min<int64_t>(m_traceCount - 1, i + mix);
        std::fill(sum.begin(), sum.end(), 0.0);
        // The tiny start value avoids a division by 0 when no bin in the window has fold. Two bins
        // a and b of fold 1 and 3 average to (a + 3b) / 4.
        double weights = 1e-10;
        for (int64_t j = lo; j <= hi; ++j) {
            const double wj = w[static_cast<size_t>(j)];
            weights += wj;
            for (int32_t k = 0; k < m_samplesPerTrace; ++k) sum[static_cast<size_t>(k)] += n->m_data[j][k] * wj;
        }
        for (int32_t k = 0; k < m_samplesPerTrace; ++k)
            m->m_data[i][k] = static_cast<float>(sum[static_cast<size_t>(k)] / weights);
    }
    m->minmax_stale = true;
    return stack_normalise(m);
}

// ============================================================================
// Profile_Stack_New: stacking
// ============================================================================

void Profile_Stack_New::gather_add()
{
    // Works on the stack's own copy of the gather and adds to this stack's own sums and counters,
    // which lets `stacks_add_gather` run one such call per stack at the same time.
    if (!m_gather || m_gather->traceCount() == 0) return;
    // Only the creating constructor allocates the sums, so their absence marks a stack that was
    // opened from disk or refused.
    if (!m_sums) {
        if (!m_skipSaid) VELMORA_REPORT("Profile_Stack_New " + m_name + ": an opened stack cannot stack");
        m_skipSaid = true;
        return;
    }
    const auto& gather = m_gather;
    const int32_t hX = GatherDictionary::findIndex(gather, Hdr::Trace, Hdr::CdpX, 6);
    const int32_t hY = GatherDictionary::findIndex(gather, Hdr::Trace, Hdr::CdpY, 6);
    const int32_t hOffset = GatherDictionary::findIndex(gather, Hdr::Trace, Hdr::Offset, 6);
    const int32_t hShotRow = GatherDictionary::findIndex(gather, Hdr::Shot, Hdr::ShotRow, 1);
    const int32_t hStationRow = GatherDictionary::findIndex(gather, Hdr::Station, Hdr::StationRow, 1);
    CubicArrayInterpolator1D interpolator;
    auto work = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(m_samplesPerTrace));
    const double r2 = m_radius * m_radius;
    const double* binX = m_bin_x->m_data;
    const double* binY = m_bin_y->m_data;
    // Without statics the row count is 0 and the range test below turns away the traces, so a
    // stack without a solution gets nothing instead of unshifted traces.
    const int64_t shotRows = m_shotStatics ? static_cast<int64_t>(m_shotStatics->length) : 0;
    const int64_t stationRows = m_stationStatics ? static_cast<int64_t>(m_stationStatics->length) : 0;
    bool good = false;
    const int32_t n = gather->traceCount();
    for (int32_t j = 0; j < n; ++j) {
        const std::shared_ptr<Trace> trace = gather->getTrace(j, false);
        const double x = trace->getHeader(hX);
        const double y = trace->getHeader(hY);
        const double h = trace->getHeader(hOffset);
        // Null until the trace meets its first bin. The correction depends on the trace alone, so
        // it is computed once and shared by the bins in reach, and a trace near no bin costs only
        // the distance tests.
        const float* corrected = nullptr;
        for (int32_t k = 0; k < m_traceCount; ++k) {
            ++m_binTests;
            const double dy = y - binY[k];
            const double dx = x - binX[k];
            // Strict, and negated so that a NaN coordinate counts as out of reach.
            if (!(r2 > dy * dy + dx * dx)) continue;
            if (!corrected) {
                const int32_t shotRow = trace->getHeaderInt(hShotRow);
                const int32_t stationRow = trace->getHeaderInt(hStationRow);
                const auto samples = trace->getSamples();
                // The rows index the statics arrays directly, hence the range test before they are
                // used; four samples are what the cubic interpolation needs.
                if (shotRow < 0 || shotRow >= shotRows || stationRow < 0 || stationRow >= stationRows || !samples ||
                    samples->length < 4) {
                    ++m_skippedTraces;
                    if (!m_skipSaid)
                        VELMORA_REPORT("Profile_Stack_New " + m_name + ": traces without statics (shot row " +
                                       std::to_string(shotRow) + ", station row " + std::to_string(stationRow) +
                                       ") or of fewer than 4 samples are skipped");
                    m_skipSaid = true;
                    // The trace would fail in the same way at each further bin, so it is given up
                    // here and counted once.
                    break;
                }
                const float s = m_stationStatics->m_data[stationRow] + m_shotStatics->m_data[shotRow];
                MaximumTotalStatic = std::max(s, MaximumTotalStatic);
                MinimumTotalStatic = std::min(s, MinimumTotalStatic);
                m_staticCount += 1.0;
                m_staticSum += std::fabs(s);
                // The total static serves as the time of the first sample: a positive value moves
                // the trace later, a negative one earlier. `work` then holds it on the stack's own
                // axis, which starts at 0.
                interpolator.set_array(samples, s, trace->m_sampleInterval);
                interpolator.fill_array(work, 0.0f, m_sampleInterval);
                // Velocity is taken at the trace's own position, not at the bin centre, which is
                // what allows the result to be reused for several bins.
                const auto velocity = m_velocity->function_at(x, y);
                m_moveout->compute_v(true, static_cast<float>(h), velocity);
                m_moveout->apply(work, 0.0f, m_sampleInterval, kStretchMutePercent);
                // Points into `m_moveout`, whose next `apply` may replace these samples. That
                // comes only with a later trace, for which the pointer starts from null again.
                corrected = m_moveout->m_corrected->m_data;
            }
            ++FoldMap[k];
            double* sum = m_sums->m_data[k];
            for (int32_t i = 0; i < m_samplesPerTrace; ++i) sum[i] += corrected[i];
            // A trace has weight 1 in each bin it reaches, so one within reach of three bins also
            // counts three times in `TotalStackedTraces`.
            m_fold->m_data[k] += 1.0;
            ++TotalStackedTraces;
            good = true;
        }
    }
    // A gather is good once one of its traces has reached a bin.
    if (good) ++NumGoodGathers;
    else ++NumBadGathers;
}

// Turns the sums of `gather_add` into the mean trace of each bin. Without sums there is nothing to
// write, so the answer after the report is true: no save has failed.
bool Profile_Stack_New::finish()
{
    if (!m_sums) {
        VELMORA_REPORT("Profile_Stack_New " + m_name + ": nothing stacked to finish");
        return true;
    }
    const auto stack = array_get("Stack");
    const auto fold = m_headers->column_at(m_headers->column_add(Hdr::Fold, ColumnType::Int32));
    const auto distance = m_headers->column_at(m_headers->column_add(Hdr::Distance, ColumnType::Double));
    for (int32_t i = 0; i < m_traceCount; ++i) {
        // An empty bin still has its fold of 1e-8, raised here to 1e-7. Its sums are 0, so its
        // trace becomes 0 and its fold is stored as 0.
        const double f = std::max(m_fold->m_data[i], 1e-7);
        for (int32_t j = 0; j < m_samplesPerTrace; ++j) stack->m_data[i][j] = static_cast<float>(m_sums->m_data[i][j] / f);
        fold->setInt32(static_cast<uint64_t>(i), static_cast<int32_t>(f));
        distance->setDouble(static_cast<uint64_t>(i), i * m_bin_spacing);
    }
    stack->minmax_stale = true;
    // AvgStatic is a mean of magnitudes: statics of -10 and 10 print 10, not 0.
    std::cout << "Profile_Stack_New::finish() "
              << " m_name " << m_name << "     NumBadGathers " << NumBadGathers << "     NumGoodGathers "
              << NumGoodGathers << " TotalStackedTraces " << TotalStackedTraces << " MinimumTotalStatic "
              << MinimumTotalStatic << " MaximumTotalStatic " << MaximumTotalStatic << " AvgStatic "
              << m_staticSum / m_staticCount << std::endl;
    std::cout << "   Profile_Stack_New::finish() "
              << " FoldMap.size() " << FoldMap.size() << " of " << m_traceCount << std::endl;
    if (m_skippedTraces > 0)
        std::cout << "   Profile_Stack_New::finish() "
                  << " skipped traces " << m_skippedTraces << std::endl;
    // Replaces the files written at construction, which held no arrays yet.
    return save();
}

// ============================================================================
// Profile_New
// ============================================================================

void Profile_New::files_set(const RootPath& folder)
{
    m_stacksPath = folder.child("Stacks");
    m_optionsPath = folder.child("options.store");
}

Profile_New::Profile_New(const std::string& name, const RootPath& folder) : m_name(name), m_path(folder)
{
    files_set(folder);
    VelmoraFileSystem& files = VelmoraFileSystem::instance();
    // Made for the stacks to come; their saves report a folder that is
    // missing.
    if (!files.dir_exists(m_stacksPath)) static_cast<void>(files.dir_create(m_stacksPath));
    if (files.file_exists(m_optionsPath)) {
        m_options = files.dataStore_read(m_optionsPath);
    } else {
        VELMORA_REPORT("Profile_New " + m_path.text() + ": no options.store, the default line is used");
    }
    // Covers a missing file as well as one that gave no store, so the lookups below have an object
    // to ask.
    if (!m_options) m_options = std::make_shared<DataStore>();
    // Profiles drawn in the window keep their line under "Line"; those the
    // profile job makes from a grid keep the centres of their first and last
    // bin (StartX, StartY, EndX, EndY).
    const bool ends = m_options->value_exists("StartX") && m_options->value_exists("StartY") &&
                      m_options->value_exists("EndX") && m_options->value_exists("EndY");
    // A stored "Line" wins; the end values count only when it is absent and the four of them are
    // there.
    if (!m_options->buffer_exists("Line") && ends) {
        // NaN as the fallback lets the finite test catch an end that is present but does not read
        // as a number.
        const double none = std::nan("");
        const double x1 = m_options->value_get_double("StartX", none), y1 = m_options->value_get_double("StartY", none);
        const double x2 = m_options->value_get_double("EndX", none), y2 = m_options->value_get_double("EndY", none);
        if (std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2)) {
            m_line = std::make_shared<Line>(x1, y1, x2, y2);
            return;
        }
        VELMORA_REPORT("Profile_New " + m_path.text() + ": the line's ends do not read, the default line is used");
    }
    // Reached with a stored line and also without a usable one, in which case the default line is
    // the answer.
    m_line = m_options->line_get("Line");
}

// Sets up the members only. The writing is left to `create`, which can answer a failure with null.
Profile_New::Profile_New(const std::string& name, const RootPath& folder, double x1, double y1, double x2,
                         double y2)
    : m_name(name), m_path(folder)
{
    files_set(folder);
    m_line = std::make_shared<Line>(x1, y1, x2, y2);
    m_options = std::make_shared<DataStore>();
    m_options->line_set("Line", m_line);
}

std::shared_ptr<Profile_New> Profile_New::create(const std::string& name, const RootPath& folder, double x1,
                                                 double y1, double x2, double y2)
{
    std::shared_ptr<Profile_New> profile(new Profile_New(name, folder, x1, y1, x2, y2));
    VelmoraFileSystem& files = VelmoraFileSystem::instance();
    // The options are saved only after the folder was made. When the save fails, the folder stays
    // on disk although the caller gets null.
    if (!files.dir_create(profile->m_stacksPath) || !files.dataStore_save(profile->m_optionsPath, profile->m_options))
        return nullptr;
    return profile;
}

Profile_New::~Profile_New() = default;

// Opens the stack anew from disk at each call, so the result is a separate object from those in
// `m_stacks` and shows them only as last saved.
std::shared_ptr<Profile_Stack_New> Profile_New::stack_get(const std::string& stackName)
{
    if (stackName.size() < 2) {
        std::cout << "Profile_New::stack_get BAD NAME " << m_name << std::endl;
        return nullptr;
    }
    if (!path_name_valid(stackName)) {
        VELMORA_REPORT("Profile_New::stack_get " + m_name + ": refused stack name " + name_printable(stackName));
        return nullptr;
    }
    return std::make_shared<Profile_Stack_New>(stackName, m_stacksPath.child(stackName));
}

bool Profile_New::stacks_create(const std::map<std::string, std::shared_ptr<Statics_Entry>>& solutions,
                                const RootPath& velocityPickFile, const std::string& prefix, double binSpacing,
                                double radius, double sampleInterval, double maxTime)
{
    // The narrowed interval is the one tested and stored, so a value too small for a float becomes
    // 0 and is refused. A maximum time of 3 at an interval of 0.004 gives about 750.5, cut to 750
    // samples.
    const float interval = static_cast<float>(sampleInterval);
    const double samples = maxTime / interval + 0.5;
    if (!path_name_valid(prefix) || !(binSpacing > 0.0) || !(interval > 0.0) || !(samples >= 4.0) ||
        !(samples < 2e9)) {
        VELMORA_REPORT("Profile_New::stacks_create " + m_name + ": refused, prefix " + name_printable(prefix) +
                       ", bin spacing " + std::to_string(binSpacing) + ", sample interval " +
                       std::to_string(sampleInterval) + ", maximum time " + std::to_string(maxTime));
        return false;
    }
    m_velocityPickFile = velocityPickFile;
    m_sampleInterval = interval;
    m_samplesPerTrace = static_cast<int32_t>(samples);
    VelmoraFileSystem& files = VelmoraFileSystem::instance();
    for (const auto& [solution, entry] : solutions) {
        // Solution "A" under the prefix "Final" is stored as "Final___A".
        const std::string stackName = prefix + "___" + solution;
        // The joined name is tested again, because the solution's part has not been looked at yet.
        // An unusable one drops only its own stack.
        if (!path_name_valid(stackName)) {
            VELMORA_REPORT("Profile_New::stacks_create " + m_name + ": refused stack name " +
                           name_printable(stackName));
            continue;
        }
        const RootPath folder = m_stacksPath.child(stackName);
        // A folder that cannot be made fails the stack's saves, which report
        // it.
        if (!files.dir_exists(folder)) static_cast<void>(files.dir_create(folder));
        auto stack = std::make_shared<Profile_Stack_New>(stackName, folder, m_line, binSpacing, radius,
                                                         m_samplesPerTrace, m_sampleInterval);
        // The geometry refuses all stacks alike, and a disk that took no
        // stack takes no other: once is enough.
        if (!stack->m_created) return false;
        // A null entry leaves the statics unset, and `gather_add` then skips the traces in reach
        // of that stack's bins.
        if (entry) {
            stack->m_shotStatics = entry->m_shotValues;
            stack->m_stationStatics = entry->m_stationValues;
        }
        // Has to follow the construction, which creates the collection, and come before the first
        // gather, whose moveout needs the velocities.
        stack->m_picks->read(velocityPickFile);
        m_stacks.push_back(stack);
    }
    return true;
}

// Returns only when each stack has taken the gather, so the caller may replace `m_gather`
// afterwards.
void Profile_New::stacks_add_gather()
{
    if (!m_gather || m_gather->traceCount() == 0) return;
    std::vector<std::thread> threads;
    for (const auto& stack : m_stacks) {
        // Copied in the calling thread before this stack's own thread starts, so no two stacks
        // work on the same gather object.
        stack->m_gather = m_gather->copy();
        // Each copy is released by its own thread once stacked.
        const auto stackAndRelease = [stack]() {
            stack->gather_add();
            stack->m_gather.reset();
        };
        try {
            // A thread that cannot start leaves the list as it was, so those already running are
            // still joined below.
            threads.emplace_back(stackAndRelease);
        } catch (const std::system_error& e) {
            VELMORA_REPORT("Profile_New::stacks_add_gather: a stack thread could not start (" + std::string(e.what()) +
                           "), " + stack->m_name + " is stacked here");
            stackAndRelease();
        }
    }
    // Needed before the list goes out of scope, as destroying a std::thread that is still joinable
    // terminates the program.
    for (auto& thread : threads) thread.join();
    ++m_gathersProcessed;
}

}  // namespace Tarnwick
