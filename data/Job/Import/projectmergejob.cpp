/*
 * Combines existing merges into a new one by collecting their dataset paths and geometry folders
 * in a MergeBuilder_SeismicDataset and building once at the end. The run checks the target name
 * and root first, then walks the "Merges" entries. An unusable entry is skipped with a reason,
 * while a damaged source stops the whole run. Since build comes after the loop, an early return
 * leaves no half-made merge. Dataset paths that no longer exist as recorded are looked up under
 * the known data roots by path_refind.
 */
#include "data/Job/Import/projectmergejob.h"

#include "data/Job/joboptions.h"
#include "data/ProgramLogic/ipc_sender.h"
#include "data/ProgramLogic/mergebuilder_seismicdataset.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <iostream>

namespace Tarnwick {

namespace {

const char* kSource = "data/Job/Import/projectmergejob";

std::string trimmed(std::string text) { return rtrim(ltrim(text, " \t\r\n"), " \t\r\n"); }

// The connection records of one folder, in name order.
std::vector<std::shared_ptr<DataStore>> connections(const RootPath& place)
{
    // An invalid folder path gives an empty list, and a record that cannot be read is left out
    // without a message.
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    std::vector<std::string> names;
    if (!place.valid()) return {};
    fs.file_list(place, "connection", names);
    std::vector<std::shared_ptr<DataStore>> out;
    for (const auto& name : names)
        if (auto record = fs.dataStore_read(place.child(name))) out.push_back(record);
    return out;
}

}  // namespace

// The table is built at the first call and shared by later ones. run() reads its values by these
// same names, so a renamed option must change in both places.
const JobOptions& ProjectMergeJob_Merges::declaredOptions()
{
    static const JobOptions options{
        // The merges combined, each "<merge>, <data root>".
        JobOption::list("Merges", true),
        // The units whose bin size the merged grid takes.
        JobOption::choice("Units", "Feet", {"Feet", "Meters"}),
    };
    return options;
}

// Finds a dataset whose recorded location has moved, by trying its last two path components under
// each root: a recorded "/old/Survey/Line7" is looked for as "Survey/Line7" below every entry of
// roots. The folder flag decides whether a directory or a file must exist there. The recorded path
// wins whenever it still exists.
RootPath ProjectMergeJob_Merges::path_refind(const std::string& path, bool folder,
                                             const std::vector<std::string>& roots)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    auto exists = [&](const RootPath& p) { return folder ? fs.dir_exists(p) : fs.file_exists(p); };
    const RootPath recorded = VelmoraAppData::root_path_of(path);
    if (exists(recorded)) return recorded;
    std::vector<std::string> parts = path_components(path);
    if (parts.size() < 2) return recorded;
    const std::string& parent = parts[parts.size() - 2];
    const std::string& name = parts.back();
    // Never a step up or a stay in place: the candidate must lie below the root.
    if (!path_name_valid(parent) || !path_name_valid(name)) return recorded;
    // Starting from the recorded path means a failed search returns that path, not an empty one,
    // so the caller still has something to name. The loop does not stop at a hit: if two roots
    // hold a match, the later one in the list is returned.
    RootPath found = recorded;
    for (const auto& root : roots) {
        const RootPath candidate = VelmoraAppData::data_root(root).path().child(parent, name);
        if (exists(candidate)) found = candidate;
    }
    return found;
}

