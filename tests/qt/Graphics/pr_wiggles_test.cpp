/*
 * Renders small synthetic gathers through the wiggle painter and checks pixels together with the
 * layout the painter leaves behind. The base pass places the traces, stores m_screenColumn,
 * m_visible and m_displayed on them and keeps scales such as m_sy and m_oy in the painter; the
 * overlay pass then adds picks and highlights to that layout. A base pass must therefore come
 * before the overlay and before a test reads a position. Since the traces are shared through the
 * gather, a later pass changes flags left by an earlier one, and several tests depend on that
 * order.
 */
#include "qt/Graphics/pr_wiggles.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"

#include "tests/tools/testsupport.h"

#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::Reports;

namespace {

const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);

// A gather of `traces` traces of `samples` samples (start 0), sample j of
// trace i being f(i, j).
std::shared_ptr<Gather> makeGather(int traces, int samples, float dt, const std::function<float(int, int)>& f)
{
    auto g = Gather::create(nullptr, nullptr, 0.0f, dt, samples);
    for (int i = 0; i < traces; ++i) {
        Trace& t = *g->newTrace();
        for (int j = 0; j < samples; ++j) t.m_samples->m_data[j] = f(i, j);
        // The samples are written straight into the array, so prepareSamples has to follow; a test
        // that changes a sample later calls it again.
        t.prepareSamples();
    }
    return g;
}

void setHeader(Gather& g, const char* table, const char* column, const std::vector<double>& values)
{
    // One value per trace in trace order: value i goes to trace i, so the list must not be longer
    // than the gather.
    const int32_t slot = g.headerIndexAdd(table, column, 6);
    for (size_t i = 0; i < values.size(); ++i) g.getTrace(static_cast<int32_t>(i), false)->setHeader(slot, values[i]);
}

// A time-down viewport of the given size showing the world window exactly.
std::shared_ptr<Viewport2D> viewOf(int width, int height, double x0, double x1, double y0, double y1)
{
    auto v = std::make_shared<Viewport2D>();
    v->setScaleMethod(Viewport2D_Down);
    v->setBaseX(x0, x1);
    v->setBaseY(y0, y1);
    v->setSize(width, height);
    v->computeTransform();
    return v;
}

QImage blank(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(kWhite);
    return image;
}

QImage renderBase(PR_Wiggles& w, const std::shared_ptr<Viewport2D>& v, QSize size,
                  std::shared_ptr<Painter_ColorArray> colours = nullptr)
{
    QImage image = blank(size);
    QPainter painter(&image);
    w.pri_RenderBase(&painter, v, colours ? colours : std::make_shared<Painter_ColorArray>(100), 0);
    return image;
}

QImage renderOverlay(PR_Wiggles& w, const std::shared_ptr<Viewport2D>& v, QImage image)
{
    // The image comes in by value and QImage detaches when painted on, so the caller's base
    // picture stays unchanged for further overlays.
    QPainter painter(&image);
    w.pri_RenderOverlay(&painter, v, nullptr, 0);
    return image;
}

// Bounding box of the pixels of one colour inside a window.
QRect boxOf(const QImage& image, const QColor& colour, QRect window = QRect())
{
    // A null window stands for the whole image, and any other is cut to the image, so pixelColor
    // is not asked for a point outside. Without a match the result stays a null rectangle, which
    // the tests read as nothing drawn.
    if (window.isNull()) window = image.rect();
    window &= image.rect();
    QRect box;
    for (int y = window.top(); y <= window.bottom(); ++y)
        for (int x = window.left(); x <= window.right(); ++x)
            if (image.pixelColor(x, y) == colour) box |= QRect(x, y, 1, 1);
    return box;
}

}  // namespace

// ---- the gather as a user sees it ------------------------------------------------------

