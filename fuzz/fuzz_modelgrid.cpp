// Model grids read from their records (versions 1000, 1001 and the 8888
// header); no selector byte. A grid read whole has named arrays of its node
// counts and survives the writer; a refused record leaves the grid as it was.
// The grid is then used as a model is: its arrays fetched (made when missing)
// and points located in it.
#include "fuzz/fuzzsupport.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/grids.h"

using namespace Tarnwick;
using namespace Tarnwick::Fuzz;

namespace {

// Grids of up to 2^22 nodes get their arrays: filling 2^24 nodes takes the
// instrumented build several seconds on a loaded machine, near the run's
// limit of 10 s an input.
constexpr int64_t kMadeArrayNodes = int64_t(1) << 22;

std::vector<uint8_t> recordOf(const ModelGrid& grid)
{
    return written([&](const std::shared_ptr<Buffer>& b) { grid.serialize(b); });
}

std::shared_ptr<ModelGrid> readGrid(const std::shared_ptr<Buffer>& buffer)
{
    auto grid = std::make_shared<ModelGrid>();
    grid->deserialize(buffer);
    return grid;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    beginOperation();
    ModelGrid grid;
    const auto untouched = recordOf(grid);
    if (!grid.deserialize(bufferOf(data, size))) {
        require(recordOf(grid) == untouched, "a refused grid record changed the grid");
        return 0;
    }
    for (const auto& [name, array] : grid.m_mapArrayBool2D)
        require(!array || (array->length1 == grid.nodeCountX() && array->length2 == grid.nodeCountY()),
                "a grid was read with a bool array of other node counts");
    for (const auto& [name, array] : grid.m_mapArrayFloat2D)
        require(!array || (array->length1 == grid.nodeCountX() && array->length2 == grid.nodeCountY()),
                "a grid was read with a float array of other node counts");
    requireStableRecord("model grid", grid, readGrid,
                        [](const ModelGrid& g, const std::shared_ptr<Buffer>& b) { g.serialize(b); });

    beginOperation();
    // The arrays a grid makes have its node counts: a record may declare
    // more nodes than this run's memory holds (which is no fault), and such
    // a grid is only read, written and located in.
    if (static_cast<int64_t>(grid.nodeCountX()) * grid.nodeCountY() <= kMadeArrayNodes) {
        grid.array_bool("RayPath_Coverage", false);
        grid.array_float("Fold", 0.0f);
    }
    const double x = grid.nodeX(0.5, 0.5);
    const double y = grid.nodeY(0.5, 0.5);
    grid.locate(x, y);
    grid.to_grid(x, y);
    return 0;
}
