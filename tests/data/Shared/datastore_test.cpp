/*
 * Exercises a keyed record holding text values, string lists, child records and byte buffers, from
 * single getters and setters through the byte format to whole objects kept as buffer entries.
 * Tests either build a record, serialise it and compare hex, or decode hand-written hex and ask
 * the record what it kept. Reports go to one ErrorReporter shared by the process, so they are
 * measured as the lines added while a callback runs. A buffer's cursor is shared state too: it
 * marks the end of what gets saved and the place where reading starts, so a test that reads back
 * what it wrote first sets it to 0.
 */
#include "data/Shared/datastore.h"

#include "data/DelayTime/branch.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/line.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "data/Shared/shownlist.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/tools/buffersupport.h"
#include "tests/tools/testsupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using Tarnwick::Buffer;
using Tarnwick::DataStore;
using Tarnwick::ErrorReporter;
using Tarnwick::Test::bufferOf;
using Tarnwick::Test::bytesToHex;
using Tarnwick::Test::hexToBytes;

namespace {

// Two little-endian 32-bit numbers open a record: a magic number, then the version, where E8 03 00
// 00 is 1000.
const std::string kHeader = "7D D5 D7 01 E8 03 00 00";
// A count of zero. Each of a record's four sections starts with a 32-bit count, so an empty
// section is these four bytes and nothing more.
const std::string kZero = "00 00 00 00";
// The sections follow in a fixed order: values, string lists, children, buffers. An empty record
// is therefore 8 + 4 * 4 = 24 bytes.
const std::string kEmptyRecord = kHeader + " " + kZero + " " + kZero + " " + kZero + " " + kZero;

// The canonical spelling of hex bytes, as bytesToHex writes them.
std::string norm(const std::string& hex)
{
    // Expected hex is pieced together with and without spaces between the parts, so it is turned
    // into bytes and spelled again before a string comparison. Without this, equal bytes could
    // differ as text.
    const auto bytes = hexToBytes(hex);
    return bytesToHex(bytes.data(), bytes.size());
}

// Builds magic, length, then the characters: text("61", 1) gives 49 C7 0C 00 01 00 00 00 61, the
// string "a". The caller must pass an n that matches the number of bytes in hexBytes.
std::string text(const std::string& hexBytes, int n)
{
    // A string record of n bytes given as hex.
    static const char* kCounts[] = {"00 00 00 00", "01 00 00 00", "02 00 00 00"};
    // The table of lengths has three entries, so n has to be 0, 1 or 2; a longer string needs
    // another entry first.
    return "49 C7 0C 00 " + std::string(kCounts[n]) + " " + hexBytes;
}

// Gives the serialised record as hex. Only the bytes up to the cursor are taken, because the
// cursor stands at the end of what was written while the buffer itself may be longer.
std::string written(const DataStore& store)
{
    // Ten bytes are fewer than the 24 of an empty record, so each use also makes the buffer grow
    // while it is written.
    auto buffer = std::make_shared<Buffer>(10);
    store.serialize(buffer);
    return bytesToHex(buffer->data(), buffer->position());
}

// Reports made while `f` runs; their standard output is swallowed, or kept in
// `out` when given.
template <typename F>
std::vector<std::string> reportsDuring(F&& f, std::string* out = nullptr)
{
    auto& reporter = ErrorReporter::instance();
    // The reporter keeps the lines of earlier tests, so the current count is remembered and just
    // the lines after it are looked at. This relies on new lines being added at the end.
    const size_t before = reporter.recordedLines().size();
    // Googletest allows one capture of standard output at a time, so the callback must not start a
    // capture of its own.
    testing::internal::CaptureStdout();
    f();
    const std::string printed = testing::internal::GetCapturedStdout();
    if (out) *out = printed;
    const auto lines = reporter.recordedLines();
    std::vector<std::string> reports;
    // A line holding a single space is not counted as a report, so the size of the result can be
    // compared with the number of faults provoked.
    for (size_t i = before; i < lines.size(); ++i)
        if (lines[i] != " ") reports.push_back(lines[i]);
    return reports;
}

}  // namespace

TEST(DataStore, GettersStoreTheirDefaultOnAMissingKey)
{
    DataStore s;
    // The missing key is filled with the text "5", which is why the later call with default 7
    // still returns 5.
    EXPECT_EQ(s.value_get_int("n", 5), 5);
    EXPECT_EQ(s.value_get("n", "x"), "5");
    EXPECT_EQ(s.value_get_int("n", 7), 5);

    // The default is stored as text with six decimals and the result agrees with that text: 1e-7
    // becomes "0.000000", so the caller gets 0.0 and not the default it passed. 0.5 survives
    // because six decimals hold it exactly.
    EXPECT_EQ(s.value_get_double("tiny", 1e-7), 0.0);
    EXPECT_EQ(s.value_get("tiny", ""), "0.000000");
    EXPECT_EQ(s.value_get_double("half", 0.5), 0.5);
    EXPECT_EQ(s.value_get("half", ""), "0.500000");

    EXPECT_TRUE(s.value_get_bool("flag", true));
    EXPECT_EQ(s.value_get("flag", ""), "1");
    // This getter also leaves an entry behind, so asking for a missing key makes value_exists true
    // afterwards.
    EXPECT_EQ(s.value_get_or_error("missing"), "Error");
    EXPECT_TRUE(s.value_exists("missing"));

    EXPECT_TRUE(s.stringList_get("list").empty());
    EXPECT_TRUE(s.stringList_exists("list"));
}

// A key that names what the reader makes has no stand-in: a missing one is
// told and left missing, an empty one is the empty name.
// Once tracked, every key asked of a record is noted, through its clones
// and from several threads at once (a job's workers); a dump is no read,
// and nothing is noted before tracking starts.
TEST(DataStore, TrackedReadsAreNotedThroughClonesAndThreads)
{
    DataStore record;
    record.value_set("a", "1");
    record.value_set("b", "2");
    record.stringList_set("list", {"x"});
    // Asked before tracking starts, so "before" must be absent from both lists of reads below.
    record.value_exists("before");
    record.reads_track();
    std::vector<std::string> lines;
    record.printContents_lines("", true, lines);
    EXPECT_EQ(record.reads(), std::vector<std::string>());

    record.value_get("a", "");
    // The clone is made after tracking began and notes its reads in the same place as the
    // original: what the threads ask of copy is later found through record.reads().
    const std::shared_ptr<DataStore> copy = record.clone();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([copy, t] {
            // Each thread asks for two shared keys and one of its own, 2000 times over. The shared
            // keys make the threads collide on one name, the own keys make them add new names at
            // the same moment. The "t" keys are not stored anywhere, so a question about a missing
            // key counts as a read as well.
            for (int i = 0; i < 2000; ++i) {
                copy->value_exists("b");
                copy->stringList_exists("list");
                copy->value_exists("t" + std::to_string(t));
            }
        });
    // The threads must have ended before the reads are compared, or late names could still be on
    // their way.
    for (std::thread& t : threads) t.join();
    // 24,000 questions from the threads and one for "a" come out as seven names: repeats are
    // merged, and the order is sorted and does not depend on which thread came first.
    EXPECT_EQ(record.reads(), (std::vector<std::string>{"a", "b", "list", "t0", "t1", "t2", "t3"}));
}

TEST(DataStore, ARequiredValueIsTheStoredOneOrMissing)
{
    DataStore s;
    s.value_set("merge", "Line");
    s.value_set("empty", "");
    // Starts with a text of its own, so the empty string after the failed call shows that the
    // output is cleared and does not keep an old name.
    std::string value = "before";
    EXPECT_FALSE(s.value_get_required("missing", value));
    EXPECT_EQ(value, "");
    EXPECT_FALSE(s.value_exists("missing")) << "nothing stored";
    EXPECT_FALSE(s.value_get_required("", value));
    EXPECT_TRUE(s.value_get_required("merge", value));
    EXPECT_EQ(value, "Line");
    // Here the output is "" just as for a missing key; the return value alone tells a stored empty
    // name from no name.
    EXPECT_TRUE(s.value_get_required("empty", value));
    EXPECT_EQ(value, "");
}