// 24 traces, 2 ms, 1000 samples, one positive wavelet per trace peaking at
// 200 + 20 i ms, picked there; drawn end to end through the image cache.
TEST(PR_Wiggles, LobesAndPicksOfAGatherLineUp)
{
    auto peak = [](int i) { return 200.0 + 20.0 * i; };
    auto gather = makeGather(24, 1000, 2.0f, [&](int i, int j) {
        // The lobe is a parabola reaching 20 ms to each side of the peak. For trace 0 the sample
        // at 200 ms gives 1, the one at 210 ms has u = 0.5 and gives 0.75, and from 220 ms on the
        // result is held at 0.
        const double u = (2.0 * j - peak(i)) / 20.0;
        return static_cast<float>(std::max(0.0, 1.0 - u * u));
    });
    std::vector<double> picks;
    for (int i = 0; i < 24; ++i) picks.push_back(peak(i));
    setHeader(*gather, "Trace", "Pick_User", picks);

    auto viewport = std::make_shared<Viewport2D>();
    viewport->setScaleMethod(Viewport2D_Down);
    auto colours = std::make_shared<Painter_ColorArray>(100);
    Painter_ImageWrapper cache(viewport, colours);
    auto wiggles = std::make_shared<PR_Wiggles>();
    wiggles->setGather(gather);
    wiggles->setPickEntry("Trace", "Pick_User", QColor(255, 0, 0), true, 9);
    cache.addBase(wiggles);
    cache.addOverlay(wiggles);
    // Fitting as a plot does it.
    cache.computeWorldBounds();
    viewport->m_boundsX->expand(3);
    viewport->m_boundsY->expand(2);
    viewport->setBaseX(viewport->m_boundsX->min, viewport->m_boundsX->max);
    viewport->setBaseY(viewport->m_boundsY->min, viewport->m_boundsY->max);
    viewport->setSize(1200, 800);
    ASSERT_TRUE(viewport->computeTransform());

    if (const char* dir = std::getenv("VELMORA_SAVE_DRAWINGS"))
        renderOverlay(*wiggles, viewport, cache.image()).save(QDir(dir).filePath("wiggles.png"));
    // Lobes of neighbouring traces touch at the default overlap; below one
    // trace spacing each lobe can be measured on its own.
    wiggles->m_overlap = 0.9f;
    // m_overlap was written directly, so the painter is marked as modified; the cache then draws
    // with the new overlap even if saving the drawing above has already filled it.
    wiggles->pri_SetModified(true);
    const QImage base = cache.image();
    const QImage shown = renderOverlay(*wiggles, viewport, base);

    EXPECT_EQ(wiggles->m_drawnCount, 24);
    for (int i = 0; i < 24; ++i) {
        const Trace& t = *gather->getTrace(i, false);
        const int x = t.m_screenColumn;
        // m_sy and m_oy hold the time scale of the latest base pass, so this is the row at which
        // the painter places the peak time.
        const int expected = static_cast<int>(peak(i) * wiggles->m_sy + wiggles->m_oy);
        // The rows where the black run right of the trace is widest.
        int widest = -1;
        std::vector<int> rows;
        for (int y = expected - 20; y <= expected + 20; ++y) {
            int run = 0;
            while (x + 1 + run < base.width() && base.pixelColor(x + 1 + run, y) == kBlack) ++run;
            // A wider run discards the rows collected so far and an equal one joins them: runs of
            // 3, 5, 5, 4 leave the two rows of 5, whose middle is taken as the peak. Starting at
            // -1 lets even a run of 0 enter, so rows is not empty when front and back are read.
            if (run > widest) rows.clear();
            if (run >= widest) {
                widest = run;
                rows.push_back(y);
            }
        }
        // Near the right edge the image cuts the lobe short, so the width asked for drops below 20
        // to what is left there.
        EXPECT_GT(widest, std::min(20, base.width() - x - 4)) << i;
        EXPECT_LE(std::abs((rows.front() + rows.back()) / 2 - expected), 1) << "trace " << i;
        const QRect circle = boxOf(shown, QColor(255, 0, 0), QRect(x - 15, expected - 15, 31, 31));
        ASSERT_FALSE(circle.isNull()) << i;
        EXPECT_LE(std::abs(circle.center().x() - x), 1) << i;
        EXPECT_LE(std::abs(circle.center().y() - expected), 1) << i;
    }
}

