#include "data/Gather/stream.h"

#include "data/Gather/gather.h"
#include "data/Gather/streambatchpickdata_file.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/polygon.h"

#include "tests/data/Gather/gather_testing.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace Tarnwick;
using Tarnwick::Test::gatherOfSamples;
using Tarnwick::Test::headerValues;
using Tarnwick::Test::hexToBytes;
using Tarnwick::Test::setHeaderValues;

namespace {

using ItemList = std::vector<std::pair<std::string, std::shared_ptr<DataStore>>>;

std::shared_ptr<DataStore> optionsWith(const std::string& key, const std::string& value)
{
    auto d = std::make_shared<DataStore>();
    d->value_set(key, value);
    return d;
}

// The record is left at position 0, so a sequence can read it straight away. An item may come with
// null options.
std::shared_ptr<Buffer> recordOf(const ItemList& items)
{
    auto b = std::make_shared<Buffer>(1000);
    StreamItemSequence::writeRecord(b, items);
    return b;
}

std::shared_ptr<Buffer> bufferOf(const std::string& hex)
{
    const auto bytes = hexToBytes(hex);
    return std::make_shared<Buffer>(bytes.data(), bytes.size());
}

std::vector<std::string> classNames(const StreamItemSequence& s)
{
    std::vector<std::string> names;
    for (const auto& item : s.items()) names.push_back(item->className());
    return names;
}

// An item of the tests: records its calls and answers as told.
class TestItem : public StreamItem {
public:
    // The two switches choose what the item answers: a null result for a gather, and the mark for
    // GPU use that reset sets.
    TestItem(const std::shared_ptr<StreamSharedData>& shared, std::vector<std::string> columns = {},
             bool returnsNull = false, bool usesGpu = false)
        : StreamItem(shared, std::make_shared<DataStore>(), "TestItem", "Test", "test item"),
          m_columns(std::move(columns)),
          m_returnsNull(returnsNull),
          m_gpu(usesGpu)
    {
    }
    // The copy shares the shared data but has default columns and switches and options of its own,
    // unlike the real items, whose clones share their options.
    std::shared_ptr<StreamItem> clone() override { return std::make_shared<TestItem>(m_shared); }
    std::vector<std::string> requiredColumns() override { return m_columns; }
    void reset() override
    {
        // Counting the calls lets a test see where a sequence stopped resetting.
        ++m_resets;
        // The mark is set here and not in the constructor, so a sequence learns of it only after
        // calling reset.
        m_usesGpu = m_gpu;
    }
    std::shared_ptr<Gather> process(std::shared_ptr<Gather> gather) override
    {
        // Stored before the null check, so a test can see that an item was called with a null
        // gather.
        m_received.push_back(gather);
        m_batchSeen.push_back(m_batchRun);
        // Makes sure that a measured run takes at least the 1000 microseconds the timing checks
        // ask for.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // A null input gives a new empty gather even if the item is told to return null, so a
        // chain recovers at the next item.
        if (!gather) return std::make_shared<Gather>();
        return m_returnsNull ? nullptr : gather;
    }
    void parameterSummary(std::vector<std::string>&) override {}

    std::vector<std::string> m_columns;
    bool m_returnsNull;
    bool m_gpu;
    int m_resets = 0;
    std::vector<std::shared_ptr<Gather>> m_received;
    std::vector<bool> m_batchSeen;
};

// The merge and project as the stream sees them: record what they receive
// and empty the record's entries as the merge does.
class MergeDouble : public StreamMergeAccess {
public:
    std::shared_ptr<Polygon> polygon() override { return m_polygon; }
    // A polygon needs three points to count; a null one is not valid either.
    bool polygon_valid() override { return m_polygon && m_polygon->pointCount() >= 3; }
    bool trace_modifications_apply(const std::shared_ptr<StreamBatchPickData>& picks) override
    {
        // A null record is accepted but not counted as a call.
        if (!picks) return true;
        ++m_calls;
        for (const auto& [connection, file] : picks->m_entries)
            for (const auto& [counter, pick] : file->Map) m_written.push_back({connection, counter, pick});
        // Emptying the record is part of the double's job: whoever receives it next finds no picks
        // to write again.
        picks->m_entries.clear();
        return true;
    }
    struct Written {
        int64_t connection;
        int64_t counter;
        float pick;
        // Needed to compare whole lists of written picks in one check.
        bool operator==(const Written& o) const
        {
            return connection == o.connection && counter == o.counter && pick == o.pick;
        }
    };
    std::shared_ptr<Polygon> m_polygon;
    int m_calls = 0;
    std::vector<Written> m_written;
};

class ProjectDouble : public StreamProjectAccess {
public:
    void batch_picks_write(const std::shared_ptr<StreamBatchPickData>& picks) override
    {
        // Counts the entries but leaves them in the record, unlike the merge double, so an empty
        // record afterwards is the work of the flush itself.
        m_entries += static_cast<int>(picks->m_entries.size());
    }
    int m_entries = 0;
};

// Four corners without repeating the first one at the end.
std::shared_ptr<Polygon> square(double size)
{
    auto p = std::make_shared<Polygon>();
    p->addPoint(0, 0);
    p->addPoint(size, 0);
    p->addPoint(size, size);
    p->addPoint(0, size);
    return p;
}

}  // namespace

