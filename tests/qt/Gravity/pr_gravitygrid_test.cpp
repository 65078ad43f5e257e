#include "qt/Gravity/pr_gravitygrid.h"

#include "data/Gravity/gravity.h"
#include "data/Gravity/gravitymodel.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/velmora.h"
#include "tests/qt/Graphics/render_testing.h"
#include "tests/qt/Gravity/gravity_testing.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// screen = s world + o, y downward unless sy is negative.
std::shared_ptr<Viewport2D> view(double sx, double ox, double sy, double oy, int w = 80, int h = 80)
{
    auto v = std::make_shared<Viewport2D>();
    v->m_sx = sx;
    v->m_ox = ox;
    v->m_sy = sy;
    v->m_oy = oy;
    v->m_width = w;
    v->m_height = h;
    v->m_valid = true;
    return v;
}

// A model grid of nx x ny nodes with the values and the valid flags given
// row by row (first index outer).
std::shared_ptr<GravityModel_Grid> modelGrid(int nx, int ny, const std::vector<double>& values,
                                             const std::vector<bool>& valid)
{
    auto g = std::make_shared<GravityModel_Grid>("G", nx, ny);
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j) {
            g->values->set(i, j, values[static_cast<size_t>(i * ny + j)]);
            g->valid->set(i, j, valid[static_cast<size_t>(i * ny + j)]);
        }
    return g;
}

std::shared_ptr<GravityGrid> binnedGrid(double origin, double binSize, const std::shared_ptr<GravityModel_Grid>& from)
{
    QTemporaryDir dir;
    auto g = quietly([&] { return std::make_shared<GravityGrid>(VelmoraAppData::root_path_of((dir.path() + "/none").toStdString())); });
    g->m_originX = g->m_originY = origin;
    g->m_binSize = binSize;
    g->m_values = from->values;
    g->m_valid = from->valid;
    return g;
}

// Widths of the ink runs along row y.
std::vector<int> runWidths(const QImage& image, int y)
{
    std::vector<int> widths;
    int previous = -2;
    for (const int x : inkColumns(image, y)) {
        if (x == previous + 1)
            ++widths.back();
        else
            widths.push_back(1);
        previous = x;
    }
    return widths;
}

}  // namespace

TEST(PR_GravityRenderables, SquareSidesFollowTheZoom)
{
    // One drawable node at world (0, 0) drawn at pixel (40, 40).
    struct Case {
        bool binned;
        bool cellSized;
        double size;
        int side;
    };
    const std::vector<Case> cases{
        // binned grids: never below 3 pixels, always odd
        {true, true, 0.5, 3}, {true, true, 9, 11}, {true, true, 10, 13}, {true, false, 10, 3},
        // model grids: int(sx size) + 1, down to 1 pixel, even sides allowed
        {false, true, 0.2, 1}, {false, true, 5, 6}, {false, true, 10, 11}};
    const auto v = view(1, 40, 1, 40);
    const auto colours = lockedColours(0, 10);
    for (const Case& c : cases) {
        const auto grid = modelGrid(1, 1, {5}, {true});
        QImage image;
        if (c.binned) {
            PR_GravityGrid r;
            r.m_grid = binnedGrid(0, c.size, grid);
            r.m_cellSized = c.cellSized;
            image = draw(r, v, Pass::Base, colours);
        } else {
            PR_GravityModel_Grid r(grid, 0, 0, c.size);
            image = draw(r, v, Pass::Base, colours);
        }
        EXPECT_EQ(runWidths(image, 40), std::vector<int>{c.side}) << c.binned << " " << c.size;
        EXPECT_EQ(inkRuns(image, 40).size(), 1u);
        EXPECT_EQ(inkRuns(image, 40)[0].second - inkRuns(image, 40)[0].first + 1, c.side);
    }
}

TEST(PR_GravityRenderables, ModelGridPaintsInvalidNodesBinnedGridDoesNot)
{
    // Nodes at x = 0, 6, 12: valid, invalid, valid; the last value lies
    // outside the colour range. Model squares touch (7 pixels every 6).
    const auto grid = modelGrid(3, 1, {5, 5, 50}, {true, false, true});
    const auto v = view(1, 20, 1, 40);
    const auto colours = lockedColours(0, 10);
    PR_GravityModel_Grid model(grid, 0, 0, 6);
    EXPECT_EQ(runWidths(draw(model, v, Pass::Base, colours), 40), (std::vector<int>{13}));
    PR_GravityGrid binned;
    binned.m_grid = binnedGrid(0, 6, grid);
    EXPECT_EQ(runWidths(draw(binned, v, Pass::Base, colours), 40), (std::vector<int>{9}));

    // Colour bounds: every node of the model grid, the valid ones of the
    // binned grid; nothing with the cells switched off.
    auto c = std::make_shared<Bounds>();
    model.pri_ColorBounds(c, 0);
    EXPECT_EQ(c->max, 50);
    c = std::make_shared<Bounds>();
    testing::internal::CaptureStdout();
    binned.pri_ColorBounds(c, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "PR_GravityGrid::pri_ColorBounds m_grid->Size 6\n");
    EXPECT_EQ(c->min, 5);
    EXPECT_EQ(c->max, 50);
    model.m_drawCells = false;
    c = std::make_shared<Bounds>();
    model.pri_ColorBounds(c, 0);
    EXPECT_FALSE(c->valid);
    EXPECT_TRUE(inkColumns(draw(model, v, Pass::Base, colours), 40).empty());

    // World bounds: the model grid's whole lattice, the binned grid's valid
    // nodes.
    const auto wb = worldBounds(model);
    EXPECT_EQ(wb.x->min, 0);
    EXPECT_EQ(wb.x->max, 18);
    EXPECT_EQ(wb.y->max, 6);
}

