#pragma once

#include <QString>

#include <memory>
#include <string>

class QWidget;

namespace Tarnwick {

class Program_Merge;

// The option forms behind the merge manager window's geometry, grid,
// profile, surface-wave and QC actions. Each takes the window (the parent of
// its dialogs) and the window's merge, runs its modal form and does the work
// in this process or starts its batch job; Cancel changes nothing.
// Refusals are critical message boxes titled after the action.
namespace MergeForms {

// A critical message box with one OK button.
void critical(QWidget* parent, const QString& title, const QString& text);

// ---- polygon edits of a geometry column ------------------------------------------
void polygon_set_value(QWidget* parent, const std::shared_ptr<Program_Merge>& merge, bool outside,
                       const QString& title);
void polygon_interpolate(QWidget* parent, const std::shared_ptr<Program_Merge>& merge, bool inside,
                         const QString& title);
void polygon_smooth(QWidget* parent, const std::shared_ptr<Program_Merge>& merge, bool inside,
                    const QString& title);

// ---- project grid ------------------------------------------------------------------
void grid_import_csv(QWidget* parent, const std::shared_ptr<Program_Merge>& merge);
void grid_bin_angle(QWidget* parent, const std::shared_ptr<Program_Merge>& merge);
void grid_autofit(QWidget* parent, const std::shared_ptr<Program_Merge>& merge);

// ---- profile collections -------------------------------------------------------------
// Start "GenerateProfileUsingGrid" on the project grid or on an imported
// processing grid.
void profiles_new(QWidget* parent, const std::shared_ptr<Program_Merge>& merge);
void profiles_new_import_grid(QWidget* parent, const std::shared_ptr<Program_Merge>& merge);
// The name of a new empty collection the caller opens; empty when none.
std::string profiles_new_empty(QWidget* parent, const std::shared_ptr<Program_Merge>& merge);

// ---- surface-wave models and trace QC ----------------------------------------------------
void swi_new_model(QWidget* parent, const std::shared_ptr<Program_Merge>& merge);
void swi_new_model_cmp(QWidget* parent, const std::shared_ptr<Program_Merge>& merge);
void qc_compute_amplitudes(QWidget* parent, const std::shared_ptr<Program_Merge>& merge);

}  // namespace MergeForms

}  // namespace Tarnwick
