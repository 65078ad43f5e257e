/*
 * Runs GlobalBasemapWidget against merges and sibling projects that each test writes to disk, and
 * checks its rows, loaded tables, drawn layers, mouse messages and zipper columns. Helpers write
 * the input first, a Window then builds the widget, and the tests drive it through its own check
 * boxes, combos and mouse events before reading its members directly. Input must exist before the
 * Window, since rows come from what the constructor finds. The data root and the stored
 * BrellinHomeList are shared through singletons, so tests find rows by merge name and put the
 * shared lists back after use.
 */
#include "qt/Refraction/globalbasemapwidget.h"

#include "data/ProgramLogic/ipc_sender.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/line.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/combostringlist.h"
#include "tests/data/ProgramLogic/ipc_testsupport.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/siblingproject.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QRegularExpression>
#include <QTimer>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

VelmoraFileSystem& files() { return VelmoraFileSystem::instance(); }
std::string root() { return VelmoraAppData::instance().velmoraPath().text(); }

// One row of a test table. killed defaults to 0, so {6500, 500} is a live row and {9000, 9000, 1}
// a killed one.
struct Point {
    double x, y;
    int32_t killed = 0;
};

// A geometry table with "Value" = value on every row, "Elevation" 100 + row.
std::shared_ptr<Table> pointTable(const char* name, int32_t firstID, const std::vector<Point>& points, double value,
                                  bool withKilled = true)
{
    // The row count is fixed here, and the loop below then fills rows by index. With firstID 1 and
    // three points the IDs are 1, 2 and 3 and the elevations 100, 101 and 102, while "Value" is
    // the same everywhere.
    auto t = std::make_shared<Table>(name, static_cast<int64_t>(points.size()));
    const int32_t id = t->column_add(t->id_column_name(), ColumnType::Int32);
    const int32_t e = t->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t n = t->column_add(Hdr::Northing, ColumnType::Double);
    const int32_t v = t->column_add("Value", ColumnType::Double);
    const int32_t z = t->column_add(Hdr::Elevation, ColumnType::Double);
    // An index of -1 stands for "no such column" and makes the loop skip the write, so a table can
    // be made that lacks the killed flag altogether, which is not the same as one whose flags are
    // all 0.
    const int32_t k = withKilled ? t->column_add(Hdr::Killed, ColumnType::Int32) : -1;
    for (size_t r = 0; r < points.size(); ++r) {
        t->putInt32(r, id, firstID + static_cast<int32_t>(r));
        t->putDouble(r, e, points[r].x);
        t->putDouble(r, n, points[r].y);
        t->putDouble(r, v, value);
        t->putDouble(r, z, 100.0 + static_cast<double>(r));
        if (k >= 0) t->putInt32(r, k, points[r].killed);
    }
    return t;
}

// A merge folder as the merge builder leaves it: description and both table
// folders (a negative count leaves the key out).
std::string writeMerge(const std::string& dataRoot, const std::string& name, const std::shared_ptr<Table>& shots,
                       const std::shared_ptr<Table>& stations, int64_t shotCount = -1, int64_t stationCount = -1)
{
    const std::string folder = dataRoot + "/Merges/" + name;
    // The folder comes first because the description is saved inside it. The description is
    // written even when both counts are left out, since a folder without one is not listed as a
    // merge.
    VELMORA_SETUP(files().dir_create(VelmoraAppData::root_path_of(folder)));
    auto d = std::make_shared<DataStore>();
    // The counts are independent of the tables: a merge may claim 12345 shots while its shot table
    // holds one row. That lets a test tell whether the window shows the description's number or
    // counts rows.
    if (shotCount >= 0) d->value_set_int64(Hdr::ShotCount, shotCount);
    if (stationCount >= 0) d->value_set_int64(Hdr::StationCount, stationCount);
    VELMORA_SETUP(files().dataStore_save(VelmoraAppData::root_path_of(folder + "/" + Hdr::DescriptionFile), d));
    // A null table writes nothing, which gives a merge that has a description but no geometry.
    if (shots) VELMORA_SETUP(TableFileManager(VelmoraAppData::root_path_of(folder + "/ShotTable"), Hdr::Shot).table_save(shots, true));
    if (stations) VELMORA_SETUP(TableFileManager(VelmoraAppData::root_path_of(folder + "/StationTable"), Hdr::Station).table_save(stations, true));
    return folder;
}

// Returns the index into m_rows of the merge with exactly this name, or -1 if there is none.
// Looking up by name keeps a test independent of how many other merges the data root holds.
// Callers cast the result to size_t, so -1 must be ruled out wherever the merge might not be
// listed.
int rowOf(const GlobalBasemapWidget& w, const std::string& merge)
{
    for (size_t i = 0; i < w.m_rows.size(); ++i)
        if (w.m_rows[i].merge->text().toStdString() == merge) return static_cast<int>(i);
    return -1;
}

// Ticks a box as the user does (clicked), without showing the window.
void click(QCheckBox* box) { box->click(); }

// The label's text without its colour tag.
std::string plain(const QLabel* label) { return label->text().remove(QRegularExpression("<[^>]*>")).toStdString(); }

// The tables drawn in the base layer of a plot, in drawing order.
std::vector<std::shared_ptr<PR_Table>> drawn(Painter_CompositeWidget* plot)
{
    std::vector<std::shared_ptr<PR_Table>> tables;
    // The cast gives null for whatever else the base layer holds, so sizes and positions in the
    // result count tables only. Index 0 is drawn first and therefore lies underneath the later
    // ones.
    for (const auto& w : plot->m_plot->m_image->m_baseList)
        if (auto t = std::dynamic_pointer_cast<PR_Table>(w->m_renderable)) tables.push_back(t);
    return tables;
}

