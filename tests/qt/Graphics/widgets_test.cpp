/*
 * Drives the plotting widgets with small synthetic renderables, handlers and events, then reads
 * signals, members and grabbed pixels. The first tests work on one Painter_Widget through Surface,
 * whose log collects the calls of Fill and Counting so that their order can be compared. The later
 * ones cover axis strips, the scroll bar, the composite plot and screen capture; there prepare()
 * fits data first, because world coordinates mean nothing before a plot has a valid transform. The
 * capture tests replace the dialogs, and one also the clock, through static hooks that are reset
 * with null at their end.
 */
#include "qt/Graphics/widgets.h"

#include "qt/Graphics/colorwidgets.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_wiggles.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/velmora.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// A renderable of fixed world bounds that fills what it draws in one colour
// and logs its calls.
class Fill : public PRInterface {
public:
    // Keeps a plain pointer to the caller's log and does not own it, so the vector has to outlive
    // every call made on this object.
    Fill(std::vector<std::string>* log, QColor colour, double x0, double x1, double y0, double y1)
        : m_log(log), m_colour(colour), m_x0(x0), m_x1(x1), m_y0(y0), m_y1(y1)
    {
    }
    // Hands over both corners through update() and sets nothing itself. A renderable with m_x0
    // equal to m_x1 thus reports a single value, which is how the zero-width cases of the margin
    // test arise.
    void pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int) override
    {
        x->update(m_x0);
        x->update(m_x1);
        y->update(m_y0);
        y->update(m_y1);
    }
    void pri_ColorBounds(std::shared_ptr<Bounds>, int) override {}
    void pri_RenderBase(QPainter* p, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>,
                        int layer) override
    {
        m_log->push_back("base " + std::to_string(layer));
        // Marks only 10 x 10 pixels at the middle of the top edge, columns 100 to 109 on a device
        // 200 wide. A filled overlay covers it completely.
        p->fillRect(p->device()->width() / 2, 0, 10, 10, m_colour);
    }
    void pri_RenderOverlay(QPainter* p, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>,
                           int layer) override
    {
        // The call is logged before the fill is decided, so the order can be checked even for an
        // overlay that paints nothing.
        m_log->push_back("overlay " + std::to_string(layer));
        if (m_fillOverlay) p->fillRect(0, 0, p->device()->width(), p->device()->height(), m_colour);
    }
    bool m_fillOverlay = false;

private:
    std::vector<std::string>* m_log;
    QColor m_colour;
    double m_x0, m_x1, m_y0, m_y1;
};

// A handler that counts what it sees and asks for a repaint as told.
class Counting : public UIH {
public:
    Counting(std::vector<std::string>* log, bool repaint) : m_log(log), m_repaint(repaint) {}
    QString typeName() override { return "Counting"; }
    // Reads the event kind from m_data, which addUIH() points at the widget's shared event record;
    // calling this on an unregistered handler would have no record to read. The return value is
    // the request for a repaint.
    bool update() override
    {
        m_seen.push_back(m_data->Which);
        return m_repaint;
    }
    void reset() override { ++m_resets; }
    void paint(QPainter* p, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>) override
    {
        m_log->push_back("handler");
        if (m_fill.isValid()) p->fillRect(0, 0, p->device()->width(), p->device()->height(), m_fill);
    }
    std::vector<std::string>* m_log;
    bool m_repaint;
    std::vector<int> m_seen;
    int m_resets = 0;
    // A default QColor is not valid, so paint() only logs until a test assigns a colour here.
    QColor m_fill;
};

// Bundles a widget with the viewport and colour array it shares, so tests can read the state the
// widget changes. Fill and Counting hold the address of log, so a Surface must stay in place once
// they are created. log is declared last and is destroyed before the widget, so those objects must
// not write to it from a destructor.
struct Surface {
    Surface() : viewport(std::make_shared<Viewport2D>()), colors(std::make_shared<Painter_ColorArray>(100))
    {
        viewport->setScaleMethod(Viewport2D_Up);
        widget = std::make_unique<Painter_Widget>(nullptr, viewport, colors);
    }
    std::shared_ptr<Viewport2D> viewport;
    std::shared_ptr<Painter_ColorArray> colors;
    std::unique_ptr<Painter_Widget> widget;
    std::vector<std::string> log;
};

