/*
 * Checks the binary form of a prestack gather, as prestack_gather_write makes it and as
 * prestack_gather_extract reads it. A blob is a 20-byte header and one record per trace, with
 * start time, range, IDs, an optional counter and 16-bit sample codes scaled by that range. Some
 * tests write a gather and read it again, others build blobs byte by byte with put, which ties the
 * reader to the layout independently of the writer. Reading starts at the buffer's cursor and
 * moves it, so m_position is rewound before a buffer is read again. The reuse of an earlier
 * gather's traces is covered too.
 */
#include "data/Gather/gather.h"
#include "data/Shared/buffer.h"
#include "tests/data/Gather/gather_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// The first trace spans 1 to 5, which gives round codes, and the second is constant, so its range
// has no width of its own. The IDs go into the Trace table, where the writer looks for them, and
// the Counter header decides between versions 2000 and 2001.
std::shared_ptr<Gather> twoTraces(bool counter)
{
    auto g = gatherOfSamples({{1, 2, 3, 5}, {0, 0, 0, 0}}, 2.0f, 10.0f);
    setHeaderValues(*g, "Trace", "ShotID", {1001, 1001}, 3);
    setHeaderValues(*g, "Trace", "StationID", {2001, 2002}, 3);
    if (counter) setHeaderValues(*g, "Trace", "Counter", {7, 8}, 3);
    return g;
}

std::shared_ptr<Buffer> bytesOf(const std::vector<uint8_t>& b) { return std::make_shared<Buffer>(b.data(), b.size()); }

// Appends the bytes of a value as they lie in memory, in the host's byte order. Callers name the
// type to fix the width: put<float>(v, 4.0f) adds 4 bytes, while a plain double would add 8 and
// shift every field behind it.
template <typename T>
void put(std::vector<uint8_t>& out, T v)
{
    uint8_t b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    out.insert(out.end(), b, b + sizeof(T));
}

}  // namespace

TEST(PrestackBlob, LayoutOfTwoTraces)
{
    for (bool counter : {false, true}) {
        auto buf = std::make_shared<Buffer>(16);
        const int64_t n = Gather::prestack_gather_write(twoTraces(counter), buf, "Shot");
        // 20 header bytes and two records: 20 + 4 * 2 = 28 bytes each make 76, and with the 8-byte
        // counter 36 bytes each make 92.
        ASSERT_EQ(n, counter ? 92 : 76);
        EXPECT_EQ(buf->position(), static_cast<uint64_t>(n));
        // Header and first record by hand (version 2000 / 2001).
        std::vector<uint8_t> want;
        put<int32_t>(want, 82827736);
        put<int32_t>(want, counter ? 2001 : 2000);
        put<int32_t>(want, 2);
        put<int32_t>(want, 4);
        put<float>(want, 2.0f);
        put<float>(want, 10.0f);
        // The range follows the start time with the largest sample first, 5 and then 1.
        put<float>(want, 5.0f);
        put<float>(want, 1.0f);
        put<int32_t>(want, 1001);
        put<int32_t>(want, 2001);
        if (counter) put<int64_t>(want, 7);
        ASSERT_EQ(0, std::memcmp(buf->data(), want.data(), want.size()));
        const uint8_t* codes = buf->data() + want.size();
        // The codes spread the range over -32000 to 32000: a step is (5 - 1) / 64000 and code 0 is
        // the middle, 3. Sample 2 thus becomes (2 - 3) * 16000 = -16000.
        const int16_t expect[4] = {-32000, -16000, 0, 32000};
        for (int k = 0; k < 4; ++k) {
            int16_t c;
            std::memcpy(&c, codes + 2 * k, 2);
            EXPECT_NEAR(c, expect[k], 1) << k;
        }
        // The size is that of one trace record, not of the blob. The second call gives 20 for
        // traces of 4 samples and again for 1000 samples in a later test, so it is not a sample
        // count; 20 is also the offset of the first record.
        EXPECT_EQ(Gather::prestack_gather_size(buf), counter ? 36 : 28);
        EXPECT_EQ(Gather::prestack_gather_samples(buf), 20);
    }
}

