/*
 * Verifies the colour bar, its histogram and the box around the histogram by painting them off
 * screen and sending them mouse and wheel events. All of them work on a shared Painter_ColorArray,
 * which holds the colours, the range, its lock and the histogram counts. Painting computes the
 * mapping from values to pixels that dragging and the wheel depend on, so a test grabs a widget
 * before it uses the mouse. The menu tests also touch the colour scale manager and the global
 * colour range, which outlive a single test and are therefore put back at the end.
 */
#include "qt/Graphics/colorwidgets.h"

#include "qt/Graphics/graphics.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "qt/Shared/widgetdialog.h"
#include "tests/qt/Shared/paintcount_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/testsupport.h"

#include <QAction>
#include <QFile>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTimer>
#include <QWheelEvent>

#include <QRect>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace Tarnwick;
using Tarnwick::Test::Reports;

namespace {

// The range is set through setRange, and the array is marked as locked, the state in which the
// wheel may shift it.
std::shared_ptr<Painter_ColorArray> lockedRange(double min, double max, int n = 100)
{
    auto colors = std::make_shared<Painter_ColorArray>(n);
    colors->m_locked = true;
    colors->setRange(min, max);
    return colors;
}

// sendEvent delivers the event before it returns, so the effect can be examined on the next line.
// For Qt, button is the one that caused the event and buttons are those held down afterwards,
// which is why drag passes no button for the move and no held buttons for the release.
void mouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(p), w->mapToGlobal(QPointF(p)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

void drag(QWidget* w, QPoint from, QPoint to)
{
    mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    mouse(w, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    mouse(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// The angle is given in eighths of a degree, so 120 is one notch of an ordinary wheel. The
// position is the same in all calls, as the tests vary only the amount.
void wheel(QWidget* w, int delta)
{
    QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
}

// Separators become "-", so comparing the lists also covers the grouping of the entries.
QStringList actionTexts(QMenu& menu)
{
    QStringList texts;
    for (QAction* a : menu.actions()) texts << (a->isSeparator() ? QString("-") : a->text());
    return texts;
}

// A 20-entry array over 0..20 (entry i holds the value i) with an empty
// histogram.
std::shared_ptr<Painter_ColorArray> twentyEntryColours()
{
    auto colors = std::make_shared<Painter_ColorArray>(20);
    // The limits are written directly into the fields, so computeScale must follow to bring the
    // mapping from value to entry in line with them. histogram_clear then prepares the counts that
    // the tests fill in.
    colors->m_min = 0;
    colors->m_max = 20;
    colors->computeScale();
    colors->histogram_clear("", false);
    return colors;
}

}  // namespace

TEST(Painter_ColorArray_Widget, LayoutFollowsTheShape)
{
    struct Case {
        int width, height;
        bool horizontal;
    };
    // The longer side decides the direction, and a square bar counts as vertical.
    for (const Case& c : {Case{40, 300, false}, Case{300, 40, true}, Case{100, 100, false}}) {
        Painter_ColorArray_Widget bar;
        bar.resize(c.width, c.height);
        QSignalSpy painted(&bar, &Painter_ColorArray_Widget::justPainted);
        // grab paints the widget at once without showing it, so the flags and the signal count are
        // ready on return.
        bar.grab();
        EXPECT_EQ(bar.m_paintedHorizontal, c.horizontal) << c.width << "x" << c.height;
        EXPECT_EQ(bar.m_paintedVertical, !c.horizontal);
        EXPECT_EQ(painted.count(), 1);
    }
}

TEST(Painter_ColorArray_Widget, VerticalBarDrawsEntryZeroAtTheBottomAndTheScaleBeside)
{
    Painter_ColorArray_Widget bar;
    bar.m_colorArray = lockedRange(0, 100);
    // With two colours the array runs from blue at entry 0 to red at the last entry, so the two
    // ends of the strip can be told apart by a single pixel each.
    bar.m_colorArray->setTwoColors(100, QColor(0, 0, 255), QColor(255, 0, 0));
    bar.m_colorArray->addDeadZone(40, 60);
    bar.resize(70, 600);
    const QImage image = bar.grab().toImage();
    EXPECT_EQ(image.pixelColor(10, 598), QColor(0, 0, 255));
    EXPECT_EQ(image.pixelColor(10, 1), QColor(255, 0, 0));
    // Max on the top row, min on the bottom row.
    EXPECT_NEAR(bar.m_pixelScale * 100 + bar.m_pixelOffset, 0, 1e-9);
    // The mapping is y = m_pixelScale * value + m_pixelOffset, here 599 - 5.99 * value. The dead
    // zone from 40 to 60 therefore covers rows 240 to 359, and the value 50 falls at 299.5, the
    // tick looked for in row 299.
    EXPECT_NEAR(bar.m_pixelScale * 0 + bar.m_pixelOffset, 599, 1e-9);
    EXPECT_EQ(image.pixelColor(60, 300), bar.m_deadZoneColor) << "the dead zone right of the strip";
    EXPECT_EQ(image.pixelColor(21, 299), QColor(0, 0, 0)) << "the tick of 50, over the dead zone";

    // Without a range only the strip is drawn.
    bar.m_colorArray->m_min = bar.m_colorArray->m_max = 5;
    const QImage bare = bar.grab().toImage();
    for (int y = 0; y < 600; y += 7) EXPECT_NE(bare.pixelColor(60, y), bar.m_deadZoneColor);
    // Saves the first picture, taken with the full scale, and only when the environment variable
    // is set.
    if (const char* dir = std::getenv("VELMORA_SHOT_DIR")) image.save(QString(dir) + "/f70-colorbar.png");

    // A bar too narrow for its labels asks for their width.
    bar.m_colorArray->setRange(1500, 1502.5);
    bar.resize(40, 600);
    bar.grab();
    ASSERT_FALSE(bar.m_labelTexts.isEmpty());
    EXPECT_TRUE(bar.m_labelTexts.back().startsWith("1502.")) << bar.m_labelTexts.back().toStdString();
    EXPECT_GE(bar.minimumWidth(), 28 + QFontMetrics(bar.m_labelFont).horizontalAdvance(bar.m_labelTexts.back()))
        << "the end labels are not cut";

    // A step too small to move values this large still ends the ticks.
    for (QSize size : {QSize(70, 600), QSize(600, 70)}) {
        // Near 1e17 neighbouring doubles are 16 apart, so adding a step smaller than 8 gives the
        // same number again. A loop that adds the step until it passes the maximum would never
        // end, and the grab would hang.
        bar.m_colorArray->setRange(1e17, 1e17 + 64);
        bar.resize(size);
        bar.grab();
        EXPECT_TRUE(bar.m_paintedVertical || bar.m_paintedHorizontal);
    }
}

// A short or narrow bar lays out as many labels as fit: none overlaps
// another, and the scale still has labels.
TEST(Painter_ColorArray_Widget, LabelsThatWouldOverlapAreLeftOut)
{
    struct Case {
        QSize size;
        bool vertical;
    };
    // Each direction is tried with a short bar, where labels must be dropped, and a long one,
    // where there is ample room.
    for (const Case& c : {Case{{70, 80}, true}, Case{{70, 600}, true}, Case{{160, 60}, false}, Case{{900, 60}, false}}) {
        Painter_ColorArray_Widget bar;
        bar.m_colorArray = lockedRange(9.99, 10.01);
        bar.resize(c.size);
        bar.grab();
        ASSERT_EQ(bar.m_paintedVertical, c.vertical);
        const std::vector<QRect>& labels = bar.m_labelRects;
        // Leaving out every label would satisfy the overlap test below, hence the demand for at
        // least two.
        EXPECT_GE(labels.size(), 2u) << c.size.width() << "x" << c.size.height();
        for (size_t i = 0; i < labels.size(); ++i)
            for (size_t j = i + 1; j < labels.size(); ++j)
                EXPECT_FALSE(labels[i].intersects(labels[j]))
                    << c.size.width() << "x" << c.size.height() << ": labels " << i << " and " << j;
    }
}

// The labels carry the decimals of the tick step, not of the range: a step
// of 0.4 gives one decimal, 0.25 two, a whole step none.
TEST(Painter_ColorArray_Widget, LabelsCarryTheDecimalsOfTheStep)
{
    struct Case {
        double min, max;
        QSize size;
        QStringList first;  // the first labels drawn
    };
    // The expected labels show the step chosen for each size: 0.5, 0.2, 0.002 and 20. The range
    // from 9.99 to 10.01 needs three decimals, because with two the labels 9.990, 9.992 and 9.994
    // would all read 9.99.
    const Case cases[] = {
        {0.0, 8.0, {900, 60}, {"0.0", "0.5", "1.0", "1.5"}},
        {-2.0, 2.0, {70, 600}, {"-2.0", "-1.8", "-1.6"}},
        {9.99, 10.01, {900, 60}, {"9.990", "9.992", "9.994"}},
        {0.0, 400.0, {900, 60}, {"0", "20", "40"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.min) + " .. " + std::to_string(c.max));
        Painter_ColorArray_Widget bar;
        bar.m_colorArray = lockedRange(c.min, c.max);
        bar.resize(c.size);
        bar.grab();
        ASSERT_GE(bar.m_labelTexts.size(), c.first.size());
        // Only the leading labels are compared.
        EXPECT_EQ(bar.m_labelTexts.mid(0, c.first.size()), c.first);
        // Adding up steps of 0.2 from -2 can end a tiny amount below zero, which one decimal would
        // print as "-0.0".
        EXPECT_FALSE(bar.m_labelTexts.contains("-0.0")) << bar.m_labelTexts.join(' ').toStdString();
    }
}

// The histogram's value axis as well: a datum that varies by a few metres
// reads in tenths, not in four decimals.
TEST(Painter_ColorHistogram_Widget, ValueLabelsCarryTheDecimalsOfTheStep)
{
    struct Case {
        double min, max;
        QStringList first;  // the first labels drawn
    };
    // In the first case the labels are 1 apart but start at a half, so one decimal is still needed
    // to tell their true position.
    const Case cases[] = {
        {1508.5, 1511.5, {"1508.5", "1509.5", "1510.5", "1511.5"}},
        {0.0, 1.0, {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}},
        {0.0, 400.0, {"0", "50", "100"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.min) + " .. " + std::to_string(c.max));
        auto colors = lockedRange(c.min, c.max, 20);
        colors->histogram_clear("", false);
        // Gives the histogram something to draw. As the statistics test shows, a total of three
        // counts is too few for the bars to be painted.
        colors->m_histogram->set(10, 5);
        Painter_ColorHistogram_Widget histogram;
        histogram.m_colorArray = colors;
        histogram.resize(300, 150);
        histogram.grab();
        EXPECT_EQ(histogram.m_labelTexts.mid(0, c.first.size()), c.first)
            << histogram.m_labelTexts.join(' ').toStdString();
    }
}

TEST(Painter_ColorArray_Widget, DraggingLocksOrUnlocksTheRange)
{
    Painter_ColorArray_Widget bar;
    auto colors = std::make_shared<Painter_ColorArray>(100);
    colors->m_min = 0;
    colors->m_max = 100;
    // Needed after setting the limits by hand. The array is left unlocked so that the drag can be
    // seen to lock it.
    colors->computeScale();
    bar.m_colorArray = colors;
    bar.resize(70, 501);
    // The drag turns pixels into values with the scale of the last paint, so the bar must be
    // painted first.
    bar.grab();
    QSignalSpy modified(&bar, &Painter_ColorArray_Widget::colorsModified);

    // From the bottom up: min and max come out in order.
    drag(&bar, QPoint(40, 400), QPoint(40, 100));
    EXPECT_TRUE(colors->m_locked);
    EXPECT_NEAR(colors->m_min, 20, 1e-9);
    EXPECT_NEAR(colors->m_max, 80, 1e-9);
    EXPECT_EQ(modified.count(), 1);

    // On the strip nothing starts; 3 pixels on the scale unlock.
    bar.grab();
    drag(&bar, QPoint(10, 400), QPoint(10, 100));
    EXPECT_TRUE(colors->m_locked);
    // A movement this short is taken as a click and not as a new range, and it releases the lock.
    // It counts as a change, hence the second signal.
    drag(&bar, QPoint(40, 200), QPoint(40, 203));
    EXPECT_FALSE(colors->m_locked);
    EXPECT_EQ(modified.count(), 2);

    // Leaving the bar abandons a drag.
    mouse(&bar, QEvent::MouseButtonPress, QPoint(40, 400), Qt::LeftButton, Qt::LeftButton);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&bar, &leave);
    EXPECT_FALSE(bar.m_dragging);
}

TEST(Painter_ColorArray_Widget, WheelShiftsOnlyALockedRangeAfterAPaint)
{
    Painter_ColorArray_Widget bar;
    bar.m_colorArray = lockedRange(0, 100);
    bar.resize(40, 300);
    // Before the first paint a notch changes nothing, even though the range is locked.
    wheel(&bar, 120);
    EXPECT_EQ(bar.m_colorArray->m_min, 0) << "not painted yet";
    bar.grab();
    wheel(&bar, 120);
    // One notch moves both limits by 5 percent of the range, here by 5, so its width stays 100.
    // The opposite notch brings it back.
    EXPECT_DOUBLE_EQ(bar.m_colorArray->m_min, 5);
    EXPECT_DOUBLE_EQ(bar.m_colorArray->m_max, 105);
    wheel(&bar, -120);
    EXPECT_DOUBLE_EQ(bar.m_colorArray->m_min, 0);
    bar.m_colorArray->m_locked = false;
    wheel(&bar, 120);
    EXPECT_DOUBLE_EQ(bar.m_colorArray->m_min, 0);
}

TEST(Painter_ColorArray_Widget, MenuOffersTheGlobalRangeOnlyAfterACopy)
{
    ColorScaleManager::instance().defaultScales();
    ColorScaleManager::instance().reload();
    Painter_ColorArray_Widget bar;
    bar.m_colorArray = lockedRange(-2.5, 7.5);
    VelmoraAppData& app = VelmoraAppData::instance();
    // The global range belongs to the application object and survives a test. If it were already
    // set, the first menu would contain the extra entry.
    ASSERT_FALSE(app.m_globalColorRangeSet);

    QMenu before;
    bar.buildContextMenu(&before);
    QStringList expected{"Clear dead zones", "-", "Lock range...", "Unlock range", "-",
                         "Copy current range to global color range", "-", "Reload color scales...", "-"};
    // The scale names are asked from the manager, so the expectation follows whatever scales are
    // installed.
    for (const QString& name : ColorScaleManager::instance().scaleNames()) expected << name;
    EXPECT_EQ(actionTexts(before), expected);

    bar.buffer_copy_to_buffer();
    EXPECT_TRUE(app.m_globalColorRangeSet);
    // A menu is filled once, when it is built, so the effect of the copy is only seen in a new
    // one.
    QMenu after;
    bar.buildContextMenu(&after);
    // Index 5 puts the new entry behind the second separator and directly before the copy entry.
    expected.insert(5, "Lock range using global color range (-2.500000 - 7.500000)");
    EXPECT_EQ(actionTexts(after), expected);

    // Another bar takes the global range.
    Painter_ColorArray_Widget other;
    other.m_colorArray = std::make_shared<Painter_ColorArray>(100);
    other.buffer_copy_from_buffer();
    EXPECT_TRUE(other.m_colorArray->m_locked);
    EXPECT_EQ(other.m_colorArray->m_min, -2.5);
    EXPECT_EQ(other.m_colorArray->m_max, 7.5);

    // A scale entry copies that scale's colours and keeps the range.
    QSignalSpy modified(&bar, &Painter_ColorArray_Widget::colorsModified);
    QAction* grey = nullptr;
    for (QAction* a : after.actions())
        if (a->text() == "Default_Grey") grey = a;
    ASSERT_TRUE(grey);
    grey->trigger();
    EXPECT_EQ(bar.m_colorArray->colorCount(), 100);
    EXPECT_EQ(bar.m_colorArray->m_colors.front(), QColor(66, 66, 66));
    EXPECT_EQ(bar.m_colorArray->m_min, -2.5);
    EXPECT_EQ(modified.count(), 1);

    // Called other than from a menu entry it reports and changes nothing.
    Reports reports;
    // The slot looks for the menu entry that triggered it. A direct call has no sender at all, and
    // the button's click has one that is not a QAction, so neither leads to a scale.
    bar.handleColorScale();
    QPushButton notAnAction;
    QObject::connect(&notAnAction, SIGNAL(clicked()), &bar, SLOT(handleColorScale()));
    notAnAction.click();
    EXPECT_EQ(reports.messages(), (std::vector<std::string>{"", "action == 0"}));
    EXPECT_EQ(modified.count(), 1);
    // Clears the shared flag again, so that other tests start without a global range.
    app.m_globalColorRangeSet = false;
}

TEST(Painter_ColorArray_Widget, RangeDialogLocksOnOkOnly)
{
    Painter_ColorArray_Widget bar;
    bar.m_colorArray = std::make_shared<Painter_ColorArray>(100);
    // Cancel; then OK with a maximum that does not read, refused under its
    // label with the dialog kept and nothing locked; then OK with numbers,
    // taken at the nearer limit.
    Tarnwick::Test::ScriptedAskScope scope;
    bool keptOpen = false;
    QString keptText;
    for (bool ok : {false, true}) {
        // rangeLock blocks until its dialog closes, so the work is queued beforehand and runs
        // inside the dialog's own event loop. The locals captured by reference stay alive
        // meanwhile, because the test waits in that call.
        QTimer::singleShot(0, [&, ok] {
            auto* dialog = qobject_cast<WidgetDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            EXPECT_EQ(dialog->windowTitle(), "Color scale range");
            const auto edits = dialog->findChildren<QLineEdit*>();
            ASSERT_EQ(edits.size(), 2);
            EXPECT_EQ(edits[0]->text(), "100");
            // A number beyond the limits is not refused: -5e10 is taken as -999999999, and the
            // 2e10 typed further down as 999999999. Only the text that is no number keeps the
            // dialog open.
            edits[0]->setText("-5e10");
            edits[1]->setText("abc");
            if (!ok) return dialog->handleCancel();
            dialog->handleAccept();
            // Recorded here and examined after rangeLock returns, because by then the dialog has
            // closed.
            keptOpen = !dialog->m_accepted && dialog->isVisible();
            keptText = edits[1]->text();
            EXPECT_FALSE(bar.m_colorArray->m_locked);
            edits[1]->setText("2e10");
            dialog->handleAccept();
        });
        bar.rangeLock();
        EXPECT_EQ(bar.m_colorArray->m_locked, ok);
    }
    EXPECT_TRUE(keptOpen);
    EXPECT_EQ(keptText, "abc");
    ASSERT_EQ(scope.ask->said.size(), 1u);
    EXPECT_EQ(scope.ask->said[0].title, "Maximum");
    EXPECT_EQ(bar.m_colorArray->m_min, -999999999) << "clamped";
    EXPECT_EQ(bar.m_colorArray->m_max, 999999999) << "clamped";
}

TEST(Painter_ColorHistogram_Widget, KnownAnswerStatisticsAndBars)
{
    auto colors = twentyEntryColours();
    QLabel label;
    Painter_ColorHistogram_Widget histogram;
    histogram.m_colorArray = colors;
    histogram.m_label = &label;
    histogram.resize(300, 150);

    struct Case {
        int tenth, last;
        bool bars;
        const char* text;
    };
    for (bool log : {true, false}) {
        // Each entry counts with its centre. With 1 in entry 10 and 3 in entry 19 the mean is
        // (10.5 + 3 * 19.5) / 4 = 17.25 and the deviation sqrt((6.75^2 + 3 * 2.25^2) / 4) =
        // 3.89711, dividing by the count itself and not by one less. With 1 and 2 the mean is 16.5
        // and the deviation sqrt(18) = 4.24264, but the three counts are too few for bars. The
        // statistics are the same on the log and the linear axis.
        for (const Case& c : {Case{1, 3, true, "17.25 +/- 3.89711"}, Case{1, 2, false, "16.5 +/- 4.24264"}}) {
            SCOPED_TRACE(log);
            colors->m_histogram->set(10, c.tenth);
            colors->m_histogram->set(19, c.last);
            histogram.m_log = log;
            const int before = histogram.m_paintCount;
            const QImage image = histogram.grab().toImage();
            EXPECT_EQ(label.text(), c.text);
            EXPECT_EQ(histogram.m_paintCount - before, c.bars ? 1 : 0);
            // The bar of entry 19 in its own colour.
            const int x = static_cast<int>(histogram.width() - 14);
            bool coloured = false;
            // One matching pixel in the column is enough, since the bar's height differs between
            // the log and the linear axis.
            for (int y = 0; y < image.height(); ++y) coloured |= image.pixelColor(x, y) == colors->color(19, false);
            EXPECT_EQ(coloured, c.bars);
        }
    }

    // A constant field: all its values in one entry, no spread, whatever the
    // entry and the count (the mean of one value is that value exactly).
    for (int i = 0; i < 20; ++i) colors->m_histogram->set(i, i == 7 ? 1000 : 0);
    histogram.grab();
    EXPECT_EQ(label.text(), "7.5 +/- 0");
    // These ranges give entry centres that doubles mostly cannot hold exactly. Rounding could then
    // leave a tiny variance, which would show as a spread, or a negative one, whose square root is
    // not a number.
    for (const auto& [low, high] : std::vector<std::pair<double, double>>{{0, 200}, {-7.3, 123.9}, {95, 105.1}})
        for (const int entry : {0, 7, 13, 19})
            for (const int count : {1, 3, 1000, 7919}) {
                colors->m_min = low;
                colors->m_max = high;
                colors->computeScale();
                for (int i = 0; i < 20; ++i) colors->m_histogram->set(i, i == entry ? count : 0);
                histogram.grab();
                EXPECT_TRUE(label.text().endsWith(" +/- 0"))
                    << label.text().toStdString() << " range " << low << " " << high << " entry " << entry
                    << " count " << count;
            }
    colors->m_min = 0;
    colors->m_max = 20;
    colors->computeScale();
    for (int i = 0; i < 20; ++i) colors->m_histogram->set(i, 0);
    histogram.grab();
    // A total of zero must not be divided by; the label shows zeros instead.
    EXPECT_EQ(label.text(), "0 +/- 0") << "an empty histogram";
    colors->m_histogram->set(10, 1);

    // Too narrow: nothing drawn, the statistics still written.
    colors->m_histogram->set(19, 3);
    histogram.resize(20, 150);
    // Cleared so that the text found after the grab was written by that grab and not by an earlier
    // one.
    label.clear();
    const int before = histogram.m_paintCount;
    histogram.grab();
    EXPECT_EQ(histogram.m_paintCount, before);
    EXPECT_EQ(label.text(), "17.25 +/- 3.89711");
}

TEST(Painter_ColorHistogram_BoxWidget, LogLinearChoiceAndColourArray)
{
    Painter_ColorHistogram_BoxWidget box;
    EXPECT_TRUE(box.m_radLog->isChecked());
    EXPECT_TRUE(box.m_histogramWidget->m_log);
    // The box and its histogram share one label: the histogram writes the statistics into it and
    // the box lays it out.
    EXPECT_EQ(box.m_histogramWidget->m_label, box.m_label);
    EXPECT_EQ(box.m_radLog->font().pointSize(), QApplication::font().pointSize() - 1);
    EXPECT_EQ(box.m_label->font().pointSize(), QApplication::font().pointSize() + 1);
    // Clicking the linear button unchecks the log button, and the box passes the choice on to the
    // histogram.
    box.m_radLinear->click();
    EXPECT_FALSE(box.m_histogramWidget->m_log);
    auto colors = std::make_shared<Painter_ColorArray>(50);
    box.setColorArray(colors);
    EXPECT_EQ(box.m_histogramWidget->m_colorArray, colors);
}

// Drawing again leaves the layout alone: the statistics label changes only
// when its text does (a change asks for a new layout, and so for another
// paint of the plot and the histogram).
TEST(Painter_ColorHistogram_BoxWidget, RepaintAsksForNoNewLayout)
{
    auto colors = twentyEntryColours();
    colors->m_histogram->set(10, 1);
    colors->m_histogram->set(19, 3);
    Painter_ColorHistogram_BoxWidget box;
    box.setColorArray(colors);
    box.resize(300, 200);
    // repaint does nothing on a hidden widget, so the box has to be shown here, unlike in the
    // tests that use grab.
    box.show();
    Tarnwick::Test::PaintCount count;
    EXPECT_EQ(Tarnwick::Test::eventsOnceDrawn(count), 0);
    ASSERT_EQ(box.m_label->text(), "17.25 +/- 3.89711");
    const int layouts = count.m_layoutRequests;
    for (int i = 0; i < 3; ++i) box.m_histogramWidget->repaint();
    // A layout request is posted and not delivered at once, so the queue is emptied before the
    // count is compared.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(count.m_layoutRequests, layouts);
    EXPECT_EQ(Tarnwick::Test::eventsOnceDrawn(count), 0);
    EXPECT_EQ(box.m_label->text(), "17.25 +/- 3.89711");
}

// The colour bar offers only scales it can load: a scale file that cannot
// make a table (every row index reads as 1, as in the fuzzed file) is not
// listed, and every scale listed is chosen without a report, however often
// the list is reloaded and a scale chosen.
TEST(Painter_ColorArray_Widget, EveryScaleOfferedLoadsWithoutAReport)
{
    struct Case {
        const char* file;
        QByteArray bytes;
        const char* name;
        bool offered;
    };
    // "Flat" gives the same index to both rows and "One" has a single row, so neither spans a
    // table. "Pair", with two different indices, is the one that must be offered.
    const std::vector<Case> cases{
        {"colorscale-valid-listed-scale-all-indices-one-reports-on-every-choice.csv",
         QByteArray("\x01MyScal\ne1,d0,0,T\ncal\ne1,d0,0,T\n55,=500,255\n"), "\x01MyScal", false},
        {"Flat.csv", QByteArray("Flat\n1,1,2,3\n1,4,5,6\n"), "Flat", false},
        {"One.csv", QByteArray("One\n5,1,2,3\n"), "One", false},
        {"Pair.csv", QByteArray("Pair\n1,10,20,30\n2,40,50,60\n"), "Pair", true},
    };
    const std::string dir = ColorScaleManager::folder().text();
    for (const Case& c : cases) {
        // Each file is closed at the end of its pass, so its bytes are on disk before the first
        // reload reads the folder.
        QFile f(QString::fromStdString(dir + "/" + c.file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
    }
    Painter_ColorArray_Widget bar;
    bar.m_colorArray = std::make_shared<Painter_ColorArray>(100);
    Reports reports;
    for (int i = 0; i < 150; ++i) {
        QMenu menu;
        bar.buildContextMenu(&menu);
        for (QAction* a : menu.actions())
            if (a->text() == "Reload color scales...") a->trigger();
        // The first menu was built from the list before the reload, so the offered names are taken
        // from a second one.
        QMenu reloaded;
        bar.buildContextMenu(&reloaded);
        const QStringList texts = actionTexts(reloaded);
        for (const Case& c : cases) EXPECT_EQ(texts.contains(QString(c.name)), c.offered) << c.file;
        // Every scale offered: the entries after the reload entry's separator.
        const QList<QAction*> actions = reloaded.actions();
        // Adding 2 steps over the reload entry and the separator after it, so that only scales are
        // triggered.
        for (int k = texts.indexOf("Reload color scales...") + 2; k < actions.size(); ++k) actions[k]->trigger();
    }
    EXPECT_EQ(reports.messages(), std::vector<std::string>{});
    QMenu menu;
    bar.buildContextMenu(&menu);
    for (QAction* a : menu.actions())
        if (a->text() == "Pair") a->trigger();
    // The first entry takes the colour of the file's first row, which proves that the scale was
    // really loaded and not merely listed.
    EXPECT_EQ(bar.m_colorArray->color(0, false), QColor(10, 20, 30));
    // The files go first and the reload follows, so that the manager forgets these scales before
    // another test asks for its list.
    for (const Case& c : cases) QFile::remove(QString::fromStdString(dir + "/" + c.file));
    ColorScaleManager::instance().reload();
}
