/*
 * Tests the trend window that works on picks alone, by setting its gather and moveout choice
 * directly and then calling its click, reload and export handlers. A map click creates or selects
 * the current location, and a plot click adds a distance and time pair to it after undoing the
 * moveout shown. The tests compare those pairs, the items placed on the plot and the files written
 * or deliberately not written.
 */
#include "qt/Refraction/moveouttrendwidget_picks.h"

#include "data/Gather/gather.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_gathermap.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/widgets.h"
#include "qt/Refraction/refractionmapwidget.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/sliderparameter.h"
#include "tests/qt/Graphics/plot_testing.h"
#include "tests/qt/MergeManager/merge_window_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"

#include <QCheckBox>
#include <QFile>
#include <QMetaMethod>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Drops the constructor's printed output. As GoogleTest captures do not nest, call it before
// starting a capture in the test.
std::unique_ptr<MoveoutTrendWidget_Picks> picksWindow(const std::shared_ptr<Program_Merge>& merge)
{
    testing::internal::CaptureStdout();
    auto w = std::make_unique<MoveoutTrendWidget_Picks>(merge, nullptr);
    testing::internal::GetCapturedStdout();
    return w;
}

// Five traces of the given distances with their picks.
std::shared_ptr<Gather> pickGather()
{
    auto g = std::make_shared<Gather>();
    const int32_t distance = g->headerIndexAdd("Trace", "Distance", 6);
    const int32_t offset = g->headerIndexAdd("Trace", "Offset", 6);
    const int32_t pick = g->headerIndexAdd("Trace", "Pick_User", 6);
    // The picks lie on the straight line time = distance / 5, from 500 and 100 up to 2500 and 500.
    // Distance and Offset are equal, as for a gather whose two columns agree.
    for (int i = 1; i <= 5; ++i) {
        auto t = g->newTrace();
        t->setHeader(distance, 500.0 * i);
        t->setHeader(offset, 500.0 * i);
        t->setHeader(pick, 100.0 * i);
    }
    return g;
}

}  // namespace

TEST(MoveoutTrendWidget_Picks, DefaultsAndAnEmptyOptionRecord)
{
    struct Case {
        const char* units;
        const char* location;
        const char* pick;
    };
    int i = 0;
    for (const Case& c : {Case{"Feet", "5000", "500"}, Case{"Meters", "1000", "100"}}) {
        auto merge = squareMerge("PicksUnits" + std::to_string(i++));
        // Stored before the window opens, since the spacings are checked as the constructor set
        // them.
        merge->dataStore()->value_set("Units", c.units);
        auto w = picksWindow(merge);
        EXPECT_EQ(w->objectName(), "MoveoutTrendWidget_Picks");
        EXPECT_EQ(w->m_leLocationSpacing->text(), c.location);
        EXPECT_EQ(w->m_lePickSpacing->text(), c.pick);
        EXPECT_FALSE(w->m_chkHalo->isChecked());
        EXPECT_EQ(w->m_leGridSize->text(), "500");
        // Opening saves no options: they are saved when the user changes them.
        const std::string store = merge->m_mergeFolder.text() + "/PickerGuiOptions/MoveoutTrendWidget_Picks.store";
        // MoveoutTrendWidget differs here: its store is expected to exist as soon as it has
        // opened.
        EXPECT_FALSE(VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(store)));
    }
}

TEST(MoveoutTrendWidget_Picks, SliderOnlyForLinearMoveout)
{
    auto merge = squareMerge("PicksSlider");
    auto w = picksWindow(merge);
    // isVisible is true only when the parents are visible too, so without this the check for index
    // 1 would fail whatever the combo box does.
    w->show();
    EXPECT_FALSE(w->m_slider->isVisible());
    // Goes through showing, hiding, staying hidden and showing again, so a slider that is only
    // ever switched one way is caught.
    for (int index : {1, 2, 0, 1}) {
        w->m_comboMoveout->setCurrentIndex(index);
        EXPECT_EQ(w->m_slider->isVisible(), index == 1) << index;
    }
}