TEST(PrestackBlob, RoundTripRestoresSamplesAndHeaders)
{
    auto buf = std::make_shared<Buffer>(16);
    ASSERT_GT(Gather::prestack_gather_write(twoTraces(true), buf, "Shot"), 0);
    // The writer leaves the cursor at the end of the blob, so without this the reader would start
    // behind it.
    buf->m_position = 0;
    auto g = Gather::prestack_gather_extract(buf);
    ASSERT_EQ(g->traceCount(), 2);
    EXPECT_EQ(buf->position(), 92u);
    const auto s = samplesOf(*g, 0);
    const float expect[4] = {1, 2, 3, 5};
    // One code step is 4 / 64000 for a range of 4, so rounding to a code stays within that; the
    // small rest allows for float arithmetic.
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(s[k], expect[k], 4.0 / 64000 + 1e-6);
    for (float z : samplesOf(*g, 1)) EXPECT_NEAR(z, 0.0f, 1e-6);
    EXPECT_EQ(headerValues(*g, "Trace", "Counter"), (std::vector<double>{7, 8}));
    // The IDs were written from the Trace table and are found after reading in the Station and
    // Shot tables.
    EXPECT_EQ(headerValues(*g, "Station", "StationID"), (std::vector<double>{2001, 2002}));
    EXPECT_EQ(headerValues(*g, "Shot", "ShotID"), (std::vector<double>{1001, 1001}));
    EXPECT_FLOAT_EQ(g->getTrace(0, false)->m_startTime, 10.0f);
    EXPECT_FLOAT_EQ(g->m_sampleInterval, 2.0f);
}

TEST(PrestackBlob, WriterRefusesMissingOrNegativeIdAndTreatsBadSamples)
{
    auto g = twoTraces(false);
    auto buf = std::make_shared<Buffer>(16);
    testing::internal::CaptureStdout();
    // The last argument picks the ID header by name. A refusal returns 0, reports the failed
    // lookup as -9999 and leaves the cursor where it was.
    EXPECT_EQ(Gather::prestack_gather_write(g, buf, "Line"), 0);  // no ("Trace", "LineID")
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("index_id -9999"), std::string::npos);
    EXPECT_NE(out.find("id -9999"), std::string::npos);
    EXPECT_EQ(buf->position(), 0u);
    EXPECT_EQ(Gather::prestack_gather_write(g, buf, "S"), 0);
    EXPECT_EQ(Gather::prestack_gather_write(std::make_shared<Gather>(), buf, "Shot"), 0);

    // Non-finite samples become 0; a short trace's missing samples code 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto bad = gatherOfSamples({{1, nan, 3, INFINITY}, {4, 8}});
    setHeaderValues(*bad, "Trace", "ShotID", {5, 5}, 3);
    setHeaderValues(*bad, "Trace", "StationID", {6, 7}, 3);
    ASSERT_EQ(Gather::prestack_gather_write(bad, buf, "Shot"), 20 + 2 * 28);
    buf->m_position = 0;
    auto back = Gather::prestack_gather_extract(buf);
    ASSERT_EQ(back->traceCount(), 2);
    const auto a = samplesOf(*back, 0);
    const auto b = samplesOf(*back, 1);
    // The second trace must come back as 4, 8, 0, 0. That works only if the 0 of its missing
    // samples counts towards the stored range: with 4 to 8 alone, no 16-bit code would reach 0.
    const float ea[4] = {1, 0, 3, 0}, eb[4] = {4, 8, 0, 0};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(a[k], ea[k], 1e-3) << k;
        EXPECT_NEAR(b[k], eb[k], 1e-3) << k;
    }
}

