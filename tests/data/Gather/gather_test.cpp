/*
 * Pins down Gather, Trace and GatherDictionary: the bytes of the record, the refusal of damaged
 * ones, header slots, tables, appending, sorting, the cursor, kill flags and the lifetime of
 * copied arrays. The record tests share one hex fixture and a gather built to match it, so
 * writing, reading and copying are held against the same bytes; the error cases cut or patch them
 * at computed offsets. Other tests add headers by name, make traces with getTrace(i, true) and
 * read a column back. Reports objects collect the messages raised after their construction.
 * Lowering m_traceCount turns the traces at the end of the list into spares.
 */
#include "data/Gather/gather.h"

#include "data/Shared/arrayinterpolator1d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/table.h"

#include "tests/tools/arraysupport.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <thread>

using namespace Tarnwick;
using Tarnwick::Test::Reports;
using Tarnwick::Test::cells;
using Tarnwick::Test::doubles;
using Tarnwick::Test::floats;
using Tarnwick::Test::hexToBytes;

namespace {

// ---- the record fixture ---------------------------------------------------------
// Two traces, entries ("Trace", "Offset") double and ("Shot", "ShotID") int32,
// flags "Killed" and "PickModified" and the array "TraceStretch" on trace 0,
// moveout marks 0 and 4. Header rows hold two cells.
const char* kEmptyString = "49 C7 0C 00 00 00 00 00 ";
// Common array header: version 1000, empty name and label, attribute 1, no texts.
const std::string kArrayTail = std::string("E8 03 00 00 ") + kEmptyString + kEmptyString + "01 00 00 00 00 00 00 00 ";

// The tests below patch this record at offsets worked out from its field sizes, so a field added
// or resized here moves those offsets too. kArrayTail is defined above it because objects in one
// file are initialised in order, and this string is built from that one.
const std::string kGatherHex = std::string() +
    "C3 F2 52 00 E8 03 00 00 "                                          // gather magic, version
    "7D D5 D7 01 E8 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "  // empty options record
    "00 00 20 41 00 00 80 40 02 00 00 00 "                              // start 10, interval 4, 2 samples
    "90 D2 09 00 02 00 00 00 "                                          // dictionary magic, 2 entries
    "6C 21 01 00 00 00 00 00 06 00 00 00 "                              // entry 0, double
    "49 C7 0C 00 05 00 00 00 54 72 61 63 65 "                           // "Trace"
    "49 C7 0C 00 06 00 00 00 4F 66 66 73 65 74 "                        // "Offset"
    "6C 21 01 00 01 00 00 00 01 00 00 00 "                              // entry 1, int32
    "49 C7 0C 00 04 00 00 00 53 68 6F 74 "                              // "Shot"
    "49 C7 0C 00 06 00 00 00 53 68 6F 74 49 44 "                        // "ShotID"
    "02 00 00 00 "                                                      // trace count
    // trace 0
    "DA E0 01 00 00 00 20 41 00 00 00 3F 00 00 80 40 "                  // magic, start 10, shift 0.5, interval 4
    "EB AF 63 00 02 00 00 00 00 00 80 3F 00 00 00 C0 " + kArrayTail +   // stored 1, -2
    "EB AF 63 00 02 00 00 00 00 00 80 BF 00 00 00 40 " + kArrayTail +   // working -1, 2
    "79 72 0B 00 02 00 00 00 00 00 00 00 00 D0 62 40 00 00 00 00 00 00 1C 40 " + kArrayTail +  // 150.5, 7
    "02 00 00 00 "                                                      // two flags
    "49 C7 0C 00 06 00 00 00 4B 69 6C 6C 65 64 01 00 "                  // "Killed" true
    "49 C7 0C 00 0C 00 00 00 50 69 63 6B 4D 6F 64 69 66 69 65 64 00 00 "  // "PickModified" false
    "01 00 00 00 "                                                      // one array
    "49 C7 0C 00 0C 00 00 00 54 72 61 63 65 53 74 72 65 74 63 68 "      // "TraceStretch"
    "EB AF 63 00 02 00 00 00 00 00 80 3E 00 00 40 3F " + kArrayTail +   // 0.25, 0.75
    "FF FF FF FF "                                                      // polarity -1
    // trace 1
    "DA E0 01 00 00 00 20 41 00 00 00 00 00 00 80 40 "
    "EB AF 63 00 02 00 00 00 00 00 40 40 00 00 80 40 " + kArrayTail +   // stored 3, 4
    "EB AF 63 00 02 00 00 00 00 00 40 40 00 00 80 40 " + kArrayTail +   // working 3, 4
    "79 72 0B 00 02 00 00 00 00 00 00 00 00 00 34 C0 00 00 00 00 00 00 20 40 " + kArrayTail +  // -20, 8
    "00 00 00 00 00 00 00 00 01 00 00 00 "                              // no flags, no arrays, polarity 1
    "02 00 00 00 00 00 00 00 04 00 00 00";                              // marks 0 and 4

// Wraps bytes for reading from the start.
std::shared_ptr<Buffer> bufferOf(const std::vector<uint8_t>& bytes)
{
    return std::make_shared<Buffer>(bytes.data(), bytes.size());
}

// Takes the bytes up to the write position and not up to the buffer's length, which may be larger
// once the buffer has grown.
std::vector<uint8_t> bytesOf(const std::shared_ptr<Buffer>& b)
{
    return std::vector<uint8_t>(b->data(), b->data() + b->position());
}

// The buffer starts at 16 bytes, less than the smallest gather record here, so each call also
// makes it grow.
std::vector<uint8_t> recordOf(const std::shared_ptr<Gather>& g)
{
    auto b = std::make_shared<Buffer>(16);
    g->toBuffer(b);
    return bytesOf(b);
}

// The fixture built through the interfaces.
std::shared_ptr<Gather> fixtureGather()
{
    auto g = Gather::create(std::make_shared<DataStore>(), nullptr, 10.0f, 4.0f, 2);
    // The codes 4 and 0 given here are stored as types 6 and 1, the ones the fixture's bytes hold.
    g->headerIndexAdd("Trace", "Offset", 4);
    g->headerIndexAdd("Shot", "ShotID", 0);
    auto a = g->getTrace(0, true);
    a->m_timeShift = 0.5f;
    // Set before the samples are given, so that the working samples come out as -1 and 2 beside
    // the stored 1 and -2.
    a->m_polarity = -1;
    a->setSampleArray(floats({1, -2}));
    // Replaces the default row of 160 slots by one of two cells; the record writes the row at its
    // own length.
    a->m_headers = doubles({150.5, 7});
    // The flags are set in the opposite order to the fixture's bytes, as are the moveout marks
    // below. The record must order both by key, whatever order they came in.
    a->setFlag("PickModified", false);
    a->setFlag("Killed", true);
    a->setArray("TraceStretch", floats({0.25f, 0.75f}));
    auto b = g->getTrace(1, true);
    b->setSampleArray(floats({3, 4}));
    b->m_headers = doubles({-20, 8});
    g->m_moveoutMarks[4] = true;
    g->m_moveoutMarks[0] = true;
    return g;
}

// A gather of n traces with the given "Trace" header values.
std::shared_ptr<Gather> gatherWith(const std::string& column, const std::vector<double>& values)
{
    // The traces come from getTrace(i, true), which extends the list to the index asked for. The
    // one column added to a new gather takes slot 0.
    auto g = std::make_shared<Gather>();
    const int32_t h = g->headerIndexAdd("Trace", column, 6);
    for (size_t i = 0; i < values.size(); ++i) g->getTrace(static_cast<int32_t>(i), true)->setHeader(h, values[i]);
    return g;
}

// Reads one header from the traces in use, in list order, which makes the effect of a sort or an
// append visible as a plain list of values.
std::vector<double> column(const std::shared_ptr<Gather>& g, const std::string& table, const std::string& col)
{
    std::vector<double> out;
    const int32_t h = g->headerIndex(table, col);
    for (int32_t i = 0; i < g->traceCount(); ++i) out.push_back(g->getTrace(i, false)->getHeader(h));
    return out;
}

}  // namespace

// ============================================================================
// Records
// ============================================================================

TEST(GatherRecord, WrittenBytesMatchTheLayout)
{
    const auto expected = hexToBytes(kGatherHex);
    auto b = std::make_shared<Buffer>(16);
    fixtureGather()->toBuffer(b);
    const auto written = bytesOf(b);
    // Compared as hex text, so that a failure prints bytes that can be held against the fixture.
    EXPECT_EQ(Tarnwick::Test::bytesToHex(written.data(), written.size()),
              Tarnwick::Test::bytesToHex(expected.data(), expected.size()));
    // The buffer grew once, to the size of the record.
    EXPECT_EQ(b->length(), b->position());
}

