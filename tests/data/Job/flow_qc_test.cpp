/*
 * Runs the QC job on a small generated survey whose noise, amplitude and peak figures can be
 * worked out by hand, and compares them with what the job stores. The fixture writes a binary
 * dataset and then builds the merge "QC" over it, both under a temporary folder of the test's own.
 * Tests launch the job with a record of options, then reopen the merge and read the CSV histograms
 * from disk, so they check stored results and not the job's memory. Further cases cover killed
 * shots, merges that cannot be opened and a column file that cannot be written.
 */
#include "data/Job/flow_qc.h"

#include "data/Gather/gather.h"
#include "data/ProgramLogic/mergebuilder_seismicdataset.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/ProgramLogic/seismicdatasetbuilder.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/data/Job/job_testsupport.h"
#include "tests/data/ProgramLogic/synthetic_line_testing.h"
#include "tests/tools/foldersnapshot.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/tools/setup_saves.h"
#include "tests/tools/merge_flags_testing.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Shots 0..3 recorded by stations 0..9; every trace of shot s at station r
// holds 100 samples of the constant (s + 1) + 0.1 r, so its noise (window
// ratio) is 1, its amplitude 100 times the constant and its peak the
// constant.
constexpr int32_t kShots = 4;
constexpr int32_t kStations = 10;
constexpr int32_t kSamples = 100;
// The values differ for each pair and run from value(0, 0) = 1.0 to value(3, 9) = 4.9, so a mean
// or maximum taken over the wrong traces shows up in the figures.
double value(int32_t s, int32_t r) { return (s + 1) + 0.1 * r; }

class FlowQCTest : public ::testing::Test {
protected:
    // Builds the dataset first, since the merge is made from its folder. A failed ASSERT here
    // keeps the test body from running on a half-built merge.
    void SetUp() override
    {
        m_line.shots = kShots;
        m_line.stations = kStations;
        m_line.shotStep = 2;
        m_line.samples = kSamples;
        const std::string dataset = root() + "/Datasets/QC";
        {
            // The builder lives in this inner block, so it is finished and destroyed before the
            // merge builder opens the same folder.
            SeismicDatasetBuilder builder(Hdr::DatasetMethod_Seismic, VelmoraAppData::root_path_of(dataset), "Shot", "Meters", true, 25.0);
            builder.Digi = m_line.sampleInterval;
            builder.MaxTime = kSamples * m_line.sampleInterval;
            for (int32_t s = 0; s < kShots; ++s) {
                auto g = m_line.shotGather(s);
                for (int32_t r = 0; r < kStations; ++r) {
                    const std::vector<float> samples(kSamples, static_cast<float>(value(s, r)));
                    g->getTrace(r, false)->setSamples(kSamples, samples.data(), true);
                }
                builder.add_gather(g);
            }
            ASSERT_TRUE(builder.finish());
        }
        MergeBuilder_SeismicDataset merging;
        merging.m_binaryDatasets = {VelmoraAppData::root_path_of(dataset)};
        testing::internal::CaptureStdout();
        // The result is held until the capture has ended. Asserting on the call itself could leave
        // SetUp with stdout still captured, and GoogleTest aborts when a second capture is
        // started.
        const bool built = merging.build("QC", VelmoraAppData::data_root(root()), 25.0, "Meters");
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(built);
    }
    std::string root() const { return m_root.path().toStdString(); }
    std::string folder() const { return root() + "/Merges/QC"; }

    // The smallest record the job runs with. It sets no noise window and no "chk_shots", so tests
    // using it as it stands check the job's defaults.
    std::shared_ptr<DataStore> options() const
    {
        auto o = std::make_shared<DataStore>();
        o->value_set(Hdr::Merge_Name, "QC");
        o->value_set(Hdr::VelmoraPath, root());
        return o;
    }

