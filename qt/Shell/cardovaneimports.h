#pragma once

#include <string>

namespace Tarnwick {

// The main window's three ways to turn Cardovane projects into merges. Each
// asks for the Cardovane home folder first ("Select BrellinHome
// directory"); a cancelled dialog ends it with no effect.
namespace CardovaneImports {

// The project selection for a picks ("DatasetMethod_KRV") or seismic
// ("DatasetMethod_Seismic") import in a dialog; OK starts one import job
// per checked project.
void import_projects(const std::string& datasetMethod);
// Starts the Cardovane merge window ("LCCardovaneMergeWidget") on the folder.
void merge_in_place();

}  // namespace CardovaneImports

}  // namespace Tarnwick
