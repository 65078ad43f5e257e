/*
 * Runs the jobs that generate profiles from a grid file, from node spacings or from polylines, and
 * checks the folders they create under one collection. The fixture builds a merge, fills in the
 * common options, launches a job and returns its result; the tests then look at the folder names
 * and the size of the bins file. That size tells a profile with traces from one without. The last
 * tests cover a merge that does not exist and the option names that are refused before any job
 * runs.
 */
#include "data/Job/Stack/generateprofilestacks.h"
#include "data/Job/Stack/generateprofileusinggrid.h"
#include "data/Job/Stack/generateprofileusinglines.h"

#include "data/Job/joboptions.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/data/Job/Stack/sortjob_testing.h"
#include "tests/data/Job/job_testsupport.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// "bins.data" of a profile without traces: the header and 36 bytes a bin.
int64_t emptyBinsBytes(int64_t bins) { return 12 + 36 * bins; }

class ProfilesTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test starts without its
    // merge.
    void SetUp() override { ASSERT_TRUE(buildMerge(root(), "L", smallLines())); }
    std::string root() const { return m_root.path().toStdString(); }
    std::string collection() const { return root() + "/Merges/L/ProfileCollections/C"; }
    std::vector<std::string> profiles() const
    {
        std::vector<std::string> names;
        fs().dir_list(VelmoraAppData::root_path_of(collection()), names);
        return names;
    }
    // Returns an empty array when the file cannot be opened, so a size of 0 also stands for a
    // profile folder without a bins file.
    QByteArray bins(const std::string& profile) const
    {
        QFile f(QString::fromStdString(collection() + "/" + profile + "/bins.data"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The caller keeps the job, so its title, info and comments can still be read afterwards.
    // Output is captured to keep it out of the test log. Entries in values are set after the
    // common options and can replace them; polylines travel as a buffer, not as text.
    template <class Job>
    std::string run(Job& job, const std::map<std::string, std::string>& values,
                    const std::shared_ptr<Buffer>& polylines = nullptr)
    {
        auto o = std::make_shared<DataStore>();
        o->value_set(Hdr::Merge_Name, "L");
        o->value_set(Hdr::VelmoraPath, root());
        o->value_set("ProfileCollectionName", "C");
        for (const auto& [k, v] : values) o->value_set(k, v);
        if (polylines) o->buffer_set("Profiles", polylines);
        testing::internal::CaptureStdout();
        job.launch(o);
        testing::internal::GetCapturedStdout();
        return job.info_get("Result");
    }
    QTemporaryDir m_root;
};

}  // namespace

TEST_F(ProfilesTest, GridFileGivesInlineThenCrosslineProfilesOnTheGapNumbers)
{
    // Inlines 1001..1100 one metre apart along the line's easting (inline n
    // at easting n), crosslines 1..40 across it.
    const std::string grid = root() + "/grid.csv";
    // The four rows are the corners of the grid, written as inline, crossline, easting, northing.
    // Crosslines 1 and 40 lie at northings 4980 and 5019, which is again one metre per line.
    VELMORA_SETUP(fs().text_save(VelmoraAppData::root_path_of(grid),
                                 {"1001,1,1001,4980", "1001,40,1001,5019", "1100,1,1100,4980", "1100,40,1100,5019"}));
    GenerateProfileUsingGrid job;
    EXPECT_EQ(run(job, {{"GridFileName", grid}, {"leInlineGap", "20"}, {"leCrosslineGap", "20"}}), "Success");
    EXPECT_EQ(job.title(), "Generate profiles");
    EXPECT_EQ(job.info_get("JobName"), "Generate profiles");
    // Numbers are multiples of the gap, starting at or below the first line: inline 1001 goes down
    // to 1000 and crossline 1 down to 0. The last lines, 1100 and 40, are multiples of 20 but get
    // no profile. The names stand in alphabetical order, so this shows which profiles exist and
    // not the order they were made in.
    EXPECT_EQ(profiles(), (std::vector<std::string>{"Crossline_0", "Crossline_20", "Inline_1000", "Inline_1020",
                                                     "Inline_1040", "Inline_1060", "Inline_1080"}));
    for (const std::string& p : profiles()) {
        EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(collection() + "/" + p + "/path.csv"))) << p;
        EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(collection() + "/" + p + "/options.store"))) << p;
        const QByteArray b = bins(p);
        // The 12 bytes are the header that emptyBinsBytes counts, which is present even in a
        // profile without traces.
        ASSERT_GE(b.size(), 12) << p;
        EXPECT_EQ(b.left(4), QByteArray::fromHex("09cb4d00")) << p;
    }
    // An inline profile has a bin per crossline; midpoints at easting 1020
    // fill Inline_1020, while no midpoint lies at 1000.
    EXPECT_EQ(bins("Inline_1000").size(), emptyBinsBytes(40));
    // Forty bins without traces take 12 + 36 * 40 = 1452 bytes, so whatever goes beyond that comes
    // from traces.
    EXPECT_GT(bins("Inline_1020").size(), emptyBinsBytes(40));
}

