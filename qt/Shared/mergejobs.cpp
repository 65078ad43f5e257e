#include "qt/Shared/mergejobs.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"

#include <QDir>
#include <QFileInfo>
#include <QHostInfo>
#include <QString>

namespace Tarnwick {

bool MergeJobs::sameDataRoot(const std::string& a, const std::string& b)
{
    if (a.empty() || b.empty()) return false;
    const QFileInfo first(QString::fromStdString(a)), second(QString::fromStdString(b));
    if (first.exists() && second.exists()) return first.canonicalFilePath() == second.canonicalFilePath();
    return QDir::cleanPath(first.filePath()) == QDir::cleanPath(second.filePath());
}

bool MergeJobs::finishedHere(const std::shared_ptr<DataStore>& record, const Program_Merge& merge,
                             const std::string& className)
{
    if (!record || !record->value_exists(Hdr::Merge_Name)) return false;
    if (record->value_get(Hdr::Merge_Name, "") != merge.mergeName()) return false;
    if (!sameDataRoot(record->value_get(Hdr::VelmoraPath, ""), merge.projectPath())) return false;
    return className.empty() || record->value_get(Hdr::ClassName, "") == className;
}

bool MergeJobs::ranOnThisHost(const std::shared_ptr<DataStore>& record)
{
    return record && record->value_get(Hdr::HostName, "") == QHostInfo::localHostName().toStdString();
}

}  // namespace Tarnwick
