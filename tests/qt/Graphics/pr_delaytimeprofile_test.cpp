/*
 * Samples layered delay-time models along a profile line and checks the stored elevations and
 * velocities, the bounds and the painted section. The helpers build a Model_DT from shot and
 * station tables that hold the same constant values everywhere, so the expected result is the same
 * at each sample. A PR_DelayTimeProfile needs both setModel and setLine before it has anything to
 * show, and m_computed tells whether sampling succeeded. The render helper then paints the section
 * at 10 m per pixel across.
 */
#include "qt/Graphics/pr_delaytimeprofile.h"

#include "data/DelayTime/model_dt.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grids.h"
#include "data/Shared/table.h"
#include "qt/Graphics/graphics.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <map>

using namespace Tarnwick;

namespace {

using Columns = std::map<std::string, double>;

// A table of rows every 100 m along y = 0 holding the same values in every row.
std::shared_ptr<Table> uniform(const std::string& name, const Columns& columns)
{
    // The 51 rows run from 0 to 5000 and so cover the whole test line, which ends at 4990.
    auto t = std::make_shared<Table>(name, 0);
    for (int k = 0; k <= 50; ++k) {
        const auto r = static_cast<uint64_t>(t->addRow());
        // Asked for on each row: the call is relied on to return the existing column once it has
        // been added.
        t->putDouble(r, t->column_add("Easting", 6), 100.0 * k);
        t->putDouble(r, t->column_add("Northing", 6), 0.0);
        for (const auto& [c, v] : columns) t->putDouble(r, t->column_add(c, 6), v);
    }
    return t;
}

std::shared_ptr<Model_DT> model(const Columns& columns)
{
    return std::make_shared<Model_DT>(uniform("Shot", columns), uniform("Station", columns),
                                      std::make_shared<ModelGrid>(), nullptr);
}

const Columns kOneRefractor = {
    {"Elevation", 200}, {"WaterDepth", 0}, {"Velocity_0", 600}, {"Elevation_1", 100}, {"Velocity_1", 2500}};

std::shared_ptr<Painter_ColorArray> colours()
{
    auto c = std::make_shared<Painter_ColorArray>(100);
    c->m_locked = true;
    // Wide enough for the velocities 600 and 2500; a layer outside a locked range can stay blank,
    // as the water test shows.
    c->setRange(0, 3000);
    return c;
}

QImage render(PR_DelayTimeProfile& r, double y0, double y1, int h, const std::shared_ptr<Painter_ColorArray>& c)
{
    auto v = std::make_shared<Viewport2D>();
    v->setScaleMethod(Viewport2D_Up);
    // 5010 m on 501 pixels puts one 10 m sample on each pixel column. The transform is computed
    // last, from the bases and the size.
    v->setBaseX(-10, 5000);
    v->setBaseY(y0, y1);
    v->setSize(501, h);
    v->computeTransform();
    QImage image(501, h, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    r.pri_RenderBase(&painter, v, c, 0);
    painter.end();
    // Kept for a look when asked for (VELMORA_TEST_IMAGES names a folder).
    const QString folder = qEnvironmentVariable("VELMORA_TEST_IMAGES");
    if (!folder.isEmpty()) image.save(QDir(folder).filePath("delaytime_section.png"));
    return image;
}

}  // namespace

TEST(PR_DelayTimeProfile, OneRefractorSection)
{
    PR_DelayTimeProfile r;
    r.setModel(model(kOneRefractor));
    // This gives 500 samples at 10 m: index 0 at x = 0 and index 499 at x = 4990.
    r.setLine(0, 0, 4990, 0);
    ASSERT_TRUE(r.m_computed);
    EXPECT_EQ(r.m_layerCount, 1);
    EXPECT_DOUBLE_EQ(r.m_sampleStep, 10);
    EXPECT_EQ(r.m_maxWaterDepth, 0);
    for (int i : {0, 250, 499}) {
        EXPECT_NEAR(r.m_elevations->get(i, 0), 200, 1e-3) << i;
        EXPECT_NEAR(r.m_elevations->get(i, 1), 100, 1e-3) << i;
        // Nothing lies below the last refractor, so its layer gets a base of its own, here 10 m
        // deeper.
        EXPECT_NEAR(r.m_elevations->get(i, 2), 90, 1e-3) << i;
        EXPECT_NEAR(r.m_velocities->get(i, 0), 600, 1e-3) << i;
        EXPECT_NEAR(r.m_velocities->get(i, 1), 2500, 1e-3) << i;
    }
    auto x = std::make_shared<Bounds>(), y = std::make_shared<Bounds>(), c = std::make_shared<Bounds>();
    r.pri_WorldBounds(x, y, 0);
    r.pri_ColorBounds(c, 0);
    // One sample step beyond each end of the line.
    EXPECT_DOUBLE_EQ(x->min, -10);
    EXPECT_DOUBLE_EQ(x->max, 5000);
    EXPECT_NEAR(y->min, 90, 1e-3);
    EXPECT_NEAR(y->max, 200, 1e-3);
    EXPECT_NEAR(c->max, 2500, 1e-3);  // no water velocity without water

    // One pixel per metre of elevation: pixel row = 200 - elevation.
    auto palette = colours();
    const QImage image = render(r, 90, 200, 111, palette);
    // Taken from the palette the renderer uses, so the check does not depend on the actual
    // colours.
    const QColor slow = palette->brush(600).color(), fast = palette->brush(2500).color();
    for (int px : {3, 250, 497}) {
        EXPECT_EQ(image.pixelColor(px, 50), slow) << px;  // elevation 150
        EXPECT_EQ(image.pixelColor(px, 105), fast) << px;  // elevation 95
    }
}

TEST(PR_DelayTimeProfile, WaterAndTheOrderOfTheSetters)
{
    Columns marine = kOneRefractor;
    marine["Elevation"] = 0;
    marine["WaterDepth"] = 20;
    marine["Elevation_1"] = -100;
    auto m = model(marine);
    // Not a number, so the water velocity falls back to 1500.
    m->dataStore()->value_set("WaterVelocity", "abc");

    PR_DelayTimeProfile lineFirst, modelFirst;
    lineFirst.setLine(0, 0, 4990, 0);
    // Whichever setter comes second completes the input and has to start the sampling.
    lineFirst.setModel(m);
    modelFirst.setModel(m);
    modelFirst.setLine(0, 0, 4990, 0);
    ASSERT_TRUE(lineFirst.m_computed);
    EXPECT_EQ(lineFirst.m_waterVelocity, 1500);
    EXPECT_NEAR(lineFirst.m_maxWaterDepth, 20, 1e-3);
    for (int i = 0; i < 500; i += 50) {
        EXPECT_EQ(lineFirst.m_elevations->get(i, 1), modelFirst.m_elevations->get(i, 1));
        EXPECT_EQ(lineFirst.m_waterBottom->get(i), modelFirst.m_waterBottom->get(i));
    }
    auto c = std::make_shared<Bounds>();
    lineFirst.pri_ColorBounds(c, 0);
    EXPECT_NEAR(c->min, 600, 1e-3);
    EXPECT_NEAR(c->max, 2500, 1e-3);
    auto y = std::make_shared<Bounds>(), x = std::make_shared<Bounds>();
    lineFirst.pri_WorldBounds(x, y, 0);
    EXPECT_NEAR(y->max, 0, 1e-3);

    // Water from 0 down to -20 over the top layer, whatever the colour range
    // says about 1500.
    auto palette = std::make_shared<Painter_ColorArray>(100);
    palette->m_locked = true;
    // Holds 600 only. The water's 1500 is painted in the end colour all the same, while the
    // refractor's 2500 stays blank.
    palette->setRange(550, 650);
    const QImage image = render(lineFirst, -110, 0, 111, palette);
    EXPECT_EQ(image.pixelColor(250, 10), palette->brush(1500).color());  // water, in the end colour
    EXPECT_EQ(image.pixelColor(250, 50), palette->brush(600).color());
    EXPECT_EQ(image.pixelColor(250, 105), QColor(Qt::white));  // 2500 lies outside the range
}

TEST(PR_DelayTimeProfile, GapRefractorsLeaveTheModelsTablesAlone)
{
    // Refractor 2 is missing while 3 is complete: three refractors, the
    // second of no thickness with the velocity of the layer above.
    Columns gap = kOneRefractor;
    gap["Elevation_3"] = 50;
    gap["Velocity_3"] = 4000;
    auto m = model(gap);
    // Counted before sampling, because looking up a missing column by adding it would change the
    // model's tables.
    const int32_t before = m->table_shot()->column_count();
    PR_DelayTimeProfile r;
    r.setModel(m);
    r.setLine(0, 0, 4990, 0);
    ASSERT_TRUE(r.m_computed);
    EXPECT_EQ(r.m_layerCount, 3);
    EXPECT_EQ(m->table_shot()->column_count(), before);
    EXPECT_FALSE(m->geom_hasColumn("Velocity_2"));
    EXPECT_NEAR(r.m_elevations->get(100, 2), 100, 1e-3);
    EXPECT_NEAR(r.m_velocities->get(100, 2), 2500, 1e-3);
    // The third refractor keeps its own index; the gap is filled, not closed up.
    EXPECT_NEAR(r.m_elevations->get(100, 3), 50, 1e-3);
    EXPECT_NEAR(r.m_velocities->get(100, 3), 4000, 1e-3);

    // Without Velocity_0, or without a complete refractor, nothing is sampled.
    for (const char* drop : {"Velocity_0", "Elevation_1"}) {
        // A copy, so that each round drops one column from the full set.
        Columns partial = kOneRefractor;
        partial.erase(drop);
        PR_DelayTimeProfile empty;
        empty.setModel(model(partial));
        empty.setLine(0, 0, 4990, 0);
        EXPECT_FALSE(empty.m_computed) << drop;
    }
}