// Creates the widget while standard output is captured and returns what its constructor printed;
// the caller owns the widget. GoogleTest allows one capture of stdout at a time, so a test that
// captures output of its own starts after this has returned.
std::string build(GlobalBasemapWidget*& w)
{
    testing::internal::CaptureStdout();
    w = new GlobalBasemapWidget;
    return testing::internal::GetCapturedStdout();
}

// Owns the widget for one test and deletes it on every way out, including the early return of a
// failed ASSERT. Temporary folders declared before it outlive it, because locals are destroyed in
// reverse order. Use w-> for members of the widget, *w.w for a reference to it, and w.out for the
// text printed during construction.
struct Window {
    Window() { out = build(w); }
    ~Window() { delete w; }
    GlobalBasemapWidget* operator->() const { return w; }
    GlobalBasemapWidget* w = nullptr;
    std::string out;
};

// Replaces the list of homes both in the running defaults and in the saved file. It has to be
// called before a Window is built for the widget to start with those homes. Since the defaults are
// shared by the tests, each test that sets a list also sets it back to empty.
void setBrellinHomes(const std::vector<std::string>& homes)
{
    VelmoraAppData& app = VelmoraAppData::instance();
    app.defaults_get()->stringList_set("BrellinHomeList", homes);
    VELMORA_SETUP(app.defaults_save());
}

// Brings the widget into a state where mouse positions can be converted to world coordinates. The
// fixed size comes before show(), the events are then processed so that the layout takes effect,
// and grab() paints at once instead of waiting for the event loop. Tests that only look at the
// drawn lists do not need this.
void showPlot(GlobalBasemapWidget& w)
{
    w.resize(1000, 800);
    w.show();
    QApplication::processEvents();
    w.m_plotA->refresh();
    w.m_plotA->mooz();
    w.grab();
}

}  // namespace

// ---- own merges -----------------------------------------------------------------------

TEST(GlobalBasemapWidget, ListsTheMergesOfEveryDataRootAndCreatesNothing)
{
    QTemporaryDir second;
    const std::string other = second.path().toStdString();
    // Name order and creation order differ on purpose: "bravo" is written before "Alpha", and a
    // sort that respected letter case would also put capital letters first, so "Zulu" sits in
    // another root to check root order separately.
    writeMerge(root(), "bravo", pointTable("Shot", 1, {{0, 0}}, 1), pointTable("Station", 1, {{0, 0}}, 1), 12345,
               2);
    writeMerge(root(), "Alpha", pointTable("Shot", 1, {{0, 0}}, 1), pointTable("Station", 1, {{0, 0}}, 1));
    writeMerge(other, "Zulu", nullptr, nullptr, 1234567, 0);
    VELMORA_SETUP(files().dir_create(VelmoraAppData::root_path_of(other + "/Merges/NotAMerge")));
    QTemporaryDir empty;
    // This path is never created. It goes into the root list to show that listing a root that does
    // not exist leaves the disk as it was.
    const std::string bare = empty.path().toStdString() + "/NoRoot";
    EXPECT_TRUE(VelmoraAppData::instance().pathList_set({root(), other, bare}));

    Window w;
    // The list of roots is put back as soon as the window has read it, ahead of the first ASSERT,
    // so a failure further down cannot leave later tests with roots whose temporary folders are
    // gone.
    EXPECT_TRUE(VelmoraAppData::instance().pathList_set({root()}));
    EXPECT_NE(w.out.find("GlobalBasemapWidget::create_bottom() 1\nGlobalBasemapWidget::create_bottom() 3\n"
                         "GlobalBasemapWidget::create_bottom() end\n"),
              std::string::npos);
    EXPECT_EQ(w->objectName(), "GlobalBasemapWidget");
    ASSERT_EQ(w->count(), 2);
    EXPECT_EQ(w->tabText(0), "Project selection");
    EXPECT_EQ(w->tabText(1), "Map");
    EXPECT_EQ(w->m_selectionTabs->tabText(0), "Velmora project selection");
    EXPECT_EQ(w->m_selectionTabs->tabText(1), "Cardovane project selection");
    EXPECT_EQ(w->styleSheet(), "QSplitter::handle{background: teal;}");

    const std::vector<std::string> headers = {"Velmora path", "Merge", "Shots   ", "Stations  ", "Model type", "Model",
                                              " ", " ", "Column", "Color?", "Size", "Symbol"};
    for (int c = 0; c < 12; ++c) {
        auto* label = qobject_cast<QLabel*>(w->m_mergePanel->m_layout->itemAtPosition(0, c)->widget());
        ASSERT_TRUE(label);
        EXPECT_EQ(plain(label), headers[static_cast<size_t>(c)]) << c;
    }
    const int alpha = rowOf(*w.w, "Alpha"), bravo = rowOf(*w.w, "bravo"), zulu = rowOf(*w.w, "Zulu");
    ASSERT_GE(alpha, 0);
    ASSERT_GE(bravo, 0);
    ASSERT_GE(zulu, 0);
    EXPECT_LT(alpha, bravo) << "by name, letter case ignored";
    EXPECT_LT(bravo, zulu) << "roots in list order";
    EXPECT_EQ(rowOf(*w.w, "NotAMerge"), -1) << "no description, no merge";
    struct Row {
        int row;
        std::string root, shots, stations;
    };
    // "Alpha" was written without counts, and a missing count appears as -9,999. The other rows
    // show the description's numbers with thousands separators, so 1234567 becomes 1,234,567, and
    // a stored 0 stays 0 and is not taken for missing.
    for (const Row& r : {Row{alpha, root(), "-9,999", "-9,999"}, Row{bravo, root(), "12,345", "2"},
                         Row{zulu, other, "1,234,567", "0"}}) {
        const auto& m = w->m_rows[static_cast<size_t>(r.row)];
        EXPECT_EQ(m.root->text().toStdString(), r.root);
        EXPECT_EQ(m.shotCount->text().toStdString(), r.shots);
        EXPECT_EQ(m.stationCount->text().toStdString(), r.stations);
        EXPECT_FALSE(m.merge->isChecked());
        EXPECT_TRUE(m.shots->isChecked() && m.stations->isChecked() && m.colors->isChecked());
        EXPECT_EQ(m.modelType->currentText(), "None");
        EXPECT_EQ(m.size->currentText(), "3");
        EXPECT_EQ(m.symbol->currentText(), "Rect");
        // The column list is empty and the tables have no rows until the merge is ticked, so
        // opening the window does not load any geometry.
        EXPECT_EQ(m.column->count(), 0);
        EXPECT_EQ(m.shotTable->row_count(), 0);
    }
    EXPECT_FALSE(files().dir_exists(VelmoraAppData::root_path_of(bare))) << "a missing data root stays missing";
    EXPECT_TRUE(drawn(w->m_plotA).empty()) << "nothing is drawn before a tick";
}

