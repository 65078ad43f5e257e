// The stack picking window's model update and statics map, and the profile
// manager's map click: the delay-time update of 10^5 stack rows against 10^5
// model rows against a plain loop with a hash lookup; the statics map of
// 10^5 shots (joined tables and one offscreen paint) against the one
// PR_Table paint of the same points; the nearest profile of a click among
// 10^4 profiles against a plain loop over the segment distances (and the
// whole click, redraw included, for information). Prints the ratios.
#include "bench/benchsupport.h"
#include "bench/ratioreporter.h"
#include "data/DelayTime/model_dt.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/line.h"
#include "data/Shared/profile_new.h"
#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Stack/shotstationstackmanager.h"
#include "data/Shared/velmora.h"
#include "qt/Graphics/colorwidgets.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/Refraction/shotreceiverstackwidget.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Stack/profilemanagerwidget.h"
#include "tests/tools/setup_saves.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

using namespace Tarnwick;

namespace {

// Sizes the model shots, the stack shots and the shots of the statics map alike, so both sides of
// a ratio work on equal data. The captions in main() spell out 10^5 and 10^4 as text and do not
// follow a change here. The nearest-profile check at the end of setUp() also expects more than
// 5000 profiles.
constexpr int32_t kRows = 100000;
constexpr int32_t kProfiles = 10000;

// The window's store for the update: the branch tables handed over as they
// are.
class TableStore : public StackPickingStore {
public:
    // The store always reports itself usable with a single branch, so a window holding it works on
    // the two tables below with no file access in between.
    bool valid() const override { return true; }
    int32_t branchCount() const override { return 1; }
    // The branch number is ignored: the flag alone picks the table, and storedTable() hands out
    // the same object. A write through one is therefore seen through the other, and through
    // Setup::stackShots as well.
    std::shared_ptr<Table> branchTable(bool station, int32_t) override { return station ? stations : shots; }
    std::shared_ptr<Table> storedTable(bool station, int32_t b) override { return branchTable(station, b); }
    std::shared_ptr<IndexSorter_Double_Double> sortOrder(bool, const std::string&, const std::string&) override
    {
        // The gather and sort requests have no data behind them and answer null, while the save
        // and pick calls further down do nothing or report success. This store is only fit for
        // work that needs the branch tables alone.
        return nullptr;
    }
    std::shared_ptr<Gather> gatherColumn(bool, int32_t, const std::string&, const std::string&, int64_t) override
    {
        return nullptr;
    }
    std::shared_ptr<Gather> gatherGuideLine(bool, int32_t, const std::shared_ptr<Line>&, double) override
    {
        return nullptr;
    }
    std::shared_ptr<Gather> gatherSort(bool, int32_t, const std::shared_ptr<IndexSorter_Double_Double>&, int64_t,
                                       int64_t) override
    {
        return nullptr;
    }
    void storePicks(bool, int32_t, const std::shared_ptr<Gather>&, const std::string&) override {}
    bool columnSave(int32_t, const std::string&) override { return true; }
    bool tablesSave() override { return true; }
    void thresholdPicksByColumn(int32_t, double, int32_t, const std::string&, const std::string&,
                                const std::shared_ptr<StreamItemSequence>&) override
    {
    }
    void thresholdPicksByCount(int32_t, double, int32_t, const std::string&, const std::string&, int32_t,
                               const std::shared_ptr<StreamItemSequence>&) override
    {
    }
    void nearestTimePicksByColumn(int32_t, double, int32_t, const std::string&, const std::string&,
                                  const std::shared_ptr<StreamItemSequence>&) override
    {
    }
    void nearestTimePicksByCount(int32_t, double, int32_t, const std::string&, const std::string&, int32_t,
                                 const std::shared_ptr<StreamItemSequence>&) override
    {
    }
    void onsetPicksByColumn(int32_t, double, const std::string&, const std::string&,
                            const std::shared_ptr<StreamItemSequence>&) override
    {
    }
    void onsetPicksByCount(int32_t, double, const std::string&, const std::string&, int32_t,
                           const std::shared_ptr<StreamItemSequence>&) override
    {
    }
    bool crossCorrelationPicks(int32_t, double, const std::shared_ptr<StreamItemSequence>&) override
    {
        return true;
    }
    bool clipPicks(int32_t, double, bool, bool, const std::string&, double, double) override { return true; }
    bool interpolatePicks(int32_t, double, bool, bool, const std::string&, int32_t) override { return true; }
    bool outlierAndSmoothPicks(int32_t, double, double, double, const std::string&, int32_t) override
    {
        return true;
    }

