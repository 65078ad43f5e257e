// The main window's merge deletion and scratch clean-up, data roots, cluster
// restart and test, speed test, tool starts and window layouts, and the
// stand-alone comparison, velocity picker and residual statics projects.
#include "qt/Shell/basicvelmoraappwidget.h"

#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "qt/Shell/dataimportfunctions.h"
#include "qt/Shell/shelltools.h"
#include "qt/Synthetic/syntheticdialogs.h"

#include <iostream>

namespace Tarnwick {

void BasicVelmoraAppWidget::merge_delete()
{
    if (ShellTools::merge_delete(this, m_selectedPath, m_selectedMerge)) reload();
}

void BasicVelmoraAppWidget::check_zombie() { ShellTools::check_zombie(this); }

void BasicVelmoraAppWidget::selectPath()
{
    if (ShellTools::select_path()) reload();
}

void BasicVelmoraAppWidget::velmora_data_paths()
{
    std::cout << "BasicVelmoraAppWidget::velmora_data_paths() " << std::endl;
    DataImportFunctions::velmora_data_paths();
    reload();
}

void BasicVelmoraAppWidget::restart_mpi()
{
    std::cout << "BasicVelmoraAppWidget::restart_mpi()" << std::endl;
    ShellTools::mpi_restart(this);
}

void BasicVelmoraAppWidget::test_mpi()
{
    std::cout << "BasicVelmoraAppWidget::test_mpi()" << std::endl;
    ShellTools::mpi_test_request("ProcessMPI_Test", false, nullptr, this);
}

void BasicVelmoraAppWidget::math_speed() { ShellTools::math_speed(this); }

void BasicVelmoraAppWidget::segy_newViewer() { ShellTools::tool_start(Hdr::LCSegyMapEditor); }
void BasicVelmoraAppWidget::global_basemap() { ShellTools::tool_start(Hdr::LCGlobalBasemap); }
void BasicVelmoraAppWidget::vel_comparison_viewer() { ShellTools::tool_start(Hdr::LCVelocityCompareWidget); }
// The project is chosen as in the launcher's "Open an existing FTG project".
void BasicVelmoraAppWidget::gravity() { ShellTools::ftg_open(this); }
void BasicVelmoraAppWidget::upholes() { ShellTools::tool_start(Hdr::LCUpholeProjectWidget); }
void BasicVelmoraAppWidget::create_synthetic_3D() { Tools_Qt::create_synthetic_3D(nullptr, 0); }
void BasicVelmoraAppWidget::create_synthetic_2D() { Tools_Qt::create_synthetic_2D(); }
void BasicVelmoraAppWidget::create_synthetic_reflection_3D() { Tools_Qt::create_synthetic_reflection_3D(); }
void BasicVelmoraAppWidget::window_layout_standard() { ShellTools::window_layout_set(this, "WindowLayoutStandard"); }
void BasicVelmoraAppWidget::window_layout_new() { ShellTools::window_layout_set(this, "WindowLayoutNew"); }

void BasicVelmoraAppWidget::residual_newViewer() { ShellTools::residual_newViewer(); }
void BasicVelmoraAppWidget::residual_using_segy() { ShellTools::residual_using_segy(this); }
// The fields start empty: no example paths of a test machine.
void BasicVelmoraAppWidget::velpicker_new() { ShellTools::velpicker_new(this); }
void BasicVelmoraAppWidget::velpicker_existing() { ShellTools::velpicker_existing(this); }
void BasicVelmoraAppWidget::new_stack_comparison() { ShellTools::new_stack_comparison(this); }
// No message when OK is pressed without a row.
void BasicVelmoraAppWidget::existing_stack_comparison() { ShellTools::existing_stack_comparison(this, false); }

}  // namespace Tarnwick
