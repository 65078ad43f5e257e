/*
 * Checks the array classes as a family: construction and index rules, cached extremes, byte
 * records, storage changes, numerical routines and the reuse of memory blocks. Typically a test
 * fills an array through set or straight through m_data, runs one method and compares cells, flags
 * and the messages gathered by a Reports object. Writing through m_data goes round the cache of
 * extremes, so what a later min or max returns depends on minmax_stale. Record tests exchange hex
 * text with a Buffer, whose m_position has to be put back to the start between writing and
 * reading. The bit-for-bit tests recompute a result with plain loops in the same number types and
 * compare the memory, which also tells the two zeros apart.
 */
#include "data/Shared/array_velmora.h"

#include "data/DelayTime/branch.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grids.h"
#include "tests/tools/buffersupport.h"
#include "tests/tools/testsupport.h"

#include "tests/tools/arraysupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <thread>

using namespace Tarnwick;
using Tarnwick::Test::Reports;
using Tarnwick::Test::bufferOf;
using Tarnwick::Test::cells;
using Tarnwick::Test::floats;
using Tarnwick::Test::hexToBytes;
using Tarnwick::Test::written;

namespace {

using Strings = std::vector<std::string>;

// The common header with default fields: version 1000, two empty strings,
// attribute 1, no texts.
const char* kDefaultHeader = "E8 03 00 00  49 C7 0C 00 00 00 00 00  49 C7 0C 00 00 00 00 00  01 00 00 00  00 00 00 00";

// Compares by value, so a negative zero passes and a NaN does not; an empty range counts as zero.
template <typename T>
bool allZero(const T* cells, uint64_t n)
{
    for (uint64_t i = 0; i < n; ++i)
        if (cells[i] != T{}) return false;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and bad-index behaviour, one row per class
// ---------------------------------------------------------------------------

struct Observed {
    // Lengths and the zero check are passed in at construction because they describe the fresh
    // array, before the probe starts to write to it. The remaining fields are filled as the probe
    // goes on.
    Observed(std::vector<int64_t> l, bool zero) : lengths(std::move(l)), zeroCells(zero) {}
    std::vector<int64_t> lengths;
    bool zeroCells = false;
    // Widened to double so that one comparison serves bool, integer and floating cells; -999999 is
    // exact in float too.
    double badRead = 0;
    bool unchangedAfterBadWrite = false;
    Strings reports;
};

// One row per class. The probe is a function, not a stored result, so the array and its collector
// are made while the row's trace is active and a failure is shown with its class name.
struct AccessCase {
    const char* cls;
    std::function<Observed()> probe;
    std::vector<int64_t> lengths;
    double badRead;
    Strings reports;  // construction reports, then those of the bad read and the bad write
};

TEST(ArrayFamily, ConstructionAndBadIndexPerClass)
{
    // Short vectors are lengthened without a report: the bool and integer ones to 10 cells, the
    // float and double ones to 2. Grids and volumes raise a length below 1 to 1 and report it. The
    // expected lengths and report lists below follow from this.
    const std::vector<AccessCase> cases = {
        {"Array_Bool_1D",
         [] {
             // The collector comes before the array, so that reports made during construction are
             // gathered as well.
             Reports r;
             auto a = std::make_shared<Array_Bool_1D>(1);
             Observed o{{int64_t(a->length)}, allZero(a->m_data, a->length)};
             o.badRead = a->get(-1) ? 1 : 0;
             // Index 10 is the first one past the end. This class passes over bad indexes in
             // silence, as the empty report list of its row shows.
             a->set(10, true);
             a->set(-1, true);
             o.unchangedAfterBadWrite = allZero(a->m_data, a->length);
             o.reports = r.messages();
             return o;
         },
         {10}, 0, {}},
        {"Array_I16_1D",
         [] {
             Reports r;
             auto a = std::make_shared<Array_I16_1D>(1);
             Observed o{{int64_t(a->length)}, allZero(a->m_data, a->length)};
             o.badRead = a->get(10);
             a->set(-1, 7);
             // minmax_stale is still set from construction; a refused write must not clear it.
             o.unchangedAfterBadWrite = allZero(a->m_data, a->length) && a->minmax_stale;
             o.reports = r.messages();
             return o;
         },
         {10}, 0, {}},
        {"Array_I32_1D",
         [] {
             Reports r;
             auto a = std::make_shared<Array_I32_1D>(3);
             Observed o{{int64_t(a->length)}, allZero(a->m_data, a->length)};
             o.badRead = a->get(-1);
             a->set(10, 7);
             o.unchangedAfterBadWrite = allZero(a->m_data, a->length);
             o.reports = r.messages();
             return o;
         },
         {10}, 0, {}},
        {"Array_I64_1D",
         [] {
             Reports r;
             auto a = std::make_shared<Array_I64_1D>(0);
             Observed o{{int64_t(a->length)}, allZero(a->m_data, a->length)};
             o.badRead = double(a->get(10));
             a->set(-5, 7);
             o.unchangedAfterBadWrite = allZero(a->m_data, a->length);
             o.reports = r.messages();
             return o;
         },
         {10}, 0, {}},
        {"Array_Float_1D",
         [] {
             Reports r;
             auto a = std::make_shared<Array_Float_1D>(1);
             Observed o{{int64_t(a->length)}, allZero(a->m_data, a->length)};
             o.badRead = a->get(a->length);
             // Converting -1 to uint64_t gives 2^64 - 1, an index past the end of any array.
             a->set(uint64_t(-1), 7);  // a negative index from a caller
             a->add_to(2, 1);
             o.unchangedAfterBadWrite = allZero(a->m_data, a->length);
             o.reports = r.messages();
             return o;
         },
         {2}, 0, {"Bad index", "Bad index", "Bad index"}},
        {"Array_Double_1D",
         [] {
             Reports r;
             auto a = std::make_shared<Array_Double_1D>(0);
             Observed o{{int64_t(a->length)}, allZero(a->m_data, a->length)};
             // Index 1 is inside the two cells, so this row reads an ordinary zero and expects no
             // report.
             o.badRead = a->get(1);
             o.unchangedAfterBadWrite = true;  // past the end grows: see below
             o.reports = r.messages();
             return o;
         },
         {2}, 0, {}},
        {"Array_Bool_2D",
         [] {
             Reports r;
             auto a = std::make_shared<Array_Bool_2D>(0, 3);
             Observed o{{a->length1, a->length2}, allZero(a->m_data[0], 3)};
             // Row -1 reads as false, and neither this nor the write to column 3 is reported; the
             // one message of this row comes from the zero length1.
             o.badRead = a->get(-1, 0) ? 1 : 0;
             a->set(0, 3, true);
             o.unchangedAfterBadWrite = allZero(a->m_data[0], 3);
             o.reports = r.messages();
             return o;
         },
         {1, 3}, 0, {"length1 < 1"}},
        {"Array_I32_2D",
         [] {
             Reports r;
             auto a = std::make_shared<Array_I32_2D>(2, -4);
             Observed o{{a->length1, a->length2}, allZero(a->m_data[0], 2)};
             // Integer grids answer a bad read with -999999 and report it, unlike the bool grid
             // above.
             o.badRead = a->get(2, 0);
             a->set(0, -1, 5);
             o.unchangedAfterBadWrite = allZero(a->m_data[0], 2);
             o.reports = r.messages();
             return o;
         },
         {2, 1}, -999999, {"length2 < 1", "Bad index", "Bad index"}},
        {"Array_Float_2D",
         [] {
             Reports r;
             auto a = std::make_shared<Array_Float_2D>(0, 5);
             // Brings the cache up to date first, so that a refused write which marked it stale
             // would show in the check below.
             a->update_min_max();
             Observed o{{a->length1, a->length2}, allZero(a->m_data[0], 5)};
             // A read outside the float grid is moved to the nearest cell and not reported: row 3
             // becomes 0 and column 9 becomes 4.
             o.badRead = a->get(3, 9);  // clamped: reads cell (0, 4)
             a->set(-1, 0, 5);
             o.unchangedAfterBadWrite = allZero(a->m_data[0], 5) && !a->minmax_stale;
             o.reports = r.messages();
             return o;
         },
         {1, 5}, 0, {"length1 < 1"}},
        {"Array_Double_2D",
         [] {
             Reports r;
             auto a = std::make_shared<Array_Double_2D>(3, 3);
             a->update_min_max();
             // Nine cells are read on from the first row's pointer, which relies on the rows of a
             // grid lying in one block.
             Observed o{{a->length1, a->length2}, allZero(a->m_data[0], 9)};
             o.badRead = a->get(-1, 0);
             a->set(-1, 0, 5);
             a->add_to(0, 3, 5);
             // Column 3 is one past the last. It is the fourth bad access here, after get, set and
             // add_to, and the row expects four reports.
             a->fill_column(3, 5);
             o.unchangedAfterBadWrite = allZero(a->m_data[0], 9) && !a->minmax_stale;
             o.reports = r.messages();
             return o;
         },
         {3, 3}, -999999.0, {"Bad index", "Bad index", "Bad index", "Bad index"}},
        {"Array_Float_3D",
         [] {
             Reports r;
             auto a = std::make_shared<Array_Float_3D>(0, 0, 0);
             // Each of the three lengths is raised separately, which gives three construction
             // reports before the three from the accesses.
             Observed o{{a->length1, a->length2, a->length3}, allZero(a->m_data[0][0], 1)};
             o.badRead = a->get(0, 0, 1);
             a->set(0, -1, 0, 5);
             a->add_to(1, 0, 0, 5);
             o.unchangedAfterBadWrite = allZero(a->m_data[0][0], 1);
             o.reports = r.messages();
             return o;
         },
         {1, 1, 1}, -999999, {"length1 < 1", "length2 < 1", "length3 < 1", "Bad index", "Bad index", "Bad index"}},
        {"Array_Double_3D",
         [] {
             Reports r;
             auto a = std::make_shared<Array_Double_3D>(2, 0, 2);
             // 2 * 1 * 2 = 4 cells after length2 has been raised to 1, again read as one block.
             Observed o{{a->length1, a->length2, a->length3}, allZero(a->m_data[0][0], 4)};
             o.badRead = a->get(2, 0, 0);
             a->set(0, 0, 2, 5);
             o.unchangedAfterBadWrite = allZero(a->m_data[0][0], 4);
             o.reports = r.messages();
             return o;
         },
         {2, 1, 2}, -999999, {"length2 < 1", "Bad index", "Bad index"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cls);
        const Observed o = c.probe();
        EXPECT_EQ(o.lengths, c.lengths);
        EXPECT_TRUE(o.zeroCells);
        EXPECT_EQ(o.badRead, c.badRead);
        EXPECT_TRUE(o.unchangedAfterBadWrite);
        EXPECT_EQ(o.reports, c.reports);
    }
}

TEST(ArrayFamily, FloatVectorExtremesFollowTheCellOrder)
{
    // As one pass from the first cell: a value that is not a number never
    // replaces one, a first cell that is not a number stays, and of two
    // zeros the one met first is kept.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The two sign fields are needed because -0 and 0 compare equal; the check with signbit tells
    // them apart.
    struct Case {
        const char* name;
        std::vector<float> cells;
        float lo, hi;
        bool loNegative, hiNegative;
    };
    std::vector<float> spread(21);
    // 8 and 21 share no factor, so the products run through 0 to 20 once each. The least value,
    // -10, lies in cell 0 and the greatest, 10, in cell 13.
    for (size_t i = 0; i < spread.size(); ++i) spread[i] = float((i * 8) % 21) - 10.0f;
    std::vector<float> zeros(19, 3.0f);
    // Met first, but in a later one of eight interleaved passes than the other.
    zeros[6] = -0.0f;
    // Cell 9 is in pass 1 (9 mod 8) and cell 6 in pass 6, so joining the passes by their number
    // would pick this zero, although cell 6 comes first in the array.
    zeros[9] = 0.0f;
    std::vector<float> positiveZeroFirst(19, -0.0f);
    // The negative zeros that follow equal the first cell and do not replace it, so both extremes
    // keep a clear sign bit.
    positiveZeroFirst[0] = 0.0f;
    std::vector<float> nanFirst(17, 1.0f);
    nanFirst[0] = nan;
    std::vector<float> nanLater(17, 1.0f);
    nanLater[9] = nan;
    // Cell 16 is what remains of 17 cells after two groups of eight, so a minimum lost in the
    // leftover cells would show.
    nanLater[16] = -2.0f;
    for (const Case& c : {Case{"spread", spread, -10.0f, 10.0f, true, false},
                          Case{"zero minimum met negative first", zeros, -0.0f, 3.0f, true, false},
                          Case{"zeros only, positive first", positiveZeroFirst, 0.0f, 0.0f, false, false},
                          Case{"not a number first", nanFirst, nan, nan, false, false},
                          Case{"not a number later", nanLater, -2.0f, 1.0f, true, false},
                          Case{"short", {2.0f, -1.0f, 5.0f}, -1.0f, 5.0f, true, false}}) {
        SCOPED_TRACE(c.name);
        auto a = std::make_shared<Array_Float_1D>(c.cells.size());
        std::copy(c.cells.begin(), c.cells.end(), a->m_data);
        a->update_min_max();
        EXPECT_FALSE(a->minmax_stale);
        // NaN is unequal to itself, so these cases need checks of their own and skip the equality
        // and sign checks.
        if (std::isnan(c.lo)) {
            EXPECT_TRUE(std::isnan(a->min_value));
            EXPECT_TRUE(std::isnan(a->max_value));
            continue;
        }
        EXPECT_EQ(a->min_value, c.lo);
        EXPECT_EQ(a->max_value, c.hi);
        EXPECT_EQ(std::signbit(a->min_value), c.loNegative);
        EXPECT_EQ(std::signbit(a->max_value), c.hiNegative);
    }
}

TEST(ArrayFamily, CopyBytesAtEveryPageDistance)
{
    // Targets just past, just before and well away from the source modulo
    // 4096, lengths with and without tails of whole vectors and bytes: every
    // byte copied, nothing around the target touched.
    std::vector<unsigned char> block(3 * 65536 + 8192);
    for (size_t distance : {size_t(0), size_t(16), size_t(100), size_t(2048), size_t(4096 - 16), size_t(4096 - 1)})
        for (size_t bytes : {size_t(0), size_t(100), size_t(2047), size_t(4096), size_t(4096 + 37), size_t(65536 + 31)}) {
            std::fill(block.begin(), block.end(), 0xEE);
            unsigned char* source = block.data() + 64;
            // The pattern differs from byte to byte, so a copy shifted by a few bytes cannot pass
            // for a correct one.
            for (size_t k = 0; k < bytes; ++k) source[k] = static_cast<unsigned char>(k * 7 + 1);
            // One whole number of pages after the source's end, plus the distance.
            unsigned char* target = source + ((bytes + 64 + 4095) / 4096) * 4096 + distance;
            // For 100 bytes the target starts (100 + 64 + 4095) / 4096 = 1 page on, plus the
            // distance. The 64 spare bytes keep source and target from overlapping and leave room
            // for the guard byte before the target.
            copy_bytes(target, source, bytes);
            for (size_t k = 0; k < bytes; ++k)
                ASSERT_EQ(target[k], static_cast<unsigned char>(k * 7 + 1)) << distance << " " << bytes << " " << k;
            EXPECT_EQ(target[-1], 0xEE) << distance << " " << bytes;
            EXPECT_EQ(target[bytes], 0xEE) << distance << " " << bytes;
        }
}

TEST(ArrayFamily, AccessorReportsNameTheArrayHeader)
{
    Array_Float_1D a(4);
    Reports r;
    a.get(4);
    ASSERT_EQ(r.lines().size(), 1u);
    // rfind with position 0 finds the text only at the start, so this is a prefix test that leaves
    // the line number open.
    EXPECT_EQ(r.lines()[0].rfind("FILE data/Shared/array_velmora  LINE ", 0), 0u) << r.lines()[0];
}

TEST(ArrayFamily, NoDataValuesOfGridsAndVolumes)
{
    EXPECT_EQ(Array_Float_2D(1, 1).no_data, -1e20f);
    // This is -1e20f widened to double, not the double closest to -1e20, so a marker taken over
    // from a float cell still compares equal.
    EXPECT_EQ(Array_Double_2D(1, 1).no_data, -1.0000000200408773e20);
    EXPECT_EQ(Array_Float_3D(1, 1, 1).no_data, -1e20f);
    EXPECT_EQ(Array_Double_3D(1, 1, 1).no_data, -1e20f);
}

TEST(ArrayFamily, DoubleVectorGrowsOnAccessPastTheEnd)
{
    Array_Double_1D a(10);
    for (int i = 0; i < 10; ++i) a.set(i, i + 0.5);
    // Reading past the end grows the vector to the index plus 50, here 63 cells, and the new ones
    // hold -9999. The earlier cells are carried over.
    EXPECT_EQ(a.get(13), -9999.0);
    ASSERT_EQ(a.length, 63u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(a.m_data[i], i + 0.5);
    EXPECT_EQ(a.m_data[62], -9999.0);
    a.set(70, 1.0);  // a write past the end lands in the grown array
    // The same rule on a write: 70 + 50 = 120.
    EXPECT_EQ(a.length, 120u);
    EXPECT_EQ(a.m_data[70], 1.0);
}

// A negative index is reported and thrown to the caller (in a job, to the
// launcher, which ends the run failed with its summary).
TEST(ArrayFamily, DoubleVectorNegativeIndexIsReportedAndThrown)
{
    Array_Double_1D a(10);
    // Captured because the index and the length, -1 and 10, are printed before the exception
    // leaves set.
    testing::internal::CaptureStdout();
    EXPECT_THROW(a.set(-1, 2.0), InternalError);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("Array_Double_1D set error -1 10\n"), std::string::npos) << output;
    EXPECT_NE(output.find("MESSAGE: Bad index"), std::string::npos);
}

TEST(ArrayFamily, DoubleVectorNegativeGetIsThrownToTheCaller)
{
    Array_Double_1D a(4);
    EXPECT_THROW(a.get(-3), InternalError);
}

TEST(ArrayFamily, FloatGridClampedRead)
{
    Array_Float_2D g(10, 20);
    g.m_data[0][19] = 4.0f;
    g.m_data[3][4] = 2.0f;
    // Row -5 becomes 0 and column 100 becomes 19. Both coordinates are out of range, yet the read
    // counts once.
    EXPECT_EQ(g.get(-5, 100), 4.0f);
    EXPECT_EQ(g.clamp_count, 1);
    EXPECT_TRUE(g.last_read_clamped);
    EXPECT_EQ(g.get(3, 4), 2.0f);
    // The flag describes the latest read, while the counter goes on adding up.
    EXPECT_FALSE(g.last_read_clamped);
    EXPECT_EQ(g.clamp_count, 1);
    EXPECT_EQ(g.get(10, 0), 0.0f);  // row 9
    EXPECT_EQ(g.clamp_count, 2);
}

TEST(ArrayFamily, FloatGridClampCountIsExactUnderConcurrentReaders)
{
    Array_Float_2D g(4, 4);
    constexpr int kThreads = 4;
    constexpr int kReads = 50000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&g] {
            // Row -1 makes each of the 4 * 50000 = 200000 reads a clamped one, and for half of
            // them the column is outside as well. An increment that was not atomic would lose
            // counts when the threads meet.
            for (int i = 0; i < kReads; ++i) g.get(-1, i % 8);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(g.clamp_count.load(), int64_t(kThreads) * kReads);
}

TEST(ArrayFamily, MinMaxCacheIsStaleAfterConstructionOnly)
{
    Array_Float_2D g(2, 2);
    g.m_data[1][1] = -3.0f;  // written through the storage
    EXPECT_EQ(g.min(), -3.0f);
    g.m_data[0][0] = -7.0f;
    EXPECT_EQ(g.min(), -3.0f);  // not seen until something marks the cache
    g.set(0, 1, 0.0f);
    // set on the grid marks the cache stale, so this call searches again and also finds the -7
    // written through the storage.
    EXPECT_EQ(g.min(), -7.0f);

    Array_Float_1D f(3);
    f.set(1, 5.0f);
    // The cache is still stale from construction here, so the first max searches and sees the 5.
    EXPECT_EQ(f.max(), 5.0f);
    f.set(2, 9.0f);  // a single-cell write leaves the cache
    EXPECT_EQ(f.max(), 5.0f);
    f.fill(1.0f);
    // Unlike a single-cell set, fill on the float vector marks the cache stale; the double vector
    // below does not do so.
    EXPECT_EQ(f.max(), 1.0f);

    Array_Double_1D d(3);
    d.set(0, -2.0);
    EXPECT_EQ(d.min(), -2.0);
    d.fill(5.0);  // fill leaves the flag as it was
    EXPECT_EQ(d.min(), -2.0);
}

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

TEST(ArrayRecords, FloatVectorLayout)
{
    Array_Float_1D a(2);
    a.set(0, 1.0f);
    a.set(1, -2.0f);
    // The buffer starts smaller than the record, so writing has to make it grow.
    auto b = std::make_shared<Buffer>(16);
    a.serialize(b);
    // 4 bytes of magic, 4 of length, 8 of cells and 28 of header add up to the 44 checked next.
    EXPECT_EQ(written(*b), hexToBytes(std::string("EB AF 63 00 02 00 00 00 00 00 80 3F 00 00 00 C0") + kDefaultHeader));
    EXPECT_EQ(b->m_position, 44u);
}

TEST(ArrayRecords, BoolVectorHasNoHeaderAndInt16Cells)
{
    Array_Bool_1D a(10);
    a.name = "lost";
    a.set(0, true);
    a.set(9, true);
    auto b = std::make_shared<Buffer>(16);
    a.serialize(b);
    Array_I32_1D next(10);
    // The second record is written to prove where the first one ends: 4 + 4 + 10 * 2 = 28 bytes,
    // with the next magic right behind.
    next.serialize(b);
    const std::string boolRecord = "31 C3 43 00 0A 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00";
    const auto bytes = written(*b);
    ASSERT_GE(bytes.size(), 32u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 28), hexToBytes(boolRecord));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 28, bytes.begin() + 32), hexToBytes("AF 20 1F 00"));