TEST(PR_Wiggles, ExcursionFollowsSpacingOverlapAndClip)
{
    struct Case {
        int traces, width;
        float overlap, clip;
        bool applyClip;
        int excursion;
    };
    // At a spacing of 1000 pixels 1.7 * 1000 is far past the limit of 200. At a spacing of 10 the
    // results 18 and 31 lie one above 1.7 * 10 with the clip and 3 * 10 without it, and at a
    // single pixel with a factor of 0.1 the excursion is still 2.
    for (const Case& c : {Case{1, 1000, 1.7f, 1.7f, true, 200}, Case{10, 100, 3.0f, 1.7f, true, 18},
                          Case{10, 100, 3.0f, 1.7f, false, 31}, Case{200, 100, 0.1f, 0.1f, true, 2}}) {
        auto gather = makeGather(c.traces, 50, 4.0f, [](int, int j) { return j == 20 ? 1.0f : 0.0f; });
        PR_Wiggles w;
        w.m_minSpacing = 1;
        w.m_overlap = c.overlap;
        w.m_clip = c.clip;
        w.m_applyClip = c.applyClip;
        w.setGather(gather);
        // 200 traces on 100 pixels: thinning leaves every second column.
        renderBase(w, viewOf(c.width, 100, -0.5, c.traces - 0.5, 0, 200), QSize(c.width, 100));
        EXPECT_EQ(w.m_maxExcursion, c.excursion) << c.traces << " " << c.overlap;
    }
}

// The wiggle line stops at the excursion, the fill follows the amplitude:
// overlap 3 and clip 1.7 at a spacing of 10 pixels give 18 and 30 pixels.
TEST(PR_Wiggles, FillsAreNotClippedButTheLineIs)
{
    struct Case {
        bool fill;
        float spike;
        int right, left;
    };
    // A negative spike reaches 18 pixels with or without the fill, because m_fillPositive leaves
    // that side to the line.
    for (const Case& c : {Case{false, 1.0f, 18, 0}, Case{true, 1.0f, 30, 0}, Case{false, -1.0f, 0, 18},
                          Case{true, -1.0f, 0, 18}}) {
        auto gather = makeGather(1, 50, 4.0f, [&](int, int j) { return j == 20 ? c.spike : 0.0f; });
        PR_Wiggles w;
        w.m_overlap = 3.0f;
        w.m_fillPositive = c.fill;
        w.setGather(gather);
        // A plot 10 pixels wide drawn into a wider image, its trace moved to
        // column 50.
        auto v = viewOf(10, 200, -0.5, 0.5, 0, 199);
        // Shifted only after viewOf has computed the transform: the spacing, and with it the
        // excursion, stays that of a 10 pixel plot while the wider image leaves room to see both
        // sides.
        v->m_ox = 50;
        const QImage image = renderBase(w, v, QSize(100, 200));
        const QRect box = boxOf(image, kBlack);
        EXPECT_NEAR(box.right() - 50, c.right, 1) << c.fill << " " << c.spike;
        EXPECT_NEAR(50 - box.left(), c.left, 1) << c.fill << " " << c.spike;
    }
}

TEST(PR_Wiggles, BothFillsDrawNoLineAndEveryLobeCloses)
{
    // Trace 0: a positive then a negative lobe. Trace 1: all 30,000 samples
    // positive, one lobe that closes only at the forced zero of the last
    // sample.
    auto gather = makeGather(2, 30000, 0.1f, [](int i, int j) {
        if (i == 1) return 1.0f;
        // At 300 rows for 2999.9 ms a row is about 10 ms, so samples 10000 to 11999 fill rows 100
        // to 119 and 14000 to 15999 rows 140 to 159; the rows 50, 110 and 150 checked below fall
        // on zero, positive and negative samples.
        if (j >= 10000 && j < 12000) return 1.0f;
        if (j >= 14000 && j < 16000) return -1.0f;
        return 0.0f;
    });
    PR_Wiggles w;
    w.m_fillNegative = true;
    // The traces are 100 pixels apart, so an overlap of 0.5 keeps each lobe within about 50 pixels
    // and off the other trace.
    w.m_overlap = 0.5f;
    w.setGather(gather);
    auto v = viewOf(200, 300, -0.5, 1.5, 0, 2999.9);
    const QImage image = renderBase(w, v, QSize(200, 300));
    const int x0 = gather->getTrace(0, false)->m_screenColumn;
    const int x1 = gather->getTrace(1, false)->m_screenColumn;
    EXPECT_EQ(image.pixelColor(x0, 50), kWhite) << "no line where the trace is zero";
    EXPECT_EQ(image.pixelColor(x0 + 10, 110), kBlack) << "positive lobe";
    EXPECT_EQ(image.pixelColor(x0 - 10, 150), QColor(255, 0, 0)) << "negative lobe";
    for (int row : {2, 150, 297}) EXPECT_EQ(image.pixelColor(x1 + 20, row), kBlack) << "long lobe, row " << row;

    // One fill only: the line shows where the trace is zero.
    w.m_fillNegative = false;
    EXPECT_EQ(renderBase(w, v, QSize(200, 300)).pixelColor(x0, 50), kBlack);
}

