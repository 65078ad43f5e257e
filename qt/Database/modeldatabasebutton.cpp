/*
 * Builds the menu of model database tools and runs those that edit, import or compute columns. A
 * tool typically shows a modal dialog, reads the fields once it is accepted, changes the model's
 * shot and station tables, stores the result and then emits modelModified so that listeners can
 * refresh. Where the merge is concerned too, the column is passed on to its tables or files, and a
 * failed save is reported to the user. The merge and the model are shared pointers that may be
 * null, so the slots test the ones they need first.
 */
#include "qt/Database/modeldatabasebutton.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/model_base.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "qt/Database/asciiimportwidget.h"
#include "qt/Database/csv_import2d_pointnumber_widget.h"
#include "qt/Database/csv_import_widget.h"
#include "qt/Database/modelmergecolumnsave.h"
#include "qt/Database/sqlitewidgetdialog.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"


#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

namespace {

const char* kSource = "qt/Database/modeldatabasebutton";

// A column name typed into a tool dialog becomes "<name>_column.bin" in the
// table folders, and a record ID column must keep its IDs: anything else is
// refused before a cell changes.
bool outputNameAccepted(QWidget* parent, const std::string& name)
{
    if (path_name_valid(name) && Program_Merge::id_column_name(name)) return true;
    std::cout << "ModelDatabaseButton: refused column name \"" << name_printable(name) << "\"" << std::endl;
    // The explanation is taken in two steps: nameRefusal speaks for the form of the name, and when
    // it has nothing to say the text about ID columns is shown instead, so the user does not get
    // an empty message.
    const QString why = Tools_Qt::nameRefusal(QStringLiteral("Column name"), name);
    AskUser::instance().critical(parent, QStringLiteral("Cannot import"),
                                 why.isEmpty() ? QString::fromLatin1(Tools_Qt::kIdColumnRefusal) : why);
    return false;
}

// The tool dialogs' form: the shared grid of the column tools.
GridLayoutWidget* newForm() { return new GridLayoutWidget(3, 3); }

ComboStringList* addColumnCombo(GridLayoutWidget* form, const QString& label, int row, const QStringList& names)
{
    ComboStringList* combo = form->addLabeledComboStringList(label, row);
    combo->setStrings(names);
    return combo;
}

// One CSV import panel on the model's "Shot" or "Station" table, opened with
// the remembered column name; accepted, it imports and the name typed is
// remembered. True when accepted.
template <typename Panel>
bool runImportPanel(QWidget* parent, const std::shared_ptr<Program_Merge>& merge,
                    const std::shared_ptr<Model_Base>& model, const char* table, const QString& title,
                    QString& columnName)
{
    // Without a model there is no table to import into, so no dialog opens and the caller emits
    // nothing.
    if (!model) return false;
    auto* panel = new Panel(merge, model, table);
    // Panel is a template parameter, so a new panel type needs a constructor taking merge, model
    // and table name, a line edit m_leColumn and a method import; otherwise it does not compile
    // here.
    panel->m_leColumn->setText(columnName);
    WidgetDialog dialog(parent, title, panel);
    dialog.exec();
    // A cancelled dialog leaves both the tables and the remembered name as they were.
    if (!dialog.m_accepted) return false;
    panel->import();
    // columnName refers to the button's m_columnName, which the four CSV slots share: a name typed
    // for a shot import is offered again at the next station import. It is read after the dialog
    // has closed but while dialog is still in scope.
    columnName = panel->m_leColumn->text();
    return true;
}

}  // namespace