    b->m_position = 0;
    Array_Bool_1D back(b);
    EXPECT_TRUE(back.get(0));
    EXPECT_FALSE(back.get(1));
    EXPECT_TRUE(back.get(9));
    // The name is not part of this record, so it is lost on reading, unlike in the classes with a
    // header.
    EXPECT_EQ(back.name, "");
    EXPECT_EQ(b->m_position, 28u);
}

TEST(ArrayRecords, Int64VectorKeepsA64BitLength)
{
    Array_I64_1D a(10);
    a.set(0, -2);
    auto b = std::make_shared<Buffer>(16);
    a.serialize(b);
    std::string hex = "7E 1A 0F 00  0A 00 00 00 00 00 00 00  FE FF FF FF FF FF FF FF";
    // Ten cells of eight bytes; the first, -2, is written out above and the other nine are zero.
    for (int i = 1; i < 10; ++i) hex += " 00 00 00 00 00 00 00 00";
    EXPECT_EQ(written(*b), hexToBytes(hex + kDefaultHeader));
}

TEST(ArrayRecords, FloatGridLayoutWithHeaderFields)
{
    Array_Float_2D g(1, 2);
    g.set(0, 0, 0.5f);
    g.set(0, 1, 2.0f);
    g.name = "ab";
    g.label = "";
    g.attribute = 7;
    g.texts = {"x"};
    auto b = std::make_shared<Buffer>(16);
    g.serialize(b);
    // Taken before rewinding: 20 bytes of magic, lengths and cells and 39 of header make 59.
    // Reading has to stop at the same place, or a following record would be read from the wrong
    // byte.
    const uint64_t size = b->m_position;
    const std::string hex =
        "F2 F4 52 00  01 00 00 00  02 00 00 00  00 00 00 3F  00 00 00 40"
        "E8 03 00 00  49 C7 0C 00 02 00 00 00 61 62  49 C7 0C 00 00 00 00 00"
        "07 00 00 00  01 00 00 00  49 C7 0C 00 01 00 00 00 78";
    EXPECT_EQ(written(*b), hexToBytes(hex));

    b->m_position = 0;
    Array_Float_2D back(b);
    EXPECT_EQ(back.length1, 1);
    EXPECT_EQ(back.length2, 2);
    EXPECT_EQ(back.m_data[0][1], 2.0f);
    EXPECT_EQ(back.name, "ab");
    EXPECT_EQ(back.attribute, 7);
    EXPECT_EQ(back.texts, Strings{"x"});
    // A grid read from a record has not been searched yet, so its extremes count as stale.
    EXPECT_TRUE(back.minmax_stale);
    EXPECT_EQ(b->m_position, size);
}

TEST(ArrayRecords, BoolGridHasInt16Cells)
{
    Array_Bool_2D g(2, 1);
    g.set(1, 0, true);
    auto b = std::make_shared<Buffer>(16);
    g.serialize(b);
    EXPECT_EQ(written(*b), hexToBytes(std::string("2D 4C 08 00 02 00 00 00 01 00 00 00 00 00 01 00") + kDefaultHeader));
}

// Every class with a record: written, read back and written again gives the
// same bytes, and several records follow one another in one buffer.
TEST(ArrayRecords, RoundTripByteForByte)
{
    // An empty text between two others and a negative attribute are values a careless reader would
    // skip or change.
    auto fields = [](Array_Base& a) {
        a.name = "name";
        a.label = "label";
        a.attribute = -3;
        a.texts = {"one", "", "three"};
    };
    auto b = std::make_shared<Buffer>(64);

    // The vector lengths are at or above the least lengths of their classes. A shorter vector
    // would be padded on reading, and the second writing would then differ from the first.
    Array_I32_1D i32(12);
    Array_I64_1D i64(11);
    Array_Float_1D f1(5);
    Array_Double_1D d1(3);
    Array_Bool_2D b2(3, 2);
    Array_I32_2D i2(2, 3);
    Array_Float_2D f2(3, 4);
    Array_Double_2D d2(4, 3);
    Array_Float_3D f3(2, 3, 4);
    for (Array_Base* a : std::initializer_list<Array_Base*>{&i32, &i64, &f1, &d1, &b2, &i2, &f2, &d2, &f3}) fields(*a);
    for (int i = 0; i < 12; ++i) i32.set(i, i * 1000 - 7);
    // Shifting by 40 puts the values beyond 32 bits, so cells cut to half their width would not
    // survive.
    for (int i = 0; i < 11; ++i) i64.set(i, int64_t(i) << 40);
    for (int i = 0; i < 5; ++i) f1.set(i, i * 0.1f - 0.3f);
    for (int i = 0; i < 3; ++i) d1.set(i, 1.0 / (i + 3));
    b2.set(2, 1, true);
    i2.set(1, 2, -42);
    f2.set(2, 3, 1e-30f);
    d2.set(3, 0, -1e300);
    f3.set(1, 2, 3, 7.25f);

    i32.serialize(b);
    i64.serialize(b);
    f1.serialize(b);
    d1.serialize(b);
    b2.serialize(b);
    i2.serialize(b);
    f2.serialize(b);
    d2.serialize(b);
    f3.serialize(b);
    const auto first = written(*b);

    b->m_position = 0;
    // The readers follow the order of writing; a record is found solely by the one before it
    // ending in the right place.
    auto ri32 = std::make_shared<Array_I32_1D>(b);
    auto ri64 = std::make_shared<Array_I64_1D>(b);
    auto rf1 = std::make_shared<Array_Float_1D>(b);
    auto rd1 = std::make_shared<Array_Double_1D>(b);
    auto rb2 = std::make_shared<Array_Bool_2D>(b);
    auto ri2 = std::make_shared<Array_I32_2D>(b);
    auto rf2 = std::make_shared<Array_Float_2D>(b);
    auto rd2 = std::make_shared<Array_Double_2D>(b);
    auto rf3 = std::make_shared<Array_Float_3D>(b);
    EXPECT_EQ(b->m_position, first.size());
    EXPECT_EQ(rf3->get(1, 2, 3), 7.25f);
    EXPECT_EQ(rd2->texts, (Strings{"one", "", "three"}));

    auto again = std::make_shared<Buffer>(64);
    ri32->serialize(again);
    ri64->serialize(again);
    rf1->serialize(again);
    rd1->serialize(again);
    rb2->serialize(again);
    ri2->serialize(again);
    rf2->serialize(again);
    rd2->serialize(again);
    rf3->serialize(again);
    // Comparing bytes covers cells, lengths and header fields of the nine records at once.
    EXPECT_EQ(written(*again), first);
}