TEST(PR_Wiggles, LayoutThinsTracesAndSkipsHiddenOnes)
{
    // World x from a header: traces 0.2 apart at 10 pixels per unit are 2
    // pixels apart; trace 3 is killed, trace 4 not displayable, trace 5 out of
    // view.
    auto gather = makeGather(6, 20, 4.0f, [](int, int j) { return std::sin(j * 0.5f); });
    // At 10 pixels per unit these positions are columns 10, 12, 20, 30, 40 and 500, on an image
    // 101 pixels wide.
    setHeader(*gather, "Trace", "Offset", {1.0, 1.2, 2.0, 3.0, 4.0, 50.0});
    setHeader(*gather, "Trace", "Killed", {0, 0, 0, 1, 0, 0});
    gather->getTrace(4, false)->m_displayable = false;
    PR_Wiggles w;
    w.m_axisMode = 1;
    w.m_axisTable = "Trace";
    w.m_axisColumn = "Offset";
    w.m_minSpacing = 0;
    w.setGather(gather);
    auto v = viewOf(101, 50, 0, 10, 0, 80);
    renderBase(w, v, QSize(101, 50));
    // Drawing writes the spacing back after holding it to 1..100: 0 becomes 1 here and 500 becomes
    // 100 below.
    EXPECT_EQ(w.m_minSpacing, 1);
    struct Expect {
        bool inView, drawn;
    };
    const std::vector<Expect> expected = {{true, true},  {true, true},   {true, true},
                                          {false, false}, {false, false}, {false, false}};
    for (int i = 0; i < 6; ++i) {
        const Trace& t = *gather->getTrace(i, false);
        EXPECT_EQ(bool(t.m_visible), expected[i].inView) << i;
        EXPECT_EQ(t.m_displayed, expected[i].drawn) << i;
    }
    EXPECT_EQ(gather->getTrace(1, false)->m_screenColumn, 12);
    // A trace out of view still gets its display position, and the world bounds below reach out to
    // it.
    EXPECT_DOUBLE_EQ(gather->getTrace(5, false)->m_displayPosition, 50.0);

    w.m_minSpacing = 500;
    renderBase(w, v, QSize(101, 50));
    EXPECT_EQ(w.m_minSpacing, 100);
    w.m_minSpacing = 2;
    renderBase(w, v, QSize(101, 50));
    // The distance has to exceed the minimum: trace 1 at column 12 is exactly 2 from trace 0 and
    // drops out, while it stays visible because thinning affects only m_displayed.
    EXPECT_FALSE(gather->getTrace(1, false)->m_displayed) << "two pixels from a drawn trace";
    EXPECT_TRUE(gather->getTrace(1, false)->m_visible);
    EXPECT_EQ(w.m_drawnCount, 2);

    // World bounds: the shown traces only.
    auto x = std::make_shared<Bounds>();
    auto y = std::make_shared<Bounds>();
    w.pri_WorldBounds(x, y, 0);
    // The time range ends at 20 * 4 = 80, one interval after the last sample at 76.
    EXPECT_EQ((std::vector<double>{x->min, x->max, y->min, y->max}), (std::vector<double>{1, 50, 0, 80}));

    // An axis header the gather lacks: nothing placed, nothing drawn, no
    // world extent.
    w.m_axisColumn = "NoSuchHeader";
    // x still holds 1 to 50 from the call above, so a fresh one is needed to see that nothing is
    // added.
    x = std::make_shared<Bounds>();
    w.pri_WorldBounds(x, y, 0);
    EXPECT_FALSE(x->valid);
    EXPECT_EQ(renderBase(w, v, QSize(101, 50)), blank(QSize(101, 50)));
    EXPECT_FALSE(gather->getTrace(0, false)->m_displayed);
}

