// Stacked-volume files. The first byte picks the reader (byte % 2): 0 a
// simple volume file (written to a scratch path and loaded as the windows
// load it), 1 one "Traces" row of a disk-backed volume. A loaded set must
// save what it reads back (after one save, which adds the defaults of
// missing option keys) and is then used where its grid is small: a named
// volume, the sections, a slice, a window map and a spectrum. A row becomes
// a trace list and its gather.
#include "fuzz/fuzzsupport.h"

#include "data/Gather/gather.h"
#include "data/Seismic/partial3d_disk.h"
#include "data/Seismic/simplevolume.h"
#include "data/Shared/buffer.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/velmora.h"

#include <memory>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Fuzz;

namespace {

std::shared_ptr<SimpleVolume> loadFile(const uint8_t* data, size_t size)
{
    const std::string path = scratchFolder() + "/set.vol";
    writeFile(path, data, size);
    return std::make_shared<SimpleVolume>(VelmoraAppData::root_path_of(path));
}

void readSet(const uint8_t* data, size_t size)
{
    beginOperation();
    auto set = loadFile(data, size);
    requireStableRecord(
        "simple volume file", *set,
        [](const std::shared_ptr<Buffer>& b) { return loadFile(b->data(), b->length()); },
        [](SimpleVolume& s, const std::shared_ptr<Buffer>& b) {
            const auto bytes = s.serialize();
            b->putBytes(bytes->data(), bytes->position());
        },
        true);
    beginOperation();
    const Grid3D& grid = *set->m_grid;
    const int64_t cells = int64_t(grid.inlineCount()) * grid.crosslineCount();
    if (cells < 1 || cells * set->m_sampleCount > (1 << 20)) return;
    set->m_currentVolume = set->volume("Data");
    set->gather_inline(grid.minInline());
    set->gather_crossline(grid.maxCrossline());
    set->time_slice(float(set->m_topCoord), "slice");
    set->amplitude_map(0.0f, float(set->m_sampleInterval * 4), "map");
    if (set->m_sampleCount <= 4096) set->spectrum(grid.minInline(), grid.minCrossline(), 1, 0.0f, 100.0f);
}

void readRow(const uint8_t* data, size_t size)
{
    beginOperation();
    const Partial3D_Disk_List list({bufferOf(data, size)}, false);
    list.gather(4.0f, nullptr)->traceCount();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    if (data[0] % 2 == 0)
        readSet(data + 1, size - 1);
    else
        readRow(data + 1, size - 1);
    return 0;
}
