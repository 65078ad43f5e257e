/*
 * Checks how Profile lays bins along polylines, grid rows and survey lines, sorts traces into them
 * and stores them. Preparing bins replaces the earlier ones and, where a path results, writes
 * path.csv and the end points in options.store. Traces are then added by nearest grid node or by
 * distance, and save() writes bins.data. Adding by node looks the bins up in a map, so
 * binMap_build() has to run after the bins are prepared and before the gather comes.
 */
#include "data/Shared/profile.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/grids.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/tools/testsupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::hexToBytes;
using Tarnwick::Test::Reports;

namespace {

using Points = std::vector<std::pair<double, double>>;

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<uint8_t> fileBytes(const std::string& path)
{
    const std::string text = fileText(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A grid of 100 spacing from (0, 0), not turned.
std::shared_ptr<ModelGrid> grid(int32_t nx, int32_t ny)
{
    auto g = std::make_shared<ModelGrid>();
    g->setup(0, 0, 100, 0, nx, ny);
    return g;
}

// Traces at the midpoints with their IDs; each trace a spike of `peak` at
// sample 3 and -peak/2 at sample 5, 20 samples 4 ms apart from 0.
std::shared_ptr<Gather> traces(const Points& midpoints, float peak = 2.0f, bool stationIDs = true)
{
    auto g = std::make_shared<Gather>();
    const int32_t x = g->headerIndexAdd("Trace", "CdpX", 6);
    const int32_t y = g->headerIndexAdd("Trace", "CdpY", 6);
    const int32_t shot = g->headerIndexAdd("Shot", "ShotID", 1);
    const int32_t station = stationIDs ? g->headerIndexAdd("Station", "StationID", 1) : -1;
    for (size_t i = 0; i < midpoints.size(); ++i) {
        auto t = g->getTrace(static_cast<int32_t>(i), true);
        t->setHeader(x, midpoints[i].first);
        t->setHeader(y, midpoints[i].second);
        t->setHeader(shot, 11);
        if (station >= 0) t->setHeader(station, 22);
        std::vector<float> s(20, 0.0f);
        s[3] = peak;
        // Half the size and the other sign, so that both the scaling by the peak and the kept sign
        // show in the stored values.
        s[5] = -peak / 2;
        t->m_sampleInterval = 4.0f;
        t->setSamples(20, s.data(), true);
    }
    return g;
}

// dir is declared before path because path is built from it, and the directory goes away with the
// object. make() takes the sample count, interval and start time to which the profile resamples
// its traces.
struct ProfileFolder {
    QTemporaryDir dir;
    std::string path = dir.path().toStdString() + "/Profile_1";
    std::unique_ptr<Profile> make(int32_t samples = 10, float interval = 4.0f, float time0 = 0.0f)
    {
        return std::make_unique<Profile>("Profile_1", VelmoraAppData::root_path_of(path), samples, interval, time0);
    }
};

}  // namespace

TEST(Profile, AProfileWithoutBins)
{
    ProfileFolder f;
    auto p = f.make(10, 2.0f, -8.0f);
    EXPECT_TRUE(QDir(QString::fromStdString(f.path + "/Stacks")).exists());
    auto options =
        VelmoraFileSystem::instance().dataStore_read(VelmoraAppData::root_path_of(f.path).child("options.store"));
    EXPECT_EQ(options->value_get_double("m_time0", 0), -8.0);
    EXPECT_EQ(options->value_get_double("m_sampleInterval", 0), 2.0);
    EXPECT_EQ(options->value_get_int("m_samplesPerTrace", 0), 10);

    // One point, or points that coincide, give no segment to lay bins on. That counts as success,
    // but no path.csv and no StartX result.
    EXPECT_TRUE(p->prepareBins_Lines({{5, 5}}, grid(3, 3), 100));
    EXPECT_TRUE(p->prepareBins_Lines({{5, 5}, {5, 5}, {5, 5}}, grid(3, 3), 100));
    EXPECT_TRUE(p->m_bins.empty());
    EXPECT_FALSE(VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(f.path).child("path.csv")));
    EXPECT_FALSE(p->m_options->value_exists("StartX"));
    ASSERT_TRUE(p->save());
    EXPECT_EQ(fileBytes(f.path + "/bins.data"), hexToBytes("09 CB 4D 00 E8 03 00 00 00 00 00 00"));
    testing::internal::CaptureStdout();
    p->print_datarange();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Profile::print_datarange() m_name Profile_1 m_path " + f.path + " bins =  0 traces =  0\n");
}

TEST(Profile, PolylineBins)
{
    struct Case {
        const char* what;
        Points points;
        std::vector<double> xs;
    };
    // Bins start at the beginning of a segment and stop short of its end. In the last case the
    // first 150 give bins at 0 and 100, the repeated vertex gives none, and the next segment
    // starts afresh at 150, not at 200.
    const Case cases[] = {
        {"length 250", {{0, 0}, {250, 0}}, {0, 100, 200}},
        {"length 200: its end gets no bin", {{0, 0}, {200, 0}}, {0, 100}},
        {"an inner vertex starts the next segment", {{0, 0}, {150, 0}, {150, 0}, {300, 0}}, {0, 100, 150, 250}},
    };
    for (const Case& c : cases) {
        ProfileFolder f;
        auto p = f.make();
        EXPECT_TRUE(p->prepareBins_Lines(c.points, grid(5, 5), 100));
        std::vector<double> xs;
        for (const auto& b : p->m_bins) xs.push_back(b->x);
        EXPECT_EQ(xs, c.xs) << c.what;
    }

    // Indexes are the grid's fractional node indexes cut toward zero; the
    // polyline is the path; the later of two bins of one index is mapped.
    ProfileFolder f;
    auto p = f.make();
    auto g = grid(5, 5);
    // With the origin at -70 the bins at x -100, -40, 20 and 80 get the fractional index (x + 70)
    // / 100.
    g->setup(-70, 0, 100, 0, 5, 5);
    EXPECT_TRUE(p->prepareBins_Lines({{-100, 10}, {130, 10}}, g, 60));
    ASSERT_EQ(p->m_bins.size(), 4u);
    // Fractional indexes -0.3, 0.3, 0.9 and 1.5.
    EXPECT_EQ(p->m_bins[0]->indexX, 0) << "cut toward zero";
    EXPECT_EQ(p->m_bins[2]->indexX, 0);
    EXPECT_EQ(p->m_bins[3]->indexX, 1);
    p->binMap_build();
    EXPECT_EQ(p->m_binMap.size(), 2u);
    // Bins 0, 1 and 2 share the index (0, 0) and the map keeps the last of them, so four bins make
    // two entries.
    EXPECT_EQ((p->m_binMap.at({0, 0})), p->m_bins[2]);
    EXPECT_EQ(fileText(f.path + "/path.csv"), "-100.000000,10.000000\n130.000000,10.000000\n");
    EXPECT_EQ(p->m_options->value_get_double("StartX", 0), -100.0);
    // The options hold the last bin, at -100 + 3 x 60 = 80, while path.csv keeps the drawn end at
    // 130.
    EXPECT_EQ(p->m_options->value_get_double("EndX", 0), 80.0);
    auto saved =
        VelmoraFileSystem::instance().dataStore_read(VelmoraAppData::root_path_of(f.path).child("options.store"));
    // Read back with no save() in between: preparing the bins stores the options itself.
    EXPECT_EQ(saved->value_get_double("EndY", 0), 10.0);

    // A spacing that is not above 0 would never end: refused once.
    for (double spacing : {0.0, -5.0, std::nan("")}) {
        // NaN compares false with every number, so a test for spacing <= 0 alone would let it
        // through. The refused call still returns true, and it leaves no bins, not even the
        // earlier four.
        Reports reports;
        EXPECT_TRUE(p->prepareBins_Lines({{0, 0}, {250, 0}}, g, spacing));
        EXPECT_TRUE(p->m_bins.empty());
        EXPECT_EQ(reports.messages().size(), 1u);
    }
    Reports reports;
    EXPECT_TRUE(p->prepareBins_Lines({{0, 0}, {1e12, 0}}, g, 1));
    EXPECT_TRUE(p->m_bins.empty());
    EXPECT_EQ(reports.messages().size(), 1u);
}

TEST(Profile, GridRowsAndLines)
{
    ProfileFolder f;
    auto p = f.make();
    auto g = grid(3, 2);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(p->prepareBins_FixedY(g, 1));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Profile::prepareBins_FixedY  indexX 0 indexY 1 x 0 y 100"),
              std::string::npos);
    ASSERT_EQ(p->m_bins.size(), 3u);
    EXPECT_EQ(p->m_bins[2]->x, 200.0);
    EXPECT_EQ(p->m_bins[2]->y, 100.0);
    EXPECT_EQ(fileText(f.path + "/path.csv"), "0.000000,100.000000\n200.000000,100.000000\n");
    EXPECT_TRUE(p->prepareBins_FixedX(g, 2));
    // Two bins and not five: the column replaces the row laid before.
    ASSERT_EQ(p->m_bins.size(), 2u);
    EXPECT_EQ(p->m_bins[1]->indexX, 2);
    EXPECT_EQ(p->m_bins[1]->indexY, 1);

