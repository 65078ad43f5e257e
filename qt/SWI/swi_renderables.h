#pragma once

#include "qt/Graphics/graphics.h"

#include <QColor>

#include <cstdint>
#include <map>
#include <memory>

namespace Tarnwick {

class Array_Double_1D;
class Array_Double_2D;
class Array_Float_2D;
class PR_Array2D;
class PR_Points;
class SWI_Inversion_New;
class SWI_Inversion_Results_Collection;
class SWI_Inversion_Results_Shot;
class SWI_DispersionCurveComputer;
class SWI_Model;
class SWI_SimpleTaperZone;
class SWI_PickList;
class SWI_PickList_Interpolation;
class SWI_PickList_Interpolation_Line;

// The window side of the surface-wave settings: the colour of a pick mode.
struct SWI_GlobalSettings {
    // By mode modulo 5: blue, red, green, magenta, cyan; black for a negative
    // remainder. Always opaque.
    static QColor mode_color(int mode);
};

// The predicted dispersion curves of the last interactive inversion of a
// model, as overlays (PR_Points by mode): `wavenumber` holds them in the
// frequency/wavenumber form (wavenumber = frequency / phase velocity, in
// cycles per unit of length as the f-k plane's axis; unsheared, the plane
// applies its moveout), `velocity` in the frequency/phase-velocity form.
// Held in memory only.
// One pair per model, made on first use and dropped with the model; GUI
// thread only.
struct SWI_PredictedCurves {
    std::map<int32_t, std::shared_ptr<PR_Points>> wavenumber;
    std::map<int32_t, std::shared_ptr<PR_Points>> velocity;

    // The pair of `model`; null for a null model.
    static SWI_PredictedCurves* of(SWI_Model* model);
};

// The locations of a surface-wave model on a map (easting x, northing y):
// every offset-valid location as a square coloured by its trace count (base
// image), and, as overlay, the shot-to-station lines of the model's prepared
// copy of the active gather.
class SWI_Shot_Gather_Coordinates_PR : public PRInterface {
public:
    SWI_Shot_Gather_Coordinates_PR();
    ~SWI_Shot_Gather_Coordinates_PR() override;

    void pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int layer) override;
    void pri_ColorBounds(std::shared_ptr<Bounds> colour, int layer) override;
    void pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                        std::shared_ptr<Painter_ColorArray> colours, int layer) override;
    void pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                           std::shared_ptr<Painter_ColorArray> colours, int layer) override;

    // The square size for `visible` locations on a plot of w x h pixels:
    // min(w, h) / (2 trunc(sqrt(visible) / 2)), the divisor at least 1, the
    // size kept within 3 .. 11.
    static int32_t symbol_size(int32_t width, int32_t height, int64_t visible);

    std::shared_ptr<SWI_Model> m_model;
    bool m_traceLines = true;
};

// Rings at the offset-valid locations that carry picks, and a black cross at
// the active location (overlay only).
class SWI_ShotPickLocations_PR : public PRInterface {
public:
    SWI_ShotPickLocations_PR();
    ~SWI_ShotPickLocations_PR() override;

    void pri_WorldBounds(std::shared_ptr<Bounds>, std::shared_ptr<Bounds>, int) override {}
    void pri_ColorBounds(std::shared_ptr<Bounds>, int) override {}
    void pri_RenderBase(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override {}
    void pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                           std::shared_ptr<Painter_ColorArray> colours, int layer) override;

    bool m_showActiveGather = true;
    int32_t m_symbolSize = 5;
    QColor m_color{0, 255, 255};
    std::shared_ptr<SWI_Model> m_model;
};

// ============================================================================
// Dispersion picks
// ============================================================================

// The picks of one pick list on a dispersion plane (overlay only): dots in
// the mode colours, or green markers, or one translucent line per mode 0..3.
// Added at layer 500 it draws in the frequency/wavenumber plane, at
// f / v - (a f + b) with a and b the linear moveout; at any other layer at
// (f, v). With dots, picks of higher modes but none of mode 0 bring up the
// yellow banner "Possible error - no mode 0 picks!".
class SWI_Picks_PR : public PRInterface {
public:
    SWI_Picks_PR();
    ~SWI_Picks_PR() override;

