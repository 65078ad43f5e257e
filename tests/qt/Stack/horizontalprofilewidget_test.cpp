/*
 * Tests the widget that draws model columns as curves along a line across a survey, and checks
 * that its sibling profile and stack windows open legibly. A fixture builds a small merge with one
 * delay-time model and a widget on top of it; a test then sets a line, switches rows on and reads
 * the curves back from the two plots. Message boxes are recorded by a scripted scope, so a test
 * can state exactly which prompts appeared. Without a line a reload ends in a prompt instead of
 * curves, which is why most tests send one first.
 */
#include "qt/Stack/horizontalprofilewidget.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/line.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_curves.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/colorpicker.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Stack/locationprofilewidget.h"
#include "qt/Stack/profilecomparisonwidget.h"
#include "qt/Stack/profilemanagerwidget.h"
#include "qt/Stack/stackmanagerwidget.h"
#include "qt/Stack/stackvolumewidget.h"
#include "qt/Stack/stackwidget.h"
#include "qt/Stack/verticalprofilewidget.h"
#include "qt/Stack/verticalprofilewidget_v2.h"
#include "tests/qt/Shared/tab_pages_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/qt/Stack/profile_testing.h"
#include "tests/tools/screenshot_testing.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Shots at (0, 0) and (0, 100) next to the line, two 5000 away; stations
// 5000 away. Model "dt" holds "Statics_A" 10, 20, 0, 0 on the shots and
// "Statics_B" 4 everywhere; model "one" holds a single column.
struct Fixture {
    Fixture()
        : m({{0, 0, 100}, {0, 100, 100}, {5000, 5000, 100}, {-5000, 5000, 100}},
            {{5000, 0, 100}, {5000, 10, 100}, {5000, 20, 100}, {5000, 30, 100}})
    {
        // The value lists may be shorter than the table: {10, 20, 0} leaves the fourth shot at 0
        // and {4} gives 4 to all rows.
        m.delayTime("dt", {{"Statics_A", {10, 20, 0}}, {"Statics_B", {4}}}, {{"Statics_A", {0}}, {"Statics_B", {4}}});
        // Googletest allows one stdout capture at a time, so a test must build its Fixture before
        // it starts a capture of its own.
        testing::internal::CaptureStdout();
        w = std::make_unique<HorizontalProfileWidget>(m.m_merge);
        testing::internal::GetCapturedStdout();
    }
    // Row r on, showing model "dt" column `column`.
    void show(int r, const char* column)
    {
        // The model is not chosen here: the row must already stand on "dt", which the curve test
        // asserts separately.
        w->m_rowKinds[r]->setCurrentIndex(0);
        // A click toggles the box, so a row that is already on must not be clicked again.
        if (!w->m_rowChecks[r]->isChecked()) w->m_rowChecks[r]->click();
        w->m_rowColumns[r]->selectText(column);
        // Emitting the signal by hand runs the connected handlers whether or not selectText
        // changed the selection.
        Q_EMIT w->m_rowColumns[r]->currentChanged();
    }
    // Declared before the widget, so it is built first and destroyed last; the widget is
    // constructed from its merge.
    ProfileMerge m;
    std::unique_ptr<HorizontalProfileWidget> w;
};

}  // namespace

TEST(HorizontalProfile, WithoutALineOnlyAsksForOne)
{
    Fixture f;
    ScriptedAskScope scope;
    f.w->reload();
    EXPECT_EQ(scope.ask->boxes(), (std::vector<std::string>{" / Profile line required"}));
    EXPECT_TRUE(bases<PR_SimpleCurve>(f.w->m_plotProfiles).empty());
}

