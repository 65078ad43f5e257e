/*
 * Fills combo lists with model names read from a shared Program_Merge and turns the user's pick
 * back into a model or a change signal. In ModelSelectionWidget the index of the kind combo
 * decides both which name list a reload reads and which getter model() calls.
 * SingleKindModelSelectionWidget builds the row for one fixed kind and gets its names from the
 * names() override of a subclass. Each subclass constructor therefore fills the list itself, after
 * the base constructor has built the controls.
 */
#include "qt/Shared/modelselectors.h"

#include "data/AANS/aans_model.h"
#include "data/DelayTime/model_dt.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/VNS/tomovns.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/resources.h"
#include "qt/Shared/tools_qt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QStringList>

namespace Tarnwick {

// ============================================================================
// ModelSelectionWidget
// ============================================================================

ModelSelectionWidget::ModelSelectionWidget(std::shared_ptr<Program_Merge> merge, QBoxLayout* layout,
                                           const QString& checkBoxText, bool withCheckBox)
    : BoxLayoutWidget(layout, 3, 3), m_merge(std::move(merge))
{
    // Without the check box m_use stays null, and model() then treats the selection as in use.
    if (withCheckBox) m_use = addCheckBox(checkBoxText, 0, this, SLOT(handleModelList()));
    m_kinds = new QComboBox;
    // The position of an entry is its meaning: 0, 1 and 2 are the cases of the switches in
    // reloadModels() and model(), so a new or moved kind must change in all three places.
    m_kinds->addItems({QStringLiteral("Delay time"), QStringLiteral("VNS"), QStringLiteral("AANS")});
    // Adding the first item moves the index from -1 to 0. Connecting afterwards keeps that change
    // out of the slot, and m_constructing holds reloads back until m_models exists.
    connect(m_kinds, SIGNAL(currentIndexChanged(int)), this, SLOT(handleComboType(int)));
    addWidget(m_kinds, 0);
    m_models = addComboStringList(10, this, SLOT(handleModelList()));
    m_constructing = false;
    addToolButton(resources_reloadIcon(), QStringLiteral("Reload models"), 0, this, SLOT(reloadModels()));
    reloadModels();
}

// Gives up this widget's share of the merge before the base destructor takes down the child
// controls.
ModelSelectionWidget::~ModelSelectionWidget() { m_merge.reset(); }

void ModelSelectionWidget::handleModelList() { Q_EMIT selectionChanged(); }

void ModelSelectionWidget::handleComboType(int)
{
    if (!m_constructing) reloadModels();
}

// With a null merge or no current kind the names stay empty, so the list is emptied, and the
// signal still goes out so that an owner can ask model() again.
void ModelSelectionWidget::reloadModels()
{
    m_models->clear();
    std::vector<std::string> names;
    if (m_merge) {
        switch (m_kinds->currentIndex()) {
        case 0: names = m_merge->delayTime_list(); break;
        case 1: names = m_merge->vns_list(); break;
        case 2: names = m_merge->aans_list(); break;
        default: break;
        }
    }
    m_models->setStrings(Tools_Qt::toStringList(names));
    Q_EMIT selectionChanged();
}

// The name is looked up in the merge at each call and nothing is cached here. With kind index 1
// and the name "A", the result is that of vns_get("A", false).
std::shared_ptr<Model_Base> ModelSelectionWidget::model()
{
    if ((m_use && !m_use->isChecked()) || !m_merge) return nullptr;
    const std::string name = m_models->chosenText().toStdString();
    if (name.empty()) return nullptr;
    switch (m_kinds->currentIndex()) {
    case 0: return m_merge->delayTime_get(name, false);
    case 1: return m_merge->vns_get(name, false);
    case 2: return m_merge->aans_get(name, false);
    default: return nullptr;
    }
}

// ============================================================================
// The single-kind selectors
// ============================================================================

SingleKindModelSelectionWidget::SingleKindModelSelectionWidget(std::shared_ptr<Program_Merge> merge,
                                                               const std::string& label,
                                                               const std::string& checkBoxText,
                                                               Qt::Alignment alignment)
    : BoxLayoutWidget(new QHBoxLayout, 3, 3), m_merge(std::move(merge))
{
    addLabel(QString::fromStdString(label), 0, alignment);
    m_models = addComboStringList(10, this, SLOT(handle_change()));
    addToolButton(resources_reloadIcon(), QStringLiteral("Reload models"), 0, this, SLOT(reloadModels()));
    // A text of up to two characters means no check box and leaves m_check null, so users of
    // m_check must test it first.
    if (checkBoxText.size() > 2) m_check = addCheckBox(QString::fromStdString(checkBoxText), 0, this, SLOT(handle_change()));
}

SingleKindModelSelectionWidget::~SingleKindModelSelectionWidget() { m_merge.reset(); }

void SingleKindModelSelectionWidget::fill() { reloadModels(); }

// A null merge leaves the list as it is. The test also protects the names() overrides, which
// dereference m_merge unchecked.
void SingleKindModelSelectionWidget::reloadModels()
{
    if (!m_merge) return;
    m_models->setStrings(Tools_Qt::toStringList(names()));
}

// Serves both the combo and the check box, so ticking the box also counts as a new selection.
void SingleKindModelSelectionWidget::handle_change() { Q_EMIT selectionChanged(); }

AANSSelectionWidget::AANSSelectionWidget(std::shared_ptr<Program_Merge> merge, const std::string& label,
                                         const std::string& checkBoxText)
    : SingleKindModelSelectionWidget(std::move(merge), label, checkBoxText, Qt::AlignHCenter | Qt::AlignVCenter)
{
    // By now the base constructor has returned and names() resolves to this class; in the base
    // constructor it would still be pure virtual.
    fill();
}

std::vector<std::string> AANSSelectionWidget::names() { return m_merge->aans_list(); }

DelayTimeSelectionWidget::DelayTimeSelectionWidget(std::shared_ptr<Program_Merge> merge, const std::string& label,
                                                   const std::string& checkBoxText)
    : SingleKindModelSelectionWidget(std::move(merge), label, checkBoxText, Qt::AlignLeft | Qt::AlignVCenter)
{
    fill();
}

std::vector<std::string> DelayTimeSelectionWidget::names() { return m_merge->delayTime_list(); }

VNSSelectionWidget::VNSSelectionWidget(std::shared_ptr<Program_Merge> merge, const std::string& label,
                                       const std::string& checkBoxText)
    : SingleKindModelSelectionWidget(std::move(merge), label, checkBoxText, Qt::AlignHCenter | Qt::AlignVCenter)
{
    fill();
}

std::vector<std::string> VNSSelectionWidget::names() { return m_merge->vns_list(); }

}  // namespace Tarnwick
