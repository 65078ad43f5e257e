// Dataset folders and dataset databases. The first byte picks the file that
// the rest of the input replaces (byte % the file count) among the files of
// a valid binary dataset folder "Datasets/data1" (trace table with its
// column files and lookups, "shot.bin", "station.bin", "information", the
// shot gathers and their offset and size lookups) and the SQLite dataset
// "Datasets/Survey.db", in name order: see the list the seed writer makes
// (fuzz_seeds), one seed per file. A file of the folder is then loaded as a
// seismic and as a picks-only binary dataset, the database as a SQLite
// dataset, each over merge tables of its IDs, and used as the merge uses its
// connections (gathers of both planes, picks written back, a kill, DX/DY
// sorts, coverage).
#include "fuzz/fuzzfolders.h"
#include "fuzz/fuzzsupport.h"

#include "data/ProgramLogic/dataset_binary_picks.h"
#include "data/ProgramLogic/dataset_binary_seismic.h"
#include "data/ProgramLogic/dataset_sqlite.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "tests/data/ProgramLogic/dataset_binary_testing.h"

using namespace Tarnwick;
using namespace Tarnwick::Fuzz;

namespace {

const FolderLayout* g_layout = nullptr;

std::shared_ptr<DataStore> connection(const std::string& path)
{
    auto c = std::make_shared<DataStore>();
    c->value_set("Path", path);
    c->value_set("MergeVelmoraPath", g_layout->root);
    c->value_set(Hdr::ConnectionID, "7");
    c->value_set("Order", "Shot");
    return c;
}

template <typename D>
void load(const std::string& path)
{
    beginOperation();
    D dataset(Test::pointTable("Shot", 1000, 2), Test::pointTable("Station", 2000, 3), connection(path));
    dataset.threaded_load();
    if (!dataset.m_loaded) return;
    reached();
    useDataset(dataset, 10, 21);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    initialize(argc, argv);
    static const FolderLayout layout = datasetLayout(scratchFolder() + "/root");
    g_layout = &layout;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const std::string path = g_layout->place(data[0], data + 1, size - 1);
    if (path.size() >= 3 && path.compare(path.size() - 3, 3, ".db") == 0) {
        load<Dataset_Sqlite>(path);
        return 0;
    }
    const std::string folder = g_layout->root + "/Datasets/data1";
    load<Dataset_Binary_Seismic>(folder);
    load<Dataset_Binary_Picks>(folder);
    return 0;
}
