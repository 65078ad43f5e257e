/*
 * Tests VerticalProfileWidget_V2, which draws velocity curves at one chosen map point: imported
 * profiles, a moveout trend, open models and the sonic log of a well. A test fills a small project
 * through `V2`, opens the widget on it, chooses a point, mostly with `quietly`, and reads the
 * curves and legend back from the plot. The widget lists the models that are open at the time, so
 * the tests hold shared pointers to them; letting go of one and reloading removes its row. Curves
 * are compared as velocity against depth below the surface, while the stored locations hold
 * elevations.
 */
#include "qt/Stack/verticalprofilewidget_v2.h"

#include "data/DelayTime/branch.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Refraction/verticalprofile_collection.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/location.h"
#include "data/Shared/utilities.h"
#include "data/WellLog/welllogparser.h"
#include "data/Shared/velmora.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_locations.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/colorpicker.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/linesegmentwidget.h"
#include "qt/Shared/simpletable.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/data/DelayTime/dt_testing.h"
#include "tests/qt/Stack/profile_testing.h"
#include "tests/tools/setup_saves.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

using Strings = std::vector<std::string>;

// `z` is the surface elevation of the whole project, 50 unless a test needs another; the marine
// test passes 0. The first pair of points are the shots, which the snapping test relies on. A `V2`
// must outlive the widget opened from it, so tests declare it first.
struct V2 {
    explicit V2(double z = 50) : m({{100, 100, z}, {300, 100, z}}, {{100, 300, z}, {300, 300, z}}) {}
    std::unique_ptr<VerticalProfileWidget_V2> open()
    {
        testing::internal::CaptureStdout();
        auto w = std::make_unique<VerticalProfileWidget_V2>(m.m_merge);
        testing::internal::GetCapturedStdout();
        return w;
    }
    std::string file(const std::string& name, const Strings& lines)
    {
        const std::string path = m.m_root + "/" + name;
        VELMORA_SETUP(VelmoraFileSystem::instance().text_save(VelmoraAppData::root_path_of(path), lines));
        return path;
    }
    ProfileMerge m;
};

std::vector<QString> legendNames(VerticalProfileWidget_V2& w)
{
    // Returns in the first pass, so it gives the names of the first legend. An empty result can
    // mean a legend without entries as well as no legend at all.
    for (PR_Legend* l : overlays<PR_Legend>(w.m_profilePlot)) return l->m_names;
    return {};
}

// A delay-time model of one refractor at elevation 20 under a surface of 50:
// `velocity` above it, twice that below, its layer grids made and every
// node of its grid covered once opened.
std::shared_ptr<Model_DT> layered(ProfileMerge& m, const std::string& name, double velocity)
{
    m.delayTime(name, {{"Velocity_0", {velocity}}, {"Velocity_1", {2 * velocity}}, {"Elevation_1", {20}}},
                {{"Velocity_0", {velocity}}, {"Velocity_1", {2 * velocity}}, {"Elevation_1", {20}}});
    testing::internal::CaptureStdout();
    {
        // This first instance computes and stores the profiles and is destroyed at the end of the
        // block, before the model is opened again below through the project.
        Model_DT made(VelmoraAppData::root_path_of(m.m_folder + "/DelayTime/" + name), m.m_merge->shot_table(), m.m_merge->station_table());
        made.branch_set(branchWithWindows({{0, 100}}));
        VELMORA_SETUP(made.verticalProfiles_compute());
    }
    // The caller must keep the returned pointer: the model counts as open only while someone holds
    // it.
    auto model = m.m_merge->delayTime_get(name, false);
    testing::internal::GetCapturedStdout();
    // A model that could not be opened is passed on as null, for the caller's ASSERT to report.
    if (model && model->grid()) model->grid()->array_bool(Hdr::RayPath_Coverage, false)->fill(true);
    return model;
}

