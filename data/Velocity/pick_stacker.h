#pragma once

#include "data/Shared/rootpath.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tarnwick {

class Gather;
class Grid3D;
class Partial3D_Float;
class SegyCmpManager_NoGeometry;
class SegyDictionary;
class VIC_PickCollection;

// Stacks the CMP bins of a binned SEG-Y file with the velocity and eta
// functions interpolated from a pick collection: each bin's gather is
// corrected for moveout, optionally band-pass filtered, summed into one
// trace, and all stacked traces are written to a new SEG-Y file in inline,
// then crossline order. Workers take one inline range each.
class Pick_Stacker {
public:
    Pick_Stacker();

    // The whole operation; returns when the file is written.
    void stack();
    // One worker over its inline range, into its own output gather.
    void run();

    // "CdpX", "CdpY", "Inline" and "Crossline" of table "Trace" at bytes
    // 181, 185, 189 and 193, int32 written unchanged (no conversion), so
    // inline and crossline numbers reach the file as they are.
    static std::shared_ptr<SegyDictionary> poststack_dictionary();

    int32_t m_workerIndex = 0;
    std::shared_ptr<VIC_PickCollection> m_picks;
    std::shared_ptr<Grid3D> m_grid;
    std::shared_ptr<SegyCmpManager_NoGeometry> m_cmps;
    RootPath m_outputFile;
    double MaxOffset = 0.0;
    double MinOffset = 0.0;
    double m_stretchMute = 0.0;
    float m_time0 = 0.0f;
    float m_digi = 0.0f;
    int32_t m_count = 0;
    int32_t m_decimation = 5;
    int32_t m_volumeSamples = 0;
    float m_volumeInterval = 0.0f;
    std::shared_ptr<Partial3D_Float> m_etaVolume;
    std::shared_ptr<Partial3D_Float> m_velocityVolume;
    int32_t m_firstInline = 0;
    int32_t m_lastInline = -1;
    bool Filter = false;
    double Freq1 = 0.0;
    double Freq2 = 100.0;
    std::shared_ptr<Gather> m_output;

    // Workers of stack (0: one per hardware thread) and the correction
    // threads of each (0: max(1, hardware threads / workers)).
    int32_t m_workerCount = 0;
    unsigned m_correctorWorkers = 0;
    // Stacked traces written by the last stack.
    int64_t m_tracesWritten = 0;
};

}  // namespace Tarnwick
