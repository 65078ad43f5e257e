// The volume viewer tab and the velocity time-slice panel on a project grid
// of inlines 1000 .. 1004 and crosslines 1 .. 6 with velocity picks at two
// locations.
#include "qt/Velocity/svcw_velocityprofilewidget.h"
#include "qt/Velocity/svcw_velocitytimeslicewidget.h"

#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "data/Velocity/velocity_ic.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_array2d.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Graphics/widgets.h"
#include "qt/Segy/svcw_shareddata.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "tests/qt/Graphics/plot_testing.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Test {
namespace {

// Builds the project that the tests share: a small grid, velocity picks at two of its locations,
// and a log of the message codes the project sends. Each test constructs a panel on that project,
// types into its fields or fills its mouse objects, calls the load or handler method directly, and
// then reads back the fields, arrays and plots. Text typed into a field takes effect only when a
// load runs, and the load may write a corrected value back.
class VelocityViews : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_project = std::make_shared<SVCW_SharedData>();
        // The folder is a fresh temporary directory, so it holds no pick versions from an earlier
        // run.
        m_project->m_pickVersionFolder = VelmoraAppData::root_path_of(m_dir.path().toStdString());
        auto g = std::make_shared<Grid3D>();
        testing::internal::CaptureStdout();
        // Three corner points fix the geometry: 4 inline steps cover 100 in x and 5 crossline
        // steps cover 125 in y, so bins are 25 apart both ways and the grid has 5 by 6 of them.
        g->importCSV(3, {1000, 1004, 1000}, {1, 1, 6}, {0, 100, 0}, {0, 0, 125});
        testing::internal::GetCapturedStdout();
        g->array_bool(Hdr::Valid, true);
        m_project->m_grid = g;
        auto picks = m_project->currentPickCollection();
        testing::internal::CaptureStdout();
        // Velocity grows linearly with time at both locations, so the value at a time between two
        // picks is easy to work out: at 1000 ms they have 2000 and 2200.
        for (const auto& [il, xl, v0] : {std::tuple<int, int, double>{1001, 2, 1500.0}, {1003, 5, 1700.0}}) {
            auto l = picks->location_get(il, xl, 0);
            for (int t = 0; t <= 3000; t += 500) l->list_get("Velocity")->pick_add(t, v0 + 0.5 * t, 0);
        }
        testing::internal::GetCapturedStdout();
        // Connected last, so m_codes holds nothing from the setup itself and a test can compare
        // the whole list.
        QObject::connect(m_project.get(), &SVCW_SharedData::message, [this](int code) { m_codes.push_back(code); });
    }

    // Runs f and discards what it prints. GoogleTest allows one stdout capture at a time, so calls
    // must not be nested or placed inside another capture.
    template <class F>
    static void quietly(F f)
    {
        testing::internal::CaptureStdout();
        f();
        testing::internal::GetCapturedStdout();
    }

    // Declared before the project, so the directory is removed only after the fixture has let go
    // of the project.
    QTemporaryDir m_dir;
    std::shared_ptr<SVCW_SharedData> m_project;
    std::vector<int> m_codes;
};

