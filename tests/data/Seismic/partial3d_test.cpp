/*
 * Exercises the float volume and, at the end, what it shares with the 16-bit one. A trace exists
 * only where one was stored, and many tests turn on that: transforming, smoothing and slicing must
 * leave empty cells empty. Records are compared as hex when written and checked trace by trace
 * when read, and faults are checked as the exact list of messages that a Reports object gathers
 * while it is in scope. One test limits its own address space, so it runs in a child process
 * started by its partner, which then looks for the printed results.
 */
#include "data/Seismic/partial3d.h"

#include "data/Seismic/partial3d_short.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "tests/data/Seismic/partial3dsupport.h"
#include "tests/tools/buffersupport.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace Tarnwick;

namespace {

using Test::bufferOf;
using Test::kIndex;
using Test::Reports;
using Test::traceOf;
// Text of the report for an inside cell without a trace; an outside index gives kIndex instead,
// and the tests compare whole messages in order.
const std::string kAbsent = "(m_pData[index1][index2] == 0)";

// A 3 x 4 x 2 volume with traces at (2, 1) and (0, 3).
std::shared_ptr<Partial3D_Float> small()
{
    auto v = Partial3D_Float::create(3, 4, 2);
    const float a[2] = {1.0f, 2.0f};
    const float b[2] = {3.0f, -1.5f};
    // (2, 1) is stored before (0, 3), yet the record lists (0, 3) first: entries follow cell
    // order, not the order of storing.
    v->set_trace(2, 1, a);
    v->set_trace(0, 3, b);
    return v;
}

}  // namespace

TEST(Partial3D_Float, RecordBytes)
{
    // Six 4-byte fields head the record: magic, version 1001, three lengths and the number of
    // traces. Each trace adds its two indices and its samples, so 24 + 2 * (8 + 2 * 4) = 56 bytes.
    const std::string expected =
        "8b 67 04 00  e9 03 00 00  03 00 00 00  04 00 00 00  02 00 00 00  02 00 00 00"
        "00 00 00 00  03 00 00 00  00 00 40 40  00 00 c0 bf"   // (0, 3): 3, -1.5
        "02 00 00 00  01 00 00 00  00 00 80 3f  00 00 00 40";  // (2, 1): 1, 2
    auto buffer = std::make_shared<Buffer>(4);
    buffer->m_swap = true;  // records are little-endian whatever the flag says
    buffer->putInt32(0);    // the record starts at the cursor
    small()->serialize(buffer);
    EXPECT_TRUE(buffer->m_swap);
    ASSERT_EQ(buffer->position(), 4u + 56u);
    EXPECT_EQ(Tarnwick::Test::bytesToHex(buffer->data() + 4, 56),
              Tarnwick::Test::bytesToHex(Tarnwick::Test::hexToBytes(expected).data(), 56));

    auto empty = std::make_shared<Buffer>(4);
    Partial3D_Float(5, 6, 7).serialize(empty);
    // An empty volume writes the 24 header bytes only.
    EXPECT_EQ(empty->position(), 24u);

    // Rows of 5000 cells span chunks of the trace table: the entries still
    // come in row-major order with their own indices.
    Partial3D_Float wide(3, 5000, 1);
    // Cells 4095 and 4096 are neighbours on the two sides of a chunk boundary, and the traces are
    // stored out of order.
    for (const auto& [i1, i2, v] : std::vector<std::tuple<int32_t, int32_t, float>>{
             {2, 4999, 4.0f}, {0, 4096, 2.0f}, {1, 0, 3.0f}, {0, 4095, 1.0f}})
        wide.set_trace(i1, i2, &v);
    // 88 13 is 5000 and 87 13 is 4999, low byte first. Four one-sample entries of 12 bytes bring
    // the record to 24 + 48 = 72.
    const std::string entries =
        "8b 67 04 00  e9 03 00 00  03 00 00 00  88 13 00 00  01 00 00 00  04 00 00 00"
        "00 00 00 00  ff 0f 00 00  00 00 80 3f"   // (0, 4095): 1
        "00 00 00 00  00 10 00 00  00 00 00 40"   // (0, 4096): 2
        "01 00 00 00  00 00 00 00  00 00 40 40"   // (1, 0): 3
        "02 00 00 00  87 13 00 00  00 00 80 40";  // (2, 4999): 4
    auto record = std::make_shared<Buffer>(4);
    wide.serialize(record);
    ASSERT_EQ(record->position(), 72u);
    EXPECT_EQ(Tarnwick::Test::bytesToHex(record->data(), 72),
              Tarnwick::Test::bytesToHex(Tarnwick::Test::hexToBytes(entries).data(), 72));
}