    // Kills the shot of line index s in the stored shot table.
    void killShot(int32_t s)
    {
        // Matches rows by PointNumber, because the line index s is not the number stored in the
        // table. Calls add up: the test that kills the whole line makes four calls and needs the
        // earlier flags to stay.
        Program_Merge merge("QC", VelmoraAppData::data_root(root()), false, -9999);
        auto shots = merge.shot_table();
        const int32_t point = shots->column_index(Hdr::PointNumber, -1);
        VELMORA_SETUP(Tarnwick::Test::flagsSet(merge, shots, Hdr::Killed, [&](int64_t r) {
            return shots->getInt32(uint64_t(r), point) == m_line.shotPoint(s) ? std::optional<int32_t>(1)
                                                                             : std::nullopt;
        }));
    }

    // The QC columns of a reopened merge table by PointNumber.
    struct QC {
        double noiseAvg, noiseMax, ampAvg, ampMax;
    };
    // Opens the merge afresh, so the values come from the stored table. Rows are keyed by
    // PointNumber; two rows with the same number would collapse into one entry, which the size
    // checks of the first test would notice.
    std::map<int32_t, QC> columns(bool shots)
    {
        Program_Merge merge("QC", VelmoraAppData::data_root(root()), false, -9999);
        auto t = shots ? merge.shot_table() : merge.station_table();
        std::map<int32_t, QC> out;
        const int32_t point = t->column_index(Hdr::PointNumber, -1);
        const int32_t na = t->column_index("NoiseAvg", -1), nm = t->column_index("NoiseMax", -1);
        const int32_t aa = t->column_index("AmpAvg", -1), am = t->column_index("AmpMax", -1);
        EXPECT_GE(std::min({na, nm, aa, am}), 0) << "the four columns are stored";
        // A missing column has index -1 and must not be read from. The empty map returned here
        // makes a caller's at() throw, which GoogleTest reports as a failure.
        if (std::min({na, nm, aa, am}) < 0) return out;
        for (int64_t r = 0; r < t->row_count(); ++r) {
            const auto u = uint64_t(r);
            out[t->getInt32(u, point)] = {t->getDouble(u, na), t->getDouble(u, nm), t->getDouble(u, aa),
                                          t->getDouble(u, am)};
        }
        return out;
    }

    // The histogram's bins: (lower, upper, count) text fields.
    std::vector<std::vector<std::string>> histogram(const char* name)
    {
        std::vector<std::vector<std::string>> bins;
        for (const std::string& line : linesOf(folder() + "/" + name)) {
            std::vector<std::string> fields;
            size_t start = 0;
            // Cuts the line at its commas: "0.000000,0.010000,0" gives two fields here, and the
            // text after the last comma is added below as the third.
            for (size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
                fields.push_back(line.substr(start, comma - start));
            fields.push_back(line.substr(start));
            bins.push_back(fields);
        }
        return bins;
    }
    static int64_t total(const std::vector<std::vector<std::string>>& bins)
    {
        // Adds up the count fields. A row with fewer than three fields makes at(2) throw, so a
        // malformed histogram fails the test instead of counting as zero.
        int64_t n = 0;
        for (const auto& b : bins) n += std::stoll(b.at(2));
        return n;
    }

    // GoogleTest makes a new fixture for each test, so each gets its own folder, which Qt removes
    // with this member.
    QTemporaryDir m_root;
    SyntheticLine m_line;
};

}  // namespace

