/*
 * Runs the model database actions that change columns of the shot and station tables: importing
 * them from CSV files by position, interpolating bad values, and setting, interpolating or
 * smoothing values on one side of a polygon. Each action asks for its options in a dialog, changes
 * the tables held by m_model, saves through modelMergeColumnSaveTold and emits modelModified. The
 * polygon actions first get the merge polygon from editPolygon and stop before the dialog when
 * there is none. Their public slots only choose the side and the title for three shared methods.
 */
#include "qt/Database/modeldatabasebutton.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/model_base.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grids.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/polygon.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Database/modelmergecolumnsave.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QLineEdit>

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

// Polygon column edits, bad-value interpolation and the sibling product's
// CSV import of the model database menu.

namespace {

const char* kSource = "qt/Database/modeldatabasebutton_polygon";

// The node spacing of the bad-value grid.
constexpr double kBadValueSpacing = 300.0;

// The merge polygon of an edit: null after the message why it cannot be used,
// or silently when the merge hands out none.
std::shared_ptr<Polygon> editPolygon(QWidget* parent, const std::shared_ptr<Program_Merge>& merge)
{
    if (!merge) return nullptr;
    const std::string why = merge->polygon_refusal();
    if (!why.empty()) {
        AskUser::instance().critical(parent, QStringLiteral("Cannot update"), QString::fromStdString(why));
        return nullptr;
    }
    return merge->polygon();
}

// The column list of a dialog: the shot table's columns, then the station
// table's the shot table lacks.
ComboStringList* columnRow(GridLayoutWidget* grid, const QString& label, const Model_Base& model)
{
    ComboStringList* combo =
        grid->addLabeledComboStringListItems(label, 0, Tools_Qt::toStringList(model.geometry_column_names()));
    combo->setObjectName(QStringLiteral("column"));
    return combo;
}

}  // namespace