ModelDatabaseButton::ModelDatabaseButton(const std::shared_ptr<Program_Merge>& merge,
                                         const std::shared_ptr<Model_Base>& model, int mode)
    : QPushButton(QStringLiteral("Model Database")), m_merge(merge), m_model(model), m_mode(mode)
{
    setObjectName(QStringLiteral("ModelDatabaseButton"));
    // Push buttons inside a QDialog are auto-default, so pressing Enter in a field could otherwise
    // open this menu.
    setDefault(false);
    setAutoDefault(false);
    m_menu = new QMenu(QString(), this);
    setMenu(m_menu);
    // Returns the new action, which lets the unavailable helper below mark it. The slot is given
    // as a SLOT string and looked up at run time, so a misspelled name shows up only as a Qt
    // warning and a dead menu entry.
    const auto add = [this](const char* text, const char* slot) {
        return Tools_Qt::addAction(m_menu, QString::fromUtf8(text), this, slot);
    };
    // Entries whose work this version does not do.
    const auto unavailable = [&](const char* text, const char* slot) { Tools_Qt::markUnavailable(add(text, slot)); };
    add("Open SQLite editor (column math, etc)", SLOT(openSQLEditor()));
    add("Import ASCII file", SLOT(asciiImport()));
    m_menu->addSeparator();
    // The geometry moves rest on columns made by the delay time analysis, so they are offered just
    // for a non-zero mode.
    if (m_mode != 0) {
        add("Geometry: Move shots and stations to predicted locations", SLOT(geom_move_predicted()));
        add("Geometry: Move the shots and stations to their original locations", SLOT(geom_move_original()));
        m_menu->addSeparator();
    }
    add("Import: Information from Cardovane CSV files", SLOT(importCardovaneCSV()));
    unavailable("Import: From a Merge database using coordinates", SLOT(importProjectCoords()));
    unavailable("Import: From a Model database using coordinates", SLOT(importModelCoords()));
    m_menu->addSeparator();
    add("Import 2D: Shot data from an ASCII file using PointNumber", SLOT(importShot2DPointNumberCSV()));
    add("Import 2D: Station data from an ASCII file using PointNumber", SLOT(importStation2DPointNumberCSV()));
    m_menu->addSeparator();
    add("Import: Shot data from an ASCII file using coordinates", SLOT(importShotUsingCoordsCSV()));
    add("Import: Station data from an ASCII file using coordinates", SLOT(importStationUsingCoordsCSV()));
    m_menu->addSeparator();
    add("Import: Residual statics from solution directory", SLOT(import_residual_statics()));
    m_menu->addSeparator();
    unavailable("Difference: From a Model database using coordinates", SLOT(diffModelCoords()));
    m_menu->addSeparator();
    add("Modify: Add two columns using scalar", SLOT(columnAddition()));
    add("Modify: Interpolate bad values", SLOT(interpolateBad()));
    m_menu->addSeparator();
    add("Polygon edit - interpolate inside", SLOT(polygon_InterpolateInside()));
    add("Polygon edit - extrapolate outside", SLOT(polygon_InterpolateOutside()));
    add("Polygon edit - smooth inside", SLOT(polygon_SmoothInside()));
    add("Polygon edit - smooth outside", SLOT(polygon_SmoothOutside()));
    add("Polygon edit - set constant inside", SLOT(polygon_SetConstantInside()));
    add("Polygon edit - set constant outside", SLOT(polygon_SetConstantOutside()));
    m_menu->addSeparator();
    add("Compute outliers (helps find merge zone issues)", SLOT(computeOutlier()));
    add("Smooth and compute short wavelength residual", SLOT(computeSmoothAndHighFrequency()));
    m_menu->addSeparator();
    add("Set water velocity", SLOT(setWaterVelocity()));
}

ModelDatabaseButton::~ModelDatabaseButton() = default;

void ModelDatabaseButton::openSQLEditor()
{
    if (!m_merge || !m_model) return;
    std::vector<std::pair<std::string, std::string>> recorded;
    if (!SqliteWidgetDialog::showDialog(m_model->folder(), recorded, m_model->table_shot(),
                                        m_model->table_station(), m_merge->m_mergeFolder.child("asciiImport.db"),
                                        this, m_merge.get()))
        return;
    // The two signals differ in reach: the merge signal goes out only when a merge table changed,
    // while modelModified follows whenever the editor was accepted, even if no recorded column
    // could be passed on.
    if (mergeEditedColumns(recorded)) Q_EMIT m_merge->signal_database_modified();
    Q_EMIT modelModified();
}

