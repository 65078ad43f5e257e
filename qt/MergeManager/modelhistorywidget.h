#pragma once

#include "data/Shared/dataroot.h"
#include "qt/Shared/boxlayoutwidget.h"

#include <string>

class QListWidget;

namespace Tarnwick {

class ColorLabel;
class ComboStringList;

// The history of one merge's delay-time, VNS and AANS models, read straight
// from the merge folder (no merge is opened): a kind selector, a model
// selector and the lines of the chosen model's "History.txt". Read-only.
class ModelHistoryWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    ModelHistoryWidget();

    // The merge whose models are listed. A merge that does not exist (its
    // folder or description file is missing) shows "Merge path not valid"
    // and creates nothing.
    void setMerge(const DataRoot& root, const std::string& merge);

    bool m_busy = true;
    bool m_valid = false;
    std::string m_mergeName;
    DataRoot m_root;
    RootPath m_mergePath;
    RootPath m_kindFolder;
    ColorLabel* m_status = nullptr;
    ComboStringList* m_kindCombo = nullptr;
    ComboStringList* m_modelCombo = nullptr;
    QListWidget* m_list = nullptr;

public Q_SLOTS:
    void handle_type_combo();
    void handle_model_combo();
};

}  // namespace Tarnwick
