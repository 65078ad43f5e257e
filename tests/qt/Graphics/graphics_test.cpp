/*
 * Exercises the drawing layer from scale files on disk up to mouse and key handling. Scale files
 * feed a shared manager that hands out colour arrays; renderables supply world and colour bounds,
 * which set up a viewport and a colour range, and an image cache paints them and reuses the
 * picture until something changes. Input events go into a record that a handler reads on update
 * and then reports through a signal. The scale tests share one manager and folder, so a written
 * file counts by name after reload(), and a changed viewport needs computeTransform() before it
 * maps again.
 */
#include "qt/Graphics/graphics.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/line.h"
#include "data/Shared/polygon.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"

#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <set>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::Reports;

namespace {

// Returns the file with its header as element 0, so control row n of a scale sits at index n. The
// result of the read is not checked here, which is why callers assert the line count before they
// index into the vector.
std::vector<std::string> linesOf(const std::string& path)
{
    std::vector<std::string> lines;
    VelmoraFileSystem::instance().text_read(VelmoraAppData::root_path_of(path), lines, true);
    return lines;
}

}  // namespace

TEST(ColorScaleManager, DefaultScalesWriteTheBuiltInFiles)
{
    ColorScaleManager& manager = ColorScaleManager::instance();
    const RootPath dir = ColorScaleManager::folder();
    // Plants a one-line file under a built-in name, so the later comparison shows that
    // defaultScales() replaces an existing file and does not merely fill in absent ones.
    VELMORA_SETUP(
        VelmoraFileSystem::instance().text_save(dir.child("Default_Grey.csv"), {"stale"}));
    manager.defaultScales();

    std::vector<std::string> names;
    // The count covers the whole folder. A leftover temporary file would raise it above 17, and so
    // would a scale written by hand.
    VelmoraFileSystem::instance().file_list(dir, "", names);
    EXPECT_EQ(names.size(), 17u) << "the files are renamed into place, no temporary file stays";
    EXPECT_EQ(linesOf(dir.text() + "/Default_Grey.csv"),
              (std::vector<std::string>{"Default_Grey", "1,66,66,66", "100,222,222,222"}));
    EXPECT_EQ(linesOf(dir.text() + "/Default_Standard.csv"),
              (std::vector<std::string>{"Default_Standard", "1,0,0,255", "25,0,255,0", "50,255,0,0", "75,255,255,0"}));

    // Contour scales: six bands of a pure colour fading to grey, repeated.
    struct Contour {
        const char* name;
        size_t rows;
        const char* last;
    };
    // Each band takes two rows, its pure colour and its grey, so one repeat of six bands has 12
    // rows. With bands 11 indices wide a repeat covers 66, and five repeats give 60 rows ending at
    // 330. With bands 31 wide it covers 186, so three repeats end at 558 and one at 186.
    for (const Contour& c : {Contour{"Default_Contour_10_5", 60, "330,111,111,111"},
                             Contour{"Default_Contour_30_3", 36, "558,111,111,111"},
                             Contour{"Default_Contour_30_1", 12, "186,111,111,111"}}) {
        const auto lines = linesOf(dir.text() + "/" + c.name + ".csv");
        // The assertion stops the test on a wrong count, which also protects the iterator
        // arithmetic on the same contour file further down. The extra line is the header.
        ASSERT_EQ(lines.size(), c.rows + 1) << c.name;
        EXPECT_EQ(lines.back(), c.last);
    }
    const auto contour = linesOf(dir.text() + "/Default_Contour_10_5.csv");
    EXPECT_EQ(std::vector<std::string>(contour.begin() + 1, contour.begin() + 5),
              (std::vector<std::string>{"1,255,255,0", "11,111,111,111", "12,255,0,0", "22,111,111,111"}));
    EXPECT_EQ(contour[13], "67,255,255,0") << "the second repeat starts at 1 + 66";

    const auto king = linesOf(dir.text() + "/Default_HalvetKing.csv");
    ASSERT_EQ(king.size(), 65u);
    // Rows at 1 and 10 carry the same colour, so this scale is made of flat steps and not of
    // fades.
    EXPECT_EQ(king[1], "1,140,0,255");
    EXPECT_EQ(king[2], "10,140,0,255");
    EXPECT_EQ(king[64], "320,255,85,0");

    manager.reload();
    EXPECT_EQ(manager.scaleNames().size(), 17u);
}

TEST(ColorScaleManager, ScaleFilesAreReadWithLimits)
{
    const RootPath dir = ColorScaleManager::folder();
    // Covers the ways a row can be odd. Rows with three fields, five fields or none are dropped.
    // In the second row the unreadable fields x and abc become 1, while 300 and -5 are clamped to
    // 255 and 0. Index 2000 is clamped to 1000, which leaves two entries.
    VELMORA_SETUP(VelmoraFileSystem::instance().text_save(dir.child("Odd.csv"),
                                            {"Odd", "1,2,3", "x,300,-5,abc", "2000,1,2,3", "", "5,6,7,8,9"}));
    const auto scale = ColorScaleManager_Scale::read(dir.child("Odd.csv"));
    EXPECT_TRUE(scale.valid);
    EXPECT_EQ(scale.name.toStdString(), "Odd");
    ASSERT_EQ(scale.entries.size(), 2u);
    const auto& a = *scale.entries[0];
    EXPECT_EQ((std::vector<int>{a.index, a.red, a.green, a.blue}), (std::vector<int>{1, 255, 0, 1}));
    EXPECT_EQ(scale.entries[1]->index, 1000);

    // A name with a single control row is not enough for a valid scale, and two rows without a
    // name are not either. The absent file checked below gives an invalid scale as well.
    VELMORA_SETUP(
        VelmoraFileSystem::instance().text_save(dir.child("One.csv"), {"One", "1,2,3,4"}));
    VELMORA_SETUP(VelmoraFileSystem::instance().text_save(dir.child("Nameless.csv"),
                                                          {"", "1,2,3,4", "2,2,3,4"}));
    EXPECT_FALSE(ColorScaleManager_Scale::read(dir.child("One.csv")).valid);
    EXPECT_FALSE(ColorScaleManager_Scale::read(dir.child("Nameless.csv")).valid);
    EXPECT_FALSE(ColorScaleManager_Scale::read(dir.child("Missing.csv")).valid);
    // Static read() looks at the file directly, but the manager's list of names follows the folder
    // through reload().
    ColorScaleManager::instance().reload();
    const auto names = ColorScaleManager::instance().scaleNames();
    EXPECT_NE(std::find(names.begin(), names.end(), QString("Odd")), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), QString("One")), names.end());
}

