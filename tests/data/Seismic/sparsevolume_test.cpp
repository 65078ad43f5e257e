/*
 * Checks volumes read straight from a SEG-Y file and its header map, and the slices cut from them.
 * Every test writes a small survey into a temporary directory and opens it with a fixed first
 * coordinate and sample step. Slices are not returned but written into named float maps of the
 * volume's grid, where the tests read them back. Samples encode their own cell and index, so
 * expected values can be worked out by hand.
 */
#include "data/Seismic/sparsevolume.h"

#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/hdr.h"

#include "tests/data/Seismic/volume_testing.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::StackTrace;

namespace {

// Inlines 10 .. 12, crosslines 20 .. 21 with (12, 21) missing; sample k of
// trace (il, xl) is 100 il + 10 xl + k, elevation 2000 + il, static 5 xl.
std::vector<StackTrace> survey()
{
    std::vector<StackTrace> t;
    for (int32_t il = 10; il <= 12; ++il)
        for (int32_t xl = 20; xl <= 21; ++xl) {
            // Leaves a hole inside the 3 x 2 grid, to tell cells without a trace from cells with a
            // dead one.
            if (il == 12 && xl == 21) continue;
            // Trace (11, 21) gets X 275, Y 1050, elevation 2011, static 105 and samples 1310 to
            // 1315.
            StackTrace s{il, xl, 25 * il, 50 * xl, 2000 + il, 5 * xl, {}};
            for (int k = 0; k < 6; ++k) s.samples.push_back(float(100 * il + 10 * xl + k));
            t.push_back(s);
        }
    // Same position as the first trace but elevation 1990, so the replacement shows in the header
    // map as well as in the samples.
    t.push_back({10, 20, 250, 1000, 1990, 0, std::vector<float>(6, 0.0f)});  // a later dead trace replaces (10, 20)
    return t;
}

// The first sample lies at 2015 and the step is 1. The depth tests build on these: a surface at
// 2000 + il lies 15 - il samples down.
std::shared_ptr<SparseVolume> open(const std::string& segy, const std::string& map)
{
    testing::internal::CaptureStdout();
    auto v = std::make_shared<SparseVolume>(VelmoraAppData::root_path_of(segy), VelmoraAppData::root_path_of(map),
                                            2015.0, 1.0);
    testing::internal::GetCapturedStdout();
    return v;
}

}  // namespace

TEST(SparseVolume, SegyTracesAndHeaderMapsOnTheGrid)
{
    QTemporaryDir dir;
    auto v = open(Tarnwick::Test::writeStackSegy(dir, "s.sgy", 6, survey()), Tarnwick::Test::writeStackMap(dir, "m.segy_csv", true, true));
    ASSERT_TRUE(v->m_valid);
    EXPECT_EQ(v->m_n1, 3);
    EXPECT_EQ(v->m_n2, 2);
    EXPECT_EQ(v->m_samples, 6);
    const auto input = std::dynamic_pointer_cast<Partial3D_Float>(v->volume(Hdr::Input));
    ASSERT_TRUE(input);
    EXPECT_EQ(input->value(1, 1, 4), 100 * 11 + 10 * 21 + 4);
    EXPECT_EQ(input->value(0, 0, 2), 0.0f);  // the later, dead, trace
    const auto valid = v->m_grid->array_bool(Hdr::Valid, false);
    // An all-zero trace still counts as a trace, so its cell stays valid; only the hole is not.
    EXPECT_TRUE(valid->get(0, 0));
    EXPECT_FALSE(valid->get(2, 1));
    // One map per further header; cells without a trace hold the first coordinate.
    const auto elevation = v->m_grid->m_mapArrayFloat2D.at(Hdr::Elevation);
    EXPECT_EQ(elevation->get(1, 0), 2011.0f);
    EXPECT_EQ(elevation->get(0, 0), 1990.0f);
    EXPECT_EQ(elevation->get(2, 1), 2015.0f);
    EXPECT_EQ(v->m_grid->m_mapArrayFloat2D.at("Static")->get(2, 0), 100.0f);
    // Not each header becomes a map: the trace code is left out.
    EXPECT_EQ(v->m_grid->m_mapArrayFloat2D.count(Hdr::TraceCode), 0u);
    // The lower bound is the samples alone: 6 per trace, 5 traces, 4 bytes each.
    EXPECT_GT(v->memory_size(), int64_t(6 * 5 * 4));
}

