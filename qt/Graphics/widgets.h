#pragma once

// The plot surface: the drawing area of a plot, where its renderables are
// drawn and its interaction handlers see the mouse, wheel and keyboard.

#include "data/Shared/rootpath.h"

#include <QColor>
#include <QDate>
#include <QFont>
#include <QPen>
#include <QPixmap>
#include <QScrollBar>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QBoxLayout;
class QCheckBox;
class QSplitter;
class QKeyEvent;
class QMouseEvent;
class QPainter;
class QSinglePointEvent;
class QToolButton;

namespace Tarnwick {

class ColorLabel;
class MouseMoveUIH;
class Painter_ColorArray;
class Painter_ColorArray_Widget;
class Painter_ColorHistogram_BoxWidget;
class PR_CursorTrack;
class PR_TextBox;
class WheelViewportUIH;
class ZoomRectUIH;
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
    // Off for plots that share one viewport: their owner gives the viewport
    // its size, and a resize of one plot (or of a hidden one) leaves it.
    bool m_sizesViewport = true;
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

// ============================================================================
// Axis strips and their painters
// ============================================================================

// Draws the ticks and labels of a horizontal axis strip; `m_degrees` is set
// by the strip before every call.
class Painter_HorizontalWidgetInterface : public QObject {
public:
    virtual int phi_maxLayer() = 0;
    virtual void phi_paint(int layer, QPainter* painter, std::shared_ptr<Viewport2D> viewport, int width,
                           int height) = 0;

    bool m_degrees = false;
};

class Painter_VerticalWidgetInterface : public QObject {
public:
    virtual int pvi_maxLayer() = 0;
    virtual void pvi_paint(int layer, QPainter* painter, std::shared_ptr<Viewport2D> viewport, int width,
                           int height) = 0;

    bool m_degrees = false;
};

// Ticks on the strip's bottom edge with labels above them, at least 10
// pixels apart; the cursor label (`m_cursorValue`, 1e50 for none) wins over
// tick labels near it.
class HorizontalAxisPHI : public Painter_HorizontalWidgetInterface {
public:
    HorizontalAxisPHI();
    int phi_maxLayer() override { return 0; }
    void phi_paint(int layer, QPainter* painter, std::shared_ptr<Viewport2D> viewport, int width,
                   int height) override;

    QPen m_pen;
    QFont m_font;
    double m_cursorValue = 1e50;
    // The labels drawn by the last paint, in order, each with its left end
    // (for looking at what a user sees).
    std::vector<std::pair<int, QString>> m_drawnLabels;
};

// Ticks on the strip's right edge with labels reading upward.
class VerticalAxisPVI : public Painter_VerticalWidgetInterface {
public:
    VerticalAxisPVI();
    int pvi_maxLayer() override { return 0; }
    void pvi_paint(int layer, QPainter* painter, std::shared_ptr<Viewport2D> viewport, int width,
                   int height) override;

    QPen m_pen;
    QFont m_font;
    double m_cursorValue = 1e50;
    // The labels drawn by the last paint, in order, each with its centre row.
    std::vector<std::pair<int, QString>> m_drawnLabels;
};

// The x axis strip above a plot: background, title, a red right text, the
// drag highlight, then the painters layer by layer. With `m_dragZoom` a drag
// asks for a new x range (`zoom`) or, under 5 pixels, an `unzoom`, and the
// wheel pans by 5 %; the strip only emits, its owner applies.
class Painter_HorizontalWidget : public QWidget {
    Q_OBJECT
public:
    Painter_HorizontalWidget(QWidget* parent, std::shared_ptr<Viewport2D> viewport);

    // A null painter is ignored.
    void addRenderable(std::shared_ptr<Painter_HorizontalWidgetInterface> painter);

    std::vector<std::shared_ptr<Painter_HorizontalWidgetInterface>> m_painters;
    std::shared_ptr<Viewport2D> m_viewport2D;
    QPen m_axisPen;
    QFont m_axisFont;
    QString m_title;
    QPen m_titlePen;
    QFont m_titleFont;
    QString m_rightText;
    QPen m_rightTextPen;
    QColor m_dragColor{200, 200, 255};
    bool m_dragZoom = false;
    bool m_dragging = false;
    int m_dragStart = 0;
    int m_dragCurrent = 0;

Q_SIGNALS:
    void zoom(double left, double right);
    void unzoom();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent*) override {}
    void keyReleaseEvent(QKeyEvent*) override {}
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// The y axis strip left of a plot, its title reading upward. A drag asks for
// a new y range (top, bottom) or, under 5 pixels, an `unzoom`; the wheel pans
// by 5 %.
class Painter_VerticalWidget : public QWidget {
    Q_OBJECT
public:
    Painter_VerticalWidget(QWidget* parent, std::shared_ptr<Viewport2D> viewport);