// Carries matching columns of two CSV files into the model's tables by position, stations first
// and then shots. Either path may be left empty: its table is then built from no lines and the
// other file is still imported.
void ModelDatabaseButton::importCardovaneCSV()
{
    if (!m_model) return;
    auto* grid = new GridLayoutWidget(3, 3);
    auto* shotFile = new FileSelectorWidget_Grid(grid, 0, QStringLiteral("Shot CSV file"), true);
    shotFile->setParent(grid);
    auto* stationFile = new FileSelectorWidget_Grid(grid, 1, QStringLiteral("Station CSV file"), true);
    stationFile->setParent(grid);
    WidgetDialog dialog(this, QStringLiteral("Import information from Cardovane CSV files"), grid);
    dialog.exec();
    if (!dialog.m_accepted) return;

    const auto readTable = [](const QString& path, const char* name) {
        std::vector<std::string> lines;
        if (!path.isEmpty())
            VelmoraFileSystem::instance().text_read(VelmoraAppData::root_path_of(path.toStdString()), lines, false);
        return std::make_shared<Table>(name, lines, false, false);
    };
    const std::string trace = "ModelDatabaseButton::importCardovaneCSV() ";
    const auto stations = readTable(stationFile->text(), "Station");
    const auto stationModel = m_model->table_station();
    std::cout << trace << "sta->row_count() " << stations->row_count() << std::endl;
    std::cout << trace << "staModel->row_count() " << (stationModel ? stationModel->row_count() : 0) << std::endl;
    const auto shots = readTable(shotFile->text(), "Shot");
    const auto shotModel = m_model->table_shot();
    // Two node spacings of the model grid, so 25 gives bins of 50; without a grid the fallback of
    // 50 gives 100.
    const double binSize = 2.0 * (m_model->grid() ? m_model->grid()->nodeSpacingH() : 50.0);
    std::cout << trace << "sht->row_count() " << shots->row_count() << std::endl;
    std::cout << trace << "shtModel->row_count() " << (shotModel ? shotModel->row_count() : 0) << std::endl;

    // The imported names become column file names.
    std::vector<std::string> refused;
    int written = 0;
    // The first column that cannot be saved ends the import (told).
    bool failed = false;
    // Works through one file against one table. The failed flag is shared between both calls, so a
    // failed save of a station column also keeps the shot table from being touched.
    const auto importColumns = [&](const std::shared_ptr<Table>& file, const std::shared_ptr<Table>& target,
                                   const char* tag) {
        if (!target || failed) return;
        for (int32_t c = 0; c < file->column_count(); ++c) {
            const std::string name = file->column_name(c);
            const std::string lower = string_to_lower(name);
            // Columns are picked by prefix on the lower-case name, so DTA_Velocity and dta_vel
            // both pass; other columns, such as the coordinates, are left out.
            if (!string_starts_with(lower, "dta_ve") && !string_starts_with(lower, "dta_de") &&
                !string_starts_with(lower, "tomovns_") && !string_starts_with(lower, "statics_"))
                continue;
            // The suffix keeps the model's own column of the same name from being overwritten.
            const std::string imported = name + "_Cardovane";
            if (!path_name_valid(imported)) {
                refused.push_back(imported);
                continue;
            }
            std::cout << trace << tag <<  << name << std::endl;
            Interpolator2D interpolator(binSize, 300.0);
            interpolator.add_table(file, name);
            // Without a point the column would be overwritten with the
            // no-value: an earlier import of it stays instead.
            if (interpolator.count() == 0) continue;
            interpolator.interpolate_table(target, imported);
            if (!modelMergeColumnSaveTold(this, *m_model, m_merge, imported)) {
                failed = true;
                return;
            }
            ++written;
        }
    };
    importColumns(stations, stationModel, "sta");
    importColumns(shots, shotModel, "sht");
    if (!refused.empty()) {
        std::string names;
        for (const auto& n : refused) names += (names.empty() ?  : ", ") + n;
        VELMORA_REPORT("ModelDatabaseButton::importCardovaneCSV columns skipped, not valid as file names: " + names);
    }
    // A failed save has already shown its own message, so this one is for an import that saved
    // nothing for another reason.
    if (written == 0 && !failed) {
        AskUser::instance().critical(this, QStringLiteral("Cannot import"),
                                     QStringLiteral("No DTA_Velocity, DTA_Delay, TomoVNS_ or Statics_ column with positions was read from ") +
                                         shotFile->text() + QStringLiteral(" or ") + stationFile->text() +
                                         QStringLiteral(";\nthe model is unchanged."));
        return;
    }
    // Also reached after a failed save, because the table in memory has been changed by then.
    Q_EMIT modelModified();
}

// Interpolates the bad values of one column in both tables, where the two limits say what is
// valid. The defaults span -999 to 999, so a column holding velocities such as 3000 needs a higher
// maximum.
void ModelDatabaseButton::interpolateBad()
{
    if (!m_model) return;
    auto* grid = new GridLayoutWidget(3, 3);
    ComboStringList* column = columnRow(grid, QStringLiteral("Column"), *m_model);
    QLineEdit* leMin = grid->addLabeledLineEdit(QStringLiteral("Min valid"), QStringLiteral("-999"), 1);
    QLineEdit* leMax = grid->addLabeledLineEdit(QStringLiteral("Max valid"), QStringLiteral("999"), 2);
    checkNumberOnAccept(leMin, QStringLiteral("Min valid"), -1e10, 1e10);
    checkNumberOnAccept(leMax, QStringLiteral("Max valid"), -1e10, 1e10);
    WidgetDialog dialog(this, QStringLiteral("Interpolate bad values"), grid);
    dialog.exec();
    if (!dialog.m_accepted) return;
    const double minimum = acceptedNumber(leMin);
    const double maximum = acceptedNumber(leMax);
    const std::string name = column->currentText().toStdString();
    if (name.empty()) return;
    // No table holds the filter column: every row passes it.
    Interpolator_Geometry interpolator(kBadValueSpacing, m_model->table_shot(), m_model->table_station());
    interpolator.interpolate(name, minimum, maximum, "Unused", -1e20, 1e20);
    modelMergeColumnSaveTold(this, *m_model, m_merge, name);
    Q_EMIT modelModified();
}

