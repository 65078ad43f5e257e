/*
 * Runs the dialogs that create merges from picks, GLI3D, SEG-Y or geometry files, or from existing
 * merges. Most take one path: build a form, attach checks that refuse bad input on OK, run the
 * dialog modally, then copy the fields into a DataStore whose "ClassName" and other keys tell the
 * launched job what to do. Some checks wait until the dialog has closed, and a refusal there ends
 * the import before a record is made. The geometry import differs: it reads the files and stores
 * the merge in this process, without a job.
 */
#include "qt/Shell/dataimportfunctions.h"

#include "data/Job/Import/binaryimportjob.h"
#include "data/Job/Import/gliimportjob.h"
#include "data/Job/Import/projectmergejob.h"
#include "data/Job/Import/segyimporthdf5.h"
#include "data/Job/joboptions.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/ProgramLogic/seismicdatasetbuilder.h"
#include "data/Seismic/segy.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/htmlpage.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Segy/segyimportdatasetwidget.h"
#include "qt/Segy/segyimportfilewidget.h"
#include "qt/Segy/segyimportoptionswidget.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/filelists.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/helpbutton.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/velmoradatapathwidget.h"
#include "qt/Shared/widgetdialog.h"
#include "qt/Shell/shelltools.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QSplitter>
#include <QTextBrowser>
#include <QThread>
#include <QVBoxLayout>
#include <QWizard>

#include <iostream>
#include <utility>
#include <vector>

