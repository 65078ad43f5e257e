/*
 * Registers the built-in images once, even with concurrent callers, and builds the reload icon
 * after that registration.
 */
#include "qt/Shared/resources.h"

#include <QIcon>
#include <QtGlobal>

#include <mutex>

// Kept outside the namespace because Q_INIT_RESOURCE cannot be used inside one.
static void registerImages()
{
    Q_INIT_RESOURCE(images);
}

namespace Tarnwick {

void resources_init()
{
    static std::once_flag once;
    std::call_once(once, registerImages);
}

QIcon resources_reloadIcon()
{
    resources_init();
    return QIcon(QStringLiteral(":Images/42a.png"));
}

}  // namespace Tarnwick
