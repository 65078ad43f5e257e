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
// wave DT(shot) + DT(station) + the refractor time, before it the direct
// wave. With whole-unit spacings every offset is a whole number.
//
// An areal survey repeats the line `lines` times, `lineSpacing` apart along
// Northing, with shot lines on every `shotLineEvery`-th station line. The
// refractor time is offset 1000 / v2; with `boundaryX` set, the refractor is
// v2 west of Easting boundaryX and v2East east of it, and the time sums the
// straight path's two parts; with `anisotropyPercent` a, the refractor's
// velocity along a path of azimuth phi is v2 (1 + a / 100 cos 2(phi - fastAzimuth)).

#include "data/DelayTime/branch.h"
#include "data/DelayTime/model_dt.h"
#include "data/Gather/gather.h"
#include "data/ProgramLogic/mergebuilder_seismicdataset.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/ProgramLogic/seismicdatasetbuilder.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick::Test {

// The bytes of every file, in hex, to check afterwards that a job left them
// as they were (tests only: it needs the test support library).
inline std::vector<std::string> filesHex(const std::vector<std::string>& paths)
{
    std::vector<std::string> hex;
    for (const auto& path : paths) {
        const auto bytes = VelmoraFileSystem::instance().buffer_read_file(VelmoraAppData::root_path_of(path));
        hex.push_back(bytesToHex(bytes->data(), bytes->length()));
    }
    return hex;
}

// Refractor 1 as a run left it in the model's tables, against the truth.
struct DelayTimeSolution {
    bool found = false;
    std::vector<double> shotDelays;
    std::vector<double> stationDelays;
    std::vector<double> shotVelocities;
    std::vector<double> stationVelocities;
    // (Easting, Northing) of the station rows.
    std::vector<std::pair<double, double>> stationPositions;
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
    int32_t lines = 1;
    double lineSpacing = 25.0;
    int32_t shotLineEvery = 1;
    double boundaryX = NAN;
    double v2East = 2500.0;
    double anisotropyPercent = 0.0;
    double fastAzimuth = 0.0;

    // Shots and stations of the whole survey; shot s and station r of a line
    // survey are the s-th and the r-th of the line.
    int32_t shotLines() const { return (lines + shotLineEvery - 1) / shotLineEvery; }
    int32_t shotCount() const { return shots * shotLines(); }
    int32_t stationCount() const { return stations * lines; }
    double stationX(int32_t r) const { return (r % stations) * spacing; }
    double stationY(int32_t r) const { return northing + (r / stations) * lineSpacing; }
    double shotX(int32_t s) const { return (s % shots) * shotEvery * spacing; }
    double shotY(int32_t s) const { return northing + (s / shots) * shotLineEvery * lineSpacing; }
    double delayAt(double x) const { return meanDelay + amplitude * std::sin(2.0 * M_PI * x / period); }
    double velocityAt(double x, double /*y*/) const { return std::isnan(boundaryX) || x < boundaryX ? v2 : v2East; }
    int64_t traceCount() const { return static_cast<int64_t>(shotCount()) * stationCount(); }
    double offset(int32_t s, int32_t r) const { return std::hypot(stationX(r) - shotX(s), stationY(r) - shotY(s)); }
    // Milliseconds along the refractor from shot s to station r.
    double refractorTime(int32_t s, int32_t r) const
    {
        const double x0 = shotX(s), x1 = stationX(r);
        const double length = offset(s, r);
        if (anisotropyPercent != 0.0) {
            const double phi = std::atan2(stationY(r) - shotY(s), x1 - x0);
            const double v = v2 * (1.0 + anisotropyPercent * 0.01 * std::cos(2.0 * (phi - fastAzimuth)));
            return length * 1000.0 / v;
        }
        if (std::isnan(boundaryX) || x0 == x1) return length * 1000.0 / velocityAt(x0, 0.0);
        // The part of the path west of the boundary.
        const double west = std::clamp((boundaryX - std::min(x0, x1)) / std::fabs(x1 - x0), 0.0, 1.0);
        return length * 1000.0 * (west / v2 + (1.0 - west) / v2East);
    }
    // The first break of shot s at station r.
    double pick(int32_t s, int32_t r) const
    {
        const double head = delayAt(shotX(s)) + delayAt(stationX(r)) + refractorTime(s, r);
        return std::min(head, offset(s, r) * 1000.0 / v1);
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
        for (int32_t r = 0; r < stationCount(); ++r) {
            auto t = g->getTrace(r, true);
            t->setHeader(shotLine, 1);
            t->setHeader(shotPoint, 100 + s);
            t->setHeader(shotIndex, 1);
            t->setHeader(shotE, shotX(s));
            t->setHeader(shotN, shotY(s));
            t->setHeader(shotZ, 100.0);
            t->setHeader(stLine, 2);
            t->setHeader(stPoint, 100 + r);
            t->setHeader(stIndex, 1);
            t->setHeader(stE, stationX(r));
            t->setHeader(stN, stationY(r));
            t->setHeader(stZ, 100.0);
            t->setHeader(pickSlot, static_cast<float>(pick(s, r)));
        }
        return g;
    }

