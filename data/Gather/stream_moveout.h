#pragma once

#include "data/Gather/stream.h"

#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

// Removes a linear moveout: every trace is shifted by -distance * 1000 /
// "Velocity" ms ("Offset", or "Distance" with "m_chkUseDistance" when the
// gather has it); with "m_chkZeroMean" the gather keeps its mean moveout.
// Writes ("Trace", "Velocity"), "Trend_Velocity" and "Trend_Time"; moveout
// kind 0.
class Stream_LMO : public StreamItem {
public:
    Stream_LMO(const std::shared_ptr<StreamSharedData>& shared, const std::shared_ptr<DataStore>& options);
    std::shared_ptr<StreamItem> clone() override;
    std::shared_ptr<Gather> process(std::shared_ptr<Gather> gather) override;
    // "Velocity <clamped velocity as %f>".
    void parameterSummary(std::vector<std::string>& lines) override;
};

// Removes the first-arrival times of the merge's VNS model "ModelName_VNS":
// the model's shot and station columns (geometry excepted) are copied into
// the gather, the predicted time goes to ("Trace", "VNS_Tomo_Prediction")
// and the ray depth to ("Trace", "MaxDepth"), and every predicted trace is
// shifted by minus its time; moveout kind 5. A parallel flow works on a
// private copy of the model.
class Stream_MoveoutVNS : public StreamItem {
public:
    Stream_MoveoutVNS(const std::shared_ptr<StreamSharedData>& shared, const std::shared_ptr<DataStore>& options);
    ~Stream_MoveoutVNS() override;
    std::shared_ptr<TomoVNS> vnsModel() override;
    std::shared_ptr<StreamItem> clone() override;
    std::shared_ptr<Gather> process(std::shared_ptr<Gather> gather) override;
    // The held model's prediction timings, one line.
    void print_junk() override;

    std::shared_ptr<TomoVNS> m_model;
    // The name the model was loaded under.
    std::string m_modelName;
};

// A new gather: a deep copy whose traces are resampled, with their time
// shifts, onto "m_leSamples" samples from "m_leTime" at "m_leDigi" ms;
// the former start time + shift goes to ("Trace", "TimeWindow_TimeShift").
class Stream_TimeWindow : public StreamItem {
public:
    Stream_TimeWindow(const std::shared_ptr<StreamSharedData>& shared, const std::shared_ptr<DataStore>& options);
    std::shared_ptr<StreamItem> clone() override;
    std::shared_ptr<Gather> process(std::shared_ptr<Gather> gather) override;
};

// Copies the columns of a model's shot or station table into the gather's
// headers of that table by the table's ID column; with `skipGeometry` the
// geometry columns keep the gather's own values.
void stream_copy_model_table(const std::shared_ptr<Gather>& gather, const std::shared_ptr<Table>& table,
                             bool skipGeometry);

}  // namespace Tarnwick