// Delivers the move synchronously: the handlers have run when this returns, while a repaint they
// asked for stays queued until processEvents().
void move(QWidget* w, QPoint p)
{
    QMouseEvent event(QEvent::MouseMove, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

}  // namespace

TEST(Painter_Widget, MoozFitsTheBaseDataWithMargins)
{
    struct Case {
        double x0, x1, y0, y1;
        double bx0, bx1, by0, by1;
    };
    // A range of 0..100 in x grows by 1.5 at each end and 0..10 in y by 0.1. A single x value has
    // no width to scale by, so it is opened up: 5 becomes 5 +- 0.00075, and 0 becomes +- 0.0001.
    for (const Case& c : {Case{0, 100, 0, 10, -1.5, 101.5, -0.1, 10.1}, Case{5, 5, 0, 10, 4.99925, 5.00075, -0.1, 10.1},
                          Case{0, 0, 0, 10, -0.0001, 0.0001, -0.1, 10.1}}) {
        Surface s;
        s.widget->resize(300, 200);
        s.widget->addRenderable(std::make_shared<Fill>(&s.log, Qt::red, c.x0, c.x1, c.y0, c.y1), 0);
        // Overlays do not count.
        s.widget->addOverlay(std::make_shared<Fill>(&s.log, Qt::red, -1000, 1000, -1000, 1000), 0);
        s.widget->mooz();
        EXPECT_NEAR(s.viewport->m_baseXMin, c.bx0, 1e-9) << c.x0;
        EXPECT_NEAR(s.viewport->m_baseXMax, c.bx1, 1e-9) << c.x1;
        EXPECT_NEAR(s.viewport->m_baseYMin, c.by0, 1e-9);
        EXPECT_NEAR(s.viewport->m_baseYMax, c.by1, 1e-9);
        EXPECT_TRUE(s.viewport->transformValid());
        // Qt holds back the resize event of a widget that is not shown, so the viewport must have
        // got this width from mooz() itself.
        EXPECT_EQ(s.viewport->m_width, 300);
    }
}

TEST(Painter_Widget, InputReachesHandlersOnlyWithAValidTransform)
{
    Surface s;
    auto first = std::make_shared<Counting>(&s.log, false);
    auto second = std::make_shared<Counting>(&s.log, true);
    s.widget->addUIH(first);
    s.widget->addUIH(second);
    s.widget->addUIH(nullptr);
    // The null handler is dropped on adding, so the dispatch loops need not expect one in the
    // list.
    EXPECT_EQ(s.widget->m_uihs.size(), 2u);
    EXPECT_EQ(first->m_data, s.widget->m_uid);

    move(s.widget.get(), QPoint(3, 3));
    EXPECT_TRUE(first->m_seen.empty()) << "before the first mooz or resize";

    // Only overlays: no data to fit, the transform stays not valid.
    s.widget->addOverlay(std::make_shared<Fill>(&s.log, Qt::red, 0, 1, 0, 1), 0);
    s.widget->m_trace = true;
    testing::internal::CaptureStdout();
    s.widget->mooz();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Painter_Widget::mooz() invalid bounds\n");
    // Handlers are reset even when the fit fails for lack of bounds.
    EXPECT_EQ(first->m_resets, 1);
    move(s.widget.get(), QPoint(3, 3));
    EXPECT_TRUE(first->m_seen.empty());

    s.widget->addRenderable(std::make_shared<Fill>(&s.log, Qt::red, 0, 100, 0, 10), 0);
    s.widget->resize(200, 100);
    s.widget->show();
    s.widget->mooz();
    // Lets the paints caused by show() and mooz() finish before the spy is connected; otherwise
    // they would be counted with the one under test.
    QApplication::processEvents();
    QSignalSpy painted(s.widget.get(), &Painter_Widget::justPainted);
    first->m_seen.clear();
    second->m_seen.clear();
    move(s.widget.get(), QPoint(100, 50));
    EXPECT_EQ(first->m_seen, std::vector<int>{UID::MouseMoved});
    // The first handler returned false and the second still got the event, so a handler's answer
    // does not stop the dispatch.
    EXPECT_EQ(second->m_seen, std::vector<int>{UID::MouseMoved});
    EXPECT_NEAR(s.widget->m_uid->WorldX, s.viewport->screenToWorldX(100), 1e-12);
    QApplication::processEvents();
    EXPECT_EQ(painted.count(), 1) << "one repaint for the handler that asked";

    second->m_repaint = false;
    move(s.widget.get(), QPoint(101, 50));
    QApplication::processEvents();
    // Now neither handler asks for a repaint, so the same kind of move leaves the count at 1.
    EXPECT_EQ(painted.count(), 1);
}

TEST(Painter_Widget, PaintsInTheFixedOrder)
{
    Surface s;
    s.widget->resize(200, 100);
    auto base = std::make_shared<Fill>(&s.log, QColor(255, 0, 0), 0, 100, 0, 10);
    auto overlay = std::make_shared<Fill>(&s.log, QColor(0, 255, 0), 0, 1, 0, 1);
    overlay->m_fillOverlay = true;
    auto handler = std::make_shared<Counting>(&s.log, false);
    // Different layer numbers let the log tell the passes apart. A renderable gets only the base
    // pass and an overlay only the overlay pass, so neither \"overlay 3\" nor \"base 7\" may
    // appear.
    s.widget->addRenderable(base, 3);
    s.widget->addOverlay(overlay, 7);
    s.widget->addUIH(handler);
    s.widget->m_drawFrame = true;
    s.widget->mooz();
    QSignalSpy painted(s.widget.get(), &Painter_Widget::justPainted);
    // The slot runs directly inside the emission, so its entry lands in the shared log exactly
    // where the signal was sent, after the handlers.
    QObject::connect(s.widget.get(), &Painter_Widget::justPainted, [&](Painter_Widget* w) {
        EXPECT_EQ(w, s.widget.get());
        s.log.push_back("justPainted");
    });

    QImage image = s.widget->grab().toImage();
    EXPECT_EQ(s.log, (std::vector<std::string>{"base 3", "overlay 7", "handler", "justPainted"}));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(0, 0, 0)) << "the frame over the overlay";
    EXPECT_EQ(image.pixelColor(50, 50), QColor(0, 255, 0));

    // The cached base is not drawn again; the watermark lies over the
    // handler's drawing, its right end 2 pixels from the edge.
    s.log.clear();
    handler->m_fill = QColor(0, 0, 255);
    image = s.widget->grab().toImage();
    EXPECT_EQ(s.log, (std::vector<std::string>{"overlay 7", "handler", "justPainted"}));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(0, 0, 255)) << "handlers draw over the frame";
    // Collects the bounding box of everything that is not the handler's blue, which leaves the
    // watermark text. Its right end must fall in columns 195 to 198 of 200, because the last glyph
    // need not fill its cell.
    QRect grey;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != QColor(0, 0, 255)) grey |= QRect(x, y, 1, 1);
    ASSERT_FALSE(grey.isNull());
    EXPECT_GE(grey.right(), 200 - 2 - 3);
    EXPECT_LE(grey.right(), 200 - 2);
    EXPECT_LE(grey.bottom(), 100 - 2 + 2);

    s.widget->m_watermark.clear();
    image = s.widget->grab().toImage();
    for (int x = 100; x < 200; ++x) EXPECT_EQ(image.pixelColor(x, 95), QColor(0, 0, 255));
    // One signal for each of the three grabs so far, whether the base was drawn anew or taken from
    // the cache.
    EXPECT_EQ(painted.count(), 3);

    // Cleared lists draw nothing of theirs.
    s.log.clear();
    s.widget->clearOverlays();
    s.widget->clearUIHs();
    s.widget->clearRenderables();
    s.widget->grab();
    EXPECT_EQ(s.log, std::vector<std::string>{"justPainted"});
}

TEST(Painter_Widget, ResizeKeepsTheViewportAtLeastFiveByFive)
{
    Surface s;
    s.widget->show();
    s.widget->resize(3, 3);
    // The resize to 3 x 3 is handled by now; the viewport stops at 5 in each direction although
    // the widget is smaller.
    QApplication::processEvents();
    EXPECT_EQ(s.viewport->m_width, 5);
    EXPECT_EQ(s.viewport->m_height, 5);
}

TEST(Painter_Widget, LockedAxisSurvivesMooz)
{
    Surface s;
    s.widget->resize(200, 100);
    // Locked before any data exists. The fit still works out a y range from 0..10, but the view
    // has to stay on 2..4.
    s.viewport->lockY(2, 4);
    s.widget->addRenderable(std::make_shared<Fill>(&s.log, Qt::red, 0, 100, 0, 10), 0);
    s.widget->mooz();
    EXPECT_NEAR(s.viewport->viewYMin(), 2, 1e-9);
    EXPECT_NEAR(s.viewport->viewYMax(), 4, 1e-9);
}

TEST(Painter_Widget, EnteringGivesFocusAndTheLaterRequestOnlyWhileInside)
{
    Surface s;
    s.widget->resize(100, 100);
    s.widget->show();
    // A widget can report focus only in an active window, so the window is activated before the
    // enter event is sent.
    s.widget->activateWindow();
    QApplication::processEvents();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(s.widget.get(), &enter);
    EXPECT_TRUE(s.widget->m_mouseInside);
    EXPECT_TRUE(s.widget->hasFocus());

    // Takes the focus away while the mouse is still inside, so the delayed request has something
    // to restore. After the leave event the same request must do nothing.
    s.widget->clearFocus();
    s.widget->handleSingleShot();
    EXPECT_TRUE(s.widget->hasFocus());

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(s.widget.get(), &leave);
    s.widget->clearFocus();
    s.widget->handleSingleShot();
    EXPECT_FALSE(s.widget->hasFocus());
}

TEST(Painter_Widget, PaintHandsTheColourArrayToTheHistogramBox)
{
    Surface s;
    Painter_ColorHistogram_BoxWidget box;
    s.widget->m_histogramBox = &box;
    s.widget->resize(100, 100);
    // A single paint is the trigger; the box receives the array and passes the same object on to
    // its inner histogram widget.
    s.widget->grab();
    EXPECT_EQ(box.m_colorArray, s.colors);
    EXPECT_EQ(box.m_histogramWidget->m_colorArray, s.colors);
}

