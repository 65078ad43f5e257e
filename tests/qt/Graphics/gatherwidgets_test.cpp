/*
 * Drives the widgets around the gather display through their public members, child controls and
 * slots, and checks the state, the emitted signals and the painted pixels that result. Most tests
 * build a small in-memory gather with makeGather and setHeader, hand it to a widget, then change a
 * control and read back the outcome. The header strips are painted onto an image, because painting
 * is also what fills their title and label lists. The navigation tests instead build point tables,
 * store them as a merge under a name of their own and open that merge again. Widgets that keep
 * options are taken through a DataStore, with missing keys and null stores included. QSignalSpy
 * counts show which steps announce a change and which stay silent.
 */
#include "qt/Graphics/gatherwidgets.h"

#include "data/Gather/gather.h"
#include "data/ProgramLogic/ipc_receiver.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/colorpicker.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/headerselector.h"
#include "qt/Shared/modelselectors.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/finishedrun_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::Reports;

namespace {

// Compared with the whole label text, markup included, so a change of colour or wording in the
// selector has to be made here as well. A selector shows this in place of its own caption while
// the chosen mode does not use it.
const QString kNotInUse = QStringLiteral("<font color=red>Not in use</font>");

// Gives the label of a selector that is in use. It is the counterpart of kNotInUse, and the two
// together tell which state a selector is in.
QString black(const QString& text) { return QStringLiteral("<font color=black>%1</font>").arg(text); }

// A gather of `count` traces of 10 samples; the headers are set per trace.
std::shared_ptr<Gather> makeGather(int count)
{
    auto g = Gather::create(nullptr, nullptr, 0.0f, 2.0f, 10);
    // A count of 0 skips the loop and gives a gather that exists but has no traces. The grouping
    // tests rely on this to tell an empty gather from a missing one.
    for (int i = 0; i < count; ++i) g->newTrace();
    return g;
}

// Writes values[i] into trace i as the traces stand at the time of the call, so it has to run
// after the traces are made and before anything sorts them. There must not be more values than
// traces. With fewer, the remaining traces are not written. The slot is looked up once and is the
// same for all traces of the gather.
void setHeader(Gather& g, const char* table, const char* column, const std::vector<double>& values)
{
    const int32_t slot = g.headerIndexAdd(table, column, 6);
    for (size_t i = 0; i < values.size(); ++i) g.getTrace(static_cast<int32_t>(i), false)->setHeader(slot, values[i]);
}

// What the wiggle display leaves in the traces: screen columns, all drawn.
void placeTraces(Gather& g, const std::vector<int>& columns)
{
    // Traces beyond the given columns are left untouched and so count as not drawn. Leaving out
    // both of the marks set here is how a test gets a gather that has values but shows nothing.
    for (size_t i = 0; i < columns.size(); ++i) {
        Trace& t = *g.getTrace(static_cast<int32_t>(i), false);
        t.m_screenColumn = columns[i];
        t.m_displayed = true;
    }
}

// Paints without a window, at the strip's own held height. The image starts blue, a colour the
// strips are not expected to use, so an area left unpainted would fail the colour checks. Painting
// also refreshes members such as m_title, m_shownTable and m_labels, which is why some tests call
// this and drop the image.
QImage paintStrip(Gather_HeaderWidget& strip, int width)
{
    QImage image(width, strip.m_preferredHeight, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    QPainter painter(&image);
    strip.paint(painter, width, strip.m_preferredHeight);
    return image;
}

// Counts exact matches in one pixel column, so a blended edge pixel does not count. The comparison
// yields 0 or 1 and is summed over all rows. The column x has to lie inside the image.
int countColour(const QImage& image, int x, const QColor& colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) n += image.pixelColor(x, y) == colour;
    return n;
}

// Lists the trace index of each label kept by the last paint, in stored order. A trace whose label
// was skipped is missing from the result, so a comparison with the expected indices shows both the
// choice and the order.
std::vector<int32_t> labelled(const GatherText_HeaderWidget& strip)
{
    std::vector<int32_t> out;
    for (const auto& l : strip.m_labels) out.push_back(l.trace);
    return out;
}

// Does not sort anything itself: it reads one header in the current trace order, so that a test
// can see how the gather has been arranged. Values are cut to int, so use it with whole numbers.
std::vector<int> sortedTrace(Gather& g, const char* table, const char* column)
{
    std::vector<int> out;
    for (int32_t i = 0; i < g.traceCount(); ++i) out.push_back(static_cast<int>(g.getHeader(i, table, column)));
    return out;
}

}  // namespace

// ============================================================================
// GatherDisplayWidget
// ============================================================================

TEST(GatherDisplayWidget, ShowsItsConstructionValues)
{
    struct Case {
        const char* kind;
        const char* sortTable;
    };
    // The sort headers come from the other side of the survey: a shot gather sorts by station and
    // a station gather by shot. A bin gather is expected to use the station table too.
    for (const Case& c : {Case{"Shot", "Station"}, Case{"Station", "Shot"}, Case{"Bin", "Station"}}) {
        SCOPED_TRACE(c.kind);
        GatherDisplayWidget w(false, c.kind);
        EXPECT_EQ(w.m_wiggleOverlap->text(), "1.2");
        // The construction value of the clip, 1.3, differs from the 1.2 that loading an empty
        // record gives. The same goes for the minimum spacing (1 here, 3 there), the clipping
        // switch and the negative colour. The two sets of defaults are checked apart, so do not
        // merge them.
        EXPECT_EQ(w.m_wiggleClip->text(), "1.3");
        EXPECT_FALSE(w.m_wiggleApplyClip->isChecked());
        EXPECT_FALSE(w.m_wiggleClip->isEnabled());
        EXPECT_TRUE(w.m_fillPos->isChecked());
        EXPECT_EQ(w.m_colorPos->m_color, QColor(0, 0, 0, 255));
        EXPECT_FALSE(w.m_fillNeg->isChecked());
        EXPECT_EQ(w.m_colorNeg->m_color, QColor(255, 0, 0, 255));
        EXPECT_EQ(w.m_wiggleMinSpacing->text(), "1");
        EXPECT_TRUE(w.m_chkIndividualScaling->isChecked());
        EXPECT_FALSE(w.m_chkDrawColor->isChecked());
        EXPECT_EQ(w.m_axisCombo->currentText(), "Uniform trace spacing");
        EXPECT_EQ(w.m_axisCombo->itemText(1), "Use header value");

        // Uniform spacing is the initial mode, so the axis selector is disabled and its caption
        // replaced. Its names are still held: tableName and columnName further down answer Trace
        // and Offset although the label says the selector is not in use.
        EXPECT_EQ(w.m_axisHeaderWidget->m_tableLabel->text(), kNotInUse);
        EXPECT_FALSE(w.m_axisHeaderWidget->m_tables->isEnabled());
        EXPECT_EQ(w.m_sort1HeaderWidget->m_tableLabel->text(), black("Sort header #1"));
        EXPECT_TRUE(w.m_sort1HeaderWidget->m_tables->isEnabled());
        EXPECT_EQ(w.m_axisHeaderWidget->tableName(), "Trace");
        EXPECT_EQ(w.m_axisHeaderWidget->columnName(), "Offset");
        EXPECT_EQ(w.m_sort1HeaderWidget->tableName(), c.sortTable);
        EXPECT_EQ(w.m_sort1HeaderWidget->columnName(), "LineNumber");
        EXPECT_EQ(w.m_sort2HeaderWidget->tableName(), c.sortTable);
        EXPECT_EQ(w.m_sort2HeaderWidget->columnName(), "PointNumber");
        // Shown before any gather is set.
        EXPECT_EQ(w.m_sort1HeaderWidget->m_tables->currentText(), c.sortTable);
        EXPECT_EQ(w.m_sort2HeaderWidget->m_columns->currentText(), "PointNumber");
    }
    // The header names given to the constructor win.
    GatherDisplayWidget named(true, "Shot", "Trace", "Azimuth", "Shot", "ShotID", "Trace", "Offset");
    // The constructor takes the pairs in the order axis, first sort, second sort, each as table
    // then column. One name out of each pair is checked, which is enough to notice two pairs being
    // swapped.
    EXPECT_EQ(named.m_axisHeaderWidget->columnName(), "Azimuth");
    EXPECT_EQ(named.m_sort1HeaderWidget->tableName(), "Shot");
    EXPECT_EQ(named.m_sort2HeaderWidget->columnName(), "Offset");
}

