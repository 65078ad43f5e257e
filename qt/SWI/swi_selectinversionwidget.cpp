/*
 * Lets the user choose a model and then one of its inversions, the first choice feeding the
 * second. handle_model opens the model, lists its inversions and passes on to handle_irc, which
 * opens the chosen collection and emits changed(). m_guard is raised while a combo box is
 * refilled, so that signals from the refill do not run these slots halfway through. Each slot
 * drops the selection it replaces before it opens a new one.
 */
#include "qt/SWI/swi_selectinversionwidget.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/SWI/swi_inversion.h"
#include "data/SWI/swi_model.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/combostringlist.h"

#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QToolButton>


namespace Tarnwick {

namespace {

// Qt converts these strings as UTF-8 in both directions, so a name chosen in a combo box turns
// back into the same bytes for the path lookup.
QStringList toList(const std::vector<std::string>& names)
{
    QStringList out;
    for (const std::string& name : names) out << QString::fromStdString(name);
    return out;
}

}  // namespace

SWI_SelectInversionWidget::SWI_SelectInversionWidget(const std::shared_ptr<Program_Merge>& merge)
    : GridLayoutWidget(3, 3), m_merge(merge)
{
    // Held until all controls exist, because the combo boxes are wired to slots that use
    // m_inversion_list and m_damage. The explicit handle_model() at the end then makes the first
    // selection.
    m_guard = true;
    setObjectName("SWI_SelectInversionWidget");
    addLabel("SWI model", 0, 0);
    m_model_list = addComboStringList(0, 1, this, SLOT(handle_model()));
    addToolButton(QIcon(":Images/42a.png"), "Reload", 0, 2, this, SLOT(reload_model()));
    addLabel("Inversion", 1, 0);
    m_inversion_list = addComboStringList(1, 1, this, SLOT(handle_irc()));
    // Re-lists the current model's inversions, as choosing the model does.
    addToolButton(QIcon(":Images/42a.png"), "Reload", 1, 2, this, SLOT(handle_model()));
    // What is damaged in the chosen model, shown in place of its inversions.
    m_damage = new QLabel;
    m_damage->setObjectName("SWI_SelectInversionWidget_damage");
    m_damage->setWordWrap(true);
    m_damage->setStyleSheet("color: red");
    m_damage->hide();
    m_layout->addWidget(m_damage, 2, 0, 1, 3);
    m_layout->setColumnStretch(0, 0);
    m_layout->setColumnStretch(1, 10);
    m_layout->setColumnStretch(2, 0);
    m_next_row = 3;
    if (m_merge) m_model_list->setStrings(toList(m_merge->swi_list()));
    m_guard = false;
    handle_model();
}

SWI_SelectInversionWidget::~SWI_SelectInversionWidget() = default;

void SWI_SelectInversionWidget::reload_model()
{
    if (m_guard) return;
    m_guard = true;
    m_model_list->setStrings(m_merge ? toList(m_merge->swi_list()) : QStringList());
    m_guard = false;
    handle_model();
}

void SWI_SelectInversionWidget::handle_model()
{
    if (m_guard) return;
    m_model.reset();
    m_collection.reset();
    if (m_model_list->count() < 1 || !m_merge) {
        m_guard = true;
        m_inversion_list->setStrings(QStringList());
        m_guard = false;
        Q_EMIT changed();
        return;
    }
    const std::string name = m_model_list->currentText().toStdString();
    m_model = std::make_shared<SWI_Model>(name, m_merge->path_swi(name));
    // A damaged model is told here, once for each choice, and handed to no
    // import.
    const std::vector<std::string> damage = m_model->damage();
    m_damage->setVisible(!damage.empty());
    if (!damage.empty()) {
        std::string text = "The surface-wave model \"" + name_printable(name) + "\" is damaged: ";
        for (size_t i = 0; i < damage.size(); ++i) text += (i > 0 ? "; " : "") + damage[i];
        m_damage->setText(QString::fromStdString(text));
        // Listeners see a null model from here on. The return below skips handle_irc, so this
        // branch has to emit changed() itself.
        m_model.reset();
        m_guard = true;
        m_inversion_list->setStrings(QStringList());
        m_guard = false;
        Q_EMIT changed();
        return;
    }
    std::vector<std::string> files;
    VelmoraFileSystem::instance().file_list(m_model->path_inversions(), "", files);
    m_guard = true;
    m_inversion_list->setStrings(toList(files));
    m_guard = false;
    // The guard must be down by now, or handle_irc would return at once and changed() would not be
    // sent.
    handle_irc();
}

void SWI_SelectInversionWidget::handle_irc()
{
    if (m_guard) return;
    m_collection.reset();
    // With no inversion listed the collection stays null, and changed() is still sent so that
    // listeners learn of it.
    if (m_inversion_list->count() > 0 && m_model) {
        const std::string name = m_inversion_list->currentText().toStdString();
        m_collection = std::make_shared<SWI_Inversion_Results_Collection>(
            name, m_model->path_inversions().child(name));
    }
    Q_EMIT changed();
}

}  // namespace Tarnwick