TEST(ColorScaleManager, ColorArraysFollowTheirScaleFiles)
{
    const RootPath dir = ColorScaleManager::folder();
    ColorScaleManager& manager = ColorScaleManager::instance();
    // Ten control entries: the table keeps its 20-entry minimum, and entries
    // past the scale keep the default colours.
    VELMORA_SETUP(VelmoraFileSystem::instance().text_save(dir.child("Ramp.csv"),
                                                          {"Ramp", "1,0,0,0", "10,255,255,255"}));
    // The built-in files must exist before reload(), because the contour scales are asked for by
    // name further down along with Ramp.
    manager.defaultScales();
    manager.reload();

    const auto ramp = manager.colorArray("Ramp");
    ASSERT_EQ(ramp->colorCount(), 20);
    // Scale indices start at 1 and table entries at 0, so control row 1 fills entry 0 and row 10
    // fills entry 9.
    EXPECT_EQ(ramp->color(0, false), QColor(0, 0, 0));
    EXPECT_EQ(ramp->color(9, false), QColor(255, 255, 255));
    // (int)(0 + 0.5 + 4 * 255 / 9) = 113
    EXPECT_EQ(ramp->color(4, false), QColor(113, 113, 113));
    EXPECT_EQ(ramp->color(19, false), Painter_ColorArray(20).color(19, false));
    EXPECT_EQ(ramp->color(10, false), Painter_ColorArray(20).color(10, false));

    // Contour scales reach past the preset limit of 500 entries.
    struct Case {
        const char* name;
        int entries;
    };
    for (const Case& c : {Case{"Default_Contour_10_5", 330}, Case{"Default_Contour_30_3", 558}}) {
        const auto contour = manager.colorArray(c.name);
        ASSERT_EQ(contour->colorCount(), c.entries) << c.name;
        EXPECT_EQ(contour->color(c.entries - 1, false), QColor(111, 111, 111)) << c.name;
        // The top of the range must land on the last entry; the value at m_max would otherwise
        // fall one past the end.
        EXPECT_EQ(contour->index(contour->m_max), c.entries - 1) << "the range maps onto the whole table";
    }
    // Entry 11 is scale index 12, the start of the red band, and entry 10 is index 11, the grey
    // end of the yellow band. Being one off in the index shift would swap the two colours.
    EXPECT_EQ(manager.colorArray("Default_Contour_10_5")->color(11, false), QColor(255, 0, 0));
    EXPECT_EQ(manager.colorArray("Default_Contour_10_5")->color(10, false), QColor(111, 111, 111));

    // An unknown name: a 100-entry default and one report however often it
    // is asked for.
    Reports reports;
    EXPECT_EQ(manager.colorArray("NoSuch")->colorCount(), 100);
    EXPECT_EQ(manager.colorArray("NoSuch")->colorCount(), 100);
    EXPECT_EQ(reports.lines().size(), 1u);

    // A scale whose largest index is 1 cannot make a table: it is not kept,
    // and asked for by name it is a name no scale has.
    VELMORA_SETUP(VelmoraFileSystem::instance().text_save(dir.child("Flat.csv"),
                                                          {"Flat", "1,1,2,3", "1,4,5,6"}));
    manager.reload();
    const auto names = manager.scaleNames();
    EXPECT_EQ(std::find(names.begin(), names.end(), QString("Flat")), names.end());
    EXPECT_EQ(manager.colorArray("Flat")->colorCount(), 100);
    EXPECT_EQ(reports.lines().size(), 2u);
    // Valid and usable are separate checks. This file has a name and two rows, so it reads as
    // valid, but its largest index is 1 and usable() refuses it.
    ColorScaleManager_Scale flat = ColorScaleManager_Scale::read(dir.child("Flat.csv"));
    EXPECT_TRUE(flat.valid);
    EXPECT_FALSE(flat.usable());
    QFile::remove(QString::fromStdString(dir.text() + "/Flat.csv"));
}

// ---- colour arrays ------------------------------------------------------------------

TEST(Painter_ColorArray, TableLengthsAndPresets)
{
    struct Case {
        int n;
        int entries;
    };
    // The requested length is clamped to 20..500: 10 becomes 20, 1000 becomes 500, and 123 is
    // kept.
    for (const Case& c : {Case{10, 20}, Case{20, 20}, Case{123, 123}, Case{1000, 500}})
        EXPECT_EQ(Painter_ColorArray(c.n).colorCount(), c.entries) << c.n;

    // The default colours run blue, green, red, yellow at thirds of the table. With 40 entries the
    // last is 39, so the corners fall on 0, 13, 26 and 39.
    Painter_ColorArray colours(40);
    EXPECT_EQ(colours.color(0, false), QColor(0, 0, 255));
    EXPECT_EQ(colours.color(13, false), QColor(0, 255, 0));
    EXPECT_EQ(colours.color(26, false), QColor(255, 0, 0));
    EXPECT_EQ(colours.color(39, false), QColor(255, 255, 0));
    colours.setPaleRedGreyBlue();  // even counts are made odd
    // An odd count gives the table a true middle entry for the grey: 41 entries put it at 20, with
    // 20 entries on either side.
    ASSERT_EQ(colours.colorCount(), 41);
    EXPECT_EQ(colours.color(20, false), QColor(128, 128, 128));
    EXPECT_EQ(colours.color(40, false), QColor(128, 128, 255));
    // The call also resizes the table to 30. There are 29 steps between the ends, so red, green
    // and blue rise by 1, 2 and 3 per entry and entry 10 is (10, 20, 30).
    colours.setTwoColors(30, QColor(0, 0, 0), QColor(29, 58, 87));
    EXPECT_EQ(colours.color(10, false), QColor(10, 20, 30));
    // A table never grows past 1000 entries.
    colours.setColor(5000, QColor(1, 2, 3));
    // Out-of-range indices are ignored on both sides, and the count stays at the 30 set just
    // above.
    colours.setColor(-1, QColor(1, 2, 3));
    EXPECT_EQ(colours.colorCount(), 30);
}

