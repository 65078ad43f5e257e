#pragma once

// The training of the segmentation networks: the data side (sources, shot
// lookup, pick folds, chunks and image pairs; torchtraining_data.cpp) and the
// training loops (torchtraining.cpp). Torch-free: libtorch's types are only
// declared here.

#include "data/Job/job_base.h"
#include "data/Shared/dataroot.h"
#include "data/Shared/rootpath.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace at {
class Tensor;
}

namespace Tarnwick {

class Array_Float_2D;
class Cardovane_Project;
class DataStore;
class Gather;
class MoveoutTrendData;
class Program_Merge;

// One training source: a merge or a sibling project, with the counts of
// hand-picked traces per shot and station.
struct TorchTrainingMergeInfo {
    std::shared_ptr<Cardovane_Project> m_project;
    std::shared_ptr<Program_Merge> m_merge;
    std::string m_pickColumn;
    std::string m_sourceName;
    std::string m_gatherTable;
    std::string m_lineTable;
    double m_minOffset = 0.0;
    double m_maxOffset = 20000.0;
    double m_weight = 100.0;
    int64_t m_drawCount = 0;
    std::map<int32_t, int32_t> m_shotPickFold;
    std::map<int32_t, int32_t> m_stationPickFold;

    // Of a merge source: per shot and station ID the traces whose pick is
    // above 2 ms at an offset within [minimum, maximum]. A dataset without
    // the pick column counts nothing (one line). The reason when a walk
    // stopped before its end (a trace table its connection disagrees with),
    // else empty.
    std::string compute_pick_fold(double minimumOffset, double maximumOffset);
    // The source's moveout trend; null when it has none.
    std::shared_ptr<MoveoutTrendData> trend() const;
};

class TorchTraining_Base {
public:
    TorchTraining_Base();

    // Opens every source of "Merges" ("DataSource" "Velmora" or
    // "Cardovane"), counts the pick folds, fills the shot lookup with the
    // live gathers of enough picks and shuffles it. A merge whose tables or
    // datasets are damaged gives nothing: `m_sourceDamage` names it.
    void prep_shot_lookup(const JobRecord& options);
    // Every entry swapped with one drawn from the whole list.
    void shuffle_shot_lookup();
    // First and last rate ("leStartLR", "leFinalLR" in 1e-6) and the factor
    // that leads from one to the other over "leNumEpoch" epochs.
    void prep_learning_rate(const JobRecord& options);

    // ---- the rules of the training, as plain functions -------------------------
    // 3 + 2 x the patch index limited to 0..2.
    static int kernel_size(int patch);
    // "Segmentation", "Atrous123", "QuadAtrous" for network types 0, 1, 2;
    // empty for others.
    static std::string network_type_name(int networkType);
    // The Unet loop's decimation: halved (at least 1) until lookup / d >= 500.
    static int unet_decimation(int64_t lookupSize, int decimation);
    // The atrous loops report at multiples of 50 below 1000, of 1000 above.
    static bool atrous_report_due(int64_t arrayCount);
    // Whether the draw of count `drawCount` of a source of that weight is used.
    static bool draw_used(double weight, int64_t drawCount);
    // "cuda:<card>" for a card of 0 or more when CUDA is available, else "cpu".
    static std::string training_device_string(int card, bool cudaAvailable);

    DataRoot m_dataRoot;
    std::string m_modelName;
    std::string m_priorModelName;
    RootPath m_modelFile;
    // Names nothing when the training starts afresh.
    RootPath m_priorModelFile;
    RootPath m_stopFile;
    // "cpu", or "cuda:<n>" were CUDA ever available.
    std::string m_trainingDevice = "cpu";
    std::string m_cpuDevice = "cpu";
    double m_shiftAmplitude = 20.0;
    double m_pickShift = 8.0;
    double m_targetWidth = 16.0;
    bool m_bandpass = false;
    double m_freq1 = 3.0;
    double m_freq2 = 6.0;
    double m_freq3 = 20.0;
    double m_freq4 = 30.0;
    double m_minOffsetRange = 0.0;
    double m_maxOffsetGap = 0.0;
    double m_minTime = -400.0;
    int32_t m_windowSamples = 250;
    int32_t m_epochs = 5;
    double m_learningRateFactor = 1.0;
    double m_firstLearningRate = 1.0;
    double m_lastLearningRate = 1.0;
    double m_trainingError = 0.0;
    std::string m_dataSource = "Cardovane";
    std::vector<std::shared_ptr<TorchTrainingMergeInfo>> m_sources;
    std::vector<std::pair<int64_t, int64_t>> m_shotLookup;
    // The first damaged part of a source merge (`prep_shot_lookup`), with
    // the merge's name; empty while every source read is whole.
    std::string m_sourceDamage;
};

// The batch job that trains one segmentation network ("ClassName"
// "TorchTraining"); title "Deep learning". Writes <data root>/Torch/<folder>/
// <"leName">.pt and <"leName">_options.txt; a stop file in the application's
// data root ends it early with the network saved.
class TorchTraining : public Job_Base, public TorchTraining_Base {
public:
    TorchTraining();
    ~TorchTraining() override;
    void run() override;
    std::string title() override { return "Deep learning"; }

    // Reads the name options, makes the folders and file names, writes the
    // options file and removes a stop file left from before. False (the job
    // to fail) for a name that is not one path component, or after a folder
    // that could not be made (save_failed has failed the job then).
    bool prep_file();
    // The data options of the record into the fields.
    void read_data_options();
    // From the current shot index on, the next gather that gives at least
    // one pair, its pairs left in m_inputs and m_targets; false at the end.
    bool prepare_shot_data();
    // Appends the chunks of one picked span.
    void chunk_gather(const std::shared_ptr<Gather>& gather, const std::string& pickColumn,
                      std::vector<std::shared_ptr<Gather>>& chunks);
    void bandpass_gather(const std::shared_ptr<Gather>& gather);
    // Root-mean-square difference of two 4-D tensors into m_trainingError.
    void training_error(const at::Tensor& output, const at::Tensor& target);
    // The options file: the options dump, then the progress lines.
    void options_file_save();

    int32_t m_networkType = 0;
    std::string m_modelType;
    std::string m_modelFolderName;
    int32_t m_kernelSize = 3;
    std::vector<std::string> m_optionLines;
    RootPath m_optionsFile;

    int32_t m_chunkedLines = 0;
    int32_t m_failOffsetGap = 0;
    int32_t m_failOffsetRange = 0;
    int32_t m_currentShotIndex = 0;
    std::shared_ptr<Gather> m_gather;
    std::vector<std::shared_ptr<Array_Float_2D>> m_inputs;
    std::vector<std::shared_ptr<Array_Float_2D>> m_targets;

    static constexpr const char* kClassName = "TorchTraining";
    // Its options (TorchTrainingOptions).
    static const JobOptions& declaredOptions();

private:
    // Each false when the job ended without its work (recorded).
    bool train_unet();
    bool train_atrous123();
    bool train_quadatrous();
    // The atrous networks' loop: AtrousQuadUnet when quad, else AtrousUnet.
    bool train_atrous(const char* prefix, bool quad);
    friend struct TrainingLoop;

    bool m_noTrendReported = false;
};

// The fully-connected network training job: its run does no work and says
// so.
class TorchTraining_FC : public Job_Base, public TorchTraining_Base {
public:
    TorchTraining_FC();
    void run() override { result_nothing_to_do("this job does no work"); }
    std::string title() override { return "Deep learning"; }

    static constexpr const char* kClassName = "TorchTraining_FC";
};

}  // namespace Tarnwick
