#pragma once

#include <QPushButton>

#include <memory>

class QMenu;

namespace Tarnwick {

class Model_DT;
class Program_Merge;

// The "Statics" menu button of a delay-time model window. Its menu holds no
// actions in this build; `modelModified` tells the window of a change of
// the model.
class StaticsButton : public QPushButton {
    Q_OBJECT
public:
    explicit StaticsButton(const std::shared_ptr<Program_Merge>& merge);

    // The delay-time model the statics actions work on.
    void setModelDT(const std::shared_ptr<Model_DT>& model) { m_model = model; }

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Model_DT> m_model;
    QMenu* m_menu = nullptr;

Q_SIGNALS:
    void modelModified();
};

}  // namespace Tarnwick
