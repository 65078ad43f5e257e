#include "qt/Gravity/gravitymodelwidget.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/polygon.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "qt/Database/modelgeometry_columnwidget.h"
#include "qt/Graphics/colorwidgets.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/widgets.h"
#include "qt/Gravity/gravitygridprofilewidgets.h"
#include "qt/Gravity/pr_gravitygrid.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/tools_qt.h"
#include "tests/qt/Gravity/gravity_testing.h"
#include "tests/qt/Shared/launch_recorder_testing.h"
#include "tests/qt/Shared/option_sweep_testing.h"
#include "tests/data/Job/job_testsupport.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QCheckBox>
#include <QDir>
#include <QThread>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Opens a window on "h100", the default name of newGravityModel. The model object made here is
// dropped again; the window reads what was saved.
struct Window {
    Window()
    {
        project = newGravityProject();
        newGravityModel(project);
        w = quietly([&] { return std::make_unique<GravityModelWidget>(project, "h100"); });
    }
    // The grids drawn in the large map's cached image.
    std::vector<std::shared_ptr<PR_GravityModel_Grid>> mapLayers() const
    {
        // The order of the list is kept. Tests use it to tell the outline of a volume slice, layer
        // 0, from the slice itself, layer 1.
        std::vector<std::shared_ptr<PR_GravityModel_Grid>> out;
        for (const auto& e : w->m_mapLarge->m_plot->m_image->m_baseList)
            if (auto g = std::dynamic_pointer_cast<PR_GravityModel_Grid>(e->m_renderable)) out.push_back(g);
        return out;
    }
    QString title() const { return w->m_mapLarge->m_colorBar->m_title; }
    std::vector<std::string> gridNames() const { return w->m_model->grid_list(); }

    // Declared before the window so that it is destroyed after it.
    std::shared_ptr<GravityProject> project;
    std::unique_ptr<GravityModelWidget> w;
};

// Compares exactly, without a tolerance. This suits grids that come from the same calculation or a
// clone. The sizes are compared first, so the loops never index b beyond its ends.
bool sameValues(const GravityModel_Grid& a, const GravityModel_Grid& b)
{
    if (a.values->length1 != b.values->length1 || a.values->length2 != b.values->length2) return false;
    for (int i = 0; i < a.values->length1; ++i)
        for (int j = 0; j < a.values->length2; ++j)
            if (a.values->get(i, j) != b.values->get(i, j)) return false;
    return true;
}

}  // namespace

TEST(GravityModelWidget, OpensOnTheThirdGridWithItsTabs)
{
    const auto project = newGravityProject();
    newGravityModel(project);
    // Captured by hand instead of with quietly, because the test needs the printed text and the
    // window has to stay alive on the stack.
    testing::internal::CaptureStdout();
    GravityModelWidget w(project, "h100");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("GravityModelWidget::GravityModelWidget call model"), std::string::npos);
    ASSERT_EQ(w.m_tabs->count(), 3);
    EXPECT_EQ(w.m_tabs->tabText(0), "Map view");
    EXPECT_EQ(w.m_tabs->tabText(1), "Grid profiles");
    EXPECT_EQ(w.m_tabs->tabText(2), "History");
    ASSERT_EQ(w.m_gridCombos.size(), 8u);
    // Third in name order, after "AcquisitionElevation" and "Surface".
    for (ComboStringList* combo : w.m_gridCombos) EXPECT_EQ(combo->currentText(), "Txx");
    EXPECT_EQ(w.m_history->count(), 0);
    // The cross plots are drawn at construction, around the lattice centre.
    for (auto* plot : w.m_crossPlots) {
        ASSERT_EQ(plot->m_plot->m_image->m_baseList.size(), 1u);
        auto cross = std::dynamic_pointer_cast<PR_GravityModel_GridCrossPlot>(
            plot->m_plot->m_image->m_baseList[0]->m_renderable);
        ASSERT_TRUE(cross);
        // The centre is half the lattice: 12 / 2 = 6 and 10 / 2 = 5. Rows -1..13 are cut to 0..11
        // and columns -2..12 to 0..9, which leaves all 120 nodes.
        EXPECT_EQ(cross->m_centreRow, 6);
        EXPECT_EQ(cross->m_nodes.size(), 12u * 10u);  // rows 6 +- 7 and columns 5 +- 7 cover the grid
    }
    // A later reload keeps the choice.
    w.m_comboGrid1->selectText("Tyy");
    // A reload refills the lists, so each combo has to find its own earlier choice again. The
    // changed one must stay on "Tyy" and the others on "Txx".
    w.reloadCombos();
    EXPECT_EQ(w.m_comboGrid1->currentText(), "Tyy");
    EXPECT_EQ(w.m_gridCombos[2]->currentText(), "Txx");
    w.resize(1400, 900);
    w.show();
    w.grab();
    w.grab().save("/work/notes/s5/shots/gravitymodelwidget.png");
    // The profile tab is brought to the front so that the second picture shows it. The line
    // crosses the lattice from the first node towards the last column of nodes.
    w.m_tabs->setCurrentIndex(1);
    w.m_profiles->m_visibleBoxes[0]->setChecked(true);
    w.m_profiles->m_visibleBoxes[1]->setChecked(true);
    w.m_profiles->m_gridCombos[1]->selectText("Tyy");
    w.m_profiles->ipc_line(1000, 2000, 2000, 2900);
    w.grab();
    w.grab().save("/work/notes/s5/shots/gravitymodelwidget_profiles.png");
}

