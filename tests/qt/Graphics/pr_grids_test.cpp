/*
 * Draws the grid renderers into small images and checks single pixels, ink counts and world or
 * colour bounds against positions worked out by hand. Each test builds its data in memory, sets
 * the renderer's public fields, calls draw with a view and a pass, then probes the returned image.
 * World Y points up while image rows count down, so with pixelView a world y is found at row
 * height - 1 - y. Probe rows and columns are chosen to fall between the lines that run along them,
 * so that the lines crossing them can be counted.
 */
#include "qt/Graphics/pr_grids.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/gridextents.h"
#include "data/Shared/grids.h"
#include "tests/data/ProgramLogic/small_merge_testing.h"
#include "tests/qt/Graphics/render_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

const QColor kOutline(200, 200, 200);

// Inlines first..last at X = 10 (inline - first + 1), crosslines at Y = 10
// crossline.
std::shared_ptr<Grid3D> binGrid(int32_t firstInline, int32_t lastInline, int32_t firstXl, int32_t lastXl)
{
    // Three corners fix the mapping: the first inline and crossline, the last inline on the first
    // crossline, and the first inline on the last crossline. For binGrid(100, 199, 1, 50) they lie
    // at (10, 10), (1000, 10) and (10, 500).
    auto g = std::make_shared<Grid3D>();
    const double x0 = 10.0, x1 = 10.0 * (lastInline - firstInline + 1);
    g->importCSV(3, {firstInline, lastInline, firstInline}, {firstXl, firstXl, lastXl}, {x0, x1, x0},
                 {10.0 * firstXl, 10.0 * firstXl, 10.0 * lastXl});
    return g;
}

// Counts those of the given columns whose pixel in row y has exactly this colour, so blended or
// differently coloured ink is left out.
int countIn(const std::vector<int>& columns, const QImage& image, int y, const QColor& colour)
{
    int n = 0;
    for (int x : columns) n += image.pixelColor(x, y) == colour;
    return n;
}

}  // namespace

TEST(PRGrid3D, OutlinesOneLinePerCellEdge)
{
    // 100 inlines by 50 crosslines, 10 world units apart both ways.
    PR_Grid3D r(binGrid(100, 199, 1, 50));
    ASSERT_TRUE(r.m_grid->m_valid);
    const auto v = pixelView(1020, 520);
    const QImage image = draw(r, v);
    // Row through crossline 25 (y 250), column through inline 149 (x 500).
    const auto columns = inkColumns(image, 519 - 250);
    // 100 cells side by side share their edges, which leaves 101 lines rather than 200. Shared
    // edges drawn twice at slightly different places would show up as extra columns.
    EXPECT_EQ(countIn(columns, image, 519 - 250, kOutline), 101);
    // the fitted map puts the edges within 1e-9 of 5 and 1005
    EXPECT_NEAR(columns.front(), 5, 1);
    EXPECT_NEAR(columns.back(), 1005, 1);
    // The same count the other way: 50 crosslines have 51 edges. Column 500 is the centre of an
    // inline, midway between the edges at 495 and 505, so it meets just the horizontal lines.
    EXPECT_EQ(inkRuns(image, 500).size(), 51u);

    // The bounds run through the outer cell centres, 10 to 1000, and not through the outer edges
    // at 5 and 1005.
    const auto b = worldBounds(r);
    EXPECT_NEAR(b.x->min, 10.0, 1e-6);
    EXPECT_NEAR(b.x->max, 1000.0, 1e-6);
    EXPECT_NEAR(b.y->min, 10.0, 1e-6);
    EXPECT_NEAR(b.y->max, 500.0, 1e-6);
}

