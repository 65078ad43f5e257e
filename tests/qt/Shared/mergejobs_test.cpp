/*
 * Checks three questions asked of MergeJobs about a job's record, each needing more proof than the
 * one before. finishedHere looks at the record's merge name, data root and class; confirmedHere
 * also needs a run summary on disk that has not yet answered another message; endConfirmedHere
 * reads the summary that a status names by path. The tests build records with runOf, write
 * summaries with writeRunSummary and then ask, and that order matters because a summary written
 * later changes the answer.
 */
#include "qt/Shared/mergejobs.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "qt/Shared/finishedjobs.h"
#include "tests/qt/MergeManager/merge_window_testing.h"
#include "tests/tools/finishedrun_testing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    // The first argument is the existing target and the second the new link, so root_link leads to
    // the merge's data root.
    ASSERT_TRUE(QFile::link(QString::fromStdString(root), QString::fromStdString(link)));

    struct Case {
        const char* name;
        const char* merge;  // null: key absent
        std::string root;   // empty: key absent
        const char* jobClass;
        // An empty string accepts any job class.
        const char* asked;
        bool here;
    };
    // The link and trailing slash rows show that roots are compared as folders, not as text,
    // whereas the merge name must match exactly, case included. The "other root" row uses a folder
    // that exists, so it is refused for being a different one.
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
        // The key is left out altogether for a null name, which is not the same as storing an
        // empty one; the root is treated likewise.
        if (c.merge) record->value_set("Merge_Name", c.merge);
        if (!c.root.empty()) record->value_set("VelmoraPath", c.root);
        record->value_set("ClassName", c.jobClass);
        EXPECT_EQ(MergeJobs::finishedHere(record, *merge, c.asked), c.here);
    }
    // A null record is answered with false, so a caller may pass on a record it could not obtain.
    EXPECT_FALSE(MergeJobs::finishedHere(nullptr, *merge));
}

namespace {

// Each call makes a new record with equal values. The tests below use that difference: the same
// object asked twice is one message heard by two windows, a new object is a message sent again.
std::shared_ptr<DataStore> runOf(const std::string& merge, const std::string& root)
{
    auto record = std::make_shared<DataStore>();
    record->value_set("Merge_Name", merge);
    record->value_set("VelmoraPath", root);
    record->value_set("ClassName", "PVO_Job");
    record->value_set("ProfileCollectionName", "C");
    return record;
}

}  // namespace

// A finished job's message counts once its run's summary in the merge's data
// root confirms it. Each summary answers one message, which every window of
// the process that hears it shares; the same message sent again is no new
// run. The outcome told is the summary's.
TEST(MergeJobs, ARunsSummaryConfirmsTheMessageThatAnnouncedItOnce)
{
    auto merge = Tarnwick::Test::squareMerge("JobsConfirmed", false);
    const std::string root = merge->projectPath();
    auto first = runOf("JobsConfirmed", root);
    EXPECT_FALSE(MergeJobs::confirmedHere(first, *merge)) << "no run has ended";
    Tarnwick::Test::writeRunSummary(*first);
    EXPECT_TRUE(MergeJobs::confirmedHere(first, *merge));
    EXPECT_TRUE(MergeJobs::confirmedHere(first, *merge, "PVO_Job")) << "another window hearing the message";
    // The class still has to match, even for a message already confirmed.
    EXPECT_FALSE(MergeJobs::confirmedHere(first, *merge, "GeometrySort"));
    auto again = runOf("JobsConfirmed", root);
    // The one summary on disk has been used by `first`, so this equal message finds none until the
    // next is written.
    EXPECT_FALSE(MergeJobs::confirmedHere(again, *merge)) << "the message sent again";
    Tarnwick::Test::writeRunSummary(*again);
    EXPECT_TRUE(MergeJobs::confirmedHere(again, *merge)) << "a second run";

    auto failed = runOf("JobsConfirmed", root);
    failed->value_set("Result", "Failed");
    failed->stringList_set("Comments", {"no stream\nLine1", "cut"});
    Tarnwick::Test::writeRunSummary(*failed);
    // Changed after the summary was written, so message and summary now disagree and the comments
    // read back show which of them was used. The line break inside the first comment must not
    // split it in two.
    failed->stringList_set("Comments", {"words of the message"});
    FinishedJobs::JobSummary run;
    ASSERT_TRUE(MergeJobs::confirmedHere(failed, *merge, "", &run));
    EXPECT_EQ(run.result, "Failed");
    EXPECT_EQ(run.comments, (std::vector<std::string>{"no stream\nLine1", "cut"}));
}

// A job's last status names its summary: read only as a plain file of the
// merge's own data root that records what the status says.
TEST(MergeJobs, AJobsLastStatusIsConfirmedByItsSummaryInTheMergesDataRoot)
{
    auto merge = Tarnwick::Test::squareMerge("JobsEnded", false);
    const std::string root = merge->projectPath();
    auto options = runOf("JobsEnded", root);
    const std::string summary = Tarnwick::Test::writeRunSummary(*options);
    QTemporaryDir other;
    // The same content under another root, so only its place can be the reason for refusing it.
    const std::string elsewhere = Tarnwick::Test::writeRunSummary(*options, other.path().toStdString());
    const std::string month = QFileInfo(QString::fromStdString(summary)).absolutePath().toStdString();
    const std::string link = month + "/PVO_Job_link.txt";
    // QFile::link() fails when the name is taken, so a link left by an interrupted run is removed
    // first.
    QFile::remove(QString::fromStdString(link));
    ASSERT_TRUE(QFile::link(QString::fromStdString(elsewhere), QString::fromStdString(link)));
    const std::string monthName = QFileInfo(QString::fromStdString(month)).fileName().toStdString();
    // Leads to the very file in `summary` by going up from its folder and down again, so the
    // refusal concerns the form of the path, not the file reached.
    const std::string through =
        month + "/../" + monthName + "/" + QFileInfo(QString::fromStdString(summary)).fileName().toStdString();
    struct Case {
        const char* name;
        std::string path, collection;
        bool confirmed;
    };
    for (const Case& c : {Case{"its summary", summary, "C", true},
                          Case{"another collection than its run's", summary, "D", false},
                          Case{"a summary of another data root", elsewhere, "C", false},
                          Case{"a link out of the data root", link, "C", false},
                          Case{"a path through \"..\"", through, "C", false}, Case{"no summary named", "", "C", false}}) {
        SCOPED_TRACE(c.name);
        auto status = runOf("JobsEnded", root);
        status->value_set("Status", "Finished");
        // Replaces the "C" that runOf stored. The summary was written with "C", so a status saying
        // "D" contradicts it.
        status->value_set("ProfileCollectionName", c.collection);
        status->value_set("SummaryFile", c.path);
        // The list names the keys whose values must agree between status and summary.
        EXPECT_EQ(MergeJobs::endConfirmedHere(status, *merge, {"ProfileCollectionName"}), c.confirmed);
    }
    // The link lies in the merge's data root, outside the temporary folder, so it is not cleared
    // away with that folder.
    QFile::remove(QString::fromStdString(link));
}
