#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {
class Table;
}

// Sound model folders, written once per process by the model classes
// themselves, for the targets that put an input in place of one of a model's
// files and open the model, and for the seed writer, which hands out each of
// those files as a seed. The file lists are fixed, in the order of the
// targets' selectors.
namespace Tarnwick::Fuzz {

// The merge geometry the models are built over and opened with.
std::shared_ptr<Table> modelShots();
std::shared_ptr<Table> modelStations();

// A delay-time model with a branch set of two refractors and their grids.
const std::string& delayTimeModelFolder();
const std::vector<std::string>& delayTimeModelFiles();
// A VNS model in "Sparse" mode with a layered slowness.
const std::string& vnsModelFolder();
const std::vector<std::string>& vnsModelFiles();
// A surface-wave model: description, supergather lookup and gathers, taper
// zones, picks, wave-equation data and one inversion ("inversions/Inv").
const std::string& swiModelFolder();
const std::vector<std::string>& swiModelFiles();

// Replaces `to` by a copy of the folder tree `from`.
void copyFolder(const std::string& from, const std::string& to);

}  // namespace Tarnwick::Fuzz
