#include "qt/Refraction/offsetpickerwidget.h"

#include "data/Gather/gather.h"
#include "data/Job/Stack/offsetsort.h"
#include "data/ProgramLogic/ipc_receiver.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Graphics/gatherwidgets.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/keymanagerwidgets.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/headerselector.h"
#include "qt/Shared/simpletable.h"
#include "qt/Stream/streameditorwidget.h"
#include "qt/Stream/streamitem_ui_amplitude.h"
#include "qt/Stream/streamitemsequence_ui.h"
#include "tests/data/Job/Stack/sortjob_testing.h"
#include "tests/qt/MergeManager/pickmerge_testing.h"
#include "tests/qt/Shared/option_sweep_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/filesnapshot.h"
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
#include <QListWidget>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// One line of 60 stations 10 m apart and four shots 150 m apart; every
// trace is zero but for a spike at its first break plus 10 ms (velocity
// 2000 m/s), on 1 ms samples: t = offset / 2000 s + 10 ms, exactly, for
// offsets that are multiples of 10 m.
SyntheticLine spikeLine()
{
    SyntheticLine line;
    line.stations = 60;
    line.shots = 4;
    line.shotStep = 15;
    line.spacing = 10.0;
    line.velocity = 2000.0;
    line.samples = 400;
    line.sampleInterval = 1.0f;
    line.spikeDelay = 10.0;
    return line;
}

double firstBreakPlus10(double offset) { return 1000.0 * offset / 2000.0 + 10.0; }

// The merge of the line, binned by the real offset sort job.
struct SortedMerge {
    explicit SortedMerge(const std::string& name, const std::string& binSize = "100")
    {
        root = VelmoraAppData::instance().velmoraPath().text();
        EXPECT_TRUE(buildMerge(root, name, {spikeLine()}));
        OffsetSort job;
        EXPECT_EQ(runSortJob(job, root, name, {{"leBinSize", binSize}, {"lemaxOff", "1000"}}), "Success");
        testing::internal::CaptureStdout();
        merge = std::make_shared<Program_Merge>(name, VelmoraAppData::data_root(root), false, -9999);
        testing::internal::GetCapturedStdout();
        folder = root + "/Merges/" + name;
    }
    std::string root;
    std::string folder;
    std::shared_ptr<Program_Merge> merge;
};

// A window with its construction lines kept off the test output.
std::unique_ptr<OffsetPickerWidget> window(const std::shared_ptr<Program_Merge>& merge, int number)
{
    testing::internal::CaptureStdout();
    auto w = std::make_unique<OffsetPickerWidget>(merge, number, 1);
    testing::internal::GetCapturedStdout();
    return w;
}

void quietly(const std::function<void()>& act)
{
    testing::internal::CaptureStdout();
    act();
    testing::internal::GetCapturedStdout();
}

void axisHeader(OffsetPickerWidget& w, const char* column)
{
    quietly([&] {
        w.m_displayWidget->m_axisCombo->setCurrentIndex(1);
        w.m_displayWidget->m_axisHeaderWidget->setTable(QStringLiteral("Trace"));
        w.m_displayWidget->m_axisHeaderWidget->setColumn(QString::fromLatin1(column));
        w.loadPlot();
    });
}

// The first displayed trace of that offset (within 1 m); -1 when none.
int traceOfOffset(OffsetPickerWidget& w, double offset)
{
    Gather& g = *w.m_displayGather;
    const int32_t slot = g.headerIndex(Hdr::Trace, Hdr::Offset);
    for (int32_t i = 0; i < g.traceCount(); ++i)
        if (std::fabs(g.getTrace(i, false)->getHeader(slot) - offset) < 1.0) return i;
    return -1;
}

double header(OffsetPickerWidget& w, int trace, const char* column)
{
    return w.m_displayGather->getHeader(trace, Hdr::Trace, column);
}

// The time of the trace's largest sample: where a user clicks its peak.
double peakTime(OffsetPickerWidget& w, int trace)
{
    const std::shared_ptr<Trace> t = w.m_displayGather->getTrace(trace, false);
    const std::shared_ptr<Array_Float_1D> s = t->getSamples();
    uint64_t best = 0;
    for (uint64_t k = 1; k < s->length; ++k)
        if (s->get(k) > s->get(best)) best = k;
    return t->m_startTime + t->m_timeShift + t->m_sampleInterval * static_cast<double>(best);
}