// The smoothing is held to 0..20, and text that does not read gives 2. A value of 0 means no
// smoothing, and the title then has no suffix.
TEST(GravityModelWidget, SmoothingIsClampedWrittenBackAndTitled)
{
    Window win;
    GravityModelWidget& w = *win.w;
    EXPECT_EQ(win.title(), "Txx");
    struct Case {
        const char* typed;
        const char* shown;
        const char* title;
    };
    const std::vector<Case> cases{{"abc", "2", "Txx (smoothed 2)"},
                                  {"", "2", "Txx (smoothed 2)"},
                                  {"-4", "0", "Txx"},
                                  {"50", "20", "Txx (smoothed 20)"}};
    // A clone is needed because grid_get hands out the model's own grid. Without it the later
    // check would compare that grid with itself.
    const auto stored = w.m_model->grid_get("Txx")->clone();
    for (const Case& c : cases) {
        w.m_leSmooth1->setText(c.typed);
        w.reloadPlot();
        EXPECT_EQ(w.m_leSmooth1->text(), c.shown);
        EXPECT_EQ(win.title(), c.title);
    }
    // Only the copy is smoothed.
    EXPECT_TRUE(sameValues(*stored, *w.m_model->grid_get("Txx")));
    ASSERT_EQ(win.mapLayers().size(), 1u);
    // The last case leaves the map smoothed by 20, so the drawn grid has to differ from the stored
    // one.
    EXPECT_FALSE(sameValues(*stored, *win.mapLayers()[0]->m_grid));

    // A volume slice: the outline of grid #1, then layer 0 of "Density".
    w.m_leSmooth1->setText("0");
    w.m_comboPlotMode->setCurrentIndex(w.m_comboPlotMode->findText("Selected volume"));
    EXPECT_EQ(win.title(), "Horizontal slice from Density, layer = 0");
    const auto layers = win.mapLayers();
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_FALSE(layers[0]->m_drawCells);
    // The model's "Density" starts at 2.3 throughout the layer looked at here, so one node inside
    // the slice is enough.
    EXPECT_NEAR(layers[1]->m_grid->values->get(3, 3), 2.3, 1e-6);
    // The shown grid does not leak into the model.
    EXPECT_EQ(win.gridNames().size(), 8u);
}

