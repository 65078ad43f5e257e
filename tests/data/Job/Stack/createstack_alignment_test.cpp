// Both stack jobs end to end on a line whose traces hold one wavelet exactly
// at the first break the delay-time model predicts.

#include "data/Job/Stack/createstack.h"

#include "data/DelayTime/branch.h"
#include "data/DelayTime/model_dt.h"
#include "data/ProgramLogic/mergebuilder_seismicdataset.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/ProgramLogic/seismicdatasetbuilder.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Stack/shotstationstackmanager.h"

#include "tests/data/DelayTime/dt_testing.h"
#include "tests/data/Job/Stack/sortjob_testing.h"
#include "tests/tools/setup_saves.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace Tarnwick::Test {
namespace {

constexpr float kDigi = 4.0f;
constexpr int32_t kSamples = 60;
// The wavelet is 1 at its centre, about 0.78 one sample (4 ms) away and about 0.37 at 8 ms, so its
// peak stands out at this sample interval.
constexpr double kWidthMs = 8.0;

class StackAlignment : public testing::Test {
protected:
    // The order matters: the dataset must be finished before the merge is built from its folder,
    // and the model is saved last because it needs the built merge and lies inside the merge's
    // folder.
    void SetUp() override
    {
        m_line.stations = 12;
        m_line.shots = 3;
        m_line.shotStep = 4;
        m_line.samples = kSamples;
        m_line.sampleInterval = kDigi;
        const std::string dataset = root() + "/Datasets/Aligned";
        SeismicDatasetBuilder builder(Hdr::DatasetMethod_Seismic, VelmoraAppData::root_path_of(dataset), "Shot", "Meters", true, 25.0);
        builder.Digi = kDigi;
        builder.MaxTime = kSamples * kDigi;
        for (int32_t k = 0; k < m_line.shots; ++k) {
            auto g = m_line.shotGather(k);
            for (int32_t s = 0; s < m_line.stations; ++s) {
                const std::vector<float> w = trace(m_line.shotPoint(k), m_line.stationPoint(s));
                // Replaces the samples of the synthetic gather while its geometry stays; this has
                // to happen before the gather goes to the builder.
                g->getTrace(s, false)->setSamples(kSamples, w.data(), true);
            }
            builder.add_gather(g);
        }
        ASSERT_TRUE(builder.finish());
        MergeBuilder_SeismicDataset merging;
        merging.m_binaryDatasets = {VelmoraAppData::root_path_of(dataset)};
        testing::internal::CaptureStdout();
        const bool built = merging.build("Aligned", VelmoraAppData::data_root(root()), m_line.spacing, "Meters");
        testing::internal::GetCapturedStdout();
        // Checked after the capture has ended, since a fatal assertion returns at once and would
        // leave stdout captured.
        ASSERT_TRUE(built && merging.m_merge);
        const RootPath folder = VelmoraAppData::root_path_of(modelFolder());
        VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(folder));
        Tarnwick::Test::saveOneRefractorModel(folder, *merging.m_merge, m_line.easting(106), 5000.0);
    }

    std::string root() const { return m_dir.path().toStdString(); }
    std::string modelFolder() const { return root() + "/Merges/Aligned/DelayTime/dt"; }

    // The first break the model predicts: both delay times and the offset at
    // the refractor velocity.
    double predicted(int32_t shot, int32_t station) const
    {
        // The 20 ms and the 2000 m/s must agree with the model that saveOneRefractorModel writes,
        // or the jobs align the traces to other times than the wavelets have. A station 40 m from
        // the shot gives 20 + 40 * 1000 / 2000 = 40 ms, which is sample 10.
        return 20.0 + std::fabs(m_line.easting(station) - m_line.easting(shot)) * 1000.0 / 2000.0;
    }
    double wavelet(double ms) const { return std::exp(-(ms * ms) / (kWidthMs * kWidthMs)); }
    std::vector<float> trace(int32_t shot, int32_t station) const
    {
        std::vector<float> w(kSamples);
        for (int32_t i = 0; i < kSamples; ++i) w[i] = static_cast<float>(wavelet(i * kDigi - predicted(shot, station)));
        return w;
    }

    QTemporaryDir m_dir;
    SyntheticLine m_line;
};

