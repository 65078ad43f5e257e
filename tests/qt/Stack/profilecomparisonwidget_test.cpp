/*
 * Drives a ProfileComparisonWidget without a user: the tests set its edits and combos, send it a
 * line through ipc_line and feed it mouse events, then read back what its four plot rows hold.
 * Models are written into the merge's folders first and opened through the merge. The shared
 * pointers a test keeps are what make them count as open, so they must be held before the window
 * lists its models. Expected travel times are worked out from constant velocities, which keeps
 * them exact.
 */
#include "qt/Stack/profilecomparisonwidget.h"

#include "data/AANS/aans_model.h"
#include "data/Shared/array_velmora.h"
#include "data/VNS/tomovns.h"
#include "data/Shared/velmora.h"
#include "qt/Graphics/pr_array2d.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/qt/Stack/profile_testing.h"
#include "tests/tools/setup_saves.h"

#include <QLineEdit>
#include <QRadioButton>

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

std::vector<std::string> items(ComboStringList* combo)
{
    std::vector<std::string> names;
    for (int i = 0; i < combo->count(); ++i) names.push_back(combo->itemText(i).toStdString());
    return names;
}

// Shots and stations every 100 along y = 0, the highest at 1234.6.
std::vector<Point> along(double offset)
{
    std::vector<Point> points;
    for (int i = 0; i <= 10; ++i) points.push_back({offset + 100.0 * i, 0.0, i == 4 ? 1234.6 : 1000.0});
    return points;
}

// Stations lie 50 further along the line than the shots, so the two sets do not coincide. The
// merge and its temporary data root live as long as this object; declare it before the window so
// that it outlives it.
struct Comparison {
    Comparison() : m(along(0), along(50)) {}
    // Captures stdout itself, and googletest allows one capture at a time, so it must not be
    // called between a CaptureStdout and its GetCapturedStdout.
    std::unique_ptr<ProfileComparisonWidget> open()
    {
        testing::internal::CaptureStdout();
        auto w = std::make_unique<ProfileComparisonWidget>(m.m_merge);
        testing::internal::GetCapturedStdout();
        return w;
    }
    // The y values of each point list drawn in the travel-time row.
    std::vector<std::vector<double>> times(ProfileComparisonWidget& w)
    {
        // Row 3 is the travel-time plot. It holds one point list per model, or a single list when
        // the difference is shown, so the size of the result tells the two forms apart.
        std::vector<std::vector<double>> out;
        for (PR_Points* p : drawn<PR_Points>(w.m_plots->m_rows[3]->m_plot->m_image->m_baseList)) out.push_back(p->m_y);
        return out;
    }
    ProfileMerge m;
};

}  // namespace

TEST(ProfileComparison, EditsStartFromTheMergeAndAreClamped)
{
    Comparison c;
    auto w = c.open();
    // The highest point, 1234.6, is shown as the whole number 1235, and the lower edit starts 2000
    // below that: 1235 - 2000 = -765.
    EXPECT_EQ(w->m_editMaxElevation->text(), "1235");
    EXPECT_EQ(w->m_editMinElevation->text(), "-765");
    EXPECT_TRUE(w->m_radioDepth->isChecked());
    EXPECT_FALSE(w->m_editMaxElevation->isEnabled());
    EXPECT_TRUE(w->m_editMaxDepth->isEnabled());

    struct Case {
        QLineEdit* edit;
        const char* typed;
        const char* after;
    };
    // Numbers out of range move to the nearer bound, while text that is no number gives a fixed
    // value. The cases share one window: "x" follows a 20 in the same edit and gives 200, so the
    // fallback is not the last good value.
    const Case cases[] = {
        {w->m_editPointsX, "5", "20"},         {w->m_editPointsZ, "5000", "2000"},
        {w->m_editPointsX, "x", "200"},        {w->m_editMaxDepth, "1", "10"},
        {w->m_editMaxElevation, "-5000", "-1000"}, {w->m_editMinElevation, "abc", "500"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed);
        k.edit->setText(k.typed);
        w->reload();
        EXPECT_EQ(k.edit->text().toStdString(), k.after);
    }
    // Without a line nothing is drawn and nothing is said.
    EXPECT_TRUE(drawn<PR_Array2D>(w->m_plots->m_rows[0]->m_plot->m_image->m_baseList).empty());
}