TEST(DataStore, StoredTextIsReadAsNumbersOrGivesTheDefault)
{
    // One stored text with the result expected from each numeric getter. The defaults are
    // negative, so a fallback can be told from a number that was read.
    struct Case {
        const char* stored;
        int32_t asInt;
        int64_t asInt64;
        double asDouble;
    };
    // Defaults: -1, -1, -1.5.
    const Case cases[] = {
        {"abc", -1, -1, -1.5},
        {"12abc", 12, 12, 12.0},
        {" 7", 7, 7, 7.0},
        {"-2.75", -2, -2, -2.75},
        {"2147483647", 2147483647, 2147483647LL, 2147483647.0},
        {"99999999999", -1, 99999999999LL, 99999999999.0},
        {"-2147483649", -1, -2147483649LL, -2147483649.0},
        {"99999999999999999999", -1, -1, 1e20},
        {"1e999", 1, 1, -1.5},
        {"", -1, -1, -1.5},
    };
    // Numbers are read from the front and stop at the first character that does not fit: "12abc"
    // gives 12, and "-2.75" gives -2 as an integer. A number outside the type gives the default,
    // so 99999999999 fails for 32 bits but not for 64. "1e999" shows both rules: the integer
    // getters stop at the e and give 1, while the double getter overflows and gives -1.5.
    for (const auto& c : cases) {
        DataStore s;
        s.value_set("k", c.stored);
        EXPECT_EQ(s.value_get_int("k", -1), c.asInt) << c.stored;
        EXPECT_EQ(s.value_get_int64("k", -1), c.asInt64) << c.stored;
        EXPECT_EQ(s.value_get_double("k", -1.5), c.asDouble) << c.stored;
        // Unlike a missing key, a key with unreadable text is not overwritten by the default; the
        // stored text stays as it was.
        EXPECT_EQ(s.value_get("k", "?"), c.stored) << "reading changed the text";
    }
}

TEST(DataStore, TypedSettersWriteTheirTextForms)
{
    DataStore s;
    s.value_set_int("i", -42);
    // The value lies outside the 32-bit range, so passing through a 32-bit integer on the way to
    // text would show here.
    s.value_set_int64("l", -9000000000LL);
    s.value_set_double("d", -2.0);
    s.value_set_double("e", 1e-7);
    s.value_set_bool("t", true);
    s.value_set_bool("f", false);
    EXPECT_EQ(s.value_get("i", ""), "-42");
    EXPECT_EQ(s.value_get("l", ""), "-9000000000");
    EXPECT_EQ(s.value_get("d", ""), "-2.000000");
    EXPECT_EQ(s.value_get("e", ""), "0.000000");
    EXPECT_EQ(s.value_get("t", ""), "1");
    EXPECT_EQ(s.value_get("f", ""), "0");
    // The setter writes "1" or "0", but the getter takes "2" as true as well, so a stored flag is
    // not limited to the two written forms.
    s.value_set("two", "2");
    EXPECT_TRUE(s.value_get_bool("two", false));
}

TEST(DataStore, ClampingLetsTheMaximumWinAndKeepsTheStoredText)
{
    DataStore s;
    s.value_set("v", "7");
    // The arguments are key, default, minimum, maximum. With minimum 10 above maximum 5 the result
    // is 5, which means the maximum is applied last; swapping the two steps would give 10.
    EXPECT_EQ(s.value_get_int_clamped("v", 0, 10, 5), 5);
    EXPECT_EQ(s.value_get_int_clamped("v", 0, 0, 5), 5);
    EXPECT_EQ(s.value_get_int_clamped("v", 0, 8, 20), 8);
    // The default 3.0 is stored unclamped as "3.000000" and the returned value is cut to 1.0. The
    // limits thus shape the answer and not the record, and a later call with wider limits can
    // still see 3.
    EXPECT_EQ(s.value_get_double_clamped("missing", 3.0, 0.0, 1.0), 1.0);
    EXPECT_EQ(s.value_get("v", ""), "7");
    EXPECT_EQ(s.value_get("missing", ""), "3.000000");
}

TEST(DataStore, ChildrenAndBuffersAreSharedNotCopied)
{
    DataStore s;
    // Asking for a missing child creates and stores an empty one, and later calls hand out that
    // same object. Changes made through the pointer are changes to the record.
    auto child = s.tree_get("c");
    EXPECT_EQ(s.tree_get("c"), child);
    child->value_set("x", "1");
    EXPECT_EQ(s.tree_get("c")->value_get("x", ""), "1");
    EXPECT_EQ(s.tree_keys(), std::vector<std::string>{"c"});

    // A missing buffer is likewise created, four bytes long, and is listed among the keys from
    // then on.
    auto b = s.buffer_get("b");
    s.value_set("v", "1");
    s.stringList_set("l", {"x"});
    EXPECT_EQ(s.buffer_keys(), std::vector<std::string>{"b"});
    EXPECT_EQ(s.value_keys(), std::vector<std::string>{"v"});
    EXPECT_EQ(s.stringList_keys(), std::vector<std::string>{"l"});
    EXPECT_EQ(b->length(), 4u);
    EXPECT_TRUE(s.buffer_exists("b"));
    // The cursor is moved through the caller's pointer, and the next buffer_get puts it back to 0
    // on the same object. Whoever still holds the pointer sees the cursor jump, and because saving
    // stops at the cursor, a fetch can change what the entry would save.
    b->m_position = 3;
    EXPECT_EQ(s.buffer_get("b"), b);
    EXPECT_EQ(b->position(), 0u);
    s.buffer_remove("b");
    EXPECT_FALSE(s.buffer_exists("b"));
}

TEST(DataStore, EmptyKeysAndMissingObjectsAreReportedAndNotStored)
{
    DataStore s;
    // Seven misuses, each giving one report in the order of the calls: four empty keys first, then
    // two null objects, then a null target buffer. The indexes used below depend on this order.
    const auto reports = reportsDuring([&] {
        s.value_set("", "x");
        EXPECT_EQ(s.value_get("", "d"), "d");
        s.tree_get("");
        s.buffer_get("");
        s.tree_set("t", nullptr);
        s.buffer_set("b", nullptr);
        s.serialize(nullptr);
    });
    ASSERT_EQ(reports.size(), 7u);
    for (int i = 0; i < 4; ++i) EXPECT_NE(reports[i].find("MESSAGE bad key"), std::string::npos) << reports[i];
    EXPECT_NE(reports[4].find("MESSAGE bad buffer"), std::string::npos);
    EXPECT_NE(reports[6].find("MESSAGE buffer = 0"), std::string::npos);
    // Still the bytes of an empty record, so the getters called with an empty key did not store
    // their default, child or buffer either.
    EXPECT_EQ(written(s), kEmptyRecord);
}

