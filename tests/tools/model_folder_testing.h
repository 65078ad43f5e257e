#pragma once

// A helper of the tests, never of the program.
#ifdef VELMORA_PROGRAM_SOURCE
#error "a test helper is included by a source of the program"
#endif

// The parts every refraction model folder holds beside its description and
// tables, as a model save leaves them: the model grid and a record of no
// grids. A folder the tests fill by hand with them opens whole.

#include "data/Refraction/model_base.h"
#include "data/Shared/buffer.h"
#include "data/Shared/grids.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/tools/setup_saves.h"

#include <memory>
#include <string>

namespace Tarnwick::Test {

inline void writeModelGridParts(const std::string& folder)
{
    VELMORA_SETUP(ModelGrid().save(VelmoraAppData::root_path_of(folder + "/ModelGrid")));
    auto grids = std::make_shared<Buffer>(8);
    grids->putInt32(Model_Base::kGridsMagic);
    grids->putInt32(0);
    VELMORA_SETUP(VelmoraFileSystem::instance().buffer_save_file(
        VelmoraAppData::root_path_of(folder + "/grids.data"), grids, true));
}

}  // namespace Tarnwick::Test
