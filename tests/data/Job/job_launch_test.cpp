#include "data/Job/job_launch.h"

#include "tests/data/Job/job_testsupport.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include "data/Job/job_base.h"
#include "data/Job/jobclasstable.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "tests/tools/jobrecord_testing.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <signal.h>
#include <stdexcept>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

const char* kSource = "tests/data/Job/job_launch_test";
constexpr const char* kJob = "Test_LaunchJob";

// What the job does is chosen by its option "Work".
class LaunchJob : public Job_Base {
public:
    void run() override
    {
        const std::string work = recordOf(*this).value_get("Work", "progress");
        if (work == "unnamed") {
            result_success();
            return;
        }
        setJobName(recordOf(*this).value_get("Token", "Launch test"));
        if (work == "progress") {
            setCurrent("Working");
            setPercent(50);
            m_logLines = {"log line"};
            log_value("Items", 3, false);
            info_set("Result", "Success");
        } else if (work == "fail") {
            info_set("Result", "Failed");
        } else if (work == "save") {
            // Two saves fail; the job then claims success all the same.
            const RootPath folder = VelmoraAppData::root_path_of(recordOf(*this).value_get("SaveFolder", "/data"));
            save_check(false, folder.child("first.bin"));
            save_failed(folder.child("second.bin"));
            info_set("Result", "Success");
        } else if (work == "throw") {
            throw std::runtime_error("out of luck");
        } else if (work == "errors") {
            for (int i = 0; i <= ErrorReporter::kMaxErrors; ++i) VELMORA_REPORT("job error");
        } else if (work == "silent") {
        } else if (work == "nosummary" || work == "whole nosummary") {
            // The summary's place is taken by a folder, so it cannot land.
            const std::string summary = info_get("SummaryFile");
            VelmoraFileSystem::instance().file_remove(VelmoraAppData::root_path_of(summary));
            VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(summary + "/taken")));
            if (work == "nosummary")
                result_success();
            else
                result_work_whole();
        } else if (work == "whole first" || work == "signal first" || work == "whole and hang") {
            // Work that stands whole in the data root (a merge in its place)
            // before the signal, or while it comes.
            VelmoraFileSystem& fs = VelmoraFileSystem::instance();
            if (work != "signal first") result_work_whole();
            ::raise(SIGTERM);
            for (int i = 0; i < 1000 && !fs.writes_stopped(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (work == "whole and hang")
                for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
            if (work == "signal first") result_work_whole();
        } else if (work == "hangup") {
            // A hang-up and a Ctrl-C; the job goes on to its end, unless
            // its writes were stopped meanwhile.
            VelmoraFileSystem& fs = VelmoraFileSystem::instance();
            ::raise(SIGHUP);
            ::raise(SIGINT);
            for (int i = 0; i < 200 && !fs.writes_stopped(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            result_success();
        } else if (work == "terminated" || work == "hang") {
            // A build half made when the signal comes; its failure path
            // removes it, as a failed build's does.
            VelmoraFileSystem& fs = VelmoraFileSystem::instance();
            const std::string folder = recordOf(*this).value_get("SaveFolder", "") + "/half";
            VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(folder)));
            VELMORA_SETUP(fs.text_save(VelmoraAppData::root_path_of(folder + "/first.txt"), {"first"}));
            ::raise(SIGTERM);
            for (int i = 0; i < 1000 && !fs.writes_stopped(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (work == "hang")
                for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
            const RootPath second = VelmoraAppData::root_path_of(folder + "/second.txt");
            if (!save_check(fs.text_save(second, {"second"}), second))
                fs.dir_remove(VelmoraAppData::root_path_of(folder));
            result_success();
        }
    }
    std::string title() override { return "Launch test"; }
};

void registerTestJobs()
{
    static const bool once = [] {
        jobClass_add<LaunchJob>(kJob, JobOutputs::of(JobOutputs::DataRoot));
        return true;
    }();
    (void)once;
}

VelmoraAppData& app() { return VelmoraAppData::instance(); }

class Job_LaunchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerTestJobs();
        m_root = app().velmoraPath().text();
        for (const char* folder : {"JobFiles", "JobDetails", "Merges"})
            VelmoraFileSystem::instance().dir_remove(VelmoraAppData::root_path_of(m_root + "/" + folder));
    }
    // Runs the launcher on the record; its standard output goes to `m_out`.
    int launch(const std::map<std::string, std::string>& values, const std::string& siblingHome = std::string())
    {
        auto record = std::make_shared<DataStore>();
        for (const auto& [k, v] : values) record->value_set(k, v);
        if (!siblingHome.empty()) {
            auto sibling = std::make_shared<DataStore>();
            sibling->value_set("brellinhome", siblingHome);
            record->tree_set("cardovane", sibling);
        }
        VELMORA_SETUP(app().executionData_Save(record));
        testing::internal::CaptureStdout();
        const int code = Job_Launch().exitCode();
        m_out = testing::internal::GetCapturedStdout();
        return code;
    }
    std::string jobFiles() { return m_root + "/JobFiles/" + VelmoraAppData::month_folder_name(std::time(nullptr)); }

    std::string m_root;
    std::string m_out;
};