TEST(Partial3D_Float, ReadsRecords)
{
    const std::string head = "8b 67 04 00";
    struct Case {
        const char* name;
        std::string hex;
        std::vector<std::string> reports;
        // The loop takes 1 as the sign of a refused record, so a case that is accepted needs a
        // first length above 1.
        int32_t length1;                // 1 when refused
        std::vector<float> at10;        // trace (1, 0), empty when absent
        int32_t traces;
    };
    // Version 1002 keeps a minimum, a maximum and 16-bit quanta: between 10 and 20 the quanta
    // -30000, 0 and 30000 give 10, 15 and 20. Of two entries for (1, 0) the later, 3, stays. In
    // the count that overflows, 2^31 - 1 entries of 4 * 2^24 + 8 bytes come to about 2^57, so the
    // comparison with the bytes at hand must not be done in 32 bits. A refused record yields no
    // trace, even when its first entry is complete.
    const std::vector<Case> cases = {
        {"version 1000", head + "e8 03 00 00  02 00 00 00  02 00 00 00  02 00 00 00  01 00 00 00"
                                "01 00 00 00  00 00 00 00  00 00 20 41  00 00 a0 41",
         {}, 2, {10.0f, 20.0f}, 1},
        {"version 1002", head + "ea 03 00 00  02 00 00 00  02 00 00 00  03 00 00 00  02 00 00 00"
                                "01 00 00 00  00 00 00 00  00 00 20 41  00 00 a0 41  d0 8a 00 00 30 75"
                                "00 00 00 00  01 00 00 00  00 00 e0 40  00 00 e0 40  d0 8a 00 00 30 75",
         {}, 2, {10.0f, 15.0f, 20.0f}, 2},
        {"entry outside, later ones read; a repeated pair overwrites",
         head + "e9 03 00 00  02 00 00 00  02 00 00 00  01 00 00 00  03 00 00 00"
                "02 00 00 00  00 00 00 00  00 00 80 3f"
                "01 00 00 00  00 00 00 00  00 00 00 40"
                "01 00 00 00  00 00 00 00  00 00 40 40",
         {kIndex + " (1 entries skipped)"}, 2, {3.0f}, 1},
        {"bad magic", "8c 67 04 00 e9 03 00 00 01 00 00 00 01 00 00 00 01 00 00 00 00 00 00 00", {"Bad magic"}, 1,
         {}, 0},
        {"other version", head + "eb 03 00 00 01 00 00 00 01 00 00 00 01 00 00 00 00 00 00 00", {"version"}, 1, {},
         0},
        {"no lengths", head + "e9 03 00 00 00 00 00 00 02 00 00 00 03 00 00 00 00 00 00 00",
         {"bad volume lengths 0 x 2 x 3"}, 1, {}, 0},
        {"trace too long", head + "e9 03 00 00 01 00 00 00 01 00 00 00 00 00 00 7f 00 00 00 00",
         {"bad volume lengths 1 x 1 x 2130706432"}, 1, {}, 0},
        {"more entries than bytes", head + "e9 03 00 00 02 00 00 00 02 00 00 00 01 00 00 00 02 00 00 00"
                                           "01 00 00 00 00 00 00 00 00 00 80 3f",
         {"volume record cut short"}, 1, {}, 0},
        {"a count whose bytes overflow", head + "e9 03 00 00 01 00 00 00 01 00 00 00 00 00 00 01 ff ff ff 7f",
         {"volume record cut short"}, 1, {}, 0},
        {"negative count", head + "e9 03 00 00 02 00 00 00 02 00 00 00 01 00 00 00 ff ff ff ff",
         {"bad trace count -1"}, 1, {}, 0},
        {"header cut short", head + "e9 03 00 00 02 00 00 00", {"volume record cut short"}, 1, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh one per case keeps the messages of one record out of the next.
        const Reports reports;
        Partial3D_Float v(bufferOf(c.hex));
        EXPECT_EQ(reports.messages(), c.reports);
        EXPECT_EQ(v.length1(), c.length1);
        EXPECT_EQ(v.record_ok(), c.length1 != 1);
        EXPECT_EQ(v.trace_count(), c.traces);
        if (c.length1 == 1) {
            EXPECT_EQ(v.length2(), 1);
            EXPECT_EQ(v.length3(), 1);
            continue;
        }
        ASSERT_EQ(v.has_trace(1, 0), !c.at10.empty());
        const auto t = traceOf(v, 1, 0);
        // The samples of version 1002 are computed from quanta, so the comparison allows a small
        // error.
        for (size_t k = 0; k < c.at10.size(); ++k) EXPECT_NEAR(t[k], c.at10[k], 1e-5f) << k;
    }
    // Version 1002 with minimum = maximum decodes every sample as the minimum.
    Partial3D_Float q(bufferOf(cases[1].hex));
    // cases[1] must stay the version 1002 record. Its second entry has 7 as both minimum and
    // maximum, so the quanta add nothing.
    EXPECT_EQ(traceOf(q, 0, 1), (std::vector<float>{7.0f, 7.0f, 7.0f}));

    const Reports reports;
    Partial3D_Float none(std::shared_ptr<Buffer>{});
    EXPECT_TRUE(reports.messages().empty());
    // Having no buffer gives no report; record_ok is what tells this volume from one that was
    // read.
    EXPECT_FALSE(none.record_ok());
    EXPECT_EQ(none.length3(), 1);

    // A record round trip, read at the cursor after other fields.
    auto buffer = std::make_shared<Buffer>(8);
    buffer->putInt32(77);
    small()->serialize(buffer);
    buffer->m_position = 4;
    Partial3D_Float back(buffer);
    // Reading leaves the cursor just after the record, 4 + 56 = 60, so further fields can follow.
    EXPECT_EQ(buffer->position(), 60u);
    EXPECT_EQ(traceOf(back, 0, 3), (std::vector<float>{3.0f, -1.5f}));
    EXPECT_EQ(back.trace_count(), 2);
}

// Records of large lengths and few entries, run under an address-space limit
// that leaves room for a few MiB: the trace table grows with the traces
// stored, not with the cells, and no trace-long work space is made before it
// is needed.
TEST(Partial3D_FloatChild, LargeLengthsWithoutEntries)
{
    if (!Tarnwick::Test::isChild()) GTEST_SKIP() << "runs only as a child process";
    std::ifstream status("/proc/self/status");
    std::string line;
    uint64_t vmKb = 0;
    // The size is given in kB after the 7 characters of its label; stoull passes over the blanks
    // and stops at the unit.
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0) vmKb = std::stoull(line.substr(7));
    ASSERT_GT(vmKb, 0u);
    // RLIMIT_AS bounds the whole address space, so what the process already maps is added to the
    // 48 MiB of room.
    const rlim_t limit = (vmKb + 48 * 1024) * 1024;
    const rlimit rl{limit, limit};
    // Both limits are lowered, and an ordinary process cannot raise the hard one again, so this
    // must not happen in the main test process.
    ASSERT_EQ(setrlimit(RLIMIT_AS, &rl), 0);

    // 16384 x 16384 cells of one sample and no entry, 24 bytes.
    Partial3D_Float wide(bufferOf("8b 67 04 00 e9 03 00 00 00 40 00 00 00 40 00 00 01 00 00 00 00 00 00 00"));
    const float a = 1.5f;
    const float b = -2.0f;
    // The first and the last cell are written. At 8 bytes a cell a full table of 2^28 cells would
    // take 2 GiB, well over the limit.
    wide.set_trace(16383, 16383, &a);
    wide.set_trace(0, 0, &b);
    auto record = std::make_shared<Buffer>(8);
    wide.serialize(record);
    // Writing leaves the cursor at the end, so it is set back before the record is read.
    record->m_position = 0;
    Partial3D_Float back(record);
    const auto copy = back.clone();
    // The parent test looks for this line word for word. The record is 24 + 2 * 12 = 48 bytes.
    std::printf("wide: ok %d, %d x %d, traces %d, last %g, first %g, record %llu bytes\n", int(back.record_ok()),
                back.length1(), back.length2(), copy->trace_count(), copy->value(16383, 16383, 0),
                copy->value(0, 0, 0), static_cast<unsigned long long>(record->position()));

    // One cell of 2^24 samples and no entry.
    Partial3D_Float deep(bufferOf("8b 67 04 00 e9 03 00 00 01 00 00 00 01 00 00 00 00 00 00 01 00 00 00 00"));
    const std::string grid11 = "f2 f4 52 00 01 00 00 00 01 00 00 00 00 00 00 00 e8 03 00 00 49 c7 0c 00 00 00 00 00"
                               "49 c7 0c 00 00 00 00 00 01 00 00 00 00 00 00 00";
    // A float trace of 2^24 samples takes 64 MiB, more than the 48 MiB of room, and a 16-bit one
    // 32 MiB, so neither volume may set one aside for a record without entries.
    Partial3D_Short deepShort(bufferOf("1a 9e 0d 00 ea 03 00 00" + grid11 + grid11 +
                                       "01 00 00 00 01 00 00 00 00 00 00 01 00 00 00 00"));
    std::printf("deep: ok %d %d, samples %d %d, traces %d %d\n", int(deep.record_ok()), int(deepShort.record_ok()),
                deep.length3(), deepShort.length3(), deep.trace_count(), deepShort.trace_count());
}

