#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <memory>
#include <vector>

class QLineEdit;
class QPushButton;

namespace Tarnwick {

class ColorLabel;
class ComboStringList;
class Gather;
class GeometryAnalysis_NoModel;
class Program_Merge;

// The geometry check of a gather's shot or station without a model: the
// position from which the picks are best explained as a smooth function of
// distance alone, meant for gross mispositions. The point can be moved there,
// or back to where it was first, through the merge. The owner hands it a
// copy of each new gather. GUI thread only.
class ModelFreeGeometryWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    explicit ModelFreeGeometryWidget(const std::shared_ptr<Program_Merge>& merge);
    ~ModelFreeGeometryWidget() override;

    // Keeps a copy of the gather (none for a null one); with `recompute` the
    // errors are estimated again.
    void setGather(const std::shared_ptr<Gather>& gather, bool recompute);

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Gather> m_gather;
    std::shared_ptr<GeometryAnalysis_NoModel> m_analysis;

    ColorLabel* m_header = nullptr;
    ComboStringList* m_pickVersion = nullptr;
    ColorLabel* m_currentEast = nullptr;
    ColorLabel* m_currentNorth = nullptr;
    QLineEdit* m_predictedEast = nullptr;
    QLineEdit* m_predictedNorth = nullptr;
    QPushButton* m_buttonMove = nullptr;
    QPushButton* m_buttonMoveBack = nullptr;

public Q_SLOTS:
    void recomputeError();
    void moveToPredictedLocation();
    void moveToOriginalLocation();
    void handlePickVersion();

private:
    void setControlsEnabled(bool on);
    void movePoint(double easting, double northing);
};

}  // namespace Tarnwick