// ---- samples that do not draw plainly ------------------------------------------------------

TEST(PR_Wiggles, NonFiniteSamplesAndTheStretchMute)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    auto gather = makeGather(3, 40, 4.0f, [&](int i, int j) {
        if (i == 0) return j == 5 ? nan : j == 6 ? inf : j == 20 ? 2.0f : 0.0f;
        if (i == 1) return 0.0f;
        return j >= 10 && j < 30 ? 1.0f : 0.0f;
    });
    // Stretch values for the first 15 samples of trace 2 only.
    auto stretch = std::make_shared<Array_Float_1D>(15);
    stretch->fill(2.0f);
    gather->getTrace(2, false)->setArray("TraceStretch", stretch);

    PR_Wiggles w;
    w.m_stretchMute = true;
    w.setGather(gather);
    // One row per millisecond puts sample j at row 4 * j, and three traces on 300 pixels give the
    // spacing of 100 used in the scales below.
    auto v = viewOf(300, 160, -0.5, 2.5, 0, 159);
    Reports reports;
    const QImage image = renderBase(w, v, QSize(300, 160));
    EXPECT_TRUE(reports.lines().empty());

    // Scales from the finite samples: 1.7 * 100 / 2, and 1.7 * 100 / 1e-8
    // for the zero trace.
    EXPECT_FLOAT_EQ(gather->getTrace(0, false)->m_amplitudeScale, 85.0f);
    EXPECT_FLOAT_EQ(gather->getTrace(1, false)->m_amplitudeScale, 1.7e10f);
    EXPECT_TRUE(std::isnan(gather->getTrace(0, false)->getSamples()->m_data[5])) << "stored samples untouched";
    EXPECT_EQ(gather->getTrace(2, false)->m_arrays["TraceStretch"]->length, 15u) << "the stretch array is kept";

    const int x2 = gather->getTrace(2, false)->m_screenColumn;
    // Samples 10..14 are muted, 15..29 (beyond the stretch array) are not.
    EXPECT_EQ(image.pixelColor(x2 + 40, 12 * 4), kWhite);
    EXPECT_EQ(image.pixelColor(x2 + 40, 20 * 4), kBlack);
    // The zero trace is a straight line.
    const int x1 = gather->getTrace(1, false)->m_screenColumn;
    for (int row : {10, 80, 150}) EXPECT_EQ(image.pixelColor(x1, row), kBlack) << row;
}

// ---- colour density ------------------------------------------------------------------------------

TEST(PR_Wiggles, DensityColumnsTakeTheirSampleColours)
{
    auto gather = makeGather(4, 10, 10.0f, [](int i, int j) { return static_cast<float>(i * 10 + j) - 20.0f; });
    gather->getTrace(3, false)->m_samples->m_data[4] = std::numeric_limits<float>::quiet_NaN();
    gather->getTrace(3, false)->prepareSamples();
    PR_Wiggles w;
    w.m_densityDisplay = true;
    w.setGather(gather);

    auto colours = std::make_shared<Painter_ColorArray>(40);
    auto bounds = std::make_shared<Bounds>();
    w.pri_ColorBounds(bounds, 0);
    // The values run from -20 to 19 and the NaN is left out; the larger magnitude sets both ends.
    EXPECT_EQ((std::vector<double>{bounds->min, bounds->max}), (std::vector<double>{-20, 20}))
        << "symmetric about zero";
    colours->m_min = bounds->min;
    colours->m_max = bounds->max;
    colours->computeScale();

    // The window starts half a sample interval before the first sample, so each of the ten samples
    // gets a band of about ten rows centred on its time.
    auto v = viewOf(80, 100, -0.5, 3.5, -5, 95);
    const QImage image = renderBase(w, v, QSize(80, 100), colours);
    struct Case {
        int trace, sample;
        double value;
    };
    // The values follow i * 10 + j - 20, for example 1 * 10 + 5 - 20 = -5. The NaN sample is
    // expected in the colour the array itself returns for NaN.
    for (const Case& c : {Case{0, 0, -20}, Case{1, 5, -5}, Case{2, 9, 9}, Case{3, 4, std::nan("")}}) {
        const Trace& t = *gather->getTrace(c.trace, false);
        EXPECT_LT(t.m_columnLeft, t.m_columnRight);
        const int row = static_cast<int>(c.sample * 10 * w.m_sy + w.m_oy);
        EXPECT_EQ(image.pixelColor(t.m_screenColumn, row), colours->brush(c.value).color())
            << c.trace << " " << c.sample;
    }
    EXPECT_EQ(image.pixelColor(79, 50), kWhite) << "columns end two pixels before the edge";

    // The same through the painter's own rectangle fill (a clipped painter).
    QImage clipped = blank(QSize(80, 100));
    {
        QPainter painter(&clipped);
        // The clip covers the whole image and so hides nothing; it only changes how the rectangles
        // are filled. The inner block ends the painter before the image is compared.
        painter.setClipRect(clipped.rect());
        w.pri_RenderBase(&painter, v, colours, 0);
    }
    EXPECT_EQ(clipped, image);
}

