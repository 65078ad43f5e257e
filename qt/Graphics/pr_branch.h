#pragma once

// The branch set of a delay-time model: its locations as circles on a map
// (PR_Branch), and one location's refractor offset windows as bands with the
// refractor travel-time lines over them on a time-offset plot
// (PR_BranchLocation).

#include "qt/Graphics/graphics.h"

#include <QPen>
#include <QString>

#include <memory>

namespace Tarnwick {

class Branch;
class BranchLocation;

class PR_Branch : public PRInterface {
public:
    PR_Branch();
    ~PR_Branch() override;

    // Shows the location as the selected one; an empty pointer hides it.
    void setSelected(std::shared_ptr<BranchLocation> location);

    void pri_WorldBounds(std::shared_ptr<Bounds>, std::shared_ptr<Bounds>, int) override {}
    void pri_ColorBounds(std::shared_ptr<Bounds>, int) override {}
    void pri_RenderBase(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override {}
    void pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                           std::shared_ptr<Painter_ColorArray> colours, int layer) override;

    std::shared_ptr<Branch> m_branch;
    bool m_showSelected = false;
    std::shared_ptr<BranchLocation> m_selectedLocation;
    QPen m_locationPen;
    QPen m_selectedPen;
};

class PR_BranchLocation : public PRInterface {
public:
    PR_BranchLocation();
    ~PR_BranchLocation() override;

    void setLocation(std::shared_ptr<BranchLocation> location);
    // Refractor i is drawn: flagged, and with its offsets, velocity and
    // delay time all present.
    bool refractorValid(int i) const;
    // The label of a refractor line: "V = <v>  DT = <delay time>", whole parts.
    static QString labelText(double velocity, double delayTime);
    // Draws a label centred on x in a white box whose bottom edge lies 4
    // pixels above y, in the painter's font made bold and at least
    // kLabelPointSize points (kLabelPixelSize pixels for a pixel-sized font).
    static void drawLabel(QPainter* painter, const QString& label, int x, int y);
    static constexpr double kLabelPointSize = 10.0;
    static constexpr int kLabelPixelSize = 13;

    void pri_WorldBounds(std::shared_ptr<Bounds>, std::shared_ptr<Bounds>, int) override {}
    void pri_ColorBounds(std::shared_ptr<Bounds>, int) override {}
    void pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                        std::shared_ptr<Painter_ColorArray> colours, int layer) override;
    void pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                           std::shared_ptr<Painter_ColorArray> colours, int layer) override;

    static constexpr int kRefractors = 5;

    bool m_hasLocation = false;
    std::shared_ptr<BranchLocation> m_location;
    bool m_reduce = false;
    double m_reductionVelocity = 1000.0;
};

}  // namespace Tarnwick
