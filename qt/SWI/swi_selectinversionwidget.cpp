#include "qt/SWI/swi_selectinversionwidget.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/SWI/swi_inversion.h"
#include "data/SWI/swi_model.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/combostringlist.h"

#include <QGridLayout>
#include <QIcon>
#include <QToolButton>


namespace Tarnwick {

namespace {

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
    m_guard = true;
    setObjectName("SWI_SelectInversionWidget");
    addLabel("SWI model", 0, 0);
    m_model_list = addComboStringList(0, 1, this, SLOT(handle_model()));
    addToolButton(QIcon(":Images/42a.png"), "Reload", 0, 2, this, SLOT(reload_model()));
    addLabel("Inversion", 1, 0);
    m_inversion_list = addComboStringList(1, 1, this, SLOT(handle_irc()));
    // Re-lists the current model's inversions, as choosing the model does.
    addToolButton(QIcon(":Images/42a.png"), "Reload", 1, 2, this, SLOT(handle_model()));
    m_layout->setColumnStretch(0, 0);
    m_layout->setColumnStretch(1, 10);
    m_layout->setColumnStretch(2, 0);
    m_next_row = 2;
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
    std::vector<std::string> files;
    VelmoraFileSystem::instance().file_list(VelmoraAppData::root_path_of(m_model->path_inversions()), "", files);
    m_guard = true;
    m_inversion_list->setStrings(toList(files));
    m_guard = false;
    handle_irc();
}

void SWI_SelectInversionWidget::handle_irc()
{
    if (m_guard) return;
    m_collection.reset();
    if (m_inversion_list->count() > 0 && m_model) {
        const std::string name = m_inversion_list->currentText().toStdString();
        m_collection = std::make_shared<SWI_Inversion_Results_Collection>(
            name, VelmoraAppData::root_path_of(m_model->path_inversions()).child(name).text());
    }
    Q_EMIT changed();
}

}  // namespace Tarnwick
