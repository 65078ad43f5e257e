#pragma once

#include "data/Job/job_base.h"
#include "data/Shared/rootpath.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

class JobOptions;
class Array_Double_1D;
class Array_Double_2D;
class Array_Float_1D;
class Array_I32_1D;
class Array_I32_2D;
class Buffer;
class CrossCorrelation;
class CubicArrayInterpolator1D;
class DataStore;
class DiskTable;
class Gather;
class LinearFit;
class Partial3D_Float;
class SegyCmpManager;
class Table;
class TomoVNS;

// The traces of one shot (Key = ShotID) or one station (Key = StationID):
// per prepared trace its ShotID and StationID (-9999 when the trace has
// none), in the order in which the gathers were prepared.
class CMPRS_Pattern {
public:
    int32_t Key = 0;
    std::vector<int32_t> ShotKeys;
    std::vector<int32_t> StationKeys;
};

// The prepared CMP gathers of a whole survey in one scratch file
// "<Folder>/gathers", each gather a gather record at a known position. The
// set-up stores and flushes on one thread before any worker exists; `read`
// holds `ReadLock`, so the reads of all workers are serialised. The folder
// is removed by `remove`, never by the destructor.
class CmpManager_Binary {
public:
    using Bin = std::pair<int64_t, int64_t>;

    // A new scratch folder of the data root.
    CmpManager_Binary();
    ~CmpManager_Binary();

    // Serialises the gather and queues its bytes; the queue goes to the file
    // once it holds more than `FlushThreshold` bytes.
    void store(int64_t binX, int64_t binY, const std::shared_ptr<Gather>& gather);
    // Writes what is queued.
    void flush();
    // The stored size of the bin's gather read into the buffer (cursor 0);
    // 0 for a bin not stored, or one whose bytes could not be read (the
    // buffer then unchanged or not to be decoded).
    int64_t read(int64_t binX, int64_t binY, const std::shared_ptr<Buffer>& buffer);
    // Removes the scratch folder with its contents (links inside are removed
    // as links; a folder outside the scratch disk is left alone).
    void remove();
    // False once a write to the file failed.
    bool write_ok() const { return !m_writeFailed; }
    // Bytes read so far, and the time the reads waited for `ReadLock`.
    int64_t bytes_read() const { return m_bytesRead; }
    int64_t lock_wait_ns() const { return m_lockWaitNs; }

    static constexpr int64_t kFlushThreshold = 100000000;
    static constexpr int64_t kInitialBuffer = 200000;

    RootPath Folder;
    RootPath GathersFile;
    std::map<Bin, int64_t> Offsets;
    std::map<Bin, int64_t> TraceCounts;
    std::map<Bin, int64_t> Sizes;
    std::shared_ptr<Buffer> WriteBuffer;
    std::shared_ptr<Buffer> GatherBuffer;
    std::recursive_mutex ReadLock;
    int64_t TotalBytes = 0;
    // The batch size of the writes; tests make it small.
    int64_t FlushThreshold = kFlushThreshold;

private:
    void writeQueued();
    bool m_writeFailed = false;
    int64_t m_bytesRead = 0;
    std::atomic<int64_t> m_lockWaitNs{0};
};

// Problems met by the workers of one phase, reported once by the job after
// the join.
struct CMPRS_Notices {
    std::atomic<int64_t> unknownIDs{0};
    std::atomic<bool> badIx{false};
    std::atomic<bool> badIy{false};
    std::atomic<bool> noColumn{false};
    void reset()
    {
        unknownIDs = 0;
        badIx = false;
        badIy = false;
        noColumn = false;
    }
};

// What the NCOR pairing needs of one prepared trace.
struct CMPRS_PairTrace {
    double sx = 0.0, sy = 0.0, gx = 0.0, gy = 0.0, offset = 0.0;
    int64_t shotID = 0, stationID = 0;
};

// The state shared by the residual statics job and each of its workers:
// options, tables, per-shot, per-station and per-bin arrays and the stacks.
// The job holds one and every worker its own copy.
class CMPRS_Base {
public:
    CMPRS_Base();
    ~CMPRS_Base();

