// Typed Buffer access against memcpy of the same bytes, and IBM float
// conversion against segyio, in one run. Prints the ratios (ours / reference
// time) after the benchmark table.
#include "bench/ratioreporter.h"
#include "data/Shared/buffer.h"

#include <benchmark/benchmark.h>
#include <segy.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using Tarnwick::Buffer;

namespace {

// Measures element-by-element access through Buffer against bulk copies, and its IBM float
// conversion against segyio's. The source arrays are made from fixed seeds at first use and
// fetched ahead of the timed loops, so generating them is not measured. The benchmarks are
// registered at run time in `main`, which builds the names and the ratio list side by side. A
// separate comparison counts the samples on which the two IBM conversions disagree; it reports the
// counts without failing the run.
constexpr size_t kCount = 10000000;

const std::vector<int32_t>& ints()
{
    static const std::vector<int32_t> v = [] {
        std::vector<int32_t> out(kCount);
        std::mt19937 rng(1);
        // The generator yields 32 random bits, so the values cover the whole int32 range, negative
        // ones included.
        for (auto& x : out) x = static_cast<int32_t>(rng());
        return out;
    }();
    return v;
}

const std::vector<double>& doubles()
{
    static const std::vector<double> v = [] {
        std::vector<double> out(kCount);
        std::mt19937 rng(2);
        std::normal_distribution<double> d(0.0, 1000.0);
        for (auto& x : out) x = d(rng);
        return out;
    }();
    return v;
}

// Seismic-like samples: mostly moderate amplitudes, some exact zeros.
const std::vector<float>& samples()
{
    static const std::vector<float> v = [] {
        std::vector<float> out(kCount);
        std::mt19937 rng(3);
        std::normal_distribution<float> d(0.0f, 500.0f);
        // Every 97th sample, starting with the first, is exactly zero: 103,093 of the 10,000,000.
        // This brings the zero case of the conversions into the measured data.
        for (size_t i = 0; i < out.size(); ++i) out[i] = (i % 97 == 0) ? 0.0f : d(rng);
        return out;
    }();
    return v;
}

// The samples as big-endian IBM floats.
const std::vector<uint8_t>& ibmBytes()
{
    static const std::vector<uint8_t> v = [] {
        std::vector<uint8_t> out(kCount * 4);
        // Made by Buffer's own encoder. The bytes serve as input for both decoders and, in
        // `compareWithSegyio`, as our side of the encoding comparison.
        for (size_t i = 0; i < kCount; ++i) Buffer::floatToIbm(samples()[i], out.data() + 4 * i);
        return out;
    }();
    return v;
}

template <typename T>
void bmMemcpy(benchmark::State& state, const std::vector<T>& source)
{
    // Allocated once outside the loop, so the reference time is that of the copy alone.
    std::vector<T> target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size() * sizeof(T));
        // Nothing reads the target afterwards. This call and the memory clobber make the compiler
        // treat the bytes as used, so it cannot drop the copy.
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size() * sizeof(T)));
}

// 200,000 short texts, as a text column of a large table holds them.
const std::vector<std::string>& texts()
{
    static const std::vector<std::string> v = [] {
        std::vector<std::string> out;
        // Texts from "Station_0" to "Station_199999", 9 to 14 characters long.
        for (int i = 0; i < 200000; ++i) out.push_back("Station_" + std::to_string(i));
        return out;
    }();
    return v;
}

