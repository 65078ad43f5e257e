#include "qt/Refraction/picktimevsoffsetwidget.h"
#include "qt/Refraction/picktimevsoffsetwidget_gridded.h"

#include "data/ProgramLogic/ipc_receiver.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grids.h"
#include "data/Shared/polygon.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/widgets.h"
#include "qt/Refraction/polygonpickerlimitwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/widgetdialog.h"
#include "tests/qt/Graphics/plot_testing.h"
#include "tests/qt/MergeManager/merge_window_testing.h"
#include "tests/qt/Shared/launch_recorder_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/option_sweep_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/filesnapshot.h"
#include "tests/tools/finishedrun_testing.h"
#include "tests/tools/testsupport.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/pr_table.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QApplication>

#include <gtest/gtest.h>

#include <array>
#include <functional>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

std::unique_ptr<PickTimeVsOffsetWidget> window(const std::shared_ptr<Program_Merge>& merge)
{
    testing::internal::CaptureStdout();
    auto w = std::make_unique<PickTimeVsOffsetWidget>(merge);
    w->resize(1200, 800);
    testing::internal::GetCapturedStdout();
    return w;
}

// Where each part of a binning file starts, as `writeBinning` lays it out.
enum BinningPart { kRecord, kCounts, kFold, kGrid, kPolygon, kVelocity, kCurve, kEnd, kParts };
using Damage = std::function<void(QByteArray& bytes, const std::array<int, kParts>& at)>;

void putInt32At(QByteArray& bytes, int at, int32_t value)
{
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
}

// A binning file: the header bytes as written by hand, then the parts in
// their own stored forms. `version` and `cut` make damaged files, and so
// does `damage`, given the bytes and where each part starts.
void writeBinning(const std::string& path, const std::string& pick, int32_t version = 1001, bool cut = false,
                  const Damage& damage = {})
{
    auto b = std::make_shared<Buffer>(4096);
    const uint8_t header[] = {0x76, 0x8A, 0x01, 0x00, static_cast<uint8_t>(version & 0xFF),
                              static_cast<uint8_t>((version >> 8) & 0xFF), 0x00, 0x00};
    b->putBytes(header, sizeof header);
    std::array<int, kParts> at{};
    auto mark = [&](BinningPart part) { at[part] = static_cast<int>(b->position()); };
    mark(kRecord);
    DataStore record;
    if (!pick.empty()) record.value_set("Pick", pick);
    record.value_set("OffsetBin", "100");
    record.value_set("TimeBin", "0.25");
    record.value_set("PolygonUsed", "1");
    record.serialize(b);
    mark(kCounts);
    Array_Double_2D counts(3, 4);
    counts.fill(0.0);
    counts.set(1, 2, 7.0);
    counts.serialize(b);
    mark(kFold);
    Array_Double_2D fold(2, 2);
    fold.fill(1.0);
    fold.serialize(b);
    mark(kGrid);
    ModelGrid().serialize(b);
    mark(kPolygon);
    Polygon polygon;
    polygon.addPoint(0, 0);
    polygon.addPoint(10, 0);
    polygon.addPoint(10, 10);
    polygon.serialize(b);
    mark(kVelocity);
    b->putPointVector({{0, 1000}, {50, 1500}, {100, 2000}});
    mark(kCurve);
    b->putPointVector({{0, 0}, {1000, 500}});
    mark(kEnd);
    QByteArray bytes(reinterpret_cast<const char*>(b->data()), cut ? 40 : at[kEnd]);
    if (damage) damage(bytes, at);
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

}  // namespace

TEST(PickTimeVsOffsetWidget, LinearEventTexts)
{
    struct Case {
        double x1, y1, x2, y2;
        const char* text;
    };
    for (const Case& c : {Case{500, 200, 1500, 700, "V=2000  DT=-25"}, Case{0, 0, 100, 5, "V=20000  DT=0"},
                          Case{0, 0, 99, 500, ""}, Case{0, 0, 1000, 4, ""}, Case{1500, 700, 500, 200, ""},
                          // DT = -25.875 truncates towards zero.
                          Case{0, -51.75, 1000, 448.25, "V=2000  DT=-25"}})
        EXPECT_EQ(pvo_linear_event_text(c.x1, c.y1, c.x2, c.y2), c.text) << c.x1 << " " << c.y1;
}