TEST(DataStore, SerialisedBytes)
{
    EXPECT_EQ(written(DataStore()), "7D D5 D7 01 E8 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");

    DataStore ab;
    ab.value_set("a", "b");
    EXPECT_EQ(written(ab), norm("7D D5 D7 01 E8 03 00 00 01 00 00 00"
                                "49 C7 0C 00 01 00 00 00 61 49 C7 0C 00 01 00 00 00 62"
                                "00 00 00 00 00 00 00 00 00 00 00 00"));

    // One entry of each other kind: list l = [x], empty child c, buffer b
    // holding AA BB up to its cursor.
    DataStore s;
    s.stringList_set("l", {"x"});
    s.tree_get("c");
    // The buffer has room for 16 bytes but its cursor stands at 2 after the write. The expected
    // entry has length 2, so spare room is not saved.
    auto payload = std::make_shared<Buffer>(16);
    payload->putBytes(hexToBytes("AA BB").data(), 2);
    s.buffer_set("b", payload);
    // In order: no values; one list with key l (6C), one item x (78); one child with key c (63)
    // followed by a complete empty record; one buffer with key b (62), its own magic, an 8-byte
    // length of 2 and the two bytes. A child is a full record with its own header, so it takes 24
    // bytes here.
    const std::string expected = kHeader + " " + kZero + " 01 00 00 00 " + text("6C", 1) + " 01 00 00 00 " +
                                 text("78", 1) + " 01 00 00 00 " + text("63", 1) + " " + kEmptyRecord +
                                 " 01 00 00 00 " + text("62", 1) + " 77 AA 32 01 02 00 00 00 00 00 00 00 AA BB";
    EXPECT_EQ(written(s), norm(expected));
}

