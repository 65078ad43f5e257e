#include "data/Job/SWI/swi_modelcreation.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/SWI/swi_analysis.h"
#include "data/Shared/polygon.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/data/Job/Stack/sortjob_testing.h"
#include "tests/tools/foldersnapshot.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/tools/setup_saves.h"
#include "tests/tools/testsupport.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/file.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }
std::string root(const QTemporaryDir& dir) { return dir.path().toStdString(); }

struct LookupRecord {
    int64_t keyX, keyY, fold, id;
    double minOffset, maxOffset, x, y;
};

// The lookup read by hand: int32 count, then 72-byte records (magic, version,
// four int64, four doubles). False when the layout does not hold.
bool readLookup(const std::string& path, std::vector<LookupRecord>& out)
{
    bool ok = false;
    auto b = fs().buffer_read_file(VelmoraAppData::root_path_of(path), &ok);
    if (!ok || !b) return false;
    const int32_t n = b->getInt32();
    if (b->remaining() != uint64_t(n) * 72) return false;
    for (int32_t i = 0; i < n; ++i) {
        if (b->getInt32() != 75461101 || b->getInt32() != 1001) return false;
        LookupRecord r{};
        r.keyX = b->getInt64();
        r.keyY = b->getInt64();
        r.fold = b->getInt64();
        r.id = b->getInt64();
        r.minOffset = b->getDouble();
        r.maxOffset = b->getDouble();
        r.x = b->getDouble();
        r.y = b->getDouble();
        out.push_back(r);
    }
    return true;
}

std::string modelFolder(const QTemporaryDir& dir, const std::string& merge, const std::string& model)
{
    return root(dir) + "/Merges/" + merge + "/SWI/" + model;
}

}  // namespace

