#include "qt/Job/slurmjobprepwidget.h"

#include "data/Shared/datastore.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/fileselectorwidget.h"

#include <QDateTime>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QVBoxLayout>

namespace Tarnwick {

SlurmJobPrepWidget::SlurmJobPrepWidget(const std::string& jobName) : QSplitter(Qt::Horizontal)
{
    setStyleSheet("QSplitter::handle{background: teal;}");
    VelmoraAppData& appData = VelmoraAppData::instance();
    m_options = appData.defaults_get()->tree_get("slurm");
    m_root = appData.velmoraPath();
    m_parameterFolder = m_root + "/MPI_JobFiles";
    VelmoraFileSystem::instance().dir_create(m_parameterFolder);
    m_creationTime = QLocale::c()
                         .toString(QDateTime::currentDateTime(), QStringLiteral("dddd_MMMM_d_yyyy_hh_mm_ss_zzz"))
                         .toStdString();
    m_parameterFile = m_parameterFolder + "/" + m_creationTime;
    // QFile::copy keeps an existing target; a failed copy is not reported.
    const QString target = QString::fromStdString(m_parameterFile);
    if (!QFile::exists(target)) QFile::copy(QString::fromStdString(m_root + "/dovrik_mpi.data"), target);

    auto* left = new BoxLayoutWidget(new QVBoxLayout(), 0, 0);
    GridLayoutWidget* grid = left->addGridLayoutWidget(0, 3, 3);
    m_le_job_name = grid->addLabeledLineEdit(QStringLiteral("Job name  (#SBATCH --job-name)"),
                                             QString::fromStdString(jobName), 0);
    m_fs_job_file = new FileSelectorWidget_Grid(grid, 1, QStringLiteral("Slurm job file name"), true);
    m_fs_job_file->setParent(grid);
    m_fs_job_file->m_openFile = false;
    m_fs_job_file->m_lePath->setText(QString::fromStdString(m_options->value_get("m_fs_job_file", "")));
    left->addStretch(10);
    addWidget(left);
    setMinimumWidth(650);
}

SlurmJobPrepWidget::~SlurmJobPrepWidget() = default;

std::vector<std::string> SlurmJobPrepWidget::build_script()
{
    // A line break in the name would start a line of its own in the script.
    std::string name;
    for (const char c : m_le_job_name->text().toStdString())
        if (static_cast<unsigned char>(c) >= 32 && c != 127) name += c;
    // Paths are single words of the shell, whatever they hold.
    const std::string root = shell_quote(m_root);
    const std::string parameters = shell_quote(m_parameterFile);
    return {"#!/bin/bash",
            "#SBATCH --job-name=" + name,
            "export VELMORA_DATA_PATH=" + root,
            "export DOVRIK_MPI_FILE=" + parameters,
            "srun Dovrik_MPI " + parameters};
}

void SlurmJobPrepWidget::prep_slurm()
{
    const std::string script = m_fs_job_file->text().toStdString();
    m_options->value_set("m_le_job_name", m_le_job_name->text().toStdString());
    m_options->value_set("m_fs_job_file", script);
    VelmoraAppData::instance().defaults_save();
    VelmoraFileSystem::instance().text_save(script, build_script());
    AskUser::instance().message(this, QStringLiteral("Slurm"),
                                QStringLiteral("Run the following command from a terminal:\nrjs ") +
                                    QString::fromStdString(script) + QStringLiteral(" &"));
}

}  // namespace Tarnwick
