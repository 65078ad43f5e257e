/*
 * Tests a time-slice panel that shows horizontal slices of two volumes side by side, with a third
 * column for their difference or windowed correlation. The fixture builds a project of small
 * volumes, opens the panel on it and calls the panel's handlers directly in place of keyboard and
 * mouse input. A typed time, plus each column's shift, picks the slice written into an array on
 * the volume's grid; the comparison reads those arrays and fills a grid of its own. The closing
 * tests check the numeric parts against plain sums: the difference map bit for bit, the
 * correlation within a tolerance.
 */
#include "qt/Segy/svcw_timeslicewidget.h"

#include "data/Seismic/segy.h"
#include "data/Seismic/simplevolume.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/hdr.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Segy/horizontalwidgets.h"
#include "qt/Segy/svcw_shareddata.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "tests/qt/Graphics/plot_testing.h"
#include "tests/qt/Segy/comparison_testing.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Test {
namespace {

// Each test starts with an empty project, so a panel opened before any add() call runs without
// volumes. Messages the project sends during a test collect in m_codes in the order sent.
class TimeSlicePanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_project = std::make_shared<SVCW_SharedData>();
        QObject::connect(m_project.get(), &SVCW_SharedData::message, [this](int code) { m_codes.push_back(code); });
    }

    // Volumes take their index from the order of the calls: the first one added is m_volumes[0]
    // and entry 0 of the columns' lists.
    void add(const std::string& name, const ComparisonStack& s)
    {
        ASSERT_TRUE(addComparisonVolume(*m_project, m_dir.path().toStdString(), name, s));
    }

    // The columns' lists already hold the project's volumes when this returns, so tests call add()
    // first.
    std::unique_ptr<SVCW_TimeSliceWidget> open()
    {
        auto panel = std::make_unique<SVCW_TimeSliceWidget>(m_project);
        panel->resize(1500, 600);
        return panel;
    }

    // The time typed and confirmed with Return.
    static void typeTime(SVCW_TimeSliceWidget& panel, const QString& text)
    {
        // setText() does not emit returnPressed, so the handler has to be called by hand after it.
        panel.m_edit_time->setText(text);
        panel.handle_time();
    }

    // The third entry's list picks the method: 0 for the difference, 1 for the correlation. The
    // click toggles the box, so it must be unchecked on entry; a caller that compares twice
    // unchecks it in between. Output is captured because the comparison prints its averages.
    static void compare(SVCW_TimeSliceWidget& panel, int method)
    {
        panel.m_entries[2]->m_combo->setCurrentIndex(method);
        testing::internal::CaptureStdout();
        panel.m_check_comparison->click();
        if (panel.m_check_comparison->isChecked()) panel.load_plots();
        testing::internal::GetCapturedStdout();
    }

    // The result lives on the grid held by the comparison column's renderable, not on the grid of
    // either volume.
    static std::shared_ptr<Grid3D> comparison(SVCW_TimeSliceWidget& panel)
    {
        return panel.m_entries[2]->m_renderable->m_grid;
    }

    // Declared first and so destroyed last: the folder with the volumes' files outlasts the
    // fixture's hold on the project.
    QTemporaryDir m_dir;
    std::shared_ptr<SVCW_SharedData> m_project;
    std::vector<int> m_codes;
};

// The time is an integer within what both compared volumes reach (500 ms
// without volumes), written back into the field.
// At the size its window opens with, the comparison column shows its patch
// label whole.
TEST_F(TimeSlicePanel, ComparisonPatchLabelShowsWhole)
{
    auto panel = std::make_unique<SVCW_TimeSliceWidget>(m_project);
    panel->setMinimumSize(900, 700);
    // setChecked() does not emit clicked(), unlike the click() used in compare(), so the handler
    // for the number of columns is called directly.
    panel->m_check_comparison->setChecked(true);
    panel->handle_num_plots();
    panel->show();
    // Lets the pending show and layout events run; the widths read below would otherwise not be
    // those of the laid out window.
    QApplication::processEvents();
    QLabel* patch = nullptr;
    for (QLabel* l : panel->findChildren<QLabel*>())
        if (l->text() == "Cross correlation patch") patch = l;
    ASSERT_TRUE(patch);
    EXPECT_TRUE(patch->isVisible());
    // A label narrower than its text's advance would be cut off.
    EXPECT_GE(patch->width(), patch->fontMetrics().horizontalAdvance(patch->text()));
    panel->hide();
}

