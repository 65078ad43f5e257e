#include "qt/Graphics/widgets.h"

#include "qt/Graphics/colorwidgets.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_wiggles.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"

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
    Fill(std::vector<std::string>* log, QColor colour, double x0, double x1, double y0, double y1)
        : m_log(log), m_colour(colour), m_x0(x0), m_x1(x1), m_y0(y0), m_y1(y1)
    {
    }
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
        p->fillRect(p->device()->width() / 2, 0, 10, 10, m_colour);
    }
    void pri_RenderOverlay(QPainter* p, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>,
                           int layer) override
    {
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
    QColor m_fill;
};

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
    EXPECT_EQ(first->m_resets, 1);
    move(s.widget.get(), QPoint(3, 3));
    EXPECT_TRUE(first->m_seen.empty());

    s.widget->addRenderable(std::make_shared<Fill>(&s.log, Qt::red, 0, 100, 0, 10), 0);
    s.widget->resize(200, 100);
    s.widget->show();
    s.widget->mooz();
    QApplication::processEvents();
    QSignalSpy painted(s.widget.get(), &Painter_Widget::justPainted);
    first->m_seen.clear();
    second->m_seen.clear();
    move(s.widget.get(), QPoint(100, 50));
    EXPECT_EQ(first->m_seen, std::vector<int>{UID::MouseMoved});
    EXPECT_EQ(second->m_seen, std::vector<int>{UID::MouseMoved});
    EXPECT_NEAR(s.widget->m_uid->WorldX, s.viewport->screenToWorldX(100), 1e-12);
    QApplication::processEvents();
    EXPECT_EQ(painted.count(), 1) << "one repaint for the handler that asked";

    second->m_repaint = false;
    move(s.widget.get(), QPoint(101, 50));
    QApplication::processEvents();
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
    s.widget->addRenderable(base, 3);
    s.widget->addOverlay(overlay, 7);
    s.widget->addUIH(handler);
    s.widget->m_drawFrame = true;
    s.widget->mooz();
    QSignalSpy painted(s.widget.get(), &Painter_Widget::justPainted);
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
    QApplication::processEvents();
    EXPECT_EQ(s.viewport->m_width, 5);
    EXPECT_EQ(s.viewport->m_height, 5);
}

TEST(Painter_Widget, LockedAxisSurvivesMooz)
{
    Surface s;
    s.widget->resize(200, 100);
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
    s.widget->activateWindow();
    QApplication::processEvents();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(s.widget.get(), &enter);
    EXPECT_TRUE(s.widget->m_mouseInside);
    EXPECT_TRUE(s.widget->hasFocus());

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
    for (int y = 0; y < 550; ++y)
        for (int x = 1; x < 899; ++x)
            if (image.pixelColor(x, y) == QColor(0, 0, 0)) (x < 450 ? leftInk : rightInk)++;
    EXPECT_GT(leftInk, 1000);
    EXPECT_GT(rightInk, 1000);
    if (const char* dir = std::getenv("VELMORA_SHOT_DIR")) image.save(QString(dir) + "/f70-plot.png");
}