TEST(DataStore, ReadsEveryKindOfEntryAndStopsAtTheEndOfTheRecord)
{
    // Holds the values a = b and k = "", the list l = [x, yz], a child c with q = r, and a buffer
    // b of three bytes.
    const std::string hex = kHeader + " 02 00 00 00 " + text("61", 1) + " " + text("62", 1) + " " +
                            text("6B", 1) + " " + text("", 0) + " 01 00 00 00 " + text("6C", 1) + " 02 00 00 00 " +
                            text("78", 1) + " " + text("79 7A", 2) + " 01 00 00 00 " + text("63", 1) + " " + kHeader +
                            " 01 00 00 00 " + text("71", 1) + " " + text("72", 1) + " " + kZero + " " + kZero + " " +
                            kZero + " 01 00 00 00 " + text("62", 1) + " 77 AA 32 01 03 00 00 00 00 00 00 00 01 02 03";
    // Six zero bytes follow the record. They are not part of it, and the cursor check below would
    // fail if the reader went on into them. Nested records need this as well: the parent continues
    // where its child stopped.
    auto buffer = bufferOf(hex + " 00 00 00 00 00 00");
    bool ok = false;
    DataStore s(buffer, true, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(buffer->position(), hexToBytes(hex).size());
    EXPECT_EQ(s.value_get("a", ""), "b");
    // k is stored with an empty text, which counts as present, so the default "d" is not used.
    EXPECT_EQ(s.value_get("k", "d"), "");
    EXPECT_EQ(s.stringList_get("l"), (std::vector<std::string>{"x", "yz"}));
    EXPECT_EQ(s.tree_get("c")->value_get("q", ""), "r");
    auto b = s.buffer_get("b");
    // The three stored bytes come back in a buffer four bytes long whose last byte is zero, so
    // length() is not the stored length in this case.
    ASSERT_EQ(b->length(), 4u);
    EXPECT_EQ(bytesToHex(b->data(), 4), "01 02 03 00");

    // A deep copy: nothing of the clone is shared with the original.
    auto copy = s.clone();
    copy->tree_get("c")->value_set("q", "changed");
    copy->buffer_get("b")->data()[0] = 9;
    EXPECT_EQ(s.tree_get("c")->value_get("q", ""), "r");
    EXPECT_EQ(s.buffer_get("b")->data()[0], 1);
    EXPECT_EQ(copy->stringList_get("l"), s.stringList_get("l"));
}

TEST(DataStore, BadMagicGivesAnEmptyRecordEightBytesOn)
{
    // The fourth byte is 02 where a valid header has 01, which makes the magic 47699325. Sixteen
    // bytes are supplied, yet the reader takes the eight of magic and version and stops.
    auto buffer = bufferOf("7D D5 D7 02 E8 03 00 00 00 00 00 00 00 00 00 00");
    testing::internal::CaptureStdout();
    // Set to true beforehand, so the false seen later must come from the constructor.
    bool ok = true;
    DataStore s(buffer, true, &ok);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(ok);
    EXPECT_EQ(buffer->position(), 8u);
    EXPECT_EQ(out, "DataStore::DataStore BAD MAGIC/VERSION  magic 47699325 version 1000 buffer->position() 8\n");
    EXPECT_EQ(written(s), kEmptyRecord);
}

TEST(DataStore, CorruptCountsAndLengthsAreReportedOnceAndEndTheRead)
{
    // A sound value section holding a = b. Put in front of the damage, it shows whether entries
    // read before the fault are kept.
    const std::string ab = " 01 00 00 00 " + text("61", 1) + " " + text("62", 1);
    // keepsAB tells whether "a" must be in the record afterwards: true where the damage comes
    // after the value section, false where it lies inside it.
    struct Case {
        const char* name;
        std::string hex;
        bool keepsAB;
    };
    // Counts such as FF FF FF 7F, which is 2147483647, promise far more entries than the bytes can
    // hold, so they have to be refused before anything is allocated or looped over. FF FF FF FF is
    // -1 and must not pass as an empty section. In the last case the bytes end after the values,
    // with three section counts absent; that is damage too and not a short way of writing empty
    // sections.
    const Case cases[] = {
        {"huge value count", kHeader + " FF FF FF 7F " + text("61", 1) + " " + text("62", 1), false},
        {"negative value count", kHeader + " FF FF FF FF", false},
        {"huge list count", kHeader + ab + " 00 00 00 10", true},
        {"huge list item count", kHeader + ab + " 01 00 00 00 " + text("6C", 1) + " FF FF FF 7F " + kZero, true},
        {"huge key length", kHeader + " 01 00 00 00 49 C7 0C 00 FF FF FF 7F 61 62 63 64 65 66 67 68", false},
        {"huge child count", kHeader + ab + " " + kZero + " 00 00 00 01 " + kZero, true},
        {"huge buffer length",
         kHeader + ab + " " + kZero + " " + kZero + " 01 00 00 00 " + text("62", 1) +
             " 77 AA 32 01 FF FF FF FF FF FF FF 7F 00 00 00 00",
         true},
        {"record cut short", kHeader + ab, true},
    };
    for (const auto& c : cases) {
        auto buffer = bufferOf(c.hex);
        bool ok = true;
        std::shared_ptr<DataStore> s;
        // One report for a fault, even though later sections cannot be read either: the first
        // fault ends the reading and is not followed by further messages.
        const auto reports = reportsDuring([&] { s = std::make_shared<DataStore>(buffer, true, &ok); });
        ASSERT_EQ(reports.size(), 1u) << c.name;
        EXPECT_NE(reports[0].find("MESSAGE Corrupt record: "), std::string::npos) << reports[0];
        EXPECT_FALSE(ok) << c.name;
        // A buffer grows when it is read past its end, so a length above the number of bytes
        // supplied would give such a read away.
        EXPECT_LE(buffer->length(), hexToBytes(c.hex).size()) << c.name << ": read past the end";
        EXPECT_EQ(s->value_exists("a"), c.keepsAB) << c.name;

        // Bytes from outside: the same verdict with nothing reported or printed.
        auto again = bufferOf(c.hex);
        // Starts as true for the same reason as ok above: the false has to be set by the call.
        bool untrustedOk = true;
        std::string printed;
        const auto quiet = reportsDuring([&] { DataStore::read_untrusted(again, untrustedOk); }, &printed);
        EXPECT_EQ(printed, "") << c.name;
        EXPECT_TRUE(quiet.empty()) << c.name;
        EXPECT_FALSE(untrustedOk) << c.name;
    }
}

TEST(DataStore, UntrustedReadsStaySilentOnBadMagicAndEmptyKeys)
{
    bool ok = true;
    std::string printed;
    // The same bytes as in the bad magic test, where the ordinary constructor prints a line. This
    // way of reading gives its verdict through ok alone.
    const auto reports = reportsDuring(
        [&] { DataStore::read_untrusted(bufferOf("7D D5 D7 02 E8 03 00 00 00 00 00 00 00 00 00 00"), ok); },
        &printed);
    EXPECT_EQ(printed, "");
    EXPECT_TRUE(reports.empty());
    EXPECT_FALSE(ok);

    std::shared_ptr<DataStore> s;
    // Two values: "a" under an empty key, then d under c. The empty key is dropped without a word
    // and ok stays true, so dropping an entry is not damage and the entries after it are still
    // read.
    const auto keyReports = reportsDuring([&] {
        s = DataStore::read_untrusted(bufferOf(kHeader + " 02 00 00 00 " + text("", 0) + " " + text("61", 1) + " " +
                                               text("63", 1) + " " + text("64", 1) + " " + kZero + " " + kZero +
                                               " " + kZero),
                                      ok);
    });
    EXPECT_TRUE(keyReports.empty());
    EXPECT_TRUE(ok);
    EXPECT_EQ(s->value_get("c", ""), "d");
    EXPECT_FALSE(s->value_exists(""));
}

TEST(DataStore, CopiesWithoutPasswordsAreDeepAndPasswordFreeAtEveryLevel)
{
    DataStore s;
    // The name is compared as a whole and without regard to case: PASSWORD, password, passWord and
    // Password are dropped, while Passwords is kept. The rule covers string lists as well as
    // values, and children at both depths used here.
    s.value_set("PASSWORD", "x");
    s.value_set("Passwords", "kept");
    s.stringList_set("password", {"y"});
    s.stringList_set("l", {"1", "2"});
    s.tree_get("c")->value_set("passWord", "z");
    s.tree_get("c")->tree_get("d")->value_set("Password", "w");
    s.tree_get("c")->tree_get("d")->value_set("User", "u");
    auto payload = std::make_shared<Buffer>(16);
    payload->putInt32(7);
    s.buffer_set("b", payload);

    auto copy = s.clone_without_passwords();
    // Comparing the serialised forms checks all four sections at once, including that nothing
    // extra was left behind. The expected buffer has room for 4 bytes and the original for 16,
    // which makes no difference because both cursors stand at 4.
    EXPECT_EQ(written(*copy),
              written([] {
                  DataStore e;
                  e.value_set("Passwords", "kept");
                  e.stringList_set("l", {"1", "2"});
                  e.tree_get("c")->tree_get("d")->value_set("User", "u");
                  auto b = std::make_shared<Buffer>(4);
                  b->putInt32(7);
                  e.buffer_set("b", b);
                  return e;
              }()));
    // Nothing is shared with the original, which keeps its passwords.
    s.tree_get("c")->tree_get("d")->value_set("User", "changed");
    // Written in place at offset 0 of the original's buffer. The copy still gives 7, so its bytes
    // are its own.
    payload->putInt32At(0, 8);
    EXPECT_EQ(copy->tree_get("c")->tree_get("d")->value_get("User", ""), "u");
    EXPECT_EQ(copy->buffer_get("b")->getInt32At(0), 7);
    EXPECT_EQ(s.value_get("PASSWORD", ""), "x");
}

TEST(DataStore, NestingDeeperThanTheLimitIsRefused)
{
    // Records nested `levels` deep, each holding one child under "c".
    auto nested = [](int levels) {
        // Each level opens with its header, no values, no lists and one child, and can close with
        // its buffer count after the child has ended. Hence two loops around the innermost empty
        // record: for one level the text is header, 0, 0, 1, "c", empty record, 0.
        std::string hex;
        for (int i = 0; i < levels; ++i) hex += kHeader + " " + kZero + " " + kZero + " 01 00 00 00 " + text("63", 1) + " ";
        hex += kEmptyRecord;
        for (int i = 0; i < levels; ++i) hex += " " + kZero;
        return bufferOf(hex);
    };
    // Counts the steps down from the top record. It asks tree_exists first because tree_get
    // creates a missing child, and a walk with tree_get alone would keep making new levels without
    // end.
    auto depthOf = [](DataStore& s) {
        int depth = 0;
        for (DataStore* p = &s; p->tree_exists("c"); p = p->tree_get("c").get()) ++depth;
        return depth;
    };

    bool ok = false;
    // The limit counts the records below the top one, so a top record with 64 levels under it is
    // still accepted and one more is not.
    DataStore deepest(nested(DataStore::kMaxDepth), true, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(depthOf(deepest), DataStore::kMaxDepth);

    std::shared_ptr<DataStore> tooDeep;
    const auto reports =
        reportsDuring([&] { tooDeep = std::make_shared<DataStore>(nested(DataStore::kMaxDepth + 1), true, &ok); });
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("nested deeper than 64"), std::string::npos) << reports[0];
    EXPECT_FALSE(ok);
    // The 64 accepted levels are kept and the one beyond them is left out. The caller therefore
    // has to look at ok to learn that the record is incomplete.
    EXPECT_EQ(depthOf(*tooDeep), DataStore::kMaxDepth);
}

// What is written can be read: children deeper than a reader accepts are
// left out with one report, and the record keeps everything else.
TEST(DataStore, WritingStopsAtTheDepthAReaderAccepts)
{
    // The values are the limit itself, one above it and five above it. The last shows that one
    // report is made for the cut as a whole and not one for each level left out.
    for (const int levels : {DataStore::kMaxDepth, DataStore::kMaxDepth + 1, DataStore::kMaxDepth + 5}) {
        SCOPED_TRACE(levels);
        auto top = std::make_shared<DataStore>();
        DataStore* p = top.get();
        for (int i = 0; i < levels; ++i) {
            // Each record stores its own depth, so the reader can check which record it ended at
            // and not just how many there are.
            p->value_set("level", std::to_string(i));
            p = p->tree_get("c").get();
        }
        p->value_set("level", std::to_string(levels));
        top->value_set("after", "kept");

        auto b = std::make_shared<Buffer>(100);
        const auto reports = reportsDuring([&] { top->serialize(b); });
        const bool cut = levels > DataStore::kMaxDepth;
        ASSERT_EQ(reports.size(), cut ? 1u : 0u);
        if (cut) {
            EXPECT_NE(reports[0].find("nested deeper than 64 levels are not written"), std::string::npos);
        }

        // serialize leaves the cursor at the end of the record; without going back to 0 the reader
        // would start behind the data.
        b->m_position = 0;
        bool ok = false;
        const auto back = reportsDuring([&] {
            DataStore read(b, true, &ok);
            int depth = 0;
            DataStore* q = &read;
            for (; q->tree_exists("c"); q = q->tree_get("c").get()) ++depth;
            EXPECT_EQ(depth, DataStore::kMaxDepth);
            // The last record reached says "64", so the levels nearest the top are the ones kept.
            EXPECT_EQ(q->value_get("level", ""), std::to_string(DataStore::kMaxDepth));
            EXPECT_EQ(read.value_get("after", ""), "kept");
        });
        EXPECT_TRUE(ok);
        EXPECT_TRUE(back.empty());
    }

    // A record that holds itself is written to the same depth, not forever.
    auto self = std::make_shared<DataStore>();
    self->tree_set("self", self);
    auto b = std::make_shared<Buffer>(100);
    EXPECT_EQ(reportsDuring([&] { self->serialize(b); }).size(), 1u);
    // The record owned itself through a shared pointer, and its count could not have reached zero.
    // Replacing the entry breaks the circle so that the memory is released.
    self->tree_set("self", std::make_shared<DataStore>());
}

TEST(DataStore, EmptyKeysInStoredRecordsAreSkippedWithOneReport)
{
    // Three values are announced: a and b under empty keys, then d under c. Both bad entries are
    // read to their end, so c is found at the right place, and together they give one report.
    // Calling value_set twice with an empty key would give two.
    auto buffer = bufferOf(kHeader + " 03 00 00 00 " + text("", 0) + " " + text("61", 1) + " " + text("", 0) + " " +
                           text("62", 1) + " " + text("63", 1) + " " + text("64", 1) + " " + kZero + " " + kZero +
                           " " + kZero);
    bool ok = false;
    std::shared_ptr<DataStore> s;
    const auto reports = reportsDuring([&] { s = std::make_shared<DataStore>(buffer, true, &ok); });
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("MESSAGE bad key"), std::string::npos);
    EXPECT_TRUE(ok);
    EXPECT_EQ(s->value_get("c", ""), "d");
}

