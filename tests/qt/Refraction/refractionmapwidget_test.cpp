/*
 * Checks the refraction map by building small merges, working its controls and handlers, and
 * reading its members back. The merges come from squareMerge or, where particular shot IDs matter,
 * from idMerge. showMap lays out and paints the map before a test converts screen positions or
 * counts paints of the base image. The line test sends mouse events to the plot surface, while the
 * polygon and key tests fill a handler's fields and call the map's handle function directly.
 * Selections, lines and polygons are followed through the signals that the map and the merge emit.
 */
#include "qt/Refraction/refractionmapwidget.h"

#include "data/Gather/gather.h"
#include "data/Shared/line.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/combostringlist.h"
#include "data/Shared/polygon.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/qt/MergeManager/merge_window_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/setup_saves.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QTabWidget>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// The plot's overlay list as names and layers, in drawing order.
std::vector<std::string> overlayNames(const RefractionMapWidget& map, const std::vector<PRInterface*>& extras)
{
    // Overlays are recognised by the address of their renderable, not by their looks. One that
    // matches nothing keeps the name "?", so an unexpected entry makes the comparison fail.
    std::vector<std::string> names;
    for (const auto& w : map.m_plot->m_plot->m_image->m_overlayList) {
        const PRInterface* r = w->m_renderable.get();
        std::string name = "?";
        if (r == map.m_plot->m_textBox.get()) name = "text";
        else if (r == map.m_plot->m_cursorTrack.get()) name = "cross";
        else if (r == map.m_stationLayer.get()) name = "stations";
        else if (r == map.m_shotLayer.get()) name = "shots";
        else if (auto* p = dynamic_cast<const PR_Polygon*>(r); p && p->m_polygon == map.m_project->polygon())
            name = "polygon";
        // Extras are named by their place in the caller's list, "a" for the first and "b" for the
        // second. The loop runs last, so a match here replaces a name set above.
        for (size_t i = 0; i < extras.size(); ++i)
            if (r == extras[i]) name = std::string(1, char('a' + i));
        names.push_back(name + ":" + std::to_string(w->m_layer));
    }
    return names;
}

void showMap(RefractionMapWidget& map)
{
    // The events must be processed before the refresh so that the plot has its final size. grab
    // then paints the widget at once, which gives the paint counter a value to compare with.
    map.resize(640, 520);
    map.show();
    QApplication::processEvents();
    map.m_plot->refresh();
    map.m_plot->mooz();
    map.grab();
}

}  // namespace

