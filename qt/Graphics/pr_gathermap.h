#pragma once

// One gather in other coordinates than trace and time: its shot, station and
// CMP positions on a map with the shot-to-station spider, and one header
// plotted against another for every trace. Both cooperate with the wiggle
// display through the traces' display flags: the map shows the traces the
// wiggles drew (`m_displayed`) or the cross-plot plotted (`m_crossplotted`).

#include "qt/Graphics/graphics.h"

#include <QColor>
#include <QPen>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

namespace Tarnwick {

class Gather;

// The square rule of both: at most 25, below 4 becomes 3, even sizes one
// more. Returns the size used, which the caller stores back.
int32_t gatherSquareSize(int32_t size);

class PR_GatherSpider : public PRInterface {
public:
    PR_GatherSpider();
    ~PR_GatherSpider() override;

    void pri_WorldBounds(std::shared_ptr<Bounds>, std::shared_ptr<Bounds>, int) override {}
    void pri_ColorBounds(std::shared_ptr<Bounds>, int) override {}
    void pri_RenderBase(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override {}
    void pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                           std::shared_ptr<Painter_ColorArray> colours, int layer) override;

    std::shared_ptr<Gather> m_gather;
    QColor m_pointColor{0, 0, 0};
    int32_t m_pointSize = 3;
    QPen m_linePen;
    bool m_showShots = true;
    bool m_showStations = true;
    bool m_showCmps = false;
    bool m_showSpiderLines = false;
    bool m_allTraces = false;
    bool m_showCustom = false;
    std::string m_customXTable, m_customXColumn, m_customYTable, m_customYColumn;

private:
    void drawPoints(QPainter* painter, const ScreenMap& s, const std::string& xTable, const std::string& xColumn,
                    const std::string& yTable, const std::string& yColumn, int size);
};

// Header y against header x for every trace, optionally coloured by a third
// header and reduced by a linear moveout (x the trace offset only).
class PR_HeaderCrossplot : public PRInterface {
public:
    PR_HeaderCrossplot();
    ~PR_HeaderCrossplot() override;

    void pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int layer) override;
    void pri_ColorBounds(std::shared_ptr<Bounds> colour, int layer) override;
    void pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                        std::shared_ptr<Painter_ColorArray> colours, int layer) override;
    void pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                           std::shared_ptr<Painter_ColorArray> colours, int layer) override;

    std::shared_ptr<Gather> m_gather;
    std::string m_xTable, m_xColumn;
    // Points need values above the minimums; until a window sets them every
    // value passes.
    double m_xMin = std::numeric_limits<double>::lowest();
    std::string m_yTable, m_yColumn;
    double m_yMin = std::numeric_limits<double>::lowest();
    std::string m_colorTable, m_colorColumn;
    double m_colorMin = std::numeric_limits<double>::lowest();
    bool m_colorByHeader = false;
    QColor m_pointColor{0, 0, 0};
    int32_t m_pointSize = 5;
    bool m_addTimeShift = false;
    bool m_reduce = false;
    // distance units per second, held within 10..100000 at each use
    double m_reductionVelocity = 10000.0;
    bool m_inBase = true;

private:
    void drawPoints(QPainter* painter, const Viewport2D& viewport, Painter_ColorArray* colours);
    bool reduces();
};

}  // namespace Tarnwick
