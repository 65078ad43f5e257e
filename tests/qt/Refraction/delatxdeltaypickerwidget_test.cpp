/*
 * Tests the DX/DY picker window against a fake connection that serves two binnings and the same
 * four traces for any cell. Clicks and keys are fed straight into the window's handlers, and the
 * results are read from its gathers, its fields and the fake's records of what was asked and
 * saved. Jobs are caught by a launch recorder, so the tests compare the record a job would get
 * instead of running it. Several tests open two windows on one merge, where a change made in one
 * has to reach the other through the merge. Each test uses its own merge name, which keeps their
 * folders and option files apart.
 */
#include "qt/Refraction/delatxdeltaypickerwidget.h"

#include "data/Gather/gather.h"
#include "data/Gather/streambatchpickdata_file.h"
#include "data/Gather/tools_gather.h"
#include "data/ProgramLogic/ipc_receiver.h"
#include "data/Seismic/deltax_deltay_sort.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/line.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "qt/Graphics/gatherwidgets.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/keymanagerwidgets.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/widgets.h"
#include "qt/Refraction/refractionmapwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Stream/streameditorwidget.h"
#include "tests/data/ProgramLogic/empty_dataset_testing.h"
#include "tests/qt/MergeManager/merge_window_testing.h"
#include "tests/qt/MergeManager/pickmerge_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/option_sweep_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/qt/Shared/plot_size_testing.h"
#include "tests/tools/screenshot_testing.h"
#include "tests/tools/setup_saves.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

constexpr const char* kSort100 = "binsize_100____offset_5000";
constexpr const char* kSort200 = "binsize_200____offset_5000";

// A connection with two DX/DY sorts (bin sizes 200 and 100, listed in that
// order) whose every cell holds the same four traces of the square merge,
// each with one positive peak at 100 ms. It records the cells asked for and
// the picks saved.
class BinDataset : public EmptyDataset {
public:
    // The id equals the ConnectionID written into each trace below, so a kill of {1, 3} finds its
    // trace.
    BinDataset() : EmptyDataset(nullptr) { m_connection_id = 1; }
    // The larger bin size comes first, so a window that lists 100 first must have sorted the names
    // itself.
    std::vector<std::string> dxdy_check_map() override { return {kSort200, kSort100}; }
    std::vector<std::string> pick_column_names() override { return {"Pick_User", "Pick_Auto"}; }
    std::shared_ptr<DeltaX_DeltaY_Sort_Map> dxdy_info(const std::string& name) override
    {
        // Names other than kSort100 give a bin size of 200, so m_binSize tells which binning the
        // window loaded.
        auto map = std::make_shared<DeltaX_DeltaY_Sort_Map>(name == kSort100 ? 100 : 200);
        map->add(100, -200);
        map->add(0, 0);
        return map;
    }
    std::shared_ptr<Gather> dxdy_gather(double x, double y, const std::string& name) override
    {
        // The cell and the sort name are noted before the gather is built, and both lists grow by
        // one per call. Their size is therefore the number of loads.
        m_asked.push_back({x, y});
        m_sortNames.push_back(name);
        // Each call builds a new gather, so two windows never share one. A value that turns up in
        // the other window must have travelled through the merge.
        auto g = std::make_shared<Gather>();
        g->m_sampleInterval = 4.0f;
        g->m_samplesPerTrace = 100;
        const int32_t c = g->headerIndexAdd(Hdr::Trace, Hdr::ConnectionID, 3);
        const int32_t n = g->headerIndexAdd(Hdr::Trace, Hdr::Counter, 3);
        const int32_t s = g->headerIndexAdd(Hdr::Trace, Hdr::ShotID, 3);
        const int32_t r = g->headerIndexAdd(Hdr::Trace, Hdr::StationID, 3);
        g->headerIndexAdd(Hdr::Trace, Hdr::Killed, 1);
        const int32_t p = g->headerIndexAdd(Hdr::Trace, Hdr::Pick_User, 6);
        // This is the bin's own order. The counter is the index plus 1, so the third pair has
        // counter 3. Shot 1000 and station 2002 both occur twice, so neither number alone
        // identifies a trace.
        const std::vector<std::pair<int64_t, int64_t>> pairs = {{1000, 2000}, {1001, 2002}, {1002, 2001}, {1000, 2002}};
        for (size_t i = 0; i < pairs.size(); ++i) {
            auto t = g->getTrace(static_cast<int32_t>(i), true);
            std::vector<float> samples(100, 0.0f);
            // At 4 ms per sample, index 25 is 25 * 4 = 100 ms. The equal neighbours keep the peak
            // centred there.
            samples[24] = 0.5f;
            samples[25] = 1.0f;
            samples[26] = 0.5f;
            t->setSamples(100, samples.data(), true);
            t->setHeaderInt64(c, 1);
            t->setHeaderInt64(n, static_cast<int64_t>(i) + 1);
            t->setHeaderInt64(s, pairs[i].first);
            t->setHeaderInt64(r, pairs[i].second);
            // Picks start at -9999, so a 100 found later can only come from a pick made by the
            // test.
            t->setHeader(p, -9999.0);
        }
        return g;
    }
    bool trace_column_exists(const std::string& column) override
    {
        const auto names = pick_column_names();
        return std::find(names.begin(), names.end(), column) != names.end();
    }
    bool merge_picks(const std::shared_ptr<StreamBatchPickData_File>& picks) override
    {
        // Keeps the column name and the number of traces in the batch, then reports success so
        // that the window carries on as after a real save.
        m_savedColumns.push_back(picks->PickName);
        m_savedTraces.push_back(static_cast<int32_t>(picks->Map.size()));
        return true;
    }