TEST(Painter_ColorArray, ValuesMapToEntriesAndDrawFlags)
{
    Painter_ColorArray colours(100);  // range 100..1000
    // The limits are given in reverse to show that they are swapped, so the zone is 200..300.
    // Asking for a second zone that does not exist gives -99999.
    colours.addDeadZone(300, 200);    // stored in order
    EXPECT_EQ(colours.deadZoneStart(0), 200);
    EXPECT_EQ(colours.deadZoneEnd(1), -99999);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double value;
        int index;
        bool draw;
    };
    // 100 entries over a span of 900 give index (value - 100) / 9, so 200 maps to 11 and 300 to
    // 22. The top value 1000 would give 100 and is held at 99. Both ends of the dead zone still
    // draw, while 200.001 does not. Values outside the range take the nearest end entry without
    // being drawn, and NaN takes entry 0.
    for (const Case& c : {Case{100, 0, true}, Case{1000, 99, true}, Case{99.99, 0, false}, Case{1000.5, 99, false},
                          Case{200, 11, true}, Case{200.001, 11, false}, Case{300, 22, true}, Case{1e300, 99, false},
                          Case{-inf, 0, false}, Case{inf, 99, false}, Case{nan, 0, false}}) {
        // Starts as the opposite of the expected value, so the check fails if brush() leaves the
        // flag unwritten.
        bool draw = !c.draw;
        const QBrush& b = colours.brush(c.value, &draw);
        EXPECT_EQ(draw, c.draw) << c.value;
        EXPECT_EQ(colours.index(c.value), c.index) << c.value;
        EXPECT_EQ(b.color(), colours.color(c.index, false)) << c.value;
        EXPECT_EQ(colours.pen(c.value).color(), b.color()) << c.value;
    }
    // Only draws with a flag count.
    colours.histogram_clear("", false);
    bool draw = false;
    colours.brush(550, &draw);
    colours.brush(550, &draw);
    colours.brush(550);
    colours.brush(5000, &draw);
    // 550 maps to entry (550 - 100) / 9 = 50. The call without a flag adds nothing, and 5000 has a
    // flag but lies outside the range, so both counts are 2.
    EXPECT_EQ(colours.m_histogram->get(50), 2);
    EXPECT_EQ(colours.m_inRangeCount, 2);

    colours.setRange(0, 10);
    EXPECT_EQ(colours.m_max, 1000) << "an unlocked range follows the data only";
    colours.m_locked = true;
    // Equal limits would make a zero span and a division by zero in the index scale, so the upper
    // one is raised by 1e-5.
    colours.setRange(7, 7);
    EXPECT_EQ(colours.m_min, 7);
    EXPECT_DOUBLE_EQ(colours.m_max, 7 + 1e-5);
}

// ---- viewport -------------------------------------------------------------------------

TEST(Viewport2D, TransformsOfTheScaleMethods)
{
    Viewport2D fresh;
    // With no size and no base window there is nothing to map. The call reports failure, and
    // screen-to-world queries answer -9999 until a transform is valid.
    EXPECT_FALSE(fresh.computeTransform());
    EXPECT_FALSE(fresh.transformValid());
    EXPECT_EQ(fresh.screenToWorldX(0), -9999);

    struct Case {
        int method;
        int width;
        double sx, ox, sy, oy;
    };
    // A span of 100 over 101 pixels gives scale 1, since the last pixel lies on the far limit. Up
    // flips y, so its offset is 50. Equal aspect takes the smaller scale, 1 from the height, and
    // centres the data: 201 / 2 - 50 = 50.5 in x and 51 / 2 + 25 = 50.5 in y. Unknown methods are
    // clamped, -1 to Up and 7 to Down.
    for (const Case& c : {Case{Viewport2D_Up, 101, 1, 0, -1, 50}, Case{Viewport2D_Down, 101, 1, 0, 1, 0},
                          Case{Viewport2D_EqualAspect, 201, 1, 50.5, -1, 50.5}, Case{-1, 101, 1, 0, -1, 50},
                          Case{7, 101, 1, 0, 1, 0}}) {
        Viewport2D v;
        v.setScaleMethod(c.method);
        v.setBaseX(0, 100);
        v.setBaseY(0, 50);
        v.setSize(c.width, 51);
        ASSERT_TRUE(v.computeTransform()) << c.method;
        EXPECT_EQ((std::vector<double>{v.m_sx, v.m_ox, v.m_sy, v.m_oy}), (std::vector<double>{c.sx, c.ox, c.sy, c.oy}))
            << c.method;
        EXPECT_LT(v.viewXMin(), v.viewXMax());
        EXPECT_LT(v.viewYMin(), v.viewYMax());
        // World to screen lands on a whole pixel, so the way back may be off by up to the world
        // width of one pixel, which is 1 / m_sx.
        EXPECT_NEAR(v.screenToWorldX(v.worldToScreenX(40)), 40, 1 / v.m_sx);
    }
    Viewport2D up;
    up.setScaleMethod(Viewport2D_Up);
    up.setBaseX(0, 100);
    up.setBaseY(0, 50);
    up.setSize(101, 51);
    up.computeTransform();
    EXPECT_EQ(QPoint(up.worldToScreenX(0), up.worldToScreenY(50)), QPoint(0, 0));
    EXPECT_EQ((std::vector<double>{up.viewXMin(), up.viewXMax(), up.yAtBottom(), up.yAtTop()}),
              (std::vector<double>{0, 100, 0, 50}));
    // Changing the method drops the transform even though window and size are unchanged, so
    // computeTransform() has to run again.
    up.setScaleMethod(7);
    EXPECT_EQ(up.m_scaleMethod, Viewport2D_Down);
    EXPECT_FALSE(up.transformValid());

    // Far beyond the screen, pixels saturate instead of overflowing.
    EXPECT_EQ(up.worldToScreenX(1e300), 1 << 30);
    // NaN has no nearest pixel and gets its own marker instead of a saturated coordinate.
    EXPECT_EQ(up.worldToScreenX(std::nan("")), kNoPixel);

    // A window of zero width could not be scaled, so its upper limit is moved up by 0.0001.
    up.setBaseX(5, 5);
    EXPECT_EQ(up.m_baseXMin, 5);
    EXPECT_DOUBLE_EQ(up.m_baseXMax, 5.0001);
}

