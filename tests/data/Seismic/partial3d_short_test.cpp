/*
 * Exercises a volume that keeps each trace as 16-bit quanta with a scale and an offset per cell,
 * so a sample reads back as offset + scale * quantum. Expected records are put together from hex
 * pieces: magic, version, scale grid, offset grid, lengths, entries. Traces written with set_trace
 * are then followed through reading, planes, interpolation and printing. A Reports object made
 * just before the calls gathers what they report, so its place decides which messages a test sees.
 */
#include "data/Seismic/partial3d_short.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "tests/data/Seismic/partial3dsupport.h"
#include "tests/tools/arraysupport.h"
#include "tests/tools/buffersupport.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

using Test::bufferOf;
using Test::kIndex;
using Test::Reports;
using Test::traceOf;

// A float grid record of 1 x 2 cells with an empty common header.
std::string grid12(const std::string& cells)
{
    // The cells are two little-endian floats in row-major order. Some pieces are joined without a
    // space, so the hex reader has to pass over blanks rather than split on them.
    return "f2 f4 52 00  01 00 00 00  02 00 00 00" + cells +
           "e8 03 00 00  49 c7 0c 00 00 00 00 00  49 c7 0c 00 00 00 00 00  01 00 00 00  00 00 00 00";
}

// The record of a 1 x 2 x 3 volume holding the constant trace 5 at (0, 1).
const std::string kScales = grid12("00 00 00 00  00 00 00 00");
// 00 00 a0 40 is 5.0f in cell (0, 1). The scale there is 0, so every decoded sample is the offset
// alone.
const std::string kOffsets = grid12("00 00 00 00  00 00 a0 40");
const std::string kShape = "01 00 00 00  02 00 00 00  03 00 00 00  01 00 00 00";
// An index pair, then one 16-bit quantum per sample: 8 + 3 * 2 = 14 bytes.
const std::string kEntry = "00 00 00 00  01 00 00 00  05 00 05 00 05 00";

}  // namespace

TEST(Partial3D_Short, Quantises)
{
    Partial3D_Short v(2, 3, 3);
    v.set_trace(1, 2, std::vector<float>{100.0f, 200.0f, 300.0f}.data());
    // The scale is the range over 65400 steps, and the offset puts the maximum at quantum 32700:
    // 300 - 100 = 200. The samples 100, 200, 300 so become -32700, 0, 32700.
    EXPECT_FLOAT_EQ(v.scale(1, 2), 200.0f / 65400.0f);
    EXPECT_FLOAT_EQ(v.offset(1, 2), 300.0f - 32700.0f * (200.0f / 65400.0f));
    const int16_t* q = v.quanta(1, 2);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(std::vector<int16_t>(q, q + 3), (std::vector<int16_t>{-32700, 0, 32700}));
    const auto back = traceOf(v, 1, 2);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(back[k], 100.0f * (k + 1), 1e-3f);

    v.set_trace(0, 0, std::vector<float>{5.0f, 5.0f, 5.0f}.data());
    // A constant trace has no range to divide: scale 0, the value as offset, and the value again
    // in the quanta.
    EXPECT_EQ(v.scale(0, 0), 0.0f);
    EXPECT_EQ(v.offset(0, 0), 5.0f);
    EXPECT_EQ(v.quanta(0, 0)[1], 5);
    EXPECT_EQ(v.value(0, 0, 2), 5.0f);

    // Samples that are not finite are stored as 0 and leave the others intact.
    const float inf = std::numeric_limits<float>::infinity();
    v.set_trace(0, 1, std::vector<float>{std::nanf(""), 10.0f, -inf}.data());
    const auto clean = traceOf(v, 0, 1);
    EXPECT_NEAR(clean[0], 0.0f, 1e-3f);
    EXPECT_NEAR(clean[1], 10.0f, 1e-3f);
    EXPECT_NEAR(clean[2], 0.0f, 1e-3f);
    EXPECT_EQ(v.trace_count(), 3);
    // Each trace counts 8 bytes beyond its quanta: (3 + 4) * 2 = 14, times three traces is 42.
    EXPECT_EQ(v.memory_bytes(), (3 + 4) * 2 * 3);
    const double d[3] = {1.0, 2.0, 4.0};
    v.set_trace_double(1, 0, d);
    EXPECT_NEAR(v.value(1, 0, 2), 4.0f, 1e-4f);
}