TEST(StreamRecord, WrittenAndReadByteForByte)
{
    const auto b = recordOf({{"Stream_FlipPolarity", std::make_shared<DataStore>()},
                             {"Stream_AGC", optionsWith("Window", "500")}});
    const std::string expected =
        "06 04 33 00  E8 03 00 00  02 00 00 00"                                   // magic, version, count
        "49 C7 0C 00  13 00 00 00  53 74 72 65 61 6D 5F 46 6C 69 70 50 6F 6C 61 72 69 74 79"  // Stream_FlipPolarity
        "7D D5 D7 01  E8 03 00 00  00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00"  // empty options
        "49 C7 0C 00  0A 00 00 00  53 74 72 65 61 6D 5F 41 47 43"                 // Stream_AGC
        "7D D5 D7 01  E8 03 00 00  01 00 00 00"                                   // one value
        "49 C7 0C 00  06 00 00 00  57 69 6E 64 6F 77"                             // "Window"
        "49 C7 0C 00  03 00 00 00  35 30 30"                                      // "500"
        "00 00 00 00  00 00 00 00  00 00 00 00";                                  // no lists, children, buffers
    const auto bytes = hexToBytes(expected);
    // The buffer is made with 1000 bytes and may be longer than the record, so only the leading
    // bytes are compared.
    ASSERT_GE(b->length(), bytes.size());
    EXPECT_EQ(std::vector<uint8_t>(b->data(), b->data() + bytes.size()), bytes);
    EXPECT_EQ(b->position(), 0u);  // ready to be read

    // The literal bytes read back into a sequence of the two items.
    StreamItemSequence s(std::make_shared<StreamSharedData>(), bufferOf(expected));
    EXPECT_TRUE(s.record_ok());
    EXPECT_EQ(classNames(s), (std::vector<std::string>{"Stream_FlipPolarity", "Stream_AGC"}));
    EXPECT_EQ(s.items()[1]->m_options->value_get("Window", ""), "500");
    EXPECT_EQ(s.items()[1]->category(), "Amplitude");
    EXPECT_EQ(s.items()[1]->description(), "AGC - Automatic gain control");

    // The way a job receives it: under "Stream" of its parameter record.
    auto parameters = std::make_shared<DataStore>();
    parameters->buffer_set("Stream", b);
    auto stored = std::make_shared<Buffer>(100);
    parameters->serialize(stored);
    // Writing moved the position to the end; reading has to start at the beginning again.
    stored->m_position = 0;
    auto received = std::make_shared<DataStore>(stored, true);
    StreamItemSequence fromJob(std::make_shared<StreamSharedData>(), received->buffer_get("Stream"));
    EXPECT_EQ(classNames(fromJob), classNames(s));
}

