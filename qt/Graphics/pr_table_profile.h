#pragma once

// The 2-D profile tables of the AANS and VNS profile windows as sections:
// one colour column per entry (entry index along x, elevation along y),
// thinned when several entries share a pixel, with the drawn entry nearest
// to a pointer position found on request.

#include "qt/Graphics/graphics.h"

#include <memory>

namespace Tarnwick {

class AANS_Model;
struct AANSProfileWidget2D_Profile;
struct VNSProfileWidget2D_Profile;

class PR_AANS_Table_Profile : public PRInterface {
public:
    PR_AANS_Table_Profile();
    ~PR_AANS_Table_Profile() override;

    void pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int layer) override;
    void pri_ColorBounds(std::shared_ptr<Bounds> colour, int layer) override;
    void pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                        std::shared_ptr<Painter_ColorArray> colours, int layer) override;
    void pri_RenderOverlay(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override
    {
    }
    // The drawn entry nearest to pixel column x (the first on equal distances).
    void selectNearest(int x);

    std::shared_ptr<AANSProfileWidget2D_Profile> m_entries;
    bool m_logScale = false;
    bool m_showWaterBottom = false;
    std::shared_ptr<AANS_Model> m_model;
    bool m_found = false;
    int m_foundIndex = 0;
    double m_foundX = 0.0;
    double m_foundY = 0.0;
};

class PR_VNS_Table_Profile : public PRInterface {
public:
    PR_VNS_Table_Profile();
    ~PR_VNS_Table_Profile() override;

    void pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int layer) override;
    void pri_ColorBounds(std::shared_ptr<Bounds> colour, int layer) override;
    void pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                        std::shared_ptr<Painter_ColorArray> colours, int layer) override;
    void pri_RenderOverlay(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override
    {
    }
    void selectNearest(int x);

    std::shared_ptr<VNSProfileWidget2D_Profile> m_entries;
    bool m_logScale = false;
    bool m_showWaterBottom = false;
    bool m_found = false;
    int m_foundIndex = 0;
    double m_foundX = 0.0;
    double m_foundY = 0.0;
};

}  // namespace Tarnwick
