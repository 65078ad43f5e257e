/*
 * Measures amplitude and pre-break noise of the traces in a merge and stores averages and maxima
 * per shot and per station. run() reads the gathers twice: the first pass finds the mean
 * amplitude, which sets the range of the amplitude histogram, and the second fills the histograms.
 * Both passes update the same two maps of entries, keyed by shot and station ID, which are reset
 * at the start of a pass. Afterwards columns_save() writes four columns to each of the two tables,
 * and the histograms go to CSV files in the merge folder.
 */
#include "data/Job/flow_qc.h"

#include "data/Gather/gather.h"
#include "data/Job/executeflow.h"
#include "data/Job/joboptions.h"
#include "data/Job/jobrecord.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/tools_math.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

namespace Tarnwick {

namespace {
constexpr const char* kWindow = "le_window";
constexpr const char* kTraces = "chk_traces";
constexpr const char* kShots = "chk_shots";
constexpr const char* kStations = "chk_stations";
constexpr const char* kNoiseAvg = "NoiseAvg";
constexpr const char* kNoiseMax = "NoiseMax";
constexpr const char* kAmpAvg = "AmpAvg";
constexpr const char* kAmpMax = "AmpMax";
constexpr int64_t kReportRows = 100;

// The noise window in samples: the window over the sample interval,
// truncated (window_ratio raises it to at least 5).
int noiseSamples(double windowMs, float sampleInterval)
{
    // Both tests are negated so that a value that is not a number also gives 0.
    if (!(sampleInterval > 0.0f) || !(windowMs > 0.0)) return 0;
    // A 200 ms window at an interval of 4 gives 50 samples. The cap at 1e9 keeps the cast within
    // int when the interval is tiny.
    return static_cast<int>(std::min(windowMs / sampleInterval, 1e9));
}
}  // namespace

// ============================================================================
// Flow_QC_Entry
// ============================================================================

void Flow_QC_Entry::reset()
{
    // The count starts just above zero so that averages can be divided without a test. An entry
    // without traces gives 0 / 1e-10 = 0, and once traces are counted the extra 1e-10 does not
    // matter.
    m_count = 1e-10;
    m_amplitudeSum = m_amplitudeMax = m_noiseMax = m_noiseSum = 0.0;
}

// Adds one trace to the entry. Amplitudes of 10 and 30 leave a sum of 40 and a count of 2, and the
// average of 20 is worked out only when it is needed.
void Flow_QC_Entry::update(double amplitude, double peak, double noise)
{
    // True for the first trace only, as the count is then 1e-10 and afterwards at least 1. The
    // first trace sets the maxima directly, so a negative peak is kept instead of losing to the 0
    // from reset().
    if (m_count < 0.5) {
        m_amplitudeMax = peak;
        m_noiseMax = noise;
    } else {
        m_amplitudeMax = std::max(m_amplitudeMax, peak);
        m_noiseMax = std::max(m_noiseMax, noise);
    }
    m_count += 1.0;
    m_amplitudeSum += amplitude;
    m_noiseSum += noise;
}

// ============================================================================
// Flow_QC
// ============================================================================

const JobOptions& Flow_QC::declaredOptions()
{
    static const JobOptions options{
        // The noise window (ms) before the first break.
        JobOption::number(kWindow, 200.0, 1.0, 20000.0),
        JobOption::flag(kTraces, false),
        JobOption::flag(kShots, false),
        JobOption::flag(kStations, false),
    };
    return options;
}

Flow_QC::Flow_QC() = default;
Flow_QC::~Flow_QC() = default;

// Finds the entry of an ID and creates it on first use, so the returned pointer is not null. The
// reference points into the map and stays valid when more IDs are added, because std::map does not
// move its elements.
std::shared_ptr<Flow_QC_Entry>& Flow_QC::entry(std::map<int32_t, std::shared_ptr<Flow_QC_Entry>>& entries,
                                                int32_t id)
{
    std::shared_ptr<Flow_QC_Entry>& e = entries[id];
    if (!e) e = std::make_shared<Flow_QC_Entry>(id);
    return e;
}

void Flow_QC::run()
{
    // The options as the class declares them, and nothing else of the record.
    const JobRecord o = record(declaredOptions());
    setJobName("Process gathers");
    m_window = o.number(kWindow);
    m_includeKilledTraces = o.flag(kTraces);
    m_includeKilledShots = o.flag(kShots);
    m_includeKilledStations = o.flag(kStations);

    const std::string mergeName = o.merge();
    const std::string root = o.root();
    std::string reason;
    if (!flow_merge_usable(mergeName, root, reason)) return result_failed("Flow_QC::run() " + reason);
    m_merge = std::make_shared<Program_Merge>(mergeName, VelmoraAppData::data_root(root), false, -9999);
    if (!m_merge->valid()) return result_failed("Flow_QC::run() the merge could not be opened");
    if (!flow_merge_parts_usable(*m_merge, Program_Merge::Parts_TablesAndDatasets, reason))
        return result_failed("Flow_QC::run() " + reason);

    const std::shared_ptr<const Table> shotTable = m_merge->shot_table();
    const std::shared_ptr<const Table> stationTable = m_merge->station_table();
    std::shared_ptr<const Table> table;
    // Only one table drives the loop, so that a trace is not read once by shot and again by
    // station. Station gathers are the default, and shot gathers replace them when the merge is
    // ordered by shot and has them.
    if (m_merge->has_station_gathers()) table = stationTable;
    if (m_merge->m_order == Hdr::Shot && m_merge->has_shot_gathers()) table = shotTable;
    if (!table || !shotTable || !stationTable)
        return result_failed("Flow_QC::run() the merge has neither shot nor station gathers");
    std::cout << "Flow_QC::run() " << " noise_window " << m_window << std::endl;

    // Gives each table row an entry in advance, so shots and stations without any trace are
    // present too. Rows that repeat an ID share one entry.
    const auto entries_make = [this](const std::shared_ptr<const Table>& t,
                                     std::map<int32_t, std::shared_ptr<Flow_QC_Entry>>& to) {
        const int32_t id = t->column_grown(t->id_column_name(), ColumnType::Int32);
        for (int64_t r = 0; r < t->row_count(); ++r) entry(to, t->getInt32(static_cast<uint64_t>(r), id));
    };
    entries_make(shotTable, m_shots);
    entries_make(stationTable, m_stations);

    const int32_t idColumn = table->column_grown(table->id_column_name(), ColumnType::Int32);
    table->prepMapIDForLookup();
    const std::string plane = table->m_name;
    const int64_t rows = table->row_count();
    int64_t histogramCount = 0;
    // The amplitude range is unknown until all traces have been read, hence two passes over the
    // same gathers with the same selection.
    for (int pass = 0; pass < 2; ++pass) {
        // Without the reset the second pass would add to the sums of the first, and the traces
        // would be counted twice.
        for (auto& [id, e] : m_shots) e->reset();
        for (auto& [id, e] : m_stations) e->reset();
        for (int64_t row = 0; row < rows; ++row) {
            const int32_t id = table->getInt32(static_cast<uint64_t>(row), idColumn);
            auto gather = std::make_shared<Gather>();
            std::vector<std::string> names;
            m_merge->gather(gather, id, plane, true, names, true);
            if (row % kReportRows == 0) {
                // Progress runs over both passes together: with 1000 rows, row 500 of the second
                // pass gives (1000 + 500) * 100 / 2000 = 75 percent. The loop body needs at least
                // one row, so the divisor is not zero.
                const double percent =
                    static_cast<double>(pass * rows + row) * 100.0 / static_cast<double>(2 * rows);
                setPercent(percent);
                std::cout << "Flow_QC::run() " << " loop " << pass << " percent " << percent << " counter_hist "
                          << histogramCount << std::endl;
            }
            // The gather is a new object for each row, so the header positions are asked for again
            // each time and not carried over.
            const int32_t shotKilled = gather->headerIndexAdd(Hdr::Shot, Hdr::Killed, 1);
            const int32_t stationKilled = gather->headerIndexAdd(Hdr::Station, Hdr::Killed, 1);
            const int32_t traceKilled = gather->headerIndexAdd(Hdr::Trace, Hdr::Killed, 1);
            const int32_t shotID = gather->headerIndexAdd(Hdr::Trace, Hdr::ShotID, 1);
            const int32_t stationID = gather->headerIndexAdd(Hdr::Trace, Hdr::StationID, 1);
            const int n = noiseSamples(m_window, gather->m_sampleInterval);
            const int32_t traces = gather->traceCount();
            for (int32_t i = 0; i < traces; ++i) {
                Trace& t = *gather->getTrace(i, false);
                // A trace has to pass all three tests. Each option lifts only its own: with killed
                // shots included, a trace of a killed station is still skipped.
                if (!m_includeKilledShots && t.getHeaderInt(shotKilled) != 0) continue;
                if (!m_includeKilledStations && t.getHeaderInt(stationKilled) != 0) continue;
                if (!m_includeKilledTraces && t.getHeaderInt(traceKilled) != 0) continue;
                t.prepareSamples();
                const std::shared_ptr<Array_Float_1D> samples = t.getSamples();
                // The amplitude is the sum of the absolute sample values, not their mean: samples
                // 1, -2 and 3 give 6. It therefore grows with the length of the trace.
                double amplitude = 0.0;
                for (uint64_t k = 0; k < samples->length; ++k) amplitude += std::fabs(samples->m_data[k]);
                // A trace without samples has no maximum, so its peak is set to 0.
                const double peak = samples->length ? samples->max() : 0.0;
                const double noise = samples->window_ratio(n);
                // The trace counts for its shot and its station alike, whichever table drives the
                // loop. This is why one run can fill the columns of both tables.
                entry(m_shots, t.getHeaderInt(shotID))->update(amplitude, peak, noise);
                entry(m_stations, t.getHeaderInt(stationID))->update(amplitude, peak, noise);
                // The histograms exist only after the first pass has ended, so they are filled in
                // the second.
                if (pass == 1) {
                    m_noiseHistogram->add(noise, 1.0, true);
                    m_amplitudeHistogram->add(amplitude, 1.0, true);
                    ++histogramCount;
                }
            }
        }
        if (pass == 0) {
            double sum = 0.0;
            double count = 0.0;
            // Each measured trace is in one shot entry and one station entry, which doubles the
            // sum and the count and leaves the mean as it is. Two traces of 10 and 30 give 80 / 4
            // = 20, and the amplitude histogram is then made with the limits 0 and 100.
            for (const auto* entries : {&m_shots, &m_stations})
                for (const auto& [id, e] : *entries) {
                    sum += e->m_amplitudeSum;
                    count += e->m_count;
                }
            const double mean = count > 0.0 ? sum / count : 0.0;
            m_noiseHistogram = std::make_shared<Histogram>(0.0, 1.0, 100);
            m_amplitudeHistogram = std::make_shared<Histogram>(0.0, 5.0 * mean, 200);
        }
    }

    bool saved = columns_save(true);
    // The call stands before && so that the station columns are still written when the shot
    // columns failed. The two histogram saves below follow the same pattern, and one failure does
    // not stop the later saves.
    saved = columns_save(false) && saved;
    const RootPath folder = m_merge->m_mergeFolder;
    const RootPath noise = folder.child("NoiseHistogram.csv");
    const RootPath amplitude = folder.child("RmsHistogram.csv");
    saved = save_check(noise.valid() && m_noiseHistogram->save_csv(noise), noise) && saved;
    // This file holds the histogram of the absolute sample sums gathered above.
    saved = save_check(amplitude.valid() && m_amplitudeHistogram->save_csv(amplitude), amplitude) &&
            saved;
    // Each failed save was told, with its file, and fails the job.
    if (!saved) return;
    result_success();
}

// Writes the results of one side, shots or stations, into its table and reports a failure itself.
// It relies on the entries left by the second pass, so it must run after the loop.
bool Flow_QC::columns_save(bool shots)
{
    const std::shared_ptr<const Table> table = shots ? m_merge->shot_table() : m_merge->station_table();
    auto& entries = shots ? m_shots : m_stations;
    // The four columns are stored together: when one cannot be, the table
    // keeps what it held before.
    const bool stored = m_merge->columns_write(table, {kNoiseAvg, kNoiseMax, kAmpAvg, kAmpMax}, [&](Table& t) {
        // Column positions are taken from the table handed to this function, the one being
        // changed, and not from the outer const table.
        const int32_t id = t.column_grown(t.id_column_name(), ColumnType::Int32);
        const int32_t noiseAvg = t.column_add(kNoiseAvg, ColumnType::Float);
        const int32_t noiseMax = t.column_add(kNoiseMax, ColumnType::Float);
        const int32_t ampAvg = t.column_add(kAmpAvg, ColumnType::Float);
        const int32_t ampMax = t.column_add(kAmpMax, ColumnType::Float);
        for (int64_t row = 0; row < t.row_count(); ++row) {
            const auto r = static_cast<uint64_t>(row);
            // Looked up by ID and not by row, so the order of the rows does not matter and rows
            // with the same ID get the same values.
            const Flow_QC_Entry& e = *entry(entries, t.getInt32(r, id));
            // No test for an empty entry is needed: the count is never zero after a reset, and a
            // shot or station without measured traces gets 0.
            t.putDouble(r, noiseAvg, e.m_noiseSum / e.m_count);
            t.putDouble(r, noiseMax, e.m_noiseMax);
            t.putDouble(r, ampAvg, e.m_amplitudeSum / e.m_count);
            t.putDouble(r, ampMax, e.m_amplitudeMax);
        }
    });
    // save_check() passes the outcome on, so the caller can combine it with the other saves.
    return save_check(stored, m_merge->saveFailure());
}

}  // namespace Tarnwick
