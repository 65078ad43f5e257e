#include "qt/Database/histogram_boxwidget.h"

#include "data/Shared/array_velmora.h"
#include "tests/qt/Shared/paintcount_testing.h"
#include "tests/tools/screenshot_testing.h"

#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

using namespace Tarnwick;

namespace {

const QColor kBar(99, 177, 122);

std::shared_ptr<Array_I64_1D> counts(std::initializer_list<int64_t> values, uint64_t bins = 0)
{
    auto a = std::make_shared<Array_I64_1D>(std::max<uint64_t>(bins, values.size()));
    a->fill(0);
    int64_t k = 0;
    for (int64_t v : values) a->set(k++, v);
    return a;
}

// The first and last x of bar colour on the line y; (-1, -1) when none.
std::pair<int, int> barExtent(const QImage& image, int y)
{
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y) == kBar) {
            if (first < 0) first = x;
            last = x;
        }
    return {first, last};
}

// A plot of its own, with the summary label a box would give it.
struct Plot {
    Plot() { plot.m_summaryLabel = &label; }
    QImage paint(QSize size = QSize(700, 500))
    {
        plot.resize(size);
        return plot.grab().toImage();
    }
    QLabel label;
    Histogram_Widget plot;
};

}  // namespace

TEST(Histogram_Widget, RowsPercentagesAndSummaryOfTheCounts)
{
    QFontMetrics metrics(QFont("Courier", 12));
    const auto d = Histogram_Widget::compose(counts({3, 1}, 2), true, QSize(700, 500), metrics, 0.5, 1.0);
    ASSERT_TRUE(d.drawn);
    ASSERT_EQ(d.rows.size(), 10u);  // the array's length, zero bins included
    EXPECT_EQ(d.rows[0].bin, "0-1");
    EXPECT_EQ(d.rows[0].count, "3");
    EXPECT_EQ(d.rows[0].percent, "75.00");
    EXPECT_EQ(d.rows[1].bin, "1-2");
    EXPECT_EQ(d.rows[1].count, "1");
    EXPECT_EQ(d.rows[1].percent, "100.00");
    EXPECT_EQ(d.rows[9].bin, "9-10");
    EXPECT_EQ(d.summary, "Total picks = 4     Error = 0.75+/-0.433");
    EXPECT_EQ(d.bars.size(), 2u);

    const auto big = Histogram_Widget::compose(counts({1234567, 0}), true, QSize(700, 500), metrics, 0.5, 1.0);
    EXPECT_EQ(big.rows[0].count, "1,234,567");
    EXPECT_EQ(big.summary, "Total picks = 1,234,567     Error = 0.50+/-0.000");
}

TEST(Histogram_Widget, TickValuesOfBothScales)
{
    QFontMetrics metrics(QFont("Courier", 12));
    const auto values = [&](int64_t largest, bool logScale) {
        std::vector<int64_t> v;
        for (const auto& t : Histogram_Widget::compose(counts({largest}), logScale, QSize(700, 500), metrics, 0.5, 1.0).ticks)
            v.push_back(t.value);
        return v;
    };
    const std::vector<int64_t> logTicks = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000};
    EXPECT_EQ(values(10000, true), logTicks);
    const auto step = [&](int64_t largest) {
        const auto v = values(largest, false);
        return v.size() > 1 ? v[1] - v[0] : 0;
    };
    EXPECT_EQ(step(209), 10);
    EXPECT_EQ(step(210), 20);
    EXPECT_EQ(step(5000), 1000);
    EXPECT_EQ(values(30, false), (std::vector<int64_t>{0, 10, 20}));
}