    std::vector<std::pair<double, double>> m_asked;
    std::vector<std::string> m_sortNames;
    std::vector<std::string> m_savedColumns;
    std::vector<int32_t> m_savedTraces;
};

// Bundles a saved square merge with its fake connection. Without the dataset the merge has no
// connection and so no binnings to list, but the dataset member is still set and can be
// dereferenced.
struct BinMerge {
    explicit BinMerge(const std::string& name, bool withDataset = true)
    {
        merge = squareMerge(name, false);
        dataset = std::make_shared<BinDataset>();
        if (withDataset) merge->m_connections.push_back(dataset);
        folder = VelmoraAppData::instance().velmoraPath().text() + "/Merges/" + name;
    }
    std::shared_ptr<Program_Merge> merge;
    std::shared_ptr<BinDataset> dataset;
    std::string folder;
};

// Lists shot and station of each trace in gather order, so a comparison checks the selection and
// its sorting at once. A null gather gives an empty list.
std::vector<std::pair<int64_t, int64_t>> shotStations(const std::shared_ptr<Gather>& g)
{
    std::vector<std::pair<int64_t, int64_t>> v;
    if (!g) return v;
    for (int32_t i = 0; i < g->traceCount(); ++i)
        v.push_back({static_cast<int64_t>(g->getHeader(i, Hdr::Trace, Hdr::ShotID)),
                     static_cast<int64_t>(g->getHeader(i, Hdr::Trace, Hdr::StationID))});
    return v;
}

// Calls the fold map's click handler with world coordinates, so the window need not be shown or
// have a valid transform.
void clickFold(DelatXDeltaYPickerWidget& w, double x, double y)
{
    w.m_foldClick->WorldX = x;
    w.m_foldClick->WorldY = y;
    w.handleMouseClickFold(w.m_foldClick.get());
}

// Sets the key alone. WorldX and WorldY keep their last values, so tests of actions that depend on
// the cursor must set them first.
void pressKey(DelatXDeltaYPickerWidget& w, int key)
{
    w.m_keyClick->Key = key;
    w.handleKeyClick(w.m_keyClick.get());
}

// Copies the first count bytes. A missing or shorter buffer yields zeros, so the comparison with
// the expected bytes fails without a read past the end.
std::vector<uint8_t> bytes(const std::shared_ptr<Buffer>& buffer, size_t count)
{
    std::vector<uint8_t> v(count, 0);
    if (buffer && buffer->length() >= count) std::memcpy(v.data(), buffer->data(), count);
    return v;
}

}  // namespace

