// The composite plot and the simple table side by side with what they are
// compared with:
// - one mouse move over a 900 x 700 map composite with a cached base image
//   (dispatch to the handlers, cross-hair, both axis strips and the surface
//   repainted), with one and with four composites sharing the cursor,
//   against the cached paint of a bare plot surface of the same size done as
//   many times as widgets are repainted (3 per composite);
// - SimpleTableWidget::setTable of 10,000 rows x 20 text columns against
//   filling a QTableWidget with the same prepared QStrings.
// Prints the ratios after the runs.
#include "bench/ratioreporter.h"
#include "data/Shared/bounds.h"
#include "data/Shared/table.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/simpletable.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTableWidget>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// A survey's worth of points drawn into the cached base image.
class Points : public PRInterface {
public:
    // The bounds are the extremes of the loop in pri_RenderBase: column 99 gives x = 99 * 10 =
    // 990, row 49 gives y = 49 * 20 = 980. Change the grid and these numbers together, or points
    // fall outside the world range.
    void pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int) override
    {
        x->update(0);
        x->update(990);
        y->update(0);
        y->update(980);
    }
    void pri_ColorBounds(std::shared_ptr<Bounds>, int) override {}
    void pri_RenderBase(QPainter* p, std::shared_ptr<Viewport2D> v, std::shared_ptr<Painter_ColorArray>, int) override
    {
        p->setPen(QPen(QColor(0, 0, 160), 3));
        // Integer division makes 50 rows of 100 points: i = 4999 lands on x = 990, y = 980.
        for (int i = 0; i < 5000; ++i) {
            const double x = (i % 100) * 10.0;
            const double y = (i / 100) * 20.0;
            p->drawPoint(v->worldToScreenX(x), v->worldToScreenY(y));
        }
    }
    // Nothing goes into the overlay, so the points cost time only when the base image is drawn.
    void pri_RenderOverlay(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override {}
};

QImage canvas(int w, int h)
{
    // QImage leaves its pixels uninitialised, hence the fill before anything is rendered over
    // them.
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// One composite with an image for each of the three child widgets that are rendered. The images
// are sized once in the constructor, so the widget must keep its size afterwards.
struct Composite {
    // The 1 x 1 images are placeholders, because the sizes of the surface and the axis strips are
    // known only after the layout in the body.
    explicit Composite()
        : plot(std::make_unique<Painter_CompositeWidget>(nullptr, false, false, 0, 0)),
          surface(canvas(1, 1)), vertical(canvas(1, 1)), horizontal(canvas(1, 1))
    {
        plot->addRenderable(std::make_shared<Points>(), 0);
        plot->addOverlay(std::make_shared<PR_AxisLines>(true, true), 0);
        plot->resize(900, 700);
        plot->placeWidgets();
        plot->refresh();
        plot->mooz();
        plot->refresh();
        // Read after resize() and placeWidgets(), so that each image has the laid-out size of its
        // widget.
        surface = canvas(plot->m_plot->width(), plot->m_plot->height());
        vertical = canvas(plot->m_vAxis->width(), plot->m_vAxis->height());
        horizontal = canvas(plot->m_hAxis->width(), plot->m_hAxis->height());
        // A first paint here keeps first-time drawing work out of the timed loops.
        paint();
    }
    // QWidget::render draws synchronously, so no visible window or event loop is needed. These
    // three calls are the factor 3 in BM_CachedSurface_Paints; keep the two in step.
    void paint()
    {
        plot->m_plot->render(&surface);
        plot->m_vAxis->render(&vertical);
        plot->m_hAxis->render(&horizontal);
    }
    std::unique_ptr<Painter_CompositeWidget> plot;
    QImage surface, vertical, horizontal;
};

void BM_Composite_MouseMove(benchmark::State& state)
{
    std::vector<std::unique_ptr<Composite>> plots;
    for (int i = 0; i < state.range(0); ++i) plots.push_back(std::make_unique<Composite>());
    // Only the first composite receives the events, but every composite is repainted in each
    // iteration.
    QWidget* target = plots.front()->plot->m_plot;
    int x = 100;
    for (auto _ : state) {
        // x runs from 101 to 700, then wraps to 100, so successive events never carry the same
        // position.
        x = x >= 700 ? 100 : x + 1;
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 300), QPointF(x, 300), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        // sendEvent delivers before it returns and takes no ownership, which allows an event on
        // the stack. A repaint requested through update() would wait for the event loop, so the
        // next line paints explicitly.
        QApplication::sendEvent(target, &move);
        for (auto& p : plots) p->paint();
        benchmark::DoNotOptimize(plots.back()->surface.constBits());
    }
    // A total read after the loop, set-up included, not a value per iteration. If it grows with
    // the iteration count, base repaints are part of the measured time.
    state.counters["base repaints"] = plots.front()->plot->m_plot->m_image->m_paintCount;
}