    auto lines = std::make_shared<Grid3D>();
    testing::internal::CaptureStdout();
    // Inlines 10 to 20 span 250 in x, 25 a line, and crosslines 100 to 105 span 50 in y, 10 a
    // line. Inline 20 thus has six bins at x 250 and crossline 101 eleven at y 10; the bins'
    // indexes are the line numbers themselves.
    lines->importCSV(4, {10, 20, 10, 20}, {100, 100, 105, 105}, {0, 250, 0, 250}, {0, 0, 50, 50});
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(p->prepareBins_FixedInline(lines, 20));
    ASSERT_EQ(p->m_bins.size(), 6u);
    EXPECT_EQ(p->m_bins[5]->indexY, 105);
    EXPECT_NEAR(p->m_bins[5]->x, 250.0, 1e-6);
    EXPECT_NEAR(p->m_bins[5]->y, 50.0, 1e-6);
    EXPECT_TRUE(p->prepareBins_FixedCrossline(lines, 101));
    ASSERT_EQ(p->m_bins.size(), 11u);
    EXPECT_EQ(p->m_bins[0]->indexX, 10);
    EXPECT_NEAR(p->m_bins[0]->y, 10.0, 1e-6);
}

TEST(Profile, TracesGoToTheirBins)
{
    ProfileFolder f;
    auto p = f.make(10, 4.0f, 4.0f);
    auto g = grid(4, 1);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(p->prepareBins_FixedY(g, 0));
    testing::internal::GetCapturedStdout();
    p->binMap_build();
    // Nearest nodes 0, 1, 1 and none (node 4 has no bin).
    p->addGather_ModelGrid(traces({{-40, 0}, {60, 40}, {149, -49}, {360, 0}}), g);
    // In steps of 100 the traces lie at 0.4 below node 0 and at 0.6, 1.49 and 3.6 along x, which
    // round to 0, 1, 1 and 4.
    EXPECT_EQ(p->m_bins[0]->traces.size(), 1u);
    EXPECT_EQ(p->m_bins[1]->traces.size(), 2u);
    EXPECT_EQ(p->m_bins[3]->traces.size(), 0u);
    // Resampled from 4 ms on: the spike of sample 3 is at sample 2.
    const auto& kept = *p->m_bins[0]->traces[0];
    EXPECT_EQ(kept.shotID, 11);
    EXPECT_EQ(kept.stationID, 22);
    // Samples are kept as 16-bit integers with the trace's absolute peak at 31000: 2 becomes
    // 31000, -1 becomes -15500, and the stored value times scale gives the sample back. Sample 3
    // lies at 12 ms, which is sample (12 - 4) / 4 = 2 of a profile starting at 4 ms.
    EXPECT_EQ(kept.samples->m_data[2], 31000);
    EXPECT_EQ(kept.samples->m_data[4], -15500);
    EXPECT_FLOAT_EQ(kept.scale, 2.0f / 31000.0f);

    // Radius: strictly inside; one trace can reach several bins.
    p->addGather_Radius(traces({{100, 0}, {150, 0}, {300, 0.0001}}), 50);
    EXPECT_EQ(p->m_bins[1]->traces.size(), 3u);
    EXPECT_EQ(p->m_bins[2]->traces.size(), 0u) << "150 lies exactly 50 from 200";
    EXPECT_EQ(p->m_bins[3]->traces.size(), 1u);
    p->addGather_Radius(traces({{200, 0}}), 101);
    // The four bins are 200, 100, 0 and 100 away from this trace, so a radius of 101 reaches bins
    // 1, 2 and 3.
    EXPECT_EQ(p->m_bins[1]->traces.size(), 4u);
    EXPECT_EQ(p->m_bins[2]->traces.size(), 1u);
    EXPECT_EQ(p->m_bins[3]->traces.size(), 2u);

    // A gather without the station IDs, a null gather or grid: nothing.
    p->addGather_Radius(traces({{100, 0}}, 2.0f, false), 50);
    p->addGather_ModelGrid(nullptr, g);
    p->addGather_ModelGrid(traces({{100, 0}}), nullptr);
    // Unchanged, although two of the three calls bring a trace that lies right on this bin.
    EXPECT_EQ(p->m_bins[1]->traces.size(), 4u);

    // An all-zero trace keeps zeros and the smallest scale.
    p->addGather_Radius(traces({{0, 0}}, 0.0f), 10);
    const auto& zero = *p->m_bins[0]->traces.back();
    EXPECT_EQ(zero.samples->m_data[2], 0);
    // A peak of 0 is raised to 1e-11 before the scale is taken, so scaling does not divide by
    // zero.
    EXPECT_FLOAT_EQ(zero.scale, 1e-11f / 31000.0f);

    Reports reports;
    EXPECT_FALSE(p->bin_get(4));
    EXPECT_FALSE(p->bin_get(-1));
    EXPECT_EQ(p->bin_get(3), p->m_bins[3]);
    EXPECT_EQ(reports.messages(), (std::vector<std::string>{"Bad index", "Bad index"}));
}

