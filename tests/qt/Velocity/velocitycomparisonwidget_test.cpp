/*
 * Drives the velocity comparison window and its map, section and vertical panels with small
 * constant-velocity files, so that each expected number can be worked out by hand. Most tests
 * write the files into a temporary folder, load them through the window's modal dialog or straight
 * into VCW_SharedData, and then read widget texts, arrays and signal counts. The panels share one
 * VCW_SharedData: loads, cursor moves, clicks and profile changes reach them through its signals.
 * Dialog answers and message recorders have to exist before the call that opens the dialog,
 * because that call returns only once the dialog has closed.
 */
#include "qt/Velocity/velocitycomparisonwidget.h"

#include "data/Seismic/compressedvolume.h"
#include "data/Seismic/partial3d.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/hdr.h"
#include "data/Shared/location.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "qt/Database/modelgeometry_columnwidget.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Velocity/vcw_mapwidget.h"
#include "qt/Velocity/vcw_profilewidget.h"
#include "qt/Velocity/vcw_shareddata.h"
#include "qt/Velocity/vcw_verticalprofilewidget.h"
#include "tests/data/Seismic/volume_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/qt/Shared/tab_pages_testing.h"
#include "tests/tools/screenshot_testing.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <clocale>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Runs f with stdout captured and hands back its result. The result is held in a variable, so f
// must return a value; callers with nothing to return give back 0. Captures of stdout cannot be
// nested in googletest, so f must not start one itself.
template <typename F>
auto quietly(F&& f)
{
    testing::internal::CaptureStdout();
    auto out = f();
    testing::internal::GetCapturedStdout();
    return out;
}

// A 3 x 4 velocity volume file (inlines 1..3, crosslines 1..4, 100 m bins),
// 20 samples of one velocity, surface elevation 85.
std::string velocityFile(const QTemporaryDir& dir, const std::string& name, float velocity, int xlCount = 4)
{
    std::vector<StackTrace> traces;
    // X grows by 100 per crossline and Y by 100 per inline, so inline 2, crossline 3 lies at (300,
    // 200). The position checks in the tests below rest on this layout.
    for (int32_t inl = 1; inl <= 3; ++inl)
        for (int32_t xl = 1; xl <= xlCount; ++xl)
            traces.push_back({inl, xl, 100 * xl, 100 * inl, 85, 0, std::vector<float>(20, velocity)});
    return writeStackSegy(dir, name, 20, traces);
}

// Builds a volume without the dialog, with the same 100 and 10 that loadPair enters as first
// sample elevation and sample interval. The map file takes its name from the volume's, so two
// volumes in one folder need different names.
std::shared_ptr<CompressedVolume> volumeOf(const QTemporaryDir& dir, const std::string& name, float velocity,
                                           int xlCount = 4)
{
    const std::string map = writeStackMap(dir, name + ".segy_csv", true, false);
    const std::string file = velocityFile(dir, name, velocity, xlCount);
    return quietly([&] {
        return std::make_shared<CompressedVolume>(VelmoraAppData::root_path_of(file), VelmoraAppData::root_path_of(map),
                                                  100.0, 10.0);
    });
}

// A failed open ends only this helper, since ASSERT_TRUE returns from the function it stands in;
// the test is marked as failed but goes on. Truncate lets a test write the same path again with
// shorter text.
void writeText(const QString& path, const std::string& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.data(), qint64(text.size()));
}

// Gathers the labels at any depth below w, as findChildren searches recursively.
QStringList labelTexts(QWidget* w)
{
    QStringList out;
    for (auto* l : w->findChildren<QLabel*>()) out << l->text();
    return out;
}

// A button without text, such as one showing just an icon, is listed by its tool tip, so tests can
// look both kinds up by a readable string.
QStringList buttonTexts(QWidget* w)
{
    QStringList out;
    for (auto* b : w->findChildren<QAbstractButton*>()) out << (b->text().isEmpty() ? b->toolTip() : b->text());
    return out;
}

