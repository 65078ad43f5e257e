#pragma once

// The plotting toolkit's core: the world-to-screen viewport, colour arrays and
// the colour scales stored in the data root, the renderable interface with the
// cached base image, and the input-event record with the interaction handlers
// that turn mouse, wheel and key input into completed gestures.

#include "data/Shared/rootpath.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QObject>
#include <QPen>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QEvent;
class QKeyEvent;
class QMouseEvent;
class QPainter;
class QWheelEvent;

namespace Tarnwick {

class Array_I32_1D;
class Bounds;
class Line;
class Polygon;

// A solid pen with square caps and bevel joins: the pen of every line the
// renderables draw.
QPen solidPen(const QColor& colour, double width);

// ============================================================================
// Saturating conversions
// ============================================================================

// Screen coordinates are held within +-2^30 before they become whole pixels,
// so that no conversion overflows however far a plot is zoomed.
inline constexpr double kPixelLimit = 1073741824.0;
// The pixel of a value that is not a number (nothing is drawn there).
inline constexpr int kNoPixel = -999999;

// Truncation toward zero of a screen coordinate, held within +-2^30; not a
// number gives kNoPixel.
inline int screenPixel(double v)
{
    if (v != v) return kNoPixel;
    return static_cast<int>(v < -kPixelLimit ? -kPixelLimit : v > kPixelLimit ? kPixelLimit : v);
}
// The coordinate itself, held within +-2^30; not a number gives kNoPixel.
inline double screenClamp(double v)
{
    if (v != v) return kNoPixel;
    return v < -kPixelLimit ? -kPixelLimit : v > kPixelLimit ? kPixelLimit : v;
}

// ============================================================================
// Viewport
// ============================================================================

// Scale methods of a viewport.
enum Viewport2D_ScaleMethod {
    // One scale for both axes, the window centred, y growing upward.
    Viewport2D_EqualAspect = 0,
    // Independent scales, y growing upward.
    Viewport2D_Up = 1,
    // Independent scales, y growing downward (time and depth axes).
    Viewport2D_Down = 2,
};

// The world-to-screen mapping of one plot: screen x = sx x + ox, screen y =
// sy y + oy, in pixels from the top-left corner of the plot surface. The
// window shown is the zoom window when zoomed, else an axis' lock range when
// that axis is locked, else its base window. Every change marks the transform
// not valid; `computeTransform` makes it valid again.
//
// A plain record: plot widgets read and write the fields directly. GUI thread
// only.
class Viewport2D {
public:
    Viewport2D();

    // Stores the method, 2 for any value above 2; a value other than 0 and 2
    // behaves as Viewport2D_Up. Marks the transform not valid.
    void setScaleMethod(int method);
    // False (identity transform) until both base windows are set.
    bool computeTransform();
    bool transformValid() const { return m_valid; }
    std::shared_ptr<Bounds> boundsX() const { return m_boundsX; }
    std::shared_ptr<Bounds> boundsY() const { return m_boundsY; }

    // World position of a pixel; -9999 while the transform is not valid.
    double screenToWorldX(int px) const;
    double screenToWorldY(int py) const;
    // Pixel of a world position (saturating, see screenPixel).
    int worldToScreenX(double x) const { return screenPixel(m_sx * x + m_ox); }
    int worldToScreenY(double y) const { return screenPixel(m_sy * y + m_oy); }

    // Base window of one axis: min .. max(min + 1e-4, max).
    void setBaseX(double min, double max);
    void setBaseY(double min, double max);
    void lockX(double min, double max);
    void lockY(double min, double max);
    void unlockX();
    void unlockY();
    // Freezes the visible window as the zoom window (clearing both locks)
    // while the transform is valid; otherwise leaves the zoom.
    void lockView();
    // Leaves the zoom window; the caller recomputes.
    void unzoom() { m_zoomed = false; }
    // Moves the base x window by a percentage of the visible width, kept
    // within boundsX.
    void scrollLeft(double percent);
    void scrollRight(double percent);
    // Sets width and height and marks the transform not valid.
    void setSize(int width, int height);

