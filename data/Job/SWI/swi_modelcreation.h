#pragma once

#include "data/Job/job_base.h"
#include "data/Shared/rootpath.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

class JobOptions;
class DataStore;
class Polygon;
class Program_Merge;
class SWI_Shot_Gather;
class SWI_Shot_Gather_Info;

// Creates a surface-wave model inside a merge: every shot (or station)
// gather of the merge is read once, its traces within the offset limit (and
// the polygon) are sorted into supergathers, CMP bins on a square grid or one
// per shot or station, and the model folder "<merge>/SWI/<le_name>" gets the
// supergather files under "gathers", "Description.file" and the lookup
// "shot_seismic_lookup". The model is made in a hidden folder beside it
// (`BuildClaim`) and takes the place of a model of the same name
// only once whole; a run that fails or is killed leaves the old model as it
// was, and what a killed run left goes with the next run in the merge. A
// run that keeps no trace fails, with the traces it read and kept, and makes
// no folder.
// Supergathers are flushed to disk whenever more than `kFlushTraces` traces
// are held; a supergather that cannot be written fails the run.
// Class name "SWI_ModelCreation".
class SWI_ModelCreation : public Job_Base {
public:
    SWI_ModelCreation();
    ~SWI_ModelCreation() override;

    void run() override;
    std::string title() override { return "SWI model creation"; }

    static constexpr const char* kClassName = "SWI_ModelCreation";
    // The options the job reads, with their ranges and defaults.
    static const JobOptions& declaredOptions();
    static constexpr int64_t kFlushTraces = 500000;
    // Bins searched on each side of a trace's own bin.
    static constexpr int32_t kBinReach = 3;

    bool m_cmp = false;
    bool m_2d = false;
    bool m_polygon_limit = false;
    std::shared_ptr<Polygon> m_polygon;
    double m_max_offset = 3500.0;
    double m_bin_spacing = 2000.0;
    double m_bin_radius = 100.0;
    std::vector<std::shared_ptr<SWI_Shot_Gather>> m_supergathers;
    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<DataStore> m_description;
    int32_t m_line_fold = 9;
    // Traces at which the run flushes; a test may lower it.
    int64_t m_flush_traces = kFlushTraces;

private:
    using Key = std::pair<int64_t, int64_t>;
    // The whole extraction; false (with "Result" "Failed") when nothing was
    // written.
    bool extract(const JobRecord& o, bool cmp);
    void assign(const Key& key, double x, double y, bool located, float sampleInterval, int32_t samples,
                double offset, double azimuth, double shotX, double shotY, double shotZ, double stationX,
                double stationY, double stationZ, const std::shared_ptr<class Array_Float_1D>& samplesArray);
    // Writes the supergathers of more than two traces; false (the job
    // failed) when one could not be written.
    bool flush();

    RootPath m_folder;
    RootPath m_gathers;
    std::map<Key, std::shared_ptr<SWI_Shot_Gather>> m_byKey;
    std::map<Key, std::shared_ptr<SWI_Shot_Gather_Info>> m_lookup;
    int64_t m_next_id = 0;
    int64_t m_in_memory = 0;
    int64_t m_found = 0;
};

}  // namespace Tarnwick