TEST(GatherDisplayWidget, UserChangesSwitchSelectorsAndClipping)
{
    GatherDisplayWidget w(false, "Shot");
    QSignalSpy changed(&w, SIGNAL(changed()));
    // Setting the index from code is announced like a choice by the user. Mode 1 uses the axis
    // selector and turns both sort selectors off, mode 0 does the reverse, so at any time the
    // controls show which headers the next apply will use.
    w.m_axisCombo->setCurrentIndex(1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(w.m_axisHeaderWidget->m_tableLabel->text(), black("Axis header"));
    EXPECT_TRUE(w.m_axisHeaderWidget->m_columns->isEnabled());
    for (HeaderSelectorWidget_Grid* h : {w.m_sort1HeaderWidget, w.m_sort2HeaderWidget}) {
        EXPECT_EQ(h->m_tableLabel->text(), kNotInUse);
        EXPECT_FALSE(h->m_tables->isEnabled());
        EXPECT_FALSE(h->m_columns->isEnabled());
    }
    w.m_axisCombo->setCurrentIndex(0);
    EXPECT_EQ(w.m_axisHeaderWidget->m_tableLabel->text(), kNotInUse);
    EXPECT_EQ(w.m_sort2HeaderWidget->m_tableLabel->text(), black("Sort header #2"));

    // "Apply" switches the clipping edit at once.
    w.m_wiggleApplyClip->click();
    EXPECT_TRUE(w.m_wiggleClip->isEnabled());
    w.m_wiggleApplyClip->click();
    EXPECT_FALSE(w.m_wiggleClip->isEnabled());
    // Two combo changes and two clicks on the clipping switch give four signals. The enabling and
    // disabling of selectors and edit that follows from them adds none.
    EXPECT_EQ(changed.count(), 4);
}

TEST(GatherDisplayWidget, LoadsAnEmptyRecordWithTheLoadDefaults)
{
    GatherDisplayWidget w(false, "Shot");
    // The overlap and the fill switch are moved away from their defaults first. Otherwise the
    // checks after the load could pass without the load having written anything.
    w.m_wiggleOverlap->setText("7");
    w.m_fillPos->setChecked(false);
    QSignalSpy changed(&w, SIGNAL(changed()));
    auto record = std::make_shared<DataStore>();
    w.loadOptionsFromStore(record);
    // A load is silent. A window that loads options into several widgets has to ask for the redraw
    // itself, as it gets no signal for it.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(w.m_wiggleOverlap->text(), "1.2");
    EXPECT_EQ(w.m_wiggleClip->text(), "1.2");
    EXPECT_EQ(w.m_wiggleMinSpacing->text(), "3");
    EXPECT_TRUE(w.m_wiggleApplyClip->isChecked());
    EXPECT_TRUE(w.m_fillPos->isChecked());
    EXPECT_EQ(w.m_colorPos->m_color, QColor(0, 0, 0, 255));
    EXPECT_EQ(w.m_colorNeg->m_color, QColor(0, 0, 0, 255));
    EXPECT_EQ(w.m_axisCombo->currentIndex(), 0);
    EXPECT_EQ(w.m_sort1HeaderWidget->tableName(), "Station");
    // The colour children are made by the look-up; the edit's state waits
    // for the next user change.
    EXPECT_TRUE(record->tree_exists("m_colorNeg"));
    EXPECT_FALSE(w.m_wiggleClip->isEnabled());

    w.loadOptionsFromStore(nullptr);  // nothing
    EXPECT_EQ(w.m_wiggleClip->text(), "1.2");

    // A method index the combo lacks leaves the method as it is.
    w.m_axisCombo->setCurrentIndex(1);
    record->value_set("m_axisCombo", "7");
    w.loadOptionsFromStore(record);
    EXPECT_EQ(w.m_axisCombo->currentIndex(), 1);
}

TEST(GatherDisplayWidget, SavedOptionsComeBack)
{
    GatherDisplayWidget a(false, "Shot");
    // Text that is no number is kept on purpose: saving stores what was typed and loading returns
    // it unchanged. Reading it as a number and limiting it is left to applyToDisplay.
    a.m_wiggleOverlap->setText("abc");
    a.m_wiggleClip->setText("2.5");
    a.m_wiggleMinSpacing->setText("4");
    a.m_fillNeg->setChecked(true);
    a.m_colorNeg->m_color = QColor(10, 20, 30, 40);
    a.m_chkDrawColor->setChecked(true);
    a.m_axisCombo->setCurrentIndex(1);
    a.m_axisHeaderWidget->setColumn("CdpX");
    a.m_sort2HeaderWidget->setTable("Trace");
    auto record = std::make_shared<DataStore>();
    a.saveOptionsToStore(record);
    EXPECT_EQ(record->value_get("m_wiggleOverlap", ""), "abc");  // as typed
    EXPECT_EQ(record->value_get("m_axisHeaderWidget_column", ""), "CdpX");
    EXPECT_EQ(record->value_get("m_sort1HeaderWidget_table", ""), "Station");
    // A colour is stored as a child tree with one integer per channel, not as a single value. The
    // four channels of the test colour differ from each other, so a mix-up between them would show
    // after the load.
    EXPECT_EQ(record->tree_get("m_colorNeg")->value_get_int("blue", 0), 30);

    // Built for the other kind, whose own sort table would be Shot. Finding Station afterwards
    // therefore proves that the name came from the record and not from the constructor.
    GatherDisplayWidget b(false, "Station");
    b.loadOptionsFromStore(record);
    EXPECT_EQ(b.m_wiggleOverlap->text(), "abc");
    EXPECT_EQ(b.m_wiggleClip->text(), "2.5");
    EXPECT_EQ(b.m_wiggleMinSpacing->text(), "4");
    EXPECT_TRUE(b.m_fillNeg->isChecked());
    EXPECT_EQ(b.m_colorNeg->m_color, QColor(10, 20, 30, 40));
    EXPECT_TRUE(b.m_chkDrawColor->isChecked());
    EXPECT_EQ(b.m_axisCombo->currentIndex(), 1);
    // Needs the axis mode as well as the column from the record, since CdpX was chosen together
    // with combo index 1.
    EXPECT_TRUE(b.axisIsCdpX());
    EXPECT_FALSE(b.axisIsCdpY());
    EXPECT_EQ(b.m_sort1HeaderWidget->tableName(), "Station");
    EXPECT_EQ(b.m_sort2HeaderWidget->tableName(), "Trace");

    a.saveOptionsToStore(nullptr);  // a line on standard output only
}

// Text in the numeric fields is judged when the options are applied. The overlap and clip fields
// share one rule, a range of 0.5 to 20 with 1.5 for text that does not read, so each case puts the
// same text in both. The spacing is held within 1 to 100 and falls back to 1. For example, "0.1"
// with "0" is used as 0.5 and 1, while "abc" with "500" is used as 1.5 and 100.
TEST(GatherDisplayWidget, ApplyReadsClampsAndWritesBackNumbers)
{
    struct Case {
        const char* overlap;
        const char* spacing;
        float usedOverlap;
        int usedSpacing;
        const char* shownOverlap;
        const char* shownSpacing;
    };
    const Case cases[] = {
        {"abc", "500", 1.5f, 100, "1.5", "100"}, {"0.1", "0", 0.5f, 1, "0.5", "1"},
        {"100", "x", 20.0f, 1, "20", "1"},       {"2.25", "7", 2.25f, 7, "2.25", "7"},
    };
    GatherDisplayWidget w(false, "Shot");
    auto wiggles = std::make_shared<PR_Wiggles>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.overlap);
        w.m_wiggleOverlap->setText(c.overlap);
        w.m_wiggleClip->setText(c.overlap);
        w.m_wiggleMinSpacing->setText(c.spacing);
        w.applyToDisplay(wiggles);
        EXPECT_EQ(wiggles->m_overlap, c.usedOverlap);
        EXPECT_EQ(wiggles->m_clip, c.usedOverlap);
        EXPECT_EQ(wiggles->m_minSpacing, c.usedSpacing);
        // The used value is written back into the field, so what the user sees is what the display
        // draws with. A value within range, such as 2.25, comes back unchanged.
        EXPECT_EQ(w.m_wiggleOverlap->text(), c.shownOverlap);
        EXPECT_EQ(w.m_wiggleClip->text(), c.shownOverlap);
        EXPECT_EQ(w.m_wiggleMinSpacing->text(), c.shownSpacing);
    }
    // The switches and colours, clipping off with its level still copied.
    w.m_chkIndividualScaling->setChecked(false);
    w.m_chkDrawColor->setChecked(true);
    w.m_fillPos->setChecked(false);
    w.m_fillNeg->setChecked(true);
    w.m_colorNeg->m_color = QColor(1, 2, 3);
    w.applyToDisplay(wiggles);
    EXPECT_FALSE(wiggles->m_individualScaling);
    EXPECT_TRUE(wiggles->m_densityDisplay);
    EXPECT_FALSE(wiggles->m_applyClip);
    EXPECT_FALSE(wiggles->m_fillPositive);
    EXPECT_TRUE(wiggles->m_fillNegative);
    EXPECT_EQ(wiggles->m_colorNegative, QColor(1, 2, 3));
    EXPECT_EQ(wiggles->m_colorPositive, QColor(0, 0, 0));

    w.applyToDisplay(nullptr);  // nothing
}

TEST(GatherDisplayWidget, ApplySortsOrPlacesByHeader)
{
    auto gather = makeGather(4);
    setHeader(*gather, "Station", "LineNumber", {2, 1, 2, 1});
    setHeader(*gather, "Station", "PointNumber", {5, 7, 3, 6});
    setHeader(*gather, "Trace", "Offset", {40, 30, 20, 10});
    GatherDisplayWidget w(false, "Shot");
    w.setTraceTable(gather);
    EXPECT_EQ(w.m_sort1HeaderWidget->m_tables->currentText(), "Station");
    EXPECT_EQ(w.m_sort2HeaderWidget->m_columns->currentText(), "PointNumber");
    EXPECT_EQ(w.m_axisHeaderWidget->m_columns->currentText(), "Offset");

    auto wiggles = std::make_shared<PR_Wiggles>();
    wiggles->setGather(gather);
    // With sorting disabled an apply has to leave the gather as it came. This is checked first,
    // because the sort changes the shared gather itself and the starting order is gone afterwards.
    w.m_disableSort = true;
    w.applyToDisplay(wiggles);
    EXPECT_EQ(sortedTrace(*gather, "Station", "PointNumber"), (std::vector<int>{5, 7, 3, 6}));

    w.m_disableSort = false;
    w.applyToDisplay(wiggles);
    EXPECT_EQ(wiggles->m_axisMode, 0);
    EXPECT_EQ(sortedTrace(*gather, "Station", "PointNumber"), (std::vector<int>{6, 7, 3, 5}));
    // The first sort header is also handed to the display as its alternation header, which the
    // alternate background of GatherBackgroundWidget can then use.
    EXPECT_EQ(wiggles->m_alternateTable, "Station");
    EXPECT_EQ(wiggles->m_alternateColumn, "LineNumber");

    w.m_axisCombo->setCurrentIndex(1);
    w.m_axisHeaderWidget->setColumn("Offset");
    w.applyToDisplay(wiggles);
    EXPECT_EQ(wiggles->m_axisMode, 1);
    EXPECT_EQ(wiggles->m_axisTable, "Trace");
    EXPECT_EQ(wiggles->m_axisColumn, "Offset");
    EXPECT_FALSE(w.axisIsCdpX());

    w.setTraceTable(nullptr);  // kept, nothing else
    // A null gather replaces the held one, but the selector lists are not cleared, so the choice
    // of headers outlives a moment without data.
    EXPECT_EQ(w.m_gather, nullptr);
    EXPECT_EQ(w.m_axisHeaderWidget->m_columns->currentText(), "Offset");
}

// ============================================================================
// GatherBackgroundWidget
// ============================================================================

TEST(GatherBackgroundWidget, ChoiceAndColourReachTheDisplay)
{
    GatherBackgroundWidget w;
    EXPECT_EQ(w.title(), "Background color options");
    EXPECT_TRUE(w.m_rbNone->isChecked());
    EXPECT_EQ(w.m_colorPicker->m_color, QColor(0, 255, 255, 255));
    auto wiggles = std::make_shared<PR_Wiggles>();
    // Both flags start true so that the apply has to clear them. With "none" chosen the display
    // must not keep a background from an earlier choice.
    wiggles->m_branchBackground = wiggles->m_alternateBackground = true;
    w.applyToDisplay(wiggles);
    EXPECT_FALSE(wiggles->m_branchBackground);
    EXPECT_FALSE(wiggles->m_alternateBackground);

    QSignalSpy changed(&w, SIGNAL(changed()));
    w.m_rbAlternate->click();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(w.m_rbNone->isChecked());
    w.applyToDisplay(wiggles);
    EXPECT_TRUE(wiggles->m_alternateBackground);
    EXPECT_FALSE(wiggles->m_branchBackground);
    EXPECT_EQ(wiggles->m_alternateColor, QColor(0, 255, 255));
    w.m_rbBranch->click();
    w.applyToDisplay(wiggles);
    EXPECT_TRUE(wiggles->m_branchBackground);
    // The two background kinds exclude each other: each apply sets both flags, so going from
    // alternate to branch switches the former off again.
    EXPECT_FALSE(wiggles->m_alternateBackground);

    auto record = std::make_shared<DataStore>();
    w.m_colorPicker->m_color = QColor(9, 8, 7, 6);
    w.saveOptionsToStore(record);
    GatherBackgroundWidget back;
    back.loadOptionsFromStore(record);
    EXPECT_EQ(back.m_colorPicker->m_color, QColor(9, 8, 7, 6));
    // An absent colour is read as opaque black, not as the cyan the picker is built with.
    back.loadOptionsFromStore(std::make_shared<DataStore>());  // missing: black
    EXPECT_EQ(back.m_colorPicker->m_color, QColor(0, 0, 0, 255));
    // Still the two clicks from above. Neither setting the picker's colour member directly nor
    // saving the options raises the signal.
    EXPECT_EQ(changed.count(), 2);
}

// ============================================================================
// Header strips
// ============================================================================

