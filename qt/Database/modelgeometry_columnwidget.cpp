#include "qt/Database/modelgeometry_columnwidget.h"

#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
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

ModelGeometry_ColumnWidget::ModelGeometry_ColumnWidget(const QString& title, bool includeDelayTime)
    : GridLayoutGroupBox(title, 0, 0), m_includeDelayTime(includeDelayTime)
{
    m_listPath = addLabeledComboStringList(QStringLiteral("Velmora path"), 0);
    m_listProject = addLabeledComboStringList(QStringLiteral("Project"), 1);
    addToolButton(resources_reloadIcon(), QStringLiteral("Reload projects"), 1, 2, this, SLOT(reloadProjects()));
    m_cmbModelType = addLabeledComboBox(QStringLiteral("Model type"), 2);
    m_listModel = addLabeledComboStringList(QStringLiteral("Model"), 3);
    addToolButton(resources_reloadIcon(), QStringLiteral("Reload models"), 3, 2, this, SLOT(reloadModels()));
    m_row = 4;

    QStringList kinds;
    if (m_includeDelayTime) kinds << QStringLiteral("Delay time models");
    kinds << QStringLiteral("VNS Tomography models") << QStringLiteral("AANS Tomography models");
    m_cmbModelType->addItems(kinds);
    m_cmbModelType->setCurrentIndex(0);
    m_listPath->setStrings(Tools_Qt::toStringList(VelmoraAppData::instance().pathList_get()));

    connect(m_listPath, SIGNAL(currentChanged()), this, SLOT(reloadProjects()));
    connect(m_listProject, SIGNAL(currentChanged()), this, SLOT(handleProjectList()));
    connect(m_cmbModelType, SIGNAL(currentIndexChanged(int)), this, SLOT(handleComboType(int)));
    connect(m_listModel, SIGNAL(currentChanged()), this, SLOT(handleModelList()));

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

void ModelGeometry_ColumnWidget::selectProject(const QString& name)
{
    m_listProject->selectText(name);
    handleProjectList();
}

void ModelGeometry_ColumnWidget::selectModel(const QString& name)
{
    m_listModel->selectText(name);
    handleModelList();
}

void ModelGeometry_ColumnWidget::reloadProjects()
{
    const std::string root = m_listPath->currentText().toStdString();
    m_listProject->setStrings(root.empty() ? QStringList() : Tools_Qt::toStringList(VelmoraAppData::merge_list(root)));
    handleProjectList();
}

void ModelGeometry_ColumnWidget::handleProjectList()
{
    m_projectName.clear();
    m_mergePath.clear();
    if (m_listProject->count() == 0) {
        m_listModel->clear();
        return;
    }
    m_projectName = m_listProject->currentText().toStdString();
    m_mergePath = VelmoraAppData::merge_path_get(m_listPath->currentText().toStdString(), m_projectName);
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
    if (!m_mergePath.empty() && !folder.empty()) listed = modelNames(m_mergePath + "/" + folder);
    m_listModel->setStrings(Tools_Qt::toStringList(listed));
    handleModelList();
}

std::vector<std::string> ModelGeometry_ColumnWidget::modelNames(const std::string& typeFolder)
{
    std::vector<std::string> listed;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    if (!fs.dir_exists(typeFolder)) return listed;
    std::vector<std::string> names;
    fs.dir_list(typeFolder, names);
    for (const auto& n : names) {
        const std::string path = typeFolder + "/" + n;
        if (fs.dir_exists(path) && fs.file_exists(path + "/" + Hdr::DescriptionFile)) listed.push_back(n);
    }
    std::sort(listed.begin(), listed.end());
    return listed;
}

void ModelGeometry_ColumnWidget::handleModelList()
{
    if (!m_listModel->currentText().isEmpty()) Q_EMIT selectionChanged();
}

void ModelGeometry_ColumnWidget::handleComboType(int) { reloadModels(); }

}  // namespace Tarnwick