bool contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace

TEST_F(Job_LaunchTest, RunsTheNamedJobBetweenItsMessagesAndWritesItsFiles)
{
    MessageLog log;
    ASSERT_TRUE(log.bound());
    VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(m_root + "/Merges/North")));
    VELMORA_SETUP(VelmoraFileSystem::instance().text_save(
        VelmoraAppData::root_path_of(m_root + "/Merges/North/Description.file"), {"North"}));
    const int code = launch({{"ClassName", kJob}, {"Merge_Name", "North"}, {"VelmoraPath", m_root},
                             {"Password", "secret"}});
    EXPECT_EQ(code, 0);

    auto messages = log.fromPid(QCoreApplication::applicationPid(), 6);
    std::vector<std::string> events;
    for (auto& m : messages) events.push_back(eventOf(*m));
    EXPECT_EQ(events, (std::vector<std::string>{"Event_JobStarted", "Event_JobUpdate", "Event_JobUpdate",
                                                "Event_JobUpdate", "Event_JobFinished", "Event_JobUpdate"}));
    ASSERT_EQ(messages.size(), 6u);
    auto started = messages[0]->tree_get("JobData");
    EXPECT_EQ(started->value_get("ClassName", ""), kJob);
    EXPECT_FALSE(started->value_exists("Password")) << "no password is broadcast";
    auto last = messages[5]->tree_get("JobData");
    EXPECT_EQ(last->value_get("Status", ""), "Finished");
    EXPECT_EQ(last->value_get("Percent", ""), "100");
    EXPECT_EQ(last->value_get("ClassName", ""), kJob);
    EXPECT_EQ(last->value_get("Result", ""), "Success");

    // Summary: class, mode, run time, the job's name, a blank, the record.
    const auto names = filesIn(jobFiles());
    ASSERT_EQ(names.size(), 2u) << joined(names);  // the summary and the log
    const std::string stem = names[0].substr(0, names[0].rfind('.'));
    EXPECT_EQ(names[0], stem + ".log");
    EXPECT_EQ(names[1], stem + ".txt");
    EXPECT_EQ(stem.rfind(std::string(kJob) + "_", 0), 0u);
    EXPECT_EQ(stem.size(), std::string(kJob).size() + std::string("_17_02_18_37").size());
    const auto summary = linesOf(jobFiles() + "/" + names[1]);
    ASSERT_GE(summary.size(), 6u);
    EXPECT_EQ(summary[0], kJob);
    EXPECT_EQ(summary[1], "Single CPU (not MPI)");
    EXPECT_TRUE(string_ends_with(summary[2], " sec")) << summary[2];
    EXPECT_EQ(summary[3], "Job name = Launch test");
    EXPECT_EQ(job_summary_name(summary), "Launch test");
    EXPECT_EQ(summary[4], " ");
    EXPECT_EQ(summary[5], "DataStore::printContents BEGIN");
    EXPECT_TRUE(contains(summary, "VALUE: Password = ****"));
    EXPECT_TRUE(contains(summary, "VALUE: Work = progress")) << "the options the job read";
    EXPECT_EQ(joined(summary).find("secret"), std::string::npos);
    EXPECT_EQ(linesOf(jobFiles() + "/" + names[0]), std::vector<std::string>{"log line"});
    EXPECT_NE(m_out.find("=========== DETAILS FILE NAME ============== " + m_root + "/JobDetails/"), std::string::npos)
        << m_out;
    const std::string details = m_root + "/JobDetails/" + VelmoraAppData::month_folder_name(std::time(nullptr)) +
                                "/" + stem + ".txt";
    EXPECT_EQ(linesOf(details), std::vector<std::string>{"Items:    3"});

    // The merge's flow record.
    const std::string flows = m_root + "/Merges/North/Flows";
    const auto flowNames = filesIn(flows);
    ASSERT_EQ(flowNames.size(), 1u);
    EXPECT_EQ(flowNames[0].rfind(std::string(kJob) + "_", 0), 0u);
    const auto flow = linesOf(flows + "/" + flowNames[0]);
    ASSERT_GE(flow.size(), 3u);
    EXPECT_EQ(flow[0].rfind("Run time = ", 0), 0u);
    EXPECT_EQ(flow[1], "Job options - DataStore::printContents BEGIN");
    EXPECT_TRUE(contains(flow, "Job options - VALUE: Password = ****"));
    EXPECT_EQ(joined(flow).find("secret"), std::string::npos);

    // A merge that is only named gets no folder, and no log.
    EXPECT_EQ(launch({{"ClassName", kJob}, {"Merge_Name", "South"}, {"VelmoraPath", m_root}}), 0);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(m_root + "/Merges/South")));

    // A job that gives itself no name is listed under its title.
    MessageLog unnamed;
    EXPECT_EQ(launch({{"ClassName", kJob}, {"Work", "unnamed"}}), 0);
    const auto updates = unnamed.fromPid(QCoreApplication::applicationPid(), 4);
    ASSERT_FALSE(updates.empty());
    EXPECT_EQ(updates.back()->tree_get("JobData")->value_get("JobName", ""), "Launch test");
}