    void pri_WorldBounds(std::shared_ptr<Bounds>, std::shared_ptr<Bounds>, int) override {}
    void pri_ColorBounds(std::shared_ptr<Bounds>, int) override {}
    void pri_RenderBase(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override {}
    void pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                           std::shared_ptr<Painter_ColorArray> colours, int layer) override;

    // The layer that means the frequency/wavenumber plane.
    static constexpr int kWavenumberLayer = 500;

    std::shared_ptr<SWI_PickList> m_pickList;
    double m_lmoSlope = 0.0;
    double m_lmoIntercept = 0.0;
    bool m_drawModeLines = false;
    bool m_singleColor = false;
    bool m_plusMarkers = false;
};

// The current picking mode as a label on a box of the mode's colour,
// lightened, in the plot's top-left corner (overlay only).
class SWI_PickMode_PR : public PRInterface {
public:
    explicit SWI_PickMode_PR(int32_t mode);
    ~SWI_PickMode_PR() override;

    void pri_WorldBounds(std::shared_ptr<Bounds>, std::shared_ptr<Bounds>, int) override {}
    void pri_ColorBounds(std::shared_ptr<Bounds>, int) override {}
    void pri_RenderBase(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override {}
    void pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                           std::shared_ptr<Painter_ColorArray> colours, int layer) override;

    // "Picking mode 0" for modes below 1, else "Picking mode <mode>".
    QString text() const;

    int32_t m_mode = 0;
};

// One interpolated dispersion curve over the frequency grid (overlay only):
// filled squares, plus and X markers at the indexes of its valid range, and
// lines between neighbouring indexes, in phase velocity or (m_wavenumber) as
// f / v - (a f + b).
class SWI_PickList_Interpolation_PR : public PRInterface {
public:
    SWI_PickList_Interpolation_PR();
    ~SWI_PickList_Interpolation_PR() override;

    void pri_WorldBounds(std::shared_ptr<Bounds>, std::shared_ptr<Bounds>, int) override {}
    void pri_ColorBounds(std::shared_ptr<Bounds>, int) override {}
    void pri_RenderBase(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override {}
    void pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                           std::shared_ptr<Painter_ColorArray> colours, int layer) override;

    std::shared_ptr<SWI_PickList_Interpolation> m_interpolation;
    QColor m_color{0, 0, 0};
    double m_lmoSlope = 0.0;
    double m_lmoIntercept = 0.0;
    int32_t m_symbolSize = 7;
    bool m_wavenumber = false;
    bool m_drawCross = false;
    bool m_drawPlus = false;
    bool m_drawSquare = false;
    bool m_drawLine = false;
};

// ============================================================================
// Inversion results
// ============================================================================

// A layered model as a velocity-against-depth staircase (base image): x is
// velocity times m_unitFactor, y minus the depth times it; the half space is
// drawn 1000 units deep. Vs in m_vsColor, and with m_showVp Vp in m_vpColor.
// Bounds only for 1 to 10 layers.
class SWI_Staircase_PR : public PRInterface {
public:
    SWI_Staircase_PR();
    ~SWI_Staircase_PR() override;

    void pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int layer) override;
    void pri_ColorBounds(std::shared_ptr<Bounds>, int) override {}
    void pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                        std::shared_ptr<Painter_ColorArray> colours, int layer) override;
    void pri_RenderOverlay(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override
    {
    }

    QColor m_vsColor{255, 0, 0};
    QColor m_vpColor{0, 0, 255};
    float m_penWidth = 4.0f;
    bool m_showVp = false;
    double m_unitFactor = 1.0;

protected:
    // The model drawn: layer count and arrays; false when there is none.
    struct Layers {
        int32_t n = 0;
        std::shared_ptr<Array_Double_1D> th, vp, vs;
    };
    virtual bool layers(Layers& out) const = 0;
};