    void addRenderable(std::shared_ptr<Painter_VerticalWidgetInterface> painter);

    std::vector<std::shared_ptr<Painter_VerticalWidgetInterface>> m_painters;
    std::shared_ptr<Viewport2D> m_viewport2D;
    QPen m_axisPen;
    QFont m_axisFont;
    QString m_title;
    QPen m_titlePen;
    QFont m_titleFont;
    bool m_solidBackground = false;
    QColor m_background{255, 255, 232};
    QColor m_dragColor{200, 200, 255};
    bool m_dragging = false;
    int m_dragStart = 0;
    int m_dragCurrent = 0;

Q_SIGNALS:
    void zoom(double top, double bottom);
    void unzoom();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent*) override {}
    void keyReleaseEvent(QKeyEvent*) override {}
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// The plot's horizontal scroll bar over 0..10000, brought in line with the
// visible x window after every paint; disabled while the data fit the view.
class ScrollBar_Horizontal : public QScrollBar {
    Q_OBJECT
public:
    explicit ScrollBar_Horizontal(QWidget* parent);

    void syncToViewport(const std::shared_ptr<Viewport2D>& viewport);

    bool m_updating = true;
    double m_dataMin = 0.0, m_dataMax = 110.0;
    double m_viewMin = 0.0, m_viewMax = 110.0;
    double m_step = 1.0;
    double m_offset = 1.0;

Q_SIGNALS:
    void view_changed(double min, double max);

public Q_SLOTS:
    void handle_value_changed(int value);
};

class ScrollBar_Vertical : public QScrollBar {
    Q_OBJECT
public:
    explicit ScrollBar_Vertical(QWidget* parent);
};

// ============================================================================
// Screen capture
// ============================================================================

// Pictures of one widget: each capture goes to the clipboard and, when
// `OutputDirectory` (an existing folder) and `ImageName` are set, is also
// filed as "<OutputDirectory>/<ImageName>[_yy_mm_dd]_V<n>.png" with the first
// free n, so that earlier captures are never overwritten.
class ScreenCapper : public QObject {
    Q_OBJECT
public:
    // The target is not owned.
    explicit ScreenCapper(QWidget* target);

    // The automatic filing of `m_pixmap`.
    void tryToSave();
    // The day of the capture names; null puts the local date back.
    static void setClock(std::function<QDate()> today);

    RootPath OutputDirectory;
    QString ImageName;
    bool m_dateStamp = true;
    QPixmap m_pixmap;
    QWidget* m_target = nullptr;

public Q_SLOTS:
    // Capture and clipboard, then the automatic filing.
    void screenshot_justclip();
    // The same, asking for a file to save in as well.
    void screenshot();

private:
    void capture();
    // The capture saved at the file the user chose.
    void saveChosen(const RootPath& file);
};

// ============================================================================
// Composite plot
// ============================================================================

// Relays the cursor and picking settings between the plots of one process,
// synchronously. Made on first use; lives to the end of the process.
class Messenger : public QObject {
    Q_OBJECT
public:
    static Messenger& instance();

Q_SIGNALS:
    void ipc_pickControlsChanged();
    void ipc_mouseMove_XY(double x, double y);
    void ipc_mouseMove_profile(double offset, double depth);
    void ipc_mouseClick_profile(double x, double y, double offset, double depth);
};

// The base of the strips that windows stack above and below a composite's
// surface.
class Painter_CompositeWidget_HeaderWidget : public QWidget {
    Q_OBJECT
public:
    explicit Painter_CompositeWidget_HeaderWidget(QWidget* parent = nullptr);