TEST(Painter_Widget, AGatherAsTheUserSeesIt)
{
    // 24 traces, one wavelet each, arriving later with every trace.
    auto gather = Gather::create(nullptr, nullptr, 0.0f, 2.0f, 500);
    for (int i = 0; i < 24; ++i) {
        Trace& t = *gather->newTrace();
        for (int j = 0; j < 500; ++j) {
            // The wavelet peaks where 2j equals 150 + 25i: at sample 75 on the first trace and
            // between samples 362 and 363 on the last, so all peaks lie within the 500 samples.
            const double u = (2.0 * j - (150.0 + 25.0 * i)) / 12.0;
            t.m_samples->m_data[j] = static_cast<float>(std::exp(-u * u) * std::cos(u * 2.0));
        }
        t.prepareSamples();
    }
    auto viewport = std::make_shared<Viewport2D>();
    viewport->setScaleMethod(Viewport2D_Down);
    auto colors = std::make_shared<Painter_ColorArray>(100);
    Painter_Widget surface(nullptr, viewport, colors);
    auto wiggles = std::make_shared<PR_Wiggles>();
    wiggles->setGather(gather);
    surface.addRenderable(wiggles, 0);
    surface.addOverlay(wiggles, 0);
    surface.m_drawFrame = true;
    surface.resize(900, 600);
    surface.show();
    QApplication::processEvents();
    surface.mooz();
    ASSERT_TRUE(viewport->transformValid());
    const QImage image = surface.grab().toImage();
    EXPECT_EQ(wiggles->m_drawnCount, 24);
    // Ink in the left and the right half: all traces are on screen.
    int leftInk = 0, rightInk = 0;
    // Leaves out the frame's side columns and the bottom 50 rows with the watermark. Row 0 can add
    // at most 449 pixels of the frame to either half, too few to reach 1000 without the wiggles.
    for (int y = 0; y < 550; ++y)
        for (int x = 1; x < 899; ++x)
            if (image.pixelColor(x, y) == QColor(0, 0, 0)) (x < 450 ? leftInk : rightInk)++;
    EXPECT_GT(leftInk, 1000);
    EXPECT_GT(rightInk, 1000);
    // The picture is written only when the environment names a folder, so a normal run leaves
    // nothing behind.
    if (const char* dir = std::getenv("VELMORA_SHOT_DIR")) image.save(QString(dir) + "/f70-plot.png");
}

// ============================================================================
// Axis strips, scroll bars, composite plot, screen capture
// ============================================================================

#include "qt/Graphics/courierheighttable.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/tools_path.h"
#include "qt/Shared/tools_qt.h"

#include "data/Shared/utilities.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/tools/setup_saves.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <functional>

#include <sys/stat.h>

namespace {

// A valid viewport of the given size showing exactly x0..x1 by y0..y1, y up.
std::shared_ptr<Viewport2D> shownWindow(int width, int height, double x0, double x1, double y0, double y1)
{
    auto v = std::make_shared<Viewport2D>();
    v->setScaleMethod(Viewport2D_Up);
    v->setBaseX(x0, x1);
    v->setBaseY(y0, y1);
    v->setSize(width, height);
    // Computed last, because the transform depends on the scale method, both ranges and the size
    // set above.
    v->computeTransform();
    return v;
}

// Keeps the order in which the labels were drawn. The tests rely on it: the cursor's label is
// drawn first and is therefore at the front.
std::vector<QString> texts(const std::vector<std::pair<int, QString>>& labels)
{
    std::vector<QString> out;
    for (const auto& l : labels) out.push_back(l.second);
    return out;
}

// Paints one horizontal strip of the given width over x 0..1000.
void paintStrip(Painter_HorizontalWidget& strip, int width)
{
    strip.resize(width, 40);
    QImage image(width, 40, QImage::Format_ARGB32_Premultiplied);
    // render() paints without a window on screen. The image is thrown away; what counts is that
    // the axis painter fills m_drawnLabels on the way.
    strip.render(&image);
}

// A renderable with fixed world bounds that fills its window.
class Block : public PRInterface {
public:
    Block(double x0, double x1, double y0, double y1) : m_x0(x0), m_x1(x1), m_y0(y0), m_y1(y1) {}
    void pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int) override
    {
        x->update(m_x0);
        x->update(m_x1);
        y->update(m_y0);
        y->update(m_y1);
    }
    void pri_ColorBounds(std::shared_ptr<Bounds>, int) override {}
    void pri_RenderBase(QPainter* p, std::shared_ptr<Viewport2D> v, std::shared_ptr<Painter_ColorArray>, int) override
    {
        // With y upward the larger value m_y1 lies on the smaller row, so it gives the top corner
        // of the rectangle.
        p->fillRect(QRect(QPoint(v->worldToScreenX(m_x0), v->worldToScreenY(m_y1)),
                          QPoint(v->worldToScreenX(m_x1), v->worldToScreenY(m_y0))),
                    QColor(120, 180, 120));
    }
    void pri_RenderOverlay(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override {}
    double m_x0, m_x1, m_y0, m_y1;
};

// A composite of 500 x 400 laid out with `data` fitted.
void prepare(Painter_CompositeWidget& plot, double x0 = 0, double x1 = 100, double y0 = 0, double y1 = 50)
{
    plot.addRenderable(std::make_shared<Block>(x0, x1, y0, y1), 0);
    plot.resize(500, 400);
    // The layout comes before mooz(), since the fit takes the size the plot has at that moment.
    plot.placeWidgets();
    plot.refresh();
    plot.mooz();
    plot.refresh();
}

// Runs the whole chain before it returns, from the plot through the messenger to the other plots,
// so results can be checked without processing events.
void sendMove(QWidget* w, QPoint at)
{
    QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

}  // namespace

TEST(AxisStrips, HorizontalTicksLabelsAndCursor)
{
    auto v = shownWindow(600, 300, 0, 1000, 0, 1);
    // The expected labels below are built with this step of 50. Checking it first makes a changed
    // tick rule fail here and not in the label lists.
    ASSERT_EQ(Tools_Qt::axisMajorTick(20, 1000), 50);
    Painter_HorizontalWidget strip(nullptr, v);
    auto phi = std::make_shared<HorizontalAxisPHI>();
    strip.addRenderable(phi);
    strip.addRenderable(nullptr);
    EXPECT_EQ(strip.m_painters.size(), 1u);

    // Wide enough for every label: ticks from 0 up to 1000 (those below 0,
    // outside the strip, have none).
    auto wide = shownWindow(6000, 300, 0, 1000, 0, 1);
    Painter_HorizontalWidget roomy(nullptr, wide);
    auto all = std::make_shared<HorizontalAxisPHI>();
    roomy.addRenderable(all);
    paintStrip(roomy, 6000);
    std::vector<QString> expected;
    for (int t = 0; t <= 1000; t += 50) expected.push_back(QString::number(t));
    EXPECT_EQ(texts(all->m_drawnLabels), expected);
    // The labels of the ends stay whole inside the strip.
    const QFontMetrics font(all->m_font);
    // The first value of a label is its left edge. Centred on its tick, \"0\" would begin left of
    // the strip and \"1000\" would end beyond it, so both are moved inwards until they fit.
    for (const auto& [x, text] : all->m_drawnLabels) {
        if (text == "0") EXPECT_EQ(x, 0);
        if (text == "1000") EXPECT_EQ(x, 6000 - font.size(Qt::TextSingleLine, text).width());
    }

    // On 600 pixels labels stay at least 10 pixels apart, so some are left out.
    paintStrip(strip, 600);
    ASSERT_GE(phi->m_drawnLabels.size(), 2u);
    EXPECT_LT(phi->m_drawnLabels.size(), expected.size());
    const QFontMetrics metrics(phi->m_font);
    for (size_t i = 1; i < phi->m_drawnLabels.size(); ++i) {
        const auto& before = phi->m_drawnLabels[i - 1];
        EXPECT_GT(phi->m_drawnLabels[i].first - before.first, 10);
    }

    // The cursor label wins over the tick labels beside it.
    // (6 pixels a unit: the label of 500 starts 6 pixels left of the cursor's.)
    all->m_cursorValue = 501;
    paintStrip(roomy, 6000);
    ASSERT_FALSE(all->m_drawnLabels.empty());
    EXPECT_EQ(all->m_drawnLabels.front().second, "501");
    const std::vector<QString> withCursor = texts(all->m_drawnLabels);
    EXPECT_EQ(std::count(withCursor.begin(), withCursor.end(), "500"), 0);
    // At 6 pixels a unit the tick of 550 is 294 pixels from the cursor at 501, far enough to keep
    // its label.
    EXPECT_EQ(std::count(withCursor.begin(), withCursor.end(), "550"), 1);

    // Longitude: tick labels in degrees, the cursor label a plain number.
    roomy.m_title = "Longitude";
    paintStrip(roomy, 6000);
    EXPECT_EQ(all->m_drawnLabels.front().second, "501");
    const std::vector<QString> dms = texts(all->m_drawnLabels);
    EXPECT_EQ(std::count(dms.begin(), dms.end(), QString::fromStdString(degrees_to_dms_text(550))), 1);
    EXPECT_EQ(std::count(dms.begin(), dms.end(), "550"), 0);

    // Without a valid transform only background and title are drawn.
    wide->m_valid = false;
    // Emptied by hand, so that labels left from the paint before cannot be taken for new ones.
    all->m_drawnLabels.clear();
    paintStrip(roomy, 6000);
    EXPECT_TRUE(all->m_drawnLabels.empty());
}

TEST(AxisStrips, VerticalLabelsAvoidTheCursor)
{
    auto v = shownWindow(300, 2000, 0, 1, 0, 100);
    Painter_VerticalWidget strip(nullptr, v);
    auto pvi = std::make_shared<VerticalAxisPVI>();
    strip.addRenderable(pvi);
    strip.resize(50, 2000);
    QImage image(50, 2000, QImage::Format_ARGB32_Premultiplied);
    strip.render(&image);
    // axisMajorTick(8, 100) is 20: ticks from -40, labels from 0 (inside the
    // strip) to 100.
    EXPECT_EQ(texts(pvi->m_drawnLabels), (std::vector<QString>{"0", "20", "40", "60", "80", "100"}));
    // The labels of the ends stay whole inside the strip: centred no nearer
    // the end than half their length.
    const QFontMetrics font(pvi->m_font);
    // Here the first value is the centre of the rotated text, unlike the left edge kept by the
    // horizontal strip. The end labels are therefore shifted by half their length.
    for (const auto& [centre, text] : pvi->m_drawnLabels) {
        const int half = font.size(Qt::TextSingleLine, text).width() / 2;
        if (text == "0") EXPECT_EQ(centre, 2000 - half);
        if (text == "100") EXPECT_EQ(centre, half);
    }
    // 20 pixels a unit: the label of 40 overlaps the cursor's.
    pvi->m_cursorValue = 40.5;
    strip.render(&image);
    const std::vector<QString> shown = texts(pvi->m_drawnLabels);
    EXPECT_EQ(shown.front(), Tools_Qt::numberText(40.5, 100));
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "40"), 0);
    // 40 is only 10 pixels from the cursor at 40.5 and gives way, while 60 is 390 pixels off and
    // stays.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "60"), 1);
}

