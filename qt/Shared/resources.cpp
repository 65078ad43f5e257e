#include "qt/Shared/resources.h"

#include <QtGlobal>

#include <mutex>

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

}  // namespace Tarnwick