// Checks the fields one by one before the round trip. A reader and a writer that shared the same
// mistake would still reproduce the bytes, but not these values.
TEST(GatherRecord, ReadBackHoldsEverythingAndWritesTheSameBytes)
{
    const auto bytes = hexToBytes(kGatherHex);
    auto buffer = bufferOf(bytes);
    auto g = std::make_shared<Gather>(buffer);
    ASSERT_TRUE(g->record_ok());
    // The reader must stop at the end of the record, with no byte left over.
    EXPECT_EQ(buffer->position(), bytes.size());
    ASSERT_EQ(g->traceCount(), 2);
    EXPECT_EQ(g->m_startTime, 10.0f);
    EXPECT_EQ(g->m_sampleInterval, 4.0f);
    EXPECT_EQ(g->m_samplesPerTrace, 2);
    ASSERT_EQ(g->m_dictionary->size(), 2);
    EXPECT_EQ(g->headerIndex("Shot", "ShotID"), 1);
    EXPECT_EQ(g->m_dictionary->m_entries[0]->m_valueType, 6);
    EXPECT_EQ(g->m_dictionary->m_entries[1]->m_valueType, 1);
    EXPECT_EQ((std::map<int32_t, bool>{{0, true}, {4, true}}), g->m_moveoutMarks);

    auto a = g->getTrace(0, false);
    EXPECT_EQ(a->m_timeShift, 0.5f);
    EXPECT_EQ(a->m_polarity, -1);
    EXPECT_EQ(cells(*a->m_samples), (std::vector<float>{1, -2}));
    EXPECT_EQ(cells(*a->m_workingSamples), (std::vector<float>{-1, 2}));
    EXPECT_EQ(a->getHeader(0), 150.5);
    EXPECT_EQ(a->getHeaderInt(1), 7);
    EXPECT_TRUE(a->getFlag("Killed", false));
    EXPECT_FALSE(a->getFlag("PickModified", true));
    ASSERT_TRUE(a->hasArray("TraceStretch"));
    EXPECT_EQ(cells(*a->m_arrays["TraceStretch"]), (std::vector<float>{0.25f, 0.75f}));
    auto b = g->getTrace(1, false);
    EXPECT_EQ(b->getHeader(0), -20.0);
    EXPECT_TRUE(b->m_flags.empty());

    EXPECT_EQ(recordOf(g), bytes);
    // A copy must write the same record as its source, with flags, arrays and marks included.
    EXPECT_EQ(recordOf(g->copy()), bytes);
}

TEST(GatherRecord, DictionaryEntryTakesItsPositionAsIndex)
{
    auto bytes = hexToBytes(kGatherHex);
    // Entry 0 says index 5, entry 1 says index 0.
    const size_t entry0 = 8 + 24 + 12 + 8 + 4;
    // From one index field to the next: 8 bytes of index and type, 13 for "Trace", 14 for "Offset"
    // and 4 for the next entry's magic. That is 39, so the two fields lie at 56 and 95.
    const size_t entry1 = entry0 + 12 + 13 + 14;
    bytes[entry0] = 5;
    // Confirms the computed offset before the byte is changed; a wrong offset would otherwise
    // damage some other field.
    ASSERT_EQ(bytes[entry1], 1);
    bytes[entry1] = 0;
    auto g = std::make_shared<Gather>(bufferOf(bytes));
    ASSERT_TRUE(g->record_ok());
    EXPECT_EQ(g->m_dictionary->m_entries[0]->m_index, 0);
    EXPECT_EQ(g->m_dictionary->m_entries[1]->m_index, 1);
    // Writing takes the index from the position as well, so the odd indexes that were read do not
    // come back out.
    EXPECT_EQ(recordOf(g), hexToBytes(kGatherHex));
}

// Cuts the record after each possible byte. A partly read gather must not survive: the traces,
// dictionary entries and marks read before the cut have to go, and the failure is reported once
// and not again by each nested record.
TEST(GatherRecord, EveryTruncationLeavesAnEmptyGatherAndOneReport)
{
    const auto bytes = hexToBytes(kGatherHex);
    for (size_t n = 1; n < bytes.size(); ++n) {
        SCOPED_TRACE(n);
        ErrorReporter::instance().resetCount();
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        auto buffer = std::make_shared<Buffer>(part.data(), part.size());
        // A read beyond the end would extend the buffer, so an unchanged length shows that the
        // reader checked before it read.
        const uint64_t length = buffer->length();
        auto g = std::make_shared<Gather>(buffer);
        EXPECT_FALSE(g->record_ok());
        EXPECT_EQ(g->traceCount(), 0);
        EXPECT_EQ(g->m_dictionary->size(), 0);
        EXPECT_TRUE(g->m_moveoutMarks.empty());
        EXPECT_EQ(ErrorReporter::instance().errorCount(), 1);
        EXPECT_EQ(buffer->length(), length) << "read past the end";
        // The record of an empty gather has 60 bytes: 8 of magic and version, 24 of options, 12 of
        // times and sample count, 8 for a dictionary without entries, and 4 each for the trace and
        // mark counts. This shows that the refused gather can still be written.
        EXPECT_EQ(recordOf(g).size(), 8u + 24 + 12 + 8 + 4 + 4);
    }
}

// Patches one field at a time in an otherwise good record. The outcome is the same for each: not
// ok, no traces and no dictionary entries. What differs is the report.
TEST(GatherRecord, BadHeadersAndCounts)
{
    struct Case {
        const char* what;
        size_t offset;
        std::vector<uint8_t> bytes;
        const char* message;  // nullptr: no report
    };
    // The position of the trace count, 129. The two dictionary entries take 39 and 38 bytes: 12
    // fixed bytes each, plus 13 and 14 for the first entry's names and 12 and 14 for the second's.
    const size_t traceCount = 8 + 24 + 12 + 8 + 39 + 38;
    // The position of trace 0's flag count, 289. After the trace count come 16 bytes of magic and
    // times, then three arrays with 36 fixed bytes each, whose data take 8, 8 and 16 bytes for two
    // floats, two floats and two doubles.
    const size_t flagCount = traceCount + 4 + 16 + 3 * 36 + 8 + 8 + 16;
    // A single byte is enough to spoil a magic or the version, since the bytes after it stay. E9
    // in place of E8 makes the version 1001, which is refused without a report. The huge counts
    // must be rejected before anything of that size is allocated, and 32768 samples is one more
    // than the limit.
    const std::vector<Case> cases = {
        {"gather magic", 0, {0x00}, "magic != 5436099"},
        {"other version", 4, {0xE9}, nullptr},
        {"options magic", 8, {0x00}, "Bad options record"},
        {"dictionary magic", 44, {0x00}, "magic != 643728"},
        {"entry magic", 52, {0x00}, "magic != 74092"},
        {"huge dictionary count", 48, {0xFF, 0xFF, 0xFF, 0x7F}, "Bad count"},
        {"huge trace count", traceCount, {0xFF, 0xFF, 0xFF, 0x7F}, "Bad count"},
        {"negative trace count", traceCount, {0xFF, 0xFF, 0xFF, 0xFF}, "Bad count"},
        {"trace magic", traceCount + 4, {0x00}, "magic != 123098"},
        {"huge flag count", flagCount, {0x00, 0x00, 0x00, 0x40}, "Bad count"},
        {"sample count past the end", traceCount + 4 + 16 + 4, {0x00, 0x00, 0x00, 0x01}, "Bad record length"},
        {"samples per trace past SEG-Y's limit", 40, {0x00, 0x80, 0x00, 0x00}, "Bad samples per trace"},
        {"negative samples per trace", 40, {0xFF, 0xFF, 0xFF, 0xFF}, "Bad samples per trace"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ErrorReporter::instance().resetCount();
        auto bytes = hexToBytes(kGatherHex);
        // Overwrites in place and leaves the length alone, so the failure comes from the patched
        // field and not from a short record.
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(c.offset));
        const Reports since;
        auto g = std::make_shared<Gather>(bufferOf(bytes));
        EXPECT_FALSE(g->record_ok());
        EXPECT_EQ(g->traceCount(), 0);
        EXPECT_EQ(g->m_dictionary->size(), 0);
        const auto reports = since.lines();
        if (c.message) {
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_NE(reports[0].find(std::string("MESSAGE ") + c.message), std::string::npos) << reports[0];
        } else {
            EXPECT_TRUE(reports.empty());
        }
    }
}

// 60 bytes that once asked every new trace for 2^30 samples (4 GiB).
TEST(GatherRecord, SamplesPerTraceStayWithinSegyLimit)
{
    auto bytes = hexToBytes("C3 F2 52 00 E8 03 00 00  7D D5 D7 01 E8 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                            "00 00 00 00  00 00 00 00 00 00 80 40  00 00 00 40  90 D2 09 00 00 00 00 00 "
                            "00 00 00 00  00 00 00 00");
    const Reports since;
    auto refused = std::make_shared<Gather>(bufferOf(bytes));
    EXPECT_FALSE(refused->record_ok());
    EXPECT_EQ(since.messages(), std::vector<std::string>{"Bad samples per trace"});
    // The refused count is not kept: new traces of this gather get the default of ten samples.
    EXPECT_EQ(refused->newTrace()->m_samples->length, 10u);

    bytes[40] = 0xFF;  // 32767, the largest count a SEG-Y header holds
    bytes[41] = 0x7F;
    bytes[43] = 0x00;
    auto largest = std::make_shared<Gather>(bufferOf(bytes));
    EXPECT_TRUE(largest->record_ok());
    EXPECT_EQ(largest->newTrace()->m_samples->length, 32767u);
    // The total is still one from the refused record, so reading the largest allowed count added
    // no report.
    EXPECT_EQ(since.messages().size(), 1u);
}