TEST(Partial3D_Float, LargeLengthsWithoutEntries)
{
    // Keeps a child from starting another child.
    if (Tarnwick::Test::isChild()) GTEST_SKIP();
    const auto child = Tarnwick::Test::runSelf("Partial3D_FloatChild.LargeLengthsWithoutEntries");
    // A refused allocation would show as a crash or a non-zero exit code, so both are checked
    // before the text.
    ASSERT_FALSE(child.crashed) << child.output;
    EXPECT_EQ(child.exitCode, 0) << child.output;
    EXPECT_NE(child.output.find("wide: ok 1, 16384 x 16384, traces 2, last 1.5, first -2, record 48 bytes\n"),
              std::string::npos)
        << child.output;
    EXPECT_NE(child.output.find("deep: ok 1 1, samples 16777216 16777216, traces 0 0\n"), std::string::npos)
        << child.output;
}

TEST(Partial3D_Float, TraceAccess)
{
    Partial3D_Float tiny(0, -3, 5);
    EXPECT_EQ(tiny.length1(), 1);
    EXPECT_EQ(tiny.length2(), 1);
    EXPECT_EQ(tiny.length3(), 5);
    EXPECT_EQ(tiny.trace_count(), 0);
    // The memory count covers stored traces, so it is 0 here; for small() below it is 16 bytes for
    // each of two traces, half of them samples.
    EXPECT_EQ(tiny.memory_bytes(), 0);

    auto v = small();
    EXPECT_EQ(v->memory_bytes(), (2 + 2) * 4 * 2);
    EXPECT_EQ(traceOf(*v, 2, 1), (std::vector<float>{1.0f, 2.0f}));
    {
        // Empty and outside cells: false and zeros, without a report.
        const Reports reports;
        // The float volume gives zeros for an empty cell, where the 16-bit one leaves the caller's
        // samples.
        EXPECT_EQ(traceOf(*v, 1, 1), (std::vector<float>{0.0f, 0.0f}));
        EXPECT_EQ(traceOf(*v, -1, 0), (std::vector<float>{0.0f, 0.0f}));
        EXPECT_FALSE(v->has_trace(3, 0));
        EXPECT_TRUE(reports.messages().empty());
    }
    {
        const Reports reports;
        EXPECT_EQ(v->value(2, 1, 2), 0.0f);   // index3 outside: the index1/index2 message
        EXPECT_EQ(v->value(1, 1, 0), 0.0f);   // absent
        v->set_value(1, 1, 0, 5.0f);          // absent: not created
        // The outside index is found first, so the report is about the index and not about the
        // null pointer.
        v->set_trace(3, 0, nullptr);
        double d[2] = {9, 9};
        EXPECT_FALSE(v->get_trace_double(0, 4, d));
        // get_trace_double leaves the output alone on failure, unlike the zeros that traceOf gave
        // above.
        EXPECT_EQ(d[0], 9.0);
        // Both calls report the same text, so it does not matter which argument is evaluated
        // first.
        EXPECT_EQ(v->trace_pointer(-1, 0), v->trace_pointer(0, 9));  // the scratch trace
        EXPECT_EQ(reports.messages(),
                  (std::vector<std::string>{kIndex, kAbsent, kAbsent, kIndex, kIndex, kIndex, kIndex}));
        // Neither value nor set_value created the trace they missed.
        EXPECT_FALSE(v->has_trace(1, 1));
    }
    v->set_value(2, 1, 1, 4.0f);
    EXPECT_EQ(v->value(2, 1, 1), 4.0f);
    double d[2];
    ASSERT_TRUE(v->get_trace_double(2, 1, d));
    EXPECT_EQ(d[1], 4.0);
    const double in[2] = {0.25, 1.0 / 3.0};
    v->set_trace_double(1, 2, in);
    EXPECT_EQ(traceOf(*v, 1, 2), (std::vector<float>{0.25f, 1.0f / 3.0f}));

    // trace_pointer creates a zero trace; trace_add adds into a new or old one.
    float* p = v->trace_pointer(1, 0);
    // Two traces from small(), one from set_trace_double and the new one.
    EXPECT_EQ(v->trace_count(), 4);
    EXPECT_EQ(p[0], 0.0f);
    const float add[2] = {1.5f, -1.0f};
    v->trace_add(1, 0, add);
    v->trace_add(1, 0, add);
    // Two adds onto the zeros: 2 * 1.5 = 3 and 2 * -1 = -2.
    EXPECT_EQ(traceOf(*v, 1, 0), (std::vector<float>{3.0f, -2.0f}));
    EXPECT_EQ(v->trace_array(1, 0)->m_data[0], 3.0f);

    // A keyed buffer is a working copy until stored; an unused key stores nothing.
    float* work = v->trace_buffer(1, 2, 1);
    ASSERT_NE(work, nullptr);
    work[0] = 100.0f;
    // The write went to the copy, so the volume still holds 1 until the store with the same key
    // and cell.
    EXPECT_EQ(v->value(2, 1, 0), 1.0f);
    v->trace_buffer_store(1, 2, 1);
    EXPECT_EQ(v->value(2, 1, 0), 100.0f);
    v->trace_buffer_store(7, 0, 0);
    EXPECT_FALSE(v->has_trace(0, 0));
    EXPECT_EQ(v->trace_buffer(1, 2, 1), work);  // one buffer per key
    const Reports reports;
    // An outside cell gives no buffer, even for a key that already has one.
    EXPECT_EQ(v->trace_buffer(1, 5, 1), nullptr);
    EXPECT_EQ(reports.messages(), (std::vector<std::string>{kIndex}));
}

