// The table, array and model-section renderables side by side with what
// they are compared with:
// - PR_Table's base render of 10^6 visible rows of 3-pixel squares against a
//   plain loop of the same positions and fillRects; also 4 x 10^6 rows
//   thinned to 10^6;
// - PR_Array2D of 1000 x 1000 one-pixel cells against writing the same
//   colours into the scan lines;
// - the AANS section's grid build at 100 columns x 30 nodes against its two
//   smoothings alone (their share of the build);
// - PR_DelayTimeProfile::setLine on five refractors (500 samples x 12
//   columns) against 6000 bare interpolator reads.
// Prints the ratios after the runs.
#include "bench/ratioreporter.h"
#include "data/AANS/aans_column.h"
#include "data/AANS/aans_profile.h"
#include "data/DelayTime/model_dt.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grids.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/table.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_aans_profile.h"
#include "qt/Graphics/pr_array2d.h"
#include "qt/Graphics/pr_delaytimeprofile.h"
#include "qt/Graphics/pr_table.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>

using namespace Tarnwick;

namespace {

// The plot size also bounds the random points, which fall in 0 to 1919 by 0 to 1079.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// computeTransform() comes last because the scale and offset follow from the ranges and the size
// set before it. The plain table loop reads them directly as m_sx, m_ox, m_sy and m_oy.
std::shared_ptr<Viewport2D> viewport(double x0, double x1, double y0, double y1, int w, int h)
{
    auto v = std::make_shared<Viewport2D>();
    v->setScaleMethod(Viewport2D_Up);
    v->setBaseX(x0, x1);
    v->setBaseY(y0, y1);
    v->setSize(w, h);
    v->computeTransform();
    return v;
}

// Rows scattered over the plot.
std::shared_ptr<Table> scatter(int64_t rows)
{
    auto t = std::make_shared<Table>("Points", rows);
    const int32_t cx = t->column_add("Easting", 6), cy = t->column_add("Northing", 6);
    // The fixed seed gives the same points on each run. As x and y are drawn row by row, the first
    // 10^6 rows of the 4 x 10^6 table equal the smaller table.
    std::mt19937 random(3);
    std::uniform_real_distribution<double> x(0, kWidth - 1), y(0, kHeight - 1);
    for (int64_t i = 0; i < rows; ++i) {
        t->putDouble(static_cast<uint64_t>(i), cx, x(random));
        t->putDouble(static_cast<uint64_t>(i), cy, y(random));
    }
    return t;
}

// Table, viewport and image are made before the loop, so only painting is timed. A row count above
// maxPoints is what asks for thinning: 4,000,000 rows against a limit of 1,000,000 here.
void tableRender(benchmark::State& state, int64_t rows, int32_t maxPoints)
{
    PR_Table r(scatter(rows));
    r.m_maxPoints = maxPoints;
    auto v = viewport(0, kWidth - 1, 0, kHeight - 1, kWidth, kHeight);
    auto colours = std::make_shared<Painter_ColorArray>(100);
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // The painter lives for one iteration, so its destructor ends the painting inside the
        // timed body. The plain loop does the same.
        QPainter painter(&image);
        r.pri_RenderBase(&painter, v, colours, 0);
    }
}

void BM_Table_Render(benchmark::State& state) { tableRender(state, 1000000, 1000000); }
void BM_Table_RenderThinned(benchmark::State& state) { tableRender(state, 4000000, 1000000); }

void BM_Table_PlainLoop(benchmark::State& state)
{
    auto t = scatter(1000000);
    auto v = viewport(0, kWidth - 1, 0, kHeight - 1, kWidth, kHeight);
    // The column indices are looked up once, which leaves two getDouble calls and one fillRect a
    // row in the timed loop.
    const int32_t cx = t->column_index("Easting", -1), cy = t->column_index("Northing", -1);
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    const QBrush brush(Qt::black);
    for (auto _ : state) {
        QPainter painter(&image);
        for (int64_t i = 0; i < 1000000; ++i) {
            // Pixel = value * scale + offset, cut to a whole number by the cast. The square starts
            // one pixel before it, so X = 100 covers pixels 99 to 101.
            const int X = static_cast<int>(t->getDouble(static_cast<uint64_t>(i), cx) * v->m_sx + v->m_ox);
            const int Y = static_cast<int>(t->getDouble(static_cast<uint64_t>(i), cy) * v->m_sy + v->m_oy);
            painter.fillRect(X - 1, Y - 1, 3, 3, brush);
        }
    }
}

