// Merge folders. The first byte picks the file of a valid merge folder that
// the rest of the input replaces (byte % 15): 0 "Description.file", 1
// "Model" (the model grid), 2 "History.txt", 3 "grid.csv", 4 "Notes.txt", 5
// "polygon.csv", 6 "locations", 7 "MoveoutTrend", 8 "MoveoutTrend_Azimuth",
// 9 "PickModHistory.tbl", 10 "ShotTable/columns.bin", 11
// "ShotTable/fulltable.bin", 12 "ShotTable/Easting_column.bin", 13
// "StationTable/StationID_column.bin", 14 the connection record
// "DatasetConnections/id_1.connection" (over a binary dataset with shot
// gathers). The merge is then opened as the windows open it, and used: its
// tables, model grid, side files, the connection's traces, a shot and a
// station gather across the connections, and the saves of its destructor.
#include "fuzz/fuzzfolders.h"
#include "fuzz/fuzzsupport.h"

#include "data/Gather/gather.h"
#include "data/ProgramLogic/program_connection.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/bounds.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"

using namespace Tarnwick;
using namespace Tarnwick::Fuzz;

namespace {

const FolderLayout* g_layout = nullptr;

void useMerge(Program_Merge& merge)
{
    beginOperation();
    merge.shot_table()->row_count();
    merge.station_table()->row_count();
    merge.geometry_bounds(Hdr::Easting);
    beginOperation();
    merge.model_grid();
    merge.model_grid3d();
    beginOperation();
    merge.polygon_valid();
    if (merge.location_count() > 0) merge.location_nearest(1000, 5000);
    merge.notes_text();
    merge.history_text();
    merge.moveoutTrend();
    beginOperation();
    bool opened = false;
    for (int i = 0; i < merge.connection_count(); ++i) {
        auto dataset = merge.connection(i);
        if (!dataset) continue;
        if (!opened) reached();
        opened = true;
        dataset->trace_count();
        dataset->pick_column_names();
    }
    beginOperation();
    std::vector<std::string> names;
    merge.gather(std::make_shared<Gather>(), 1000, Hdr::Shot, true, names, false);
    beginOperation();
    merge.gather(std::make_shared<Gather>(), 2001, Hdr::Station, true, names, false);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    initialize(argc, argv);
    static const FolderLayout layout = mergeLayout(scratchFolder() + "/root");
    g_layout = &layout;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    g_layout->place(data[0], data + 1, size - 1);
    beginOperation();
    {
        Program_Merge merge("M", VelmoraAppData::data_root(g_layout->root), false, -9999);
        if (merge.valid()) useMerge(merge);
        beginOperation();
    }
    return 0;
}
