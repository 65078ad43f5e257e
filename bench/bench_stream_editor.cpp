// The stream editor's share of a window's work, each beside the least it can
// cost: a gather of 240 traces x 2000 samples run through ten AGC/RMS editors
// against the same items called directly on the same copy; the copy itself
// against memcpy of its samples; a stream of 15 items saved and opened again
// against the same bytes written and read through QFile; and the header map
// grid's refill with 49 entries against the six-trace read it makes. Prints
// the ratios after the runs. Also times the panels of all 54 Add-menu
// editors built offscreen on a small merge, beside the registry alone (a
// figure, without an aim).
#include "bench/benchsupport.h"
#include "bench/mergefixture.h"
#include "bench/ratioreporter.h"
#include "data/Gather/gather.h"
#include "data/Gather/stream.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Segy/segydictionaryeditorwidget.h"
#include "qt/Stream/streamitem_ui.h"
#include "qt/Stream/streamitem_ui_amplitude.h"
#include "qt/Stream/streamitem_ui_list.h"
#include "qt/Stream/streamitemsequence_ui.h"
#include "tests/tools/setup_saves.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

constexpr int32_t kTraces = 240;
constexpr int32_t kSamples = 2000;

// Fills the traces with a slow sine plus a repeatable disturbance: the remainder minus 6 lies
// between -6 and 6, which adds at most 0.06 either way. No random numbers are used, so every run
// sees the same data.
std::shared_ptr<Gather> makeGather()
{
    auto g = Gather::create(std::make_shared<DataStore>(), nullptr, 0.0f, 2.0f, kSamples);
    std::vector<float> v(static_cast<size_t>(kSamples));
    for (int32_t i = 0; i < kTraces; ++i) {
        auto t = g->getTrace(i, true);
        for (int32_t k = 0; k < kSamples; ++k)
            v[size_t(k)] = std::sin(0.01f * float(k + i)) + 0.01f * float((i * 31 + k * 17) % 13 - 6);
        t->m_sampleInterval = 2.0f;
        t->setSamples(kSamples, v.data(), true);
    }
    // Adds the offset column to the header dictionary only; no trace is given a value for it here.
    g->m_dictionary->addEntry("Trace", "Offset", 6);
    return g;
}

// One gather for all the benchmarks that need it. They process copies or only read it, and must go
// on doing so, or the runs would influence each other.
std::shared_ptr<Gather>& gather()
{
    static std::shared_ptr<Gather> g = makeGather();
    return g;
}

// Ten editors, AGC and RMS in turn.
struct TenEditors {
    std::shared_ptr<StreamSharedData> shared = std::make_shared<StreamSharedData>();
    StreamItemSequence_UI sequence;
    TenEditors()
    {
        for (int i = 0; i < 10; ++i) {
            auto options = std::make_shared<DataStore>();
            // Even positions get an AGC editor with its window given as text, odd ones an RMS
            // editor with an empty record: five of each.
            if (i % 2 == 0) {
                options->value_set("Window", "250");
                sequence.append(std::make_shared<StreamItem_UI_AGC>(shared, options));
            } else {
                sequence.append(std::make_shared<StreamItem_UI_RMS>(shared, options));
            }
        }
    }
};

void BM_Editors_ProcessGather(benchmark::State& state)
{
    TenEditors e;
    for (auto _ : state) {
        // The copy is inside the timed loop here and in the direct version, so each round starts
        // from unprocessed samples and both sides carry the same extra cost.
        auto out = e.sequence.processGather(gather()->copy());
        benchmark::DoNotOptimize(out.get());
    }
}

void BM_Items_ProcessDirect(benchmark::State& state)
{
    TenEditors e;
    for (auto _ : state) {
        std::shared_ptr<Gather> g = gather()->copy();
        // Calls the processing item behind each editor, in order. The gather returned by one item
        // is the input of the next, as an item may hand back a different object.
        for (const auto& editor : e.sequence.m_items) g = editor->m_item->process(g);
        benchmark::DoNotOptimize(g.get());
    }
}

void BM_Gather_Copy(benchmark::State& state)
{
    for (auto _ : state) {
        auto copy = gather()->copy();
        benchmark::DoNotOptimize(copy.get());
    }
}

// A trace holds its samples twice (as stored and as worked on): the copy's
// floor is one memcpy of each.
void BM_Gather_MemcpySamples(benchmark::State& state)
{
    // Two pointers a trace, 480 in all, collected before timing so that the loop consists of
    // copies alone.
    std::vector<const float*> from;
    for (int32_t i = 0; i < kTraces; ++i) {
        auto t = gather()->getTrace(i, false);
        from.push_back(t->getSamples()->m_data);
        // Without working samples the stored ones are listed a second time, which keeps the number
        // of bytes copied the same.
        from.push_back(t->m_workingSamples ? t->m_workingSamples->m_data : t->getSamples()->m_data);
    }
    // 480 blocks of 2,000 floats, 3.84 MB, allocated once outside the loop; Gather::copy is timed
    // with whatever it allocates.
    std::vector<float> scratch(from.size() * size_t(kSamples));
    for (auto _ : state) {
        float* to = scratch.data();
        for (const float* x : from) {
            std::memcpy(to, x, sizeof(float) * size_t(kSamples));
            to += kSamples;
        }
        benchmark::ClobberMemory();
    }
}

