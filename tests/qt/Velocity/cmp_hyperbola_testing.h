#pragma once

// A CMP-sorted SEG-Y fixture written with the project's SEG-Y writer: bins
// (inline, crossline) of a small grid (CDP X = 1000 + 25 inline, Y = 5000 +
// 25 crossline), each with traces at evenly spaced offsets holding one
// hyperbolic event (Ricker wavelet) t(x) = sqrt(t0^2 + x^2 / v^2).

#include "data/Gather/gather.h"
#include "data/Seismic/segydictionary.h"
#include "data/Seismic/segyexporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Test {

struct HyperbolaSpec {
    int32_t firstInline = 1, inlines = 3;
    int32_t firstCrossline = 1, crosslines = 4;
    int32_t tracesPerBin = 24;
    double offsetMin = 100.0, offsetMax = 2000.0;
    double t0 = 500.0;          // ms
    double velocity = 2000.0;   // m/s
    int32_t samples = 400;
    float interval = 4.0f;      // ms
};

inline std::shared_ptr<SegyDictionary> cmpDictionary()
{
    auto d = std::make_shared<SegyDictionary>();
    d->addEntry(Hdr::Trace, Hdr::Inline, 188, SegyType::Int32, SegyType::Int32, 0, SegyConversion::None);
    d->addEntry(Hdr::Trace, Hdr::Crossline, 192, SegyType::Int32, SegyType::Int32, 0, SegyConversion::None);
    d->addEntry(Hdr::Trace, Hdr::CdpX, 180, SegyType::Int32, SegyType::Float64, 0, SegyConversion::None);
    d->addEntry(Hdr::Trace, Hdr::CdpY, 184, SegyType::Int32, SegyType::Float64, 0, SegyConversion::None);
    d->addEntry(Hdr::Trace, Hdr::Offset, 36, SegyType::Int32, SegyType::Float64, 0, SegyConversion::None);
    return d;
}

inline double hyperbolaOffset(const HyperbolaSpec& s, int32_t k)
{
    return s.offsetMin + (s.offsetMax - s.offsetMin) * k / std::max(1, s.tracesPerBin - 1);
}

inline float hyperbolaSample(const HyperbolaSpec& s, double offset, int32_t k)
{
    const double t = std::sqrt(s.t0 * s.t0 + 1e6 * offset * offset / (s.velocity * s.velocity));
    const double a = M_PI * 25.0 * (k * s.interval - t) / 1000.0;
    return static_cast<float>((1.0 - 2.0 * a * a) * std::exp(-a * a));
}

// Writes the file and the dictionary beside it; false when either failed.
inline bool writeHyperbolaCmp(const std::string& segyPath, const std::string& dictionaryPath,
                              const HyperbolaSpec& s = HyperbolaSpec())
{
    auto d = cmpDictionary();
    if (!d->writeFile(VelmoraAppData::root_path_of(dictionaryPath))) return false;
    SegyExporter exporter(d, VelmoraAppData::root_path_of(segyPath), s.samples, s.interval, {});
    if (!exporter.isOpen()) return false;
    auto g = Gather::create(nullptr, nullptr, 0.0f, s.interval, s.samples);
    const int32_t il = g->headerIndexAdd(Hdr::Trace, Hdr::Inline, 6);
    const int32_t xl = g->headerIndexAdd(Hdr::Trace, Hdr::Crossline, 6);
    const int32_t x = g->headerIndexAdd(Hdr::Trace, Hdr::CdpX, 6);
    const int32_t y = g->headerIndexAdd(Hdr::Trace, Hdr::CdpY, 6);
    const int32_t off = g->headerIndexAdd(Hdr::Trace, Hdr::Offset, 6);
    std::vector<float> samples(static_cast<size_t>(s.samples));
    int32_t n = 0;
    for (int32_t i = s.firstInline; i < s.firstInline + s.inlines; ++i)
        for (int32_t j = s.firstCrossline; j < s.firstCrossline + s.crosslines; ++j)
            for (int32_t k = 0; k < s.tracesPerBin; ++k) {
                // Offsets written in reverse, so that readers must sort.
                const double o = hyperbolaOffset(s, s.tracesPerBin - 1 - k);
                auto t = g->getTrace(n++, true);
                t->setHeader(il, i);
                t->setHeader(xl, j);
                t->setHeader(x, 1000.0 + 25.0 * i);
                t->setHeader(y, 5000.0 + 25.0 * j);
                t->setHeader(off, o);
                for (int32_t m = 0; m < s.samples; ++m) samples[static_cast<size_t>(m)] = hyperbolaSample(s, o, m);
                t->setSamples(s.samples, samples.data(), true);
            }
    exporter.appendEnsemble(g, false);
    return true;
}

}  // namespace Tarnwick::Test