// Shot extraction on two lines (shot 102 lies on both): one supergather per
// merge shot, at the shot, with the traces within 45 m; the description
// carries the bin options although no bins were made.
TEST(SWI_ModelCreationJob, ShotExtractionWritesModelFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(buildMerge(root(dir), "M", smallLines()));
    SWI_ModelCreation job;
    EXPECT_EQ(runSortJob(job, root(dir), "M", {{"le_name", "Model1"}, {"le_max_off", "45"}}), "Success");
    EXPECT_EQ(job.info_get("JobName"), "SWI data extraction");
    // The result counts the gathers and traces read, those left out, and the supergathers made.
    EXPECT_EQ(job.comments(), std::vector<std::string>{"SWI_ModelCreation: 4 shot gathers, 4 holding traces; 60 traces "
                                                       "read, 38 kept; left out: 22 with an offset beyond 45; 4 "
                                                       "supergathers made"});
    const std::string folder = modelFolder(dir, "M", "Model1");
    auto d = fs().dataStore_read(VelmoraAppData::root_path_of(folder + "/Description.file"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->value_get("Method", ""), "Shot");
    EXPECT_EQ(d->value_get("MaxOffset", ""), "45.000000");
    EXPECT_EQ(d->value_get("BinSpacing", ""), "2000.000000");
    EXPECT_EQ(d->value_get("BinRadius", ""), "100.000000");
    EXPECT_EQ(d->value_get("MinLineFold", ""), "9");
    EXPECT_EQ(d->value_get("Units", ""), "Meters");
    EXPECT_EQ(d->value_get("ModelName_SWI", ""), "Model1");
    EXPECT_FALSE(d->value_get("DateCreated", "").empty());

    std::vector<LookupRecord> recs;
    ASSERT_TRUE(readLookup(folder + "/shot_seismic_lookup", recs));
    ASSERT_FALSE(recs.empty());
    for (size_t i = 1; i < recs.size(); ++i) EXPECT_LT(recs[i - 1].keyX, recs[i].keyX);
    for (const auto& r : recs) {
        EXPECT_EQ(r.keyY, 0);
        EXPECT_GE(r.minOffset, 0.0);
        EXPECT_LE(r.maxOffset, 45.0);
        EXPECT_DOUBLE_EQ(r.y, 5000.0);
        // Each supergather file holds what the lookup counts.
        auto sg = SWI_Shot_Gather::load(VelmoraAppData::root_path_of(folder + "/gathers"), r.keyX, r.keyY);
        ASSERT_TRUE(sg);
        EXPECT_EQ(sg->gather->traceCount(), r.fold);
        EXPECT_EQ(sg->id, r.id);
    }
}

// CMP bins of 10 m with radius 10: midpoints lie every 5 m along y 5000, so
// a midpoint on a bin centre joins that bin only (its neighbours lie exactly
// at the radius), and one halfway joins the two bins 5 m away.
TEST(SWI_ModelCreationJob, CmpBinsTakeTracesStrictlyInsideTheRadius)
{
    QTemporaryDir dir;
    ASSERT_TRUE(buildMerge(root(dir), "C", {smallLines()[0]}));
    SWI_ModelCreation job;
    EXPECT_EQ(runSortJob(job, root(dir), "C",
                         {{"le_name", "Bins"}, {"Method", "CMP"}, {"le_cmp_spacing", "10"}, {"le_cmp_radius", "10"}}),
              "Success");
    std::vector<LookupRecord> recs;
    ASSERT_TRUE(readLookup(modelFolder(dir, "C", "Bins") + "/shot_seismic_lookup", recs));
    // 3 shots × 12 stations; a midpoint is on a centre when shot and station
    // points share their parity.
    const SyntheticLine line = smallLines()[0];
    int64_t expected = 0;
    for (int32_t k = 0; k < line.shots; ++k)
        for (int32_t s = 0; s < line.stations; ++s)
            expected += (line.shotPoint(k) - line.stationPoint(s)) % 2 == 0 ? 1 : 2;
    int64_t fold = 0;
    for (const auto& r : recs) {
        fold += r.fold;
        EXPECT_EQ(r.keyY, 500);
    }
    EXPECT_EQ(fold, expected);
    auto d = fs().dataStore_read(VelmoraAppData::root_path_of(modelFolder(dir, "C", "Bins") + "/Description.file"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->value_get("Method", ""), "CMP");
}

TEST(SWI_ModelCreationJob, OnlyExactCmpWithout2dBinsByCmp)
{
    QTemporaryDir dir;
    ASSERT_TRUE(buildMerge(root(dir), "K", {smallLines()[0]}));
    struct Case {
        std::map<std::string, std::string> options;
        const char* method;
    };
    const std::vector<Case> cases = {
        {{{"Method", "CMP"}}, "CMP"},
        {{{"Method", "CMP"}, {"chk_2d", "1"}}, "Shot"},
        {{{"Method", "cmp"}}, "Shot"},
        {{}, "Shot"},
    };
    for (const Case& c : cases) {
        std::map<std::string, std::string> o = c.options;
        o["le_name"] = "m";
        // Bins that the midpoints reach: a model without a trace is refused.
        o["le_cmp_spacing"] = "10";
        o["le_cmp_radius"] = "10";
        SWI_ModelCreation job;
        EXPECT_EQ(runSortJob(job, root(dir), "K", o), "Success");
        auto d = fs().dataStore_read(VelmoraAppData::root_path_of(modelFolder(dir, "K", "m") + "/Description.file"));
        ASSERT_TRUE(d);
        EXPECT_EQ(d->value_get("Method", ""), c.method) << c.options.size();
    }
}

// Options under which no trace lies within the requirements (shots stand on
// stations, so an offset limit alone always keeps the zero-offset traces):
// the run fails with the traces it read and kept, and the merge folder is
// left as it was, no SWI folder made.
TEST(SWI_ModelCreationJob, ARunThatKeepsNoTraceFailsAndMakesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(buildMerge(root(dir), "E", {smallLines()[0]}));
    {
        Program_Merge merge("E", VelmoraAppData::data_root(root(dir)), false, -9999);
        auto far = std::make_shared<Polygon>();
        for (const auto& [x, y] : std::vector<std::pair<double, double>>{{-900, -900}, {-800, -900}, {-800, -800}})
            far->addPoint(x, y);
        VELMORA_SETUP(merge.polygon_set(far));
    }
    const std::string mergeFolder = root(dir) + "/Merges/E";
    const auto before = folderBytes(mergeFolder);
    struct Case {
        const char* what;
        std::map<std::string, std::string> options;
        const char* reason;
    };
    const Case cases[] = {
        {"a polygon that holds no trace", {{"chk_polygon", "1"}},
         "no trace kept: of the 36 traces read (3 of 3 shot gathers held traces), 0 have an offset from 0 to 3500 "
         "and lie inside the merge polygon; no model made"},
        {"bins that no midpoint reaches",
         {{"Method", "CMP"}, {"le_cmp_spacing", "30000"}, {"le_cmp_radius", "1"}},
         "no trace kept: of the 36 traces read (3 of 3 shot gathers held traces), 36 have an offset from 0 to 3500, and "
         "none of them has its midpoint within 1 of a bin centre; no model made"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<std::string, std::string> o = c.options;
        o["le_name"] = "Empty";
        SWI_ModelCreation job;
        std::string printed;
        EXPECT_EQ(runSortJob(job, root(dir), "E", o, &printed), "Failed");
        EXPECT_NE(printed.find(c.reason), std::string::npos) << printed;
        EXPECT_EQ(folderBytes(mergeFolder), before);
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(mergeFolder + "/SWI")));
    }
}

// A second run replaces the model: picks and inversions of the first go.
TEST(SWI_ModelCreationJob, ReplacesModelOfTheSameName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(buildMerge(root(dir), "R", {smallLines()[0]}));
    const std::string folder = modelFolder(dir, "R", "Same");
    {
        SWI_ModelCreation job;
        ASSERT_EQ(runSortJob(job, root(dir), "R", {{"le_name", "Same"}}), "Success");
    }
    ASSERT_TRUE(fs().text_save(VelmoraAppData::root_path_of(folder + "/pick_shot"), {"old"}));
    ASSERT_TRUE(fs().dir_create(VelmoraAppData::root_path_of(folder + "/inversions")));
    SWI_ModelCreation job;
    EXPECT_EQ(runSortJob(job, root(dir), "R", {{"le_name", "Same"}}), "Success");
    EXPECT_FALSE(fs().file_exists(VelmoraAppData::root_path_of(folder + "/pick_shot")));
    EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(folder + "/inversions")));
    EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(folder + "/shot_seismic_lookup")));
    std::vector<std::string> entries;
    fs().dir_entries(VelmoraAppData::root_path_of(root(dir) + "/Merges/R/SWI"), entries);
    EXPECT_EQ(entries, std::vector<std::string>{"Same"}) << "nothing of the build stays beside the model";
}