TEST(DataStore, DumpsShowEverySectionAndHidePasswords)
{
    // Two names that differ from "password" in case are used, one at the top and one in a child,
    // since both dumps go down into children.
    DataStore s;
    s.value_set("a", "1");
    s.value_set("PassWord", "secret");
    s.stringList_set("l", {"x"});
    s.buffer_set("b", std::make_shared<Buffer>(8));
    s.tree_get("c")->value_set("password", "hidden");
    s.tree_get("c")->value_set("q", "r");

    testing::internal::CaptureStdout();
    // The second argument asks for the BEGIN and END lines. Keys come in byte order, which puts
    // PassWord before a. This form names buffers before string lists and gives both length and
    // cursor, while printContents_lines below lists them after and gives the length alone.
    s.printContents("> ", true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n"
              "> DataStore::printContents BEGIN\n"
              "> VALUE: PassWord = ****\n"
              "> VALUE: a = 1\n"
              "> BUFFER: b total length = 8 position = 0\n"
              "> STRINGLIST: l = 1\n"
              ">              x\n"
              "> TREE: c\n"
              "> ----------VALUE: password = ****\n"
              "> ----------VALUE: q = r\n"
              "> DataStore::printContents END\n"
              "\n");

    // The list already holds a line, which must still come first: the dump is added at the end and
    // does not clear what the caller collected.
    std::vector<std::string> lines{"first"};
    s.printContents_lines("", true, lines);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "first",
                         "DataStore::printContents BEGIN",
                         "VALUE: PassWord = ****",
                         "VALUE: a = 1",
                         "STRINGLIST: l = 1",
                         "         x",
                         "BUFFER: b = 8",
                         "CHILD TREE: c",
                         "----------VALUE: password = ****",
                         "----------VALUE: q = r",
                         "DataStore::printContents END",
                     }));
    // The stored value itself is untouched.
    EXPECT_EQ(s.value_get("PassWord", ""), "secret");
}

// A dump shows a long list (100,000 files) by its size, its first items and
// a count of the rest, in both forms; a list of exactly that many items is
// shown whole.
TEST(DataStoreDump, ALongListShowsItsFirstItemsAndCountsTheRest)
{
    // The last case settles the number: 100,000 items with 99,800 more to come means 200 are
    // shown.
    const size_t shown = Tarnwick::kShownListItems;
    const struct {
        size_t size;
        const char* rest;  // empty: none
    } cases[] = {{shown, ""}, {shown + 1, "... and 1 more"}, {100000, "... and 99,800 more"}};
    // The sizes lie exactly at the limit, one above it and far above it. At the limit there is no
    // line for the rest, so rest is an empty text and its first character ends the string.
    for (const auto& [size, rest] : cases) {
        SCOPED_TRACE(size);
        DataStore s;
        std::vector<std::string> files;
        for (size_t i = 0; i < size; ++i) files.push_back("/data/file_" + std::to_string(i) + ".sgy");
        s.stringList_set("Files", files);
        std::vector<std::string> lines;
        s.printContents_lines("", false, lines);
        std::vector<std::string> expected{"STRINGLIST: Files = " + std::to_string(size)};
        for (size_t i = 0; i < shown; ++i) expected.push_back("         " + files[i]);
        if (*rest) expected.push_back(std::string("         ") + rest);
        EXPECT_EQ(lines, expected);

        testing::internal::CaptureStdout();
        s.printContents("", false);
        const std::string out = testing::internal::GetCapturedStdout();
        // With one line for each expected entry, this also shows that the printed form has no
        // blank lines or frame when the second argument is false.
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), static_cast<std::ptrdiff_t>(expected.size()));
        // Names the first item past the limit, for example file_200.sgy, which must not be
        // printed.
        EXPECT_EQ(out.find("file_" + std::to_string(shown) + ".sgy"), std::string::npos);
    }
}

// ---------------------------------------------------------------------------
// Stored objects
// ---------------------------------------------------------------------------

namespace {

using namespace Tarnwick;

// Little-endian hex of stored fields, written out independently of Buffer.
std::string le32(int32_t v)
{
    // memcpy takes the bytes in the order the machine keeps them, so the result is little-endian
    // on a little-endian machine: le32(1) gives 01 00 00 00.
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    return bytesToHex(b, 4);
}

std::string f64(double v)
{
    uint8_t b[8];
    std::memcpy(b, &v, 8);
    return bytesToHex(b, 8);
}

// The bytes the record's serialised form carries for a buffer entry (the
// stored buffer up to its cursor). Read from the serialised form, since
// buffer_get sets the cursor to 0.
std::string entryBytes(const DataStore& store, const std::string& key)
{
    // Works on a serialised copy, so the cursors of the record being examined stay where they are.
    // If they were moved to 0, a later save of that record would write its entries empty.
    auto serialised = std::make_shared<Buffer>(10);
    store.serialize(serialised);
    serialised->m_position = 0;
    DataStore copy(serialised, true);
    auto b = copy.buffer_get(key);
    return bytesToHex(b->data(), b->length());
}

// A record saved through the file layer and read back.
std::shared_ptr<DataStore> throughFile(const DataStore& store)
{
    // The directory and the file in it are removed when this object goes out of scope, so the
    // record has to be read back before the function returns.
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/stored.ds";
    // The save takes a shared pointer while the caller has a const reference, so a deep copy is
    // handed over and the caller's buffers and cursors are left alone.
    auto copy = std::make_shared<DataStore>(*store.clone());
    EXPECT_TRUE(VelmoraFileSystem::instance().dataStore_save(VelmoraAppData::root_path_of(path), copy));
    bool ok = false;
    auto read = VelmoraFileSystem::instance().dataStore_read(VelmoraAppData::root_path_of(path), &ok);
    EXPECT_TRUE(ok);
    return read;
}

}  // namespace