// The current model of an interactive inversion.
class SWI_Inversion_PR : public SWI_Staircase_PR {
public:
    std::shared_ptr<SWI_Inversion_New> m_inversion;

protected:
    bool layers(Layers& out) const override;
};

// One stored inversion result.
class SWI_IRS_PR : public SWI_Staircase_PR {
public:
    std::shared_ptr<SWI_Inversion_Results_Shot> m_result;

protected:
    bool layers(Layers& out) const override;
};

// One attribute of a collection of inversion results as a map (base image):
// its grid clipped to the mean +- m_clipStdDev standard deviations and
// smoothed, on a copy made at construction, with the result locations as
// black dots. Plot types: 0 Vs and 1 Vp of m_velocityLayer (0 .. n, n the
// half space), 2 thickness of m_thicknessLayer (0 .. n - 1), 3 average
// error, 4 maximum error, 5 half-space depth. Without a grid nothing.
class SWI_InversionCollection_PR : public PRInterface {
public:
    SWI_InversionCollection_PR(const std::shared_ptr<SWI_Model>& model,
                               const std::shared_ptr<SWI_Inversion_Results_Collection>& collection, int plotType,
                               int velocityLayer, int thicknessLayer, int smoothRadius, double clipStdDev);
    ~SWI_InversionCollection_PR() override;

    void pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int layer) override;
    void pri_ColorBounds(std::shared_ptr<Bounds> colour, int layer) override;
    void pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                        std::shared_ptr<Painter_ColorArray> colours, int layer) override;
    void pri_RenderOverlay(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override
    {
    }

    std::shared_ptr<SWI_Model> m_model;
    std::shared_ptr<SWI_Inversion_Results_Collection> m_collection;
    int32_t m_plotType = 0;
    int32_t m_velocityLayer = 0;
    int32_t m_thicknessLayer = 0;
    double m_smoothRadius = 0.0;
    double m_clipStdDev = 0.0;
    std::shared_ptr<Array_Double_2D> m_grid;
    std::shared_ptr<PR_Array2D> m_arrayPR;
    bool m_showLocations = true;
};

// The collection's profile along a line as a section (base image): one
// column per profile position, each a stack of layer rectangles from the
// surface elevation down, coloured by Vs (or Vp without m_showShear); the
// half space 100 units deep. Nothing while the profile is not valid.
class SWI_InversionCollectionProfile_PR : public PRInterface {
public:
    SWI_InversionCollectionProfile_PR(const std::shared_ptr<SWI_Model>& model,
                                      const std::shared_ptr<SWI_Inversion_Results_Collection>& collection);
    ~SWI_InversionCollectionProfile_PR() override;

    void pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int layer) override;
    void pri_ColorBounds(std::shared_ptr<Bounds> colour, int layer) override;
    void pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                        std::shared_ptr<Painter_ColorArray> colours, int layer) override;
    void pri_RenderOverlay(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override
    {
    }

    std::shared_ptr<SWI_Model> m_model;
    std::shared_ptr<SWI_Inversion_Results_Collection> m_collection;
    bool m_showShear = true;
};

// ============================================================================
// Gather overlays
// ============================================================================

// The parts of an offset-time gather (time in ms growing downward) that a
// taper zone removes, shaded translucent red (overlay only): above the fast
// line up to pixel row 0 and below the slow line down to pixel row 2000,
// each line t = 1000 x / velocity + intercept, drawn only for a velocity
// above 10.
class SWI_TaperZone_PR : public PRInterface {
public:
    SWI_TaperZone_PR();
    ~SWI_TaperZone_PR() override;

    void pri_WorldBounds(std::shared_ptr<Bounds>, std::shared_ptr<Bounds>, int) override {}
    void pri_ColorBounds(std::shared_ptr<Bounds>, int) override {}
    void pri_RenderBase(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override {}
    void pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                           std::shared_ptr<Painter_ColorArray> colours, int layer) override;

    std::shared_ptr<SWI_SimpleTaperZone> m_taperZone;
};