TEST(GravityModelWidget, ComparisonModesUseBothCopiesAndTheWindow)
{
    Window win;
    GravityModelWidget& w = *win.w;
    w.m_comboGrid2->selectText("Tyy");
    // A window of 7 x 7 has a half-width of 3, since 2 * 3 + 1 = 7. This is the last argument of
    // the windowed functions below.
    w.m_comboWindow->selectText("7 x 7");
    const auto a = w.m_model->grid_get("Txx"), b = w.m_model->grid_get("Tyy");
    struct Case {
        const char* mode;
        std::shared_ptr<GravityModel_Grid> expected;
    };
    // The expected grids come from the same static functions that do the calculation. The test
    // therefore checks which grids the window passes, in which order and with which half-width,
    // and not the mathematics. "Subtract #2 from #1", for instance, must give a - b and not b - a.
    const std::vector<Case> cases{
        {"Cross-correlation", GravityModel_Grid::correlation_windowed(a, b, 3)},
        {"Windowed linear", GravityModel_Grid::slope_windowed(a, b, 3)},
        {"Subtract #2 from #1", GravityModel_Grid::difference(a, b)},
        {"Normalized difference", GravityModel_Grid::difference_normalized(a, b)},
        {"Display grid #2", b},
    };
    for (const Case& c : cases) {
        w.m_comboPlotMode->setCurrentIndex(w.m_comboPlotMode->findText(c.mode));
        ASSERT_EQ(win.mapLayers().size(), 1u) << c.mode;
        EXPECT_TRUE(sameValues(*c.expected, *win.mapLayers()[0]->m_grid)) << c.mode;
        // A calculated map has a single space as its title; a displayed grid has its own name.
        EXPECT_EQ(win.title(), std::string(c.mode) == "Display grid #2" ? "Tyy" : " ");
    }
    // Another window size is another half-width.
    w.m_comboPlotMode->setCurrentIndex(w.m_comboPlotMode->findText("Windowed linear"));
    w.m_comboWindow->selectText("3 x 3");
    w.reloadPlot();
    // For 3 x 3 the half-width is 1.
    EXPECT_TRUE(sameValues(*GravityModel_Grid::slope_windowed(a, b, 1), *win.mapLayers()[0]->m_grid));
}

TEST(GravityModelWidget, MapClickMovesTheCrossPlotsAndProjectSignalsRedraw)
{
    Window win;
    GravityModelWidget& w = *win.w;
    // The click lies at (1210 - 1000) / 100 = 2.1 and (2090 - 2000) / 100 = 0.9 cells from the
    // origin. The nearest node is row 2, column 1; cutting off the fraction would give column 0.
    w.m_clickHandler->WorldX = 1210;
    w.m_clickHandler->WorldY = 2090;
    testing::internal::CaptureStdout();
    w.handleUIH_MouseClick(w.m_clickHandler.get());
    // The whole output is compared, so any further line printed during a click makes the test
    // fail.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "GravityModelWidget::handleUIH_MouseClick m_mapClickX 1210\n"
              "GravityModelWidget::handleUIH_MouseClick m_mapClickY 2090\n");
    auto cross = std::dynamic_pointer_cast<PR_GravityModel_GridCrossPlot>(
        w.m_crossPlots[1]->m_plot->m_image->m_baseList.at(0)->m_renderable);
    ASSERT_TRUE(cross);
    EXPECT_EQ(cross->m_centreRow, 2);
    EXPECT_EQ(cross->m_centreColumn, 1);
    // The window of 7 nodes to each side runs over rows -5..9 and columns -6..8. Cut at the
    // lattice edge, that leaves 10 x 9 = 90 nodes.
    EXPECT_EQ(cross->m_nodes.size(), 10u * 9u);  // rows 0..9, columns 0..8
    EXPECT_EQ(w.m_crossPlots[1]->m_hAxis->m_title, "Txx");

    // Without a merge the location boxes draw nothing; a new project polygon
    // is drawn at once.
    w.m_cbShots->setChecked(true);
    w.m_cbPolygon->setChecked(true);
    auto polygon = std::make_shared<Polygon>();
    polygon->addPoint(1000, 2000);
    polygon->addPoint(1500, 2000);
    polygon->addPoint(1500, 2500);
    VELMORA_SETUP(win.project->polygon_set(polygon));
    // Counts only polygons with exactly three points, each adding 1. The sum is 1 if the new
    // polygon is drawn once.
    int polygons = 0;
    for (const auto& e : w.m_mapLarge->m_plot->m_image->m_overlayList)
        if (auto p = std::dynamic_pointer_cast<PR_Polygon>(e->m_renderable)) polygons += p->m_polygon->pointCount() == 3;
    EXPECT_EQ(polygons, 1);
    EXPECT_EQ(w.m_mapLarge->m_plot->m_image->m_baseList.size(), 1u);  // the grid only
}

