#include "data/Job/job_launch.h"

#include "data/Job/job_base.h"
#include "data/Job/jobclasstable.h"
#include "data/Job/joboptions.h"
#include "data/Job/jobrecord.h"
#include "data/ProgramLogic/ipc_receiver.h"
#include "data/ProgramLogic/ipc_sender.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/processcheck.h"
#include "data/Shared/processend.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <unistd.h>

namespace Tarnwick {

namespace {

const char* kSource = "data/Job/job_launch";
constexpr const char* kAppName = "Cardovane++";
constexpr const char* kNoClass = "ERROR";

// The first text of the record or its child records that held a NUL byte
// with more after it, which reading cut there: "option "key"" or
// "in "child", option "key""; empty when none did. The depth of child
// records is bounded where the record is read.
std::string cutText(DataStore& record)
{
    if (!record.texts_cut().empty()) return "option \"" + name_printable(record.texts_cut().front()) + "\"";
    for (const std::string& key : record.tree_keys()) {
        const std::string inner = cutText(*record.tree_get(key));
        if (!inner.empty()) return "in \"" + name_printable(key) + "\", " + inner;
    }
    return std::string();
}

// Why the record cannot be run: a value that holds a NUL byte (never run
// cut short), a merge name that cannot be used as it stands, a data root
// that is not one of the known ones, or an option that does not fit the
// class's declaration (reported once); empty when it can.
std::string recordRefusal(DataStore& record, const std::string& className)
{
    std::string refusal;
    const std::string cut = cutText(record);
    if (!cut.empty()) refusal = "Job_Launch: refused " + cut + ": its value holds a NUL byte";
    // The record's root, taken once: a known root, or the work area of a
    // sibling run. A root that is neither is refused below, once.
    const bool rootNamed = record.value_exists(Hdr::VelmoraPath);
    const std::string rootText = rootNamed ? record.value_get(Hdr::VelmoraPath, "") : std::string();
    const DataRoot root =
        IPC::isKnownDataRoot(rootText) ? VelmoraAppData::data_root(rootText) : job_sibling_work_area(record);
    if (refusal.empty() && record.value_exists(Hdr::Merge_Name)) {
        const std::string merge = record.value_get(Hdr::Merge_Name, "");
        if (!VelmoraAppData::merge_name_accepted(root, merge))
            refusal = "Job_Launch: refused merge name \"" + name_printable(merge) + "\": " + path_name_refusal(merge);
    }
    if (refusal.empty() && rootNamed && !root.valid())
        refusal = IPC::dataRootRefusal("Job_Launch", rootText);
    if (refusal.empty())
        if (const JobOptions* declared = JobClassTable::instance().options(className)) {
            const std::string why = declared->refusal(record);
            if (!why.empty()) refusal = "Job_Launch: refused " + why;
        }
    if (!refusal.empty()) VELMORA_REPORT(refusal);
    return refusal;
}

// The run of a record whose job class the launcher cannot build: it does
// nothing, and ends failed with the reason like any refused record.
class UnbuiltJob : public Job_Base {
public:
    void run() override {}
    std::string title() override { return "Unknown job"; }
};

// Names the run's files after `runName` and tells the job where they are:
// the summary's name is taken first, exclusively, so that jobs of one class
// that start in the same second get "_1", "_2", ..., and the log and
// details files follow it. The name of the run's files, without folder.
std::string runFilesName(Job_Base& job, const std::string& className, const std::string& runName,
                         const RootPath& files, const RootPath& details)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string stamp = local_time_text("%d_%H_%M_%S", std::time(nullptr));
    std::string name = runName + "_" + stamp;
    const RootPath stem = files.child(name);
    const RootPath summary = fs.file_create_unique(stem, ".txt");
    const std::string summaryPath = summary.text();
    if (summary.valid()) {
        const std::string made = summary.name();
        name = made.substr(0, made.size() - 4);
    }
    job.info_set(JobInfo::ClassName, className);
    // A job that gives itself no name is listed under its title, not under
    // the monitor's filler for a missing name.
    if (job.info_get(JobInfo::JobName).empty()) job.info_set(JobInfo::JobName, job.title());
    // Where the job monitor finds the job's files.
    if (!summaryPath.empty()) job.info_set(JobInfo::SummaryFile, summaryPath);
    job.info_set(JobInfo::DetailsFile, details.child(name + ".txt").text());
    job.m_logPath = files.child(name + ".log");
    job.m_detailsPath = details.child(name + ".txt");
    return name;
}

// Why no job can be built from the record taken from `path`: no file there,
// a file that holds no record, no class named, or a class the table does
// not know.
std::string unbuiltRefusal(const std::string& className, bool named)
{
    VelmoraAppData& appData = VelmoraAppData::instance();
    const std::string path = appData.executionData_path().text();
    const std::string where = path.empty() ? std::string("the data root") : name_printable(path);
    if (path.empty() || !appData.executionData_found()) {
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos) return "Job_Launch: no execution record in " + where;
        return "Job_Launch: no " + name_printable(path.substr(slash + 1)) + " at " +
               name_printable(path.substr(0, slash));
    }
    if (!appData.executionData_readable()) return "Job_Launch: " + where + " holds no readable record";
    if (!named) return "Job_Launch: no job class (" + std::string(JobInfo::ClassName) + ") in " + where;
    return "Job_Launch: unknown job class \"" + name_printable(className) + "\" in " + where;
}