TEST(AxisStrips, DragsAskForZoomOrUnzoom)
{
    auto v = shownWindow(300, 300, 0, 300, 0, 300);
    Painter_VerticalWidget vertical(nullptr, v);
    vertical.resize(50, 300);
    QSignalSpy zoom(&vertical, &Painter_VerticalWidget::zoom);
    QSignalSpy unzoom(&vertical, &Painter_VerticalWidget::unzoom);
    // The move event carries the pressed left button, which tells a drag from a hover.
    auto drag = [](QWidget* w, QPoint a, QPoint b) {
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, a);
        QMouseEvent move(QEvent::MouseMove, b, w->mapToGlobal(b), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &move);
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, b);
    };
    // The limit lies between these two drags: 4 pixels count as a click and ask for unzoom, 5
    // pixels ask for a zoom.
    drag(&vertical, {10, 100}, {10, 104});
    EXPECT_EQ(unzoom.count(), 1);
    EXPECT_EQ(zoom.count(), 0);
    drag(&vertical, {10, 100}, {10, 105});
    ASSERT_EQ(zoom.count(), 1);
    // The vertical strip sends the values in the order of the drag. With y upward row 100 is the
    // larger one, so a receiver has to sort them.
    EXPECT_DOUBLE_EQ(zoom.at(0).at(0).toDouble(), v->screenToWorldY(100));
    EXPECT_DOUBLE_EQ(zoom.at(0).at(1).toDouble(), v->screenToWorldY(105));

    // The horizontal strip ignores presses and the wheel unless drag zoom is on.
    Painter_HorizontalWidget horizontal(nullptr, v);
    horizontal.resize(300, 40);
    QSignalSpy hZoom(&horizontal, &Painter_HorizontalWidget::zoom);
    QSignalSpy hUnzoom(&horizontal, &Painter_HorizontalWidget::unzoom);
    drag(&horizontal, {100, 10}, {200, 10});
    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&horizontal, &wheel);
    EXPECT_EQ(hZoom.count() + hUnzoom.count(), 0);
    horizontal.m_dragZoom = true;
    drag(&horizontal, {200, 10}, {100, 10});
    ASSERT_EQ(hZoom.count(), 1);
    // Dragged from 200 back to 100, yet the smaller value comes first: the horizontal strip does
    // sort its range.
    EXPECT_DOUBLE_EQ(hZoom.at(0).at(0).toDouble(), v->screenToWorldX(100));
    EXPECT_DOUBLE_EQ(hZoom.at(0).at(1).toDouble(), v->screenToWorldX(200));
    QApplication::sendEvent(&horizontal, &wheel);
    ASSERT_EQ(hZoom.count(), 2);
    // One wheel notch moves the range 0..300 by 15, a twentieth of its width, and keeps the width.
    EXPECT_DOUBLE_EQ(hZoom.at(1).at(0).toDouble(), 15);
    EXPECT_DOUBLE_EQ(hZoom.at(1).at(1).toDouble(), 315);
}