TEST(MoveoutTrendWidget_Picks, PicksAreDrawnAgainstDistanceAndClicksAddPairs)
{
    auto merge = squareMerge("PicksClick");
    merge->dataStore()->value_set("Units", "Meters");
    auto w = picksWindow(merge);
    const std::string csv = VelmoraAppData::instance().velmoraPath().text() + "/moveout.csv";
    // MoveoutTrendWidget writes a file of this name on its seismic clicks. A copy left by another
    // test would spoil the check below that this window writes none.
    QFile::remove(QString::fromStdString(csv));
    testing::internal::CaptureStdout();
    // Far from every station: the location stays at the click.
    w->handleMapLeftClick(5000, 5000);
    testing::internal::GetCapturedStdout();
    auto location = w->trend()->m_selected;
    ASSERT_TRUE(location);
    EXPECT_EQ(location->m_x, 5000);
    // A location made by a map click starts without pairs, which is the case the next steps depend
    // on.
    EXPECT_EQ(location->m_picks.size(), 0u);
    // Index 2 on a location without pairs: picks unreduced, time unchanged.
    w->m_inputGather = pickGather();
    w->m_comboMoveout->setCurrentIndex(2);
    // Switched on before the reload, because the rectangle looked for below is the halo.
    w->m_chkHalo->setChecked(true);
    w->reloadPlot();
    // Exactly one crossplot: a second would mean that the reload had kept the items of an earlier
    // one.
    const auto crosses = bases<PR_HeaderCrossplot>(w->m_plot);
    ASSERT_EQ(crosses.size(), 1u);
    EXPECT_EQ(crosses[0]->m_xColumn, "Distance");
    EXPECT_EQ(crosses[0]->m_yColumn, "Pick_User");
    EXPECT_TRUE(crosses[0]->m_addTimeShift);
    const auto halos = bases<PR_Rectangle>(w->m_plot);
    ASSERT_EQ(halos.size(), 1u);
    EXPECT_EQ(halos[0]->m_brush.color(), QColor(166, 166, 255));
    MouseClickUIH& click = *w->m_plotClick;
    click.WorldX = 1000;
    click.WorldY = 250;
    w->handleLeftClick(&click);
    // No shift is undone for this location, so the pair is the clicked point itself.
    EXPECT_EQ(location->m_picks, (std::vector<std::pair<double, double>>{{1000, 250}}));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(csv)));
    EXPECT_TRUE(
        VelmoraFileSystem::instance().file_exists(merge->m_mergeFolder.child("MoveoutTrend")));
    // Linear moveout adds x * 1000 / v.
    w->m_comboMoveout->setCurrentIndex(1);
    // At velocity 2000 a distance of 2000 is shifted by 2000 * 1000 / 2000 = 1000, so the click at
    // time 10 is stored as 1010.
    w->m_slider->setValue(2000);
    click.WorldX = 2000;
    click.WorldY = 10;
    w->handleLeftClick(&click);
    EXPECT_EQ(location->m_picks.back(), std::make_pair(2000.0, 1010.0));
}

TEST(MoveoutTrendWidget_Picks, TrendCsvGoesOut)
{
    auto merge = squareMerge("PicksCsv");
    auto w = picksWindow(merge);
    QTemporaryDir dir;
    const std::string path = dir.filePath("trend.csv").toStdString();
    // Added to the trend directly, so the location keeps exactly these coordinates and no map
    // click is involved.
    auto l = w->trend()->add(100, 200, 1.0, false);
    l->pick_add(300, 80, 1.0);
    ScriptedAskScope ask;
    // Answers the file dialog in advance with the path in the temporary folder.
    ask.ask->answers = {{QString::fromStdString(path)}};
    w->cardovane_csv_export();
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The location line carries x, y and the number of pairs, followed by one line for each pair.
    EXPECT_EQ(QString(f.readAll()), "Location,100,200,1\n300,80\n");
}

TEST(MoveoutTrendWidget_Picks, LooksRight)
{
    auto merge = squareMerge("PicksLook");
    auto w = picksWindow(merge);
    testing::internal::CaptureStdout();
    w->handleMapLeftClick(250, 250);
    testing::internal::GetCapturedStdout();
    w->m_inputGather = pickGather();
    w->trend()->m_selected->pick_add(1000, 220, 1.0);
    w->trend()->m_selected->pick_add(2000, 410, 1.0);
    // The gather and the pairs were set behind the window's back, so the moveout has to be applied
    // by hand before the picture is taken.
    w->applyMoveout();
    grab(*w, "moveouttrend_picks");
}