// The keys of the record (values, string lists, child records and binary
// parts) as it is given to the job, but those the launcher and the
// program's windows add to every record.
std::vector<std::string> givenKeys(const DataStore& record)
{
    std::vector<std::string> keys = record.value_keys();
    for (const std::string& key : record.stringList_keys()) keys.push_back(key);
    for (const std::string& key : record.tree_keys()) keys.push_back(key);
    for (const std::string& key : record.buffer_keys()) keys.push_back(key);
    keys.erase(std::remove_if(keys.begin(), keys.end(), JobOptions::recordKey_everywhere), keys.end());
    return keys;
}

// The word on the keys of `given` that the class neither declares nor its
// job read (a misspelt key, a key of another job): empty when there are
// none. Not a refusal: the run was the job's.
// The keys of the declared child records the record holds (an operation's
// options) that their declaration does not hold, as "<child>.<key>": a job
// reads a child's options through its declaration only.
void undeclaredChildKeys(DataStore& record, const JobOptions& declared, const std::string& prefix, int depth,
                         std::vector<std::string>& out)
{
    if (depth > 4) return;
    for (const JobOption& o : declared.options()) {
        if (o.kind != JobOption::Kind::Child || !o.child || !record.tree_exists(o.key)) continue;
        const std::shared_ptr<DataStore> child = record.tree_get(o.key);
        if (!child) continue;
        std::vector<std::string> keys = child->value_keys();
        for (const std::string& key : child->stringList_keys()) keys.push_back(key);
        for (const std::string& key : keys)
            if (!o.child->find(key)) out.push_back(prefix + o.key + "." + key);
        undeclaredChildKeys(*child, *o.child, prefix + o.key + ".", depth + 1, out);
    }
}

std::string unreadKeys(const std::vector<std::string>& given, DataStore& record, const JobOptions* declared)
{
    const std::vector<std::string> read = record.reads();
    std::vector<std::string> unread;
    for (const std::string& key : given) {
        if (declared && declared->find(key)) continue;
        if (std::binary_search(read.begin(), read.end(), key)) continue;
        unread.push_back(key);
    }
    if (declared) undeclaredChildKeys(record, *declared, std::string(), 0, unread);
    std::string named;
    size_t count = 0;
    for (const std::string& key : unread)
        if (++count <= 10) named += (named.empty() ? "\"" : ", \"") + name_printable(key) + "\"";
    if (count == 0) return std::string();
    if (count > 10) named += format_c(" and %zu more", count - 10);
    return "the record holds " + std::string(count == 1 ? "a key" : "keys") +
           " this job neither declares nor reads: " + named;
}