TEST(StreamRecord, DamagedAndUnknownContent)
{
    // The message is searched for in the last recorded report if a report is expected, and
    // otherwise must be the whole standard output. A null message asks for no text check.
    struct Case {
        const char* what;
        std::shared_ptr<Buffer> buffer;
        std::vector<std::string> items;
        int reports;
        const char* message;  // of the report, or of the one standard-output line
        bool ok;
    };
    // Writes a good record first and then overwrites the item count at byte 8, behind the magic
    // and the version.
    const auto valid = [](int32_t count, const ItemList& items) {
        auto b = recordOf(items);
        b->putInt32At(8, count);
        return b;
    };
    auto badMagic = recordOf({});
    // One more than the proper value: the bytes 06 04 33 00, lowest first, are 3343366.
    badMagic->putInt32At(0, 3343367);
    auto badVersion = recordOf({});
    // One above the version 1000 that the writer stores.
    badVersion->putInt32At(4, 1001);
    // A record of one item (72 bytes) that claims five.
    auto probe = recordOf({{"Stream_RMS", optionsWith("a", "1")}});
    // Cuts the record right after its content: 12 bytes of header, 18 for the item name, and 42
    // for the options, which are 12 + 9 + 9 + 12. In the uncut buffer the reader would meet
    // leftover bytes instead of the end.
    auto shortRecord = std::make_shared<Buffer>(probe->data(), 12 + (8 + 10) + (12 + 9 + 9 + 12));
    shortRecord->putInt32At(8, 5);
    // Damage and unknown names are told apart. A bad header or a count that is too high gives a
    // report and record_ok false, though the items read before the damage stay. A name the table
    // lacks only prints a line, is left out, and the record still counts as good.
    const std::vector<Case> cases = {
        {"empty record", valid(0, {}), {}, 0, nullptr, true},
        {"bad magic", badMagic, {}, 1, "BAD MAGIC", false},
        {"version 1001", badVersion, {}, 1, "BAD VERSION", false},
        {"unknown middle item",
         valid(3, {{"Stream_RMS", nullptr},
                   {"Stream_PickerSetValue", optionsWith("x", "1")},
                   {"Stream_AmplitudeRange", optionsWith("m_slider_power", "2")}}),
         {"Stream_RMS", "Stream_AmplitudeRange"},
         0,
         "StreamItemSequence::StreamItemSequence skipped item  class Stream_PickerSetValue\n",
         true},
        {"names differ in case", valid(1, {{"stream_agc", nullptr}}), {}, 0,
         "StreamItemSequence::StreamItemSequence skipped item  class stream_agc\n", true},
        {"count beyond the content", shortRecord, {"Stream_RMS"}, 1,
         "Stream record damaged at item 2 of 5: no class name", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto& reporter = ErrorReporter::instance();
        // The reporter is shared by the whole program, so a case compares the count before and
        // after instead of expecting an absolute number.
        const int64_t before = reporter.errorCount();
        // The capture surrounds the constructor alone, because reading the record is what prints
        // the line.
        testing::internal::CaptureStdout();
        StreamItemSequence s(std::make_shared<StreamSharedData>(), c.buffer);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(classNames(s), c.items);
        EXPECT_EQ(reporter.errorCount() - before, c.reports);
        EXPECT_EQ(s.record_ok(), c.ok);
        if (c.message && c.reports) {
            const auto lines = reporter.recordedLines();
            ASSERT_FALSE(lines.empty());
            EXPECT_NE(lines.back().find(c.message), std::string::npos) << lines.back();
        } else if (c.message) {
            EXPECT_EQ(out, c.message);
        }
    }
    // The third item's options were read from the right place.
    testing::internal::CaptureStdout();
    StreamItemSequence s(std::make_shared<StreamSharedData>(),
                         valid(3, {{"Stream_RMS", nullptr},
                                   {"Stream_PickerSetValue", optionsWith("x", "1")},
                                   {"Stream_AmplitudeRange", optionsWith("m_slider_power", "2")}}));
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(s.items().size(), 2u);
    EXPECT_EQ(s.items()[1]->m_options->value_get("m_slider_power", ""), "2");

    // No buffer at all means an empty stream, not a damaged one.
    StreamItemSequence none(std::make_shared<StreamSharedData>(), nullptr);
    EXPECT_FALSE(none.hasItems());
    EXPECT_TRUE(none.record_ok());
}

TEST(StreamItemSequence, FactoryMakesEveryNameOfItsTable)
{
    auto shared = std::make_shared<StreamSharedData>();
    // Walks the whole name table, so an item added to it is checked here without a change to this
    // test.
    for (const std::string& name : StreamItemSequence::factoryNames()) {
        SCOPED_TRACE(name);
        auto item = StreamItemSequence::makeItem(name, shared, std::make_shared<DataStore>());
        ASSERT_TRUE(item);
        EXPECT_EQ(item->className(), name);
        EXPECT_EQ(item->m_shared, shared);
        // The amplitude onset picker and the pick averaging name their column when made.
        EXPECT_EQ(item->pickName(), name == "Stream_AmpOnset" || name == "Stream_PickAverage" ? "Pick_AmplitudeOnset" : "NotUsed");
        auto copy = item->clone();
        EXPECT_EQ(copy->className(), name);
        // Compares the pointers: a setting changed through a clone is seen by the original.
        EXPECT_EQ(copy->m_options, item->m_options);  // shared, not copied
        // Holds for each item in the table: null in, empty gather out.
        EXPECT_EQ(item->process(nullptr)->traceCount(), 0);
    }
    // A name outside the table gives null and not some default item, so a caller has to check the
    // result.
    EXPECT_FALSE(StreamItemSequence::makeItem("Stream_MoveoutDelayTime_Branch", shared, nullptr));
}

TEST(StreamItemSequence, ProcessTimingAndEmptyResults)
{
    auto shared = std::make_shared<StreamSharedData>();
    StreamItemSequence empty(shared, recordOf({}));
    auto g = gatherOfSamples({{1, 2}});
    // Leftovers of an earlier run. They must be cleared even by a sequence that has no items.
    g->m_moveoutMarks[3] = true;
    g->setInfo("old");
    EXPECT_EQ(empty.process(g), g);
    EXPECT_TRUE(g->m_moveoutMarks.empty());
    EXPECT_TRUE(g->m_info.empty());

    StreamItemSequence s(shared, recordOf({}));
    // The first item returns null and the second does not, which lets the test follow an empty
    // result down the chain.
    auto first = std::make_shared<TestItem>(shared, std::vector<std::string>{}, true);
    auto second = std::make_shared<TestItem>(shared);
    auto third = std::make_shared<TestItem>(shared, std::vector<std::string>{}, true);
    s.appendItem(first);
    s.appendItem(second);
    // Set by hand to show that the sequence clears the flags of an earlier run even if no item is
    // called.
    first->m_picksWritten = second->m_picksWritten = true;

    // An empty gather: a new empty gather, no item runs, flags cleared.
    auto result = s.process(nullptr);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->traceCount(), 0);
    EXPECT_TRUE(first->m_received.empty());
    EXPECT_FALSE(first->m_picksWritten || second->m_picksWritten);

    // The first item's empty result reaches the second, which makes a new gather.
    result = s.process(g);
    // The chain goes on after a null result: the second item is called with null, and its new
    // empty gather becomes the answer.
    ASSERT_EQ(second->m_received.size(), 1u);
    EXPECT_FALSE(second->m_received[0]);
    EXPECT_NE(result, g);
    EXPECT_GE(first->lastRunMicros(), 1000);
    // The last run's time is kept in both modes, but the total grows only in a batch run.
    EXPECT_EQ(first->m_totalRunMicros, 0);  // not a batch run

    s.setBatchRun(true);
    // Now the item that returns null is the last one, and no later item is there to turn the null
    // into a gather.
    s.appendItem(third);
    EXPECT_FALSE(s.process(g));  // the last item's empty result is the answer
    EXPECT_TRUE(first->m_batchSeen.back());
    EXPECT_GE(first->m_totalRunMicros, 1000);
    EXPECT_GE(second->m_totalRunMicros, 1000);
}