// Translucent blue bands 1000 / frequency ms thick, one band-width apart,
// sloping as a wave of the velocity moves out across the window (overlay
// only, while m_visible). Nothing unless the frequency is positive and
// finite and the velocity finite and not 0.
class SWI_VelocityGuide_PR : public PRInterface {
public:
    SWI_VelocityGuide_PR(double frequency, double velocity);
    ~SWI_VelocityGuide_PR() override;

    void pri_WorldBounds(std::shared_ptr<Bounds>, std::shared_ptr<Bounds>, int) override {}
    void pri_ColorBounds(std::shared_ptr<Bounds>, int) override {}
    void pri_RenderBase(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override {}
    void pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                           std::shared_ptr<Painter_ColorArray> colours, int layer) override;

    double m_frequency = 1.0;
    double m_velocity = 1.0;
    bool m_visible = false;
};

// ============================================================================
// Picked-frequency maps and dispersion sections
// ============================================================================

// The picks of one mode over the map (base image): on a regular grid over
// the locations (widened by 1 %), the phase velocity picked within 0.55 df
// of `m_frequency` (interpolated and smoothed), and the lowest and highest
// frequency picked at each location (interpolated), built once at
// construction; `prepare` chooses the grid shown, which is drawn as squares
// of one cell through the plot's colours. The cell is 25 (75 in a model in
// "Feet"), halved while either side has fewer than 150 cells, but never so
// far that a side would pass kMaxCells. Nothing without the model, the
// computer or a pick list, nor when no pick of the mode lies at the
// frequency. Grid cell (i, j) stands for (x min + i cell, y min + j cell).
class SWI_PickedTime_PR : public PRInterface {
public:
    SWI_PickedTime_PR(const std::shared_ptr<SWI_Model>& model,
                      const std::shared_ptr<SWI_DispersionCurveComputer>& computer, int mode, double frequency);
    ~SWI_PickedTime_PR() override;

    // Minimum before maximum before velocity; only the velocity choice sets
    // m_prepared (and m_showVelocity), after which the choice stays.
    void prepare();

    void pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int layer) override;
    void pri_ColorBounds(std::shared_ptr<Bounds> colour, int layer) override;
    void pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                        std::shared_ptr<Painter_ColorArray> colours, int layer) override;
    void pri_RenderOverlay(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override
    {
    }

    static constexpr int32_t kMinCells = 150;
    static constexpr int32_t kMaxCells = 4096;

    std::shared_ptr<SWI_Model> m_model;
    std::shared_ptr<SWI_DispersionCurveComputer> m_computer;
    int32_t m_mode = 0;
    double m_frequency = 0.0;
    bool m_hasData = false;
    bool m_showMinimum = false;
    bool m_showMaximum = false;
    bool m_showVelocity = false;
    bool m_prepared = false;
    double m_cellSize = 25.0;
    int32_t m_nx = 0;
    int32_t m_ny = 0;
    std::shared_ptr<Bounds> m_xBounds;
    std::shared_ptr<Bounds> m_yBounds;
    std::shared_ptr<Array_Float_2D> m_displayGrid;
    std::shared_ptr<Array_Float_2D> m_velocityGrid;
    std::shared_ptr<Array_Float_2D> m_minimumGrid;
    std::shared_ptr<Array_Float_2D> m_maximumGrid;

private:
    void ensurePrepared();
};

// A dispersion section along a map line (base image): distance along the
// line on x (one column per point of the line, `spacing_used` apart),
// frequency on y, each index of a column's valid range a cell coloured by
// its phase velocity. Nothing without a line or while its flag is false;
// only columns whose curve is valid count.
class SWI_PickList_Interpolation_Line_PR : public PRInterface {
public:
    SWI_PickList_Interpolation_Line_PR();
    ~SWI_PickList_Interpolation_Line_PR() override;

    void pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int layer) override;
    void pri_ColorBounds(std::shared_ptr<Bounds> colour, int layer) override;
    void pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                        std::shared_ptr<Painter_ColorArray> colours, int layer) override;
    void pri_RenderOverlay(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override
    {
    }

    std::shared_ptr<SWI_PickList_Interpolation_Line> m_line;
};

}  // namespace Tarnwick