constexpr const char* kResultLine = "Result = ";
constexpr const char* kCommentLine = "Comment - ";
constexpr const char* kJobNameLine = "Job name = ";

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

std::string job_summary_name(const std::vector<std::string>& lines)
{
    // The head: the lines before the job's record.
    for (const std::string& line : lines) {
        if (line == "DataStore::printContents BEGIN") break;
        if (startsWith(line, kJobNameLine)) return line.substr(std::char_traits<char>::length(kJobNameLine));
    }
    return std::string();
}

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

namespace {

constexpr const char* kNoResult = "the job did not report its result";

// The signals by which a job is ended from outside (a kill, the cluster's
// cancel, a closed terminal, Ctrl-C).
constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The write end of the pipe through which the signal handler hands a
// signal to the watcher thread; -1 while no job runs.
std::atomic<int> g_signalPipe{-1};

void onEndingSignal(int signal)
{
    const int fd = g_signalPipe.load();
    const unsigned char number = static_cast<unsigned char>(signal);
    if (fd >= 0) static_cast<void>(!::write(fd, &number, 1));
}

// Whether this process is a job's own, holding its ending signals from its
// first instruction (Job_Launch::holdEndingSignals).
std::atomic<bool> g_jobProcess{false};
// The exit code of the run whose summary is written, for a signal that
// comes while the process ends.
std::atomic<int> g_exitCodeAfterRun{0};

// After the run's summary: the process ends at once with the run's own exit
// code, so that a signal now changes neither the result nor the code.
void onEndingSignalAfterRun(int) { process_end_at_once(g_exitCodeAfterRun.load()); }

// Holds or lets through the ending signals on the calling thread.
void endingSignalsMask(int how)
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kEndingSignals) sigaddset(&set, signal);
    ::pthread_sigmask(how, &set, nullptr);
}

// Whether `signal` is ignored in this process (an ignore inherited from the
// parent): the launch leaves it so.
bool ignoredHere(int signal)
{
    struct sigaction now {};
    return ::sigaction(signal, nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_IGN;
}

const char* signalName(int signal)
{
    switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
    }
}

}  // namespace

// The end of one run, told once whoever gets there first: the launcher
// after the job returned, the error reporter's exit hook, or the watcher
// of the ending signals when the job does not return in time. The result
// is decided here, and the summary, the merge's flow log, the finished
// message and the job's last status all carry it.
class Job_Launch::Run {
public:
    // `refused`: the record was not run; its merge and data root are not
    // written to.
    Run(Job_Base& job, std::shared_ptr<DataStore> record, std::string className, RootPath jobFiles,
        std::string name, bool refused)
        : m_job(job), m_record(std::move(record)), m_className(std::move(className)),
          m_jobFiles(std::move(jobFiles)), m_name(std::move(name)), m_refused(refused)
    {
    }

    // The word on keys of the record its job neither declares nor reads,
    // for the summary.
    void unreadKeys_set(const std::string& word) { m_unreadKeys = word; }

