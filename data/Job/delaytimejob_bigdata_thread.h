#pragma once

#include "data/Shared/rootpath.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class Array_I64_1D;
class DT_TableWrapper_Merge;
class DT_TableWrapper_Thread;
class DiskTable;
class VelocityGrid_DT;

// The picks of the ungridded delay-time job held in memory: one element per
// pick, in the order of the merge's pick tables and their rows, 15 bytes a
// pick. Offsets are whole units (0 .. 65,535), azimuths milliradians.
// Written by the job once, then only read, by every worker at once.
struct DelayTimeJob_BigData_Picks {
    int64_t m_count = 0;
    std::vector<int32_t> m_shotRows;
    std::vector<int32_t> m_stationRows;
    std::vector<int8_t> m_refractors;
    std::vector<int16_t> m_azimuths;
    std::vector<uint16_t> m_offsets;
    std::vector<float> m_picks;

    void resize(int64_t count);
    void clear();

    static constexpr int64_t kBytesPerPick = 15;
    // The first offset the 16-bit array cannot hold.
    static constexpr double kOffsetLimit = 65536.0;
};

// The passes a worker runs over its picks.
enum class DelayTimePass { DelayTime, Velocity, Gradient, GridVelocity };

// The pick table's header saved, and its row count and column indexes into
// the worker (of either delay-time job) once the worker's rows have arrived.
template <class Worker>
void pickTable_finishFor(Worker& worker);

// One worker of the ungridded delay-time job: its share of the picks (every
// N-th pick of the memory arrays, or a pick table of its own on disk), its
// fronts of the shot and station solution tables, its own velocity grids,
// and the parameters and results of the pass it runs. The job sets the pass
// parameters, runs `run` on a thread of its own for every worker and reads
// the results after joining them; nothing else is shared while a pass runs.
class DelayTimeJob_BigData_Thread {
public:
    DelayTimeJob_BigData_Thread();
    // Removes the scratch folder, but only one this worker created.
    virtual ~DelayTimeJob_BigData_Thread();

    // The pass over the worker's picks: empties the pending lists, takes the
    // views of the current solution, clears the results (and, for the
    // delay-time pass, the histogram; for the grid pass, the grids), then
    // applies the pass to every pick that is not skipped. A pick is skipped
    // when its refractor is outside 1 .. N, its shot or station row outside
    // its table, its shot or station killed, or its offset or time not a
    // number.
    void run(DelayTimePass pass);

    // The per-pick operations; `pick` is the corrected time in ms.
    void pickDelayTime(int32_t n, int32_t shot, int32_t station, float pick, float offset, float azimuth);
    void pickVelocity(int32_t n, int32_t shot, int32_t station, float pick, float offset);
    void pickGradient(int32_t n, int32_t shot, int32_t station, float pick, float offset);

    // Disk mode: a new scratch folder under "ScratchDisk" with an empty pick
    // table; false, after a report, when either cannot be made.
    [[nodiscard]] bool pickTable_create();
    // What pickTable_create does, for the workers of both delay-time jobs:
    // `owned` says whether this call made the folder (only such a folder is
    // ever removed); the report names the job and the worker.
    static bool pickTable_make(const std::string& job, int32_t worker, RootPath& folder, bool& owned,
                               std::shared_ptr<DiskTable>& table);
    // Removes the folder when it is owned and still there.
    static void scratch_remove(const RootPath& folder, bool owned);
    // The disk table's row count and column indexes after its rows arrived.
    void pickTable_finish();

    static constexpr int32_t kHistogramBins = 60;
    static constexpr int64_t kDiskBlockRows = 262144;

    int32_t m_index = 0;
    int32_t m_count = 1;
    int32_t m_iteration = 0;
    int32_t m_refractorCount = 0;
    std::shared_ptr<DT_TableWrapper_Thread> m_shotSide;
    std::shared_ptr<DT_TableWrapper_Thread> m_stationSide;
    RootPath m_scratchFolder;
    int64_t m_pickRows = 0;
    bool m_memoryMode = true;
    std::shared_ptr<Array_I64_1D> m_histogram;
    std::shared_ptr<const DelayTimeJob_BigData_Picks> m_picks;
    std::shared_ptr<DiskTable> m_pickTable;
    int32_t m_colShotRow = -1;
    int32_t m_colStationRow = -1;
    int32_t m_colBranch = -1;
    int32_t m_colOffset = -1;
    int32_t m_colAzimuth = -1;
    int32_t m_colPick = -1;
    std::map<int32_t, std::shared_ptr<VelocityGrid_DT>> m_velocityGrids;

    // ---- pass parameters ----------------------------------------------------------------
    double m_waterVelocity = 5000.0;
    double m_weightScale = 100.0;
    bool m_lastIteration = false;

    // ---- pass results -------------------------------------------------------------------
    double m_residualSum = 0.0;
    double m_weightSum = 0.0;
    double m_divisor = 0.0;
    // Picks left out because the mean velocity of their shot and station
    // was not a positive number.
    int64_t m_skippedVelocity = 0;

private:
    template <class Apply>
    void scan(Apply apply);
    void views_take();
    bool m_scratchOwned = false;

    // Views of the current solution by refractor, taken at the start of a
    // pass.
    const float* m_shotDelay[8] = {};
    const float* m_shotVelocity[8] = {};
    const float* m_stationDelay[8] = {};
    const float* m_stationVelocity[8] = {};
    const int32_t* m_shotKilled = nullptr;
    const int32_t* m_stationKilled = nullptr;
    const float* m_shotCorrection[2] = {};
    const float* m_stationCorrection[2] = {};
    const double* m_shotEasting = nullptr;
    const double* m_shotNorthing = nullptr;
    const double* m_stationEasting = nullptr;
    const double* m_stationNorthing = nullptr;
    int32_t m_shotRows = 0;
    int32_t m_stationRows = 0;
};

}  // namespace Tarnwick