// What a model curve draws: (velocity, depth below the location's surface)
// per sample.
std::vector<std::pair<double, double>> drawnPoints(const PR_VerticalProfile_Location& curve)
{
    std::vector<std::pair<double, double>> points;
    const auto velocity = curve.m_location->array_get("Velocity");
    const auto elevation = curve.m_location->array_get("Elevation");
    // Elevation is turned into depth, so a sample at elevation 40 under a surface of 50 comes out
    // as 10, and one above the surface would be negative.
    for (int32_t i = 0; i < curve.m_location->m_sampleCount; ++i)
        points.emplace_back(velocity->get(i), curve.m_location->m_elevation - elevation->get(i));
    return points;
}

void expectPoints(const PR_VerticalProfile_Location& curve, const std::vector<std::pair<double, double>>& expected)
{
    const auto points = drawnPoints(curve);
    // The sizes must agree first, because the loop indexes both lists with one counter.
    ASSERT_EQ(points.size(), expected.size());
    for (size_t i = 0; i < points.size(); ++i) {
        // Velocities may differ by a small fraction, since the models store float slowness: 0.4
        // stands for 1000 / 0.4 = 2500 m/s, and 0.4 has no exact binary form.
        EXPECT_NEAR(points[i].first, expected[i].first, 0.05) << "velocity " << i;
        EXPECT_NEAR(points[i].second, expected[i].second, 1e-3) << "depth " << i;
    }
}

// Returns the first curve of that colour, or null when there is none. It tells curves apart only
// if the test has given the rows different colours.
PR_VerticalProfile_Location* curveIn(VerticalProfileWidget_V2& w, const QColor& colour)
{
    for (PR_VerticalProfile_Location* c : bases<PR_VerticalProfile_Location>(w.m_profilePlot))
        if (c->m_lineColor == colour) return c;
    return nullptr;
}

