#pragma once

// Moveout trends: the trend locations on a map with the selected one
// crossed, the picks of the selected location against offset with the
// staircases of its segment velocities and half intercept times, and the
// azimuthal trend's locations with rays towards their picks and its selected
// location's picks as offset against azimuth coloured by time. A renderable
// built on a merge reads the merge's current trend at every paint.

#include "qt/Graphics/graphics.h"

#include <memory>

namespace Tarnwick {

class Gather;
class MoveoutTrendData;
class Program_Merge;

class PR_MoveoutTrendLocations : public PRInterface {
public:
    explicit PR_MoveoutTrendLocations(std::shared_ptr<MoveoutTrendData> trend);
    explicit PR_MoveoutTrendLocations(std::shared_ptr<Program_Merge> merge);
    ~PR_MoveoutTrendLocations() override;

    void pri_WorldBounds(std::shared_ptr<Bounds>, std::shared_ptr<Bounds>, int) override {}
    void pri_ColorBounds(std::shared_ptr<Bounds>, int) override {}
    void pri_RenderBase(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override {}
    void pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                           std::shared_ptr<Painter_ColorArray> colours, int layer) override;

    std::shared_ptr<MoveoutTrendData> m_trend;
    std::shared_ptr<Program_Merge> m_merge;
};

// x is the offset.
class PR_MoveoutTrendSelectedLocation : public PRInterface {
public:
    PR_MoveoutTrendSelectedLocation(std::shared_ptr<MoveoutTrendData> trend, bool showDelayTimes, bool showVelocities,
                                    bool showPicks);
    PR_MoveoutTrendSelectedLocation(std::shared_ptr<Program_Merge> merge, bool showDelayTimes, bool showVelocities,
                                    bool showPicks);
    ~PR_MoveoutTrendSelectedLocation() override;

    void pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int layer) override;
    void pri_ColorBounds(std::shared_ptr<Bounds>, int) override {}
    void pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                        std::shared_ptr<Painter_ColorArray> colours, int layer) override;
    void pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                           std::shared_ptr<Painter_ColorArray> colours, int layer) override;

    std::shared_ptr<MoveoutTrendData> m_trend;
    std::shared_ptr<Program_Merge> m_merge;
    bool m_showVelocities;
    bool m_showDelayTimes;
    bool m_showPicks;
    bool m_reducedTime = false;
    bool m_zeroTimePicks = false;
    double m_reductionVelocity = 10000.0;

private:
    std::shared_ptr<MoveoutTrendData> trend() const;
};

class PR_MoveoutTrendAzimuthLocations : public PRInterface {
public:
    explicit PR_MoveoutTrendAzimuthLocations(std::shared_ptr<Program_Merge> merge);
    ~PR_MoveoutTrendAzimuthLocations() override;

    void pri_WorldBounds(std::shared_ptr<Bounds>, std::shared_ptr<Bounds>, int) override {}
    void pri_ColorBounds(std::shared_ptr<Bounds>, int) override {}
    void pri_RenderBase(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override {}
    void pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                           std::shared_ptr<Painter_ColorArray> colours, int layer) override;

    std::shared_ptr<Program_Merge> m_merge;
    bool m_showRays = true;
};

// x is the offset, y the azimuth (radians); each entry keeps the screen
// position it was drawn at.
class PR_MoveoutTrendAzimuthPicks : public PRInterface {
public:
    explicit PR_MoveoutTrendAzimuthPicks(std::shared_ptr<Program_Merge> merge);
    ~PR_MoveoutTrendAzimuthPicks() override;

    void pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int layer) override;
    void pri_ColorBounds(std::shared_ptr<Bounds> colour, int layer) override;
    void pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                        std::shared_ptr<Painter_ColorArray> colours, int layer) override;
    void pri_RenderOverlay(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override
    {
    }

    std::shared_ptr<Program_Merge> m_merge;
    // only its trace distances are used
    std::shared_ptr<Gather> m_gather;
};

}  // namespace Tarnwick
