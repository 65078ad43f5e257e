/*
 * Checks the map window of a delay time model: cursor readout, line drag, polygon picking, and the
 * display of points and grids. The tests fill in the window's own mouse-event objects and pass
 * them to its handlers, so no real mouse input is needed. Results are read from the labels, from
 * signals of the shared merge, and from the lists of drawn objects behind the plot. Those lists
 * are rebuilt from the current boxes and fields, so a test that only changes a field calls
 * reloadPlot before looking at them.
 */
#include "qt/DelayTime/delaytimemapwidget.h"

#include "data/Shared/grids.h"
#include "data/Shared/line.h"
#include "data/Shared/polygon.h"
#include "data/Shared/velmora.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "tests/qt/DelayTime/delaytime_window_testing.h"
#include "tests/tools/setup_saves.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Keeps the objects of type T and drops the rest, since the cast gives null for another type. The
// order of the list is kept, which the tests use to tell which layer is drawn later.
template <class T>
std::vector<std::shared_ptr<T>> renderablesOf(const std::vector<std::shared_ptr<PRWrapper>>& list)
{
    std::vector<std::shared_ptr<T>> found;
    for (const auto& w : list)
        if (auto r = std::dynamic_pointer_cast<T>(w->m_renderable)) found.push_back(r);
    return found;
}

// Looks at the base layers, where the tables, the profile line, the cursor track and the grid are
// found.
template <class T>
std::vector<std::shared_ptr<T>> baseOf(DelayTimeMapWidget& w)
{
    return renderablesOf<T>(w.m_plot->m_plot->m_image->m_baseList);
}

// Looks at the overlay layers, where the polygon and the vector grid are found.
template <class T>
std::vector<std::shared_ptr<T>> overlaysOf(DelayTimeMapWidget& w)
{
    return renderablesOf<T>(w.m_plot->m_plot->m_image->m_overlayList);
}

// The member order matters: the model is built from *merge in the initialiser list, so merge has
// to be declared first. In destruction the map goes first, while the model and merge are still
// held.
struct MapFixture {
    explicit MapFixture(const std::string& name, int refractors = 1)
        : merge(squareMerge(name)), model(squareModel(*merge, "M1", refractors))
    {
        testing::internal::CaptureStdout();
        map = std::make_unique<DelayTimeMapWidget>(merge, model);
        testing::internal::GetCapturedStdout();
    }
    std::shared_ptr<Program_Merge> merge;
    std::shared_ptr<Model_DT> model;
    std::unique_ptr<DelayTimeMapWidget> map;
};

}  // namespace

TEST(DelayTimeMapWidget, CursorShowsWorldAndGridIndices)
{
    MapFixture f("DTMapCursor");
    f.model->grid()->setup(100.0, 200.0, 10.0, 0.0, 50, 50);
    grabWindow(*f.map, "delaytime_map");
    // The handler is given world coordinates directly, but the viewport must have a valid
    // transform first, hence the grab of the window and this call.
    f.map->m_plot->m_viewport2D->computeTransform();
    ASSERT_TRUE(f.map->m_plot->m_viewport2D->transformValid());
    f.map->m_mouseMoveUIH->WorldX = 125.9;
    f.map->m_mouseMoveUIH->WorldY = 214.2;
    f.map->handleUIH_MouseMove(f.map->m_mouseMoveUIH.get());
    // World coordinates are cut to whole numbers, so 125.9 shows as 125. Indices go to the nearest
    // node: (125.9 - 100) / 10 = 2.59 gives 3 and (214.2 - 200) / 10 = 1.42 gives 1.
    EXPECT_EQ(f.map->m_labelWorld->text(), "125  214");
    EXPECT_EQ(f.map->m_labelIndices->text(), "3  1");
    // A position far outside the int range is held there, not wrapped.
    f.map->m_mouseMoveUIH->WorldX = 1e300;
    f.map->handleUIH_MouseMove(f.map->m_mouseMoveUIH.get());
    EXPECT_EQ(f.map->m_labelWorld->text(), "2147483647  214");
}

