#pragma once

// The merge of the AANS and VNS window tests, made with the real
// constructors in a data root of its own: merge "M" of 6 shots (easting 60 to
// 360 on northing 250, elevations 100 to 300) and 12 stations (easting 25 to
// 410 on northing 150, elevations 100 to 210), an AANS model "M1" of 10 x 8
// x 20 nodes (grid origin (0, 0), spacing 50, covered but for the last
// inline column; velocity 2000 at the top to 2001 at the bottom), a VNS model
// "V1" on the same grid and a delay-time model "DT1".

#include "data/AANS/aans_model.h"
#include "data/DelayTime/model_dt.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/VNS/tomovns.h"
#include "tests/tools/setup_saves.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <string>

namespace Tarnwick::Test {

inline std::shared_ptr<Table> fixturePoints(const char* name, int count, double x0, double dx, double y,
                                            double z0, double dz)
{
    auto t = std::make_shared<Table>(name, count);
    const int32_t id = t->column_add(t->id_column_name(), ColumnType::Int64);
    const int32_t e = t->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t n = t->column_add(Hdr::Northing, ColumnType::Double);
    const int32_t z = t->column_add(Hdr::Elevation, ColumnType::Double);
    const int32_t k = t->column_add(Hdr::Killed, ColumnType::Int32);
    const int32_t r = t->column_add(Hdr::AANS_Residual, ColumnType::Double);
    for (int i = 0; i < count; ++i) {
        const auto row = static_cast<uint64_t>(i);
        t->putInt64(row, id, (std::string(name) == "Shot" ? 1000 : 2000) + i);
        t->putDouble(row, e, x0 + dx * i);
        t->putDouble(row, n, y);
        t->putDouble(row, z, z0 + dz * i);
        t->putInt32(row, k, 0);
        t->putDouble(row, r, 0.5 * i);
    }
    return t;
}

// Nodes (i, j) with i < 9 are covered.
inline std::shared_ptr<ModelGrid> fixtureGrid()
{
    auto grid = std::make_shared<ModelGrid>();
    grid->setup(0.0, 0.0, 50.0, 0.0, 10, 8);
    auto cover = grid->array_bool(Hdr::RayPath_Coverage, false);
    for (int32_t i = 0; i < 10; ++i)
        for (int32_t j = 0; j < 8; ++j) cover->set(i, j, i < 9);
    return grid;
}

class MergeFixture {
public:
    MergeFixture()
    {
        testing::internal::CaptureStdout();
        Program_Merge("M", VelmoraAppData::data_root(m_root), fixturePoints("Shot", 6, 60.0, 60.0, 250.0, 100.0, 40.0),
                      fixturePoints("Station", 12, 25.0, 35.0, 150.0, 100.0, 10.0));
        reopen();
        {
            AANS_Model model(m_merge, "M1", m_merge->shot_table(), m_merge->station_table(), fixtureGrid(), 20,
                             320.0, 20.0, false, RootPath());
            model.threeD_Get(Hdr::Slowness)->fill_linear(1000.0f / 2000.0f, 1000.0f / 2001.0f);
            VELMORA_SETUP(model.threeD_save());
        }
        {
            TomoVNS vns(false, m_merge->path_VNS().child("V1"), "V1", m_merge->shot_table(), m_merge->station_table(),
                        fixtureGrid(), 6, 1.0, -200.0, Hdr::Elevation, false, RootPath());
        }
        {
            Model_DT dt(m_merge->path_DelayTime().child("DT1"), "DT1", m_merge->shot_table(), m_merge->station_table(),
                        fixtureGrid());
            VELMORA_SETUP(dt.save());
        }
        reopen();
        testing::internal::GetCapturedStdout();
    }
    // A new merge object over the same folder, reading what the disk holds.
    std::shared_ptr<Program_Merge> reopen()
    {
        m_merge.reset();
        m_merge = std::make_shared<Program_Merge>("M", VelmoraAppData::data_root(m_root), false, -9999);
        return m_merge;
    }
    std::string folder() const { return m_root + "/Merges/M"; }

    QTemporaryDir m_dir;
    std::string m_root = m_dir.path().toStdString();
    std::shared_ptr<Program_Merge> m_merge;
};

// A model window (AANS_ModelWidget, VNSMapWidget) on model `name` of the
// fixture's merge; what it prints while opening goes to `out` when given.
template <class Window>
std::unique_ptr<Window> openWindow(MergeFixture& f, const std::string& name, std::string* out = nullptr)
{
    testing::internal::CaptureStdout();
    auto w = std::make_unique<Window>(f.m_merge, name);
    const std::string printed = testing::internal::GetCapturedStdout();
    if (out) *out = printed;
    return w;
}

}  // namespace Tarnwick::Test