TEST(Partial3D_Float, FractionalSample)
{
    Partial3D_Float v(1, 1, 4);
    const float r[4] = {10.0f, 20.0f, 40.0f, 80.0f};
    v.set_trace(0, 0, r);
    struct Case {
        double t;
        float expected;
    };
    // Positions are held between 0 and 3, the last sample, and NaN counts as the first. The limit
    // must be applied before the position becomes an integer, since a double like 1e300 fits no
    // integer type. 1.25 gives 0.75 * 20 + 0.25 * 40 = 25.
    for (const auto& c : std::vector<Case>{{0.0, 10.0f},
                                           {-1.0, 10.0f},
                                           {std::nan(""), 10.0f},
                                           {3.0, 80.0f},
                                           {9.0, 80.0f},
                                           {1e300, 80.0f},
                                           {1.25, 0.75f * 20.0f + 0.25f * 40.0f},
                                           {2.5, 60.0f}})
        EXPECT_FLOAT_EQ(v.value_at(0, 0, c.t), c.expected) << c.t;
}

TEST(Partial3D_Float, Planes)
{
    auto v = small();
    const float c[2] = {7.0f, 8.0f};
    v->set_trace(2, 3, c);

    auto plane1 = std::make_shared<Array_Float_2D>(4, 2);
    auto valid1 = std::make_shared<Array_Bool_1D>(4);  // 10 cells: the array's minimum
    // Fixing index1 leaves a plane of length2 x length3: row 1 is trace (2, 1), row 3 is (2, 3),
    // and rows 0 and 2 take the fill value -1.
    v->extractPlane1(2, plane1, valid1, -1.0f);
    EXPECT_TRUE(valid1->m_data[1]);
    EXPECT_TRUE(valid1->m_data[3]);
    EXPECT_FALSE(valid1->m_data[0]);
    EXPECT_EQ(plane1->m_data[1][1], 2.0f);
    EXPECT_EQ(plane1->m_data[3][0], 7.0f);
    EXPECT_EQ(plane1->m_data[0][1], -1.0f);

    auto plane2 = std::make_shared<Array_Float_2D>(3, 2);
    auto valid2 = std::make_shared<Array_Bool_1D>(3);
    // Here the rows run over index1: (0, 3) and (2, 3) have traces, (1, 3) has none.
    v->extractPlane2(3, plane2, valid2, 0.5f);
    EXPECT_EQ(plane2->m_data[0][1], -1.5f);
    EXPECT_EQ(plane2->m_data[2][0], 7.0f);
    EXPECT_EQ(plane2->m_data[1][0], 0.5f);
    EXPECT_FALSE(valid2->m_data[1]);

    auto plane3 = std::make_shared<Array_Float_2D>(3, 4);
    auto valid3 = std::make_shared<Array_Bool_2D>(3, 4);
    // This takes one sample from each trace, so the mask needs both indices instead of one flag
    // per row.
    v->extractPlane3(1, plane3, valid3, 9.0f);
    EXPECT_EQ(plane3->m_data[0][3], -1.5f);
    EXPECT_EQ(plane3->m_data[2][1], 2.0f);
    EXPECT_EQ(plane3->m_data[1][1], 9.0f);
    EXPECT_TRUE(valid3->m_data[2][3]);
    EXPECT_FALSE(valid3->m_data[1][1]);

    // Faults: the plane is cleared first, then the fault reported.
    const Reports reports;
    // Index 3 is one past the end. The old samples are gone although the call fails, so a caller
    // cannot count on the plane keeping its contents.
    v->extractPlane1(3, plane1, valid1, -2.0f);
    EXPECT_EQ(plane1->m_data[1][1], -2.0f);
    EXPECT_FALSE(valid1->m_data[1]);
    v->extractPlane1(0, nullptr, valid1, 0.0f);
    v->extractPlane1(0, std::make_shared<Array_Float_2D>(4, 3), valid1, 0.0f);
    v->extractPlane1(0, plane1, std::make_shared<Array_Bool_1D>(11), 0.0f);
    v->extractPlane2(0, std::make_shared<Array_Float_2D>(4, 2), valid2, 0.0f);
    v->extractPlane3(2, plane3, valid3, 0.0f);
    v->extractPlane3(0, plane3, std::make_shared<Array_Bool_2D>(3, 5), 0.0f);
    // One message per faulty call, seven in all. The outside indices and the null plane give an
    // empty text, and the others name the lengths compared, for a mask in the same words as for a
    // plane.
    EXPECT_EQ(reports.messages(),
              (std::vector<std::string>{"", "", "array->length2() != m_length3", "array->length1() != m_length2",
                                        "array->length1() != m_length1", "", "array->length2() != m_length2"}));

    // The layer cache: an index3 outside changes nothing.
    EXPECT_FALSE(v->load_layer(2));
    // There is no layer until a load succeeds.
    EXPECT_FALSE(v->layer());
    ASSERT_TRUE(v->load_layer(0));
    EXPECT_EQ(v->layer()->m_data[2][3], 7.0f);
    // Cells without a trace are 0 in the layer, so the mask is needed to tell them from a sample
    // of 0.
    EXPECT_EQ(v->layer()->m_data[1][1], 0.0f);
    EXPECT_TRUE(v->layer_mask()->m_data[0][3]);
    EXPECT_FALSE(v->load_layer(-1));
    EXPECT_EQ(v->layer()->m_data[2][3], 7.0f);
}

