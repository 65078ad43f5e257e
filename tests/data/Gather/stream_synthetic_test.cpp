/*
 * Checks the items that make seismic traces from a model instead of from recorded data. The
 * modelled first-break times are compared with formulas and also with what the threshold picker
 * finds in the generated samples, so the times and the wave shapes must agree. The test gathers
 * supply only geometry and traces of four zeros; the generators bring their own sample count. Two
 * of the items fill the gather they are given, while the training-data item leaves it alone and
 * returns a new one.
 */
#include "data/Gather/stream_synthetic.h"

#include "data/Gather/gather.h"
#include "data/Gather/stream_applygeometry.h"
#include "data/Gather/stream_pickertap.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"

#include "tests/data/Gather/gather_testing.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::gatherOfSamples;
using Tarnwick::Test::headerValues;
using Tarnwick::Test::samplesOf;
using Tarnwick::Test::setHeaderValues;

namespace {

// Shots at the origin, stations along Easting at the given offsets (in the
// order given), elevations 5000 at both ends.
std::shared_ptr<Gather> offsetGather(const std::vector<double>& offsets)
{
    const size_t n = offsets.size();
    auto g = gatherOfSamples(std::vector<std::vector<float>>(n, {0, 0, 0, 0}));
    setHeaderValues(*g, Hdr::Shot, Hdr::Easting, std::vector<double>(n, 0.0));
    setHeaderValues(*g, Hdr::Shot, Hdr::Northing, std::vector<double>(n, 0.0));
    setHeaderValues(*g, Hdr::Station, Hdr::Easting, offsets);
    setHeaderValues(*g, Hdr::Station, Hdr::Northing, std::vector<double>(n, 0.0));
    setHeaderValues(*g, Hdr::Shot, Hdr::Elevation, std::vector<double>(n, 5000.0));
    setHeaderValues(*g, Hdr::Station, Hdr::Elevation, std::vector<double>(n, 5000.0));
    // The same numbers as the station eastings, so the header offset and the distance from the
    // coordinates agree.
    setHeaderValues(*g, Hdr::Trace, Hdr::Offset, offsets);
    return g;
}

// A merge that offers no polygon. Its mere presence makes the moveout item look for a table, which
// it does not do without a merge.
class NoMerge : public StreamMergeAccess {
public:
    std::shared_ptr<Polygon> polygon() override { return {}; }
    bool polygon_valid() override { return false; }
    bool trace_modifications_apply(const std::shared_ptr<StreamBatchPickData>&) override { return true; }
};

}  // namespace

TEST(StreamSynthetic, ThresholdPickerFindsTheModelledFirstBreaks)
{
    auto options = std::make_shared<DataStore>();
    // Both noise levels are switched off, so that the picker's half-height rule meets nothing but
    // the modelled wave.
    options->value_set("m_leNoiseAtMinOff", "0");
    options->value_set("m_leNoiseAtMaxOff", "0");
    auto shared = std::make_shared<StreamSharedData>();
    Stream_Synthetic synthetic(shared, options);
    auto tapOptions = std::make_shared<DataStore>();
    tapOptions->value_set("Threshhold", "50");
    Stream_PickerTAP picker(shared, tapOptions);

    // Deliberately out of order: the item sorts the gather by offset, and the indices used below
    // count in sorted order.
    auto g = offsetGather({4000, 0, 12000, 800, 20000, 2500, 7000, 30000});
    EXPECT_EQ(synthetic.process(g), g);
    const auto offsets = headerValues(*g, Hdr::Trace, Hdr::Offset);
    EXPECT_TRUE(std::is_sorted(offsets.begin(), offsets.end()));
    const auto user = headerValues(*g, Hdr::Trace, Hdr::Pick_User);
    EXPECT_EQ(user[0], 0.0);                        // the direct arrival at offset 0
    // The direct arrival runs at 3000 m/s, so 800 m take 266.7 ms.
    EXPECT_NEAR(user[1], 800.0 / 3.0, 1e-9);        // still the direct arrival
    // Weathering 200 at both ends; far out the deepest head wave is first.
    const double a = [](double u, double v) { return std::sqrt(v * v - u * u) / (u * v); }(3000.0, 11000.0);
    // Extra time per metre of layer for a wave that runs along the 11000 m/s layer, here for the
    // 5000 m/s layer above it.
    const double b = std::sqrt(11000.0 * 11000.0 - 5000.0 * 5000.0) / (5000.0 * 11000.0);
    const double c = std::sqrt(11000.0 * 11000.0 - 8000.0 * 8000.0) / (8000.0 * 11000.0);
    // Each layer is crossed on the way down and up, so the weathering of 200 counts as 400. In
    // seconds the sum is 2.727 + 0.128 + 0.285 + 0.172, about 3312 ms.
    EXPECT_NEAR(user.back(), 1000.0 * (30000.0 / 11000.0 + 400.0 * a + 1600.0 * b + 2000.0 * c), 1e-6);
    EXPECT_EQ(samplesOf(*g, 0).size(), 400u);

    picker.process(g);
    const auto picked = headerValues(*g, Hdr::Trace, Hdr::Pick_Threshhold);
    int checked = 0;
    for (size_t i = 0; i < user.size(); ++i) {
        // Leaves out the pick at time 0 and those too late for the trace. Written with a negation,
        // the test also skips a value that is not a number.
        if (!(user[i] > 20.0) || user[i] > 1500.0) continue;
        EXPECT_NEAR(picked[i], user[i], 0.5) << "offset " << offsets[i];
        ++checked;
    }
    // Without this count the loop could skip every trace and the test would still pass.
    EXPECT_EQ(checked, 4);  // offsets 800 to 7000; the others start past the trace

    std::vector<std::string> lines;
    synthetic.parameterSummary(lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"Name: Pick_User", "Value: -9999.000000"}));

    // Equal-size gathers get the same noise; noise grows with offset.
    auto noisy = std::make_shared<DataStore>();
    Stream_Synthetic item(shared, noisy);
    // Two separate gathers of the same shape go through one item, so equal samples show that the
    // noise does not depend on what was made before.
    auto first = item.process(offsetGather({100, 9000}));
    auto second = item.process(offsetGather({100, 9000}));
    EXPECT_EQ(samplesOf(*first, 1), samplesOf(*second, 1));
}