// Refuses the gathers of an odd number of traces (or every gather), saying
// how many traces it was given.
class RefusingItem : public StreamItem {
public:
    RefusingItem(const std::shared_ptr<StreamSharedData>& shared, bool everyGather)
        : StreamItem(shared, std::make_shared<DataStore>(), "Refusing", "Test", "refusing item"),
          m_every(everyGather)
    {
    }
    std::shared_ptr<StreamItem> clone() override { return std::make_shared<RefusingItem>(m_shared, m_every); }
    std::shared_ptr<Gather> process(std::shared_ptr<Gather> gather) override
    {
        // Returns before any refusal, so a null gather leaves no count and no reason.
        if (!gather) return std::make_shared<Gather>();
        if (m_every || gather->traceCount() % 2 == 1) {
            refuseGather("odd " + std::to_string(gather->traceCount()));
            // A second refusal of the same gather must neither raise the count nor replace the
            // first reason.
            refuseGather("said twice");
        }
        // A refused gather is still passed on, so the next step is given it too.
        return gather;
    }
    void parameterSummary(std::vector<std::string>&) override {}
    bool m_every;
};

// Each step counts the gathers with traces it was given and those it
// refused, one gather at a time, keeping the first reason; the counts of the
// workers' copies add up, and the text tells a step refused on every gather
// from one refused on some.
TEST(StreamItemSequence, StepsCountTheGathersTheyRefused)
{
    auto shared = std::make_shared<StreamSharedData>();
    // Builds the same three kinds of step each time: one that refuses nothing, one that refuses
    // odd trace counts, and on request one that refuses everything.
    const auto sequence = [&](bool withEvery) {
        auto s = std::make_shared<StreamItemSequence>(shared, recordOf({}));
        s->appendItem(std::make_shared<TestItem>(shared));
        s->appendItem(std::make_shared<RefusingItem>(shared, false));
        if (withEvery) s->appendItem(std::make_shared<RefusingItem>(shared, true));
        return s;
    };
    const auto run = [](StreamItemSequence& s, const std::vector<int>& traceCounts) {
        // A count of 0 makes a gather without traces, which is not the same input as a null
        // gather.
        for (const int n : traceCounts) s.process(gatherOfSamples(std::vector<std::vector<float>>(n, {1.0f, 2.0f})));
    };

    // Two workers' copies of one stream; the empty gather counts for no step.
    auto first = sequence(true);
    auto second = sequence(true);
    run(*first, {1, 2, 0});
    run(*second, {4, 3, 5});
    first->process(nullptr);
    // Starts empty and takes its steps from the first stream added; the second stream's numbers
    // are added step by step.
    std::vector<StreamStepCount> counts;
    stream_step_counts_add(counts, first->stepCounts());
    stream_step_counts_add(counts, second->stepCounts());
    ASSERT_EQ(counts.size(), 3u);
    // The gathers with traces have 1, 2, 4, 3 and 5 of them, so each step was given five. Three of
    // these counts are odd, and the last step refuses all five.
    const std::vector<std::pair<int64_t, int64_t>> givenRefused{{5, 0}, {5, 3}, {5, 5}};
    for (size_t k = 0; k < counts.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(std::make_pair(counts[k].given, counts[k].refused), givenRefused[k]);
    }
    // The reason of the stream added first is kept, not the second stream's "odd 3".
    EXPECT_EQ(counts[1].reason, "odd 1");
    EXPECT_EQ(counts[2].className, "Refusing");

    const struct {
        bool withEvery;
        std::vector<int> traceCounts;
        std::string text;
        bool everyGather;
    } cases[] = {
        {false, {2, 4}, "", false},
        {false, {2, 3}, "step 2 (Refusing) refused on 1 of 2 gathers: odd 3", false},
        {false, {3}, "step 2 (Refusing) refused on 1 of 1 gathers: odd 3", true},
        {true, {2}, "step 3 (Refusing) refused on 1 of 1 gathers: odd 2", true},
        {true, {}, "", false},
    };
    // One refusing step among several is enough for the last value to be true, provided it refused
    // every gather it was given. With no gathers at all the text is empty and the value false.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto s = sequence(c.withEvery);
        run(*s, c.traceCounts);
        // Starts as the opposite of what is expected, so the function must write the value itself
        // in both directions.
        bool every = !c.everyGather;
        EXPECT_EQ(stream_refusals_text(s->stepCounts(), every), c.text);
        EXPECT_EQ(every, c.everyGather);
    }
}

