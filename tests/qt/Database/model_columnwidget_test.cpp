/*
 * Builds the column selector over merges with model folders on disk and compares what its combo
 * boxes and lists offer with what those folders hold. A choice flows downwards: the model kind
 * fills the model list, the model and the table choice fill the column lists, and the getters
 * report the current state. The disk is read when a list is filled and is not watched, so the
 * order of writing a model and filling the list decides what a test sees.
 */
#include "qt/Database/model_columnwidget.h"

#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/combostringlist.h"
#include "tests/qt/Database/model_merge_testing.h"
#include "tests/qt/MergeManager/merge_window_testing.h"
#include "tests/qt/Shared/combo_testing.h"
#include "tests/tools/setup_saves.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// The search takes in nested children too, so an exact comparison also proves that no further
// label exists anywhere in the widget.
QStringList labels(const QWidget& w)
{
    QStringList out;
    for (const QLabel* l : w.findChildren<QLabel*>()) out << l->text();
    return out;
}

QStringList toolTips(const QWidget& w)
{
    QStringList out;
    for (const QToolButton* b : w.findChildren<QToolButton*>()) out << b->toolTip();
    return out;
}

}  // namespace

TEST(Model_ColumnWidget, TitledSelectorListsTheMergeModelsAndTheirColumns)
{
    auto merge = squareMerge("ColumnsMerge", false);
    // Written in reverse, so the expected DT1, DT2 shows that the list goes by name and not by
    // time of writing.
    writeDelayTimeModel(*merge, "DT2", "Statics", [](int64_t id) { return id * 2.0; });
    writeDelayTimeModel(*merge, "DT1", "Statics", [](int64_t id) { return id * 1.0; });
    // A folder without a description is no model.
    QDir().mkpath(QString::fromStdString(merge->path_delayTime("junk").text()));

    Model_ColumnWidget w(merge, "Select value", 0);
    EXPECT_EQ(w.title(), "Select value");
    int left = 0, top = 0, right = 0, bottom = 0;
    w.m_layout->getContentsMargins(&left, &top, &right, &bottom);
    EXPECT_EQ(left, 3);
    EXPECT_EQ(w.m_layout->spacing(), 3);
    for (const char* label : {"Model type", "Model", "Select tables", "Color column"})
        EXPECT_TRUE(labels(w).contains(label)) << label;
    EXPECT_FALSE(labels(w).contains("X axis column"));
    // The axis lists depend on the last constructor argument: with 0 the pointer is null and must
    // not be followed, with 1, as for `axes` below, the lists exist.
    EXPECT_EQ(w.m_listX, nullptr);
    EXPECT_EQ(toolTips(w), QStringList({"Reload models", "Reload columns"}));
    EXPECT_EQ(items(w.m_cmbModelType),
              QStringList({"Delay time models", "VNS Tomography models", "AANS Tomography models"}));
    EXPECT_EQ(items(w.m_cmbTables),
              QStringList({"Both Shot and Station tables", "Only the Shot table", "Only the Station table"}));

    EXPECT_EQ(items(w.m_listModel), QStringList({"DT1", "DT2"}));
    EXPECT_EQ(w.modelTypeIndex(), 0);
    EXPECT_EQ(w.modelName(), "DT1");
    EXPECT_EQ(w.modelFolder().text(), merge->m_mergeFolder.text() + "/DelayTime/DT1");
    EXPECT_TRUE(items(w.m_listColumn).contains("Statics"));
    w.m_listColumn->selectText("Statics");
    EXPECT_EQ(w.colorColumn(), "Statics");

    // Another kind lists its own folder (none here); back again, and a model
    // written meanwhile shows after "Reload models".
    w.m_cmbModelType->setCurrentIndex(2);
    EXPECT_EQ(w.modelTypeIndex(), 2);
    EXPECT_TRUE(items(w.m_listModel).isEmpty());
    EXPECT_FALSE(w.modelFolder().valid());
    EXPECT_TRUE(items(w.m_listColumn).isEmpty());
    w.m_cmbModelType->setCurrentIndex(0);
    // Written after the switch back to kind 0, since that switch fills the list; the two old
    // entries stay until the reload.
    writeDelayTimeModel(*merge, "DT0", "Other", [](int64_t) { return 1.0; });
    EXPECT_EQ(items(w.m_listModel), QStringList({"DT1", "DT2"}));
    w.reloadModels();
    EXPECT_EQ(items(w.m_listModel), QStringList({"DT0", "DT1", "DT2"}));

    Model_ColumnWidget axes(merge, "Axes", 1);
    EXPECT_TRUE(labels(axes).contains("X axis column"));
    EXPECT_TRUE(labels(axes).contains("Y axis column"));
    EXPECT_EQ(items(axes.m_listX), items(axes.m_listColumn));
}

TEST(Model_ColumnWidget, TableChoiceSetsTheTablesAndTheirColumns)
{
    auto merge = squareMerge("ColumnsTables", false);
    writeDelayTimeModel(*merge, "DT1", "Statics", [](int64_t) { return 1.0; });
    // A column stored for the stations only: offered with the station table
    // alone, not with both.
    {
        Model_DT model(merge->path_delayTime("DT1"), merge->shot_table(), merge->station_table());
        // The shot table does not get this column, so it is left out when both tables are chosen,
        // where a column must be in each of them.
        model.table_station()->column_set_double("StationOnly", 4.0);
        VELMORA_SETUP(model.geom_saveColumn("StationOnly"));
    }
    struct Case {
        int choice;
        bool shots, stations, stationColumn;
    };
    for (const Case& c : {Case{0, true, true, false}, Case{1, true, false, false}, Case{2, false, true, true}}) {
        SCOPED_TRACE(c.choice);
        // A new widget per case, so that no choice carries over from the one before.
        Model_ColumnWidget w(merge, "T", 0);
        w.m_cmbTables->setCurrentIndex(c.choice);
        EXPECT_EQ(w.usesShotTable(), c.shots);
        EXPECT_EQ(w.usesStationTable(), c.stations);
        EXPECT_EQ(items(w.m_listColumn).contains("StationOnly"), c.stationColumn);
        EXPECT_TRUE(items(w.m_listColumn).contains("Statics"));
    }
    // The least form: only the table choice, no model rows.
    Model_ColumnWidget least;
    EXPECT_EQ(labels(least), QStringList({"Select tables"}));
    // Without model rows there is no kind to report, hence -1 and an invalid folder, yet the table
    // choice still answers.
    EXPECT_EQ(least.modelTypeIndex(), -1);
    EXPECT_FALSE(least.modelFolder().valid());
    EXPECT_TRUE(least.usesShotTable());
}

TEST(Model_ColumnWidget, ListingAModelWithoutTablesMakesNoTableFolder)
{
    auto merge = squareMerge("ColumnsBare", false);
    const QString folder = QString::fromStdString(merge->path_delayTime("Bare").text());
    QDir().mkpath(folder);
    // An empty description file is enough for the folder to be listed as a model, and it leaves
    // the model with no table folders at all.
    QFile description(folder + "/Description.file");
    ASSERT_TRUE(description.open(QIODevice::WriteOnly));
    description.close();

    Model_ColumnWidget w(merge, "T", 0);
    EXPECT_EQ(items(w.m_listModel), QStringList({"Bare"}));
    w.handleModelList();
    EXPECT_TRUE(items(w.m_listColumn).isEmpty());
    // Asking a model for its columns must leave the disk as it was, even when there is nothing to
    // list.
    EXPECT_FALSE(QDir(folder + "/ShotTable").exists());
    EXPECT_FALSE(QDir(folder + "/StationTable").exists());
}
