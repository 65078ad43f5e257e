#pragma once

#include "data/Shared/rootpath.h"
#include "qt/Shared/boxlayoutwidget.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace Tarnwick {

class GridLayoutGroupBox;
class Model_Base;
class ModelDatabaseButton;
class Program_Merge;
class StaticsButton;

// Why a new model cannot be named `name` in the merge's AANS folder (or, with
// `vns`, its VNS folder): "Model name not valid" for a name that cannot be one
// path component, "Model already exists" when that model folder exists.
// Empty when the name is accepted. Creates no model folder.
QString newModelNameRefusal(const std::shared_ptr<Program_Merge>& merge, bool vns, const std::string& name);
// The refusal said under "Cannot create new model" (to `parent`) and false;
// true when the name is accepted.
bool newModelNameAccepted(QWidget* parent, const std::shared_ptr<Program_Merge>& merge, bool vns,
                          const std::string& name);

// One entry of a model panel's menu button: its text and the panel's slot;
// a null slot stands for a separator.
struct PanelMenuEntry {
    const char* text;
    const char* slot;
};
// A push button at the end of `panel` whose menu calls the entries' slots on
// the panel.
QPushButton* addPanelMenuButton(BoxLayoutWidget* panel, const QString& text,
                                std::initializer_list<PanelMenuEntry> entries);
// The "New model creation options" box of the model edits: "Create new
// model" (checked) and "New model name" holding `name`. While "Create new
// model" is ticked, the dialog that shows the box accepts only a name the
// copy can be saved under in the merge's AANS (with `vns`, VNS) folder.
GridLayoutGroupBox* makeNewModelOptionsBox(const QString& name, QPointer<QCheckBox>& create,
                                           QPointer<QLineEdit>& newName,
                                           const std::shared_ptr<Program_Merge>& merge, bool vns);

// What the AANS and VNS model panels share: a row of menu buttons (each
// panel its own) that ends in the "Model Database" and "Statics" buttons, the
// model's water column saved again when the database changes the water
// velocity, and the "New model creation options" of the edits with the copy
// of the model they write into.
class TomoAnalysisPanel : public BoxLayoutWidget {
    Q_OBJECT
public:
    ~TomoAnalysisPanel() override;

    // The "New model creation options" group an edit or import dialog shows
    // on top: "Create new model" (ticked) and "New model name" (the model's
    // name + "_" + label). The panel remembers both controls.
    GridLayoutGroupBox* newModelOptionsBox(const QString& label);

    std::shared_ptr<Program_Merge> m_merge;
    QPushButton* m_pbAnalysis = nullptr;
    ModelDatabaseButton* m_databaseButton = nullptr;
    StaticsButton* m_staticsButton = nullptr;
    QPointer<QLineEdit> m_leNewModelName;
    QPointer<QCheckBox> m_chkCreateNewModel;

Q_SIGNALS:
    void reloadModelList();
    void dataModified();

public Q_SLOTS:
    void handleDatabase();
    void handleWaterVelMod();

protected:
    // A panel on `merge`'s AANS models, or with `vns` its VNS models.
    TomoAnalysisPanel(const std::shared_ptr<Program_Merge>& merge, bool vns);

    // The panel's model; null when it has none.
    virtual Model_Base* panelModel() const = 0;
    // The model's water column set again and saved.
    virtual void waterColumnSave() = 0;

    // "Model Database" and "Statics" at the end of the row, then the
    // stretch; `setModel` gives the statics button the panel's model.
    void addModelButtons(const std::shared_ptr<Model_Base>& model, const std::function<void()>& setModel);
    // The folder of the copy an edit writes into while "Create new model" is
    // ticked: made in the merge's folder of such models and filled by `save`
    // while the model's description carries the new name. `own` when there is
    // no copy to make (the panel's own model is written); names nothing when
    // the name is refused (said under "Cannot create new model") or the copy
    // could not be written (`save` false; said under "Model not saved").
    RootPath copyForUpdate(const std::function<bool(const RootPath&)>& save, bool& own);

private:
    bool m_vns;
};

}  // namespace Tarnwick