// Writes one value into the chosen column for the rows on one side of the polygon. The flag runs
// opposite to the one of polygonInterpolate and polygonSmooth: here 0 selects the inside and 1 the
// outside.
void ModelDatabaseButton::polygonSetConstant(int outside, const QString& title)
{
    if (!m_model) return;
    const auto polygon = editPolygon(this, m_merge);
    if (!polygon) return;
    auto* grid = new GridLayoutWidget(3, 3);
    ComboStringList* column = columnRow(grid, QStringLiteral("Select column"), *m_model);
    QLineEdit* leValue = grid->addLabeledLineEdit(QStringLiteral("Value"), QStringLiteral("0"), 1);
    checkNumberOnAccept(leValue, QStringLiteral("Value"), -1e20, 1e20);
    WidgetDialog dialog(this, title, grid);
    dialog.exec();
    if (!dialog.m_accepted) return;
    const double value = acceptedNumber(leValue);
    const std::string name = column->currentText().toStdString();
    if (name.empty()) return;
    for (const auto& table : {m_model->table_shot(), m_model->table_station()}) {
        if (!table) continue;
        const int32_t c = table->column_index(name, -1);
        const int32_t ce = table->column_index("Easting", -1);
        const int32_t cn = table->column_index("Northing", -1);
        // A table lacking the column or the coordinates is skipped, so a column held by only one
        // of the two tables is changed just there.
        if (c < 0 || ce < 0 || cn < 0) continue;
        for (int64_t r = 0; r < table->row_count(); ++r) {
            const auto row = static_cast<uint64_t>(r);
            const bool inside = polygon->isInside(table->getDouble(row, ce), table->getDouble(row, cn));
            // With outside 0 the right side is true and the rows inside are set; with outside 1 it
            // is false and the rows not inside are set.
            if (inside == (outside == 0)) table->putDouble(row, c, value);
        }
    }
    modelMergeColumnSaveTold(this, *m_model, m_merge, name);
    Q_EMIT modelModified();
}

// Fills the column on one side of the polygon from the points on the other: inside 1 uses the
// points outside, 0 the points inside. Rows are written only after the grid of those points has
// been built.
void ModelDatabaseButton::polygonInterpolate(int inside, const QString& title)
{
    if (!m_model) return;
    const auto polygon = editPolygon(this, m_merge);
    if (!polygon) return;
    auto* grid = new GridLayoutWidget(3, 3);
    ComboStringList* column = columnRow(grid, QStringLiteral("Select column"), *m_model);
    WidgetDialog dialog(this, title, grid);
    dialog.exec();
    if (!dialog.m_accepted) return;
    const std::string name = column->currentText().toStdString();
    if (name.empty()) return;
    // The grid of the other side, kept under the column's name.
    const bool built = inside ? m_model->grid_CreateFromTables_use_outside_polygon(name, polygon)
                              : m_model->grid_CreateFromPoints(name, polygon);
    if (!built) {
        const QString column = QString::fromStdString(name_printable(name));
        // A missing column and a column without usable points get different messages; both leave
        // without a save or a modelModified signal.
        AskUser::instance().critical(
            this, title,
            m_model->geom_hasColumn(name)
                ? QStringLiteral("No live shot or station %1 the polygon has a position and a value of \"%2\" to %3 from; the column is unchanged.")
                      .arg(inside ? QStringLiteral("outside") : QStringLiteral("inside"), column,
                           inside ? QStringLiteral("interpolate") : QStringLiteral("extrapolate"))
                : QStringLiteral("The model has no column \"%1\"; nothing is changed.").arg(column));
        return;
    }
    // This call gets the column name and no grid, so it has to follow the build that keeps the
    // grid under that name. Its side argument is 1 for inside and 2 for outside, unlike the inside
    // flag.
    m_model->grid_CreateFromPointsInPolygon(name, 0.0f, false, polygon, inside ? 1 : 2, std::string(), 0, 0.0, 0.0);
    modelMergeColumnSaveTold(this, *m_model, m_merge, name);
    Q_EMIT modelModified();
}

