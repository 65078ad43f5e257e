/*
 * Checks how a Gather is thinned, split and copied: by header value, index, step, offset bin,
 * azimuth, spread side or live samples, along with the polarity and marine position arithmetic. A
 * typical test builds a small gather of two-sample traces, writes one key per trace through a
 * header slot, and reads the keys back to see which traces came through and in what order.
 * Comparing trace pointers tells a shared trace from a deep copy. Lowering m_traceCount below the
 * list size makes spares, the trace objects behind those in use. The closing tests hand an earlier
 * result back as spares and compare trace records with those of fresh copies.
 */
#include "data/Gather/gather.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"

#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace Tarnwick;

namespace {

TEST(GatherSubsets, SubsetIntChoosesTheNearestIntegerInRange)
{
    auto g = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 2);
    const int32_t slot = g->headerIndexAdd("Trace", "Key", 6);
    // Keys are rounded to the nearest integer, halves away from zero, before the range is tested:
    // 1.5, 2.2 and 3.49 become 2, 2 and 3, so the range 2 to 3 takes the first three traces; 3.5
    // becomes 4 and stays out; -2.5 becomes -3 and is the one match for -3 to -3.
    const double keys[] = {1.5, 2.2, 3.49, 3.5, -2.5};
    for (double k : keys) g->newTrace()->setHeader(slot, k);
    g->m_moveoutMarks[3] = true;

    // With false as the last argument the result holds the source's own trace objects, so a change
    // to a trace shows in both gathers. The dictionary is still a separate object, and the moveout
    // marks come along.
    auto shared = g->subset_Int("Trace", "Key", 2, 3, false);
    ASSERT_EQ(shared->traceCount(), 3);
    EXPECT_EQ(shared->getTrace(0, false), g->getTrace(0, false));
    EXPECT_EQ(shared->getTrace(2, false), g->getTrace(2, false));
    EXPECT_TRUE(shared->m_moveoutMarks.count(3));
    EXPECT_NE(shared->m_dictionary, g->m_dictionary);

    auto deep = g->subset_Int("Trace", "Key", -3, -3, true);
    ASSERT_EQ(deep->traceCount(), 1);
    EXPECT_NE(deep->getTrace(0, false), g->getTrace(4, false));
    // The copy keeps the header as it was stored: rounding serves the choice of traces and does
    // not rewrite the value.
    EXPECT_EQ(deep->getTrace(0, false)->getHeader(slot), -2.5);

    // The range covers 0, so a lookup that read the missing header as 0 would return all five
    // traces. Asking for a header must not add it to the source either.
    EXPECT_EQ(g->subset_Int("Trace", "Missing", -100, 100, false)->traceCount(), 0);
    EXPECT_FALSE(g->headerExists("Trace", "Missing"));
}

// The four values are multiplied as they stand, and a product other than -1 ends as +1. Two -1
// cancel and three give -1. A 0 or an unset -9999 beside a -1 does not leave the -1 in force: the
// products are 0 and 9999, so the polarity is +1.
TEST(GatherSubsets, PolarityIsTheProductOfTheFourPolarityHeaders)
{
    struct Case {
        double values[4];
        int32_t polarity;
    };
    const Case cases[] = {
        {{-1, 1, 1, 1}, -1}, {{-1, -1, 1, 1}, 1}, {{-1, -1, -1, 1}, -1},
        {{-1, 0, 1, 1}, 1},  {{-1, -9999, 1, 1}, 1}, {{1, 1, 1, 1}, 1},
    };
    const char* tables[] = {"Shot", "Shot", "Station", "Station"};
    const char* columns[] = {"Polarity", "Polarity_Stack", "Polarity", "Polarity_Stack"};
    for (const Case& c : cases) {
        auto g = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 2);
        auto t = g->newTrace();
        for (int k = 0; k < 4; ++k) t->setHeader(g->headerIndexAdd(tables[k], columns[k], 1), c.values[k]);
        const float s[] = {2.0f, -3.0f};
        t->setSamples(2, s, true);
        g->applyPolarity();
        EXPECT_EQ(t->m_polarity, c.polarity);
        // The samples were set before applyPolarity ran, so this holds only if the call also
        // renews the working samples: 2 becomes -2 for polarity -1.
        EXPECT_EQ(t->getSamples()->m_data[0], 2.0f * c.polarity);
    }
    // A header the gather lacks counts +1.
    auto g = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 2);
    auto t = g->newTrace();
    t->setHeader(g->headerIndexAdd("Station", "Polarity", 1), -1);
    g->applyPolarity();
    EXPECT_EQ(t->m_polarity, -1);
}

}  // namespace