// A record no job can be built from (no class named, a class of another
// name, no execution record at all) runs nothing and ends as a failed run
// with the reason: the summary, under a name of its own, and the finished
// message say it; its merge gets nothing.
TEST_F(Job_LaunchTest, AnUnknownClassOrNoRecordEndsFailedWithTheReason)
{
    const std::string record = m_root + "/execution.data";
    struct Case {
        const char* name;  // "-": no ClassName; nullptr: no execution.data
        std::string reason;
    };
    // Names are compared whole and with their letter case.
    const std::vector<Case> cases = {
        {"-", "Job_Launch: no job class (ClassName) in " + record},
        {"Test_LaunchJob ", "Job_Launch: unknown job class \"Test_LaunchJob \" in " + record},
        {"test_launchjob", "Job_Launch: unknown job class \"test_launchjob\" in " + record},
        {"../../Test_Launch", "Job_Launch: unknown job class \"../../Test_Launch\" in " + record},
        {nullptr, "Job_Launch: no execution.data at " + m_root},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        SetUp();
        MessageLog log;
        std::map<std::string, std::string> values{{"Merge_Name", "North"}, {"VelmoraPath", m_root}};
        if (c.name && std::string(c.name) != "-") values["ClassName"] = c.name;
        int code = 0;
        if (c.name) {
            code = launch(values);
        } else {
            ASSERT_TRUE(QFile::remove(QString::fromStdString(record)) || !QFile::exists(QString::fromStdString(record)));
            testing::internal::CaptureStdout();
            code = Job_Launch().exitCode();
            m_out = testing::internal::GetCapturedStdout();
        }
        EXPECT_EQ(code, ErrorReporter::kExitCode);
        EXPECT_NE(m_out.find(c.reason), std::string::npos) << m_out;
        EXPECT_FALSE(VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(m_root + "/Merges/North")));

        const auto messages = log.fromPid(QCoreApplication::applicationPid(), 3);
        std::vector<std::string> events;
        for (const auto& m : messages) events.push_back(eventOf(*m));
        ASSERT_EQ(events, (std::vector<std::string>{"Event_JobStarted", "Event_JobFinished", "Event_JobUpdate"}));
        const auto finished = messages[1]->tree_get("JobData");
        EXPECT_EQ(finished->value_get("Result", ""), "Failed");
        EXPECT_EQ(finished->stringList_get("Comments"), std::vector<std::string>{c.reason});

        const auto names = filesIn(jobFiles());
        ASSERT_EQ(names.size(), 1u) << joined(names);
        EXPECT_EQ(names[0].rfind("UnknownJob_", 0), 0u) << names[0];
        const auto lines = linesOf(jobFiles() + "/" + names[0]);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
                  (std::vector<std::string>{"Result = Failed", "Comment - " + c.reason}));
    }
}

