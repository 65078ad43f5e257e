#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <memory>

class QLineEdit;

namespace Tarnwick {

class ColorLabel;
class DiskTable_Base;
class SimpleTableView;
class SimpleTableWidget;
class Table;

// A bench for a disk table: reads a window of rows (every n-th) with the read
// time, and writes the "Pick_Back3" column of those rows back with the write
// time and the file layer's I/O statistics. The disk table is given through
// `m_diskTable`.
class SimpleDiskTableWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    SimpleDiskTableWidget();

    std::shared_ptr<DiskTable_Base> m_diskTable;
    std::shared_ptr<Table> m_table;
    ColorLabel* m_rowCount = nullptr;
    ColorLabel* m_readTime = nullptr;
    ColorLabel* m_writeTime = nullptr;
    QLineEdit* m_leFirstRow = nullptr;
    QLineEdit* m_leVisibleRows = nullptr;
    QLineEdit* m_leRowSkip = nullptr;
    SimpleTableView* m_statsView = nullptr;
    SimpleTableWidget* m_tableWidget = nullptr;

public Q_SLOTS:
    void saveColumn();
    void loadTable();
    void picks_kill();
    void picks_copy();
};

}  // namespace Tarnwick
