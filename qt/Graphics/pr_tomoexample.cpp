/*
 * Draws one synthetic surface curve in three panels stacked downwards, with a different set of
 * node positions marked under it in each. The constructor does the numerical work once: surface,
 * extremes, panel offsets and the three node lists, in unshifted world coordinates.
 * pri_WorldBounds reports the extent of the stack, and pri_RenderBase adds a panel's offset only
 * while it draws. Changing the size or depth members afterwards does not rebuild the surface or
 * the nodes.
 */
#include "qt/Graphics/pr_tomoexample.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/VNS/tools_vns.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Tarnwick {

PR_TomoExample::PR_TomoExample()
{
    const int n = m_pointCount;
    m_surface = std::make_shared<Array_Double_1D>(static_cast<uint64_t>(n));
    for (int k = 0; k < n; ++k)
        m_surface->set(k, 660.0 * std::cos(k * 3.14159 / 4000.0) + 220.0 * std::sin(k * 14.137155 / 4000.0));
    // Smoothing comes before the extremes are taken, because the bottom, top and offsets below
    // must fit the curve that is drawn.
    m_surface->smooth3(30);
    m_surfaceMax = m_surface->get(0);
    m_surfaceMin = m_surface->get(0);
    for (int k = 1; k < n; ++k) {
        m_surfaceMax = std::max(m_surfaceMax, m_surface->get(k));
        m_surfaceMin = std::min(m_surfaceMin, m_surface->get(k));
    }
    m_bottom = m_surfaceMin - m_depthBelowSurface;
    m_top = m_surfaceMax + 30.0;
    // Panel 1 ends at m_bottom and panel 2 starts at m_top + m_offset2, which leaves 2000 - m_top
    // units between them. Adding m_bottom again for m_offset3 gives panels 2 and 3 the same gap.
    m_offset2 = m_bottom - 2000.0;
    m_offset3 = m_bottom + m_offset2 - 2000.0;

    auto depths = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(m_nodeCount));
    auto fixed = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(m_nodeCount));
    Tools_VNS::depth_ratio(fixed, 3.0, m_surfaceMin - m_bottom);
    for (int x = 50; x < n; x += 100) {
        const double s = m_surface->get(x);
        // These depths are recomputed per column because s - m_bottom changes with the surface;
        // the fixed set was computed once, for the 3000 units below the lowest surface point.
        Tools_VNS::depth_ratio(depths, 3.0, s - m_bottom);
        for (int m = 0; m < m_nodeCount; ++m) {
            const auto i = static_cast<uint64_t>(m);
            m_levelBottomNodes.emplace_back(x, s - depths->get(i));
            m_fixedDepthNodes.emplace_back(x, s - fixed->get(i));
            // The rows are evenly spaced and ignore the surface: with 12 nodes, m = 0 lies at
            // m_top and m = 11 at m_bottom.
            m_eikonalNodes.emplace_back(x, m_top - m * (m_top - m_bottom) / (m_nodeCount - 1));
        }
    }
}

PR_TomoExample::~PR_TomoExample() = default;

void PR_TomoExample::pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int)
{
    if (!x || !y) return;
    x->update(-m_marginX);
    x->update(m_pointCount + m_marginX);
    y->update(m_top + m_marginY);
    y->update(m_offset2 + m_bottom - m_marginY);
    y->update(m_offset3 + m_bottom - m_marginY);
}

void PR_TomoExample::pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                    std::shared_ptr<Painter_ColorArray>, int)
{
    if (!painter || !viewport || !viewport->transformValid()) return;
    const ScreenMap s(*viewport);
    const double offsets[3] = {0.0, m_offset2, m_offset3};
    const Nodes* nodes[3] = {&m_levelBottomNodes, &m_eikonalNodes, &m_fixedDepthNodes};
    const char* captions[3] = {"Flat-bottom VNS node layout (Velmora)",
                               "Eikonal node layout (Quenmark in Cardovane, AANS in Velmora)",
                               "Fixed-depth VNS node layout (Cardovane and Velmora)"};
    QPen red(QColor(255, 0, 0), 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter->setPen(red);
    for (double offset : offsets)
        for (int k = 0; k + 1 < m_pointCount; ++k)
            painter->drawLine(s.px(k), s.py(m_surface->get(k) + offset), s.px(k + 1),
                              s.py(m_surface->get(k + 1) + offset));
    painter->setPen(QPen(QColor(0, 0, 255), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->setBrush(Qt::NoBrush);
    for (int p = 0; p < 3; ++p)
        for (const auto& [x, z] : *nodes[p]) painter->drawEllipse(s.px(x) - 3, s.py(z + offsets[p]) - 3, 7, 7);
    painter->setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    QFont captionFont(QStringLiteral("Courier"), 14);
    painter->setFont(captionFont);
    const QFontMetrics captionMetrics(captionFont);
    for (int p = 0; p < 3; ++p) {
        const QString text = QString::fromLatin1(captions[p]);
        painter->drawText(s.px(2000) - captionMetrics.horizontalAdvance(text) / 2, s.py(m_top + 200 + offsets[p]),
                          text);
    }
    QFont labelFont(QStringLiteral("Courier"), 12);
    painter->setFont(labelFont);
    const int width = QFontMetrics(labelFont).horizontalAdvance(QStringLiteral("Surface"));
    // s.ox is the screen position of world x = 0, where the curve begins, so the word ends 4
    // pixels left of it.
    for (double offset : offsets)
        painter->drawText(screenPixel(s.ox) - width - 4, s.py(m_surface->get(0) + offset) + 7,
                          QStringLiteral("Surface"));
}

}  // namespace Tarnwick
