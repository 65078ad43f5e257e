/*
 * Checks the widget that shows a model's History.txt, using merges written into a temporary
 * fixture root. The kind combo picks a model folder of the merge, the model combo picks a model in
 * it, and the list shows that model's lines. Slots are called directly or triggered by changing a
 * combo's index, and the members are read back at once. Both tests also check that looking at a
 * merge creates nothing on disk.
 */
#include "qt/MergeManager/modelhistorywidget.h"

#include "tests/qt/Shell/shell_testing.h"

#include "data/Shared/velmora.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "tests/tools/setup_saves.h"

#include <QListWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Blank entries stay as empty strings, so a dropped blank line changes the result.
std::vector<std::string> linesOf(QListWidget* list)
{
    std::vector<std::string> lines;
    for (int i = 0; i < list->count(); ++i) lines.push_back(list->item(i)->text().toStdString());
    return lines;
}

QStringList itemsOf(QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    return items;
}

}  // namespace

TEST(ModelHistoryWidget, ListsTheHistoryOfTheChosenModel)
{
    FixtureRoot f;
    const std::string m = f.merge_add("North", {});
    f.text_save(m + "/DelayTime/m1/History.txt", {"created", "", "solved"});
    f.text_save(m + "/DelayTime/m2/History.txt", {"other"});
    // Placed from outside: no path below the root holds that name.
    f.text_save(m + "/DelayTime/a:b/History.txt", {"odd"});
    // Made in the order zeta, alpha, so the alpha, zeta expected below is not just the order of
    // creation.
    VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(m + "/VNS/zeta")));
    VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(
        VelmoraAppData::root_path_of(m + "/VNS/alpha")));  // no description: still offered

    ModelHistoryWidget w;
    EXPECT_EQ(itemsOf(w.m_kindCombo), (QStringList{"Delay time models", "VNS tomography models", "AANS tomography models"}));
    EXPECT_TRUE(w.m_status->text().contains("Please select a Merge in the above table"));
    EXPECT_TRUE(w.m_status->text().contains("red"));
    // Nothing is chosen yet: the selectors and Reload list nothing.
    w.m_kindCombo->setCurrentIndex(1);
    w.handle_type_combo();
    EXPECT_EQ(w.m_list->count(), 0);
    EXPECT_TRUE(w.m_status->text().contains("Please select a Merge in the above table"));
    w.m_kindCombo->setCurrentIndex(0);

    w.setMerge(VelmoraAppData::data_root(f.root()), "North");
    EXPECT_TRUE(w.m_status->text().contains(QString::fromStdString(f.root() + "/North")));
    EXPECT_EQ(itemsOf(w.m_modelCombo), (QStringList{"m1", "m2"})) << "a name no path holds is not offered";
    EXPECT_EQ(linesOf(w.m_list), (std::vector<std::string>{"created", "", "solved"})) << "blank lines are kept";

    w.m_modelCombo->setCurrentIndex(1);  // the user's choice
    EXPECT_EQ(linesOf(w.m_list), (std::vector<std::string>{"other"}));
    // The combo stands on m2 here, so m1 with its three lines shows that the model list was filled
    // anew.
    w.handle_type_combo();  // "Reload": the first model again
    EXPECT_EQ(w.m_modelCombo->currentText(), "m1");
    EXPECT_EQ(w.m_list->count(), 3);

    w.m_kindCombo->setCurrentIndex(1);
    EXPECT_EQ(itemsOf(w.m_modelCombo), (QStringList{"alpha", "zeta"}));
    EXPECT_EQ(w.m_list->count(), 0) << "a model without History.txt lists nothing";
    // DelayTime and VNS exist but AANS does not, so the combo must become empty, and the lookup
    // must not create the folder.
    w.m_kindCombo->setCurrentIndex(2);  // no AANS folder
    EXPECT_EQ(w.m_modelCombo->count(), 0);
    EXPECT_FALSE(VelmoraFileSystem::instance().dir_exists(VelmoraAppData::root_path_of(m + "/AANS")));
}

TEST(ModelHistoryWidget, AMergeThatIsNotThereIsRefusedAndNotCreated)
{
    FixtureRoot f;
    const std::string m = f.merge_add("North", {});
    f.text_save(m + "/DelayTime/m1/History.txt", {"created"});
    f.merge_add("Bare", {}, false);

    ModelHistoryWidget w;
    w.setMerge(VelmoraAppData::data_root(f.root()), "North");
    // Starts from a filled list, so the first refused name has a line to clear.
    ASSERT_EQ(w.m_list->count(), 1);
    // In turn: a merge with no folder, a folder without a description, a name that steps out of
    // its parent, and an empty name. Each must also stay empty after a reload, which would
    // otherwise bring back the models of North.
    for (const char* merge : {"Gone", "Bare", "../North", ""}) {
        SCOPED_TRACE(merge);
        w.setMerge(VelmoraAppData::data_root(f.root()), merge);
        EXPECT_TRUE(w.m_status->text().contains("Merge path not valid"));
        EXPECT_EQ(w.m_list->count(), 0);
        w.handle_type_combo();
        EXPECT_EQ(w.m_list->count(), 0);
    }
    EXPECT_FALSE(VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(f.merge("Gone"))));
    EXPECT_FALSE(
        VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(f.merge("Bare") + "/Description.file")));
}