// A refused record is not run, and ends as a failed run: the summary and the
// finished message give the reason, so that the window that started the job
// can say it; its merge and data root get nothing.
TEST_F(Job_LaunchTest, ARefusedMergeNameOrDataRootRunsNothingAndEndsFailedWithTheReason)
{
    const std::string kNotKnown =
        ": it is not one of the known data roots (add it with \"Select VelmoraData directories\" in the launcher)";
    struct Case {
        std::map<std::string, std::string> values;
        std::string reason;
    };
    const std::string longName(300, 'x');
    const std::vector<Case> cases = {
        {{{"Merge_Name", "../North"}, {"VelmoraPath", m_root}},
         "Job_Launch: refused merge name \"../North\": Names may not contain / \\ : or control characters"},
        {{{"Merge_Name", ".."}, {"VelmoraPath", m_root}},
         "Job_Launch: refused merge name \"..\": Names may not start with a dot"},
        {{{"Merge_Name", "a/b"}}, "Job_Launch: refused merge name \"a/b\": Names may not contain / \\ : or control characters"},
        {{{"Merge_Name", ""}}, "Job_Launch: refused merge name \"\": Names may not be empty"},
        {{{"Merge_Name", " "}, {"VelmoraPath", m_root}},
         "Job_Launch: refused merge name \" \": Names may not start or end with a blank"},
        {{{"Merge_Name", longName}, {"VelmoraPath", m_root}},
         "Job_Launch: refused merge name \"" + longName + "\": Names may be at most 200 bytes long (this one has 300)"},
        {{{"Merge_Name", "North"}, {"VelmoraPath", m_root + "/Merges"}},
         "Job_Launch: refused data root \"" + m_root + "/Merges\"" + kNotKnown},
        {{{"VelmoraPath", "/"}}, "Job_Launch: refused data root \"/\"" + kNotKnown},
        {{{"VelmoraPath", "/tmp/\xff"}}, "Job_Launch: refused data root \"/tmp/\\xFF\"" + kNotKnown},
    };
    for (Case c : cases) {
        c.values["ClassName"] = kJob;
        c.values["Token"] = "ran";
        SCOPED_TRACE(c.reason);
        SetUp();
        MessageLog log;
        EXPECT_EQ(launch(c.values), ErrorReporter::kExitCode);
        EXPECT_NE(m_out.find(c.reason), std::string::npos) << m_out;
        EXPECT_FALSE(VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(m_root + "/Merges")));

        const auto messages = log.fromPid(QCoreApplication::applicationPid(), 3);
        std::vector<std::string> events;
        for (const auto& m : messages) events.push_back(eventOf(*m));
        ASSERT_EQ(events, (std::vector<std::string>{"Event_JobStarted", "Event_JobFinished", "Event_JobUpdate"}));
        const auto finished = messages[1]->tree_get("JobData");
        EXPECT_EQ(finished->value_get("Result", ""), "Failed");
        EXPECT_EQ(finished->stringList_get("Comments"), std::vector<std::string>{c.reason});
        const auto last = messages[2]->tree_get("JobData");
        EXPECT_EQ(last->value_get("Status", ""), "Finished");
        EXPECT_EQ(last->value_get("Result", ""), "Failed");
        EXPECT_NE(last->value_get("JobName", ""), "ran") << "the job did not run";

        const auto names = filesIn(jobFiles());
        ASSERT_EQ(names.size(), 1u) << joined(names);
        EXPECT_EQ(last->value_get("SummaryFile", ""), jobFiles() + "/" + names[0]);
        const auto lines = linesOf(jobFiles() + "/" + names[0]);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
                  (std::vector<std::string>{"Result = Failed", "Comment - " + c.reason}));
    }
}

// The job folders reached through a link out of the data root: the job is
// refused and nothing is written there.
TEST_F(Job_LaunchTest, JobFoldersLinkedOutOfTheDataRootAreNotWritten)
{
    for (const char* folder : {"JobFiles", "JobDetails"}) {
        SCOPED_TRACE(folder);
        SetUp();
        // Beside the test's home: the test's own temporary folders lie in
        // the data root.
        QTemporaryDir outside(QString::fromStdString(m_root + "/../../outside-XXXXXX"));
        ASSERT_TRUE(outside.isValid());
        ASSERT_TRUE(QFile::link(outside.path(), QString::fromStdString(m_root + "/" + folder)));
        MessageLog log;
        EXPECT_EQ(launch({{"ClassName", kJob}}), ErrorReporter::kExitCode);
        EXPECT_NE(m_out.find("Job_Launch: refused"), std::string::npos) << m_out;
        EXPECT_TRUE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
        for (const auto& m : log.sentSoFarByPid(QCoreApplication::applicationPid()))
            EXPECT_EQ(eventOf(*m).rfind("Event_Job", 0), std::string::npos) << "no job was started";
        QFile::remove(QString::fromStdString(m_root + "/" + folder));
    }
}

TEST_F(Job_LaunchTest, AHiddenMergeNameRunsOnlyWhereSuchAMergeIsStored)
{
    // New names may not start with a dot, but a merge stored under one
    // before that rule stays reachable by its jobs.
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored);
        SetUp();
        if (stored)
            ASSERT_TRUE(
                VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(m_root + "/Merges/.Old")));
        const int code = launch({{"ClassName", kJob}, {"Merge_Name", ".Old"}, {"VelmoraPath", m_root}});
        EXPECT_EQ(code, stored ? 0 : ErrorReporter::kExitCode) << m_out;
        EXPECT_EQ(m_out.find("Job_Launch: refused merge name") != std::string::npos, !stored) << m_out;
        EXPECT_EQ(VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(m_root + "/Merges/.Old")),
                  stored);
    }
}

