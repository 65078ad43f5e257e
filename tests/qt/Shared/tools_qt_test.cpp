#include "qt/Shared/tools_qt.h"

#include "tests/data/Job/job_testsupport.h"

#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

using namespace Tarnwick;

TEST(Tools_Qt, DumpWidgetSizesWalksTheTreeDepthFirst)
{
    QWidget root;
    root.setMinimumSize(10, 20);
    auto* label = new QLabel(&root);
    label->setMinimumSize(300, 5);
    auto* button = new QPushButton(label);
    button->setMinimumSize(40, 400);
    button->setMaximumSize(41, 401);
    auto* second = new QWidget(&root);
    second->setMinimumSize(1, 1);

    int width = 0, height = 0;
    testing::internal::CaptureStdout();
    Tools_Qt::dumpWidgetSizes(true, &root, "> ", width, height);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "> QWidget min(10,20) max(16777215,16777215)\n"
              "> |    QLabel min(300,5) max(16777215,16777215)\n"
              "> |    |    QPushButton min(40,400) max(41,401)\n"
              "> |    QWidget min(1,1) max(16777215,16777215)\n");
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 400);

    // Silent, and the integers are only ever raised.
    width = 500;
    height = 0;
    testing::internal::CaptureStdout();
    Tools_Qt::dumpWidgetSizes(false, &root, "", width, height);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(width, 500);
    EXPECT_EQ(height, 400);
}

namespace {

// A stand-in for the executable that writes its argument count, its
// arguments, its working folder and the name of its record file into a file
// of its own.
class StandIn {
public:
    StandIn()
    {
        m_script = m_dir.filePath("standin.sh");
        QFile file(m_script);
        file.open(QIODevice::WriteOnly);
        const QString out = m_dir.filePath("args");
        file.write(("#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; pwd; echo \"$VELMORA_EXECUTION_FILE\"; } > '" + out +
                    ".tmp' && mv '" + out + ".tmp' '" + out + "'\n")
                       .toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Tools_Qt::launchProgram_set(m_script);
    }
    ~StandIn() { Tools_Qt::launchProgram_set(QString()); }

    // The lines the stand-in wrote (waiting for them), then forgets them.
    std::vector<std::string> take(int ms = 5000)
    {
        const std::string path = m_dir.filePath("args").toStdString();
        QDeadlineTimer deadline(ms);
        while (!QFile::exists(QString::fromStdString(path)) && !deadline.hasExpired()) QThread::msleep(10);
        std::vector<std::string> lines;
        VelmoraFileSystem::instance().text_read(path, lines, true);
        QFile::remove(QString::fromStdString(path));
        return lines;
    }

private:
    QTemporaryDir m_dir;
    QString m_script;
};

std::shared_ptr<DataStore> recordOf(const std::vector<std::pair<std::string, std::string>>& values)
{
    auto record = std::make_shared<DataStore>();
    for (const auto& [k, v] : values) record->value_set(k, v);
    return record;
}

std::string root() { return VelmoraAppData::instance().velmoraPath(); }

// The record a launch left for its child, which the stand-in named last.
std::shared_ptr<DataStore> recordFor(const std::vector<std::string>& standInLines)
{
    if (standInLines.empty()) return nullptr;
    const std::string& name = standInLines.back();
    EXPECT_TRUE(VelmoraAppData::executionData_launchName_valid(name)) << name;
    // The stand-in leaves it; the program removes it once read.
    auto record = VelmoraFileSystem::instance().dataStore_read(root() + "/" + name);
    VelmoraFileSystem::instance().file_remove(root() + "/" + name);
    return record;
}

std::string cwd() { return QDir::currentPath().toStdString(); }

}  // namespace

TEST(Tools_Qt, LaunchToolSavesTheRecordAndStartsOneArgumentWithoutAShell)
{
    StandIn standIn;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(Tools_Qt::launchTool("LCSegyPicker", recordOf({{"Merge_Name", "North"}, {"Password", "secret"}})));
    const std::string out = testing::internal::GetCapturedStdout();
    const auto lines = standIn.take();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3),
              (std::vector<std::string>{"1", "LCSegyPicker", cwd()}));
    EXPECT_NE(out.find("VALUE: Password = ****"), std::string::npos) << out;
    EXPECT_EQ(out.find("secret"), std::string::npos);
    EXPECT_EQ(recordFor(lines)->value_get("Merge_Name", ""), "North");

    // No record: no file, and a name this process inherited is not passed
    // on. A code that a shell would split or run is one argument.
    setenv(VelmoraAppData::kExecutionFileVariable, "execution_1_1_1.data", 1);
    EXPECT_TRUE(Tools_Qt::launchTool("LC one; touch x", nullptr));
    unsetenv(VelmoraAppData::kExecutionFileVariable);
    EXPECT_EQ(standIn.take(), (std::vector<std::string>{"1", "LC one; touch x", cwd(), ""}));
}