// Loads two files through the SEG-Y dialog (accepted as shown).
void loadPair(VelocityComparisonWidget& w, const QTemporaryDir& dir, float v1, float v2)
{
    // These members are what the dialog shows when it opens, so accepting it unchanged loads
    // exactly these files and numbers.
    w.m_temp_segy_file1 = velocityFile(dir, "one.sgy", v1);
    w.m_temp_dict_file1 = writeStackMap(dir, "one.segy_csv", true, false);
    w.m_temp_maxz1 = 100.0;
    w.m_temp_dz1 = 10.0;
    w.m_temp_segy_file2 = velocityFile(dir, "two.sgy", v2);
    w.m_temp_dict_file2 = writeStackMap(dir, "two.segy_csv", true, false);
    w.m_temp_maxz2 = 100.0;
    w.m_temp_dz2 = 10.0;
    // The answer must be queued before open_both_segy, which blocks in the modal dialog until
    // something closes it.
    ModalAnswers answers;
    answers.ok();
    testing::internal::CaptureStdout();
    w.open_both_segy();
    testing::internal::GetCapturedStdout();
}

}  // namespace

// The comparison is case-sensitive: "Models" selects the model mode, while "models" and the empty
// text both give the SEG-Y mode.
TEST(VelocityComparisonWidget, ModeFollowsTheSourceTextExactly)
{
    struct Case {
        const char* source;
        bool segy;
    };
    // Each source gets a fresh window, and each control is checked in both directions: present in
    // its own mode and absent in the other.
    for (const Case& c : {Case{"SEGY", true}, Case{"models", true}, Case{"", true}, Case{"Models", false}}) {
        VelocityComparisonWidget w(c.source);
        EXPECT_EQ(w.objectName(), "VelocityComparisonWidget");
        EXPECT_EQ(w.m_segy_mode, c.segy) << c.source;
        const QStringList labels = labelTexts(&w);
        const QStringList buttons = buttonTexts(&w);
        EXPECT_EQ(labels.contains("SEGY #1"), c.segy) << c.source;
        EXPECT_EQ(labels.contains("Model #1 path"), !c.segy) << c.source;
        EXPECT_EQ(labels.contains("Model #2 model"), !c.segy) << c.source;
        EXPECT_EQ(buttons.contains("Open SEGY map editor"), c.segy) << c.source;
        EXPECT_EQ(buttons.contains("Application help"), c.segy) << c.source;
        EXPECT_EQ(buttons.contains("Screen shot"), c.segy) << c.source;
        EXPECT_EQ(buttons.contains("Select both Velmora models"), !c.segy) << c.source;
        EXPECT_EQ(w.m_comboGrid->itemText(2), c.segy ? "Segy #2 - converted" : "Model #2 - converted");
    }
}

TEST(VelocityComparisonWidget, SegyPairFillsLabelsInfoAndDefaultsAndTellsThePanels)
{
    QTemporaryDir dir;
    VelocityComparisonWidget w("SEGY");
    int changed = 0;
    // Counts the signal the panels listen to. A pair must raise it once, after both files are in,
    // not once per file.
    QObject::connect(w.m_data.get(), &VCW_SharedData::changed, [&] { ++changed; });
    w.m_temp_dz1 = 4.0;
    loadPair(w, dir, 2000.0f, 2500.0f);
    ASSERT_TRUE(w.m_data->m_volume1 && w.m_data->m_volume2 && w.m_data->m_volume2_converted);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(w.m_labels[0]->text(), "<font color=blue>one.sgy</font>");
    EXPECT_TRUE(w.m_labels[2]->text().contains("100, DZ = 10")) << w.m_labels[2]->text().toStdString();
    EXPECT_EQ(w.m_lists[0]->count(), 4);
    EXPECT_EQ(w.m_lists[1]->count(), 40);
    EXPECT_EQ(w.m_lists[3]->count(), 40);
    const auto record = VelmoraAppData::instance().defaults_get()->tree_get("VelCompare");
    // The values used are remembered as text with six decimals, so 10 is stored as "10.000000".
    EXPECT_EQ(record->value_get("m_temp_dz1", ""), "10.000000");
    EXPECT_EQ(record->value_get("m_temp_maxz2", ""), "100.000000");
    EXPECT_EQ(record->value_get("m_temp_segy_file2", ""), w.m_temp_segy_file2);

    // A second file that cannot be read: nothing loaded, nothing told.
    w.m_temp_segy_file2 = dir.filePath("missing.sgy").toStdString();
    ModalAnswers answers;
    answers.ok();
    quietly([&] {
        w.open_both_segy();
        return 0;
    });
    // The first file was still readable, yet its volume is gone too: a pair is loaded whole or not
    // at all. The count stays at 1 because the failed load raises no signal.
    EXPECT_FALSE(w.m_data->m_volume1);
    EXPECT_EQ(changed, 1);
    // The stored defaults keep the last pair that loaded and do not take over the path that
    // failed.
    EXPECT_NE(record->value_get("m_temp_segy_file2", ""), w.m_temp_segy_file2);
}

