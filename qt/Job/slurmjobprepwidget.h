#pragma once

#include <QSplitter>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class QLineEdit;

namespace Tarnwick {

class DataStore;
class FileSelectorWidget_Grid;

// The preparation of a Slurm run of the MPI worker `Dovrik_MPI` for one job.
// On construction the job's parameter file, "dovrik_mpi.data" of the data
// root (saved there by the caller), is copied to "<root>/MPI_JobFiles/
// <creation time>" (an existing file is kept); `prep_slurm` writes the batch
// script at the chosen path. Nothing is submitted. This holds the job name,
// the script file and the script's core lines; the full option set of the
// cluster set-up joins it here.
class SlurmJobPrepWidget : public QSplitter {
    Q_OBJECT
public:
    explicit SlurmJobPrepWidget(const std::string& jobName);
    ~SlurmJobPrepWidget() override;

    // The script lines of the current options.
    std::vector<std::string> build_script();

    std::shared_ptr<DataStore> m_options;
    std::string m_root;
    // "dddd_MMMM_d_yyyy_hh_mm_ss_zzz" of the construction time.
    std::string m_creationTime;
    std::string m_parameterFolder;
    std::string m_parameterFile;
    QLineEdit* m_le_job_name = nullptr;
    FileSelectorWidget_Grid* m_fs_job_file = nullptr;

public Q_SLOTS:
    void prep_slurm();
};

}  // namespace Tarnwick
