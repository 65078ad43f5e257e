#pragma once

// Stack volumes the stack and velocity benchmarks read: one written straight
// into a stack folder's disk volume, and a post-stack SEG-Y file in inline
// order written by the exporter.

#include "data/Gather/gather.h"
#include "data/Seismic/partial3d_disk.h"
#include "data/Seismic/segydictionary.h"
#include "data/Seismic/segyexporter.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/hdr.h"

#include <QDir>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

// The disk volume "Volumes/stack.db" of the stack folder `folder`:
// `inlines` x `crosslines` traces from index 0 of `samples` samples each,
// sample k of trace (il, xl) being value(il, xl, k).
template <class Value>
bool writeBenchStackDisk(const std::string& folder, int32_t inlines, int32_t crosslines, int32_t samples,
                         const Value& value)
{
    QDir().mkpath(QString::fromStdString(folder + "/Volumes"));
    Partial3D_Disk_SegyImport record;
    record.m_path = VelmoraAppData::root_path_of(folder).child("Volumes", "stack.db");
    Partial3D_Disk v(record, samples);
    for (int32_t il = 0; il < inlines; ++il)
        for (int32_t xl = 0; xl < crosslines; ++xl) {
            // Each trace its own array: the volume keeps the added arrays
            // until it writes them.
            auto a = std::make_shared<Array_Float_1D>(uint64_t(samples));
            for (int32_t k = 0; k < samples; ++k) a->m_data[k] = value(il, xl, k);
            v.add_trace(il, xl, a);
        }
    return v.finished_adding();
}

// A post-stack SEG-Y file under the dictionary `d`: inlines 1 .. `inlines`
// of crosslines 1 .. `crosslines`, one ensemble an inline, CDP X and Y
// x0 + 25 il and y0 + 25 xl, `samples` samples `intervalMs` apart, sample k
// of (il, xl) being value(il, xl, k).
template <class Value>
bool writeBenchPoststackSegy(const std::shared_ptr<SegyDictionary>& d, const std::string& path, int32_t inlines,
                             int32_t crosslines, int32_t samples, float intervalMs, double x0, double y0,
                             const Value& value)
{
    SegyExporter exporter(d, VelmoraAppData::root_path_of(path), samples, intervalMs, {});
    if (!exporter.isOpen()) return false;
    std::vector<float> trace(static_cast<size_t>(samples));
    for (int32_t i = 1; i <= inlines; ++i) {
        auto g = Gather::create(nullptr, nullptr, 0.0f, intervalMs, samples);
        const int32_t il = g->headerIndexAdd(Hdr::Trace, Hdr::Inline, 6);
        const int32_t xl = g->headerIndexAdd(Hdr::Trace, Hdr::Crossline, 6);
        const int32_t x = g->headerIndexAdd(Hdr::Trace, Hdr::CdpX, 6);
        const int32_t y = g->headerIndexAdd(Hdr::Trace, Hdr::CdpY, 6);
        for (int32_t j = 1; j <= crosslines; ++j) {
            auto t = g->getTrace(j - 1, true);
            t->setHeader(il, i);
            t->setHeader(xl, j);
            t->setHeader(x, x0 + 25.0 * i);
            t->setHeader(y, y0 + 25.0 * j);
            for (int32_t k = 0; k < samples; ++k) trace[size_t(k)] = value(i, j, k);
            t->setSamples(samples, trace.data(), true);
        }
        exporter.appendEnsemble(g, false);
    }
    return true;
}

}  // namespace Tarnwick