TEST(GravityModelWidget, ComputeAddsTheForwardGridsAndDeleteRemovesThem)
{
    Window win;
    GravityModelWidget& w = *win.w;
    // A radius that does not read or lies outside 4..20000 is refused under
    // its field, kept as typed, and nothing is computed.
    for (const char* radius : {"abc", "3", ""}) {
        SCOPED_TRACE(radius);
        w.m_leRadius->setText(radius);
        // A new scope for each radius starts with an empty list, so the size of 1 below means one
        // message for this radius alone.
        ScriptedAskScope scope;
        testing::internal::CaptureStdout();
        w.forwardCompute();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(w.m_leRadius->text(), radius);
        ASSERT_EQ(scope.ask->said.size(), 1u);
        EXPECT_EQ(scope.ask->said[0].title, "Integration radius (m/ft)");
        EXPECT_EQ(win.gridNames().size(), 8u);
    }
    w.m_leRadius->setText("1000");
    testing::internal::CaptureStdout();
    w.forwardCompute();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(w.m_leRadius->text(), "1000");
    // With 1000 typed, the new names end in "_Rad2000". Nine of them join the eight measured
    // grids, which is why the model opened again below has 17.
    int computed = 0;
    for (const auto& n : win.gridNames()) computed += QString::fromStdString(n).endsWith("_Rad2000");
    EXPECT_EQ(computed, 9);
    EXPECT_GE(w.m_comboGrid1->findText("Tzz_Rad2000"), 0);
    EXPECT_GT(w.m_history->count(), 0);
    // Saved: a fresh open sees them.
    EXPECT_EQ(quietly([&] { return win.project->model_open("h100"); })->grid_list().size(), 17u);

    testing::internal::CaptureStdout();
    // Takes away the nine calculated grids and leaves the eight others. The combo must lose the
    // names as well.
    w.grid_delete_all_suffix();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(win.gridNames().size(), 8u);
    EXPECT_EQ(w.m_comboGrid1->findText("Tzz_Rad2000"), -1);
}

// The columns are given by number, counted from one, along with the least number of tokens a line
// must have. A line may have more tokens than that.
TEST(GravityModelWidget, PointFilesKeepLongEnoughLinesWithValuesAbove02)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("points.txt");
    // The first two lines name the same position, with values on either side of the limit. Reading
    // back 0.5 there shows that the 0.2 was not mixed in.
    writeText(file,
              "500 600 7 -12 0.5\n"
              "500 600 7 -12 0.2\n"
              "1 2 3 4\n"
              "500\t600\t7\t-12\t0.5\n"
              "\n"
              "90000 90000 30 40 50 60 0.9 extra\n"
              "90100 90000 31 41 51 61\n"
              "x 90000 5 5 5 5 abc\n");
    struct Case {
        int tokens, z, value;
        int64_t added;
        double x, y, zAt, v;
    };
    // In the new format only the line ending in "extra" counts. Its fifth token, 50, is the depth
    // coordinate and its seventh, 0.9, the value.
    const std::vector<Case> cases{
        // the classic columns: longer lines read token 4 and 5, "x" reads as 0
        {5, 4, 5, 4, 500, 600, -12, 0.5},
        // the new format: six tokens are too few, "abc" is no value
        {7, 5, 7, 1, 90000, 90000, 50, 0.9},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so points read with one column layout cannot answer for the
        // other.
        Interpolator3D points(100, 50, 10);
        EXPECT_EQ(GravityModelWidget::points_read(VelmoraAppData::root_path_of(file.toStdString()), points, c.tokens,
                                                  c.z, c.value),
                  c.added);
        EXPECT_NEAR(points.interpolate(c.x, c.y, c.zAt, -1), c.v, 1e-3) << c.tokens;
    }
    // A file that does not exist gives a count of 0 and no failure.
    Interpolator3D none(100, 50, 10);
    EXPECT_EQ(GravityModelWidget::points_read(VelmoraAppData::root_path_of(dir.filePath("missing").toStdString()), none,
                                              5, 4, 5),
              0);
}