// A sample coordinate of either file that does not read or lies outside
// its range is refused on OK under its field: the dialog stays with what
// was typed, and no volume is read.
TEST(VelocityComparisonWidget, SegySampleFieldsAreRefusedOnTheirField)
{
    QTemporaryDir dir;
    VelocityComparisonWidget w("SEGY");
    w.m_temp_segy_file1 = velocityFile(dir, "one.sgy", 2000.0f);
    w.m_temp_dict_file1 = writeStackMap(dir, "one.segy_csv", true, false);
    w.m_temp_segy_file2 = velocityFile(dir, "two.sgy", 2500.0f);
    w.m_temp_dict_file2 = writeStackMap(dir, "two.segy_csv", true, false);
    struct Case {
        const char* shown;  // the field's text as the dialog opens: which file's row
        const char* text;
        const char* field;
    };
    // The four starting values 100, 10, 200 and 20 all differ, so the text shown is enough to find
    // the field. "abc" and "ten" are not numbers, while "0" and "2e6" are numbers outside the
    // allowed range.
    for (const Case& c : {Case{"100", "abc", "First sample elevation (ft/m)"},
                          Case{"10", "0", "Sample interval (ft/m)"},
                          Case{"200", "2e6", "First sample elevation (ft/m)"},
                          Case{"20", "ten", "Sample interval (ft/m)"}}) {
        SCOPED_TRACE(std::string(c.shown) + " -> " + c.text);
        // Set again in each round, so that the fields open with the values the search by text
        // relies on.
        w.m_temp_maxz1 = 100.0;
        w.m_temp_dz1 = 10.0;
        w.m_temp_maxz2 = 200.0;
        w.m_temp_dz2 = 20.0;
        bool kept = false;
        QString typed;
        ScriptedAskScope scope;
        ModalAnswers answers;
        // Runs while the dialog is open, which is the only time its fields can be reached.
        answers.then([&](QWidget* d) {
            QLineEdit* edit = nullptr;
            for (auto* e : d->findChildren<QLineEdit*>())
                if (e->text() == c.shown) edit = e;
            auto* dialog = qobject_cast<WidgetDialog*>(d);
            // Without the field the dialog is rejected before leaving, as open_both_segy would
            // otherwise keep waiting for an answer.
            if (!edit || !dialog) {
                ADD_FAILURE() << "no field shows " << c.shown;
                if (auto* q = qobject_cast<QDialog*>(d)) q->reject();
                return;
            }
            edit->setText(c.text);
            dialog->handleAccept();
            // Both the visibility and the text are taken before handleCancel, which closes the
            // dialog and lets open_both_segy return.
            kept = dialog->isVisible() && !dialog->m_accepted;
            typed = edit->text();
            dialog->handleCancel();
        });
        testing::internal::CaptureStdout();
        w.open_both_segy();
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(kept);
        EXPECT_EQ(typed, c.text);
        // One message per refusal, with the field's label as its title. The size is asserted
        // because the next line reads element 0.
        ASSERT_EQ(scope.ask->said.size(), 1u);
        EXPECT_EQ(scope.ask->said[0].title, c.field);
        EXPECT_FALSE(w.m_data->m_volume1);
        // A refused text must not reach the members either: they still hold the numbers set at the
        // top of the round.
        EXPECT_EQ(w.m_temp_maxz1, 100.0);
        EXPECT_EQ(w.m_temp_dz2, 20.0);
    }
}

