#pragma once

#include <cstdint>
#include <memory>

namespace Tarnwick {

class Array_Float_1D;
class Array_Float_2D;
class Array_Float_3D;
class Buffer;

// The float array records of the sibling product's tomography folders
// (slowness volumes, surfaces), read and written at the buffer's cursor in
// the buffer's byte order: the callers set it big-endian for sibling files.
// Every field goes through the buffer, so the order holds for all of them.
//
//   1-D: int32 4545227, int32 1000, int32 n, n floats
//   2-D: int32 6001551, int32 1000, int32 L1, int32 L2, floats (i, j) with i outer
//   3-D: int32 6221551, int32 1000, int32 L1, L2, L3, floats (i, j, k), k fastest
//
// The readers print their name with the magic and version and give null for
// another magic or version (the cursor then stands after those two fields),
// and null after one report when the values the lengths ask for are more than
// the bytes left. Lengths below an array's minimum are raised by the array
// (and reported there); a negative length holds no values. The 1-D reader
// prints one line per value.
std::shared_ptr<Array_Float_1D> readArray_Float(const std::shared_ptr<Buffer>& buffer);
std::shared_ptr<Array_Float_2D> readArray_Float2D(const std::shared_ptr<Buffer>& buffer);
std::shared_ptr<Array_Float_3D> readArray_Float3D(const std::shared_ptr<Buffer>& buffer);
// Append a record of the array at the cursor; nothing for a null buffer or
// array. A volume without cells writes its lengths only.
void writeArray_Float(const std::shared_ptr<Buffer>& buffer, const std::shared_ptr<Array_Float_1D>& array);
void writeArray_Float3D(const std::shared_ptr<Buffer>& buffer, const std::shared_ptr<Array_Float_3D>& array);

namespace CardovaneArrays {
inline constexpr int32_t kMagic1D = 4545227;
inline constexpr int32_t kMagic2D = 6001551;
inline constexpr int32_t kMagic3D = 6221551;
inline constexpr int32_t kVersion = 1000;
}  // namespace CardovaneArrays

}  // namespace Tarnwick
