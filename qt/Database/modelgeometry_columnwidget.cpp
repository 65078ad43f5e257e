/*
 * Drives a cascade of lists in which each choice refills the ones below it: data root, project,
 * model kind, model, then the columns of the model's two tables. A change enters at its own level
 * and runs down through reloadProjects, handleProjectList, reloadModels, handleModelList and
 * handleCombo, which emits selectionChanged once the column lists are filled. The merge path and
 * the two loaded tables are the state shared between the levels, and columnMean and
 * columnInterpolator read them together with the chosen column. Stored choices have to be restored
 * from the top down, since selecting a project or model refills what lies below.
 */
#include "qt/Database/modelgeometry_columnwidget.h"

#include "data/Shared/hdr.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/MergeManager/databaseactions.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/resources.h"
#include "qt/Shared/tools_qt.h"

#include <QComboBox>
#include <QGridLayout>
#include <QIcon>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace Tarnwick {

namespace {

// The order is part of the contract: tablesChoice returns the position in this list, and
// tableChoiceNames, columnMean and columnInterpolator test for 0, 1 and 2. A new entry also needs
// the range check in tablesChoice widened.
const QStringList& tableChoices()
{
    static const QStringList items{QStringLiteral("Both Shot and Station tables"), QStringLiteral("Only the Shot table"),
                                   QStringLiteral("Only the Station table")};
    return items;
}

}  // namespace

// Static so that another column panel can place the same list in its own grid. The items are added
// before the caller can connect anything, so filling the list triggers no slot.
QComboBox* ModelGeometry_ColumnWidget::addTablesChoice(GridLayoutHelpers& grid, int row)
{
    QComboBox* tables = grid.addLabeledComboBox(QStringLiteral("Select tables"), row);
    tables->addItems(tableChoices());
    return tables;
}

// The delay-time flag is set in the initializer list because build already reads it when it fills
// the kinds and runs the first load.
ModelGeometry_ColumnWidget::ModelGeometry_ColumnWidget(const QString& title, bool includeDelayTime)
    : GridLayoutGroupBox(title, 0, 0), m_includeDelayTime(includeDelayTime)
{
    build(false, false, false);
}

ModelGeometry_ColumnWidget::ModelGeometry_ColumnWidget(const QString& title, bool withValueAndAxes, bool withTables,
                                                       bool withColumn, bool includeDelayTime)
    : GridLayoutGroupBox(title, 0, 0), m_includeDelayTime(includeDelayTime)
{
    build(withValueAndAxes, withTables, withColumn);
}

