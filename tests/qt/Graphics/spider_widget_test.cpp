/*
 * Draws Spider_Widget off screen and checks single pixels. Each test adds vectors, grabs the
 * widget through shot() and compares colours along the vector and ring paths. The tests also read
 * m_items and m_count, because clear() resets the count but keeps the stored items for reuse.
 */
#include "qt/Graphics/spider_widget.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace Tarnwick;

namespace {

QImage shot(Spider_Widget& w, int width, int height)
{
    w.resize(width, height);
    return w.grab().toImage();
}

bool allWhite(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != QColor(Qt::white)) return false;
    return true;
}

}  // namespace

TEST(Spider_Widget, BlankWithoutItemsOrRoom)
{
    Spider_Widget w;
    EXPECT_TRUE(allWhite(shot(w, 100, 100)));
    w.addItem(1, 1, Qt::red, 3);
    EXPECT_TRUE(allWhite(shot(w, 6, 100))) << "a radius of 3 draws nothing";
    EXPECT_FALSE(allWhite(shot(w, 100, 100)));
}

TEST(Spider_Widget, VectorsFromTheCentreOverRings)
{
    Spider_Widget w;
    for (int i = 0; i < 4; ++i) w.addItem(-0.05, 0.0, Qt::red, i);  // stored for reuse
    w.clear();
    EXPECT_EQ(w.m_maxAbsX, 0.1);
    // Small vectors keep the 0.1 floor: 98 pixels a 0.1 from the centre (100, 100).
    w.addItem(0.05, 0.0, Qt::red, 1);
    w.addItem(0.0, 0.1, Qt::blue, 2);
    // Four slots stay from before clear(), and the two new vectors take the first two of them.
    EXPECT_EQ(w.m_items.size(), 4u);
    EXPECT_EQ(w.m_count, 2);
    const QImage image = shot(w, 200, 200);
    // 0.05 of the 0.1 scale is 49 pixels, so this vector runs from x 100 to 149 and covers 140.
    EXPECT_EQ(image.pixelColor(140, 100), QColor(Qt::black)) << "the vector to the east";
    EXPECT_EQ(image.pixelColor(100, 10), QColor(Qt::black)) << "the vector up";
    // A stale -0.05 item would reach x 51 and blacken this pixel.
    EXPECT_NE(image.pixelColor(60, 100), QColor(Qt::black)) << "the cleared vectors to the west are gone";
    EXPECT_NE(image.pixelColor(100, 160), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(20, 20), QColor(192, 192, 192)) << "the outermost ring, beyond 0.1";
    EXPECT_EQ(image.pixelColor(40, 40), QColor(222, 222, 222)) << "the next ring in";
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::white));

    // Beyond 10000 the scale stops growing: the vector runs off the rings.
    w.clear();
    w.addItem(20000, 0, Qt::red, 0);
    const QImage far = shot(w, 200, 200);
    EXPECT_EQ(far.pixelColor(199, 100), QColor(Qt::black));
}