TEST(DataStoreObjects, EveryStoredKindSurvivesASaveAndAReload)
{
    // Each kind has a key, a function that stores an object under it and one that fetches and
    // checks it after the reload. A new stored type needs one more entry here and no further code.
    const struct Kind {
        const char* key;
        std::function<void(DataStore&)> store;
        std::function<void(DataStore&)> check;
    } kinds[] = {
        {"bool2d",
         [](DataStore& s) {
             auto a = std::make_shared<Array_Bool_2D>(2, 3);
             // The one true cell lies off the diagonal, in the last row and column of a 2 by 3
             // array, so swapped dimensions or indexes would not go unnoticed.
             a->m_data[1][2] = true;
             a->name = "cover";
             s.arrayBool2D_set("bool2d", a);
         },
         [](DataStore& s) {
             auto a = s.arrayBool2D_get("bool2d");
             ASSERT_EQ(a->length1, 2);
             ASSERT_EQ(a->length2, 3);
             EXPECT_TRUE(a->m_data[1][2]);
             EXPECT_FALSE(a->m_data[0][0]);
             EXPECT_EQ(a->name, "cover");
         }},
        {"double1d",
         [](DataStore& s) {
             auto a = std::make_shared<Array_Double_1D>(3);
             a->m_data[0] = 1.25;
             a->m_data[2] = -1e300;
             s.arrayDouble1D_set("double1d", a);
         },
         [](DataStore& s) {
             auto a = s.arrayDouble1D_get("double1d");
             ASSERT_EQ(a->length, 3u);
             EXPECT_EQ(a->m_data[0], 1.25);
             EXPECT_EQ(a->m_data[2], -1e300);
         }},
        {"double2d",
         [](DataStore& s) {
             auto a = std::make_shared<Array_Double_2D>(3, 2);
             a->m_data[2][1] = 0.1;
             s.arrayDouble2D_set("double2d", a);
         },
         [](DataStore& s) {
             auto a = s.arrayDouble2D_get("double2d");
             ASSERT_EQ(a->length1, 3);
             ASSERT_EQ(a->length2, 2);
             EXPECT_EQ(a->m_data[2][1], 0.1);
         }},
        {"i32",
         [](DataStore& s) {
             auto a = std::make_shared<Array_I32_1D>(12);
             a->m_data[11] = -7;
             s.arrayI32_1D_set("i32", a);
         },
         [](DataStore& s) {
             auto a = s.arrayI32_1D_get("i32");
             ASSERT_EQ(a->length, 12u);
             EXPECT_EQ(a->m_data[11], -7);
         }},
        {"bounds",
         [](DataStore& s) {
             auto b = std::make_shared<Bounds>();
             b->update(-0.3);
             b->update(1e-9);
             s.bounds_set("bounds", b);
         },
         [](DataStore& s) {
             auto b = s.bounds_get("bounds");
             EXPECT_TRUE(b->valid);
             EXPECT_EQ(b->min, -0.3);
             EXPECT_EQ(b->max, 1e-9);
         }},
        {"line",
         [](DataStore& s) { s.line_set("line", std::make_shared<Line>(1.5, -2, 4.25, 2)); },
         [](DataStore& s) {
             auto l = s.line_get("line");
             EXPECT_EQ(l->x1, 1.5);
             EXPECT_EQ(l->y1, -2.0);
             EXPECT_EQ(l->x2, 4.25);
             EXPECT_EQ(l->y2, 2.0);
             // The line's record holds its four coordinates, so length and angle have to be worked
             // out again on reading: the differences are 4.25 - 1.5 = 2.75 and 2 - (-2) = 4.
             EXPECT_DOUBLE_EQ(l->length, std::hypot(2.75, 4.0));
             EXPECT_DOUBLE_EQ(l->angle, std::atan2(4.0, 2.75));
         }},
        {"polygon",
         [](DataStore& s) {
             auto p = std::make_shared<Polygon>();
             p->addPoint(0, 0);
             p->addPoint(10, 0.5);
             p->addPoint(3, 1e7);
             s.polygon_set("polygon", p);
         },
         [](DataStore& s) {
             auto p = s.polygon_get("polygon");
             EXPECT_EQ(p->m_points, (std::vector<std::pair<double, double>>{{0, 0}, {10, 0.5}, {3, 1e7}}));
         }},
        {"table",
         [](DataStore& s) {
             auto t = std::make_shared<Table>("Station", 3);
             const int32_t id = t->column_add("StationID", ColumnType::Int64);
             const int32_t x = t->column_add("Easting", ColumnType::Double);
             const int32_t name = t->column_add("Name", ColumnType::Text);
             for (int r = 0; r < 3; ++r) {
                 t->putInt64(r, id, 1000 + r);
                 t->putDouble(r, x, 500000.125 + r);
                 t->putString(r, name, "S" + std::to_string(r));
             }
             s.table_set("table", t);
         },
         [](DataStore& s) {
             auto t = s.table_get("table");
             EXPECT_EQ(t->m_name, "Station");
             ASSERT_EQ(t->row_count(), 3);
             ASSERT_EQ(t->column_count(), 3);
             EXPECT_EQ(t->getInt64(2, 0), 1002);
             EXPECT_EQ(t->getDouble(1, 1), 500001.125);
             EXPECT_EQ(t->getString(0, 2), "S0");
         }},
        {"trend",
         [](DataStore& s) {
             auto trend = std::make_shared<MoveoutTrendData>();
             auto a = std::make_shared<MoveoutTrendData_Location>();
             a->m_x = 1000.5;
             a->m_y = 2000.25;
             a->m_applyAzimuth = true;
             a->m_azimuth = 0.5;
             a->m_magnitude = 3;
             // The larger offset is added first, yet the picks are read back as 100 then 300:
             // pick_add keeps them ordered by their first number. The third argument does not come
             // back with them.
             a->pick_add(300, 150, 100);
             a->pick_add(100, 50, 10);
             trend->m_list.push_back(a);
             // A location without picks is saved and counted in m_list, but location_count leaves
             // it out, which is why the check expects a list of 2 and a count of 1. After reading,
             // the first location is the selected one.
             trend->m_list.push_back(std::make_shared<MoveoutTrendData_Location>());
             s.moveoutTrend_set("trend", trend);
         },
         [](DataStore& s) {
             auto trend = s.moveoutTrend_get("trend");
             ASSERT_EQ(trend->m_list.size(), 2u);
             EXPECT_EQ(trend->location_count(), 1);
             EXPECT_EQ(trend->m_selected, trend->m_list[0]);
             const auto& a = *trend->m_list[0];
             EXPECT_EQ(a.m_x, 1000.5);
             EXPECT_EQ(a.m_y, 2000.25);
             EXPECT_TRUE(a.m_applyAzimuth);
             EXPECT_EQ(a.m_azimuth, 0.5);
             EXPECT_EQ(a.m_magnitude, 3.0);
             EXPECT_EQ(a.m_picks, (std::vector<std::pair<double, double>>{{100, 50}, {300, 150}}));
         }},
        {"branch",
         [](DataStore& s) {
             auto branch = std::make_shared<Branch>();
             branch->m_weighting = 0;
             branch->m_scalar = 2500;
             auto loc = std::make_shared<BranchLocation>(700000.5, 3500000.25);
             loc->m_flags->m_data[1] = true;
             loc->m_minOffset->m_data[1] = 10;
             loc->m_maxOffset->m_data[1] = 600;
             loc->m_velocity->m_data[1] = 1800;
             loc->m_delayTime->m_data[1] = 12.5f;
             branch->m_list.push_back(loc);
             s.branch_set("branch", branch);
         },
         [](DataStore& s) {
             // The branch is built straight from the stored buffer, and buffer_get has put the
             // cursor to 0 so that reading starts at the beginning of the entry.
             Branch branch(s.buffer_get("branch"));
             EXPECT_EQ(branch.m_weighting, 0);
             EXPECT_EQ(branch.m_scalar, 2500.0);
             ASSERT_EQ(branch.m_list.size(), 1u);
             const auto& loc = *branch.m_list[0];
             EXPECT_EQ(loc.m_x, 700000.5);
             EXPECT_EQ(loc.m_y, 3500000.25);
             EXPECT_TRUE(loc.m_flags->m_data[1]);
             EXPECT_FALSE(loc.m_flags->m_data[2]);
             EXPECT_EQ(loc.m_maxOffset->m_data[1], 600.0f);
             EXPECT_EQ(loc.m_velocity->m_data[1], 1800.0f);
             EXPECT_EQ(loc.m_delayTime->m_data[1], 12.5f);
             EXPECT_TRUE(loc.m_used);
         }},
        {"doubles", [](DataStore& s) { s.doubles_set("doubles", {1.5, -0.0, 1e-310, 7}); },
         [](DataStore& s) {
             const auto v = s.doubles_get("doubles");
             ASSERT_EQ(v.size(), 4u);
             EXPECT_EQ(v[0], 1.5);
             // -0.0 compares equal to 0.0, so the sign bit is looked at directly. Together with
             // 1e-310, a number below the normal range of a double, it shows that values are kept
             // bit for bit.
             EXPECT_TRUE(std::signbit(v[1]));
             EXPECT_EQ(v[2], 1e-310);
             EXPECT_EQ(v[3], 7.0);
         }},
    };

    DataStore store;
    // All kinds go into one record before it is saved once, so the entries also have to live side
    // by side in the same file.
    for (const auto& k : kinds) k.store(store);
    auto reloaded = throughFile(store);
    // Counted after the save and the reload, so the comparison at the end concerns reports made
    // while objects are fetched.
    const size_t before = ErrorReporter::instance().recordedLines().size();
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.key);
        // Must come before any fetch, because buffer_get would create a missing entry and hide its
        // loss.
        ASSERT_TRUE(reloaded->buffer_exists(k.key));
        // The entry holds exactly the object's record.
        EXPECT_EQ(entryBytes(*reloaded, k.key), entryBytes(store, k.key));
        // Runs after the byte comparison: the branch check calls buffer_get on this record, which
        // moves the entry's cursor and with it what the entry would save.
        k.check(*reloaded);
    }
    EXPECT_EQ(ErrorReporter::instance().recordedLines().size(), before);
}