TEST(Partial3D_Float, CloneIsExactAndIndependent)
{
    auto v = small();
    v->set_trace(1, 1, std::vector<float>{std::nanf(""), -0.0f}.data());
    const auto c = v->clone();
    EXPECT_EQ(c->trace_count(), 3);
    EXPECT_TRUE(std::isnan(c->value(1, 1, 0)));
    // Comparing values would not do for either sample: NaN differs from itself, and -0 equals 0.
    EXPECT_TRUE(std::signbit(c->value(1, 1, 1)));
    c->set_value(0, 3, 0, 50.0f);
    EXPECT_EQ(v->value(0, 3, 0), 3.0f);
}

TEST(Partial3D_Float, FillsAndTransforms)
{
    Partial3D_Float v(2, 2, 3);
    // trace_pointer is used for its effect, a new zero trace; the fills and transforms below work
    // on existing traces, so (0, 0) stays empty.
    v.trace_pointer(0, 1);
    v.trace_pointer(1, 0);
    v.fill_linear(1000.0f, 3000.0f);
    // Three samples make two steps of (3000 - 1000) / 2 = 1000.
    EXPECT_EQ(traceOf(v, 1, 0), (std::vector<float>{1000.0f, 2000.0f, 3000.0f}));
    EXPECT_FALSE(v.has_trace(0, 0));

    // With the bounds crossed the order shows: clip applies the upper bound 1 first and the lower
    // bound 5 last, clip_min_first the other way round, and the last one wins. When the minimum is
    // not above the maximum, both give the same.
    v.clip(5.0f, 1.0f);
    EXPECT_EQ(traceOf(v, 0, 1), (std::vector<float>{5.0f, 5.0f, 5.0f}));
    v.clip_min_first(5.0f, 1.0f);
    EXPECT_EQ(traceOf(v, 0, 1), (std::vector<float>{1.0f, 1.0f, 1.0f}));

    v.set_trace(0, 1, std::vector<float>{2000.0f, 0.5f, 0.0f}.data());
    v.set_trace(1, 0, std::vector<float>{-3.0f, 1e-6f, 4.0f}.data());
    v.reciprocal_1000();
    // Samples above a small threshold become 1000 / x: 2000 gives 0.5 and 4 gives 250. Zero, the
    // negative sample and 1e-6 stay as they are, which avoids a division by zero and huge results.
    EXPECT_EQ(traceOf(v, 0, 1), (std::vector<float>{0.5f, 2000.0f, 0.0f}));
    EXPECT_EQ(traceOf(v, 1, 0), (std::vector<float>{-3.0f, 1e-6f, 250.0f}));

    auto profile = std::make_shared<Array_Float_1D>(3);
    profile->m_data[0] = 11;
    profile->m_data[2] = 33;
    auto mask = std::make_shared<Array_Bool_1D>(3);
    mask->m_data[2] = true;
    // The mask picks the samples to overwrite: only sample 2 is set, so the profile's 11 at sample
    // 0 is not used.
    v.set_profile(profile, mask);
    EXPECT_EQ(traceOf(v, 1, 0), (std::vector<float>{-3.0f, 1e-6f, 33.0f}));
    v.set_profile(std::make_shared<Array_Float_1D>(4), mask);  // other length: nothing
    v.set_profile(profile, nullptr);
    EXPECT_EQ(traceOf(v, 1, 0)[2], 33.0f);

    // A one-sample trace takes the first value.
    Partial3D_Float one(1, 1, 1);
    one.trace_pointer(0, 0);
    // A step over length3 - 1 intervals would mean a division by zero here.
    one.fill_linear(4.0f, 9.0f);
    EXPECT_EQ(one.value(0, 0, 0), 4.0f);
    one.fill(-2.0f);
    EXPECT_EQ(one.value(0, 0, 0), -2.0f);
}

