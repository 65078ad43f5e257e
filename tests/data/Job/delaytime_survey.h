#pragma once

// A synthetic 2-D refraction survey with a known two-layer model, built into
// a merge with the program's own builders: a picks-only dataset from its shot
// gathers, a merge over the dataset, and a delay-time model with one
// refractor in "DelayTime".
//
// Stations lie every `spacing` along Easting at a constant Northing; a shot
// stands on every `shotEvery`-th station and records every station. The
// weathering layer (v1) lies over a refractor (v2); the delay time at
// Easting x is mean + amplitude sin(2 pi x / period), the same for a shot and
// a station there. First breaks are exact: beyond the crossover the head
// wave DT(shot) + DT(station) + offset 1000 / v2, before it the direct wave.
// With whole-unit spacings every offset is a whole number.

#include "data/DelayTime/branch.h"
#include "data/DelayTime/model_dt.h"
#include "data/Gather/gather.h"
#include "data/ProgramLogic/mergebuilder_seismicdataset.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/ProgramLogic/seismicdatasetbuilder.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tarnwick::Test {

// Refractor 1 as a run left it in the model's tables, against the truth.
struct DelayTimeSolution {
    bool found = false;
    std::vector<double> shotDelays;
    std::vector<double> stationDelays;
    std::vector<double> shotVelocities;
    std::vector<double> stationVelocities;
    double shotDelayRms = 0.0;
    double stationDelayRms = 0.0;
    // The largest departure of a shot or station velocity from the truth, as
    // a fraction of it.
    double velocityError = 0.0;
};

struct DelayTimeSurvey {
    int32_t shots = 20;
    int32_t stations = 100;
    int32_t shotEvery = 5;
    double spacing = 25.0;
    double northing = 5000.0;
    double v1 = 600.0;
    double v2 = 2500.0;
    double meanDelay = 16.0;
    double amplitude = 4.0;
    double period = 1250.0;
    // The refractor's offset window of the branch set; no offset lies on its
    // ends (the window is interpolated at each midpoint, in floats).
    double minOffset = 90.0;
    double maxOffset = 100000.0;
    std::string merge = "Survey";
    std::string model = "dt";
    std::string dataset = "SurveyData";

    double stationX(int32_t r) const { return r * spacing; }
    double shotX(int32_t s) const { return s * shotEvery * spacing; }
    double delayAt(double x) const { return meanDelay + amplitude * std::sin(2.0 * M_PI * x / period); }
    int64_t traceCount() const { return static_cast<int64_t>(shots) * stations; }
    // The first break of shot s at station r.
    double pick(int32_t s, int32_t r) const
    {
        const double offset = std::fabs(stationX(r) - shotX(s));
        const double head = delayAt(shotX(s)) + delayAt(stationX(r)) + offset * 1000.0 / v2;
        return std::min(head, offset * 1000.0 / v1);
    }

    std::string mergeFolder(const std::string& root) const { return root + "/Merges/" + merge; }
    std::string modelFolder(const std::string& root) const { return mergeFolder(root) + "/DelayTime/" + model; }

    // The gather of shot s: one header-only trace per station with its
    // geometry and first break, as an import hands it to the dataset builder.
    std::shared_ptr<Gather> shotGather(int32_t s) const
    {
        auto g = std::make_shared<Gather>();
        const auto slot = [&](const char* table, const char* column, int32_t type) {
            return g->headerIndexAdd(table, column, type);
        };
        const int32_t shotLine = slot(Hdr::Shot, Hdr::LineNumber, 1), shotPoint = slot(Hdr::Shot, Hdr::PointNumber, 1);
        const int32_t shotIndex = slot(Hdr::Shot, Hdr::PointIndex, 1), shotE = slot(Hdr::Shot, Hdr::Easting, 6);
        const int32_t shotN = slot(Hdr::Shot, Hdr::Northing, 6), shotZ = slot(Hdr::Shot, Hdr::Elevation, 6);
        const int32_t stLine = slot(Hdr::Station, Hdr::LineNumber, 1), stPoint = slot(Hdr::Station, Hdr::PointNumber, 1);
        const int32_t stIndex = slot(Hdr::Station, Hdr::PointIndex, 1), stE = slot(Hdr::Station, Hdr::Easting, 6);
        const int32_t stN = slot(Hdr::Station, Hdr::Northing, 6), stZ = slot(Hdr::Station, Hdr::Elevation, 6);
        const int32_t pickSlot = slot(Hdr::Trace, Hdr::Pick_User, 6);
        for (int32_t r = 0; r < stations; ++r) {
            auto t = g->getTrace(r, true);
            t->setHeader(shotLine, 1);
            t->setHeader(shotPoint, 100 + s);
            t->setHeader(shotIndex, 1);
            t->setHeader(shotE, shotX(s));
            t->setHeader(shotN, northing);
            t->setHeader(shotZ, 100.0);
            t->setHeader(stLine, 2);
            t->setHeader(stPoint, 100 + r);
            t->setHeader(stIndex, 1);
            t->setHeader(stE, stationX(r));
            t->setHeader(stN, northing);
            t->setHeader(stZ, 100.0);
            t->setHeader(pickSlot, static_cast<float>(pick(s, r)));
        }
        return g;
    }