TEST(PR_GravityRenderables, OutlineFollowsTheValidCells)
{
    // Cells of 10 at x = 0, 10, 20 (one row), the middle one invalid:
    // edges at x = -5, 5, 15, 25, and top and bottom edges only over the
    // valid cells. Drawn at pixel = world + 20.
    const auto grid = modelGrid(3, 1, {1, 1, 1}, {true, false, true});
    const auto v = view(1, 20, 1, 40);
    for (int kind = 0; kind < 2; ++kind) {
        QImage image;
        if (kind == 0) {
            PR_GravityModel_Grid r(grid, 0, 0, 10);
            image = draw(r, v, Pass::Overlay);
        } else {
            PR_GravityGrid r;
            r.m_grid = binnedGrid(0, 10, grid);
            EXPECT_TRUE(inkColumns(draw(r, v, Pass::Overlay), 35).empty());  // outline off by default
            r.m_drawOutline = true;
            image = draw(r, v, Pass::Overlay);
        }
        std::vector<int> vertical = inkColumns(image, 40);
        EXPECT_EQ(vertical, (std::vector<int>{15, 25, 35, 45})) << kind;
        const std::vector<int> top = inkColumns(image, 35);
        EXPECT_EQ(top.front(), 15);
        EXPECT_EQ(top.back(), 45);
        EXPECT_TRUE(isWhite(image, 30, 35));  // no edge over the invalid cell
        EXPECT_FALSE(isWhite(image, 20, 45));  // bottom edge of a valid cell
    }
}

TEST(PR_GravityRenderables, CrossPlotKeepsTheValidNodesOfTheWindow)
{
    // 5 x 5 nodes of 100 at (1000, 2000); X valid everywhere, Y not at (2, 2).
    std::vector<double> xs, ys;
    std::vector<bool> all, holed;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) {
            xs.push_back(i);
            ys.push_back(10 * j);
            all.push_back(true);
            holed.push_back(!(i == 2 && j == 2));
        }
    const auto gx = modelGrid(5, 5, xs, all);
    const auto gy = modelGrid(5, 5, ys, holed);
    struct Case {
        double clickX, clickY;
        int row, column;
        size_t kept;
    };
    const std::vector<Case> cases{
        {1210, 2190, 2, 2, 8},   // nearest node (2, 2) rounds, its own hole dropped
        {1000, 2000, 0, 0, 4},   // a corner: the window is cut by the grid
        {880, 1880, 0, 0, 4},    // -1.2 cells truncates toward zero onto node 0
        {1700, 2000, 7, 0, 0},   // beyond the grid: nothing
    };
    for (const Case& c : cases) {
        PR_GravityModel_GridCrossPlot r(gx, gy, 1000, 2000, 100, c.clickX, c.clickY, 1);
        EXPECT_EQ(r.m_centreRow, c.row);
        EXPECT_EQ(r.m_centreColumn, c.column);
        EXPECT_EQ(r.m_nodes.size(), c.kept) << c.clickX;
        const auto b = worldBounds(r);
        EXPECT_EQ(b.x->valid, c.kept > 0);
    }
    PR_GravityModel_GridCrossPlot r(gx, gy, 1000, 2000, 100, 1000, 2000, 1);
    const auto b = worldBounds(r);
    EXPECT_EQ(b.x->max, 1);
    EXPECT_EQ(b.y->max, 10);

    // One node: a black 7 x 7 square around (value X, value Y).
    PR_GravityModel_GridCrossPlot one(gx, gy, 1000, 2000, 100, 1100, 2100, 0);
    ASSERT_EQ(one.m_nodes.size(), 1u);
    const QImage image = draw(one, view(1, 20, 1, 20));
    EXPECT_EQ(countColour(image, QColor(0, 0, 0)), 49);
    EXPECT_EQ(inkColumns(image, 30), (std::vector<int>{18, 19, 20, 21, 22, 23, 24}));

    // Without grids nothing is kept, bounded or drawn.
    PR_GravityModel_GridCrossPlot none(nullptr, gy, 1000, 2000, 100, 1000, 2000, 7);
    EXPECT_TRUE(none.m_nodes.empty());
    EXPECT_EQ(countColour(draw(none, view(1, 0, 1, 0)), QColor(0, 0, 0)), 0);
}