TEST_F(ProfilesTest, AnInvalidGridFileFailsWithoutProfiles)
{
    const std::string grid = root() + "/grid.csv";
    VELMORA_SETUP(fs().text_save(VelmoraAppData::root_path_of(grid), {"not a grid"}));
    GenerateProfileUsingGrid job;
    EXPECT_EQ(run(job, {{"GridFileName", grid}}), "Failed");
    EXPECT_TRUE(profiles().empty());
}

TEST_F(ProfilesTest, NodeSpacingProfilesTakeNumbersAfterTheExistingOnes)
{
    // The hole at 1003 with 1004 behind it tells two ways of numbering apart: continuing after the
    // highest number would start at 1005, while the first free number is 1003.
    for (const char* p : {"Profile_1001", "Profile_1002", "Profile_1004"})
        VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(collection() + "/" + p)));
    GenerateProfileUsingGrid job;
    EXPECT_EQ(run(job, {{"leSpacingX", "200"}, {"leSpacingY", "200"}}), "Success");
    // The merge's small grid gives one column and one row profile.
    EXPECT_EQ(profiles(), (std::vector<std::string>{"Profile_1001", "Profile_1002", "Profile_1003", "Profile_1004"}));
    // These folders were created empty, and a size of 0 shows that the job wrote no bins into
    // them.
    EXPECT_EQ(bins("Profile_1001").size(), 0);
    EXPECT_EQ(bins("Profile_1002").size(), 0);
    // The run starts at 1003 and writes 1004 again.
    EXPECT_EQ(bins("Profile_1003").left(4), QByteArray::fromHex("09cb4d00"));
    EXPECT_EQ(bins("Profile_1004").left(4), QByteArray::fromHex("09cb4d00"));
}

TEST_F(ProfilesTest, OneProfilePerPolylineAndACountBeyondTheBytesKeepsThoseRead)
{
    // Room for the count and two polylines: 4 + 2 * (4 + 32) = 76 bytes. A polyline is a 4-byte
    // point count followed by two points of two 8-byte doubles.
    auto b = std::make_shared<Buffer>(4 + 2 * (4 + 32));
    b->putInt32(3);  // three announced, two held
    for (double y : {5000.0, 5010.0}) {
        b->putInt32(2);
        b->putDouble(1000.0);
        b->putDouble(y);
        b->putDouble(1100.0);
        b->putDouble(y);
    }
    Reports reports;
    GenerateProfileUsingLines job;
    EXPECT_EQ(run(job, {{"m_le_bin_spacing", "20"}, {"m_le_bin_radius", "15"}}, b), "Success");
    EXPECT_EQ(job.title(), "Generate profiles");
    EXPECT_EQ(profiles(), (std::vector<std::string>{"Profile_1001", "Profile_1002"}));
    // The third polyline does not exist in the buffer. The job still succeeds with the two it
    // could read, so this report is the sign that the count was wrong.
    EXPECT_TRUE(reports.any("polylines"));
    // Five bins along each 100 m segment, holding the traces near the line.
    EXPECT_GT(bins("Profile_1001").size(), emptyBinsBytes(5));
}