TEST(PickTimeVsOffsetWidget, CellsColoursAndLayout)
{
    auto merge = squareMerge("PvoCells");
    auto w = window(merge);
    EXPECT_EQ(w->objectName(), "PickTimeVsOffsetWidget");
    ASSERT_EQ(w->m_container->m_cells.size(), 6u);
    const std::vector<QColor> colours{{255, 0, 0}, {255, 255, 0}, {0, 255, 0}, {0, 255, 255}, {0, 0, 255}, {255, 0, 255}};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(w->m_container->m_cells[i]->m_color, colours[i]) << i;
    EXPECT_EQ(PVO_CellWidget::cellColor(3, 0), QColor(255, 255, 255));

    auto visible = [&] {
        std::vector<int> on;
        for (size_t i = 0; i < 6; ++i)
            if (!w->m_container->m_cells[i]->isHidden()) on.push_back(static_cast<int>(i));
        return on;
    };
    EXPECT_EQ(visible(), std::vector<int>{0});
    w->m_spinRows->setValue(2);
    EXPECT_EQ(visible(), (std::vector<int>{0, 2}));
    w->m_spinRows->setValue(9);
    w->m_spinColumns->setValue(9);
    EXPECT_EQ(w->m_spinRows->value(), 3);
    EXPECT_EQ(w->m_spinColumns->value(), 2);
    EXPECT_EQ(visible(), (std::vector<int>{0, 1, 2, 3, 4, 5}));

    // Events are kept for every cell; short ones are dropped.
    EXPECT_EQ(w->add_linear_event(500, 200, 1500, 700), "V=2000  DT=-25");
    EXPECT_EQ(w->add_linear_event(0, 0, 99, 500), "");
    EXPECT_EQ(w->m_events.size(), 1u);
    w->clear_linear_events();
    EXPECT_TRUE(w->m_events.empty());
}

TEST(PickTimeVsOffsetWidget, BinningFilesAreListedAndRead)
{
    auto merge = squareMerge("PvoFiles");
    const RootPath folder = merge->folder_made("PVO");
    writeBinning(folder.child("a.pvo").text(), "Pick_User");
    writeBinning(folder.child("b.pvo").text(), "");
    writeBinning(folder.child("c.pvo").text(), "Pick_User", 1000);
    writeBinning(folder.child("dpvo").text(), "Pick_User", 1001, true);
    writeBinning(folder.child("e.txt").text(), "Pick_User");
    auto w = window(merge);
    PVO_CellWidget& cell = *w->m_container->m_cells[0];
    ASSERT_EQ(cell.m_combo->count(), 4);
    EXPECT_EQ(cell.m_combo->itemText(3), "dpvo");
    ASSERT_TRUE(cell.m_loaded);
    EXPECT_EQ(cell.m_pickLabel->text().contains("Pick_User"), true);
    EXPECT_EQ(cell.m_binning.offsetBin, 100.0);
    EXPECT_EQ(cell.m_binning.timeBin, 1.0);  // clamped
    EXPECT_TRUE(cell.m_binning.polygonUsed);
    EXPECT_EQ(cell.m_binning.counts->get(1, 2), 7.0);
    EXPECT_EQ(cell.m_binning.polygon->pointCount(), 3);
    EXPECT_EQ(cell.m_binning.velocity.size(), 3u);
    EXPECT_EQ(cell.m_binning.modelCurve, (std::vector<std::pair<double, double>>{{0, 0}, {1000, 500}}));

    struct Case {
        int index;
        bool loaded;
        const char* label;
    };
    // Another version: an empty cell, silently; a damaged file: said so in
    // the cell and reported once.
    for (const Case& c : {Case{1, true, "Error"}, Case{2, false, ""}, Case{3, false, "Damaged binning file"}}) {
        Reports reports;
        testing::internal::CaptureStdout();
        cell.m_combo->setCurrentIndex(c.index);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(reports.messages().size(), c.index == 3 ? 1u : 0u) << c.index;
        EXPECT_EQ(cell.m_loaded, c.loaded) << c.index;
        EXPECT_EQ(cell.m_pickLabel->text().contains(c.label), true) << c.index;
        if (!*c.label) {
            EXPECT_TRUE(cell.m_pickLabel->text().isEmpty()) << c.index;
        }
    }

    // The window edits are clamped and written back; the log flag reaches every cell.
    w->m_leMaxTime->setText("abc");
    w->m_leMaxOffset->setText("5");
    w->m_chkLog->setChecked(true);
    w->unzoom();
    EXPECT_EQ(w->m_leMaxTime->text(), "3000");
    EXPECT_EQ(w->m_leMaxOffset->text(), "10");
    EXPECT_EQ(w->m_viewport->boundsY()->max, 3000 + 15.0);
    for (PVO_CellWidget* c : w->m_container->m_cells) EXPECT_TRUE(c->m_logarithm);
}

