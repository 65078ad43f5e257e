/*
 * Narrows a choice down from model type to model, table and column, where each step refills the
 * next. reloadModels lists the models of the type's folder, handleModelList loads the chosen
 * model's two tables, and handleCombo lists their columns and emits selectionChanged. The loaded
 * tables are shared state: changing the table choice reuses them without reading them again.
 */
#include "qt/Database/mergemodel_columnwidget.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/hdr.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/velmora.h"
#include "qt/Database/modelgeometry_columnwidget.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/resources.h"
#include "qt/Shared/tools_qt.h"

#include <QComboBox>
#include <QGridLayout>

namespace Tarnwick {

namespace {

// The order must match the entries of the model type box, whose index picks the folder.
const char* const kTypeFolders[] = {Hdr::DelayTime, Hdr::VNS, Hdr::AANS};

}  // namespace

MergeModel_ColumnWidget::MergeModel_ColumnWidget(const std::shared_ptr<Program_Merge>& merge, const QString& title)
    : GridLayoutGroupBox(title, 3, 3), m_merge(merge)
{
    m_cmbModelType = addLabeledComboBox(QStringLiteral("Model type"), 0);
    m_cmbModelType->addItems({QStringLiteral("Delay time models"), QStringLiteral("VNS Tomography models"),
                              QStringLiteral("AANS Tomography models")});
    m_listModel = addLabeledComboStringList(QStringLiteral("Model"), 1, this, SLOT(handleModelList()));
    addToolButton(resources_reloadIcon(), QStringLiteral("Reload models"), 1, 2, this, SLOT(reloadModels()));
    m_cmbTables = ModelGeometry_ColumnWidget::addTablesChoice(*this, 2);
    m_listColumn = addLabeledComboStringList(QStringLiteral("Column"), 3, this, SLOT(handleColumn()));
    addToolButton(resources_reloadIcon(), QStringLiteral("Reload columns"), 3, 2, this, SLOT(handleModelList()));
    // Both boxes are connected after they are filled. Adding the first entries changes the current
    // index, and an earlier connection would already list models at construction.
    connect(m_cmbModelType, SIGNAL(currentIndexChanged(int)), this, SLOT(handleComboType(int)));
    connect(m_cmbTables, SIGNAL(currentIndexChanged(int)), this, SLOT(handleCombo(int)));
    m_layout->setColumnStretch(0, 0);
    m_layout->setColumnStretch(1, 10);
    m_layout->setColumnStretch(2, 0);
}

MergeModel_ColumnWidget::~MergeModel_ColumnWidget() = default;

RootPath MergeModel_ColumnWidget::typeFolder() const
{
    const int i = m_cmbModelType->currentIndex();
    // The limit of 2 is the last index of kTypeFolders, so a new model type needs both changed. An
    // index of -1, no choice, also gives an empty path.
    if (!m_merge || !m_merge->valid() || i < 0 || i > 2) return RootPath();
    return m_merge->m_mergeFolder.child(kTypeFolders[i]);
}

void MergeModel_ColumnWidget::reloadModels()
{
    const RootPath folder = typeFolder();
    m_listModel->setStrings(Tools_Qt::toStringList(
        folder.valid() ? ModelGeometry_ColumnWidget::modelNames(folder) : std::vector<std::string>()));
    // Called directly so that the model now current is loaded along with the new list.
    handleModelList();
}

void MergeModel_ColumnWidget::handleModelList()
{
    const std::string name = m_listModel->currentText().toStdString();
    const RootPath folder = typeFolder();
    if (name.empty() || !folder.valid()) return;
    const RootPath model = folder.child(name);
    m_shotTable = TableFileManager(model.child("ShotTable"), Hdr::Shot).table_load();
    m_stationTable = TableFileManager(model.child("StationTable"), Hdr::Station).table_load();
    // The column list is refilled from the new tables under the table choice already set.
    handleCombo(m_cmbTables->currentIndex());
}

void MergeModel_ColumnWidget::handleComboType(int) { reloadModels(); }

void MergeModel_ColumnWidget::handleCombo(int index)
{
    // Cleared first, so that no old columns stay listed when a table is absent. In that case
    // selectionChanged is not emitted either.
    m_listColumn->setStrings({});
    if (!m_shotTable || !m_stationTable) return;
    m_listColumn->setStrings(ModelGeometry_ColumnWidget::tableChoiceNames(m_shotTable, m_stationTable, index));
    Q_EMIT selectionChanged();
}

void MergeModel_ColumnWidget::handleColumn() { Q_EMIT selectionChanged(); }

}  // namespace Tarnwick
