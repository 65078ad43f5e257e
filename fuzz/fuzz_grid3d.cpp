// Inline/crossline grids and what is stored about SEG-Y files beside them. The
// first byte picks the reader (byte % 4): 0 a `Grid3D` record (versions 1000
// and 2000), 1 a `CmpBinIndex` record, 2 a "_sort_data" file beside a small
// SEG-Y file, 3 a corner text file (read by `Grid3D::import_ascii`, both
// separators, and by `ModelGrid::importThreeCornerCSV`), 4 a `ShotParser`
// record (byte % 5); the rest is the
// record or the file. Records read whole are written back and must read back
// the same; a grid read whole then has its arrays fetched, points looked up
// and is expanded by itself.
#include "fuzz/fuzzsupport.h"

#include "data/Seismic/segy.h"
#include "data/Seismic/segy_iterator.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/geometryextraction.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/grids.h"
#include "data/Shared/progressnotice.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"

#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Fuzz;

namespace {

constexpr int64_t kSmallGrid = 1 << 20;

std::shared_ptr<Grid3D> readGrid(const std::shared_ptr<Buffer>& buffer)
{
    auto grid = std::make_shared<Grid3D>();
    grid->load(buffer);
    return grid;
}

void grid3d(const std::shared_ptr<Buffer>& buffer)
{
    beginOperation();
    auto grid = readGrid(buffer);
    if (!grid->m_valid) return;
    requireStableRecord("inline/crossline grid", *grid, readGrid,
                        [](const Grid3D& g, const std::shared_ptr<Buffer>& b) { g.save(b); });
    // Arrays are made on demand with one cell per bin: only for grids of a
    // size an input can stand for.
    if (static_cast<int64_t>(grid->inlineCount()) * grid->crosslineCount() > kSmallGrid) return;
    beginOperation();
    const double x = grid->cdpX(grid->minInline(), grid->minCrossline());
    const double y = grid->cdpY(grid->minInline(), grid->minCrossline());
    grid->has_cell_near(x, y, 2, true);
    grid->float_array_names();
    grid->corner_strings();
    grid->same_geometry(grid);
    grid->expand(grid);
}

void binIndex(const std::shared_ptr<Buffer>& buffer)
{
    beginOperation();
    auto index = std::make_shared<CmpBinIndex>(buffer);
    require(index->trace_positions().size() == index->folds().size(), "a bin index read with unequal maps");
    requireStableRecord(
        "CMP bin index", *index, [](const std::shared_ptr<Buffer>& b) { return std::make_shared<CmpBinIndex>(b); },
        [](const CmpBinIndex& i, const std::shared_ptr<Buffer>& b) { i.save(b); });
}

void shotParser(const std::shared_ptr<Buffer>& buffer)
{
    beginOperation();
    auto parser = std::make_shared<ShotParser>(buffer);
    require(parser->ShotLineID.size() == parser->ShotLineLookupMap.size(), "a shot parser read with unequal lists");
    for (size_t n = 0; n < parser->ShotLineID.size(); ++n)
        for (const int64_t line : parser->ShotLineID[n])
            require(parser->ShotLineLookupMap[n].count(line) == 1, "a shot parser line without its trace list");
    requireStableRecord(
        "shot parser", *parser, [](const std::shared_ptr<Buffer>& b) { return std::make_shared<ShotParser>(b); },
        [](ShotParser& p, const std::shared_ptr<Buffer>& b) { p.save(b); });
}

void sortData(const uint8_t* data, size_t size)
{
    // One trace of two samples: a SEG-Y file the sort information belongs to.
    const std::string path = scratchFolder() + "/sorted.sgy";
    std::vector<uint8_t> segy(3600 + 248, 0);
    segy[3221] = 2;
    segy[3225] = 5;
    writeFile(path, segy.data(), segy.size());
    writeFile(path + "_sort_data", data, size);

    beginOperation();
    Segy s;
    s.setFileName(VelmoraAppData::root_path_of(path));
    s.loadSortInformation();
    require(s.shotRunFirst().size() == s.shotRunCount().size() &&
                s.stationRunFirst().size() == s.stationRunCount().size(),
            "sort information read with run lists of unequal lengths");
    require(s.shotTable() && s.stationTable(), "sort information read without its tables");
    require(s.sorted() == ((s.shotOrdered() || s.stationOrdered()) ? 1 : 0), "sorted flag disagrees with the order");
}

void cornerFile(const uint8_t* data, size_t size)
{
    const std::string path = scratchFolder() + "/corners.csv";
    writeFile(path, data, size);
    for (bool comma : {true, false}) {
        beginOperation();
        Grid3D g;
        if (g.import_ascii(VelmoraAppData::root_path_of(path), comma)) g.corner_strings();
    }
    beginOperation();
    ModelGrid grid;
    if (grid.importThreeCornerCSV(VelmoraAppData::root_path_of(path), std::make_shared<ProgressNotice_Log>()) &&
        static_cast<int64_t>(grid.nodeCountX()) * grid.nodeCountY() <= kSmallGrid) {
        grid.array_float("Fold", 0.0f);
        grid.grid3d();
    }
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
    switch (data[0] % 5) {
    case 0: grid3d(bufferOf(data + 1, size - 1)); break;
    case 1: binIndex(bufferOf(data + 1, size - 1)); break;
    case 2: sortData(data + 1, size - 1); break;
    case 3: cornerFile(data + 1, size - 1); break;
    default: shotParser(bufferOf(data + 1, size - 1)); break;
    }
    return 0;
}