TEST_F(FlowQCTest, SummarisesNoiseAndAmplitudePerShotAndStationAndWritesBothHistograms)
{
    Flow_QC job;
    testing::internal::CaptureStdout();
    job.launch(options());
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(job.info_get("Result"), "Success") << out;
    EXPECT_NE(out.find("Flow_QC::run()  noise_window 200"), std::string::npos) << "the window's default";

    const auto shots = columns(true);
    ASSERT_EQ(shots.size(), size_t(kShots));
    for (int32_t s = 0; s < kShots; ++s) {
        SCOPED_TRACE("shot " + std::to_string(s));
        const QC& q = shots.at(m_line.shotPoint(s));
        // The average and the maximum have different scales: shot 0 has a mean constant of 1.45,
        // so AmpAvg is near 145, while AmpMax is the peak at the last station, 1.9. The average is
        // allowed to be 1 percent off.
        double mean = 0.0;
        for (int32_t r = 0; r < kStations; ++r) mean += 100.0 * value(s, r) / kStations;
        EXPECT_NEAR(q.noiseAvg, 1.0, 1e-4);
        EXPECT_NEAR(q.noiseMax, 1.0, 1e-4);
        EXPECT_NEAR(q.ampAvg, mean, 1e-2 * mean);
        EXPECT_NEAR(q.ampMax, value(s, kStations - 1), 1e-2);
    }
    const auto stations = columns(false);
    ASSERT_EQ(stations.size(), size_t(kStations));
    for (int32_t r = 0; r < kStations; ++r) {
        const QC& q = stations.at(m_line.stationPoint(r));
        // The same check across the shots: station 0 has the constants 1, 2, 3 and 4, so AmpAvg is
        // near 250 and AmpMax near 4.
        double mean = 0.0;
        for (int32_t s = 0; s < kShots; ++s) mean += 100.0 * value(s, r) / kShots;
        EXPECT_NEAR(q.ampAvg, mean, 1e-2 * mean) << "station " << r;
        EXPECT_NEAR(q.ampMax, value(kShots - 1, r), 1e-2) << "station " << r;
    }

    const auto noise = histogram("NoiseHistogram.csv");
    // One hundred bins of width 0.01 span 0 to 1. A noise of 1 lies on the upper edge of the range
    // and must still be counted, so all 40 traces are expected in the last bin.
    ASSERT_EQ(noise.size(), 100u);
    EXPECT_EQ(noise[0], (std::vector<std::string>{"0.000000", "0.010000", "0"}));
    EXPECT_EQ(noise[99], (std::vector<std::string>{"0.990000", "1.000000", std::to_string(kShots * kStations)}))
        << "a noise of 1 falls into the last bin";
    const auto amplitude = histogram("RmsHistogram.csv");
    ASSERT_EQ(amplitude.size(), 200u);
    EXPECT_EQ(total(amplitude), kShots * kStations) << "one entry per analysed trace";
    // The range is 5 times the mean amplitude of the first pass.
    double mean = 0.0;
    for (int32_t s = 0; s < kShots; ++s)
        for (int32_t r = 0; r < kStations; ++r) mean += 100.0 * value(s, r) / (kShots * kStations);
    // The mean over the 40 traces is 295, so the last bin should end near 1475, with 2.95 allowed
    // either way.
    EXPECT_NEAR(std::stod(amplitude.back().at(1)), 5.0 * mean, 1e-2 * mean);
}

TEST_F(FlowQCTest, KilledShotsAreLeftOutUnlessAskedFor)
{
    killShot(1);
    struct Case {
        bool include;
        int64_t analysed;
    };
    // Both cases run on the same merge, 30 traces first and then 40. The second total also shows
    // that the histograms are replaced: appended rows would add up to 70.
    for (const Case& c : {Case{false, (kShots - 1) * kStations}, Case{true, kShots * kStations}}) {
        SCOPED_TRACE(c.include ? "killed shots included" : "killed shots left out");
        auto o = options();
        o->value_set_bool("chk_shots", c.include);
        Flow_QC job;
        testing::internal::CaptureStdout();
        job.launch(o);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(job.info_get("Result"), "Success");
        // The killed shot keeps its row in the table even when its traces are left out, so at()
        // finds it in both cases.
        const QC q = columns(true).at(m_line.shotPoint(1));
        if (c.include) {
            EXPECT_NEAR(q.noiseAvg, 1.0, 1e-4);
            // With its traces included, shot 1 averages about 245, so 100 is a loose lower bound.
            EXPECT_GT(q.ampAvg, 100.0);
        } else {
            // 0 divided by the count's 1e-10, and maxima never set.
            for (const double v : {q.noiseAvg, q.noiseMax, q.ampAvg, q.ampMax}) EXPECT_EQ(v, 0.0);
        }
        EXPECT_EQ(total(histogram("NoiseHistogram.csv")), c.analysed);
        EXPECT_EQ(total(histogram("RmsHistogram.csv")), c.analysed);
    }
}

