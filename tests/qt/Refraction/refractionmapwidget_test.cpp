#include "qt/Refraction/refractionmapwidget.h"

#include "data/Shared/line.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/combostringlist.h"
#include "tests/qt/MergeManager/merge_window_testing.h"

#include <QApplication>
#include <QCheckBox>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// The plot's overlay list as names and layers, in drawing order.
std::vector<std::string> overlayNames(const RefractionMapWidget& map, const std::vector<PRInterface*>& extras)
{
    std::vector<std::string> names;
    for (const auto& w : map.m_plot->m_plot->m_image->m_overlayList) {
        const PRInterface* r = w->m_renderable.get();
        std::string name = "?";
        if (r == map.m_plot->m_textBox.get()) name = "text";
        else if (r == map.m_plot->m_cursorTrack.get()) name = "cross";
        else if (r == map.m_stationLayer.get()) name = "stations";
        else if (r == map.m_shotLayer.get()) name = "shots";
        else if (auto* p = dynamic_cast<const PR_Polygon*>(r); p && p->m_polygon == map.m_project->polygon())
            name = "polygon";
        for (size_t i = 0; i < extras.size(); ++i)
            if (r == extras[i]) name = std::string(1, char('a' + i));
        names.push_back(name + ":" + std::to_string(w->m_layer));
    }
    return names;
}

void showMap(RefractionMapWidget& map)
{
    map.resize(640, 520);
    map.show();
    QApplication::processEvents();
    map.m_plot->refresh();
    map.m_plot->mooz();
    map.grab();
}

}  // namespace

TEST(RefractionMapWidget, ReloadOverlaysRebuildsTheOverlayLayerAlone)
{
    struct Case {
        const char* merge;
        bool polygon, extras, motion, shots, stations;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"MapAll", true, true, true, true, true,
         {"text:0", "cross:0", "a:1000", "b:1000", "polygon:0", "stations:0", "shots:0"}},
        {"MapBare", false, false, false, true, true, {"text:0", "cross:0"}},
        {"MapNoMotion", true, false, false, true, true, {"text:0", "cross:0", "polygon:0"}},
        {"MapStationsOnly", false, true, true, false, true, {"text:0", "cross:0", "a:1000", "b:1000", "stations:0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.merge);
        auto merge = squareMerge(c.merge, c.polygon);
        RefractionMapWidget map(merge, nullptr, true, merge->gather_order());
        EXPECT_FALSE(map.m_chkMouseMotion->isChecked());
        EXPECT_EQ(map.m_chkMouseMotion->text(), "Display mouse motion on map");
        // As the user sets them: each click reloads the map.
        for (auto [box, on] : {std::pair{map.m_chkShots, c.shots}, std::pair{map.m_chkStations, c.stations},
                               std::pair{map.m_chkMouseMotion, c.motion}})
            if (box->isChecked() != on) box->click();
        auto a = std::make_shared<PR_Rectangle>();
        auto b = std::make_shared<PR_Rectangle>();
        if (c.extras) {
            map.addExtraOverlay(a);
            map.addExtraOverlay(nullptr);
            map.addExtraRenderable(b);
        }
        showMap(map);
        const int basePaints = map.m_plot->m_plot->m_image->m_paintCount;
        EXPECT_GT(basePaints, 0);

        map.reloadOverlays(true);
        EXPECT_EQ(overlayNames(map, {a.get(), b.get()}), c.expected);
        map.reloadOverlays(true);
        EXPECT_EQ(overlayNames(map, {a.get(), b.get()}), c.expected);
        map.grab();
        EXPECT_EQ(map.m_plot->m_plot->m_image->m_paintCount, basePaints);
        // The tables draw their moves in the overlay layer only with the box on.
        EXPECT_EQ(map.m_shotLayer->m_showMoves, c.motion);
    }
}

TEST(RefractionMapWidget, DefineLineModeTurnsAFinishedDragIntoTheLine)
{
    struct Case {
        const char* name;
        bool lock;
        int dx, dy;
        bool defined;
    };
    const std::vector<Case> cases = {
        {"long drag in line mode", true, 120, 80, true},
        {"short drag is a click", true, 5, 5, false},
        {"select mode, clicks load nothing", false, 120, 80, false},
    };
    auto merge = squareMerge("MapLine");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RefractionMapWidget map(merge, nullptr, true, "Shot");
        EXPECT_EQ(map.m_mouseCombo->currentText(), "Select shot");
        map.setLoadGatherOnClick(true, true);
        map.setLoadGatherOnClick(false, false);
        EXPECT_FALSE(map.m_loadGatherOnClick);
        EXPECT_FALSE(map.m_gatherFlag);
        if (c.lock) map.lockDefineLineMode();
        EXPECT_EQ(map.m_mouseCombo->currentIndex(), c.lock ? 2 : 0);
        EXPECT_EQ(map.m_mouseCombo->isEnabled(), !c.lock);
        const auto& handlers = map.m_plot->m_plot->m_uihs;
        EXPECT_EQ(std::count(handlers.begin(), handlers.end(), map.m_lineDragUIH), c.lock ? 1 : 0);
        showMap(map);
        ASSERT_TRUE(map.m_plot->m_viewport2D->transformValid());

        QSignalSpy defined(&map, &RefractionMapWidget::lineDefined);
        const auto before = map.m_line;
        Painter_Widget* surface = map.m_plot->m_plot;
        const QPoint from(100, 120), to(100 + c.dx, 120 + c.dy);
        QTest::mousePress(surface, Qt::LeftButton, {}, from);
        QTest::mouseMove(surface, to);
        EXPECT_EQ(defined.count(), 0);
        QTest::mouseRelease(surface, Qt::LeftButton, {}, to);
        ASSERT_EQ(defined.count(), c.defined ? 1 : 0);
        if (!c.defined) {
            EXPECT_EQ(map.m_line, before);
            continue;
        }
        const Viewport2D& v = *map.m_plot->m_viewport2D;
        EXPECT_NEAR(map.m_line->x1, v.screenToWorldX(from.x()), 1e-6);
        EXPECT_NEAR(map.m_line->y1, v.screenToWorldY(from.y()), 1e-6);
        EXPECT_NEAR(map.m_line->x2, v.screenToWorldX(to.x()), 1e-6);
        EXPECT_NEAR(map.m_line->y2, v.screenToWorldY(to.y()), 1e-6);
        EXPECT_GT(map.m_line->length, 1.0);
    }
}
