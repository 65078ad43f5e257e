#pragma once

#include <QSplitter>

#include <memory>

class QCheckBox;
class QLineEdit;

namespace Tarnwick {

class ColorLabel;
class Painter_CompositeWidget;
class SimpleTableView;
class SliderParameter_Grid_Double;
class Table;

// A plane-layered refraction model to try out: a weathering layer over four
// refractors with velocities and thicknesses on sliders. Every change gives
// each refractor's delay time, critical distance, depth and elevation in the
// table "ref" and draws every layer's travel-time line against offset,
// optionally reduced by a linear moveout velocity. It reads and writes no
// files. GUI thread only.
class LayerBuildWidget : public QSplitter {
    Q_OBJECT
public:
    LayerBuildWidget();
    ~LayerBuildWidget() override;

    static constexpr int kLayers = 5;

    // Sliders 0..4 are the velocities, 5..8 the thicknesses.
    SliderParameter_Grid_Double* m_sliders[9] = {};
    double m_velocity[kLayers] = {};
    double m_thickness[kLayers - 1] = {};
    double m_delayTime[kLayers] = {};
    double m_minimumOffset[kLayers] = {};
    double m_elevation[kLayers] = {};
    double m_angle[kLayers] = {};
    QLineEdit* m_leMaxOffset = nullptr;
    QLineEdit* m_leMaxTime = nullptr;
    QCheckBox* m_chkLMO = nullptr;
    QLineEdit* m_leLMO = nullptr;
    QLineEdit* m_leSurface = nullptr;
    ColorLabel* m_status = nullptr;
    SimpleTableView* m_tableView = nullptr;
    std::shared_ptr<Table> m_table;
    Painter_CompositeWidget* m_plot = nullptr;

public Q_SLOTS:
    void compute();
    void valueChanged(int) { compute(); }
    void handle_slider(int) { compute(); }
    void convert_to_feet();
    void convert_to_meters();
};

// The frame of a 2-D elastic modelling test panel: three empty panels.
class Elastic2DTestWidget : public QSplitter {
    Q_OBJECT
public:
    Elastic2DTestWidget();

public Q_SLOTS:
    void create_new_model() {}
};

}  // namespace Tarnwick