// ---- picks, highlights and backgrounds ---------------------------------------------------------

TEST(PR_Wiggles, PickSeriesSymbolsAndShifts)
{
    auto gather = makeGather(4, 100, 2.0f, [](int, int) { return 0.0f; });
    setHeader(*gather, "Trace", "Pick_First", {50, -999.5, -998, -999999});
    setHeader(*gather, "Trace", "Pick_Other", {60, 60, 60, 60});
    PR_Wiggles w;
    w.setGather(gather);
    // 400 rows for -100 to 299 ms make one row per millisecond, so a time t lies at row t + 100.
    auto v = viewOf(400, 400, -0.5, 3.5, -100, 299);
    const QImage base = renderBase(w, v, QSize(400, 400));
    auto circles = [&](int size) {
        w.m_pickEntries.clear();
        w.setPickEntry("Trace", "Pick_First", QColor(255, 0, 0), true, size);
        return renderOverlay(w, v, base);
    };
    const QColor red(255, 0, 0);
    const int x0 = gather->getTrace(0, false)->m_screenColumn;
    const int x2 = gather->getTrace(2, false)->m_screenColumn;
    auto box = [&](const QImage& image, int x) { return boxOf(image, red, QRect(x - 40, 0, 81, 400)); };
    // Sizes are held to 5..25.
    EXPECT_EQ(box(circles(40), x0), box(circles(25), x0));
    EXPECT_EQ(box(circles(2), x0), box(circles(5), x0));
    EXPECT_LT(box(circles(6), x0).width(), box(circles(25), x0).width());
    // The pick at -998 would lie far above the image; the shift of 1100 moves it to 102 ms, row
    // 202.
    gather->getTrace(2, false)->m_timeShift = 1100.0f;
    const QImage seven = circles(7);
    EXPECT_NEAR(box(seven, x0).center().y(), 150, 1);
    EXPECT_TRUE(box(seven, gather->getTrace(1, false)->m_screenColumn).isNull()) << "-999.5 is no pick";
    EXPECT_NEAR(box(seven, x2).center().y(), 1100 - 998 + 100, 1) << "-998 is a pick";
    EXPECT_TRUE(box(seven, gather->getTrace(3, false)->m_screenColumn).isNull());

    // The trace time shift and the window shift move the symbol.
    setHeader(*gather, "Trace", "TimeWindow_TimeShift", {20, 0, 0, 0});
    gather->getTrace(0, false)->m_timeShift = 10.0f;
    // 50 + 20 + 10 = 80 ms, row 180. The base image is reused, so both shifts are applied in the
    // overlay pass.
    EXPECT_NEAR(box(circles(7), x0).center().y(), 180, 1);

    // A series not always shown needs an info entry of its name.
    w.m_pickEntries.clear();
    w.setPickEntry("Trace", "Pick_Other", QColor(0, 0, 255), false, 7);
    w.setPickEntry("Trace", "Pick_Missing", QColor(0, 0, 255), true, 7);
    // Neither series draws: Pick_Other waits for its info entry, and Pick_Missing is always shown
    // but has no header in this gather.
    EXPECT_EQ(renderOverlay(w, v, base), base);
    gather->setInfo("Pick_Other");
    EXPECT_FALSE(boxOf(renderOverlay(w, v, base), QColor(0, 0, 255)).isNull());
    w.setPickEntry("Trace", "Pick_Other", QColor(0, 255, 0), false, 9);
    ASSERT_EQ(w.m_pickEntries.size(), 2u) << "the existing series is changed";
    EXPECT_EQ(w.m_pickEntries[0]->size, 9);
}