TEST(GravityModelWidget, ImportAsciiWritesTheVolumeAndItsHistory)
{
    Window win;
    GravityModelWidget& w = *win.w;
    QTemporaryDir dir;
    const QString file = dir.filePath("density.txt");
    writeText(file, "500 600 7 -12 0.5\n1 2 3 4\n");
    // Must come before import_ASCII, which does not return until its dialog is closed. The queued
    // answer runs inside the dialog's event loop, while `file` still exists, so capturing it by
    // reference is fine.
    answerDialog("Import from ASCII file", [&](WidgetDialog* d) {
        // The file name field is read-only for the user, which is how the test finds it among the
        // line edits. setText still works on it.
        for (QLineEdit* e : d->findChildren<QLineEdit*>())
            if (e->isReadOnly()) e->setText(file);
    });
    testing::internal::CaptureStdout();
    w.import_ASCII();
    const std::string out = testing::internal::GetCapturedStdout();
    // The 1 is the number of points read: the second line of the file has only four tokens and
    // does not count.
    EXPECT_NE(out.find("GravityModelWidget::import_ASCII() 1\n"), std::string::npos);
    const auto history = w.m_model->history;
    ASSERT_GE(history.size(), 3u);
    // Looked up from the end, because the model may have history lines from before the import.
    EXPECT_EQ(history[history.size() - 3], "Import ASCII file");
    EXPECT_EQ(history[history.size() - 2], "File name: " + file.toStdString());
    EXPECT_EQ(history[history.size() - 1], "Attribute name: Density");
    // Reads the history back from disk, which shows that the import saved it and did not just
    // extend the list in memory.
    std::vector<std::string> saved;
    VelmoraFileSystem::instance().text_read(VelmoraAppData::root_path_of(w.m_model->path + "/History.txt"), saved,
                                            false);
    EXPECT_EQ(saved.back(), "Attribute name: Density");

    // A typed volume name that cannot be a file name: a message, nothing
    // written.
    ScriptedAskScope messages;
    answerDialog("Import from ASCII file", [&](WidgetDialog* d) {
        for (QLineEdit* e : d->findChildren<QLineEdit*>())
            if (e->isReadOnly()) e->setText(file);
        // The typed name would lead out of the model's folder. The history must keep its length,
        // and no file may appear under that name.
        d->findChild<ComboStringList*>()->setEditText("../escape");
    });
    const auto before = w.m_model->history.size();
    w.import_ASCII();
    ASSERT_EQ(messages.ask->of("message").size(), 1u);
    EXPECT_EQ(messages.ask->said.back().title, "Cannot import");
    EXPECT_EQ(w.m_model->history.size(), before);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(w.m_model->path) + "/escape"));

    // Cancel does nothing.
    answerDialog("Import from ASCII file", nullptr, false);
    // The template import opens a dialog with the same title, so the same answer fits. Without a
    // fill function nothing is set before Cancel.
    w.import_ASCII_Template();
    EXPECT_EQ(w.m_model->history.size(), before);
}

TEST(GravityModelWidget, ModelImportOfAnotherKindOrAMissingModelOnlySavesTheHistory)
{
    Window win;
    GravityModelWidget& w = *win.w;
    const QString root = QString::fromStdString(VelmoraAppData::instance().velmoraPath().text());
    // Built from the project's name, which has the process id and a counter in it, so runs do not
    // meet each other's folders.
    const QString merge = QString::fromStdString(win.project->m_name) + "_merge";
    // A folder with an empty description file is enough for the selector to list a model. No
    // import can succeed from it.
    for (const char* kind : {"AANS/a1", "VNS/v1"}) {
        QDir().mkpath(root + "/Merges/" + merge + "/" + kind);
        writeText(root + "/Merges/" + merge + "/" + kind + "/Description.file", "");
    }
    const std::string historyFile = w.m_model->path + "/History.txt";
    // Kind 1 runs first because the round for kind 0 deletes its model folder. Index 0 is the VNS
    // entry, as the check on the item text confirms.
    for (int kind : {1, 0}) {
        // The file is removed before each round, so finding it afterwards proves that this import
        // wrote it, although the history gained no line.
        QFile::remove(QString::fromStdString(historyFile));
        const auto before = w.m_model->history.size();
        const auto volumes = w.m_model->volume_list();
        answerDialog("Import from near surface model file", [&](WidgetDialog* d) {
            auto* selector = d->findChild<ModelGeometry_ColumnWidget*>();
            ASSERT_NE(selector, nullptr);
            EXPECT_EQ(selector->m_cmbModelType->itemText(0), "VNS Tomography models");
            // The project is chosen before the model type. The folder is removed last, when the
            // selector has already listed the model and before OK is pressed.
            selector->selectProject(merge);
            selector->m_cmbModelType->setCurrentIndex(kind);
            if (kind == 0) {
                // a model listed but gone by the time of the import
                QDir(root + "/Merges/" + merge + "/VNS/v1").removeRecursively();
            }
        });
        testing::internal::CaptureStdout();
        w.import_Model();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(w.m_model->history.size(), before) << kind;
        EXPECT_EQ(w.m_model->volume_list(), volumes);
        EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(historyFile))) << kind;
    }
}