// One temporary directory for the whole process, created on first use and removed at exit. The
// benchmarks use different file names in it: bench.stream, plain.stream and map.sgy.
QTemporaryDir& scratch()
{
    static QTemporaryDir dir(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())));
    return dir;
}

void BM_Stream_SaveAndOpen15(benchmark::State& state)
{
    auto shared = std::make_shared<StreamSharedData>();
    StreamItemSequence_UI sequence;
    for (int i = 0; i < 15; ++i) sequence.append(std::make_shared<StreamItem_UI_AGC>(shared, nullptr));
    const RootPath path = VelmoraAppData::root_path_of(scratch().filePath("bench.stream").toStdString());
    // Built once, outside the timed loop, so opening the stream is measured without the cost of
    // constructing the registry.
    auto registry = std::make_shared<StreamItem_UI_List>(shared);
    StreamItemSequence_UI reopened;
    for (auto _ : state) {
        VELMORA_SETUP(sequence.saveToFile(path));
        reopened.openFile(path, registry);
        benchmark::DoNotOptimize(reopened.count());
    }
    // The same sequence object is opened again in every round, so a count of 15 at the end also
    // shows that openFile replaces the old items; appending would give 30 after two rounds.
    if (reopened.count() != 15) state.SkipWithError("the stream did not come back whole");
}

void BM_Stream_QFileSameBytes(benchmark::State& state)
{
    auto shared = std::make_shared<StreamSharedData>();
    StreamItemSequence_UI sequence;
    for (int i = 0; i < 15; ++i) sequence.append(std::make_shared<StreamItem_UI_AGC>(shared, nullptr));
    auto buffer = std::make_shared<Buffer>(1000);
    // Serialises the same 15 items into memory once, so the loop below measures only the file
    // traffic for those bytes.
    sequence.writeItemList(buffer);
    const QByteArray bytes(reinterpret_cast<const char*>(buffer->data()), static_cast<int>(buffer->length()));
    const QString path = scratch().filePath("plain.stream");
    for (auto _ : state) {
        {
            // The inner scope destroys the writer, which flushes and closes the file before it is
            // opened for reading.
            QFile out(path);
            out.open(QIODevice::WriteOnly | QIODevice::Truncate);
            out.write(bytes);
        }
        QFile in(path);
        in.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(in.readAll().size());
    }
}

// A SEG-Y file of 10 traces and a map of 49 entries.
struct MapFixture {
    std::shared_ptr<Segy> segy = std::make_shared<Segy>();
    std::shared_ptr<SegyDictionary> dictionary = std::make_shared<SegyDictionary>();
    MapFixture()
    {
        const int traces = 10, samples = 500;
        // 240 header bytes and 500 four-byte samples make 2,240 bytes a trace, so the whole file
        // has 3,600 + 10 * 2,240 = 26,000 bytes.
        const size_t bpt = 240 + 4 * size_t(samples);
        std::vector<uint8_t> b(3600 + traces * bpt, 0);
        // 0x40 is a space in EBCDIC, which leaves a blank text header of 3,200 bytes.
        std::memset(b.data(), 0x40, 3200);
        // These three binary header fields make the file readable: the sample interval in
        // microseconds (2,000), the samples per trace (500) and format code 5, IEEE floating
        // point.
        be16(b.data() + 3216, 2000);
        be16(b.data() + 3220, samples);
        be16(b.data() + 3224, 5);
        // Sixty 4-byte words fill a trace header completely. Word w of trace i is i * 100 + w, for
        // example 305 for word 5 of trace 3; the samples stay zero.
        for (int i = 0; i < traces; ++i)
            for (int w = 0; w < 60; ++w) be32(b.data() + 3600 + size_t(i) * bpt + 4 * size_t(w), i * 100 + w);
        const QString path = scratch().filePath("map.sgy");
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(reinterpret_cast<const char*>(b.data()), qint64(b.size()));
        // Closed before the path goes to segy, so that the buffered bytes are in the file when it
        // is read.
        f.close();
        segy->setFileName(VelmoraAppData::root_path_of(path.toStdString()));
        // Every entry gets a header word of its own, at offsets 0, 4 and so on up to 192, well
        // inside the 240 bytes. Even entries pair Int32 with Float64, odd ones Int32 with Int32.
        for (int e = 0; e < 49; ++e)
            dictionary->addEntry("Trace", "H" + std::to_string(e), 4 * (e % 59), SegyType::Int32,
                                 e % 2 ? SegyType::Int32 : SegyType::Float64, 1, SegyConversion::None);
    }
};