// Chooses the point and throws the printed text away. A test that needs this text calls `profile`
// itself inside its own capture, as two captures cannot overlap.
void quietly(VerticalProfileWidget_V2& w, double x, double y)
{
    testing::internal::CaptureStdout();
    w.profile(x, y);
    testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(VerticalProfileV2, StatusShowsTruncatedCoordinatesAndNegativeEastingsDrawNothing)
{
    V2 v;
    auto w = v.open();
    // The starting easting is negative, a value the widget does not take as a point, so no point
    // has been chosen yet.
    EXPECT_EQ(w->m_x, -999.0);
    EXPECT_TRUE(w->m_radioMove->isChecked());
    quietly(*w, 807643.9, 954021.2);
    EXPECT_EQ(w->m_status->text(), "<font color=blue>807643, 954021</font>");
    // Only the text is cut to whole numbers; the marker keeps the fraction.
    EXPECT_EQ(w->m_marker->m_x, std::vector<double>{807643.9});
    EXPECT_EQ(overlays<PR_Legend>(w->m_profilePlot).size(), 1u);

    // A negative easting, here from another window's cursor, changes nothing.
    Q_EMIT Messenger::instance().ipc_mouseMove_XY(-1, 5);
    EXPECT_EQ(w->m_x, 807643.9);
    // In "Mouse click" mode cursor moves are not followed.
    w->m_radioClick->click();
    // The same signal is sent in both modes, so the radio button alone decides whether the point
    // moves. It is delivered before Q_EMIT returns, which is why the result can be checked on the
    // next line.
    Q_EMIT Messenger::instance().ipc_mouseMove_XY(0, 5);
    EXPECT_EQ(w->m_x, 807643.9);
    w->m_radioMove->click();
    Q_EMIT Messenger::instance().ipc_mouseMove_XY(0, 5);
    EXPECT_EQ(w->m_x, 0.0) << "0 is a point";
    // The P key on the map chooses the point under the cursor in either mode.
    w->m_keyUIH->Key = Qt::Key_P;
    w->m_keyUIH->WorldX = 250;
    w->m_keyUIH->WorldY = 260;
    w->handleKeyClickUIH(w->m_keyUIH.get());
    EXPECT_EQ(w->m_x, 250.0);
    w->m_keyUIH->Key = Qt::Key_Q;
    // Another key must leave the point alone; had Q been taken for P, the easting would now be 1.
    w->m_keyUIH->WorldX = 1;
    w->handleKeyClickUIH(w->m_keyUIH.get());
    EXPECT_EQ(w->m_x, 250.0);

    struct Case {
        double v;
        int32_t shown;
    };
    // A plain cast of a double outside the int32_t range is undefined in C++, so such values are
    // held at the two ends of the range, and NaN gets a value of its own. -0.9 is cut toward zero,
    // which gives 0 and not -1.
    const Case cases[] = {{-0.9, 0},
                          {1e30, 2147483647},
                          {-1e30, -2147483647 - 1},
                          {std::numeric_limits<double>::quiet_NaN(), -9999}};
    for (const Case& c : cases) EXPECT_EQ(VerticalProfileWidget_V2::statusValue(c.v), c.shown) << c.v;
    grab(*w, "verticalprofile_v2");
}

TEST(VerticalProfileV2, SnapUsesOnlyAShotThatWasFound)
{
    V2 v;
    auto w = v.open();
    w->m_chkSnap->setChecked(true);
    // The shot at (300, 100) is about 22 away and the one at (100, 100) about 191, so the point
    // jumps to the former in both coordinates.
    quietly(*w, 290, 120);
    EXPECT_EQ(w->m_x, 300.0);
    EXPECT_EQ(w->m_y, 100.0);
    // Without coordinates (no numbers) there is no nearest shot: the point
    // stays where it is asked for, not at the shot of the earlier search.
    ASSERT_TRUE(v.m.m_merge->columns_write(v.m.m_merge->shot_table(), {Hdr::Easting}, [](Table& shots) {
        // Distances worked out from NaN are NaN, and comparisons such as "less than" with NaN are
        // false, so no shot can become the nearest.
        shots.column_set_double(Hdr::Easting, std::numeric_limits<double>::quiet_NaN());
    }));
    quietly(*w, 500, 600);
    EXPECT_EQ(w->m_x, 500.0);
    EXPECT_EQ(w->m_y, 600.0);
}

TEST(VerticalProfileV2, ImportedProfilesStepAndTheTrendNeedsItsVelocityField)
{
    V2 v;
    auto loc = std::make_shared<Location>();
    loc->m_x = 100;
    loc->m_y = 100;
    // Pairs of depth and velocity. They have to be in the project before the widget is opened and
    // the point is chosen.
    loc->m_pairs = {{0, 500}, {10, 800}, {30, 1500}};
    v.m.m_merge->m_locations.push_back(loc);
    auto trend = std::make_shared<MoveoutTrendData>();
    auto at = std::make_shared<MoveoutTrendData_Location>();
    at->m_x = 100;
    at->m_y = 100;
    // 30 picks from 50 to 1500 whose second value is half the offset, so they all lie on one
    // straight line.
    for (double offset = 50; offset <= 1500; offset += 50) at->pick_add(offset, offset * 0.5, 10.0);
    trend->m_list.push_back(at);
    v.m.m_merge->m_moveoutTrend = trend;

    auto w = v.open();
    w->m_locationsWidget->m_chkDisplay->setChecked(true);
    // Ticking the trend is not enough to draw it: the list below still holds one line, because the
    // velocity field has not been computed.
    w->m_chkTrend->setChecked(true);
    quietly(*w, 120, 100);
    const auto lines = bases<PR_Points>(w->m_profilePlot);
    ASSERT_EQ(lines.size(), 1u);
    // The curve goes in steps, each velocity holding from the depth before it down to its own: 800
    // runs from 0 to 10 and 1500 from 10 to 30. The first pair adds just the starting point (500,
    // 0), so three pairs make five points.
    EXPECT_EQ(lines[0]->m_x, (std::vector<double>{500, 800, 800, 1500, 1500}));
    EXPECT_EQ(lines[0]->m_y, (std::vector<double>{0, 0, 10, 10, 30}));
    EXPECT_EQ(lines[0]->m_pen.color(), QColor(0, 0, 0));
    EXPECT_EQ(legendNames(*w), std::vector<QString>{"Imported profile"});
    EXPECT_FALSE(lines[0]->m_symbols);

    // A depth or node count that is no number or lies outside its range is
    // refused on its field and kept: no velocity field is computed.
    struct Refused {
        QLineEdit* edit;
        const char* typed;
        const char* field;
    };
    for (const Refused& r : {Refused{w->m_editModelDepth, "abc", "Model depth"},
                             Refused{w->m_editModelDepth, "50000", "Model depth"},
                             Refused{w->m_editNodeCount, "5", "Node point count"},
                             Refused{w->m_editNodeCount, "12.5", "Node point count"}}) {
        SCOPED_TRACE(std::string(r.field) + " " + r.typed);
        const QString kept = r.edit->text();
        // Made anew in each pass, so `said` starts empty and its size counts the boxes of this one
        // attempt.
        ScriptedAskScope ask;
        r.edit->setText(r.typed);
        w->compute_moveout_velocity();
        EXPECT_EQ(r.edit->text(), r.typed);
        ASSERT_EQ(ask.ask->said.size(), 1u);
        EXPECT_EQ(ask.ask->said[0].title, r.field);
        EXPECT_EQ(legendNames(*w), std::vector<QString>{"Imported profile"});
        // The good value goes back before the next pass; otherwise two fields could be wrong at
        // once and the title would not show which one was refused.
        r.edit->setText(kept);
    }

    testing::internal::CaptureStdout();
    w->compute_moveout_velocity();
    testing::internal::GetCapturedStdout();
    // The depth is still the one that was there before the refused entries.
    EXPECT_EQ(w->m_editModelDepth->text(), "3000");
    EXPECT_EQ(legendNames(*w), (std::vector<QString>{"Imported profile", "Moveout trend"}));
    const auto after = bases<PR_Points>(w->m_profilePlot);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[1]->m_x.size(), 50u);
    EXPECT_EQ(after[1]->m_pen.color(), QColor(0, 200, 94));
    // The 50 points are spread over a depth of 3000, so they lie 3000 / 50 = 60 apart and the
    // second is at 60.
    EXPECT_DOUBLE_EQ(after[1]->m_y[1], 60.0);
    grab(*w, "verticalprofile_v2_trend");
}