    std::shared_ptr<Branch> branch() const
    {
        auto b = std::make_shared<Branch>();
        const double middleY = 0.5 * (stationY(0) + stationY(stationCount() - 1));
        auto l = std::make_shared<BranchLocation>(0.5 * stationX(stations - 1), middleY);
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
        for (int32_t s = 0; s < shotCount(); ++s)
            for (int32_t r = 0; r < stationCount(); ++r) {
                const double x = offset(s, r);
                if (x >= minOffset && x <= maxOffset && pick(s, r) > 5.0) ++n;
            }
        return n;
    }

    DelayTimeSolution solution(const std::string& root) const
    {
        DelayTimeSolution out;
        Program_Merge opened(merge, VelmoraAppData::data_root(root), false, -9999);
        const auto solved = opened.delayTime_get(model, true);
        if (!solved) return out;
        const auto side = [&](const std::shared_ptr<Table>& t, std::vector<double>& delays,
                              std::vector<double>& velocities, double& rms,
                              std::vector<std::pair<double, double>>* positions) {
            const int32_t cd = t ? t->column_index("DelayTime_1", -1) : -1;
            const int32_t cv = t ? t->column_index("Velocity_1", -1) : -1;
            const int32_t ce = t ? t->column_index(Hdr::Easting, -1) : -1;
            const int32_t cn = t ? t->column_index(Hdr::Northing, -1) : -1;
            if (cd < 0 || cv < 0 || ce < 0 || cn < 0) return false;
            double sum = 0.0;
            for (int64_t r = 0; r < t->row_count(); ++r) {
                const auto u = static_cast<uint64_t>(r);
                delays.push_back(t->getDouble(u, cd));
                velocities.push_back(t->getDouble(u, cv));
                const double x = t->getDouble(u, ce);
                const double y = t->getDouble(u, cn);
                if (positions) positions->emplace_back(x, y);
                const double d = delays.back() - delayAt(x);
                sum += d * d;
                const double truth = velocityAt(x, y);
                out.velocityError = std::max(out.velocityError, std::fabs(velocities.back() - truth) / truth);
            }
            rms = std::sqrt(sum / static_cast<double>(std::max<int64_t>(1, t->row_count())));
            return true;
        };
        out.found = side(solved->table_shot(), out.shotDelays, out.shotVelocities, out.shotDelayRms, nullptr) &&
                    side(solved->table_station(), out.stationDelays, out.stationVelocities, out.stationDelayRms,
                         &out.stationPositions);
        return out;
    }

