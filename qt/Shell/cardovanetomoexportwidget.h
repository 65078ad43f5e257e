#pragma once

#include "data/Shared/rootpath.h"
#include "qt/Shared/boxlayoutwidget.h"

#include <memory>

class QLabel;

namespace Tarnwick {

class ComboStringList;
class FileSelectorWidget_Grid;
class TomoVNS;

// The tool window of launch code LCCardovaneTomoExport: the user picks the
// Cardovane home folder, one of its projects ("<home>/RefractionProjects/
// <project>") and one VNS tomography run of it ("<project>/TomoVNS/<run>"),
// and loads that run's "Model.surface" and "Model.slowness" into memory as a
// VNS model. The window writes nothing; the model is held until the project
// or run changes. Object name "CardovaneTomoExportWidget".
class CardovaneTomoExportWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    CardovaneTomoExportWidget();
    ~CardovaneTomoExportWidget() override;

    // Set while the constructor runs: every slot but load_vns then does nothing.
    bool m_busy = true;
    std::shared_ptr<TomoVNS> m_model;
    // The home folder as chosen, its "RefractionProjects" and the project's
    // folder; naming nothing while none is chosen.
    RootPath m_home;
    RootPath m_projectsPath;
    RootPath m_projectPath;

    FileSelectorWidget_Grid* m_fsHome = nullptr;
    ComboStringList* m_comboProject = nullptr;
    ComboStringList* m_comboVns = nullptr;
    QLabel* m_labelStatus = nullptr;

public Q_SLOTS:
    void handle_brellinhome();
    void handle_project();
    void update_gui();
    void handle_selection();
    void load_vns();
};

}  // namespace Tarnwick
