// The velocity imports' readers side by side with their references:
// - 10^6 four-field point lines streamed, parsed and added to the 3-D
//   interpolator, against a plain strtod loop over the same bytes
//   (numpy.loadtxt of the file, run by /usr/bin/python3, is reported too);
// - the SEG-Y velocity volume scan of 100,000 traces x 500 samples into the
//   trace interpolator, against segyio reading the same traces and headers.
// The files live in a temporary folder on /dev/shm where there is one.
#include "bench/ratioreporter.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/segydictionary.h"
#include "data/Seismic/segyvolumescan.h"
#include "data/Shared/asciipointfile.h"
#include "data/Shared/hdr.h"
#include "data/Shared/interpolators.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <segy.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

constexpr int64_t kLines = 1000000;
constexpr int kTraces = 100000;
constexpr int kSamples = 500;

// Writes both input files once and holds their paths and the header map. The constructor body
// already uses the members declared below it, since default member initialisers run before the
// body.
struct Files {
    Files()
    {
        {
            // The inner block closes the stream, so the points are completely on disk before
            // anything reads them.
            std::ofstream out(points, std::ios::binary);
            // 1000 points to a row, 12.5 apart. Line i = 123456 has x = 456 x 12.5 = 5700, y = 123
            // x 12.5 = 1537.5, z = 300 - 24 x 10 = 60 and the value 1500 + 0.37 x 3456 = 2778.72.
            for (int64_t i = 0; i < kLines; ++i)
                out << (i % 1000) * 12.5 << "," << (i / 1000) * 12.5 << "," << 300.0 - (i % 37) * 10.0 << ","
                    << 1500.0 + 0.37 * double(i % 4000) << "\n";
        }
        // The volume through segyio: IEEE samples, CdpX / CdpY at bytes 181 / 185.
        segy_file* fp = segy_open(volume.c_str(), "w+b");
        // One byte longer than the header; the memset leaves that byte zero, so the text stays
        // terminated.
        char text[SEGY_TEXT_HEADER_SIZE + 1] = {};
        std::memset(text, ' ', SEGY_TEXT_HEADER_SIZE);
        segy_write_textheader(fp, 0, text);
        char bin[SEGY_BINARY_HEADER_SIZE] = {};
        segy_set_bfield(bin, SEGY_BIN_INTERVAL, 2000);
        segy_set_bfield(bin, SEGY_BIN_SAMPLES, kSamples);
        segy_set_bfield(bin, SEGY_BIN_FORMAT, 5);
        segy_write_binheader(fp, bin);
        // Traces start after the 3200-byte text header and the 400-byte binary header, at byte
        // 3600. bsize counts only the samples, 500 x 4 = 2000 bytes, without the trace header.
        const long trace0 = SEGY_TEXT_HEADER_SIZE + SEGY_BINARY_HEADER_SIZE;
        const int bsize = segy_trace_bsize(kSamples);
        std::vector<float> data(kSamples);
        for (int i = 0; i < kTraces; ++i) {
            char header[SEGY_TRACE_HEADER_SIZE] = {};
            // 400 traces to a row and 250 rows, 25 apart: trace 1000 lies at x = 200 x 25 = 5000
            // and y = 2 x 25 = 50.
            segy_set_field(header, SEGY_TR_CDP_X, (i % 400) * 25);
            segy_set_field(header, SEGY_TR_CDP_Y, (i / 400) * 25);
            segy_write_traceheader(fp, i, header, trace0, bsize);
            // Refilled for every trace because segy_from_native converts the buffer in place and
            // leaves it in file byte order.
            for (int k = 0; k < kSamples; ++k) data[size_t(k)] = 1500.0f + k;
            segy_from_native(5, kSamples, data.data());
            segy_writetrace(fp, i, data.data(), trace0, bsize);
        }
        segy_close(fp);
        using namespace SegyType;
        // Offsets count from zero here, so 180 and 184 are bytes 181 and 185, the fields that
        // segyio wrote above.
        map->addEntry(Hdr::Trace, Hdr::CdpX, 180, Int32, Float64, 0, 0);
        map->addEntry(Hdr::Trace, Hdr::CdpY, 184, Int32, Float64, 0, 0);
    }
    // Must stay ahead of points and volume: members are initialised in declaration order and both
    // paths are built from dir.
    QTemporaryDir dir{QString::fromStdString(scratchTemplate("/tmp"))};
    std::string points = dir.path().toStdString() + "/points.csv";
    std::string volume = dir.path().toStdString() + "/volume.sgy";
    std::shared_ptr<SegyDictionary> map = std::make_shared<SegyDictionary>();
};

