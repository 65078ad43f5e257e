#pragma once

#include <QPushButton>

#include <memory>

class QMenu;

namespace Tarnwick {

class AANS_Model;
class Model_DT;
class TomoVNS;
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
    // The AANS or VNS model of a tomography model window.
    void setModelAANS(const std::shared_ptr<AANS_Model>& model) { m_modelAANS = model; }
    void setModelVNS(const std::shared_ptr<TomoVNS>& model) { m_modelVNS = model; }

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Model_DT> m_model;
    std::shared_ptr<AANS_Model> m_modelAANS;
    std::shared_ptr<TomoVNS> m_modelVNS;
    QMenu* m_menu = nullptr;

Q_SIGNALS:
    void modelModified();
};

}  // namespace Tarnwick
