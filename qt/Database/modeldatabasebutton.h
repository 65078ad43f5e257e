#pragma once

#include <QPushButton>

#include <memory>

class QMenu;

namespace Tarnwick {

class Model_Base;
class Program_Merge;

// The "Model Database" menu button of a model window; `kind` is 1 for a
// delay-time model, 0 for the others. Its menu holds no actions in this
// build; `modelModified` tells the window of a change of the model,
// `waterVelModified` of a change of the model's water velocity.
class ModelDatabaseButton : public QPushButton {
    Q_OBJECT
public:
    ModelDatabaseButton(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<Model_Base>& model,
                        int kind);

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Model_Base> m_model;
    int m_kind = 0;
    QMenu* m_menu = nullptr;

Q_SIGNALS:
    void modelModified();
    void waterVelModified();
};

}  // namespace Tarnwick