TEST(Partial3D_Float, CombinesWithOtherVolumes)
{
    const auto pair = [](std::vector<std::pair<int, int>> cells, float base) {
        auto v = Partial3D_Float::create(3, 3, 2);
        // The samples tell the cell: the first adds i, the second 10 * j, so (1, 1) with base 0
        // holds 1 and 10.
        for (const auto& [i, j] : cells) v->set_trace(i, j, std::vector<float>{base + i, base + j * 10}.data());
        return v;
    };
    auto a = pair({{0, 0}, {1, 1}}, 100);
    // copy_from fills only cells that have a trace in both volumes: (1, 1) is overwritten, (2, 2)
    // is not created.
    a->copy_from(pair({{1, 1}, {2, 2}}, 0));
    EXPECT_EQ(traceOf(*a, 1, 1), (std::vector<float>{1.0f, 10.0f}));
    EXPECT_EQ(traceOf(*a, 0, 0), (std::vector<float>{100.0f, 100.0f}));
    EXPECT_FALSE(a->has_trace(2, 2));
    // copy_traces_from also creates the traces that are missing here.
    a->copy_traces_from(pair({{1, 1}, {2, 2}}, 0));
    EXPECT_EQ(traceOf(*a, 2, 2), (std::vector<float>{2.0f, 20.0f}));
    a->copy_from(Partial3D_Float::create(3, 3, 5));  // other lengths: nothing
    a->copy_from(a);
    EXPECT_EQ(traceOf(*a, 2, 2), (std::vector<float>{2.0f, 20.0f}));

    a->add_scaled(pair({{2, 2}}, 0), 0.5f);
    EXPECT_EQ(traceOf(*a, 2, 2), (std::vector<float>{3.0f, 30.0f}));
    // Source and target are the same volume, and each sample is still added once: 3 + 3 = 6 and 30
    // + 30 = 60.
    a->add_scaled(a, 1.0f);
    EXPECT_EQ(traceOf(*a, 2, 2), (std::vector<float>{6.0f, 60.0f}));

    // Blend weights are clamped to [0, 1]; the other volume may be 16-bit.
    auto b = pair({{0, 1}, {2, 0}}, 0);
    auto other = std::make_shared<Partial3D_Short>(3, 3, 2);
    other->set_trace(0, 1, std::vector<float>{50.0f, 60.0f}.data());
    other->set_trace(2, 0, std::vector<float>{70.0f, 80.0f}.data());
    auto weights = Partial3D_Float::create(3, 3, 2);
    weights->set_trace(0, 1, std::vector<float>{1.7f, -0.2f}.data());
    weights->set_trace(2, 0, std::vector<float>{0.5f, 0.25f}.data());
    // Each sample becomes (1 - w) * own + w * other. Weights 1.7 and -0.2 count as 1 and 0, giving
    // 50 and the old 10; at (2, 0) the results are 0.5 * 2 + 0.5 * 70 = 36 and 0.25 * 80 = 20. The
    // tolerance covers the rounding of the 16-bit samples.
    b->blend(other, weights);
    EXPECT_NEAR(b->value(0, 1, 0), 50.0f, 1e-3f);
    EXPECT_EQ(b->value(0, 1, 1), 10.0f);
    EXPECT_NEAR(b->value(2, 0, 0), 0.5f * 2 + 0.5f * 70, 1e-3f);
    EXPECT_NEAR(b->value(2, 0, 1), 0.75f * 0 + 0.25f * 80, 1e-3f);

    // A weights volume missing a cell: one report, later cells stay.
    auto c = pair({{0, 1}, {2, 0}}, 0);
    auto partial = Partial3D_Float::create(3, 3, 2);
    partial->set_trace(2, 0, std::vector<float>{1.0f, 1.0f}.data());
    const Reports reports;
    // (0, 1) comes first and has no weights, so the call ends there: (2, 0) has weight 1 and would
    // become 70, yet it keeps 2.
    c->blend(other, partial);
    EXPECT_EQ(reports.messages(), (std::vector<std::string>{"input noy valid"}));
    EXPECT_EQ(c->value(2, 0, 0), 2.0f);
}

TEST(Partial3D_Float, Statistics)
{
    Partial3D_Float v(2, 2, 5);
    v.set_trace(0, 0, std::vector<float>{3.0f, -2.0f, 7.0f, 0.0f, 1.0f}.data());
    v.set_trace(1, 1, std::vector<float>{std::nanf(""), 4.0f, 4.0f, 4.0f, 4.0f}.data());
    // The NaN in the second trace takes no part in the range.
    EXPECT_EQ(v.min_value(), -2.0f);
    EXPECT_EQ(v.max_value(), 7.0f);
    // The range is kept for the life of the volume.
    v.set_value(0, 0, 0, -50.0f);
    EXPECT_EQ(v.min_value(), -2.0f);
    const auto range = v.bounds();
    EXPECT_TRUE(range->valid);
    // bounds() sees the sample changed after the first call, where min_value keeps its earlier
    // answer.
    EXPECT_EQ(range->min, -50.0);
    EXPECT_FALSE(Partial3D_Float(1, 1, 1).bounds()->valid);
    // An empty volume answers 0, which could also be a sample, so the valid flag of bounds() is
    // the way to tell the two apart.
    EXPECT_EQ(Partial3D_Float(1, 1, 1).min_value(), 0.0f);

    testing::internal::CaptureStdout();
    v.checkForCrap("Slowness", 0.0f);
    v.checkForCrap("Slowness", 0.0f);
    v.printRanges("Slowness");
    Partial3D_Float(1, 1, 1).printRanges("none");
    // The second check prints nothing, so one line stands for both calls. The printed range is
    // fresh, -50 and not the kept -2, and an empty volume prints 1e+38 and -1e+38, a minimum above
    // its maximum.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              " Partial3D::checkForCrap ERRORS  Slowness       num invalid values 1\n"
              "Sparse::printRanges Slowness min: -50 max: 7\n"
              "Sparse::printRanges none min: 1e+38 max: -1e+38\n");

    Partial3D_Float p(1, 2, 3);
    p.set_trace(0, 1, std::vector<float>{1.0f, 2.0f, 3.0f}.data());
    // (1 + 4 + 9) / 3 = 14 / 3. The 1e-20 is lost beside 1.0 in a double; it matters for an empty
    // volume, where it keeps 0 from being divided by 0.
    EXPECT_DOUBLE_EQ(p.mean_power(), 14.0 / 3.0 / (1.0 + 1e-20));
    EXPECT_EQ(Partial3D_Float(1, 1, 1).mean_power(), 0.0);
}

