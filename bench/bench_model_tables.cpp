// The model exports and 2-D profile tables of the AANS panels:
// - AANS_Model::exportCSV_ModelGrid of 400 x 400 nodes x 281 samples to
//   /dev/null, against a std::to_chars / fwrite loop writing the same
//   numbers (whole-number easting and northing, elevation and value with six
//   significant digits) to /dev/null: the cost of the sampling and the
//   formatting, not of a disk;
// - AANS_Model::profile_table of 50,000 stations x 60 nodes x 10 arrays,
//   against a plain bilinear loop over the same arrays at the same points.
#include "bench/ratioreporter.h"
#include "data/AANS/aans_model.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// Builds a model without a file: the constructor is given only a header, and the grid and the
// depth axis are then set directly on the members. depth must be at least 2, because the spacing
// divides by depth - 1.
std::shared_ptr<AANS_Model> memoryModel(int32_t side, int32_t depth, double spacing)
{
    // Eight bytes, just enough for the two Int32 values of the header.
    auto empty = std::make_shared<Buffer>(8);
    empty->putInt32(AANS_Model::kMagic);
    empty->putInt32(AANS_Model::kVersionSumsOnly);
    // Writing moved the position to the end; it is set back so that the constructor reads the
    // header from its first byte.
    empty->m_position = 0;
    auto model = std::make_shared<AANS_Model>(empty);
    auto grid = std::make_shared<ModelGrid>();
    grid->setup(1000.0, 2000.0, spacing, 0.0, side, side);
    // Marks every node as covered, so no column is left out for lack of coverage.
    grid->array_bool(Hdr::RayPath_Coverage, false)->fill(true);
    model->m_grid = grid;
    model->m_nodeCountZ = depth;
    model->m_maximumZ = 500.0;
    // Spreads the nodes over 1400 units from 500 down to -900, the range the CSV export samples.
    // With 60 nodes the spacing is 1400 / 59, about 23.73.
    model->m_nodeSpacingZ = 1400.0 / (depth - 1);
    model->grid_get(Hdr::Elevation)->fill(480.0f);
    return model;
}

// Gives each sample a value between base and base + 0.096 that depends on its place: with base
// 0.4, node (10, 20) at depth 30 has 100 % 97 = 3 and so 0.403. Columns that are not present are
// passed over.
void fill(AANS_Model& model, const std::string& name, float base)
{
    auto p = model.threeD_Get(name);
    for (int32_t i = 0; i < p->length1(); ++i)
        for (int32_t j = 0; j < p->length2(); ++j)
            if (float* t = p->trace_if_present(i, j))
                for (int32_t k = 0; k < p->length3(); ++k) t[k] = base + 0.001f * float((i + 3 * j + k) % 97);
}

// The member initializer has built the model by the time the constructor body fills it.
struct ExportModel {
    std::shared_ptr<AANS_Model> model = memoryModel(400, 60, 25.0);
    ExportModel() { fill(*model, Hdr::Slowness, 0.4f); }
};

ExportModel& exportModel()
{
    static ExportModel m;
    return m;
}

void bmExportCsv(benchmark::State& state)
{
    ExportModel& m = exportModel();
    const RootPath out = VelmoraAppData::root_path_of("/dev/null");
    // Without a buffer std::cout is in an error state and drops what is printed, so progress
    // output costs next to nothing. Setting the old buffer again also clears that state.
    std::streambuf* old = std::cout.rdbuf(nullptr);
    // From 500 down to -900 in steps of 5 is 1400 / 5 + 1 = 281 samples, the count written into
    // the plain loop. Both must change together for the ratio to mean anything.
    for (auto _ : state) m.model->exportCSV_ModelGrid(Hdr::Slowness, out, 500.0, -900.0, 5.0);
    std::cout.rdbuf(old);
}

// The same lines: node position, 281 elevations from 500 down by 5, the
// column value at the nearest node below.
void bmExportLoop(benchmark::State& state)
{
    ExportModel& m = exportModel();
    const auto s = m.model->threeD_Get(Hdr::Slowness);
    const ModelGrid& g = *m.model->grid();
    for (auto _ : state) {
        FILE* f = std::fopen("/dev/null", "w");
        // Room for the longest possible line: two 64-bit integers of up to 20 characters, two
        // numbers with six digits and an exponent, and four separators stay well under 128.
        char line[128];
        for (int32_t i = 0; i < g.nodeCountX(); ++i)
            for (int32_t j = 0; j < g.nodeCountY(); ++j) {
                const float* t = s->trace_if_present(i, j);
                const auto x = static_cast<int64_t>(g.nodeX(i, j));
                const auto y = static_cast<int64_t>(g.nodeY(i, j));
                for (int32_t k = 0; k < 281; ++k) {
                    const double z = 500.0 - 5.0 * k;
                    // At k = 100 the elevation is 0 and 500 / 23.73 = 21.07 gives node 21. The
                    // last sample, at -900, falls on node 59, and the minimum keeps the index
                    // inside the 60 nodes.
                    const int32_t node = std::min(59, static_cast<int32_t>((500.0 - z) / m.model->m_nodeSpacingZ));
                    char* p = line;
                    p = std::to_chars(p, line + 128, x).ptr;
                    *p++ = ',';
                    p = std::to_chars(p, line + 128, y).ptr;
                    *p++ = ',';
                    p = std::to_chars(p, line + 128, z, std::chars_format::general, 6).ptr;
                    *p++ = ',';
                    p = std::to_chars(p, line + 128, t ? t[node] : 0.0f, std::chars_format::general, 6).ptr;
                    *p++ = '\n';
                    // to_chars writes no closing zero byte, so the length comes from the distance
                    // between p and the start of the line.
                    std::fwrite(line, 1, static_cast<size_t>(p - line), f);
                }
            }
        std::fclose(f);
    }
}

