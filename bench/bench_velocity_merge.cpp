// The merge velocity picking window's heavy steps side by side with what
// they are compared with:
// - a velocity semblance panel of 100 trials on 120 traces x 1000 samples
//   (one recompute) against the published suvelan rate on this class of
//   machine (0.31 s per CMP at 100 velocities on 240 traces, 0.155 s scaled
//   to 120 traces), printed beside it, and against its engine calls alone,
//   which shows the square-root pass;
// - the offset binning and (empty) processing of a 2000-trace gather against
//   Gather::copy of the same gather;
// - Echos and OpenCPS imports of 10^6 (time, velocity) pairs in 10^4
//   functions against a plain std::from_chars pass over the same text;
// - the Cardovane XML import of 10^4 locations x 20 entries against a bare
//   QXmlStreamReader pass over the same file;
// - one automatic pick (key P: a Moveout_Picker search), in ms.
#include "bench/benchsupport.h"
#include "bench/ratioreporter.h"
#include "data/Gather/gather.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Velocity/moveout.h"
#include "data/Velocity/semblance.h"
#include "data/Velocity/velocitymanager.h"
#include "data/Velocity/velocitypicks.h"
#include "qt/Velocity/velocitypickerwidget.h"
#include "qt/Velocity/velpick_analysis_base.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QXmlStreamReader>

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// With a 4 ms interval the record runs from 0 to 3996 ms, so an event later than that does not
// appear in a trace.
constexpr int kSamples = 1000;
constexpr float kDigi = 4.0f;

// main fills this before the benchmarks run. The text fixtures and the merge build their paths
// from it, so none of them may be asked for earlier.
std::string g_root;

// Traces 25 m apart with a hyperbola at 800 ms and 2500 m/s.
std::shared_ptr<Gather> cmpGather(int traces)
{
    auto g = Gather::create(nullptr, nullptr, 0.0f, kDigi, kSamples);
    const int32_t offset = g->headerIndexAdd(Hdr::Trace, Hdr::Offset, 6);
    std::vector<float> s(kSamples);
    for (int i = 0; i < traces; ++i) {
        const double x = 50.0 + i * 25.0;
        // The factor 1e6 turns seconds squared into milliseconds squared. At x = 50 m the delay is
        // 20 ms and t is about 800.25 ms; at x = 3025 m, trace 119, it is 1210 ms and t is about
        // 1450.5 ms. From trace 390 on, t lies past the last sample, so most of a 2000-trace
        // gather holds little more than the ripple.
        const double t = std::sqrt(800.0 * 800.0 + 1e6 * x * x / (2500.0 * 2500.0));
        for (int k = 0; k < kSamples; ++k) {
            // This is the argument of a 25 Hz Ricker wavelet centred on t; the division by 1000
            // brings milliseconds to seconds. It is zero at the event, where the wavelet reaches
            // 1.
            const double a = M_PI * 25.0 * (k * kDigi - t) / 1000.0;
            // The added ripple takes the values 0 to 0.04 from the indices alone, so the gather is
            // identical in every run and quiet samples are not all zero.
            s[static_cast<size_t>(k)] = static_cast<float>((1 - 2 * a * a) * std::exp(-a * a)) + 0.01f * ((k * 7 + i) % 5);
        }
        auto trace = g->getTrace(i, true);
        trace->setHeader(offset, x);
        trace->setSamples(kSamples, s.data(), true);
    }
    return g;
}

// The window on a merge of its own, with a map that loads a fixed gather.
class BenchPicker : public VelocityPickerWidget {
public:
    BenchPicker(const std::shared_ptr<Program_Merge>& merge, std::shared_ptr<Gather> gather)
        : VelocityPickerWidget(merge, "Vel1", 3), m_fixed(std::move(gather))
    {
    }
    // Hands out a copy, so whatever the window does to a loaded gather leaves m_fixed as it was
    // for the next load.
    std::shared_ptr<Gather> mapGather() override { return m_fixed->copy(); }
    std::shared_ptr<Gather> m_fixed;
};

// Returns a reference to the static pointer itself, which lets main release the merge before the
// program's statics are destroyed.
std::shared_ptr<Program_Merge>& merge()
{
    static std::shared_ptr<Program_Merge> m;
    if (!m) {
        QuietStdout quiet;
        { Program_Merge("VelocityBench", VelmoraAppData::data_root(g_root), benchPointTable("Shot", 1, 4), benchPointTable("Station", 100, 4)); }
        // The braced temporary above is built with its two point tables and destroyed before this
        // object is made from the same name and root, so the two never exist together.
        m = std::make_shared<Program_Merge>("VelocityBench", VelmoraAppData::data_root(g_root), false, -9999);
    }
    return m;
}

