#include "data/Shared/datastore.h"

#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"

#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Tarnwick::Buffer;
using Tarnwick::DataStore;
using Tarnwick::ErrorReporter;
using Tarnwick::Test::bytesToHex;
using Tarnwick::Test::hexToBytes;

namespace {

const std::string kHeader = "7D D5 D7 01 E8 03 00 00";
const std::string kZero = "00 00 00 00";
const std::string kEmptyRecord = kHeader + " " + kZero + " " + kZero + " " + kZero + " " + kZero;

// The canonical spelling of hex bytes, as bytesToHex writes them.
std::string norm(const std::string& hex)
{
    const auto bytes = hexToBytes(hex);
    return bytesToHex(bytes.data(), bytes.size());
}

std::string text(const std::string& hexBytes, int n)
{
    // A string record of n bytes given as hex.
    static const char* kCounts[] = {"00 00 00 00", "01 00 00 00", "02 00 00 00"};
    return "49 C7 0C 00 " + std::string(kCounts[n]) + " " + hexBytes;
}

std::shared_ptr<Buffer> bufferOf(const std::string& hex)
{
    const auto bytes = hexToBytes(hex);
    return std::make_shared<Buffer>(bytes.data(), bytes.size());
}

std::string written(const DataStore& store)
{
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
    const size_t before = reporter.recordedLines().size();
    testing::internal::CaptureStdout();
    f();
    const std::string printed = testing::internal::GetCapturedStdout();
    if (out) *out = printed;
    const auto lines = reporter.recordedLines();
    std::vector<std::string> reports;
    for (size_t i = before; i < lines.size(); ++i)
        if (lines[i] != " ") reports.push_back(lines[i]);
    return reports;
}

}  // namespace

TEST(DataStore, GettersStoreTheirDefaultOnAMissingKey)
{
    DataStore s;
    EXPECT_EQ(s.value_get_int("n", 5), 5);
    EXPECT_EQ(s.value_get("n", "x"), "5");
    EXPECT_EQ(s.value_get_int("n", 7), 5);

    EXPECT_EQ(s.value_get_double("tiny", 1e-7), 0.0);
    EXPECT_EQ(s.value_get("tiny", ""), "0.000000");
    EXPECT_EQ(s.value_get_double("half", 0.5), 0.5);
    EXPECT_EQ(s.value_get("half", ""), "0.500000");

    EXPECT_TRUE(s.value_get_bool("flag", true));
    EXPECT_EQ(s.value_get("flag", ""), "1");
    EXPECT_EQ(s.value_get_or_error("missing"), "Error");
    EXPECT_TRUE(s.value_exists("missing"));

    EXPECT_TRUE(s.stringList_get("list").empty());
    EXPECT_TRUE(s.stringList_exists("list"));
}

TEST(DataStore, StoredTextIsReadAsNumbersOrGivesTheDefault)
{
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
    for (const auto& c : cases) {
        DataStore s;
        s.value_set("k", c.stored);
        EXPECT_EQ(s.value_get_int("k", -1), c.asInt) << c.stored;
        EXPECT_EQ(s.value_get_int64("k", -1), c.asInt64) << c.stored;
        EXPECT_EQ(s.value_get_double("k", -1.5), c.asDouble) << c.stored;
        EXPECT_EQ(s.value_get("k", "?"), c.stored) << "reading changed the text";
    }
}

TEST(DataStore, TypedSettersWriteTheirTextForms)
{
    DataStore s;
    s.value_set_int("i", -42);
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
    s.value_set("two", "2");
    EXPECT_TRUE(s.value_get_bool("two", false));
}

TEST(DataStore, ClampingLetsTheMaximumWinAndKeepsTheStoredText)
{
    DataStore s;
    s.value_set("v", "7");
    EXPECT_EQ(s.value_get_int_clamped("v", 0, 10, 5), 5);
    EXPECT_EQ(s.value_get_int_clamped("v", 0, 0, 5), 5);
    EXPECT_EQ(s.value_get_int_clamped("v", 0, 8, 20), 8);
    EXPECT_EQ(s.value_get_double_clamped("missing", 3.0, 0.0, 1.0), 1.0);
    EXPECT_EQ(s.value_get("v", ""), "7");
    EXPECT_EQ(s.value_get("missing", ""), "3.000000");
}

TEST(DataStore, ChildrenAndBuffersAreSharedNotCopied)
{
    DataStore s;
    auto child = s.tree_get("c");
    EXPECT_EQ(s.tree_get("c"), child);
    child->value_set("x", "1");
    EXPECT_EQ(s.tree_get("c")->value_get("x", ""), "1");
    EXPECT_EQ(s.tree_keys(), std::vector<std::string>{"c"});

    auto b = s.buffer_get("b");
    EXPECT_EQ(b->length(), 4u);
    EXPECT_TRUE(s.buffer_exists("b"));
    b->m_position = 3;
    EXPECT_EQ(s.buffer_get("b"), b);
    EXPECT_EQ(b->position(), 0u);
    s.buffer_remove("b");
    EXPECT_FALSE(s.buffer_exists("b"));
}

