#include "qt/Shared/mergejobs.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "tests/qt/MergeManager/merge_window_testing.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Tarnwick;

// A finished job counts for a window of a merge only when it names that merge
// in the merge's own data root (and, when asked, the job class).
TEST(MergeJobs, FinishedHereNeedsTheMergeItsDataRootAndTheClass)
{
    auto merge = Tarnwick::Test::squareMerge("JobsOfThisMerge", false);
    const std::string root = merge->projectPath();
    QTemporaryDir other;
    const std::string link = other.filePath("root_link").toStdString();
    ASSERT_TRUE(QFile::link(QString::fromStdString(root), QString::fromStdString(link)));

    struct Case {
        const char* name;
        const char* merge;  // null: key absent
        std::string root;   // empty: key absent
        const char* jobClass;
        const char* asked;
        bool here;
    };
    const std::vector<Case> cases = {
        {"this merge", "JobsOfThisMerge", root, "PVO_Job", "", true},
        {"asked class", "JobsOfThisMerge", root, "PVO_Job", "PVO_Job", true},
        {"other class", "JobsOfThisMerge", root, "CreateStack", "PVO_Job", false},
        {"root through a link", "JobsOfThisMerge", link, "PVO_Job", "PVO_Job", true},
        {"root with a trailing slash", "JobsOfThisMerge", root + "/", "PVO_Job", "", true},
        {"same name, other root", "JobsOfThisMerge", other.path().toStdString(), "PVO_Job", "", false},
        {"no root", "JobsOfThisMerge", "", "PVO_Job", "", false},
        {"other merge", "Other", root, "PVO_Job", "", false},
        {"merge name in other case", "jobsofthismerge", root, "PVO_Job", "", false},
        {"no merge", nullptr, root, "PVO_Job", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = std::make_shared<DataStore>();
        if (c.merge) record->value_set("Merge_Name", c.merge);
        if (!c.root.empty()) record->value_set("VelmoraPath", c.root);
        record->value_set("ClassName", c.jobClass);
        EXPECT_EQ(MergeJobs::finishedHere(record, *merge, c.asked), c.here);
    }
    EXPECT_FALSE(MergeJobs::finishedHere(nullptr, *merge));
}
