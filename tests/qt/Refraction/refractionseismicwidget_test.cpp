/*
 * Drives the refraction picker window through its life: construction and stored options,
 * readability of its tabs, work without a merge, loading a gather from a map click, and two
 * windows following one merge. Except for the test without a merge, a synthetic line is built into
 * a merge first and pickers are opened on it. A map click then fills the input gather, which leads
 * to the grouped gather and, through the stream, to the processed one that is drawn. Counter items
 * placed in the stream tell whether a change to the merge ran it again or was only copied into the
 * gathers held.
 */
#include "qt/Refraction/refractionseismicwidget.h"

#include "tests/qt/Refraction/refractionseismicwidget_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/plot_size_testing.h"
#include "tests/tools/screenshot_testing.h"
#include "tests/tools/setup_saves.h"

#include "data/DelayTime/model_dt.h"
#include "data/Gather/gather.h"
#include "data/Gather/picker.h"
#include "data/Gather/stream.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/DelayTime/delaytimegeometrywidget.h"
#include "qt/DelayTime/modelfreegeometrywidget.h"
#include "qt/Graphics/gatherwidgets.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_gathermap.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Graphics/widgets.h"
#include "qt/Refraction/refractionmapwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Stream/streameditorwidget.h"
#include "qt/Stream/streamitem_ui.h"
#include "qt/Stream/streamitemsequence_ui.h"
#include "qt/Test/frequencywidget.h"
#include "tests/data/Job/flow_testing.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

// Follows the option record from the first write to a reopened window. The test relies on whether
// the store file exists, so the order of timer calls, removal and edits matters.
TEST(RefractionSeismicWidget, ConstructionLayoutAndStoredOptions)
{
    SyntheticLine line;
    line.stations = 6;
    line.shots = 2;
    LineMerge m("PickerLayout", line);
    ASSERT_TRUE(m.built);
    const std::string store = m.folder + "/PickerGuiOptions/ShotPicker1.store";
    {
        // The first picker lives only in this block. It has to be gone before the next one opens,
        // so that the value found there comes from the store and not from shared widgets.
        auto picker = makePicker(m.merge, "Shot");
        EXPECT_EQ(picker->objectName(), "RefractionSeismicWidget");
        EXPECT_EQ(picker->number(), 1);
        EXPECT_EQ(picker->gatherOrder(), "Shot");
        EXPECT_EQ(picker->orientation(), Qt::Horizontal);
        // The record is on disk as soon as the window is built, before handleTimer has been called
        // here.
        ASSERT_TRUE(QFile::exists(QString::fromStdString(store)));
        auto record = VelmoraFileSystem::instance().dataStore_read(VelmoraAppData::root_path_of(store));
        EXPECT_EQ(record->tree_keys(), (std::vector<std::string>{"m_backgroundWidget", "m_displayWidget",
                                                                 "m_groupWidget", "m_navWidget",
                                                                 "m_pickDisplayWidget"}));
        EXPECT_EQ(picker->m_streamEditor->m_path.text(), m.folder + "/Streams/Picker_1.stream");
        // Counts strips by isHidden() because the window has not been shown: isVisible() is false
        // for children of an unshown window, while isHidden() is true only for those hidden
        // themselves.
        auto visible = [](const auto& strips) {
            int n = 0;
            for (auto* s : strips) n += s->isHidden() ? 0 : 1;
            return n;
        };
        EXPECT_EQ(visible(picker->m_headerPlots), 1);
        EXPECT_EQ(visible(picker->m_footerPlots), 0);
        EXPECT_EQ(visible(picker->m_headerTexts), 3);
        // Index 0 stands for no header texts. The combo's signal is handled within this call, so
        // the strips can be counted right away, going from 3 to 0.
        picker->m_headerTextCount->setCurrentIndex(0);
        EXPECT_EQ(visible(picker->m_headerTexts), 0);
        EXPECT_EQ(picker->m_pickVersionCombo->currentText(), "Pick_User");
        EXPECT_EQ(picker->m_leftTabs->count(), 7);
        EXPECT_EQ(picker->m_leftTabs->tabToolTip(0), "Gather navigation");
        EXPECT_EQ(picker->m_rightTabs->count(), 5);
        EXPECT_FALSE(picker->m_stationLineEdit->isEnabled());
        EXPECT_TRUE(picker->m_timer->isActive());
        // The interval is in milliseconds. The test does not wait for it but calls handleTimer()
        // itself to get a tick at a known moment.
        EXPECT_EQ(picker->m_timer->interval(), 5000);
        EXPECT_EQ(picker->m_navWidget->gatherKind(), "Shot");

        // An unchanged record is not written again; a changed one is.
        picker->handleTimer();
        // Deleting the file makes a write visible: the tick before has settled the record, so if
        // the next tick wrote it again without a change, the file would be back.
        QFile::remove(QString::fromStdString(store));
        picker->handleTimer();
        EXPECT_FALSE(QFile::exists(QString::fromStdString(store)));
        // Changing one option makes the record differ from the one last written, so the following
        // tick must create the file again. The same 3.5 is looked for after reopening.
        picker->m_displayWidget->m_wiggleOverlap->setText("3.5");
        picker->handleTimer();
        EXPECT_TRUE(QFile::exists(QString::fromStdString(store)));
    }
    // Reopened, the window shows the changed option; the station picker of
    // the same number shares the stream file.
    auto again = makePicker(m.merge, "Shot");
    EXPECT_EQ(again->m_displayWidget->m_wiggleOverlap->text(), "3.5");
    auto station = makePicker(m.merge, "Station");
    EXPECT_TRUE(QFile::exists(QString::fromStdString(m.folder + "/PickerGuiOptions/StationPicker1.store")));
    // Options are stored by kind and number (ShotPicker1, StationPicker1), but the stream path
    // holds the number alone (Picker_1.stream), so both windows name the same file.
    EXPECT_EQ(station->m_streamEditor->m_path.text(), again->m_streamEditor->m_path.text());
    EXPECT_EQ(station->m_navWidget->gatherKind(), "Station");
}