TEST(VerticalProfileV2, OpenModelsGetRowsThatAreReusedByPosition)
{
    V2 v;
    // Both pointers stay in scope while the window is opened, as a model that nobody holds would
    // not be listed.
    auto a = layered(v.m, "a", 1500);
    auto b = layered(v.m, "b", 2500);
    ASSERT_TRUE(a && b);
    auto w = v.open();
    ASSERT_EQ(w->m_modelList.size(), 2u);
    // Two models give three rows; the one without a model exists but stays hidden.
    ASSERT_EQ(w->m_rowCount, 3) << "one spare row";
    EXPECT_FALSE(w->m_rowVisible[2]->isVisibleTo(w.get()));
    EXPECT_EQ(w->m_rowName[1]->text(), "b");
    w->m_rowVisible[1]->setChecked(true);
    w->m_rowColor[1]->m_color = QColor(1, 2, 3);
    w->m_rowThickness[1]->setText("7");
    quietly(*w, 200, 200);
    auto curves = bases<PR_VerticalProfile_Location>(w->m_profilePlot);
    ASSERT_EQ(curves.size(), 1u);
    EXPECT_EQ(curves[0]->m_lineWidth, 7);
    EXPECT_EQ(curves[0]->m_lineColor, QColor(1, 2, 3));
    EXPECT_FALSE(curves[0]->m_elevationMode);
    ASSERT_TRUE(curves[0]->m_location);
    // Sample 0 lies in the upper layer at 2500, and sample 2 below the refractor, where `layered`
    // doubles the velocity to 5000.
    EXPECT_NEAR(curves[0]->m_location->array_get("Velocity")->get(0), 2500.0, 1.0);
    EXPECT_NEAR(curves[0]->m_location->array_get("Velocity")->get(2), 5000.0, 1.0);
    EXPECT_EQ(legendNames(*w), std::vector<QString>{"DelayTime: b"});

    // Model "a" closed: "b" moves up with its colour and width, the check
    // stays with row 1.
    a.reset();
    // The reset above let go of the last pointer to "a", so the reload finds only "b" open.
    testing::internal::CaptureStdout();
    w->reload_models();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(w->m_modelList.size(), 1u);
    EXPECT_EQ(w->m_rowName[0]->text(), "b");
    // Colour and thickness are looked up by model and follow "b" to row 0, while the check mark
    // belongs to the row's position. Row 1 therefore stays checked with no model behind it, and
    // nothing is drawn.
    EXPECT_EQ(w->m_rowColor[0]->m_color, QColor(1, 2, 3));
    EXPECT_EQ(w->m_rowThickness[0]->text(), "7");
    EXPECT_FALSE(w->m_rowVisible[0]->isChecked());
    EXPECT_TRUE(w->m_rowVisible[1]->isChecked());
    EXPECT_TRUE(bases<PR_VerticalProfile_Location>(w->m_profilePlot).empty()) << "row 0 is not checked";
}