TEST(GravityModelWidget, InversionTestStartsTheJobWithItsRecord)
{
    Window win;
    GravityModelWidget& w = *win.w;
    // Takes the place of the real launch, so the test can look at the arguments and the record
    // without a job running.
    LaunchRecorder standIn;
    answerDialog("Inversion test", [](WidgetDialog* d) {
        // The controls are found by their order in the dialog: combo 0 is the highest layer to
        // update and combo 2 the output name. Reordering them in the dialog means changing these
        // numbers.
        auto combos = d->findChildren<ComboStringList*>();
        ASSERT_EQ(combos.size(), 3u);
        combos[0]->setCurrentIndex(2);  // "Max updated layer"
        combos[2]->setEditText("DensityOut");
        // The blanks around the number are accepted and reach the job's record exactly as typed.
        d->findChildren<QLineEdit*>()[0]->setText(" 33 ");
    });
    testing::internal::CaptureStdout();
    w.testInversion();
    testing::internal::GetCapturedStdout();
    const auto launches = standIn.take(1);
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].arguments, std::vector<std::string>{"SingleCPU"});
    const std::string root = VelmoraAppData::instance().velmoraPath().text();
    const auto record = launches[0].record;
    ASSERT_TRUE(record);
    // Only radius, layer and output name were changed. The other dialog entries show the defaults
    // the dialog offers, such as 2 iterations and the input "Density".
    const std::vector<std::pair<std::string, std::string>> expected{
        {"leInversionRadius", " 33 "},
        {"leInversionIter", "2"},
        {"leInversionSmoothRadius", "4"},
        {"comboInversionDensityIn", "Density"},
        {"comboInversionDensityOut", "DensityOut"},
        {"comboInversionMaxLayer", "2"},
        {"GravityProject", win.project->m_name},
        {"VelmoraPath", root},
        {"GravityModel", "h100"},
        {"ClassName", "GravityInversion_GaussSeidel"},
    };
    for (const auto& [key, value] : expected) EXPECT_EQ(record->value_get(key, "?"), value) << key;
    // Only its presence is tested, because the value depends on who runs the test.
    EXPECT_TRUE(record->value_exists("User"));
}

// A count the inversion job would replace by a default or a bound is
// refused under its label with the dialog kept as typed, and no job starts.
TEST(GravityModelWidget, InversionTestRefusesCountsTheJobCannotUse)
{
    struct Case {
        int row;  // of the dialog's line edits
        const char* text;
        const char* label;
    };
    // Covers text that is no number, an empty field, a fraction and values beyond either end. A
    // radius of 4 is refused here, although the forward calculation accepts it.
    const Case cases[] = {{0, "abc", "Radius"},   {0, "4", "Radius"},      {0, "20.5", "Radius"},
                          {1, "", "Iteration"},   {1, "101", "Iteration"}, {2, "11", "Tij prior smooth radius"},
                          {2, "-1", "Tij prior smooth radius"}};
    // One window serves all cases, so a refused and cancelled dialog must leave it ready to open
    // the next.
    Window win;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " \"" + c.text + "\"");
        LaunchRecorder standIn;
        ScriptedAskScope messages;
        std::string kept;
        bool stayed = false;
        // answerDialog is not used because the state has to be read between OK and Cancel.
        // Captured references stay valid, as the callback runs while testInversion waits for its
        // dialog.
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<WidgetDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            QLineEdit* edit = d->findChildren<QLineEdit*>()[c.row];
            edit->setText(c.text);
            d->handleAccept();
            // Both results are taken before handleCancel closes the dialog, since they describe
            // the dialog just after the refusal.
            stayed = !d->m_accepted;
            kept = edit->text().toStdString();
            d->handleCancel();
        });
        win.w->testInversion();
        EXPECT_TRUE(stayed);
        EXPECT_EQ(kept, c.text);
        ASSERT_EQ(messages.ask->said.size(), 1u);
        EXPECT_EQ(messages.ask->said[0].title, c.label);
        EXPECT_TRUE(standIn.none());
    }
}

