#pragma once

// A synthetic 2-D refraction survey with a known two-layer model, built into
// a merge as the program keeps one: a binary dataset folder (trace table with
// first breaks, shot and station tables), a geometry merge over the same
// points, the dataset's connection record in "DatasetConnections", and a
// delay-time model with one refractor in "DelayTime".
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
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/diskarray.h"
#include "data/Shared/disktable_base.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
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

    // Point tables of the merge (IDs from 1000 and 2000) and of the dataset
    // (IDs from 10 and 20000), joined by line, point and point index.
    std::shared_ptr<Table> points(const char* name, bool merged) const
    {
        const bool shot = std::string(name) == Hdr::Shot;
        const int32_t count = shot ? shots : stations;
        auto t = std::make_shared<Table>(name, count);
        const int32_t id = t->column_add(t->id_column_name(), ColumnType::Int32);
        const int32_t line = t->column_add(Hdr::LineNumber, ColumnType::Int32);
        const int32_t point = t->column_add(Hdr::PointNumber, ColumnType::Int32);
        const int32_t index = t->column_add(Hdr::PointIndex, ColumnType::Int32);
        const int32_t e = t->column_add(Hdr::Easting, ColumnType::Double);
        const int32_t n = t->column_add(Hdr::Northing, ColumnType::Double);
        const int32_t z = t->column_add(Hdr::Elevation, ColumnType::Double);
        const int32_t k = t->column_add(Hdr::Killed, ColumnType::Int32);
        for (int32_t r = 0; r < count; ++r) {
            const auto u = static_cast<uint64_t>(r);
            t->putInt32(u, id, (merged ? (shot ? 1000 : 2000) : (shot ? 10 : 20000)) + r);
            t->putInt32(u, line, shot ? 1 : 2);
            t->putInt32(u, point, 100 + r);
            t->putInt32(u, index, 1);
            t->putDouble(u, e, shot ? shotX(r) : stationX(r));
            t->putDouble(u, n, northing);
            t->putDouble(u, z, 100.0);
            t->putInt32(u, k, 0);
        }
        t->prepMapIDForLookup();
        return t;
    }

    void writeDataset(const std::string& folder) const
    {
        VelmoraFileSystem& fs = VelmoraFileSystem::instance();
        fs.dir_create(folder);
        {
            DiskArray_Table t(folder + "/DiskTable");
            t.column_add(Hdr::ShotID, DiskType::Int32);
            t.column_add(Hdr::StationID, DiskType::Int32);
            t.column_add(Hdr::Pick_User, DiskType::Float);
            // A shot at a time keeps the memory small for large surveys.
            for (int32_t s = 0; s < shots; ++s) {
                auto rows = std::make_shared<Table>(Hdr::Trace, stations);
                const int32_t cs = rows->column_add(Hdr::ShotID, ColumnType::Int32);
                const int32_t cr = rows->column_add(Hdr::StationID, ColumnType::Int32);
                const int32_t cp = rows->column_add(Hdr::Pick_User, ColumnType::Float);
                for (int32_t r = 0; r < stations; ++r) {
                    const auto u = static_cast<uint64_t>(r);
                    rows->putInt32(u, cs, 10 + s);
                    rows->putInt32(u, cr, 20000 + r);
                    rows->putFloat(u, cp, static_cast<float>(pick(s, r)));
                }
                t.table_append(rows);
            }
            t.header_save();
            t.lookup_generate();
        }
        fs.table_save(folder + "/shot.bin", points(Hdr::Shot, false));
        fs.table_save(folder + "/station.bin", points(Hdr::Station, false));
        auto info = std::make_shared<DataStore>();
        info->value_set("Order", "Shot");
        info->value_set("HasSeismic", "0");
        fs.dataStore_save(folder + "/information", info);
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

    // The whole survey below the data root.
    void build(const std::string& root) const
    {
        VelmoraFileSystem& fs = VelmoraFileSystem::instance();
        const std::string data = root + "/Datasets/" + dataset;
        writeDataset(data);
        {
            Program_Merge created(merge, root, points(Hdr::Shot, true), points(Hdr::Station, true));
        }
        auto record = std::make_shared<DataStore>();
        record->value_set("Path", data);
        record->value_set("ConnectionID", "7");
        record->value_set("Order", "Shot");
        record->value_set("DatasetMethod", Hdr::DatasetMethod_KRV);
        fs.dir_create(mergeFolder(root) + "/DatasetConnections");
        fs.dataStore_save(mergeFolder(root) + "/DatasetConnections/id_7.connection", record);

        Program_Merge merged(merge, root, false, -9999);
        fs.dir_create(modelFolder(root));
        Model_DT created(modelFolder(root), model, merged.shot_table(), merged.station_table(), merged.model_grid());
        created.branch_set(branch());
        created.save();
    }
};

}  // namespace Tarnwick::Test