TEST(PrestackBlob, OldVersionScaleDecodes)
{
    std::vector<uint8_t> v;
    put<int32_t>(v, 82827736);
    put<int32_t>(v, 1000);
    put<int32_t>(v, 1);
    put<int32_t>(v, 2);
    put<float>(v, 4.0f);
    put<float>(v, 0.0f);
    // Old versions use one symmetric scale without an offset, the larger magnitude of the two
    // range values over 32000. Here that is 2 / 32000, so code 32000 gives 2 and code -16000 gives
    // -1.
    put<float>(v, -2.0f);
    put<float>(v, 1.0f);
    put<int32_t>(v, 3);
    put<int32_t>(v, 4);
    put<int16_t>(v, 32000);
    put<int16_t>(v, -16000);
    auto g = Gather::prestack_gather_extract(bytesOf(v));
    ASSERT_EQ(g->traceCount(), 1);
    const auto s = samplesOf(*g, 0);
    EXPECT_FLOAT_EQ(s[0], 2.0f);
    EXPECT_FLOAT_EQ(s[1], -1.0f);
}

TEST(PrestackBlob, ReaderRefusesBadHeaders)
{
    struct Case {
        const char* what;
        int32_t magic, version, traces, samples;
        const char* line;
    };
    // Each row spoils the header in one way and names the message that must follow. The last row
    // has no traces and so needs no record bytes; a check of the length alone would let it
    // through, which is why the sample count needs a limit of its own.
    const Case cases[] = {
        {"magic", 1234, 2000, 1, 2, "bad magic"},
        {"version 1999", 82827736, 1999, 1, 2, "bad version"},
        {"negative traces", 82827736, 2000, -1, 2, "bad blob"},
        {"negative samples", 82827736, 2000, 1, -5, "bad blob"},
        {"longer than the buffer", 82827736, 2000, 1000000, 1000, "bad blob"},
        {"no traces of more samples than a trace holds", 82827736, 2000, 0, 32768, "bad blob"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> v;
        put<int32_t>(v, c.magic);
        put<int32_t>(v, c.version);
        put<int32_t>(v, c.traces);
        put<int32_t>(v, c.samples);
        put<float>(v, 4.0f);
        // One record of two samples takes 24 bytes, so with these 64 the rows for magic, version
        // and negative counts cannot be refused merely because the buffer is short.
        v.resize(v.size() + 64, 0);
        testing::internal::CaptureStdout();
        auto g = Gather::prestack_gather_extract(bytesOf(v));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(g->traceCount(), 0) << c.what;
        EXPECT_NE(out.find(c.line), std::string::npos) << c.what << ": " << out;
        // A refusal prints exactly one line, whatever number of traces the header claims.
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << c.what;
        // The size query is held to 0 only for a wrong magic or version; for the rows with bad
        // counts nothing is asked of it here.
        if (c.magic != 82827736 || c.version == 1999) {
            EXPECT_EQ(Gather::prestack_gather_size(bytesOf(v)), 0) << c.what;
        }
    }
    EXPECT_EQ(Gather::prestack_gather_extract(nullptr)->traceCount(), 0);
    EXPECT_EQ(Gather::prestack_gather_size(nullptr), 0);
}

TEST(PrestackBlob, SizeOfVersion2001With1000Samples)
{
    std::vector<uint8_t> v;
    put<int32_t>(v, 82827736);
    put<int32_t>(v, 2001);
    put<int32_t>(v, 3);
    put<int32_t>(v, 1000);
    put<float>(v, 4.0f);
    auto b = bytesOf(v);
    // The cursor is moved off the start to show that the size query reads the header from the
    // beginning anyway. The header alone is enough for it: 28 + 2 * 1000 = 2028, although no
    // record follows.
    b->m_position = 11;
    EXPECT_EQ(Gather::prestack_gather_size(b), 2028);
    EXPECT_EQ(Gather::prestack_gather_samples(b), 20);
}

namespace {

// A blob (version 2001) of `traces` traces of `samples` codes each, every
// trace scaled to [-scale, scale].
std::shared_ptr<Buffer> blobOf(int32_t traces, int32_t samples, float scale)
{
    std::vector<uint8_t> v;
    put<int32_t>(v, 82827736);
    put<int32_t>(v, 2001);
    put<int32_t>(v, traces);
    put<int32_t>(v, samples);
    put<float>(v, 2.0f);
    for (int32_t i = 0; i < traces; ++i) {
        put<float>(v, 8.0f);
        put<float>(v, scale);
        put<float>(v, -scale);
        put<int32_t>(v, 1001);
        put<int32_t>(v, 2000 + i);
        put<int64_t>(v, 70 + i);
        // The codes climb in steps of 3701 and wrap at 64000, which keeps them within -32000 to
        // 31999 and so within 16 bits. For k = 18 and i = 0 this is 66618 % 64000 - 32000 =
        // -29382.
        for (int32_t k = 0; k < samples; ++k) put<int16_t>(v, static_cast<int16_t>((k * 3701 + i * 1100) % 64000 - 32000));
    }
    return bytesOf(v);
}

}  // namespace

// Spare traces of an earlier gather, however it was changed since, give the
// gather a fresh extract gives; a trace still held elsewhere is left alone.
TEST(PrestackBlob, SparesFromAnEarlierGatherGiveTheSameGather)
{
    struct Case {
        const char* what;
        int32_t spareTraces, spareSamples, traces, samples;
    };
    const Case cases[] = {
        {"same shape", 5, 40, 5, 40},
        {"more spares than traces", 9, 40, 4, 40},
        {"fewer spares than traces", 2, 40, 6, 40},
        {"other sample count", 5, 30, 5, 40},
        {"one sample", 3, 1, 3, 1},
        {"one sample after longer traces", 3, 40, 3, 1},
    };
    for (const Case& c : cases) {
        auto old = Gather::prestack_gather_extract(blobOf(c.spareTraces, c.spareSamples, 3.0f));
        ASSERT_EQ(old->traceCount(), c.spareTraces) << c.what;
        // What a caller may have done with the old gather's traces.
        for (int32_t i = 0; i < old->traceCount(); ++i) {
            auto t = old->getTrace(i, false);
            // The changes touch samples, sign, shift, headers, flags and arrays, because whatever
            // the reader fails to reset in a reused trace would then differ from the fresh
            // extract.
            t->m_polarity = -1;
            t->m_timeShift = 5.0f;
            t->m_samples->fill(99.0f);
            t->getSamples()->m_data[0] = -7.0f;
            t->setHeader(300, 4.0);
            t->setHeader(2, 6.0);
            t->setFlag("Killed", true);
            t->array("Pick")->fill(1.0f);
            t->m_tempTableRow = 12;
        }
        old->registerTraceKey(old->getTrace(0, false), 1, 2);
        // This is a raw pointer because a shared one would count as a holder and keep the trace
        // from being reused. Each case has at least two spares, so the first trace is never the
        // held one below.
        const Trace* first = old->getTrace(0, false).get();
        std::shared_ptr<Trace> held = old->getTrace(c.spareTraces - 1, false);
        // The values are copied, so that a later write into the held trace's array would be
        // noticed.
        const std::vector<float> heldSamples(held->m_samples->m_data,
                                             held->m_samples->m_data + held->m_samples->length);

        const auto blob = blobOf(c.traces, c.samples, 0.5f);
        blob->m_position = 0;
        // The reference is read from the same blob without spares, and the cursor position it ends
        // at is what the second read must reach as well.
        auto want = Gather::prestack_gather_extract(blob);
        const uint64_t end = blob->position();
        blob->m_position = 0;
        auto got = Gather::prestack_gather_extract(blob, old.get());
        EXPECT_EQ(blob->position(), end) << c.what;
        ASSERT_EQ(got->traceCount(), c.traces) << c.what;
        EXPECT_EQ(got->m_traceList.size(), static_cast<size_t>(c.traces)) << c.what;
        EXPECT_EQ(recordOf(*got), recordOf(*want)) << c.what;
        for (int32_t i = 0; i < c.traces; ++i) {
            EXPECT_NE(got->getTrace(i, false), held) << c.what;
            EXPECT_EQ(got->getTrace(i, false)->m_tempTableRow, 0) << c.what;
        }
        EXPECT_EQ(got->getTrace(0, false).get(), first) << c.what << ": the spare was not used";
        // The old gather ends up empty even when it had more spares than were needed, and its key
        // lookup no longer finds the trace registered above.
        EXPECT_EQ(old->traceCount(), 0) << c.what;
        EXPECT_EQ(old->traceByKey(1, 2), nullptr) << c.what;
        EXPECT_EQ(std::vector<float>(held->m_samples->m_data, held->m_samples->m_data + held->m_samples->length),
                  heldSamples)
            << c.what;
        EXPECT_EQ(held->m_polarity, -1) << c.what;
    }
}

// The stored range of a trace (A, B) is, bit for bit, what a loop of
// std::max and std::min from its first sample gives, zeros of either sign
// and non-finite samples included, whatever the trace's length.
TEST(PrestackBlob, RangeIsTheFirstSampleOfEachExtremeBitForBit)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<std::vector<float>> cases = {
        {-1.0f, -0.0f, 0.0f},
        {0.0f, -0.0f},
        {-0.0f, 0.0f},
        {1.0f, 0.0f, -0.0f, 2.0f},
        {3.0f, nan, -0.0f, 0.0f, inf},
        {-inf, -2.0f, nan},
    };
    // Longer traces whose extreme is 0: the first zero, of one sign, and a
    // later one of the other sign at an earlier place in a later block of 16.
    for (int n : {17, 33, 48, 1000}) {
        for (int p : {0, 5, 15, 16}) {
            for (float sign : {1.0f, -1.0f}) {
                for (float rest : {-1.0f, 1.0f}) {
                    std::vector<float> x(static_cast<size_t>(n), rest);
                    // The second zero goes into the next block of 16, one place earlier within it
                    // where there is room: p = 5 gives q = 20, p = 15 gives 30 and p = 0 gives 16.
                    // A search by blocks that prefers the lower place over the earlier block would
                    // pick the wrong zero.
                    const int q = (p / 16 + 1) * 16 + (p % 16 ? p % 16 - 1 : 0);
                    if (q >= n) continue;
                    x[static_cast<size_t>(p)] = sign * 0.0f;
                    x[static_cast<size_t>(q)] = -sign * 0.0f;
                    cases.push_back(x);
                    x[static_cast<size_t>(n - 1)] = 7.5f * rest;  // an extreme that is not 0
                    cases.push_back(x);
                }
            }
        }
    }
    for (size_t c = 0; c < cases.size(); ++c) {
        const auto& x = cases[c];
        float A = 0.0f, B = 0.0f;
        for (size_t k = 0; k < x.size(); ++k) {
            const float s = std::isfinite(x[k]) ? x[k] : 0.0f;
            // std::max and std::min return their first argument when both are equal, so the
            // earlier zero stays: -1, -0, 0 gives A = -0. Swapping the arguments would change the
            // expected sign.
            A = k == 0 ? s : std::max(A, s);
            B = k == 0 ? s : std::min(B, s);
        }
        // A range of nearly no width is widened by 0.0000001 on each side, so a constant trace
        // does not end up with a scale of 0. The sums are made in double and then rounded to
        // float, and the bits compared below depend on that.
        if (static_cast<double>(A) - static_cast<double>(B) < 0.000001) {
            B = static_cast<float>(static_cast<double>(B) - 0.0000001);
            A = static_cast<float>(static_cast<double>(A) + 0.0000001);
        }
        auto g = gatherOfSamples({x});
        setHeaderValues(*g, "Trace", "ShotID", {1}, 3);
        setHeaderValues(*g, "Trace", "StationID", {2}, 3);
        auto buf = std::make_shared<Buffer>(16);
        ASSERT_GT(Gather::prestack_gather_write(g, buf, "Shot"), 0) << c;
        float stored[2];
        // A and B lie behind the 20 header bytes and the 4 bytes of the first record's start time.
        std::memcpy(stored, buf->data() + 20 + 4, sizeof stored);
        // The bytes are compared because 0.0f == -0.0f holds and would hide a wrong sign.
        EXPECT_EQ(0, std::memcmp(&stored[0], &A, 4)) << "case " << c << ": A " << stored[0] << " not " << A;
        EXPECT_EQ(0, std::memcmp(&stored[1], &B, 4)) << "case " << c << ": B " << stored[1] << " not " << B;
    }
}

