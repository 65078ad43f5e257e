#pragma once

// Merges and windows of the merge manager tests: a geometry-only merge in the
// process's data root, the window built on it as the start-up builds it, and
// a catcher that answers every message box the window opens.

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "qt/MergeManager/tabbedwindow.h"
#include "qt/Shared/askuser.h"

#include "tests/data/ProgramLogic/dataset_binary_testing.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Test {

inline std::string dataRoot() { return VelmoraAppData::instance().velmoraPath().text(); }

inline std::shared_ptr<DataStore> mergeRecord(const std::string& merge, const std::string& root)
{
    auto record = std::make_shared<DataStore>();
    record->value_set(Hdr::Merge_Name, merge);
    record->value_set(Hdr::VelmoraPath, root);
    return record;
}

// A geometry-only merge of three shots and three stations, written once.
inline std::shared_ptr<Program_Merge> geometryMerge(const std::string& name)
{
    if (!VelmoraFileSystem::instance().file_exists(
            VelmoraAppData::root_path_of(dataRoot() + "/Merges/" + name + "/Description.file")))
        Program_Merge(name, VelmoraAppData::data_root(dataRoot()), pointTable("Shot", 1000, 3), pointTable("Station", 2000, 3));
    return Program_Merge::open_shared(name, VelmoraAppData::data_root(dataRoot()));
}

// The window on the shared merge, which is made to look seismic (or not) and
// of the given gather order first.
inline std::unique_ptr<TabbedWindow> windowOn(const std::string& name, bool seismic = false,
                                              const char* order = Hdr::Shot, bool split = false)
{
    const std::shared_ptr<Program_Merge> merge = geometryMerge(name);
    merge->m_hasGathers = seismic;
    merge->m_order = order;
    testing::internal::CaptureStdout();
    auto window = std::make_unique<TabbedWindow>(mergeRecord(name, dataRoot()), split, nullptr);
    testing::internal::GetCapturedStdout();
    return window;
}

// Answers (with the given button, OK by default) every message box that
// becomes modal while it lives, noting title and text.
class BoxCatcher {
public:
    struct Box {
        std::string title;
        std::string text;
    };
    explicit BoxCatcher(QMessageBox::StandardButton answer = QMessageBox::Ok) : m_answer(answer)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box == m_last) return;
            m_last = box;
            m_boxes.push_back({box->windowTitle().toStdString(), box->text().toStdString()});
            if (onBox) onBox(m_boxes.back());
            if (QAbstractButton* b = box->button(m_answer))
                b->click();
            else
                box->reject();
        });
        m_timer.start(5);
    }
    const std::vector<Box>& boxes() const { return m_boxes; }
    // Called with each box while it is still up.
    std::function<void(const Box&)> onBox;

private:
    QMessageBox::StandardButton m_answer;
    QTimer m_timer;
    QPointer<QMessageBox> m_last;
    std::vector<Box> m_boxes;
};

// One scripted line of text for the next text question.
struct ScriptedText : AskUser {
    QString text(QWidget*, const QString& title, const QString& label, const QString&, bool* ok) override
    {
        asked.push_back((title + "|" + label).toStdString());
        if (ok) *ok = accept;
        return accept ? answer : QString();
    }
    QString answer;
    bool accept = true;
    std::vector<std::string> asked;
};

}  // namespace Tarnwick::Test