// The shot and the station picker, a gather shown, with every tab of either
// side, are readable on a large and on a small screen.
TEST(RefractionSeismicWidget, ReadableOnLargeAndSmallScreens)
{
    SyntheticLine line;
    line.stations = 6;
    line.shots = 2;
    line.samples = 50;
    LineMerge m("PickerScreens", line);
    ASSERT_TRUE(m.built);
    for (const char* kind : {"Shot", "Station"}) {
        SCOPED_TRACE(kind);
        auto picker = makePicker(m.merge, kind);
        show(*picker);
        clickMap(*picker, line.easting(line.shotPoint(0)), 5000.0);
        for (QTabWidget* tabs : {picker->m_leftTabs, picker->m_rightTabs}) {
            for (int tab = 0; tab < tabs->count(); ++tab) {
                // A tab widget shows only its current page, so each page must be brought to the
                // front before it is measured, or its parts would not be laid out and checked.
                tabs->setCurrentIndex(tab);
                SCOPED_TRACE(tabs->tabToolTip(tab).toStdString() + " " + tabs->tabText(tab).toStdString());
                for (const QSize& screen : {kLargeScreen, kSmallScreen}) {
                    SCOPED_TRACE(screen.width());
                    // Comparing the list with an empty one, instead of checking its size, makes a
                    // failure print the parts that cannot be read.
                    EXPECT_EQ(unreadableParts(*picker, screen), std::vector<std::string>());
                }
                screenshot(*picker,
                           (std::string("picker_") + kind + (tabs == picker->m_leftTabs ? "_left_" : "_right_") +
                            std::to_string(tab))
                               .c_str(),
                           kSmallScreen.width(), kSmallScreen.height());
            }
            // Back to the first tab, so that the right side's tabs are measured with the left side
            // in its starting state.
            tabs->setCurrentIndex(0);
        }
        // The dragger dialog of the shot's gather (six traces) leaves room
        // for its title bar on the screen (the test screen is 800 high).
        if (std::string(kind) != "Shot") continue;
        int needed = 0, room = 0;
        ModalAnswers answers;
        // The answer must be queued before the dialog opens, since a modal dialog holds up the
        // caller until it is closed. The sizes are therefore taken inside the answer, which then
        // rejects the dialog.
        answers.then([&](QWidget* d) {
            // The least height is the larger of the layout's hint and the minimum set on the
            // dialog, plus 40 for the title bar. A hint of 600 with a set minimum of 500, for
            // example, needs 640.
            needed = d->minimumSizeHint().expandedTo(d->minimumSize()).height() + 40;
            room = d->screen()->availableGeometry().height();
            ModalAnswers::reject()(d);
        });
        picker->open_dragger_dialog();
        // Shows that the answer really ran. Without this check both heights could still be 0, and
        // the comparison below would hold without any dialog having been measured.
        ASSERT_EQ(answers.m_seen.size(), 1u);
        EXPECT_EQ(answers.m_seen[0].title, "Drag to new location");
        EXPECT_LE(needed, room);
    }
}

