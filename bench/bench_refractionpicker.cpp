// The refraction map and the refraction picking window, each against a floor
// or a plain loop in the same run:
// - BM_MapClickSelect: the masked nearest-row search of a map click over
//   10^6 shots with every row drawn, against a plain loop over two double
//   arrays of the same positions.
// - BM_PickerProcessGather: the window's processing of a 2,000 x 2,000
//   grouped gather through an empty stream up to the drawing set-up (window
//   hidden, nothing paints), against memcpy of the samples plus one pass.
// - BM_PicksModifiedApply: one set of 2,000 pick changes applied to the
//   window's three 2,000-trace gathers, against one hash lookup per trace.
// - BM_MapReloadPlot: the map's reload of 10^6 shots and 10^6 stations with
//   the repaint of its cached image (offscreen), against one PR_Table paint
//   of the same points into an image of the plot's size.
// - BM_SearchLinePoint: the shot search by line and point over a 10^6-row
//   table, against a plain scan of two int arrays.
// - BM_PickSingleAndSave: one hot-key pick on a 2,000-trace gather of a
//   binary dataset merge and its save through the merge, split into the pick
//   alone (BM_PickSingleOnly), against a plain write of the pick column's
//   bytes to a file.
// Prints the ratios.
#include "bench/benchsupport.h"
#include "bench/ratioreporter.h"
#include "data/Gather/gather.h"
#include "data/Gather/picker.h"
#include "data/ProgramLogic/mergebuilder_seismicdataset.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/ProgramLogic/seismicdatasetbuilder.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/keymanagerwidgets.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/Refraction/refractionmapwidget.h"
#include "qt/Refraction/refractionseismicwidget.h"
#include "qt/Shared/combostringlist.h"
#include "tests/data/ProgramLogic/synthetic_line_testing.h"
#include "tests/tools/setup_saves.h"

#include <QApplication>
#include <QCheckBox>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

using namespace Tarnwick;

