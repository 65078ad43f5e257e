/*
 * Checks the panel that maps a horizon of two volumes and the difference between them. The fixture
 * puts two small volumes into a shared project, writes synthetic picks straight into their grids
 * and opens the panel on a chosen pair. The tests then drive the panel through its own handlers or
 * through the project's message signal, and read the outcome from grid layers, printed text, plot
 * contents and the recorded message codes.
 */
#include "qt/Segy/svcw_pickwidget.h"

#include "data/Seismic/simplevolume.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grid3d.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Segy/svcw_shareddata.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "tests/qt/Graphics/plot_testing.h"
#include "tests/qt/Segy/comparison_testing.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Test {
namespace {

// Volume A (inlines 1..3) and A2 (inlines 2..4), 4 crosslines each.
class HorizonPickPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_project = std::make_shared<SVCW_SharedData>();
        ComparisonStack later;
        later.firstInline = 2;
        ASSERT_TRUE(addComparisonVolume(*m_project, m_dir.path().toStdString(), "A", {}));
        ASSERT_TRUE(addComparisonVolume(*m_project, m_dir.path().toStdString(), "A2", later));
        // Connected after both volumes are in, so m_codes holds nothing that was emitted while the
        // project was being built.
        QObject::connect(m_project.get(), &SVCW_SharedData::message, [this](int code) { m_codes.push_back(code); });
    }

    // Horizon n picked at time 100 + 10 inline + crossline (amplitude: the
    // inline number) in every bin of volume v, plus `offset`.
    void pick(int v, int n = 1, float offset = 0.0f)
    {
        Grid3D& g = *m_project->m_volumes[size_t(v)]->m_grid;
        auto value = g.array_float(SimpleVolume::pick_name_value(n), -9999.0f);
        auto amplitude = g.array_float(SimpleVolume::pick_name_amplitude(n), -9999.0f);
        auto valid = g.array_bool(SimpleVolume::pick_name_valid(n), false);
        for (int i = 0; i < g.inlineCount(); ++i)
            for (int j = 0; j < g.crosslineCount(); ++j) {
                // Times follow line numbers, not cell indices, so a bin has the same time in both
                // volumes: inline 2, crossline 1 gives 121 whether it is row 1 of A or row 0 of
                // A2. A difference between the volumes therefore comes from `offset` alone.
                const int il = g.minInline() + i, xl = g.minCrossline() + j;
                value->set(i, j, 100.0f + 10.0f * il + xl + offset);
                amplitude->set(i, j, float(il) + offset);
                valid->set(i, j, true);
            }
    }

    std::unique_ptr<SVCW_PickWidget> open(int v1, int v2)
    {
        // The combos are set while stdout is captured, so whatever the panel prints on the way
        // lands in m_printed and not in the test log.
        testing::internal::CaptureStdout();
        auto panel = std::make_unique<SVCW_PickWidget>(m_project);
        panel->resize(1200, 500);
        panel->m_combo_volume1->setCurrentIndex(v1);
        panel->m_combo_volume2->setCurrentIndex(v2);
        m_printed = testing::internal::GetCapturedStdout();
        return panel;
    }

    std::string reload(SVCW_PickWidget& panel)
    {
        testing::internal::CaptureStdout();
        panel.load_plots();
        return testing::internal::GetCapturedStdout();
    }

    // Counts the grid layers on one map: 0 and 1 belong to the two chosen volumes, 2 to their
    // difference.
    size_t shown(SVCW_PickWidget& panel, int map) { return bases<PR_Grid3D>(panel.m_plots[map]).size(); }

    QTemporaryDir m_dir;
    std::shared_ptr<SVCW_SharedData> m_project;
    std::vector<int> m_codes;
    std::string m_printed;
};

TEST_F(HorizonPickPanel, AHorizonAgainstItselfDiffersByZero)
{
    pick(0);
    auto panel = open(0, 0);
    EXPECT_EQ(panel->m_diffLayerName, "100001");
    const std::string printed = reload(*panel);
    // 3 inlines x 4 crosslines, with a pick on both sides in all 12 bins.
    EXPECT_NE(printed.find("SVCW_PickWidget::load_plots()  numdiffok 12\n"), std::string::npos) << printed;
    const Grid3D& g = *m_project->m_volumes[0]->m_grid;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) {
            EXPECT_TRUE(g.m_mapArrayBool2D.at("diffok")->get(i, j));
            EXPECT_EQ(g.m_mapArrayFloat2D.at("100001")->get(i, j), 0.0f);
        }
    EXPECT_EQ(panel->m_label_diff->text(), "<font color=blue>Difference: profile 1 minus profile 2</font>");
    for (int map = 0; map < 3; ++map) EXPECT_EQ(shown(*panel, map), 1u) << map;
    grab(*panel, "horizon_pick_panel", 1200, 500);
}

