#pragma once

#include "data/Shared/rootpath.h"
#include "qt/Shared/boxlayoutwidget.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tarnwick {

class ComboStringList;
class MultiPathSelectionWidget;
class SimpleTableWidget;
class Table;

// The list of data roots and the main one (which also receives the scratch
// folders), with the disk checks of every root and a read/write speed check.
// Nothing is stored until `accept_changes()`.
class VelmoraDataPathWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    VelmoraDataPathWidget();

    // Stores the list (defaults "VelmoraPathList" and the setting
    // VELMORA_DATA_PATH_LIST) and the main root (the setting
    // VELMORA_DATA_PATH, and the process's data root with "Path" when the
    // folder exists).
    void accept_changes();

    // MB/sec of `passes` passes of `bytes` bytes in `totalMs` milliseconds,
    // truncated after adding 0.9; a total of 0 ms counts as 1.
    static int64_t rate(int64_t bytes, int passes, int64_t totalMs);
    // Creates a new, empty test file in the folder: "speed_test.buffer", or
    // the first free "speed_test_<n>.buffer" when that name is taken. A path
    // that names nothing when none could be made.
    static RootPath speed_file_create(const RootPath& folder);

    MultiPathSelectionWidget* m_pathWidget = nullptr;
    ComboStringList* m_mainPath = nullptr;
    SimpleTableWidget* m_speedTableWidget = nullptr;
    std::shared_ptr<Table> m_speedTable;
    // The bytes of one pass of the speed check; five passes each way.
    int64_t m_speedBytes = 100000000;

Q_SIGNALS:
    void changed();

public Q_SLOTS:
    void handle_path_widget();
    void checkfs();
    void check_speed();
};

}  // namespace Tarnwick
