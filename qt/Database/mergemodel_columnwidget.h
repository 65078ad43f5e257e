#pragma once

// A column of one of the merge's refraction models, whose shot and station
// tables the panel loads whole when the model is taken. Lists nothing until
// "Reload models" is pressed or the model kind changes.

#include "data/Shared/rootpath.h"
#include "qt/Shared/boxlayoutwidget.h"

#include <memory>

class QComboBox;

namespace Tarnwick {

class ComboStringList;
class Program_Merge;
class Table;

class MergeModel_ColumnWidget : public GridLayoutGroupBox {
    Q_OBJECT
public:
    MergeModel_ColumnWidget(const std::shared_ptr<Program_Merge>& merge, const QString& title);
    ~MergeModel_ColumnWidget() override;

    std::shared_ptr<Program_Merge> m_merge;
    ComboStringList* m_listColumn = nullptr;
    ComboStringList* m_listModel = nullptr;
    QComboBox* m_cmbModelType = nullptr;
    QComboBox* m_cmbTables = nullptr;
    std::shared_ptr<Table> m_shotTable;
    std::shared_ptr<Table> m_stationTable;

Q_SIGNALS:
    void selectionChanged();

public Q_SLOTS:
    void reloadModels();
    void handleModelList();
    void handleComboType(int index);
    void handleCombo(int index);
    void handleColumn();

private:
    // The chosen kind's folder in the merge; empty without a merge.
    RootPath typeFolder() const;
};

}  // namespace Tarnwick