TEST(Histogram_Widget, BarsOnLogAndLinearScales)
{
    Plot p;
    p.plot.m_counts = counts({3, 1}, 2);
    QSignalSpy painted(&p.plot, &Histogram_Widget::just_painted);
    const QImage log = p.paint();
    EXPECT_EQ(painted.count(), 1);
    EXPECT_EQ(p.label.text(), "Total picks = 4     Error = 0.75+/-0.433");
    const Histogram_Widget& plot = p.plot;
    EXPECT_EQ(plot.m_right, 690);
    const double h = double(plot.m_bottom - plot.m_top) / 10.0;
    const auto middle = [&](int k) { return int(k * h + plot.m_top + h / 2); };
    // The largest count reaches R; a count of 1 is 12 pixels long.
    EXPECT_EQ(barExtent(log, middle(0)), std::make_pair(plot.m_left, plot.m_right - 1));
    EXPECT_EQ(barExtent(log, middle(1)), std::make_pair(plot.m_left, plot.m_left + 11));
    EXPECT_EQ(barExtent(log, middle(2)), std::make_pair(-1, -1));

    p.plot.m_log = false;
    const QImage linear = p.paint();
    // The tick of 0 covers the first column of each bar.
    const int third = int((plot.m_right - plot.m_left) / 3.0 + plot.m_left);
    EXPECT_EQ(barExtent(linear, middle(0)), std::make_pair(plot.m_left + 1, plot.m_right - 1));
    EXPECT_EQ(barExtent(linear, middle(1)), std::make_pair(plot.m_left + 1, third - 1));
}

// The grab of a 700 x 500 plot against the layout the text measures give:
// B = "Error (ms)", W2 = "999,999,999", W3 = "Percent  " and the line height
// H of Courier 12 put the bars' left edge at L = B + W2 + W3, the top at
// T = H + 10 and the bottom at E = 500 - H - 10; counts (3, 1) over 10 bins.
TEST(Histogram_Widget, PixelsFollowTheMeasuredTextWidths)
{
    const QFontMetrics m(QFont("Courier", 12));
    const int B = m.horizontalAdvance("Error (ms)");
    const int W2 = m.horizontalAdvance("999,999,999");
    const int W3 = m.horizontalAdvance("Percent  ");
    const int H = m.height();
    const int L = B + W2 + W3, R = 690, T = H + 10, E = 500 - H - 10;
    const double h = (E - T) / 10.0;
    const QColor rowLine(111, 111, 11);

    Plot p;
    p.plot.m_counts = counts({3, 1}, 2);
    for (const bool logScale : {true, false}) {
        SCOPED_TRACE(logScale ? "log" : "linear");
        p.plot.m_log = logScale;
        const QImage image = p.paint();
        ASSERT_EQ(image.size(), QSize(700, 500));
        // Bar ends: log, F = L + 12 and G = (R - F) / log10(3); linear,
        // F = L and G = (R - L) / 3. A tick line covers the column at F.
        const double F = logScale ? L + 12 : L;
        const double G = logScale ? (R - F) / std::log10(3.0) : (R - L) / 3.0;
        const auto end = [&](double c) { return int((logScale ? std::log10(c) : c) * G + F); };
        const int first = logScale ? L : L + 1;
        const auto middle = [&](int k) { return int(k * h + T + h / 2); };
        EXPECT_EQ(barExtent(image, middle(0)), std::make_pair(first, end(3) - 1));
        EXPECT_EQ(barExtent(image, middle(1)), std::make_pair(first, end(1) - 1));
        for (int k = 2; k < 10; ++k) EXPECT_EQ(barExtent(image, middle(k)), std::make_pair(-1, -1)) << k;

        // Down the column L + 5: bar colour on the rows of bins 0 and 1,
        // y from int(k h + T) for int(h + 1) rows, but for the row lines
        // y = int(j h + T) drawn over them.
        std::vector<int> expectedRows, seenRows;
        for (int k = 0; k < 2; ++k)
            for (int y = int(k * h + T); y < int(k * h + T) + int(h + 1); ++y)
                if (y != int(k * h + T) && y != int((k + 1) * h + T) &&
                    (expectedRows.empty() || expectedRows.back() != y))
                    expectedRows.push_back(y);
        for (int y = 0; y < image.height(); ++y)
            if (image.pixelColor(L + 5, y) == kBar) seenRows.push_back(y);
        EXPECT_EQ(seenRows, expectedRows);
        // The row lines run from x = 0 to R; the column lines at B and
        // B + W2 from T to E.
        for (int j = 0; j <= 10; ++j) {
            EXPECT_EQ(image.pixelColor(1, int(j * h + T)), rowLine) << j;
            EXPECT_EQ(image.pixelColor(R, int(j * h + T)), rowLine) << j;
            EXPECT_NE(image.pixelColor(R + 2, int(j * h + T)), rowLine) << j;
        }
        for (int x : {B, B + W2}) {
            EXPECT_EQ(image.pixelColor(x, int(T + h / 2)), QColor(Qt::black)) << x;
            EXPECT_EQ(image.pixelColor(x, E - 1), QColor(Qt::black)) << x;
            EXPECT_NE(image.pixelColor(x, E + 3), QColor(Qt::black)) << x;
        }
    }
    EXPECT_EQ(p.label.text(), "Total picks = 4     Error = 0.75+/-0.433");
    Histogram_BoxWidget box(nullptr, true);
    box.setHistogram(counts({3, 1}, 2));
    Tarnwick::Test::screenshot(box, "error_histogram", 700, 540);
}

