#include "qt/Refraction/picktimevsoffsetwidget_gridded.h"

#include "data/Refraction/pvo_gridded_collection.h"
#include "data/Shared/array_velmora.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/colorlabel.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace Tarnwick;

TEST(PVO_Gridded_CellWidgetContainer, DigitsColoursAndLayout)
{
    auto viewport = std::make_shared<Viewport2D>();
    PVO_Gridded_CellWidgetContainer grid(nullptr, viewport, 3, 3);
    ASSERT_EQ(grid.m_widgets.size(), 9u);
    EXPECT_EQ(grid.m_visibleRows, 2);
    EXPECT_EQ(grid.m_visibleColumns, 2);
    // Creation order is row-major; the digit counts down the columns.
    const PVO__Gridded_CellWidget& w01 = *grid.m_widgets[1];
    EXPECT_EQ(w01.m_row, 0);
    EXPECT_EQ(w01.m_column, 1);
    EXPECT_EQ(w01.m_color, QColor(122, 122, 0));
    EXPECT_EQ(w01.m_label->text().contains("Press \"4\" on the basemap"), true);
    EXPECT_EQ(grid.m_widgets[5]->m_index, 7);  // row 1, column 2: digit 8
    EXPECT_EQ(PVO__Gridded_CellWidget::cellColor(2, 2), QColor(255, 122, 255));
    EXPECT_EQ(PVO__Gridded_CellWidget::cellColor(3, 0), QColor(255, 255, 255));

    grid.m_visibleRows = 1;
    grid.m_visibleColumns = 3;
    grid.resize(640, 400);
    grid.placeCells();
    std::vector<int> xs;
    for (PVO__Gridded_CellWidget* w : grid.m_widgets)
        if (!w->isHidden()) {
            EXPECT_EQ(w->width(), 200);
            xs.push_back(w->x());
        }
    EXPECT_EQ(xs, (std::vector<int>{10, 220, 430}));

    // No room: a widget 120 pixels wide keeps its previous layout.
    PVO__Gridded_CellWidget& w = *grid.m_widgets[0];
    const QRect before = w.m_plot->geometry();
    w.resize(120, 300);
    w.placeWidgets();
    EXPECT_EQ(w.m_plot->geometry(), before);
}

TEST(PVO_Gridded_CellWidgetContainer, PlotOfACell)
{
    auto viewport = std::make_shared<Viewport2D>();
    PVO_Gridded_CellWidgetContainer grid(nullptr, viewport, 3, 3);
    PVO__Gridded_CellWidget& w = *grid.m_widgets[0];
    w.reload_plot();  // no data: an empty plot
    auto data = std::make_shared<PVO_Gridded_Data>("/nonexistent/0_0", PVO_CellKey{0, 0});
    data->m_counts = std::make_shared<Array_Double_2D>(2, 2);
    data->m_counts->fill(0.0);
    data->m_counts->set(0, 0, 1.0);
    data->m_counts->set(1, 1, 0.4);
    data->m_predicted = {{0, 0}, {50, 10}};
    w.m_data = data;
    w.m_logarithm = true;
    testing::internal::CaptureStdout();
    w.reload_plot();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("PVO__Gridded_CellWidget::reload_plot()   TraceCount "), std::string::npos) << out;
    grid.resize(600, 600);
    grid.placeCells();
    w.grab().save("/tmp/f98_gridded_cell.png");
}