TEST(Tools_Qt, LaunchSingleCPUStoresTheUserAndStartsTheJob)
{
    StandIn standIn;
    const char* before = std::getenv("USER");
    const std::string user = before ? before : "";
    for (const char* value : {"geophysicist", ""}) {
        SCOPED_TRACE(value);
        if (*value) setenv("USER", value, 1);
        else unsetenv("USER");
        EXPECT_TRUE(Tools_Qt::launchSingleCPU(recordOf({{"ClassName", "GeometrySort"}, {"User", "someone else"}})));
        const auto lines = standIn.take();
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3),
                  (std::vector<std::string>{"1", "SingleCPU", cwd()}));
        auto record = recordFor(lines);
        EXPECT_EQ(record->value_get("User", "?"), value);
        EXPECT_EQ(record->value_get("ClassName", ""), "GeometrySort");
    }
    if (before) setenv("USER", user.c_str(), 1);

    // A null record neither writes a file nor starts a process.
    EXPECT_FALSE(Tools_Qt::launchSingleCPU(nullptr));
    EXPECT_TRUE(standIn.take(500).empty());
}

TEST(Tools_Qt, LaunchesStartNothingWhenTheRecordCannotBeSaved)
{
    // A child started after a failed save would read no record, or another's.
    StandIn standIn;
    const QString folder = QString::fromStdString(root());
    ASSERT_TRUE(QDir().rename(folder, folder + ".away"));  // the data root is gone: the save fails

    testing::internal::CaptureStdout();
    EXPECT_FALSE(Tools_Qt::launchSingleCPU(recordOf({{"ClassName", "GeometrySort"}})));
    EXPECT_FALSE(Tools_Qt::launchTool("LCSegyPicker", recordOf({{"Merge_Name", "North"}})));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(standIn.take(500).empty());

    ASSERT_TRUE(QDir().rename(folder + ".away", folder));
}

TEST(Tools_Qt, JobsLaunchedTogetherEachRunTheirOwnRecord)
{
    // The real program, launched three times without a pause: every child
    // reads its own record, and removes it.
    Tools_Qt::launchProgram_set(QStringLiteral(VELMORA_EXECUTABLE));
    Tarnwick::Test::MessageLog log;
    ASSERT_TRUE(log.bound());
    const std::string tag = "together-" + std::to_string(QCoreApplication::applicationPid()) + "-";
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Tools_Qt::launchSingleCPU(recordOf({{"ClassName", "Job_Test_NoOp"}, {"Token", tag + std::to_string(i)}})));
    Tools_Qt::launchProgram_set(QString());

    std::set<std::string> finished;
    for (const auto& m : log.from(
             [&](DataStore& r) {
                 return Tarnwick::Test::eventOf(r) == "Event_JobFinished" &&
                        r.tree_get("JobData")->value_get("Token", "").rfind(tag, 0) == 0;
             },
             3, 30000))
        finished.insert(m->tree_get("JobData")->value_get("Token", ""));
    EXPECT_EQ(finished, (std::set<std::string>{tag + "0", tag + "1", tag + "2"}));

    std::vector<std::string> left;
    VelmoraFileSystem::instance().file_list(root(), ".data", left);
    for (const auto& name : left) EXPECT_FALSE(VelmoraAppData::executionData_launchName_valid(name)) << name;
}
