/*
 * Supplies the storage-independent half of a sparse trace volume: slices, planes and working
 * copies of traces are built through the virtual `has_trace`, `get_trace`, `set_trace` and
 * `value`, so each derived volume decides how samples are held. The record helpers run in order:
 * `read_opening`, `read_shape`, then `entries_fit`, each rejecting bad input before the next
 * relies on it. The operations that lock here call virtuals which may lock again, hence the
 * recursive mutex; `extract_plane` takes no lock itself and leaves that to its caller.
 */
#include "data/Seismic/partial3d_base.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"

#include <algorithm>
#include <string>
#include <vector>

namespace Tarnwick {

namespace {

const char* kSource = "data/Seismic/partial3d_base";

}  // namespace

Partial3D_Base::LittleEndianScope::LittleEndianScope(Buffer& buffer) : m_buffer(buffer), m_swap(buffer.m_swap)
{
    // The initialiser list has already saved the old flag, so scopes may nest: an inner one saves
    // false and puts false back.
    m_buffer.m_swap = false;
}

Partial3D_Base::LittleEndianScope::~LittleEndianScope()
{
    // Restoring in the destructor covers early returns and exceptions in the middle of a record.
    m_buffer.m_swap = m_swap;
}

Partial3D_Base::Partial3D_Base(int32_t length1, int32_t length2, int32_t length3)
{
    reset_lengths(length1, length2, length3);
}

Partial3D_Base::~Partial3D_Base() = default;

void Partial3D_Base::reset_lengths(int32_t length1, int32_t length2, int32_t length3)
{
    m_length1 = std::max(1, length1);
    m_length2 = std::max(1, length2);
    m_length3 = std::max(1, length3);
}

bool Partial3D_Base::shape_ok(int32_t length1, int32_t length2, int32_t length3)
{
    if (length1 < 1 || length2 < 1 || length3 < 1) return false;
    // The product is taken in 64 bits: 65536 x 65536 is 4294967296, above kMaxCells, but would not
    // fit in an int32.
    return static_cast<int64_t>(length1) * length2 <= kMaxCells && length3 <= kMaxSamples;
}

const char* Partial3D_Base::read_opening(Buffer& buffer, int32_t magic, int32_t& version)
{
    // Two int32 are needed; on a short buffer neither the cursor nor `version` moves. With a bad
    // magic both values have been consumed.
    if (buffer.remaining() < 8) return "volume record cut short";
    const int32_t found = buffer.getInt32();
    version = buffer.getInt32();
    return found == magic ? nullptr : "Bad magic";
}

std::string Partial3D_Base::read_shape(Buffer& buffer, int32_t& length1, int32_t& length2, int32_t& length3,
                                       int32_t& count)
{
    if (buffer.remaining() < 16) return "volume record cut short";
    length1 = buffer.getInt32();
    length2 = buffer.getInt32();
    length3 = buffer.getInt32();
    // The count is passed on unchecked, even when negative; `entries_fit` is what rejects it.
    count = buffer.getInt32();
    if (shape_ok(length1, length2, length3)) return std::string();
    return "bad volume lengths " + std::to_string(length1) + " x " + std::to_string(length2) + " x " +
           std::to_string(length3);
}

bool Partial3D_Base::entries_fit(int32_t count, uint64_t entryBytes, uint64_t remaining)
{
    if (count < 0 || entryBytes == 0) return false;
    // Dividing avoids the overflow that count * entryBytes could give. With 1000 bytes left and
    // entries of 408, the quotient is 2, so a count of 2 fits and 3 does not.
    return static_cast<uint64_t>(count) <= remaining / entryBytes;
}

void Partial3D_Base::fill_slice(int32_t index3, Array_Float_2D& out)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Only the overlap of array and grid is visited, so `out` may be smaller or larger than the
    // volume.
    const int32_t n1 = std::min(out.length1, m_length1);
    const int32_t n2 = std::min(out.length2, m_length2);
    for (int32_t i = 0; i < n1; ++i)
        for (int32_t j = 0; j < n2; ++j)
            if (has_trace(i, j)) out.set(i, j, value(i, j, index3));
}

std::shared_ptr<Array_Float_1D> Partial3D_Base::trace_array(int32_t index1, int32_t index2)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto out = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(m_length3));
    get_trace(index1, index2, out->m_data);
    return out;
}

