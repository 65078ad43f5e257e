#pragma once

// Helpers of the merge manager tests: the scripted answers to the small
// questions (AskUser) and the launch recorder, a modal dialog answered from
// a timer, and a merge with one binary connection.

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/widgetdialog.h"
#include "tests/data/ProgramLogic/dataset_binary_testing.h"
#include "tests/qt/Shared/launch_recorder_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/setup_saves.h"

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
    // `shape`, when given, changes both tables before the merge is made of
    // them.
    explicit PickMerge(const std::string& name, bool shotGathers = true,
                       const std::function<void(Table& shots, Table& stations)>& shape = {})
        : m_name(name)
    {
        const std::string root = VelmoraAppData::instance().velmoraPath().text();
        {
            const auto shots = pointTable("Shot", 1000, 2);
            const auto stations = pointTable("Station", 2000, 3);
            if (shape) shape(*shots, *stations);
            Program_Merge created(name, VelmoraAppData::data_root(root), shots, stations);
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
        VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(folder)));
        VELMORA_SETUP(fs.dataStore_save(VelmoraAppData::root_path_of(folder + "/id_1.connection"), c));
        m_merge = std::make_shared<Program_Merge>(name, VelmoraAppData::data_root(root), false, -9999);
    }
    std::string folder() const { return VelmoraAppData::instance().velmoraPath().text() + "/Merges/" + m_name; }
    std::vector<std::string> history()
    {
        std::vector<std::string> lines;
        VelmoraFileSystem::instance().text_read(VelmoraAppData::root_path_of(folder() + "/History.txt"), lines, true);
        return lines;
    }

    std::string m_name;
    std::shared_ptr<Program_Merge> m_merge;
};

}  // namespace Tarnwick::Test