TEST(DataStoreObjects, MissingKeysAndMissingObjects)
{
    DataStore s;
    const std::string empty = written(s);
    const auto reports = reportsDuring([&] {
        // Each getter here gives a usable default object for a missing key: invalid bounds, the
        // line from (0, 0) to (1, 1), an empty polygon, a table called NoName, an empty trend with
        // radius 300 and an empty list. None of these is stored, unlike the defaults of the value
        // getters.
        EXPECT_FALSE(s.bounds_get("b")->valid);
        auto line = s.line_get("l");
        EXPECT_EQ(std::vector<double>({line->x1, line->y1, line->x2, line->y2}), std::vector<double>({0, 0, 1, 1}));
        EXPECT_EQ(s.polygon_get("p")->pointCount(), 0);
        auto t = s.table_get("t");
        EXPECT_EQ(t->m_name, "NoName");
        EXPECT_EQ(t->row_count(), 0);
        EXPECT_EQ(t->column_count(), 0);
        auto trend = s.moveoutTrend_get("m");
        EXPECT_TRUE(trend->m_list.empty());
        EXPECT_EQ(trend->m_radius, 300.0);
        EXPECT_TRUE(s.doubles_get("d").empty());
        // Null objects store nothing.
        s.arrayBool2D_set("x", nullptr);
        s.arrayDouble1D_set("x", nullptr);
        s.arrayDouble2D_set("x", nullptr);
        s.arrayI32_1D_set("x", nullptr);
        s.bounds_set("x", nullptr);
        s.line_set("x", nullptr);
        s.polygon_set("x", nullptr);
        s.table_set("x", nullptr);
        s.moveoutTrend_set("x", nullptr);
        s.branch_set("x", nullptr);
    });
    EXPECT_TRUE(reports.empty());
    // The same bytes as before any call, so neither the getters nor the null setters left an entry
    // behind.
    EXPECT_EQ(written(s), empty);

    // An array getter leaves its 4-byte zero entry behind.
    reportsDuring([&] { s.arrayDouble1D_get("a"); });
    EXPECT_EQ(entryBytes(s, "a"), "00 00 00 00");

    // An empty key is refused by the buffer store.
    const auto badKey = reportsDuring([&] { s.line_set("", std::make_shared<Line>(0, 0, 1, 1)); });
    ASSERT_EQ(badKey.size(), 1u);
    EXPECT_NE(badKey[0].find("MESSAGE bad key"), std::string::npos);
}

TEST(DataStoreObjects, ReadingAShortEntryLeavesWhatASaveWrites)
{
    // Readers grow a buffer they read past (the bytes there read as zeros):
    // the stored entry itself must not grow.
    const std::pair<const char*, std::function<void(DataStore&)>> getters[] = {
        {"arrayBool2D", [](DataStore& s) { s.arrayBool2D_get("e"); }},
        {"arrayDouble1D", [](DataStore& s) { s.arrayDouble1D_get("e"); }},
        {"arrayDouble2D", [](DataStore& s) { s.arrayDouble2D_get("e"); }},
        {"arrayI32_1D", [](DataStore& s) { s.arrayI32_1D_get("e"); }},
        {"bounds", [](DataStore& s) { s.bounds_get("e"); }},
        {"line", [](DataStore& s) { s.line_get("e"); }},
        {"polygon", [](DataStore& s) { s.polygon_get("e"); }},
        {"table", [](DataStore& s) { s.table_get("e"); }},
        {"moveoutTrend", [](DataStore& s) { s.moveoutTrend_get("e"); }},
        {"doubles", [](DataStore& s) { s.doubles_get("e"); }},
    };
    // Entries of 4, 8 and 9 bytes: a bare number, a polygon's magic and version with no count
    // after it, and another magic and version with one stray byte. They stop at different places
    // in a header, so a getter that reads on passes the end.
    for (const std::string& entry : {le32(1), le32(3453455) + le32(1000), le32(23340077) + le32(1000) + "ab"}) {
        for (const auto& [name, get] : getters) {
            SCOPED_TRACE(name);
            DataStore s;
            s.buffer_set("e", bufferOf(entry));
            // What counts is what a save would write, so the serialised record is compared before
            // and after. This covers the entry's length, its bytes and the cursor; a getter that
            // read through the stored buffer itself would disturb at least one of them.
            const std::string before = written(s);
            reportsDuring([&] { get(s); });
            EXPECT_EQ(written(s), before);
        }
    }
}

TEST(DataStoreObjects, ListOfDoublesLayoutAndDamage)
{
    DataStore s;
    s.doubles_set("d", {1.5, 2.5});
    // Magic, a count of 2, then the doubles: 4 + 4 + 2 * 8 = 24 bytes, which is the 18 00 00 00 in
    // the 8-byte length looked for below.
    const std::string bytes = "92 13 06 00 02 00 00 00 " + f64(1.5) + " " + f64(2.5);
    EXPECT_EQ(entryBytes(s, "d"), norm(bytes));
    // The record carries exactly those 24 bytes for the entry.
    EXPECT_NE(written(s).find(norm(le32(20097655) + "18 00 00 00 00 00 00 00 " + bytes)), std::string::npos);

    // A wrong magic is reported and the values are read anyway.
    s.buffer_set("m", bufferOf("00 00 00 00 01 00 00 00 " + f64(4)));
    std::vector<double> v;
    auto reports = reportsDuring([&] { v = s.doubles_get("m"); });
    EXPECT_EQ(v, std::vector<double>{4});
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("MESSAGE Bad magic"), std::string::npos);

    // A count beyond the bytes left gives nothing, with one report.
    s.buffer_set("c", bufferOf("92 13 06 00 FF FF FF 7F " + f64(4)));
    // The count is 2147483647 while one double follows. The value that is there is not given out,
    // since the count itself cannot be believed.
    reports = reportsDuring([&] { v = s.doubles_get("c"); });
    EXPECT_TRUE(v.empty());
    EXPECT_EQ(reports.size(), 1u);
    // A record too short for its header is not read past its end.
    s.buffer_set("s", bufferOf("92 13"));
    const std::string shortBytes = entryBytes(s, "s");
    reports = reportsDuring([&] { v = s.doubles_get("s"); });
    EXPECT_TRUE(v.empty());
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(entryBytes(s, "s"), shortBytes);

    // Asked whether the list is sound, the reader reports nothing and says so.
    for (const char* key : {"d", "m", "c", "s", "absent"}) {
        SCOPED_TRACE(key);
        bool sound = false;
        reports = reportsDuring([&] { v = s.doubles_get(key, &sound); });
        EXPECT_TRUE(reports.empty());
        // A missing list counts as sound and empty, so a caller can tell nothing stored from
        // something damaged. The bad magic under "m" makes the list unsound even though its value
        // can be read.
        EXPECT_EQ(sound, key == std::string("d") || key == std::string("absent"));
    }
    EXPECT_EQ(v, std::vector<double>{});
}

