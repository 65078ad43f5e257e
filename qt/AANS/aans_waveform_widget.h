#pragma once

#include <QSplitter>

#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;

namespace Tarnwick {

class AANS_Model;
class AANS_Profile;
class FWI_Profile;
class Line;
class Painter_CompositeWidget;

// A 2-D acoustic wave simulation on the AANS section along the broadcast
// line: the grid refinement, buffer, frequency and time step with live
// stability figures on the left, the velocity field, the wave field and the
// gather recorded from it on the right. Built by no window.
class AANS_Waveform_Widget : public QSplitter {
    Q_OBJECT
public:
    explicit AANS_Waveform_Widget(const std::shared_ptr<AANS_Model>& model);
    ~AANS_Waveform_Widget() override;

    static constexpr int kLayerRows = 4;

    std::shared_ptr<AANS_Model> m_model;
    std::shared_ptr<AANS_Profile> m_profile;
    bool m_modelValid = false;
    std::shared_ptr<Line> m_line;
    bool m_refilling = false;
    Painter_CompositeWidget* m_velocityPlot = nullptr;
    Painter_CompositeWidget* m_wavePlot = nullptr;
    Painter_CompositeWidget* m_gatherPlot = nullptr;
    QLabel* m_valid = nullptr;
    QLabel* m_depthNodes = nullptr;
    QLabel* m_columns = nullptr;
    QLabel* m_columnSpacing = nullptr;
    QLabel* m_minVelocity = nullptr;
    QLabel* m_maxVelocity = nullptr;
    QComboBox* m_comboSize = nullptr;
    QLineEdit* m_leBuffer = nullptr;
    QLineEdit* m_leFrequency = nullptr;
    QLabel* m_gridX = nullptr;
    QLabel* m_gridZ = nullptr;
    QLabel* m_maxFrequency = nullptr;
    QLabel* m_largestCell = nullptr;
    QLabel* m_timeStepFigure = nullptr;
    QLineEdit* m_leTimeStep = nullptr;
    std::vector<QLineEdit*> m_leThickness;
    std::vector<QLineEdit*> m_leVelocity;
    QLabel* m_cellSize = nullptr;
    QLabel* m_time = nullptr;
    QLabel* m_dt = nullptr;
    QLabel* m_frequency = nullptr;
    QLineEdit* m_lePropagate = nullptr;
    std::unique_ptr<FWI_Profile> m_fwi;

public Q_SLOTS:
    void ipc_line(double x1, double y1, double x2, double y2);
    void createSynthetic();
    void propagate();
    void updateModelDescription();
    void reloadPlots();
    void checkModelOptions();
    void handleComboWaveSize(int index);
    void createFWI();
};

}  // namespace Tarnwick
