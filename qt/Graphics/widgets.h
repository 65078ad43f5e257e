#pragma once

// The plot surface: the drawing area of a plot, where its renderables are
// drawn and its interaction handlers see the mouse, wheel and keyboard.

#include <QColor>
#include <QFont>
#include <QPen>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class QKeyEvent;
class QMouseEvent;
class QSinglePointEvent;

namespace Tarnwick {

class Painter_ColorArray;
class Painter_ColorHistogram_BoxWidget;
class Painter_ImageWrapper;
class PRInterface;
struct UID;
class UIH;
class Viewport2D;

// Paints, in this order: the cached image of the base renderables, the
// overlay renderables, the optional frame, the handlers' overlays and the
// watermark; then emits `justPainted`. Input events reach the handlers, in
// the order added, only while the viewport's transform is valid. Members are
// public: owners set them and then repaint. GUI thread only.
class Painter_Widget : public QWidget {
    Q_OBJECT
public:
    Painter_Widget(QWidget* parent, std::shared_ptr<Viewport2D> viewport, std::shared_ptr<Painter_ColorArray> colors);
    ~Painter_Widget() override;

    // Null renderables and handlers are ignored.
    void addRenderable(std::shared_ptr<PRInterface> renderable, int layer);
    void addOverlay(std::shared_ptr<PRInterface> renderable, int layer);
    void clearRenderables();
    void clearOverlays();
    void addUIH(std::shared_ptr<UIH> handler);
    void clearUIHs();
    // Fits the base windows to the base renderables' data, each end padded
    // by 1.5 % of the extent on x and 1 % on y (a magnitude term and 1e-4 at
    // least, `Bounds::expand`). Without data the base windows stay and the
    // transform stays not valid until the next resize or zoom.
    void mooz();
    // Fills the input record with the event and runs the handlers; one event
    // pointer is set.
    void dispatchEvent(int kind, QEvent* enterOrLeave, QSinglePointEvent* wheel, QKeyEvent* key, QMouseEvent* mouse);

    bool m_trace = false;
    std::vector<std::shared_ptr<UIH>> m_uihs;
    std::shared_ptr<Painter_ImageWrapper> m_image;
    std::shared_ptr<Viewport2D> m_viewport2D;
    bool m_drawFrame = false;
    QPen m_framePen;
    bool m_mouseInside = false;
    QString m_watermark;
    QFont m_watermarkFont;
    QPen m_watermarkPen;
    std::shared_ptr<UID> m_uid;
    std::shared_ptr<Painter_ColorArray> m_colorArray;
    Painter_ColorHistogram_BoxWidget* m_histogramBox = nullptr;

Q_SIGNALS:
    void justPainted(Painter_Widget* sender);

public Q_SLOTS:
    void handleSingleShot();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

}  // namespace Tarnwick
