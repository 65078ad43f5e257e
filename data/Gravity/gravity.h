#pragma once

#include <memory>
#include <string>

namespace Tarnwick {

class DataStore;

// The root object of the FTG gravity tool: one folder per project,
// "<data root>/GravityProjects/<name>", holding its description record
// "Description.file" ("Name" and the creation "Time" for a new project).
// Opening makes the folder when it is missing and reads the description when
// there is one; a new project's description is kept in memory until it is
// saved.
//
// The name must be a single path component and the data root one of the
// known data roots; otherwise the project is refused with a report, creates
// nothing and stays not `valid()`.
class GravityProject {
public:
    GravityProject(const std::string& root, const std::string& name);

    bool valid() const { return !m_path.empty(); }

    std::string m_path;
    std::string m_name;
    std::string m_velmoraPath;
    std::shared_ptr<DataStore> m_description;
    std::string m_descriptionPath;
};

}  // namespace Tarnwick
