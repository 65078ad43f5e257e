#include "data/Seismic/cardovane_arrays.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"

#include <iostream>
#include <initializer_list>
#include <string>

namespace Tarnwick {

namespace {

const char* kSource = "data/Seismic/cardovane_arrays";

// Reads magic and version and prints them after the reader's name; true when
// they are the record's.
bool header(Buffer& b, const char* reader, int32_t magic)
{
    const int32_t m = b.getInt32();
    const int32_t v = b.getInt32();
    std::cout << reader << 
              << " magic " << m << " version " << v << std::endl;
    return m == magic && v == CardovaneArrays::kVersion;
}

// The number of values the lengths ask for (0 when a length is not
// positive), or -1 after a report when the bytes left cannot hold them. The
// array made for them (each length raised to at least 1) may not be larger
// than the values either, but for a small allowance: a record of no values
// cannot ask for a large array.
int64_t valueCount(Buffer& b, std::initializer_list<int32_t> lengths, const char* reader)
{
    constexpr uint64_t kAllowance = uint64_t(1) << 16;
    const uint64_t limit = b.remaining() / 4;
    uint64_t values = 1;
    uint64_t cells = 1;
    bool none = false;
    for (const int32_t l : lengths) none = none || l <= 0;
    bool tooMany = false;
    for (const int32_t l : lengths) {
        const uint64_t raised = l > 0 ? static_cast<uint64_t>(l) : 1;
        // Divisions, so that no product can wrap.
        if (raised > (limit + kAllowance) / cells || (!none && raised > limit / values)) {
            tooMany = true;
            break;
        }
        cells *= raised;
        if (!none) values *= raised;
    }
    if (tooMany) {
        VELMORA_REPORT(std::string(reader) + ": the record's lengths ask for more values than it holds");
        return -1;
    }
    return none ? 0 : static_cast<int64_t>(values);
}

}  // namespace

std::shared_ptr<Array_Float_1D> readArray_Float(const std::shared_ptr<Buffer>& buffer)
{
    if (!buffer) return nullptr;
    Buffer& b = *buffer;
    if (!header(b, "readArray_Float", CardovaneArrays::kMagic1D)) return nullptr;
    const int32_t n = b.getInt32();
    const int64_t count = valueCount(b, {n}, "readArray_Float");
    if (count < 0) return nullptr;
    auto array = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        const float f = b.getFloat();
        array->m_data[i] = f;
        std::cout << "readArray_Float "
                  << " n " << i << " count " << n << " f " << f << std::endl;
    }
    return array;
}

std::shared_ptr<Array_Float_2D> readArray_Float2D(const std::shared_ptr<Buffer>& buffer)
{
    if (!buffer) return nullptr;
    Buffer& b = *buffer;
    if (!header(b, "readArray_Float2D", CardovaneArrays::kMagic2D)) return nullptr;
    const int32_t l1 = b.getInt32();
    const int32_t l2 = b.getInt32();
    if (valueCount(b, {l1, l2}, "readArray_Float2D") < 0) return nullptr;
    auto array = std::make_shared<Array_Float_2D>(l1, l2);
    for (int32_t i = 0; i < l1; ++i)
        for (int32_t j = 0; j < l2; ++j) array->m_data[i][j] = b.getFloat();
    return array;
}

std::shared_ptr<Array_Float_3D> readArray_Float3D(const std::shared_ptr<Buffer>& buffer)
{
    if (!buffer) return nullptr;
    Buffer& b = *buffer;
    if (!header(b, "readArray_Float3D", CardovaneArrays::kMagic3D)) return nullptr;
    const int32_t l1 = b.getInt32();
    const int32_t l2 = b.getInt32();
    const int32_t l3 = b.getInt32();
    if (valueCount(b, {l1, l2, l3}, "readArray_Float3D") < 0) return nullptr;
    auto array = std::make_shared<Array_Float_3D>(l1, l2, l3);
    for (int32_t i = 0; i < l1; ++i)
        for (int32_t j = 0; j < l2; ++j)
            for (int32_t k = 0; k < l3; ++k) array->m_data[i][j][k] = b.getFloat();
    return array;
}

void writeArray_Float(const std::shared_ptr<Buffer>& buffer, const std::shared_ptr<Array_Float_1D>& array)
{
    if (!buffer || !array) return;
    Buffer& b = *buffer;
    b.putInt32(CardovaneArrays::kMagic1D);
    b.putInt32(CardovaneArrays::kVersion);
    b.putInt32(static_cast<int32_t>(array->length));
    for (uint64_t i = 0; i < array->length; ++i) b.putFloat(array->m_data[i]);
}

void writeArray_Float3D(const std::shared_ptr<Buffer>& buffer, const std::shared_ptr<Array_Float_3D>& array)
{
    if (!buffer || !array) return;
    Buffer& b = *buffer;
    b.putInt32(CardovaneArrays::kMagic3D);
    b.putInt32(CardovaneArrays::kVersion);
    b.putInt32(array->length1);
    b.putInt32(array->length2);
    b.putInt32(array->length3);
    if (!array->m_data) return;
    for (int32_t i = 0; i < array->length1; ++i)
        for (int32_t j = 0; j < array->length2; ++j)
            for (int32_t k = 0; k < array->length3; ++k) b.putFloat(array->m_data[i][j][k]);
}

}  // namespace Tarnwick
