#pragma once

#include "data/Shared/rootpath.h"
#include "qt/Shared/boxlayoutwidget.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QFileSystemWatcher;
class QListWidget;

namespace Tarnwick {

class SimpleTableWidget;
class Table;

// The status of jobs run outside the local job processes (on a cluster),
// one row per status file of "<root>/Jobs": a text file whose name ends with
// "csv" holding "key,value" lines. The table follows the folder and the
// listed files through a watcher; "Clear all status files" deletes them.
class MPIWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    Q_INVOKABLE MPIWidget();
    ~MPIWidget() override;

    // A file larger than this is no status file (those hold a few short
    // lines) and gives no row.
    static constexpr int64_t kMaxStatusBytes = 1 << 20;

    RootPath m_folder;
    std::shared_ptr<Table> m_table;
    // The cells of the rows the table widget shows, in order.
    std::vector<std::vector<std::string>> m_shownRows;
    SimpleTableWidget* m_tableWidget = nullptr;
    QListWidget* m_list = nullptr;
    QFileSystemWatcher* m_watcher = nullptr;

public Q_SLOTS:
    void handlePathChanged(const QString& path);
    void handleFileChanged(const QString& path);
    void clearAll();
    void refresh();

private:
    // The ten cells of the file's row; false when it gives none.
    bool read_status(const RootPath& path, std::vector<std::string>& cells);
};

}  // namespace Tarnwick
