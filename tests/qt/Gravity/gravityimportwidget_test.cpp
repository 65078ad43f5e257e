/*
 * Checks the views of imported points and of binned data, and the polygon they share through the
 * project. Each test changes the project or a field, lets a signal or a reload redraw the view,
 * and reads the result from the plot's lists: tables and grids from the base list, polygons from
 * the overlays. The project must exist before its views, and the views fill their combos when the
 * project signals a change.
 */
#include "qt/Gravity/gravityimportwidget.h"

#include "data/Shared/polygon.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/Gravity/gravitybingridwidget.h"
#include "qt/Gravity/pr_gravitygrid.h"
#include "qt/Shared/combostringlist.h"
#include "tests/qt/Gravity/gravity_testing.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Entries of other types are skipped. Polygons are found only with `overlays` set, while tables
// and grids need the default.
template <typename T>
std::vector<std::shared_ptr<T>> drawn(Painter_CompositeWidget* plot, bool overlays = false)
{
    std::vector<std::shared_ptr<T>> out;
    const auto& list = overlays ? plot->m_plot->m_image->m_overlayList : plot->m_plot->m_image->m_baseList;
    for (const auto& e : list)
        if (auto r = std::dynamic_pointer_cast<T>(e->m_renderable)) out.push_back(r);
    return out;
}

// A project with one imported table "txx" of a few points.
std::shared_ptr<GravityProject> projectWithTable()
{
    auto project = newGravityProject();
    // The directory is removed when the function returns, so the tests depend on what the project
    // kept from the load and not on this file.
    QTemporaryDir dir;
    const QString file = dir.filePath("Txx.xyz");
    // The table takes its name from the file name in lower case: "Txx.xyz" becomes "txx".
    writeText(file, "1000 2000 5\n1100 2000 6\n1000 2100 7\n1200 2300 8\n");
    // quietly stores what the callable returns, so a callable without a result would not compile.
    // That is why it ends in return 0, here and in similar calls below.
    quietly([&] {
        EXPECT_TRUE(project->loadSingleXYZ(VelmoraAppData::root_path_of(file.toStdString()), "", 1.0));
        return 0;
    });
    return project;
}

// Gives -1 unless exactly one polygon is drawn, which keeps "no polygon object" apart from a
// polygon with 0 points.
int polygonPoints(Painter_CompositeWidget* plot)
{
    const auto polygons = drawn<PR_Polygon>(plot, true);
    return polygons.size() == 1 ? polygons[0]->m_polygon->pointCount() : -1;
}

}  // namespace

TEST(GravityDataViews, ImportViewFillsOnSignalAndClampsThePointSize)
{
    const auto empty = newGravityProject();
    GravityImportWidget none(empty);
    none.reloadCombo();
    EXPECT_EQ(none.m_comboAscii->count(), 0);
    EXPECT_TRUE(drawn<PR_Table>(none.m_plot).empty());

    const auto project = projectWithTable();
    GravityImportWidget w(project);
    EXPECT_EQ(w.m_comboAscii->count(), 0);  // filled by the project's signal
    quietly([&] {
        Q_EMIT project->ascii_changed();
        return 0;
    });
    ASSERT_EQ(w.m_comboAscii->currentText(), "txx");
    struct Case {
        const char* typed;
        const char* shown;
    };
    // The size is held to 1..25, and text that is no number gives 3. As "abc" follows "5", the 3
    // is a default and not the last good value.
    for (const Case& c : std::vector<Case>{{"5", "5"}, {"abc", "3"}, {"0", "1"}, {"100", "25"}}) {
        w.m_lePointSize->setText(c.typed);
        quietly([&] {
            w.reloadPlot();
            return 0;
        });
        EXPECT_EQ(w.m_lePointSize->text(), c.shown);
        const auto tables = drawn<PR_Table>(w.m_plot);
        ASSERT_EQ(tables.size(), 1u);  // no merge: "Sht" and "Rec" add nothing
        EXPECT_EQ(QString::number(tables[0]->m_symbolSize), c.shown);
        EXPECT_EQ(tables[0]->m_colorColumn, "Value");
        EXPECT_TRUE(tables[0]->m_colorByColumn);
        // The boxes are ticked at the end of the first round, so the first case runs without them
        // and the later ones with them. The count of one table must hold both ways.
        w.m_cbShots->setChecked(true);
        w.m_cbStations->setChecked(true);
    }
    // A polygon object is drawn even before the user has made one, with no points in it.
    EXPECT_EQ(polygonPoints(w.m_plot), 0);
}

