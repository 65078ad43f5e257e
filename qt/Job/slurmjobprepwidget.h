#pragma once

#include "data/Shared/dataroot.h"

#include <QSplitter>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;

namespace Tarnwick {

class DataStore;
class FileSelectorWidget_Grid;
class GridLayoutWidget;
class RadioBox;

// One extra "#SBATCH --<name>=<value>" line the user may add: an "Include"
// check box and the option's name and value, kept in the child record of the
// options named after the row ("sbatch_extra_<n>") under "Check", "Key" and
// "Value".
class SbatchExtraRow {
public:
    // Builds the three controls in `row` of the grid (columns 0 to 2).
    SbatchExtraRow(int number, GridLayoutWidget* grid, int row);

    // The line's name and value when it is to be written: ticked, and both
    // texts non-empty.
    bool included(std::string& name, std::string& value) const;
    void load(const std::shared_ptr<DataStore>& options);
    void save(const std::shared_ptr<DataStore>& options) const;

    std::string m_name;
    QCheckBox* m_chk_include = nullptr;
    QLineEdit* m_le_key = nullptr;
    QLineEdit* m_le_value = nullptr;
};

// The preparation of a Slurm run of the MPI worker `Dovrik_MPI` for one job.
// The job's parameter file is "dovrik_mpi.data" of the process's data root:
// saved there by the caller, or, given `job`, saved from it by "Prepare". The
// window collects the Slurm and environment options (the defaults child
// "slurm"), lists what is wrong with them or previews the batch script.
// Opening and cancelling write nothing; `prep_slurm` stores the options,
// copies the parameter file to "<root>/MPI_JobFiles/<creation time>" (an
// existing copy is kept) and writes the script at the chosen path. Nothing is
// submitted.
class SlurmJobPrepWidget : public QSplitter {
    Q_OBJECT
public:
    explicit SlurmJobPrepWidget(const std::string& jobName, std::shared_ptr<DataStore> job = nullptr);
    ~SlurmJobPrepWidget() override;

    // "dddd_MMMM_d_yyyy_hh_mm_ss_zzz" (C locale) of the local time now, never
    // the same twice in the process: a moment at or before the last one given
    // is moved to 1 ms after it. Every cluster panel names its parameter file
    // so.
    static std::string creationTimeText();
    // A file in a folder of the user's own on the cluster (the log folder,
    // the MPI installation), outside every data root: a path a script names
    // as text, never one below a data root (those are RootPath).
    static std::string inUserFolder(const std::string& folder, const std::string& name);
    // Milliseconds since the epoch from `clock` from now on (null: the
    // system's clock); the last moment given is forgotten.
    static void setClockForTest(std::function<int64_t()> clock);

    // Rebuilds the script lines from the controls and answers them.
    const std::vector<std::string>& build_script();
    // What the status list names as wrong with the options, in its order;
    // `withWarnings` adds what is only a hint (a job folder of that name).
    QStringList issues(bool withWarnings) const;
    // Why the script cannot be made from the options (each fault on a line,
    // and what to do); empty when it can. OK and "Prepare" refuse while it
    // is not empty.
    QString scriptRefusal() const;
    // "#SBATCH --<name>=<value>".
    void add_sbatch_line(const std::string& name, const std::string& value);
    // Saves `m_job` (when given) and copies the parameter file into
    // `m_parameterFolder`; a failure is told.
    bool copyJob();

    std::shared_ptr<DataStore> m_options;
    // The job "Prepare" saves as the parameter file; null: the caller saved it.
    std::shared_ptr<DataStore> m_job;
    // "<process's data root>/dovrik_mpi.data".
    RootPath m_jobSource;
    // The process's data root, where `m_jobSource` lies.
    DataRoot m_processRoot;
    // The data root the job runs in, as the user chose it (or the process's).
    DataRoot m_root;
    std::string m_creationTime;
    // "<m_root>/MPI_JobFiles" and the parameter file in it.
    RootPath m_parameterFolder;
    RootPath m_parameterFile;

    RadioBox* m_rb_executable = nullptr;
    QLineEdit* m_le_job_name = nullptr;
    QLineEdit* m_le_node_count = nullptr;
    QLineEdit* m_le_ppn = nullptr;
    QLineEdit* m_le_tpp = nullptr;
    QLineEdit* m_le_sbatch_acct = nullptr;
    QLineEdit* m_le_partition = nullptr;
    QLineEdit* m_le_priority = nullptr;
    QLineEdit* m_le_lib_paths = nullptr;
    QLineEdit* m_le_libtorch_threads = nullptr;
    QLineEdit* m_le_options = nullptr;
    QCheckBox* m_chk_sbatch = nullptr;
    QCheckBox* m_chk_include_np = nullptr;
    FileSelectorWidget_Grid* m_fs_job_log_path = nullptr;
    FileSelectorWidget_Grid* m_fs_velmora_path = nullptr;
    FileSelectorWidget_Grid* m_fs_mpi_path = nullptr;
    FileSelectorWidget_Grid* m_fs_job_file = nullptr;
    // Keys "ExtraLine0" to "ExtraLine2".
    std::vector<QLineEdit*> m_extraLines;
    std::vector<std::unique_ptr<SbatchExtraRow>> m_extraRows;

    std::vector<std::string> m_script;
    QLabel* m_status = nullptr;
    QListWidget* m_statusList = nullptr;

public Q_SLOTS:
    void check_status();
    // Whether the job was copied and the script written; each failure is told.
    bool prep_slurm();
    void handle_text_edit(const QString& text);
};

}  // namespace Tarnwick
