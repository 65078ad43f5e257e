#pragma once

#include "data/Seismic/partial3d_base.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tarnwick {

class Array_Bool_2D;
class Array_Float_1D;
class Array_Float_2D;

// The compact sparse trace volume: each present trace is kept as length3
// 16-bit quanta between -32700 and 32700 with one float scale and offset per
// cell; sample k = quantum[k] x scale + offset.
//
// Record (little-endian, at the buffer's cursor): int32 magic 892442, int32
// version 1002 (1001 read too: it carries two more float grids first, which
// are dropped), the scale and offset grids as float grid records, int32
// length1, length2, length3, int32 N, then N entries of int32 index1, int32
// index2 and length3 int16 quanta.
class Partial3D_Short : public Partial3D_Base {
public:
    // Each length below 1 becomes 1.
    Partial3D_Short(int32_t length1, int32_t length2, int32_t length3);
    // Reads one record. A refused record leaves a 1 x 1 x 1 volume without
    // traces and `record_ok` false; every fault but a null buffer or another
    // version is reported once.
    explicit Partial3D_Short(const std::shared_ptr<Buffer>& buffer);
    ~Partial3D_Short() override;

    bool record_ok() const { return m_recordOk; }

    int64_t memory_bytes() override;
    int32_t trace_count() override;
    void serialize(const std::shared_ptr<Buffer>& buffer) override;
    // Samples that are infinite or not a number are stored as 0.
    void set_trace(int32_t index1, int32_t index2, const float* samples) override;
    // False, `out` untouched, for an absent trace or a cell outside.
    bool get_trace(int32_t index1, int32_t index2, float* out) override;
    bool get_trace_double(int32_t index1, int32_t index2, double* out) override;
    void set_trace_double(int32_t index1, int32_t index2, const double* samples) override;
    bool has_trace(int32_t index1, int32_t index2) override;
    // -9999, without a report, for an index outside or an absent trace.
    float value(int32_t index1, int32_t index2, int32_t index3) override;
    void fill_slice(int32_t index3, Array_Float_2D& out) override;
    void extractPlane1(int32_t index1, const std::shared_ptr<Array_Float_2D>& plane,
                       const std::shared_ptr<Array_Bool_1D>& valid, float fill) override;
    void extractPlane2(int32_t index2, const std::shared_ptr<Array_Float_2D>& plane,
                       const std::shared_ptr<Array_Bool_1D>& valid, float fill) override;
    void extractPlane3(int32_t index3, const std::shared_ptr<Array_Float_2D>& plane,
                       const std::shared_ptr<Array_Bool_2D>& valid, float fill) override;

    // Linear between decoded samples at a fractional index3 (the first for a t
    // that is not a number); -9999 for an absent trace or a cell outside.
    float value_at(int32_t index1, int32_t index2, float t);
    // The trace at fractional cell (a, b), bilinear from the up to four
    // surrounding present traces. False (out zero, or the unnormalised sums
    // when the weights add up to less than 1e-5) without a contributing
    // trace; false, out zero, after a report when a sample or the result is
    // not finite.
    bool interpolate(float a, float b, float* out);
    // " Partial3D_Short::print  <name> num_nan <n> minv <min> maxv <max>".
    void print(const std::string& name);

    int16_t lowest_quantum() const { return m_quantumLow; }
    int16_t highest_quantum() const { return m_quantumHigh; }
    float scale(int32_t index1, int32_t index2) const;
    float offset(int32_t index1, int32_t index2) const;
    // The stored quanta of a present trace; null otherwise.
    const int16_t* quanta(int32_t index1, int32_t index2) const;

    static constexpr int32_t kMagic = 892442;
    static constexpr int32_t kVersionWithGrids = 1001;
    static constexpr int32_t kVersion = 1002;
    static constexpr float kMissing = -9999.0f;

private:
    int16_t* trace(int32_t index1, int32_t index2) const { return m_traces.get(index1, index2); }
    float decode(int32_t index1, int32_t index2, int32_t k) const
    {
        return static_cast<float>(trace(index1, index2)[k]) * m_scaleRows[index1][index2] +
               m_offsetRows[index1][index2];
    }
    // An empty table and mask of the current lengths, over the scale and
    // offset grids.
    void allocate_table();
    // length3 floats of working space, made on first use.
    float* scratch();
    void read(const std::shared_ptr<Buffer>& buffer);
    void refuse(const char* message);

    const int16_t m_quantumLow = -32700;
    const int16_t m_quantumHigh = 32700;
    TraceTable<int16_t> m_traces;
    std::shared_ptr<Array_Float_2D> m_scale;
    std::shared_ptr<Array_Float_2D> m_offset;
    std::shared_ptr<Array_Bool_2D> m_mask;
    float** m_scaleRows = nullptr;
    float** m_offsetRows = nullptr;
    std::shared_ptr<Array_Float_1D> m_scratch;
    bool m_recordOk = true;
};

}  // namespace Tarnwick