TEST(StreamItemSequence, RequiredColumnsAndReset)
{
    auto shared = std::make_shared<StreamSharedData>();
    StreamItemSequence s(shared, recordOf({}));
    s.appendItem(std::make_shared<TestItem>(shared,
                                            std::vector<std::string>{"Pick_User", "", "Pick_User", "Pick_Back1"}));
    auto gpu = std::make_shared<TestItem>(shared, std::vector<std::string>{"Pick_Back1", "Offset"}, false, true);
    auto after = std::make_shared<TestItem>(shared);
    s.appendItem(gpu);
    s.appendItem(after);
    EXPECT_TRUE(s.hasItems());
    // Columns appear in the order first asked for, without the empty name and without repeats,
    // even if two items ask for the same one.
    EXPECT_EQ(s.requiredColumns(), (std::vector<std::string>{"Pick_User", "Pick_Back1", "Offset"}));
    // True because an item turned out to use the GPU. The walk stops at that item, so the one
    // after it is not reset.
    EXPECT_TRUE(s.reset());
    EXPECT_EQ(gpu->m_resets, 1);
    EXPECT_EQ(after->m_resets, 0);
}

TEST(StreamBatchPicks, AddAndCollect)
{
    StreamBatchPickData record("Pick_User");
    record.add(3, 7, 10.0f);
    // The same connection and counter again: the map keeps the later value 12.5, while the arrival
    // list keeps all three additions.
    record.add(3, 7, 12.5f);
    record.add(3, 2, 1.0f);
    const auto& file = *record.m_entries.at(3);
    EXPECT_EQ(file.PickName, "Pick_User");
    EXPECT_EQ(file.Map.at(7), 12.5f);
    EXPECT_EQ(file.m_arrivals.size(), 3u);
    EXPECT_EQ(file.m_counterMin, 2);
    EXPECT_EQ(file.m_counterMax, 7);

    auto shared = std::make_shared<StreamSharedData>();
    TestItem item(shared);
    auto g = gatherOfSamples({{0, 0}, {0, 0}, {0, 0}});
    setHeaderValues(*g, "Trace", "Pick_User", {5, 6, 7});
    // The middle trace stays unflagged and must be missing from what is collected.
    g->getTrace(0, false)->setFlag("PickModified", true);
    g->getTrace(2, false)->setFlag("PickModified", true);
    item.collectPicks(g, "Pick_User");  // no Counter: nothing
    EXPECT_FALSE(item.m_batchPicks);
    // The name is taken over even though nothing could be collected without a Counter column.
    EXPECT_EQ(item.pickName(), "Pick_User");

    setHeaderValues(*g, "Trace", "Counter", {100, 101, 102}, 3);
    item.collectPicks(g, "Pick_User");  // no ConnectionID: connection 1
    ASSERT_TRUE(item.m_batchPicks);
    EXPECT_EQ(item.m_batchPicks->m_entries.at(1)->Map, (std::map<int64_t, float>{{100, 5.0f}, {102, 7.0f}}));

    setHeaderValues(*g, "Trace", "ConnectionID", {4, 4, 9}, 3);
    item.collectPicks(g, "Pick_Back1");  // no such column: nothing
    item.collectPicks(g, "Pick_User");
    // The record grows over the calls: connection 1 is left from the call before the column
    // existed, and 4 and 9 are new.
    EXPECT_EQ(item.m_batchPicks->m_entries.size(), 3u);
    EXPECT_EQ(item.m_batchPicks->m_entries.at(9)->Map.at(102), 7.0f);
    EXPECT_EQ(item.m_batchPicks->name(), "Pick_User");
}