TEST(VerticalProfileV2, LasFilesPreselectTheSonicAndDrawItsVelocity)
{
    V2 v;
    auto w = v.open();
    // Builds the text of a LAS file with one curve line per name after DEPT. The header gives 40
    // as the stop depth while the rows run on to 60 or 70, and the later ones are used as well.
    const auto las = [](const std::string& curves, const Strings& rows) {
        Strings lines = {"~V", "VERS.  2.0 : version", "~W", "API.  42-001 : api", "UWI.  W-7 : id",
                         "STRT.M 10 : start", "STOP.M 40 : stop", "STEP.M 10 : step", "NULL. -999.25 : null",
                         "~C", "DEPT.M  : depth"};
        std::vector<std::string> names;
        string_split_spaces(curves, names);
        for (const std::string& n : names) lines.push_back(n + ".US/M  : sonic");
        lines.push_back("~A");
        lines.insert(lines.end(), rows.begin(), rows.end());
        return lines;
    };
    struct Case {
        const char* curves;
        const char* chosen;
    };
    // DT wins over DTCO even when it is listed second, and DTCO is taken when DT is missing.
    const Case cases[] = {{"DTCO DT", "DT"}, {"DTCO", "DTCO"}, {"GR", "DEPT"}};  // none of them: the list's first
    for (const Case& c : cases) {
        SCOPED_TRACE(c.curves);
        const std::string path = v.file(std::string("w") + c.chosen + ".las",
                                        las(c.curves, {"10 500 400", "20 400 300", "30 -999.25 250", "40 250 200",
                                                       "50 200 100", "60 0 100"}));
        testing::internal::CaptureStdout();
        w->m_lasFile->m_lePath->setText(QString::fromStdString(path));
        w->handleLASChanged();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(w->m_comboSonic->currentText().toStdString(), c.chosen);
    }
    // The parser now holds the file of the last case, whose rows have one value more than it has
    // curves. It counts as valid all the same.
    ASSERT_TRUE(w->m_parser->Valid);
    EXPECT_TRUE(w->m_labelUWI->text().contains("W-7"));
    EXPECT_GT(w->m_curvesTable->rowCount(), 0);

    // DT: the missing and zero samples are left out, V = 1e6 / DT.
    const std::string path = v.file("dt.las", las("DT", {"10 500", "20 400", "30 -999.25", "40 250", "50 200",
                                                          "60 0", "70 100"}));
    testing::internal::CaptureStdout();
    w->m_lasFile->m_lePath->setText(QString::fromStdString(path));
    w->handleLASChanged();
    // Above the largest width; the field must read 10 after the drawing.
    w->m_editLineThickness->setText("30");
    w->m_chkSonic->click();
    w->profile(100, 100);
    const std::string out = testing::internal::GetCapturedStdout();
    // The printed count is that of the samples kept: 7 rows less the missing one at depth 30 and
    // the zero at depth 60.
    EXPECT_NE(out.find("VerticalProfileWidget_V2::profile prl->ListX.size() 5"), std::string::npos) << out;
    const auto lines = bases<PR_Points>(w->m_profilePlot);
    ASSERT_EQ(lines.size(), 1u);
    // For example 1000000 / 500 = 2000 and 1000000 / 100 = 10000. A sample that is left out drops
    // its depth too, so velocities and depths stay paired: 4000 belongs to depth 40 and not to 30.
    // A zero has to go because it would be divided by.
    EXPECT_EQ(lines[0]->m_x, (std::vector<double>{2000, 2500, 4000, 5000, 10000}));
    EXPECT_EQ(lines[0]->m_y, (std::vector<double>{10, 20, 40, 50, 70}));
    EXPECT_EQ(w->m_editLineThickness->text(), "10");
    EXPECT_TRUE(legendNames(*w).empty()) << "the sonic line has no legend entry";
    // The well is drawn on the map as a square.
    EXPECT_EQ(bases<PR_Points>(w->m_mapPlot).size(), 1u);
    // Set on the picker's field directly, which tells nobody, so reloadAll is called to bring the
    // new colour and width into the picture.
    w->m_lineColor->m_color = QColor(200, 0, 0);
    w->m_editLineThickness->setText("3");
    w->reloadAll();
    grab(*w, "verticalprofile_v2_sonic");
}