TEST_F(VelocityViews, ProfileMapAndSectionsSnapToTheVolume)
{
    SVCW_VelocityProfileWidget panel(m_project);
    panel.resize(1400, 800);
    EXPECT_EQ(panel.m_cbAttribute->count(), 2) << "Eta and Velocity are always listed";
    panel.m_cbAttribute->selectText("Velocity");
    panel.m_leInline->setText("0");
    // With samples every 30 ms from 0, 1517 lies nearest to sample 51, hence the 1530 expected
    // below.
    panel.m_leTime->setText("1517");
    quietly([&] { panel.load_plots(); });
    EXPECT_EQ(panel.m_count, 100);
    EXPECT_EQ(panel.m_leTime->text(), "1530");
    EXPECT_EQ(panel.m_plotMap->m_topLabel->text(), "<font color=blue>Velocity at time 1530</font>");
    EXPECT_EQ(panel.m_leInline->text(), "1000");
    // The axis title carries the inline as typed, while the field already shows it clamped to
    // 1000.
    EXPECT_EQ(panel.m_plotInline->m_hAxis->m_title, "Crossline (Inline = 0)");
    EXPECT_EQ(panel.m_leCrossline->text(), "6") << "5555 clamps to the last crossline";
    ASSERT_EQ(bases<PR_Grid3D>(panel.m_plotMap).size(), 1u);
    EXPECT_EQ(panel.m_mapGrid->m_mapArrayFloat2D.count("Data"), 1u);
    EXPECT_EQ(m_project->m_grid->m_mapArrayFloat2D.count("Data"), 0u) << "the map's arrays stay private";
    // The two locations have 2265 and 2465 at 1530 ms; the map lies between.
    const float atPick = panel.m_mapGrid->m_mapArrayFloat2D.at("Data")->get(1, 1);
    // Indices count from zero, so (1, 1) is inline 1001, crossline 2, the first pick location:
    // 1500 + 0.5 * 1530 = 2265. The upper bound is the other location's 1700 + 765.
    EXPECT_GE(atPick, 2265.0f);
    EXPECT_LE(atPick, 2465.0f);
    ASSERT_EQ(bases<PR_Array2D>(panel.m_plotInline).size(), 1u);
    // Each section starts at the first number of the axis it runs along: crossline 1 for the
    // inline section, inline 1000 for the crossline section.
    EXPECT_DOUBLE_EQ(bases<PR_Array2D>(panel.m_plotInline)[0]->m_x0, 1.0);
    EXPECT_DOUBLE_EQ(bases<PR_Array2D>(panel.m_plotCrossline)[0]->m_x0, 1000.0);
    grab(panel, "velocity_profile_panel", 1400, 800);

    // A sample interval change of 0.005 keeps the volumes, 0.02 makes them
    // again; 0 is refused and the kept timing written back.
    const auto kept = panel.m_volumes.at("Velocity");
    panel.m_leInterval->setText("30.005");
    quietly([&] { panel.load_map(); });
    EXPECT_EQ(panel.m_volumes.at("Velocity"), kept);
    panel.m_leInterval->setText("0");
    quietly([&] { panel.load_map(); });
    // The text returns to 30, not 30.005: the small change did not replace the timing the volumes
    // were made with. The 30.02 below is therefore 0.02 away from that timing.
    EXPECT_EQ(panel.m_leInterval->text(), "30");
    EXPECT_EQ(panel.m_volumes.at("Velocity"), kept);
    panel.m_leInterval->setText("30.02");
    quietly([&] { panel.load_map(); });
    EXPECT_NE(panel.m_volumes.at("Velocity"), kept);

    // Eta has no picks: every plot is empty.
    panel.m_cbAttribute->selectText("Eta");
    quietly([&] { panel.load_plots(); });
    EXPECT_TRUE(bases<PR_Grid3D>(panel.m_plotMap).empty());
    EXPECT_TRUE(bases<PR_Array2D>(panel.m_plotInline).empty());
}

// One sample grid of the project grid's size per sample: the interval is
// raised (and written back) so that the samples stay within kMaxSamples and
// the interpolators' cell cap over all of them.
TEST_F(VelocityViews, ProfileSampleIntervalHeldToTheCaps)
{
    SVCW_VelocityProfileWidget panel(m_project);
    // Velocity has picks, so volume() has something to return; Eta would have none.
    panel.m_cbAttribute->selectText("Velocity");
    struct Case {
        const char* start;
        const char* interval;
        const char* end;
        const char* shown;
        int32_t count;
    };
    // The raised interval is the time range divided by 2500 samples: 3000 / 2500 = 1.2, 100000 /
    // 2500 = 40 and 1000 / 2500 = 0.4. The last case needs only 3000 / 30 = 100 samples and keeps
    // its interval.
    for (const Case& c : {Case{"0", "0.01", "3000", "1.2", 2500}, Case{"0", "1e-300", "100000", "40", 2500},
                          Case{"1000", "0.05", "2000", "0.4", 2500}, Case{"0", "30", "3000", "30", 100}}) {
        SCOPED_TRACE(std::string(c.interval) + " to " + c.end);
        panel.m_leStart->setText(c.start);
        panel.m_leInterval->setText(c.interval);
        panel.m_leEnd->setText(c.end);
        std::shared_ptr<Partial3D_Float> v;
        quietly([&] { v = panel.volume(); });
        EXPECT_EQ(panel.m_leInterval->text().toStdString(), c.shown);
        EXPECT_EQ(panel.m_count, c.count);
        ASSERT_TRUE(v);
        EXPECT_EQ(v->length3(), c.count);
    }
    // A project grid of a million bins leaves 25 samples.
    auto big = std::make_shared<Grid3D>();
    quietly([&] { big->importCSV(3, {1, 1000, 1}, {1, 1, 1000}, {0, 25000, 0}, {0, 0, 25000}); });
    // Widened before multiplying, so that the product is computed in 64 bits.
    ASSERT_EQ(int64_t(big->inlineCount()) * big->crosslineCount(), 1000000);
    // The grid is swapped under the existing panel, which must take the new size from the project
    // when it is next asked.
    m_project->m_grid = big;
    EXPECT_EQ(panel.max_samples(), 25);
    panel.m_leInterval->setText("30");
    quietly([&] { panel.volume(); });
    // Start 0 and end 3000 are left over from the last case above, so 25 samples give 3000 / 25 =
    // 120. Reordering the cases would change this number.
    EXPECT_EQ(panel.m_leInterval->text().toStdString(), "120");
    EXPECT_EQ(panel.m_count, 25);
}

