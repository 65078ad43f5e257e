#include "data/PyTorch/stream_torchgatherfilter.h"

#include "data/Gather/gather.h"
#include "data/PyTorch/torchclasses.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "tests/data/Gather/gather_testing.h"
#include "tests/data/PyTorch/torch_testing.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Tarnwick::Test {

namespace {

// n traces of 300 samples at 4 ms from 0 ms, a slow sine; station points in
// descending order (line 1), so that sorting reverses the traces.
std::shared_ptr<Gather> filterGather(int n)
{
    std::vector<std::vector<float>> traces(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 300; ++k) traces[i].push_back(std::sin(0.05f * k + 0.2f * i) + 2.0f);
    auto g = gatherOfSamples(traces, 4.0f, 0.0f);
    std::vector<double> points, lines(static_cast<size_t>(n), 1.0), ids;
    for (int i = 0; i < n; ++i) {
        points.push_back(200.0 - i);
        ids.push_back(i);
    }
    setHeaderValues(*g, "Station", "LineNumber", lines);
    setHeaderValues(*g, "Station", "PointNumber", points);
    setHeaderValues(*g, "Trace", "Counter", ids);
    return g;
}

std::shared_ptr<StreamItem> makeFilter(const std::string& approach, bool multiply, const std::string& name = torchTestNetworkName())
{
    savedSegmentationUnet();
    savedAutoencoderUnet();
    registerTorchClasses();
    auto o = std::make_shared<DataStore>();
    o->value_set("m_combo_velmora_data", torchDataRoot());
    o->value_set("m_combo_model_name", name);
    o->value_set("m_combo_model_approach", approach);
    o->value_set_bool("m_rad_data", multiply);
    return StreamItemSequence::makeItem("Stream_TorchGatherFilter", std::make_shared<StreamSharedData>(), o);
}

}  // namespace

TEST(StreamTorchGatherFilterTest, WindowSamplesBecomeTheNetworkOutputMapOrMapTimesInput)
{
    struct Case {
        const char* approach;
        bool multiply;
        // The expected sample at window time t of original sample value x.
        double (*expected)(double x);
    };
    const Case cases[] = {
        {"Segmentation", true, [](double x) { return x; }},
        {"Segmentation", false, [](double) { return 1.0; }},
        {"Autoencoder", true, [](double) { return 0.25; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.approach) + (c.multiply ? " multiply" : " map"));
        auto item = makeFilter(c.approach, c.multiply);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->category(), "Neural network processes");
        auto original = filterGather(5);
        auto g = filterGather(5);
        testing::internal::CaptureStdout();
        auto out = item->process(g);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(out, g);
        ASSERT_EQ(out->traceCount(), 5) << "5 traces through a 16-row image, only those rewritten";
        // Sorted by station line and point: the traces come back reversed.
        EXPECT_EQ(headerValues(*out, "Trace", "Counter"), (std::vector<double>{4, 3, 2, 1, 0}));
        for (int i = 0; i < 5; ++i) {
            const std::vector<float> now = samplesOf(*out, i), before = samplesOf(*original, 4 - i);
            ASSERT_EQ(now.size(), 300u);
            // Window samples from 0 to 480 ms (the window ends at 500 ms).
            for (int k = 2; k <= 120; k += 7) EXPECT_NEAR(now[k], c.expected(before[k]), 0.03) << i << " " << k;
        }
    }
}

TEST(StreamTorchGatherFilterTest, AMissingNetworkLeavesTheGatherUnsortedAndUnchanged)
{
    for (const char* approach : {"Segmentation", "Autoencoder", "Unknown"}) {
        SCOPED_TRACE(approach);
        auto item = makeFilter(approach, true, "absent.pt");
        auto g = filterGather(6);
        const auto before = samplesOf(*g, 0);
        testing::internal::CaptureStdout();
        auto out = item->process(g);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find("Stream_TorchGatherFilter::process bad file: " + torchDataRoot() + "/Torch/Unet_" +
                               approach + "_3x3/absent.pt"),
                  std::string::npos)
            << printed;
        EXPECT_EQ(headerValues(*out, "Trace", "Counter"), (std::vector<double>{0, 1, 2, 3, 4, 5}));
        EXPECT_EQ(samplesOf(*out, 0), before);
    }
    // A model name that is not one file name is refused the same way.
    auto item = makeFilter("Segmentation", true, "../Unet_Segmentation_3x3/unit.pt");
    auto g = filterGather(6);
    const auto before = samplesOf(*g, 2);
    Reports reports;
    testing::internal::CaptureStdout();
    item->process(g);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(samplesOf(*g, 2), before);
    EXPECT_TRUE(reports.any("not one path component"));
    EXPECT_FALSE(item->process(nullptr) && item->process(nullptr)->traceCount() > 0);

    // A root inside the data root's own folders is none: every gather goes
    // through unchanged, and the root is refused once, not at each gather,
    // also when the options name it between gathers through the network's
    // root, and again after that.
    const std::string merges = VelmoraAppData::instance().velmoraPath().text() + "/Merges";
    auto inside = makeFilter("Segmentation", false);
    Reports refused;
    testing::internal::CaptureStdout();
    for (const std::string& root : {merges, merges, torchDataRoot(), merges, torchDataRoot()}) {
        SCOPED_TRACE(root);
        inside->options().value_set("m_combo_velmora_data", root);
        auto gather = filterGather(6);
        const auto unchanged = samplesOf(*gather, 2);
        EXPECT_EQ(samplesOf(*inside->process(gather), 2) == unchanged, root == merges);
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(refused.messages(), (std::vector<std::string>{"not a data root: " + merges}));
}

}  // namespace Tarnwick::Test
