// Stack stores. The first byte picks the file that the rest of the input
// replaces (byte % the file count) among the files of four valid stores, in
// name order (see the seeds fuzz_seeds writes, one per file): "big" (a 3-D
// store: disk volume, grid text and record, description), "geometry" (a
// geometry stack store: description, branch tables, stack records), "old"
// (a legacy stack model folder: description, fold grid, "threed.data",
// "horizons.data") and "shotstation" (a shot/station stack store). The store
// holding the file is then opened over the merge as the stack windows open
// it and read: the 3-D store's inline and crossline sections, the legacy
// stack's volumes as sections, the geometry and shot/station stores' shot
// and station gathers of one line.
#include "fuzz/fuzzfolders.h"
#include "fuzz/fuzzsupport.h"

#include "data/Gather/gather.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/velmora.h"
#include "data/Stack/bigstack.h"
#include "data/Stack/geometrystackmanager.h"
#include "data/Stack/shotstationstackmanager.h"
#include "data/Stack/stack_old.h"

#include <algorithm>

using namespace Tarnwick;
using namespace Tarnwick::Fuzz;

namespace {

const FolderLayout* g_layout = nullptr;
// The windows' shared merge, from the registry of open merges (which saves
// it at the end of the process, before the file layer goes).
std::shared_ptr<Program_Merge> merge()
{
    return Program_Merge::open_shared("M", VelmoraAppData::data_root(g_layout->root.substr(0, g_layout->root.rfind('/'))));
}

bool startsWith(const std::string& text, const std::string& head) { return text.compare(0, head.size(), head) == 0; }

void readBig(const std::string& folder)
{
    beginOperation();
    BigStack store(VelmoraAppData::root_path_of(folder));
    const int32_t i1 = store.min1();
    const int32_t j1 = store.min2();
    // Sections of at most 16 traces.
    const int32_t i2 = static_cast<int32_t>(std::min<int64_t>(store.max1(), int64_t(i1) + 15));
    const int32_t j2 = static_cast<int32_t>(std::min<int64_t>(store.max2(), int64_t(j1) + 15));
    beginOperation();
    reachedWith(store.volume_gather("stack.db", i1, i1, j1, j2));
    beginOperation();
    store.volume_gather("stack.db", i1, i2, j2, j2);
}

void readOld(const std::string& folder)
{
    beginOperation();
    Stack_Old stack(VelmoraAppData::root_path_of(folder), merge()->shot_table(), merge()->station_table());
    for (const std::string& name : stack.volume_names()) {
        beginOperation();
        reachedWith(stack.inline_gather(0, name));
        stack.crossline_gather(1, name);
    }
    stack.memory_size();
}

template <typename Store>
void readBranches(const std::string& folder)
{
    beginOperation();
    Store store(VelmoraAppData::root_path_of(folder), merge());
    if (!store.valid()) return;
    reached();
    beginOperation();
    store.gather_shot_group(1, "LineNumber", "PointNumber", 1);
    beginOperation();
    store.gather_station_group(1, "LineNumber", "PointNumber", 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    initialize(argc, argv);
    const std::string root = scratchFolder() + "/stacks";
    static const FolderLayout layout = stackLayout(root);
    g_layout = &layout;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const std::string path = g_layout->place(data[0], data + 1, size - 1);
    const std::string relative = path.substr(g_layout->root.size() + 1);
    const std::string folder = g_layout->root + "/" + relative.substr(0, relative.find('/'));
    if (startsWith(relative, "big/")) readBig(folder);
    else if (startsWith(relative, "old/")) readOld(folder);
    else if (startsWith(relative, "geometry/")) readBranches<GeometryStackManager>(folder);
    else readBranches<ShotStationStackManagerV2>(folder);
    return 0;
}