TEST(DelatXDeltaYPickerWidget, FrameFilesTimersAndStrips)
{
    BinMerge m("DxDyFrame");
    // Units are set before the window is built because they choose the starting radius: 400 for
    // feet here, 100 for meters in the fold click test.
    m.merge->dataStore()->value_set(Hdr::Units, Hdr::Feet);
    DelatXDeltaYPickerWidget w(m.merge, 3, 1);
    EXPECT_EQ(w.objectName(), "DelatXDeltaYPickerWidget");
    EXPECT_EQ(w.number(), 3);
    EXPECT_EQ(w.orientation(), Qt::Horizontal);
    // Two timers run from the start: one repeats every five seconds, the other fires once after a
    // second. No event loop runs here, so neither fires during the test.
    ASSERT_TRUE(w.m_timer && w.m_suggestionTimer);
    EXPECT_TRUE(w.m_timer->isActive());
    EXPECT_EQ(w.m_timer->interval(), 5000);
    EXPECT_FALSE(w.m_timer->isSingleShot());
    EXPECT_TRUE(w.m_suggestionTimer->isActive());
    EXPECT_TRUE(w.m_suggestionTimer->isSingleShot());
    EXPECT_EQ(w.m_suggestionTimer->interval(), 1000);

    // The binnings in sorted order, the first one chosen.
    ASSERT_EQ(w.m_comboBinning->count(), 2);
    EXPECT_EQ(w.m_comboBinning->itemText(0).toStdString(), kSort100);
    EXPECT_EQ(w.m_binningName, kSort100);
    ASSERT_TRUE(w.m_sortMap);
    EXPECT_EQ(w.m_sortMap->m_binSize, 100);
    EXPECT_EQ(w.m_comboPickVersion->currentText(), "Pick_User");

    // The window number 3 is part of both file names, the stream here and DXDY3.store below, so
    // windows of one merge with different numbers do not overwrite each other.
    EXPECT_EQ(w.m_streamEditor->m_path.text(), m.folder + "/Streams/DX_DY_Picker_3.stream");
    EXPECT_FALSE(w.m_map->m_mouseCombo->isEnabled());
    EXPECT_EQ(w.m_map->m_mouseCombo->currentText(), "Define line");
    EXPECT_EQ(w.m_leGuideLineRadius->text(), "400");
    EXPECT_TRUE(w.m_chkUseGuideLine->isChecked());
    // West to east through the middle of the survey.
    EXPECT_DOUBLE_EQ(w.m_guideLine->x1, 100.0);
    EXPECT_DOUBLE_EQ(w.m_guideLine->x2, 1200.0);
    EXPECT_DOUBLE_EQ(w.m_guideLine->y1, 750.0);
    EXPECT_DOUBLE_EQ(w.m_guideLine->y2, 750.0);

    ASSERT_EQ(w.m_tabs->count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(w.m_tabs->tabText(i).isEmpty());
        EXPECT_FALSE(w.m_tabs->tabIcon(i).isNull()) << i;
    }
    struct Strips {
        std::vector<int> heights;
        int shown;
    };
    auto strips = [&w](const auto& list) {
        Strips s{{}, 0};
        for (auto* strip : list) {
            // The window is never shown, so isVisible() would be false for each strip.
            // isVisibleTo() asks whether the strip would appear together with the plot.
            s.heights.push_back(strip->m_preferredHeight);
            if (strip->isVisibleTo(w.m_plot)) ++s.shown;
        }
        return s;
    };
    EXPECT_EQ(strips(w.m_headerPlots).heights, (std::vector<int>{60, 60}));
    EXPECT_EQ(strips(w.m_headerPlots).shown, 1);
    EXPECT_EQ(strips(w.m_footerPlots).shown, 0);
    EXPECT_EQ(strips(w.m_headerTexts).heights, (std::vector<int>(5, 24)));
    EXPECT_EQ(strips(w.m_headerTexts).shown, 3);
    w.m_comboFooterPlots->setCurrentIndex(2);
    EXPECT_EQ(strips(w.m_footerPlots).shown, 2);

    // Only the timer writes the option file.
    const std::string store = m.folder + "/PickerGuiOptions/DXDY3.store";
    EXPECT_FALSE(QFile::exists(QString::fromStdString(store)));
    // Called directly instead of waiting for the five second timer. The check before it shows that
    // building the window and changing a combo wrote nothing.
    w.handleTimer();
    ASSERT_TRUE(QFile::exists(QString::fromStdString(store)));
    auto record = VelmoraFileSystem::instance().dataStore_read(VelmoraAppData::root_path_of(store));
    EXPECT_EQ(record->tree_keys(),
              (std::vector<std::string>{"m_backgroundWidget", "m_displayWidget", "m_pickDisplayWidget"}));

    // With the suggestions off nothing is asked.
    testing::internal::CaptureStdout();
    w.show_suggestions();
    // The exact match matters: further output would mean that the call went past its first line.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "DelatXDeltaYPickerWidget::show_suggestions() \n");
}

// Every option tab of the window, with its plots and labels, is readable on
// a large and on a small screen.
TEST(DelatXDeltaYPickerWidget, ReadableOnLargeAndSmallScreens)
{
    BinMerge m("DxDyScreens");
    DelatXDeltaYPickerWidget w(m.merge, 1, 1);
    for (int tab = 0; tab < w.m_tabs->count(); ++tab) {
        w.m_tabs->setCurrentIndex(tab);
        SCOPED_TRACE(tab);
        // Each tab is checked at both sizes, and the traces name the tab and the screen width of a
        // failure. An empty list means that the helper found nothing unreadable.
        for (const QSize& screen : {kLargeScreen, kSmallScreen}) {
            SCOPED_TRACE(screen.width());
            EXPECT_EQ(unreadableParts(w, screen), std::vector<std::string>());
        }
        screenshot(w, ("dxdy_picker_" + std::to_string(tab)).c_str(), kSmallScreen.width(), kSmallScreen.height());
    }
}

TEST(DelatXDeltaYPickerWidget, DamagedOptionsAndEmptySurveyStartUsable)
{
    BinMerge m("DxDyDamaged", false);
    // Empty shot and station tables: no survey extent.
    Program_Merge(std::string("DxDyEmpty"), VelmoraAppData::instance().velmoraPath(), squarePoints("Shot", 1, {}),
                  squarePoints("Station", 2, {}));
    // The object above takes the empty tables and ends with its own statement. This one is made
    // from the same name and folder without being handed tables.
    auto empty = std::make_shared<Program_Merge>("DxDyEmpty", VelmoraAppData::instance().velmoraPath(), false, -9999);

    const std::string store = m.folder + "/PickerGuiOptions/DXDY1.store";
    VELMORA_SETUP(
        VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(m.folder + "/PickerGuiOptions")));
    {
        // The inner block closes the file, and so flushes it, before the window reads its options.
        QFile f(QString::fromStdString(store));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The length is given because zero bytes follow the first one. Without it QByteArray would
        // stop after a single byte.
        f.write(QByteArray("\x07\x00\x00\x00garbage that is no record", 30));
    }
    // Must exist before the window, since the damaged file is reported while the window is being
    // built.
    Reports reports;
    DelatXDeltaYPickerWidget w(m.merge, 1, 1);
    EXPECT_EQ(reports.messages().size(), 1u);
    EXPECT_TRUE(reports.any("Damaged option file"));
    ASSERT_TRUE(w.m_options);
    // A damaged file must still leave a usable option record, holding no more than the three known
    // subtrees.
    EXPECT_TRUE(w.m_options->tree_keys().size() <= 3u);
    EXPECT_EQ(w.m_comboBinning->count(), 0);
    EXPECT_FALSE(w.m_sortMap);
    // Nothing to load, step or start.
    clickFold(w, 0, 0);
    pressKey(w, Qt::Key_Left);
    EXPECT_FALSE(w.m_binGather);
    // The timer writes a fresh record over the damaged file, and reading it back must now succeed.
    w.handleTimer();
    bool ok = false;
    VelmoraFileSystem::instance().dataStore_read(VelmoraAppData::root_path_of(store), &ok);
    EXPECT_TRUE(ok);

    // With no points there is no extent to lay the guide line through, so it falls back to the
    // line from (0, 0) to (100, 0).
    DelatXDeltaYPickerWidget e(empty, 1, 1);
    EXPECT_EQ((std::vector<double>{e.m_guideLine->x1, e.m_guideLine->y1, e.m_guideLine->x2, e.m_guideLine->y2}),
              (std::vector<double>{0, 0, 100, 0}));
}

