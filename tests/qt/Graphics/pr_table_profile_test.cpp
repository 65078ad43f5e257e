/*
 * Checks the two table profile renderers, which draw columns of coloured cells side by side, one
 * column per entry. Entries sit at their index along x, with elevation upwards. Drawing marks the
 * entries it used and stores their screen x, and selectNearest works from those marks, so a draw
 * has to come first. The colour ranges are locked, so the tests know which values have a colour.
 */
#include "qt/Graphics/pr_table_profile.h"

#include "data/AANS/aans_model.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/velmora.h"
#include "qt/AANS/aansprofilewidget2d_profile.h"
#include "qt/Graphics/graphics.h"
#include "qt/VNS/vnsprofilewidget2d_profile.h"
#include "tests/qt/Graphics/render_testing.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

std::shared_ptr<Array_Float_1D> floats(std::vector<float> v)
{
    auto a = std::make_shared<Array_Float_1D>(v.size());
    for (size_t i = 0; i < v.size(); ++i) a->m_data[i] = v[i];
    return a;
}

std::shared_ptr<VNSProfileWidget2D_Profile> vnsEntries(int n)
{
    auto p = std::make_shared<VNSProfileWidget2D_Profile>();
    for (int i = 0; i < n; ++i) {
        auto e = std::make_shared<VNSProfileWidget2D_Profile_Entry>();
        // Row numbers start at 1000 so that a row and an index into m_entries cannot be confused:
        // m_foundIndex holds the row, and the tests subtract 1000 to get the index.
        e->m_row = 1000 + i;
        e->m_easting = 10.0 * i;
        e->m_northing = 5.0;
        e->m_nodeZ = floats({100, 0});
        e->m_values = floats({1000, 2000});
        p->m_entries.push_back(e);
    }
    return p;
}

}  // namespace

TEST(PR_VNS_Table_Profile, ThinningAndNearestEntry)
{
    PR_VNS_Table_Profile r;
    r.m_entries = vnsEntries(10000);
    // 10000 entries on 800 pixels are 12.5 per pixel. Drawing every sixth still leaves about two
    // for each pixel, so no gaps appear.
    draw(r, viewOf(800, 50, 0, 10000, 0, 100), Pass::Base, lockedColours(1000, 2000));
    for (int i = 0; i < 30; ++i) EXPECT_EQ(r.m_entries->m_entries[i]->m_drawn, i % 6 == 0) << i;

    // About 12 entries share a pixel: the one found is the first drawn
    // entry at the probe's pixel.
    r.selectNearest(400);
    ASSERT_TRUE(r.m_found);
    const int found = r.m_foundIndex - 1000;
    EXPECT_EQ(found % 6, 0);
    EXPECT_EQ(r.m_entries->m_entries[found]->m_screenX, 400);
    // The drawn entry before the found one lies on another pixel, which makes the found one the
    // first at pixel 400.
    EXPECT_NE(r.m_entries->m_entries[found - 6]->m_screenX, 400);
    EXPECT_DOUBLE_EQ(r.m_foundX, 10.0 * found);

    // Few entries per pixel: every visible entry, and none half outside.
    r.m_entries = vnsEntries(10);
    draw(r, viewOf(800, 50, 2, 9, 0, 100), Pass::Base, lockedColours(1000, 2000));
    // Entries 2 and 9 lie exactly on the limits of the view and still count as visible.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(r.m_entries->m_entries[i]->m_drawn, i >= 2 && i <= 9) << i;

    PR_VNS_Table_Profile one;
    one.m_entries = vnsEntries(1);
    draw(one, viewOf(800, 50, 0, 1, 0, 100), Pass::Base, lockedColours(1000, 2000));
    // A single entry is not drawn, so there is no marked entry to find and m_found stays false.
    EXPECT_FALSE(one.m_entries->m_entries[0]->m_drawn);
    one.selectNearest(0);
    EXPECT_FALSE(one.m_found);
}