// Null buffers are reported, not followed. The gather comes out empty, the trace still gets its
// row of 160 header slots, and writing to null does nothing else. The three reports come in the
// order of the three calls.
TEST(GatherRecord, NullBuffers)
{
    const Reports since;
    EXPECT_EQ(std::make_shared<Gather>(std::shared_ptr<Buffer>())->traceCount(), 0);
    EXPECT_EQ(Trace(std::shared_ptr<Buffer>()).m_headers->length, 160u);
    Gather().toBuffer(nullptr);
    const auto reports = since.lines();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_NE(reports[0].find("MESSAGE 0"), std::string::npos);
    EXPECT_NE(reports[2].find("MESSAGE null"), std::string::npos);
}

TEST(GatherRecord, SparesAreNotWrittenAndCopiesKeepTheSampleSign)
{
    auto g = fixtureGather();
    g->getTrace(2, true);
    // The list still holds three traces. The record and the copy go by the count and so take two.
    g->m_traceCount = 2;  // trace 2 becomes a spare
    g->m_signedSamples = false;
    // Info entries are neither written nor copied: the record still equals the fixture and the
    // copy's map is empty. The sample sign flag is not in the record either, but the copy does
    // take it over.
    g->m_info["Name"] = "Name";
    EXPECT_EQ(recordOf(g), hexToBytes(kGatherHex));
    auto c = g->copy();
    EXPECT_FALSE(c->m_signedSamples);
    EXPECT_TRUE(c->m_info.empty());
    EXPECT_EQ(c->m_traceList.size(), 2u);
    // Deep: the copy's samples are its own.
    c->getTrace(0, false)->getSamples()->m_data[0] = 99;
    EXPECT_EQ(g->getTrace(0, false)->getSamples()->m_data[0], -1.0f);
    // Its arrays take new storage as any others do: a header row grown past
    // its end, new samples and working samples of another length.
    auto t = c->getTrace(1, false);
    // The row has two cells here, so the slot set next is 7, well past its end. The copy's row has
    // to move to larger storage with cell 0 kept, while the source's row keeps its length.
    const uint64_t headers = g->getTrace(1, false)->m_headers->length;
    t->setHeader(static_cast<int32_t>(headers) + 5, 3.0);
    EXPECT_EQ(t->getHeader(static_cast<int32_t>(headers) + 5), 3.0);
    EXPECT_EQ(t->getHeader(0), g->getTrace(1, false)->getHeader(0));
    const float values[] = {5, 6, 7};
    t->setSamples(3, values, true);
    EXPECT_EQ(cells(*t->m_samples), (std::vector<float>{5, 6, 7}));
    EXPECT_EQ(t->getSamples()->length, 3u);
    EXPECT_EQ(g->getTrace(1, false)->m_samples->length, 2u);
    EXPECT_EQ(g->getTrace(1, false)->m_headers->length, headers);
}

// ============================================================================
// Trace
// ============================================================================

TEST(Trace, HeaderSlotsGrowAndRound)
{
    // 50 header slots are asked for, but the row has at least 160.
    Trace t(10, 50, 0.0f, 4.0f);
    EXPECT_EQ(t.m_headers->length, 160u);
    EXPECT_EQ(t.getHeader(100), 0.0);
    // Reading past the end is allowed: it yields -9999, the value for unset, and lengthens the row
    // to the slot plus 20, here 520. Slots inside the original row start at 0 instead, so an
    // unwritten slot may read either way, depending on where it lies.
    EXPECT_EQ(t.getHeader(500), -9999.0);
    EXPECT_EQ(t.m_headers->length, 520u);
    t.setHeader(600, 1.0);
    EXPECT_EQ(t.m_headers->length, 620u);

    const Reports since;
    // A negative slot is an error and has a value of its own, -999999, unlike the -9999 of an
    // unset one. getHeaderIntOr returns the caller's default without a report, so the total below
    // is two: this read and the write.
    EXPECT_EQ(t.getHeader(-1), -999999.0);
    EXPECT_EQ(t.getHeaderIntOr(-1, 7), 7);
    t.setHeader(-1, 5.0);
    EXPECT_EQ(since.lines().size(), 2u);

    // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. A value too large for the
    // integer is held at its maximum, and NaN becomes -9999, the unset value.
    const std::vector<std::pair<double, int64_t>> rounding = {
        {2.5, 3}, {-2.5, -3}, {2.4999, 2}, {-0.4, 0}, {1e30, std::numeric_limits<int64_t>::max()},
        {std::nan(""), -9999}};
    for (const auto& [x, n] : rounding) {
        t.setHeader(0, x);
        EXPECT_EQ(t.getHeaderInt64(0), n) << x;
    }
    // 3e9 fits into 64 bits but not into 32, so the 32-bit read must stop at its own maximum
    // instead of wrapping to a negative number.
    t.setHeader(0, 3e9);
    EXPECT_EQ(t.getHeaderInt(0), std::numeric_limits<int32_t>::max());
}

// A polarity other than -1 counts as +1 and is stored back that way: 0 and 5 both end as 1. The
// sign goes into the working samples alone; m_samples keeps the values as given, so the polarity
// can be changed again later.
TEST(Trace, WorkingSamplesFollowThePolarity)
{
    for (const auto& [polarity, result, sign] : std::vector<std::tuple<int32_t, int32_t, float>>{
             {-1, -1, -1.0f}, {0, 1, 1.0f}, {5, 1, 1.0f}}) {
        Trace t(3, 0, 0.0f, 4.0f);
        t.m_polarity = polarity;
        const std::vector<float> v = {1, 2, -3};
        t.setSamples(3, v.data(), true);
        EXPECT_EQ(t.m_polarity, result);
        EXPECT_EQ(cells(*t.getSamples()), (std::vector<float>{sign * 1, sign * 2, sign * -3}));
        EXPECT_EQ(cells(*t.m_samples), v);
    }
    // The braces keep this a variable; with parentheses the line would declare a function. A trace
    // made from a null buffer still has ten samples to hand out.
    Trace empty(std::shared_ptr<Buffer>{});
    EXPECT_EQ(empty.getSamples()->length, 10u);
}

TEST(Trace, TakesGivenArraysAsTheyAre)
{
    auto samples = std::make_shared<Array_Float_1D>(3);
    samples->resize(3);
    const std::vector<float> v = {1, -2, 3};
    for (size_t k = 0; k < v.size(); ++k) samples->m_data[k] = v[k];
    auto headers = std::make_shared<Array_Double_1D>(4);
    // The constructor keeps the given arrays themselves and no copies, so whoever else holds them
    // shares their later changes.
    Trace t(samples, headers, 8.0f, 2.0f);
    EXPECT_EQ(t.m_samples, samples);
    EXPECT_EQ(t.m_headers, headers);
    // Working samples are not made in the constructor. The first getSamples makes them, as an
    // array apart from m_samples.
    EXPECT_EQ(t.m_workingSamples, nullptr);
    EXPECT_EQ(cells(*t.getSamples()), v);
    EXPECT_NE(t.getSamples(), samples);
    EXPECT_EQ(t.m_startTime, 8.0f);
    EXPECT_EQ(t.m_sampleInterval, 2.0f);
    // A short row grows when a later slot is set.
    t.setHeader(30, 1.0);
    EXPECT_EQ(t.getHeader(30), 1.0);

    // Null arrays are replaced by defaults, so the trace can be used as any other.
    Trace made(nullptr, nullptr, 0.0f, 4.0f);
    EXPECT_EQ(made.m_headers->length, 160u);
    EXPECT_EQ(made.getSamples()->length, made.m_samples->length);
}

TEST(Trace, FlagsAndArrays)
{
    Trace t(1000, 0, 0.0f, 4.0f);
    // Looking up a flag that is not there stores it with the default given. A later lookup with
    // another default then returns the first one.
    EXPECT_TRUE(t.getFlag("DeadTrace", true));
    EXPECT_EQ(t.m_flags.count("DeadTrace"), 1u);
    t.setArray("TraceStretch", std::make_shared<Array_Float_1D>(500));
    // Setting a null array leaves no entry, so hasArray can be trusted to mean that there is
    // something to read.
    t.setArray("Null", nullptr);
    EXPECT_FALSE(t.hasArray("Null"));
    // An array set with 500 cells comes back with the trace's 1000 samples, and a name not seen
    // before gets an array of that length. Callers may therefore index it by sample without a
    // check.
    EXPECT_EQ(t.array("TraceStretch")->length, 1000u);
    EXPECT_EQ(t.array("New")->length, 1000u);
}

