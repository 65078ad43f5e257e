#include "data/Job/job_launch.h"

#include "data/Job/job_base.h"
#include "data/Job/jobclasstable.h"
#include "data/ProgramLogic/ipc_receiver.h"
#include "data/ProgramLogic/ipc_sender.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <ctime>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace Tarnwick {

namespace {

const char* kSource = "data/Job/job_launch";
constexpr const char* kAppName = "Cardovane++";
constexpr const char* kNoClass = "ERROR";

// The exit hook of the error reporter while a job runs.
void sendFailed(void* job)
{
    auto* j = static_cast<Job_Base*>(job);
    j->comment_add("Too many serious errors, exiting program");
    j->sendFailedStatus();
}

std::string withoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// A tomography run on a sibling project works on a temporary merge in the
// work area below the project's BrellinHome folder, which is no data root of
// the user's list: that one folder, named by the run's own sibling record,
// is accepted for it.
bool siblingWorkArea(DataStore& record, const std::string& root)
{
    if (!record.value_get_bool("is_cardovane", false) || !record.tree_exists("cardovane")) return false;
    const std::string home = record.tree_get("cardovane")->value_get("brellinhome", "");
    if (home.size() < 2) return false;
    const std::string area = withoutTrailingSlash(home) + "/TemporaryVelmora";
    return withoutTrailingSlash(root) == area;
}

// The merge name and data root of the record, when present, must be usable
// as they stand; otherwise the job is refused.
bool recordAccepted(DataStore& record)
{
    if (record.value_exists(Hdr::Merge_Name)) {
        const std::string merge = record.value_get(Hdr::Merge_Name, "");
        if (!VelmoraAppData::merge_name_accepted(record.value_get(Hdr::VelmoraPath, ""), merge)) {
            VELMORA_REPORT("Job_Launch: refused merge name \"" + merge + "\"");
            return false;
        }
    }
    if (record.value_exists(Hdr::VelmoraPath)) {
        const std::string root = record.value_get(Hdr::VelmoraPath, "");
        if (!IPC::isKnownDataRoot(root) && !siblingWorkArea(record, root)) {
            VELMORA_REPORT("Job_Launch: refused data root \"" + root + "\", not one of the known data roots");
            return false;
        }
    }
    return true;
}

constexpr const char* kResultLine = "Result = ";
constexpr const char* kCommentLine = "Comment - ";

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

bool job_summary_outcome(const std::vector<std::string>& lines, std::string& result,
                         std::vector<std::string>& comments)
{
    // The last "Result = " line; each comment after it begins with
    // "Comment - ", and one that holds line breaks goes on over the lines
    // that follow.
    size_t at = lines.size();
    while (at > 0 && !startsWith(lines[at - 1], kResultLine)) --at;
    if (at == 0) return false;
    if (at < lines.size() && !startsWith(lines[at], kCommentLine)) return false;
    result = lines[at - 1].substr(std::char_traits<char>::length(kResultLine));
    comments.clear();
    for (size_t i = at; i < lines.size(); ++i) {
        if (startsWith(lines[i], kCommentLine))
            comments.push_back(lines[i].substr(std::char_traits<char>::length(kCommentLine)));
        else
            comments.back() += "\n" + lines[i];
    }
    return true;
}

Job_Launch::Job_Launch()
{
    VelmoraAppData& appData = VelmoraAppData::instance();
    std::shared_ptr<DataStore> record = appData.executionData_Load();

    IPC_Receiver::instance();
    IPC_Sender* sender = IPC_Sender::instance();
    sender->m_appName = kAppName;

    const std::string className = record->value_get(JobInfo::ClassName, kNoClass);
    if (!recordAccepted(*record)) {
        m_exitCode = ErrorReporter::kExitCode;
        return;
    }

    std::unique_ptr<Job_Base> job = JobClassTable::instance().create(className);
    if (!job) {
        std::cout << "Job_Launch::Job_Launch() (job == 0) " << std::endl;
        m_exitCode = ErrorReporter::kExitCode;
        return;
    }

    // The summary's name is taken first, exclusively: jobs of one class that
    // start in the same second get "_1", "_2", ... and their log and details
    // files follow the summary's name.
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string stamp = local_time_text("%d_%H_%M_%S", std::time(nullptr));
    const std::string jobFiles = appData.jobFiles_path_get();
    std::string name = className + "_" + stamp;
    const std::string summaryPath = fs.file_create_unique(jobFiles + "/" + name, ".txt");
    if (!summaryPath.empty())
        name = summaryPath.substr(jobFiles.size() + 1, summaryPath.size() - jobFiles.size() - 1 - 4);
    const std::string logPath = jobFiles + "/" + name + ".log";
    const std::string detailsPath = appData.jobDetails_path_get() + "/" + name + ".txt";
    std::cout << "=========== DETAILS FILE NAME ============== " << detailsPath << std::endl;

    job->info_set(JobInfo::ClassName, className);
    // Where the job monitor finds the job's files.
    if (!summaryPath.empty()) job->info_set(JobInfo::SummaryFile, summaryPath);
    job->info_set(JobInfo::DetailsFile, detailsPath);
    job->m_logPath = logPath;
    job->m_detailsPath = detailsPath;
    ErrorReporter::instance().setBeforeExit(sendFailed, job.get());

    sender->send_jobStarted(record);
    Stopwatch clock;
    try {
        job->launch(record);
    } catch (const std::exception& e) {
        const std::string reason = std::string("Job ended by an exception: ") + e.what();
        VELMORA_REPORT(reason);
        job->comment_add(reason);
        job->info_set(JobInfo::Result, JobInfo::Failed);
    } catch (...) {
        VELMORA_REPORT("Job ended by an exception");
        job->comment_add("Job ended by an exception");
        job->info_set(JobInfo::Result, JobInfo::Failed);
    }
    const std::string runTime = clock.elapsed_text();

    if (record->value_exists(Hdr::Merge_Name) && record->value_exists(Hdr::VelmoraPath)) {
        const std::string merge = record->value_get(Hdr::Merge_Name, "");
        const std::string root = record->value_get(Hdr::VelmoraPath, "");
        // Only a merge that exists keeps a log of its runs.
        const std::string flows = VelmoraAppData::merge_exists(root, merge)
                                      ? VelmoraAppData::merge_flows_path_get(root, merge)
                                      : std::string();
        if (!flows.empty() && VelmoraAppData::folder_make(root, flows)) {
            std::vector<std::string> lines{"Run time = " + runTime};
            record->printContents_lines("Job options - ", true, lines);
            const std::string flow = fs.file_create_unique(flows + "/" + className + "_" + timestamp_string(), ".txt");
            // A log of the merge's runs: the job's outcome does not hang on it.
            if (!flow.empty()) static_cast<void>(fs.text_save(flow, lines));
        }
    }

    std::vector<std::string> summary{className, "Single CPU (not MPI)", runTime, " "};
    const std::string saveFailure = job->saveFailure();
    if (!saveFailure.empty()) summary.insert(summary.begin() + 3, "Save failed: " + saveFailure);
    record->printContents_lines("", true, summary);
    // The outcome and the job's comments (reasons, warnings) close the summary.
    std::string result = job->info_get(JobInfo::Result);
    std::vector<std::string> comments = job->comments();
    if (!result.empty() || !comments.empty()) summary.emplace_back(" ");
    if (!result.empty()) summary.push_back(kResultLine + result);
    for (const std::string& comment : comments) summary.push_back(kCommentLine + comment);
    // The summary records the run: a run whose summary did not land is told
    // as failed (its outcome cannot be confirmed from the data root), and
    // the process ends with a failure. The empty file made for its name
    // goes, so that no empty summary stands for the run.
    const std::string summaryFile = jobFiles + "/" + name + ".txt";
    const bool summarySaved = fs.text_save(summaryFile, summary);
    if (!summarySaved) {
        const std::string reason = "the job summary " + summaryFile + " could not be written: " +
                                   fs.failure_reason(summaryFile);
        std::cout << "Job_Launch " << reason << std::endl;
        if (fs.file_exists(summaryFile) && fs.file_size(summaryFile) == 0) fs.file_remove(summaryFile);
        result = JobInfo::Failed;
        comments.push_back(reason);
    }

    if (!job->m_logLines.empty()) static_cast<void>(fs.text_save(job->m_logPath, job->m_logLines));
    job->save_log();

    // The finished message carries the outcome with the job's record, so that
    // the window that waits for the job can say why it failed.
    const std::shared_ptr<DataStore> finished = record->clone();
    if (!result.empty()) finished->value_set(JobInfo::Result, result);
    finished->stringList_set(JobInfo::Comments, comments);
    sender->send_jobFinished(finished);
    if (job->info_get(JobInfo::Result) == JobInfo::Failed || !saveFailure.empty() || !summarySaved)
        m_exitCode = ErrorReporter::kExitCode;
    ErrorReporter::instance().setBeforeExit(nullptr, nullptr);
    job.reset();
}

}  // namespace Tarnwick