// One window serves all the benchmarks that need it, built on first use with a 2000-trace gather.
// Texts typed into its fields stay there for the next benchmark, so each one must set the fields
// its own measurement depends on.
std::unique_ptr<BenchPicker>& window()
{
    static std::unique_ptr<BenchPicker> w;
    if (!w) {
        QuietStdout quiet;
        w = std::make_unique<BenchPicker>(merge(), cmpGather(2000));
    }
    return w;
}

// ---- velocity semblance panel ------------------------------------------------

void BM_MergeVelocityPanelRecompute(benchmark::State& state)
{
    auto& w = *window();
    {
        // The inner block ends the silence before the timed loop starts.
        QuietStdout quiet;
        w.m_leMaxOffset->setText("3024");  // 120 traces
        w.m_leTracesPerBin->setText("5");
        // The click comes after the two texts because it is the step that loads the gather, and
        // the options have to be in place by then.
        w.handleMapLeftClick(0.0, 0.0);
    }
    // Index 1 is the velocity semblance panel; BM_AutoPickKeyQ casts the same element to that
    // type.
    auto& panel = *w.m_panels[1];
    for (auto _ : state) panel.recompute();
    state.counters["traces"] = panel.m_gather ? panel.m_gather->traceCount() : 0;
}

// The same trials through the engine alone: moveout and semblance, no
// square root, no plot.
void BM_MergeVelocityPanelEngine(benchmark::State& state)
{
    // Offsets run from 50 to 3025 m. The gather is built once, outside the timing.
    auto g = cmpGather(120);
    auto moveout = std::make_shared<Moveout_Array>(0.0f, kDigi, kSamples);
    auto semblance = std::make_shared<Semblance>(0.0f, kDigi, kSamples);
    for (auto _ : state) {
        for (int j = 0; j < 100; ++j) {
            // The trial velocities rise in 99 steps of about 70.7, from 4000 at j = 0 to 11000 at
            // j = 99. The one moveout object is reused for all of them.
            moveout->apply_v(g, 25.0f, static_cast<float>(4000.0 + j * 70.7070707), false);
            // The limit is read from the moveout just applied, so this line has to stay between
            // apply_v and compute.
            semblance->offset_limit_set(moveout->m_maxOffset);
            benchmark::DoNotOptimize(semblance->compute(moveout, 11, 0.0f));
        }
    }
}

// ---- offset binning and processing -------------------------------------------

void BM_OffsetBinAndProcess(benchmark::State& state)
{
    auto& w = *window();
    QuietStdout quiet;
    w.m_leMaxOffset->setText("40000");
    // Traces lie 25 m apart, so a bin 50 wide spans about two of them, far below this figure.
    w.m_leTracesPerBin->setText("1000");
    w.m_leBinSize->setText("50");
    // The input is set directly from the fixed gather, so no map click is needed, and every timed
    // call starts from this same input.
    w.m_inputGather = w.m_fixed->copy();
    // The panels' recomputation is not part of it.
    auto panels = std::move(w.m_panels);
    for (auto _ : state) w.handleOffsetOptions();
    // The panels must go back before the function returns, because the window is shared and other
    // benchmarks index m_panels[1].
    w.m_panels = std::move(panels);
    state.counters["binned"] = w.m_binnedGather ? w.m_binnedGather->traceCount() : 0;
}

void BM_OffsetGatherCopy(benchmark::State& state)
{
    auto g = cmpGather(2000);
    for (auto _ : state) benchmark::DoNotOptimize(g->copy());
}

// ---- imports -------------------------------------------------------------------

constexpr int kFunctions = 10000;
// 10000 functions of 100 pairs give the 10^6 pairs of the two text imports.
constexpr int kPairs = 100;

// Opening for writing only truncates a file of that name. The QFile is destroyed on return, which
// flushes and closes it, so the caller can read the path at once.
std::string writeText(const char* name, const std::string& text)
{
    const std::string path = g_root + "/" + name;
    QFile f(QString::fromStdString(path));
    f.open(QIODevice::WriteOnly);
    f.write(text.data(), static_cast<qint64>(text.size()));
    return path;
}