namespace {

constexpr int32_t kPoints = 1000000;
constexpr int32_t kTraces = 2000;
constexpr int32_t kSamples = 2000;

struct State {
    std::string root;
    std::shared_ptr<Program_Merge> bigMerge;
    std::shared_ptr<Program_Merge> smallMerge;
    std::unique_ptr<RefractionMapWidget> map;
    std::unique_ptr<RefractionSeismicWidget> picker;
    std::shared_ptr<Gather> gather;
    std::vector<std::shared_ptr<Gather>> pickGathers;
    std::shared_ptr<PickModData> changes;
    std::shared_ptr<Table> searchTable;
    std::shared_ptr<Program_Merge> datasetMerge;
    std::unique_ptr<PickerHotKeyWidget> hotKeys;
    std::shared_ptr<KeyClickUIH> key;
    std::shared_ptr<Gather> pickGather;
};

State& state()
{
    static State s;
    return s;
}

// `count` points on a grid 1000 wide, 10 m apart, IDs from 1.
std::shared_ptr<Table> points(const char* name, int32_t count, double shift)
{
    auto t = std::make_shared<Table>(name, count);
    const int32_t id = t->column_add(t->id_column_name(), ColumnType::Int32);
    const int32_t e = t->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t n = t->column_add(Hdr::Northing, ColumnType::Double);
    const int32_t z = t->column_add(Hdr::Elevation, ColumnType::Double);
    t->column_add(Hdr::Killed, ColumnType::Int32);
    for (int32_t r = 0; r < count; ++r) {
        t->putInt32(uint64_t(r), id, r + 1);
        t->putDouble(uint64_t(r), e, 10.0 * (r % 1000) + shift);
        t->putDouble(uint64_t(r), n, 10.0 * (r / 1000) + shift);
        t->putDouble(uint64_t(r), z, 100.0 + (r % 37));
    }
    return t;
}

// Trace i: shot 1 + i / 50, station 1 + i; a wavelet and a user pick.
std::shared_ptr<Gather> makeGather(int32_t traces, int32_t samples)
{
    auto g = std::make_shared<Gather>();
    g->m_sampleInterval = 1.0f;
    g->m_samplesPerTrace = samples;
    const int32_t counter = g->headerIndexAdd(Hdr::Trace, Hdr::Counter, 3);
    const int32_t shot = g->headerIndexAdd(Hdr::Trace, Hdr::ShotID, 3);
    const int32_t station = g->headerIndexAdd(Hdr::Trace, Hdr::StationID, 3);
    const int32_t pick = g->headerIndexAdd(Hdr::Trace, Hdr::Pick_User, 6);
    const int32_t offset = g->headerIndexAdd(Hdr::Trace, "Offset", 6);
    const int32_t shotTable = g->headerIndexAdd(Hdr::Shot, Hdr::ShotID, 3);
    const int32_t stationTable = g->headerIndexAdd(Hdr::Station, Hdr::StationID, 3);
    std::vector<float> values(static_cast<size_t>(samples));
    for (int32_t i = 0; i < traces; ++i) {
        auto t = g->getTrace(i, true);
        const int32_t peak = 100 + (i % 500);
        for (int32_t s = 0; s < samples; ++s)
            values[size_t(s)] = std::exp(-0.01f * float((s - peak) * (s - peak))) + 0.001f * float(s % 7);
        t->setSamples(samples, values.data(), true);
        t->setHeaderInt64(counter, i + 1);
        t->setHeaderInt64(shot, 1 + i / 50);
        t->setHeaderInt64(station, 1 + i);
        t->setHeaderInt64(shotTable, 1 + i / 50);
        t->setHeaderInt64(stationTable, 1 + i);
        t->setHeader(pick, double(peak));
        t->setHeader(offset, 10.0 * i);
    }
    return g;
}

// 10^6 shots on 1000 lines of 1000 points.
std::shared_ptr<Table> linePoints()
{
    auto t = std::make_shared<Table>("Shot", kPoints);
    const int32_t id = t->column_add(t->id_column_name(), ColumnType::Int32);
    const int32_t line = t->column_add(Hdr::LineNumber, ColumnType::Int32);
    const int32_t point = t->column_add(Hdr::PointNumber, ColumnType::Int32);
    const int32_t index = t->column_add(Hdr::PointIndex, ColumnType::Int32);
    for (int32_t r = 0; r < kPoints; ++r) {
        t->putInt32(uint64_t(r), id, r + 1);
        t->putInt32(uint64_t(r), line, r / 1000);
        t->putInt32(uint64_t(r), point, r % 1000);
        t->putInt32(uint64_t(r), index, 1);
    }
    return t;
}

// One shot of 2,000 stations as a binary dataset and its merge; the shot
// gather with every trace shown at its index, and a hot-key panel whose "P"
// adds a single pick without snapping.
bool setUpPickSave(State& s)
{
    Test::SyntheticLine line;
    line.stations = kTraces;
    line.shots = 1;
    line.samples = 200;
    const std::string dataset = s.root + "/Datasets/BenchPickSave";
    {
        SeismicDatasetBuilder builder(Hdr::DatasetMethod_Seismic, VelmoraAppData::root_path_of(dataset), "Shot", "Meters", true, 25.0);
        builder.Digi = line.sampleInterval;
        builder.MaxTime = line.samples * line.sampleInterval;
        builder.add_gather(line.shotGather(0));
        if (!builder.finish()) return false;
    }
    MergeBuilder_SeismicDataset merging;
    merging.m_binaryDatasets = {VelmoraAppData::root_path_of(dataset)};
    if (!merging.build("BenchPickSave", VelmoraAppData::data_root(s.root), 25.0, "Meters")) return false;
    s.datasetMerge = std::make_shared<Program_Merge>("BenchPickSave", VelmoraAppData::data_root(s.root), false, -9999);
    std::shared_ptr<const Table> shots = s.datasetMerge->shot_table();
    if (!shots || shots->row_count() != 1) return false;
    const int64_t id = shots->getInt64(0, shots->column_index(shots->id_column_name(), -1));
    s.pickGather = std::make_shared<Gather>();
    std::vector<std::string> names;
    s.datasetMerge->gather(s.pickGather, id, Hdr::Shot, true, names, true);
    for (int32_t i = 0; i < s.pickGather->traceCount(); ++i) {
        Trace& t = *s.pickGather->getTrace(i, false);
        t.m_displayed = true;
        t.m_displayPosition = i;
    }
    s.hotKeys = std::make_unique<PickerHotKeyWidget>(s.datasetMerge);
    LetterKeys::show(s.hotKeys->m_keyCombos['P' - 'A'], Hdr::Action::AddSinglePickNoSnap);
    s.key = std::make_shared<KeyClickUIH>();
    s.key->Key = 'P';
    s.key->WorldX = kTraces / 2;
    return s.pickGather->traceCount() == kTraces;
}

bool setUp()
{
    QuietStdout quiet;
    State& s = state();
    {
        Program_Merge("BenchMapBig", VelmoraAppData::data_root(s.root), points("Shot", kPoints, 0.0), points("Station", kPoints, 5.0));
        Program_Merge("BenchPicker", VelmoraAppData::data_root(s.root), points("Shot", kTraces, 0.0), points("Station", kTraces, 5.0));
    }
    s.bigMerge = std::make_shared<Program_Merge>("BenchMapBig", VelmoraAppData::data_root(s.root), false, -9999);
    s.smallMerge = std::make_shared<Program_Merge>("BenchPicker", VelmoraAppData::data_root(s.root), false, -9999);
    s.bigMerge->m_order = s.smallMerge->m_order = "Shot";

    s.map = std::make_unique<RefractionMapWidget>(s.bigMerge, nullptr, true, "Shot");
    s.map->m_chkStations->setChecked(true);
    s.map->resize(900, 700);
    s.map->show();
    QApplication::processEvents();

    s.picker = std::make_unique<RefractionSeismicWidget>(s.smallMerge, "ShotPicker", 1, true, "Shot");
    s.searchTable = linePoints();
    if (!setUpPickSave(s)) return false;
    s.gather = makeGather(kTraces, kSamples);
    for (int k = 0; k < 3; ++k) s.pickGathers.push_back(makeGather(kTraces, 10));
    s.changes = std::make_shared<PickModData>(nullptr, Hdr::Pick_User);
    for (int32_t i = 0; i < kTraces; ++i) s.changes->add(1 + i / 50, 1 + i, 250.0 + i % 13);
    return s.gather->traceCount() == kTraces && s.bigMerge->shot_table()->row_count() == kPoints;
}

// ---- map click -------------------------------------------------------------------------------

void BM_MapClickSelect(benchmark::State& st)
{
    std::shared_ptr<const Table> shots = state().bigMerge->shot_table();
    auto mask = std::make_shared<Array_Bool_1D>(kPoints);
    mask->fill(true);
    double x = 1234.0;
    for (auto _ : st) {
        shots->closest_row_masked(x, 4321.0, mask);
        benchmark::DoNotOptimize(shots->m_closestRow);
        x += 0.5;
    }
}

void BM_PlainNearestLoop(benchmark::State& st)
{
    std::shared_ptr<const Table> shots = state().bigMerge->shot_table();
    std::vector<double> e(kPoints), n(kPoints);
    const int32_t ce = shots->column_index(Hdr::Easting, -1), cn = shots->column_index(Hdr::Northing, -1);
    for (int32_t r = 0; r < kPoints; ++r) {
        e[size_t(r)] = shots->getDouble(uint64_t(r), ce);
        n[size_t(r)] = shots->getDouble(uint64_t(r), cn);
    }
    double x = 1234.0;
    for (auto _ : st) {
        double best = 1e50;
        int64_t row = -1;
        for (int32_t r = 0; r < kPoints; ++r) {
            const double dx = e[size_t(r)] - x, dy = n[size_t(r)] - 4321.0;
            const double d = dx * dx + dy * dy;
            if (d < best) {
                best = d;
                row = r;
            }
        }
        benchmark::DoNotOptimize(row);
        x += 0.5;
    }
}

// ---- the window's gather chain ---------------------------------------------------------------

void BM_PickerProcessGather(benchmark::State& st)
{
    RefractionSeismicWidget& w = *state().picker;
    QuietStdout quiet;
    w.m_rescaleOnLoad = true;
    for (auto _ : st) {
        w.m_groupedGather = state().gather;
        w.processGather();
        benchmark::DoNotOptimize(w.m_gather.get());
    }
    st.counters["traces"] = w.m_gather ? w.m_gather->traceCount() : 0;
}

void BM_SamplesMemcpyAndPass(benchmark::State& st)
{
    Gather& g = *state().gather;
    std::vector<float> copy(size_t(kTraces) * kSamples);
    for (auto _ : st) {
        for (int32_t i = 0; i < kTraces; ++i)
            std::memcpy(copy.data() + size_t(i) * kSamples, g.getTrace(i, false)->m_samples->m_data,
                        sizeof(float) * kSamples);
        double sum = 0.0;
        for (float v : copy) sum += v * v;
        benchmark::DoNotOptimize(sum);
    }
}

void BM_PicksModifiedApply(benchmark::State& st)
{
    RefractionSeismicWidget& w = *state().picker;
    const auto& g = state().pickGathers;
    w.m_inputGather = g[0];
    w.m_groupedGather = g[1];
    w.m_gather = g[2];
    for (auto _ : st) {
        w.handle_picks_modified(state().changes);
        benchmark::DoNotOptimize(w.m_gather.get());
    }
}

void BM_PickHashLookup(benchmark::State& st)
{
    const PickModData& pmd = *state().changes;
    std::unordered_map<uint64_t, double> byPair;
    for (size_t k = 0; k < pmd.m_picks.size(); ++k)
        byPair[(uint64_t(pmd.m_shotIDs[k]) << 32) ^ uint64_t(pmd.m_stationIDs[k])] = pmd.m_picks[k];
    for (auto _ : st) {
        for (const auto& g : state().pickGathers) {
            const int32_t cs = g->headerIndex(Hdr::Trace, Hdr::ShotID);
            const int32_t cr = g->headerIndex(Hdr::Trace, Hdr::StationID);
            const int32_t cp = g->headerIndex(Hdr::Trace, Hdr::Pick_User);
            for (int32_t i = 0; i < g->traceCount(); ++i) {
                auto t = g->getTrace(i, false);
                const auto it = byPair.find((uint64_t(t->getHeaderInt64(cs)) << 32) ^ uint64_t(t->getHeaderInt64(cr)));
                if (it != byPair.end()) t->setHeader(cp, it->second);
            }
        }
    }
}

// ---- the map's reload ------------------------------------------------------------------------

void BM_MapReloadPlot(benchmark::State& st)
{
    RefractionMapWidget& map = *state().map;
    QuietStdout quiet;
    for (auto _ : st) {
        map.reloadPlot();
        QImage image = map.m_plot->m_plot->m_image->image();
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_TablePaint(benchmark::State& st)
{
    RefractionMapWidget& map = *state().map;
    map.reloadPlot();
    map.m_plot->m_plot->m_image->image();
    const std::shared_ptr<Viewport2D> viewport = map.m_plot->m_viewport2D;
    auto colours = std::make_shared<Painter_ColorArray>(100);
    colours->setRange(100.0, 137.0);
    PR_Table shots(state().bigMerge->shot_table()), stations(state().bigMerge->station_table());
    for (PR_Table* t : {&shots, &stations}) {
        t->m_xColumn = Hdr::Easting;
        t->m_yColumn = Hdr::Northing;
        t->m_colorByColumn = true;
        t->m_symbolSize = 5;
    }
    QImage image(viewport->m_width, viewport->m_height, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : st) {
        QPainter painter(&image);
        stations.pri_RenderBase(&painter, viewport, colours, 0);
        shots.pri_RenderBase(&painter, viewport, colours, 0);
    }
}

// ---- search and picks ------------------------------------------------------------------------

void BM_SearchLinePoint(benchmark::State& st)
{
    Table& t = *state().searchTable;
    std::vector<int32_t> ids;
    std::vector<std::string> labels;
    int32_t line = 500;
    for (auto _ : st) {
        t.search_line_point(line, 500, ids, labels);
        benchmark::DoNotOptimize(ids.data());
        line = line == 500 ? 501 : 500;
    }
    st.counters["found"] = double(ids.size());
}

void BM_PlainLinePointScan(benchmark::State& st)
{
    Table& t = *state().searchTable;
    std::vector<int32_t> lines(kPoints), points(kPoints);
    const int32_t cl = t.column_index(Hdr::LineNumber, -1), cp = t.column_index(Hdr::PointNumber, -1);
    for (int32_t r = 0; r < kPoints; ++r) {
        lines[size_t(r)] = t.getInt32(uint64_t(r), cl);
        points[size_t(r)] = t.getInt32(uint64_t(r), cp);
    }
    std::vector<int32_t> rows;
    int32_t line = 500;
    for (auto _ : st) {
        rows.clear();
        for (int32_t r = 0; r < kPoints; ++r)
            if (std::abs(lines[size_t(r)] - line) < 10 && std::abs(points[size_t(r)] - 500) < 10) rows.push_back(r);
        benchmark::DoNotOptimize(rows.data());
        line = line == 500 ? 501 : 500;
    }
}

void pickOnce(State& s, double& time)
{
    s.key->WorldY = time;
    time = time == 100.0 ? 120.0 : 100.0;
    s.hotKeys->pick_single(s.pickGather, s.key, Hdr::Trace, Hdr::Pick_User);
}

void BM_PickSingleAndSave(benchmark::State& st)
{
    State& s = state();
    QuietStdout quiet;
    double time = 100.0;
    for (auto _ : st) {
        pickOnce(s, time);
        VELMORA_SETUP(s.datasetMerge->gather_picks_save(s.pickGather, Hdr::Pick_User, true));
    }
}

void BM_PickSingleOnly(benchmark::State& st)
{
    State& s = state();
    double time = 100.0;
    for (auto _ : st) pickOnce(s, time);
}

void BM_PickColumnWrite(benchmark::State& st)
{
    State& s = state();
    std::vector<float> column(static_cast<size_t>(kTraces), 0.0f);
    const int32_t c = s.pickGather->headerIndex(Hdr::Trace, Hdr::Pick_User);
    for (int32_t i = 0; i < kTraces; ++i) column[size_t(i)] = float(s.pickGather->getTrace(i, false)->getHeader(c));
    const std::string path = s.root + "/pick_column.bin";
    for (auto _ : st) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) {
            st.SkipWithError("cannot write");
            break;
        }
        std::fwrite(column.data(), sizeof(float), column.size(), f);
        std::fclose(f);
    }
}

}  // namespace

