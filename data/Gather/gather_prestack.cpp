// The prestack gather blob: 16-bit samples with one linear scale per trace.

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>
#include <vector>

namespace Tarnwick {

namespace {

constexpr int32_t kTypeInt64 = 3;

bool knownVersion(int32_t v) { return v == 1000 || v == 1001 || v == 2000 || v == 2001; }
bool hasCounter(int32_t v) { return v == 1001 || v == 2001; }
int64_t recordBytes(int32_t version, int64_t samples) { return (hasCounter(version) ? 28 : 20) + 2 * samples; }

// Copies ("Trace", idName) into (table, idName) on every trace object,
// spare ones included.
void copyIdHeader(Gather& g, const std::string& table, const std::string& idName)
{
    if (!g.headerExists("Trace", idName)) return;
    int32_t from, to;
    {
        std::lock_guard<std::recursive_mutex> lock(g.m_mutex);
        from = g.headerIndexAdd("Trace", idName, kTypeInt64);
        to = g.headerIndexAdd(table, idName, kTypeInt64);
    }
    for (auto& t : g.m_traceList)
        if (t) t->setHeaderInt64(to, t->getHeaderInt64(from));
}

// A sample as the range counts it: non-finite ones as 0.
inline float finiteOrZero(float x) { return std::fabs(x) <= std::numeric_limits<float>::max() ? x : 0.0f; }

// The largest and smallest of the n > 0 samples (finiteOrZero), each the
// first sample of its value in order, as a loop of std::max and std::min
// from the first sample gives them. Lanes of a fixed count, which the
// compiler vectorises; values that compare equal differ only when they are
// zeros of both signs, so a zero extreme takes the sign of the first zero.
void rangeOf(const float* v, int64_t n, float& largest, float& smallest)
{
    constexpr int kLanes = 16;
    float hi[kLanes], lo[kLanes];
    const float first = finiteOrZero(v[0]);
    for (int j = 0; j < kLanes; ++j) hi[j] = lo[j] = first;
    int64_t k = 0;
    for (; k + kLanes <= n; k += kLanes)
        for (int j = 0; j < kLanes; ++j) {
            const float s = finiteOrZero(v[k + j]);
            hi[j] = hi[j] < s ? s : hi[j];
            lo[j] = s < lo[j] ? s : lo[j];
        }
    float a = hi[0], b = lo[0];
    for (int j = 1; j < kLanes; ++j) {
        a = std::max(a, hi[j]);
        b = std::min(b, lo[j]);
    }
    for (; k < n; ++k) {
        const float s = finiteOrZero(v[k]);
        a = std::max(a, s);
        b = std::min(b, s);
    }
    const auto firstZero = [&] {
        for (int64_t i = 0;; ++i)
            if (finiteOrZero(v[i]) == 0.0f) return finiteOrZero(v[i]);
    };
    largest = a == 0.0f ? firstZero() : a;
    smallest = b == 0.0f ? firstZero() : b;
}

// The `count` int16 codes at `codes` (in the blob's byte order, which is
// the machine's), each mapped to its sample by `scale`, into `stored` and,
// where given, `working`. One pass, in blocks of a fixed length, which the
// compiler turns into vector code at -O2; each sample is computed as in
// the rest.
template <typename Scale>
void decodeCodes(const uint8_t* __restrict codes, int64_t count, float* __restrict stored,
                 float* __restrict working, Scale scale)
{
    constexpr int64_t kBlock = 16;
    const auto at = [codes](int64_t k) {
        int16_t c;
        std::memcpy(&c, codes + 2 * k, 2);
        return static_cast<float>(c);
    };
    int64_t k = 0;
    if (working) {
        for (; k + kBlock <= count; k += kBlock)
            for (int64_t j = 0; j < kBlock; ++j) {
                const float x = scale(at(k + j));
                stored[k + j] = x;
                working[k + j] = x;
            }
        for (; k < count; ++k) stored[k] = working[k] = scale(at(k));
    } else {
        for (; k + kBlock <= count; k += kBlock)
            for (int64_t j = 0; j < kBlock; ++j) stored[k + j] = scale(at(k + j));
        for (; k < count; ++k) stored[k] = scale(at(k));
    }
}

}  // namespace

int64_t Gather::prestack_gather_write(const std::shared_ptr<Gather>& gather, const std::shared_ptr<Buffer>& buffer,
                                      const std::string& idTable)
{
    if (!buffer || !gather) return 0;
    Gather& g = *gather;
    const int32_t n = g.traceCount();
    if (n <= 0 || idTable.size() < 2) return 0;
    const std::string idName = idTable + "ID";

    copyIdHeader(g, "Shot", "ShotID");
    copyIdHeader(g, "Station", "StationID");

    const std::shared_ptr<Trace> first = g.getTrace(0, false);
    const auto firstSamples = first->getSamples();
    const int64_t S = static_cast<int64_t>(firstSamples->length);
    const float dt = first->m_sampleInterval;

    const int32_t idIndex = g.headerIndex("Trace", idName);
    const int32_t id = idIndex < 0 ? -9999 : first->getHeaderInt(idIndex);
    if (id < 0) {
        std::cout << "SqliteShared::gather_table_append index_id " << idIndex << "\n";
        std::cout << "SqliteShared::gather_table_append id " << id << "\n";
        return 0;
    }

    int32_t shotSlot, stationSlot;
    {
        std::lock_guard<std::recursive_mutex> lock(g.m_mutex);
        shotSlot = g.headerIndexAdd("Shot", "ShotID", kTypeInt64);
        stationSlot = g.headerIndexAdd("Station", "StationID", kTypeInt64);
    }
    const int32_t counterSlot = g.headerIndex("Trace", "Counter");
    const int32_t version = counterSlot >= 0 ? 2001 : 2000;
    const int64_t R = recordBytes(version, S);

    const uint64_t start = buffer->position();
    buffer->ensureSize(start + static_cast<uint64_t>(kBlobHeaderBytes + R * n));
    buffer->putInt32(kBlobMagic);
    buffer->putInt32(version);
    buffer->putInt32(n);
    buffer->putInt32(static_cast<int32_t>(S));
    buffer->putFloat(dt);

    std::vector<int16_t> codes(static_cast<size_t>(S));
    for (int32_t i = 0; i < n; ++i) {
        const std::shared_ptr<Trace> t = g.getTrace(i, false);
        const auto x = t->getSamples();
        const int64_t have = std::min<int64_t>(S, static_cast<int64_t>(x->length));
        const float* v = x->m_data;
        // Range of the finite samples; non-finite ones count as 0.
        float A = 0.0f, B = 0.0f;
        if (have > 0) rangeOf(v, have, A, B);
        if (have < S) {  // missing samples are coded 0, which must decode inside [B, A]
            A = std::max(A, 0.0f);
            B = std::min(B, 0.0f);
        }
        if (static_cast<double>(A) - static_cast<double>(B) < 0.000001) {
            B = static_cast<float>(static_cast<double>(B) - 0.0000001);
            A = static_cast<float>(static_cast<double>(A) + 0.0000001);
        }
        const float F = 64000.0f / (A - B);
        const float G = 32000.0f - F * A;
        const bool usable = std::isfinite(F) && std::isfinite(G);

        buffer->putFloat(t->m_startTime + t->m_timeShift);
        buffer->putFloat(A);
        buffer->putFloat(B);
        buffer->putInt32(t->getHeaderInt(shotSlot));
        buffer->putInt32(t->getHeaderInt(stationSlot));
        if (version == 2001) buffer->putInt64(t->getHeaderInt64(counterSlot));
        int64_t k = 0;
        if (usable) {
            // Blocks of a fixed length, which the compiler vectorises. The
            // truncation to 32 bits gives the low 16 bits of the 64-bit one
            // for every value below 2^31 in magnitude; a block holding
            // another value (or not a number) is left to the loop below.
            constexpr int kLanes = 16;
            for (; k + kLanes <= have; k += kLanes) {
                float x[kLanes];
                int32_t outside = 0;
                for (int j = 0; j < kLanes; ++j) {
                    const float s = std::isfinite(v[k + j]) ? v[k + j] : 0.0f;
                    x[j] = F * s + G;
                    outside |= std::fabs(x[j]) < 2147483648.0f ? 0 : 1;
                }
                if (outside) break;
                for (int j = 0; j < kLanes; ++j)
                    codes[static_cast<size_t>(k + j)] =
                        static_cast<int16_t>(static_cast<uint16_t>(static_cast<int32_t>(x[j])));
            }
        }
        for (; k < S; ++k) {
            int16_t c = 0;
            if (usable) {
                const float s = k < have && std::isfinite(v[k]) ? v[k] : 0.0f;
                c = static_cast<int16_t>(static_cast<uint16_t>(static_cast<int64_t>(std::trunc(F * s + G))));
            }
            codes[static_cast<size_t>(k)] = c;
        }
        if (S > 0) buffer->putBytes(codes.data(), static_cast<uint64_t>(S) * 2);
    }
    return static_cast<int64_t>(buffer->position() - start);
}

std::shared_ptr<Gather> Gather::prestack_gather_extract(const std::shared_ptr<Buffer>& buffer, Gather* spares)
{
    auto g = std::make_shared<Gather>();
    // Spares that the blob does not use go, whatever it holds.
    const SparesScope sparesScope(*g, spares);
    if (!buffer) return g;
    const uint64_t start = buffer->position();
    const int32_t magic = buffer->getInt32();
    const int32_t version = buffer->getInt32();
    if (magic != kBlobMagic) {
        std::cout << "Gather::prestack_gather_extract bad magic" << magic << " version " << version
                  << "  buffer->position() " << buffer->position() << "\n";
        return g;
    }
    const int32_t n = buffer->getInt32();
    const int32_t S = buffer->getInt32();
    const float dt = buffer->getFloat();
    g->m_sampleInterval = dt;
    g->m_samplesPerTrace = S;
    int32_t shotSlot, stationSlot, counterSlot = -1;
    {
        std::lock_guard<std::recursive_mutex> lock(g->m_mutex);
        shotSlot = g->headerIndexAdd("Trace", "ShotID", kTypeInt64);
        stationSlot = g->headerIndexAdd("Trace", "StationID", kTypeInt64);
        if (hasCounter(version)) counterSlot = g->headerIndexAdd("Trace", "Counter", kTypeInt64);
    }
    if (!knownVersion(version)) {
        std::cout << "Gather::prestack_gather_extract bad version\n";
        return g;
    }
    const int64_t R = recordBytes(version, S);
    const uint64_t left = buffer->length() > start + kBlobHeaderBytes ? buffer->length() - start - kBlobHeaderBytes : 0;
    // A trace of more samples than a gather holds is no trace of one, even
    // in a blob of no traces.
    if (n < 0 || S < 0 || S > kMaxSamplesPerTrace || static_cast<uint64_t>(n) * static_cast<uint64_t>(R) > left) {
        std::cout << "Gather::prestack_gather_extract bad blob  traces " << n << " samples " << S << " bytes left "
                  << left << "\n";
        return g;
    }

    // The IDs go into their own tables' headers too, as copyIdHeader puts
    // them there, while each trace is made.
    int32_t shotIdSlot, stationIdSlot;
    {
        std::lock_guard<std::recursive_mutex> lock(g->m_mutex);
        shotIdSlot = g->headerIndexAdd("Shot", "ShotID", kTypeInt64);
        stationIdSlot = g->headerIndexAdd("Station", "StationID", kTypeInt64);
    }

    const bool newScale = version >= 2000;
    // A kept sample array is not cleared when every one of its cells is
    // decoded below, and then the working samples are decoded with it.
    const bool overwritten = static_cast<uint64_t>(S) >= Array_Float_1D::kMinLength;
    const auto length = std::max<uint64_t>(static_cast<uint64_t>(S), Array_Float_1D::kMinLength);
    // The new gather is this thread's alone: its lock is taken once for all
    // its traces rather than by each call that makes one.
    std::unique_lock<std::recursive_mutex> making(g->m_mutex);
    for (int32_t i = 0; i < n; ++i) {
        g->prefetchSpares();
        const std::shared_ptr<Trace> t = g->newBlankTrace(overwritten);
        const float t0 = buffer->getFloat();
        const float A = buffer->getFloat();
        const float B = buffer->getFloat();
        const int32_t shot = buffer->getInt32();
        const int32_t station = buffer->getInt32();
        if (counterSlot >= 0) t->setHeaderInt64(counterSlot, buffer->getInt64());
        t->m_startTime = t0;
        t->m_timeShift = 0.0f;
        t->m_sampleInterval = dt;
        t->setHeaderInt64(shotSlot, shot);
        t->setHeaderInt64(stationSlot, station);
        t->setHeaderInt64(shotIdSlot, shot);
        t->setHeaderInt64(stationIdSlot, station);
        // The codes lie within the buffer: the records were counted
        // against its length above.
        const uint8_t* codes = buffer->data() + buffer->position();
        buffer->m_position += static_cast<uint64_t>(S) * 2;
        // Decoded straight into the stored samples, which a new trace of
        // this gather (sample count S) already holds, and into the working
        // samples (a blank trace's polarity is +1) where they are whole.
        if (!t->m_samples || t->m_samples->length != length)
            t->m_samples = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(S));
        Array_Float_1D& stored = *t->m_samples;
        float* working = nullptr;
        if (overwritten) {
            if (!t->m_workingSamples || t->m_workingSamples->length != length)
                t->m_workingSamples = g->newSampleArray(false);
            if (t->m_workingSamples && t->m_workingSamples->length == length) working = t->m_workingSamples->m_data;
        }
        if (newScale) {
            const float K = static_cast<float>((static_cast<double>(A - B)) / 64000.0);
            const float J = static_cast<float>(static_cast<double>(A) - static_cast<double>(K) * 32000.0);
            decodeCodes(codes, S, stored.m_data, working, [K, J](float c) { return c * K + J; });
        } else {
            const float L = std::max({std::fabs(A), std::fabs(B), 0.000001f}) / 32000.0f;
            decodeCodes(codes, S, stored.m_data, working, [L](float c) { return c * L; });
        }
        stored.minmax_stale = true;
        if (working) t->m_workingSamples->minmax_stale = true;
        else t->prepareSamples();
    }
    making.unlock();
    g->dropSpares();
    return g;
}

