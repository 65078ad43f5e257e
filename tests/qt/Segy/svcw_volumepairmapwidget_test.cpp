/*
 * Tests two panels that map, bin by bin, how a pair of volumes differ: one by power or amplitude,
 * the other by time shift from cross correlation. The fixture makes four related volumes whose
 * differences are known beforehand, so the expected maps follow from simple arithmetic. A test
 * opens a panel on two volume indices, reloads the map, then reads the label, the plot and the
 * result arrays, which the panels store on the grid of volume #1. The last test covers a pair on
 * different grids, where a message takes the place of the map.
 */
#include "qt/Segy/svcw_correlationwidget.h"
#include "qt/Segy/svcw_powerwidget.h"

#include "data/Seismic/simplevolume.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/hdr.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Segy/svcw_shareddata.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "tests/qt/Graphics/plot_testing.h"
#include "tests/qt/Segy/comparison_testing.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Tarnwick::Test {
namespace {

// A project of A, B = 0.5 x A, C = A delayed by 8 ms and D = A on bins of
// 40 m instead of 25 m (another grid).
class VolumePairMaps : public ::testing::Test {
protected:
    // The order of the calls fixes the indices that the tests pass to open(): A is 0, B 1, C 2 and
    // D 3.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_project = std::make_shared<SVCW_SharedData>();
        const std::string folder = m_dir.path().toStdString();
        ComparisonStack half, later;
        half.scale = 0.5;
        later.shift = 8.0;
        ASSERT_TRUE(addComparisonVolume(*m_project, folder, "A", {}));
        ASSERT_TRUE(addComparisonVolume(*m_project, folder, "B", half));
        ASSERT_TRUE(addComparisonVolume(*m_project, folder, "C", later));
        ComparisonStack wider;
        wider.bin = 40.0;
        ASSERT_TRUE(addComparisonVolume(*m_project, folder, "D", wider));
    }

    // The panel with its lists filled (code 4) and the two volumes chosen.
    template <class Panel>
    std::unique_ptr<Panel> open(int volume1, int volume2)
    {
        auto panel = std::make_unique<Panel>(m_project);
        panel->resize(700, 600);
        // The message goes out through the project, so panels opened earlier on the same project
        // receive it too.
        Q_EMIT m_project->message(4);
        EXPECT_TRUE(bases<PR_Grid3D>(panel->m_plot).empty()) << "code 4 computes no map";
        // A change in either list otherwise takes effect at once. The flag holds that back, so no
        // map is made for a half chosen pair and the first one waits for reload().
        panel->m_loading = true;
        panel->m_combo_volume1->setCurrentIndex(volume1);
        panel->m_combo_volume2->setCurrentIndex(volume2);
        panel->m_loading = false;
        return panel;
    }

    template <class Panel>
    static void reload(Panel& panel)
    {
        testing::internal::CaptureStdout();
        panel.reload_map();
        testing::internal::GetCapturedStdout();
    }

    // The number after "= " or "has " in the label.
    static double trailingNumber(const QString& text)
    {
        // From "Volume #1 has 75 percent less" this takes 75. A label without such a number gives
        // a value far outside the tolerances used here, so the check fails.
        const auto m = QRegularExpression("(?:= |has )([-0-9.e+]+)").match(text);
        return m.hasMatch() ? m.captured(1).toDouble() : -1e9;
    }

    const Grid3D& grid(int v) const { return *m_project->m_volumes[size_t(v)]->m_grid; }

    QTemporaryDir m_dir;
    std::shared_ptr<SVCW_SharedData> m_project;
};

// Volume #1 = B against volume #2 = A.
TEST_F(VolumePairMaps, HalfTheAmplitudeIsMinusFiftyPercentAndMinusSeventyFivePercentPower)
{
    auto panel = open<SVCW_PowerWidget>(1, 0);
    EXPECT_EQ(panel->m_combo_volume1->count(), 4);
    EXPECT_FALSE(panel->m_radio_power->isChecked());
    EXPECT_FALSE(panel->m_radio_amplitude->isChecked());

    // The first map uses power and checks its button.
    reload(*panel);
    EXPECT_TRUE(panel->m_radio_power->isChecked());
    QString label = panel->m_plot->m_topLabel->text();
    EXPECT_TRUE(label.startsWith("<font color=red>Volume #1 has ")) << label.toStdString();
    EXPECT_TRUE(label.endsWith(" percent less power than volume #2</font>")) << label.toStdString();
    // Half the amplitude is 0.5 x 0.5 = 0.25 of the power, hence 75 percent less. The label
    // carries the sign in its wording, while the map stores -75.
    EXPECT_NEAR(trailingNumber(label), 75.0, 0.05);
    const auto ratio = grid(1).m_mapArrayFloat2D.at("ratio");
    EXPECT_NEAR(ratio->get(1, 2), -75.0f, 0.1f);
    auto cells = bases<PR_Grid3D>(panel->m_plot);
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0]->m_valuesName, "ratio");
    EXPECT_EQ(cells[0]->m_grid, m_project->m_volumes[1]->m_grid);

    // Switching the measure computes the map anew without a reload.
    panel->m_radio_amplitude->click();
    label = panel->m_plot->m_topLabel->text();
    EXPECT_TRUE(label.startsWith("<font color=red>Average amplitude percent decrease = ")) << label.toStdString();
    EXPECT_NEAR(trailingNumber(label), 50.0, 0.05) << label.toStdString();
    // The array was fetched before the switch, so this also requires the panel to refill it in
    // place instead of putting a new one on the grid.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(ratio->get(i, j), -50.0f, 0.1f) << i << " " << j;
    // Volume #2 keeps its own intermediate array on its own grid.
    EXPECT_TRUE(grid(0).m_mapArrayFloat2D.count("amplitude"));
    grab(*panel, "power_panel", 700, 600);
}