// The text is built and written on the first call only; later calls return the stored path. The
// benchmark library may enter a benchmark several times to settle its iteration count, and this
// keeps the file from being rewritten each time.
const std::string& echosPath()
{
    static std::string path;
    if (path.empty()) {
        std::string text;
        char line[128];
        for (int f = 0; f < kFunctions; ++f) {
            // The functions lie on a 100 x 100 lattice with no position repeated: f = 1234 gives
            // 34000 and 12000.
            std::snprintf(line, sizeof line, "VFUNC %d %d\n", 1000 * (f % 100), 1000 * (f / 100));
            text += line;
            // Four pairs go on a line, so each function takes 25 lines after its VFUNC line.
            for (int p = 0; p < kPairs; p += 4) {
                for (int q = p; q < p + 4; ++q) {
                    // The time comes first, then the velocity. For f = 10 and q = 3 this writes
                    // "120 1533 ", as 1500 + 30 + 10 % 7 is 1533. The last term makes neighbouring
                    // functions differ.
                    std::snprintf(line, sizeof line, "%d %d ", q * 40, 1500 + q * 10 + f % 7);
                    text += line;
                }
                text += "\n";
            }
        }
        path = writeText("echos.txt", text);
    }
    return path;
}

const std::string& openCpsPath()
{
    static std::string path;
    if (path.empty()) {
        std::string text = "X Y Z TIME VEL\n";
        char line[128];
        for (int f = 0; f < kFunctions; ++f)
            for (int p = 0; p < kPairs; ++p) {
                // Each line carries its full position, so a function is repeated over 100
                // consecutive lines. For f = 101 and p = 2 the line is "1000, 1000, 0, 80, 1520".
                std::snprintf(line, sizeof line, "%d, %d, 0, %d, %d\n", 1000 * (f % 100), 1000 * (f / 100), p * 40,
                              1500 + p * 10);
                text += line;
            }
        path = writeText("opencps.csv", text);
    }
    return path;
}

const std::string& xmlPath()
{
    static std::string path;
    if (path.empty()) {
        std::string text = "<?xml version=\"1.0\"?>\n<Functions>\n";
        char line[160];
        for (int f = 0; f < kFunctions; ++f) {
            // The X value ends in .5, so the coordinates include real fractions. Twenty entries
            // per location make 200000 in all.
            std::snprintf(line, sizeof line, "<Location X=\"%d.5\" Y=\"%d.0\">\n", 1000 * (f % 100), 1000 * (f / 100));
            text += line;
            for (int p = 0; p < 20; ++p) {
                std::snprintf(line, sizeof line, "  <Entry Time=\"%d\" Velocity=\"%d\"/>\n", p * 100, 1500 + p * 50);
                text += line;
            }
            text += "</Location>\n";
        }
        text += "</Functions>\n";
        path = writeText("functions.xml", text);
    }
    return path;
}

// Every number of the file, token by token, through std::from_chars.
double fromCharsPass(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    double sum = 0.0;
    while (p < end) {
        while (p < end && (*p == ' ' || *p == '\n' || *p == ',' || *p == '\r')) ++p;
        double v = 0.0;
        // std::from_chars does not skip leading blanks, hence the loop before it. On a word such
        // as VFUNC it fails without moving, and the branch below steps to the next blank or line
        // end; without that the outer loop would never finish.
        const auto r = std::from_chars(p, end, v);
        if (r.ec == std::errc()) {
            sum += v;
            p = r.ptr;
        } else {
            while (p < end && *p != ' ' && *p != '\n') ++p;
        }
    }
    // The sum covers positions as well as pairs: 2020000 numbers in the Echos text and 5000000 in
    // the OpenCPS one. Returning it gives the callers something to keep alive.
    return sum;
}

void BM_EchosImport(benchmark::State& state)
{
    auto& w = *window();
    const std::string path = echosPath();
    QuietStdout quiet;
    const RootPath at = VelmoraAppData::root_path_of(path);
    for (auto _ : state) w.import_echos_xy(at);
    // Read once after the loop, so it shows what the last import left in the shared window, to be
    // held against the 10^4 functions in the file.
    state.counters["locations"] = static_cast<double>(w.m_velocity->m_picks->m_locations.size());
}

void BM_EchosFromChars(benchmark::State& state)
{
    const std::string path = echosPath();
    for (auto _ : state) benchmark::DoNotOptimize(fromCharsPass(path));
}

void BM_OpenCPSImport(benchmark::State& state)
{
    auto& w = *window();
    const std::string path = openCpsPath();
    QuietStdout quiet;
    const RootPath at = VelmoraAppData::root_path_of(path);
    for (auto _ : state) w.import_opencps(at);
    state.counters["locations"] = static_cast<double>(w.m_velocity->m_picks->m_locations.size());
}

void BM_OpenCPSFromChars(benchmark::State& state)
{
    const std::string path = openCpsPath();
    for (auto _ : state) benchmark::DoNotOptimize(fromCharsPass(path));
}

