// The exports of the VNS panel: SEG-Y at locations and on grids, ASCII
// listings, template layers, CSV profiles, synthetic upholes and the
// merge's statics.

#include "qt/VNS/vnsanalysiswidget.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/polygon.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/VNS/tomovns.h"
#include "data/VNS/tools_vns.h"
#include "qt/AANS/aans_analysiswidget.h"
#include "qt/MergeManager/databaseactions.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QCheckBox>
#include <QLineEdit>

#include <iostream>
#include <memory>
#include <mutex>

namespace Tarnwick {

namespace {

// A dialog of rows whose controls live until this ends.
struct RowsDialog {
    // The grid exists from construction so a caller can add its rows before run() wraps it in a
    // dialog.
    RowsDialog() : m_grid(new GridLayoutWidget(3, 3)) {}
    // Ownership depends on whether run() was called. Until then the grid belongs to this struct
    // and is deleted here; once a dialog was made around it, the dialog is left to delete it, and
    // a second delete here would free it twice.
    ~RowsDialog()
    {
        if (!m_dialog) delete m_grid;
    }
    // Shows the dialog modally and returns true only when it was accepted. The dialog object stays
    // in m_dialog after it closes, which is why callers can still read their line edits and check
    // boxes after this returns.
    bool run(QWidget* parent, const QString& title)
    {
        m_dialog = std::make_unique<WidgetDialog>(parent, title, m_grid);
        m_dialog->exec();
        return m_dialog->m_accepted;
    }
    std::unique_ptr<WidgetDialog> m_dialog;
    // A plain pointer, valid as long as this struct lives; controls taken from it must not be used
    // after the RowsDialog goes out of scope.
    GridLayoutWidget* m_grid;
};

// Adds a file row meant for a file to be written. The selector is made the grid's child, so the
// grid deletes it and the caller only borrows the pointer.
FileSelectorWidget_Grid* output(GridLayoutWidget* grid, int row, const QString& label)
{
    auto* f = new FileSelectorWidget_Grid(grid, row, label, true);
    f->setParent(grid);
    // Cleared because the chosen path names an output, which need not exist yet.
    f->m_openFile = false;
    return f;
}

// Reads the remembered state of the "Limit to polygon" box. The fallback is returned when there is
// no defaults store or no "TomoExportOptions" branch, and it also stands in for a missing
// "chkPolygon" value.
bool polygonOption(bool fallback)
{
    VelmoraAppData& app = VelmoraAppData::instance();
    // Held until the return, so the test for the branch and the read from it see the same
    // defaults.
    std::lock_guard<std::recursive_mutex> lock(app.mutex());
    const std::shared_ptr<DataStore> defaults = app.defaults_get();
    if (!defaults || !defaults->tree_exists("TomoExportOptions")) return fallback;
    // Only the text "1" counts as on. With fallback true and no stored value the lookup yields "1"
    // and the result is true; a stored "0" gives false whatever the fallback is.
    return defaults->tree_get("TomoExportOptions")->value_get("chkPolygon", fallback ? "1" : "0") == "1";
}

// Counterpart of polygonOption(). It creates the "TomoExportOptions" branch on first use, since
// tree_get() is dereferenced right after, and writes the defaults out while the lock is still
// held.
void polygonOption_save(QWidget* window, bool on)
{
    VelmoraAppData& app = VelmoraAppData::instance();
    std::lock_guard<std::recursive_mutex> lock(app.mutex());
    const std::shared_ptr<DataStore> defaults = app.defaults_get();
    if (!defaults) return;
    if (!defaults->tree_exists("TomoExportOptions")) defaults->tree_set("TomoExportOptions", std::make_shared<DataStore>());
    defaults->tree_get("TomoExportOptions")->value_set_bool("chkPolygon", on);
    saveDefaults(window);
}

}  // namespace

// Exports one attribute as traces at the shot or station positions. Nothing is written until the
// dialog was accepted and a path was given; a missing model or merge ends it silently.
void VNSAnalysisWidget::exportSegyAtLocations(const QString& kind)
{
    if (!m_model || !m_merge) return;
    RowsDialog d;
    ComboStringList* attribute = d.m_grid->addLabeledComboStringListItems(
        QStringLiteral("Select attribute"), 0, Tools_Qt::toStringList(m_model->threeD_names()));
    QLineEdit* leMax =
        d.m_grid->addLabeledLineEdit(QStringLiteral("Maximum elevation (ft/m)"), QStringLiteral("5000.0"), 1);
    QLineEdit* leMin = d.m_grid->addLabeledLineEdit(QStringLiteral("Minimum elevation (ft/m)"), QStringLiteral("0.0"), 2);
    QLineEdit* leSpacing =
        d.m_grid->addLabeledLineEdit(QStringLiteral("Sample spacing (ft/m)"), QStringLiteral("10.0"), 3);
    FileSelectorWidget_Grid* file = output(d.m_grid, 4, QStringLiteral("SEG-Y file name"));
    // The checks are tied to accepting the dialog, so they must be installed before run(). The
    // acceptedNumber() calls further down rely on them: a spacing of 0.1, for instance, lies below
    // the 0.5 limit and is not accepted.
    checkNumberOnAccept(leMax, QStringLiteral("Maximum elevation (ft/m)"), -200000, 200000);
    checkNumberOnAccept(leMin, QStringLiteral("Minimum elevation (ft/m)"), -200000, 200000);
    checkNumberOnAccept(leSpacing, QStringLiteral("Sample spacing (ft/m)"), 0.5, 2000);
    if (!d.run(this, QStringLiteral("Export to SEG-Y"))) return;
    const std::string path = file->text().toStdString();
    const double maxZ = acceptedNumber(leMax);
    const double minZ = acceptedNumber(leMin);
    const double spacing = acceptedNumber(leSpacing);
    if (!exportPathGiven(this, path)) return;
    const RootPath out = VelmoraAppData::root_path_of(path);
    // Must be built before the export writes anything, because exportSucceeded() uses it
    // afterwards to judge the output. The other exports here that use such a check keep the same
    // order.
    const ExportOutputCheck check(out);
    {
        // The inner block ends the wait cursor before exportSucceeded() can show a message.
        PanelWaitCursor wait(this);
        // Only the exact text "Station" selects the station table; every other kind falls through
        // to the shots. The menu methods below pass the two spellings in use.
        const auto table = kind == QStringLiteral("Station") ? m_merge->station_table() : m_merge->shot_table();
        m_model->exportSegy_Locations(kind.toStdString(), table, attribute->currentText().toStdString(), out, maxZ,
                                      minZ, spacing);
    }
    exportSucceeded(this, check);
}

// Shared by the plain and the CSV-grid menu entries. Two choices pick one of four writers: csvGrid
// decides whether traces lie on the cells of a CSV grid or on the model's own grid, and the
// extrapolate box decides between the full writer and its _Valid variant.
void VNSAnalysisWidget::exportSegy(bool csvGrid)
{
    if (!m_model || !m_merge) return;
    RowsDialog d;
    GridLayoutWidget* g = d.m_grid;
    ComboStringList* attribute = g->addLabeledComboStringListItems(QStringLiteral("Select attribute"), 0,
                                                                   Tools_Qt::toStringList(m_model->threeD_names()));
    QCheckBox* extrapolate = g->addCheckBox(QStringLiteral("Extrapolate outside model boundary (much slower!)"), 1, 1);
    QLineEdit* leMax = g->addLabeledLineEdit(QStringLiteral("Maximum elevation (ft/m)"), QStringLiteral("5800.0"), 2);
    QLineEdit* leMin = g->addLabeledLineEdit(QStringLiteral("Minimum elevation (ft/m)"), QStringLiteral("3000.0"), 3);
    QLineEdit* leSpacing = g->addLabeledLineEdit(QStringLiteral("Sample spacing (ft/m)"), QStringLiteral("10.0"), 4);
    FileSelectorWidget_Grid* file = output(g, 5, QStringLiteral("SEG-Y file name"));
    QCheckBox* limit = g->addCheckBox(QStringLiteral("Limit to polygon"), 6, 1);
    const bool polygonValid = m_merge->polygon_valid();
    // Without a valid polygon the box is both disabled and unchecked, so a remembered "on" cannot
    // show as active for a merge that has nothing to limit by.
    limit->setEnabled(polygonValid);
    limit->setChecked(polygonValid && polygonOption(false));
    // Stays null in the plain form, so later uses have to test it. The row reads an existing grid,
    // hence it is not made through output(), which would mark it as a file to write.
    FileSelectorWidget_Grid* csv = nullptr;
    if (csvGrid) {
        csv = new FileSelectorWidget_Grid(g, 7, QStringLiteral("CSV grid file name"), true);
        csv->setParent(g);
    }
    // Runs after the three fields exist and before the dialog opens, so the user sees the loaded
    // options and not just the literals above.
    exportOptions_load(leMax, leMin, leSpacing);
    checkNumberOnAccept(leMax, QStringLiteral("Maximum elevation (ft/m)"), -200000, 200000);
    checkNumberOnAccept(leMin, QStringLiteral("Minimum elevation (ft/m)"), -200000, 200000);
    checkNumberOnAccept(leSpacing, QStringLiteral("Sample spacing (ft/m)"), 0.5, 2000);
    if (!d.run(this, QStringLiteral("Export to SEG-Y"))) return;
    const std::string name = attribute->currentText().toStdString();
    const std::string path = file->text().toStdString();
    const double maxZ = acceptedNumber(leMax);
    const double minZ = acceptedNumber(leMin);
    const double spacing = acceptedNumber(leSpacing);
    // The accepted numbers are stored before the path is looked at, so they are kept even if the
    // export itself is then refused or fails.
    exportOptions_save(this, maxZ, minZ, spacing);
    std::shared_ptr<Polygon> polygon;
    // The choice is saved only when the box was usable. With a stored "1" and a merge without a
    // polygon, the box shows off, but the stored "1" survives for the next merge that has one. A
    // null polygon tells the writers not to limit the output.
    if (polygonValid) {
        polygonOption_save(this, limit->isChecked());
        if (limit->isChecked()) polygon = m_merge->polygon();
    }
    // exportSegyGrid() calls back with the cells and the output path. The lambda captures locals
    // and controls by reference, so it may only run during this call. Its cells argument matters
    // in the CSV form alone; the other two branches take m_model->grid().
    const bool written = exportSegyGrid(
        this, path, csvGrid, csv ? VelmoraAppData::root_path_of(csv->text().toStdString()) : RootPath(), [&](const std::shared_ptr<Grid3D>& cells, const RootPath& out) {
            if (csvGrid && extrapolate->isChecked())
                m_model->exportSegy_Grid3D(cells, name, out, maxZ, minZ, spacing, polygon);
            else if (csvGrid)
                m_model->exportSegy_Grid3D_Valid(cells, name, out, maxZ, minZ, spacing, polygon);
            else if (extrapolate->isChecked())
                m_model->exportSegy_ModelGrid(m_model->grid(), name, out, maxZ, minZ, spacing, polygon);
            else
                m_model->exportSegy_ModelGrid_Valid(m_model->grid(), name, out, maxZ, minZ, spacing, polygon);
        });
    // The CSV-grid form says nothing when it worked.
    if (written && !csvGrid) AskUser::instance().message(this, QString(), QStringLiteral("Export finished"));
}

void VNSAnalysisWidget::menu_Export_Shot_Segy() { exportSegyAtLocations(QStringLiteral("Shot")); }
void VNSAnalysisWidget::menu_Export_Station_Segy() { exportSegyAtLocations(QStringLiteral("Station")); }
void VNSAnalysisWidget::menu_Export_Segy() { exportSegy(false); }
void VNSAnalysisWidget::menu_Export_Segy_CSV() { exportSegy(true); }

// Needs only the model, not the merge, because no shot or station table is involved.
void VNSAnalysisWidget::menu_Export_Ascii_Space()
{
    if (!m_model) return;
    RowsDialog d;
    ComboStringList* attribute = d.m_grid->addLabeledComboStringListItems(
        QStringLiteral("Select attribute"), 0, Tools_Qt::toStringList(m_model->threeD_names()));
    FileSelectorWidget_Grid* file = output(d.m_grid, 1, QStringLiteral("File name"));
    QCheckBox* halfway = d.m_grid->addCheckBox(QStringLiteral("Export values at halfway points"), 2, 1);
    if (!d.run(this, QStringLiteral("Export to ASCII"))) return;
    const std::string path = file->text().toStdString();
    if (!exportPathGiven(this, path)) return;
    const RootPath out = VelmoraAppData::root_path_of(path);
    const ExportOutputCheck check(out);
    {
        PanelWaitCursor wait(this);
        m_model->exportAsciiSpace(attribute->currentText().toStdString(), out, halfway->isChecked());
    }
    exportSucceeded(this, check);
}

// Unlike the other ASCII export, this one asks for a folder and a root name, and takes its layout
// from a template file.
void VNSAnalysisWidget::menu_Export_Ascii_Template()
{
    if (!m_model) return;
    RowsDialog d;
    ComboStringList* attribute = d.m_grid->addLabeledComboStringListItems(
        QStringLiteral("Select attribute"), 0, Tools_Qt::toStringList(m_model->threeD_names()));
    auto* folder = new FileSelectorWidget_Grid(d.m_grid, 1, QStringLiteral("Output path"), false);
    folder->setParent(d.m_grid);
    QLineEdit* leRoot = d.m_grid->addLabeledLineEdit(QStringLiteral("Root file name"), QStringLiteral("VNS_Velocity"), 2);
    auto* templ = new FileSelectorWidget_Grid(d.m_grid, 3, QStringLiteral("template file name"), true);
    templ->setParent(d.m_grid);
    if (!d.run(this, QStringLiteral("Export to ASCII"))) return;
    const std::string out = folder->text().toStdString();
    const std::string root = leRoot->text().toStdString();
    if (!exportPathGiven(this, out)) return;
    // The root becomes part of a file name inside the chosen folder, so it is checked before any
    // path is built from it.
    if (!path_name_valid(root)) {
        AskUser::instance().critical(this, QStringLiteral("Cannot export"),
                                     Tools_Qt::nameRefusal(QStringLiteral("Root file name"), root));
        return;
    }
    const RootPath outFolder = VelmoraAppData::root_path_of(out);
    // The check watches one file, the root plus ".dat" in the output folder: the default root
    // gives VNS_Velocity.dat.
    const ExportOutputCheck check(outFolder.child(root + ".dat"));
    {
        PanelWaitCursor wait(this);
        m_model->exportAsciiTemplate(attribute->currentText().toStdString(), outFolder, root,
                                     VelmoraAppData::root_path_of(templ->text().toStdString()));
    }
    exportSucceeded(this, check);
}

void VNSAnalysisWidget::menu_Analysis_ExportProfiles()
{
    if (!m_model) return;
    RowsDialog d;
    FileSelectorWidget_Grid* file = output(d.m_grid, 0, QStringLiteral("Output file"));
    QLineEdit* leSpacing =
        d.m_grid->addLabeledLineEdit(QStringLiteral("Location spacing (ft/m)"), QStringLiteral("5000"), 1);
    QLineEdit* leInterval = d.m_grid->addLabeledLineEdit(QStringLiteral("Depth interval (ft/m)"), QStringLiteral("20"), 2);
    checkNumberOnAccept(leSpacing, QStringLiteral("Location spacing (ft/m)"), 100, 20000);
    checkNumberOnAccept(leInterval, QStringLiteral("Depth interval (ft/m)"), 1, 500);
    if (!d.run(this, QStringLiteral("Generate CSV profiles"))) return;
    const std::string path = file->text().toStdString();
    const double spacing = acceptedNumber(leSpacing);
    const double interval = acceptedNumber(leInterval);
    if (!exportPathGiven(this, path)) return;
    const RootPath out = VelmoraAppData::root_path_of(path);
    const ExportOutputCheck check(out);
    // A failed save is reported by userSaveLanded() and ends here, so exportSucceeded() is reached
    // only after the profiles were stored.
    if (!userSaveLanded(this, out, Tools_VNS::export_profiles(m_model, out, spacing, interval))) return;
    exportSucceeded(this, check);
}

// Writes an invented uphole survey computed from the model. Both formats take the same numbers;
// the check box only selects the generator.
void VNSAnalysisWidget::menu_Analysis_SyntheticUpholes()
{
    if (!m_model) return;
    RowsDialog d;
    GridLayoutWidget* g = d.m_grid;
    FileSelectorWidget_Grid* file = output(g, 0, QStringLiteral("Output file"));
    QLineEdit* leSpacing = g->addLabeledLineEdit(QStringLiteral("Location spacing (ft/m)"), QStringLiteral("5000"), 1);
    QLineEdit* leStart = g->addLabeledLineEdit(QStringLiteral("Start Depth (ft/m)"), QStringLiteral("50"), 2);
    QLineEdit* leFinal = g->addLabeledLineEdit(QStringLiteral("Final Depth (ft/m)"), QStringLiteral("500"), 3);
    QLineEdit* leInterval = g->addLabeledLineEdit(QStringLiteral("Depth interval (ft/m)"), QStringLiteral("20"), 4);
    QLineEdit* leRandom = g->addLabeledLineEdit(QStringLiteral("Time randomization"), QStringLiteral("0.05"), 5);
    QCheckBox* xyzdt = g->addCheckBox(QStringLiteral("Use (x,y,z,d,t) format"), 6, 1);
    checkNumberOnAccept(leSpacing, QStringLiteral("Location spacing (ft/m)"), 100, 20000);
    checkNumberOnAccept(leStart, QStringLiteral("Start Depth (ft/m)"), 10, 2000);
    checkNumberOnAccept(leFinal, QStringLiteral("Final Depth (ft/m)"), 100, 20000);
    checkNumberOnAccept(leInterval, QStringLiteral("Depth interval (ft/m)"), 1, 500);
    // Zero is within the range, so the randomization can be switched off.
    checkNumberOnAccept(leRandom, QStringLiteral("Time randomization"), 0, 2);
    if (!d.run(this, QStringLiteral("Generate synthetic uphole survey"))) return;
    const std::string path = file->text().toStdString();
    const double spacing = acceptedNumber(leSpacing);
    const double start = acceptedNumber(leStart);
    const double final = acceptedNumber(leFinal);
    const double interval = acceptedNumber(leInterval);
    const double random = acceptedNumber(leRandom);
    std::cout << "menu_Analysis_SyntheticUpholes " << " spacing " << spacing << " xyzdt " << (xyzdt->isChecked() ? 1 : 0)
              << " minz " << start << " maxz " << final << std::endl;
    if (!exportPathGiven(this, path)) return;
    const RootPath out = VelmoraAppData::root_path_of(path);
    const ExportOutputCheck check(out);
    if (xyzdt->isChecked())
        Tools_VNS::generateSyntheticUphole_XYZDT(m_model, out, spacing, start, final, interval, random);
    else
        Tools_VNS::generateSyntheticUphole(m_model, out, spacing, start, final, interval, random);
    // Neither generator's outcome is looked at here, so success is judged from the check alone.
    exportSucceeded(this, check);
}

void VNSAnalysisWidget::menu_Statics_ExportAll()
{
    if (m_merge) DatabaseActions::export_all_statics(m_merge, this);
}

}  // namespace Tarnwick