void BM_Map_UpdateWidgets49(benchmark::State& state)
{
    MapFixture f;
    SegyMapWidgets grid(f.segy, f.dictionary);
    QuietStdout quiet;
    for (auto _ : state) grid.updateWidgets();
    // Checked after the loop: without a usable file the grid would have had no traces to read, and
    // the time would mean nothing.
    if (!f.segy->valid()) state.SkipWithError("no SEG-Y file");
}

void BM_Map_ReadGatherSix(benchmark::State& state)
{
    MapFixture f;
    for (auto _ : state) {
        // A new gather each round, so traces from earlier reads cannot pile up in it.
        auto g = std::make_shared<Gather>();
        benchmark::DoNotOptimize(f.segy->readGather(g, f.dictionary, false, true, 0, 6));
    }
}

// The registry of the Add menu: 54 editors, each with its processing item,
// against 54 bare QObjects with empty records (aim below 5 ms absolute).
void BM_Registry_Construct54(benchmark::State& state)
{
    auto shared = std::make_shared<StreamSharedData>();
    for (auto _ : state) {
        // The registry goes out of scope at the end of each round, so its destruction is timed as
        // well; the bare QObjects are treated the same way.
        StreamItem_UI_List registry(shared);
        benchmark::DoNotOptimize(registry.m_prototypes.data());
    }
}

// The registry over a merge of 20 shots and 20 stations, then every
// editor's panel built (the column selectors list the merge's folders) and
// all of it deleted again.
void BM_Registry_BuildAllPanels54(benchmark::State& state)
{
    // Static, so the merge is prepared once even when the benchmark function is called several
    // times, and outside the timed loop.
    static const std::shared_ptr<Program_Merge> merge =
        benchReopenedMerge("Panels", scratch().path().toStdString(), benchScatteredTable("Shot", 20, 1, 1000.0),
                           benchScatteredTable("Station", 20, 2, 1000.0));
    auto shared = std::make_shared<StreamSharedData>();
    // The merge is set before any registry is built, so it is already there when the editors
    // create their panels.
    shared->setMerge(merge);
    size_t built = 0;
    QuietStdout quiet;
    for (auto _ : state) {
        StreamItem_UI_List registry(shared);
        // Reset each round, so the check after the loop looks at the last round alone. It counts
        // the editors whose editorWidget returned a panel.
        built = 0;
        for (const auto& editor : registry.m_prototypes)
            if (editor->editorWidget()) ++built;
        benchmark::DoNotOptimize(built);
    }
    if (built != 54) state.SkipWithError("not every editor built its panel");
}

void BM_QObjects_Bare54(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<std::unique_ptr<QObject>> objects;
        std::vector<std::shared_ptr<DataStore>> records;
        for (int i = 0; i < 54; ++i) {
            objects.push_back(std::make_unique<QObject>());
            records.push_back(std::make_shared<DataStore>());
        }
        benchmark::DoNotOptimize(objects.data());
    }
}

BENCHMARK(BM_Registry_Construct54)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QObjects_Bare54)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Registry_BuildAllPanels54)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Editors_ProcessGather)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Items_ProcessDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gather_Copy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Gather_MemcpySamples)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Stream_SaveAndOpen15)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Stream_QFileSameBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Map_UpdateWidgets49)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Map_ReadGatherSix)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, because Qt chooses its platform plugin while the application
    // object is constructed.
    offscreenQt();
    // Widgets need a living QApplication, and the panel and map benchmarks create some. It also
    // takes Qt's own options out of argc and argv before the benchmark arguments are handled.
    QApplication app(argc, argv);
    interleaveRepetitions(argc, argv);
    // Each entry holds a title, the measured benchmark and the one it is divided by. The names
    // must match the registered functions exactly, so renaming a benchmark means changing it here
    // too.
    const std::vector<Ratio> ratios = {
        {"registry of 54 editors and items vs 54 bare QObjects with empty records", "BM_Registry_Construct54",
         "BM_QObjects_Bare54"},
        {"all 54 Add panels built offscreen, registry included, vs the registry alone (no aim)",
         "BM_Registry_BuildAllPanels54", "BM_Registry_Construct54"},
        {"ten AGC/RMS editors on 240 x 2000 vs the same items called directly on the same copy",
         "BM_Editors_ProcessGather", "BM_Items_ProcessDirect"},
        {"Gather::copy of 240 x 2000 vs memcpy of its stored and working samples", "BM_Gather_Copy", "BM_Gather_MemcpySamples"},
        {"15-item stream saved and opened vs the same bytes through QFile", "BM_Stream_SaveAndOpen15",
         "BM_Stream_QFileSameBytes"},
        {"header map grid refill with 49 entries vs readGather of six traces", "BM_Map_UpdateWidgets49",
         "BM_Map_ReadGatherSix"},
    };
    return runWithRatios(argc, argv, ratios);
}