    // Both stay null until setUp() assigns them, which it does before the store is given to the
    // window.
    std::shared_ptr<Table> shots, stations;
};

// State shared by all benchmarks, filled once by setUp(). stackShots and modelShots are the very
// tables behind updateWindow, so the hash loop reads and writes the same rows as the window's
// update.
struct Setup {
    std::string root;
    std::unique_ptr<ShotReceiverStackWidget> updateWindow;
    std::shared_ptr<Table> stackShots;
    std::shared_ptr<Table> modelShots;
    std::unique_ptr<ShotReceiverStackWidget> mapWindow;
    std::unique_ptr<ProfileManagerWidget> manager;
    std::vector<std::shared_ptr<Profile_New>> profiles;
    // Flat copy of the end points, in the same order as profiles: profile p starts at index 4 * p.
    // The plain loop depends on that order for its index to mean the same profile.
    std::vector<double> segments;  // x1, y1, x2, y2 per profile
};

// The function-local static is built on first use and lives until program exit, longer than
// main(). That is why the widgets in it are reset explicitly at the end of the run.
Setup& setup()
{
    static Setup s;
    return s;
}

// Lays the rows out on a grid 1000 points wide with a spacing of 10. Row 2345 gets Easting 3450
// and Northing 20; 10^5 rows fill 100 lines, while the small station tables of 10 or 1000 rows
// stay on the first line.
std::shared_ptr<Table> pointTable(const char* name, int32_t rows)
{
    std::shared_ptr<Table> t = benchPointTable(name, 1, rows);
    const int32_t e = t->column_add("Easting", ColumnType::Double);
    const int32_t n = t->column_add("Northing", ColumnType::Double);
    for (int32_t r = 0; r < rows; ++r) {
        t->putDouble(uint64_t(r), e, 10.0 * (r % 1000));
        t->putDouble(uint64_t(r), n, 10.0 * (r / 1000));
    }
    return t;
}

// Builds the whole fixture and returns false if a final check fails, so that a benchmark does not
// time an update or a search that does nothing. It reads root but never assigns it, so root must
// hold the data folder before this runs.
bool setUp()
{
    QuietStdout quiet;
    Setup& s = setup();

    // The update: a model of 10^5 shots and a stack table of the same IDs in
    // reverse order, picks -50 .. 49.
    auto dt = std::make_shared<Model_DT>(pointTable("Shot", kRows), pointTable("Station", 10), nullptr, nullptr);
    s.modelShots = dt->table_shot();
    // A start value the update cannot produce by the hash loop's rule, whose results here lie
    // between 75 and 124.5. The check at the end uses it to see whether row 0 was written.
    s.modelShots->column_set_double("DelayTime_1", 20.0);
    s.stackShots = std::make_shared<Table>("Shot", kRows);
    const int32_t id = s.stackShots->column_add("ShotID", ColumnType::Int32);
    const int32_t stackDT = s.stackShots->column_add("DelayTime_1", ColumnType::Double);
    const int32_t pick = s.stackShots->column_add("Pick_Stack", ColumnType::Double);
    for (int32_t r = 0; r < kRows; ++r) {
        // Row 0 gets ID 100000 and the last row gets ID 1, so matching rows by position would pair
        // the wrong shots and a real lookup by ID is needed.
        s.stackShots->putInt32(uint64_t(r), id, kRows - r);
        s.stackShots->putDouble(uint64_t(r), stackDT, 100.0);
        s.stackShots->putDouble(uint64_t(r), pick, double(r % 100 - 50));
    }
    auto store = std::make_shared<TableStore>();
    store->shots = s.stackShots;
    store->stations = pointTable("Station", 10);
    s.updateWindow = std::make_unique<ShotReceiverStackWidget>(nullptr, dt, nullptr, nullptr);
    // The window gets its store and its branch list by hand. The single entry agrees with the one
    // branch the store reports.
    s.updateWindow->m_stackStore = store;
    s.updateWindow->m_comboBranch->setStrings({"Branch #1"});

    // The statics map: a merge of 10^5 shots and a one-branch store.
    {
        // This object lives only in its own scope and is gone before the same name is opened again
        // below, this time without passing any tables.
        Program_Merge created("BenchStaticsMap", VelmoraAppData::data_root(s.root), pointTable("Shot", kRows), pointTable("Station", 1000));
    }
    auto merge = std::make_shared<Program_Merge>("BenchStaticsMap", VelmoraAppData::data_root(s.root), false, -9999);
    {
        // The stack tables are filled and saved under the Stacks folder here; the save has to come
        // before ShotStationStackStore::open() reads that folder for the map window.
        ShotStationStackManagerV2 built(1, merge->shot_table(), merge->station_table(), VelmoraAppData::root_path_of(s.root), "Stacks", -8.0f, 8.0f,
                                        4.0f);
        built.shot_table(1)->column_set_float("StackFold", 30.0f);
        // Every shot has the same pick of 3.0, the middle of the 0 to 6 colour range that the
        // plain table paint uses.
        built.shot_table(1)->column_set_double("Pick_Stack", 3.0);
        VELMORA_SETUP(built.save());
    }
    s.mapWindow = std::make_unique<ShotReceiverStackWidget>(merge, nullptr, nullptr, nullptr);
    s.mapWindow->m_stackStore = ShotStationStackStore::open(VelmoraAppData::root_path_of(s.root + "/Stacks"), merge);
    s.mapWindow->m_comboBranch->setStrings({"Branch #1"});
    s.mapWindow->m_comboColorScale->setStrings({"Pick_Stack"});
    // Fixes the plot size without showing the window. The table paint takes its image size from
    // this plot's viewport, so both paints depend on it.
    s.mapWindow->m_mapPlot->resize(600, 600);

    // The profiles: 10^4 parallel segments.
    const std::string folder = s.root + "/Profiles";
    for (int32_t p = 0; p < kProfiles; ++p) {
        const std::string name = "Profile_" + std::to_string(p + 1);
        VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(folder).child(name)));
        // Each segment starts at x = 0, 10 above the one before, and rises by 5 over a length that
        // grows by 1 per profile. Since the rise is less than the spacing, no two segments cross.
        const double y = 10.0 * p;
        s.profiles.push_back(Profile_New::create(name, VelmoraAppData::root_path_of(folder).child(name), 0.0, y, 1000.0 + p, y + 5.0));
        VELMORA_SETUP(s.profiles.back() != nullptr);
        // These must stay the same four numbers as given to Profile_New::create(), or the two
        // searches would measure different geometry.
        s.segments.insert(s.segments.end(), {0.0, y, 1000.0 + p, y + 5.0});
    }
    s.manager = std::make_unique<ProfileManagerWidget>(merge, "Bench");
    s.manager->m_profiles = s.profiles;
    // One untimed update, so the check below can see that it reached the model.
    s.updateWindow->updateModelDelayTimes_Shot();
    const bool updated = s.modelShots->getDouble(0, s.modelShots->column_index("DelayTime_1", -1)) != 20.0;
    // At x = 500, segment 5000 lies at y = 50000.4, about 2.6 from the click at 50003, while
    // segment 5001 at 50010.4 is about 7.4 away. The expected answer is the zero-based index 5000,
    // which is the profile named Profile_5001.
    return updated && s.mapWindow->m_stackStore && s.mapWindow->m_stackStore->valid() &&
           ProfileManagerWidget::nearestProfile(s.profiles, 500.0, 50003.0) == 5000;
}