TEST_F(TimeSlicePanel, TimeIsClampedToTheShorterVolume)
{
    {
        // The inner block ends this panel's life before the project gets volumes below.
        auto panel = open();
        struct Case {
            const char* typed;
            const char* read;
        };
        // "abc" follows "5000", which left 500 in the field, so the expected 100 shows that
        // unreadable text gives a fixed default and not the last good time.
        for (const Case c : {Case{"5000", "500"}, Case{"abc", "100"}, Case{"-4", "0"}, Case{"250", "250"}}) {
            panel->m_edit_time->setText(c.typed);
            panel->read_time();
            EXPECT_EQ(panel->m_edit_time->text(), c.read) << c.typed;
        }
    }
    // Volumes of 1000 samples at 4 ms and 1500 at 2 ms: 3000 ms.
    auto grid = std::make_shared<Grid3D>();
    testing::internal::CaptureStdout();
    // Three corner points define the grid: inline 1, crossline 1 at (0, 0), inline 3 at x = 50 and
    // crossline 4 at y = 75. That makes 3 by 4 bins with a spacing of 50 / 2 = 75 / 3 = 25.
    grid->importCSV(3, {1, 3, 1}, {1, 1, 4}, {0, 50, 0}, {0, 0, 75});
    testing::internal::GetCapturedStdout();
    m_project->m_grid = grid;
    for (const auto& [count, interval] : {std::pair<int32_t, double>{1000, 4.0}, {1500, 2.0}}) {
        // Entry i of these four lists describes volume i, so they have to grow together.
        m_project->m_volumeEnabled.push_back(true);
        m_project->m_segyFiles.push_back(std::make_shared<Segy>());
        m_project->m_dictionaries.push_back(stackDictionary());
        m_project->m_volumes.push_back(std::make_shared<SimpleVolume>(grid, 0.0, count, interval));
    }
    auto panel = open();
    // Reach is sample count times interval: 1000 x 4 = 4000 and 1500 x 2 = 3000, of which the
    // smaller counts. The last sample of the second volume lies at 2998, but the limit is 3000.
    EXPECT_DOUBLE_EQ(panel->maximum_time(), 3000.0);
    EXPECT_EQ(panel->m_slider_time->maximum(), 3000);
    typeTime(*panel, "5000");
    EXPECT_EQ(panel->m_edit_time->text(), "3000");
    EXPECT_EQ(panel->m_slider_time->value(), 3000);
}

