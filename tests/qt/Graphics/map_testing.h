#pragma once

// Map windows drawn again and again: two attributes of different ranges on a
// grid, and the check that every redraw, after any number of others and any
// change of attribute, leaves one grid of the attribute chosen in the plot's
// base layer, painted in that attribute's colour range.

#include "data/Shared/array_velmora.h"
#include "data/Shared/grid3d.h"
#include "qt/Graphics/pr_grids.h"
#include "tests/qt/Graphics/plot_testing.h"

#include <gtest/gtest.h>

#include <string>

namespace Tarnwick::Test {

// "Wide": 0 with one cell of 1000; "Ones": 1 in every cell.
inline void addRangeAttributes(Grid3D& grid)
{
    grid.array_float("Wide", 0.0f)->set(0, 0, 1000.0f);
    grid.array_float("Ones", 1.0f);
}

// `choose` (attribute name) picks the attribute as the window's list does,
// `redraw` draws the map once; the plot keeps `handlers` handlers throughout.
template <class Choose, class Redraw>
void expectOneMapPerRedraw(Painter_CompositeWidget* plot, Choose choose, Redraw redraw, size_t handlers)
{
    const struct {
        const char* attribute;
        int redraws;
        double min, max;
    } cases[] = {{"Wide", 1, 0, 1000}, {"Wide", 3, 0, 1000}, {"Ones", 1, 1, 1}, {"Wide", 2, 0, 1000}, {"Ones", 4, 1, 1}};
    for (const auto& c : cases) {
        choose(c.attribute);
        for (int k = 0; k < c.redraws; ++k) redraw();
        const std::string label = std::string(c.attribute) + " x" + std::to_string(c.redraws);
        EXPECT_EQ(plot->m_plot->m_image->m_baseList.size(), 1u) << label;
        const auto cells = bases<PR_Grid3D>(plot);
        ASSERT_EQ(cells.size(), 1u) << label;
        EXPECT_EQ(cells[0]->m_valuesName, c.attribute);
        EXPECT_EQ(plot->m_plot->m_uihs.size(), handlers) << label;
        const auto [min, max] = paintedColorRange(plot);
        EXPECT_NEAR(min, c.min, 0.01) << label;
        EXPECT_NEAR(max, c.max, 0.01) << label;
    }
}

}  // namespace Tarnwick::Test