namespace Tarnwick {

namespace {

void critical(QWidget* parent, const QString& title, const QString& text)
{
    AskUser::instance().critical(parent, title, text);
}

std::string text(QLineEdit* edit) { return edit->text().toStdString(); }
// Switches go into a job record as the texts "1" and "0".
const char* flag(bool on) { return on ? "1" : "0"; }

ComboStringList* dataRootCombo(GridLayoutWidget* grid, int row)
{
    return grid->addLabeledComboStringListItems("VelmoraData path", row,
                                                Tools_Qt::toStringList(VelmoraAppData::instance().pathList_get()));
}

// The data root and the name of a new project, in the first two rows of a
// form, a spacer row below them.
struct NewProjectRows {
    ComboStringList* root;
    QLineEdit* name;
};

// Takes rows 0 to 2 of the grid, so callers place their own fields from row 3 on.
NewProjectRows newProjectRows(GridLayoutWidget* grid)
{
    NewProjectRows rows{dataRootCombo(grid, 0), grid->addLabeledLineEdit("Project name", "", 1)};
    grid->addLabel(" ", 2, 1);
    return rows;
}

// The data root and the name chosen, as the import jobs read them.
void setNewProject(DataStore& record, const NewProjectRows& rows)
{
    record.value_set("cmbVelmoraData", rows.root->currentText().toStdString());
    record.value_set("leMergeName", text(rows.name));
}

// Places a file or folder selector in the given row. The grid becomes its parent and therefore
// deletes it, so callers keep the returned pointer only while the form lives.
FileSelectorWidget_Grid* fileRow(GridLayoutWidget* grid, int row, const QString& label, bool isFile)
{
    auto* selector = new FileSelectorWidget_Grid(grid, row, label, isFile);
    selector->setParent(grid);
    return selector;
}

// Both SEG-Y dialogs end here, so the class name is set in one place. The sleep holds up the
// calling thread, and with it the event loop of the window, for half a second after the launch.
void startSegyImport(const std::shared_ptr<DataStore>& record)
{
    record->value_set("ClassName", "SegyImportHDF5");
    Tools_Qt::launchSingleCPU(record);
    QThread::msleep(500);
}

}  // namespace

// ============================================================================
// Binary picks and GLI3D files
// ============================================================================

void DataImportFunctions::new_import_binary_picks()
{
    auto* grid = new GridLayoutWidget(3, 3);
    const NewProjectRows project = newProjectRows(grid);
    // The name of the merge as the job takes it, and short enough for its
    // dataset's name with a prefix.
    checkOptionOnAccept(project.name, "Project name", BinaryImportJob::declaredOptions(), "leMergeName");
    checkPathNameOnAccept(project.name, "Project name", kMaxNameBytes - DatasetBuildFolder::kNameRoom);
    FileSelectorWidget_Grid* folder = fileRow(grid, 3, "Binary data path", false);
    // The job reads its picks from there.
    checkFolderOnAccept(folder->m_lePath, "Binary data path");
    QLineEdit* size = grid->addLabeledLineEdit("Bin size", "200", 4);
    QLineEdit* decimation = grid->addLabeledLineEdit("Pick Decimation", "1", 5);
    // The numbers as the job takes them.
    checkOptionOnAccept(size, "Bin size", BinaryImportJob::declaredOptions(), "leSize");
    checkOptionOnAccept(decimation, "Pick Decimation", BinaryImportJob::declaredOptions(), "leDec");
    WidgetDialog dialog(nullptr, "New project using binary picks", grid);
    dialog.exec();
    // A cancelled dialog ends here, before a record exists, so no job is started.
    if (!dialog.m_accepted) return;
    auto record = std::make_shared<DataStore>();
    // Numbers are passed on as typed, not converted: a bin size of 200 reaches the job as the text
    // "200". The checks above have already tested them against the options the job declares, which
    // is why the same keys, such as "leSize", appear in both places.
    record->value_set("leDec", text(decimation));
    record->value_set("leSize", text(size));
    record->value_set("fsbin", folder->text().toStdString());
    record->value_set("ClassName", "BinaryImportJob");
    setNewProject(*record, project);
    Tools_Qt::launchSingleCPU(record);
}

void DataImportFunctions::new_import_gli3d()
{
    auto* grid = new GridLayoutWidget(3, 3);
    const NewProjectRows project = newProjectRows(grid);
    // The name of the merge as the job takes it, and short enough for its
    // dataset's name with a prefix.
    checkOptionOnAccept(project.name, "Project name", GliImportJob::declaredOptions(), "leMergeName");
    // One file and no project-per-file choice, hence 1 and false. The dialog for several files
    // asks the same function with its own file count and choice.
    checkPathNameOnAccept(project.name, "Project name", GliImportJob::name_limit(1, false));
    FileSelectorWidget_Grid* file = fileRow(grid, 3, "GLI3D file name", true);
    QLineEdit* size = grid->addLabeledLineEdit("Bin size", "100", 4);
    // The job bins the merge and the dataset with it.
    checkOptionOnAccept(size, "Bin size", GliImportJob::declaredOptions(), "leSize");
    WidgetDialog dialog(nullptr, "New Project using GLI3D file", grid);
    dialog.exec();
    if (!dialog.m_accepted) return;
    auto record = std::make_shared<DataStore>();
    record->value_set("leSize", text(size));
    record->value_set("fsgli", file->text().toStdString());
    record->value_set("ClassName", "GliImportJob");
    setNewProject(*record, project);
    Tools_Qt::launchSingleCPU(record);
}

void DataImportFunctions::new_import_multiple_gli3d()
{
    auto* panel = new BoxLayoutWidget(new QVBoxLayout(), 3, 3);
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
    ComboStringList* root = dataRootCombo(grid, 0);
    QLineEdit* name = grid->addLabeledLineEdit("Root project name", "", 1);
    // This tests the name as a job option only. How long it may be depends on the file count and
    // the generation choice, so that is left to the check made further down, once those widgets
    // exist.
    checkOptionOnAccept(name, "Root project name", GliImportJob::declaredOptions(), "leMergeName");
    QLineEdit* size = grid->addLabeledLineEdit("Bin size", "50", 2);
    grid->addLabel("Increment used if combining data", 3, 1);
    // A suggestion: the job's default adds nothing to the line numbers.
    QLineEdit* increment = grid->addLabeledLineEdit("LineNumber increment", "1000000", 4);
    checkOptionOnAccept(size, "Bin size", GliImportJob::declaredOptions(), "leSize");
    checkOptionOnAccept(increment, "LineNumber increment", GliImportJob::declaredOptions(), "leIncrement");
    ComboStringList* method = grid->addLabeledComboStringListItems(
        "Dataset generation", 5,
        {"Create one Project for each GLI3D file", "Combine all GLI3D data into one Project"});
    auto* files = new MultiFileSelectionWidget("Select GLI3D files");
    panel->addWidget(files, 50);
    // One file per merge names each "<name>_<n>", and a dataset with a
    // prefix of that.
    new DialogAcceptCheck(name, [name, method, files](QWidget* parent) {
        const size_t limit = GliImportJob::name_limit(files->selectedFiles().size(), method->currentIndex() == 0);
        return Tools_Qt::pathNameAccepted(parent, "Root project name", name->text(), limit);
    });
    WidgetDialog dialog(nullptr, "New Project(s) using GLI3D files", panel);
    dialog.exec();
    if (!dialog.m_accepted) return;
    const std::vector<std::string> listed = files->selectedFiles();
    // Asked once the dialog has closed: an empty selection ends the import with a message and
    // launches nothing.
    if (listed.empty()) {
        critical(nullptr, "Cannot import GLI", "Must select at least one GLI3D file");
        return;
    }
    auto record = std::make_shared<DataStore>();
    record->value_set("leIncrement", text(increment));
    record->value_set("leSize", text(size));
    record->value_set("ClassName", "GliImportJob");
    record->value_set("cmbVelmoraData", root->currentText().toStdString());
    record->value_set("leMergeName", text(name));
    // The index itself is the choice: 0 for one project per file, 1 for a single project. The
    // order of the two combo texts is therefore part of what the job is told and must not change
    // on its own.
    record->value_set_int("cmbDatasetMethod", method->currentIndex());
    record->stringList_set("Files", listed);
    Tools_Qt::launchSingleCPU(record);
}

// ============================================================================
// SEG-Y files
// ============================================================================

void DataImportFunctions::new_import_segy_wizard()
{
    // All three pages are given this one record, and the same record goes to the job, so no fields
    // are copied here after the wizard finishes.
    auto record = std::make_shared<DataStore>();
    QWizard wizard;
    // The wizard becomes the parent of its pages and deletes them when it goes out of scope. The
    // record is held by shared pointer and outlives them.
    wizard.addPage(new SegyImportFileWidget(record));
    wizard.addPage(new SegyImportOptionsWidget(record));
    wizard.addPage(new SegyImportDatasetWidget(record));
    wizard.setWindowTitle("SEGY import");
    if (wizard.exec() != QDialog::Accepted) return;
    // A value the record already holds is kept; only a missing "radAppSort" becomes "1".
    if (!record->value_exists("radAppSort")) record->value_set("radAppSort", "1");
    startSegyImport(record);
}

void DataImportFunctions::new_import_segy(QWidget* parent)
{
    auto* splitter = new QSplitter(Qt::Horizontal);
    auto* left = new BoxLayoutWidget(new QVBoxLayout(), 3, 3);
    splitter->addWidget(left);
    left->addWidget(new PushButtonSegyDictionary(), 0);
    GridLayoutWidget* mapGrid = left->addGridLayoutWidget(0, 0, 0);
    FileSelectorWidget_Grid* map = fileRow(mapGrid, 0, "Header map", true);
    // In Qt's filter syntax ";;" separates the groups; the second group lets a map with another
    // extension be picked.
    map->m_filter = "SEGY dictionary files (*.segy_csv);; All files (*.*)";
    auto* files = new MultiSegyFileSelectionWidget("Select SEG-Y files");
    files->m_filter = "SEGY files (*.sgy *.segy);; All files (*.*)";
    left->addWidget(files, 50);
    left->addSpacing(10);
    GridLayoutWidget* grid = left->addGridLayoutWidget(0, 0, 0);
    const NewProjectRows project = newProjectRows(grid);
    // The merge's name as the job takes it; its length is asked once the
    // files are known, below.
    checkOptionOnAccept(project.name, "Project name", SegyImportHDF5::declaredOptions(), "leMergeName");
    QLineEdit* maxOffset = grid->addLabeledLineEdit("Maximum offset (ft/m)", "50000", 3);
    QLineEdit* maxTime = grid->addLabeledLineEdit("Maximum time (ms)", "2000", 4);
    QLineEdit* digi = grid->addLabeledLineEdit("Sample interval (ms)", "4", 5);
    QLineEdit* delay = grid->addLabeledLineEdit("System recording delay (ms)", "0", 6);
    ComboStringList* decimateOptions = grid->addLabeledComboStringListItems(
        "Decimation options", 7,
        {"Do not decimate", "Apply decimation - simple approach", "Apply decimation - uniform shot/station fold"});
    QLineEdit* decimate = grid->addLabeledLineEdit("Decimation (if used)", "5", 8);
    QLineEdit* size = grid->addLabeledLineEdit("Default bin size", "200", 9);
    // The numbers as the import job takes them.
    checkSegyImportNumbers(maxOffset, maxTime, digi, delay, decimate, decimateOptions, size);
    ComboStringList* units = grid->addLabeledComboStringListItems("Units", 10, {"Feet", "Meters"});
    grid->addLabel(" ", 11, 1);
    QCheckBox* sensor = grid->addCheckBox("Apply (Station,Sensor) limits", 12, 1);
    QLineEdit* minSensor = grid->addLabeledLineEdit("Minimum sensor value", "6", 13);
    QLineEdit* maxSensor = grid->addLabeledLineEdit("Maximum sensor value", "6", 14);
    checkSegyImportSensors(minSensor, maxSensor, sensor);
    grid->addLabel(" ", 15, 1);
    ComboStringList* generation = grid->addLabeledComboStringListItems(
        "Dataset generation", 16, {"Create one Project for each SEGY file", "Combine all segy data into one Project"});
    // Combining all files is the starting choice. The index is read again for the name limit and
    // for the record, so 0 must stay the entry for one project per file.
    generation->setCurrentIndex(1);
    ComboStringList* storage = grid->addLabeledComboStringListItems(
        "Dataset storage method", 17, {"Standard Velmora binary files", "SQlite database (smaller surveys)"});
    Tools_Qt::adjustFontSize(left, -1, true);
    auto* help = new QTextBrowser();
    help->setHtml(help_segy_import_page());
    help->setMinimumWidth(450);
    splitter->addWidget(help);

    WidgetDialog dialog(nullptr, "SEGY import", splitter);
    dialog.exec();
    if (!dialog.m_accepted) return;
    // The dialog is closed from here on. The header map, the file list and the length of the name
    // are tested in this order, and the first refusal ends the import before a record is made. An
    // empty refusal text means that the map is accepted.
    const std::string refusal =
        Segy::headerMapRefusal(VelmoraAppData::root_path_of(map->text().toStdString()), false, false);
    if (!refusal.empty()) {
        critical(parent, "Cannot import SEGY", QString::fromStdString(refusal));
        return;
    }
    const std::vector<std::string> listed = files->selectedFiles();
    if (listed.empty()) {
        critical(parent, "Cannot import SEGY", "Must select at least one SEGY file");
        return;
    }
    // The limit follows the number of files and the generation choice: four files with one project
    // each ask for name_limit(4, true), the same four combined for name_limit(4, false).
    if (!Tools_Qt::pathNameAccepted(parent, "Project name", project.name->text(),
                                    SegyImportHDF5::name_limit(listed.size(), generation->currentIndex() == 0)))
        return;
    auto record = std::make_shared<DataStore>();
    record->value_set("cmbUnits", units->currentText().toStdString());
    // The generation choice is stored twice, as an index here and as a flag in
    // "radDataset_MultiD_MultiM". Index 0 gives 0 and "1", index 1 gives 1 and "0"; both must come
    // from the same combo, or the record would contradict itself.
    record->value_set_int("cmbDatasetMethod", generation->currentIndex());
    // The storage choice goes in as the text shown and again as the flag "radMethodSqlite", so
    // rewording the combo entries also changes what the job receives.
    record->value_set("cmbDatasetType", storage->currentText().toStdString());
    record->value_set("radDataset_MultiD_MultiM", flag(generation->currentIndex() == 0));
    record->value_set("radMethodSqlite", flag(storage->currentIndex() == 1));
    // The two sensor limits are written whether or not the box is checked; this flag carries the
    // state of the box.
    record->value_set("chkSensor", flag(sensor->isChecked()));
    record->value_set("leMinSensor", text(minSensor));
    record->value_set("leMaxSensor", text(maxSensor));
    record->value_set("leSize", text(size));
    record->value_set("leDecimate", text(decimate));
    record->value_set_int("comboDecimate", decimateOptions->currentIndex());
    record->value_set("Dictionary", map->text().toStdString());
    record->stringList_set("Files", listed);
    setNewProject(*record, project);
    record->value_set("leMaxOffset", text(maxOffset));
    record->value_set("leMaxTime", text(maxTime));
    record->value_set("leDigi", text(digi));
    record->value_set("leDelay", text(delay));
    startSegyImport(record);
}

// ============================================================================
// Merges of merges
// ============================================================================

std::shared_ptr<Table> DataImportFunctions::merge_candidates(
    const std::string& datasetMethod, const std::function<QString(const std::string&)>& methodLabel)
{
    auto table = std::make_shared<Table>("name", 0);
    // The cells further down are written in this column order. new_merge() finds the name and the
    // root of a selected row by the column titles "Name" and "VelmoraData path of merge", so a
    // change to either title has to be made there too.
    const std::vector<std::string> columns{"Name",        "VelmoraData path of merge", "Dataset type", "Shot count",
                                           "Station count", "Trace count",             "Date created"};
    for (const std::string& c : columns) table->column_add(c, ColumnType::Text);
    // A count that the description lacks is passed on as -9999 and does not keep the merge out of
    // the list.
    auto count = [](DataStore& d, const char* key) { return int_to_text_grouped(d.value_get_int64(key, -9999)); };
    for (const std::string& rootText : VelmoraAppData::instance().pathList_get()) {
        const DataRoot root = VelmoraAppData::data_root(rootText);
        // Listing creates nothing: a root without merges (a drive that is not
        // mounted, say) and a merge folder without a description are passed.
        if (!VelmoraAppData::merges_path_existing(root).valid()) continue;
        for (const std::string& merge : ShellTools::merges_stored(root)) {
            if (!VelmoraAppData::merge_path_existing(root, merge).valid()) continue;
            auto description = VelmoraAppData::merge_description_read(root, merge);
            if (!description) continue;
            // A description that names no method is treated as "DatasetMethod_Standard", both for
            // the filter and for the label.
            const std::string method = description->value_get("DatasetMethod", "DatasetMethod_Standard");
            // A hybrid request takes merges of every method, any other request only exact matches.
            // Asked for "DatasetMethod_KRV", a merge stored as "DatasetMethod_Standard" is passed
            // over; asked for Hdr::DatasetMethod_Hybrid, both are listed.
            if (method != datasetMethod && datasetMethod != Hdr::DatasetMethod_Hybrid) continue;
            const auto row = static_cast<uint64_t>(table->addRow());
            // Cell c goes to column c, so this list and the column titles must keep the same order
            // and length. The root is stored as its text from the path list because new_merge()
            // puts that text into the job's entries. A label function changes only what is shown,
            // as the filter above has used the raw method.
            const std::vector<std::string> cells{
                merge,
                rootText,
                (methodLabel ? methodLabel(method) : QString::fromStdString(method)).toStdString(),
                count(*description, "ShotCount"),
                count(*description, "StationCount"),
                count(*description, "TraceCount"),
                description->value_get("Time", "")};
            for (size_t c = 0; c < cells.size(); ++c) table->putString(row, static_cast<int32_t>(c), cells[c]);
        }
    }
    return table;
}

void DataImportFunctions::new_merge(const std::string& datasetMethod, QWidget* parent,
                                    const std::function<QString(const std::string&)>& methodLabel)
{
    auto* panel = new BoxLayoutWidget(new QVBoxLayout(), 3, 3);
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
    ComboStringList* root = dataRootCombo(grid, 0);
    QLineEdit* name = grid->addLabeledLineEdit("Name", "", 1);
    ComboStringList* units = grid->addLabeledComboStringListItems("Default units", 2, {"Feet", "Meters"});
    // The merged grid's bin follows the units, and the line and point
    // numbers are taken as the source merges hold them: no field offers a
    // choice the job would not use.
    grid->addLabel("Bin size 100 for feet, 50 for meters; line and point numbers as in the merges", 3, 1);
    // The list is built once, before the dialog opens, so a merge created while it is open does
    // not appear. The same table is read again after OK to turn the selected rows back into names
    // and roots.
    const std::shared_ptr<Table> candidates = merge_candidates(datasetMethod, methodLabel);
    auto* table = new SimpleTableWidget();
    table->setTable(candidates, true, true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::MultiSelection);
    panel->addWidget(table, 10);
    // The name becomes the new merge's folder: a refused one is said on OK,
    // and the dialog stays open with it.
    new DialogAcceptCheck(name, [name](QWidget* parent) {
        // An empty name passes here and does not keep the dialog open; it is refused further down,
        // after the selection has been looked at.
        return name->text().isEmpty() || Tools_Qt::pathNameAccepted(parent, "Name", name->text());
    });
    WidgetDialog dialog(nullptr, "New merged project", panel);
    dialog.exec();
    if (!dialog.m_accepted) return;

    std::vector<std::string> entries;
    const int cName = candidates->column_index("Name", -1);
    const int cRoot = candidates->column_index("VelmoraData path of merge", -1);
    // The row number in the view is used as the row number in candidates, so the two must stay in
    // the same order. Numbers outside the table are skipped. Selection is by whole rows, which
    // gives one index for each selected merge.
    for (const QModelIndex& index : table->selectionModel()->selectedRows()) {
        const int row = index.row();
        if (row < 0 || row >= candidates->row_count()) continue;
        const std::string merge = candidates->getString(static_cast<uint64_t>(row), cName);
        const std::string mergeRoot = candidates->getString(static_cast<uint64_t>(row), cRoot);
        // The job cuts each entry at its commas into name and root.
        if (merge.find(',') != std::string::npos || mergeRoot.find(',') != std::string::npos) {
            critical(parent, "Cannot create new merged project",
                     QString("Row %1: the merge name or its data root holds a comma: %2 in %3")
                         .arg(row + 1)
                         .arg(QString::fromStdString(merge), QString::fromStdString(mergeRoot)));
            return;
        }
        // Merge "North" of root "/data/a" becomes the entry "North,/data/a". The root is needed
        // because merges in different roots can have the same name.
        entries.push_back(merge + "," + mergeRoot);
    }
    // The selection is tested before the name, so with both missing the user is told of the
    // selection first.
    if (entries.empty()) {
        critical(parent, "Cannot create new merged project", "Must select at least one dataset");
        return;
    }
    if (name->text().isEmpty()) {
        critical(parent, "Cannot create new merged project", "Must enter merge name");
        return;
    }
    auto record = std::make_shared<DataStore>();
    // This job is given its name and root under "Merge_Name" and "VelmoraPath", not under the
    // "leMergeName" and "cmbVelmoraData" of the file imports, so setNewProject() does not fit
    // here.
    record->value_set("Merge_Name", text(name));
    record->value_set("VelmoraPath", root->currentText().toStdString());
    record->stringList_set("Merges", entries);
    record->value_set("Units", units->currentText().toStdString());
    record->value_set("ClassName", "ProjectMergeJob_Merges");
    Tools_Qt::launchSingleCPU(record);
}

// ============================================================================
// Geometry-only merge
// ============================================================================

void DataImportFunctions::new_import_just_geom()
{
    auto* grid = new GridLayoutWidget(3, 3);
    const NewProjectRows project = newProjectRows(grid);
    FileSelectorWidget_Grid* shots = fileRow(grid, 3, "Shot file name", true);
    FileSelectorWidget_Grid* stations = fileRow(grid, 4, "Station file name", true);
    WidgetDialog dialog(nullptr, "New Project using just geometry files", grid);
    dialog.exec();
    if (!dialog.m_accepted) return;
    // No check is attached to this form: the files and the name are tested in the function called
    // here. Its result can be ignored because it tells the user of each refusal itself.
    create_geometry_merge(project.root->currentText().toStdString(), text(project.name),
                          shots->text().toStdString(), stations->text().toStdString());
}

bool DataImportFunctions::create_geometry_merge(const std::string& root, const std::string& name,
                                                const std::string& shotFile, const std::string& stationFile)
{
    // The steps run in a fixed order: the files must exist, both tables must hold usable rows, the
    // name must be valid and free, and only then is the merge stored. Refusals before the store
    // need no clean-up here; a failed store has its folder removed. True is returned only after
    // the tables have been stored.
    const char* prefix = "DataImportFunctions::new_import_just_geom() ";
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // The user's own files, as chosen.
    const RootPath shotPath = VelmoraAppData::root_path_of(shotFile);
    const RootPath stationPath = VelmoraAppData::root_path_of(stationFile);
    if (!fs.file_exists(shotPath) || !fs.file_exists(stationPath)) {
        critical(nullptr, "Cannot create project", "The shot or station file dows not exist");
        return false;
    }
    std::vector<std::string> shotLines, stationLines;
    fs.text_read(shotPath, shotLines, false);
    fs.text_read(stationPath, stationLines, false);
    auto shots = std::make_shared<Table>("Shot", shotLines, false, false);
    auto stations = std::make_shared<Table>("Station", stationLines, false, false);
    std::cout << prefix << " merge_shot_table " << shots->row_count() << " merge_station_table "
              << stations->row_count() << std::endl;
    // A table without rows or without its record IDs would make a merge
    // that holds nothing usable.
    if (shots->row_count() == 0 || stations->row_count() == 0 || !shots->column_exists("ShotID") ||
        !stations->column_exists("StationID")) {
        critical(nullptr, "Cannot create project", "The shot or station file holds no data");
        return false;
    }
    // The name becomes the merge folder: empty, "." and the like are refused.
    const DataRoot dataRoot = VelmoraAppData::data_root(root);
    // A refused name never reaches merge_path_get(); the invalid path used in its place is caught
    // by the test below, together with a name already in use.
    const RootPath folder = !path_name_valid(name) ? RootPath() : VelmoraAppData::merge_path_get(dataRoot, name);
    std::cout << prefix << " path " << root << " name " << name << " fullPath " << folder.text() << std::endl;
    // This has to come before the merge object is made. The clean-up after a failed store removes
    // the whole folder, so the folder must not belong to a merge that was there before.
    if (!folder.valid() || VelmoraAppData::merge_name_taken(dataRoot, name)) {
        critical(nullptr, "Cannot create project", "Merge name not valid or already exists");
        return false;
    }
    std::cout << prefix << "1 " << std::endl;
    // The loop runs over copies of the two shared pointers, so the columns are added to the tables
    // themselves. A column that came with the file keeps its values; a missing one is filled for
    // all rows, with 0 for Hdr::Killed and 1 for "Polarity". This must precede the store for the
    // columns to be part of it.
    for (const auto& table : {shots, stations}) {
        if (!table->column_exists(Hdr::Killed)) table->column_set_int32(Hdr::Killed, 0);
        if (!table->column_exists("Polarity")) table->column_set_int32("Polarity", 1);
    }
    // The object is a temporary made for its effect, and valid() tells whether the store worked.
    // It is destroyed at the end of the condition, before the folder is removed.
    if (!Program_Merge(name, dataRoot, shots, stations).valid()) {
        // The merge object made the folder just now.
        fs.dir_remove_within(VelmoraAppData::merges_path(dataRoot), folder);
        critical(nullptr, "Cannot create project", "The shot and station tables could not be stored");
        return false;
    }
    std::cout << prefix << "3 " << std::endl;
    // This uses another constructor, which takes the merge by name and root without the tables, so
    // it must follow the successful store. Again the object is dropped at once.
    Program_Merge(name, dataRoot, false, -9999);
    return true;
}

// ---- data roots -------------------------------------------------------------------------------

bool DataImportFunctions::velmora_data_paths()
{
    std::cout << "DataImportFunctions::velmora_data_paths() " << std::endl;
    auto* editor = new VelmoraDataPathWidget();
    WidgetDialog dialog(nullptr, QStringLiteral("Select VelmoraData paths"), editor);
    dialog.exec();
    if (!dialog.m_accepted) return false;
    std::cout << "DataImportFunctions::velmora_data_paths() OK" << std::endl;
    // Reached only after OK. A cancelled dialog returns false without this call, so the caller can
    // tell whether the list of roots may have changed.
    editor->accept_changes();
    return true;
}

}  // namespace Tarnwick
