#pragma once

// Velocity volumes read from SEG-Y into a trace interpolator: every trace is
// one vertical profile at its (Trace, CdpX), (Trace, CdpY), its first sample
// at a given top elevation and the next ones a sample spacing deeper each.

#include <cstdint>
#include <memory>
#include <string>

namespace Tarnwick {

class InterpSegy3D;
class Segy;
class SegyDictionary;

class SegyVolumeScan {
public:
    // The spacings a trace's own (Trace, SampleInterval) may give.
    static constexpr double kMinSpacing = 0.001;
    static constexpr double kMaxSpacing = 20000.0;

    // Reads the open file in blocks of `blockSize` traces into one reused
    // gather, with samples, through the header map. Each block ends with the
    // line `prefix` + " scan segy... startIndex <next> of <count>". With
    // `traceSpacing` a trace whose map defines (Trace, SampleInterval) uses
    // its own value as spacing when it lies in kMinSpacing .. kMaxSpacing,
    // and every 10000th trace prints its start index, top, spacing and sample
    // count. A block that cannot be read whole stops the scan: false, and
    // the interpolator must not be used. Ends with `prefix` + " scan segy
    // done" after a complete scan.
    bool scan(Segy& segy, const std::shared_ptr<SegyDictionary>& map, InterpSegy3D& interpolator, double top,
              double spacing, int64_t blockSize, bool traceSpacing, const std::string& prefix);

    int64_t m_added = 0;
    // The spacing of the last trace added (the given spacing before any).
    double m_lastSpacing = 0.0;
    // The first trace of the block that could not be read.
    int64_t m_failedAt = -1;
};

}  // namespace Tarnwick