TEST(ProfileComparison, ListsTheOpenModelsByKind)
{
    Comparison c;
    c.m.delayTime("C", {{"Velocity_0", {2000}}}, {{"Velocity_0", {2000}}});
    const RootPath vnsFolder = VelmoraAppData::root_path_of(c.m.m_folder + "/VNS/A");
    VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(vnsFolder));
    testing::internal::CaptureStdout();
    auto depths = std::make_shared<Array_Float_1D>(4);
    for (int i = 0; i < 4; ++i) depths->set(i, 10.0f * static_cast<float>(i));
    TomoVNS(false, vnsFolder, "A", c.m.m_merge->shot_table(), c.m.m_merge->station_table(),
            c.m.m_merge->model_grid(), depths, "", false, RootPath());
    AANS_Model(c.m.m_merge, "B", c.m.m_merge->shot_table(), c.m.m_merge->station_table(), c.m.m_merge->model_grid(),
               11, 100.0, 10.0, false, RootPath());
    // The models made above were temporaries that left their folders behind. These pointers open
    // them again from the merge and keep them open until held is emptied.
    auto held = std::make_tuple(c.m.m_merge->delayTime_get("C", false), c.m.m_merge->aans_get("B", false),
                                c.m.m_merge->vns_get("A", false));
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(std::get<0>(held) && std::get<1>(held) && std::get<2>(held));
    ScriptedAskScope scope;
    auto w = c.open();
    // Kinds come in a fixed order; sorting the labels by alphabet would put AANS first.
    const std::vector<std::string> names = {"VNS  -  A", "AANS  -  B", "DelayTime  -  C"};
    EXPECT_EQ(items(w->m_comboModel1), names);
    EXPECT_EQ(items(w->m_comboModel2), names);
    EXPECT_EQ(c.m.m_merge->models_list().size(), 3u);

    // Models nobody holds any more leave the list on the next reload; the
    // window itself holds the two it compares (both "VNS  -  A").
    held = {};
    w->ipc_line(0, 0, 1000, 0);
    EXPECT_TRUE(scope.ask->boxes().empty());
    w->reload_model_list();
    EXPECT_EQ(items(w->m_comboModel1), (std::vector<std::string>{"VNS  -  A"}));
    // Closing the window drops the last owners, so the merge has no open model left and the next
    // window finds none to list.
    w.reset();
    EXPECT_TRUE(c.m.m_merge->models_open().empty());
    w = c.open();
    w->ipc_line(0, 0, 1000, 0);
    EXPECT_TRUE(items(w->m_comboModel1).empty());
    EXPECT_EQ(scope.ask->boxes(), (std::vector<std::string>{" / No models currently open"}));
}

TEST(ProfileComparison, TravelTimesOfTwoConstantModelsDownToThePickedDepth)
{
    Comparison c;
    c.m.delayTime("A", {{"Velocity_0", {2000}}}, {{"Velocity_0", {2000}}});
    c.m.delayTime("B", {{"Velocity_0", {2500}}}, {{"Velocity_0", {2500}}});
    testing::internal::CaptureStdout();
    auto a = c.m.m_merge->delayTime_get("A", false);
    auto b = c.m.m_merge->delayTime_get("B", false);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(a && b);
    ScriptedAskScope scope;
    auto w = c.open();
    ASSERT_EQ(items(w->m_comboModel1), (std::vector<std::string>{"DelayTime  -  A", "DelayTime  -  B"}));
    w->m_editMaxDepth->setText("2000");
    w->m_editPointsZ->setText("100");
    w->m_comboModel2->setCurrentIndex(1);
    w->ipc_line(0, 0, 1000, 0);
    // Depth form: 2000 over 100 points gives 20 per level, and the line of 1000 over 300 columns
    // gives the spacing below. Both divide by the count, not by the count less one.
    EXPECT_DOUBLE_EQ(w->m_dz, 20.0);
    EXPECT_DOUBLE_EQ(w->m_dx, 1000.0 / 300);
    EXPECT_EQ(w->m_plots->label(0)->text().contains("DelayTime ---- A"), true);
    EXPECT_EQ(w->m_plots->label(2)->text().contains("Model #1 minus Model #2"), true);
    ASSERT_EQ(drawn<PR_Array2D>(w->m_plots->m_rows[2]->m_plot->m_image->m_baseList).size(), 1u);
    EXPECT_TRUE(drawn<PR_Array2D>(w->m_plots->m_rows[2]->m_plot->m_image->m_baseList)[0]->m_symmetric);
    // Model 1 minus model 2 in velocity: 2000 - 2500 = -500.
    EXPECT_FLOAT_EQ(w->m_difference.values->get(7, 30), -500.0f);

    // The picked depth starts at 0: the ground level alone.
    auto t = c.times(*w);
    // One level of 20 is counted even at depth 0. Times are one way and scaled by 1000: 20 / 2000
    // * 1000 = 10 and 20 / 2500 * 1000 = 8.
    ASSERT_EQ(t.size(), 2u);
    ASSERT_EQ(t[0].size(), 300u);
    EXPECT_DOUBLE_EQ(t[0][0], 10.0);
    EXPECT_DOUBLE_EQ(t[1][0], 8.0);

    // A move over the sections picks depth 980: levels 0..49.
    w->m_mouseMoveUIH->WorldY = 980;
    w->handleMoveUIH(w->m_mouseMoveUIH.get());
    t = c.times(*w);
    ASSERT_EQ(t.size(), 2u);
    // Depth 980 falls on level 980 / 20 = 49, which is included: 50 levels of 20 make 1000, hence
    // 500 and 400.
    for (double v : t[0]) EXPECT_DOUBLE_EQ(v, 500.0);
    for (double v : t[1]) EXPECT_DOUBLE_EQ(v, 400.0);
    EXPECT_EQ(w->m_plots->label(3)->text().contains("Vertical travel times to depth 980.000000"), true);
    grab(*w, "profilecomparison");

    // The picked depth survives the change of form, so the single list is 500 - 400 = 100 without
    // another mouse move.
    w->m_radioDifference->click();
    t = c.times(*w);
    ASSERT_EQ(t.size(), 1u);
    for (double v : t[0]) EXPECT_DOUBLE_EQ(v, 100.0);
    EXPECT_EQ(w->m_plots->label(3)->text().contains("Vertical travel time difference to depth 980.000000"), true);

    // Clicks count only with "Compute times on mouse click"; beyond the grid
    // every level counts.
    w->m_mouseClickUIH->WorldY = 1e6;
    // Times still follow the mouse move here, so this click must leave the picked depth alone. The
    // same event is sent again once the click button is chosen.
    w->handleClickUIH(w->m_mouseClickUIH.get());
    EXPECT_DOUBLE_EQ(w->m_pickedDepth, 980.0);
    w->m_radioClick->click();
    w->handleClickUIH(w->m_mouseClickUIH.get());
    t = c.times(*w);
    ASSERT_EQ(t.size(), 1u);
    ASSERT_FALSE(t[0].empty());
    // All 100 levels count, 2000 in depth: 1000 for the first model and 800 for the second.
    EXPECT_DOUBLE_EQ(t[0][0], 1000.0 - 800.0);

    // The same model twice: no difference.
    w->m_comboModel2->setCurrentIndex(0);
    // The combo's signal is raised by hand after the index is set, as a user's choice would do, so
    // that the window compares again.
    Q_EMIT w->m_comboModel2->currentChanged();
    t = c.times(*w);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].size(), 300u);
    for (double v : t[0]) EXPECT_DOUBLE_EQ(v, 0.0);
    EXPECT_TRUE(scope.ask->boxes().empty());
}

