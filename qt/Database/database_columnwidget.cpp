/*
 * Lets the user pick a table column from the merge or from one of its models, and turns that
 * choice into folder paths and a stored setting. Changes run downwards: the model type refills the
 * model list, the chosen model sets the table paths, and those paths with the tables choice and
 * the prefix decide which column names are listed. handleCombo relies on paths that
 * handleModelList has set, so a change of type or model has to go through the latter. Listeners
 * learn of a new list or column through selectionChanged.
 */
#include "qt/Database/database_columnwidget.h"

#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Database/modelgeometry_columnwidget.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/resources.h"
#include "qt/Shared/tools_qt.h"

#include <QComboBox>
#include <QGridLayout>

#include <algorithm>

namespace Tarnwick {

namespace {

// Index 0 is "Project database", without a type folder.
const char* const kTypeFolders[] = {"", Hdr::DelayTime, Hdr::VNS, Hdr::AANS};

}  // namespace

std::vector<std::string> Database_ColumnWidget::storedColumns(const RootPath& folder, const char* table)
{
    if (!VelmoraFileSystem::instance().dir_exists(folder)) return {};
    return TableFileManager::column_names_of(folder, table);
}

// Sorting has to come before unique, which removes only neighbouring repeats: {b, a} and {a, c}
// become a, a, b, c and then a, b, c.
std::vector<std::string> Database_ColumnWidget::sortedUnion(std::vector<std::string> a,
                                                           const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    std::sort(a.begin(), a.end());
    a.erase(std::unique(a.begin(), a.end()), a.end());
    return a;
}

// Any choice other than 1 or 2, including -1 for no selection, gives the names common to both
// tables. Shots {A, B, C} with stations {B, D, A, B} collect B, A, B, which ends as A, B. Choices
// 1 and 2 return their list as it came, neither sorted nor freed of repeats.
std::vector<std::string> Database_ColumnWidget::offeredNames(const std::vector<std::string>& shots,
                                                            const std::vector<std::string>& stations, int choice)
{
    if (choice == 1) return shots;
    if (choice == 2) return stations;
    std::vector<std::string> offered;
    for (const auto& n : stations)
        if (std::find(shots.begin(), shots.end(), n) != shots.end()) offered.push_back(n);
    std::sort(offered.begin(), offered.end());
    offered.erase(std::unique(offered.begin(), offered.end()), offered.end());
    return offered;
}

Database_ColumnWidget::Database_ColumnWidget(const QString& title, const std::string& mergeName,
                                             const RootPath& mergePath, bool withAxes)
    : GridLayoutGroupBox(title, 3, 3), m_mergeName(mergeName), m_mergePath(mergePath)
{
    m_cmbModelType = addLabeledComboBox(QStringLiteral("Model type"), 0);
    m_cmbModelType->addItems({QStringLiteral("Project database"), QStringLiteral("Delay time models"),
                              QStringLiteral("VNS Tomography models"), QStringLiteral("AANS Tomography models")});
    m_listModel = addLabeledComboStringList(QStringLiteral("Model"), 1, this, SLOT(handleModelList()));
    addToolButton(resources_reloadIcon(), QStringLiteral("Reload models"), 1, 2, this, SLOT(reloadModels()));
    m_cmbTables = ModelGeometry_ColumnWidget::addTablesChoice(*this, 2);
    m_listColumn = addLabeledComboStringList(QStringLiteral("Column"), 3, this, SLOT(handleColumn()));
    addToolButton(resources_reloadIcon(), QStringLiteral("Reload columns"), 3, 2, this, SLOT(handleModelList()));
    if (withAxes) {
        m_listX = addLabeledComboStringList(QStringLiteral("X axis column"), 4, this, SLOT(handleColumn()));
        m_listY = addLabeledComboStringList(QStringLiteral("Y axis column"), 5, this, SLOT(handleColumn()));
    } else {
        // The axis lists are created even when not shown, because handleCombo fills all three
        // lists without testing for null.
        m_listX = new ComboStringList(this);
        m_listY = new ComboStringList(this);
        m_listX->hide();
        m_listY->hide();
    }
    connect(m_cmbModelType, SIGNAL(currentIndexChanged(int)), this, SLOT(handleComboType(int)));
    connect(m_cmbTables, SIGNAL(currentIndexChanged(int)), this, SLOT(handleCombo(int)));
    m_layout->setColumnStretch(0, 0);
    m_layout->setColumnStretch(1, 10);
    m_layout->setColumnStretch(2, 0);
    // The slots return early while this flag is set, so it must be cleared before the first fill
    // below, which would otherwise do nothing.
    m_loading = false;
    reloadModels();
}

Database_ColumnWidget::~Database_ColumnWidget() = default;

RootPath Database_ColumnWidget::typeFolder() const
{
    const int i = m_cmbModelType->currentIndex();
    // Index 0 and the -1 of an empty selection both give an invalid path, which reloadModels takes
    // as having no models to list. The upper bound 3 is the last index of kTypeFolders and must
    // grow with it and with the items of the type box.
    if (i <= 0 || i > 3 || !m_mergePath.valid()) return RootPath();
    return m_mergePath.child(kTypeFolders[i]);
}

void Database_ColumnWidget::setColumnPrefix(const QString& prefix)
{
    if (m_loading) return;
    m_columnPrefix = prefix;
    // The names are filtered while the list is being filled, so a new prefix needs a refill from
    // the stored columns.
    handleCombo(m_cmbTables->currentIndex());
}

void Database_ColumnWidget::selectModel(const QString& name)
{
    m_listModel->restoreChoice(name);
    // Called explicitly so that the model name, its paths and the column list match the restored
    // entry before the caller goes on to restore a column.
    handleModelList();
}

void Database_ColumnWidget::selectColumn(const QString& name) { m_listColumn->restoreChoice(name); }

// The order follows the dependencies between the controls. A changed type refills the model list
// through handleComboType, and a changed model or tables choice refills the column list, so each
// value is restored only once its list is in place. With both flags false the tables choice stays
// as it is.
void Database_ColumnWidget::restoreChoice(DataStore& o)
{
    const int type = o.value_get_int("Type", 0);
    if (type >= 0 && type < m_cmbModelType->count()) m_cmbModelType->setCurrentIndex(type);
    const QString model = QString::fromStdString(o.value_get("Model", ""));
    if (m_cmbModelType->currentIndex() != 0) selectModel(model);
    const bool useShot = o.value_get_bool("useShot", true);
    const bool useStation = o.value_get_bool("useStation", true);
    if (useShot && useStation)
        m_cmbTables->setCurrentIndex(0);
    else if (useShot)
        m_cmbTables->setCurrentIndex(1);
    else if (useStation)
        m_cmbTables->setCurrentIndex(2);
    selectColumn(QString::fromStdString(o.value_get("Column", "")));
}

bool Database_ColumnWidget::choiceMissing() const
{
    // "Project database" takes no model.
    const bool model = m_cmbModelType->currentIndex() != 0 && !m_listModel->missingChoice().isEmpty();
    return model || !m_listColumn->missingChoice().isEmpty();
}

bool Database_ColumnWidget::storeChoice(DataStore& o) const
{
    if (choiceMissing()) return false;
    // The name comes from m_modelName, as handleModelList last took it, and is empty for "Project
    // database". The tables index is split into two flags that restoreChoice joins again: 0 stores
    // true and true, 1 stores true and false, 2 stores false and true.
    o.value_set("Model", m_modelName);
    o.value_set("Column", m_listColumn->chosenText().toStdString());
    o.value_set_int("Type", m_cmbModelType->currentIndex());
    const int tables = m_cmbTables->currentIndex();
    o.value_set_bool("useShot", tables == 0 || tables == 1);
    o.value_set_bool("useStation", tables == 0 || tables == 2);
    return true;
}

void Database_ColumnWidget::reloadModels()
{
    if (m_loading) return;
    const RootPath folder = typeFolder();
    m_listModel->setStrings(Tools_Qt::toStringList(folder.valid() ? ModelGeometry_ColumnWidget::modelNames(folder)
                                                                  : std::vector<std::string>()));
    m_listModel->setEnabled(folder.valid() && folder.text().size() >= 4);
    handleModelList();
}

void Database_ColumnWidget::handleModelList()
{
    if (m_loading) return;
    // Everything about the previous model is cleared first, so that none of the early returns
    // below can leave paths of a model that is no longer chosen.
    m_modelName.clear();
    m_modelPath = RootPath();
    m_modelShotTablePath = RootPath();
    m_modelStationTablePath = RootPath();
    const RootPath& merge = m_mergePath;
    m_mergeShotTablePath = merge.child("ShotTable");
    m_mergeStationTablePath = merge.child("StationTable");
    if (!VelmoraFileSystem::instance().dir_exists(merge)) return;
    if (m_cmbModelType->currentIndex() == 0) {
        // The merge's own tables need no model, so the model name and model paths stay empty here.
        handleCombo(m_cmbTables->currentIndex());
        return;
    }
    if (m_listModel->count() == 0) return;
    m_modelName = m_listModel->chosenText().toStdString();
    if (m_modelName.empty()) {
        // A missing model lists no columns (a stored column stays missing).
        handleCombo(m_cmbTables->currentIndex());
        return;
    }
    const RootPath model = typeFolder().child(m_modelName);
    m_modelPath = model;
    m_modelShotTablePath = model.child("ShotTable");
    m_modelStationTablePath = model.child("StationTable");
    handleCombo(m_cmbTables->currentIndex());
}

void Database_ColumnWidget::handleComboType(int) { reloadModels(); }

// The index passed in is ignored and both boxes are read directly, which lets other methods call
// this simply to refill the lists.
void Database_ColumnWidget::handleCombo(int)
{
    if (m_loading) return;
    std::vector<std::string> shots, stations;
    if (m_cmbModelType->currentIndex() == 0) {
        shots = storedColumns(m_mergeShotTablePath, Hdr::Shot);
        stations = storedColumns(m_mergeStationTablePath, Hdr::Station);
    } else {
        VelmoraFileSystem& fs = VelmoraFileSystem::instance();
        // Both table folders of the model must exist, otherwise no names are offered at all. A
        // model's names are joined with those of the merge, table by table: with A in the model's
        // shot table and B in the merge's, the shot names are A and B.
        if (fs.dir_exists(m_modelShotTablePath) && fs.dir_exists(m_modelStationTablePath)) {
            shots = sortedUnion(storedColumns(m_modelShotTablePath, Hdr::Shot), storedColumns(m_mergeShotTablePath, Hdr::Shot));
            stations = sortedUnion(storedColumns(m_modelStationTablePath, Hdr::Station),
                                   storedColumns(m_mergeStationTablePath, Hdr::Station));
        }
    }
    const std::vector<std::string> offered = offeredNames(shots, stations, m_cmbTables->currentIndex());
    QStringList list;
    for (const auto& n : offered) {
        const QString name = QString::fromStdString(n);
        // An empty prefix lets every name through.
        if (m_columnPrefix.isEmpty() || name.startsWith(m_columnPrefix, Qt::CaseSensitive)) list << name;
    }
    m_listColumn->setStrings(list);
    m_listX->setStrings(list);
    m_listY->setStrings(list);
    // Emitted last, when all three lists already hold the new names.
    Q_EMIT selectionChanged();
}

// Picking another column changes no path or list, so listeners are told without a refill.
void Database_ColumnWidget::handleColumn() { Q_EMIT selectionChanged(); }

}  // namespace Tarnwick