    double viewXMin() const { return m_viewX0; }
    double viewXMax() const { return m_viewX1; }
    double viewYMin() const { return m_viewY0; }
    double viewYMax() const { return m_viewY1; }
    double yAtBottom() const;
    double yAtTop() const;

    bool m_debug = false;
    int m_scaleMethod = Viewport2D_EqualAspect;
    bool m_valid = false;
    double m_sx = 1.0, m_ox = 0.0, m_sy = 1.0, m_oy = 0.0;
    bool m_xLocked = false;
    double m_xLockMin = 0.0, m_xLockMax = 1.0;
    bool m_yLocked = false;
    double m_yLockMin = 0.0, m_yLockMax = 1.0;
    int m_width = 10;
    int m_height = 10;
    std::shared_ptr<Bounds> m_boundsX;
    std::shared_ptr<Bounds> m_boundsY;
    bool m_zoomed = false;
    double m_zoomX0 = 0.0, m_zoomX1 = 1.0, m_zoomY0 = 0.0, m_zoomY1 = 1.0;
    bool m_baseXSet = false;
    double m_baseXMin = 0.0, m_baseXMax = 1.0;
    bool m_baseYSet = false;
    double m_baseYMin = 0.0, m_baseYMax = 1.0;
    double m_viewX0 = 0.0, m_viewX1 = 1.0, m_viewY0 = 0.0, m_viewY1 = 1.0;

private:
    void scroll(double percent, double sign);
};

// The transform of a viewport as plain numbers (screen = s world + o), with
// the two forms of a world position the renderables draw at: whole pixels
// (truncated toward zero, saturating) and fractional screen coordinates.
struct ScreenMap {
    explicit ScreenMap(const Viewport2D& v) : sx(v.m_sx), ox(v.m_ox), sy(v.m_sy), oy(v.m_oy) {}
    int px(double x) const { return screenPixel(sx * x + ox); }
    int py(double y) const { return screenPixel(sy * y + oy); }
    QPoint pixel(double x, double y) const { return QPoint(px(x), py(y)); }
    QPointF point(double x, double y) const { return QPointF(screenClamp(sx * x + ox), screenClamp(sy * y + oy)); }

    double sx, ox, sy, oy;
};

// ============================================================================
// Colour arrays
// ============================================================================

// Turns values into colours for one plot: a table of n colours onto which the
// range min .. max is mapped linearly (index = value scale + offset, scale =
// n / (max - min)), dead zones of values that are not drawn, a lock that keeps
// the range the user's, and a histogram of the entries drawn since it was
// last cleared. GUI thread only.
class Painter_ColorArray {
public:
    // The four standard colours over n entries (n limited to 20..500), range
    // 100..1000, not locked.
    explicit Painter_ColorArray(int n = 100);
    virtual ~Painter_ColorArray();

    // The brush or pen of the value's entry. With a draw flag: false for a
    // value outside min..max, not a number, or strictly inside a dead zone;
    // else true, and the entry is counted in the histogram. The entry is
    // returned in every case (not-a-number gives entry 0).
    // The references stay valid until the table changes.
    const QBrush& brush(double value, bool* draw = nullptr)
    {
        return m_brushes[static_cast<size_t>(lookUp(value, draw))];
    }
    const QPen& pen(double value, bool* draw = nullptr) { return m_pens[static_cast<size_t>(lookUp(value, draw))]; }
    // The entry's index for a value (limited to 0..n - 1, 0 for not a number).
    int index(double value) const
    {
        const double d = value * m_scale + m_offset;
        if (d != d) return 0;
        // min and max without a branch on the value.
        const double top = static_cast<double>(std::max(m_maxIndex, 0));
        return static_cast<int>(std::min(std::max(d, 0.0), top));
    }
    // Entry `index` (limited to 0..n - 1), counted with `count`.
    QColor color(int index, bool count);
    int colorCount() const { return static_cast<int>(m_colors.size()); }

