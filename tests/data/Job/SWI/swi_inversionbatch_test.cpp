#include "data/Job/SWI/swi_inversionbatch.h"

#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_inversion.h"
#include "data/SWI/swi_model.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/data/Job/SWI/swi_model_testing.h"
#include "tests/data/Job/Stack/sortjob_testing.h"
#include "tests/tools/testsupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }
std::string root(const QTemporaryDir& dir) { return dir.path().toStdString(); }

// The grid model "G" in units `units`, every location (the far one too, and
// a stale list 42 without a supergather) picked at `velocity` from 5 to 20 Hz
// in mode 0 and at twice that in mode 1.
std::string pickedModel(const QTemporaryDir& dir, const std::string& units, double velocity)
{
    if (!buildMerge(root(dir), "M", {smallLines()[0]})) return "";
    const std::string folder = root(dir) + "/Merges/M/SWI/G";
    SwiGridModel grid;
    grid.units = units;
    if (!grid.write(folder)) return "";
    // The far location's supergather too: every supergather the lookup
    // names is stored.
    if (!SWI_Shot_Gather::save(VelmoraAppData::root_path_of(folder + "/gathers"), grid.gather(0, grid.side))) return "";
    SWI_Model model("G", VelmoraAppData::root_path_of(folder));
    for (int64_t id : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 42}) {
        auto list = std::make_shared<SWI_PickList>();
        list->id = id;
        for (int f = 5; f <= 20; ++f) {
            list->add_pick(0, f, velocity);
            list->add_pick(1, f, 2 * velocity);
        }
        model.MapShotPicks[id] = list;
    }
    return model.picks_save("pick_shot") ? folder : "";
}

std::map<std::string, std::string> options(std::map<std::string, std::string> extra)
{
    extra["ModelName_SWI"] = "G";
    extra["analysis_name"] = "Run1";
    return extra;
}

}  // namespace

