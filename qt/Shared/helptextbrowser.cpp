/*
 * Narrows QTextBrowser to built-in content by turning link following off and filtering
 * loadResource().
 */
#include "qt/Shared/helptextbrowser.h"

#include <QUrl>
#include <QVariant>

namespace Tarnwick {

HelpTextBrowser::HelpTextBrowser(QWidget* parent) : QTextBrowser(parent)
{
    setReadOnly(true);
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

QVariant HelpTextBrowser::loadResource(int type, const QUrl& name)
{
    // "qrc:/a.png" passes; "a.png", with no scheme and no leading colon, gives an empty QVariant.
    const bool ownResource =
        name.scheme() == QLatin1String("qrc") || (name.scheme().isEmpty() && name.path().startsWith(':'));
    if (!ownResource) return QVariant();
    return QTextBrowser::loadResource(type, name);
}

}  // namespace Tarnwick