TEST(DelatXDeltaYPickerWidget, FoldClickLoadsTheBinAndTheGuideLineSelects)
{
    BinMerge m("DxDyBins");
    m.merge->dataStore()->value_set(Hdr::Units, "Meters");
    DelatXDeltaYPickerWidget w(m.merge, 1, 1);
    EXPECT_EQ(w.m_leGuideLineRadius->text(), "100");
    // Switched off first so that the whole bin is shown. With the guide line in use, traces
    // outside its radius would be missing from the count of four.
    w.m_chkUseGuideLine->setChecked(false);
    // The click lies off the cell's own position and is snapped to the 100 grid: 140 becomes 100
    // and -150 becomes -200. The offset shown belongs to the cell, not to the click: sqrt(100² +
    // 200²) = 223.6.
    clickFold(w, 140, -150);
    ASSERT_EQ(m.dataset->m_asked.size(), 1u);
    EXPECT_EQ(m.dataset->m_asked[0], (std::pair<double, double>{100, -200}));
    EXPECT_EQ(m.dataset->m_sortNames[0], kSort100);
    EXPECT_EQ(w.m_plot->m_topLabel->text().toStdString(),
              "<font color=blue>DX=100.0   DY=-200.0  Offset=223.6</font>");
    EXPECT_EQ(w.m_binMarker->m_x, (std::vector<double>{100}));
    EXPECT_EQ(w.m_binMarker->m_y, (std::vector<double>{-200}));
    ASSERT_TRUE(w.m_displayGather);
    EXPECT_EQ(w.m_displayGather->traceCount(), 4);
    // The display gather must be an object of its own, apart from the input gather.
    EXPECT_NE(w.m_displayGather, w.m_inputGather);
    EXPECT_TRUE(w.m_displayGather->m_dictionary->exists(Hdr::Trace, "WindowQC"));

    // Moving the mouse uses the exact position without snapping: sqrt(30² + 40²) = 50, and
    // atan2(-40, 30) is about -53 degrees, counted from the DX axis.
    w.m_foldMove->WorldX = 30;
    w.m_foldMove->WorldY = -40;
    w.handleMouseMoveFold(w.m_foldMove.get());
    EXPECT_EQ(w.m_foldLabel->text().toStdString(), "<font color=blue>Offset = 50   Azimuth = -53</font>");

    struct QcCase {
        const char* typed;
        const char* used;
    };
    // The window is held to 5..100 and an unreadable text becomes 20. The field is rewritten with
    // the value used, unlike the guide line radius further down.
    for (const QcCase& c : std::vector<QcCase>{{"3", "5"}, {"none", "20"}, {"500", "100"}}) {
        w.m_lePickQCWindow->setText(c.typed);
        w.loadPlot();
        EXPECT_EQ(w.m_lePickQCWindow->text(), c.used) << c.typed;
    }

    // The bin-step keys reach the neighbouring cells.
    ComboStringList* d = w.m_hotKeys->m_keyCombos[3];  // D
    d->setCurrentText("DXDY - increase DX");
    ASSERT_EQ(d->currentText(), "DXDY - increase DX");
    // The signal is emitted by hand so that the new binding takes effect whether or not setting
    // the text announced it.
    Q_EMIT d->currentChanged();
    pressKey(w, Qt::Key_D);
    ASSERT_EQ(m.dataset->m_asked.size(), 2u);
    // One step adds the bin size, 100 + 100 = 200, and leaves DY alone. The fake's map was given
    // no cell at (200, -200), so stepping is not limited to filled cells.
    EXPECT_EQ(m.dataset->m_asked[1], (std::pair<double, double>{200, -200}));

    // The guide line through the midpoints (175,175), (400,400), (550,550);
    // (1000,200) lies 566 away.
    w.m_guideLine = std::make_shared<Line>(0, 0, 1000, 1000);
    w.m_leGuideLineRadius->setText("100");
    w.m_chkUseGuideLine->setChecked(true);
    w.handleGuideLineOptions();
    EXPECT_TRUE(w.m_guideLineUsed);
    // The traces come sorted along the line: the bin's own order would put 1001/2002 before
    // 1000/2002. Shot 1002 is left out, as |1000 - 200| / sqrt(2) = 566 exceeds the radius of 100.
    EXPECT_EQ(shotStations(w.m_displayGather),
              (std::vector<std::pair<int64_t, int64_t>>{{1000, 2000}, {1000, 2002}, {1001, 2002}}));
    // The stream editor must hold the very same line object, not an equal one, so its projection
    // follows the window's guide line.
    EXPECT_EQ(w.m_streamEditor->m_sharedData->m_projectionLine, w.m_guideLine);
    EXPECT_TRUE(w.m_streamEditor->m_sharedData->m_projectionLineValid);

    // An arrow key steps by half the radius as its check reads it (raised to
    // 25); the field keeps what was typed, for the batch picker to refuse.
    w.m_leGuideLineRadius->setText("5");
    pressKey(w, Qt::Key_Left);
    EXPECT_EQ(w.m_leGuideLineRadius->text(), "5");
    // The line moves at right angles to its direction, to its left. Half of 25 is 12.5, and on a
    // diagonal that is 12.5 / sqrt(2), about 8.84, taken from x and added to y.
    EXPECT_NEAR(w.m_guideLine->x1, -12.5 / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(w.m_guideLine->y1, 12.5 / std::sqrt(2.0), 1e-9);
    // The three midpoints now lie 12.5 from the line, within the radius of 25.
    EXPECT_EQ(w.m_displayGather->traceCount(), 3);

    // Without the guide line the whole bin in its own order.
    w.m_chkUseGuideLine->setChecked(false);
    w.handleGuideLineOptions();
    EXPECT_FALSE(w.m_guideLineUsed);
    EXPECT_EQ(w.m_displayGather->traceCount(), 4);
}

TEST(DelatXDeltaYPickerWidget, SortAndBatchPickerStartWithTheirRecords)
{
    BinMerge none("DxDyNoSorts", false);
    BinMerge m("DxDyJobs");
    // The recorder and the scripted answers are set up before any window can start a job or open a
    // message box, and they outlive the windows.
    LaunchRecorder recorder;
    ScriptedAskScope ask;
    {
        DelatXDeltaYPickerWidget w(none.merge, 1, 1);
        // With no binning to name in the record, the batch picker must start nothing.
        w.test_batch_picker();
        EXPECT_TRUE(recorder.none());
    }
    DelatXDeltaYPickerWidget w(m.merge, 2, 1);
    w.m_leGuideLineRadius->setText("25");
    w.m_le_batch_num_threads->setText("8");
    // Four different numbers, so a swapped coordinate in the stored line would show.
    w.m_guideLine = std::make_shared<Line>(1, 2, 3, 4);
    w.test_batch_picker();
    auto launches = recorder.take(1);
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].argument(), "SingleCPU");
    auto r = launches[0].record;
    ASSERT_TRUE(r);
    EXPECT_EQ(r->value_get("ClassName", ""), "DxDyFlow");
    EXPECT_EQ(bytes(r->buffer_get("Stream"), 8), (std::vector<uint8_t>{0x06, 0x04, 0x33, 0x00, 0xE8, 0x03, 0, 0}));
    // The expected buffer is eight leading bytes followed by x1, y1, x2, y2 as raw doubles: 8 + 4
    // * 8 = 40 bytes. The doubles are copied in the machine's own byte order.
    std::vector<uint8_t> line = {0xE3, 0xA6, 0x08, 0x00, 0x01, 0x00, 0x00, 0x00};
    for (double v : {1.0, 2.0, 3.0, 4.0}) {
        uint8_t b[8];
        std::memcpy(b, &v, 8);
        line.insert(line.end(), b, b + 8);
    }
    EXPECT_EQ(bytes(r->buffer_get("Line"), 40), line);
    // The default is true, so a missing entry would fail here. The next check confirms that the
    // value is really stored.
    EXPECT_FALSE(r->value_get_bool("use_gpu", true));
    EXPECT_TRUE(r->value_exists("use_gpu"));
    EXPECT_EQ(r->value_get("DX_DY_Name", ""), kSort100);
    EXPECT_EQ(r->value_get("Merge_Name", ""), "DxDyJobs");
    EXPECT_EQ(r->value_get("VelmoraPath", ""), VelmoraAppData::instance().velmoraPath().text());
    EXPECT_EQ(r->value_get("m_leGuideLineRadius", ""), "25");
    EXPECT_EQ(r->value_get("m_le_batch_num_threads", ""), "8");
    EXPECT_FALSE(r->value_exists("Use guide line"));

    // "New binning": the dialog's texts as typed, then the message.
    DialogScript script;
    // The first dialog is accepted unchanged and the second is cancelled, so two titles appear but
    // a single job is started.
    script.then(nullptr).then(nullptr, false);
    w.newBinning();
    w.newBinning();
    EXPECT_EQ(script.titles(), (std::vector<std::string>{"Create new binning", "Create new binning"}));
    launches = recorder.take(1);
    ASSERT_EQ(launches.size(), 1u);
    r = launches[0].record;
    ASSERT_TRUE(r);
    EXPECT_EQ(r->value_get("ClassName", ""), "DxDySort");
    // The untouched dialog offers 100 and 5000, and the record carries them as text.
    EXPECT_EQ(r->value_get("leBinSize", ""), "100");
    EXPECT_EQ(r->value_get("lemaxOff", ""), "5000");
    EXPECT_FALSE(r->value_exists("leName"));
    EXPECT_EQ(r->value_get("Merge_Name", ""), "DxDyJobs");
    EXPECT_EQ(ask.ask->boxes(), (std::vector<std::string>{"DX/DY sort / DX/DY Sort running as a batch job. \n"
                                                          "Run time is roughly 1 hour per 60 million traces"}));
    // The single launch was already taken, so a job from the cancelled dialog would be left over
    // here.
    EXPECT_TRUE(recorder.none());
}