TEST(PickTimeVsOffsetWidget, NewBinningLaunchesTheJob)
{
    auto merge = squareMerge("PvoNew");
    auto w = window(merge);
    ScriptedAskScope ask;
    LaunchRecorder recorder;
    ModalAnswers answers;
    answers.cancel().ok();
    w->newBinning();
    w->newBinning();
    ASSERT_EQ(answers.m_seen.size(), 2u);
    EXPECT_EQ(answers.m_seen[0].title, "New pick-offset binning");
    const std::vector<Launch> launches = recorder.take(1);
    ASSERT_EQ(launches.size(), 1u);
    ASSERT_TRUE(launches[0].record);
    DataStore& r = *launches[0].record;
    const std::vector<std::pair<const char*, const char*>> expected{
        {"ClassName", "PVO_Job"}, {"Merge_Name", "PvoNew"}, {"le_name", "EDIT"}, {"le_max_off", "10000"},
        {"le_bin_off", "25"}, {"le_max_time", "3000"}, {"le_bin_time", "5"},
        {"PickerShotPolygonRequirement", "0"}, {"PickerStationPolygonRequirement", "0"}};
    for (auto [key, value] : expected) EXPECT_EQ(r.value_get(key, "-"), value) << key;
    EXPECT_EQ(ask.ask->of("message").back(), "  / Process running in batch mode");

    // Without a merge polygon the limits are not written.
    w->clear_project_polygon();
    answers.ok();
    w->newBinning();
    const std::vector<Launch> second = recorder.take(1);
    ASSERT_EQ(second.size(), 1u);
    ASSERT_TRUE(second[0].record);
    EXPECT_FALSE(second[0].record->value_exists("PickerShotPolygonRequirement"));
}

// OK of "New pick-offset binning" refuses a bin number that the job would
// replace by its default or a bound, naming the field and keeping the dialog
// and the text; once every field passes the job starts once with the texts
// as typed.
TEST(PickTimeVsOffsetWidget, NewBinningRefusesBinNumbersTheJobWouldNotTake)
{
    auto merge = squareMerge("PvoNewRefused");
    auto w = window(merge);
    w->clear_project_polygon();
    ScriptedAskScope ask;
    LaunchRecorder recorder;
    ModalAnswers answers;
    const std::vector<std::pair<const char*, const char*>> refused{
        {"Maximum offset", "abc"}, {"Maximum offset", "4"},   {"Offset bin size", "2001"},
        {"Maximum time", "abc"},   {"Maximum time", "1e9"},   {"Time bin size", "1"},
        {"Time bin size", ""},
        // The name becomes the binning's file: refused before the dialog closes.
        {"Binning name", "a/b"},
    };
    answers.ok([&](QWidget* dialog) {
        expectRefusedOnOk(dialog, ask.ask->said, refused);
        labeledControl<QLineEdit>(dialog, "Maximum offset")->setText("200000");
        labeledControl<QLineEdit>(dialog, "Time bin size")->setText("2");
    });
    w->newBinning();
    const std::vector<Launch> launches = recorder.take(1);
    ASSERT_EQ(launches.size(), 1u);
    ASSERT_TRUE(launches[0].record);
    const std::vector<std::pair<const char*, const char*>> expected{
        {"le_max_off", "200000"}, {"le_bin_off", "25"}, {"le_max_time", "3000"}, {"le_bin_time", "2"}};
    for (auto [key, value] : expected) EXPECT_EQ(launches[0].record->value_get(key, "-"), value) << key;
    EXPECT_TRUE(recorder.none());
}

