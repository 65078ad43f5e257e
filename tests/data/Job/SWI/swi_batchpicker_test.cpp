/*
 * Runs SWI_BatchPicker from end to end on a small merge built in a temporary folder, and judges it
 * by its result, its comments, its printed output and the files it leaves. Each test first calls
 * gridModel, which stores the input picks in pick_shot, then runs the job and looks at
 * pick_shot_batch beside it, the file the job writes. The cases cover a normal run, a stream step
 * that is refused, a model without picks, and names or models the job must turn down.
 */
#include "data/Job/SWI/swi_batchpicker.h"

#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_model.h"
#include "data/SWI/swi_settings.h"
#include "data/Gather/stream.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/data/Job/SWI/swi_model_testing.h"
#include "tests/data/Job/Stack/sortjob_testing.h"
#include "tests/data/Job/job_testsupport.h"
#include "tests/tools/testsupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <regex>
#include <string>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }
std::string root(const QTemporaryDir& dir) { return dir.path().toStdString(); }

// A merge holding the grid model "G"; the centre (id 4) hand-picked at the
// wave's velocity from 5 to 15 Hz, unless `handPicks` is false.
std::string gridModel(const QTemporaryDir& dir, bool handPicks)
{
    // An empty string stands for any failed step. GoogleTest's ASSERT macros need a void function,
    // so the callers assert on the returned folder instead.
    if (!buildMerge(root(dir), "M", {smallLines()[0]})) return "";
    const std::string folder = root(dir) + "/Merges/M/SWI/G";
    SwiGridModel grid;
    if (!grid.write(folder)) return "";
    SWI_Model model("G", VelmoraAppData::root_path_of(folder));
    if (handPicks) {
        auto list = std::make_shared<SWI_PickList>();
        list->id = 4;
        // Both ends count, so the list holds 11 picks, one per whole Hz.
        for (int f = 5; f <= 15; ++f) list->add_pick(0, f, 300.0);
        model.MapShotPicks[4] = list;
    }
    // Saved without hand picks too; the map then has no list added here.
    if (!model.picks_save("pick_shot")) return "";
    return folder;
}

}  // namespace

// The eight unpicked supergathers get mode-0 curves from the centre's, all
// near the true 300 m/s, and no -9999; the hand picks stay byte for byte.
TEST(SWI_BatchPickerJob, GrowsTheHandPicksToTheNeighbours)
{
    QTemporaryDir dir;
    const std::string folder = gridModel(dir, true);
    ASSERT_FALSE(folder.empty());
    bool ok = false;
    // Read before the job runs, as the later comparison needs the bytes of the untouched file.
    const auto before = fs().buffer_read_file(VelmoraAppData::root_path_of(folder + "/pick_shot"), &ok);
    ASSERT_TRUE(ok);

    MessageLog log;
    SWI_BatchPicker job;
    job.m_hardware_threads = 4;
    std::string out;
    EXPECT_EQ(runSortJob(job, root(dir), "M", gridPickerOptions("G"), &out), "Success");
    EXPECT_EQ(job.info_get("JobName"), "SWI picker");
    // Ids 0 to 8 form the grid and the centre already has its picks, which leaves 8 to fill.
    EXPECT_NE(out.find("SWI_BatchPicker::execute_shift  totalNewPicks 8"), std::string::npos) << out;
    EXPECT_NE(out.find("SWI_BatchPicker::run_chunk() DONE "), std::string::npos);

    const auto after = fs().buffer_read_file(VelmoraAppData::root_path_of(folder + "/pick_shot"), &ok);
    ASSERT_TRUE(ok && before && after);
    // Building the strings with an explicit length keeps zero bytes in the comparison; a plain C
    // string would stop at the first one.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(before->data()), before->length()),
              std::string(reinterpret_cast<const char*>(after->data()), after->length()));

    SWI_Model model("G", VelmoraAppData::root_path_of(folder));
    model.picks_load("pick_shot_batch");
    // The loop includes id 4, so the batch file must hold the centre's list as well as the eight
    // new ones.
    for (int64_t id = 0; id < 9; ++id) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(model.MapShotPicks.count(id));
        const auto& list = model.MapShotPicks[id];
        EXPECT_GT(list->pick_count(), 8);
        for (const auto& p : list->picks) {
            EXPECT_EQ(p->mode, 0);
            // The tolerance is 3 percent, so 291 to 309 passes and a -9999 placeholder fails here.
            EXPECT_NEAR(p->velocity, 300.0, 9.0) << p->frequency;
        }
    }
    EXPECT_FALSE(model.MapShotPicks.count(9)) << "the far supergather meets no offset requirement";
}