TEST(Histogram_Widget, DrawsAndEmitsNothingWithoutEnoughData)
{
    Plot blank;
    const QImage none = blank.paint();
    struct Case {
        const char* name;
        std::shared_ptr<Array_I64_1D> counts;
        QSize size;
    };
    const std::vector<Case> cases = {
        {"largest count 2", counts({2, 1}), QSize(700, 500)},
        {"all zero", counts({0, 0}), QSize(700, 500)},
        {"no bins", [] {
             auto a = counts({30});
             a->length = 0;
             return a;
         }(), QSize(700, 500)},
        {"rows below two pixels", counts({30, 1}, 200), QSize(700, 300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Plot p;
        p.label.setText("old");
        p.plot.m_counts = c.counts;
        QSignalSpy painted(&p.plot, &Histogram_Widget::just_painted);
        const QImage image = p.paint(c.size);
        EXPECT_EQ(painted.count(), 0);
        EXPECT_EQ(p.label.text(), "");
        EXPECT_TRUE(image.copy(0, 0, 700, 300) == none.copy(0, 0, 700, 300));
    }
}

TEST(Histogram_BoxWidget, LogAndLinearChoiceReachesThePlot)
{
    Histogram_BoxWidget box(nullptr, false);
    EXPECT_EQ(box.m_plot->m_summaryLabel, box.m_label);
    box.setHistogram(counts({5}));
    EXPECT_EQ(box.m_plot->m_counts->get(0), 5);
    box.m_radioLinear->click();
    EXPECT_FALSE(box.m_plot->m_log);
    box.m_radioLog->click();
    EXPECT_TRUE(box.m_plot->m_log);
}

// Drawing again leaves the layout alone: the summary label changes only when
// its text does (a change asks for a new layout, and so for another paint).
TEST(Histogram_BoxWidget, RepaintAsksForNoNewLayout)
{
    Histogram_BoxWidget box(nullptr, false);
    box.setHistogram(counts({30, 20, 10, 5}));
    box.resize(700, 500);
    box.show();
    Tarnwick::Test::PaintCount count;
    EXPECT_EQ(Tarnwick::Test::eventsOnceDrawn(count), 0);
    const QString summary = box.m_label->text();
    ASSERT_TRUE(summary.startsWith("Total picks = 65")) << summary.toStdString();
    const int layouts = count.m_layoutRequests;
    for (int i = 0; i < 3; ++i) box.m_plot->repaint();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(count.m_layoutRequests, layouts);
    EXPECT_EQ(Tarnwick::Test::eventsOnceDrawn(count), 0);
    EXPECT_EQ(box.m_label->text(), summary);
}

TEST(Histogram_BoxWidget, ButtonsAskTheWindow)
{
    for (bool withKill : {false, true}) {
        SCOPED_TRACE(withKill);
        Histogram_BoxWidget box(nullptr, withKill);
        EXPECT_TRUE(box.m_radioLog->isChecked());
        EXPECT_EQ(box.m_buttonKill != nullptr, withKill);
        EXPECT_EQ(box.findChildren<QPushButton*>().size(), withKill ? 2 : 1);
        QSignalSpy reload(&box, &Histogram_BoxWidget::request_reload);
        QSignalSpy kill(&box, &Histogram_BoxWidget::request_kill_picks);
        box.m_buttonReload->click();
        EXPECT_EQ(reload.count(), 1);
        EXPECT_EQ(kill.count(), 0);
        if (withKill) {
            box.m_buttonKill->click();
            EXPECT_EQ(kill.count(), 1);
            EXPECT_EQ(reload.count(), 1);
        }
    }
}
