/*
 * Lets the user go from a home folder to a project and to one run of it, and loads that run as a
 * model on request. Each choice refills the lists below it and drops the loaded model, so the
 * status line tells whether a model is held for the current choice. The slots that react to a
 * choice return at once while m_busy is set, which covers the time in which the constructor is
 * still building the widgets. The model is set in load_vns() alone, after a successful read.
 */
#include "qt/Shell/cardovanetomoexportwidget.h"

#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/VNS/tomovns.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/fileselectorwidget.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <iostream>
#include <string>
#include <vector>

namespace Tarnwick {

namespace {

const QString kRefusalTitle = QStringLiteral("Cannot start VNS import");

QStringList folderNames(const RootPath& folder)
{
    std::vector<std::string> names;
    VelmoraFileSystem::instance().dir_list(folder, names);
    QStringList list;
    for (const auto& name : names) list << QString::fromStdString(name);
    return list;
}

}  // namespace

CardovaneTomoExportWidget::CardovaneTomoExportWidget() : BoxLayoutWidget(new QVBoxLayout())
{
    setObjectName("CardovaneTomoExportWidget");
    GridLayoutWidget* grid = addGridLayoutWidget(0, 3, 3);
    m_fsHome = new FileSelectorWidget_Grid(grid, 0, QStringLiteral("BrellinHome"), false);
    m_fsHome->setParent(grid);
    connect(m_fsHome, SIGNAL(valueChanged()), this, SLOT(handle_brellinhome()));
    m_comboProject = grid->addLabeledComboStringList(QStringLiteral("Project"), 1, this, SLOT(handle_project()));
    m_comboVns = grid->addLabeledComboStringList(QStringLiteral("Input VNS"), 2, this, SLOT(handle_selection()));
    grid->addLabel(QStringLiteral(" "), 3, 1);
    grid->addLabel(QStringLiteral("VNS model status"), 4, 0);
    m_labelStatus = grid->addLabel(QString(), 4, 1);
    grid->addPushButton(QStringLiteral("Reload Cardovane VNS"), 5, 1, this, SLOT(load_vns()));
    grid->m_layout->setColumnStretch(0, 0);
    grid->m_layout->setColumnStretch(1, 10);
    addStretch(10);

    // The home folder starts from the "Cardovane" record of the defaults when that record has one;
    // otherwise the field stays as the selector made it.
    auto cardovane = VelmoraAppData::instance().defaults_get()->tree_get("Cardovane");
    if (cardovane && cardovane->value_exists("BrellinHome"))
        m_fsHome->m_lePath->setText(QString::fromStdString(cardovane->value_get("BrellinHome", "")));

    // Signals raised while the fields were being set up were ignored because m_busy was still
    // true. The flag has to be cleared before the next call, or the first fill of the lists would
    // be skipped too.
    m_busy = false;
    handle_brellinhome();
    update_gui();
}

CardovaneTomoExportWidget::~CardovaneTomoExportWidget() = default;

void CardovaneTomoExportWidget::handle_brellinhome()
{
    if (m_busy) return;
    m_projectPath = RootPath();
    // The user's choice.
    m_home = VelmoraAppData::root_path_of(m_fsHome->text().toStdString());
    m_projectsPath = m_home.child("RefractionProjects");
    m_comboProject->setStrings(m_home.valid() ? folderNames(m_projectsPath) : QStringList());
    // Called directly so that the project path, the run list and the model follow the new home
    // even if refilling the combo raises no signal.
    handle_project();
}

void CardovaneTomoExportWidget::handle_project()
{
    if (m_busy) return;
    m_comboVns->clear();
    const QString project = m_comboProject->currentText();
    // With home "/h" and project "P1" this is /h/RefractionProjects/P1, and the runs are listed
    // from its TomoVNS folder. An empty combo gives an invalid path and so an empty run list.
    m_projectPath = project.isEmpty() ? RootPath() : m_projectsPath.child(project.toStdString());
    m_comboVns->setStrings(m_projectPath.valid() ? folderNames(m_projectPath.child("TomoVNS")) : QStringList());
    m_model.reset();
    update_gui();
}

void CardovaneTomoExportWidget::handle_selection()
{
    if (m_busy) return;
    // The model belongs to the run that was selected when it was loaded, so choosing another run
    // drops it.
    m_model.reset();
    update_gui();
}

void CardovaneTomoExportWidget::update_gui()
{
    if (m_busy) return;
    if (m_model)
        label_setText_blue(m_labelStatus, QStringLiteral("VNS imported OK"));
    else
        label_setText_red(m_labelStatus, QStringLiteral("Need to reload tomo model"));
}

void CardovaneTomoExportWidget::load_vns()
{
    // Without a project or a run there is no folder: refused like a folder
    // that does not exist.
    const QString run = m_comboVns->currentText();
    const RootPath folder = run.isEmpty() ? RootPath() : m_projectPath.child("TomoVNS", run.toStdString());
    if (!VelmoraFileSystem::instance().dir_exists(folder)) {
        AskUser::instance().message(this, kRefusalTitle, QStringLiteral("Input VNS/project not valid"));
        return;
    }
    std::cout << "CardovaneTomoExportWidget::load_vns() " << folder.text() << std::endl;
    std::string failure;
    auto model = TomoVNS::cardovane_read(folder, failure);
    if (!model) {
        // The model loaded before, if any, stays.
        AskUser::instance().message(this, kRefusalTitle, QString::fromStdString(failure));
        return;
    }
    m_model = model;
    update_gui();
}

}  // namespace Tarnwick