TEST(StreamBatchPicks, Flushes)
{
    auto shared = std::make_shared<StreamSharedData>();
    auto g = gatherOfSamples({{0, 0}});
    setHeaderValues(*g, "Trace", "Pick_User", {5});
    setHeaderValues(*g, "Trace", "Counter", {100}, 3);
    setHeaderValues(*g, "Trace", "ConnectionID", {2}, 3);
    g->getTrace(0, false)->setFlag("PickModified", true);

    StreamItemSequence s(shared, recordOf({}));
    auto item = std::make_shared<TestItem>(shared);
    s.appendItem(item);

    // Neither a target nor a merge in the context: the picks are dropped.
    item->collectPicks(g, "Pick_User");
    // Having nowhere to send the picks is not a failure: the call returns true and the record is
    // emptied all the same.
    EXPECT_TRUE(s.flushPicksToMerge(nullptr));
    EXPECT_TRUE(item->m_batchPicks->empty());

    auto target = std::make_shared<MergeDouble>();
    auto own = std::make_shared<MergeDouble>();
    // The merge in the shared data is a second receiver beside the target passed to the flush.
    shared->m_merge = own;
    item->collectPicks(g, "Pick_User");
    // The target comes first and empties the record, so the stream's own merge is called but
    // writes nothing. In the opposite order the target would get no picks.
    EXPECT_TRUE(s.flushPicksToMerge(target));
    EXPECT_EQ(target->m_written, (std::vector<MergeDouble::Written>{{2, 100, 5.0f}}));
    EXPECT_EQ(own->m_calls, 1);  // called after the target emptied the record
    EXPECT_TRUE(own->m_written.empty());
    EXPECT_TRUE(s.flushPicksToMerge(target));  // nothing collected since: no call
    EXPECT_EQ(target->m_calls, 1);

    auto project = std::make_shared<ProjectDouble>();
    shared->m_project = project;
    item->collectPicks(g, "Pick_User");
    // The project double leaves the entries in place, so it is the flush that has to empty the
    // record.
    s.flushPicksToProject();
    EXPECT_EQ(project->m_entries, 1);
    EXPECT_TRUE(item->m_batchPicks->empty());
}

