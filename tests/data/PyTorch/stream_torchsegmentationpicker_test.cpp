/*
 * Runs the segmentation picker over small synthetic gathers and checks the pick times, the flags
 * on the traces and the text it prints. The helpers save a test network, fill the options that
 * point to it, build the item and capture stdout around one `process` call. Most tests go through
 * that path; the first reads the item back from a stream record instead, and the last two call the
 * picker's static curve functions directly. Expected picks rest on two facts: the test network
 * scores 1 everywhere, so a pick falls on the window start, and each test trace has its own time
 * offset.
 */
#include "data/PyTorch/stream_torchsegmentationpicker.h"

#include "data/Gather/gather.h"
#include "data/PyTorch/torchclasses.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/polygon.h"
#include "tests/data/Gather/gather_testing.h"
#include "tests/data/PyTorch/torch_testing.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cmath>

namespace Tarnwick::Test {

namespace {

// n traces of 300 samples at 4 ms; trace i starts at 2 i ms and is shifted
// by i ms.
std::shared_ptr<Gather> testGather(int n, int samples = 300)
{
    std::vector<std::vector<float>> traces(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < samples; ++k) traces[i].push_back(std::sin(0.1f * k + 0.3f * i) + 0.01f * i);
    auto g = gatherOfSamples(traces, 4.0f, 0.0f);
    for (int i = 0; i < n; ++i) {
        // Start and shift add up to 3 i ms, which the expected picks subtract: trace 2 has 4 + 2 =
        // 6 ms, so a window start of -500 ms becomes a pick of -506 ms. A different offset on each
        // trace shows up a pick left on the common time axis.
        g->getTrace(i, false)->m_startTime = 2.0f * i;
        g->getTrace(i, false)->m_timeShift = 1.0f * i;
    }
    return g;
}

std::shared_ptr<DataStore> pickerOptions(const std::string& name = torchTestNetworkName())
{
    // Called for its effect: the network file has to exist under the data root before an item with
    // these options processes a gather.
    savedSegmentationUnet();
    auto o = std::make_shared<DataStore>();
    o->value_set("m_combo_velmora_data", torchDataRoot());
    o->value_set("m_combo_model_name", name);
    // Filter size 0 selects the folder ending in 3x3, where the test network is saved; 1 selects
    // 5x5.
    o->value_set_int("m_combo_filter_size", 0);
    return o;
}

std::shared_ptr<StreamItem> makePicker(const std::shared_ptr<DataStore>& options)
{
    // Registration comes first because `makeItem` finds the class by its name. Every call also
    // gets new shared data with no merge set, so a test that needs a polygon builds its item
    // itself.
    registerTorchClasses();
    return StreamItemSequence::makeItem("Stream_TorchSegmentationPicker", std::make_shared<StreamSharedData>(),
                                        options);
}

bool picked(Gather& g, int32_t i)
{
    return g.getTrace(i, false)->getFlag("PickModified", false);
}

std::string processed(StreamItem& item, std::shared_ptr<Gather>& g)
{
    testing::internal::CaptureStdout();
    // `g` is replaced by the returned gather, which may be another object than the one passed in.
    // A caller that wants to look at the input afterwards keeps a second pointer to it.
    g = item.process(g);
    return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(StreamTorchSegmentationPickerTest, StreamRecordPicksEveryTraceAtTheWindowStart)
{
    registerTorchClasses();
    auto buffer = std::make_shared<Buffer>(64);
    StreamItemSequence::writeRecord(buffer, {{"Stream_TorchSegmentationPicker", pickerOptions()}});
    auto shared = std::make_shared<StreamSharedData>();
    StreamItemSequence stream(shared, buffer);
    ASSERT_EQ(stream.items().size(), 1u);
    const auto& item = *stream.items()[0];
    EXPECT_EQ(item.category(), "Picking");
    EXPECT_EQ(item.description(), "Oxlark - segmentation picker");

    // Every output score is 1: the first sample is above the threshold, so
    // each trace is picked at the window start, -500 ms, on its own time axis.
    auto g = testGather(3);
    g = stream.process(g);
    ASSERT_EQ(g->traceCount(), 3);
    const auto picks = headerValues(*g, "Trace", "Pick_AmplitudeOnset");
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(picks[i], -500.0 - 3.0 * i, 1e-4) << i;
        EXPECT_TRUE(picked(*g, i));
    }
    EXPECT_TRUE(shared->m_writtenPickColumns.count("Pick_AmplitudeOnset"));
    std::vector<std::string> columns, descriptions;
    stream.picksWritten(columns, descriptions);
    EXPECT_EQ(columns, std::vector<std::string>{"Pick_AmplitudeOnset"});

    // Two traces are too few: the gather passes through without even the pick column being
    // created, while three traces are picked.
    auto two = testGather(2);
    two = stream.process(two);
    EXPECT_FALSE(two->headerExists("Trace", "Pick_AmplitudeOnset"));
    EXPECT_FALSE(picked(*two, 0));
}

TEST(StreamTorchSegmentationPickerTest, TracesOutsideThePolygonKeepTheirPicks)
{
    // Stands in for a merge with just enough to supply a valid polygon; trace modifications are
    // accepted and dropped.
    class PolygonMerge : public StreamMergeAccess {
    public:
        std::shared_ptr<Polygon> polygon() override { return m_polygon; }
        bool polygon_valid() override { return true; }
        bool trace_modifications_apply(const std::shared_ptr<StreamBatchPickData>&) override { return true; }
        std::shared_ptr<Polygon> m_polygon = std::make_shared<Polygon>();
    };
    auto merge = std::make_shared<PolygonMerge>();
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {100, 0}, {100, 100}, {0, 100}})
        merge->m_polygon->addPoint(x, y);
    auto shared = std::make_shared<StreamSharedData>();
    shared->m_merge = merge;
    auto options = pickerOptions();
    options->value_set_int("PickerStationPolygonRequirement", 1);
    registerTorchClasses();
    auto item = StreamItemSequence::makeItem("Stream_TorchSegmentationPicker", shared, options);