TEST(GatherHeaderStrips, HeightIsHeldWithinLimits)
{
    // Both strip kinds keep their height within 10 to 1000 pixels: 5 becomes 10, 5000 becomes 1000
    // and 24 stays. paintStrip uses the held height for its image, so the strips here are painted
    // at the size they would ask for.
    for (const auto& [asked, held] : std::vector<std::pair<int, int>>{{5, 10}, {24, 24}, {5000, 1000}}) {
        EXPECT_EQ(GatherText_HeaderWidget(asked).m_preferredHeight, held);
        EXPECT_EQ(GatherPlot_HeaderWidget(asked).m_preferredHeight, held);
    }
}

TEST(GatherHeaderStrips, WithoutValuesOnlyBackgroundAndWhiteMargin)
{
    GatherPlot_HeaderWidget plot(30);
    GatherText_HeaderWidget text(30);
    auto undrawn = makeGather(3);
    // This gather has header values but its traces were never placed, so it has to look the same
    // as no gather at all. Values alone are not enough for a strip to draw something.
    setHeader(*undrawn, "Trace", "Offset", {1, 2, 3});
    for (Gather_HeaderWidget* strip : std::vector<Gather_HeaderWidget*>{&plot, &text}) {
        // With an inset of 20 pixels, column 5 lies in the white margin and column 100 in the
        // gradient.
        strip->m_leftInset = 20;
        for (const auto& gather : {std::shared_ptr<Gather>(), undrawn}) {
            strip->m_gather = gather;
            const QImage image = paintStrip(*strip, 200);
            EXPECT_EQ(image.pixelColor(5, 15), QColor(Qt::white));
            // Top and bottom of the gradient; nothing else drawn.
            EXPECT_NEAR(image.pixelColor(100, 0).green(), 233, 2);
            EXPECT_NEAR(image.pixelColor(100, 29).blue(), 200, 4);
            // The gradient runs from top to bottom, so along one row all background pixels are
            // equal. Sampling the middle row every 7 pixels would reveal points or text crossing
            // it.
            for (int x = 21; x < 200; x += 7) EXPECT_EQ(image.pixelColor(x, 15), image.pixelColor(100, 15));
        }
        EXPECT_TRUE(strip->m_title.isEmpty());
    }
}

// A strip of the pickers' heights writes its title in a margin of its own:
// no tick label and no point lies under it, and no tick label over another.
TEST(GatherHeaderStrips, TitleHasItsOwnMarginAboveTheTickLabels)
{
    auto gather = makeGather(3);
    setHeader(*gather, "Trace", "Offset", {0, 10, 20});
    // The strips add the left inset to the screen column, so with an inset of 20 the trace at 260,
    // which has the largest offset, is drawn at image column 280. That is the column searched for
    // red below.
    placeTraces(*gather, {60, 160, 260});
    for (const int height : {60, 70}) {
        GatherPlot_HeaderWidget plot(height);
        plot.m_leftInset = 20;
        plot.m_gather = gather;
        const QImage image = paintStrip(plot, 400);
        ASSERT_EQ(plot.m_title, "Trace - Offset");
        ASSERT_FALSE(plot.m_titleRect.isEmpty());
        const std::vector<QRect>& labels = plot.m_tickLabelRects;
        EXPECT_GE(labels.size(), 4u) << height;
        for (size_t i = 0; i < labels.size(); ++i) {
            // Each tick label is compared with the title and with the labels after it, so every
            // pair is tested once. At least four labels are required first, as an empty list would
            // pass these checks without saying anything.
            EXPECT_FALSE(labels[i].intersects(plot.m_titleRect)) << height << ": tick label at " << labels[i].y();
            for (size_t j = i + 1; j < labels.size(); ++j)
                EXPECT_FALSE(labels[i].intersects(labels[j])) << height << ": tick labels " << i << " and " << j;
        }
        // The largest offset's point (red, drawn right of the inset) lies
        // below the title.
        const QColor red(255, 0, 0);
        for (int y = 0; y <= plot.m_titleRect.bottom(); ++y) EXPECT_NE(image.pixelColor(280, y), red) << height;
        // Completes the check above it: the point must also exist somewhere below the title.
        // Without this, a strip that drew no point at all would pass.
        EXPECT_GT(countColour(image, 280, red), 0) << height;
    }
}

TEST(GatherHeaderStrips, ShotHeaderFallsBackToTheStationOne)
{
    // Only station elevations: 100 and 200 (and an unplaced trace).
    auto gather = makeGather(3);
    setHeader(*gather, "Station", "Elevation", {100, 200, 150});
    // Two columns for three traces leave the last one unplaced. It must get neither a point nor a
    // label, which the text strip further down confirms by listing traces 0 and 1 alone.
    placeTraces(*gather, {50, 150});
    GatherPlot_HeaderWidget plot(24);
    plot.m_leftInset = 20;
    plot.m_gather = gather;
    plot.m_headerTable = "Shot";
    plot.m_headerColumn = "Elevation";
    const QImage image = paintStrip(plot, 400);
    EXPECT_EQ(plot.m_title, "Station - Elevation");
    EXPECT_EQ(plot.m_shownTable, "Station");
    // The table in use is kept in m_shownTable, apart from the user's choice. A later gather that
    // does have the shot header can then be shown with it, without the user choosing again.
    EXPECT_EQ(plot.m_headerTable, "Shot");  // the choice stays
    // Range [97.5, 202.5] (widened by 5 %): 200 on row 0, 100 on row 22.
    const QColor red(255, 0, 0);
    // Columns 170 and 70 are the screen columns 150 and 50 plus the inset of 20. A point covers a
    // few rows, so rows 0 and 1 are red for the upper one and rows 20 and 22 for the lower, while
    // rows 4 and 18 are already outside.
    EXPECT_EQ(image.pixelColor(170, 1), red);
    EXPECT_EQ(image.pixelColor(170, 0), red);
    EXPECT_NE(image.pixelColor(170, 4), red);
    EXPECT_EQ(image.pixelColor(70, 22), red);
    EXPECT_EQ(image.pixelColor(70, 20), red);
    EXPECT_NE(image.pixelColor(70, 18), red);
    EXPECT_EQ(image.pixelColor(5, 12), QColor(Qt::white));

    GatherText_HeaderWidget text(24);
    text.m_gather = gather;
    text.m_headerTable = "Shot";
    text.m_headerColumn = "Elevation";
    paintStrip(text, 400);
    EXPECT_EQ(text.m_title, "Station - Elevation");
    EXPECT_EQ(labelled(text), (std::vector<int32_t>{0, 1}));

    // A header neither table has: background only.
    plot.m_headerColumn = "Depth";
    paintStrip(plot, 400);
    EXPECT_TRUE(plot.m_shownTable.empty());
}

TEST(GatherHeaderStrips, PickRangeFromPickedTracesAndBadValuesNotDrawn)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto gather = makeGather(6);
    // Only the usable picks may set the vertical range. If -999999 or 1e300 took part, 100 and 200
    // would fall almost together, whereas they are expected at the bottom and the top of the
    // strip. The last trace has an ordinary value but a column close to the largest 32-bit int, so
    // it tests the position and not the value.
    setHeader(*gather, "Trace", "Pick_User", {100, -999999, 200, nan, 1e300, 150});
    placeTraces(*gather, {40, 90, 140, 190, 240, 2147483000});
    GatherPlot_HeaderWidget plot(24);
    plot.m_leftInset = 10;
    plot.m_gather = gather;
    // Only the column is set, since a new strip already has Trace as its table.
    plot.m_headerColumn = "Pick_User";
    Reports reports;
    const QImage image = paintStrip(plot, 400);
    const QColor red(255, 0, 0);
    EXPECT_EQ(image.pixelColor(50, 22), red);   // 100 at the bottom
    EXPECT_EQ(image.pixelColor(150, 0), red);   // 200 at the top
    for (const int x : {100, 200, 250})         // unpicked, NaN and huge: off the strip or not drawn
        EXPECT_EQ(countColour(image, x, red), 0) << x;

    auto labels = makeGather(5);
    // The text strip treats the values differently from the plot. The unpicked value -999999 is
    // still written as a label, so trace 3 is in the expected list, and only the NaN trace is left
    // out.
    setHeader(*labels, "Trace", "Pick_User", {100, nan, 200, -999999, 150});
    placeTraces(*labels, {40, 140, 240, 340, 2147483000});
    GatherText_HeaderWidget text(24);
    text.m_gather = labels;
    text.m_headerColumn = "Pick_User";
    paintStrip(text, 600);
    // The NaN trace gets no label; the far trace's label lies off the strip.
    EXPECT_EQ(labelled(text), (std::vector<int32_t>{0, 2, 3, 4}));
    // Odd values are a normal part of the data here, so neither strip may report them. The
    // collector was created before the first paint and covers both.
    EXPECT_TRUE(reports.messages().empty());
}

TEST(GatherHeaderStrips, HighlightReadsMissingIDsWithoutReports)
{
    auto gather = makeGather(3);
    setHeader(*gather, "Trace", "Offset", {1, 2, 3});
    setHeader(*gather, "Shot", "ShotID", {7, 7, 7});
    setHeader(*gather, "Station", "StationID", {11, 12, 13});
    placeTraces(*gather, {100, 150, 350});
    GatherPlot_HeaderWidget plot(40);
    plot.m_gather = gather;
    // Both IDs have to match for a highlight. All three traces have shot 7, but only the second
    // also has station 12, so column 103 next to the first trace stays free of yellow.
    plot.m_highlightShotID = 7;
    plot.m_highlightStationID = 12;
    const QColor yellow(255, 255, 0);
    QImage image = paintStrip(plot, 500);
    // The highlight reaches 3 pixels to each side of the trace: from 147 to 153 around column 150,
    // with 146 and 154 outside. No inset is set here, so image columns equal screen columns.
    // Asking for more than 20 of the 40 rows leaves room for other things drawn over the band.
    EXPECT_GT(countColour(image, 147, yellow), 20);
    EXPECT_GT(countColour(image, 153, yellow), 20);
    EXPECT_EQ(countColour(image, 146, yellow), 0);
    EXPECT_EQ(countColour(image, 154, yellow), 0);
    EXPECT_EQ(countColour(image, 103, yellow), 0);

    // Without the ID headers every trace reads -9999999.
    auto bare = makeGather(2);
    setHeader(*bare, "Trace", "Offset", {1, 2});
    placeTraces(*bare, {100, 150});
    plot.m_gather = bare;
    // Choosing the missing value as the ID to highlight makes every trace of this gather match,
    // which is why a band is expected at both 100 and 150. The reading of absent headers must stay
    // silent, as it happens on each paint.
    plot.m_highlightShotID = plot.m_highlightStationID = Gather_HeaderWidget::kMissingID;
    Reports reports;
    image = paintStrip(plot, 500);
    EXPECT_GT(countColour(image, 97, yellow), 20);
    EXPECT_GT(countColour(image, 153, yellow), 20);
    EXPECT_TRUE(reports.messages().empty());
}

