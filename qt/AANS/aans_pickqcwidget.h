#pragma once

#include <QWidget>

#include <memory>

namespace Tarnwick {

class AANS_Model;
class Program_Merge;

// Predicted against picked first breaks of an AANS model (the "Pick QC" tab).
// This build shows its title only.
class AANS_PickQCWidget : public QWidget {
    Q_OBJECT
public:
    AANS_PickQCWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<AANS_Model>& model);
    ~AANS_PickQCWidget() override;

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<AANS_Model> m_model;

public Q_SLOTS:
    // Reloads the shown shot or station after it moved.
    void reload_current_object();
};

}  // namespace Tarnwick