TEST(RefractionSeismicWidget, WithoutAMergeReportsOnceAndStaysInert)
{
    // The error reporter is one instance for the whole process and may already hold errors from
    // other tests, so only the difference from this count is meaningful.
    const int64_t before = ErrorReporter::instance().errorCount();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    RefractionSeismicWidget picker(nullptr, "ShotPicker", 1, true, "Shot");
    testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ErrorReporter::instance().errorCount(), before + 1);
    EXPECT_NE(out.find("project null????"), std::string::npos);
    // No timer exists without a merge, so code that touches m_timer has to allow for null. The
    // plot is still created, as the next check shows.
    EXPECT_EQ(picker.m_timer, nullptr);
    ASSERT_NE(picker.m_plot, nullptr);
    // From here the handlers are called directly, as signals would call them. The IDs are
    // arbitrary, because there is no merge to look them up in; each call must return without a
    // crash.
    picker.handleMapClicked();
    picker.handleTimer();
    picker.processGather();
    picker.loadPlot();
    picker.grouping_handle();
    picker.handle_daf();
    picker.handleExtraCombo(1);
    picker.handle_picks_modified(std::make_shared<PickModData>(nullptr, "Pick_User"));
    picker.handle_shot_killed(1, true);
    picker.handle_station_killed(1, true);
    picker.handle_traces_killed({{1, 1}}, true);
    picker.handle_shot_moved(1);
    picker.handle_shot_polarity_flipped(1);
    picker.handle_trend_modified();
    picker.handle_trace_column_added();
    picker.handle_database_modified();
    picker.handleDTFinished("x", 1);
    // Still one error in total: the one from the constructor. A handler that reported the absent
    // merge again would raise the count.
    EXPECT_EQ(ErrorReporter::instance().errorCount(), before + 1);
}

