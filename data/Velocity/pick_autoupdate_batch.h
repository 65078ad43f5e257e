#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace Tarnwick {

class Grid3D;
class SegyCmpManager_NoGeometry;
class VIC_PickCollection;

// The bins of a grid whose inline and crossline numbers are multiples of the
// decimation, inline-major, handed out once each to whichever worker asks.
class Pick_AutoUpdate_Batch_IndexFeeder {
public:
    Pick_AutoUpdate_Batch_IndexFeeder(const std::shared_ptr<Grid3D>& grid, int32_t decimation);

    // The next bin; false when all have been handed out. `index` is the
    // position of the bin handed out.
    bool next(std::pair<int32_t, int32_t>& bin, int64_t& index);
    int64_t size() const { return static_cast<int64_t>(m_bins.size()); }

    std::recursive_mutex m_mutex;
    std::shared_ptr<Grid3D> m_grid;
    int32_t m_decimation;
    std::vector<std::pair<int32_t, int32_t>> m_bins;
    int64_t m_last = -1;
};

// The automatic pick update (Pick_AutoUpdate) over the bins of a grid, the
// gathers taken from a binned SEG-Y file, the picks written into a new
// collection starting from an existing one. Workers take bins from a shared
// feeder; each holds its own copy of the input collection.
class Pick_AutoUpdate_Batch {
public:
    Pick_AutoUpdate_Batch();

    // The whole batch; returns when every worker has finished.
    void run();
    // One worker's loop over the feeder.
    void runthread();

    std::shared_ptr<Pick_AutoUpdate_Batch_IndexFeeder> m_feeder;
    int32_t ThreadCount = 1;
    int32_t ThreadIndex = 0;
    std::shared_ptr<VIC_PickCollection> m_output;
    std::shared_ptr<VIC_PickCollection> m_input;
    std::shared_ptr<Grid3D> m_grid;
    std::shared_ptr<SegyCmpManager_NoGeometry> m_cmps;
    int32_t m_decimation = 1;
    int32_t m_minFold = 1;
    double m_maxOffset = 1e30;
    double m_minRequiredOffset = 0.0;
    bool m_useMaxOffsetFunction = false;
    int32_t m_superGatherSize = 0;
    float m_time0 = 0.0f;
    float m_digi = 4.0f;
    int32_t m_count = 0;
    double m_stretchMute = 30.0;
    double m_velocityIncrement = 100.0;
    double m_etaIncrement = 0.02;
    bool m_positive_eta = false;
    int32_t m_passes = 7;
    double m_crossCorrWindow = 200.0;
    double m_pickInterval = 60.0;
    double m_etaWindowFirst = 300.0, m_etaWindowLast = 2000.0;
    double m_velocityWindowFirst = 300.0, m_velocityWindowLast = 2000.0;

    // Workers of run (0: max(2, hardware threads - 2)) and the correction
    // threads of each worker's updates (0: max(1, hardware threads / workers)).
    int32_t m_workerCount = 0;
    unsigned m_correctorWorkers = 0;

    int64_t m_totalGathers = 0;
    int64_t m_totalTraces = 0;
};

}  // namespace Tarnwick