    // ---- indexes of ShotArrays and StationArrays -------------------------------------
    static constexpr int rs1d_actual_static = 0;
    static constexpr int rs1d_xcorr_change = 1;
    static constexpr int rs1d_xcorr_static = 2;
    static constexpr int rs1d_xcorr_sum = 3;
    static constexpr int rs1d_xcorr_weight = 4;
    static constexpr int rs1d_xcorr_error = 5;
    static constexpr int rs1d_xcorr_count = 6;
    static constexpr int rs1d_pilot_change = 7;
    static constexpr int rs1d_pilot_static = 8;
    static constexpr int rs1d_pilot_sum = 9;
    static constexpr int rs1d_pilot_weight = 10;
    static constexpr int rs1d_pilot_error = 11;
    static constexpr int rs1d_pilot_count = 12;
    static constexpr int rs1d_vns_static = 13;
    static constexpr int kArrays1D = 14;
    // ---- indexes of ListArray2D --------------------------------------------------------
    static constexpr int rs2d_xcorr_cmp = 0;
    static constexpr int rs2d_xcorr_sum = 1;
    static constexpr int rs2d_xcorr_weight = 2;
    static constexpr int rs2d_xcorr_scalar = 3;
    static constexpr int rs2d_xcorr_aux4 = 4;
    static constexpr int rs2d_xcorr_aux5 = 5;
    static constexpr int rs2d_pilot_cmp = 6;
    static constexpr int rs2d_pilot_sum = 7;
    static constexpr int rs2d_pilot_weight = 8;
    static constexpr int rs2d_pilot_scalar = 9;
    static constexpr int rs2d_pilot_scalar_sum = 10;
    static constexpr int rs2d_pilot_scalar_weight = 11;
    static constexpr int kArrays2D = 12;
    // ---- indexes of Stacks -------------------------------------------------------------
    static constexpr int rss_raw = 0;
    static constexpr int rss_xcorr_statics = 1;
    static constexpr int rss_xcorr_all = 2;
    static constexpr int rss_pilot_statics = 3;
    static constexpr int rss_pilot_all = 4;
    static constexpr int kStacks = 7;

    // Two int32 grids, twelve double grids (NumBinX x NumBinY) and fourteen
    // arrays per shot and per station row, all zero.
    void allocate_arrays();
    // Seven empty stacks of NumBinX x NumBinY x NumWindowSamples.
    void initialize_partial3d_stack_arrays();
    // AnalysisSampleInterval 4 ms, NumWindowSamples 1 + trunc((MaxTime -
    // MinTime) / 4), a new interpolator and three work arrays.
    void analysis_sampling_setup();
    void clear_stacks();
    void reset_xcorr_sums();
    void reset_pilot_sums();
    // Removes the mean of shot array k, then of station array k.
    void center_statics(int k);
    // Shot and station array k into the double column `name` of both tables.
    void statics_to_column(int k, const std::string& name);

    // Offsets, the offset range, resampling onto the analysis window with the
    // taper, and the shot and station patterns of the gather's traces.
    std::shared_ptr<Gather> prepare_gather(const std::shared_ptr<Gather>& gather);
    // The window taper for the current NumWindowSamples.
    void taper_create();

    // The row of a shot or station ID in this object's tables, -1 when the
    // table does not hold it (the ID maps are built by `prepare_analysis`).
    int64_t shot_row(int64_t id) const;
    int64_t station_row(int64_t id) const;
    // Bin indexes of a bin, checked against NumBinX and NumBinY ("bad ix",
    // "bad iy", once per phase).
    void bin_index(int64_t binX, int64_t binY, int32_t& ix, int32_t& iy);

    double shot_value(int k, int64_t row) const;
    double station_value(int k, int64_t row) const;

