#include "qt/Synthetic/jobprogresswindow.h"

#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"

#include "tests/tools/screenshot_testing.h"

#include <QHostInfo>
#include <QProgressBar>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Tarnwick;

namespace {

constexpr int64_t kPid = 4242;
const char* kClass = "SyntheticExport";

// A job update as a job of this host sends it.
std::shared_ptr<DataStore> update(const std::string& percent, const std::string& status = JobInfo::Running,
                                  const std::string& result = "", int64_t pid = kPid, const char* className = kClass,
                                  const std::string& host = QHostInfo::localHostName().toStdString())
{
    auto record = std::make_shared<DataStore>();
    record->value_set(JobInfo::PID, std::to_string(pid));
    record->value_set(JobInfo::ClassName, className);
    record->value_set(JobInfo::HostName, host);
    record->value_set(JobInfo::Percent, percent);
    record->value_set(JobInfo::Status, status);
    if (!result.empty()) record->value_set(JobInfo::Result, result);
    return record;
}

}  // namespace

TEST(JobProgressWindow, FollowsItsOwnJobOnlyToItsEnd)
{
    JobProgressWindow window(QStringLiteral("Writing synthetic data \"demo\""), kPid, kClass);
    window.ipc_jobupdate(update("37.5"));
    EXPECT_EQ(window.bar()->value(), 37);
    EXPECT_EQ(window.status(), QStringLiteral("Running"));
    Tarnwick::Test::screenshot(window, "job_progress_running", 420, 140);

    // Updates of other jobs, however alike, and numbers that are none.
    struct Case {
        const char* what;
        std::shared_ptr<DataStore> record;
    };
    const Case others[] = {
        {"another process", update("90", JobInfo::Running, "", kPid + 1)},
        {"another class of this process id", update("90", JobInfo::Running, "", kPid, "SyntheticExport_2D")},
        {"another host", update("90", JobInfo::Running, "", kPid, kClass, "elsewhere.invalid")},
        {"another job's end", update("100", JobInfo::Finished, JobInfo::Success, kPid + 1)},
        {"a null record", nullptr},
    };
    for (const Case& c : others) {
        SCOPED_TRACE(c.what);
        window.ipc_jobupdate(c.record);
        EXPECT_EQ(window.bar()->value(), 37);
        EXPECT_FALSE(window.ended());
    }
    for (const char* percent : {"nan", "abc", "1e300", "-5"}) {
        SCOPED_TRACE(percent);
        window.ipc_jobupdate(update(percent));
        EXPECT_GE(window.bar()->value(), 0);
        EXPECT_LE(window.bar()->value(), 100);
    }

    window.ipc_jobupdate(update("60"));
    window.ipc_jobupdate(update("100", JobInfo::Finished, JobInfo::Success));
    EXPECT_TRUE(window.ended());
    EXPECT_EQ(window.bar()->value(), 100);
    EXPECT_EQ(window.status(), QStringLiteral("Finished: Success"));
    // A late running update does not bring the job back.
    window.ipc_jobupdate(update("70"));
    EXPECT_EQ(window.status(), QStringLiteral("Finished: Success"));
}

TEST(JobProgressWindow, AFailedJobKeepsItsBarAndSaysSo)
{
    JobProgressWindow window(QStringLiteral("Writing synthetic data \"demo\""), kPid, kClass);
    window.ipc_jobupdate(update("40"));
    window.ipc_jobupdate(update("40", JobInfo::Finished, JobInfo::Failed));
    EXPECT_TRUE(window.ended());
    EXPECT_EQ(window.bar()->value(), 40);
    EXPECT_TRUE(window.status().startsWith(QStringLiteral("Finished: Failed"))) << window.status().toStdString();
}
