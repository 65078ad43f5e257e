#include "qt/Cardovane/cardovaneprojectselectwidget.h"

#include "data/ProgramLogic/cardovane_project.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/VNS/tomovns.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <iostream>
#include <vector>

namespace Tarnwick {

namespace {

const QString kRefusal = QStringLiteral("Cannot start VNS import");

QStringList subFolders(const RootPath& folder)
{
    std::vector<std::string> names;
    VelmoraFileSystem::instance().dir_list(folder, names);
    QStringList out;
    for (const auto& name : names) out << QString::fromStdString(name);
    return out;
}

}  // namespace

CardovaneProjectSelectWidget::CardovaneProjectSelectWidget(bool withInputVns, bool withOutputVns)
    : BoxLayoutWidget(new QVBoxLayout, 3, 3)
{
    setObjectName(QStringLiteral("CardovaneProjectSelectWidget"));
    m_loading = true;
    m_valid = false;
    m_grid = addGridLayoutWidget(0, 3, 3);
    m_fileBrellinHome = new FileSelectorWidget_Grid(m_grid, 0, QStringLiteral("BrellinHome"), false);
    m_fileBrellinHome->setParent(this);
    connect(m_fileBrellinHome, &FileSelectorWidget_Grid::valueChanged, this,
            &CardovaneProjectSelectWidget::handle_brellinhome);
    m_cmbProject = m_grid->addLabeledComboStringList(QStringLiteral("Project"), 1, this, SLOT(handle_project()));
    m_cmbVersion = m_grid->addLabeledComboStringList(QStringLiteral("Version"), 2, this, SLOT(handle_version()));
    m_cmbUnits = m_grid->addLabeledComboStringListFrom(QStringLiteral("Units"), 3,
                                                       {QStringLiteral("Feet"), QStringLiteral("Meters")});
    int row = 4;
    if (withInputVns) m_cmbInputVNS = m_grid->addLabeledComboStringList(QStringLiteral("Input VNS"), row++);
    if (withInputVns && withOutputVns)
        m_leOutputVNS = m_grid->addLabeledLineEdit(QStringLiteral("Output VNS name"), QString(), row++);
    m_chkForceScan = m_grid->addCheckBox(QStringLiteral("Force geometry scan"), row++, 1);
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    m_lblStatus = m_grid->addLabeledValue(QStringLiteral("Project/version OK?"), QString(), row++, left);
    m_lblSeismic = m_grid->addLabeledValue(QStringLiteral("Has seismic?"), QString(), row++, left);
    m_lblTraceCount = m_grid->addLabeledValue(QStringLiteral("Trace count"), QString(), row++, left);
    addStretch(10);

    const auto defaults = VelmoraAppData::instance().defaults_get();
    if (defaults) {
        const auto cardovane = defaults->tree_get("Cardovane");
        if (cardovane && cardovane->value_exists("BrellinHome"))
            m_fileBrellinHome->m_lePath->setText(QString::fromStdString(cardovane->value_get("BrellinHome", "")));
    }
    m_loading = false;
    handle_brellinhome();
}

CardovaneProjectSelectWidget::~CardovaneProjectSelectWidget() = default;

void CardovaneProjectSelectWidget::showNoSelection()
{
    label_setText_red(m_lblStatus, QStringLiteral("No project selected"));
    label_setText_red(m_lblSeismic, QStringLiteral(" "));
    label_setText_red(m_lblTraceCount, QStringLiteral(" "));
}

void CardovaneProjectSelectWidget::handle_brellinhome()
{
    if (m_loading) return;
    m_valid = false;
    showNoSelection();
    // Clearing a list that held items runs its slot on the empty list.
    m_cmbProject->clear();
    m_cmbVersion->clear();
    m_projectPath = RootPath();
    m_versionPath = RootPath();
    m_versionsPath = RootPath();
    const std::string home = m_fileBrellinHome->text().toStdString();
    m_homePath = VelmoraAppData::root_path_of(home);
    m_projectsPath = m_homePath.child("RefractionProjects");

    // Only a home the user chose is remembered: the one read from the
    // defaults at opening, or the same one picked again, writes nothing.
    const auto defaults = VelmoraAppData::instance().defaults_get();
    if (defaults) {
        const bool known = defaults->tree_exists("Cardovane") &&
                           defaults->tree_get("Cardovane")->value_exists("BrellinHome");
        const std::string stored = known ? defaults->tree_get("Cardovane")->value_get("BrellinHome", "") : "";
        if (stored != home) {
            defaults->tree_get("Cardovane")->value_set("BrellinHome", home);
            saveDefaults(this);
        }
    }

    m_cmbProject->setStrings(subFolders(m_projectsPath));
    handle_project();
}

void CardovaneProjectSelectWidget::handle_project()
{
    if (m_loading) return;
    m_valid = false;
    if (m_cmbInputVNS) m_cmbInputVNS->clear();
    showNoSelection();
    m_cmbVersion->clear();
    m_projectPath = RootPath();
    m_versionPath = RootPath();
    m_versionsPath = RootPath();
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    if (m_cmbProject->count() == 0 || !fs.dir_exists(m_projectsPath)) {
        Q_EMIT selection_modified();
        return;
    }
    const RootPath project = m_projectsPath.child(m_cmbProject->currentText().toStdString());
    const RootPath versions = project.child("Versions");
    m_projectPath = project;
    m_versionsPath = versions;
    if (m_cmbInputVNS) m_cmbInputVNS->setStrings(subFolders(project.child("TomoVNS")));
    m_cmbVersion->setStrings(subFolders(versions));
    handle_version();
}

void CardovaneProjectSelectWidget::handle_version()
{
    if (m_loading) return;
    m_valid = false;
    showNoSelection();
    m_versionPath = RootPath();
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    if (m_cmbVersion->count() == 0 || !m_versionsPath.valid() || !fs.dir_exists(m_versionsPath)) {
        Q_EMIT selection_modified();
        return;
    }
    const RootPath version = m_versionsPath.child(m_cmbVersion->currentText().toStdString());
    m_versionPath = version;
    const RootPath csv = version.child("CSV");
    if (fs.file_exists(csv.child("SHOT.csv")) && fs.file_exists(csv.child("RECEIVER.csv"))) {
        label_setText_darkgreen(m_lblStatus, QStringLiteral("Yes"));
        // The project the user chose, as its folder was named.
        const RootPath& project = m_projectPath;
        if (Cardovane_Project::has_seismic(project))
            label_setText_darkgreen(m_lblSeismic, QStringLiteral("Yes"));
        else
            label_setText_red(m_lblSeismic, QStringLiteral("No"));
        label_setText_darkgreen(m_lblTraceCount, QString::fromStdString(int_to_text_grouped(
                                                     Cardovane_Project::trace_count(project))));
        m_valid = true;
    } else {
        label_setText_red(m_lblStatus, QStringLiteral("NO - project must be opened by a new version of Cardovane"));
    }
    Q_EMIT selection_modified();
}

std::shared_ptr<Cardovane_Project> CardovaneProjectSelectWidget::project_get()
{
    if (!m_valid) return nullptr;
    return std::make_shared<Cardovane_Project>(m_homePath,
                                               m_cmbProject->currentText().toStdString(),
                                               m_cmbVersion->currentText().toStdString(),
                                               m_chkForceScan->isChecked(), true, true);
}

std::string CardovaneProjectSelectWidget::inputVNS_get() const
{
    return m_cmbInputVNS ? m_cmbInputVNS->currentText().toStdString() : std::string();
}

std::shared_ptr<TomoVNS> CardovaneProjectSelectWidget::import_tomo(const std::shared_ptr<Program_Merge>& merge,
                                                                   const std::string& name)
{
    AskUser& ask = AskUser::instance();
    if (!m_valid || !merge) {
        ask.critical(this, kRefusal, QStringLiteral("Input VNS/project not valid"));
        return nullptr;
    }
    // The name becomes the model's folder inside the merge's VNS folder.
    if (const QString why = Tools_Qt::nameRefusal(QStringLiteral("Model name"), name); !why.isEmpty()) {
        ask.critical(this, kRefusal, why);
        return nullptr;
    }
    const auto project = project_get();
    const RootPath projectPath = project ? project->project_place() : RootPath();
    if (!projectPath.valid()) {
        ask.critical(this, kRefusal, QStringLiteral("Input VNS/project not valid"));
        return nullptr;
    }
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const RootPath source = projectPath.child("TomoVNS").child(inputVNS_get());
    if (!fs.dir_exists(source)) {
        ask.critical(this, kRefusal, QStringLiteral("Input VNS not valid"));
        return nullptr;
    }

    std::vector<std::string> history;
    fs.text_read(source.child("History.txt"), history, true);
    const auto file = fs.buffer_read_file(source.child("Model.slowness"));
    file->m_swap = true;
    // Every record is checked before anything is made in the merge.
    TomoVNS::CardovaneSlowness parsed;
    std::string failure;
    if (!TomoVNS::cardovane_slowness_parse(file, parsed, failure)) {
        ask.critical(this, kRefusal, QString::fromStdString(failure));
        return nullptr;
    }
    std::cout << "CardovaneProjectSelectWidget::import_tomo force marine " << parsed.marine << " numx " << parsed.nx
              << " numy " << parsed.ny << " numz " << parsed.nz << " position " << parsed.end << std::endl;

    auto grid = std::make_shared<ModelGrid>();
    grid->setup(parsed.originX, parsed.originY, std::max(0.5, parsed.spacing), parsed.angle, parsed.nx, parsed.ny);
    const RootPath targetPath = merge->path_VNS().child(name);
    if (!saveLanded(this, QStringLiteral("Model not saved"), QStringLiteral("model"), targetPath,
                    fs.dir_create(targetPath)))
        return nullptr;
    auto model = std::make_shared<TomoVNS>(false, targetPath, name, merge->shot_table(), merge->station_table(), grid,
                                           parsed.depths, Hdr::Elevation, false, RootPath());
    model->cardovane_store(file, parsed);
    history.push_back(" ");
    history.push_back("=====================================");
    history.push_back(" ");
    history.push_back("Begin analysis using Velmora algorithm");
    model->history_set(history);
    // A model whose files could not all be written is not handed on (the
    // failure told once).
    if (!modelSaveLanded(this, *model, !model->saveFailed() && model->save() && model->threeD_saveAll()))
        return nullptr;
    return model;
}

}  // namespace Tarnwick
