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
    explicit ExportFolder(const std::string& parent);

    bool ok() const { return m_failure.empty(); }
    // Empty when no folder could be made.
    const std::string& path() const { return m_path; }
    // The folder's own name.
    const std::string& stamp() const { return m_stamp; }

    // A folder below the export's own; false once the export failed.
    [[nodiscard]] bool create(const std::string& folder);
    // The result of one file's save; the first failure is kept, with its
    // reason. False once the export failed.
    bool saved(bool written, const std::string& file);

    // The folder when everything was written; otherwise an empty text, the
    // folder removed and `failure` (when given) set to what failed and why
    // ("cannot write <path>: <reason>").
    std::string finish(std::string* failure);

    // The same for paths as the file layer takes them: the folder (`path`;
    // naming nothing when none could be made), a folder below it, a file.
    const RootPath& folder() const { return m_folder; }
    [[nodiscard]] bool create(const RootPath& folder);
    bool saved(bool written, const RootPath& file);

private:
    bool fail(const std::string& path);
    bool fail(const RootPath& path);
    // `path` named in the failure as `named`.
    bool fail(const std::string& named, const RootPath& path);

    RootPath m_parent;
    RootPath m_folder;
    std::string m_path;
    std::string m_stamp;
    std::string m_failure;
};

}  // namespace Tarnwick