TEST_F(FlowQCTest, EveryTraceSkippedGivesTheSmallestAmplitudeRange)
{
    for (int32_t s = 0; s < kShots; ++s) killShot(s);
    Flow_QC job;
    testing::internal::CaptureStdout();
    job.launch(options());
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(job.info_get("Result"), "Success");
    // With no trace analysed there is no mean to scale by, and five times zero would leave bins of
    // no width. The range is expected to stop at 0.0001 instead, still cut into 200 bins.
    const auto amplitude = histogram("RmsHistogram.csv");
    ASSERT_EQ(amplitude.size(), 200u);
    EXPECT_EQ(amplitude.back().at(1), "0.000100");
    EXPECT_EQ(total(amplitude), 0);
}

TEST_F(FlowQCTest, AMergeThatCannotBeAnalysedIsAFailureAndWritesNothing)
{
    // The three cases are a merge that does not exist, an existing name under a root that does not
    // exist, and an empty name. Inside the loop, root is the string of the case and hides the
    // fixture's method.
    for (const auto& [merge, root] : std::vector<std::pair<std::string, std::string>>{
             {"Nothing", this->root()}, {"QC", "/nonexistent/root"}, {"", this->root()}}) {
        auto o = options();
        o->value_set(Hdr::Merge_Name, merge);
        o->value_set(Hdr::VelmoraPath, root);
        Flow_QC job;
        testing::internal::CaptureStdout();
        job.launch(o);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(job.info_get("Result"), "Failed") << merge << " in " << root;
    }
    EXPECT_FALSE(
        VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(folder() + "/NoiseHistogram.csv")));
    // Trying to open the unknown merge must not leave an empty folder behind for it.
    EXPECT_FALSE(VelmoraFileSystem::instance().dir_exists(VelmoraAppData::root_path_of(root() + "/Merges/Nothing")));
}

// A QC column that cannot be stored fails the run naming its file, and its
// table keeps what it stored, the columns written before the failed one
// included; the other table lands whole.
TEST_F(FlowQCTest, AColumnThatCannotBeStoredFailsTheRunAndLeavesItsTableAsStored)
{
    const std::string blocked = folder() + "/StationTable/AmpMax_column.bin";
    const auto columnFiles = [&] { return folderBytes(folder() + "/StationTable"); };
    const auto before = columnFiles();
    Flow_QC job;
    {
        // The obstacle exists just while the job runs. It has to be gone before the folder is
        // compared, or it would count as a difference itself.
        FileInTheWay inTheWay(blocked, true);
        testing::internal::CaptureStdout();
        job.launch(options());
        testing::internal::GetCapturedStdout();
    }
    EXPECT_EQ(job.info_get("Result"), "Failed");
    EXPECT_EQ(job.saveFailure().text(), blocked);
    EXPECT_TRUE(columnFiles() == before) << "the station table as stored";
    Program_Merge merge("QC", VelmoraAppData::data_root(root()), false, -9999);
    // The station table must have none of the four columns, although just AmpMax was blocked,
    // while the shot table must have the whole set.
    for (const char* name : {"NoiseAvg", "NoiseMax", "AmpAvg", "AmpMax"}) {
        EXPECT_FALSE(merge.station_table()->column_exists(name)) << name;
        EXPECT_TRUE(merge.shot_table()->column_exists(name)) << name;
    }
}