TEST(ArrayRecords, RecordsIgnoreTheBufferSwapFlag)
{
    Array_Float_1D a(2);
    a.set(0, 1.0f);
    auto b = std::make_shared<Buffer>(16);
    b->m_swap = true;
    a.serialize(b);
    EXPECT_TRUE(b->m_swap);
    // The bytes are the same as without the flag, and the flag itself is left set.
    EXPECT_EQ(written(*b), hexToBytes(std::string("EB AF 63 00 02 00 00 00 00 00 80 3F 00 00 00 00") + kDefaultHeader));
    b->m_position = 0;
    Array_Float_1D back(b);
    EXPECT_EQ(back.get(0), 1.0f);
}

TEST(ArrayRecords, ShortVectorsReadBackAtTheClassMinimum)
{
    // An I32 record of 3 values, then a float vector resized to one cell.
    auto b = bufferOf(std::string("AF 20 1F 00 03 00 00 00 01 00 00 00 02 00 00 00 03 00 00 00") + kDefaultHeader +
                      "EB AF 63 00 01 00 00 00 00 00 40 40" + kDefaultHeader);
    Array_I32_1D i(b);
    // Three values were stored, but the class holds at least 10 cells; the rest are zero.
    ASSERT_EQ(i.length, 10u);
    EXPECT_EQ(i.get(2), 3);
    EXPECT_EQ(i.get(3), 0);
    Array_Float_1D f(b);
    ASSERT_EQ(f.length, 2u);
    EXPECT_EQ(f.get(0), 3.0f);
    EXPECT_EQ(f.get(1), 0.0f);

    Array_Float_1D one(2);
    // resize may go below the constructor's least length of 2, and the record then states a length
    // of 1.
    one.resize(1);
    auto w = std::make_shared<Buffer>(8);
    one.serialize(w);
    // The length follows the four bytes of magic.
    EXPECT_EQ(w->getInt32At(4), 1);
}

TEST(ArrayRecords, OlderGridMagicsReadTheSameCells)
{
    const std::string body = std::string("02 00 00 00 02 00 00 00 00 00 80 3F 00 00 00 40 00 00 40 40 00 00 80 40") +
                             kDefaultHeader;
    Array_Float_2D current(bufferOf("F2 F4 52 00" + body));
    // The two records differ in their first byte alone, so the older magic must lead to the same
    // layout of lengths and cells.
    Array_Float_2D older(bufferOf("F1 F4 52 00" + body));
    ASSERT_EQ(older.length1, 2);
    ASSERT_EQ(older.length2, 2);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) EXPECT_EQ(older.m_data[i][j], current.m_data[i][j]);
    EXPECT_EQ(older.m_data[1][1], 4.0f);

    const std::string dbody = std::string("01 00 00 00 01 00 00 00 00 00 00 00 00 00 F0 3F") + kDefaultHeader;
    EXPECT_EQ(Array_Double_2D(bufferOf("68 38 7A 00" + dbody)).m_data[0][0], 1.0);  // 8009832
    EXPECT_EQ(Array_Double_2D(bufferOf("69 38 7A 00" + dbody)).m_data[0][0], 1.0);  // 8009833
}

// Bad or corrupt records: one report, the failure shape, no large allocation.
struct BadRecordCase {
    // The read is a function so that the array is built under the collector of its own case. Its
    // result lists lengths, sometimes followed by a cell or a flag.
    const char* what;
    std::function<std::vector<int64_t>()> read;  // lengths of what was read
    std::vector<int64_t> lengths;
    Strings reports;
};