TEST(Partial3D_Short, RecordBytes)
{
    Partial3D_Short v(1, 2, 3);
    v.set_trace(0, 1, std::vector<float>{5.0f, 5.0f, 5.0f}.data());
    const std::string expected = "1a 9e 0d 00  ea 03 00 00" + kScales + kOffsets + kShape + kEntry;
    const auto bytes = Tarnwick::Test::hexToBytes(expected);
    auto buffer = std::make_shared<Buffer>(4);
    v.serialize(buffer);
    ASSERT_EQ(buffer->position(), bytes.size());
    EXPECT_EQ(Tarnwick::Test::bytesToHex(buffer->data(), bytes.size()),
              Tarnwick::Test::bytesToHex(bytes.data(), bytes.size()));
}

TEST(Partial3D_Short, ReadsRecords)
{
    const std::string magic = "1a 9e 0d 00";
    struct Case {
        const char* name;
        std::string hex;
        std::vector<std::string> reports;
        bool ok;
    };
    // Versions 1001 and 1002 are read, the two leading grids of 1001 having no effect on the
    // trace; 1003 is refused without a report, a bad magic with one. Grids of 1 x 2 do not fit a 2
    // x 1 volume although both have two cells, since each length counts. The record with entries
    // cut short declares two of them, 28 bytes, and holds 14.
    std::vector<Case> cases = {
        {"version 1002", magic + "ea 03 00 00" + kScales + kOffsets + kShape + kEntry, {}, true},
        {"version 1001 with two grids first",
         magic + "e9 03 00 00" + grid12("00 00 80 3f 00 00 80 3f") + grid12("00 00 00 40 00 00 00 40") + kScales +
             kOffsets + kShape + kEntry,
         {}, true},
        {"version 1003", magic + "eb 03 00 00" + kScales + kOffsets + kShape + kEntry, {}, false},
        {"bad magic", "1b 9e 0d 00 ea 03 00 00" + kScales, {"Bad magic"}, false},
        {"grids of other lengths", magic + "ea 03 00 00" + kScales + kOffsets +
                                       "02 00 00 00  01 00 00 00  03 00 00 00  00 00 00 00",
         {"scale or offset grid of other lengths"}, false},
        {"entries cut short", magic + "ea 03 00 00" + kScales + kOffsets +
                                  "01 00 00 00  02 00 00 00  03 00 00 00  02 00 00 00" + kEntry,
         {"volume record cut short"}, false},
        {"no shape", magic + "ea 03 00 00" + kScales + kOffsets, {"volume record cut short"}, false},
    };
    // A damaged common header of the offset grid refuses the whole volume.
    for (const auto& corruption : Tarnwick::Test::headerCorruptions())
        cases.push_back({corruption.what,
                         magic + "ea 03 00 00" + kScales + "f2 f4 52 00  01 00 00 00  02 00 00 00  00 00 00 00 00 00 a0 40" +
                             corruption.hex + kShape + kEntry,
                         {corruption.report}, false});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made before the volume, because the constructor reads the record and reports.
        const Reports reports;
        Partial3D_Short v(bufferOf(c.hex));
        EXPECT_EQ(reports.messages(), c.reports);
        EXPECT_EQ(v.record_ok(), c.ok);
        if (!c.ok) {
            // A refused record leaves a 1 x 1 x 1 volume with no trace, whatever lengths it named.
            EXPECT_EQ(v.length1() * v.length2() * v.length3(), 1);
            EXPECT_EQ(v.trace_count(), 0);
            continue;
        }
        EXPECT_EQ(v.length2(), 2);
        EXPECT_EQ(v.trace_count(), 1);
        EXPECT_EQ(traceOf(v, 0, 1), (std::vector<float>{5.0f, 5.0f, 5.0f}));
        EXPECT_FALSE(v.has_trace(0, 0));
    }

    // An entry outside the grid is skipped with one report, later ones read.
    const std::string outside = magic + "ea 03 00 00" + kScales + kOffsets +
                                "01 00 00 00  02 00 00 00  03 00 00 00  03 00 00 00"
                                "00 00 00 00  02 00 00 00  01 00 01 00 01 00"
                                "05 00 00 00  00 00 00 00  01 00 01 00 01 00" +
                                kEntry;
    const Reports reports;
    Partial3D_Short v(bufferOf(outside));
    // Entries (0, 2) and (5, 0) lie outside 1 x 2 cells. The reader still has to step over their
    // 14 bytes each, or kEntry would be read from the wrong place.
    EXPECT_EQ(reports.messages(), (std::vector<std::string>{kIndex + " (2 entries skipped)"}));
    EXPECT_EQ(v.trace_count(), 1);
    EXPECT_EQ(v.value(0, 1, 0), 5.0f);
}