TEST(ScrollBarHorizontal, FollowsTheViewAndScrollsIt)
{
    struct Case {
        double v0, v1;
        bool enabled;
        int page, value;
    };
    // The bar counts in 10000 steps. A view of 20..30 on data 0..100 is a tenth, so the page is
    // 1000; it can travel 100 - 10 = 90, so its place is 20 / 90 * 10000 = 2222. A view of all the
    // data leaves nothing to scroll and disables the bar.
    const Case cases[] = {
        {20, 30, true, 1000, 2222},
        {0, 100, false, 10000, 0},
        {-10, 0, true, 1000, 0},  // moved inside the data
    };
    for (const Case& c : cases) {
        auto v = shownWindow(300, 300, c.v0, c.v1, 0, 1);
        v->m_boundsX->valid = true;
        v->m_boundsX->min = 0;
        v->m_boundsX->max = 100;
        ScrollBar_Horizontal bar(nullptr);
        bar.syncToViewport(v);
        EXPECT_EQ(bar.isEnabled(), c.enabled) << c.v0;
        EXPECT_EQ(bar.pageStep(), c.page) << c.v0;
        EXPECT_EQ(bar.value(), c.value) << c.v0;
        if (c.v0 == 20) {
            // One step of the bar is 90 / 10000 = 0.009 in world units.
            EXPECT_NEAR(bar.m_step, 0.009, 1e-12);
            // Connected after the sync, so only the move made here is counted. The window keeps
            // its width of 10 when it is scrolled to the start.
            QSignalSpy changed(&bar, &ScrollBar_Horizontal::view_changed);
            bar.setValue(0);
            ASSERT_EQ(changed.count(), 1);
            EXPECT_DOUBLE_EQ(changed.at(0).at(0).toDouble(), 0);
            EXPECT_DOUBLE_EQ(changed.at(0).at(1).toDouble(), 10);
        }
    }
    ScrollBar_Horizontal bar(nullptr);
    bar.syncToViewport(nullptr);
    EXPECT_FALSE(bar.isEnabled());
}

TEST(CourierHeightTable, MeasuresSixToForty)
{
    const CourierHeightTable& table = CourierHeightTable::instance();
    // One entry for each size from 6 to 40, which makes 35. Size 12 is the default, and smaller
    // sizes than 6 take the entry of 6.
    ASSERT_EQ(table.m_heights.size(), 35u);
    EXPECT_EQ(table.m_heights.begin()->first, 6);
    EXPECT_EQ(table.m_heights.rbegin()->first, 40);
    EXPECT_GT(table.height(), 0);
    EXPECT_EQ(table.height(), table.height(12));
    EXPECT_EQ(table.height(2), table.height(6));
    EXPECT_EQ(&CourierHeightTable::instance(), &table);
}

TEST(CompositeWidget, BuildsItsControls)
{
    Painter_CompositeWidget plain(nullptr, false, false, 3, 0);
    EXPECT_EQ(plain.m_colorArray->colorCount(), 20);
    EXPECT_EQ(plain.m_colorBar, nullptr);
    Painter_CompositeWidget plot(nullptr, false, true, 3, 0);
    // With a colour bar, the bar, the composite and the plot hold one and the same array, so a
    // change made through one shows in the others. Without the bar the composite has an array of
    // 20 colours.
    EXPECT_EQ(plot.m_colorArray, plot.m_colorBar->m_colorArray);
    EXPECT_EQ(plot.m_plot->m_colorArray, plot.m_colorArray);
    EXPECT_TRUE(plot.m_colorBarRight);
    EXPECT_EQ(plot.m_lockBox->text(), "Lock");
    EXPECT_EQ(plot.m_clipButton->toolTip(), "Screen capture - just copy to clipboard");
    EXPECT_EQ(plot.m_saveButton->toolTip(), "Screen capture - save to disk and copy to clipboard");
    EXPECT_FALSE(plot.m_clipButton->icon().isNull());
    EXPECT_FALSE(plot.m_saveButton->icon().isNull());
    // The object's address serves as its identity in linked zooms, so two living plots cannot have
    // the same one.
    EXPECT_EQ(plot.m_linkId, reinterpret_cast<int64_t>(&plot));
    EXPECT_TRUE(plot.m_vAxis->m_title.isEmpty());
    ASSERT_EQ(plot.m_plot->m_uihs.size(), 3u);
    EXPECT_EQ(plot.m_plot->m_uihs[0], plot.m_zoomRect);
    ASSERT_EQ(plot.m_plot->m_image->m_overlayList.size(), 2u);
    EXPECT_EQ(plot.m_plot->m_image->m_overlayList[0]->m_renderable, plot.m_cursorTrack);

    plot.m_showCursor = false;
    plot.addOverlay(std::make_shared<PR_TextBox>(), 0);
    plot.clearRenderables();
    // Clearing also drops the overlay added above and puts back the plot's own ones. With the
    // cursor switched off that is only m_textBox, not the box added by the test.
    ASSERT_EQ(plot.m_plot->m_image->m_overlayList.size(), 1u);
    EXPECT_EQ(plot.m_plot->m_image->m_overlayList[0]->m_renderable, plot.m_textBox);
}

TEST(CompositeWidget, Layout)
{
    // The expected sizes are derived from the measured font, so the test does not depend on the
    // fonts of the machine. With a height of 20 or less, h is 40 and w is 50.
    const int fh = CourierHeightTable::instance().height(12);
    const int h = std::max(2 * fh, 40);
    const int w = std::max(h + 10, 50);
    struct Case {
        bool axes, skinny;
        int headers;
    };
    const Case cases[] = {{true, false, 0}, {true, true, 0}, {false, false, 0}, {true, false, 2}};
    for (const Case& c : cases) {
        Painter_CompositeWidget plot(nullptr, false, false, 0, 0);
        plot.m_showAxes = c.axes;
        plot.m_skinnyAxes = c.skinny;
        for (int i = 0; i < c.headers; ++i) plot.addHeaderWidget(new Painter_CompositeWidget_HeaderWidget);
        plot.resize(500, 400);
        QSignalSpy placed(&plot, &Painter_CompositeWidget::widgetsPositioned);
        plot.placeWidgets();
        const int H = c.axes ? h - (c.skinny ? 12 : 0) : 0;
        const int W = c.axes ? w - (c.skinny ? 12 : 0) : 0;
        // For a font height of 20 or less, two headers reserve 2 * 22 = 44 pixels, but the plot
        // moves down by only 40. With full axes it then starts at row 80 and is 400 - 40 - 44 =
        // 316 high.
        const int reserve = c.headers * (std::max(fh, 20) + 2);
        ASSERT_EQ(placed.count(), 1);
        EXPECT_EQ(placed.at(0).at(0).toInt(), H + reserve);
        EXPECT_EQ(placed.at(0).at(1).toInt(), 400 - H - reserve);
        // The headers advance by their preferred height only.
        EXPECT_EQ(plot.m_plot->geometry(), QRect(W, H + 20 * c.headers, 500 - W, 400 - H - reserve));
        EXPECT_EQ(plot.m_vAxis->geometry(), QRect(0, H + 20 * c.headers, W, 400 - H - reserve));
        if (c.axes) {
            EXPECT_EQ(plot.m_hAxis->geometry(), QRect(W, 0, 500 - W, H));
        }
        for (auto* header : plot.m_headerWidgets) EXPECT_EQ(header->m_leftInset, W);
    }
    // Too narrow: nothing placed, nothing said.
    Painter_CompositeWidget narrow(nullptr, false, false, 0, 0);
    // Only 5 pixels would remain beside the vertical axis. The layout gives up as a whole: no
    // geometry changes and no signal is sent.
    narrow.resize(w + 5, 400);
    const QRect before = narrow.m_plot->geometry();
    QSignalSpy placed(&narrow, &Painter_CompositeWidget::widgetsPositioned);
    narrow.placeWidgets();
    EXPECT_EQ(placed.count(), 0);
    EXPECT_EQ(narrow.m_plot->geometry(), before);
}

