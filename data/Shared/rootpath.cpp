#include "data/Shared/rootpath.h"

#include "data/Shared/errorreporter.h"
#include "data/Shared/utilities.h"

namespace Tarnwick {

namespace {

const char* kSource = "data/Shared/rootpath";

}  // namespace

std::string RootPath::name() const
{
    const size_t slash = m_text.rfind('/');
    return slash == std::string::npos ? m_text : m_text.substr(slash + 1);
}

RootPath RootPath::child(const std::string& name) const
{
    if (!m_valid) return RootPath();
    const bool userName = m_userPlace && !name.empty() && name != "." && name != ".." &&
                          name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
    if (!userName && !path_name_stored(name)) {
        VELMORA_REPORT("the name \"" + name_printable(name) + "\" cannot be a part of a path below " +
                       name_printable(m_text) + ": not used");
        return RootPath();
    }
    return RootPath(m_text == "/" ? "/" + name : m_text + "/" + name, true, m_userPlace);
}

RootPath RootPath::suffixed(const std::string& suffix) const
{
    if (!m_valid) return RootPath();
    const size_t slash = m_text.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : m_text.substr(0, slash);
    const std::string last = name() + suffix;
    // The last name stands already (checked, or a user's name taken as the
    // user gave it): the suffix only may add nothing that would make it
    // another component or a name the rule refuses.
    if (!path_name_stored(last) && !path_name_stored("x" + suffix)) {
        VELMORA_REPORT("the name \"" + name_printable(last) + "\" cannot be a part of a path below " +
                       name_printable(folder) + ": not used");
        return RootPath();
    }
    return RootPath(folder + "/" + last, true, m_userPlace);
}

}  // namespace Tarnwick