void BM_CachedSurface_Paints(benchmark::State& state)
{
    // Must outlive the loop, since the surface below is a reference into its widget tree.
    Composite reference;
    Painter_Widget& surface = *reference.plot->m_plot;
    // 1 composite gives 3 paints and 4 give 12, as many renders as BM_Composite_MouseMove does for
    // the same argument.
    const int paints = 3 * static_cast<int>(state.range(0));
    QImage target = canvas(surface.width(), surface.height());
    for (auto _ : state) {
        for (int i = 0; i < paints; ++i) surface.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}

constexpr int kRows = 10000;
constexpr int kColumns = 20;

// Row 42 of column 3 holds "cell 42/3". BM_QTableWidget_Fill reads the cells back by loop counter,
// so the columns must get the indices 0 to 19 in order.
std::shared_ptr<Table> textTable()
{
    auto table = std::make_shared<Table>("Bench", kRows);
    for (int c = 0; c < kColumns; ++c) {
        const int col = table->column_add("Column" + std::to_string(c), 7);
        for (int r = 0; r < kRows; ++r) table->putString(r, col, "cell " + std::to_string(r) + "/" + std::to_string(c));
    }
    return table;
}

void BM_SimpleTableWidget_SetTable(benchmark::State& state)
{
    const std::shared_ptr<Table> table = textTable();
    for (auto _ : state) {
        // Construction and destruction of the widget are timed, here and in BM_QTableWidget_Fill,
        // so both sides carry the same kind of overhead.
        SimpleTableWidget widget;
        widget.setTable(table, true, false);
        benchmark::DoNotOptimize(widget.item(kRows - 1, kColumns - 1));
    }
}

void BM_QTableWidget_Fill(benchmark::State& state)
{
    const std::shared_ptr<Table> table = textTable();
    // Converted before timing starts and stored column after column: row 5 of column 2 is at 2 *
    // 10000 + 5 = 20005. The lookup in the timed loop depends on this order.
    std::vector<QString> cells;
    for (int c = 0; c < kColumns; ++c)
        for (int r = 0; r < kRows; ++r) cells.push_back(QString::fromStdString(table->getString(r, c)));
    for (auto _ : state) {
        QTableWidget widget;
        // The grid gets its size first, because setItem needs an existing cell.
        widget.setColumnCount(kColumns);
        widget.setRowCount(kRows);
        for (int c = 0; c < kColumns; ++c) {
            for (int r = 0; r < kRows; ++r) {
                // The table takes ownership of the item in setItem. Copying the QString only
                // shares its text.
                auto* item = new QTableWidgetItem(cells[static_cast<size_t>(c) * kRows + r]);
                // Cleared before setItem, while the item belongs to no table that would have to be
                // told of the change.
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
                widget.setItem(r, c, item);
            }
        }
        benchmark::DoNotOptimize(widget.item(kRows - 1, kColumns - 1));
    }
}

// The arguments become the name suffixes /1 and /4, by which main pairs the runs.
BENCHMARK(BM_Composite_MouseMove)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CachedSurface_Paints)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SimpleTableWidget_SetTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QTableWidget_Fill)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Has to precede QApplication, which selects its platform plugin during construction.
    offscreenQt();
    QApplication app(argc, argv);
    interleaveRepetitions(argc, argv);
    const std::vector<Ratio> ratios = {
        {"map composite mouse move, 1 composite vs 3 cached surface paints", "BM_Composite_MouseMove/1",
         "BM_CachedSurface_Paints/1"},
        {"map composite mouse move, 4 composites sharing the cursor vs 12 cached surface paints",
         "BM_Composite_MouseMove/4", "BM_CachedSurface_Paints/4"},
        {"SimpleTableWidget::setTable 10,000 x 20 text vs QTableWidget filled with prepared QStrings",
         "BM_SimpleTableWidget_SetTable", "BM_QTableWidget_Fill"},
    };
    return runWithRatios(argc, argv, ratios);
}
