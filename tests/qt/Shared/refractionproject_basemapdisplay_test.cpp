/*
 * Chooses merges in the base map selector and checks that the shot and station tables are loaded
 * from the geometry database of the merge. One widget and one signal spy serve the whole test, so
 * the signal counts add up from step to step and a new step in between shifts the later ones.
 */
#include "qt/Shared/refractionproject_basemapdisplay.h"

#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "qt/Shared/colorpicker.h"
#include "qt/Shared/combostringlist.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

using namespace Tarnwick;

namespace {

void geometryDb(const QString& folder, int shots, int stations)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    sqlite3* db = nullptr;
    // sqlite3_open creates the database file but not its folder, hence the mkpath before it.
    ASSERT_EQ(sqlite3_open((folder + "/geometry.db").toUtf8().constData(), &db), SQLITE_OK);
    std::string sql = "CREATE TABLE SHOT (ID INTEGER, Easting FLOAT); CREATE TABLE STATION (ID INTEGER, Easting FLOAT);";
    for (int i = 0; i < shots; ++i) sql += "INSERT INTO SHOT VALUES (" + std::to_string(i) + ", 1.5);";
    for (int i = 0; i < stations; ++i) sql += "INSERT INTO STATION VALUES (" + std::to_string(i) + ", 2.5);";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

}  // namespace

TEST(RefractionProject_BasemapDisplay, LoadsTheChosenMergesGeometry)
{
    const QString root = QString::fromStdString(VelmoraAppData::instance().velmoraPath().text());
    geometryDb(root + "/Merges/Basemap_A", 3, 5);
    ASSERT_TRUE(QDir().mkpath(root + "/Merges/Basemap_B"));

    // Built after both merge folders exist, since the names are looked up below without a reload.
    RefractionProject_BasemapDisplay w;
    EXPECT_EQ(w.m_paths->currentText(), root);
    EXPECT_FALSE(w.m_chkDisplay->isChecked());
    EXPECT_EQ(w.m_color->m_color, QColor(200, 200, 200, 255));
    EXPECT_EQ(w.m_lePointSize->text(), "3");
    QSignalSpy changed(&w, SIGNAL(selectionChanged()));

    // A merge without a geometry database: empty tables, no file made.
    w.m_projects->setCurrentIndex(w.m_projects->findText("Basemap_B"));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(w.m_shotTable->m_name, "Shot");
    EXPECT_EQ(w.m_shotTable->row_count(), 0);
    EXPECT_EQ(w.m_stationTable->row_count(), 0);
    // Opening a missing database the usual way would leave an empty file in the user's merge
    // folder; choosing a merge must not write there.
    EXPECT_FALSE(QFileInfo::exists(root + "/Merges/Basemap_B/geometry.db"));

    w.m_projects->setCurrentIndex(w.m_projects->findText("Basemap_A"));
    ASSERT_EQ(changed.count(), 2);
    ASSERT_NE(w.m_shotTable, nullptr);
    EXPECT_EQ(w.m_shotTable->m_name, "Shot");
    EXPECT_EQ(w.m_shotTable->row_count(), 3);
    EXPECT_EQ(w.m_stationTable->m_name, "Station");
    EXPECT_EQ(w.m_stationTable->row_count(), 5);
    EXPECT_EQ(w.m_projectName, "Basemap_A");

    // The options only signal; the tables stay the same objects.
    const auto shots = w.m_shotTable;
    w.m_chkDisplay->click();
    Q_EMIT w.m_lePointSize->returnPressed();
    Q_EMIT w.m_color->colorChanged();
    // Two merge choices plus the check box, the point size and the colour: 2 + 3 = 5.
    EXPECT_EQ(changed.count(), 5);
    // Compares the pointers, not the contents: a reload with equal rows would fail here.
    EXPECT_EQ(w.m_shotTable, shots);

    // A reload keeps the chosen merge.
    w.reloadProjects();
    EXPECT_EQ(w.m_projects->currentText(), "Basemap_A");

    // A data root without merges leaves the tables and signals nothing.
    QTemporaryDir empty;
    w.m_paths->setStrings({root, empty.path()});
    const auto stations = w.m_stationTable;
    // Taken after setStrings, so a signal from replacing the list is not counted against the
    // switch of root.
    const int before = changed.count();
    w.m_paths->setCurrentIndex(1);
    EXPECT_EQ(w.m_projects->count(), 0);
    EXPECT_EQ(changed.count(), before);
    EXPECT_EQ(w.m_stationTable, stations);
}
