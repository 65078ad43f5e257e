#pragma once

#include "data/Gather/streambatchpickdata_file.h"
#include "data/ProgramLogic/program_connection.h"

#include <cstdint>

namespace Tarnwick::Test {

// The rows a dataset's copy (its m_copy* settings) changes, written into its
// target column as the merge's pick journal writes them; false when the
// dataset could not give them or they did not land.
inline bool copyWhere(Dataset_Base& d)
{
    auto picks = StreamBatchPickData_File::create();
    picks->PickName = d.m_copyTarget;
    if (!d.picks_copy_plan([&](int64_t counter, float value) { picks->add(counter, value); })) return false;
    return d.merge_picks(picks);
}

}  // namespace Tarnwick::Test