TEST(ArrayRecords, BadRecordsTakeTheFailureShape)
{
    const std::string header = kDefaultHeader;
    // A refused vector has 10 cells, a bool or integer grid 11 x 11, a float or double grid 22 x
    // 22, and a volume lengths of -9999 and no cells. The records state other lengths, so the
    // failure shape cannot be mistaken for a successful read.
    const std::vector<BadRecordCase> cases = {
        {"float vector, wrong magic",
         [] { return std::vector<int64_t>{int64_t(Array_Float_1D(bufferOf("00 00 00 00 02 00 00 00")).length)}; },
         {10}, {"0"}},
        {"double vector, null buffer",
         [] { return std::vector<int64_t>{int64_t(Array_Double_1D(std::shared_ptr<Buffer>()).length)}; }, {10},
         {"0"}},
        {"float vector, length beyond the record",
         [] {
             // The stated length is 1,000,000,000 cells, about 4 GB, while four bytes of cells
             // follow. It has to be compared with the bytes left before memory is asked for.
             Array_Float_1D a(bufferOf("EB AF 63 00 00 CA 9A 3B 00 00 80 3F"));
             return std::vector<int64_t>{int64_t(a.length)};
         },
         {10}, {"Bad record length"}},
        {"int64 vector, low 32 bits of the length beyond the record",
         [] {
             Array_I64_1D a(bufferOf("7E 1A 0F 00 FF FF FF 7F 00 00 00 00"));
             return std::vector<int64_t>{int64_t(a.length)};
         },
         {10}, {"Bad record length"}},
        {"int32 grid, wrong magic",
         [] {
             Array_I32_2D a(bufferOf("00 00 00 01 02 00 00 00 02 00 00 00"));
             return std::vector<int64_t>{a.length1, a.length2, a.get(10, 10)};
         },
         {11, 11, 0}, {"bad magic"}},
        {"bool grid, wrong magic (no process end)",
         [] {
             Array_Bool_2D a(bufferOf("00 00 00 01 02 00 00 00 02 00 00 00"));
             return std::vector<int64_t>{a.length1, a.length2};
         },
         {11, 11}, {"bad magic"}},
        {"float grid, null buffer",
         [] {
             Array_Float_2D a{std::shared_ptr<Buffer>()};
             return std::vector<int64_t>{a.length1, a.length2};
         },
         {22, 22}, {"null"}},
        {"float grid, length product that overflows",
         [] {
             // Both lengths are 2^31 - 1, so the cells would take nearly 2^64 bytes, more than a
             // signed 64-bit count can hold.
             Array_Float_2D a(bufferOf("F2 F4 52 00 FF FF FF 7F FF FF FF 7F 00 00 00 00"));
             return std::vector<int64_t>{a.length1, a.length2};
         },
         {22, 22}, {"Bad record length"}},
        {"float grid, rows stored without cells, more than the bytes left",
         [header] {
             // Zero columns make the product of the lengths 0, which a check of the cell bytes
             // alone would let through; the row count has to be held against the bytes left as
             // well.
             Array_Float_2D a(bufferOf("F2 F4 52 00 FF FF FF 7F 00 00 00 00" + header));
             return std::vector<int64_t>{a.length1, a.length2};
         },
         {22, 22}, {"Bad record length"}},
        {"double grid, cells beyond the record",
         [] {
             // 16 x 16 doubles need 2048 bytes and four are there.
             Array_Double_2D a(bufferOf("69 38 7A 00 10 00 00 00 10 00 00 00 00 00 00 00"));
             return std::vector<int64_t>{a.length1, a.length2};
         },
         {22, 22}, {"Bad record length"}},
        {"float volume, null buffer",
         [] {
             Array_Float_3D a{std::shared_ptr<Buffer>()};
             return std::vector<int64_t>{a.length1, a.length2, a.length3, a.m_data == nullptr};
         },
         {-9999, -9999, -9999, 1}, {"null"}},
        {"float volume, lengths whose product overflows",
         [] {
             // Each length is 2^20. The product, 2^60, would wrap to 0 in 32 bits and pass for a
             // volume without cells.
             Array_Float_3D a(bufferOf("13 AE 01 00 00 00 10 00 00 00 10 00 00 00 10 00 00 00 00 00"));
             return std::vector<int64_t>{a.length1, a.length2, a.length3, a.m_data == nullptr};
         },
         {-9999, -9999, -9999, 1}, {"Bad record length"}},
        {"int32 grid, zero lengths read as 1",
         [header] {
             // This one is a successful read: the zero lengths are raised to 1 with a report each,
             // and the one cell that follows, 5, is taken in.
             Array_I32_2D a(bufferOf("99 F8 0B 00 00 00 00 00 00 00 00 00 05 00 00 00" + header));
             return std::vector<int64_t>{a.length1, a.length2, a.get(0, 0)};
         },
         {1, 1, 5}, {"length1 < 1", "length2 < 1"}},
        {"float vector, header cut short",
         [] {
             Array_Float_1D a(bufferOf("EB AF 63 00 02 00 00 00 00 00 80 3F 00 00 00 40 E8 03 00 00"));
             // The two cells were complete, yet they are dropped with the record: cell 0 reads 0
             // instead of 1.
             return std::vector<int64_t>{int64_t(a.length), a.get(0) == 0.0f};
         },
         {10, 1}, {"Bad header"}},
        {"float vector, text count beyond the record",
         [] {
             Array_Float_1D a(bufferOf("EB AF 63 00 02 00 00 00 00 00 80 3F 00 00 00 40 E8 03 00 00"
                                       "49 C7 0C 00 00 00 00 00 49 C7 0C 00 00 00 00 00 01 00 00 00 FF FF FF 7F"));
             return std::vector<int64_t>{int64_t(a.length)};
         },
         {10}, {"Bad header"}},
        {"float grid, name string longer than the record",
         [] {
             // The name claims 256 bytes. The result includes the size of the name, so a partly
             // read header would show.
             Array_Float_2D a(bufferOf("F2 F4 52 00 01 00 00 00 01 00 00 00 00 00 00 00 E8 03 00 00"
                                       "49 C7 0C 00 00 01 00 00 49 C7 0C 00 00 00 00 00 01 00 00 00 00 00 00 00"));
             return std::vector<int64_t>{a.length1, a.length2, int64_t(a.name.size())};
         },
         {22, 22, 0}, {"Bad header"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Reports r;
        EXPECT_EQ(c.read(), c.lengths);
        EXPECT_EQ(r.messages(), c.reports);
    }
}

// A volume refused by its reader has no cells and lengths -9999; it writes
// them with no cells, that record reads back as the same shape without a
// report, and its clone is the same shape too.
TEST(ArrayRecords, RefusedVolumeKeepsItsShapeThroughRecordsAndClones)
{
    // The last entry tells whether there are cells at all, since the lengths by themselves do not.
    auto shape = [](const Array_Float_3D& v) {
        return std::vector<int64_t>{v.length1, v.length2, v.length3, v.m_data == nullptr};
    };
    const std::vector<int64_t> noCells{-9999, -9999, -9999, true};
    const auto empty = std::make_shared<Buffer>(0);  // the reproducer: a volume read from no bytes
    Reports r;
    Array_Float_3D v{empty};
    EXPECT_EQ(shape(v), noCells);
    EXPECT_FALSE(v.record_ok());
    EXPECT_EQ(r.messages().size(), 1u);
    // Every index is bad for a volume without cells, so a read gives the bad-index value and does
    // not touch m_data.
    EXPECT_EQ(v.get(0, 0, 0), -999999.0f);
    EXPECT_EQ(r.messages().back(), "Bad index");

    const Reports quiet;
    auto b = std::make_shared<Buffer>(8);
    // Written twice, so that the position after reading one record can be checked against the
    // start of the next.
    v.serialize(b);
    v.serialize(b);
    const std::string one = std::string("13 AE 01 00 F1 D8 FF FF F1 D8 FF FF F1 D8 FF FF ") + kDefaultHeader;
    EXPECT_EQ(written(*b), hexToBytes(one + one));
    b->m_position = 0;
    Array_Float_3D back(b);
    EXPECT_EQ(shape(back), noCells);
    // The bytes are a proper record of an empty volume, so record_ok is true here, although it was
    // false for the volume they were written from.
    EXPECT_TRUE(back.record_ok());
    EXPECT_EQ(b->m_position, hexToBytes(one).size());  // the next record starts there
    const auto c = v.clone();
    EXPECT_EQ(shape(*c), noCells);
    EXPECT_EQ(quiet.messages(), Strings{});

    // A sound volume clones its cells and header fields.
    Array_Float_3D sound(2, 1, 3);
    sound.name = "vel";
    sound.texts = {"a"};
    sound.set(1, 0, 2, 4.5f);
    const auto sc = sound.clone();
    EXPECT_EQ(shape(*sc), (std::vector<int64_t>{2, 1, 3, false}));
    EXPECT_EQ(sc->get(1, 0, 2), 4.5f);
    EXPECT_EQ(sc->name, "vel");
    EXPECT_EQ(sc->texts, Strings{"a"});
    // The clone has storage of its own; a shared pointer to the cells would be freed twice.
    EXPECT_NE(sc->m_data, sound.m_data);
}

TEST(ArrayRecords, WriterWithoutBufferReports)
{
    Reports r;
    Array_Float_1D(2).serialize(nullptr);
    Array_Float_2D(1, 1).serialize(nullptr);
    Array_Base().serialize_base(nullptr);
    // The array classes report a missing buffer as "null", the common header with a text of its
    // own, and none of them throws.
    EXPECT_EQ(r.messages(), (Strings{"null", "null", "buffer = 0"}));
}

// A damaged common header is bad input wherever the array record lies: one
// report, the array's failure shape with record_ok() false, and a refused
// record for whatever reader holds the array. The process goes on.
TEST(ArrayRecords, DamagedHeadersAreRefusedWhereverTheArrayIsRead)
{
    using Shape = std::vector<int64_t>;
    using Read = std::function<Shape(const std::shared_ptr<Buffer>&)>;
    // Generic, so that one lambda serves the grid classes; the last entry is record_ok, which a
    // refused header makes false.
    auto grid2D = [](const auto& a) { return Shape{a.length1, a.length2, a.record_ok()}; };
    auto vector1D = [](const auto& a) { return Shape{int64_t(a.length), a.record_ok()}; };
    // A map holding one grid "kept" before the read; the result and the map size.
    auto gridMap = [](auto get, auto keep) {
        return [get, keep](const std::shared_ptr<Buffer>& b) {
            // The map starts with one entry. A size of 1 after a refused read shows that nothing
            // was added and that the kept grid was not removed.
            std::map<std::string, decltype(keep)> map{{"kept", keep}};
            const bool ok = get(map, b);
            return Shape{ok, int64_t(map.size())};
        };
    };
    const std::string name = "49 C7 0C 00 01 00 00 00 61 ";  // "a"
    const std::string floatValue = std::string("EB AF 63 00 01 00 00 00 00 00 80 3F ") + kDefaultHeader + " ";
    // The bytes of a sound record up to the point where the header starts. A damaged or a sound
    // header is appended, so the header alone decides the outcome.
    const struct {
        const char* reader;
        std::string before;  // the bytes of the record up to the header
        Read read;
        Shape shape;
    } readers[] = {
        {"Array_I32_1D", "AF 20 1F 00 01 00 00 00 05 00 00 00",
         [&](const auto& b) { return vector1D(Array_I32_1D(b)); }, {10, false}},
        {"Array_I64_1D", "7E 1A 0F 00 01 00 00 00 00 00 00 00 05 00 00 00 00 00 00 00",
         [&](const auto& b) { return vector1D(Array_I64_1D(b)); }, {10, false}},
        {"Array_Float_1D", "EB AF 63 00 01 00 00 00 00 00 80 3F",
         [&](const auto& b) { return vector1D(Array_Float_1D(b)); }, {10, false}},
        {"Array_Double_1D", "79 72 0B 00 01 00 00 00 00 00 00 00 00 00 F0 3F",
         [&](const auto& b) { return vector1D(Array_Double_1D(b)); }, {10, false}},
        {"Array_Bool_2D", "2D 4C 08 00 01 00 00 00 01 00 00 00 01 00",
         [&](const auto& b) { return grid2D(Array_Bool_2D(b)); }, {11, 11, false}},
        {"Array_I32_2D", "99 F8 0B 00 01 00 00 00 01 00 00 00 05 00 00 00",
         [&](const auto& b) { return grid2D(Array_I32_2D(b)); }, {11, 11, false}},
        {"Array_Float_2D", "F2 F4 52 00 01 00 00 00 01 00 00 00 00 00 80 3F",
         [&](const auto& b) { return grid2D(Array_Float_2D(b)); }, {22, 22, false}},
        {"Array_Double_2D", "69 38 7A 00 01 00 00 00 01 00 00 00 00 00 00 00 00 00 F0 3F",
         [&](const auto& b) { return grid2D(Array_Double_2D(b)); }, {22, 22, false}},
        {"Array_Float_3D", "13 AE 01 00 01 00 00 00 01 00 00 00 01 00 00 00 00 00 80 3F",
         [&](const auto& b) {
             Array_Float_3D a(b);
             return Shape{a.length1, a.length2, a.length3, a.m_data == nullptr, a.record_ok()};
         },
         {-9999, -9999, -9999, true, false}},
        {"bool grid map", "A6 95 8E 00 E8 03 00 00 01 00 00 00 " + name + "2D 4C 08 00 01 00 00 00 01 00 00 00 01 00",
         gridMap(Buffer::getMapArrayBool2D, std::make_shared<Array_Bool_2D>(1, 1)), {false, 1}},
        {"int32 grid map", "38 34 03 00 E8 03 00 00 01 00 00 00 " + name + "99 F8 0B 00 01 00 00 00 01 00 00 00 05 00 00 00",
         gridMap(Buffer::getMapArrayI32_2D, std::make_shared<Array_I32_2D>(1, 1)), {false, 1}},
        {"float grid map", "85 83 70 00 E8 03 00 00 01 00 00 00 " + name + "F2 F4 52 00 01 00 00 00 01 00 00 00 00 00 80 3F",
         gridMap(Buffer::getMapArrayFloat2D, std::make_shared<Array_Float_2D>(1, 1)), {false, 1}},
        {"model grid (version 1000, 1 x 1 nodes)",
         "A9 7B 27 01 E8 03 00 00  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00  00 00 00 00 00 00 59 40"
         "00 00 00 00 00 00 00 00  01 00 00 00 01 00 00 00  A6 95 8E 00 E8 03 00 00 00 00 00 00 "
         "85 83 70 00 E8 03 00 00 01 00 00 00 " + name + "F2 F4 52 00 01 00 00 00 01 00 00 00 00 00 80 3F",
         [](const auto& b) {
             // For the refused grid nodeCountX is 2, although the record states 1 x 1 nodes, and
             // the grid map is empty: nothing read so far is kept.
             ModelGrid grid;
             const bool ok = grid.deserialize(b);
             return Shape{ok, grid.nodeCountX(), int64_t(grid.m_mapArrayFloat2D.size())};
         },
         {false, 2, 0}},
        {"delay-time branch location (last value array)",
         "26 08 57 05 E8 03 00 00 00 00 00 00 00 00 24 40 00 00 00 00 00 00 34 40  31 C3 43 00 01 00 00 00 01 00 " +
             floatValue + floatValue + floatValue + "EB AF 63 00 01 00 00 00 00 00 80 3F",
         [](const auto& b) {
             // ok starts as true, so the false that is expected has to be written by the
             // constructor. m_x is 0, although the record holds the coordinates 10 and 20.
             bool ok = true;
             BranchLocation location(b, &ok);
             return Shape{ok, int64_t(location.m_x)};
         },
         {false, 0}},
    };
    for (const auto& corruption : Tarnwick::Test::headerCorruptions())
        for (const auto& r : readers) {
            SCOPED_TRACE(std::string(r.reader) + ", header " + corruption.what);
            Reports reports;
            EXPECT_EQ(r.read(bufferOf(r.before + " " + corruption.hex)), r.shape);
            // Exactly one message per refusal: the readers that hold an array do not add a report
            // of their own.
            EXPECT_EQ(reports.messages(), Strings{corruption.report});
        }
    // The sound header reads in every one of them.
    for (const auto& r : readers) {
        SCOPED_TRACE(r.reader);
        Reports reports;
        // The refused shapes are used the other way round here. If the bytes before the header
        // were wrong themselves, this check would fail, so it shows that the refusals above come
        // from the header.
        EXPECT_NE(r.read(bufferOf(r.before + " " + kDefaultHeader)), r.shape);
        EXPECT_EQ(reports.messages(), Strings{});
    }
}

// ---------------------------------------------------------------------------
// Housekeeping
// ---------------------------------------------------------------------------

TEST(ArrayHousekeeping, ResizeOfVectorsAndGrids)
{
    Array_Float_1D f(7);
    f.fill(3.0f);
    // A length of 0 is passed over, and the cells are kept.
    f.resize(0);
    EXPECT_EQ(f.length, 7u);
    EXPECT_EQ(f.get(6), 3.0f);
    // For a vector even a resize to the same length clears the cells, whereas the grid below keeps
    // them when its lengths do not change.
    f.resize(7);
    EXPECT_EQ(f.get(6), 0.0f);
    f.resize(1);  // below the constructor's minimum
    EXPECT_EQ(f.length, 1u);
    // The clone is built through the constructor, which raises the length of 1 to 2.
    auto c = f.clone();
    EXPECT_EQ(c->length, 2u);

    Array_Float_2D g(2, 3);
    g.fill(1.0f);
    g.resize(2, 3);
    EXPECT_EQ(g.m_data[1][2], 1.0f);
    // The length of 0 is raised to 1, and since the lengths changed the old cells are not carried
    // over.
    g.resize(3, 0);
    EXPECT_EQ(g.length1, 3);
    EXPECT_EQ(g.length2, 1);
    EXPECT_EQ(g.m_data[0][0], 0.0f);
    EXPECT_TRUE(g.minmax_stale);
}

TEST(ArrayHousekeeping, InlineCellsSurviveEveryChangeOfStorage)
{
    // Cells kept in the array's own allocation: each operation that gives an
    // array new storage must leave them to it (freeing them would crash or
    // corrupt the heap), and the array then behaves as any other.
    const struct {
        const char* what;
        std::function<void(Array_Float_1D&)> change;
        std::vector<float> want;
    } floatCases[] = {
        {"resize", [](Array_Float_1D& a) { a.resize(3); }, {0, 0, 0}},
        {"set_data, new length", [](Array_Float_1D& a) { const float v[] = {4, 5}; a.set_data(2, v, true); }, {4, 5}},
        {"set_data, same length",
         [](Array_Float_1D& a) { const float v[] = {1, 2, 3, 4, 5}; a.set_data(5, v, true); }, {1, 2, 3, 4, 5}},
        {"copy_from", [](Array_Float_1D& a) { a.copy_from(floats({7, 8, 9, 10, 11, 12})); }, {7, 8, 9, 10, 11, 12}},
        {"assign to itself", [](Array_Float_1D& a) { a.set_data(3, a.m_data + 1, true); }, {2, 3, 4}},
        {"unchanged", [](Array_Float_1D&) {}, {1, 2, 3, 4, 5}},
    };
    // In "assign to itself" the source points at cell 1 of the array's own storage. The result 2,
    // 3, 4 needs the source to be read before those cells are overwritten or given up.
    for (const auto& c : floatCases) {
        auto a = Array_Float_1D::withInlineCells(5);
        ASSERT_EQ(a->length, 5u);
        // The cells are written here before anything reads them, as the tests do for the other
        // arrays of this kind.
        for (int i = 0; i < 5; ++i) a->m_data[i] = static_cast<float>(i + 1);
        c.change(*a);
        EXPECT_EQ(std::vector<float>(a->m_data, a->m_data + a->length), c.want) << c.what;
        // A second change of storage starts from a block allocated apart from the array, which has
        // to be freed, unlike the first.
        a->resize(4);  // and once more from storage of its own
        EXPECT_EQ(a->length, 4u) << c.what;
    }
    // Below the least length the padding is 0, as in the Unset constructor.
    auto one = Array_Float_1D::withInlineCells(1);
    EXPECT_EQ(one->length, 2u);
    EXPECT_EQ(one->m_data[1], 0.0f);

    // Header rows grow through extend.
    auto d = Array_Double_1D::withInlineCells(3);
    for (int i = 0; i < 3; ++i) d->m_data[i] = i + 0.5;
    // 60 + 50 = 110 cells; the three inline ones are carried over, as the read of cell 2 shows.
    EXPECT_EQ(d->get(60), Array_Double_1D::kExtendValue);
    EXPECT_EQ(d->length, 110u);
    EXPECT_EQ(d->get(2), 2.5);
    auto e = Array_Double_1D::withInlineCells(4);
    // The copy takes the length of its source, so the four inline cells give way to 110 allocated
    // ones.
    e->copy_from(d);
    EXPECT_EQ(e->length, 110u);
    EXPECT_EQ(e->get(1), 1.5);
    e->resize(2);
    EXPECT_EQ(e->get(1), 0.0);
}

TEST(ArrayHousekeeping, ClipAndGridTransforms)
{
    Array_Float_2D g(1, 3);
    g.m_data[0][0] = 5;
    g.m_data[0][1] = 0;
    g.m_data[0][2] = -5;
    // Both 5 and -5 exceed the limit 2 in magnitude and become the second argument, 1, without
    // their sign.
    g.clip(2, 1);
    EXPECT_EQ(g.m_data[0][0], 1.0f);
    EXPECT_EQ(g.m_data[0][2], 1.0f);

    g.m_data[0][0] = 0;
    g.m_data[0][1] = 500;
    g.m_data[0][2] = 2000;
    // 1000 / 500 = 2 and 1000 / 2000 = 0.5; a zero cell gives 1e7 instead of infinity.
    g.reciprocal_1000();
    EXPECT_FLOAT_EQ(g.m_data[0][0], 1e7f);
    EXPECT_FLOAT_EQ(g.m_data[0][1], 2.0f);
    EXPECT_FLOAT_EQ(g.m_data[0][2], 0.5f);

    g.m_data[0][0] = 1;
    g.m_data[0][1] = 2;
    g.m_data[0][2] = 3;
    // The mean is 2, and the deviations of -1 and 1 are halved, which gives 1.5 and 2.5.
    g.scale_about_mean(2);
    EXPECT_NEAR(g.m_data[0][0], 1.5f, 1e-6);
    EXPECT_NEAR(g.m_data[0][2], 2.5f, 1e-6);

    Array_Double_2D d(1, 4);
    const double v[4] = {0, 0, 0, 8};  // mean 2, deviation sqrt(12)
    for (int j = 0; j < 4; ++j) d.m_data[0][j] = v[j];
    // The variance is (3 * 4 + 36) / 4 = 12, so the upper limit is about 5.46 and cuts the 8,
    // while the zeros lie above the lower limit of about -1.46.
    d.clip_to_std(1.0);
    EXPECT_NEAR(d.m_data[0][3], 2 + std::sqrt(12.0), 1e-12);
    EXPECT_EQ(d.m_data[0][0], 0.0);
}

TEST(ArrayHousekeeping, SoftClipCompressesLargeDeviationsOnly)
{
    Array_Float_2D g(1, 4);
    const float v[4] = {-1, 1, -1, 1};  // mean 0, mean absolute deviation 1
    for (int j = 0; j < 4; ++j) g.m_data[0][j] = v[j];
    g.soft_clip(0.5f);  // u = 1: v = min(1, sqrt(1/16 + 1) - 1/4)
    // sqrt(1.0625) is about 1.0308, so 1 shrinks to 0.7808, and -1 to the same with its sign kept.
    EXPECT_NEAR(g.m_data[0][1], std::sqrt(1.0625) - 0.25, 1e-6);
    EXPECT_NEAR(g.m_data[0][0], -(std::sqrt(1.0625) - 0.25), 1e-6);

    Array_Float_2D flat(3, 3);
    flat.fill(4.0f);
    // The mean absolute deviation is 0 here, and dividing by it would make NaN of every cell.
    flat.soft_clip(0.5f);
    EXPECT_EQ(flat.m_data[2][2], 4.0f);  // not NaN
}

TEST(ArrayHousekeeping, ClonesAndCopies)
{
    Array_Bool_2D b(2, 2);
    b.name = "mask";
    b.set(1, 1, true);
    auto bc = b.clone();  // through a record: fields copied
    EXPECT_EQ(bc->name, "mask");
    EXPECT_TRUE(bc->get(1, 1));

    Array_Float_2D f(2, 2);
    f.name = "grid";
    f.set(0, 1, 3.0f);
    auto fc = f.clone();  // constructed: fields at their defaults
    EXPECT_EQ(fc->name, "");
    EXPECT_EQ(fc->m_data[0][1], 3.0f);
    EXPECT_TRUE(fc->minmax_stale);

    auto small = std::make_shared<Array_Bool_2D>(3, 3);
    small->fill(true);
    Array_Bool_2D big(5, 5);
    big.fill(true);
    big.set(4, 4, true);
    // The 3 x 3 source covers nine cells, and the other sixteen of the target are cleared, not
    // left as they were.
    big.copy_from(small);
    int set = 0;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) set += big.get(i, j);
    EXPECT_EQ(set, 9);
    EXPECT_TRUE(big.get(2, 2));

    Reports r;
    // Four copies are refused, with three reports between them: other lengths, no source, other
    // lengths of a double grid and other lengths of a volume. The volume's cells stay zero.
    Array_Float_2D target(10, 21);
    target.copy_from(std::make_shared<Array_Float_2D>(10, 20));
    target.copy_from(nullptr);
    Array_Double_2D dt(2, 2);
    dt.copy_from(std::make_shared<Array_Double_2D>(2, 3));
    Array_Float_3D vol(2, 2, 2);
    auto other = std::make_shared<Array_Float_3D>(2, 2, 3);
    other->fill(1.0f);
    vol.copy_from(other);
    EXPECT_EQ(vol.get(1, 1, 1), 0.0f);
    EXPECT_EQ(r.messages(), (Strings{"bad lengths", "nullptr", "bad"}));

    auto src = std::make_shared<Array_Double_1D>(3);
    src->set(2, 1.5);
    Array_Float_1D dst(8);
    // A vector takes over the length of its source, here 3 in place of 8, while the doubles are
    // narrowed to float.
    dst.copy_from(src);
    EXPECT_EQ(dst.length, 3u);
    EXPECT_EQ(dst.get(2), 1.5f);
    auto self = std::make_shared<Array_Float_1D>(3);
    self->set(0, 2.0f);
    // Copying an array onto itself has to keep the cells, so the source must not be cleared or
    // freed before it is read.
    self->copy_from(self);
    EXPECT_EQ(self->get(0), 2.0f);
}

// A copy replaces every cell, so an extreme read before it must not survive it.
TEST(ArrayHousekeeping, CopiesRenewTheExtremes)
{
    auto floats = std::make_shared<Array_Float_1D>(3);
    floats->set(1, 7.0f);
    auto doubles = std::make_shared<Array_Double_1D>(3);
    doubles->set(1, -5.0);
    auto grid = std::make_shared<Array_Double_2D>(2, 2);
    grid->set(1, 1, 9.0);

    Array_Float_1D f(3);
    Array_Double_1D d(3);
    Array_Double_2D g(2, 2);
    // These reads fill the caches with 0. If copy_from left them marked as current, the checks
    // below would get 0 back instead of the new extremes.
    EXPECT_EQ(f.max(), 0.0f);
    EXPECT_EQ(d.min(), 0.0);
    EXPECT_EQ(g.max(), 0.0);

    f.copy_from(floats);
    EXPECT_EQ(f.max(), 7.0f);
    f.copy_from(doubles);
    // -5 is found although f.max() has just brought the cache up to date for the cells copied
    // before.
    EXPECT_EQ(f.min(), -5.0f);
    d.copy_from(doubles);
    EXPECT_EQ(d.min(), -5.0);
    d.copy_from(floats);
    EXPECT_EQ(d.max(), 7.0);
    g.copy_from(grid);
    EXPECT_EQ(g.max(), 9.0);
}

TEST(ArrayHousekeeping, AddingGrids)
{
    Array_Float_2D g(4, 4);
    auto small = std::make_shared<Array_Float_2D>(2, 2);
    small->m_data[0][0] = 1;
    small->m_data[0][1] = 2;
    small->m_data[1][0] = 3;
    small->m_data[1][1] = 4;
    // The target is larger than the grid added to it, so the 4 x 4 reads go through the clamping
    // get: 4 lie inside and 12 are counted. Cell (0, 3) takes 2 * 2 from (0, 1), and (3, 3) takes
    // 2 * 4 from (1, 1).
    g.add(small, 2.0f);
    EXPECT_EQ(small->clamp_count, 12);
    EXPECT_EQ(g.m_data[0][0], 2.0f);
    EXPECT_EQ(g.m_data[0][3], 4.0f);
    EXPECT_EQ(g.m_data[3][0], 6.0f);
    EXPECT_EQ(g.m_data[3][3], 8.0f);

    Array_I32_2D a(2, 2);
    auto b = std::make_shared<Array_I32_2D>(2, 2);
    b->fill(3);
    a.add(b);
    a.add(b);
    // A grid of other lengths adds nothing, so the result is 3 + 3.
    a.add(std::make_shared<Array_I32_2D>(2, 3));
    EXPECT_EQ(a.get(1, 1), 6);
}

TEST(ArrayHousekeeping, MinMaxStartValuesAndNaN)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Array_Float_2D g(2, 2);
    g.fill(nan);
    // Comparisons with NaN are false, so the start values of the search remain.
    g.update_min_max();
    EXPECT_EQ(g.min_value, 1e30f);
    EXPECT_EQ(g.max_value, -1e30f);

    Array_Float_1D f(3);
    f.m_data[0] = nan;
    f.m_data[1] = 5;
    // The vector starts its search from the first cell instead, so a NaN there stays as both
    // extremes although a 5 follows.
    f.update_min_max();
    EXPECT_TRUE(std::isnan(f.min_value));
    EXPECT_TRUE(std::isnan(f.max_value));

    Array_I32_1D i(10);
    i.fill(2100000000);
    i.update_min_max();
    // The search for the minimum starts at 2000000000, and no cell is below it, so the start value
    // is what comes out.
    EXPECT_EQ(i.min_value, 2000000000);
    EXPECT_EQ(i.max_value, 2100000000);
}

