// The refraction model base: the smoothing of its column grids (the kernel of
// Model_Base::grid_smooth) on 200 x 200 and 400 x 400 grids against the same
// separable kernel applied as an FFTW convolution, and the save and load of
// "grids.data" with 20 grids of 500 x 500 against a plain sequential write
// and read of the same bytes. Before the runs the smoothing is checked
// against the convolution away from the edges.
#include "bench/ratioreporter.h"
#include "tests/data/Refraction/testmodel.h"
#include "data/Refraction/model_base.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/grids.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/tools/setup_saves.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// Measures grid smoothing and the save and load of a model's grids, each beside a baseline that
// handles the same input. Both smoothing benchmarks clone the repeatable pattern made here, with
// values from 0 to 9.99; one calls smooth() and the other FftSmoother, whose setup stays outside
// the timed loop. checkSmoothing compares the two before the runs. The file benchmarks share one
// lazily built GridsFolder, whose serialised size tells the plain write and read how many bytes to
// move. main pairs the runs by name, so its argument lists must match the registered ones.
std::shared_ptr<Array_Float_2D> sourceGrid(int32_t side)
{
    auto a = std::make_shared<Array_Float_2D>(side, side);
    for (int32_t i = 0; i < side; ++i)
        for (int32_t j = 0; j < side; ++j)
            a->m_data[i][j] = static_cast<float>((i * 7919 + j * 104729) % 1000) * 0.01f;
    return a;
}

// The smoothing kernel, w(di) w(dj) with w(d) = exp(-0.69 |d| / n) over the
// half-width 2 min(n, 300), applied by FFT on a grid padded by the
// half-width (a linear convolution), divided by the kernel's sum.
class FftSmoother {
public:
    // Prepares everything that depends only on the grid side and n: buffers, plans and the
    // transformed kernel. One object can then smooth any number of grids of that side.
    FftSmoother(int32_t side, int32_t n) : m_side(side)
    {
        m_half = 2 * std::min(n, 300);
        // With n = 10 the half-width is 20, and a 200 grid is padded to 240. An FFT convolution
        // wraps around, but a node's window reaches at most the half-width beyond the grid, and
        // the wrapped index (-20 becomes 220) still falls in the zero padding.
        m_size = side + 2 * m_half;
        m_real = fftwf_alloc_real(static_cast<size_t>(m_size) * m_size);
        // The spectrum of real input is symmetric, so FFTW stores only m_size / 2 + 1 values along
        // the last dimension.
        m_spectrum = fftwf_alloc_complex(static_cast<size_t>(m_size) * (m_size / 2 + 1));
        m_kernel = fftwf_alloc_complex(static_cast<size_t>(m_size) * (m_size / 2 + 1));
        // Both plans are tied to these two buffers, so all data has to pass through m_real and
        // m_spectrum. FFTW_ESTIMATE plans without running trial transforms.
        m_forward = fftwf_plan_dft_r2c_2d(m_size, m_size, m_real, m_spectrum, FFTW_ESTIMATE);
        m_backward = fftwf_plan_dft_c2r_2d(m_size, m_size, m_spectrum, m_real, FFTW_ESTIMATE);
        std::vector<double> w(static_cast<size_t>(m_half) + 1);
        double sum1 = 0.0;
        for (int32_t d = 0; d <= m_half; ++d) {
            w[static_cast<size_t>(d)] = std::exp(-0.69 * d / n);
            // Offset 0 occurs once and each other distance on both sides. The two-dimensional
            // kernel is a product, so its sum is sum1 squared.
            sum1 += (d == 0 ? 1.0 : 2.0) * w[static_cast<size_t>(d)];
        }
        std::fill(m_real, m_real + static_cast<size_t>(m_size) * m_size, 0.0f);
        // The second factor, m_size squared, cancels the scale that an unnormalised forward and
        // backward FFTW pair leaves behind.
        const double norm = 1.0 / (sum1 * sum1 * m_size * m_size);
        for (int32_t a = -m_half; a <= m_half; ++a)
            for (int32_t b = -m_half; b <= m_half; ++b)
                m_real[static_cast<size_t>((a + m_size) % m_size) * m_size + (b + m_size) % m_size] =
                    static_cast<float>(w[static_cast<size_t>(std::abs(a))] * w[static_cast<size_t>(std::abs(b))] * norm);
        fftwf_execute(m_forward);
        // The kernel spectrum needs its own copy because each apply() overwrites m_spectrum.
        std::memcpy(m_kernel, m_spectrum, sizeof(fftwf_complex) * static_cast<size_t>(m_size) * (m_size / 2 + 1));
    }
    ~FftSmoother()
    {
        fftwf_destroy_plan(m_forward);
        fftwf_destroy_plan(m_backward);
        fftwf_free(m_real);
        fftwf_free(m_spectrum);
        fftwf_free(m_kernel);
    }
    // Smooths g in place; g must be m_side by m_side. Nodes outside the grid count as zero and the
    // divisor stays that of the full kernel, so values within the half-width of an edge come out
    // too low.
    void apply(Array_Float_2D& g)
    {
        // The previous backward transform left values in the padding too, and they would leak into
        // this result.
        std::fill(m_real, m_real + static_cast<size_t>(m_size) * m_size, 0.0f);
        for (int32_t i = 0; i < m_side; ++i)
            std::copy(g.m_data[i], g.m_data[i] + m_side, m_real + static_cast<size_t>(i) * m_size);
        fftwf_execute(m_forward);
        const size_t count = static_cast<size_t>(m_size) * (m_size / 2 + 1);
        for (size_t k = 0; k < count; ++k) {
            // Complex product of the two spectra. Both parts are computed before either is stored,
            // since each needs the old real and imaginary values.
            const float re = m_spectrum[k][0] * m_kernel[k][0] - m_spectrum[k][1] * m_kernel[k][1];
            const float im = m_spectrum[k][0] * m_kernel[k][1] + m_spectrum[k][1] * m_kernel[k][0];
            m_spectrum[k][0] = re;
            m_spectrum[k][1] = im;
        }
        fftwf_execute(m_backward);
        for (int32_t i = 0; i < m_side; ++i)
            std::copy(m_real + static_cast<size_t>(i) * m_size, m_real + static_cast<size_t>(i) * m_size + m_side,
                      g.m_data[i]);
    }
    int32_t half() const { return m_half; }

private:
    int32_t m_side;
    int32_t m_half;
    int32_t m_size;
    float* m_real;
    fftwf_complex* m_spectrum;
    fftwf_complex* m_kernel;
    fftwf_plan m_forward;
    fftwf_plan m_backward;
};

