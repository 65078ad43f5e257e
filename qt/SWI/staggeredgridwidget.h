#pragma once

#include <QColor>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <utility>
#include <vector>

class QPainter;

namespace Tarnwick {

// The staggered finite-difference grid of the elastic solver, drawn as a
// static diagram: horizontal particle velocity and buoyancy on the integer
// nodes (red circles), vertical particle velocity on the half nodes (blue
// squares), shear stress and shear modulus half a step down (green
// triangles), normal stresses with lambda and lambda + 2 mu half a step to
// the right (grey triangles), with index lines and a legend.
class StaggeredGridWidget : public QWidget {
public:
    StaggeredGridWidget();

    // Draws the whole diagram for a surface of the given size.
    void render(QPainter& painter, int width, int height);

    int m_spacing = 160;
    int m_symbol = 20;
    QColor m_vz_color{0, 0, 255};
    QColor m_vx_color{255, 0, 0};
    QColor m_txz_color{0, 255, 0};
    QColor m_txx_color{177, 177, 177};
    // Every text of the last drawing with its baseline start, in drawing order.
    std::vector<std::pair<QString, QPoint>> m_texts;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void text(QPainter& painter, int x, int y, const QString& s);
    void circle(QPainter& painter, int x, int y, const QColor& c);
    void square(QPainter& painter, int x, int y, const QColor& c);
    void triangle(QPainter& painter, int x, int y, bool up, const QColor& c);
};

}  // namespace Tarnwick
