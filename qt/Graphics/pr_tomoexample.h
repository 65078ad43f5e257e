#pragma once

// A fixed drawing that shows users where the tomography models place their
// depth nodes under one synthetic surface: the flat-bottom VNS layout, the
// eikonal (AANS) layout with horizontal node rows and the fixed-depth VNS
// layout, in three panels one above the other.

#include "qt/Graphics/graphics.h"

#include <memory>
#include <utility>
#include <vector>

namespace Tarnwick {

class Array_Double_1D;

class PR_TomoExample : public PRInterface {
public:
    PR_TomoExample();
    ~PR_TomoExample() override;

    void pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int layer) override;
    void pri_ColorBounds(std::shared_ptr<Bounds>, int) override {}
    void pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                        std::shared_ptr<Painter_ColorArray> colours, int layer) override;
    void pri_RenderOverlay(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override
    {
    }

    using Nodes = std::vector<std::pair<double, double>>;

    int m_pointCount = 4000;
    double m_depthBelowSurface = 3000;
    int m_nodeCount = 12;
    double m_marginX = 600;
    double m_marginY = 1000;
    std::shared_ptr<Array_Double_1D> m_surface;
    double m_surfaceMax = 0.0;
    double m_surfaceMin = 0.0;
    double m_bottom = 0.0;
    double m_top = 0.0;
    double m_offset2 = 0.0;
    double m_offset3 = 0.0;
    Nodes m_levelBottomNodes;
    Nodes m_eikonalNodes;
    Nodes m_fixedDepthNodes;
};

}  // namespace Tarnwick
