#include "qt/Cardovane/cardovaneprojectselectwidget.h"

#include "qt/Shared/askuser.h"
#include "qt/Shared/combostringlist.h"

#include <QLineEdit>

namespace Tarnwick {

CardovaneProjectSelectWidget::CardovaneProjectSelectWidget(const std::string& home, bool showInputVns,
                                                           bool showOutputName)
    : GridLayoutWidget(3, 3), m_home(home)
{
    setObjectName(QStringLiteral("CardovaneProjectSelectWidget"));
    m_comboProject = addLabeledComboStringList(QStringLiteral("Project"), 0);
    m_comboVersion = addLabeledComboStringList(QStringLiteral("Version"), 1);
    m_comboUnits = addLabeledComboStringListFrom(QStringLiteral("Units"), 2,
                                                 {QStringLiteral("Meters"), QStringLiteral("Feet")});
    if (showInputVns) m_comboInputVns = addLabeledComboStringList(QStringLiteral("Input VNS"), 3);
    if (showOutputName) m_leOutputName = addLabeledLineEdit(QStringLiteral("Output VNS name"), QString(), 4);
}

std::shared_ptr<TomoVNS> CardovaneProjectSelectWidget::import_tomo(const std::shared_ptr<Program_Merge>& merge,
                                                                   const std::string& name)
{
    (void)name;
    const bool selected = merge && m_comboProject->count() > 0 && m_comboInputVns && m_comboInputVns->count() > 0;
    if (!selected) {
        AskUser::instance().critical(this, QStringLiteral("Cannot start VNS import"),
                                     QStringLiteral("Input VNS/project not valid"));
        return nullptr;
    }
    AskUser::instance().critical(this, QStringLiteral("Cannot start VNS import"), QStringLiteral("Input VNS not valid"));
    return nullptr;
}

}  // namespace Tarnwick