TEST(VerticalProfileV2, ImportedWellCoordinatesFillTheWellPosition)
{
    V2 v;
    ScriptedAskScope scope;
    auto w = v.open();
    // A line is kept when it has exactly three fields. The heading has three and so becomes row 0,
    // which puts W1 in row 1; "bad,line" has two and is dropped.
    const std::string comma = v.file("wells.csv", {"UWI,Easting,Northing", "W1, 807643, 954021", "bad,line"});
    // Runs of blanks count as one separator, so W2 has three fields. The W3 line has four and is
    // dropped.
    const std::string blank = v.file("wells.txt", {"W2   1000 2000", "W3 1 2 3"});
    // Used up in order, one for each import below; the empty last one stands for a cancelled file
    // dialog.
    scope.ask->answers = {{QString::fromStdString(comma)}, {QString::fromStdString(blank)}, {}};
    w->import_coords_comma();
    ASSERT_EQ(w->m_coords->row_count(), 2);
    EXPECT_EQ(w->m_coords->m_name, "Coords");
    ASSERT_EQ(scope.ask->calls.size(), 1u);
    EXPECT_EQ(scope.ask->calls[0].caption, "Select CSV file");
    // A value the click has to overwrite, so the check cannot pass on something left in the field
    // earlier.
    w->m_editWellEasting->setText("1");
    w->handleCoordTable(1, 0);
    EXPECT_EQ(w->m_editWellEasting->text(), "807643");
    EXPECT_EQ(w->m_editWellNorthing->text(), "954021");
    // One row past the end, one column past the end and a negative row: with 2 rows and 3 columns
    // these cells do not exist, and the well position must stay as it was.
    for (const auto& cell : {std::pair<int, int>{2, 0}, {0, 3}, {-1, 0}}) {
        w->handleCoordTable(cell.first, cell.second);
        EXPECT_EQ(w->m_editWellEasting->text(), "807643");
    }
    w->import_coords_space();
    // The second import replaces the table. Had it appended, there would be 3 rows.
    ASSERT_EQ(w->m_coords->row_count(), 1);
    EXPECT_EQ(w->m_coords->getString(0, 0), "W2");
    // A cancelled choice keeps the table.
    w->import_coords_comma();
    EXPECT_EQ(w->m_coords->row_count(), 1);
}