TEST(SparseVolume, DepthAndSampleSlices)
{
    QTemporaryDir dir;
    auto v = open(Tarnwick::Test::writeStackSegy(dir, "s.sgy", 6, survey()), Tarnwick::Test::writeStackMap(dir, "m.segy_csv", true, false));
    ASSERT_TRUE(v->m_valid);
    const auto slice = [&](const char* name) { return v->m_grid->m_mapArrayFloat2D.at(name); };
    // Depth 0 reads each trace at its surface: sample 2015 - (2000 + il).
    testing::internal::CaptureStdout();
    v->create_depth_slice(Hdr::Input, 0.0, "qqq_depthz");
    const std::string out = testing::internal::GetCapturedStdout();
    // Five traces were visited, the dead one included and the hole left out.
    EXPECT_NE(out.find("create_depth_slice done 5"), std::string::npos);
    EXPECT_FLOAT_EQ(slice("qqq_depthz")->get(1, 1), 100 * 11 + 10 * 21 + 4);
    // Inline 12 has its surface at 2012, so depth 0 reads sample 2015 - 2012 = 3, which is 1403.
    EXPECT_FLOAT_EQ(slice("qqq_depthz")->get(2, 0), 100 * 12 + 10 * 20 + 3);
    // Elevation 1990 asks for sample 25 of a 6-sample trace; that gives zero.
    EXPECT_FLOAT_EQ(slice("qqq_depthz")->get(0, 0), 0.0f);  // the dead trace, read past its end
    EXPECT_EQ(slice("qqq_depthz")->get(2, 1), 0.0f);
    // Half a sample deeper: linear between samples.
    testing::internal::CaptureStdout();
    // Sample 3 + 1.5 = 4.5 lies halfway between 1404 and 1405. The same map name is used again, so
    // the new slice replaces the old values.
    v->create_depth_slice(Hdr::Input, 1.5, "qqq_depthz");
    testing::internal::GetCapturedStdout();
    EXPECT_FLOAT_EQ(slice("qqq_depthz")->get(2, 0), 100 * 12 + 10 * 20 + 4.5f);

    v->sample_slice(Hdr::Input, 3, "qqq_slize");
    EXPECT_EQ(slice("qqq_slize")->get(1, 0), 100 * 11 + 10 * 20 + 3);
    // One below and one above the valid range 0 to 5. The map held 1303 before, so the zero shows
    // that it is cleared and not left stale.
    for (int32_t index : {-1, 6}) {
        v->sample_slice(Hdr::Input, index, "qqq_slize");
        EXPECT_EQ(slice("qqq_slize")->get(1, 0), 0.0f) << index;
    }
    // The editor's work arrays stay out of the list of maps.
    const auto names = v->m_grid->float_array_names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "qqq_depthz"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), Hdr::Elevation), 1);
}

TEST(SparseVolume, NamedVolumesCopyData)
{
    QTemporaryDir dir;
    auto v = open(Tarnwick::Test::writeStackSegy(dir, "s.sgy", 6, survey()), Tarnwick::Test::writeStackMap(dir, "m.segy_csv", true, false));
    ASSERT_TRUE(v->m_valid);
    // Before any "Data": an empty volume, and slices of it stay zero without reports.
    const auto work = v->volume("Work");
    ASSERT_TRUE(work);
    EXPECT_EQ(work->trace_count(), 0);
    Tarnwick::Test::Reports reports;
    testing::internal::CaptureStdout();
    v->create_depth_slice("Work", 0.0, "qqq_depthz");
    testing::internal::GetCapturedStdout();
    v->sample_slice("Work", 1, "qqq_slize");
    EXPECT_TRUE(reports.messages().empty());
    EXPECT_EQ(v->m_grid->m_mapArrayFloat2D.at("qqq_slize")->get(1, 1), 0.0f);

    // Asking for "Data" creates it; it then gets the five traces of the input and a constant that
    // the input does not contain.
    const auto data = std::dynamic_pointer_cast<Partial3D_Float>(v->volume(Hdr::Data));
    data->copy_traces_from(v->volume(Hdr::Input));
    data->fill(7.0f);
    const auto other = v->volume("Other");
    // The new name starts as a copy of "Data": same five traces, same 7, but a separate object.
    EXPECT_EQ(other->trace_count(), 5);
    EXPECT_EQ(other->value(2, 0, 5), 7.0f);
    EXPECT_NE(other, v->volume(Hdr::Data));
}

TEST(SparseVolume, FailuresLeaveItNotValid)
{
    QTemporaryDir dir;
    const std::string segy = Tarnwick::Test::writeStackSegy(dir, "s.sgy", 6, survey());
    // Two ways to fail: a SEG-Y path that does not exist, and a good SEG-Y file with a map written
    // with its last flag off.
    for (const auto& [path, map] : std::vector<std::pair<std::string, std::string>>{
             {dir.filePath("none.sgy").toStdString(), Tarnwick::Test::writeStackMap(dir, "a.segy_csv", true, false)},
             {segy, Tarnwick::Test::writeStackMap(dir, "b.segy_csv", true, false, false)}}) {
        auto v = open(path, map);
        EXPECT_FALSE(v->m_valid);
        EXPECT_FALSE(v->volume(Hdr::Input));
        // With no volume to read, both slice calls must simply return; the test passes if they do
        // not crash.
        v->sample_slice(Hdr::Input, 1, "qqq_slize");
        v->create_depth_slice(Hdr::Input, 0.0, "qqq_depthz");
    }
    // A map of the position entries only: no header maps, all-zero depth slices.
    auto v = open(segy, Tarnwick::Test::writeStackMap(dir, "c.segy_csv", false, false));
    ASSERT_TRUE(v->m_valid);
    EXPECT_EQ(v->m_grid->m_mapArrayFloat2D.count(Hdr::Elevation), 0u);
    testing::internal::CaptureStdout();
    v->create_depth_slice(Hdr::Input, 0.0, "qqq_depthz");
    testing::internal::GetCapturedStdout();
    // Without an elevation map no surface is known, so even a cell with good samples gets zero
    // while the volume itself stays valid.
    EXPECT_EQ(v->m_grid->m_mapArrayFloat2D.at("qqq_depthz")->get(1, 1), 0.0f);
}