    auto g = testGather(3);
    for (const char* table : {"Shot", "Station"}) {
        // Only the station of trace 1, at easting 500, lies outside the 0 to 100 square; its shot
        // is inside, so the station alone decides that the old pick of 42 stays.
        setHeaderValues(*g, table, "Easting", {50.0, std::string(table) == "Station" ? 500.0 : 50.0, 50.0});
        setHeaderValues(*g, table, "Northing", {50.0, 50.0, 50.0});
    }
    setHeaderValues(*g, "Trace", "Pick_AmplitudeOnset", {42.0, 42.0, 42.0});
    processed(*item, g);
    const auto picks = headerValues(*g, "Trace", "Pick_AmplitudeOnset");
    EXPECT_NEAR(picks[0], -500.0, 1e-4);
    EXPECT_EQ(picks[1], 42.0);
    EXPECT_FALSE(picked(*g, 1));
    EXPECT_NEAR(picks[2], -506.0, 1e-4);
}

TEST(StreamTorchSegmentationPickerTest, LargeGathersArePickedInPieces)
{
    auto options = pickerOptions();
    // A 100 ms window needs 28 samples per trace instead of the 253 of the -500 to 500 ms window,
    // which keeps a thousand traces small.
    options->value_set_double("m_leMinTime", -100.0);
    options->value_set_double("m_leMaxTime", 0.0);
    auto item = makePicker(options);
    auto whole = testGather(1000, 8);
    auto result = whole;
    processed(*item, result);
    // Up to 1000 traces the gather is picked in place and the same object comes back. One trace
    // more gives a new gather, and the input stays unpicked.
    EXPECT_EQ(result, whole);
    EXPECT_TRUE(picked(*whole, 999));

    auto split = testGather(1001, 8);
    result = split;
    processed(*item, result);
    ASSERT_NE(result, split);
    ASSERT_EQ(result->traceCount(), 1001);
    EXPECT_FALSE(picked(*split, 0));
    const auto picks = headerValues(*result, "Trace", "Pick_AmplitudeOnset");
    // Both ends and the two traces around the middle are checked, so that a piece lost, repeated
    // or out of order shows. Trace 1000 expects -100 - 3000 = -3100 ms.
    for (int32_t i : {0, 500, 501, 1000}) {
        EXPECT_TRUE(picked(*result, i)) << i;
        EXPECT_NEAR(picks[i], -100.0 - 3.0 * i, 1e-3) << i;
    }
}

TEST(StreamTorchSegmentationPickerTest, NetworkFilesByModelTypeAndKernel)
{
    const std::string root = torchDataRoot();
    // A 3 x 3 network in the 5 x 5 folder: its shapes do not fit the network
    // built for the folder, so it is a load failure.
    const std::string wide = root + "/Torch/Unet_Segmentation_5x5";
    QDir().mkpath(QString::fromStdString(wide));
    // `QFile::link` does not replace an existing name, so a link already there stays as it is.
    QFile::link(QString::fromStdString(savedSegmentationUnet()),
                QString::fromStdString(wide + "/" + torchTestNetworkName()));
    // A file that is no network archive at all.
    QFile junk(QString::fromStdString(root + "/Torch/Unet_Segmentation_3x3/junk.pt"));
    // Without this file the junk case would test a missing file instead of a failed load.
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a network");
    junk.close();
    struct Case {
        int type;
        int filterSize;
        std::string name;
        std::string line;
    };
    const std::string name = torchTestNetworkName();
    // The first two files exist but cannot be loaded, which `process_0` reports. Types 1 and 2
    // lead to folders this test puts no file in, and `process` reports the path itself.
    const Case cases[] = {
        {0, 1, name, "Stream_TorchSegmentationPicker::process_0 error loading unet " + wide + "/" + name},
        {0, 0, "junk.pt", "Stream_TorchSegmentationPicker::process_0 error loading unet " + root +
                              "/Torch/Unet_Segmentation_3x3/junk.pt"},
        {1, 0, name, "Stream_TorchSegmentationPicker::process bad file: " + root + "/Torch/Unet_Atrous123_3x3/" + name},
        {2, 0, name, "Stream_TorchSegmentationPicker::process bad file: " + root + "/Torch/Unet_QuadAtrous_3x3/" + name},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        auto options = pickerOptions(c.name);
        options->value_set_int("m_combo_model_type", c.type);
        options->value_set_int("m_combo_filter_size", c.filterSize);
        auto item = makePicker(options);
        auto g = testGather(3);
        const std::string out = processed(*item, g);
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
        EXPECT_FALSE(picked(*g, 0));
    }
}