// Places the rows, fills the fixed lists, connects the signals and then loads once. The value and
// axis rows need both withValueAndAxes and withTables; without withTables the code falls through
// to the withColumn case. With both set, the tables take row 4, the value column 5, X 6 and Y 7,
// which leaves m_row at 8; with withColumn alone the column takes row 4 and m_row is 5.
void ModelGeometry_ColumnWidget::build(bool withValueAndAxes, bool withTables, bool withColumn)
{
    m_listPath = addLabeledComboStringList(QStringLiteral("Velmora path"), 0);
    m_listProject = addLabeledComboStringList(QStringLiteral("Project"), 1);
    addToolButton(resources_reloadIcon(), QStringLiteral("Reload projects"), 1, 2, this, SLOT(reloadProjects()));
    m_cmbModelType = addLabeledComboBox(QStringLiteral("Model type"), 2);
    m_listModel = addLabeledComboStringList(QStringLiteral("Model"), 3);
    addToolButton(resources_reloadIcon(), QStringLiteral("Reload models"), 3, 2, this, SLOT(reloadModels()));
    int row = 4;

    // The lists that are not placed still exist (and are filled), hidden.
    auto hiddenList = [this]() {
        // The panel is the parent, so it deletes the list. Because every list pointer is set by
        // the end of build, the handlers can fill and read the lists without null checks.
        auto* list = new ComboStringList(this);
        list->hide();
        return list;
    };
    bool columnShown = false, axesShown = false;
    if (withTables) {
        m_cmbTables = addLabeledComboBox(QStringLiteral("Select tables"), row++);
    } else {
        m_cmbTables = new QComboBox(this);
        m_cmbTables->hide();
    }
    // The hidden list is filled as well: adding items to an empty combo box selects the first, so
    // a panel without the tables row works on both tables.
    m_cmbTables->addItems(tableChoices());
    if (withTables && withValueAndAxes) {
        m_listColumn = addLabeledComboStringList(QStringLiteral("Value column"), row);
        addToolButton(resources_reloadIcon(), QStringLiteral("Reload columns"), row++, 2, this,
                      SLOT(handleModelList()));
        m_listX = addLabeledComboStringList(QStringLiteral("X axis column"), row++);
        m_listY = addLabeledComboStringList(QStringLiteral("Y axis column"), row++);
        columnShown = axesShown = true;
    } else if (withColumn) {
        m_listColumn = addLabeledComboStringList(QStringLiteral("Column"), row);
        addToolButton(resources_reloadIcon(), QStringLiteral("Reload columns"), row++, 2, this,
                      SLOT(handleModelList()));
        columnShown = true;
    }
    if (!m_listColumn) m_listColumn = hiddenList();
    if (!m_listX) m_listX = hiddenList();
    if (!m_listY) m_listY = hiddenList();
    m_row = row;

    QStringList kinds;
    if (m_includeDelayTime) kinds << QStringLiteral("Delay time models");
    kinds << QStringLiteral("VNS Tomography models") << QStringLiteral("AANS Tomography models");
    m_cmbModelType->addItems(kinds);
    m_cmbModelType->setCurrentIndex(0);
    m_listPath->setStrings(Tools_Qt::toStringList(VelmoraAppData::instance().pathList_get()));

    // Connected only after the kinds and paths are in place, so that filling them does not start
    // the cascade early. The closing reloadProjects call then runs it once from the top.
    connect(m_listPath, SIGNAL(currentChanged()), this, SLOT(reloadProjects()));
    connect(m_listProject, SIGNAL(currentChanged()), this, SLOT(handleProjectList()));
    connect(m_cmbModelType, SIGNAL(currentIndexChanged(int)), this, SLOT(handleComboType(int)));
    connect(m_listModel, SIGNAL(currentChanged()), this, SLOT(handleModelList()));
    // Lists that are not placed stay unconnected, as the user cannot change them.
    if (withTables) connect(m_cmbTables, SIGNAL(currentIndexChanged(int)), this, SLOT(handleCombo(int)));
    if (columnShown) connect(m_listColumn, SIGNAL(currentChanged()), this, SLOT(handleColumn()));
    if (axesShown) {
        connect(m_listX, SIGNAL(currentChanged()), this, SLOT(handleColumn()));
        connect(m_listY, SIGNAL(currentChanged()), this, SLOT(handleColumn()));
    }

    m_layout->setColumnStretch(0, 0);
    m_layout->setColumnStretch(1, 10);
    m_layout->setColumnStretch(2, 0);
    reloadProjects();
}

ModelGeometry_ColumnWidget::~ModelGeometry_ColumnWidget() = default;

std::string ModelGeometry_ColumnWidget::modelTypeFolder() const
{
    if (isDelayTime()) return "DelayTime";
    if (isVNS()) return "VNS";
    if (isAANS()) return "AANS";
    return std::string();
}

// The three kind tests depend on the order in which build adds the kinds. With delay time the
// indexes are 0, 1 and 2; without it VNS is 0 and AANS is 1. An index of -1 matches none of them,
// and modelTypeFolder then returns an empty name.
bool ModelGeometry_ColumnWidget::isDelayTime() const
{
    return m_includeDelayTime && m_cmbModelType->currentIndex() == 0;
}

bool ModelGeometry_ColumnWidget::isVNS() const
{
    return m_cmbModelType->currentIndex() == (m_includeDelayTime ? 1 : 0);
}

bool ModelGeometry_ColumnWidget::isAANS() const
{
    return m_cmbModelType->currentIndex() == (m_includeDelayTime ? 2 : 1);
}

// An index outside the list, such as -1 for no selection, counts as both tables.
int ModelGeometry_ColumnWidget::tablesChoice() const
{
    const int i = m_cmbTables->currentIndex();
    return i >= 0 && i <= 2 ? i : 0;
}