    bool JointInversion = false;
    bool StackMode = false;
    int32_t GridSmooth = 1;
    int32_t ThreadCount = 2;
    double MaxShiftPilot = 24.0;
    double MaxShiftNCOR = 24.0;
    double MaxSep = 300.0;
    double MinOffset = 0.0;
    double MaxOffset = 20000.0;
    double MinTime = 0.0;
    double MaxTime = 20000.0;
    int32_t SubWindowsNCOR = 2;
    int32_t MaxPicksNCOR = 2;
    int32_t SubWindowsPilot = 2;
    int32_t MaxPicksPilot = 2;
    double MinCrossCorr_NCOR = 0.4;
    double MinCrossCorr_Pilot = 0.4;
    int32_t BinSearchRadiusNCOR = 1;
    std::shared_ptr<Table> ShotTable;
    std::shared_ptr<Table> StationTable;
    int32_t NumBinX = 0;
    int32_t NumBinY = 0;
    int64_t MinBinX = 0;
    int64_t MaxBinX = -1;
    int64_t MinBinY = 0;
    int64_t MaxBinY = -1;
    std::vector<std::shared_ptr<Array_Double_2D>> ListArray2D;
    std::vector<std::shared_ptr<Array_I32_2D>> BinCounts;
    std::vector<std::shared_ptr<Array_Double_1D>> ShotArrays;
    std::vector<std::shared_ptr<Array_Double_1D>> StationArrays;
    bool ComputeCmp = true;
    bool UseOffsetSquaredTerm = false;
    double OffsetSquaredMaxTime = 20.0;
    std::vector<std::shared_ptr<Partial3D_Float>> Stacks;
    int32_t NumWindowSamples = 0;
    float AnalysisSampleInterval = 4.0f;
    int32_t TotalIterations = 0;
    int32_t TotalOuterLoops = 0;
    bool Synthetic = false;
    int32_t SyntheticMethod = 0;
    double SyntheticAmplitude = 12.0;
    double SyntheticWavelength = 3000.0;
    bool ComputePilot = true;
    bool ComputeNcorr = true;
    int32_t ErrorHistogramSize = 40;
    std::shared_ptr<Array_I32_1D> ErrorHistogram;
    std::shared_ptr<SegyCmpManager> CmpManager;
    std::shared_ptr<CmpManager_Binary> PreparedGathers;
    std::shared_ptr<Buffer> GatherReadBuffer;
    int32_t Iteration = 0;
    std::map<int32_t, std::shared_ptr<CMPRS_Pattern>> ShotPatterns;
    std::map<int32_t, std::shared_ptr<CMPRS_Pattern>> StationPatterns;
    std::shared_ptr<CubicArrayInterpolator1D> Interpolator;
    std::shared_ptr<Array_Float_1D> WorkArray1;
    std::shared_ptr<Array_Float_1D> WorkArray2;
    std::shared_ptr<Array_Float_1D> WorkArray3;
    std::shared_ptr<Array_Float_1D> Taper;
    // Shared by the job and its workers: the problems of the current phase.
    std::shared_ptr<CMPRS_Notices> Notices;
    // NCOR picks by pair kind (last decomposition pass).
    int64_t NumPairs_SameShot = 0;
    int64_t NumPairs_SameStation = 0;
    int64_t NumPairs_Different = 0;
};

// One worker of the residual statics job: its own copies of the tables,
// arrays and stacks, its correlator and its pick tables, each in a scratch
// folder of its own that the table removes when it is released.
class CMPRS_Thread : public CMPRS_Base {
public:
    CMPRS_Thread();
    ~CMPRS_Thread();

    // ID maps of both tables, the NCOR pick table and buffer, the analysis
    // sampling and the seven stacks.
    void prepare_analysis();
    // Stacks of the worker's bin columns (the joint form when StackMode).
    void generate_stacks();
    void generate_stacks_joint();
    // Correlates every trace of the worker's bins with the bin's pilot.
    void prepare_pilot_picks();
    // Drops both pick tables (their folders go with them).
    void release_pick_tables();
    // Pilot decomposition: the weighted target sums of one step, and the
    // offset-squared slopes of the bins.
    void update_pilot_geometry();
    void update_pilot_xterm();
    // NCOR picks of the worker's bin columns, and one decomposition pass
    // over them.
    void prepare_xcorr_picks();
    void update();