// A trend click on the trace at its peak (or at `time`).
void clickTrace(OffsetPickerWidget& w, int trace, double time = -1.0)
{
    w.m_mouseClick->WorldX = header(w, trace, Hdr::CdpX);
    w.m_mouseClick->WorldY = time < 0.0 ? peakTime(w, trace) : time;
    quietly([&] { w.handleMouseClick(w.m_mouseClick.get()); });
}

void pressKey(OffsetPickerWidget& w, int key, double worldX = 0.0)
{
    w.m_keyClick->Key = key;
    w.m_keyClick->WorldX = worldX;
    quietly([&] { w.handleKeyClick(w.m_keyClick.get()); });
}

void clickBin(OffsetPickerWidget& w, int row)
{
    quietly([&] { w.handle_entry_clicked(row, 2); });
}

// The window's own handlers on the gather plot, in order (the plot's zoom,
// wheel and cursor handlers left out).
std::vector<QString> handlerNames(OffsetPickerWidget& w)
{
    const std::vector<UIH*> own = {w.m_mouseClick.get(), w.m_keyClick.get(), w.m_mouseMove.get(),
                                   w.m_polyLine.get()};
    std::vector<QString> names;
    for (const auto& h : w.m_plot->m_plot->m_uihs)
        if (std::find(own.begin(), own.end(), h.get()) != own.end()) names.push_back(h->typeName());
    return names;
}

bool isOverlay(OffsetPickerWidget& w, const std::shared_ptr<PRInterface>& r)
{
    for (const auto& wrapper : w.m_plot->m_plot->m_image->m_overlayList)
        if (wrapper->m_renderable == r) return true;
    return false;
}

}  // namespace

TEST(OffsetPickerWidget, ControlsFilesAndHandlers)
{
    SortedMerge m("OffsetFrame");
    auto w = window(m.merge, 1);
    auto w2 = window(m.merge, 2);
    EXPECT_EQ(w->objectName(), "OffsetPickerWidget");
    EXPECT_EQ(w->number(), 1);
    EXPECT_EQ(w->orientation(), Qt::Horizontal);
    ASSERT_EQ(w->m_leftTabs->count(), 2);
    EXPECT_EQ(w->m_leftTabs->tabText(0), "Binning");
    EXPECT_EQ(w->m_leftTabs->tabText(1), "Gather grouping");
    EXPECT_EQ(w->m_leftTabs->widget(1), w->m_groupWidget);
    ASSERT_EQ(w->m_tabs->count(), 6);
    EXPECT_TRUE(w->m_tabs->widget(4)->isAncestorOf(w->m_hotKeys));
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(w->m_tabs->tabText(i).isEmpty());
        EXPECT_FALSE(w->m_tabs->tabIcon(i).isNull()) << i;
    }

    // The job's binning, chosen, with its fold table and the window's column.
    ASSERT_EQ(w->m_comboBinning->count(), 1);
    EXPECT_EQ(w->m_binningName, "MaxOff_1000__BinSize_100");
    ASSERT_TRUE(w->m_binTable);
    EXPECT_EQ(w->m_binTable->column_name(0), "Minimum offset");
    EXPECT_EQ(w->m_binTable->column_name(1), "Maximum offset");
    EXPECT_EQ(w->m_binTable->column_type_of("Fold"), ColumnType::Int64);
    EXPECT_EQ(w->m_binTable->column_type_of("Trend"), ColumnType::Int32);
    EXPECT_EQ(w->m_binTableView->m_table, w->m_binTable);
    EXPECT_FALSE(w->m_displayGather);

    // Each number its own option file; the stream is the DX/DY window's.
    EXPECT_EQ(w2->m_streamEditor->m_path.text(), m.folder + "/Streams/DX_DY_Picker_2.stream");
    w->handleTimer();
    w2->handleTimer();
    for (const char* file : {"OFFSET1.store", "OFFSET2.store"}) {
        const std::string store = m.folder + "/PickerGuiOptions/" + file;
        ASSERT_TRUE(QFile::exists(QString::fromStdString(store))) << file;
        EXPECT_EQ(VelmoraFileSystem::instance().dataStore_read(VelmoraAppData::root_path_of(store))->tree_keys(),
                  (std::vector<std::string>{"m_backgroundWidget", "m_displayWidget", "m_groupWidget",
                                            "m_pickDisplayWidget"}));
    }

    // Picking handlers off trend mode, only click and key in it.
    clickBin(*w, 1);
    ASSERT_TRUE(w->m_displayGather);
    EXPECT_EQ(handlerNames(*w),
              (std::vector<QString>{"MouseClickUIH", "KeyClickUIH", "MouseMoveUIH", "PolyLineUIH"}));
    quietly([&] { w->m_chkDefineTrend->click(); });
    EXPECT_EQ(handlerNames(*w), (std::vector<QString>{"MouseClickUIH", "KeyClickUIH"}));
    EXPECT_EQ(w->m_trendLabel->text(), "<font color=red>Defining moveout trend!</font>");
    quietly([&] { w->m_chkDefineTrend->click(); });
    EXPECT_EQ(w->m_trendLabel->text(), " ");
    EXPECT_EQ(handlerNames(*w).size(), 4u);
}

