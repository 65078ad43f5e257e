#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <memory>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace Tarnwick {

class ColorLabel;
class ComboStringList;
class DelayTimeGeometryAnalysis;
class Gather;
class Model_DT;
class Program_Merge;
class Spider_Widget;

// The geometry check of the shot or station of a gather against a
// delay-time model: where the picks say the point lies, the delay time it
// then has, and the distance error each trace implies on its own (a spider
// diagram). The point can be moved to the predicted place, or back to where
// it was first, through the merge, which tells every window. The owner hands
// it a copy of each new gather and the model; the estimate is recomputed on
// request. GUI thread only.
class DelayTimeGeometryWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    explicit DelayTimeGeometryWidget(const std::shared_ptr<Program_Merge>& merge);
    ~DelayTimeGeometryWidget() override;

    // Keeps a copy of the gather (none for a null one); with `recompute` the
    // errors are estimated again.
    void setGather(const std::shared_ptr<Gather>& gather, bool recompute);
    // The model, also handed to the analysis; may be null. The owner calls
    // recomputeError afterwards.
    void setModel(const std::shared_ptr<Model_DT>& model);
    // The pick column chosen in a "Pick version" list; "Pick_User" while the
    // merge lists none.
    static std::string pickName(const ComboStringList* list);

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Gather> m_gather;
    std::shared_ptr<Model_DT> m_model;
    std::shared_ptr<DelayTimeGeometryAnalysis> m_analysis;

    ColorLabel* m_header = nullptr;
    ComboStringList* m_pickVersion = nullptr;
    ColorLabel* m_currentEast = nullptr;
    ColorLabel* m_currentNorth = nullptr;
    ColorLabel* m_currentDelay = nullptr;
    QLineEdit* m_predictedEast = nullptr;
    QLineEdit* m_predictedNorth = nullptr;
    ColorLabel* m_predictedDelay = nullptr;
    QPushButton* m_buttonMove = nullptr;
    QPushButton* m_buttonMoveBack = nullptr;
    Spider_Widget* m_spider = nullptr;

public Q_SLOTS:
    void recomputeError();
    void moveToPredictedLocation();
    void moveToOriginalLocation();
    void handlePickVersion();

private:
    void setControlsEnabled(bool on);
    bool canMove() const;
    void movePoint(double easting, double northing);

    std::vector<ColorLabel*> m_values;
};

}  // namespace Tarnwick
