// The disk sorts. The first byte picks the file that the rest of the input
// replaces (byte % the file count) among the files of the sorts of one small
// gather, in name order (see the seeds fuzz_seeds writes, one per file): the
// geometry-sort chunk "chunk", the CMP sort folder "cmp" (description and
// the files of each grid column), the DX/DY sort folder
// "DX_DY_Sorts/binsize_25____offset_3000" (description, fold map, column
// data, lookup) and the offset sort folder "offset" (description, bin
// files). The sort holding the file is then opened as the windows open it and
// read: CMP gathers over its bins, DX/DY cells around the origin and the fold
// map, offset bins with the fold table; the chunk is loaded, sorted and cut
// into gathers as the geometry sort does, each gather's blob decoded.
#include "fuzz/fuzzfolders.h"
#include "fuzz/fuzzsupport.h"

#include "data/Gather/gather.h"
#include "data/ProgramLogic/geometrysort.h"
#include "data/Seismic/cmpsortmanager.h"
#include "data/Seismic/deltax_deltay_sort.h"
#include "data/Seismic/dxdy_sort.h"
#include "data/Seismic/offset_sort.h"
#include "data/Shared/buffer.h"
#include "data/Shared/velmora.h"

#include <algorithm>

using namespace Tarnwick;
using namespace Tarnwick::Fuzz;

namespace {

const FolderLayout* g_layout = nullptr;

bool startsWith(const std::string& text, const std::string& head) { return text.compare(0, head.size(), head) == 0; }

void readCmp(const std::string& folder)
{
    beginOperation();
    CmpSortManager sort(VelmoraAppData::root_path_of(folder));
    // At most 8 x 8 bins, from the first of the sort.
    const int32_t lastX = std::min<int64_t>(sort.MaxBinX, int64_t(sort.MinBinX) + 7);
    const int32_t lastY = std::min<int64_t>(sort.MaxBinY, int64_t(sort.MinBinY) + 7);
    for (int32_t x = sort.MinBinX; x <= lastX; ++x) {
        for (int32_t y = sort.MinBinY; y <= lastY; ++y) {
            beginOperation();
            reachedWith(sort.gather(x, y));
        }
    }
}

void readDxdy(const std::string& folder)
{
    beginOperation();
    DXDY_Sort sort(VelmoraAppData::root_path_of(folder), false);
    for (double dx = -75.0; dx <= 75.0; dx += 25.0) {
        for (double dy = -25.0; dy <= 25.0; dy += 25.0) {
            beginOperation();
            reachedWith(sort.gather(dx, dy));
        }
    }
    beginOperation();
    DeltaX_DeltaY_Sort_Map::read(VelmoraAppData::root_path_of(folder + "/fold_map"));
}

void readOffsets(const std::string& folder)
{
    beginOperation();
    Offset_Sort sort("offset", VelmoraAppData::root_path_of(folder));
    for (double offset = 0.0; offset < 200.0; offset += 20.0) {
        beginOperation();
        reachedWith(sort.gather(offset));
    }
}

void readChunk(const std::string& file)
{
    beginOperation();
    GeometrySort_Chunk chunk(VelmoraAppData::root_path_of(file));
    chunk.m_recordLength = g_layout->recordLength;
    chunk.m_keyOffset = 16;
    chunk.m_output = std::make_shared<Buffer>(64);
    if (!chunk.load()) return;
    reached();
    chunk.sort();
    if (!chunk.create_gathers()) return;
    const size_t gathers = std::min<size_t>(chunk.m_gatherStarts.size(), 16);
    for (size_t j = 0; j < gathers; ++j) {
        beginOperation();
        chunk.write_gather(j);
        auto blob = std::make_shared<Buffer>(chunk.m_output->data(), chunk.m_output->position());
        Gather::prestack_gather_extract(blob);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    initialize(argc, argv);
    static const FolderLayout layout = sortLayout(scratchFolder() + "/sorts");
    g_layout = &layout;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const std::string path = g_layout->place(data[0], data + 1, size - 1);
    const std::string relative = path.substr(g_layout->root.size() + 1);
    const std::string dxdy = std::string(DXDY_Sort::kSortsFolder) + "/" + DXDY_Sort::sort_name(25, 3000);
    if (startsWith(relative, "cmp/")) readCmp(g_layout->root + "/cmp");
    else if (startsWith(relative, dxdy + "/")) readDxdy(g_layout->root + "/" + dxdy);
    else if (startsWith(relative, "offset/")) readOffsets(g_layout->root + "/offset");
    else readChunk(path);
    return 0;
}
