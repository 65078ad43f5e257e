#pragma once

namespace Tarnwick {

// Project and data-root operations of the shell windows that need no window
// of their own.
namespace DataImportFunctions {

// The data-root editor "Select VelmoraData paths" (modal, no parent); OK
// stores the listed roots and the main one. True when accepted.
bool velmora_data_paths();

}  // namespace DataImportFunctions

}  // namespace Tarnwick
