#pragma once

// One batch job run as the program runs it: the record saved in the data
// root, "velmora SingleCPU" in a child process, and what its broadcast
// updates said until the last one ("Finished"). The child runs libtorch on
// one thread (ProgramHome).

#include "tests/app/programhome.h"
#include "tests/data/Job/job_testsupport.h"

#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Test {

struct JobRun {
    int exitCode = -1;  // -1 when it did not start or did not end (MessageLog::waitForFinished), -2 when it crashed
    std::string output;
    // The distinct "Current" texts of the job's updates, in order.
    std::vector<std::string> steps;
    std::string result;
    std::string jobName;
    // The summary named in the updates ("SummaryFile"); empty when none was.
    std::string summaryFile;
    // The comments of the last update, and the finished message's record.
    std::vector<std::string> comments;
    std::shared_ptr<DataStore> finished;
};

// What the ended child `process` (process id `pid`) said: its output, its
// exit and the messages of it that `log` heard from the `first` on (the
// count heard before it started: an earlier process of that id is not it).
inline JobRun jobRun_read(MessageLog& log, QProcess& process, const std::string& pid, size_t first = 0)
{
    JobRun run;
    run.output = process.readAll().toStdString();
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    const auto isUpdate = [&](DataStore& m) {
        return m.value_get("PID", "") == pid && eventOf(m) == "Event_JobUpdate";
    };
    // The child has ended: everything it sent is queued already.
    const std::vector<std::shared_ptr<DataStore>> updates = log.sentSoFar(isUpdate, first);
    for (const auto& m : updates) {
        const auto job = m->tree_get("JobData");
        const std::string current = job->value_get("Current", "");
        if (!current.empty() && (run.steps.empty() || run.steps.back() != current)) run.steps.push_back(current);
        if (job->value_exists("Result")) run.result = job->value_get("Result", "");
        if (job->value_exists("JobName")) run.jobName = job->value_get("JobName", "");
        if (job->value_exists("SummaryFile")) run.summaryFile = job->value_get("SummaryFile", "");
        run.comments = job->stringList_exists("Comments") ? job->stringList_get("Comments") : std::vector<std::string>();
    }
    const auto finished = log.from(
        [&](DataStore& m) { return m.value_get("PID", "") == pid && eventOf(m) == "Event_JobFinished"; }, 0, 0,
        first);
    if (!finished.empty()) run.finished = finished.front()->tree_get("JobData");
    return run;
}

// `program` is the velmora executable unless another copy is named.
inline JobRun runJob(ProgramHome& home, const std::shared_ptr<DataStore>& record,
                     const QString& program = VELMORA_EXECUTABLE)
{
    home.record_save(record);
    MessageLog log;
    QProcess process;
    home.start(process, {"SingleCPU"}, true, program);
    if (!process.waitForStarted(10000)) return JobRun();
    const std::string pid = std::to_string(process.processId());
    if (!log.waitForFinished(process, 240000)) return JobRun();
    return jobRun_read(log, process, pid);
}

// Runs the program's own jobs over the merge of the data root one after
// the other, each record of its values, the merge and the data root: what
// the work of a test is done on. False (a failure of the test, with the
// run's output) at the first that does not end "Success".
inline bool jobsRun(ProgramHome& home, const std::string& merge,
                    const std::vector<std::map<std::string, std::string>>& jobs)
{
    for (const auto& values : jobs) {
        auto record = std::make_shared<DataStore>();
        for (const auto& [k, v] : values) record->value_set(k, v);
        record->value_set(Hdr::Merge_Name, merge);
        record->value_set(Hdr::VelmoraPath, home.root());
        const JobRun run = runJob(home, record);
        EXPECT_EQ(run.result, "Success") << values.at("ClassName") << "\n" << run.output;
        if (run.result != "Success") return false;
    }
    return true;
}

}  // namespace Tarnwick::Test
