#pragma once

#include "data/Shared/rootpath.h"

#include <string>

namespace Tarnwick {

// The folder of one export, "<parent>/<stamp>", made new for it, and the
// first thing that went wrong while it was written. A failed export removes
// its folder, so that no half-written export is taken for a whole one.
// Two exports within one second get folders of their own: "_2", "_3", ...
// is added to the later stamps.
class ExportFolder {
public:
    // Makes `parent` when missing, then the export's folder in it.
    explicit ExportFolder(const RootPath& parent);

    bool ok() const { return m_failure.empty(); }
    // Names nothing when no folder could be made.
    const RootPath& path() const { return m_folder; }
    // The folder's own name.
    const std::string& stamp() const { return m_stamp; }

    // A folder below the export's own; false once the export failed.
    [[nodiscard]] bool create(const RootPath& folder);
    // The result of one file's save; the first failure is kept, with its
    // reason. False once the export failed.
    bool saved(bool written, const RootPath& file);

    // The folder when everything was written; otherwise a path that names
    // nothing, the folder removed and `failure` (when given) set to what failed and why
    // ("cannot write <path>: <reason>").
    RootPath finish(std::string* failure);

private:
    bool fail(const RootPath& path);

    RootPath m_parent;
    RootPath m_folder;
    std::string m_stamp;
    std::string m_failure;
};

}  // namespace Tarnwick
