#pragma once

// Velocity analysis on a merge: a semblance panel as coloured cells, the
// velocity picks of one analysis location (on the semblance panel or across
// the gather beside it) and every analysis location on a map.

#include "qt/Graphics/graphics.h"

#include <QColor>

#include <cstdint>
#include <memory>
#include <string>

namespace Tarnwick {

class Array_Float_2D;
class PickLocation;
class VelocityManager;

// Cell (i, j) is velocity i dx + x0 and time j dy + y0.
class PR_Semblance : public PRInterface {
public:
    PR_Semblance(std::shared_ptr<Array_Float_2D> semblance, float y0, float dy, float x0, float dx);
    ~PR_Semblance() override;

    void pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int layer) override;
    void pri_ColorBounds(std::shared_ptr<Bounds> colour, int layer) override;
    void pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                        std::shared_ptr<Painter_ColorArray> colours, int layer) override;
    void pri_RenderOverlay(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override
    {
    }

    std::shared_ptr<Array_Float_2D> m_semblance;
    float m_y0, m_dy, m_x0, m_dx;
};

// The picks of one list of a location. The layer it was added with says
// which panel it is on: kSemblancePanel draws circles and the interpolated
// velocity function, kGatherPanel lines across the gather at the pick times;
// other layers draw nothing.
class PR_PickLocation : public PRInterface {
public:
    static constexpr int kSemblancePanel = 1000;
    static constexpr int kGatherPanel = 1001;

    PR_PickLocation();
    ~PR_PickLocation() override;

    void pri_WorldBounds(std::shared_ptr<Bounds>, std::shared_ptr<Bounds>, int) override {}
    void pri_ColorBounds(std::shared_ptr<Bounds>, int) override {}
    void pri_RenderBase(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override {}
    void pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                           std::shared_ptr<Painter_ColorArray> colours, int layer) override;

    std::shared_ptr<PickLocation> m_location;
    std::string m_listName = "Velocity";
    int32_t m_symbolSize = 7;
};

// Every analysis location of the manager's collection on a map, those
// without velocity picks with a grey dot, the selected one drawn last.
class PR_VelocityLocations : public PRInterface {
public:
    PR_VelocityLocations();
    ~PR_VelocityLocations() override;

    void pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int layer) override;
    void pri_ColorBounds(std::shared_ptr<Bounds>, int) override {}
    void pri_RenderBase(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override {}
    void pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                           std::shared_ptr<Painter_ColorArray> colours, int layer) override;

    std::shared_ptr<VelocityManager> m_manager;
    std::shared_ptr<PickLocation> m_selected;
    int32_t m_symbolSize = 17;
    QColor m_selectedColor{255, 0, 255};
    QColor m_locationColor{100, 255, 255};
};

}  // namespace Tarnwick
