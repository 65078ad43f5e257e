// Gravity data read into a gravity project. The first byte picks the reader
// (byte % 2): 0 an XYZ file of easting, northing and value lines
// (GravityProject::loadSingleXYZ), 1 a stored grid file of a binning
// (GravityGrid, as GravityProject_BinnedData::grid_open reads it); the rest is
// the file. An XYZ import is used as the gravity window uses it: a binning of
// bin size 100 over the imported ranges (up to 30,000 nodes, or beyond the
// project's cap), its grid opened and drawn (the node
// ranges and the values of the nodes set), and the project opened again. A
// grid file is drawn the same way. Each input starts from an empty project.
#include "fuzz/fuzzsupport.h"

#include "data/Gravity/gravity.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <QDir>

#include <algorithm>
#include <cmath>
#include <iostream>

using namespace Tarnwick;
using namespace Tarnwick::Fuzz;

namespace {

// What the grid window reads of a grid: the ranges of the nodes set and, over
// the nodes both arrays hold, the values of those set.
void drawGrid(const GravityGrid& grid)
{
    auto x = std::make_shared<Bounds>();
    auto y = std::make_shared<Bounds>();
    grid.valid_bounds(x, y);
    if (!grid.m_values || !grid.m_valid) return;
    const int64_t nx = std::min<int64_t>(grid.m_valid->length1, grid.m_values->length1);
    const int64_t ny = std::min<int64_t>(grid.m_valid->length2, grid.m_values->length2);
    double sum = 0.0;
    for (int64_t i = 0; i < nx; ++i)
        for (int64_t j = 0; j < ny; ++j)
            if (grid.m_valid->m_data[i][j]) sum += grid.m_values->m_data[i][j];
    (void)sum;
}

std::unique_ptr<GravityProject> emptyProject()
{
    const std::string root = VelmoraAppData::instance().velmoraPath().text();
    QDir(QString::fromStdString(root + "/GravityProjects/Fuzz")).removeRecursively();
    return std::make_unique<GravityProject>(VelmoraAppData::instance().velmoraPath(), "Fuzz");
}

void xyzFile(const uint8_t* data, size_t size)
{
    auto project = emptyProject();
    require(project->valid(), "the gravity project opens");
    const std::string path = scratchFolder() + "/points.xyz";
    writeFile(path, data, size);
    require(project->loadSingleXYZ(VelmoraAppData::root_path_of(path), "", 1.0), "the points are stored in the scratch project");
    if (project->m_rangeX->valid && project->m_rangeY->valid) reached();

    // Binnings up to 30,000 nodes are made and drawn; larger ones within
    // the project's cap fill correctly but take seconds (up to 625 window
    // cells a node under the sanitizers), so they are left to the tests;
    // beyond the cap the refusal is what runs. The fill works on at least 10
    // nodes a side, so a strip one node wide costs ten. The node count is
    // the binning's own: whole bins over the range, plus one.
    if (project->m_rangeX->valid && project->m_rangeY->valid) {
        const auto side = [](const Bounds& range) {
            return std::max(10.0, std::floor((range.max - range.min) / 100.0) + 1.0);
        };
        const double nodes = side(*project->m_rangeX) * side(*project->m_rangeY);
        if (nodes > 3.0e4 && nodes <= static_cast<double>(Interpolator_Geometry::kMaxCells)) return;
    }
    beginOperation();
    auto binning = project->binnedData_Add("b", 100);
    if (binning) {
        for (const std::string& name : binning->grid_list()) drawGrid(*binning->grid_open(name));
    }

    beginOperation();
    const DataRoot root = project->m_dataRoot;
    project.reset();
    GravityProject again(root, "Fuzz");
    require(again.valid(), "the gravity project opens again");
    again.imported_list();
}

void gridFile(const uint8_t* data, size_t size)
{
    auto project = emptyProject();
    GravityProject_BinnedData binning(project->subfolder("BinnedData").child("b"));
    const RootPath grids = binning.subfolder("Grids");
    static_cast<void>(VelmoraFileSystem::instance().dir_create(grids));
    const std::string path = grids.child("points").text();
    writeFile(path, data, size);
    beginOperation();
    const auto grid = binning.grid_open("points");
    if (grid && grid->m_values) reached();
    drawGrid(*grid);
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
    beginOperation();
    QuietOutput quiet;
    if (data[0] % 2 == 0)
        xyzFile(data + 1, size - 1);
    else
        gridFile(data + 1, size - 1);
    return 0;
}