// Paints four inlines of constant value under a colour range of 0 to 10 and a filter range of 0 to
// 5. The filter and the colour range act separately: 20 lies outside both, yet it is hidden by the
// filter alone.
TEST(PRGrid3D, ValuesHonourTheRangeFilterAndMask)
{
    struct Case {
        const char* name;
        bool filter;
        bool mask;
        std::vector<bool> painted;  // cells of values 5, 5.5, 20, 2
    } cases[] = {
        {"filter on: the maximum is painted, just above it is not", true, false, {true, false, false, true}},
        {"filter off: every value, out of range in the end colour", false, false, {true, true, true, true}},
        {"mask hides the last cell", false, true, {true, true, true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto g = binGrid(1, 4, 1, 2);
        auto values = g->array_float("V", 0.0f);
        const float cells[4] = {5.0f, 5.5f, 20.0f, 2.0f};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 2; ++j) values->m_data[i][j] = cells[i];
        // The mask starts out true throughout and hides just inline 4 on crossline 1, the
        // crossline probed below. It is present in all cases, so the first two also show that it
        // has no effect while m_useMask is off.
        g->array_bool("M", true)->m_data[3][0] = false;
        PR_Grid3D r(g);
        r.m_gridLines = false;
        r.m_showValues = true;
        r.m_valuesName = "V";
        r.m_rangeFilter = c.filter;
        r.m_rangeMin = 0.0;
        r.m_rangeMax = 5.0;
        r.m_useMask = c.mask;
        r.m_maskName = "M";
        auto colours = lockedColours(0.0, 10.0);
        const QImage image = draw(r, pixelView(60, 40), Pass::Base, colours);
        // Cell i is inline i + 1, centred at x = 10 (i + 1), and row 39 - 10 runs through the
        // centres of crossline 1.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(!isWhite(image, 10 * (i + 1), 39 - 10), c.painted[i]) << "cell " << i;
        // Pixel (30, 29) is the centre of the third cell. Its value 20 is above the colour maximum
        // of 10 and takes the last colour of the scale.
        if (!c.filter && !c.mask) {
            EXPECT_EQ(image.pixelColor(30, 29), colours->color(colours->colorCount() - 1, false));
        }
    }
}

// Colour bounds come from the cells that pass the filter, and are then made symmetric about zero.
// Of -1, 3 and 900 the last is dropped, and the larger magnitude left, 3, gives -3 to 3.
TEST(PRGrid3D, ColourBoundsFromShownCells)
{
    auto g = binGrid(1, 3, 1, 2);
    auto values = g->array_float("V", 0.0f);
    values->m_data[0][0] = -1.0f;
    values->m_data[1][0] = 3.0f;
    values->m_data[2][0] = 900.0f;
    PR_Grid3D r(g);
    r.m_showValues = true;
    r.m_valuesName = "V";
    r.m_rangeFilter = true;
    r.m_rangeMax = 100.0;
    r.m_symmetric = true;
    auto b = std::make_shared<Bounds>();
    r.pri_ColorBounds(b, 0);
    EXPECT_DOUBLE_EQ(b->min, -3.0);
    EXPECT_DOUBLE_EQ(b->max, 3.0);  // 900 is outside the filter range

    // array_float adds an array that is not there yet, as it did for "V". Asking for the bounds of
    // an unknown name must leave the grid's map as it was and the bounds invalid.
    r.m_valuesName = "absent";
    auto none = std::make_shared<Bounds>();
    r.pri_ColorBounds(none, 0);
    EXPECT_FALSE(none->valid);
    EXPECT_EQ(g->m_mapArrayFloat2D.count("absent"), 0u);
}

// The cursor position is rounded to the nearest inline and crossline: x = 24 is 2.4 spacings and
// gives 2, x = 26 gives 3. The numbers are stored even when they lie outside the grid, as 90 does
// for a grid of 1 to 5, but then no line is drawn.
TEST(PRGrid3D, CursorSelectsTheNearestLines)
{
    struct Case {
        double x, y;
        int32_t inl, xl;
        bool inlineDrawn, crosslineDrawn;  // both or neither here
    } cases[] = {
        {24.0, 34.0, 2, 3, true, true},      // 0.4 spacings past inline 2 and crossline 3
        {26.0, 36.0, 3, 4, true, true},      // 0.6 past: the next ones
        {900.0, 900.0, 90, 90, false, false},  // outside the grid
    };
    for (const auto& c : cases) {
        PR_Grid3D r(binGrid(1, 5, 1, 5));
        r.m_showCursor = true;
        r.m_cursorX = c.x;
        r.m_cursorY = c.y;
        const QImage image = draw(r, pixelView(70, 70), Pass::Overlay);
        EXPECT_EQ(r.m_cursorInline, c.inl);
        EXPECT_EQ(r.m_cursorCrossline, c.xl);
        if (!c.inlineDrawn && !c.crosslineDrawn) {
            EXPECT_EQ(countColour(image, QColor(0, 0, 0)), 0);
            continue;
        }
        // the inline line is vertical at x = 10 inline, the crossline line horizontal at y = 10 crossline
        EXPECT_FALSE(isWhite(image, 10 * c.inl, 69 - 25)) << c.x;
        // World 25 lies midway between the lines at 20 and 30, so neither probe can land on the
        // other cursor line and pass by mistake.
        EXPECT_FALSE(isWhite(image, 25, 69 - 10 * c.xl)) << c.y;
    }
}

TEST(PRModelGrid, NodeLinesEveryStepAndCellLines)
{
    SmallMerge merge;
    // 45 by 45 nodes, 10 apart, starting at the world origin and not rotated.
    merge->model_grid()->setup(0.0, 0.0, 10.0, 0.0, 45, 45);
    PR_ModelGrid r(merge.m_merge);
    const auto v = pixelView(460, 460);
    QImage image = draw(r, v);
    // The default step is 20 nodes, or 200 world units, so nodes 0, 20 and 40 get a line. Row y =
    // 235 keeps clear of the horizontal lines at 200 and 400.
    EXPECT_EQ(inkColumns(image, 459 - 235), (std::vector<int>{0, 200, 400}));
    EXPECT_EQ(image.pixelColor(200, 459 - 235), QColor(222, 222, 222));
    EXPECT_EQ(inkRuns(image, 235).size(), 3u);

    r.m_nodeLines = false;
    r.m_cellLines = true;
    image = draw(r, v);
    // Cell edges lie halfway between nodes, and 235 is one of them, so this probe moves to y =
    // 233. On the edge itself the whole row would be ink.
    const auto cells = inkColumns(image, 459 - 233);
    ASSERT_EQ(cells.size(), 45u);  // edges at -5 (off the image), 5, ..., 445
    EXPECT_EQ(cells.front(), 5);
    EXPECT_EQ(image.pixelColor(5, 459 - 233), QColor(111, 111, 111));

    r.m_cellLines = false;
    r.m_nodeLines = true;
    r.m_lineStep = 0;  // taken as 1
    image = draw(r, v);
    // With a step of one, each of the 45 nodes from 0 to 440 has its line, and y = 235 is again
    // between two of them.
    EXPECT_EQ(inkColumns(image, 459 - 235).size(), 45u);
}

// Draws one black pixel for each node of the extents.
TEST(PRGridExtents, OnePointPerNode)
{
    auto e = std::make_shared<GridExtents>();
    e->add_point(20.0, 20.0);
    e->add_point(60.0, 40.0);
    e->set_cell_size(10.0, 10.0);
    ASSERT_TRUE(e->valid());
    PR_GridExtents r;
    r.m_extents = e;
    const QImage image = draw(r, pixelView(120, 120));
    // The counts can agree only if the nodes all fall inside the image and no two share a pixel.
    EXPECT_EQ(countColour(image, QColor(0, 0, 0)), e->countI() * e->countC());
    const auto b = worldBounds(r);
    // The width is one cell size per node, not the distance from the first node to the last, which
    // would be one cell size less.
    EXPECT_DOUBLE_EQ(b.x->max - b.x->min, 10.0 * e->countI());

    PR_GridExtents empty;
    EXPECT_EQ(countColour(draw(empty, pixelView(20, 20)), QColor(0, 0, 0)), 0);
}

// ---- PR_SimpleGrid ------------------------------------------------------------

TEST(PRSimpleGrid, OutlineWithoutValuesTurnsWithTheGrid)
{
    PR_SimpleGrid r;  // 100 x 100 nodes 100 apart
    QImage image = draw(r, viewOf(1021, 1021, -100, 10100, -100, 10100));
    const int row = 1020 - 510;  // world 5000: between two outline lines
    const auto columns = inkColumns(image, row);
    EXPECT_EQ(columns.size(), 102u);
    EXPECT_EQ(image.pixelColor(columns[1], row), QColor(100, 100, 100));

    r.m_angle = M_PI / 2;  // i now runs along +y, j along -x
    // After the quarter turn j runs towards negative x, so the view has to move there as well.
    // Pixels 5 and 1015 are then world -10050 and 50.
    image = draw(r, viewOf(1021, 1021, -10100, 100, -100, 10100));
    EXPECT_EQ(inkColumns(image, row).size(), 102u);
    EXPECT_NEAR(inkColumns(image, row).front(), 5, 1);  // cos(pi / 2) is not quite 0
    EXPECT_NEAR(inkColumns(image, row).back(), 1015, 1);
}

// Each case changes one setting on the same three cells. The colour range of 0 to 10 hides 50
// unless m_drawAll is set, which paints it in the end colour.
TEST(PRSimpleGrid, HiddenCellsAndDrawAll)
{
    struct Case {
        const char* name;
        std::function<void(PR_SimpleGrid&)> set;
        std::vector<bool> painted;  // cells of values 0.001, 5, 50 (outside 0..10)
    } cases[] = {
        {"plain: outside the colour range is skipped", [](PR_SimpleGrid&) {}, {true, true, false}},
        {"draw all: every cell", [](PR_SimpleGrid& r) { r.m_drawAll = true; }, {true, true, true}},
        {"threshold: equal is hidden", [](PR_SimpleGrid& r) { r.m_thresholdOn = true; }, {false, true, false}},
        {"filter: its limits keep the cell",
         [](PR_SimpleGrid& r) {
             // The filter tests its own array, not the values: the second cell holds 5, above
             // m_filterMax, but stays because its filter entry is 2.
             r.m_filter = std::make_shared<Array_Float_2D>(3, 1);
             r.m_filter->m_data[0][0] = 1.0f;
             r.m_filter->m_data[1][0] = 2.0f;
             r.m_filter->m_data[2][0] = 3.0f;
             r.m_filterMin = 1.0f;
             r.m_filterMax = 2.0f;
         },
         {true, true, false}},
        {"a mask shorter than the values hides the rest",
         [](PR_SimpleGrid& r) {
             // The mask covers the first cell alone. Cells beyond its size count as hidden and
             // must not be read from it.
             r.m_mask = std::make_shared<Array_Bool_2D>(1, 1);
             r.m_mask->m_data[0][0] = true;
         },
         {true, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PR_SimpleGrid r;
        auto values = std::make_shared<Array_Float_2D>(3, 1);
        values->m_data[0][0] = 0.001f;
        values->m_data[1][0] = 5.0f;
        values->m_data[2][0] = 50.0f;
        r.setValues(values);
        r.m_x0 = r.m_y0 = 10.0;
        r.m_dx = r.m_dy = 10.0;
        c.set(r);
        auto colours = lockedColours(0.0, 10.0);
        const QImage image = draw(r, pixelView(50, 21), Pass::Base, colours);
        // The cells are centred at x = 10, 20 and 30. With a height of 21, world y = 10 is also
        // image row 10.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(!isWhite(image, 10 + 10 * i, 10), c.painted[i]) << "cell " << i;
        if (r.m_drawAll) {
            EXPECT_EQ(image.pixelColor(30, 10), colours->color(colours->colorCount() - 1, false));
        }
    }
}

TEST(PRSimpleGrid, SmallCellsStillShowAndBoundsTakeTheCorners)
{
    PR_SimpleGrid r;
    auto values = std::make_shared<Array_Float_2D>(2, 2);
    values->fill(5.0f);
    r.setValues(values);
    r.m_dx = r.m_dy = 1.0;  // one pixel per cell
    r.m_x0 = r.m_y0 = 10.0;
    const QImage image = draw(r, pixelView(30, 30), Pass::Base, lockedColours(0.0, 10.0));
    // cell (0, 0) grows to about 3 pixels along its diagonal from its corner (9.5, 9.5)
    EXPECT_FALSE(isWhite(image, 10, 29 - 10));
    EXPECT_FALSE(isWhite(image, 11, 29 - 11));
    // The enlargement is limited: a few pixels past the grid the image is still white.
    EXPECT_TRUE(isWhite(image, 15, 29 - 15));

    const auto b = worldBounds(r);
    // The bounds take the corner nodes at 10 and 11, without the half cell or the enlargement
    // around them. All values being 5, the symmetric colour range starts at -5.
    EXPECT_DOUBLE_EQ(b.x->min, 10.0);
    EXPECT_DOUBLE_EQ(b.x->max, 11.0);
    auto c = std::make_shared<Bounds>();
    r.m_symmetric = true;
    r.pri_ColorBounds(c, 0);
    EXPECT_DOUBLE_EQ(c->min, -5.0);
}

// Vectors are centred on nodes whose two indices are multiples of 4, here 0, 4 and 8. They are
// vertical, so that their length can be read as an ink run down one column.
TEST(PRSimpleGrid, VectorsAtEveryFourthNode)
{
    PR_SimpleGrid r;
    auto values = std::make_shared<Array_Float_2D>(9, 9);
    values->fill(1.0f);
    r.setValues(values);
    r.m_magnitudes = std::make_shared<Array_Float_2D>(9, 9);
    r.m_magnitudes->fill(1.0f);
    r.m_magnitudes->m_data[4][0] = 0.0f;  // no vector there
    r.m_angles = std::make_shared<Array_Float_2D>(9, 9);
    r.m_angles->fill(static_cast<float>(M_PI / 2));  // vertical vectors
    r.m_vectors = true;
    r.m_dx = r.m_dy = 10.0;
    r.m_x0 = r.m_y0 = 20.0;
    const QImage image = draw(r, pixelView(120, 120), Pass::Overlay);
    auto inkAt = [&](int i, int j) { return !isWhite(image, 20 + 10 * i, 119 - (20 + 10 * j)); };
    EXPECT_TRUE(inkAt(0, 0));
    EXPECT_TRUE(inkAt(8, 8));
    EXPECT_TRUE(inkAt(4, 4));
    // Node (4, 0) would get a vector by its indices, so the blank pixel is due to its magnitude.
    EXPECT_FALSE(inkAt(4, 0));  // magnitude 0
    EXPECT_FALSE(inkAt(2, 0));  // not a fourth node
    // half length 25 * 0.5 / 1.01 = 12 pixels either side
    EXPECT_EQ(inkRuns(image, 20).back(), std::make_pair(119 - 20 - 12, 119 - 20 + 12));  // node (0, 0)
}