TEST(GravityDataViews, BinnedViewWithoutBinningsStaysEmpty)
{
    const auto project = projectWithTable();
    GravityBinGridWidget w(project);
    EXPECT_EQ(w.m_comboBin->count(), 0);
    // Reloading the grid names has to cope with no binning being selected.
    w.reloadComboGrid();
    EXPECT_EQ(w.m_comboGrid->count(), 0);
    EXPECT_TRUE(drawn<PR_GravityGrid>(w.m_plot).empty());

    // A new binning arrives through the project's signal.
    quietly([&] { return project->binnedData_Add("b100", 100.0); });
    // The test calls no reload after adding the binning, so both combos and the map must have
    // followed the signal.
    EXPECT_EQ(w.m_comboBin->currentText(), "b100");
    EXPECT_EQ(w.m_comboGrid->currentText(), "txx");
    const auto grids = drawn<PR_GravityGrid>(w.m_plot);
    ASSERT_EQ(grids.size(), 1u);
    EXPECT_EQ(grids[0]->m_grid->m_binSize, 100.0);
}

TEST(GravityDataViews, ADrawnPolygonOfThreePointsRedrawsEveryView)
{
    const auto project = projectWithTable();
    quietly([&] { return project->binnedData_Add("b100", 100.0); });
    GravityImportWidget import(project);
    GravityBinGridWidget binned(project);
    quietly([&] {
        Q_EMIT project->ascii_changed();
        return 0;
    });
    const QString csv = QString::fromStdString(project->m_folder.text()) + "/polygon.csv";

    // Two points, or a line still being drawn: nothing changes.
    import.m_polyHandler->Points = {{1000, 2000}, {1100, 2000}};
    import.handlePolyLine(import.m_polyHandler.get());
    EXPECT_FALSE(QFileInfo::exists(csv));
    EXPECT_TRUE(import.m_polyHandler->Points.empty());  // the next line starts afresh
    // Three points would be enough, but Picking says that the line is still being drawn, so this
    // call must not write the file.
    binned.m_polyHandler->Points = {{1000, 2000}, {1100, 2000}, {1100, 2100}};
    binned.m_polyHandler->Picking = true;
    binned.handlePolyLine(binned.m_polyHandler.get());
    EXPECT_FALSE(QFileInfo::exists(csv));

    // Three points: kept, written, and drawn by both views.
    binned.m_polyHandler->Picking = false;
    // The points are not set again here. The refused call above must therefore have left them in
    // the handler, unlike the call with two points, which cleared them.
    quietly([&] {
        binned.handlePolyLine(binned.m_polyHandler.get());
        return 0;
    });
    EXPECT_TRUE(QFileInfo::exists(csv));
    EXPECT_EQ(project->polygon_get()->pointCount(), 3);
    // Only the binned view handled the polygon. The import view can know of it only through the
    // project.
    EXPECT_EQ(polygonPoints(import.m_plot), 3);
    EXPECT_EQ(polygonPoints(binned.m_plot), 3);
    for (auto [view, file] : {std::pair<QWidget*, const char*>{&import, "gravityimportwidget"},
                              std::pair<QWidget*, const char*>{&binned, "gravitybingridwidget"}}) {
        view->resize(600, 500);
        view->show();
        view->grab();
        view->grab().save(QString("/work/notes/s5/shots/%1.png").arg(file));
    }
}