// A new panel shows the first volume in both columns; a shift moves one
// slice only; every column keeps its own array name.
TEST_F(TimeSlicePanel, SlicesFollowTimeAndShift)
{
    add("A", {});
    ComparisonStack b;
    b.scale = 0.5;
    add("B", b);
    auto panel = open();
    ASSERT_EQ(panel->m_entries.size(), 3u);
    // Both columns start on the same volume and write their slices to the same grid, so a shared
    // array name would let one column overwrite the other.
    EXPECT_EQ(panel->m_entries[0]->m_name, "100001");
    EXPECT_EQ(panel->m_entries[1]->m_name, "100002");
    EXPECT_EQ(panel->m_entries[2]->m_name, "100003");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(panel->m_entries[size_t(i)]->m_combo->count(), 2);
        EXPECT_EQ(panel->m_entries[size_t(i)]->m_combo->currentIndex(), 0);
    }
    // The patch sizes are odd, so a patch has a middle bin. With index k standing for 2k + 3 bins,
    // the ends are 3 and 2 x 18 + 3 = 39.
    EXPECT_EQ(panel->m_combo_patch->count(), 19);
    EXPECT_EQ(panel->m_combo_patch->itemText(0), "3 by 3 bins");
    EXPECT_EQ(panel->m_combo_patch->itemText(18), "39 by 39 bins");
    EXPECT_EQ(panel->m_plots->m_visible_count, 2);

    panel->m_entries[1]->m_combo->setCurrentIndex(1);
    // The shift is added to the typed time for its own column: 120 + 8 = 128 on the left, a plain
    // 120 on the right.
    panel->m_entries[0]->m_shift->setValue(8);
    typeTime(*panel, "120");
    EXPECT_EQ(panel->m_entries[0]->m_label->text(), "<font color=red>Selected time 128</font>");
    EXPECT_EQ(panel->m_entries[1]->m_label->text(), "<font color=red>Selected time 120</font>");
    const auto& a = *m_project->m_volumes[0];
    const auto& bv = *m_project->m_volumes[1];
    // Bin (2, 3) is index (1, 2); the 16-bit store keeps about 4 digits.
    const float expectedA = comparisonSample(2, 3, 128.0), expectedB = 0.5f * comparisonSample(2, 3, 120.0);
    EXPECT_NEAR(a.m_grid->m_mapArrayFloat2D.at("100001")->get(1, 2), expectedA, 1e-3);
    EXPECT_NEAR(bv.m_grid->m_mapArrayFloat2D.at("100002")->get(1, 2), expectedB, 1e-3);
    // The plot must hold one cell map, drawn from this column's own array and masked by the grid's
    // valid bins.
    auto cells = bases<PR_Grid3D>(panel->m_entries[0]->m_plot);
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0]->m_valuesName, "100001");
    EXPECT_TRUE(cells[0]->m_symmetric);
    EXPECT_EQ(cells[0]->m_maskName, Hdr::Valid);
}

// A slice against itself: difference 0 and correlation 1 in every bin; the
// comparison grid is a copy, so the volume's "Valid" stays as it was.
TEST_F(TimeSlicePanel, IdenticalSlicesCompareToZeroDifferenceAndFullCorrelation)
{
    // With a single volume in the project both columns show it, so no list has to be changed.
    add("A", {});
    auto panel = open();
    typeTime(*panel, "100");
    compare(*panel, 0);
    EXPECT_EQ(panel->m_plots->m_visible_count, 3);
    auto grid = comparison(*panel);
    ASSERT_TRUE(grid);
    EXPECT_NE(grid, m_project->m_volumes[0]->m_grid);
    const auto analysis = grid->m_mapArrayFloat2D.at("analysis");
    const auto valid = grid->m_mapArrayBool2D.at(Hdr::Valid);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) {
            EXPECT_TRUE(valid->get(i, j));
            EXPECT_NEAR(analysis->get(i, j), 0.0f, 1e-6) << i << " " << j;
        }
    // Unchecks the box, since the click inside the next compare() would otherwise turn the
    // comparison off.
    panel->m_check_comparison->click();
    compare(*panel, 1);
    // Fetched again, so the check does not depend on the second comparison keeping the same grid
    // object.
    grid = comparison(*panel);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(grid->m_mapArrayFloat2D.at("analysis")->get(i, j), 1.0f, 1e-6);
    // The second comparison must replace the first map, not draw a further one over it.
    EXPECT_EQ(bases<PR_Grid3D>(panel->m_entries[2]->m_plot).size(), 1u);
    grab(*panel, "timeslice_panel", 1500, 600);
}

