#pragma once

// A vertical section of a delay-time model along a straight map line: the
// layers between the surface, the refractors and an artificial bottom, each
// coloured by its velocity, the water layer and the sea-floor line. The
// section is sampled at a fixed number of points whenever the model or the
// line changes; painting only reads the samples.

#include "qt/Graphics/graphics.h"

#include <memory>

namespace Tarnwick {

class Array_Double_1D;
class Array_Double_2D;
class Model_DT;

class PR_DelayTimeProfile : public PRInterface {
public:
    PR_DelayTimeProfile();
    ~PR_DelayTimeProfile() override;

    // Keeps the model, counts its refractors and samples the section when a
    // line is set.
    void setModel(std::shared_ptr<Model_DT> model);
    // Keeps the line, places the samples along it and samples the section
    // when a model is set.
    void setLine(double x1, double y1, double x2, double y2);

    void pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int layer) override;
    void pri_ColorBounds(std::shared_ptr<Bounds> colour, int layer) override;
    void pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                        std::shared_ptr<Painter_ColorArray> colours, int layer) override;
    void pri_RenderOverlay(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override
    {
    }

    static constexpr int kMaxRefractors = 5;

    std::shared_ptr<Model_DT> m_model;
    bool m_lineSet = false;
    bool m_computed = false;
    // The highest refractor with both an elevation and a velocity column.
    int m_layerCount = 0;
    std::shared_ptr<Bounds> m_yBounds;
    std::shared_ptr<Bounds> m_velocityBounds;
    double m_x1 = 0.0, m_y1 = 0.0, m_x2 = 0.0, m_y2 = 0.0;
    double m_length = 0.0;
    double m_sampleStep = 0.0;
    const int m_pointCount = 500;
    std::shared_ptr<Array_Double_1D> m_x;
    std::shared_ptr<Array_Double_1D> m_y;
    double m_waterVelocity = 1500.0;
    double m_maxWaterDepth = 0.0;
    // Minus the water depth at each sample.
    std::shared_ptr<Array_Double_1D> m_waterBottom;
    // [i][0] surface, [i][j] refractor j, [i][n + 1] the section bottom.
    std::shared_ptr<Array_Double_2D> m_elevations;
    // [i][j] velocity between elevations j and j + 1.
    std::shared_ptr<Array_Double_2D> m_velocities;

private:
    void sampleSection();
};

}  // namespace Tarnwick