    // Claims the end; false when another thread has it already.
    bool claim()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_claimed) return false;
        m_claimed = true;
        return true;
    }
    void returned()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_returned = true;
        m_changed.notify_all();
    }
    // Runs `stop` unless the job has returned, as one step against
    // `returned`: a stop the launcher does not see whole before it writes
    // the summary (a result without its reason, writes stopped under the
    // summary) cannot happen. False when the job had returned.
    template <class Stop>
    bool stopUnlessReturned(const Stop& stop)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_returned) return false;
        stop();
        return true;
    }
    // True when the job returned within the time.
    bool waitForReturn(std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return m_returned; });
    }

    // Writes the flow log and the summary and sends the finished message;
    // answers whether the run failed. The job's record then holds the
    // result, for its last status.
    bool end(const std::string& runTime)
    {
        VelmoraFileSystem& fs = VelmoraFileSystem::instance();
        // A job that does not say whether it did its work did not do it.
        if (m_job.info_get(JobInfo::Result).empty()) m_job.result_failed(kNoResult);
        writeFlowLog(runTime);

        // The job's name as its updates gave it, for the rows of finished
        // jobs that the monitor lists from the summaries.
        std::vector<std::string> summary{m_className, "Single CPU (not MPI)", runTime,
                                         kJobNameLine + m_job.info_get(JobInfo::JobName), " "};
        if (m_job.saveFailed()) summary.insert(summary.begin() + 4, "Save failed: " + m_job.saveFailureText());
        m_record->printContents_lines("", true, summary);
        // A word below the record, not a refusal: the run was the job's.
        if (!m_unreadKeys.empty()) summary.push_back("Note: " + m_unreadKeys);
        // The outcome and the job's comments (reasons, warnings) close the
        // summary.
        summary.emplace_back(" ");
        summary.push_back(kResultLine + m_job.info_get(JobInfo::Result));
        for (const std::string& comment : m_job.comments()) summary.push_back(kCommentLine + comment);
        // The summary records the run: a run whose summary did not land is
        // told as failed (its outcome cannot be confirmed from the data
        // root), unless its work stands whole in the data root already
        // (Job_Base::result_work_whole): that run is told as done, with the
        // missing summary among its comments, so that nobody runs it twice.
        // The empty file made for its name goes, so that no empty summary
        // stands for the run.
        const RootPath summaryAt = m_jobFiles.child(m_name + ".txt");
        const std::string summaryFile = summaryAt.text();
        if (!fs.text_save(summaryAt, summary)) {
            const std::string reason =
                "the job summary " + summaryFile + " could not be written: " + fs.failure_reason(summaryAt);
            if (fs.file_exists(summaryAt) && fs.file_size(summaryAt) == 0) fs.file_remove(summaryAt);
            if (m_job.workWhole() && m_job.info_get(JobInfo::Result) == JobInfo::Success)
                m_job.comment_add(reason + "; the job's work is saved in the data root");
            else
                m_job.result_failed(reason);
        }

        if (!m_job.m_logLines.empty())
            static_cast<void>(fs.text_save(m_job.m_logPath, m_job.m_logLines));
        m_job.save_log();

        // The finished message carries the outcome with the job's record, so
        // that the window that waits for the job can say why it failed.
        const std::string result = m_job.info_get(JobInfo::Result);
        const std::shared_ptr<DataStore> finished = m_record->clone();
        finished->value_set(JobInfo::Result, result);
        finished->stringList_set(JobInfo::Comments, m_job.comments());
        IPC_Sender::instance()->send_jobFinished(finished);
        return result != JobInfo::Success;
    }

private:
    // The merge's log of its runs, for a merge that stands: naming a merge
    // makes no folder of it. The job's outcome does not hang on the log.
    void writeFlowLog(const std::string& runTime)
    {
        if (m_refused || !m_record->value_exists(Hdr::Merge_Name) || !m_record->value_exists(Hdr::VelmoraPath)) return;
        const std::string merge = m_record->value_get(Hdr::Merge_Name, "");
        const DataRoot root = VelmoraAppData::data_root(m_record->value_get(Hdr::VelmoraPath, ""));
        if (!VelmoraAppData::merge_path_existing(root, merge).valid()) return;
        VelmoraFileSystem& fs = VelmoraFileSystem::instance();
        // A "Flows" folder linked out of the data root is refused too.
        const RootPath flows = VelmoraAppData::merge_flows_path_get(root, merge);
        if (!VelmoraAppData::folder_make(root, flows)) return;
        std::vector<std::string> lines{"Run time = " + runTime};
        m_record->printContents_lines("Job options - ", true, lines);
        const RootPath stem = flows.child(m_className + "_" + timestamp_string());
        const RootPath flow = fs.file_create_unique(stem, ".txt");
        // The empty file made for its name goes with a log that did not
        // land (a full disk), so that no empty log stands for the run.
        if (flow.valid() && !fs.text_save(flow, lines)) fs.file_remove(flow);
    }

    Job_Base& m_job;
    std::shared_ptr<DataStore> m_record;
    std::string m_className;
    RootPath m_jobFiles;
    std::string m_name;
    bool m_refused = false;
    std::string m_unreadKeys;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_claimed = false;
    bool m_returned = false;
};