TEST(GatherHeaderStrips, LabelsWithin10PixelsOfAnotherAreSkipped)
{
    // Labels of equal width w ("1000", "2000", ...): the second trace is
    // placed so that its label begins `gap` pixels after the first ends.
    GatherText_HeaderWidget text(24);
    // The width depends on the fonts of the machine, so it is measured with the strip's font on an
    // image of the same format instead of being written down as a number. Painting has to end
    // before the measured value is put to use elsewhere.
    QImage probe(10, 10, QImage::Format_ARGB32);
    QPainter measure(&probe);
    measure.setFont(QFont("Courier", 10));
    const int w = measure.fontMetrics().size(Qt::TextSingleLine, "1000").width();
    measure.end();
    ASSERT_GT(w, 8);
    struct Case {
        int x0, gap;
        bool drawn;
    };
    // The first label also at the left edge, half off the strip.
    for (const Case& c : {Case{60, 10, false}, Case{60, 11, true}, Case{60, 3, false}, Case{0, 11, true}}) {
        const int x0 = c.x0, gap = c.gap;
        const bool drawn = c.drawn;
        SCOPED_TRACE(gap);
        auto gather = makeGather(3);
        setHeader(*gather, "Trace", "Offset", {1000, 2000, 3000});
        // A label is centred on its trace, starting w / 2 pixels to the left of it. If w were 32,
        // a gap of 11 after x0 = 60 would give x1 = 60 + 16 + 11 + 16 = 103, so the second label
        // would start at 87, 11 pixels after the first ends at 76.
        const int x1 = x0 + w / 2 + gap + w / 2;
        placeTraces(*gather, {x0, x1, 400});
        text.m_gather = gather;
        const QImage image = paintStrip(text, 500);
        // A gap of 10 is still too close and 11 is enough. The third trace, at 400, is far from
        // both, so its label has to be there in each case: a skipped label must not stop the ones
        // after it.
        const std::vector<int32_t> expected = drawn ? std::vector<int32_t>{0, 1, 2} : std::vector<int32_t>{0, 2};
        EXPECT_EQ(labelled(text), expected);
        EXPECT_EQ(text.m_labels.back().text, "3000");
        EXPECT_EQ(text.m_labels.back().left, 400 - w / 2);
        // Where the skipped label would stand beyond the first one, only the
        // background shows.
        if (!drawn) {
            // Column 300 serves as the background sample, since it lies free between the second
            // trace and the label at 400. The comparison is made row by row because the gradient
            // changes with y.
            for (int y = 2; y < 22; ++y)
                for (int x = x0 + w / 2 + gap + 2; x < x1 + w / 2; ++x)
                    ASSERT_EQ(image.pixelColor(x, y), image.pixelColor(300, y)) << x << "," << y;
        }
    }
}

TEST(GatherHeaderStrips, ClickOpensTheMenuOfHeaderTablesAndColumns)
{
    auto gather = makeGather(2);
    setHeader(*gather, "Trace", "Offset", {1, 2});
    setHeader(*gather, "Station", "Elevation", {5, 6});
    setHeader(*gather, "Station", "Easting", {5, 6});
    GatherText_HeaderWidget strip(24);
    strip.resize(300, 24);
    strip.show();

    // No gather: no menu.
    QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(50, 10));
    // Without a gather there are no headers to offer, so the press must be ignored and not open an
    // empty popup.
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    strip.m_gather = gather;
    QStringList seen;
    // The menu opens without blocking, a child of the strip (so that it goes
    // with the strip's window).
    QTest::mousePress(&strip, Qt::RightButton, {}, QPoint(50, 10));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->parentWidget(), &strip);
    QAction* chosen = nullptr;
    for (QAction* a : menu->actions()) {
        // Entries of the top menu without a submenu are passed over. The others are header tables,
        // whose submenus hold the columns. The action to choose is only remembered here and
        // triggered after the loop.
        if (!a->menu()) continue;
        for (QAction* c : a->menu()->actions()) {
            seen << a->text() + "/" + c->text();
            if (c->text() == "Elevation") chosen = c;
        }
    }
    ASSERT_TRUE(chosen);
    chosen->trigger();
    menu->close();
    // The columns of a table are expected in name order: Easting comes before Elevation although
    // it was added to the gather later.
    EXPECT_EQ(seen, (QStringList{"Trace/Offset", "Station/Easting", "Station/Elevation"}));
    EXPECT_EQ(strip.m_headerTable, "Station");
    EXPECT_EQ(strip.m_headerColumn, "Elevation");
}

// handleAction finds the chosen table and column from the object that sent the signal: the action
// gives the column and its parent menu the table. Each step here breaks this chain one link later:
// no sender at all, a sender that is no action, an action without a parent, and an action whose
// parent is no menu. Each gives one report of its own and leaves the chosen header as it was.
TEST(GatherHeaderStrips, MenuSlotReportsBadSenders)
{
    GatherPlot_HeaderWidget strip(24);
    Reports reports;
    strip.handleAction();  // no sender
    QPushButton button;
    QObject::connect(&button, SIGNAL(clicked()), &strip, SLOT(handleAction()));
    button.click();
    QAction orphan(nullptr);
    QObject::connect(&orphan, SIGNAL(triggered()), &strip, SLOT(handleAction()));
    orphan.trigger();
    QWidget owner;
    // The owner widget deletes this action when the test ends. The button and the orphan live on
    // the stack instead, so they need no parent.
    auto* owned = new QAction("Offset", &owner);
    QObject::connect(owned, SIGNAL(triggered()), &strip, SLOT(handleAction()));
    owned->trigger();
    EXPECT_EQ(reports.messages(), (std::vector<std::string>{"", "action == 0", "parent == 0", "menu == 0"}));
    ASSERT_EQ(reports.lines().size(), 4u);
    EXPECT_NE(reports.lines()[0].find("qt/Graphics/gatherwidgets"), std::string::npos);
    EXPECT_EQ(strip.m_headerTable, "Trace");
    EXPECT_EQ(strip.m_headerColumn, "Offset");
}

// labelLength predicts how many characters numberText will produce without building the text, and
// answers -1 when it cannot be sure. A wrong length would be worse than -1, so each prediction is
// compared with the real text.
TEST(GatherHeaderStrips, LabelLengthAgreesWithTheLabelText)
{
    // Known without the text, rounding ties included where no digit is added.
    struct Case {
        double value, range;
        int length;
    };
    // 12.5 at range 20000 has two characters whether the tie goes to 12 or to 13, so the length is
    // known. 99.9999 at range 5000 gives five, as 100.0 does: rounding carries into a third digit.
    // A tiny negative value such as -0.00001 gives one character, so it is written without a sign.
    const Case known[] = {{0, 10, 1},       {-0.00001, 10, 1},   {12.5, 20000, 2},  {-99.25, 50, 7},
                          {0.00012, 5, 6},  {1234.5678, 500, 7}, {-7, 1, 2},        {99.9999, 5000, 5}};
    for (const Case& c : known) {
        EXPECT_EQ(GatherText_HeaderWidget::labelLength(c.value, c.range), c.length) << c.value << " " << c.range;
        EXPECT_EQ(Tools_Qt::numberText(c.value, c.range).size(), c.length) << c.value << " " << c.range;
    }
    // Where the text alone can tell.
    for (const auto& [value, range] : std::vector<std::pair<double, double>>{
             {9.5, 20000}, {-0.0003, 50}, {2e15 + 0.5, 1}, {1e19, 1}, {HUGE_VAL, 1}, {NAN, 1}})
        EXPECT_EQ(GatherText_HeaderWidget::labelLength(value, range), -1) << value;
    // A sweep over magnitudes and ranges: the length, or -1.
    uint64_t state = 12345;
    auto next = [&] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    for (int k = 0; k < 20000; ++k) {
        // The power of ten runs from -4 to 9 and the first factor from -0.5 to 0.5, so tiny and
        // large values of both signs occur. The range below runs from 0.01 up to 100000.
        const double value = (next() - 0.5) * std::pow(10.0, std::floor(next() * 14) - 4);
        const double range = std::pow(10.0, next() * 7 - 2);
        const int length = GatherText_HeaderWidget::labelLength(value, range);
        // An answer of -1 makes no statement about the text and is passed over. Any other answer
        // has to match exactly.
        if (length >= 0) {
            ASSERT_EQ(length, Tools_Qt::numberText(value, range).size()) << value << " " << range;
        }
    }
}

// ============================================================================
// GatherGroupingWidget
// ============================================================================

namespace {

// Traces with ("Station", "LineNumber") from `lines`, ("Trace", "Offset")
// from `offsets` (or 0) and ("Trace", "Index") = the trace's place.
std::shared_ptr<Gather> lineGather(const std::vector<double>& lines, const std::vector<double>& offsets = {})
{
    auto g = makeGather(static_cast<int>(lines.size()));
    setHeader(*g, "Station", "LineNumber", lines);
    // The Index header records where each trace stood before any sorting. After a grouping has
    // reordered or copied traces, it tells which original trace a test is looking at.
    std::vector<double> index(lines.size());
    for (size_t i = 0; i < index.size(); ++i) index[i] = static_cast<double>(i);
    setHeader(*g, "Trace", "Index", index);
    setHeader(*g, "Trace", "Offset", offsets.empty() ? std::vector<double>(lines.size(), 0.0) : offsets);
    return g;
}

QStringList listItems(const GatherGroupingWidget& w)
{
    QStringList out;
    for (int i = 0; i < w.m_list->count(); ++i) out << w.m_list->item(i)->text();
    return out;
}

// Shows the line numbers in trace order, which is enough to see both which groups a gather
// contains and whether it has been sorted.
std::vector<int> lineValues(const std::shared_ptr<Gather>& g) { return sortedTrace(*g, "Station", "LineNumber"); }

}  // namespace

TEST(GatherGroupingWidget, StartsInHeaderModeOnStationLines)
{
    GatherGroupingWidget w;
    EXPECT_EQ(w.method(), GatherGroupingWidget::HeaderValue);
    EXPECT_EQ(w.tableName(), "Station");
    EXPECT_EQ(w.columnName(), "LineNumber");
    EXPECT_EQ(w.m_countEdit->text(), "200");
    // The count applies to the trace count method alone, so its field is disabled while the widget
    // is in header mode.
    EXPECT_FALSE(w.m_countEdit->isEnabled());
    EXPECT_EQ(w.m_groupsEdit->text(), "1");
    EXPECT_FALSE(w.m_block);
    EXPECT_FALSE(w.m_showOffsetRange);
    // The flags checked here change how lists are built and what gets selected. They start off, so
    // a window has to opt in to offset ranges and to the nearest group.
    EXPECT_FALSE(w.m_selectNearestGroup);
    EXPECT_EQ(w.groupedGather(), nullptr);
}