Files& files()
{
    // Built on the first call. Each benchmark calls files() ahead of its timed loop, so generating
    // the data is not measured.
    static Files f;
    return f;
}

void bmPointsOurs(benchmark::State& state)
{
    const std::string& path = files().points;
    for (auto _ : state) {
        // A new interpolator for each iteration; otherwise points would pile up and later
        // iterations would add to a fuller one.
        Interpolator3D interpolator(100.0, 50.0, 10.0);
        int64_t lines = 0, added = 0;
        AsciiPointFile::read(
            path,
            [&](int64_t, const std::vector<std::string_view>& fields) {
                // A line without exactly four fields is left out of added, so the check after the
                // read reports it as an error.
                if (fields.size() != 4) return;
                double p[4];
                for (int k = 0; k < 4; ++k) AsciiPointFile::number(fields[size_t(k)], p[k]);
                interpolator.add(p[0], p[1], p[2], p[3]);
                ++added;
            },
            lines);
        if (added != kLines) state.SkipWithError("points missing");
        benchmark::DoNotOptimize(interpolator.profile_count());
    }
}

// The same bytes read and parsed by strtod, four numbers a line.
void bmPointsStrtod(benchmark::State& state)
{
    const std::string& path = files().points;
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        // Loads the whole file, as strtod needs terminated text; the terminator of c_str() also
        // ends the loop below. Reading is part of the measured time, as it is for the reader it is
        // compared with.
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const char* p = bytes.c_str();
        double sum = 0.0;
        int64_t n = 0;
        while (*p) {
            char* end = nullptr;
            const double v = std::strtod(p, &end);
            // No number starts here, which is the case at a comma: step over it and try again.
            // Newlines need no such step, because strtod skips leading white space.
            if (end == p) {
                ++p;
                continue;
            }
            sum += v;
            ++n;
            p = end;
        }
        // Four numbers on each of 1,000,000 lines; any other total means the parse lost its place.
        if (n != 4 * kLines) state.SkipWithError("numbers missing");
        benchmark::DoNotOptimize(sum);
    }
}

void bmScanOurs(benchmark::State& state)
{
    Files& f = files();
    for (auto _ : state) {
        Segy segy;
        segy.setFileName(VelmoraAppData::root_path_of(f.volume), false);
        InterpSegy3D interpolator(25.0, 50.0, 10.0);
        SegyVolumeScan scan;
        // Without a buffer std::cout discards what the scan prints. Putting the old buffer back
        // also clears the error state that this sets, so later output works again.
        std::streambuf* old = std::cout.rdbuf(nullptr);
        const bool ok = scan.scan(segy, f.map, interpolator, 0.0, 20.0, 10000, false, "bench");
        std::cout.rdbuf(old);
        if (!ok || scan.m_added != kTraces) state.SkipWithError("scan failed");
    }
    // Each trace counts as its 240-byte header and 2000 bytes of samples, 224 MB for an iteration.
    // The segyio benchmark uses the same figure, so the two rates compare directly.
    state.SetBytesProcessed(state.iterations() * int64_t(kTraces) * (240 + 4 * kSamples));
}

