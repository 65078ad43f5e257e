#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <memory>
#include <string>

class QLineEdit;

namespace Tarnwick {

class ComboStringList;
class FileSelectorWidget_Grid;
class Model_Base;
class Program_Merge;
class Table;

// One column of a model's shot or station table interpolated from values
// given at Easting/Northing positions in a text table (a header line of
// column names, comma or space separated). The column is saved in both model
// tables, and in the merge's when the model holds the merge's own column.
class CSV_Import_Widget : public BoxLayoutWidget {
    Q_OBJECT
public:
    // The shot table when the table name is exactly "Shot", else the
    // station table.
    CSV_Import_Widget(std::shared_ptr<Program_Merge> merge, std::shared_ptr<Model_Base> model,
                      std::string tableName);
    ~CSV_Import_Widget() override;

    bool m_building = true;
    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Model_Base> m_model;
    std::shared_ptr<Table> m_table;
    // The file last read ("Import"); null until one is read.
    std::shared_ptr<Table> m_importTable;
    FileSelectorWidget_Grid* m_file = nullptr;
    // "Comma" (0) or "Space" (1).
    ComboStringList* m_comboDelimiter = nullptr;
    ComboStringList* m_comboEasting = nullptr;
    ComboStringList* m_comboNorthing = nullptr;
    ComboStringList* m_comboValue = nullptr;
    // "Name of column to modify".
    QLineEdit* m_leColumn = nullptr;

public Q_SLOTS:
    // Rereads the chosen file with the chosen delimiter and refills the
    // three column lists.
    void handle_combo();
    // True when the column was written and saved; false (nothing changed)
    // while no file was read, and with "Cannot import" for a column name
    // that is not a valid file name or chosen columns the file lacks.
    bool import();
};

}  // namespace Tarnwick