TEST_F(Job_LaunchTest, ASiblingTomographyRunMayUseOnlyTheWorkAreaOfItsOwnHome)
{
    QTemporaryDir home;
    const std::string area = home.path().toStdString() + "/TemporaryVelmora";
    struct Case {
        std::string root;
        const char* isCardovane;
        std::string siblingHome;
        bool accepted;
    };
    const Case cases[] = {
        {area, "1", home.path().toStdString(), true},
        {area + "/", "1", home.path().toStdString() + "/", true},
        // The home as the user may type it in the Cardovane window, whose
        // work area the window names as the kernel takes the folder.
        {area, "1", home.path().toStdString() + "//.", true},
        {area, "0", home.path().toStdString(), false},
        {area, "1", "", false},
        {area + "/Merges", "1", home.path().toStdString(), false},
        {home.path().toStdString(), "1", home.path().toStdString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root + " " + c.isCardovane + " " + c.siblingHome);
        launch({{"ClassName", "NoSuchClass"}, {"VelmoraPath", c.root}, {"is_cardovane", c.isCardovane}},
               c.siblingHome);
        EXPECT_EQ(m_out.find("Job_Launch: refused") == std::string::npos, c.accepted) << m_out;
    }
}

TEST_F(Job_LaunchTest, AFailedJobEndsWithFailureAndStillClosesItsRecord)
{
    // The reasons reach the finished message, the last status and the end of
    // the summary, which the status names.
    // The saves "fail" in a folder that a plain file stands for: the comment
    // says why.
    QTemporaryDir dir;
    const std::string plain = dir.path().toStdString() + "/plain";
    ASSERT_TRUE(VelmoraFileSystem::instance().text_save(VelmoraAppData::root_path_of(plain), {"not a folder"}));
    struct Case {
        const char* work;
        std::vector<std::string> comments;
    };
    const std::vector<Case> cases = {
        {"fail", {}},
        {"silent", {"the job did not report its result"}},
        {"throw", {"Job ended by an exception: out of luck"}},
        {"save",
         {"Could not save " + plain + "/first.bin: " + plain + " is not a folder; the job's results are incomplete"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.work);
        SetUp();
        MessageLog log;
        EXPECT_EQ(launch({{"ClassName", kJob}, {"Work", c.work}, {"SaveFolder", plain}}), ErrorReporter::kExitCode);
        auto messages = log.fromPid(QCoreApplication::applicationPid(), 4);
        ASSERT_EQ(messages.size(), 4u);
        EXPECT_EQ(eventOf(*messages[2]), "Event_JobFinished");
        auto finished = messages[2]->tree_get("JobData");
        EXPECT_EQ(finished->value_get("Result", ""), "Failed");
        EXPECT_EQ(finished->stringList_get("Comments"), c.comments);
        EXPECT_EQ(finished->value_get("Work", ""), c.work) << "the job's own record";
        auto last = messages[3]->tree_get("JobData");
        EXPECT_EQ(last->value_get("Result", ""), "Failed");
        EXPECT_EQ(last->value_get("Status", ""), "Finished");
        EXPECT_EQ(last->stringList_get("Comments"), c.comments);
        const auto names = filesIn(jobFiles());
        ASSERT_EQ(names.size(), 1u) << "the summary is written";
        EXPECT_EQ(last->value_get("SummaryFile", ""), jobFiles() + "/" + names[0]);
        EXPECT_EQ(last->value_get("DetailsFile", "").rfind(m_root + "/JobDetails/", 0), 0u);
        // The summary names the first save that failed, after the run time.
        const auto lines = linesOf(jobFiles() + "/" + names[0]);
        const auto summary = joined(lines);
        const bool saving = std::string(c.work) == "save";
        EXPECT_EQ(summary.find("Save failed: " + plain + "/first.bin\n \n") != std::string::npos, saving) << summary;
        EXPECT_EQ(summary.find("second.bin"), std::string::npos);
        std::vector<std::string> end = {" ", "Result = Failed"};
        for (const auto& comment : c.comments) end.push_back("Comment - " + comment);
        ASSERT_GE(lines.size(), end.size());
        EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<std::ptrdiff_t>(end.size()), lines.end()), end);
    }
}

// The run's messages of the job of a child process, and its summary.
struct ChildEnding {
    std::vector<std::string> events;
    std::shared_ptr<DataStore> finished;
    std::shared_ptr<DataStore> last;
    std::vector<std::string> summary;
};

ChildEnding endingOf(MessageLog& log, const std::string& token, size_t expected)
{
    auto ours = [&](DataStore& r) {
        return r.tree_exists("JobData") &&
               (r.tree_get("JobData")->value_get("JobName", "") == token ||
                r.tree_get("JobData")->value_get("Token", "") == token);
    };
    ChildEnding ending;
    for (auto& m : log.from(ours, expected)) {
        ending.events.push_back(eventOf(*m));
        if (ending.events.back() == "Event_JobFinished") ending.finished = m->tree_get("JobData");
        else ending.last = m->tree_get("JobData");
    }
    if (ending.last && ending.last->value_exists("SummaryFile"))
        ending.summary = linesOf(ending.last->value_get("SummaryFile", ""));
    return ending;
}

std::vector<std::string> summaryEnd(const std::vector<std::string>& summary, size_t lines)
{
    if (summary.size() < lines) return summary;
    return std::vector<std::string>(summary.end() - static_cast<std::ptrdiff_t>(lines), summary.end());
}