    std::shared_ptr<Branch> branch() const
    {
        auto b = std::make_shared<Branch>();
        auto l = std::make_shared<BranchLocation>(0.5 * stationX(stations - 1), northing);
        l->m_flags->set(1, true);
        l->m_minOffset->set(1, static_cast<float>(minOffset));
        l->m_maxOffset->set(1, static_cast<float>(maxOffset));
        l->m_velocity->set(1, 2000.0f);
        l->m_delayTime->set(1, 10.0f);
        b->m_list.push_back(l);
        return b;
    }

    // The first breaks that fall into the refractor's window (the picks the
    // job gets).
    int64_t refractedPickCount() const
    {
        int64_t n = 0;
        for (int32_t s = 0; s < shots; ++s)
            for (int32_t r = 0; r < stations; ++r) {
                const double offset = std::fabs(stationX(r) - shotX(s));
                if (offset >= minOffset && offset <= maxOffset && pick(s, r) > 5.0) ++n;
            }
        return n;
    }

    DelayTimeSolution solution(const std::string& root) const
    {
        DelayTimeSolution out;
        Program_Merge opened(merge, root, false, -9999);
        const auto solved = opened.delayTime_get(model, true);
        if (!solved) return out;
        const auto side = [&](const std::shared_ptr<Table>& t, std::vector<double>& delays,
                              std::vector<double>& velocities, double& rms) {
            const int32_t cd = t ? t->column_index("DelayTime_1", -1) : -1;
            const int32_t cv = t ? t->column_index("Velocity_1", -1) : -1;
            const int32_t ce = t ? t->column_index(Hdr::Easting, -1) : -1;
            if (cd < 0 || cv < 0 || ce < 0) return false;
            double sum = 0.0;
            for (int64_t r = 0; r < t->row_count(); ++r) {
                const auto u = static_cast<uint64_t>(r);
                delays.push_back(t->getDouble(u, cd));
                velocities.push_back(t->getDouble(u, cv));
                const double d = delays.back() - delayAt(t->getDouble(u, ce));
                sum += d * d;
                out.velocityError = std::max(out.velocityError, std::fabs(velocities.back() - v2) / v2);
            }
            rms = std::sqrt(sum / static_cast<double>(std::max<int64_t>(1, t->row_count())));
            return true;
        };
        out.found = side(solved->table_shot(), out.shotDelays, out.shotVelocities, out.shotDelayRms) &&
                    side(solved->table_station(), out.stationDelays, out.stationVelocities, out.stationDelayRms);
        return out;
    }

    // The whole survey below the data root, made as an import makes it: the
    // shot gathers become a picks-only dataset, the dataset a new merge, and
    // the merge gets a delay-time model with one refractor.
    void build(const std::string& root) const
    {
        const std::string data = root + "/Datasets/" + dataset;
        {
            SeismicDatasetBuilder builder(Hdr::DatasetMethod_KRV, data, Hdr::Shot, "Meters", false, 25.0);
            for (int32_t s = 0; s < shots; ++s) builder.add_gather(shotGather(s));
            if (!builder.finish()) throw std::runtime_error("the survey's dataset was not built");
        }
        MergeBuilder_SeismicDataset merging;
        merging.m_binaryDatasets = {data};
        if (!merging.build(merge, root, spacing, "Meters")) throw std::runtime_error("the survey's merge was not built");
        Program_Merge& merged = *merging.m_merge;
        VelmoraFileSystem::instance().dir_create(modelFolder(root));
        Model_DT created(modelFolder(root), model, merged.shot_table(), merged.station_table(), merged.model_grid());
        created.branch_set(branch());
        created.save();
    }
};

}  // namespace Tarnwick::Test
