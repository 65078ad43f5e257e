#include "qt/Database/modelgeometry_columnwidget.h"

#include "data/Shared/interpolators.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "qt/Database/database_columnwidget.h"
#include "qt/Database/refractionproject_columnwidget.h"

#include "data/Shared/velmora.h"
#include "qt/Shared/combostringlist.h"
#include "tests/tools/setup_saves.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Tarnwick;

namespace {

// One data root of its own as the known list, put back afterwards. Merge "M"
// holds VNS models "v2" and "v1", a folder "junk" without a description, one
// AANS model "a1" and one delay-time model "d1".
class ModelGeometryColumn : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = VelmoraAppData::instance().pathList_get();
        EXPECT_TRUE(VelmoraAppData::instance().pathList_set({m_root.path().toStdString()}));
        for (const char* model : {"VNS/v2", "VNS/v1", "AANS/a1", "DelayTime/d1"})
            touch(m_root.path() + "/Merges/M/" + model + "/Description.file");
        QDir().mkpath(m_root.path() + "/Merges/M/VNS/junk");
        QDir().mkpath(m_root.path() + "/Merges/Empty");
    }
    void TearDown() override { EXPECT_TRUE(VelmoraAppData::instance().pathList_set(m_saved)); }
    static void touch(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    static QStringList items(const QComboBox* combo)
    {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
        return out;
    }

    QTemporaryDir m_root;
    std::vector<std::string> m_saved;
};

}  // namespace

TEST_F(ModelGeometryColumn, KindsAndTheirFoldersFollowTheDelayTimeOption)
{
    struct Case {
        bool delayTime;
        QStringList kinds;
        int index;
        QStringList models;
    };
    const QStringList vns{"v1", "v2"};
    const std::vector<Case> cases{
        {false, {"VNS Tomography models", "AANS Tomography models"}, 0, vns},
        {false, {"VNS Tomography models", "AANS Tomography models"}, 1, {"a1"}},
        {true, {"Delay time models", "VNS Tomography models", "AANS Tomography models"}, 0, {"d1"}},
        {true, {"Delay time models", "VNS Tomography models", "AANS Tomography models"}, 1, vns},
    };
    for (const Case& c : cases) {
        ModelGeometry_ColumnWidget w("Select Model", c.delayTime);
        EXPECT_EQ(items(w.m_cmbModelType), c.kinds);
        // Construction lists the first project of the first root.
        EXPECT_EQ(w.m_listProject->currentText(), "Empty");
        w.selectProject("m");
        EXPECT_EQ(w.m_projectName, "M");
        w.m_cmbModelType->setCurrentIndex(c.index);
        EXPECT_EQ(items(w.m_listModel), c.models) << c.delayTime << " " << c.index;
        EXPECT_EQ(w.isVNS(), c.models == vns);
    }
}

TEST_F(ModelGeometryColumn, SignalsOnlyWhenAModelIsChosen)
{
    ModelGeometry_ColumnWidget w("Select Model");
    QSignalSpy changed(&w, SIGNAL(selectionChanged()));
    EXPECT_EQ(w.m_listModel->count(), 0);  // "Empty" has no models
    w.selectProject("M");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(w.m_listModel->currentText(), "v1");
    w.selectModel("V2");
    EXPECT_EQ(w.m_listModel->currentText(), "v2");
    EXPECT_EQ(changed.count(), 2);
    w.selectProject("Empty");
    EXPECT_EQ(w.m_listModel->count(), 0);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(w.m_row, 4);
}

namespace {

// Shots 1, 2, 3 of "X" (the third killed), stations 10 and 20; both tables
// hold "Statics_Shot" and "StaticsTotal", the shots also "statics_x".
void writeTables(const QString& modelFolder)
{
    const auto table = [](const char* name, const std::vector<double>& values, const std::vector<int>& killed) {
        auto t = std::make_shared<Table>(name, static_cast<int64_t>(values.size()));
        const int32_t id = t->column_add(std::string(name) + "ID", ColumnType::Int64);
        const int32_t e = t->column_add("Easting", ColumnType::Double);
        const int32_t n = t->column_add("Northing", ColumnType::Double);
        const int32_t k = t->column_add("Killed", ColumnType::Int32);
        const int32_t x = t->column_add("X", ColumnType::Double);
        t->column_add("Statics_Shot", ColumnType::Double);
        t->column_add("StaticsTotal", ColumnType::Double);
        for (size_t r = 0; r < values.size(); ++r) {
            t->putInt64(r, id, static_cast<int64_t>(r + 1));
            t->putDouble(r, e, 1000.0 * static_cast<double>(r));
            t->putDouble(r, n, 0.0);
            t->putInt32(r, k, killed[r]);
            t->putDouble(r, x, values[r]);
        }
        return t;
    };
    auto shots = table("Shot", {1, 2, 3}, {0, 0, 1});
    shots->column_add("statics_x", ColumnType::Double);
    VELMORA_SETUP(TableFileManager(VelmoraAppData::root_path_of(modelFolder.toStdString() + "/ShotTable"), "Shot").table_save(shots, true));
    VELMORA_SETUP(TableFileManager(VelmoraAppData::root_path_of(modelFolder.toStdString() + "/StationTable"), "Station")
                      .table_save(table("Station", {10, 20}, {0, 0}), true));
}

}  // namespace

