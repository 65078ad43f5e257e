#pragma once

// What the tests of the shell windows share: a recording stand-in for the
// program that launches start, scripted answers to the small dialogs and a
// timer that answers the next modal one, merges written into data roots of
// their own, and a look at a window saved as a PNG.

#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/tools_qt.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QSize>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick::Test {

// One start the stand-in recorded: its arguments and the record its launch
// left (null when none).
struct Start {
    std::vector<std::string> arguments;
    std::shared_ptr<DataStore> record;
};

// A stand-in for the executable: each start appends its arguments and the
// name of its record file, one start per file, in a folder of its own.
class StandIn {
public:
    StandIn()
    {
        m_script = m_dir.filePath("standin.sh");
        QFile file(m_script);
        file.open(QIODevice::WriteOnly);
        const QString out = m_dir.filePath("start");
        // Each start writes its own file, named by the shell's process id.
        file.write(("#!/bin/sh\n{ for a in \"$@\"; do echo \"arg $a\"; done; echo \"file $VELMORA_EXECUTION_FILE\"; } > \"" +
                    out + "_$$.tmp\" && mv \"" + out + "_$$.tmp\" \"" + out + "_$$.done\"\n")
                       .toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Tools_Qt::launchProgram_set(m_script);
    }
    ~StandIn() { Tools_Qt::launchProgram_set(QString()); }

    // The starts recorded once `count` have arrived (or `ms` passed), then
    // forgotten.
    std::vector<Start> take(size_t count = 1, int ms = 5000)
    {
        QDeadlineTimer deadline(ms);
        QStringList done;
        while (true) {
            done = QDir(m_dir.path()).entryList({"start_*.done"}, QDir::Files, QDir::Time | QDir::Reversed);
            if (static_cast<size_t>(done.size()) >= count || deadline.hasExpired()) break;
            QThread::msleep(10);
        }
        std::vector<Start> starts;
        VelmoraFileSystem& fs = VelmoraFileSystem::instance();
        const std::string root = VelmoraAppData::instance().velmoraPath();
        for (const QString& name : done) {
            const std::string path = m_dir.filePath(name).toStdString();
            std::vector<std::string> lines;
            fs.text_read(path, lines, false);
            QFile::remove(QString::fromStdString(path));
            Start start;
            for (const std::string& line : lines) {
                if (line.rfind("arg ", 0) == 0) start.arguments.push_back(line.substr(4));
                if (line.rfind("file ", 0) == 0 && line.size() > 5) {
                    start.record = fs.dataStore_read(root + "/" + line.substr(5));
                    fs.file_remove(root + "/" + line.substr(5));
                }
            }
            starts.push_back(start);
        }
        return starts;
    }

private:
    QTemporaryDir m_dir;
    QString m_script;
};

// The starts of one test in order, kept as they arrive (over `StandIn`).
class LaunchLog {
public:
    // The first argument (the launch code) of every start so far, waiting up
    // to `ms` for `count` of them.
    std::vector<std::string> codes(size_t count, int ms = 5000)
    {
        if (m_starts.size() < count)
            for (Start& s : m_standIn.take(count - m_starts.size(), ms)) m_starts.push_back(s);
        std::vector<std::string> out;
        for (const Start& s : m_starts) out.push_back(s.arguments.empty() ? std::string() : s.arguments[0]);
        return out;
    }
    // The record of the n-th start (after `codes`).
    std::shared_ptr<DataStore> record(size_t n) { return n < m_starts.size() ? m_starts[n].record : nullptr; }

private:
    StandIn m_standIn;
    std::vector<Start> m_starts;
};

// Messages and questions recorded; questions answered from `yes` (No when
// it runs out), texts from `texts` (a cancel when it runs out), folders from
// `folders`.
struct ShellAnswers : AskUser {
    void message(QWidget*, const QString& title, const QString& text) override { messages.push_back({title, text}); }
    bool question(QWidget*, const QString& title, const QString& text) override
    {
        questions.push_back({title, text});
        if (yes.empty()) return false;
        const bool answer = yes.front();
        yes.pop_front();
        return answer;
    }
    QString text(QWidget*, const QString& title, const QString&, const QString&, bool* ok) override
    {
        textTitles.push_back(title);
        const bool have = !texts.empty();
        if (ok) *ok = have;
        if (!have) return QString();
        QString t = texts.front();
        texts.pop_front();
        return t;
    }
    QString folder(QWidget*, const QString&, const QString&) override
    {
        if (folders.empty()) return QString();
        QString f = folders.front();
        folders.pop_front();
        return f;
    }

    std::vector<std::pair<QString, QString>> messages;
    std::vector<std::pair<QString, QString>> questions;
    std::vector<QString> textTitles;
    std::deque<bool> yes;
    std::deque<QString> texts;
    std::deque<QString> folders;
};

struct ShellAnswersScope {
    ShellAnswersScope() : answers(std::make_shared<ShellAnswers>()) { AskUser::install(answers); }
    ~ShellAnswersScope() { AskUser::install(nullptr); }
    std::shared_ptr<ShellAnswers> answers;
};

// Runs `act` on the next modal widget once it is shown (polling every 20 ms
// for up to 5 s); the test then runs the code that opens it.
inline void onNextModal(std::function<void(QWidget*)> act)
{
    auto* timer = new QTimer();
    auto deadline = std::make_shared<QDeadlineTimer>(5000);
    QObject::connect(timer, &QTimer::timeout, [timer, act, deadline] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            act(modal);
        } else if (deadline->hasExpired()) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(20);
}

// A data root in a temporary folder, with merges written into it.
class FixtureRoot {
public:
    FixtureRoot() : m_root(QDir(m_dir.path()).canonicalPath().toStdString()) {}
    const std::string& root() const { return m_root; }
    std::string merge(const std::string& name) const { return m_root + "/Merges/" + name; }

    // A merge folder with a description of the given values; `described`
    // false leaves the description file out.
    std::string merge_add(const std::string& name, const std::map<std::string, std::string>& values,
                          bool described = true) const
    {
        VelmoraFileSystem& fs = VelmoraFileSystem::instance();
        const std::string folder = merge(name);
        fs.dir_create(folder);
        if (described) {
            auto record = std::make_shared<DataStore>();
            for (const auto& [k, v] : values) record->value_set(k, v);
            fs.dataStore_save(folder + "/Description.file", record);
        }
        return folder;
    }
    void text_save(const std::string& path, const std::vector<std::string>& lines) const
    {
        VelmoraFileSystem& fs = VelmoraFileSystem::instance();
        fs.dir_create(QFileInfo(QString::fromStdString(path)).path().toStdString());
        fs.text_save(path, lines);
    }

private:
    QTemporaryDir m_dir;
    std::string m_root;
};

// The data roots of one test; the list is put back afterwards.
class RootsScope {
public:
    explicit RootsScope(const std::vector<std::string>& roots) : m_before(VelmoraAppData::instance().pathList_get())
    {
        VelmoraAppData::instance().pathList_set(roots);
    }
    ~RootsScope() { VelmoraAppData::instance().pathList_set(m_before); }

private:
    std::vector<std::string> m_before;
};

// Saves a look at a window when VELMORA_SCREENSHOT_DIR names a folder.
inline void screenshot(QWidget* widget, const char* name, QSize size = QSize())
{
    const char* dir = std::getenv("VELMORA_SCREENSHOT_DIR");
    if (!dir || !*dir) return;
    if (size.isValid()) widget->resize(size);
    widget->show();
    QApplication::processEvents();
    widget->grab().save(QString(dir) + "/" + name + ".png");
}

}  // namespace Tarnwick::Test
