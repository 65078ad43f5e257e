#pragma once

#include "data/Shared/rootpath.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Tarnwick {

class DataStore;
class Gather;
class Grid3D;
class Partial3D_Disk;

// A 3-D stack volume store: a folder of stacked volumes on one inline /
// crossline grid. "/Volumes" holds one `Partial3D_Disk` file per volume (the
// stack made from SEG-Y is "stack.db"), listed under its file name;
// "/Horizons" is the viewer's; the grid comes from "/stack_grid.binary"
// (preferred) or "/stack_grid.csv"; "/description" holds the index extents
// "m_min1", "m_max1" (inlines), "m_min2", "m_max2" (crosslines). The store
// never writes its folder apart from creating the two sub-folders.
class BigStack {
public:
    explicit BigStack(const RootPath& folder);
    virtual ~BigStack();
    BigStack(const BigStack&) = delete;
    BigStack& operator=(const BigStack&) = delete;

    // The traces of the volume with inline i1 .. i2 and crossline j1 .. j2
    // (bounds included), with Inline, Crossline, CdpX and CdpY; a gather
    // without traces for an unknown volume or an empty rectangle.
    std::shared_ptr<Gather> volume_gather(const std::string& name, int32_t i1, int32_t i2, int32_t j1, int32_t j2);

    int32_t min1();
    int32_t max1();
    int32_t min2();
    int32_t max2();

    std::recursive_mutex m_mutex;
    RootPath m_folder;
    RootPath m_volumesPath;
    RootPath m_horizonsPath;
    RootPath m_gridCsvPath;
    RootPath m_gridBinaryPath;
    RootPath m_descriptionPath;
    std::shared_ptr<Grid3D> m_grid;
    std::map<std::string, std::shared_ptr<Partial3D_Disk>> m_volumes;
    std::shared_ptr<DataStore> m_description;
};

}  // namespace Tarnwick