// Filters the gather itself rather than returning a new one, so the surviving traces must be the
// same objects, closed up in their old order.
TEST(GatherSubsets, KeepHeaderRangeKeepsTheTracesInRangeInOrderAndNoSpares)
{
    auto g = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 2);
    const int32_t slot = g->headerIndexAdd("Trace", "Offset", 6);
    // Both ends of the range 3 to 5 belong to it. 5.0 and 3.0 stay; 1.0 and 5.5 are outside and
    // NaN matches no range. The two 4.0 would match, but they become spares below and must go with
    // the rest.
    const double offsets[] = {1.0, 5.0, std::nan(""), 3.0, 5.5, 4.0, 4.0};
    for (double o : offsets) g->newTrace()->setHeader(slot, o);
    const auto second = g->getTrace(1, false);
    // The last two are spares.
    g->m_traceCount = 5;

    g->keepHeaderRange("Trace", "Offset", 3.0, 5.0);
    ASSERT_EQ(g->traceCount(), 2);
    // The list is cut along with the count; comparing the count alone would not show spares left
    // behind.
    EXPECT_EQ(g->m_traceList.size(), 2u);
    EXPECT_EQ(g->getTrace(0, false), second);
    EXPECT_EQ(g->getTrace(1, false)->getHeader(slot), 3.0);

    // Without the header nothing changes and nothing is added.
    g->keepHeaderRange("Trace", "Missing", 100.0, 200.0);
    EXPECT_EQ(g->traceCount(), 2);
    EXPECT_FALSE(g->headerExists("Trace", "Missing"));
    g->keepHeaderRange("Trace", "Offset", 100.0, 200.0);
    EXPECT_EQ(g->traceCount(), 0);
    EXPECT_TRUE(g->m_traceList.empty());
}

TEST(GatherSubsets, KeepEveryKeepsTheSameTracesInPlace)
{
    // Step 3 on eight traces keeps indexes 0, 3 and 6. Steps 1 and 0 both keep all eight, so a
    // step of 0 acts as 1 and does not divide by zero or loop without end.
    for (int32_t step : {3, 1, 0}) {
        auto g = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 2);
        const int32_t slot = g->headerIndexAdd("Trace", "Offset", 6);
        for (int i = 0; i < 10; ++i) g->newTrace()->setHeader(slot, i);
        // Held so that the step of 3 can be seen to move the object from index 3 to index 1
        // instead of copying it.
        const auto fourth = g->getTrace(3, false);
        // The last two are spares.
        g->m_traceCount = 8;
        g->keepEvery(step);
        const int32_t kept = step == 3 ? 3 : 8;
        ASSERT_EQ(g->traceCount(), kept) << step;
        EXPECT_EQ(g->m_traceList.size(), static_cast<size_t>(kept));
        // Each trace was given its index as its offset, so the kept trace i must read i times the
        // step, with 0 counted as 1.
        for (int32_t i = 0; i < kept; ++i) EXPECT_EQ(g->getTrace(i, false)->getHeader(slot), i * std::max(step, 1));
        if (step == 3) {
            EXPECT_EQ(g->getTrace(1, false), fourth);
        }
    }
}

namespace {

// A gather of n two-sample traces whose ("Trace", "Key") holds the keys.
std::shared_ptr<Gather> keyed(const std::vector<double>& keys)
{
    auto g = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 2);
    const int32_t slot = g->headerIndexAdd("Trace", "Key", 6);
    for (double k : keys) g->newTrace()->setHeader(slot, k);
    return g;
}