TEST(ArrayHousekeeping, MeansAndDeviation)
{
    Array_Float_1D f(4);
    const float v[4] = {1, -2, 3, -6};
    for (int i = 0; i < 4; ++i) f.set(i, v[i]);
    // The sum is -4 and the sum of magnitudes 12, over four cells.
    EXPECT_FLOAT_EQ(f.mean(), -1.0f);
    EXPECT_FLOAT_EQ(f.mean_abs(), 3.0f);
    EXPECT_FLOAT_EQ(f.average_abs(), 3.0f);

    Array_Double_1D d(4);
    for (int i = 0; i < 4; ++i) d.set(i, v[i]);
    // The deviations from -1 are 2, -1, 4 and -5. Their squares are divided by n = 4, not by n -
    // 1, and the mean is left in mean_value as a by-product.
    EXPECT_DOUBLE_EQ(d.mean_std(), std::sqrt((4.0 + 1 + 16 + 25) / 4));
    EXPECT_DOUBLE_EQ(d.mean_value, -1.0);

    Array_Float_2D g(2, 2);
    g.m_data[0][0] = -4;
    g.m_data[1][1] = 8;
    // The two cells that were not written count as zeros: 12 / 4 = 3 and 4 / 4 = 1.
    EXPECT_FLOAT_EQ(g.mean_abs(), 3.0f);
    EXPECT_NEAR(g.mean(), 1.0f, 1e-6);
}

TEST(ArrayHousekeeping, CheckForCrapRepairsNonFiniteCells)
{
    // The summary line is printed for labels of more than two characters, while the repair is done
    // either way.
    for (const std::string label : {"abc", "ab"}) {
        SCOPED_TRACE(label);
        Array_Float_1D f(4);
        f.m_data[0] = 1;
        f.m_data[1] = std::numeric_limits<float>::quiet_NaN();
        f.m_data[2] = 3;
        f.m_data[3] = std::numeric_limits<float>::infinity();
        testing::internal::CaptureStdout();
        f.checkForCrap(label);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, label.size() > 2 ? "Array_Float_1D::checkForCrap  abc ok 2 bad 2\n" : "");
        // NaN and infinity are both replaced by the mean of the finite cells, (1 + 3) / 2 = 2.
        EXPECT_FLOAT_EQ(f.m_data[1], 2.0f);
        EXPECT_FLOAT_EQ(f.m_data[3], 2.0f);
    }
}

TEST(ArrayHousekeeping, CorrelationConvolutionAndWeights)
{
    Array_Double_1D x(3);
    x.set(0, 1);
    x.set(1, 2);
    x.set(2, 3);
    auto out = std::make_shared<Array_Double_1D>(5);
    // Lag 0 is 1 + 4 + 9 = 14, lag 1 is 1 * 2 + 2 * 3 = 8 and lag 2 is 1 * 3 = 3; longer lags have
    // no overlap and give 0.
    x.autocorrelation(out);
    EXPECT_EQ(std::vector<double>(out->m_data, out->m_data + 5), (std::vector<double>{14, 8, 3, 0, 0}));
    EXPECT_TRUE(out->minmax_stale);

    auto a = std::make_shared<Array_Double_1D>(2);
    a->fill(1);
    auto b = std::make_shared<Array_Double_1D>(3);
    b->set(0, 1);
    b->set(1, 2);
    b->set(2, 3);
    Array_Double_1D c(7);
    // The full result would be 1, 3, 5, 3. It is cut to three cells, and the seven cells of c are
    // replaced by a vector of that length.
    c.convolve(a, b);
    EXPECT_EQ(std::vector<double>(c.m_data, c.m_data + c.length), (std::vector<double>{1, 3, 5}));

    auto w = exponential_weights(0, 0);
    ASSERT_EQ(w->length, 2u);
    EXPECT_EQ(w->get(0), 1.0f);
    // exp(-0.69) is the weight at one full decay length, so a length of 0 acts as 1.
    EXPECT_EQ(w->get(1), static_cast<float>(std::exp(-0.69)));
    EXPECT_EQ(exponential_weights(4, 3)->length, 7u);
}