// Volumes of one project may start at different lines: the slices pair by
// inline and crossline numbers, over the bins both hold.
TEST_F(TimeSlicePanel, SlicesPairByLineNumbers)
{
    add("A", {});
    ComparisonStack later;
    // Inline 1 exists in A alone, so A's row 1 (inline 2) belongs with row 0 of A2. Samples depend
    // on the line numbers, and pairing by array index would set inline 1 against inline 2 and
    // leave a difference.
    later.firstInline = 2;
    add("A2", later);
    auto panel = open();
    panel->m_entries[1]->m_combo->setCurrentIndex(1);
    typeTime(*panel, "100");
    compare(*panel, 0);
    auto grid = comparison(*panel);
    ASSERT_TRUE(grid);
    const auto analysis = grid->m_mapArrayFloat2D.at("analysis");
    const auto valid = grid->m_mapArrayBool2D.at(Hdr::Valid);
    for (int j = 0; j < 4; ++j) {
        // The result keeps A's shape: a row without a partner stays in the grid and is marked
        // invalid.
        EXPECT_FALSE(valid->get(0, j)) << "inline 1 is not in the second volume";
        for (int i = 1; i < 3; ++i) {
            EXPECT_TRUE(valid->get(i, j));
            EXPECT_NEAR(analysis->get(i, j), 0.0f, 1e-4) << i << " " << j;
        }
    }
}

// Slice B without spread (a quiet time of B, all zero): the difference is
// A's deviation from its mean, not a map of NaN.
TEST_F(TimeSlicePanel, FlatSliceGivesTheDeviationOfTheOther)
{
    add("A", {});
    add("B", {});
    auto panel = open();
    panel->m_entries[1]->m_combo->setCurrentIndex(1);
    // These are the arrays the comparison reads, so values written through the pointers stand in
    // for loaded slices.
    auto a = m_project->m_volumes[0]->m_grid->array_float(panel->m_entries[0]->m_name, 0.0f);
    auto b = m_project->m_volumes[1]->m_grid->array_float(panel->m_entries[1]->m_name, 0.0f);
    double sum = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) {
            a->set(i, j, float(i * 4 + j));
            sum += i * 4 + j;
            b->set(i, j, 0.0f);
        }
    testing::internal::CaptureStdout();
    // Called directly and not through compare(), whose load_plots() call could put the volumes'
    // own slices back over the values set above.
    panel->compare_diff();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("SVCW_TimeSliceWidget::compare_diff()  avg1 "), std::string::npos);
    // B's mean absolute deviation is 0 and cannot be divided by, so the factor applied to B falls
    // back to 1.
    EXPECT_NE(printed.find(" scalar 1\n"), std::string::npos) << printed;
    const auto analysis = comparison(*panel)->m_mapArrayFloat2D.at("analysis");
    // The values 0 to 11 add up to 66, so the mean is about 5.5 and the map runs from -5.5 to 5.5.
    // The small addend matches the start value of the comparison's bin count.
    const double mean = sum / (12 + 0.00001);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(analysis->get(i, j), float(i * 4 + j - mean), 1e-4);
}