TEST(DataStoreObjects, RecordLayoutsOfLinesTrendsAndBranches)
{
    DataStore s;
    s.line_set("l", std::make_shared<Line>(1, 2, 3, 4));
    // Magic, version 1 and the four coordinates in the order x1, y1, x2, y2, 40 bytes in all.
    EXPECT_EQ(entryBytes(s, "l"), norm("E3 A6 08 00 01 00 00 00 " + f64(1) + f64(2) + f64(3) + f64(4)));

    // A line record of another version gives the zero line, and reading it
    // does not cut the entry short for the next save.
    s.buffer_set("v", bufferOf("E3 A6 08 00 02 00 00 00 " + f64(1) + f64(2) + f64(3) + f64(4) + f64(5)));
    const std::string newer = entryBytes(s, "v");
    // The zero line has x2 = 0, while a missing key gives a line with x2 = 1, so the two cases can
    // be told apart.
    EXPECT_EQ(s.line_get("v")->x2, 0.0);
    EXPECT_EQ(entryBytes(s, "v"), newer);
    s.buffer_set("w", bufferOf(le32(3453455) + le32(1001) + le32(0)));
    const std::string newerPolygon = entryBytes(s, "w");
    reportsDuring([&] { EXPECT_EQ(s.polygon_get("w")->pointCount(), 0); });
    EXPECT_EQ(entryBytes(s, "w"), newerPolygon);

    auto trend = std::make_shared<MoveoutTrendData>();
    auto loc = std::make_shared<MoveoutTrendData_Location>();
    loc->m_x = 10;
    loc->m_y = 20;
    loc->pick_add(150, 80, 100);
    trend->m_list.push_back(loc);
    s.moveoutTrend_set("t", trend);
    // A version 1001 location takes 62 bytes with one pick: magic and version, x and y, two more
    // doubles, two single bytes, the pick count and the pair 150, 80. The 100 passed to pick_add
    // is not among them.
    const std::string location1001 = le32(6767532) + le32(1001) + f64(10) + f64(20) + f64(0) + f64(0) + "00 00" +
                                     le32(1) + f64(150) + f64(80);
    EXPECT_EQ(entryBytes(s, "t"), norm(le32(5438989) + le32(1000) + le32(1) + location1001));

    // Version 1000 locations have no azimuthal terms; their picks pass
    // through pick_add, which drops times of 1 or less.
    s.buffer_set("t0", bufferOf(le32(5438989) + le32(1000) + le32(1) + le32(6767532) + le32(1000) + f64(5) + f64(6) +
                                le32(2) + f64(200) + f64(1) + f64(400) + f64(90)));
    auto old = s.moveoutTrend_get("t0");
    ASSERT_EQ(old->m_list.size(), 1u);
    EXPECT_EQ(old->m_list[0]->m_x, 5.0);
    // Two picks are stored, (200, 1) and (400, 90). The first has a time of 1 and is dropped, so
    // the number of picks read can be smaller than the count in the record.
    EXPECT_EQ(old->m_list[0]->m_picks, (std::vector<std::pair<double, double>>{{400, 90}}));

    auto branch = std::make_shared<Branch>();
    auto b = std::make_shared<BranchLocation>(1, 2);
    b->m_flags->m_data[1] = true;
    b->m_velocity->m_data[1] = 2000;
    branch->m_list.push_back(b);
    s.branch_set("b", branch);
    // A fixed block of 28 bytes: the number 1000, two empty string records, then 1 and 0. floats8
    // puts it after the cells.
    const std::string header = "E8 03 00 00 49 C7 0C 00 00 00 00 00 49 C7 0C 00 00 00 00 00 01 00 00 00 00 00 00 00";
    // Spells the record of an eight-cell float array in which cell 1 alone may differ from zero:
    // magic, the length 8, the cells, then the fixed block.
    auto floats8 = [&](float at1) {
        std::string cells;
        for (int i = 0; i < 8; ++i) {
            const float f = i == 1 ? at1 : 0.0f;
            uint8_t raw[4];
            std::memcpy(raw, &f, 4);
            cells += bytesToHex(raw, 4) + " ";
        }
        return le32(6533099) + le32(8) + cells + header;
    };
    // Ten flags take 20 bytes, two for each, so flag 1 is the pair 01 00 at byte 2.
    const std::string flags = le32(4440881) + le32(10) + "00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";
    // The four float arrays are minimum offset, maximum offset, velocity and delay time, so the
    // 2000 stands in the third. The branch's weighting 1 and scalar 1000 come last, after all
    // locations, and these are the defaults since the test did not set them.
    EXPECT_EQ(entryBytes(s, "b"), norm(le32(3454309) + le32(1001) + le32(1) + le32(89589798) + le32(1000) + f64(1) +
                                       f64(2) + flags + floats8(0) + floats8(0) + floats8(2000) + floats8(0) +
                                       le32(1) + f64(1000)));

    // Version 1000 has no weighting and scalar: the defaults stay. A scalar of
    // 50 reads as 100, a weighting of 7 as 1.
    s.buffer_set("b0", bufferOf(le32(3454309) + le32(1000) + le32(0)));
    // The record ends right after a location count of 0. A reader that expected weighting and
    // scalar whatever the version would run past the end here.
    Branch b0(s.buffer_get("b0"));
    EXPECT_EQ(b0.m_weighting, 1);
    EXPECT_EQ(b0.m_scalar, 1000.0);
    s.buffer_set("b1", bufferOf(le32(3454309) + le32(1001) + le32(0) + le32(7) + f64(50)));
    Branch b1(s.buffer_get("b1"));
    EXPECT_EQ(b1.m_weighting, 1);
    EXPECT_EQ(b1.m_scalar, 100.0);
}

TEST(DataStoreObjects, DamagedRecordsStopWithWhatWasRead)
{
    DataStore s;
    // Two trend locations announced, the second one cut off: it is kept
    // with its initial values and ends the reading.
    const std::string loc = le32(6767532) + le32(1000) + f64(5) + f64(6) + le32(1) + f64(200) + f64(90);
    s.buffer_set("t", bufferOf(le32(5438989) + le32(1000) + le32(2) + loc + le32(6767532) + le32(1000) + f64(1) +
                               f64(2) + le32(1000000)));
    std::shared_ptr<MoveoutTrendData> trend;
    auto reports = reportsDuring([&] { trend = s.moveoutTrend_get("t"); });
    ASSERT_EQ(trend->m_list.size(), 2u);
    EXPECT_EQ(trend->m_list[0]->m_x, 5.0);
    // The bytes do contain x = 1 and y = 2 for this location, but its count of 1,000,000 picks
    // cannot be met, so none of its fields is taken over and x keeps its initial 0.
    EXPECT_EQ(trend->m_list[1]->m_x, 0.0);
    EXPECT_TRUE(trend->m_list[1]->m_picks.empty());
    EXPECT_EQ(reports.size(), 1u);

    // A branch location with a wrong magic ends the reading with one report.
    s.buffer_set("b", bufferOf(le32(3454309) + le32(1001) + le32(3) + le32(1234) + std::string(200, '0')));
    std::shared_ptr<Branch> branch;
    reports = reportsDuring([&] { branch = std::make_shared<Branch>(s.buffer_get("b")); });
    EXPECT_TRUE(branch->m_list.empty());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("MESSAGE magic"), std::string::npos);

    // A polygon whose count the bytes cannot hold stays empty.
    s.buffer_set("p", bufferOf(le32(3453455) + le32(1000) + le32(1000) + f64(1) + f64(2)));
    std::shared_ptr<Polygon> polygon;
    reports = reportsDuring([&] { polygon = s.polygon_get("p"); });
    EXPECT_EQ(polygon->pointCount(), 0);
    EXPECT_EQ(reports.size(), 1u);
}
