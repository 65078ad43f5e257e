// The model database button's PointNumber CSV import: a file of 10^6
// "PointNumber,value" lines into a station column of a model of 10^5
// stations (ten lines per point, the last one wins), the column saved in the
// model folder, side by side with a plain strtoll/strtod loop over the same
// file read whole with one fread (the parse alone, the least any import of
// these lines does). Both sides are checked to give the same last value of
// every point first.

#include "bench/ratioreporter.h"
#include "data/DelayTime/model_dt.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "qt/Database/csv_import2d_pointnumber_widget.h"
#include "qt/Shared/fileselectorwidget.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

using namespace Tarnwick;

namespace {

// The line count is a whole multiple of kStations, so the file makes ten full passes over the
// points. Each point then occurs exactly ten times, and its winning line is among the last
// 100,000.
constexpr int64_t kLines = 1000000;
constexpr int64_t kStations = 100000;
constexpr int64_t kFirstPoint = 1000;

// The value of line i, and its point number.
double lineValue(int64_t i) { return 0.001 * static_cast<double>(i % 977) + static_cast<double>(i / kStations); }
int64_t linePoint(int64_t i) { return kFirstPoint + i % kStations; }

// The folder is declared first, so it is destroyed last: the model is released before
// QTemporaryDir removes the files beneath it.
struct Scene {
    QTemporaryDir dir{QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString()))};
    std::string file;
    std::shared_ptr<Model_DT> model;
};

Scene& scene()
{
    // Built once, on the first call, and shared from then on. The check and both benchmarks call
    // scene() ahead of their timed loops, so writing the file and filling the tables is not
    // measured.
    static Scene s = [] {
        Scene sc;
        sc.file = sc.dir.filePath("points.csv").toStdString();
        FILE* f = std::fopen(sc.file.c_str(), "w");
        for (int64_t i = 0; i < kLines; ++i)
            std::fprintf(f, "%lld,%.3f\n", static_cast<long long>(linePoint(i)), lineValue(i));
        std::fclose(f);
        // Row r holds point 1000 + r, the same numbering linePoint() uses, so the station table's
        // points 1000 to 100999 are just those in the file. The column indices come from
        // column_add, so the fill does not depend on the order of the columns.
        auto table = [](const char* name, int64_t rows, int32_t firstID) {
            auto t = std::make_shared<Table>(name, rows);
            const int32_t id = t->column_add(t->id_column_name(), ColumnType::Int32);
            const int32_t point = t->column_add(Hdr::PointNumber, ColumnType::Int32);
            const int32_t e = t->column_add(Hdr::Easting, ColumnType::Double);
            const int32_t n = t->column_add(Hdr::Northing, ColumnType::Double);
            for (int64_t r = 0; r < rows; ++r) {
                const auto u = static_cast<uint64_t>(r);
                t->putInt32(u, id, firstID + static_cast<int32_t>(r));
                t->putInt32(u, point, static_cast<int32_t>(kFirstPoint + r));
                t->putDouble(u, e, 10.0 * static_cast<double>(r));
                t->putDouble(u, n, 0.0);
            }
            // Called only once every row has its ID, since the values it works from must be in
            // place.
            t->prepMapID();
            return t;
        };
        auto grid = std::make_shared<ModelGrid>();
        grid->setup(0, 0, 100, 0, 101, 3);
        const std::string folder = sc.dir.filePath("DT").toStdString();
        QDir().mkpath(QString::fromStdString(folder));
        sc.model = std::make_shared<Model_DT>(VelmoraAppData::root_path_of(folder), "DT", table("Shot", 10, 1000), table("Station", kStations, 2000000),
                                              grid);
        return sc;
    }();
    return s;
}

// The plain loop: the whole file in one read, each line parsed with strtoll
// and strtod, the pairs kept.
std::vector<std::pair<int64_t, double>> plainParse(const std::string& path)
{
    std::vector<std::pair<int64_t, double>> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    // An unreadable file gives an empty list, which the benchmark reports as lost lines and
    // sameResults() counts as a difference at every station.
    if (!f) return out;
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    std::string text(static_cast<size_t>(size), '\0');
    const size_t got = std::fread(text.data(), 1, text.size(), f);
    std::fclose(f);
    // Cuts the text to what fread delivered, so a short read does not leave zero bytes to be
    // parsed as lines.
    text.resize(got);
    out.reserve(static_cast<size_t>(kLines));
    // c_str() ends in a zero byte, which stops strtoll and strtod at the end of the text even if
    // the last line has no newline.
    const char* p = text.c_str();
    const char* end = p + text.size();
    while (p < end) {
        char* stop = nullptr;
        const long long point = std::strtoll(p, &stop, 10);
        // strtoll leaves stop at p when it finds no number, so a line starting with text, such as
        // a header, is passed over, as is one whose number is not directly followed by a comma.
        if (stop != p && *stop == ',') {
            const char* valueText = stop + 1;
            const double value = std::strtod(valueText, &stop);
            if (stop != valueText) out.emplace_back(point, value);
        }
        while (stop < end && *stop != '\n') ++stop;
        // For "1007,0.007" the comma is at offset 4, the value starts at 5, stop rests on the
        // newline at 10 and the next line starts at 11. On the last line this steps beyond end and
        // finishes the loop.
        p = stop + 1;
    }
    return out;
}