// Records written by hand, of each version, decode to the samples their
// scales give exactly (ranges chosen so that every step is exact), into the
// stored and the working samples alike: three traces, of a sample count that
// fills one vector block and one more, and of one shorter than the shortest
// array. The cursor ends behind the last record, before the bytes that
// follow; the same blob one byte short is refused as a whole.
TEST(PrestackBlob, DecodesRecordsWrittenByHand)
{
    struct Case {
        int32_t version, samples;
    };
    const Case cases[] = {{2000, 17}, {2001, 17}, {1000, 17}, {1001, 17}, {2001, 3}, {1000, 3}};
    // (A, B) of each trace, and the sample of code c it gives in versions
    // 2000/2001 and in 1000/1001.
    struct Range {
        float A, B;
        float newScale, newOffset, oldScale;
    };
    // For A = 64000 and B = 0 the newer versions give the scale (A - B) / 64000 = 1 and the offset
    // (A + B) / 2 = 32000, while the older ones give 64000 / 32000 = 2 and no offset.
    const Range ranges[3] = {{32000.0f, -32000.0f, 1.0f, 0.0f, 1.0f},
                             {64000.0f, 0.0f, 1.0f, 32000.0f, 2.0f},
                             {16000.0f, -16000.0f, 0.5f, 0.0f, 0.5f}};
    // Starts at the lowest 16-bit value and climbs evenly. The largest code, for k = 16 and i = 2,
    // is -32768 + 61680 + 14 = 28926, so the cast loses nothing; more than 17 samples could
    // overflow it. Codes below -32000 must decode by the same formula.
    const auto code = [](int32_t i, int32_t k) { return static_cast<int16_t>(-32768 + 3855 * k + 7 * i); };
    for (const Case& c : cases) {
        const bool counter = c.version == 1001 || c.version == 2001;
        std::vector<uint8_t> v;
        put<int32_t>(v, 82827736);
        put<int32_t>(v, c.version);
        put<int32_t>(v, 3);
        put<int32_t>(v, c.samples);
        put<float>(v, 0.5f);
        for (int32_t i = 0; i < 3; ++i) {
            put<float>(v, 100.0f + static_cast<float>(i));
            put<float>(v, ranges[i].A);
            put<float>(v, ranges[i].B);
            put<int32_t>(v, 4000 + i);
            put<int32_t>(v, 5000 + i);
            // 6000000000 does not fit in 32 bits, so a counter cut to that width would be noticed.
            if (counter) put<int64_t>(v, 6000000000LL + i);
            for (int32_t k = 0; k < c.samples; ++k) put<int16_t>(v, code(i, k));
        }
        const size_t blobBytes = v.size();
        ASSERT_EQ(blobBytes, 20 + 3 * ((counter ? 28 : 20) + 2 * static_cast<size_t>(c.samples)));
        put<int32_t>(v, 82827736);  // the next blob's first bytes
        const std::string what = std::to_string(c.version) + " x " + std::to_string(c.samples);

        const auto blob = bytesOf(v);
        const auto g = Gather::prestack_gather_extract(blob);
        ASSERT_EQ(g->traceCount(), 3) << what;
        EXPECT_EQ(blob->position(), blobBytes) << what;
        EXPECT_EQ(g->m_samplesPerTrace, c.samples) << what;
        EXPECT_EQ(g->m_sampleInterval, 0.5f) << what;
        EXPECT_EQ(headerValues(*g, "Trace", "ShotID"), (std::vector<double>{4000, 4001, 4002})) << what;
        EXPECT_EQ(headerValues(*g, "Station", "StationID"), (std::vector<double>{5000, 5001, 5002})) << what;
        // Versions without a counter give -99999 in its place.
        EXPECT_EQ(headerValues(*g, "Trace", "Counter"),
                  counter ? (std::vector<double>{6000000000.0, 6000000001.0, 6000000002.0})
                          : (std::vector<double>{-99999, -99999, -99999}))
            << what;
        for (int32_t i = 0; i < 3; ++i) {
            const auto t = g->getTrace(i, false);
            EXPECT_EQ(t->m_startTime, 100.0f + static_cast<float>(i)) << what;
            std::vector<float> want(static_cast<size_t>(c.samples));
            for (int32_t k = 0; k < c.samples; ++k) {
                const auto x = static_cast<float>(code(i, k));
                want[static_cast<size_t>(k)] = c.version >= 2000 ? x * ranges[i].newScale + ranges[i].newOffset
                                                                 : x * ranges[i].oldScale;
            }
            EXPECT_EQ(std::vector<float>(t->m_samples->m_data, t->m_samples->m_data + t->m_samples->length), want)
                << what << " trace " << i;
            EXPECT_EQ(samplesOf(*g, i), want) << what << " trace " << i;
        }

        // Drops the four bytes added behind the blob and the last byte of its final code, so the
        // header promises one byte more than the buffer has.
        v.resize(blobBytes - 1);
        testing::internal::CaptureStdout();
        const auto cut = Gather::prestack_gather_extract(bytesOf(v));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(cut->traceCount(), 0) << what;
        EXPECT_NE(out.find("bad blob"), std::string::npos) << what << ": " << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << what;
    }
}