// A trace's flags hold what a map of names holds, in its order (the order
// of the trace record's flags), whatever order the names come in: set,
// set again, looked up with a default, and read back from a record.
TEST(Trace, FlagsKeepTheNamesInMapOrder)
{
    // The names were picked for their order: capitals sort before small letters, so "B" comes
    // before "a", and a name comes before its own extension, "b" before "bb". Some names are set
    // twice or looked up after being set.
    const std::vector<std::vector<std::pair<std::string, int>>> cases = {
        // value 0 / 1: set; 2: getFlag with default false; 3: getFlag with default true
        {{"Killed", 1}, {"DeadTrace", 0}, {"ShotKilled", 1}, {"Killed", 0}, {"Show_KilledFlags", 2}},
        {{"b", 1}, {"B", 1}, {"", 0}, {"bb", 3}, {"a", 2}, {"b", 0}, {"Ab", 1}, {"A", 1}},
        {{"TraceKilled", 3}, {"StationKilled", 3}, {"TraceKilled", 1}, {"PickModified", 1}},
    };
    for (const auto& steps : cases) {
        Trace t(4, 0, 0.0f, 4.0f);
        std::map<std::string, bool> expected;
        for (const auto& [name, what] : steps) {
            if (what < 2) {
                t.setFlag(name, what == 1);
                expected[name] = what == 1;
            } else {
                // emplace leaves a name that is already there alone and returns its value, which
                // is the behaviour expected of getFlag with a default.
                EXPECT_EQ(t.getFlag(name, what == 3), expected.emplace(name, what == 3).first->second) << name;
            }
        }
        const std::vector<std::pair<std::string, bool>> held(t.m_flags.begin(), t.m_flags.end());
        EXPECT_EQ(held, (std::vector<std::pair<std::string, bool>>(expected.begin(), expected.end())));
        EXPECT_EQ(t.m_flags.size(), expected.size());
        auto b = std::make_shared<Buffer>(64);
        t.toBuffer(b);
        // Back to the start, so that the trace can be read from the buffer it was just written to.
        b->m_position = 0;
        Trace back(b);
        const std::vector<std::pair<std::string, bool>> read(back.m_flags.begin(), back.m_flags.end());
        EXPECT_EQ(read, held);
        // Taking the flags of a trace with fewer keeps the names it drops
        // for later additions, unseen: the flags then read as a new map's.
        Trace fewer(4, 0, 0.0f, 4.0f);
        fewer.setFlag("M", true);
        // The trace now holds "M" alone to the outside. The steps are then repeated on it, so that
        // a dropped name coming back has to take the new value and its proper place.
        t.m_flags = fewer.m_flags;
        EXPECT_TRUE(t.m_flags == fewer.m_flags);
        std::map<std::string, bool> again{{"M", true}};
        for (const auto& [name, what] : steps) {
            // The values are turned round from the first pass, 0 to true and 1 to false, so a
            // value left over from before would show.
            t.setFlag(name, what % 2 == 0);
            again[name] = what % 2 == 0;
        }
        const std::vector<std::pair<std::string, bool>> now(t.m_flags.begin(), t.m_flags.end());
        EXPECT_EQ(now, (std::vector<std::pair<std::string, bool>>(again.begin(), again.end())));
        EXPECT_EQ(t.m_flags.count("M"), 1u);
    }
}

// newTrace takes the next spare before it makes anything new, and it does not blank the spare: the
// 42 written earlier is still there. Code that needs an empty trace cannot rely on newTrace for
// it. The third call finds no spare left and makes a trace with the default ten samples, which
// brings the count to four.
TEST(Gather, NewTraceHandsOutSparesFirst)
{
    auto g = std::make_shared<Gather>();
    auto a = g->getTrace(2, true);
    a->setHeader(0, 42);
    g->m_traceCount = 1;
    EXPECT_EQ(g->newTrace(), g->m_traceList[1]);
    EXPECT_EQ(g->newTrace(), a);
    EXPECT_EQ(a->getHeader(0), 42.0);
    EXPECT_EQ(g->newTrace()->m_samples->length, 10u);
    EXPECT_EQ(g->traceCount(), 4);
}

// Past a block's worth of samples the new traces' arrays share blocks: each
// must still start zeroed, hold its own values, and outlive the gather.
TEST(Gather, NewTracesOfALargeGatherKeepTheirOwnSamples)
{
    constexpr int32_t kTraces = 1500;  // about 6 MB of samples
    std::vector<std::shared_ptr<Trace>> kept;
    {
        auto g = std::make_shared<Gather>();
        g->m_samplesPerTrace = 1000;
        // The second round reuses the traces of the first. Their samples were filled with numbers,
        // so the zero checks now test the blanking and not just new memory.
        for (int round = 0; round < 2; ++round) {
            g->recycleTraces();
            for (int32_t i = 0; i < kTraces; ++i) {
                auto t = g->newBlankTrace(false);
                ASSERT_EQ(t->m_samples->length, 1000u);
                // A maximum and a minimum of 0 together mean that each sample is 0.
                ASSERT_EQ(t->m_samples->max(), 0.0f) << round << " " << i;
                ASSERT_EQ(t->m_samples->min(), 0.0f) << round << " " << i;
                // The value depends on trace and round, and the working samples get its negative.
                // Two arrays that overlapped in a shared block would overwrite each other.
                std::fill(t->m_samples->m_data, t->m_samples->m_data + 1000, float(i + round));
                t->m_workingSamples = g->newSampleArray(false);
                ASSERT_EQ(t->m_workingSamples->length, 1000u);
                std::fill(t->m_workingSamples->m_data, t->m_workingSamples->m_data + 1000, -float(i + round));
            }
        }
        // Each fiftieth trace is kept while the gather goes out of scope with the others, so the
        // blocks must live as long as one array in them is held.
        for (int32_t i = 0; i < kTraces; i += 50) kept.push_back(g->getTrace(i, false));
    }
    for (size_t k = 0; k < kept.size(); ++k) {
        // The kept trace k had index 50 * k, and the last round added 1. The steps of 111 reach
        // from sample 0 to sample 999.
        const float v = float(50 * k + 1);
        for (int32_t s = 0; s < 1000; s += 111) {
            ASSERT_EQ(kept[k]->m_samples->m_data[s], v) << k;
            ASSERT_EQ(kept[k]->m_workingSamples->m_data[s], -v) << k;
        }
    }
}

// A count larger than the list is lowered to the list's size, written back and reported on
// standard output. getTrace(7, true) makes eight traces, so 10 becomes 8.
TEST(Gather, TraceCountIsRepaired)
{
    auto g = std::make_shared<Gather>();
    g->getTrace(7, true);
    g->m_traceCount = 10;
    testing::internal::CaptureStdout();
    EXPECT_EQ(g->traceCount(), 8);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Gather::traceCount() error  m_traceCount 10 "
                                                          "m_traceList.size() 8"),
              std::string::npos);
    EXPECT_EQ(g->m_traceCount, 8);
}

// A trace the gather does not hold is reported and thrown to the caller
// (in a job, to the launcher, which ends the run failed); the process goes on.
TEST(Gather, GetTraceOutOfRangeIsReportedAndThrown)
{
    auto g = std::make_shared<Gather>();
    g->getTrace(1, true);
    testing::internal::CaptureStdout();
    // With false the trace is not made. The message carries the index asked for and the trace
    // count, both 2 here, and the gather keeps its two traces.
    EXPECT_THROW(g->getTrace(2, false), InternalError);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("Gather::getTrace 2 2\n"), std::string::npos) << output;
    EXPECT_NE(output.find("MESSAGE: Bad index"), std::string::npos);
    EXPECT_EQ(g->traceCount(), 2);
}

// Eight threads ask for the same 2000 traces and add the same 50 headers at once. Growth must
// happen once per index and once per name, or two threads would end up with different objects for
// one trace.
TEST(Gather, ThreadsShareGetTrace)
{
    auto g = std::make_shared<Gather>();
    constexpr int kThreads = 8;
    constexpr int kTraces = 2000;
    // Sized before the threads start, and each thread writes to its own row, so the test needs no
    // lock of its own.
    std::vector<std::vector<Trace*>> seen(kThreads, std::vector<Trace*>(kTraces));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kTraces; ++i) {
                // Half the threads grow from the front, half read back.
                const int index = t % 2 ? kTraces - 1 - i : i;
                seen[t][index] = g->getTrace(index, true).get();
                g->headerIndexAdd("Trace", "H" + std::to_string(i % 50), 6);
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(g->traceCount(), kTraces);
    EXPECT_EQ(g->m_dictionary->size(), 50);
    std::set<Trace*> distinct;
    for (int i = 0; i < kTraces; ++i) {
        distinct.insert(seen[0][i]);
        // Thread 0 is the reference: the others must have received the same object for each index.
        // The set counted below shows that no object stands at two indexes.
        for (int t = 1; t < kThreads; ++t) ASSERT_EQ(seen[t][i], seen[0][i]) << i;
    }
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kTraces));
    // Two names added at the same moment must not get the same index or leave a gap.
    for (int32_t i = 0; i < g->m_dictionary->size(); ++i) EXPECT_EQ(g->m_dictionary->m_entries[i]->m_index, i);
}

// ============================================================================
// Dictionary
// ============================================================================