TEST(CompositeWidget, ZoomRectangleAndUnzoom)
{
    // Both scale methods take the new range, but only the first one announces it to linked plots.
    for (int method : {0, 1}) {
        Painter_CompositeWidget plot(nullptr, false, false, 0, 0);
        if (method == 1) plot.setScaleMethod_1();
        prepare(plot);
        QSignalSpy zoomed(&plot, &Painter_CompositeWidget::zoomed);
        QSignalSpy unzoomed(&plot, &Painter_CompositeWidget::unzoomed);
        ZoomRectUIH& rect = *plot.m_zoomRect;
        // The corners are given backwards in x, from 30 to 10, as in a drag to the left. The
        // handler has to order them, or the viewport would get a reversed range.
        rect.m_startWorldX = 30;
        rect.m_startWorldY = 5;
        rect.m_endWorldX = 10;
        rect.m_endWorldY = 15;
        rect.m_startScreenX = 300;
        rect.m_startScreenY = 200;
        rect.m_endScreenX = 100;
        rect.m_endScreenY = 100;
        plot.handleZoomer(plot.m_zoomRect.get());
        EXPECT_DOUBLE_EQ(plot.m_viewport2D->m_baseXMin, 10);
        EXPECT_DOUBLE_EQ(plot.m_viewport2D->m_baseXMax, 30);
        EXPECT_DOUBLE_EQ(plot.m_viewport2D->m_baseYMin, 5);
        EXPECT_DOUBLE_EQ(plot.m_viewport2D->m_baseYMax, 15);
        if (method == 0) {
            ASSERT_EQ(zoomed.count(), 1);
            const QList<QVariant> a = zoomed.at(0);
            EXPECT_EQ(a.at(0).toLongLong(), plot.m_linkId);
            EXPECT_EQ((std::vector<double>{a.at(1).toDouble(), a.at(2).toDouble(), a.at(3).toDouble(),
                                           a.at(4).toDouble()}),
                      (std::vector<double>{10, 30, 5, 15}));
        } else {
            EXPECT_EQ(zoomed.count(), 0);
        }
        // Two pixels or less on one axis: unzoom back to the data.
        rect.m_endScreenX = rect.m_startScreenX + 2;
        plot.handleZoomer(plot.m_zoomRect.get());
        ASSERT_EQ(unzoomed.count(), 1);
        EXPECT_EQ(unzoomed.at(0).at(0).toLongLong(), plot.m_linkId);
        EXPECT_LT(plot.m_viewport2D->m_baseXMin, 0);
        EXPECT_GT(plot.m_viewport2D->m_baseXMax, 100);

        // Zoom requests: reported, the view left alone.
        plot.m_requestZoom = true;
        QSignalSpy askUnzoom(&plot, &Painter_CompositeWidget::zoom_request_unzoom);
        QSignalSpy askZoom(&plot, &Painter_CompositeWidget::zoom_request_zoom);
        const double x0 = plot.m_viewport2D->m_baseXMin;
        // The rectangle is still 2 pixels wide, so this call asks for the unzoom. Setting the end
        // back to 100 makes the next call ask for the zoom.
        plot.handleZoomer(plot.m_zoomRect.get());
        rect.m_endScreenX = 100;
        plot.handleZoomer(plot.m_zoomRect.get());
        EXPECT_EQ(askUnzoom.count(), 1);
        EXPECT_EQ(askZoom.count(), 1);
        EXPECT_EQ(plot.m_viewport2D->m_baseXMin, x0);
        EXPECT_EQ(unzoomed.count(), 1);
    }
}

TEST(CompositeWidget, WheelPansAndLockKeepsTheView)
{
    Painter_CompositeWidget plot(nullptr, false, false, 0, 0);
    plot.setScaleMethod_1();
    prepare(plot);
    struct Case {
        double x0, x1;
        int delta;
        double a, b;
    };
    // A notch shifts the view by 7% of its width, so 0..10 moves by 0.7, with the sign of the
    // delta. A view narrower than 0.1 moves as if it were 0.1 wide: 0..0.05 shifts by 0.007, not
    // 0.0035.
    const Case cases[] = {{0, 10, -120, -0.7, 9.3}, {0, 10, 120, 0.7, 10.7}, {0, 0.05, -120, -0.007, 0.043}};
    for (const Case& c : cases) {
        plot.setZoom(false, c.x0, c.x1, 0, 10);
        plot.m_wheel->Delta = c.delta;
        plot.handleWheel(plot.m_wheel.get());
        EXPECT_NEAR(plot.m_viewport2D->m_baseXMin, c.a, 1e-9);
        EXPECT_NEAR(plot.m_viewport2D->m_baseXMax, c.b, 1e-9);
    }
    plot.m_wheelPans = false;
    plot.handleWheel(plot.m_wheel.get());
    // With panning off, the view stays where the last case left it.
    EXPECT_NEAR(plot.m_viewport2D->m_baseXMin, -0.007, 1e-9);

    // Lock: new data and a refit keep the view; unlocking refits.
    plot.setZoom(false, 20, 40, 10, 30);
    // Clicking the box locks both axes to the view of this moment, 20..40 by 10..30. The much
    // larger block added next would otherwise widen the view at the following mooz().
    plot.m_lockBox->click();
    plot.addRenderable(std::make_shared<Block>(-500, 500, -500, 500), 0);
    plot.mooz();
    plot.refresh();
    EXPECT_NEAR(plot.m_viewport2D->viewXMin(), 20, 1e-9);
    EXPECT_NEAR(plot.m_viewport2D->viewXMax(), 40, 1e-9);
    EXPECT_NEAR(plot.m_viewport2D->viewYMin(), 10, 1e-9);
    plot.m_lockBox->click();
    plot.refresh();
    // The refit now includes the block from -500 and its margin, so the view begins below -500.
    EXPECT_LT(plot.m_viewport2D->viewXMin(), -500);
}

TEST(CompositeWidget, VerticalStripLocksOrUnlocksY)
{
    Painter_CompositeWidget plot(nullptr, false, false, 0, 0);
    plot.setScaleMethod_1();
    prepare(plot);
    const double top = plot.m_viewport2D->screenToWorldY(100);
    const double bottom = plot.m_viewport2D->screenToWorldY(160);
    // Emitted directly on the strip, which tests the connection without a drag. The two values
    // come from pixel rows, and their order depends on the y direction, hence min and max below.
    Q_EMIT plot.m_vAxis->zoom(top, bottom);
    EXPECT_TRUE(plot.m_viewport2D->m_yLocked);
    EXPECT_DOUBLE_EQ(plot.m_viewport2D->m_yLockMin, std::min(top, bottom));
    EXPECT_NEAR(plot.m_viewport2D->viewYMax(), std::max(top, bottom), 1e-9);
    Q_EMIT plot.m_vAxis->unzoom();
    EXPECT_FALSE(plot.m_viewport2D->m_yLocked);
    // The lock limit goes to 100 on release and not to the end of the data, which is 50.
    EXPECT_EQ(plot.m_viewport2D->m_yLockMax, 100);
}

