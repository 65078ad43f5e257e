#pragma once

// Panels that pick a project folder under one of the known data roots
// without an open merge: a merge; a gravity project with a model and a volume
// of it; an uphole survey, with a button that creates a new one. Each level
// is a list whose choice refills the levels below it.

#include "data/Shared/dataroot.h"
#include "qt/Shared/boxlayoutwidget.h"

#include <memory>
#include <string>

namespace Tarnwick {

class ComboStringList;
class GravityProject;

class MergeSelectionWidget : public GridLayoutWidget {
    Q_OBJECT
public:
    MergeSelectionWidget();

    // Set by owners while they preset the lists; no signal while set.
    bool m_blocking = true;
    int m_row = 0;
    ComboStringList* m_paths = nullptr;
    ComboStringList* m_projects = nullptr;

Q_SIGNALS:
    void selectionChanged();

public Q_SLOTS:
    void reloadPaths();
    void reloadProjects();
    void handleProjectList();
};

class GravitySelectionWidget : public GridLayoutGroupBox {
    Q_OBJECT
public:
    explicit GravitySelectionWidget(const QString& title);

    // The chosen project, opened; null when its folder does not exist.
    std::shared_ptr<GravityProject> project();

    ComboStringList* m_paths = nullptr;
    ComboStringList* m_projects = nullptr;
    ComboStringList* m_models = nullptr;
    ComboStringList* m_volumes = nullptr;
    std::string m_projectName;
    RootPath m_projectPath;
    std::string m_modelName;
    RootPath m_modelPath;
    int m_row = 1;

Q_SIGNALS:
    void selectionChanged();

public Q_SLOTS:
    void reloadProjects();
    void reloadModels();
    void reloadVolumes();
    void handleVolumeList();
    void handleModelList();
    void handleProjectList();
};

class UpholeSelectionWidget : public GridLayoutGroupBox {
    Q_OBJECT
public:
    explicit UpholeSelectionWidget(const QString& title);

    // Creates the survey under the data root and refreshes the list. A name
    // of one character or fewer is ignored; one that cannot be a folder name
    // is refused with a message. False when nothing was created.
    bool createUpholeSurvey(const DataRoot& root, const QString& name);

    ComboStringList* m_paths = nullptr;
    ComboStringList* m_surveys = nullptr;
    int m_row = 0;

Q_SIGNALS:
    void upholeChanged();

public Q_SLOTS:
    void newUpholeSurvey();
    void reloadUpholeList();
    void reloadVelmoraPathList();
    void handleVelmoraPathCombo();
    void handleUpholeCombo();
};

}  // namespace Tarnwick