TEST(GatherDictionary, EntriesAndNames)
{
    GatherDictionary d;
    // The call returns the type under which the entry is stored, and code 4 is stored as 6. The
    // second call names an entry that exists, so its type 6 stands and the new code 1 is ignored.
    EXPECT_EQ(d.addEntryType("Trace", "Offset", 4), 6);
    EXPECT_EQ(d.addEntryType("Trace", "Offset", 1), 6);
    // Codes 0, 1 and 2 all become type 1, and 3 stays 3. The others tried here, -1 included,
    // become 6.
    const std::vector<std::pair<int32_t, int32_t>> mapping = {{0, 1}, {1, 1}, {2, 1}, {3, 3}, {4, 6}, {7, 6}, {-1, 6}};
    for (const auto& [code, type] : mapping)
        EXPECT_EQ(d.addEntryType("Temp", "T" + std::to_string(code), code), type) << code;
    d.addEntry("Shot", "ShotID", 1);
    d.addEntry("Trace", "Pick_User", 6);
    d.addEntry("Trace", "Azimuth", 6);
    d.addEntry("Trace", "Pick", 6);
    d.addEntry("Station", "Pick_X", 6);
    d.addEntry("Trace", "offset", 6);  // names compare byte for byte
    EXPECT_EQ(d.index("Trace", "Offset"), 0);
    EXPECT_EQ(d.index("Trace", "offset"), d.size() - 1);
    // A missing name gives -9999 and not -1, so callers have to test for a negative index and not
    // for one certain value.
    EXPECT_EQ(d.index("Trace", "Missing"), -9999);
    // Columns come sorted by their bytes, which puts "offset" after the capitals. Tables come in
    // the order of their first entry instead.
    EXPECT_EQ(d.columnNames("Trace"), (std::vector<std::string>{"Azimuth", "Offset", "Pick", "Pick_User", "offset"}));
    EXPECT_EQ(d.tableNames(), (std::vector<std::string>{"Trace", "Temp", "Shot", "Station"}));
    // Neither "Pick" itself, without the underscore, nor the Pick_X of another table counts as a
    // pick column.
    EXPECT_EQ(d.pickColumns(), (std::vector<std::string>{"Pick_User"}));
    EXPECT_EQ(d.entriesOfTable("Shot").size(), 1u);

    auto copy = d.copy();
    EXPECT_TRUE(d.equals(copy));
    // equals goes by the entries' names: a changed value type does not make the dictionaries
    // differ, but an added entry does.
    copy->m_entries[0]->m_valueType = 1;
    EXPECT_TRUE(d.equals(copy));
    EXPECT_FALSE(d.equals(nullptr));
    copy->addEntry("Trace", "More", 6);
    EXPECT_FALSE(d.equals(copy));
}

// ============================================================================
// Headers and tables
// ============================================================================

TEST(GatherHeaders, TraceTableAndLinkBack)
{
    // Without traces the table has no columns at all, so callers cannot count on finding one.
    EXPECT_EQ(std::make_shared<Gather>()->header_trace_table(false, false)->column_count(), 0);

    auto g = std::make_shared<Gather>();
    const int32_t offset = g->headerIndexAdd("Trace", "Offset", 6);
    const int32_t counter = g->headerIndexAdd("Trace", "Counter", 3);
    const int32_t pick = g->headerIndexAdd("Trace", "Pick_User", 6);
    g->headerIndexAdd("Trace", "MarineDX", 6);
    g->headerIndexAdd("Shot", "ShotID", 1);
    for (int32_t i = 0; i < 3; ++i) {
        auto t = g->getTrace(i, true);
        t->setHeader(offset, 100.5 * i);
        // The column has type 3 and is read back as an integer: the third trace holds 12.6, which
        // the table gives as 13.
        t->setHeader(counter, 10.6 + i);
        t->setHeader(pick, 7.25);
    }
    auto table = g->header_trace_table(false, false);
    EXPECT_EQ(table->m_name, "Trace");
    EXPECT_EQ(table->row_count(), 3);
    EXPECT_EQ(table->column_names(), (std::vector<std::string>{"Counter", "MarineDX", "Offset", "Pick_User"}));
    EXPECT_EQ(table->column_name(0), "Counter");
    EXPECT_EQ(table->column_type(0), 3);
    EXPECT_EQ(table->getInt64(2, 0), 13);
    EXPECT_EQ(table->getDouble(1, table->column_index("Offset", -1)), 100.5);
    // Building the table also writes to the gather: each trace gets the number of its row under
    // this Temp header, so that rows can be matched to traces afterwards.
    EXPECT_EQ(column(g, "Temp", "TableGatherConn"), (std::vector<double>{0, 1, 2}));

    // With the first argument set, Offset is left out, while the other three columns stay.
    auto keys = g->header_trace_table(true, false);
    EXPECT_EQ(keys->column_names(), (std::vector<std::string>{"Counter", "MarineDX", "Pick_User"}));

    // Rows name their traces through the link column.
    table->column_add("TableGatherConn", 1);
    // The rows point to traces 2, 0 and 5. The values -1 and -2 therefore go to traces 2 and 0,
    // row 2 is passed over because there is no trace 5, and trace 1, which no row names, keeps its
    // 100.5.
    table->putInt32(0, table->column_index("TableGatherConn", -1), 2);
    table->putInt32(1, table->column_index("TableGatherConn", -1), 0);
    table->putInt32(2, table->column_index("TableGatherConn", -1), 5);
    const int32_t offCol = table->column_index("Offset", -1);
    table->putDouble(0, offCol, -1);
    table->putDouble(1, offCol, -2);
    table->putDouble(2, offCol, -3);
    g->header_column_from_table("Trace", "Offset", table);
    EXPECT_EQ(column(g, "Trace", "Offset"), (std::vector<double>{-2, 100.5, -1}));
}

// The table has one row per ID. Where traces of one shot disagree, the first gives the value: shot
// 7 has Easting 100, not 101. Station has an Easting here but no ID column, so its table is empty.
TEST(GatherHeaders, IdTables)
{
    auto g = std::make_shared<Gather>();
    const int32_t id = g->headerIndexAdd("Shot", "ShotID", 1);
    const int32_t east = g->headerIndexAdd("Shot", "Easting", 6);
    g->headerIndexAdd("Station", "Easting", 6);
    const std::vector<std::pair<double, double>> traces = {{7, 100}, {7, 101}, {9, 55.5}};
    for (size_t i = 0; i < traces.size(); ++i) {
        auto t = g->getTrace(static_cast<int32_t>(i), true);
        t->setHeader(id, traces[i].first);
        t->setHeader(east, traces[i].second);
    }
    auto shots = g->header_id_table("Shot");
    ASSERT_EQ(shots->row_count(), 2);
    const int32_t idCol = shots->column_index("ShotID", -1);
    EXPECT_EQ(shots->column_type(idCol), 1);
    EXPECT_EQ(shots->getInt64(0, idCol), 7);
    EXPECT_EQ(shots->getDouble(0, shots->column_index("Easting", -1)), 100.0);
    EXPECT_EQ(shots->getInt64(1, idCol), 9);
    auto stations = g->header_id_table("Station");
    EXPECT_EQ(stations->row_count(), 0);
    EXPECT_EQ(stations->column_count(), 0);
}

// The view table lists the headers of a single trace, one row each with table, column and value as
// text. Its values are shown as whole numbers, 512345.67 as 512346, so it is meant for reading and
// loses precision.
TEST(GatherHeaders, ViewSeismicAndLookups)
{
    auto g = std::make_shared<Gather>();
    const int32_t east = g->headerIndexAdd("Shot", "Easting", 6);
    g->headerIndexAdd("Trace", "Offset", 6);
    auto t = g->getTrace(0, true);
    t->setHeader(east, 512345.67);
    t->setSampleArray(floats({1, 2, 3}));
    g->getTrace(1, true)->setSampleArray(floats({4, 5}));

    // A trace index that does not exist gives a table without columns.
    EXPECT_EQ(g->header_view_table(-1)->column_count(), 0);
    auto view = g->header_view_table(0);
    ASSERT_EQ(view->row_count(), 2);
    EXPECT_EQ(view->getString(0, 0), "Shot");
    EXPECT_EQ(view->getString(0, 1), "Easting");
    EXPECT_EQ(view->getString(0, 2), "512346");
    EXPECT_EQ(view->getString(1, 2), "0");

    const Reports since;
    auto seismic = g->seismic_table();
    EXPECT_EQ(seismic->column_names(), (std::vector<std::string>{"Trace 1", "Trace 2"}));
    ASSERT_EQ(seismic->row_count(), 3);
    EXPECT_EQ(seismic->getDouble(2, 0), 3.0);
    // Columns are traces and rows are samples. The second trace has two samples, so its third row
    // reads 0 and the missing sample is reported.
    EXPECT_EQ(seismic->getDouble(1, 1), 5.0);
    EXPECT_EQ(seismic->getDouble(2, 1), 0.0);  // the short trace reports its bounds
    EXPECT_EQ(since.lines().size(), 1u);

    EXPECT_EQ(g->getHeader(0, "Shot", "Easting"), 512345.67);
    EXPECT_EQ(g->getHeaderInt64(0, "Shot", "Easting"), 512346);
    const Reports lookups;
    // The lookups by name tell a missing header from a bad trace index in their reports, but both
    // return -9999. The last check shows that none of them adds the header that was asked for.
    EXPECT_EQ(g->getHeader(0, "Shot", "Missing"), -9999.0);
    EXPECT_EQ(g->getHeader(2, "Shot", "Easting"), -9999.0);
    EXPECT_EQ(g->getHeaderInt64(0, "Shot", "Missing"), -9999);
    const auto reports = lookups.lines();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_NE(reports[0].find("MESSAGE Bad header"), std::string::npos);
    EXPECT_NE(reports[1].find("MESSAGE bad index"), std::string::npos);
    EXPECT_NE(reports[2].find("MESSAGE Bad header Shot Missing"), std::string::npos);
    EXPECT_FALSE(g->headerExists("Shot", "Missing"));
}

