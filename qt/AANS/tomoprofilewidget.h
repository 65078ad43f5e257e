#pragma once

#include <QSplitter>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QRadioButton;

namespace Tarnwick {

class Array_Double_1D;
class BoxLayoutWidget;
class ComboStringList;
class DelayTimeSelectionWidget;
class Line;
class LineDragUIH;
class LineSegmentWidget;
class Model_Base;
class Model_DT;
class MouseMoveUIH;
class Painter_CompositeWidget;
class PR_LineCollection;
class PR_SimpleCurve;
class Program_Merge;
class RefractionMapWidget;
class SliderParameter_Double;
class UIH;

// What the section windows of the two tomography model kinds share: the
// merge's profile line (taken from any map of the merge, shown on this
// window's map, dragged anew on it), the delay-time overlay of a delay-time
// model of the merge (its refractor elevations as they are, or stripped
// layer by layer live for a trial weathering velocity), the three section
// plots with their attribute combos, and the cursor shared with every
// profile plot of the process through the Messenger. The kinds build their
// own sections and lay out their own panes from these parts. GUI thread
// only.
class TomoProfileWidget : public QSplitter {
    Q_OBJECT
public:
    ~TomoProfileWidget() override;

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Model_Base> m_modelBase;
    std::shared_ptr<Line> m_line;

    RefractionMapWidget* m_map = nullptr;
    std::shared_ptr<PR_LineCollection> m_lineOverlay;
    std::shared_ptr<LineDragUIH> m_lineDrag;
    LineSegmentWidget* m_lineSegment = nullptr;

    // ---- delay-time overlay ----
    DelayTimeSelectionWidget* m_dtSelector = nullptr;
    QRadioButton* m_radNoDelayTime = nullptr;
    QRadioButton* m_radCurrentDelayTime = nullptr;
    QRadioButton* m_radInteractiveDelayTime = nullptr;
    SliderParameter_Double* m_sliderV0 = nullptr;
    std::shared_ptr<Model_DT> m_dtModel;
    bool m_interactive = false;
    std::shared_ptr<Array_Double_1D> m_dtSurface;
    // Index 0 reserved (the surface, or placeholders); index i the i-th
    // refractor found.
    std::vector<std::shared_ptr<Array_Double_1D>> m_dtElevations;
    std::vector<std::shared_ptr<Array_Double_1D>> m_dtTimes;
    std::vector<std::shared_ptr<Array_Double_1D>> m_dtVelocities;
    std::vector<std::shared_ptr<PR_SimpleCurve>> m_interactiveCurves;
    std::vector<std::shared_ptr<PR_SimpleCurve>> m_currentCurves;
    // The weathering velocity and the samples with a layer left at zero
    // thickness (a refractor not faster than one above) of the last strip.
    double m_weatheringVelocity = 0.0;
    int64_t m_zeroLayers = 0;

    // ---- sections ----
    std::vector<Painter_CompositeWidget*> m_plots;
    std::vector<ComboStringList*> m_attributes;
    // One per section plot: a handler reads its own plot's events.
    std::vector<std::shared_ptr<MouseMoveUIH>> m_mouseMoves;
    QCheckBox* m_chkCursor = nullptr;

    static constexpr int kDelayTimeSamples = 300;

public Q_SLOTS:
    virtual void reload() = 0;
    void recompute_z();
    void handleSlider(QWidget* sender);
    void ipc_line(double x1, double y1, double x2, double y2);
    void handleLineUIH(UIH* sender);
    void handleUIH_MouseMove(UIH* sender);
    void ipc_mouseMove_profile(double distance, double elevation);

protected:
    TomoProfileWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<Model_Base>& model);

    // The contents of the delay-time tab.
    QWidget* makeDelayTimeTab();
    // The map of the merge coloured by the model, grey, with the line
    // overlay and the line-drag handler.
    RefractionMapWidget* makeMap();
    // A section's pane, its head row returned in `row`: "Attribute" with a
    // combo of `attributes` (`selected` chosen where not empty; appended to
    // m_attributes; reloading the sections) and "Reload" (the window's
    // `reloadCombo()` slot), after which the caller adds its check boxes.
    BoxLayoutWidget* sectionPane(const QStringList& attributes, const QString& selected, BoxLayoutWidget*& row);
    // A section plot with a colour bar, and its mouse-move handler.
    Painter_CompositeWidget* makeSectionPlot(int id);
    // The connections every section window makes once it is laid out.
    void connectShared();

    // Handlers, renderables and overlays of a section plot removed; its text
    // box (and cross-hair) back.
    void resetSectionPlot(Painter_CompositeWidget* plot);
    void attachMouse(size_t panel);
    void clearDelayTime();
    // Loads the chosen delay-time model along the line and builds the
    // interactive curves (refractors 1 to 5) and the current ones (1 to
    // `currentRefractors`), as the radio buttons ask.
    void buildDelayTimeOverlay(int currentRefractors);
    void addCurrentCurves(Painter_CompositeWidget* plot);
    void addInteractiveCurves(Painter_CompositeWidget* plot);

    // The section's cursor read-out.
    virtual bool cursorReady() = 0;
    virtual void cursorSet(double distance, double elevation) = 0;
    virtual double cursorDepth() = 0;
    virtual double cursorValue(const std::string& attribute) = 0;
};

}  // namespace Tarnwick
