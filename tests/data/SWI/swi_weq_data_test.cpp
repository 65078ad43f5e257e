/*
 * Saves collections of inversion records and loads them again, checking both the bytes and the
 * restored fields. The collection's constructor loads from its path and save() writes to it, so a
 * test saves with one object and builds another on the same path to read. The hex helpers compare
 * whole files or alter a single byte before loading. A Reports object gathers messages raised
 * during its lifetime and is therefore created before the load under test.
 */
#include "data/SWI/swi_weq_data.h"

#include "data/SWI/swi_analysis.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/tools/buffersupport.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace Tarnwick;
using Tarnwick::Test::bufferOf;
using Tarnwick::Test::bytesToHex;
using Tarnwick::Test::Reports;

namespace {

// An options record without entries takes 24 bytes, low byte first.
const std::string kEmptyStore = "7D D5 D7 01 E8 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";

// The text has two digits and a space per byte, so byte n starts at character 3 * n; withByte()
// further down relies on this.
std::string fileHex(const std::string& path)
{
    const auto b = VelmoraFileSystem::instance().buffer_read_file(VelmoraAppData::root_path_of(path));
    return bytesToHex(b->data(), b->length());
}

// ASSERT_TRUE needs a function that returns void. A failure leaves this helper but does not stop
// the calling test.
void writeHex(const std::string& path, const std::string& hex)
{
    auto b = bufferOf(hex);
    // Puts the position behind the last byte, where it would stand after writing the bytes in
    // sequence.
    b->m_position = b->length();
    ASSERT_TRUE(VelmoraFileSystem::instance().buffer_save_file(VelmoraAppData::root_path_of(path), b, true));
}

// The fields get differing values, so two that are swapped on the way to or from the file show up.
// The same arguments build an equal record again, which the round-trip test uses as its expected
// value.
std::shared_ptr<SWI_WEQ_Data> record(int64_t key, double base)
{
    auto r = std::make_shared<SWI_WEQ_Data>();
    r->key = key;
    r->d1 = base + 1;
    r->d2 = base + 2;
    r->i1 = 7;
    r->i2 = -8;
    r->d3 = base + 3;
    r->d4 = base + 4;
    r->d5 = base + 5;
    r->d6 = base + 6;
    r->d7 = base + 7;
    r->array = std::make_shared<Array_Double_1D>(3);
    r->array->m_data[2] = base * 10;
    r->picks_first->id = key;
    r->picks_first->add_pick(0, 10.0, 300.0 + base);
    r->picks_second->add_pick(1, 20.0, 500.0);
    r->picks_second->add_pick(1, 25.0, 450.0);
    return r;
}

}  // namespace

// A model without "weq.data" has an empty collection; saving it writes the
// magic, the version, the empty options record and a count of 0.
TEST(SwiWeqData, EmptyCollectionFile)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/weq.data";
    Reports reports;
    // A path without a file is a normal start, not an error: the collection is empty and no
    // message is raised.
    SWI_WEQ_Data_Collection c(VelmoraAppData::root_path_of(path));
    EXPECT_TRUE(c.records.empty());
    EXPECT_TRUE(c.options->value_keys().empty());
    EXPECT_TRUE(reports.messages().empty());
    ASSERT_TRUE(c.save());
    EXPECT_EQ(fileHex(path), "6D A4 62 00 E8 03 00 00 " + kEmptyStore + " 00 00 00 00");
}

