#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <memory>
#include <string>

class QLineEdit;

namespace Tarnwick {

class FileSelectorWidget_Grid;
class Model_Base;
class Program_Merge;
class Table;

// One column of a model's shot or station table from a two-column text file
// of "PointNumber,value" lines (2-D lines). The column is added when absent,
// reset to -999999 on every row and then takes each line's value in the row
// of that PointNumber (the last such row); it is saved in both model tables,
// and in the merge's when the model holds the merge's own column.
class CSV_Import2D_PointNumber_Widget : public BoxLayoutWidget {
    Q_OBJECT
public:
    // The shot table when the table name is exactly "Shot", else the
    // station table.
    CSV_Import2D_PointNumber_Widget(std::shared_ptr<Program_Merge> merge, std::shared_ptr<Model_Base> model,
                                    std::string tableName);
    ~CSV_Import2D_PointNumber_Widget() override;

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Model_Base> m_model;
    std::shared_ptr<Table> m_table;
    FileSelectorWidget_Grid* m_file = nullptr;
    // "Name of column to modify".
    QLineEdit* m_leColumn = nullptr;

public Q_SLOTS:
    // True when the column was written and saved. A column name that is not
    // a valid file name, or a file without one valid line, changes nothing
    // and shows "Cannot import".
    bool import();
};

}  // namespace Tarnwick
