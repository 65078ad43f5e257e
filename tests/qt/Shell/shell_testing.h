#pragma once

// Helpers of the shell window tests: scripted answers to the small dialogs,
// a recording stand-in for the started program, and a timer that answers
// the next modal dialog.

#include "qt/Shared/askuser.h"
#include "qt/Shared/tools_qt.h"

#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick::Test {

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

// The started program's stand-in: each start appends its first argument and
// the name of its record file as one line "<argument> <file>".
class LaunchRecorder {
public:
    LaunchRecorder()
    {
        m_script = m_dir.filePath("standin.sh");
        m_out = m_dir.filePath("starts");
        QFile file(m_script);
        file.open(QIODevice::WriteOnly);
        file.write(("#!/bin/sh\necho \"$1 $VELMORA_EXECUTION_FILE\" >> '" + m_out + "'\n").toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Tools_Qt::launchProgram_set(m_script);
    }
    ~LaunchRecorder() { Tools_Qt::launchProgram_set(QString()); }

    // The launch codes started so far, waiting up to `ms` for `count` of them.
    std::vector<std::string> codes(size_t count, int ms = 5000)
    {
        std::vector<std::string> lines;
        QDeadlineTimer deadline(ms);
        do {
            lines.clear();
            VelmoraFileSystem::instance().text_read(m_out.toStdString(), lines, false);
            if (lines.size() >= count) break;
            QThread::msleep(10);
        } while (!deadline.hasExpired());
        std::vector<std::string> out;
        for (const auto& line : lines) out.push_back(line.substr(0, line.find(' ')));
        m_lines = lines;
        return out;
    }
    // The record of the n-th start (after `codes`).
    std::shared_ptr<DataStore> record(size_t n)
    {
        if (n >= m_lines.size()) return nullptr;
        const std::string name = m_lines[n].substr(m_lines[n].find(' ') + 1);
        return VelmoraFileSystem::instance().dataStore_read(VelmoraAppData::instance().velmoraPath() + "/" + name);
    }

private:
    QTemporaryDir m_dir;
    QString m_script;
    QString m_out;
    std::vector<std::string> m_lines;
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

// Saves the widget's picture under /work/notes/s5/shots when that folder
// exists (a look at the window as a user sees it).
inline void grabShot(QWidget* widget, const QString& name)
{
    const QString folder = QStringLiteral("/work/notes/s5/shots");
    if (!QFile::exists(folder)) return;
    widget->adjustSize();
    widget->grab().save(folder + "/" + name + ".png");
}

}  // namespace Tarnwick::Test
