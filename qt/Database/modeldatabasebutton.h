#pragma once

#include <QPushButton>

#include <memory>

namespace Tarnwick {

class Model_Base;
class Program_Merge;

// The "Model Database" button of a model window: the database actions on the
// model's shot and station tables, in a menu of its own (empty in this
// build). `modelModified` says a model table changed, `waterVelModified`
// that the model's water velocity changed.
class ModelDatabaseButton : public QPushButton {
    Q_OBJECT
public:
    ModelDatabaseButton(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<Model_Base>& model,
                        int mode);
    ~ModelDatabaseButton() override;

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Model_Base> m_model;
    int m_mode = 0;

Q_SIGNALS:
    void modelModified();
    void waterVelModified();
};

}  // namespace Tarnwick