TEST(VerticalProfileV2, VnsAndAansRowsDrawTheirLayersByDepthBelowTheSurface)
{
    V2 v;  // surface at 50
    // VNS: nodes 0, 10, 20, 30 below the surface, 1000 m/s over 2500 m/s.
    v.m.vns("L", ProfileMerge::coveredGrid(50, 9, 9), false, {0, 10, 20, 30},
            [](int32_t k) { return k < 2 ? 1.0f : 0.4f; });
    // AANS: nodes at elevations 60, 50, ..., -40; 1000 m/s down to 10,
    // 2000 m/s from 0.
    v.m.aans("A", ProfileMerge::coveredGrid(50, 9, 9), 11, 60, 10, [](int32_t k) { return k <= 5 ? 1.0f : 0.5f; });
    testing::internal::CaptureStdout();
    // Keeps both models open for the rest of the test, so that the widget finds them when it is
    // opened.
    auto held = std::make_pair(v.m.m_merge->vns_get("L", false), v.m.m_merge->aans_get("A", false));
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(held.first && held.second);

    auto w = v.open();
    ASSERT_EQ(w->m_modelList, (std::vector<std::pair<std::string, std::string>>{{"VNS", "L"}, {"AANS", "A"}}));
    EXPECT_EQ(w->m_rowKind[0]->text(), "VNS");
    EXPECT_EQ(w->m_rowKind[1]->text(), "AANS");
    const QColor red(200, 0, 0);
    const QColor blue(0, 0, 200);
    // Different colours are what lets curveIn tell the two curves apart below.
    w->m_rowColor[0]->m_color = red;
    w->m_rowColor[1]->m_color = blue;
    w->m_rowThickness[1]->setText("x");
    w->m_rowVisible[0]->setChecked(true);
    w->m_rowVisible[1]->setChecked(true);
    quietly(*w, 215, 190);
    EXPECT_EQ(legendNames(*w), (std::vector<QString>{"VNS: L", "AANS: A"}));

    PR_VerticalProfile_Location* vns = curveIn(*w, red);
    ASSERT_TRUE(vns);
    EXPECT_FALSE(vns->m_elevationMode);
    // 3 is the width a row starts with; only the other row's thickness was changed.
    EXPECT_EQ(vns->m_lineWidth, 3);
    EXPECT_NEAR(vns->m_location->m_elevation, 50.0, 1e-3);
    EXPECT_EQ(vns->m_location->m_x, 215.0);
    expectPoints(*vns, {{1000, 0}, {1000, 10}, {2500, 20}, {2500, 30}});

    PR_VerticalProfile_Location* aans = curveIn(*w, blue);
    ASSERT_TRUE(aans);
    EXPECT_FALSE(aans->m_elevationMode);
    EXPECT_EQ(aans->m_lineWidth, 1) << "unreadable thickness";
    EXPECT_NEAR(aans->m_location->m_elevation, 50.0, 1e-3);
    // 100 samples evenly from the surface down to the last node (depth 90).
    const auto points = drawnPoints(*aans);
    // The nodes lie at 60 - 10k: node 0 is above the surface at 50 and is not drawn, node 5 at
    // elevation 10 is 40 deep, node 6 at 0 is 50 deep and node 10 at -40 is 90 deep. The 100
    // samples include both ends, so the step is 90 / 99.
    ASSERT_EQ(points.size(), 100u);
    for (size_t i = 0; i < points.size(); ++i) {
        const double depth = points[i].second;
        EXPECT_NEAR(depth, 90.0 * static_cast<double>(i) / 99.0, 1e-3) << i;
        // Between nodes 5 and 6 the slowness goes from 1.0 to 0.5, so samples at depths between 40
        // and 50 must lie strictly between 1000 and 2000 m/s.
        if (depth <= 40)
            EXPECT_NEAR(points[i].first, 1000.0, 0.05) << depth;
        else if (depth >= 50)
            EXPECT_NEAR(points[i].first, 2000.0, 0.05) << depth;
        else
            EXPECT_TRUE(points[i].first > 1000.0 && points[i].first < 2000.0) << depth;
    }
    grab(*w, "verticalprofile_v2_models");

    // Off both model grids neither row draws a line or a legend entry.
    quietly(*w, 1000, 190);
    EXPECT_TRUE(bases<PR_VerticalProfile_Location>(w->m_profilePlot).empty());
    EXPECT_TRUE(legendNames(*w).empty());
}