// Follows one merge row through its choices: ticking it loads the merge's own tables, the Shots
// and Stations boxes decide which columns are offered, and a model type with a usable model
// switches to that model's tables. The row counts differ on purpose, 2 and 3 for the merge against
// 1 and 4 for the model, so a count alone tells which tables were loaded.
TEST(GlobalBasemapWidget, MergeRowsLoadTheirTablesOrAModelsAndListTheirColumns)
{
    const std::string folder = writeMerge(root(), "Rows", pointTable("Shot", 1, {{0, 0}, {10, 0}}, 5),
                                          pointTable("Station", 1, {{0, 5}, {10, 5}, {20, 5}}, 6));
    // A shot-only column, and a VNS model with tables of its own.
    {
        // Saves the shot table a second time over the first, now with a column the station table
        // lacks. Its presence in the column list then shows whether the shot table contributed to
        // it.
        auto shots = pointTable("Shot", 1, {{0, 0}, {10, 0}}, 5);
        shots->column_add("ShotOnly", ColumnType::Double);
        VELMORA_SETUP(TableFileManager(VelmoraAppData::root_path_of(folder + "/ShotTable"), Hdr::Shot).table_save(shots, true));
        const std::string model = folder + "/VNS/Model1";
        VELMORA_SETUP(files().dir_create(VelmoraAppData::root_path_of(model)));
        VELMORA_SETUP(files().dataStore_save(VelmoraAppData::root_path_of(model + "/" + Hdr::DescriptionFile),
                                             std::make_shared<DataStore>()));
        VELMORA_SETUP(TableFileManager(VelmoraAppData::root_path_of(model + "/ShotTable"), Hdr::Shot).table_save(pointTable("Shot", 1, {{0, 0}}, 9), true));
        VELMORA_SETUP(TableFileManager(VelmoraAppData::root_path_of(model + "/StationTable"), Hdr::Station)
                          .table_save(pointTable("Station", 1, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}, 9), true));
        // Neither of these two folders has a description, so neither may be offered as a model.
        // One sits beside a valid model and the other is alone under its type, which covers both a
        // shortened and an empty model list.
        VELMORA_SETUP(files().dir_create(VelmoraAppData::root_path_of(folder + "/VNS/NoDescription")));
        VELMORA_SETUP(files().dir_create(VelmoraAppData::root_path_of(folder + "/AANS/Empty")));
    }
    Window w;
    const int row = rowOf(*w.w, "Rows");
    ASSERT_GE(row, 0);
    auto& r = w->m_rows[static_cast<size_t>(row)];
    testing::internal::CaptureStdout();
    click(r.merge);
    const std::string out = testing::internal::GetCapturedStdout();
    // With the model type "None" the model path is printed as an empty string, which is why two
    // spaces stand before shot_path.
    EXPECT_NE(out.find("GlobalBasemapWidget::update_row()   modelPath  shot_path " + folder + "/ShotTable station_path " +
                       folder + "/StationTable"),
              std::string::npos)
        << out;
    EXPECT_EQ(r.shotTable->row_count(), 2);
    EXPECT_EQ(r.stationTable->row_count(), 3);
    EXPECT_EQ(r.shotTable->m_name, "Shot");
    EXPECT_EQ(r.column->currentText(), "Elevation") << "an empty remembered column becomes Elevation";
    for (const char* name : {"Easting", "Northing", "ShotID", "Elevation"}) EXPECT_TRUE(r.shotTable->column_exists(name));
    EXPECT_FALSE(r.shotTable->column_exists("Value")) << "only the columns drawn are read";
    EXPECT_FALSE(r.shotTable->column_exists(Hdr::Killed));

    struct Case {
        bool shots, stations;
        bool shotOnlyListed;
    };
    // The list is the union of the columns of the ticked tables. "ShotOnly" therefore goes as soon
    // as Shots is off, while "Elevation" stays even with both boxes off.
    for (const Case& c : {Case{true, true, true}, Case{true, false, true}, Case{false, true, false},
                          Case{false, false, false}}) {
        r.shots->setChecked(c.shots);
        r.stations->setChecked(c.stations);
        // In Qt setChecked() does not emit clicked(), unlike the click() used elsewhere, so the
        // row is updated by hand here.
        w->update_row(row);
        QStringList items;
        for (int i = 0; i < r.column->count(); ++i) items << r.column->itemText(i);
        EXPECT_EQ(items.contains("ShotOnly"), c.shotOnlyListed) << c.shots << c.stations;
        EXPECT_TRUE(items.contains("Elevation"));
        if (c.shots && c.stations) {
            QStringList sorted = items;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(items, sorted) << "the union is sorted";
        }
    }
    r.shots->setChecked(true);
    r.stations->setChecked(true);

    // "VNS" with a model folder holding a description: the model's tables.
    r.modelType->setCurrentIndex(1);
    EXPECT_EQ(r.model->count(), 1);
    EXPECT_EQ(r.model->currentText(), "Model1");
    EXPECT_EQ(r.shotTable->row_count(), 1);
    EXPECT_EQ(r.stationTable->row_count(), 4);
    // "AANS" without such a folder: the merge's own.
    r.modelType->setCurrentIndex(2);
    EXPECT_EQ(r.model->count(), 0);
    EXPECT_EQ(r.shotTable->row_count(), 2);
    // A column no longer there leaves the first item current.
    r.column->setCurrentIndex(r.column->findText("ShotOnly"));
    r.shots->setChecked(false);
    w->update_row(row);
    // "ShotOnly" was the current column and disappeared together with the shots, so the row falls
    // back to index 0 and does not stay without a choice.
    EXPECT_EQ(r.column->currentIndex(), 0);
    EXPECT_FALSE(files().dir_exists(VelmoraAppData::root_path_of(folder + "/DelayTime")))
        << "looking creates no folder";
}

