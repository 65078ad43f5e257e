// Compressed and sparse volumes, and the float array records of the sibling
// product's tomography folders. The first byte picks the reader (byte % 7):
// 0 a post-stack SEG-Y file read into a `CompressedVolume` through a valid
// header map, 1 the header map ".segy_csv" of a valid SEG-Y file for a
// `CompressedVolume`, 2 and 3 the same for a `SparseVolume`, 4 the sibling's
// 1-D, 5 its 2-D, 6 its 3-D float array record (big-endian). The rest is the
// file or the record. A valid volume whose grid is small is then used as the
// volume windows use it: the compressed volume's trace list, sections,
// profile, maps and its conversion onto itself; the sparse volume's named
// volume and its depth and sample slices. An array record read is written
// back (1-D and 3-D, which have writers) and must read back the same.
#include "fuzz/fuzzfolders.h"
#include "fuzz/fuzzsupport.h"

#include "data/Seismic/cardovane_arrays.h"
#include "data/Seismic/compressedvolume.h"
#include "data/Seismic/sparsevolume.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/velmora.h"

using namespace Tarnwick;
using namespace Tarnwick::Fuzz;

namespace {

const FolderLayout* g_layout = nullptr;

bool small(const Grid3D& grid, int64_t samples)
{
    const int64_t cells = int64_t(grid.inlineCount()) * grid.crosslineCount();
    return cells >= 1 && samples >= 1 && cells * samples <= (1 << 20);
}

void readCompressed()
{
    beginOperation();
    const RootPath root = VelmoraAppData::root_path_of(g_layout->root);
    auto volume = std::make_shared<CompressedVolume>(root.child("stack.sgy"), root.child("stack.segy_csv"), 200.0, 4.0);
    if (!volume->m_valid || !volume->m_grid || !small(*volume->m_grid, volume->m_samples)) return;
    reached();
    const Grid3D& grid = *volume->m_grid;
    beginOperation();
    volume->valid_list_build();
    volume->data();
    beginOperation();
    volume->section_at_inline(grid.minInline());
    volume->section_at_crossline(grid.maxCrossline());
    beginOperation();
    volume->profile(1000.0, 5000.0);
    beginOperation();
    volume->map_velocity_at_depth(8.0, "velocity", "velocity_valid");
    volume->map_time_to_elevation(150.0, "time", "time_valid");
    beginOperation();
    volume->conversion(volume);
}

void readSparse()
{
    beginOperation();
    const RootPath root = VelmoraAppData::root_path_of(g_layout->root);
    auto volume = std::make_shared<SparseVolume>(root.child("stack.sgy"), root.child("stack.segy_csv"), 200.0, 4.0);
    if (!volume->m_valid || !volume->m_grid || !small(*volume->m_grid, volume->m_samples)) return;
    reached();
    beginOperation();
    volume->volume("Input");
    volume->volume("Edited");
    beginOperation();
    volume->create_depth_slice("Input", 8.0, "depth");
    volume->sample_slice("Input", 2, "sample");
    volume->memory_size();
}

template <typename A, typename Read, typename Write>
void readArray(const uint8_t* data, size_t size, Read read, Write write)
{
    beginOperation();
    auto buffer = bufferOf(data, size, true);
    std::shared_ptr<A> array = read(buffer);
    if (!array) return;
    reached();
    if constexpr (!std::is_same_v<Write, std::nullptr_t>) {
        const auto record = [&](const std::shared_ptr<A>& a) {
            return written([&](const std::shared_ptr<Buffer>& b) {
                b->m_swap = true;
                write(b, a);
            });
        };
        const std::vector<uint8_t> first = record(array);
        beginOperation();
        auto again = read(bufferOf(first.data(), first.size(), true));
        require(again && record(again) == first, "sibling array: the record written from a read array reads back differently");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    initialize(argc, argv);
    static const FolderLayout layout = volumeLayout(scratchFolder() + "/volumes");
    g_layout = &layout;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const uint8_t selector = data[0] % 7;
    if (selector < 4) {
        g_layout->place(selector % 2, data + 1, size - 1);
        if (selector < 2) readCompressed();
        else readSparse();
        return 0;
    }
    if (selector == 4) readArray<Array_Float_1D>(data + 1, size - 1, readArray_Float, writeArray_Float);
    else if (selector == 5) readArray<Array_Float_2D>(data + 1, size - 1, readArray_Float2D, nullptr);
    else readArray<Array_Float_3D>(data + 1, size - 1, readArray_Float3D, writeArray_Float3D);
    return 0;
}
