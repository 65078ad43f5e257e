#include "qt/Database/model_columnwidget.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/hdr.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Database/modelgeometry_columnwidget.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/resources.h"
#include "qt/Shared/tools_qt.h"

#include <QComboBox>
#include <QGridLayout>
#include <QStringList>

namespace Tarnwick {

namespace {

const char* const kTypeFolders[] = {Hdr::DelayTime, Hdr::VNS, Hdr::AANS};

}  // namespace

Model_ColumnWidget::Model_ColumnWidget(QWidget* parent) : GridLayoutGroupBox(QString(), 3, 3)
{
    setParent(parent);
    addTableChoice(0);
}

Model_ColumnWidget::Model_ColumnWidget(const std::shared_ptr<Program_Merge>& merge, const QString& title, int flag)
    : GridLayoutGroupBox(title, 3, 3), m_merge(merge), m_flag(flag)
{
    m_cmbModelType = addLabeledComboBox(QStringLiteral("Model type"), 0);
    m_cmbModelType->addItems({QStringLiteral("Delay time models"), QStringLiteral("VNS Tomography models"),
                              QStringLiteral("AANS Tomography models")});
    m_cmbModelType->setCurrentIndex(0);
    m_listModel = addLabeledComboStringList(QStringLiteral("Model"), 1);
    addToolButton(resources_reloadIcon(), QStringLiteral("Reload models"), 1, 2, this, SLOT(reloadModels()));
    addTableChoice(2);
    m_listColor = addLabeledComboStringList(QStringLiteral("Color column"), 3);
    addToolButton(resources_reloadIcon(), QStringLiteral("Reload columns"), 3, 2, this, SLOT(reloadColumns()));
    if (m_flag != 0) {
        m_listX = addLabeledComboStringList(QStringLiteral("X axis column"), 4);
        m_listY = addLabeledComboStringList(QStringLiteral("Y axis column"), 5);
    }
    m_layout->setColumnStretch(0, 0);
    m_layout->setColumnStretch(1, 10);
    m_layout->setColumnStretch(2, 0);

    connect(m_cmbModelType, SIGNAL(currentIndexChanged(int)), this, SLOT(handleComboType(int)));
    connect(m_listModel, SIGNAL(currentChanged()), this, SLOT(handleModel()));
    connect(m_tables, SIGNAL(currentChanged()), this, SLOT(handleTables()));
    reloadModels();
}

Model_ColumnWidget::~Model_ColumnWidget() = default;

void Model_ColumnWidget::addTableChoice(int row)
{
    m_tables = addLabeledComboStringList(QStringLiteral("Select tables"), row);
    m_tables->setStrings({QStringLiteral("Both Shot and Station tables"), QStringLiteral("Only the Shot table"),
                          QStringLiteral("Only the Station table")});
}

bool Model_ColumnWidget::usesShotTable() const
{
    const int i = m_tables->currentIndex();
    return i == 0 || i == 1;
}

bool Model_ColumnWidget::usesStationTable() const
{
    const int i = m_tables->currentIndex();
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

std::string Model_ColumnWidget::modelName() const
{
    return m_listModel ? m_listModel->currentText().toStdString() : std::string();
}

std::string Model_ColumnWidget::modelFolder() const
{
    const std::string name = modelName();
    const std::string type = modelTypeFolder();
    if (!m_merge || !m_merge->valid() || name.empty() || type.empty()) return std::string();
    return m_merge->m_mergePath + "/" + type + "/" + name;
}

std::string Model_ColumnWidget::colorColumn() const
{
    return m_listColor ? m_listColor->currentText().toStdString() : std::string();
}

void Model_ColumnWidget::reloadModels()
{
    if (!m_listModel) return;
    std::vector<std::string> names;
    const std::string type = modelTypeFolder();
    if (m_merge && m_merge->valid() && !type.empty())
        names = ModelGeometry_ColumnWidget::modelNames(m_merge->m_mergePath + "/" + type);
    m_listModel->setStrings(Tools_Qt::toStringList(names));
    reloadColumns();
}

void Model_ColumnWidget::reloadColumns()
{
    if (!m_listColor) return;
    std::vector<std::string> names;
    const std::string folder = modelFolder();
    if (!folder.empty()) {
        // Only table folders that exist are listed: a listing never makes one.
        VelmoraFileSystem& fs = VelmoraFileSystem::instance();
        const bool shots = usesShotTable() && fs.dir_exists(folder + "/ShotTable");
        const bool stations = usesStationTable() && fs.dir_exists(folder + "/StationTable");
        if (shots || stations) names = TableFileManager::geometry_column_list(folder, shots, stations);
    }
    const QStringList list = Tools_Qt::toStringList(names);
    m_listColor->setStrings(list);
    if (m_listX) m_listX->setStrings(list);
    if (m_listY) m_listY->setStrings(list);
}

void Model_ColumnWidget::handleComboType(int) { reloadModels(); }

void Model_ColumnWidget::handleModelList() { reloadModels(); }

void Model_ColumnWidget::handleModel() { reloadColumns(); }

void Model_ColumnWidget::handleTables() { reloadColumns(); }

}  // namespace Tarnwick