// Every tab of either side of the window, with its plots and labels, is
// readable on a large and on a small screen.
TEST(OffsetPickerWidget, ReadableOnLargeAndSmallScreens)
{
    SortedMerge m("OffsetScreens");
    auto w = window(m.merge, 1);
    for (QTabWidget* tabs : {w->m_leftTabs, w->m_tabs}) {
        for (int tab = 0; tab < tabs->count(); ++tab) {
            tabs->setCurrentIndex(tab);
            SCOPED_TRACE(tabs == w->m_tabs ? tab : -1 - tab);
            for (const QSize& screen : {kLargeScreen, kSmallScreen}) {
                SCOPED_TRACE(screen.width());
                EXPECT_EQ(unreadableParts(*w, screen), std::vector<std::string>());
            }
            screenshot(*w, ("offset_picker_" + std::to_string(tabs == w->m_tabs) + "_" + std::to_string(tab)).c_str(),
                       kSmallScreen.width(), kSmallScreen.height());
        }
        tabs->setCurrentIndex(0);
    }
}

TEST(OffsetPickerWidget, BinClickLoadsTheBinAtItsCentre)
{
    SortedMerge m("OffsetBins", "20");
    auto w = window(m.merge, 1);
    ASSERT_TRUE(w->m_binTable);
    ASSERT_GT(w->m_binTable->row_count(), 6);
    EXPECT_DOUBLE_EQ(w->m_binTable->getDouble(5, 0), 100.0);
    EXPECT_DOUBLE_EQ(w->m_binTable->getDouble(5, 1), 120.0);
    const int64_t fold = w->m_binTable->getInt64(5, w->m_binTable->column_index("Fold", -1));
    ASSERT_GT(fold, 0);

    EXPECT_TRUE(w->m_chkAllowNewLocations->isChecked() == false);
    clickBin(*w, 5);
    EXPECT_DOUBLE_EQ(w->m_offset, 110.0);
    ASSERT_TRUE(w->m_binGather && w->m_displayGather);
    EXPECT_EQ(w->m_binGather->traceCount(), fold);
    const QRegularExpression title(
        QString("^<font color=blue>Offset = 110\\.0, Trace count = %1, Load time = \\d+ms</font>$").arg(fold));
    EXPECT_TRUE(title.match(w->m_plot->m_topLabel->text()).hasMatch()) << w->m_plot->m_topLabel->text().toStdString();
    // Offsets and midpoints are computed on the loaded bin.
    for (double o : headerValues(*w->m_displayGather, Hdr::Trace, Hdr::Offset)) {
        EXPECT_GE(o, 100.0 - 1e-6);
        EXPECT_LT(o, 120.0);
    }
    EXPECT_TRUE(w->m_displayGather->headerExists(Hdr::Trace, Hdr::CdpX));
    // An empty trend lets clicks add locations.
    EXPECT_TRUE(w->m_chkAllowNewLocations->isChecked());

    // With a location the box is unchecked; a click outside the rows only
    // resets it.
    m.merge->moveoutTrend()->add(1000, 5000, 10, false);
    const auto shown = w->m_displayGather;
    clickBin(*w, 1000);
    EXPECT_FALSE(w->m_chkAllowNewLocations->isChecked());
    EXPECT_EQ(w->m_displayGather, shown);
    EXPECT_DOUBLE_EQ(w->m_offset, 110.0);
}

