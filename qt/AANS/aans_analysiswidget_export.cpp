// The "Export" menu of the AANS panel.

#include "qt/AANS/aans_analysiswidget.h"

#include "data/AANS/aans_model.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/table.h"
#include "data/Shared/fileidentity.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QCheckBox>
#include <QLineEdit>

#include <mutex>

namespace Tarnwick {

// Runs the export dialogs and judges success by the file on disk, not by a value returned from the
// model's writers. A dialog collects an attribute, an elevation window and an output path, and
// once it is accepted the path is tested, a check object is built and the model writes the file.
// The check records the file's state when constructed and compares it later, so it has to exist
// before the writer starts. The gridded SEG-Y export also keeps its elevation window in the
// application defaults, which are read and changed under the application's mutex.
ExportOutputCheck::ExportOutputCheck(const RootPath& path) : m_path(path)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    m_identity = file_identity(m_path);
    m_size = fs.file_size(m_path);
}

// Compares the file now with the state taken in the constructor. An empty identity now means there
// is no output to speak of, so the answer is false whatever was there before.
bool ExportOutputCheck::written() const
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string identity = file_identity(m_path);
    if (identity.empty()) return false;
    // An empty recorded identity means the file is new, which is enough. Otherwise the identity or
    // the size must differ: an old file of 4000 bytes that keeps its identity and is still 4000
    // bytes counts as not written, so a stale file is not taken for a fresh export.
    return m_identity.empty() || identity != m_identity || fs.file_size(m_path) != m_size;
}

// Tests the raw text of the selector, before it is turned into a root path. The user is told here,
// so callers just return on false.
bool exportPathGiven(QWidget* parent, const std::string& path)
{
    if (!path.empty()) return true;
    AskUser::instance().critical(parent, QStringLiteral("Cannot export"), QStringLiteral("No output file selected"));
    return false;
}

// Call after the writer has returned, with a check built before it started. It reports a failure
// itself with the path, and leaves any message of success to the caller.
bool exportSucceeded(QWidget* parent, const ExportOutputCheck& check)
{
    if (check.written()) return true;
    AskUser::instance().critical(parent, QStringLiteral("Cannot export"),
                                 QStringLiteral("Export failed: ") + QString::fromStdString(check.m_path.text()));
    return false;
}

void exportOptions_load(QLineEdit* maxZ, QLineEdit* minZ, QLineEdit* spacing)
{
    VelmoraAppData& app = VelmoraAppData::instance();
    // Held for the whole function because the defaults tree is shared; testing for the options
    // node, creating it and reading it must be one step for other threads that take this mutex.
    std::lock_guard<std::recursive_mutex> lock(app.mutex());
    const std::shared_ptr<DataStore> defaults = app.defaults_get();
    if (!defaults) return;
    // Creates the node on first use, so the tree_get that follows has something to return.
    if (!defaults->tree_exists("TomoExportOptions")) defaults->tree_set("TomoExportOptions", std::make_shared<DataStore>());
    const std::shared_ptr<DataStore> options = defaults->tree_get("TomoExportOptions");
    // The second argument is the text used while no value is stored. Whatever comes back replaces
    // the text the dialog gave the field when it was built.
    maxZ->setText(QString::fromStdString(options->value_get("leMaxZ", "5800")));
    minZ->setText(QString::fromStdString(options->value_get("leMinZ", "3000")));
    spacing->setText(QString::fromStdString(options->value_get("leSpacing", "10")));
}

// Stores the window under the same node and keys that exportOptions_load reads, so a key changed
// in one must be changed in the other. Without a defaults store nothing is kept and the export
// still goes on.
void exportOptions_save(QWidget* window, double maxZ, double minZ, double spacing)
{
    VelmoraAppData& app = VelmoraAppData::instance();
    std::lock_guard<std::recursive_mutex> lock(app.mutex());
    const std::shared_ptr<DataStore> defaults = app.defaults_get();
    if (!defaults) return;
    if (!defaults->tree_exists("TomoExportOptions")) defaults->tree_set("TomoExportOptions", std::make_shared<DataStore>());
    const std::shared_ptr<DataStore> options = defaults->tree_get("TomoExportOptions");
    options->value_set_double("leMaxZ", maxZ);
    options->value_set_double("leMinZ", minZ);
    options->value_set_double("leSpacing", spacing);
    // Called with the lock still held; the mutex is recursive, so code on this thread can take it
    // again without blocking itself.
    saveDefaults(window);
}