// The handler is called directly so that the model and column lists match the restored project
// before the caller goes on to selectModel.
void ModelGeometry_ColumnWidget::selectProject(const QString& name)
{
    m_listProject->restoreChoice(name);
    handleProjectList();
}

void ModelGeometry_ColumnWidget::selectModel(const QString& name)
{
    m_listModel->restoreChoice(name);
    handleModelList();
}

void ModelGeometry_ColumnWidget::selectColumn(const QString& name) { m_listColumn->restoreChoice(name); }

bool ModelGeometry_ColumnWidget::choiceMissing() const
{
    for (const ComboStringList* list : {m_listProject, m_listModel, m_listColumn})
        if (!list->missingChoice().isEmpty()) return true;
    return false;
}

// The counts are checked along with choiceMissing because an empty list with no stored name is not
// missing anything, yet offers nothing to work on.
bool ModelGeometry_ColumnWidget::selectionComplete() const
{
    return m_listProject->count() > 0 && m_listColumn->count() > 0 && m_listModel->count() > 0 && !choiceMissing();
}

void ModelGeometry_ColumnWidget::reloadProjects()
{
    const DataRoot root = VelmoraAppData::data_root(m_listPath->currentText().toStdString());
    m_listProject->setStrings(Tools_Qt::toStringList(VelmoraAppData::merge_list(root)));
    handleProjectList();
}

// The column lists are emptied first, so none of them still shows names from the former project.
// Without a chosen project the merge path and both tables are dropped too; otherwise columnMean
// and columnInterpolator would go on reading the former model's tables.
void ModelGeometry_ColumnWidget::handleProjectList()
{
    m_listColumn->setStrings({});
    m_listX->setStrings({});
    m_listY->setStrings({});
    if (m_listProject->chosenText().isEmpty()) {
        m_projectName.clear();
        m_mergePath = RootPath();
        m_listModel->setStrings({});
        m_shotTable.reset();
        m_stationTable.reset();
        return;
    }
    m_projectName = m_listProject->chosenText().toStdString();
    m_mergePath = VelmoraAppData::merge_path_get(VelmoraAppData::data_root(m_listPath->currentText().toStdString()),
                                                m_projectName);
    reloadModels();
}

void ModelGeometry_ColumnWidget::reloadModels()
{
    // Refilled silently: the kind's own signal (or the project's) has
    // already brought us here.
    m_listModel->m_reloading = true;
    m_listModel->clear();
    m_listModel->m_reloading = false;
    const std::string folder = modelTypeFolder();
    std::vector<std::string> listed;
    // An invalid merge path or an empty kind folder leaves the list empty, and handleModelList
    // then releases the tables.
    if (m_mergePath.valid() && !folder.empty()) listed = modelNames(m_mergePath.child(folder));
    m_listModel->setStrings(Tools_Qt::toStringList(listed));
    handleModelList();
}

std::vector<std::string> ModelGeometry_ColumnWidget::modelNames(const RootPath& folder)
{
    std::vector<std::string> listed;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    if (!fs.dir_exists(folder)) return listed;
    std::vector<std::string> names;
    fs.dir_list(folder, names);
    for (const auto& n : names) {
        const RootPath path = folder.child(n);
        // Both tests are needed: a plain file in the kind's folder is no model, and neither is a
        // sub-folder without the description file.
        if (fs.dir_exists(path) && fs.file_exists(path.child(Hdr::DescriptionFile))) listed.push_back(n);
    }
    // Names compare byte by byte, so capitals come before small letters: "Zeta" is listed ahead of
    // "alpha".
    std::sort(listed.begin(), listed.end());
    return listed;
}

// Also the slot of the "Reload columns" button, so the tables are loaded again even when the model
// has not changed.
void ModelGeometry_ColumnWidget::handleModelList()
{
    const std::string name = m_listModel->chosenText().toStdString();
    if (name.empty() || !m_mergePath.valid()) {
        // No model chosen (none listed, or a stored one missing): no columns.
        m_shotTable.reset();
        m_stationTable.reset();
        handleCombo(m_cmbTables->currentIndex());
        return;
    }
    const RootPath folder = m_mergePath.child(modelTypeFolder(), name);
    m_shotTable = TableFileManager(folder.child("ShotTable"), Hdr::Shot).table_load();
    m_stationTable = TableFileManager(folder.child("StationTable"), Hdr::Station).table_load();
    handleCombo(m_cmbTables->currentIndex());
}