TEST(PR_VNS_Table_Profile, BandsBoundsAndWaterBottom)
{
    PR_VNS_Table_Profile r;
    r.m_entries = vnsEntries(3);
    auto x = std::make_shared<Bounds>(), y = std::make_shared<Bounds>();
    r.pri_WorldBounds(x, y, 0);
    // Three entries take up 0 to 3 along x, one unit each, and y covers the node elevations 0 to
    // 100.
    EXPECT_EQ(x->max, 3);
    EXPECT_EQ(y->min, 0);
    EXPECT_EQ(y->max, 100);

    // Entries 0..2 over pixels; pixel row = 100 - elevation.
    auto c = lockedColours(1000, 2000);
    r.m_showWaterBottom = true;
    const QImage image = draw(r, viewOf(301, 121, -0.5, 2.5, -20, 100), Pass::Base, c);
    const int xm = r.m_entries->m_entries[1]->m_screenX;
    // Values run from 1000 at elevation 100 to 2000 at elevation 0. Rows 12 and 87 lie near
    // elevations 87.5 and 12.5, where a straight line between the nodes gives 1125 and 1875.
    EXPECT_EQ(image.pixelColor(xm, 12), c->brush(1125).color());
    EXPECT_EQ(image.pixelColor(xm, 87), c->brush(1875).color());
    // Land: the water-bottom line runs along elevation 0 (row 100).
    EXPECT_EQ(image.pixelColor(xm, 100), QColor(Qt::black));
    // Row 110 is elevation -10, below the deepest node, where nothing is painted.
    EXPECT_EQ(image.pixelColor(xm, 110), QColor(Qt::white));
}

TEST(PR_AANS_Table_Profile, NodesSurfaceAndLogScale)
{
    auto model = std::make_shared<AANS_Model>(VelmoraAppData::root_path_of("/nonexistent/aans"), nullptr, nullptr);
    // Eleven nodes 10 apart run from elevation 100 down to 0, so node j lies at 100 - 10 j.
    model->m_maximumZ = 100;
    model->m_nodeSpacingZ = 10;
    model->m_nodeCountZ = 11;
    auto entries = std::make_shared<AANSProfileWidget2D_Profile>();
    for (int i = 0; i < 3; ++i) {
        auto e = std::make_shared<AANSProfileWidget2D_Profile_Entry>();
        e->m_elevation = 80;
        std::vector<float> v(11, 500.0f);
        v[5] = 1.0f;  // hidden on a log scale
        e->m_values = floats(v);
        entries->m_entries.push_back(e);
    }
    entries->m_entries[2]->m_values = floats({500, 500});  // only its two top nodes
    PR_AANS_Table_Profile r;
    r.m_entries = entries;
    r.m_model = model;
    auto x = std::make_shared<Bounds>(), y = std::make_shared<Bounds>();
    r.pri_WorldBounds(x, y, 0);
    EXPECT_EQ(y->min, 0);
    EXPECT_EQ(y->max, 100);

    r.m_logScale = true;
    auto c = std::make_shared<Bounds>();
    r.pri_ColorBounds(c, 0);
    // On a log scale the value 1 becomes 0, which is the lower bound here. log10(500) is about
    // 2.7, inside the locked range of 0 to 3 used for drawing.
    EXPECT_DOUBLE_EQ(c->min, 0);
    // Pixel row = 110 - elevation.
    const QImage image = draw(r, viewOf(301, 121, -0.5, 2.5, -10, 110), Pass::Base, lockedColours(0, 3));
    const int x1 = r.m_entries->m_entries[1]->m_screenX, x2 = r.m_entries->m_entries[2]->m_screenX;
    // Node j's cell reaches from elevation 100 - 10 j - 5 a node spacing down.
    EXPECT_EQ(image.pixelColor(x1, 70), QColor(Qt::white));  // node 5 holds 1
    EXPECT_NE(image.pixelColor(x1, 60), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(x1, 30), QColor(Qt::black));  // the surface at 80
    // Row 20 is elevation 90, in the cell of node 0. Row 50 is elevation 60, in the cell of node
    // 3, while this entry has values for nodes 0 and 1 alone: the renderer must stop at the
    // array's size, not at the model's node count.
    EXPECT_NE(image.pixelColor(x2, 20), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(x2, 50), QColor(Qt::white));  // past its values
}