// Every location with an id above 0 gets a result (0 is never added); the
// stale list is reported once; the settings travel with the file. A
// supergather the lookup names that cannot be read fails the job naming it,
// and no inversion is saved.
TEST(SWI_InversionBatchJob, InvertsEveryLocationAndSavesTheNamedInversion)
{
    QTemporaryDir dir;
    const std::string folder = pickedModel(dir, "Meters", 300.0);
    ASSERT_FALSE(folder.empty());
    SWI_InversionBatch job;
    job.m_hardware_threads = 16;
    Reports reports;
    std::string out;
    EXPECT_EQ(runSortJob(job, root(dir), "M", options({{"m_combo_layer_count", "1"}, {"m_le_min_freq", "5"}}), &out),
              "Success");
    EXPECT_EQ(job.info_get("JobName"), "SWI inversion");
    EXPECT_EQ(job.m_worker_count, 11) << "12 for 16 threads, no more than the 11 lists";
    const auto messages = reports.messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "BAD ID"), 1);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "bad id"), 0);
    EXPECT_NE(out.find("ThreadIndex"), std::string::npos);

    const std::string file = folder + "/inversions/Run1";
    EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(file + ".csv")));
    bool ok = false;
    auto saved = std::make_shared<SWI_Inversion_Results_Collection>(
        fs().buffer_read_file(VelmoraAppData::root_path_of(file), &ok));
    ASSERT_TRUE(ok);
    ASSERT_TRUE(saved->settings);
    DataStore& s = *saved->settings;
    EXPECT_EQ(s.value_get("N", ""), "1");
    EXPECT_EQ(s.value_get("VelocityStep", ""), "6.000000");
    EXPECT_EQ(s.value_get("Conversion", ""), "1.000000");
    EXPECT_EQ(s.value_get("AnalysisDF", ""), "0.250000");
    EXPECT_EQ(s.value_get("Units", ""), "Meters");
    EXPECT_EQ(s.value_get("AllowThicknessUpdate", ""), "1");
    for (const char* key : {"MaxMode", "Poisson", "Rho", "MinFreq", "MaxFreq", "EdgeRange", "EdgeWeight",
                            "TotalThickness"})
        EXPECT_TRUE(s.value_exists(key)) << key;
    std::set<int64_t> ids;
    for (const auto& r : saved->results) {
        ids.insert(r->id);
        ASSERT_EQ(r->N, 1);
        // A constant 300 m/s Rayleigh wave: the top layer's shear velocity near 300 / 0.92.
        EXPECT_NEAR(r->vs->m_data[0], 326.0, 30.0) << r->id;
    }
    EXPECT_EQ(ids, (std::set<int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // The result counts the locations: those inverted and those left out, by why.
    EXPECT_EQ(job.comments(),
              std::vector<std::string>{"SWI_InversionBatch: 11 picked locations of the model's 10 "
                                       "supergathers, 9 inverted; left out: 1 without a supergather in the model, 0 with fewer than 3 fundamental-mode picks from 5 "
                                       "to 20 Hz, 0 whose supergather could not be read, 1 whose id (0 or below, or "
                                       "given before) an inversion does not hold"});

    ASSERT_TRUE(QFile::remove(QString::fromStdString(folder + "/gathers/b_1000_1000/g_4_0")));
    SWI_InversionBatch again;
    auto second = options({{"m_combo_layer_count", "1"}, {"m_le_min_freq", "5"}});
    second["analysis_name"] = "Run2";
    EXPECT_EQ(runSortJob(again, root(dir), "M", second, &out), "Failed");
    std::string said;
    for (const auto& line : again.comments()) said += line + "\n";
    EXPECT_NE(said.find("gathers/b_1000_1000/g_4_0 (supergather 4) is missing"), std::string::npos) << said;
    EXPECT_FALSE(fs().file_exists(VelmoraAppData::root_path_of(folder + "/inversions/Run2")));
}

// Cells start at 40 (metric) or 100 (feet) and halve until the map has 30000
// cells; a band without grid frequencies removes every mode-0 pick, so no
// location is inverted: the job fails with its counts and saves nothing.
TEST(SWI_InversionBatchJob, MapCellsAndEmptyBand)
{
    struct Case {
        const char* units;
        double cell;
        int32_t nx;
    };
    for (const Case& c : std::vector<Case>{{"Meters", 40.0, 178}, {"Feet", 25.0, 284}}) {
        SCOPED_TRACE(c.units);
        QTemporaryDir dir;
        const std::string folder = pickedModel(dir, c.units, 3000.0);
        ASSERT_FALSE(folder.empty());
        SWI_InversionBatch job;
        job.m_hardware_threads = 1;
        Reports reports;
        EXPECT_EQ(runSortJob(job, root(dir), "M", options({{"m_le_min_freq", "5.1"}, {"m_le_max_freq", "5.2"}})),
                  "Failed");
        EXPECT_EQ(job.comments(),
                  std::vector<std::string>{"nothing to do: SWI_InversionBatch: 11 picked locations of the model's 10 "
                                           "supergathers, 0 inverted; left out: 1 without a supergather in the model, 10 with fewer than 3 "
                                           "fundamental-mode picks from 5.1 to 5.2 Hz, 0 whose supergather could not "
                                           "be read, 0 whose id (0 or below, or given before) an inversion does not "
                                           "hold; no inversion saved"});
        EXPECT_DOUBLE_EQ(job.m_cell, c.cell);
        EXPECT_EQ(job.m_nx, c.nx);
        EXPECT_EQ(job.m_ny, c.nx);
        EXPECT_FALSE(fs().file_exists(VelmoraAppData::root_path_of(folder + "/inversions/Run1")));
        EXPECT_EQ(job.record_whole().clone()->value_get("Conversion", ""), std::string(c.units) == "Feet" ? "3.280800" : "1.000000");
    }
}

TEST(SWI_InversionBatchJob, WorkerCount)
{
    struct Case {
        int32_t hardware;
        size_t locations;
        int32_t workers;
    };
    for (const Case& c : std::vector<Case>{{1, 100, 2}, {2, 100, 2}, {3, 100, 2}, {16, 100, 12}, {16, 3, 3}, {4, 0, 1}})
        EXPECT_EQ(SWI_InversionBatch::worker_count(c.hardware, c.locations), c.workers) << c.hardware;
}

// A refused analysis name fails, saying why, without writing an inversion.
TEST(SWI_InversionBatchJob, RefusedAnalysisName)
{
    QTemporaryDir dir;
    const std::string folder = pickedModel(dir, "Meters", 300.0);
    ASSERT_FALSE(folder.empty());
    const std::pair<std::string, std::string> cases[] = {
        {"", "Names may not be empty"},
        {"..", "Names may not start with a dot"},
        {"a/b", "Names may not contain / \\ : or control characters"},
        {" a", "Names may not start or end with a blank"},
    };
    for (const auto& [name, why] : cases) {
        SWI_InversionBatch job;
        Reports reports;
        auto o = options({});
        o["analysis_name"] = name;
        EXPECT_EQ(runSortJob(job, root(dir), "M", o), "Failed") << name;
        EXPECT_EQ(job.comments(), std::vector<std::string>{"SWI_InversionBatch::run() refused analysis name \"" +
                                                           name + "\": " + why + "; nothing inverted"});
    }
    EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(folder + "/inversions")));
}

// Run without the launcher's check, a refused model name still fails the
// job before anything is opened, naming the key and why.
TEST(SWI_InversionBatchJob, RefusedModelNameNamesItsKey)
{
    QTemporaryDir dir;
    const std::string folder = pickedModel(dir, "Meters", 300.0);
    ASSERT_FALSE(folder.empty());
    SWI_InversionBatch job;
    Reports reports;
    auto o = options({});
    o["ModelName_SWI"] = "../M";
    EXPECT_EQ(runSortJob(job, root(dir), "M", o), "Failed");
    EXPECT_EQ(job.comments(), std::vector<std::string>{"SWI_InversionBatch::run() refused model name \"../M\" "
                                                       "(ModelName_SWI): Names may not contain / \\ : or control "
                                                       "characters; nothing done"});
    EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(folder + "/inversions")));
}