// The batch picker starts only with a radius and a thread count the job
// takes as typed (it would clamp 5 to 25 and "abc" to 400); a refused one is
// told under its label, the texts stay and nothing starts.
TEST(DelatXDeltaYPickerWidget, BatchPickerRefusesWhatTheJobWouldNotTake)
{
    BinMerge m("DxDyBatchFields");
    LaunchRecorder recorder;
    ScriptedAskScope ask;
    DelatXDeltaYPickerWidget w(m.merge, 2, 1);
    // The job takes a radius of 25..2000 and a whole thread count of 1..16. The cases test just
    // outside and exactly on these limits, for example 2001 against 2000 and 17 against 16,
    // besides empty and unreadable texts.
    const struct {
        const char* radius;
        const char* threads;
        const char* refusedField;  // null: started
    } cases[] = {
        {"abc", "8", "Radius (ft/m)"},      {"5", "8", "Radius (ft/m)"},          {"2001", "8", "Radius (ft/m)"},
        {"", "8", "Radius (ft/m)"},         {"100", "abc", "Number of threads"}, {"100", "0", "Number of threads"},
        {"100", "17", "Number of threads"}, {"100", "2.5", "Number of threads"}, {"25", "1", nullptr},
        {"2000", "16", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.radius) + " / " + c.threads);
        // The recorder and the answers are shared by all cases, so each one starts with an empty
        // list of messages.
        ask.ask->said.clear();
        w.m_leGuideLineRadius->setText(c.radius);
        w.m_le_batch_num_threads->setText(c.threads);
        // Return in the radius first (the selection shown reads it).
        testing::internal::CaptureStdout();
        // Return makes the window read the radius for its own display, where 5 counts as 25. The
        // text must survive this, or the batch picker would see a corrected value and have nothing
        // to refuse.
        pressReturn(w.m_leGuideLineRadius);
        testing::internal::GetCapturedStdout();
        w.test_batch_picker();
        EXPECT_EQ(w.m_leGuideLineRadius->text(), c.radius);
        EXPECT_EQ(w.m_le_batch_num_threads->text(), c.threads);
        if (c.refusedField) {
            // One message per refusal: each case has a single bad field, and the title must be
            // that field's label.
            ASSERT_EQ(ask.ask->said.size(), 1u);
            EXPECT_EQ(ask.ask->said[0].title, c.refusedField);
            EXPECT_TRUE(recorder.none());
            continue;
        }
        EXPECT_TRUE(ask.ask->said.empty());
        const std::vector<Launch> launches = recorder.take(1);
        ASSERT_EQ(launches.size(), 1u);
        ASSERT_TRUE(launches[0].record);
        // The texts reach the record unchanged, here at both ends of the ranges.
        EXPECT_EQ(launches[0].record->value_get("m_leGuideLineRadius", ""), c.radius);
        EXPECT_EQ(launches[0].record->value_get("m_le_batch_num_threads", ""), c.threads);
    }
}