// segyio: every trace header (CdpX, CdpY) and its samples, converted to
// native floats and kept, as the interpolator keeps them.
void bmScanSegyio(benchmark::State& state)
{
    Files& f = files();
    for (auto _ : state) {
        segy_file* fp = segy_open(f.volume.c_str(), "rb");
        char bin[SEGY_BINARY_HEADER_SIZE];
        segy_binheader(fp, bin);
        const int samples = segy_samples(bin);
        const long trace0 = segy_trace0(bin);
        const int bsize = segy_trace_bsize(samples);
        // One vector for each trace, about 200 MB of samples, allocated and freed within the
        // iteration so that memory work is timed as well.
        std::vector<std::vector<float>> kept(kTraces);
        double sum = 0.0;
        for (int i = 0; i < kTraces; ++i) {
            char header[SEGY_TRACE_HEADER_SIZE];
            segy_traceheader(fp, i, header, trace0, bsize);
            int x = 0, y = 0;
            segy_get_field(header, SEGY_TR_CDP_X, &x);
            segy_get_field(header, SEGY_TR_CDP_Y, &y);
            kept[size_t(i)].resize(size_t(samples));
            segy_readtrace(fp, i, kept[size_t(i)].data(), trace0, bsize);
            // Converts in place from file byte order, so kept ends up with usable floats and not
            // raw bytes.
            segy_to_native(5, samples, kept[size_t(i)].data());
            // Gives the header values a use, so that the compiler cannot drop the work of reading
            // them.
            sum += x + y;
        }
        segy_close(fp);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kTraces) * (240 + 4 * kSamples));
}

// numpy.loadtxt of the point file, seconds (negative when it could not run).
double numpySeconds()
{
    QProcess p;
    // The script takes its own time around loadtxt, which leaves the start of the interpreter and
    // the import of numpy out of the figure.
    p.start("/usr/bin/python3",
            QStringList{"-c",
                        "import sys, time, numpy\nt = time.perf_counter()\n"
                        "a = numpy.loadtxt(sys.argv[1], delimiter=',')\nprint(time.perf_counter() - t)",
                        QString::fromStdString(files().points)});
    // Waits up to ten minutes. A python3 that cannot start, a timeout and a non-zero exit, such as
    // a missing numpy, all give -1.
    if (!p.waitForFinished(600000) || p.exitCode() != 0) return -1.0;
    // Text that is not a number becomes 0, which main treats like a failed run because it asks for
    // a value above zero.
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed().toDouble();
}

}  // namespace

int main(int argc, char** argv)
{
    using benchmark::RegisterBenchmark;
    const auto ms = benchmark::kMillisecond;
    // Registered at run time under these names; Iterations(3) and UseRealTime() add the suffix
    // held in r below, and the result lookup needs the full name.
    RegisterBenchmark("points/ours", bmPointsOurs)->Unit(ms)->Iterations(3)->UseRealTime();
    RegisterBenchmark("points/strtod", bmPointsStrtod)->Unit(ms)->Iterations(3)->UseRealTime();
    RegisterBenchmark("scan/ours", bmScanOurs)->Unit(ms)->Iterations(3)->UseRealTime();
    RegisterBenchmark("scan/segyio", bmScanSegyio)->Unit(ms)->Iterations(3)->UseRealTime();
    const std::string r = "/iterations:3/real_time";
    RatioSteps steps;
    steps.afterRatios = [](const RatioReporter& reporter) {
        const double numpy = numpySeconds();
        // The lambda captures nothing, so the suffix is spelled out again and must stay equal to
        // r.
        const double ours = reporter.seconds("points/ours" + std::string("/iterations:3/real_time"));
        if (numpy > 0.0 && ours > 0.0)
            std::cout << "numpy.loadtxt of the same file: " << numpy << " s (ours / numpy " << ours / numpy << ")"
                      << std::endl;
        else
            std::cout << "numpy.loadtxt did not run" << std::endl;
    };
    return runWithRatios(argc, argv,
                         {{"points parse and add vs strtod", "points/ours" + r, "points/strtod" + r},
                          {"volume scan vs segyio (time; MB/s is the inverse)", "scan/ours" + r,
                           "scan/segyio" + r}},
                         kRatioTitle, steps);
}
