#pragma once

#include <QObject>

#include <memory>
#include <vector>

class QCheckBox;
class QLineEdit;

namespace Tarnwick {

class DataStore;
class GridLayoutWidget;
class Model_DT;

// The VTI rows of a delay-time model: "Use VTI" and the epsilon and delta
// of the weathering layer (0) and of each refractor 1 .. n, put into a grid
// of the owner from a given row on. The values live in the child "VTI" of
// the model description. GUI thread only.
class DelayTimeVTIWidget : public QObject {
    Q_OBJECT
public:
    // Fills `grid` from *row on and leaves *row past the rows added.
    DelayTimeVTIWidget(const std::shared_ptr<Model_DT>& model, GridLayoutWidget* grid, int* row);
    ~DelayTimeVTIWidget() override;

    // The controls into the "VTI" record, the values as typed (each field
    // carries its check, 0 to 0.5, which the dialog's OK asks before), then
    // the description saved: false when it could not be
    // (`Model_Base::saveFailure` names the file).
    [[nodiscard]] bool applyToModel();

    std::shared_ptr<Model_DT> m_model;
    std::shared_ptr<DataStore> m_vti;
    QCheckBox* m_useVTI = nullptr;
    std::vector<QLineEdit*> m_epsilon;
    std::vector<QLineEdit*> m_delta;

public Q_SLOTS:
    void updateWidgets();
};

}  // namespace Tarnwick
