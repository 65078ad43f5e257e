/*
 * Runs the gather view over SEG-Y files written to a temporary folder, whose first samples tell
 * which trace was read. The tests set the edits or the slider, call the view's handlers directly
 * and compare its members. The view and the test share one Segy, so clearing it in the test is
 * seen by the view. For a hidden view handleNewSegy resets the controls without reading, so most
 * tests call reloadGather before they look at m_fileGather.
 */
#include "qt/Segy/segywidget_gatherview.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/velmora.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/simpletable.h"
#include "qt/Stream/streameditorwidget.h"
#include "qt/Stream/streamitem_ui_amplitude.h"
#include "qt/Stream/streamitemsequence_ui.h"
#include "qt/Test/cepstrumwidget.h"

#include "tests/qt/Graphics/plot_testing.h"
#include "tests/qt/Segy/segywidget_tabs_testing.h"

#include <QLineEdit>
#include <QSlider>

#include <gtest/gtest.h>

using namespace Tarnwick;
namespace T = Tarnwick::Test;

namespace {

// Shots of 50 stations, both numbered from 1: index 123 becomes shot 3, station 24.
std::vector<T::SegyWords> numbered(int count)
{
    std::vector<T::SegyWords> v;
    for (int i = 0; i < count; ++i) v.push_back(T::prestackTrace(1 + i / 50, 1 + i % 50));
    return v;
}

// The 0-based file index of the first trace read (samples are i * 1000 + k).
double firstIndex(SegyWidget_GatherView& w)
{
    // Needs a loaded m_fileGather. A window starting at index 499 has 499000 as its first sample,
    // which gives 499.
    return w.m_fileGather->getTrace(0, false)->getSamples()->get(0) / 1000.0;
}

}  // namespace

// Tabs, the stream file and the state after a new file.
TEST(SegyGatherView, LayoutAndNewFile)
{
    T::OpenSegy file(numbered(1234), 3);
    SegyWidget_GatherView w(file.segy, file.dictionary);
    ASSERT_EQ(w.count(), 2);
    EXPECT_EQ(w.tabText(0), "Seismic viewer");
    EXPECT_EQ(w.tabText(1), "Raw seismic values");
    EXPECT_EQ(w.m_streamEditor->m_path.text(), VelmoraAppData::instance().velmoraPath().text() + "/Streams/SegyViewer.stream");
    // A QTabWidget keeps its pages in an inner stacked widget, so two steps up from the plot page
    // lead to the tabs.
    auto* right = qobject_cast<QTabWidget*>(w.m_plot->parentWidget()->parentWidget());
    ASSERT_TRUE(right);
    EXPECT_EQ(right->tabText(0), "Gather");
    EXPECT_EQ(right->tabText(1), "Cepstrum analysis");
    EXPECT_EQ(right->widget(1), w.m_cepstrum);
    EXPECT_FALSE(w.m_plot->m_showCursor);
    EXPECT_EQ(w.m_headerPlots.size(), 1u);
    EXPECT_EQ(w.m_headerTexts.size(), 3u);
    EXPECT_EQ(w.m_firstTraceEdit->text(), "1");
    EXPECT_EQ(w.m_traceCountEdit->text(), "200");

    w.m_firstTraceEdit->setText("77");
    w.handleNewSegy();
    EXPECT_EQ(w.m_totalLabel->text(), "1,234");
    EXPECT_EQ(w.m_firstTraceEdit->text(), "1");
    EXPECT_EQ(w.m_slider->maximum(), 1234);
    EXPECT_EQ(w.m_slider->value(), 0);
    EXPECT_FALSE(w.m_fileGather);
}

// The limits of the two edits, the slider and the small-file rule.
TEST(SegyGatherView, TraceWindow)
{
    T::OpenSegy file(numbered(1000), 3);
    SegyWidget_GatherView w(file.segy, file.dictionary);
    w.handleNewSegy();
    struct Case {
        QString count;
        QString countShown;
        int traces;
    };
    // 3 is raised to the minimum of 5; 10000 is cut to 5000, of which the file can fill 1000; an
    // empty edit takes the default of 200, which the steps below keep using.
    for (const Case& c : {Case{"3", "5", 5}, Case{"10000", "5000", 1000}, Case{"", "200", 200}}) {
        w.m_traceCountEdit->setText(c.count);
        w.reloadGather();
        EXPECT_EQ(w.m_traceCountEdit->text(), c.countShown);
        EXPECT_EQ(w.m_fileGather->traceCount(), c.traces) << c.count.toStdString();
    }
    // The slider counts from 0 and the edit from 1, and moving the slider reloads at once.
    w.m_slider->setValue(499);
    EXPECT_EQ(w.m_firstTraceEdit->text(), "500");
    EXPECT_DOUBLE_EQ(firstIndex(w), 499);
    // The highest start here is 100 below the file's trace count: 1000 - 100 = 900, read from
    // index 899.
    w.m_firstTraceEdit->setText("950");
    w.reloadGather();
    EXPECT_EQ(w.m_firstTraceEdit->text(), "900");
    EXPECT_DOUBLE_EQ(firstIndex(w), 899);

    T::OpenSegy small(numbered(80), 3);
    SegyWidget_GatherView v(small.segy, small.dictionary);
    v.handleNewSegy();
    v.m_firstTraceEdit->setText("40");
    v.reloadGather();
    // The same limit gives 80 - 100 = -20 in the edit, while reading starts at index 0 and takes
    // all 80 traces.
    EXPECT_EQ(v.m_firstTraceEdit->text(), "-20");
    EXPECT_DOUBLE_EQ(firstIndex(v), 0);
    EXPECT_EQ(v.m_fileGather->traceCount(), 80);
}