TEST_F(Job_LaunchTest, AJobStoppedByTheErrorLimitEndsAsAFailedRun)
{
    MessageLog log;
    const std::string token = "limit-" + std::to_string(QCoreApplication::applicationPid());
    const auto child = runSelf("Job_LaunchChild.Run", {"JOB_TOKEN=" + token, "JOB_WORK=errors"});
    ASSERT_FALSE(child.crashed);
    EXPECT_EQ(child.exitCode, ErrorReporter::kExitCode);
    EXPECT_NE(child.output.find("Too many serious errors, exiting program"), std::string::npos);
    const ChildEnding ending = endingOf(log, token, 4);
    EXPECT_EQ(ending.events, (std::vector<std::string>{"Event_JobStarted", "Event_JobUpdate", "Event_JobFinished",
                                                       "Event_JobUpdate"}));
    ASSERT_TRUE(ending.last && ending.finished);
    EXPECT_EQ(ending.last->value_get("Result", ""), "Failed");
    EXPECT_EQ(ending.last->value_get("Status", ""), "Finished");
    EXPECT_EQ(ending.last->value_get("Percent", ""), "100");
    const std::vector<std::string> said{"Too many serious errors, exiting program"};
    EXPECT_EQ(ending.last->stringList_get("Comments"), said);
    EXPECT_EQ(ending.finished->value_get("Result", ""), "Failed");
    EXPECT_EQ(summaryEnd(ending.summary, 2),
              (std::vector<std::string>{"Result = Failed", "Comment - Too many serious errors, exiting program"}));
}

// A job ended by a signal ends as a failed one: no write lands after the
// signal, its failure path removes what it half built, whatever it claims
// afterwards; the summary, the finished message and the last status say
// why. A job that does not return in time is ended by the launcher, with
// the same summary.
TEST_F(Job_LaunchTest, AJobEndedByASignalEndsAsAFailedRunAndLeavesNothingHalfBuilt)
{
    for (const char* work : {"terminated", "hang"}) {
        SCOPED_TRACE(work);
        QTemporaryDir scratch;
        const std::string folder = scratch.path().toStdString();
        MessageLog log;
        const std::string token = std::string(work) + "-" + std::to_string(QCoreApplication::applicationPid());
        const auto child = runSelf("Job_LaunchChild.Run",
                                   {"JOB_TOKEN=" + token, std::string("JOB_WORK=") + work, "JOB_FOLDER=" + folder});
        ASSERT_FALSE(child.crashed) << child.output;
        EXPECT_EQ(child.exitCode, ErrorReporter::kExitCode) << child.output;
        const bool hangs = std::string(work) == "hang";
        const ChildEnding ending = endingOf(log, token, 5);
        ASSERT_TRUE(ending.last && ending.finished) << child.output;
        const std::string reason = "the job was ended by SIGTERM before it finished its work";
        for (const auto& told : {ending.last, ending.finished}) {
            EXPECT_EQ(told->value_get("Result", ""), "Failed");
            const auto comments = told->stringList_get("Comments");
            ASSERT_FALSE(comments.empty());
            EXPECT_EQ(comments.front(), reason);
        }
        EXPECT_EQ(ending.last->value_get("Status", ""), "Finished");
        const std::string summary = joined(ending.summary);
        EXPECT_NE(summary.find("\nResult = Failed\nComment - " + reason + "\n"), std::string::npos) << summary;
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(folder + "/half/second.txt")));
        if (!hangs) {
            EXPECT_NE(summary.find("Comment - Could not save " + folder + "/half/second.txt: " + reason),
                      std::string::npos)
                << summary;
            EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(folder + "/half"))) << "what it half built goes";
        }
    }
}

// Work that stood whole before an ending signal took effect is not undone
// by it: the run ends "Success" in every word of it, the signal told, also
// when the watcher ends a job that does not return.
TEST_F(Job_LaunchTest, AJobWhoseWorkWasWholeBeforeASignalEndsAsASuccess)
{
    for (const char* work : {"whole first", "signal first", "whole and hang"}) {
        SCOPED_TRACE(work);
        MessageLog log;
        const std::string token = std::string(work) + "-" + std::to_string(QCoreApplication::applicationPid());
        const auto child = runSelf("Job_LaunchChild.Run", {"JOB_TOKEN=" + token, std::string("JOB_WORK=") + work});
        ASSERT_FALSE(child.crashed) << child.output;
        EXPECT_EQ(child.exitCode, 0) << child.output;
        const ChildEnding ending = endingOf(log, token, 5);
        ASSERT_TRUE(ending.last && ending.finished) << child.output;
        const std::string comment = "the job was ended by SIGTERM before it finished its work; its work was whole "
                                    "in the data root before the ending signal took effect";
        for (const auto& told : {ending.last, ending.finished}) {
            EXPECT_EQ(told->value_get("Result", ""), "Success");
            EXPECT_EQ(told->stringList_get("Comments"), std::vector<std::string>{comment});
        }
        const std::string summary = joined(ending.summary);
        EXPECT_NE(summary.find("\nResult = Success\nComment - " + comment + "\n"), std::string::npos) << summary;
    }
}