    int m_leftInset = 0;
    int m_preferredHeight = 20;
    std::shared_ptr<Viewport2D> m_viewport2D;
};

// The plot of the windows: a surface framed by a vertical axis strip on its
// left and a horizontal one above it, with an optional top label, scroll
// bars and colour bar, the "Lock" box and two capture buttons in the corner,
// and header and footer strips. It zooms by rectangle, pans with the wheel,
// locks the axes, and shares the cursor of map plots (scale method 0)
// through the `Messenger`. Members are public: windows set the flags and
// then call `placeWidgets`. GUI thread only.
class Painter_CompositeWidget : public QWidget {
    Q_OBJECT
public:
    Painter_CompositeWidget(QWidget* parent, bool colourBarBottom, bool colourBarRight, int id, int labelFontDelta);
    ~Painter_CompositeWidget() override;

    void addRenderable(std::shared_ptr<PRInterface> renderable, int layer);
    void addOverlay(std::shared_ptr<PRInterface> renderable, int layer);
    void addUIH(std::shared_ptr<UIH> handler);
    // Empties the overlays and puts back the text box and (with `m_showCursor`)
    // the cross-hair; the base list stays (`m_plot->clearRenderables` empties it).
    void clearRenderables();
    void resetUIHs();
    // Empties the base list and the overlays (as `clearRenderables`), and
    // leaves only the built-in handlers (as `resetUIHs`).
    void clearPlot();
    // Marks the image for drawing again and schedules the paint.
    void repaintPlot();
    std::shared_ptr<ScreenCapper> screenCapper();
    void setScaleMethod_0();
    void setScaleMethod_1();
    void setScaleMethod_2();
    void setZoomLocksAxes(bool locks);
    void addHeaderWidget(Painter_CompositeWidget_HeaderWidget* widget);
    void addFooterWidget(Painter_CompositeWidget_HeaderWidget* widget);
    void placeWidgets();
    void refresh();
    void mooz();
    void unzoom(bool emitSignal);
    void setZoom(bool emitSignal, double x1, double x2, double y1, double y2);
    void moveTrackCursor(double x, double y);
    // Thin helpers for the strip titles.
    void setVerticalAxisTitle(const QString& title);
    void setHorizontalAxisTitle(const QString& title);
    // The colour bar's title, repainted at once; nothing without a bar.
    void setColorBarTitle(const QString& title);

    bool m_showAxes = true;
    bool m_skinnyAxes = false;
    int m_id = 0;
    ColorLabel* m_topLabel = nullptr;
    bool m_showTopLabel = false;
    ScrollBar_Vertical* m_vScrollBar = nullptr;
    ScrollBar_Horizontal* m_hScrollBar = nullptr;
    bool m_showVScrollBar = false;
    bool m_showHScrollBar = false;
    int64_t m_linkId = 0;
    int m_scaleMethod = 0;
    std::shared_ptr<Viewport2D> m_viewport2D;
    Painter_ColorArray_Widget* m_colorBar = nullptr;
    bool m_colorBarBottom = false;
    bool m_colorBarRight = false;
    bool m_showColorBar = true;
    QCheckBox* m_lockBox = nullptr;
    bool m_showLockBox = true;
    QToolButton* m_clipButton = nullptr;
    QToolButton* m_saveButton = nullptr;
    std::shared_ptr<Painter_ColorArray> m_colorArray;
    Painter_VerticalWidget* m_vAxis = nullptr;
    Painter_HorizontalWidget* m_hAxis = nullptr;
    std::shared_ptr<VerticalAxisPVI> m_pvi;
    std::shared_ptr<HorizontalAxisPHI> m_phi;
    Painter_Widget* m_plot = nullptr;
    bool m_requestZoom = false;
    std::shared_ptr<ZoomRectUIH> m_zoomRect;
    std::shared_ptr<MouseMoveUIH> m_mouseMove;
    std::shared_ptr<WheelViewportUIH> m_wheel;
    bool m_zoomLocksAxes = false;
    bool m_wheelPans = true;
    bool m_shareCursor = true;
    bool m_followLinkedZoom = true;
    bool m_showCursor = true;
    std::shared_ptr<PR_CursorTrack> m_cursorTrack;
    std::shared_ptr<PR_TextBox> m_textBox;
    std::vector<Painter_CompositeWidget_HeaderWidget*> m_headerWidgets;
    std::vector<Painter_CompositeWidget_HeaderWidget*> m_footerWidgets;
    std::shared_ptr<ScreenCapper> m_screenCapper;

Q_SIGNALS:
    void zoom_request_unzoom();
    void zoom_request_zoom(double x1, double x2, double y1, double y2);
    void widgetsPositioned(int top, int height);
    void optionsClicked(int id);
    void justPainted(Painter_CompositeWidget* sender);
    void zoomed(qlonglong widgetPointer, double x1, double x2, double y1, double y2);
    void unzoomed(qlonglong widgetPointer);
    void update_text_box(double x, double y);

public Q_SLOTS:
    void handle_horz_scroll(double view_min, double view_max);
    void ipc_mouseMove_XY(double x, double y);
    void handleLockAxes(bool checked);
    void handleZoomer(UIH* sender);
    void handleMouseMove(UIH* sender);
    void handleWheel(UIH* sender);
    void handleColorScaleModified(Painter_ColorArray_Widget* sender);
    void handleWidgetJustPainted(Painter_Widget* sender);
    void handleVertAxisZoom(double top, double bottom);
    void handleVertAxisUnzoom();
    void handleOptionsButton(bool c);
    void iam_zoom(bool isAppSender, int64_t widgetPointer, double x1, double x2, double y1, double y2);
    void iam_unzoom(bool isAppSender, int64_t widgetPointer);
    void setTrackCursorXY(double x, double y);
    void handleMouseMoved_XY(qlonglong widgetPointer, double x, double y);
    void handleZoomed(qlonglong widgetPointer, double x1, double x2, double y1, double y2);
    void handleUnzoomed(qlonglong widgetPointer);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void repaintStrips();
};

// ============================================================================
// Containers of several plots
// ============================================================================

class BoxLayoutWidget;
class Bounds;

// One row of Painter_HorizontalWidgets: its own vertical axis, plot, colour
// bar, label and tool bar; x follows the container's shared axis.
class Painter_HorizontalWidgets_Row : public QWidget {
    Q_OBJECT
public:
    explicit Painter_HorizontalWidgets_Row(QWidget* parent);

