/*
 * Writes int32 traces into a sparse table through one checked copy, which constant fills also use
 * by first spreading their value over a shared scratch row.
 */
#include "data/Seismic/partial3d_int32.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"

#include <algorithm>
#include <cstring>

namespace Tarnwick {

namespace {

const char* kSource = "data/Seismic/partial3d_int32";

}  // namespace

Partial3D_Int32::Partial3D_Int32(int32_t length1, int32_t length2, int32_t length3)
    : m_length1(std::max(1, length1)), m_length2(std::max(1, length2)), m_length3(std::max(1, length3))
{
    // Sized here rather than in the initialiser list, because m_traces is declared before the
    // lengths it needs.
    m_traces.reset(m_length1, m_length2);
    m_scratch = std::make_shared<Array_I32_1D>(static_cast<uint64_t>(m_length3));
}

Partial3D_Int32::~Partial3D_Int32() = default;

void Partial3D_Int32::set_trace(int32_t index1, int32_t index2, const int32_t* values)
{
    if (!inside(index1, index2)) {
        VELMORA_REPORT(kIndexMessage);
        return;
    }
    // Null returns before make, so no cell gains a trace without values.
    if (!values) return;
    int32_t* t = m_traces.make(index1, index2, static_cast<size_t>(m_length3));
    std::memcpy(t, values, sizeof(int32_t) * static_cast<size_t>(m_length3));
}

void Partial3D_Int32::fill_trace(int32_t index1, int32_t index2, int32_t v)
{
    // The scratch row is overwritten even when set_trace then refuses the cell.
    m_scratch->fill(v);
    set_trace(index1, index2, m_scratch->m_data);
}

int32_t Partial3D_Int32::trace_count() const
{
    return m_traces.count();
}

}  // namespace Tarnwick