TEST(StreamTorchSegmentationPickerTest, ModelNameChangeReloadsAndBadNamesAreRefused)
{
    auto options = pickerOptions();
    auto item = makePicker(options);
    auto g = testGather(3);
    processed(*item, g);
    EXPECT_TRUE(picked(*g, 0));

    // The item shares this options object, so the new name takes effect at the next gather and the
    // network already loaded is not used again. The gather is made anew because the old one still
    // carries its pick flags.
    options->value_set("m_combo_model_name", "other.pt");
    g = testGather(3);
    EXPECT_NE(processed(*item, g).find("Stream_TorchSegmentationPicker::process_0  (m_standard.get() == nullptr)"),
              std::string::npos);
    EXPECT_FALSE(picked(*g, 0));

    for (const std::string& bad : std::vector<std::string>{"", "..", "../unit.pt", "a\\b", "x\x01.pt"}) {
        SCOPED_TRACE(bad);
        auto badOptions = pickerOptions(bad);
        auto badItem = makePicker(badOptions);
        Reports reports;
        // The printed line comes with each gather, but the refusal is reported once per item,
        // hence one message after two runs.
        for (int run = 0; run < 2; ++run) {
            auto h = testGather(3);
            EXPECT_NE(processed(*badItem, h).find("(m_standard.get() == nullptr)"), std::string::npos);
            EXPECT_FALSE(picked(*h, 0));
        }
        EXPECT_EQ(reports.messages().size(), 1u);
    }
}

TEST(StreamTorchSegmentationPickerTest, CurvePickAndWindow)
{
    struct Case {
        std::vector<float> curve;
        float expected;
    };
    // With a threshold argument of 30, these curves that peak at 1 are crossed at 0.3. In the
    // first, that lies between 0.2 and 0.8, a sixth of the way from sample 2 to 3: 100 + 2.1667 *
    // 4 = about 108.67 ms. Without a crossing the result is the window start.
    const Case cases[] = {
        {{0.0f, 0.0f, 0.2f, 0.8f, 1.0f, 0.5f}, 100.0f + (2.0f + 0.1f / 0.6f) * 4.0f},
        {{0.5f, 0.9f, 1.0f}, 100.0f},  // already above at the first sample
        {{0.0f, 0.0f, 0.0f}, 100.0f},  // never above
        {{-1.0f, -2.0f, -3.0f}, 100.0f},
        {{0.0f, 1.0f, 1.0f}, 101.2f},  // the crossing lies between samples 0 and 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.curve));
        EXPECT_NEAR(Stream_TorchSegmentationPicker::curvePick(c.curve.data(), static_cast<int32_t>(c.curve.size()),
                                                              30.0f, 100.0f, 4.0f),
                    c.expected, 1e-4);
    }
    // Both counts equal the window length / 4 ms + 3: 1000 / 4 + 3 = 253 and 100 / 4 + 3 = 28.
    EXPECT_EQ(Stream_TorchSegmentationPicker::windowSampleCount(-500.0f, 500.0f), 253);
    EXPECT_EQ(Stream_TorchSegmentationPicker::windowSampleCount(-100.0f, 0.0f), 28);
}

TEST(StreamTorchSegmentationPickerTest, BruteModeSumsTheNeighbouringTracesOfTheGather)
{
    // Row r of the output holds 10^r; the gather has 5 traces of 16 rows.
    Array_Float_2D image(16, 2);
    // Powers of ten make each sum spell out the rows it holds: trace 4 with 2 neighbours gives 100
    // + 1000 + 10000 = 11100. Rows 5 to 15 belong to no trace, so 8 neighbours around trace 2 must
    // still stop at 11111.
    for (int32_t r = 0; r < 16; ++r) image.set(r, 1, std::pow(10.0f, static_cast<float>(r)));
    struct Case {
        int32_t trace, neighbours;
        float sum;
    };
    const Case cases[] = {{0, 2, 111.0f}, {4, 2, 11100.0f}, {2, 0, 100.0f}, {2, 8, 11111.0f}};
    // Shared by all cases, so `traceCurve` has to start the curve afresh on each call instead of
    // adding to what it holds.
    std::vector<float> curve;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.trace << " " << c.neighbours);
        Stream_TorchSegmentationPicker::traceCurve(image, c.trace, 5, c.neighbours, curve);
        ASSERT_EQ(curve.size(), 2u);
        EXPECT_EQ(curve[1], c.sum);
    }
}

}  // namespace Tarnwick::Test