TEST(DelayTimeMapWidget, DragBroadcastsTheLineAndClicksOnlyMeasure)
{
    MapFixture f("DTMapDrag");
    // The text in SIGNAL is matched at run time, so a changed parameter list would still compile
    // and leave the spy without a signal to record.
    QSignalSpy lines(f.merge.get(), SIGNAL(ipc_line(double, double, double, double)));
    LineDragUIH& drag = *f.map->m_lineDragUIH;
    drag.m_startWorldX = 0;
    drag.m_startWorldY = 0;
    drag.m_endWorldX = 30;
    drag.m_endWorldY = 40;
    // A release within 12 pixels is a click: only the length shows.
    drag.Dragging = false;
    drag.Click = true;
    f.map->handleUIH_LineDrag(&drag);
    // The length of the 30 by 40 line is sqrt(900 + 1600) = 50.
    EXPECT_EQ(f.map->m_labelLength->text().contains("50.000000"), true) << f.map->m_labelLength->text().toStdString();
    EXPECT_EQ(lines.count(), 0);
    drag.Click = false;
    testing::internal::CaptureStdout();
    f.map->handleUIH_LineDrag(&drag);
    // The whole output is compared, so the capture encloses nothing but the handler call.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "emit_ipc_line 0 30\n");
    ASSERT_EQ(lines.count(), 1);
    EXPECT_EQ(lines.at(0).at(2).toDouble(), 30.0);
    // A real drag clears the length again; it stays on show only for a click.
    EXPECT_TRUE(f.map->m_labelLength->text().isEmpty());
}