TEST(Viewport2D, ZoomOverridesLocksAndLocksOverrideTheBase)
{
    Viewport2D v;
    v.setScaleMethod(Viewport2D_Down);
    v.setBaseX(0, 100);
    v.setBaseY(0, 1000);
    v.setSize(101, 101);
    // Locks y alone, so x still follows the base window 0..100 while y shows 200..300 and not
    // 0..1000.
    v.lockY(200, 300);
    v.computeTransform();
    EXPECT_DOUBLE_EQ(v.viewYMin(), 200);
    EXPECT_DOUBLE_EQ(v.viewYMax(), 300);

    // A zoom window takes precedence over the y lock. After unzoom() the lock applies again, which
    // shows that zooming does not erase it.
    v.m_zoomed = true;
    v.m_zoomX0 = 10;
    v.m_zoomX1 = 20;
    v.m_zoomY0 = 500;
    v.m_zoomY1 = 600;
    v.computeTransform();
    EXPECT_DOUBLE_EQ(v.viewYMin(), 500);
    EXPECT_DOUBLE_EQ(v.viewXMax(), 20);
    v.unzoom();
    v.computeTransform();
    EXPECT_DOUBLE_EQ(v.viewYMin(), 200);
    EXPECT_DOUBLE_EQ(v.viewXMax(), 100);

    // lockView freezes the visible window and clears the locks.
    v.lockView();
    EXPECT_FALSE(v.m_yLocked);
    // Moving the base has no effect on the frozen window: x stays at 0..100 and y keeps the
    // 200..300 that came from the lock, although that lock itself is gone.
    v.setBaseX(-50, 500);
    v.computeTransform();
    EXPECT_DOUBLE_EQ(v.viewXMax(), 100);
    EXPECT_DOUBLE_EQ(v.viewYMax(), 300);
}

TEST(Viewport2D, ScrollingStaysWithinTheData)
{
    struct Case {
        double base0, base1;
        bool left;
        double percent;
        double expected0, expected1;
    };
    // Data 0..100 in boundsX.
    for (const Case& c : {Case{0, 50, true, 10, 0, 50}, Case{20, 70, true, 10, 15, 65},
                          Case{20, 70, false, 100, 50, 100}, Case{-10, 150, true, 10, -60, 100}}) {
        Viewport2D v;
        v.setScaleMethod(Viewport2D_Down);
        // Scrolling is limited by these data bounds and not by the base window, so they have to be
        // filled first.
        v.m_boundsX->update(0);
        v.m_boundsX->update(100);
        v.setBaseX(c.base0, c.base1);
        v.setBaseY(0, 1);
        v.setSize(101, 11);
        v.scrollLeft(10);  // not valid yet: no move
        EXPECT_EQ(v.m_baseXMin, c.base0);
        v.computeTransform();
        c.left ? v.scrollLeft(c.percent) : v.scrollRight(c.percent);
        EXPECT_NEAR(v.m_baseXMin, c.expected0, 1e-9) << c.base0 << " " << c.percent;
        EXPECT_NEAR(v.m_baseXMax, c.expected1, 1e-9) << c.base0 << " " << c.percent;
    }
}

// ---- renderables and the image cache ----------------------------------------------------

namespace {

// Fills its world rectangle with one colour and counts the calls.
class Box : public PRInterface {
public:
    // The fixed rectangle 0..1000 by 0..10 gives the pixel checks known positions. The call
    // counter shows whether a list takes part in fitting.
    void pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int) override
    {
        ++worldCalls;
        x->update(0);
        x->update(1000);
        y->update(0);
        y->update(10);
    }
    // Offsetting by the layer reveals which list entry asked. With colour off the bounds are left
    // untouched, which stands for a renderable without colour values.
    void pri_ColorBounds(std::shared_ptr<Bounds> c, int layer) override
    {
        if (!colour) return;
        c->update(layer);
        c->update(layer + 10);
    }
    // Fills world x 100..200. On a 101-pixel view of 0..1000 the scale is 0.1, so the box covers
    // pixels 10 to 20 and the rest stays background.
    void pri_RenderBase(QPainter* p, std::shared_ptr<Viewport2D> v, std::shared_ptr<Painter_ColorArray>,
                        int) override
    {
        ++baseCalls;
        p->fillRect(QRect(QPoint(v->worldToScreenX(100), v->worldToScreenY(10)),
                          QPoint(v->worldToScreenX(200), v->worldToScreenY(0))),
                    Qt::red);
    }
    void pri_RenderOverlay(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>,
                           int) override
    {
        ++overlayCalls;
    }
    bool colour = false;
    int worldCalls = 0, baseCalls = 0, overlayCalls = 0;
};