TEST(GatherGroupingWidget, TraceCountGroupsListReadAndSortTheGather)
{
    // A case with no items does not compare the list texts. The count of 3 uses this: it is raised
    // to 5 and gives 450 / 5 = 90 rows, so only the number of rows is checked.
    struct Case {
        QString count;
        QString used;
        QStringList items;
    };
    const Case cases[] = {
        {"200", "200", {"1 - 200", "201 - 400", "401 - 450"}},
        {"150", "150", {"1 - 150", "151 - 300", "301 - 450"}},
        // The count used is the one the field shows afterwards, within the
        // batch jobs' 5 .. 10000.
        {"3", "5", {}},
        {"50000", "10000", {"1 - 450"}},
        {"abc", "100", {"1 - 100", "101 - 200", "201 - 300", "301 - 400", "401 - 450"}},
    };
    for (const Case& c : cases) {
        // Lines descending, so that the grouping's sort shows.
        std::vector<double> lines(450);
        for (int i = 0; i < 450; ++i) lines[static_cast<size_t>(i)] = 450 - i;
        auto g = lineGather(lines);
        GatherGroupingWidget w;
        // The text is set before there is a gather, so the limits are applied when the groups are
        // built from it. The last run may be shorter than the rest: with 200 traces per group, 450
        // traces end in a run of 50.
        w.m_countEdit->setText(c.count);
        w.m_methodCombo->setCurrentIndex(GatherGroupingWidget::TraceCount);
        EXPECT_TRUE(w.m_countEdit->isEnabled());
        w.setTraceTable(g);
        EXPECT_EQ(w.m_countEdit->text(), c.used) << c.count.toStdString();
        if (!c.items.isEmpty()) {
            EXPECT_EQ(listItems(w), c.items) << c.count.toStdString();
        }
        if (c.count == "3") {
            EXPECT_EQ(w.m_list->count(), 90);
            EXPECT_EQ(w.groupCount(), 5);
        }
        // The shared gather itself is now in line order.
        EXPECT_EQ(g->getHeader(0, "Station", "LineNumber"), 1);
        // Grouping by count sorts the gather it was given, not a copy. Other holders of the same
        // gather see the new order.
        EXPECT_EQ(g->getHeader(449, "Station", "LineNumber"), 450);
    }

    // Typed and entered as a user does: the groups are those the field then
    // shows.
    GatherGroupingWidget w;
    w.m_methodCombo->setCurrentIndex(GatherGroupingWidget::TraceCount);
    w.setTraceTable(lineGather(std::vector<double>(450, 1.0)));
    for (const auto& [typed, shown, rows] : {std::tuple{"abc", "100", 5}, {"50000", "10000", 1}, {"150", "150", 3}}) {
        w.m_countEdit->clear();
        QTest::keyClicks(w.m_countEdit, typed);
        // The Return key commits the field. Until then the typed text does not have to be a valid
        // count, and afterwards the text, groupCount and the number of rows have to agree.
        QTest::keyClick(w.m_countEdit, Qt::Key_Return);
        EXPECT_EQ(w.m_countEdit->text(), shown) << typed;
        EXPECT_EQ(w.m_list->count(), rows) << typed;
        EXPECT_EQ(w.groupCount(), w.m_countEdit->text().toInt()) << typed;
    }
}

TEST(GatherGroupingWidget, TraceCountGroupedGatherIsTheRowsRun)
{
    std::vector<double> lines(450);
    for (int i = 0; i < 450; ++i) lines[static_cast<size_t>(i)] = i;
    auto g = lineGather(lines);
    GatherGroupingWidget w;
    w.m_methodCombo->setCurrentIndex(GatherGroupingWidget::TraceCount);
    w.setTraceTable(g);
    // The count is still the 200 a new widget starts with, so the third row stands for traces 401
    // to 450. That is 50 traces, the first of which has index 400.
    w.m_list->setCurrentRow(2);
    auto part = w.groupedGather();
    ASSERT_EQ(part->traceCount(), 50);
    EXPECT_EQ(part->getHeader(0, "Trace", "Index"), 400);
    // A deep copy: the shown part is not the shared gather's trace.
    EXPECT_NE(part->getTrace(0, false), g->getTrace(400, false));
}

TEST(GatherGroupingWidget, HeaderTheGatherLacksLeavesOrderAndWholeGather)
{
    Reports reports;
    auto g = lineGather({3, 1, 2});
    GatherGroupingWidget w;
    w.m_headerSelector->setHeaderMap(g->m_dictionary);
    // The header map comes first so that the selector lists the columns of this gather. The edit
    // text then names one that is not among them, as a user could type it.
    w.m_headerSelector->m_columns->setEditText("NoSuchColumn");
    w.setTraceTable(g);
    EXPECT_EQ(w.m_list->count(), 0);
    EXPECT_EQ(w.groupedGather()->traceCount(), 3);
    // Grouping by count still works without the sort header. The traces stay in the order they
    // came, 3, 1, 2, and form a single run.
    w.m_methodCombo->setCurrentIndex(GatherGroupingWidget::TraceCount);
    EXPECT_EQ(listItems(w), QStringList{"1 - 3"});
    EXPECT_EQ(lineValues(g), (std::vector<int>{3, 1, 2}));
    EXPECT_TRUE(reports.messages().empty());
}

TEST(GatherGroupingWidget, HeaderGroupsSpanGroupsPerGatherCutAtTheLast)
{
    auto g = lineGather({103, 101, 102, 101, 103, 102}, {250, 100, 30, 180, 40.4, 1000.6});
    GatherGroupingWidget w;
    w.m_groupsEdit->setText("2");
    w.setTraceTable(g);
    EXPECT_EQ(listItems(w), (QStringList{"101", "102", "103"}));
    EXPECT_EQ(w.m_list->currentRow(), 0);
    EXPECT_EQ(lineValues(w.groupedGather()), (std::vector<int>{101, 102, 101, 102}));
    w.m_list->setCurrentRow(2);
    EXPECT_EQ(lineValues(w.groupedGather()), (std::vector<int>{103, 103}));
    // Zero groups would make an empty gather, so the field is read as 1 and corrected when the
    // next grouped gather is made.
    w.m_groupsEdit->setText("0");
    w.m_list->setCurrentRow(1);
    EXPECT_EQ(lineValues(w.groupedGather()), (std::vector<int>{102, 102}));
    EXPECT_EQ(w.m_groupsEdit->text(), "1");

    w.m_showOffsetRange = true;
    // The flag alone does not change the list, which has to be built again. The offsets are
    // rounded to whole numbers: 1000.6 is shown as 1001 and 40.4 as 40.
    w.prepGrouping();
    EXPECT_EQ(listItems(w), (QStringList{"101   Offset range: 100 - 180", "102   Offset range: 30 - 1001",
                                         "103   Offset range: 40 - 250"}));
    w.m_methodCombo->setCurrentIndex(GatherGroupingWidget::GroupingOff);
    EXPECT_EQ(w.m_list->count(), 0);
    EXPECT_EQ(w.groupedGather()->traceCount(), 6);
    EXPECT_EQ(w.m_headerSelector->m_tableLabel->text(), kNotInUse);
}

TEST(GatherGroupingWidget, KeyCommandsStepGroupsOrAskForGathers)
{
    auto g = lineGather({1, 2, 3, 4, 5});
    GatherGroupingWidget w;
    w.setTraceTable(g);
    QSignalSpy changed(&w, SIGNAL(changed()));
    QSignalSpy next(&w, SIGNAL(pleaseMoveToNextGather()));
    QSignalSpy prior(&w, SIGNAL(pleaseMoveToPriorGather()));

    // A step moves by the number of groups per gather, so five rows are walked as 0, 2, 4. From
    // row 4 a further step finds no group and asks for the next gather, leaving the row where it
    // is.
    w.m_groupsEdit->setText("2");
    EXPECT_TRUE(w.handleKeyCommand("Move to next group"));
    EXPECT_EQ(w.m_list->currentRow(), 2);
    EXPECT_TRUE(w.handleKeyCommand("Move to next group"));
    EXPECT_EQ(w.m_list->currentRow(), 4);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(w.handleKeyCommand("Move to next group"));
    EXPECT_EQ(next.count(), 1);
    EXPECT_EQ(w.m_list->currentRow(), 4);
    EXPECT_TRUE(w.handleKeyCommand("Move to prior group"));
    EXPECT_EQ(w.m_list->currentRow(), 2);
    // Nine groups back from row 2 would be before the start, so the step ends at row 0. Only a
    // step that begins at row 0 asks for the prior gather.
    w.m_groupsEdit->setText("9");
    EXPECT_TRUE(w.handleKeyCommand("Move to prior group"));
    EXPECT_EQ(w.m_list->currentRow(), 0);
    EXPECT_TRUE(w.handleKeyCommand("Move to prior group"));
    EXPECT_EQ(prior.count(), 1);
    // The return value tells the caller whether the command was consumed. A command the widget
    // does not know has to give false, so that it can be offered elsewhere.
    EXPECT_FALSE(w.handleKeyCommand("Pick nearest"));
    EXPECT_TRUE(w.handleKeyCommand("Move to next gather"));
    EXPECT_TRUE(w.handleKeyCommand("Move to prior gather"));
    EXPECT_EQ(next.count(), 2);
    EXPECT_EQ(prior.count(), 2);
    // Four steps changed the row. The requests for another gather do not raise the signal, as the
    // shown traces are still the same at that point.
    EXPECT_EQ(changed.count(), 4);
    // A click on a row redraws.
    w.m_list->setCurrentRow(3);
    EXPECT_EQ(changed.count(), 5);

    // One group, or none: group steps ask for gathers.
    for (auto lines : {std::vector<double>{7, 7}, std::vector<double>{}}) {
        GatherGroupingWidget one;
        one.setTraceTable(lineGather(lines));
        QSignalSpy oneNext(&one, SIGNAL(pleaseMoveToNextGather()));
        QSignalSpy onePrior(&one, SIGNAL(pleaseMoveToPriorGather()));
        EXPECT_TRUE(one.handleKeyCommand("Move to next group"));
        EXPECT_TRUE(one.handleKeyCommand("Move to prior group"));
        EXPECT_FALSE(one.handleKeyCommand("Something else"));
        EXPECT_EQ(oneNext.count(), 1);
        EXPECT_EQ(onePrior.count(), 1);
    }
}

TEST(GatherGroupingWidget, WithoutTracesOnlyChangedAndTheControlsStillAnswer)
{
    GatherGroupingWidget w;
    QSignalSpy changed(&w, SIGNAL(changed()));
    w.prepGrouping();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(w.groupedGather(), nullptr);
    w.setTraceTable(makeGather(0));
    // One signal for the rebuild without a gather and one for the empty gather: whoever draws has
    // to hear about an empty result as well.
    EXPECT_EQ(changed.count(), 2);
    // Both block flags have to be released on the early ways out too. If one stayed set, the
    // widget would go on ignoring its own controls, which the method change below would show.
    EXPECT_FALSE(w.m_block);
    EXPECT_FALSE(w.m_blockList);
    // A method change is heard: the count edit follows it.
    w.m_methodCombo->setCurrentIndex(GatherGroupingWidget::TraceCount);
    EXPECT_TRUE(w.m_countEdit->isEnabled());
    // A gather without traces gives an empty result, whereas no gather at all gives null, as
    // checked above. Callers have to handle both.
    EXPECT_EQ(w.groupedGather()->traceCount(), 0);
}

TEST(GatherGroupingWidget, AutoHeaderGroupsAStationGatherByShotLine)
{
    // One station, three shot lines.
    auto g = makeGather(4);
    setHeader(*g, "Station", "LineNumber", {5, 5, 5, 5});
    setHeader(*g, "Station", "PointNumber", {9, 9, 9, 9});
    setHeader(*g, "Station", "PointIndex", {1, 1, 1, 1});
    setHeader(*g, "Shot", "LineNumber", {30, 10, 20, 10});
    setHeader(*g, "Shot", "PointNumber", {1, 2, 3, 4});
    setHeader(*g, "Shot", "PointIndex", {1, 1, 1, 1});
    GatherGroupingWidget w(true);
    w.setTraceTable(g);
    EXPECT_EQ(w.method(), GatherGroupingWidget::HeaderValue);
    EXPECT_EQ(w.groupTable(), "Shot");
    EXPECT_EQ(w.groupColumn(), "LineNumber");
    EXPECT_EQ(listItems(w), (QStringList{"10", "20", "30"}));
    EXPECT_FALSE(w.m_firstGrouping);
    // Only the first gather chooses.
    w.m_headerSelector->setTable("Station");
    w.setTraceTable(g);
    EXPECT_EQ(w.groupTable(), "Station");
}