// The sum over the live traces of a shot (station) of the trace read at
// t + predicted first break, by linear interpolation of its samples.
struct Expected {
    // Stays 0, with an empty sum, for a point that received no live trace; readers must test the
    // fold before they index the sum.
    int64_t fold = 0;
    std::vector<double> sum;
};

TEST_F(StackAlignment, BothStoresPeakAtTimeZeroWithTheLiveFolds)
{
    // Both jobs get the same options, and their results go to separate folders, GeometryStacks/A
    // and ShotStationStacks/A under the model.
    const std::map<std::string, std::string> options = {{"ModelType", "DelayTime"}, {"ModelName", "dt"},
                                                        {"leName", "A"},         {"leMinTime", "-20"},
                                                        {"leMaxTime", "80"},     {"leDigi", "4"},
                                                        {"leThreads", "4"}};
    CreateGeometryStacks geometryJob;
    ASSERT_EQ(runSortJob(geometryJob, root(), "Aligned", options), "Success");
    CreateShotStationStack shotStationJob;
    ASSERT_EQ(runSortJob(shotStationJob, root(), "Aligned", options), "Success");

    constexpr int32_t kStackSamples = 26;  // -20 .. 80 ms every 4 ms
    std::map<int32_t, Expected> byShot, byStation;  // by point number
    for (int32_t k = 0; k < m_line.shots; ++k) {
        const int32_t shot = m_line.shotPoint(k);
        for (int32_t s = 0; s < m_line.stations; ++s) {
            const int32_t station = m_line.stationPoint(s);
            if (station == shot) continue;  // zero offset: outside the refractor's window
            const std::vector<float> w = trace(shot, station);
            // Each live trace counts twice, once for its shot and once for its station.
            for (Expected* e : {&byShot[shot], &byStation[station]}) {
                // Sizes the sum on the first trace of a point; on later traces the size already
                // fits and the values are kept.
                e->sum.resize(kStackSamples, 0.0);
                ++e->fold;
                for (int32_t j = 0; j < kStackSamples; ++j) {
                    // Position in samples of the stack time within the trace. With a predicted
                    // break of 25 ms, time 0 (j = 5) gives x = 6.25, so a quarter of sample 7 and
                    // three quarters of sample 6, about 0.956 in place of the wavelet's full 1.
                    const double x = (-20.0 + kDigi * j + predicted(shot, station)) / kDigi;
                    const auto i = static_cast<int32_t>(std::floor(x));
                    const double f = x - i;
                    // Both indices must stay within the 60 samples. The first read is at the
                    // predicted break less 20 ms, never below 0; the last is 80 ms after the
                    // break, which must therefore lie below 156 ms, an offset under 272 m.
                    e->sum[j] += (1.0 - f) * w[i] + f * w[i + 1];
                }
            }
        }
    }

    Program_Merge merge("Aligned", VelmoraAppData::data_root(root()), false, -9999);
    // Point number of each ID of the merge's tables.
    const auto points = [](const std::shared_ptr<const Table>& t) {
        std::map<int64_t, int32_t> out;
        const int32_t id = t->column_index(t->id_column_name(), -1);
        const int32_t point = t->column_index(Hdr::PointNumber, -1);
        for (int64_t r = 0; r < t->row_count(); ++r)
            out[t->column_at(id)->getInt64(r)] = static_cast<int32_t>(t->getDouble(r, point));
        return out;
    };
    const std::map<int64_t, int32_t> shotPoints = points(merge.shot_table());
    const std::map<int64_t, int32_t> stationPoints = points(merge.station_table());
    const auto peakIndex = [](const std::vector<double>& v) {
        return static_cast<int32_t>(std::max_element(v.begin(), v.end()) - v.begin());
    };

    // The quantised store: one record per row (row, fold, scale, samples).
    const std::string branch = modelFolder() + "/GeometryStacks/A/Branch_1";
    ShotStationStackManagerV2 v2(VelmoraAppData::root_path_of(modelFolder() + "/ShotStationStacks/A"), std::make_shared<Program_Merge>(
                                                                             "Aligned", VelmoraAppData::data_root(root()), false, -9999));
    ASSERT_TRUE(v2.valid());
    struct Side {
        const char* name;
        const char* records;
        const std::map<int64_t, int32_t>* points;
        // Not const, because the lookup by operator[] adds an entry of fold 0 for a point without
        // a live trace.
        std::map<int32_t, Expected>* expected;
        std::shared_ptr<Table> v2Table;
        std::shared_ptr<Array_Float_2D> v2Stacks;
    };
    const Side sides[] = {
        {"Shot", "/shot.stacks", &shotPoints, &byShot, v2.shot_table(1), v2.shot_stacks(1)},
        {"Station", "/station.stacks", &stationPoints, &byStation, v2.station_table(1), v2.station_stacks(1)},
    };
    for (const Side& side : sides) {
        SCOPED_TRACE(side.name);
        auto table = TableFileManager(VelmoraAppData::root_path_of(branch + "/" + side.name + "Table"), side.name).table_load();
        auto bytes =
            VelmoraFileSystem::instance().buffer_read_file(VelmoraAppData::root_path_of(branch + side.records));
        ASSERT_TRUE(table && bytes && side.v2Table && side.v2Stacks);
        // Four bytes each for row, fold and scale, then 26 samples of two bytes: 64 bytes in all.
        // The length check below means that rows with no fold take up a full record too.
        const int64_t record = 12 + 2 * kStackSamples;
        ASSERT_EQ(static_cast<int64_t>(bytes->length()), record * table->row_count());
        const int32_t cID = table->column_index(table->id_column_name(), -1);
        const int32_t cFold = table->column_index("StackFold", -1);
        int64_t stacked = 0;
        for (int64_t r = 0; r < table->row_count(); ++r) {
            const int32_t point = side.points->at(table->column_at(cID)->getInt64(r));
            const Expected& e = (*side.expected)[point];
            SCOPED_TRACE(testing::Message() << "point " << point);
            EXPECT_EQ(table->column_at(cFold)->getInt64(r), e.fold);
            if (e.fold == 0) continue;
            ++stacked;
            // Index 5 is (0 + 20) / 4. This checks the expected sum itself before the stored stack
            // is measured against it.
            EXPECT_EQ(peakIndex(e.sum), 5);  // time 0
            const double peak = e.sum[5];
            // Seeks for each row, as a row of fold 0 is skipped without reading its record; row 3
            // starts at byte 192.
            bytes->m_position = static_cast<uint64_t>(r * record);
            EXPECT_EQ(bytes->getInt32(), r);
            EXPECT_EQ(bytes->getInt32(), e.fold);
            const float scale = bytes->getFloat();
            std::vector<double> stack;
            for (int32_t j = 0; j < kStackSamples; ++j) stack.push_back(bytes->getInt16() * scale);
            EXPECT_NEAR(peakIndex(stack), 5, 1);
            // The stored samples are integers times a scale, so the allowed error grows with the
            // peak and the fold: fold 11 and peak 10 allow about 0.0034. The target is the plain
            // sum, so a stack divided by its fold would fail.
            for (int32_t j = 0; j < kStackSamples; ++j)
                EXPECT_NEAR(stack[j], e.sum[j], e.fold * peak / 32067.0 + 1e-6) << j;
        }
        // Without this, a table whose rows all have fold 0 would pass with no sample compared.
        EXPECT_GT(stacked, 0);

        // The float store: its own rows, found by ID.
        const int32_t vID = side.v2Table->column_index(side.v2Table->id_column_name(), -1);
        const int32_t vFold = side.v2Table->column_index("StackFold", -1);
        for (int64_t r = 0; r < side.v2Table->row_count(); ++r) {
            const int32_t point = side.points->at(side.v2Table->column_at(vID)->getInt64(r));
            const Expected& e = (*side.expected)[point];
            SCOPED_TRACE(testing::Message() << "float store, point " << point);
            EXPECT_EQ(side.v2Table->column_at(vFold)->getInt64(r), e.fold);
            if (e.fold == 0) continue;
            std::vector<double> stack;
            // The row of the table is also the row of the stack array.
            for (int32_t j = 0; j < kStackSamples; ++j) stack.push_back(side.v2Stacks->get(static_cast<int32_t>(r), j));
            EXPECT_NEAR(peakIndex(stack), 5, 1);
            // No integer scale is involved here, so the allowance depends on the fold alone:
            // 0.0011 for fold 11.
            for (int32_t j = 0; j < kStackSamples; ++j) EXPECT_NEAR(stack[j], e.sum[j], 1e-4 * e.fold) << j;
        }
    }
}

}  // namespace
}  // namespace Tarnwick::Test