// Output is silenced outside the loop, so creating and dropping the guard is not part of the time.
void BM_ModelDelayTimeUpdate(benchmark::State& state)
{
    ShotReceiverStackWidget& w = *setup().updateWindow;
    QuietStdout quiet;
    for (auto _ : state) w.updateModelDelayTimes_Shot();
}

// The baseline reads only the stack table and writes only the model, so every pass computes the
// same values and the passes stay comparable. Column indices are looked up once, before timing
// starts.
void BM_ModelDelayTimeUpdate_HashLoop(benchmark::State& state)
{
    Setup& s = setup();
    Table& stack = *s.stackShots;
    Table& model = *s.modelShots;
    const int32_t id = stack.column_index("ShotID", -1), dt = stack.column_index("DelayTime_1", -1),
                  pick = stack.column_index("Pick_Stack", -1), modelID = model.column_index("ShotID", -1),
                  modelDT = model.column_index("DelayTime_1", -1);
    for (auto _ : state) {
        // The map is rebuilt in each pass, so its cost counts towards the baseline. With duplicate
        // model IDs, emplace() keeps the first row.
        std::unordered_map<int64_t, int64_t> rows;
        rows.reserve(size_t(model.row_count()));
        for (int64_t r = 0; r < model.row_count(); ++r) rows.emplace(model.getInt64(uint64_t(r), modelID), r);
        for (int64_t i = 0; i < stack.row_count(); ++i) {
            const auto r = uint64_t(i);
            const double p = stack.getDouble(r, pick);
            // Half the pick is added to the delay time: a pick of -50 gives 75 and one of 49 gives
            // 124.5. A pick at or beyond 1999 either way, or NaN, fails the test and counts as
            // zero.
            const double v = stack.getDouble(r, dt) + (p > -1999.0 && p < 1999.0 ? 0.5 * p : 0.0);
            const auto at = rows.find(stack.getInt64(r, id));
            // A stack row without a model row, or with a result not strictly between 1 and 3000,
            // leaves the model value as it was. If a stack ID occurred twice, the later row would
            // win.
            if (at != rows.end() && v > 1.0 && v < 3000.0) model.putDouble(uint64_t(at->second), modelDT, v);
        }
        // Makes the compiler treat the written table memory as observed, so the stores cannot be
        // dropped.
        benchmark::ClobberMemory();
    }
}