// Smooths a grid made from the column without regard to the polygon, then copies it back on the
// chosen side only. Points across the edge can therefore influence the new values but are not
// changed themselves.
void ModelDatabaseButton::polygonSmooth(int inside, const QString& title)
{
    if (!m_model) return;
    const auto polygon = editPolygon(this, m_merge);
    if (!polygon) return;
    auto* grid = new GridLayoutWidget(3, 3);
    ComboStringList* column = columnRow(grid, QStringLiteral("Select column"), *m_model);
    QLineEdit* leRadius = grid->addLabeledLineEdit(QStringLiteral("Smooth radius (ft/m)"), QStringLiteral("100"), 1);
    checkNumberOnAccept(leRadius, QStringLiteral("Smooth radius (ft/m)"), 100.0, 1000000.0);
    WidgetDialog dialog(this, title, grid);
    dialog.exec();
    if (!dialog.m_accepted) return;
    const std::string name = column->currentText().toStdString();
    if (name.empty()) return;
    // The grid is built as a named grid; a grid of that name held before
    // is put back afterwards, so that the smoothed one is not kept.
    const std::shared_ptr<Array_Float_2D> before = m_model->grid_exists(name) ? m_model->grid_get(name) : nullptr;
    // Called on both ways out once the grid has been attempted. A name that had no grid before is
    // removed again, so smoothing leaves no extra grid in the model.
    const auto restore = [&] {
        if (before) m_model->grid_set(name, before);
        else m_model->grid_remove(name);
    };
    const auto smoothed = m_model->grid_CreateFromTables_array(name, -1e12f, 1e12f);
    if (!smoothed) {
        restore();
        return;
    }
    const double radius = acceptedNumber(leRadius);
    const double spacing = m_model->grid() ? m_model->grid()->nodeSpacingH() : 0.0;
    // Smoothing width in nodes: radius 100 at spacing 25 gives 4 + 1 = 5. The ratio is capped
    // before the cast, because converting a double too large for int is undefined. Without a
    // positive spacing the width is 200.
    int n = spacing > 0.0 ? static_cast<int>(std::min(radius / spacing, 1e6)) + 1 : 200;
    // Radius 100 at spacing 100 gives 2 and is raised to 3; radius 10000 at spacing 25 gives 401
    // and is cut to 200.
    n = std::clamp(n, 3, 200);
    smoothed->smooth(n);
    smoothed->minmax_stale = true;
    smoothed->update_min_max();
    std::cout << "ModelDatabaseButton::poly_smooth " << " min " << smoothed->min_value << "   max "
              << smoothed->max_value << std::endl;
    // The named grid can be put back before the copy, since the call below is handed the smoothed
    // array itself.
    restore();
    m_model->grid_CopyToSelected(name, smoothed, false, polygon, inside ? 1 : 2, std::string(), 0, 0.0, 0.0);
    modelMergeColumnSaveTold(this, *m_model, m_merge, name);
    Q_EMIT modelModified();
}

void ModelDatabaseButton::polygon_InterpolateInside()
{
    polygonInterpolate(1, QStringLiteral("Interpolate inside polygon"));
}

// Titled as extrapolation because the values spread outward from the points within the polygon.
void ModelDatabaseButton::polygon_InterpolateOutside()
{
    polygonInterpolate(0, QStringLiteral("Extrapolate outside polygon"));
}

void ModelDatabaseButton::polygon_SetConstantInside()
{
    // 0 means inside for polygonSetConstant, whereas the interpolating and smoothing slots pass 1
    // for it.
    polygonSetConstant(0, QStringLiteral("Set value inside polygon"));
}

void ModelDatabaseButton::polygon_SetConstantOutside()
{
    polygonSetConstant(1, QStringLiteral("Set value outside polygon"));
}

void ModelDatabaseButton::polygon_SmoothInside()
{
    polygonSmooth(1, QStringLiteral("Smooth inside polygon"));
}

void ModelDatabaseButton::polygon_SmoothOutside()
{
    polygonSmooth(0, QStringLiteral("Smooth outside polygon"));
}

}  // namespace Tarnwick
