#pragma once

namespace Tarnwick {

// Fills the job class table with every job class of the program. The table
// lives here, above every library that holds job classes.
void jobClasses_register();

}  // namespace Tarnwick
