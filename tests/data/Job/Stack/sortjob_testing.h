#pragma once

// A merge of a few small synthetic datasets for the sort job tests, and the
// run of a job on it with its standard output kept.

#include "data/Job/job_base.h"
#include "data/ProgramLogic/mergebuilder_seismicdataset.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/ProgramLogic/seismicdatasetbuilder.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/data/ProgramLogic/synthetic_line_testing.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Test {

// Two lines of one geometry (12 stations every 10 m from easting 1000):
// three shots 4 stations apart, and two shots 5 apart; shot point 102 is in
// both. 40 samples of 4 ms.
inline std::vector<SyntheticLine> smallLines(int32_t secondSamples = 40)
{
    SyntheticLine a;
    a.stations = 12;
    a.shots = 3;
    a.shotStep = 4;
    a.samples = 40;
    SyntheticLine b = a;
    b.shots = 2;
    b.shotStep = 5;
    b.samples = secondSamples;
    return {a, b};
}

// Each line as a binary dataset "<root>/Datasets/<merge>_<k>" (with `sqlite`
// an SQLite one, "<merge>_<k>.db"), and the merge over all of them; false
// when a builder failed.
inline bool buildMerge(const std::string& root, const std::string& merge, const std::vector<SyntheticLine>& lines,
                       bool sqlite = false)
{
    MergeBuilder_SeismicDataset merging;
    if (!VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(root + "/Datasets"))) return false;
    for (size_t k = 0; k < lines.size(); ++k) {
        const std::string dataset = root + "/Datasets/" + merge + "_" + std::to_string(k) + (sqlite ? ".db" : "");
        SeismicDatasetBuilder builder(sqlite ? Hdr::DatasetMethod_SQLite : Hdr::DatasetMethod_Seismic, VelmoraAppData::root_path_of(dataset), "Shot",
                                      "Meters", true, 25.0);
        builder.Digi = lines[k].sampleInterval;
        builder.MaxTime = lines[k].samples * lines[k].sampleInterval;
        for (int32_t s = 0; s < lines[k].shots; ++s) builder.add_gather(lines[k].shotGather(s));
        if (!builder.finish()) return false;
        (sqlite ? merging.m_sqliteDatasets : merging.m_binaryDatasets).push_back(VelmoraAppData::root_path_of(dataset));
    }
    testing::internal::CaptureStdout();
    const bool built = merging.build(merge, VelmoraAppData::data_root(root), 25.0, "Meters");
    testing::internal::GetCapturedStdout();
    return built && merging.m_merge;
}

// Launches the job on the options with the merge and data root; its
// standard output goes to `printed`.
template <class Job>
std::string runSortJob(Job& job, const std::string& root, const std::string& merge,
                       const std::map<std::string, std::string>& values, std::string* printed = nullptr)
{
    auto options = std::make_shared<DataStore>();
    options->value_set(Hdr::Merge_Name, merge);
    options->value_set(Hdr::VelmoraPath, root);
    for (const auto& [k, v] : values) options->value_set(k, v);
    testing::internal::CaptureStdout();
    job.launch(options);
    const std::string out = testing::internal::GetCapturedStdout();
    if (printed) *printed = out;
    return job.info_get("Result");
}

}  // namespace Tarnwick::Test
