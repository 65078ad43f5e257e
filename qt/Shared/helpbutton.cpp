/*
 * Two push buttons that connect their own clicked() signal to their handleClick() slot, so an
 * owner only has to create and place them.
 */
#include "qt/Shared/helpbutton.h"

#include "qt/Shared/tools_qt.h"

#include "data/Shared/datastore.h"

#include <QStyle>

#include <memory>

namespace Tarnwick {

namespace {

// The help opener: nothing is shown for a topic yet.
void openHelp(const QString&) {}

}  // namespace

HelpButton::HelpButton(QWidget* parent, const QString& text, const QString& helpSource)
    : QPushButton(text, parent), m_helpSource(helpSource)
{
    setIcon(style()->standardIcon(QStyle::SP_MessageBoxQuestion));
    connect(this, SIGNAL(clicked()), this, SLOT(handleClick()));
}

void HelpButton::handleClick()
{
    openHelp(m_helpSource);
}

PushButtonSegyDictionary::PushButtonSegyDictionary() : QPushButton(QStringLiteral("Open SEG-Y dictionary editor"))
{
    connect(this, SIGNAL(clicked()), this, SLOT(handleClick()));
}

void PushButtonSegyDictionary::handleClick()
{
    // A new record is made for each click, so two launches share no parameters.
    Tools_Qt::launchTool("LCSegyMapEditor", std::make_shared<DataStore>());
}

}  // namespace Tarnwick
