#pragma once

// Helpers of the merge manager tests: scripted answers to the small
// questions (AskUser), a recording stand-in for started programs, a modal
// dialog answered from a timer, and a merge with one binary connection.

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"
#include "tests/data/ProgramLogic/dataset_binary_testing.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Test {

// What a window asked and said through AskUser.
struct Said {
    std::string kind;  // "text", "question", "message" or "critical"
    std::string title;
    std::string text;
};

struct PickAsk : AskUser {
    QString text(QWidget*, const QString& title, const QString& label, const QString&, bool* ok) override
    {
        said.push_back({"text", title.toStdString(), label.toStdString()});
        const bool have = !texts.empty();
        const QString answer = have ? QString::fromStdString(texts.front()) : QString();
        if (have) texts.pop_front();
        if (ok) *ok = have;
        return answer;
    }
    bool question(QWidget*, const QString& title, const QString& text) override
    {
        said.push_back({"question", title.toStdString(), text.toStdString()});
        const bool yes = !answers.empty() && answers.front();
        if (!answers.empty()) answers.pop_front();
        return yes;
    }
    void message(QWidget*, const QString& title, const QString& text) override
    {
        said.push_back({"message", title.toStdString(), text.toStdString()});
    }
    void critical(QWidget*, const QString& title, const QString& text) override
    {
        said.push_back({"critical", title.toStdString(), text.toStdString()});
    }
    std::vector<std::string> of(const std::string& kind) const
    {
        std::vector<std::string> v;
        for (const Said& s : said)
            if (s.kind == kind) v.push_back(s.title + " / " + s.text);
        return v;
    }

    std::deque<std::string> texts;  // one per text question; none left is a cancel
    std::deque<bool> answers;       // one per yes/no question; none left is "No"
    std::vector<Said> said;
};

struct PickAskScope {
    PickAskScope() : ask(std::make_shared<PickAsk>()) { AskUser::install(ask); }
    ~PickAskScope() { AskUser::install(nullptr); }
    std::shared_ptr<PickAsk> ask;
};

// The merge tests' own stand-in, kept apart from the shared one of the
// same name (tests/qt/Shared/modal_answers_testing.h) in one test program.
inline namespace PickMergeStandIn {

// Program starts go to a stand-in that notes the name of each launch's
// record file; `records` reads the records those launches left.
class PickLaunchRecorder {
public:
    PickLaunchRecorder()
    {
        m_script = m_dir.filePath("standin.sh");
        m_log = m_dir.filePath("launches");
        QFile file(m_script);
        file.open(QIODevice::WriteOnly);
        file.write(("#!/bin/sh\n{ echo \"$1\"; echo \"$" + std::string(VelmoraAppData::kExecutionFileVariable) +
                    "\"; } >> '" + m_log.toStdString() + "'\n")
                       .c_str());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Tools_Qt::launchProgram_set(m_script);
    }
    ~PickLaunchRecorder() { Tools_Qt::launchProgram_set(QString()); }

    // The records of `count` launches (waiting up to 5 s for them), each
    // with its argument under "_Argument"; fewer when fewer came.
    std::vector<std::shared_ptr<DataStore>> records(size_t count, int ms = 5000)
    {
        std::vector<std::string> lines;
        QDeadlineTimer deadline(ms);
        VelmoraFileSystem& fs = VelmoraFileSystem::instance();
        while (true) {
            lines.clear();
            if (QFile::exists(m_log)) fs.text_read(m_log.toStdString(), lines, true);
            if (lines.size() >= 2 * count || deadline.hasExpired()) break;
            QThread::msleep(10);
        }
        std::vector<std::shared_ptr<DataStore>> out;
        const std::string root = VelmoraAppData::instance().velmoraPath();
        for (size_t i = 0; i + 1 < lines.size(); i += 2) {
            auto record = fs.dataStore_read(root + "/" + lines[i + 1]);
            if (!record) record = std::make_shared<DataStore>();
            record->value_set("_Argument", lines[i]);
            out.push_back(record);
        }
        return out;
    }
    // No launch within the wait.
    bool none(int ms = 300) { return records(1, ms).empty(); }

private:
    QTemporaryDir m_dir;
    QString m_script;
    QString m_log;
};

}  // namespace PickMergeStandIn