namespace {

// The launch under way, for the error reporter's exit hook.
struct HookContext {
    Job_Base* job = nullptr;
    Job_Launch::Run* run = nullptr;
    Stopwatch* clock = nullptr;
};

// The exit hook of the error reporter while a job runs: the run ends as a
// failed one, its summary included.
void sendFailed(void* context)
{
    auto* c = static_cast<HookContext*>(context);
    c->job->result_failed("Too many serious errors, exiting program");
    if (c->run->claim()) {
        VelmoraFileSystem::instance().writes_resume();
        c->run->end(c->clock->elapsed_text());
    }
    c->job->sendFailedStatus();
}

}  // namespace

// Watches for the ending signals while the job runs and its summary is
// written. On one before the job returned, the job's writes stop (its
// failure path undoes what it half built), its result becomes "Failed" for
// good unless its work was whole already (Job_Base::result_work_whole), and
// the launcher ends the run when the job returns; a job that does not
// return in time is ended here. One after the job returned changes nothing.
class Job_Launch::SignalWatch {
public:
    SignalWatch(Job_Base& job, Run& run, Stopwatch& clock) : m_job(job), m_run(run), m_clock(clock)
    {
        // A signal held since the process began (holdEndingSignals) comes
        // through once the handling is in place, or ends the process as
        // before when it cannot be.
        int fds[2];
        if (::pipe(fds) != 0) {
            endingSignalsMask(SIG_UNBLOCK);
            return;
        }
        m_read = fds[0];
        m_write = fds[1];
        g_signalPipe.store(m_write);
        struct sigaction action {};
        action.sa_handler = onEndingSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        // A signal the parent left ignored (nohup, a daemon, a shell's
        // background job) stays ignored, as the parent asked.
        for (size_t i = 0; i < std::size(kEndingSignals); ++i)
            if (!ignoredHere(kEndingSignals[i])) ::sigaction(kEndingSignals[i], &action, &m_before[i]);
        try {
            m_thread = std::thread([this] { watch(); });
        } catch (...) {
            std::cout << "Job_Launch: no thread to watch for the ending signals" << std::endl;
        }
        endingSignalsMask(SIG_UNBLOCK);
    }
    // The run's summary is written with exit code `exitCode`: in a job's own
    // process an ending signal from now on ends it with that code (the
    // default action would end it as killed after a successful run).
    void runEnded(int exitCode)
    {
        if (!g_jobProcess.load()) return;
        g_exitCodeAfterRun.store(exitCode);
        struct sigaction action {};
        action.sa_handler = onEndingSignalAfterRun;
        sigemptyset(&action.sa_mask);
        for (const int signal : kEndingSignals)
            if (!ignoredHere(signal)) ::sigaction(signal, &action, nullptr);
        m_afterRun = true;
    }
    ~SignalWatch()
    {
        if (m_write < 0) return;
        if (!m_afterRun)
            for (size_t i = 0; i < std::size(kEndingSignals); ++i)
                if (!ignoredHere(kEndingSignals[i])) ::sigaction(kEndingSignals[i], &m_before[i], nullptr);
        g_signalPipe.store(-1);
        const unsigned char stop = 0;
        static_cast<void>(!::write(m_write, &stop, 1));
        if (m_thread.joinable()) m_thread.join();
        ::close(m_read);
        ::close(m_write);
    }

private:
    void watch()
    {
        unsigned char number = 0;
        for (;;) {
            const ssize_t got = ::read(m_read, &number, 1);
            if (got < 0 && errno == EINTR) continue;
            if (got != 1 || number == 0) return;
            break;
        }
        // A job that has returned did what it did: a signal now stops no
        // work, and its summary is written as it stands.
        const std::string reason =
            std::string("the job was ended by ") + signalName(number) + " before it finished its work";
        if (!m_run.stopUnlessReturned([&] {
                m_job.result_terminated(reason);
                VelmoraFileSystem::instance().writes_stop(reason);
            }))
            return;
        m_job.sendStatus();
        if (m_run.waitForReturn(std::chrono::milliseconds(s_graceMs.load()))) return;
        // The job goes on regardless: the run ends here, as a failed one.
        if (!m_run.claim()) return;
        // Failed, unless the job's work was whole before the signal
        // (Job_Base::result_work_whole).
        const bool failed = m_run.end(m_clock.elapsed_text());
        if (failed)
            m_job.sendFailedStatus();
        else
            m_job.finish();
        std::fflush(nullptr);
        process_end_at_once(failed ? ErrorReporter::kExitCode : 0);
    }