TEST(Partial3D_Short, QuietReads)
{
    Partial3D_Short v(3, 4, 2);
    v.set_trace(1, 1, std::vector<float>{2.0f, 4.0f}.data());
    const Reports reports;
    EXPECT_EQ(v.value(1, 1, 2), -9999.0f);
    EXPECT_EQ(v.value(0, 0, 0), -9999.0f);
    EXPECT_EQ(v.value_at(5, 0, 0.5f), -9999.0f);
    // An empty cell leaves the caller's samples, and so the keyed buffer keeps
    // its previous contents.
    EXPECT_EQ(traceOf(v, 0, 0), (std::vector<float>{-1.0f, -1.0f}));
    float* work = v.trace_buffer(1, 1, 1);
    ASSERT_NE(work, nullptr);
    EXPECT_NEAR(work[1], 4.0f, 1e-4f);
    // Key 1 gives the same buffer for the empty cell (2, 2), so a non-null pointer does not tell
    // that the cell has a trace.
    EXPECT_EQ(v.trace_buffer(1, 2, 2), work);
    EXPECT_NEAR(work[1], 4.0f, 1e-4f);
    EXPECT_TRUE(reports.messages().empty());

    // 0.75 * 2 + 0.25 * 4 = 2.5. Positions outside are held to the first or last sample, and a NaN
    // reads the first.
    EXPECT_NEAR(v.value_at(1, 1, 0.25f), 2.5f, 1e-4f);
    EXPECT_NEAR(v.value_at(1, 1, -3.0f), 2.0f, 1e-4f);
    EXPECT_NEAR(v.value_at(1, 1, 7.0f), 4.0f, 1e-4f);
    EXPECT_NEAR(v.value_at(1, 1, std::nanf("")), 2.0f, 1e-4f);

    // Planes: a fixed index outside is printed (first index) or passed over.
    auto plane = std::make_shared<Array_Float_2D>(4, 2);
    auto valid = std::make_shared<Array_Bool_1D>(4);
    testing::internal::CaptureStdout();
    v.extractPlane1(3, plane, valid, 1.0f);
    v.extractPlane2(9, std::make_shared<Array_Float_2D>(3, 2), std::make_shared<Array_Bool_1D>(3), 1.0f);
    // Index 3 is one past the last of three rows and is printed; the outside index2 of 9 leaves no
    // output at all.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Partial3D_Short::extractPlane1  index1 3 m_size1 3\n");
    EXPECT_TRUE(reports.messages().empty());
    v.extractPlane1(1, plane, valid, 1.0f);
    EXPECT_TRUE(valid->m_data[1]);
    EXPECT_NEAR(plane->m_data[1][1], 4.0f, 1e-4f);
    EXPECT_EQ(plane->m_data[0][0], 1.0f);
    v.extractPlane3(2, std::make_shared<Array_Float_2D>(3, 4), std::make_shared<Array_Bool_2D>(3, 4), 0.0f);
    // extractPlane3 does report an outside index, with an empty message, unlike the two calls
    // above.
    EXPECT_EQ(reports.messages(), (std::vector<std::string>{""}));
    ASSERT_TRUE(v.load_layer(1));
    EXPECT_NEAR(v.layer()->m_data[1][1], 4.0f, 1e-4f);
}