TEST(VelocityComparisonWidget, ShotAndStationCsvStatus)
{
    QTemporaryDir dir;
    struct Case {
        const char* text;
        const char* status;
        bool kept;
    };
    // The order matters. The first case leaves shots loaded, so the second also shows that a
    // refused file clears them. Column names match in any letter case, but "X" does not stand in
    // for Easting even when the rows are numeric. A header with no rows below it is reported as an
    // invalid file, not as one without valid rows.
    const Case cases[] = {
        {"EASTING,northing,Elevation\n100,200,5\n300,400,6\n", "<font color=blue>2 Shots</font>", true},
        {"Easting,Northing\n100,200\n", "<font color=red>No valid rows</font>", false},
        {"X,Northing\n1,2\n3,4\n", "<font color=red>Must have Easting and Northing</font>", false},
        {"Easting,Northing\n", "<font color=red>Invalid file</font>", false},
    };
    VelocityComparisonWidget w("SEGY");
    for (const Case& c : cases) {
        const QString path = dir.filePath("shots.csv");
        writeText(path, c.text);
        ScriptedDialogsScope scope;
        // One path for one file dialog; the call count below confirms that the slot asked just
        // once.
        scope.dialogs->answers.push_back({path});
        quietly([&] {
            w.open_shot_csv();
            return 0;
        });
        EXPECT_EQ(w.m_labelShots->text().toStdString(), c.status) << c.text;
        EXPECT_EQ(bool(w.m_data->m_shots), c.kept) << c.text;
        ASSERT_EQ(scope.dialogs->calls.size(), 1u);
        EXPECT_EQ(scope.dialogs->calls[0].caption, "Select CSV file");
    }
    const auto shots = w.m_data->m_shots;
    EXPECT_FALSE(shots);
}

// Four fields start a profile (name, x, y, z) and two fields add a pair to the latest one. The
// first "0,1400" comes before any profile and is dropped, and so is the three-field "a,b,c". That
// leaves P1 with (0, 1500) and (10, 1600.5), and P2 with (0, 1700).
TEST(VCW_SharedData, ProfilesAreReadInTheCLocale)
{
    const char* before = std::setlocale(LC_NUMERIC, nullptr);
    // Copied into a string because a later setlocale call may overwrite the text the returned
    // pointer refers to.
    const std::string saved = before ? before : "C";
    // In a German locale the C library's number reading stops at the point, which would turn
    // 1600.5 into 1600 and 60.5 into 60.
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        std::setlocale(LC_NUMERIC, locale);
        VCW_SharedData data;
        int told = 0;
        QObject::connect(&data, &VCW_SharedData::pro_changed, [&] { ++told; });
        data.load_profile_lines({"0,1400", "P1,100,200,50", " 0 , 1500 ", "10,1600.5", "a,b,c", "P2,300,400,60.5",
                                 "0,1700"});
        EXPECT_EQ(told, 1);
        ASSERT_EQ(data.m_profiles.size(), 2u) << locale;
        EXPECT_EQ(data.m_profiles[0]->m_name, "P1");
        EXPECT_DOUBLE_EQ(data.m_profiles[0]->m_x, 100.0);
        EXPECT_EQ(data.m_profiles[0]->m_pairs,
                  (std::vector<std::pair<double, double>>{{0.0, 1500.0}, {10.0, 1600.5}}))
            << locale;
        EXPECT_DOUBLE_EQ(data.m_profiles[1]->m_z, 60.5) << locale;
        EXPECT_EQ(data.m_profiles[1]->m_pairs.size(), 1u);
        // A file that cannot be read empties the list and still raises the signal, so panels let
        // go of the old profiles.
        data.load_profiles(VelmoraAppData::root_path_of("/nonexistent/profiles.csv"));
        EXPECT_TRUE(data.m_profiles.empty());
        EXPECT_EQ(told, 2);
    }
    // The locale belongs to the whole process, so it is put back for the tests that run after this
    // one.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(VCW_SharedData, PositionsNeedAFirstVolumeAndRoundToTheNearestLine)
{
    QTemporaryDir dir;
    VCW_SharedData data;
    int moves = 0, clicks = 0;
    QObject::connect(&data, &VCW_SharedData::mousemove, [&] { ++moves; });
    QObject::connect(&data, &VCW_SharedData::mouseclick, [&] { ++clicks; });
    // Without a first volume there is no grid to turn positions into lines, so both calls are
    // ignored: no signal is raised and the click position stays 0.
    data.setClickXY(5.0, 5.0);
    data.setMoveLines(2, 2);
    EXPECT_EQ(moves + clicks, 0);
    EXPECT_DOUBLE_EQ(data.m_click_x, 0.0);

    data.m_volume1 = volumeOf(dir, "a.sgy", 2000.0f);
    // The first volume alone is enough; no second one is set here.
    ASSERT_TRUE(data.is_ready());
    data.setClickXY(260.0, 140.0);  // crossline 2.6, inline 1.4
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(data.m_click_inline, 1);
    EXPECT_EQ(data.m_click_crossline, 3);
    // The way back from lines to a position: crossline 4 gives X = 400 and inline 3 gives Y = 300.
    data.setMoveLines(3, 4);
    EXPECT_EQ(moves, 1);
    EXPECT_NEAR(data.m_move_x, 400.0, 1e-6);
    EXPECT_NEAR(data.m_move_y, 300.0, 1e-6);
}

