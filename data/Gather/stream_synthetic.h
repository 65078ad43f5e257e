#pragma once

#include "data/Gather/stream.h"

#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class Array_Double_1D;
class StreamGeometryTables;
class SyntheticTrainingGenerator;

// Replaces the samples by one Ricker wavelet at the first break of a
// weathering layer over three refractors (written to ("Trace",
// "Pick_User"); traces sorted by offset) plus white noise growing with
// offset. The noise comes from a table drawn once per item and restarts
// with every gather, so gathers of equal size get equal noise.
class Stream_Synthetic : public StreamItem {
public:
    Stream_Synthetic(const std::shared_ptr<StreamSharedData>& shared, const std::shared_ptr<DataStore>& options);
    ~Stream_Synthetic() override;
    std::shared_ptr<StreamItem> clone() override;
    std::shared_ptr<Gather> process(std::shared_ptr<Gather> gather) override;
    // "Name: <Pick_Name>" and "Value: <Value as %f>".
    void parameterSummary(std::vector<std::string>& lines) override;

    // The noise table, made by the first `process`: the stream editor's
    // registry builds every item, and a table per registry would cost its
    // construction most of its time.
    void makeNoise();

    static constexpr int64_t kNoiseCount = 1000000;
    std::shared_ptr<Array_Double_1D> m_noise;
};

// Replaces the samples by up to ten hyperbolic Ricker events plus uniform
// noise, the events moved by the shot and station statics of a table column
// ("Type", "Model", "Column" as Stream_ApplyGeometry reads them). Without a
// merge no statics are applied.
class Stream_Synthetic_NMO : public StreamItem {
public:
    Stream_Synthetic_NMO(const std::shared_ptr<StreamSharedData>& shared, const std::shared_ptr<DataStore>& options);
    ~Stream_Synthetic_NMO() override;
    std::shared_ptr<StreamItem> clone() override;
    std::shared_ptr<Gather> process(std::shared_ptr<Gather> gather) override;
    void parameterSummary(std::vector<std::string>& lines) override;

    std::shared_ptr<StreamGeometryTables> m_tables;
};

// The generator's copy of the gather: 300-sample, 4 ms training traces with
// their first breaks in ("Trace", "Pick_User").
class Stream_SyntheticTrainingData : public StreamItem {
public:
    Stream_SyntheticTrainingData(const std::shared_ptr<StreamSharedData>& shared,
                                 const std::shared_ptr<DataStore>& options);
    ~Stream_SyntheticTrainingData() override;
    std::shared_ptr<StreamItem> clone() override;
    std::shared_ptr<Gather> process(std::shared_ptr<Gather> gather) override;

    std::shared_ptr<SyntheticTrainingGenerator> m_generator;
};

}  // namespace Tarnwick