TEST(ArrayHousekeeping, AxisWeights)
{
    struct Case {
        double x;
        int32_t i0, i1;
        float w0, w1;
        int64_t low, high;
    };
    const Case cases[] = {
        {2.25, 2, 3, 0.75f, 0.25f, 0, 0},
        {9.5, 9, 9, 0.0f, 1.0f, 0, 1},
        {9.0, 9, 9, 0.0f, 1.0f, 0, 1},
        {-0.5, 0, 0, 0.0f, 1.0f, 1, 0},
        {std::nan(""), 0, 0, 0.0f, 1.0f, 1, 0},
        {1e300, 9, 9, 0.0f, 1.0f, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        AxisWeights w;
        // 2.25 lies between cells 2 and 3 with weights 0.75 and 0.25. At or past the last cell, 9,
        // both indexes are 9 and the whole weight is on the second, and even 9.0 itself is counted
        // as high. Positions below 0 go to cell 0, and so does NaN.
        w.set(c.x, 10);
        EXPECT_EQ(w.i0, c.i0);
        EXPECT_EQ(w.i1, c.i1);
        EXPECT_FLOAT_EQ(w.w0, c.w0);
        EXPECT_FLOAT_EQ(w.w1, c.w1);
        EXPECT_EQ(w.count_low, c.low);
        EXPECT_EQ(w.count_high, c.high);
    }
}

TEST(ArrayHousekeeping, RelaxDistance)
{
    Array_Bool_2D region(3, 3);
    region.fill(true);
    region.set(0, 0, false);
    // The distances are set by hand: 100 stands for far away and cell (0, 1) is the one place at
    // distance 0.
    region.m_temp = std::make_shared<Array_I32_2D>(3, 3);
    region.m_temp->fill(100);
    region.m_temp->set(0, 1, 0);
    EXPECT_FALSE(region.relax_distance(0, 0));  // not set
    // The neighbour (0, 1) holds 0, so (1, 1) falls from 100 to 1 and the change is counted. A
    // second call finds nothing shorter and leaves the counter at 1.
    EXPECT_TRUE(region.relax_distance(1, 1));
    EXPECT_EQ(region.m_temp->get(1, 1), 1);
    EXPECT_FALSE(region.relax_distance(1, 1));  // no further change
    EXPECT_EQ(region.m_temp_counter, 1);
}

// ---------------------------------------------------------------------------
// 1-D algorithms
// ---------------------------------------------------------------------------

namespace {

}  // namespace

TEST(ArrayAlgorithms, AmplitudeNormalisations)
{
    auto a = floats({3, 4});
    // The root mean square is sqrt(25 / 2), about 3.536, so the factor to reach 100 is about 28.28
    // and 3 becomes 84.85. The extremes are brought up to date along the way.
    a->rms(false);
    EXPECT_NEAR(a->get(0), 84.852814f, 1e-4);
    EXPECT_NEAR(a->get(1), 113.137085f, 1e-4);
    EXPECT_FALSE(a->minmax_stale);
    EXPECT_EQ(a->min_value, a->get(0));
    EXPECT_EQ(a->max_value, a->get(1));
    EXPECT_NEAR(a->rms_value(), 100.0f, 1e-3);

    auto z = floats({0, 0, 0});
    // There is no amplitude to scale by; the cells stay zero and do not become NaN.
    z->rms(false);
    EXPECT_EQ(cells(*z), (std::vector<float>{0, 0, 0}));

    // Lengths around the lane widths of the sums (4) and the scaling (8):
    // every sample scaled, the extremes wherever they lie.
    for (const int n : {2, 5, 8, 9, 17, 1001}) {
        auto r = std::make_shared<Array_Float_1D>(n);
        ASSERT_EQ(r->length, uint64_t(n));
        for (int i = 0; i < n; ++i) r->m_data[i] = float((i * 7) % 11) - 5.0f;
        r->m_data[n - 1] = 40.0f;
        // With two cells n / 2 is also the last index, and the 40 just written there would be
        // lost.
        if (n > 2) r->m_data[n / 2] = -40.0f;
        std::vector<float> before(r->m_data, r->m_data + n);
        double squares = 0.0;
        for (float v : before) squares += double(v) * v;
        r->rms(false);
        // The factor is recomputed from the cells before scaling, and the tolerance grows with it.
        const double k = 100.0 / std::sqrt(squares / n);
        for (int i = 0; i < n; ++i) ASSERT_NEAR(r->m_data[i], before[i] * k, 1e-4 * k) << n << " " << i;
        EXPECT_NEAR(r->rms_value(), 100.0f, 1e-2) << n;
        EXPECT_EQ(r->max_value, r->m_data[n - 1]) << n;
        EXPECT_EQ(r->min_value, *std::min_element(r->m_data, r->m_data + n)) << n;
    }

    auto e = floats({1, 2, 2});
    // The squares add up to 9, so the factor is sqrt(36 / 9) = 2.
    e->normalize_energy(36);
    EXPECT_NEAR(e->sum_squares(), 36.0, 1e-4);
    EXPECT_NEAR(e->get(1), 4.0f, 1e-6);

    auto n = floats({1, 3});
    // The mean is 2 and the deviations are -1 and 1. Dividing their squares by n - 1 = 1 gives a
    // variance of 2, hence 1 / sqrt(2).
    n->normalize();
    EXPECT_NEAR(n->get(0), -0.70710678f, 1e-6);
    EXPECT_NEAR(n->get(1), 0.70710678f, 1e-6);
    auto flat = floats({5, 5, 5});
    flat->normalize();
    EXPECT_EQ(cells(*flat), (std::vector<float>{0, 0, 0}));

    auto s = floats({1, 2, 3});
    s->scale(2);
    // scale leaves the extremes to the next max, which searches again and finds 6.
    EXPECT_TRUE(s->minmax_stale);
    EXPECT_EQ(s->max(), 6.0f);
}

TEST(ArrayAlgorithms, NormalizeGivesEveryQuotientBitForBit)
{
    // Cells whose sum and whose sum of squares after the mean m is taken
    // away round the same in any order, so that m and the deviation s are
    // known here: every cell must be float((x - m) / s) with the divisions
    // in double.
    auto withPairs = [](size_t n, std::initializer_list<std::pair<size_t, float>> cells) {
        std::vector<float> x(n, 0.0f);
        int sign = 1;
        // The cells alternate between 1 and -1 and cancel. Replacements have to come in pairs of
        // opposite sign, one on an even and one on an odd index, to keep the sum at 0; for odd n
        // the last cell is set to 0.
        for (size_t i = 0; i < n; ++i, sign = -sign) x[i] = static_cast<float>(sign);
        if (n % 2) x[n - 1] = 0.0f;
        for (const auto& [i, v] : cells) x[i] = v;
        return x;
    };
    // 2679 / s rounds to a midpoint between two floats (found by search over
    // c and d), where the products with a reciprocal of s round the other
    // way: in the groups of eight cells (in either half of a group) and in
    // the cells after them.
    const float c = 2679.0f;
    const float d = 1261365.0f;
    // The four replaced cells and the zero at the end leave 198 cells of magnitude 1, so the sum
    // of squares is 2 c^2 + 2 d^2 + 198, the figure given to trapped further down.
    std::vector<float> midpoint = withPairs(203, {{0, c}, {201, -c}, {1, d}, {2, -d}, {202, 0.0f}});
    std::vector<float> midpointHigh = midpoint;
    std::rotate(midpointHigh.begin(), midpointHigh.end() - 6, midpointHigh.end());  // c at 6, -c at 4
    // Quotients below the normal floats: two cells of 2^60 in the same sum
    // lane, then multiples of 2^-80 that cancel lane by lane (and do not
    // move the sum of squares).
    std::vector<float> tiny(40, 0.0f);
    tiny[0] = 0x1p60f;
    tiny[8] = -0x1p60f;
    for (size_t i = 1; i < 8; ++i) {
        // s is close to 2^58, so 38 * 2^-80 divided by it is about 2^-133, below 2^-126, the
        // smallest normal float.
        tiny[i + 8] = std::ldexp(static_cast<float>(i * 37 + 1), -80);
        tiny[i + 16] = -tiny[i + 8];
        tiny[i + 24] = std::ldexp(static_cast<float>(i * 5 + 3), -90);
        tiny[i + 32] = -tiny[i + 24];
    }
    // Quotients of 1.5 and 2.5 times 2^-149, on midpoints between subnormal
    // floats (s = 49 * 2^38 exactly), where the quotients round to the even
    // float and products the other way: in a group and after the groups.
    const float b = std::ldexp(49.0f, 40);
    // The squares add up to 2 * 49^2 * 2^80, and dividing by n - 1 = 32 gives 49^2 * 2^76, hence
    // the s above. 147 / 49 = 3, so t1 / s is 3 * 2^-150, which is 1.5 times 2^-149.
    const float t1 = std::ldexp(147.0f, -112);
    const float t2 = std::ldexp(245.0f, -112);
    std::vector<float> subnormalMidpoint(33, 0.0f);
    subnormalMidpoint[0] = b;
    subnormalMidpoint[8] = -b;
    subnormalMidpoint[9] = t1;
    // Cell 32 comes after four groups of eight, while cells 9, 10 and 18 are inside groups.
    subnormalMidpoint[32] = -t1;
    subnormalMidpoint[10] = t2;
    subnormalMidpoint[18] = -t2;
    // A mean of (1 + (2t + 1) 2^-24) for t = 3282499, on a midpoint where
    // the product of the sum with 1 / 98 rounds the other way.
    const float below = 1.0f + std::ldexp(3282499.0f, -23);
    std::vector<float> meanMidpoint(98, below);
    // One cell lies 49 steps of 2^-23 above the other 97, which raises the mean by 49 / 98, half a
    // step, exactly between two floats.
    meanMidpoint[57] = 1.0f + std::ldexp(3282499.0f + 49.0f, -23);
    // A sum of 6 * 2^-149 (and 10^-60) over 12 cells: the quotient just
    // above 2^-150 gives the smallest subnormal float, the product 2^-150
    // rounds to 0.
    std::vector<float> subnormalMean(12, 0.0f);
    std::fill(subnormalMean.begin(), subnormalMean.begin() + 6, std::numeric_limits<float>::denorm_min());
    std::vector<float> zeros = {0.0f, -0.0f, 3.0f, -0.0f, -3.0f, 0.0f, 0.0f, 5.0f, -5.0f};
    const struct {
        std::string what;
        std::vector<float> x;
    } cases[] = {
        {"midpoint in a group", midpoint}, {"midpoint in a group's high half", midpointHigh},
        {"subnormal quotients", tiny},     {"subnormal midpoint", subnormalMidpoint},
        {"mean on a midpoint", meanMidpoint}, {"subnormal mean", subnormalMean},
        {"signed zeros", zeros},
        {"two cells", {-7.0f, 7.0f}},      {"17 cells", withPairs(17, {{3, 1024.0f}, {4, -1024.0f}})},
    };
    for (const auto& k : cases) {
        const auto n = static_cast<double>(k.x.size());
        double sum = 0.0;
        for (float y : k.x) sum += y;
        // The tiny constants in the sum and in the variance keep the divisions defined for a flat
        // array. They have to match those of normalize, since the subnormal cases are sensitive to
        // them.
        const auto m = static_cast<float>((sum + 1e-60) / n);
        double v = 0.0;
        // The difference is formed in float, as its operands are, and widened before squaring.
        // Subtracting in double would give another deviation for some inputs.
        for (float y : k.x) v += static_cast<double>(y - m) * (y - m);
        const double s = std::sqrt((v + 1e-60) / (n - 1.0));
        auto a = floats(k.x);
        a->normalize();
        for (size_t i = 0; i < k.x.size(); ++i) {
            const float want = static_cast<float>(static_cast<double>(k.x[i] - m) / s);
            // Comparing the bytes also catches a zero with the wrong sign, which == would accept.
            ASSERT_EQ(std::memcmp(&a->m_data[i], &want, sizeof want), 0)
                << k.what << " cell " << i << ": " << a->m_data[i] << " against " << want;
        }
    }
    // The midpoint cases stay ones where products round the other way, with
    // the reciprocal 1 / s and with sqrt((n - 1) / v) alike.
    auto trapped = [](std::initializer_list<float> cells, double v, double n) {
        const double s = std::sqrt(v / (n - 1.0));
        bool inverse = false;
        bool root = false;
        for (const float x : cells) {
            const auto q = static_cast<float>(x / s);
            inverse |= q != static_cast<float>(x * (1.0 / s));
            root |= q != static_cast<float>(x * std::sqrt((n - 1.0) / v));
        }
        return inverse && root;
    };
    EXPECT_TRUE(trapped({c}, 2.0 * c * c + 2.0 * d * d + 198.0 + 1e-60, 203.0));
    EXPECT_TRUE(trapped({t1, t2}, 2.0 * b * b + 1e-60, 33.0));
    const double sum = 97.0 * below + meanMidpoint[57] + 1e-60;
    // The same guard for the mean: dividing by 98 and multiplying by 1 / 98 have to give different
    // floats.
    EXPECT_NE(static_cast<float>(sum / 98.0), static_cast<float>(sum * (1.0 / 98.0)));

    // A deviation beyond the doubles: NaN cells, reported once.
    const float big = std::numeric_limits<float>::max();
    // The mean is a third of -big, so big minus the mean is 4/3 of the largest float and becomes
    // infinite.
    auto huge = floats({big, -big, -big});
    Reports r;
    huge->normalize();
    EXPECT_TRUE(std::isnan(huge->get(0)));
    EXPECT_EQ(r.messages(), Strings{"NAN"});
}

TEST(ArrayAlgorithms, Standardize)
{
    Array_Double_1D d(4);
    const double v[4] = {1, 2, 3, 4};
    for (int i = 0; i < 4; ++i) d.set(i, v[i]);
    // The mean of 2.5 is taken away and the deviation of sqrt(1.25), about 1.118, is stretched to
    // the requested 2.
    d.standardize(2.0);
    EXPECT_NEAR(d.mean_std(), 2.0, 1e-6);
    EXPECT_NEAR(d.mean_value, 0.0, 1e-6);

    Array_Double_1D flat(3);
    flat.fill(7.0);
    flat.standardize(1.0);  // no spread: only the mean is removed
    for (int i = 0; i < 3; ++i) EXPECT_EQ(flat.m_data[i], 0.0);
}

TEST(ArrayAlgorithms, WindowRatio)
{
    auto nine = floats(std::vector<float>(9, std::nanf("")));
    EXPECT_EQ(nine->window_ratio(3), 0.0f);
    // The NaN cells survive because the method returns before it clears cells that are not finite.
    // Nine cells are too few for the least window of 5.
    EXPECT_TRUE(std::isnan(nine->get(0)));  // too short: not modified

    std::vector<float> v(12, 1.0f);
    v[4] = std::nanf("");
    auto a = floats(v);
    const float r = a->window_ratio(3);  // n becomes 5
    // A window of 3 is raised to 5, and the NaN cell is set to 0 in the array itself, not just
    // left out of the sums.
    EXPECT_EQ(a->get(4), 0.0f);
    // windows ending at 5..11 hold 4, 4, 4, 4, 5, 5, 5 (the one ending at 4 is not counted)
    EXPECT_FLOAT_EQ(r, 0.8f);

    // Windows are summed by magnitude, so a constant negative array has equal sums and a ratio of
    // 1.
    EXPECT_FLOAT_EQ(floats(std::vector<float>(20, -2.0f))->window_ratio(5), 1.0f);
}

TEST(ArrayAlgorithms, WindowRatioIsTheRunningSumsRatioBitForBit)
{
    // The ratio as one running sum in double gives it, clamped at 0 after
    // every add: the definition whatever shortcut the array takes.
    auto running = [](std::vector<float> x, uint64_t w) {
        for (float& v : x)
            if (!std::isfinite(v)) v = 0.0f;
        // hi starts just above zero, so an array of zeros gives 0 / 1e-50 = 0 and not NaN.
        double s = 0.0, lo = 1e50, hi = 1e-50;
        for (uint64_t i = 0; i < x.size(); ++i) {
            s = std::max(s + std::fabs(x[i]), 0.0);
            // The first w cells fill the window without being counted. The first sum compared is
            // the one for cells 1 to w, after cell 0 has been taken out again.
            if (i < w) continue;
            s = std::max(s - std::fabs(x[i - w]), 0.0);
            lo = std::min(lo, s);
            hi = std::max(hi, s);
        }
        return static_cast<float>(std::clamp(lo / hi, 0.0, 1.0));
    };
    auto wave = [](size_t n, float scale, float floor) {
        std::vector<float> x(n);
        for (size_t i = 0; i < n; ++i)
            x[i] = scale * std::sin(0.37f * static_cast<float>(i)) * std::exp(-0.01f * static_cast<float>(i)) + floor;
        return x;
    };
    // Magnitudes over few binary orders (every sum exact) and over many,
    // where the order of the adds moves the last bits; lengths that leave 0
    // to 3 cells after the groups of four; quiet stretches; odd cells.
    std::vector<float> spread = wave(301, 1.0f, 0.0f);
    // Every third cell is multiplied, by 1e12 on odd indexes and by 1e-12 on even ones, so large
    // and tiny magnitudes meet in one window.
    for (size_t i = 0; i < spread.size(); i += 3) spread[i] *= (i % 2 ? 1e12f : 1e-12f);
    // Spikes 10^10 times the rest: a window sum after one has passed keeps
    // the rounding of the running sum, which no other order repeats.
    std::vector<float> spikes(203);
    // A spike comes every 11 cells and the window holds 7, so some windows contain a spike and
    // others do not.
    for (size_t i = 0; i < spikes.size(); ++i)
        spikes[i] = (i % 11 == 3 ? 3e9f : 0.3f) * (1.0f + 0.01f * static_cast<float>(i % 5));
    std::vector<float> quietStart = wave(240, 3.0f, 0.5f);
    std::fill(quietStart.begin(), quietStart.begin() + 60, 0.0f);
    std::vector<float> odd = wave(230, 1.0f, 0.01f);
    odd[7] = std::numeric_limits<float>::quiet_NaN();
    odd[99] = -std::numeric_limits<float>::infinity();
    odd[100] = 1e-44f;  // below the normal range
    const struct {
        std::string what;
        std::vector<float> x;
        int w;
    } cases[] = {
        {"200 cells", wave(200, 1.0f, 0.0f), 50},   {"201 cells", wave(201, 2.0f, 0.1f), 50},
        {"202 cells", wave(202, 1.0f, -0.3f), 49},  {"203 cells", wave(203, 1e-3f, 0.0f), 5},
        {"many orders", spread, 40},                {"quiet start", quietStart, 50},
        {"spikes", spikes, 7},
        {"odd cells", odd, 33},                     {"zeros", std::vector<float>(64, 0.0f), 8},
        {"tiny", std::vector<float>(64, 1e-44f), 8}, {"shortest", wave(10, 1.0f, 0.0f), 5},
    };
    for (const bool wide : {true, false}) {
        // The switch applies to the process, not to one array. The check below is an EXPECT, so
        // the loops run to their end and the setting is restored for the tests that follow.
        set_wide_array_kernels(wide);
        for (const auto& c : cases) {
            auto a = floats(c.x);
            const float got = a->window_ratio(c.w);
            const float want = running(c.x, static_cast<uint64_t>(c.w));
            EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0)
                << c.what << (wide ? "" : ", 256-bit passes") << ": " << got << " against " << want;
        }
    }
    set_wide_array_kernels(true);
}