    // Only while locked: min and max(max, min + 1e-5), scale recomputed.
    void setRange(double min, double max);
    // Scale and offset for the current range and table length.
    void computeScale();
    // Copies the other's colour table; keeps range, lock, dead zones and
    // histogram.
    void setColors(const std::shared_ptr<Painter_ColorArray>& other);
    // Sets one entry, growing the table (up to kMaxColors entries) with that
    // colour; negative indices and indices past the limit are ignored.
    void setColor(int index, const QColor& colour);
    // Linear blend of the entries strictly between start and end.
    void interpolate(int start, int end);
    void setTwoColors(int n, const QColor& first, const QColor& last);
    void setThreeColors(int n, const QColor& first, const QColor& middle, const QColor& last);
    void setFourColors(int n, const QColor& c0, const QColor& c1, const QColor& c2, const QColor& c3);

    void setStandardColors();
    void setGreyScale();
    void setRedWhiteBlue();
    void setPaleRedGreyBlue();
    void setWhiteGreyGreen();
    void setWhiteGreyRedYellow();
    void setWhiteSilverRedYellow();

    // Appends the zone (start, end), ordered so that start <= end.
    void addDeadZone(double start, double end);
    // A zone's bounds, -99999 for an index outside the lists.
    double deadZoneStart(int i) const;
    double deadZoneEnd(int i) const;
    void clearDeadZones();

    // One count per entry, all counts and both totals 0; with `trace` prints
    // the text and "Painter_ColorArray::histogram_clear".
    void histogram_clear(const QString& text, bool trace);
    // Adds one to the entry's count (out-of-range indices to the out-of-range
    // total).
    void histogram_count(int index)
    {
        if (m_histogram == m_countedHistogram && index >= 0 && static_cast<size_t>(index) < m_colors.size() &&
            m_colors.size() <= m_countedLength) {
            ++m_countedData[index];
            ++m_inRangeCount;
            return;
        }
        histogram_countSlow(index);
    }

    static constexpr int kMinColors = 20;
    static constexpr int kMaxPresetColors = 500;
    // The longest table: scale files index at most 1000 entries.
    static constexpr int kMaxColors = 1000;

    std::vector<QColor> m_colors;
    std::vector<QBrush> m_brushes;
    std::vector<QPen> m_pens;
    bool m_dirty = true;
    int m_maxIndex = 0;
    double m_min = 100.0;
    double m_max = 1000.0;
    bool m_locked = false;
    double m_scale = 1.0;
    double m_offset = 0.0;
    std::shared_ptr<Array_I32_1D> m_histogram;
    int m_inRangeCount = 0;
    int m_outOfRangeCount = 0;
    std::vector<double> m_deadZoneStarts;
    std::vector<double> m_deadZoneEnds;
    std::shared_ptr<Bounds> m_colorBounds;

private:
    void rebuildIfNeeded()
    {
        if (m_dirty || m_brushes.size() != m_colors.size()) rebuild();
    }
    void rebuild();
    bool drawable(double value) const
    {
        // Bitwise and: no branch on the value (not a number fails both).
        bool ok = (value >= m_min) & (value <= m_max);
        for (size_t z = 0; z < m_deadZoneStarts.size() && z < m_deadZoneEnds.size(); ++z)
            ok &= !(m_deadZoneStarts[z] < value && value < m_deadZoneEnds[z]);
        return ok;
    }
    int lookUp(double value, bool* draw)
    {
        rebuildIfNeeded();
        const int i = index(value);
        if (draw) {
            const bool ok = drawable(value);
            *draw = ok;
            if (m_histogram == m_countedHistogram && m_colors.size() <= m_countedLength) {
                // i lies within the table, so the count is added without a
                // branch on the value.
                m_countedData[i] += ok;
                m_inRangeCount += ok;
            } else if (ok) {
                histogram_countSlow(i);
            }
        }
        return i;
    }
    void histogram_countSlow(int index);
    // The histogram counted into by the fast path (held, so that a histogram
    // replaced by its owner is never mistaken for it), its counts and length.
    std::shared_ptr<Array_I32_1D> m_countedHistogram;
    int32_t* m_countedData = nullptr;
    size_t m_countedLength = 0;
    void buildTable(int n, const std::vector<std::pair<int, QColor>>& placed);
};

// ============================================================================
// Colour scales
// ============================================================================

// One control row of a colour scale: the 1-based table position (1..1000)
// and its colour.
struct ColorScaleManager_Entry {
    int index = 1;
    int red = 0;
    int green = 0;
    int blue = 0;
};

// A named colour scale read from its file: line 1 the name, then one
// "index,R,G,B" row per line (other lines skipped). Valid with a name and at
// least two rows.
struct ColorScaleManager_Scale {
    bool valid = false;
    QString filePath;
    QString name;
    std::vector<std::shared_ptr<ColorScaleManager_Entry>> entries;

