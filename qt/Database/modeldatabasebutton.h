#pragma once

#include <QPushButton>

#include <memory>

class QMenu;

namespace Tarnwick {

class Model_Base;
class Program_Merge;

// The "Model Database" menu button of the model analysis panels, over one
// model of the merge; `m_mode` says which panel built it. Its menu entries
// come with the model database tools; this build holds the button and an
// empty menu. `modelModified` follows a change of a model table,
// `waterVelModified` a change of the water velocity.
class ModelDatabaseButton : public QPushButton {
    Q_OBJECT
public:
    ModelDatabaseButton(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<Model_Base>& model,
                        int mode);
    ~ModelDatabaseButton() override;

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Model_Base> m_model;
    int m_mode = 0;
    QMenu* m_menu = nullptr;

public Q_SLOTS:
    // "Import: Residual statics from solution directory": the statics of a
    // residual statics solution folder ("final_shot.csv",
    // "final_station.csv") into the model's shot and station tables by
    // nearest position, under names carrying a suffix the user chooses.
    void import_residual_statics();

Q_SIGNALS:
    void modelModified();
    void waterVelModified();
};

}  // namespace Tarnwick
