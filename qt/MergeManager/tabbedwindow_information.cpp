#include "qt/MergeManager/tabbedwindow.h"

// Surface-wave models, profile collections, the project grid, ASCII import and database editors,
// polygon edits, the QC start and the information, notes and connection panels of the merge
// manager window.

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "qt/Database/asciiimportwidget.h"
#include "qt/Database/sqlitewidget.h"
#include "qt/Database/sqlitewidgetdialog.h"
#include "qt/MergeManager/mergeforms.h"
#include "qt/Shared/widgetdialog.h"

#include <iostream>
#include <utility>
#include <vector>

namespace Tarnwick {

namespace {

RootPath asciiDatabase(Program_Merge& merge)
{
    return merge.m_mergeFolder.child("asciiImport.db");
}

}  // namespace

// ---- project database tools ------------------------------------------------------------

void TabbedWindow::database_OpenSQLiteEditor()
{
    std::vector<std::pair<std::string, std::string>> recorded;
    if (SqliteWidgetDialog::showDialog(*m_merge, recorded, asciiDatabase(*m_merge), this))
        Q_EMIT m_merge->signal_database_modified();
}

void TabbedWindow::database_ImportAsciiFile()
{
    auto* panel = new ASCIIImportWidget(m_merge, nullptr);
    WidgetDialog dialog(this, "Import ASCII data", panel, true);
    dialog.exec();
    // Either button: the panel saves what it filled as it goes.
    Q_EMIT m_merge->signal_database_modified();
}

void TabbedWindow::database_AsciiImport()
{
    auto* editor = new SqliteWidget(asciiDatabase(*m_merge), "", true);
    WidgetDialog dialog(this, "SQLite database editor", editor, true);
    dialog.exec();
}

// ---- project grid -------------------------------------------------------------------------

void TabbedWindow::database_ImportGrid() { MergeForms::grid_import_csv(this, m_merge); }
void TabbedWindow::database_ImportGridBinAngle() { MergeForms::grid_bin_angle(this, m_merge); }
void TabbedWindow::database_ImportGridAutofit() { MergeForms::grid_autofit(this, m_merge); }

// ---- polygon edits ------------------------------------------------------------------------

void TabbedWindow::polygon_set_value(bool outside, const QString& title)
{
    MergeForms::polygon_set_value(this, m_merge, outside, title);
}

void TabbedWindow::polygon_interpolate(bool inside, const QString& title)
{
    MergeForms::polygon_interpolate(this, m_merge, inside, title);
}

void TabbedWindow::polygon_smooth(bool inside, const QString& title)
{
    MergeForms::polygon_smooth(this, m_merge, inside, title);
}

void TabbedWindow::polygon_SetConstantInside() { polygon_set_value(false, "Set value inside polygon"); }
void TabbedWindow::polygon_SetConstantOutside() { polygon_set_value(true, "Set value outside polygon"); }
void TabbedWindow::polygon_InterpolateInside() { polygon_interpolate(true, "Interpolate inside polygon"); }
void TabbedWindow::polygon_InterpolateOutside() { polygon_interpolate(false, "Extrapolate outside polygon"); }
void TabbedWindow::polygon_SmoothInside() { polygon_smooth(true, "Smooth inside polygon"); }
void TabbedWindow::polygon_SmoothOutside() { polygon_smooth(false, "Smooth outside polygon"); }

// ---- batch starts ---------------------------------------------------------------------------

void TabbedWindow::qc_compute_amplitudes() { MergeForms::qc_compute_amplitudes(this, m_merge); }
void TabbedWindow::swi_new_model() { MergeForms::swi_new_model(this, m_merge); }
void TabbedWindow::swi_new_model_cmp() { MergeForms::swi_new_model_cmp(this, m_merge); }
void TabbedWindow::profiles_new() { MergeForms::profiles_new(this, m_merge); }
void TabbedWindow::profiles_new_import_grid() { MergeForms::profiles_new_import_grid(this, m_merge); }

void TabbedWindow::profiles_new_empty()
{
    const std::string name = MergeForms::profiles_new_empty(this, m_merge);
    if (name.empty()) return;
    auto record = std::make_shared<DataStore>();
    record->value_set("ProfileCollectionName", name);
    add_profile(record);
    reload_menus();
}

}  // namespace Tarnwick