void BM_StaticsMapReload(benchmark::State& state)
{
    ShotReceiverStackWidget& w = *setup().mapWindow;
    for (auto _ : state) {
        w.reloadMapPlot();
        // Fetching the image belongs to the measured work, and handing its bits to DoNotOptimize
        // keeps the result in use.
        QImage image = w.m_mapPlot->m_plot->m_image->image();
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_StaticsMapReload_TablePaint(benchmark::State& state)
{
    ShotReceiverStackWidget& w = *setup().mapWindow;
    // One untimed reload and image request come first, so the viewport taken below is in the state
    // the map itself leaves it in.
    w.reloadMapPlot();
    w.m_mapPlot->m_plot->m_image->image();
    const std::shared_ptr<Viewport2D> viewport = w.m_mapPlot->m_viewport2D;
    auto colours = std::make_shared<Painter_ColorArray>(100);
    colours->setRange(0.0, 6.0);
    // The false flag selects the shots, and branch 1 is the one whose picks setUp() filled.
    // Columns and colouring are set by hand because this painter runs without the window.
    PR_Table shots(w.m_stackStore->branchTable(false, 1));
    shots.m_xColumn = "Easting";
    shots.m_yColumn = "Northing";
    shots.m_colorColumn = "Pick_Stack";
    shots.m_colorByColumn = true;
    QImage image(viewport->m_width, viewport->m_height, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // The painter is created per pass and ends with it, so each pass is a complete paint. The
        // image is painted over without clearing, since its pixels are not read afterwards.
        QPainter painter(&image);
        shots.pri_RenderBase(&painter, viewport, colours, 0);
    }
}

void BM_ProfileNearest(benchmark::State& state)
{
    const auto& profiles = setup().profiles;
    double y = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ProfileManagerWidget::nearestProfile(profiles, 500.0, y));
        // Moves the click by 777 per pass and returns to 0 after 90132, which gives 117 positions,
        // all within the range of the profiles. The plain loop and the map click use the same
        // sequence, so the ratios compare equal queries.
        y = y > 90000.0 ? 0.0 : y + 777.0;
    }
}