TEST(GatherHeaders, Utilities)
{
    auto g = gatherWith("Offset", {-1500, -1000, 0, 1000, 1000.5});
    // The fallback of 7 is returned when there are no traces to look at. On the gather with traces
    // the true maximum is used.
    EXPECT_EQ(std::make_shared<Gather>()->headerMaximum("Trace", "Offset", 7.0), 7.0);
    EXPECT_EQ(g->headerMaximum("Trace", "Offset", 7.0), 1000.5);
    double lo = 1;
    double hi = 1;
    EXPECT_TRUE(g->headerMinMax("Trace", "Offset", lo, hi));
    EXPECT_EQ(lo, -1500.0);
    EXPECT_EQ(hi, 1000.5);
    // For a missing header both outputs are overwritten, here with 0, so values from an earlier
    // call do not survive a failed one.
    EXPECT_FALSE(g->headerMinMax("Trace", "Missing", lo, hi));
    EXPECT_EQ(lo, 0.0);

    testing::internal::CaptureStdout();
    // Values outside the range are replaced by 0, not by the nearer limit. -1500 and 1000.5 are
    // outside, while -1000 and 1000 count as inside, so two values change. The result tells
    // whether anything did, and the last argument asks for the printed count.
    EXPECT_TRUE(g->header_clip("Trace", "Offset", -1000, 1000, 0, true));
    EXPECT_NE(testing::internal::GetCapturedStdout().find(" num 2"), std::string::npos);
    EXPECT_EQ(column(g, "Trace", "Offset"), (std::vector<double>{0, -1000, 0, 1000, 0}));
    // The zeros written by the first call are in range, so a second one has nothing to do and
    // returns false.
    EXPECT_FALSE(g->header_clip("Trace", "Offset", -1000, 1000, 0, false));

    // Both setters add the header when the gather lacks it. The sequence is start plus step times
    // index: 100 + 2 * 4 = 108 for the last trace.
    g->headerSetSequence("Trace", "Seq", 100, 2);
    EXPECT_EQ(column(g, "Trace", "Seq"), (std::vector<double>{100, 102, 104, 106, 108}));
    g->headerSet("Trace", "Const", 2.5);
    EXPECT_EQ(column(g, "Trace", "Const"), (std::vector<double>(5, 2.5)));

    auto r = gatherWith("Channel", {4.6, 7.4, 7.5, 5});
    // The values are rounded before the comparison: 4.6 becomes 5 and is taken, 7.4 becomes 7 and
    // is taken, 7.5 becomes 8 and is not.
    EXPECT_EQ(r->traceIndicesInRange("Trace", "Channel", 5, 7), (std::vector<int32_t>{0, 1, 3}));

    auto w = gatherWith("Group", {1, 2, 1});
    const int32_t v = w->headerIndexAdd("Trace", "Value", 6);
    for (int32_t i = 0; i < 3; ++i) w->getTrace(i, false)->setHeader(v, 10.0 * (i + 1));
    // Group 1 holds the first and third traces, with the values 10 and 30; the 20 of group 2 is
    // passed over.
    EXPECT_TRUE(w->headerMinMaxWhere("Trace", "Group", 1, "Trace", "Value", lo, hi));
    EXPECT_EQ(lo, 10.0);
    EXPECT_EQ(hi, 30.0);
    // A group without traces still returns true, because the headers exist, and sets both limits
    // to 0. Callers cannot tell an empty group by the result alone.
    EXPECT_TRUE(w->headerMinMaxWhere("Trace", "Group", 5, "Trace", "Value", lo, hi));
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(hi, 0.0);

    // The question adds a missing IsMarineTrace header and fills it with 0, so this call changes
    // the dictionary.
    EXPECT_FALSE(w->hasMarineOffsets());
    EXPECT_EQ(column(w, "Trace", "IsMarineTrace"), (std::vector<double>{0, 0, 0}));
}

// ============================================================================
// Assembly
// ============================================================================

TEST(GatherAssembly, AppendOntoEmptyCopiesDeeply)
{
    // The source has flags, an array and a reversed trace, which shows what append takes along:
    // time shift, headers and signed working samples are copied, but the flags are not. The empty
    // gather also takes over the samples per trace and an equal dictionary of its own.
    auto source = fixtureGather();
    auto g = std::make_shared<Gather>();
    g->append(source);
    ASSERT_EQ(g->traceCount(), 2);
    EXPECT_TRUE(g->m_dictionary->equals(source->m_dictionary));
    EXPECT_NE(g->m_dictionary, source->m_dictionary);
    EXPECT_EQ(g->m_samplesPerTrace, 2);
    auto t = g->getTrace(0, false);
    EXPECT_EQ(t->m_timeShift, 0.5f);
    EXPECT_EQ(cells(*t->getSamples()), (std::vector<float>{-1, 2}));
    EXPECT_TRUE(t->m_flags.empty());
    // Writes to the appended trace and then looks at the source, to show that neither samples nor
    // headers are shared.
    t->getSamples()->m_data[0] = 50;
    t->setHeader(0, 1);
    EXPECT_EQ(source->getTrace(0, false)->getSamples()->m_data[0], -1.0f);
    EXPECT_EQ(source->getTrace(0, false)->getHeader(0), 150.5);
}

// The same header may have different slots in two gathers: Offset is slot 1 in g and slot 0 in
// other. Values must move by name; copied by slot, the 250 would land in Counter.
TEST(GatherAssembly, AppendRemapsByNameAndStartsMissingSlotsFresh)
{
    auto g = std::make_shared<Gather>();
    const int32_t counter = g->headerIndexAdd("Trace", "Counter", 3);
    const int32_t offset = g->headerIndexAdd("Trace", "Offset", 6);
    g->getTrace(0, true)->setHeader(counter, 11);

    auto other = std::make_shared<Gather>();
    const int32_t otherOffset = other->headerIndexAdd("Trace", "Offset", 6);
    const int32_t otherAzimuth = other->headerIndexAdd("Trace", "Azimuth", 6);
    auto o = other->getTrace(0, true);
    o->setHeader(otherOffset, 250);
    o->setHeader(otherAzimuth, 1.5);

    g->append(other);
    ASSERT_EQ(g->traceCount(), 2);
    EXPECT_EQ(g->m_dictionary->columnNames("Trace"), (std::vector<std::string>{"Azimuth", "Counter", "Offset"}));
    auto t = g->getTrace(1, false);
    EXPECT_EQ(t->getHeader(offset), 250.0);
    EXPECT_EQ(t->getHeader(g->headerIndex("Trace", "Azimuth")), 1.5);
    // The appended trace has no Counter to bring along, so its slot reads as unset. The trace that
    // was there before keeps its 11.
    EXPECT_EQ(t->getHeader(counter), -9999.0);
    EXPECT_EQ(g->getTrace(0, false)->getHeader(counter), 11.0);
}

// append takes the spare behind the traces in use instead of making a trace. Since newTrace does
// not blank spares, append itself must clear what the old use left: time shift, flags and arrays.
TEST(GatherAssembly, AppendIntoSparesKeepsNothingOfThem)
{
    auto g = std::make_shared<Gather>();
    auto spare = g->getTrace(1, true);
    spare->m_timeShift = 30;
    spare->setFlag("Killed", true);
    spare->setArray("TraceStretch", floats({1, 2}));
    g->m_traceCount = 1;

    auto other = std::make_shared<Gather>();
    other->getTrace(0, true)->m_timeShift = 4;
    g->append(other);
    ASSERT_EQ(g->traceCount(), 2);
    ASSERT_EQ(g->getTrace(1, false), spare);
    EXPECT_EQ(spare->m_timeShift, 4.0f);
    EXPECT_TRUE(spare->m_flags.empty());
    EXPECT_TRUE(spare->m_arrays.empty());
}

TEST(GatherAssembly, AddTraceMarksAndInfo)
{
    auto g = std::make_shared<Gather>();
    g->getTrace(2, true);
    // One trace in use and two spares. A null trace is ignored. The new one goes to the end of the
    // list, behind the spares, which brings them into use and makes the count four.
    g->m_traceCount = 1;
    g->addTrace(nullptr);
    EXPECT_EQ(g->traceCount(), 1);
    g->addTrace(std::make_shared<Trace>(4, 0, 0.0f, 4.0f));
    EXPECT_EQ(g->traceCount(), 4);

    g->m_moveoutMarks = {{0, false}, {7, true}, {8, true}};
    auto target = std::make_shared<Gather>();
    // What counts is that a mark is present, not its value: mark 0 is held as false and arrives as
    // true. Mark 8 is not carried over.
    g->copyMoveoutMarks(target);
    EXPECT_EQ((std::map<int32_t, bool>{{0, true}, {7, true}}), target->m_moveoutMarks);

    g->setInfo("");
    g->setInfo("Stacked");
    EXPECT_TRUE(g->hasInfo("Stacked"));
    EXPECT_EQ(g->m_info.size(), 1u);
}