// Two columns of five samples, from elevation 100 down in steps of 10, under a surface at 85.
// Elevation 90 is above the surface and takes no time. Elevation 60 and the far deeper -1000 both
// give 15, so the time stops growing at the bottom of the samples.
TEST(VCW_ProfileWidget, TravelTimesToElevation)
{
    auto surface = std::make_shared<Array_Float_1D>(2);
    auto values = std::make_shared<Array_Float_2D>(2, 5);
    auto columns = std::make_shared<Array_Bool_1D>(2);
    for (int32_t c = 0; c < 2; ++c) {
        surface->set(c, 85.0f);
        for (int32_t k = 0; k < 5; ++k) values->set(c, k, 1000.0f);
    }
    columns->set(0, true);
    columns->set(1, false);
    struct Case {
        double h;
        double expected;
    };
    for (const Case& c : {Case{60.0, 15.0}, Case{90.0, 0.0}, Case{-1000.0, 15.0}}) {
        const auto t = VCW_ProfileWidget::travel_times_to_elevation(c.h, 100.0, 10.0, surface, values, columns);
        ASSERT_EQ(t.size(), 2u);
        EXPECT_NEAR(t[0], c.expected, 1e-9) << c.h;
        // An invalid column keeps its place in the result with time 0, so indices still match the
        // columns.
        EXPECT_EQ(t[1], 0.0) << "a column that is not valid";
    }
}

// Tabs and separate windows share one counter per kind. Three map tabs make the map window "Map
// #4", while the profile and vertical panels each start at 1.
TEST(VelocityComparisonWidget, PanelsAreNumberedPerKindAcrossTabsAndWindows)
{
    VelocityComparisonWidget w("SEGY");
    w.open_map_tab_h();
    w.open_map_tab_h();
    w.open_map_tab_v();
    w.open_map_window_v();
    w.open_profile_tab_h();
    w.open_vertical_tab();
    QStringList tabs;
    for (int t = 0; t < w.m_tabs->count(); ++t) tabs << w.m_tabs->tabText(t);
    EXPECT_EQ(tabs, (QStringList{"Map #1", "Map #2", "Map #3", "Profile #1", "Vertical #1"}));
    QStringList windows;
    // The application may have other top-level widgets, so only main windows with a comparison
    // panel at their centre are counted.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<QMainWindow*>(top))
            if (dynamic_cast<VCW_ChildWidget*>(window->centralWidget())) windows << window->windowTitle();
    EXPECT_EQ(windows, QStringList{"Map #4"});
    const auto closeWindows = [] {
        // The windows are collected first and deleted afterwards. Should deleting one also destroy
        // another, its QPointer turns null and the delete does nothing.
        std::vector<QPointer<QMainWindow>> windows;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<QMainWindow*>(top)) windows.emplace_back(window);
        for (auto& window : windows) delete window.data();
    };
    closeWindows();
    w.open_map_window_h();
    // With the earlier window gone, the next map is again "Map #4": a number freed by closing a
    // panel is handed out anew.
    bool found = false;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<QMainWindow*>(top)) found = found || window->windowTitle() == "Map #4";
    EXPECT_TRUE(found);
    closeWindows();
}