// Every bin number of the two binning dialogs is bound to the binning
// jobs' declarations, and swept with texts the job cannot take.
TEST(PickTimeVsOffsetWidget, BinningFieldsTakeTheJobsRange)
{
    auto merge = squareMerge("PvoSweep");
    auto w = window(merge);
    w->clear_project_polygon();
    testing::internal::CaptureStdout();
    auto gridded = std::make_unique<PickTimeVsOffsetWidget_Gridded>(merge);
    testing::internal::GetCapturedStdout();
    sweepDialogs({{"pick-offset binning", [&] { w->newBinning(); }, nullptr},
                  {"gridded pick-offset binning", [&] { gridded->newBinning(); }, nullptr}});
}

TEST(PickTimeVsOffsetWidget, DragsPolygonsAndProfilesOfTheShownCells)
{
    auto merge = squareMerge("PvoDrag");
    writeBinning(merge->folder_made("PVO").child("a.pvo").text(), "Pick_User");
    auto w = window(merge);
    const auto& cells = w->m_container->m_cells;
    ASSERT_TRUE(cells[0]->m_loaded);
    ASSERT_TRUE(cells[1]->m_loaded) << "every cell shows the first binning";

    // While dragging the handler shows the text; the release leaves an event
    // on every cell, hidden ones too.
    LineDragUIH& drag = *w->m_uihLine;
    drag.m_startWorldX = 500;
    drag.m_startWorldY = 200;
    drag.m_endWorldX = 1500;
    drag.m_endWorldY = 700;
    drag.Dragging = true;
    w->handleLineDrag(&drag);
    EXPECT_EQ(drag.Label, "V=2000  DT=-25");
    EXPECT_TRUE(w->m_events.empty());
    drag.Dragging = false;
    testing::internal::CaptureStdout();
    w->handleLineDrag(&drag);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("PickTimeVsOffsetWidget::reload_overlays 1 \nPickTimeVsOffsetWidget::reload_overlays 2 "),
              std::string::npos)
        << out;
    ASSERT_EQ(w->m_events.size(), 1u);
    EXPECT_EQ(w->m_events[0]->m_pen.widthF(), 4.0);
    EXPECT_EQ(w->m_events[0]->m_pen.color(), QColor(255, 0, 255));
    for (PVO_CellWidget* c : cells) {
        EXPECT_EQ(overlaysOf<PR_LineSegment>(c->m_plot), 1);
        EXPECT_EQ(overlaysOf<PR_CursorTrack>(c->m_plot), 1);
    }
    // Backwards: nothing, and no text.
    std::swap(drag.m_startWorldX, drag.m_endWorldX);
    w->handleLineDrag(&drag);
    EXPECT_TRUE(drag.Label.isEmpty());
    EXPECT_EQ(w->m_events.size(), 1u);

    // The binning's polygon in the lightened cell colour only while its cell
    // is shown; the merge polygon in grey.
    Painter_Widget* basemap = w->m_basemap->m_plot;
    EXPECT_EQ(basesOf<PR_Table>(basemap), 2);
    EXPECT_EQ(overlaysOf<PR_Polygon>(basemap), 2);
    EXPECT_EQ(basesOf<PR_Points>(w->m_profiles->m_plot), 1);
    testing::internal::CaptureStdout();
    w->m_spinColumns->setValue(2);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(overlaysOf<PR_Polygon>(basemap), 3);
    EXPECT_EQ(basesOf<PR_Points>(w->m_profiles->m_plot), 2);
    w->clear_project_polygon();
    EXPECT_EQ(overlaysOf<PR_Polygon>(basemap), 2);

    // A poly-line of three points becomes the merge polygon.
    QSignalSpy changed(merge.get(), &Program_Merge::ipc_polygon_changed);
    w->m_uihPoly->Points = {{0, 0}, {10, 0}};
    w->handlePolyLine(w->m_uihPoly.get());
    EXPECT_EQ(changed.count(), 0);
    w->m_uihPoly->Points = {{0, 0}, {10, 0}, {10, 10}};
    w->handlePolyLine(w->m_uihPoly.get());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(overlaysOf<PR_Polygon>(basemap), 3);

    // A rectangle zooms all cells at once.
    ZoomRectUIH& zoom = *w->m_uihZoom;
    zoom.m_startScreenX = zoom.m_startScreenY = 10;
    zoom.m_endScreenX = zoom.m_endScreenY = 100;
    zoom.m_startWorldX = 2000;
    zoom.m_endWorldX = 4000;
    zoom.m_startWorldY = 100;
    zoom.m_endWorldY = 900;
    w->handleZoomer(&zoom);
    EXPECT_DOUBLE_EQ(w->m_viewport->viewXMin(), 2000);
    EXPECT_DOUBLE_EQ(w->m_viewport->viewYMax(), 900);

    w->show();
    QApplication::processEvents();
    const QImage shot = w->grab().toImage();
    shot.save("/tmp/f98_window.png");
    EXPECT_EQ(w->m_viewport->m_width, cells[0]->m_plot->width());
}

