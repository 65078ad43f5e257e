#pragma once

#include "data/Shared/dataroot.h"
#include "qt/Shared/oneboxatatime.h"

#include <QAction>
#include <QPoint>
#include <QSplitter>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QMenu;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTableWidgetItem;

Q_MOC_INCLUDE(<QTableWidget>)

namespace Tarnwick {

class ColorLabel;
class DataStore;
class JobMonitorWidget;
class ModelHistoryWidget;
class Painter_CompositeWidget;
class SimpleTableWidget;
class Table;

// An entry of the main window's per-merge menu: it remembers the title of
// the menu it was added to (empty for the window's own context menu).
class MergeAction : public QAction {
    Q_OBJECT
public:
    MergeAction(const QIcon& icon, const QString& text, QObject* parent, const QString& menuTitle)
        : QAction(icon, text, parent), m_menuTitle(menuTitle)
    {
    }

    QString m_menuTitle;
};

// The main application window (launch code "LCVelmora"): every merge of
// every data root in one table, the datasets and model history of the merge
// clicked, the job monitor, the project-creation and MPI menus, and the
// per-merge menu that opens a merge in its merge manager window (a process
// of its own). Upper part: controls and the merges table; lower part: tabs.
class BasicVelmoraAppWidget : public QSplitter {
    Q_OBJECT
public:
    BasicVelmoraAppWidget();
    ~BasicVelmoraAppWidget() override;

    // The display label of a "DatasetMethod" value ("Binary", "Hybrid", ...).
    static std::string dataset_method_list(const std::string& method);

    // Makes a row of the merges table the selected merge and fills the
    // dataset and history panels; a row that is not in the table does nothing.
    void select_merge_row(int row);
    // Fills the dataset panel for the selected merge.
    void create_dataset_table();
    // Starts the merge manager window (or another tool of one merge) of the
    // selected merge with "Merge_Name" and "VelmoraPath".
    void open_merge_manager(const std::string& launchCode);
    MergeAction* merge_action_add(const QIcon& icon, QMenu* menu, const QString& text);

    std::shared_ptr<Table> m_mergesTable;
    SimpleTableWidget* m_mergesTableWidget = nullptr;
    QMenu* m_contextMenu = nullptr;
    std::string m_selectedMerge;
    // The data root of each row of the merges table, as the list of roots
    // gave it when the table was filled.
    std::vector<DataRoot> m_rowRoots;
    DataRoot m_selectedPath;
    std::string m_selectedDatabase;
    std::shared_ptr<Table> m_datasetTable;
    SimpleTableWidget* m_datasetTableWidget = nullptr;
    ColorLabel* m_datasetLabel = nullptr;
    ModelHistoryWidget* m_historyWidget = nullptr;
    JobMonitorWidget* m_jobMonitor = nullptr;
    // The boxes of the failed jobs this window started, one at a time.
    OneBoxAtATime m_jobBox;
    Painter_CompositeWidget* m_tomoPlot = nullptr;
    QTabWidget* m_tabs = nullptr;
    QPushButton* m_dataPathsButton = nullptr;
    QPushButton* m_projectButton = nullptr;
    QPushButton* m_mpiButton = nullptr;
    QMenu* m_projectMenu = nullptr;
    QMenu* m_mpiMenu = nullptr;
    QTimer m_timer;
    // The row the timer selects next; -9999 for none.
    int m_pendingRow = -9999;

public Q_SLOTS:
    void math_speed();
    void restart_mpi();
    void test_mpi();
    void handle_timer();
    void context_menu(const QPoint& position);
    void handle_merge_menu();
    void selectPath();
    void velmora_data_paths();
    void reload();
    void segy_newViewer();
    void residual_newViewer();
    void global_basemap();
    void vel_comparison_viewer();
    void gravity();
    void upholes();
    void handleItemClicked(QTableWidgetItem* item);
    void merge_delete();
    void create_synthetic_3D();
    void create_synthetic_2D();
    void create_synthetic_reflection_3D();
    void check_zombie();
    void velpicker_new();
    void velpicker_existing();
    void new_stack_comparison();
    void existing_stack_comparison();
    void window_layout_standard();
    void window_layout_new();
    // Fills the table widget with the seismic merges that have a moveout
    // trend (whole-row multi-selection) and returns the table shown.
    std::shared_ptr<Table> add_velmora_merge_table(QTableWidget* tableWidget);
    void residual_using_segy();
    void new_import_just_geom();
    void new_import_cardovane_merge();
    void new_import_cardovane_picks();
    void new_import_cardovane_seismic();
    void new_import_segy();
    void new_import_segy_wizard();
    void new_import_gli3d();
    void new_import_multiple_gli3d();
    void new_import_binary_picks();
    void new_merge_any();
    void new_merge_picks();
    void new_merge_seismic();
    void ipc_ping(int64_t pingCount);
    void ipc_handle_message();
    void ipc_jobupdate(std::shared_ptr<DataStore> ds);
    void ipc_datasetsCreated();
    void ipc_mergeCreated(const std::string& merge, const std::string& path);
};

}  // namespace Tarnwick
