// The automatic pickers of the geometry stack store: every shot stack and
// every station stack of a branch, group by group, into a pick column of the
// branch tables.

#include "data/Stack/geometrystackmanager.h"

#include "data/Gather/gather.h"
#include "data/Gather/picker.h"
#include "data/Gather/stream.h"
#include "data/Shared/indexsorter_double_double.h"
#include "data/Shared/table.h"

#include <iostream>

namespace Tarnwick {

namespace {
constexpr const char* kNearestTime = "Pick_NearestTime";
constexpr const char* kOnset = "Pick_AmplitudeOnset";
constexpr const char* kThreshold = "Pick_Threshhold";
}  // namespace

struct GeometryStackManager::PickJob {
    enum Kind { NearestTime, Onset, Threshold };
    Kind kind = NearestTime;
    float time = 0.0f;
    int32_t mode = 0;
    double fraction = 0.5;
    // Made per call, dropped at its end.
    std::shared_ptr<Picker> picker = std::make_shared<Picker>();

    const char* column() const
    {
        return kind == NearestTime ? kNearestTime : kind == Onset ? kOnset : kThreshold;
    }
};

void GeometryStackManager::pick_gather(bool station, int32_t branch, std::shared_ptr<Gather> gather,
                                       const std::shared_ptr<StreamItemSequence>& stream, const PickJob& job)
{
    if (!gather || gather->traceCount() == 0) return;
    if (stream) {
        gather = stream->process(gather);
        if (!gather) return;
    }
    const std::string table = station ? "Station" : "Shot";
    switch (job.kind) {
    case PickJob::NearestTime:
        job.picker->makeNearestTimePicks(gather, table, kNearestTime, job.time, job.mode, false, false, 0.0f);
        break;
    case PickJob::Onset:
        job.picker->makeAmplitudeOnsetPicks(gather, kOnset, job.fraction);
        gather->headerCopy("Trace", kOnset, table, kOnset);
        break;
    case PickJob::Threshold:
        job.picker->makeThresholdPicks(gather, table, kThreshold, static_cast<float>(job.fraction), job.mode);
        break;
    }
    picks_to_table(station, branch, gather, job.column());
}

void GeometryStackManager::picks_by_column(int32_t branch, const std::string& groupColumn,
                                           const std::string& sortColumn,
                                           const std::shared_ptr<StreamItemSequence>& stream, const PickJob& job)
{
    for (bool station : {false, true}) {
        Side s = side(station);
        for (int64_t value : s.merge->unique_values(groupColumn))
            pick_gather(station, branch, gather_group(station, branch, groupColumn, sortColumn, value), stream, job);
    }
}

void GeometryStackManager::picks_by_count(int32_t branch, const std::string& first, const std::string& second,
                                          int32_t count, const std::shared_ptr<StreamItemSequence>& stream,
                                          const PickJob& job)
{
    if (count < 1) {
        std::cout << "GeometryStackManager::picks_by_count " << " count " << count << " below 1: nothing picked"
                  << std::endl;
        return;
    }
    for (bool station : {false, true}) {
        const std::shared_ptr<IndexSorter_Double_Double> rows = order(station, first, second);
        const std::shared_ptr<Table> branchTable = *side(station).current;
        const int64_t total = branchTable ? branchTable->row_count() : 0;
        for (int64_t start = 0; start < total; start += count)
            pick_gather(station, branch, gather_run(station, branch, rows, start, count), stream, job);
    }
}

namespace {

void frame_line(const char* operation, int32_t branch, const std::string& group, const std::string& sort)
{
    std::cout << "GeometryStackManager::" << operation << " " << " branch " << branch << " group " << group
              << " sort " << sort << " branch " << branch << std::endl;
}

}  // namespace

void GeometryStackManager::computeNearestTimePicks_group_by_column(int32_t branch, double time, int32_t mode,
                                                                   const std::string& groupColumn,
                                                                   const std::string& sortColumn,
                                                                   const std::shared_ptr<StreamItemSequence>& stream)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!setCurrentBranch(branch)) return;
    frame_line("computeNearestTimePicks_group_by_column", branch, groupColumn, sortColumn);
    PickJob job;
    job.kind = PickJob::NearestTime;
    job.time = static_cast<float>(time);
    job.mode = mode;
    picks_by_column(branch, groupColumn, sortColumn, stream, job);
}

void GeometryStackManager::computeNearestTimePicks_group_by_count(int32_t branch, double time, int32_t mode,
                                                                  const std::string& first, const std::string& second,
                                                                  int32_t count,
                                                                  const std::shared_ptr<StreamItemSequence>& stream)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!setCurrentBranch(branch)) return;
    frame_line("computeNearestTimePicks_group_by_count", branch, first, second);
    PickJob job;
    job.kind = PickJob::NearestTime;
    job.time = static_cast<float>(time);
    job.mode = mode;
    picks_by_count(branch, first, second, count, stream, job);
}

void GeometryStackManager::computeOnsetPicks_group_by_column(int32_t branch, double fraction,
                                                             const std::string& groupColumn,
                                                             const std::string& sortColumn,
                                                             const std::shared_ptr<StreamItemSequence>& stream)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!setCurrentBranch(branch)) return;
    PickJob job;
    job.kind = PickJob::Onset;
    job.fraction = fraction;
    picks_by_column(branch, groupColumn, sortColumn, stream, job);
}

void GeometryStackManager::computeOnsetPicks_group_by_count(int32_t branch, double fraction, const std::string& first,
                                                            const std::string& second, int32_t count,
                                                            const std::shared_ptr<StreamItemSequence>& stream)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!setCurrentBranch(branch)) return;
    frame_line("computeOnsetPicks_group_by_count", branch, first, second);
    PickJob job;
    job.kind = PickJob::Onset;
    job.fraction = fraction;
    picks_by_count(branch, first, second, count, stream, job);
}

void GeometryStackManager::computeThresholdPicks_group_by_column(int32_t branch, double fraction, int32_t mode,
                                                                 const std::string& groupColumn,
                                                                 const std::string& sortColumn,
                                                                 const std::shared_ptr<StreamItemSequence>& stream)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!setCurrentBranch(branch)) return;
    frame_line("computeThresholdPicks_group_by_column", branch, groupColumn, sortColumn);
    PickJob job;
    job.kind = PickJob::Threshold;
    job.fraction = fraction;
    job.mode = mode;
    picks_by_column(branch, groupColumn, sortColumn, stream, job);
}

void GeometryStackManager::computeThresholdPicks_group_by_count(int32_t branch, double fraction, int32_t mode,
                                                                const std::string& first, const std::string& second,
                                                                int32_t count,
                                                                const std::shared_ptr<StreamItemSequence>& stream)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!setCurrentBranch(branch)) return;
    frame_line("computeThresholdPicks_group_by_count", branch, first, second);
    PickJob job;
    job.kind = PickJob::Threshold;
    job.fraction = fraction;
    job.mode = mode;
    picks_by_count(branch, first, second, count, stream, job);
}

}  // namespace Tarnwick