TEST(VCW_MapWidget, MapsDifferencesAndTheSharedCursor)
{
    QTemporaryDir dir;
    VelocityComparisonWidget w("SEGY");
    w.open_map_tab_h();
    auto* map = dynamic_cast<VCW_MapWidget*>(w.m_tabs->widget(0));
    ASSERT_TRUE(map);
    // The panel was opened before any data was loaded and already has its label and starting
    // value.
    EXPECT_EQ(map->m_labelValue->text(), "Depth:");
    EXPECT_EQ(map->m_editValue->text(), "200");
    loadPair(w, dir, 2000.0f, 2500.0f);
    const auto g = w.m_data->m_volume1->m_grid;
    // The map panel keeps its results as named arrays on the first volume's grid, with its own
    // number at the end of the name. Several maps can therefore share the grid without overwriting
    // each other.
    ASSERT_TRUE(g->m_mapArrayFloat2D.count("Diff1"));
    const auto diff = g->array_float("Diff1", 0.0f);
    const auto ok = g->array_bool("DiffOK1", false);
    int okCells = 0;
    for (int32_t i = 0; i < g->inlineCount(); ++i)
        for (int32_t j = 0; j < g->crosslineCount(); ++j)
            if (ok->get(i, j)) {
                ++okCells;
                // First minus second: 2000 - 2500 = -500. The tolerance of 1 leaves room for small
                // deviations in the stored velocities.
                EXPECT_NEAR(diff->get(i, j), -500.0f, 1.0f);
            }
    // All 3 x 4 bins are covered by both files.
    EXPECT_EQ(okCells, 12);
    EXPECT_EQ(map->plot_label(2)->text(), "<font color=blue>Difference</font>");

    // This map type turns depth into one-way time in milliseconds: 100 / 2000 = 0.05 s, hence the
    // 50 expected in each cell.
    map->m_comboType->setCurrentIndex(3);
    EXPECT_EQ(map->m_labelValue->text(), "Depth:");
    map->m_editValue->setText("100");
    map->reload();
    const auto td = g->array_float("TD1", 0.0f);
    const auto tdOk = g->array_bool("TD_OK1", false);
    for (int32_t i = 0; i < g->inlineCount(); ++i)
        for (int32_t j = 0; j < g->crosslineCount(); ++j) {
            EXPECT_TRUE(tdOk->get(i, j));
            EXPECT_NEAR(td->get(i, j), 50.0f, 0.05f);
        }
    // The label follows the chosen type at once, without a reload.
    map->m_comboType->setCurrentIndex(0);
    EXPECT_EQ(map->m_labelValue->text(), "Elevation");
    map->m_editValue->setText("-50x");
    map->m_comboType->setCurrentIndex(1);
    map->m_editValue->setText("-50");
    // For this type a negative value is raised to 0 on reload, and the field shows the value
    // really used.
    map->reload();
    EXPECT_EQ(map->m_editValue->text(), "0");

    // A cursor move on a panel moves the basemap's cross.
    w.m_data->setMoveLines(2, 3);
    // The window listens to the same shared data as the panels, so a move set there updates its
    // location label and cursor without a panel being involved.
    EXPECT_EQ(w.m_labelLocation->text(), "<font color=blue>Inline = 2   Crossline = 3</font>");
    ASSERT_TRUE(w.m_cursorOverlay);
    EXPECT_TRUE(w.m_cursorOverlay->m_showCursor);
}

// The second grid has six crosslines and the first four, yet same_geometry accepts them because
// the bins coincide. The difference must stay within the first grid's size.
TEST(VCW_MapWidget, ASecondGridWithMoreCrosslinesDiffersOnlyOnSharedCells)
{
    QTemporaryDir dir;
    auto data = std::make_shared<VCW_SharedData>();
    data->m_volume1 = volumeOf(dir, "a.sgy", 2000.0f);
    data->m_volume2 = volumeOf(dir, "b.sgy", 2500.0f, 6);
    data->m_volume2_converted = data->m_volume2;  // same bins, two more crosslines
    ASSERT_TRUE(data->m_volume1->m_grid->same_geometry(data->m_volume2->m_grid));
    // Created before the map, whose constructor already computes the difference, so that messages
    // raised there are recorded.
    Reports reports;
    VCW_MapWidget map(true, 2, data);
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(reports.messages().empty()) << reports.messages().front();
    const auto ok = data->m_volume1->m_grid->array_bool("DiffOK2", false);
    // Indices count from 0, so (2, 3) is inline 3, crossline 4: the last cell both grids have.
    EXPECT_TRUE(ok->get(2, 3));
    EXPECT_NEAR(data->m_volume1->m_grid->array_float("Diff2", 0.0f)->get(2, 3), -500.0f, 1.0f);
}

