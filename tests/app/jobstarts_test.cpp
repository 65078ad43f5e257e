// A batch job stopped by SIGTERM at once, as the window that started it
// sees it: whether the signal came while the program was loading (before it
// could hold it), while the job ran or after it ended, the run ends with one
// summary that records its result; the window writes it for a run whose
// process never read its record.
#include "tests/app/programhome.h"

#include "data/Job/job_launch.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include <signal.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// While it lives, this process's data root is another (a program home's).
class RootScope {
public:
    explicit RootScope(const std::string& root) : m_before(VelmoraAppData::instance().velmoraPath().text())
    {
        VelmoraAppData::instance().m_velmoraPath = root;
    }
    ~RootScope() { VelmoraAppData::instance().m_velmoraPath = m_before; }
    RootScope(const RootScope&) = delete;
    RootScope& operator=(const RootScope&) = delete;

private:
    std::string m_before;
};

}  // namespace

TEST(JobStartsProgram, AJobStoppedAsItStartsEndsWithOneRecordedResultWhoeverWritesIt)
{
    int byStarter = 0;
    for (int attempt = 0; attempt < 6; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        ProgramHome home;
        RootScope scope(home.root());
        auto record = std::make_shared<DataStore>();
        record->value_set("ClassName", "Job_Test_NoOp");
        const std::string name = VelmoraAppData::instance().executionData_SaveForLaunch(record);
        ASSERT_FALSE(name.empty());
        qputenv(VelmoraAppData::kExecutionFileVariable, QByteArray::fromStdString(name));
        QProcess child;
        home.start(child, {"SingleCPU"}, false);
        qunsetenv(VelmoraAppData::kExecutionFileVariable);
        ASSERT_TRUE(child.waitForStarted(10000));
        const auto pid = static_cast<pid_t>(child.processId());
        ::kill(pid, SIGTERM);
        ASSERT_TRUE(child.waitForFinished(120000));
        const std::string output = child.readAll().toStdString();

        // The window's look at the job it started.
        testing::internal::CaptureStdout();
        const bool told = Job_Launch::unlaunched_end(name, pid);
        testing::internal::GetCapturedStdout();
        byStarter += told ? 1 : 0;

        const RootPath jobFiles = VelmoraAppData::instance().jobFiles_path_get();
        std::vector<std::string> names;
        VelmoraFileSystem::instance().file_list(jobFiles, ".txt", names);
        ASSERT_EQ(names.size(), 1u) << output;
        std::vector<std::string> lines;
        VelmoraFileSystem::instance().text_read(jobFiles.child(names[0]), lines, false);
        std::string result;
        std::vector<std::string> comments;
        ASSERT_TRUE(job_summary_outcome(lines, result, comments)) << names[0] << "\n" << output;
        if (told) {
            EXPECT_EQ(result, "Failed");
            ASSERT_EQ(comments.size(), 1u);
            EXPECT_NE(comments[0].find("ended before it started the job"), std::string::npos) << comments[0];
        }
        EXPECT_FALSE(VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(home.root() + "/" + name)))
            << "the record is gone";
        std::cout << "Job stopped as it started: " << (told ? "told by its starter" : "told by itself") << ", "
                  << result << std::endl;
    }
    std::cout << "Told by the starter in " << byStarter << " of 6 runs" << std::endl;
}
