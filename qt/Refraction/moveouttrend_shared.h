#pragma once

// The construction steps the two moveout trend windows (MoveoutTrendWidget
// and MoveoutTrendWidget_Picks) share. Included only by their two sources;
// W is either window (same member names).

#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_gathermap.h"
#include "qt/Graphics/pr_moveouttrend.h"
#include "qt/Refraction/refractionmapwidget.h"

#include <QTimer>

#include <memory>

namespace Tarnwick {

// The trend's map and plot layers and the map and plot handlers.
template <class W>
void moveoutTrend_makeLayers(W& w)
{
    w.m_locations = std::make_shared<PR_MoveoutTrendLocations>(w.m_merge);
    w.m_selectedTime = std::make_shared<PR_MoveoutTrendSelectedLocation>(w.m_merge, false, false, true);
    w.m_selectedVelocity = std::make_shared<PR_MoveoutTrendSelectedLocation>(w.m_merge, false, true, false);
    w.m_selectedDelay = std::make_shared<PR_MoveoutTrendSelectedLocation>(w.m_merge, true, false, false);
    w.m_mapKeys = std::make_shared<KeyClickUIH>();
    w.m_plotClick = std::make_shared<MouseClickUIH>();
    w.m_plotKeys = std::make_shared<KeyClickUIH>();
    QObject::connect(w.m_mapKeys.get(), &UIH::userEvent, &w, &W::handleMapKeyClick);
    QObject::connect(w.m_plotClick.get(), &UIH::userEvent, &w, &W::handleLeftClick);
    QObject::connect(w.m_plotKeys.get(), &UIH::userEvent, &w, &W::handleKeyClick);
}

// The last steps: the remembered options read, saved every 2 s, and the
// key handler, `spider` and trend locations over the map.
template <class W>
void moveoutTrend_start(W& w, const std::shared_ptr<PR_GatherSpider>& spider)
{
    w.options_import_from_storage();
    w.m_timer = new QTimer(&w);
    w.m_timer->setInterval(2000);
    QObject::connect(w.m_timer, &QTimer::timeout, &w, &W::handleTimer);
    w.m_timer->start();
    w.m_map->addExtraUIH(w.m_mapKeys);
    w.m_map->addExtraOverlay(spider);
    w.m_map->addExtraOverlay(w.m_locations);
    w.m_map->reloadOverlays(false);
}

}  // namespace Tarnwick