bool runImport(CSV_Import2D_PointNumber_Widget& panel) { return panel.import(); }

void BM_PointNumberImport_1MLines(benchmark::State& state)
{
    Scene& s = scene();
    CSV_Import2D_PointNumber_Widget panel(nullptr, s.model, "Station");
    panel.m_file->m_lePath->setText(QString::fromStdString(s.file));
    panel.m_leColumn->setText("Imported");
    // The panel and its fields are set up before this loop, so the time is that of import() alone.
    // The same column name is used on each pass.
    for (auto _ : state)
        if (!runImport(panel)) {
            state.SkipWithError("import failed");
            return;
        }
    // An iteration-invariant rate is multiplied by the iteration count before it is divided by the
    // time, so the counter takes the lines of one import.
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(kLines), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_StrtollStrtodLoop_1MLines(benchmark::State& state)
{
    const std::string file = scene().file;
    for (auto _ : state) {
        auto pairs = plainParse(file);
        benchmark::DoNotOptimize(pairs.data());
        // The generated file has only well-formed lines, so any other count means that the file
        // was not opened or not read whole.
        if (pairs.size() != static_cast<size_t>(kLines)) {
            state.SkipWithError("lines lost");
            return;
        }
    }
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(kLines), benchmark::Counter::kIsIterationInvariantRate);
}

// Every station gets the value of the last line of its point, on both sides.
bool sameResults()
{
    Scene& s = scene();
    CSV_Import2D_PointNumber_Widget panel(nullptr, s.model, "Station");
    panel.m_file->m_lePath->setText(QString::fromStdString(s.file));
    panel.m_leColumn->setText("Imported");
    if (!panel.import()) {
        std::printf("the import failed\n");
        return false;
    }
    // Assigning through operator[] overwrites earlier entries, so the 10^6 pairs shrink to 10^5
    // with the last line of each point kept, the rule the import is held to.
    std::unordered_map<int64_t, double> last;
    for (const auto& [point, value] : plainParse(s.file)) last[point] = value;
    const auto t = s.model->table_station();
    const int32_t c = t->column_index("Imported", -1);
    const int32_t pc = t->column_index(Hdr::PointNumber, -1);
    int64_t wrong = 0;
    for (int64_t r = 0; r < t->row_count(); ++r) {
        const auto u = static_cast<uint64_t>(r);
        const auto it = last.find(t->getInt64(u, pc));
        // The values are compared without a tolerance: both sides have to turn the same decimal
        // text into the same double. A station whose point is not in the file counts as wrong too.
        if (it == last.end() || t->getDouble(u, c) != it->second) ++wrong;
    }
    std::printf("PointNumber import: %lld lines, %lld stations, %lld stations differ from the plain parse\n",
                static_cast<long long>(kLines), static_cast<long long>(t->row_count()), static_cast<long long>(wrong));
    return wrong == 0;
}

// Repetitions(3) adds "/repeats:3" to the reported name, and main() looks the results up by that
// full name, so the two must change together.
BENCHMARK(BM_PointNumberImport_1MLines)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_StrtollStrtodLoop_1MLines)->Unit(benchmark::kMillisecond)->Repetitions(3);

}  // namespace

int main(int argc, char** argv)
{
    // Comes before the QApplication, because Qt chooses its platform plugin while that object is
    // constructed. The QApplication in turn must exist before the first panel, since a QWidget
    // cannot be made without one.
    offscreenQt();
    QApplication app(argc, argv);
    interleaveRepetitions(argc, argv);
    RatioSteps steps;
    steps.beforeRuns = [] { return sameResults(); };
    const std::vector<Ratio> ratios = {{"PointNumber import, 10^6 lines (aim <= 2) vs a strtoll/strtod loop",
                                        "BM_PointNumberImport_1MLines/repeats:3",
                                        "BM_StrtollStrtodLoop_1MLines/repeats:3"}};
    return runWithRatios(argc, argv, ratios, kRatioTitle, steps);
}
