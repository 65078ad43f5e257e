#pragma once

#include "data/Shared/rootpath.h"

#include <string>
#include <utility>

namespace Tarnwick {

// A data root as the program holds it once it has taken it from a text at
// its edge (the current root, a record's root, a user's chosen folder): the
// root's own path, checked once where it was made: one of the known data
// roots, or a folder of the user's own that serves as one (a Cardovane work
// area), never a place inside a root's program folders. Only
// VelmoraAppData makes one (`data_root`, `velmoraPath`); every folder
// function below a root takes one, so no text reaches them as a root, and
// what lies below the root is grown from `path()` by `child`.
class DataRoot {
public:
    // Names no root; every folder function refuses it.
    DataRoot() = default;

    bool valid() const { return m_path.valid(); }
    // The root's text, for messages, labels and stored values.
    const std::string& text() const { return m_path.text(); }
    // The root itself, to grow the paths below it by `child`.
    const RootPath& path() const { return m_path; }

    bool operator==(const DataRoot& other) const { return m_path == other.m_path; }
    bool operator!=(const DataRoot& other) const { return !(*this == other); }

private:
    friend class VelmoraAppData;
    explicit DataRoot(RootPath path) : m_path(std::move(path)) {}

    RootPath m_path;
};

}  // namespace Tarnwick
