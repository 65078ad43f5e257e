#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <memory>
#include <string>
#include <vector>

class QListWidget;

namespace Tarnwick {

class ColorLabel;
class Painter_CompositeWidget;
class Program_Merge;
class SimpleTableView;
class Table;

// Survey positions of an external file as a table and a map: SEG P1 files
// (fixed-column records; header lines and the 19 lines after each are
// listed, not parsed) and Texas RRC CSV files. A viewer: it writes nothing
// and does not use the merge it is given.
class Seg_PositionData_Widget : public BoxLayoutWidget {
    Q_OBJECT
public:
    explicit Seg_PositionData_Widget(const std::shared_ptr<Program_Merge>& merge);

    // The table "P1" of the lines (header lines go to the header list).
    void load_segp1_lines(const std::vector<std::string>& lines);
    // The table "P1" of the position lines; a line starting with "H" and the
    // 19 lines after it are header lines, appended to `headers`.
    static std::shared_ptr<Table> segp1_table(const std::vector<std::string>& lines,
                                              std::vector<const std::string*>& headers);
    // The table "RRC" of the lines (empty lines already dropped).
    void load_rrc_lines(const std::vector<std::string>& lines);

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Table> m_table;
    QListWidget* m_headerList = nullptr;
    SimpleTableView* m_tableView = nullptr;
    Painter_CompositeWidget* m_mapPlot = nullptr;
    ColorLabel* m_label1 = nullptr;
    ColorLabel* m_label2 = nullptr;

public Q_SLOTS:
    void read_segp1();
    void read_texas_rrc();
    void reload_plot();
};

}  // namespace Tarnwick
