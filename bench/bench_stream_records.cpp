// The stream editor's records beside two serialisation libraries: a stream
// of 200 editors whose options hold 20 keys each, written as the job record
// (`serialize_STL`), written as the stream-file list (`writeItemList`) and
// read back through the registry (`readItemList`, which also makes the 200
// editors and their items), against cereal's binary archive and msgpack
// (Debian libcereal-dev, libmsgpack-cxx-dev) writing and reading the same
// (class name, key/value map) list, and memcpy of the same number of bytes.
// R is our time over cereal's; eta = bytes / (time x memcpy bandwidth) is
// printed after the ratios. Also a preview run of 10 cheap editors over
// 2,000 x 1,500 against the executable stream of the same items.
#define MSGPACK_NO_BOOST
#include "bench/benchsupport.h"
#include "bench/ratioreporter.h"
#include "data/Gather/gather.h"
#include "data/Gather/stream.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "qt/Stream/streamitem_ui_amplitude.h"
#include "qt/Stream/streamitem_ui_list.h"
#include "qt/Stream/streamitemsequence_ui.h"

#include <benchmark/benchmark.h>

#include <cereal/archives/binary.hpp>
#include <cereal/types/map.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/utility.hpp>
#include <cereal/types/vector.hpp>
#include <msgpack.hpp>

#include <QApplication>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace Tarnwick;