TEST(Profile, BinsFileBytes)
{
    ProfileFolder f;
    auto p = f.make(10, 4.0f, 0.0f);
    // Put in by hand, without a grid or a map: adding by radius needs neither. The index of -1
    // makes the file show a negative index too.
    p->m_bins.push_back(std::make_shared<Profile_Bin>(3, -1, 100.0, 50.0));
    p->addGather_Radius(traces({{100, 50}}), 1);
    ASSERT_TRUE(p->save());
    // The whole file is compared, so a field moved, added or resized fails here even when writing
    // and reading still agree with each other.
    EXPECT_EQ(fileBytes(f.path + "/bins.data"),
              hexToBytes("09 CB 4D 00 E8 03 00 00 01 00 00 00 "
                         // bin: magic, version, indexX 3, indexY -1, x 100, y 50, one trace
                         "9B 11 2C 00 E8 03 00 00 03 00 00 00 FF FF FF FF 00 00 00 00 00 00 59 40 "
                         "00 00 00 00 00 00 49 40 01 00 00 00 "
                         // trace: magic, version, scale 1/15500, shot 11, station 22
                         "04 4E 0E 00 E8 03 00 00 D5 4C 87 38 0B 00 00 00 16 00 00 00 "
                         // 16-bit samples: magic, 10 values, the common array header
                         "13 5C 45 00 0A 00 00 00 00 00 00 00 00 00 18 79 00 00 74 C3 00 00 00 00 00 00 00 00 "
                         "E8 03 00 00 49 C7 0C 00 00 00 00 00 49 C7 0C 00 00 00 00 00 01 00 00 00 00 00 00 00"));
}