TEST(Partial3D_Short, Interpolates)
{
    Partial3D_Short v(4, 5, 2);
    v.set_trace(2, 3, std::vector<float>{1.0f, 2.0f}.data());
    v.set_trace(3, 3, std::vector<float>{3.0f, 6.0f}.data());
    std::vector<float> out(2, -1.0f);
    ASSERT_TRUE(v.interpolate(2.0f, 3.0f, out.data()));
    EXPECT_NEAR(out[0], 1.0f, 1e-4f);
    EXPECT_NEAR(out[1], 2.0f, 1e-4f);
    ASSERT_TRUE(v.interpolate(2.25f, 3.5f, out.data()));
    // Only the corners (2, 3) and (3, 3) have traces, with weights 0.375 and 0.125. Divided by
    // their sum 0.5 they are 0.75 and 0.25, so the empty corners do not pull the result, 1.5,
    // towards zero.
    EXPECT_NEAR(out[0], 0.75f * 1 + 0.25f * 3, 1e-4f);
    EXPECT_NEAR(out[1], 0.75f * 2 + 0.25f * 6, 1e-4f);
    EXPECT_FALSE(v.interpolate(0.5f, 0.5f, out.data()));
    EXPECT_EQ(out, (std::vector<float>{0.0f, 0.0f}));
    EXPECT_FALSE(v.interpolate(std::nanf(""), 0.0f, out.data()));

    // Rows -1 and 0 are visited; only row 0 can contribute.
    Partial3D_Short edge(2, 2, 1);
    edge.set_trace(0, 0, std::vector<float>{8.0f}.data());
    ASSERT_TRUE(edge.interpolate(-0.5f, 0.0f, out.data()));
    EXPECT_NEAR(out[0], 8.0f, 1e-4f);

    // A trace whose range overflows decodes to no number: the call fails with
    // a report, and the process goes on.
    Partial3D_Short wide(1, 1, 2);
    // The range 6e38 is beyond the largest float, about 3.4e38.
    wide.set_trace(0, 0, std::vector<float>{-3e38f, 3e38f}.data());
    const Reports reports;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(wide.interpolate(0.0f, 0.0f, out.data()));
    const std::string printed = testing::internal::GetCapturedStdout();
    // rfind with position 0 tests for a prefix, so the rest of the printed line is free.
    EXPECT_EQ(printed.rfind("Partial3D_Short::interpolate BOOM  i1 0 i2 0 n3 0", 0), 0u) << printed;
    EXPECT_EQ(reports.messages(), (std::vector<std::string>{"sample is not a finite number"}));
    EXPECT_EQ(out, (std::vector<float>{0.0f, 0.0f}));

    testing::internal::CaptureStdout();
    wide.print("wide");
    v.print("v");
    Partial3D_Short(1, 1, 1).print("none");
    // Without a finite sample the starting values 1e+50 and -1e+50 are printed unchanged.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              " Partial3D_Short::print  wide num_nan 2 minv 1e+50 maxv -1e+50\n"
              " Partial3D_Short::print  v num_nan 0 minv 1 maxv 6\n"
              " Partial3D_Short::print  none num_nan 0 minv 1e+50 maxv -1e+50\n");
}
