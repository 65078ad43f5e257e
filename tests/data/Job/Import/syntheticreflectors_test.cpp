/*
 * Runs the SyntheticReflectors job against a file in a temporary directory, then reads that file
 * back as raw bytes and checks it. The fixture fills a DataStore with the output path and the
 * test's settings and hands it to the job; the tests then look at the job's result, its kept
 * events and the bytes on disk. Two small decoders turn big-endian words and IBM reals into
 * numbers, so the checks do not depend on a reader from the program.
 */
#include "data/Job/Import/syntheticreflectors.h"

#include "data/Shared/datastore.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/data/Job/Import/pickmerge_testing.h"
#include "tests/tools/testsupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

int32_t bigEndian32(const std::string& b, size_t at)
{
    // Each byte goes through uint8_t first, since a signed char of 0x80 or more would sign-extend
    // and spoil the higher bytes.
    return static_cast<int32_t>((uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
                                (uint32_t(uint8_t(b[at + 2])) << 8) | uint32_t(uint8_t(b[at + 3])));
}

// A 4-byte IBM real.
double ibm(const std::string& b, size_t at)
{
    const auto u = static_cast<uint32_t>(bigEndian32(b, at));
    // The low 24 bits are a fraction and the exponent is a power of 16 biased by 64: 0x41100000
    // gives 0.0625 * 16 = 1.0.
    const double fraction = static_cast<double>(u & 0x00FFFFFFu) / 16777216.0;
    const int exponent = static_cast<int>((u >> 24) & 0x7F) - 64;
    return ((u >> 31) ? -1.0 : 1.0) * fraction * std::pow(16.0, exponent);
}

class ReflectorsTest : public ::testing::Test {
protected:
    std::string run(const std::map<std::string, std::string>& values, SyntheticReflectors& job)
    {
        auto o = std::make_shared<DataStore>();
        o->value_set("fs", m_file);
        // Set after the default path, so a test can pass its own "fs".
        for (const auto& [k, v] : values) o->value_set(k, v);
        const std::string out = runJob(job, o);
        return out;
    }
    QTemporaryDir m_dir;
    // Must stay declared below m_dir, because members are initialised in declaration order.
    std::string m_file = m_dir.path().toStdString() + "/ref.sgy";
};

}  // namespace

// Defaults: 40 x 40 bins of 50 traces, 200 .. 10,000 m, 250 samples; the
// ten events have no keys and are left out.
TEST_F(ReflectorsTest, DefaultsWriteNoiseGathersWithTheirHeaders)
{
    SyntheticReflectors job;
    const std::string out = run({}, job);
    EXPECT_EQ(job.info_get("Result"), "Success");
    EXPECT_TRUE(job.m_events.empty());
    // Said once, not once per event.
    EXPECT_NE(out.find("10 of 10 events left out"), std::string::npos) << out;
    EXPECT_EQ(job.m_totalTraces, 80000);
    const std::string b = textOf(m_file);
    // 3600 header bytes plus 80,000 traces of 240 + 4 * 250 = 1240 bytes. The assertion stops the
    // test before the reads below could run past the end.
    ASSERT_EQ(b.size(), 99203600u);
    EXPECT_EQ(bigEndian32(b, 3600 + 188), 1000);  // Inline
    EXPECT_EQ(bigEndian32(b, 3600 + 192), 1000);  // Crossline
    EXPECT_EQ(bigEndian32(b, 3600 + 180), 10000);  // CdpX
    EXPECT_EQ(bigEndian32(b, 3600 + 36), 200);  // Offset
    EXPECT_EQ(bigEndian32(b, 3600 + 1240 * 49 + 36), 10000);
    // 40 crosslines of 50 traces make 2000 per inline, so trace 2000 opens the second one.
    EXPECT_EQ(bigEndian32(b, 3600 + 1240 * 2000 + 188), 1001);
    SyntheticReflectors again;
    run({}, again);
    // A plain comparison keeps a failure from printing both files of some 99 MB.
    EXPECT_TRUE(textOf(m_file) == b) << "the same noise every run";
}

// One hyperbolic event of constant amplitude on little noise: each trace's
// sample nearest the moveout time holds the wavelet there.
TEST_F(ReflectorsTest, EventsFollowTheirMoveoutAndAmplitude)
{
    EXPECT_NEAR(SyntheticReflectors::moveout_ms(400.0, 2000.0, 0.0, 1000.0), std::sqrt(0.16 + 0.25) * 1000.0, 1e-3);
    EXPECT_LT(SyntheticReflectors::moveout_ms(400.0, 2000.0, 0.1, 3000.0),
              SyntheticReflectors::moveout_ms(400.0, 2000.0, 0.0, 3000.0))
        << "eta flattens the far offsets";
    // An exact comparison also rejects NaN, which equals nothing.
    EXPECT_EQ(SyntheticReflectors::moveout_ms(0.0, 2000.0, -0.5, 0.0), 0.0);

    SyntheticReflectors job;
    run({{"leTraceCount", "10"}, {"leMaxOffset", "1000"}, {"leTraceTime", "800"}, {"num_events", "3"},
         {"list_t0", "x"}, {"list_t00", "300"}, {"list_v0", "2000"}, {"list_a00", "0"}, {"list_a10", "1"},
         {"list_t01", "100"}, {"list_v1", "0"}, {"list_t02", "200"}, {"list_v2", "nan"}},
        job);
    // Only the event with suffix 0 is kept; velocities of 0 and "nan" drop the other two.
    ASSERT_EQ(job.m_events.size(), 1u);
    const std::string b = textOf(m_file);
    const size_t traceBytes = 240 + 4 * 200;
    ASSERT_EQ(b.size(), 3600 + 16000 * traceBytes);
    const double a = (3.14159 * 18.0) * (3.14159 * 18.0);
    for (int l = 1; l <= 10; ++l) {
        SCOPED_TRACE(l);
        const double x = 100.0 * l, T = SyntheticReflectors::moveout_ms(300.0, 2000.0, 0.0, x);
        // Samples are 4 ms apart. At x = 1000, T is about 583.1 ms, so m = 146 (584 ms), and the
        // expected value is about 0.992.
        const int m = static_cast<int>(std::lround(T / 4.0));
        const double tau = std::fabs(m * 4.0 - T) * 0.001;
        const double expected = x * x / 1.0e6 * (1.0 - 2.0 * a * tau * tau) * std::exp(-a * tau * tau);
        const size_t trace = 3600 + static_cast<size_t>(l - 1) * traceBytes;
        EXPECT_NEAR(ibm(b, trace + 240 + 4 * m), expected, 0.021);
        for (int s = 0; s < 200; ++s) EXPECT_TRUE(std::isfinite(ibm(b, trace + 240 + 4 * s)));
    }
}

TEST_F(ReflectorsTest, AnUnwritableFileFails)
{
    SyntheticReflectors job;
    Reports reports;
    run({{"fs", m_dir.path().toStdString() + "/missing/ref.sgy"}}, job);
    EXPECT_EQ(job.info_get("Result"), "Failed");
}