TEST(OffsetPickerWidget, SortAndBatchStartWithTheirRecordsAndEveryWindowReloads)
{
    SortedMerge m("OffsetJobs");
    LaunchRecorder recorder;
    ScriptedAskScope ask;
    testing::internal::CaptureStdout();
    PickMerge none("OffsetNone");
    testing::internal::GetCapturedStdout();
    {
        auto empty = window(none.m_merge, 1);
        empty->launchBatch();
        clickBin(*empty, 0);
        EXPECT_FALSE(empty->m_binGather);
        EXPECT_TRUE(recorder.none());
    }

    auto w = window(m.merge, 1);
    w->launchBatch();
    auto launches = recorder.take(1);
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].argument(), "SingleCPU");
    auto r = launches[0].record;
    ASSERT_TRUE(r);
    EXPECT_EQ(r->value_get("ClassName", ""), "ExecuteFlow");
    EXPECT_EQ(r->value_get("BinType", ""), "2D");
    EXPECT_EQ(r->value_get("BinName", ""), "MaxOff_1000__BinSize_100");
    EXPECT_EQ(r->value_get("Merge_Name", ""), "OffsetJobs");
    EXPECT_EQ(r->value_get("VelmoraPath", ""), m.root);
    EXPECT_TRUE(r->buffer_get("Stream"));

    DialogScript script;
    script.then(nullptr);
    quietly([&] { w->newBinning(); });
    EXPECT_EQ(script.titles(), (std::vector<std::string>{"Create new offset plane binning"}));
    launches = recorder.take(1);
    ASSERT_EQ(launches.size(), 1u);
    r = launches[0].record;
    ASSERT_TRUE(r);
    EXPECT_EQ(r->value_get("ClassName", ""), "OffsetSort");
    EXPECT_FALSE(r->value_exists("leName"));
    EXPECT_EQ(r->value_get("leBinSize", ""), "100");
    EXPECT_EQ(r->value_get("lemaxOff", ""), "5000");
    EXPECT_EQ(ask.ask->boxes(), (std::vector<std::string>{"Offset sort / Sort running as a batch job"}));

    // A second binning made meanwhile: another merge's message changes
    // nothing; the merge's own reloads every offset window's list, keeping
    // the binning chosen.
    auto w2 = window(m.merge, 2);
    OffsetSort job;
    EXPECT_EQ(runSortJob(job, m.root, "OffsetJobs", {{"leBinSize", "50"}, {"lemaxOff", "1000"}}), "Success");
    quietly([] { Q_EMIT IPC_Receiver::instance()->ipc_offset_created("SomeOtherMerge"); });
    for (auto* x : {w.get(), w2.get()}) EXPECT_EQ(x->m_comboBinning->count(), 1);
    quietly([] { Q_EMIT IPC_Receiver::instance()->ipc_offset_created("OffsetJobs"); });
    for (auto* x : {w.get(), w2.get()}) {
        EXPECT_EQ(x->m_comboBinning->count(), 2);
        EXPECT_EQ(x->m_binningName, "MaxOff_1000__BinSize_100");
    }
    EXPECT_TRUE(recorder.none());

    // A number refused on a panel of the window's stream starts no batch:
    // said once on its field.
    ASSERT_TRUE(w2->m_streamEditor->addItemByClassName("StreamItem_UI_AGC", false));
    auto* agc = dynamic_cast<StreamItem_UI_AGC*>(w2->m_streamEditor->m_sequence->m_items.back().get());
    ASSERT_TRUE(agc);
    agc->editorWidget();
    agc->m_leWindow->setText("abc");
    {
        ScriptedAskScope refused;
        quietly([&] { w2->launchBatch(); });
        ASSERT_EQ(refused.ask->said.size(), 1u);
        EXPECT_EQ(refused.ask->said[0].title, "Window (ms)");
    }
    EXPECT_TRUE(recorder.take(1, 300).empty());
}

// The binning dialog's fields take the offset sort's declared ranges, swept
// with texts it cannot take.
TEST(OffsetPickerWidget, NewBinningTakesTheOffsetSortsRanges)
{
    SortedMerge m("OffsetSweep");
    auto w = window(m.merge, 1);
    sweepDialogs({{"offset plane binning", [&] { w->newBinning(); }, nullptr}});
}

