#include "data/Job/Stack/generateprofileusinglines.h"

#include "data/Job/Stack/generateprofileusinggrid.h"

namespace Tarnwick {

void GenerateProfileUsingLines::run() { profiles_generate(*this, ProfileForm::Lines); }

}  // namespace Tarnwick
