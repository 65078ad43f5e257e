#pragma once

// Panels that choose one refraction model of the open merge: a kind
// (delay time, VNS, AANS) and a model of it, or a model of one fixed kind.
// Each refills its list with "Reload models" and tells its owner of a new
// choice with `selectionChanged()`. They keep the merge alive while they
// live.

#include "qt/Shared/boxlayoutwidget.h"

#include <memory>
#include <string>
#include <vector>

class QBoxLayout;
class QCheckBox;
class QComboBox;

namespace Tarnwick {

class ComboStringList;
class Model_Base;
class Program_Merge;

class ModelSelectionWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    // The caller passes a new horizontal box layout.
    ModelSelectionWidget(std::shared_ptr<Program_Merge> merge, QBoxLayout* layout, const QString& checkBoxText,
                         bool withCheckBox);
    ~ModelSelectionWidget() override;

    // The chosen model, or null: no name, an unchecked use box, or a kind
    // the merge has no getter for.
    std::shared_ptr<Model_Base> model();

    bool m_constructing = true;
    std::shared_ptr<Program_Merge> m_merge;
    QComboBox* m_kinds = nullptr;
    ComboStringList* m_models = nullptr;
    QCheckBox* m_use = nullptr;

Q_SIGNALS:
    void selectionChanged();

public Q_SLOTS:
    void reloadModels();
    void handleModelList();
    void handleComboType(int index);
};

// A model of one kind; reloads keep the chosen name and emit nothing.
class SingleKindModelSelectionWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    ~SingleKindModelSelectionWidget() override;

    std::shared_ptr<Program_Merge> m_merge;
    ComboStringList* m_models = nullptr;
    QCheckBox* m_check = nullptr;

Q_SIGNALS:
    void selectionChanged();

public Q_SLOTS:
    void reloadModels();
    void handle_change();

protected:
    SingleKindModelSelectionWidget(std::shared_ptr<Program_Merge> merge, const std::string& label,
                                   const std::string& checkBoxText, Qt::Alignment alignment);
    // The names of this kind of model in the merge.
    virtual std::vector<std::string> names() = 0;
    // Fills the list once the object is whole (names() is virtual).
    void fill();
};

class AANSSelectionWidget : public SingleKindModelSelectionWidget {
    Q_OBJECT
public:
    AANSSelectionWidget(std::shared_ptr<Program_Merge> merge, const std::string& label,
                        const std::string& checkBoxText);

protected:
    std::vector<std::string> names() override;
};

class DelayTimeSelectionWidget : public SingleKindModelSelectionWidget {
    Q_OBJECT
public:
    DelayTimeSelectionWidget(std::shared_ptr<Program_Merge> merge, const std::string& label,
                             const std::string& checkBoxText);

protected:
    std::vector<std::string> names() override;
};

class VNSSelectionWidget : public SingleKindModelSelectionWidget {
    Q_OBJECT
public:
    VNSSelectionWidget(std::shared_ptr<Program_Merge> merge, const std::string& label,
                       const std::string& checkBoxText);

protected:
    std::vector<std::string> names() override;
};

}  // namespace Tarnwick