struct TableModel {
    std::shared_ptr<AANS_Model> model = memoryModel(200, 60, 50.0);
    std::shared_ptr<Table> stations = std::make_shared<Table>("Station", 50000);
    std::vector<std::string> names;
    TableModel()
    {
        fill(*model, Hdr::Slowness, 0.4f);
        // Nine attributes, and Slowness added after them, make the ten arrays of the comparison.
        for (int a = 1; a < 10; ++a) {
            names.push_back("Attribute" + std::to_string(a));
            fill(*model, names.back(), float(a));
        }
        names.push_back(Hdr::Slowness);
        const int32_t e = stations->column_add(Hdr::Easting, ColumnType::Double);
        const int32_t n = stations->column_add(Hdr::Northing, ColumnType::Double);
        // The offsets run from 20 to 9819, at a spacing of 50 at most 196.4 nodes from the origin,
        // so the next node in each direction is still inside the 200 x 200 grid. Row 1 lies at
        // 8939, 8749. The unsigned 64-bit r keeps the products, which reach 5.2 x 10^9, from
        // overflowing.
        for (uint64_t r = 0; r < 50000; ++r) {
            stations->putDouble(r, e, 1000.0 + 20.0 + double((r * 7919) % 9800));
            stations->putDouble(r, n, 2000.0 + 20.0 + double((r * 104729) % 9800));
        }
    }
};

TableModel& tableModel()
{
    static TableModel m;
    return m;
}

void bmProfileTable(benchmark::State& state)
{
    TableModel& m = tableModel();
    std::streambuf* old = std::cout.rdbuf(nullptr);
    for (auto _ : state) {
        auto arrays = m.model->profile_table(m.stations);
        benchmark::DoNotOptimize(arrays.size());
    }
    std::cout.rdbuf(old);
}

void bmProfileLoop(benchmark::State& state)
{
    TableModel& m = tableModel();
    const ModelGrid& g = *m.model->grid();
    std::vector<std::shared_ptr<Partial3D_Float>> arrays;
    // The arrays are looked up by name before the timed loop, which leaves only the interpolation
    // and the result tables to be measured.
    for (const std::string& n : m.names) arrays.push_back(m.model->threeD_Get(n));
    const auto e = m.stations->column(Hdr::Easting);
    const auto no = m.stations->column(Hdr::Northing);
    for (auto _ : state) {
        std::map<std::string, std::shared_ptr<Array_Float_2D>> out;
        for (size_t a = 0; a < arrays.size(); ++a) {
            auto rows = std::make_shared<Array_Float_2D>(50000, 60);
            for (int32_t r = 0; r < 50000; ++r) {
                double fx = 0.0, fy = 0.0;
                g.fractional(e->getDouble(uint64_t(r)), no->getDouble(uint64_t(r)), fx, fy);
                // The cast drops the fraction, which is the lower node because the positions are
                // not negative; what remains is the weight of the upper node. A position of 158.78
                // gives node 158 and weight 0.78.
                const int32_t i = static_cast<int32_t>(fx), j = static_cast<int32_t>(fy);
                const float wx = float(fx - i), wy = float(fy - j);
                const float* c00 = arrays[a]->trace_if_present(i, j);
                const float* c10 = arrays[a]->trace_if_present(i + 1, j);
                const float* c01 = arrays[a]->trace_if_present(i, j + 1);
                const float* c11 = arrays[a]->trace_if_present(i + 1, j + 1);
                // All four corner columns are needed for the formula; if one is absent, the
                // station's row stays as the new array was made.
                if (!c00 || !c10 || !c01 || !c11) continue;
                // The four weights add up to 1: with wx 0.25 and wy 0.5 they are 0.375 for c00 and
                // c01 and 0.125 for c10 and c11.
                for (int32_t k = 0; k < 60; ++k)
                    rows->set(r, k, (1 - wy) * ((1 - wx) * c00[k] + wx * c10[k]) + wy * ((1 - wx) * c01[k] + wx * c11[k]));
            }
            out[m.names[a]] = rows;
        }
        benchmark::DoNotOptimize(out.size());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    using benchmark::RegisterBenchmark;
    const auto ms = benchmark::kMillisecond;
    // Iterations and UseRealTime become part of the reported name, as in
    // "/iterations:2/real_time", and the ratios below use these names. Real time is wall-clock
    // time, so work done on other threads counts by how long it takes.
    RegisterBenchmark("csv/exportCSV_ModelGrid", bmExportCsv)->Unit(ms)->Iterations(2)->UseRealTime();
    RegisterBenchmark("csv/to_chars loop", bmExportLoop)->Unit(ms)->Iterations(2)->UseRealTime();
    RegisterBenchmark("table/profile_table", bmProfileTable)->Unit(ms)->Iterations(3)->UseRealTime();
    RegisterBenchmark("table/bilinear loop", bmProfileLoop)->Unit(ms)->Iterations(3)->UseRealTime();
    return runWithRatios(argc, argv,
                         {{"CSV export 400 x 400 x 281 vs to_chars/fwrite (goal <= 2)",
                           "csv/exportCSV_ModelGrid/iterations:2/real_time", "csv/to_chars loop/iterations:2/real_time"},
                          {"profile_table 50,000 x 60 x 10 vs bilinear loop (goal <= 2)",
                           "table/profile_table/iterations:3/real_time", "table/bilinear loop/iterations:3/real_time"}});
}