// A run that fails half way (a full disk) leaves the model it would replace
// as it was and nothing beside it; a running build of the name (its lock
// held) is neither disturbed nor joined; what a killed run left (its hidden
// folder, its lock held by nobody) goes with the next run, of any name.
TEST(SWI_ModelCreationJob, AnUnfinishedRunLeavesTheOldModelAndWhatKilledRunsLeftGoes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(buildMerge(root(dir), "R", {smallLines()[0]}));
    const std::string swi = root(dir) + "/Merges/R/SWI";
    const std::string folder = modelFolder(dir, "R", "Same");
    {
        SWI_ModelCreation job;
        ASSERT_EQ(runSortJob(job, root(dir), "R", {{"le_name", "Same"}}), "Success");
    }
    ASSERT_TRUE(fs().text_save(VelmoraAppData::root_path_of(folder + "/pick_shot"), {"old"}));
    const auto entries = [&] {
        std::vector<std::string> names;
        fs().dir_entries(VelmoraAppData::root_path_of(swi), names);
        return names;
    };
    {
        SWI_ModelCreation job;
        Reports reports;
        FullDisk full;
        EXPECT_EQ(runSortJob(job, root(dir), "R", {{"le_name", "Same"}}), "Failed");
    }
    EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(folder + "/pick_shot")));
    EXPECT_EQ(entries(), std::vector<std::string>{"Same"});

    // Another process's build of "Same" holds its lock.
    const std::string lock = swi + "/.Same.build_lock";
    const int held = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    {
        SWI_ModelCreation job;
        Reports reports;
        EXPECT_EQ(runSortJob(job, root(dir), "R", {{"le_name", "Same"}}), "Failed");
        const auto comments = job.comments();
        EXPECT_TRUE(std::any_of(comments.begin(), comments.end(),
                                [](const std::string& c) { return c.find("another run is making") != std::string::npos; }));
    }
    EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(folder + "/pick_shot")));
    ::close(held);  // as when that process is killed: its lock file and half folder stay
    ASSERT_TRUE(fs().dir_create(VelmoraAppData::root_path_of(swi + "/.Same.building/gathers")));
    ASSERT_TRUE(fs().text_save(VelmoraAppData::root_path_of(swi + "/.Same.building/gathers/half"), {"x"}));
    ASSERT_TRUE(fs().dir_create(VelmoraAppData::root_path_of(swi + "/.Other.building")));
    ASSERT_TRUE(fs().text_save(VelmoraAppData::root_path_of(swi + "/.Other.build_lock"), {""}));
    {
        SWI_ModelCreation job;
        EXPECT_EQ(runSortJob(job, root(dir), "R", {{"le_name", "New"}}), "Success");
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"New", "Same"}));
    EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(folder + "/pick_shot")));
    EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(modelFolder(dir, "R", "New") + "/shot_seismic_lookup")));
}

// Refused names and missing options: "Failed", one report, and nothing of
// the SWI folder removed or written.
TEST(SWI_ModelCreationJob, RefusalsWriteNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(buildMerge(root(dir), "N", {smallLines()[0]}));
    const std::string swi = root(dir) + "/Merges/N/SWI";
    ASSERT_TRUE(fs().dir_create(VelmoraAppData::root_path_of(swi + "/keep")));
    ASSERT_TRUE(fs().text_save(VelmoraAppData::root_path_of(swi + "/keep/Description.file"), {"x"}));
    for (const std::string name : {"", ".", "..", "a/b", "a\\b", "a:b", "../keep"}) {
        SWI_ModelCreation job;
        Reports reports;
        EXPECT_EQ(runSortJob(job, root(dir), "N", {{"le_name", name}}), "Failed") << name;
    }
    {
        SWI_ModelCreation job;
        EXPECT_EQ(runSortJob(job, root(dir) + "/absent", "N", {{"le_name", "x"}}), "Failed");
        SWI_ModelCreation job2;
        EXPECT_EQ(runSortJob(job2, root(dir), "nomerge", {{"le_name", "x"}}), "Failed");
        SWI_ModelCreation job3;
        auto options = std::make_shared<DataStore>();
        options->value_set("le_name", "x");
        testing::internal::CaptureStdout();
        job3.launch(options);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(job3.info_get("Result"), "Failed");
    }
    EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(swi + "/keep/Description.file")));
    EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(swi + "/x")));
    EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(root(dir) + "/Merges/N/SWI/a")));
}
