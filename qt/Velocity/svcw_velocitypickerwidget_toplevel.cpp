#include "qt/Velocity/svcw_velocitypickerwidget_toplevel.h"

#include "data/ProgramLogic/ipc_sender.h"
#include "data/Seismic/segycmpmanager.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Segy/svcw_shareddata.h"
#include "qt/Velocity/svcw_velocitypickerwidget.h"

#include <QTimer>
#include <QVBoxLayout>

#include <iostream>

namespace Tarnwick {

SVCW_VelocityPickerWidget_TopLevel::SVCW_VelocityPickerWidget_TopLevel()
    : QWidget(nullptr), m_project(std::make_shared<SVCW_SharedData>())
{
    setObjectName("SVCW_VelocityPickerWidget_TopLevel");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(3);
    setStyleSheet("QSplitter::handle{background: teal;}");

    std::shared_ptr<DataStore> record = VelmoraAppData::instance().executionData_Load();
    if (!record) record = std::make_shared<DataStore>();
    // The project's folder is made of both: a record without them opens none.
    std::string name, root;
    const bool named =
        record->value_get_required("Velocity_Name", name) && record->value_get_required("VelmoraPath", root);
    if (!named || !path_name_valid(name) || !IPC::isKnownDataRoot(root)) {
        // Nothing is opened: the window's builder says why and shows none.
        if (!named)
            m_refusal = "the record names no velocity analysis project or data root";
        else
            m_refusal = "the velocity analysis project \"" + name_printable(name) + "\" of the data root \"" +
                        name_printable(root) + "\" was refused: " +
                        (path_name_valid(name) ? std::string("the data root is not one of the known data roots")
                                               : path_name_refusal(name));
        return;
    } else {
        VelmoraFileSystem& fs = VelmoraFileSystem::instance();
        const RootPath projects = VelmoraAppData::data_root(root).path().child("VelocityProjects");
        const RootPath projectFolder = projects.child(name);
        const RootPath& folder = projectFolder;
        // A folder that cannot be made fails the project's saves into it,
        // which are told.
        static_cast<void>(fs.dir_create(projects) && fs.dir_create(projectFolder));
        std::cout << "SVCW_VelocityPickerWidget_TopLevel project " << name << std::endl;

        m_project->m_folder = folder;
        m_project->m_name = name;
        m_project->m_pickVersionFolder = projectFolder.child("VelocityPickVersions");
        // Made again by each save of the picks, which reports its failure.
        static_cast<void>(fs.dir_create(m_project->m_pickVersionFolder));
        m_project->load(folder);

        if (record->value_get_bool("new", false)) {
            const std::string segy = record->value_get("segy", "ERROR");
            const std::string dict = record->value_get("dict", "ERROR");
            m_project->m_cmpGathers = std::make_shared<SegyCmpManager_NoGeometry>();
            m_project->m_cmpGathers->scan(nullptr, VelmoraAppData::root_path_of(segy),
                                          VelmoraAppData::root_path_of(dict));
            // An independent copy: the project's arrays are not the index's.
            auto grid = std::make_shared<Grid3D>();
            if (m_project->m_cmpGathers->grid) {
                auto buffer = std::make_shared<Buffer>(10000);
                buffer->m_swap = false;
                m_project->m_cmpGathers->grid->save(buffer);
                buffer->m_position = 0;
                grid->load(buffer);
            }
            m_project->m_grid = grid;
            m_project->m_overlay->m_grid = grid;
            m_project->saveLandedIn(this, m_project->save(folder));
        }
    }

    m_picker = new SVCW_VelocityPickerWidget(m_project);
    layout->addWidget(m_picker, 10);
    // Saved CDP gathers that were not used are told over the window once it
    // shows, with the offer to take their file again.
    QTimer::singleShot(0, this, [this] {
        if (m_project->offerCdpRescan(this)) Q_EMIT m_project->message(4);
    });
}

SVCW_VelocityPickerWidget_TopLevel::~SVCW_VelocityPickerWidget_TopLevel() = default;

}  // namespace Tarnwick