std::shared_ptr<Array_Float_2D> field(int n)
{
    auto a = std::make_shared<Array_Float_2D>(n, n);
    // The values stay within 0 to 999, inside the colour range 0 to 1000 that both array
    // benchmarks set. Cell (5, 10) holds 35 + 30 = 65, and cell (999, 999) holds 9990 % 1000 =
    // 990.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) a->m_data[i][j] = static_cast<float>((i * 7 + j * 3) % 1000);
    return a;
}

void BM_Array2D_Render(benchmark::State& state)
{
    PR_Array2D r(field(1000), 0, 0, 1, 1);
    // 1000 cells a side on 1000 pixels a side make one pixel a cell, the same work as the
    // scan-line loop.
    auto v = viewport(0, 999, 0, 999, 1000, 1000);
    auto colours = std::make_shared<Painter_ColorArray>(100);
    colours->m_locked = true;
    colours->setRange(0, 1000);
    QImage image(1000, 1000, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        r.pri_RenderBase(&painter, v, colours, 0);
    }
}

void BM_Array2D_ScanLines(benchmark::State& state)
{
    auto a = field(1000);
    auto colours = std::make_shared<Painter_ColorArray>(100);
    colours->m_locked = true;
    colours->setRange(0, 1000);
    QImage image(1000, 1000, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        for (int y = 0; y < 1000; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            const int j = 999 - y;
            // The colour is looked up through brush() for each cell, so this baseline includes the
            // cost of the colour lookup and not just the pixel store.
            for (int i = 0; i < 1000; ++i) line[i] = colours->brush(a->m_data[i][j]).color().rgba();
        }
        benchmark::DoNotOptimize(image.constBits());
    }
}

std::shared_ptr<AANS_Profile> aansProfile()
{
    auto p = std::make_shared<AANS_Profile>(30, 300.0, 10.0, 1);
    p->NumColumnsUsed = 100;
    for (int32_t i = 0; i < 100; ++i) {
        auto& c = p->column(i);
        // The surface undulates between 190 and 210 from column to column, so the columns do not
        // all start at the same height.
        c.Elevation = 200.0 + 10.0 * std::sin(0.1 * i);
        auto a = c.array("Attr");
        // The value rises by 10 a node and 1 a column: node 0 of column 0 holds 100, node 29 of
        // column 99 holds 100 + 290 + 99 = 489. The array's name has to match the m_property set
        // by the benchmark.
        for (int32_t j = 0; j < 30; ++j) a->m_data[j] = 100.0f + 10.0f * j + i;
    }
    return p;
}

void BM_AANS_GridBuild(benchmark::State& state)
{
    PR_AANS_Profile r;
    r.m_profile = aansProfile();
    r.m_property = "Attr";
    // The small image of 200 x 100 pixels holds down the drawing, which is timed together with the
    // grid build.
    auto v = viewport(0, 1000, 0, 320, 200, 100);
    auto colours = std::make_shared<Painter_ColorArray>(100);
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Dropping the cached grid makes the render build it again. Without this only the first
        // iteration would measure a build.
        r.m_cachedGrid.reset();
        QPainter painter(&image);
        r.pri_RenderBase(&painter, v, colours, 0);
    }
}

void BM_AANS_SmoothingsAlone(benchmark::State& state)
{
    auto grid = std::make_shared<Array_Float_2D>(1090, 291);
    for (int i = 0; i < 1090; ++i)
        for (int j = 0; j < 291; ++j) grid->m_data[i][j] = static_cast<float>(i + j);
    for (auto _ : state) {
        state.PauseTiming();
        // The smoothings change the grid in place, so an iteration starts from a fresh clone. The
        // timer is paused for the copy, which is no part of the smoothings' share.
        auto g = grid->clone();
        state.ResumeTiming();
        g->smooth_rows(10);
        g->smooth(1);
        benchmark::DoNotOptimize(g->m_data[0][0]);
    }
}