TEST_F(VolumePairMaps, AVolumeAgainstItselfHasNoExcessAndNoShift)
{
    auto power = open<SVCW_PowerWidget>(0, 0);
    reload(*power);
    // No difference counts as "more" and is written in blue; red goes with the "less" wording.
    EXPECT_EQ(power->m_plot->m_topLabel->text(),
              "<font color=blue>Volume #1 has 0 percent more power than volume #2</font>");
    auto correlation = open<SVCW_CorrelationWidget>(0, 0);
    reload(*correlation);
    const auto shift = grid(0).m_mapArrayFloat2D.at("shift");
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(shift->get(i, j), 0.0f, 0.01f);
    EXPECT_EQ(correlation->m_plot->m_topLabel->text(),
              "<font color=red>Relative time shift, in milliseconds, computed using cross correlations </font>");
}

TEST_F(VolumePairMaps, AVolumeEightMillisecondsLaterShiftsByEight)
{
    auto panel = open<SVCW_CorrelationWidget>(0, 2);
    // Both fields are read on reload and written back: text that is no number becomes 0 for the
    // start, and the end is limited to 10000.
    panel->m_edit_start_time->setText("abc");
    panel->m_edit_end_time->setText("20000");
    reload(*panel);
    EXPECT_EQ(panel->m_edit_start_time->text(), "0");
    EXPECT_EQ(panel->m_edit_end_time->text(), "10000");
    const auto shift = grid(0).m_mapArrayFloat2D.at("shift");
    const auto correlation = grid(0).m_mapArrayFloat2D.at("max_corr");
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) {
            // A later volume #2 gives a positive shift. The tolerance accepts 4 to 12 ms, which
            // settles the direction and rough size but not the exact value.
            EXPECT_NEAR(shift->get(i, j), 8.0f, 4.0f) << i << " " << j;
            // C is a delayed copy of A, so at the right shift the two should match almost fully.
            EXPECT_GT(correlation->get(i, j), 0.9f);
        }
    auto cells = bases<PR_Grid3D>(panel->m_plot);
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0]->m_valuesName, "shift");
    grab(*panel, "correlation_panel", 700, 600);

    // "Reload volume list" goes back to the first volume and keeps the map.
    panel->reload_combo_volume();
    // The second list stood at index 2. Refilling it moves the choice back to 0 but must neither
    // clear nor recompute the map on show.
    EXPECT_EQ(panel->m_combo_volume2->currentIndex(), 0);
    EXPECT_EQ(bases<PR_Grid3D>(panel->m_plot).size(), 1u);
}

// After a comparison, two volumes on different grids: the panel says they
// cannot be compared and shows no map (none of the previous comparison).
TEST_F(VolumePairMaps, VolumesOnDifferentGridsAreNotCompared)
{
    auto power = open<SVCW_PowerWidget>(1, 0);
    auto correlation = open<SVCW_CorrelationWidget>(0, 2);
    reload(*power);
    reload(*correlation);
    // Both panels must show a map first, or the empty plots checked below would prove nothing.
    ASSERT_EQ(bases<PR_Grid3D>(power->m_plot).size(), 1u);
    ASSERT_EQ(bases<PR_Grid3D>(correlation->m_plot).size(), 1u);
    for (QWidget* panel : std::initializer_list<QWidget*>{power.get(), correlation.get()}) {
        // The cast is unchecked, so the list above may hold only panels derived from this shared
        // base class.
        auto* pair = static_cast<SVCW_VolumePairMapWidget*>(panel);
        SCOPED_TRACE(panel->objectName().toStdString());
        // D has bins of another size. Choosing it is enough to drop the old map and set the
        // message, with no reload.
        pair->m_combo_volume2->setCurrentIndex(3);
        EXPECT_TRUE(bases<PR_Grid3D>(pair->m_plot).empty());
        const QString label = pair->m_plot->m_topLabel->text();
        EXPECT_EQ(label.toStdString(), "<font color=red>Volume #1 and volume #2 lie on different grids: they cannot be compared "
                         "bin by bin, and no map is shown</font>");
    }
    grab(*power, "power_panel_different_grids", 700, 600);
}

}  // namespace
}  // namespace Tarnwick::Test