// ---- sibling projects ---------------------------------------------------------------

TEST(GlobalBasemapWidget, BrellinHomesFindProjectsWithOneInnerDotAndAreStoredAtOnce)
{
    QTemporaryDir dir;
    const std::string home = dir.path().toStdString();
    // Two of these names qualify. "NoDot" has no dot, "Two.dots.x" and "Alpha..v1" have two, and
    // ".v1" and "Alpha." have theirs at an end, where one side of the name would be empty.
    for (const char* name : {"Alpha.v1", "beta.v2", "NoDot", "Two.dots.x", ".v1", "Alpha.", "Alpha..v1"})
        VELMORA_SETUP(files().dir_create(VelmoraAppData::root_path_of(home + "/RefractionProjects/" + name)));
    setBrellinHomes({});
    ScriptedDialogsScope scope;
    Window w;
    EXPECT_EQ(w->m_cardovaneTable->rowCount(), 0);

    // One scripted answer for each of the four calls below: the home, the same home again, a path
    // that is too short, and a cancelled dialog. A single entry must remain, so the repeat is not
    // stored twice and the last two change nothing.
    scope.dialogs->answers = {{QString::fromStdString(home)}, {QString::fromStdString(home)}, {"/x"}, {}};
    for (int i = 0; i < 4; ++i) w->select_brellinhome();
    ASSERT_EQ(scope.dialogs->calls.size(), 4u);
    EXPECT_EQ(scope.dialogs->calls[0].caption, "Select BrellinHome directory");
    EXPECT_EQ(w->m_brellinHomes, std::vector<std::string>{home}) << "once, and nothing for short or cancelled";
    EXPECT_EQ(w->m_siblingNames, (std::vector<std::string>{"Alpha.v1", "beta.v2"}));
    EXPECT_EQ(w->m_siblingPaths[0].text(), home + "/RefractionProjects/Alpha.v1");
    ASSERT_EQ(w->m_cardovaneTable->rowCount(), 2);
    EXPECT_EQ(qobject_cast<QCheckBox*>(w->m_cardovaneTable->cellWidget(1, 1))->text(), "beta.v2");
    EXPECT_EQ(qobject_cast<QLabel*>(w->m_cardovaneTable->cellWidget(1, 0))->text().toStdString(), home);
    const std::vector<std::string> headers = {"BrellinHome", "Project", "Version", "OK?", "", "", "Column",
                                              "Scale on?", "Symbol", "Size"};
    for (int c = 0; c < 10; ++c)
        EXPECT_EQ(w->m_cardovaneTable->horizontalHeaderItem(c)->text().toStdString(), headers[static_cast<size_t>(c)]);

    // Saved at once: another window reads it.
    auto stored = files().dataStore_read(VelmoraAppData::instance().defaults_file_path());
    EXPECT_EQ(stored->stringList_get("BrellinHomeList"), std::vector<std::string>{home});

    w->clear_brellinhome();
    EXPECT_TRUE(files().dataStore_read(VelmoraAppData::instance().defaults_file_path())
                    ->stringList_get("BrellinHomeList")
                    .empty());
    // Clearing hides the rows and leaves their indexes as they were, and choosing the same home
    // again shows them. Code that walks the table must therefore treat a hidden row as unticked,
    // as cardovaneChecked does, whatever its check boxes hold.
    EXPECT_EQ(w->m_cardovaneTable->rowCount(), 2) << "rows are hidden, not removed";
    EXPECT_TRUE(w->m_cardovaneTable->isRowHidden(0) && w->m_cardovaneTable->isRowHidden(1));
    EXPECT_FALSE(w->cardovaneChecked(0, GlobalBasemapWidget::kShots)) << "a hidden row reads off";
    scope.dialogs->answers = {{QString::fromStdString(home)}};
    w->select_brellinhome();
    EXPECT_FALSE(w->m_cardovaneTable->isRowHidden(0));
    setBrellinHomes({});
}