// ============================================================================
// Sorting
// ============================================================================

TEST(GatherSort, OrdersByOneOrTwoHeaders)
{
    struct Case {
        const char* what;
        std::vector<double> values;
        bool integer;
        bool ascending;
        std::vector<double> sorted;
    };
    const double nan = std::nan("");
    // The integer case sorts by the rounded keys 2, 3 and 1, but the headers keep their fractions.
    // NaN goes to the end in both directions; it does not move to the front when the order is
    // turned round.
    const std::vector<Case> cases = {
        {"ascending", {300, -100, 200}, false, true, {-100, 200, 300}},
        {"descending", {300, -100, 200}, false, false, {300, 200, -100}},
        {"integers descending", {2.4, 2.6, 1}, true, false, {2.6, 2.4, 1}},
        {"not-a-number last", {nan, 3, nan, 1, 2}, false, true, {1, 2, 3, nan, nan}},
        {"not-a-number last descending", {nan, 3, 1, nan}, false, false, {3, 1, nan, nan}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto g = gatherWith("Offset", c.values);
        if (c.integer)
            g->sortHeader_Int64("Trace", "Offset", c.ascending);
        else
            g->sortHeader("Trace", "Offset", c.ascending);
        const auto got = column(g, "Trace", "Offset");
        ASSERT_EQ(got.size(), c.sorted.size());
        for (size_t i = 0; i < got.size(); ++i) {
            // NaN is unequal to itself, so it has to be checked apart from the other values.
            if (std::isnan(c.sorted[i]))
                EXPECT_TRUE(std::isnan(got[i])) << i;
            else
                EXPECT_EQ(got[i], c.sorted[i]) << i;
        }
    }
}

TEST(GatherSort, KeysAlreadyInOrderAndOneOutOfPlace)
{
    // Keys already rising keep the list and still set the sort keys; one
    // key out of place anywhere, or a tie, is sorted.
    struct Case {
        const char* what;
        std::vector<double> values;
        bool ascending;
        std::vector<double> sorted;
    };
    const std::vector<Case> cases = {
        {"rising", {1, 2, 3, 4, 5}, true, {1, 2, 3, 4, 5}},
        {"falling, descending", {5, 4, 3, 2, 1}, false, {5, 4, 3, 2, 1}},
        {"last out of place", {1, 2, 3, 4, 0}, true, {0, 1, 2, 3, 4}},
        {"first out of place", {9, 2, 3, 4, 5}, true, {2, 3, 4, 5, 9}},
        {"rounded keys out of place", {1, 3.6, 3.4, 5}, true, {1, 3.4, 3.6, 5}},
        {"rising, descending", {1, 2, 3}, false, {3, 2, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto g = gatherWith("Offset", c.values);
        // The list of pointers, not of values, so that an order left alone can be told from one
        // rebuilt with equal keys.
        const auto before = g->m_traceList;
        g->sortHeader_Int64("Trace", "Offset", c.ascending);
        const auto got = column(g, "Trace", "Offset");
        std::vector<int64_t> keys;
        // A sort by one header leaves its rounded key in element 1 of m_sortInt64. It must be
        // there even when the list was already in order and nothing had to move.
        for (int32_t i = 0; i < g->traceCount(); ++i) keys.push_back(g->getTrace(i, false)->m_sortInt64[1]);
        std::vector<int64_t> rounded;
        for (double v : got) rounded.push_back(Trace::nearestInt64(v));
        EXPECT_EQ(keys, rounded);
        if (c.values == c.sorted) {
            EXPECT_EQ(g->m_traceList, before);
        } else {
            EXPECT_EQ(rounded.front(), Trace::nearestInt64(c.sorted.front()));
            // The keys are compared and not the headers, because values that round alike may stand
            // in either order.
            EXPECT_TRUE(std::is_sorted(rounded.begin(), rounded.end(),
                                       [&](int64_t a, int64_t b) { return c.ascending ? a < b : a > b; }));
        }
    }
}

TEST(GatherSort, LargeGatherWithManyNotANumbers)
{
    // An order that is not a strict weak one lets introsort run off the array.
    std::vector<double> values;
    // Each third value is a number, from i = 0 on, which makes 1667 numbers among 5000 values; the
    // rest are NaN. The numbers are scattered and partly repeated.
    for (int i = 0; i < 5000; ++i) values.push_back(i % 3 ? std::nan("") : static_cast<double>((i * 7919) % 1000));
    auto g = gatherWith("Offset", values);
    g->sortHeader("Trace", "Offset", true);
    const auto got = column(g, "Trace", "Offset");
    const auto firstNan = std::find_if(got.begin(), got.end(), [](double v) { return std::isnan(v); });
    EXPECT_TRUE(std::is_sorted(got.begin(), firstNan));
    EXPECT_TRUE(std::all_of(firstNan, got.end(), [](double v) { return std::isnan(v); }));
    EXPECT_EQ(firstNan - got.begin(), 1667);
}

TEST(GatherSort, TwoHeadersSparesAndMissingHeaders)
{
    auto g = gatherWith("Channel", {2, 1});
    // With the same header given twice the call leaves the order as it is, and it takes sortHeader
    // to sort by one header.
    g->sortTwoHeaders("Trace", "Channel", "Trace", "Channel", true);
    EXPECT_EQ(column(g, "Trace", "Channel"), (std::vector<double>{2, 1}));
    g->sortHeader("Trace", "Channel", true);
    EXPECT_EQ(column(g, "Trace", "Channel"), (std::vector<double>{1, 2}));

    auto p = gatherWith("Channel", {3, 1, 2, 1, 9, 9});
    const int32_t point = p->headerIndexAdd("Shot", "PointNumber", 1);
    // The spares hold point 0, which would come first if they were sorted along. The four traces
    // in use order by point, then channel: (4, 1), (4, 2), (5, 1), (5, 3).
    const std::vector<double> points = {5, 5, 4, 4, 0, 0};
    for (int32_t i = 0; i < 6; ++i) p->getTrace(i, false)->setHeader(point, points[static_cast<size_t>(i)]);
    const auto spare4 = p->m_traceList[4];
    const auto spare5 = p->m_traceList[5];
    p->m_traceCount = 4;
    p->sortTwoHeaders_Int64("Shot", "PointNumber", "Trace", "Channel", true);
    EXPECT_EQ(column(p, "Trace", "Channel"), (std::vector<double>{1, 2, 1, 3}));
    EXPECT_EQ(column(p, "Shot", "PointNumber"), (std::vector<double>{4, 4, 5, 5}));
    EXPECT_EQ(p->m_traceList[4], spare4);
    EXPECT_EQ(p->m_traceList[5], spare5);

    const auto order = p->m_traceList;
    // If either header is missing, the list stays as it was, even though Channel alone could be
    // sorted by. Nor does the attempt add the missing header.
    p->sortHeader("Trace", "Missing", true);
    p->sortTwoHeaders("Trace", "Channel", "Trace", "Missing", true);
    EXPECT_EQ(p->m_traceList, order);
    EXPECT_FALSE(p->headerExists("Trace", "Missing"));
}

// ============================================================================
// Cursor
// ============================================================================

TEST(GatherCursor, NearestDisplayedTrace)
{
    auto g = std::make_shared<Gather>();
    const int32_t counter = g->headerIndexAdd("Trace", "Counter", 3);
    const int32_t shot = g->headerIndexAdd("Shot", "ShotID", 1);
    const int32_t inl = g->headerIndexAdd("Trace", "Inline", 1);
    const int32_t east = g->headerIndexAdd("Shot", "Easting", 6);
    for (int32_t i = 0; i < 4; ++i) {
        auto t = g->getTrace(i, true);
        t->setHeader(counter, 100 + i);
        t->setHeader(shot, 7);
        t->setHeader(inl, 12.5);
        t->setHeader(east, 1000.25);
        t->m_displayPosition = i;
    }
    // No trace is marked as displayed yet, so the search finds nothing, returns false and sets the
    // cursor to -9999 instead of leaving an old position in it.
    EXPECT_FALSE(g->cursorInfo(2.0));
    EXPECT_EQ(g->m_cursor.m_traceIndex, -9999);
    EXPECT_EQ(g->m_cursor.m_counter, -9999);

    for (int32_t i = 1; i < 4; ++i) g->getTrace(i, false)->m_displayed = true;
    // 2.5 is as far from trace 2 as from trace 3, and the first of them wins.
    ASSERT_TRUE(g->cursorInfo(2.5));
    EXPECT_EQ(g->m_cursor.m_traceIndex, 2);
    EXPECT_EQ(g->m_cursor.m_counter, 102);
    EXPECT_EQ(g->m_cursor.m_shotID, 7);
    // A field whose header the gather lacks reads -9999, and the cursor does not add that header.
    EXPECT_EQ(g->m_cursor.m_connectionID, -9999);
    EXPECT_FALSE(g->headerExists("Trace", "ConnectionID"));

    // Far to the left the nearest trace would be 0, but it is not displayed, so trace 1 is found.
    // The result goes to a cursor of its own, where the inline of 12.5 is rounded to 13 and the
    // easting keeps its fraction.
    ASSERT_TRUE(g->cursorInfoStack(-5));
    EXPECT_EQ(g->m_stackCursor.m_traceIndex, 1);
    EXPECT_EQ(g->m_stackCursor.m_inline, 13);
    EXPECT_EQ(g->m_stackCursor.m_shotEasting, 1000.25);
    EXPECT_EQ(g->m_stackCursor.m_cmpX, -9999.0);
}

// Sample i lies at 100 + 2 * i, so 103 is halfway between samples 1 and 2, which hold 10 and 20;
// reversed, that is -15. The interpolator keeps the times it was made with. After a shift of 4 and
// a reset, the same point lies at 107.
TEST(TraceInterpolator, FollowsTheWorkingSamplesAndTimesUntilReset)
{
    Trace t(6, 0, 100.0f, 2.0f);
    const float samples[6] = {0, 10, 20, 30, 40, 50};
    t.setSamples(6, samples, false);
    t.m_polarity = -1;
    t.prepareSamples();
    auto first = t.interpolator();
    EXPECT_EQ(first, t.interpolator());       // made once
    EXPECT_FLOAT_EQ(first->value(103.0f), -15.0f);  // polarity applied, x = start + i * dt

    t.m_timeShift = 4.0f;  // not seen until the reset
    EXPECT_FLOAT_EQ(t.interpolator()->value(103.0f), -15.0f);
    t.resetInterpolator();
    EXPECT_NE(first, t.interpolator());
    EXPECT_FLOAT_EQ(t.interpolator()->value(107.0f), -15.0f);
}

// A kill header counts when its nearest integer is not 0: 2 and -1 kill, 0.4 does not, and a
// missing header does not. "Killed" is set when one of the three is. "Show_KilledFlags" turns
// false when a trace is killed by a kind that is hidden.
TEST(GatherKills, KillFlagsFromTheThreeKillHeaders)
{
    struct Case {
        const char* what;
        // Kill header values of (Shot, Station, Trace); NAN: the gather lacks it.
        double shot, station, trace;
        bool shotKilled, stationKilled, traceKilled;
        // "Show_KilledFlags" with the station kills hidden, and with all shown.
        bool showHidingStations;
    };
    for (const Case& c : std::vector<Case>{
             {"station killed", 0, 1, 0, false, true, false, false},
             {"no kill headers", NAN, NAN, NAN, false, false, false, true},
             {"shot killed, shown", 2, 0, 0, true, false, false, true},
             {"trace kill rounds to 0", NAN, NAN, 0.4, false, false, false, true},
             {"trace killed", NAN, NAN, -1, false, false, true, true},
         }) {
        auto g = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 2);
        g->newTrace();
        const double values[] = {c.shot, c.station, c.trace};
        const char* tables[] = {"Shot", "Station", "Trace"};
        for (int k = 0; k < 3; ++k)
            if (!std::isnan(values[k])) g->getTrace(0, false)->setHeader(g->headerIndexAdd(tables[k], "Killed", 1), values[k]);
        // The arguments stand for shot, station and trace kills in that order; here the station
        // kills are hidden.
        g->updateKilledFlags(true, false, true);
        auto t = g->getTrace(0, false);
        EXPECT_EQ(t->getFlag("ShotKilled", true), c.shotKilled) << c.what;
        EXPECT_EQ(t->getFlag("StationKilled", true), c.stationKilled) << c.what;
        EXPECT_EQ(t->getFlag("TraceKilled", true), c.traceKilled) << c.what;
        EXPECT_EQ(t->getFlag("Killed", false), c.shotKilled || c.stationKilled || c.traceKilled) << c.what;
        // The default passed is the opposite of what is expected, so a flag that was not set at
        // all fails the check.
        EXPECT_EQ(t->getFlag("Show_KilledFlags", !c.showHidingStations), c.showHidingStations) << c.what;
        g->updateKilledFlags(true, true, true);
        EXPECT_TRUE(t->getFlag("Show_KilledFlags", false)) << c.what;
    }

    // A kill header that a trace never wrote reads -9999 there: killed.
    auto g = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 2);
    g->newTrace();
    g->headerIndexAdd("Temp", "Filler", 6);
    // Together with Filler this puts the kill header at slot 201, past the 160 slots the trace was
    // made with. Inside the row it would read 0 and the trace would not count as killed.
    for (int k = 0; k < 200; ++k) g->headerIndexAdd("Temp", "F" + std::to_string(k), 6);
    g->headerIndexAdd("Shot", "Killed", 1);
    g->computeKilledFlags();
    EXPECT_TRUE(g->getTrace(0, false)->getFlag("ShotKilled", false));
}

TEST(GatherKills, TraceAmplitudesAndEndTime)
{
    auto t = std::make_shared<Trace>(0, 0, 100.0f, 2.0f);
    const float samples[] = {-3, 1, 2};
    // The largest magnitude comes from the negative sample, so a plain maximum would give 2.
    t->setSamples(3, samples, true);
    EXPECT_EQ(t->maxAbsAmplitude(), 3.0f);
    t->m_polarity = -1;
    t->prepareSamples();
    EXPECT_EQ(t->maxAbsWorkingAmplitude(), 3.0f);
    const float positive[] = {1, 2};
    t->setSamples(2, positive, true);
    EXPECT_EQ(t->maxAbsAmplitude(), 2.0f);

    auto long_ = std::make_shared<Trace>(500, 0, 100.0f, 2.0f);
    long_->addTimeShift(10.0f);
    // The end is start plus shift plus one interval for each sample: 100 + 10 + 500 * 2 = 1110.
    // That is one interval past the last sample.
    EXPECT_EQ(long_->endTime(), 1110.0f);
}

TEST(GatherCopy, ArraysOfACopiedTraceKeepTheirOwnCountsAndOutliveIt)
{
    // A copy's trace and each of its arrays have counts of their own (the
    // arrays keep their cells inline), and whatever is kept stays valid after
    // the rest, the source and the copy are gone, released here or on another
    // thread.
    std::shared_ptr<Array_Float_1D> samples;
    std::shared_ptr<Array_Float_1D> working;
    std::shared_ptr<Array_Double_1D> headers;
    std::shared_ptr<Trace> trace;
    {
        auto g = Gather::create(std::make_shared<DataStore>(), nullptr, 0.0f, 2.0f, 300);
        for (int32_t i = 0; i < 3; ++i) {
            auto t = g->getTrace(i, true);
            std::vector<float> x(300);
            for (int k = 0; k < 300; ++k) x[static_cast<size_t>(k)] = static_cast<float>(1000 * i + k);
            t->setSamples(300, x.data(), true);
            t->setHeader(5, 10.0 + i);
        }
        auto c = g->copy();
        for (int32_t i = 0; i < 3; ++i) {
            auto t = c->getTrace(i, false);
            // Two owners, the copy's list and the local t. The arrays have one owner each, the
            // trace, so keeping an array does not show in the trace's count.
            EXPECT_EQ(t.use_count(), 2);
            EXPECT_EQ(t->m_samples.use_count(), 1);
            EXPECT_EQ(t->m_workingSamples.use_count(), 1);
            EXPECT_EQ(t->m_headers.use_count(), 1);
        }
        // Different parts of different traces are kept, so that after the block some arrays live
        // on without their trace and one trace without its gather.
        samples = c->getTrace(0, false)->m_samples;
        working = c->getTrace(1, false)->m_workingSamples;
        headers = c->getTrace(1, false)->m_headers;
        trace = c->getTrace(2, false);
        // Storage of their own for some, replaced arrays for others.
        trace->m_samples->resize(700);
        trace->m_headers = std::make_shared<Array_Double_1D>(4);
    }
    // Memory freed too early would be handed out again here.
    std::vector<std::shared_ptr<Gather>> churn;
    // Allocates gathers of the same shape and fills their working samples with -7. If memory still
    // in use had been freed, these would be likely to take it, and the values checked below would
    // change.
    for (int k = 0; k < 4; ++k) {
        churn.push_back(Gather::create(std::make_shared<DataStore>(), nullptr, 0.0f, 2.0f, 300));
        for (int32_t i = 0; i < 3; ++i) churn.back()->getTrace(i, true)->getSamples()->fill(-7.0f);
        churn.back() = churn.back()->copy();
    }
    // The sources held 1000 * i + k, so sample 299 of trace 0 is 299, and the header of trace 1 is
    // 10 + 1.
    EXPECT_EQ(samples->get(299), 299.0f);
    EXPECT_EQ(headers->get(5), 11.0);
    // The last owners of these two arrays let go on another thread. The join comes before anything
    // else is checked, so the threads do not overlap.
    std::thread([&] {
        EXPECT_EQ(working->get(17), 1017.0f);
        working.reset();
        headers.reset();
    }).join();
    // The stored samples were resized to 700 before the block ended, but the working samples are a
    // separate array and still give 2000 + 42. The cells added by the resize read 0.
    EXPECT_EQ(trace->getSamples()->get(42), 2042.0f);
    EXPECT_EQ(trace->m_samples->length, 700u);
    EXPECT_EQ(trace->m_samples->get(699), 0.0f);
    // After the whole trace is gone, the samples kept from another trace of the same copy must
    // still be readable.
    trace.reset();
    EXPECT_EQ(samples->get(0), 0.0f);
}