// Shared frame of the SEG-Y grid exports: it tests the path, loads the cells if asked, and calls
// run once between taking and testing the file state. False covers a missing path, a grid that
// could not be read and an output that did not change. With csvGrid false, run receives a null
// cells pointer and csvPath is not used.
bool exportSegyGrid(QWidget* panel, const std::string& path, bool csvGrid, const RootPath& csvPath,
                    const std::function<void(const std::shared_ptr<Grid3D>&, const RootPath&)>& run)
{
    if (!exportPathGiven(panel, path)) return false;
    std::shared_ptr<Grid3D> cells;
    if (csvGrid) {
        cells = std::make_shared<Grid3D>();
        // The grid is read before the output state is taken, so a failed import ends here without
        // run having touched the output file.
        if (!cells->import_ascii(csvPath, true)) return false;
    }
    const RootPath out = VelmoraAppData::root_path_of(path);
    const ExportOutputCheck check(out);
    {
        // The inner block ends the wait cursor before exportSucceeded can open its error box.
        PanelWaitCursor wait(panel);
        run(cells, out);
    }
    return exportSucceeded(panel, check);
}

namespace {

// Elevation window as numbers, top first. The model's export calls take the values in the same
// order: maximum, minimum, spacing.
struct Window {
    double maxZ = 0.0, minZ = 0.0, spacing = 10.0;
};

// The elevation window's fields refused on OK unless numbers within their
// ranges; readWindow takes them as typed once accepted.
void checkWindow(QLineEdit* maxZ, QLineEdit* minZ, QLineEdit* spacing)
{
    // The limits are attached to the fields, so this must come before the dialog is executed;
    // readWindow relies on them having passed.
    checkNumberOnAccept(maxZ, QStringLiteral("Maximum elevation (ft/m)"), -200000, 200000);
    checkNumberOnAccept(minZ, QStringLiteral("Minimum elevation (ft/m)"), -200000, 200000);
    checkNumberOnAccept(spacing, QStringLiteral("Sample spacing (ft/m)"), 0.5, 2000);
}

// Meaningful only after the dialog was accepted, when the fields have gone through the tests set
// by checkWindow.
Window readWindow(QLineEdit* maxZ, QLineEdit* minZ, QLineEdit* spacing)
{
    Window w;
    w.maxZ = acceptedNumber(maxZ);
    w.minZ = acceptedNumber(minZ);
    w.spacing = acceptedNumber(spacing);
    return w;
}

}  // namespace

// Writes SEG-Y at the shot or station positions of the merge program, which is why both the model
// and the merge are needed. The kind also goes to the model as text.
void AANS_AnalysisWidget::exportSegyAtLocations(const QString& kind)
{
    if (!m_model || !m_merge) return;
    auto* grid = new GridLayoutWidget(3, 3);
    ComboStringList* attribute = grid->addLabeledComboStringListItems(QStringLiteral("Select attribute"), 0,
                                                                      Tools_Qt::toStringList(m_model->threeD_names()));
    QLineEdit* leMax = grid->addLabeledLineEdit(QStringLiteral("Maximum elevation (ft/m)"), QStringLiteral("5000.0"), 1);
    QLineEdit* leMin = grid->addLabeledLineEdit(QStringLiteral("Minimum elevation (ft/m)"), QStringLiteral("0.0"), 2);
    QLineEdit* leSpacing = grid->addLabeledLineEdit(QStringLiteral("Sample spacing (ft/m)"), QStringLiteral("10.0"), 3);
    FileSelectorWidget_Grid file(grid, 4, QStringLiteral("SEG-Y file name"), true);
    // Cleared for output paths; the CSV grid selectors in the other dialogs, which name an input,
    // keep the default.
    file.m_openFile = false;
    checkWindow(leMax, leMin, leSpacing);
    WidgetDialog dialog(this, QStringLiteral("Export to SEG-Y"), grid);
    dialog.exec();
    if (!dialog.m_accepted) return;
    const std::string path = file.text().toStdString();
    const Window w = readWindow(leMax, leMin, leSpacing);
    if (!exportPathGiven(this, path)) return;
    const RootPath out = VelmoraAppData::root_path_of(path);
    const ExportOutputCheck check(out);
    {
        PanelWaitCursor wait(this);
        // Any kind other than "Station" selects the shot table, so a new kind would need its own
        // branch here.
        const auto table = kind == QStringLiteral("Station") ? m_merge->station_table() : m_merge->shot_table();
        m_model->exportSegy_Locations(kind.toStdString(), table, attribute->currentText().toStdString(), out, w.maxZ,
                                      w.minZ, w.spacing);
    }
    exportSucceeded(this, check);
}