void ModelGeometry_ColumnWidget::handleComboType(int) { reloadModels(); }

// Both tables must be loaded even when the choice names just one. Any choice other than 1 or 2,
// including -1, gives the common columns.
QStringList ModelGeometry_ColumnWidget::tableChoiceNames(const std::shared_ptr<Table>& shots,
                                                         const std::shared_ptr<Table>& stations, int choice)
{
    if (!shots || !stations) return {};
    if (choice == 1) return columnsInOrder(shots);
    if (choice == 2) return columnsInOrder(stations);
    return DatabaseActions::common_columns(shots, stations);
}

QStringList ModelGeometry_ColumnWidget::columnsInOrder(const std::shared_ptr<const Table>& table)
{
    QStringList names;
    if (table)
        for (int32_t c = 0; c < table->column_count(); ++c) names << QString::fromStdString(table->column_name(c));
    return names;
}

// The argument is ignored and the choice read from the combo box, so callers may pass any index.
// The lists are emptied before the check, which means an early return leaves them empty and emits
// nothing.
void ModelGeometry_ColumnWidget::handleCombo(int)
{
    m_listColumn->setStrings({});
    m_listX->setStrings({});
    m_listY->setStrings({});
    if (m_listProject->count() == 0 || !m_shotTable || !m_stationTable) return;
    const QStringList names = tableChoiceNames(m_shotTable, m_stationTable, tablesChoice());
    m_listColumn->setStrings(names);
    m_listX->setStrings(names);
    m_listY->setStrings(names);
    Q_EMIT selectionChanged();
}

void ModelGeometry_ColumnWidget::handleColumn() { Q_EMIT selectionChanged(); }

// With 3 counted rows of mean 10 in the shot table and 1 row of mean 20 in the station table, the
// sum is 30 + 20 = 50, the count is 4 and the result is 12.5, not the 15 that averaging the two
// means would give.
double ModelGeometry_ColumnWidget::columnMean(bool skipKilled) const
{
    // Every row counted once over the tables chosen: each table's mean
    // weighs by the rows it was taken over (its live rows with skipKilled).
    const std::string column = m_listColumn->chosenText().toStdString();
    const int choice = tablesChoice();
    double sum = 0.0;
    double count = 0.0;
    const auto add = [&](const std::shared_ptr<Table>& table) {
        if (!table) return;
        // The range -0.5 to 0.5 picks the rows whose killed flag is 0. A table without that column
        // is counted whole.
        const std::shared_ptr<Table> counted =
            skipKilled && table->column_exists(Hdr::Killed) ? table->select_rows(Hdr::Killed, -0.5, 0.5) : table;
        const auto n = counted ? static_cast<double>(counted->row_count()) : 0.0;
        if (n < 1.0) return;
        sum += n * counted->column_mean(column, false);
        count += n;
    };
    if (choice == 0 || choice == 1) add(m_shotTable);
    if (choice == 0 || choice == 2) add(m_stationTable);
    // The tiny term turns 0 / 0 into 0 when no row was counted. It is far below the precision of a
    // count of 1 or more, so it does not alter a real mean.
    return sum / (count + 1e-20);
}

// Returns an interpolator in every case; it holds no points when no chosen table is loaded or has
// the column, so callers must allow for an empty one.
std::shared_ptr<Interpolator2D> ModelGeometry_ColumnWidget::columnInterpolator() const
{
    auto interpolator = std::make_shared<Interpolator2D>(100.0, 100.0);
    const std::string column = m_listColumn->chosenText().toStdString();
    const int choice = tablesChoice();
    if ((choice == 0 || choice == 1) && m_shotTable && m_shotTable->column_exists(column))
        interpolator->add_table(m_shotTable, column);
    if ((choice == 0 || choice == 2) && m_stationTable && m_stationTable->column_exists(column))
        interpolator->add_table(m_stationTable, column);
    return interpolator;
}

}  // namespace Tarnwick
