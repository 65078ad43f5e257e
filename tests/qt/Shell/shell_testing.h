#pragma once

// What the tests of the shell windows share: the launch recorder and a log
// of starts over it, scripted answers to the small dialogs and a timer that
// answers the next modal one, merges written into data roots of their own,
// and a look at a window saved as a PNG.

#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/askuser.h"
#include "tests/qt/Shared/launch_recorder_testing.h"
#include "tests/tools/setup_saves.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSize>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick::Test {

// The launcher tool tests still name the launch recorder by its older names.
using Start = Launch;
using StandIn = LaunchRecorder;

// The starts of one test in order, kept as they arrive.
class LaunchLog {
public:
    // The first argument (the launch code) of every start so far, waiting up
    // to `ms` for `count` of them.
    std::vector<std::string> codes(size_t count, int ms = 5000)
    {
        if (m_starts.size() < count)
            for (Launch& s : m_recorder.take(count - m_starts.size(), ms)) m_starts.push_back(s);
        std::vector<std::string> out;
        for (const Launch& s : m_starts) out.push_back(s.argument());
        return out;
    }
    // The record of the n-th start (after `codes`).
    std::shared_ptr<DataStore> record(size_t n) { return n < m_starts.size() ? m_starts[n].record : nullptr; }

private:
    LaunchRecorder m_recorder;
    std::vector<Launch> m_starts;
};

// Messages and questions recorded; questions answered from `yes` (No when
// it runs out), texts from `texts` (a cancel when it runs out), folders from
// `folders`.
struct ShellAnswers : AskUser {
    void message(QWidget*, const QString& title, const QString& text) override { messages.push_back({title, text}); }
    void critical(QWidget*, const QString& title, const QString& text) override { criticals.push_back({title, text}); }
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
    std::vector<std::pair<QString, QString>> criticals;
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
        VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(folder)));
        if (described) {
            auto record = std::make_shared<DataStore>();
            for (const auto& [k, v] : values) record->value_set(k, v);
            VELMORA_SETUP(fs.dataStore_save(VelmoraAppData::root_path_of(folder + "/Description.file"), record));
        }
        return folder;
    }
    void text_save(const std::string& path, const std::vector<std::string>& lines) const
    {
        VelmoraFileSystem& fs = VelmoraFileSystem::instance();
        VELMORA_SETUP(
            fs.dir_create(VelmoraAppData::root_path_of(QFileInfo(QString::fromStdString(path)).path().toStdString())));
        VELMORA_SETUP(fs.text_save(VelmoraAppData::root_path_of(path), lines));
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
        EXPECT_TRUE(VelmoraAppData::instance().pathList_set(roots));
    }
    ~RootsScope() { EXPECT_TRUE(VelmoraAppData::instance().pathList_set(m_before)); }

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