TEST(ArrayAlgorithms, BalancedNormalisationIsTheThreeStepsBitForBit)
{
    // normalize_balanced against normalize, normalize_energy and
    // window_ratio one after the other: every cell, the ratio and the
    // reports the same, over random arrays and the ones each step treats
    // apart (non-finite, flat, subnormal, huge; windows longer than the
    // array or below the least of 5). The form for two arrays at once takes
    // each case with the case before as its second array (of the same length
    // in most cases, which it balances side by side). The three steps take
    // the 256-bit passes; the balancing takes the 512-bit ones where the
    // processor has them, and then the 256-bit ones too.
    auto array = [](const std::vector<float>& v) {
        // An empty list goes through the length constructor, which gives two zero cells, the least
        // a float vector can have.
        return v.empty() ? std::make_shared<Array_Float_1D>(0) : floats(v);
    };
    auto same = [](const std::string& what, const Array_Float_1D& got, const Array_Float_1D& want, float gotRatio,
                   float wantRatio) {
        // A failing ASSERT leaves this lambda and not the test, so the caller goes on and puts the
        // switch for the passes back.
        ASSERT_EQ(got.length, want.length) << what;
        ASSERT_EQ(std::memcmp(&gotRatio, &wantRatio, sizeof gotRatio), 0)
            << what << ": " << gotRatio << " against " << wantRatio;
        for (uint64_t i = 0; i < want.length; ++i)
            ASSERT_EQ(std::memcmp(&got.m_data[i], &want.m_data[i], sizeof(float)), 0)
                << what << ", cell " << i << ": " << got.m_data[i] << " against " << want.m_data[i];
    };
    std::vector<float> previous;
    // Asked once, before compare starts to change the setting; where the wide passes are not in
    // use, one mode is enough.
    const std::vector<bool> modes = wide_array_kernels() ? std::vector<bool>{true, false} : std::vector<bool>{false};
    auto compare = [&](const std::string& what, const std::vector<float>& x, float energy, int w, bool measure) {
        for (const bool wide : modes) {
            const std::string label = what + (wide ? "" : ", 256-bit passes");
            set_wide_array_kernels(false);
            ErrorReporter::instance().resetCount();
            auto want = array(x);
            Reports before;
            // These steps change the array in place, and their order defines the expected result:
            // centre and scale, then set the energy, then measure the ratio, which also clears
            // cells that are not finite.
            want->normalize();
            want->normalize_energy(energy);
            const float wantRatio = measure ? want->window_ratio(w) : 0.0f;
            const Strings wantReports = before.located();
            set_wide_array_kernels(wide);
            auto got = array(x);
            Reports after;
            const float gotRatio = got->normalize_balanced(energy, w, measure);
            // Located reports carry file and line, so the combined routine has to report from the
            // same places as the separate steps.
            EXPECT_EQ(after.located(), wantReports) << label;
            same(label, *got, *want, gotRatio, wantRatio);

            ErrorReporter::instance().resetCount();
            auto wantSecond = array(previous);
            Reports second;
            // The reference for the second array is the single form, which has been checked
            // against the three steps when that array was the first one.
            const float wantSecondRatio = wantSecond->normalize_balanced(energy, w, measure);
            Strings pairReports = wantReports;
            // The pair has to report for its first array and then for its second, as two separate
            // calls would.
            for (const std::string& r : second.located()) pairReports.push_back(r);
            auto first = array(x);
            auto other = array(previous);
            // -1 lies outside the range of a ratio, 0 to 1, so an output that was not written
            // would be noticed.
            float ratios[2] = {-1.0f, -1.0f};
            Reports pair;
            Array_Float_1D::normalize_balanced(*first, *other, energy, w, measure, ratios[0], ratios[1]);
            EXPECT_EQ(pair.located(), pairReports) << label << ", two at a time";
            same(label + ", first of two", *first, *want, ratios[0], wantRatio);
            same(label + ", second of two", *other, *wantSecond, ratios[1], wantSecondRatio);
        }
        set_wide_array_kernels(true);
        // The case just done becomes the second array of the next one; the very first case is
        // paired with an empty list.
        previous = x;
    };

    // Energies (found by search) for which a sum of squares one unit of the
    // last place above (below) the one of sum_squares, as another order of
    // the adds gives it, rounds the factor the other way and moves every
    // cell; the factor falls with the sum, so that any sum above (below)
    // does.
    auto scattered = [](uint32_t seed) {
        std::vector<float> x(203);
        for (float& v : x) {
            // Unsigned arithmetic wraps, which makes this a repeatable generator.
            seed = seed * 1664525u + 1013904223u;
            // The upper 24 bits fit a float exactly. Times 2^-14 they run from 0 to just under
            // 1024, and the shift makes that -512 to 512.
            v = static_cast<float>(seed >> 8) * 0x1p-14f - 512.0f;
        }
        return x;
    };
    const struct {
        uint32_t seed;
        float energy;
        double towards;  // where the sum that turns the factor lies
    } edges[] = {
        {207, 0x1.fbb03p+10f, 1e300}, {1095, 0x1.469dc4p+9f, 1e300},
        {164, 0x1.93a154p+9f, 0.0},   {768, 0x1.f5c732p+10f, 0.0},
    };
    for (const auto& e : edges) {
        const std::string what = "factor on a rounding edge, seed " + std::to_string(e.seed);
        const std::vector<float> x = scattered(e.seed);
        auto a = floats(x);
        a->normalize();
        const double s = a->sum_squares();
        const auto k = [&](double sum) { return static_cast<float>(std::sqrt(static_cast<double>(e.energy) / sum)); };
        // Makes sure the case still sits on the edge: moving the sum by one unit in the given
        // direction has to change the float factor. Otherwise the comparison would pass for sums
        // added in another order too.
        ASSERT_NE(k(s), k(std::nextafter(s, e.towards))) << what;
        compare(what, x, e.energy, 50, true);
    }

    // A fixed seed, so a failing case comes back on the next run.
    std::mt19937 random(20261231);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    auto index = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    const float inf = std::numeric_limits<float>::infinity();
    const float biggest = std::numeric_limits<float>::max();
    const std::vector<std::pair<std::string, std::function<float(size_t)>>> kinds = {
        {"random", [&](size_t) { return uniform(-1.0f, 1.0f) * 40.0f + 3.0f; }},
        {"many orders", [&](size_t) { return uniform(-1.0f, 1.0f) * std::pow(10.0f, uniform(-18.0f, 18.0f)); }},
        {"zeros", [](size_t) { return 0.0f; }},
        {"constant", [](size_t) { return -2.5f; }},
        {"subnormal", [&](size_t) { return std::ldexp(std::floor(uniform(-40.0f, 40.0f)), -149); }},
        {"huge", [&](size_t) { return uniform(-1.0f, 1.0f) * biggest; }},
        {"large", [&](size_t) { return uniform(0.5f, 1.0f) * 1e36f; }},
    };
    // Lengths below the least of 2, around the group size of 8, around the shortest length that
    // has a ratio, and around 200, where 201 and 203 leave odd cells over. Twelve random lengths
    // up to 700 follow.
    std::vector<size_t> lengths = {0, 1, 2, 5, 7, 8, 9, 10, 13, 16, 200, 201, 203};
    for (int i = 0; i < 12; ++i) lengths.push_back(index(701));
    for (const size_t n : lengths) {
        for (const auto& [kind, value] : kinds) {
            for (const bool poisoned : {false, true}) {
                std::vector<float> x(n);
                for (size_t i = 0; i < n; ++i) x[i] = value(i);
                // index(n) picks from 0 to n - 1 and needs at least one cell; for n = 0 its upper
                // bound would wrap to a huge value.
                if (poisoned && n) {
                    x[index(n)] = std::nanf("");
                    // This draw may hit the cell of the NaN, in which case the array holds the
                    // infinity alone.
                    x[index(n)] = index(2) ? inf : -inf;
                }
                const auto length = static_cast<int>(n);
                // The windows include some below the least of 5, some that nearly fill the array,
                // one three cells longer than it and a random one. For short arrays length - 5 is
                // zero or negative, which has to be handled the same way by both routes.
                const int windows[] = {2, 5, 50, length - 5, length - 4, length + 3,
                                       5 + static_cast<int>(index(n + 1))};
                for (const int w : windows) {
                    const std::string what = kind + (poisoned ? " with NaN and inf, " : ", ") + std::to_string(n) +
                                             " cells, window " + std::to_string(w);
                    compare(what, x, 1000.0f, w, true);
                    // Without measuring, the expected ratio is 0 and the cells are those left by
                    // the first two steps, where non-finite cells have not been cleared.
                    if (w == 50) compare(what + ", no ratio", x, 1000.0f, w, false);
                }
            }
        }
    }
}

TEST(ArrayAlgorithms, MeanAbsBefore)
{
    auto a = floats({-1, 2, -3, 4});
    EXPECT_EQ(a->mean_abs_before(0, 5), 0.0f);
    // The window ends at the given index and includes it: cells 0 to 2 give (1 + 2 + 3) / 3. Index
    // 0 is set apart and gives 0, although cell 0 holds -1.
    EXPECT_FLOAT_EQ(a->mean_abs_before(2, 5), 2.0f);
    // Two cells ending at index 3: (3 + 4) / 2.
    EXPECT_FLOAT_EQ(a->mean_abs_before(3, 2), 3.5f);
    EXPECT_FLOAT_EQ(a->mean_abs_before(5, 3), 4.0f);  // only sample 3 lies inside
}

