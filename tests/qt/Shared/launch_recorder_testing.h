#pragma once

// Program starts caught by a stand-in script: while a LaunchRecorder lives,
// Tools_Qt launches run it instead of the executable, and each start leaves
// its arguments, its working folder and the record its launch wrote. Every
// job record a window starts holds only keys its job declares (keys it reads,
// and those it declares as ignored): each taken record is checked against
// the declaration of its class in the program's table, so that every window
// test that starts a job checks its window's record.

#include "app/jobclasses.h"
#include "data/Job/jobclasstable.h"
#include "data/Job/joboptions.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/tools_qt.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Test {

// The keys of `record` (and of its declared child records) that `declared`
// does not declare, as "<child>.<key>"; the keys every record carries are
// left out.
inline void undeclaredKeys(DataStore& record, const JobOptions& declared, const std::string& prefix,
                           std::vector<std::string>& out)
{
    std::vector<std::string> keys = record.value_keys();
    for (const std::string& key : record.stringList_keys()) keys.push_back(key);
    for (const std::string& key : record.tree_keys()) keys.push_back(key);
    for (const std::string& key : record.buffer_keys()) keys.push_back(key);
    for (const std::string& key : keys) {
        if (JobOptions::recordKey_everywhere(key)) continue;
        const JobOption* o = declared.find(key);
        if (!o) {
            out.push_back(prefix + key);
            continue;
        }
        if (o->kind == JobOption::Kind::Child && o->child && record.tree_exists(key))
            undeclaredKeys(*record.tree_get(key), *o->child, prefix + key + ".", out);
    }
}

// Every key of a job record a window starts is one its class declares.
inline void expectDeclaredKeys(DataStore& record)
{
    jobClasses_register();
    if (!record.value_exists("ClassName")) return;
    const std::string className = record.value_get("ClassName", "");
    const JobOptions* declared = JobClassTable::instance().options(className);
    if (!declared) return;
    std::vector<std::string> undeclared;
    undeclaredKeys(record, *declared, std::string(), undeclared);
    for (const std::string& key : undeclared)
        ADD_FAILURE() << "the window's record for " << className << " holds \"" << key
                  << "\", which the job does not declare";
}

// One start the stand-in recorded.
struct Launch {
    std::vector<std::string> arguments;
    std::string folder;      // the working folder it ran in
    std::string recordName;  // the launch's record file, relative to the data root; empty when none
    std::shared_ptr<DataStore> record;  // null when none was given or it cannot be read
    int64_t pid = 0;  // the started process's id

    // The first argument (the launch code), empty when there is none.
    std::string argument() const { return arguments.empty() ? std::string() : arguments.front(); }
};

class LaunchRecorder {
public:
    LaunchRecorder()
    {
        m_script = m_dir.filePath("standin.sh");
        const QString dir = m_dir.path();
        // Each start writes a file of its own (named by the shell's process
        // id), then notes its name in the order of completion.
        QFile file(m_script);
        file.open(QIODevice::WriteOnly);
        file.write(("#!/bin/sh\nout='" + dir + "/start_'$$\n" +
                    "{ for a in \"$@\"; do echo \"arg $a\"; done; echo \"folder $(pwd)\"; echo \"file $" +
                    QString(VelmoraAppData::kExecutionFileVariable) + "\"; } > \"$out.tmp\" && mv \"$out.tmp\" " +
                    "\"$out.done\" && echo \"start_$$.done\" >> '" + dir + "/order'\n")
                       .toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Tools_Qt::launchProgram_set(m_script);
    }
    ~LaunchRecorder() { Tools_Qt::launchProgram_set(QString()); }
    LaunchRecorder(const LaunchRecorder&) = delete;
    LaunchRecorder& operator=(const LaunchRecorder&) = delete;

    // The starts not taken before, in the order they finished, once `count`
    // of them have arrived (or `ms` passed: then the fewer that came; the
    // wait ends with the starts, so a long one costs only a loaded machine). Each
    // start's record is read and its file removed, as the program would.
    std::vector<Launch> take(size_t count = 1, int ms = 60000)
    {
        VelmoraFileSystem& fs = VelmoraFileSystem::instance();
        const std::string order = m_dir.filePath("order").toStdString();
        std::vector<std::string> names;
        QDeadlineTimer deadline(ms);
        while (true) {
            names.clear();
            if (QFile::exists(QString::fromStdString(order)))
                fs.text_read(VelmoraAppData::root_path_of(order), names, false);
            if (names.size() >= m_taken + count || deadline.hasExpired()) break;
            QThread::msleep(10);
        }
        std::vector<Launch> launches;
        const std::string root = VelmoraAppData::instance().velmoraPath().text();
        for (; m_taken < names.size(); ++m_taken) {
            const std::string path = m_dir.filePath(QString::fromStdString(names[m_taken])).toStdString();
            std::vector<std::string> lines;
            fs.text_read(VelmoraAppData::root_path_of(path), lines, false);
            QFile::remove(QString::fromStdString(path));
            Launch launch;
            // "start_<pid>.done"
            launch.pid = QString::fromStdString(names[m_taken]).section('_', 1).section('.', 0, 0).toLongLong();
            for (const std::string& line : lines) {
                if (line.rfind("arg ", 0) == 0 || line == "arg")
                    launch.arguments.push_back(line.substr(std::min<size_t>(4, line.size())));
                else if (line.rfind("folder ", 0) == 0) launch.folder = line.substr(7);
                else if (line.rfind("file ", 0) == 0) launch.recordName = line.substr(5);
            }
            if (!launch.recordName.empty()) {
                const RootPath file = VelmoraAppData::root_path_of(root + "/" + launch.recordName);
                launch.record = fs.dataStore_read(file);
                fs.file_remove(file);
                if (launch.record) expectDeclaredKeys(*launch.record);
            }
            launches.push_back(std::move(launch));
        }
        return launches;
    }
    // No start within `ms`.
    bool none(int ms = 300) { return take(1, ms).empty(); }

private:
    QTemporaryDir m_dir;
    QString m_script;
    size_t m_taken = 0;
};

// While it lives, the data root is a folder below a regular file: nothing
// can be written there, whoever runs the test (root included).
class UnwritableRootScope {
public:
    UnwritableRootScope() : m_before(VelmoraAppData::instance().velmoraPath().text())
    {
        QFile file(m_dir.filePath("file"));
        file.open(QIODevice::WriteOnly);
        file.write("not a folder");
        file.close();
        m_root = m_dir.filePath("file/VelmoraData").toStdString();
        VelmoraAppData::instance().m_velmoraPath = m_root;
    }
    ~UnwritableRootScope() { VelmoraAppData::instance().m_velmoraPath = m_before; }
    UnwritableRootScope(const UnwritableRootScope&) = delete;
    UnwritableRootScope& operator=(const UnwritableRootScope&) = delete;

    const std::string& root() const { return m_root; }

private:
    std::string m_before;
    QTemporaryDir m_dir;
    std::string m_root;
};

// The launch records (execution_*.data) left in the data root.
inline std::vector<std::string> launchRecordsLeft()
{
    std::vector<std::string> names, left;
    VelmoraFileSystem::instance().file_list(VelmoraAppData::instance().velmoraPath().path(),
                                            ".data", names);
    for (const std::string& name : names)
        if (VelmoraAppData::executionData_launchName_valid(name)) left.push_back(name);
    return left;
}

}  // namespace Tarnwick::Test
