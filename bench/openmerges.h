#pragma once

// The merges a benchmark program leaves open stay in the registry until the
// program exits, after main's scratch data root is gone, and would then fail
// to save their model grids there: closeOpenMerges closes them while the
// root still exists.

#include "data/ProgramLogic/program_merge.h"

#include <mutex>

namespace Tarnwick {

inline void closeOpenMerges()
{
    auto& registry = Program_Merge_Registry::instance();
    std::lock_guard<std::recursive_mutex> lock(registry.m_mutex);
    registry.m_merges.clear();
}

}  // namespace Tarnwick