TEST(Partial3D_Float, Smoothing)
{
    // A lone trace keeps its samples.
    Partial3D_Float lone(5, 5, 2);
    lone.set_trace(2, 2, std::vector<float>{3.0f, -4.0f}.data());
    lone.smooth(0);
    // The weighted sum is divided by the sum of the weights, so the weight of a trace without
    // neighbours cancels.
    EXPECT_FLOAT_EQ(lone.value(2, 2, 0), 3.0f);
    EXPECT_FLOAT_EQ(lone.value(2, 2, 1), -4.0f);

    // Two traces one cell apart, a = 1: weights 1 and exp(-0.69) each way;
    // an empty cell between them stays empty.
    const auto two = [] {
        auto v = Partial3D_Float::create(1, 3, 1);
        v->set_trace(0, 0, std::vector<float>{0.0f}.data());
        v->set_trace(0, 2, std::vector<float>{10.0f}.data());
        return v;
    };
    auto v = two();
    v->smooth(1);
    const float w2 = static_cast<float>(std::exp(-0.69 * 2));
    EXPECT_FLOAT_EQ(v->value(0, 0, 0), 10.0f * w2 / (1.0f + w2));
    // w2 is about 0.252, so the traces become about 2.01 and 7.99. Both come from the samples
    // before smoothing: with the new 2.01 in place of 0, the second would be about 8.39.
    EXPECT_FLOAT_EQ(v->value(0, 2, 0), 10.0f / (1.0f + w2));
    EXPECT_FALSE(v->has_trace(0, 1));

    // Without counts the weighted form is the plain one.
    auto w = two();
    w->smooth_weighted(1, nullptr);
    EXPECT_EQ(w->value(0, 0, 0), v->value(0, 0, 0));

    // Counts weight each neighbour: (a / (a + d)) per axis times the count.
    auto counts = std::make_shared<Array_I32_2D>(1, 3);
    counts->m_data[0][0] = 1;
    counts->m_data[0][2] = 3;
    auto c = two();
    c->smooth_weighted(2, counts);
    // Here a / (a + d) = 2 / (2 + 2) = 0.5, times the count 3: 15 / 2.5 = 6. The trace's own
    // weight is 1 times its count 1.
    EXPECT_FLOAT_EQ(c->value(0, 0, 0), (0.5f * 3 * 10) / (1 + 0.5f * 3));
    // a = 0: each trace weighs only itself.
    auto z = two();
    // For the trace itself d is 0 as well, and a plain 0 / 0 would spoil the sum, so its own
    // weight must stay a number for 10 to come back.
    z->smooth_weighted(0, counts);
    EXPECT_FLOAT_EQ(z->value(0, 2, 0), 10.0f);
    // A counts grid smaller than the volume is reported once.
    const Reports reports;
    auto s = two();
    // A weight sum of 0 gives the sample 0, not a NaN, and the former 10 is replaced.
    s->smooth_weighted(3, std::make_shared<Array_I32_2D>(1, 1));
    EXPECT_EQ(reports.messages(), (std::vector<std::string>{"counts grid smaller than the volume"}));
    EXPECT_EQ(s->value(0, 2, 0), 0.0f);  // no neighbour with a count: zero weight, zero sum
}

// A whole slice holds, bit for bit, what `has_trace` and `value` give cell by
// cell; cells without a trace, or beyond the volume, keep their value.
TEST(Partial3D, SliceMatchesCellByCell)
{
    // The compact volume gives its missing value for a sample outside; the
    // float volume reports one, so it is sliced inside only.
    const std::vector<std::pair<std::shared_ptr<Partial3D_Base>, std::vector<int32_t>>> cases = {
        {std::make_shared<Partial3D_Short>(4, 5, 6), {-1, 0, 3, 5, 6}},
        {std::make_shared<Partial3D_Float>(4, 5, 6), {0, 3, 5}}};
    // The volumes are used through their base type, so one loop covers both sample formats.
    for (const auto& [v, samples] : cases) {
        std::vector<float> t(6);
        for (int32_t i = 0; i < 4; ++i)
            for (int32_t j = 0; j < 5; ++j) {
                // Every third cell in row order stays empty; with rows of 5 the gaps shift from
                // row to row.
                if ((i * 5 + j) % 3 == 1) continue;  // gaps
                for (int32_t k = 0; k < 6; ++k) t[size_t(k)] = std::sin(0.7f * float(i * 31 + j * 7 + k)) * 13.1f;
                v->set_trace(i, j, t.data());
            }
        // One output has the volume's size, one has fewer rows and more columns, one more rows and
        // fewer columns, so each limit is tried from both sides.
        for (const int32_t k : samples)
            for (const auto& [n1, n2] : std::vector<std::pair<int32_t, int32_t>>{{4, 5}, {3, 7}, {6, 2}}) {
                SCOPED_TRACE(std::to_string(k) + " " + std::to_string(n1) + "x" + std::to_string(n2));
                Array_Float_2D out(n1, n2);
                // No sample exceeds 13.1 in size and the missing value is -9999, so 77 marks a
                // cell that was not written.
                out.fill(77.0f);
                v->fill_slice(k, out);
                for (int32_t i = 0; i < n1; ++i)
                    for (int32_t j = 0; j < n2; ++j) {
                        const bool trace = v->inside(i, j) && v->has_trace(i, j);
                        const float expected = trace ? v->value(i, j, k) : 77.0f;
                        // Compares the bits, since == would take 0 and -0 for equal.
                        EXPECT_EQ(std::memcmp(&out.m_data[i][j], &expected, 4), 0) << i << " " << j;
                    }
            }
    }
}

