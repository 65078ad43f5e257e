// The stack pickers shared by the stack stores: every shot stack, then every
// station stack of a branch, group by group, into a pick column of the
// branch tables.

#include "data/Stack/stackpicking.h"

#include "data/Gather/gather.h"
#include "data/Gather/picker.h"
#include "data/Gather/stream.h"
#include "data/Shared/indexsorter_double_double.h"

#include <iostream>

namespace Tarnwick {

namespace {

// Drives the pickers over both tables of a branch: a StackPickSource delivers the gathers,
// pick_gather runs the optional stream and the picker that the job names, and the source writes
// the result back. The by_column and by_count loops differ only in how they cut the rows into
// gathers. Both finish the shots before they start on the stations.
constexpr const char* kNearestTime = "Pick_NearestTime";
constexpr const char* kOnset = "Pick_AmplitudeOnset";
constexpr const char* kThreshold = "Pick_Threshhold";

// The gather comes by value because the stream may replace it with another one. Picks are then
// made on, and written back from, the processed gather.
void pick_gather(const StackPickSource& source, bool station, std::shared_ptr<Gather> gather,
                 const std::shared_ptr<StreamItemSequence>& stream, const StackPickJob& job)
{
    if (!gather || gather->traceCount() == 0) return;
    if (stream) {
        gather = stream->process(gather);
        // A stream that returns null drops this group alone; the calling loop goes on with the
        // next.
        if (!gather) return;
    }
    const std::string table = station ? "Station" : "Shot";
    switch (job.kind) {
    case StackPickJob::NearestTime:
        job.picker->makeNearestTimePicks(gather, table, kNearestTime, job.time, job.mode, false, false, 0.0f);
        break;
    case StackPickJob::Onset:
        job.picker->makeAmplitudeOnsetPicks(gather, kOnset, job.fraction);
        // This picker is given no table name and its pick is read from the Trace headers. The copy
        // puts it under Shot or Station, where the other two kinds leave theirs, before the
        // write-back.
        gather->headerCopy("Trace", kOnset, table, kOnset);
        break;
    case StackPickJob::Threshold:
        job.picker->makeThresholdPicks(gather, table, kThreshold, static_cast<float>(job.fraction), job.mode);
        break;
    }
    // job.column() must name the same header that the switch has just filled, so a new kind needs
    // a change in both places.
    source.writeBack(station, gather, job.column());
}

}  // namespace

// The picker is held by shared pointer, so copies of a job use the same one.
StackPickJob::StackPickJob(Kind k) : kind(k), picker(std::make_shared<Picker>()) {}

const char* StackPickJob::column() const
{
    // A kind other than the first two falls through to the threshold column.
    return kind == NearestTime ? kNearestTime : kind == Onset ? kOnset : kThreshold;
}

namespace StackPicking {

void by_column(const StackPickSource& source, const std::string& groupColumn, const std::string& sortColumn,
               const std::shared_ptr<StreamItemSequence>& stream, const StackPickJob& job)
{
    for (bool station : {false, true})
        for (int64_t value : source.groups(station, groupColumn))
            pick_gather(source, station, source.groupGather(station, groupColumn, sortColumn, value), stream, job);
}

void by_count(const char* who, const StackPickSource& source, const std::string& first, const std::string& second,
              int32_t count, const std::shared_ptr<StreamItemSequence>& stream, const StackPickJob& job)
{
    // A count of 0 would never advance start in the loop below, and a negative one would move it
    // backwards.
    if (count < 1) {
        std::cout << who << "picks_by_count " << " count " << count << " below 1: nothing picked" << std::endl;
        return;
    }
    for (bool station : {false, true}) {
        // One order serves all runs of a table, so the runs neither overlap nor leave gaps.
        const std::shared_ptr<IndexSorter_Double_Double> rows = source.order(station, first, second);
        const int64_t total = source.rowCount(station);
        // With 250 rows and a count of 100 the runs start at 0, 100 and 200. The last still asks
        // for 100 rows, so runGather has to cope with a run past the end.
        for (int64_t start = 0; start < total; start += count)
            pick_gather(source, station, source.runGather(station, rows, start, count), stream, job);
    }
}

void frame_line(const char* who, const char* operation, int32_t branch, const std::string& group,
                const std::string& sort)
{
    std::cout << who << operation <<  << " branch " << branch << " group " << group << " sort " << sort
              << " branch " << branch << std::endl;
}

}  // namespace StackPicking

}  // namespace Tarnwick
