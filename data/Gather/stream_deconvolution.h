#pragma once

#include "data/Gather/stream.h"

#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class PredictiveDeconvolution;
class SpikingDeconvolution;

// Single-channel Wiener deconvolution of the working samples, trace by trace,
// each filter designed from the trace's own autocorrelation. Lengths and lags
// are in samples. Each item owns its operator (reused from trace to trace), so
// one item serves one thread at a time; a clone gets an operator of its own.

// Prediction-error filtering: "m_leFilterLength" (21, 7..300) samples long,
// prediction lag "m_leLag" (6, 1..100). The first lag samples become 0.
class Stream_PredictiveDecon : public StreamItem {
public:
    Stream_PredictiveDecon(const std::shared_ptr<StreamSharedData>& shared,
                           const std::shared_ptr<DataStore>& options);
    ~Stream_PredictiveDecon() override;
    std::shared_ptr<StreamItem> clone() override;
    std::shared_ptr<Gather> process(std::shared_ptr<Gather> gather) override;
    void parameterSummary(std::vector<std::string>& lines) override;

    static constexpr const char* kFilterLength = "m_leFilterLength";
    static constexpr const char* kLag = "m_leLag";

private:
    std::shared_ptr<PredictiveDeconvolution> m_operator;
};

// Spiking deconvolution: "m_leFilterLength" (21, 7..300) samples long; the
// desired spike, and so the output, is scaled by 1 + "m_lePercent" (1,
// 0..100) / 100.
class Stream_SpikingDecon : public StreamItem {
public:
    Stream_SpikingDecon(const std::shared_ptr<StreamSharedData>& shared, const std::shared_ptr<DataStore>& options);
    ~Stream_SpikingDecon() override;
    std::shared_ptr<StreamItem> clone() override;
    std::shared_ptr<Gather> process(std::shared_ptr<Gather> gather) override;
    void parameterSummary(std::vector<std::string>& lines) override;

    static constexpr const char* kFilterLength = "m_leFilterLength";
    static constexpr const char* kPercent = "m_lePercent";

private:
    std::shared_ptr<SpikingDeconvolution> m_operator;
};

}  // namespace Tarnwick