TEST(GatherGroupingWidget, NearestGroupAndGroupOfTrace)
{
    auto g = lineGather({1, 1, 2, 2, 3});
    // The shot is at the origin and the stations lie along one axis, so the easting is the
    // distance. The nearest traces of the three groups are at 400, 50 and 50.
    setHeader(*g, "Shot", "ShotID", {1, 1, 1, 1, 1});
    setHeader(*g, "Shot", "Easting", {0, 0, 0, 0, 0});
    setHeader(*g, "Shot", "Northing", {0, 0, 0, 0, 0});
    setHeader(*g, "Station", "StationID", {10, 11, 12, 13, 14});
    setHeader(*g, "Station", "Easting", {500, 400, 300, 50, 50});
    setHeader(*g, "Station", "Northing", {0, 0, 0, 0, 0});
    GatherGroupingWidget w;
    w.m_selectNearestGroup = true;
    QSignalSpy changed(&w, SIGNAL(changed()));
    w.setTraceTable(g);
    // Groups 2 and 3 both hold a distance of 50: the first listed wins.
    EXPECT_EQ(w.m_list->currentRow(), 1);
    // Setting the gather selects a row as part of the work but is announced once, so a window does
    // not draw twice for one new gather.
    EXPECT_EQ(changed.count(), 1);

    w.selectGroupOfTrace(1, 14);
    EXPECT_EQ(w.m_list->currentRow(), 2);
    EXPECT_EQ(changed.count(), 2);
    w.selectGroupOfTrace(1, 99);
    w.selectGroupOfTrace(2, 10);
    EXPECT_EQ(w.m_list->currentRow(), 2);
    w.m_countEdit->setText("2");
    w.m_methodCombo->setCurrentIndex(GatherGroupingWidget::TraceCount);
    w.selectGroupOfTrace(1, 12);
    EXPECT_EQ(w.m_list->currentRow(), 0);  // count 2 is read as 5: one run of all 5
    w.m_methodCombo->setCurrentIndex(GatherGroupingWidget::GroupingOff);
    // The method changes above raise signals of their own, so the count is taken here and only the
    // next call is measured. With grouping off there is no row to select, yet a redraw is still
    // requested.
    const int before = changed.count();
    w.selectGroupOfTrace(1, 12);
    EXPECT_EQ(changed.count(), before + 1);
}

TEST(GatherGroupingWidget, RememberedGroupComesBackAfterARebuild)
{
    GatherGroupingWidget w;
    w.setTraceTable(lineGather({1, 2, 3}));
    w.m_list->setCurrentRow(2);
    w.rememberGroup();
    // A new gather puts the selection back to the first row. rememberGroup has to be called before
    // the new gather is set and restoreGroup after it, since the row is lost in between.
    w.setTraceTable(lineGather({1, 2, 3, 4}));
    EXPECT_EQ(w.m_list->currentRow(), 0);
    QSignalSpy changed(&w, SIGNAL(changed()));
    w.restoreGroup();
    EXPECT_EQ(w.m_list->currentRow(), 2);
    EXPECT_EQ(changed.count(), 1);
    // Forgotten after one restore; a row the new list lacks is not selected.
    w.restoreGroup();
    EXPECT_EQ(changed.count(), 1);
    w.m_list->setCurrentRow(3);
    w.rememberGroup();
    w.setTraceTable(lineGather({1, 2}));
    w.restoreGroup();
    EXPECT_EQ(w.m_list->currentRow(), 0);
    // With grouping off nothing is remembered.
    w.m_methodCombo->setCurrentIndex(GatherGroupingWidget::GroupingOff);
    w.rememberGroup();
    w.m_methodCombo->setCurrentIndex(GatherGroupingWidget::HeaderValue);
    w.m_list->setCurrentRow(1);
    // This spy is made after the row change above, so it counts only what restoreGroup does.
    QSignalSpy later(&w, SIGNAL(changed()));
    w.restoreGroup();
    EXPECT_EQ(later.count(), 0);
}

TEST(GatherGroupingWidget, OptionsRoundTripAndMissingKeysGiveLoadDefaults)
{
    auto store = std::make_shared<DataStore>();
    {
        GatherGroupingWidget w;
        w.m_methodCombo->setCurrentIndex(GatherGroupingWidget::TraceCount);
        w.m_headerSelector->setTable("Shot");
        w.m_headerSelector->setColumn("PointNumber");
        w.m_countEdit->setText("300");
        w.m_groupsEdit->setText("3");
        w.saveOptionsToStore(store);
    }
    // The method is stored as its combo index although loading does not use it. All five keys are
    // checked by name because the names are the format of the saved options.
    EXPECT_EQ(store->value_get("GG_Method", ""), "2");
    EXPECT_EQ(store->value_get("GG_Table", ""), "Shot");
    EXPECT_EQ(store->value_get("GG_Column", ""), "PointNumber");
    EXPECT_EQ(store->value_get("GG_Count", ""), "300");
    EXPECT_EQ(store->value_get("GG_NumG", ""), "3");

    GatherGroupingWidget back;
    QSignalSpy changed(&back, SIGNAL(changed()));
    back.loadOptionsFromStore(store);
    EXPECT_EQ(back.tableName(), "Shot");
    EXPECT_EQ(back.columnName(), "PointNumber");
    EXPECT_EQ(back.m_countEdit->text(), "300");
    EXPECT_EQ(back.m_groupsEdit->text(), "3");
    EXPECT_EQ(back.method(), GatherGroupingWidget::HeaderValue);  // the method is not read
    EXPECT_EQ(changed.count(), 0);

    GatherGroupingWidget empty;
    empty.loadOptionsFromStore(std::make_shared<DataStore>());
    EXPECT_EQ(empty.tableName(), "Station");
    // The fallback for a missing count is 100, not the 200 of a new widget.
    EXPECT_EQ(empty.m_countEdit->text(), "100");
    EXPECT_EQ(empty.m_groupsEdit->text(), "1");
    empty.loadOptionsFromStore(nullptr);
}

// ============================================================================
// GatherNavigationWidget
// ============================================================================

namespace {

struct Point {
    int32_t id;
    double line, point, x, y;
    // The default lets a point be written without this last value. Of the shots used below, only
    // number 4 sets it.
    int32_t killed = 0;
};

// The name also decides the ID column, which becomes ShotID for a table called Shot. Without
// coordinates the two columns are not created at all, which is a different case from coordinates
// that are zero.
std::shared_ptr<Table> pointTable(const char* name, const std::vector<Point>& points, bool coordinates = true)
{
    auto t = std::make_shared<Table>(name, static_cast<int64_t>(points.size()));
    const int32_t id = t->column_add(t->id_column_name(), ColumnType::Int32);
    const int32_t line = t->column_add("LineNumber", ColumnType::Double);
    const int32_t point = t->column_add("PointNumber", ColumnType::Double);
    const int32_t killed = t->column_add("Killed", ColumnType::Int32);
    // The -1 is a placeholder that is not used: the same flag guards the writing of the
    // coordinates below.
    const int32_t e = coordinates ? t->column_add("Easting", ColumnType::Double) : -1;
    const int32_t n = coordinates ? t->column_add("Northing", ColumnType::Double) : -1;
    for (size_t r = 0; r < points.size(); ++r) {
        const Point& p = points[r];
        t->putInt32(r, id, p.id);
        t->putDouble(r, line, p.line);
        t->putDouble(r, point, p.point);
        t->putInt32(r, killed, p.killed);
        if (coordinates) {
            t->putDouble(r, e, p.x);
            t->putDouble(r, n, p.y);
        }
    }
    return t;
}

// Shots 1..5 (the first two share a line within a thousandth), stations
// 21..23; the square (0,0)-(500,500) holds shots 1, 3 and station 21.
std::shared_ptr<Program_Merge> navigationMerge(const std::string& name, bool withPolygon)
{
    const std::string root = VelmoraAppData::instance().velmoraPath().text();
    // This temporary takes the tables and is gone at the end of the statement. The merge is then
    // opened again by the same name and root, so the tests work on one that was read back. Each
    // caller passes a name of its own, which keeps the tests from meeting each other's tables.
    Program_Merge(name, VelmoraAppData::data_root(root),
                  pointTable("Shot", {{1, 10.0004, 7, 100, 100},
                                      {2, 10.0001, 3, 900, 900},
                                      {3, 5, 9, 200, 200},
                                      {4, 20, 1, 800, 100, 1},
                                      {5, 20, 2, 700, 700}}),
                  pointTable("Station", {{21, 1, 1, 10, 10}, {22, 1, 2, 600, 10}, {23, 2, 1, 900, 10}}));
    auto merge = std::make_shared<Program_Merge>(name, VelmoraAppData::data_root(root), false, -9999);
    if (withPolygon) {
        auto square = std::make_shared<Polygon>();
        // The four corners are given once each, without repeating the first to close the ring.
        for (auto [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {500, 0}, {500, 500}, {0, 500}})
            square->addPoint(x, y);
        VELMORA_SETUP(merge->polygon_set(square));
    }
    return merge;
}

std::vector<int64_t> listedIDs(const GatherNavigationWidget& w)
{
    std::vector<int64_t> ids;
    auto t = w.navigationTable();
    // No table gives an empty list of IDs, the same as a table without rows. Where the difference
    // matters, a test asks for navigationTable itself.
    if (!t) return ids;
    for (int64_t r = 0; r < t->row_count(); ++r) ids.push_back(t->getInt64(static_cast<uint64_t>(r), 0));
    return ids;
}

// A navigation panel over the merge sorted by line, then point.
void sortByLineAndPoint(GatherNavigationWidget& w)
{
    auto options = std::make_shared<DataStore>();
    // The lower case spelling is deliberate. The widget has to find the column regardless of case,
    // show it as LineNumber and save it again in that spelling.
    options->value_set("m_comboSort1", "linenumber");
    options->value_set("m_comboSort2", "PointNumber");
    w.loadOptionsFromStore(options);
}

}  // namespace

TEST(GatherNavigationWidget, ListsRowsInPrimaryThenSecondaryOrder)
{
    auto merge = navigationMerge("NavOrder", false);
    // Receiver is not a kind the panel knows, and it falls back to Shot, as gatherKind shows a few
    // lines on.
    GatherNavigationWidget w(merge, "Receiver");
    EXPECT_EQ(w.navigationTable(), nullptr);
    // Options loaded before the combos were ever filled are kept until the
    // columns are listed, and then chosen: never the first column instead.
    sortByLineAndPoint(w);
    EXPECT_EQ(w.gatherKind(), "Shot");
    EXPECT_EQ(w.m_comboSort1->currentText(), "LineNumber");
    sortByLineAndPoint(w);
    EXPECT_EQ(w.m_comboSort1->currentText(), "LineNumber");
    EXPECT_EQ(listedIDs(w), (std::vector<int64_t>{3, 2, 1, 4, 5}));
    auto t = w.navigationTable();
    EXPECT_EQ(t->m_name, "Shot");
    EXPECT_EQ(t->column_names(), (std::vector<std::string>{"Killed", "LineNumber", "PointNumber", "ShotID"}));
    EXPECT_EQ(t->getDouble(1, t->column_index("LineNumber", -1)), 10.0);
    EXPECT_EQ(t->getDouble(2, t->column_index("LineNumber", -1)), 10.0);
    EXPECT_EQ(t->getInt32(3, t->column_index("Killed", -1)), 1);
    // Looks up a row by ID: shot 4 stands in row 3 of the sorted list, not where it was in the
    // source.
    EXPECT_EQ(t->getRow(4), 3);
    EXPECT_EQ(w.m_view->m_table, t);

    w.m_comboDirection->setCurrentIndex(1);
    EXPECT_EQ(listedIDs(w), (std::vector<int64_t>{5, 4, 1, 2, 3}));
    w.setGatherKind("Station");
    EXPECT_EQ(listedIDs(w), (std::vector<int64_t>{23, 22, 21}));
    EXPECT_EQ(w.navigationTable()->m_name, "Station");

    auto saved = std::make_shared<DataStore>();
    w.saveOptionsToStore(saved);
    EXPECT_EQ(saved->value_get("m_comboSort1", ""), "LineNumber");
    EXPECT_EQ(saved->value_get("m_comboSort2", ""), "PointNumber");
}

