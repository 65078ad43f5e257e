#include "qt/Graphics/pr_branch.h"

#include "data/DelayTime/branch.h"
#include "data/Shared/array_velmora.h"
#include "qt/Graphics/graphics.h"
#include "tests/qt/Graphics/render_testing.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

void setRefractor(BranchLocation& l, int i, float minOffset, float maxOffset, float velocity, float delayTime)
{
    l.m_flags->set(i, true);
    l.m_minOffset->m_data[i] = minOffset;
    l.m_maxOffset->m_data[i] = maxOffset;
    l.m_velocity->m_data[i] = velocity;
    l.m_delayTime->m_data[i] = delayTime;
}

}  // namespace

TEST(PR_Branch, LocationCirclesAndTheSelectedOne)
{
    auto branch = std::make_shared<Branch>();
    branch->m_list.push_back(std::make_shared<BranchLocation>(30, 30));
    branch->m_list.push_back(std::make_shared<BranchLocation>(70, 30));
    PR_Branch r;
    r.m_branch = branch;
    r.setSelected(branch->m_list[1]);
    auto v = pixelView(100, 61);
    QImage image = draw(r, v, Pass::Overlay);
    // Circles of 15 pixels centred on (30, 30) and (70, 30): the left and
    // right edges at x - 7 and x + 7 on the centre row.
    EXPECT_EQ(image.pixelColor(23, 30), QColor(0, 0, 255));
    EXPECT_EQ(image.pixelColor(37, 30), QColor(0, 0, 255));
    EXPECT_EQ(image.pixelColor(30, 30), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(63, 30), QColor(0, 255, 0));

    r.setSelected(nullptr);
    EXPECT_FALSE(r.m_showSelected);
    image = draw(r, v, Pass::Overlay);
    EXPECT_EQ(image.pixelColor(63, 30), QColor(0, 0, 255));
}

TEST(PR_BranchLocation, BandsOfTheOffsetWindows)
{
    auto l = std::make_shared<BranchLocation>(0, 0);
    setRefractor(*l, 1, 10, 20, 1000, 5);
    setRefractor(*l, 5, 40, 50, 3000, 20);
    setRefractor(*l, 6, 60, 70, 4000, 30);
    PR_BranchLocation r;
    r.setLocation(l);
    const QImage image = draw(r, pixelView(100, 50));
    EXPECT_EQ(image.pixelColor(15, 0), QColor(255, 170, 170));
    EXPECT_EQ(image.pixelColor(45, 49), QColor(255, 170, 170));  // refractor 5 in refractor 1's colour
    EXPECT_EQ(image.pixelColor(65, 25), QColor(Qt::white));       // refractor 6 is never drawn

    // A refractor whose values are missing counts as not valid.
    l->m_velocity = std::make_shared<Array_Float_1D>(3);
    EXPECT_TRUE(r.refractorValid(1));
    EXPECT_FALSE(r.refractorValid(5));
    r.setLocation(nullptr);
    EXPECT_EQ(draw(r, pixelView(100, 50)).pixelColor(15, 0), QColor(Qt::white));
}

TEST(PR_BranchLocation, LinesLabelsAndReduction)
{
    const struct {
        double v, dt;
        const char* label;
    } labels[] = {{1850.7, 12.9, "V = 1850  DT = 12"}, {100, -3.5, "V = 100  DT = -3"}};
    for (const auto& c : labels) EXPECT_EQ(PR_BranchLocation::labelText(c.v, c.dt).toStdString(), c.label);

    // Offsets 0..400 m, times 0..99 ms one pixel per unit along y only.
    auto v = std::make_shared<Viewport2D>();
    v->setScaleMethod(Viewport2D_Up);
    v->setBaseX(0, 400);
    v->setBaseY(0, 99);
    v->setSize(401, 100);
    v->computeTransform();
    auto l = std::make_shared<BranchLocation>(0, 0);
    setRefractor(*l, 2, 100, 300, 10000, 20);
    PR_BranchLocation r;
    r.setLocation(l);
    r.m_reduce = true;
    r.m_reductionVelocity = 10000;
    // Reduced at its own velocity the line is flat at twice the delay time
    // (40 ms, pixel row 59).
    QImage image = draw(r, v, Pass::Overlay);
    EXPECT_EQ(image.pixelColor(105, 59), QColor(0, 255, 0));
    EXPECT_EQ(image.pixelColor(295, 59), QColor(0, 255, 0));
    // The label reads over black traces: a white box above the line's middle
    // (the line lies on row 59) with dark text in it, text of at least 10 px.
    {
        QImage black(401, 100, QImage::Format_ARGB32);
        black.fill(Qt::black);
        QPainter p(&black);
        r.pri_RenderOverlay(&p, v, nullptr, 0);
        p.end();
        int top = 100, bottom = -1, dark = 0;
        for (int y = 0; y < 100; ++y) {
            if (black.pixelColor(200, y) == QColor(Qt::white)) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        ASSERT_LT(top, bottom) << "no box behind the label";
        EXPECT_LE(bottom, 56) << "the box leaves the line free";
        EXPECT_GE(bottom - top, 12);
        for (int y = top; y <= bottom; ++y)
            for (int x = 150; x < 250; ++x)
                if (qGray(black.pixel(x, y)) < 100) ++dark;
        EXPECT_GT(dark, 20) << "dark text inside the white box";
    }
    // Unreduced it climbs 20 ms over the window; a velocity of 50 is read as 100.
    r.m_reduce = false;
    image = draw(r, v, Pass::Overlay);
    EXPECT_EQ(image.pixelColor(300, 59 - 30), QColor(0, 255, 0));
    // Over 0..5 m at 50 m/s, read as 100 m/s: 40 to 90 ms, not 140.
    setRefractor(*l, 2, 0, 5, 50, 20);
    image = draw(r, v, Pass::Overlay);
    EXPECT_EQ(image.pixelColor(5, 99 - 90), QColor(0, 255, 0));
}