// Puts four sibling projects side by side, one sound and three unusable in different ways, and
// ticks them all. A project that cannot be read must show its status and leave both its tables
// empty without disturbing its neighbours. The sound one then shows when tables are kept and when
// they are read again.
TEST(GlobalBasemapWidget, SiblingVersionsLoadTheirCsvTablesOrShowInvalid)
{
    QTemporaryDir dir;
    const std::string home = dir.path().toStdString();
    SiblingProject good(home, "Good.p", "V1");
    good.shots = 3;
    good.stations = 5;
    good.writeGeometry();
    // A second version of the same project, with 6 shots and 2 stations against 3 and 5. The table
    // still gets one row for "Good.p", and the two versions become entries of its version combo.
    SiblingProject later(home, "Good.p", "V2");
    later.shots = 6;
    later.stations = 2;
    later.writeGeometry();
    SiblingProject half(home, "Half.p", "V1");
    half.writeGeometry();
    files().file_remove(VelmoraAppData::root_path_of(half.versionFolder() + "/CSV/RECEIVER.csv"));
    SiblingProject blank(home, "Blank.p", "V1");
    blank.writeGeometry();
    writeLines(blank.versionFolder() + "/CSV/SHOT.csv", {"", "  "});
    VELMORA_SETUP(files().dir_create(VelmoraAppData::root_path_of(home + "/RefractionProjects/Bare.p")));
    setBrellinHomes({home});
    Window w;
    // The homes were read during construction, so the stored list can be emptied here, before an
    // ASSERT could end the test early.
    setBrellinHomes({});
    ASSERT_EQ(w->m_siblingNames, (std::vector<std::string>{"Bare.p", "Blank.p", "Good.p", "Half.p"}));
    auto* table = w->m_cardovaneTable;
    // These lambdas look the cell widget up on each call by its column: 2 is the version, 3 the
    // status and 6 the column choice. Columns 1, 4 and 5, used directly in the tests, are the
    // boxes for project, shots and stations.
    const auto status = [&](int row) { return plain(qobject_cast<QLabel*>(table->cellWidget(row, 3))); };
    const auto version = [&](int row) { return qobject_cast<ComboStringList*>(table->cellWidget(row, 2)); };
    const auto column = [&](int row) { return qobject_cast<ComboStringList*>(table->cellWidget(row, 6)); };
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(status(row), "") << "nothing is read before the tick";
        qobject_cast<QCheckBox*>(table->cellWidget(row, 1))->click();
    }
    EXPECT_EQ(status(0), "INVALID!!!") << "no version";
    EXPECT_EQ(status(1), "INVALID!!!") << "a file without a line";
    EXPECT_EQ(status(2), "Okay");
    EXPECT_EQ(status(3), "INVALID!!!") << "RECEIVER.csv missing";
    for (int row : {0, 1, 3}) {
        EXPECT_EQ(w->m_cardovaneShots[static_cast<size_t>(row)]->row_count(), 0);
        EXPECT_EQ(w->m_cardovaneStations[static_cast<size_t>(row)]->row_count(), 0);
    }
    EXPECT_EQ(version(2)->currentText(), "V1");
    auto shots = w->m_cardovaneShots[2];
    auto stations = w->m_cardovaneStations[2];
    EXPECT_EQ(shots->row_count(), 3);
    EXPECT_EQ(stations->row_count(), 5);
    EXPECT_TRUE(stations->column_exists("StationID")) << "receiverid is renamed";
    EXPECT_EQ(stations->m_mapID.size(), 5u);
    // Both tables' names, in the station table's order.
    QStringList items;
    for (int i = 0; i < column(2)->count(); ++i) items << column(2)->itemText(i);
    EXPECT_EQ(items, (QStringList{"Easting", "Northing", "Elevation"}));

    // Ticking "Shots" again keeps the tables; another version reloads them.
    qobject_cast<QCheckBox*>(table->cellWidget(2, 4))->click();
    // Compares the pointers, not the contents: the same table object proves that nothing was read
    // again. The local shared pointer keeps the first table alive, so a new one could not turn up
    // at the same address and pass by chance.
    EXPECT_EQ(w->m_cardovaneShots[2], shots);
    version(2)->setCurrentIndex(1);
    EXPECT_EQ(w->m_cardovaneShots[2]->row_count(), 6);
    EXPECT_EQ(column(2)->currentText(), "Easting") << "the column choice kept";
    EXPECT_EQ(w->cardovaneText(7, GlobalBasemapWidget::kColumn), "") << "outside the table";
}

// ---- drawing ---------------------------------------------------------------------------

TEST(GlobalBasemapWidget, DrawsSiblingStationsShotsThenOwnShotsStationsInBothPlots)
{
    // Has one own merge and one sibling project ticked together, the smallest setup in which the
    // whole drawing order can be seen. Both plots are checked, because a change in the window has
    // to reach each of them.
    QTemporaryDir dir;
    const std::string home = dir.path().toStdString();
    SiblingProject sibling(home, "Draw.p", "V1");
    sibling.writeGeometry();
    writeMerge(root(), "Drawn", pointTable("Shot", 1, {{0, 0}, {100, 0}}, 1),
               pointTable("Station", 1, {{0, 50}, {100, 50}}, 1));
    setBrellinHomes({home});
    Window w;
    setBrellinHomes({});
    const int row = rowOf(*w.w, "Drawn");
    auto& r = w->m_rows[static_cast<size_t>(row)];
    click(r.merge);
    r.size->setCurrentIndex(5);  // "13"
    qobject_cast<QCheckBox*>(w->m_cardovaneTable->cellWidget(0, 1))->click();
    w->m_chkGridLines->click();

    for (Painter_CompositeWidget* plot : {w->m_plotA, w->m_plotB}) {
        const auto tables = drawn(plot);
        ASSERT_EQ(tables.size(), 4u);
        // The order is sibling stations, sibling shots, own shots, own stations. It is not
        // symmetrical: shots come second for siblings but first for own merges, so the own
        // stations end up on top of everything.
        EXPECT_EQ(tables[0]->m_table, w->m_cardovaneStations[0]);
        EXPECT_EQ(tables[1]->m_table, w->m_cardovaneShots[0]);
        EXPECT_EQ(tables[2]->m_table, r.shotTable);
        EXPECT_EQ(tables[3]->m_table, r.stationTable);
        for (const auto& t : tables) {
            EXPECT_EQ(t->m_color, QColor(122, 122, 122, 255));
            EXPECT_TRUE(t->m_colorByColumn);
            EXPECT_EQ(t->m_symbol, 0);
        }
        EXPECT_EQ(tables[0]->m_symbolSize, 1) << "a sibling's \"3\"";
        EXPECT_EQ(tables[3]->m_symbolSize, 13);
        EXPECT_EQ(tables[3]->m_colorColumn, "Elevation");
        EXPECT_EQ(plot->m_scaleMethod, 0);
        int lines = 0, grids = 0;
        for (const auto& o : plot->m_plot->m_image->m_overlayList) {
            // The line collection is compared by pointer, since both plots must share the one
            // object of the window, while the grid is recognised by its type. A count of exactly 1
            // also catches overlays that pile up when the plots are rebuilt.
            if (o->m_renderable == w->m_lineCollection) ++lines;
            if (std::dynamic_pointer_cast<PR_AxisLines>(o->m_renderable)) ++grids;
        }
        EXPECT_EQ(lines, 1);
        EXPECT_EQ(grids, 1);
    }
    // "Yes" off: the fixed colour; the symbol combo picks the symbol.
    r.colors->click();
    r.symbol->setCurrentIndex(2);
    EXPECT_FALSE(drawn(w->m_plotB)[3]->m_colorByColumn);
    EXPECT_EQ(drawn(w->m_plotB)[3]->m_symbol, 2);
    // Unticked: not drawn.
    click(r.merge);
    // Two tables remain, both from the sibling project, so unticking a merge removes its own
    // tables and no others.
    EXPECT_EQ(drawn(w->m_plotA).size(), 2u);
}

