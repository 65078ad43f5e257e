#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <memory>
#include <string>
#include <vector>

class QPushButton;

namespace Tarnwick {

class SimpleTableWidget;
class Table;

// An ordered list of folders shown as the table "Disk": the size and free
// space of each folder's volume and, unless brief, the volume's device, type
// and name, the folder's permissions and its write check. The buttons add
// and remove folders, reload the table and time reads and writes.
class MultiPathSelectionWidget : public GroupBoxLayoutWidget {
    Q_OBJECT
public:
    MultiPathSelectionWidget(const QString& title, bool editable, bool brief);

    // Replaces the list and reloads; emits nothing.
    void setPaths(const std::vector<std::string>& paths);
    // The folders of the selected rows, in the selection model's order.
    std::vector<std::string> selectedPaths() const;
    // Why "Add" refuses the folder: it is one of the list, lies inside one
    // or holds one (links resolved); empty when it may be added.
    QString folderRefusal(const QString& folder) const;

    std::vector<std::string> m_paths;
    bool m_brief = false;
    std::shared_ptr<Table> m_table;
    int32_t m_colPath = -1;
    int32_t m_colTotal = -1;
    int32_t m_colFree = -1;
    int32_t m_colDevice = -1;
    int32_t m_colType = -1;
    int32_t m_colName = -1;
    int32_t m_colPermissions = -1;
    int32_t m_colStatus = -1;
    SimpleTableWidget* m_tableWidget = nullptr;
    QPushButton* m_btnAdd = nullptr;
    QPushButton* m_btnRemoveAll = nullptr;
    QPushButton* m_btnRemoveSelected = nullptr;

Q_SIGNALS:
    void changed();
    void check_file_system();

public Q_SLOTS:
    void reloadTable();
    void reload_table_speed_test();
    void addPath();
    void removeAllPaths();
    void removeSelectedPaths();

private:
    // A new "Disk" table with the columns of the form.
    void newTable();
    // Path, sizes and (full form) the volume columns, permissions and status.
    void fillRow(uint64_t row, const std::string& path);
    void show();
};

}  // namespace Tarnwick