// Options and records come back field for field, in file order; the two
// int32 values follow all seven doubles in the file.
TEST(SwiWeqData, RecordsRoundTrip)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/weq.data";
    {
        SWI_WEQ_Data_Collection c(VelmoraAppData::root_path_of(path));
        c.options->value_set("le_model_width", "1200");
        c.records = {record(11, 100.0), record(-3, 200.0)};
        ASSERT_TRUE(c.save());
    }
    const auto bytes = VelmoraFileSystem::instance().buffer_read_file(VelmoraAppData::root_path_of(path));
    // After the header, the options record and the count, the first record
    // starts with its magic, version and key; the int32 pair sits after the
    // seven doubles.
    uint64_t first = 0;
    // The options record grows with its entries, so the first record is located by its magic,
    // searching from behind the 8-byte file header.
    for (uint64_t p = 8; p + 4 <= bytes->length(); ++p)
        if (bytesToHex(bytes->data() + p, 4) == "07 C8 4A 00") {
            first = p;
            break;
        }
    ASSERT_GT(first, 0u);
    EXPECT_EQ(bytes->getInt32At(first - 4), 2);
    EXPECT_EQ(bytesToHex(bytes->data() + first, 16), "07 C8 4A 00 E8 03 00 00 0B 00 00 00 00 00 00 00");
    // Magic, version and the 8-byte key put d1 at offset 16. The other doubles follow in steps of
    // 8, so d3 comes straight after d2 at 32 and d7 is at 64. The integers take 72 and 76, and the
    // array begins at 80 with its own magic.
    EXPECT_EQ(bytes->getDoubleAt(first + 16), 101.0);
    EXPECT_EQ(bytes->getDoubleAt(first + 24), 102.0);
    EXPECT_EQ(bytes->getDoubleAt(first + 32), 103.0);
    EXPECT_EQ(bytes->getDoubleAt(first + 64), 107.0);
    EXPECT_EQ(bytes->getInt32At(first + 72), 7);
    EXPECT_EQ(bytes->getInt32At(first + 76), -8);
    EXPECT_EQ(bytes->getInt32At(first + 80), Array_Double_1D::kMagic);

    SWI_WEQ_Data_Collection back(VelmoraAppData::root_path_of(path));
    EXPECT_EQ(back.options->value_get("le_model_width", ""), "1200");
    ASSERT_EQ(back.records.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const auto want = record(i == 0 ? 11 : -3, i == 0 ? 100.0 : 200.0);
        const auto& got = *back.records[static_cast<size_t>(i)];
        EXPECT_EQ(got.key, want->key);
        EXPECT_EQ(got.d1, want->d1);
        EXPECT_EQ(got.d2, want->d2);
        EXPECT_EQ(got.i1, 7);
        EXPECT_EQ(got.i2, -8);
        EXPECT_EQ(got.d3, want->d3);
        EXPECT_EQ(got.d7, want->d7);
        ASSERT_EQ(got.array->length, 3u);
        EXPECT_EQ(got.array->m_data[2], want->array->m_data[2]);
        EXPECT_EQ(got.picks_first->id, want->key);
        ASSERT_EQ(got.picks_first->pick_count(), 1);
        EXPECT_EQ(got.picks_first->picks[0]->velocity, want->picks_first->picks[0]->velocity);
        ASSERT_EQ(got.picks_second->pick_count(), 2);
        EXPECT_EQ(got.picks_second->picks[1]->frequency, 25.0);
    }
    // Saving again writes the same bytes.
    const std::string before = fileHex(path);
    ASSERT_TRUE(back.save());
    EXPECT_EQ(fileHex(path), before);
}

// Bad files: one report each, empty options where the header is bad, and
// only the whole records before a bad one.
TEST(SwiWeqData, BadFilesAreReportedOnce)
{
    QTemporaryDir dir;
    const std::string good = dir.path().toStdString() + "/good";
    {
        SWI_WEQ_Data_Collection c(VelmoraAppData::root_path_of(good));
        c.options->value_set("combo_method", "1");
        c.records = {record(1, 1.0), record(2, 2.0)};
        ASSERT_TRUE(c.save());
    }
    const std::string goodHex = fileHex(good);
    const auto bytes = VelmoraFileSystem::instance().buffer_read_file(VelmoraAppData::root_path_of(good));
    // The second record's magic.
    uint64_t second = 0;
    // Searching backwards finds the last magic first, which is the second record's as the file
    // holds two. Stopping above 8 stays clear of the file header and keeps the unsigned p from
    // wrapping.
    for (uint64_t p = bytes->length() - 4; p > 8; --p)
        if (bytesToHex(bytes->data() + p, 4) == "07 C8 4A 00") {
            second = p;
            break;
        }
    ASSERT_GT(second, 0u);
    // Replaces the two digits of one byte and leaves the length unchanged. Byte 4 is at character
    // 12, where E8 turned into E9 makes version 1000 into 1001.
    auto withByte = [&](uint64_t at, const std::string& b) {
        std::string h = goodHex;
        h.replace(at * 3, 2, b);
        return h;
    };
    // records is the number of whole records kept, options whether the combo_method entry is
    // present after loading. A fault in the second record leaves the options and the first record
    // in place. The last case announces five records with no bytes behind the count; its options
    // record is empty, so the entry cannot be there.
    struct Case {
        std::string name;
        std::string hex;
        std::string report;
        size_t records;
        bool options;
    } cases[] = {
        {"file version 1001", withByte(4, "E9"), "Bad version", 0, false},
        {"file magic", withByte(0, "6E"), "Bad magic", 0, false},
        {"second record magic", withByte(second, "08"), "Bad magic", 1, true},
        {"second record version", withByte(second + 4, "E9"), "bad version", 1, true},
        {"count beyond the bytes", "6D A4 62 00 E8 03 00 00 " + kEmptyStore + " 05 00 00 00", "Bad record count", 0,
         false},
    };
    for (const auto& c : cases) {
        // c is a reference into the array, so its address gives the index and thereby a separate
        // file per case.
        const std::string path = dir.path().toStdString() + "/weq_" + std::to_string(&c - cases);
        writeHex(path, c.hex);
        Reports reports;
        SWI_WEQ_Data_Collection w(VelmoraAppData::root_path_of(path));
        const auto m = reports.lines();
        ASSERT_EQ(m.size(), 1u) << c.name;
        EXPECT_NE(m[0].find("data/SWI/swi_weq_data"), std::string::npos) << c.name;
        // The comparison includes upper and lower case, which tells the file header's "Bad
        // version" from a record's "bad version".
        EXPECT_EQ(reports.messages()[0], c.report) << c.name;
        EXPECT_EQ(w.records.size(), c.records) << c.name;
        EXPECT_EQ(w.options->value_exists("combo_method"), c.options) << c.name;
    }
}