// One dialog for four writers: the csvGrid argument decides where the cells come from, and the
// check box decides whether positions outside the model boundary are filled.
void AANS_AnalysisWidget::exportSegy(bool csvGrid)
{
    if (!m_model) return;
    auto* grid = new GridLayoutWidget(3, 3);
    ComboStringList* attribute = grid->addLabeledComboStringListItems(QStringLiteral("Select attribute"), 0,
                                                                      Tools_Qt::toStringList(m_model->threeD_names()));
    QCheckBox* extrapolate =
        grid->addCheckBox(QStringLiteral("Extrapolate outside model boundary (much slower!)"), 1, 1);
    QLineEdit* leMax = grid->addLabeledLineEdit(QStringLiteral("Maximum elevation (ft/m)"), QStringLiteral("5800.0"), 2);
    QLineEdit* leMin = grid->addLabeledLineEdit(QStringLiteral("Minimum elevation (ft/m)"), QStringLiteral("3000.0"), 3);
    QLineEdit* leSpacing = grid->addLabeledLineEdit(QStringLiteral("Sample spacing (ft/m)"), QStringLiteral("10.0"), 4);
    FileSelectorWidget_Grid file(grid, 5, QStringLiteral("SEG-Y file name"), true);
    file.m_openFile = false;
    std::unique_ptr<FileSelectorWidget_Grid> csv;
    // Stays null without a CSV grid, and the call below tests the pointer before reading its text.
    if (csvGrid) csv = std::make_unique<FileSelectorWidget_Grid>(grid, 6, QStringLiteral("CSV grid file name"), true);
    // Runs after the fields exist and before the dialog shows, so the user sees the stored window
    // instead of the literals above.
    exportOptions_load(leMax, leMin, leSpacing);
    checkWindow(leMax, leMin, leSpacing);
    WidgetDialog dialog(this, QStringLiteral("Export to SEG-Y"), grid);
    dialog.exec();
    if (!dialog.m_accepted) return;
    const std::string name = attribute->currentText().toStdString();
    const std::string path = file.text().toStdString();
    const Window w = readWindow(leMax, leMin, leSpacing);
    // Saved before the path is tested and the file written, so the window is remembered even if
    // the export then fails.
    exportOptions_save(this, w.maxZ, w.minZ, w.spacing);
    // The lambda captures locals and widgets by reference. That holds because exportSegyGrid calls
    // it before returning, while the dialog is still in scope.
    const bool written = exportSegyGrid(
        this, path, csvGrid, csv ? VelmoraAppData::root_path_of(csv->text().toStdString()) : RootPath(), [&](const std::shared_ptr<Grid3D>& cells, const RootPath& out) {
            // The _Valid variants serve the unchecked box. With a CSV grid and no extrapolation,
            // for example, exportSegy_Grid3D_Valid is called.
            if (csvGrid && extrapolate->isChecked())
                m_model->exportSegy_Grid3D(cells, name, out, w.maxZ, w.minZ, w.spacing);
            else if (csvGrid)
                m_model->exportSegy_Grid3D_Valid(cells, name, out, w.maxZ, w.minZ, w.spacing);
            else if (extrapolate->isChecked())
                m_model->exportSegy_ModelGrid(name, out, w.maxZ, w.minZ, w.spacing);
            else
                m_model->exportSegy_ModelGrid_Valid(name, out, w.maxZ, w.minZ, w.spacing);
        });
    if (written) AskUser::instance().message(this, QString(), QStringLiteral("Export finished"));
}