// A hang-up or Ctrl-C that the job's parent ignores (`nohup velmora
// SingleCPU &`) stays ignored: the job runs to its end. Not ignored, the
// first of them ends it as a failed run.
TEST_F(Job_LaunchTest, AnEndingSignalTheParentIgnoresStaysIgnored)
{
    const struct {
        bool ignored;
        const char* result;
        int exitCode;
    } cases[] = {{true, "Success", 0}, {false, "Failed", ErrorReporter::kExitCode}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ignored ? "ignored" : "caught");
        MessageLog log;
        const std::string token = std::string(c.ignored ? "ignored" : "caught") + "-" +
                                  std::to_string(QCoreApplication::applicationPid());
        std::vector<std::string> env{"JOB_TOKEN=" + token, "JOB_WORK=hangup"};
        if (c.ignored) env.push_back("JOB_IGNORED=1");
        const auto child = runSelf("Job_LaunchChild.Run", env);
        ASSERT_FALSE(child.crashed) << child.output;
        EXPECT_EQ(child.exitCode, c.exitCode) << child.output;
        const ChildEnding ending = endingOf(log, token, 5);
        ASSERT_TRUE(ending.last && ending.finished) << child.output;
        EXPECT_EQ(ending.last->value_get("Result", ""), c.result);
        const std::vector<std::string> comments = ending.last->stringList_get("Comments");
        EXPECT_EQ(comments, c.ignored ? std::vector<std::string>{}
                                      : std::vector<std::string>{
                                            "the job was ended by SIGHUP before it finished its work"});
    }
}

// A summary that cannot be written makes the run failed in every word of
// it: the finished message and the last status say so, not "Success". A run
// whose work stands whole in the data root (picks committed) is told as done
// in every message, the missing summary among its comments: run again, it
// would do its work twice.
TEST_F(Job_LaunchTest, ARunWhoseSummaryCannotBeWrittenIsFailedInEveryMessage)
{
    const struct {
        const char* work;
        const char* result;
        int exitCode;
        const char* ends;
    } cases[] = {{"nosummary", "Failed", ErrorReporter::kExitCode, ""},
                 {"whole nosummary", "Success", 0, "; the job's work is saved in the data root"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.work);
        MessageLog log;
        EXPECT_EQ(launch({{"ClassName", kJob}, {"Work", c.work}}), c.exitCode);
        auto messages = log.fromPid(QCoreApplication::applicationPid(), 4);
        ASSERT_EQ(messages.size(), 4u);
        EXPECT_EQ(eventOf(*messages[2]), "Event_JobFinished");
        for (const auto& m : {messages[2], messages[3]}) {
            const auto told = m->tree_get("JobData");
            EXPECT_EQ(told->value_get("Result", ""), c.result);
            const auto comments = told->stringList_get("Comments");
            ASSERT_EQ(comments.size(), 1u);
            EXPECT_EQ(comments[0].rfind("the job summary ", 0), 0u) << comments[0];
            const std::string ends = c.ends;
            EXPECT_EQ(comments[0].compare(comments[0].size() - ends.size(), ends.size(), ends), 0) << comments[0];
        }
    }
}

