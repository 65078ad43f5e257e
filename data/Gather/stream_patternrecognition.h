#pragma once

#include "data/Gather/stream.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class Array_Float_1D;
class DominantFrequency_V2;
class LinearArrayInterpolator1D;
class Trace;

// The window of one trace index that the pattern recognition works on: its
// named working arrays (created zero-filled at the sample count on first
// use, so that a trace holds only those its options use).
class Stream_PatternRecognition_Trace {
public:
    Stream_PatternRecognition_Trace();
    ~Stream_PatternRecognition_Trace();

    std::shared_ptr<Array_Float_1D> array(const std::string& name);
    // "WorkArray" (and its copy "InputArray") from the trace's working
    // samples at t0, t0 + dt, ...; a new sample count drops every array and
    // grid. The taper ramps 25 samples in from each end and writes nothing
    // outside the window.
    void load(const std::shared_ptr<Trace>& trace, int32_t n, double dt, double t0, bool taper);
    // Correlation coefficient of this "WorkArray" around i with the other's
    // around j over +-h samples (pairs inside both windows); 0 without pairs.
    float correlation(int32_t i, Stream_PatternRecognition_Trace& other, int32_t j, int32_t h);
    // The trace's working samples from the named array; 0 at and outside the
    // window ends. An array of fewer than 4 samples gives zeros (`reported`
    // is set after the first such report).
    void writeTrace(const std::shared_ptr<Trace>& trace, const std::string& name, bool& reported);

    double m_sampleInterval = 1.0;
    double m_windowStart = 0.0;
    int32_t m_sampleCount = 10;
    std::map<std::string, std::shared_ptr<Array_Float_1D>> m_arrays;
    std::shared_ptr<LinearArrayInterpolator1D> m_interpolator;
};

// Enhances events coherent across neighbouring traces of a moved-out gather:
// cuts the window "m_leTimeWindowMin" .. "m_leTimeWindowMax", optionally
// despikes it, runs the slope scan or the correlation-weighted stack and
// writes the chosen array ("m_cmbOutput") back into the working samples.
class Stream_PatternRecognition_v1 : public StreamItem {
public:
    Stream_PatternRecognition_v1(const std::shared_ptr<StreamSharedData>& shared,
                                 const std::shared_ptr<DataStore>& options);
    ~Stream_PatternRecognition_v1() override;
    std::shared_ptr<StreamItem> clone() override;
    std::shared_ptr<Gather> process(std::shared_ptr<Gather> gather) override;

    // Passes over the workspaces of the current gather.
    void smoothAndNormalise();
    void slopeScan();
    void correlationWeightedStack();

    double m_sampleInterval = 1.0;
    double m_windowStart = -300.0;
    double m_windowEnd = 300.0;
    int32_t m_windowSamples = 601;
    bool m_taper = true;
    std::shared_ptr<Gather> m_gather;
    std::vector<std::shared_ptr<Stream_PatternRecognition_Trace>> m_workspaces;
    std::shared_ptr<DominantFrequency_V2> m_estimator;
    // One report per item for windows too short to write, and for gathers
    // whose window over all traces holds more than
    // Interpolator_Geometry::kMaxCells cells (left unchanged).
    bool m_shortWindowReported = false;
    bool m_largeWindowReported = false;

private:
    int32_t traceCount() const;
};

}  // namespace Tarnwick
