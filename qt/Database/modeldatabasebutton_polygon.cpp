#include "qt/Database/modeldatabasebutton.h"

namespace Tarnwick {

// Polygon column edits, bad-value interpolation and the sibling product's
// CSV import of the model database menu.

void ModelDatabaseButton::importCardovaneCSV() {}

void ModelDatabaseButton::interpolateBad() {}

void ModelDatabaseButton::polygon_InterpolateInside() {}

void ModelDatabaseButton::polygon_InterpolateOutside() {}

void ModelDatabaseButton::polygon_SetConstantInside() {}

void ModelDatabaseButton::polygon_SetConstantOutside() {}

void ModelDatabaseButton::polygon_SmoothInside() {}

void ModelDatabaseButton::polygon_SmoothOutside() {}

}  // namespace Tarnwick
