#pragma once

// Uphole surveys in plots: the depth-time samples of one location, its
// interval velocities as a staircase against depth, and a survey's locations
// on a map with the selected one marked. The owner sets the location or the
// survey after construction; without it, or without depth samples, a
// renderable has no bounds and draws nothing. All drawing goes into the
// plot's base image.

#include "qt/Graphics/graphics.h"

#include <memory>

namespace Tarnwick {

class UpholeSurvey;
class UpholeSurvey_Location;

// x = corrected time, y = depth: one black circle per sample. The bounds
// take the origin too.
class PR_UpholeLocation_Time : public PRInterface {
public:
    PR_UpholeLocation_Time();
    ~PR_UpholeLocation_Time() override;

    void pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int layer) override;
    void pri_ColorBounds(std::shared_ptr<Bounds>, int) override {}
    void pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                        std::shared_ptr<Painter_ColorArray> colours, int layer) override;
    void pri_RenderOverlay(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override
    {
    }

    float m_lineWidth = 3.0f;
    std::shared_ptr<UpholeSurvey_Location> m_location;
};

// x = interval velocity, y = depth: each drawable velocity (strictly between
// 10 and 30000) a vertical segment over its interval, neighbours joined at
// the interval boundary. A depth-interval-velocity location steps its input
// velocities (its x range always takes 0); a depth-time location steps the
// velocities computed from its times, over its smoothed curve
// ("CompMethod1") in blue when that was computed.
class PR_UpholeLocation_VINT : public PRInterface {
public:
    PR_UpholeLocation_VINT();
    ~PR_UpholeLocation_VINT() override;

    void pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int layer) override;
    void pri_ColorBounds(std::shared_ptr<Bounds>, int) override {}
    void pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                        std::shared_ptr<Painter_ColorArray> colours, int layer) override;
    void pri_RenderOverlay(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override
    {
    }

    // Strictly between 10 and 30000: keeps out the -9999 of undefined
    // velocities and other unset values.
    static bool drawable(double v) { return v > 10.0 && v < 30000.0; }

    std::shared_ptr<UpholeSurvey_Location> m_location;

private:
    // The stepped velocity of sample i for the location's kind.
    double velocity(int i) const;
};

// x = Easting, y = Northing: a black circle per location and a red one
// around the selected location.
class PR_UpholeSurveyLocations : public PRInterface {
public:
    PR_UpholeSurveyLocations();
    ~PR_UpholeSurveyLocations() override;

    // Also prints the widths of both ranges.
    void pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int layer) override;
    void pri_ColorBounds(std::shared_ptr<Bounds>, int) override {}
    void pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                        std::shared_ptr<Painter_ColorArray> colours, int layer) override;
    void pri_RenderOverlay(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override
    {
    }

    std::shared_ptr<UpholeSurvey> m_survey;
};

}  // namespace Tarnwick