// A reader's recycler hands the next gather the trace objects of the last
// one only once nothing else holds that: a gather still held (a window's)
// keeps its traces and samples, and a trace of it still held elsewhere is
// not taken either.
TEST(PrestackBlob, RecyclerTakesTheTracesOfALastGatherNothingElseHolds)
{
    const auto first = blobOf(4, 40, 3.0f);
    const auto second = blobOf(4, 40, 0.5f);
    // Reads without a recycler and keeps only the record, as the reference for what each blob must
    // give.
    const auto fresh = [](const std::shared_ptr<Buffer>& b) {
        b->m_position = 0;
        return recordOf(*Gather::prestack_gather_extract(b));
    };
    const std::vector<uint8_t> firstRecord = fresh(first), secondRecord = fresh(second);

    GatherRecycler recycler;
    first->m_position = 0;
    auto shown = Gather::prestack_gather_extract(first, recycler);
    second->m_position = 0;
    // The recycler knows the gather of the previous call, but shown holds it too, so its traces
    // may not be taken and new ones are needed.
    auto next = Gather::prestack_gather_extract(second, recycler);
    EXPECT_EQ(recordOf(*shown), firstRecord) << "a gather still held was changed";
    EXPECT_EQ(recordOf(*next), secondRecord);
    for (int32_t i = 0; i < 4; ++i) EXPECT_NE(shown->getTrace(i, false), next->getTrace(i, false)) << i;

    // `next` let go of, but one of its traces still held elsewhere.
    const Trace* reused = next->getTrace(0, false).get();
    const std::shared_ptr<Trace> held = next->getTrace(3, false);
    // Until here the test itself holds the gather; only after the reset may the recycler hand its
    // traces on.
    next.reset();
    first->m_position = 0;
    auto again = Gather::prestack_gather_extract(first, recycler);
    EXPECT_EQ(recordOf(*again), firstRecord);
    EXPECT_EQ(again->getTrace(0, false).get(), reused) << "the spare was not used";
    EXPECT_NE(again->getTrace(3, false), held);
    // The held trace keeps its own headers: its station is 2000 + 3.
    EXPECT_EQ(held->getHeaderInt(again->headerIndex("Trace", "StationID")), 2003);
    // A third read through the recycler must leave the first gather alone as well, since shown
    // still holds it.
    EXPECT_EQ(recordOf(*shown), firstRecord);
}