std::shared_ptr<Model_DT> fiveRefractors()
{
    const auto table = [](const std::string& name) {
        auto t = std::make_shared<Table>(name, 0);
        // 51 points at eastings 0 to 5000 cover the sampled line from 0 to 4990. The northings
        // cycle through 0, 20 and 40, so the points do not lie on one straight line.
        for (int k = 0; k <= 50; ++k) {
            const auto r = static_cast<uint64_t>(t->addRow());
            // column_add is called again for every row, so this code counts on it to hand back the
            // existing column when the name is already there.
            t->putDouble(r, t->column_add("Easting", 6), 100.0 * k);
            t->putDouble(r, t->column_add("Northing", 6), 20.0 * (k % 3));
            t->putDouble(r, t->column_add("Elevation", 6), 200.0 + k);
            t->putDouble(r, t->column_add("WaterDepth", 6), 0.0);
            t->putDouble(r, t->column_add("Velocity_0", 6), 600.0);
            // The refractors are flat and get faster downwards: refractor 1 lies at 180 with
            // velocity 1100, refractor 5 at 100 with velocity 3100.
            for (int j = 1; j <= 5; ++j) {
                t->putDouble(r, t->column_add("Elevation_" + std::to_string(j), 6), 200.0 - 20.0 * j);
                t->putDouble(r, t->column_add("Velocity_" + std::to_string(j), 6), 600.0 + 500.0 * j);
            }
        }
        return t;
    };
    return std::make_shared<Model_DT>(table("Shot"), table("Station"), std::make_shared<ModelGrid>(), nullptr);
}

void BM_DelayTime_SetLine(benchmark::State& state)
{
    PR_DelayTimeProfile r;
    r.setModel(fiveRefractors());
    for (auto _ : state) {
        // The line's 500 samples lie 10 apart, from 0 to 4990, the same positions the bare reads
        // below go through.
        r.setLine(0, 0, 4990, 0);
        benchmark::DoNotOptimize(r.m_computed);
    }
}

void BM_DelayTime_BareValueAt(benchmark::State& state)
{
    auto m = fiveRefractors();
    // The columns gridded once, as the renderable finds them after its
    // first sampling.
    PR_DelayTimeProfile warm;
    warm.setModel(m);
    warm.setLine(0, 0, 4990, 0);
    // The interpolator belongs to the model, so it is still there for the loop after `warm` has
    // used the model.
    auto& g = *m->m_sparse;
    // Twelve columns at 500 positions make the 6000 reads.
    const std::string names[] = {"WaterDepth", "Elevation",  "Elevation_1", "Elevation_2",
                                 "Elevation_3", "Elevation_4", "Elevation_5", "Velocity_0",
                                 "Velocity_1", "Velocity_2",  "Velocity_3",  "Velocity_4"};
    for (auto _ : state) {
        float sum = 0.0f;
        for (const auto& n : names) {
            // The column is chosen outside the inner loop, so a pass pays for 12 column switches
            // and 6000 reads. Adding to sum and handing it to DoNotOptimize keeps the reads from
            // being dropped.
            g.set_column(n);
            for (int i = 0; i < 500; ++i) sum += g.value_at(i * 10.0, 0.0);
        }
        benchmark::DoNotOptimize(sum);
    }
}

// These function names are the keys of the ratio table in main, so renaming a benchmark means
// changing its entries there too. The two benchmarks of a pair report in the same unit.
BENCHMARK(BM_Table_Render)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Table_RenderThinned)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Table_PlainLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Array2D_Render)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Array2D_ScanLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AANS_GridBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AANS_SmoothingsAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DelayTime_SetLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DelayTime_BareValueAt)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    // Called before the application is constructed, because QGuiApplication picks its platform
    // plugin in its constructor.
    offscreenQt();
    QGuiApplication app(argc, argv);
    interleaveRepetitions(argc, argv);
    // An entry holds a label, the benchmark measured and the one it is divided by, so 2.0 means
    // twice the time of the comparison. The AANS entry has the smoothings on top and the whole
    // build below, and reads as a share: 0.6 would be 60 percent of the build.
    const std::vector<Ratio> ratios = {
        {"table render 10^6 visible 3-pixel squares vs plain loop + fillRect", "BM_Table_Render",
         "BM_Table_PlainLoop"},
        {"table render 4 x 10^6 rows thinned to 10^6 vs plain loop of 10^6", "BM_Table_RenderThinned",
         "BM_Table_PlainLoop"},
        {"array image 1000 x 1000 one-pixel cells vs scan-line writes", "BM_Array2D_Render", "BM_Array2D_ScanLines"},
        {"AANS grid build 100 x 30: smoothings alone over the build (share)", "BM_AANS_SmoothingsAlone",
         "BM_AANS_GridBuild"},
        {"delay-time setLine 5 refractors vs 6000 bare value_at", "BM_DelayTime_SetLine", "BM_DelayTime_BareValueAt"},
    };
    return runWithRatios(argc, argv, ratios);
}