    std::shared_ptr<Viewport2D> m_viewport2D;
    ColorLabel* m_label = nullptr;
    Painter_ColorArray_Widget* m_colorBar = nullptr;
    bool m_showColorBar = true;
    int m_colorBarWidth = 70;
    Painter_VerticalWidget* m_vAxis = nullptr;
    int m_axisWidth = 60;
    Painter_Widget* m_plot = nullptr;
    BoxLayoutWidget* m_toolbar = nullptr;
    int m_weight = 10;
    bool m_showLabel = false;
    bool m_showToolbar = false;

    // The row's layout (also run on every resize).
    void placeWidgets();

public Q_SLOTS:
    void handleVerticalAxisZoom(double top, double bottom);
    void handleVerticalAxisUnzoom();
    void handleColorScaleModified(Painter_ColorArray_Widget* sender);
    void handleWidgetJustPainted(Painter_Widget* sender);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void repaintPlot();
};

// Up to ten plots stacked under one horizontal axis: every row shows the same
// x range (the joint extent, or the range dragged on the shared strip) and
// its own y range.
class Painter_HorizontalWidgets : public QWidget {
    Q_OBJECT
public:
    // 1..10 rows, all shown.
    Painter_HorizontalWidgets(QWidget* parent, int rows);

    void addRenderable(int row, std::shared_ptr<PRInterface> renderable, int layer);
    void addOverlay(int row, std::shared_ptr<PRInterface> renderable, int layer);
    void clearRenderables(int row);
    void clearOverlays(int row);
    void clearUIH(int row);
    // Gives the plot of every row the handler, in row order.
    void addUIH(std::shared_ptr<UIH> handler);
    void setLabel(int row, const QString& text);
    void setAxisTitle(const QString& text);
    void setScaleMethod(int row, int method);
    void setWidgetOption(bool show);
    void setVisibleCount(int n);
    void setLabelsVisible(bool show);
    void setToolbarsVisible(bool show);
    // "bad row" and null for a row that does not exist.
    ColorLabel* label(int row);
    BoxLayoutWidget* toolbar(int row);
    void placeRows();

