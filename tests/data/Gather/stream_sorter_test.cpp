/*
 * Checks the items that reorder a gather's traces or drop some of them by header value. They work
 * in place: process returns the gather it was given, and the tests read a header column afterwards
 * to see which traces are left and in what order. A header that is not there leaves the gather as
 * it was. The last test shows that the first call on an item matters, because reading an unset
 * option also stores a default, and different calls store different ones.
 */
#include "data/Gather/stream_sorter.h"

#include "data/Gather/gather.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"

#include "tests/data/Gather/gather_testing.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::gatherOfSamples;
using Tarnwick::Test::headerValues;
using Tarnwick::Test::setHeaderValues;

namespace {

// The Order column holds each trace's starting position, so after a sort it reads as the
// permutation that was applied. Both key lists must have one value per trace.
std::shared_ptr<Gather> keyedGather(const std::vector<double>& a, const std::vector<double>& b)
{
    auto g = gatherOfSamples(std::vector<std::vector<float>>(a.size(), {0, 0, 0, 0}));
    setHeaderValues(*g, Hdr::Trace, "A", a);
    setHeaderValues(*g, Hdr::Trace, "B", b);
    std::vector<double> order;
    for (size_t i = 0; i < a.size(); ++i) order.push_back(static_cast<double>(i));
    setHeaderValues(*g, Hdr::Trace, "Order", order);
    return g;
}

std::shared_ptr<DataStore> optionsOf(const std::vector<std::pair<std::string, std::string>>& values)
{
    auto o = std::make_shared<DataStore>();
    for (const auto& [k, v] : values) o->value_set(k, v);
    return o;
}

}  // namespace

TEST(StreamSorters, OrderByOneOrTwoRoundedHeaders)
{
    // Rounded halves away from zero: 1.4 -> 1, 1.6 -> 2, 2.5 -> 3, -2.5 -> -3;
    // the two traces with first key 5 are ordered by their second key.
    auto two = keyedGather({2.5, 5.0, 1.6, -2.5, 5.2, 1.4}, {0, 9, 0, 0, 3, 0});
    // These items are made without shared data, which their sorting does not need here.
    Stream_Sorter_TwoHeader sorter2(nullptr, optionsOf({{"Table1", "Trace"},
                                                        {"Column1", "A"},
                                                        {"Table2", "Trace"},
                                                        {"Column2", "B"}}));
    EXPECT_EQ(sorter2.process(two), two);
    // The rounded first keys are 3, 5, 2, -3, 5, 1. Sorted, they take the traces 3, 5, 2, 0 and
    // then the two fives, where the second key 3 puts trace 4 before trace 1. Unrounded, 5.0 would
    // have come before 5.2.
    EXPECT_EQ(headerValues(*two, Hdr::Trace, "Order"), (std::vector<double>{3, 5, 2, 0, 4, 1}));

    auto one = keyedGather({3.0, -1.0, 2.0}, {0, 0, 0});
    Stream_Sorter_SingleHeader sorter1(nullptr, optionsOf({{"Table", "Trace"}, {"Column", "A"}}));
    sorter1.process(one);
    EXPECT_EQ(headerValues(*one, Hdr::Trace, "A"), (std::vector<double>{-1.0, 2.0, 3.0}));

    // A header the gather lacks leaves the order as it was.
    auto kept = keyedGather({3.0, -1.0}, {0, 0});
    Stream_Sorter_SingleHeader missing(nullptr, optionsOf({{"Table", "Trace"}, {"Column", "Nope"}}));
    missing.process(kept);
    // Only the first header is named. The second then counts as missing, and the traces are not
    // sorted by the first alone.
    Stream_Sorter_TwoHeader missing2(nullptr, optionsOf({{"Table1", "Trace"}, {"Column1", "A"}}));
    missing2.process(kept);
    EXPECT_EQ(headerValues(*kept, Hdr::Trace, "A"), (std::vector<double>{3.0, -1.0}));
}

TEST(StreamTraceSelector, KeepsTheClosedRangeInOrder)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> options;
        std::vector<double> kept;
    };
    // Unset limits are both 0, which keeps only the two zeros. With -1 to 2 the value 5 falls out
    // and the rest stay in their old order, not sorted. Limits the wrong way round keep nothing,
    // whereas a missing header keeps everything.
    const Case cases[] = {
        {"defaults keep exact zeros", {{"Table", "Trace"}, {"Column", "A"}}, {0.0, 0.0}},
        {"both ends kept", {{"Table", "Trace"}, {"Column", "A"}, {"Minimum", "-1"}, {"Maximum", "2"}}, {2, 0, -1, 0}},
        {"minimum above maximum", {{"Table", "Trace"}, {"Column", "A"}, {"Minimum", "3"}, {"Maximum", "1"}}, {}},
        {"missing header", {{"Table", "Trace"}, {"Column", "Nope"}}, {2, 0, 5, -1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto g = keyedGather({2, 0, 5, -1, 0}, {0, 0, 0, 0, 0});
        Stream_TraceSelector_Header selector(nullptr, optionsOf(c.options));
        // Traces are dropped from the gather itself; no new one is returned.
        EXPECT_EQ(selector.process(g), g);
        EXPECT_EQ(headerValues(*g, Hdr::Trace, "A"), c.kept);
    }
    Stream_TraceSelector_Header selector(nullptr, optionsOf({{"Minimum", "-1e30"}}));
    std::vector<std::string> lines;
    selector.parameterSummary(lines);
    // The stored minimum of -1e30 is shown as -1e20, so the value is limited when read. Table and
    // Column were never set and read as "Error".
    EXPECT_EQ(lines, (std::vector<std::string>{"Table: Error", "Column: Error", "Minimum: -100000000000000000000.000000",
                                               "Maximum: 0.000000"}));
}

TEST(StreamSorters, RequiredColumnsStoreTheirDefaultFirst)
{
    // Asked first, an unset column becomes the pick column and the sort uses it.
    auto options = std::make_shared<DataStore>();
    Stream_Sorter_SingleHeader sorter(nullptr, options);
    // This call has a lasting effect: it writes the default column into the options, which the
    // sort below then reads.
    EXPECT_EQ(sorter.requiredColumns(), std::vector<std::string>{"Pick_AmplitudeOnset"});
    options->value_set("Table", "Trace");
    auto g = gatherOfSamples({{0, 0, 0, 0}, {0, 0, 0, 0}});
    setHeaderValues(*g, Hdr::Trace, "Pick_AmplitudeOnset", {20.0, 10.0});
    sorter.process(g);
    EXPECT_EQ(headerValues(*g, Hdr::Trace, "Pick_AmplitudeOnset"), (std::vector<double>{10.0, 20.0}));

    // Processed first, the column reads "Error" from then on.
    Stream_Sorter_TwoHeader two(nullptr, std::make_shared<DataStore>());
    two.process(gatherOfSamples({{0, 0, 0, 0}}));
    EXPECT_EQ(two.requiredColumns(), (std::vector<std::string>{"Error", "Error"}));
}