float* Partial3D_Base::trace_buffer(int32_t key, int32_t index1, int32_t index2)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!inside(index1, index2)) {
        VELMORA_REPORT(kIndexMessage);
        return nullptr;
    }
    // One buffer serves a key whatever the cell: asking for another cell with the same key returns
    // the same pointer with its samples overwritten, so edits must be stored before that.
    auto& slot = m_traceBuffers[key];
    if (!slot) slot = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(m_length3));
    get_trace(index1, index2, slot->m_data);
    return slot->m_data;
}

void Partial3D_Base::trace_buffer_store(int32_t key, int32_t index1, int32_t index2)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto found = m_traceBuffers.find(key);
    if (found == m_traceBuffers.end() || !found->second) return;
    // The target cell is the one given here, not the one last loaded, so a trace can be loaded
    // from one cell and stored in another.
    set_trace(index1, index2, found->second->m_data);
}

bool Partial3D_Base::load_layer(int32_t index3)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (index3 < 0 || index3 >= m_length3) return false;
    if (!m_layer) m_layer = std::make_shared<Array_Float_2D>(m_length1, m_length2);
    if (!m_layerMask) m_layerMask = std::make_shared<Array_Bool_2D>(m_length1, m_length2);
    extractPlane3(index3, m_layer, m_layerMask, 0.0f);
    return true;
}

Partial3D_Base::PlaneFault Partial3D_Base::extract_plane(int axis, int32_t index, Array_Float_2D* plane,
                                                         Array_Bool_1D* valid1, Array_Bool_2D* valid2, float fill,
                                                         const char** message)
{
    *message = "";
    if (!plane || (axis == 3 ? !valid2 : !valid1)) return PlaneFault::NullArray;
    // Clearing comes before the index and length checks, so after IndexOutside or Lengths the
    // arrays hold just `fill` and false.
    plane->fill(fill);
    if (valid1) valid1->fill(false);
    if (valid2) valid2->fill(false);
    const int32_t fixedLength = axis == 1 ? m_length1 : axis == 2 ? m_length2 : m_length3;
    if (index < 0 || index >= fixedLength) return PlaneFault::IndexOutside;

    if (axis == 1 || axis == 2) {
        // Cells along the plane: index2 for a fixed index1, index1 for a fixed index2.
        const int32_t along = axis == 1 ? m_length2 : m_length1;
        // A short axis passes with the longer minimum array: for 4 cells and a minimum of 10, a
        // `valid1` of length 10 is accepted and its last 6 flags stay false.
        if (plane->length1 != along || !length_matches(valid1->length, along, Array_Bool_1D::kMinLength)) {
            *message = axis == 1 ? "array->length1() != m_length2" : "array->length1() != m_length1";
            return PlaneFault::Lengths;
        }
        // `get_trace` below writes m_length3 samples straight into a plane row, so the row length
        // must match exactly.
        if (plane->length2 != m_length3) {
            *message = "array->length2() != m_length3";
            return PlaneFault::Lengths;
        }
        for (int32_t c = 0; c < along; ++c) {
            // For axis 2 and index 7, step c = 3 reads cell (3, 7) into plane row 3.
            const int32_t i1 = axis == 1 ? index : c;
            const int32_t i2 = axis == 1 ? c : index;
            if (!has_trace(i1, i2)) continue;
            valid1->m_data[c] = true;
            get_trace(i1, i2, plane->m_data[c]);
        }
        plane->minmax_stale = true;
        return PlaneFault::None;
    }

    if (plane->length1 != m_length1 || valid2->length1 != m_length1) {
        *message = "array->length1() != m_length1";
        return PlaneFault::Lengths;
    }
    if (plane->length2 != m_length2 || valid2->length2 != m_length2) {
        *message = "array->length2() != m_length2";
        return PlaneFault::Lengths;
    }
    for (int32_t i1 = 0; i1 < m_length1; ++i1)
        for (int32_t i2 = 0; i2 < m_length2; ++i2) {
            if (!has_trace(i1, i2)) continue;
            valid2->m_data[i1][i2] = true;
            plane->m_data[i1][i2] = value(i1, i2, index);
        }
    plane->minmax_stale = true;
    return PlaneFault::None;
}

}  // namespace Tarnwick
