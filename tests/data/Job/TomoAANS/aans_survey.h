#pragma once

// A synthetic line survey (the delay-time survey's builders: a picks-only
// dataset, a merge over it) with an AANS start model of one velocity in the
// merge's "AANS" folder, and the job options over it. The survey's picks are
// analytic: with v1 = v2 the direct wave of a half-space, else the head wave
// of a layer of v1 over v2 (the delay time of a layer of thickness h is
// h cos(ic) / v1 on each side).

#include "data/AANS/aans_model.h"
#include "data/ProgramLogic/mergebuilder_seismicdataset.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/ProgramLogic/seismicdatasetbuilder.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/ProgramLogic/program_connection.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "tests/data/Job/delaytime_survey.h"
#include "tests/tools/setup_saves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Test {

struct AansSurvey {
    DelayTimeSurvey line;
    std::string model = "start";
    double startVelocity = 2000.0;

    // A uniform half-space of `v`: 21 shots and 41 stations 25 m apart.
    static AansSurvey halfSpace(double v)
    {
        AansSurvey s;
        s.line.shots = 21;
        s.line.stations = 41;
        s.line.shotEvery = 2;
        s.line.v1 = v;
        s.line.v2 = 1.0e6;
        s.line.meanDelay = 1.0e4;
        s.line.amplitude = 0.0;
        s.line.merge = "Line";
        s.line.dataset = "LineData";
        s.startVelocity = v;
        return s;
    }
    // A uniform half-space of `v` on a short line: 8 shots, fewer than an
    // integer column's minimum length (10 cells), and 16 stations, every
    // offset in the branch's window.
    static AansSurvey shortLine(double v)
    {
        AansSurvey s = halfSpace(v);
        s.line.shots = 8;
        s.line.stations = 16;
        s.line.minOffset = 0.0;
        return s;
    }
    // v1 over v2 with the interface `depth` below the surface.
    static AansSurvey twoLayer(double v1, double v2, double depth, double start)
    {
        AansSurvey s = halfSpace(v1);
        s.line.v2 = v2;
        s.line.meanDelay = depth * std::sqrt(1.0 - (v1 / v2) * (v1 / v2)) / v1 * 1000.0;
        s.startVelocity = start;
        return s;
    }

    // The survey and its start model below the data root: the even shots in
    // a binary dataset, the odd ones in an SQLite dataset, a merge over both;
    // a model grid covered everywhere, depth nodes every 5 m from 110 down to
    // -90.
    void build(const std::string& root) const
    {
        buildWith(root, [this](const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<ModelGrid>& grid) {
            AANS_Model m(merge, model, merge->shot_table(), merge->station_table(), grid, 41, 110.0, 5.0, false, RootPath());
            m.threeD_Get(Hdr::Slowness)->fill(static_cast<float>(1000.0 / startVelocity));
            VELMORA_SETUP(m.threeD_save());
            VELMORA_SETUP(m.save());
        });
    }