    Job_Base& m_job;
    Run& m_run;
    Stopwatch& m_clock;
    int m_read = -1;
    int m_write = -1;
    struct sigaction m_before[std::size(kEndingSignals)] {};
    std::thread m_thread;
    bool m_afterRun = false;

public:
    static std::atomic<int64_t> s_graceMs;
};

std::atomic<int64_t> Job_Launch::SignalWatch::s_graceMs{Job_Launch::kTerminationGraceMs};

void Job_Launch::holdEndingSignals()
{
    g_jobProcess.store(true);
    endingSignalsMask(SIG_BLOCK);
}

namespace {

// Whether process `pid` has ended: no process of that id runs here, or what
// is left of it waits to be reaped.
bool processEnded(int64_t pid)
{
    if (process_check(pid).state == ProcessState::Gone) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // "<pid> (<command>) <state> ...": the command may hold spaces and
    // parentheses, the state follows the last ")".
    const size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size()) return false;
    const char state = text[close + 2];
    return state == 'Z' || state == 'X';
}

}  // namespace

bool Job_Launch::unlaunched_end(const std::string& recordFile, int64_t pid, std::string* summaryPath)
{
    if (pid <= 0 || !VelmoraAppData::executionData_launchName_valid(recordFile) || !processEnded(pid)) return false;
    VelmoraAppData& appData = VelmoraAppData::instance();
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const DataRoot root = appData.velmoraPath();
    const RootPath path = root.path().child(recordFile);
    // A launch that read its record removed it: that run tells its own end.
    if (!root.valid() || !fs.file_exists(path)) return false;
    const RootPath jobFiles = appData.jobFiles_path_get();
    const RootPath jobDetails = appData.jobDetails_path_get();
    if (!jobFiles.valid() || !jobDetails.valid()) return false;
    bool readable = false;
    std::shared_ptr<DataStore> record = fs.dataStore_read(path, &readable);
    if (!record) record = std::make_shared<DataStore>();
    const bool named = record->value_exists(JobInfo::ClassName);
    const std::string className = named ? record->value_get(JobInfo::ClassName, "") : std::string(kNoClass);
    // The starter checked the class before it saved the record; a name that
    // cannot name a file is no class.
    const std::string runName = named && path_name_valid(className) ? className : "UnknownJob";

    // The run as the launch would have ended it had it refused the record:
    // its summary, the finished message and its last status, under the
    // process's id, so that the window that started it hears of it.
    UnbuiltJob job;
    job.m_finishOnDestroy = false;
    job.info_set(JobInfo::PID, std::to_string(pid));
    const std::string name = runFilesName(job, className, runName, jobFiles, jobDetails);
    Run run(job, record, runName, jobFiles, name, true);
    job.result_failed("the job's process " + std::to_string(pid) +
                      " ended before it started the job (it was stopped while the program was loading); nothing "
                      "was done");
    run.claim();
    run.end("0 s");
    job.sendFailedStatus();
    if (summaryPath) *summaryPath = job.info_get(JobInfo::SummaryFile);
    // Told once: the record goes with the run it was for.
    fs.file_remove(path);
    return true;
}

void Job_Launch::setTerminationGrace(int64_t milliseconds) { SignalWatch::s_graceMs.store(milliseconds); }

