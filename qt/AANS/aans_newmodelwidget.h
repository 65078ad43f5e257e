#pragma once

#include "qt/AANS/tomonewmodelform.h"

#include <memory>

class QLineEdit;
class QRadioButton;

namespace Tarnwick {

class Bounds;
class Program_Merge;

// The form of a new AANS model of a merge: its name, the orientation and
// node spacings of the model grid, its depth, the initial velocity law, the
// water velocity and the source of the surface elevations, beside a preview
// of the horizontal node grid over the live shots and stations.
class AANS_NewModelWidget : public TomoNewModelForm {
    Q_OBJECT
public:
    explicit AANS_NewModelWidget(const std::shared_ptr<Program_Merge>& merge);
    ~AANS_NewModelWidget() override;

    // Makes and saves the model of that name in the merge's "AANS" folder.
    // False, making nothing, after saying why under "Cannot create new
    // model": "Model name not valid" (fewer than 2 characters, or not one
    // folder name), "Model already exists", "No live shots or stations",
    // "Cannot read CSV elevation file".
    [[nodiscard]] bool createNewModel() override;

    std::shared_ptr<Bounds> m_elevations;
    QLineEdit* m_leVerticalSpacing = nullptr;
    QLineEdit* m_leDepth = nullptr;
    QLineEdit* m_leNodeCountZ = nullptr;
    QRadioButton* m_radInterpolate = nullptr;
    QLineEdit* m_leMinElevation = nullptr;
    QLineEdit* m_leMaxElevation = nullptr;

public Q_SLOTS:
    void reloadPlot() override;
};

}  // namespace Tarnwick
