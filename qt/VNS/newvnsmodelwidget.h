#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <memory>
#include <string>

class QLineEdit;

namespace Tarnwick {

class Program_Merge;

// The panel of a new VNS model of a merge: its "New model name" and the
// few settings the model is made with.
class NewVNSModelWidget : public GridLayoutWidget {
    Q_OBJECT
public:
    explicit NewVNSModelWidget(const std::shared_ptr<Program_Merge>& merge);

    // The typed name without blanks around it.
    std::string modelName() const;
    // Makes and saves the model of that name in the merge's "VNS" folder, in
    // this process, so that the model menus list it. False, making nothing,
    // for a name that cannot be a folder name and for a model that exists
    // already (after saying so).
    bool createNewModel();

    std::shared_ptr<Program_Merge> m_merge;
    QLineEdit* m_leName = nullptr;
    QLineEdit* m_leNodeCount = nullptr;
    QLineEdit* m_leSpacing = nullptr;
};

}  // namespace Tarnwick