TEST(RefractionSeismicWidget, MapClickLoadsProcessesAndDrawsTheGather)
{
    SyntheticLine line;
    line.stations = 3;
    line.shots = 1;
    line.samples = 50;
    LineMerge m("PickerClick", line);
    ASSERT_TRUE(m.built);
    auto picker = makePicker(m.merge, "Shot");
    auto counter = addCounter(*picker);
    auto model = std::make_shared<Model_DT>(m.merge->shot_table(), m.merge->station_table(), m.merge->model_grid(),
                                            nullptr);
    // Set before the click, because the stream run started by the click is what passes an item's
    // model on to the delay time panel.
    counter->m_model = model;
    show(*picker);
    clickMap(*picker, line.easting(line.shotPoint(0)), 5000.0);

    ASSERT_TRUE(picker->m_inputGather);
    ASSERT_EQ(picker->m_inputGather->traceCount(), 3);
    EXPECT_EQ(picker->m_traceCountLabel->text(), "<font color=blue>3 traces</font>");
    EXPECT_EQ(picker->m_idEdit->text().toInt(), picker->m_mapWidget->ClickSelectedID);
    // A trace of zeros in the map's gather is flagged dead.
    std::shared_ptr<Gather> clicked = picker->m_mapWidget->currentGather();
    const std::vector<float> zeros(static_cast<size_t>(line.samples), 0.0f);
    // The zeros go into the very gather the map holds. handleMapClicked() takes over that same
    // object instead of reading it again, so the change is still there when dead traces are looked
    // for.
    clicked->getTrace(0, false)->setSamples(line.samples, zeros.data(), true);
    picker->handleMapClicked();
    ASSERT_EQ(picker->m_inputGather, clicked);
    EXPECT_TRUE(picker->m_inputGather->getTrace(0, false)->getFlag(Hdr::DeadTrace, false));
    EXPECT_FALSE(picker->m_inputGather->getTrace(2, false)->getFlag(Hdr::DeadTrace, false));
    // The stream ran on a copy of the grouped gather.
    ASSERT_TRUE(picker->m_gather);
    // Only a lower bound, as the gather has been loaded by the map click and again by the direct
    // call.
    EXPECT_GE(counter->m_count, 1);
    EXPECT_TRUE(picker->m_gather->getTrace(0, false)->getFlag("Counted", false));
    EXPECT_FALSE(picker->m_groupedGather->getTrace(0, false)->getFlag("Counted", false));
    // Input, grouped and processed gathers are three separate objects. If two were shared, what
    // the stream does to the traces would leak back into its own input and add up with each run.
    EXPECT_NE(picker->m_gather, picker->m_groupedGather);
    EXPECT_NE(picker->m_groupedGather, picker->m_inputGather);
    // Wiggles in the base layer and as an overlay, grid lines at 100.
    const auto& image = *picker->m_plot->m_plot->m_image;
    ASSERT_EQ(image.m_baseList.size(), 1u);
    EXPECT_EQ(image.m_baseList[0]->m_renderable, picker->m_wiggles);
    bool axisLines = false;
    for (const auto& w : image.m_overlayList)
        if (auto* a = dynamic_cast<PR_AxisLines*>(w->m_renderable.get()))
            axisLines = w->m_layer == 100 && a->m_horizontalLines && !a->m_verticalLines;
    EXPECT_TRUE(axisLines);
    ASSERT_EQ(picker->m_mapWidget->m_extraOverlays.size(), 1u);
    auto* spider = dynamic_cast<PR_GatherSpider*>(picker->m_mapWidget->m_extraOverlays[0].get());
    ASSERT_NE(spider, nullptr);
    EXPECT_EQ(spider->m_gather, picker->m_gather);
    // The geometry panels and the frequency panel follow.
    EXPECT_EQ(picker->m_geometry_dt_widget->m_model, model);
    // The estimate ran: its header shows the point or why there is none.
    EXPECT_FALSE(picker->m_geometry_dt_widget->m_header->text().isEmpty());
    ASSERT_TRUE(picker->m_geometry_model_free_widget->m_gather);
    // This panel holds a gather object other than the input gather, whereas the frequency panel
    // below shares the processed one.
    EXPECT_NE(picker->m_geometry_model_free_widget->m_gather, picker->m_inputGather);
    EXPECT_EQ(picker->m_frequencyWidget->m_gather, picker->m_gather);

    // The last enabled item giving a model wins; without one the panel has
    // none.
    auto later = addCounter(*picker);
    // Built from the same tables as the first model, so the two differ only in identity. The
    // checks compare pointers for that reason.
    later->m_model = std::make_shared<Model_DT>(m.merge->shot_table(), m.merge->station_table(),
                                                m.merge->model_grid(), nullptr);
    picker->handleStream();
    EXPECT_EQ(picker->m_geometry_dt_widget->m_model, later->m_model);
    auto& items = picker->m_streamEditor->m_sequence->m_items;
    // The later item is last in the list, so disabling it hands the panel back to the first
    // counter's model.
    items.back()->m_enabled = false;
    picker->handleStream();
    EXPECT_EQ(picker->m_geometry_dt_widget->m_model, model);
    // The second to last item is the first counter. With both disabled no item gives a model, and
    // the panel must drop the old pointer instead of keeping it.
    items[items.size() - 2]->m_enabled = false;
    picker->handleStream();
    EXPECT_EQ(picker->m_geometry_dt_widget->m_model, nullptr);
    saveGrab(*picker, "shot_picker_click.png");
}