TEST(DelayTimeMapWidget, PolygonIsStoredAnnouncedAndDrawn)
{
    MapFixture f("DTMapPolygon");
    // Starts without a polygon, so the points counted later come from the handler.
    VELMORA_SETUP(f.merge->polygon_set(nullptr));
    QSignalSpy changed(f.merge.get(), SIGNAL(ipc_polygon_changed(std::string)));
    PolyLineUIH& poly = *f.map->m_polyLineUIH;
    poly.Points = {{0, 0}, {100, 0}};
    // Picking is true while points are still being collected. The handler stores a polygon only
    // when Picking is false and there are at least three points, so each condition is failed once
    // before both hold.
    poly.Picking = false;
    f.map->handleUIH_Polygon(&poly);
    EXPECT_EQ(changed.count(), 0) << "two points are no polygon";
    poly.Points.push_back({100, 100});
    poly.Picking = true;
    f.map->handleUIH_Polygon(&poly);
    EXPECT_EQ(changed.count(), 0) << "still collecting";
    poly.Picking = false;
    f.map->handleUIH_Polygon(&poly);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(f.merge->polygon()->pointCount(), 3);
    QFile file(QString::fromStdString(f.merge->m_mergeFolder.text() + "/polygon.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file has one line per point, with no heading and no repeated first point to close the
    // shape.
    EXPECT_EQ(QString(file.readAll()).count('\n'), 3);
    EXPECT_EQ(overlaysOf<PR_Polygon>(*f.map).size(), 1u);

    // Another merge's announcement leaves the polygon as it is.
    VELMORA_SETUP(f.merge->polygon_set(nullptr));
    f.map->ipc_polygon_changed("SomeOtherMerge");
    EXPECT_EQ(f.merge->polygon()->pointCount(), 0);
}

TEST(DelayTimeMapWidget, ClearProfileWritesTheDefaultLine)
{
    MapFixture f("DTMapClear");
    // The line is set on the merge without a signal, so the plot has to be reloaded by hand to
    // show it.
    f.merge->m_line = std::make_shared<Line>(10, 20, 30, 40);
    f.map->reloadPlot();
    EXPECT_EQ(baseOf<PR_LineCollection>(*f.map).size(), 1u);
    f.map->clearProfile();
    EXPECT_EQ(f.merge->m_line, nullptr);
    EXPECT_TRUE(f.map->m_labelLength->text().isEmpty());
    EXPECT_TRUE(baseOf<PR_LineCollection>(*f.map).empty());
    // The merge ends up with no line, but the stored one is not removed: it is overwritten with
    // the line from 0,0 to 1,1, so a later load still finds one.
    const std::shared_ptr<Line> saved = VelmoraAppData::instance().lineTemp_load();
    ASSERT_TRUE(saved);
    EXPECT_EQ((std::vector<double>{saved->x1, saved->y1, saved->x2, saved->y2}), (std::vector<double>{0, 0, 1, 1}));
}

TEST(DelayTimeMapWidget, GeometryDisplayFollowsTheBoxesAndFields)
{
    MapFixture f("DTMapGeometry");
    // Shots are drawn after stations, coloured by the chosen attribute.
    std::vector<std::shared_ptr<PR_Table>> layers = baseOf<PR_Table>(*f.map);
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[0]->m_table, f.model->table_station());
    EXPECT_EQ(layers[1]->m_table, f.model->table_shot());
    EXPECT_TRUE(layers[1]->m_colorByColumn);
    EXPECT_EQ(layers[1]->m_colorColumn, f.map->m_comboAttribute->currentText().toStdString());

    f.map->m_lePointSize->setText("40");
    f.map->reloadPlot();
    // 40 is above the largest size allowed. It is held at 21, and the field is rewritten to show
    // the size in use.
    EXPECT_EQ(baseOf<PR_Table>(*f.map)[0]->m_symbolSize, 21);
    EXPECT_EQ(f.map->m_lePointSize->text(), "21");

    f.map->m_chkShots->setChecked(false);
    f.map->m_chkStations->setChecked(false);
    f.map->reloadGeomCombo();
    EXPECT_EQ(f.map->m_comboAttribute->count(), 0);
    EXPECT_TRUE(baseOf<PR_Table>(*f.map).empty());
    // The cursor track does not depend on the two boxes and stays when both point layers are gone.
    EXPECT_EQ(baseOf<PR_CursorTrack>(*f.map).size(), 1u);
}

TEST(DelayTimeMapWidget, ConvertToGridSwitchesToTheGriddedDisplay)
{
    MapFixture f("DTMapConvert", 2);
    // The standard grids of the refractors in use come from the columns
    // the tables hold.
    for (const auto& t : {f.model->table_shot(), f.model->table_station()}) {
        // Both tables get the same constant, since this test asks only whether the grid exists,
        // not what it contains.
        const int32_t c = t->column_add("Velocity_2", ColumnType::Double);
        for (int64_t r = 0; r < t->row_count(); ++r) t->putDouble(static_cast<uint64_t>(r), c, 3000.0);
    }
    f.map->createModelGrids();
    EXPECT_TRUE(f.model->grid_exists("Velocity_2"));
    EXPECT_FALSE(f.model->grid_exists("Elevation_1")) << "no such column";
    EXPECT_TRUE(f.map->m_comboGrid->findText("Velocity_2") >= 0);
    // Converting takes the attribute chosen here and gives the grid the same name.
    f.map->m_comboAttribute->selectText("Elevation");
    testing::internal::CaptureStdout();
    f.map->convertToGrid();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "DelayTimeMapWidget::convertToGrid Elevation\n");
    EXPECT_TRUE(f.model->grid_exists("Elevation"));
    EXPECT_EQ(f.map->m_comboGrid->currentText(), "Elevation");
    EXPECT_EQ(f.map->m_displayTabs->currentIndex(), 1);
    ASSERT_EQ(baseOf<PR_SimpleGrid>(*f.map).size(), 1u);
    // The name for screen captures follows the grid on display.
    EXPECT_EQ(f.map->m_plot->screenCapper()->ImageName, "GRID_Elevation_");

    // Vectors only for a refractor in use that has its azimuth grid.
    f.model->grid_get("Anisotropy_Azimuth_2");
    f.model->grid_get("Anisotropy_Percent_2");
    f.map->m_chkVectors->setChecked(true);
    struct Case {
        int branchIndex;
        const char* stick;
        bool vectors;
        double length;
    };
    // Index 1 is refractor 2, which is in use and has the azimuth grid; its stick length of 5 is
    // raised to 11. Index 3 would be refractor 4, beyond the two of this model, so no vectors are
    // drawn.
    for (const Case& c : {Case{1, "5", true, 11}, Case{3, "25", false, 0}}) {
        f.map->m_comboBranch->setCurrentIndex(c.branchIndex);
        f.map->m_leStickLength->setText(c.stick);
        f.map->reloadPlot();
        const auto grid = baseOf<PR_SimpleGrid>(*f.map).at(0);
        EXPECT_EQ(grid->m_vectors, c.vectors) << c.branchIndex;
        if (c.vectors) EXPECT_EQ(grid->m_vectorLength, c.length);
        // The vectors come as a second grid object among the overlays, on top of the one in the
        // base list.
        EXPECT_EQ(overlaysOf<PR_SimpleGrid>(*f.map).size(), c.vectors ? 1u : 0u);
    }
}