BENCHMARK(BM_SearchLinePoint)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_PlainLinePointScan)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_PickSingleAndSave)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_PickSingleOnly)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_PickColumnWrite)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_MapClickSelect)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_PlainNearestLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_PickerProcessGather)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_SamplesMemcpyAndPass)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PicksModifiedApply)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_PickHashLookup)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_MapReloadPlot)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_TablePaint)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

int main(int argc, char** argv)
{
    return runOffscreenWithRatios<QApplication>(
        argc, argv, state().root,
        {{"map click, masked nearest of 10^6 shots, vs a plain loop over two double arrays",
          "BM_MapClickSelect/min_time:1.000/real_time", "BM_PlainNearestLoop/min_time:1.000/real_time"},
         {"picker processing, empty stream, 2,000 x 2,000, vs memcpy of the samples plus one pass",
          "BM_PickerProcessGather/min_time:2.000/real_time", "BM_SamplesMemcpyAndPass/min_time:2.000/real_time"},
         {"2,000 pick changes on three 2,000-trace gathers, vs a hash lookup per trace",
          "BM_PicksModifiedApply/min_time:1.000/real_time", "BM_PickHashLookup/min_time:1.000/real_time"},
         {"map reload and repaint, 10^6 shots and 10^6 stations, vs one PR_Table paint of the same points",
          "BM_MapReloadPlot/min_time:2.000/real_time", "BM_TablePaint/min_time:2.000/real_time"},
         {"shot search by line and point, 10^6 rows, vs a plain scan of two int arrays",
          "BM_SearchLinePoint/min_time:1.000/real_time", "BM_PlainLinePointScan/min_time:1.000/real_time"},
         {"hot-key pick and save through the merge, 2,000 traces, vs a plain write of the pick column",
          "BM_PickSingleAndSave/min_time:1.000/real_time", "BM_PickColumnWrite/min_time:1.000/real_time"},
         {"hot-key pick alone, 2,000 traces, vs a plain write of the pick column",
          "BM_PickSingleOnly/min_time:1.000/real_time", "BM_PickColumnWrite/min_time:1.000/real_time"}},
        setUp, [] {
            State& s = state();
            s.picker.reset();
            s.hotKeys.reset();
            s.datasetMerge.reset();
            s.map.reset();
            s.bigMerge.reset();
            s.smallMerge.reset();
        });
}
