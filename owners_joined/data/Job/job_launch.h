#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Tarnwick {

// The whole life of a batch-job process (started with "SingleCPU") is this
// constructor: it reads the execution record from "execution.data" in the
// data root, builds the job named by its "ClassName" through the job class
// table, announces the start ("Event_JobStarted"), runs the job on the calling
// thread, writes the summary file ("JobFiles/<month>/<class>_<%d_%H_%M_%S>.txt")
// and, when the record names a merge and a data root, the merge's flow record
// ("Flows/<class>_<timestamp>.txt"), announces the end ("Event_JobFinished")
// and deletes the job, whose last status ("Finished", "100") follows. The
// job's status messages name its summary and details files ("SummaryFile",
// "DetailsFile"); the summary ends with the job's "Result" and comments, and
// the finished message carries both ("Result", the string list "Comments"),
// so that the windows can say why a job failed.
//
// A record whose "Merge_Name" cannot be a folder name, whose "VelmoraPath"
// is not one of the known data roots, or with an option that does not fit
// the options its class declares (JobOptions: a value that does not read as
// its kind or lies outside its range, a required one missing; the reason
// names the key and what it takes) is not run: it ends as a failed run, its
// summary and finished message giving the reason, with exit code
// ErrorReporter::kExitCode, and nothing is written to its merge or data root.
// An unknown class name builds nothing and sends nothing, also with that exit
// code; so does a job that records "Result"
// "Failed", whose save of its results failed (the summary then names the
// first path that could not be saved, "Save failed: <path>") or that ends
// with an exception, or that records no result at all ("the job did not
// report its result"). While the job runs, the error reporter's exit hook
// ends the run as a failed one (summary, finished message, last status)
// should the reporter end the process. SIGTERM, SIGINT and SIGHUP end the
// job as a failed one: its writes stop, its failure path undoes what it half
// built, and its summary says so; a job that does not return within
// kTerminationGraceMs is ended by the launcher with that summary. Signals
// held before the launch (holdEndingSignals) are heard once it watches. One
// of them that the parent left ignored (`nohup`) stays ignored.
class Job_Launch {
public:
    Job_Launch();

    // What `main` returns: 0 after a job that did not fail.
    int exitCode() const { return m_exitCode; }

    // How long a job ended by a signal has to return after its writes were
    // stopped, before the run is ended without it.
    static constexpr int64_t kTerminationGraceMs = 20000;
    // For tests of that ending.
    static void setTerminationGrace(int64_t milliseconds);

    // Holds SIGTERM, SIGINT and SIGHUP pending on the calling thread (and
    // the threads it starts) until the launch watches for them: a job
    // process calls it first of all, so that a signal in its first moments
    // ends it as a failed run with its summary, not silently. The launch
    // lets them through once its handling is in place. Async-signal-safe.
    static void holdEndingSignals();

    // For the process that started a job with the launch record
    // `recordFile` (a name `VelmoraAppData::executionData_SaveForLaunch`
    // gave, in the data root) as process `pid`: once that process has ended
    // with its record still there, it ended before its launch read the
    // record (stopped while the program was loading, before it held its
    // ending signals), and no run recorded a result. This ends that run as
    // a launch ends a record it refuses: its summary ("ResultFailed",
    // with the reason), the finished message and its last status under the
    // process's id; the record goes, and the answer is true (`summaryPath`
    // then names the summary). False while the process runs and once its
    // launch has read the record (that launch tells its own end).
    static bool unlaunched_end(const std::string& recordFile, int64_t pid, std::string* summaryPath = nullptr);

    // The pieces of a launch (job_launch.cpp).
    class Run;
    class SignalWatch;

private:
    int m_exitCode = 0;
};

// The outcome that closes a job's summary file: the line "Result = <result>"
// and after it one "Comment - <comment>" line per comment (a comment that
// holds line breaks goes on over the lines after its own). False (nothing
// set) when the lines do not end so: a summary not written yet, one of a job
// that recorded no result, or one cut short.
bool job_summary_outcome(const std::vector<std::string>& lines, std::string& result,
                         std::vector<std::string>& comments);

// The job's name that a job's summary file records in its head ("Job name =
// <name>", the name its updates gave the job monitor), empty for a summary
// that records none (one written before summaries named their job).
std::string job_summary_name(const std::vector<std::string>& lines);

}  // namespace Tarnwick