void ProjectMergeJob_Merges::run()
{
    const JobRecord o = record(declaredOptions());
    record_whole().printContents("", true);
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string mergeName = o.merge();
    const std::string root = o.root();
    const std::vector<std::string> entries = o.list("Merges");
    const std::string units = o.text("Units");
    setJobName("Merge");

    // The target name and root are settled before any source is opened; either refusal is a
    // failure, unlike a bad source entry, which is only left out.
    if (const std::string why = path_name_refusal(mergeName); !why.empty()) {
        VELMORA_REPORT("ProjectMergeJob_Merges: refused merge name \"" + name_printable(mergeName) + "\": " + why);
        result_failed("ProjectMergeJob_Merges: refused merge name \"" + name_printable(mergeName) + "\": " + why);
        return;
    }
    if (!IPC::isKnownDataRoot(root)) {
        const std::string why = IPC::dataRootRefusal("ProjectMergeJob_Merges", root);
        VELMORA_REPORT(why);
        result_failed(why);
        return;
    }

    const std::vector<std::string> roots = VelmoraAppData::instance().pathList_get();
    MergeBuilder_SeismicDataset builder;
    // Why each source was left out, for a run that finds none to merge.
    std::vector<std::string> skipped;
    for (const auto& entry : entries) {
        std::vector<std::string> pieces;
        // Empty pieces are kept so that positions hold: an entry with nothing before its comma
        // gives an empty merge name, instead of its data root moving up into the name's place.
        string_split_keep_empty(entry, pieces);
        const std::string name = pieces.empty() ? std::string() : trimmed(pieces[0]);
        const std::string sourceRoot = pieces.size() > 1 ? trimmed(pieces[1]) : std::string();
        const bool known = IPC::isKnownDataRoot(sourceRoot);
        // An unknown root is never turned into a DataRoot; the empty one stands in until the test
        // below skips the entry.
        const DataRoot sourceDataRoot = known ? VelmoraAppData::data_root(sourceRoot) : DataRoot();
        if (!VelmoraAppData::merge_name_accepted(sourceDataRoot, name) || !known) {
            std::cout << "ProjectMergeJob_Merges::run skipped \"" << entry
                      << "\": not a merge name and a known data root" << std::endl;
            skipped.push_back("\"" + name_printable(entry) + "\" is not a merge name and a known data root");
            continue;
        }
        const RootPath sourceFolder = VelmoraAppData::merge_path_get(sourceDataRoot, name);
        const std::string source = sourceFolder.text();
        if (!sourceFolder.valid() || !fs.dir_exists(sourceFolder)) {
            skipped.push_back("the merge " + (source.empty() ? name_printable(name) : source) + " does not exist");
            continue;
        }
        // The source's geometry and stored datasets become the new merge's: a
        // damaged column would be carried as zeros, a damaged dataset
        // connected as a whole one. Its Cardovane projects are left out.
        if (VelmoraAppData::merge_exists(sourceDataRoot, name)) {
            Program_Merge opened(name, sourceDataRoot, false, -9999);
            const std::vector<std::string> damaged =
                opened.parts_damaged(Program_Merge::Parts_Tables | Program_Merge::Parts_StoredDatasets);
            if (!damaged.empty()) {
                // One damaged source ends the run even if earlier ones were sound. Only the first
                // damaged part is named in the message.
                result_failed("ProjectMergeJob_Merges: the merge " + source + ": " + damaged.front() +
                              "; nothing was made");
                return;
            }
        }
        // The builder's lists run on across all sources, so this source's share is the growth
        // since here: 3 before and 5 after means it brought 2 datasets, 3 and 3 means none.
        const size_t datasetsBefore = builder.m_binaryDatasets.size() + builder.m_sqliteDatasets.size();
        // Connection folders of older merges, then the current one; each
        // reached through the checked merge-entry path (empty: skipped).
        for (const char* older : {Hdr::KRV_DatasetConnections, Hdr::Seismic_DatasetConnections})
            for (const auto& c : connections(VelmoraAppData::merge_file_path(sourceDataRoot, name, older))) {
                // The path is taken whether or not path_refind found anything, so a lost dataset
                // still counts as connected here and reaches the builder.
                const RootPath path = path_refind(c->value_get("Path", ""), true, roots);
                std::cout << "ProjectMergeJob_Merges::run " << c->value_get("DatasetMethod", "") << " "
                          << path.text() << std::endl;
                builder.m_binaryDatasets.push_back(path);
            }
        for (const auto& c : connections(VelmoraAppData::merge_file_path(sourceDataRoot, name, Hdr::DatasetConnections))) {
            const std::string method = c->value_get("DatasetMethod", "");
            RootPath path;
            if (method == "DatasetMethod_SQLite") {
                path = path_refind(c->value_get("Path", ""), false, roots);
                builder.m_sqliteDatasets.push_back(path);
            } else if (method == "DatasetMethod_KRV" || method == "DatasetMethod_Seismic") {
                path = path_refind(c->value_get("Path", ""), true, roots);
                builder.m_binaryDatasets.push_back(path);
            } else {
                // Other dataset methods add no path, so a source holding nothing else is skipped
                // below as one without datasets.
                continue;
            }
            std::cout << "ProjectMergeJob_Merges::run " << method << " " << path.text() << std::endl;
        }
        // A folder that connects no dataset (an empty one, or a merge of
        // Cardovane projects only) adds nothing.
        if (builder.m_binaryDatasets.size() + builder.m_sqliteDatasets.size() == datasetsBefore) {
            skipped.push_back("the merge " + source + " holds no dataset");
            continue;
        }
        // Reached only by a source that added at least one dataset, which is why an empty geometry
        // list after the loop means there is nothing to merge.
        builder.m_geometryMerges.push_back(sourceFolder);
    }

    // Nothing to merge: no merge is made, and the run says why.
    if (builder.m_geometryMerges.empty()) {
        // The skip reasons are joined with "; " inside the brackets, and "none named" appears only
        // when no entry was skipped, that is, when the list was empty.
        std::string reason = "no merge to combine into " + mergeName + " (";
        if (skipped.empty()) reason += "none named";
        for (size_t i = 0; i < skipped.size(); ++i) reason += (i > 0 ? "; " : "") + skipped[i];
        result_nothing_to_do(reason + "); nothing was made");
        return;
    }
    for (const std::string& why : skipped) comment_add("Left out: " + why);

    const double binSize = units == "Feet" ? 100.0 : 50.0;
    const DataRoot dataRoot = VelmoraAppData::data_root(root);
    // A true result from build is not enough: the new merge must also be found under its root
    // before the run announces it.
    if (!builder.build(mergeName, dataRoot, binSize, "Meters") ||
        !VelmoraAppData::merge_path_existing(dataRoot, mergeName).valid()) {
        const std::string refusal = builder.m_refusal;
        result_failed("ProjectMergeJob_Merges: the merge " + mergeName + " could not be built" +
                      (refusal.empty() ? std::string() : " (" + refusal + ")"));
        return;
    }
    // Sent only after the merge has been found in place, so a failed build is never announced as
    // created.
    IPC_Sender::instance()->send_mergeCreated(mergeName, root);
    result_work_whole();
}

}  // namespace Tarnwick
