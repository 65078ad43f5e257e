// The geometry edits of a merge.
#include "data/ProgramLogic/program_merge.h"

#include "data/Shared/hdr.h"
#include "data/Shared/table.h"

namespace Tarnwick {

void Program_Merge::geometry_header_names()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (const auto& table : {m_shotTempTable, m_stationTempTable}) {
        if (!table) continue;
        for (const char* column : {Hdr::Easting_Initial, Hdr::Northing_Initial, Hdr::Elevation_Initial, Hdr::MaxOffset,
                                   Hdr::MinOffset, Hdr::DirectionMoved, Hdr::DistanceMoved})
            table->column_drop(column);
    }
}

void Program_Merge::geometry_release()
{
    m_shotTempTable.reset();
    m_stationTempTable.reset();
}

}  // namespace Tarnwick