TEST(PR_Wiggles, HighlightOfTheSelectedOrCurrentTrace)
{
    auto gather = makeGather(3, 20, 4.0f, [](int, int) { return 0.0f; });
    setHeader(*gather, "Shot", "ShotID", {7, 8, 7});
    setHeader(*gather, "Station", "StationID", {100, 100, 101});
    PR_Wiggles w;
    w.m_minSpacing = 100;  // only trace 0 survives thinning
    w.setGather(gather);
    auto v = viewOf(300, 40, -0.5, 2.5, 0, 80);
    const QImage base = renderBase(w, v, QSize(300, 40));
    ASSERT_FALSE(gather->getTrace(1, false)->m_displayed);
    const int x1 = gather->getTrace(1, false)->m_screenColumn;

    w.m_selectedShotID = 9;
    EXPECT_EQ(renderOverlay(w, v, base), base);
    EXPECT_EQ(gather->m_currentTrace, -9999);

    w.m_selectedShotID = 8;
    w.m_selectedStationID = 100;
    // Shot 8 and station 100 meet in trace 1 alone: trace 0 shares the station but not the shot.
    // The overlay pass itself sets the current trace and the drawn flag.
    const QImage selected = renderOverlay(w, v, base);
    EXPECT_EQ(gather->m_currentTrace, 1);
    EXPECT_TRUE(gather->getTrace(1, false)->m_displayed) << "the selected trace counts as drawn";
    // The highlight colour is read off the image and not assumed; had nothing been drawn it would
    // be white, and the box would not be the nine pixels around x1.
    const QRect column = boxOf(selected, selected.pixelColor(x1 + 2, 5));
    EXPECT_EQ(column, QRect(x1 - 4, 0, 9, 40));
    EXPECT_NE(selected.pixelColor(x1 + 2, 5), kWhite);

    w.m_highlightCurrent = true;
    // This pass resets the drawn flag the overlay just set on trace 1; otherwise that trace would
    // count as drawn and be highlighted as the current one.
    renderBase(w, v, QSize(300, 40));
    gather->m_currentTrace = 1;  // not drawn
    EXPECT_EQ(renderOverlay(w, v, base), base);
    gather->m_currentTrace = 0;
    const int x0 = gather->getTrace(0, false)->m_screenColumn;
    EXPECT_NE(renderOverlay(w, v, base).pixelColor(x0 + 3, 5), kWhite);
}

TEST(PR_Wiggles, BackgroundStripes)
{
    auto gather = makeGather(5, 20, 4.0f, [](int, int) { return 0.0f; });
    setHeader(*gather, "Station", "LineNumber", {5, 5, 7, 7, 5});
    setHeader(*gather, "Trace", "Branch", {1, 0, -2, 3, 4});
    PR_Wiggles w;
    w.m_alternateBackground = true;
    w.m_alternateColor = QColor(10, 10, 10);  // too dark: replaced
    w.setGather(gather);
    auto v = viewOf(500, 40, -0.5, 4.5, 0, 80);
    auto at = [&](const QImage& image, int i) {
        // Two pixels beside the trace, because the trace itself is a black line at zero amplitude.
        return image.pixelColor(gather->getTrace(i, false)->m_screenColumn + 2, 20);
    };
    const QColor cyan(100, 255, 255);
    const QImage alternating = renderBase(w, v, QSize(500, 40));
    // The colour changes at traces 2 and 4, where LineNumber goes from 5 to 7 and back.
    EXPECT_EQ((std::vector<QColor>{at(alternating, 0), at(alternating, 1), at(alternating, 2), at(alternating, 3),
                                   at(alternating, 4)}),
              (std::vector<QColor>{cyan, cyan, kWhite, kWhite, cyan}));

    w.m_branchBackground = true;  // takes precedence
    // Alternating stays switched on, yet trace 1 turns from cyan to white, which shows that
    // branches replace the stripes; branch values 0 and -2 get no colour.
    const QImage branches = renderBase(w, v, QSize(500, 40));
    EXPECT_EQ((std::vector<QColor>{at(branches, 0), at(branches, 1), at(branches, 2), at(branches, 3), at(branches, 4)}),
              (std::vector<QColor>{QColor(255, 200, 200), kWhite, kWhite, QColor(200, 200, 255),
                                   QColor(255, 200, 255)}));
}

