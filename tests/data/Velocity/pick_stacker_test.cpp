/*
 * Stacks a small synthetic grid into a SEG-Y file and examines the bytes written: number and order
 * of the traces, their headers and their samples. stackWith sets up a stacker with a chosen number
 * of workers, runs it and returns the whole file, so the tests can compare runs byte by byte.
 * Expected samples follow from the waveform and from the gathers that the CMP double gives for
 * each inline.
 */
#include "data/Velocity/pick_stacker.h"

#include "data/Shared/buffer.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/velmora.h"
#include "data/Velocity/velocity_ic.h"
#include "tests/data/Velocity/cmpsource_double.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::CmpSourceDouble;
using Tarnwick::Test::gatherOf;

namespace {

constexpr int32_t kCount = 100;
constexpr float kDigi = 4.0f;

std::vector<float> waveform()
{
    std::vector<float> s(kCount);
    // At 4 ms a sample the sine is close to 8 Hz, inside the pass band of the filtered test, while
    // the slow ramp lies below it.
    for (int32_t k = 0; k < kCount; ++k) s[k] = static_cast<float>(std::sin(0.2 * k) + 0.01 * k);
    return s;
}

// Bins of inline 101 hold three zero-offset copies of the waveform; inline
// 103 two traces in the offset range; the others three in range and one
// beyond it.
std::shared_ptr<CmpSourceDouble> cmpSource()
{
    return std::make_shared<CmpSourceDouble>([](int64_t i, int64_t, int32_t, int32_t) {
        const auto w = waveform();
        if (i == 101) return gatherOf({0, 0, 0}, {w, w, w}, kDigi);
        if (i == 103) return gatherOf({0, 100, 5000}, {w, w, w}, kDigi);
        return gatherOf({0, 100, 200, 5000}, {w, w, w, w}, kDigi);
    });
}

// Inlines 101-104, crosslines 201-203, 25 units a bin from (0, 0).
std::shared_ptr<Grid3D> gridFixture()
{
    auto g = std::make_shared<Grid3D>();
    g->importCSV(4, {101, 101, 104, 104}, {201, 203, 201, 203}, {0, 0, 75, 75}, {0, 50, 0, 50});
    g->array_bool("Valid", true);
    return g;
}

int32_t bigEndian(const std::vector<uint8_t>& b, size_t at)
{
    // Widening each byte to uint32_t before the shift keeps a top byte of 128 or more from
    // overflowing a signed int.
    return static_cast<int32_t>((uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) |
                                uint32_t(b[at + 3]));
}

std::vector<uint8_t> stackWith(int32_t workers, const std::string& path, bool filter = false)
{
    Pick_Stacker s;
    s.m_picks = std::make_shared<VIC_PickCollection>();
    // The only picks sit at (102, 202), so this one function has to serve every bin of the grid.
    auto location = s.m_picks->location_get(102, 202, 1);
    location->list_get("Velocity")->pick_add(0, 2000, 0);
    location->list_get("Eta")->pick_add(0, 0, 0);
    s.m_grid = gridFixture();
    s.m_cmps = cmpSource();
    s.m_outputFile = VelmoraAppData::root_path_of(path);
    s.MinOffset = 0;
    // The range 0 to 1000 drops the traces at offset 5000, which leaves inline 103 with two.
    s.MaxOffset = 1000;
    s.m_stretchMute = 30;
    s.m_time0 = 0;
    s.m_digi = kDigi;
    s.m_count = kCount;
    s.m_workerCount = workers;
    s.m_correctorWorkers = 1;
    s.Filter = filter;
    s.Freq1 = 5;
    s.Freq2 = 20;
    s.stack();
    // The stacker still exists here, so stack() itself must have finished the file. A file that
    // cannot be opened comes back as an empty vector.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(PickStacker, OneTracePerBinInInlineThenCrosslineOrder)
{
    const std::string path = Tarnwick::Test::testHome() + "/stack.sgy";
    testing::internal::CaptureStdout();
    const auto bytes = stackWith(3, path);
    testing::internal::GetCapturedStdout();
    const size_t traceBytes = 240 + 4 * kCount;
    // The text and binary headers take 3600 bytes and each trace 240 + 400. Of the 4 x 3 = 12 bins
    // nine are left, so the file has 3600 + 9 x 640 = 9360 bytes. The check is an ASSERT because
    // the loops below index into the bytes.
    ASSERT_EQ(bytes.size(), 3600 + 9 * traceBytes) << "inline 103 has only two traces in range";

    const auto w = waveform();
    size_t n = 0;
    for (int32_t i : {101, 102, 104})
        for (int32_t j : {201, 202, 203}) {
            SCOPED_TRACE(std::to_string(i) + " " + std::to_string(j));
            const size_t at = 3600 + n++ * traceBytes;
            // Offsets 180, 184, 188 and 192 are the SEG-Y trace header fields for X, Y, inline and
            // crossline, the first of them at byte 181 when counted from 1.
            EXPECT_EQ(bigEndian(bytes, at + 180), 25 * (i - 101));
            EXPECT_EQ(bigEndian(bytes, at + 184), 25 * (j - 201));
            EXPECT_EQ(bigEndian(bytes, at + 188), i);
            EXPECT_EQ(bigEndian(bytes, at + 192), j);
            // The other inlines stack traces with moveout, whose samples have no simple expected
            // value, so only their headers are checked.
            if (i != 101) continue;
            // Zero-offset copies need no correction: the stack is 3x the trace
            // (the corrector's interpolation leaves the last sample 0).
            for (int32_t k = 1; k < kCount - 1; ++k)
                EXPECT_NEAR(Buffer::ibmToFloat(&bytes[at + 240 + 4 * k]), 3.0f * w[k], 1e-4f * (1 + std::fabs(w[k])))
                    << k;
        }
}

TEST(PickStacker, WorkerCountsGiveTheSameFile)
{
    const std::string path = Tarnwick::Test::testHome() + "/stack_workers.sgy";
    testing::internal::CaptureStdout();
    const auto one = stackWith(1, path);
    // The grid has four inlines, so seven workers leave some without work. Each run writes to the
    // same path, and its bytes are read back before the next one starts.
    for (int32_t workers : {2, 4, 7}) {
        SCOPED_TRACE(workers);
        EXPECT_EQ(stackWith(workers, path), one) << "more workers than inlines contribute nothing";
    }
    testing::internal::GetCapturedStdout();
    // Two missing files would compare as equal too, so this makes sure that traces were written.
    EXPECT_GT(one.size(), 3600u);
}

TEST(PickStacker, FilteredStacksKeepTheirBinsAndChangeTheirSamples)
{
    const std::string path = Tarnwick::Test::testHome() + "/stack_filtered.sgy";
    testing::internal::CaptureStdout();
    const auto plain = stackWith(2, path);
    const auto filtered = stackWith(2, path, true);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(filtered.size(), plain.size());
    const size_t at = 3600;
    EXPECT_TRUE(std::equal(plain.begin() + at, plain.begin() + at + 240, filtered.begin() + at)) << "same headers";
    // The band-pass (corners 3, 7, 18 and 22 Hz) removes the waveform's ramp.
    double difference = 0.0;
    for (int32_t k = 1; k < kCount - 1; ++k) {
        const float f = Buffer::ibmToFloat(&filtered[at + 240 + 4 * k]);
        ASSERT_TRUE(std::isfinite(f));
        difference += std::fabs(f - Buffer::ibmToFloat(&plain[at + 240 + 4 * k]));
    }
    // The sum runs over 98 samples of the first trace, bin (101, 201), so the bound is about 0.01
    // a sample on average.
    EXPECT_GT(difference, 1.0);
}