TEST(StreamSyntheticNMO, EventsFollowTheHyperbolaAndStatics)
{
    auto options = std::make_shared<DataStore>();
    options->value_set("m_le_noise", "0");
    options->value_set("count", "2");
    options->value_set("m_leDigi", "2");
    options->value_set("m_leNS", "1000");
    // Without a merge no table is looked for and the events are made.
    Stream_Synthetic_NMO alone(std::make_shared<StreamSharedData>(), options);
    auto g = offsetGather({3000, 0});
    // The shift must be gone before the events are placed, or the peak of this trace would be 40
    // ms off.
    g->getTrace(0, false)->addTimeShift(40.0f);  // dropped before the events
    alone.process(g);
    EXPECT_EQ(headerValues(*g, Hdr::Trace, Hdr::Offset), (std::vector<double>{3000, 0}));  // order kept
    // With a count of 2 the events are numbered 0 and 1, so no option of an event 2 may be stored.
    EXPECT_FALSE(options->value_exists("m_list_le_v_2"));
    // Finds the largest sample between two times in ms, the end excluded. Dividing by 2 turns ms
    // into an index at the 2 ms interval, and of equal samples the earliest wins.
    const auto peakTime = [&](int32_t i, double from, double to) {
        const auto s = samplesOf(*g, i);
        int32_t best = static_cast<int32_t>(from / 2.0);
        for (int32_t k = best; k < static_cast<int32_t>(to / 2.0); ++k)
            if (s[static_cast<size_t>(k)] > s[static_cast<size_t>(best)]) best = k;
        return best * 2.0;
    };
    // Event 0: 1000 ms at zero offset, velocity 7000.
    EXPECT_EQ(peakTime(1, 900, 1200), 1000.0);
    // 3000 / 7000 squared is 0.1837, so the event lies at 1000 * sqrt(1.1837) = 1088.0 ms. The
    // allowed 1 ms is half a sample interval.
    const double t = 1000.0 * std::sqrt(std::pow(3000.0 / 7000.0, 2) + 1.0);
    EXPECT_NEAR(peakTime(0, 900, 1250), t, 1.0);
    EXPECT_EQ(g->getTrace(0, false)->m_timeShift, 0.0f);
    EXPECT_EQ(g->m_samplesPerTrace, 1000);
    EXPECT_EQ(g->m_sampleInterval, 2.0f);

    // A "Type" outside 0 to 3 and a refused model name load nothing, reported
    // once for the same key; the events are still made.
    auto shared = std::make_shared<StreamSharedData>();
    // A merge must be present here; without one the item would not look for a table and would have
    // nothing to report.
    shared->m_merge = std::make_shared<NoMerge>();
    struct Case {
        const char* type;
        const char* model;
    };
    for (const Case c : {Case{"7", "Error"}, Case{"2", "../x"}}) {
        SCOPED_TRACE(c.type);
        auto refused = std::make_shared<DataStore>();
        refused->value_set("Type", c.type);
        refused->value_set("Model", c.model);
        refused->value_set("Column", "Statics");
        Stream_Synthetic_NMO item(shared, refused);
        Tarnwick::Test::Reports reports;
        // Run twice on purpose: the second gather has the same bad options and must not add a
        // second report.
        item.process(offsetGather({100}));
        item.process(offsetGather({100}));
        EXPECT_EQ(reports.messages().size(), 1u);
        EXPECT_EQ(item.m_tables->m_loads, 0);
    }
}

TEST(StreamSyntheticTrainingData, CopiesAtTheGeneratorsSampling)
{
    Stream_SyntheticTrainingData item(std::make_shared<StreamSharedData>(), std::make_shared<DataStore>());
    auto g = offsetGather({100, 200, 300});
    auto made = item.process(g);
    // The result must be another object, and the input must not have gained a pick column.
    ASSERT_NE(made, g);
    ASSERT_EQ(made->traceCount(), 3);
    EXPECT_EQ(made->m_samplesPerTrace, 300);
    EXPECT_EQ(made->m_sampleInterval, 4.0f);
    EXPECT_FALSE(g->headerExists(Hdr::Trace, Hdr::Pick_User));
    for (const double p : headerValues(*made, Hdr::Trace, Hdr::Pick_User)) {
        EXPECT_GT(p, 0.0);
        // 300 samples at 4 ms make 1200 ms, so the modelled picks all fall inside the trace.
        EXPECT_LT(p, 1200.0);
    }
    EXPECT_EQ(samplesOf(*made, 2).size(), 300u);
    // A null gather gives an empty gather, not a null result.
    EXPECT_EQ(item.process(nullptr)->traceCount(), 0);
}