TEST(VCW_ProfilePanels, SectionsAndVerticalProfilesFollowTheData)
{
    QTemporaryDir dir;
    VelocityComparisonWidget w("SEGY");
    // The panels are opened before the load to show that they pick up data arriving later.
    w.open_profile_tab_h();
    w.open_vertical_tab();
    auto* section = dynamic_cast<VCW_ProfileWidget*>(w.m_tabs->widget(0));
    auto* vertical = dynamic_cast<VCW_VerticalProfileWidget*>(w.m_tabs->widget(1));
    ASSERT_TRUE(section && vertical);
    EXPECT_TRUE(section->m_busy) << "busy until a usable first volume arrives";
    loadPair(w, dir, 2000.0f, 2500.0f);
    EXPECT_FALSE(section->m_busy);
    // The section starts on inline 2 of the range 1 to 3.
    EXPECT_EQ(section->m_inline, 2);
    EXPECT_EQ(section->m_editLine->text(), "2");
    EXPECT_EQ(section->m_labelRange->text(), " Range: 1 - 3");
    EXPECT_TRUE(section->m_section1.present && section->m_section2.present);

    section->m_editLine->setText("abc");
    section->reload();
    EXPECT_EQ(section->m_editLine->text(), "1") << "line 0, clamped into the grid";

    // A click on a map moves the section to the clicked inline.
    w.m_data->setClickLines(3, 2);
    // The click reaches the section through the shared data, and the line field is rewritten to
    // match.
    EXPECT_EQ(section->m_editLine->text(), "3");

    vertical->m_x = 300.0;
    vertical->m_y = 200.0;
    vertical->reload_profile();
    EXPECT_EQ(vertical->m_locationMarker->m_x, (std::vector<double>{300.0}));
    // Seen from (300, 200), "Near" is about 14 away and "Far" about 360, so the nearest profile is
    // index 0.
    w.m_data->load_profile_lines({"Near,310,190,80", "0,1800", "50,1900", "Far,0,0,0", "0,1"});
    vertical->m_checkProfiles->setChecked(true);
    vertical->select_nearest_profile(300.0, 200.0);
    EXPECT_EQ(vertical->m_profileIndex, 0);
    // An index means nothing once the list may have changed, so the signal alone resets it to
    // -9999, although the profiles are still the same here.
    Q_EMIT w.m_data->pro_changed();
    EXPECT_EQ(vertical->m_profileIndex, -9999);
}

// Both counts are the whole steps of 10 in the second argument plus two: 1000 gives 100 + 2 = 102,
// and 25 gives 2 + 2 = 4.
TEST(VelocityComparisonWidget, ModelAxisSampleCount)
{
    EXPECT_EQ(VelocityComparisonWidget::sample_count(100.0, 1000.0, 10.0), 102);
    EXPECT_EQ(VelocityComparisonWidget::sample_count(100.0, 25.0, 10.0), 4);
}

// One data root of its own as the known list, with merge "M" holding the VNS
// model folder "v1" (a description file and nothing else).
TEST(VelocityComparisonWidget, ModelSelectionEndsCleanlyWithoutModelOrElevation)
{
    QTemporaryDir root;
    // The path list belongs to the application-wide instance, so it is kept here and put back at
    // the end of the test.
    const auto saved = VelmoraAppData::instance().pathList_get();
    EXPECT_TRUE(VelmoraAppData::instance().pathList_set({root.path().toStdString()}));
    const QString description = root.path() + "/Merges/M/VNS/v1/Description.file";
    // Opening a file for writing does not create its folders, so they must exist before writeText
    // is called.
    QDir().mkpath(QFileInfo(description).path());
    writeText(description, "");
    writeText(root.path() + "/Merges/M/Description.file", "");

    VelocityComparisonWidget w("Models");
    int changed = 0;
    QObject::connect(w.m_data.get(), &VCW_SharedData::changed, [&] { ++changed; });
    // Makes the same choice in each selector of the dialog, going from the data root to the merge
    // and then to the model inside it.
    const auto choose = [&](QWidget* dialog) {
        for (auto* selector : dialog->findChildren<ModelGeometry_ColumnWidget*>()) {
            selector->m_listPath->setCurrentIndex(selector->m_listPath->findText(root.path()));
            selector->selectProject("M");
            selector->selectModel("v1");
        }
    };
    {
        // Cancelled: nothing loaded, nobody told.
        ModalAnswers answers;
        answers.cancel();
        w.open_both_models();
        EXPECT_FALSE(w.m_data->m_volume1);
        EXPECT_EQ(changed, 0);
    }
    {
        // The model's description vanished before OK: the model is not made.
        ScriptedAskScope scope;
        ModalAnswers answers;
        // The model has to be chosen while its file still exists. Removing it afterwards, but
        // before OK, makes the later read fail.
        answers.ok([&](QWidget* dialog) {
            choose(dialog);
            QFile::remove(description);
        });
        testing::internal::CaptureStdout();
        w.open_both_models();
        // The log is kept here rather than dropped, because it shows how far the load came before
        // it stopped.
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("VelocityComparisonWidget::open_both_models() read geom 1"), std::string::npos) << out;
        EXPECT_EQ(scope.ask->boxes(),
                  (std::vector<std::string>{"Model import failed / Failed to import one of the models"}));
        EXPECT_TRUE(w.m_labels[0]->text().isEmpty());
        // A failed import leaves neither a label nor a half-made first model behind.
        EXPECT_FALSE(w.m_model1);
    }
    {
        // A model but no elevation in either table: no top, a silent end.
        writeText(description, "");
        ScriptedAskScope scope;
        ModalAnswers answers;
        answers.ok(choose);
        testing::internal::CaptureStdout();
        w.open_both_models();
        const std::string out = testing::internal::GetCapturedStdout();
        // The second model was read, but the step that logs "cv1" was not reached. Together the
        // two checks place the end of the load between them.
        EXPECT_NE(out.find("read model 2"), std::string::npos) << out;
        EXPECT_EQ(out.find("cv1"), std::string::npos) << out;
        EXPECT_TRUE(scope.ask->boxes().empty());
        EXPECT_TRUE(w.m_labels[0]->text().isEmpty());
        EXPECT_FALSE(w.m_data->m_volume1);
    }
    // None of the three attempts raised the signal.
    EXPECT_EQ(changed, 0);
    EXPECT_TRUE(VelmoraAppData::instance().pathList_set(saved));
}