// Viewport, colours and cache wired together as a plot owner would hold them. It has a size but no
// base window yet, so fit() must run before anything can be placed.
struct Plot {
    Plot()
    {
        viewport->setScaleMethod(Viewport2D_Down);
        viewport->setSize(101, 21);
    }
    // The order matters: the world bounds have to be gathered from the base renderables before the
    // base window is copied from them, and the transform comes last because it depends on that
    // window.
    void fit()
    {
        cache.computeWorldBounds();
        viewport->setBaseX(viewport->m_boundsX->min, viewport->m_boundsX->max);
        viewport->setBaseY(viewport->m_boundsY->min, viewport->m_boundsY->max);
        viewport->computeTransform();
    }
    std::shared_ptr<Viewport2D> viewport = std::make_shared<Viewport2D>();
    std::shared_ptr<Painter_ColorArray> colours = std::make_shared<Painter_ColorArray>(100);
    // Built from the two members above, and members are initialised in declaration order, so it
    // has to stay below them.
    Painter_ImageWrapper cache{viewport, colours};
};

}  // namespace

TEST(Painter_ImageWrapper, RepaintsOnlyWhenSomethingChanged)
{
    Plot plot;
    plot.cache.image();
    EXPECT_EQ(plot.cache.m_paintCount, 1) << "a new cache repaints even with no renderables";
    plot.cache.image();
    EXPECT_EQ(plot.cache.m_paintCount, 2) << "an empty base list always repaints";

    auto box = std::make_shared<Box>();
    auto overlayOnly = std::make_shared<Box>();
    plot.cache.addBase(box);
    plot.cache.addOverlay(box);
    plot.cache.addOverlay(overlayOnly);
    // A null entry goes straight into the list, so fitting and painting below also show that such
    // entries are skipped.
    plot.cache.m_baseList.push_back(nullptr);
    plot.fit();
    // The box in both lists sets the window through its base entry; the one that is an overlay
    // alone is not asked for bounds.
    EXPECT_EQ(overlayOnly->worldCalls, 0) << "overlays do not take part in fitting";

    const QImage first = plot.cache.image();
    EXPECT_EQ(plot.cache.m_paintCount, 3);
    EXPECT_TRUE(plot.cache.m_painted);
    // Painting clears the renderable's modified flag. If it stayed set, the first step below would
    // repaint though nothing had changed.
    EXPECT_FALSE(box->pri_Modified());
    EXPECT_EQ(first.pixelColor(15, 10), QColor(255, 0, 0));
    EXPECT_EQ(first.pixelColor(50, 10), QColor(255, 255, 255));

    struct Step {
        const char* what;
        std::function<void()> change;
        int repaints;
    };
    // The steps run in order on the same plot and build on one another. The two pans bracket the
    // tolerance for a moved window: 0.0004 of 1000 reuses the image, 0.002 repaints.
    const std::vector<Step> steps = {
        {"nothing", [] {}, 0},
        {"a modified renderable", [&] { box->pri_SetModified(true); }, 1},
        {"a pan by 0.0004 of 0..1000",
         [&] {
             plot.viewport->setBaseX(0.0004, 1000.0004);
             plot.viewport->computeTransform();
         },
         0},
        {"a pan by 0.002",
         [&] {
             plot.viewport->setBaseX(0.002, 1000.002);
             plot.viewport->computeTransform();
         },
         1},
        {"a resize",
         [&] {
             plot.viewport->setSize(51, 21);
             plot.viewport->computeTransform();
         },
         1},
        {"an owner's request", [&] { plot.cache.m_needsRepaint = true; }, 1},
    };
    for (const Step& s : steps) {
        s.change();
        // Read after the change and before image(), so the difference counts just the repaints of
        // that one call.
        const int before = plot.cache.m_paintCount;
        const int overlays = box->overlayCalls;
        // A copy of the cached picture. Painting on it detaches it from the cache, so overlays do
        // not end up in the stored image and are drawn anew for each frame, also when the base is
        // reused.
        QImage image = plot.cache.image();
        QPainter painter(&image);
        plot.cache.paintOverlays(&painter);
        EXPECT_EQ(plot.cache.m_paintCount - before, s.repaints) << s.what;
        EXPECT_EQ(box->overlayCalls - overlays, 1) << s.what;
        EXPECT_EQ(plot.cache.image().size(), QSize(plot.viewport->m_width, plot.viewport->m_height)) << s.what;
    }

    // A repaint without a valid transform gives background only, and asks
    // again next time.
    plot.viewport->setBaseY(0, 20);
    plot.cache.m_needsRepaint = true;
    const QImage blank = plot.cache.image();
    EXPECT_FALSE(plot.cache.m_painted);
    // The view is now 51 pixels wide, so the box would cover pixels 5 to 10. Pixel 7 is white
    // because the renderables were not drawn.
    EXPECT_EQ(blank.pixelColor(7, 10), QColor(255, 255, 255));
    EXPECT_TRUE(plot.cache.imageNeedsPainting());
}

