#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <memory>
#include <string>

class QLineEdit;

namespace Tarnwick {

class ComboStringList;
class Program_Merge;
class TomoVNS;

// The selector of a project of the sibling product (Cardovane) below a home
// folder: "Project", "Version" and "Units", with an optional "Input VNS"
// choice and an optional "Output VNS name" field. This build lists no
// projects yet.
class CardovaneProjectSelectWidget : public GridLayoutWidget {
    Q_OBJECT
public:
    CardovaneProjectSelectWidget(const std::string& home, bool showInputVns, bool showOutputName);

    // Reads the selected project's VNS tomography model and writes it as the
    // new VNS model `name` of the merge. Without a valid selection it says
    // "Cannot start VNS import" and gives no model.
    std::shared_ptr<TomoVNS> import_tomo(const std::shared_ptr<Program_Merge>& merge, const std::string& name);

    std::string m_home;
    ComboStringList* m_comboProject = nullptr;
    ComboStringList* m_comboVersion = nullptr;
    ComboStringList* m_comboUnits = nullptr;
    ComboStringList* m_comboInputVns = nullptr;
    QLineEdit* m_leOutputName = nullptr;
};

}  // namespace Tarnwick
