/*
 * Moves an open SEG-Y file into an interpolator one block at a time, with a single gather that is
 * refilled for each block. Every block is checked for completeness before its traces are handed
 * on, so a failure leaves the traces of the earlier blocks in the interpolator and m_added tells
 * how many.
 */
#include "data/Seismic/segyvolumescan.h"

#include "data/Gather/gather.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/hdr.h"
#include "data/Shared/interpolators.h"

#include <algorithm>
#include <iostream>

namespace Tarnwick {

bool SegyVolumeScan::scan(Segy& segy, const std::shared_ptr<SegyDictionary>& map, InterpSegy3D& interpolator,
                          double top, double spacing, int64_t blockSize, bool traceSpacing, const std::string& prefix)
{
    m_added = 0;
    m_lastSpacing = spacing;
    m_failedAt = -1;
    const int64_t count = segy.traceCount();
    blockSize = std::max<int64_t>(1, blockSize);
    auto gather = std::make_shared<Gather>();
    for (int64_t start = 0; start < count; start += blockSize) {
        // The last block may be shorter: 2500 traces in blocks of 1000 ask for 1000, 1000 and 500,
        // so a short tail does not count as a failed read.
        const int64_t wanted = std::min(blockSize, count - start);
        const int32_t n = segy.readGather(gather, map, true, true, start, wanted);
        if (n != wanted) {
            m_failedAt = start;
            return false;
        }
        int32_t hx = 0, hy = 0, hs = -9999;
        {
            std::lock_guard<std::recursive_mutex> lock(gather->m_mutex);
            hx = gather->headerIndexAdd(Hdr::Trace, Hdr::CdpX, 6);
            hy = gather->headerIndexAdd(Hdr::Trace, Hdr::CdpY, 6);
            if (traceSpacing && gather->headerExists(Hdr::Trace, Hdr::SampleInterval))
                hs = gather->headerIndex(Hdr::Trace, Hdr::SampleInterval);
        }
        for (int32_t t = 0; t < n; ++t) {
            Trace& trace = *gather->getTrace(t, false);
            // The stored samples as read (a volume has no polarity to apply).
            const std::shared_ptr<Array_Float_1D>& samples = trace.m_samples;
            // A trace without samples is passed over and not counted, so m_added can be below the
            // file's trace count even after a complete scan.
            if (!samples) continue;
            double dz = spacing;
            if (hs >= 0) {
                const double own = trace.getHeader(hs);
                // NaN fails both comparisons, so such a header keeps the given spacing.
                if (own >= kMinSpacing && own <= kMaxSpacing) dz = own;
            }
            const int64_t index = start + t;
            if (traceSpacing && index % 10000 == 0)
                std::cout << prefix << " scan segy..." << " startIndex " << index << " surface " << top << " digi "
                          << dz << " ns " << samples->length << std::endl;
            // Cloned because the gather that owns the samples is refilled by the next block.
            interpolator.add_trace(samples->clone(), trace.getHeader(hx), trace.getHeader(hy), top, dz);
            m_lastSpacing = dz;
            ++m_added;
        }
        std::cout << prefix << " scan segy..." << " startIndex " << std::min(start + blockSize, count) << " of "
                  << count << std::endl;
    }
    std::cout << prefix << " scan segy done" << std::endl;
    return true;
}

}  // namespace Tarnwick