void BM_XmlImport(benchmark::State& state)
{
    auto& w = *window();
    const std::string path = xmlPath();
    QuietStdout quiet;
    // The debug lines are the platform's log: kept out of the measurement.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    const RootPath at = VelmoraAppData::root_path_of(path);
    for (auto _ : state) w.import_xml(at);
    // The handler is process-wide; passing null brings back Qt's default one for the benchmarks
    // that follow.
    qInstallMessageHandler(nullptr);
    state.counters["locations"] = static_cast<double>(w.m_velocity->m_picks->m_locations.size());
}

void BM_XmlReaderPass(benchmark::State& state)
{
    const std::string path = xmlPath();
    for (auto _ : state) {
        QFile f(QString::fromStdString(path));
        // The file is opened afresh in each iteration, so reading it is part of the time.
        f.open(QIODevice::ReadOnly | QIODevice::Text);
        QXmlStreamReader xml(&f);
        double sum = 0.0;
        // atEnd also becomes true after a parse error, so malformed text ends the loop too.
        while (!xml.atEnd()) {
            // An empty element yields both a start and an end token; testing for the start counts
            // each entry once.
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("Entry"))
                sum += xml.attributes().value(QLatin1String("Time")).toDouble() +
                       xml.attributes().value(QLatin1String("Velocity")).toDouble();
        }
        benchmark::DoNotOptimize(sum);
    }
}

// ---- automatic pick --------------------------------------------------------------

void BM_AutoPickKeyQ(benchmark::State& state)
{
    auto& w = *window();
    {
        QuietStdout quiet;
        // The shared window may still hold the 40000 of the binning benchmark, so the limit is set
        // again before the click reloads the gather.
        w.m_leMaxOffset->setText("3024");
        w.handleMapLeftClick(0.0, 0.0);
    }
    // The cast is unchecked and holds only while element 1 is the velocity semblance panel.
    auto& panel = static_cast<VelPick_Analysis_VelocitySemblance&>(*w.m_panels[1]);
    // One picker search per key press, with its picks and save; the panels'
    // recomputation that the window runs afterwards is not part of it.
    QObject::disconnect(&panel, nullptr, &w, nullptr);
    QuietStdout quiet;
    // The search is asked for at 2500 m/s and 800 ms, which is where cmpGather puts its event.
    for (auto _ : state) panel.autoPick(2500.0, 800.0);
}

}  // namespace

// The function names registered here are the strings by which main pairs and looks up the results,
// so a renamed benchmark must be renamed there as well.
BENCHMARK(BM_MergeVelocityPanelRecompute)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeVelocityPanelEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OffsetBinAndProcess)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OffsetGatherCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EchosImport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EchosFromChars)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCPSImport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCPSFromChars)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlImport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlReaderPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutoPickKeyQ)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Comes before the QApplication, because Qt picks its platform when that object is
    // constructed.
    offscreenQt();
    BenchDataRoot root;
    g_root = root.path();
    root.open();
    QApplication app(argc, argv);
    interleaveRepetitions(argc, argv);
    // Each entry holds a label, the measured benchmark and the one it is compared with.
    const std::vector<Ratio> ratios = {
        {"merge velocity panel, 100 rows on 120 x 1000, vs its engine calls", "BM_MergeVelocityPanelRecompute",
         "BM_MergeVelocityPanelEngine"},
        {"offset binning and empty stream on 2000 traces vs Gather::copy", "BM_OffsetBinAndProcess",
         "BM_OffsetGatherCopy"},
        {"Echos import, 10^6 pairs in 10^4 functions, vs from_chars", "BM_EchosImport", "BM_EchosFromChars"},
        {"OpenCPS import, 10^6 pairs in 10^4 functions, vs from_chars", "BM_OpenCPSImport", "BM_OpenCPSFromChars"},
        {"Cardovane XML import, 10^4 x 20 entries, vs a bare QXmlStreamReader pass", "BM_XmlImport",
         "BM_XmlReaderPass"},
    };
    RatioSteps steps;
    steps.afterRatios = [](const RatioReporter& r) {
        const double panel = r.seconds("BM_MergeVelocityPanelRecompute");
        // The test keeps a benchmark without a time out of the report and avoids a division by
        // zero. A panel time of 0.031 s would print 5.0x.
        if (panel > 0)
            std::printf("merge velocity panel vs suvelan's published 0.155 s (120 traces): %.1fx faster\n",
                        0.155 / panel);
        const double pick = r.seconds("BM_AutoPickKeyQ");
        if (pick > 0) std::printf("automatic pick (key P): %.1f ms per key press (target below 200)\n", pick * 1000);
    };
    const int code = runWithRatios(argc, argv, ratios, kRatioTitle, steps);
    QuietStdout quiet;
    // Both statics are released here while the QApplication still exists, since a widget must not
    // outlive it. The window goes first because it was built on the merge.
    window().reset();
    merge().reset();
    return code;
}