TEST(ArrayAlgorithms, Smoothing)
{
    auto a = floats({0, 4, 0, 8});
    // An inner cell becomes (left + 2 * own + right) / 4 and an end cell the mean with its one
    // neighbour: (0 + 4) / 2 = 2, 8 / 4 = 2, (4 + 8) / 4 = 3 and (0 + 8) / 2 = 4.
    a->smooth3();
    EXPECT_EQ(cells(*a), (std::vector<float>{2, 2, 3, 4}));

    Array_Double_1D d(4);
    d.set(1, 4);
    d.smooth3(0);
    EXPECT_EQ(d.m_data[1], 4.0);
    // From 2, 2, 1, 0 the second cell becomes (2 + 4 + 1) / 4 = 1.75 and the last (1 + 0) / 2 =
    // 0.5. The argument counts passes, so smooth3(0) above changed nothing.
    d.smooth3(2);  // the second pass reads [2, 2, 1, 0] left by the first
    EXPECT_EQ(std::vector<double>(d.m_data, d.m_data + 4), (std::vector<double>{2, 1.75, 1, 0.5}));
}

TEST(ArrayAlgorithms, InterpolationEdgeRules)
{
    auto a = floats({0, 10, 20, 30});
    struct Case {
        double x;
        float interpolated;
        bool inside;
        float at;
        float within;
    };
    const Case cases[] = {
        {2.25, 22.5f, true, 22.5f, 22.5f},
        {0.0, 0.0f, false, 0.0f, 0.0f},
        {-1.0, 0.0f, false, 0.0f, 0.0f},
        {3.0, 30.0f, false, 30.0f, 0.0f},
        {0.5, 5.0f, true, 5.0f, 5.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        // Starts as the opposite of what is expected, so a call that left it unwritten would fail.
        bool inside = !c.inside;
        EXPECT_FLOAT_EQ(a->interpolate(c.x, inside), c.interpolated);
        EXPECT_EQ(inside, c.inside);
        // The three readers part at the last cell: at 3.0 interpolate and value_at return 30, but
        // inside is false and value_inside gives 0. The inside is the open range between the first
        // and the last cell.
        EXPECT_FLOAT_EQ(a->value_at(c.x), c.at);
        EXPECT_FLOAT_EQ(a->value_inside(c.x), c.within);
    }
    // The array above starts with 0, which could hide a wrong end value, so this one has ends that
    // are not zero.
    auto ends = floats({7, 1, 9});
    EXPECT_EQ(ends->value_at(2.0), 9.0f);
    EXPECT_EQ(ends->value_inside(2.0), 0.0f);
}

TEST(ArrayAlgorithms, RawCopies)
{
    Array_Float_1D a(5);
    a.fill(9);
    a.update_min_max();
    const float v[3] = {1, 2, 3};
    // With false the length of 5 is kept and the cells after the copied ones are cleared, so no 9
    // is left. With true the vector takes the length of the data.
    a.set_data(3, v, false);
    EXPECT_EQ(cells(a), (std::vector<float>{1, 2, 3, 0, 0}));
    EXPECT_TRUE(a.minmax_stale);
    a.set_data(3, v, true);
    EXPECT_EQ(cells(a), (std::vector<float>{1, 2, 3}));

    Reports r;
    // Either fault, a length below 1 or a null source, makes one report and leaves the array as it
    // was. The expected text holds the line number 986, which has to follow the array code.
    a.set_data(0, v, true);
    a.set_data(2, nullptr, true);
    ASSERT_EQ(r.lines().size(), 2u);
    EXPECT_EQ(r.lines()[0], "FILE data/Shared/array_velmora  LINE 986  MESSAGE  (len < 1 || pData == 0)");

    auto other = floats({4, 5});
    a.assign(other);
    EXPECT_EQ(cells(a), (std::vector<float>{4, 5}));
    // Assigning nothing keeps the two cells taken from other.
    a.assign(nullptr);
    EXPECT_EQ(a.length, 2u);
}

TEST(ArrayAlgorithms, DoubleSubtractAndExtend)
{
    Array_Double_1D a(3);
    a.fill(5);
    auto b = std::make_shared<Array_Double_1D>(3);
    b->set(1, 2);
    a.update_min_max();
    // Cell 1 becomes 5 - 2 = 3. The cache was current before the call, so the stale flag has to
    // come from subtract.
    a.subtract(b);
    EXPECT_EQ(a.m_data[1], 3.0);
    EXPECT_TRUE(a.minmax_stale);

    testing::internal::CaptureStdout();
    // Refusals are printed to standard output instead of being reported, and the cells stay as the
    // first subtraction left them.
    a.subtract(std::make_shared<Array_Double_1D>(4));
    a.subtract(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Array_Double_1D::subtract  array->length() 4 length() 3\n"
              "Array_Double_1D::subtract array.get() == nullptr \n");
    EXPECT_EQ(a.m_data[0], 5.0);

    a.extend(3);
    EXPECT_EQ(a.length, 3u);
    EXPECT_EQ(a.m_data[1], 3.0);
    // An explicit extend grows to exactly the length asked for, without the 50 spare cells that an
    // access past the end adds. Equal or smaller lengths change nothing.
    a.extend(5);
    EXPECT_EQ(a.length, 5u);
    EXPECT_EQ(a.m_data[1], 3.0);
    EXPECT_EQ(a.m_data[4], -9999.0);
    a.extend(2);
    EXPECT_EQ(a.length, 5u);
}

TEST(ArrayAlgorithms, Printing)
{
    auto a = floats({1.5f, -2});
    a->update_min_max();
    // Written behind the back of the cache. The range printed below starts at -4, so print_range
    // has to search again and cannot use the stored -2.
    a->m_data[1] = -4;
    testing::internal::CaptureStdout();
    a->print("lbl");
    a->print_range("r");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Array_Float_1D::print   lbl\n"
              "Array_Float_1D::print   0  1.5\n"
              "Array_Float_1D::print   1  -4\n"
              "Array_Float_1D::print_range   r   -4   1.5\n");
}

namespace {

using FloatArrays = std::vector<std::shared_ptr<Array_Float_1D>>;

// Arrays of the given lengths, each filled with its own value from `tag`.
FloatArrays taggedArrays(const std::vector<uint64_t>& lengths, float tag)
{
    FloatArrays out;
    for (uint64_t n : lengths) {
        auto a = Array_Float_1D::withInlineCells(n);
        // Fills the n cells asked for. For n = 1 the array has a second cell of padding, which is
        // not written here and is left out of the check in expectIntact.
        std::fill(a->m_data, a->m_data + n, tag + static_cast<float>(out.size()));
        out.push_back(std::move(a));
    }
    return out;
}

// Every array still holds its value and no two share a cell.
void expectIntact(const FloatArrays& arrays, float tag, const char* what)
{
    std::vector<std::pair<const float*, const float*>> spans;
    for (size_t i = 0; i < arrays.size(); ++i) {
        const auto& a = arrays[i];
        const float want = tag + static_cast<float>(i);
        // An array of length 2 may have been asked for with one cell, so its last cell may be
        // padding and is not compared.
        EXPECT_TRUE(std::all_of(a->m_data, a->m_data + a->length - (a->length == 2 ? 1 : 0),
                                [&](float v) { return v == want; }))
            << what << " array " << i;
        spans.emplace_back(a->m_data, a->m_data + a->length);
    }
    // Once the spans are sorted by their start, an overlap must show between two neighbours, so
    // one pass is enough.
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i) EXPECT_LE(spans[i - 1].second, spans[i].first) << what;
}

// Lengths that repeat a few sizes many times (past what one size keeps),
// pass through more sizes than are kept and include blocks too large to keep.
std::vector<uint64_t> mixedLengths()
{
    std::vector<uint64_t> n;
    for (int i = 0; i < 1300; ++i) n.push_back(1000);
    // Twelve different sizes, 1000 to 1011, follow one another in turn. Together with the loops
    // around it this makes 1605 arrays.
    for (int i = 0; i < 300; ++i) n.push_back(1000 + static_cast<uint64_t>(i % 12));
    // 300000 floats take about 1.2 MB.
    for (int i = 0; i < 4; ++i) n.push_back(300000);
    n.push_back(1);
    return n;
}

struct HeldUntilThreadEnd {
    FloatArrays arrays;
};

}  // namespace

TEST(ArrayInlineCells, FreedOnOtherThreadsAndAfterTheirThreadEnds)
{
    const std::vector<uint64_t> lengths = mixedLengths();

    // Made on one thread, freed in part on this one after the maker ended and
    // in part on a thread that then makes arrays of the same sizes.
    FloatArrays made;
    // Joined at once, so the thread that made the arrays has ended before any of them is checked
    // or freed.
    std::thread([&] { made = taggedArrays(lengths, 1000.0f); }).join();
    expectIntact(made, 1000.0f, "after the maker ended");
    // The pointers are shared until made is shortened on the next line. After that second is the
    // sole owner of the later half, and clearing it on the other thread really frees those blocks.
    FloatArrays second(made.begin() + made.size() / 2, made.end());
    made.resize(made.size() / 2);
    std::thread([&] {
        second.clear();
        // Same lengths but another tag, so a block handed out while still in use would show a
        // wrong value in one of the two sets.
        FloatArrays again = taggedArrays(lengths, -5000.0f);
        expectIntact(made, 1000.0f, "the other half, beside new arrays");
        expectIntact(again, -5000.0f, "new arrays from freed blocks");
        // Arrays that outlive this thread's cache of blocks: freed with the
        // thread-local holder after the cache is emptied.
        static thread_local HeldUntilThreadEnd held;
        held.arrays = taggedArrays({1000, 1000, 7}, 3.0f);
        // One array is freed while the thread still runs, so the two left in the holder are freed
        // next to a block that has already been returned.
        held.arrays[1].reset();
    }).join();
    expectIntact(made, 1000.0f, "after the second thread ended");

    // Freed and made again on one thread, some kept past its end.
    FloatArrays kept;
    std::thread([&] {
        for (int round = 0; round < 3; ++round) {
            FloatArrays a = taggedArrays(lengths, static_cast<float>(round * 10000));
            expectIntact(a, static_cast<float>(round * 10000), "made again");
            // The last round has the tag 20000, which is what the check after the thread expects.
            // The tags of the rounds lie 10000 apart, more than the 1605 arrays of a round, so
            // their values cannot be confused.
            if (round == 2) kept.assign(a.begin(), a.begin() + 500);
        }
        // The least length's padding is 0 in a reused block too.
        FloatArrays ones = taggedArrays({2, 2}, 8.0f);
        // The freed blocks held 8 and 9 in both cells, so a reused one has a value other than zero
        // where the next array has its padding.
        ones.clear();
        auto one = Array_Float_1D::withInlineCells(1);
        EXPECT_EQ(one->m_data[1], 0.0f);
    }).join();
    expectIntact(kept, 20000.0f, "kept past the thread's end");
    kept.clear();
    made.clear();

    // Freed during static destruction, after this thread's cache is gone.
    static FloatArrays untilExit;
    // The static list is destroyed at program exit. Dropping its first array on the next line
    // returns one block now and leaves two for that moment.
    untilExit = taggedArrays({1000, 1000, 1000}, 1.0f);
    untilExit.erase(untilExit.begin());
}

// record_fits tells a whole double grid record from a damaged one without
// reading or reporting, so that readers of files from outside make the only
// report. The record is written by hand: a 1 x 2 grid with one text.
TEST(ArrayFamily, DoubleGridRecordFitsOnlyWhole)
{
    // 65 bytes in all. The offsets used below are 0 for the magic, 8 for length2, 28 for the
    // header version, 36 for the length of the name and 52 for the number of texts.
    const std::vector<uint8_t> whole{
        0x69, 0x38, 0x7A, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,  // magic, 1 x 2
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40,  // 1, 2
        0xE8, 0x03, 0x00, 0x00,                                                  // header version 1000
        0x49, 0xC7, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00,                          // name ""
        0x49, 0xC7, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00,                          // label ""
        0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,                          // attribute 1, one text
        0x49, 0xC7, 0x0C, 0x00, 0x01, 0x00, 0x00, 0x00, 'x'};                    // "x"
    // Takes the bytes by value, so each damaged copy starts from the whole record.
    auto at = [](std::vector<uint8_t> bytes, size_t offset, uint8_t value) {
        bytes[offset] = value;
        return bytes;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool fits;
    };
    // The constructor does read the old magic, but record_fits takes the current one alone. A name
    // length of 0x40 asks for 64 bytes where 25 follow, and a count of two texts runs past the end
    // after the first.
    std::vector<Case> cases{{"whole", whole, true},
                            {"old magic", at(whole, 0, 0x68), false},
                            {"no columns", at(whole, 8, 0x00), false},
                            {"header version", at(whole, 28, 0x06), false},
                            {"name length", at(whole, 36, 0x40), false},
                            {"two texts", at(whole, 52, 0x02), false}};
    // Cuts from 0 to 64 bytes, so that a record ending inside any one of its fields is tried.
    for (size_t cut = 0; cut < whole.size(); ++cut)
        cases.push_back({"cut", std::vector<uint8_t>(whole.begin(), whole.begin() + cut), false});
    Reports reports;
    for (const Case& c : cases) {
        // After two bytes of something else: the record starts at the cursor.
        auto b = std::make_shared<Buffer>(c.bytes.size() + 2);
        b->putBytes("ab", 2);
        b->putBytes(c.bytes.data(), c.bytes.size());
        b->m_position = 2;
        EXPECT_EQ(Array_Double_2D::record_fits(*b), c.fits) << c.name << " " << c.bytes.size();
        // The cursor stays at the record, so a caller can go on to read it with the constructor.
        EXPECT_EQ(b->position(), 2u) << c.name;
    }
    EXPECT_TRUE(reports.messages().empty());
    auto b = std::make_shared<Buffer>(whole.size());
    b->putBytes(whole.data(), whole.size());
    b->m_position = 0;
    // The same bytes have to satisfy the real reader too; otherwise record_fits could accept a
    // record that is refused afterwards.
    const Array_Double_2D grid(b);
    EXPECT_TRUE(grid.record_ok());
    EXPECT_EQ(grid.get(0, 1), 2.0);
    EXPECT_EQ(grid.texts, std::vector<std::string>{"x"});
}