// Sends the window's messages to a socket on this machine and checks them against the plot's own
// conversion from screen to world coordinates. It covers the pointer broadcast, the dragged line
// and the polygon mode, in that order, on one window, so each part starts from the state the
// previous one left.
TEST(GlobalBasemapWidget, MouseMessagesReachALoopbackReceiver)
{
    QUdpSocket listener;
    // Port 0 lets the system pick a free port, which is then read back for the sender. Test runs
    // side by side do not collide that way.
    ASSERT_TRUE(listener.bind(QHostAddress::LocalHost, 0));
    auto* udp = dynamic_cast<QtUDP_Sender*>(IPC_Sender::instance());
    ASSERT_NE(udp, nullptr);
    // The sender is shared by the whole process. With its timers stopped, what arrives comes from
    // the actions of this test.
    for (QTimer* timer : udp->findChildren<QTimer*>()) timer->stop();
    udp->setDestination(QHostAddress::LocalHost, listener.localPort());
    const auto received = [&](int ms) {
        std::vector<std::shared_ptr<DataStore>> got;
        // The condition returns false every time, so this waits the full time and collects
        // whatever arrives meanwhile. That is needed because the tests also assert that nothing
        // was sent, or exactly one message, which an early return could not prove. Datagrams that
        // recordOf cannot turn into a record are dropped.
        Tarnwick::Test::waitUntil(
            [&] {
                while (listener.hasPendingDatagrams()) {
                    QByteArray bytes(static_cast<int>(listener.pendingDatagramSize()), 0);
                    listener.readDatagram(bytes.data(), bytes.size());
                    if (auto r = Tarnwick::Test::recordOf(bytes)) got.push_back(r);
                }
                return false;
            },
            ms);
        return got;
    };
    const auto events = [](const std::vector<std::shared_ptr<DataStore>>& got, const std::string& type) {
        std::vector<std::shared_ptr<DataStore>> v;
        for (const auto& r : got)
            if (r->value_get("Event_Type", "") == type) v.push_back(r);
        return v;
    };

    writeMerge(root(), "Mouse", pointTable("Shot", 1, {{0, 0}, {1000, 0}}, 1),
               pointTable("Station", 1, {{0, 800}, {1000, 800}}, 1));
    Window w;
    click(w->m_rows[static_cast<size_t>(rowOf(*w.w, "Mouse"))].merge);
    showPlot(*w.w);
    Painter_Widget* surface = w->m_plotA->m_plot;
    ASSERT_TRUE(w->m_plotA->m_viewport2D->transformValid());
    const Viewport2D& v = *w->m_plotA->m_viewport2D;

    // Broadcast off: moving sends nothing.
    QTest::mouseMove(surface, QPoint(50, 60));
    w->m_chkBroadcast->click();
    QTest::mouseMove(surface, QPoint(70, 80));
    auto got = received(300);
    EXPECT_TRUE(events(got, "Event_Line").empty());
    auto moves = events(got, "Event_MouseMoveXY");
    // Two moves were made, but only the second came after the box was ticked. One message at pixel
    // (70, 80) shows that the first was not held back and sent later.
    ASSERT_EQ(moves.size(), 1u);
    // The fallback "missing" separates a key that is present and empty from one that is absent;
    // the merge name has to be present.
    EXPECT_EQ(moves[0]->value_get("Merge_Name", "missing"), "");
    EXPECT_NEAR(moves[0]->value_get_double("X1", -1), v.screenToWorldX(70), 1e-3);
    EXPECT_NEAR(moves[0]->value_get_double("Y1", -1), v.screenToWorldY(80), 1e-3);
    // Broadcasting is off again from here on, yet the drags below still send their lines. The box
    // governs the pointer messages alone.
    w->m_chkBroadcast->click();

    // Two drags: each sends its line and replaces the drawn one.
    for (const auto& [from, to] : {std::pair{QPoint(100, 100), QPoint(300, 200)}, {QPoint(120, 90), QPoint(125, 92)}}) {
        QTest::mousePress(surface, Qt::LeftButton, {}, from);
        QTest::mouseMove(surface, to);
        QTest::mouseRelease(surface, Qt::LeftButton, {}, to);
        auto lines = events(received(300), "Event_Line");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0]->value_get("Merge_Name", "missing"), "");
        const std::pair<const char*, double> ends[] = {{"X1", v.screenToWorldX(from.x())},
                                                       {"Y1", v.screenToWorldY(from.y())},
                                                       {"X2", v.screenToWorldX(to.x())},
                                                       {"Y2", v.screenToWorldY(to.y())}};
        for (const auto& [key, value] : ends) EXPECT_NEAR(lines[0]->value_get_double(key, -1), value, 1e-3) << key;
        // The second drag covers only 5 by 2 pixels and still counts as a line. The size stays 1
        // after both drags because each new line takes the place of the one before.
        ASSERT_EQ(w->m_lineCollection->m_lines.size(), 1u);
        EXPECT_EQ(w->m_lineCollection->m_lines[0], w->m_line);
    }
    w->clear_line();
    EXPECT_TRUE(w->m_lineCollection->m_lines.empty());
    EXPECT_TRUE(events(received(300), "Event_Line").empty()) << "clearing sends nothing";

    // "Define polygon": the last closed polygon of 3 points or more is kept.
    w->m_comboMouse->setCurrentIndex(1);
    EXPECT_TRUE(w->m_polyLineUIH->Closed);
    const auto polygon = [&](const std::vector<QPoint>& points) {
        for (const QPoint& p : points) QTest::mouseClick(surface, Qt::LeftButton, {}, p);
        // The double click falls on the last point again and closes the polygon. The repeated
        // point may be counted too, hence the check for at least 3 points and not for exactly 3.
        QTest::mouseDClick(surface, Qt::LeftButton, {}, points.back());
    };
    polygon({{100, 100}, {300, 100}, {300, 300}});
    ASSERT_TRUE(w->m_polygon);
    EXPECT_GE(w->m_polygon->pointCount(), 3);
    EXPECT_NEAR(w->m_polygon->getX(0), v.screenToWorldX(100), 1e-6);
    EXPECT_TRUE(w->m_polyLineUIH->Points.empty()) << "the next press starts a new polygon";
    const auto first = w->m_polygon;
    // A finished line of two points keeps the last polygon.
    w->m_polyLineUIH->Points = {{1, 1}, {2, 2}};
    w->m_polyLineUIH->EventCode = 1000;
    w->handleUIH_Polygon(w->m_polyLineUIH.get());
    EXPECT_EQ(w->m_polygon, first);
    EXPECT_TRUE(events(received(200), "Event_Line").empty()) << "no line in polygon mode";
}

