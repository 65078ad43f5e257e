#include "qt/VNS/vnsmapwidget.h"

#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grids.h"
#include "data/Shared/line.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/VNS/tomovns.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/modelselectors.h"
#include "qt/Shared/simpletable.h"
#include "qt/VNS/vnsanalysiswidget.h"
#include "tests/qt/AANS/merge_fixture.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/qt/Shared/tab_pages_testing.h"
#include "tests/tools/foldersnapshot.h"
#include "tests/tools/screenshot_testing.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

std::unique_ptr<VNSMapWidget> open(MergeFixture& f, const std::string& name, std::string* out = nullptr)
{
    return openWindow<VNSMapWidget>(f, name, out);
}

// Every node of V1 at 1000 / v, v from 1500 at the top to 2500 at the bottom.
void setVelocities(TomoVNS& model)
{
    auto s = model.threeD_Get(Hdr::Slowness);
    for (int32_t i = 0; i < s->length1(); ++i)
        for (int32_t j = 0; j < s->length2(); ++j)
            if (s->has_trace(i, j))
                for (int32_t k = 0; k < s->length3(); ++k)
                    s->set_value(i, j, k, static_cast<float>(1000.0 / (1500.0 + 200.0 * k)));
}

}  // namespace

TEST(VNSMapWidget, OpensWithItsTabsAndProfileCollections)
{
    MergeFixture f;
    std::string out;
    auto w = open(f, "V1", &out);
    ASSERT_TRUE(w->model());
    EXPECT_NE(out.find("VNSMapWidget::VNSMapWidget 1\n"), std::string::npos);
    for (const char* c : {"CurrentProfiles", "H500"})
        EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(f.folder() + "/VNS/V1/VerticalProfiles/" + c))) << c;
    std::vector<std::string> tabs;
    for (int i = 0; i < w->m_tabs->count(); ++i) tabs.push_back(w->m_tabs->tabText(i).toStdString());
    EXPECT_EQ(tabs, (std::vector<std::string>{"Map", "Pick QC", "Column difference", "Crossplots", "Profile",
                                              "Shot profiles", "Station profiles", "Database profiles",
                                              "Model comparison", "Error histogram"}));
    std::vector<std::string> row;
    for (QPushButton* b : w->m_analysis->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly))
        row.push_back(b->text().toStdString());
    EXPECT_EQ(row, (std::vector<std::string>{"Analysis", "Constraint", "Anisotropy", "Modifications", "Export",
                                             "Model Database", "Statics", "Reload all data"}));
    // The combos were filled before the first plot: no grid of an empty name.
    EXPECT_FALSE(w->model()->grid_exists(""));
    EXPECT_EQ(w->m_combo2D->findText(""), -1);
    screenshot(*w, "vnsmapwidget", 1500, 800);
}

// "Reload all model data" reads the model's tables again from its folder:
// they hold the merge's own geometry columns afterwards, so that an edit of
// the merge (a kill) is seen by the model, not a copy from the disk, and by
// the "Shot" tab of the map.
TEST(VNSMapWidget, ReloadAllDataKeepsTheMergeGeometryInTheModel)
{
    MergeFixture f;
    auto w = open(f, "V1");
    ASSERT_TRUE(w->model());
    testing::internal::CaptureStdout();
    // Also after the merge read its tables again ("Reload the Merge geometry
    // tables").
    f.m_merge->geometry_reload();
    w->reload_all_data();
    const bool killed = f.m_merge->geometry_kill_shot(1002, true);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(killed);
    const std::shared_ptr<Table> shots = w->model()->table_shot();
    ASSERT_TRUE(shots && shots->prepMapIDForLookup());
    EXPECT_EQ(shots->getInt32(uint64_t(shots->getRow(1002)), shots->column_index(Hdr::Killed, -1)), 1);
    EXPECT_EQ(shots->getInt32(uint64_t(shots->getRow(1001)), shots->column_index(Hdr::Killed, -1)), 0);
    // The "Shot" tab picks from the reloaded table: a click on the shot shows
    // the kill.
    const uint64_t row = uint64_t(shots->getRow(1002));
    w->m_shotSelection->extractTable(shots->getDouble(row, shots->column_index(Hdr::Easting, -1)),
                                     shots->getDouble(row, shots->column_index(Hdr::Northing, -1)));
    const SimpleTableWidget& shown = *w->m_shotSelection->m_tableWidget;
    std::map<std::string, std::string> cells;
    for (int r = 0; r < shown.rowCount(); ++r)
        if (shown.item(r, 0) && shown.item(r, 1))
            cells[shown.item(r, 0)->text().toStdString()] = shown.item(r, 1)->text().toStdString();
    EXPECT_EQ(cells["ShotID"], "1002");
    EXPECT_EQ(cells["Killed"], "1");
}

