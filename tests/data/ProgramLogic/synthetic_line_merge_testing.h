#pragma once

// The synthetic line (synthetic_line_testing.h) as a binary seismic dataset
// "<root>/Datasets/<name>" of bin size `binSize` (with `sqlite` an SQLite
// one, "<root>/Datasets/Sqlite/<name>.db"), and a merge of the same name over
// it with model grid nodes `gridSpacing` apart, made by the real dataset and
// merge builders. False when a builder failed; the merge is closed again.

#include "data/ProgramLogic/dataset_builder.h"
#include "data/ProgramLogic/mergebuilder_seismicdataset.h"
#include "data/ProgramLogic/seismicdatasetbuilder.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/data/ProgramLogic/synthetic_line_testing.h"

#include <string>

namespace Tarnwick::Test {

inline std::string syntheticLineSqlitePath(const std::string& root, const std::string& name)
{
    return root + "/Datasets/Sqlite/" + name + ".db";
}

inline bool buildSyntheticLineMerge(const std::string& root, const std::string& name, const SyntheticLine& line,
                                    double binSize, double gridSpacing, bool sqlite = false)
{
    MergeBuilder_SeismicDataset merging;
    if (sqlite) {
        // As the SEG-Y import writes an SQLite dataset: trace rows, gather
        // blobs, geometry, coverage and information.
        if (!VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(root + "/Datasets/Sqlite")))
            return false;
        Dataset_Builder_SQLite builder(0, 0, binSize, VelmoraAppData::root_path_of(syntheticLineSqlitePath(root, name)),
                                       "Shot", "Meters", true, gridSpacing);
        builder.m_outputSampleInterval = line.sampleInterval;
        builder.m_outputLength = line.samples * line.sampleInterval;
        for (int32_t k = 0; k < line.shots; ++k) builder.geometry_from_gathers(line.shotGather(k));
        builder.finish_information();
        auto handed = std::make_shared<MergeBuilder_SeismicDataset>();
        builder.finish(handed);
        if (!builder.usable() || handed->m_sqliteDatasets.size() != 1) return false;
        merging.m_sqliteDatasets = handed->m_sqliteDatasets;
        if (!merging.build(name, VelmoraAppData::data_root(root), gridSpacing, "Meters") || !merging.m_merge) return false;
        // Its merge holds it: the build's lock goes.
        builder.merged();
        return true;
    }
    {
        const std::string dataset = root + "/Datasets/" + name;
        SeismicDatasetBuilder builder(Hdr::DatasetMethod_Seismic, VelmoraAppData::root_path_of(dataset), "Shot", "Meters", true, binSize);
        builder.Digi = line.sampleInterval;
        builder.MaxTime = line.samples * line.sampleInterval;
        for (int32_t k = 0; k < line.shots; ++k) builder.add_gather(line.shotGather(k));
        if (!builder.finish()) return false;
        merging.m_binaryDatasets = {VelmoraAppData::root_path_of(dataset)};
    }
    return merging.build(name, VelmoraAppData::data_root(root), gridSpacing, "Meters") && merging.m_merge;
}

}  // namespace Tarnwick::Test