TEST(OffsetPickerWidget, GroupingPanelChoosesTheTracesAndTakesItsKeys)
{
    SortedMerge m("OffsetGroups");
    auto w = window(m.merge, 1);
    quietly([&] {
        w->m_groupWidget->m_methodCombo->setCurrentIndex(2);
        w->m_groupWidget->m_countEdit->setText("10");
    });
    clickBin(*w, 2);
    ASSERT_TRUE(w->m_binGather && w->m_displayGather);
    const int32_t all = w->m_binGather->traceCount();
    ASSERT_GT(all, 10);
    EXPECT_EQ(w->m_displayGather->traceCount(), 10);
    EXPECT_EQ(w->m_inputGather, w->m_selectionGather);

    // "Move to next group" bound to N reaches the panel.
    ComboStringList* n = w->m_hotKeys->m_keyCombos[static_cast<size_t>(Qt::Key_N - Qt::Key_A)];
    n->setCurrentText("Move to next group");
    ASSERT_EQ(n->currentText(), "Move to next group");
    Q_EMIT n->currentChanged();
    pressKey(*w, Qt::Key_N);
    EXPECT_EQ(w->m_groupWidget->m_list->currentRow(), 1);
    EXPECT_EQ(w->m_displayGather->traceCount(), std::min(10, all - 10));
}

// As a user defines a trend: two picks on bins far apart at one location,
// the trend between them, the overlay, another location and its removal.
TEST(OffsetPickerWidget, KnownAnswerTrendFromClicksOnSortedBins)
{
    SortedMerge m("OffsetTrend");
    auto w = window(m.merge, 1);
    auto other = window(m.merge, 2);
    QSignalSpy modified(m.merge.get(), &Program_Merge::signal_trend_modified);
    quietly([&] { w->m_groupWidget->m_methodCombo->setCurrentIndex(0); });
    clickBin(*w, 0);
    ASSERT_TRUE(w->m_displayGather);
    axisHeader(*w, "CdpX");
    ASSERT_TRUE(w->m_displayWidget->axisIsCdpX());
    quietly([&] { w->m_chkDefineTrend->click(); });
    ASSERT_TRUE(w->trendMode());

    // Bin 0 - 100: a pick at offset 50 makes the first location.
    const int near = traceOfOffset(*w, 50.0);
    ASSERT_GE(near, 0);
    const double x = header(*w, near, Hdr::CdpX);
    const double y = header(*w, near, Hdr::CdpY);
    EXPECT_DOUBLE_EQ(peakTime(*w, near), firstBreakPlus10(50.0));
    clickTrace(*w, near);
    const std::shared_ptr<MoveoutTrendData> trend = m.merge->moveoutTrend();
    ASSERT_EQ(trend->m_list.size(), 1u);
    EXPECT_DOUBLE_EQ(trend->m_list[0]->m_x, x);
    EXPECT_DOUBLE_EQ(trend->m_list[0]->m_y, y);
    EXPECT_DOUBLE_EQ(trend->m_radius, 1000.0);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(m.folder + "/MoveoutTrend")));
    EXPECT_EQ(modified.count(), 1);
    // The other window heard the save: its trend fold counts the pick.
    ASSERT_GE(other->m_trendTable->row_count(), 1);
    EXPECT_EQ(other->m_trendTable->getInt32(0, other->m_trendTable->column_index("Trend picks", -1)), 1);

    // Bin 400 - 500 (4 bins away, beyond the replacement window of 300): the
    // box is unchecked now, so the pick joins the one location.
    clickBin(*w, 4);
    EXPECT_FALSE(w->m_chkAllowNewLocations->isChecked());
    const int far = traceOfOffset(*w, 450.0);
    ASSERT_GE(far, 0);
    clickTrace(*w, far);
    ASSERT_EQ(trend->m_list.size(), 1u);
    ASSERT_EQ(trend->m_list[0]->m_picks.size(), 2u);
    EXPECT_NEAR(trend->trend_at(x, y, 250.0, 0.0), firstBreakPlus10(250.0), 0.5);
    EXPECT_EQ(modified.count(), 2);

    // Drawn over the gather: one red dot per trace (the trend at the bin's
    // centre, 450), the blue dot of the location, and its green line.
    ASSERT_TRUE(w->m_trendDots && w->m_locationDots);
    const int32_t traces = w->m_displayGather->traceCount();
    EXPECT_EQ(w->m_trendDots->m_x.size(), static_cast<size_t>(traces));
    EXPECT_NEAR(w->m_trendDots->m_y[0], firstBreakPlus10(450.0), 0.5);
    EXPECT_DOUBLE_EQ(w->m_trendDots->m_y[0], trend->trend_at(header(*w, 0, Hdr::CdpX), header(*w, 0, Hdr::CdpY),
                                                              450.0, 0.0));
    EXPECT_EQ(w->m_locationDots->m_x, (std::vector<double>{x}));
    EXPECT_NEAR(w->m_locationDots->m_y[0], firstBreakPlus10(450.0), 0.5);
    EXPECT_EQ(w->m_locationDots->m_symbolSize, 13);
    EXPECT_EQ(w->m_trendDots->m_symbolColor, QColor(255, 0, 0));
    EXPECT_TRUE(isOverlay(*w, w->m_trendDots));
    EXPECT_TRUE(isOverlay(*w, w->m_locationDots));

    // Another location far from the first (new locations allowed), then D
    // on its trace removes it and keeps the first.
    w->m_chkAllowNewLocations->setChecked(true);
    int farthest = 0;
    for (int32_t i = 0; i < traces; ++i)
        if (std::fabs(header(*w, i, Hdr::CdpX) - x) > std::fabs(header(*w, farthest, Hdr::CdpX) - x)) farthest = i;
    // A spacing below its range is refused on its field: the click adds
    // nothing and saves nothing.
    {
        ScriptedAskScope scope;
        w->m_leLocationSpacing->setText("5");
        const int saves = modified.count();
        clickTrace(*w, farthest);
        EXPECT_EQ(w->m_leLocationSpacing->text(), "5");
        ASSERT_EQ(scope.ask->said.size(), 1u);
        EXPECT_EQ(scope.ask->said[0].title, "Minimum location spacing");
        EXPECT_EQ(trend->m_list.size(), 1u);
        EXPECT_EQ(modified.count(), saves);
    }
    w->m_leLocationSpacing->setText("10");
    clickTrace(*w, farthest);
    EXPECT_EQ(w->m_leLocationSpacing->text(), "10");
    ASSERT_EQ(trend->m_list.size(), 2u);
    const QString png = qEnvironmentVariable("VELMORA_OFFSET_PNG");
    if (!png.isEmpty()) {
        // Seen as a user sees it: the trend tab open beside the gather.
        w->resize(1500, 900);
        w->m_tabs->setCurrentIndex(5);
        w->show();
        QApplication::processEvents();
        quietly([&] { w->loadPlot(); });
        w->grab().save(png);
        w->m_leftTabs->setCurrentIndex(1);
        w->m_tabs->setCurrentIndex(3);
        QApplication::processEvents();
        w->grab().save(QString(png).replace(".png", "_tabs.png"));
    }
    pressKey(*w, Qt::Key_D, header(*w, farthest, Hdr::CdpX));
    ASSERT_EQ(trend->m_list.size(), 1u);
    EXPECT_DOUBLE_EQ(trend->m_list[0]->m_x, x);
    EXPECT_EQ(trend->m_list[0]->m_picks.size(), 2u);
}