TEST(VNSMapWidget, MissingModelGivesItsReasonAndBuildsNothing)
{
    MergeFixture f;
    ScriptedAskScope scope;
    auto w = open(f, "V9");
    // The window says nothing itself: its opener tells the reason.
    EXPECT_TRUE(scope.ask->boxes().empty());
    EXPECT_EQ(w->refusal(), "no VNS model \"V9\" in the merge");
    EXPECT_EQ(w->m_tabs, nullptr);
    w->reload();
    w->reload_all_data();
    w->load_model_compare();
}

TEST(VNSMapWidget, GridsDrawEveryCoveredCellAndCaptureNamesFollowThePlot)
{
    MergeFixture f;
    auto w = open(f, "V1");
    w->m_combo2D->selectText("Elevation");
    w->m_rad2D->click();
    ASSERT_TRUE(w->m_grid);
    EXPECT_FALSE(w->m_grid->m_thresholdOn);  // negative values are drawn
    EXPECT_EQ(w->m_plot->screenCapper()->ImageName, "TWOD_Elevation");
    EXPECT_EQ(w->m_screenCapper->ImageName, "VNS_FULLSCREEN_TWOD_Elevation");
    w->m_tabs->setCurrentIndex(2);
    EXPECT_EQ(w->m_screenCapper->ImageName, "SHOT");
    w->m_tabs->setCurrentIndex(0);
    EXPECT_EQ(w->m_screenCapper->ImageName, "VNS_FULLSCREEN_TWOD_Elevation");
    // The HTI length field follows its box at the next reload.
    EXPECT_FALSE(w->m_leVectorLength->isEnabled());
    w->m_chkHTI->click();
    EXPECT_TRUE(w->m_leVectorLength->isEnabled());
    // A layer list emptied draws nothing.
    w->m_comboVolume->selectText("Slowness");
    w->m_radLayer->click();
    EXPECT_TRUE(w->m_grid);
    w->m_comboLayer->setStrings({});
    w->reload();
    EXPECT_EQ(w->m_grid, nullptr);
}

TEST(VNSMapWidget, LocalProfileFillsTheVerticalTableAndTheCursorLabel)
{
    MergeFixture f;
    setVelocities(*f.m_merge->vns_get("V1", false));
    auto w = open(f, "V1");
    w->profile_local(210.7, 160.9);
    ASSERT_TRUE(w->m_verticalTable->m_table);
    const std::shared_ptr<Table> table = w->m_verticalTable->m_table;
    EXPECT_EQ(table->row_count(), w->model()->m_nodeCountZ);
    EXPECT_TRUE(table->column_exists("index"));
    EXPECT_TRUE(table->column_exists("Slowness"));
    EXPECT_EQ(w->m_lblCursor->text(), "<font color=blue>210, 160</font>");
    ASSERT_EQ(w->m_profilePoints->m_x.size(), static_cast<size_t>(w->model()->m_nodeCountZ));
    EXPECT_NEAR(w->m_profilePoints->m_x.front(), 1500.0, 0.5);
    EXPECT_TRUE(w->m_profilePoints->m_fixedX);
    EXPECT_FALSE(w->m_profilePlot->m_plot->m_image->m_baseList.empty());

    // Without "Track" the plot stays empty but the label and table follow.
    w->m_chkTrack->setChecked(false);
    w->profile_local(110.2, 150.0);
    EXPECT_EQ(w->m_lblCursor->text(), "<font color=blue>110, 150</font>");
    EXPECT_TRUE(w->m_profilePlot->m_plot->m_image->m_baseList.empty());
    // Outside the grid: the table "err", the label kept.
    w->profile_local(99999.0, 99999.0);
    EXPECT_EQ(w->m_verticalTable->m_table->m_name, "err");
    EXPECT_EQ(w->m_lblCursor->text(), "<font color=blue>110, 150</font>");
}

