#pragma once

// Chooses a refraction model of any merge of any data root: the data root,
// the project (merge), the model kind and the model. Owners read the current
// texts of the lists and the kind's index (with `m_includeDelayTime`).

#include "qt/Shared/boxlayoutwidget.h"

#include <string>
#include <vector>

namespace Tarnwick {

class ComboStringList;

class ModelGeometry_ColumnWidget : public GridLayoutGroupBox {
    Q_OBJECT
public:
    // With `includeDelayTime` the kinds are "Delay time models", "VNS
    // Tomography models", "AANS Tomography models"; without, the last two.
    explicit ModelGeometry_ColumnWidget(const QString& title, bool includeDelayTime = false);
    ~ModelGeometry_ColumnWidget() override;

    // The model kind's folder inside a merge folder: "DelayTime", "VNS" or
    // "AANS"; empty when no kind is chosen.
    std::string modelTypeFolder() const;
    // Whether the chosen kind is the VNS one (its index depends on the
    // delay-time option).
    bool isVNS() const;
    bool isAANS() const;
    bool isDelayTime() const;

    // The sub-folders of a model kind's folder that hold a description file,
    // sorted; empty when the folder does not exist.
    static std::vector<std::string> modelNames(const std::string& typeFolder);

    // Selects the name (ignoring case; nothing when absent) and lists below it.
    void selectProject(const QString& name);
    void selectModel(const QString& name);

    bool m_includeDelayTime = false;
    ComboStringList* m_listPath = nullptr;
    ComboStringList* m_listProject = nullptr;
    QComboBox* m_cmbModelType = nullptr;
    ComboStringList* m_listModel = nullptr;
    std::string m_projectName;
    std::string m_mergePath;
    // The next grid row free for an owner's own rows.
    int m_row = 4;

Q_SIGNALS:
    void selectionChanged();

public Q_SLOTS:
    void reloadProjects();
    void reloadModels();
    void handleModelList();
    void handleProjectList();
    void handleComboType(int index);
};

}  // namespace Tarnwick