// The list is compared after each of two reloads, so a reload that added entries without removing
// the old ones would show up as doubled names.
TEST(RefractionMapWidget, ReloadOverlaysRebuildsTheOverlayLayerAlone)
{
    struct Case {
        const char* merge;
        const char* kind;
        // These flags are the state set up before the reload. With motion off, neither point table
        // becomes an overlay even if its box is checked, as MapNoMotion shows.
        bool polygon, extras, motion, shots, stations;
        std::vector<std::string> expected;
    };
    // The box of the map's own kind stays checked.
    const std::vector<Case> cases = {
        {"MapAll", "Shot", true, true, true, true, true,
         {"text:0", "cross:0", "a:1000", "b:1000", "polygon:0", "stations:0", "shots:0"}},
        {"MapBare", "Shot", false, false, false, true, true, {"text:0", "cross:0"}},
        {"MapNoMotion", "Shot", true, false, false, true, true, {"text:0", "cross:0", "polygon:0"}},
        {"MapStationsOnly", "Station", false, true, true, false, true,
         {"text:0", "cross:0", "a:1000", "b:1000", "stations:0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.merge);
        auto merge = squareMerge(c.merge, c.polygon);
        RefractionMapWidget map(merge, nullptr, true, c.kind);
        // click, used below, emits the clicked signal as a user's press does, which setChecked
        // would not. On a disabled box it does nothing, so no case may ask for the box of its own
        // kind to be off.
        EXPECT_FALSE(map.m_chkMouseMotion->isChecked());
        EXPECT_EQ(map.m_chkMouseMotion->text(), "Display mouse motion on map");
        // As the user sets them: each click reloads the map.
        for (auto [box, on] : {std::pair{map.m_chkShots, c.shots}, std::pair{map.m_chkStations, c.stations},
                               std::pair{map.m_chkMouseMotion, c.motion}})
            if (box->isChecked() != on) box->click();
        auto a = std::make_shared<PR_Rectangle>();
        auto b = std::make_shared<PR_Rectangle>();
        // The null overlay between the two real ones must leave no entry: the expected lists go
        // straight from "a" to "b". Both ways of adding lead to the same list and to layer 1000.
        if (c.extras) {
            map.addExtraOverlay(a);
            map.addExtraOverlay(nullptr);
            map.addExtraRenderable(b);
        }
        showMap(map);
        // Taken once the map has been painted, so an equal count after two reloads and another
        // grab shows that the base image was not drawn again.
        const int basePaints = map.m_plot->m_plot->m_image->m_paintCount;
        EXPECT_GT(basePaints, 0);

        map.reloadOverlays(true);
        EXPECT_EQ(overlayNames(map, {a.get(), b.get()}), c.expected);
        map.reloadOverlays(true);
        EXPECT_EQ(overlayNames(map, {a.get(), b.get()}), c.expected);
        map.grab();
        EXPECT_EQ(map.m_plot->m_plot->m_image->m_paintCount, basePaints);
        // The tables draw their moves in the overlay layer only with the box on.
        EXPECT_EQ(map.m_shotLayer->m_showMoves, c.motion);
    }
}

// The drag gives a line only in line mode and only when it is too long to be a click: 120 by 80
// pixels counts, 5 by 5 does not.
TEST(RefractionMapWidget, DefineLineModeTurnsAFinishedDragIntoTheLine)
{
    struct Case {
        const char* name;
        bool lock;
        int dx, dy;
        bool defined;
    };
    const std::vector<Case> cases = {
        {"long drag in line mode", true, 120, 80, true},
        {"short drag is a click", true, 5, 5, false},
        {"select mode, clicks load nothing", false, 120, 80, false},
    };
    auto merge = squareMerge("MapLine");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RefractionMapWidget map(merge, nullptr, true, "Shot");
        EXPECT_EQ(map.m_mouseCombo->currentText(), "Select shot");
        // The flags are set and then cleared, so the checks see the effect of the second call and
        // not merely the initial values.
        map.setLoadGatherOnClick(true, true);
        map.setLoadGatherOnClick(false, false);
        EXPECT_FALSE(map.m_loadGatherOnClick);
        EXPECT_FALSE(map.m_gatherFlag);
        // Locking selects entry 2, "Define line", and disables the box so that the user cannot
        // leave the mode. The drag handler must then be registered once, since a second entry
        // would handle the same drag twice.
        if (c.lock) map.lockDefineLineMode();
        EXPECT_EQ(map.m_mouseCombo->currentIndex(), c.lock ? 2 : 0);
        EXPECT_EQ(map.m_mouseCombo->isEnabled(), !c.lock);
        const auto& handlers = map.m_plot->m_plot->m_uihs;
        EXPECT_EQ(std::count(handlers.begin(), handlers.end(), map.m_lineDragUIH), c.lock ? 1 : 0);
        showMap(map);
        // The expected ends are computed with the viewport's own conversion, which means nothing
        // without a valid transform, so the test stops here if there is none.
        ASSERT_TRUE(map.m_plot->m_viewport2D->transformValid());

        QSignalSpy defined(&map, &RefractionMapWidget::lineDefined);
        const auto before = map.m_line;
        Painter_Widget* surface = map.m_plot->m_plot;
        const QPoint from(100, 120), to(100 + c.dx, 120 + c.dy);
        QTest::mousePress(surface, Qt::LeftButton, {}, from);
        QTest::mouseMove(surface, to);
        // The line is announced by the release; moving with the button held must not emit the
        // signal yet.
        EXPECT_EQ(defined.count(), 0);
        QTest::mouseRelease(surface, Qt::LeftButton, {}, to);
        ASSERT_EQ(defined.count(), c.defined ? 1 : 0);
        if (!c.defined) {
            EXPECT_EQ(map.m_line, before);
            continue;
        }
        // The press gives the first end and the release the second, so the direction of the drag
        // is kept: pixel (100, 120) becomes x1, y1 and pixel (220, 200) becomes x2, y2.
        const Viewport2D& v = *map.m_plot->m_viewport2D;
        EXPECT_NEAR(map.m_line->x1, v.screenToWorldX(from.x()), 1e-6);
        EXPECT_NEAR(map.m_line->y1, v.screenToWorldY(from.y()), 1e-6);
        EXPECT_NEAR(map.m_line->x2, v.screenToWorldX(to.x()), 1e-6);
        EXPECT_NEAR(map.m_line->y2, v.screenToWorldY(to.y()), 1e-6);
        EXPECT_GT(map.m_line->length, 1.0);
    }
}

namespace {

// Shots with the given IDs on the northing 0, 100 m apart from easting 0,
// and two stations; opened as the windows open a merge.
std::shared_ptr<Program_Merge> idMerge(const std::string& name, const std::vector<int32_t>& shotIDs)
{
    std::vector<std::pair<double, double>> xy;
    for (size_t i = 0; i < shotIDs.size(); ++i) xy.push_back({100.0 * i, 0.0});
    auto shots = squarePoints("Shot", 0, xy);
    // The IDs are overwritten row by row, so the rows keep the order of shotIDs, which need not be
    // ascending.
    const int32_t c = shots->column_index("ShotID", -1);
    for (size_t i = 0; i < shotIDs.size(); ++i) shots->putInt32(i, c, shotIDs[i]);
    const std::string root = VelmoraAppData::instance().velmoraPath().text();
    // This temporary merge takes the two tables and is gone at the end of the statement. The merge
    // returned is opened by name alone and gets its tables from what was stored.
    Program_Merge(name, VelmoraAppData::data_root(root), shots, squarePoints("Station", 2000, {{0, 50}, {300, 50}}));
    auto merge = std::make_shared<Program_Merge>(name, VelmoraAppData::data_root(root), false, -9999);
    merge->m_order = "Shot";
    return merge;
}

std::vector<std::string> comboItems(QComboBox* combo)
{
    std::vector<std::string> items;
    for (int i = 0; i < combo->count(); ++i) items.push_back(combo->itemText(i).toStdString());
    return items;
}

}  // namespace

TEST(RefractionMapWidget, ControlsFollowTheGatherKind)
{
    auto merge = squareMerge("MapKinds");
    for (const std::string kind : {"Shot", "Station"}) {
        SCOPED_TRACE(kind);
        // The third argument decides on the histogram tab: true gives three tabs here, while the
        // map built with false further down has two.
        RefractionMapWidget map(merge, nullptr, true, kind);
        QCheckBox* own = kind == "Shot" ? map.m_chkShots : map.m_chkStations;
        QCheckBox* other = kind == "Shot" ? map.m_chkStations : map.m_chkShots;
        EXPECT_TRUE(own->isChecked());
        EXPECT_FALSE(own->isEnabled());
        EXPECT_FALSE(other->isChecked());
        EXPECT_TRUE(other->isEnabled());
        EXPECT_EQ(comboItems(map.m_mouseCombo),
                  (std::vector<std::string>{kind == "Shot" ? "Select shot" : "Select station", "Define polygon",
                                            "Define line", "Select CMP gather"}));
        EXPECT_EQ(map.m_colorCombo->currentText(), "Elevation");
        EXPECT_EQ(map.m_tabs->count(), 3);
        EXPECT_EQ(map.m_tabs->tabText(2), "Histogram");
        // Both tables: the shared columns in station-table order; a later
        // refill keeps the chosen column.
        map.m_colorCombo->setCurrentIndex(map.m_colorCombo->findText("Value"));
        other->click();
        std::vector<std::string> shared = merge->station_table()->column_names();
        // The station table must have this column, because erasing the end iterator would be
        // undefined.
        shared.erase(std::find(shared.begin(), shared.end(), "StationID"));
        EXPECT_EQ(comboItems(map.m_colorCombo), shared);
        EXPECT_EQ(map.m_colorCombo->currentText(), "Value");
        EXPECT_EQ(map.m_shotLayer->m_colorColumn, "Value");
    }
    // Point size: read, clamped to 3..15 and written back.
    RefractionMapWidget map(merge, nullptr, false, "Shot");
    // Text that is not a number ends up at the lower limit: "abc" and "1" both give 3, while "20"
    // gives 15 and "7" stays. After the reload the field shows the size in use, not what was
    // typed.
    for (auto [typed, used] : {std::pair{"abc", 3}, std::pair{"20", 15}, std::pair{"7", 7}, std::pair{"1", 3}}) {
        map.m_leSize->setText(typed);
        map.reloadPlot();
        EXPECT_EQ(map.m_leSize->text().toStdString(), std::to_string(used));
        EXPECT_EQ(map.m_shotLayer->m_symbolSize, used);
    }
    EXPECT_EQ(map.m_tabs->count(), 2);

    map.setDivergingColorScale();
    const auto& colours = *map.m_plot->m_colorArray;
    // The odd count gives the scale a true middle, index 25 of 0 to 50, which is grey between pale
    // red and pale blue. The count is asserted first because index 50 is read below.
    ASSERT_EQ(map.m_plot->m_colorArray->colorCount(), 51);
    EXPECT_EQ(map.m_plot->m_colorArray->color(0, false), QColor(255, 128, 128));
    EXPECT_EQ(map.m_plot->m_colorArray->color(25, false), QColor(128, 128, 128));
    EXPECT_EQ(map.m_plot->m_colorArray->color(50, false), QColor(128, 128, 255));
    (void)colours;
    map.setGreyColorScale();
    EXPECT_EQ(map.m_plot->m_colorArray->colorCount(), 50);
}

TEST(RefractionMapWidget, SelectingClicksAndSteps)
{
    // Shot 125 stands before 121 in the table, which lets the test tell a step by ID from a step
    // by row.
    auto merge = idMerge("MapIDs", {10, 11, 120, 125, 121});
    RefractionMapWidget map(merge, nullptr, true, "Shot");
    map.setLoadGatherOnClick(true, true);
    showMap(map);
    int clicked = 0;
    QObject::connect(&map, &RefractionMapWidget::mapClicked, [&] { ++clicked; });

    // Midway between 10 (0, 0) and 11 (100, 0): the first in table order.
    map.leftClick(50.0, 0.0);
    EXPECT_EQ(map.ClickSelectedID, 10);
    EXPECT_TRUE(map.m_selectionMade);
    EXPECT_EQ(map.m_selectedX, 0.0);
    EXPECT_EQ(clicked, 2);
    ASSERT_TRUE(map.currentGather());

    // Shot 120 lies at (200, 0), nearest to this point. The next gather is then 121, the next
    // higher ID, although 125 is in the following row.
    map.leftClick(210.0, 10.0);
    ASSERT_EQ(map.ClickSelectedID, 120);
    clicked = 0;
    map.moveToNextGather();
    EXPECT_EQ(map.ClickSelectedID, 121);
    EXPECT_EQ(clicked, 1);
    map.moveToPriorGather();
    EXPECT_EQ(map.ClickSelectedID, 120);
    // An ID the table lacks, after one rebuild of the ID map, becomes 1000,
    // which it lacks too: nothing is loaded.
    clicked = 0;
    map.moveToID(555);
    EXPECT_EQ(map.ClickSelectedID, 1000);
    EXPECT_EQ(clicked, 0);
    // A known ID loads again after the failed request, so the 1000 it left behind does not block
    // later moves.
    map.moveToID(125);
    EXPECT_EQ(map.ClickSelectedID, 125);
    EXPECT_EQ(clicked, 1);

    // Forwarded clicks only report the position.
    map.m_forwardClicks = true;
    std::vector<std::pair<double, double>> forwarded;
    QObject::connect(&map, &RefractionMapWidget::leftClickSignal,
                     [&](double x, double y) { forwarded.push_back({x, y}); });
    // handleLeftClick takes the button and the world position from the handler, so setting these
    // fields replaces a real click and its screen conversion.
    map.m_mouseClickUIH->LeftButton = true;
    map.m_mouseClickUIH->WorldX = 5.0;
    map.m_mouseClickUIH->WorldY = 6.0;
    clicked = 0;
    map.handleLeftClick(map.m_mouseClickUIH.get());
    EXPECT_EQ(forwarded, (std::vector<std::pair<double, double>>{{5.0, 6.0}}));
    EXPECT_EQ(clicked, 0);
    EXPECT_EQ(map.ClickSelectedID, 125);
    EXPECT_EQ(map.currentGather()->traceCount(), 0);

    // Steps act only after a selection in the select mode.
    map.m_mouseCombo->setCurrentIndex(1);
    map.moveToNextGather();
    EXPECT_EQ(map.ClickSelectedID, 125);
}

// The conversion needs a result for any double, since casting NaN or a value outside the int32_t
// range is undefined in C++.
TEST(RefractionMapWidget, GridNodesStayDefinedForAnyClick)
{
    struct Case {
        double fractional;
        int32_t node;
    };
    // The first three cases fit adding one half and cutting toward zero: 2.4 becomes 2.9 and gives
    // 2, 2.5 becomes 3.0 and gives 3, and -2.6 becomes -2.1 and gives -2, not the nearest node -3.
    // Values beyond the int32_t range, infinity included, stop at its limit.
    const std::vector<Case> cases = {
        {2.4, 2},
        {2.5, 3},
        {-2.6, -2},
        {1e300, std::numeric_limits<int32_t>::max()},
        {-1e300, std::numeric_limits<int32_t>::min()},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<int32_t>::max()},
        {std::numeric_limits<double>::quiet_NaN(), -9999},
    };
    for (const Case& c : cases) EXPECT_EQ(RefractionMapWidget::gridNode(c.fractional), c.node) << c.fractional;

    auto merge = squareMerge("MapFarClick");
    RefractionMapWidget map(merge, nullptr, true, "Shot");
    map.leftClick(1e300, -1e300);
    // Either limit is accepted for each coordinate, so the check does not depend on the direction
    // in which the grid axes run.
    const std::vector<int32_t> ends = {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    EXPECT_NE(std::find(ends.begin(), ends.end(), map.m_gridNodeX), ends.end());
    EXPECT_NE(std::find(ends.begin(), ends.end(), map.m_gridNodeY), ends.end());
}

TEST(RefractionMapWidget, PolygonLinesKeysAndMessages)
{
    auto merge = squareMerge("MapPolygon", false);
    const std::string file = VelmoraAppData::instance().velmoraPath().text() + "/Merges/MapPolygon/polygon.csv";
    RefractionMapWidget map(merge, nullptr, true, "Shot");
    std::vector<std::string> broadcasts;
    QObject::connect(merge.get(), &Program_Merge::ipc_polygon_changed,
                     [&](const std::string& name) { broadcasts.push_back(name); });
    map.m_mouseCombo->setCurrentIndex(1);
    // Entry 1 puts the polyline handler in place of the click handler, so that drawing an outline
    // does not select gathers. The key handler stays, as key 4 is used in this mode.
    const auto& handlers = map.m_plot->m_plot->m_uihs;
    EXPECT_EQ(std::count(handlers.begin(), handlers.end(), map.m_polyLineUIH), 1);
    EXPECT_EQ(std::count(handlers.begin(), handlers.end(), map.m_mouseClickUIH), 0);
    EXPECT_EQ(std::count(handlers.begin(), handlers.end(), map.m_keyClickUIH), 1);

    // Hands the map a completed polyline without mouse events, by filling the handler and calling
    // the map's function as the handler's owner would see it.
    auto finishLine = [&](const std::vector<std::pair<double, double>>& points) {
        map.m_polyLineUIH->Points = points;
        map.m_polyLineUIH->EventCode = 1000;
        map.handlePolyLine(map.m_polyLineUIH.get());
    };
    // Two points enclose no area, so nothing may be stored or broadcast; three are the fewest that
    // make a polygon.
    finishLine({{0, 0}, {600, 0}});
    EXPECT_TRUE(broadcasts.empty());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(file)));
    finishLine({{0, 0}, {600, 0}, {600, 600}});
    EXPECT_EQ(broadcasts, std::vector<std::string>{"MapPolygon"});
    ASSERT_TRUE(QFile::exists(QString::fromStdString(file)));
    EXPECT_EQ(merge->polygon()->pointCount(), 3);

    // Another merge's message changes nothing; the own one reads the file.
    auto other = std::make_shared<Polygon>();
    for (auto [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {9, 0}, {9, 9}, {0, 9}}) other->addPoint(x, y);
    {
        // A second object for the same merge stores the polygon, as another window would. The
        // map's own object still holds three points until the message with its name arrives.
        auto writer = std::make_shared<Program_Merge>("MapPolygon", VelmoraAppData::instance().velmoraPath(), false,
                                                      -9999);
        VELMORA_SETUP(writer->polygon_set(other));
    }
    map.ipc_polygon_changed("Elsewhere");
    EXPECT_EQ(merge->polygon()->pointCount(), 3);
    map.ipc_polygon_changed("MapPolygon");
    EXPECT_EQ(merge->polygon()->pointCount(), 4);

    // Key 4: the outline of the live points becomes the polygon, broadcast.
    broadcasts.clear();
    map.m_keyClickUIH->Key = Qt::Key_4;
    testing::internal::CaptureStdout();
    map.handleKeyClick(map.m_keyClickUIH.get());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(" m_keyClickUIH->Key Key_4 "), std::string::npos);
    EXPECT_EQ(broadcasts, std::vector<std::string>{"MapPolygon"});
    EXPECT_NE(merge->polygon()->pointCount(), 4);

    map.polygon_clear();
    EXPECT_FALSE(merge->polygon_valid());
    EXPECT_EQ(broadcasts.size(), 2u);
}

