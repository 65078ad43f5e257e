#include "qt/Shared/tools_qt.h"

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
// arguments and its working folder into a file of its own.
class StandIn {
public:
    StandIn()
    {
        m_script = m_dir.filePath("standin.sh");
        QFile file(m_script);
        file.open(QIODevice::WriteOnly);
        const QString out = m_dir.filePath("args");
        file.write(("#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; pwd; } > '" + out +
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

std::shared_ptr<DataStore> saved() { return VelmoraAppData::instance().executionData_Load(); }

}  // namespace

TEST(Tools_Qt, LaunchToolSavesTheRecordAndStartsOneArgumentWithoutAShell)
{
    StandIn standIn;
    const std::string cwd = QDir::currentPath().toStdString();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(Tools_Qt::launchTool("LCSegyPicker", recordOf({{"Merge_Name", "North"}, {"Password", "secret"}})));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(standIn.take(), (std::vector<std::string>{"1", "LCSegyPicker", cwd}));
    EXPECT_NE(out.find("VALUE: Password = ****"), std::string::npos) << out;
    EXPECT_EQ(out.find("secret"), std::string::npos);
    EXPECT_EQ(saved()->value_get("Merge_Name", ""), "North");

    // No record: the file stays. A code that a shell would split or run is
    // one argument.
    EXPECT_TRUE(Tools_Qt::launchTool("LC one; touch x", nullptr));
    EXPECT_EQ(standIn.take(), (std::vector<std::string>{"1", "LC one; touch x", cwd}));
    EXPECT_EQ(saved()->value_get("Merge_Name", ""), "North");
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
        EXPECT_EQ(standIn.take(), (std::vector<std::string>{"1", "SingleCPU", QDir::currentPath().toStdString()}));
        auto record = saved();
        EXPECT_EQ(record->value_get("User", "?"), value);
        EXPECT_EQ(record->value_get("ClassName", ""), "GeometrySort");
    }
    if (before) setenv("USER", user.c_str(), 1);

    // A null record neither writes the file nor starts a process.
    VelmoraAppData::instance().executionData_Save(recordOf({{"ClassName", "Kept"}}));
    EXPECT_FALSE(Tools_Qt::launchSingleCPU(nullptr));
    EXPECT_TRUE(standIn.take(500).empty());
    EXPECT_EQ(saved()->value_get("ClassName", ""), "Kept");
}

TEST(Tools_Qt, LaunchesStartNothingWhenTheRecordCannotBeSaved)
{
    // A child started after a failed save would read the previous launch's
    // record and run that job (or open that tool) again.
    StandIn standIn;
    VelmoraAppData::instance().executionData_Save(recordOf({{"ClassName", "Earlier"}}));
    const QString file = QString::fromStdString(VelmoraAppData::instance().velmoraPath() + "/execution.data");
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkpath(file + "/blocked"));  // a folder in the file's place: the save fails

    testing::internal::CaptureStdout();
    EXPECT_FALSE(Tools_Qt::launchSingleCPU(recordOf({{"ClassName", "GeometrySort"}})));
    EXPECT_FALSE(Tools_Qt::launchTool("LCSegyPicker", recordOf({{"Merge_Name", "North"}})));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(standIn.take(500).empty());

    ASSERT_TRUE(QDir(file).removeRecursively());
}