TEST(HorizontalProfile, EditsAreClampedAndWrittenBack)
{
    Fixture f;
    ScriptedAskScope scope;
    struct Case {
        const char* count;
        const char* scalar;
        const char* countAfter;
        const char* scalarAfter;
    };
    // The count is held to 50..10000 and the scalar to 10..1000, so 20 becomes 50 and 5 becomes
    // 10. Text that is no number falls back to 200 and 100. The "abc" row follows one that left 50
    // in the count field, so its 200 is a real default and not the previous value.
    const Case cases[] = {
        {"20", "100", "50", "100"},     {"abc", "abc", "200", "100"}, {"20000", "5000", "10000", "1000"},
        {"75", "5", "75", "10"},
    };
    // With no line set, reload would raise a prompt and the final check for no boxes would fail.
    f.w->ipc_line(0, 0, 100, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        f.w->m_editPointCount->setText(c.count);
        f.w->m_editScalar->setText(c.scalar);
        f.w->reload();
        EXPECT_EQ(f.w->m_editPointCount->text().toStdString(), c.countAfter);
        EXPECT_EQ(f.w->m_editScalar->text().toStdString(), c.scalarAfter);
    }
    EXPECT_TRUE(scope.ask->boxes().empty());
}

TEST(HorizontalProfile, TwoRowsDrawTheirCurvesAndTheDifference)
{
    Fixture f;
    ScriptedAskScope scope;
    ASSERT_EQ(f.w->m_listStatics->count(), 2);
    // An entry joins kind, model and column with commas; the model's two columns give the two
    // entries.
    EXPECT_EQ(f.w->m_listStatics->item(0)->text(), "DelayTime,dt,Statics_A");
    EXPECT_EQ(f.w->m_rowColors[3]->m_color, QColor(255, 0, 0));
    f.w->ipc_line(0, 0, 100, 0);
    f.show(0, "Statics_A");
    f.show(1, "Statics_B");
    ASSERT_EQ(f.w->m_rowModels[0]->currentText(), "dt");

    const auto curves = bases<PR_SimpleCurve>(f.w->m_plotProfiles);
    ASSERT_EQ(curves.size(), 2u);
    EXPECT_EQ(curves[0]->m_color, QColor(255, 0, 0));
    EXPECT_EQ(curves[1]->m_color, QColor(0, 0, 255));
    EXPECT_EQ(curves[0]->m_lineWidth, 2.0f);
    // This is the default point count, as the test never edits that field.
    ASSERT_EQ(curves[0]->m_y->length, 200u);
    // Weights 1 and 1 / 2 at sample 0: (10 + 10) / 1.5.
    EXPECT_NEAR(curves[0]->m_y->m_data[0], 13.3333, 1e-4);
    // Statics_B is 4 on every shot, so a weighted average gives 4 whatever the weights are.
    EXPECT_NEAR(curves[1]->m_y->m_data[0], 4.0, 1e-9);
    // The samples include both ends of the line, so 200 of them split its length of 100 into 199
    // steps.
    EXPECT_DOUBLE_EQ(curves[0]->m_dx, 100.0 / 199);

    const auto difference = bases<PR_SimpleCurve>(f.w->m_plotDifference);
    ASSERT_EQ(difference.size(), 1u);
    EXPECT_EQ(difference[0]->m_color, QColor(0, 0, 0));
    // Row 0 minus row 1, sample by sample: 13.3333 - 4 = 9.3333 at the start of the line.
    EXPECT_NEAR(difference[0]->m_y->m_data[0], 13.3333 - 4.0, 1e-4);
    const QString title = "<font color=blue>This plot is the first column minus the second</font>";
    EXPECT_EQ(f.w->m_plotDifference->m_topLabel->text(), title);
    EXPECT_EQ(overlays<PR_AxisLines>(f.w->m_plotProfiles).size(), 1u);
    EXPECT_EQ(f.w->m_plotProfiles->m_scaleMethod, 1);
    grab(*f.w, "horizontalprofile");

    // Only row 1: the lower plot stays empty but keeps its title.
    f.w->m_rowChecks[0]->click();
    EXPECT_EQ(bases<PR_SimpleCurve>(f.w->m_plotProfiles).size(), 1u);
    EXPECT_TRUE(bases<PR_SimpleCurve>(f.w->m_plotDifference).empty());
    EXPECT_EQ(f.w->m_plotDifference->m_topLabel->text(), title);
    EXPECT_TRUE(scope.ask->boxes().empty());
}

