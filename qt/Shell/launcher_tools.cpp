// The launcher's data-root dialog, sibling application start, cluster, GPU
// and network tests, UDP status, stand-alone comparison, velocity picker,
// residual statics and gravity projects.
#include "qt/Shell/cardovaneppwidget.h"

#include "data/Job/job_base.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/finishedjobs.h"
#include "qt/Shared/mergejobs.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shell/dataimportfunctions.h"
#include "qt/Shell/shelltools.h"

#include <QTabWidget>
#include <QTextBrowser>

#include <iostream>

namespace Tarnwick {

void CardovanePPWidget::velmora_data_paths()
{
    DataImportFunctions::velmora_data_paths();
    // The root may have changed.
    m_dataRootWritable = ShellTools::dataRoot_status(m_dataRootLabel);
}

void CardovanePPWidget::cardovane() { ShellTools::cardovane_start(this); }

// ---- cluster, GPU and network tests ------------------------------------------------

void CardovanePPWidget::test_gpu() { ShellTools::gpu_check(this); }

void CardovanePPWidget::test_mpi()
{
    std::cout << "CardovanePPWidget::test_mpi()" << std::endl;
    ShellTools::mpi_test_request("ProcessMPI_Test", false, &m_mpiTest, this);
}

void CardovanePPWidget::test_mpi2()
{
    std::cout << "CardovanePPWidget::test_mpi2()" << std::endl;
    ShellTools::mpi_test_request("ProcessMPI_Test2", true, &m_mpiTest, this);
}

void CardovanePPWidget::test_mpiSpeed()
{
    std::cout << "CardovanePPWidget::test_mpiSpeed()" << std::endl;
    ShellTools::mpi_test_request("ProcessMPI_TestSpeed", true, &m_mpiTest, this);
}

void CardovanePPWidget::test_slurm()
{
    std::cout << "CardovanePPWidget::test_slurm()" << std::endl;
    ShellTools::slurm_test("ProcessMPI_Test", false, &m_mpiTest);
}

void CardovanePPWidget::test_slurm2()
{
    std::cout << "CardovanePPWidget::test_slurm2()" << std::endl;
    ShellTools::slurm_test("ProcessMPI_Test2", true, &m_mpiTest);
}

void CardovanePPWidget::test_slurmSpeed()
{
    std::cout << "CardovanePPWidget::test_slurmSpeed()" << std::endl;
    ShellTools::slurm_test("ProcessMPI_TestSpeed", true, &m_mpiTest);
}

void CardovanePPWidget::halt() { ShellTools::halt(this); }

void CardovanePPWidget::handleTimer()
{
    if (!m_dataRootWritable) m_dataRootWritable = ShellTools::dataRoot_status(m_dataRootLabel);
    if (ShellTools::udp_status(m_portLabel, m_dropoutLabel) || m_portWarningShown) return;
    // The page that tells how to open the port, once in the window's life.
    m_portWarningShown = true;
    if (m_descriptionTabs && m_ipcDescription) m_descriptionTabs->setCurrentWidget(m_ipcDescription);
}

void CardovanePPWidget::ipc_ping(int64_t) {}
void CardovanePPWidget::ipc_mpi_test_ok()
{
    // The success of the test asked for, once; a success that no test of
    // this launcher waits for, or one whose request another has replaced in
    // the data root, says nothing.
    if (m_mpiTest.process.empty()) return;
    const bool current = ShellTools::mpi_test_current(m_mpiTest);
    m_mpiTest = ShellTools::MpiTest();
    if (current) ShellTools::mpi_test_ok(this);
}
void CardovanePPWidget::ipc_jobupdate(std::shared_ptr<DataStore> record)
{
    FinishedJobs::started_job_update(m_jobBox, this, record);
}
void CardovanePPWidget::ipc_jobfinished(std::shared_ptr<DataStore>) {}

// ---- stand-alone projects -----------------------------------------------------------

void CardovanePPWidget::residual_using_segy() { ShellTools::residual_using_segy(this); }
void CardovanePPWidget::residual_newViewer() { ShellTools::residual_newViewer(); }
void CardovanePPWidget::velpicker_new() { ShellTools::velpicker_new(this); }
void CardovanePPWidget::velpicker_existing() { ShellTools::velpicker_existing(this); }
void CardovanePPWidget::volume_compare_model() { ShellTools::volume_compare("Models"); }
void CardovanePPWidget::volume_compare_segy() { ShellTools::volume_compare("SEGY"); }
void CardovanePPWidget::existing_stack_comparison() { ShellTools::existing_stack_comparison(this, true); }
void CardovanePPWidget::new_stack_comparison() { ShellTools::new_stack_comparison(this); }

// ---- gravity projects -------------------------------------------------------------------

void CardovanePPWidget::ftg_new() { ShellTools::ftg_new(this); }
void CardovanePPWidget::ftg_open() { ShellTools::ftg_open(this); }

}  // namespace Tarnwick