TEST(VNSMapWidget, ClearProfileSavesThePlaceholderLineAndForgetsTheLine)
{
    MergeFixture f;
    auto w = open(f, "V1");
    f.m_merge->dataStore()->value_set("ProfileLine", "x");
    Q_EMIT f.m_merge->ipc_line(0, 0, 300, 400);
    ASSERT_TRUE(w->m_line);
    testing::internal::CaptureStdout();
    w->clearProfile();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(w->m_line, nullptr);
    EXPECT_EQ(f.m_merge->m_line, nullptr);
    EXPECT_FALSE(f.m_merge->dataStore()->value_exists("ProfileLine"));
    EXPECT_EQ(w->m_lblProfileLength->text(), "<font color=red>No profile defined</font>");
    QFile file(QString::fromStdString(VelmoraAppData::instance().velmoraPath().text() + "/line.temp"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_GE(bytes.size(), 40);
    const unsigned char head[8] = {0xe3, 0xa6, 0x08, 0x00, 0x01, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(bytes.constData(), head, 8), 0);
    double ends[4];
    std::memcpy(ends, bytes.constData() + 8, sizeof ends);
    EXPECT_EQ(std::vector<double>(ends, ends + 4), (std::vector<double>{0.0, 0.0, 1.0, 1.0}));
}

TEST(VNSMapWidget, ComparisonRefusesItselfAndOtherLayouts)
{
    MergeFixture f;
    // Copies of V1 with the grid origin moved by 0.5 and by 0.6.
    for (const auto& [name, shift] : std::vector<std::pair<std::string, double>>{{"Near", 0.5}, {"Far", 0.6}}) {
        auto grid = fixtureGrid();
        grid->setup(shift, 0.0, 50.0, 0.0, 10, 8);
        grid->array_bool(Hdr::RayPath_Coverage, false)->fill(true);
        testing::internal::CaptureStdout();
        TomoVNS vns(false, f.m_merge->path_VNS().child(name), name, f.m_merge->shot_table(),
                    f.m_merge->station_table(), grid, 6, 1.0, -200.0, Hdr::Elevation, false, RootPath());
        setVelocities(vns);
        EXPECT_TRUE(vns.threeD_saveAll());
        testing::internal::GetCapturedStdout();
    }
    setVelocities(*f.m_merge->vns_get("V1", false));
    auto w = open(f, "V1");
    w->m_compareSelection->reloadModels();
    struct Case {
        QString name;
        std::string status;
        bool drawn;
    };
    for (const Case& c : std::vector<Case>{{"V1", "<font color=red>Select different model</font>", false},
                                           {"Far", "<font color=red>Selected model has different layout</font>", false},
                                           {"Near", "<font color=black></font>", true}}) {
        SCOPED_TRACE(c.name.toStdString());
        w->m_compareSelection->m_models->selectText(c.name);
        testing::internal::CaptureStdout();
        w->load_model_compare();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(w->m_compareStatus->text().toStdString(), c.status);
        EXPECT_EQ(w->m_compareGrid != nullptr, c.drawn);
    }
    ASSERT_TRUE(w->m_compareGrid);
    EXPECT_TRUE(w->m_compareGrid->m_symmetric && w->m_compareGrid->m_drawAll);
}

TEST(TomoVNSLayout, SameLayoutAllowsTheStatedDifferences)
{
    MergeFixture f;
    auto a = f.m_merge->vns_get("V1", false);
    struct Case {
        double x0, spacing, angle;
        bool same;
    };
    for (const Case& c : std::vector<Case>{{0.5, 50.0, 0.0, true},
                                           {0.6, 50.0, 0.0, false},
                                           {0.0, 50.1, 0.0, true},
                                           {0.0, 50.2, 0.0, false},
                                           {0.0, 50.0, 0.01, true},
                                           {0.0, 50.0, 0.02, false}}) {
        auto grid = std::make_shared<ModelGrid>();
        grid->setup(c.x0, 0.0, c.spacing, c.angle, 10, 8);
        TomoVNS other(grid, std::make_shared<Array_Float_1D>(6), std::make_shared<Array_Float_2D>(10, 8));
        EXPECT_EQ(a->sameLayout(other), c.same) << c.x0 << " " << c.spacing << " " << c.angle;
    }
}

// Every tab of the window shows its plots and labels readable on a large and
// on a small screen.
TEST(VNSMapWidget, EveryTabReadableOnLargeAndSmallScreens)
{
    MergeFixture f;
    auto w = open(f, "V1");
    EXPECT_EQ(unreadableOnBothScreens(*w), std::vector<std::string>());
    w->m_tabs->setCurrentIndex(0);
    Tarnwick::Test::screenshot(*w, "vns_model_small", kSmallScreen.width(), kSmallScreen.height());
}

// Looking at a model changes none of its stored parts: every tab shown,
// every volume and grid of the map drawn, the profile, the histogram and
// "Reload all model data" pressed. The reload takes the arrays as stored
// (the slowness drawn is the model's, not a new empty one), and the
// vertical profiles the window exports when it opens are its only files
// (a picture folder is made by the first picture saved, not by a view).
TEST(VNSMapWidget, EveryViewLeavesTheModelsStoredPartsAsTheyWere)
{
    MergeFixture f;
    const std::string folder = f.folder() + "/VNS/V1";
    const auto storedParts = [&folder] {
        std::map<std::string, std::string> parts = folderChecksums(folder);
        for (auto it = parts.begin(); it != parts.end();)
            it = it->first.rfind("VerticalProfiles/", 0) == 0 ? parts.erase(it) : std::next(it);
        return parts;
    };
    const auto before = storedParts();
    ASSERT_TRUE(before.count("Sparse/Slowness"));
    auto w = open(f, "V1");
    ASSERT_TRUE(w->model());
    const float slowness = w->model()->threeD_Get(Hdr::Slowness)->max_value();
    testing::internal::CaptureStdout();
    const auto showEverything = [&] {
        for (int i = 0; i < w->m_tabs->count(); ++i) {
            w->m_tabs->setCurrentIndex(i);
            static_cast<void>(w->grab());
        }
        w->m_tabs->setCurrentIndex(0);
        w->m_radLayer->setChecked(true);
        for (int v = 0; v < w->m_comboVolume->count(); ++v) {
            w->m_comboVolume->setCurrentIndex(v);
            w->reload();
            static_cast<void>(w->grab());
        }
        w->m_rad2D->setChecked(true);
        for (int g = 0; g < w->m_combo2D->count(); ++g) {
            w->m_combo2D->setCurrentIndex(g);
            w->reload();
            static_cast<void>(w->grab());
        }
        w->handle_error_histogram_request();
    };
    showEverything();
    w->reload_all_data();
    showEverything();
    testing::internal::GetCapturedStdout();
    EXPECT_FLOAT_EQ(w->model()->threeD_Get(Hdr::Slowness)->max_value(), slowness);
    // The files made, changed or gone, by name.
    const auto after = storedParts();
    std::vector<std::string> changed;
    for (const auto& [name, bytes] : after)
        if (!before.count(name) || before.at(name) != bytes) changed.push_back(name);
    for (const auto& kv : before)
        if (!after.count(kv.first)) changed.push_back(kv.first);
    EXPECT_EQ(changed, std::vector<std::string>());
}
