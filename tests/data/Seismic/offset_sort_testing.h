#pragma once

// Offset sort folders written by hand: the description record and bin files
// whose trace records are laid down byte by byte (little-endian).

#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/tools/setup_saves.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace Tarnwick::Test {

struct OffsetRecord {
    int64_t counter;
    int32_t shot;
    int32_t station;
    int32_t bin;
    int32_t connection;
    float scale;
    std::vector<int16_t> codes;
};

// The value's bits, lowest byte first.
template <typename T>
void putLE(std::string& out, T value)
{
    using Bits = std::conditional_t<sizeof(T) == 8, uint64_t, std::conditional_t<sizeof(T) == 4, uint32_t, uint16_t>>;
    Bits bits = 0;
    std::memcpy(&bits, &value, sizeof(T));
    for (size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xff));
}

// magic 2800221, version 1000, Counter, ShotID, StationID, bin, ConnectionID,
// n, scale, n codes.
inline std::string offsetRecordBytes(const OffsetRecord& r, int32_t magic = 2800221)
{
    std::string out;
    putLE<int32_t>(out, magic);
    putLE<int32_t>(out, 1000);
    putLE<int64_t>(out, r.counter);
    putLE<int32_t>(out, r.shot);
    putLE<int32_t>(out, r.station);
    putLE<int32_t>(out, r.bin);
    putLE<int32_t>(out, r.connection);
    putLE<int32_t>(out, static_cast<int32_t>(r.codes.size()));
    putLE<float>(out, r.scale);
    for (int16_t c : r.codes) putLE<int16_t>(out, c);
    return out;
}

inline void writeBytes(const std::string& path, const std::string& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

inline std::string fixed(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%f", v);
    return text;
}

// The description of a finished sort: the fold of every bin (stored with at
// least 10 counts), the bin layout and the trace size of 2 n + 40 bytes.
inline void writeOffsetDescription(const std::string& folder, double binSize, double maxOff, int32_t binCount,
                                   int32_t samplesPerTrace, float sampleInterval, const std::vector<int32_t>& fold)
{
    auto d = std::make_shared<DataStore>();
    auto array = std::make_shared<Array_I32_1D>(fold.size());
    array->fill(0);
    for (size_t i = 0; i < fold.size(); ++i) array->set(static_cast<int64_t>(i), fold[i]);
    d->arrayI32_1D_set("Fold", array);
    d->value_set("BinSize", fixed(binSize));
    d->value_set("MaxOff", fixed(maxOff));
    d->value_set("m_sampleInterval", fixed(sampleInterval));
    d->value_set("OffsetBinCount", std::to_string(binCount));
    d->value_set("m_samplesPerTrace", std::to_string(samplesPerTrace));
    d->value_set("m_bytesPerTrace", std::to_string(2 * samplesPerTrace + 40));
    VELMORA_SETUP(
        VelmoraFileSystem::instance().dataStore_save(VelmoraAppData::root_path_of(folder + "/description"), d));
}

// A whole sort: the folder, the description with the fold of `bins`, and one
// "Bin_<n>.data" per bin listed.
inline void writeOffsetSort(const std::string& folder, double binSize, double maxOff, int32_t samplesPerTrace,
                            float sampleInterval, const std::map<int32_t, std::vector<OffsetRecord>>& bins)
{
    VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(folder)));
    const int32_t count = static_cast<int32_t>(maxOff / binSize) + 1;
    std::vector<int32_t> fold(static_cast<size_t>(count), 0);
    for (const auto& [bin, records] : bins) {
        fold[static_cast<size_t>(bin)] = static_cast<int32_t>(records.size());
        std::string bytes;
        for (const auto& r : records) bytes += offsetRecordBytes(r);
        writeBytes(folder + "/Bin_" + std::to_string(bin) + ".data", bytes);
    }
    writeOffsetDescription(folder, binSize, maxOff, count, samplesPerTrace, sampleInterval, fold);
}

}  // namespace Tarnwick::Test
