// The model grid display and the shot dragger side by side with what they
// are compared with:
// - one wheel zoom step of the "Multimap" display with 25 visible cells of
//   100,000 points each, painted (every cell's base image redrawn, strips and
//   colour bars included), against one PR_Table of the same 2,500,000 points
//   drawn into one image of the cells' joint plot area;
// - one drag step of the dragger on a shot gather of 2,000 traces x 2,000
//   samples (position into the traces, offsets, copy, AGC, LMO, new wiggle
//   renderable), without painting, against two memcpys of the samples plus
//   one multiplying pass over them.
// Prints the ratios after the runs.
#include "bench/benchsupport.h"
#include "bench/ratioreporter.h"
#include "data/Gather/gather.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/Refraction/draggerwidget.h"
#include "qt/Refraction/modelgriddisplay.h"
#include "qt/Shared/combostringlist.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QSpinBox>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

using namespace Tarnwick;

namespace {

constexpr int kCellPoints = 100000;
// Has to stay equal to the 5 rows times 5 columns that grid() sets on the display and to the
// divisions by 5 that lay out the tiles below; with 100,000 points a cell it gives 2,500,000
// points.
constexpr int kCells = 25;
// Side of the square survey. Unshifted coordinates run from 0 to 10,000, so their sum runs from 0
// to 20,000.
constexpr double kSurvey = 10000.0;
constexpr int kTraces = 2000;
constexpr int kSamples = 2000;

// Returned by reference because main writes the path through it. That has to happen before a
// fixture is built, since openMerge reads it.
std::string& root()
{
    static std::string path;
    return path;
}

// Points spread evenly at random over the survey square.
std::shared_ptr<Table> scatteredTable(const char* name, int count, double shiftX, double shiftY, unsigned seed)
{
    auto t = benchPointTable(name, 1, count);
    const int32_t e = t->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t n = t->column_add(Hdr::Northing, ColumnType::Double);
    const int32_t v = t->column_add("Value", ColumnType::Double);
    // A fixed seed gives one build the same points in every run, so that times can be compared.
    // The callers pass different seeds, so shots and stations do not coincide.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> at(0.0, kSurvey);
    for (int r = 0; r < count; ++r) {
        // x and y are drawn in two statements, which fixes the order in which the generator is
        // used.
        const double x = at(random);
        const double y = at(random);
        t->putDouble(uint64_t(r), e, x + shiftX);
        t->putDouble(uint64_t(r), n, y + shiftY);
        // The value comes from the unshifted coordinates, so a shift moves the points without
        // changing their values.
        t->putDouble(uint64_t(r), v, x + y);
    }
    return t;
}

// Works in two stages: a merge is built from the tables and destroyed within its own block, then a
// second one is opened under the same name and root.
std::shared_ptr<Program_Merge> openMerge(const char* name, const std::shared_ptr<Table>& shots,
                                         const std::shared_ptr<Table>& stations)
{
    const QuietStdout quiet;
    { Program_Merge(name, VelmoraAppData::data_root(root()), shots, stations); }
    // This one is given no tables, so its shots and stations come from what the first one left
    // under the data root.
    return std::make_shared<Program_Merge>(name, VelmoraAppData::data_root(root()), false, -9999);
}

QImage canvas(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so it must be filled before anything is drawn over
    // it.
    image.fill(Qt::white);
    return image;
}

// ---- zoom step ------------------------------------------------------------------

struct Grid {
    // main empties the fixture by move assignment, which goes through the members in declaration
    // order: this reference to the merge is let go before the display is deleted.
    std::shared_ptr<Program_Merge> merge;
    std::unique_ptr<ModelGridDisplay> display;
    // Pixel size of one cell's plot, 0 until grid() has laid out the display. The one-table
    // benchmark multiplies it by 5 in each direction to get the joint plot area.
    int plotWidth = 0;
    int plotHeight = 0;
};

// Builds the display on the first call and returns the same one afterwards, with the display
// pointer as the mark that it is built. Both Multimap benchmarks share it, so its cost falls
// before their timed loops.
Grid& grid()
{
    static Grid g;
    if (g.display) return g;
    g.merge =
        openMerge("BenchMultimap", scatteredTable("Shot", kCellPoints, 0, 0, 7), benchPointTable("Station", 1, 1));
    const QuietStdout quiet;
    g.display = std::make_unique<ModelGridDisplay>(g.merge);
    g.display->m_spinRows->setValue(5);
    g.display->m_spinColumns->setValue(5);
    g.display->resize(1900, 1210);
    // The two widths add up to the window's: 390 + 1510 = 1900. Nothing here shows the display, so
    // the container is also given its 1510 x 1210 directly.
    g.display->setSizes({390, 1510});
    g.display->m_container->resize(1510, 1210);
    for (GridCellWidget* cell : g.display->m_container->m_cells) {
        // Mode, column and table are set before reload_plot, which has to find all three in place.
        cell->m_mode = GridCellWidget::ModeSingle;
        cell->m_single.column = "Value";
        cell->m_singleShotTable = g.merge->shot_table()->copy_columns({Hdr::Easting, Hdr::Northing, "Value"});
        cell->reload_plot();
    }
    // Read after the resizing above, as the size follows from it. Cell (0, 0) stands for all 25.
    g.plotWidth = g.display->m_container->cell(0, 0)->m_plot->width();
    g.plotHeight = g.display->m_container->cell(0, 0)->m_plot->height();
    return g;
}

// Sends one wheel event to the middle cell and then renders the whole container, so a step covers
// the event handling as well as the painting of the cells.
void BM_Multimap_ZoomStep(benchmark::State& state)
{
    Grid& g = grid();
    GridCellWidgetContainer* container = g.display->m_container;
    // Rows and columns count from 0 to 4, so (2, 2) is the middle cell.
    Painter_Widget* plot = container->cell(2, 2)->m_plot;
    const QPointF centre(g.plotWidth / 2.0, g.plotHeight / 2.0);
    // No mouse move is sent before the wheel event, so the world position is set by hand, to the
    // middle of the 10,000 wide survey.
    g.display->m_mouseMove->WorldX = 5000.0;
    g.display->m_mouseMove->WorldY = 5000.0;
    QImage target = canvas(container->width(), container->height());
    // One rendering before the loop keeps the cost of the first painting out of the measured
    // steps.
    container->render(&target);
    // Even steps send +120 and odd ones -120. Qt counts in eighths of a degree, so 120 is the 15
    // degrees of one usual wheel notch.
    int step = 0;
    for (auto _ : state) {
        // In and out in turn, so that every step shows about the same view.
        QWheelEvent wheel(centre, plot->mapToGlobal(centre), QPoint(), QPoint(0, (step++ % 2) ? -120 : 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // sendEvent returns after the event has been handled and does not take ownership, so the
        // event can live on the stack and the rendering below sees its effect.
        QApplication::sendEvent(plot, &wheel);
        container->render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
    int repaints = 0;
    // The counts are read as they stand, with no starting value subtracted, so the sum is not a
    // count per step.
    for (GridCellWidget* cell : container->m_cells) repaints += cell->m_plot->m_image->m_paintCount;
    state.counters["points per step"] = double(kCells) * kCellPoints;
    state.counters["base repaints"] = repaints;
}

// Draws the same number of points through a single PR_Table, so the ratio shows what the split
// into 25 cells and their surroundings costs.
void BM_Multimap_OneTableOfAllPoints(benchmark::State& state)
{
    Grid& g = grid();
    // The 25 cells' points as 5 x 5 tiles of the survey, in one image of the
    // cells' joint plot area.
    auto all = std::make_shared<Table>("Shot", 0);
    const int32_t e = all->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t n = all->column_add(Hdr::Northing, ColumnType::Double);
    const int32_t v = all->column_add("Value", ColumnType::Double);
    const auto shots = g.merge->shot_table();
    const int32_t se = shots->column_index(Hdr::Easting, -1);
    const int32_t sn = shots->column_index(Hdr::Northing, -1);
    // The rows are made in one go before the loop fills them by index.
    all->set_row_count(int64_t(kCells) * kCellPoints);
    for (int c = 0; c < kCells; ++c)
        for (int r = 0; r < kCellPoints; ++r) {
            // For c = 7 and r = 3 the row is 700,003. The tile is then column 2, row 1, which
            // shifts the point by 20,000 in x and 10,000 in y.
            const auto row = uint64_t(c) * kCellPoints + uint64_t(r);
            const double x = shots->getDouble(uint64_t(r), se) + (c % 5) * kSurvey;
            const double y = shots->getDouble(uint64_t(r), sn) + (c / 5) * kSurvey;
            all->putDouble(row, e, x);
            all->putDouble(row, n, y);
            // Uses the shifted coordinates, so the values run up to 50,000 + 50,000 = 100,000, the
            // upper end of the colour range set below.
            all->putDouble(row, v, x + y);
        }
    PR_Table renderable(all);
    renderable.m_colorColumn = "Value";
    renderable.m_colorByColumn = true;
    renderable.m_symbolSize = 5;
    renderable.m_thinOut = false;
    auto viewport = std::make_shared<Viewport2D>();
    viewport->setScaleMethod(Viewport2D_EqualAspect);
    viewport->setBaseX(0, 5 * kSurvey);
    viewport->setBaseY(0, 5 * kSurvey);
    viewport->setSize(5 * g.plotWidth, 5 * g.plotHeight);
    // Comes after the scale method, both base ranges and the size, as the transform is worked out
    // from them.
    viewport->computeTransform();
    // Every point in the colour range, as each cell's range covers its points.
    auto colours = std::make_shared<Painter_ColorArray>();
    colours->m_locked = true;
    colours->setRange(0.0, 10.0 * kSurvey);
    QImage target = canvas(5 * g.plotWidth, 5 * g.plotHeight);
    for (auto _ : state) {
        // Each step starts from a white image, so the fill is part of the measured time.
        target.fill(Qt::white);
        QPainter painter(&target);
        renderable.pri_RenderBase(&painter, viewport, colours, 1000);
        // Ends the painting before the pixels are read.
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["points per step"] = double(kCells) * kCellPoints;
}

// ---- drag step --------------------------------------------------------------------

struct Drag {
    std::shared_ptr<Program_Merge> merge;
    std::unique_ptr<DraggerWidget> dragger;
    std::shared_ptr<Gather> gather;
};

// Makes one trace per station: trace i takes its coordinates from row i, so the table needs at
// least kTraces rows.
std::shared_ptr<Gather> dragGather(const std::shared_ptr<Table>& stations)
{
    auto g = Gather::create(nullptr, nullptr, 0.0f, 2.0f, kSamples);
    // The header columns are added before the first trace, and the returned indexes are used in
    // the loop in place of names.
    const int32_t shotID = g->headerIndexAdd(Hdr::Shot, "ShotID", 3);
    const int32_t shotE = g->headerIndexAdd(Hdr::Shot, Hdr::Easting, 6);
    const int32_t shotN = g->headerIndexAdd(Hdr::Shot, Hdr::Northing, 6);
    const int32_t stE = g->headerIndexAdd(Hdr::Station, Hdr::Easting, 6);
    const int32_t stN = g->headerIndexAdd(Hdr::Station, Hdr::Northing, 6);
    const int32_t colE = stations->column_index(Hdr::Easting, -1);
    const int32_t colN = stations->column_index(Hdr::Northing, -1);
    for (int i = 0; i < kTraces; ++i) {
        // The returned pointer is not kept, so the reference relies on the gather to keep the
        // trace alive.
        Trace& t = *g->newTrace();
        t.m_sampleInterval = 2.0f;
        // Writes straight into the trace's buffer, which must already hold the kSamples values
        // asked for in create. The 0.3 * i shifts the phase from trace to trace.
        for (int j = 0; j < kSamples; ++j) t.m_samples->m_data[j] = std::sin(0.05f * j + 0.3f * i);
        // Called once the raw samples are written, since it works from them.
        t.prepareSamples();
        t.setHeader(shotID, 1);
        // The shot stands at (5000, 5000), the middle of the survey and the point around which the
        // drag steps move.
        t.setHeader(shotE, 5000);
        t.setHeader(shotN, 5000);
        t.setHeader(stE, stations->getDouble(uint64_t(i), colE));
        t.setHeader(stN, stations->getDouble(uint64_t(i), colN));
    }
    return g;
}

// Built once on first use, like grid(). The same station table goes into the merge and the gather,
// so the trace headers agree with the merge's stations.
Drag& drag()
{
    static Drag d;
    if (d.dragger) return d;
    auto stations = scatteredTable("Station", kTraces, 0, 0, 11);
    d.merge = openMerge("BenchDragger", scatteredTable("Shot", 1, 0, 0, 3), stations);
    d.gather = dragGather(stations);
    const QuietStdout quiet;
    d.dragger = std::make_unique<DraggerWidget>(d.merge, d.gather, "Shot");
    d.dragger->resize(1100, 800);
    d.dragger->m_chkAgc->setChecked(true);
    d.dragger->m_radioMoveout->m_buttons[1]->setChecked(true);
    d.dragger->m_leLmoVelocity->setText("2000");
    // Loads the plot after AGC, moveout and velocity are set, so that the first drag step already
    // starts from these settings.
    d.dragger->reload_gather_plot();
    return d;
}

void BM_Dragger_DragStep(benchmark::State& state)
{
    Drag& d = drag();
    const QuietStdout quiet;
    int step = 0;
    for (auto _ : state) {
        ++step;
        // x goes through 5000 to 5049 and y through 4971 to 5000. Two steps in a row never share a
        // position, and the pairs repeat after 150 steps.
        d.dragger->moveTo(5000.0 + (step % 50), 5000.0 - (step % 30));
        benchmark::DoNotOptimize(d.dragger->m_shown.get());
    }
    // kIsRate divides the iteration count by the elapsed time.
    state.counters["steps per second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Dragger_TwoCopiesAndAPass(benchmark::State& state)
{
    // 4,000,000 floats, so each memcpy moves 16,000,000 bytes.
    const size_t count = size_t(kTraces) * kSamples;
    // All three buffers are allocated and written before the loop, so no first touch of memory is
    // timed.
    std::vector<float> source(count, 1.0f), first(count), second(count);
    for (size_t i = 0; i < count; ++i) source[i] = std::sin(0.001f * float(i));
    for (auto _ : state) {
        std::memcpy(first.data(), source.data(), count * sizeof(float));
        std::memcpy(second.data(), first.data(), count * sizeof(float));
        // The copy above restores the second buffer in each iteration, so the factors do not pile
        // up.
        for (size_t i = 0; i < count; ++i) second[i] *= 1.5f;
        benchmark::DoNotOptimize(second.data());
        // Together with DoNotOptimize on the pointer this makes the compiler treat the stored
        // values as read, so it cannot drop the copies.
        benchmark::ClobberMemory();
    }
}

}  // namespace

// UseRealTime measures wall clock time and adds "/real_time" to the reported name; the ratio list
// in main must spell the names with it.
BENCHMARK(BM_Multimap_ZoomStep)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Multimap_OneTableOfAllPoints)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Dragger_DragStep)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Dragger_TwoCopiesAndAPass)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    const BenchDataRoot home;
    // Must come before the runs, since the fixtures read the path when a benchmark first asks for
    // them.
    root() = home.path();
    // Qt picks its platform plugin when the application object is constructed, so this has to come
    // before it.
    offscreenQt();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName("Cardovane++");
    QCoreApplication::setOrganizationName("Marlowind");
    home.open();
    interleaveRepetitions(argc, argv);
    const std::vector<Ratio> ratios = {
        {"Multimap zoom step, 25 cells x 100,000 points painted vs one PR_Table of 2,500,000 points",
         "BM_Multimap_ZoomStep/real_time", "BM_Multimap_OneTableOfAllPoints/real_time"},
        {"dragger step, 2,000 x 2,000 samples (copy, offsets, AGC, LMO) vs two memcpys and one pass",
         "BM_Dragger_DragStep/real_time", "BM_Dragger_TwoCopiesAndAPass/real_time"},
    };
    // The result is kept in a variable so that the fixtures can be emptied before main returns.
    const int code = runWithRatios(argc, argv, ratios);
    // The windows and merges go while the data root still exists.
    grid() = Grid();
    // As with grid(), the call builds the fixture if no benchmark has used it, and the empty value
    // then replaces it.
    drag() = Drag();
    return code;
}