// The traces of a volume are cut one after the other from blocks of the
// trace table: over volumes of many short traces and of fewer long ones
// (odd lengths among them, several blocks each), every trace reads back as
// stored once all are stored, also from the volume's record read again, and
// a float trace starts on 16 bytes.
TEST(Partial3D, TracesKeepApart)
{
    for (const int32_t length : {1, 6, 8, 1001}) {
        SCOPED_TRACE(length);
        // 30000 cells for the short lengths and 207 for 1001 samples; about three quarters of them
        // get a trace.
        const int32_t n1 = length > 100 ? 9 : 200, n2 = length > 100 ? 23 : 150;
        // Cells differ by at least 7 and k % 5 adds at most 4, so no two cells share a value. The
        // largest, 29999 * 7 + 4 = 209997, is below 2^24 and thus exact in a float.
        const auto value = [&](int32_t i, int32_t j, int32_t k) { return float((i * n2 + j) * 7 + k % 5); };
        // The cell number is at most 29999 here, so it fits in 16 bits and differs from cell to
        // cell.
        const auto quantum = [&](int32_t i, int32_t j) { return int16_t((i * n2 + j) % 30000); };
        Partial3D_Float floats(n1, n2, length);
        Partial3D_Short shorts(n1, n2, length);
        std::vector<float> t(static_cast<size_t>(length));
        for (int32_t i = 0; i < n1; ++i)
            for (int32_t j = 0; j < n2; ++j) {
                if ((i + j) % 4 == 1) continue;
                for (int32_t k = 0; k < length; ++k) t[size_t(k)] = value(i, j, k);
                floats.set_trace(i, j, t.data());
                // A constant trace is stored as its value in every quantum.
                std::fill(t.begin(), t.end(), float(quantum(i, j)));
                // Constant traces let the quanta be compared directly, without scale or rounding.
                shorts.set_trace(i, j, t.data());
            }
        auto record = std::make_shared<Buffer>(16);
        shorts.serialize(record);
        record->m_position = 0;
        const Partial3D_Short read(record);
        ASSERT_TRUE(read.record_ok());
        int64_t wrong = 0;
        for (int32_t i = 0; i < n1; ++i)
            for (int32_t j = 0; j < n2; ++j) {
                const float* f = floats.trace_if_present(i, j);
                const int16_t* q = shorts.quanta(i, j);
                const int16_t* r = read.quanta(i, j);
                // The gaps must come back as null pointers, in the pattern in which they were
                // left.
                ASSERT_EQ(f != nullptr, (i + j) % 4 != 1);
                if (!f) continue;
                ASSERT_TRUE(q && r);
                EXPECT_EQ(reinterpret_cast<uintptr_t>(f) % 16, 0u);
                // wrong is raised only on a mismatch, since it stands behind &&. The first five
                // are printed, and the total is checked after the loops.
                for (int32_t k = 0; k < length; ++k)
                    if ((f[k] != value(i, j, k) || q[k] != quantum(i, j) || r[k] != quantum(i, j)) && ++wrong <= 5)
                        ADD_FAILURE() << i << " " << j << " " << k << ": " << f[k] << " " << q[k] << " " << r[k];
            }
        EXPECT_EQ(wrong, 0);
    }
}

// A slice large enough to be filled on the worker pool, with whole chunks of
// the trace table empty and rows that cross chunk boundaries, holds bit for
// bit what `value` gives cell by cell; cells without a trace, or beyond the
// volume, keep their value, and the output's range is marked stale.
TEST(Partial3D, LargeSliceMatchesCellByCell)
{
    Partial3D_Short v(300, 261, 6);
    std::vector<float> t(6);
    for (int32_t i = 0; i < 300; ++i)
        for (int32_t j = 0; j < 261; ++j) {
            // Rows 100 to 139 leave 10440 consecutive cells empty, so with chunks of 4096 cells
            // the one from 28672 to 32767 holds no trace.
            if ((i * 261 + j) % 3 == 1 || (i >= 100 && i < 140)) continue;  // gaps
            for (int32_t k = 0; k < 6; ++k) t[size_t(k)] = std::sin(0.7f * float(i * 31 + j * 7 + k)) * 13.1f;
            v.set_trace(i, j, t.data());
        }
    // Samples -1 and 6 lie outside and give the missing value where a trace exists. 299 x 300
    // drops the last row and reaches 39 columns past the volume; 310 x 100 reaches 10 rows past
    // it.
    for (const int32_t k : {-1, 2, 6})
        for (const auto& [n1, n2] : std::vector<std::pair<int32_t, int32_t>>{{300, 261}, {299, 300}, {310, 100}}) {
            SCOPED_TRACE(std::to_string(k) + " " + std::to_string(n1) + "x" + std::to_string(n2));
            Array_Float_2D out(n1, n2);
            out.fill(77.0f);
            // Cleared after the fill, so that true afterwards can only come from fill_slice.
            out.minmax_stale = false;
            v.fill_slice(k, out);
            EXPECT_TRUE(out.minmax_stale);
            int64_t wrong = 0;
            for (int32_t i = 0; i < n1; ++i)
                for (int32_t j = 0; j < n2; ++j) {
                    const float expected = v.inside(i, j) && v.has_trace(i, j) ? v.value(i, j, k) : 77.0f;
                    if (std::memcmp(&out.m_data[i][j], &expected, 4) != 0 && ++wrong <= 5)
                        ADD_FAILURE() << i << " " << j << ": " << out.m_data[i][j] << " for " << expected;
                }
            EXPECT_EQ(wrong, 0);
        }
}
