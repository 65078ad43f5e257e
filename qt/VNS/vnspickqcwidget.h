#pragma once

#include <QWidget>

#include <memory>

namespace Tarnwick {

class Program_Merge;
class TomoVNS;

// Predicted against picked first breaks of a VNS model (the "Pick QC" tab).
// This build shows its title only.
class VNSPickQCWidget : public QWidget {
    Q_OBJECT
public:
    VNSPickQCWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<TomoVNS>& model);
    ~VNSPickQCWidget() override;

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<TomoVNS> m_model;

public Q_SLOTS:
    // Reloads the shown shot or station after it moved.
    void reload_current_object();
};

}  // namespace Tarnwick