    // Reads a scale file; indices are limited to 1..1000 and channels to
    // 0..255, text that does not read as a number becomes 1.
    static ColorScaleManager_Scale read(const RootPath& path);
    // The largest row index: the table length the scale asks for. A table
    // needs at least two entries.
    int tableLength() const;
    // Valid and a table of two entries or more can be made of it.
    bool usable() const { return valid && tableLength() > 1; }
};

// The process-wide list of colour scales, kept as small text files
// "<name>.csv" in the data root's "ColorScales" folder.
class ColorScaleManager {
public:
    // Built on first use, which loads the folder.
    static ColorScaleManager& instance();

    // Empties the list and reads the folder's "csv" files in byte order of
    // their names, keeping the usable scales: every scale listed makes its
    // colour array without a report.
    void reload();
    std::vector<QString> scaleNames();
    // A new colour array from the first kept scale of the name: one entry per
    // table position up to the largest row index (at least 20), the rows'
    // colours blended linearly between them. A name no scale has (reported
    // once per name and process) or a degenerate scale gives a new 100-entry
    // array.
    std::shared_ptr<Painter_ColorArray> colorArray(const QString& name);
    // Writes the built-in scales into the folder, replacing files of their
    // names (the contour scales first); each file is written whole beside the
    // target and renamed over it, so a reader never sees part of one. Window
    // processes call it once at start-up; batch jobs never do.
    void defaultScales();

    // The folder, created when missing.
    static RootPath folder();
    // The built-in scales as file lines (name, then rows), in writing order.
    static std::vector<std::vector<std::string>> builtInScales();
    // The colour array of one scale (reported and 100 entries when invalid
    // or degenerate).
    static std::shared_ptr<Painter_ColorArray> colorArray(const ColorScaleManager_Scale& scale);

private:
    ColorScaleManager() = default;

    std::mutex m_mutex;
    std::vector<std::shared_ptr<ColorScaleManager_Scale>> m_scales;
    std::set<QString> m_reportedNames;
};

// ============================================================================
// Renderables and the cached base image
// ============================================================================

// Fills the cells of one column of an image one after another, joining
// neighbours of one colour entry that share their left edge and width and
// touch or overlap along the column into one rectangle. Cells are painted in
// the order given, so the image is the same as filling each cell, with far
// fewer fills on smooth data. `flush` ends a run (a skipped cell, the end of
// a column); the destructor flushes.
class CellRunFiller {
public:
    CellRunFiller(QPainter* painter, Painter_ColorArray& colours) : m_painter(painter), m_colours(colours) {}
    ~CellRunFiller() { flush(); }
    CellRunFiller(const CellRunFiller&) = delete;
    CellRunFiller& operator=(const CellRunFiller&) = delete;

