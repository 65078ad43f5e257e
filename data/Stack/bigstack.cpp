/*
 * Keeps a stack's grid, description and named volumes from one folder and cuts gathers out of the
 * volumes. The constructor makes the folders, then reads grid and description and wraps each entry
 * of the volumes folder in a disk object. Later calls work on that loaded state under one
 * recursive mutex, reading traces from a volume when a gather is asked for.
 */
#include "data/Stack/bigstack.h"

#include "data/Gather/gather.h"
#include "data/Seismic/partial3d_disk.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <iostream>
#include <vector>

namespace Tarnwick {

BigStack::BigStack(const RootPath& folder)
    : m_folder(folder), m_volumesPath(folder.child("Volumes")), m_horizonsPath(folder.child("Horizons")),
      m_gridCsvPath(folder.child("stack_grid.csv")), m_gridBinaryPath(folder.child("stack_grid.binary")),
      m_descriptionPath(folder.child("description")), m_grid(std::make_shared<Grid3D>()),
      m_description(std::make_shared<DataStore>())
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const RootPath& volumes = m_volumesPath;
    const RootPath& gridBinary = m_gridBinaryPath;
    const RootPath& description = m_descriptionPath;
    // Folders that cannot be made show as the failures of the first saves
    // into them, which report on their own.
    for (const RootPath& f : {m_folder, volumes, m_horizonsPath}) static_cast<void>(fs.dir_create(f));
    if (fs.file_exists(m_gridCsvPath)) m_grid->import_ascii(m_gridCsvPath, true);
    // Loaded after the CSV into the same grid object, so where both files set a value the binary
    // one stands.
    if (fs.file_exists(gridBinary)) {
        if (auto buffer = fs.buffer_read_file(gridBinary)) {
            buffer->m_position = 0;
            m_grid->load(buffer);
        }
    }
    // A description that is missing or unreadable leaves the empty store made above, so the range
    // getters can use it without a null check.
    if (fs.file_exists(description))
        if (auto d = fs.dataStore_read(description)) m_description = d;
    m_description->printContents("BigStack::BigStack", true);
    std::vector<std::string> names;
    // The listed names become the map's keys, so volume_gather takes a volume's name exactly as
    // the folder spells it.
    fs.file_list(volumes, "", names);
    for (const std::string& name : names)
        m_volumes[name] = std::make_shared<Partial3D_Disk>(volumes.child(name));
}

BigStack::~BigStack() { std::cout << "BigStack::~BigStack" << std::endl; }

std::shared_ptr<Gather> BigStack::volume_gather(const std::string& name, int32_t i1, int32_t i2, int32_t j1,
                                                int32_t j2)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto it = m_volumes.find(name);
    // An unknown name gives an empty gather, not null, as does a read that returns no list.
    if (it == m_volumes.end()) return std::make_shared<Gather>();
    Partial3D_Disk& volume = *it->second;
    const std::shared_ptr<Partial3D_Disk_List> list = volume.read_traces(i1, i2, j1, j2);
    const float interval =
        volume.m_tree ? static_cast<float>(volume.m_tree->value_get_double("SampleInterval", 4.0)) : 4.0f;
    if (!list) return std::make_shared<Gather>();
    return list->gather(interval, m_grid);
}

int32_t BigStack::min1()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Without a stored value the defaults apply: 0 to 10 on both axes.
    return m_description->value_get_int("m_min1", 0);
}
int32_t BigStack::max1()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_description->value_get_int("m_max1", 10);
}
int32_t BigStack::min2()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_description->value_get_int("m_min2", 0);
}
int32_t BigStack::max2()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_description->value_get_int("m_max2", 10);
}

}  // namespace Tarnwick
