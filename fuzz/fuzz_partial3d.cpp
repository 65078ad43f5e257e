// Sparse trace volumes read from their records. The first byte picks the
// class (byte % 2): 0 Partial3D_Float, 1 Partial3D_Short; the rest is the
// record. Each volume is written back and must read back the same, the float
// volume is cloned, and the volume is used: trace count, memory, a sample,
// the range and a plane of the first index where the plane is small.
#include "fuzz/fuzzsupport.h"

#include "data/Seismic/partial3d.h"
#include "data/Seismic/partial3d_short.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"

#include <type_traits>

using namespace Tarnwick;
using namespace Tarnwick::Fuzz;

namespace {

template <typename V>
std::vector<uint8_t> recordOf(V& volume)
{
    return written([&](const std::shared_ptr<Buffer>& b) { volume.serialize(b); });
}

template <typename V>
void readVolume(const std::shared_ptr<Buffer>& buffer)
{
    beginOperation();
    auto volume = std::make_shared<V>(buffer);
    requireStableRecord(
        "sparse volume", *volume, [](const std::shared_ptr<Buffer>& b) { return std::make_shared<V>(b); },
        [](V& v, const std::shared_ptr<Buffer>& b) { v.serialize(b); });
    if constexpr (std::is_same_v<V, Partial3D_Float>) {
        beginOperation();
        auto copy = volume->clone();
        require(copy && recordOf(*copy) == recordOf(*volume), "a clone writes another record than its original");
        volume->min_value();
        volume->mean_power();
    }
    beginOperation();
    volume->trace_count();
    volume->memory_bytes();
    volume->value(0, 0, 0);
    // A plane of length2 x length3 cells: only where that stays small.
    if (int64_t(volume->length2()) * volume->length3() <= (1 << 20)) {
        auto plane = std::make_shared<Array_Float_2D>(volume->length2(), volume->length3());
        auto valid = std::make_shared<Array_Bool_1D>(uint64_t(volume->length2()));
        volume->extractPlane1(0, plane, valid, 0.0f);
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
    auto buffer = bufferOf(data + 1, size - 1);
    if (data[0] % 2 == 0)
        readVolume<Partial3D_Float>(buffer);
    else
        readVolume<Partial3D_Short>(buffer);
    return 0;
}