// A job process stopped while the program loads, before it could hold its
// ending signals, records nothing: its starter, seeing the process gone with
// its launch record unread, ends the run as failed for it, once, under the
// process's id, and the record goes. A process that runs, or one whose
// launch read its record, is left to tell its own end.
TEST_F(Job_LaunchTest, ARunKilledBeforeItsLaunchReadItsRecordIsEndedFailedByItsStarter)
{
    MessageLog log;
    ASSERT_TRUE(log.bound());
    auto record = std::make_shared<DataStore>();
    record->value_set("ClassName", kJob);
    const std::string recordFile = app().executionData_SaveForLaunch(record);
    ASSERT_FALSE(recordFile.empty());
    const std::string recordPath = m_root + "/" + recordFile;

    // The stand-in of a job process killed at once.
    QProcess child;
    child.start("/bin/sleep", {"600"});
    ASSERT_TRUE(child.waitForStarted(10000));
    const int64_t pid = child.processId();
    EXPECT_FALSE(Job_Launch::unlaunched_end(recordFile, pid)) << "its process still runs";
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_FALSE(Job_Launch::unlaunched_end("../" + recordFile, pid)) << "no launch record name";

    std::string summary;
    testing::internal::CaptureStdout();
    const bool ended = Job_Launch::unlaunched_end(recordFile, pid, &summary);
    const bool again = Job_Launch::unlaunched_end(recordFile, pid);
    m_out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ended) << m_out;
    EXPECT_FALSE(again) << "told once";
    EXPECT_FALSE(QFile::exists(QString::fromStdString(recordPath)));

    const auto names = filesIn(jobFiles());
    ASSERT_EQ(names.size(), 1u) << joined(names);
    EXPECT_EQ(jobFiles() + "/" + names[0], summary);
    EXPECT_EQ(names[0].rfind(std::string(kJob) + "_", 0), 0u) << names[0];
    std::string result;
    std::vector<std::string> comments;
    ASSERT_TRUE(job_summary_outcome(linesOf(summary), result, comments));
    EXPECT_EQ(result, "Failed");
    ASSERT_EQ(comments.size(), 1u);
    EXPECT_NE(comments[0].find("ended before it started the job"), std::string::npos) << comments[0];

    // The starter sends the finished message and the last status, which
    // names the job's process, as the job's own would.
    const auto messages = log.fromPid(QCoreApplication::applicationPid(), 2);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(eventOf(*messages[0]), "Event_JobFinished");
    EXPECT_EQ(messages[0]->tree_get("JobData")->value_get("Result", ""), "Failed");
    EXPECT_EQ(eventOf(*messages[1]), "Event_JobUpdate");
    const auto last = messages[1]->tree_get("JobData");
    EXPECT_EQ(last->value_get("PID", ""), std::to_string(pid));
    EXPECT_EQ(last->value_get("ClassName", ""), kJob);
    EXPECT_EQ(last->value_get("Status", ""), "Finished");
    EXPECT_EQ(last->value_get("Result", ""), "Failed");
    EXPECT_EQ(last->value_get("SummaryFile", ""), summary);

    // A record its launch read (and removed) is that launch's to tell.
    const std::string read = app().executionData_SaveForLaunch(record);
    VelmoraFileSystem::instance().file_remove(VelmoraAppData::root_path_of(m_root + "/" + read));
    EXPECT_FALSE(Job_Launch::unlaunched_end(read, pid));
    EXPECT_EQ(filesIn(jobFiles()).size(), 1u);
}

TEST(Job_LaunchChild, Run)
{
    if (!isChild()) GTEST_SKIP() << "runs only as the child of the launcher's ending tests";
    registerTestJobs();
    Job_Launch::setTerminationGrace(300);
    auto record = std::make_shared<DataStore>();
    record->value_set("ClassName", kJob);
    const auto env = [](const char* name) { return std::string(std::getenv(name) ? std::getenv(name) : ""); };
    record->value_set("Work", env("JOB_WORK"));
    record->value_set("Token", env("JOB_TOKEN"));
    record->value_set("SaveFolder", env("JOB_FOLDER"));
    VELMORA_SETUP(app().executionData_Save(record));
    // As `nohup` and a shell's background job leave them to the program.
    if (!env("JOB_IGNORED").empty()) {
        std::signal(SIGHUP, SIG_IGN);
        std::signal(SIGINT, SIG_IGN);
    }
    const int code = Job_Launch().exitCode();
    std::fflush(nullptr);
    std::_Exit(code);
}

// The outcome that closes a summary, as the launcher writes its lines; a
// comment that holds line breaks goes on over the lines after its own.
TEST(JobSummaryOutcome, TheOutcomeClosesTheSummaryAndCommentsGoOnOverLineBreaks)
{
    const std::vector<std::string> head = {"GeometrySort", "Single CPU (not MPI)", "1.5 seconds", " ",
                                           "DataStore::printContents BEGIN", "VALUE: Merge_Name = North",
                                           "DataStore::printContents END"};
    const auto with = [&](std::vector<std::string> tail) {
        std::vector<std::string> lines = head;
        lines.insert(lines.end(), tail.begin(), tail.end());
        return lines;
    };
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        bool found;
        std::string result;
        std::vector<std::string> comments;
    };
    const std::vector<Case> cases = {
        {"a failure with its reasons", with({" ", "Result = Failed", "Comment - no stream", "Comment - cut"}), true,
         "Failed", {"no stream", "cut"}},
        {"a reason over two lines", with({" ", "Result = Failed", "Comment - first", "second", "Comment - third"}),
         true, "Failed", {"first\nsecond", "third"}},
        {"a success without a word", with({" ", "Result = Success"}), true, "Success", {}},
        {"no result recorded", head, false, "", {}},
        {"comments without a result", with({" ", "Comment - warned"}), false, "", {}},
        {"no summary yet", {}, false, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string result = "unset";
        std::vector<std::string> comments = {"unset"};
        EXPECT_EQ(job_summary_outcome(c.lines, result, comments), c.found);
        if (!c.found) continue;
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(comments, c.comments);
    }
}