TEST(PR_Wiggles, PicksOnlyModeDrawsNoTraces)
{
    auto gather = makeGather(3, 20, 4.0f, [](int, int j) { return j % 2 ? 1.0f : -1.0f; });
    setHeader(*gather, "Trace", "Offset", {100, 300, 200});
    setHeader(*gather, "Trace", "Pick_User", {10, -999999, 30});
    PR_Wiggles w;
    w.m_picksOnly = true;
    w.setPickEntry("Trace", "Pick_User", QColor(255, 0, 0), true, 7);
    w.setGather(gather);
    auto v = viewOf(300, 100, -0.5, 2.5, 0, 79);
    const QImage base = renderBase(w, v, QSize(300, 100));
    EXPECT_EQ(base, blank(QSize(300, 100)));
    EXPECT_FALSE(boxOf(renderOverlay(w, v, base), QColor(255, 0, 0)).isNull());

    struct Case {
        int mode;
        std::vector<double> x, y;
    };
    // Only traces with a pick count: trace 1 has none, so its offset of 300 is missing from the
    // range 100 to 200. Mode 0 places traces by index and leaves the time bounds unset, while mode
    // 1 takes them from the picks at 10 and 30.
    for (const Case& c : {Case{0, {0, 2}, {}}, Case{1, {100, 200}, {10, 30}}}) {
        w.m_axisMode = c.mode;
        w.m_axisTable = "Trace";
        w.m_axisColumn = "Offset";
        auto x = std::make_shared<Bounds>();
        auto y = std::make_shared<Bounds>();
        w.pri_WorldBounds(x, y, 0);
        EXPECT_EQ((std::vector<double>{x->min, x->max}), c.x) << c.mode;
        EXPECT_EQ(y->valid, !c.y.empty()) << c.mode;
        if (y->valid) {
            EXPECT_EQ((std::vector<double>{y->min, y->max}), c.y) << c.mode;
        }
    }
}

// Zoomed far into one sample, every conversion saturates: the sample's
// density rectangle still covers the whole column, and wiggles, fills,
// stripes and picks far off the screen draw without overflowing.
TEST(PR_Wiggles, ExtremeZoomSaturates)
{
    auto gather = makeGather(2, 20, 10.0f, [](int, int j) { return static_cast<float>(j) - 10.0f; });
    setHeader(*gather, "Trace", "Offset", {1e300, -1e300});
    setHeader(*gather, "Trace", "Pick_User", {100.0, 1e300});
    // Near 100 neighbouring doubles are about 1.4e-14 apart, so a window of 1e-12 is tiny but not
    // empty. Sixty rows for it make about 6e13 rows per ms, far past a 32-bit integer, and the
    // next sample is 10 ms away.
    auto v = viewOf(40, 60, -0.5, 1.5, 100.0, 100.0 + 1e-12);
    auto colours = std::make_shared<Painter_ColorArray>(40);
    colours->m_min = -10;
    colours->m_max = 10;
    colours->computeScale();

    PR_Wiggles density;
    density.m_densityDisplay = true;
    density.setGather(gather);
    const QImage image = renderBase(density, v, QSize(40, 60), colours);
    const Trace& t = *gather->getTrace(0, false);
    const QColor expected = colours->brush(0.0).color();  // sample 10 lies at 100 ms
    for (int row : {0, 30, 59}) EXPECT_EQ(image.pixelColor(t.m_screenColumn, row), expected) << row;

    PR_Wiggles wiggles;
    wiggles.m_fillNegative = true;
    wiggles.m_velocityBand = true;
    wiggles.m_bandFastVelocity = 1e-300;
    wiggles.setPickEntry("Trace", "Pick_User", QColor(255, 0, 0), true, 7);
    wiggles.setGather(gather);
    const QImage drawn = renderOverlay(wiggles, v, renderBase(wiggles, v, QSize(40, 60)));
    EXPECT_EQ(wiggles.m_drawnCount, 2);
    EXPECT_FALSE(boxOf(drawn, kBlack).isNull());
}
