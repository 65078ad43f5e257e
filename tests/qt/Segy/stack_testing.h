#pragma once

// Small post-stack SEG-Y files written with the project's SEG-Y writer, with
// the header dictionary that reads them.

#include "data/Gather/gather.h"
#include "data/Seismic/segydictionary.h"
#include "data/Seismic/segyexporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"

#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Test {

// Inline at byte 189, crossline at 193, CdpX and CdpY at 181 and 185.
inline std::shared_ptr<SegyDictionary> stackDictionary()
{
    auto d = std::make_shared<SegyDictionary>();
    d->addEntry(Hdr::Trace, Hdr::Inline, 188, SegyType::Int32, SegyType::Int32, 0, SegyConversion::None);
    d->addEntry(Hdr::Trace, Hdr::Crossline, 192, SegyType::Int32, SegyType::Int32, 0, SegyConversion::None);
    d->addEntry(Hdr::Trace, Hdr::CdpX, 180, SegyType::Int32, SegyType::Float64, 0, SegyConversion::None);
    d->addEntry(Hdr::Trace, Hdr::CdpY, 184, SegyType::Int32, SegyType::Float64, 0, SegyConversion::None);
    return d;
}

// inlines x crosslines traces of 11 samples, bin (il, xl) at (10 il, 20 xl).
// False when the file could not be made.
inline bool writeStack(const std::string& path, int32_t inlines, int32_t crosslines)
{
    auto d = stackDictionary();
    SegyExporter exporter(d, VelmoraAppData::root_path_of(path), 11, 4.0f, {});
    if (!exporter.isOpen()) return false;
    auto g = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 11);
    const int32_t il = g->headerIndexAdd(Hdr::Trace, Hdr::Inline, 6);
    const int32_t xl = g->headerIndexAdd(Hdr::Trace, Hdr::Crossline, 6);
    const int32_t x = g->headerIndexAdd(Hdr::Trace, Hdr::CdpX, 6);
    const int32_t y = g->headerIndexAdd(Hdr::Trace, Hdr::CdpY, 6);
    std::vector<float> samples(11);
    int32_t n = 0;
    for (int32_t i = 1; i <= inlines; ++i)
        for (int32_t j = 1; j <= crosslines; ++j) {
            auto t = g->getTrace(n++, true);
            t->setHeader(il, i);
            t->setHeader(xl, j);
            t->setHeader(x, 10.0 * i);
            t->setHeader(y, 20.0 * j);
            for (int32_t k = 0; k < 11; ++k) samples[static_cast<size_t>(k)] = static_cast<float>((i + j + k) % 5);
            t->setSamples(11, samples.data(), true);
        }
    exporter.appendEnsemble(g, false);
    return true;
}

}  // namespace Tarnwick::Test
