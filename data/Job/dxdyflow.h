#pragma once

#include "data/Job/job_base.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tarnwick {

class JobOptions;
class Bounds;
class Buffer;
class DeltaX_DeltaY_Sort_Map;
class Program_Merge;
class StreamItemSequence;
class StreamSharedData;

// The batch picker of the DX/DY picking window: runs a processing stream over
// the gathers of a DX/DY sort of a merge. One DX/DY gather holds traces of the
// whole survey, so each is cut into strips along parallel guide lines (north-
// south when the shots spread further north than east, else east-west), one
// radius apart; a strip holds the traces whose midpoint lies within the
// radius of its line and projects onto it, ordered along the line, and is
// processed when it holds more than one trace. The X columns of bins are
// dealt out to the workers in turn; each hands its collected picks to a
// second object of the merge after each column and at the end, which
// stores them all in one write once every worker has ended.
//
// Options: "Merge_Name" and "VelmoraPath" (required), "DX_DY_Name" (the
// sort), "m_leGuideLineRadius" (400, limited to 25 .. 2000),
// "m_le_batch_num_threads" (workers: 4, limited to 1 .. 16) and "Stream".
//
// The job object and its workers are all `DxDyFlow` objects; the workers
// send no status messages of their own, and only worker 0 reports progress
// through the job. "Result" is "Success" when every worker has ended and
// some strip was processed; "Failed" for missing merge keys, a data root or
// merge that does not exist, a shot or station table that cannot give
// gathers, a sort the merge does not have, a stream the flow cannot run,
// picks that could not be stored, and ("nothing to do") when no strip was
// processed: shots along one line (a 2-D survey) get no guide line.
// Class name "DxDyFlow".
class DxDyFlow : public Job_Base {
public:
    DxDyFlow();
    ~DxDyFlow() override;

    void run() override;
    std::string title() override { return "DXDY flow"; }

    static constexpr const char* kClassName = "DxDyFlow";
    // The options the job reads, with their ranges and defaults.
    static const JobOptions& declaredOptions();
    static constexpr int32_t kMaxWorkers = 16;

    int32_t m_workerIndex = 0;
    std::shared_ptr<StreamSharedData> m_shared;
    std::shared_ptr<StreamItemSequence> m_stream;
    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Program_Merge> m_pickMerge;
    DxDyFlow* m_parent = nullptr;
    // What the worker's picks could not store; empty while they landed.
    std::string m_picksFailure;
    int32_t m_workerCount = 1;
    std::shared_ptr<DeltaX_DeltaY_Sort_Map> m_fold;
    int32_t m_firstX = 0;
    int32_t m_lastX = 0;
    int32_t m_firstY = 0;
    int32_t m_lastY = 0;
    double m_binSize = 1.0;
    std::string m_sortName;
    std::shared_ptr<Bounds> m_eastingRange;
    std::shared_ptr<Bounds> m_northingRange;
    bool m_northSouth = false;
    double m_radius = 400.0;

    // What one worker did, for the job's summary.
    int64_t m_validGathers = 0;
    int64_t m_totalTraces = 0;
    int64_t m_stripsProcessed = 0;

protected:
    virtual std::shared_ptr<Program_Merge> merge_open(const std::string& name, const std::string& root);
    virtual std::shared_ptr<StreamItemSequence> stream_make(const std::shared_ptr<StreamSharedData>& shared,
                                                            const std::shared_ptr<Buffer>& record);

private:
    // The body of worker `m_workerIndex` of `m_workerCount`.
    void work();
};

}  // namespace Tarnwick