TEST(Painter_ImageWrapper, ColourRangeComesFromTheBaseRenderables)
{
    Plot plot;
    auto box = std::make_shared<Box>();
    plot.cache.addBase(box);
    plot.fit();
    plot.cache.image();
    // No colour values: 0..100 with the same margin as any range.
    EXPECT_DOUBLE_EQ(plot.colours->m_min, -0.0005);
    EXPECT_DOUBLE_EQ(plot.colours->m_max, 100.0005);

    box->colour = true;
    plot.cache.addBase(std::make_shared<Box>(), 0);
    // Empties the entry but leaves it in the list, so the colour bounds must pass over an entry
    // that has no renderable.
    plot.cache.m_baseList.back()->m_renderable = nullptr;
    plot.cache.addBase(box, 40);  // 40..50 from this entry, 0..10 from the first
    plot.cache.computeColorBounds();
    EXPECT_NEAR(plot.colours->m_min, -0.00025, 1e-12);
    EXPECT_NEAR(plot.colours->m_max, 50.00025, 1e-12);
    EXPECT_DOUBLE_EQ(plot.colours->m_scale, 100 / (plot.colours->m_max - plot.colours->m_min));

    // A locked range is the user's choice and survives the next computation, while the shared
    // bounds fall back to 0..100 plus margin once the box reports no values.
    plot.colours->m_locked = true;
    plot.colours->m_min = 3;
    plot.colours->m_max = 4;
    box->colour = false;
    plot.cache.computeColorBounds();
    EXPECT_EQ(plot.colours->m_min, 3);
    EXPECT_DOUBLE_EQ(plot.colours->m_colorBounds->max, 100.0005) << "the shared bounds are still updated";
}

namespace {

// A base renderable whose colour values are given.
class Values : public Box {
public:
    // Feeds exact colour values into the cache's range computation; the layer is ignored, and
    // world bounds and drawing come from Box.
    explicit Values(std::vector<double> v) : values(std::move(v)) {}
    void pri_ColorBounds(std::shared_ptr<Bounds> c, int) override
    {
        for (double v : values) c->update(v);
    }
    std::vector<double> values;
};

}  // namespace

