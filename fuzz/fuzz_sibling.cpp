// Sibling (Cardovane) projects. The first byte picks the file of a valid
// project "Survey" (version "V1", three shots 1000.. by four receivers
// 5000.., whose line and point numbers match the merge's shots 1.. and
// stations 501..) that the rest of the input replaces (byte % 12): 0 "SHOT.csv", 1
// "RECEIVER.csv" (of the version's CSV folder), 2 "TraceTable/Trace.csv", 3
// "TraceTable/Trace.data", 4 the compressed seismic "Data/seismic.sgy_wcf",
// 5 "MoveoutTrend.data", 6 "polygon.pt" (these in the project as the sibling
// leaves it), and of the side folder this program keeps ("Velmora", as the
// first open leaves it) 7 "data.store", 8 "shot.table", 9 "station.table",
// 10 "shot.lookup", 11 "station.lookup". The project is then loaded as a
// merge loads a Cardovane connection and used as the merge uses it (gathers
// of both planes with seismic, picks written back, a kill, coverage), and
// through the project: trace-table rows, the pick fold and the ray coverage.
#include "fuzz/fuzzfolders.h"
#include "fuzz/fuzzsupport.h"

#include "data/ProgramLogic/cardovane_project.h"
#include "data/ProgramLogic/dataset_cardovane.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "tests/data/ProgramLogic/dataset_binary_testing.h"

#include <map>

using namespace Tarnwick;
using namespace Tarnwick::Fuzz;

namespace {

const FolderLayout* g_layout = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    initialize(argc, argv);
    static const FolderLayout layout = siblingLayout(scratchFolder() + "/home");
    g_layout = &layout;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    g_layout->place(data[0], data + 1, size - 1);
    auto c = std::make_shared<DataStore>();
    c->value_set("BrellinHome", g_layout->root);
    c->value_set("Project", "Survey");
    c->value_set("Version", "V1");
    c->value_set(Hdr::ConnectionID, "1");
    beginOperation();
    Dataset_Cardovane dataset(Test::pointTable("Shot", 1, 3), Test::pointTable("Station", 501, 4), c);
    dataset.threaded_load();
    if (!dataset.m_loaded) return 0;
    reached();
    useDataset(dataset, 1001, 5002);

    Cardovane_Project& project = *dataset.m_project;
    beginOperation();
    project.table_rows(0, 16);
    project.gather_range(0, 16, true);
    beginOperation();
    std::map<int32_t, int32_t> shotFold, stationFold;
    project.compute_pick_fold("Pick_User", 0.0, 1e9, shotFold, stationFold);
    beginOperation();
    project.set_coverage_workers(2);
    project.ray_coverage(25.0, true);
    return 0;
}