// A shot moved in another window of the merge moves in the rows' copies too:
// the profile along the line is drawn again without it.
TEST(HorizontalProfile, ProfilesFollowAMoveMadeElsewhere)
{
    Fixture f;
    ScriptedAskScope scope;
    f.w->ipc_line(0, 0, 100, 0);
    f.show(0, "Statics_A");
    ASSERT_EQ(bases<PR_SimpleCurve>(f.w->m_plotProfiles).size(), 1u);
    EXPECT_NEAR(bases<PR_SimpleCurve>(f.w->m_plotProfiles)[0]->m_y->m_data[0], 13.3333, 1e-4);
    testing::internal::CaptureStdout();
    // Shot 1001 is the one at (0, 100) holding 20. Once it is far away, the shot holding 10 alone
    // decides sample 0, so the average drops from 13.3333 to 10.
    ASSERT_TRUE(f.m.m_merge->notify_shot_moved(1001, 9000.0, -9000.0, true));
    testing::internal::GetCapturedStdout();
    // The curves are looked up again because the move redraws the plot; results from before it
    // should not be reused.
    const auto curves = bases<PR_SimpleCurve>(f.w->m_plotProfiles);
    ASSERT_EQ(curves.size(), 1u);
    EXPECT_NEAR(curves[0]->m_y->m_data[0], 10.0, 1e-3);
    // Refreshing the row's copy of the tables must keep the column the user had chosen.
    EXPECT_EQ(f.w->m_rowColumns[0]->currentText(), "Statics_A");
    EXPECT_TRUE(scope.ask->boxes().empty());
}

TEST(HorizontalProfile, RowsWithoutModelsOrColumnsDrawNothing)
{
    Fixture f;
    ScriptedAskScope scope;
    f.w->ipc_line(0, 0, 100, 0);
    // No VNS model folders: the row's choices are emptied.
    f.show(0, "Statics_A");
    // Makes sure there were choices to begin with, so that the zero counts below prove they were
    // removed.
    ASSERT_GT(f.w->m_rowColumns[0]->count(), 0);
    f.w->m_rowKinds[0]->setCurrentIndex(1);
    Q_EMIT f.w->m_rowKinds[0]->currentChanged();
    EXPECT_EQ(f.w->m_rowModels[0]->count(), 0);
    EXPECT_EQ(f.w->m_rowColumns[0]->count(), 0);
    // Row 0 is still checked here; with no column to read it simply adds no curve.
    EXPECT_TRUE(bases<PR_SimpleCurve>(f.w->m_plotProfiles).empty());
    // The merge's own tables are never extended by a row's model column.
    f.show(1, "Statics_A");
    EXPECT_EQ(bases<PR_SimpleCurve>(f.w->m_plotProfiles).size(), 1u);
    EXPECT_FALSE(f.m.m_merge->shot_table()->column_exists("Statics_A"));
    // The model column is added to the row's own copy of the shot table, which keeps rows
    // independent and the shared table unchanged.
    EXPECT_TRUE(f.w->m_rowShotTables[1]->column_exists("Statics_A"));
}

TEST(HorizontalProfile, ADraggedLineReachesEveryProfileWindowOfTheMerge)
{
    Fixture f;
    ScriptedAskScope scope;
    testing::internal::CaptureStdout();
    // A second window on the same merge, there to show that the line travels through the merge and
    // not just within the widget that was dragged.
    ProfileComparisonWidget other(f.m.m_merge);
    testing::internal::GetCapturedStdout();
    f.show(0, "Statics_A");
    EXPECT_EQ(scope.ask->boxes().size(), 2u) << "no line yet";
    // Dropping the prompts raised before the line existed lets the last check list just what the
    // drag itself caused.
    scope.ask->said.clear();

    LineDragUIH& drag = *f.w->m_lineUIH;
    drag.m_startWorldX = 0;
    drag.m_startWorldY = 0;
    drag.m_endWorldX = 100;
    drag.m_endWorldY = 0;
    drag.Dragging = true;  // a move of the drag in progress sends nothing
    f.w->handleLineUIH(&drag);
    // While the drag is in progress the widget does not take over the line either.
    EXPECT_FALSE(f.w->m_line);
    drag.Dragging = false;
    testing::internal::CaptureStdout();
    // The same call with Dragging off counts as the release: the line is stored, announced on
    // stdout and passed to the other window.
    f.w->handleLineUIH(&drag);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("emit_ipc_line "), std::string::npos) << out;

    for (const std::shared_ptr<Line>& line : {f.w->m_line, other.m_line}) {
        ASSERT_TRUE(line);
        EXPECT_EQ(line->x2, 100.0);
        EXPECT_EQ(line->y2, 0.0);
    }
    ASSERT_EQ(f.w->m_lineCollection->m_lines.size(), 1u);
    // The collection holds the very same Line object as the widget, not an equal copy.
    EXPECT_EQ(f.w->m_lineCollection->m_lines[0], f.w->m_line);
    // Row 0 was switched on before there was a line, and its curve now appears with no further
    // call to the row.
    EXPECT_EQ(bases<PR_SimpleCurve>(f.w->m_plotProfiles).size(), 1u);
    // The comparison window has no open model to compare.
    EXPECT_EQ(scope.ask->boxes(), (std::vector<std::string>{" / No models currently open"}));
}

