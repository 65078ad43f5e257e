/*
 * Hand-made job update records are passed straight to a progress window, and its bar, status text
 * and ended state are checked after them. The records come from one helper whose defaults match
 * the window's process id, class and host, so a test overrides just what it wants to be foreign or
 * final. The last test sends no final update: it leaves a summary on disk, names its path in a
 * running update and lets the window's timer check find the end.
 */
#include "qt/Synthetic/jobprogresswindow.h"

#include "data/Job/job_base.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/tools/screenshot_testing.h"

#include <QCoreApplication>
#include <QHostInfo>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Tarnwick;

namespace {

// The windows of the first two tests and the default update share this id and class; kPid + 1
// stands for another process.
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
    // A running record carries no Result key at all, rather than an empty one.
    if (!result.empty()) record->value_set(JobInfo::Result, result);
    return record;
}

}  // namespace

TEST(JobProgressWindow, FollowsItsOwnJobOnlyToItsEnd)
{
    // The window is told the process id and class but no host, so updates have to carry the local
    // host name to be taken.
    JobProgressWindow window(QStringLiteral("Writing synthetic data \"demo\""), kPid, kClass);
    // The bar holds whole percents: 37.5 shows as 37, not rounded up to 38.
    window.ipc_jobupdate(update("37.5"));
    EXPECT_EQ(window.bar()->value(), 37);
    EXPECT_EQ(window.status(), QStringLiteral("Running"));
    Tarnwick::Test::screenshot(window, "job_progress_running", 420, 140);

    // Updates of other jobs, however alike, and numbers that are none.
    struct Case {
        const char* what;
        std::shared_ptr<DataStore> record;
    };
    // The percents here differ from 37, so a record taken by mistake would move the bar.
    // "SyntheticExport_2D" begins with the window's own class name, so comparing only the start of
    // the name would let it through.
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
    // These do come from the window's own job, so the bar may move; only its range is checked. A
    // plain cast of nan or 1e300 to int would be undefined.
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
    // The bar has to stay at the 40 the job reached; filling it at every end would make a failure
    // look complete.
    window.ipc_jobupdate(update("40", JobInfo::Finished, JobInfo::Failed));
    EXPECT_TRUE(window.ended());
    EXPECT_EQ(window.bar()->value(), 40);
    // Only the start is compared, as a reason may follow the result.
    EXPECT_TRUE(window.status().startsWith(QStringLiteral("Finished: Failed"))) << window.status().toStdString();
}

// The final update of a job may be lost on a busy machine: once its process
// is gone, the end is the one its summary in the data root records; without
// a summary the window says the process ended without telling.
TEST(JobProgressWindow, AJobWhoseLastUpdateIsLostEndsAsItsSummarySays)
{
    QProcess gone;
    gone.start(QStringLiteral("/bin/true"), {});
    ASSERT_TRUE(gone.waitForFinished(60000));
    const int64_t pid = gone.processId() > 0 ? gone.processId() : 0;
    const std::string month = VelmoraAppData::instance().velmoraPath().text() + "/JobFiles/January_2027";
    ASSERT_TRUE(VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(month)));
    struct Case {
        const char* what;
        std::vector<std::string> summary;  // empty: none written
        QString told;
    };
    // The window shows the text after "Comment - " on a second line, below the result.
    const Case cases[] = {
        {"a summary of success", {kClass, "Result = Success"}, QStringLiteral("Finished: Success")},
        {"a summary of failure", {kClass, "Result = Failed", "Comment - the disk is full"},
         QStringLiteral("Finished: Failed\nthe disk is full")},
        {"no summary", {}, QStringLiteral("The job's process has ended without telling its result; see the job monitor "
                                          "and the job's summary.")},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own file name, so the case without a summary cannot pick up an
        // earlier one. The increment also shifts the screenshot numbers: the first case writes
        // "..._00.txt" but "job_progress_ended_1".
        const std::string path = month + "/" + kClass + "_03_13_00_0" + std::to_string(n++) + ".txt";
        if (!c.summary.empty()) {
            ASSERT_TRUE(VelmoraFileSystem::instance().text_save(VelmoraAppData::root_path_of(path), c.summary));
        }
        JobProgressWindow window(QStringLiteral("Writing synthetic data \"demo\""), pid, kClass);
        window.show();
        auto running = update("40", JobInfo::Running, "", pid);
        // The path reaches the window only through this update, so it has to come before the timer
        // check.
        running->value_set(JobInfo::SummaryFile, path);
        window.ipc_jobupdate(running);
        // Called directly, so the test need not wait for a timer to fire.
        window.handleTimer();
        EXPECT_EQ(window.status(), c.told);
        // With no summary the window explains itself but does not count as ended.
        EXPECT_EQ(window.ended(), !c.summary.empty());
        // The end is read whole, however many lines it wraps to.
        QCoreApplication::processEvents();
        const QLabel* line = nullptr;
        for (const QLabel* label : window.findChildren<QLabel*>())
            if (label->text() == c.told) line = label;
        ASSERT_NE(line, nullptr);
        // heightForWidth gives the height the wrapped text needs at the present width; a lower
        // label would cut lines off. The sizes count only once the shown window has been laid out.
        EXPECT_GE(line->height(), line->heightForWidth(line->width()));
        EXPECT_LE(line->geometry().bottom(), window.height());
        Tarnwick::Test::screenshot(window, ("job_progress_ended_" + std::to_string(n)).c_str(), window.width(),
                                   window.height());
    }
}
