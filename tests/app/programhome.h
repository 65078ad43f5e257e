#pragma once

// The program under test in a home of its own, for the tests that start the
// real executable (VELMORA_EXECUTABLE) as a child process.

#include "data/Shared/datastore.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "tests/tools/setup_saves.h"
#include "tests/tools/testsupport.h"

#include <QProcess>
#include <QDir>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <string>

namespace Tarnwick::Test {

// A home folder whose data root is "<home>/VelmoraData", with the execution
// record a test gives, and the program started in it.
class ProgramHome {
public:
    // `othersReach`: the home lies in the system's temporary folder, where a
    // child started as another user reaches it. `homeName`: the home is a
    // folder of that name in the temporary one.
    explicit ProgramHome(bool othersReach = false, const std::string& homeName = std::string())
        : m_base(othersReach ? QString::fromStdString(systemTempPath()) + "/velmora_home_XXXXXX"
                             : QDir::tempPath() + "/XXXXXX"),
          m_home(homeName.empty() ? m_base.path() : m_base.path() + "/" + QString::fromStdString(homeName)),
          m_root(m_home.toStdString() + "/VelmoraData")
    {
        VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(m_root)));
    }
    const std::string& root() const { return m_root; }
    std::string home() const { return m_home.toStdString(); }

    void record_save(const std::map<std::string, std::string>& values)
    {
        auto record = std::make_shared<DataStore>();
        for (const auto& [k, v] : values) record->value_set(k, v);
        record_save(record);
    }
    void record_save(const std::shared_ptr<DataStore>& record)
    {
        VELMORA_SETUP(VelmoraFileSystem::instance().dataStore_save(
            VelmoraAppData::root_path_of(m_root).child("execution.data"), record));
    }
    // Starts `program` (the velmora executable unless another is named, such
    // as the README's run command) on the offscreen platform, or with no
    // display at all.
    void start(QProcess& process, const QStringList& arguments, bool display = true,
               const QString& program = VELMORA_EXECUTABLE)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", m_home);
        env.insert("XDG_CONFIG_HOME", m_home + "/.config");
        env.insert("VELMORA_BUILD_DIR", VELMORA_BUILD_DIR);
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
        if (display) env.insert("QT_QPA_PLATFORM", "offscreen");
        // libtorch spreads each operation over every core, and each of its
        // steps waits for the slowest thread: beside other work (a parallel
        // test run, a shared machine) a small network's training becomes
        // many times slower. One thread does the same work.
        env.insert("OMP_NUM_THREADS", "1");
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(m_home);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
    }
    // Runs the program to its end; its merged output goes to `output`. -1
    // when it did not start, or did not end within four minutes of its own
    // CPU time (waitForChildWork: the limit follows its work, not the clock).
    int run(const QStringList& arguments, std::string& output, bool display = true,
            const QString& program = VELMORA_EXECUTABLE)
    {
        QProcess process;
        start(process, arguments, display, program);
        if (!process.waitForStarted(10000) || !waitForChildWork(process, 240000)) {
            output = process.readAll().toStdString();
            return -1;
        }
        output = process.readAll().toStdString();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    }

private:
    QTemporaryDir m_base;
    QString m_home;
    std::string m_root;
};

}  // namespace Tarnwick::Test
