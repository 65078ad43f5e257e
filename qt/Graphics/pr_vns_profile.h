#pragma once

// A 2-D VNS profile: each node column as a vertical strip of colour bands,
// the water of marine profiles, and on request node marks, ray paths and
// the crossings of the model's named locations.

#include "qt/Graphics/graphics.h"

#include <QFont>
#include <QPen>

#include <memory>
#include <string>

namespace Tarnwick {

class Model_Base;
class VNS_Profile_Base;

class PR_VNS_Profile_Base : public PRInterface {
public:
    PR_VNS_Profile_Base();
    ~PR_VNS_Profile_Base() override;

    void pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int layer) override;
    void pri_ColorBounds(std::shared_ptr<Bounds> colour, int layer) override;
    void pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                        std::shared_ptr<Painter_ColorArray> colours, int layer) override;
    void pri_RenderOverlay(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override
    {
    }

    // World x of column i's strip.
    double stripLeft(int32_t i) const;
    double stripRight(int32_t i) const;

    std::shared_ptr<VNS_Profile_Base> m_profile;
    std::string m_property = "Velocity";
    bool m_showNodes = false;
    bool m_logScale = false;
    bool m_showPaths = false;
    bool m_showLocations = false;
    bool m_smooth = true;
    std::shared_ptr<Model_Base> m_model;
    QPen m_textPen;
    QPen m_markPen;
    QFont m_labelFont;

private:
    // A valid profile with "Elevation" and the property (and with
    // `needNodeZ` also "NodeZ").
    bool usable(bool needNodeZ) const;
};

}  // namespace Tarnwick
