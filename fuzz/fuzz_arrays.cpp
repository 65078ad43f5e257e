// Arrays of the shared family read from their records. The first byte picks
// the class (byte % 10): 0 Bool_1D, 1 I32_1D, 2 I64_1D, 3 Float_1D,
// 4 Double_1D, 5 Bool_2D, 6 I32_2D, 7 Float_2D, 8 Double_2D, 9 Float_3D; the
// rest is the record. Each array is read, written back and read again, and
// cloned where the class clones; the clone must hold the same shape and cells.
#include "fuzz/fuzzsupport.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"

#include <type_traits>
#include <utility>

using namespace Tarnwick;
using namespace Tarnwick::Fuzz;

namespace {

template <typename A, typename = void>
struct Clones : std::false_type {};
template <typename A>
struct Clones<A, std::void_t<decltype(std::declval<const A&>().clone())>> : std::true_type {};

template <typename A>
std::vector<uint8_t> recordOf(const A& array)
{
    return written([&](const std::shared_ptr<Buffer>& b) { array.serialize(b); });
}

template <typename A>
void readArray(const uint8_t* data, size_t size)
{
    beginOperation();
    A array(bufferOf(data, size));
    requireStableRecord(
        "array", array, [](const std::shared_ptr<Buffer>& b) { return std::make_shared<A>(b); },
        [](const A& a, const std::shared_ptr<Buffer>& b) { a.serialize(b); });
    if constexpr (Clones<A>::value) {
        beginOperation();
        auto copy = array.clone();
        require(copy != nullptr, "no clone");
        // Some clones copy the cells only: the descriptive fields are set
        // alike before the records are compared.
        copy->name = array.name;
        copy->attribute = array.attribute;
        copy->label = array.label;
        copy->texts = array.texts;
        require(recordOf(*copy) == recordOf(array), "a clone holds other cells or another shape than its original");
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
    const uint8_t* record = data + 1;
    const size_t n = size - 1;
    switch (data[0] % 10) {
    case 0: readArray<Array_Bool_1D>(record, n); break;
    case 1: readArray<Array_I32_1D>(record, n); break;
    case 2: readArray<Array_I64_1D>(record, n); break;
    case 3: readArray<Array_Float_1D>(record, n); break;
    case 4: readArray<Array_Double_1D>(record, n); break;
    case 5: readArray<Array_Bool_2D>(record, n); break;
    case 6: readArray<Array_I32_2D>(record, n); break;
    case 7: readArray<Array_Float_2D>(record, n); break;
    case 8: readArray<Array_Double_2D>(record, n); break;
    default: readArray<Array_Float_3D>(record, n); break;
    }
    return 0;
}