// Runs `act` on the next modal WidgetDialog once it shows, then presses OK
// (or Cancel).
inline void whenDialog(const std::function<void(WidgetDialog*)>& act, bool ok = true)
{
    QTimer::singleShot(0, [act, ok] {
        auto* dialog = qobject_cast<WidgetDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no option dialog";
            if (QWidget* w = QApplication::activeModalWidget()) w->close();
            return;
        }
        if (act) act(dialog);
        if (ok)
            dialog->handleAccept();
        else
            dialog->handleCancel();
    });
}

// Answers the option dialogs that become modal while it lives, one script
// step per dialog in order: the step's action, then OK (or Cancel). A dialog
// beyond the script is cancelled and counted.
class DialogScript {
public:
    struct Step {
        std::function<void(WidgetDialog*)> act;
        bool ok = true;
    };
    DialogScript()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<WidgetDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog == m_last) return;
            m_last = dialog;
            m_titles.push_back(dialog->windowTitle().toStdString());
            if (m_steps.empty()) {
                ++m_unexpected;
                dialog->handleCancel();
                return;
            }
            Step step = m_steps.front();
            m_steps.pop_front();
            if (step.act) step.act(dialog);
            if (step.ok)
                dialog->handleAccept();
            else
                dialog->handleCancel();
        });
        m_timer.start(5);
    }
    DialogScript& then(std::function<void(WidgetDialog*)> act, bool ok = true)
    {
        m_steps.push_back({std::move(act), ok});
        return *this;
    }
    const std::vector<std::string>& titles() const { return m_titles; }
    int unexpected() const { return m_unexpected; }
    bool done() const { return m_steps.empty(); }

private:
    std::deque<Step> m_steps;
    QTimer m_timer;
    QPointer<WidgetDialog> m_last;
    std::vector<std::string> m_titles;
    int m_unexpected = 0;
};

// A merge of two shots (1000, 1001; eastings 1000, 1010) and three stations
// (2000..2002) in the test data root, over one binary connection of three
// traces per shot ("Pick_User" 100 .. 105 by trace), with or without its
// shot gathers.
class PickMerge {
public:
    explicit PickMerge(const std::string& name, bool shotGathers = true) : m_name(name)
    {
        const std::string root = VelmoraAppData::instance().velmoraPath();
        {
            Program_Merge created(name, root, pointTable("Shot", 1000, 2), pointTable("Station", 2000, 3));
        }
        const std::string data = root + "/data_" + name;
        writeDatasetFolder(data, shotGathers, 2);
        auto c = std::make_shared<DataStore>();
        c->value_set("Path", data);
        c->value_set("ConnectionID", "1");
        c->value_set("Order", "Shot");
        c->value_set("DatasetMethod", Hdr::DatasetMethod_Seismic);
        VelmoraFileSystem& fs = VelmoraFileSystem::instance();
        const std::string folder = root + "/Merges/" + name + "/DatasetConnections";
        fs.dir_create(folder);
        fs.dataStore_save(folder + "/id_1.connection", c);
        m_merge = std::make_shared<Program_Merge>(name, root, false, -9999);
    }
    std::string folder() const { return VelmoraAppData::instance().velmoraPath() + "/Merges/" + m_name; }
    std::vector<std::string> history()
    {
        std::vector<std::string> lines;
        VelmoraFileSystem::instance().text_read(folder() + "/History.txt", lines, true);
        return lines;
    }

    std::string m_name;
    std::shared_ptr<Program_Merge> m_merge;
};

}  // namespace Tarnwick::Test