// The difference map against the plain sums, bit for bit, over every cell of
// the comparison grid: slices of a few bins and of many (shared out over the
// worker pool), B starting at other lines, invalid bins in both. Redrawing
// clears the bins no longer valid, and a slice A of other lines gets a map
// of its own lengths.
TEST_F(TimeSlicePanel, DifferenceMapMatchesPlainSums)
{
    struct Case {
        int32_t inlines, crosslines, laterInlines, laterCrosslines;
    };
    for (const Case c : {Case{3, 4, 1, 0}, Case{320, 240, 2, 3}}) {
        SCOPED_TRACE(c.inlines);
        // Each case needs grids of its own size, so it builds a project apart from the fixture's.
        auto project = std::make_shared<SVCW_SharedData>();
        // A, B (later lines) and C (A's first line, more inlines).
        const std::vector<std::array<int32_t, 3>> shapes = {
            {1, 1, c.inlines}, {1 + c.laterInlines, 1 + c.laterCrosslines, c.inlines}, {1, 1, c.inlines + 5}};
        for (const auto& [il, xl, n] : shapes) {
            auto grid = std::make_shared<Grid3D>();
            testing::internal::CaptureStdout();
            grid->importCSV(3, {il, il + n - 1, il}, {xl, xl, xl + c.crosslines - 1},
                            {0, 25.0 * (n - 1), 0}, {0, 0, 25.0 * (c.crosslines - 1)});
            testing::internal::GetCapturedStdout();
            project->m_volumeEnabled.push_back(true);
            project->m_segyFiles.push_back(std::make_shared<Segy>());
            project->m_dictionaries.push_back(stackDictionary());
            project->m_volumes.push_back(std::make_shared<SimpleVolume>(grid, 0.0, 10, 4.0));
        }
        project->m_grid = project->m_volumes[0]->m_grid;
        SVCW_TimeSliceWidget panel(project);
        // Writes one column's slice and the valid flags straight into a volume's grid. The seed
        // changes both the values and which bins are invalid, about one in eleven.
        const auto slice = [&](int entry, int volume, int32_t seed) {
            Grid3D& g = *project->m_volumes[size_t(volume)]->m_grid;
            auto values = g.array_float(panel.m_entries[size_t(entry)]->m_name, 0.0f);
            auto valid = g.array_bool(Hdr::Valid, false);
            for (int32_t i = 0; i < g.inlineCount(); ++i)
                for (int32_t j = 0; j < g.crosslineCount(); ++j) {
                    values->set(i, j, std::sin(0.37f * float(i * 13 + j * 7 + seed)) * 50.0f + float(seed));
                    valid->set(i, j, (i * 7 + j * 5 + seed) % 11 != 0);
                }
        };
        const auto expectPlainDifference = [&](int va, int vb) {
            panel.m_entries[0]->m_combo->setCurrentIndex(va);
            panel.m_entries[1]->m_combo->setCurrentIndex(vb);
            testing::internal::CaptureStdout();
            panel.compare_diff();
            testing::internal::GetCapturedStdout();
            Grid3D& ga = *project->m_volumes[size_t(va)]->m_grid;
            Grid3D& gb = *project->m_volumes[size_t(vb)]->m_grid;
            // Read after the comparison ran, so the expected sums start from the same arrays. An
            // array's name belongs to the column, its grid to the chosen volume.
            const auto a = ga.array_float(panel.m_entries[0]->m_name, 0.0f);
            const auto b = gb.array_float(panel.m_entries[1]->m_name, 0.0f);
            const auto ma = ga.array_bool(Hdr::Valid, false), mb = gb.array_bool(Hdr::Valid, false);
            // Rows r0 up to but not including r1 are common to both, and row r of the first grid
            // meets row r + dr of the second. For A and B of the large case, A's row 2 (inline 3)
            // meets B's row 0, so dr is -2 and, by crosslines, dc is -3.
            const SVCW_SlicePairing p = SVCW_TimeSliceWidget::pairing(ga, gb);
            // The counts start just above 0, so an overlap without valid bins gives an average of
            // 0 and not 0 / 0. Each slice counts its own valid bins, even where the other slice is
            // invalid.
            double k1 = 0.00001, k2 = 0.00001, sum1 = 0.0, sum2 = 0.0, d1 = 0.0, d2 = 0.0;
            for (int32_t r = p.r0; r < p.r1; ++r)
                for (int32_t q = p.c0; q < p.c1; ++q) {
                    if (ma->get(r, q)) k1 += 1.0, sum1 += a->get(r, q);
                    if (mb->get(r + p.dr, q + p.dc)) k2 += 1.0, sum2 += b->get(r + p.dr, q + p.dc);
                }
            const double avg1 = sum1 / k1, avg2 = sum2 / k2;
            for (int32_t r = p.r0; r < p.r1; ++r)
                for (int32_t q = p.c0; q < p.c1; ++q) {
                    if (ma->get(r, q)) d1 += std::fabs(a->get(r, q) - avg1);
                    if (mb->get(r + p.dr, q + p.dc)) d2 += std::fabs(b->get(r + p.dr, q + p.dc) - avg2);
                }
            // Brings B to A's spread: if B were half of A, the ratio of the mean deviations would
            // be 2.
            const float scalar = static_cast<float>(d2 > 0.0 ? (d1 / k1) / (d2 / k2) : 1.0);
            const auto grid = comparison(panel);
            ASSERT_TRUE(grid);
            ASSERT_EQ(grid->inlineCount(), ga.inlineCount());
            ASSERT_EQ(grid->crosslineCount(), ga.crosslineCount());
            const auto analysis = grid->m_mapArrayFloat2D.at("analysis");
            const auto valid = grid->m_mapArrayBool2D.at(Hdr::Valid);
            int64_t wrong = 0, shown = 0;
            for (int32_t r = 0; r < ga.inlineCount(); ++r)
                for (int32_t q = 0; q < ga.crosslineCount(); ++q) {
                    const bool both = r >= p.r0 && r < p.r1 && q >= p.c0 && q < p.c1 && ma->get(r, q) &&
                                      mb->get(r + p.dr, q + p.dc);
                    // Each deviation is rounded to float before the scaling and the subtraction.
                    // Doing the whole sum in double could change the last bit and fail the
                    // comparison below.
                    const float expected = both ? static_cast<float>(a->get(r, q) - avg1) -
                                                      static_cast<float>(b->get(r + p.dr, q + p.dc) - avg2) * scalar
                                                : 0.0f;
                    shown += both;
                    // Compares bit patterns, so even -0 in place of 0 counts as wrong. Every
                    // mismatch is counted, but the first five alone are printed.
                    if ((valid->get(r, q) != both || std::memcmp(&analysis->m_data[r][q], &expected, 4) != 0) &&
                        ++wrong <= 5)
                        ADD_FAILURE() << r << " " << q << ": " << analysis->m_data[r][q] << " for " << expected;
                }
            EXPECT_EQ(wrong, 0);
            // Without this, a pairing with no common valid bins would pass with an empty map.
            EXPECT_GT(shown, 0);
        };
        slice(0, 0, 1);
        slice(1, 1, 2);
        expectPlainDifference(0, 1);
        // Bin (2, 1) of the small case gives 20 % 11 = 9 with seed 1 but 22 % 11 = 0 with seed 3.
        // It is shown in the first map and must return to 0 and invalid in the second.
        slice(0, 0, 3);  // other bins invalid
        expectPlainDifference(0, 1);
        // C has five inlines more than A, so a comparison grid kept from the calls before would be
        // too short.
        slice(0, 2, 4);
        expectPlainDifference(2, 1);
    }
}