TEST(OffsetPickerWidget, TrendClicksNeedTheMidpointAxisAndHeaders)
{
    SortedMerge m("OffsetTrendEdges", "20");
    auto w = window(m.merge, 1);
    quietly([&] { w->m_groupWidget->m_methodCombo->setCurrentIndex(0); });
    clickBin(*w, 5);  // 100 - 120: a replacement window of 60
    ASSERT_TRUE(w->m_displayGather);
    quietly([&] { w->m_chkDefineTrend->click(); });
    const std::shared_ptr<MoveoutTrendData> trend = m.merge->moveoutTrend();
    const int t110 = traceOfOffset(*w, 110.0);
    ASSERT_GE(t110, 0);

    // The axis on Offset: no pick, no location, no overlay.
    w->m_mouseClick->WorldX = header(*w, t110, Hdr::Offset);
    w->m_mouseClick->WorldY = 100.0;
    quietly([&] { w->handleMouseClick(w->m_mouseClick.get()); });
    EXPECT_TRUE(trend->m_list.empty());

    // One location with picks at 160 and 171: a pick at 110 replaces the
    // first only; "Dot size" unreadable draws 11.
    axisHeader(*w, "CdpX");
    auto location = trend->add(header(*w, t110, Hdr::CdpX), header(*w, t110, Hdr::CdpY), 10, false);
    location->pick_add(160.0, 90.0, 0.0);
    location->pick_add(171.0, 95.0, 0.0);
    w->m_chkAllowNewLocations->setChecked(false);
    w->m_leDotSize->setText("abc");
    clickTrace(*w, t110);
    ASSERT_EQ(location->m_picks.size(), 2u);
    EXPECT_NEAR(location->m_picks[0].first, 110.0, 1e-3);
    EXPECT_DOUBLE_EQ(location->m_picks[1].first, 171.0);
    EXPECT_EQ(w->m_leDotSize->text(), "11");
    EXPECT_EQ(w->m_locationDots->m_symbolSize, 11);

    // The trend fold table: one row per bin, picks counted in [min, max).
    ASSERT_EQ(w->m_trendTable->row_count(), w->m_binTable->row_count());
    const int32_t picks = w->m_trendTable->column_index("Trend picks", -1);
    EXPECT_EQ(w->m_trendTable->getInt32(5, picks), 1);
    EXPECT_EQ(w->m_trendTable->getInt32(8, picks), 1);  // 171 in 160 - 180
    EXPECT_EQ(w->m_trendTable->getInt32(6, picks), 0);
    // A click on its row loads that range.
    quietly([&] { w->handle_trend_table_clicked(8, 0); });
    EXPECT_DOUBLE_EQ(w->m_offset, 170.0);

    // A gather without CdpY, or without traces: trend clicks, D and the
    // overlay do nothing, and nothing is reported.
    Reports reports;
    const auto shown = w->m_displayGather;
    const size_t before = trend->m_list.size();
    auto noCdpY = std::make_shared<Gather>();
    noCdpY->headerIndexAdd(Hdr::Trace, Hdr::CdpX, 6);
    noCdpY->headerIndexAdd(Hdr::Trace, Hdr::Offset, 6);
    noCdpY->getTrace(0, true);
    auto noTraces = std::make_shared<Gather>();
    noTraces->headerIndexAdd(Hdr::Trace, Hdr::CdpX, 6);
    noTraces->headerIndexAdd(Hdr::Trace, Hdr::CdpY, 6);
    for (const auto& g : {noCdpY, noTraces}) {
        w->m_displayGather = g;
        EXPECT_FALSE(w->find_trend_trace(0.0));
        w->m_mouseClick->WorldX = 0.0;
        quietly([&] { w->handleMouseClick(w->m_mouseClick.get()); });
        pressKey(*w, Qt::Key_D);
        w->m_trendDots.reset();
        w->loadPlot_Trend();
        EXPECT_EQ(w->m_trendDots && !w->m_trendDots->m_x.empty(), false);
        EXPECT_EQ(trend->m_list.size(), before);
    }
    EXPECT_TRUE(reports.messages().empty());
    w->m_displayGather = shown;

    // "Clear all moveout trend data" asks nothing.
    ScriptedAskScope ask;
    quietly([&] { w->clear_trend(); });
    EXPECT_TRUE(trend->m_list.empty());
    EXPECT_TRUE(ask.ask->boxes().empty());
}