TEST(GatherNavigationWidget, PolygonLimitsRowsOnlyWhenItCan)
{
    struct Case {
        bool polygon;
        int option;
        std::vector<int64_t> ids;
    };
    const Case cases[] = {{true, 0, {3, 2, 1, 4, 5}}, {true, 1, {3, 1}}, {true, 2, {2, 4, 5}},
                          {false, 1, {3, 2, 1, 4, 5}}};
    int k = 0;
    for (const Case& c : cases) {
        // Each case stores a new merge, so the number in the name keeps a polygon saved by one
        // case from being found by the next.
        auto merge = navigationMerge("NavPolygon" + std::to_string(k++), c.polygon);
        GatherNavigationWidget w(merge, "Shot");
        w.prepareAll();
        sortByLineAndPoint(w);
        // Option 1 keeps the points inside and option 2 those outside, both in the sorted order.
        // The square holds shots 3 and 1, which leaves 2, 4 and 5 for the outside. If the merge
        // has no polygon the option has no effect.
        w.m_comboPolygon->setCurrentIndex(c.option);
        EXPECT_EQ(listedIDs(w), c.ids) << c.option;
    }
    // A source without coordinates: every row, inside or outside.
    auto square = std::make_shared<Polygon>();
    for (auto [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {500, 0}, {500, 500}})
        square->addPoint(x, y);
    auto bare = pointTable("Shot", {{1, 1, 1, 0, 0}, {2, 2, 1, 0, 0}, {3, 3, 1, 0, 0}}, false);
    for (int option : {1, 2}) {
        auto t = GatherNavigationWidget::buildNavigationTable(bare, "Shot", "LineNumber", "PointNumber", false,
                                                              option, square);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->row_count(), 3);
    }
    // Building the list must not add the columns it looked for to the source table, which is
    // shared with others.
    EXPECT_FALSE(bare->column_exists("Easting"));
}

TEST(GatherNavigationWidget, EqualKeysKeepTheSourceOrderAndRepeatedIDsAreReportedOnce)
{
    Reports reports;
    // Rows 0, 2 and 3 are equal in both keys (after truncation to
    // thousandths); row 3 repeats the ID of row 1.
    auto source = pointTable("Shot", {{7, 1.0001, 2, 0, 0}, {5, 0, 0, 0, 0}, {9, 1.0004, 2, 0, 0}, {5, 1, 2.0009, 0, 0}});
    for (bool descending : {false, true}) {
        auto t = GatherNavigationWidget::buildNavigationTable(source, "Shot", "LineNumber", "PointNumber",
                                                              descending, GatherNavigationWidget::PolygonUnused,
                                                              nullptr);
        ASSERT_TRUE(t);
        std::vector<int64_t> ids;
        for (int64_t r = 0; r < t->row_count(); ++r) ids.push_back(t->getInt64(static_cast<uint64_t>(r), 0));
        // Cut to thousandths, rows 0, 2 and 3 all have the keys 1000 and 2000. Descending order is
        // not simply the ascending one reversed: the equal rows stay in source order as 7, 9, 5
        // and only the row with zero keys moves to the end.
        EXPECT_EQ(ids, descending ? (std::vector<int64_t>{7, 9, 5, 5}) : (std::vector<int64_t>{5, 7, 9, 5}));
        // An ID that occurs twice cannot point to one row, so the list gets no ID map at all
        // instead of one that finds just one of the two rows.
        EXPECT_TRUE(t->m_mapID.empty());
    }
    // Two lists were built, one for each direction, and each reports the repeated ID once.
    EXPECT_EQ(reports.messages().size(), 2u);
    EXPECT_EQ(GatherNavigationWidget::sortKey(10.0004), 10000);
    // The key is the value times 1000, cut towards zero, so -2.5006 gives -2500 and not -2501.
    // Values too large for the integer are held at its maximum instead of overflowing.
    EXPECT_EQ(GatherNavigationWidget::sortKey(-2.5006), -2500);
    EXPECT_EQ(GatherNavigationWidget::sortKey(1e300), std::numeric_limits<int64_t>::max());
}

TEST(GatherNavigationWidget, ClicksAndStepsEmitIDsSkippingKilledRows)
{
    auto merge = navigationMerge("NavSteps", false);
    GatherNavigationWidget w(merge, "Shot");
    w.prepareAll();
    sortByLineAndPoint(w);  // 3, 2, 1, 4 (killed), 5
    QSignalSpy changed(&w, SIGNAL(changed(int64_t)));
    w.handleCellClicked(1, 0);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.takeFirst().at(0).value<int64_t>(), 2);
    testing::internal::CaptureStdout();
    // The list has five rows, so 5 is the first row number beyond it. The message goes to standard
    // output, which is why the output is captured around this call.
    w.handleCellClicked(5, 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("GatherNavigationWidget::handleCellClicked bad row"),
              std::string::npos);
    EXPECT_EQ(changed.count(), 0);

    // Selecting by ID moves the row in silence. The window calls it in answer to a change, and a
    // signal from here would start the round again.
    w.selectID(1);
    EXPECT_EQ(w.m_view->currentRow(), 2);
    EXPECT_EQ(changed.count(), 0);
    w.moveToNextRow();  // over the killed 4
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.takeFirst().at(0).value<int64_t>(), 5);
    EXPECT_EQ(w.m_view->currentRow(), 4);
    w.moveToNextRow();  // past the end
    EXPECT_EQ(changed.count(), 0);
    w.moveToPriorRow();
    // The step starts at row 4, passes the killed shot in row 3 and emits the ID of row 2. The row
    // itself stays at 4 until selectID is called, so the next step back also starts from row 4.
    // With skipping switched off it then finds the killed shot 4 in row 3.
    EXPECT_EQ(changed.takeFirst().at(0).value<int64_t>(), 1);
    EXPECT_EQ(w.m_view->currentRow(), 4) << "the window's selectID moves the row";
    w.m_chkSkipKilled->setChecked(false);
    w.moveToPriorRow();
    EXPECT_EQ(changed.takeFirst().at(0).value<int64_t>(), 4);
    w.m_chkSkipKilled->setChecked(true);

    w.selectID(2);
    // The step width is held within 1 to 10000 and written back to the field. From shot 2 in row
    // 1, a width of 0 is taken as 1 and leads to shot 1. The 10000 that follows runs past the end
    // and emits nothing.
    w.m_leSkip->setText("0");
    w.moveToNextRow();
    EXPECT_EQ(w.m_leSkip->text(), "1");
    EXPECT_EQ(changed.takeFirst().at(0).value<int64_t>(), 1);
    w.m_leSkip->setText("20000");
    w.moveToNextRow();
    EXPECT_EQ(w.m_leSkip->text(), "10000");
    EXPECT_EQ(changed.count(), 0);

    // Every following row killed: nothing.
    w.m_leSkip->setText("1");
    w.selectID(1);
    // Together with shot 4 this kills everything after row 2, so the search for a live row reaches
    // the end without a result. An unknown ID given to selectID later likewise leaves the row as
    // it is.
    w.shotKilled(5, true);
    w.moveToNextRow();
    EXPECT_EQ(changed.count(), 0);
    w.selectID(99);
    EXPECT_EQ(w.m_view->currentRow(), 2);
}

TEST(GatherNavigationWidget, KillOfTheCurrentShotMovesOn)
{
    auto merge = navigationMerge("NavKill", false);
    GatherNavigationWidget w(merge, "Shot");
    w.prepareAll();
    sortByLineAndPoint(w);  // 3, 2, 1, 4 (killed), 5
    QSignalSpy changed(&w, SIGNAL(changed(int64_t)));
    w.selectID(3);
    // The panel lists shots, so a killed station with the same number must not touch the row of
    // shot 3. An ID that is not in the list is ignored as well.
    w.stationKilled(3, true);
    w.shotKilled(99, true);
    EXPECT_EQ(changed.count(), 0);
    w.shotKilled(2, true);  // not the current row
    EXPECT_EQ(changed.count(), 0);
    auto t = w.navigationTable();
    EXPECT_EQ(t->getInt32(1, t->column_index("Killed", -1)), 1);
    // Killing the current shot moves on to the next live one. Shot 2 in row 1 was killed just
    // before, so the search goes past it to row 2 and emits shot 1.
    w.shotKilled(3, true);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.takeFirst().at(0).value<int64_t>(), 1);
    // The flag can be taken back as well. Shot 4 came from the source as killed and becomes live
    // again in the same table.
    w.shotKilled(4, false);
    EXPECT_EQ(t->getInt32(3, t->column_index("Killed", -1)), 0);
}

TEST(GatherNavigationWidget, TooFewRowsOrNoSourceGiveNoList)
{
    Reports reports;
    GatherNavigationWidget none(nullptr, "Shot");
    none.prepareAll();
    EXPECT_EQ(none.navigationTable(), nullptr);
    ASSERT_EQ(reports.messages(), std::vector<std::string>{"Bad ptr"});
    EXPECT_NE(reports.lines()[0].find("FILE qt/Graphics/gatherwidgets "), std::string::npos);
    QSignalSpy changed(&none, SIGNAL(changed(int64_t)));
    // Without a list, steps and clicks have to return quietly. No output is captured here, and the
    // check is that no signal comes.
    none.moveToNextRow();
    none.handleCellClicked(0, 0);
    EXPECT_EQ(changed.count(), 0);

    const std::string root = VelmoraAppData::instance().velmoraPath().text();
    // A single shot is too few for a list, while two stations are enough. The same merge therefore
    // gives null for one kind and two rows for the other.
    Program_Merge("NavSingle", VelmoraAppData::data_root(root), pointTable("Shot", {{1, 1, 1, 0, 0}}),
                  pointTable("Station", {{21, 1, 1, 0, 0}, {22, 1, 2, 0, 0}}));
    GatherNavigationWidget single(std::make_shared<Program_Merge>("NavSingle", VelmoraAppData::data_root(root), false, -9999), "Shot");
    single.prepareAll();
    EXPECT_EQ(single.navigationTable(), nullptr);
    EXPECT_EQ(static_cast<size_t>(single.m_comboSort1->count()), single.sourceTable()->column_names().size())
        << "the combos are filled";
    single.setGatherKind("Station");
    EXPECT_EQ(listedIDs(single).size(), 2u);
    // Still the one report from the null merge. Having too few rows is an ordinary state and is
    // not reported.
    EXPECT_EQ(reports.messages().size(), 1u);
}

