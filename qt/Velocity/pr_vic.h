#pragma once

// The renderables of the velocity picker panel: semblance panels, the picks
// of one kind at a location with their sampled function, a sampled function
// of time, the muted zone of the gather column, the analysis locations on the
// basemap, and a renderable that only widens the plot to an offset range.

#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_velocity.h"

#include <QColor>

#include <cstdint>
#include <memory>
#include <string>

namespace Tarnwick {

class Array_Float_1D;
class Array_Float_2D;
class Grid3D;
class VIC_PickCollection;
class VIC_PickLocation;

// A function of time as a polyline: value i at start + i interval.
class PR_VIC_Interpolated : public PRInterface {
public:
    PR_VIC_Interpolated(std::shared_ptr<Array_Float_1D> function, float startTime, float sampleInterval,
                        const QColor& colour, float lineWidth);
    ~PR_VIC_Interpolated() override;

    void pri_WorldBounds(std::shared_ptr<Bounds>, std::shared_ptr<Bounds>, int) override {}
    void pri_ColorBounds(std::shared_ptr<Bounds>, int) override {}
    void pri_RenderBase(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override {}
    void pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                           std::shared_ptr<Painter_ColorArray> colours, int layer) override;

    // Draws the first `count` values of the array.
    static void drawFunction(QPainter* painter, const Viewport2D& viewport, const float* values, int64_t count,
                             float startTime, float sampleInterval);

    std::shared_ptr<Array_Float_1D> m_function;
    float m_startTime;
    float m_sampleInterval;
    QColor m_color;
    float m_lineWidth;
};

// The analysis locations of a pick version on the basemap, the current one
// in green.
class PR_VIC_PickCollection : public PRInterface {
public:
    PR_VIC_PickCollection(std::shared_ptr<VIC_PickCollection> collection, std::shared_ptr<Grid3D> grid);
    ~PR_VIC_PickCollection() override;

    void pri_WorldBounds(std::shared_ptr<Bounds>, std::shared_ptr<Bounds>, int) override {}
    void pri_ColorBounds(std::shared_ptr<Bounds>, int) override {}
    void pri_RenderBase(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override {}
    void pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                           std::shared_ptr<Painter_ColorArray> colours, int layer) override;

    std::shared_ptr<VIC_PickCollection> m_collection;
    std::shared_ptr<Grid3D> m_grid;
    int32_t m_symbolSize = 5;
    QColor m_currentColor{0, 255, 0};
    QColor m_otherColor{0, 0, 0};
};

// The committed picks of one kind at a location, read at every paint. Layer
// kSemblancePanel: circles and the sampled function; kGatherPanel: a red line
// across the gather at each pick time; other layers nothing.
class PR_VIC_PickLocation : public PRInterface {
public:
    static constexpr int kSemblancePanel = 1000;
    static constexpr int kGatherPanel = 1001;

    PR_VIC_PickLocation();
    ~PR_VIC_PickLocation() override;

    void pri_WorldBounds(std::shared_ptr<Bounds>, std::shared_ptr<Bounds>, int) override {}
    void pri_ColorBounds(std::shared_ptr<Bounds>, int) override {}
    void pri_RenderBase(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override {}
    void pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                           std::shared_ptr<Painter_ColorArray> colours, int layer) override;

    float m_startTime = 0.0f;
    float m_sampleInterval = 4.0f;
    int32_t m_sampleCount = 751;
    std::shared_ptr<VIC_PickLocation> m_location;
    std::string m_kind = "Velocity";
    int32_t m_symbolSize = 9;
};

// The muted zone right of a maximum-offset function (one value per sample),
// filled in translucent orange.
class PR_VIC_PickLocation_MaxOff : public PRInterface {
public:
    PR_VIC_PickLocation_MaxOff();
    ~PR_VIC_PickLocation_MaxOff() override;

    void pri_WorldBounds(std::shared_ptr<Bounds>, std::shared_ptr<Bounds>, int) override {}
    void pri_ColorBounds(std::shared_ptr<Bounds>, int) override {}
    void pri_RenderBase(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override {}
    void pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                           std::shared_ptr<Painter_ColorArray> colours, int layer) override;

    std::shared_ptr<Array_Float_1D> m_function;
    float m_startTime = 0.0f;
    float m_sampleInterval = 4.0f;
};

// A semblance panel (trial i, sample j) as colour cells: trial value
// firstTrial + i step, time start + j interval.
class PR_VIC_Semblance : public PR_Semblance {
public:
    PR_VIC_Semblance(std::shared_ptr<Array_Float_2D> panel, float startTime, float sampleInterval, float firstTrial,
                     float trialStep);
    ~PR_VIC_Semblance() override;
};

// Draws nothing; widens the plot's x extent to 0 .. offset.
class PR_VIC_OffsetRangeExpander : public PRInterface {
public:
    explicit PR_VIC_OffsetRangeExpander(double offset);
    ~PR_VIC_OffsetRangeExpander() override;

    void pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int layer) override;
    void pri_ColorBounds(std::shared_ptr<Bounds>, int) override {}
    void pri_RenderBase(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override {}
    void pri_RenderOverlay(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override
    {
    }

    double m_offset;
};

}  // namespace Tarnwick
