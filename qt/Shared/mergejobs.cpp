#include "qt/Shared/mergejobs.h"

#include "data/Job/job_base.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/finishedjobs.h"

#include <QDir>
#include <QHostInfo>
#include <QString>

#include <deque>

namespace Tarnwick {

namespace {

// The summaries that confirmed a message, with the message they confirmed
// (the newest last). The windows of the process share one record per
// message heard; a record made anew for the same run is another message.
struct Claim {
    std::string summary;
    std::weak_ptr<DataStore> message;
};
constexpr size_t kClaimsKept = 512;

std::deque<Claim>& claims()
{
    static std::deque<Claim> list;
    return list;
}

// Whether the summary may confirm the message, claiming it when it is
// free.
bool claim(const std::string& summary, const std::shared_ptr<DataStore>& message)
{
    for (const Claim& c : claims())
        if (c.summary == summary) return c.message.lock() == message;
    if (claims().size() >= kClaimsKept) claims().pop_front();
    claims().push_back({summary, message});
    return true;
}

}  // namespace

bool MergeJobs::sameDataRoot(const std::string& named, const DataRoot& root)
{
    if (named.empty() || !root.valid()) return false;
    // One folder by two names is one root.
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string first = fs.dir_identity(VelmoraAppData::root_path_of(named));
    const std::string second = fs.dir_identity(root.path());
    if (!first.empty() && !second.empty()) return first == second;
    return QDir::cleanPath(QString::fromStdString(named)) == QDir::cleanPath(QString::fromStdString(root.text()));
}

bool MergeJobs::finishedHere(const std::shared_ptr<DataStore>& record, const Program_Merge& merge,
                             const std::string& className)
{
    if (!record || !record->value_exists(Hdr::Merge_Name)) return false;
    if (record->value_get(Hdr::Merge_Name, "") != merge.mergeName()) return false;
    if (!sameDataRoot(record->value_get(Hdr::VelmoraPath, ""), merge.dataRoot())) return false;
    return className.empty() || record->value_get(Hdr::ClassName, "") == className;
}

bool MergeJobs::ranOnThisHost(const std::shared_ptr<DataStore>& record)
{
    return record && record->value_get(Hdr::HostName, "") == QHostInfo::localHostName().toStdString();
}

bool MergeJobs::confirmedHere(const std::shared_ptr<DataStore>& record, const Program_Merge& merge,
                              const std::string& className, FinishedJobs::JobSummary* run)
{
    if (!finishedHere(record, merge, className)) return false;
    for (FinishedJobs::JobSummary& summary : FinishedJobs::summaries_of_run(merge.dataRoot(), record)) {
        if (!claim(summary.path, record)) continue;
        if (run) *run = std::move(summary);
        return true;
    }
    return false;
}

bool MergeJobs::endConfirmedHere(const std::shared_ptr<DataStore>& record, const Program_Merge& merge,
                                 const std::vector<std::string>& keys)
{
    if (!finishedHere(record, merge)) return false;
    // Read only in a month folder of "JobFiles" of the merge's data root.
    FinishedJobs::JobSummary summary;
    if (!FinishedJobs::summary_read(merge.dataRoot(), record->value_get(JobInfo::SummaryFile, ""),
                                    record->value_get(JobInfo::ClassName, ""), summary))
        return false;
    for (const char* key : {Hdr::Merge_Name, Hdr::VelmoraPath})
        if (!FinishedJobs::summary_records(summary, key, record->value_get(key, ""))) return false;
    for (const std::string& key : keys)
        if (!FinishedJobs::summary_records(summary, key, record->value_get(key, ""))) return false;
    return true;
}

}  // namespace Tarnwick