void BM_GridSmooth(benchmark::State& state)
{
    const int32_t side = static_cast<int32_t>(state.range(0));
    const int n = static_cast<int>(state.range(1));
    const auto source = sourceGrid(side);
    for (auto _ : state) {
        // The clone is timed here and in the FFTW run alike, so it weighs on both sides of the
        // ratio.
        auto g = source->clone();
        g->smooth(n);
        benchmark::DoNotOptimize(g->m_data[side / 2][side / 2]);
    }
}
BENCHMARK(BM_GridSmooth)
    ->ArgsProduct({{200, 400}, {10, 50, 300}})
    ->Unit(benchmark::kMillisecond);

void BM_GridSmoothFFTW(benchmark::State& state)
{
    const int32_t side = static_cast<int32_t>(state.range(0));
    const int n = static_cast<int>(state.range(1));
    const auto source = sourceGrid(side);
    // Planning and the kernel transform happen once, before timing; an iteration pays for two
    // transforms and the product.
    FftSmoother fft(side, n);
    for (auto _ : state) {
        auto g = source->clone();
        fft.apply(*g);
        benchmark::DoNotOptimize(g->m_data[side / 2][side / 2]);
    }
}
BENCHMARK(BM_GridSmoothFFTW)
    ->ArgsProduct({{200, 400}, {10, 50, 300}})
    ->Unit(benchmark::kMillisecond);