// The two grids start at different inlines: cells pair by line numbers,
// and the difference lies in the second volume's grid.
TEST_F(HorizonPickPanel, CellsPairByLineNumbers)
{
    pick(0);
    pick(1, 1, 2.5f);
    auto panel = open(0, 1);
    const std::string printed = reload(*panel);
    // The volumes share inlines 2 and 3, so 2 x 4 = 8 bins can be compared; pairing by cell index
    // would give 12.
    EXPECT_NE(printed.find("numdiffok 8\n"), std::string::npos) << printed;
    const Grid3D& g2 = *m_project->m_volumes[1]->m_grid;
    const auto diff = g2.m_mapArrayFloat2D.at(panel->m_diffLayerName);
    const auto ok = g2.m_mapArrayBool2D.at("diffok");
    for (int j = 0; j < 4; ++j) {
        // Row i of the second grid is inline 2 + i, and profile 1 minus profile 2 is t - (t +
        // 2.5).
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(ok->get(i, j));
            EXPECT_FLOAT_EQ(diff->get(i, j), -2.5f) << "inline " << 2 + i;
        }
        EXPECT_FALSE(ok->get(2, j)) << "inline 4 is not in the first volume";
        // A bin without a partner holds the -9999 filler, and its diffok flag is false.
        EXPECT_EQ(diff->get(2, j), -9999.0f);
    }
    // The amplitudes differ by the same offset.
    panel->m_combo_attribute->setCurrentIndex(1);
    reload(*panel);
    EXPECT_FLOAT_EQ(diff->get(0, 0), -2.5f);
}

TEST_F(HorizonPickPanel, OneSidedHorizonAndHorizonEdits)
{
    pick(0, 3);
    auto panel = open(0, 1);
    // The combo index counts from 0, so index 2 is horizon 3.
    panel->m_combo_horizon->setCurrentIndex(2);
    const std::string printed = reload(*panel);
    // Only A has the horizon: its own map is drawn, while the second map and the difference stay
    // empty.
    EXPECT_NE(printed.find("numdiffok 0\n"), std::string::npos);
    EXPECT_EQ(shown(*panel, 0), 1u);
    EXPECT_EQ(shown(*panel, 1), 0u);
    EXPECT_EQ(shown(*panel, 2), 0u);

    // An edit of horizon 3 reloads; one of horizon 4 does not.
    pick(1, 3);
    // The panel judges code 7 by m_lastHorizon, so the number has to be set before the signal.
    // load_plots() prints, hence an empty capture means that no reload ran.
    m_project->m_lastHorizon = 4;
    testing::internal::CaptureStdout();
    Q_EMIT m_project->message(7);
    EXPECT_TRUE(testing::internal::GetCapturedStdout().empty());
    // A2 has picks of horizon 3 by now, but the map still shows the state of the last load.
    EXPECT_EQ(shown(*panel, 1), 0u);
    m_project->m_lastHorizon = 3;
    testing::internal::CaptureStdout();
    Q_EMIT m_project->message(7);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(shown(*panel, 1), 1u);
    EXPECT_EQ(shown(*panel, 2), 1u);
}

TEST_F(HorizonPickPanel, PolygonAndCursor)
{
    auto panel = open(0, 0);
    m_codes.clear();
    // Two points enclose no area, so neither a polygon nor a message results. The third point
    // makes the polygon, announced once with code 9.
    panel->m_polyLine->Points = {{1000, 5000}, {1100, 5000}};
    panel->handlePolyLine(panel->m_polyLine.get());
    EXPECT_FALSE(m_project->m_polygon);
    EXPECT_TRUE(m_codes.empty());
    panel->m_polyLine->Points.push_back({1050, 5100});
    testing::internal::CaptureStdout();
    panel->handlePolyLine(panel->m_polyLine.get());
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(m_project->m_polygon);
    EXPECT_EQ(m_codes, std::vector<int>{9});

    const Grid3D& g = *m_project->m_grid;
    // The position is the centre of bin (3, 2), which the handler has to turn back into line
    // numbers. A map has no time axis, so the cursor's time is marked invalid.
    panel->m_mouseMove->WorldX = g.cdpX(3, 2);
    panel->m_mouseMove->WorldY = g.cdpY(3, 2);
    panel->handleMapMouseMove(panel->m_mouseMove.get());
    EXPECT_EQ(m_project->m_cursor.inlineNumber, 3);
    EXPECT_EQ(m_project->m_cursor.crosslineNumber, 2);
    EXPECT_FALSE(m_project->m_cursor.timeValid);
    EXPECT_EQ(m_codes.back(), 2);
}

}  // namespace
}  // namespace Tarnwick::Test