// The CSV counterpart of exportSegy. It starts from its own literals and does not touch the stored
// window, so values typed here do not show up in the SEG-Y dialog.
void AANS_AnalysisWidget::exportAscii(bool csvGrid)
{
    if (!m_model) return;
    auto* grid = new GridLayoutWidget(3, 3);
    ComboStringList* attribute = grid->addLabeledComboStringListItems(QStringLiteral("Select attribute"), 0,
                                                                      Tools_Qt::toStringList(m_model->threeD_names()));
    QLineEdit* leMax = grid->addLabeledLineEdit(QStringLiteral("Maximum elevation (ft/m)"), QStringLiteral("5700.0"), 1);
    QLineEdit* leMin = grid->addLabeledLineEdit(QStringLiteral("Minimum elevation (ft/m)"), QStringLiteral("3000.0"), 2);
    QLineEdit* leSpacing = grid->addLabeledLineEdit(QStringLiteral("Sample spacing (ft/m)"), QStringLiteral("20.0"), 3);
    FileSelectorWidget_Grid file(grid, 4, QStringLiteral("Output CSV file name"), true);
    file.m_openFile = false;
    std::unique_ptr<FileSelectorWidget_Grid> csv;
    if (csvGrid) csv = std::make_unique<FileSelectorWidget_Grid>(grid, 5, QStringLiteral("CSV grid file name"), true);
    checkWindow(leMax, leMin, leSpacing);
    WidgetDialog dialog(this, QStringLiteral("Export to CSV"), grid);
    dialog.exec();
    if (!dialog.m_accepted) return;
    const std::string name = attribute->currentText().toStdString();
    const std::string path = file.text().toStdString();
    const Window w = readWindow(leMax, leMin, leSpacing);
    if (!exportPathGiven(this, path)) return;
    const RootPath out = VelmoraAppData::root_path_of(path);
    if (csvGrid) {
        auto cells = std::make_shared<Grid3D>();
        // Reading the cells comes before the output check, so an unreadable grid leaves the output
        // file alone.
        if (!cells->import_ascii(VelmoraAppData::root_path_of(csv->text().toStdString()), true)) return;
        const ExportOutputCheck check(out);
        m_model->exportCSV_Grid3D(cells, name, out, w.maxZ, w.minZ, w.spacing);
        exportSucceeded(this, check);
        return;
    }
    // Taken right before the writer, so the comparison covers just this export.
    const ExportOutputCheck check(out);
    m_model->exportCSV_ModelGrid(name, out, w.maxZ, w.minZ, w.spacing);
    if (exportSucceeded(this, check)) AskUser::instance().message(this, QString(), QStringLiteral("Export finished"));
}

// The handlers differ only in the argument they pass: a kind for the location exports, and for the
// others whether a CSV file supplies the cells.
void AANS_AnalysisWidget::menu_Export_Shot_Segy() { exportSegyAtLocations(QStringLiteral("Shot")); }
void AANS_AnalysisWidget::menu_Export_Station_Segy() { exportSegyAtLocations(QStringLiteral("Station")); }
void AANS_AnalysisWidget::menu_Export_Segy() { exportSegy(false); }
void AANS_AnalysisWidget::menu_Export_Segy_CSV() { exportSegy(true); }
void AANS_AnalysisWidget::menu_Export_ASCII() { exportAscii(false); }
void AANS_AnalysisWidget::menu_Export_ASCII_CSV() { exportAscii(true); }

}  // namespace Tarnwick