// Away from the edges (farther than the half-width) both forms agree.
bool checkSmoothing()
{
    bool ok = true;
    for (int n : {10, 50}) {
        const int32_t side = 200;
        auto a = sourceGrid(side);
        auto b = a->clone();
        a->smooth(n);
        FftSmoother fft(side, n);
        fft.apply(*b);
        double worst = 0.0;
        // Skips the margin where the two forms treat the missing neighbours differently. For n =
        // 10 this compares nodes 20 to 179 in each direction.
        for (int32_t i = fft.half(); i < side - fft.half(); ++i)
            for (int32_t j = fft.half(); j < side - fft.half(); ++j)
                worst = std::max(worst, std::fabs(double(a->m_data[i][j]) - b->m_data[i][j]));
        std::cout << "smooth n=" << n << " against the FFTW convolution away from the edges: largest difference "
                  << worst << std::endl;
        if (n == 10 && !(worst < 1e-3)) ok = false;
    }
    return ok;
}

constexpr int32_t kGrids = 20;
constexpr int32_t kGridSide = 500;

struct GridsFolder {
    // Declared before model, so the directory is removed only after the model has been destroyed.
    QTemporaryDir dir;
    Tarnwick::Test::TestModel model;
    uint64_t bytes = 0;
    GridsFolder()
    {
        model.m_folder = VelmoraAppData::root_path_of(dir.path().toStdString());
        model.m_folderExists = true;
        for (int32_t k = 0; k < kGrids; ++k) {
            auto g = std::make_shared<Array_Float_2D>(kGridSide, kGridSide);
            g->fill(static_cast<float>(k));
            model.grid_set("Grid_" + std::to_string(k), g);
        }
        auto b = std::make_shared<Buffer>(20000);
        model.grids_serialize(b);
        // The buffer position after serialising is the payload size, a little over 20 MB: 20 grids
        // of 250,000 four-byte floats plus what is stored around them.
        bytes = b->position();
    }
};

// Built on the first call, which both benchmarks make before their loops, so the construction is
// not timed.
GridsFolder& gridsFolder()
{
    static GridsFolder f;
    return f;
}

void BM_GridsSaveLoad(benchmark::State& state)
{
    auto& f = gridsFolder();
    for (auto _ : state) {
        VELMORA_SETUP(f.model.grids_save());
        // Read back as an opening reads the part: its bytes whole, then parsed.
        const std::shared_ptr<Buffer> read =
            VelmoraFileSystem::instance().buffer_read_file(f.model.path_of("grids.data"));
        // Emptying the map makes the load rebuild every grid. The next iteration saves what this
        // one loaded, so the data goes round from pass to pass.
        f.model.m_grids.clear();
        f.model.grids_unserialize(read);
        benchmark::DoNotOptimize(f.model.m_grids.size());
    }
    // Counted twice because each iteration writes the bytes and reads them again; the plain
    // benchmark counts the same way.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes * 2));
}
BENCHMARK(BM_GridsSaveLoad)->Unit(benchmark::kMillisecond);

void BM_SequentialWriteRead(benchmark::State& state)
{
    auto& f = gridsFolder();
    const std::string path = f.dir.path().toStdString() + "/plain.bin";
    std::vector<char> data(f.bytes, 1);
    std::vector<char> back(f.bytes);
    for (auto _ : state) {
        {
            // The inner scope closes the stream, and so flushes it, before the file is opened for
            // reading.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(data.data(), static_cast<std::streamsize>(data.size()));
        }
        {
            std::ifstream in(path, std::ios::binary);
            in.read(back.data(), static_cast<std::streamsize>(back.size()));
        }
        benchmark::DoNotOptimize(back[back.size() / 2]);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes * 2));
}
BENCHMARK(BM_SequentialWriteRead)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    std::vector<Ratio> ratios;
    for (int side : {200, 400})
        for (int n : {10, 50, 300}) {
            // Reproduces the name that Google Benchmark forms from the arguments, such as
            // "BM_GridSmooth/200/10".
            const std::string args = std::to_string(side) + "/" + std::to_string(n);
            ratios.push_back({"smooth " + std::to_string(side) + "x" + std::to_string(side) + " n=" + std::to_string(n) +
                                  " vs FFTW convolution",
                              "BM_GridSmooth/" + args, "BM_GridSmoothFFTW/" + args});
        }
    ratios.push_back({"grids.data save + load (20 x 500x500) vs sequential write + read", "BM_GridsSaveLoad",
                      "BM_SequentialWriteRead"});
    RatioSteps steps;
    steps.beforeRuns = checkSmoothing;
    return runWithRatios(argc, argv, ratios, "Ratios (time / time of the comparison; below 1 = faster)", steps);
}
