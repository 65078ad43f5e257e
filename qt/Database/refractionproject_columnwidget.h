#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <memory>

class QComboBox;

namespace Tarnwick {

class ComboStringList;
class Table;

// A column of a project's own shot and station tables, the project chosen
// among the merges of a data root. Titled "Select column from project
// geometry database".
class RefractionProject_ColumnWidget : public GridLayoutGroupBox {
    Q_OBJECT
public:
    RefractionProject_ColumnWidget();
    ~RefractionProject_ColumnWidget() override;

    ComboStringList* m_listPath = nullptr;
    ComboStringList* m_listProject = nullptr;
    ComboStringList* m_listColumn = nullptr;
    QComboBox* m_cmbTables = nullptr;
    std::shared_ptr<Table> m_shotTable;
    std::shared_ptr<Table> m_stationTable;

Q_SIGNALS:
    void selectionChanged();

public Q_SLOTS:
    void reloadProjects();
    void handleProjectList();
    void handleCombo(int index);
    void handleColumn();
};

}  // namespace Tarnwick