TEST(StreamItem, PolygonEligibility)
{
    auto shared = std::make_shared<StreamSharedData>();
    auto merge = std::make_shared<MergeDouble>();
    shared->m_merge = merge;
    TestItem item(shared);
    auto g = gatherOfSamples({{0, 0}, {0, 0}, {0, 0}});
    setHeaderValues(*g, "Shot", "Easting", {5, 5, 50});
    setHeaderValues(*g, "Shot", "Northing", {5, 5, 50});
    setHeaderValues(*g, "Station", "Easting", {50, 5, 50});
    setHeaderValues(*g, "Station", "Northing", {50, 5, 50});
    // Forbidden beforehand, to show that the call sets the mark anew instead of only taking
    // permission away.
    g->getTrace(1, false)->m_pickAllowed = false;

    // Two points are no polygon: everything may be picked, no header written.
    merge->m_polygon = std::make_shared<Polygon>();
    merge->m_polygon->addPoint(0, 0);
    merge->m_polygon->addPoint(10, 10);
    item.setPolyPickOK(g);
    EXPECT_FALSE(g->headerExists("Trace", "PolyPickOK"));
    for (int32_t i = 0; i < 3; ++i) EXPECT_TRUE(g->getTrace(i, false)->m_pickAllowed);

    // Shot inside and station outside.
    merge->m_polygon = square(10);
    item.m_options->value_set_int("PickerShotPolygonRequirement", 1);
    item.m_options->value_set_int("PickerStationPolygonRequirement", 2);
    item.setPolyPickOK(g);
    // Requirement 1 means inside and 2 outside. The first trace has its shot at (5, 5) in the
    // square and its station at (50, 50) beyond it. The second fails because its station is
    // inside, the third because its shot is outside.
    EXPECT_EQ(headerValues(*g, "Trace", "PolyPickOK"), (std::vector<double>{1, 0, 0}));
    const Trace& t = *g->getTrace(0, false);
    EXPECT_TRUE(t.m_pickAllowed && t.m_polygonEvaluated && t.m_shotInside && t.m_stationOutside);
    EXPECT_FALSE(g->getTrace(1, false)->m_pickAllowed);
    EXPECT_FALSE(g->getTrace(2, false)->m_pickAllowed);

    // Stored values outside 0..2 read as the panel shows them: 5 is "outside", -1 is unused.
    item.m_options->value_set_int("PickerShotPolygonRequirement", 5);
    item.m_options->value_set_int("PickerStationPolygonRequirement", -1);
    item.setPolyPickOK(g);
    // With the shot required outside and the station ignored, only the third trace qualifies, as
    // its shot lies at (50, 50).
    EXPECT_EQ(headerValues(*g, "Trace", "PolyPickOK"), (std::vector<double>{0, 0, 1}));
}

// ---- the picking, pick repair and time-shift items ----------------------------------

TEST(StreamItemFrame, TheTwelvePickingAndTimeShiftItems)
{
    struct Case {
        const char* name;
        const char* category;
        const char* description;
    };
    const std::vector<Case> cases = {
        {"Stream_PickerTAP", "Picking", "Threshold auto picker"},
        {"Stream_AmpOnset", "Picking", "Amplitude onset"},
        {"Stream_EnergyOnset", "Picking", "Energy onset"},
        {"Stream_PickerTimeZero", "Picking", "Pick event nearest time"},
        {"Stream_SnapToEvent", "Picking", "Snap to event"},
        {"Stream_KillOutlier", "Picking", "Kill outlier picks"},
        {"Stream_OutlierFix", "Picking", "Repair outlying picks"},
        {"Stream_PickerQC", "Picking", "STA/LTA Thresholder"},
        {"Stream_ApplyGeometry", "Time shifts", "Apply any shot/station value"},
        {"Stream_ApplyStatics", "Time shifts", "Apply statics"},
        {"Stream_ElevationStatics", "Time shifts", "Apply elevation statics"},
        {"Stream_PickShift", "Time shifts", "Shift traces using pick times"},
    };
    const auto names = StreamItemSequence::factoryNames();
    auto shared = std::make_shared<StreamSharedData>();
    // This merge has no polygon, so the items run with a merge present but without one to test
    // against.
    shared->m_merge = std::make_shared<MergeDouble>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(std::find(names.begin(), names.end(), c.name), names.end());
        auto options = std::make_shared<DataStore>();
        auto item = StreamItemSequence::makeItem(c.name, shared, options);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->category(), c.category);
        EXPECT_EQ(item->description(), c.description);
        auto result = item->process(nullptr);
        // Asserted before the trace count is read, since a null result would otherwise crash the
        // test.
        ASSERT_TRUE(result);
        EXPECT_EQ(result->traceCount(), 0);
        // The shared data serves all the items in turn, so a column recorded by any of them for a
        // null gather would show up here.
        EXPECT_TRUE(shared->m_writtenPickColumns.empty());
        // A clone edits the same record.
        auto copy = item->clone();
        EXPECT_EQ(copy->className(), c.name);
        copy->m_options->value_set("Probe", "1");
        EXPECT_EQ(options->value_get("Probe", ""), "1");
    }
}

