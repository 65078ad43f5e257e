#include "qt/Shared/tools_qt.h"

#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QProcess>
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

bool startDetached(const QString& argument)
{
    const QString program = programOverride().isEmpty() ? QCoreApplication::applicationFilePath() : programOverride();
    return QProcess::startDetached(program, QStringList{argument}, QDir::currentPath());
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
    if (record) {
        record->printContents("", true);
        // A child started after a failed save would read an earlier record.
        if (!VelmoraAppData::instance().executionData_Save(record)) return false;
    }
    qDebug() << QString::fromStdString(launchCode);
    return startDetached(QString::fromStdString(launchCode));
}

bool Tools_Qt::launchSingleCPU(const std::shared_ptr<DataStore>& record)
{
    if (!record) return false;
    std::lock_guard<std::mutex> lock(launchMutex());
    const char* user = std::getenv("USER");
    record->value_set(kUser, user ? user : "");
    // A child started after a failed save would run an earlier job again.
    if (!VelmoraAppData::instance().executionData_Save(record)) return false;
    return startDetached(QString::fromLatin1(kSingleCPU));
}

void Tools_Qt::launchProgram_set(const QString& program)
{
    std::lock_guard<std::mutex> lock(launchMutex());
    programOverride() = program;
}

}  // namespace Tarnwick
