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

// Removes the first breaks the merge's delay-time model "ModelName_DelayTime"
// predicts into ("Trace", "PredictedDelayTime"); with "m_chkRemoveTraces"
// the traces of no branch (("Trace", "Branch") outside 0.5 .. 50) are
// removed first. Moveout kind 4.
class Stream_MoveoutDelayTime : public StreamItem {
public:
    Stream_MoveoutDelayTime(const std::shared_ptr<StreamSharedData>& shared,
                            const std::shared_ptr<DataStore>& options);
    ~Stream_MoveoutDelayTime() override;
    std::shared_ptr<Model_DT> dtModel() override;
    std::shared_ptr<StreamItem> clone() override;
    std::shared_ptr<Gather> process(std::shared_ptr<Gather> gather) override;

    std::shared_ptr<Model_DT> m_model;
    std::string m_modelName;
};

// Applies the ("Trace", "PredictedDelayTime") an earlier step wrote, after
// copying the delay-time model's tables; moveout kind 3. Built by its editor
// panel only.
class Stream_MoveoutDelayTime_Branch : public StreamItem {
public:
    Stream_MoveoutDelayTime_Branch(const std::shared_ptr<StreamSharedData>& shared,
                                   const std::shared_ptr<DataStore>& options);
    ~Stream_MoveoutDelayTime_Branch() override;
    std::shared_ptr<Model_DT> dtModel() override;
    std::shared_ptr<StreamItem> clone() override;
    std::shared_ptr<Gather> process(std::shared_ptr<Gather> gather) override;

    std::shared_ptr<Model_DT> m_model;
    std::string m_modelName;
};

// Removes the travel times of the merge's AANS model "ModelName_AANS"
// (("Trace", "AANS_Tomo_Prediction"), ray depth in "MaxDepth"); moveout
// kind 6. A parallel flow works on a private copy, on one thread.
class Stream_MoveoutAANS : public StreamItem {
public:
    Stream_MoveoutAANS(const std::shared_ptr<StreamSharedData>& shared, const std::shared_ptr<DataStore>& options);
    ~Stream_MoveoutAANS() override;
    std::shared_ptr<AANS_Model> aansModel() override;
    std::shared_ptr<StreamItem> clone() override;
    std::shared_ptr<Gather> process(std::shared_ptr<Gather> gather) override;

    std::shared_ptr<AANS_Model> m_model;
    std::string m_modelName;
};

// Removes a moveout whose velocity is estimated per trace from the "Pick"
// picks of the neighbouring shot (station) gathers of the merge, weighted
// by the distance of their shot and station positions and by their misfit;
// the velocity goes to ("Trace", "MoveoutVel"). Moveout kind 7. The
// neighbour picks are fetched again only when the gather's plane or ID, the
// pick column or "MaxOffset" changes.
class Stream_MoveoutNeighborPicks : public StreamItem {
public:
    Stream_MoveoutNeighborPicks(const std::shared_ptr<StreamSharedData>& shared,
                                const std::shared_ptr<DataStore>& options);
    ~Stream_MoveoutNeighborPicks() override;
    std::shared_ptr<StreamItem> clone() override;
    std::shared_ptr<Gather> process(std::shared_ptr<Gather> gather) override;

    int32_t m_weightMode = 2;
    std::shared_ptr<Gather> m_neighbours;
    double m_cachedDistance = -9999.0;
    std::string m_cachedPick;
    int64_t m_cachedID = -9999;
    std::string m_cachedPlane;
    bool m_cacheValid = false;
    // One entry per usable neighbour trace.
    std::vector<double> m_velocity;
    std::vector<double> m_pick;
    std::vector<double> m_offset;
    std::vector<double> m_shotX;
    std::vector<double> m_shotY;
    std::vector<double> m_stationX;
    std::vector<double> m_stationY;
};

// Removes the moveout trend (the project's, else the merge's, else the one
// the context holds) after a bulk shift "m_leBulk": trend time and velocity
// at the CMP, shot and station as chosen; moveout kind 1. With
// "m_chkCreateWindowedGather" the trend cuts a window instead (no kind).
class Stream_MoveoutTrend : public StreamItem {
public:
    Stream_MoveoutTrend(const std::shared_ptr<StreamSharedData>& shared, const std::shared_ptr<DataStore>& options);
    std::shared_ptr<StreamItem> clone() override;
    std::shared_ptr<Gather> process(std::shared_ptr<Gather> gather) override;
    // "Use CDP location", "Use Shot location", "Use Station location" as set.
    void parameterSummary(std::vector<std::string>& lines) override;
};

// Removes the merge's azimuthal moveout trend (reloaded first outside
// parallel flows) after a bulk shift "m_leBulk" larger than 0.2 ms;
// moveout kind 2.
class Stream_MoveoutTrend_Azimuth : public StreamItem {
public:
    Stream_MoveoutTrend_Azimuth(const std::shared_ptr<StreamSharedData>& shared,
                                const std::shared_ptr<DataStore>& options);
    std::shared_ptr<StreamItem> clone() override;
    std::shared_ptr<Gather> process(std::shared_ptr<Gather> gather) override;
    void parameterSummary(std::vector<std::string>& lines) override;
};

// Copies the columns of a model's shot or station table into the gather's
// headers of that table by the table's ID column; with `skipGeometry` the
// geometry columns keep the gather's own values.
void stream_copy_model_table(const std::shared_ptr<Gather>& gather, const std::shared_ptr<Table>& table,
                             bool skipGeometry);

}  // namespace Tarnwick
