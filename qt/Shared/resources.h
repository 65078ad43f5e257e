#pragma once

class QIcon;

namespace Tarnwick {

// Registers the program's icons (":Images/...") once; the widgets that show
// them call it, so that a library build without an explicit start-up step
// still finds them.
void resources_init();

// The reload icon of the selectors and tool rows (the resources registered).
QIcon resources_reloadIcon();

}  // namespace Tarnwick
