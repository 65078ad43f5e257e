// The records of the byte buffer. The low 4 bits of the first byte pick the
// reader: 0 string, 1 nested buffer, 2 point list, 3 integer pair list,
// 4 getIntMap, 5 getInt64Map, 6/7/8 the maps of named Bool_2D/Float_2D/I32_2D
// grids, 9 an EBCDIC text header and IBM floats, 10-15 a run of records, each
// picked (as 0-8) by the next byte. Bit 0x10 makes the buffer byte-swapped
// (big-endian, as SEG-Y). The rest is the record, read at position 0.
//
// Whatever was read must survive the writer: written and read again, it is
// the same. A refused grid map leaves the map it was read into unchanged.
#include "fuzz/fuzzsupport.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"

#include <cmath>
#include <cstring>
#include <map>

using namespace Tarnwick;
using namespace Tarnwick::Fuzz;

namespace {

// The value written by `put` and read back by `get` is the same value.
template <typename Value, typename Put, typename Get>
void requireRoundTrip(const Value& value, Put put, Get get, const char* what)
{
    const auto bytes = written([&](const std::shared_ptr<Buffer>& b) { put(value, b); });
    reached();
    Value again;
    beginOperation();
    get(again, bufferOf(bytes));
    require(again == value, what);
}

template <typename G>
std::vector<uint8_t> gridMapBytes(const std::map<std::string, std::shared_ptr<G>>& map,
                                  void (*put)(const std::map<std::string, std::shared_ptr<G>>&,
                                              const std::shared_ptr<Buffer>&))
{
    return written([&](const std::shared_ptr<Buffer>& b) { put(map, b); });
}

template <typename G>
void readGridMap(const std::shared_ptr<Buffer>& buffer,
                 bool (*get)(std::map<std::string, std::shared_ptr<G>>&, const std::shared_ptr<Buffer>&),
                 void (*put)(const std::map<std::string, std::shared_ptr<G>>&, const std::shared_ptr<Buffer>&))
{
    // The map the record is read into already holds a grid of its own.
    std::map<std::string, std::shared_ptr<G>> map;
    map["Kept"] = std::make_shared<G>(2, 3);
    const auto before = gridMapBytes(map, put);
    if (!get(map, buffer)) {
        require(gridMapBytes(map, put) == before, "a refused grid map changed the map it was read into");
        return;
    }
    reached();
    const auto first = gridMapBytes(map, put);
    std::map<std::string, std::shared_ptr<G>> again;
    beginOperation();
    require(get(again, bufferOf(first)), "a grid map refuses what its writer wrote");
    require(gridMapBytes(again, put) == first, "a grid map reads back differently");
}

void readIbm(const std::shared_ptr<Buffer>& buffer)
{
    const uint64_t n = buffer->length();
    for (uint64_t at = 0; at + 4 <= n; at += 4) {
        // The fast decoding must agree with the formula, bit for bit.
        const float fast = buffer->getFloatIBMAt(at);
        const float slow = Buffer::ibmToFloatByScale(buffer->data() + at);
        require(std::memcmp(&fast, &slow, 4) == 0 || (std::isnan(fast) && std::isnan(slow)),
                "IBM float decoding differs from its formula");
    }
    buffer->ebcdicToAscii();
}

void readOne(int kind, const std::shared_ptr<Buffer>& buffer)
{
    beginOperation();
    switch (kind) {
    case 0: {
        const std::string text = buffer->getStdString();
        requireRoundTrip(
            text, [](const std::string& t, const std::shared_ptr<Buffer>& b) { b->putStdString(t); },
            [](std::string& t, const std::shared_ptr<Buffer>& b) { t = b->getStdString(); },
            "a string reads back differently");
        break;
    }
    case 1: {
        auto nested = buffer->getBuffer();
        require(nested != nullptr, "a nested buffer record gave no buffer");
        const std::vector<uint8_t> bytes(nested->data(), nested->data() + nested->length());
        requireRoundTrip(
            bytes,
            [](const std::vector<uint8_t>& v, const std::shared_ptr<Buffer>& b) {
                auto inner = std::make_shared<Buffer>(uint64_t(v.size()));
                if (!v.empty()) std::memcpy(inner->data(), v.data(), v.size());
                inner->m_position = v.size();
                b->putBuffer(inner);
            },
            [](std::vector<uint8_t>& v, const std::shared_ptr<Buffer>& b) {
                auto inner = b->getBuffer();
                v.assign(inner->data(), inner->data() + inner->length());
            },
            "a nested buffer reads back differently");
        break;
    }
    case 2: {
        std::vector<std::pair<double, double>> points;
        buffer->getPointVector(points);
        // Compared as bytes: a stored NaN must come back as the same NaN.
        std::vector<std::pair<uint64_t, uint64_t>> bits;
        for (const auto& [x, y] : points) {
            uint64_t bx, by;
            std::memcpy(&bx, &x, 8);
            std::memcpy(&by, &y, 8);
            bits.emplace_back(bx, by);
        }
        requireRoundTrip(
            bits,
            [](const std::vector<std::pair<uint64_t, uint64_t>>& v, const std::shared_ptr<Buffer>& b) {
                std::vector<std::pair<double, double>> p;
                for (const auto& [bx, by] : v) {
                    double x, y;
                    std::memcpy(&x, &bx, 8);
                    std::memcpy(&y, &by, 8);
                    p.emplace_back(x, y);
                }
                b->putPointVector(p);
            },
            [](std::vector<std::pair<uint64_t, uint64_t>>& v, const std::shared_ptr<Buffer>& b) {
                std::vector<std::pair<double, double>> p;
                b->getPointVector(p);
                for (const auto& [x, y] : p) {
                    uint64_t bx, by;
                    std::memcpy(&bx, &x, 8);
                    std::memcpy(&by, &y, 8);
                    v.emplace_back(bx, by);
                }
            },
            "a point list reads back differently");
        break;
    }
    case 3: {
        std::vector<std::pair<int32_t, int32_t>> pairs;
        buffer->getIntPairVector(pairs);
        requireRoundTrip(
            pairs, [](const auto& v, const std::shared_ptr<Buffer>& b) { b->putIntPairVector(v); },
            [](auto& v, const std::shared_ptr<Buffer>& b) { b->getIntPairVector(v); },
            "an integer pair list reads back differently");
        break;
    }
    case 4: {
        std::map<int32_t, int32_t> map;
        Buffer::getIntMap(map, buffer);
        requireRoundTrip(map, Buffer::putIntMap, Buffer::getIntMap, "an integer map reads back differently");
        break;
    }
    case 5: {
        std::map<int64_t, int64_t> map;
        Buffer::getInt64Map(map, buffer);
        requireRoundTrip(map, Buffer::putInt64Map, Buffer::getInt64Map, "an int64 map reads back differently");
        break;
    }
    case 6: readGridMap<Array_Bool_2D>(buffer, Buffer::getMapArrayBool2D, Buffer::putMapArrayBool2D); break;
    case 7: readGridMap<Array_Float_2D>(buffer, Buffer::getMapArrayFloat2D, Buffer::putMapArrayFloat2D); break;
    case 8: readGridMap<Array_I32_2D>(buffer, Buffer::getMapArrayI32_2D, Buffer::putMapArrayI32_2D); break;
    default: readIbm(buffer); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const int kind = data[0] & 0x0F;
    const bool swap = (data[0] & 0x10) != 0;
    if (kind < 10) {
        readOne(kind, bufferOf(data + 1, size - 1, swap));
        return 0;
    }
    // A run: selector bytes and records interleaved, each record read where
    // the one before left the cursor.
    auto buffer = bufferOf(data + 1, size - 1, swap);
    for (int i = 0; i < 16 && buffer->remaining() > 0; ++i) {
        const int next = buffer->getByte() % 9;
        readOne(next, buffer);
    }
    return 0;
}