    // The prepared gather of a bin, or an empty one.
    std::shared_ptr<Gather> read_gather(int64_t binX, int64_t binY);

    int32_t Index = 0;
    double ErrorCorner = 2.0;
    std::shared_ptr<CrossCorrelation> Correlator;
    std::shared_ptr<DiskTable> PilotPicks;
    std::shared_ptr<DiskTable> XcorrPicks;
    std::shared_ptr<Table> PilotPickBuffer;
    std::shared_ptr<Table> XcorrPickBuffer;
    int32_t MaxLagPilot = 6;
    double PilotCorrSum = 0.0;
    double PilotPickCount = 1e-10;
    // Rows collected in memory before they go to the pick table.
    int64_t PickBlockRows = 1000000;

    // ---- pilot decomposition ----
    double PilotResidualSum = 0.0;
    double PilotResidualCount = 0.0;
    // (BinX, BinY) -> (slope, weight sum) of the bins with a fit.
    std::map<std::pair<int64_t, int64_t>, std::pair<double, double>> XTermFits;
    std::shared_ptr<LinearFit> Fit;

    // ---- NCOR picks and decomposition ----
    int32_t MaxLagNCOR = 6;
    int64_t NumberCrossCorrs = 0;
    double SumXcorr = 0.0;
    double SumXcorrCount = 1e-20;
    int64_t PreparePicks_SameShot = 0;
    int64_t PreparePicks_SameStation = 0;
    std::map<int32_t, double> ShotCorrSum;
    std::map<int32_t, double> ShotCorrCount;
    std::map<int32_t, double> StationCorrSum;
    std::map<int32_t, double> StationCorrCount;
    std::vector<std::shared_ptr<Gather>> NeighbourGathers;
    std::vector<int64_t> NeighbourBinX;
    std::vector<int64_t> NeighbourBinY;
    double ResidualSum = 0.0;
    int64_t ResidualCount = 0;

private:
    // Correlates trace i of g1 with trace j of g2 and keeps the accepted
    // peaks as picks.
    void xcorr_pair(Gather& g1, int32_t i, int64_t bx1, int64_t by1, const CMPRS_PairTrace& p1, Gather& g2,
                    int32_t j, int64_t bx2, int64_t by2, const CMPRS_PairTrace& p2, bool neighbour);
    void xcorr_same_bin(const std::shared_ptr<Gather>& g, int64_t binX, int64_t binY);
    void xcorr_neighbours(const std::shared_ptr<Gather>& g, int64_t binX, int64_t binY,
                          const std::vector<const std::vector<CMPRS_PairTrace>*>& others);
    void xcorr_flush();
    int64_t m_unknownXcorr = 0;
    // The traces of the current bin.
    std::vector<CMPRS_PairTrace> m_pairA;
};

// Surface-consistent residual statics from CMP-sorted SEG-Y files: the pilot
// method and trace-to-trace correlation (NCOR) over gathers prepared once,
// with their statics tables, histories and stacks in one output folder. The
// VNS tomography job also drives one in joint mode.
//
// Options: see `setup`. The set-up refuses (one report, nothing written,
// "Result" "Failed"): a `leName` that is not one path component, no bin, no
// trace within [MinOffset, MaxOffset], a window below 7 samples or an empty
// one, an output folder that cannot be made or written.
class ResidualStatics_Segy : public Job_Base, public CMPRS_Base {
public:
    ResidualStatics_Segy();
    ~ResidualStatics_Segy() override;

    void run() override;
    std::string title() override { return "Residual statics - SEGY"; }

    // Options, the SEG-Y scan, the prepared gathers and the workers. False
    // when the job cannot be run (the object then stays unset).
    bool setup();
    // Joint mode: the record becomes the options; no status, no files, no
    // finishing status of its own.
    void joint_inversion_prep(const std::shared_ptr<DataStore>& options);
    // The options as the class declares them: the joint mode's record, or
    // the record given at launch.
    JobRecord options_record();
    // Whether the set-up completed.
    bool is_set_up() const { return m_setUp; }