// The mean of a column by the tables choice: the mean of the live rows of
// the tables chosen, (1 + 2 + 10 + 20) / 4 for both, not the 6.9 of each
// table's live mean weighted by all its rows; the interpolator holds the
// live points of the tables chosen; one table's names come in column order.
TEST_F(ModelGeometryColumn, ColumnMeanAndInterpolatorFollowTheTablesChoice)
{
    writeTables(m_root.path() + "/Merges/M/DelayTime/d1");
    ModelGeometry_ColumnWidget w("Select existing database column", true, true, true, true);
    w.selectProject("M");
    w.m_cmbModelType->setCurrentIndex(0);
    w.selectModel("d1");
    ASSERT_TRUE(w.selectionComplete());
    // Both tables: the station table's order of the common names.
    EXPECT_EQ(items(w.m_listColumn),
              QStringList({"Easting", "Northing", "Killed", "X", "Statics_Shot", "StaticsTotal"}));
    w.selectColumn("X");
    struct Case {
        int choice;
        double mean;
        int64_t points;
    };
    for (const Case& c : {Case{0, 8.25, 4}, Case{1, 1.5, 2}, Case{2, 15.0, 2}}) {
        w.m_cmbTables->setCurrentIndex(c.choice);
        w.selectColumn("X");
        EXPECT_NEAR(w.columnMean(true), c.mean, 1e-9) << c.choice;
        EXPECT_EQ(w.columnInterpolator()->count(), c.points) << c.choice;
    }
    w.m_cmbTables->setCurrentIndex(1);
    EXPECT_EQ(items(w.m_listColumn), QStringList({"ShotID", "Easting", "Northing", "Killed", "X", "Statics_Shot",
                                                  "StaticsTotal", "statics_x"}));
    // Built with the project and model rows only, the other lists exist hidden.
    ModelGeometry_ColumnWidget least("Select Model", false, false, false, true);
    EXPECT_TRUE(least.m_listColumn->isHidden());
    EXPECT_TRUE(least.m_cmbTables->isHidden());
    EXPECT_EQ(least.m_cmbTables->currentIndex(), 0);
}

// The project's own tables: the columns of the chosen tables in column order.
TEST_F(ModelGeometryColumn, RefractionProjectListsTheProjectColumns)
{
    writeTables(m_root.path() + "/Merges/M");
    RefractionProject_ColumnWidget w;
    EXPECT_EQ(w.title(), "Select column from project geometry database");
    w.m_listProject->selectText("M");
    w.handleProjectList();
    w.m_cmbTables->setCurrentIndex(2);
    ASSERT_TRUE(w.m_stationTable);
    EXPECT_EQ(items(w.m_listColumn), QStringList({"StationID", "Easting", "Northing", "Killed", "X", "Statics_Shot",
                                                  "StaticsTotal"}));
    w.m_cmbTables->setCurrentIndex(1);
    EXPECT_TRUE(items(w.m_listColumn).contains("statics_x"));

    // The stream editors' selector over the same tables, restricted to
    // "Statics": the case of the prefix counts.
    Database_ColumnWidget statics("Select column from model database", "M",
                                  VelmoraAppData::root_path_of(m_root.path().toStdString()).child("Merges", "M"), false);
    statics.setColumnPrefix("Statics");
    EXPECT_EQ(items(statics.m_listColumn), QStringList({"StaticsTotal", "Statics_Shot"}));
    statics.m_cmbTables->setCurrentIndex(1);
    EXPECT_EQ(items(statics.m_listColumn), QStringList({"Statics_Shot", "StaticsTotal"}));
}