// The profile and stack windows of a merge with a delay-time model, with
// every page of their tabs, are readable on a large and on a small screen.
TEST(ProfileWindows, ReadableOnLargeAndSmallScreens)
{
    Fixture f;
    const auto& merge = f.m.m_merge;
    // Declared after the fixture, so the windows are destroyed while the merge they were built on
    // still exists.
    std::vector<std::unique_ptr<QWidget>> windows;
    testing::internal::CaptureStdout();
    windows.push_back(std::make_unique<LocationProfileWidget>(merge));
    windows.push_back(std::make_unique<VerticalProfileWidget>(merge));
    windows.push_back(std::make_unique<VerticalProfileWidget_V2>(merge));
    windows.push_back(std::make_unique<ProfileComparisonWidget>(merge));
    windows.push_back(std::make_unique<ProfileManagerWidget>(merge, "C"));
    windows.push_back(std::make_unique<StackManagerWidget>(merge));
    windows.push_back(std::make_unique<StackVolumeWidget>(merge));
    windows.push_back(std::make_unique<StackWidget>());
    testing::internal::GetCapturedStdout();
    // The fixture's widget joins the list and f.w is null from here on.
    windows.push_back(std::move(f.w));
    for (auto& w : windows) {
        std::string name = w->metaObject()->className();
        // Cuts the namespace off, so "A::B" becomes "B". With no colon, rfind gives npos and npos
        // + 1 wraps to 0, which keeps the whole name.
        name = name.substr(name.rfind(':') + 1);
        SCOPED_TRACE(name);
        const auto check = [&](const std::string& page) {
            SCOPED_TRACE(page);
            for (const QSize& screen : {kLargeScreen, kSmallScreen}) {
                SCOPED_TRACE(screen.width());
                // Comparing with an empty list, rather than testing for emptiness, makes a failure
                // print the offending parts.
                EXPECT_EQ(unreadableParts(*w, screen), std::vector<std::string>());
            }
            screenshot(*w, (name + "_" + page).c_str(), kSmallScreen.width(), kSmallScreen.height());
        };
        check("start");
        forEachTabPage(*w, [&](std::string path) {
            // Page paths use slashes between levels; "a/b" becomes "a_b" so that the name passed
            // to the screenshot has no directory separator in it.
            std::replace(path.begin(), path.end(), '/', '_');
            check(path);
        });
    }
}

TEST(LocationProfile, RowsListTheModelsOfTheirKind)
{
    Fixture f;
    // The second model is added before the window under test is built, so its rows can offer both.
    f.m.delayTime("dt2", {{"Velocity_0", {1}}}, {{"Velocity_0", {1}}});
    testing::internal::CaptureStdout();
    LocationProfileWidget w(f.m.m_merge);
    EXPECT_EQ(w.m_kinds.size(), 2u);
    EXPECT_EQ(w.m_models[0]->count(), 0);  // no VNS models
    // The kinds are ordered differently from the horizontal widget's rows: here index 0 is VNS and
    // index 1 is delay time, so switching row 1 fills it with "dt" and "dt2".
    w.m_kinds[1]->setCurrentIndex(1);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(w.m_models[1]->count(), 2);
    EXPECT_EQ(w.m_models[1]->itemText(0), "dt");
    EXPECT_EQ(w.m_locations.size(), 2u);
}
