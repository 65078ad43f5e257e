#pragma once

#include "qt/AANS/tomonewmodelform.h"

#include <memory>

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QTabWidget;

namespace Tarnwick {

class Array_Float_1D;
class ComboStringList;
class Program_Merge;
class SimpleTableWidget;
class Table;

// The form of a new VNS model of a merge: its name, the orientation and node
// spacing of the model grid, the water velocity, the marine node layout, the
// surface source, the initial velocity ("Linear increase" or "Define at
// elevations") and the vertical node layout ("Flat bottom", "Standard VNS",
// "Smooth elevation"), beside a preview of the horizontal node grid over the
// live shots (and stations) and the table of the vertical nodes.
class NewVNSModelWidget : public TomoNewModelForm {
    Q_OBJECT
public:
    explicit NewVNSModelWidget(const std::shared_ptr<Program_Merge>& merge);
    ~NewVNSModelWidget() override;

    // Makes and saves the model of the chosen layout in the merge's "VNS"
    // folder. False, making nothing, after saying why under "Cannot create
    // new model": "Model name not valid", "Model already exists", "No live
    // shots or stations", "Cannot read CSV elevation file"; a typed number
    // that does not read or lies outside its range is said under its label.
    [[nodiscard]] bool createNewModel() override;

private:
    // The checks OK and createNewModel ask of the typed numbers.
    void checkFields();

public:
    std::shared_ptr<Array_Float_1D> m_depths;
    std::shared_ptr<Array_Float_1D> m_velocities;
    std::shared_ptr<Table> m_nodes;
    SimpleTableWidget* m_nodeTable = nullptr;

    QCheckBox* m_chkShowStations = nullptr;
    QCheckBox* m_chkWaterBottom = nullptr;
    QRadioButton* m_radColumn = nullptr;
    ComboStringList* m_comboColumn = nullptr;
    QTabWidget* m_velocityTabs = nullptr;
    QLineEdit* m_leVelocityMaxElevation = nullptr;
    QLineEdit* m_leMaxElevation = nullptr;
    QLineEdit* m_leVelocityMinElevation = nullptr;
    QLineEdit* m_leMinElevation = nullptr;
    QTabWidget* m_layoutTabs = nullptr;
    QLineEdit* m_leFlatBottom = nullptr;
    QLineEdit* m_leFlatRatio = nullptr;
    QLineEdit* m_leFlatCount = nullptr;
    QLineEdit* m_leStandardTop = nullptr;
    QLineEdit* m_leStandardBottom = nullptr;
    QLineEdit* m_leStandardDepth = nullptr;
    QLineEdit* m_leSmoothRadius = nullptr;
    QLineEdit* m_leSmoothPush = nullptr;
    QLineEdit* m_leSmoothRatio = nullptr;
    QLineEdit* m_leSmoothCount = nullptr;
    QLineEdit* m_leCountZ = nullptr;
    QLineEdit* m_leCountTotal = nullptr;
    QLineEdit* m_leMemory = nullptr;

public Q_SLOTS:
    void reloadPlot() override;
    void computeNodeDepths();
};

}  // namespace Tarnwick