// Reads the keys of the traces in use, in order, without the spares. The slot is looked up in the
// gather passed in, because a result has a dictionary of its own.
std::vector<double> keysOf(Gather& g)
{
    std::vector<double> v;
    const int32_t slot = g.headerIndex("Trace", "Key");
    for (int32_t i = 0; i < g.traceCount(); ++i) v.push_back(g.getTrace(i, false)->getHeader(slot));
    return v;
}

}  // namespace

// An index run is given as start and count and is cut to the traces that exist: start -2 with
// count 5 covers -2 to 2 and yields 0, 1, 2; start 8 with count 5 yields 8 and 9. A run wholly
// outside gives an empty gather, not a null one.
TEST(GatherSubsets, IndexAndEverySelections)
{
    auto g = keyed({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    g->m_moveoutMarks[2] = true;
    g->m_singleSignSamples = true;
    struct Case {
        const char* what;
        std::shared_ptr<Gather> result;
        std::vector<double> keys;
        // Whether moveout mark 2 reaches the result. The index runs carry the marks over and the
        // step selections do not, while m_singleSignSamples and a separate dictionary are expected
        // of both.
        bool marks;
    };
    const Case cases[] = {
        {"index run starting before the gather", g->subset_Index(-2, 5, true), {0, 1, 2}, true},
        {"index run past the end", g->subset_Index(8, 5, false), {8, 9}, true},
        {"index run outside", g->subset_Index(20, 3, true), {}, true},
        {"every third", g->subset_Every(3), {0, 3, 6, 9}, false},
        {"step 1", g->subset_Every(1), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, false},
        {"step 0", g->subset_Every(0), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(keysOf(*c.result), c.keys);
        EXPECT_EQ(c.result->m_moveoutMarks.count(2) == 1, c.marks);
        EXPECT_TRUE(c.result->m_singleSignSamples);
        EXPECT_NE(c.result->m_dictionary, g->m_dictionary);
    }
    // Deep copies are new objects; without deep the traces are shared.
    EXPECT_NE(cases[0].result->getTrace(0, false), g->getTrace(0, false));
    EXPECT_EQ(cases[1].result->getTrace(0, false), g->getTrace(8, false));
    // subset_Every has no deep argument and yields copies. Its trace 1 stems from source trace 3,
    // so those two are the pair to compare.
    EXPECT_NE(cases[3].result->getTrace(1, false), g->getTrace(3, false));
}

// The double form compares the stored values without rounding: 1.5 stays out of 2 to 3, though it
// would round to 2. Both ends count, and NaN is in no range.
TEST(GatherSubsets, HeaderRangesByDoubleAndByInt64)
{
    auto g = keyed({1.5, std::nan(""), 2.0, 3.0, 3.5});
    auto inRange = g->subset("Trace", "Key", 2.0, 3.0, false);
    EXPECT_EQ(keysOf(*inRange), (std::vector<double>{2.0, 3.0}));
    EXPECT_EQ(inRange->getTrace(0, false), g->getTrace(2, false));
    // The range includes -9999, the value an unset header reads as, so a missing column must be
    // refused by name and not left to the comparison.
    EXPECT_EQ(g->subset("Trace", "Missing", -1e9, 1e9, true)->traceCount(), 0);

    // The moving form takes the chosen traces out, last first, and leaves the
    // spares behind the traces in use.
    auto h = keyed({1, 5, 2, 5.4, 5});
    const auto second = h->getTrace(1, false);
    const auto fourth = h->getTrace(3, false);
    h->m_traceCount = 4;  // the last trace is a spare
    // Unlike the double form, the call with false takes the matching traces out of h. 5.4 rounds
    // to 5 and matches. The spare also holds 5 but is not looked at, so two traces move.
    auto moved = h->subset_Int64("Trace", "Key", 5, 5, false);
    ASSERT_EQ(moved->traceCount(), 2);
    EXPECT_EQ(moved->getTrace(0, false), fourth);
    EXPECT_EQ(moved->getTrace(1, false), second);
    EXPECT_EQ(keysOf(*h), (std::vector<double>{1, 2}));
    // Five traces less the two moved leaves two in use and the one spare.
    EXPECT_EQ(h->m_traceList.size(), 3u);

    // With deep set the source keeps its traces: h still counts two after the call.
    auto copied = h->subset_Int64("Trace", "Key", 1, 1, true);
    EXPECT_EQ(keysOf(*copied), (std::vector<double>{1}));
    EXPECT_EQ(h->traceCount(), 2);
}

// The span runs from the first pick to the last and includes the unpicked traces between them. In
// the first case 10, 12 and 13 count as picks, at indexes 1, 4 and 5, so the result is traces 1 to
// 5. The values -9999, 0, 2 and 3 do not count as picks here, while 4 does.
TEST(GatherSubsets, PickedSpanCountsPicksAndTheLargestGap)
{
    struct Case {
        std::vector<double> picks;
        std::vector<double> keys;  // empty: no gather
        int32_t count, gap;
    };
    const Case cases[] = {
        {{-9999, 10, 2, -9999, 12, 13, 0}, {1, 2, 3, 4, 5}, 3, 3},
        {{4, 4, 4}, {0, 1, 2}, 3, 0},
        {{-9999, 3, 0}, {}, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<double> index;
        for (size_t i = 0; i < c.picks.size(); ++i) index.push_back(static_cast<double>(i));
        // The key of a trace is its index, so the keys read back from the span are positions in
        // the source.
        auto g = keyed(index);
        const int32_t pick = g->headerIndexAdd("Trace", "Pick_User", 6);
        for (size_t i = 0; i < c.picks.size(); ++i)
            g->getTrace(static_cast<int32_t>(i), false)->setHeader(pick, c.picks[i]);
        // Started at -1, which no case expects, so the call must write both results even when it
        // returns no gather.
        int32_t count = -1, gap = -1;
        auto span = g->subsetPickedSpan("Pick_User", count, gap);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(gap, c.gap);
        if (c.keys.empty()) {
            EXPECT_FALSE(span);
        } else {
            ASSERT_TRUE(span);
            EXPECT_EQ(keysOf(*span), c.keys);
        }
    }
    int32_t count = -1, gap = -1;
    // Without the pick header there is no gather to return, and the count is still set to 0.
    EXPECT_FALSE(keyed({1})->subsetPickedSpan("Pick_User", count, gap));
    EXPECT_EQ(count, 0);
}

TEST(GatherSubsets, SpreadSidesSplitAtTheNearestOffsetAfterSortingByStation)
{
    // Stations 10..16 given out of order; the smallest offset (first of two)
    // lies at station 14, index 4 after sorting.
    auto g = keyed({16, 10, 14, 11, 12, 15, 13});
    const int32_t station = g->headerIndexAdd("Station", "PointNumber", 3);
    const int32_t offset = g->headerIndexAdd("Trace", "Offset", 6);
    for (int32_t i = 0; i < g->traceCount(); ++i) {
        auto t = g->getTrace(i, false);
        const double key = t->getHeader(g->headerIndex("Trace", "Key"));
        t->setHeader(station, key);
        // Stations 14 and 16 tie at 5.0; the others lie 100 per station away from 14, such as 400
        // for station 10. In station order 14 comes before 16, so the split falls there, although
        // 16 came first in the original order.
        t->setHeader(offset, key == 14 || key == 16 ? 5.0 : 100.0 * std::fabs(key - 14));
    }
    EXPECT_EQ(keysOf(*g->subsetSpreadSide(true, false)), (std::vector<double>{10, 11, 12, 13, 14}));
    EXPECT_EQ(keysOf(*g), (std::vector<double>{10, 11, 12, 13, 14, 15, 16}));  // the source stays sorted
    // The trace at the split belongs to both sides: 14 ends the first side and starts the second.
    EXPECT_EQ(keysOf(*g->subsetSpreadSide(false, true)), (std::vector<double>{14, 15, 16}));
    // Asking for both sides returns seven traces, so the shared one is not doubled.
    EXPECT_EQ(g->subsetSpreadSide(true, true)->traceCount(), 7);

    // Without the station point numbers: a copy of everything.
    auto plain = keyed({3, 1, 2});
    plain->headerIndexAdd("Trace", "Offset", 6);
    EXPECT_EQ(keysOf(*plain->subsetSpreadSide(true, false)), (std::vector<double>{3, 1, 2}));
}

// A trace is judged by its largest sample less its smallest, compared with the widest such range
// in the gather. The level does not matter: a constant 7 is as flat as zeros, while a single
// sample of 0.5 is enough to stay.
TEST(GatherSubsets, LiveTracesDropFlatAndNegligibleTraces)
{
    auto g = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 3);
    const std::vector<std::vector<float>> samples = {
        {0, 0, 0}, {-1000, 0, 1000}, {5, 5.001f, 5}, {0, 0.5f, 0}, {7, 7, 7}};
    for (const auto& s : samples) g->newTrace()->setSamples(3, s.data(), true);
    auto live = g->subsetLiveTraces();
    // Ranges 0, 2000, 0.001 (below 2000 / 1e6) and 0.5; constant traces are flat.
    ASSERT_EQ(live->traceCount(), 2);
    EXPECT_EQ(live->getTrace(0, false)->getSamples()->m_data[0], -1000.0f);
    EXPECT_EQ(live->getTrace(1, false)->getSamples()->m_data[1], 0.5f);
    // Result trace 0 stems from source trace 1, the first live one, and is a copy of it.
    EXPECT_NE(live->getTrace(0, false), g->getTrace(1, false));
}

namespace {

// As keyed, but with the table and column chosen by the caller, so that other columns can be added
// to the same traces afterwards.
std::shared_ptr<Gather> gatherWithHeader(const char* table, const char* column, const std::vector<double>& values)
{
    auto g = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 2);
    const int32_t slot = g->headerIndexAdd(table, column, 6);
    for (double v : values) g->newTrace()->setHeader(slot, v);
    return g;
}

std::vector<double> valuesOf(Gather& g, const char* table, const char* column)
{
    std::vector<double> v;
    const int32_t slot = g.headerIndex(table, column);
    for (int32_t i = 0; i < g.traceCount(); ++i) v.push_back(g.getTrace(i, false)->getHeader(slot));
    return v;
}

}  // namespace

TEST(GatherSubsets, OffsetBinsKeepTheFirstTracesOfEachBinInRange)
{
    // With width 100 and two traces to a bin, 10 and 20 fill the bin from 0 to 100 and 30 is
    // dropped as its third. 150 has the next bin to itself, and 1000.5 lies outside the range.
    auto g = gatherWithHeader("Trace", "Offset", {10, 20, 30, 150, 1000.5, -250, -260});
    g->m_moveoutMarks[2] = true;
    auto binned = g->subsetOffsetBinned(-1000, 1000, 100, 2);
    // Bins below 0 are not limited.
    EXPECT_EQ(valuesOf(*binned, "Trace", "Offset"), (std::vector<double>{10, 20, 150, -250, -260}));
    EXPECT_TRUE(binned->m_moveoutMarks.count(2));
    EXPECT_NE(binned->getTrace(0, false), g->getTrace(0, false));

    // A tiny width over a wide range allocates nothing per possible bin.
    EXPECT_EQ(g->subsetOffsetBinned(0, 1e12, 1e-9, 1)->traceCount(), 5);

    // Each of these must give an empty gather and a report. NaN needs a case of its own because it
    // compares false with everything, so a check for width <= 0 alone would let it through.
    struct Bad {
        const char* what;
        std::shared_ptr<Gather> gather;
        double width;
    };
    for (const Bad& c : std::vector<Bad>{{"no Offset", gatherWithHeader("Trace", "Other", {1, 2}), 100},
                                         {"zero width", gatherWithHeader("Trace", "Offset", {1, 2}), 0},
                                         {"negative width", gatherWithHeader("Trace", "Offset", {1, 2}), -5},
                                         {"width not a number", gatherWithHeader("Trace", "Offset", {1, 2}), NAN}}) {
        Tarnwick::Test::Reports reports;
        EXPECT_EQ(c.gather->subsetOffsetBinned(0, 1000, c.width, 5)->traceCount(), 0) << c.what;
        EXPECT_TRUE(reports.any("Offset?")) << c.what;
    }
}

TEST(GatherSubsets, AzimuthSectorsWorkAcrossPiAndFallBackToAllTraces)
{
    auto g = gatherWithHeader("Trace", "Azimuth", {-3.1, 2.8, 3.0, 0.0});
    // -3.1 is the same direction as 2 pi - 3.1, about 3.183, which is 0.083 from 3.1 and inside
    // the sector. 3.0 is 0.1 away and 2.8 is 0.3 away. The next call shows that the sign of the
    // half width is ignored.
    EXPECT_EQ(valuesOf(*g->subsetAzimuth(3.1, 0.2), "Trace", "Azimuth"), (std::vector<double>{-3.1, 3.0}));
    EXPECT_EQ(valuesOf(*g->subsetAzimuth(3.1, -0.2), "Trace", "Azimuth"), (std::vector<double>{-3.1, 3.0}));
    // By distance 0.0 alone lies within 1.6 of 0, yet all four traces come back: a sector this
    // wide is not applied as a limit.
    EXPECT_EQ(g->subsetAzimuth(0.0, 1.6)->traceCount(), 4);

    // Azimuths are computed from the positions when missing.
    auto h = gatherWithHeader("Shot", "Easting", {0, 0});
    const int32_t sn = h->headerIndexAdd("Shot", "Northing", 6);
    const int32_t re = h->headerIndexAdd("Station", "Easting", 6);
    const int32_t rn = h->headerIndexAdd("Station", "Northing", 6);
    for (int32_t i = 0; i < 2; ++i) h->getTrace(i, false)->setHeader(sn, 0);
    h->getTrace(0, false)->setHeader(re, 100);  // east
    h->getTrace(0, false)->setHeader(rn, 0);
    h->getTrace(1, false)->setHeader(re, 0);  // north
    h->getTrace(1, false)->setHeader(rn, 100);
    // Angles run from east towards north, so the station to the north is at pi / 2 and the one to
    // the east at 0. A northing of 100 identifies the trace that was kept.
    EXPECT_EQ(valuesOf(*h->subsetAzimuth(M_PI / 2, 0.3), "Station", "Northing"), (std::vector<double>{100}));

    // Without coordinates: a report and every trace.
    Tarnwick::Test::Reports reports;
    auto none = gatherWithHeader("Trace", "Offset", {1, 2, 3});
    EXPECT_EQ(none->subsetAzimuth(0.0, 0.5)->traceCount(), 3);
    EXPECT_TRUE(reports.any("Azimuth?"));
}

// The shot is at (100, 50) and the station at (400, 450), so the differences are 300 and 400 and
// the midpoint is (250, 250). The offset is the root of 300² + 400² + 0.0001; the small term gives
// 0.01 instead of 0 when shot and station coincide.
TEST(GatherSubsets, MarineOffsetsFromPositionsAndPositionsFromMarineOffsets)
{
    auto g = gatherWithHeader("Shot", "Easting", {100, 100, 100});
    const int32_t sn = g->headerIndexAdd("Shot", "Northing", 6);
    const int32_t re = g->headerIndexAdd("Station", "Easting", 6);
    const int32_t rn = g->headerIndexAdd("Station", "Northing", 6);
    for (int32_t i = 0; i < 3; ++i) {
        g->getTrace(i, false)->setHeader(sn, 50);
        g->getTrace(i, false)->setHeader(re, 400);
        g->getTrace(i, false)->setHeader(rn, 450);
    }
    g->computeMarineOffsets();
    EXPECT_EQ(valuesOf(*g, "Trace", "MarineDX"), (std::vector<double>{300, 300, 300}));
    EXPECT_EQ(valuesOf(*g, "Trace", "MarineDY"), (std::vector<double>{400, 400, 400}));
    EXPECT_DOUBLE_EQ(valuesOf(*g, "Trace", "Offset")[0], std::sqrt(250000.0001));
    EXPECT_DOUBLE_EQ(valuesOf(*g, "Trace", "Distance")[0], std::sqrt(250000.0001));
    EXPECT_EQ(valuesOf(*g, "Trace", "CdpX")[0], 250);
    EXPECT_EQ(valuesOf(*g, "Trace", "CdpY")[0], 250);

    // IsMarineTrace is read as its nearest integer: 0.6 marine, 0.4 land.
    const int32_t marine = g->headerIndexAdd("Trace", "IsMarineTrace", 1);
    const int32_t dx = g->headerIndex("Trace", "MarineDX");
    const double flags[] = {0.6, 0.4, 1.0};
    for (int32_t i = 0; i < 3; ++i) {
        g->getTrace(i, false)->setHeader(marine, flags[i]);
        g->getTrace(i, false)->setHeader(dx, 10);
        g->getTrace(i, false)->setHeader(re, 7);
    }
    g->applyMarineOffsets();
    // A marine trace takes its station from the shot and the offset, 100 + 10 = 110. A land trace
    // keeps its station at 7 and has its offset renewed instead, 7 - 100 = -93.
    EXPECT_EQ(valuesOf(*g, "Station", "Easting"), (std::vector<double>{110, 7, 110}));
    EXPECT_EQ(valuesOf(*g, "Trace", "MarineDX"), (std::vector<double>{10, -93, 10}));
}

namespace {

// The trace's record and the working fields a copy starts with.
std::string traceState(Trace& t)
{
    auto b = std::make_shared<Buffer>(64);
    t.toBuffer(b);
    std::string s(reinterpret_cast<const char*>(b->data()), size_t(b->position()));
    s += std::to_string(t.m_displayed) + std::to_string(t.m_sortInt64[0]) + std::to_string(t.m_tempTableRow) +
         std::to_string(t.m_pickAllowed) + std::to_string(t.m_screenColumn) + std::to_string(t.m_keyPair[0]);
    return s;
}

}  // namespace

// Copies made in the trace objects of an earlier result equal fresh copies:
// record, flags (more, fewer or none than the spare held), named arrays,
// grown header rows and working fields alike. A spare held elsewhere, or of
// other lengths, is not written; unused spares go.
TEST(GatherSubsets, CopiesIntoSparesEqualFreshCopies)
{
    auto source = keyed({1, 5, 2, 7});
    const float s0[] = {1.5f, -2.0f}, s2[] = {0.25f, 4.0f};
    auto t0 = source->getTrace(0, false), t1 = source->getTrace(1, false), t2 = source->getTrace(2, false);
    t0->setSamples(2, s0, true);
    t0->m_polarity = -1;
    // The polarity was changed after the samples were set, so the working samples are renewed here
    // to -1.5 and 2.
    t0->prepareSamples();
    t0->setFlag("Killed", true);
    t0->setFlag("DeadTrace", false);
    t0->setArray("TraceStretch", std::make_shared<Array_Float_1D>(2));
    t0->m_timeShift = 3.5f;
    t1->setHeader(200, 42.0);  // grows the row
    t2->setSamples(2, s2, true);
    t2->setFlag("Killed", false);

    // Both ways of copying run through the same checks. The lambdas capture nothing and so convert
    // to plain function pointers; a null spares pointer asks for a fresh copy.
    struct Case {
        const char* what;
        std::shared_ptr<Gather> (*make)(Gather& source, Gather* spares);
    };
    const Case cases[] = {
        {"copy", [](Gather& g, Gather* spares) { return g.copy(true, spares); }},
        {"subset_Int", [](Gather& g, Gather* spares) { return g.subset_Int("Trace", "Key", 1, 5, true, spares); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto fresh = c.make(*source, nullptr);
        // Five spares: flags and arrays of their own, working fields set, one
        // held elsewhere, one of other sample and header lengths.
        auto spares = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 2);
        // Copying needs four traces and subset_Int three, since key 7 is outside 1 to 5. Five
        // spares less the one held leave four, one of which has the wrong lengths, so reuse and
        // new allocation both occur in the copy. The local t ends with each pass, leaving the
        // gather as sole owner.
        for (int i = 0; i < 5; ++i) {
            auto t = spares->newTrace();
            t->setFlag("A", true);
            t->setFlag("Killed", true);
            t->setFlag("Z", false);
            t->setArray("Other", std::make_shared<Array_Float_1D>(2));
            t->m_displayed = true;
            t->m_sortInt64[0] = 9;
            t->m_tempTableRow = 77;
            t->m_pickAllowed = false;
            t->m_keyPair[0] = 5;
        }
        const float longer[] = {1, 2, 3, 4, 5, 6, 7};
        spares->getTrace(2, false)->setSamples(7, longer, true);
        spares->getTrace(2, false)->setHeader(400, 1.0);
        // This second owner is what marks the trace as in use elsewhere. Its state is recorded so
        // that a write into it would show.
        const auto held = spares->getTrace(1, false);
        const std::string heldBefore = traceState(*held);

        const auto recycled = c.make(*source, spares.get());
        ASSERT_EQ(recycled->traceCount(), fresh->traceCount());
        EXPECT_EQ(recycled->m_traceList.size(), size_t(recycled->traceCount()));
        // The spares gather is emptied by the call, whether or not a given trace was reused.
        EXPECT_EQ(spares->traceCount(), 0);
        for (int32_t i = 0; i < fresh->traceCount(); ++i)
            EXPECT_EQ(traceState(*recycled->getTrace(i, false)), traceState(*fresh->getTrace(i, false))) << i;
        EXPECT_EQ(traceState(*held), heldBefore);
        for (int32_t i = 0; i < recycled->traceCount(); ++i) EXPECT_NE(recycled->getTrace(i, false), held);
        // The copies are the copies' own.
        recycled->getTrace(0, false)->getSamples()->m_data[0] = 99.0f;
        EXPECT_EQ(source->getTrace(0, false)->getSamples()->m_data[0], -1.5f);
    }
}

// A copy of several megabytes, shared out over the worker pool, made in the
// traces of an earlier copy of other samples equals a fresh copy.
TEST(GatherSubsets, LargeCopiesIntoSparesEqualFreshCopies)
{
    // 300 traces of 2048 floats are about 2.5 MB of stored samples, and the working samples add as
    // much again.
    constexpr int32_t kTraces = 300;
    constexpr int32_t kSamples = 2048;
    // Builds the same layout for each shift, so that source and spares differ in their sample
    // values and not in their lengths. Each seventh trace is reversed, which makes its working
    // samples differ from the stored ones.
    auto lineOf = [&](float shift) {
        auto g = Gather::create(nullptr, nullptr, 0.0f, 2.0f, kSamples);
        const int32_t slot = g->headerIndexAdd("Trace", "Key", 6);
        std::vector<float> x(kSamples);
        for (int32_t i = 0; i < kTraces; ++i) {
            auto t = g->newTrace();
            for (int32_t k = 0; k < kSamples; ++k) x[size_t(k)] = std::sin(0.01f * float(k * (i + 1)) + shift);
            t->setSamples(kSamples, x.data(), true);
            t->setHeader(slot, i);
            if (i % 7 == 0) {
                t->m_polarity = -1;
                t->prepareSamples();
            }
        }
        return g;
    };
    auto source = lineOf(0.0f);
    const auto fresh = source->copy(true);
    // The line built here is gone after the statement. What remains is its copy, so the spares are
    // themselves traces made by copy.
    auto spares = lineOf(1.0f)->copy(true);
    const auto recycled = source->copy(true, spares.get());
    ASSERT_EQ(recycled->traceCount(), kTraces);
    EXPECT_EQ(spares->traceCount(), 0);
    for (int32_t i = 0; i < kTraces; ++i)
        ASSERT_EQ(traceState(*recycled->getTrace(i, false)), traceState(*fresh->getTrace(i, false))) << i;
}