// Sorts that cannot be opened (a damaged description, a sort still being
// built) are reported the first time they are chosen, not at every reload,
// choice or click, and show an empty bin table.
TEST(OffsetPickerWidget, UnusableSortsAreReportedOnceHoweverOftenReloaded)
{
    SortedMerge m("OffsetUnusable");
    const RootPath sorts = m.merge->path_OffsetSorts();
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    VELMORA_SETUP(fs.dir_create(sorts.child("Broken")));
    VELMORA_SETUP(fs.text_save(sorts.child("Broken", "description"), {"not a record"}));
    VELMORA_SETUP(fs.dir_create(sorts.child("Unfinished")));
    Reports reports;
    auto w = window(m.merge, 1);  // opens the first sort, "Broken"
    QAbstractButton* reload = buttonNamed(w.get(), "Reload", true);
    ASSERT_NE(reload, nullptr);
    for (const char* name : {"Broken", "Unfinished"}) {
        testing::internal::CaptureStdout();
        w->m_comboBinning->selectText(name);
        for (int i = 0; i < 150; ++i) {
            reload->click();
            w->loadOffset(150.0);
        }
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(w->m_comboBinning->currentText(), name);
        ASSERT_TRUE(w->m_binTable);
        EXPECT_EQ(w->m_binTable->row_count(), 0) << name;
    }
    EXPECT_EQ(reports.messages().size(), 2u);
    EXPECT_TRUE(reports.any("offset sort " + sorts.child("Broken").text() + ": description is not a whole record"));
    EXPECT_TRUE(reports.any("offset sort " + sorts.child("Unfinished").text() + ": description is missing"));
}