    bool m_trace = false;
    std::vector<Painter_HorizontalWidgets_Row*> m_rows;
    std::shared_ptr<Bounds> m_boundsX;
    std::shared_ptr<Bounds> m_boundsY;
    Painter_HorizontalWidget* m_axis = nullptr;
    int m_visibleCount = 1;
    bool m_xZoomed = false;
    double m_zoomX0 = 0.0;
    double m_zoomX1 = 1.0;

public Q_SLOTS:
    void handleWidgetJustPainted(Painter_Widget* sender);
    void unzoom();
    void handleHorzAxis_Zoom(double left, double right);
    void handleHorzAxis_Unzoom();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Painter_HorizontalWidgets_Row* row(int index) const;
};

// One column of Painter_VerticalWidgets: tool box, horizontal strip, plot and
// colour bar from the top.
class Painter_VerticalWidgets_Column : public QWidget {
    Q_OBJECT
public:
    Painter_VerticalWidgets_Column(int index, int toolboxHeight, QBoxLayout* layout);

    int m_index;
    int m_toolboxHeight;
    int m_axisHeight = 50;
    int m_colorBarHeight = 70;
    int m_plotHeight = 0;
    int m_plotTop = 0;
    std::shared_ptr<Viewport2D> m_viewport2D;
    BoxLayoutWidget* m_toolbox = nullptr;
    Painter_ColorArray_Widget* m_colorBar = nullptr;
    Painter_HorizontalWidget* m_hAxis = nullptr;
    Painter_Widget* m_plot = nullptr;

    void placeWidgets();

Q_SIGNALS:
    void widgetsPlaced();

protected:
    void resizeEvent(QResizeEvent* event) override;
};

// 2..20 plots side by side in a splitter under one vertical axis ("Time"):
// every column shows the vertical range chosen on that axis and its own x
// range.
class Painter_VerticalWidgets : public QWidget {
    Q_OBJECT
public:
    Painter_VerticalWidgets(int columns, int toolboxHeight, bool horizontalToolbox);

    // "bad index" and the first column for a column that does not exist.
    Painter_VerticalWidgets_Column* widget(int column);
    BoxLayoutWidget* toolbox(int column);
    void addRenderable(int column, std::shared_ptr<PRInterface> renderable, int layer);
    void addOverlay(int column, std::shared_ptr<PRInterface> renderable, int layer);
    void setLabel(int column, const QString& text);
    void unzoomColumn(int column);
    void resetVerticalRange();

    double m_fullMin = 0.0;
    double m_fullMax = 1.0;
    int m_columnScaleMethod = 2;
    bool m_rangeSet = false;
    double m_rangeMin = 0.0;
    double m_rangeMax = 1.0;
    std::shared_ptr<Viewport2D> m_viewport2D;
    Painter_VerticalWidget* m_axis = nullptr;
    int m_axisWidth = 60;
    QSplitter* m_splitter = nullptr;
    std::vector<Painter_VerticalWidgets_Column*> m_columns;

Q_SIGNALS:
    void firstWidgetPainted();

public Q_SLOTS:
    void updateVerticalRange();
    void handleVertAxisZoom(double top, double bottom);
    void handleVertAxisUnzoom();
    void handleWidgetPainted(Painter_Widget* sender);
    void handleColorScaleModified(Painter_ColorArray_Widget* sender);
    void handleFirstColumnResized();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Painter_VerticalWidgets_Column* column(int index) const;
};

// Up to 10 x 10 composite plots in a grid, every plot following the view of
// the first; the slots apply one setting to all of them.
class Painter_CompositeWidget_Grid : public QWidget {
    Q_OBJECT
public:
    Painter_CompositeWidget_Grid(int rows, int columns, bool colourBarBottom, bool colourBarRight);

    // The item at (row, column); the first item for a place outside the grid.
    Painter_CompositeWidget* item(int row, int column) const;

    int m_rows;
    int m_columns;
    std::vector<Painter_CompositeWidget*> m_items;

public Q_SLOTS:
    void handleJustPainted(Painter_CompositeWidget* sender);
    void setShowCursor(bool showCursor);
    void set_show_axes(bool show);
    void set_skinny_axes();
    void top_label_visible();
    void unzoomAll_map();
    void unzoomAll();
    void addUIH(std::shared_ptr<UIH> handler);
    void clearUIH();
    void clearAll();

protected:
    void resizeEvent(QResizeEvent* event) override;
};

}  // namespace Tarnwick