std::shared_ptr<Gather> Gather::prestack_gather_extract(const std::shared_ptr<Buffer>& buffer, GatherRecycler& recycler)
{
    const std::shared_ptr<Gather> spares = recycler.take();
    auto g = prestack_gather_extract(buffer, spares.get());
    recycler.keep(g);
    return g;
}

namespace {

// The record length R and the cursor after the header, both 0 for a bad header.
std::pair<int64_t, int64_t> blobHeader(const std::shared_ptr<Buffer>& buffer)
{
    if (!buffer) return {0, 0};
    buffer->m_position = 0;
    const int32_t magic = buffer->getInt32();
    const int32_t version = buffer->getInt32();
    if (magic != Gather::kBlobMagic) {
        std::cout << "Gather::prestack_gather_extract bad magic\n";
        return {0, 0};
    }
    if (!knownVersion(version)) return {0, 0};
    buffer->getInt32();
    const int32_t S = buffer->getInt32();
    buffer->getFloat();
    return {recordBytes(version, S), static_cast<int64_t>(buffer->position())};
}

}  // namespace

int64_t Gather::prestack_gather_size(const std::shared_ptr<Buffer>& buffer) { return blobHeader(buffer).first; }

int64_t Gather::prestack_gather_samples(const std::shared_ptr<Buffer>& buffer) { return blobHeader(buffer).second; }

}  // namespace Tarnwick
