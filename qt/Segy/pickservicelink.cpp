/*
 * Gives the pick link its default bodies; the shot is ignored.
 */
#include "qt/Segy/pickservicelink.h"

namespace Tarnwick {

PickServiceLink::~PickServiceLink() = default;

void PickServiceLink::sendShot(const std::shared_ptr<Gather>&) {}

}  // namespace Tarnwick