TEST(RefractionSeismicWidget, TwoPickersFollowTheMergeEndToEnd)
{
    SyntheticLine line;
    line.stations = 12;
    line.shots = 3;
    line.shotStep = 4;
    LineMerge m("PickerPair", line, true);
    ASSERT_TRUE(m.built);
    auto shotPicker = makePicker(m.merge, "Shot");
    auto stationPicker = makePicker(m.merge, "Station");
    auto shotCounter = addCounter(*shotPicker);
    auto stationCounter = addCounter(*stationPicker);
    show(*shotPicker);
    show(*stationPicker);

    // Shot k = 1 at point 106; station at point 104.
    clickMap(*shotPicker, line.easting(line.shotPoint(1)), 5000.0);
    clickMap(*stationPicker, line.easting(104), 5000.0);
    ASSERT_TRUE(shotPicker->m_gather);
    ASSERT_TRUE(stationPicker->m_gather);
    const int64_t shot = shotPicker->m_mapWidget->ClickSelectedID;
    const int64_t station = stationPicker->m_mapWidget->ClickSelectedID;
    // A shot gather has one trace per station (12) and a station gather one per shot (3). The two
    // overlap in exactly one trace, that of this shot and station, which the checks below follow.
    EXPECT_EQ(shotPicker->m_gather->traceCount(), line.stations);
    EXPECT_EQ(stationPicker->m_gather->traceCount(), line.shots);
    ASSERT_GT(traceValue(shotPicker->m_gather, shot, station, Hdr::Trace, Hdr::Pick_User), -1e98);

    // A pick saved through the merge reaches all three gathers of both
    // windows without running either stream again.
    const int shotRuns = shotCounter->m_count, stationRuns = stationCounter->m_count;
    // The edit is made on a copy, so the window's own gathers keep the old pick. The new value can
    // then reach them only by way of the merge.
    auto edited = shotPicker->m_gather->copy();
    for (int32_t i = 0; i < edited->traceCount(); ++i)
        if (idAt(*edited, i, Hdr::StationID) == station) {
            auto t = edited->getTrace(i, false);
            t->setHeader(edited->headerIndex(Hdr::Trace, Hdr::Pick_User), 123.4);
            t->setFlag(Hdr::PickModified, true);
        }
    VELMORA_SETUP(m.merge->gather_picks_save(edited, Hdr::Pick_User, true));
    // Two windows with three gathers each give six places to check. The processed gathers are
    // updated in place, since the counters below show that no stream ran.
    for (RefractionSeismicWidget* p : {shotPicker.get(), stationPicker.get()})
        for (const auto& g : {p->m_inputGather, p->m_groupedGather, p->m_gather})
            EXPECT_NEAR(traceValue(g, shot, station, Hdr::Trace, Hdr::Pick_User), 123.4, 1e-3);
    EXPECT_EQ(shotCounter->m_count, shotRuns);
    EXPECT_EQ(stationCounter->m_count, stationRuns);

    // Killing the station re-runs the shot picker's stream with its trace
    // dead; the station picker marks its navigation row and, the killed
    // station being the one shown, moves on to the next one.
    EXPECT_TRUE(m.merge->geometry_kill_station(station, true));
    EXPECT_EQ(shotCounter->m_count, shotRuns + 1);
    EXPECT_EQ(traceValue(shotPicker->m_gather, shot, station, Hdr::Station, Hdr::Killed), 1.0);
    // The station picker's single run belongs to the gather it moves on to, so the kill must not
    // also process the old one again.
    EXPECT_EQ(stationCounter->m_count, stationRuns + 1);
    EXPECT_NE(stationPicker->m_mapWidget->ClickSelectedID, station);

    // A polarity flip keeps the zoom; a new map click fits the new gather.
    shotPicker->m_plot->setZoom(false, 3.0, 5.0, 100.0, 200.0);
    QApplication::processEvents();
    // A reference, so later reads see the current view, while x0 and x1 are copies. They are read
    // after the events are processed and so hold the range the plot settled on, not necessarily
    // the 3.0 and 5.0 asked for.
    const Viewport2D& v = *shotPicker->m_plot->m_viewport2D;
    const double x0 = v.viewXMin(), x1 = v.viewXMax();
    const double before = traceValue(shotPicker->m_gather, shot, station, Hdr::Shot, Hdr::Polarity);
    EXPECT_TRUE(m.merge->geometry_flip_shot_polarity(shot));
    QApplication::processEvents();
    // The flip changes the sign of the stored polarity, so 1 becomes -1. The old value has to be
    // read before the flip, as the picker's gather is replaced or updated by it.
    EXPECT_EQ(traceValue(shotPicker->m_gather, shot, station, Hdr::Shot, Hdr::Polarity), -before);
    EXPECT_EQ(v.viewXMin(), x0);
    EXPECT_EQ(v.viewXMax(), x1);
    clickMap(*shotPicker, line.easting(line.shotPoint(2)), 5000.0);
    QApplication::processEvents();
    // Compares widths and not positions: a view that was merely moved to the new gather would keep
    // its width, while one fitted to all 12 traces does not.
    EXPECT_NE(v.viewXMax() - v.viewXMin(), x1 - x0);

    saveGrab(*shotPicker, "shot_picker.png");
    saveGrab(*stationPicker, "station_picker.png");
}
