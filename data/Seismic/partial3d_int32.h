#pragma once

#include "data/Seismic/partial3d_base.h"

#include <cstdint>
#include <memory>

namespace Tarnwick {

class Array_I32_1D;

// A small sparse volume of int32 traces with the trace table of the float
// volume: length1 x length2 cells, each holding length3 values or nothing. No
// lock and no record: its owner uses it from one thread.
class Partial3D_Int32 {
public:
    // Each length below 1 becomes 1.
    Partial3D_Int32(int32_t length1, int32_t length2, int32_t length3);
    virtual ~Partial3D_Int32();
    Partial3D_Int32(const Partial3D_Int32&) = delete;
    Partial3D_Int32& operator=(const Partial3D_Int32&) = delete;

    int32_t length1() const { return m_length1; }
    int32_t length2() const { return m_length2; }
    int32_t length3() const { return m_length3; }
    bool inside(int32_t index1, int32_t index2) const
    {
        return index1 >= 0 && index1 < m_length1 && index2 >= 0 && index2 < m_length2;
    }

    // Copies length3 values in, creating the trace when absent; a cell outside
    // the grid is reported and nothing is stored.
    void set_trace(int32_t index1, int32_t index2, const int32_t* values);
    // Every value of the trace set to v (the trace created when absent).
    void fill_trace(int32_t index1, int32_t index2, int32_t v);
    bool has_trace(int32_t index1, int32_t index2) const { return inside(index1, index2) && m_traces.get(index1, index2); }
    // The stored trace, or null for an absent trace or a cell outside.
    const int32_t* trace(int32_t index1, int32_t index2) const
    {
        return inside(index1, index2) ? m_traces.get(index1, index2) : nullptr;
    }
    int32_t trace_count() const;

    static constexpr const char* kIndexMessage =
        "index1 < 0 || index1 >= m_length1 || index2 < 0 || index2 >= m_length2";

private:
    TraceTable<int32_t> m_traces;
    int32_t m_length1 = 1;
    int32_t m_length2 = 1;
    int32_t m_length3 = 1;
    std::shared_ptr<Array_I32_1D> m_scratch;
};

}  // namespace Tarnwick
