/*
 * Checks the selector widgets that list a merge's model folders in combo boxes, against a small
 * merge on disk. addModel writes the folders, and a widget lists what it finds when it is built or
 * reloaded, so the folders must exist before that moment. The tests then read the combo boxes
 * directly and count the selectionChanged signals.
 */
#include "qt/Shared/modelselectors.h"

#include "qt/Shared/combostringlist.h"
#include "tests/data/ProgramLogic/small_merge_testing.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Tarnwick;
using Tarnwick::Test::SmallMerge;

namespace {

// A model folder the merge lists: "<merge>/<kind>/<name>/Description.file".
void addModel(const SmallMerge& merge, const char* kind, const char* name)
{
    const QString folder = QString::fromStdString(merge.m_folder) + "/" + kind + "/" + name;
    // A failed ASSERT in this helper returns from the helper alone: the failure is recorded, but
    // the calling test runs on.
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile f(folder + "/Description.file");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

}  // namespace

TEST(ModelSelectionWidget, KindsListsAndTheUseBox)
{
    SmallMerge merge;
    ModelSelectionWidget empty(merge.m_merge, new QHBoxLayout, QString(), false);
    EXPECT_EQ(empty.m_models->count(), 0);
    EXPECT_EQ(empty.model(), nullptr);
    EXPECT_TRUE(empty.m_models->currentText().isEmpty());

    addModel(merge, "DelayTime", "D1");
    addModel(merge, "VNS", "V1");
    addModel(merge, "VNS", "V2");
    addModel(merge, "VNS", "X_ShotTable");  // a model like any other
    ModelSelectionWidget w(merge.m_merge, new QHBoxLayout, QStringLiteral("Use model"), true);
    ASSERT_NE(w.m_use, nullptr);
    EXPECT_FALSE(w.m_use->isChecked());
    EXPECT_EQ(w.m_kinds->itemText(0), "Delay time");
    EXPECT_EQ(w.m_models->currentText(), "D1");
    EXPECT_EQ(w.model(), nullptr);  // the use box is unchecked

    QSignalSpy changed(&w, SIGNAL(selectionChanged()));
    // The three models are V1, V2 and X_ShotTable. The signal check is a lower bound, so a reload
    // may signal more than once.
    w.m_kinds->setCurrentIndex(1);  // "VNS": reloaded at once, first model current
    EXPECT_EQ(w.m_models->count(), 3);
    EXPECT_EQ(w.m_models->currentText(), "V1");
    EXPECT_GE(changed.count(), 1);
}

TEST(SingleKindSelectors, ReloadKeepsTheChoiceSilently)
{
    SmallMerge merge;
    addModel(merge, "AANS", "A1");
    addModel(merge, "AANS", "A2");
    AANSSelectionWidget w(merge.m_merge, "Select AANS", "");
    EXPECT_EQ(w.m_check, nullptr);  // no text of more than 2 characters
    w.m_models->setCurrentIndex(1);
    // By name A0 comes before A1, so in a sorted list A2 moves from index 1 to 2. A reload that
    // kept the index would then show A1.
    addModel(merge, "AANS", "A0");
    QSignalSpy changed(&w, SIGNAL(selectionChanged()));
    w.reloadModels();
    EXPECT_EQ(w.m_models->count(), 3);
    EXPECT_EQ(w.m_models->currentText(), "A2");
    EXPECT_EQ(changed.count(), 0);

    // "ab" has exactly two characters, the longest text that still makes no check box; "Use it"
    // has six.
    DelayTimeSelectionWidget d(merge.m_merge, "Delay time model", "ab");
    EXPECT_EQ(d.m_check, nullptr);
    VNSSelectionWidget v(merge.m_merge, "Select VNS", "Use it");
    EXPECT_NE(v.m_check, nullptr);
    EXPECT_EQ(v.m_models->count(), 0);
}