// The raw table, the cepstrum's trace, the wiggles; a stream change keeps the
// raw traces and processes them again.
TEST(SegyGatherView, TablesCepstrumAndStream)
{
    T::OpenSegy file(numbered(300), 4);
    SegyWidget_GatherView w(file.segy, file.dictionary);
    w.handleNewSegy();
    w.m_firstTraceEdit->setText("11");
    w.m_traceCountEdit->setText("6");
    w.reloadGather();
    ASSERT_EQ(w.m_rawTable->columnCount(), 6);
    // Columns are numbered within the gather: "Trace 1" is the file's index 10. Row 2 of column 1
    // is therefore sample 2 of index 11, 11 * 1000 + 2.
    EXPECT_EQ(w.m_rawTable->horizontalHeaderItem(0)->text(), "Trace 1");
    EXPECT_EQ(w.m_rawTable->rowCount(), 4);
    EXPECT_EQ(w.m_rawTable->item(2, 1)->text(), "11002.000000");
    ASSERT_TRUE(w.m_cepstrum->m_trace);
    EXPECT_EQ(w.m_cepstrum->m_trace->length, 4u);
    EXPECT_FLOAT_EQ(w.m_cepstrum->m_trace->get(3), 10003);
    EXPECT_DOUBLE_EQ(w.m_cepstrum->m_sampleInterval, 2.0);
    ASSERT_EQ(T::bases<PR_Wiggles>(w.m_plot).size(), 1u);

    // Holding the old gather keeps its address in use, so the equal pointer below proves that
    // nothing was read again.
    const std::shared_ptr<Gather> raw = w.m_fileGather;
    w.m_streamEditor->m_sequence->append(
        std::make_shared<StreamItem_UI_FlipPolarity>(w.m_streamEditor->m_sharedData, nullptr));
    w.handleStreamEditor();
    EXPECT_EQ(w.m_fileGather, raw);
    // The flip reaches the processed gather only; the raw samples must stay unchanged for the next
    // stream change.
    EXPECT_FLOAT_EQ(w.m_processedGather->getTrace(0, false)->getSamples()->get(3), -10003);
    EXPECT_FLOAT_EQ(raw->getTrace(0, false)->getSamples()->get(3), 10003);
    EXPECT_EQ(T::bases<PR_Wiggles>(w.m_plot).size(), 1u);
    T::grab(w, "segy_gather_view");

    // No valid file: everything cleared.
    file.segy->clear();
    w.reloadGather();
    EXPECT_FALSE(w.m_fileGather || w.m_processedGather);
    EXPECT_TRUE(T::bases<PR_Wiggles>(w.m_plot).empty());
}

// The traces of a new file are read when the view is first shown, or at once
// when it is shown already; showing it again reads nothing more.
TEST(SegyGatherView, ANewFileIsReadWhenTheViewIsShown)
{
    T::OpenSegy file(numbered(300), 3);
    SegyWidget_GatherView w(file.segy, file.dictionary);
    w.handleNewSegy();
    EXPECT_FALSE(w.m_fileGather);
    w.show();
    ASSERT_TRUE(w.m_fileGather);
    EXPECT_EQ(w.m_fileGather->traceCount(), 200);
    EXPECT_DOUBLE_EQ(firstIndex(w), 0);

    // Moves off the start, so that a show which took the file for a new one would put index 0
    // back.
    w.m_slider->setValue(49);
    w.hide();
    w.show();
    EXPECT_DOUBLE_EQ(firstIndex(w), 49);
    w.handleNewSegy();
    ASSERT_TRUE(w.m_fileGather);
    EXPECT_DOUBLE_EQ(firstIndex(w), 0);
}