// ---- zipper ----------------------------------------------------------------------------

TEST(GlobalBasemapWidget, ZipperGridSizesAsTheKnownAnswers)
{
    // Sizes alone, at the window's cap: 50 km square (with the 2 % margin)
    // in cells of 2 would give 25502 a side, the sides' limit 17710 a side
    // (313 million cells); the cell cap holds it to 4944.
    const struct {
        // Each row gives an extent and a radius and the grid expected for them. Cells start at a
        // fifth of the radius and grow by a factor of 1.2 until the grid fits; a side has
        // floor(length / cell) + 2 nodes. In the last row 1000 / 5 = 200 fits at once, and 10200 /
        // 200 = 51 gives 53. In the second, fourteen steps bring the cell from 2 to about 25.68,
        // and 510000 / 25.68 gives 19863.
        double width, height, radius, cell;
        int32_t nx, ny;
        bool capped;
    } sizes[] = {{51000, 51000, 10, 2.0 * std::pow(1.2, 9), 4944, 4944, true},
                 {510000, 1020, 10, 2.0 * std::pow(1.2, 14), 19863, 41, false},
                 {10200, 4080, 1000, 200.0, 53, 22, false}};
    for (const auto& c : sizes) {
        SCOPED_TRACE(c.width);
        const auto g = GlobalBasemapWidget::zipper_grid(c.width, c.height, c.radius, Interpolator_Geometry::kMaxCells);
        EXPECT_NEAR(g.cell, c.cell, 1e-9);
        EXPECT_EQ(g.nx, c.nx);
        EXPECT_EQ(g.ny, c.ny);
        // capped is true only when the number of cells forced the coarsening. The long narrow
        // strip is coarsened too, because of its side length, and still reports false.
        EXPECT_EQ(g.capped, c.capped);
    }

    writeMerge(root(), "ZipNarrow", pointTable("Shot", 1, {{500000, 4000000}, {510000, 4004000}}, 1),
               pointTable("Station", 1, {{505000, 4002000}}, 1));
    writeMerge(root(), "ZipWide", pointTable("Shot", 1, {{0, 0}, {500000, 1000}}, 1),
               pointTable("Station", 1, {{250000, 500}}, 1));
    // 50 km square at a cap of a million cells (the window's own cap takes the
    // same path with more work).
    writeMerge(root(), "ZipSquare", pointTable("Shot", 1, {{500000, 4000000}, {550000, 4050000}}, 1),
               pointTable("Station", 1, {{525000, 4025000}}, 1));
    ScriptedAskScope scope;
    Window w;
    // The lower cap changes the square case: 2 x 1.2^18 is about 53.25, and 51000 / 53.25 gives
    // 959 nodes a side, or 919681 in all. One step finer would give 1151 a side, about 1.32
    // million, which is over the cap.
    w->m_zipperMaxCells = 1000000;
    struct Case {
        const char* merge;
        const char* radius;
        double cell;
        int32_t nx, ny;
        const char* shown;
        const char* told;
    };
    // The cases also cover the radius field: 20000 is cut to 10000, which makes cells of 2000, and
    // text that is not a number becomes 1000. The field shows the value really used. Only the
    // capped case tells the user anything.
    for (const Case& c : {Case{"ZipNarrow", "1000", 200.0, 53, 26, "1000", nullptr},
                          Case{"ZipWide", "10", 2.0 * std::pow(1.2, 14), 19863, 41, "10", nullptr},
                          Case{"ZipNarrow", "20000", 2000.0, 7, 4, "10000", nullptr},
                          Case{"ZipNarrow", "abc", 200.0, 53, 26, "1000", nullptr},
                          Case{"ZipSquare", "10", 2.0 * std::pow(1.2, 18), 959, 959, "10",
                               "Compute zipper / The tables span too wide an area for cells of 2 (a fifth of the "
                               "smooth radius): the grid was coarsened to cells of 53.2467 (959 x 959, at most "
                               "1000000 cells)."}}) {
        SCOPED_TRACE(std::string(c.merge) + " " + c.radius);
        scope.ask->said.clear();
        // Merges ticked by the case before would widen the area and change the grid, so all are
        // unticked before this case's merge is ticked alone.
        for (auto& r : w->m_rows)
            if (r.merge->isChecked()) click(r.merge);
        click(w->m_rows[static_cast<size_t>(rowOf(*w.w, c.merge))].merge);
        w->m_leZipperRadius->setText(c.radius);
        w->zipper_compute();
        EXPECT_EQ(w->m_leZipperRadius->text().toStdString(), c.shown);
        EXPECT_NEAR(w->m_zipperGrid.cell, c.cell, 1e-9);
        EXPECT_EQ(w->m_zipperGrid.nx, c.nx);
        EXPECT_EQ(w->m_zipperGrid.ny, c.ny);
        EXPECT_EQ(w->m_zipperGrid.capped, c.told != nullptr);
        EXPECT_EQ(scope.ask->boxes(), c.told ? std::vector<std::string>{c.told} : std::vector<std::string>{});
        EXPECT_TRUE(w->m_zipper);
    }
    // Nothing ticked: nothing computed, the zipper stays off.
    for (auto& r : w->m_rows)
        if (r.merge->isChecked()) click(r.merge);
    // Serves as a marker: a compute with nothing ticked has to return before it sizes a grid, so
    // the 0 must still be there afterwards.
    w->m_zipperGrid.nx = 0;
    w->zipper_compute();
    EXPECT_FALSE(w->m_zipper);
    EXPECT_EQ(w->m_zipperGrid.nx, 0);
}