    // The whole survey below the data root, made as an import makes it: the
    // shot gathers become a picks-only dataset, the dataset a new merge, and
    // the merge gets a delay-time model with one refractor.
    // The record of a delay-time job on this survey in `root`, with `extra`.
    std::shared_ptr<DataStore> jobRecord(const std::string& className, const std::string& root,
                                         const std::map<std::string, std::string>& extra = {}) const
    {
        auto o = std::make_shared<DataStore>();
        o->value_set(JobInfo::ClassName, className);
        o->value_set(Hdr::Merge_Name, merge);
        o->value_set(Hdr::VelmoraPath, root);
        o->value_set(Hdr::ModelName_DelayTime, model);
        o->value_set(Hdr::DTA_Analysis, Hdr::DTA_Analysis_Sequence);
        for (const auto& [k, v] : extra) o->value_set(k, v);
        return o;
    }
    void build(const std::string& root) const
    {
        const std::string data = root + "/Datasets/" + dataset;
        {
            SeismicDatasetBuilder builder(Hdr::DatasetMethod_KRV, VelmoraAppData::root_path_of(data), Hdr::Shot, "Meters", false, 25.0);
            for (int32_t s = 0; s < shotCount(); ++s) builder.add_gather(shotGather(s));
            if (!builder.finish()) throw std::runtime_error("the survey's dataset was not built");
        }
        MergeBuilder_SeismicDataset merging;
        merging.m_binaryDatasets = {VelmoraAppData::root_path_of(data)};
        if (!merging.build(merge, VelmoraAppData::data_root(root), spacing, "Meters")) throw std::runtime_error("the survey's merge was not built");
        Program_Merge& merged = *merging.m_merge;
        VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(modelFolder(root))));
        Model_DT created(VelmoraAppData::root_path_of(modelFolder(root)), model, merged.shot_table(), merged.station_table(), merged.model_grid());
        created.branch_set(branch());
        VELMORA_SETUP(created.save());
    }
};

// A survey built in a data root of its own, and a delay-time job's options
// over it (the class name that of the ungridded job unless given).
class SurveyRoot {
public:
    explicit SurveyRoot(const DelayTimeSurvey& survey = DelayTimeSurvey()) : m_survey(survey)
    {
        m_survey.build(root());
    }
    std::string root() const { return m_dir.path().toStdString(); }
    const DelayTimeSurvey& survey() const { return m_survey; }

    std::shared_ptr<DataStore> options(const std::map<std::string, std::string>& extra = {},
                                       const std::string& className = "DelayTimeJob_BigData") const
    {
        return m_survey.jobRecord(className, root(), extra);
    }
    // The model as the job left it on disk.
    std::shared_ptr<Model_DT> model() const
    {
        Program_Merge merge(m_survey.merge, VelmoraAppData::data_root(root()), false, -9999);
        return merge.delayTime_get(m_survey.model, true);
    }
    std::shared_ptr<DataStore> description() const
    {
        return VelmoraFileSystem::instance().dataStore_read(
            VelmoraAppData::root_path_of(m_survey.modelFolder(root()) + "/Description.file"));
    }

private:
    QTemporaryDir m_dir;
    DelayTimeSurvey m_survey;
};

// Saves the delay-time model `name` of the merge in `root`, on the merge's
// tables and grid, with the windows of a survey whose refractor takes
// every offset; false when it could not be made.
inline bool everyOffsetModelSaved(const std::string& root, const std::string& mergeName, const std::string& name)
{
    testing::internal::CaptureStdout();
    Program_Merge merge(mergeName, VelmoraAppData::data_root(root), false, -9999);
    const RootPath folder = merge.path_DelayTime().child(name);
    const bool made = VelmoraFileSystem::instance().dir_create(folder);
    Model_DT model(folder, name, merge.shot_table(), merge.station_table(), merge.model_grid());
    DelayTimeSurvey windows;
    windows.minOffset = 0.0;
    model.branch_set(windows.branch());
    const bool saved = model.save();
    testing::internal::GetCapturedStdout();
    return made && saved;
}

}  // namespace Tarnwick::Test
