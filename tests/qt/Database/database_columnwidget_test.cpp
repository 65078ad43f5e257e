#include "qt/Database/database_columnwidget.h"

#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "qt/Shared/combostringlist.h"
#include "tests/qt/Database/model_merge_testing.h"
#include "tests/qt/MergeManager/merge_window_testing.h"
#include "tests/qt/Shared/combo_testing.h"
#include "tests/tools/setup_saves.h"

#include <QComboBox>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

void addMergeColumn(Program_Merge& merge, const std::string& name)
{
    VELMORA_SETUP(merge.column_derive(name, [](Table& t, const std::string& column) {
        t.column_add(column, ColumnType::Double);
    }));
}

}  // namespace

// "Project database" lists the merge's own columns (the model list
// disabled); a prefix keeps only names that begin with it, case-sensitive; a
// model type lists that type's models and the union of the model's and the
// merge's columns; back to the project database the model is dropped.
TEST(Database_ColumnWidget, ProjectDatabaseModelsAndPrefix)
{
    auto merge = squareMerge("DatabaseColumns", false);
    addMergeColumn(*merge, "StaticsMerge");
    addMergeColumn(*merge, "staticsLower");
    writeDelayTimeModel(*merge, "DT1", "StaticsModel", [](int64_t id) { return id * 1.0; });

    Database_ColumnWidget w("Select column from model database", merge->mergeName(), merge->m_mergeFolder, false);
    EXPECT_EQ(items(w.m_cmbModelType), QStringList({"Project database", "Delay time models", "VNS Tomography models",
                                                    "AANS Tomography models"}));
    EXPECT_FALSE(w.m_listModel->isEnabled());
    EXPECT_TRUE(items(w.m_listColumn).contains("staticsLower"));
    EXPECT_TRUE(w.m_listX->isHidden());

    QSignalSpy changed(&w, &Database_ColumnWidget::selectionChanged);
    w.setColumnPrefix("Statics");
    EXPECT_EQ(items(w.m_listColumn), QStringList({"StaticsMerge"}));
    EXPECT_EQ(items(w.m_listX), QStringList({"StaticsMerge"}));
    EXPECT_EQ(changed.count(), 1);

    w.m_cmbModelType->setCurrentIndex(1);
    EXPECT_TRUE(w.m_listModel->isEnabled());
    EXPECT_EQ(w.m_modelName, "DT1");
    EXPECT_EQ(items(w.m_listColumn), QStringList({"StaticsMerge", "StaticsModel"}));

    w.m_cmbModelType->setCurrentIndex(0);
    EXPECT_TRUE(w.m_modelName.empty());
    EXPECT_EQ(items(w.m_listColumn), QStringList({"StaticsMerge"}));
}

// Without a merge folder nothing is listed.
TEST(Database_ColumnWidget, NoMergeFolderListsNothing)
{
    Database_ColumnWidget w("t", "Gone", VelmoraAppData::root_path_of("/nonexistent/velmora/merge"), false);
    w.setColumnPrefix("Statics");
    w.m_cmbModelType->setCurrentIndex(2);
    EXPECT_EQ(w.m_listModel->count(), 0);
    EXPECT_EQ(w.m_listColumn->count(), 0);
    EXPECT_TRUE(w.m_modelName.empty());
}
