#include "data/Shared/rootpath.h"

#include "data/Shared/errorreporter.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"

namespace Tarnwick {

namespace {

const char* kSource = "data/Shared/rootpath";

}  // namespace

RootPath::RootPath(std::string text, bool valid, bool userPlace, Level level)
    : m_text(std::move(text)), m_valid(valid), m_userPlace(userPlace), m_level(level)
{
}

RootPath RootPath::anchoredAs(std::string text, bool userPlace, Level level) const
{
    RootPath path(std::move(text), true, userPlace, level);
    path.m_anchor = m_anchor;
    path.m_rootSize = m_rootSize;
    return path;
}

std::string RootPath::name() const
{
    const size_t slash = m_text.rfind('/');
    return slash == std::string::npos ? m_text : m_text.substr(slash + 1);
}

RootPath RootPath::child(const std::string& name) const
{
    if (!m_valid) return RootPath();
    // Below a folder of the user's own at the top of a root the names are
    // the user's, as root_path_of takes them.
    const bool userNames = m_userPlace || m_level == Level::UserFolder;
    const bool userName = userNames && !name.empty() && name != "." && name != ".." &&
                          name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
    if (!userName && !path_name_stored(name)) {
        VELMORA_REPORT("the name \"" + name_printable(name) + "\" cannot be a part of a path below " +
                       name_printable(m_text) + ": not used");
        return RootPath();
    }
    std::string text = m_text == "/" ? "/" + name : m_text + "/" + name;
    if (m_level == Level::Root && !m_userPlace && !VelmoraAppData::program_folder(name))
        return anchoredAs(std::move(text), false, Level::UserFolder);
    return anchoredAs(std::move(text), userNames, Level::Below);
}

RootPath RootPath::parent() const
{
    if (!m_valid || m_text == "/") return RootPath();
    const size_t slash = m_text.rfind('/');
    if (slash == std::string::npos) return RootPath();
    std::string text = slash == 0 ? std::string("/") : m_text.substr(0, slash);
    // Still at or below the root the path holds: below that root, whatever
    // the roots' list names now. The folder above a root is a user's place.
    if (m_anchor && text.size() >= m_rootSize) {
        const RootPath root = anchoredAs(m_text.substr(0, m_rootSize), false, Level::Root);
        return text.size() == m_rootSize ? root : below(root, text);
    }
    return VelmoraAppData::root_path_of(text);
}

RootPath RootPath::below(const RootPath& root, const std::string& text)
{
    const std::vector<std::string> parts = path_components(text.substr(root.m_text.size()));
    if (parts.size() > 1 && !VelmoraAppData::program_folder(parts.front()))
        return root.anchoredAs(text, true, Level::Below);
    RootPath made = root;
    for (const std::string& part : parts) made = made.child(part);
    return made;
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
    const bool userFolder = m_level == Level::UserFolder && !VelmoraAppData::program_folder(last);
    return anchoredAs(folder + "/" + last, m_userPlace, userFolder ? Level::UserFolder : Level::Below);
}

}  // namespace Tarnwick
