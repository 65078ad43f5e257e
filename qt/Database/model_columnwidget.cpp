/*
 * Keeps a chain of combo boxes in step with the folders of a merge: the model type gives a folder,
 * the folder gives the model names, and the chosen model together with the table choice gives the
 * columns offered. A change at one level runs the steps below it, reloadModels to handleModelList
 * to handleCombo, which refills the column lists and emits selectionChanged. The model name and
 * the paths are shared state, set by the upper steps and read by the lower ones. Built with the
 * table choice alone, the widget has null list pointers, and the refilling slots return early on
 * them.
 */
#include "qt/Database/model_columnwidget.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Database/database_columnwidget.h"
#include "qt/Database/modelgeometry_columnwidget.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/resources.h"
#include "qt/Shared/tools_qt.h"

#include <QComboBox>
#include <QGridLayout>
#include <QStringList>

namespace Tarnwick {

namespace {

// The order must match the items added to m_cmbModelType, since the combo index is used directly
// as the index here; entry 1 is the folder of the VNS models.
const char* const kTypeFolders[] = {Hdr::DelayTime, Hdr::VNS, Hdr::AANS};

}  // namespace

Model_ColumnWidget::Model_ColumnWidget(QWidget* parent) : GridLayoutGroupBox(QString(), 3, 3)
{
    setParent(parent);
    addTableChoice(0);
}

Model_ColumnWidget::Model_ColumnWidget(const std::shared_ptr<Program_Merge>& merge, const QString& title,
                                       bool withAxes)
    : GridLayoutGroupBox(title, 3, 3), m_merge(merge)
{
    if (m_merge && m_merge->valid()) {
        m_mergeName = m_merge->mergeName();
        m_mergePath = m_merge->m_mergeFolder;
    }
    m_cmbModelType = addLabeledComboBox(QStringLiteral("Model type"), 0);
    m_cmbModelType->addItems({QStringLiteral("Delay time models"), QStringLiteral("VNS Tomography models"),
                              QStringLiteral("AANS Tomography models")});
    m_cmbModelType->setCurrentIndex(0);
    m_listModel = addLabeledComboStringList(QStringLiteral("Model"), 1, this, SLOT(handleModelList()));
    addToolButton(resources_reloadIcon(), QStringLiteral("Reload models"), 1, 2, this, SLOT(reloadModels()));
    addTableChoice(2);
    m_listColumn = addLabeledComboStringList(QStringLiteral("Color column"), 3, this, SLOT(handleColumn()));
    addToolButton(resources_reloadIcon(), QStringLiteral("Reload columns"), 3, 2, this, SLOT(handleModelList()));
    if (withAxes) {
        m_listX = addLabeledComboStringList(QStringLiteral("X axis column"), 4, this, SLOT(handleColumn()));
        m_listY = addLabeledComboStringList(QStringLiteral("Y axis column"), 5, this, SLOT(handleColumn()));
    }
    m_layout->setColumnStretch(0, 0);
    m_layout->setColumnStretch(1, 10);
    m_layout->setColumnStretch(2, 0);

    // Connected only after the model types are filled in, so filling them does not start a reload;
    // handleProjectName below does the first one. The SIGNAL and SLOT strings are matched at run
    // time, so a renamed slot still compiles but no longer connects.
    connect(m_cmbModelType, SIGNAL(currentIndexChanged(int)), this, SLOT(handleComboType(int)));
    connect(m_cmbTables, SIGNAL(currentIndexChanged(int)), this, SLOT(handleCombo(int)));
    handleProjectName();
}

Model_ColumnWidget::~Model_ColumnWidget() = default;

void Model_ColumnWidget::addTableChoice(int row)
{
    m_cmbTables = ModelGeometry_ColumnWidget::addTablesChoice(*this, row);
}

bool Model_ColumnWidget::useShotTable() const
{
    // Index 0 is both tables, 1 shots only and 2 stations only. Index 2 gives false here and true
    // in useStationTable; -1, no selection, gives false in both.
    const int i = m_cmbTables->currentIndex();
    return i == 0 || i == 1;
}

bool Model_ColumnWidget::useStationTable() const
{
    const int i = m_cmbTables->currentIndex();
    return i == 0 || i == 2;
}

int Model_ColumnWidget::modelTypeIndex() const
{
    if (!m_cmbModelType) return -1;
    const int i = m_cmbModelType->currentIndex();
    return i >= 0 && i < 3 ? i : -1;
}

std::string Model_ColumnWidget::modelTypeFolder() const
{
    const int i = modelTypeIndex();
    return i < 0 ? std::string() : std::string(kTypeFolders[i]);
}

std::string Model_ColumnWidget::colorColumn() const
{
    return m_listColumn ? m_listColumn->currentText().toStdString() : std::string();
}

void Model_ColumnWidget::handleProjectName()
{
    // The list of models and the list of color columns are made by the same constructor, so this
    // one test covers both; the axis lists are optional and tested on their own.
    if (!m_listModel) return;
    m_listColumn->setStrings({});
    m_listModel->setStrings({});
    if (m_listX) m_listX->setStrings({});
    if (m_listY) m_listY->setStrings({});
    if (m_mergeName.empty()) return;
    m_mergeShotTablePath = m_mergePath.child("ShotTable");
    m_mergeStationTablePath = m_mergePath.child("StationTable");
    reloadModels();
}

void Model_ColumnWidget::reloadModels()
{
    if (!m_listModel) return;
    const std::string type = modelTypeFolder();
    std::vector<std::string> names;
    if (m_mergePath.valid() && !type.empty()) names = ModelGeometry_ColumnWidget::modelNames(m_mergePath.child(type));
    m_listModel->setStrings(Tools_Qt::toStringList(names));
    handleModelList();
}

void Model_ColumnWidget::handleModelList()
{
    if (!m_listModel) return;
    // Cleared before the checks below, so an early return cannot leave the name or paths of the
    // model chosen before.
    m_modelName.clear();
    m_modelPath = RootPath();
    m_modelShotTablePath = RootPath();
    m_modelStationTablePath = RootPath();
    const RootPath& merge = m_mergePath;
    if (!VelmoraFileSystem::instance().dir_exists(merge)) return;
    if (m_listModel->count() == 0) {
        handleCombo(m_cmbTables->currentIndex());
        return;
    }
    m_modelName = m_listModel->currentText().toStdString();
    if (m_modelName.empty()) return;
    // For type VNS and a model m1 this is VNS/m1 under the merge folder, with ShotTable and
    // StationTable inside it.
    const RootPath model = merge.child(modelTypeFolder(), m_modelName);
    m_modelPath = model;
    m_modelShotTablePath = model.child("ShotTable");
    m_modelStationTablePath = model.child("StationTable");
    handleCombo(m_cmbTables->currentIndex());
}

void Model_ColumnWidget::handleComboType(int) { reloadModels(); }

void Model_ColumnWidget::handleCombo(int)
{
    if (!m_listColumn) return;
    m_listColumn->setStrings({});
    if (m_listX) m_listX->setStrings({});
    if (m_listY) m_listY->setStrings({});
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    if (!fs.dir_exists(m_modelPath)) return;
    std::vector<std::string> shots, stations;
    // Only table folders that exist are listed: a listing never makes one.
    if (fs.dir_exists(m_modelShotTablePath) && fs.dir_exists(m_modelStationTablePath)) {
        // A column stored only in the merge is offered too: model columns A and C with merge
        // columns B and C give A, B and C. Both lists are built whatever the table choice, and
        // offeredNames then gets its index.
        shots = Database_ColumnWidget::sortedUnion(Database_ColumnWidget::storedColumns(m_modelShotTablePath, Hdr::Shot),
                                                   Database_ColumnWidget::storedColumns(m_mergeShotTablePath, Hdr::Shot));
        stations = Database_ColumnWidget::sortedUnion(
            Database_ColumnWidget::storedColumns(m_modelStationTablePath, Hdr::Station),
            Database_ColumnWidget::storedColumns(m_mergeStationTablePath, Hdr::Station));
    }
    const QStringList names = Tools_Qt::toStringList(Database_ColumnWidget::offeredNames(shots, stations,
                                                                                        m_cmbTables->currentIndex()));
    if (m_listX) m_listX->setStrings(names);
    if (m_listY) m_listY->setStrings(names);
    m_listColumn->setStrings(names);
    Q_EMIT selectionChanged();
}

void Model_ColumnWidget::handleColumn() { Q_EMIT selectionChanged(); }

}  // namespace Tarnwick