    void add(double value, const QRectF& cell);
    // Whole-pixel cells (x, y, w, h), through the faster integer path.
    void add(double value, int x, int y, int w, int h)
    {
        const int index = m_colours.index(value);
        if (m_open && m_whole && index == m_index && x == m_left && w == m_width && y <= m_bottom && y + h >= m_top) {
            m_top = std::min(m_top, y);
            m_bottom = std::max(m_bottom, y + h);
            return;
        }
        flush();
        m_open = m_whole = true;
        m_index = index;
        m_value = value;
        m_left = x;
        m_width = w;
        m_top = y;
        m_bottom = y + h;
    }
    void flush();

private:
    QPainter* m_painter;
    Painter_ColorArray& m_colours;
    bool m_open = false;
    bool m_whole = false;
    int m_index = 0;
    double m_value = 0.0;
    // the run of whole-pixel cells (bottom exclusive), or of fractional ones
    int m_left = 0, m_width = 0, m_top = 0, m_bottom = 0;
    QRectF m_run;
};

// The base of everything drawn in a plot: it extends the plot's world and
// colour bounds by its data and draws a base layer (into the cached image)
// and an overlay (over it, on every paint). `layer` is the number given when
// the renderable was added to the plot, handed back unchanged.
class PRInterface : public QObject {
public:
    PRInterface();
    ~PRInterface() override;

    virtual void pri_SetModified(bool modified) { m_modified = modified; }
    virtual bool pri_Modified() { return m_modified; }
    virtual void pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int layer) = 0;
    virtual void pri_ColorBounds(std::shared_ptr<Bounds> colour, int layer) = 0;
    virtual void pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                std::shared_ptr<Painter_ColorArray> colours, int layer) = 0;
    virtual void pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                   std::shared_ptr<Painter_ColorArray> colours, int layer) = 0;

    bool m_modified = true;
};

// One renderable of a plot's list with the layer it was added with.
struct PRWrapper {
    PRWrapper() = default;
    PRWrapper(std::shared_ptr<PRInterface> renderable, int layer) : m_renderable(std::move(renderable)), m_layer(layer)
    {
    }
    std::shared_ptr<PRInterface> m_renderable;
    int m_layer = 0;
};

// The cached base image of a plot with its two renderable lists. The image is
// repainted only when its size differs from the viewport's, a base renderable
// is modified, the visible window moved by more than a millionth of the data
// extent, or an owner asked for it; the overlays are drawn on every paint.
class Painter_ImageWrapper {
public:
    Painter_ImageWrapper(std::shared_ptr<Viewport2D> viewport, std::shared_ptr<Painter_ColorArray> colours);

    // The cached image, repainted first when needed.
    QImage image();
    bool imageNeedsPainting();
    // Empties the viewport's boundsX and boundsY and lets every base
    // renderable extend them.
    void computeWorldBounds();
    // The colour range of the base renderables (0..100 when none gives one),
    // widened slightly; it becomes the colour array's range unless locked. A
    // range flat to kFlatPrecision of its magnitude (what the scale's six
    // digits show as one value) is centred on its value, which then falls
    // in the middle of the middle entry, an entry twice as wide as the
    // range.
    void computeColorBounds();
    static constexpr double kFlatPrecision = 1e-6;
    void paintOverlays(QPainter* painter);

    void addBase(std::shared_ptr<PRInterface> renderable, int layer = 0);
    void addOverlay(std::shared_ptr<PRInterface> renderable, int layer = 0);

    bool m_debug = false;
    bool m_painted = false;
    QColor m_background{255, 255, 255, 255};
    QImage m_image;
    bool m_needsRepaint = true;
    int m_paintCount = 0;
    std::shared_ptr<Viewport2D> m_viewport;
    std::shared_ptr<Painter_ColorArray> m_colors;
    std::vector<std::shared_ptr<PRWrapper>> m_baseList;
    std::vector<std::shared_ptr<PRWrapper>> m_overlayList;
    double m_lastX0 = 0.0, m_lastX1 = 0.0, m_lastY0 = 0.0, m_lastY1 = 0.0;
};