TEST(GatherNavigationWidget, ModelChoiceAndFinishedJobsOfTheModelReload)
{
    auto merge = navigationMerge("NavModel", false);
    GatherNavigationWidget w(merge, "Shot");
    w.prepareAll();
    EXPECT_FALSE(w.m_modelButton->isEnabled());
    EXPECT_FALSE(w.m_modelNameLabel->isVisibleTo(&w));
    // Choosing "Model columns" opens the model dialog; OK with no model of
    // the type keeps the merge's table.
    for (bool ok : {false, true}) {
        // The dialog is modal, so the click that opens it does not return until it is closed. The
        // timer is queued beforehand and runs in the dialog's own event loop, where it checks the
        // contents and presses the button.
        QTimer::singleShot(0, [ok] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            EXPECT_EQ(dialog->windowTitle(), "Select model");
            EXPECT_EQ(dialog->findChildren<ModelSelectionWidget*>().size(), 1);
            for (QPushButton* b : dialog->findChildren<QPushButton*>())
                if (b->text() == (ok ? "OK" : "Cancel")) b->click();
        });
        if (!ok)
            w.m_radioSource->m_buttons[1]->click();
        else
            w.handle_model_btn();
        EXPECT_TRUE(w.m_modelButton->isEnabled());
        EXPECT_TRUE(w.m_modelNameLabel->isVisibleTo(&w));
        // Cancel leaves the type label empty, while OK takes over the type even if there is no
        // model to choose. The dialog is opened in two ways, by the radio button the first time
        // and by the model button the second.
        EXPECT_EQ(w.m_modelTypeLabel->text(), ok ? "Delay time" : "");
    }
    EXPECT_EQ(w.sourceTable(), merge->shot_table());

    // A finished job of the label's model reloads for this merge in its own
    // data root only, whichever host ran it, once its run's summary is there.
    const std::string root = merge->projectPath();
    QTemporaryDir otherRoot;
    struct Case {
        const char* name;
        std::string merge, root, model;
        bool summary, reloads;
    };
    auto job = std::make_shared<DataStore>();
    job->value_set("ClassName", "DelayTimeJob_Grid");
    // One job record is used for all cases and overwritten each time. The case without a summary
    // has to stand before the last one, which uses the same merge and root and writes the summary
    // for them.
    for (const Case& c : {Case{"other model", "NavModel", root, "Other", false, false},
                          Case{"same merge in another root", "NavModel", otherRoot.path().toStdString(), "", true, false},
                          Case{"other merge in this root", "Elsewhere", root, "", true, false},
                          Case{"no run left its summary", "NavModel", root, "", false, false},
                          Case{"this merge and root", "NavModel", root, "", true, true}}) {
        SCOPED_TRACE(c.name);
        // Holding the old table keeps it alive, so a rebuilt one cannot appear at the same
        // address. Comparing the two pointers is then a sure sign of a reload.
        const auto before = w.navigationTable();
        job->value_set("Merge_Name", c.merge);
        job->value_set("VelmoraPath", c.root);
        job->value_set("HostName", "elsewhere");
        job->value_set("ModelName_DelayTime", c.model);
        if (c.summary) Tarnwick::Test::writeRunSummary(*job);
        Q_EMIT IPC_Receiver::instance()->ipc_jobfinished(job);
        EXPECT_EQ(w.navigationTable() != before, c.reloads);
    }

    w.m_radioSource->m_buttons[0]->click();
    EXPECT_FALSE(w.m_modelButton->isEnabled());
    EXPECT_EQ(w.m_modelTypeLabel->text(), "");
    const auto before = w.navigationTable();
    // This is the job that caused a reload a moment ago. With the merge's own columns chosen
    // again, model results do not matter, so the table must stay the same object.
    w.ipc_jobfinished(job);
    EXPECT_EQ(w.navigationTable(), before);
}

// ============================================================================
// DigitalArrayFormingWidget
// ============================================================================

TEST(DigitalArrayFormingWidget, KindOrdersTheCountsAndLmoEnablesItsVelocity)
{
    DigitalArrayFormingWidget shots("Shot");
    DigitalArrayFormingWidget stations("Station");
    // Finds the caption of an edit through the layout: the edit's row is looked up in the grid,
    // and the label is taken from column 0 of that row. This checks what the user reads beside the
    // field, not just which member it is.
    auto labelLeftOf = [](DigitalArrayFormingWidget&, QLineEdit* edit) {
        auto* grid = qobject_cast<QGridLayout*>(edit->parentWidget()->layout());
        int row = -1, column = -1, rows = 0, columns = 0;
        grid->getItemPosition(grid->indexOf(edit), &row, &column, &rows, &columns);
        auto* label = qobject_cast<QLabel*>(grid->itemAtPosition(row, 0)->widget());
        return label ? label->text() : QString();
    };
    EXPECT_EQ(labelLeftOf(shots, shots.m_leNumPrimary), "Total shots used");
    // The primary count belongs to the kind of the gather, so the same edit is called shots in one
    // widget and stations in the other, and the secondary count takes the remaining name.
    EXPECT_EQ(labelLeftOf(stations, stations.m_leNumPrimary), "Total stations used");
    EXPECT_EQ(labelLeftOf(stations, stations.m_leNumSecondary), "Total shots used");

    QSignalSpy changed(&shots, SIGNAL(changed()));
    EXPECT_FALSE(shots.m_leLmoVelocity->isEnabled());
    shots.m_radioMoveout->m_buttons[1]->click();
    EXPECT_TRUE(shots.m_leLmoVelocity->isEnabled());
    shots.m_radioMoveout->m_buttons[0]->click();
    EXPECT_FALSE(shots.m_leLmoVelocity->isEnabled());
    shots.m_chkOn->click();
    QTest::keyClick(shots.m_leMaxOffset, Qt::Key_Return);
    // Two moveout clicks, the switch and the Return key in a number field make four signals.
    EXPECT_EQ(changed.count(), 4);
}

// What a flow job started with the options would use is refused under its
// label by fieldsAccepted while DGF is on (the LMO velocity only with LMO,
// the elevation velocity only with the residuals), keeping what was typed;
// with DGF off nothing is asked.
TEST(DigitalArrayFormingWidget, NumbersAJobUsesAreRefusedOnTheirField)
{
    struct Case {
        // A pointer to member lets the table name a field before there is a widget. Each case then
        // builds a fresh one, so no text is left over from the case before.
        QLineEdit* DigitalArrayFormingWidget::*edit;
        const char* text;
        bool on, lmo, residuals;
        const char* field;  // null: accepted
    };
    using W = DigitalArrayFormingWidget;
    // The first cases each break one field that is in use: below the minimum, unreadable, empty or
    // too large. The last three put bad text in a field that the switches leave unused, so it has
    // to be accepted.
    for (const Case& c : {Case{&W::m_leNumPrimary, "1", true, false, false, "Total stations used"},
                          Case{&W::m_leNumSecondary, "abc", true, false, false, "Total shots used"},
                          Case{&W::m_leMaxOffset, "", true, false, false, "Maximum offset"},
                          Case{&W::m_leMaxDistance, "3000", true, false, false, "Max element separation"},
                          Case{&W::m_leLmoVelocity, "zz", true, true, false, "LMO velocity"},
                          Case{&W::m_leElevationVelocity, "5", true, false, true, "Elevation residual velocity"},
                          Case{&W::m_leNumPrimary, "abc", false, true, true, nullptr},
                          Case{&W::m_leLmoVelocity, "zz", true, false, true, nullptr},
                          Case{&W::m_leElevationVelocity, "5", true, true, false, nullptr}}) {
        SCOPED_TRACE(std::string(c.text) + (c.field ? c.field : " accepted"));
        DigitalArrayFormingWidget w("Station");
        w.m_chkOn->setChecked(c.on);
        w.m_chkElevationResiduals->setChecked(c.residuals);
        w.m_radioMoveout->m_buttons[c.lmo ? 1 : 0]->click();
        (w.*c.edit)->setText(c.text);
        // Has to exist before the check runs, as it collects the messages that would otherwise be
        // shown to the user. A refused field must give exactly one, titled with its label.
        Tarnwick::Test::ScriptedAskScope scope;
        testing::internal::CaptureStdout();
        EXPECT_EQ(fieldsAccepted(&w), c.field == nullptr);
        testing::internal::GetCapturedStdout();
        // A refusal must not correct the field, so that the user can see and mend what was typed.
        EXPECT_EQ((w.*c.edit)->text(), c.text);
        if (!c.field) continue;
        ASSERT_EQ(scope.ask->said.size(), 1u);
        EXPECT_EQ(scope.ask->said[0].title, c.field);
    }
}

// The options as their checks read them (a text that does not read gives
// the default, a number out of range the nearest end), the fields left as
// typed for OK to judge.
TEST(DigitalArrayFormingWidget, ReadingRuleAndBatchKeys)
{
    DigitalArrayFormingWidget w("Shot");
    // As built.
    auto initial = std::make_shared<DataStore>();
    // Reading has two results: the returned values for the program and the record with the keys
    // for a batch job. Both are checked, as they are filled from the same fields.
    const auto o = w.readOptions(initial);
    EXPECT_EQ(o.numPrimary, 5);
    EXPECT_EQ(o.maxDistance, 1000.0);
    EXPECT_EQ(o.lmoVelocity, 10000.0);
    EXPECT_EQ(initial->value_get("get_on", ""), "0");
    EXPECT_EQ(initial->value_get("get_moveout", ""), "0");
    EXPECT_EQ(initial->value_get_double("get_maxoff", 0), 20000.0);

    // One widget serves all cases here, so bad text from earlier cases is still in its field. This
    // does no harm, as each case looks at its own key.
    struct Case {
        QLineEdit* edit;
        QString text;
        QString used;  // the field keeps the text
        const char* key;
    };
    const Case cases[] = {
        {w.m_leNumPrimary, "1", "2", "get_num_primary"},       {w.m_leNumPrimary, "80", "50", "get_num_primary"},
        {w.m_leNumSecondary, "abc", "4", "get_num_secondary"}, {w.m_leMaxOffset, "", "20000", "get_maxoff"},
        {w.m_leMinOffset, "-5", "0", "get_minoff"},            {w.m_leElevationVelocity, "5", "10", "get_elev_vel"},
        {w.m_leMaxDistance, "x", "100", "get_max_dist"},       {w.m_leLmoVelocity, "zz", "2000", "get_lmo"},
    };
    // Out of range numbers move to the nearest end: 1 shot becomes 2, 80 become 50 and an offset
    // of -5 becomes 0. Unreadable text gives a default that can differ from the initial value: the
    // separation starts at 1000 but falls back to 100, and the LMO velocity starts at 10000 but
    // falls back to 2000.
    for (const Case& c : cases) {
        c.edit->setText(c.text);
        auto record = std::make_shared<DataStore>();
        w.readOptions(record);
        EXPECT_EQ(c.edit->text(), c.text) << c.key;
        // The fallback of -1 is not an expected value in any case, so a key that was not written
        // fails the check.
        EXPECT_EQ(record->value_get_double(c.key, -1), c.used.toDouble()) << c.key;
    }
    w.m_chkOn->setChecked(true);
    w.m_chkRms->setChecked(true);
    w.m_chkElevationResiduals->setChecked(true);
    w.m_radioMoveout->m_buttons[1]->click();
    auto record = std::make_shared<DataStore>();
    const auto read = w.readOptions(record);
    EXPECT_TRUE(read.on && read.rms && read.elevationResiduals);
    // The switches are stored as 1, and the moveout as the index of its chosen button, which is
    // also 1 here.
    for (const char* key : {"get_on", "get_rms", "get_elev_residuals", "get_moveout"})
        EXPECT_EQ(record->value_get(key, ""), "1") << key;
}