Job_Launch::Job_Launch()
{
    VelmoraAppData& appData = VelmoraAppData::instance();
    std::shared_ptr<DataStore> record = appData.executionData_Load();

    IPC_Receiver::instance();
    IPC_Sender* sender = IPC_Sender::instance();
    sender->m_appName = kAppName;

    // Asked first: reading a key with a default stores the default.
    const bool named = record->value_exists(JobInfo::ClassName);
    const std::string className = record->value_get(JobInfo::ClassName, kNoClass);
    // A refused record is not run, but ends as a failed run with the reason,
    // as any other does: the window that started it hears why.
    std::string refusal = recordRefusal(*record, className);

    // The job's files go only where the data root holds them.
    const RootPath jobFiles = appData.jobFiles_path_get();
    const RootPath jobDetails = appData.jobDetails_path_get();
    if (!jobFiles.valid() || !jobDetails.valid()) {
        std::cout << "Job_Launch: refused: the job folders of the data root lead out of it" << std::endl;
        m_exitCode = ErrorReporter::kExitCode;
        return;
    }

    std::unique_ptr<Job_Base> job = JobClassTable::instance().create(className);
    // The run's files are named after its class: a class the table does not
    // know gives no file name, its record's text may be anything.
    std::string runName = className;
    if (!job) {
        const std::string why = unbuiltRefusal(className, named);
        VELMORA_REPORT(why);
        if (refusal.empty()) refusal = why;
        job = std::make_unique<UnbuiltJob>();
        runName = "UnknownJob";
    }

    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string name = runFilesName(*job, className, runName, jobFiles, jobDetails);
    std::cout << "=========== DETAILS FILE NAME ============== " << job->m_detailsPath.text() << std::endl;

    Stopwatch clock;
    Run run(*job, record, runName, jobFiles, name, !refusal.empty());
    HookContext hook{job.get(), &run, &clock};
    ErrorReporter::instance().setBeforeExit(sendFailed, &hook);

    sender->send_jobStarted(record);
    if (!refusal.empty()) {
        job->result_failed(refusal);
        if (run.end(clock.elapsed_text())) m_exitCode = ErrorReporter::kExitCode;
    } else {
        // The run changes only what its class declares of the data root,
        // and its own files.
        const auto held = [&record](const char* key) {
            return record->value_exists(key) ? record->value_get(key, "") : std::string();
        };
        const std::string root = record->value_exists(Hdr::VelmoraPath) ? held(Hdr::VelmoraPath) : appData.velmoraPath().text();
        std::vector<std::string> places = JobClassTable::instance().outputs(className).places(root, held(Hdr::Merge_Name));
        // The run's own files go to the program's data root, which the record
        // may not name.
        for (const std::string& place : JobOutputs::none().places(appData.velmoraPath().text(), std::string()))
            places.push_back(place);
        fs.writes_declare(places, VelmoraAppData::program_folders(), className);
        SignalWatch watch(*job, run, clock);
        // A link refusal a result may name is one the job met.
        VelmoraAppData::link_refusal_clear();
        const std::vector<std::string> given = givenKeys(*record);
        record->reads_track();
        try {
            job->launch(record);
        } catch (const std::exception& e) {
            const std::string reason = std::string("Job ended by an exception: ") + e.what();
            VELMORA_REPORT(reason);
            job->result_failed(reason);
        } catch (...) {
            VELMORA_REPORT("Job ended by an exception");
            job->result_failed("Job ended by an exception");
        }
        run.returned();
        // The watcher ends the run itself once it has claimed it.
        if (!run.claim())
            for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
        // The job has returned: its summary and logs are written whatever
        // stopped its writes, with the ending signals still caught, so that
        // one that comes now does not end the process before its summary.
        fs.writes_resume();
        const std::string unread = unreadKeys(given, *record, JobClassTable::instance().options(className));
        if (!unread.empty()) {
            std::cout << "Job_Launch: " << unread << std::endl;
            run.unreadKeys_set(unread);
        }
        if (run.end(clock.elapsed_text())) m_exitCode = ErrorReporter::kExitCode;
        watch.runEnded(m_exitCode);
    }
    ErrorReporter::instance().setBeforeExit(nullptr, nullptr);
    job.reset();
    fs.writes_undeclare();
}

}  // namespace Tarnwick
