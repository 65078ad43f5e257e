// The launcher's data-root dialog, sibling application start, cluster, GPU
// and network tests, UDP status, stand-alone comparison, velocity picker,
// residual statics and gravity projects.
#include "qt/Shell/cardovaneppwidget.h"

#include "data/Shared/datastore.h"

namespace Tarnwick {

void CardovanePPWidget::velmora_data_paths() {}

void CardovanePPWidget::cardovane() {}

void CardovanePPWidget::test_gpu() {}
void CardovanePPWidget::test_mpi() {}
void CardovanePPWidget::test_mpi2() {}
void CardovanePPWidget::test_mpiSpeed() {}
void CardovanePPWidget::test_slurm() {}
void CardovanePPWidget::test_slurm2() {}
void CardovanePPWidget::test_slurmSpeed() {}
void CardovanePPWidget::halt() {}
void CardovanePPWidget::handleTimer() {}
void CardovanePPWidget::ipc_ping(int64_t) {}
void CardovanePPWidget::ipc_mpi_test_ok() {}
void CardovanePPWidget::ipc_jobupdate(std::shared_ptr<DataStore>) {}
void CardovanePPWidget::ipc_jobfinished(std::shared_ptr<DataStore>) {}

void CardovanePPWidget::residual_using_segy() {}
void CardovanePPWidget::residual_newViewer() {}
void CardovanePPWidget::velpicker_new() {}
void CardovanePPWidget::velpicker_existing() {}
void CardovanePPWidget::volume_compare_model() {}
void CardovanePPWidget::volume_compare_segy() {}
void CardovanePPWidget::existing_stack_comparison() {}
void CardovanePPWidget::new_stack_comparison() {}

void CardovanePPWidget::ftg_new() {}
void CardovanePPWidget::ftg_open() {}

}  // namespace Tarnwick