namespace {

// Both the editors and the plain list for the libraries are filled from these two counts, 200 x 20
// = 4000 pairs each, so the sides stay comparable when they change.
constexpr int kItems = 200;
constexpr int kKeys = 20;

using Entries = std::vector<std::pair<std::string, std::map<std::string, std::string>>>;

// One object serves the editors, the registry and the executable stream.
std::shared_ptr<StreamSharedData>& shared()
{
    static auto s = std::make_shared<StreamSharedData>();
    return s;
}

// Fills the stream on first use, outside the timing if a caller touches it before its loop.
// Returns the pointer by reference so that main can reset it while the application still exists; a
// call after that would build the stream anew.
std::unique_ptr<StreamItemSequence_UI>& sequence()
{
    static std::unique_ptr<StreamItemSequence_UI> s;
    if (!s) {
        s = std::make_unique<StreamItemSequence_UI>();
        for (int i = 0; i < kItems; ++i) {
            auto options = std::make_shared<DataStore>();
            // Item i holds k * 1000 + i under key k, so item 7 has 3007 under m_key_3. entries()
            // has to use the same formula.
            for (int k = 0; k < kKeys; ++k) options->value_set("m_key_" + std::to_string(k), std::to_string(k * 1000 + i));
            s->append(std::make_shared<StreamItem_UI_AGC>(shared(), options));
        }
    }
    return s;
}

// The same class name, keys and values as sequence() in plain standard containers, built once.
// cereal and msgpack write this list, so a change to the options in sequence() has to be made here
// too.
const Entries& entries()
{
    static Entries e;
    if (e.empty())
        for (int i = 0; i < kItems; ++i) {
            std::map<std::string, std::string> m;
            for (int k = 0; k < kKeys; ++k) m["m_key_" + std::to_string(k)] = std::to_string(k * 1000 + i);
            e.emplace_back("StreamItem_UI_AGC", std::move(m));
        }
    return e;
}

// Size of the written list, set by the list writer and read by the memcpy benchmark and the eta
// lines. Zero means that nobody has measured it yet.
uint64_t& listBytes()
{
    static uint64_t n = 0;
    return n;
}

void BM_Sequence_SerializeSTL(benchmark::State& state)
{
    QuietStdout quiet;
    for (auto _ : state) {
        // Each pass starts from a new buffer, as the library writers start from a new stream, so
        // allocating the output counts on both sides.
        auto b = std::make_shared<Buffer>(1000);
        sequence()->serialize_STL(b);
        benchmark::DoNotOptimize(b->data());
    }
}

void BM_Sequence_WriteItemList(benchmark::State& state)
{
    for (auto _ : state) {
        auto b = std::make_shared<Buffer>(1000);
        sequence()->writeItemList(b);
        // Taken after the write, when the position equals the number of bytes written.
        listBytes() = b->position();
        benchmark::DoNotOptimize(b->data());
    }
}

// Writes the list once, then times reading it back into one sequence that lives across the passes.
void BM_Sequence_ReadItemList(benchmark::State& state)
{
    auto written = std::make_shared<Buffer>(1000);
    sequence()->writeItemList(written);
    auto registry = std::make_shared<StreamItem_UI_List>(shared());
    StreamItemSequence_UI read;
    for (auto _ : state) {
        // Reading moves the position forward, so without the rewind the second pass would start at
        // the end of the data.
        written->m_position = 0;
        read.readItemList(written, registry);
        benchmark::DoNotOptimize(read.m_items.data());
    }
    // Also catches items piling up: since the same sequence is read into repeatedly, the count is
    // 200 only if each read replaces the list.
    if (read.count() != kItems) state.SkipWithError("the list did not read back whole");
}

void BM_Cereal_Write(benchmark::State& state)
{
    for (auto _ : state) {
        std::ostringstream out;
        {
            // The inner scope ends the archive before the stream is read, as cereal promises
            // complete output only once the archive is destroyed.
            cereal::BinaryOutputArchive archive(out);
            archive(entries());
        }
        benchmark::DoNotOptimize(out.str().data());
    }
}

void BM_Cereal_Read(benchmark::State& state)
{
    std::ostringstream out;
    {
        cereal::BinaryOutputArchive archive(out);
        archive(entries());
    }
    const std::string bytes = out.str();
    for (auto _ : state) {
        // The stream is consumed by reading, so a new one is made per pass. Its copy of the bytes
        // and the freeing of the list are part of the measured time.
        std::istringstream in(bytes);
        Entries back;
        {
            cereal::BinaryInputArchive archive(in);
            archive(back);
        }
        benchmark::DoNotOptimize(back.data());
    }
}

void BM_Msgpack_Write(benchmark::State& state)
{
    for (auto _ : state) {
        msgpack::sbuffer out;
        msgpack::pack(out, entries());
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_Msgpack_Read(benchmark::State& state)
{
    msgpack::sbuffer out;
    msgpack::pack(out, entries());
    for (auto _ : state) {
        msgpack::object_handle handle = msgpack::unpack(out.data(), out.size());
        // unpack gives a tree of objects owned by the handle; as<Entries>() turns it into the same
        // containers that cereal fills, so both readers end with equal results.
        Entries back = handle.get().as<Entries>();
        benchmark::DoNotOptimize(back.data());
    }
}

void BM_Memcpy_ListBytes(benchmark::State& state)
{
    // Under a filter the list writer may not have run, so the size is measured here, before the
    // timed loop.
    if (listBytes() == 0) {
        auto b = std::make_shared<Buffer>(1000);
        sequence()->writeItemList(b);
        listBytes() = b->position();
    }
    std::vector<uint8_t> from(listBytes(), 7), to(listBytes());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        // Tells the compiler that memory may be read elsewhere, so the copy cannot be dropped.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(from.size()));
}

// Ten cheap editors (AGC, RMS, polarity flips) on a 2,000 x 1,500 gather:
// the preview path against the executable stream of the same items.
std::shared_ptr<Gather>& bigGather()
{
    static std::shared_ptr<Gather> g;
    if (!g) {
        g = Gather::create(std::make_shared<DataStore>(), nullptr, 0.0f, 2.0f, 1500);
        std::vector<float> v(1500);
        // Since 37 and 101 share no factor, the values step through all whole numbers from -50 to
        // 50 before repeating: -50, -13, 24, -40 and so on. The 2000 traces get identical samples.
        for (size_t k = 0; k < v.size(); ++k) v[k] = float((k * 37) % 101) - 50.0f;
        for (int32_t i = 0; i < 2000; ++i) {
            auto t = g->getTrace(i, true);
            t->m_sampleInterval = 2.0f;
            t->setSamples(1500, v.data(), true);
        }
    }
    return g;
}

std::unique_ptr<StreamItemSequence_UI>& cheapStream()
{
    static std::unique_ptr<StreamItemSequence_UI> s;
    if (!s) {
        s = std::make_unique<StreamItemSequence_UI>();
        // The remainder picks the kind in turn, which gives four AGC, three RMS and three polarity
        // items.
        for (int i = 0; i < 10; ++i) {
            if (i % 3 == 0) s->append(std::make_shared<StreamItem_UI_AGC>(shared(), std::make_shared<DataStore>()));
            else if (i % 3 == 1) s->append(std::make_shared<StreamItem_UI_RMS>(shared(), std::make_shared<DataStore>()));
            else s->append(std::make_shared<StreamItem_UI_FlipPolarity>(shared(), std::make_shared<DataStore>()));
        }
    }
    return s;
}

void BM_Editors_ProcessGather10(benchmark::State& state)
{
    QuietStdout quiet;
    for (auto _ : state) {
        state.PauseTiming();
        // Both gather benchmarks work on a fresh copy, made with the clock stopped, so that
        // changes made by one pass never become the input of the next.
        auto copy = bigGather()->copy();
        state.ResumeTiming();
        benchmark::DoNotOptimize(cheapStream()->processGather(copy).get());
    }
}

void BM_Sequence_Process10(benchmark::State& state)
{
    QuietStdout quiet;
    // Built once from the very editors that the preview benchmark runs, and before the loop, so
    // only the processing is timed.
    std::shared_ptr<StreamItemSequence> executable = cheapStream()->buildSequence(shared());
    for (auto _ : state) {
        state.PauseTiming();
        auto copy = bigGather()->copy();
        state.ResumeTiming();
        benchmark::DoNotOptimize(executable->process(copy).get());
    }
}

BENCHMARK(BM_Sequence_SerializeSTL)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sequence_WriteItemList)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sequence_ReadItemList)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Cereal_Write)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Cereal_Read)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Msgpack_Write)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Msgpack_Read)->Unit(benchmark::kMicrosecond);
// Registered after the list writer, so in the usual order the byte count is already there.
BENCHMARK(BM_Memcpy_ListBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Editors_ProcessGather10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sequence_Process10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    const BenchDataRoot data;
    // Qt chooses its platform when the QApplication is constructed, so this call has to come
    // first.
    offscreenQt();
    QApplication app(argc, argv);
    data.open();
    const std::vector<Ratio> ratios = {
        {"serialize_STL of 200 items x 20 keys vs cereal writing the same list", "BM_Sequence_SerializeSTL",
         "BM_Cereal_Write"},
        {"writeItemList vs cereal writing the same list", "BM_Sequence_WriteItemList", "BM_Cereal_Write"},
        {"readItemList (200 editors made) vs cereal reading the same list", "BM_Sequence_ReadItemList",
         "BM_Cereal_Read"},
        {"writeItemList vs msgpack writing the same list", "BM_Sequence_WriteItemList", "BM_Msgpack_Write"},
        {"readItemList vs msgpack reading the same list", "BM_Sequence_ReadItemList", "BM_Msgpack_Read"},
        {"preview of 10 cheap editors on 2,000 x 1,500 vs the executable stream of the same items",
         "BM_Editors_ProcessGather10", "BM_Sequence_Process10"},
    };
    RatioSteps steps;
    // Both times are for the same number of bytes, so bytes / (time x bandwidth) reduces to copy
    // time over our time: 20 us of memcpy against 400 us of writing gives 0.05. If a filter left
    // the memcpy benchmark out, nothing is printed.
    steps.afterRatios = [](const RatioReporter& r) {
        const double copy = r.seconds("BM_Memcpy_ListBytes");
        if (copy <= 0 || listBytes() == 0) return;
        for (const char* name : {"BM_Sequence_SerializeSTL", "BM_Sequence_WriteItemList", "BM_Sequence_ReadItemList"}) {
            const double t = r.seconds(name);
            if (t > 0) std::printf("  eta %-28s %.4f (%llu bytes)\n", name, copy / t, (unsigned long long)listBytes());
        }
    };
    // The exit code is kept so that the editors can be released before main returns.
    const int code = runWithRatios(argc, argv, ratios, kRatioTitle, steps);
    {
        QuietStdout quiet;
        // The editors sit in static pointers that would otherwise be destroyed after main, when
        // the QApplication is already gone. Resetting them here keeps Qt objects from outliving
        // it.
        sequence().reset();
        cheapStream().reset();
    }
    return code;
}