// A stream step that every supergather refuses did none of its work: the
// job fails with the counts after its first pass, and no batch file is
// written.
TEST(SWI_BatchPickerJob, AStreamStepRefusedOnEveryGatherFailsTheJobAndSavesNothing)
{
    QTemporaryDir dir;
    const std::string folder = gridModel(dir, true);
    ASSERT_FALSE(folder.empty());
    // The options are filled by hand because the stream goes in as a Buffer through buffer_set,
    // while the picker's own options are plain key and value pairs.
    auto options = std::make_shared<DataStore>();
    options->value_set(Hdr::Merge_Name, "M");
    options->value_set(Hdr::VelmoraPath, root(dir));
    for (const auto& [k, v] : gridPickerOptions("G")) options->value_set(k, v);
    auto sql = std::make_shared<DataStore>();
    sql->value_set("SQL", "update trace set Pick_Nope = 77");
    auto stream = std::make_shared<Buffer>(1000);
    // The sequence has a single item, which is why the expected message speaks of step 1.
    StreamItemSequence::writeRecord(stream, {{"Stream_TraceSQL", sql}});
    options->buffer_set("Stream", stream);
    SWI_BatchPicker job;
    job.m_hardware_threads = 2;
    testing::internal::CaptureStdout();
    job.launch(options);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(job.info_get("Result"), "Failed") << out;
    const auto comments = job.comments();
    // Must stop the test when there is no comment, since back() on an empty vector is undefined.
    ASSERT_FALSE(comments.empty()) << out;
    // The \1 repeats the first number, so the refusals must equal the gathers tried: "9 of 9"
    // matches, "3 of 9" does not.
    EXPECT_TRUE(std::regex_search(comments.back(),
                                  std::regex("step 1 \\(Stream_TraceSQL\\) refused on (\\d+) of \\1 gathers: no such column")))
        << comments.back();
    EXPECT_FALSE(fs().file_exists(VelmoraAppData::root_path_of(folder + "/pick_shot_batch")));
}

// Without hand picks no chunk runs and the batch file holds no list.
TEST(SWI_BatchPickerJob, WithoutHandPicksWritesAnEmptyPickFile)
{
    QTemporaryDir dir;
    const std::string folder = gridModel(dir, false);
    ASSERT_FALSE(folder.empty());
    SWI_BatchPicker job;
    job.m_hardware_threads = 2;
    std::string out;
    // Having no picks to grow from counts as success, unlike the refused stream step above.
    EXPECT_EQ(runSortJob(job, root(dir), "M", gridPickerOptions("G"), &out), "Success");
    EXPECT_EQ(out.find("run_chunk() DONE"), std::string::npos);
    EXPECT_EQ(job.m_pass_threads, 0);
    bool ok = false;
    const auto b = fs().buffer_read_file(VelmoraAppData::root_path_of(folder + "/pick_shot_batch"), &ok);
    ASSERT_TRUE(ok && b);
    // The whole file is compared, length included, so one stored list or a single extra byte fails
    // the test.
    const std::vector<uint8_t> expected = {0xE8, 0x03, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(b->data(), b->data() + b->length()), expected);
}

// One report and "Failed" for what leaves the job nothing to pick; nothing
// is written into the model folder.
TEST(SWI_BatchPickerJob, RefusesWhatItCannotPick)
{
    QTemporaryDir dir;
    const std::string folder = gridModel(dir, true);
    ASSERT_FALSE(folder.empty());
    // This folder exists but has no model in it, which keeps the "Empty" case apart from "absent",
    // where there is no folder at all.
    ASSERT_TRUE(fs().dir_create(VelmoraAppData::root_path_of(root(dir) + "/Merges/M/SWI/Empty")));
    struct Case {
        std::string merge, model;
    };
    for (const Case& c : std::vector<Case>{{"M", ""}, {"M", ".."}, {"M", "a/b"}, {"M", "absent"}, {"M", "Empty"},
                                            {"nomerge", "G"}, {"../M", "G"}}) {
        SCOPED_TRACE(c.merge + " " + c.model);
        // A new job for each case, so that the count of one comment belongs to that case alone.
        SWI_BatchPicker job;
        Reports reports;
        auto o = gridPickerOptions(c.model);
        EXPECT_EQ(runSortJob(job, root(dir), c.merge, o), "Failed");
        EXPECT_EQ(job.comments().size(), 1u);
    }
    EXPECT_FALSE(fs().file_exists(VelmoraAppData::root_path_of(folder + "/pick_shot_batch")));
    // Asking for a model that does not exist must not create its folder as a side effect.
    EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(root(dir) + "/Merges/M/SWI/absent")));
}