// Cursor moves from other panels carry their time into the field with
// "Moves"; moves on a slice set the project's cursor with the slice time,
// clicks select a bin.
TEST_F(TimeSlicePanel, CursorAndSelection)
{
    add("A", {});
    auto panel = open();
    typeTime(*panel, "100");
    m_project->m_cursor.time = 123.6f;
    m_project->m_cursor.timeValid = true;
    // Code 2 announces a cursor move and code 3, expected at the end, a new selection.
    panel->handle_message(2);
    EXPECT_EQ(panel->m_edit_time->text(), "100") << "without Moves";
    panel->m_check_moves->setChecked(true);
    panel->handle_message(2);
    // 123.6 is rounded to the nearest whole millisecond, not cut to 123.
    EXPECT_EQ(panel->m_edit_time->text(), "124");
    m_project->m_cursor.timeValid = false;
    m_project->m_cursor.time = 300.0f;
    // A cursor without a valid time leaves the field alone, whatever its time member holds.
    panel->handle_message(2);
    EXPECT_EQ(panel->m_edit_time->text(), "124");

    const Grid3D& g = *m_project->m_grid;
    m_codes.clear();
    panel->m_mapMouseMove->WorldX = g.cdpX(2, 3);
    panel->m_mapMouseMove->WorldY = g.cdpY(2, 3);
    panel->handleMapMouseMove(panel->m_mapMouseMove.get());
    EXPECT_EQ(m_project->m_cursor.inlineNumber, 2);
    EXPECT_EQ(m_project->m_cursor.crosslineNumber, 3);
    // The slice's time replaces the 300 left in the cursor above and makes the cursor's time valid
    // again.
    EXPECT_FLOAT_EQ(m_project->m_cursor.time, 124.0f);
    EXPECT_TRUE(m_project->m_cursor.timeValid);
    panel->m_mapLeftClick->WorldX = g.cdpX(3, 1);
    panel->m_mapLeftClick->WorldY = g.cdpY(3, 1);
    panel->handleMapLeftClick(panel->m_mapLeftClick.get());
    EXPECT_EQ(m_project->m_selection.inlineNumber, 3);
    EXPECT_EQ(m_project->m_selection.crosslineNumber, 1);
    // A click on a map fixes a bin but no time.
    EXPECT_FALSE(m_project->m_selection.timeValid);
    // One message for the move and one for the click, in that order, with none repeated.
    EXPECT_EQ(m_codes, (std::vector<int>{2, 3}));
}

}  // namespace
}  // namespace Tarnwick::Test

