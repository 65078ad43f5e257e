#pragma once

// The synthetic line (synthetic_line_testing.h) as a binary seismic dataset
// "<root>/Datasets/<name>" of bin size `binSize`, and a merge of the same
// name over it with model grid nodes `gridSpacing` apart, made by the real
// dataset and merge builders. False when a builder failed; the merge is
// closed again.

#include "data/ProgramLogic/mergebuilder_seismicdataset.h"
#include "data/ProgramLogic/seismicdatasetbuilder.h"
#include "data/Shared/hdr.h"
#include "tests/data/ProgramLogic/synthetic_line_testing.h"

#include <string>

namespace Tarnwick::Test {

inline bool buildSyntheticLineMerge(const std::string& root, const std::string& name, const SyntheticLine& line,
                                    double binSize, double gridSpacing)
{
    const std::string dataset = root + "/Datasets/" + name;
    {
        SeismicDatasetBuilder builder(Hdr::DatasetMethod_Seismic, dataset, "Shot", "Meters", true, binSize);
        builder.Digi = line.sampleInterval;
        builder.MaxTime = line.samples * line.sampleInterval;
        for (int32_t k = 0; k < line.shots; ++k) builder.add_gather(line.shotGather(k));
        if (!builder.finish()) return false;
    }
    MergeBuilder_SeismicDataset merging;
    merging.m_binaryDatasets = {dataset};
    return merging.build(name, root, gridSpacing, "Meters") && merging.m_merge;
}

}  // namespace Tarnwick::Test
