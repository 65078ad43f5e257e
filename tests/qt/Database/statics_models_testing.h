#pragma once

// A merge in a data root of its own (shots 1000.. and stations 2000.., 10
// apart from easting 1000 on northing 5000) with one model of each kind on
// the same 5 x 5 grid of 100 from (900, 4900), covered everywhere: delay-time "dt" (one
// refractor), AANS "aans" and VNS "vns" (slowness 0.5 ms per unit everywhere).
// Every point starts at "Elevation" 1100, "Depth" 0, "Datum_Intermediate"
// 1000, "Datum_Final" 1200, saved in the merge.

#include "data/AANS/aans_model.h"
#include "data/DelayTime/model_dt.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/VNS/tomovns.h"
#include "tests/data/ProgramLogic/small_merge_testing.h"
#include "tests/qt/Database/statics_testing.h"
#include "tests/tools/setup_saves.h"
#include "tests/tools/merge_flags_testing.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick::Test {

// Runs f with standard output captured (shown with TEST_VERBOSE set, for
// reading a failing test's own lines).
template <typename F>
auto quiet(F&& f)
{
    if (std::getenv("TEST_VERBOSE")) return f();
    testing::internal::CaptureStdout();
    auto out = f();
    testing::internal::GetCapturedStdout();
    return out;
}

struct ModelKindsMerge {
    SmallMerge merge;
    std::shared_ptr<ModelGrid> grid = std::make_shared<ModelGrid>();
    std::shared_ptr<Model_DT> dt;
    std::shared_ptr<AANS_Model> aans;
    std::shared_ptr<TomoVNS> vns;

    explicit ModelKindsMerge(int32_t shotCount = 3, int32_t stationCount = 4) : merge(shotCount, stationCount)
    {
        grid->setup(900, 4900, 100, 0, 5, 5);
        grid->array_bool(Hdr::RayPath_Coverage, true);
        for (const auto& [c, v] : std::vector<std::pair<const char*, double>>{
                 {Hdr::Elevation, 1100.0}, {Hdr::Depth, 0.0}, {Hdr::Datum_Intermediate, 1000.0}, {Hdr::Datum_Final, 1200.0}})
            VELMORA_SETUP(merge->column_derive(c, [v = v](Table& t, const std::string& n) { t.column_set_double(n, v); }));
        auto shots = merge->shot_table();
        auto stations = merge->station_table();
        quiet([&] {
            const RootPath dtFolder = merge->path_delayTime("dt");
            QDir().mkpath(QString::fromStdString(dtFolder.text()));
            dt = std::make_shared<Model_DT>(dtFolder, "dt", shots, stations, grid);
            dt->branch_set(oneRefractorBranch());
            for (const char* c : {"DelayTime_1", "Elevation_1"}) {
                for (const auto& t : {dt->table_shot(), dt->table_station()}) t->column_set_double(c, 1050.0);
                VELMORA_SETUP(dt->geom_saveColumn(c));
            }

            aans = std::make_shared<AANS_Model>(merge.m_merge, "aans", shots, stations, grid, 41, 1200.0, 10.0, false,
                                                RootPath());
            fill(aans->threeD_Get(Hdr::Slowness));
            VELMORA_SETUP(aans->threeD_save());
            VELMORA_SETUP(aans->save());

            const RootPath vnsFolder = merge->path_vns("vns");
            QDir().mkpath(QString::fromStdString(vnsFolder.text()));
            auto depths = std::make_shared<Array_Float_1D>(31);
            for (int32_t k = 0; k < 31; ++k) depths->m_data[k] = 10.0f * static_cast<float>(k);
            vns = std::make_shared<TomoVNS>(false, vnsFolder, "vns", shots, stations, grid, depths, std::string(),
                                            false, RootPath());
            fill(vns->threeD_Get(Hdr::Slowness));
            VELMORA_SETUP(vns->threeD_save(Hdr::Slowness));
            vns->save();
            return 0;
        });
    }
    static void fill(const std::shared_ptr<Partial3D_Float>& a)
    {
        const std::vector<float> column(static_cast<size_t>(a->length3()), 0.5f);
        for (int32_t i = 0; i < a->length1(); ++i)
            for (int32_t j = 0; j < a->length2(); ++j) a->set_trace(i, j, column.data());
    }
    // Sets a column of both merge tables (and so of every model sharing it), saved.
    void setMerge(const std::string& column, const std::function<double(const Table&, uint64_t)>& value)
    {
        if (column == Hdr::Killed || column == Hdr::Polarity) {
            for (const auto& t : {merge->shot_table(), merge->station_table()})
                VELMORA_SETUP(flagsSet(*merge, t, column, [&](int64_t r) {
                    return std::optional<int32_t>(static_cast<int32_t>(value(*t, static_cast<uint64_t>(r))));
                }));
            return;
        }
        VELMORA_SETUP(merge->column_derive(column, [&](Table& t, const std::string& name) {
            const int32_t c = t.column_add(name, ColumnType::Double);
            for (int64_t r = 0; r < t.row_count(); ++r) t.putDouble(static_cast<uint64_t>(r), c, value(t, static_cast<uint64_t>(r)));
        }));
    }
    // The column of every row of a table as a new merge object reads it from disk.
    std::vector<double> onDisk(bool shots, const std::string& column)
    {
        Program_Merge again("M", VelmoraAppData::data_root(merge.m_root), false, -9999);
        auto t = shots ? again.shot_table() : again.station_table();
        std::vector<double> out;
        const int32_t c = t->column_index(column, -1);
        for (int64_t r = 0; r < t->row_count(); ++r)
            out.push_back(c < 0 ? -1e99 : t->getDouble(static_cast<uint64_t>(r), c));
        return out;
    }
    static std::vector<double> values(const Table& t, const std::string& column)
    {
        std::vector<double> out;
        const int32_t c = t.column_index(column, -1);
        for (int64_t r = 0; r < t.row_count(); ++r)
            out.push_back(c < 0 ? -1e99 : t.getDouble(static_cast<uint64_t>(r), c));
        return out;
    }
};

}  // namespace Tarnwick::Test