// The binning dialog's fields take the dx/dy sort's declared ranges, swept
// with texts it cannot take.
TEST(DelatXDeltaYPickerWidget, NewBinningTakesTheDxDySortsRanges)
{
    BinMerge m("DxDyBinningSweep");
    DelatXDeltaYPickerWidget w(m.merge, 2, 1);
    // The sweep gets a function that opens the dialog, so it can open it again as often as it
    // needs.
    sweepDialogs({{"binning", [&] { w.newBinning(); }, nullptr}});
}

// "Create new binning" refuses on OK a bin size or an offset that the sort
// would not take as typed (it would clamp -100 to 2), keeping the dialog open
// with the texts; what it takes starts the sort as typed.
TEST(DelatXDeltaYPickerWidget, NewBinningRefusesWhatTheSortWouldNotTake)
{
    BinMerge m("DxDyBinningFields");
    LaunchRecorder recorder;
    ScriptedAskScope ask;
    DelatXDeltaYPickerWidget w(m.merge, 2, 1);
    // The sort takes a bin size of 2..2000 and an offset of 100..2000000. The last two cases sit
    // exactly on these limits.
    const struct {
        const char* binSize;
        const char* maxOffset;
        const char* refusedField;  // null: accepted
    } cases[] = {
        {"-100", "5000", "Bin size (ft/m)"}, {"abc", "5000", "Bin size (ft/m)"},  {"", "5000", "Bin size (ft/m)"},
        {"2001", "5000", "Bin size (ft/m)"}, {"50", "99", "Max offset (ft/m)"},   {"50", "1e9", "Max offset (ft/m)"},
        {"2", "100", nullptr},               {"2000", "2000000", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.binSize) + " / " + c.maxOffset);
        ask.ask->said.clear();
        // Declared outside the dialog step, because that step runs while newBinning() is open and
        // the result is checked after it returns.
        bool keptOpen = false;
        DialogScript script;
        script.then(
            [&](WidgetDialog* d) {
                // The fields are told apart by their order, bin size first and offset second. The
                // count is asserted so that an added field fails here instead of shifting the
                // texts.
                const auto edits = d->findChildren<QLineEdit*>();
                ASSERT_EQ(edits.size(), 2);
                edits[0]->setText(c.binSize);
                edits[1]->setText(c.maxOffset);
                // Acts as OK. A refusal must leave the dialog unaccepted, visible and with both
                // texts as typed, while a valid pair is accepted at once.
                d->handleAccept();
                keptOpen = !d->m_accepted && d->isVisible() && edits[0]->text() == c.binSize &&
                           edits[1]->text() == c.maxOffset;
            },
            false);
        // The false passed above keeps the script from accepting after the step, so a dialog that
        // stayed open is closed without starting a job.
        testing::internal::CaptureStdout();
        w.newBinning();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(keptOpen, c.refusedField != nullptr);
        // A launch is taken only for accepted cases. For a refused one the recorder is checked to
        // be empty instead.
        const std::vector<Launch> launches = c.refusedField ? std::vector<Launch>() : recorder.take(1);
        if (c.refusedField) {
            EXPECT_TRUE(recorder.none());
            ASSERT_EQ(ask.ask->said.size(), 1u);
            EXPECT_EQ(ask.ask->said[0].title, c.refusedField);
            continue;
        }
        ASSERT_EQ(launches.size(), 1u);
        ASSERT_TRUE(launches[0].record);
        EXPECT_EQ(launches[0].record->value_get("leBinSize", ""), c.binSize);
        EXPECT_EQ(launches[0].record->value_get("lemaxOff", ""), c.maxOffset);
    }
    EXPECT_TRUE(recorder.none());
}

