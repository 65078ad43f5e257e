#pragma once

#include <QSplitter>

#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace Tarnwick {

class ComboStringList;
class EA_DispersionCurveComputer;
class Elastic2D;
class MouseClickUIH;
class MouseMoveUIH;
class Painter_CompositeWidget;
class Polygon;
class PolyLineUIH;
class UIH;

// The test window of the 2-D elastic wave equation: build a model in four
// steps (geometry, shear velocity, recording, propagation), look at any of
// its arrays, turn what the receivers recorded into a gather and compute its
// f-v and f-k dispersion images; a red line on the f-k image guides picks
// shown on both. Computes in its own process on the GUI thread (the time
// steps on the engine's pool); reads and writes no file.
class ElasticTestWidget : public QSplitter {
    Q_OBJECT
public:
    ElasticTestWidget();
    ~ElasticTestWidget() override;

    void reload_model_plot(int panel);
    void reload_model_plots();
    void reload_dispersion_plots();

    // The memory a new model of these sizes takes, in bytes: 28 arrays of
    // double per node plus the recordings of the default options.
    static double modelBytes(double width, double height, double buffer, double spacing);
    // Bytes the machine can still give this process (memory_room_bytes).
    static double availableBytes();

    std::shared_ptr<Elastic2D> m_model;
    std::shared_ptr<EA_DispersionCurveComputer> m_computer;
    std::shared_ptr<Polygon> m_polygon;
    std::shared_ptr<PolyLineUIH> m_polygonUIH;
    std::shared_ptr<PolyLineUIH> m_fkLineUIH;
    std::shared_ptr<MouseMoveUIH> m_mouseMoveUIH;
    std::shared_ptr<MouseClickUIH> m_mouseClickUIH;

    std::vector<ComboStringList*> m_attributeCombos;
    std::vector<QCheckBox*> m_symmetricChecks;
    std::vector<QCheckBox*> m_nonlinearChecks;
    std::vector<Painter_CompositeWidget*> m_modelPlots;
    Painter_CompositeWidget* m_gatherPlot = nullptr;
    Painter_CompositeWidget* m_fvPlot = nullptr;
    Painter_CompositeWidget* m_fkPlot = nullptr;

    QLineEdit* m_lePropagationTime = nullptr;
    QPushButton* m_btnPropagate = nullptr;
    QPushButton* m_btnAnalysis = nullptr;
    // Under "Perform analysis": why the last analysis has no f-v and f-k
    // images (empty while it has them).
    QLabel* m_analysisStatus = nullptr;
    ComboStringList* m_analysisAttribute = nullptr;
    QSpinBox* m_compression = nullptr;
    QLineEdit* m_leMinFrequency = nullptr;
    QLineEdit* m_leMaxFrequency = nullptr;
    QLineEdit* m_leMinVelocity = nullptr;
    QLineEdit* m_leMaxVelocity = nullptr;
    QLineEdit* m_leMinOffset = nullptr;
    QLineEdit* m_leMaxOffset = nullptr;
    QLineEdit* m_leStationSpacing = nullptr;
    QLineEdit* m_leMinTime = nullptr;
    QLineEdit* m_leMaxTime = nullptr;
    QLineEdit* m_leSampleInterval = nullptr;
    QLineEdit* m_leUpdateCount = nullptr;
    QLineEdit* m_leUpdateDepth = nullptr;

public Q_SLOTS:
    void new_model();
    void set_velocity_layers();
    void set_velocity_linear();
    void set_velocity_polygon();
    void set_velocity_smooth();
    void set_dominant_freq();
    void reset_time();
    void time_step();
    void reload_gather();
    void update();
    void reload_combo();
    void handle_combo();
    void handle_check();
    void handleUIH_PolyLine(UIH* sender);
    void handleUIH_MouseMove(UIH* sender);
    void handleUIH_MouseClick(UIH* sender);
    void handlePolyLine_Left_FK(UIH* sender);

private:
    bool requireModel();
    void checkFields();
    bool analysisFieldsAccepted();
    void afterShearChange();
};

}  // namespace Tarnwick
