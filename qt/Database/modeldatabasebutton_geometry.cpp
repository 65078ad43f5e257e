#include "qt/Database/modeldatabasebutton.h"

namespace Tarnwick {

// Geometry moves and the water velocity of the model database menu.

void ModelDatabaseButton::geom_move_predicted() {}

void ModelDatabaseButton::geom_move_original() {}

void ModelDatabaseButton::setWaterVelocity() {}

}  // namespace Tarnwick