namespace Tarnwick::Test {
namespace {

// The summed-area form of the windowed correlation gives the direct sums'
// result: the same cells, values within 1e-9, with invalid cells, zero
// patches and a shifted pairing.
TEST(TimeSliceCorrelation, SummedTablesMatchDirectSums)
{
    const int32_t n1 = 30, n2 = 40;
    // B has three rows more because the pairing below adds 3 to the row: the last paired row, 27,
    // reads row 30 of B.
    Array_Float_2D a(n1, n2), b(n1 + 3, n2);
    Array_Bool_2D va(n1, n2), vb(n1 + 3, n2);
    uint32_t seed = 12345;
    const auto next = [&seed] {
        // Unsigned arithmetic wraps around, and the fixed seed gives the same data in each run.
        // The upper 24 bits divided by 2^24 give a number from 0 up to but not including 1.
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / double(1 << 24);
    };
    for (int32_t i = 0; i < n1 + 3; ++i)
        for (int32_t j = 0; j < n2; ++j) {
            // With the row shift of 3, A's rows 0 to 2 meet B's rows 3 to 5, so patches inside
            // that corner are zero in both slices and have no spread to divide by.
            const bool quiet = i < 6 && j < 6;
            if (i < n1) {
                a.set(i, j, quiet ? 0.0f : float(next() * 2000.0 - 1000.0));
                va.set(i, j, next() > 0.1);
            }
            b.set(i, j, quiet ? 0.0f : float(next() * 2.0 - 1.0));
            vb.set(i, j, next() > 0.15);
        }
    SVCW_SlicePairing p;
    p.r0 = 0;
    p.r1 = n1 - 2;
    p.c0 = 1;
    p.c1 = n2;
    p.dr = 3;
    p.dc = 0;
    for (int32_t w : {1, 4, 19}) {
        SCOPED_TRACE(w);
        std::vector<double> direct, summed;
        std::vector<uint8_t> okDirect, okSummed;
        // The flag before the outputs chooses the method: false adds up each patch directly, true
        // uses the summed tables.
        SVCW_TimeSliceWidget::windowed_correlation(a, va, b, vb, p, w, false, direct, okDirect);
        SVCW_TimeSliceWidget::windowed_correlation(a, va, b, vb, p, w, true, summed, okSummed);
        // Compared first, and fatal, because the loop below relies on equal lengths and on one set
        // of flags for both results.
        ASSERT_EQ(okDirect, okSummed);
        int shown = 0;
        for (size_t k = 0; k < direct.size(); ++k) {
            if (!okDirect[k]) continue;
            ++shown;
            // The tolerance is absolute for values up to 1 and relative above that.
            EXPECT_NEAR(summed[k], direct[k], 1e-9 * std::max(1.0, std::fabs(direct[k]))) << k;
        }
        // The pairing spans 28 x 39 = 1092 cells, of which roughly three quarters are valid in
        // both slices.
        EXPECT_GT(shown, 500);
    }
}

}  // namespace
}  // namespace Tarnwick::Test
