#pragma once

#include <string>
#include <vector>

namespace Tarnwick {

// What a job class changes in its data root, declared once beside the
// class's row of the job class table: the launcher lets the run change those
// places and its own job files, and nothing else of the data root
// (VelmoraFileSystem::writes_declare). Files a record names outside the data
// roots (the user's exports) are the user's and not limited.
class JobOutputs {
public:
    enum Kind : unsigned {
        // The merge the record names ("Merge_Name"): its tables, records,
        // models, sorts and stacks.
        Merge = 1u,
        // The datasets of the data root: their trace tables (the picks) and
        // the sorts kept beside them.
        Datasets = 2u,
        // New merges (a class that builds one under a name of its record).
        Merges = 4u,
        // The networks of the data root ("Torch").
        Networks = 8u,
        // Anything of the data root: the imports and generators that build
        // datasets, merges and projects of other kinds.
        DataRoot = 16u,
    };

    // Nothing of the data root but the run's own job files.
    static JobOutputs none() { return JobOutputs(0u); }
    static JobOutputs of(unsigned kinds) { return JobOutputs(kinds); }

    bool writes(Kind kind) const { return (m_kinds & kind) != 0u; }

    // The places of `root` a run may change for the merge `merge` (folders
    // end in "/"): the declared ones and the run's own files (job summaries,
    // details, error files, messages, scratch space, the merge's run log).
    std::vector<std::string> places(const std::string& root, const std::string& merge) const;
    // The declared places alone, relative to the data root ("Merges/Line1/"),
    // as a user or a test reads them.
    std::vector<std::string> declared(const std::string& merge) const;

private:
    explicit JobOutputs(unsigned kinds) : m_kinds(kinds) {}
    unsigned m_kinds = 0u;
};

}  // namespace Tarnwick
