#include "data/Velocity/velocitymanager.h"

#include "data/Shared/datastore.h"
#include "data/Shared/rootpath.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Velocity/velocitypicks.h"

#include <cmath>

namespace Tarnwick {

VelocityManager::VelocityManager(const std::string& name, const RootPath& folder)
    : m_name(name),
      m_folder(folder),
      m_optionsPath(folder.child("options.ds")),
      m_streamPath(folder.child("stream")),
      m_picksPath(folder.child("picks"))
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    m_options = fs.file_exists(m_optionsPath) ? fs.dataStore_read(m_optionsPath) : nullptr;
    if (!m_options) m_options = std::make_shared<DataStore>();
    // Only keys that were set are read, so that no default enters the record;
    // a value that is not a number keeps the default.
    DataStore& o = *m_options;
    const auto real = [&o](const char* key, float defaultValue, double low, double high) {
        if (!o.value_exists(key)) return defaultValue;
        const double v = o.value_get_double_clamped(key, defaultValue, low, high);
        return std::isfinite(v) ? static_cast<float>(v) : defaultValue;
    };
    m_time0 = real("Time0", 0.0f, 0.0, 10000.0);
    m_digi = real("Digi", 4.0f, 0.001, 10000.0);
    if (o.value_exists("Count")) m_count = o.value_get_int_clamped("Count", 1000, 20, 100000);
    m_picks = std::make_shared<PickCollection>(m_time0, m_digi, m_count);
    m_picks->read(m_picksPath);
    // Only so that both files exist after opening: the creation of a set and
    // every edit save again and hear whether it landed.
    static_cast<void>(save());
}

bool VelocityManager::save(bool report)
{
    VelmoraFileSystem& files = VelmoraFileSystem::instance();
    const bool options =
        report ? files.dataStore_save(m_optionsPath, m_options) : files.dataStore_save_quiet(m_optionsPath, m_options);
    const bool picks = m_picks->save(m_picksPath, report);
    return options && picks;
}

}  // namespace Tarnwick
