/*
 * Exports the CMP gathers of one sort to a single SEG-Y file, walking its inline and crossline
 * range bin by bin. `run` checks the merge, the paths, the sort and the stream before the loop.
 * Each gather then passes through header update, offset limits, polarity and the processing
 * stream, then moveout correction if a velocity was found, before its traces are labelled and
 * appended. The exporter is made at the first gather kept and takes its trace length and interval
 * from it. The data go to a `PendingFile`, which takes its final name only at the commit that ends
 * the run, after the header dictionary is written.
 */
#include "data/Job/exportcmptosegy.h"

#include "data/Gather/gather.h"
#include "data/Gather/stream.h"
#include "data/Gather/tools_gather.h"
#include "data/Job/Import/mergejobstart.h"
#include "data/Job/executeflow.h"
#include "data/Job/joboptions.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Seismic/cmpsortmanager.h"
#include "data/Seismic/segydictionary.h"
#include "data/Seismic/segyexporter.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/pendingfile.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Velocity/moveout.h"
#include "data/Velocity/velocitymanager.h"
#include "data/Velocity/velocitypicks.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

namespace Tarnwick {

namespace {

// The labels every written trace carries and the bytes they take when the
// dictionary lacks them.
struct LabelEntry {
    const char* column;
    int32_t byteOffset;
};
// The offsets lie 4 bytes apart because each label is added as one Int32, so the five fields fill
// bytes 120 to 139 without overlapping. A label added here needs an offset that keeps clear of
// them.
constexpr LabelEntry kLabelEntries[] = {
    {"Inline", 120}, {"Crossline", 124}, {"CdpX", 128}, {"CdpY", 132}, {"Offset", 136},
};

}  // namespace

// The list is built at the first call and shared by all later ones. `run` reads its record through
// it twice, once for the plain options and once for the binary stream part.
const JobOptions& ExportCmpToSegy::declaredOptions()
{
    static const JobOptions options{
        // The record's binary parts, read whole.
        JobOption::part(Hdr::Stream),
        // The output file and its header dictionary.
        JobOption::path("fsout", true).writtenAt(),
        JobOption::path("fsdict", true).existing(),
        JobOption::number("leMinOff", 0.0, 0.0, 1000000.0),
        JobOption::number("leMaxOff", 0.0, 0.0, 1000000.0),
        JobOption::number("leMinTime", 0.0, 0.0, 1000000.0),
        JobOption::number("leMaxTime", 0.0, 0.0, 1000000.0),
        // The CMP sort exported, and the velocity whose moveout is applied
        // (none for a name shorter than three characters).
        JobOption::name("sort", false),
        JobOption::name("Velocity", false),
    };
    return options;
}

ExportCmpToSegy::ExportCmpToSegy() { std::cout << "ExportCmpToSegy::ExportCmpToSegy" << std::endl; }
ExportCmpToSegy::~ExportCmpToSegy() = default;

// Counts one sample per 4 units of time plus the one at the start, after cutting the span to a
// whole number: 0 to 4000 gives 4000 * 0.25 + 1 = 1001, and 0 to 10 gives 3.5, cut to 3. An end
// before the start, or a value that is not a number, fails the test for at least 1 and gives 1
// sample. The upper bound is compared as a float before the cast, so an oversized count never
// reaches the integer conversion.
int32_t ExportCmpToSegy::sample_count(double minTime, double maxTime)
{
    const float span = std::trunc(static_cast<float>(maxTime - minTime));
    const float count = std::trunc(span * 0.25f + 1.0f);
    if (!(count >= 1.0f)) return 1;
    return count > static_cast<float>(Gather::kMaxSamplesPerTrace) ? Gather::kMaxSamplesPerTrace
                                                                   : static_cast<int32_t>(count);
}

void ExportCmpToSegy::run()
{
    const JobRecord o = record(declaredOptions());
    std::cout << "ExportCmpToSegy::run" << std::endl;
    setJobName("CMP ==> SEGY");
    // Both counters start again here, so a second run of the same object does not add to the first
    // one's totals.
    m_gathersWritten = 0;
    m_tracesWritten = 0;

    const std::string mergeName = o.merge();
    const std::string root = o.root();
    std::string reason;
    if (mergeName.empty() || root.empty() || !flow_merge_usable(mergeName, root, reason)) {
        // An empty `reason` means the merge name or the root was empty, since `flow_merge_usable`
        // is then not called and cannot fill it.
        result_failed("ExportCmpToSegy::run() " + (reason.empty() ? std::string("no merge or data root") : reason) +
                      "; nothing written");
        return;
    }
    m_merge = std::make_shared<Program_Merge>(mergeName, VelmoraAppData::data_root(root), false, -9999);
    if (!m_merge->valid()) {
        result_failed("ExportCmpToSegy::run() the merge could not be opened; nothing written");
        return;
    }
    if (!flow_merge_parts_usable(*m_merge, Program_Merge::Parts_TablesAndDatasets, reason)) {
        result_failed("ExportCmpToSegy::run() " + reason);
        return;
    }
    if (mergejob_refuse_export(*this, "ExportCmpToSegy::run()", *m_merge)) return;
    info_set(Hdr::Merge_Name, mergeName);

    // The output and the dictionary are named by the record, never made up.
    const std::string fsout = o.text("fsout");
    const std::string fsdict = o.text("fsdict");
    // The loop stops at the first key without a value, so `fsout` is the one named when both are
    // empty.
    for (const auto& [key, value] : {std::make_pair("fsout", &fsout), std::make_pair("fsdict", &fsdict)})
        if (value->empty()) return result_failed(std::string("ExportCmpToSegy::run(): the record names no ") + key);
    // Written aside and put at its name only once whole: a failed or killed
    // run leaves the file that stood there as it was, and a link, FIFO,
    // device or folder at the name is refused before any work, and left as
    // it is.
    PendingFile pending(VelmoraAppData::root_path_of(fsout));
    if (!pending_accepted(pending, "ExportCmpToSegy::run()")) return;
    // The exporter writes to this path, while failure messages use `pending.target()`, the name
    // the user asked for.
    const RootPath& output = pending.path();
    const RootPath dictionaryAt = VelmoraAppData::root_path_of(fsdict);
    auto dictionary = std::make_shared<SegyDictionary>();
    dictionary->readFile(dictionaryAt);
    // A label the dictionary already holds keeps its own position and type; only the absent ones
    // are added. The exporter shares this object, so the additions must be made before it is
    // constructed.
    for (const LabelEntry& e : kLabelEntries)
        if (!dictionary->exists(Hdr::Trace, e.column))
            dictionary->addEntry(Hdr::Trace, e.column, e.byteOffset, SegyType::Int32, SegyType::Int32, 1,
                                 SegyConversion::None);

    const double minOffset = o.number("leMinOff");
    const double maxOffset = o.number("leMaxOff");
    const double minTime = o.number("leMinTime");
    const double maxTime = o.number("leMaxTime");
    // The count and `time0` define the common time axis of the corrected traces. Without a moveout
    // neither is used, and the traces keep the axis they have after the stream.
    const int32_t count = sample_count(minTime, maxTime);
    const float time0 = static_cast<float>(minTime);

    const std::string sortName = o.text("sort");
    const std::shared_ptr<CmpSortManager> sort = m_merge->cmpSort_get(sortName);
    std::cout << "ExportCmpToSegy::run() sort " << sortName << std::endl;
    if (!sort) {
        result_failed("ExportCmpToSegy::run() the CMP sort \"" + sortName + "\" cannot be opened; nothing written");
        return;
    }
    // A sort that opens can still be damaged, so it is checked here and again after each bin is
    // read.
    if (!sort->whole()) return result_failed("ExportCmpToSegy::run() " + sort->damage_text() + "; nothing written");

    const std::string velocityName = o.text("Velocity");
    std::shared_ptr<PickCollection> picks;
    std::shared_ptr<Pick_Interpolator> interpolator;
    std::shared_ptr<Moveout> moveout;
    if (velocityName.size() >= 3) {
        const std::shared_ptr<VelocityManager> velocity = m_merge->velocity_get(velocityName);
        if (velocity) {
            std::cout << "ExportCmpToSegy::run() velPickFileName " << velocity->m_picksPath.text() << std::endl;
            // The picks, the interpolator built on them and the moveout form a chain: the picks
            // must be read before a function is asked for. The picks and the moveout share the
            // output time axis, so the velocity function and the corrected trace have the same
            // samples.
            picks = std::make_shared<PickCollection>(time0, kDigi, count);
            picks->read(velocity->m_picksPath);
            interpolator = std::make_shared<Pick_Interpolator>("Velocity", kVelocityBinSize, picks);
            moveout = std::make_shared<Moveout>(time0, kDigi, count);
        }
    }
    // This is true only when a velocity manager was found. Otherwise the loop leaves the samples
    // and the time axis as the stream returned them.
    const bool corrected = moveout != nullptr;

    auto shared = std::make_shared<StreamSharedData>();
    // The shared data get the merge before the stream is built from them, so the steps can already
    // reach it while they are made.
    shared->m_merge = m_merge;
    // The stream's steps, each with a declaration of its own.
    const std::shared_ptr<StreamItemSequence> stream = flow_stream_build(shared, record(declaredOptions()).part(Hdr::Stream));
    if (!flow_stream_usable(*stream, reason)) {
        result_failed("ExportCmpToSegy::run() " + reason + "; nothing written");
        return;
    }

    const std::shared_ptr<const Table> shots = m_merge->shot_table();
    const std::shared_ptr<const Table> stations = m_merge->station_table();
    const std::shared_ptr<ModelGrid> grid = sort->m_grid;
    const int32_t firstInline = sort->MinBinX;
    const int32_t lastInline = sort->MaxBinX;
    const int32_t firstCrossline = sort->MinBinY;
    const int32_t lastCrossline = sort->MaxBinY;
    std::shared_ptr<SegyExporter> writer;

    // The counters are 64 bits wide although the bounds are 32, so stepping past a bound at the
    // largest 32-bit value cannot overflow and the loop still ends.
    for (int64_t t = firstInline; t <= lastInline; ++t) {
        // With inlines 100 to 299, inline 150 gives 50 * 100 / 200 = 25 percent. Inside the loop
        // the range holds at least one inline, so the divisor is never 0.
        setPercent(static_cast<double>((t - firstInline) * 100) / static_cast<double>(lastInline - firstInline + 1));
        for (int64_t c = firstCrossline; c <= lastCrossline; ++c) {
            std::shared_ptr<Gather> gather = sort->gather(static_cast<int32_t>(t), static_cast<int32_t>(c));
            // The damage check comes before the test for an empty gather, so a damaged bin ends
            // the export instead of passing as a bin without traces.
            if (!sort->whole()) {
                // A bin found damaged: what was written of the file goes.
                writer.reset();
                pending.discard();
                return result_failed("ExportCmpToSegy::run() " + sort->damage_text() + "; nothing written");
            }
            if (!gather || gather->traceCount() == 0) continue;
            if (shots) shots->updateGather(gather, true, false, false);
            if (stations) stations->updateGather(gather, true, false, false);
            // The offset is computed after the shot and station tables have updated the gather and
            // before the range filter, which reads the Offset header. Moving either step would
            // make the filter work on older values.
            Tools_Gather::computeOffsetAndAzimuth(gather, false);
            gather->keepHeaderRange(Hdr::Trace, Hdr::Offset, minOffset, maxOffset);
            gather->applyPolarity();
            gather = stream->process(gather);
            // The stream may return no gather or fewer traces than it was given. A gather with a
            // single trace left is not written, which is why the message at the end speaks of 2
            // traces.
            if (!gather || gather->traceCount() < 2) continue;

            double x = 0.0, y = 0.0;
            if (grid) {
                // The grid counts its nodes from its own origin: with the origin at inline 1000,
                // inline 1005 is node 5. Without a grid both coordinates stay 0.
                x = grid->nodeX(static_cast<double>(t - grid->inlineAtOrigin()),
                                static_cast<double>(c - grid->crosslineAtOrigin()));
                y = grid->nodeY(static_cast<double>(t - grid->inlineAtOrigin()),
                                static_cast<double>(c - grid->crosslineAtOrigin()));
            }
            const int32_t traces = gather->traceCount();
            if (corrected) {
                gather->m_startTime = time0;
                gather->m_sampleInterval = kDigi;
                gather->m_samplesPerTrace = count;
                const int32_t offsetSlot = gather->headerIndexAdd(Hdr::Trace, Hdr::Offset, 6);
                // One velocity function serves the whole gather, since all its traces share the
                // bin position. The moveout itself is computed again for each trace, because it
                // depends on the offset.
                const std::shared_ptr<Array_Float_1D> function = interpolator->function_at(x, y);
                for (int32_t i = 0; i < traces; ++i) {
                    Trace& trace = *gather->getTrace(i, false);
                    const float offset = static_cast<float>(trace.getHeader(offsetSlot));
                    moveout->compute_v(true, offset, function);
                    // The input's start time, shift and interval are read here, so the trace may
                    // take the new axis only after this call. Setting `m_startTime` or
                    // `m_sampleInterval` earlier would place the old samples at the wrong times.
                    moveout->apply(trace.getSamples(), trace.m_startTime + trace.m_timeShift, trace.m_sampleInterval,
                                   kStretchMutePercent);
                    trace.setSamples(count, moveout->m_corrected->m_data, true);
                    trace.m_startTime = time0;
                    trace.m_sampleInterval = kDigi;
                }
            }
            // The slots are looked up once per gather, and the loop then writes by index. The
            // labels are set after the stream and the correction, so they hold the bin being
            // exported whatever those steps did to the headers.
            const int32_t inlineSlot = gather->headerIndexAdd(Hdr::Trace, "Inline", 3);
            const int32_t crosslineSlot = gather->headerIndexAdd(Hdr::Trace, "Crossline", 3);
            const int32_t xSlot = gather->headerIndexAdd(Hdr::Trace, "CdpX", 6);
            const int32_t ySlot = gather->headerIndexAdd(Hdr::Trace, "CdpY", 6);
            for (int32_t i = 0; i < traces; ++i) {
                Trace& trace = *gather->getTrace(i, false);
                trace.setHeaderInt64(inlineSlot, t);
                trace.setHeaderInt64(crosslineSlot, c);
                trace.setHeader(xSlot, x);
                trace.setHeader(ySlot, y);
            }
            // Making the exporter this late means no file is begun while no gather has been kept.
            // The length and interval of this first trace hold for the whole file.
            if (!writer) {
                Trace& first = *gather->getTrace(0, false);
                const auto samples = first.getSamples();
                const int32_t n = samples ? static_cast<int32_t>(samples->length) : 0;
                writer = std::make_shared<SegyExporter>(dictionary, output, n, first.m_sampleInterval,
                                                        std::vector<std::string>{});
                std::cout << "ExportCmpToSegy::run() exporter "
                          << " g " << traces << " count " << n << " digi " << first.m_sampleInterval << std::endl;
                if (!writer->isOpen()) {
                    save_failed(pending.target());
                    return;
                }
            }
            if (!writer->appendEnsemble(gather, false)) {
                // What was written of the file goes with the failure.
                save_failed(pending.target());
                writer.reset();
                pending.discard();
                return;
            }
            ++m_gathersWritten;
            m_tracesWritten += traces;
        }
    }
    // The exporter is let go before the pending file is discarded or committed, so the file is
    // closed by then.
    writer.reset();
    std::cout << "ExportCmpToSegy::run() gathers " << m_gathersWritten << " traces " << m_tracesWritten << std::endl;
    // A step that refused every gather it was given did none of its work:
    // the file of gathers it did not process goes.
    if (flow_refusals_told(*this, stream->stepCounts(), "ExportCmpToSegy::run() ")) {
        pending.discard();
        return;
    }
    // This test follows the one for refused gathers, so a step that refused them all is told as
    // the cause rather than as bins without enough traces.
    if (m_gathersWritten == 0) {
        pending.discard();
        result_nothing_to_do("no bin of the CMP sort \"" + sortName + "\" kept 2 traces");
        return;
    }
    // The completed dictionary is written once the file is whole: a run
    // that ends without it leaves the dictionary as it was.
    if (!dictionary->writeFile(dictionaryAt)) {
        pending.discard();
        save_failed(dictionaryAt);
        return;
    }
    if (!pending.commit()) {
        save_failed(pending.target());
        return;
    }
    // Success is set only after the commit, when the file stands at its final name.
    result_success();
}

}  // namespace Tarnwick