TEST(DataStore, EmptyKeysAndMissingObjectsAreReportedAndNotStored)
{
    DataStore s;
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
    auto payload = std::make_shared<Buffer>(16);
    payload->putBytes(hexToBytes("AA BB").data(), 2);
    s.buffer_set("b", payload);
    const std::string expected = kHeader + " " + kZero + " 01 00 00 00 " + text("6C", 1) + " 01 00 00 00 " +
                                 text("78", 1) + " 01 00 00 00 " + text("63", 1) + " " + kEmptyRecord +
                                 " 01 00 00 00 " + text("62", 1) + " 77 AA 32 01 02 00 00 00 00 00 00 00 AA BB";
    EXPECT_EQ(written(s), norm(expected));
}

TEST(DataStore, ReadsEveryKindOfEntryAndStopsAtTheEndOfTheRecord)
{
    const std::string hex = kHeader + " 02 00 00 00 " + text("61", 1) + " " + text("62", 1) + " " +
                            text("6B", 1) + " " + text("", 0) + " 01 00 00 00 " + text("6C", 1) + " 02 00 00 00 " +
                            text("78", 1) + " " + text("79 7A", 2) + " 01 00 00 00 " + text("63", 1) + " " + kHeader +
                            " 01 00 00 00 " + text("71", 1) + " " + text("72", 1) + " " + kZero + " " + kZero + " " +
                            kZero + " 01 00 00 00 " + text("62", 1) + " 77 AA 32 01 03 00 00 00 00 00 00 00 01 02 03";
    auto buffer = bufferOf(hex + " 00 00 00 00 00 00");
    bool ok = false;
    DataStore s(buffer, true, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(buffer->position(), hexToBytes(hex).size());
    EXPECT_EQ(s.value_get("a", ""), "b");
    EXPECT_EQ(s.value_get("k", "d"), "");
    EXPECT_EQ(s.stringList_get("l"), (std::vector<std::string>{"x", "yz"}));
    EXPECT_EQ(s.tree_get("c")->value_get("q", ""), "r");
    auto b = s.buffer_get("b");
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
    auto buffer = bufferOf("7D D5 D7 02 E8 03 00 00 00 00 00 00 00 00 00 00");
    testing::internal::CaptureStdout();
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
    const std::string ab = " 01 00 00 00 " + text("61", 1) + " " + text("62", 1);
    struct Case {
        const char* name;
        std::string hex;
        bool keepsAB;
    };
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
        const auto reports = reportsDuring([&] { s = std::make_shared<DataStore>(buffer, true, &ok); });
        ASSERT_EQ(reports.size(), 1u) << c.name;
        EXPECT_NE(reports[0].find("MESSAGE Corrupt record: "), std::string::npos) << reports[0];
        EXPECT_FALSE(ok) << c.name;
        EXPECT_LE(buffer->length(), hexToBytes(c.hex).size()) << c.name << ": read past the end";
        EXPECT_EQ(s->value_exists("a"), c.keepsAB) << c.name;

        // Bytes from outside: the same verdict with nothing reported or printed.
        auto again = bufferOf(c.hex);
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
    const auto reports = reportsDuring(
        [&] { DataStore::read_untrusted(bufferOf("7D D5 D7 02 E8 03 00 00 00 00 00 00 00 00 00 00"), ok); },
        &printed);
    EXPECT_EQ(printed, "");
    EXPECT_TRUE(reports.empty());
    EXPECT_FALSE(ok);

    std::shared_ptr<DataStore> s;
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
    payload->putInt32At(0, 8);
    EXPECT_EQ(copy->tree_get("c")->tree_get("d")->value_get("User", ""), "u");
    EXPECT_EQ(copy->buffer_get("b")->getInt32At(0), 7);
    EXPECT_EQ(s.value_get("PASSWORD", ""), "x");
}

TEST(DataStore, NestingDeeperThanTheLimitIsRefused)
{
    // Records nested `levels` deep, each holding one child under "c".
    auto nested = [](int levels) {
        std::string hex;
        for (int i = 0; i < levels; ++i) hex += kHeader + " " + kZero + " " + kZero + " 01 00 00 00 " + text("63", 1) + " ";
        hex += kEmptyRecord;
        for (int i = 0; i < levels; ++i) hex += " " + kZero;
        return bufferOf(hex);
    };
    auto depthOf = [](DataStore& s) {
        int depth = 0;
        for (DataStore* p = &s; p->tree_exists("c"); p = p->tree_get("c").get()) ++depth;
        return depth;
    };

    bool ok = false;
    DataStore deepest(nested(DataStore::kMaxDepth), true, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(depthOf(deepest), DataStore::kMaxDepth);

    std::shared_ptr<DataStore> tooDeep;
    const auto reports =
        reportsDuring([&] { tooDeep = std::make_shared<DataStore>(nested(DataStore::kMaxDepth + 1), true, &ok); });
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("nested deeper than 64"), std::string::npos) << reports[0];
    EXPECT_FALSE(ok);
    EXPECT_EQ(depthOf(*tooDeep), DataStore::kMaxDepth);
}

TEST(DataStore, EmptyKeysInStoredRecordsAreSkippedWithOneReport)
{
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
    DataStore s;
    s.value_set("a", "1");
    s.value_set("PassWord", "secret");
    s.stringList_set("l", {"x"});
    s.buffer_set("b", std::make_shared<Buffer>(8));
    s.tree_get("c")->value_set("password", "hidden");
    s.tree_get("c")->value_set("q", "r");

    testing::internal::CaptureStdout();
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