TEST(CompositeWidget, MapPlotsShareTheCursorThroughTheMessenger)
{
    Painter_CompositeWidget first(nullptr, false, false, 0, 0);
    Painter_CompositeWidget second(nullptr, false, false, 0, 0);
    Painter_CompositeWidget section(nullptr, false, false, 0, 0);
    section.setScaleMethod_1();
    prepare(first);
    // A different range from the first plot's, so the same pixel means another world position. The
    // cursor matches only if world coordinates are passed on.
    prepare(second, -100, 300, -50, 80);
    prepare(section);
    QSignalSpy text(&second, &Painter_CompositeWidget::update_text_box);
    QSignalSpy broadcast(&Messenger::instance(), &Messenger::ipc_mouseMove_XY);

    sendMove(first.m_plot, {120, 80});
    const double x = first.m_viewport2D->screenToWorldX(120);
    const double y = first.m_viewport2D->screenToWorldY(80);
    ASSERT_EQ(broadcast.count(), 1);
    EXPECT_DOUBLE_EQ(second.m_cursorTrack->m_cursorX, x);
    EXPECT_DOUBLE_EQ(second.m_cursorTrack->m_cursorY, y);
    EXPECT_DOUBLE_EQ(second.m_phi->m_cursorValue, x);
    EXPECT_DOUBLE_EQ(second.m_pvi->m_cursorValue, y);
    EXPECT_DOUBLE_EQ(second.m_textBox->m_x, x);
    EXPECT_EQ(text.count(), 1);
    // The section uses another scale method, so the broadcast map position must not move its
    // cursor or its axis label.
    EXPECT_EQ(section.m_cursorTrack->m_cursorX, 0);
    EXPECT_EQ(section.m_phi->m_cursorValue, 1e50);

    // A plot that does not share still follows the others, but sends nothing.
    second.m_shareCursor = false;
    sendMove(second.m_plot, {10, 10});
    // The count stays at 1 because m_shareCursor blocks only the sending side; the next emission
    // shows that receiving still works.
    EXPECT_EQ(broadcast.count(), 1);
    Q_EMIT Messenger::instance().ipc_mouseMove_XY(7, 8);
    EXPECT_EQ(second.m_cursorTrack->m_cursorX, 7);

    // A zoom applied by a linking slot is not echoed.
    QSignalSpy zoomed(&second, &Painter_CompositeWidget::zoomed);
    QObject::connect(&first, &Painter_CompositeWidget::zoomed, &second, &Painter_CompositeWidget::handleZoomed);
    first.setZoom(true, 10, 20, 10, 20);
    EXPECT_DOUBLE_EQ(second.m_viewport2D->m_baseXMin, 10);
    // Applying a zoom from another plot emits nothing. Two plots linked in both directions would
    // otherwise keep answering each other.
    EXPECT_EQ(zoomed.count(), 0);
    // A zoom that carries the plot's own id is ignored, so the range stays at 10 and does not go
    // to 0.
    second.handleZoomed(second.m_linkId, 0, 1, 0, 1);
    EXPECT_DOUBLE_EQ(second.m_viewport2D->m_baseXMin, 10);
    second.iam_zoom(false, second.m_linkId, 30, 40, 30, 40);
    EXPECT_DOUBLE_EQ(second.m_viewport2D->m_baseXMin, 30);
    // With the first argument true, the plot's own id is filtered out and 30 remains; with false,
    // as above, the same id was applied.
    second.iam_zoom(true, second.m_linkId, 50, 60, 50, 60);
    EXPECT_DOUBLE_EQ(second.m_viewport2D->m_baseXMin, 30);
    section.handleZoomed(first.m_linkId, 10, 20, 10, 20);
    EXPECT_NE(section.m_viewport2D->m_baseXMin, 10);
}

namespace {

struct CancelledSave : AskUser {
    QString saveFile(QWidget*, const QString& caption, const QString&, const QString& filter) override
    {
        captions.push_back(caption);
        filters.push_back(filter);
        // An empty name is what a cancelled dialog returns. The captions and filters are kept, so
        // a test can tell how often the user was asked and with which words.
        return QString();
    }
    void critical(QWidget*, const QString& title, const QString& text) override
    {
        told.push_back((title + " / " + text).toStdString());
    }
    std::vector<QString> captions, filters;
    std::vector<std::string> told;
};

}  // namespace

TEST(ScreenCapper, FilesNumberedCapturesAndAlwaysClips)
{
    QTemporaryDir dir;
    Painter_CompositeWidget plot(nullptr, false, false, 0, 0);
    prepare(plot);
    auto capper = plot.screenCapper();
    // A fixed date makes the names predictable: 2024-03-07 appears in them as 24_03_07.
    ScreenCapper::setClock([] { return QDate(2024, 3, 7); });
    auto dialogs = std::make_shared<CancelledSave>();
    AskUser::install(dialogs);
    testing::internal::CaptureStdout();

    QGuiApplication::clipboard()->clear();
    capper->OutputDirectory = VelmoraAppData::root_path_of(dir.path().toStdString());
    capper->ImageName = "AANS_Model";
    // Both buttons write a numbered file into the output directory, V1 and then V2. Only the
    // second also opens the dialog, which is why exactly one caption is recorded.
    plot.m_clipButton->click();
    plot.m_saveButton->click();
    const QString root = dir.path() + "/AANS_Model_24_03_07";
    EXPECT_TRUE(QFileInfo::exists(root + "_V1.png"));
    EXPECT_TRUE(QFileInfo::exists(root + "_V2.png"));
    EXPECT_FALSE(QGuiApplication::clipboard()->pixmap().isNull());
    EXPECT_EQ(QGuiApplication::clipboard()->pixmap().size(), plot.size());
    ASSERT_EQ(dialogs->captions.size(), 1u);
    EXPECT_EQ(dialogs->captions[0], "Save file name");
    EXPECT_EQ(dialogs->filters[0], "PNG file (*.png) ");
    QImage saved(root + "_V1.png");
    EXPECT_EQ(saved.size(), plot.size());

    // The next day starts at version 1; without the date the root alone.
    ScreenCapper::setClock([] { return QDate(2024, 3, 8); });
    capper->screenshot_justclip();
    EXPECT_TRUE(QFileInfo::exists(dir.path() + "/AANS_Model_24_03_08_V1.png"));
    capper->m_dateStamp = false;
    capper->screenshot_justclip();
    EXPECT_TRUE(QFileInfo::exists(dir.path() + "/AANS_Model_V1.png"));

    // Too short a name or a missing folder: clipboard only.
    const auto count = QDir(dir.path()).entryList(QDir::Files).size();
    struct Case {
        QString folder, name;
    };
    for (const Case& c : {Case{dir.path(), "A"}, Case{dir.path() + "/missing", "Name"}, Case{"/x", "Name"}}) {
        // Emptied for each case, so a picture found afterwards can only come from this capture.
        QGuiApplication::clipboard()->clear();
        capper->OutputDirectory = VelmoraAppData::root_path_of(c.folder.toStdString());
        capper->ImageName = c.name;
        capper->screenshot_justclip();
        EXPECT_FALSE(QGuiApplication::clipboard()->pixmap().isNull());
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), count);
    // A folder that does not exist is not created for the capture.
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/missing"));
    EXPECT_TRUE(dialogs->told.empty());

    // A picture that cannot be written is told, and leaves no file.
    capper->OutputDirectory = VelmoraAppData::root_path_of(dir.path().toStdString());
    capper->ImageName = "Full";
    {
        // Kept in its own block, so that only this one capture runs with FullDisk in force.
        Tarnwick::Test::FullDisk full;
        capper->screenshot_justclip();
    }
    ASSERT_EQ(dialogs->told.size(), 1u);
    // rfind() with position 0 tests for a prefix; the reason that follows the path is left open
    // here.
    EXPECT_EQ(dialogs->told[0].rfind("Screen capture not saved / The screen capture could not be saved: cannot write " +
                                         dir.path().toStdString() + "/Full_V1.png",
                                     0),
              0u)
        << dialogs->told[0];
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), count);

    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ScreenCapper::tryToSave() fileName " + (root + "_V2.png").toStdString()), std::string::npos);
    ScreenCapper::setClock(nullptr);
    AskUser::install(nullptr);
}