// ============================================================================
// Input events and interaction handlers
// ============================================================================

// The input-event record of one plot surface, shared with its handlers. The
// event pointers are valid only while the event is dispatched; exactly the
// one of the event's kind is set.
struct UID {
    static constexpr int KeyPressed = 0;
    static constexpr int KeyReleased = 1;
    static constexpr int MousePressed = 2;
    static constexpr int MouseMoved = 3;
    static constexpr int MouseReleased = 4;
    static constexpr int Wheel = 5;
    static constexpr int DoubleClicked = 6;
    static constexpr int Enter = 7;
    static constexpr int Leave = 8;

    // Fills the record for one event as the plot surface hands it on: the
    // kind, the matching event pointer, the keyboard state of the application
    // and, for mouse and wheel events, the position (truncated toward zero)
    // and its world position through the viewport. Key, enter and leave
    // events keep the last position.
    void setEvent(int which, QEvent* event, const Viewport2D* viewport);

    bool ControlPressed = false;
    bool ShiftPressed = false;
    QEvent* pEnterEvent = nullptr;
    QKeyEvent* pKeyEvent = nullptr;
    QMouseEvent* pMouseEvent = nullptr;
    QWheelEvent* pWheelEvent = nullptr;
    int Which = -1;
    int ScreenX = 0;
    int ScreenY = 0;
    double WorldX = 0.0;
    double WorldY = 0.0;
};

// The base of the interaction handlers: each looks for one gesture in the
// events of its plot surface, keeps what it found in public members and emits
// `userEvent` with itself when the gesture is complete. A handler whose record
// is still null (not attached to a plot) ignores events and draws nothing.
class UIH : public QObject {
    Q_OBJECT
public:
    UIH();
    ~UIH() override;

    virtual QString typeName() = 0;
    // Reads the record; true when the plot must repaint the handler's overlay.
    virtual bool update() = 0;
    // Abandons a gesture in progress.
    virtual void reset() {}
    virtual void paint(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                       std::shared_ptr<Painter_ColorArray> colours) = 0;

    void setData(std::shared_ptr<UID> data) { m_data = std::move(data); }

    QString Name = QStringLiteral("NotSet");
    QPen m_pen;
    QBrush m_brush;
    QFont m_font;
    std::shared_ptr<UID> m_data;

Q_SIGNALS:
    void userEvent(UIH* handler);

protected:
    void report() { Q_EMIT userEvent(this); }
};

// Key presses with the last pointer position.
class KeyClickUIH : public UIH {
    Q_OBJECT
public:
    QString typeName() override { return QStringLiteral("KeyClickUIH"); }
    bool update() override;
    void paint(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>) override {}

    int ScreenX = 0, ScreenY = 0;
    double WorldX = 0.0, WorldY = 0.0;
    int Key = 0;
    bool ControlPressed = false;
    bool ShiftPressed = false;
};

// Button presses other than the right button.
class MouseClickUIH : public UIH {
    Q_OBJECT
public:
    QString typeName() override { return QStringLiteral("MouseClickUIH"); }
    bool update() override;
    void paint(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>) override {}

    int ScreenX = 0, ScreenY = 0;
    double WorldX = 0.0, WorldY = 0.0;
    bool LeftButton = false;
    bool MiddleButton = false;
    bool RightButton = false;
    bool ShiftPressed = false;
    bool ControlPressed = false;
};

// Pointer moves, with an optional cursor line and text box.
class MouseMoveUIH : public UIH {
    Q_OBJECT
public:
    MouseMoveUIH();
    QString typeName() override { return QStringLiteral("MouseMoveUIH"); }
    bool update() override;
    void paint(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
               std::shared_ptr<Painter_ColorArray> colours) override;