TEST(VerticalProfileV2, MarineVnsProfilesStartWithTwoWaterSamples)
{
    V2 v(0);  // sea surface at 0, water 12 deep
    // The water depth comes from the project's tables and not from the model, so it has to be
    // written before the profile is drawn.
    ASSERT_TRUE(v.m.m_merge->column_derive(
        Hdr::WaterDepth, [](Table& t, const std::string& name) { t.column_set_double(name, 12.0); }));
    v.m.vns("M", ProfileMerge::coveredGrid(50, 9, 9), true, {0, 10, 20},
            [](int32_t k) { return k < 2 ? 0.5f : 0.4f; });
    testing::internal::CaptureStdout();
    auto held = v.m.m_merge->vns_get("M", false);
    testing::internal::GetCapturedStdout();
    // The marine flag given when the model was stored has to come back on opening, since it
    // decides that the nodes are measured from the sea bottom.
    ASSERT_TRUE(held && held->m_marineNodeLayout);

    auto w = v.open();
    ASSERT_EQ(w->m_modelList, (std::vector<std::pair<std::string, std::string>>{{"VNS", "M"}}));
    w->m_rowVisible[0]->setChecked(true);
    quietly(*w, 215, 190);
    const auto curves = bases<PR_VerticalProfile_Location>(w->m_profilePlot);
    // One curve holds water and rock together. Node depths 0, 10 and 20 are added to the 12 of
    // water and give 12, 22 and 32, with slowness 0.5 as 2000 m/s and 0.4 as 2500 m/s. The second
    // water sample ends at 11.8, a little above the bottom, so the two velocities do not share a
    // depth.
    ASSERT_EQ(curves.size(), 1u);
    // The water (1500 m/s) from the sea surface to just above the bottom,
    // then the nodes hanging from the bottom at 12.
    expectPoints(*curves[0], {{1500, 0}, {1500, 11.8}, {2000, 12}, {2000, 22}, {2500, 32}});
    EXPECT_EQ(legendNames(*w), std::vector<QString>{"VNS: M"});
}
TEST(VerticalProfileV2, SlownessNotAboveZeroDrawsAtZeroAndKeepsThePlotFinite)
{
    V2 v;
    // Only the middle node has slowness 0. Its reciprocal would be infinite, so it is drawn at
    // velocity 0 while its neighbours keep 1000 / 0.4 = 2500.
    v.m.vns("L", ProfileMerge::coveredGrid(50, 9, 9), false, {0, 10, 20},
            [](int32_t k) { return k == 1 ? 0.0f : 0.4f; });
    // Here the slowness is 0 at all nodes, so the whole curve must come out at 0 and still be
    // drawn.
    v.m.aans("A", ProfileMerge::coveredGrid(50, 9, 9), 11, 60, 10, [](int32_t) { return 0.0f; });
    testing::internal::CaptureStdout();
    auto held = std::make_pair(v.m.m_merge->vns_get("L", false), v.m.m_merge->aans_get("A", false));
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(held.first && held.second);
    auto w = v.open();
    ASSERT_EQ(w->m_modelList.size(), 2u);
    w->m_rowColor[1]->m_color = QColor(0, 0, 200);
    w->m_rowVisible[0]->setChecked(true);
    w->m_rowVisible[1]->setChecked(true);
    quietly(*w, 215, 190);
    // Row 0 keeps the black it starts with; the other row was given blue so that the two can be
    // told apart.
    PR_VerticalProfile_Location* vns = curveIn(*w, QColor(0, 0, 0));
    ASSERT_TRUE(vns);
    expectPoints(*vns, {{2500, 0}, {0, 10}, {2500, 20}});
    PR_VerticalProfile_Location* aans = curveIn(*w, QColor(0, 0, 200));
    ASSERT_TRUE(aans);
    for (const auto& p : drawnPoints(*aans)) EXPECT_EQ(p.first, 0.0) << p.second;
    // The horizontal range follows the velocities drawn, so a single infinite one would make it
    // infinite and the plot useless.
    const auto& view = *w->m_profilePlot->m_viewport2D;
    EXPECT_TRUE(std::isfinite(view.m_baseXMin) && std::isfinite(view.m_baseXMax))
        << view.m_baseXMin << " .. " << view.m_baseXMax;
    // The range must end near the largest real velocity, 2500; the tolerance of 100 leaves room
    // for a margin.
    EXPECT_NEAR(view.m_baseXMax, 2500.0, 100.0);
}