TEST(StreamItemFrame, OptionsStoredWithDefaultsAndClampedForUseOnly)
{
    auto shared = std::make_shared<StreamSharedData>();
    auto options = std::make_shared<DataStore>();
    auto tap = StreamItemSequence::makeItem("Stream_PickerTAP", shared, options);
    // One run is enough to store the defaults: the options start empty and the picker writes back
    // the values it used.
    tap->process(gatherOfSamples({{0, 1, 0, 0}}));
    EXPECT_EQ(options->value_get("Threshhold", ""), "50.000000");
    EXPECT_EQ(options->value_get("Pick", ""), "Pick_Threshhold");
    EXPECT_EQ(options->value_get("m_chkSTALTA", ""), "0");
    // Switched-off cleaning steps read none of their keys.
    for (const char* key : {"m_leOutlierDT", "m_leOutlierLoops", "m_leOutlierKillDT", "m_leFanMinVel",
                            "m_leFanMaxVel", "m_sliderCutoff", "m_leShortWindow", "m_leLongWindow"})
        EXPECT_FALSE(options->value_exists(key)) << key;
    EXPECT_TRUE(tap->picksWrittenFlag());
    EXPECT_EQ(shared->m_writtenPickColumns.count("Pick_Threshhold"), 1u);

    options->value_set("Threshhold", "150");
    std::vector<std::string> lines;
    tap->parameterSummary(lines);
    // The summary shows 150 cut down to 99, while the stored text stays 150, so reading a value
    // out of range does not alter what the user entered.
    EXPECT_EQ(lines, (std::vector<std::string>{"Name: Pick_Threshhold", "Threshold: 99.000000"}));
    EXPECT_EQ(options->value_get("Threshhold", ""), "150");

    // The output-column key of each variant; "Error" while unset.
    struct Case {
        const char* item;
        const char* key;
    };
    for (const Case& c : std::vector<Case>{{"Stream_PickerTAP", "Pick"},
                                           {"Stream_EnergyOnset", "Pick_To"},
                                           {"Stream_SnapToEvent", "Pick_To"},
                                           {"Stream_OutlierFix", "Pick"}}) {
        SCOPED_TRACE(c.item);
        // Fresh options for each item, as the key must be unset for the first check.
        auto item = StreamItemSequence::makeItem(c.item, shared, std::make_shared<DataStore>());
        std::vector<std::string> columns, descriptions;
        item->picksWritten(columns, descriptions);
        EXPECT_EQ(columns, std::vector<std::string>{"Error"});
        EXPECT_EQ(descriptions, std::vector<std::string>{item->description()});
        item->m_options->value_set(c.key, "Pick_Mine");
        // Emptied so that the next comparison sees the second answer alone; the descriptions are
        // not compared again.
        columns.clear();
        item->picksWritten(columns, descriptions);
        EXPECT_EQ(columns, std::vector<std::string>{"Pick_Mine"});
    }
    // The QC item and the time-shift items name no written column.
    for (const char* name : {"Stream_PickerQC", "Stream_ApplyStatics", "Stream_PickShift"}) {
        // New lists for each name, so a column reported by one item cannot be blamed on the next.
        std::vector<std::string> columns, descriptions;
        StreamItemSequence::makeItem(name, shared, std::make_shared<DataStore>())->picksWritten(columns, descriptions);
        EXPECT_TRUE(columns.empty()) << name;
    }
}