// Pictures of the window and its panels for a look by eye; written only when
// VELMORA_SHOT_DIR names a folder.
// The window in both modes, with a panel of each kind open, shows its plots
// and labels readable on every tab on a large and on a small screen.
TEST(VelocityComparisonWidget, EveryTabReadableOnLargeAndSmallScreens)
{
    for (const char* source : {"SEGY", "Models"}) {
        SCOPED_TRACE(source);
        VelocityComparisonWidget w(source);
        w.open_map_tab_v();
        w.open_profile_tab_h();
        w.open_vertical_tab();
        EXPECT_EQ(unreadableOnBothScreens(w), std::vector<std::string>());
        for (int t = 0; t < w.m_tabs->count(); ++t) {
            w.m_tabs->setCurrentIndex(t);
            // The tab number is part of the name, as in vcw_SEGY0, so pictures of one run do not
            // overwrite each other. The temporary string lives until the call ends, which keeps
            // the c_str() pointer valid.
            screenshot(w, (std::string("vcw_") + source + std::to_string(t)).c_str(), kSmallScreen.width(),
                       kSmallScreen.height());
        }
    }
}

TEST(VelocityComparisonWidget, Pictures)
{
    const QString out = qEnvironmentVariable("VELMORA_SHOT_DIR");
    // The test is reported as skipped, not passed, when no folder is given.
    if (out.isEmpty()) GTEST_SKIP();
    QTemporaryDir dir;
    VelocityComparisonWidget w("SEGY");
    w.resize(1500, 900);
    w.show();
    w.open_map_tab_v();
    w.open_profile_tab_h();
    w.open_vertical_tab();
    loadPair(w, dir, 2000.0f, 2500.0f);
    w.m_data->setMoveLines(2, 3);
    for (int t = 0; t < w.m_tabs->count(); ++t) {
        w.m_tabs->setCurrentIndex(t);
        // Lets pending layout and paint events run, so that the picture shows the tab just
        // selected.
        QApplication::processEvents();
        w.grab().save(out + QString("/vcw_%1.png").arg(t));
    }
    {
        ModalAnswers answers;
        // The dialog exists only while open_both_segy is running, so its picture is taken from
        // inside the answer. Rejecting it then lets the call return without loading anything.
        answers.then([&](QWidget* dialog) {
            dialog->resize(700, 900);
            dialog->grab().save(out + "/vcw_segy_dialog.png");
            ModalAnswers::reject()(dialog);
        });
        w.open_both_segy();
    }
    VelocityComparisonWidget m("Models");
    m.resize(900, 800);
    m.show();
    QApplication::processEvents();
    m.grab().save(out + "/vcw_models.png");
    ModalAnswers answers;
    answers.then([&](QWidget* dialog) {
        dialog->grab().save(out + "/vcw_model_dialog.png");
        ModalAnswers::reject()(dialog);
    });
    m.open_both_models();
}