    // ErrorCorner of every worker for iteration i of n.
    void error_corner(int32_t i, int32_t n);
    void synthetic_statics();

    // The VNS statics of every shot and station row: the vertical time from
    // the model's surface down to the datum, the mean of the positive ones
    // removed. The source gives the surface elevation and the vertical time.
    struct VnsStaticsSource {
        std::function<double(double x, double y)> elevation;
        std::function<bool(double x, double y, double thickness, float& time)> vertical_time;
    };
    void compute_vns_statics_depth(const std::shared_ptr<TomoVNS>& model, double datum);
    void compute_vns_statics_depth(const VnsStaticsSource& source, double datum);

    // ---- phases ---------------------------------------------------------------------
    void generate_stacks(bool mixPilot, bool jointMode);
    void prepare_pilot_picks(bool jointMode);
    void update_pilot_xterm(int32_t iteration);
    void update_pilot_geometry(int32_t iteration);
    void prepare_xcorr_picks();
    void update_xcorr_xterm();
    void update_xcorr_geometry(int32_t iteration);
    void statics_comparison(int32_t iteration);
    // The joint statics hand-over into the VNS model: the pilot statics as
    // the column "pick" of both tables, then the model update from them.
    void vns_update(const std::shared_ptr<TomoVNS>& model, double a, double b, double c);
    // The model update of `vns_update` (tests put their own in).
    std::function<void(const std::shared_ptr<TomoVNS>&, double, const std::string&, const std::shared_ptr<Table>&,
                       const std::shared_ptr<Table>&, double, double, int32_t, bool, double, double)>
        m_updateUsingStatics;

    // ---- output files -----------------------------------------------------------------
    void save_grid();
    void save_patterns();
    // The statics tables: the initial ones (set-up) or the final ones.
    void statics_tables(bool initial);
    // One fixed-width statics table; false (reported) when the file cannot
    // be written.
    bool statics_tables(const std::shared_ptr<Table>& table, const RootPath& path);
    void save_stacks(const RootPath& folder);
    // False once an output file could not be written.
    bool outputs_ok() const { return !m_outputFailed; }

    std::vector<std::shared_ptr<CMPRS_Thread>> Threads;
    std::vector<std::string> HistoryLines;
    std::vector<std::string> XcorrErrorHistory;
    std::vector<std::string> PilotErrorHistory;
    std::string root_path;
    std::string root_name;
    // The output folder: the record's "outpath" and "leName".
    RootPath output_folder;
    // The record of the joint mode (joint_inversion_prep); none alone.
    std::shared_ptr<DataStore> m_jointRecord;

    // Reported totals of the last pilot pick pass.
    double PilotTotalCorrelation = 0.0;
    double PilotTotalPickCount = 0.0;
    int32_t StackGenerations = 0;

    // The hardware thread count (tests put their own in).
    std::function<unsigned()> m_hardwareThreads;
    // The write batch of the prepared-gather store.
    int64_t m_flushThreshold = CmpManager_Binary::kFlushThreshold;
    // Pause after each start of a phase's worker threads, ms.
    int m_pauseAnalysisMs = 100;
    int m_pauseMs = 4;
    // Pause between the starts of the offset-term workers, ms.
    int m_xtermPauseMs = 20;

    static constexpr const char* kClassName = "ResidualStatics_Segy";
    // The options the job reads, with their ranges and defaults.
    static const JobOptions& declaredOptions();

private:
    // Refuses the run: one report and, stand-alone, "Result" "Failed".
    bool refuse(const std::string& reason);
    // One body per worker, started `pauseMs` apart and joined.
    void run_workers(const std::function<void(CMPRS_Thread&)>& body, int pauseMs);
    // After a phase: what the workers met, reported once.
    void report_notices(const std::string& phase);
    void history(const std::string& line) { HistoryLines.push_back(line); }
    // Reports an output file that could not be written; the run then fails.
    void output_failed(const std::string& path);

    bool m_setUp = false;
    bool m_outputFailed = false;
    std::mt19937 m_random;
};

}  // namespace Tarnwick
