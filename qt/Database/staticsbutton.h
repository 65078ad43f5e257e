#pragma once

#include <QPushButton>

#include <memory>

class QMenu;

namespace Tarnwick {

class AANS_Model;
class Model_DT;
class Program_Merge;
class TomoVNS;

// The "Statics" menu button of the model analysis panels, built with the
// merge and given the one model it works on. Its menu entries come with the
// statics tools; this build holds the button and an empty menu.
class StaticsButton : public QPushButton {
    Q_OBJECT
public:
    explicit StaticsButton(const std::shared_ptr<Program_Merge>& merge);
    ~StaticsButton() override;

    void setModelDT(const std::shared_ptr<Model_DT>& model) { m_modelDT = model; }
    void setModelAANS(const std::shared_ptr<AANS_Model>& model) { m_modelAANS = model; }
    void setModelVNS(const std::shared_ptr<TomoVNS>& model) { m_modelVNS = model; }

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Model_DT> m_modelDT;
    std::shared_ptr<AANS_Model> m_modelAANS;
    std::shared_ptr<TomoVNS> m_modelVNS;
    QMenu* m_menu = nullptr;

Q_SIGNALS:
    void modelModified();
};

}  // namespace Tarnwick