TEST_F(VelocityViews, ProfileHandlersMoveTheOtherViews)
{
    SVCW_VelocityProfileWidget panel(m_project);
    panel.m_cbAttribute->selectText("Velocity");
    quietly([&] { panel.load_plots(); });
    // A click on the inline section: time and crossline follow.
    panel.m_inlineMove->WorldX = 3.6;
    panel.m_inlineMove->WorldY = 912.5;
    // The handler receives the click object, but the position comes from the move object filled
    // above. Crossline 3.6 rounds to 4, and 912.5 goes to the nearest 30 ms sample, 900.
    quietly([&] { panel.handleInlineLeftClick(panel.m_inlineClick.get()); });
    EXPECT_EQ(panel.m_leCrossline->text(), "4");
    EXPECT_EQ(panel.m_leTime->text(), "900");
    // With "Track map inline/crossline" a map click does nothing, a move
    // moves both sections.
    panel.m_chkTrackLines->setChecked(true);
    const Grid3D& g = *m_project->m_grid;
    // The map works in world coordinates, so the bin is converted first: inline 1003, crossline 5
    // lies at x = 75, y = 100.
    panel.m_mapMove->WorldX = g.cdpX(1003, 5);
    panel.m_mapMove->WorldY = g.cdpY(1003, 5);
    quietly([&] { panel.handleMapLeftClick(panel.m_mapClick.get()); });
    EXPECT_EQ(panel.m_leInline->text(), "1004") << "1222 as clamped by the first load";
    quietly([&] { panel.handleMapMouseMove(panel.m_mapMove.get()); });
    EXPECT_EQ(panel.m_leInline->text(), "1003");
    EXPECT_EQ(panel.m_leCrossline->text(), "5");
}

TEST_F(VelocityViews, TimeSlicesHaveArraysOfTheirOwn)
{
    // Kept outside the block so that the names are still there after the panel is destroyed.
    std::vector<std::string> names;
    {
        SVCW_VelocityTimeSliceWidget panel(m_project, 3);
        panel.resize(1500, 500);
        for (const auto& s : panel.m_slices) names.push_back(s.name);
        EXPECT_EQ(names, (std::vector<std::string>{"100001", "100002", "100003"}));
        panel.m_slices[2].attribute->selectText("Eta");
        panel.m_slices[0].time->setText("40000");
        quietly([&] { panel.load_plots(); });
        EXPECT_EQ(panel.m_slices[0].time->text(), "33333");
        // Unlike the profile panel's map, the slices store their arrays in the shared project
        // grid, so each slice needs a name of its own.
        const auto& arrays = m_project->m_grid->m_mapArrayFloat2D;
        ASSERT_EQ(arrays.count("100001"), 1u);
        ASSERT_EQ(arrays.count("100002"), 1u);
        EXPECT_EQ(arrays.count("100003"), 0u) << "no eta picks";
        EXPECT_TRUE(bases<PR_Grid3D>(panel.m_slices[2].plot).empty());
        EXPECT_EQ(bases<PR_Grid3D>(panel.m_slices[1].plot).size(), 1u);
        // Same time and attribute: equal maps under two names.
        panel.m_slices[0].time->setText("1000");
        // Reloads the first slice alone; the second keeps the map from load_plots, made at its
        // initial time.
        quietly([&] { panel.m_slices[0].reload->click(); });
        // Looked up after the reload, so that the comparison uses the arrays now in the grid.
        const auto a = arrays.at("100001"), b = arrays.at("100002");
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 6; ++j) EXPECT_FLOAT_EQ(a->get(i, j), b->get(i, j));
        EXPECT_GE(a->get(1, 1), 2000.0f);
        EXPECT_LE(a->get(1, 1), 2200.0f);
        grab(panel, "velocity_timeslice_panel", 1500, 500);

        // A click on a slice selects the location.
        const Grid3D& g = *m_project->m_grid;
        panel.m_mapMouseMove->WorldX = g.cdpX(1002, 3);
        panel.m_mapMouseMove->WorldY = g.cdpY(1002, 3);
        quietly([&] { panel.handleMapLeftClick(panel.m_mapLeftClick.get()); });
        EXPECT_EQ(m_project->m_selection.inlineNumber, 1002);
        EXPECT_EQ(m_project->m_selection.crosslineNumber, 3);
        // Comparing the whole list also shows that loading and reloading the slices sent no
        // message; the click sent exactly one.
        EXPECT_EQ(m_codes, std::vector<int>{3});
        // The handler was called directly above, so this checks separately that the plot has the
        // click object registered.
        const auto& handlers = panel.m_slices[0].plot->m_plot->m_uihs;
        EXPECT_NE(std::find(handlers.begin(), handlers.end(), panel.m_mapLeftClick), handlers.end());
    }
    // The panel is gone but the project grid lives on, so the panel must have taken its arrays out
    // of it.
    for (const auto& name : names) EXPECT_EQ(m_project->m_grid->m_mapArrayFloat2D.count(name), 0u) << name;
}

}  // namespace
}  // namespace Tarnwick::Test
