#pragma once

#include "data/Job/job_base.h"

#include <memory>
#include <string>

namespace Tarnwick {

class JobOptions;
class Buffer;
class Cardovane_Project;
class DataStore;
class StreamItemSequence;
class StreamSharedData;

// Runs a processing stream over every gather of a project of the sibling
// product Cardovane instead of a merge; the stream's pickers write their
// picks back into the project (every 100 gathers and at the end). Station
// gathers are visited when the project's station lookup says the trace
// table is sorted by station, else shot gathers; every "leDec"-th row of the
// gather table (1 .. 100) is visited, and "GatherGrouping_Method" 1 splits
// each gather by the values of the header ("GatherGrouping_Table",
// "GatherGrouping_Column").
//
// Options: "project", "version" and "brellinhome" (the Cardovane home
// folder), each "error" when absent; "Stream" and the grouping keys. The
// project and version must be single path components and the home folder an
// existing folder; a project that does not open as valid is not processed.
// "Result" is "Success" after the last gather, "Failed" (with the reason)
// otherwise. Class name "ExecuteFlow_Cardovane".
class ExecuteFlow_Cardovane : public Job_Base {
public:
    ExecuteFlow_Cardovane();
    ~ExecuteFlow_Cardovane() override;

    void run() override;
    std::string title() override { return "Cardovane"; }

    static constexpr const char* kClassName = "ExecuteFlow_Cardovane";
    // The options the job reads, with their ranges and defaults.
    static const JobOptions& declaredOptions();

    std::shared_ptr<StreamSharedData> m_shared;
    std::shared_ptr<StreamItemSequence> m_stream;
    std::shared_ptr<Cardovane_Project> m_project;

protected:
    virtual std::shared_ptr<StreamItemSequence> stream_make(const std::shared_ptr<StreamSharedData>& shared,
                                                            const std::shared_ptr<Buffer>& record);
};

}  // namespace Tarnwick
