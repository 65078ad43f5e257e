// The picking window's stream, with its digital group forming and grouping
// options, run over the whole merge: on this computer as the batch job
// "ExecuteFlow_Shot", or as the parameter file "dovrik_mpi.data" of the data
// root for the MPI worker, followed for Slurm by the job set-up panel. The
// window checks only the grouping count, which it takes as typed; the job
// limits the rest of what it reads.
#include "qt/Refraction/refractionseismicwidget.h"

#include "data/Job/joboptions.h"
#include "data/Gather/stream.h"
#include "data/Job/executeflow_shot.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Graphics/gatherwidgets.h"
#include "qt/Job/slurmjobprepwidget.h"
#include "qt/Shell/shelltools.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"
#include "qt/Stream/streameditorwidget.h"
#include "qt/Stream/streamitemsequence_ui.h"

#include <QComboBox>
#include <QLineEdit>
#include <QVBoxLayout>

namespace Tarnwick {

namespace {

enum BatchKind { Local = 0, Mpi = 1, Slurm = 2 };

}  // namespace

std::shared_ptr<DataStore> RefractionSeismicWidget::batchRecord(int kind)
{
    // The grouping count, the group forming options and the stream panels'
    // numbers are taken as typed, or refused on their field before the
    // dialog opens.
    if (!m_merge || !fieldsAccepted(m_groupWidget->m_countEdit) || !fieldsAccepted(m_dafWidget) ||
        !m_streamEditor->m_sequence->panelsAccepted())
        return nullptr;
    std::shared_ptr<StreamItemSequence> sequence = m_streamEditor->buildSequence();
    const bool gpu = sequence && sequence->reset();

    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    if (gpu) {
        ColorLabel* note = panel->addColorLabel(QString(), 0, Qt::AlignCenter);
        label_setText_red(note, kind == Local ? QStringLiteral("Note, the batch process will use all available GPUs")
                                              : QStringLiteral("The batch process will use all available GPUs"));
    }
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
    int row = 0;
    QLineEdit* threads = nullptr;
    if (!gpu && kind != Slurm)
        threads = grid->addLabeledLineEdit(kind == Local ? QStringLiteral("Thread count")
                                                         : QStringLiteral("Thread count per worker node"),
                                           kind == Local ? QStringLiteral("8") : QStringLiteral("4"), row++);
    // The job takes its workers and its step as whole numbers within these
    // ends; the cluster's worker nodes are sized by their own machines.
    if (threads)
        checkCountOnAccept(threads, kind == Local ? QStringLiteral("Thread count") : QStringLiteral("Thread count per worker node"),
                           1, kind == Local ? ExecuteFlow_Shot::kMaxThreads : 4096);
    QLineEdit* decimation = grid->addLabeledLineEdit(QStringLiteral("Decimation"), QStringLiteral("1"), row++);
    checkOptionOnAccept(decimation, QStringLiteral("Decimation"), ExecuteFlow_Shot::declaredOptions(), "leDec");
    const std::string planeName = kind == Local ? m_order : m_merge->gather_order();
    ComboStringList* polygon = nullptr;
    if (m_merge->polygon_valid()) {
        polygon = grid->addLabeledComboStringListItems(
            QString::fromStdString(planeName + " polygon limits"), row++,
            {QStringLiteral("Do not use polygon"), QStringLiteral("Require inside polygon"),
             QStringLiteral("Require outside polygon")});
    } else {
        grid->addLabel(QStringLiteral("Polygon not defined"), row++, 1, Qt::AlignLeft | Qt::AlignVCenter);
    }
    panel->addStretch(10);

    WidgetDialog dialog(this, QStringLiteral("Run batch job"), panel);
    dialog.exec();
    if (!dialog.m_accepted) return nullptr;

    auto record = std::make_shared<DataStore>();
    auto stream = std::make_shared<Buffer>(1000);
    m_streamEditor->m_sequence->serialize_STL(stream);
    record->buffer_set("Stream", stream);
    record->value_set(Hdr::ThreadCount, threads ? threads->text().toStdString() : std::string("1"));
    record->value_set("leDec", decimation->text().toStdString());
    record->value_set_int("cmb_poly", polygon ? polygon->currentIndex() : 0);
    record->value_set("Plane", m_order);
    record->value_set(Hdr::Merge_Name, m_merge->mergeName());
    record->value_set("VelmoraPath", m_merge->projectPath());
    record->value_set_bool("use_gpu", gpu);
    if (kind == Local) {
        record->value_set(Hdr::ClassName, "ExecuteFlow_Shot");
    } else {
        record->value_set(Hdr::ProcessMPI, Hdr::ProcessMPI_Flow);
        record->value_set(Hdr::JobCreationDate, timestamp_string());
    }
    // A count the grouping does not use is stored as the panel reads it.
    QLineEdit* count = m_groupWidget->m_countEdit;
    record->value_set_int(Hdr::GatherGrouping_Count,
                          static_cast<int>(m_groupWidget->method() == GatherGroupingWidget::TraceCount
                                               ? acceptedCount(count)
                                               : previewCount(count, GatherGroupingWidget::kCountDefault)));
    record->value_set_int(Hdr::GatherGrouping_Method, m_groupWidget->m_methodCombo->currentIndex());
    record->value_set(Hdr::GatherGrouping_Table, m_groupWidget->tableName().toStdString());
    record->value_set(Hdr::GatherGrouping_Column, m_groupWidget->columnName().toStdString());
    m_dafWidget->readOptions(record);
    return record;
}

bool RefractionSeismicWidget::saveMpiRecord(const std::shared_ptr<DataStore>& record)
{
    return VelmoraFileSystem::instance().dataStore_save(ShellTools::mpi_record_path(), record);
}

void RefractionSeismicWidget::launchBatch()
{
    if (std::shared_ptr<DataStore> record = batchRecord(Local)) Tools_Qt::launchSingleCPU(record);
}

void RefractionSeismicWidget::launchBatch_MPI()
{
    // This program starts no MPI worker: the user learns where the job lies
    // for one started by hand.
    if (std::shared_ptr<DataStore> record = batchRecord(Mpi))
        ShellTools::mpi_tell_not_available(QStringLiteral("the batch job's parameters"), saveMpiRecord(record), this);
}

void RefractionSeismicWidget::launchBatch_Slurm()
{
    std::shared_ptr<DataStore> record = batchRecord(Slurm);
    if (!record) return;
    // The Slurm job copies the parameter file: without it, it would run an
    // earlier job.
    if (!saveLanded(this, QStringLiteral("Cluster job not written"), QStringLiteral("cluster job record"),
                    ShellTools::mpi_record_path(), saveMpiRecord(record)))
        return;
    auto* slurm = new SlurmJobPrepWidget(m_merge->mergeName() + "_FLOW_");
    WidgetDialog dialog(this, QStringLiteral("Slurm options"), slurm);
    dialog.exec();
    if (dialog.m_accepted) slurm->prep_slurm();
}

}  // namespace Tarnwick