    int ScreenX = 0, ScreenY = 0;
    double WorldX = 0.0, WorldY = 0.0;
    bool LeftDown = false;
    bool ReportButtons = false;
    bool Outside = true;
    bool ShowText = false;
    bool ShowLine = false;
    QPen m_linePen;
};

// Wheel turns for panning.
class WheelViewportUIH : public UIH {
    Q_OBJECT
public:
    QString typeName() override { return QStringLiteral("WheelViewportUIH"); }
    bool update() override;
    void paint(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>) override {}

    double WorldX = 0.0, WorldY = 0.0;
    int Delta = 0;
    bool ShiftPressed = false;
};

// A line dragged with the left button; a release within 12 pixels of the
// press is a click.
class LineDragUIH : public UIH {
    Q_OBJECT
public:
    LineDragUIH();
    QString typeName() override { return QStringLiteral("LineDragUIH"); }
    bool update() override;
    void reset() override { Dragging = false; }
    void paint(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
               std::shared_ptr<Painter_ColorArray> colours) override;
    // The drag from its world start to its world end.
    std::shared_ptr<Line> segment() const;

    bool Dragging = false;
    bool Click = false;
    int m_startScreenX = 0, m_startScreenY = 0, m_endScreenX = 0, m_endScreenY = 0;
    double m_startWorldX = 0.0, m_startWorldY = 0.0, m_endWorldX = 0.0, m_endWorldY = 0.0;
    QString Label;
    QPen m_linePen;

private:
    void setEnd();
};

// A rectangle dragged with one button (the right one unless changed).
class ZoomRectUIH : public UIH {
    Q_OBJECT
public:
    ZoomRectUIH();
    QString typeName() override { return QStringLiteral("ZoomRectUIH"); }
    bool update() override;
    void reset() override { Dragging = false; }
    void paint(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
               std::shared_ptr<Painter_ColorArray> colours) override;
    // The drag spans at most 2 pixels on one axis.
    bool smallMotion() const;

    bool Dragging = false;
    int Button;
    int m_startScreenX = 0, m_startScreenY = 0, m_endScreenX = 0, m_endScreenY = 0;
    double m_startWorldX = 0.0, m_startWorldY = 0.0, m_endWorldX = 0.0, m_endWorldY = 0.0;
    QPen m_rectPen;

private:
    void setEnd();
};

// A poly-line of world points collected by mouse, by keys, or both.
class PolyLineUIH : public UIH {
    Q_OBJECT
public:
    // Mouse picking with the left button, no key picking.
    PolyLineUIH();
    PolyLineUIH(int button, bool keyPicking, bool mousePicking);
    QString typeName() override { return QStringLiteral("PolyLineUIH"); }
    bool update() override;
    void reset() override
    {
        Picking = false;
        Points.clear();
    }
    void paint(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
               std::shared_ptr<Painter_ColorArray> colours) override;
    std::shared_ptr<Polygon> polygon() const;
    // The poly-line's y at x, from the last segment that spans x (segments
    // less than 1e-5 wide skipped); -9999 with found false when none does.
    double valueAt(double x, bool& found) const;

    std::vector<std::pair<double, double>> Points;
    double CurrentX = 0.0, CurrentY = 0.0;
    bool Picking = false;
    bool Closed = false;
    bool MousePicking = true;
    bool KeyPicking = false;
    int Button;
    bool ShiftRequired = false;
    int Key_Add = -9999;
    int Key_EndPick_Snap = -9999;
    int Key_EndPick_NoSnap = -9999;
    int Key_EndPick_Alt1 = -9999;
    int Key_EndPick_Alt2 = -9999;
    bool Snap = true;
    int EventCode = 0;
    QPen m_linePen;

private:
    bool endPick(int code);
    void printKey(const char* what) const;
};

}  // namespace Tarnwick
