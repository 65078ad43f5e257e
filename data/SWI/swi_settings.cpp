/*
 * Builds the single settings object on the first instance() call.
 */
#include "data/SWI/swi_settings.h"

namespace Tarnwick {

SWI_Settings& SWI_Settings::instance()
{
    static SWI_Settings settings;
    return settings;
}

}  // namespace Tarnwick