// repaintBase draws the base image again at once, the shot and station
// layers marked modified for that one paint only.
TEST(RefractionMapWidget, RepaintBaseRedrawsTheBaseImageOnce)
{
    auto merge = squareMerge("MapRepaint", false);
    RefractionMapWidget map(merge, nullptr, true, "Shot");
    showMap(map);
    // One more paint straight after repaintBase shows that it does not wait for the next paint
    // event. The same count after another grab shows that no layer was left marked as modified.
    const int paints = map.m_plot->m_plot->m_image->m_paintCount;
    map.repaintBase();
    EXPECT_EQ(map.m_plot->m_plot->m_image->m_paintCount, paints + 1);
    EXPECT_FALSE(map.m_shotLayer->pri_Modified());
    EXPECT_FALSE(map.m_stationLayer->pri_Modified());
    map.grab();
    EXPECT_EQ(map.m_plot->m_plot->m_image->m_paintCount, paints + 1);
}

// A CMP sort whose parts are not whole shows no bins: the map tells its
// user once which part is damaged, however often the sort is chosen again.
TEST(RefractionMapWidget, ADamagedCmpSortIsToldOnceAndShowsNothing)
{
    auto merge = squareMerge("MapCmp");
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const RootPath sort = merge->path_SortCMP().child("Broken");
    // The sort's directory exists, but its description does not hold a record, so the sort is
    // found and yet cannot be opened.
    VELMORA_SETUP(fs.dir_create(sort));
    VELMORA_SETUP(fs.text_save(sort.child("Description.file"), {"not a record"}));
    // Created before the map, so that a message shown while the map is built or the mode is chosen
    // is recorded too.
    ScriptedAskScope scope;
    RefractionMapWidget map(merge, nullptr, true, "Shot");
    map.m_mouseCombo->setCurrentIndex(map.m_mouseCombo->findText("Select CMP gather"));
    // Five reloads on top of the mode change: a map that did not remember what it had told would
    // show more than one box.
    for (int i = 0; i < 5; ++i) map.cmp_reload_combo();
    EXPECT_FALSE(map.m_cmpSort);
    const std::vector<std::string> told = scope.ask->boxes();
    ASSERT_EQ(told.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests how the
    // message begins.
    EXPECT_EQ(told[0].rfind("Cannot open CMP sort / ", 0), 0u) << told[0];
    EXPECT_NE(told[0].find(sort.text() + ": Description.file"), std::string::npos) << told[0];
}