bool ModelDatabaseButton::mergeEditedColumns(const std::vector<std::pair<std::string, std::string>>& recorded)
{
    if (!m_merge || !m_model) return false;
    // Both flags gather over the whole loop. A refused name skips just its own column, and the
    // report after the loop is made once: three refused names out of five still let the other two
    // through and give one message.
    bool changed = false;
    bool refused = false;
    for (const auto& [table, column] : recorded) {
        std::cout << "ModelDatabaseButton::openSQLEditor() " << table << " " << column << std::endl;
        // The name goes on into the merge's column files; the IDs stay.
        if (!path_name_valid(column) || !Program_Merge::id_column_name(column)) {
            refused = true;
            continue;
        }
        const bool station = table == "Station";
        // An entry that names neither table is skipped without a report, so an unknown table is
        // not taken for the shot table by the choice below.
        if (!station && table != "Shot") continue;
        // A column the model took from the merge is the merge's very column:
        // the edit is in the merge's table already, and its file is saved
        // (the first that cannot be is told and ends the passing on).
        RootPath failure;
        if (mergeSharedColumnSave(*m_model, m_merge, column, station ? SharedTables::Station : SharedTables::Shot,
                                  &failure)) {
            // Set before the failure is looked at: the merge's table holds the edit in memory
            // already, so listeners must hear of it even when its file could not be written.
            changed = true;
            if (!failure.valid()) continue;
            // The last argument is false because the failure is already known; the call is made
            // for its message to the user. The break then leaves the remaining recorded columns
            // unpassed.
            saveLanded(this, QStringLiteral("Column not saved"),
                       QStringLiteral("column \"%1\"").arg(QString::fromStdString(column)), failure, false);
            break;
        }
        const auto modelTable = station ? m_model->table_station() : m_model->table_shot();
        bool stored = true;
        // The call stands to the left of the || on purpose. Written the other way round, a true
        // value from an earlier column would short-circuit the expression, and this column would
        // not be merged at all. The same holds for the shot branch below.
        if (station) changed = m_merge->station_table_column_merge(modelTable, column, false, stored) || changed;
        else changed = m_merge->shot_table_column_merge(modelTable, column, false, stored) || changed;
        // The first column the merge cannot save ends the carrying over.
        if (!mergeSaveLanded(this, *m_merge, "Column not saved", QString::fromStdString("column " + column), stored))
            break;
    }
    if (refused) VELMORA_REPORT("Column name not valid: edited column not passed to the merge");
    return changed;
}

void ModelDatabaseButton::asciiImport()
{
    // Just the merge is required here, because the signal is emitted on it; m_model is handed to
    // the panel as it is.
    if (!m_merge) return;
    auto* panel = new ASCIIImportWidget(m_merge, m_model);
    WidgetDialog dialog(this, QStringLiteral("Import ASCII data"), panel, true);
    dialog.exec();
    // Either button: the panel has saved what it filled.
    Q_EMIT m_merge->signal_database_modified();
}

void ModelDatabaseButton::importShotUsingCoordsCSV()
{
    // The four import slots differ only in panel type, table name and dialog title. The signal
    // follows acceptance of the dialog, as runImportPanel does not hand back an outcome of the
    // import itself.
    if (runImportPanel<CSV_Import_Widget>(this, m_merge, m_model, "Shot",
                                          QStringLiteral("Import information from CSV files"), m_columnName))
        Q_EMIT modelModified();
}

void ModelDatabaseButton::importStationUsingCoordsCSV()
{
    if (runImportPanel<CSV_Import_Widget>(this, m_merge, m_model, "Station",
                                          QStringLiteral("Import information from CSV files"), m_columnName))
        Q_EMIT modelModified();
}

void ModelDatabaseButton::importShot2DPointNumberCSV()
{
    if (runImportPanel<CSV_Import2D_PointNumber_Widget>(this, m_merge, m_model, "Shot",
                                                        QStringLiteral("Import 2D information from file"),
                                                        m_columnName))
        Q_EMIT modelModified();
}

