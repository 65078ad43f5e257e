/*
 * Takes the gathers of an import through filtering, decimation, resampling and numbering, and
 * collects shot and station geometry and ray coverage on the way to a derived builder's storage.
 * `geometry_from_gathers` narrows a gather and passes it, directly or through the accumulator, to
 * `trace_table_from_gathers`, which ends in the virtual `handle_gather`. `finish_information` then
 * drains what is still buffered and calls the virtual save steps in a fixed order, the information
 * record last. `m_refused` is the stop flag shared with the derived builders: once it is set, the
 * intake and the finishing sequence return at once.
 */
#include "data/ProgramLogic/dataset_builder.h"

#include "data/Gather/gather.h"
#include "data/Gather/gather_accumulator.h"
#include "data/Gather/gather_iterator.h"
#include "data/Gather/tools_gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/arrayinterpolator1d.h"
#include "data/Shared/bounds.h"
#include "data/Shared/cruderaycoverage.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/geometryextraction.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <system_error>
#include <thread>

namespace Tarnwick {

namespace {

const char* kSource = "data/ProgramLogic/dataset_builder";

// Compared with ==, so a coordinate counts as missing only when it holds exactly this value.
constexpr double kMissingCoordinate = -9999.0;

// Reads the clock once and uses that reading both as the end of this interval and as the start of
// the next, so successive calls leave no time uncounted between them.
int64_t microsSince(std::chrono::steady_clock::time_point& stopwatch)
{
    const auto now = std::chrono::steady_clock::now();
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(now - stopwatch).count();
    stopwatch = now;
    return us;
}

}  // namespace

// A refused name does not throw. It leaves `m_refused` set and `m_place` naming nothing, so a
// derived constructor has to test `m_refused` before it claims a file or folder. The extractions
// and coverage objects exist either way.
Dataset_Builder::Dataset_Builder(int32_t marine, int32_t marinePointBase, double marineCellSize,
                                 const RootPath& path, const std::string& plane, const std::string& units,
                                 bool includeSeismic, double gridSize)
    : m_stopwatch(std::chrono::steady_clock::now()), m_units(units), m_plane(plane), m_planeIDColumn(plane + "ID"),
      m_hasSeismic(includeSeismic ? 1 : 0), m_shotExtraction(std::make_shared<GeometryExtraction>(Hdr::Shot)),
      m_stationExtraction(std::make_shared<GeometryExtraction>(Hdr::Station)), m_gridSize(gridSize),
      m_marine(marine), m_marinePointBase(marinePointBase), m_marineCellSize(marineCellSize)
{
    // A grid size of 40 gives 3 * 40 = 120, and 10 gives the floor of 50. NaN also gives 50,
    // because std::max keeps its first argument when the comparison is false; an infinite size
    // passes std::max and is caught by the isfinite test.
    const double cell = std::max(50.0, 3.0 * gridSize);
    m_coverage = std::make_shared<CrudeRayCoverage>(std::isfinite(cell) ? cell : 50.0);
    // One coverage builder per thread, so that `flush_rays` can run them side by side without a
    // lock. They take their bin size from `m_coverage`, into which they are merged at the end.
    m_threadCount = coverage_thread_count(hardware_thread_count());
    for (int32_t i = 0; i < m_threadCount; ++i)
        m_coverageBuilders.push_back(std::make_shared<CrudeRayCoverage_Builder>(m_coverage->binSize()));

    // The name becomes a path component under the data root's dataset
    // folders: one component, never a way out of them. A path that names
    // nothing (its name refused where it was grown) has no name to build
    // under.
    const std::string name = path.valid() ? path.name() : std::string();
    if (!path_name_valid(name)) {
        // What the job that builds it says of its failure: the name as the
        // path ends, and why the name check refuses it.
        const std::string why = path_name_refusal(name);
        m_writeFailure = "bad dataset name: \"" + name_printable(name) + "\"" + (why.empty() ? "" : ": " + why);
        VELMORA_REPORT("Dataset_Builder: " + m_writeFailure);
        m_refused = true;
        return;
    }
    m_place = path;
}

Dataset_Builder::~Dataset_Builder() = default;

// A count of 0 becomes 2, 8 stays 8 and 64 becomes 16. The clamp is done on unsigned values,
// before the cast to a signed count.
int32_t Dataset_Builder::coverage_thread_count(unsigned hardwareThreads)
{
    return static_cast<int32_t>(
        std::clamp(hardwareThreads, static_cast<unsigned>(kMinThreads), static_cast<unsigned>(kMaxThreads)));
}

void Dataset_Builder::timing_add(const std::string& label) { m_timings[label] += microsSince(m_stopwatch); }

// Messages are matched by their whole text, so one that carries a changing ID, path or reason
// counts as new whenever that part changes.
void Dataset_Builder::report_once(const std::string& message)
{
    if (std::find(m_reported.begin(), m_reported.end(), message) != m_reported.end()) return;
    m_reported.push_back(message);
    VELMORA_REPORT(message);
}

// The trace count and the console line are kept for each such gather; only the error report is
// limited to the first.
void Dataset_Builder::report_unstored(int64_t id, int64_t traces)
{
    m_tracesUnsampled += traces;
    // Once per build: every gather of an import without its plane's ID
    // header would otherwise report on its own.
    std::cout << "Dataset_Builder::handle_gather " << " no blob for gather ID " << id << std::endl;
    // A fixed key is remembered instead of the message, since the message holds the gather's ID
    // and would look new for each gather.
    if (std::find(m_reported.begin(), m_reported.end(), "unstored") != m_reported.end()) return;
    m_reported.push_back("unstored");
    VELMORA_REPORT("Dataset_Builder::handle_gather: the gather of ID " + std::to_string(id) +
                   " has no " + m_planeIDColumn + " header; its samples are not stored, its trace rows are");
}

// ---- the intake ---------------------------------------------------------------------

void Dataset_Builder::geometry_from_gathers(const std::shared_ptr<Gather>& input)
{
    if (!input || m_refused) return;
    std::shared_ptr<Gather> gather = input;
    // Counted before anything is dropped, so that read = outside the rectangle + decimated + kept
    // holds after each gather. With 100 read, 20 outside and 60 decimated, 20 are kept.
    m_tracesRead += gather->traceCount();
    if (m_rectangle) {
        const int32_t before = gather->traceCount();
        // Both ends of a trace have to lie in the rectangle. The ranges are applied in place, so
        // the caller's gather loses the traces too.
        for (const char* side : {Hdr::Shot, Hdr::Station}) {
            gather->keepHeaderRange(side, Hdr::Easting, m_rectangleMinEasting, m_rectangleMaxEasting);
            gather->keepHeaderRange(side, Hdr::Northing, m_rectangleMinNorthing, m_rectangleMaxNorthing);
        }
        m_tracesOutsideRectangle += before - gather->traceCount();
        if (gather->traceCount() == 0) return;
    }
    const int32_t undecimated = gather->traceCount();
    // With `m_regularDecimation` set, mode 1 goes through `subset_Every` even at step 1. The
    // std::max turns a step of 0 or less into 1.
    if (m_decimationMode == 1 && (m_regularDecimation || m_decimationStep > 1)) {
        gather = gather->subset_Every(std::max(1, m_decimationStep));
    } else if (m_decimationMode == 2) {
        // Mode 2 thins by the opposite side: gathers ordered by shot are decimated through the
        // station extraction, and any other plane through the shot extraction.
        const auto& other = m_plane == Hdr::Shot ? m_stationExtraction : m_shotExtraction;
        gather = other->decimate(gather, m_decimationStep);
    }
    // Decimation may give back null, which counts as all of the traces dropped.
    m_tracesDecimated += undecimated - (gather ? gather->traceCount() : 0);
    if (!gather || gather->traceCount() == 0) return;
    m_tracesKept += gather->traceCount();
    // Has to come before `trace_table_from_gathers`, where the extractions and the offsets read
    // the station positions.
    if (m_marine) Tools_Gather::snap_stations_to_grid(gather, m_marinePointBase, m_marineCellSize);

    if (m_accumulate) {
        // The accumulator is made with the first gather that gets this far, and
        // `m_accumulationTable` is handed over only then, so the option must be set before the
        // intake starts.
        if (!m_accumulator) {
            m_accumulator = std::make_shared<Gather_Accumulator>();
            m_accumulator->m_groupTable = m_accumulationTable;
        }
        m_accumulator->add(gather);
        while (m_accumulator->ready(false)) trace_table_from_gathers(m_accumulator->m_last);
    } else {
        trace_table_from_gathers(gather);
    }
}

// All checks come before the first trace is touched, which is what lets a false result leave the
// gather unchanged. A null or empty gather counts as success. The first trace's interval picks the
// method for the whole gather.
bool Dataset_Builder::resample_gather(const std::shared_ptr<Gather>& gather, double interval, double length)
{
    if (!gather || gather->traceCount() == 0) return true;
    Gather& g = *gather;
    const float inputInterval = g.getTrace(0, false)->m_sampleInterval;
    const float c = static_cast<float>(interval);
    // The added 0.5 makes the later truncation round to nearest: 2000 ms at 4 ms gives 500.5, so
    // 500 samples. The tests below are written as negated comparisons so that NaN fails them as
    // well, and they bound the value before it is cast to an integer.
    const double samples = length / interval + 0.5;
    if (!(interval > 0.0) || !(samples >= 1.0) || samples > Gather::kMaxSamplesPerTrace) return false;
    if (!(inputInterval > 0.0f) || !std::isfinite(inputInterval)) return false;
    const auto e = static_cast<int32_t>(samples);
    // Output over input, with a tolerance of 0.01: 4 ms from 4 ms is 1 and copies, 4 ms from 2 ms
    // is 2 and averages, 4 ms from 1 ms is 4 and interpolates.
    const float ratio = c / inputInterval;
    const bool same = std::fabs(ratio - 1.0f) < 0.01f;
    const bool twice = !same && std::fabs(ratio - 2.0f) < 0.01f;
    const auto n = static_cast<uint64_t>(e);
    for (int32_t i = 0; i < g.traceCount(); ++i) {
        Trace& t = *g.getTrace(i, false);
        // The working samples: the delay removal and other time operations
        // change those.
        const std::shared_ptr<Array_Float_1D> input = t.getSamples();
        const uint64_t available = input ? input->length : 0;
        const float* in = input ? input->m_data : nullptr;
        if (same && t.m_polarity != -1) {
            // Straight into the stored samples, as setSampleArray of the
            // copy below would store them.
            std::shared_ptr<Array_Float_1D>& stored = t.m_samples;
            // A stored array of another length is replaced, not resized. `input` still holds a
            // reference to the array that `in` points into, so the pointer stays valid for the
            // copy.
            if (!stored || stored->length != n) stored = std::make_shared<Array_Float_1D>(n, Array_Float_1D::Unset{});
            const uint64_t k = std::min(n, available);
            // The working samples may be the stored array itself, in which case nothing needs
            // copying. With 400 samples available and 500 wanted, 400 are kept and the fill zeroes
            // the last 100.
            if (k && stored->m_data != in) std::memmove(stored->m_data, in, k * sizeof(float));
            std::fill(stored->m_data + k, stored->m_data + n, 0.0f);
            stored->minmax_stale = true;
            t.prepareSamples();
            t.m_startTime = 0.0f;
            t.m_sampleInterval = c;
            continue;
        }
        auto out = std::make_shared<Array_Float_1D>(n);
        float* o = out->m_data;
        if (same) {
            if (available) std::memcpy(o, in, std::min(n, available) * sizeof(float));
        } else if (twice) {
            // Output sample k is centred on input sample 2k: k = 3 gives 0.25 * in[5] + 0.5 *
            // in[6] + 0.25 * in[7]. A neighbour outside the input adds nothing, so k = 0 uses only
            // in[0] and in[1], and samples wholly past the end become 0.
            for (uint64_t k = 0; k < n; ++k) {
                const uint64_t m = 2 * k;
                float v = 0.0f;
                if (m >= 1 && m - 1 < available) v += 0.25f * in[m - 1];
                if (m < available) v += 0.5f * in[m];
                if (m + 1 < available) v += 0.25f * in[m + 1];
                o[k] = v;
            }
        } else if (available > 0) {
            CubicArrayInterpolator1D interpolator;
            // The input is placed at its own start time plus shift, while the output grid starts
            // at 0, so the offset is taken up by the interpolation before the start time is reset
            // below.
            interpolator.set_array(input, t.m_startTime + t.m_timeShift, t.m_sampleInterval);
            interpolator.fill_array(out, 0.0f, c);
        }
        // Stored with the polarity taken off again, so that it is applied
        // once.
        if (t.m_polarity == -1)
            t.storeWorkingSamples(out);
        else
            t.setSampleArray(out);
        t.m_startTime = 0.0f;
        t.m_sampleInterval = c;
    }
    g.m_sampleInterval = c;
    g.m_samplesPerTrace = e;
    g.m_startTime = 0.0f;
    return true;
}

void Dataset_Builder::trace_table_from_gathers(const std::shared_ptr<Gather>& gather)
{
    if (!gather || m_refused || gather->traceCount() == 0) return;
    Gather& g = *gather;
    // A delay of 0.3 or less is left in the data. The shift comes before the resampling, which
    // sets the start times to 0.
    if (m_recordingDelay > 0.3) Tools_Gather::shift_start_time(gather, static_cast<float>(m_recordingDelay));
    for (const char* side : {Hdr::Shot, Hdr::Station})
        if (g.headerExists(side, "PointDepth")) g.headerCopy(side, "PointDepth", side, Hdr::Depth);
    // A start of 0 with a step of 0 gives each trace the same value, so all of them begin as not
    // killed.
    g.headerSetSequence(Hdr::Trace, Hdr::Killed, 0, 0);
    // Done before the geometry and the numbering, so a gather left out here adds no points and
    // uses up no counter values.
    if (m_hasSeismic && !resample_gather(gather, m_outputSampleInterval, m_outputLength)) {
        // A gather of no usable sampling is left out whole.
        m_tracesUnsampled += g.traceCount();
        report_once("Dataset_Builder: gathers whose sample interval or output sampling gives no usable sample "
                    "count are not stored");
        return;
    }

    m_shotExtraction->addGather(gather, false);
    m_stationExtraction->addGather(gather, false);
    Tools_Gather::computeOffsetAndAzimuth(gather, false);

    // The first trace's ID stands for the whole gather, so the traces handed in together should
    // belong to one gather of the plane.
    const int64_t id =
        g.headerExists(Hdr::Trace, m_planeIDColumn) ? g.getHeaderInt64(0, Hdr::Trace, m_planeIDColumn) : kNoID;
    // Numbers run on across gathers: 48 traces and then 24 get 0 to 47 and 48 to 71, and the next
    // gather starts at 72.
    g.headerSetSequence(Hdr::Trace, Hdr::Counter, m_nextCounter, 1);
    m_nextCounter += g.traceCount();
    m_intakeMicro += microsSince(m_stopwatch);

    // The storage step restarts the stopwatch for its own timings.
    const auto storageStart = std::chrono::steady_clock::now();
    handle_gather(id, gather);
    m_stopwatch = storageStart;
    m_storageMicro += microsSince(m_stopwatch);

    if (m_coverageThreads) add_rays(gather);
    m_coverageMicro += microsSince(m_stopwatch);
}

void Dataset_Builder::add_rays(const std::shared_ptr<Gather>& gather)
{
    const auto builders = static_cast<int32_t>(m_coverageBuilders.size());
    if (builders == 0) return;
    Gather_Iterator it(gather);
    while (it.next()) {
        // A trace without coordinates would add a ray at the missing value.
        if (it.m_shotEasting == kMissingCoordinate || it.m_shotNorthing == kMissingCoordinate ||
            it.m_stationEasting == kMissingCoordinate || it.m_stationNorthing == kMissingCoordinate)
            continue;
        // Rays are dealt out by trace position: with 4 builders, position 6 goes to builder 2. The
        // batch limit is tested once per gather, so a large gather can overshoot it.
        m_coverageBuilders[static_cast<size_t>(it.m_position % builders)]->append(
            it.m_shotEasting, it.m_shotNorthing, it.m_stationEasting, it.m_stationNorthing);
        ++m_pendingRays;
    }
    // Each builder adds its rays in the order they came, so when they are
    // added does not change the coverage.
    if (m_pendingRays >= kRayBatch) flush_rays();
}

// Each thread works on one builder only and is joined before the return, so the intake can append
// again without locking.
void Dataset_Builder::flush_rays()
{
    if (m_pendingRays == 0) return;
    m_pendingRays = 0;
    std::vector<std::thread> threads;
    // With the room reserved, `emplace_back` does not reallocate while threads are running.
    threads.reserve(m_coverageBuilders.size());
    for (const auto& builder : m_coverageBuilders) {
        CrudeRayCoverage_Builder* b = builder.get();
        try {
            threads.emplace_back([b] { b->flush(); });
        } catch (const std::system_error&) {
            // Its share is added here, on the calling thread.
            report_once("Dataset_Builder: a coverage thread could not start; going on with fewer");
            b->flush();
        }
    }
    for (auto& thread : threads) thread.join();
}

// ---- the finishing sequence ----------------------------------------------------------

void Dataset_Builder::finish_information()
{
    if (m_refused) return;
    // Asking with true lets out the groups still held back at the end of the input. They go
    // through `handle_gather`, so this must come before the storage is flushed.
    if (m_accumulate && m_accumulator)
        while (m_accumulator->ready(true)) trace_table_from_gathers(m_accumulator->m_last);
    save_picks_only();
    m_shotExtraction->finalize();
    m_stationExtraction->finalize();

    const auto stations = m_stationExtraction->table();
    if (stations && stations->row_count() > 0 && stations->column_exists(Hdr::LineNumber)) {
        const auto lines = stations->column_range(Hdr::LineNumber, true);
        if (lines && lines->valid) {
            std::cout << "SeismicDatasetBuilder::finish() dp " << lines->max - 1.0 << std::endl;
            std::cout << "SeismicDatasetBuilder::finish() dn " << 1.0 - lines->min << std::endl;
            if (std::fabs(1.0 - lines->min) < 0.5 && std::fabs(lines->max - 1.0) < 0.5) {
                std::cout << "SeismicDatasetBuilder::finish() create_line_numbers " << std::endl;
                GeometryTable::create_line_numbers(stations);
                stations->column_printrange(Hdr::LineNumber);
            }
        }
    }
    save_trace_tables();
    // Rays short of a full batch are still buffered here and would be missing from the merged
    // coverage without this flush.
    flush_rays();
    for (const auto& builder : m_coverageBuilders) m_coverage->merge(builder->m_coverage);
    save_coverage();

    // Built last, when `m_traceCount` covers the drained groups too. Both derived builders take a
    // saved record as the sign that the dataset is whole.
    auto info = std::make_shared<DataStore>();
    info->value_set_int64("TraceCount", m_traceCount);
    info->value_set_bool("HasSeismic", m_hasSeismic != 0);
    info->value_set("Order", m_plane);
    info->value_set("Units", m_units);
    info->value_set_double("SampleInterval", m_outputSampleInterval);
    // Only the exact text "Feet" selects 5000; any other unit text gets 1500.
    info->value_set_double("WaterVelocity", m_units == "Feet" ? 5000.0 : 1500.0);
    info->value_set_double("RecordingSystemDelay", m_recordingDelay);
    for (const auto& [key, value] : m_extraInformation) info->value_set(key, value);
    save_information(info);
}

}  // namespace Tarnwick