// A profile folder that cannot be made (a plain file where the collection
// must go) fails the job at once, with the folder and why in its comments.
TEST_F(ProfilesTest, AProfileFolderThatCannotBeMadeFailsTheJobAndSaysWhy)
{
    // The parent folder has to exist first, so that a plain file can be placed where the
    // collection folder would go.
    ASSERT_TRUE(fs().dir_create(VelmoraAppData::root_path_of(root() + "/Merges/L/ProfileCollections")));
    FileInTheWay inTheWay(collection());
    Reports reports;
    GenerateProfileUsingGrid job;
    EXPECT_EQ(run(job, {{"leSpacingX", "200"}, {"leSpacingY", "200"}}), "Failed");
    // The same spacings give two profiles on this merge when nothing is in the way. A single
    // comment, naming the first of them, shows that the job stopped there and did not try the
    // second.
    EXPECT_EQ(job.comments(), (std::vector<std::string>{"Could not save " + collection() + "/Profile_1001: " +
                                                        collection() +
                                                        " is not a folder; the job's results are incomplete"}));
}

TEST(ProfilesMergeTest, MissingMergeFailsForAllThreeForms)
{
    QTemporaryDir dir;
    auto o = std::make_shared<DataStore>();
    o->value_set(Hdr::Merge_Name, "None");
    o->value_set(Hdr::VelmoraPath, dir.path().toStdString());
    GenerateProfileUsingGrid grid;
    GenerateProfileUsingLines lines;
    // Both jobs print while they run, so one capture spans the two launches. They are given the
    // same options record, one after the other.
    testing::internal::CaptureStdout();
    grid.launch(o);
    lines.launch(o);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(grid.info_get("Result"), "Failed");
    EXPECT_EQ(lines.info_get("Result"), "Failed");
}

// The collection a profile job makes its profiles in, and the velocity
// field the stacks take, are names of folders of the merge: the launcher
// refuses a value that is none, naming the key, and takes the names the
// windows write.
TEST(ProfilesOptionsTest, TheCollectionAndVelocityNamesAreRefusedUnlessTheyNameAFolder)
{
    // key is the option under test and value the text given to it; refused says whether the
    // declared options must turn it down.
    struct Row {
        const char* job;
        const JobOptions& declared;
        const char* key;
        const char* value;
        bool refused;
    };
    const Row rows[] = {
        {"grid", GenerateProfileUsingGrid::declaredOptions(), "ProfileCollectionName", "a/b", true},
        {"grid", GenerateProfileUsingGrid::declaredOptions(), "ProfileCollectionName", "..", true},
        {"grid", GenerateProfileUsingGrid::declaredOptions(), "ProfileCollectionName", "", true},
        {"grid", GenerateProfileUsingGrid::declaredOptions(), "ProfileCollectionName", "Default", false},
        {"lines", GenerateProfileUsingLines::declaredOptions(), "ProfileCollectionName", "x:y", true},
        {"lines", GenerateProfileUsingLines::declaredOptions(), "ProfileCollectionName", "Default", false},
        {"stacks", GenerateProfileStacks::declaredOptions(), "Velocity", "../../v", true},
        {"stacks", GenerateProfileStacks::declaredOptions(), "Velocity", "Vel 1", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.job) + " " + r.key + "=\"" + r.value + "\"");
        DataStore record;
        // A valid collection is set first, so that a row testing another key is not refused for
        // lacking one. When the key is the collection itself, the next line replaces this value.
        record.value_set("ProfileCollectionName", "Default");
        record.value_set(r.key, r.value);
        const std::string refusal = r.declared.refusal(record);
        // A refusal has to contain the key in quotes, so being turned down because of some other
        // option does not count. An accepted record gives an empty text.
        if (r.refused) EXPECT_NE(refusal.find(std::string("\"") + r.key + "\""), std::string::npos) << refusal;
        else EXPECT_EQ(refusal, "");
    }
    // A record without a collection is refused before the job makes any.
    DataStore none;
    EXPECT_NE(GenerateProfileUsingGrid::declaredOptions().refusal(none).find("ProfileCollectionName"),
              std::string::npos);
}
