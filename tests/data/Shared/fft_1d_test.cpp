#include "data/Shared/fft_1d.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "tests/tools/arraysupport.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::Reports;
using Tarnwick::Test::cells;
using Tarnwick::Test::floats;

namespace {

const double kPi = 3.14159265358979323846;

using Strings = std::vector<std::string>;

std::vector<float> wave(int n, double periods, double phase, bool sine = false)
{
    std::vector<float> v(n);
    for (int j = 0; j < n; ++j) {
        const double t = 2 * kPi * periods * j / n + phase;
        v[j] = static_cast<float>(sine ? std::sin(t) : std::cos(t));
    }
    return v;
}

}  // namespace

// ---------------------------------------------------------------------------
// Known bins of 16-sample inputs
// ---------------------------------------------------------------------------

TEST(FFT1D, KnownBinsOfSixteenSamples)
{
    struct Case {
        const char* what;
        std::vector<float> input;
        int direction;
        std::vector<std::pair<int, std::complex<float>>> bins;  // all other bins 0
    };
    const std::vector<Case> cases = {
        {"cosine, 3 periods", wave(16, 3, 0), 1, {{3, {2, 0}}, {13, {2, 0}}}},
        {"sine, 3 periods", wave(16, 3, 0, true), 1, {{3, {0, 2}}, {13, {0, -2}}}},
        {"sine, direction -1 conjugates", wave(16, 3, 0, true), -1, {{3, {0, -2}}, {13, {0, 2}}}},
        {"direction 0 counts as +1", wave(16, 3, 0, true), 0, {{3, {0, 2}}, {13, {0, -2}}}},
        {"direction 2 counts as +1", wave(16, 3, 0, true), 2, {{3, {0, 2}}, {13, {0, -2}}}},
        {"constant 1.5", std::vector<float>(16, 1.5f), 1, {{0, {6, 0}}}},
        {"cosine at Nyquist", wave(16, 8, 0), 1, {{8, {4, 0}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FFT_1D fft;
        ASSERT_TRUE(fft.compute(floats(c.input), c.direction));
        ASSERT_EQ(fft.m_fftSize, 16);
        const auto re = fft.array("Real");
        const auto im = fft.array("Imag");
        std::vector<std::complex<float>> expected(16);
        for (const auto& b : c.bins) expected[b.first] = b.second;
        for (int k = 0; k < 16; ++k) {
            EXPECT_NEAR(re->m_data[k], expected[k].real(), 2e-6) << "bin " << k;
            EXPECT_NEAR(im->m_data[k], expected[k].imag(), 2e-6) << "bin " << k;
        }
        const auto back = floats(std::vector<float>(16, 99.0f));
        ASSERT_TRUE(fft.inverse(back));
        for (int j = 0; j < 16; ++j) EXPECT_NEAR(back->m_data[j], c.input[j], 2e-6) << "sample " << j;
    }
}

// ---------------------------------------------------------------------------
// The kernel against the transform written out, over the lengths where its
// code paths change (short, tiled permutation, blocked stages), and the
// column kernel against the row kernel
// ---------------------------------------------------------------------------

TEST(FFT1D, KernelMatchesDirectTransform)
{
    std::mt19937 generator(7);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (int n = 1; n <= 16384; n *= 2)
        for (int direction : {1, -1}) {
            SCOPED_TRACE("n " + std::to_string(n) + " direction " + std::to_string(direction));
            std::vector<float> re(n), im(n);
            for (int i = 0; i < n; ++i) {
                re[i] = value(generator);
                im[i] = value(generator);
            }
            std::vector<float> r = re, q = im;
            FFT_1D::transform(direction, n, r.data(), q.data());
            // All bins up to 1024 points; a spread of bins beyond.
            std::vector<int> bins;
            for (int k = 0; k < n; k += n <= 1024 ? 1 : 61) bins.push_back(k);
            bins.push_back(n - 1);
            double worst = 0;
            for (int k : bins) {
                std::complex<double> s(0, 0);
                for (int j = 0; j < n; ++j) {
                    const double angle = direction * 2 * kPi * static_cast<double>((int64_t(j) * k) % n) / n;
                    s += std::complex<double>(re[j], im[j]) * std::polar(1.0, angle);
                }
                s /= std::sqrt(static_cast<double>(n));
                worst = std::max(worst, std::abs(s - std::complex<double>(r[k], q[k])));
            }
            // Inputs of size 1 give bins of size about 1.
            EXPECT_LT(worst, 2e-6 * std::log2(2.0 * n));
        }
    // A length whose tables are made for the call only: a few bins, and back.
    const int n = 1 << 21;
    std::vector<float> re(n), im(n);
    for (int i = 0; i < n; ++i) {
        re[i] = value(generator);
        im[i] = value(generator);
    }
    std::vector<float> r = re, q = im;
    FFT_1D::transform(1, n, r.data(), q.data());
    for (int k : {0, 1, 777777, n - 1}) {
        std::complex<double> s(0, 0);
        for (int j = 0; j < n; ++j)
            s += std::complex<double>(re[j], im[j]) *
                 std::polar(1.0, 2 * kPi * static_cast<double>((int64_t(j) * k) % n) / n);
        s /= std::sqrt(static_cast<double>(n));
        EXPECT_LT(std::abs(s - std::complex<double>(r[k], q[k])), 1e-4) << k;
    }
    FFT_1D::transform(-1, n, r.data(), q.data());
    for (int i = 0; i < n; i += 997) ASSERT_NEAR(r[i], re[i], 1e-5) << i;
}

// The kernel's values do not depend on where the caller's two arrays lie
// (alignment, distance, order) nor on other threads transforming at the same
// time: bit for bit those of two separate vectors.
TEST(FFT1D, KernelGivesTheSameBitsWhereverItsArraysLie)
{
    struct Layout {
        const char* what;
        int reOffset;  // floats from a 64-byte boundary
        int imOffset;  // floats from the start of the block
    };
    std::mt19937 generator(13);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (int n : {64, 128, 256, 1024, 2048, 4096, 8192})
        for (int direction : {1, -1}) {
            std::vector<float> re(n), im(n);
            for (int i = 0; i < n; ++i) {
                re[i] = value(generator);
                im[i] = value(generator) * (i % 9 == 4 ? 1e-30f : 1.0f);
            }
            std::vector<float> r = re, q = im;
            FFT_1D::transform(direction, n, r.data(), q.data());
            const std::vector<Layout> layouts = {
                {"imaginary part right after the real part, aligned", 0, n},
                {"both 16 bytes off a 32-byte boundary, a malloc header apart", 4, n + 8},
                {"one float off", 1, n + 1},
                {"a page past the real part's end", 0, n + 1024},
                {"imaginary part first", 3, 0},
            };
            for (const Layout& layout : layouts) {
                SCOPED_TRACE(std::string(layout.what) + ", n " + std::to_string(n) + " direction " +
                             std::to_string(direction));
                std::vector<float> block(3 * static_cast<size_t>(n) + 1100 + 16);
                float* base = block.data();
                base += (16 - (reinterpret_cast<uintptr_t>(base) / sizeof(float)) % 16) % 16;
                float* pr = layout.imOffset == 0 ? base + n + layout.reOffset : base + layout.reOffset;
                float* pq = layout.imOffset == 0 ? base : base + layout.reOffset + layout.imOffset;
                std::copy(re.begin(), re.end(), pr);
                std::copy(im.begin(), im.end(), pq);
                FFT_1D::transform(direction, n, pr, pq);
                ASSERT_EQ(std::memcmp(pr, r.data(), n * sizeof(float)), 0);
                ASSERT_EQ(std::memcmp(pq, q.data(), n * sizeof(float)), 0);
            }
        }
    // Threads transforming at once, each of two lengths in turn.
    std::vector<float> re(4096), im(4096);
    for (int i = 0; i < 4096; ++i) {
        re[i] = value(generator);
        im[i] = value(generator);
    }
    std::vector<std::vector<float>> expected;
    for (int n : {1024, 4096}) {
        std::vector<float> r(re.begin(), re.begin() + n), q(im.begin(), im.begin() + n);
        FFT_1D::transform(1, n, r.data(), q.data());
        r.insert(r.end(), q.begin(), q.end());
        expected.push_back(r);
    }
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round) {
                const int which = (round + t) % 2, n = which ? 4096 : 1024;
                std::vector<float> r(re.begin(), re.begin() + n), q(im.begin(), im.begin() + n);
                FFT_1D::transform(1, n, r.data(), q.data());
                r.insert(r.end(), q.begin(), q.end());
                if (r != expected[which]) ++wrong[t];
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

TEST(FFT1D, ColumnKernelMatchesRowKernel)
{
    std::mt19937 generator(11);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    // Short columns, and long ones ending with a radix-4 and with a radix-2
    // pass (whose first pass reads the grid and whose last writes it).
    // Columns 5 ... 82 (tiles of 64 and a tail, vector and scalar lanes) or
    // 5 ... 74 (one wider tile).
    for (int rows : {1, 2, 4, 8, 16, 32, 64, 128, 256})
        for (int cols : {83, 75}) {
            SCOPED_TRACE("rows " + std::to_string(rows) + ", columns " + std::to_string(cols));
            std::vector<std::vector<float>> re(rows, std::vector<float>(cols)), im = re;
            for (auto& row : re)
                for (auto& v : row) v = value(generator);
            for (auto& row : im)
                for (auto& v : row) v = value(generator);
            auto r = re, q = im;
            std::vector<float*> pr(rows), pq(rows);
            for (int i = 0; i < rows; ++i) {
                pr[i] = r[i].data();
                pq[i] = q[i].data();
            }
            // Columns 0 .. 4 stay as they are.
            FFT_1D::transform_columns(-1, rows, pr.data(), pq.data(), 5, cols - 5);
            for (int j = 0; j < cols; ++j) {
                std::vector<float> cr(rows), cq(rows);
                for (int i = 0; i < rows; ++i) {
                    cr[i] = re[i][j];
                    cq[i] = im[i][j];
                }
                if (j >= 5) FFT_1D::transform(-1, rows, cr.data(), cq.data());
                for (int i = 0; i < rows; ++i) {
                    ASSERT_NEAR(r[i][j], cr[i], 1e-5) << "row " << i << " column " << j;
                    ASSERT_NEAR(q[i][j], cq[i], 1e-5) << "row " << i << " column " << j;
                }
            }
        }
}

TEST(FFT1D, PassesOfBothWidthsAgreeBitForBit)
{
    // The 512-bit passes (where the processor has AVX-512) against the
    // 256-bit ones. Rows: lengths whose radix-4 passes of spans 16 and more
    // follow a radix-2 one or not, one of them in blocks, both directions.
    if (!wide_array_kernels()) GTEST_SKIP() << "no AVX-512 here: the 256-bit passes are the only ones";
    std::mt19937 generator(13);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (int n : {64, 128, 256, 512, 1024, 2048, 4096, 16384})
        for (int direction : {1, -1}) {
            SCOPED_TRACE("row of " + std::to_string(n) + ", direction " + std::to_string(direction));
            std::vector<float> re(static_cast<size_t>(n)), im = re;
            for (float& v : re) v = value(generator) * std::ldexp(1.0f, static_cast<int>(v * 40.0f));
            for (float& v : im) v = value(generator);
            std::vector<float> out[2];
            for (const bool wide : {false, true}) {
                set_wide_array_kernels(wide);
                auto r = re, q = im;
                FFT_1D::transform(direction, n, r.data(), q.data());
                r.insert(r.end(), q.begin(), q.end());
                // The same input given by its eighths, in reverse order in
                // an array of their own.
                if (n <= 4096) {
                    std::vector<float> blocks(2 * static_cast<size_t>(n));
                    const float* blocksRe[8];
                    const float* blocksIm[8];
                    const size_t eighth = static_cast<size_t>(n) / 8;
                    for (size_t h = 0; h < 8; ++h) {
                        float* at = blocks.data() + 2 * eighth * (7 - h);
                        std::copy(re.begin() + h * eighth, re.begin() + (h + 1) * eighth, at);
                        std::copy(im.begin() + h * eighth, im.begin() + (h + 1) * eighth, at + eighth);
                        blocksRe[h] = at;
                        blocksIm[h] = at + eighth;
                    }
                    std::vector<float> er(static_cast<size_t>(n)), ei = er;
                    EXPECT_TRUE(FFT_1D::transform_from_eighths(direction, n, blocksRe, blocksIm, er.data(), ei.data()));
                    r.insert(r.end(), er.begin(), er.end());
                    r.insert(r.end(), ei.begin(), ei.end());
                }
                out[wide] = r;
            }
            set_wide_array_kernels(true);
            ASSERT_EQ(out[0].size(), out[1].size());
            ASSERT_EQ(std::memcmp(out[0].data(), out[1].data(), out[0].size() * sizeof(float)), 0);
            if (n <= 4096) {  // the eighths give the transform of the whole input
                ASSERT_EQ(std::memcmp(out[1].data(), out[1].data() + 2 * n, 2 * static_cast<size_t>(n) * sizeof(float)),
                          0);
            }
        }
    // Columns, for whole transforms and for bin 0 alone: tiles of 64, a
    // wider last tile, narrow ones of 16 and 17 columns (a vector of sixteen
    // and scalar lanes), both directions.
    for (int rows : {64, 128, 256, 1024})
        for (int cols : {83, 75, 32, 17, 16})
            for (int direction : {1, -1}) {
                SCOPED_TRACE("rows " + std::to_string(rows) + ", columns " + std::to_string(cols) + ", direction " +
                             std::to_string(direction));
                std::vector<std::vector<float>> re(rows, std::vector<float>(cols)), im = re;
                for (auto& row : re)
                    for (auto& v : row) v = value(generator) * std::ldexp(1.0f, static_cast<int>(v * 40.0f));
                for (auto& row : im)
                    for (auto& v : row) v = value(generator);
                std::vector<std::vector<float>> out[2];
                for (const bool wide : {false, true}) {
                    set_wide_array_kernels(wide);
                    auto r = re, q = im;
                    std::vector<float*> pr(rows), pq(rows);
                    for (int i = 0; i < rows; ++i) {
                        pr[i] = r[i].data();
                        pq[i] = q[i].data();
                    }
                    // Bin 0 alone, then the whole transforms.
                    std::vector<float> binsRe(static_cast<size_t>(cols)), binsIm = binsRe;
                    FFT_1D::transform_columns_first_bin(direction, rows, pr.data(), pq.data(), 0, cols, binsRe.data(),
                                                        binsIm.data());
                    FFT_1D::transform_columns(direction, rows, pr.data(), pq.data(), 0, cols);
                    r.insert(r.end(), q.begin(), q.end());
                    r.push_back(binsRe);
                    r.push_back(binsIm);
                    out[wide] = r;
                }
                set_wide_array_kernels(true);
                for (size_t i = 0; i < out[0].size(); ++i)
                    ASSERT_EQ(std::memcmp(out[0][i].data(), out[1][i].data(), out[0][i].size() * sizeof(float)), 0)
                        << "row " << i;
            }
}

TEST(FFT1D, FirstBinOfColumnsIsRowZeroOfTheirTransformBitForBit)
{
    std::mt19937 generator(23);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    // Lengths ending with a radix-4 and with a radix-2 stage; widths with
    // vector and scalar lanes, from a column that is not a vector's first.
    for (int rows : {4, 8, 32, 128, 256, 512})
        for (int direction : {1, -1}) {
            SCOPED_TRACE("rows " + std::to_string(rows) + " direction " + std::to_string(direction));
            const int cols = 29, first = 3, width = cols - first;
            std::vector<std::vector<float>> re(rows, std::vector<float>(cols)), im = re;
            for (int i = 0; i < rows; ++i)
                for (int j = 0; j < cols; ++j) {
                    // Some rows of zeros of either sign and some tiny values.
                    re[i][j] = i % 7 == 3 ? -0.0f : value(generator) * (j % 5 == 0 ? 1e-38f : 1.0f);
                    im[i][j] = i % 5 == 1 ? 0.0f : value(generator);
                }
            std::vector<float*> pr(rows), pq(rows);
            for (int i = 0; i < rows; ++i) {
                pr[i] = re[i].data();
                pq[i] = im[i].data();
            }
            std::vector<float> binRe(width), binIm(width);
            FFT_1D::transform_columns_first_bin(direction, rows, pr.data(), pq.data(), first, width, binRe.data(),
                                                binIm.data());
            FFT_1D::transform_columns(direction, rows, pr.data(), pq.data(), first, width);
            for (int j = 0; j < width; ++j) {
                ASSERT_EQ(std::memcmp(&binRe[j], &re[0][first + j], 4), 0) << "column " << first + j;
                ASSERT_EQ(std::memcmp(&binIm[j], &im[0][first + j], 4), 0) << "column " << first + j;
            }
        }
}

// The inverse 2-D transform fills a column that is 0 below row 0 with row
// 0's value times the scaling instead of transforming it; this is what the
// kernel gives for every value but -0.
TEST(FFT1D, ColumnOfOneValueTransformsToItsScaledValueInEveryRow)
{
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> values = {0.37f, -2.5e7f, 1e-40f, 0.0f, inf, -inf, std::nanf("")};
    for (int rows : {4, 8, 64, 256})
        for (int direction : {1, -1}) {
            const int cols = static_cast<int>(values.size());
            std::vector<std::vector<float>> re(rows, std::vector<float>(cols, 0.0f)), im = re;
            for (int i = 1; i < rows; ++i)
                for (int j = 0; j < cols; ++j) {
                    // Zeros of either sign below row 0.
                    re[i][j] = (i + j) % 3 ? 0.0f : -0.0f;
                    im[i][j] = (i + j) % 2 ? -0.0f : 0.0f;
                }
            for (int j = 0; j < cols; ++j) {
                re[0][j] = values[j];
                im[0][j] = values[(j + 3) % cols];
            }
            std::vector<float*> pr(rows), pq(rows);
            for (int i = 0; i < rows; ++i) {
                pr[i] = re[i].data();
                pq[i] = im[i].data();
            }
            FFT_1D::transform_columns(direction, rows, pr.data(), pq.data(), 0, cols);
            const float scale = static_cast<float>(std::sqrt(1.0 / rows));
            for (int i = 0; i < rows; ++i)
                for (int j = 0; j < cols; ++j) {
                    const float wantRe = scale * values[j], wantIm = scale * values[(j + 3) % cols];
                    ASSERT_EQ(std::memcmp(&re[i][j], &wantRe, 4), 0) << rows << " " << direction << " " << i << " " << j;
                    ASSERT_EQ(std::memcmp(&im[i][j], &wantIm, 4), 0) << rows << " " << direction << " " << i << " " << j;
                }
        }
}

TEST(FFT1D, RealTransformsMatchTheComplexKernel)
{
    // Lengths with only the middle bin, with scalar pairs and with vector
    // blocks; traces shorter than the length (odd and even counts) are
    // padded with zeros.
    std::mt19937 generator(13);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (int n : {4, 8, 32, 64, 128, 1024, 4096})
        for (int direction : {1, -1})
            for (int count : {n, n - 1, n / 2 + 1, 3}) {
                SCOPED_TRACE("n " + std::to_string(n) + " direction " + std::to_string(direction) + " count " +
                             std::to_string(count));
                std::vector<float> x(count);
                for (auto& v : x) v = value(generator);
                std::vector<float> cr(n, 0.0f), ci(n, 0.0f);
                std::copy(x.begin(), x.end(), cr.begin());
                FFT_1D::transform(direction, n, cr.data(), ci.data());
                std::vector<float> re(n / 2 + 1, 9.0f), im(n / 2 + 1, 9.0f);
                FFT_1D::transform_real(direction, n, x.data(), count, re.data(), im.data());
                for (int k = 0; k <= n / 2; ++k) {
                    ASSERT_NEAR(re[k], cr[k], 2e-6 * std::log2(2.0 * n)) << "bin " << k;
                    ASSERT_NEAR(im[k], ci[k], 2e-6 * std::log2(2.0 * n)) << "bin " << k;
                }
                EXPECT_EQ(im[0], 0.0f);
                EXPECT_EQ(im[n / 2], 0.0f);

                // Back in the opposite direction: the real part of the
                // complex kernel on the full spectrum, which is the trace.
                std::vector<float> back(count, 7.0f);
                FFT_1D::transform_real_inverse(-direction, n, re.data(), im.data(), back.data(), count);
                FFT_1D::transform(-direction, n, cr.data(), ci.data());
                for (int j = 0; j < count; ++j) {
                    ASSERT_NEAR(back[j], cr[j], 2e-6 * std::log2(2.0 * n)) << "sample " << j;
                    ASSERT_NEAR(back[j], x[j], 2e-6 * std::log2(2.0 * n)) << "sample " << j;
                }
            }
    // The imaginary parts of bins 0 and n/2 are not read; a short output
    // takes the first samples only.
    std::vector<float> re = {2.0f, 0.5f, -1.0f, 0.25f, 3.0f}, im = {5.0f, 1.0f, 0.0f, -2.0f, -4.0f};
    std::vector<float> re2 = re, im2 = im;
    im2[0] = im2[4] = 0.0f;
    std::vector<float> a(3, 0.0f), b(8, 0.0f);
    FFT_1D::transform_real_inverse(1, 8, re.data(), im.data(), a.data(), 3);
    FFT_1D::transform_real_inverse(1, 8, re2.data(), im2.data(), b.data(), 8);
    for (int j = 0; j < 3; ++j) EXPECT_FLOAT_EQ(a[j], b[j]) << j;

    Reports reports;
    std::vector<float> one(2, 1.0f), two(2, 1.0f);
    FFT_1D::transform_real(1, 2, one.data(), 2, one.data(), two.data());
    FFT_1D::transform_real(1, 12, one.data(), 2, one.data(), two.data());
    FFT_1D::transform_real_inverse(1, 2, one.data(), two.data(), one.data(), 2);
    EXPECT_EQ(reports.messages().size(), 3u);
    EXPECT_EQ(one, std::vector<float>(2, 1.0f));
}

TEST(FFT1D, KernelRefusesLengthThatIsNoPowerOfTwo)
{
    Reports reports;
    std::vector<float> re(12, 1.0f), im(12, 0.0f);
    FFT_1D::transform(1, 12, re.data(), im.data());
    EXPECT_EQ(re, std::vector<float>(12, 1.0f));
    EXPECT_EQ(reports.messages().size(), 1u);
}

// ---------------------------------------------------------------------------
// Round trip, Parseval and the size rule on traces
// ---------------------------------------------------------------------------

TEST(FFT1D, RoundTripAndParsevalAcrossPaddedLengths)
{
    struct Case {
        int length;
        int size;
    };
    std::mt19937 generator(3);
    std::normal_distribution<float> value(0.0f, 1.0f);
    FFT_1D fft;  // one object across lengths, as stream items keep it
    for (const Case c : {Case{3, 4}, Case{5, 8}, Case{16, 16}, Case{1000, 1024}, Case{3000, 4096}, Case{1000, 1024}}) {
        SCOPED_TRACE("length " + std::to_string(c.length));
        std::vector<float> x(c.length);
        for (auto& v : x) v = value(generator);
        ASSERT_TRUE(fft.compute(floats(x), 1));
        EXPECT_EQ(fft.m_fftSize, c.size);
        EXPECT_EQ(fft.m_mostRecentLength, c.length);
        // Parseval: the transform is unitary, the zero padding adds nothing.
        double energy = 0, spectrum = 0;
        for (float v : x) energy += double(v) * v;
        const auto re = fft.array("Real");
        const auto im = fft.array("Imag");
        for (int k = 0; k < c.size; ++k) spectrum += double(re->m_data[k]) * re->m_data[k] + double(im->m_data[k]) * im->m_data[k];
        EXPECT_NEAR(spectrum, energy, 1e-5 * energy);
        // The inverse into a longer output zeroes the rest.
        const auto back = floats(std::vector<float>(c.length + 7, 5.0f));
        ASSERT_TRUE(fft.inverse(back));
        for (int j = 0; j < c.length; ++j) ASSERT_NEAR(back->m_data[j], x[j], 2e-5) << j;
        for (int j = c.length; j < c.length + 7; ++j) EXPECT_EQ(back->m_data[j], 0.0f);
    }
}

TEST(FFT1D, SizeRuleAndArrayMap)
{
    FFT_1D fft;
    for (const auto& c : std::vector<std::pair<int, int>>{{3, 4}, {4, 4}, {5, 8}, {1024, 1024}, {1025, 2048}, {-7, 4}}) {
        fft.set_size(c.first);
        EXPECT_EQ(fft.m_fftSize, c.second) << c.first;
    }
    ASSERT_TRUE(fft.compute(floats(std::vector<float>(3000, 1.0f)), 1));
    ASSERT_EQ(fft.m_fftSize, 4096);
    const auto real = fft.array("Real");
    fft.array("Magnitude");
    EXPECT_EQ(fft.m_arrays.size(), 3u);
    // Arrays of the current size are reused between traces.
    ASSERT_TRUE(fft.compute(floats(std::vector<float>(2100, 1.0f)), 1));
    EXPECT_EQ(fft.array("Real"), real);
    // A shorter trace shrinks the transform and drops every array.
    ASSERT_TRUE(fft.compute(floats(std::vector<float>(1000, 1.0f)), 1));
    EXPECT_EQ(fft.m_fftSize, 1024);
    EXPECT_EQ(fft.m_arrays.size(), 2u);
    EXPECT_NE(fft.array("Real"), real);
    EXPECT_EQ(real->length, 4096u);  // still valid for whoever holds it
}

TEST(FFT1D, RefusalsLeaveTheObjectUsable)
{
    struct Case {
        const char* what;
        std::function<bool(FFT_1D&)> call;
        Strings messages;
    };
    const auto x4 = floats({1, 2, 3, 4});
    const auto x5 = floats({1, 2, 3, 4, 5});
    const auto x2 = floats({1, 2});
    const std::vector<Case> cases = {
        {"null input", [](FFT_1D& f) { return f.compute(nullptr, 1); }, {"Input arrays null"}},
        {"two samples", [&](FFT_1D& f) { return f.compute(x2, 1); }, {"(inputReal->length() <= 2)"}},
        {"complex, one null", [&](FFT_1D& f) { return f.compute_complex(x4, nullptr, 1); }, {"Input arrays null"}},
        {"complex, lengths differ", [&](FFT_1D& f) { return f.compute_complex(x4, x5, 1); },
         {"inputReal->length() != inputImag->length()"}},
        {"complex, two samples", [&](FFT_1D& f) { return f.compute_complex(x2, x2, 1); }, {"(inputReal->length() <= 2)"}},
        {"inverse before any transform", [&](FFT_1D& f) { return f.inverse(x4); }, {"m_mostRecentLength < 2"}},
        {"inverse in place before any transform", [](FFT_1D& f) { return f.inverse_in_place(); },
         {"m_mostRecentLength < 2"}},
        {"inverse into null", [](FFT_1D& f) { return f.inverse(nullptr); }, {"Input arrays null"}},
        {"magnitude before any transform", [](FFT_1D& f) { return f.magnitude() != nullptr; },
         {"could not compute magphase"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FFT_1D fft;
        Reports reports;
        EXPECT_FALSE(c.call(fft));
        EXPECT_EQ(reports.messages(), c.messages);
        EXPECT_EQ(cells(*x4), (std::vector<float>{1, 2, 3, 4}));
        // Nothing can be inverted until a forward transform succeeds.
        EXPECT_EQ(fft.m_mostRecentLength, -1);
        ASSERT_TRUE(fft.compute(x5, 1));
        EXPECT_EQ(fft.m_mostRecentLength, 5);
    }
    // A failed forward transform invalidates an earlier success.
    FFT_1D fft;
    ASSERT_TRUE(fft.compute(x5, 1));
    Reports reports;
    EXPECT_FALSE(fft.compute(x2, 1));
    EXPECT_FALSE(fft.inverse(x4));
    EXPECT_EQ(reports.messages(), (Strings{"(inputReal->length() <= 2)", "m_mostRecentLength < 2"}));
}

// ---------------------------------------------------------------------------
// Spectra and the derived operations
// ---------------------------------------------------------------------------

TEST(FFT1D, MagnitudePhasePowerAndPeakBin)
{
    FFT_1D fft;
    // amplitude 3 at 5 periods, phase 0.7
    std::vector<float> x = wave(64, 5, 0.7);
    for (auto& v : x) v *= 3.0f;
    ASSERT_TRUE(fft.compute(floats(x), 1));
    const auto magnitude = fft.magnitude();
    ASSERT_TRUE(magnitude);
    EXPECT_TRUE(fft.m_magPhaseValid);
    EXPECT_NEAR(magnitude->m_data[5], 3.0 * 8 / 2, 1e-4);  // A sqrt(N) / 2
    // Bin 5 holds the coefficient of exp(-i w t): its phase is -0.7.
    EXPECT_NEAR(fft.array("Phase")->m_data[5], -0.7, 1e-5);
    EXPECT_NEAR(fft.array("Power")->m_data[5], 144.0, 1e-2);
    EXPECT_EQ(fft.peak_bin(), 5);

    // The Nyquist bin is not looked at.
    std::vector<float> y = wave(64, 32, 0), z = wave(64, 3, 0);
    for (int i = 0; i < 64; ++i) y[i] = 4.0f * y[i] + 0.5f * z[i];
    ASSERT_TRUE(fft.compute(floats(y), 1));
    EXPECT_EQ(fft.peak_bin(), 3);
    // Ties go to the lower bin (spectrum written by hand, as callers may).
    const auto re = fft.array("Real");
    const auto im = fft.array("Imag");
    re->fill(0.0f);
    im->fill(0.0f);
    re->m_data[9] = 1.0f;
    im->m_data[6] = -1.0f;
    EXPECT_EQ(fft.peak_bin(), 6);
    // All zeros give 0.
    ASSERT_TRUE(fft.compute(floats(std::vector<float>(64, 0.0f)), 1));
    EXPECT_EQ(fft.peak_bin(), 0);
}

TEST(FFT1D, EnvelopeOfSinusoidIsItsAmplitude)
{
    FFT_1D fft;
    std::vector<float> x = wave(512, 37, 0.3);
    for (auto& v : x) v *= 2.5f;
    const auto t = floats(x);
    fft.envelope(t);
    // The end samples are zeroed before the transform; the gap rings and the
    // ripple dies away from the ends.
    double sum = 0;
    for (int k = 64; k < 512 - 64; ++k) {
        ASSERT_NEAR(t->m_data[k], 2.5f, 0.1f) << k;
        sum += t->m_data[k];
    }
    EXPECT_NEAR(sum / (512 - 128), 2.5, 0.01);
    for (int k = 200; k < 312; ++k) ASSERT_NEAR(t->m_data[k], 2.5f, 0.03f) << k;
}

TEST(FFT1D, RotatePhase)
{
    FFT_1D fft;
    const auto t = floats(wave(128, 6, 0));
    fft.rotate_phase(static_cast<float>(kPi / 2), t);
    const auto expected = wave(128, 6, 0, true);
    for (int k = 0; k < 128; ++k) ASSERT_NEAR(t->m_data[k], -expected[k], 2e-5) << k;

    const auto rotated = floats(wave(128, 6, 0));
    fft.rotate_phase(0.9f, rotated);
    const auto shifted = wave(128, 6, 0.9);
    for (int k = 0; k < 128; ++k) ASSERT_NEAR(rotated->m_data[k], shifted[k], 2e-5) << k;

    // Noise of padded lengths: the rotation of the full complex spectrum,
    // both halves, back through the complex kernel.
    std::mt19937 generator(5);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (int n : {4, 129, 2000}) {
        std::vector<float> x(n);
        for (auto& v : x) v = value(generator);
        const auto ours = floats(x);
        fft.rotate_phase(-2.1f, ours);
        FFT_1D complex;
        const auto theirs = floats(x);
        ASSERT_TRUE(complex.compute_complex(theirs, floats(std::vector<float>(n, 0.0f)), 1));
        float* re = complex.array("Real")->m_data;
        float* im = complex.array("Imag")->m_data;
        const int size = complex.m_fftSize;
        const float c = std::cos(-2.1f), s = std::sin(-2.1f);
        for (int i = 1; i < size; ++i) {
            if (i == size / 2) continue;
            const float sign = i < size / 2 ? 1.0f : -1.0f;
            const float r = re[i], q = im[i];
            re[i] = r * c + sign * q * s;
            im[i] = q * c - sign * r * s;
        }
        ASSERT_TRUE(complex.inverse(theirs));
        for (int k = 0; k < n; ++k) ASSERT_NEAR(ours->m_data[k], theirs->m_data[k], 2e-6) << n << " sample " << k;
    }

    Reports reports;
    const auto shortTrace = floats({1, 2, 3});
    fft.rotate_phase(1.0f, shortTrace);
    EXPECT_EQ(cells(*shortTrace), (std::vector<float>{1, 2, 3}));
    fft.rotate_phase(1.0f, nullptr);
    EXPECT_EQ(reports.messages(), Strings{"input.get() == nullptr"});
}

TEST(FFT1D, KeepBinIsolatesOneFrequency)
{
    FFT_1D fft;
    const auto a = wave(64, 3, 0), b = wave(64, 7, 0);
    std::vector<float> x(64);
    for (int i = 0; i < 64; ++i) x[i] = a[i] + b[i];
    const auto t = floats(x);
    ASSERT_TRUE(fft.compute(t, 1));
    fft.keep_bin(3);
    ASSERT_TRUE(fft.inverse(t));
    // The mirror bin goes too, so half of the cosine remains.
    for (int k = 0; k < 64; ++k) ASSERT_NEAR(t->m_data[k], 0.5f * a[k], 2e-6) << k;
}

TEST(FFT1D, CepstrumRoundTrip)
{
    std::mt19937 generator(5);
    std::normal_distribution<float> value(0.0f, 1.0f);
    std::vector<float> x(100);
    for (auto& v : x) v = value(generator);
    FFT_1D first;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(first.cepstral_compute(floats(x)));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "FFT_1D::cepstral_compute compute_magnitude_phase_power OK\n");
    ASSERT_TRUE(first.m_cepstrumComplex && first.m_cepstrumMagnitude && first.m_cepstrumPower);
    EXPECT_EQ(first.m_cepstrumComplex->m_fftSize, 128);
    // The log spectra: ln |X| and ln |X|^2.
    const float m7 = first.array("Magnitude")->m_data[7];
    EXPECT_NEAR(first.array("Log_Real")->m_data[7], std::log(m7), 1e-5);
    EXPECT_NEAR(first.array("Log_Power")->m_data[7], 2 * std::log(m7), 1e-5);

    FFT_1D second;
    ASSERT_TRUE(second.cepstral_backward(first.m_cepstrumComplex->array("Real"), first.m_cepstrumComplex->array("Imag")));
    const auto rebuilt = second.m_cepstrumComplex->array("Real");
    for (int k = 0; k < 100; ++k) ASSERT_NEAR(rebuilt->m_data[k], x[k], 2e-4) << k;
    for (int k = 100; k < 128; ++k) ASSERT_NEAR(rebuilt->m_data[k], 0.0f, 2e-4) << k;

    // A dead trace: every magnitude below the floor.
    FFT_1D dead;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(dead.cepstral_compute(floats(std::vector<float>(16, 0.0f))));
    testing::internal::GetCapturedStdout();
    EXPECT_NEAR(dead.array("Log_Real")->m_data[3], -27.631021, 1e-5);
    EXPECT_EQ(dead.array("Log_Imag")->m_data[3], 0.0f);
    EXPECT_NEAR(dead.array("Log_Power")->m_data[3], std::log(1e-20f), 1e-5);

    Reports reports;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(dead.cepstral_compute(floats({1, 2})));
    EXPECT_FALSE(dead.cepstral_backward(floats({1, 2, 3}), floats({1, 2})));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("\nFFT_1D::cepstral_compute forward fail\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("\nFFT_1D::cepstral_backward fail\n"), std::string::npos) << printed;
    EXPECT_EQ(reports.messages(),
              (Strings{"(inputReal->length() <= 2)", "inputReal->length() != inputImag->length()"}));
}