// The texts put one after another into a buffer that starts small, as a
// table save does.
void bmPutStrings(benchmark::State& state)
{
    for (auto _ : state) {
        // A new buffer in every iteration, so growing from 64 bytes is part of the measured time.
        // A buffer kept across iterations would already be large enough after the first.
        Buffer b(uint64_t(64));
        for (const std::string& t : texts()) b.putStdString(t);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
}

// The same bytes (each text with its 8-byte header) copied into one array.
void bmMemcpyStrings(benchmark::State& state)
{
    size_t total = 0;
    // Text bytes plus 8 for each header: 2,688,890 + 1,600,000 = 4,288,890. The size is known up
    // front, so unlike the Buffer case this reference has no growth in its loop.
    for (const std::string& t : texts()) total += t.size() + 8;
    std::vector<uint8_t> target(total);
    const uint8_t header[8] = {};
    for (auto _ : state) {
        uint8_t* at = target.data();
        for (const std::string& t : texts()) {
            std::memcpy(at, header, 8);
            std::memcpy(at + 8, t.data(), t.size());
            at += 8 + t.size();
        }
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}

void bmPutInt32(benchmark::State& state, bool swap)
{
    const auto& v = ints();
    Buffer b(v.size() * 4);
    b.m_swap = swap;
    for (auto _ : state) {
        // Back to the start, so that each iteration writes over the same 40 MB instead of going on
        // behind the last value.
        b.m_position = 0;
        for (int32_t x : v) b.putInt32(x);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(v.size() * 4));
}

void bmGetInt32(benchmark::State& state, bool swap)
{
    const auto& v = ints();
    Buffer b(v.size() * 4);
    // The bytes are stored in the machine's order whatever `swap` says. With swapping on, the
    // values read are therefore not the original ones; the benchmark does not compare them, it
    // measures the reading.
    std::memcpy(b.data(), v.data(), v.size() * 4);
    b.m_swap = swap;
    std::vector<int32_t> out(v.size());
    for (auto _ : state) {
        b.m_position = 0;
        // Storing each value gives the read a visible result, which the calls below keep from
        // being optimised away.
        for (auto& x : out) x = b.getInt32();
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(v.size() * 4));
}

void bmPutDouble(benchmark::State& state, bool swap)
{
    const auto& v = doubles();
    Buffer b(v.size() * 8);
    b.m_swap = swap;
    for (auto _ : state) {
        b.m_position = 0;
        for (double x : v) b.putDouble(x);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(v.size() * 8));
}

void bmGetDouble(benchmark::State& state, bool swap)
{
    const auto& v = doubles();
    Buffer b(v.size() * 8);
    // As for the integers, stored in native order for both settings; only the time of the reads
    // matters here, not the values.
    std::memcpy(b.data(), v.data(), v.size() * 8);
    b.m_swap = swap;
    std::vector<double> out(v.size());
    for (auto _ : state) {
        b.m_position = 0;
        for (auto& x : out) x = b.getDouble();
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(v.size() * 8));
}

void bmIbmDecodeOurs(benchmark::State& state)
{
    const auto& ibm = ibmBytes();
    Buffer b(ibm.data(), ibm.size());
    std::vector<float> out(kCount);
    for (auto _ : state) {
        // Reads by byte offset, four bytes per sample, so no position has to be reset between
        // iterations.
        for (size_t i = 0; i < kCount; ++i) out[i] = b.getFloatIBMAt(4 * i);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}

void bmIbmDecodeSegyio(benchmark::State& state)
{
    // segyio converts in place: each round starts from a fresh copy of the
    // IBM bytes, made outside the timing.
    const auto& ibm = ibmBytes();
    std::vector<uint8_t> work(ibm.size());
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(work.data(), ibm.data(), ibm.size());
        state.ResumeTiming();
        // The second argument counts samples, not bytes: 10,000,000 for a buffer of 40,000,000
        // bytes.
        segy_to_native(SEGY_IBM_FLOAT_4_BYTE, static_cast<long long>(kCount), work.data());
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}

void bmIbmEncodeOurs(benchmark::State& state)
{
    const auto& in = samples();
    // Sized for all samples in advance, so the loop writes at offsets inside the buffer and does
    // not measure growth.
    Buffer b(kCount * 4);
    for (auto _ : state) {
        for (size_t i = 0; i < kCount; ++i) b.putFloatIBMAt(4 * i, in[i]);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}

void bmIbmEncodeSegyio(benchmark::State& state)
{
    const auto& in = samples();
    std::vector<float> work(kCount);
    for (auto _ : state) {
        state.PauseTiming();
        // The encoder also converts in place. Without a fresh copy, the second iteration would
        // take IBM bit patterns for native floats.
        std::memcpy(work.data(), in.data(), kCount * 4);
        state.ResumeTiming();
        segy_from_native(SEGY_IBM_FLOAT_4_BYTE, static_cast<long long>(kCount), work.data());
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}

// How many samples our conversions give differently from segyio's.
void compareWithSegyio()
{
    const auto& ibm = ibmBytes();
    std::vector<uint8_t> work(ibm);
    segy_to_native(SEGY_IBM_FLOAT_4_BYTE, static_cast<long long>(kCount), work.data());
    size_t decodeDiffers = 0;
    for (size_t i = 0; i < kCount; ++i) {
        float ref;
        // Copies the four bytes into a float instead of casting the byte pointer, which would
        // break the aliasing rules.
        std::memcpy(&ref, work.data() + 4 * i, 4);
        // Compared as numbers, so +0 and -0 count as equal here, while the encoding check below
        // compares the raw bytes.
        if (Buffer::ibmToFloat(ibm.data() + 4 * i) != ref) ++decodeDiffers;
    }
    // After the conversion these floats hold IBM bit patterns in big-endian order. They are no
    // longer meaningful as numbers, which is why they are compared with memcmp.
    std::vector<float> encoded(samples());
    segy_from_native(SEGY_IBM_FLOAT_4_BYTE, static_cast<long long>(kCount), encoded.data());
    size_t encodeDiffers = 0;
    for (size_t i = 0; i < kCount; ++i)
        if (std::memcmp(encoded.data() + i, ibm.data() + 4 * i, 4) != 0) ++encodeDiffers;
    std::printf("IBM samples differing from segyio: decode %zu, encode %zu of %zu\n", decodeDiffers, encodeDiffers,
                kCount);
}

}  // namespace

int main(int argc, char** argv)
{
    using benchmark::RegisterBenchmark;
    const auto ms = benchmark::kMillisecond;
    std::vector<Tarnwick::Ratio> ratios;
    // Memcpy does the same work for either byte order, so one reference per element type serves
    // both the native and the swapped ratios.
    RegisterBenchmark("memcpy/int32", [](benchmark::State& s) { bmMemcpy(s, ints()); })->Unit(ms);
    RegisterBenchmark("memcpy/double", [](benchmark::State& s) { bmMemcpy(s, doubles()); })->Unit(ms);
    for (bool swap : {false, true}) {
        const std::string tag = swap ? "/swap" : "/native";
        // `swap` is captured by value because the lambda runs long after this loop has ended. The
        // tag completes the name, for example "Buffer putInt32/swap".
        RegisterBenchmark(("Buffer putInt32" + tag).c_str(), [swap](benchmark::State& s) { bmPutInt32(s, swap); })
            ->Unit(ms);
        RegisterBenchmark(("Buffer getInt32" + tag).c_str(), [swap](benchmark::State& s) { bmGetInt32(s, swap); })
            ->Unit(ms);
        RegisterBenchmark(("Buffer putDouble" + tag).c_str(), [swap](benchmark::State& s) { bmPutDouble(s, swap); })
            ->Unit(ms);
        RegisterBenchmark(("Buffer getDouble" + tag).c_str(), [swap](benchmark::State& s) { bmGetDouble(s, swap); })
            ->Unit(ms);
        const std::string order = swap ? "swapped bytes" : "native order";
        // The two names must repeat the registered ones exactly. Doubles are set against the
        // double copy, so that both sides of a ratio move 80 MB and not 80 against 40.
        ratios.push_back({"putInt32, " + order + ", vs memcpy", "Buffer putInt32" + tag, "memcpy/int32"});
        ratios.push_back({"getInt32, " + order + ", vs memcpy", "Buffer getInt32" + tag, "memcpy/int32"});
        ratios.push_back({"putDouble, " + order + ", vs memcpy", "Buffer putDouble" + tag, "memcpy/double"});
        ratios.push_back({"getDouble, " + order + ", vs memcpy", "Buffer getDouble" + tag, "memcpy/double"});
    }
    RegisterBenchmark("Buffer putStdString/200000", bmPutStrings)->Unit(ms);
    RegisterBenchmark("memcpy/200000 texts", bmMemcpyStrings)->Unit(ms);
    ratios.push_back({"putStdString of 200,000 texts vs memcpy", "Buffer putStdString/200000", "memcpy/200000 texts"});
    RegisterBenchmark("IBM decode/Buffer", bmIbmDecodeOurs)->Unit(ms);
    RegisterBenchmark("IBM decode/segyio", bmIbmDecodeSegyio)->Unit(ms);
    RegisterBenchmark("IBM encode/Buffer", bmIbmEncodeOurs)->Unit(ms);
    RegisterBenchmark("IBM encode/segyio", bmIbmEncodeSegyio)->Unit(ms);

    ratios.push_back({"IBM decode vs segyio", "IBM decode/Buffer", "IBM decode/segyio"});
    ratios.push_back({"IBM encode vs segyio", "IBM encode/Buffer", "IBM encode/segyio"});
    // Wraps the comparison in the bool form that the hook takes. It returns true whatever the
    // counts are, so differences from segyio are printed but do not stop the benchmarks.
    const auto compare = [] {
        compareWithSegyio();
        return true;
    };
    return Tarnwick::runWithRatios(argc, argv, ratios, "Ratios (ours / reference time):", {compare, nullptr});
}