    // The datasets and the merge, then `makeModel` with the open merge and its
    // grid (covered everywhere; shots and receivers at the surface).
    template <class MakeModel>
    void buildWith(const std::string& root, MakeModel makeModel) const
    {
        testing::internal::CaptureStdout();
        {
            const std::string binary = root + "/Datasets/" + line.dataset;
            const std::string sqlite = root + "/Datasets/" + line.dataset + ".db";
            VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(root + "/Datasets")));
            SeismicDatasetBuilder first(Hdr::DatasetMethod_KRV, VelmoraAppData::root_path_of(binary), Hdr::Shot, "Meters", false, 25.0);
            SeismicDatasetBuilder second("DatasetMethod_SQLite", VelmoraAppData::root_path_of(sqlite), Hdr::Shot, "Meters", false, 25.0);
            for (int32_t s = 0; s < line.shotCount(); ++s) (s % 2 == 0 ? first : second).add_gather(line.shotGather(s));
            EXPECT_TRUE(first.finish());
            EXPECT_TRUE(second.finish());
            MergeBuilder_SeismicDataset merging;
            merging.m_binaryDatasets = {VelmoraAppData::root_path_of(binary)};
            merging.m_sqliteDatasets = {VelmoraAppData::root_path_of(sqlite)};
            EXPECT_TRUE(merging.build(line.merge, VelmoraAppData::data_root(root), line.spacing, "Meters"));
        }
        {
            auto merge = std::make_shared<Program_Merge>(line.merge, VelmoraAppData::data_root(root), false, -9999);
            // The gathers carry no point depth: shots and receivers at the surface.
            for (const auto& t : {merge->shot_table(), merge->station_table()})
                VELMORA_SETUP(
                    merge->columns_write(t, {Hdr::Depth}, [](Table& w) { w.column_set_double(Hdr::Depth, 0.0); }));
            auto grid = merge->model_grid();
            grid->array_bool(Hdr::RayPath_Coverage, true)->fill(true);
            makeModel(merge, grid);
        }
        testing::internal::GetCapturedStdout();
    }

    std::shared_ptr<DataStore> options(const std::string& root,
                                       const std::map<std::string, std::string>& extra = {}) const
    {
        auto o = std::make_shared<DataStore>();
        o->value_set(JobInfo::ClassName, "AANS_Job_CPU");
        o->value_set(Hdr::Merge_Name, line.merge);
        o->value_set(Hdr::VelmoraPath, root);
        o->value_set(Hdr::ModelName_AANS, model);
        o->value_set("leName", "result");
        for (const auto& [k, v] : extra) o->value_set(k, v);
        return o;
    }
    std::string modelFolder(const std::string& root, const std::string& name) const
    {
        return line.mergeFolder(root) + "/AANS/" + name;
    }
};

// Per trace of every connection: offset, the survey's pick and the
// predicted one.
struct PredictedPick {
    int connection = 0;
    double offset = 0.0;
    double pick = 0.0;
    double predicted = 0.0;
};

// (Easting, Northing) of the row with that ID; NaN when none has it.
inline std::pair<double, double> position(const Table& table, const char* idColumn, int64_t id)
{
    const int32_t ci = table.column_index(idColumn, -1);
    const int32_t ce = table.column_index(Hdr::Easting, -1);
    const int32_t cn = table.column_index(Hdr::Northing, -1);
    for (int64_t r = 0; ci >= 0 && r < table.row_count(); ++r) {
        const auto u = static_cast<uint64_t>(r);
        if (table.getInt64(u, ci) == id) return {table.getDouble(u, ce), table.getDouble(u, cn)};
    }
    return {NAN, NAN};
}

inline std::vector<PredictedPick> predictedPicks(const std::string& root, const std::string& mergeName,
                                                 const char* column = Hdr::Pick_TomoAANS)
{
    std::vector<PredictedPick> out;
    testing::internal::CaptureStdout();
    {
        Program_Merge merge(mergeName, VelmoraAppData::data_root(root), false, -9999);
        for (int c = 0; c < merge.connection_count(); ++c) {
            auto d = merge.connection(c);
            if (!d->m_loaded) d->threaded_load();
            d->TraceTable_StartIndex = 0;
            d->TraceTable_EndIndex = d->trace_count() - 1;
            d->traces_by_counter_range();
            const auto t = d->m_traceTable;
            if (!t) continue;
            const int32_t co = t->column_index(Hdr::ShotID, -1);
            const int32_t cr = t->column_index(Hdr::StationID, -1);
            const int32_t cp = t->column_index(Hdr::Pick_User, -1);
            const int32_t ca = t->column_index(column, -1);
            if (co < 0 || cr < 0 || cp < 0 || ca < 0) continue;
            for (int64_t r = 0; r < t->row_count(); ++r) {
                const auto u = static_cast<uint64_t>(r);
                const auto [sx, sy] = position(*merge.shot_table(), Hdr::ShotID, t->getInt64(u, co));
                const auto [rx, ry] = position(*merge.station_table(), Hdr::StationID, t->getInt64(u, cr));
                out.push_back({c, std::hypot(rx - sx, ry - sy), t->getDouble(u, cp), t->getDouble(u, ca)});
            }
        }
    }
    testing::internal::GetCapturedStdout();
    return out;
}

}  // namespace Tarnwick::Test