TEST(ProfileComparison, ElevationFormCountsOnlyCellsBelowTheGroundOfBoth)
{
    Comparison c;
    c.m.delayTime("A", {{"Velocity_0", {2000}}}, {{"Velocity_0", {2000}}});
    testing::internal::CaptureStdout();
    auto a = c.m.m_merge->delayTime_get("A", false);
    testing::internal::GetCapturedStdout();
    ScriptedAskScope scope;
    auto w = c.open();
    w->m_radioElevation->click();
    w->m_editMaxElevation->setText("1100");
    w->m_editMinElevation->setText("1001");
    w->m_editPointsZ->setText("100");
    w->ipc_line(0, 0, 1000, 0);
    // Elevation form: 100 levels from 1001 to 1100 with both ends included are 99 / 99 = 1 apart,
    // unlike the depth form, where the range is divided by the count.
    EXPECT_DOUBLE_EQ(w->m_dz, 1.0);
    EXPECT_TRUE(w->m_editMaxElevation->isEnabled());
    EXPECT_FALSE(w->m_editMaxDepth->isEnabled());
    // Picked elevation 0 lies below the grid: all levels, of which those
    // above the ground (1000 away from the high point) are left out.
    w->m_mouseMoveUIH->WorldY = 0;
    w->handleMoveUIH(w->m_mouseMoveUIH.get());
    const auto t = c.times(*w);
    ASSERT_EQ(t.size(), 2u);
    // The expected time comes from the window's own cell mask in column 0. A counted cell is 1
    // high and adds 1 * 1000 / 2000 = 0.5, so 10 cells would give 5. Both combos stand on the one
    // open model, so one mask serves for both.
    int32_t below = 0;
    for (int32_t j = 0; j < w->m_nz; ++j) below += w->m_model1.cells->get(0, j);
    EXPECT_NEAR(t[0][0], below * 1000.0 / 2000.0, 1e-9);
    EXPECT_LT(below, w->m_nz);
    const auto array = drawn<PR_Array2D>(w->m_plots->m_rows[0]->m_plot->m_image->m_baseList);
    ASSERT_EQ(array.size(), 1u);
    ASSERT_TRUE(array[0]->m_cellMask);
    // The drawn mask runs the other way in z than the model's cells: its last row is the model's
    // row 0.
    EXPECT_EQ(array[0]->m_cellMask->get(0, w->m_nz - 1), w->m_model1.cells->get(0, 0));
    EXPECT_EQ(w->m_plots->m_rows[0]->m_viewport2D->m_scaleMethod, 1);
}