// Every count of the inversion dialog is bound to the inversion job's
// declaration, and swept with texts the job cannot take.
TEST(GravityModelWidget, InversionTestFieldsTakeTheJobsRange)
{
    Window win;
    sweepDialogs({{"inversion test", [&] { win.w->testInversion(); }, nullptr}});
}

TEST(GravityModelWidget, InversionTestRefusesAnOutputNameThatCannotBeAFile)
{
    Window win;
    LaunchRecorder standIn;
    ScriptedAskScope messages;
    // Combo 2 is the output volume. The refusal has the same message title as a bad volume name in
    // the ASCII import, and no job may start.
    answerDialog("Inversion test",
                 [](WidgetDialog* d) { d->findChildren<ComboStringList*>()[2]->setEditText("../Density"); });
    win.w->testInversion();
    ASSERT_EQ(messages.ask->of("message").size(), 1u);
    EXPECT_EQ(messages.ask->said.back().title, "Cannot import");
    EXPECT_TRUE(standIn.none());
}

TEST(GravityModelWidget, InversionTestRunsTheJobOnTheModel)
{
    // The real program, as a job process of its own, on this test's data root.
    Window win;
    GravityModelWidget& w = *win.w;
    // Created before the launch, so that it is already listening when the job reports its end.
    MessageLog log;
    ASSERT_TRUE(log.bound());
    Tools_Qt::launchProgram_set(QStringLiteral(VELMORA_EXECUTABLE));
    answerDialog("Inversion test", [](WidgetDialog* d) {
        d->findChildren<ComboStringList*>()[2]->setEditText("Inverted");
    });
    testing::internal::CaptureStdout();
    w.testInversion();
    testing::internal::GetCapturedStdout();
    // The program setting is put back before the wait and the assertion below. A job that fails or
    // never ends then does not leave it changed for later tests.
    Tools_Qt::launchProgram_set(QString());
    const auto end = log.jobEnd("GravityInversion_GaussSeidel", "GravityProject", win.project->m_name, 240000);
    ASSERT_TRUE(end.ended) << end.seen;
    // The window sees the job's volume after a reload; the inverted density
    // starts from the model's 2.3.
    w.reloadCombos();
    EXPECT_GE(w.m_comboVolume->findText("Inverted"), 0);
    // Opened again from disk, to look at what the job saved and not at the window's own copy. The
    // wide tolerance allows for the changes the inversion makes to the starting density.
    const auto opened = quietly([&] { return win.project->model_open("h100"); });
    EXPECT_NEAR(opened->volume_get("Inverted")->get(5, 5, 3), 2.3, 0.5);
}

TEST(GravityModelWidget, AModelWithFewGridsLeavesTheSelectorsWithoutChoice)
{
    const auto project = newGravityProject();
    const auto model = newGravityModel(project);
    // Leaves only "Surface". The window opens the model from disk, so erasing the grids in memory
    // is not enough and they must be saved.
    for (const char* n : {"AcquisitionElevation", "Txx", "Txy", "Txz", "Tyy", "Tyz", "Tzz"}) model->grids.erase(n);
    quietly([&] {
        EXPECT_TRUE(model->grids_save());
        return 0;
    });
    const auto w = quietly([&] { return std::make_unique<GravityModelWidget>(project, "h100"); });
    // There is no third entry to start on, so each combo stays without a selection (-1) and its
    // text names no grid.
    for (ComboStringList* combo : w->m_gridCombos) EXPECT_EQ(combo->currentIndex(), -1);
    // Nothing named is drawn, and no unnamed grid joins the model.
    EXPECT_EQ(w->m_model->grid_list(), std::vector<std::string>{"Surface"});
    // Runs the calculation with nothing selected. A lookup or save under an empty name could add a
    // nameless grid, so the model opened again is searched for one.
    testing::internal::CaptureStdout();
    w->forwardCompute();
    testing::internal::GetCapturedStdout();
    const auto saved = quietly([&] { return project->model_open("h100"); })->grid_list();
    EXPECT_EQ(std::count(saved.begin(), saved.end(), std::string()), 0);
}
