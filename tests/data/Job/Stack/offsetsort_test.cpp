#include "data/Job/Stack/offsetsort.h"

#include "data/Gather/gather.h"
#include "data/Seismic/offset_sort.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/data/Job/Stack/sortjob_testing.h"
#include "tests/data/Job/job_testsupport.h"
#include "tests/tools/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

std::string root(const QTemporaryDir& dir) { return dir.path().toStdString(); }

bool offsetCreated(DataStore& r, const std::string& merge)
{
    return eventOf(r) == "Event_OffsetCreated" && r.value_get("Merge_Name", "") == merge;
}

int64_t foldTotal(const Offset_Sort& sort)
{
    int64_t n = 0;
    for (int32_t b = 0; b < sort.OffsetBinCount; ++b) n += sort.m_fold->get(b);
    return n;
}

}  // namespace

TEST(OffsetSortJob, RebuildsItsFolderAndAnnouncesTheSort)
{
    QTemporaryDir dir;
    ASSERT_TRUE(buildMerge(root(dir), "Announced", smallLines()));
    const std::string folder = root(dir) + "/Merges/Announced/OffsetSorts/MaxOff_1235__BinSize_100";
    ASSERT_TRUE(fs().dir_create(VelmoraAppData::root_path_of(folder)));
    ASSERT_TRUE(fs().text_save(VelmoraAppData::root_path_of(folder + "/planted.txt"), {"left from before"}));

    MessageLog log;
    ASSERT_TRUE(log.bound());
    OffsetSort job;
    EXPECT_EQ(runSortJob(job, root(dir), "Announced", {{"lemaxOff", "1234.5"}}), "Success");
    EXPECT_FALSE(fs().file_exists(VelmoraAppData::root_path_of(folder + "/planted.txt")));
    Offset_Sort sort("MaxOff_1235__BinSize_100", VelmoraAppData::root_path_of(folder));
    ASSERT_TRUE(sort.m_ok);
    EXPECT_DOUBLE_EQ(sort.BinSize, 100.0);
    // All 60 traces lie within 110 m of their shots: bins 0 and 1.
    EXPECT_EQ(foldTotal(sort), 60);
    EXPECT_EQ(log.from([](DataStore& r) { return offsetCreated(r, "Announced"); }, 1).size(), 1u);
}

// The sort folder is the job's own: a link in its place loses only the link.
TEST(OffsetSortJob, ALinkInPlaceOfTheFolderIsNotFollowed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(buildMerge(root(dir), "Line1", smallLines()));
    const std::string outside = root(dir) + "/Elsewhere";
    ASSERT_TRUE(fs().dir_create(VelmoraAppData::root_path_of(outside)));
    ASSERT_TRUE(fs().text_save(VelmoraAppData::root_path_of(outside + "/keep.txt"), {"not the sort's"}));
    const std::string sorts = root(dir) + "/Merges/Line1/OffsetSorts";
    ASSERT_TRUE(fs().dir_create(VelmoraAppData::root_path_of(sorts)));
    ASSERT_TRUE(QFile::link(QString::fromStdString(outside), QString::fromStdString(sorts + "/MaxOff_20000__BinSize_100")));

    OffsetSort job;
    Reports reports;
    runSortJob(job, root(dir), "Line1", {});
    EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(outside + "/keep.txt")));
}

// Gathers of another sample count are left out, with one report; the others
// are sorted.
TEST(OffsetSortJob, GathersOfOtherSamplesAreLeftOutWithOneReport)
{
    QTemporaryDir dir;
    ASSERT_TRUE(buildMerge(root(dir), "Line1", smallLines(50)));
    OffsetSort job;
    Reports reports;
    EXPECT_EQ(runSortJob(job, root(dir), "Line1", {{"leBinSize", "2"}}), "Success");
    int n = 0;
    for (const auto& m : reports.messages()) n += m.find("another sample count") != std::string::npos;
    EXPECT_EQ(n, 1);
    // The smallest bin size.
    Offset_Sort sort("MaxOff_20000__BinSize_2", VelmoraAppData::root_path_of(root(dir) + "/Merges/Line1/OffsetSorts/MaxOff_20000__BinSize_2"));
    ASSERT_TRUE(sort.m_ok);
    EXPECT_DOUBLE_EQ(sort.BinSize, 2.0);
    // The first trace (shot 102, first dataset) sets 40 samples: shot 102,
    // which also holds 50-sample traces, and shot 107 of the second dataset
    // are left out; shots 106 and 110 of 12 traces each are sorted.
    EXPECT_EQ(foldTotal(sort), 24);
}
