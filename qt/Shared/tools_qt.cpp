#include "qt/Shared/tools_qt.h"

#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace Tarnwick {

namespace {

constexpr const char* kSingleCPU = "SingleCPU";
constexpr const char* kUser = "User";

// One launch at a time: the record saved is the one its child is started for.
std::mutex& launchMutex()
{
    static std::mutex mutex;
    return mutex;
}

QString& programOverride()
{
    static QString program;
    return program;
}

// Starts the program with one argument and no shell. A child given a record
// file of its own is told its name through the environment; otherwise the
// name this process may have inherited is not passed on.
bool startDetached(const QString& argument, const std::string& recordFile)
{
    QProcess process;
    process.setProgram(programOverride().isEmpty() ? QCoreApplication::applicationFilePath() : programOverride());
    process.setArguments(QStringList{argument});
    process.setWorkingDirectory(QDir::currentPath());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QString::fromLatin1(VelmoraAppData::kExecutionFileVariable));
    if (!recordFile.empty())
        env.insert(QString::fromLatin1(VelmoraAppData::kExecutionFileVariable), QString::fromStdString(recordFile));
    process.setProcessEnvironment(env);
    if (process.startDetached()) return true;
    // Nobody will read it.
    if (!recordFile.empty())
        VelmoraFileSystem::instance().file_remove(VelmoraAppData::instance().velmoraPath() + "/" + recordFile);
    return false;
}

}  // namespace

void Tools_Qt::dumpWidgetSizes(bool print, QWidget* widget, const std::string& prefix, int& largestMinWidth,
                               int& largestMinHeight)
{
    if (!widget) return;
    const QSize minimum = widget->minimumSize();
    const QSize maximum = widget->maximumSize();
    if (minimum.width() > largestMinWidth) largestMinWidth = minimum.width();
    if (minimum.height() > largestMinHeight) largestMinHeight = minimum.height();
    if (print) {
        std::printf("%s%s min(%d,%d) max(%d,%d)\n", prefix.c_str(), widget->metaObject()->className(),
                    minimum.width(), minimum.height(), maximum.width(), maximum.height());
        std::fflush(stdout);
    }
    const std::string childPrefix = prefix + "|    ";
    for (QWidget* child : widget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        dumpWidgetSizes(print, child, childPrefix, largestMinWidth, largestMinHeight);
}

bool Tools_Qt::launchTool(const std::string& launchCode, const std::shared_ptr<DataStore>& record)
{
    std::lock_guard<std::mutex> lock(launchMutex());
    std::string recordFile;
    if (record) {
        record->printContents("", true);
        // A child started after a failed save would read an earlier record.
        recordFile = VelmoraAppData::instance().executionData_SaveForLaunch(record);
        if (recordFile.empty()) return false;
    }
    qDebug() << QString::fromStdString(launchCode);
    return startDetached(QString::fromStdString(launchCode), recordFile);
}

bool Tools_Qt::launchSingleCPU(const std::shared_ptr<DataStore>& record)
{
    if (!record) return false;
    std::lock_guard<std::mutex> lock(launchMutex());
    const char* user = std::getenv("USER");
    record->value_set(kUser, user ? user : "");
    // A child started after a failed save would run an earlier job again.
    const std::string recordFile = VelmoraAppData::instance().executionData_SaveForLaunch(record);
    if (recordFile.empty()) return false;
    return startDetached(QString::fromLatin1(kSingleCPU), recordFile);
}

void Tools_Qt::launchProgram_set(const QString& program)
{
    std::lock_guard<std::mutex> lock(launchMutex());
    programOverride() = program;
}

void Tools_Qt::placeholder_fill(QWidget* widget, const QString& title)
{
    if (!widget) return;
    auto* layout = new QVBoxLayout(widget);
    auto* heading = new QLabel(title, widget);
    QFont font = heading->font();
    font.setPointSizeF(font.pointSizeF() * 1.6);
    font.setBold(true);
    heading->setFont(font);
    heading->setAlignment(Qt::AlignCenter);
    auto* note = new QLabel("This tool is not part of this build yet.", widget);
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    layout->addStretch(1);
    layout->addWidget(heading);
    layout->addWidget(note);
    layout->addStretch(1);
}

}  // namespace Tarnwick
