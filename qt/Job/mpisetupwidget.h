#pragma once

#include "data/Shared/dataroot.h"
#include "qt/Shared/boxlayoutwidget.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;

namespace Tarnwick {

class DataStore;
class FileSelectorWidget_Grid;
class GridLayoutWidget;

// What the two MPI set-up panels share: the options of a run of the cluster
// worker `Dovrik_MPI` through "mpirun" on this machine, a host list or a host
// file, the launch script generated from them into an editable list, and
// writing (and on request starting) that script. `IntelMPIWidget` and
// `OpenMPIWidget` are the two kinds; their differences are the flags below.
// The options live in the defaults child named after the panel's class.
class MPISetupWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    enum class Kind { Intel, OpenMPI };

    ~MPISetupWidget() override;

    // The script lines of the current options (the generation of
    // `check_status`, without its status texts and list).
    const std::vector<std::string>& script() const { return m_script; }

    std::string m_className;  // "IntelMPIWidget" or "OpenMPIWidget"
    Kind m_kind = Kind::OpenMPI;
    bool m_intelSyntax = false;  // else OpenMPI syntax
    bool m_batch = false;        // a Windows batch file, else a shell script
    std::shared_ptr<DataStore> m_options;
    DataRoot m_root;
    RootPath m_parameterFolder;
    std::string m_parameterValue;

    std::vector<std::string> m_script;
    bool m_edited = false;
    bool m_busy = false;

    // Found by the last generation.
    int32_t m_tpp = 0;
    int32_t m_ppn = 0;
    int32_t m_socketsPerNode = 0;
    int32_t m_processesPerSocket = 0;
    int32_t m_nodeCount = 0;
    int32_t m_totalProcesses = 0;
    std::string m_fabric;
    std::string m_mpiPath;
    std::string m_mpiLib;
    std::string m_mpiBin;
    bool m_mpiLibExists = false;
    bool m_mpiBinExists = false;

    QComboBox* m_combo_location = nullptr;
    QLabel* m_lbl_processes = nullptr;
    QLineEdit* m_le_processes = nullptr;
    QLabel* m_lbl_hosts = nullptr;
    QLineEdit* m_le_hosts = nullptr;
    FileSelectorWidget_Grid* m_fs_host_file = nullptr;
    QLabel* m_lbl_ppn = nullptr;
    QLineEdit* m_le_ppn = nullptr;  // Intel MPI only
    QLabel* m_lbl_sockets_per_node = nullptr;
    QLineEdit* m_le_sockets_per_node = nullptr;  // OpenMPI only
    QLabel* m_lbl_processes_per_socket = nullptr;
    QLineEdit* m_le_processes_per_socket = nullptr;  // OpenMPI only
    QLineEdit* m_le_tpp = nullptr;
    QLineEdit* m_le_libtorch_threads = nullptr;
    QLineEdit* m_le_lib_paths = nullptr;
    QLineEdit* m_le_options = nullptr;
    QLineEdit* m_le_fabric = nullptr;
    QLineEdit* m_le_debug = nullptr;  // Intel MPI only
    FileSelectorWidget_Grid* m_fs_mpi_folder = nullptr;  // record key "mpi_path"
    FileSelectorWidget_Grid* m_fs_velmora_path = nullptr;
    FileSelectorWidget_Grid* m_fs_mpi_path = nullptr;  // the script file
    QCheckBox* m_chk_path_command = nullptr;
    QCheckBox* m_chk_library_command = nullptr;
    QCheckBox* m_chk_include_default_options = nullptr;  // OpenMPI only
    QCheckBox* m_chk_run = nullptr;
    // Record key and line edit, "ExtraEntry0" to "ExtraEntry2".
    std::vector<std::pair<std::string, QLineEdit*>> m_extraEntries;
    QLabel* m_status = nullptr;
    QListWidget* m_list = nullptr;

public Q_SLOTS:
    void item_changed(QListWidgetItem* item);
    void load_list();
    void check_version();
    void handle_velmora_path();
    void check_status();
    // Writes the script (as generated, or as edited in the list), makes it
    // executable and on request starts it; a count that does not read or
    // lies outside its range is refused on its field first, and nothing is
    // written or started.
    void prep_mpi();

protected:
    // A root and a folder that name nothing and an empty text take the
    // process's data root, "<root>/MPI_JobFiles" and a new creation time
    // text, as the Slurm window forms them.
    MPISetupWidget(Kind kind, const DataRoot& root, const RootPath& parameterFolder,
                   const std::string& parameterValue, bool intelSyntax, bool batch);

private:
    enum class Stop { None, VelmoraPath, Executable };
    void build();
    void store_options();
    void set_visibility(int location);
    Stop generate(const std::string& sharedLibs);
    void add_location_summary(int location, std::vector<std::string>& hosts, std::string& hostFile);
    std::string host_argument(int location, const std::vector<std::string>& hosts, const std::string& hostFile);
    std::string comment(const std::string& text) const;
    // A path or value as one word of the script's shell (as it stands in a
    // batch file).
    std::string word(const std::string& text) const;
    // "name="value"": in a shell script the value's "$", "`", "\" and
    // quotes are escaped, so that the assignment runs nothing and the value
    // keeps the quoting of its words for the run line's eval.
    std::string assignment(const std::string& name, const std::string& value) const;
    void trace(const std::string& text) const;
};

}  // namespace Tarnwick
