#pragma once

#include "qt/Graphics/graphics.h"

#include <QColor>
#include <QLineF>
#include <QPen>
#include <QPointF>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QPainter;

namespace Tarnwick {

class Array_Float_1D;
class Bounds;
class Gather;
class Trace;

// One pick series drawn over the traces: the header (table, column) holding
// the pick times, the symbol colour and diameter (held to 5..25 pixels when
// drawn), and whether it is drawn when the gather holds no info entry of the
// column's name.
struct PR_Wiggles_PickEntry {
    std::string table;
    std::string column;
    QColor colour;
    bool alwaysShow = false;
    int size = 7;
};

// A gather drawn as seismic traces: a wiggle line per trace with optional
// variable-area fills of the positive and negative lobes, or a colour-density
// display of the samples, with an optional density underlay of a per-trace
// array, background stripes, pick series and the highlight of one trace.
//
// Each base render lays the traces out anew from the view: world x is the
// trace index (axis mode 0) or a header value (mode 1); the layout and the
// drawing leave their state in the traces (`m_displayPosition`,
// `m_screenColumn`, `m_visible`, `m_displayed`, ...), where the pickers and
// other renderables of the same gather read it. The overlay (picks and
// highlight) uses the view of the last base render, so it stays in step with
// the cached image.
//
// Windows set the public members between renders. GUI thread only.
class PR_Wiggles : public PRInterface {
public:
    PR_Wiggles();
    ~PR_Wiggles() override;

    // Stores the gather and clears the display state of its traces.
    void setGather(std::shared_ptr<Gather> gather);
    // Replaces the colour, visibility and size of the series of (table,
    // column), or appends a new series.
    void setPickEntry(const std::string& table, const std::string& column, const QColor& colour, bool alwaysShow,
                      int size);

    void pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int layer) override;
    void pri_ColorBounds(std::shared_ptr<Bounds> colour, int layer) override;
    void pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                        std::shared_ptr<Painter_ColorArray> colours, int layer) override;
    void pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                           std::shared_ptr<Painter_ColorArray> colours, int layer) override;

    // Not placed: the display position and column of a trace off the layout.
    static constexpr double kNotPlaced = -999999.0;
    static constexpr int32_t kNotPlacedColumn = -999999;
    // The fill polygon buffer's first size; it grows for longer lobes.
    static constexpr size_t kPolygonPoints = 10000;

    std::shared_ptr<Gather> m_gather;
    bool m_picksOnly = false;
    bool m_layoutEnabled = true;
    bool m_densityDisplay = false;
    int m_axisMode = 0;
    std::string m_axisTable;
    std::string m_axisColumn;
    int64_t m_selectedShotID = -9999;
    int64_t m_selectedStationID = -9999;
    bool m_highlightCurrent = false;
    float m_overlap = 1.7f;
    float m_clip = 1.7f;
    bool m_applyClip = true;
    int m_minSpacing = 2;
    bool m_individualScaling = true;
    bool m_fillPositive = true;
    QColor m_colorPositive{0, 0, 0};
    QPen m_wigglePen;
    bool m_attributeColor = false;
    std::string m_attributeName;
    bool m_attributeReady = false;
    bool m_branchBackground = false;
    bool m_alternateBackground = false;
    QColor m_alternateColor{0, 255, 255};
    std::string m_alternateTable = "Station";
    std::string m_alternateColumn = "LineNumber";
    bool m_fillNegative = false;
    QColor m_colorNegative{255, 0, 0};
    bool m_velocityBand = false;
    double m_bandSlowVelocity = 400.0;
    double m_bandFastVelocity = 2000.0;
    bool m_showStationKilled = false;
    bool m_showShotKilled = false;
    bool m_showTraceKilled = false;
    bool m_stretchMute = false;
    float m_stretchLimit = 1.25f;

    // The view of the last base render.
    double m_sx = 1.0, m_ox = 0.0, m_sy = 1.0, m_oy = 0.0;
    double m_viewX0 = 0.0, m_viewX1 = 1.0, m_viewY0 = 0.0, m_viewY1 = 1.0;
    int m_plotWidth = 10;
    int m_plotHeight = 10;

    // Traces in view after the layout, then traces drawn after thinning.
    int m_drawnCount = 0;
    // The largest wiggle excursion in pixels of the last render.
    int m_maxExcursion = 0;

    std::vector<QPointF> m_polygon;
    // The wiggle segments of one trace, reused.
    std::vector<QLineF> m_lines;
    std::vector<std::shared_ptr<PR_Wiggles_PickEntry>> m_pickEntries;
    bool m_ringSymbols = false;

    // The current trace's samples (not-a-number and infinite samples as 0).
    std::shared_ptr<Array_Float_1D> m_work;
    uint64_t m_workCount = 0;

private:
    bool headerAxis() const { return m_axisMode == 1; }
    void resetDisplayState();
    void copyView(const Viewport2D& viewport);
    bool layout();
    void drawWiggles(QPainter* painter);
    void drawSampleDensity(QPainter* painter, Painter_ColorArray& colours);
    void drawAttributeDensity(QPainter* painter, Painter_ColorArray& colours);
    void drawBackgrounds(QPainter* painter);
    void drawPickSeries(QPainter* painter, const PR_Wiggles_PickEntry& entry);
    void drawHighlight(QPainter* painter);
    bool seriesShown(const PR_Wiggles_PickEntry& entry) const;
    void picksOnlyBounds(Bounds& x, Bounds& y);
    // Copies the trace's samples into the work array; false when it has none.
    bool loadWork(Trace& trace);
    // The lobes of sign * samples above zero, filled with the brush and
    // outlined with the pen.
    void fillLobes(QPainter* painter, const Trace& trace, float sign, const QPen& pen, const QBrush& brush);
    void drawLine(QPainter* painter, const Trace& trace);
    // One column of rectangles from `values`, on the trace's time axis.
    void densityColumn(QPainter* painter, Painter_ColorArray& colours, const Trace& trace, const float* values,
                       uint64_t count);
    // A stripe 2 halfWidth + 1 pixels wide centred on x, between rows top and
    // bottom (in either order).
    void stripe(QPainter* painter, int x, int halfWidth, int top, int bottom, const QColor& colour);
};

}  // namespace Tarnwick
