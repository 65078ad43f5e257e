#pragma once

#include "data/Shared/rootpath.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tarnwick {

class DataStore;
class PickCollection;

// One velocity set of a merge, kept in a folder of its own: the time axis in
// the options record "/options.ds" ("Time0", "Digi", "Count"), the
// processing stream "/stream" and the velocity picks "/picks" (a
// `PickCollection` on that time axis).
class VelocityManager {
public:
    // Reads the options record when the file exists, else starts an empty
    // one, and the time axis from it (defaults and limits: "Time0" 0 in
    // 0 .. 10000 ms, "Digi" 4 in 0.001 .. 10000 ms, "Count" 1000 in
    // 20 .. 100000), then the picks; saves both, so that both files exist
    // after opening. The record keeps only the keys that were set.
    VelocityManager(const std::string& name, const RootPath& folder);

    // Writes the options record to "/options.ds" and the picks to "/picks";
    // false when either could not be written. Without `report` a failing
    // file is not reported (for callers that report it once themselves).
    [[nodiscard]] bool save(bool report = true);

    std::string m_name;
    RootPath m_folder;
    RootPath m_optionsPath;
    std::shared_ptr<DataStore> m_options;
    RootPath m_streamPath;
    RootPath m_picksPath;
    std::shared_ptr<PickCollection> m_picks;
    float m_time0 = 0.0f;
    float m_digi = 4.0f;
    int32_t m_count = 1000;
};

}  // namespace Tarnwick