void ModelDatabaseButton::importStation2DPointNumberCSV()
{
    if (runImportPanel<CSV_Import2D_PointNumber_Widget>(this, m_merge, m_model, "Station",
                                                        QStringLiteral("Import 2D information from file"),
                                                        m_columnName))
        Q_EMIT modelModified();
}

// The bodies are empty, yet the functions must stay: the constructor connects their menu entries
// to them by name.
void ModelDatabaseButton::importProjectCoords() {}

void ModelDatabaseButton::importModelCoords() {}

void ModelDatabaseButton::diffModelCoords() {}

void ModelDatabaseButton::columnAddition()
{
    if (!m_model) return;
    const QStringList names = Tools_Qt::toStringList(m_model->geometry_column_names());
    auto* form = newForm();
    ComboStringList* combo1 = addColumnCombo(form, QStringLiteral("Column 1"), 0, names);
    ComboStringList* combo2 = addColumnCombo(form, QStringLiteral("Column 2"), 1, names);
    QLineEdit* leScalar = form->addLabeledLineEdit(QStringLiteral("Scalar"), QStringLiteral("-1"), 2);
    form->addLabel(QStringLiteral("Output = "), 3, 0, Qt::AlignLeft | Qt::AlignVCenter);
    form->addLabel(QStringLiteral("Column1 + Scalar * Column2"), 3, 1, Qt::AlignLeft | Qt::AlignVCenter);
    QLineEdit* leOutput = form->addLabeledLineEdit(QStringLiteral("Output columns"), QString(), 4);
    // The range is checked when the dialog is accepted, so acceptedNumber further down is meant to
    // be called only past the m_accepted test. The other number fields of these tools follow the
    // same pattern.
    checkNumberOnAccept(leScalar, QStringLiteral("Scalar"), -1e10, 1e10);
    WidgetDialog dialog(this, QStringLiteral("Add two columns using scalar"), form);
    dialog.exec();
    if (!dialog.m_accepted) return;

    const double scalar = acceptedNumber(leScalar);
    const std::string c1 = combo1->currentText().toStdString();
    const std::string c2 = combo2->currentText().toStdString();
    const std::string out = leOutput->text().toStdString();
    // An empty output name ends the tool quietly; placed after outputNameAccepted, it would depend
    // on that check and its message box.
    if (out.empty()) return;
    if (!outputNameAccepted(this, out)) return;
    const auto shots = m_model->table_shot();
    const auto stations = m_model->table_station();
    // Shot and station tables get the same formula. With the default scalar of -1 the output is
    // the difference of the columns: 120 in column 1 and 100 in column 2 give 120 + (-1) * 100 =
    // 20. A missing table is passed over.
    for (const auto& table : {shots, stations})
        if (table) table->column_combine(c1, c2, scalar, out);
    // Called once, after both tables have been combined, so that one save step covers the column
    // in shots and stations alike.
    modelMergeColumnSaveTold(this, *m_model, m_merge, out);
    Q_EMIT modelModified();
}

void ModelDatabaseButton::computeOutlier()
{
    if (!m_model) return;
    auto* form = newForm();
    ComboStringList* input =
        addColumnCombo(form, QStringLiteral("Input column"), 0, Tools_Qt::toStringList(m_model->geometry_column_names()));
    QLineEdit* leOutput = form->addLabeledLineEdit(QStringLiteral("Output column"), QStringLiteral("Outlier"), 1);
    QLineEdit* leRadius = form->addLabeledLineEdit(QStringLiteral("Smooth radius (ft/m)"), QStringLiteral("1000"), 2);
    checkNumberOnAccept(leRadius, QStringLiteral("Smooth radius (ft/m)"), 10.0, 20000.0);
    WidgetDialog dialog(this, QStringLiteral("Outlier computation"), form);
    dialog.exec();
    if (!dialog.m_accepted) return;

    const std::string in = input->currentText().toStdString();
    const std::string out = leOutput->text().toStdString();
    const double radius = acceptedNumber(leRadius);
    if (!outputNameAccepted(this, out)) return;
    // The gridding runs in the GUI thread and blocks it, so the cursor shows the wait. It must be
    // set back before the save result is tested, or the early return would leave the wait cursor
    // on the button.
    setCursor(Qt::WaitCursor);
    const bool saved = m_model->grid_outlier(in, out, radius);
    setCursor(Qt::ArrowCursor);
    // A failed model save stops here, before the column is passed on towards the merge and before
    // modelModified is emitted.
    if (!modelSaveLanded(this, *m_model, saved)) return;
    modelMergeColumnSaveTold(this, *m_model, m_merge, out);
    std::cout << "ModelDatabaseButton::computeOutlier() " << out << std::endl;
    Q_EMIT modelModified();
}

