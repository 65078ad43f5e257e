#include "qt/Synthetic/syntheticdialogs.h"

namespace Tarnwick {

void Tools_Qt::create_synthetic_2D() {}

void Tools_Qt::create_synthetic_3D(QWidget*, int) {}

void Tools_Qt::create_synthetic_reflection_3D() {}

}  // namespace Tarnwick