// A field flat to the six digits the scale shows (a surface at 1500 m whose
// stored values carry float rounding) takes one colour, and the scale spans
// its value; a field that varies, however small its values, keeps its spread.
TEST(Painter_ImageWrapper, AFlatFieldTakesOneColourAndItsValueInTheScale)
{
    // The neighbouring floats of 1500 are about 0.00012 away, so these are the smallest errors
    // that storing the value as a float can introduce. To six digits both still read 1500.
    const double up = std::nextafter(1500.0f, 2000.0f), down = std::nextafter(1500.0f, 0.0f);
    struct Case {
        const char* what;
        std::vector<double> values;
        bool flat;
    };
    // What decides is the spread relative to the size of the values. A step of 0.01 at 1500 shows
    // in six digits and counts as variation, and 1.7e-5 around zero does too, while the same
    // 1.7e-5 around 1500 does not.
    const std::vector<Case> cases = {
        {"1500 m with float rounding", {1500.0, up, down, 1500.0 + 1.7e-5, 1500.0 - 1.7e-5}, true},
        {"exactly flat", {1500.0, 1500.0}, true},
        {"all zero", {0.0, 0.0}, true},
        {"a 1 cm step at 1500 m", {1500.0, 1500.01}, false},
        {"slownesses", {5.0e-4, 5.1e-4, 5.2e-4}, false},
        {"small values around zero", {-1.7e-5, 0.0, 1.7e-5}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Plot plot;
        plot.cache.addBase(std::make_shared<Values>(c.values));
        plot.cache.computeColorBounds();
        std::set<int> entries;
        // Counts distinct table entries: a flat field must give exactly one, a varying field more
        // than one.
        for (double v : c.values) entries.insert(plot.colours->index(v));
        EXPECT_EQ(entries.size() == 1, c.flat) << plot.colours->m_min << " .. " << plot.colours->m_max;
        EXPECT_LT(plot.colours->m_min, c.values.front());
        EXPECT_GT(plot.colours->m_max, c.values.front());
        if (c.flat) {
            EXPECT_EQ(*entries.begin(), 50) << "the middle entry";
            // The colour bar shows its ticks and labels, the value among them.
            EXPECT_GE(plot.colours->m_max - plot.colours->m_min, 1e-3);
        }
    }
}

// ---- input events and handlers ---------------------------------------------------------

namespace {

// A handler attached to its own record, with a counter of its reports.
template <typename H>
struct Attached {
    // The signal is delivered directly, so the report count is already up to date when update()
    // returns. The lambda holds this, so the object must stay where it was built.
    Attached()
    {
        handler.setData(data);
        QObject::connect(&handler, &UIH::userEvent, [this](UIH* h) {
            EXPECT_EQ(h, &handler);
            ++reports;
        });
    }
    // Fills the record as the plot surface does for a mouse event at (x, y).
    bool mouse(int which, QEvent::Type type, int x, int y, Qt::MouseButton button)
    {
        QMouseEvent event(type, QPointF(x, y), QPointF(x, y), button, button, Qt::NoModifier);
        data->setEvent(which, &event, nullptr);
        data->WorldX = x * 10.0;
        data->WorldY = y * 10.0;
        return handler.update();
    }
    // Key events carry no position, so the handler works with the one left by the last mouse
    // event.
    bool key(int which, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent event(which == UID::KeyPressed ? QEvent::KeyPress : QEvent::KeyRelease, key, modifiers);
        data->setEvent(which, &event, nullptr);
        return handler.update();
    }
    std::shared_ptr<UID> data = std::make_shared<UID>();
    H handler;
    int reports = 0;
};

}  // namespace

TEST(UID, MousePositionsAreTruncatedAndMapped)
{
    Viewport2D v;
    v.setScaleMethod(Viewport2D_Down);
    v.setBaseX(0, 100);
    v.setBaseY(0, 100);
    v.setSize(101, 101);
    v.computeTransform();
    UID data;
    QMouseEvent move(QEvent::MouseMove, QPointF(10.7, 20.9), QPointF(10.7, 20.9), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // The position is cut to whole pixels first and mapped afterwards. At one pixel per unit, 10.7
    // becomes pixel 10 and world 10, not world 10.7.
    data.setEvent(UID::MouseMoved, &move, &v);
    EXPECT_EQ((std::vector<double>{double(data.ScreenX), double(data.ScreenY), data.WorldX, data.WorldY}),
              (std::vector<double>{10, 20, 10, 20}));
    EXPECT_EQ(data.pMouseEvent, &move);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    data.setEvent(UID::KeyPressed, &key, &v);
    // Setting a key event clears the mouse pointer, so a handler cannot reach an event of the
    // earlier kind.
    EXPECT_EQ(data.pMouseEvent, nullptr);
    EXPECT_EQ(data.pKeyEvent, &key);
    EXPECT_EQ(data.ScreenX, 10) << "key events keep the last position";
}

TEST(UIH, ClicksKeysAndWheelTurns)
{
    Attached<MouseClickUIH> click;
    click.mouse(UID::MousePressed, QEvent::MouseButtonPress, 3, 4, Qt::RightButton);
    EXPECT_EQ(click.reports, 0) << "right presses are not reported";
    click.mouse(UID::MousePressed, QEvent::MouseButtonPress, 3, 4, Qt::MiddleButton);
    EXPECT_EQ(click.reports, 1);
    EXPECT_TRUE(click.handler.MiddleButton);
    EXPECT_FALSE(click.handler.LeftButton);
    EXPECT_EQ(click.handler.WorldY, 40);

    Attached<KeyClickUIH> key;
    key.mouse(UID::MouseMoved, QEvent::MouseMove, 7, 8, Qt::NoButton);
    struct Case {
        Qt::KeyboardModifiers modifiers;
        bool control, shift;
    };
    // Control and Shift held together count as neither, so a handler sees one modifier or none.
    for (const Case& c : {Case{Qt::ControlModifier | Qt::ShiftModifier, false, false},
                          Case{Qt::ControlModifier, true, false}, Case{Qt::ShiftModifier, false, true}}) {
        key.key(UID::KeyPressed, Qt::Key_K, c.modifiers);
        EXPECT_EQ(key.handler.ControlPressed, c.control);
        EXPECT_EQ(key.handler.ShiftPressed, c.shift);
    }
    // Three key presses make three reports; the mouse move before them updated the position
    // without being reported.
    EXPECT_EQ(key.reports, 3);
    EXPECT_EQ(key.handler.Key, Qt::Key_K);
    EXPECT_EQ(key.handler.ScreenX, 7);

    Attached<WheelViewportUIH> wheel;
    auto turn = [&](QPoint angle) {
        QWheelEvent event(QPointF(5, 6), QPointF(5, 6), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        wheel.data->setEvent(UID::Wheel, &event, nullptr);
        wheel.handler.update();
    };
    turn(QPoint(0, 0));
    EXPECT_EQ(wheel.reports, 0);
    // A horizontal turn is used when the vertical part is zero. In the next turn both are set and
    // the vertical -120 wins. The zero turn before gave no report, hence a total of 2.
    turn(QPoint(30, 0));
    EXPECT_EQ(wheel.handler.Delta, 30);
    turn(QPoint(30, -120));
    EXPECT_EQ(wheel.handler.Delta, -120);
    EXPECT_EQ(wheel.reports, 2);
    // The handler goes by the key itself, since the event carries no modifiers. Leaving the widget
    // resets the state, because a release that happens outside would not arrive here.
    wheel.key(UID::KeyPressed, Qt::Key_Shift);
    EXPECT_TRUE(wheel.handler.ShiftPressed);
    wheel.data->setEvent(UID::Leave, nullptr, nullptr);
    wheel.handler.update();
    EXPECT_FALSE(wheel.handler.ShiftPressed);

    // Not attached: events are ignored.
    MouseClickUIH lone;
    EXPECT_FALSE(lone.update());
}

TEST(UIH, DragsAndRectangles)
{
    struct Case {
        int dx, dy;
        bool click;
    };
    // A release counts as a click while |dx| + |dy| stays below 12: 5 + 6 = 11 is a click and 6 +
    // 6 = 12 is a drag. The sign does not matter, as -11 and -12 show.
    for (const Case& c : {Case{5, 6, true}, Case{6, 6, false}, Case{-11, 0, true}, Case{0, -12, false}}) {
        Attached<LineDragUIH> drag;
        drag.mouse(UID::MousePressed, QEvent::MouseButtonPress, 100, 100, Qt::LeftButton);
        EXPECT_TRUE(drag.handler.Dragging);
        EXPECT_EQ(drag.reports, 0);
        EXPECT_TRUE(drag.mouse(UID::MouseMoved, QEvent::MouseMove, 102, 101, Qt::NoButton));
        drag.mouse(UID::MouseReleased, QEvent::MouseButtonRelease, 100 + c.dx, 100 + c.dy, Qt::LeftButton);
        EXPECT_EQ(drag.handler.Click, c.click) << c.dx << " " << c.dy;
        // One report comes from the move and one from the release; the press starts the drag
        // silently.
        EXPECT_EQ(drag.reports, 2);
        EXPECT_FALSE(drag.handler.Dragging);
        const auto line = drag.handler.segment();
        EXPECT_EQ((std::vector<double>{line->x1, line->y1, line->x2, line->y2}),
                  (std::vector<double>{1000, 1000, 1000.0 + 10 * c.dx, 1000.0 + 10 * c.dy}));
    }

    Attached<ZoomRectUIH> zoom;
    zoom.mouse(UID::MousePressed, QEvent::MouseButtonPress, 10, 10, Qt::LeftButton);
    EXPECT_FALSE(zoom.handler.Dragging) << "the right button by default";
    zoom.mouse(UID::MousePressed, QEvent::MouseButtonPress, 10, 10, Qt::RightButton);
    zoom.mouse(UID::MouseReleased, QEvent::MouseButtonRelease, 110, 12, Qt::RightButton);
    EXPECT_EQ(zoom.reports, 1);
    // Being short in one direction is enough: the rectangle is 100 pixels wide but 2 high. At a
    // height of 3 it is no longer small.
    EXPECT_TRUE(zoom.handler.smallMotion());
    zoom.mouse(UID::MousePressed, QEvent::MouseButtonPress, 10, 10, Qt::RightButton);
    zoom.mouse(UID::MouseReleased, QEvent::MouseButtonRelease, 110, 13, Qt::RightButton);
    EXPECT_FALSE(zoom.handler.smallMotion());
}

TEST(UIH, PolyLinesByMouseAndKeys)
{
    PolyLineUIH line;
    bool found = true;
    // An empty line gives -9999 and clears the flag, which starts as true to prove that it is
    // written.
    EXPECT_EQ(line.valueAt(0, found), -9999);
    EXPECT_FALSE(found);
    line.Points = {{0, 0}, {10, 10}, {10, 20}, {20, 0}};
    struct Case {
        double x, y;
        bool found;
    };
    // Values are interpolated between neighbouring points: x = 15 lies halfway from (10, 20) to
    // (20, 0) and gives 10. At the vertical step x = 10 the later point wins with 20. Past the
    // last point nothing is found.
    for (const Case& c : {Case{5, 5, true}, Case{10, 20, true}, Case{15, 10, true}, Case{30, -9999, false}}) {
        EXPECT_DOUBLE_EQ(line.valueAt(c.x, found), c.y) << c.x;
        EXPECT_EQ(found, c.found) << c.x;
    }
    const auto polygon = line.polygon();
    ASSERT_EQ(polygon->pointCount(), 4);
    EXPECT_EQ(polygon->getY(2), 20);

    // Keys: add, add, end with the second alternative key.
    Attached<PolyLineUIH> keys;
    keys.handler.KeyPicking = true;
    keys.handler.MousePicking = false;
    keys.handler.Key_Add = Qt::Key_A;
    keys.handler.Key_EndPick_NoSnap = Qt::Key_N;
    keys.handler.Key_EndPick_Alt1 = Qt::Key_1;
    keys.key(UID::KeyPressed, Qt::Key_1);
    EXPECT_EQ(keys.reports, 0) << "no pick to end";
    // Moves the pointer before the pick begins. It is not reported, but it sets the position that
    // the add key takes as the first point.
    keys.mouse(UID::MouseMoved, QEvent::MouseMove, 1, 2, Qt::NoButton);
    EXPECT_TRUE(keys.key(UID::KeyPressed, Qt::Key_A));
    keys.mouse(UID::MouseMoved, QEvent::MouseMove, 3, 4, Qt::NoButton);
    // The add key itself is not reported, so this one report is the move that followed it.
    EXPECT_EQ(keys.reports, 1) << "moves are reported while picking";
    keys.key(UID::KeyPressed, Qt::Key_1);
    // The ending key also adds the point under the pointer, (30, 40), and its code is 1001 for the
    // first alternative key, against 1000 for the plain end by double click below.
    EXPECT_EQ(keys.handler.EventCode, 1001);
    EXPECT_EQ(keys.reports, 2);
    EXPECT_TRUE(keys.handler.Snap);
    EXPECT_FALSE(keys.handler.Picking);
    EXPECT_EQ(keys.handler.Points, (std::vector<std::pair<double, double>>{{10, 20}, {30, 40}}));
    keys.handler.update();
    // The end code lasts for a single update; once no pick is open, the next one resets it to 0.
    EXPECT_EQ(keys.handler.EventCode, 0);

    // Mouse: presses add, a double click ends with the last point twice.
    Attached<PolyLineUIH> mouse;
    mouse.mouse(UID::MousePressed, QEvent::MouseButtonPress, 1, 1, Qt::RightButton);
    EXPECT_TRUE(mouse.handler.Points.empty());
    mouse.mouse(UID::MousePressed, QEvent::MouseButtonPress, 1, 1, Qt::LeftButton);
    mouse.mouse(UID::MousePressed, QEvent::MouseButtonPress, 2, 2, Qt::LeftButton);
    // Qt sends an ordinary press before a double click, so the last position is already in the
    // list and the double click adds it again: (1, 1), (2, 2), (2, 2). Only the end of the pick is
    // reported.
    mouse.mouse(UID::DoubleClicked, QEvent::MouseButtonDblClick, 2, 2, Qt::LeftButton);
    EXPECT_EQ(mouse.handler.EventCode, 1000);
    EXPECT_EQ(mouse.handler.Points.size(), 3u);
    EXPECT_EQ(mouse.reports, 1);
}

TEST(UIH, OverlaysFollowThePointer)
{
    auto viewport = std::make_shared<Viewport2D>();
    Attached<MouseMoveUIH> move;
    move.handler.ShowLine = true;
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    // The painter lives inside the lambda, so it has finished with the image before the pixels are
    // compared.
    auto paint = [&] {
        QPainter painter(&image);
        move.handler.paint(&painter, viewport, nullptr);
    };
    paint();
    EXPECT_EQ(image, [] {
        QImage white(40, 40, QImage::Format_ARGB32_Premultiplied);
        white.fill(Qt::white);
        return white;
    }()) << "no position known yet";
    EXPECT_TRUE(move.mouse(UID::MouseMoved, QEvent::MouseMove, 5, 20, Qt::NoButton));
    EXPECT_EQ(move.reports, 1);
    paint();
    // The viewport has no valid transform, so the line is placed by screen position: a row across
    // the image at y = 20, seen at x = 30, well away from the pointer at x = 5.
    EXPECT_EQ(image.pixelColor(30, 20), QColor(0, 255, 0));
    EXPECT_EQ(image.pixelColor(30, 10), QColor(255, 255, 255));
    move.data->setEvent(UID::Leave, nullptr, nullptr);
    move.handler.update();
    EXPECT_TRUE(move.handler.Outside);
}
