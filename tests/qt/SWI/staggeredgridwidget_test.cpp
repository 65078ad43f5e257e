#include "qt/SWI/staggeredgridwidget.h"

#include "tests/qt/Graphics/plot_testing.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <set>
#include <tuple>

using namespace Tarnwick;

namespace {

QImage drawn(StaggeredGridWidget& w, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    w.render(painter, width, height);
    return image;
}

// The index labels drawn at the top, in order.
std::vector<QString> column_labels(const StaggeredGridWidget& w)
{
    std::vector<QString> out;
    for (const auto& [text, at] : w.m_texts)
        if (at.y() == 80) out.push_back(text);
    return out;
}

}  // namespace

// At 420 x 420 the symbols of node (0, 0) sit at their places in their
// colours, the background is white, and columns and rows 0 to 3 are drawn,
// each label given to a solid line and to the dashed line after it.
TEST(StaggeredGridWidget, SymbolsAndIndexLines)
{
    StaggeredGridWidget w;
    const QImage image = drawn(w, 420, 420);
    const std::vector<std::tuple<int, int, QColor>> pixels = {
        {100, 100, QColor(255, 0, 0)},   {180, 180, QColor(0, 0, 255)}, {100, 180, QColor(0, 255, 0)},
        {180, 100, QColor(177, 177, 177)}, {5, 60, QColor(255, 255, 255)}};
    for (const auto& [x, y, colour] : pixels)
        EXPECT_EQ(QColor(image.pixel(x, y)), colour) << x << "," << y;

    const auto columns = column_labels(w);
    ASSERT_EQ(columns.size(), 8u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(columns[2 * i], "Index " + QString::number(i));
        EXPECT_EQ(columns[2 * i + 1], "Index " + QString::number(i));
    }
    // Row labels end at x = 80, on baselines y + 5 and y + s/2 + 5.
    std::set<int> rowBaselines;
    for (const auto& [text, at] : w.m_texts)
        if (at.y() != 80 && at.y() != 27) rowBaselines.insert(at.y());
    EXPECT_EQ(rowBaselines, (std::set<int>{105, 185, 265, 345, 425, 505, 585, 665}));
    // The legend, left to right on baseline 27.
    std::vector<QString> legend;
    for (const auto& [text, at] : w.m_texts)
        if (at.y() == 27) legend.push_back(text);
    EXPECT_EQ(legend, (std::vector<QString>{"Vx,b", "Vz,b", "Txz,mu", "Txx,Tzz,lambda,lambda+2mu"}));
    EXPECT_EQ(w.m_texts[w.m_texts.size() - 4].second.x(), 20 + 17);
    Tarnwick::Test::grab(w, "staggered_grid", 700, 600);
}

// A widget narrower than 260 pixels draws columns 0 and 1 only.
TEST(StaggeredGridWidget, NarrowWidgetDrawsTwoColumns)
{
    StaggeredGridWidget w;
    drawn(w, 259, 420);
    const auto columns = column_labels(w);
    EXPECT_EQ(columns, (std::vector<QString>{"Index 0", "Index 0", "Index 1", "Index 1"}));
}