// A "DX/DY sort made" message may come from any process: it reloads the
// binning list of a window of that merge only, and only when the merge has
// sorts to list.
TEST(DelatXDeltaYPickerWidget, ASortMessageReloadsOnlyItsOwnMergesList)
{
    BinMerge m("DxDyMessages");
    BinMerge none("DxDyMessagesNone", false);
    // Both windows live through all cases and hear each message, so each has to compare the merge
    // name for itself.
    DelatXDeltaYPickerWidget w(m.merge, 1, 1), empty(none.merge, 2, 1);
    struct Case {
        const char* name;
        DelatXDeltaYPickerWidget* window;
        std::string merge;
        int listed;
    };
    for (const Case& c : {Case{"another merge", &w, "DxDyOther", 1},
                          Case{"a merge without sorts", &empty, "DxDyMessagesNone", 1},
                          Case{"its own merge", &w, "DxDyMessages", 2}}) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        // One made-up entry marks the list: a count of 1 means that it was left alone, while 2
        // means that it was reloaded with the fake's two binnings.
        c.window->m_comboBinning->setStrings({QStringLiteral("stale")});
        Q_EMIT IPC_Receiver::instance()->ipc_dxdy_created(c.merge);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.window->m_comboBinning->count(), c.listed);
    }
}

TEST(DelatXDeltaYPickerWidget, MergeSignalsReachEveryGatherOfEveryWindow)
{
    BinMerge m("DxDySignals");
    DelatXDeltaYPickerWidget a(m.merge, 1, 1);
    DelatXDeltaYPickerWidget b(m.merge, 2, 1);
    for (auto* w : {&a, &b}) {
        w->m_chkUseGuideLine->setChecked(false);
        // Both windows load the same cell but get separate gathers, so trace 1 is the same shot
        // and station in each while the objects differ.
        clickFold(*w, 100, -200);
        ASSERT_TRUE(w->m_displayGather);
    }

    // Picks saved in one window reach the other through the merge.
    const int32_t pick = a.m_displayGather->headerIndexAdd(Hdr::Trace, Hdr::Pick_User, 6);
    // Index 1 is shot 1001 with station 2002, the trace that the station move and the selection
    // below refer to as well.
    auto t = a.m_displayGather->getTrace(1, false);
    t->setHeader(pick, 100.0);
    // The flag marks the trace as changed before picksModified() is called to save the picks.
    t->setFlag("PickModified", true);
    a.picksModified(true);
    EXPECT_EQ(m.dataset->m_savedColumns, (std::vector<std::string>{"Pick_User"}));
    // Window b was not touched, so the value must have come from the merge. Its four gathers are
    // separate fields and are checked one by one, as missing one would leave an old pick in it.
    for (const auto& g : {b.m_displayGather, b.m_binGather, b.m_inputGather, b.m_selectionGather})
        EXPECT_DOUBLE_EQ(g->getHeader(1, Hdr::Trace, Hdr::Pick_User), 100.0);

    // A moved station's new easting reaches all four gathers.
    EXPECT_TRUE(m.merge->notify_station_moved(2002, 5000.0, 250.0, false));
    for (const auto& g : {b.m_displayGather, b.m_binGather, b.m_inputGather, b.m_selectionGather})
        EXPECT_DOUBLE_EQ(g->getHeader(1, Hdr::Station, Hdr::Easting), 5000.0);

    // A killed trace is killed in both windows.
    testing::internal::CaptureStdout();
    // The pair is connection id and counter. Counter 3 is index 2, which is the trace read in both
    // windows below.
    m.merge->traces_kill({{1, 3}}, true);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("DelatXDeltaYPickerWidget::handle_traces_killed"), std::string::npos);
    for (auto* w : {&a, &b}) EXPECT_EQ(w->m_binGather->getHeader(2, Hdr::Trace, Hdr::Killed), 1.0);

    // Escape with no trace drawn acts as any other key; a selection from
    // the merge is highlighted.
    m.merge->broadcastSelectedTrace(1001, 2002);
    EXPECT_EQ(b.m_wiggles->m_selectedShotID, 1001);
    EXPECT_EQ(b.m_wiggles->m_selectedStationID, 2002);
}

