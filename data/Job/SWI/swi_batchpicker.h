#pragma once

#include "data/Job/job_base.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Tarnwick {

class JobOptions;
class DataStore;
class Program_Merge;
class StreamItemSequence;
class StreamSharedData;
struct StreamStepCount;
class SWI_DispersionCurveComputer;
class SWI_Model;
class SWI_PickList;
class SWI_PickList_Interpolation;
class SWI_Shot_Gather;
class SWI_Shot_Gather_Info;

// Spreads the hand-picked fundamental-mode dispersion curves of a
// surface-wave model ("pick_shot") to its unpicked supergathers and writes
// the result as "pick_shot_batch". Ten passes; in each the supergathers are
// cut into square spatial chunks (a grid shifted from pass to pass), and each
// chunk that holds picks grows them outward: the unpicked supergather most
// surrounded by picks is picked on its f-k image, guided by the curves of its
// picked neighbours, and kept when it agrees with that guide.
//
// The same class is the job and the worker of one chunk. Chunks run on at
// most max(1, hardware threads) threads, taken in key order and started
// 50 ms apart; each owns its pick lists, computer and stream, so the result
// does not depend on the thread count. Class name "SWI_BatchPicker".
class SWI_BatchPicker : public Job_Base {
public:
    SWI_BatchPicker();
    ~SWI_BatchPicker() override;

    void run() override;
    std::string title() override { return "SWI batch picker"; }

    // One pass over a chunk grid shifted by (shiftX, shiftY) chunks. False
    // when the model could not be opened or its picks not saved.
    bool execute_shift(bool first, double shiftX, double shiftY);
    void run_chunk();
    void prep_nearby_lists();
    void select_next();
    void build_guide();

    static constexpr const char* kClassName = "SWI_BatchPicker";
    // The options the job reads, with their ranges and defaults.
    static const JobOptions& declaredOptions();
    static constexpr int32_t kNoId = -9999;
    static constexpr int32_t kMaxNearby = 10;
    static constexpr int32_t kStartDelayMs = 50;

    int32_t m_chunk_id = kNoId;
    int32_t m_new_curves = 0;
    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<SWI_Model> m_model;
    std::shared_ptr<SWI_DispersionCurveComputer> m_computer;
    // The hardware threads; 0 asks the machine (tests set it).
    int32_t m_hardware_threads = 0;
    int32_t m_thread_count = 0;
    int32_t m_side = 0;
    std::shared_ptr<StreamSharedData> m_stream_data;
    std::shared_ptr<StreamItemSequence> m_stream;
    std::map<int64_t, std::shared_ptr<SWI_Shot_Gather_Info>> m_chunk_supergathers;
    std::map<int64_t, std::shared_ptr<SWI_PickList>> m_chunk_picks;
    std::vector<std::shared_ptr<SWI_Shot_Gather_Info>> m_chunk_list;
    std::shared_ptr<DataStore> m_chunk_options;
    int64_t m_current_id = kNoId;
    std::shared_ptr<SWI_Shot_Gather> m_current_gather;
    std::shared_ptr<SWI_PickList> m_current_picks;
    std::set<int64_t> m_visited;
    std::shared_ptr<SWI_PickList_Interpolation> m_guide;
    // Threads the last pass ran its chunks on.
    int32_t m_pass_threads = 0;
    // The stream steps' counts of every chunk of the passes so far; a pass
    // after which some step has refused every gather it was given saves
    // nothing and fails the job.
    std::vector<StreamStepCount> m_step_counts;
    bool m_refused = false;

private:
    int32_t m_seed_count = 0;
    int32_t m_tried = 0;
    int32_t m_found2 = 0;
    bool m_bad_id_reported = false;
};

}  // namespace Tarnwick