void ModelDatabaseButton::computeSmoothAndHighFrequency()
{
    if (!m_model) return;
    // Asked before the form is built, so the user does not fill in a dialog for a computation that
    // will not be run.
    if (!smoothCoverageTold(this, m_model->grid())) return;
    auto* form = newForm();
    ComboStringList* input =
        addColumnCombo(form, QStringLiteral("Input column"), 0, Tools_Qt::toStringList(m_model->geometry_column_names()));
    QLineEdit* leSmoothed =
        form->addLabeledLineEdit(QStringLiteral("Output column, smoothed"), QStringLiteral("EDIT"), 1);
    QLineEdit* leShort =
        form->addLabeledLineEdit(QStringLiteral("Output column, short wavelength"), QStringLiteral("EDIT"), 2);
    QLineEdit* leRadius = form->addLabeledLineEdit(QStringLiteral("Smooth radius (ft/m)"), QStringLiteral("1000"), 3);
    QLineEdit* leShift = form->addLabeledLineEdit(QStringLiteral("Smoothed output shift"), QStringLiteral("0"), 4);
    checkNumberOnAccept(leRadius, QStringLiteral("Smooth radius (ft/m)"), 10.0, 20000.0);
    checkNumberOnAccept(leShift, QStringLiteral("Smoothed output shift"), -100000.0, 100000.0);
    WidgetDialog dialog(this, QStringLiteral("Smooth and short wavelength computation"), form);
    dialog.exec();
    if (!dialog.m_accepted) return;

    const std::string in = input->currentText().toStdString();
    const std::string smoothed = leSmoothed->text().toStdString();
    const std::string shortWavelength = leShort->text().toStdString();
    const double radius = acceptedNumber(leRadius);
    const double shift = acceptedNumber(leShift);
    // Neither column is written when either name is refused (one report).
    if (!outputNameAccepted(this, smoothed) || !outputNameAccepted(this, shortWavelength)) return;
    setCursor(Qt::WaitCursor);
    const bool saved = m_model->grid_smoothAndShortWavelength(in, smoothed, shortWavelength, radius, shift);
    setCursor(Qt::ArrowCursor);
    if (!userSaveLanded(this, m_model->saveFailure(), saved)) return;
    std::cout << "ModelDatabaseButton::computeSmoothAndHighFrequency() " << std::endl;
    // These two names are the datum columns that the merge keeps as well. A smoothed column called
    // Datum_Final is carried into the merge, while one called EDIT stays with the model; the short
    // wavelength column is not looked at here.
    if (m_merge && (smoothed == "Datum_Intermediate" || smoothed == "Datum_Final")) {
        // The merge's tables take the datum both or neither, once it is
        // stored (the merge puts what it could not store back as it was).
        const bool stored = m_merge->column_derive(smoothed, [this](Table& t, const std::string& name) {
            // The callback receives a merge table and picks the model table of the same kind by
            // its name. Values are matched by record ID, since row numbers in the two tables need
            // not agree, and a table whose source lacks the column is left untouched.
            const auto source = t.m_name == Hdr::Shot ? m_model->table_shot() : m_model->table_station();
            if (source && source->column_exists(name)) t.column_copy_by_id(name, source, false);
        });
        saveLanded(this, QStringLiteral("Datum not saved"), QStringLiteral("project datum"), m_merge->saveFailure(),
                   stored);
    }
    // Reached even when the merge could not store the datum, because the model's own columns were
    // saved before that step.
    Q_EMIT modelModified();
}

}  // namespace Tarnwick
