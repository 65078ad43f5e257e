#pragma once

// A stand-in for the program that launches start: it appends its argument
// and the name of its record file to a log, so that a test reads every
// launch's argument and record. The real program is never started.

#include "qt/Shared/tools_qt.h"

#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick::Test {

class LaunchRecorder {
public:
    LaunchRecorder()
    {
        m_log = m_dir.filePath("launches").toStdString();
        const QString script = m_dir.filePath("standin.sh");
        QFile file(script);
        file.open(QIODevice::WriteOnly);
        file.write(("#!/bin/sh\necho \"$1 $VELMORA_EXECUTION_FILE\" >> '" + m_log + "'\n").c_str());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Tools_Qt::launchProgram_set(script);
    }
    ~LaunchRecorder() { Tools_Qt::launchProgram_set(QString()); }

    // (argument, record) of each launch so far, waiting up to `ms` for at
    // least `count` of them.
    std::vector<std::pair<std::string, std::shared_ptr<DataStore>>> launches(size_t count, int ms = 5000)
    {
        std::vector<std::string> lines;
        QDeadlineTimer deadline(ms);
        do {
            lines.clear();
            VelmoraFileSystem::instance().text_read(m_log, lines, false);
            if (lines.size() >= count) break;
            QThread::msleep(10);
        } while (!deadline.hasExpired());
        std::vector<std::pair<std::string, std::shared_ptr<DataStore>>> result;
        const std::string root = VelmoraAppData::instance().velmoraPath();
        for (const auto& line : lines) {
            const auto blank = line.find(' ');
            const std::string argument = line.substr(0, blank);
            const std::string name = blank == std::string::npos ? std::string() : line.substr(blank + 1);
            result.emplace_back(argument, VelmoraFileSystem::instance().dataStore_read(root + "/" + name));
        }
        return result;
    }

private:
    QTemporaryDir m_dir;
    std::string m_log;
};

}  // namespace Tarnwick::Test
