/*
 * Moves shots and stations between their original and predicted positions, copies merge
 * coordinates into the model, and edits the water velocity. The predicted move reads error
 * distances and azimuths from the model but writes the coordinates of the merge, matching rows by
 * ID; the import goes the other way, from merge to model. Edits that must be stored run as a chain
 * in which the first failure skips the remaining saves. Signals tell listeners to refresh, and
 * after a move the user is asked to run the analysis again.
 */
#include "qt/Database/modeldatabasebutton.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/model_base.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/htmlpage.h"
#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/MergeManager/databaseactions.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <cmath>

namespace Tarnwick {

// Geometry moves and the water velocity of the model database menu.

namespace {

// The error columns were computed for the positions before the move, so they no longer describe
// the geometry until the analysis has run again.
void showRecompute(QWidget* parent)
{
    AskUser::instance().message(parent, QStringLiteral("Need to recompute analysis"),
                                QStringLiteral("Run analysis again to update GeometryError_Distance"));
}

}  // namespace

void ModelDatabaseButton::geom_move_predicted()
{
    if (!m_merge || !m_model) return;
    const auto shots = m_model->table_shot();
    const auto stations = m_model->table_station();
    if (!shots || !stations) return;
    if (!shots->column_exists("GeometryError_Distance") || !shots->column_exists("GeometryError_Azimuth")) {
        AskUser::instance().critical(this, QStringLiteral("Cannot move geometry"),
                                     QStringLiteral("Columns GeometryError_Distance and GeometryError_Azimuth do not "
                                                    "exist.\n Run delay time analysis first"));
        return;
    }
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    QCheckBox* moveShots = panel->addCheckBox(QStringLiteral("Move shots to predicted locations"));
    QCheckBox* moveStations = panel->addCheckBox(QStringLiteral("Move stations to predicted locations"));
    panel->addLabel(QStringLiteral("Shot/stations will not be moved unless GeometryError_Distance is inside range:"));
    auto* grid = panel->addGridLayoutWidget(0, 3, 3);
    QLineEdit* leMinimum =
        grid->addLabeledLineEdit(QStringLiteral("Minimum required GeometryError_Distance"), QStringLiteral("0"), 0);
    QLineEdit* leMaximum =
        grid->addLabeledLineEdit(QStringLiteral("Maximum required GeometryError_Distance"), QStringLiteral("0"), 1);
    panel->addStretch(10);
    checkNumberOnAccept(leMinimum, QStringLiteral("Minimum required GeometryError_Distance"), 0.0, 100000000.0);
    checkNumberOnAccept(leMaximum, QStringLiteral("Maximum required GeometryError_Distance"), 0.0, 100000000.0);
    WidgetDialog dialog(this, QStringLiteral("Move shots and/or stations"), panel);
    dialog.exec();
    if (!dialog.m_accepted) return;
    // Both limits are inclusive. With the default of 0 for each, only a distance of exactly 0
    // passes and nothing is displaced, so the user has to raise the maximum to move anything; a
    // minimum above the maximum selects no row.
    const double minimum = acceptedNumber(leMinimum);
    const double maximum = acceptedNumber(leMaximum);

    // The merge's coordinates move through its column write, the model's
    // error columns matched to its rows by ID: a position that cannot be
    // stored is left as stored, in memory too, and the first table that
    // fails ends the moves.
    const auto move = [&](const std::shared_ptr<const Table>& geometry, const std::shared_ptr<const Table>& model) {
        return m_merge->columns_write(geometry, {Hdr::Easting, Hdr::Northing}, [&](Table& table) {
            table.column_copy_by_id("GeometryError_Distance", model);
            table.column_copy_by_id("GeometryError_Azimuth", model);
            // The index falls back to -1 when the copy produced no such column; the table is then
            // left before a coordinate is touched, as both distance and azimuth are needed for a
            // shift.
            const int32_t d = table.column_index("GeometryError_Distance", -1);
            const int32_t a = table.column_index("GeometryError_Azimuth", -1);
            if (d < 0 || a < 0) return;
            const int32_t e = table.column_add(Hdr::Easting, ColumnType::Double);
            const int32_t n = table.column_add(Hdr::Northing, ColumnType::Double);
            for (int64_t r = 0; r < table.row_count(); ++r) {
                const auto row = static_cast<uint64_t>(r);
                const double distance = table.getDouble(row, d);
                // Not a number fails both comparisons.
                if (!(distance >= minimum && distance <= maximum)) continue;
                const double azimuth = table.getDouble(row, a);
                // The azimuth is in radians and counts from the Easting axis towards Northing,
                // unlike a compass bearing. A distance of 10 at azimuth 0 adds 10 to Easting and
                // nothing to Northing; at half of pi it adds 10 to Northing instead.
                table.putDouble(row, e, table.getDouble(row, e) + distance * std::cos(azimuth));
                table.putDouble(row, n, table.getDouble(row, n) + distance * std::sin(azimuth));
            }
        });
    };
    // Stays true when neither box is ticked, in which case only the recomputation of the moves
    // runs. Shots go first, and stations are tried only if the shots were stored.
    bool saved = true;
    if (moveShots->isChecked()) saved = move(m_merge->shot_table(), shots);
    if (saved && moveStations->isChecked()) saved = move(m_merge->station_table(), stations);
    if (saved) saved = m_merge->geometry_compute_moves();
    // Emitted whatever the outcome, since the shots may have been stored and moved before the
    // stations failed.
    Q_EMIT m_merge->signal_database_modified();
    if (mergeSaveLanded(this, *m_merge, "Positions not saved", "positions", saved)) showRecompute(this);
}

void ModelDatabaseButton::geom_move_original()
{
    if (!m_merge) return;
    // False means that no move is to be announced, so neither the signal nor the advice to
    // recompute follows.
    if (!DatabaseActions::move_to_original(m_merge, this)) return;
    Q_EMIT m_merge->signal_database_modified();
    showRecompute(this);
}

void ModelDatabaseButton::project_importGeomFromProject()
{
    if (!m_merge || !m_model) return;
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    HtmlPage page;
    page.html_begin(QString());
    page.html_paragraph(QStringLiteral("The Easting, Northing, Elevation and Polarity  of the model will be modified "
                                       "using the current Merge coordinates."));
    panel->addTextBrowser({}, 10)->setHtml(page.html_end());
    WidgetDialog dialog(this, QStringLiteral("Update Model coordinates"), panel);
    dialog.exec();
    if (!dialog.m_accepted) return;
    // The first of each pair is the model table that is changed, the second the merge table that
    // is only read; the const type keeps the two from being swapped by mistake.
    const std::pair<std::shared_ptr<Table>, std::shared_ptr<const Table>> pairs[] = {
        {m_model->table_station(), m_merge->station_table()}, {m_model->table_shot(), m_merge->shot_table()}};
    for (const auto& [model, merge] : pairs) {
        if (!model || !merge) continue;
        for (const char* column : {"Easting", "Northing", "Elevation", "Polarity"}) {
            // A column the merge lacks stays as the model has it.
            if (!merge->column_exists(column)) continue;
            // Changes the model's table in memory only; the files are written in the separate loop
            // below, after both tables have been filled.
            model->column_copy_by_id(column, merge);
        }
    }
    // The first column that cannot be stored ends the saves; the history
    // tells of the change only once the columns landed.
    bool saved = true;
    for (const char* column : {"Easting", "Northing", "Elevation", "Polarity"})
        if (saved) saved = m_model->geom_saveColumn(column);
    if (saved) saved = m_model->history_add("===== Geometry modified - imported from project =====", true, true, true);
    modelSaveLanded(this, *m_model, saved);
    // Sent after a failed save too, because the tables in memory already carry the imported
    // values.
    Q_EMIT modelModified();
}

void ModelDatabaseButton::setWaterVelocity()
{
    // The velocity is kept in the model's data store and not in a table, so a model without one
    // has nothing to edit.
    if (!m_model || !m_model->dataStore()) return;
    const auto description = m_model->dataStore();
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* grid = panel->addGridLayoutWidget(0, 3, 3);
    // A model that has no stored velocity yet opens with 5000 in the field. Accepting the dialog
    // unchanged writes that value into the store.
    QLineEdit* edit = grid->addLabeledLineEdit(QStringLiteral("Water velocity"),
                                               QString::fromStdString(description->value_get("WaterVelocity", "5000")),
                                               0);
    panel->addStretch(10);
    checkNumberOnAccept(edit, QStringLiteral("Water velocity"), 600.0, 9000.0);
    WidgetDialog dialog(this, QStringLiteral("Set water velocity"), panel);
    dialog.exec();
    if (!dialog.m_accepted) return;
    const double velocity = acceptedNumber(edit);
    description->value_set_double("WaterVelocity", velocity);
    // Not stored: the water column is left as it was.
    const RootPath path = m_model->path_description();
    if (!saveLanded(this, QStringLiteral("Model not saved"), QStringLiteral("model"), path,
                    VelmoraFileSystem::instance().dataStore_save(path, description)))
        return;
    // Reached only once the description is on disk, so listeners do not act on a velocity that was
    // not stored. This edit has its own signal, as no shot or station column is changed here.
    Q_EMIT waterVelModified();
}

}  // namespace Tarnwick