// A binning job's finished message lists the new binning in every cell, but
// only for a binning job of this merge in this merge's data root.
// At the size of a small laptop screen the velocity profile strip keeps room
// for its note and axis; the note stands until a shown cell has a binning.
TEST(PickTimeVsOffsetWidget, TheProfileStripIsReadableAndSaysWhatItWaitsFor)
{
    auto merge = squareMerge("PvoStrip");
    auto w = window(merge);
    testing::internal::CaptureStdout();
    w->resize(1366, 768);
    w->show();
    QApplication::processEvents();
    testing::internal::GetCapturedStdout();
    Painter_CompositeWidget* strip = w->m_profiles;
    ColorLabel* note = strip->m_topLabel;
    EXPECT_GE(strip->width(), strip->minimumSizeHint().width());
    EXPECT_GE(strip->width(), strip->minimumWidth());
    EXPECT_TRUE(note->text().contains("Choose a cell to see its velocity and depth")) << note->text().toStdString();
    ASSERT_TRUE(note->isVisibleTo(w.get()));
    EXPECT_GE(note->width(), note->sizeHint().width()) << "the note is cut off";
    EXPECT_GT(strip->m_plot->width(), 0);

    // A binning listed into the cells: they load it, the profile is drawn and
    // the note goes; with the only shown cell emptied it comes back.
    writeBinning(merge->folder_made("PVO").child("a.pvo").text(), "Pick_User");
    testing::internal::CaptureStdout();
    w->reloadBinningCombo();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(w->m_container->m_cells[0]->m_loaded);
    EXPECT_EQ(basesOf<PR_Points>(strip->m_plot), 1);
    EXPECT_FALSE(note->isVisibleTo(w.get()));
    QFile::remove(QString::fromStdString(merge->folder_made("PVO").child("a.pvo").text()));
    testing::internal::CaptureStdout();
    w->reloadBinningCombo();
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(w->m_container->m_cells[0]->m_loaded);
    EXPECT_TRUE(note->isVisibleTo(w.get()));
}

TEST(PickTimeVsOffsetWidget, AFinishedBinningJobOfThisMergeIsListed)
{
    auto merge = squareMerge("PvoJobs");
    auto w = window(merge);
    ASSERT_EQ(w->m_container->m_cells[0]->m_combo->count(), 0);
    writeBinning(merge->folder_made("PVO").child("a.pvo").text(), "Pick_User");
    QTemporaryDir otherRoot;
    struct Case {
        const char* merge;
        std::string root;
        const char* job;
        bool summary;  // the run's summary is in the data root
        int listed;
    };
    const std::string root = merge->projectPath();
    for (const Case& c : {Case{"Other", root, "PVO_Job", true, 0},
                          Case{"PvoJobs", otherRoot.path().toStdString(), "PVO_Job", true, 0},
                          Case{"PvoJobs", root, "GeometrySort", true, 0}, Case{"PvoJobs", root, "PVO_Job", false, 0},
                          Case{"PvoJobs", root, "PVO_Job", true, 1}}) {
        SCOPED_TRACE(std::string(c.merge) + " " + c.root + " " + c.job + (c.summary ? "" : " without summary"));
        auto record = std::make_shared<DataStore>();
        record->value_set("Merge_Name", c.merge);
        record->value_set("VelmoraPath", c.root);
        record->value_set("ClassName", c.job);
        if (c.summary) writeRunSummary(*record);
        testing::internal::CaptureStdout();
        Q_EMIT IPC_Receiver::instance()->ipc_jobfinished(record);
        testing::internal::GetCapturedStdout();
        for (PVO_CellWidget* cell : w->m_container->m_cells) EXPECT_EQ(cell->m_combo->count(), c.listed);
    }
}