void BM_ProfileNearest_PlainLoop(benchmark::State& state)
{
    const std::vector<double>& s = setup().segments;
    double y = 0.0;
    for (auto _ : state) {
        int64_t best = -1;
        double bestDistance = 1e20;
        for (size_t p = 0; p < s.size() / 4; ++p) {
            const double x1 = s[4 * p], y1 = s[4 * p + 1], dx = s[4 * p + 2] - x1, dy = s[4 * p + 3] - y1;
            // Projects the click onto the segment and clamps to its ends, so points beyond an end
            // measure to that end. The divisor cannot be zero, as every dx is at least 1000.
            const double t = std::clamp(((500.0 - x1) * dx + (y - y1) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
            const double ex = x1 + t * dx - 500.0, ey = y1 + t * dy - y;
            const double d = std::sqrt(ex * ex + ey * ey);
            // The strict comparison keeps the lower index on a tie. For y = 777, segment 77 is
            // about 4.7 away and segment 78 about 5.3, so best becomes 77.
            if (d < bestDistance) {
                bestDistance = d;
                best = int64_t(p);
            }
        }
        benchmark::DoNotOptimize(best);
        y = y > 90000.0 ? 0.0 : y + 777.0;
    }
}

// Times the complete handler on the manager, which holds the same profiles as the search
// benchmarks.
void BM_ProfileMapClick(benchmark::State& state)
{
    ProfileManagerWidget& w = *setup().manager;
    QuietStdout quiet;
    double y = 0.0;
    for (auto _ : state) {
        w.handleMapClick(500.0, y);
        y = y > 90000.0 ? 0.0 : y + 777.0;
    }
}

}  // namespace

// MinTime(1.0) and UseRealTime() become part of the reported name, as "/min_time:1.000/real_time".
// The names in main() repeat that suffix, so a change to either option here has to be made there
// too.
BENCHMARK(BM_ModelDelayTimeUpdate)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_ModelDelayTimeUpdate_HashLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_StaticsMapReload)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_StaticsMapReload_TablePaint)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_ProfileNearest)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_ProfileNearest_PlainLoop)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_ProfileMapClick)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

// In each entry the first name is the measured benchmark and the second its baseline; the plain
// distance loop is the baseline for two of them. Both names must match the registered ones
// exactly.
int main(int argc, char** argv)
{
    return runOffscreenWithRatios<QApplication>(
        argc, argv, setup().root,
        {{"delay-time update, 10^5 stack rows on 10^5 model rows, vs a plain loop with a hash lookup",
          "BM_ModelDelayTimeUpdate/min_time:1.000/real_time",
          "BM_ModelDelayTimeUpdate_HashLoop/min_time:1.000/real_time"},
         {"statics map reload and paint, 10^5 shots, vs the one PR_Table paint",
          "BM_StaticsMapReload/min_time:1.000/real_time", "BM_StaticsMapReload_TablePaint/min_time:1.000/real_time"},
         {"nearest of 10^4 profiles vs a plain loop over the segment distances",
          "BM_ProfileNearest/min_time:1.000/real_time", "BM_ProfileNearest_PlainLoop/min_time:1.000/real_time"},
         {"whole map click over 10^4 profiles (redraw included) vs the plain distance loop",
          "BM_ProfileMapClick/min_time:1.000/real_time", "BM_ProfileNearest_PlainLoop/min_time:1.000/real_time"}},
        setUp, [] {
            // Qt widgets have to be destroyed before the application object. Left to the static in
            // setup(), they would live until after main() returned.
            setup().updateWindow.reset();
            setup().mapWindow.reset();
            setup().manager.reset();
        });
}