// Uses a column that is 7 everywhere, so the right result is known without working out the
// smoothing: Smooth must be 7 and Zipper 0 on each live row, within 1e-4 for rounding. The test
// then follows how long the zipper state lasts when rows are changed.
TEST(GlobalBasemapWidget, ZipperOfAConstantColumnIsZeroOnEveryLiveRow)
{
    QTemporaryDir dir;
    const std::string home = dir.path().toStdString();
    SiblingProject sibling(home, "Zip.p", "V1");
    sibling.writeGeometry();
    setBrellinHomes({home});
    // Own tables are read without "Killed": every row counts as live.
    writeMerge(root(), "Seven1", pointTable("Shot", 1, {{0, 0}, {3000, 0}, {3000, 2000}}, 7, false),
               pointTable("Station", 1, {{100, 100}, {2000, 1500}}, 7, false));
    writeMerge(root(), "Seven2", pointTable("Shot", 1, {{6000, 0}, {7000, 2500}}, 7),
               pointTable("Station", 1, {{6500, 500}, {6600, 900}, {9000, 9000, 1}}, 7));
    Window w;
    setBrellinHomes({});
    std::vector<GlobalBasemapWidget::MergeRow*> rows;
    for (const char* name : {"Seven1", "Seven2"}) {
        auto& r = w->m_rows[static_cast<size_t>(rowOf(*w.w, name))];
        // The tick has to come first, since it fills the column list in which findText looks for
        // "Value".
        click(r.merge);
        r.column->setCurrentIndex(r.column->findText("Value"));
        ASSERT_EQ(r.column->currentText(), "Value");
        // Keeps the address of an element of m_rows, which stays valid only as long as that vector
        // is not resized.
        rows.push_back(&r);
    }
    // A killed row in memory, as a table with "Killed" brings it.
    rows[1]->stationTable = pointTable("Station", 1, {{6500, 500}, {6600, 900}, {9000, 9000, 1}}, 7);
    // A sibling project ticked, but drawing neither shots nor stations: it
    // adds nothing to the grid.
    for (int c : {1, 4, 5}) qobject_cast<QCheckBox*>(w->m_cardovaneTable->cellWidget(0, c))->click();

    w->zipper_compute();
    ASSERT_TRUE(w->m_zipper);
    for (auto* r : rows)
        for (const auto& table : {r->shotTable, r->stationTable}) {
            ASSERT_TRUE(table->column_exists("Smooth") && table->column_exists("Zipper"));
            const int32_t killed = table->column_index(Hdr::Killed, -1);
            ASSERT_GE(killed, 0) << "added as all live where it was missing";
            const int32_t smooth = table->column_index("Smooth", -1);
            const int32_t zipper = table->column_index("Zipper", -1);
            for (int64_t row = 0; row < table->row_count(); ++row) {
                if (table->getInt32(row, killed) != 0) {
                    EXPECT_EQ(table->getDouble(row, smooth), 0.0) << "a killed row gets no Smooth";
                    // Zipper is not checked for a killed row; only its Smooth is known to be 0.
                    continue;
                }
                EXPECT_NEAR(table->getDouble(row, smooth), 7.0, 1e-4);
                EXPECT_NEAR(table->getDouble(row, zipper), 0.0, 1e-4);
            }
        }
    for (const auto& t : drawn(w->m_plotA)) EXPECT_EQ(t->m_colorColumn, "Zipper");
    EXPECT_FALSE(
        files().file_exists(VelmoraAppData::root_path_of(root() + "/Merges/Seven1/ShotTable/Smooth_column.bin")))
        << "kept in memory";
    EXPECT_FALSE(
        files().file_exists(VelmoraAppData::root_path_of(root() + "/Merges/Seven1/ShotTable/Zipper_column.bin")));

    // A sibling-row change keeps the zipper on; an own-row change ends it.
    qobject_cast<QCheckBox*>(w->m_cardovaneTable->cellWidget(0, 5))->click();
    EXPECT_TRUE(w->m_zipper);
    w->zipper_clear();
    EXPECT_FALSE(w->m_zipper);
    const auto tables = drawn(w->m_plotB);
    ASSERT_FALSE(tables.empty());
    // The last table drawn belongs to an own merge, so its colour column shows that the choice
    // made in the row's combo is used again.
    EXPECT_EQ(tables.back()->m_colorColumn, "Value") << "each row's own column again";
    EXPECT_TRUE(rows[0]->shotTable->column_exists("Zipper")) << "the columns stay";
    w->zipper_compute();
    click(rows[0]->shots);
    EXPECT_FALSE(w->m_zipper);
}