// Bad binning files, however often they are reloaded: every shown cell says
// what is wrong, the reporter hears of each file once, the merge stays as it
// was and the window lives on. The damaged parts are those the fuzzing found
// (a counts array with a damaged header and others of their kind).
TEST(PickTimeVsOffsetWidget, BadBinningFilesAreReportedOnceHoweverOftenReloaded)
{
    struct Case {
        const char* name;
        Damage damage;
        const char* told;  // the cells' label; empty: silent
        size_t reports;
    };
    const std::vector<Case> cases{
        {"counts header version", [](QByteArray& b, const auto& at) { putInt32At(b, at[kCounts] + 12 + 96, 6); },
         "Damaged binning file", 1},
        {"fold cut short", [](QByteArray& b, const auto& at) { b.truncate(at[kFold] + 20); },
         "Damaged binning file", 1},
        {"record count", [](QByteArray& b, const auto& at) { putInt32At(b, at[kRecord] + 8, 0x7FFFFFFF); },
         "Damaged binning file", 1},
        {"grid version", [](QByteArray& b, const auto& at) { putInt32At(b, at[kGrid] + 4, 7); },
         "Damaged binning file", 1},
        {"polygon version", [](QByteArray& b, const auto& at) { putInt32At(b, at[kPolygon] + 4, 99); },
         "Damaged binning file", 1},
        {"curve count", [](QByteArray& b, const auto& at) { putInt32At(b, at[kCurve] + 8, 1 << 30); },
         "Damaged binning file", 1},
        {"text file", [](QByteArray& b, const auto&) { b = "ID,Easting,Northing\n1,2,3\n"; }, "", 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        auto merge = squareMerge("PvoBad" + std::to_string(n++));
        const RootPath folder = merge->folder_made("PVO");
        writeBinning(folder.child("bad.pvo").text(), "Pick_User", 1001, false, c.damage);
        const auto before = folderBytes(merge->m_mergeFolder.text());
        Reports reports;
        auto w = window(merge);
        w->m_spinRows->setValue(3);
        w->m_spinColumns->setValue(2);
        QAbstractButton* reload = buttonNamed(w.get(), "Reload all binning combos");
        ASSERT_NE(reload, nullptr);
        testing::internal::CaptureStdout();
        for (int i = 0; i < 150; ++i) reload->click();
        for (int i = 0; i < 50; ++i) {
            w->m_chkLog->click();
            w->m_container->m_cells[i % 6]->handleCombo();
        }
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(reports.messages().size(), c.reports) << c.name;
        for (PVO_CellWidget* cell : w->m_container->m_cells) {
            EXPECT_FALSE(cell->m_loaded) << c.name;
            EXPECT_EQ(cell->m_pickLabel->text().contains(c.told), true) << c.name;
            if (!*c.told) {
                EXPECT_TRUE(cell->m_pickLabel->text().isEmpty()) << c.name;
            }
        }
        EXPECT_EQ(changedFiles(before, folderBytes(merge->m_mergeFolder.text())), std::vector<std::string>{}) << c.name;
    }
}

// A binning written anew is read anew: repaired it shows, damaged once more
// (other bytes) it is reported once more.
TEST(PickTimeVsOffsetWidget, ABinningWrittenAnewIsReadAnew)
{
    auto merge = squareMerge("PvoAnew");
    const RootPath path = merge->folder_made("PVO").child("a.pvo");
    const Damage counts = [](QByteArray& b, const auto& at) { putInt32At(b, at[kCounts] + 12 + 96, 6); };
    const Damage curve = [](QByteArray& b, const auto& at) { putInt32At(b, at[kCurve] + 8, 1 << 30); };
    writeBinning(path.text(), "Pick_User", 1001, false, counts);
    Reports reports;
    auto w = window(merge);
    PVO_CellWidget& cell = *w->m_container->m_cells[0];
    EXPECT_FALSE(cell.m_loaded);
    testing::internal::CaptureStdout();
    writeBinning(path.text(), "Pick_User");
    w->reloadBinningCombo();
    EXPECT_TRUE(cell.m_loaded);
    writeBinning(path.text(), "Pick_User", 1001, false, curve);
    w->reloadBinningCombo();
    w->reloadBinningCombo();
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(cell.m_loaded);
    EXPECT_EQ(reports.messages().size(), 2u);
}
