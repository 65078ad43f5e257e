#pragma once

#include "qt/Shared/oneboxatatime.h"
#include "qt/Shell/shelltools.h"

#include <QMap>
#include <QString>
#include <QTimer>
#include <QTabWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QListWidget;
class QListWidgetItem;
class QTextBrowser;
class QToolBox;

Q_MOC_INCLUDE(<QListWidget>)

namespace Tarnwick {

class ColorLabel;
class DataStore;

// The launcher: the window a process started without arguments shows. Its
// tool box lists the system's tools; a click starts the tool, nearly always
// as a process of its own given the tool's launch code, and resting the
// mouse on an item describes it. A status row tells whether UDP messaging
// works, and a red line under it whether the data root cannot be written;
// a second tab shows the change log. A batch job that this process started
// (its dialogs run here) and that ends "Failed" is told in the box "Job
// failed" with its reasons, read from the job's summary file in the data
// root when it holds them. "MPI OK" is told once for an MPI test that this
// launcher asked for, while the data root still holds that request: any
// process may announce a test's success.
class CardovanePPWidget : public QTabWidget {
    Q_OBJECT
public:
    CardovanePPWidget();

    // One list per tool-box page, in the order made.
    std::vector<QListWidget*> m_lists;
    // Item text -> the list holding it.
    QMap<QString, QListWidget*> m_itemMap;
    QToolBox* m_toolBox = nullptr;
    ColorLabel* m_portLabel = nullptr;
    ColorLabel* m_dropoutLabel = nullptr;
    // Shown only while the data root cannot be written.
    ColorLabel* m_dataRootLabel = nullptr;
    // False until the data root has been found writable: looked at again
    // every second until then.
    bool m_dataRootWritable = false;
    QTabWidget* m_descriptionTabs = nullptr;
    QTextBrowser* m_itemDescription = nullptr;
    QTextBrowser* m_ipcDescription = nullptr;
    bool m_portWarningShown = false;
    QTimer m_timer;
    // The failed-job boxes, one at a time.
    OneBoxAtATime m_jobBox;
    // The MPI test asked for and not yet heard of; empty when none.
    ShellTools::MpiTest m_mpiTest;

public Q_SLOTS:
    void cardovane_tomo_export();
    void velmora_data_paths();
    void handle_item_clicked(QListWidgetItem* item);
    void handle_item_entered(QListWidgetItem* item);
    void create_synthetic_3D();
    void create_synthetic_3D_V0kZ();
    void create_synthetic_2D();
    void create_synthetic_reflection_3D();
    void residual_using_segy();
    void residual_newViewer();
    void velpicker_new();
    void velpicker_existing();
    void test_gpu();
    void test_mpi();
    void test_mpi2();
    void test_mpiSpeed();
    void test_slurm();
    void test_slurm2();
    void test_slurmSpeed();
    void cardovanetomo();
    void cardovane();
    void velmora();
    void oxlark();
    void depth_builder();
    void upholes();
    void well_collection();
    void ftg_new();
    void ftg_open();
    void global_map();
    void volume_compare_model();
    void volume_compare_segy();
    void existing_stack_comparison();
    void new_stack_comparison();
    void stack_viewer();
    void seismic_view();
    void train_velmora_segmentation();
    void train_cardovane_segmentation();
    void elastic2d();
    void picker_cardovane();
    void picker_segy();
    void halt();
    void handleTimer();
    void ipc_ping(int64_t pingCount);
    void ipc_mpi_test_ok();
    // The last status of a job this process started on this host (matched on
    // its process id and class name) tells its failure; any other message
    // is ignored.
    void ipc_jobupdate(std::shared_ptr<DataStore> ds);
    void ipc_jobfinished(std::shared_ptr<DataStore> ds);

private:
    // A list for a new tool-box page holding the items, its minimum height
    // 22 pixels per item plus the margin.
    QListWidget* list_make(const QStringList& items, int margin);
    // The plain tool start: an empty record and the launch code; a process
    // that does not start gives one line on standard output.
    void tool_start(const char* launchCode);
};

}  // namespace Tarnwick