namespace {

// The save dialog answers with one name.
struct ChosenSave : AskUser {
    QString saveFile(QWidget*, const QString&, const QString&, const QString&) override { return chosen; }
    void critical(QWidget*, const QString& title, const QString& text) override
    {
        told.push_back((title + " / " + text).toStdString());
    }
    QString chosen;
    std::vector<std::string> told;
};

}  // namespace

// The capture saved at the name the user chose takes only a file or an
// empty name: a link, FIFO or folder there is told and left as it was
// (a FIFO with no reader held the window before).
TEST(ScreenCapper, ACaptureAtTheChosenNameReplacesOnlyAFile)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    Painter_CompositeWidget plot(nullptr, false, false, 0, 0);
    prepare(plot);
    auto dialogs = std::make_shared<ChosenSave>();
    AskUser::install(dialogs);
    // Lists hidden and system entries too, so a temporary file left behind or a FIFO shows up in
    // the comparison. The names used here contain no spaces, so the joined text can be split
    // again.
    const auto entries = [&] {
        return QDir(folder)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)
            .join(' ');
    };
    const auto bytesOf = [](const QString& path) {
        QFile file(path);
        // A file that cannot be opened gives an empty array, which then differs from the expected
        // bytes.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    VELMORA_SETUP(QDir().mkpath(folder + "/outside"));
    {
        // The block closes the file, so its content is on disk before the link case points to it.
        QFile victim(folder + "/outside/victim.txt");
        VELMORA_SETUP(victim.open(QIODevice::WriteOnly) && victim.write("mine") == 4);
    }
    struct Case {
        const char* what;
        std::function<bool(const QString&)> make;
        const char* told;  // empty: saved
    };
    const std::vector<Case> cases = {
        {"nothing", [](const QString&) { return true; }, ""},
        {"a file", [&](const QString& name) {
             QFile old(name);
             return old.open(QIODevice::WriteOnly) && old.write("old") == 3;
         }, ""},
        {"a link", [&](const QString& name) { return QFile::link(folder + "/outside/victim.txt", name); },
         "is a symbolic link, not a regular file"},
        {"a FIFO", [](const QString& name) { return ::mkfifo(name.toLocal8Bit().constData(), 0600) == 0; },
         "is a FIFO, not a regular file"},
        {"a folder", [](const QString& name) { return QDir().mkdir(name); }, "is a folder, not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The index in the list makes the name, capture_0.png for the first case. Each case thus
        // meets only what its own make() put there.
        const QString name = folder + "/capture_" + QString::number(&c - cases.data()) + ".png";
        VELMORA_SETUP(c.make(name));
        const QString before = entries();
        dialogs->chosen = name;
        dialogs->told.clear();
        plot.m_saveButton->click();
        if (*c.told == '\0') {
            EXPECT_TRUE(dialogs->told.empty()) << dialogs->told.front();
            EXPECT_EQ(QImage(name).size(), plot.size());
            QStringList expected = before.split(' ', Qt::SkipEmptyParts);
            // The name is added only if it was not there before: new in the first case, already
            // present when an old file is replaced.
            if (!expected.contains(QFileInfo(name).fileName())) expected.push_back(QFileInfo(name).fileName());
            expected.sort();
            EXPECT_EQ(entries(), expected.join(' ')) << "nothing is left beside it";
            continue;
        }
        ASSERT_EQ(dialogs->told.size(), 1u);
        EXPECT_EQ(dialogs->told[0].rfind(
                      "Screen capture not saved / The screen capture could not be saved: cannot write " +
                          name.toStdString(),
                      0),
                  0u)
            << dialogs->told[0];
        EXPECT_NE(dialogs->told[0].find(c.told), std::string::npos) << dialogs->told[0];
        // A refusal leaves the folder exactly as it was, with the object at the chosen name still
        // in place and no partial file beside it.
        EXPECT_EQ(entries(), before);
        EXPECT_FALSE(QFileInfo(name).isFile() && !QFileInfo(name).isSymLink());
    }
    // The link's target keeps its content, so the capture was not written through the link.
    EXPECT_EQ(bytesOf(folder + "/outside/victim.txt"), QByteArray("mine"));
    AskUser::install(nullptr);
}

TEST(CompositeWidget, GatherWithAxisStripsAsAUserSeesIt)
{
    // 36 traces of a first arrival moving out with offset, time down.
    auto gather = Gather::create(nullptr, nullptr, 0.0f, 2.0f, 400);
    for (int i = 0; i < 36; ++i) {
        Trace& t = *gather->newTrace();
        // Arrivals are given in samples, from 60 on the first trace to 60 + 9 * 35 = 375 on the
        // last, all below 400.
        const double arrival = 60 + 9.0 * i;
        for (int j = 0; j < 400; ++j) {
            const double u = (j - arrival) / 6.0;
            // Silent until 3 samples before the arrival, then a sine that dies away, so the ink in
            // the picture follows the arrival curve.
            t.m_samples->m_data[j] = j < arrival - 3 ? 0.0f : static_cast<float>(std::sin(u) * std::exp(-0.05 * std::abs(u)));
        }
        t.prepareSamples();
    }
    Painter_CompositeWidget plot(nullptr, false, false, 0, 0);
    plot.setScaleMethod_2();
    auto wiggles = std::make_shared<PR_Wiggles>();
    wiggles->setGather(gather);
    plot.addRenderable(wiggles, 0);
    plot.addOverlay(wiggles, 0);
    plot.addOverlay(std::make_shared<PR_AxisLines>(true, false), 0);
    plot.setVerticalAxisTitle("Time (ms)");
    plot.setHorizontalAxisTitle("Trace");
    plot.m_showHScrollBar = true;
    plot.resize(900, 600);
    plot.placeWidgets();
    plot.refresh();
    plot.mooz();
    plot.refresh();
    // Shows 24 traces of the 36, so there is something left to scroll. The page is then about two
    // thirds of the bar's 10000 steps, well above the 5000 checked below.
    plot.setZoom(false, plot.m_viewport2D->m_baseXMin, plot.m_viewport2D->m_baseXMin + 24, 0, 800);
    plot.moveTrackCursor(10, 300);
    plot.show();
    QApplication::processEvents();
    const QImage image = plot.grab().toImage();
    if (const char* dir = std::getenv("VELMORA_SAVE_DRAWINGS"))
        image.save(QDir(dir).filePath("f71-composite-gather.png"));

    // Both strips carry labels (the cursor's first), the scroll bar shows the
    // part of the gather in view, and the wiggles reach the surface.
    EXPECT_EQ(plot.m_phi->m_drawnLabels.front().second, "10");
    EXPECT_GE(plot.m_pvi->m_drawnLabels.size(), 4u);
    EXPECT_TRUE(plot.m_hScrollBar->isEnabled());
    EXPECT_GT(plot.m_hScrollBar->pageStep(), 5000);
    const QRect surface = plot.m_plot->geometry();
    int black = 0;
    // Looks at every second pixel in both directions, a quarter of the surface. The limit of 60
    // also accepts dark grey from smoothed lines.
    for (int y = surface.top(); y < surface.bottom(); y += 2)
        for (int x = surface.left(); x < surface.right(); x += 2)
            if (qGray(image.pixel(x, y)) < 60) ++black;
    EXPECT_GT(black, 500);
}