TEST(DelatXDeltaYPickerWidget, KeysPickSelectAndKillOnTheDrawnGather)
{
    BinMerge m("DxDyKeys");
    DelatXDeltaYPickerWidget a(m.merge, 1, 1);
    DelatXDeltaYPickerWidget b(m.merge, 2, 1);
    for (auto* w : {&a, &b}) {
        w->m_chkUseGuideLine->setChecked(false);
        clickFold(*w, 100, -200);
    }
    auto bind = [&a](int letter, const char* action) {
        // The letter's distance from A is the combo's index. A failed assert ends only this
        // helper, not the test that calls it.
        ComboStringList* combo = a.m_hotKeys->m_keyCombos[static_cast<size_t>(letter - Qt::Key_A)];
        combo->setCurrentText(action);
        ASSERT_EQ(combo->currentText(), action);
        Q_EMIT combo->currentChanged();
    };
    bind(Qt::Key_A, "Add picks nearest time 0");
    bind(Qt::Key_K, "Kill trace");
    // Picks are to snap to peaks. The traces hold a single one, so the expected time does not
    // depend on the cursor.
    a.m_hotKeys->m_combo_event->setCurrentText("Peak");
    Q_EMIT a.m_hotKeys->m_combo_event->currentChanged();

    // Drawn: the wiggles lay the traces out.
    a.resize(1400, 900);
    a.show();
    QApplication::processEvents();
    a.m_plot->refresh();
    // Loaded again now that the window has its size, then painted by grab(). The keys below need
    // the traces laid out, which the assert on m_displayed confirms.
    a.loadPlot();
    a.grab();
    const auto shown = a.m_displayGather;
    ASSERT_TRUE(shown->getTrace(0, false)->m_displayed);

    // Each drawn trace is picked at its peak (sample 25 of 4 ms), and the
    // picks reach the other window's four gathers.
    a.m_keyClick->WorldY = 0.0;
    pressKey(a, Qt::Key_A);
    ASSERT_EQ(m.dataset->m_savedColumns, (std::vector<std::string>{"Pick_User"}));
    for (int32_t i = 0; i < shown->traceCount(); ++i) {
        // The tolerance of 2 ms is half a sample. The comparison with the other window is exact,
        // because the pick is passed on and not computed again.
        EXPECT_NEAR(shown->getHeader(i, Hdr::Trace, Hdr::Pick_User), 100.0, 2.0) << i;
        for (const auto& g : {b.m_displayGather, b.m_binGather, b.m_inputGather, b.m_selectionGather})
            EXPECT_DOUBLE_EQ(g->getHeader(i, Hdr::Trace, Hdr::Pick_User),
                             shown->getHeader(i, Hdr::Trace, Hdr::Pick_User));
    }

    // Escape selects the trace under the cursor in every window of the merge.
    auto t2 = shown->getTrace(2, false);
    const int64_t shot = static_cast<int64_t>(shown->getHeader(2, Hdr::Trace, Hdr::ShotID));
    const int64_t station = static_cast<int64_t>(shown->getHeader(2, Hdr::Trace, Hdr::StationID));
    // The trace's drawn position serves as the cursor position. It stays set, so the kill key
    // further down hits the same trace.
    a.m_keyClick->WorldX = t2->m_displayPosition;
    pressKey(a, Qt::Key_Escape);
    EXPECT_EQ(m.merge->m_selectedShot, shot);
    EXPECT_EQ(m.merge->m_selectedStation, station);
    EXPECT_EQ(b.m_wiggles->m_selectedShotID, shot);

    // "Kill trace" kills that one trace through the merge.
    const int64_t counter = static_cast<int64_t>(shown->getHeader(2, Hdr::Trace, Hdr::Counter));
    testing::internal::CaptureStdout();
    pressKey(a, Qt::Key_K);
    testing::internal::GetCapturedStdout();
    // Tests each trace in both windows: the chosen one must be killed and the other three must
    // stay live.
    for (const auto& g : {b.m_binGather, a.m_binGather}) {
        for (int32_t i = 0; i < g->traceCount(); ++i)
            EXPECT_EQ(g->getHeader(i, Hdr::Trace, Hdr::Killed),
                      static_cast<int64_t>(g->getHeader(i, Hdr::Trace, Hdr::Counter)) == counter ? 1.0 : 0.0);
    }
}
